// What every back end's control peers share: the facade window behind a
// peer and the messages it posts to the owner, the item list of list and
// combo boxes, accelerators, and characters counted alike on both back
// ends.
#include <algorithm>
#include <cctype>

#include "platform/host_codepage.h"
#include "platform/ui/peers.h"

namespace zvk::ui {

// Window messages enter ControlPeer::proc, which updates the stored handle, rectangle and alive_
// flag and calls virtual hooks that the back end's widget follows. Notifications run the other
// way: post_command, post_scroll and post_notify pack their words and go through post_owner, which
// refuses once alive_ is false. attach_window must come first, since it raises alive_ and makes
// the window whose destruction clears it. Tab changes take two steps, a request and then the
// owner's answer. The item list, accelerator matching and UTF-8 conversion need no window of their
// own.
const char* peer_kind_name(PeerKind kind) {
    switch (kind) {
    case PeerKind::button: return "button";
    case PeerKind::edit: return "edit";
    case PeerKind::list_box: return "list_box";
    case PeerKind::combo_box: return "combo_box";
    case PeerKind::static_text: return "static_text";
    case PeerKind::scroll_bar: return "scroll_bar";
    case PeerKind::spin_box: return "spin_box";
    case PeerKind::date_field: return "date_field";
    case PeerKind::tab_bar: return "tab_bar";
    case PeerKind::table: return "table";
    case PeerKind::menu_bar: return "menu_bar";
    case PeerKind::popup_menu: return "popup_menu";
    case PeerKind::tool_bar: return "tool_bar";
    case PeerKind::status_bar: return "status_bar";
    case PeerKind::mdi_area: return "mdi_area";
    case PeerKind::tool_tip: return "tool_tip";
    }
    return "?";
}

// --- ItemList -------------------------------------------------------------

namespace {
// Compares byte by byte, so only single-byte letters fold. The casts to unsigned char matter:
// tolower is undefined for the negative values a signed char may hold.
bool same_blind(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}
}  // namespace

// Folded bytes decide first, then length, then the raw bytes, so 0 means identical texts. "Ab"
// against "ab" ties until the last step, where 65 < 97 gives -1. place_for and assign both use
// this order and must go on agreeing, or the binary search lands in the wrong place.
int ItemList::compare(const std::string& a, const std::string& b) {
    std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
        int ca = std::tolower(static_cast<unsigned char>(a[i]));
        int cb = std::tolower(static_cast<unsigned char>(b[i]));
        if (ca != cb) return ca < cb ? -1 : 1;
    }
    if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
    return a < b ? -1 : (b < a ? 1 : 0);
}

// The pointer leads into the vector, so an insert, remove or assign can leave it dangling; use it
// before changing the list.
const ItemList::Item* ItemList::at(int index) const {
    if (index < 0 || index >= count()) return nullptr;
    return &items_[static_cast<std::size_t>(index)];
}

int ItemList::place_for(const std::string& text) const {
    if (!sorted_) return count();
    // After the equal ones, so equal texts keep the order they came in.
    auto it = std::upper_bound(items_.begin(), items_.end(), text, [](const std::string& t, const Item& item) {
        return compare(t, item.text) < 0;
    });
    return static_cast<int>(it - items_.begin());
}

// The index is range-checked even when the list is sorted and then ignores it: inserting "b" at 0
// into sorted "a", "c" returns 1. Callers must use the returned index.
int ItemList::insert(int index, Item item) {
    if (index < -1 || index > count()) return -1;
    // The place is worked out before the item is moved into the vector, while its text can still
    // be read.
    if (sorted_ || index == -1) index = sorted_ ? place_for(item.text) : count();
    items_.insert(items_.begin() + index, std::move(item));
    return index;
}

bool ItemList::remove(int index) {
    if (!at(index)) return false;
    items_.erase(items_.begin() + index);
    return true;
}

// The item keeps its index even in a sorted list; nothing is moved to suit the new text.
bool ItemList::replace(int index, Item item) {
    if (index < 0 || index >= count()) return false;
    items_[std::size_t(index)] = std::move(item);
    return true;
}

