// $WFONT, $WTFIT and $WTWIDTH: the metrics of a font and the width of a
// text in it, measured by the window layer's back end (the toolkit's real
// fonts, or the fixed metrics headless).
#pragma once
#include <string>
#include <string_view>

namespace zvk::mw {

// kind 0 $WFONT (face, size, style, units), 1 $WTFIT (text, width, face,
// size, style, units), 2 $WTWIDTH (text, face, size, style, units).
// Arguments that cannot be read raise MWAPI error 53.
void MwFontFunction(int kind, const std::string_view* args, int n, std::string* out);

}  // namespace zvk::mw
