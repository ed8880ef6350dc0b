// Dialogs of the controls (property pages, About boxes): windows on the
// layer a container lends, each holding controls by identifier (labels,
// edit boxes, password boxes, check boxes, radio buttons, drop-down lists,
// push buttons, horizontal scroll bars and an icon).  The controls are the layer's peers, made by the program's back
// end: on the toolkit its own widgets, on the headless back end the state
// models tests drive.  A loaded library keeps no window layer of its own,
// so a dialog lives only on a layer it is given.
//
// The controls take the messages a desktop dialog's controls take:
// WM_SETTEXT types into an edit box, BM_CLICK presses a button (a check box
// toggles, a radio button is chosen and the others of its group are not),
// BM_SETCHECK sets a check box or radio button, CB_SETCURSEL chooses a list
// entry; BM_GETCHECK, CB_GETCURSEL and CB_GETCOUNT read them back, the
// window's text is the text (a list's: its chosen entry).  A person's
// keys, clicks and choices go to the widgets themselves; Tab and Shift+Tab
// go from control to control in item order, Escape goes to the dialog.
// A caption's "&" marks its mnemonic, shown underlined: Alt with it clicks
// a button (and gives it the keyboard) and gives a label's keyboard to the
// control after the label, as a desktop dialog's label does, where the
// back end has mnemonics (the toolkit's; the headless back end has none).
// Typing and the caret are the edit box's own (a click places the caret,
// the arrows, Home and End move it, Delete and Backspace take a whole
// character); the dialog's own filling puts the caret at the text's end.
// A password box shows the desktop's mask for each character and keeps
// the text; its window's text is a star a character.  A scroll bar's
// steps (its arrows, Left and Right while it has the keyboard) reach the
// dialog window as WM_HSCROLL with SB_LINELEFT or SB_LINERIGHT, and only
// they; the bar can always step again.  A disabled control, or a
// read-only edit box, takes none of a person's actions (nor BM_CLICK,
// CB_SETCURSEL or WM_SETTEXT, which stand for them) and Tab passes it
// over; Enter presses a push button, F4 drops a list; Enter in another
// field (not a multi-line box or a list) presses the dialog's OK button,
// a page's the frame's; Ctrl+Tab, Ctrl+Shift+Tab, Ctrl+PgDn and Ctrl+PgUp
// go to the dialog, a page's to the frame, which turns its page.  Every change a person makes (not the dialog's own filling) is told to
// on_change with the control's identifier.  A multi-line edit box's lines
// end in CR LF, whichever back end shows them.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/peers.h"
#include "platform/ui/window_layer.h"

namespace zvk::ui {

inline constexpr std::uint32_t BM_CLICK = 0x00F5;
inline constexpr std::uint32_t CB_GETCOUNT = 0x0146;
inline constexpr std::uint32_t CB_GETCURSEL = 0x0147;
inline constexpr std::uint32_t CB_SETCURSEL = 0x014E;

// Pixels a dialog unit, either way.
inline constexpr int kDialogUnit = 2;

// Moves the keyboard within a dialog.  Sent to a dialog with lparam 0, it
// gives the keyboard to the dialog's first control that takes it (wparam
// nonzero: its last) and answers nonzero when there was one.  A child
// dialog (a property page inside a frame) sends it to its parent when Tab
// leaves its last control (wparam 0) or Shift+Tab its first (1), lparam
// its own window: a parent that answers nonzero took the keyboard, else
// Tab goes round the child's controls.
inline constexpr std::uint32_t WM_NEXTDLGCTL = 0x0028;

struct DialogItem {
    enum Kind { label, edit, multiline, check, radio, combo, button, icon, password, hscroll };
    DialogItem(Kind kind, std::uint32_t id, std::string text, ui::Rect place)
        : kind(kind), id(id), text(std::move(text)), place(place) {}
    Kind kind = label;
    std::uint32_t id = 0;  // 0: a label nobody asks for
    std::string text;      // a label's or button's caption; an edit box's content
    ui::Rect place;        // dialog units: left, top, width, height
    bool checked = false;
    int selection = -1;  // lists
    std::vector<std::string> entries;
    bool enabled = true;
    bool read_only = false;  // edit boxes that only show their text
};

class DialogWindow {
  public:
    explicit DialogWindow(std::vector<DialogItem> items) : items_(std::move(items)) {}
    ~DialogWindow() { destroy(); }
    DialogWindow(const DialogWindow&) = delete;
    DialogWindow& operator=(const DialogWindow&) = delete;

