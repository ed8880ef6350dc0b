// A font that underlines or strikes out draws its lines with the text, on
// the headless record (its raster) and on the toolkit's window picture
// alike: a line runs across the whole text, which letters alone never do;
// underline below strike-out, and a plain font draws neither.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <vector>

#include "platform/ui/draw.h"
#include "platform/ui/headless/recording_canvas.h"
#include "platform/ui/image.h"
#include "platform/ui/qt/qt_backend.h"
#include "platform/ui/ui.h"

namespace zvk::ui {
namespace {

constexpr Colour kBlack{0, 0, 0};
constexpr Colour kWhite{255, 255, 255};
constexpr Point kAt{4, 4};
const std::string kText = "MMMMMM";

struct Case {
    const char* what;
    bool underline, strikeout;
    int lines;  // rows dark across the whole text
};
constexpr Case kCases[] = {
    {"plain", false, false, 0},
    {"underline", true, false, 1},
    {"strike-out", false, true, 1},
    {"both", true, true, 2},
};

FontSpec font_of(const Case& k) {
    FontSpec f{"DejaVu Sans Mono", 12};
    f.underline = k.underline;
    f.strikeout = k.strikeout;
    return f;
}

// The rows of the text's box in which every pixel across the text is dark
// (neighbouring rows of one thick line count once), top first.
std::vector<int> full_rows(const std::function<Colour(int, int)>& pixel, int width, int height) {
    std::vector<int> rows;
    for (int y = kAt.y; y < kAt.y + height + 4; ++y) {
        int dark = 0;
        for (int x = kAt.x + 1; x < kAt.x + width - 1; ++x) {
            const Colour c = pixel(x, y);
            if (c.r + c.g + c.b < 3 * 128) ++dark;
        }
        if (dark < width - 2) continue;
        if (!rows.empty() && rows.back() == y - 1) {
            rows.back() = y;
            continue;
        }
        rows.push_back(y);
    }
    return rows;
}

TEST(CanvasTextLines, TheRecordDrawsUnderlineAndStrikeOut) {
    std::vector<int> underline_rows, strike_rows;
    for (const Case& k : kCases) {
        SCOPED_TRACE(k.what);
        RecordingCanvas c;
        const FontSpec f = font_of(k);
        c.text(kAt, kText, f, kBlack, kWhite, true);
        ASSERT_EQ(c.ops().size(), 1u);
        EXPECT_EQ(c.ops()[0].font.underline, k.underline);
        EXPECT_EQ(c.ops()[0].font.strikeout, k.strikeout);
        const int width = c.text_width(kText, f), height = c.metrics(f).height;
        const Image img = c.raster(Size{kAt.x + width + 8, kAt.y + height + 8});
        ASSERT_FALSE(img.empty());
        const std::vector<int> rows = full_rows(
            [&](int x, int y) {
                const std::uint32_t p = img.at(x, y);
                return Colour{std::uint8_t(p >> 16), std::uint8_t(p >> 8), std::uint8_t(p)};
            },
            width, height);
        EXPECT_EQ(int(rows.size()), k.lines);
        if (k.underline && !k.strikeout && rows.size() == 1) underline_rows = rows;
        if (k.strikeout && !k.underline && rows.size() == 1) strike_rows = rows;
    }
    ASSERT_EQ(underline_rows.size(), 1u);
    ASSERT_EQ(strike_rows.size(), 1u);
    EXPECT_GT(underline_rows[0], strike_rows[0]) << "the underline lies below the strike-out";
}

TEST(CanvasTextLines, TheToolkitsWindowPictureDrawsUnderlineAndStrikeOut) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    std::unique_ptr<QtBackend> backend = QtBackend::connect(true);
    ASSERT_NE(backend, nullptr);
    auto ui = std::make_unique<Ui>(*backend);
    for (const Case& k : kCases) {
        SCOPED_TRACE(k.what);
        CreateParams p;
        p.style = WS_VISIBLE | WS_CAPTION;
        p.rect = Rect{40, 30, 240, 130};
        p.proc = [&ui](Hwnd h, std::uint32_t m, WParam w, LParam l) { return ui->def_window_proc(h, m, w, l); };
        const Hwnd top = ui->create_window(p);
        ASSERT_NE(top, kNoWindow);
        Canvas* c = ui->canvas(top);
        ASSERT_NE(c, nullptr);
        const FontSpec f = font_of(k);
        c->fill_rect(Rect{0, 0, 200, 60}, kWhite);
        c->text(kAt, kText, f, kBlack, kWhite, true);
        backend->wait(10);
        const int width = c->text_width(kText, f), height = c->metrics(f).height;
        const std::vector<int> rows = full_rows(
            [&](int x, int y) {
                Colour out{};
                EXPECT_TRUE(backend->colour_shown_at(top, Point{x, y}, out));
                return out;
            },
            width, height);
        EXPECT_EQ(int(rows.size()), k.lines);
        ui->destroy_window(top);
    }
    ui.reset();
    backend.reset();
}

}  // namespace
}  // namespace zvk::ui
