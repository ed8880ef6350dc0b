// The control peers without a display: plain state models.  The user_*
// calls make the change a user's action makes and post what the toolkit's
// widgets post for it, so the same tests run on both back ends.  Drawn
// controls (owner-drawn buttons and list items) paint through the canvas.
#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <map>
#include <set>
#include <utility>

#include "platform/host_codepage.h"
#include "platform/ui/menus.h"
#include "platform/ui/grid_state.h"
#include "platform/ui/peers.h"

namespace zvk::ui {
namespace {

// Models the controls the program puts in a window, holding their text, checks, items and
// positions in plain fields behind the peer interfaces. The program's setters change that state
// silently, while the user's actions change it first and then post, so a handler that reads the
// control back sees the new value. Nearly all calls ask alive() first and give a neutral answer
// (false, -1, empty) once the window has ended. Keys arrive through on_message and mostly end in
// the helpers the direct calls use. List and combo boxes share one base for items, selection and
// scrolling. Menu bars enter themselves in a list, which the functions at the end search by
// top-level window.
constexpr int kRowHeight = 16;  // a list row in the fixed metrics
constexpr int kFieldHeight = 22;  // a combo box's field
constexpr int kDropFrame = 1;     // the frame of a combo box's dropped list
constexpr int kToolButtonWidth = 24;  // a tool bar button's place

// The year is tested first, so the calendar type is built only from a year in range. ok() then
// judges month and day together: 29 February passes for 2024 and fails for 2023.
bool valid_date(const Date& d) {
    using namespace std::chrono;
    return d.year >= 1 && d.year <= 9999 &&
           year_month_day{year{d.year}, month{static_cast<unsigned>(d.month)}, day{static_cast<unsigned>(d.day)}}.ok();
}
// Days since 1 January 1970, negative before it, so that ranges and steps are plain integer work:
// 1 January 2000 is 10957. The date must be a valid one; the callers check with valid_date first
// or pass a stored date.
long day_number(const Date& d) {
    using namespace std::chrono;
    return sys_days{year{d.year} / static_cast<int>(d.month) / static_cast<int>(d.day)}.time_since_epoch().count();
}
// The inverse of day_number, which carries over month and year ends by itself: 10957 + 31 = 10988
// comes back as 1 February 2000.
Date from_day_number(long n) {
    using namespace std::chrono;
    year_month_day ymd{sys_days{days{n}}};
    return {static_cast<int>(ymd.year()), static_cast<int>(static_cast<unsigned>(ymd.month())),
            static_cast<int>(static_cast<unsigned>(ymd.day()))};
}

// --- buttons ---------------------------------------------------------------

class HButton : public ButtonPeer {
  public:
    static constexpr int kIndicator = 13;  // the box of a check box or radio button

    HButton(Ui& ui, Hwnd parent, std::uint32_t id, Rect rect, std::uint32_t style, std::string text)
        : ButtonPeer(ui, PeerKind::button, parent, id, rect, style), text_(std::move(text)) {}
    std::string text() const override { return alive() ? text_ : std::string(); }
    bool set_text(const std::string& text) override {
        if (!alive()) return false;
        text_ = text;
        return true;
    }
    // A dead button answers -1, which cannot be taken for the unchecked state.
    int check() const override { return alive() ? check_ : -1; }
    // Takes the three states 0 to 2 for a button of whatever type and posts nothing; a change by
    // the program is not a click.
    bool set_check(int state) override {
        if (!alive() || state < 0 || state > 2) return false;
        check_ = state;
        return true;
    }
    // The automatic types change their check before BN_CLICKED is posted, so the owner's handler
    // reads the new state. The plain check box and radio types keep theirs, since setting it is
    // the program's work there. A disabled button or a group box refuses the click before it can
    // take the focus.
    bool user_click() override {
        if (!alive() || !ui_.is_window_enabled(hwnd())) return false;
        std::uint32_t type = style() & BS_TYPEMASK;
        if (type == BS_GROUPBOX) return false;
        take_focus();  // as the press does
        // The third state counts as not checked here, so a click on it checks the box.
        if (type == BS_AUTOCHECKBOX) check_ = check_ == BST_CHECKED ? BST_UNCHECKED : BST_CHECKED;
        // Runs round the three states: 0, 1, 2 and back to 0.
        if (type == BS_AUTO3STATE) check_ = (check_ + 1) % 3;
        // A click on a radio button that is checked already leaves it checked and still posts the
        // click.
        if (type == BS_AUTORADIOBUTTON) {
            check_ = BST_CHECKED;
            uncheck_group();
        }
        if (type == BS_OWNERDRAW) ui_.invalidate_rect(hwnd(), nullptr, false);
        return post_command(BN_CLICKED);
    }
    // Built on a whole click, so the owner gets BN_CLICKED and then BN_DOUBLECLICKED, and an
    // automatic check box changes once, not twice.
    bool user_double_click() override {
        if (!user_click()) return false;
        return post_command(BN_DOUBLECLICKED);
    }
    // Only the two push button types can be the default button; the others refuse and keep their
    // state.
    bool set_default(bool on) override {
        std::uint32_t type = style() & BS_TYPEMASK;
        if (!alive() || (type != BS_PUSHBUTTON && type != BS_DEFPUSHBUTTON)) return false;
        default_ = on;
        return true;
    }
    bool is_default() const override { return alive() && default_; }
    Size indicator_size() const override {
        const std::uint32_t type = style() & BS_TYPEMASK;
        const bool boxed = type == BS_CHECKBOX || type == BS_AUTOCHECKBOX || type == BS_3STATE ||
                           type == BS_AUTO3STATE || type == BS_RADIOBUTTON || type == BS_AUTORADIOBUTTON;
        return boxed ? Size{kIndicator, kIndicator} : Size{};
    }

  protected:
    void on_paint() override {
        // Only an owner-drawn button with a painter has anything to draw here; the other types
        // live in their state alone.
        if ((style() & BS_TYPEMASK) != BS_OWNERDRAW || !painter_) return;
        if (Canvas* c = ui_.canvas(hwnd())) painter_(*c, ui_.get_client_rect(hwnd()), false, check_ == BST_CHECKED);
    }
    // Space pushes the focused button and clicks it when it comes up, as
    // the desktop's buttons do; the focus going away lets it up unclicked.
    bool on_message(std::uint32_t message, WParam w, LParam l, LResult& result) override {
        // Just the key messages of Space are handled here. The rest, WM_CHAR for the same key
        // among them, go to the base class.
        const bool space = w == VK_SPACE && (message == WM_KEYDOWN || message == WM_KEYUP);
        if (!space) return ButtonPeer::on_message(message, w, l, result);
        result = 0;
        const std::uint32_t type = style() & BS_TYPEMASK;
        // A button that cannot be pushed still answers true for Space: the key is used up without
        // a click.
        if (!alive() || type == BS_GROUPBOX || type == BS_OWNERDRAW || !ui_.is_window_enabled(hwnd())) return true;
        if (message == WM_KEYDOWN) {
            space_down_ = true;
        } else if (space_down_) {
            // Cleared before the click, so one press gives one click at most. A key up without a
            // key down before it, as when the focus arrived with Space already held, finds the
            // flag unset and does nothing.
            space_down_ = false;
            user_click();
        }
        return true;
    }
    void on_focus_lost() override { space_down_ = false; }

  private:
    std::string text_;
    int check_ = BST_UNCHECKED;
    bool space_down_ = false;
    // The base class is built before this member, so style() can be asked here already.
    bool default_ = (style() & BS_TYPEMASK) == BS_DEFPUSHBUTTON;
};

// --- edits -----------------------------------------------------------------

// The user's typing as the keyboard's: each character a key down (with
// its character) and up, to the window that has the focus.
void type_as_keys(Ui& ui, const std::string& text) {
    for (char32_t c : utf8_to_chars(text)) {
        // Letter keys carry the code of the capital, so 'a' and 'A' both give the key 'A' and
        // differ only in the character sent along. Signs without a key in this table go with key
        // 0, and the character alone tells what was typed.
        const std::uint32_t vk = c == U'\b'                 ? VK_BACK
                                 : c == U'\n' || c == U'\r' ? VK_RETURN
                                 : c == U'\t'                ? VK_TAB
                                 : c >= U'a' && c <= U'z'   ? std::uint32_t(c - U'a' + 'A')
                                 : (c >= U'A' && c <= U'Z') || (c >= U'0' && c <= U'9') ? std::uint32_t(c)
                                                                                       : 0;
        // The character travels as one byte of the host's code page. A code point from 0x10000 up
        // does not fit the char16_t that the conversion takes, so '?' stands for it.
        const std::uint32_t ch = c < 0x10000 ? host_ansi_byte(char16_t(c)) : '?';
        ui.input_key(vk, true, ch);
        ui.input_key(vk, false);
    }
}

class HEdit : public EditPeer {
  public:
    // The mask is set only when ES_PASSWORD comes without ES_MULTILINE: both bits are cut out and
    // compared with ES_PASSWORD alone. A mask of 0 means the text shows as it is.
    HEdit(Ui& ui, Hwnd parent, std::uint32_t id, Rect rect, std::uint32_t style)
        : EditPeer(ui, PeerKind::edit, parent, id, rect, style),
          read_only_((style & ES_READONLY) != 0),
          mask_((style & (ES_PASSWORD | ES_MULTILINE)) == ES_PASSWORD ? U'\u25CF' : 0) {}
    // Gives the real text of a masked field too; what the user would see comes from display_text.
    std::string text() const override { return alive() ? chars_to_utf8(text_) : std::string(); }
    std::string display_text() const override {
        if (!alive()) return {};
        // One mask character for each code point, so the display tells the length of the text and
        // nothing else about it.
        if (mask_ != 0) return chars_to_utf8(std::u32string(text_.size(), mask_));
        return chars_to_utf8(text_);
    }
    // A character of 0 takes the mask off. Multi-line fields refuse, which keeps the constructor's
    // rule that they have no mask.
    bool set_password_char(char32_t c) override {
        if (!alive() || (style() & ES_MULTILINE)) return false;
        mask_ = c;
        return true;
    }
    char32_t password_char() const override { return alive() ? mask_ : 0; }
    // The limit binds the user's typing, not this call, so a longer text is taken whole. A
    // single-line field keeps the part before the first line break: "ab\ncd" becomes "ab". The
    // kept undo text goes, because it belongs to the text just replaced, and no EN_CHANGE is
    // posted.
    bool set_text(const std::string& text) override {
        if (!alive()) return false;
        text_ = one_line(utf8_to_chars(text));
        start_ = end_ = 0;
        first_line_ = 0;
        has_undo_ = false;
        return true;
    }
    int limit() const override { return alive() ? limit_ : -1; }
    // 0 means no limit. A text already longer than the new limit stays as it is; room() deals with
    // that case.
    bool set_limit(int characters) override {
        if (!alive() || characters < 0) return false;
        limit_ = characters;
        return true;
    }
    bool read_only() const override { return alive() && read_only_; }
    bool set_read_only(bool on) override {
        if (!alive()) return false;
        read_only_ = on;
        return true;
    }
    // start_ is the fixed end of the selection and end_ the caret, so start_ may be the larger one
    // after a selection to the left. Callers get the two in ascending order.
    bool selection(int& start, int& end) const override {
        if (!alive()) return false;
        start = std::min(start_, end_);
        end = std::max(start_, end_);
        return true;
    }
    bool set_selection(int start, int end) override {
        if (!alive()) return false;
        // -1 for the start removes the selection; -1 for the end is the end.
        if (end < 0 || end > size()) end = size();
        // The end is settled first because a negative start takes its value. With five characters,
        // (0, -1) selects 0 to 5 and (-1, 2) leaves just a caret at 2. A start above the end is
        // kept, so (4, 2) selects 2 to 4 with the caret at 2.
        if (start < 0) start = end;
        start_ = std::min(start, size());
        end_ = end;
        return true;
    }
    int caret() const override { return alive() ? end_ : -1; }
    // Keeps to the limit through replace(), but posts nothing, as the change is the program's.
    bool replace_selection(const std::string& text) override {
        if (!alive()) return false;
        replace(utf8_to_chars(text));
        return true;
    }
    int line_count() const override {
        if (!alive()) return 0;
        // Counts the breaks and adds one, so an empty text has one line and a text ending in a
        // break has an empty last line.
        return 1 + static_cast<int>(std::count(text_.begin(), text_.end(), U'\n'));
    }
    int first_visible_line() const override { return alive() ? first_line_ : -1; }
    bool scroll_lines(int lines) override {
        if (!alive() || !(style() & ES_MULTILINE)) return false;
        // The last allowed top line still fills the field: with 10 lines and 4 visible, the first
        // line stays within 0 to 6. A text that fits whole stays at 0.
        first_line_ = std::clamp(first_line_ + lines, 0, std::max(0, line_count() - visible_lines()));
        return true;
    }
    bool user_type(const std::string& text) override {
        if (!alive() || read_only_ || !ui_.is_window_enabled(hwnd())) return false;
        if (keys_through_window_) {
            // The keys go in as the keyboard's, to the window with the focus.
            type_as_keys(ui_, text);
            // This path answers false although the keys were sent, so the result tells nothing
            // here about whether the text changes.
            return false;
        }
        bool changed = false;
        // The |= runs type() for every character, also after one was refused. With a limit of 2
        // and an empty field, "abc" leaves "ab", posts EN_MAXTEXT for the third and answers true.
        for (char32_t c : utf8_to_chars(text)) changed |= type(c);
        return changed;
    }
    // The position counts code points, not bytes or pixels; one outside the text goes to the
    // nearer end.
    bool user_click(int position) override {
        if (!alive() || !ui_.is_window_enabled(hwnd())) return false;
        take_focus();
        start_ = end_ = std::clamp(position, 0, size());
        return true;
    }
    bool set_tab_stops(std::vector<int> stops) override {
        if (!alive() || !(style() & ES_MULTILINE)) return false;
        tabs_ = std::move(stops);
        return true;
    }
    std::vector<int> tab_stops() const override { return alive() ? tabs_ : std::vector<int>{}; }

