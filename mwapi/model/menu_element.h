// The MENU element, ^$WINDOW(window,"M",menu): a named menu of one window
// with its items (its CHOICE), shown as the window's menu bar (MENUBAR),
// as the submenu of another menu's item (SUBMENU), or as a free popup at
// POS when VISIBLE is set to 1.  Items are not elements: they live in the
// menu's item list in name order, and an item's number (its index plus 1)
// is the low byte of its command id; the menu's slot in the window's
// command table is the high byte.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "mwapi/model/command_table.h"
#include "mwapi/model/entity.h"
#include "mwapi/model/event_spec.h"
#include "mwapi/values/keyed_list.h"
#include "mwapi/values/keys.h"

namespace zvk::mw {

class MeMenu;

class MMenuItem {
  public:
    MMenuItem();
    MValue key;  // the item's name, its CHOICE subscript
    std::string caption;  // in ANSI
    bool caption_present = false;
    bool changed = true;
    bool active = true;
    bool separator = false;
    bool separator_changed = false;
    bool right_justified = false;  // in the menu bar, after the first separator
    std::uint16_t command = 0;     // the id it was last given; 0: none
    std::string message;           // ZMESSAGE, in ANSI
    bool message_present = false;
    std::string accelerator;  // ACCELERATOR as set
    KeyCode accel_key;
    bool accel_present = false;
    bool accel_changed = false;
    std::string aid;
    bool aid_present = false;
    std::string marker;  // MARKER as the codec keeps it
    bool marker_present = false;
    bool marker_changed = false;  // since the menu last showed it
    std::string submenu;  // SUBMENU: a menu's name
    bool submenu_present = false;
    bool submenu_changed = false;
    MElementRef submenu_ref;  // the menu SUBMENU named at the last apply
    MEventList events;        // SELECT only
    MUserAttrList user;

    // What the menu shows: the caption, else the name.
    std::string Text() const;
};

// What a menu asks of its presentation beyond MPresentation.
class MMenuView {
  public:
    virtual ~MMenuView() = default;
    // A command of an inactive menu or item: the warning beep.
    virtual void Beep() = 0;
};

class MeMenu : public MEntity, public MCommandOwner {
  public:
    // Items a menu can hold: every item needs a command id of its own.
    static constexpr int kMaxItems = MCommandTable::kMaxItems;

    MeMenu(MElementRef self, MElementRef parent);
    ~MeMenu() override;
    bool ApplyChanges() override;
    void Notify(MNotification& n) override;
    bool SpecialData(int id, int* data) override;
    bool SpecialGet(int id, std::string& out) override;
    bool SpecialSet(int id, std::string_view text, bool* ok) override;
    bool SpecialKill(int id) override;
    std::unique_ptr<MSsvnNode> SubNodeFor(int id) override;

    // Command routing (MCommandTable).
    void OnCommand(int n, MESpec* spec) override;
    bool ItemMessage(int n, std::string* out) override;
    MMenuItem* MenuItem(int n) override;

    KeyedList<MMenuItem>& Items() { return items_; }
    // The window's command slot, -1 while it has none.
    int Slot() const { return slot_; }
    // The host window's command table and accelerators (null without).
    MCommandTable* HostCommands();
    MAccelTable* HostAccelerators();

    // Change marks of the item list, taken by the presentation.
    bool TakeStructureChanged() { return std::exchange(structure_changed_, false); }
    bool TakeItemChanged() { return std::exchange(item_changed_, false); }
    void MarkItemChanged() {
        item_changed_ = true;
        table_.changed = true;
    }

    // Item creation and deletion by the CHOICE level: Create answers 0, or
    // 47 for a menu that holds kMaxItems items already.
    int CreateItem(std::string_view name);
    void DeleteItem(std::size_t index);
    void DeleteAllItems();

    // Roles: the window's menu bar; the submenu of this many items.
    bool IsMenuBar() const { return menu_bar_; }
    void SetMenuBarRole(bool on) { menu_bar_ = on; }
    // The list of an MDI frame's children (the frame's ZWINMENU).
    bool IsWindowMenu() const { return window_menu_; }
    void SetWindowMenuRole(bool on) { window_menu_ = on; }
    bool IsSubmenu() const { return submenu_uses_ > 0; }
    void BeginSubmenuUse() { ++submenu_uses_; }
    void EndSubmenuUse() {
        if (submenu_uses_ > 0) --submenu_uses_;
    }
    // The item's popup position: its index plus the separators before it;
    // -1 when no item has the name.
    int FindPosition(std::string_view name) const;

  private:
    // Gives the items their command ids and accelerators and resolves
    // their submenus; false after recording an error.
    bool ApplyItems(bool full);
    bool ResolveSubmenu(MMenuItem& item);
    void DropSubmenu(MMenuItem& item);
    MMenuView* View();

    KeyedList<MMenuItem> items_;
    int slot_ = -1;
    bool structure_changed_ = false;
    bool item_changed_ = false;
    bool menu_bar_ = false;
    bool window_menu_ = false;
    int submenu_uses_ = 0;
};

std::unique_ptr<MEntity> MakeMenuEntity(MElementRef self, MElementRef parent);

}  // namespace zvk::mw
