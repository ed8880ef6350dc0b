// A metafile played on the toolkit back end's canvas, under the
// display-free platform: the window shows the picture the headless raster
// makes of it (the solid parts exactly).
#include <cstdlib>
#include <gtest/gtest.h>
#include <memory>

#include "platform/ui/bmp_file.h"
#include "platform/ui/headless/recording_canvas.h"
#include "platform/ui/messages.h"
#include "platform/ui/metafile.h"
#include "platform/ui/qt/qt_backend.h"
#include "platform/ui/ui.h"
#include "tests/unit/metafile_bytes.h"

namespace zvk::ui {
namespace {

TEST(MetafileQt, TheToolkitShowsThePictureTheHeadlessRasterMakes) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    std::unique_ptr<QtBackend> backend = QtBackend::connect(true);
    ASSERT_NE(backend, nullptr);
    auto ui = std::make_unique<Ui>(*backend);
    Metafile mf;
    ImageError e;
    ASSERT_TRUE(read_metafile(testmf::sample(), &mf, &e));
    const Rect dest{0, 0, 200, 100};
    CreateParams p;
    p.style = WS_VISIBLE | WS_CAPTION;
    p.rect = Rect{40, 30, 260, 180};
    p.proc = [&](Hwnd h, std::uint32_t message, WParam w, LParam l) -> LResult {
        if (message != WM_PAINT) return ui->def_window_proc(h, message, w, l);
        ui->begin_paint(h);
        if (Canvas* c = ui->canvas(h)) {
            c->fill_rect(Rect{0, 0, 400, 400}, Colour{255, 255, 255});
            play_metafile(*c, mf, dest, true, 96, 96);
        }
        ui->end_paint(h);
        return 0;
    };
    const Hwnd top = ui->create_window(p);
    ASSERT_NE(top, kNoWindow);
    for (int i = 0; i < 10; ++i) {
        backend->wait(10);
        Msg m;
        while (ui->peek_message(m, 0, 0, 0, PM_REMOVE)) ui->dispatch_message(m);
    }

    RecordingCanvas headless;
    play_metafile(headless, mf, dest, true, 96, 96);
    const Image raster = headless.raster(Size{200, 100});
    Image shown = Image::filled(200, 100, 0);
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 200; ++x) {
            Colour c;
            ASSERT_TRUE(backend->colour_shown_at(top, Point{x, y}, c));
            shown.pixels[std::size_t(y) * 200 + std::size_t(x)] =
                0xFF000000u | std::uint32_t(c.r) << 16 | std::uint32_t(c.g) << 8 | c.b;
        }
    if (const char* dir = std::getenv("ZVK_TEST_SHOTS")) write_bitmap_file(std::string(dir) + "/metafile_qt.bmp", shown);
    EXPECT_EQ(shown.at(60, 50), 0xFFFF0000u);   // the rectangle's inside
    EXPECT_EQ(shown.at(20, 50), 0xFF000000u);   // its outline
    EXPECT_EQ(shown.at(150, 10), 0xFF0000FFu);  // the line
    int text = 0, differ = 0;
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 200; ++x) {
            text += shown.at(x, y) == 0xFF00C800u;
            // Text is drawn in each back end's own faces: only the shapes
            // count here.
            if (x < 110 || y < 30) differ += shown.at(x, y) != raster.at(x, y);
        }
    EXPECT_GT(text, 10);  // the text is there
    EXPECT_LT(differ, 20);
    ui->destroy_window(top);
    ui.reset();
}

}  // namespace
}  // namespace zvk::ui
