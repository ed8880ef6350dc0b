// The drawing of a GENERIC gadget as a list of draw objects: state objects
// (colour, mode, font) and drawable ones (shapes, texts, images, points),
// each drawable one pointing to the colour, mode and font current when it
// was made, so that any part of the drawing can be painted again at any
// time without the M side.  The gadget's presentation builds and edits
// the list as it replays the DRAW list; new objects are drawn into the
// window at once, truncation and clearing repaint it.  The same list
// renders into an image for the bitmap files of DRAWTYPE "ZBITMAP".
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/draw.h"
#include "platform/ui/image.h"
#include "platform/ui/ui.h"

namespace zvk::mw {

class MGraphic;

// Kinds of drawable objects.
enum : int {
    kGbArc = 1,
    kGbBitmap = 2,
    kGbRectangle = 3,
    kGbText = 4,
    kGbLine = 5,
    kGbPicture = 6,
    kGbPie = 7,
    kGbEllipse = 8,
    kGbIcon = 23,
};
// Drawing modes.
inline constexpr int kGbSolid = 80;
inline constexpr int kGbXor = 81;

// Coordinates far outside any window are held at this distance from the
// origin, where the canvases still draw them exactly and sums of a few
// of them stay far inside an int.
inline constexpr int kDrawingFar = 1 << 20;
inline int HeldCoordinate(long long v) {
    return int(v < -kDrawingFar ? -kDrawingFar : v > kDrawingFar ? kDrawingFar : v);
}

struct CGBObject {
    enum Type : std::uint8_t { color, mode, font, point, draw };
    explicit CGBObject(Type t) : type(t) {}
    virtual ~CGBObject() = default;
    Type type;
    std::uint64_t serial = 0;  // increasing along the list
};

struct CGBColor : CGBObject {
    CGBColor() : CGBObject(color) {}
    ui::Colour foreground;
    ui::Colour background{255, 255, 255};
    bool opaque = false;  // the background mode: opaque or transparent
};

struct CGBMode : CGBObject {
    CGBMode() : CGBObject(mode) {}
    int pattern = 6;  // hatches 0..5, 6 no fill, 7 solid
    int pen_width = 1;
    int draw_mode = kGbSolid;
};

struct CGBFont : CGBObject {
    CGBFont() : CGBObject(font) {}
    std::string face;
    std::uint8_t style = 0;  // 1 bold, 2 italic, 4 underline
    int size = 0;            // points
};

struct CGBPoint : CGBObject {
    CGBPoint() : CGBObject(point) {}
    int x = 0, y = 0;
    const CGBMode* mode = nullptr;
    const CGBColor* colour = nullptr;
};

struct CGBDrawObject : CGBObject {
    CGBDrawObject() : CGBObject(draw) {}
    ~CGBDrawObject() override;
    ui::Rect rect;  // normalised; a text's is set from its extent when drawn
    bool shown = true;
    int kind = 0;
    MGraphic* image = nullptr;  // one use held
    std::string text;
    int points[4] = {};  // arc and pie ends; a line's ends as sent
    const CGBFont* font = nullptr;
    const CGBColor* colour = nullptr;
    const CGBMode* mode = nullptr;
};

class CGBBase {
  public:
    CGBBase();
    ~CGBBase();
    CGBBase(const CGBBase&) = delete;
    CGBBase& operator=(const CGBBase&) = delete;

    // The window the drawing is shown in (none: nothing is drawn at once)
    // and where the drawing's origin lies in it (inside a border).
    void Attach(ui::Ui* ui, ui::Hwnd hwnd, ui::Point origin);

    // Each of these appends an object and answers its serial (0 when it
    // could not be made).
    // which 0: the foreground; 1 or 2: the background, transparent or opaque.
    std::uint64_t SetColor(int which, ui::Colour colour);
    // w: 80 or 81 sets the drawing mode; low word of l: a pattern 0..7
    // (above 7 keeps it); high word: the pen width (32000 keeps it).
    std::uint64_t SetMode(std::uint32_t w, std::uint32_t l);
    std::uint64_t SetFont(const std::string& face, std::uint8_t style, int size);
    // rect: the rectangle (a text's point in left and top); points: the
    // arc's or pie's ends; image: a use the object takes over.
    std::uint64_t AddObject(int kind, ui::Rect rect, const int* points, const std::string& text, MGraphic* image);
    std::uint64_t AddPoint(int x, int y);
    // Removes the object of a serial and everything after it (never the
    // base colour) and repaints what they covered.
    void Truncate(std::uint64_t serial);
    // Everything goes but the base colour; a new base mode.
    void Clear();
    // The drawing coordinates shown at the window's top-left corner.
    void SetScroll(int x, int y);
    int ScrollX() const { return scroll_x_; }
    int ScrollY() const { return scroll_y_; }

    std::size_t ObjectCount() const { return objects_.size(); }
    const CGBObject* Object(std::size_t i) const { return objects_[i].get(); }

    // Paints every object touching `area` (window coordinates), after
    // filling it with the background when `erase`.
    void Paint(ui::Canvas& canvas, const ui::Rect& area, bool erase, ui::Colour background);
    // The drawing as an image of `size`: the background, the drawing at
    // the scroll offset, and a one-pixel frame when `framed`.
    ui::Image Render(ui::Size size, bool framed, ui::Colour background, int scroll_x, int scroll_y);

  private:
    std::uint64_t Append(std::unique_ptr<CGBObject> object);
    void DrawObject(ui::Canvas& canvas, const CGBDrawObject& o, ui::Point origin);
    void DrawPoint(ui::Canvas& canvas, const CGBPoint& p, ui::Point origin);
    // Draws the newest object into the window at once.
    void DrawNew(const CGBObject& o);
    void Repaint();
    ui::Point Origin() const { return ui::Point{origin_.x - scroll_x_, origin_.y - scroll_y_}; }
    void NewBaseMode();

    std::vector<std::unique_ptr<CGBObject>> objects_;
    const CGBColor* colour_ = nullptr;
    const CGBMode* mode_ = nullptr;
    const CGBFont* font_ = nullptr;
    std::uint64_t next_serial_ = 1;
    int scroll_x_ = 0, scroll_y_ = 0;
    ui::Ui* ui_ = nullptr;
    ui::Hwnd hwnd_ = ui::kNoWindow;
    ui::Point origin_;
};

}  // namespace zvk::mw
