// The GENERIC gadget on the toolkit back end, under the display-free
// platform: the drawing the toolkit's widget shows is the picture the
// headless raster makes of the same draw objects, a change in the middle
// of the list replayed from there shows what a full redraw shows, and the
// pointer and the keys on the widget are the gadget's events.
#include <cstdlib>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

#include "mwapi/model/keywords.h"
#include "mwapi/windows/presentation.h"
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
        Pump();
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

// Texts of a picture saved to a file are drawn as the window draws them:
// the face, size and style asked for, a character beyond ASCII among them,
// and what comes after it in the list.
TEST_F(MwGenericQt, TextsOfTheBitmapFileAreTheScreensTexts) {
    Window(300, 150);
    Make("D", {{"POS", "0,0"}, {"SIZE", "160,70"}, {"FRAMED", "0"}});
    const test::GenericFixture::Sets texts = {
        {"1", "FFACE,DejaVu Serif"}, {"2", "FSIZE,14"},     {"3", "FSTYLE,BOLD"},
        {"4", std::string("DRAWTEXT,2,2,Caf") + char(0xE9) + " x"},
        {"5", "FCOLOR,65535,0,0"},    {"6", "FILLPAT,SOLID"}, {"7", "BOX,100,40,150,60"},
    };
    DrawInOneCommand("D", texts);
    const ui::Image shown = Shown("D");
    ASSERT_FALSE(shown.empty());
    const ui::Image file = Box("D")->Drawing().Render(ui::Size{160, 70}, false, ui::Colour{255, 255, 255}, 0, 0);
    ASSERT_EQ(file.width, shown.width);
    // The box after the text is there, and every text pixel is the screen's.
    EXPECT_EQ(file.at(120, 50) & 0xFFFFFF, 0xFF0000u);
    long dark = 0;
    for (int y = 0; y < 36; ++y)
        for (int x = 0; x < 100; ++x) {
            EXPECT_EQ(file.at(x, y) & 0xFFFFFF, shown.at(x, y) & 0xFFFFFF) << x << "," << y;
            if ((file.at(x, y) & 0xFF) < 0x80) ++dark;
            if (HasFailure()) return;
        }
    EXPECT_GT(dark, 40);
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

// A user's pointer over the drawing (its points in the drawing window's
// pixels whatever ZVIEWPORT scrolls) and keys typed into it, each the
// gadget's event as the toolkit delivers them.
TEST_F(MwGenericQt, ThePointerAndTheKeysOnTheWidgetAreTheGadgetsEvents) {
    Window(300, 200);
    Make("D", {{"UNITS", "PIXEL"}, {"POS", "10,10"}, {"SIZE", "100,70"}, {"ZVIEWPORT", "10,20"}});
    for (const char* e : {"PDOWN", "PUP", "PMOVE", "PDRAG", "CLICK", "DBLCLICK", "FOCUS", "CHAR", "KEYDOWN"})
        Set({"Q", "G", "D", "EVENT", e}, e);
    logged = {{kw::PPOS, " "}, {kw::PBUTTON, " "}, {kw::PSTATE, " ["}, {kw::KEY, "] "}};
    const ui::Hwnd top = WindowPresentation(test::MwQtFixture::Window("Q"))->Hwnd();
    const ui::Hwnd box = Box("D")->Hwnd();
    facade->set_active_window(top);
    auto at = [&](int x, int y) {
        return facade->screen_to_client(top, facade->client_to_screen(box, ui::Point{x, y}));
    };
    qt->post_move(top, at(3, 4), false);
    EXPECT_EQ(Events(), (Log{"PMOVE 3,4,PIXEL ["}));
    qt->post_button(top, at(5, 6), true);
    EXPECT_EQ(Events(), (Log{"PMOVE 5,6,PIXEL [", "FOCUS", "PDOWN 5,6,PIXEL PB1 [PB1"}));
    EXPECT_EQ(facade->get_focus(), box);
    qt->post_move(top, at(6, 7), true);
    EXPECT_EQ(Events(), (Log{"PDRAG 6,7,PIXEL PB1 [PB1"}));
    qt->post_button(top, at(6, 7), false);
    EXPECT_EQ(Events(), (Log{"CLICK 6,7,PIXEL PB1 [", "PUP 6,7,PIXEL PB1 ["}));
    // Two clicks in a row: the second is a double click.
    qt->post_click(top, at(6, 7));
    qt->post_click(top, at(6, 7));
    EXPECT_EQ(Events(), (Log{"PDOWN 6,7,PIXEL PB1 [PB1", "CLICK 6,7,PIXEL PB1 [", "PUP 6,7,PIXEL PB1 [",
                             "PDOWN 6,7,PIXEL PB1 [PB1", "DBLCLICK 6,7,PIXEL PB1 [", "PUP 6,7,PIXEL PB1 ["}));
    // Dragged out of the press's place, the release is no click.
    qt->post_button(top, at(20, 20), true);
    qt->post_move(top, at(40, 30), true);
    qt->post_button(top, at(40, 30), false);
    EXPECT_EQ(Events(), (Log{"PMOVE 20,20,PIXEL [", "PDOWN 20,20,PIXEL PB1 [PB1",
                             "PDRAG 40,30,PIXEL PB1 [PB1", "PUP 40,30,PIXEL PB1 ["}));
    qt->post_key(box, 'A', 'a', 0);
    EXPECT_EQ(Events(), (Log{"KEYDOWN] A", "CHAR] a"}));
}

// A second button pressed while the first is held: each press and each
// release names its own button, and the state the buttons still held.
TEST_F(MwGenericQt, EachOfTwoButtonsHeldTogetherIsNamedByItsOwnEvents) {
    Window(300, 200);
    Make("D", {{"UNITS", "PIXEL"}, {"POS", "10,10"}, {"SIZE", "100,70"}});
    for (const char* e : {"PDOWN", "PUP", "PDRAG", "CLICK"}) Set({"Q", "G", "D", "EVENT", e}, e);
    logged = {{kw::PPOS, " "}, {kw::PBUTTON, " "}, {kw::PSTATE, " ["}};
    const ui::Hwnd top = WindowPresentation(test::MwQtFixture::Window("Q"))->Hwnd();
    const ui::Hwnd box = Box("D")->Hwnd();
    facade->set_active_window(top);
    const ui::Point at = facade->screen_to_client(top, facade->client_to_screen(box, ui::Point{5, 6}));
    qt->post_button(top, at, true);
    EXPECT_EQ(Events(), (Log{"PDOWN 5,6,PIXEL PB1 [PB1"}));
    qt->post_other_button(top, at, ui::MK_RBUTTON, true, ui::MK_LBUTTON | ui::MK_RBUTTON);
    EXPECT_EQ(Events(), (Log{"PDOWN 5,6,PIXEL PB3 [PB1,PB3"}));
    qt->post_other_button(top, at, ui::MK_MBUTTON, true, ui::MK_LBUTTON | ui::MK_RBUTTON | ui::MK_MBUTTON);
    EXPECT_EQ(Events(), (Log{"PDOWN 5,6,PIXEL PB2 [PB1,PB2,PB3"}));
    qt->post_other_button(top, at, ui::MK_LBUTTON, false, ui::MK_RBUTTON | ui::MK_MBUTTON);
    EXPECT_EQ(Events(), (Log{"CLICK 5,6,PIXEL PB1 [PB2,PB3", "PUP 5,6,PIXEL PB1 [PB2,PB3"}));
    qt->post_other_button(top, at, ui::MK_MBUTTON, false, ui::MK_RBUTTON);
    EXPECT_EQ(Events(), (Log{"CLICK 5,6,PIXEL PB2 [PB3", "PUP 5,6,PIXEL PB2 [PB3"}));
    qt->post_other_button(top, at, ui::MK_RBUTTON, false, 0);
    EXPECT_EQ(Events(), (Log{"CLICK 5,6,PIXEL PB3 [", "PUP 5,6,PIXEL PB3 ["}));
}

}  // namespace
}  // namespace zvk::mw
