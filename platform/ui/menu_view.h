// A menu as a back end shows it: a plain copy of the items, popups nested,
// made by the facade's menu table for each time a menu opens.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace zvk::ui {

struct MenuView {
    struct Item {
        std::uint32_t id = 0;  // 0 for a separator or a popup
        std::string text;      // "&" marks the access key, "\t" starts the shortcut
        bool separator = false;
        bool enabled = true;
        bool checked = false;
        bool is_default = false;  // the menu's default item (shown in bold)
        std::vector<Item> popup;  // the items of a popup
        bool is_popup = false;
    };
    std::vector<Item> items;
};

// A font face a display offers.  A scalable face offers every size; a
// bitmap face only the point sizes listed.
struct FaceInfo {
    std::string name;
    bool scalable = true;
    bool fixed_pitch = false;
    std::vector<int> points;  // a bitmap face's sizes
};

}  // namespace zvk::ui