bool ItemList::set_data(int index, std::uintptr_t data) {
    if (!at(index)) return false;
    items_[static_cast<std::size_t>(index)].data = data;
    return true;
}

void ItemList::assign(std::vector<Item> items) {
    items_ = std::move(items);
    if (sorted_)
        std::stable_sort(items_.begin(), items_.end(),
                         [](const Item& a, const Item& b) { return compare(a.text, b.text) < 0; });
}

int ItemList::find(const std::string& prefix, int start, bool exact) const {
    int n = count();
    if (n == 0) return -1;
    // The search begins one past a valid start and looks at start itself last: with 5 items and
    // start 3 the order is 4, 0, 1, 2, 3. A start outside the list, such as -1, begins at item 0.
    int from = (start < 0 || start >= n) ? 0 : start + 1;
    for (int k = 0; k < n; ++k) {
        int i = (from + k) % n;
        const std::string& t = items_[static_cast<std::size_t>(i)].text;
        // Without exact, an empty prefix matches the first item visited.
        if (exact ? same_blind(t, prefix)
                  : (t.size() >= prefix.size() && same_blind(t.substr(0, prefix.size()), prefix)))
            return i;
    }
    return -1;
}

// --- ComboPeer ------------------------------------------------------------

int ComboPeer::field_key_target(const ItemList& items, int current, const std::string& field, bool down) {
    const int n = items.count();
    if (n == 0) return -1;
    // A current index out of range becomes -1, for which at() gives null, so any typed text is
    // then looked up.
    int from = current >= 0 && current < n ? current : -1;
    const ItemList::Item* shown = items.at(from);
    // A field that still shows the current item's text skips the lookup; otherwise, among items
    // with equal texts, the move would restart from the first of them.
    if (!field.empty() && !(shown && same_blind(shown->text, field))) {
        // The typed text places the list: on the item it names whole, or
        // just before the first it begins.
        if (const int exact = items.find(field, -1, true); exact >= 0) {
            from = exact;
        } else if (const int begun = items.find(field, -1, false); begun >= 0) {
            // With "Apple", "Banana", "Cherry" and "ban" typed, begun is 1: Down gives 1 and Up
            // gives 0. Had the match been item 0, Up would give -1, no move.
            return down ? begun : begun - 1;
        }
    }
    // With "banana" typed in the same list, from is 1, so Down gives 2 and Up 0. From no item Down
    // takes 0 and Up stays at -1; the ends do not wrap.
    const int to = from < 0 ? (down ? 0 : -1) : from + (down ? 1 : -1);
    return to >= 0 && to < n ? to : -1;
}

// --- ControlPeer ----------------------------------------------------------

ControlPeer::ControlPeer(Ui& ui, PeerKind kind, Hwnd parent, std::uint32_t id, Rect rect, std::uint32_t style)
    : ui_(ui), kind_(kind), owner_(parent), id_(id), rect_(rect), style_(style) {}

// By now the derived parts are destroyed, so their hooks can no longer run. The window procedure
// holds this pointer, hence it is replaced before the window is destroyed.
ControlPeer::~ControlPeer() {
    if (alive_ && ui_.is_window(hwnd_)) {
        // The window outlives nothing of ours: it goes without calling back.
        alive_ = false;
        ui_.set_window_proc(hwnd_, {});
        ui_.destroy_window(hwnd_);
    }
}

bool ControlPeer::attach_window(const std::string& text) {
    if (owner_ == kNoWindow || !ui_.is_window(owner_)) return false;
    CreateParams p;
    p.parent = owner_;
    // Only the low 16 bits and these named flags reach the window. Other high bits, such as
    // WS_VSCROLL, stay in style_, where the implementation reads them through style().
    p.style = WS_CHILD | (style_ & (WS_VISIBLE | WS_DISABLED | WS_GROUP)) | (style_ & 0xFFFF);
    p.rect = rect_;
    p.class_style = class_style_;
    // An MDI area is its frame's MDI client, and is known by that class.
    if (kind_ == PeerKind::mdi_area) p.class_name = "MDICLIENT";
    p.text = text;
    p.id = id_;
    // The procedure captures this, so the peer must stay at its address while the window lives;
    // copying is deleted in the class.
    p.proc = [this](Hwnd h, std::uint32_t m, WParam w, LParam l) { return proc(h, m, w, l); };
    alive_ = true;  // the creation messages reach proc already
    hwnd_ = ui_.create_window(p);
    if (hwnd_ == kNoWindow) alive_ = false;
    // Tested again because the window may have gone during its creation messages, which clears
    // alive_.
    if (alive_) on_attached();
    return alive_;
}

