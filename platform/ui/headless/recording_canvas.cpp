// The headless canvas: the record of drawing calls and its raster replay
// through cairo.
#include "platform/ui/headless/recording_canvas.h"

#include <algorithm>
#include <cairo.h>

#include "platform/lib_table.h"
#include "platform/ui/backend.h"
#include "platform/ui/peers.h"

namespace zvk::ui {

// Stores each drawing call as a DrawOp at the end of ops_ and replays the list in order through
// cairo when an image is asked for. Recording does not touch cairo: text is measured and boxed
// from fixed metrics alone. raster() and write_png() are the entries to the replay; they check
// cairo_lib_get() first, because everything under them calls cg(), which dereferences the table
// without a test. replay() starts from a white image, and a clip op stays in force for the ops
// after it until the next clip op.
std::int32_t RecordingCanvas::text_width(const std::string& text, const FontSpec& font) {
    // Characters are counted, not bytes, so an accented letter of two UTF-8 bytes still takes one
    // cell.
    return static_cast<std::int32_t>(utf8_to_chars(text).size()) * fixed_metrics(font).char_width;
}

void RecordingCanvas::fill_rect(const Rect& r, Colour colour) {
    DrawOp op;
    op.kind = DrawOp::kFill;
    op.rect = r;
    op.foreground = colour;
    ops_.push_back(op);
}

// The clip goes into the list like any drawing call, so the replay switches clips at the same
// point between calls as the recording did.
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
    // One cell per character from the top left corner: five characters at (10, 20) with cells 8
    // wide and 16 high give {10, 20, 50, 36}. The replay takes the text's origin from this
    // rectangle, since `at` is not kept.
    op.rect = {at.x, at.y, at.x + static_cast<std::int32_t>(utf8_to_chars(text).size()) * m.char_width,
               at.y + m.height};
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
    // White is stored as the foreground so that the replay can treat a clear exactly as a fill.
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
    // The op owns a copy of the pixels, so the caller may change or drop its image before the
    // replay. Copies of the op share that one copy.
    op.image = std::make_shared<const Image>(image);
    ops_.push_back(op);
}

