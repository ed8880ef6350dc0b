// The draw objects of a GENERIC gadget: making them, drawing them through
// the canvas, truncating and clearing the list, and rendering it into an
// image.
#include "mwapi/gadgets/drawing_window.h"

#include <algorithm>
#include <new>

#include "mwapi/windows/graphic_cache.h"
#include "platform/ui/headless/recording_canvas.h"

namespace zvk::mw {

namespace {

// Keeps a drawing as one ordered list of heap objects and paints from it. The setters append
// copies of the current colour, mode or font with one part changed, and AddObject and AddPoint
// append drawables that point back to the state objects current at that moment. New drawables go
// straight to the window through DrawNew, while Paint replays the list for an area and Render
// replays it into an image. Truncate and Clear cut the tail of the list and must then reset the
// current colour, mode and font pointers, since these point into the list itself.
int held(long long v) { return HeldCoordinate(v); }

// The sums are made in long long and then held, so a large offset cannot overflow an int: an edge
// at 1048000 moved by 1000 stays at 1048576.
ui::Rect moved(const ui::Rect& r, ui::Point by) {
    return ui::Rect{held(1LL * r.left + by.x), held(1LL * r.top + by.y), held(1LL * r.right + by.x),
                    held(1LL * r.bottom + by.y)};
}
ui::Point moved(int x, int y, ui::Point by) { return ui::Point{held(1LL * x + by.x), held(1LL * y + by.y)}; }

ui::Rect grown(const ui::Rect& r, int by) {
    return ui::Rect{held(1LL * r.left - by), held(1LL * r.top - by), held(1LL * r.right + by),
                    held(1LL * r.bottom + by)};
}

// Right and bottom edges are exclusive, so rectangles that only touch do not intersect: 0..10 and
// 10..20 fail on 10 < 10. A rectangle without width can be missed, which is why Paint widens those
// first.
bool intersects(const ui::Rect& a, const ui::Rect& b) {
    return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

// A null font, the state before any SetFont, gives the default spec, and a size of 0 or less keeps
// the default points. The style is a set of bits, so 5 means bold and underlined.
ui::FontSpec font_spec(const CGBFont* f) {
    ui::FontSpec spec;
    if (f == nullptr) return spec;
    spec.face = f->face;
    if (f->size > 0) spec.points = f->size;
    spec.bold = (f->style & 1) != 0;
    spec.italic = (f->style & 2) != 0;
    spec.underline = (f->style & 4) != 0;
    return spec;
}

// Outline and fill both take the foreground; the background serves only the gaps of a hatch. The
// object's own colour and mode are read, not the current ones, so a later SetColor does not alter
// it when it is painted again.
ui::ShapeStyle style_of(const CGBDrawObject& o) {
    ui::ShapeStyle s;
    s.pen = o.colour->foreground;
    s.pen_width = o.mode->pen_width;
    s.fill = o.colour->foreground;
    const int p = o.mode->pattern;
    // Patterns 0 to 5 pass through as the hatch number, 7 is solid, and what remains, such as the
    // default 6, leaves the shape unfilled.
    s.brush = p == 7 ? ui::ShapeStyle::kSolidBrush : p >= 0 && p <= 5 ? p : ui::ShapeStyle::kNoBrush;
    s.hatch_opaque = o.colour->opaque;
    s.hatch_back = o.colour->background;
    s.xor_mode = o.mode->draw_mode == kGbXor;
    return s;
}

}  // namespace

// The object owns one use of its image and gives it back here, so dropping an object from the list
// by Truncate, Clear or destruction needs no separate release.
CGBDrawObject::~CGBDrawObject() {
    if (image != nullptr) AppGraphicCache().Release(image);
}

// Sets up the order the rest relies on: the base colour at index 0 and a base mode at index 1.
// They take serials 1 and 2, so the first object a caller adds gets 3. No font is current yet.
CGBBase::CGBBase() {
    auto base = std::make_unique<CGBColor>();
    colour_ = base.get();
    Append(std::move(base));
    NewBaseMode();
}

CGBBase::~CGBBase() = default;

// Must run only when the list holds just the base colour, so that the new mode lands at index 1,
// where Truncate looks for it.
void CGBBase::NewBaseMode() {
    auto mode = std::make_unique<CGBMode>();
    mode_ = mode.get();
    Append(std::move(mode));
}

// Only stores the target; nothing is repainted for objects already in the list.
void CGBBase::Attach(ui::Ui* ui, ui::Hwnd hwnd, ui::Point origin) {
    ui_ = ui;
    hwnd_ = hwnd;
    origin_ = origin;
}

// Serials are not reset by Clear or Truncate, so the serial of a removed object matches nothing
// later. Growth of the vector moves the owning pointers, not the objects, so raw pointers to them
// stay valid.
std::uint64_t CGBBase::Append(std::unique_ptr<CGBObject> object) {
    object->serial = next_serial_++;
    objects_.push_back(std::move(object));
    return objects_.back()->serial;
}

// State objects are not changed once in the list, because earlier drawables point to them; a
// change is made on a copy of the current one. The copied serial is replaced in Append.
std::uint64_t CGBBase::SetColor(int which, ui::Colour colour) {
    try {
        auto c = std::make_unique<CGBColor>();
        *c = *colour_;
        if (which == 0) {
            c->foreground = colour;
        } else {
            c->background = colour;
            c->opaque = which == 2;
        }
        const CGBColor* now = c.get();
        const std::uint64_t serial = Append(std::move(c));
        // Set only after Append has succeeded: if it throws, the new object is gone and the old
        // colour must remain current.
        colour_ = now;
        return serial;
    } catch (const std::bad_alloc&) {
        return 0;
    }
}

std::uint64_t CGBBase::SetMode(std::uint32_t w, std::uint32_t l) {
    try {
        auto m = std::make_unique<CGBMode>();
        *m = *mode_;
        // Any other value of w keeps the drawing mode copied from the current one.
        if (w == kGbSolid || w == kGbXor) m->draw_mode = int(w);
        // With l = 0x00030007 the low word sets pattern 7 and the high word pen width 3; with
        // 0x7D000006 the high word is 32000, so only the pattern changes.
        if ((l & 0xFFFF) <= 7) m->pattern = int(l & 0xFFFF);
        if ((l >> 16) != 32000) m->pen_width = int(l >> 16);
        const CGBMode* now = m.get();
        const std::uint64_t serial = Append(std::move(m));
        mode_ = now;
        return serial;
    } catch (const std::bad_alloc&) {
        return 0;
    }
}

// Unlike colour and mode, nothing is carried over from the current font, so the caller gives face,
// style and size together.
std::uint64_t CGBBase::SetFont(const std::string& face, std::uint8_t style, int size) {
    try {
        auto f = std::make_unique<CGBFont>();
        f->face = face;
        f->style = style;
        f->size = size;
        const CGBFont* now = f.get();
        const std::uint64_t serial = Append(std::move(f));
        font_ = now;
        return serial;
    } catch (const std::bad_alloc&) {
        return 0;
    }
}

std::uint64_t CGBBase::AddObject(int kind, ui::Rect rect, const int* points, const std::string& text,
                                 MGraphic* image) {
    std::unique_ptr<CGBDrawObject> o;
    try {
        o = std::make_unique<CGBDrawObject>();
        o->text = text;
    } catch (const std::bad_alloc&) {
        // The caller has already handed over its use of the image. The object does not hold it
        // yet, even when copying the text was what failed, so it is released here, exactly once.
        if (image != nullptr) AppGraphicCache().Release(image);
        return 0;
    }
    o->kind = kind;
    o->colour = colour_;
    o->mode = mode_;
    o->font = font_;
    o->image = image;
    // Every coordinate kept is held in range, so that the sums made when
    // painting and invalidating cannot overflow.
    o->rect = ui::Rect{held(rect.left), held(rect.top), held(rect.right), held(rect.bottom)};
    // Without points an arc or pie keeps its ends at zero.
    if ((kind == kGbArc || kind == kGbPie) && points != nullptr)
        for (int i = 0; i < 4; ++i) o->points[i] = held(points[i]);
    // The ends are copied before the rectangle is sorted below, which would lose the line's
    // direction. A line from (10,20) to (3,5) keeps these points, while its rect becomes
    // 3,5,10,20.
    if (kind == kGbLine) {
        o->points[0] = o->rect.left;
        o->points[1] = o->rect.top;
        o->points[2] = o->rect.right;
        o->points[3] = o->rect.bottom;
    }
    // Sorted edges are what the overlap test in Paint and the union in Truncate need.
    if (kind == kGbRectangle || kind == kGbLine || kind == kGbEllipse) {
        if (o->rect.left > o->rect.right) std::swap(o->rect.left, o->rect.right);
        if (o->rect.top > o->rect.bottom) std::swap(o->rect.top, o->rect.bottom);
    }
    if (kind == kGbText) {
        // The text's extent in its font, as the window measures it.
        const ui::FontSpec f = font_spec(font_);
        ui::Canvas* c = ui_ != nullptr ? ui_->canvas(hwnd_) : nullptr;
        // Without a canvas the width is estimated as the number of bytes times a fixed character
        // width.
        const int width = c ? c->text_width(text, f) : int(text.size()) * ui::fixed_metrics(f).char_width;
        const int height = c ? c->metrics(f).height : ui::fixed_metrics(f).height;
        o->rect.right = held(1LL * o->rect.left + width);
        o->rect.bottom = held(1LL * o->rect.top + height);
    }
    // Taken before the move: the object stays at the same address once the list owns it. If Append
    // throws, the object's destructor releases the image, so the handler below must not.
    const CGBObject& added = *o;
    try {
        const std::uint64_t serial = Append(std::move(o));
        DrawNew(added);
        return serial;
    } catch (const std::bad_alloc&) {
        return 0;
    }
}

// A point records mode and colour but no font; its size comes from the mode's pen width when it is
// drawn.
std::uint64_t CGBBase::AddPoint(int x, int y) {
    try {
        auto p = std::make_unique<CGBPoint>();
        p->x = held(x);
        p->y = held(y);
        p->mode = mode_;
        p->colour = colour_;
        const CGBObject& added = *p;
        const std::uint64_t serial = Append(std::move(p));
        DrawNew(added);
        return serial;
    } catch (const std::bad_alloc&) {
        return 0;
    }
}

// Draws over what is there, without erasing, which is right because the newest object lies on top.
// In a hidden window nothing is drawn; the object waits in the list for Paint.
void CGBBase::DrawNew(const CGBObject& o) {
    if (ui_ == nullptr || hwnd_ == ui::kNoWindow || !ui_->is_window_visible(hwnd_)) return;
    ui::Canvas* c = ui_->canvas(hwnd_);
    if (c == nullptr) return;
    if (o.type == CGBObject::draw)
        DrawObject(*c, static_cast<const CGBDrawObject&>(o), Origin());
    else if (o.type == CGBObject::point)
        DrawPoint(*c, static_cast<const CGBPoint&>(o), Origin());
}

void CGBBase::Repaint() {
    if (ui_ == nullptr || hwnd_ == ui::kNoWindow) return;
    ui_->invalidate_rect(hwnd_, nullptr, true);
    ui_->update_window(hwnd_);
}

// An unknown serial, or the 0 that stands for a failed add, changes nothing. Naming the base
// colour acts like naming the object after it, since at least one object is kept.
void CGBBase::Truncate(std::uint64_t serial) {
    if (serial == 0 || objects_.size() <= 1) return;
    // Serials grow along the list.
    auto it = std::lower_bound(objects_.begin(), objects_.end(), serial,
                               [](const std::unique_ptr<CGBObject>& o, std::uint64_t s) { return o->serial < s; });
    if (it == objects_.end() || (*it)->serial != serial) return;
    const std::size_t keep = std::max<std::size_t>(std::size_t(it - objects_.begin()), 1);
    // What the removed objects covered, in window coordinates.
    const ui::Point origin = Origin();
    ui::Rect invalid;
    // This must come before the resize, which destroys both these objects and modes they may point
    // to.
    for (std::size_t i = keep; i < objects_.size(); ++i) {
        ui::Rect r;
        if (objects_[i]->type == CGBObject::draw) {
            const auto& d = static_cast<const CGBDrawObject&>(*objects_[i]);
            r = grown(moved(d.rect, origin), d.mode->pen_width);
        } else if (objects_[i]->type == CGBObject::point) {
            const auto& p = static_cast<const CGBPoint&>(*objects_[i]);
            const ui::Point at = moved(p.x, p.y, origin);
            // DrawPoint's dot reaches about half the pen width to each side, so twice the width
            // covers it with room to spare.
            r = grown(ui::Rect{at.x, at.y, at.x + 1, at.y + 1}, 2 * p.mode->pen_width);
        } else {
            continue;
        }
        // With pen width 0 a vertical line at x = 5 covers 5..5; widened to 5..6 it is not lost as
        // an empty rectangle.
        if (r.right == r.left) ++r.right;
        if (r.bottom == r.top) ++r.bottom;
        invalid = invalid.empty() ? r : ui::union_rect(invalid, r);
    }
    // From here until the walk below ends, the current pointers may refer to destroyed objects, so
    // they must all be set again before anything is added or painted.
    objects_.resize(keep);
    // The state as the list now leaves it.
    colour_ = static_cast<const CGBColor*>(objects_.front().get());
    font_ = nullptr;
    if (objects_.size() == 1)
        NewBaseMode();
    else
        mode_ = static_cast<const CGBMode*>(objects_[1].get());
    // The last state met wins. Drawables carry the state they were made with, so they lead to the
    // same result.
    for (const auto& o : objects_) {
        switch (o->type) {
        case CGBObject::color: colour_ = static_cast<const CGBColor*>(o.get()); break;
        case CGBObject::mode: mode_ = static_cast<const CGBMode*>(o.get()); break;
        case CGBObject::font: font_ = static_cast<const CGBFont*>(o.get()); break;
        case CGBObject::point: {
            const auto& p = static_cast<const CGBPoint&>(*o);
            colour_ = p.colour;
            mode_ = p.mode;
            break;
        }
        case CGBObject::draw: {
            const auto& d = static_cast<const CGBDrawObject&>(*o);
            colour_ = d.colour;
            mode_ = d.mode;
            font_ = d.font;
            break;
        }
        }
    }
    // What the removed objects covered is painted again.
    if (!invalid.empty() && ui_ != nullptr && hwnd_ != ui::kNoWindow) {
        ui_->invalidate_rect(hwnd_, &invalid, true);
        ui_->update_window(hwnd_);
    }
}

// Scroll offsets and the serial counter are kept. The pointers are reset and the base mode is back
// at index 1 before the repaint.
void CGBBase::Clear() {
    objects_.resize(1);
    colour_ = static_cast<const CGBColor*>(objects_.front().get());
    font_ = nullptr;
    NewBaseMode();
    Repaint();
}

// Stored coordinates stay as they are; Origin() subtracts the scroll. With the origin at 2 and a
// scroll of 30, x = 50 appears at 22.
void CGBBase::SetScroll(int x, int y) {
    scroll_x_ = x;
    scroll_y_ = y;
    Repaint();
}

// ---- drawing ---------------------------------------------------------------------------------

void CGBBase::DrawObject(ui::Canvas& canvas, const CGBDrawObject& o, ui::Point origin) {
    if (!o.shown) return;
    const ui::Rect r = moved(o.rect, origin);
    const ui::ShapeStyle style = style_of(o);
    ui::ShapeGeometry g;
    g.box = r;
    switch (o.kind) {
    case kGbArc:
    case kGbPie:
        g.kind = o.kind == kGbArc ? ui::ShapeKind::arc : ui::ShapeKind::pie;
        g.from = moved(o.points[0], o.points[1], origin);
        g.to = moved(o.points[2], o.points[3], origin);
        canvas.shape(g, style);
        break;
    case kGbRectangle:
        // A rectangle one unit wide and high has no room for an outline, so it becomes a solid dot
        // without a pen. With pen width 0 it takes the ordinary path below.
        if (style.pen_width != 0 && o.rect.right - o.rect.left == 1 && o.rect.bottom - o.rect.top == 1) {
            // One pixel of the foreground colour.
            ui::ShapeStyle dot = style;
            dot.pen_width = 0;
            dot.brush = ui::ShapeStyle::kSolidBrush;
            g.kind = ui::ShapeKind::rectangle;
            canvas.shape(g, dot);
            break;
        }
        g.kind = ui::ShapeKind::rectangle;
        canvas.shape(g, style);
        break;
    case kGbEllipse:
        g.kind = ui::ShapeKind::ellipse;
        canvas.shape(g, style);
        break;
    case kGbLine:
        g.kind = ui::ShapeKind::line;
        // Uses the ends as sent, not the sorted box.
        g.from = moved(o.points[0], o.points[1], origin);
        g.to = moved(o.points[2], o.points[3], origin);
        canvas.shape(g, style);
        break;
    case kGbText:
        // Only the top left corner places the text; the measured extent serves for overlap tests
        // and repainting.
        canvas.text(ui::Point{r.left, r.top}, o.text, font_spec(o.font), o.colour->foreground, o.colour->background,
                    o.colour->opaque);
        break;
    case kGbBitmap:
    case kGbPicture:
    case kGbIcon:
        if (o.image != nullptr) o.image->Draw(canvas, r, false);
        break;
    default: break;
    }
}

void CGBBase::DrawPoint(ui::Canvas& canvas, const CGBPoint& p, ui::Point origin) {
    const int w = p.mode->pen_width;
    if (w <= 0) return;
    const ui::Point at = moved(p.x, p.y, origin);
    ui::ShapeStyle s;
    s.pen_width = 0;
    s.brush = ui::ShapeStyle::kSolidBrush;
    // Points are filled with the foreground whatever the pattern is.
    s.fill = s.pen = p.colour->foreground;
    s.xor_mode = p.mode->draw_mode == kGbXor;
    ui::ShapeGeometry g;
    if (w == 1) {
        g.kind = ui::ShapeKind::rectangle;
        g.box = ui::Rect{at.x, at.y, at.x + 1, at.y + 1};
    } else {
        // A dot as wide as the pen.
        g.kind = ui::ShapeKind::ellipse;
        // Adding w after the halving keeps the full width for odd pens: w = 5 gives at.x - 2 to
        // at.x + 3.
        g.box = ui::Rect{at.x - w / 2, at.y - w / 2, at.x - w / 2 + w, at.y - w / 2 + w};
    }
    canvas.shape(g, s);
}

void CGBBase::Paint(ui::Canvas& canvas, const ui::Rect& area, bool erase, ui::Colour background) {
    // Nothing is drawn outside the area: objects overlapping it in any
    // order come out as they were.
    ui::ClipScope clip(canvas, area);
    if (erase) canvas.fill_rect(area, background);
    const ui::Point origin = Origin();
    // The area in drawing coordinates.
    const ui::Rect in_drawing = moved(area, ui::Point{-origin.x, -origin.y});
    // List order is stacking order, so later objects cover earlier ones; state objects are skipped
    // because drawables hold their own pointers.
    for (const auto& o : objects_) {
        if (o->type == CGBObject::draw) {
            const auto& d = static_cast<const CGBDrawObject&>(*o);
            ui::Rect r = d.rect;
            // Flat lines get one unit of width here, or with pen width 0 the overlap test would
            // pass over them.
            if (r.left == r.right) ++r.right;
            if (r.top == r.bottom) ++r.bottom;
            if (intersects(grown(r, d.mode->pen_width), in_drawing)) DrawObject(canvas, d, origin);
        } else if (o->type == CGBObject::point) {
            const auto& p = static_cast<const CGBPoint&>(*o);
            const int w = p.mode->pen_width;
            if (intersects(grown(ui::Rect{p.x, p.y, p.x + 1, p.y + 1}, 2 * w), in_drawing))
                DrawPoint(canvas, p, origin);
        }
    }
}

ui::Image CGBBase::Render(ui::Size size, bool framed, ui::Colour background, int scroll_x, int scroll_y) {
    const ui::Rect all{0, 0, size.cx, size.cy};
    const int saved_x = scroll_x_, saved_y = scroll_y_;
    const ui::Point saved_origin = origin_;
    // Paint reads scroll and origin from the members, so they are swapped for the image's own and
    // put back afterwards. The origin is zero because the image has no window border to step over.
    scroll_x_ = scroll_x;
    scroll_y_ = scroll_y;
    origin_ = ui::Point{0, 0};
    // Painted as the window paints, by the display's own drawing: the
    // file's texts have the faces, sizes and styles of the screen's.
    const auto paint = [&](ui::Canvas& canvas) {
        Paint(canvas, all, true, background);
        // Drawn last, so the frame lies over any object that reaches the edge.
        if (framed) canvas.frame_rect(all, ui::Colour{0, 0, 0});
    };
    ui::Image image;
    if (ui_ != nullptr) {
        image = ui_->backend().render(size, paint);
    } else {
        // With no window layer attached, the drawing is recorded and rasterised instead, so an
        // image can be made without a window.
        ui::RecordingCanvas canvas;
        paint(canvas);
        image = canvas.raster(size);
    }
    scroll_x_ = saved_x;
    scroll_y_ = saved_y;
    origin_ = saved_origin;
    return image;
}

}  // namespace zvk::mw
