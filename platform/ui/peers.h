// The standard controls as peers: one narrow interface per control class
// (text, items, selection, range, state, notifications), implemented by
// the toolkit's own widgets on the toolkit back end (qt/qt_peers.h) and by
// plain state models on the headless back end (headless/headless_peers.h).
//
// Each peer is a child window of the facade (so it has an identifier,
// geometry, visibility and enabled state, and goes with its parent) with
// the back end's control over it.  What the user does comes back as
// messages posted to the owner (the parent window), in the facade's queue
// order, whichever back end runs:
//   - buttons, edits, list and combo boxes, statics, menus and tool bar
//     buttons: WM_COMMAND, identifier in the low word and notification
//     code in the high word of wParam, the control's handle in lParam
//     (menu commands: code 0, accelerators: code 1, lParam 0);
//   - scroll bars and spin boxes: WM_HSCROLL or WM_VSCROLL, the SB_ code
//     in the low word and the position in the high word of wParam (a
//     scroll bar's position is also readable from the peer, whole), the
//     control's handle in lParam;
//   - tab bars, tables, date fields and tool tips: WM_NOTIFY with the
//     identifier in wParam and the (negative) notification code in lParam;
//     being posted it carries no header record, so the owner reads the
//     rest (the new selection, the date) from the peer;
//   - menu bars: as one of its popups opens, WM_INITMENUPOPUP is sent
//     (not posted) to the owner, wParam 0 and lParam the popup's place on
//     the bar, so the owner brings the items up to date before they show;
//     a submenu inside a popup sends it with its handle in wParam;
//   - MDI areas: WM_MDIACTIVATE (wParam the sub-window's number) when the
//     user activates a sub-window, WM_MDIDESTROY (wParam its number) when
//     the user asks to close one, which stays until the owner removes it.
// What the program does through a peer (setting a text, selecting an
// item) tells nobody: only the user's actions notify.  The keyboard focus
// is the exception: whenever a control's window gains or loses the
// facade's focus (WM_SETFOCUS, WM_KILLFOCUS), whoever moved it (the
// program's take_focus or Ui::set_focus, the user's click or Tab), the
// owner is told, the window losing it first: buttons with BS_NOTIFY
// BN_SETFOCUS / BN_KILLFOCUS, edits EN_SETFOCUS / EN_KILLFOCUS, list boxes
// with LBS_NOTIFY LBN_SETFOCUS / LBN_KILLFOCUS, combo boxes CBN_SETFOCUS /
// CBN_KILLFOCUS (WM_COMMAND), tab bars, tables and date fields
// NM_SETFOCUS / NM_KILLFOCUS (WM_NOTIFY); the other controls tell
// nothing.  A user's click on a control that takes the focus (a button,
// an edit, a list or combo box, a tab bar, a table, a date field) gives it
// the focus first, so its focus notification comes before the click's.
// On the toolkit the widget follows its window: it takes the keyboard
// with WM_SETFOCUS and gives it up with WM_KILLFOCUS.
//
// The user_* calls act as the user does (a click, typed text, a
// selection with Shift or Ctrl, a scroll): on the toolkit they go in as
// the toolkit's own input events to the widget, so its behaviour makes the
// change; on the headless back end the state model makes it.  Tests drive
// both the same way.
//
// A peer whose window went (its parent was destroyed) stays harmless:
// every call answers false, -1, an empty text or nothing, and notifies
// nobody.  A peer must not outlive its Ui.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/menu_view.h"
#include "platform/ui/messages.h"
#include "platform/ui/tab_layout.h"
#include "platform/ui/ui.h"

