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

namespace {

void set_colour(cairo_t* cr, Colour c) { cairo_set_source_rgb(cr, c.r / 255.0, c.g / 255.0, c.b / 255.0); }

}  // namespace

bool RecordingCanvas::write_png(Size size, const std::string& path) const {
    if (size.cx <= 0 || size.cy <= 0) return false;
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, size.cx, size.cy);
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(surface);
        return false;
    }
    cairo_t* cr = cairo_create(surface);
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
    cairo_set_line_width(cr, 1.0);
    set_colour(cr, {255, 255, 255});
    cairo_paint(cr);
    for (const DrawOp& op : ops_) {
        const Rect& r = op.rect;
        switch (op.kind) {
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
        }
    }
    cairo_destroy(cr);
    cairo_surface_flush(surface);
    bool ok = cairo_surface_write_to_png(surface, path.c_str()) == CAIRO_STATUS_SUCCESS;
    cairo_surface_destroy(surface);
    return ok;
}

}  // namespace zvk::ui
