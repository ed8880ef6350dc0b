// What a back end tells of its screen: size, colour depth, resolution and
// whether a pointing device is there.  The headless back end reports the
// fixed screen below.
#pragma once

#include <cstdint>

namespace zvk::ui {

struct ScreenInfo {
    std::int32_t width = 1024;
    std::int32_t height = 768;
    std::int32_t bits_per_pixel = 24;
    std::int32_t dpi_x = 96;
    std::int32_t dpi_y = 96;
    bool mouse = true;
    // How many items a popup menu holds in one column of the screen before
    // it starts another: the screen's height over a menu item's (19
    // pixels, and a border's 1, without a display).
    std::int32_t menu_column_items = 768 / (19 + 1);
    // How thick a window's own scroll bars are (the desktop's style
    // decides; 16 pixels without a display).
    std::int32_t scroll_bar_thickness = 16;
};

}  // namespace zvk::ui