namespace zvk::ui {

struct Image;      // image.h
class GridState;  // grid_state.h

// --- styles (a control window's style word, low 16 bits) ----------------
// The first control of a group (automatic radio buttons check one of a
// group).
inline constexpr std::uint32_t WS_GROUP = 0x00020000;
inline constexpr std::uint32_t BS_PUSHBUTTON = 0x0000;
inline constexpr std::uint32_t BS_DEFPUSHBUTTON = 0x0001;
inline constexpr std::uint32_t BS_CHECKBOX = 0x0002;
inline constexpr std::uint32_t BS_AUTOCHECKBOX = 0x0003;
inline constexpr std::uint32_t BS_RADIOBUTTON = 0x0004;
inline constexpr std::uint32_t BS_3STATE = 0x0005;
inline constexpr std::uint32_t BS_AUTO3STATE = 0x0006;
inline constexpr std::uint32_t BS_GROUPBOX = 0x0007;
inline constexpr std::uint32_t BS_AUTORADIOBUTTON = 0x0009;
inline constexpr std::uint32_t BS_OWNERDRAW = 0x000B;
inline constexpr std::uint32_t BS_TYPEMASK = 0x000F;
// The button tells its owner when it gains and loses the focus.
inline constexpr std::uint32_t BS_NOTIFY = 0x4000;

// A multi-line edit's scroll bars (shown always; without the horizontal
// one its lines wrap at the edge).
inline constexpr std::uint32_t WS_VSCROLL = 0x00200000;
inline constexpr std::uint32_t WS_HSCROLL = 0x00100000;

inline constexpr std::uint32_t ES_MULTILINE = 0x0004;
inline constexpr std::uint32_t ES_PASSWORD = 0x0020;
inline constexpr std::uint32_t ES_AUTOVSCROLL = 0x0040;
inline constexpr std::uint32_t ES_AUTOHSCROLL = 0x0080;
inline constexpr std::uint32_t ES_NOHIDESEL = 0x0100;
inline constexpr std::uint32_t ES_READONLY = 0x0800;
inline constexpr std::uint32_t ES_WANTRETURN = 0x1000;

inline constexpr std::uint32_t LBS_NOTIFY = 0x0001;
inline constexpr std::uint32_t LBS_SORT = 0x0002;
inline constexpr std::uint32_t LBS_MULTIPLESEL = 0x0008;
inline constexpr std::uint32_t LBS_OWNERDRAWFIXED = 0x0010;
inline constexpr std::uint32_t LBS_HASSTRINGS = 0x0040;
inline constexpr std::uint32_t LBS_USETABSTOPS = 0x0080;
inline constexpr std::uint32_t LBS_EXTENDEDSEL = 0x0800;
// Ours: the list shows no scroll bar of its own (its owner draws what
// moves it).
inline constexpr std::uint32_t LBS_NOSCROLLBAR = 0x8000;

inline constexpr std::uint32_t CBS_SIMPLE = 0x0001;
inline constexpr std::uint32_t CBS_DROPDOWN = 0x0002;
inline constexpr std::uint32_t CBS_DROPDOWNLIST = 0x0003;
inline constexpr std::uint32_t CBS_TYPEMASK = 0x0003;
inline constexpr std::uint32_t CBS_OWNERDRAWFIXED = 0x0010;
inline constexpr std::uint32_t CBS_SORT = 0x0100;
inline constexpr std::uint32_t CBS_HASSTRINGS = 0x0200;

inline constexpr std::uint32_t SS_LEFT = 0x0000;
inline constexpr std::uint32_t SS_CENTER = 0x0001;
inline constexpr std::uint32_t SS_RIGHT = 0x0002;
inline constexpr std::uint32_t SS_ICON = 0x0003;
// A left-aligned text on one line that never wraps.
inline constexpr std::uint32_t SS_LEFTNOWORDWRAP = 0x000C;
inline constexpr std::uint32_t SS_BLACKFRAME = 0x0007;
inline constexpr std::uint32_t SS_ETCHEDFRAME = 0x0012;
inline constexpr std::uint32_t SS_TYPEMASK = 0x001F;
// Ours: "&" marks the letter shown underlined as the mnemonic ("&&" shows
// an ampersand); the text reads back as given.
inline constexpr std::uint32_t SS_MNEMONIC = 0x0040;
inline constexpr std::uint32_t SS_NOTIFY = 0x0100;
// A text on one line centred between the static's top and bottom.
inline constexpr std::uint32_t SS_CENTERIMAGE = 0x0200;

// Ours: a table that is a grid of cells (see TablePeer).
inline constexpr std::uint32_t TBS_CELLS = 0x0001;

inline constexpr std::uint32_t SBS_HORZ = 0x0000;
inline constexpr std::uint32_t SBS_VERT = 0x0001;
// Ours: a view's own bar (a window's scroll bar on a desktop rather than a
// control of its own): the user's press on it never takes the keyboard
// from the view it scrolls, so what is typed next still reaches the view.
inline constexpr std::uint32_t SBS_NOFOCUS = 0x0100;

// --- notification codes ---------------------------------------------------
// The SB_ scroll requests of messages.h, and:
inline constexpr std::uint32_t BN_CLICKED = 0;
inline constexpr std::uint32_t BN_DOUBLECLICKED = 5;
inline constexpr std::uint32_t BN_SETFOCUS = 6;
inline constexpr std::uint32_t BN_KILLFOCUS = 7;
inline constexpr std::uint32_t EN_SETFOCUS = 0x0100;
inline constexpr std::uint32_t EN_KILLFOCUS = 0x0200;
inline constexpr std::uint32_t EN_CHANGE = 0x0300;
inline constexpr std::uint32_t EN_MAXTEXT = 0x0501;
inline constexpr std::uint32_t LBN_SELCHANGE = 1;
inline constexpr std::uint32_t LBN_DBLCLK = 2;
inline constexpr std::uint32_t LBN_SETFOCUS = 4;
inline constexpr std::uint32_t LBN_KILLFOCUS = 5;
inline constexpr std::uint32_t CBN_SELCHANGE = 1;
inline constexpr std::uint32_t CBN_DBLCLK = 2;
inline constexpr std::uint32_t CBN_SETFOCUS = 3;
inline constexpr std::uint32_t CBN_KILLFOCUS = 4;
inline constexpr std::uint32_t CBN_EDITCHANGE = 5;
inline constexpr std::uint32_t CBN_DROPDOWN = 7;
inline constexpr std::uint32_t CBN_CLOSEUP = 8;
inline constexpr std::uint32_t CBN_SELENDOK = 9;
inline constexpr std::uint32_t CBN_SELENDCANCEL = 10;
inline constexpr std::uint32_t STN_CLICKED = 0;
// A command from an accelerator (WM_COMMAND's high word).
inline constexpr std::uint32_t kAcceleratorCode = 1;

inline constexpr std::int32_t NM_CLICK = -2;
inline constexpr std::int32_t NM_DBLCLK = -3;
inline constexpr std::int32_t NM_SETFOCUS = -7;
inline constexpr std::int32_t NM_KILLFOCUS = -8;
inline constexpr std::int32_t LVN_ITEMCHANGED = -101;
inline constexpr std::int32_t TTN_SHOW = -521;
inline constexpr std::int32_t TTN_POP = -522;
inline constexpr std::int32_t TCN_SELCHANGE = -551;
inline constexpr std::int32_t TCN_SELCHANGING = -552;
inline constexpr std::int32_t DTN_DATETIMECHANGE = -759;
// Ours, of a grid of cells (TBS_CELLS): the user changed the selection,
// or scrolled the cells (the first scrollable row or column shown).
inline constexpr std::int32_t GVN_SELCHANGED = -1301;
inline constexpr std::int32_t GVN_SCROLLED = -1302;

// A button's check state as messages to its window (what the buttons of a
// group use among themselves): wParam the state, answered as a state.
inline constexpr std::uint32_t BM_GETCHECK = 0x00F0;
inline constexpr std::uint32_t BM_SETCHECK = 0x00F1;

// Button check states.
inline constexpr int BST_UNCHECKED = 0;
inline constexpr int BST_CHECKED = 1;
inline constexpr int BST_INDETERMINATE = 2;

// --- models of ours -------------------------------------------------------

// The items of a list or combo box: texts with a number of the program's,
// kept in the order given or sorted (case-blind, then by bytes).  A peer
// shows it through a view, so a list of 100,000 entries costs no widgets.
class ItemList {
  public:
    struct Item {
        std::string text;
        std::uintptr_t data = 0;
        // Shown greyed: a list box's user cannot select it.
        bool greyed = false;
    };
    explicit ItemList(bool sorted = false) : sorted_(sorted) {}
    bool sorted() const { return sorted_; }
    int count() const { return static_cast<int>(items_.size()); }
    const Item* at(int index) const;
    // Where `text` goes: its sorted place, else the end.
    int place_for(const std::string& text) const;
    // -1 for an index past the end (or below -1; -1 appends).
    int insert(int index, Item item);
    bool remove(int index);
    bool set_data(int index, std::uintptr_t data);
    // Replaces an item's text and look in its place.
    bool replace(int index, Item item);
    void clear() { items_.clear(); }
    // Replaces every item (sorted when the list is).
    void assign(std::vector<Item> items);
    // The first item from `start` on (wrapping) whose text begins with
    // `prefix` (exact: equals it), case-blind; -1 when none.
    int find(const std::string& prefix, int start, bool exact) const;

    static int compare(const std::string& a, const std::string& b);

  private:
    bool sorted_;
    std::vector<Item> items_;
};

// A table's cells, read by the view as it needs them.
class TableModel {
  public:
    virtual ~TableModel() = default;
    virtual int rows() const = 0;
    virtual int columns() const = 0;
    virtual std::string cell(int row, int column) const = 0;
    virtual std::string header(int column) const = 0;
    // A grid's picture in a cell (null: none), shown before its text.
    virtual const Image* picture(int row, int column) const {
        (void)row;
        (void)column;
        return nullptr;
    }
};

// A rectangle of cells of a grid: rows and columns from 0, both ends in.
// The program may give the ends in either order; the cells are those
// between them.
struct CellRange {
    int top = 0;
    int bottom = 0;
    int left = 0;
    int right = 0;
    int first_row() const { return top < bottom ? top : bottom; }
    int last_row() const { return top < bottom ? bottom : top; }
    int first_column() const { return left < right ? left : right; }
    int last_column() const { return left < right ? right : left; }
    bool contains(int row, int column) const {
        return row >= first_row() && row <= last_row() && column >= first_column() && column <= last_column();
    }
    friend bool operator==(const CellRange&, const CellRange&) = default;
};

// The tools of a tool tip: rectangles of windows (an empty one: all of
// the window) with their texts, one per window and rectangle.
class ToolSet {
  public:
    struct Tool {
        Hwnd window;
        Rect area;
        std::string text;
    };
    void set(Hwnd window, const Rect& area, const std::string& text) {
        for (Tool& t : tools_)
            if (t.window == window && t.area == area) {
                t.text = text;
                return;
            }
        tools_.push_back({window, area, text});
    }
    // False when the window has none.
    bool remove(Hwnd window) {
        const std::size_t before = tools_.size();
        std::erase_if(tools_, [window](const Tool& t) { return t.window == window; });
        return tools_.size() != before;
    }
    bool set_text(Hwnd window, const std::string& text) {
        bool any = false;
        for (Tool& t : tools_)
            if (t.window == window) {
                t.text = text;
                any = true;
            }
        return any;
    }
    // The tool under a point of a window's client area (null: none).
    const Tool* at(Hwnd window, Point client) const {
        for (const Tool& t : tools_)
            if (t.window == window && (t.area.empty() || t.area.contains(client))) return &t;
        return nullptr;
    }

  private:
    std::vector<Tool> tools_;
};

// --- the peers ------------------------------------------------------------

enum class PeerKind : std::uint8_t {
    button,
    edit,
    list_box,
    combo_box,
    static_text,
    scroll_bar,
    spin_box,
    date_field,
    tab_bar,
    table,
    menu_bar,
    popup_menu,
    tool_bar,
    status_bar,
    mdi_area,
    tool_tip,
};
const char* peer_kind_name(PeerKind kind);

// Keys held with a user's click.
struct Modifiers {
    bool shift = false;
    bool ctrl = false;
};

class ControlPeer {
  public:
    virtual ~ControlPeer();
    ControlPeer(const ControlPeer&) = delete;
    ControlPeer& operator=(const ControlPeer&) = delete;

