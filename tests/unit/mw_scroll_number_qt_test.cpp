// The scroll bar and number gadgets on the toolkit back end, under the
// display-free platform: a SCROLL is the toolkit's own scroll bar over the
// gadget's whole positions, and its arrows and thumb move VALUE and fire
// SELECT and PDRAG; a ZNUM is the toolkit's own spin box showing VALUE in
// SCROLLBY's decimals, whose arrows step it (SELECT), whose typed keys go
// through the gadget (only a number's characters reach the field), and
// whose arrows grey and field is read-only without CANCHANGE.
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "mwapi/gadgets/gadget_types.h"
#include "mwapi/gadgets/number_presentation.h"
#include "mwapi/gadgets/scroll_bar_presentation.h"
#include "tests/unit/mw_qt_fixture.h"

namespace zvk::mw {
namespace {

class MwScrollNumberQt : public ::testing::Test, protected test::MwQtFixture {
  protected:
    void SetUp() override {
        StartBackend();
        RegisterGadgetTypes();
        StartModel();
        SetW({"Q", "POS"}, "30,40,PIXEL");
        SetW({"Q", "SIZE"}, "400,260,PIXEL");
    }
    void TearDown() override { Stop({etype::SCROLL, etype::ZNUM}); }
};

TEST_F(MwScrollNumberQt, AScrollIsTheToolkitsScrollBar) {
    Make("S", "SCROLL", {{{"POS"}, "20,30"}, {{"SCROLLRANGE"}, "0,1000"}, {{"SCROLLBY"}, "5,50"}, {{"VALUE"}, "100"}});
    Make("V", "SCROLL", {{{"SCROLLDIR"}, "V"}, {{"POS"}, "300,30"}});
    SetW({"Q", "G", "S", "EVENT", "SELECT"}, "SEL");
    SetW({"Q", "G", "S", "EVENT", "PDRAG"}, "DRAG");
    auto* bar = dynamic_cast<MpScrollBar*>(GadgetPresentation(Gadget("S")));
    auto* vertical = dynamic_cast<MpScrollBar*>(GadgetPresentation(Gadget("V")));
    ASSERT_TRUE(bar && bar->Peer() && vertical && vertical->Peer());
    ui::ScrollBarPeer& peer = *bar->Peer();
    EXPECT_EQ(State(&peer).class_name, "QScrollBar");
    EXPECT_TRUE(State(&peer).visible);
    int min = -1, max = -1;
    ASSERT_TRUE(peer.range(min, max));
    EXPECT_EQ(max, 200);
    EXPECT_EQ(peer.pos(), 20);
    // As thick as the desktop's own scroll bars (and a border).
    const int thick = facade->backend().screen_info().scroll_bar_width + 2;
    EXPECT_GT(thick, 2);
    EXPECT_EQ(facade->get_window_rect_in_parent(bar->Hwnd()), (ui::Rect{20, 30, 140, 30 + thick}));
    EXPECT_EQ(facade->get_window_rect_in_parent(vertical->Hwnd()), (ui::Rect{300, 30, 300 + thick, 150}));
    // The toolkit's arrow: one position, one SELECT.
    ASSERT_TRUE(peer.user_scroll(ui::SB_LINEDOWN));
    EXPECT_EQ(Events(), Log{"SEL"});
    EXPECT_EQ(GetW({"Q", "G", "S", "VALUE"}), "105");
    EXPECT_EQ(peer.pos(), 21);
    // The toolkit's thumb dragged: PDRAG for each movement after the
    // first, SELECT where it is let go.
    ASSERT_TRUE(peer.user_track(30));
    ASSERT_TRUE(peer.user_track(40));
    ASSERT_TRUE(peer.user_drag(50));
    EXPECT_EQ(Events(), (Log{"DRAG", "DRAG", "SEL"}));
    EXPECT_EQ(GetW({"Q", "G", "S", "VALUE"}), "250");
    EXPECT_EQ(peer.pos(), 50);
    // M's VALUE moves the toolkit's thumb and fires nothing.
    SetW({"Q", "G", "S", "VALUE"}, "1000");
    EXPECT_EQ(peer.pos(), 200);
    EXPECT_TRUE(log.empty());
}

TEST_F(MwScrollNumberQt, TheThumbShowsAPagesShareOfTheRange) {
    // 0 to 100 by 1 and 50: 101 positions, a page of 50.  The thumb is a
    // third of the trough, every position stays reachable, and a page
    // click moves by the page.
    Make("S", "SCROLL", {{{"POS"}, "20,30"}, {{"SIZE"}, "400,20"}, {{"SCROLLBY"}, "1,50"}});
    auto* bar = dynamic_cast<MpScrollBar*>(GadgetPresentation(Gadget("S")));
    ASSERT_TRUE(bar && bar->Peer());
    ui::ScrollBarPeer& peer = *bar->Peer();
    EXPECT_EQ(peer.page_step(), 50);
    const int trough = 400 - 2 * facade->backend().screen_info().scroll_arrow_length;
    const int thumb = State(&peer).thumb_length;
    EXPECT_GT(thumb, trough / 4);
    EXPECT_LT(thumb, trough / 2);
    ASSERT_TRUE(peer.user_scroll(ui::SB_PAGEDOWN));
    (void)Events();
    EXPECT_EQ(GetW({"Q", "G", "S", "VALUE"}), "50");
    ASSERT_TRUE(peer.user_scroll(ui::SB_BOTTOM));
    (void)Events();
    EXPECT_EQ(GetW({"Q", "G", "S", "VALUE"}), "100");
    EXPECT_EQ(peer.pos(), 100);
    // Finer steps: a smaller page, a smaller thumb.
    SetW({"Q", "G", "S", "SCROLLBY"}, "1,5");
    EXPECT_EQ(peer.page_step(), 5);
    EXPECT_LT(State(&peer).thumb_length, thumb / 4);
}

TEST_F(MwScrollNumberQt, AZnumIsTheToolkitsSpinBox) {
    Make("N", "ZNUM", {{{"POS"}, "20,30"}, {{"SCROLLBY"}, ".25"}, {{"VALUE"}, "1"}});
    SetW({"Q", "G", "N", "EVENT", "SELECT"}, "SEL");
    auto* number = dynamic_cast<MpZNum*>(GadgetPresentation(Gadget("N")));
    ASSERT_TRUE(number && number->Peer());
    ui::SpinPeer& peer = *number->Peer();
    EXPECT_EQ(State(&peer).class_name, "QAbstractSpinBox");
    EXPECT_EQ(State(&peer).text, "1.00");
    // The toolkit's up arrow clicked: one step, one SELECT.
    facade->set_active_window(WindowPresentation(Window("Q"))->Hwnd());
    ASSERT_TRUE(peer.user_press(true));
    EXPECT_EQ(peer.pressed(), 1);
    ASSERT_TRUE(peer.user_release(true));
    EXPECT_EQ(peer.pressed(), -1);
    EXPECT_EQ(Events(), Log{"SEL"});
    EXPECT_EQ(State(&peer).text, "1.25");
    EXPECT_EQ(GetW({"Q", "G", "N", "VALUE"}), "1.25");
    // Typed keys go through the gadget: only a number's characters reach
    // the toolkit's field, and VALUE follows.
    ASSERT_TRUE(peer.take_focus());
    (void)Events();
    ASSERT_TRUE(peer.user_type("x5"));
    (void)Events();
    EXPECT_EQ(State(&peer).text, "1.255");
    EXPECT_EQ(GetW({"Q", "G", "N", "VALUE"}), "1.255");
    EXPECT_EQ(GetW({"Q", "G", "N", "CHANGED"}), "1");
    // Without CANCHANGE the field is read-only, the arrows greyed, and a
    // click changes nothing.
    SetW({"Q", "G", "N", "CANCHANGE"}, "0");
    EXPECT_TRUE(peer.read_only());
    EXPECT_TRUE(peer.arrows_greyed());
    ASSERT_TRUE(peer.user_press(false));
    ASSERT_TRUE(peer.user_release(true));
    EXPECT_EQ(Events(), Log{});
    EXPECT_EQ(GetW({"Q", "G", "N", "VALUE"}), "1.255");
}

TEST_F(MwScrollNumberQt, TheWheelAndThePageKeysStepThroughTheGadget) {
    // The toolkit's own ways of stepping a spin box go through the
    // gadget's step: the range holds them, each step that changes the
    // value fires one SELECT, one at a bound fires nothing.
    Make("N", "ZNUM", {{{"POS"}, "20,30"}, {{"SCROLLRANGE"}, "0,30"}, {{"VALUE"}, "5"}});
    SetW({"Q", "G", "N", "EVENT", "SELECT"}, "SEL");
    auto* number = dynamic_cast<MpZNum*>(GadgetPresentation(Gadget("N")));
    ASSERT_TRUE(number && number->Peer());
    ui::SpinPeer& peer = *number->Peer();
    facade->set_active_window(WindowPresentation(Window("Q"))->Hwnd());
    ASSERT_TRUE(peer.take_focus());
    (void)Events();
    struct Case {
        int wheel;           // notches, or 0 for a key
        std::uint32_t key;   // VK_PRIOR or VK_NEXT
        const char* value;   // VALUE after it
        std::size_t events;  // SELECTs fired
    };
    const Case cases[] = {
        {2, 0, "7", 1},        {0, ui::VK_PRIOR, "17", 1}, {0, ui::VK_PRIOR, "27", 1}, {0, ui::VK_PRIOR, "30", 1},
        {0, ui::VK_PRIOR, "30", 0}, {1, 0, "30", 0},       {-3, 0, "27", 1},           {0, ui::VK_NEXT, "17", 1},
        {-40, 0, "0", 1},      {0, ui::VK_NEXT, "0", 0},
    };
    for (const Case& c : cases) {
        if (c.wheel != 0) ASSERT_TRUE(peer.user_wheel(c.wheel));
        else facade->post_message(peer.hwnd(), ui::WM_KEYDOWN, c.key, 1);
        EXPECT_EQ(Events().size(), c.events) << c.wheel << " " << c.key;
        EXPECT_EQ(GetW({"Q", "G", "N", "VALUE"}), c.value) << c.wheel << " " << c.key;
        EXPECT_EQ(State(&peer).text, c.value);
    }
    // Without CANCHANGE neither changes anything.
    SetW({"Q", "G", "N", "CANCHANGE"}, "0");
    ASSERT_TRUE(peer.user_wheel(1));
    facade->post_message(peer.hwnd(), ui::WM_KEYDOWN, ui::VK_PRIOR, 1);
    EXPECT_EQ(Events(), Log{});
    EXPECT_EQ(GetW({"Q", "G", "N", "VALUE"}), "0");
}

}  // namespace
}  // namespace zvk::mw
