// The scroll bar and number gadgets on the model's own headless window
// layer and its virtual clock: the mapping of a range and two steps to a
// bar's whole positions (table of cases); a scroll bar's SELECT delivered
// at once when the user moves it while ESTART waits, its control left
// where the callback put VALUE; a number gadget's arrow held down
// stepping after 500 ms and then every 100 ms on the window layer's
// timers, a release stopping it, the field's text in SCROLLBY's decimals.
// (The transcript mw_znum has the SELECT of each step.)
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "base/errors.h"
#include "mwapi/gadgets/gadget_types.h"
#include "mwapi/gadgets/number_presentation.h"
#include "mwapi/gadgets/scroll_bar_presentation.h"
#include "mwapi/model/bridge.h"
#include "mwapi/model/keywords.h"
#include "mwapi/model/model.h"
#include "mwapi/model/scroll_bar.h"
#include "mwapi/windows/app_window_presentation.h"
#include "mwapi/windows/ui_layer.h"
#include "platform/ui/headless/headless_backend.h"
#include "platform/ui/ui.h"

namespace zvk::mw {
namespace {

struct MapCase {
    float min, max, small_step, big_step;
    int max_pos, page;
    float value, snapped;
};

TEST(ScrollMapping, RangesAndStepsBecomeWholePositions) {
    const MapCase cases[] = {
        // No SCROLLBY: steps 1 and a fifth of the range.
        {0, 100, 1, 20, 100, 20, 50, 50},
        {0, 1000, 5, 50, 200, 10, 333, 330},
        {0, 100, 5, 25, 20, 5, 37.6f, 35},
        // The smaller step is the unit whichever comes first.
        {0, 100, 25, 5, 20, 1, 37.6f, 35},
        {-1, 1, .5f, 1, 4, 2, .3f, 0},
        // Decimal steps count in single precision: the top of the range
        // and every tenth in reach.
        {0, 1, .1f, .5f, 10, 5, 1, 1},
        {0, 1, .1f, .5f, 10, 5, .7f, .7f},
        {0, 1, .1f, .5f, 10, 5, .3f, .3f},
        // Held to the range.
        {0, 100, 5, 25, 20, 5, 250, 100},
        {10, 20, 2, 2, 5, 1, 3, 10},
        // Useless steps leave a single position.
        {0, 100, -1, 5, 0, 0, 50, 0},
        {0, 100, 0, 0, 0, 0, 50, 0},
        // A hundred thousand positions are a hundred thousand positions.
        {0, 100000, 1, 20000, 100000, 20000, 99999, 99999},
        // More positions than a bar holds: a coarser unit, the whole range
        // still in reach.
        {0, 1e9f, .001f, 1e6f, kMaxScrollPos, kMaxScrollPos / 1000, 1e9f, 1e9f},
    };
    for (const MapCase& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.min << ".." << c.max << " by " << c.small_step << ","
                                          << c.big_step);
        const ScrollMap m = MapScroll(c.min, c.max, c.small_step, c.big_step);
        EXPECT_EQ(m.max_pos, c.max_pos);
        EXPECT_EQ(m.page, c.page);
        EXPECT_NEAR(m.ValueAt(m.PositionOf(c.value, c.max)), c.snapped, 1e-6 * (1 + std::abs(c.snapped)));
        EXPECT_GE(m.PositionOf(c.value, c.max), 0);
        EXPECT_LE(m.PositionOf(c.value, c.max), m.max_pos);
    }
}

class MwScrollNumber : public ::testing::Test {
  protected:
    void SetUp() override {
        RegisterWindowPresentations();
        RegisterGadgetTypes();
        MwStart();
        MModel::Get().Loop().SetExec([this](std::string_view callback, const std::string_view*) {
            log.push_back(std::string(callback) + " " + Get({"W", "G", "N", "VALUE"}) +
                          Get({"W", "G", "S", "VALUE"}));
            if (callback == "PUT") Set({"W", "G", "S", "VALUE"}, "10");
            return true;
        });
    }
    void TearDown() override { MModel::Stop(); }

    static void Set(std::vector<std::string_view> subs, std::string_view value) {
        try {
            MwSet(4, subs.data(), int(subs.size()), value);
        } catch (const MError&) {
            ADD_FAILURE() << "refused: " << MModel::Get().Errors().Reference();
        }
    }
    static std::string Get(std::vector<std::string_view> subs) {
        std::string out;
        return MwGet(4, subs.data(), int(subs.size()), &out) ? out : "";
    }
    // A gadget made with its attributes in one M command.
    static void Make(std::string_view name, std::string_view type,
                     std::vector<std::pair<std::string_view, std::string_view>> sets) {
        static const int command = 0;
        MwHold(&command);
        Set({"W", "G", name, "TYPE"}, type);
        for (const auto& [attr, value] : sets) Set({"W", "G", name, attr}, value);
        MwHold(nullptr);
        try {
            MwCommandEnd(&command, true);
        } catch (const MError&) {
            ADD_FAILURE() << "refused: " << MModel::Get().Errors().Reference();
        }
    }
    static MElementRef Gadget(std::string_view name) {
        std::size_t at;
        MElementList& list = MModel::Get().Roots().windows;
        if (!list.Find("W", &at)) return MElementRef();
        return FindGadget(list.At(at), name);
    }
    // Serves the messages and events that wait.
    static void Estart() {
        const int seconds = 0;
        MwEstart(&seconds, {});
    }
    // Dispatches the window layer's messages and the timers that are due,
    // without moving the clock (and outside ESTART: no event fires).
    static void Pump() {
        ui::Msg m;
        while (MwUi().peek_message(m, 0, 0, 0, ui::PM_REMOVE)) MwUi().dispatch_message(m);
    }

