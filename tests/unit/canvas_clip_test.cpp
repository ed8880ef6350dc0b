// Drawing through a canvas stays inside the clip it is given, on the
// headless record (its raster) and on the toolkit's window picture alike:
// fills, frames, lines, texts, checkerboards and images that reach past
// the clip leave the pixels outside it as they were; clips nest, and the
// drawing after a clip is lifted reaches everywhere again.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>

#include "platform/ui/draw.h"
#include "platform/ui/headless/recording_canvas.h"
#include "platform/ui/image.h"
#include "platform/ui/qt/qt_backend.h"
#include "platform/ui/ui.h"

namespace zvk::ui {
namespace {

// Runs one table of drawing cases through two kinds of canvas. A case draws red across the clip's
// edge, then two pixels are read back, one inside the clip that must be red and one outside that
// must still be white. draw_case sets and lifts the clip for both tests, which differ in where the
// pixels come from: a raster of the recorded operations, or the picture the Qt backend reports for
// a real window. A further test nests two clips on the recording canvas and compares exact pixel
// values.
constexpr Colour kRed{200, 0, 0};
constexpr Colour kWhite{255, 255, 255};
constexpr Rect kClip{10, 10, 30, 30};

struct Case {
    const char* what;
    std::function<void(Canvas&)> draw;
    Point inside, outside;  // a pixel drawn red, one left white
};

const std::vector<Case>& cases() {
    // Static, so the image case's lambda can use it without a capture and it lives as long as the
    // table. 0xC8 is 200, which makes its pixels equal to kRed.
    static const Image red_image = Image::filled(4, 4, 0xFFC80000u);
    // Patterns and glyph shapes must not decide the result: the checkerboard gets red twice, and
    // the text is red on an opaque red ground. The frame is probed on its left edge, x = 12, at y
    // = 15 inside the clip and at y = 6 above the clip's top of 10.
    static const std::vector<Case> all = {
        {"fill", [](Canvas& c) { c.fill_rect(Rect{0, 0, 40, 40}, kRed); }, {15, 15}, {5, 5}},
        {"frame", [](Canvas& c) { c.frame_rect(Rect{12, 5, 28, 35}, kRed); }, {12, 15}, {12, 6}},
        {"line", [](Canvas& c) { c.line(Point{0, 20}, Point{39, 20}, kRed); }, {20, 20}, {5, 20}},
        {"checker", [](Canvas& c) { c.checker_rect(Rect{0, 0, 40, 40}, kRed, kRed); }, {15, 15}, {35, 35}},
        {"image", [](Canvas& c) { c.draw_image(Rect{0, 0, 40, 40}, red_image, Rect{0, 0, 4, 4}, false); },
         {15, 15}, {35, 35}},
        {"opaque text", [](Canvas& c) { c.text(Point{0, 12}, "WWWWW", FontSpec{"DejaVu Sans Mono", 12}, kRed, kRed, true); },
         {15, 15}, {2, 15}},
    };
    return all;
}

// Draws a case inside the clip, then a mark after the clip is lifted.
void draw_case(Canvas& c, const Case& k) {
    {
        ClipScope inside(c, kClip);
        k.draw(c);
    }
    // The scope has ended, so a canvas that came in without a clip must have none again. The mark
    // that follows lies wholly outside kClip and would not show if the clip still held.
    EXPECT_EQ(c.clip(), nullptr) << "lifted";
    c.fill_rect(Rect{36, 36, 40, 40}, kRed);
}

// Leaves room for small colour differences in the drawn pixel; the pixel outside is compared
// exactly, since nothing may have touched it.
bool is_red(Colour c) { return c.r > 150 && c.g < 60 && c.b < 60; }

TEST(CanvasClip, RecordedDrawingStaysInsideTheClip) {
    for (const Case& k : cases()) {
        SCOPED_TRACE(k.what);
        RecordingCanvas c;
        draw_case(c, k);
        const Image shown = c.raster(Size{40, 40});
        ASSERT_FALSE(shown.empty());
        auto at = [&](Point p) {
            // Pixels are packed as 0xAARRGGBB; the casts keep the low eight bits, so the alpha
            // falls away.
            const std::uint32_t v = shown.at(p.x, p.y);
            return Colour{std::uint8_t(v >> 16), std::uint8_t(v >> 8), std::uint8_t(v)};
        };
        EXPECT_TRUE(is_red(at(k.inside)));
        EXPECT_EQ(at(k.outside), kWhite);
        EXPECT_TRUE(is_red(at(Point{38, 38}))) << "drawn after the clip";
    }
}

TEST(CanvasClip, ClipsNestAndGiveBackTheOuterOne) {
    RecordingCanvas c;
    {
        ClipScope outer(c, kClip);
        {
            ClipScope inner(c, Rect{20, 0, 40, 40});
            ASSERT_NE(c.clip(), nullptr);
            // The inner clip is cut to the outer one: left is the larger of 10 and 20, top the
            // larger of 10 and 0, right and bottom the smaller of 30 and 40.
            EXPECT_EQ(*c.clip(), (Rect{20, 10, 30, 30}));
            c.fill_rect(Rect{0, 0, 40, 40}, kRed);
        }
        ASSERT_NE(c.clip(), nullptr);
        EXPECT_EQ(*c.clip(), kClip);
        // Blue ends at y = 15, so the red at (25, 25) survives while (15, 12), outside the inner
        // clip, turns blue.
        c.fill_rect(Rect{0, 0, 40, 15}, Colour{0, 0, 200});
    }
    const Image shown = c.raster(Size{40, 40});
    EXPECT_EQ(shown.at(25, 25), 0xFFC80000u);
    EXPECT_EQ(shown.at(15, 25), 0xFFFFFFFFu) << "outside the inner clip";
    EXPECT_EQ(shown.at(35, 25), 0xFFFFFFFFu) << "outside the outer clip";
    EXPECT_EQ(shown.at(15, 12), 0xFF0000C8u) << "the outer clip again";
    EXPECT_EQ(shown.at(5, 12), 0xFFFFFFFFu);
}

TEST(CanvasClip, TheToolkitsWindowPictureStaysInsideTheClip) {
    // The last argument 0 keeps a platform that the environment already names.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    std::unique_ptr<QtBackend> backend = QtBackend::connect(true);
    ASSERT_NE(backend, nullptr);
    auto ui = std::make_unique<Ui>(*backend);
    for (const Case& k : cases()) {
        SCOPED_TRACE(k.what);
        CreateParams p;
        p.style = WS_VISIBLE | WS_CAPTION;
        p.rect = Rect{40, 30, 140, 130};
        p.proc = [&ui](Hwnd h, std::uint32_t m, WParam w, LParam l) { return ui->def_window_proc(h, m, w, l); };
        const Hwnd top = ui->create_window(p);
        ASSERT_NE(top, kNoWindow);
        Canvas* c = ui->canvas(top);
        ASSERT_NE(c, nullptr);
        // Gives the probed area a known white ground, without which the exact comparison outside
        // the clip would mean nothing.
        c->fill_rect(Rect{0, 0, 40, 40}, kWhite);
        draw_case(*c, k);
        backend->wait(10);
        Colour inside, outside, after;
        ASSERT_TRUE(backend->colour_shown_at(top, k.inside, inside));
        ASSERT_TRUE(backend->colour_shown_at(top, k.outside, outside));
        ASSERT_TRUE(backend->colour_shown_at(top, Point{38, 38}, after));
        EXPECT_TRUE(is_red(inside));
        EXPECT_EQ(outside, kWhite);
        EXPECT_TRUE(is_red(after));
        ui->destroy_window(top);
    }
    // Ui was built on a reference to the backend, so it goes first.
    ui.reset();
    backend.reset();
}

}  // namespace
}  // namespace zvk::ui