  protected:
    // The keys of the window (keys_through_window): a character types,
    // Backspace among them; Delete, the arrows, Home and End act as keys,
    // Shift extending the selection.
    bool on_message(std::uint32_t message, WParam w, LParam, LResult& result) override {
        // Without keys_through_window_ the field takes nothing from its window, and user_key calls
        // act_on_key directly instead.
        if (!keys_through_window_ || !ui_.is_window_enabled(hwnd())) return false;
        if (message == WM_CHAR) {
            result = 0;
            // Control characters came as keys (Enter, Tab, Ctrl with a
            // letter); Backspace deletes as its character comes.
            const char16_t c = host_ansi_char(static_cast<std::uint8_t>(w));
            // Backspace is the one control character let through. The others must be dropped here,
            // since Enter and Tab have already typed through act_on_key and would come in twice.
            // 0x7F is a control character as well, although it lies above 0x20.
            if (!read_only_ && (c >= 0x20 || c == u'\b') && c != 0x7F) type(c);
            return true;
        }
        if (message != WM_KEYDOWN) return false;
        result = 0;
        // The high bit of a key's state says that it is down. Both modifiers are read as the key
        // down is handled, which is why user_key holds them around the key.
        act_on_key(static_cast<std::uint32_t>(w), (ui_.get_key_state(VK_CONTROL) & 0x8000) != 0,
                   (ui_.get_key_state(VK_SHIFT) & 0x8000) != 0);
        return false;  // the default handling too (F1 asks for help)
    }

  public:
    bool user_key(std::uint32_t vk, bool ctrl, bool shift) override {
        if (!alive() || !ui_.is_window_enabled(hwnd())) return false;
        if (!keys_through_window_) return act_on_key(vk, ctrl, shift);
        if (ctrl) ui_.input_key(VK_CONTROL, true);
        if (shift) ui_.input_key(VK_SHIFT, true);
        // Ctrl with a letter sends the control character that goes with it: C gives 3 and Z gives
        // 26. Other keys send no character. The modifiers go down before the key and come up after
        // it in the reverse order, or the field would read the wrong state.
        ui_.input_key(vk, true, ctrl && vk >= 'A' && vk <= 'Z' ? vk - 'A' + 1 : 0);
        ui_.input_key(vk, false);
        if (shift) ui_.input_key(VK_SHIFT, false);
        if (ctrl) ui_.input_key(VK_CONTROL, false);
        return true;
    }

  private:
    // A key the field acts on; false for one it does not know.
    bool act_on_key(std::uint32_t vk, bool ctrl, bool shift) {
        // Moves the caret within the text. Without Shift the other end follows and the selection
        // is gone; with Shift it stays, and the selection grows or shrinks.
        auto move = [&](int to) {
            end_ = std::clamp(to, 0, size());
            if (!shift) start_ = end_;
        };
        // With Ctrl down no plain editing key gets further than this, so Ctrl+Left, for one, is
        // reported as unknown.
        if (ctrl) return act_on_shortcut(vk);
        switch (vk) {
        case VK_RETURN:
        case VK_TAB:
            // A multi-line field takes a line break and a tab.
            if (!(style() & ES_MULTILINE)) return false;
            // A read-only field still counts the key as known; it just types nothing.
            if (!read_only_) type(vk == VK_RETURN ? U'\n' : U'\t');
            break;
        // Without Shift an arrow ends a selection at its near edge and does not step on: with 2 to
        // 5 selected, Left goes to 2 and Right to 5. With Shift, or with nothing selected, the
        // caret moves by one.
        case VK_LEFT: move(start_ != end_ && !shift ? std::min(start_, end_) : end_ - 1); break;
        case VK_RIGHT: move(start_ != end_ && !shift ? std::max(start_, end_) : end_ + 1); break;
        // Home and End keep to the caret's line.
        case VK_HOME: {
            // The search starts one before the caret, so a break at the caret itself is not taken
            // for the start of the line. In "ab\ncd" a caret at 5 finds the break at 2 and goes to
            // 3, and a caret at 3 stays there. At 0 there is nothing to search, and 0 - 1 as an
            // unsigned index would search the whole text.
            const std::size_t nl = end_ == 0 ? std::u32string::npos : text_.rfind(U'\n', std::size_t(end_ - 1));
            move(nl == std::u32string::npos ? 0 : int(nl) + 1);
            break;
        }
        case VK_END: {
            // The search starts at the caret itself, so on a break, which is the end of its line,
            // the caret stays. In "ab\ncd" End goes from 0 to 2, and from 3 to the end of the text
            // at 5.
            const std::size_t nl = text_.find(U'\n', std::size_t(end_));
            move(nl == std::u32string::npos ? size() : int(nl));
            break;
        }
        case VK_DELETE: {
            if (read_only_) break;
            int a = std::min(start_, end_), b = std::max(start_, end_);
            // With nothing selected, the character after the caret is taken as the range. At the
            // end of the text the range stays empty, and the key ends without an undo copy and
            // without EN_CHANGE.
            if (a == b && b < size()) ++b;
            if (a == b) break;
            keep_for_undo();
            text_.erase(static_cast<std::size_t>(a), static_cast<std::size_t>(b - a));
            start_ = end_ = a;
            post_command(EN_CHANGE);
            break;
        }
        default: return false;
        }
        return true;
    }

    // Ctrl with a letter: select all, cut, copy, paste, undo.  A masked
    // field gives nothing to the clipboard.
    bool act_on_shortcut(std::uint32_t vk) {
        const int a = std::min(start_, end_), b = std::max(start_, end_);
        switch (vk) {
        case 'A':
            // The caret ends up behind the last character, so a Shift+Left afterwards shortens the
            // selection from its end.
            start_ = 0;
            end_ = size();
            return true;
        case 'C':
        case 'X':
            // The key counts as handled although nothing is copied; what the clipboard held before
            // stays there.
            if (mask_ != 0 || a == b) return true;
            ui_.backend().set_clipboard_text(chars_to_utf8(text_.substr(std::size_t(a), std::size_t(b - a))));
            // In a read-only field Ctrl+X has copied by now and leaves the text alone.
            if (vk == 'X' && !read_only_) {
                // The copy for undo must come before replace(), which overwrites both the text and
                // the selection. An empty replacement just deletes what was selected.
                keep_for_undo();
                replace({});
                follow_caret();
                post_command(EN_CHANGE);
            }
            return true;
        case 'V': {
            if (read_only_) return true;
            const std::u32string with = one_line(utf8_to_chars(ui_.backend().clipboard_text()));
            if (with.empty() && a == b) return true;
            keep_for_undo();
            const std::u32string before = text_;
            replace(with);
            // After replace() the caret stands behind what went in, so end_ - a is the number of
            // characters taken. With a limit of 5, "abc" and the caret at 3, pasting "wxyz" takes
            // two: 2 is less than 4, so EN_MAXTEXT is posted, and EN_CHANGE follows for the two
            // that fitted.
            if (limit_ > 0 && static_cast<int>(with.size()) > end_ - a) post_command(EN_MAXTEXT);
            // A paste that leaves the same text, such as "a" over a selected "a" or into a full
            // field, is no change to report.
            if (text_ == before) return true;
            follow_caret();
            post_command(EN_CHANGE);
            return true;
        }
        case 'Z': {
            // The last change undone; undone again, it is back.
            if (read_only_ || !has_undo_) return true;
            // Swapped rather than copied, so the text being undone becomes the kept one and the
            // next Ctrl+Z brings it back.
            std::swap(text_, undo_text_);
            std::swap(start_, undo_start_);
            std::swap(end_, undo_end_);
            start_ = std::min(start_, size());
            end_ = std::min(end_, size());
            follow_caret();
            post_command(EN_CHANGE);
            return true;
        }
        default: return false;
        }
    }
    // What the user's next change replaces, for Ctrl+Z.
    void keep_for_undo() {
        // Holds one step, and a further change overwrites it. It copies the text and both ends of
        // the selection, so it has to run before the change and not after.
        undo_text_ = text_;
        undo_start_ = start_;
        undo_end_ = end_;
        has_undo_ = true;
    }

  private:
    int size() const { return static_cast<int>(text_.size()); }
    // What the user may grow the text to: the limit, or the program's
    // longer text.
    int room() const { return limit_ > 0 ? std::max(limit_, size()) : -1; }
    std::u32string one_line(std::u32string t) const {
        if (!(style() & ES_MULTILINE)) {
            // Cuts at whichever of the two break characters comes first, so a "\r\n" leaves no
            // stray "\r" at the end. Multi-line text passes unchanged.
            auto nl = t.find_first_of(U"\r\n");
            if (nl != std::u32string::npos) t.resize(nl);
        }
        return t;
    }
    // One character the user types ("\b" deletes backwards).
    bool type(char32_t c) {
        if (c == U'\b') {
            int a = std::min(start_, end_), b = std::max(start_, end_);
            // Without a selection, Backspace takes the one character before the caret; at the
            // start of the text nothing is left to take and nothing is posted.
            if (a == b && a > 0) --a;
            if (a == b) return false;
            keep_for_undo();
            text_.erase(static_cast<std::size_t>(a), static_cast<std::size_t>(b - a));
            start_ = end_ = a;
        } else {
            if ((c == U'\n' || c == U'\r') && !(style() & ES_MULTILINE)) return false;
            if (c < U' ' && c != U'\n' && c != U'\r' && c != U'\t') return false;
            // A break is stored as "\n" alone here, the character that line_count and follow_caret
            // count.
            if (c == U'\r') c = U'\n';
            int sel = std::abs(end_ - start_);
            // The selection is about to go, so its length is taken off first. With a limit of 5
            // and five characters, another one is refused, but with one of them selected 5 - 1 + 1
            // = 5 still fits. The test has to stand before replace(), which would shorten the
            // input silently and post no EN_MAXTEXT.
            if (limit_ > 0 && size() - sel + 1 > room()) {
                post_command(EN_MAXTEXT);
                return false;
            }
            keep_for_undo();
            replace(std::u32string(1, c));
        }
        follow_caret();
        post_command(EN_CHANGE);
        return true;
    }
    // Replaces the selection, as much of `with` as the room leaves.
    void replace(const std::u32string& given) {
        // Neither the undo copy nor a notification is made here; that is left to the callers,
        // which know whether the user or the program makes the change.
        int a = std::min(start_, end_), b = std::max(start_, end_);
        std::u32string with = one_line(given);
        if (limit_ > 0) {
            // What fits is the room less the text that stays. With a limit of 5, "abcd" and one
            // character selected, three stay and two may go in; the rest of the input is cut off.
            const int fits = std::max(0, room() - (size() - (b - a)));
            if (static_cast<int>(with.size()) > fits) with.resize(static_cast<std::size_t>(fits));
        }
        text_.replace(static_cast<std::size_t>(a), static_cast<std::size_t>(b - a), with);
        start_ = end_ = a + static_cast<int>(with.size());
    }
    // Counts whole lines only: a height of 100 gives 6. It is at least 1, so a very low field can
    // still scroll line by line.
    int visible_lines() const { return std::max(1, ui_.get_client_rect(hwnd()).height() / kRowHeight); }
    void follow_caret() {
        if (!(style() & ES_MULTILINE)) return;
        int line = static_cast<int>(std::count(text_.begin(), text_.begin() + end_, U'\n'));
        if (line < first_line_) first_line_ = line;
        if (line >= first_line_ + visible_lines()) first_line_ = line - visible_lines() + 1;
    }

    std::u32string text_;
    int limit_ = 0;
    bool read_only_;
    char32_t mask_;
    int start_ = 0, end_ = 0;
    int first_line_ = 0;
    std::vector<int> tabs_;
    // The text before the user's last change (Ctrl+Z).
    std::u32string undo_text_;
    int undo_start_ = 0, undo_end_ = 0;
    bool has_undo_ = false;
};

// --- list and combo boxes ----------------------------------------------------

template <class Base>
class HItems : public Base {
  public:
    // The base class depends on a template parameter, so its members need this-> in here; a bare
    // name would not be looked up in it.
    HItems(Ui& ui, PeerKind kind, Hwnd parent, std::uint32_t id, Rect rect, std::uint32_t style, bool sorted)
        : Base(ui, kind, parent, id, rect, style), items_(sorted) {}
    int count() const override { return this->alive() ? items_.count() : -1; }
    // An index of -1 leaves the place to the item list, which knows whether it is a sorted one.
    int add(const std::string& text, std::uintptr_t data) override { return insert(-1, text, data); }
    int insert(int index, const std::string& text, std::uintptr_t data) override {
        if (!this->alive()) return -1;
        // The place the item list gives back is used from here on, not the index asked for,
        // because the two can differ (-1 is no row at all). A negative answer means that nothing
        // went in.
        int at = items_.insert(index, {text, data});
        if (at < 0) return -1;
        // Runs after the items have changed, since shift_from limits the top row by the new count.
        shift_from(at, +1);
        return at;
    }
    bool remove(int index) override {
        if (!this->alive() || !items_.remove(index)) return false;
        shift_from(index, -1);
        return true;
    }
    // Also forgets the selection, the current row and the scroll position, which are indexes into
    // the items that go.
    bool clear() override {
        if (!this->alive()) return false;
        items_.clear();
        selected_.clear();
        current_ = -1;
        top_ = 0;
        return true;
    }
    bool assign(std::vector<ItemList::Item> items) override {
        // Clearing first keeps old indexes from pointing at new items, and it answers for a dead
        // control as well.
        if (!clear()) return false;
        items_.assign(std::move(items));
        return true;
    }
    std::string item_text(int index) const override {
        const ItemList::Item* it = this->alive() ? items_.at(index) : nullptr;
        return it ? it->text : std::string();
    }
    std::uintptr_t item_data(int index) const override {
        const ItemList::Item* it = this->alive() ? items_.at(index) : nullptr;
        return it ? it->data : 0;
    }
    bool set_item(int index, ItemList::Item item) override {
        if (!this->alive() || !items_.replace(index, std::move(item))) return false;
        // Only drawn items are put on the canvas by this control, so only they need a repaint.
        if (this->item_painter_) this->ui_.invalidate_rect(this->hwnd(), nullptr, false);
        return true;
    }
    bool item_greyed(int index) const override {
        const ItemList::Item* it = this->alive() ? items_.at(index) : nullptr;
        return it && it->greyed;
    }
    int find(const std::string& prefix, int start, bool exact) const override {
        return this->alive() ? items_.find(prefix, start, exact) : -1;
    }
    int current() const override { return this->alive() ? current_ : -1; }
    // -1 is allowed and means no current item. In a list with one selection the selection follows;
    // in a multiple selection list just the caret moves and the selected rows stay. Nothing is
    // posted, so the user's actions post for themselves.
    bool set_current(int index) override {
        if (!this->alive() || index < -1 || index >= items_.count()) return false;
        current_ = index;
        if (!multi()) {
            selected_.clear();
            if (index >= 0) selected_.push_back(index);
        }
        if (index >= 0) show(index);
        return true;
    }
    int top_index() const override { return this->alive() ? top_ : -1; }
    bool set_top_index(int index) override {
        // Index 0 is accepted in an empty list too, hence the max with 1. An existing index may
        // still be too far down to be the top: with 10 items and 4 rows shown, 9 becomes 6.
        if (!this->alive() || index < 0 || index >= std::max(1, items_.count())) return false;
        top_ = std::clamp(index, 0, max_top());
        return true;
    }