namespace {

// The drawing library, loaded at the first raster: a program that never
// asks for the image of what it drew does not load it (nor the font,
// image and display libraries it needs) at start.
// clang-format off
#define ZVK_CAIRO_FUNCTIONS(X) \
    X(cairo_arc) X(cairo_arc_negative) X(cairo_clip) X(cairo_clip_extents) X(cairo_close_path) \
    X(cairo_create) X(cairo_destroy) X(cairo_fill) X(cairo_get_matrix) X(cairo_get_target) \
    X(cairo_image_surface_create) X(cairo_image_surface_get_data) X(cairo_image_surface_get_height) \
    X(cairo_image_surface_get_stride) X(cairo_image_surface_get_width) X(cairo_line_to) \
    X(cairo_mask_surface) X(cairo_matrix_init_translate) X(cairo_matrix_scale) \
    X(cairo_matrix_translate) X(cairo_move_to) X(cairo_new_sub_path) X(cairo_paint) \
    X(cairo_pattern_create_for_surface) X(cairo_pattern_destroy) X(cairo_pattern_set_extend) \
    X(cairo_pattern_set_filter) X(cairo_pattern_set_matrix) X(cairo_rectangle) X(cairo_reset_clip) \
    X(cairo_restore) X(cairo_save) X(cairo_scale) X(cairo_select_font_face) X(cairo_set_antialias) \
    X(cairo_set_fill_rule) X(cairo_set_font_size) X(cairo_set_line_cap) X(cairo_set_line_width) \
    X(cairo_set_matrix) X(cairo_set_operator) X(cairo_set_source) X(cairo_set_source_rgb) \
    X(cairo_show_text) X(cairo_status) X(cairo_stroke) X(cairo_surface_destroy) X(cairo_surface_flush) \
    X(cairo_surface_mark_dirty) X(cairo_surface_status) X(cairo_surface_write_to_png) \
    X(cairo_text_extents) X(cairo_translate)
// clang-format on

struct cairo_lib {
    // One member for each listed function. The same list drives the lookup in cairo_lib_get(), so
    // a cairo function newly used below must be added to it.
    ZVK_CAIRO_FUNCTIONS(ZVK_LIB_FUNCTION)
};

// The drawing functions; null when the library cannot be loaded (the
// first failure is remembered: it is not tried again).
const cairo_lib* cairo_lib_get() {
    static cairo_lib table;
    // A static initialiser runs once, at the first call; later calls return the same pointer, null
    // included.
    static const cairo_lib* loaded = lib_table_load("libcairo.so.2", table, [](void* lib, cairo_lib& t) {
        bool ok = true;
        ZVK_CAIRO_FUNCTIONS(ZVK_LIB_LOOK_UP)
        return ok;
    });
    return loaded;
}

// The drawing functions, once the entry that replays has made sure they
// are loaded.
const cairo_lib& cg() { return *cairo_lib_get(); }

void set_colour(cairo_t* cr, Colour c) {
    // The divisor is a double, as integer division would turn every channel value below 255 into
    // 0.
    cg().cairo_set_source_rgb(cr, c.r / 255.0, c.g / 255.0, c.b / 255.0);
}

// The pixels of an image as a cairo surface of premultiplied colours.
cairo_surface_t* image_surface(const Image& image) {
    // The caller owns the surface and destroys it, also when it is returned early in an error
    // state.
    cairo_surface_t* s = cg().cairo_image_surface_create(CAIRO_FORMAT_ARGB32, image.width, image.height);
    if (cg().cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) return s;
    // Cairo requires a flush before its pixels are touched directly, and a mark_dirty afterwards
    // so that it does not go on using stale contents.
    cg().cairo_surface_flush(s);
    unsigned char* data = cg().cairo_image_surface_get_data(s);
    // The stride is in bytes and may include padding, so each row is found from it and not from
    // the width.
    const int stride = cg().cairo_image_surface_get_stride(s);
    for (int y = 0; y < image.height; ++y) {
        auto* row = reinterpret_cast<std::uint32_t*>(data + std::size_t(y) * std::size_t(stride));
        for (int x = 0; x < image.width; ++x) {
            const std::uint32_t p = image.at(x, y);
            const std::uint32_t a = p >> 24;
            // Multiplies by alpha and rounds to the nearest: 200 at alpha 128 gives (25600 + 127)
            // / 255 = 100. At alpha 255 the channel is unchanged, at alpha 0 it becomes 0.
            auto pm = [a](std::uint32_t c) { return (c * a + 127) / 255; };
            row[x] = a << 24 | pm((p >> 16) & 0xFF) << 16 | pm((p >> 8) & 0xFF) << 8 | pm(p & 0xFF);
        }
    }
    cg().cairo_surface_mark_dirty(s);
    return s;
}

// Declared here because raster() and write_png() call it before its definition in the second
// unnamed namespace.
void replay(cairo_t* cr, const std::vector<DrawOp>& ops);

// The outline or inside of a shape as a path: `inset` pixels inside the
// box (half the pen for a stroke drawn inside the frame).
void shape_path(cairo_t* cr, const ShapeGeometry& g, double inset) {
    const Rect& b = g.box;
    if (g.kind == ShapeKind::rectangle) {
        // The inset comes off both sides, hence twice off each dimension: a box 10 wide with inset
        // 2 gives a path 6 wide.
        cg().cairo_rectangle(cr, b.left + inset, b.top + inset, b.width() - 2 * inset,
                             b.height() - 2 * inset);
        return;
    }
    const double cx = (b.left + b.right) / 2.0, cy = (b.top + b.bottom) / 2.0;
    const double rx = b.width() / 2.0 - inset, ry = b.height() / 2.0 - inset;
    // Scaling by zero would put the context into an error state, which cairo keeps. A box 10 wide
    // with inset 5 has rx = 0 and adds no path, so the caller's fill or stroke draws nothing.
    if (rx <= 0 || ry <= 0) return;
    // The curve is a unit circle built under a stretched matrix. The matrix is restored before the
    // caller strokes, so the path keeps its elliptical form while the pen keeps an even width.
    cg().cairo_save(cr);
    cg().cairo_translate(cr, cx, cy);
    cg().cairo_scale(cr, rx, ry);
    if (g.kind == ShapeKind::ellipse) {
        // Without a new sub-path the arc would be joined by a straight line to any current point
        // left in the path.
        cg().cairo_new_sub_path(cr);
        cg().cairo_arc(cr, 0, 0, 1, 0, 2 * 3.14159265358979323846);
        cg().cairo_close_path(cr);
    } else {
        double start = 0, span = 0;
        arc_angles(g, &start, &span);
        // Counter-clockwise on the screen: the y axis points down.
        if (g.kind == ShapeKind::pie)
            cg().cairo_move_to(cr, 0, 0);
        else
            cg().cairo_new_sub_path(cr);
        // The angles are negated for the downward y axis: start 0 and span pi/2 run from 0 to
        // -pi/2, from the right edge up to the top. For a pie, cairo also adds the line from the
        // centre to the start of the arc, and closing the path adds the line back.
        cg().cairo_arc_negative(cr, 0, 0, 1, -start, -(start + span));
        if (g.kind == ShapeKind::pie) cg().cairo_close_path(cr);
    }
    cg().cairo_restore(cr);
}

// Builds an 8 by 8 tile and repeats it in both directions. The tile is laid out from the origin of
// the drawing and not from the shape's corner, so the hatches of neighbouring shapes line up. The
// caller destroys the pattern.
cairo_pattern_t* hatch_pattern(const ShapeStyle& s) {
    cairo_surface_t* tile = cg().cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 8, 8);
    cg().cairo_surface_flush(tile);
    unsigned char* data = cg().cairo_image_surface_get_data(tile);
    const int stride = cg().cairo_image_surface_get_stride(tile);
    // With full alpha the premultiplied colour equals the plain one, so the channels go in as they
    // are.
    auto argb = [](Colour c) { return 0xFF000000u | std::uint32_t(c.r) << 16 | std::uint32_t(c.g) << 8 | c.b; };
    // Pixels between the hatch lines take the back colour when the hatch is opaque; otherwise they
    // are 0, fully transparent, and what was drawn before shows through.
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            reinterpret_cast<std::uint32_t*>(data + std::size_t(y) * std::size_t(stride))[x] =
                hatch_covers(s.brush, x, y) ? argb(s.fill) : s.hatch_opaque ? argb(s.hatch_back) : 0u;
    cg().cairo_surface_mark_dirty(tile);
    cairo_pattern_t* p = cg().cairo_pattern_create_for_surface(tile);
    cg().cairo_pattern_set_extend(p, CAIRO_EXTEND_REPEAT);
    cg().cairo_pattern_set_filter(p, CAIRO_FILTER_NEAREST);
    // The pattern holds its own reference to the tile, so this drops only the local one.
    cg().cairo_surface_destroy(tile);
    return p;
}

