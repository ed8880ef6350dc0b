// The GENERIC gadget on the toolkit back end, under the display-free
// platform: the drawing the toolkit's widget shows is the picture the
// headless raster makes of the same draw objects, and a change in the
// middle of the list replayed from there shows what a full redraw shows.
#include <cstdlib>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/qt/qt_backend.h"
#include "tests/unit/mw_generic_fixture.h"

namespace zvk::mw {
namespace {

class MwGenericQt : public ::testing::Test, public test::GenericFixture {
  protected:
    void SetUp() override { Start(true); }
    void TearDown() override { Stop(); }
    // The gadget's window as the toolkit shows it, every pixel.
    ui::Image Shown(const std::string& name) {
        for (int i = 0; i < 5; ++i) qt->wait(0);
        const ui::Hwnd hwnd = Box(name)->Hwnd();
        const ui::Rect r = facade->get_client_rect(hwnd);
        ui::Image out = ui::Image::filled(r.width(), r.height(), 0);
        for (int y = 0; y < r.height(); ++y)
            for (int x = 0; x < r.width(); ++x) {
                ui::Colour c;
                if (!qt->colour_shown_at(hwnd, ui::Point{x, y}, c)) return {};
                out.pixels[std::size_t(y) * std::size_t(r.width()) + std::size_t(x)] =
                    0xFF000000u | std::uint32_t(c.r) << 16 | std::uint32_t(c.g) << 8 | c.b;
            }
        return out;
    }
};

const test::GenericFixture::Sets kPicture = {
    {"1", "FCOLOR,65535,0,0"},      {"2", "FILLPAT,SOLID"},         {"3", "BOX,4,4,30,20"},
    {"4", "FCOLOR,0,0,65535"},      {"5", "PENSIZE,3"},             {"6", "FILLPAT,NONE"},
    {"7", "BOX,34,4,60,30"},        {"8", "FCOLOR,0,32768,0"},      {"9", "PENSIZE,1"},
    {"10", "LINE,0,35,63,35"},      {"11", "FILLPAT,SOLID"},        {"12", "OVAL,4,40,28,60"},
    {"13", "PIE,46,50,10,0,180"},   {"14", "FCOLOR,0,0,0"},         {"15", "POINT,62,62"},
    {"16", "FILLPAT,CROSSHATCH"},   {"17", "BOX,66,4,94,30"},       {"18", "DMODE,XOR"},
    {"19", "FCOLOR,65535,65535,0"}, {"20", "FILLPAT,SOLID"},        {"21", "BOX,20,10,40,50"},
};

TEST_F(MwGenericQt, TheToolkitShowsTheHeadlessPicture) {
    Window(200, 150);
    Make("D", {{"POS", "0,0"}, {"SIZE", "100,70"}, {"FRAMED", "0"}});
    DrawInOneCommand("D", kPicture);
    const ui::Image shown = Shown("D");
    ASSERT_FALSE(shown.empty());
    const ui::Image raster = Box("D")->Drawing().Render(ui::Size{100, 70}, false, ui::Colour{255, 255, 255}, 0, 0);
    // The two rasterisers may place an ellipse's edge a pixel apart.
    EXPECT_LT(Differences(shown, raster), 100 * 70 / 50);
    // The solid parts exactly.
    auto at = [](const ui::Image& i, int x, int y) { return i.at(x, y) & 0xFFFFFF; };
    EXPECT_EQ(at(shown, 10, 10), 0xFF0000u);
    EXPECT_EQ(at(shown, 50, 5), 0x0000FFu);
    EXPECT_EQ(at(shown, 45, 20), 0xFFFFFFu);
    EXPECT_EQ(at(shown, 16, 50), 0x008000u);
    EXPECT_EQ(at(shown, 30, 30), 0x0000FFu);  // yellow XORed on white
    EXPECT_EQ(at(shown, 25, 15), 0x00FF00u);  // yellow XORed on red
    for (int x : {10, 16, 25, 45, 34, 50, 70}) EXPECT_EQ(at(shown, x, 5), at(raster, x, 5)) << x;
}

TEST_F(MwGenericQt, AChangeInTheMiddleShowsWhatAFullRedrawShows) {
    Window(300, 150);
    Make("D", {{"POS", "0,0"}, {"SIZE", "100,70"}, {"FRAMED", "0"}});
    for (const auto& [key, text] : kPicture) Draw("D", key, text);
    Draw("D", "7", "BOX,40,10,55,25");
    Draw("D", "5.5", "FCOLOR,65535,0,65535");
    Kill({"Q", "G", "D", "DRAW", "13"});
    Make("F", {{"POS", "120,0"}, {"SIZE", "100,70"}, {"FRAMED", "0"}});
    DrawInOneCommand("F", Entries("D"));
    EXPECT_EQ(Dump(Box("D")->Drawing()), Dump(Box("F")->Drawing()));
    EXPECT_EQ(Differences(Shown("D"), Shown("F")), 0);
}

}  // namespace
}  // namespace zvk::mw