    // Makes the dialog's window with the given parent or owner, style,
    // place and title, and its controls; false when the layer makes none
    // (or cannot make the controls).  A top-level dialog gives the
    // keyboard to its first control that takes it.
    bool create(ui::WindowLayer* layer, ui::CreateParams params);
    void destroy();
    ui::Hwnd hwnd() const { return hwnd_; }
    ui::WindowLayer* layer() const { return layer_; }

    // An item as its control stands once the controls' notifications are
    // dispatched (what a person typed, checked or chose is in it); null
    // for an unknown identifier.
    DialogItem* item(std::uint32_t id);
    // The peer showing an item (null while the dialog has no window).
    ui::ControlPeer* peer(std::uint32_t id);
    // Puts an item's state (text, check, selection, enabled) into its
    // window; this is not a person's change.
    void show_item(const DialogItem& item);
    // Checks `id` and unchecks the other radio buttons of its group (the
    // radio buttons next to it in the item list).
    void check_radio(std::uint32_t id);
    // Enables or disables an item's window (the dialog's own doing).
    void enable(std::uint32_t id, bool on);

    std::function<void(std::uint32_t id)> on_change;
    // Tab leaves the last control (back: Shift+Tab the first): true when
    // the owner of the dialog put the keyboard elsewhere, false to go
    // round.  Without it a child dialog asks its parent (WM_NEXTDLGCTL).
    std::function<bool(bool back)> on_tab_out;
    // Gives the keyboard to the first control that takes it (last: the
    // last one); false when none does.
    bool focus_first(bool last = false);
    // The dialog window's messages the dialog does not handle (true when
    // handled).
    std::function<bool(std::uint32_t msg, ui::WParam, ui::LParam)> on_message;

  private:
    // An item's peer and the procedure its window had before the dialog's.
    struct Control {
        std::unique_ptr<ui::ControlPeer> peer;
        ui::WindowProc proc;
    };
    bool make_control(std::size_t at);
    ui::LResult dialog_proc(ui::Hwnd h, std::uint32_t msg, ui::WParam w, ui::LParam l);
    ui::LResult item_proc(std::size_t at, ui::Hwnd h, std::uint32_t msg, ui::WParam w, ui::LParam l);
    ui::LResult pass(std::size_t at, ui::Hwnd h, std::uint32_t msg, ui::WParam w, ui::LParam l);
    // The item's state read from its peer.
    void refresh(std::size_t at);
    // A person's action told by a peer (WM_COMMAND).
    void notified(std::size_t at, std::uint32_t code);
    void press(std::size_t at);
    void choose(std::size_t at, int entry);
    // A person may act on the item: its window is enabled (an edit box:
    // and not read-only).
    bool takes_action(std::size_t at) const;
    // Ctrl with Tab, PgDn or PgUp: the keys a frame of pages turns its
    // page on.
    bool is_page_key(ui::WParam key);
    void next_item(std::size_t from, bool back);
    // The window's own text, as the dialog keeps it with the peer's.
    void keep_window_text(std::size_t at, const std::string& text);
    std::size_t index_of(std::uint32_t id) const;
    void changed(std::uint32_t id) {
        if (on_change) on_change(id);
    }

    std::vector<DialogItem> items_;
    std::vector<Control> controls_;  // by item, while the window exists
    ui::WindowLayer* layer_ = nullptr;
    ui::Hwnd hwnd_ = 0;
    bool child_ = false;    // a child window (a page): Escape and tab-outs go to the parent
    bool showing_ = false;  // the dialog itself is putting a text
};

// The first `limit` characters of a UTF-8 text (never a sequence cut).
std::string first_characters(const std::string& text, std::size_t limit);

}  // namespace zvk::ui