LResult ControlPeer::proc(Hwnd hwnd, std::uint32_t message, WParam w, LParam l) {
    switch (message) {
    case WM_NCCREATE:
        // Taken here because create_window has not returned yet, and hooks called by later
        // creation messages may need hwnd().
        hwnd_ = hwnd;
        break;
    case WM_SIZE:
    case WM_MOVE:
        if (alive_) {
            rect_ = ui_.get_window_rect_in_parent(hwnd);
            on_rect(rect_);
        }
        break;
    case WM_SHOWWINDOW:
        if (alive_) on_visible(w != 0);
        break;
    case WM_ENABLE:
        if (alive_) on_enabled(w != 0);
        break;
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
        if (alive_) {
            if (message == WM_SETFOCUS) on_focus();
            else on_focus_lost();
            // The widget is dealt with first. If that hook ended the window, post_owner finds
            // alive_ false and posts nothing.
            post_focus(message == WM_SETFOCUS);
        }
        break;
    case WM_PAINT:
        if (alive_) {
            ui_.begin_paint(hwnd);
            on_paint();
            ui_.end_paint(hwnd);
            return 0;
        }
        break;
    case WM_NCDESTROY:
        if (alive_) {
            // Cleared before the hook, so that hwnd() already answers kNoWindow, posts are
            // refused, and the destructor does not destroy the window again.
            alive_ = false;
            on_gone();
        }
        break;
    default:
        if (alive_) {
            LResult result = 0;
            if (on_message(message, w, l, result)) return result;
        }
        break;
    }
    return ui_.def_window_proc(hwnd, message, w, l);
}

// These two messages let uncheck_group reach sibling buttons by window handle alone, without
// knowing their peer objects.
bool ButtonPeer::on_message(std::uint32_t message, WParam w, LParam, LResult& result) {
    if (message == BM_GETCHECK) {
        result = check();
        return true;
    }
    if (message == BM_SETCHECK) {
        result = 0;
        set_check(static_cast<int>(w));
        return true;
    }
    return false;
}

// Walks back to the nearest sibling with WS_GROUP, or the first sibling when none has it, then
// forward to the next WS_GROUP. For A (group), B, C, D (group) with C clicked, A and B are sent
// BST_UNCHECKED, C is skipped and D ends the loop.
void ButtonPeer::uncheck_group() {
    Hwnd self = hwnd();
    if (!self) return;
    // Siblings in creation order (a new child goes below the others).
    std::vector<Hwnd> siblings = ui_.children(ui_.get_parent(self));
    auto at = std::find(siblings.begin(), siblings.end(), self);
    if (at == siblings.end()) return;
    auto first = at;
    while (first != siblings.begin() && !(ui_.get_style(*first) & WS_GROUP)) --first;
    for (auto it = first; it != siblings.end(); ++it) {
        // The first sibling is exempt because it normally carries WS_GROUP itself and would end
        // the loop at once.
        if (it != first && (ui_.get_style(*it) & WS_GROUP)) break;
        if (*it != self && (ui_.get_style(*it) & BS_TYPEMASK) == BS_AUTORADIOBUTTON)
            ui_.send_message(*it, BM_SETCHECK, BST_UNCHECKED, 0);
    }
}

bool ControlPeer::set_font(const FontSpec& font) {
    if (!alive_ || font.points <= 0) return false;
    // Stored before the hook runs, so an implementation that reads font() there sees the new one.
    font_ = font;
    has_font_ = true;
    on_font(font);
    return true;
}

