// Rectangle arithmetic of the window layer.
#include "platform/ui/ui_types.h"

#include <algorithm>

namespace zvk::ui {

// Joins and cuts rectangles, giving the all-zero Rect for any empty result, so results can be
// compared with ==.
Rect union_rect(const Rect& a, const Rect& b) {
    if (a.empty()) return b.empty() ? Rect{} : b;
    if (b.empty()) return a;
    return {std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
            std::max(a.bottom, b.bottom)};
}

Rect intersect_rect(const Rect& a, const Rect& b) {
    Rect r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
           std::min(a.bottom, b.bottom)};
    // {0,0,10,10} and {20,0,30,10} give left 20, right 10: empty.
    return r.empty() ? Rect{} : r;
}

}  // namespace zvk::ui
