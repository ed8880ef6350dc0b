// A menu as a back end shows it: a plain copy of the items, popups nested,
// made by the facade's menu table for each time a menu opens.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/ui/image.h"

namespace zvk::ui {

struct MenuView {
    // How a checked item shows that it is: the check mark, a bullet, a
    // diamond, or a picture (a decoded bitmap).
    enum class Mark : std::uint8_t { check, bullet, diamond, picture };
    struct Item {
        std::uint32_t id = 0;  // 0 for a separator or a popup
        std::string text;      // "&" marks the access key, "\t" starts the shortcut
        bool separator = false;
        bool enabled = true;
        bool checked = false;
        bool is_default = false;  // the menu's default item (shown in bold)
        std::vector<Item> popup;  // the items of a popup
        bool is_popup = false;
        std::uint32_t handle = 0;  // a popup's menu handle
        // The item starts a new column of its popup.
        bool column_break = false;
        // In a menu bar: the item and those after it stand at the bar's
        // right end.
        bool right_justify = false;
        Mark mark = Mark::check;
        SharedImage mark_image;  // the picture of Mark::picture
    };
    std::vector<Item> items;
};

// WM_MENUSELECT tells the owner where the user is in an open menu: wparam
// holds the item's command in its low word (0 for an item that opens a
// popup) and its MF_ flags in the high word, lparam the popup such an item
// opens (else 0).  The end of the menu loop is the flags 0xFFFF with no
// menu.  The back ends send it, as they send WM_INITMENU when a menu loop
// starts (a menu bar's first popup, or a popup tracked for a window).
inline constexpr std::uint32_t kMenuClosed = 0xFFFF;
std::uint32_t menu_select_wparam(const MenuView::Item& item);
inline std::uint32_t menu_select_lparam(const MenuView::Item& item) { return item.is_popup ? item.handle : 0; }
inline std::uint32_t menu_closed_wparam() { return kMenuClosed << 16; }
// F1 in an open menu sends the owner WM_HELP about a menu item
// (HELPINFO_MENUITEM); an owner that takes the request answers nonzero,
// and the menu closes.  True when the owner took it (false when the owner
// is no window).
class Ui;
bool send_menu_item_help(Ui& ui, std::uint32_t owner);

// A font face a display offers.  A scalable face offers every size; a
// bitmap face only the point sizes listed.
struct FaceInfo {
    std::string name;
    bool scalable = true;
    bool fixed_pitch = false;
    std::vector<int> points;  // a bitmap face's sizes
};

}  // namespace zvk::ui
