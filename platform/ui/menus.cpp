// The menu table: items, states, the system menus and popup tracking.
#include "platform/ui/menus.h"

#include <utility>

#include "platform/ui/ui.h"

namespace zvk::ui {

namespace {

// The flags append keeps from its caller. MFS_DEFAULT is not among them: only set_default_item
// sets it, which keeps a menu to one default item.
constexpr std::uint32_t kStateBits =
    MF_GRAYED | MF_DISABLED | MF_CHECKED | MF_POPUP | MF_SEPARATOR | MF_MENUBARBREAK | MF_HELP;

// One hook for the whole process, called just before the back end shows a popup; with a chooser
// set it is not called. Null means no hook.
void (*before_toolkit_popup)() = nullptr;

}  // namespace

void set_before_toolkit_popup(void (*hook)()) { before_toolkit_popup = hook; }

// A checked, enabled command 0x0123 gives MF_CHECKED << 16 | 0x0123. An id is cut to 16 bits to
// leave room for the flags, so 0x10005 is reported as 5.
std::uint32_t menu_select_wparam(const MenuView::Item& item) {
    std::uint32_t flags = 0;
    if (item.is_popup) flags |= MF_POPUP;
    if (item.separator) flags |= MF_SEPARATOR;
    if (!item.enabled) flags |= MF_GRAYED | MF_DISABLED;
    if (item.checked) flags |= MF_CHECKED;
    const std::uint32_t id = item.is_popup || item.separator ? 0 : item.id & 0xFFFF;
    return flags << 16 | id;
}

Hmenu Menus::create_popup() { return menus_.add(Menu{}); }

bool Menus::destroy(Hmenu menu) {
    Menu* m = find(menu);
    if (m == nullptr) return false;
    // The popup handles are copied out first, since `m` is no longer valid once the menu is
    // removed. Removing the menu before going into its popups also means that a handle met again
    // is simply not found.
    std::vector<Hmenu> popups;
    for (const MenuItem& i : m->items)
        if ((i.flags & MF_POPUP) != 0) popups.push_back(i.popup);
    menus_.remove(menu);
    for (auto it = system_menus_.begin(); it != system_menus_.end();)
        it = it->second == menu ? system_menus_.erase(it) : std::next(it);
    for (Hmenu p : popups) destroy(p);
    return true;
}

bool Menus::append(Hmenu menu, std::uint32_t flags, std::uint32_t id, const std::string& text, Hmenu popup) {
    Menu* m = find(menu);
    if (m == nullptr) return false;
    MenuItem item;
    // Bits that say how to look an item up, not what it is, are dropped here.
    item.flags = flags & kStateBits;
    if ((flags & MF_POPUP) != 0) {
        // A popup may hang in one place only, and never inside itself.
        if (popup == menu || !is_menu(popup)) return false;
        item.popup = popup;
    } else if ((flags & MF_SEPARATOR) == 0) {
        item.id = id;
    }
    if ((flags & MF_SEPARATOR) == 0) item.text = text;
    m->items.push_back(std::move(item));
    return true;
}

// By position only the menu's own items count. By command the search goes depth first through the
// popups, so an earlier popup's item wins over a later one of the menu itself. The pointer lasts
// only until the item list changes.
MenuItem* Menus::locate(Hmenu menu, std::uint32_t which, std::uint32_t flags) {
    Menu* m = find(menu);
    if (m == nullptr) return nullptr;
    if ((flags & MF_BYPOSITION) != 0) return which < m->items.size() ? &m->items[which] : nullptr;
    for (MenuItem& i : m->items) {
        if ((i.flags & MF_POPUP) != 0) {
            if (MenuItem* inner = locate(i.popup, which, flags)) return inner;
        } else if ((i.flags & MF_SEPARATOR) == 0 && i.id == which) {
            return &i;
        }
    }
    return nullptr;
}

const MenuItem* Menus::item(Hmenu menu, std::uint32_t which, std::uint32_t flags) const {
    return const_cast<Menus*>(this)->locate(menu, which, flags);
}

// Unlike locate, this looks only at the menu's own items in both modes. Removing a popup's entry
// does not destroy the popup: its handle stays valid and the caller has to destroy it.
bool Menus::remove(Hmenu menu, std::uint32_t which, std::uint32_t flags) {
    Menu* m = find(menu);
    if (m == nullptr) return false;
    for (std::size_t k = 0; k < m->items.size(); ++k) {
        const MenuItem& i = m->items[k];
        const bool hit = (flags & MF_BYPOSITION) != 0
                             ? k == which
                             : (i.flags & (MF_POPUP | MF_SEPARATOR)) == 0 && i.id == which;
        if (!hit) continue;
        m->items.erase(m->items.begin() + static_cast<std::ptrdiff_t>(k));
        return true;
    }
    return false;
}

int Menus::count(Hmenu menu) const {
    const Menu* m = find(menu);
    return m == nullptr ? -1 : static_cast<int>(m->items.size());
}

// `flags` carries both the way to look up and the new state; with neither MF_GRAYED nor
// MF_DISABLED the item becomes enabled. The old state is returned, and 0 means it was enabled, so
// a failure needs the separate value kNoMenuItem.
std::uint32_t Menus::enable(Hmenu menu, std::uint32_t which, std::uint32_t flags) {
    MenuItem* i = locate(menu, which, flags);
    if (i == nullptr) return kNoMenuItem;
    const std::uint32_t before = i->flags & (MF_GRAYED | MF_DISABLED);
    i->flags = (i->flags & ~(MF_GRAYED | MF_DISABLED)) | (flags & (MF_GRAYED | MF_DISABLED));
    return before;
}

std::uint32_t Menus::check(Hmenu menu, std::uint32_t which, std::uint32_t flags) {
    MenuItem* i = locate(menu, which, flags);
    if (i == nullptr) return kNoMenuItem;
    const std::uint32_t before = i->flags & MF_CHECKED;
    i->flags = (i->flags & ~MF_CHECKED) | (flags & MF_CHECKED);
    return before;
}

std::uint32_t Menus::state(Hmenu menu, std::uint32_t which, std::uint32_t flags) const {
    const MenuItem* i = item(menu, which, flags);
    return i == nullptr ? kNoMenuItem : i->flags;
}

void Menus::forget_dead_windows() {
    for (auto it = system_menus_.begin(); it != system_menus_.end();) {
        if (ui_.is_window(it->first)) {
            ++it;
            continue;
        }
        // The entry leaves the map before destroy runs, because destroy erases entries that name
        // the menu and would otherwise invalidate the iterator this loop stands on.
        const Hmenu gone = it->second;
        it = system_menus_.erase(it);
        destroy(gone);
    }
}

// Only top-level windows have one, made with the standard items on the first request and returned
// unchanged afterwards, with whatever the program appended. Menus of dead windows are dropped
// first, so a window that reuses a handle does not inherit an old menu.
Hmenu Menus::system_menu(Hwnd hwnd) {
    forget_dead_windows();
    if (!ui_.is_window(hwnd) || ui_.get_parent(hwnd) != kNoWindow) return kNoMenu;
    auto it = system_menus_.find(hwnd);
    if (it != system_menus_.end()) return it->second;
    const Hmenu m = create_popup();
    find(m)->system = true;
    append(m, MF_STRING, SC_RESTORE, "&Restore");
    append(m, MF_STRING, SC_MOVE, "&Move");
    append(m, MF_STRING, SC_SIZE, "&Size");
    append(m, MF_STRING, SC_MINIMIZE, "Mi&nimize");
    append(m, MF_STRING, SC_MAXIMIZE, "Ma&ximize");
    append(m, MF_SEPARATOR, 0, "");
    append(m, MF_STRING, SC_CLOSE, "&Close\tAlt+F4");
    system_menus_[hwnd] = m;
    return m;
}

// True only for the system menu itself; a popup hanging in it does not carry the mark.
bool Menus::is_system_menu(Hmenu menu) const {
    const Menu* m = find(menu);
    return m != nullptr && m->system;
}

bool Menus::set_default_item(Hmenu menu, std::uint32_t which, std::uint32_t flags) {
    Menu* m = find(menu);
    if (m == nullptr) return false;
    MenuItem* chosen = nullptr;
    // kNoMenuItem skips the search and just clears the default. A failed search returns before the
    // flags are touched, so the old default stays.
    if (which != kNoMenuItem) {
        // Only the menu's own items, not those of its popups.
        if ((flags & MF_BYPOSITION) != 0) {
            if (which >= m->items.size()) return false;
            chosen = &m->items[which];
        } else {
            for (MenuItem& i : m->items)
                if ((i.flags & (MF_POPUP | MF_SEPARATOR)) == 0 && i.id == which) chosen = &i;
            if (chosen == nullptr) return false;
        }
    }
    for (MenuItem& i : m->items) i.flags &= ~MFS_DEFAULT;
    if (chosen != nullptr) chosen->flags |= MFS_DEFAULT;
    return true;
}

bool Menus::set_item_mark(Hmenu menu, std::uint32_t which, std::uint32_t flags, MenuView::Mark mark,
                          SharedImage picture) {
    MenuItem* i = locate(menu, which, flags);
    if (i == nullptr) return false;
    i->mark = mark;
    // A picture is kept only for the picture mark; with another mark the item lets go of the image
    // it held.
    i->mark_image = mark == MenuView::Mark::picture ? std::move(picture) : SharedImage();
    return true;
}

// The answer is a position, not a command id, even when the default was chosen by command.
std::uint32_t Menus::default_item(Hmenu menu) const {
    const Menu* m = find(menu);
    if (m == nullptr) return kNoMenuItem;
    for (std::size_t k = 0; k < m->items.size(); ++k)
        if ((m->items[k].flags & MFS_DEFAULT) != 0) return std::uint32_t(k);
    return kNoMenuItem;
}

// Calls view for a popup, which calls back here for each of its items, so the copy holds the whole
// tree. It shares only the mark images with the table; later changes to the menu do not show in
// it.
MenuView::Item Menus::view_item(const MenuItem& i) const {
    MenuView::Item v;
    v.id = i.id;
    v.text = i.text;
    v.separator = (i.flags & MF_SEPARATOR) != 0;
    v.enabled = (i.flags & (MF_GRAYED | MF_DISABLED)) == 0;
    v.checked = (i.flags & MF_CHECKED) != 0;
    v.is_default = (i.flags & MFS_DEFAULT) != 0;
    v.column_break = (i.flags & MF_MENUBARBREAK) != 0;
    v.right_justify = (i.flags & MF_HELP) != 0;
    v.mark = i.mark;
    v.mark_image = i.mark_image;
    if ((i.flags & MF_POPUP) != 0) {
        v.is_popup = true;
        v.handle = i.popup;
        v.popup = view(i.popup).items;
    }
    return v;
}

MenuView Menus::view(Hmenu menu) const {
    MenuView out;
    const Menu* m = find(menu);
    if (m == nullptr) return out;
    for (const MenuItem& i : m->items) out.items.push_back(view_item(i));
    return out;
}

// Reports a selection to the owner as a back end does. It works only while track_popup has a menu
// open, since that sets tracked_ and tracking_owner_.
bool Menus::user_select(std::uint32_t which, std::uint32_t flags) {
    if (tracked_ == kNoMenu || !ui_.is_window(tracking_owner_)) return false;
    const MenuItem* i = item(tracked_, which, flags);
    if (i == nullptr) return false;
    const MenuView::Item v = view_item(*i);
    ui_.send_message(tracking_owner_, WM_MENUSELECT, menu_select_wparam(v), menu_select_lparam(v));
    return true;
}

// The owner brings the menu and every popup inside it up to date before
// it shows: a back end shows nested popups without coming back here.
std::uint32_t Menus::choose(Hmenu menu, Point screen, Hwnd owner) {
    // Lists the popups level by level, each with its position in its parent: popup A at 2, holding
    // B at 0, gives {menu, 0}, {A, 2}, {B, 0}. The list is finished before a message goes out, so
    // handlers may change the menus without disturbing the walk.
    std::vector<std::pair<Hmenu, int>> order{{menu, 0}};
    for (std::size_t k = 0; k < order.size(); ++k) {
        const Menu* m = find(order[k].first);
        if (m == nullptr) continue;
        for (std::size_t p = 0; p < m->items.size(); ++p)
            if ((m->items[p].flags & MF_POPUP) != 0)
                order.emplace_back(m->items[p].popup, static_cast<int>(p));
    }
    // Starts at 1 because the callers have already sent the message for the menu itself. A handler
    // may destroy a later popup, so each handle is tested again.
    for (std::size_t k = 1; k < order.size(); ++k)
        if (is_menu(order[k].first))
            ui_.send_message(owner, WM_INITMENUPOPUP, order[k].first, static_cast<LParam>(order[k].second));
    if (!is_menu(menu) || !ui_.is_window(owner)) return 0;
    std::uint32_t id = 0;
    if (chooser) {
        id = chooser(menu, screen);
    } else {
        if (before_toolkit_popup != nullptr) before_toolkit_popup();
        // view() is taken after the messages, so the back end shows what the owner has just
        // updated.
        id = ui_.backend().track_popup(owner, view(menu), screen);
    }
    if (id == 0) return 0;
    // Only an enabled command counts, whatever the chooser answered.
    const MenuItem* i = item(menu, id, MF_BYCOMMAND);
    if (i == nullptr || (i->flags & (MF_GRAYED | MF_DISABLED)) != 0) return 0;
    return id;
}

bool send_menu_item_help(Ui& ui, std::uint32_t owner) {
    if (!ui.is_window(owner)) return false;
    HelpInfo info;
    info.context_type = HELPINFO_MENUITEM;
    // `info` lives on the stack, so the message must be sent, not posted, and the receiver may use
    // the pointer only during the call.
    return ui.send_message(owner, WM_HELP, 0, reinterpret_cast<LParam>(&info)) != 0;
}

bool Menus::user_help() { return tracked_ != kNoMenu && send_menu_item_help(ui_, tracking_owner_); }

std::uint32_t Menus::track_popup(Hmenu menu, std::uint32_t flags, Point screen, Hwnd owner) {
    if (!is_menu(menu) || !ui_.is_window(owner)) return 0;
    // Asked before any message goes out: a handler may destroy the menu, and the choice of
    // WM_SYSCOMMAND or WM_COMMAND at the end still needs the answer.
    const bool system = is_system_menu(menu);
    // The menu loop: it starts, the popup is brought up to date and
    // tracked, and it ends before the command goes.  A popup tracked
    // inside another's loop (a callback of the owner's) keeps the outer
    // one's end.
    const Hmenu outer = std::exchange(tracked_, menu);
    const Hwnd outer_owner = std::exchange(tracking_owner_, owner);
    ui_.send_message(owner, WM_INITMENU, menu, 0);
    if (is_menu(menu) && ui_.is_window(owner))
        ui_.send_message(owner, WM_INITMENUPOPUP, menu, system ? make_lparam(0, 1) : 0);
    const std::uint32_t id = choose(menu, screen, owner);
    tracked_ = outer;
    tracking_owner_ = outer_owner;
    if (ui_.is_window(owner)) ui_.send_message(owner, WM_MENUSELECT, menu_closed_wparam(), 0);
    // With TPM_RETURNCMD the caller gets the command as the result only. Otherwise it is also
    // posted, so the owner handles it after this call has returned.
    if (id == 0 || (flags & TPM_RETURNCMD) != 0) return id;
    // A command of a popup inside the system menu is a system command too.
    ui_.post_message(owner, system ? WM_SYSCOMMAND : WM_COMMAND, id, 0);
    return id;
}

std::uint32_t Menus::track_system_popup(Hwnd owner, int position, Point screen) {
    const Hmenu sys = system_menu(owner);
    if (sys == kNoMenu) return 0;
    ui_.send_message(owner, WM_INITMENUPOPUP, sys, make_lparam(0, 1));
    // Looked up only after the message above, whose handler may add, remove or disable items.
    const MenuItem* entry = item(sys, static_cast<std::uint32_t>(position), MF_BYPOSITION);
    if (entry == nullptr || (entry->flags & MF_POPUP) == 0 || (entry->flags & (MF_GRAYED | MF_DISABLED)) != 0)
        return 0;
    // The handle is copied because the next message's handler may change the menu and leave
    // `entry` dangling.
    const Hmenu popup = entry->popup;
    // The low word is the popup's position in the system menu; the high word stays 0, as the popup
    // is not the system menu itself.
    ui_.send_message(owner, WM_INITMENUPOPUP, popup, position);
    const std::uint32_t id = choose(popup, screen, owner);
    if (id != 0) ui_.post_message(owner, WM_SYSCOMMAND, id, 0);
    return id;
}

}  // namespace zvk::ui
