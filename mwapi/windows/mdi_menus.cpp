// The MDI frame's menus: the menu bar it shows (the active child's MENUBAR
// menu while that child is active, else its own), and the window list
// that follows the items of its ZWINMENU menu.
#include <algorithm>
#include <string>
#include <vector>

#include "mwapi/model/keywords.h"
#include "mwapi/model/mdi_window.h"
#include "mwapi/model/menu_element.h"
#include "mwapi/windows/mdi_presentation.h"
#include "mwapi/windows/menu_presentation.h"
#include "mwapi/windows/ui_layer.h"

namespace zvk::mw {

namespace {

// The MENUBAR or ZWINMENU text of a window; empty when absent.
std::string NameIn(MElementRef window, int id) {
    MEntity* e = window.IsValid() ? window.GetEntity() : nullptr;
    if (!e || !e->Table().Present(id)) return {};
    return e->Table().Text(id);
}

}  // namespace

MElementRef MpMDI::FindMenu(const std::string& name, MElementRef going) {
    std::size_t at;
    if (name.empty() || !Frame().Collections().Menus().Find(name, &at)) return {};
    const MElementRef menu = Frame().Collections().Menus().At(at);
    return menu == going || !MenuOf(menu) ? MElementRef() : menu;
}

void MpMDI::ApplyMenus(MElementRef going) {
    MElementRef menu;
    const MElementRef child = Frame().ActiveChild();
    if (child.IsValid() && child != going) menu = FindMenu(NameIn(child, kw::MENUBAR), going);
    if (!menu.IsValid()) menu = FindMenu(NameIn(Self(), kw::MENUBAR), going);
    ShowMenuBar(menu);
}

void MpMDI::DropMenuBar(MElementRef menu) {
    if (menu == ShownMenu()) ForgetShownMenu();
    ApplyMenus(menu);
}

void MpMDI::ApplyWindowMenu() {
    const MElementRef menu = FindMenu(NameIn(Self(), kw::ZWINMENU), MElementRef());
    if (menu == window_menu_) return;
    if (window_menu_.IsValid()) SetWindowMenu(window_menu_, false);
    if (menu.IsValid()) SetWindowMenu(menu, true);
}

void MpMDI::SetWindowMenu(MElementRef menu, bool on) {
    if (!on) {
        if (menu != window_menu_) return;
        // The list leaves the menu's popup with the menu's role; a menu
        // being deleted takes its popup with it.
        RefreshWindowList(menu);
        if (MeMenu* m = MenuOf(menu)) m->SetWindowMenuRole(false);
        window_menu_ = MElementRef();
        listed_.clear();
        return;
    }
    window_menu_ = menu;
    if (MeMenu* m = MenuOf(menu)) {
        m->SetWindowMenuRole(true);
        // A menu named before its first apply has no popup yet.
        if (!m->Presentation()) m->ApplyChanges();
    }
    RefreshWindowList();
}

void MpMDI::RefreshWindowList(MElementRef going) {
    MpMenu* menu = MenuPresentation(window_menu_);
    if (!menu) return;
    ui::Menus& menus = MwMenus();
    const ui::Hmenu popup = menu->Popup();
    // The entries from the last time, and the separator put in front of
    // them (a rebuilt popup has neither).
    auto item = [&](int i) { return menus.item(popup, std::uint32_t(i), ui::MF_BYPOSITION); };
    bool removed = false;
    for (int i = menus.count(popup) - 1; i >= 0 && item(i)->id >= kFirstChildCommand; --i) {
        menus.remove(popup, std::uint32_t(i), ui::MF_BYPOSITION);
        removed = true;
    }
    if (removed && list_separator_) menus.remove(popup, std::uint32_t(menus.count(popup) - 1), ui::MF_BYPOSITION);
    list_separator_ = false;
    listed_.clear();
    // Children killed since are forgotten; one killed and made again
    // is a new one, listed last.
    std::erase_if(opened_order_, [&](const MElementRef& c) { return !c.IsValid() || c.GetParentRef() != Self(); });
    if (window_menu_ != going) {
        const MElementRef active = Frame().ActiveChild();
        // In the order they were opened, not by name.
        std::vector<MElementRef> children = Frame().Children(true);
        auto opened = [&](const MElementRef& c) {
            return std::size_t(std::find(opened_order_.begin(), opened_order_.end(), c) - opened_order_.begin());
        };
        std::stable_sort(children.begin(), children.end(),
                         [&](const MElementRef& a, const MElementRef& b) { return opened(a) < opened(b); });
        for (MElementRef child : children) {
            if (child == going) continue;
            std::string text(1, '&');
            text += std::to_string(listed_.size() + 1);
            text += ' ';
            text += NameIn(child, kw::TITLE);
            const int last = menus.count(popup) - 1;
            if (listed_.empty() && last >= 0 && (item(last)->flags & ui::MF_SEPARATOR) == 0) {
                menus.append(popup, ui::MF_SEPARATOR, 0, "");
                list_separator_ = true;
            }
            const std::uint32_t flags = ui::MF_STRING | (child == active ? ui::MF_CHECKED : 0);
            menus.append(popup, flags, kFirstChildCommand + std::uint32_t(listed_.size()), text);
            listed_.push_back(child);
        }
    }
    RefreshMenuBar();
}

void MpMDI::ChildOpened(MElementRef child) {
    if (std::find(opened_order_.begin(), opened_order_.end(), child) == opened_order_.end())
        opened_order_.push_back(child);
}

void MpMDI::PickListed(std::uint32_t command) {
    const std::size_t n = command - kFirstChildCommand;
    if (n >= listed_.size()) return;
    const MElementRef child = listed_[n];
    // The child may have gone since the list was shown.
    if (!child.IsValid() || child.GetParentRef() != Self()) return;
    // A minimised child picked comes back as it was before it became a
    // strip (its RESTORE), then takes the activation and the keyboard.
    const ui::Hwnd window = WindowPresentation(child)->Hwnd();
    if (auto* p = dynamic_cast<MpMDIChild*>(WindowPresentation(child)); p != nullptr && p->Placement() == 1)
        Ui().send_message(client_, ui::WM_MDIRESTORE, window, 0);
    if (child.IsValid() && child.GetParentRef() == Self()) Ui().send_message(client_, ui::WM_MDIACTIVATE, window, 0);
}

}  // namespace zvk::mw