  protected:
    // The single selection answer serves the combo box; the list box overrides it from its style.
    virtual bool multi() const { return false; }
    // A row cut off at the bottom does not count: a height of 100 with rows of 16 gives 6. At
    // least one is assumed, however low the control is.
    int rows_shown() const { return std::max(1, this->ui_.get_client_rect(this->hwnd()).height() / row_height_); }
    // Where a navigation key moves the caret from `from` (-1: none yet),
    // passing over greyed items: `from` when it moves nowhere, -2 for a
    // key that is no navigation key.
    int key_target(WParam vk, int from) const {
        const int n = items_.count();
        // One row less than is shown, so a row of the old page stays in view.
        const int page = std::max(1, rows_shown() - 1);
        int to = 0, dir = 1;
        switch (vk) {
        case VK_UP:
        // dir is the way the search goes on past greyed items, the same way the key moves.
        case VK_LEFT: to = from - 1, dir = -1; break;
        case VK_DOWN:
        case VK_RIGHT: to = from + 1; break;
        case VK_PRIOR: to = from - page, dir = -1; break;
        // With no row yet, the page is counted from above the first: with 5 rows shown the page is
        // 4, so the key goes to row 3 from none and to row 6 from row 2.
        case VK_NEXT: to = from < 0 ? page - 1 : from + page; break;
        case VK_HOME: to = 0; break;
        case VK_END: to = n - 1, dir = -1; break;
        default: return -2;
        }
        // An empty list has to leave here: the clamp below would get an upper bound of -1 under
        // its lower bound of 0, which std::clamp does not allow.
        if (n == 0) return from;
        to = std::clamp(to, 0, n - 1);
        // First on in the key's direction, then back. With five items, the last one greyed and a
        // page of 4, Page Down from 0 aims at 4, finds nothing further on, and comes back to 3.
        // When Down from 3 aims at the same greyed 4, the way back meets `from` at once and the
        // caret stays.
        for (int i = to; i >= 0 && i < n; i += dir)
            if (!items_.at(i)->greyed) return i;
        // Nothing further that way: the nearest one back towards `from`.
        for (int i = to - dir; i >= 0 && i < n && i != from; i -= dir)
            if (!items_.at(i)->greyed) return i;
        return from;
    }
    int row_height_ = kRowHeight;
    // The top row at which the last item stands on the last row; 0 when all the items fit.
    int max_top() const { return std::max(0, items_.count() - rows_shown()); }
    void show(int index) {
        // Scrolls as little as possible: with 4 rows shown from row 0, item 6 makes row 3 the top,
        // and an item already in view moves nothing.
        if (index < top_) top_ = index;
        if (index >= top_ + rows_shown()) top_ = index - rows_shown() + 1;
        top_ = std::clamp(top_, 0, max_top());
    }
    // Indexes past a change move with it; a removed item leaves the selection.
    void shift_from(int at, int by) {
        // `by` is +1 after an insertion and -1 after a removal. With rows 1 and 3 selected, an
        // insertion at 2 gives 1 and 4, and a removal of 1 leaves 2 alone. All the indexes past
        // the place move by the same amount, so the order stays ascending.
        std::vector<int> kept;
        for (int s : selected_) {
            if (by < 0 && s == at) continue;
            kept.push_back(s >= at ? s + by : s);
        }
        selected_ = kept;
        // Removing the current item leaves none current; its neighbour does not take over.
        if (current_ == at && by < 0) current_ = -1;
        else if (current_ >= at) current_ += by;
        // Unlike the current row, an anchor on the removed row steps to the row before it, and
        // from row 0 to -1, which means none.
        if (anchor_ >= at) anchor_ = std::max(-1, anchor_ + by);
        top_ = std::clamp(top_, 0, max_top());
    }

    ItemList items_;
    // The list box finds rows in here by binary search, so whatever changes it must keep the order
    // and add no row twice.
    std::vector<int> selected_;  // ascending
    // The caret's row, -1 for none. In a multiple selection list it need not be selected.
    int current_ = -1;
    // The row a click with Shift extends from; -1 until a click or a key has set one.
    int anchor_ = -1;
    int top_ = 0;
};

// The style picks one of three ways to select: one row, rows toggled one by one, or ranges with
// Shift and Ctrl. All of them keep the rows in the shared selected_, so the queries need not know
// the mode.
class HList : public HItems<ListPeer> {
  public:
    HList(Ui& ui, Hwnd parent, std::uint32_t id, Rect rect, std::uint32_t style)
        : HItems(ui, PeerKind::list_box, parent, id, rect, style, (style & LBS_SORT) != 0) {}
    bool set_item_height(int pixels) override {
        if (!alive() || pixels < 1) return false;
        row_height_ = pixels;
        // Higher rows mean fewer in view and lower ones mean more, so the last possible top row
        // changes with the height.
        top_ = std::clamp(top_, 0, max_top());
        return true;
    }
    int rows_visible() const override { return alive() ? rows_shown() : -1; }
    bool is_selected(int index) const override {
        return alive() && std::binary_search(selected_.begin(), selected_.end(), index);
    }
    bool set_selected(int index, bool on) override {
        if (!alive() || index < 0 || index >= items_.count()) return false;
        if (!multi()) return set_current(on ? index : -1);
        // In a multiple selection list the caret and the anchor stay where they are, and nothing
        // is posted.
        mark(index, on);
        return true;
    }
    std::vector<int> selected_items() const override { return alive() ? selected_ : std::vector<int>{}; }
    bool set_tab_stops(std::vector<int> stops) override {
        if (!alive()) return false;
        tabs_ = std::move(stops);
        return true;
    }
    std::vector<int> tab_stops() const override { return alive() ? tabs_ : std::vector<int>{}; }
    bool user_click(int index, Modifiers keys) override {
        if (!alive() || index < 0 || index >= items_.count() || !ui_.is_window_enabled(hwnd())) return false;
        take_focus();
        // A greyed item takes no click.
        if (!alive() || item_greyed(index)) return false;
        std::vector<int> before = selected_;
        if (style() & LBS_EXTENDEDSEL) {
            // The anchor stays put during Shift clicks, so ranges can be redrawn from it: with the
            // anchor at 2, Shift and 5 select 2 to 5, and Shift and 3 afterwards select 2 to 3.
            // Ctrl held as well keeps the rows selected before.
            if (keys.shift && anchor_ >= 0) {
                if (!keys.ctrl) selected_.clear();
                for (int i = std::min(anchor_, index); i <= std::max(anchor_, index); ++i) mark(i, true);
            } else if (keys.ctrl) {
                // Ctrl turns one row on or off and makes it the anchor for the next range, even if
                // it was turned off.
                mark(index, !is_selected(index));
                anchor_ = index;
            } else {
                selected_ = {index};
                anchor_ = index;
            }
        } else if (style() & LBS_MULTIPLESEL) {
            mark(index, !is_selected(index));
        } else {
            selected_ = {index};
        }
        current_ = index;
        show(index);
        // Compared with the selection from before the click, so a second click on the row selected
        // already posts nothing. Caret and scroll position are set by now, ready for the handler.
        if (selected_ != before && (style() & LBS_NOTIFY)) post_command(LBN_SELCHANGE);
        if (item_painter_) ui_.invalidate_rect(hwnd(), nullptr, false);
        return true;
    }
    bool user_double_click(int index) override {
        // The first press may scroll the list, so the pointer's place is worked out only after it.
        // With rows of 16, top row 3 and item 5, it lies (5 - 3) * 16 + 7 = 39 pixels down. A
        // disabled list or a greyed item refuses the whole double click.
        if (!user_click(index, {})) return false;
        // The pointer stands in the middle of the item, now shown.
        double_click_at_ =
            Point{(ui_.get_client_rect(hwnd()).width() - 1) / 2, (index - top_) * row_height_ + (row_height_ - 1) / 2};
        if (style() & LBS_NOTIFY) post_command(LBN_DBLCLK);
        return true;
    }
    // Scrolls the view alone; the current row and the selection may go out of sight.
    bool user_scroll(int lines) override {
        if (!alive()) return false;
        top_ = std::clamp(top_ + lines, 0, max_top());
        return true;
    }
    int item_at(Point p) const override {
        // A point outside the client area has no item, and neither has the empty space below the
        // last one. With rows of 16 and top row 3, a y of 40 falls in the third row shown, item 5.
        if (!alive() || p.y < 0 || !ui_.get_client_rect(hwnd()).contains(p)) return -1;
        const int row = top_ + p.y / row_height_;
        return row < items_.count() ? row : -1;
    }

  protected:
    bool multi() const override { return (style() & (LBS_MULTIPLESEL | LBS_EXTENDEDSEL)) != 0; }
    void on_paint() override {
        if (!owner_drawn()) return;
        Canvas* c = ui_.canvas(hwnd());
        if (!c) return;
        int width = ui_.get_client_rect(hwnd()).width();
        // Draws only the rows in view, each at its place from the top of the client area, and
        // stops early when the items run out.
        for (int row = 0; row < rows_shown() && top_ + row < items_.count(); ++row)
            item_painter_(*c, Rect{0, row * row_height_, width, (row + 1) * row_height_}, top_ + row,
                          is_selected(top_ + row));
    }
    // The navigation keys move the caret; in a single or extended
    // selection list the selection goes with it, and with no row selected
    // the keys move as from no row at all (Down picks the first row, not
    // the one after a caret the program's deselection left behind).  A
    // toggling list's caret stands on its first row until moved, where
    // the toolkit marks it as the list takes the keyboard.  Space toggles
    // the caret's row there; elsewhere it selects the caret's row (else
    // the first) when no row is selected.
    bool on_message(std::uint32_t message, WParam w, LParam l, LResult& result) override {
        (void)l;
        if (message != WM_KEYDOWN || !alive()) return false;
        // True for the single and the extended list, where moving the caret selects; false for the
        // toggling one.
        const bool follows = !(style() & LBS_MULTIPLESEL);
        // Asked as Home from no row, this is the first row that is not greyed, or -1 when there is
        // none.
        const int first = key_target(VK_HOME, -1);
        if (w == VK_SPACE) {
            result = 0;
            const int row = current_ >= 0 && !items_.at(current_)->greyed ? current_ : first;
            // Space is used up here without effect when no row can be chosen, or when a list whose
            // selection follows the caret has a selection already.
            if (row < 0 || (follows && !selected_.empty())) return true;
            current_ = row;
            show(row);
            if (follows) {
                selected_ = {row};
                anchor_ = row;
            } else {
                mark(row, !is_selected(row));
            }
            if (style() & LBS_NOTIFY) post_command(LBN_SELCHANGE);
            return true;
        }
        const int from = follows ? (selected_.empty() ? -1 : current_) : (current_ < 0 ? first : current_);
        const int to = key_target(w, from);
        // Keys that do not navigate are left to the default handling before anything has changed.
        if (to == -2) return false;
        result = 0;
        // -1 comes back from an empty or wholly greyed list. A key that moves nowhere counts as
        // handled and posts nothing.
        if (to < 0 || to == from) return true;
        current_ = to;
        show(to);
        if (follows) {
            const std::vector<int> before = selected_;
            selected_ = {to};
            anchor_ = to;
            // A toggling list never gets here: its caret moves without changing the selection, so
            // there is nothing to tell the owner.
            if (selected_ != before && (style() & LBS_NOTIFY)) post_command(LBN_SELCHANGE);
        }
        return true;
    }

