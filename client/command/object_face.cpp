// The object's face on a container's form: the module's face picture
// (bitmap 204) stretched over the rectangle, or, when the picture cannot
// be had, the rectangle's frame and "ZVKOLE" centred in it on one line.
#include "client/command/command_object.h"
#include "client/command/module_bitmaps.h"
#include "platform/ui/control_look.h"
#include "platform/ui/draw.h"

namespace zvk::command {

namespace {

ui::Colour colour_of(uint32_t rgb) {
    return {uint8_t(rgb >> 16), uint8_t(rgb >> 8), uint8_t(rgb)};
}

// Each pixel of the picture becomes the block of the rectangle it maps
// to; a row's neighbours of one colour are filled as one block.
void paint_stretched(ui::Canvas& canvas, const ui::Rect& r, const Bitmap& b) {
    const int64_t w = r.width(), h = r.height();
    for (int y = 0; y < b.height; ++y) {
        const int32_t top = r.top + int32_t(y * h / b.height);
        const int32_t bottom = r.top + int32_t((y + 1) * h / b.height);
        if (bottom <= top) continue;
        for (int x = 0; x < b.width;) {
            const uint32_t colour = b.at(x, y);
            int end = x + 1;
            while (end < b.width && b.at(end, y) == colour) ++end;
            const int32_t left = r.left + int32_t(x * w / b.width);
            const int32_t right = r.left + int32_t(end * w / b.width);
            if (colour != Bitmap::kTransparent && right > left)
                canvas.fill_rect({left, top, right, bottom}, colour_of(colour));
            x = end;
        }
    }
}

const Bitmap* face_picture() {
    static const std::optional<Bitmap> picture = decode_xpm(module_bitmap_xpm(kFaceBitmap));
    return picture ? &*picture : nullptr;
}

}  // namespace

void draw_face(ui::Canvas& canvas, const ui::Rect& bounds, const Bitmap* picture) {
    if (bounds.empty()) return;
    if (picture) {
        paint_stretched(canvas, bounds, *picture);
        return;
    }
    canvas.frame_rect(bounds, ui::look::kText);
    const ui::FontSpec font = ui::look::font();
    const std::string text = "ZVKOLE";
    const int width = canvas.text_width(text, font);
    const int height = canvas.metrics(font).height;
    const ui::Point at{bounds.left + (bounds.right - bounds.left - width) / 2,
                       bounds.top + (bounds.bottom - bounds.top - height) / 2};
    canvas.text(at, text, font, ui::look::kText, ui::look::kWindow, false);
}

HRESULT CommandObject::draw(uint32_t aspect, ui::Canvas* canvas, const ui::Rect& bounds) {
    if (aspect != com::DVASPECT_CONTENT) return com::DV_E_DVASPECT;
    if (!canvas) return com::E_INVALIDARG;
    draw_face(*canvas, bounds, face_picture());
    return com::S_OK;
}

}  // namespace zvk::command
