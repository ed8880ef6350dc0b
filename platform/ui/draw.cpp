// The fixed font metrics of the window layer.
#include "platform/ui/draw.h"

#include <algorithm>

namespace zvk::ui {

FontMetrics fixed_metrics(const FontSpec& font) {
    int points = std::max(font.points, 1);
    FontMetrics m;
    m.height = std::max((points * 4 + 1) / 3, 1);
    m.char_width = std::max((points * 2 + 1) / 3, 1);
    m.ascent = m.height - std::max(m.height / 4, 1);
    return m;
}

}  // namespace zvk::ui
