// The image files gadgets show (a push button's RESOURCE, a symbol's
// icon): which can be read, and their size in pixels.
#pragma once
#include "mwapi/values/images.h"

namespace zvk::mw {

// Whether a reference names a bitmap or icon file that can be read, with
// the image's width and height (an icon's first image); false for other
// kinds, module resources and files that are not such images.
bool GadgetImageSize(const ImageSource& source, int* width, int* height);

}  // namespace zvk::mw
