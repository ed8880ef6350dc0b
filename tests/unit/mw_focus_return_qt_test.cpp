// Where the focus goes while a focus change waits for the UNFOCUS of the
// window it leaves, on the toolkit's back end under the display-free
// platform: a click on a CHECK of an MDI child whose frame the click
// activates, while another window with an UNFOCUS event is active, lands
// on the CHECK (the window's UNFOCUS, the child's FOCUS, the CHECK's FOCUS,
// then its SELECT), however the activation and the press share the
// toolkit's passes; no click is left over for a later focus change to
// replay.
#include <algorithm>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "mwapi/gadgets/check_box_presentation.h"
#include "mwapi/gadgets/gadget_types.h"
#include "mwapi/gadgets/text_presentation.h"
#include "mwapi/model/queued_event.h"
#include "tests/unit/mw_qt_fixture.h"

namespace zvk::mw {
namespace {

class MwFocusReturnQt : public ::testing::Test, protected test::MwQtFixture {
  protected:
    void SetUp() override {
        StartBackend();
        if (HasFatalFailure()) return;
        RegisterCheckBox();
        RegisterText();
        RegisterGadgetTypes();
        StartModel();
    }
    void TearDown() override { Stop({etype::CHECK, etype::TEXT, etype::ZMDI, etype::ZMDICHILD}); }
    // Pumps until `done` or about two seconds have passed.
    void WaitFor(const std::function<bool()>& done) {
        for (int i = 0; i < 100 && !done(); ++i) {
            qt->wait(20);
            Pump();
        }
    }
};

// The frame F holds child Q with a TEXT T (where Q's focus was last) and a
// CHECK C; window O beside it is active and has an UNFOCUS event.  The
// desktop's activation of the frame reaches the toolkit before the press,
// in one pass with it, or after it.
TEST_F(MwFocusReturnQt, AClickIntoAnInactiveFrameWhileTheWindowLeftHasUnfocusLandsOnTheCheck) {
    Command([&] {
        SetW({"F", "TYPE"}, "ZMDI");
        SetW({"F", "POS"}, "20,20,PIXEL");
        SetW({"F", "SIZE"}, "500,360,PIXEL");
    });
    Command([&] {
        SetW({"Q", "TYPE"}, "ZMDICHILD");
        SetW({"Q", "PARENT"}, "F");
        SetW({"Q", "POS"}, "5,5,PIXEL");
        SetW({"Q", "SIZE"}, "400,260,PIXEL");
        SetW({"Q", "EVENT", "FOCUS"}, "FQ");
    });
    Command([&] {
        SetW({"O", "POS"}, "560,20,PIXEL");
        SetW({"O", "SIZE"}, "200,100,PIXEL");
        SetW({"O", "EVENT", "FOCUS"}, "FO");
        SetW({"O", "EVENT", "UNFOCUS"}, "UO");
    });
    Make("T", "TEXT", {{{"POS"}, "20,20,PIXEL"}, {{"SIZE"}, "120,16,PIXEL"}, {{"EVENT", "FOCUS"}, "FT"}});
    Make("C", "CHECK",
         {{{"POS"}, "20,80,PIXEL"},
          {{"TITLE"}, "Paid"},
          {{"EVENT", "FOCUS"}, "FC"},
          {{"EVENT", "SELECT"}, "SEL"},
          {{"EVENT", "DESELECT"}, "DESEL"}});
    auto* c = dynamic_cast<MpCheckBox*>(GadgetPresentation(Gadget("C")));
    auto* t = dynamic_cast<MpText*>(GadgetPresentation(Gadget("T")));
    ASSERT_TRUE(c != nullptr && t != nullptr);
    const ui::Hwnd top = WindowPresentation(Window("F"))->Hwnd();
    const ui::Hwnd other = WindowPresentation(Window("O"))->Hwnd();
    const ui::Rect r = facade->get_client_rect(c->Hwnd());
    const ui::Point at =
        facade->screen_to_client(top, facade->client_to_screen(c->Hwnd(), ui::Point{6, r.height() / 2}));
    enum Order { kActivationFirst, kTogether, kPressFirst };
    bool on = false;
    for (const Order order : {kActivationFirst, kTogether, kPressFirst}) {
        SCOPED_TRACE(order == kActivationFirst ? "the activation first"
                     : order == kTogether      ? "the activation with the press"
                                               : "the press first");
        facade->set_active_window(top);
        WaitFor([&] { return qt->is_display_active(top); });
        ASSERT_TRUE(t->Peer()->take_focus());
        (void)Events();
        facade->set_active_window(other);
        WaitFor([&] { return qt->is_display_active(other); });
        ASSERT_EQ(facade->get_active_window(), other);
        (void)Events();
        Log events;
        if (order == kActivationFirst) {
            qt->post_activate(top);
            events = Events();
            qt->post_button(top, at, true);
        } else if (order == kTogether) {
            qt->post_activate(top);
            qt->post_button(top, at, true);
        } else {
            qt->post_button(top, at, true);
            qt->wait(0);
            qt->post_activate(top);
        }
        for (const std::string& e : Events()) events.push_back(e);
        qt->post_button(top, at, false);
        for (const std::string& e : Events()) events.push_back(e);
        on = !on;
        // O's UNFOCUS first, Q's FOCUS before the CHECK's, the click's
        // SELECT or DESELECT last (T's FOCUS may come between, from the
        // activation that hands Q's focus back to it).
        ASSERT_FALSE(events.empty());
        EXPECT_EQ(events.front(), "UO") << testing::PrintToString(events);
        const auto fq = std::find(events.begin(), events.end(), "FQ");
        const auto fc = std::find(events.begin(), events.end(), "FC");
        EXPECT_TRUE(fq != events.end() && fq < fc) << testing::PrintToString(events);
        ASSERT_GE(events.size(), 2u);
        EXPECT_EQ(Log(events.end() - 2, events.end()), (Log{"FC", on ? "SEL" : "DESEL"}))
            << testing::PrintToString(events);
        EXPECT_EQ(GetW({"Q", "G", "C", "VALUE"}), on ? "1" : "0");
        EXPECT_EQ(facade->get_active_window(), top);
        EXPECT_EQ(facade->get_focus(), c->Hwnd());
        // Nothing is left over: the focus moved away and back replays no
        // click.
        ASSERT_TRUE(t->Peer()->take_focus());
        ASSERT_TRUE(c->Peer()->take_focus());
        const Log later = Events();
        EXPECT_TRUE(std::find(later.begin(), later.end(), on ? "SEL" : "DESEL") == later.end() &&
                    std::find(later.begin(), later.end(), on ? "DESEL" : "SEL") == later.end())
            << testing::PrintToString(later);
        EXPECT_EQ(GetW({"Q", "G", "C", "VALUE"}), on ? "1" : "0");
    }
}

}  // namespace
}  // namespace zvk::mw