// The shape in its colours.
void paint_shape(cairo_t* cr, const ShapeGeometry& g, const ShapeStyle& s) {
    auto source = [&](Colour c) { set_colour(cr, c); };
    const int w = s.pen_width;
    if (g.kind == ShapeKind::line) {
        // A width of zero or less means no pen, so a line draws nothing and other shapes keep only
        // their fill.
        if (w <= 0) return;
        source(s.pen);
        cg().cairo_set_line_width(cr, w);
        cg().cairo_set_line_cap(cr, w > 1 ? CAIRO_LINE_CAP_ROUND : CAIRO_LINE_CAP_BUTT);
        // An odd pen is centred on the middle of a pixel, an even one on the edge between two: at
        // x = 5 a pen of 1 covers 5 to 6, and a pen of 2 covers 4 to 6.
        const double half = w % 2 != 0 ? 0.5 : 0.0;
        cg().cairo_move_to(cr, g.from.x + half, g.from.y + half);
        cg().cairo_line_to(cr, g.to.x + half, g.to.y + half);
        cg().cairo_stroke(cr);
        // The cap and width go back to the values replay() relies on: its frames and lines do not
        // set them again.
        cg().cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
        cg().cairo_set_line_width(cr, 1.0);
        return;
    }
    if (g.box.empty()) return;
    // An arc is an open curve with no inside, so it is only stroked.
    if (s.brush != ShapeStyle::kNoBrush && g.kind != ShapeKind::arc) {
        if (s.brush == ShapeStyle::kSolidBrush) {
            source(s.fill);
            shape_path(cr, g, 0);
            cg().cairo_fill(cr);
        } else if (s.brush >= 0 && s.brush < 6) {
            // Brushes 0 to 5 are hatches; any other value that is not the solid brush leaves the
            // inside unpainted.
            cairo_pattern_t* p = hatch_pattern(s);
            cg().cairo_set_source(cr, p);
            shape_path(cr, g, 0);
            cg().cairo_fill(cr);
            cg().cairo_pattern_destroy(p);
        }
    }
    if (w <= 0) return;
    source(s.pen);
    if (g.kind == ShapeKind::rectangle) {
        // The pen's band inside the box.
        cg().cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
        // Under the even-odd rule the area inside both rectangles is left out, which leaves a band
        // as wide as the pen. The winding rule would fill it, since both run the same way round.
        shape_path(cr, g, 0);
        // The inner rectangle is added only if it has an area. With a pen of 3, a box of 20 by 10
        // keeps a hole of 14 by 4, while a box of 20 by 6 is filled with the pen colour.
        if (g.box.width() > 2 * w && g.box.height() > 2 * w) shape_path(cr, g, w);
        cg().cairo_fill(cr);
        cg().cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);
        return;
    }
    cg().cairo_set_line_width(cr, w);
    // A stroke lies half on each side of its path, so moving the path in by half the pen keeps the
    // outline in the box: a pen of 4 runs 2 pixels in and covers 0 to 4.
    shape_path(cr, g, w / 2.0);
    cg().cairo_stroke(cr);
    cg().cairo_set_line_width(cr, 1.0);
}

