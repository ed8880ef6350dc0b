// What a back end of the window layer does for the facade: the clock, the
// wait for input, the cross-thread wake-up, and mirroring the window tree
// on whatever shows it.  The headless back end (headless/) serves tests;
// a toolkit back end shows real windows.  A back end never calls model
// code: input it receives goes into the facade's queue through the Ui
// input calls, during wait(), on the UI thread.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include <vector>

#include "platform/ui/draw.h"
#include "platform/ui/image.h"
#include "platform/ui/menu_view.h"
#include "platform/ui/screen_info.h"
#include "platform/ui/ui_types.h"

namespace zvk::ui {

class Ui;
class PeerFactory;

// What changed about a window (bits, several at once).
enum WindowChange : std::uint32_t {
    kChangeCreated = 0x001,
    kChangeDestroyed = 0x002,  // the handle is no longer valid when told
    kChangeVisible = 0x004,
    kChangeEnabled = 0x008,
    kChangeRect = 0x010,
    kChangeText = 0x020,
    kChangeZOrder = 0x040,
    kChangeActive = 0x080,
    kChangeFocus = 0x100,
    kChangeCapture = 0x200,
    kChangeInvalid = 0x400,  // part of it needs painting
    kChangeShowState = 0x800,  // minimised, maximised or restored
    kChangeIcon = 0x1000,
    kChangeCursor = 0x2000,
    kChangeMinSize = 0x4000,  // the smallest or largest size the user may give it
};

class Backend {
  public:
    Backend();
    virtual ~Backend() = default;

    // A number no other back end of this process had: what is kept per
    // display is kept by it, since a new back end may take the address of
    // one that has ended.
    std::uint64_t serial() const { return serial_; }

    // Called once by the Ui that uses this back end.
    virtual void attach(Ui* ui) = 0;
    // Milliseconds on a 32-bit counter that wraps, as the tick count does.
    virtual std::uint32_t tick_count() = 0;
    // Waits up to timeout_ms (negative: no limit) for input or a wake-up,
    // handing input to the Ui as it comes.  False when nothing can come
    // (the wait would never end).
    virtual bool wait(std::int32_t timeout_ms) = 0;
    // Ends a wait.  Any thread.
    virtual void wake() = 0;
    // The thread that made the back end's windows is done with them (the
    // job ends): what the toolkit keeps for that thread beyond its windows
    // (caches with timers of their own) is let go on it, since the
    // process's exit would end them on another thread.
    virtual void end_thread_use() {}
    // The facade's window tree changed; the back end reads the window's
    // state through the Ui.  Not called for a destroyed window's reads.
    virtual void window_changed(Hwnd hwnd, std::uint32_t changes) = 0;
    // A canvas on the window's client area, valid until the next call or
    // the window's end; null when the back end cannot draw on it.
    virtual Canvas* canvas(Hwnd hwnd) = 0;

    // The caret of a window: a rectangle of its client area shown
    // inverted over what is drawn there; a hidden one shows nothing.
    // Moving it needs no repaint of the window.
    virtual void set_caret(Hwnd hwnd, const Rect& where, bool visible) {
        (void)hwnd;
        (void)where;
        (void)visible;
    }
    // The clipboard's text, in UTF-8.  Without a display the clipboard is
    // this process's own.  False when the clipboard did not take the text.
    virtual bool set_clipboard_text(const std::string& text) {
        clipboard_ = text;
        return true;
    }
    virtual std::string clipboard_text() { return clipboard_; }
    // The system's simple beep.
    virtual void beep() {}
    // The screen the windows appear on.
    virtual ScreenInfo screen_info() { return ScreenInfo{}; }
    // A canvas that only measures fonts and texts (no window needed); null
    // when the fixed metrics of draw.h apply.
    virtual Canvas* measuring_canvas() { return nullptr; }
    // What `paint` draws on a white image of `size`, drawn as the display
    // draws a window (its fonts among it), so that a picture saved to a
    // file looks as it does on the screen.  Without a display the fixed
    // metrics' cells; an empty image when it cannot be made.
    virtual Image render(Size size, const std::function<void(Canvas&)>& paint);