  private:
    void mark(int index, bool on) {
        // The binary search gives both the answer whether the row is in and the place to put it,
        // so the order holds without sorting, and marking a row twice adds it once.
        auto it = std::lower_bound(selected_.begin(), selected_.end(), index);
        bool has = it != selected_.end() && *it == index;
        if (on && !has) selected_.insert(it, index);
        if (!on && has) selected_.erase(it);
    }
    std::vector<int> tabs_;
};

// The wheel turned over a control that does not take it: the facade's
// wheel at the control's middle, which goes to the window with the focus.
void pass_wheel(Ui& ui, Hwnd over, int notches) {
    // The wheel's turn travels as a signed 16-bit number, 120 to a notch. 273 notches make 32760,
    // which still fits, and 274 would not.
    const Rect r = ui.get_window_rect(over);
    ui.input_mouse_wheel(std::clamp(notches, -273, 273) * 120, Point{(r.left + r.right) / 2, (r.top + r.bottom) / 2});
}

// The style decides between two kinds. With a field, edit_ holds a text of its own that need not
// match any item; without one, the text shown is that of the current item. The list part comes
// from the shared base, and the field's selection is counted in code points, not bytes.
class HCombo : public HItems<ComboPeer> {
  public:
    HCombo(Ui& ui, Hwnd parent, std::uint32_t id, Rect rect, std::uint32_t style)
        : HItems(ui, PeerKind::combo_box, parent, id, rect, style, (style & CBS_SORT) != 0) {}
    std::string edit_text() const override {
        if (!alive()) return {};
        if (has_field()) return edit_;
        return item_text(current_);
    }
    // Changes the field only: the current item stays, even if the text no longer matches it.
    bool set_edit_text(const std::string& text) override {
        if (!alive() || !has_field()) return false;
        set_field(text);
        return true;
    }
    // The program's change puts the item's text in the field and posts nothing. The user's actions
    // below call the base version, set the field themselves and post CBN_SELCHANGE.
    bool set_current(int index) override {
        if (!HItems::set_current(index)) return false;
        if (has_field()) set_field(item_text(index));
        return true;
    }
    bool selection(int& start, int& end) const override {
        if (!alive() || !has_field()) return false;
        start = sel_start_;
        end = sel_end_;
        return true;
    }
    bool set_selection(int start, int end) override {
        if (!alive() || !has_field()) return false;
        // The bounds are code points, so the UTF-8 text must be decoded before it is measured. In
        // "hello", (4, 1) becomes 1 to 4; a negative number goes to 0 and not to the end, unlike
        // in an edit field.
        const int n = int(utf8_to_chars(edit_).size());
        sel_start_ = std::clamp(std::min(start, end), 0, n);
        sel_end_ = std::clamp(std::max(start, end), 0, n);
        return true;
    }
    bool replace_selection(const std::string& text) override {
        if (!alive() || !has_field()) return false;
        // The work is done on decoded text because the selection's offsets are code points; used
        // on the UTF-8 bytes, they could cut a character in two. The caret ends behind the new
        // text, and nothing is posted.
        std::u32string field = utf8_to_chars(edit_);
        const std::u32string with = utf8_to_chars(text);
        field.replace(std::size_t(sel_start_), std::size_t(sel_end_ - sel_start_), with);
        edit_ = chars_to_utf8(field);
        sel_start_ = sel_end_ = sel_start_ + int(with.size());
        return true;
    }
    bool set_drop_height(int pixels) override {
        if (!alive() || pixels < 0) return false;
        drop_height_ = pixels;
        return true;
    }
    int drop_height() const override {
        if (!alive()) return -1;
        // Without a set height the list is as high as its items, but not above 30 rows: three
        // items of 16 pixels give 48.
        const int rows = std::min(items_.count(), 30) * row_height_;
        // Dropped, the list takes the height set, rows or none.
        return drop_height_ <= 0 ? rows : drop_height_;
    }
    // The dropped list is a one-pixel frame around whole rows, as many as
    // the height set holds (at least one), else as many as the items.
    bool drop_view(DropView& out) const override {
        if (!alive() || !dropped_) return false;
        // A set height includes the frame, which comes off before the division: 100 leaves 98,
        // room for 6 rows of 16. The area is then 96 and the whole list 98 pixels high, less than
        // was asked for, and a scroll bar shows from the seventh item on.
        const int rows = drop_height_ <= 0 ? std::max(std::min(items_.count(), 30), 1)
                                           : std::max((drop_height_ - 2 * kDropFrame) / row_height_, 1);
        out.row = row_height_;
        out.area = rows * row_height_;
        out.height = out.area + 2 * kDropFrame;
        out.scroll_bar = items_.count() > rows;
        return true;
    }
    bool set_field_height(int pixels) override {
        if (!alive() || pixels < 0) return false;
        field_height_ = pixels;
        return true;
    }
    bool set_tab_stops(std::vector<int> stops) override {
        if (!alive()) return false;
        tabs_ = std::move(stops);
        return true;
    }
    std::vector<int> tab_stops() const override { return alive() ? tabs_ : std::vector<int>{}; }
    bool dropped() const override { return alive() && dropped_; }
    bool user_drop(bool down) override {
        // A simple combo box has no list to drop, and asking for the state it is in already is
        // refused, so the two notifications keep alternating.
        if (!alive() || (style() & CBS_TYPEMASK) == CBS_SIMPLE || down == dropped_) return false;
        if (down) take_focus();
        // Set before the post, so that dropped() already gives the new state to a handler.
        dropped_ = down;
        post_command(down ? CBN_DROPDOWN : CBN_CLOSEUP);
        return true;
    }
    bool user_choose(int index) override {
        if (!alive() || index < 0 || index >= items_.count() || !ui_.is_window_enabled(hwnd())) return false;
        // A greyed item of a drop-down list without a field cannot be chosen.
        if (!has_field() && items_.at(index)->greyed) return false;
        take_focus();
        bool drops = (style() & CBS_TYPEMASK) != CBS_SIMPLE;
        // A list that is not open is opened first, so the owner sees the order a user at a desktop
        // causes: CBN_DROPDOWN, CBN_SELCHANGE, CBN_CLOSEUP. If the list was open already, the
        // first of these was posted then.
        if (drops && !dropped_) user_drop(true);
        // Must be worked out before the current item is set below. Choosing the same item again
        // still writes its text to the field and closes the list, but posts no CBN_SELCHANGE.
        bool changed = index != current_;
        HItems::set_current(index);
        if (has_field()) set_field(item_text(index));
        if (changed) post_command(CBN_SELCHANGE);
        if (drops) user_drop(false);
        return true;
    }
    bool user_double_click(int index) override {
        // Only a simple combo box keeps its list in view and so has something to double-click;
        // CBN_DBLCLK comes after the choice and its notification.
        if ((style() & CBS_TYPEMASK) != CBS_SIMPLE || !user_choose(index)) return false;
        post_command(CBN_DBLCLK);
        return true;
    }
    bool user_scroll(int lines) override {
        if (!alive() || (style() & CBS_TYPEMASK) != CBS_SIMPLE) return false;
        top_ = std::clamp(top_ + lines, 0, max_top());
        return true;
    }
    bool user_wheel(int notches) override {
        if (!alive() || notches == 0 || (style() & CBS_TYPEMASK) == CBS_SIMPLE || !ui_.is_window_enabled(hwnd()))
            return false;
        // Without the focus the choice must not change under the pointer; the turn goes on to the
        // window that has the focus, and counts as taken.
        if (ui_.get_focus() != hwnd()) {
            pass_wheel(ui_, hwnd(), notches);
            return true;
        }
        // With the list dropped, the wheel is used up without changing the choice.
        if (dropped_) return true;
        // Each notch is a step of its own with its own CBN_SELCHANGE: from item 4, two notches up
        // choose 3 and then 2. A positive turn goes towards the first item, and at either end the
        // rest of the turn is dropped.
        for (int k = 0; k < std::abs(notches); ++k) {
            const int n = items_.count();
            int to = current_ + (notches > 0 ? -1 : 1);
            while (!has_field() && to >= 0 && to < n && items_.at(to)->greyed) to += notches > 0 ? -1 : 1;
            if (to < 0 || to >= n || to == current_) break;
            HItems::set_current(to);
            if (has_field()) set_field(item_text(to));
            post_command(CBN_SELCHANGE);
        }
        return true;
    }
    // Each character goes over the selection at the caret; a backspace
    // takes the selection, or the character before the caret.  With the
    // keys through the window they go in as the keyboard's, and the field
    // changes as the window's messages are dispatched.
    bool user_type(const std::string& text) override {
        if (!alive() || !has_field() || !ui_.is_window_enabled(hwnd())) return false;
        // The keys go to whatever has the focus, so the combo box must take it before they are
        // sent.
        if (keys_through_window_) {
            // Into the field, as the keyboard's.
            take_focus();
            type_as_keys(ui_, text);
            return true;
        }
        // Each character is a change by itself and posts its own CBN_EDITCHANGE.
        for (char32_t c : utf8_to_chars(text)) type(c);
        return true;
    }

  protected:
    // A drawn drop-down list shows its current item in the field.
    void on_paint() override {
        if (!owner_drawn() || has_field() || current_ < 0) return;
        if (Canvas* c = ui_.canvas(hwnd())) {
            Rect field = ui_.get_client_rect(hwnd());
            // The item is drawn in the top 22 pixels at most, even when the client area is higher.
            field.bottom = std::min(field.bottom, kFieldHeight);
            item_painter_(*c, field, current_, false);
        }
    }
    // A drop-down list without a field is worked from the keyboard: the
    // navigation keys move the choice over the greyed items, a typed
    // character chooses the next item that begins with it (wrapping);
    // each change of the choice is the user's.
    bool on_message(std::uint32_t message, WParam w, LParam l, LResult& result) override {
        (void)l;
        if (alive() && has_field()) return field_message(message, w, result);
        if (!alive() || has_field() || (message != WM_KEYDOWN && message != WM_CHAR)) return false;
        // -2 stands for nothing found, from the key table as well as from the search by character.
        int to = -2;
        if (message == WM_KEYDOWN) {
            to = key_target(w, current_);
        } else {
            const int n = items_.count();
            for (int k = 1; k <= n && to == -2; ++k) {
                // Begins behind the current item and wraps round: with five items and 3 current,
                // the order is 4, 0, 1, 2, 3. With none current the -1 makes it begin at 0. An
                // empty list never enters the loop, so there is no division by zero.
                const int i = ((current_ < 0 ? -1 : current_) + k) % n;
                const ItemList::Item* it = items_.at(i);
                // Compares the first byte of the text with the typed byte, upper and lower case
                // alike. The current item is left out, so typing the same letter again walks
                // through the items that begin with it.
                if (i != current_ && !it->greyed && !it->text.empty() &&
                    std::tolower(static_cast<unsigned char>(it->text[0])) == std::tolower(static_cast<int>(w & 0xFF)))
                    to = i;
            }
        }
        // A key that does not navigate goes to the default handling, but a character without a
        // match is still used up.
        if (to == -2 && message == WM_KEYDOWN) return false;
        result = 0;
        if (to >= 0 && to != current_) {
            HItems::set_current(to);
            post_command(CBN_SELCHANGE);
        }
        return true;
    }

  private:
    // Both the simple and the drop-down style have a field; only the drop-down list style does
    // without.
    bool has_field() const { return (style() & CBS_TYPEMASK) != CBS_DROPDOWNLIST; }
    // A character typed into the field; line breaks are not taken.
    void type(char32_t c) {
        if (c == U'\n' || c == U'\r') return;
        std::u32string field = utf8_to_chars(edit_);
        if (c == U'\b') {
            // At the very start with nothing selected, Backspace finds nothing to delete and posts
            // nothing.
            if (sel_start_ == sel_end_ && sel_start_ == 0) return;
            // Widens the empty selection by the character before the caret, so one erase serves
            // both cases.
            if (sel_start_ == sel_end_) --sel_start_;
            field.erase(std::size_t(sel_start_), std::size_t(sel_end_ - sel_start_));
        } else {
            // Puts one character in place of the selection, or just inserts it when the selection
            // is empty: "hello" with 1 to 3 selected and an 'x' typed becomes "hxlo", the caret at
            // 2.
            field.replace(std::size_t(sel_start_), std::size_t(sel_end_ - sel_start_), 1, c);
            ++sel_start_;
        }
        sel_end_ = sel_start_;
        edit_ = chars_to_utf8(field);
        post_command(CBN_EDITCHANGE);
    }
    // The field's keys from the window (keys_through_window): characters
    // type, the editing keys move the caret or delete, Up and Down move
    // the current item and the field takes its text.
    bool field_message(std::uint32_t message, WParam w, LResult& result) {
        // Without keys_through_window_ the window's messages do nothing to the field; typed text
        // comes in through user_type then.
        if (!keys_through_window_ || !ui_.is_window_enabled(hwnd())) return false;
        if (message == WM_CHAR) {
            result = 0;
            const char16_t c = host_ansi_char(static_cast<std::uint8_t>(w));
            if ((c >= 0x20 || c == u'\b') && c != 0x7F) type(c);
            return true;
        }
        if (message != WM_KEYDOWN) return false;
        const int n = int(utf8_to_chars(edit_).size());
        // The caret goes where the key takes it; the selection collapses.
        auto move = [&](int to) { sel_start_ = sel_end_ = std::clamp(to, 0, n); };
        switch (w) {
        // An arrow first ends a selection at the edge on its side, and steps by one only when
        // there is none. move() keeps the result inside the text.
        case VK_LEFT: move(sel_start_ != sel_end_ ? sel_start_ : sel_start_ - 1); break;
        case VK_RIGHT: move(sel_start_ != sel_end_ ? sel_end_ : sel_end_ + 1); break;
        case VK_HOME: move(0); break;
        case VK_END: move(n); break;
        case VK_DELETE: {
            // Takes in the character after the caret when nothing is selected. At the end of the
            // text the selection stays empty, and the key changes nothing.
            if (sel_start_ == sel_end_ && sel_end_ < n) ++sel_end_;
            if (sel_start_ == sel_end_) break;
            std::u32string field = utf8_to_chars(edit_);
            field.erase(std::size_t(sel_start_), std::size_t(sel_end_ - sel_start_));
            sel_end_ = sel_start_;
            edit_ = chars_to_utf8(field);
            post_command(CBN_EDITCHANGE);
            break;
        }
        case VK_UP:
        case VK_DOWN: {
            // One item on, greyed ones too (the field takes them as well),
            // from the item the typed text names.
            const int to = field_key_target(items_, current_, edit_, w == VK_DOWN);
            if (to < 0 || to == current_) break;
            HItems::set_current(to);
            // Written before CBN_SELCHANGE is posted, so that the owner finds the item's text in
            // the field when it handles the change.
            set_field(item_text(to));
            post_command(CBN_SELCHANGE);
            break;
        }
        default: return false;
        }
        result = 0;
        return false;  // the default handling too (F1 asks for help)
    }
    // A new text puts the caret at its end.
    void set_field(const std::string& text) {
        edit_ = text;
        // Counted in code points, as the selection is; the byte length of edit_ would be too large
        // for text outside ASCII.
        sel_start_ = sel_end_ = int(utf8_to_chars(edit_).size());
    }
    std::string edit_;
    bool dropped_ = false;
    int sel_start_ = 0, sel_end_ = 0;
    // 0 means that no height was set and the number of items decides.
    int drop_height_ = 0;
    int field_height_ = 0;
    std::vector<int> tabs_;
};

// --- statics, scroll bars, spin boxes, dates ---------------------------------

class HStatic : public StaticPeer {
  public:
    HStatic(Ui& ui, Hwnd parent, std::uint32_t id, Rect rect, std::uint32_t style, std::string text)
        : StaticPeer(ui, PeerKind::static_text, parent, id, rect, style), text_(std::move(text)) {}
    std::string text() const override { return alive() ? text_ : std::string(); }
    bool set_text(const std::string& text) override {
        if (!alive()) return false;
        text_ = text;
        return true;
    }
    bool user_click() override {
        if (!alive()) return false;
        // The owner hears of a click only if the control was made with SS_NOTIFY. The call answers
        // true either way, as the click itself took place.
        if (style() & SS_NOTIFY) post_command(STN_CLICKED);
        return true;
    }
    bool set_picture(Icon icon, SharedImage image) override {
        // Only a static of the icon type takes a picture; a text one refuses.
        if (!alive() || (style() & SS_TYPEMASK) != SS_ICON) return false;
        icon_ = icon;
        image_ = std::move(image);
        return true;
    }
    Icon picture(SharedImage* image) const override {
        // The image is optional: a caller that wants only the stock icon passes null.
        if (image) *image = image_;
        return icon_;
    }

