// The toolkit back end of the window layer: each top-level window of the
// facade is a window of the toolkit showing a picture that the facade's
// canvas draws into.  Toolkit events are collected while the toolkit runs
// and handed to the facade as input once it returns, so the toolkit never
// calls our window procedures; the facade's pump dispatches them.  The
// toolkit's application object belongs to the thread that connects, which
// must be the thread that pumps.  This header names no toolkit type.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/ui/backend.h"
#include "platform/ui/choice_dialog.h"
#include "platform/ui/dialogs.h"

namespace zvk::ui {

class QtBackend : public Backend {
  public:
    // Connects to the display on the calling thread.  Null when there is
    // none: no display could be opened, or only the display-free platform
    // was had and `offscreen_ok` is false.  The toolkit's application
    // object lives as long as the process, so a later connect on the same
    // thread reuses it.
    static std::unique_ptr<QtBackend> connect(bool offscreen_ok);
    ~QtBackend() override;
    QtBackend(const QtBackend&) = delete;
    QtBackend& operator=(const QtBackend&) = delete;

    void attach(Ui* ui) override;
    std::uint32_t tick_count() override;
    // Runs the toolkit: with a limit of 0 only what is pending; otherwise
    // until input, a wake-up or the limit.
    bool wait(std::int32_t timeout_ms) override;
    void wake() override;
    void end_thread_use() override;
    void window_changed(Hwnd hwnd, std::uint32_t changes) override;
    Canvas* canvas(Hwnd hwnd) override;
    void set_caret(Hwnd hwnd, const Rect& where, bool visible) override;
    bool set_clipboard_text(const std::string& text) override;
    std::string clipboard_text() override;
    void beep() override;
    // A toolkit menu, run in the toolkit's own modal loop; the events it
    // collects meanwhile are handed over at the next wait.
    std::uint32_t track_popup(Hwnd owner, const MenuView& menu, Point screen) override;
    std::vector<FaceInfo> font_faces() override;
    FontMetrics font_metrics(const FontSpec& font) override;
    std::int32_t text_extent(const std::string& text, const FontSpec& font) override;
    std::string realised_face(const std::string& face) override;
    ScreenInfo screen_info() override;
    Canvas* measuring_canvas() override;
    Image render(Size size, const std::function<void(Canvas&)>& paint) override;
    void set_application_icon(SharedImage icon) override;
    bool application_active() override;
    // The toolkit's alert: the window's task-bar entry flashes.
    void request_attention(Hwnd top) override;
    // The toolkit's menu bar of the window opens the popup whose title has
    // the mnemonic (qt_peers_menus.cpp).
    bool menu_mnemonic(Hwnd top, std::uint32_t character) override;
    // The bar's own keyboard mode (qt_peers_menus.cpp).
    bool menu_bar_keyboard(Hwnd top, bool enter) override;
    bool menu_bar_has_keyboard(Hwnd top) override;
    void menu_bar_key(Hwnd top, std::uint32_t vk, std::uint32_t character) override;
    void show_tool_tip(Hwnd owner, Point screen, const Rect& area, const std::string& text) override;
    void hide_tool_tip() override;
    // The standard controls are the toolkit's widgets; each window has a
    // widget of its own (a child window's inside its parent's), and a
    // control's widget fills its window's.
    PeerFactory* peer_factory() override;
    void* native_widget(Hwnd hwnd) override;
    std::uint32_t frame_buttons(Hwnd hwnd) override;
    // What the desktop is told of a top-level window besides its buttons:
    // whether it is a dialog, modal to its owner, the window it is shown
    // over (kNoWindow: none), whether the user may resize it (and so
    // maximise it), and whether it has a title bar and a close button.
    struct DesktopKind {
        bool dialog = false;
        bool modal = false;
        Hwnd owner = kNoWindow;
        bool resizable = true;
        bool titled = false;
        bool close_button = false;
    };
    DesktopKind desktop_kind(Hwnd hwnd);

