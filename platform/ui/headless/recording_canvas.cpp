// The headless canvas: the record of drawing calls and its raster replay
// through cairo.
#include "platform/ui/headless/recording_canvas.h"

#include <cairo.h>

namespace zvk::ui {

std::int32_t RecordingCanvas::text_width(const std::string& text, const FontSpec& font) {
    return static_cast<std::int32_t>(text.size()) * fixed_metrics(font).char_width;
}

void RecordingCanvas::fill_rect(const Rect& r, Colour colour) {
    DrawOp op;
    op.kind = DrawOp::kFill;
    op.rect = r;
    op.foreground = colour;
    ops_.push_back(op);
}

void RecordingCanvas::clip_changed() {
    DrawOp op;
    op.kind = DrawOp::kClip;
    op.opaque = clip() != nullptr;
    if (clip()) op.rect = *clip();
    ops_.push_back(op);
}

void RecordingCanvas::frame_rect(const Rect& r, Colour colour) {
    DrawOp op;
    op.kind = DrawOp::kFrame;
    op.rect = r;
    op.foreground = colour;
    ops_.push_back(op);
}

void RecordingCanvas::line(Point from, Point to, Colour colour) {
    DrawOp op;
    op.kind = DrawOp::kLine;
    op.from = from;
    op.to = to;
    op.foreground = colour;
    ops_.push_back(op);
}

void RecordingCanvas::text(Point at, const std::string& text, const FontSpec& font, Colour foreground,
                           Colour background, bool opaque) {
    FontMetrics m = fixed_metrics(font);
    DrawOp op;
    op.kind = DrawOp::kText;
    op.rect = {at.x, at.y, at.x + static_cast<std::int32_t>(text.size()) * m.char_width, at.y + m.height};
    op.foreground = foreground;
    op.background = background;
    op.opaque = opaque;
    op.text = text;
    op.font = font;
    ops_.push_back(op);
}

void RecordingCanvas::invert_rect(const Rect& r) {
    DrawOp op;
    op.kind = DrawOp::kInvert;
    op.rect = r;
    ops_.push_back(op);
}

void RecordingCanvas::clear_rect(const Rect& r) {
    DrawOp op;
    op.kind = DrawOp::kClear;
    op.rect = r;
    op.foreground = Colour{255, 255, 255};
    ops_.push_back(op);
}

void RecordingCanvas::checker_rect(const Rect& r, Colour even, Colour odd) {
    DrawOp op;
    op.kind = DrawOp::kChecker;
    op.rect = r;
    op.foreground = even;
    op.background = odd;
    ops_.push_back(op);
}

void RecordingCanvas::draw_image(const Rect& dest, const Image& image, const Rect& src, bool dithered) {
    DrawOp op;
    op.kind = DrawOp::kImage;
    op.rect = dest;
    op.src = src;
    op.dithered = dithered;
    op.image = std::make_shared<const Image>(image);
    ops_.push_back(op);
}

namespace {

void set_colour(cairo_t* cr, Colour c) { cairo_set_source_rgb(cr, c.r / 255.0, c.g / 255.0, c.b / 255.0); }

// The pixels of an image as a cairo surface of premultiplied colours.
cairo_surface_t* image_surface(const Image& image) {
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, image.width, image.height);
    if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) return s;
    cairo_surface_flush(s);
    unsigned char* data = cairo_image_surface_get_data(s);
    const int stride = cairo_image_surface_get_stride(s);
    for (int y = 0; y < image.height; ++y) {
        auto* row = reinterpret_cast<std::uint32_t*>(data + std::size_t(y) * std::size_t(stride));
        for (int x = 0; x < image.width; ++x) {
            const std::uint32_t p = image.at(x, y);
            const std::uint32_t a = p >> 24;
            auto pm = [a](std::uint32_t c) { return (c * a + 127) / 255; };
            row[x] = a << 24 | pm((p >> 16) & 0xFF) << 16 | pm((p >> 8) & 0xFF) << 8 | pm(p & 0xFF);
        }
    }
    cairo_surface_mark_dirty(s);
    return s;
}

void replay(cairo_t* cr, const std::vector<DrawOp>& ops);

}  // namespace

Image RecordingCanvas::raster(Size size) const {
    Image out;
    if (size.cx <= 0 || size.cy <= 0) return out;
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, size.cx, size.cy);
    if (cairo_surface_status(surface) == CAIRO_STATUS_SUCCESS) {
        cairo_t* cr = cairo_create(surface);
        replay(cr, ops_);
        cairo_destroy(cr);
        cairo_surface_flush(surface);
        const unsigned char* data = cairo_image_surface_get_data(surface);
        const int stride = cairo_image_surface_get_stride(surface);
        out = Image::filled(size.cx, size.cy, 0);
        for (int y = 0; y < size.cy; ++y)
            for (int x = 0; x < size.cx; ++x)
                out.pixels[std::size_t(y) * std::size_t(size.cx) + std::size_t(x)] =
                    0xFF000000u | (reinterpret_cast<const std::uint32_t*>(data + std::size_t(y) * std::size_t(stride))[x] &
                                   0xFFFFFF);
    }
    cairo_surface_destroy(surface);
    return out;
}