void replay_shape(cairo_t* cr, const ShapeGeometry& g, const ShapeStyle& s) {
    // Without XOR the shape can go straight to the target.
    if (!s.xor_mode) {
        paint_shape(cr, g, s);
        return;
    }
    // XOR: the shape is painted in its colours on a clear layer (pen,
    // fill, a hatch's lines and, when opaque, its background), then each
    // pixel of the target it covers is XORed with the colour it has there.
    cairo_surface_t* target = cg().cairo_get_target(cr);
    const int width = cg().cairo_image_surface_get_width(target),
              height = cg().cairo_image_surface_get_height(target);
    // The layer has the size of the target and below gets the same matrix, so a pixel has the same
    // coordinates in both.
    cairo_surface_t* mask = cg().cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    cairo_t* m = cg().cairo_create(mask);
    cairo_matrix_t matrix;
    cg().cairo_get_matrix(cr, &matrix);
    cg().cairo_set_matrix(m, &matrix);
    // A new context does not inherit this setting. Without it, edge pixels would hold blended
    // colours, and those would be XORed into the target.
    cg().cairo_set_antialias(m, CAIRO_ANTIALIAS_NONE);
    paint_shape(m, g, s);
    cg().cairo_destroy(m);
    cg().cairo_surface_flush(mask);
    // Drawing still pending on the target must reach its pixels before they are read and changed
    // directly.
    cg().cairo_surface_flush(target);
    const unsigned char* bits = cg().cairo_image_surface_get_data(mask);
    const int mstride = cg().cairo_image_surface_get_stride(mask);
    unsigned char* data = cg().cairo_image_surface_get_data(target);
    const int stride = cg().cairo_image_surface_get_stride(target);
    // Only inside the clip.
    double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    // Writing to the pixels bypasses cairo's clip, so the loop is limited by hand. The extents are
    // a bounding box, which is exact here because the replay clips to a single rectangle with
    // whole coordinates.
    cg().cairo_clip_extents(cr, &x1, &y1, &x2, &y2);
    const int left = std::max(0, int(x1)), top = std::max(0, int(y1));
    const int right = std::min(width, int(x2)), bottom = std::min(height, int(y2));
    // A layer pixel counts as covered from alpha 128 up, and only its 24 colour bits are XORed.
    // Red 0xFF0000 over white 0xFFFFFF gives 0x00FFFF; the same shape drawn again brings white
    // back.
    for (int y = top; y < bottom; ++y)
        for (int x = left; x < right; ++x)
            if (const std::uint32_t c =
                    reinterpret_cast<const std::uint32_t*>(bits + std::size_t(y) * std::size_t(mstride))[x];
                (c >> 24) >= 128)
                reinterpret_cast<std::uint32_t*>(data + std::size_t(y) * std::size_t(stride))[x] ^=
                    c & 0xFFFFFF;
    cg().cairo_surface_mark_dirty(target);
    cg().cairo_surface_destroy(mask);
}

}  // namespace