    PeerKind kind() const { return kind_; }
    Hwnd hwnd() const { return alive_ ? hwnd_ : kNoWindow; }
    Hwnd owner() const { return alive_ ? owner_ : kNoWindow; }
    std::uint32_t id() const { return id_; }
    std::uint32_t style() const { return style_; }
    // Whether its window still exists.
    bool alive() const { return alive_; }
    // The toolkit widget behind it (a QWidget), null on the headless back
    // end and for a control the canvas draws.
    virtual void* native() const { return nullptr; }
    // The font and colours it shows its text in (none set: the desktop's).
    bool set_font(const FontSpec& font);
    const FontSpec* font() const { return has_font_ ? &font_ : nullptr; }
    bool set_colours(Colour text, Colour background);
    bool colours(Colour& text, Colour& background) const;
    // Gives it the keyboard focus (its window's, and the widget's); the
    // owner is told as for any focus change.  False when its window may
    // not have the focus (disabled) or went.
    bool take_focus();
    // The factory's second step, once the implementation is made: the
    // facade window; false when the parent is not a window.
    bool attach_window(const std::string& text);

  protected:
    ControlPeer(Ui& ui, PeerKind kind, Hwnd parent, std::uint32_t id, Rect rect, std::uint32_t style);
    // The window was made (its handle is known).
    virtual void on_attached() {}
    // What the facade tells the control's window; the implementation
    // follows it on its widget.
    virtual void on_rect(const Rect& rect) { (void)rect; }
    virtual void on_visible(bool visible) { (void)visible; }
    virtual void on_enabled(bool enabled) { (void)enabled; }
    // The window went: drop the widget.  Called once.
    virtual void on_gone() {}
    // The program set a font or colours; the widget follows.
    virtual void on_font(const FontSpec& font) { (void)font; }
    virtual void on_colours(Colour text, Colour background) {
        (void)text;
        (void)background;
    }
    // The window gained the facade's focus (WM_SETFOCUS), or lost it
    // (WM_KILLFOCUS): the widget takes the keyboard, or gives it up if it
    // still has it.
    virtual void on_focus() {}
    virtual void on_focus_lost() {}
    // A WM_PAINT of the window (controls the canvas draws).
    virtual void on_paint() {}
    // Any other message to the window: true when handled, with its answer.
    virtual bool on_message(std::uint32_t message, WParam w, LParam l, LResult& result) {
        (void)message;
        (void)w;
        (void)l;
        (void)result;
        return false;
    }
    // Messages to the owner (false when the window went).
    bool post_command(std::uint32_t code);
    bool post_scroll(std::uint32_t code, std::int32_t pos);
    bool post_notify(std::int32_t code);
    bool post_owner(std::uint32_t message, WParam w, LParam l);

    Ui& ui_;
    // The window's class style, set before the window is made (an MDI
    // area's takes double clicks).
    std::uint32_t class_style_ = 0;

  private:
    LResult proc(Hwnd hwnd, std::uint32_t message, WParam w, LParam l);
    // The owner's notification of a focus change, by the control's kind.
    void post_focus(bool gained);

    PeerKind kind_;
    Hwnd owner_;
    Hwnd hwnd_ = kNoWindow;
    std::uint32_t id_;
    Rect rect_;
    std::uint32_t style_;
    bool alive_ = false;
    bool has_font_ = false;
    FontSpec font_;
    bool has_colours_ = false;
    Colour text_colour_, back_colour_;
};

// Push, check and radio buttons, group boxes, and owner-drawn buttons
// (BS_OWNERDRAW: the `painter` draws the face through the canvas on each
// back end).  A click posts BN_CLICKED; an auto check box or 3-state box
// steps its state first, an auto radio button checks itself and unchecks
// the other auto radio buttons of its group (the siblings from the one
// with WS_GROUP before it up to the next one with WS_GROUP).  A button's
// window answers BM_GETCHECK and BM_SETCHECK.
class ButtonPeer : public ControlPeer {
  public:
    using Painter = std::function<void(Canvas& canvas, const Rect& face, bool pushed, bool checked)>;
    virtual std::string text() const = 0;
    virtual bool set_text(const std::string& text) = 0;
    virtual int check() const = 0;  // BST_ state; -1 when gone
    virtual bool set_check(int state) = 0;
    virtual bool user_click() = 0;
    virtual bool user_double_click() = 0;
    // A push button's look as the dialog's default button (BS_DEFPUSHBUTTON
    // on or off); false for other buttons.
    virtual bool set_default(bool on) = 0;
    virtual bool is_default() const = 0;
    // The box of a check box or radio button as the desktop's style draws
    // it: its width with the gap before the text, and its height (the
    // headless model's box is 13 by 13 pixels with no gap); empty for
    // other buttons.
    virtual Size indicator_size() const = 0;
    // The letter the text's "&" marks still shows underlined, but Alt with
    // it is no key of the control's own: it comes to the control's window
    // (WM_SYSCHAR through the facade's queue, to the window with the
    // focus), where the owner decides which of its controls answers.
    // Off: a push button and an automatic box answer it themselves where
    // the back end has mnemonics (the toolkit's).
    virtual void set_mnemonic_to_owner(bool on) { mnemonic_to_owner_ = on; }
    bool mnemonic_to_owner() const { return mnemonic_to_owner_; }
    void set_painter(Painter painter) { painter_ = std::move(painter); }

  protected:
    using ControlPeer::ControlPeer;
    bool on_message(std::uint32_t message, WParam w, LParam l, LResult& result) override;
    // After an auto radio button's click: the others of its group go
    // unchecked.
    void uncheck_group();
    Painter painter_;
    bool mnemonic_to_owner_ = false;
};

// Edit fields, single-line or multi-line (ES_MULTILINE), ES_PASSWORD (the
// text is shown masked: display_text never holds it, and the field gives
// nothing to the clipboard), ES_READONLY (the user cannot change it),
// ES_NOHIDESEL (the selection shows while the field has no focus).
// Positions and lengths count characters.  A limit (0: none) holds what
// the user types, pastes or replaces: the text cannot grow past it, and
// each character typed past it posts EN_MAXTEXT; the program's own text
// is kept whole, however long.  Each change the user makes (a character
// typed or deleted, a cut, paste or undo, text from an input method)
// posts EN_CHANGE.
class EditPeer : public ControlPeer {
  public:
    virtual std::string text() const = 0;
    virtual std::string display_text() const = 0;
    // The character a single-line field masks its text with (0: none, the
    // text shows); ES_PASSWORD starts with the desktop's own.  False for a
    // multi-line field.
    virtual bool set_password_char(char32_t c) = 0;
    virtual char32_t password_char() const = 0;
    // Keys typed into the field go to its window first, as WM_KEYDOWN,
    // WM_CHAR and WM_KEYUP (through the facade's queue, to the window that
    // has the focus), and the field acts on those that reach its window
    // procedure: whoever has the window's procedure may take a key or a
    // character before the field sees it.  Text from an input method goes
    // into the field directly.  Off: the field takes its keys itself.
    void set_keys_through_window(bool on) { keys_through_window_ = on; }
    bool keys_through_window() const { return keys_through_window_; }
    virtual bool set_text(const std::string& text) = 0;
    virtual int limit() const = 0;
    virtual bool set_limit(int characters) = 0;
    virtual bool read_only() const = 0;
    virtual bool set_read_only(bool on) = 0;
    // The selection [start, end); the caret stands at its end.
    virtual bool selection(int& start, int& end) const = 0;
    virtual bool set_selection(int start, int end) = 0;
    virtual int caret() const = 0;
    // Replaces the selection as the program (no notification).
    virtual bool replace_selection(const std::string& text) = 0;
    virtual int line_count() const = 0;
    virtual int first_visible_line() const = 0;
    // Scrolls a multi-line field by lines; false when it cannot.
    virtual bool scroll_lines(int lines) = 0;
    // The user types: characters at the caret (over the selection); "\n"
    // in a multi-line field starts a line, "\b" deletes backwards.  With
    // the keys through the window they go in as the keyboard's, and the
    // field changes as the window's messages are dispatched (false then).
    virtual bool user_type(const std::string& text) = 0;
    // The user clicks into the text: the field takes the focus and the
    // caret goes to the character position (held to the text).
    virtual bool user_click(int position) = 0;
    // The user presses a key with Ctrl and Shift held as given: the arrows,
    // Home, End and Delete, Enter and Tab in a multi-line field (a line
    // break, a tab), and the desktop's shortcuts: Ctrl+A selects all,
    // Ctrl+X, Ctrl+C and Ctrl+V cut, copy and paste with the clipboard,
    // Ctrl+Z undoes (the toolkit's undo; the headless field's undoes the
    // last change and a second one redoes it).  With the keys through the
    // window they go in as the keyboard's.
    virtual bool user_key(std::uint32_t vk, bool ctrl, bool shift) = 0;
    // A multi-line field's tab stops, in pixels from the text's left edge
    // (none: the desktop's every 8 average characters).
    virtual bool set_tab_stops(std::vector<int> stops) = 0;
    virtual std::vector<int> tab_stops() const = 0;