    // The toolkit's name for the display platform ("xcb", "offscreen").
    virtual std::string platform_name() const;
    // A display that closes under the program makes the toolkit end the
    // process from inside its event loop (it has no way back).  `handler`
    // runs first, on the thread that connected, so that the program can
    // write its data back and say why; null removes it.
    virtual void on_display_lost(void (*handler)());
    // Puts a key press and release into the toolkit's own event queue for
    // a window, delivered `delay_ms` later by the toolkit's timer, as a
    // user's key would come: `vk` a virtual key, `character` what it types.
    virtual void post_key(Hwnd hwnd, std::uint32_t vk, std::uint32_t character, int delay_ms);
    // Puts one key's press or release into that queue, with the modifiers
    // the keyboard holds at it (its other transition may go elsewhere, as
    // a key released while a menu of the toolkit's has the keyboard).
    virtual void post_key_transition(Hwnd hwnd, std::uint32_t vk, bool down, std::uint32_t character, bool shift,
                                     bool ctrl, bool alt);
    // Does to a top-level window what a desktop may do on its own (or
    // instead of what the program asked): gives it a state (a show
    // command; -1 none) and a place and size (an empty rect: none; the
    // frame's corner and the client area's size).
    virtual void act_as_desktop(Hwnd hwnd, int show, const Rect& rect);
    // Asks the toolkit to close a window `delay_ms` later, as the window
    // system's close button does.
    virtual void post_close(Hwnd hwnd, int delay_ms);
    // Tests without a user: the next popup is answered with the item whose
    // text (access-key marks removed) is `text`, or dismissed when none
    // has it, instead of being shown.
    virtual void answer_next_popup(const std::string& text);
    // The window as the toolkit shows it (caret included) as a PNG file.
    virtual bool save_window_png(Hwnd hwnd, const std::string& path);
    // The whole screen as a PNG file (on a real display, what a user sees).
    virtual bool save_screen_png(const std::string& path);
    // The pointer the toolkit shows over a top-level window: "arrow" (its
    // default), "cross", "ibeam", "wait", "hand", "picture" or "other";
    // empty when the window has no toolkit window.
    virtual std::string shown_pointer(Hwnd hwnd);

    // What the toolkit shows, for tests: the window whose widget is on top
    // at a client point of a top-level window (kNoWindow: none; a
    // control's own widget counts as its window), the colour shown there,
    // and whether a window (or its control's widget) has its top-level
    // window's keyboard.
    virtual Hwnd window_shown_at(Hwnd top, Point client);
    virtual bool colour_shown_at(Hwnd top, Point client, Colour& out);
    virtual bool has_keyboard(Hwnd hwnd);
    // Whether a top-level window is the one the display gives the
    // keyboard to (a desktop activates a new window in its own time).
    virtual bool is_display_active(Hwnd top);
    // The display makes a top-level window the active one from its loop,
    // as a window manager does at a click on it.
    virtual void post_activate(Hwnd top);
    // Whether a top-level window asks the window manager for a title bar
    // (false too when it has no toolkit window).
    virtual bool has_title_bar(Hwnd top);
    // Whether a shown top-level window is on the display (the toolkit
    // maps no window of no size).
    virtual bool is_on_display(Hwnd top);
    // Puts a click of the left button at a client point of a top-level
    // window into the toolkit's event queue, to whichever widget is there,
    // as a user's click comes.
    virtual void post_click(Hwnd top, Point client);
    // The press or the release of that click alone, as a user's button
    // comes down and goes up later (the pointer's loop runs between).
    virtual void post_button(Hwnd top, Point client, bool down);
    // The press or the release of one button (MK_LBUTTON, MK_RBUTTON or
    // MK_MBUTTON) while others may be held, `held` the buttons down after
    // it; it goes to the widget that has the pointer while a button is
    // held, else to the one at the point.
    virtual void post_other_button(Hwnd top, Point client, std::uint32_t button, bool down,
                                   std::uint32_t held);
    // A move of the pointer to a client point of a top-level window, the
    // left button held or not, to whichever widget is there.
    virtual void post_move(Hwnd top, Point client, bool held);
    // The user's pointer at a client point of a window, handed to the
    // toolkit now as the display hands it over, to the widget shown there
    // (the part of a control's widget under the point): the left button
    // pressed, pressed a second time (a double click), released, or the
    // pointer moved with the button up or held.  A key's press or release
    // handed to the widget of the window's top-level window that has the
    // keyboard, with Shift and Ctrl held as given; `repeat` marks the
    // presses and releases a key held down repeats.
    enum class Pointer { press, double_press, release, move, drag };
    virtual void send_pointer(Hwnd hwnd, Point client, Pointer what);
    virtual void send_key(Hwnd hwnd, std::uint32_t vk, bool down, bool shift, bool ctrl, bool repeat = false);
    // A key typed as the display hands it over: Ctrl, Shift and Alt as
    // held pressed first, then the key's press (the toolkit's shortcuts
    // asked first) and release with the text it types (a letter with
    // Ctrl types its control character), each to the widget of the
    // window's top-level window that has the keyboard then; the held
    // keys released last.
    virtual void type_key(Hwnd hwnd, std::uint32_t vk, bool shift, bool ctrl, bool alt);

    // Shows the choice dialog (platform/ui/choice_dialog.h) as a real modal
    // dialog and runs the toolkit until the user answers: the identifier
    // of the button pressed, or the dialog's cancel_id.
    virtual std::uint32_t run_choice_dialog(const ChoiceDialog& dialog);

    // The host dialogs (message box, file dialogs) on the toolkit; null
    // when the toolkit has no application object.
    virtual std::unique_ptr<Dialogs> make_dialogs();

    // Every member a program calls is virtual: the program reaches them
    // through the object the module's connect made (toolkit.h), without
    // linking this library.

    struct Impl;

  private:
    QtBackend();
    void post_pointer(Hwnd top, Point client, bool press, bool release);
    std::unique_ptr<Impl> impl_;
};

}  // namespace zvk::ui