bool ControlPeer::set_colours(Colour text, Colour background) {
    if (!alive_) return false;
    text_colour_ = text;
    back_colour_ = background;
    has_colours_ = true;
    on_colours(text, background);
    return true;
}

// On false both outputs are left untouched.
bool ControlPeer::colours(Colour& text, Colour& background) const {
    if (!alive_ || !has_colours_) return false;
    text = text_colour_;
    background = back_colour_;
    return true;
}

bool ControlPeer::take_focus() {
    if (!alive_) return false;
    if (ui_.get_focus() == hwnd_) {
        // The window has it already (nothing to tell): the widget takes
        // the keyboard back if it lost it.
        on_focus();
        return true;
    }
    // WM_SETFOCUS gives the widget the keyboard and tells the owner.
    ui_.set_focus(hwnd_);
    // Asked afresh because the focus messages run handlers that may move the focus elsewhere or
    // destroy the window.
    return alive_ && ui_.get_focus() == hwnd_;
}

void ControlPeer::post_focus(bool gained) {
    switch (kind_) {
    case PeerKind::button:
        if (style_ & BS_NOTIFY) post_command(gained ? BN_SETFOCUS : BN_KILLFOCUS);
        break;
    case PeerKind::edit: post_command(gained ? EN_SETFOCUS : EN_KILLFOCUS); break;
    case PeerKind::list_box:
        if (style_ & LBS_NOTIFY) post_command(gained ? LBN_SETFOCUS : LBN_KILLFOCUS);
        break;
    case PeerKind::combo_box: post_command(gained ? CBN_SETFOCUS : CBN_KILLFOCUS); break;
    case PeerKind::tab_bar:
    case PeerKind::table:
    case PeerKind::date_field: post_notify(gained ? NM_SETFOCUS : NM_KILLFOCUS); break;
    default: break;
    }
}

bool TabBarPeer::request(int index, bool by_key) {
    if (!alive() || index < 0 || index >= count()) return false;
    // Recorded before posting, so requested() is right when the owner handles the message; a later
    // request overwrites it.
    requested_ = index;
    by_key_ = by_key;
    return post_notify(TCN_SELCHANGING);
}

// With no current tab (-1) both tests fail, so neither key asks for anything.
int TabBarPeer::stepped_tab(std::uint32_t vk, Modifiers keys) const {
    if (keys.ctrl || keys.shift) return -1;
    const int at = current(), n = count();
    if (vk == VK_LEFT && at > 0) return at - 1;
    if (vk == VK_RIGHT && at >= 0 && at < n - 1) return at + 1;
    return -1;
}

bool TabBarPeer::user_key(std::uint32_t vk, Modifiers keys) {
    if (!alive() || !ui_.is_window_enabled(hwnd())) return false;
    const int to = stepped_tab(vk, keys);
    return to >= 0 && request(to, true);
}

// The request is cleared before the tab is changed, so one request is answered once. The index is
// checked again because tabs may have gone while it waited.
bool TabBarPeer::allow_change() {
    int to = requested();
    requested_ = -1;
    if (to < 0 || to >= count() || !set_current(to)) return false;
    return post_notify(TCN_SELCHANGE);
}

bool TabBarPeer::refuse_change() {
    bool waiting = requested() >= 0;
    requested_ = -1;
    return waiting;
}

bool ControlPeer::post_owner(std::uint32_t message, WParam w, LParam l) {
    if (!alive_) return false;
    return ui_.post_message(owner_, message, w, l);
}

bool ControlPeer::post_command(std::uint32_t code) {
    // Identifier 0x0105 with EN_CHANGE (0x0300) packs to 0x03000105; identifier bits above 16 are
    // lost.
    return post_owner(WM_COMMAND, (id_ & 0xFFFF) | ((code & 0xFFFF) << 16), static_cast<LParam>(hwnd_));
}