  private:
    std::string text_;
    Icon icon_ = Icon::none;
    SharedImage image_;
};

// Keeps the position between min_ and top() at all times: each change of the range, the page or
// the position ends in the same clamp. Program calls are silent, while the user's scrolling posts
// the code together with the position already reached.
class HScrollBar : public ScrollBarPeer {
  public:
    HScrollBar(Ui& ui, Hwnd parent, std::uint32_t id, Rect rect, std::uint32_t style)
        : ScrollBarPeer(ui, PeerKind::scroll_bar, parent, id, rect, style) {}
    bool set_range(int min, int max) override {
        if (!alive() || max < min) return false;
        min_ = min;
        max_ = max;
        // The old position may lie outside the new range and is drawn to the nearer end, without a
        // notification.
        pos_ = std::clamp(pos_, min_, top());
        return true;
    }
    bool range(int& min, int& max) const override {
        if (!alive()) return false;
        min = min_;
        max = max_;
        return true;
    }
    bool set_page(int page) override {
        if (!alive() || page < 0) return false;
        page_ = page;
        // A larger page lowers the last reachable position, so the position has to be fitted
        // again.
        pos_ = std::clamp(pos_, min_, top());
        return true;
    }
    int page() const override { return alive() ? page_ : -1; }
    bool set_page_step(int positions) override {
        if (!alive() || positions < 0) return false;
        page_step_ = positions;
        return true;
    }
    int page_step() const override { return alive() ? page_step_ : -1; }
    bool set_pos(int pos) override {
        if (!alive()) return false;
        pos_ = std::clamp(pos, min_, top());
        return true;
    }
    int pos() const override { return alive() ? pos_ : -1; }
    bool user_scroll(std::uint32_t code) override {
        if (!alive() || !ui_.is_window_enabled(hwnd())) return false;
        // A proportional bar pages by its page size, another by the page step set, and one with
        // neither by 1.
        int step = std::max(1, page_ > 0 ? page_ : page_step_);
        switch (code) {
        case SB_LINEUP: pos_ -= 1; break;
        case SB_LINEDOWN: pos_ += 1; break;
        case SB_PAGEUP: pos_ -= step; break;
        case SB_PAGEDOWN: pos_ += step; break;
        case SB_TOP: pos_ = min_; break;
        case SB_BOTTOM: pos_ = top(); break;
        default: return false;
        }
        // One clamp for all the codes, so the steps above may overshoot. At an end the position
        // stays, but the scroll is posted all the same.
        pos_ = std::clamp(pos_, min_, top());
        post_scroll(code, pos_);
        // Closes the action as the release of the mouse does, so an owner that waits for the end
        // of scrolling gets it for a single step too.
        post_scroll(SB_ENDSCROLL, pos_);
        return true;
    }
    bool user_track(int pos) override {
        if (!alive() || !ui_.is_window_enabled(hwnd())) return false;
        int to = std::clamp(pos, min_, top());
        // Dragging to the place where the thumb stands posts nothing, so calls in a row give one
        // SB_THUMBTRACK for each real move.
        if (to != pos_) {
            pos_ = to;
            post_scroll(SB_THUMBTRACK, pos_);
        }
        return true;
    }
    bool user_drag(int pos) override {
        if (!user_track(pos)) return false;
        // The final position is posted even when the thumb has not moved, since this stands for
        // letting it go.
        post_scroll(SB_THUMBPOSITION, pos_);
        post_scroll(SB_ENDSCROLL, pos_);
        return true;
    }

  protected:
    // With the focus, the keys scroll as the toolkit's bars do: Right and
    // Down step forward, Left and Up back, Page Down and Page Up by pages,
    // Home and End to the ends.
    bool on_message(std::uint32_t message, WParam w, LParam, LResult& result) override {
        if (message != WM_KEYDOWN) return false;
        std::uint32_t code = 0;
        switch (w) {
        case VK_LEFT:
        case VK_UP: code = SB_LINEUP; break;
        case VK_RIGHT:
        case VK_DOWN: code = SB_LINEDOWN; break;
        case VK_PRIOR: code = SB_PAGEUP; break;
        case VK_NEXT: code = SB_PAGEDOWN; break;
        case VK_HOME: code = SB_TOP; break;
        case VK_END: code = SB_BOTTOM; break;
        default: return false;
        }
        // The answer is not used: a disabled bar does not scroll, but the key still counts as
        // handled.
        user_scroll(code);
        result = 0;
        return true;
    }

  private:
    // The page takes up the end of the range: 0 to 100 with a page of 10 ends at 91, where the
    // page covers 91 to 100. A page larger than the range would give less than min_, so min_ is
    // the floor, which also keeps the bounds of the clamps in order.
    int top() const { return std::max(min_, page_ > 0 ? max_ - page_ + 1 : max_); }
    int min_ = 0, max_ = 100, page_ = 0, page_step_ = 0, pos_ = 0;
};

// Holds a text and the state of its arrows, but no number. The arrows and the wheel only post
// scroll codes, and the text stays as it is until the program sets a new one or the user types.
class HSpin : public SpinPeer {
  public:
    HSpin(Ui& ui, Hwnd parent, std::uint32_t id, Rect rect, std::uint32_t style)
        : SpinPeer(ui, PeerKind::spin_box, parent, id, rect, style), read_only_((style & ES_READONLY) != 0) {}
    std::string text() const override { return alive() ? chars_to_utf8(text_) : std::string(); }
    bool set_text(const std::string& text) override {
        if (!alive()) return false;
        text_ = utf8_to_chars(text);
        // The caret goes to the end with nothing selected; typing then adds to the text.
        caret_ = anchor_ = size();
        return true;
    }
    bool selection(int& start, int& end) const override {
        if (!alive()) return false;
        start = std::min(anchor_, caret_);
        end = std::max(anchor_, caret_);
        return true;
    }
    bool select_all() override {
        if (!alive()) return false;
        anchor_ = 0;
        caret_ = size();
        return true;
    }
    bool read_only() const override { return alive() && read_only_; }
    bool set_read_only(bool on) override {
        if (!alive()) return false;
        read_only_ = on;
        return true;
    }
    bool arrows_greyed() const override { return alive() && greyed_; }
    bool set_arrows_greyed(bool on) override {
        if (!alive()) return false;
        greyed_ = on;
        return true;
    }
    int pressed() const override { return alive() ? pressed_ : -1; }
    bool user_type(const std::string& text) override {
        if (!alive() || !ui_.is_window_enabled(hwnd())) return false;
        // Sends the keys to the window with the focus and does not take the focus itself. The text
        // changes once the control handles the characters, and the read-only state is checked
        // there.
        for (char32_t c : utf8_to_chars(text)) {
            const std::uint32_t vk = c == U'\b' ? VK_BACK : (c >= U'0' && c <= U'9') ? std::uint32_t(c) : 0;
            ui_.input_key(vk, true, c < 0x10000 ? host_ansi_byte(char16_t(c)) : '?');
            ui_.input_key(vk, false);
        }
        return true;
    }
    bool user_press(bool up) override {
        // One arrow at a time: a second press before the release is refused, so presses and
        // releases stay in pairs.
        if (!alive() || !ui_.is_window_enabled(hwnd()) || pressed_ >= 0) return false;
        // 1 is the up arrow, 0 the down arrow and -1 none, so a test for a pressed arrow must be
        // >= 0 and not a plain truth test.
        pressed_ = up ? 1 : 0;
        post_scroll(up ? SB_LINEUP : SB_LINEDOWN, 0);
        return true;
    }
    bool user_release(bool over) override {
        if (!alive() || pressed_ < 0) return false;
        // Remembered before it is cleared, because the last message still names the arrow.
        // SB_ENDSCROLL comes with each release, and SB_THUMBPOSITION with 1 or 0 follows only for
        // a release over the arrow.
        const int was = pressed_;
        pressed_ = -1;
        post_scroll(SB_ENDSCROLL, 0);
        if (over) post_scroll(SB_THUMBPOSITION, was);
        return true;
    }
    bool user_wheel(int notches) override {
        if (!alive() || !ui_.is_window_enabled(hwnd()) || notches == 0) return false;
        if (ui_.get_focus() != hwnd()) {
            pass_wheel(ui_, hwnd(), notches);
            return true;
        }
        // The number of notches goes where a position would, kept within what a signed 16-bit
        // number holds; its sign tells the direction.
        return post_scroll(SB_THUMBTRACK, std::clamp(notches, -32768, 32767));
    }

  protected:
    // The window's keys: a character types over the selection (Backspace
    // deletes it, or before the caret), Delete, Left, Right, Home and End
    // act as keys, Ctrl+A selects the whole text.
    bool on_message(std::uint32_t message, WParam w, LParam, LResult& result) override {
        if (!ui_.is_window_enabled(hwnd())) return false;
        if (message == WM_CHAR) {
            result = 0;
            const char32_t c = host_ansi_char(static_cast<std::uint8_t>(w));
            // A read-only box and the control characters use up the message without a change;
            // Backspace alone gets through.
            if (read_only_ || (c < U' ' && c != U'\b')) return true;
            // Typing replaces the selection, so that goes first. If there was one, Backspace has
            // done its work with this and must not take another character.
            const bool selected = erase_selection();
            if (c == U'\b' && !selected) {
                if (caret_ == 0) return true;
                text_.erase(static_cast<std::size_t>(--caret_), 1);
            } else if (c != U'\b') {
                // Inserts at the old caret and then steps over the new character: "125" with the
                // caret at 2 and a '3' typed becomes "1235" with the caret at 3.
                text_.insert(static_cast<std::size_t>(caret_++), 1, c);
            }
            anchor_ = caret_;
            post_command(EN_CHANGE);
            return true;
        }
        if (message != WM_KEYDOWN) return false;
        const int from = std::min(anchor_, caret_), to = std::max(anchor_, caret_);
        switch (w) {
        // With a selection, Left goes to its start and Right to its end; only without one does the
        // caret step. Shift makes no difference here, as the anchor follows the caret below.
        case VK_LEFT: caret_ = from != to ? from : std::max(0, caret_ - 1); break;
        case VK_RIGHT: caret_ = from != to ? to : std::min(size(), caret_ + 1); break;
        case VK_HOME: caret_ = 0; break;
        case VK_END: caret_ = size(); break;
        case VK_DELETE:
            // Nothing selected and nothing behind the caret means nothing to delete, so no
            // EN_CHANGE is posted.
            if (read_only_ || (from == to && caret_ == size())) break;
            if (!erase_selection()) text_.erase(static_cast<std::size_t>(caret_), 1);
            post_command(EN_CHANGE);
            break;
        case 'A':
            if (ui_.get_key_state(VK_CONTROL) & 0x8000) select_all();
            // Leaves before the line below the switch, which would put the anchor on the caret and
            // undo the selection just made.
            return false;
        default: return false;
        }
        // The moving and deleting keys all end with no selection.
        anchor_ = caret_;
        return false;  // the default handling too (F1 asks for help)
    }

  private:
    int size() const { return static_cast<int>(text_.size()); }
    // The selected text removed, the caret where it began; false when
    // nothing was selected.
    bool erase_selection() {
        const int from = std::min(anchor_, caret_), to = std::max(anchor_, caret_);
        // The answer lets the callers choose between deleting the selection and deleting a single
        // character.
        if (from == to) return false;
        text_.erase(static_cast<std::size_t>(from), static_cast<std::size_t>(to - from));
        caret_ = anchor_ = from;
        return true;
    }
    std::u32string text_;
    // The caret, and the other end of the selection (the caret's place
    // when nothing is selected).
    int caret_ = 0;
    int anchor_ = 0;
    bool read_only_;
    bool greyed_ = false;
    int pressed_ = -1;
};

// The date always lies between min_ and max_. Comparisons and steps go through day numbers, so the
// lengths of months and leap years need no care here.
class HDate : public DatePeer {
  public:
    HDate(Ui& ui, Hwnd parent, std::uint32_t id, Rect rect, std::uint32_t style)
        : DatePeer(ui, PeerKind::date_field, parent, id, rect, style) {}
    bool set_date(const Date& date) override {
        if (!alive() || !valid_date(date)) return false;
        // A valid date outside the range is taken as the nearest end, not refused, and nothing is
        // posted. Only a date that is not in the calendar gives false.
        date_ = from_day_number(std::clamp(day_number(date), day_number(min_), day_number(max_)));
        return true;
    }
    Date date() const override { return alive() ? date_ : Date{0, 0, 0}; }
    bool set_range(const Date& min, const Date& max) override {
        if (!alive() || !valid_date(min) || !valid_date(max) || day_number(max) < day_number(min)) return false;
        min_ = min;
        max_ = max;
        // The new ends are stored first, so setting the present date again draws it into the new
        // range.
        return set_date(date_);
    }
    bool user_step_days(int days) override {
        if (!alive() || !ui_.is_window_enabled(hwnd())) return false;
        // From 1 January 2000 a step of -1 gives day 10956, which is 31 December 1999. A step over
        // an end of the range stops at that end.
        Date to = from_day_number(std::clamp(day_number(date_) + days, day_number(min_), day_number(max_)));
        // A step that is held at the end of the range is still an accepted action, but changes
        // nothing and so posts nothing.
        if (to == date_) return true;
        date_ = to;
        post_notify(DTN_DATETIMECHANGE);
        return true;
    }
    bool user_click() override {
        if (!alive() || !ui_.is_window_enabled(hwnd())) return false;
        take_focus();
        return true;
    }