void RecordingCanvas::shape(const ShapeGeometry& g, const ShapeStyle& style) {
    DrawOp op;
    op.kind = DrawOp::kShape;
    // Right and bottom are exclusive, hence the + 1: a line from (5, 5) to (2, 8) gets {2, 5, 6,
    // 9}. The replay draws from op.shape; the rectangle and the foreground are there for those who
    // read ops().
    op.rect = g.kind == ShapeKind::line ? Rect{std::min(g.from.x, g.to.x), std::min(g.from.y, g.to.y),
                                               std::max(g.from.x, g.to.x) + 1, std::max(g.from.y, g.to.y) + 1}
                                        : g.box;
    op.shape = g;
    op.style = style;
    op.foreground = style.pen;
    ops_.push_back(std::move(op));
}

Image RecordingCanvas::raster(Size size) const {
    Image out;
    // This test must come before the first cg(), as it both loads the library and rules out a null
    // table.
    if (size.cx <= 0 || size.cy <= 0 || !cairo_lib_get()) return out;
    cairo_surface_t* surface = cg().cairo_image_surface_create(CAIRO_FORMAT_RGB24, size.cx, size.cy);
    if (cg().cairo_surface_status(surface) == CAIRO_STATUS_SUCCESS) {
        cairo_t* cr = cg().cairo_create(surface);
        replay(cr, ops_);
        cg().cairo_destroy(cr);
        cg().cairo_surface_flush(surface);
        const unsigned char* data = cg().cairo_image_surface_get_data(surface);
        const int stride = cg().cairo_image_surface_get_stride(surface);
        // The image's rows follow each other without padding, so its index uses the width while
        // the surface is read by its stride. RGB24 leaves the top byte unused, so it is masked off
        // and replaced by full alpha.
        out = Image::filled(size.cx, size.cy, 0);
        for (int y = 0; y < size.cy; ++y)
            for (int x = 0; x < size.cx; ++x)
                out.pixels[std::size_t(y) * std::size_t(size.cx) + std::size_t(x)] =
                    0xFF000000u | (reinterpret_cast<const std::uint32_t*>(data + std::size_t(y) * std::size_t(stride))[x] &
                                   0xFFFFFF);
    }
    // Runs on the failure path as well: cairo accepts a surface in an error state here.
    cg().cairo_surface_destroy(surface);
    return out;
}

