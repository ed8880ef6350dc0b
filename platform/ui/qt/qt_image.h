// The window layer's decoded images as the toolkit's: every picture the
// toolkit back end shows (a window's icon, a pointer, a menu mark, a tool
// bar button, a static's picture) was read once by the window layer's
// image reader; the back end only converts the pixels.
#pragma once

#include <QImage>
#include <QPixmap>

#include "platform/ui/image.h"

namespace zvk::ui {

// A copy of the pixels (0xAARRGGBB, rows from the top); a null image for
// none or an empty one.
QImage qt_image(const Image* image);
QPixmap qt_pixmap(const Image* image);

}  // namespace zvk::ui