    // Shows a popup menu at a screen point for a window and waits for the
    // user: the chosen item's identifier, 0 when it was dismissed.  A back
    // end without a display has no user to ask and answers 0.
    virtual std::uint32_t track_popup(Hwnd owner, const MenuView& menu, Point screen) {
        (void)owner;
        (void)menu;
        (void)screen;
        return 0;
    }
    // The font faces of the display, and the cell of a font as the display
    // draws it.  Without a display: the faces every installation has, all
    // with the fixed metrics.
    virtual std::vector<FaceInfo> font_faces();
    virtual FontMetrics font_metrics(const FontSpec& font) { return fixed_metrics(font); }
    // The width of a text (UTF-8) in a font as the display draws it.
    virtual std::int32_t text_extent(const std::string& text, const FontSpec& font);
    // The face the display draws when asked for one (a missing face gets
    // a substitute).
    virtual std::string realised_face(const std::string& face);

    // The program's icon on every top-level window (title bar, task bar):
    // a decoded icon (null: none).
    virtual void set_application_icon(SharedImage icon) { (void)icon; }
    // Whether the program is in the foreground: one of its windows has the
    // user's keyboard.  Without a display it always is.
    virtual bool application_active() { return true; }
    // Asks for the user's attention to a top-level window while the
    // program is in the background (the desktop flashes it).
    virtual void request_attention(Hwnd top) { (void)top; }
    // Alt with a character that the windows left alone (the default
    // handling of WM_SYSCHAR): the item of the top-level window's menu bar
    // whose title has that mnemonic opens its popup (or chooses its
    // command); false when no item has it.  The window's own answer comes
    // first, so a gadget's mnemonic wins over the bar's.
    virtual bool menu_mnemonic(Hwnd top, std::uint32_t character) {
        (void)top;
        (void)character;
        return false;
    }
    // The keyboard and the menu bar of a top-level window (Alt tapped
    // alone, or F10, that no window took): `enter` gives the bar the
    // keyboard with its first item highlighted and no menu open; else the
    // bar lets it go, a menu of it open closes, and the keyboard is the
    // focus window's again.  False when the window has no bar that can
    // take it.
    virtual bool menu_bar_keyboard(Hwnd top, bool enter) {
        (void)top;
        (void)enter;
        return false;
    }
    // Whether the window's bar has the keyboard: an item highlighted from
    // the keyboard, or a menu opened from there.
    virtual bool menu_bar_has_keyboard(Hwnd top) {
        (void)top;
        return false;
    }
    // A key pressed while the bar has the keyboard (a virtual key and the
    // character it types): Left and Right along the bar, Down, Up or
    // Enter opening the highlighted menu, the arrows and Enter in it,
    // Escape closing it or leaving the bar, a title's mnemonic.
    virtual void menu_bar_key(Hwnd top, std::uint32_t vk, std::uint32_t character) {
        (void)top;
        (void)vk;
        (void)character;
    }
    // A tool tip: `text` beside the screen point, for a window; it goes
    // when the pointer leaves `area` (screen coordinates) or on
    // hide_tool_tip.
    virtual void show_tool_tip(Hwnd owner, Point screen, const Rect& area, const std::string& text) {
        (void)owner;
        (void)screen;
        (void)area;
        (void)text;
    }
    virtual void hide_tool_tip() {}

    // The standard controls' peers on this back end (platform/ui/peers.h);
    // null: the headless state models (headless_peer_factory()).
    virtual PeerFactory* peer_factory() { return nullptr; }
    // The toolkit object that shows a window (a QWidget on the toolkit
    // back end), so a control's own widget can be placed inside it; null
    // when the back end has none for it.
    virtual void* native_widget(Hwnd hwnd) {
        (void)hwnd;
        return nullptr;
    }
    // What the frame the desktop draws round a top-level window offers
    // the user, as window styles (WS_MINIMIZEBOX, WS_MAXIMIZEBOX); 0 where
    // the back end draws no frame.
    virtual std::uint32_t frame_buttons(Hwnd hwnd) {
        (void)hwnd;
        return 0;
    }

  private:
    std::string clipboard_;
    std::uint64_t serial_;
};

}  // namespace zvk::ui
