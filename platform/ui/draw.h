// Drawing on a window: colours, fonts with their metrics, and the canvas a
// back end hands out for a window's client area.
#pragma once

#include <cstdint>
#include <string>

#include "platform/ui/ui_types.h"

namespace zvk::ui {

struct Image;  // image.h

struct Colour {
    std::uint8_t r = 0;
    std::uint8_t g = 0;
    std::uint8_t b = 0;
    friend bool operator==(const Colour&, const Colour&) = default;
};

struct FontSpec {
    std::string face;
    int points = 12;
    bool bold = false;
    bool italic = false;
    // Lines drawn under the text and through its middle.
    bool underline = false;
    bool strikeout = false;
    friend bool operator==(const FontSpec&, const FontSpec&) = default;
};

// A character cell: every character of a font is as wide as the cell.
struct FontMetrics {
    std::int32_t char_width = 0;
    std::int32_t height = 0;
    std::int32_t ascent = 0;
};

// How a drawn shape looks: its outline (a pen of a width, drawn inside the
// box of rectangles, ellipses and pies) and its inside (nothing, a solid
// colour or a hatch of lines 8 pixels apart on the client area's grid, on
// a background colour or on what is there).
struct ShapeStyle {
    static constexpr int kNoBrush = -1;
    static constexpr int kSolidBrush = 6;
    Colour pen;
    int pen_width = 1;  // 0: no outline
    // kNoBrush, kSolidBrush, or a hatch: 0 horizontal, 1 vertical,
    // 2 forward diagonal, 3 backward diagonal, 4 cross, 5 diagonal cross.
    int brush = kNoBrush;
    Colour fill;  // the solid inside and the hatch lines
    bool hatch_opaque = false;
    Colour hatch_back;
    // Every pixel of the shape is XORed with what is there, by the colour
    // the shape has at it: the pen's, the fill's, a hatch's lines' or an
    // opaque hatch's background.
    bool xor_mode = false;
    friend bool operator==(const ShapeStyle&, const ShapeStyle&) = default;
};

enum class ShapeKind { rectangle, ellipse, arc, pie, line };

// One shape's geometry: the box of a rectangle, an ellipse, or the ellipse
// an arc or pie lies on (right and bottom exclusive); the ends of a line,
// or the points whose rays from the box's centre start and end an arc or
// pie, drawn counter-clockwise.
struct ShapeGeometry {
    ShapeKind kind = ShapeKind::rectangle;
    Rect box;
    Point from, to;
    friend bool operator==(const ShapeGeometry&, const ShapeGeometry&) = default;
};

// An arc's start and end as angles in radians, counter-clockwise from the
// positive x axis with y pointing down, on the box's ellipse; the span is
// in (0, 2 pi] (equal rays make a full turn).
void arc_angles(const ShapeGeometry& g, double* start, double* span);
// Whether the hatch `style` covers the pixel (x, y) of the client area.
bool hatch_covers(int style, int x, int y);

// Drawing on one window's client area, in client coordinates.
class Canvas {
  public:
    virtual ~Canvas() = default;
    // Keeps what is drawn inside `r` (client coordinates) until the clip
    // is lifted with null: nothing outside it changes, so a list's item
    // or a gadget's area never spills into its neighbours.  ClipScope
    // sets one for a block.
    void set_clip(const Rect* r) {
        has_clip_ = r != nullptr;
        clip_ = r ? *r : Rect{};
        clip_changed();
    }
    const Rect* clip() const { return has_clip_ ? &clip_ : nullptr; }

  protected:
    // The clip changed: a canvas that draws later (a record) notes it.
    virtual void clip_changed() {}

  private:
    Rect clip_;
    bool has_clip_ = false;

  public:
    virtual FontMetrics metrics(const FontSpec& font) = 0;
    // The width of a text in a font, in pixels.
    virtual std::int32_t text_width(const std::string& text, const FontSpec& font) = 0;
    virtual void fill_rect(const Rect& r, Colour colour) = 0;
    // The outline, one pixel wide, inside the rectangle.
    virtual void frame_rect(const Rect& r, Colour colour) = 0;
    virtual void line(Point from, Point to, Colour colour) = 0;
    // Text with its top-left corner at `at`; its cells are filled with
    // `background` first when `opaque`.
    virtual void text(Point at, const std::string& text, const FontSpec& font, Colour foreground,
                      Colour background, bool opaque) = 0;
    // Inverts the colours of a rectangle (selection highlight, feedback).
    virtual void invert_rect(const Rect& r) = 0;
    // Takes back what was drawn in a rectangle: a transparent window
    // (WS_EX_TRANSPARENT) shows what lies beneath it there again, another
    // window white.
    virtual void clear_rect(const Rect& r) { fill_rect(r, Colour{255, 255, 255}); }
    // A 50 % checkerboard laid on the client area's grid: `even` where
    // x + y is even, `odd` elsewhere (the face of a latched button).
    virtual void checker_rect(const Rect& r, Colour even, Colour odd);
    // The part `src` of an image into `dest`, scaled when their sizes
    // differ, blended over what is there by the image's alpha; `dithered`
    // draws only the pixels where x + y is odd (client coordinates), so
    // every other pixel of what was there shows through.
    virtual void draw_image(const Rect& dest, const Image& image, const Rect& src, bool dithered);
    // A rectangle, ellipse, arc, pie or line.  The base draws an outline
    // of lines and rectangles, for canvases without shapes of their own.
    virtual void shape(const ShapeGeometry& g, const ShapeStyle& style);
    // A standard piece in the desktop toolkit's own look: a button's face
    // (sunken when `pushed`), or an arrow head pointing up or down as the
    // toolkit's arrow buttons (scroll bars, spin boxes) show it, greyed
    // when not `enabled`.  False where the canvas has no look of its own
    // (the headless raster): the caller draws its own picture.
    enum class Part : std::uint8_t { button_face, arrow_up, arrow_down, spin_up, spin_down };
    virtual bool standard_part(const Rect& r, Part part, bool enabled, bool pushed) {
        (void)r;
        (void)part;
        (void)enabled;
        (void)pushed;
        return false;
    }
};

// The fixed metrics of the headless back end: a cell 2/3 of the point
// size wide and 4/3 of it high (12 points: 8 by 16 pixels), the same for
// every face and style, so text widths are known in advance.
FontMetrics fixed_metrics(const FontSpec& font);

// Clips a canvas to a rectangle (inside the clip already set) for as long
// as it lives, then gives back the clip that was set.
class ClipScope {
  public:
    ClipScope(Canvas& canvas, const Rect& r);
    ~ClipScope();
    ClipScope(const ClipScope&) = delete;
    ClipScope& operator=(const ClipScope&) = delete;

  private:
    Canvas& canvas_;
    Rect saved_;
    bool had_ = false;
};

}  // namespace zvk::ui