  private:
    Date date_{2000, 1, 1};
    Date min_{1752, 9, 14};
    Date max_{9999, 12, 31};
};

// --- tabs and tables ---------------------------------------------------------

class HTabBar : public TabBarPeer {
  public:
    HTabBar(Ui& ui, Hwnd parent, std::uint32_t id, Rect rect, std::uint32_t style)
        : TabBarPeer(ui, PeerKind::tab_bar, parent, id, rect, style) {}
    int insert(int index, const std::string& text) override {
        if (!alive() || index < -1 || index > count()) return -1;
        // -1 means at the end; it is turned into a real index before the tabs or the current one
        // are touched.
        if (index == -1) index = count();
        // A change still waiting for the owner names its tab by index, which may mean another tab
        // once one is inserted.
        drop_request();
        tabs_.insert(tabs_.begin() + index, text);
        // The first tab becomes the current one without being chosen. Later, a tab put in at or
        // before the current one pushes it on, so that the same tab stays current: with 1 current,
        // an insertion at 0 makes it 2.
        if (current_ < 0) current_ = 0;
        else if (index <= current_ && count() > 1) ++current_;
        return index;
    }
    bool remove(int index) override {
        if (!alive() || index < 0 || index >= count()) return false;
        drop_request();
        tabs_.erase(tabs_.begin() + index);
        // Runs after the erase, so count() is the new number. With three tabs and 2 current,
        // removing 0 or 2 gives 1. With 1 current, removing 1 leaves the index, and the tab that
        // followed becomes current. Removing the only tab gives -1.
        if (current_ > index || current_ >= count()) --current_;
        if (current_ < 0 && count() > 0) current_ = 0;
        return true;
    }
    int count() const override { return alive() ? static_cast<int>(tabs_.size()) : -1; }
    std::string tab_text(int index) const override {
        return alive() && index >= 0 && index < count() ? tabs_[static_cast<std::size_t>(index)] : std::string();
    }
    int current() const override { return alive() ? current_ : -1; }
    bool set_current(int index) override {
        if (!alive() || index < 0 || index >= count()) return false;
        // A change set by the program goes ahead of one the owner has not answered yet.
        drop_request();
        current_ = index;
        return true;
    }
    bool user_select(int index) override {
        if (!alive() || index < 0 || index >= count() || !ui_.is_window_enabled(hwnd())) return false;
        take_focus();
        // The tab that is current already needs nobody's leave, and nothing is asked.
        if (index == current_) return true;
        // The tab changes when the owner allows it.
        return request(index);
    }
    bool set_text(int index, const std::string& text) override {
        if (!alive() || index < 0 || index >= count()) return false;
        tabs_[static_cast<std::size_t>(index)] = text;
        return true;
    }
    // The tabs lie where tab_layout.h puts them: each as wide as its text
    // (7 pixels a character, the '&' of a mnemonic not shown, and 6 pixels
    // each side) or as the width set, 20 pixels high or as set.
    Rect tab_rect(int index) const override {
        if (!alive() || index < 0 || index >= count()) return Rect{};
        return layout().tabs[static_cast<std::size_t>(index)];
    }
    int rows() const override { return alive() && count() > 0 ? layout().rows : 0; }
    bool set_tab_size(int width, int height) override {
        if (!alive() || width < 0 || height < 0) return false;
        width_ = width;
        height_ = height;
        return true;
    }

  private:
    TabLayout layout() const {
        // Worked out anew at each call from the texts, the sizes and the client area, so none of
        // the setters has a stored layout to bring up to date.
        TabLayoutIn in;
        const Rect r = ui_.get_client_rect(hwnd());
        in.width = r.right - r.left;
        for (int i = 0; i < count(); ++i) in.natural.push_back(tab_width(i));
        in.height = height_ > 0 ? height_ : 20;
        in.fixed_width = width_;
        in.style = style();
        in.current = current_;
        // No scroll buttons: one row too long shows from the first tab
        // that keeps the current one in view.
        in.first = tab_first_shown(in);
        return lay_out_tabs(in);
    }
    int tab_width(int index) const {
        const std::string& t = tabs_[static_cast<std::size_t>(index)];
        int shown = 0;
        for (std::size_t i = 0; i < t.size(); ++i)
            if (t[i] != '&' || (i + 1 < t.size() && t[i + 1] == '&' && ++i)) ++shown;
        // "&File" shows four characters and is 12 + 28 = 40 wide. In "A&&B" the doubled sign shows
        // as one, which makes three characters and 33. A single '&' at the end shows nothing.
        return 12 + 7 * shown;
    }
    std::vector<std::string> tabs_;
    int current_ = -1;
    int width_ = 0;
    int height_ = 0;
};

// Works in two ways. As a list of rows it keeps the current and the top row itself; when cells()
// says that it is a grid of cells, the same calls go to the grid state of the base class, and
// current_ and top_ here are not used.
class HTable : public TablePeer {
  public:
    HTable(Ui& ui, Hwnd parent, std::uint32_t id, Rect rect, std::uint32_t style)
        : TablePeer(ui, PeerKind::table, parent, id, rect, style) {}
    bool set_model(const TableModel* model) override {
        if (!alive()) return false;
        // Kept as a plain pointer in both places, so the model must outlive its use here. Null is
        // allowed and counts as a table without rows. The reset follows because the old row
        // indexes mean nothing in the new model.
        model_ = model;
        grid_model_ = model;
        return model_reset();
    }
    bool model_reset() override {
        if (!alive()) return false;
        if (cells()) return model_changed();
        current_ = -1;
        top_ = 0;
        return true;
    }
    int current_row() const override {
        if (cells()) return alive() ? grid().current_row() : -1;
        return alive() ? current_ : -1;
    }
    bool set_current_row(int row) override {
        // A grid has a current cell, so changing the row keeps the column.
        if (cells()) return set_current_cell(row, current_column());
        if (!alive() || row < -1 || row >= rows()) return false;
        current_ = row;
        return true;
    }
    int top_row() const override {
        if (cells()) return alive() ? grid().top_row() : -1;
        return alive() ? top_ : -1;
    }
    bool set_top_row(int row) override {
        if (cells()) return alive() && grid().set_top_row(row, grid_area());
        if (!alive() || row < 0 || row >= rows()) return false;
        // The last page stays filled: with 20 rows and 5 shown, a top row of 18 becomes 15.
        top_ = std::min(row, std::max(0, rows() - shown()));
        return true;
    }
    bool user_click(int row, int column) override {
        if (cells()) return user_click_cell(row, column, {});
        // The column must exist in the model, but in this mode it is only checked: the row alone
        // becomes current.
        if (!alive() || row < 0 || row >= rows() || column < 0 || !model_ || column >= model_->columns()) return false;
        take_focus();
        // The press moves the current row, the release is the click.
        if (row != current_) {
            current_ = row;
            post_notify(LVN_ITEMCHANGED);
        }
        // Posted after LVN_ITEMCHANGED, so the owner knows the new row when the click comes. On
        // the row that is current already, the click comes alone.
        post_notify(NM_CLICK);
        return true;
    }
    bool user_double_click(int row, int column) override {
        if (!user_click(row, column)) return false;
        post_notify(NM_DBLCLK);
        return true;
    }

  protected:
    // The input a user gives the window (the pointer, the keys) reaches
    // a grid of cells as it reaches the toolkit's.
    bool on_message(std::uint32_t message, WParam w, LParam l, LResult& result) override {
        return cells() && grid_message(message, w, l, result);
    }

  private:
    int rows() const { return model_ ? model_->rows() : 0; }
    // Rows below the header line.
    int shown() const { return std::max(1, ui_.get_client_rect(hwnd()).height() / kRowHeight - 1); }
    const TableModel* model_ = nullptr;
    int current_ = -1;
    int top_ = 0;
};

// --- menus -------------------------------------------------------------------

MenuView::Item* find_item(std::vector<MenuView::Item>& items, std::uint32_t id) {
    for (auto& item : items) {
        // Goes through the popups depth first and finds commands only; a popup's own item is
        // passed over even if its number matches. The pointer leads into the given items and lasts
        // until they are replaced.
        if (item.is_popup) {
            if (auto* found = find_item(item.popup, id)) return found;
        } else if (!item.separator && item.id == id) {
            return &item;
        }
    }
    return nullptr;
}

// An item of a menu or of the popups inside it: a command by its id, or
// (`popup`) the item that opens the popup with that handle.
const MenuView::Item* find_entry(const std::vector<MenuView::Item>& items, std::uint32_t which, bool popup) {
    for (const auto& item : items) {
        // Ids and handles are numbers of two kinds that may be equal, so `popup` says which is
        // meant. A popup's own item is tested before those inside it.
        if (item.is_popup) {
            if (popup && item.handle == which) return &item;
            if (const auto* found = find_entry(item.popup, which, popup)) return found;
        } else if (!popup && !item.separator && item.id == which) {
            return &item;
        }
    }
    return nullptr;
}

// The user's place in an open menu, told to the owner.
void tell_select(Ui& ui, Hwnd owner, const MenuView::Item& item) {
    // Sent, not posted, so the owner has dealt with it before the user's next step.
    ui.send_message(owner, WM_MENUSELECT, menu_select_wparam(item), menu_select_lparam(item));
}

// The access key of an item's text ("&F" in "&File"), upper case; 0 for
// none.
char access_key(const std::string& text) {
    for (std::size_t i = 0; i + 1 < text.size(); ++i)
        if (text[i] == '&') {
            // A doubled '&' is a sign to be shown and not a mark, so both are skipped and the
            // search goes on: "R&&D &Tools" gives 'T'.
            if (text[i + 1] != '&') return static_cast<char>(std::toupper(static_cast<unsigned char>(text[i + 1])));
            ++i;
        }
    return 0;
}

// Named ahead because the list below holds pointers to bars and stands before the class.
class HMenuBar;
// The live bars, for the back end's keyboard calls about a window.
std::vector<HMenuBar*>& menu_bars() {
    // Made at its first use and then shared. It does not own the bars; each one enters and removes
    // itself.
    static std::vector<HMenuBar*> bars;
    return bars;
}

// Follows a menu loop with four pieces of state: whether a menu is open, whether the keyboard is
// on the bar, the highlighted title and the highlighted row. The keyboard path and the user_ calls
// share user_open, user_choose and end_loop, so the owner gets the same messages from both.
class HMenuBar : public MenuBarPeer {
  public:
    HMenuBar(Ui& ui, Hwnd parent, std::uint32_t id, Rect rect)
        : MenuBarPeer(ui, PeerKind::menu_bar, parent, id, rect, WS_VISIBLE) {
        menu_bars().push_back(this);
    }
    // Must be taken out of the list here, or the search for a window's bar would follow a pointer
    // to a dead object.
    ~HMenuBar() override { std::erase(menu_bars(), this); }
    bool shown_in(Hwnd top) const {
        // The bar may sit deeper in the window, so the top-level window is compared and not the
        // parent. A hidden or disabled bar does not count as shown.
        return alive() && ui_.get_top_level(hwnd()) == top && ui_.is_window_visible(hwnd()) &&
               ui_.is_window_enabled(hwnd());
    }

    // The keyboard on the bar (Alt tapped alone, F10): a title highlighted
    // and then its menu open with a row highlighted, as the user walks
    // them with the keys.
    bool keyboard(bool enter) {
        if (!enter) {
            // Closing an open menu tells the owner; with only a title highlighted there is nothing
            // to close, and no message goes out.
            if (open_) end_loop();
            keys_ = false;
            return true;
        }
        if (keys_) return true;
        // Starts before the first title, so the first enabled one is highlighted. A bar without an
        // enabled title refuses the keyboard and stays unchanged.
        hot_ = step_title(-1, +1);
        if (hot_ < 0) return false;
        keys_ = true;
        return true;
    }
    bool has_keyboard() const { return alive() && keys_; }
    void key(std::uint32_t vk, std::uint32_t character) {
        if (!has_keyboard()) return;
        // Upper case to match access_key. A key without a character gives 0, which the tests
        // against ' ' below keep from matching an item without an access key.
        const char typed = static_cast<char>(std::toupper(static_cast<int>(character & 0xFF)));
        if (!open_) {
            switch (vk) {
            case VK_LEFT:
            // With no menu open, the highlight moves without a message to the owner.
            case VK_RIGHT: hot_ = step_title(hot_, vk == VK_LEFT ? -1 : +1); return;
            case VK_DOWN:
            case VK_UP:
            case VK_RETURN: open_hot(); return;
            case VK_ESCAPE: keys_ = false; return;
            default: break;
            }
            const std::vector<const MenuView::Item*> titles = this->titles();
            for (std::size_t i = 0; typed > ' ' && i < titles.size(); ++i)
                if (titles[i]->enabled && access_key(titles[i]->text) == typed) {
                    // The letter both highlights the title and opens its menu, so the keys that
                    // follow go to the rows of that menu.
                    hot_ = static_cast<int>(i);
                    open_hot();
                    return;
                }
            return;
        }
        const MenuView::Item* title = hot_title();
        // The owner may have set a shorter menu while this one was open; then there is no title to
        // work on and the key is dropped.
        if (title == nullptr) return;
        const std::vector<MenuView::Item>& rows = title->popup;
        switch (vk) {
        case VK_DOWN:
        case VK_UP: select_row(step_row(rows, row_, vk == VK_UP ? -1 : +1)); return;
        case VK_LEFT:
        case VK_RIGHT:
            // The next menu along the bar opens in its place.
            hot_ = step_title(hot_, vk == VK_LEFT ? -1 : +1);
            // The loop is not ended in between, so the owner gets WM_INITMENUPOPUP for the next
            // menu, but no second WM_INITMENU and no closing message.
            open_hot();
            return;
        case VK_ESCAPE:
            // The menu closes; the bar keeps the keyboard, its title
            // highlighted.
            end_loop();
            return;
        case VK_RETURN:
            // Without a highlighted row Enter does nothing, and the menu stays open.
            if (row_ >= 0 && row_ < static_cast<int>(rows.size())) choose(rows[static_cast<std::size_t>(row_)]);
            return;
        default: break;
        }
        // The access keys of disabled rows do not count. The first row that matches is chosen,
        // even where two share a letter.
        for (const MenuView::Item& item : rows)
            if (typed > ' ' && !item.separator && item.enabled && access_key(item.text) == typed) {
                choose(item);
                return;
            }
    }

    bool set_menu(const MenuView& menu) override {
        if (!alive()) return false;
        // Replaces the stored copy only. An open menu stays open and the highlight keeps its
        // number, which is why users of that number check it against the new titles.
        menu_ = menu;
        return true;
    }
    bool user_select(std::uint32_t id) override { return select(id, false); }
    bool user_select_popup(std::uint32_t handle) override { return select(handle, true); }
    bool user_open_submenu(std::uint32_t handle) override {
        if (!alive() || !open_) return false;
        // Looks inside the titles' menus and not at the titles themselves, which user_open opens.
        for (const MenuView::Item& item : menu_.items)
            if (item.is_popup && open_submenu(item.popup, handle)) return true;
        return false;
    }
    bool user_close() override {
        if (!alive() || !open_) return false;
        // Unlike Escape, which leaves a title highlighted, this also takes the keyboard off the
        // bar.
        keys_ = false;
        end_loop();
        return true;
    }
    bool user_help() override {
        if (!alive() || !open_) return false;
        // The menu closes only if the owner's answer asks for it; the call counts as done either
        // way.
        if (send_menu_item_help(ui_, owner())) end_loop();
        return true;
    }
    MenuView menu() const override { return alive() ? menu_ : MenuView{}; }
    bool set_item_state(std::uint32_t id, bool enabled, bool checked) override {
        MenuView::Item* item = alive() ? find_item(menu_.items, id) : nullptr;
        if (!item) return false;
        item->enabled = enabled;
        item->checked = checked;
        return true;
    }
    bool user_open(int index) override {
        if (!alive() || index < 0) return false;
        int place = 0;
        for (const MenuView::Item& item : menu_.items) {
            if (!item.is_popup) continue;
            // The index counts the titles that open a menu, disabled ones too, and passes over
            // plain commands on the bar. With File, a command and Help, index 1 is Help.
            if (place++ != index) continue;
            if (!item.enabled) return false;
            // The first popup starts the menu loop.
            if (!open_) ui_.send_message(owner(), WM_INITMENU, 0, 0);
            open_ = true;
            ui_.send_message(owner(), WM_INITMENUPOPUP, 0, static_cast<LParam>(index));
            return true;
        }
        return false;
    }
    bool user_choose(std::uint32_t id) override {
        MenuView::Item* item = alive() ? find_item(menu_.items, id) : nullptr;
        // Works with no menu open too. A disabled item is refused and the loop goes on.
        if (!item || !item->enabled) return false;
        keys_ = false;
        // The closing message is sent before WM_COMMAND is posted, so the owner has left the menu
        // by the time it acts on the command.
        end_loop();
        return post_owner(WM_COMMAND, id & 0xFFFF, 0);
    }

