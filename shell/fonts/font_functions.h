// The worker behind the window system's font functions: a font's line
// height and character widths ($WFONT), how many characters of a text fit
// a width ($WTFIT) and a text's width ($WTWIDTH), in pixels, points or
// dialog units.  It is the one measurer of these functions: the window
// system's $WFONT, $WTFIT and $WTWIDTH call it too.  The caller parses
// the face, size and style texts; a false answer means the arguments
// cannot be used (the caller records the window system's error 53), an
// empty result that the font does not exist as asked.
#pragma once

#include <string>

#include "shell/fonts/font_cache.h"

namespace zvk {

enum font_function : int { FONT_WFONT = 0, FONT_WTFIT = 1, FONT_WTWIDTH = 2 };
enum class font_units { pixel, point, zdlg };

// The units texts the font functions accept: "PIXEL", "POINT", "ZDLG"
// (any case); false for any other (REL, CHAR, ...).
bool parse_font_units(const std::string& text, font_units& units);

// The resolution the conversions use when the screen tells none.
inline constexpr int kPixelsPerInch = 96;
// The dialog base units: the average character width and the height of
// the window layer's control font.
struct dialog_units {
    int horizontal;
    int vertical;
};
dialog_units dialog_base_units(ui::Backend& backend);

// `text` is in the system's ANSI code page; `width` is $WTFIT's, 0 to
// 65535 in `units`.
bool eval_font_function(font_cache& cache, ui::Backend& backend, int kind, font_spec spec, font_units units,
                        const std::string& text, long width, std::string& result);

}  // namespace zvk
