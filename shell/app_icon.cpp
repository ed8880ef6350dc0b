// The program's icon, drawn for this program and kept as an XPM image
// under resources/icons.
#include "shell/app.h"

namespace zvk {

namespace {
#include "zvk_icon.xpm"
}  // namespace

const char* const* app_icon_xpm() { return zvk_icon_xpm; }

}  // namespace zvk