  protected:
    using ControlPeer::ControlPeer;
    bool keys_through_window_ = false;
};

// What list boxes and combo boxes share: the items (our ItemList, sorted
// with LBS_SORT or CBS_SORT) and the current item.
class ItemsPeer : public ControlPeer {
  public:
    virtual int count() const = 0;
    // Its index (sorted place when sorted); -1 when gone or out of range.
    virtual int add(const std::string& text, std::uintptr_t data = 0) = 0;
    virtual int insert(int index, const std::string& text, std::uintptr_t data = 0) = 0;
    virtual bool remove(int index) = 0;
    virtual bool clear() = 0;
    // Replaces every item at once (one update of the view).
    virtual bool assign(std::vector<ItemList::Item> items) = 0;
    virtual std::string item_text(int index) const = 0;
    virtual std::uintptr_t item_data(int index) const = 0;
    // Replaces an item's text, data and greyed look in its place (the
    // selection stays).
    virtual bool set_item(int index, ItemList::Item item) = 0;
    virtual bool item_greyed(int index) const = 0;
    virtual int find(const std::string& prefix, int start, bool exact) const = 0;
    // The current (single selection: selected) item; -1 none.
    virtual int current() const = 0;
    virtual bool set_current(int index) = 0;
    // The first item shown.
    virtual int top_index() const = 0;
    virtual bool set_top_index(int index) = 0;
    // Owner-drawn items (LBS_OWNERDRAWFIXED, CBS_OWNERDRAWFIXED): the
    // painter draws each item shown through the canvas (a combo box's
    // field too, its current item), clipped to the item's rectangle.
    using ItemPainter = std::function<void(Canvas& canvas, const Rect& where, int index, bool selected)>;
    void set_item_painter(ItemPainter painter) {
        if (!painter) {
            item_painter_ = nullptr;
            return;
        }
        item_painter_ = [painter = std::move(painter)](Canvas& canvas, const Rect& where, int index, bool selected) {
            ClipScope inside(canvas, where);
            painter(canvas, where, index, selected);
        };
    }

  protected:
    using ControlPeer::ControlPeer;
    bool owner_drawn() const { return (style() & (LBS_OWNERDRAWFIXED | CBS_OWNERDRAWFIXED)) != 0 && item_painter_; }
    ItemPainter item_painter_;
};

// List boxes: single selection, LBS_MULTIPLESEL (a click toggles an item),
// LBS_EXTENDEDSEL (a click selects one, Shift a range from the anchor,
// Ctrl toggles), LBS_USETABSTOPS (tabs in a text align at the stops, in
// characters), LBS_OWNERDRAWFIXED (the painter draws each item through
// the canvas).  A user's change of selection posts LBN_SELCHANGE, a
// double click LBN_DBLCLK (both with LBS_NOTIFY).
class ListPeer : public ItemsPeer {
  public:
    // The rows' height in pixels (the desktop's, or the headless model's
    // 16, until set), and the number of rows the list shows whole.
    virtual bool set_item_height(int pixels) = 0;
    virtual int rows_visible() const = 0;
    // Keys typed into the list go to its window first, as WM_KEYDOWN and
    // WM_KEYUP through the facade's queue, and the list moves its caret
    // (Up, Down, Left, Right, Page Up, Page Down, Home, End) on those that
    // reach its window procedure: whoever has the window's procedure may
    // take one first.  Off: the list takes its keys itself.  The headless
    // list always takes its keys from its window.
    void set_keys_through_window(bool on) { keys_through_window_ = on; }
    bool keys_through_window() const { return keys_through_window_; }
    virtual bool is_selected(int index) const = 0;
    virtual bool set_selected(int index, bool on) = 0;
    virtual std::vector<int> selected_items() const = 0;
    virtual bool set_tab_stops(std::vector<int> stops) = 0;
    virtual std::vector<int> tab_stops() const = 0;
    virtual bool user_click(int index, Modifiers keys = {}) = 0;
    virtual bool user_double_click(int index) = 0;
    // The user scrolls by lines (the wheel, the scroll bar).
    virtual bool user_scroll(int lines) = 0;
    // The item under a point of the client area; -1 none.
    virtual int item_at(Point p) const = 0;
    // The point of the client area the last double click came at, which
    // its LBN_DBLCLK tells of (the user's pointer, or the middle of the
    // item user_double_click clicked); (-1, -1) before the first.
    Point double_click_point() const { return double_click_at_; }

  protected:
    using ItemsPeer::ItemsPeer;
    bool keys_through_window_ = false;
    Point double_click_at_{-1, -1};
};

// Combo boxes: CBS_SIMPLE (field and list always shown), CBS_DROPDOWN
// (field and a list that drops down), CBS_DROPDOWNLIST (no field: the
// current item shows; with CBS_OWNERDRAWFIXED the painter draws it and the
// items of the list).  The user's choice posts CBN_SELCHANGE, typing in
// the field CBN_EDITCHANGE (a character at a time), the list dropping down CBN_DROPDOWN and
// closing CBN_CLOSEUP.
class ComboPeer : public ItemsPeer {
  public:
    // Keys typed into the field of a box that has one go to its window
    // first, as WM_KEYDOWN, WM_CHAR and WM_KEYUP (through the facade's
    // queue, to the window that has the focus), and the box acts on those
    // that reach its window procedure: a character types into the field
    // (CBN_EDITCHANGE); Backspace, Delete, Left, Right, Home and End edit
    // it; Up and Down move the current item one on (CBN_SELCHANGE), from
    // the item the typed text names (field_key_target), the field taking
    // its text.  Whoever has the
    // window's procedure may take a key or a character first.  Off: the
    // box takes its keys itself.
    void set_keys_through_window(bool on) { keys_through_window_ = on; }
    bool keys_through_window() const { return keys_through_window_; }
    virtual std::string edit_text() const = 0;
    virtual bool set_edit_text(const std::string& text) = 0;
    virtual bool dropped() const = 0;
    virtual bool user_drop(bool down) = 0;
    virtual bool user_choose(int index) = 0;
    virtual bool user_type(const std::string& text) = 0;
    // The user double-clicks an item of a simple box's list: it is chosen,
    // then CBN_DBLCLK.
    virtual bool user_double_click(int index) = 0;
    // The user scrolls a simple box's list by lines (the wheel, its
    // scroll bar); false for the other boxes.
    virtual bool user_scroll(int lines) = 0;
    // The user turns the wheel over a drop-down box by `notches`
    // (positive up): with the keyboard in the box and its list closed,
    // each notch moves the current item one on as Up or Down does (a box
    // without a field passing over greyed items), CBN_SELCHANGE for each
    // move; without the keyboard the box takes nothing and the wheel goes
    // where the facade sends it (to the window with the focus), so that a
    // pointer resting on a box while the user scrolls changes no choice.
    // False for a simple box.
    virtual bool user_wheel(int notches) = 0;
    // The field's selection [start, end) in characters, as an edit
    // field's; typing replaces it.  False without a field.
    virtual bool selection(int& start, int& end) const = 0;
    virtual bool set_selection(int start, int end) = 0;
    // Replaces the field's selection as the program (no notification).
    virtual bool replace_selection(const std::string& text) = 0;
    // The height of the list that drops down, in pixels (0: as high as its
    // items, within the toolkit's limit): fewer items than fill it leave
    // empty room below them, so the dropped list always takes the height
    // set, shortened to whole rows (drop_view).  drop_height() is the
    // height set, or with none the dropped list's own while it shows.
    virtual bool set_drop_height(int pixels) = 0;
    virtual int drop_height() const = 0;
    // What the dropped list shows while it is down: its frame's height,
    // the height of the list area inside and of a row (the area holds
    // whole rows: no row shows cut), and whether its vertical scroll bar
    // shows (it does when items lie beyond the area).  False while the
    // list is not down.
    struct DropView {
        int height = 0;
        int area = 0;
        int row = 0;
        bool scroll_bar = false;
    };
    virtual bool drop_view(DropView& out) const = 0;
    // The item Up or Down in the field moves to, from the current item
    // and the field's text: the desktop's convention for a box with a
    // field.  When the text is not the current item's, the item it names
    // counts as where the list stands: one whose text equals it (case
    // blind, the first such) as the current one (Down goes past it), else
    // the first that begins with it as the place just before that item
    // (Down goes to it); Up goes to the item before either.  With no such
    // item, or an empty field, the move is from the current item (from
    // none, Down takes the first).  -1: no move.
    static int field_key_target(const ItemList& items, int current, const std::string& field, bool down);
    // The field's height in a simple box, in pixels (0: the toolkit's).
    virtual bool set_field_height(int pixels) = 0;
    // Tabs in the item texts align at these stops, in characters (none:
    // every 8 characters).
    virtual bool set_tab_stops(std::vector<int> stops) = 0;
    virtual std::vector<int> tab_stops() const = 0;