  private:
    // The bar's titles that open a menu, in the order user_open counts.
    std::vector<const MenuView::Item*> titles() const {
        std::vector<const MenuView::Item*> out;
        for (const MenuView::Item& item : menu_.items)
            if (item.is_popup) out.push_back(&item);
        return out;
    }
    // The next enabled title from `from` in direction `by`, round the
    // bar; -1 when none is.
    int step_title(int from, int by) const {
        const std::vector<const MenuView::Item*> titles = this->titles();
        const int n = static_cast<int>(titles.size());
        for (int i = 1; i <= n; ++i) {
            // Adding 2 * n keeps the sum from going negative, as % would keep the sign: `from` is
            // at least -1 and the step at least -n. With three titles, one step back from 0 gives
            // (0 - 1 + 6) % 3 = 2, and one forward from -1 gives 0. An empty bar skips the loop
            // and so the division by 0.
            const int at = ((from < 0 && by > 0 ? -1 : from) + by * i + 2 * n) % n;
            if (titles[static_cast<std::size_t>(at)]->enabled) return at;
        }
        return -1;
    }
    static int step_row(const std::vector<MenuView::Item>& rows, int from, int by) {
        // Goes round as step_title does, but passes over separators as well as disabled rows.
        const int n = static_cast<int>(rows.size());
        for (int i = 1; i <= n; ++i) {
            const int at = ((from < 0 && by > 0 ? -1 : from) + by * i + 2 * n) % n;
            const MenuView::Item& item = rows[static_cast<std::size_t>(at)];
            if (!item.separator && item.enabled) return at;
        }
        return -1;
    }
    // The highlighted title's menu opens from the keyboard with its first
    // row highlighted.
    // The highlighted title (the menu may have been set anew since).
    const MenuView::Item* hot_title() const {
        const std::vector<const MenuView::Item*> titles = this->titles();
        return hot_ >= 0 && hot_ < static_cast<int>(titles.size()) ? titles[static_cast<std::size_t>(hot_)] : nullptr;
    }
    void open_hot() {
        if (hot_ < 0 || !user_open(hot_)) return;
        // Looked up only after user_open, whose messages may have led the owner to set a new menu.
        const MenuView::Item* title = hot_title();
        row_ = -1;
        if (title != nullptr) select_row(*title, step_row(title->popup, -1, +1));
    }
    void select_row(int row) {
        if (const MenuView::Item* title = hot_title()) select_row(*title, row);
    }
    void select_row(const MenuView::Item& title, int row) {
        // -1 from step_row, for a menu without a row to highlight, ends here: the highlight stays
        // as it was and no message is sent.
        if (row < 0 || !open_ || row >= static_cast<int>(title.popup.size())) return;
        row_ = row;
        tell_select(ui_, owner(), title.popup[static_cast<std::size_t>(row)]);
    }
    void choose(const MenuView::Item& item) {
        if (item.is_popup || item.separator) return;
        // Copied first, since the item lies in the stored menu and the closing message gives the
        // owner a chance to replace that. user_choose then looks the id up again.
        const std::uint32_t id = item.id;
        keys_ = false;
        user_choose(id);
    }
    // Opens the submenu `handle` among `items` or the submenus inside them.
    bool open_submenu(const std::vector<MenuView::Item>& items, std::uint32_t handle) {
        for (std::size_t place = 0; place < items.size(); ++place) {
            const MenuView::Item& item = items[place];
            if (!item.is_popup) continue;
            if (item.handle == handle) {
                // A disabled submenu is found but does not open, and the owner is not told.
                if (!item.enabled) return false;
                // The place counts all the items of that menu, separators too, while user_open
                // counts only the titles that open a menu.
                ui_.send_message(owner(), WM_INITMENUPOPUP, handle, static_cast<LParam>(place));
                return true;
            }
            if (open_submenu(item.popup, handle)) return true;
        }
        return false;
    }
    bool select(std::uint32_t which, bool popup) {
        // Only an item of an open menu can be pointed at. A disabled one can be, too: the message
        // goes out whatever its state.
        const MenuView::Item* item = alive() && open_ ? find_entry(menu_.items, which, popup) : nullptr;
        if (!item) return false;
        tell_select(ui_, owner(), *item);
        return true;
    }
    void end_loop() {
        row_ = -1;
        // The exchange clears the flag before the message goes out and lets it go out once for
        // each loop, so callers may end a loop that is not running.
        if (!std::exchange(open_, false)) return;
        ui_.send_message(owner(), WM_MENUSELECT, menu_closed_wparam(), 0);
    }
    MenuView menu_;
    bool open_ = false;  // a popup of the bar is open: the menu loop runs
    bool keys_ = false;  // the bar has the keyboard
    int hot_ = -1;       // its highlighted title (among those of titles())
    int row_ = -1;       // the highlighted row of the menu open from there
};

// A menu by itself, open from popup() until a choice or a dismissal. It has no place on a screen
// here, so the point given is not used.
class HPopup : public PopupMenuPeer {
  public:
    HPopup(Ui& ui, Hwnd owner) : PopupMenuPeer(ui, PeerKind::popup_menu, owner, 0, Rect{}, 0) {}
    bool set_menu(const MenuView& menu) override {
        if (!alive()) return false;
        menu_ = menu;
        return true;
    }
    bool popup(Point) override {
        // An empty menu does not open, so there is no shown state without something to choose.
        if (!alive() || menu_.items.empty()) return false;
        shown_ = true;
        return true;
    }
    bool shown() const override { return alive() && shown_; }
    bool user_choose(std::uint32_t id) override {
        // Unlike in the menu bar, the menu must be open for a choice.
        MenuView::Item* item = alive() && shown_ ? find_item(menu_.items, id) : nullptr;
        if (!item || !item->enabled) return false;
        shown_ = false;
        return post_owner(WM_COMMAND, id & 0xFFFF, 0);
    }
    bool user_dismiss() override {
        if (!alive() || !shown_) return false;
        // Closes without a message: a dismissed menu gives the owner no command.
        shown_ = false;
        return true;
    }
    bool user_select(std::uint32_t id) override {
        const MenuView::Item* item = alive() && shown_ ? find_entry(menu_.items, id, false) : nullptr;
        if (!item) return false;
        tell_select(ui_, owner(), *item);
        return true;
    }

  private:
    MenuView menu_;
    bool shown_ = false;
};

// --- bars, MDI areas, tool tips ----------------------------------------------

class HToolBar : public ToolBarPeer {
  public:
    HToolBar(Ui& ui, Hwnd parent, std::uint32_t id, Rect rect)
        : ToolBarPeer(ui, PeerKind::tool_bar, parent, id, rect, WS_VISIBLE) {}
    bool set_buttons(const std::vector<ToolButton>& buttons) override {
        if (!alive()) return false;
        buttons_ = buttons;
        images_.clear();
        // One place for each button, so held_ and buttons_ share their indexes. Images and held
        // controls belong to the old set and are forgotten, but a control that was hidden for the
        // bar is not shown again here.
        held_.assign(buttons.size(), kNoWindow);
        return true;
    }
    bool set_state(std::uint32_t id, bool enabled, bool checked) override {
        ToolButton* b = alive() ? find(id) : nullptr;
        if (!b) return false;
        b->enabled = enabled;
        b->checked = checked;
        return true;
    }
    bool checked(std::uint32_t id) const override {
        const ToolButton* b = alive() ? find(id) : nullptr;
        return b && b->checked;
    }
    bool hold(std::size_t index, ControlPeer& control) override {
        // A control takes the place of a separator, so no button is lost to it.
        if (!alive() || index >= buttons_.size() || buttons_[index].kind != ToolButton::kSeparator ||
            !control.alive())
            return false;
        // Only the handle is kept; the control still belongs to whoever made it and may end before
        // the bar.
        held_[index] = control.hwnd();
        // Its own window stays out of the way: the bar shows it.
        ui_.show_window(control.hwnd(), SW_HIDE);
        return true;
    }
    Hwnd held(std::size_t index) const override {
        // Asks whether the window still exists, so a control that has ended gives its place back
        // to the separator without a call to the bar.
        if (!alive() || index >= held_.size() || !ui_.is_window(held_[index])) return kNoWindow;
        return held_[index];
    }
    // Left to right across the bar's height: a button 24 wide, a separator
    // its width, a held control its window's.
    Rect item_rect(std::size_t index) const override {
        if (!alive() || index >= buttons_.size()) return Rect{};
        const Rect client = ui_.get_client_rect(hwnd());
        int x = 0, width = 0;
        for (std::size_t k = 0; k <= index; ++k) {
            // Adds the width of the item before, so x ends at the start of the one asked for. With
            // a button of 24, a separator of 8 and another button, the last lies from 32 to 56.
            x += width;
            if (held(k) != kNoWindow) width = ui_.get_window_rect_in_parent(held_[k]).width();
            else width = buttons_[k].kind == ToolButton::kSeparator ? buttons_[k].width : button_width_;
        }
        // One below the other across the bar's width when it stands.
        if (vertical_) return Rect{0, x, client.width(), x + width};
        return Rect{x, 0, x + width, client.height()};
    }
    bool set_vertical(bool vertical) override {
        if (!alive()) return false;
        vertical_ = vertical;
        return true;
    }
    bool user_click(std::uint32_t id) override {
        ToolButton* b = alive() ? find(id) : nullptr;
        if (!b || !b->enabled) return false;
        // Changed before the command is posted, so the owner finds the new check in checked().
        if (b->kind == ToolButton::kCheck) b->checked = !b->checked;
        // A tool bar's command names the button, as a menu's names its item.
        return post_owner(WM_COMMAND, (id & 0xFFFF) | (BN_CLICKED << 16), static_cast<LParam>(hwnd()));
    }
    bool set_button_size(Size size) override {
        if (!alive()) return false;
        // Only the width is kept, since the rectangles take the bar's own height; a width of 0 or
        // less brings back the default.
        button_width_ = size.cx > 0 ? size.cx : kToolButtonWidth;
        return true;
    }
    std::vector<ToolButton> buttons() const override { return alive() ? buttons_ : std::vector<ToolButton>{}; }
    bool set_image(std::uint32_t id, const ToolImage& image) override {
        if (!alive() || !find(id)) return false;
        images_[id] = image;
        return true;
    }
    ToolImage image(std::uint32_t id) const override {
        auto it = images_.find(id);
        // An image is given only for a button that is in the present set.
        return alive() && find(id) && it != images_.end() ? it->second : ToolImage{};
    }

  private:
    ToolButton* find(std::uint32_t id) {
        for (auto& b : buttons_)
            if (b.kind != ToolButton::kSeparator && b.id == id) return &b;
        return nullptr;
    }
    // Safe to share, because the search itself changes nothing; the const version hands the result
    // out as const again.
    const ToolButton* find(std::uint32_t id) const { return const_cast<HToolBar*>(this)->find(id); }
    std::vector<ToolButton> buttons_;
    std::vector<Hwnd> held_;
    int button_width_ = kToolButtonWidth;
    bool vertical_ = false;
    std::map<std::uint32_t, ToolImage> images_;
};

// Texts and styles lie in two lists of the same length, one entry for each pane, and the number of
// texts is the number of panes.
class HStatusBar : public StatusBarPeer {
  public:
    HStatusBar(Ui& ui, Hwnd parent, std::uint32_t id, Rect rect)
        : StatusBarPeer(ui, PeerKind::status_bar, parent, id, rect, WS_VISIBLE) {}
    bool set_panes(const std::vector<int>& widths) override {
        if (!alive() || widths.empty() || widths.size() > 255) return false;
        // The widths serve only for their number. Panes that remain keep their text, new ones
        // start empty, and all the styles go back to normal.
        texts_.resize(widths.size());
        styles_.assign(widths.size(), PaneStyle::normal);
        return true;
    }
    bool set_pane_style(int pane, PaneStyle style) override {
        if (!alive() || pane < 0 || pane >= pane_count()) return false;
        styles_[static_cast<std::size_t>(pane)] = style;
        return true;
    }
    PaneStyle pane_style(int pane) const override {
        return alive() && pane >= 0 && pane < pane_count() ? styles_[static_cast<std::size_t>(pane)]
                                                            : PaneStyle::normal;
    }
    int pane_count() const override { return alive() ? static_cast<int>(texts_.size()) : -1; }
    bool set_pane_text(int pane, const std::string& text) override {
        if (!alive() || pane < 0 || pane >= pane_count()) return false;
        texts_[static_cast<std::size_t>(pane)] = text;
        return true;
    }
    std::string pane_text(int pane) const override {
        return alive() && pane >= 0 && pane < pane_count() ? texts_[static_cast<std::size_t>(pane)] : std::string();
    }