bool RecordingCanvas::write_png(Size size, const std::string& path) const {
    if (size.cx <= 0 || size.cy <= 0) return false;
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, size.cx, size.cy);
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(surface);
        return false;
    }
    cairo_t* cr = cairo_create(surface);
    replay(cr, ops_);
    cairo_destroy(cr);
    cairo_surface_flush(surface);
    bool ok = cairo_surface_write_to_png(surface, path.c_str()) == CAIRO_STATUS_SUCCESS;
    cairo_surface_destroy(surface);
    return ok;
}

namespace {

void replay(cairo_t* cr, const std::vector<DrawOp>& ops) {
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
    cairo_set_line_width(cr, 1.0);
    set_colour(cr, {255, 255, 255});
    cairo_paint(cr);
    for (const DrawOp& op : ops) {
        const Rect& r = op.rect;
        if (op.kind == DrawOp::kClip) {
            cairo_reset_clip(cr);
            if (op.opaque) {
                cairo_rectangle(cr, r.left, r.top, r.width(), r.height());
                cairo_clip(cr);
            }
            continue;
        }
        switch (op.kind) {
        case DrawOp::kClip: break;  // taken above
        case DrawOp::kFill:
        case DrawOp::kClear:  // white, as the image starts
            set_colour(cr, op.foreground);
            cairo_rectangle(cr, r.left, r.top, r.width(), r.height());
            cairo_fill(cr);
            break;
        case DrawOp::kFrame:
            if (r.empty()) break;
            set_colour(cr, op.foreground);
            cairo_rectangle(cr, r.left + 0.5, r.top + 0.5, r.width() - 1, r.height() - 1);
            cairo_stroke(cr);
            break;
        case DrawOp::kLine:
            set_colour(cr, op.foreground);
            cairo_move_to(cr, op.from.x + 0.5, op.from.y + 0.5);
            cairo_line_to(cr, op.to.x + 0.5, op.to.y + 0.5);
            cairo_stroke(cr);
            break;
        case DrawOp::kText: {
            FontMetrics m = fixed_metrics(op.font);
            if (op.opaque) {
                set_colour(cr, op.background);
                cairo_rectangle(cr, r.left, r.top, r.width(), r.height());
                cairo_fill(cr);
            }
            set_colour(cr, op.foreground);
            cairo_select_font_face(cr, "monospace",
                                   op.font.italic ? CAIRO_FONT_SLANT_ITALIC : CAIRO_FONT_SLANT_NORMAL,
                                   op.font.bold ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
            cairo_set_font_size(cr, m.height * 0.8);
            // Each character in its own cell, so the image keeps the fixed
            // metrics whatever the host's font is.
            char one[2] = {0, 0};
            for (std::size_t i = 0; i < op.text.size(); ++i) {
                one[0] = op.text[i];
                cairo_move_to(cr, r.left + static_cast<double>(i) * m.char_width, r.top + m.ascent);
                cairo_show_text(cr, one);
            }
            break;
        }
        case DrawOp::kInvert:
            cairo_save(cr);
            cairo_set_operator(cr, CAIRO_OPERATOR_DIFFERENCE);
            cairo_set_source_rgb(cr, 1, 1, 1);
            cairo_rectangle(cr, r.left, r.top, r.width(), r.height());
            cairo_fill(cr);
            cairo_restore(cr);
            break;
        case DrawOp::kChecker:
            for (int y = r.top; y < r.bottom; ++y)
                for (int x = r.left; x < r.right; ++x) {
                    set_colour(cr, (x + y) % 2 == 0 ? op.foreground : op.background);
                    cairo_rectangle(cr, x, y, 1, 1);
                    cairo_fill(cr);
                }
            break;
        case DrawOp::kImage: {
            if (!op.image || op.image->empty() || r.empty() || op.src.empty()) break;
            cairo_surface_t* s = image_surface(*op.image);
            cairo_pattern_t* pattern = cairo_pattern_create_for_surface(s);
            // Destination to image: the source's corner plus the scaled
            // offset from the destination's corner.
            cairo_matrix_t m;
            cairo_matrix_init_translate(&m, op.src.left, op.src.top);
            cairo_matrix_scale(&m, double(op.src.width()) / r.width(), double(op.src.height()) / r.height());
            cairo_matrix_translate(&m, -r.left, -r.top);
            cairo_pattern_set_matrix(pattern, &m);
            cairo_pattern_set_filter(pattern, CAIRO_FILTER_NEAREST);
            cairo_save(cr);
            cairo_rectangle(cr, r.left, r.top, r.width(), r.height());
            cairo_clip(cr);
            cairo_set_source(cr, pattern);
            if (op.dithered) {
                // Only where x + y is odd on the client grid.
                cairo_surface_t* mask = cairo_image_surface_create(CAIRO_FORMAT_A8, r.width(), r.height());
                cairo_surface_flush(mask);
                unsigned char* bits = cairo_image_surface_get_data(mask);
                const int stride = cairo_image_surface_get_stride(mask);
                for (int y = 0; y < r.height(); ++y)
                    for (int x = 0; x < r.width(); ++x)
                        bits[std::size_t(y) * std::size_t(stride) + std::size_t(x)] =
                            (r.left + x + r.top + y) % 2 != 0 ? 255 : 0;
                cairo_surface_mark_dirty(mask);
                cairo_mask_surface(cr, mask, r.left, r.top);
                cairo_surface_destroy(mask);
            } else {
                cairo_paint(cr);
            }
            cairo_restore(cr);
            cairo_pattern_destroy(pattern);
            cairo_surface_destroy(s);
            break;
        }
        }
    }
}

}  // namespace

}  // namespace zvk::ui
