// Drawing on the headless back end: fixed metrics, the record of drawing
// calls a window makes while it paints, and its image.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <unistd.h>

#include "tests/unit/ui_fixture.h"

namespace zvk::ui::testing {
namespace {

TEST(UiDraw, FixedMetrics) {
    struct Case {
        int points;
        std::int32_t width, height;
    } cases[] = {{12, 8, 16}, {9, 6, 12}, {10, 7, 13}, {24, 16, 32}, {0, 1, 1}};
    for (const Case& c : cases) {
        FontSpec f;
        f.points = c.points;
        FontMetrics m = fixed_metrics(f);
        EXPECT_EQ(m.char_width, c.width) << c.points;
        EXPECT_EQ(m.height, c.height) << c.points;
        EXPECT_GE(m.ascent, 0);
        EXPECT_LE(m.ascent, m.height);
        // Face and style change nothing.
        f.face = "Courier";
        f.bold = true;
        EXPECT_EQ(fixed_metrics(f).char_width, c.width);
    }
    FontSpec f;
    EXPECT_EQ(fixed_metrics(f).ascent, 12);  // 12 points: baseline 12 of 16
    RecordingCanvas canvas;
    EXPECT_EQ(canvas.text_width("HELLO", f), 40);
    EXPECT_EQ(canvas.text_width("", f), 0);
}

// The image of a text in a named face shows that face's letters, pressed
// into the cells the fixed metrics give the text; a face name cairo cannot
// take, or none, draws the fixed face, and what follows still draws.
TEST(UiDraw, ANamedFaceDrawsItsOwnLettersWithinTheTextsCells) {
    const Rect cells{4, 4, 4 + 6 * 8, 4 + 16};  // "Wilmot": six 8 by 16 cells
    auto image = [&](const std::string& face) {
        RecordingCanvas canvas;
        FontSpec f;
        f.face = face;
        canvas.text({cells.left, cells.top}, "Wilmot", f, {0, 0, 0}, {255, 255, 255}, false);
        canvas.fill_rect({70, 4, 80, 14}, {0, 0, 255});
        return canvas.raster({90, 30});
    };
    const Image serif = image("DejaVu Serif"), sans = image("DejaVu Sans"), fixed = image(""),
                odd = image("\xff\xfe bad\xed\xa0\x80");
    ASSERT_FALSE(fixed.empty());
    EXPECT_NE(serif.pixels, fixed.pixels);
    EXPECT_NE(sans.pixels, fixed.pixels);
    EXPECT_NE(serif.pixels, sans.pixels);
    for (const Image* i : {&serif, &sans, &fixed, &odd}) {
        int ink = 0, outside = 0;
        for (int y = 0; y < i->height; ++y)
            for (int x = 0; x < 68; ++x) {
                if ((i->at(x, y) & 0xFFFFFF) == 0xFFFFFF) continue;
                ++ink;
                // (a letter may stand over its cell's edge by a pixel)
                if (!Rect{cells.left - 1, cells.top, cells.right + 1, cells.bottom}.contains({x, y})) ++outside;
            }
        EXPECT_GT(ink, 20);
        EXPECT_EQ(outside, 0);
        // The fill after the text.
        EXPECT_EQ(i->at(75, 8) & 0xFFFFFF, 0x0000FFu);
    }
}

using UiDrawing = UiTest;

TEST_F(UiDrawing, PaintIsRecordedAndWrittenAsAnImage) {
    FontSpec font;
    Hwnd a = top("A", {0, 0, 120, 40});
    ui.set_window_proc(a, [&](Hwnd h, std::uint32_t m, WParam w, LParam l) -> LResult {
        if (m != WM_PAINT) return ui.def_window_proc(h, m, w, l);
        Rect part = ui.begin_paint(h);
        Canvas* c = ui.canvas(h);
        c->fill_rect(part, {200, 200, 200});
        c->text({4, 4}, "M>", font, {0, 0, 180}, {255, 255, 255}, true);
        c->frame_rect({0, 0, 120, 40}, {0, 0, 0});
        c->line({0, 39}, {119, 0}, {180, 0, 0});
        c->invert_rect({4, 4, 20, 20});
        ui.end_paint(h);
        return 0;
    });
    pump();
    const std::vector<DrawOp>& ops = backend.drawing(a);
    ASSERT_EQ(ops.size(), 5u);
    EXPECT_EQ(ops[0].kind, DrawOp::kFill);
    EXPECT_EQ(ops[0].rect, (Rect{0, 0, 120, 40}));  // the whole window was invalid
    EXPECT_EQ(ops[1].kind, DrawOp::kText);
    EXPECT_EQ(ops[1].text, "M>");
    EXPECT_EQ(ops[1].rect, (Rect{4, 4, 20, 20}));  // two 8 by 16 cells
    EXPECT_EQ(ops[4].kind, DrawOp::kInvert);

    std::string path = ::testing::TempDir() + "ui_draw_" + std::to_string(::getpid()) + ".png";
    ASSERT_TRUE(backend.write_png(a, path));
    std::ifstream in(path, std::ios::binary);
    std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::remove(path.c_str());
    ASSERT_GT(bytes.size(), 24u);
    EXPECT_EQ(std::string(bytes.begin() + 1, bytes.begin() + 4), "PNG");
    auto be32 = [&](std::size_t at) {
        return (bytes[at] << 24) | (bytes[at + 1] << 16) | (bytes[at + 2] << 8) | bytes[at + 3];
    };
    EXPECT_EQ(be32(16), 120);  // the header's width and height
    EXPECT_EQ(be32(20), 40);
    // A place that cannot take the file: false, no crash.
    EXPECT_FALSE(backend.write_png(a, "/nonexistent-folder/x.png"));

    // The record ends with the window.
    ui.destroy_window(a);
    EXPECT_TRUE(backend.drawing(a).empty());
    EXPECT_FALSE(backend.write_png(a, path));
    EXPECT_EQ(ui.canvas(a), nullptr);
}

}  // namespace
}  // namespace zvk::ui::testing
