// The object's face on a container's form.  The module carries no picture
// of its own, so the face is the one drawn when the picture cannot be had:
// the rectangle's frame and "ZVKOLE" centred in it on one line.
#include "client/command/command_object.h"
#include "platform/ui/control_look.h"
#include "platform/ui/draw.h"

namespace zvk::command {

HRESULT CommandObject::draw(uint32_t aspect, ui::Canvas* canvas, const ui::Rect& bounds) {
    if (aspect != com::DVASPECT_CONTENT) return com::DV_E_DVASPECT;
    if (!canvas) return com::E_INVALIDARG;
    if (bounds.right <= bounds.left || bounds.bottom <= bounds.top) return com::S_OK;
    canvas->frame_rect(bounds, ui::look::kText);
    const ui::FontSpec font = ui::look::font();
    const std::string text = "ZVKOLE";
    const int width = canvas->text_width(text, font);
    const int height = canvas->metrics(font).height;
    const ui::Point at{bounds.left + (bounds.right - bounds.left - width) / 2,
                       bounds.top + (bounds.bottom - bounds.top - height) / 2};
    canvas->text(at, text, font, ui::look::kText, ui::look::kWindow, false);
    return com::S_OK;
}

}  // namespace zvk::command