bool ControlPeer::post_scroll(std::uint32_t code, std::int32_t pos) {
    std::uint32_t message = kind_ == PeerKind::scroll_bar && (style_ & SBS_VERT) == 0 ? WM_HSCROLL : WM_VSCROLL;
    // Only 16 bits of the position fit: 70000 arrives as 4464, and -1 as 0xFFFF. An owner needing
    // a larger position must read it from the peer.
    return post_owner(message, (code & 0xFFFF) | ((static_cast<std::uint32_t>(pos) & 0xFFFF) << 16),
                      static_cast<LParam>(hwnd_));
}

bool ControlPeer::post_notify(std::int32_t code) { return post_owner(WM_NOTIFY, id_, code); }

// --- accelerators ---------------------------------------------------------

std::uint32_t match_accelerator(const std::vector<Accelerator>& table, const Msg& msg, bool ctrl, bool shift) {
    if (msg.message != WM_KEYDOWN && msg.message != WM_SYSKEYDOWN) return 0;
    bool alt = msg.message == WM_SYSKEYDOWN || (msg.lparam & kKeyContext) != 0;
    // Modifiers must match exactly, so an entry for Ctrl+S does not answer Ctrl+Shift+S. The first
    // match wins, and an entry with id 0 looks like no match.
    for (const Accelerator& a : table)
        if (a.vk == msg.wparam && a.ctrl == ctrl && a.shift == shift && a.alt == alt) return a.id;
    return 0;
}

bool translate_accelerator(Ui& ui, Hwnd owner, const std::vector<Accelerator>& table, const Msg& msg) {
    bool ctrl = (ui.get_key_state(VK_CONTROL) & 0x8000) != 0;
    bool shift = (ui.get_key_state(VK_SHIFT) & 0x8000) != 0;
    std::uint32_t id = match_accelerator(table, msg, ctrl, shift);
    if (id == 0 || !ui.is_window(owner)) return false;
    return ui.post_message(owner, WM_COMMAND, (id & 0xFFFF) | (kAcceleratorCode << 16), 0);
}

// --- characters -----------------------------------------------------------

std::u32string utf8_to_chars(const std::string& text) {
    std::u32string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        auto c = static_cast<unsigned char>(text[i]);
        // The lead byte's high bits give the number of continuation bytes; -1 marks a byte that
        // cannot start a character.
        int extra = c < 0x80 ? 0 : (c >> 5) == 6 ? 1 : (c >> 4) == 14 ? 2 : (c >> 3) == 30 ? 3 : -1;
        // A sequence needs its last byte inside the text: three bytes at i = 0 pass when size is 3
        // (2 < 3) and fail when it is 2. For ASCII the bound is one higher, so it never fails.
        if (extra < 0 || i + static_cast<std::size_t>(extra) >= text.size() + (extra == 0 ? 1 : 0)) {
            out.push_back(0xFFFD);  // a stray byte stands for itself as the replacement character
            ++i;
            continue;
        }
        // The mask keeps the lead byte's payload: 0x1F, 0x0F or 0x07 for 1, 2 or 3 extra bytes. E2
        // 82 AC starts as 2, becomes 0x82, then 0x20AC.
        char32_t v = extra == 0 ? c : (c & (0x3F >> extra));
        bool ok = true;
        for (int k = 1; k <= extra; ++k) {
            auto d = static_cast<unsigned char>(text[i + static_cast<std::size_t>(k)]);
            if ((d & 0xC0) != 0x80) ok = false;
            v = (v << 6) | (d & 0x3F);
        }
        if (!ok) {
            out.push_back(0xFFFD);
            // Only the lead byte is skipped, so the bytes after it are decoded afresh: C3 followed
            // by "A" gives U+FFFD and then "A".
            ++i;
            continue;
        }
        out.push_back(v);
        i += static_cast<std::size_t>(extra) + 1;
    }
    return out;
}

std::string chars_to_utf8(const std::u32string& text) {
    std::string out;
    out.reserve(text.size());
    for (char32_t c : text) host_append_utf8(out, c);
    return out;
}

PeerFactory& peer_factory_of(Ui& ui) {
    PeerFactory* own = ui.backend().peer_factory();
    return own ? *own : headless_peer_factory();
}

}  // namespace zvk::ui
