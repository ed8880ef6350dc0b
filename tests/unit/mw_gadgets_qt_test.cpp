// The gadget presentation base on the toolkit back end, under the
// display-free platform: a test gadget's control and title windows stand
// where POS and TPOS put them, the title is as big as its text in the
// toolkit's own font, the window with its gadgets is drawn, and Tab from
// the toolkit moves the focus along the NEXTG chain.
#include <cstdio>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "mwapi/gadgets/gadget_presentation.h"
#include "mwapi/model/event_guard.h"
#include "platform/ui/messages.h"
#include "tests/unit/mw_qt_fixture.h"
#include "tests/unit/mw_test_gadget.h"

namespace zvk::mw {
namespace {

class MwGadgetsQt : public ::testing::Test, protected test::MwQtFixture {
  protected:
    void SetUp() override {
        StartBackend();
        if (HasFatalFailure()) return;
        test::register_test_gadgets(true);
        StartModel();
    }
    void TearDown() override {
        Stop({});
        test::register_test_gadgets(false);
    }
    // A gadget made and applied as one M command would.
    static MElementRef Gadget(const std::string& name,
                              std::vector<std::pair<std::string_view, std::string_view>> sets) {
        MElementRef ref = test::make_gadget(Window("Q"), name, etype::TEXT);
        MEventGuard guard;
        for (const auto& [attr, value] : sets) {
            auto node = ref.GetEntity()->GetNode();
            EXPECT_TRUE(node->SetKey(attr) && node->SetValue(value)) << attr;
        }
        EXPECT_TRUE(ref.GetEntity()->ApplyChanges());
        return ref;
    }
};

TEST_F(MwGadgetsQt, GadgetWindowsStandWhereTheirAttributesPutThem) {
    SetW({"Q", "POS"}, "30,40,PIXEL");
    SetW({"Q", "SIZE"}, "300,160,PIXEL");
    SetW({"Q", "TITLE"}, "Gadgets");
    MElementRef a = Gadget("A", {{"POS", "100,30"},
                                 {"SIZE", "120,24"},
                                 {"TITLE", "&Name"},
                                 {"TPOS", "LEFT"},
                                 {"BCOLOR", "0,0,65535"}});
    MElementRef b = Gadget("B", {{"POS", "100,80"}, {"SIZE", "120,24"}, {"TITLE", "Other"}});
    // A's chain goes to B.
    {
        MEventGuard guard;
        auto node = a.GetEntity()->GetNode();
        ASSERT_TRUE(node->SetKey("NEXTG") && node->SetValue("B"));
        ASSERT_TRUE(a.GetEntity()->ApplyChanges());
    }
    auto* pa = dynamic_cast<MpTitledGadget*>(GadgetPresentation(a));
    ASSERT_NE(pa, nullptr);
    qt->wait(0);
    const ui::Rect control = facade->get_window_rect_in_parent(pa->Hwnd());
    EXPECT_EQ(control, (ui::Rect{100, 30, 220, 54}));
    // The title sits left of the control, as wide and high as its text
    // in the toolkit's font.
    ui::Canvas* measuring = qt->measuring_canvas();
    ASSERT_NE(measuring, nullptr);
    const int width = measuring->text_width("Name", pa->TitleFont());
    const int height = measuring->metrics(pa->TitleFont()).height;
    const ui::Rect title = facade->get_window_rect_in_parent(pa->GetTitleWnd());
    EXPECT_EQ(title.width(), width);
    EXPECT_EQ(title.height(), height);
    EXPECT_LT(title.right, control.left);
    EXPECT_EQ(title.top, control.top);
    EXPECT_TRUE(facade->is_window_visible(pa->GetTitleWnd()));
    // The window and its gadgets are drawn.
    const ui::Hwnd w = WindowPresentation(Window("Q"))->Hwnd();
    facade->update_window(w);
    MpGadget* pb = GadgetPresentation(b);
    for (ui::Hwnd h : {pa->Hwnd(), pa->GetTitleWnd(), pb->Hwnd(), pb->GetTitleWnd()})
        facade->update_window(h);
    const std::string png = ::testing::TempDir() + "mw_gadgets_qt.png";
    ASSERT_TRUE(qt->save_window_png(w, png));
    std::remove(png.c_str());
    // Tab from the toolkit moves the focus along the chain to B.
    MEventList& events = dynamic_cast<MeGadget*>(b.GetEntity())->OwnEvents();
    events.Add(std::make_unique<MESpec>(kw::FOCUS, &events));
    events.FindSpec(kw::FOCUS)->SetCallback("FB");
    facade->set_active_window(w);
    facade->set_focus(pa->Hwnd());
    qt->post_key(w, ui::VK_TAB, '\t', 10);
    const int seconds = 1;
    MwEstart(&seconds, "");
    EXPECT_EQ(log, std::vector<std::string>{"FB"});
    EXPECT_EQ(facade->get_focus(), GadgetPresentation(b)->Hwnd());
}

TEST_F(MwGadgetsQt, BuildModeShowsTheHandlesOverTheGadgetAndTheGridPoints) {
    SetW({"Q", "ZBLDMODE"}, "");  // only when the window is made
    SetW({"Q", "POS"}, "30,40,PIXEL");
    SetW({"Q", "SIZE"}, "300,160,PIXEL");
    SetW({"Q", "ZGRID"}, "10,10");
    MElementRef a = Gadget("A", {{"POS", "100,30"}, {"SIZE", "40,20"}, {"BCOLOR", "0,0,65535"}});
    MElementRef b = Gadget("B", {{"POS", "100,90"}, {"SIZE", "40,20"}, {"BCOLOR", "0,65535,0"}});
    SetW({"Q", "ZPSELECT"}, "A");
    const ui::Hwnd w = WindowPresentation(Window("Q"))->Hwnd();
    // The view that holds the gadgets; points below are its own.
    const ui::Hwnd view = facade->get_parent(GadgetPresentation(a)->Hwnd());
    const ui::Rect at = facade->get_window_rect_in_parent(view);
    qt->wait(0);
    facade->update_window(w);
    facade->update_window(view);
    for (MElementRef g : {a, b}) {
        facade->update_window(GadgetPresentation(g)->Hwnd());
        facade->update_window(GadgetPresentation(g)->BuildFrame());
    }
    qt->wait(0);
    auto shown = [&](int x, int y) {
        ui::Colour c;
        EXPECT_TRUE(qt->colour_shown_at(w, ui::Point{x + at.left, y + at.top}, c)) << x << ',' << y;
        return c;
    };
    const ui::Colour handle{0, 0, 128}, blue{0, 0, 255}, green{0, 255, 0};
    // The primary gadget's handles lie in the ring around it: its corners
    // (94,24) and (140,50), the middle of its top (117,24).
    EXPECT_EQ(shown(96, 26), handle);
    EXPECT_EQ(shown(142, 52), handle);
    EXPECT_EQ(shown(119, 26), handle);
    // The frames cover nothing of the controls: both show their colours,
    // and the ring of the frame that is not selected shows the window.
    EXPECT_EQ(shown(110, 40), blue);
    EXPECT_EQ(shown(110, 100), green);
    const ui::Colour face = shown(96, 86);
    EXPECT_NE(face, handle);
    // The grid points are the inverse of the window's face beside them.
    const ui::Colour beside = shown(11, 11), point = shown(10, 10);
    EXPECT_EQ(point, (ui::Colour{std::uint8_t(255 - beside.r), std::uint8_t(255 - beside.g),
                                 std::uint8_t(255 - beside.b)}));
    EXPECT_EQ(beside, face);
}

}  // namespace
}  // namespace zvk::mw
