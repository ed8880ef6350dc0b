// A window layer lent to code of another module.  A library loaded into a
// program (an in-process object server) carries its own copy of this
// layer's code; the windows it makes for the program (a property page
// inside the program's dialog) must live in the program's facade, drawn by
// the program's back end and pumped by the program's loop.  So the program
// hands out this interface: every call is virtual and runs the program's
// own code on its own facade, whichever copy of the layer the caller was
// built with.  Window procedures made by the caller are called back as the
// program dispatches.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ui/dialogs.h"
#include "platform/ui/draw.h"
#include "platform/ui/menu_view.h"
#include "platform/ui/peers.h"
#include "platform/ui/ui.h"

namespace zvk::ui {

class WindowLayer {
  public:
    virtual ~WindowLayer() = default;
    // Whether a person sees the windows (a display's back end).
    virtual bool has_display() = 0;

    virtual Hwnd create_window(const CreateParams& params) = 0;
    virtual bool destroy_window(Hwnd hwnd) = 0;
    virtual bool is_window(Hwnd hwnd) = 0;
    virtual Hwnd get_parent(Hwnd hwnd) = 0;
    virtual Hwnd get_dlg_item(Hwnd parent, std::uint32_t id) = 0;
    virtual std::uint32_t get_id(Hwnd hwnd) = 0;
    // A window's class name (empty: none, or a layer that keeps none; an
    // MDI frame's client area is "MDICLIENT") and its child windows (top
    // of the z-order first; none where the layer cannot tell).
    virtual std::string get_class_name(Hwnd hwnd) {
        (void)hwnd;
        return {};
    }
    virtual std::vector<Hwnd> child_windows(Hwnd hwnd) {
        (void)hwnd;
        return {};
    }
    virtual bool show_window(Hwnd hwnd, int command) = 0;
    virtual bool is_window_visible(Hwnd hwnd) = 0;
    virtual bool enable_window(Hwnd hwnd, bool enable) = 0;
    virtual bool is_window_enabled(Hwnd hwnd) = 0;
    virtual bool move_window(Hwnd hwnd, Rect rect) = 0;
    virtual Rect get_client_rect(Hwnd hwnd) = 0;
    virtual Point client_to_screen(Hwnd hwnd, Point p) = 0;
    virtual bool set_window_text(Hwnd hwnd, const std::string& text) = 0;
    virtual std::string get_window_text(Hwnd hwnd) = 0;

    virtual LResult send_message(Hwnd hwnd, std::uint32_t message, WParam w, LParam l) = 0;
    virtual bool post_message(Hwnd hwnd, std::uint32_t message, WParam w, LParam l) = 0;
    virtual LResult def_window_proc(Hwnd hwnd, std::uint32_t message, WParam w, LParam l) = 0;
    virtual std::int16_t get_key_state(std::uint32_t vk) = 0;
    virtual Hwnd set_focus(Hwnd hwnd) = 0;
    virtual Hwnd get_focus() = 0;

