// Drawing an object's picture for its container: a control placed on a
// form draws its face into the container's canvas over the rectangle the
// container gives (client coordinates of the canvas).
#pragma once
#include <cstdint>

#include "platform/com/object.h"

namespace zvk::ui {
class Canvas;  // platform/ui/draw.h
struct Rect;   // platform/ui/ui_types.h
}  // namespace zvk::ui

namespace zvk::com {

inline constexpr Guid IID_IViewObject = guid("{0000010D-0000-0000-C000-000000000046}");

// The aspects a container asks for.
inline constexpr uint32_t DVASPECT_CONTENT = 1;

class ViewObject : public Unknown {
  public:
    static constexpr Guid iid = IID_IViewObject;
    // Draws the aspect over bounds; DV_E_DVASPECT for an aspect the
    // object does not draw, E_INVALIDARG without a canvas.
    virtual HRESULT draw(uint32_t aspect, ui::Canvas* canvas, const ui::Rect& bounds) = 0;
};

}  // namespace zvk::com
