// The MENU element's presentation, the menu bar of a plain window, the
// routing of menu commands and accelerators to the window's command table.
#include "mwapi/windows/menu_presentation.h"

#include <memory>

#include "mwapi/model/app_window.h"
#include "mwapi/model/collections.h"
#include "mwapi/model/display.h"
#include "mwapi/model/keywords.h"
#include "mwapi/model/model.h"
#include "mwapi/values/units.h"
#include "mwapi/windows/app_window_presentation.h"
#include "mwapi/windows/frame_bars.h"
#include "mwapi/windows/status_bar_presentation.h"
#include "mwapi/windows/window_events.h"
#include "mwapi/windows/window_images.h"
#include "mwapi/windows/ui_layer.h"
#include "platform/ui/peers.h"

namespace zvk::mw {

MeMenu* MenuOf(MElementRef ref) {
    return ref.IsValid() && ref.GetType() == etype::MENU ? dynamic_cast<MeMenu*>(ref.GetEntity()) : nullptr;
}

MpMenu* MenuPresentation(MElementRef ref) {
    MeMenu* menu = MenuOf(ref);
    return menu ? dynamic_cast<MpMenu*>(menu->Presentation()) : nullptr;
}

namespace {

std::unique_ptr<MPresentation> make_menu(MEntity& entity) { return std::make_unique<MpMenu>(entity); }

// How many items a popup shows in one column before it starts another,
// on the screen the menus show on.
int column_items(ui::Ui& u) { return std::max(1, u.backend().screen_info().menu_column_items); }

// The top-level window a window of the window layer lies in.
ui::Hwnd TopLevel(ui::Ui& u, ui::Hwnd hwnd) {
    for (ui::Hwnd up = hwnd; up != ui::kNoWindow; up = u.get_parent(up)) hwnd = up;
    return hwnd;
}

}  // namespace

ui::Menus& MwMenus() {
    static ui::Ui* on = nullptr;
    static std::unique_ptr<ui::Menus> menus;
    ui::Ui& u = MwUi();
    if (!menus || on != &u) {
        menus = std::make_unique<ui::Menus>(u);
        on = &u;
    }
    return *menus;
}

MpMenu::MpMenu(MEntity& entity) : MpSized(entity) { popup_ = MwMenus().create_popup(); }

MpMenu::~MpMenu() {
    MeMenu& menu = Menu();
    MenuBarHost* host = BarHost();
    if (menu.IsMenuBar() && host) host->DropMenuBar(Self());
    if (menu.IsWindowMenu() && host) host->SetWindowMenu(Self(), false);
    ui::Menus& menus = MwMenus();
    // The popups of submenus belong to their own menus: they are taken out
    // before this popup goes.
    for (int i = menus.count(popup_) - 1; i >= 0; --i) menus.remove(popup_, std::uint32_t(i), ui::MF_BYPOSITION);
    menus.destroy(popup_);
    // A menu that held this one as a submenu shows it no more.
    if (menu.IsSubmenu() && host) host->RefreshMenuBar();
}

MpWindow* MpMenu::Host() {
    const MElementRef parent = Table().parent;
    // The window may be going itself: its entity is gone first.
    MEntity* window = parent.IsValid() ? parent.GetEntity() : nullptr;
    return window ? dynamic_cast<MpWindow*>(window->Presentation()) : nullptr;
}

MenuBarHost* MpMenu::BarHost() { return dynamic_cast<MenuBarHost*>(Host()); }

void MpMenu::Beep() { Ui().backend().beep(); }

bool MpMenu::QueryAttribute(int id, std::string& out) {
    if (id != kw::POS || !pos_given_ || !Table().Present(kw::POS)) return false;
    out += format_in_units(pos_.x, pos_.y, ElementUnits(), Metrics(Host()));
    return true;
}

bool MpMenu::Rebuild() {
    ui::Menus& menus = MwMenus();
    MeMenu& menu = Menu();
    for (int i = menus.count(popup_) - 1; i >= 0; --i) menus.remove(popup_, std::uint32_t(i), ui::MF_BYPOSITION);
    const bool menu_active = Table().Truth(kw::ACTIVE);
    const int per_column = column_items(Ui());
    // A new column at every multiple of the column's items, separator
    // lines counted.
    auto column = [per_column](int position) {
        return position != 0 && position % per_column == 0 ? ui::MF_MENUBARBREAK : 0u;
    };
    bool ok = true;
    // The pictures are taken again before those shown are let go, so an
    // unchanged one is not read again.
    std::map<std::uint32_t, GraphicHold> images;
    KeyedList<MMenuItem>& items = menu.Items();
    for (std::size_t n = 0; n < items.size(); ++n) {
        MMenuItem& item = items[n];
        const int position = menus.count(popup_);
        std::uint32_t flags = ui::MF_STRING | column(position);
        if (!item.active || !menu_active) flags |= ui::MF_GRAYED | ui::MF_DISABLED;
        if (item.marker_present) flags |= ui::MF_CHECKED;
        std::string text = item.Text();
        if (item.accel_present && text.find('\t') == std::string::npos) {
            text += '\t';
            text += format_key_shortcut(item.accel_key);
        }
        ui::Hmenu sub = ui::kNoMenu;
        if (MeMenu* target = MenuOf(item.submenu_ref)) {
            // A submenu applied after this menu in the same command has no
            // popup yet.
            if (!target->Presentation()) target->ApplyChanges();
            if (MpMenu* p = MenuPresentation(item.submenu_ref)) sub = p->Popup();
        }
        if (sub != ui::kNoMenu)
            menus.append(popup_, flags | ui::MF_POPUP, 0, text, sub);
        else
            menus.append(popup_, flags, item.command, text);
        if (!ShowMarker(item, std::uint32_t(position), images)) ok = false;
        if (item.separator) menus.append(popup_, ui::MF_SEPARATOR | column(position + 1), 0, "");
    }
    marker_images_.swap(images);
    return ok;
}

void MpMenu::RebuildHolders() {
    MWindowCollections* window = CollectionsOf(Table().parent);
    if (!window) return;
    MElementList& list = window->Menus();
    for (std::size_t m = 0; m < list.Count(); ++m) {
        MeMenu* holder = MenuOf(list.At(m));
        auto* shown = holder ? dynamic_cast<MpMenu*>(holder->Presentation()) : nullptr;
        if (!shown || shown == this) continue;
        KeyedList<MMenuItem>& items = holder->Items();
        bool holds = false;
        for (std::size_t i = 0; i < items.size() && !holds; ++i) holds = items[i].submenu_ref == Self();
        if (!holds) continue;
        (void)shown->Rebuild();
        if (MenuBarHost* host = BarHost(); host && holder->IsWindowMenu()) host->SetWindowMenu(holder->Self(), true);
    }
}

bool MpMenu::ShowMarker(MMenuItem& item, std::uint32_t position, std::map<std::uint32_t, GraphicHold>& images) {
    const bool changed = std::exchange(item.marker_changed, false);
    if (!item.marker_present) return true;
    ImageSource source;
    ui::MenuView::Mark mark = ui::MenuView::Mark::check;
    ui::SharedImage picture;
    const bool shown =
        parse_marker(item.marker, {}, source) == status::ok && marker_for(source, images[position], &mark, &picture);
    MwMenus().set_item_mark(popup_, position, ui::MF_BYPOSITION, mark, picture);
    if (shown || !changed) return true;
    // The picture cannot be shown: the item keeps the check mark.
    MModel::Get().Errors().SetBelow(47, Self(), {"CHOICE", item.key.text(), "MARKER"});
    return false;
}

bool MpMenu::PopUp() {
    MErrorState& errors = MModel::Get().Errors();
    MpWindow* host = Host();
    const ui::Hwnd owner = host ? host->Hwnd() : ui::kNoWindow;
    const ui::Hwnd focus = Ui().get_focus();
    // A popup shows only for the window the user is working in.
    if (owner == ui::kNoWindow || (focus != owner && !Ui().is_child_of(owner, focus))) {
        errors.SetAttribute(47, Self(), kw::VISIBLE);
        return false;
    }
    if (!pos_given_) {
        errors.SetAttribute(52, Self(), kw::POS);
        return false;
    }
    ui::Menus& menus = MwMenus();
    const int position = Menu().FindPosition(Table().Text(kw::ZDEFAULT));
    menus.set_default_item(popup_, position < 0 ? ui::kNoMenuItem : std::uint32_t(position), ui::MF_BYPOSITION);
    // POS counts from the window's view, below its menu bar and tool
    // bars, as the gadgets' positions do.
    menus.track_popup(popup_, ui::TPM_RIGHTBUTTON, Ui().client_to_screen(ViewOf(*host), pos_), owner);
    // The popup and its host may be gone now (a callback killed them).
    if (menus.is_menu(popup_)) menus.set_default_item(popup_, ui::kNoMenuItem, ui::MF_BYPOSITION);
    return true;
}

bool MpMenu::Realize(bool create) {
    MAttrTbl& t = Table();
    MeMenu& menu = Menu();
    const bool active_changed = t.Value(kw::ACTIVE).TakeChanged();
    const bool structure = menu.TakeStructureChanged();
    const bool items = menu.TakeItemChanged();
    bool ok = true;
    if (create || active_changed || structure || items) {
        if (!Rebuild()) ok = false;
        if (create && menu.IsSubmenu()) RebuildHolders();
        // The window's menu bar copies this menu (or holds it as a
        // submenu): it is shown again.
        if (MenuBarHost* host = BarHost()) {
            // A window list follows the rebuilt items again.
            if (menu.IsWindowMenu()) host->SetWindowMenu(Self(), true);
            host->RefreshMenuBar();
        }
    }
    if (t.Value(kw::POS).TakeChanged()) {
        pos_given_ = false;
        UnitValue v;
        if (t.Present(kw::POS) && parse_position(t.Text(kw::POS), v, MeDisplay::OemMode()) == status::ok) {
            const DevicePoint d = to_device(effective_units(v, ElementUnits()), v.parts, v.first, v.second,
                                            Metrics(Host()), DevicePoint{pos_.x, pos_.y});
            pos_ = ui::Point{d.x, d.y};
            pos_given_ = true;
        }
    }
    t.Value(kw::ZDEFAULT).TakeChanged();
    MAttrValue& visible = t.Value(kw::VISIBLE);
    const bool show = visible.TakeChanged() && t.Truth(kw::VISIBLE);
    // VISIBLE is a one-shot request, and a menu bar is never a popup.
    visible.text.assign(1, '0');
    if (menu.IsMenuBar() || !show) return ok;
    return PopUp() && ok;
}

std::uint16_t FindPopupCommand(MElementRef window, ui::Hmenu popup) {
    MWindowCollections* win = CollectionsOf(window);
    if (!win || popup == ui::kNoMenu) return 0;
    MElementList& list = win->Menus();
    for (std::size_t m = 0; m < list.Count(); ++m) {
        MeMenu* menu = MenuOf(list.At(m));
        if (!menu) continue;
        KeyedList<MMenuItem>& items = menu->Items();
        for (std::size_t i = 0; i < items.size(); ++i) {
            MpMenu* sub = MenuPresentation(items[i].submenu_ref);
            if (sub && sub->Popup() == popup) return items[i].command;
        }
    }
    return 0;
}

bool MwTranslateAccelerator(const ui::Msg& msg) {
    if (msg.message != ui::WM_KEYDOWN && msg.message != ui::WM_SYSKEYDOWN) return false;
    if (!MModel::Running()) return false;
    ui::Ui& u = MwUi();
    const ui::Hwnd top = TopLevel(u, msg.hwnd);
    const MElementRef window = LookupWindowRef(top);
    if (!window.IsWindow()) return false;
    MAccelTable* accel = window.GetEntity()->GetAccelTable();
    if (!accel || accel->Count() == 0) return false;
    const std::uint32_t flags = ui::high_word(std::uint32_t(msg.lparam));
    const KeyCode key = key_from_event(int(msg.wparam & 0xFF), (flags & 0x100) != 0, (flags & 0x2000) != 0,
                                       (u.get_key_state(ui::VK_CONTROL) & 0x8000) != 0,
                                       (u.get_key_state(ui::VK_SHIFT) & 0x8000) != 0);
    std::uint16_t command = 0;
    if (!accel->Lookup(key.code, &command)) return false;
    u.post_message(top, ui::WM_COMMAND, ui::make_lparam(command, ui::kAcceleratorCode), 0);
    return true;
}

// ---- the hosts' side ---------------------------------------------------------------------

bool MenuBarHost::ShowMenuBar(MElementRef menu) {
    if (menu == shown_) {
        RefreshMenuBar();
        return true;
    }
    if (MeMenu* old = MenuOf(shown_)) old->SetMenuBarRole(false);
    shown_ = menu;
    bool ok = true;
    if (MeMenu* now = MenuOf(menu)) {
        now->SetMenuBarRole(true);
        if (!now->ApplyChanges()) ok = false;
    }
    RefreshMenuBar();
    return ok;
}

void MenuBarHost::RefreshMenuBar() {
    MpMenu* menu = MenuPresentation(shown_);
    if (!menu) {
        if (menu_bar_) {
            menu_bar_.reset();
            MenuBarChanged();
        }
        return;
    }
    const ui::Hwnd parent = MenuBarParent();
    if (parent == ui::kNoWindow) return;
    bool made = false;
    if (!menu_bar_) {
        menu_bar_ = ui::peer_factory_of(MwUi()).menu_bar(MwUi(), parent, 0, ui::Rect{0, 0, 1, 1});
        if (!menu_bar_) return;
        made = true;
    }
    // Separators go into popups only: the bar's places are the items'.
    // In the bar the item after the first SEPARATOR item stands at the
    // right end, with the items after it.
    ui::MenuView view = MwMenus().view(menu->Popup());
    std::erase_if(view.items, [](const ui::MenuView::Item& i) { return i.separator; });
    KeyedList<MMenuItem>& items = menu->Menu().Items();
    bool after_first = false, seen = false;
    for (std::size_t n = 0; n < items.size(); ++n) {
        items[n].right_justified = after_first;
        after_first = !seen && items[n].separator;
        seen = seen || items[n].separator;
        if (n < view.items.size()) view.items[n].right_justify = items[n].right_justified;
    }
    for (ui::MenuView::Item& i : view.items) i.column_break = false;
    menu_bar_->set_menu(view);
    PlaceMenuBar();
    if (made) MenuBarChanged();
}

void MenuBarHost::PlaceMenuBar() {
    const ui::Hwnd parent = MenuBarParent();
    if (!menu_bar_ || parent == ui::kNoWindow) return;
    const ui::Rect client = MwUi().get_client_rect(parent);
    MwUi().set_window_pos(menu_bar_->hwnd(), ui::HWND_TOP, ui::Rect{0, 0, client.right, kMenuBarHeight},
                          ui::SWP_NOACTIVATE);
}

void MenuBarHost::OnMenuCommand(std::uint32_t command) {
    MElementRef owner = MenuBarOwner();
    MEntity* window = owner.IsValid() ? owner.GetEntity() : nullptr;
    if (MCommandTable* commands = window ? window->GetCommandTable() : nullptr) commands->OnCommand(command, nullptr);
}

void MenuBarHost::OnInitMenuPopup(ui::WParam popup, ui::LParam place) {
    // Opening an item's submenu fires that item's SELECT, except in build
    // mode.  The bar names the popup by its place on the bar.
    const MElementRef owner = MenuBarOwner();
    if (!owner.IsValid() || owner.GetEntity()->Table().Present(kw::ZBLDMODE)) return;
    std::uint16_t command = 0;
    if (popup != 0) {
        command = FindPopupCommand(owner, ui::Hmenu(popup));
    } else if (MeMenu* bar = MenuOf(shown_)) {
        // The bar counts its popups only.
        int left = int(ui::low_word(std::uint32_t(place)));
        KeyedList<MMenuItem>& items = bar->Items();
        for (std::size_t i = 0; i < items.size() && command == 0; ++i)
            if (MenuPresentation(items[i].submenu_ref) && left-- == 0) command = items[i].command;
    }
    if (command != 0) OnMenuCommand(command);
}

bool MenuBarHost::OnMenuItemHelp() {
    const MElementRef owner = MenuBarOwner();
    MEntity* entity = owner.IsValid() ? owner.GetEntity() : nullptr;
    MpWindow* window = WindowPresentation(owner);
    MCommandTable* commands = entity ? entity->GetCommandTable() : nullptr;
    MEventList* events = window ? window->Events() : nullptr;
    MESpec* spec = events ? events->FindSpec(kw::HELP) : nullptr;
    if (!spec || !spec->CanFire() || !commands) return false;
    MMenuItem* item = commands->GetMenuItem(selected_command_);
    if (!item) return false;
    auto event = NewWindowEvent(*spec, events->Build() ? kClassZBuild : kClassWindow,
                                commands->GetOwner(selected_command_));
    event->SetAttr(kw::CHOICE, std::string(item->key.text()));
    return QueueEvent(std::move(event));
}

void MenuBarHost::OnInitMenu() {
    if (MpStatusBar* bar = MenuStatusBar()) bar->EnterMenuMode();
}

void MenuBarHost::OnMenuSelect(ui::WParam w, ui::LParam l, MElementRef window) {
    const std::uint32_t flags = ui::high_word(std::uint32_t(w));
    MpStatusBar* bar = MenuStatusBar();
    if (flags == ui::kMenuClosed && l == 0) {
        // The menu loop ended: the bar shows what it showed before.
        if (bar) bar->LeaveMenuMode();
        return;
    }
    // Help is shown only while the bar is in menu mode.
    const bool shown = bar && bar->InMenuMode();
    if ((flags & ui::MF_SEPARATOR) != 0) {
        if (shown) bar->SetMessageText({});
        return;
    }
    std::uint32_t command = ui::low_word(std::uint32_t(w));
    if ((flags & ui::MF_POPUP) != 0) {
        // An item that opens a popup stands for the command of the item
        // that holds it: in the window's menus, or in those of the menu
        // shown as the bar (an MDI child's).
        const ui::Hmenu popup = ui::Hmenu(l);
        command = FindPopupCommand(window.IsValid() ? window : MenuBarOwner(), popup);
        if (command == 0)
            if (MeMenu* bar_menu = MenuOf(shown_)) command = FindPopupCommand(bar_menu->Table().parent, popup);
    }
    selected_command_ = command;
    if (command == 0 || !shown) return;
    const MElementRef owner = window.IsValid() ? window : MenuBarOwner();
    MEntity* entity = owner.IsValid() ? owner.GetEntity() : nullptr;
    MCommandTable* commands = entity ? entity->GetCommandTable() : nullptr;
    std::string help;
    if (commands && commands->GetItemMessage(command, &help)) bar->SetMessageText(help);
}

// ---- the plain window -----------------------------------------------------------------------

bool MpAppWin::ApplyMenuBar() {
    MAttrTbl& t = Table();
    auto* win = dynamic_cast<MeAppWin*>(&Entity());
    if (!win) return true;
    MElementRef named;
    bool ok = true;
    if (t.Present(kw::MENUBAR) && !t.Text(kw::MENUBAR).empty()) {
        std::size_t at;
        if (win->Collections().Menus().Find(t.Text(kw::MENUBAR), &at)) {
            named = win->Collections().Menus().At(at);
        } else {
            MModel::Get().Errors().SetCollectionName(48, Self(), "M", t.Text(kw::MENUBAR));
            ok = false;
        }
    }
    if (!ShowMenuBar(named)) ok = false;
    return ok;
}

void MpAppWin::DropMenuBar(MElementRef menu) {
    if (menu != ShownMenu()) return;
    ForgetShownMenu();
    RefreshMenuBar();
}

void RegisterMenuPresentations() {
    SetEntityMaker(etype::MENU, MakeMenuEntity);
    SetPresentationFactory(etype::MENU, make_menu);
}

}  // namespace zvk::mw
