// The pictures the toolkit shows, as images, for tests: a top-level
// window's icon and pointer, a control's pictures and a menu's marks.
#pragma once

#include <vector>

#include "platform/ui/backend.h"
#include "platform/ui/image.h"
#include "platform/ui/menu_view.h"
#include "platform/ui/peers.h"

namespace zvk::ui {

// The window's icon at 32 by 32; empty when it has none of its own.
Image qt_window_icon(Backend& backend, Hwnd top);
// The picture of the pointer over the window and its hot spot; empty for
// a shape of the toolkit's own.
Image qt_window_pointer(Backend& backend, Hwnd top, Point* hot_spot);
// A static's picture, or each tool bar button's at the bar's icon size
// (an empty image for a button without one).
std::vector<Image> qt_peer_pictures(ControlPeer& peer);
// Each item's mark picture as the toolkit's menu shows the items (an
// empty image for an item without one).
std::vector<Image> qt_menu_marks(const MenuView& view);

}  // namespace zvk::ui