    virtual bool invalidate_rect(Hwnd hwnd, const Rect* rect, bool erase) = 0;
    virtual Rect begin_paint(Hwnd hwnd) = 0;
    virtual void end_paint(Hwnd hwnd) = 0;
    // Where to draw on a window (null when it does not exist).
    virtual Canvas* canvas(Hwnd hwnd) = 0;
    virtual void set_caret(Hwnd hwnd, const Rect& where, bool visible) = 0;
    // A popup menu for a window at a screen point: the chosen identifier,
    // 0 when dismissed.
    virtual std::uint32_t track_popup(Hwnd owner, const MenuView& menu, Point screen) = 0;
    // The program's host dialogs (its provider in force).
    virtual FileDialogAnswer file_dialog(const FileDialogSpec& spec) = 0;
    // A table peer made by the program's back end in one of its windows
    // (null when the parent is not a window).  Another module calls only
    // its virtual members (and the font and colour setters, which keep
    // them in the peer and call one): its code is the program's.
    virtual std::unique_ptr<TablePeer> make_table(Hwnd parent, std::uint32_t id, Rect rect,
                                                  std::uint32_t style) = 0;
    // A tab bar peer, made as the table peer is (null when the parent is
    // not a window, or the layer makes none).
    virtual std::unique_ptr<TabBarPeer> make_tab_bar(Hwnd parent, std::uint32_t id, Rect rect,
                                                     std::uint32_t style) {
        (void)parent, (void)id, (void)rect, (void)style;
        return nullptr;
    }
    // The standard controls, made as the table peer is (null when the
    // parent is not a window, or the layer makes none).
    virtual std::unique_ptr<ButtonPeer> make_button(Hwnd parent, std::uint32_t id, Rect rect,
                                                    std::uint32_t style, const std::string& text) {
        (void)parent, (void)id, (void)rect, (void)style, (void)text;
        return nullptr;
    }
    virtual std::unique_ptr<ComboPeer> make_combo_box(Hwnd parent, std::uint32_t id, Rect rect,
                                                      std::uint32_t style) {
        (void)parent, (void)id, (void)rect, (void)style;
        return nullptr;
    }
    virtual std::unique_ptr<EditPeer> make_edit(Hwnd parent, std::uint32_t id, Rect rect, std::uint32_t style) {
        (void)parent, (void)id, (void)rect, (void)style;
        return nullptr;
    }
    virtual std::unique_ptr<ScrollBarPeer> make_scroll_bar(Hwnd parent, std::uint32_t id, Rect rect,
                                                           std::uint32_t style) {
        (void)parent, (void)id, (void)rect, (void)style;
        return nullptr;
    }
    virtual std::unique_ptr<StaticPeer> make_static_text(Hwnd parent, std::uint32_t id, Rect rect,
                                                         std::uint32_t style, const std::string& text) {
        (void)parent, (void)id, (void)rect, (void)style, (void)text;
        return nullptr;
    }
    // Gives a window another procedure and answers the one it had (empty
    // when the window does not exist or the layer cannot): the caller's
    // procedure sees each message first and hands on what it leaves.
    virtual WindowProc set_window_proc(Hwnd hwnd, WindowProc proc) {
        (void)hwnd, (void)proc;
        return {};
    }
    // The program's printer dialog (cancelled where the layer has none).
    virtual PrintDialogAnswer print_dialog(const PrintDialogSpec& spec) {
        (void)spec;
        return {};
    }
    // The program's message box: the button pressed, 0 where the layer
    // has none.
    virtual int message_box(const MessageBoxSpec& spec) {
        (void)spec;
        return 0;
    }
    // The face the display draws for a face name (a substitute for one it
    // lacks) and its resolution in pixels per inch.
    virtual std::string realised_face(const std::string& face) = 0;
    virtual Size pixels_per_inch() = 0;
    // The faces the display has (none known: empty).
    virtual std::vector<FaceInfo> font_faces() { return {}; }
    // The active top-level window (0: none), the owner a modal dialog takes.
    virtual Hwnd get_active_window() { return kNoWindow; }
    // Runs the program's message loop for a modal dialog, a top-level
    // window the caller made: its owner is disabled meanwhile (and active
    // again after), and the loop ends when the dialog is destroyed (true),
    // or when the program is told to quit or no message can come any more
    // (false; the dialog is then destroyed, and a quit is left for the
    // program's own loop).
    virtual bool run_modal(Hwnd dialog) {
        (void)dialog;
        return false;
    }
};

// Whether a window has a descendant of a class, the name compared
// without regard to case.
bool has_child_of_class(WindowLayer& layer, Hwnd hwnd, std::string_view class_name);

// The layer of a facade, for the program that owns it to lend.
class FacadeWindowLayer final : public WindowLayer {
  public:
    explicit FacadeWindowLayer(Ui& ui, bool display) : ui_(ui), display_(display) {}
    Ui& ui() { return ui_; }