  private:
    // Neither a string nor a pane style can be made from the number 1, so the braces here mean a
    // count: the bar starts with one pane in both lists.
    std::vector<std::string> texts_{1};
    std::vector<PaneStyle> styles_{1};
};

// Sub-windows are known by number, and several maps keep what is known of each one. A missing
// entry stands for the default: no hosted window, the restored state, the full frame, a close
// button shown. 0 means no sub-window.
class HMdi : public MdiAreaPeer {
  public:
    HMdi(Ui& ui, Hwnd parent, std::uint32_t id, Rect rect)
        : MdiAreaPeer(ui, PeerKind::mdi_area, parent, id, rect, WS_VISIBLE) {}
    int add_sub_window(const std::string& title) override {
        if (!alive()) return 0;
        // Counts up and is not wound back, so a number is not used again after its sub-window has
        // gone. The new one becomes active without a message.
        int n = ++counter_;
        subs_[n] = title;
        active_ = n;
        return n;
    }
    // The hosted window stays where the program puts it: without a
    // display there is no frame around it.
    int host(Hwnd window, const std::string& title) override {
        // The window must be a child of this area and not hosted yet, which keeps one window from
        // having two numbers.
        if (!alive() || !ui_.is_window(window) || ui_.get_parent(window) != hwnd() || number_of(window) != 0)
            return 0;
        const int n = add_sub_window(title);
        windows_[n] = window;
        // The frame styles are read once, as the window comes in; a later change of its style does
        // not alter what frame_style gives.
        frames_[n] = ui_.get_style(window) & kFrameStyles;
        return n;
    }
    Hwnd hosted(int number) const override {
        auto it = alive() ? windows_.find(number) : windows_.end();
        return it == windows_.end() ? kNoWindow : it->second;
    }
    int number_of(Hwnd window) const override {
        if (alive())
            for (auto& [n, w] : windows_)
                if (w == window) return n;
        return 0;
    }
    Rect frame_margins(int) const override { return Rect{}; }
    std::uint32_t frame_style(int number) const override {
        if (!alive() || !subs_.count(number)) return 0;
        auto it = frames_.find(number);
        // Without a hosted window there is no style to go by, and the frame has everything.
        return it == frames_.end() ? kFrameStyles : it->second;
    }
    bool set_close_button(int number, bool shown) override {
        if (!alive() || !subs_.count(number)) return false;
        if (shown)
            closeless_.erase(number);
        else
            closeless_.insert(number);
        return true;
    }
    bool close_button(int number) const override {
        return alive() && subs_.count(number) && !closeless_.count(number);
    }
    bool places_states() const override { return false; }
    bool set_state(int number, int show) override {
        if (!alive() || !subs_.count(number)) return false;
        // The program's change is only recorded; user_state is the one that tells the hosted
        // window.
        states_[number] = show;
        return true;
    }
    int state(int number) const override {
        auto it = alive() ? states_.find(number) : states_.end();
        return it == states_.end() ? SW_RESTORE : it->second;
    }
    bool user_state(int number, int show) override {
        // A frame without the button offers no such state.
        const std::uint32_t box = show == SW_SHOWMINIMIZED   ? WS_MINIMIZEBOX
                                  : show == SW_SHOWMAXIMIZED ? WS_MAXIMIZEBOX
                                                             : 0;
        // A state without a button of its own, such as restoring, has box 0 and passes the first
        // test, and set_state then refuses an unknown number. The button is checked first, so a
        // refused state is not recorded.
        if ((frame_style(number) & box) != box || !set_state(number, show)) return false;
        const Hwnd w = hosted(number);
        if (w == kNoWindow) return true;
        const WParam command = show == SW_SHOWMINIMIZED ? SC_MINIMIZE : show == SW_SHOWMAXIMIZED ? SC_MAXIMIZE : SC_RESTORE;
        // The hosted window learns of the change as it would from its own frame: by a posted
        // system command.
        return ui_.post_message(w, WM_SYSCOMMAND, command, 0);
    }
    bool remove_sub_window(int number) override {
        if (!alive() || subs_.erase(number) == 0) return false;
        windows_.erase(number);
        states_.erase(number);
        frames_.erase(number);
        closeless_.erase(number);
        // When the active one goes, the highest number left takes over, the one added last: with
        // 1, 2 and 3 and 2 active, removing 2 makes 3 active. With none left it is 0.
        if (active_ == number) active_ = subs_.empty() ? 0 : subs_.rbegin()->first;
        return true;
    }
    std::vector<int> sub_windows() const override {
        std::vector<int> out;
        if (alive())
            for (auto& [n, t] : subs_) out.push_back(n);
        return out;
    }
    std::string title(int number) const override {
        auto it = alive() ? subs_.find(number) : subs_.end();
        return it == subs_.end() ? std::string() : it->second;
    }
    bool set_title(int number, const std::string& title) override {
        auto it = alive() ? subs_.find(number) : subs_.end();
        if (it == subs_.end()) return false;
        it->second = title;
        return true;
    }
    int active() const override { return alive() ? active_ : 0; }
    bool activate(int number) override {
        if (!alive() || !subs_.count(number)) return false;
        active_ = number;
        return true;
    }
    bool tile() override { return alive(); }
    bool cascade() override { return alive(); }
    // No frame is drawn: the hosted window is all there is.
    Rect sub_window_rect(int number) const override {
        const Hwnd w = hosted(number);
        return w == kNoWindow ? Rect{} : ui_.get_window_rect_in_parent(w);
    }
    int scroll_bars() const override {
        if (!alive()) return 0;
        const Rect area = ui_.get_client_rect(hwnd());
        int bars = 0;
        for (auto& [n, w] : windows_) {
            // A minimized, maximized or hidden window does not ask for scroll bars, wherever it
            // stands.
            if (state(n) != SW_RESTORE || (ui_.get_style(w) & WS_VISIBLE) == 0) continue;
            const Rect r = ui_.get_window_rect_in_parent(w);
            // One window over an edge is enough, and the two directions are found separately: in
            // an area 400 wide, a window that ends at 410 asks for the horizontal bar only.
            if (r.left < area.left || r.right > area.right) bars |= kMdiHorizontal;
            if (r.top < area.top || r.bottom > area.bottom) bars |= kMdiVertical;
        }
        return bars;
    }
    bool user_activate(int number) override {
        if (!alive() || !subs_.count(number)) return false;
        // The owner hears only of a real change; activate(), the program's call, posts nothing at
        // all.
        if (number == active_) return true;
        active_ = number;
        return post_owner(WM_MDIACTIVATE, static_cast<WParam>(number), static_cast<LParam>(hwnd()));
    }
    bool user_close(int number) override {
        if (!close_button(number)) return false;
        // Only asks the owner: the sub-window stays in the maps until remove_sub_window is called.
        return post_owner(WM_MDIDESTROY, static_cast<WParam>(number), static_cast<LParam>(hwnd()));
    }

  private:
    std::map<int, std::string> subs_;
    std::map<int, Hwnd> windows_;
    std::map<int, int> states_;
    std::map<int, std::uint32_t> frames_;
    std::set<int> closeless_;  // sub-windows without a close button
    int counter_ = 0;
    int active_ = 0;
};

// Holds the tools and at most one tip in view, known by its window and area. Showing and hiding
// are each told to the owner, and a move straight from one tool to another tells it of the hiding
// first.
class HToolTip : public ToolTipPeer {
  public:
    HToolTip(Ui& ui, Hwnd owner) : ToolTipPeer(ui, PeerKind::tool_tip, owner, 0, Rect{}, 0) {}
    bool add_tool(Hwnd window, const Rect& area, const std::string& text) override {
        if (!alive() || !ui_.is_window(window)) return false;
        tools_.set(window, area, text);
        return true;
    }
    bool remove_tool(Hwnd window) override {
        if (!alive() || !tools_.remove(window)) return false;
        // The tip must not outlive its tool, so it goes at once and the owner gets TTN_POP.
        if (shown_for_ == window) pop();
        return true;
    }
    bool set_tool_text(Hwnd window, const std::string& text) override {
        if (!alive() || !tools_.set_text(window, text)) return false;
        // shown_ is a copy of the tool's text, so a tip in view has to be changed here too. It
        // stays up, and nothing is posted.
        if (shown_for_ == window) shown_ = text;
        return true;
    }
    std::string shown_text() const override { return alive() && shown_for_ ? shown_ : std::string(); }
    bool user_hover(Hwnd window, Point client) override {
        if (!alive()) return false;
        const ToolSet::Tool* tool = ui_.is_window(window) ? tools_.at(window, client) : nullptr;
        // Off the tools, or over a window that has ended, any tip in view goes away; the hover
        // itself is still accepted.
        if (tool == nullptr) {
            pop();
            return true;
        }
        // Moving about inside one area posts nothing. The area is compared as well as the window,
        // because one window may have several tools.
        if (shown_for_ == window && shown_area_ == tool->area) return true;
        pop();
        shown_for_ = window;
        shown_area_ = tool->area;
        shown_ = tool->text;
        post_notify(TTN_SHOW);
        return true;
    }

  private:
    void pop() {
        // With no tip in view there is nothing to tell, so callers need not check first.
        if (!shown_for_) return;
        shown_for_ = kNoWindow;
        shown_.clear();
        post_notify(TTN_POP);
    }
    ToolSet tools_;
    Hwnd shown_for_ = kNoWindow;
    Rect shown_area_;
    std::string shown_;
};

// Builds the model for each kind of control and gives it out as its base class. Each new peer goes
// through attached(), so a further kind has to be passed through it as well.
class HeadlessPeerFactory : public PeerFactory {
  public:
    std::unique_ptr<ButtonPeer> button(Ui& ui, Hwnd parent, std::uint32_t id, Rect rect, std::uint32_t style,
                                       const std::string& text) override {
        // The text goes in twice: to the model, which keeps it, and to attached().
        return attached<ButtonPeer>(std::make_unique<HButton>(ui, parent, id, rect, style, text), text);
    }
    std::unique_ptr<EditPeer> edit(Ui& ui, Hwnd parent, std::uint32_t id, Rect rect, std::uint32_t style) override {
        return attached<EditPeer>(std::make_unique<HEdit>(ui, parent, id, rect, style));
    }
    std::unique_ptr<ListPeer> list_box(Ui& ui, Hwnd parent, std::uint32_t id, Rect rect,
                                       std::uint32_t style) override {
        return attached<ListPeer>(std::make_unique<HList>(ui, parent, id, rect, style));
    }
    std::unique_ptr<ComboPeer> combo_box(Ui& ui, Hwnd parent, std::uint32_t id, Rect rect,
                                         std::uint32_t style) override {
        return attached<ComboPeer>(std::make_unique<HCombo>(ui, parent, id, rect, style));
    }
    std::unique_ptr<StaticPeer> static_text(Ui& ui, Hwnd parent, std::uint32_t id, Rect rect, std::uint32_t style,
                                            const std::string& text) override {
        return attached<StaticPeer>(std::make_unique<HStatic>(ui, parent, id, rect, style, text), text);
    }
    std::unique_ptr<ScrollBarPeer> scroll_bar(Ui& ui, Hwnd parent, std::uint32_t id, Rect rect,
                                              std::uint32_t style) override {
        return attached<ScrollBarPeer>(std::make_unique<HScrollBar>(ui, parent, id, rect, style));
    }
    std::unique_ptr<SpinPeer> spin_box(Ui& ui, Hwnd parent, std::uint32_t id, Rect rect,
                                       std::uint32_t style) override {
        return attached<SpinPeer>(std::make_unique<HSpin>(ui, parent, id, rect, style));
    }
    std::unique_ptr<DatePeer> date_field(Ui& ui, Hwnd parent, std::uint32_t id, Rect rect,
                                         std::uint32_t style) override {
        return attached<DatePeer>(std::make_unique<HDate>(ui, parent, id, rect, style));
    }
    std::unique_ptr<TabBarPeer> tab_bar(Ui& ui, Hwnd parent, std::uint32_t id, Rect rect,
                                        std::uint32_t style) override {
        return attached<TabBarPeer>(std::make_unique<HTabBar>(ui, parent, id, rect, style));
    }
    std::unique_ptr<TablePeer> table(Ui& ui, Hwnd parent, std::uint32_t id, Rect rect,
                                     std::uint32_t style) override {
        return attached<TablePeer>(std::make_unique<HTable>(ui, parent, id, rect, style));
    }
    std::unique_ptr<MenuBarPeer> menu_bar(Ui& ui, Hwnd parent, std::uint32_t id, Rect rect) override {
        return attached<MenuBarPeer>(std::make_unique<HMenuBar>(ui, parent, id, rect));
    }
    std::unique_ptr<PopupMenuPeer> popup_menu(Ui& ui, Hwnd owner) override {
        return attached<PopupMenuPeer>(std::make_unique<HPopup>(ui, owner));
    }
    std::unique_ptr<ToolBarPeer> tool_bar(Ui& ui, Hwnd parent, std::uint32_t id, Rect rect) override {
        return attached<ToolBarPeer>(std::make_unique<HToolBar>(ui, parent, id, rect));
    }
    std::unique_ptr<StatusBarPeer> status_bar(Ui& ui, Hwnd parent, std::uint32_t id, Rect rect) override {
        return attached<StatusBarPeer>(std::make_unique<HStatusBar>(ui, parent, id, rect));
    }
    std::unique_ptr<MdiAreaPeer> mdi_area(Ui& ui, Hwnd parent, std::uint32_t id, Rect rect) override {
        return attached<MdiAreaPeer>(std::make_unique<HMdi>(ui, parent, id, rect));
    }
    std::unique_ptr<ToolTipPeer> tool_tip(Ui& ui, Hwnd owner) override {
        return attached<ToolTipPeer>(std::make_unique<HToolTip>(ui, owner));
    }
};

HMenuBar* menu_bar_of(Hwnd top) {
    // The first bar shown in that window wins, in the order in which they were made; a hidden or
    // disabled one is passed over.
    for (HMenuBar* bar : menu_bars())
        if (bar->shown_in(top)) return bar;
    return nullptr;
}

}  // namespace

bool headless_menu_bar_keyboard(Hwnd top, bool enter) {
    HMenuBar* bar = menu_bar_of(top);
    // False means either that the window has no bar to use or that the bar has no enabled title.
    return bar != nullptr && bar->keyboard(enter);
}

bool headless_menu_bar_has_keyboard(Hwnd top) {
    HMenuBar* bar = menu_bar_of(top);
    return bar != nullptr && bar->has_keyboard();
}

void headless_menu_bar_key(Hwnd top, std::uint32_t vk, std::uint32_t character) {
    // Without a bar in the window the key is dropped, and the caller is not told.
    if (HMenuBar* bar = menu_bar_of(top)) bar->key(vk, character);
}

PeerFactory& headless_peer_factory() {
    // One factory serves all callers, as it keeps no state of its own; it is made at the first
    // call.
    static HeadlessPeerFactory factory;
    return factory;
}

}  // namespace zvk::ui