  protected:
    using ItemsPeer::ItemsPeer;
    bool keys_through_window_ = false;
};

// Static texts (SS_LEFT, SS_CENTER, SS_RIGHT wrapped at word breaks,
// SS_LEFTNOWORDWRAP on one line; a thin border around them with
// WS_BORDER; the mnemonic underlined with SS_MNEMONIC; from the top, or with
// SS_CENTERIMAGE one line in the middle of the height), frames
// (SS_BLACKFRAME, SS_ETCHEDFRAME) and pictures (SS_ICON: one of the
// desktop's message icons or a decoded image, at its own size in the
// top-left corner).  With SS_NOTIFY a click posts STN_CLICKED.
class StaticPeer : public ControlPeer {
  public:
    enum class Icon : std::uint8_t { none, error, information, question, warning };
    virtual std::string text() const = 0;
    virtual bool set_text(const std::string& text) = 0;
    virtual bool user_click() = 0;
    // The picture of an SS_ICON static: a message icon, else the image
    // (neither: the program's icon).  False for other statics.
    virtual bool set_picture(Icon icon, SharedImage image) = 0;
    virtual Icon picture(SharedImage* image) const = 0;
    // The control the label names, as a dialog's label names the control
    // after it: the label's mnemonic (SS_MNEMONIC) gives the keyboard to
    // `buddy`, whatever has it in the label's window (null: to none).
    // False where the back end leaves a label's mnemonic to its owner
    // (the headless back end, which has no mnemonics of its own).
    virtual bool set_buddy(ControlPeer* buddy) {
        (void)buddy;
        return false;
    }

  protected:
    using ControlPeer::ControlPeer;
};

// Scroll bars (SBS_HORZ, SBS_VERT): a range, a page and a position
// (min..max-page+1 when a page is set).  The user's action moves the thumb
// and posts WM_HSCROLL/WM_VSCROLL with its code, then SB_ENDSCROLL; a drag
// posts SB_THUMBTRACK while it moves and SB_THUMBPOSITION where it ends.
// With the focus its keys act as the user's: Right and Down step forward
// (SB_LINEDOWN), Left and Up back, Page Up and Page Down by pages, Home
// and End to the ends.
class ScrollBarPeer : public ControlPeer {
  public:
    virtual bool set_range(int min, int max) = 0;
    virtual bool range(int& min, int& max) const = 0;
    virtual bool set_page(int page) = 0;
    virtual int page() const = 0;
    // Without a page: the positions a page click moves and the thumb's
    // length stands for against the whole range, every position staying
    // reachable (0: a page of one position).
    virtual bool set_page_step(int positions) = 0;
    virtual int page_step() const = 0;
    virtual bool set_pos(int pos) = 0;
    virtual int pos() const = 0;  // -1 when gone
    virtual bool user_scroll(std::uint32_t code) = 0;
    // The user drags the thumb to `pos` and holds it there (SB_THUMBTRACK
    // when it moved); user_drag drags it and lets it go.
    virtual bool user_track(int pos) = 0;
    virtual bool user_drag(int pos) = 0;

  protected:
    using ControlPeer::ControlPeer;
};

// Spin fields: a one-line text field with an up and a down arrow on its
// right (the toolkit's own spin box).  The field holds any text; what it
// means is its owner's.  Keys typed into it always go to its window first
// (WM_KEYDOWN, WM_CHAR, WM_KEYUP), and the field acts on those that reach
// its window procedure: a character types (Backspace deletes), Delete,
// Left, Right, Home and End edit and move the caret; Up and Down are the
// owner's.  Each change the user makes posts EN_CHANGE (WM_COMMAND).
// The arrows change nothing themselves: an arrow going down posts
// WM_VSCROLL with SB_LINEUP (the up arrow) or SB_LINEDOWN (the down
// arrow), coming up SB_ENDSCROLL, and then, when it came up over the
// arrow it went down on, SB_THUMBPOSITION with the position 1 (up) or 0
// (down): a click.  The owner steps its number (and repeats while an
// arrow is held).  The wheel turned over the field steps nothing itself
// either: it posts WM_VSCROLL with SB_THUMBTRACK and the notches turned
// (positive up) as a signed number in the high word, while the keyboard
// is in the box; without it the box takes nothing and the wheel goes
// where the facade sends it (to the window with the focus).  Greyed arrows look
// disabled and still post.
class SpinPeer : public ControlPeer {
  public:
    virtual std::string text() const = 0;
    // The caret goes to the end of the new text.
    virtual bool set_text(const std::string& text) = 0;
    // The field's selection [start, end) in characters (start == end: the
    // caret); typing replaces it, Ctrl+A selects the whole text.
    virtual bool selection(int& start, int& end) const = 0;
    virtual bool select_all() = 0;
    virtual bool read_only() const = 0;
    virtual bool set_read_only(bool on) = 0;
    virtual bool arrows_greyed() const = 0;
    virtual bool set_arrows_greyed(bool on) = 0;
    // The arrow held down: 1 up, 0 down, -1 none.
    virtual int pressed() const = 0;
    // The user types into the field (as the keyboard's keys, to the
    // window with the focus).
    virtual bool user_type(const std::string& text) = 0;
    // The user presses an arrow, and lets it go (over it: a click).
    virtual bool user_press(bool up) = 0;
    virtual bool user_release(bool over) = 0;
    // The user turns the wheel over the field by `notches` (positive up).
    virtual bool user_wheel(int notches) = 0;

  protected:
    using ControlPeer::ControlPeer;
};

// Date fields: a day in a range; the user's change posts
// DTN_DATETIMECHANGE.
struct Date {
    int year = 2000;
    int month = 1;
    int day = 1;
    friend bool operator==(const Date&, const Date&) = default;
};
class DatePeer : public ControlPeer {
  public:
    virtual bool set_date(const Date& date) = 0;  // false: no such day
    virtual Date date() const = 0;
    virtual bool set_range(const Date& min, const Date& max) = 0;
    // The user steps the day by `days` (held to the range).
    virtual bool user_step_days(int days) = 0;
    // The user clicks into the field: it takes the focus.
    virtual bool user_click() = 0;