    bool has_display() override;
    Hwnd create_window(const CreateParams& params) override;
    bool destroy_window(Hwnd hwnd) override;
    bool is_window(Hwnd hwnd) override;
    Hwnd get_parent(Hwnd hwnd) override;
    Hwnd get_dlg_item(Hwnd parent, std::uint32_t id) override;
    std::uint32_t get_id(Hwnd hwnd) override;
    std::string get_class_name(Hwnd hwnd) override;
    std::vector<Hwnd> child_windows(Hwnd hwnd) override;
    bool show_window(Hwnd hwnd, int command) override;
    bool is_window_visible(Hwnd hwnd) override;
    bool enable_window(Hwnd hwnd, bool enable) override;
    bool is_window_enabled(Hwnd hwnd) override;
    bool move_window(Hwnd hwnd, Rect rect) override;
    Rect get_client_rect(Hwnd hwnd) override;
    Point client_to_screen(Hwnd hwnd, Point p) override;
    bool set_window_text(Hwnd hwnd, const std::string& text) override;
    std::string get_window_text(Hwnd hwnd) override;
    LResult send_message(Hwnd hwnd, std::uint32_t message, WParam w, LParam l) override;
    bool post_message(Hwnd hwnd, std::uint32_t message, WParam w, LParam l) override;
    LResult def_window_proc(Hwnd hwnd, std::uint32_t message, WParam w, LParam l) override;
    std::int16_t get_key_state(std::uint32_t vk) override;
    Hwnd set_focus(Hwnd hwnd) override;
    Hwnd get_focus() override;
    bool invalidate_rect(Hwnd hwnd, const Rect* rect, bool erase) override;
    Rect begin_paint(Hwnd hwnd) override;
    void end_paint(Hwnd hwnd) override;
    Canvas* canvas(Hwnd hwnd) override;
    void set_caret(Hwnd hwnd, const Rect& where, bool visible) override;
    std::uint32_t track_popup(Hwnd owner, const MenuView& menu, Point screen) override;
    FileDialogAnswer file_dialog(const FileDialogSpec& spec) override;
    std::unique_ptr<TablePeer> make_table(Hwnd parent, std::uint32_t id, Rect rect, std::uint32_t style) override;
    std::unique_ptr<TabBarPeer> make_tab_bar(Hwnd parent, std::uint32_t id, Rect rect, std::uint32_t style) override;
    std::unique_ptr<ButtonPeer> make_button(Hwnd parent, std::uint32_t id, Rect rect, std::uint32_t style,
                                            const std::string& text) override;
    std::unique_ptr<ComboPeer> make_combo_box(Hwnd parent, std::uint32_t id, Rect rect, std::uint32_t style) override;
    std::unique_ptr<StaticPeer> make_static_text(Hwnd parent, std::uint32_t id, Rect rect, std::uint32_t style,
                                                 const std::string& text) override;
    std::unique_ptr<EditPeer> make_edit(Hwnd parent, std::uint32_t id, Rect rect, std::uint32_t style) override;
    std::unique_ptr<ScrollBarPeer> make_scroll_bar(Hwnd parent, std::uint32_t id, Rect rect,
                                                   std::uint32_t style) override;
    WindowProc set_window_proc(Hwnd hwnd, WindowProc proc) override;
    PrintDialogAnswer print_dialog(const PrintDialogSpec& spec) override;
    int message_box(const MessageBoxSpec& spec) override;
    std::string realised_face(const std::string& face) override;
    std::vector<FaceInfo> font_faces() override;
    Size pixels_per_inch() override;
    Hwnd get_active_window() override;
    bool run_modal(Hwnd dialog) override;

  private:
    Ui& ui_;
    bool display_;
};

}  // namespace zvk::ui
