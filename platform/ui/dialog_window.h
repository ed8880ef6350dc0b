// Dialogs of the controls (property pages, About boxes): windows on the
// layer a container lends, each holding controls by
// identifier (labels, edit boxes, password boxes, check boxes, radio
// buttons, drop-down lists, push buttons, horizontal scroll bars and an
// icon) that draw themselves and take a person's actions.  A loaded library keeps no window layer of its own, so
// a dialog lives only on a layer it is given.
//
// The controls take the messages a desktop dialog's controls take:
// WM_SETTEXT types into an edit box, BM_CLICK presses a button (a check box
// toggles, a radio button is chosen and the others of its group are not),
// BM_SETCHECK sets a check box or radio button, CB_SETCURSEL chooses a list
// entry; BM_GETCHECK and CB_GETCURSEL read them back, WM_GETTEXT the text.
// They take the keys and the pointer too: characters, Backspace, Delete,
// Left, Right, Home, End and (in a multi-line edit box) Enter in an edit
// box, where typing goes at the caret, which a click places; Space (and
// Enter on a push button) on a button, Up and Down (F4 drops the list) in
// a list, Left and Right on a scroll bar, Tab and Shift+Tab from control
// to control, a click on a button, and a click on a list drops it down.
// A scroll bar tells the dialog window WM_HSCROLL (SB_LINELEFT from its
// left half, SB_LINERIGHT from its right half, which Left and Right send
// too).  A disabled control, or a read-only edit box, takes none of a
// person's actions and is passed over by Tab.  Every change a person
// makes (not the dialog's own filling) is told to on_change with the
// control's identifier.
#pragma once
#include <cstdint>
#include <functional>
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

struct DialogItem {
    enum Kind { label, edit, multiline, check, radio, combo, button, icon, password, hscroll };
    DialogItem(Kind kind, std::uint32_t id, std::string text, ui::Rect place)
        : kind(kind), id(id), text(std::move(text)), place(place) {}
    Kind kind = label;
    std::uint32_t id = 0;  // 0: a label drawn by the dialog itself
    std::string text;      // a label's or button's caption; an edit box's content
    ui::Rect place;        // dialog units: left, top, width, height
    bool checked = false;
    int selection = -1;  // lists
    std::vector<std::string> entries;
    bool enabled = true;
    bool read_only = false;  // edit boxes that only show their text
    std::size_t caret = 0;   // edit boxes: the byte typing goes before (the dialog keeps it)
};

class DialogWindow {
  public:
    explicit DialogWindow(std::vector<DialogItem> items) : items_(std::move(items)) {}
    ~DialogWindow() { destroy(); }
    DialogWindow(const DialogWindow&) = delete;
    DialogWindow& operator=(const DialogWindow&) = delete;

    // Makes the dialog's window with the given parent or owner, style,
    // place and title, and its controls; false when the layer makes none.
    bool create(ui::WindowLayer* layer, ui::CreateParams params);
    void destroy();
    ui::Hwnd hwnd() const { return hwnd_; }
    ui::WindowLayer* layer() const { return layer_; }

    DialogItem* item(std::uint32_t id);
    // Puts an item's state (text, check, selection) into its window; this
    // is not a person's change.
    void show_item(const DialogItem& item);
    // Checks `id` and unchecks the other radio buttons of its group (the
    // radio buttons next to it in the item list).
    void check_radio(std::uint32_t id);
    // Enables or disables an item's window (the dialog's own doing).
    void enable(std::uint32_t id, bool on);

    std::function<void(std::uint32_t id)> on_change;
    // The dialog window's messages the dialog does not handle (true when
    // handled).
    std::function<bool(std::uint32_t msg, ui::WParam, ui::LParam)> on_message;

  private:
    ui::LResult dialog_proc(ui::Hwnd h, std::uint32_t msg, ui::WParam w, ui::LParam l);
    ui::LResult item_proc(std::uint32_t id, ui::Hwnd h, std::uint32_t msg, ui::WParam w, ui::LParam l);
    bool key(DialogItem& it, std::uint32_t vk);
    void character(DialogItem& it, std::uint32_t ch);
    void press(DialogItem& it);
    void choose(DialogItem& it, int entry);
    void next_item(std::uint32_t from, bool back);
    void drop_list(DialogItem& it, ui::Hwnd h);
    void paint(const DialogItem& it, ui::Hwnd h);
    void place_caret(const DialogItem& it, ui::Hwnd h, ui::Canvas& cv);
    std::size_t caret_at(const DialogItem& it, ui::Hwnd h, int x);
    void changed(std::uint32_t id) {
        if (on_change) on_change(id);
    }

    std::vector<DialogItem> items_;
    ui::WindowLayer* layer_ = nullptr;
    ui::Hwnd hwnd_ = 0;
    bool showing_ = false;  // the dialog itself is putting a text
};

// The first `limit` characters of a UTF-8 text (never a sequence cut).
std::string first_characters(const std::string& text, std::size_t limit);

}  // namespace zvk::ui