    std::vector<std::string> log;
};

TEST_F(MwScrollNumber, AScrollBarsSelectIsDeliveredAtOnceWhileEstartWaits) {
    Set({"W", "SIZE"}, "300,200");
    Make("S", "SCROLL", {{"POS", "10,10"}});
    Set({"W", "G", "S", "EVENT", "SELECT"}, "PUT");
    auto* bar = dynamic_cast<MpScrollBar*>(GadgetPresentation(Gadget("S")));
    ASSERT_TRUE(bar && bar->Peer());
    ui::ScrollBarPeer& peer = *bar->Peer();
    int min = -1, max = -1;
    ASSERT_TRUE(peer.range(min, max));
    EXPECT_EQ(min, 0);
    EXPECT_EQ(max, 100);
    // The thumb stands for a page of 20 positions, over the whole range.
    EXPECT_EQ(peer.page_step(), 20);
    EXPECT_EQ(peer.page(), 0);
    // As thick as the desktop's bars (the headless 16) and a border.
    EXPECT_EQ(MwUi().get_window_rect(bar->Hwnd()).height(), 18);
    // The user pages down: the callback runs inside the notice and sets
    // VALUE 10, and the bar shows 10 (it moved to the user's place before
    // the callback, and the callback's apply moved it on).
    ASSERT_TRUE(peer.user_scroll(ui::SB_PAGEDOWN));
    Estart();
    EXPECT_EQ(log, std::vector<std::string>{"PUT 20"});
    EXPECT_EQ(Get({"W", "G", "S", "VALUE"}), "10");
    EXPECT_EQ(Get({"W", "G", "S", "CHANGED"}), "1");
    EXPECT_EQ(peer.pos(), 10);
    // A drag: PDRAG for each movement after the first, then SELECT.
    log.clear();
    Set({"W", "G", "S", "EVENT", "SELECT"}, "SEL");
    Set({"W", "G", "S", "EVENT", "PDRAG"}, "DRAG");
    ASSERT_TRUE(peer.user_track(30));
    ASSERT_TRUE(peer.user_track(40));
    ASSERT_TRUE(peer.user_drag(50));
    Estart();
    EXPECT_EQ(log, (std::vector<std::string>{"DRAG 40", "DRAG 50", "SEL 50"}));
    EXPECT_EQ(peer.pos(), 50);
    // A hundred thousand positions: a drag past the 16 bits a scroll
    // message has for the thumb lands where the thumb is.
    log.clear();
    Set({"W", "G", "S", "SCROLLRANGE"}, "0,100000");
    Set({"W", "G", "S", "SCROLLBY"}, "1");
    ASSERT_TRUE(peer.range(min, max));
    EXPECT_EQ(max, 100000);
    ASSERT_TRUE(peer.user_track(70000));
    ASSERT_TRUE(peer.user_drag(99999));
    Estart();
    EXPECT_EQ(log, (std::vector<std::string>{"DRAG 99999", "SEL 99999"}));
    EXPECT_EQ(Get({"W", "G", "S", "VALUE"}), "99999");
}

TEST_F(MwScrollNumber, AHeldArrowStepsOnTheWindowLayersTimers) {
    Set({"W", "SIZE"}, "300,200");
    Make("N", "ZNUM", {{"POS", "10,10"}, {"SCROLLBY", ".25"}, {"VALUE", "1"}});
    auto* number = dynamic_cast<MpZNum*>(GadgetPresentation(Gadget("N")));
    ASSERT_TRUE(number && number->Peer());
    ui::SpinPeer& peer = *number->Peer();
    EXPECT_EQ(peer.text(), "1.00");
    ASSERT_TRUE(peer.user_press(true));
    // Nothing yet: the first step waits 500 ms.
    Pump();
    MwHeadless()->advance(MpZNum::kFirstRepeatMs - 1);
    Pump();
    EXPECT_EQ(peer.text(), "1.00");
    MwHeadless()->advance(1);
    Pump();
    EXPECT_EQ(peer.text(), "1.25");
    // Then one every 100 ms while it is held.
    MwHeadless()->advance(MpZNum::kRepeatMs);
    Pump();
    EXPECT_EQ(peer.text(), "1.50");
    MwHeadless()->advance(MpZNum::kRepeatMs);
    Pump();
    EXPECT_EQ(peer.text(), "1.75");
    EXPECT_EQ(Get({"W", "G", "N", "VALUE"}), "1.75");
    // Let go over the arrow: one more step for the click, and no more.
    ASSERT_TRUE(peer.user_release(true));
    Pump();
    MwHeadless()->advance(1000);
    Pump();
    EXPECT_EQ(peer.text(), "2.00");
    EXPECT_EQ(Get({"W", "G", "N", "VALUE"}), "2");
    EXPECT_EQ(Get({"W", "G", "N", "CHANGED"}), "1");
    // Let go off the arrow before the first delay: no step at all.
    ASSERT_TRUE(peer.user_press(false));
    Pump();
    ASSERT_TRUE(peer.user_release(false));
    Pump();
    MwHeadless()->advance(1000);
    Pump();
    EXPECT_EQ(peer.text(), "2.00");
    // With SCROLLBY 1 the field shows the number rounded; SCROLLBY's
    // decimals show from the next VALUE on.
    Set({"W", "G", "N", "SCROLLBY"}, "1");
    Set({"W", "G", "N", "VALUE"}, "2.5");
    EXPECT_EQ(peer.text(), "3");
    Set({"W", "G", "N", "SCROLLRANGE"}, "-1,1");
    Set({"W", "G", "N", "SCROLLBY"}, ".5");
    Set({"W", "G", "N", "VALUE"}, "-.3");
    EXPECT_EQ(peer.text(), "-.3");
}

}  // namespace
}  // namespace zvk::mw
