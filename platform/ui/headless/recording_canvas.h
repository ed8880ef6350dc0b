// The headless back end's canvas: it keeps every drawing call, in order,
// with fixed font metrics, and can replay them into a raster image.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/ui/draw.h"
#include "platform/ui/image.h"

namespace zvk::ui {

struct DrawOp {
    enum Kind { kFill, kFrame, kLine, kText, kInvert, kClear, kChecker, kImage, kClip, kShape };
    Kind kind = kFill;
    // fill, frame, invert; the cells of a text; a clip (kClip: drawing
    // after it stays inside `rect` when `opaque`, else the clip is lifted)
    Rect rect;
    Point from, to;     // a line
    Colour foreground;  // the colour of fill, frame, line and text
    Colour background;  // behind an opaque text; a checker's odd squares
    bool opaque = false;
    std::string text;
    FontSpec font;
    std::shared_ptr<const Image> image;  // an image drawn into `rect`
    Rect src;                            // the part of it drawn
    bool dithered = false;
    ShapeGeometry shape;  // a shape drawn with `style`
    ShapeStyle style;
};

class RecordingCanvas : public Canvas {
  public:
    FontMetrics metrics(const FontSpec& font) override { return fixed_metrics(font); }
    std::int32_t text_width(const std::string& text, const FontSpec& font) override;
    void fill_rect(const Rect& r, Colour colour) override;
    void frame_rect(const Rect& r, Colour colour) override;
    void line(Point from, Point to, Colour colour) override;
    void text(Point at, const std::string& text, const FontSpec& font, Colour foreground, Colour background,
              bool opaque) override;
    void invert_rect(const Rect& r) override;
    void clear_rect(const Rect& r) override;
    void checker_rect(const Rect& r, Colour even, Colour odd) override;
    void draw_image(const Rect& dest, const Image& image, const Rect& src, bool dithered) override;
    void shape(const ShapeGeometry& g, const ShapeStyle& style) override;

    const std::vector<DrawOp>& ops() const { return ops_; }
    void clear() { ops_.clear(); }
    // Replays the calls on a white image of `size` and writes it as a PNG
    // file; false (and no file) when it cannot be written.
    bool write_png(Size size, const std::string& path) const;
    // The same replay as pixels (0xFFRRGGBB); empty when it cannot be made.
    Image raster(Size size) const;

  private:
    void clip_changed() override;

    std::vector<DrawOp> ops_;
};

}  // namespace zvk::ui