  protected:
    using ControlPeer::ControlPeer;
};

// Tab bars: rows of tab texts and the current tab, laid out by
// tab_layout.h from the style bits TCS_MULTILINE (several rows),
// TCS_FIXEDWIDTH (tabs of one width) and TCS_RAGGEDRIGHT (rows not
// justified), on every back end alike.  The owner may refuse
// the user's change of tab.  The user's choice of another tab (a click,
// the arrow keys, whatever the widget takes) does not change the current
// tab at once: it posts TCN_SELCHANGING, and the tab asked for is
// requested() until the owner answers.  allow_change() makes it the
// current tab and posts TCN_SELCHANGE; refuse_change() leaves the current
// tab as it was, and nothing more is posted.  The owner answers when it
// handles TCN_SELCHANGING (or later): current() is still the tab being
// left, so it may ask its own listeners first, from its own window
// procedure, never from inside the toolkit's event loop.  A further choice
// before the answer replaces the request and posts TCN_SELCHANGING again;
// a change the program makes to the tabs or the current tab drops it.  An
// answer with no request waiting answers false.  On a display the pointer
// over the bar also reaches the owner as pointer messages (every button's
// WM_*BUTTONDOWN, UP and DBLCLK, WM_MOUSEMOVE, in the bar's coordinates),
// posted before the notifications they cause.  The bar with the focus
// takes Left and Right itself: the tab before or after the current one is
// requested (nothing at either end), and requested_by_key() tells the
// owner that a key asked, which no pointer message comes with.
class TabBarPeer : public ControlPeer {
  public:
    virtual int insert(int index, const std::string& text) = 0;  // -1 appends
    virtual bool remove(int index) = 0;
    virtual int count() const = 0;
    virtual std::string tab_text(int index) const = 0;
    virtual int current() const = 0;
    virtual bool set_current(int index) = 0;
    virtual bool user_select(int index) = 0;
    // The program renames a tab; nothing is posted.  False for no such tab.
    virtual bool set_text(int index, const std::string& text) = 0;
    // Where a tab lies, in pixels of the bar's client area (an empty
    // rectangle for no such tab).
    virtual Rect tab_rect(int index) const = 0;
    // Every tab's size in pixels: height 0 keeps the natural height; width
    // 0 lets each tab be as wide as its text, above 0 makes every tab that
    // wide.
    virtual bool set_tab_size(int width, int height) = 0;
    // The rows the tabs lie in (tab_layout.h: with TCS_MULTILINE as many
    // as the bar's width needs, else one); 0 without tabs.
    virtual int rows() const = 0;
    // The user presses a key on the bar; false when the bar did not take it.
    virtual bool user_key(std::uint32_t vk, Modifiers keys = {});
    // The tab the user asked for and the owner has not answered; -1 none.
    int requested() const { return alive() ? requested_ : -1; }
    // The waiting request came from a key (Left or Right), not the pointer.
    bool requested_by_key() const { return requested() >= 0 && by_key_; }
    bool allow_change();
    bool refuse_change();

  protected:
    using ControlPeer::ControlPeer;
    // The user chose tab `index` (not the current one): it waits for the
    // owner's answer.
    bool request(int index, bool by_key = false);
    void drop_request() { requested_ = -1; }
    // The tab Left or Right asks for from the current one; -1 for none
    // (another key, or the end of the row).
    int stepped_tab(std::uint32_t vk, Modifiers keys) const;

  private:
    int requested_ = -1;
    bool by_key_ = false;
};

// Tables: a view over a TableModel of ours, with a current row.  The
// model's owner calls model_reset after changing it.  A user's click posts
// LVN_ITEMCHANGED when it moved the current row (as the button goes
// down), then NM_CLICK (as it comes up); a double click NM_DBLCLK.
//
// With TBS_CELLS the table is a grid of cells instead: no header line
// (the model's header is not shown), the first fixed_rows() rows and
// fixed_columns() columns frozen at the top and the left (they stay when
// the rest scrolls; the toolkit draws them as frozen areas of the same
// look beside the scrolled cells, not as header sections), a current cell
// and a selected rectangle, row heights and column widths in pixels, grid
// lines and a border.  top_row() and left_column() are the first
// scrollable row and column shown; a request that cannot be shown (past
// the last page, or inside the frozen area) is adjusted, and the reads
// tell what is shown.  The model's owner calls rows_inserted or
// rows_removed after inserting or removing rows (heights follow their
// rows) and model_changed after any other change (other counts, texts,
// pictures): what no longer exists is taken in, nothing else moves.
//
// The user's changes:
//   - a click on a scrollable cell makes it the current cell and the
//     selection; with Shift the selection spans from the current cell to
//     the one clicked (the current cell stays); a drag spans from the
//     cell pressed to the cell released;
//   - a click on a frozen row's cell selects that column's scrollable
//     cells, on a frozen column's that row's, on the corner all of them;
//   - the arrows, Page Up, Page Down, Home and End (with Ctrl: the first
//     or last scrollable row) move the current cell within the scrollable
//     cells and make it the selection; with Shift they move the far end of
//     the selection instead;
//   - the cell moved to is scrolled into view; the user may scroll too.
// Each posts, in this order and only for what changed: LVN_ITEMCHANGED
// (the current cell), GVN_SELCHANGED (the selection), GVN_SCROLLED (the
// first row or column shown), then for a click NM_CLICK and for a double
// click NM_DBLCLK.
class TablePeer : public ControlPeer {
  public:
    virtual bool set_model(const TableModel* model) = 0;
    virtual bool model_reset() = 0;
    virtual int current_row() const = 0;
    virtual bool set_current_row(int row) = 0;
    virtual int top_row() const = 0;
    virtual bool set_top_row(int row) = 0;
    virtual bool user_click(int row, int column) = 0;
    virtual bool user_double_click(int row, int column) = 0;

    // --- a grid of cells (TBS_CELLS; a row table answers false or -1) ---
    // The state lives here (grid_state.h), the same on both back ends; a
    // back end shows it through grid_shown and tells its cell area.
    bool cells() const { return (style() & TBS_CELLS) != 0; }
    virtual bool rows_inserted(int at, int count);
    virtual bool rows_removed(int at, int count);
    virtual bool model_changed();
    // Frozen rows and columns: fewer than the model's rows (columns), so
    // one stays to scroll; false when not.
    virtual bool set_fixed(int rows, int columns);
    virtual int fixed_rows() const;
    virtual int fixed_columns() const;
    virtual int current_column() const;
    // Any cell of the model; the selection is left as it is.
    virtual bool set_current_cell(int row, int column);
    virtual CellRange selection() const;
    // Both ends inside the model.
    virtual bool set_selection(const CellRange& range);
    virtual int left_column() const;
    virtual bool set_left_column(int column);
    // Pixels, 0 up (0 hides the row or column).
    virtual bool set_row_height(int row, int pixels);
    virtual int row_height(int row) const;
    virtual bool set_column_width(int column, int pixels);
    virtual int column_width(int column) const;
    // Every row's height and every column's width at once, in pixels as
    // above: the cells are laid out once, not once a row.  False (nothing
    // changed) unless there is a size for each row and each column, 0 up.
    virtual bool set_sizes(const std::vector<int>& heights, const std::vector<int>& widths);
    // The model's texts (or pictures) changed, not its rows or columns:
    // the cells are shown again.
    virtual bool cells_changed();
    virtual bool set_grid_lines(bool on);
    virtual bool grid_lines() const;
    virtual bool set_border(bool on);
    virtual bool border() const;
    // The user's input, by cell (see above).
    virtual bool user_click_cell(int row, int column, Modifiers keys);
    virtual bool user_drag(int from_row, int from_column, int to_row, int to_column);
    virtual bool user_key(std::uint32_t vk, Modifiers keys);
    // The user moves the scroll bars to show a first row and column.
    virtual bool user_scroll(int top_row, int left_column);

    ~TablePeer() override;

  protected:
    TablePeer(Ui& ui, PeerKind kind, Hwnd parent, std::uint32_t id, Rect rect, std::uint32_t style);
    // What changed of the grid, for the back end to show.
    enum GridShown : unsigned {
        grid_structure = 1,   // counts, frozen counts (and the texts)
        grid_sizes = 2,       // row heights, column widths
        grid_look = 4,        // grid lines, border
        grid_selection = 8,   // current cell, selection
        grid_scroll = 16,     // first row or column shown
        grid_texts = 32,      // cell texts and pictures only
    };
    virtual void grid_shown(unsigned what) { (void)what; }
    // The pixels the cells are shown in (the window's client area inside
    // its border).
    virtual Size grid_area() const;
    // The grid's model: what set_model gave.
    const TableModel* grid_model_ = nullptr;
    GridState& grid() const { return *grid_; }
    // Posts the notifications of what the user changed (GridState's
    // change bits), in their order.
    void post_grid_changes(unsigned changes);
    // Grid calls on a live grid table.
    bool grid_ready() const { return alive() && cells(); }
    // The pointer and the keys on the cells as the window's messages, in
    // its client pixels (a back end that delivers its input so): a press
    // takes the focus and acts as a click on the cell under it, a move with
    // the left button held from a pressed cell extends the selection, a
    // release that did not drag is the click (NM_CLICK), a double click
    // NM_DBLCLK; an arrow, page, Home or End key moves the current cell
    // (with Shift the selection's far end).  True when taken.
    bool grid_message(std::uint32_t message, WParam w, LParam l, LResult& result);
    // The cell shown at a point of the window's client area (pixels);
    // false when no cell is there.  A back end that lays the cells out
    // itself answers from its layout.
    virtual bool cell_under(int x, int y, int& row, int& column) const;

