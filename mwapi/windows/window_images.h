// The icon and pointer images windows show: stock images, and icon,
// cursor and bitmap files checked through the graphic cache before the
// window layer is handed their path.
#pragma once
#include <string>

#include "mwapi/values/images.h"
#include "platform/ui/ui.h"

namespace zvk::mw {

// Whether a file holds an icon (type 1) or cursor (type 2) that reads:
// an icon's entry of the icon size or its first, a cursor's entry of the
// cursor size.
bool icon_file_readable(const std::string& path, int type);

// A window's icon: the file to show (empty: the program's own icon);
// false when the reference names nothing that can be shown.
bool icon_for(const ImageSource& source, std::string* file);

// A window's pointer: a stock shape or a readable cursor file; false
// when the reference names nothing that can be shown.
bool pointer_for(const ImageSource& source, ui::Ui::Cursor* shape, std::string* file);

// Whether a file holds a bitmap (its header and a size the header gives).
bool bitmap_file_readable(const std::string& path);
// The same, with the width and height the header gives.
bool bitmap_file_size(const std::string& path, int* width, int* height);

// A menu item's MARKER: a stock mark, or a readable bitmap file shown as
// the picture; false (and the check mark) when the reference names
// nothing that can be shown.
bool marker_for(const ImageSource& source, ui::MenuView::Mark* mark, std::string* file);

}  // namespace zvk::mw