// Records on a fresh canvas, so nothing drawn earlier shows. `paint` runs even if the size is
// empty or cairo cannot be loaded; the result is then an empty image.
Image Backend::render(Size size, const std::function<void(Canvas&)>& paint) {
    RecordingCanvas canvas;
    paint(canvas);
    return canvas.raster(size);
}

bool RecordingCanvas::write_png(Size size, const std::string& path) const {
    if (size.cx <= 0 || size.cy <= 0 || !cairo_lib_get()) return false;
    cairo_surface_t* surface = cg().cairo_image_surface_create(CAIRO_FORMAT_RGB24, size.cx, size.cy);
    if (cg().cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
        cg().cairo_surface_destroy(surface);
        return false;
    }
    cairo_t* cr = cg().cairo_create(surface);
    replay(cr, ops_);
    cg().cairo_destroy(cr);
    cg().cairo_surface_flush(surface);
    // A failure to write the file, such as a folder that does not exist, comes back as a status
    // and becomes false.
    bool ok = cg().cairo_surface_write_to_png(surface, path.c_str()) == CAIRO_STATUS_SUCCESS;
    cg().cairo_surface_destroy(surface);
    return ok;
}

namespace {

// Characters as the text cairo takes: UTF-8 of Unicode scalar values (a
// surrogate, or a value past Unicode, is the replacement character).
std::string cairo_text(std::u32string chars) {
    // Works on its own copy, as the string is passed by value; 0xD800, for example, becomes
    // 0xFFFD, and the number of characters stays the same.
    for (char32_t& c : chars)
        if ((c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF) c = 0xFFFD;
    return chars_to_utf8(chars);
}

void replay(cairo_t* cr, const std::vector<DrawOp>& ops) {
    // Without smoothing, pixels take the exact recorded colours and not blends along edges.
    cg().cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
    cg().cairo_set_line_width(cr, 1.0);
    set_colour(cr, {255, 255, 255});
    cg().cairo_paint(cr);
    for (const DrawOp& op : ops) {
        const Rect& r = op.rect;
        if (op.kind == DrawOp::kClip) {
            // cairo_clip() intersects with the clip in force, so without the reset a new clip
            // could only shrink the last one.
            cg().cairo_reset_clip(cr);
            if (op.opaque) {
                cg().cairo_rectangle(cr, r.left, r.top, r.width(), r.height());
                cg().cairo_clip(cr);
            }
            continue;
        }
        switch (op.kind) {
        case DrawOp::kClip: break;  // taken above
        case DrawOp::kFill:
        case DrawOp::kClear:  // white, as the image starts
            set_colour(cr, op.foreground);
            cg().cairo_rectangle(cr, r.left, r.top, r.width(), r.height());
            cg().cairo_fill(cr);
            break;
        case DrawOp::kFrame:
            // The width and height less one would turn negative for an empty rectangle.
            if (r.empty()) break;
            set_colour(cr, op.foreground);
            // Half a pixel in, the one-pixel stroke covers whole pixels: a frame 10 wide at 0 runs
            // from 0.5 to 9.5 and fills columns 0 and 9, inside the rectangle.
            cg().cairo_rectangle(cr, r.left + 0.5, r.top + 0.5, r.width() - 1, r.height() - 1);
            cg().cairo_stroke(cr);
            break;
        case DrawOp::kLine:
            set_colour(cr, op.foreground);
            cg().cairo_move_to(cr, op.from.x + 0.5, op.from.y + 0.5);
            cg().cairo_line_to(cr, op.to.x + 0.5, op.to.y + 0.5);
            cg().cairo_stroke(cr);
            break;
        case DrawOp::kText: {
            FontMetrics m = fixed_metrics(op.font);
            // The background covers the whole cell box and must come before the letters.
            if (op.opaque) {
                set_colour(cr, op.background);
                cg().cairo_rectangle(cr, r.left, r.top, r.width(), r.height());
                cg().cairo_fill(cr);
            }
            set_colour(cr, op.foreground);
            const cairo_font_slant_t slant = op.font.italic ? CAIRO_FONT_SLANT_ITALIC : CAIRO_FONT_SLANT_NORMAL;
            const cairo_font_weight_t weight = op.font.bold ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL;
            // Text is handed to cairo as whole characters (a lone byte of a
            // longer one is not text to it, and would stop everything drawn
            // after it).
            const std::u32string chars = utf8_to_chars(op.text);
            const double width = static_cast<double>(chars.size()) * m.char_width;
            // A named face draws its own letters, as the font configuration
            // finds the face (or the nearest it has); the text is pressed or
            // stretched across the cells the fixed metrics give it, so the
            // image keeps the metrics the layout was made with.  A face
            // cairo refuses leaves the fixed face below.
            bool drawn = false;
            const std::string face = cairo_text(utf8_to_chars(op.font.face));
            if (!face.empty() && !chars.empty()) {
                // The face, the size and the matrix set here are undone by the restore, so the
                // fallback and the underline work in plain coordinates.
                cg().cairo_save(cr);
                cg().cairo_select_font_face(cr, face.c_str(), slant, weight);
                cg().cairo_set_font_size(cr, m.height * 0.8);
                const std::string whole = cairo_text(chars);
                cairo_text_extents_t extents{};
                cg().cairo_text_extents(cr, whole.c_str(), &extents);
                // The advance is a divisor below, so text without one is not drawn this way.
                if (cg().cairo_status(cr) == CAIRO_STATUS_SUCCESS && extents.x_advance > 0) {
                    cg().cairo_translate(cr, r.left, r.top + m.ascent);
                    // Ten characters in cells of 8 must fill 80 pixels; if the face advances 100,
                    // the scale is 0.8. Only x is scaled, and the origin is already at the start
                    // of the baseline, so the left edge and the height hold.
                    cg().cairo_scale(cr, width / extents.x_advance, 1);
                    cg().cairo_move_to(cr, 0, 0);
                    cg().cairo_show_text(cr, whole.c_str());
                    drawn = true;
                }
                cg().cairo_restore(cr);
            }
            // Otherwise each character in its own cell of a fixed face, so
            // the image keeps the fixed metrics whatever the host's font is.
            if (!drawn) {
                cg().cairo_select_font_face(cr, "monospace", slant, weight);
                cg().cairo_set_font_size(cr, m.height * 0.8);
                for (std::size_t i = 0; i < chars.size(); ++i) {
                    const std::string one = chars_to_utf8(std::u32string(1, chars[i]));
                    // The position comes from the index and not from the face's advance: with
                    // cells of 8, the character at index 3 starts 24 pixels in.
                    cg().cairo_move_to(cr, r.left + static_cast<double>(i) * m.char_width, r.top + m.ascent);
                    cg().cairo_show_text(cr, one.c_str());
                }
            }
            // Underline below the baseline, strike-out through the middle
            // of the lower-case letters, a pixel thick across the text.
            for (int line = 0; line < 2; ++line) {
                if (!(line == 0 ? op.font.underline : op.font.strikeout) || width <= 0) continue;
                // The half pixel centres the underline on a row: with top 0 and ascent 12, y =
                // 13.5 fills row 13.
                const double y = line == 0 ? r.top + m.ascent + 1.5 : r.top + m.ascent * 0.65 + 0.5;
                cg().cairo_set_line_width(cr, 1);
                cg().cairo_move_to(cr, r.left, y);
                cg().cairo_line_to(cr, r.left + width, y);
                cg().cairo_stroke(cr);
            }
            break;
        }
        case DrawOp::kShape: replay_shape(cr, op.shape, op.style); break;
        case DrawOp::kInvert:
            cg().cairo_save(cr);
            // The difference from white is 255 minus the channel, so 32 becomes 223 and a second
            // inversion restores it. The restore brings back the normal operator.
            cg().cairo_set_operator(cr, CAIRO_OPERATOR_DIFFERENCE);
            cg().cairo_set_source_rgb(cr, 1, 1, 1);
            cg().cairo_rectangle(cr, r.left, r.top, r.width(), r.height());
            cg().cairo_fill(cr);
            cg().cairo_restore(cr);
            break;
        case DrawOp::kChecker:
            for (int y = r.top; y < r.bottom; ++y)
                for (int x = r.left; x < r.right; ++x) {
                    // The parity is taken from the position on the canvas, so adjoining checkers
                    // continue one pattern. Comparing with 0 also holds for negative sums, whose
                    // remainder is -1.
                    set_colour(cr, (x + y) % 2 == 0 ? op.foreground : op.background);
                    cg().cairo_rectangle(cr, x, y, 1, 1);
                    cg().cairo_fill(cr);
                }
            break;
        case DrawOp::kImage: {
            // An empty destination would make the scale below divide by zero.
            if (!op.image || op.image->empty() || r.empty() || op.src.empty()) break;
            cairo_surface_t* s = image_surface(*op.image);
            cairo_pattern_t* pattern = cg().cairo_pattern_create_for_surface(s);
            // Destination to image: the source's corner plus the scaled
            // offset from the destination's corner.
            cairo_matrix_t m;
            cg().cairo_matrix_init_translate(&m, op.src.left, op.src.top);
            // Each call applies before the ones already in the matrix, so a point is shifted,
            // scaled, then offset. For a destination 20 wide at 100 and a source 10 wide from 5, x
            // = 110 becomes 10, then 5, then image column 10.
            cg().cairo_matrix_scale(&m, double(op.src.width()) / r.width(),
                                    double(op.src.height()) / r.height());
            cg().cairo_matrix_translate(&m, -r.left, -r.top);
            cg().cairo_pattern_set_matrix(pattern, &m);
            cg().cairo_pattern_set_filter(pattern, CAIRO_FILTER_NEAREST);
            cg().cairo_save(cr);
            // The paint below covers everything the clip allows, so it is narrowed to the
            // destination. This intersects with the recorded clip, and the restore lifts it again.
            cg().cairo_rectangle(cr, r.left, r.top, r.width(), r.height());
            cg().cairo_clip(cr);
            cg().cairo_set_source(cr, pattern);
            if (op.dithered) {
                // Only where x + y is odd on the client grid.
                cairo_surface_t* mask =
                    cg().cairo_image_surface_create(CAIRO_FORMAT_A8, r.width(), r.height());
                cg().cairo_surface_flush(mask);
                unsigned char* bits = cg().cairo_image_surface_get_data(mask);
                const int stride = cg().cairo_image_surface_get_stride(mask);
                for (int y = 0; y < r.height(); ++y)
                    for (int x = 0; x < r.width(); ++x)
                        bits[std::size_t(y) * std::size_t(stride) + std::size_t(x)] =
                            (r.left + x + r.top + y) % 2 != 0 ? 255 : 0;
                cg().cairo_surface_mark_dirty(mask);
                // The image is painted through the mask: 255 lets a pixel through, 0 leaves the
                // target as it was.
                cg().cairo_mask_surface(cr, mask, r.left, r.top);
                cg().cairo_surface_destroy(mask);
            } else {
                cg().cairo_paint(cr);
            }
            cg().cairo_restore(cr);
            cg().cairo_pattern_destroy(pattern);
            cg().cairo_surface_destroy(s);
            break;
        }
        }
    }
}

}  // namespace

}  // namespace zvk::ui