  private:
    // A row's height or a column's width, then the grid shown anew.
    bool set_line_size(bool rows, int index, int pixels);

    std::unique_ptr<GridState> grid_;
    bool pressed_ = false;
    bool dragged_ = false;
    int press_row_ = -1;
    int press_column_ = -1;
};

// Accelerators: a key (virtual key) with Ctrl, Shift and Alt, and the
// command it gives.
struct Accelerator {
    std::uint32_t vk = 0;
    bool ctrl = false;
    bool shift = false;
    bool alt = false;
    std::uint32_t id = 0;
};
// The command a key-down message gives through a table (0: none); the pump
// posts WM_COMMAND with kAcceleratorCode for it.  Both back ends deliver
// keys as input, so accelerators work alike.
std::uint32_t match_accelerator(const std::vector<Accelerator>& table, const Msg& msg, bool ctrl, bool shift);
// Posts the command of a key-down that matches (WM_COMMAND, code 1, to
// `owner`): true when it did, and the key should not be dispatched.
bool translate_accelerator(Ui& ui, Hwnd owner, const std::vector<Accelerator>& table, const Msg& msg);

// Menu bars: popups of items (a MenuView); the user's choice of an enabled
// command posts WM_COMMAND (code 0) to the owner.  A popup opening sends
// the owner WM_INITMENUPOPUP first (see above).
class MenuBarPeer : public ControlPeer {
  public:
    virtual bool set_menu(const MenuView& menu) = 0;
    virtual MenuView menu() const = 0;
    // Checked and enabled state of a command; false when none has `id`.
    virtual bool set_item_state(std::uint32_t id, bool enabled, bool checked) = 0;
    // The user opens the popup at `index` of the bar (a click on its
    // title); false when there is none there.
    virtual bool user_open(int index) = 0;
    // The user chooses a command (an open popup closes).
    virtual bool user_choose(std::uint32_t id) = 0;
    // The user moves onto the command `id`, or onto the item that opens
    // the popup `handle` (MenuView::Item::handle), of an open popup; false
    // when no popup is open or none has it.
    virtual bool user_select(std::uint32_t id) = 0;
    virtual bool user_select_popup(std::uint32_t handle) = 0;
    // The user opens the submenu `handle` inside an open popup (the right
    // arrow on the item that opens it): the owner gets WM_INITMENUPOPUP
    // with the handle in wParam and the item's place in its popup in
    // lParam; false when no popup is open or no enabled submenu has it.
    virtual bool user_open_submenu(std::uint32_t handle) = 0;
    // The user closes the open popups without choosing; false when none
    // is open.
    virtual bool user_close() = 0;
    // The user presses F1 in an open popup: the owner gets WM_HELP about
    // a menu item (HELPINFO_MENUITEM), and a nonzero answer closes the
    // menu; false when no popup is open.
    virtual bool user_help() = 0;

  protected:
    using ControlPeer::ControlPeer;
};

// The menu loop of a menu bar: the first popup opened sends WM_INITMENU
// before its WM_INITMENUPOPUP; moving onto an item sends WM_MENUSELECT
// (menu_view.h); the last popup closing, or a choice, ends the loop
// (WM_MENUSELECT with the flags 0xFFFF) before the command is posted.

// Popup menus: shown at a screen point without waiting; the user's choice
// of an enabled command posts WM_COMMAND (code 0), a dismissal nothing.
// Moving onto an item sends WM_MENUSELECT.
class PopupMenuPeer : public ControlPeer {
  public:
    virtual bool set_menu(const MenuView& menu) = 0;
    virtual bool popup(Point screen) = 0;
    virtual bool shown() const = 0;
    virtual bool user_choose(std::uint32_t id) = 0;
    virtual bool user_dismiss() = 0;
    virtual bool user_select(std::uint32_t id) = 0;

  protected:
    using ControlPeer::ControlPeer;
};

// A tool bar's item: a push or check button, or a separator, which may
// hold a control (a tool bar shows the control in its place; the control
// takes the separator's tip).
struct ToolButton {
    enum Kind { kPush, kCheck, kSeparator } kind = kPush;
    std::uint32_t id = 0;
    std::string text;  // a button's face
    int width = 8;     // a separator's
    bool enabled = true;
    bool checked = false;
    std::string tip;  // shown when the pointer rests on it (none when empty)
};

// A tool bar button's face: picture `index` of `strip`, a decoded bitmap
// holding pictures `size` wide side by side (none: the bar's own
// picture); -1 none, the button's text shows.
struct ToolImage {
    int index = -1;
    SharedImage strip;
    Size size{16, 15};
    friend bool operator==(const ToolImage&, const ToolImage&) = default;
};

// Tool bars: push and check buttons and separators (ToolButton), one of
// which may be widened to hold a control.  A click on an enabled button
// posts WM_COMMAND (BN_CLICKED, lParam the tool bar); a check button flips
// first.  The pointer over the bar, its buttons included, reaches the
// bar's window as pointer messages (WM_LBUTTONDOWN ..., WM_MOUSEMOVE in
// the bar's client coordinates), as over any window.
class ToolBarPeer : public ControlPeer {
  public:
    virtual bool set_buttons(const std::vector<ToolButton>& buttons) = 0;
    virtual bool set_state(std::uint32_t id, bool enabled, bool checked) = 0;
    // Checked state; false when none has `id` or it is unchecked.
    virtual bool checked(std::uint32_t id) const = 0;
    // Puts a control (a peer of the same back end) in the place of the
    // separator at `index`.
    virtual bool hold(std::size_t index, ControlPeer& control) = 0;
    virtual Hwnd held(std::size_t index) const = 0;
    // Where the item at `index` (a held control's place) is, in the bar's
    // client coordinates; empty when there is none.
    virtual Rect item_rect(std::size_t index) const = 0;
    virtual bool user_click(std::uint32_t id) = 0;
    // Every button's size (0 by 0: the toolkit's own).
    virtual bool set_button_size(Size size) = 0;
    // Items side by side (a bar docked at the top or bottom) or one below
    // the other (at the left or right).
    virtual bool set_vertical(bool vertical) = 0;
    // The items as the bar was given them, with their present states.
    virtual std::vector<ToolButton> buttons() const = 0;
    // A button's face; false when none has `id`.
    virtual bool set_image(std::uint32_t id, const ToolImage& image) = 0;
    virtual ToolImage image(std::uint32_t id) const = 0;

  protected:
    using ControlPeer::ControlPeer;
};

// How a status bar pane is framed: sunk in the bar (normal), without a
// frame, or standing out of it.
enum class PaneStyle : std::uint8_t { normal, no_borders, pop_out };

// Status bars: panes of given widths (-1: a share of the rest) with texts
// and frames; set_panes makes every pane a normal one.
class StatusBarPeer : public ControlPeer {
  public:
    virtual bool set_panes(const std::vector<int>& widths) = 0;
    virtual int pane_count() const = 0;
    virtual bool set_pane_text(int pane, const std::string& text) = 0;
    virtual std::string pane_text(int pane) const = 0;
    virtual bool set_pane_style(int pane, PaneStyle style) = 0;
    virtual PaneStyle pane_style(int pane) const = 0;

