// The fixed font metrics of the window layer.
#include "platform/ui/draw.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "platform/ui/image.h"

namespace zvk::ui {

// Gives canvases without a raster of their own a way to draw everything from a few primitives. The
// Canvas defaults break checkerboards, images and shapes down into fill_rect, frame_rect and line,
// so a back end may override them piece by piece. ClipScope narrows a canvas's clip for a block,
// while the metrics, arc and hatch functions are plain arithmetic without state.
FontMetrics fixed_metrics(const FontSpec& font) {
    int points = std::max(font.points, 1);
    FontMetrics m;
    // Adding 1 before dividing by 3 rounds to the nearest pixel: 10 points give 41 / 3 = 13 high
    // and 21 / 3 = 7 wide.
    m.height = std::max((points * 4 + 1) / 3, 1);
    m.char_width = std::max((points * 2 + 1) / 3, 1);
    m.ascent = m.height - std::max(m.height / 4, 1);
    return m;
}

ClipScope::ClipScope(Canvas& canvas, const Rect& r) : canvas_(canvas) {
    const Rect* now = canvas.clip();
    had_ = now != nullptr;
    // Copied, because clip() points at the canvas's own member, which set_clip overwrites.
    if (now) saved_ = *now;
    Rect inside = had_ ? intersect_rect(saved_, r) : r;
    canvas.set_clip(&inside);
}

ClipScope::~ClipScope() { canvas_.set_clip(had_ ? &saved_ : nullptr); }

void Canvas::checker_rect(const Rect& r, Colour even, Colour odd) {
    for (int y = r.top; y < r.bottom; ++y)
        for (int x = r.left; x < r.right; ++x) fill_rect(Rect{x, y, x + 1, y + 1}, (x + y) % 2 == 0 ? even : odd);
}

namespace {

// Nearest-pixel scaling: 16 source pixels across 32 take offset 5 to 5 * 16 / 32 = 2. Outside the
// image it answers 0, whose zero alpha draw_image skips.
std::uint32_t image_pixel_for(const Rect& dest, const Image& image, const Rect& src, int x, int y) {
    const int sx = src.left + int(std::int64_t(x - dest.left) * src.width() / std::max(dest.width(), 1));
    const int sy = src.top + int(std::int64_t(y - dest.top) * src.height() / std::max(dest.height(), 1));
    if (sx < 0 || sy < 0 || sx >= image.width || sy >= image.height) return 0;
    return image.at(sx, sy);
}

}  // namespace

void Canvas::draw_image(const Rect& dest, const Image& image, const Rect& src, bool dithered) {
    // Without a raster of its own a canvas draws pixel by pixel: the opaque
    // ones (an icon's transparent pixels leave what is there).
    for (int y = dest.top; y < dest.bottom; ++y)
        for (int x = dest.left; x < dest.right; ++x) {
            if (dithered && (x + y) % 2 == 0) continue;
            const std::uint32_t p = image_pixel_for(dest, image, src, x, y);
            if ((p >> 24) < 128) continue;
            fill_rect(Rect{x, y, x + 1, y + 1}, Colour{std::uint8_t(p >> 16), std::uint8_t(p >> 8), std::uint8_t(p)});
        }
}

void arc_angles(const ShapeGeometry& g, double* start, double* span) {
    const double cx = (g.box.left + g.box.right) / 2.0, cy = (g.box.top + g.box.bottom) / 2.0;
    // Half a pixel at least, so a flat box never divides by zero.
    const double rx = std::max(g.box.width() / 2.0, 0.5), ry = std::max(g.box.height() / 2.0, 0.5);
    // The rays' angles on the ellipse scaled to a circle.
    const double a = std::atan2((cy - g.from.y) / ry, (g.from.x - cx) / rx);
    const double b = std::atan2((cy - g.to.y) / ry, (g.to.x - cx) / rx);
    // Brought into (0, 2 pi]: a quarter turn backwards becomes three quarters forwards.
    double d = b - a;
    const double turn = 2 * std::numbers::pi;
    while (d <= 1e-9) d += turn;
    while (d > turn) d -= turn;
    *start = a;
    *span = d;
}

bool hatch_covers(int style, int x, int y) {
    // The second modulo keeps negative coordinates on the grid: -1 gives 7.
    const int mx = ((x % 8) + 8) % 8, my = ((y % 8) + 8) % 8;
    const bool h = my == 4, v = mx == 4, f = mx == my, b = (mx + my) % 8 == 7;
    switch (style) {
    case 0: return h;
    case 1: return v;
    case 2: return f;
    case 3: return b;
    case 4: return h || v;
    case 5: return f || b;
    default: return false;
    }
}

void Canvas::shape(const ShapeGeometry& g, const ShapeStyle& style) {
    // A line has no use for the box, so it is drawn before the empty-box test.
    if (g.kind == ShapeKind::line) {
        if (style.pen_width > 0) line(g.from, g.to, style.pen);
        return;
    }
    if (g.box.empty()) return;
    if (style.brush == ShapeStyle::kSolidBrush) fill_rect(g.box, style.fill);
    if (style.pen_width > 0) frame_rect(g.box, style.pen);
}

}  // namespace zvk::ui
