// The icon, pointer and menu-mark images windows show: stock images, and
// icons, cursors and bitmaps loaded through the graphic cache, handed to
// the window layer decoded.  The caller keeps the image's hold for as
// long as it is shown.
#pragma once

#include "mwapi/values/images.h"
#include "mwapi/windows/graphic_cache.h"
#include "platform/ui/ui.h"

namespace zvk::mw {

// A window's icon: the decoded icon to show (null: the program's own);
// false when the reference names nothing that can be shown.
bool icon_for(const ImageSource& source, GraphicHold& hold, ui::SharedImage* icon);

// A window's pointer: a stock shape or a decoded cursor; false when the
// reference names nothing that can be shown.
bool pointer_for(const ImageSource& source, GraphicHold& hold, ui::Ui::Cursor* shape, ui::SharedImage* picture);

// A menu item's MARKER: a stock mark, or a bitmap shown as the picture;
// false (and the check mark) when the reference names nothing that can be
// shown.
bool marker_for(const ImageSource& source, GraphicHold& hold, ui::MenuView::Mark* mark, ui::SharedImage* picture);

}  // namespace zvk::mw