  protected:
    using ControlPeer::ControlPeer;
};

// MDI areas: sub-windows, each a number from a running counter (never 0),
// with a title; one of them active.  Arranged by tile and cascade.
//
// A sub-window may host a window of the facade: a child window of the
// area's own window, shown inside the sub-window's frame (the toolkit's
// title bar, system buttons and sizing border around the window's own
// widget).  The hosted window's rectangle stays the facade's: it is the
// part inside the frame, in the area's client coordinates; where the
// program moves or sizes it, the back end moves the frame with it, and
// the user's moves and sizes by the frame come back as the window's own.
// The user's minimise, maximise and restore come back as WM_SYSCOMMAND
// (SC_MINIMIZE, SC_MAXIMIZE, SC_RESTORE) posted to the hosted window,
// activation and the close button as for any sub-window.  Giving the
// sub-window up (remove_sub_window) hands the window back to the area's
// own window, hidden, before its frame goes.
class MdiAreaPeer : public ControlPeer {
  public:
    virtual int add_sub_window(const std::string& title) = 0;  // 0 when gone
    // 0 when the area went or `window` is not a child window of the
    // area's own window, or is hosted already.
    virtual int host(Hwnd window, const std::string& title) = 0;
    // The window a sub-window hosts (kNoWindow: none), and the sub-window
    // hosting a window (0: none).
    virtual Hwnd hosted(int number) const = 0;
    virtual int number_of(Hwnd window) const = 0;
    // How far the sub-window's frame reaches past its hosted window on
    // each side (the title bar in `top`); all 0 where the back end draws
    // no frame (headless).
    virtual Rect frame_margins(int number) const = 0;
    // What the sub-window's frame offers the user, as window styles:
    // WS_THICKFRAME a sizing border, WS_MINIMIZEBOX and WS_MAXIMIZEBOX its
    // buttons.  A hosted window's frame offers what the window's style
    // holds of them; a sub-window without a window offers all three.
    static constexpr std::uint32_t kFrameStyles = WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX;
    virtual std::uint32_t frame_style(int number) const = 0;
    // Whether the sub-window's frame shows its close button (a new one
    // does); a frame without it takes no close from the user.
    virtual bool set_close_button(int number, bool shown) = 0;
    virtual bool close_button(int number) const = 0;
    // Whether the back end lays out minimised and maximised sub-windows
    // itself (the toolkit); where it does not, the program places them.
    virtual bool places_states() const = 0;
    // Minimised (SW_SHOWMINIMIZED), maximised (SW_SHOWMAXIMIZED) or
    // normal (SW_RESTORE); set_state tells nobody, user_state acts as the
    // sub-window's buttons do (false for a button its frame lacks).
    virtual bool set_state(int number, int show) = 0;
    virtual int state(int number) const = 0;
    virtual bool user_state(int number, int show) = 0;
    virtual bool remove_sub_window(int number) = 0;
    virtual std::vector<int> sub_windows() const = 0;
    virtual std::string title(int number) const = 0;
    virtual bool set_title(int number, const std::string& title) = 0;
    virtual int active() const = 0;
    virtual bool activate(int number) = 0;
    virtual bool tile() = 0;
    virtual bool cascade() = 0;
    // The area's scroll bars that show: kMdiHorizontal where a shown
    // sub-window reaches past the area's left or right edge,
    // kMdiVertical past its top or bottom; the user scrolls to it.
    static constexpr int kMdiHorizontal = 1, kMdiVertical = 2;
    virtual int scroll_bars() const = 0;
    // Where a sub-window's frame lies in the area's client coordinates
    // (empty when there is none).  Minimised sub-windows, where the back
    // end places them, line up along the area's bottom edge from the left,
    // row above row.
    virtual Rect sub_window_rect(int number) const = 0;
    virtual bool user_activate(int number) = 0;
    virtual bool user_close(int number) = 0;

  protected:
    MdiAreaPeer(Ui& ui, PeerKind kind, Hwnd parent, std::uint32_t id, Rect rect, std::uint32_t style)
        : ControlPeer(ui, kind, parent, id, rect, style) {
        // The empty part of the area is the owner's client area: a double
        // click there is one.
        class_style_ = CS_DBLCLKS;
    }
};

// Tool tips: tools (a window, or a rectangle of it) with their texts; a
// window may have several, one per rectangle (a tool bar's buttons).  The
// pointer resting on a tool shows its text (TTN_SHOW); moving off it, or
// onto another tool, hides it (TTN_POP).
class ToolTipPeer : public ControlPeer {
  public:
    // A tool of the same window and rectangle takes the new text.
    virtual bool add_tool(Hwnd window, const Rect& area, const std::string& text) = 0;
    // Every tool of the window goes; every one takes the text.
    virtual bool remove_tool(Hwnd window) = 0;
    virtual bool set_tool_text(Hwnd window, const std::string& text) = 0;
    virtual std::string shown_text() const = 0;
    // The pointer rests at a point of a window's client area (0: it left).
    virtual bool user_hover(Hwnd window, Point client) = 0;

  protected:
    using ControlPeer::ControlPeer;
};

// The factories' last step: the peer once its facade window is made, null
// when it could not be (the parent is not a window).
template <class P>
std::unique_ptr<P> attached(std::unique_ptr<P> peer, const std::string& text = {}) {
    if (!peer->attach_window(text)) return nullptr;
    return peer;
}

// Makes the peers of one back end.  Each call answers null when `parent`
// (`owner`) is not a window.  A control is shown when `style` holds
// WS_VISIBLE (menu, tool and status bars, MDI areas always are); a popup
// menu or tool tip is a hidden child of its owner.
class PeerFactory {
  public:
    virtual ~PeerFactory() = default;
    virtual std::unique_ptr<ButtonPeer> button(Ui& ui, Hwnd parent, std::uint32_t id, Rect rect,
                                               std::uint32_t style, const std::string& text) = 0;
    virtual std::unique_ptr<EditPeer> edit(Ui& ui, Hwnd parent, std::uint32_t id, Rect rect,
                                           std::uint32_t style) = 0;
    virtual std::unique_ptr<ListPeer> list_box(Ui& ui, Hwnd parent, std::uint32_t id, Rect rect,
                                               std::uint32_t style) = 0;
    virtual std::unique_ptr<ComboPeer> combo_box(Ui& ui, Hwnd parent, std::uint32_t id, Rect rect,
                                                 std::uint32_t style) = 0;
    virtual std::unique_ptr<StaticPeer> static_text(Ui& ui, Hwnd parent, std::uint32_t id, Rect rect,
                                                    std::uint32_t style, const std::string& text) = 0;
    virtual std::unique_ptr<ScrollBarPeer> scroll_bar(Ui& ui, Hwnd parent, std::uint32_t id, Rect rect,
                                                      std::uint32_t style) = 0;
    virtual std::unique_ptr<SpinPeer> spin_box(Ui& ui, Hwnd parent, std::uint32_t id, Rect rect,
                                               std::uint32_t style) = 0;
    virtual std::unique_ptr<DatePeer> date_field(Ui& ui, Hwnd parent, std::uint32_t id, Rect rect,
                                                 std::uint32_t style) = 0;
    virtual std::unique_ptr<TabBarPeer> tab_bar(Ui& ui, Hwnd parent, std::uint32_t id, Rect rect,
                                                std::uint32_t style) = 0;
    virtual std::unique_ptr<TablePeer> table(Ui& ui, Hwnd parent, std::uint32_t id, Rect rect,
                                             std::uint32_t style) = 0;
    virtual std::unique_ptr<MenuBarPeer> menu_bar(Ui& ui, Hwnd parent, std::uint32_t id, Rect rect) = 0;
    virtual std::unique_ptr<PopupMenuPeer> popup_menu(Ui& ui, Hwnd owner) = 0;
    virtual std::unique_ptr<ToolBarPeer> tool_bar(Ui& ui, Hwnd parent, std::uint32_t id, Rect rect) = 0;
    virtual std::unique_ptr<StatusBarPeer> status_bar(Ui& ui, Hwnd parent, std::uint32_t id, Rect rect) = 0;
    virtual std::unique_ptr<MdiAreaPeer> mdi_area(Ui& ui, Hwnd parent, std::uint32_t id, Rect rect) = 0;
    virtual std::unique_ptr<ToolTipPeer> tool_tip(Ui& ui, Hwnd owner) = 0;
};

// The headless state models (headless/headless_peers.cpp).
PeerFactory& headless_peer_factory();
// The factory of a Ui's back end: its own, else the headless one.
PeerFactory& peer_factory_of(Ui& ui);

// UTF-8 and characters, for counting positions alike on both back ends.
std::u32string utf8_to_chars(const std::string& text);
std::string chars_to_utf8(const std::u32string& text);

}  // namespace zvk::ui
