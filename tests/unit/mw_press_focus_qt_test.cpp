// A press on a control of the toolkit's back end takes the focus before it
// acts, under the display-free platform: a click on a CHECK whose window
// the click activates toggles the box after the CHECK's FOCUS, however the
// activation and the press share the toolkit's passes; a press on a
// SCROLL's arrow while a changed TEXT has the focus scrolls after the
// TEXT's CHANGE, and the bar has the focus then.  The same click on a CHECK
// of an MDI child, while another window with an UNFOCUS event is active,
// lands on the CHECK after that UNFOCUS and leaves no click over for a
// later focus change to replay.
#include <algorithm>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "mwapi/gadgets/check_box_presentation.h"
#include "mwapi/gadgets/gadget_types.h"
#include "mwapi/gadgets/scroll_bar_presentation.h"
#include "mwapi/gadgets/text_presentation.h"
#include "mwapi/model/queued_event.h"
#include "tests/unit/mw_qt_fixture.h"

namespace zvk::mw {
namespace {

class PressFocusQt : public ::testing::Test, protected test::MwQtFixture {
  protected:
    void SetUp() override {
        StartBackend();
        if (HasFatalFailure()) return;
        RegisterCheckBox();
        RegisterText();
        RegisterScrollBar();
        RegisterGadgetTypes();
        StartModel();
    }
    void TearDown() override { Stop({etype::CHECK, etype::TEXT, etype::SCROLL, etype::ZMDI, etype::ZMDICHILD}); }
    // Pumps until `done` or about two seconds have passed.
    void WaitFor(const std::function<bool()>& done) {
        for (int i = 0; i < 100 && !done(); ++i) {
            qt->wait(20);
            Pump();
        }
    }
    // A TEXT T (FOCUS event FT) and a CHECK C (FC, SEL, DESEL) in window
    // Q, and the point of C's box in the client area of the top-level
    // window `top` holding Q.
    struct CheckClick {
        MpText* t = nullptr;
        MpCheckBox* c = nullptr;
        ui::Point at;
    };
    CheckClick MakeTextAndCheck(const std::string& top) {
        Make("T", "TEXT", {{{"POS"}, "20,20,PIXEL"}, {{"SIZE"}, "120,16,PIXEL"}, {{"EVENT", "FOCUS"}, "FT"}});
        Make("C", "CHECK",
             {{{"POS"}, "20,80,PIXEL"},
              {{"TITLE"}, "Paid"},
              {{"EVENT", "FOCUS"}, "FC"},
              {{"EVENT", "SELECT"}, "SEL"},
              {{"EVENT", "DESELECT"}, "DESEL"}});
        CheckClick k;
        k.c = dynamic_cast<MpCheckBox*>(GadgetPresentation(Gadget("C")));
        k.t = dynamic_cast<MpText*>(GadgetPresentation(Gadget("T")));
        if (k.c == nullptr || k.t == nullptr) return k;
        const ui::Hwnd hwnd = WindowPresentation(Window(top))->Hwnd();
        const ui::Rect r = facade->get_client_rect(k.c->Hwnd());
        k.at = facade->screen_to_client(hwnd, facade->client_to_screen(k.c->Hwnd(), ui::Point{6, r.height() / 2}));
        return k;
    }
};

class MwPressFocusQt : public PressFocusQt {
  protected:
    void SetUp() override {
        PressFocusQt::SetUp();
        if (HasFatalFailure()) return;
        SetW({"Q", "POS"}, "30,40,PIXEL");
        SetW({"Q", "SIZE"}, "420,300,PIXEL");
        SetW({"Q", "TITLE"}, "Presses");
    }
};

class MwPressFocusMdiQt : public PressFocusQt {};

// A click on a CHECK of a window that is not active: the desktop's
// activation of the window reaches the toolkit before the press, with it
// in one pass of the toolkit's loop, or after it, and the release comes
// in a later pass (a loaded machine).  The window's focus comes back to
// its TEXT first, then the CHECK's FOCUS, and the release still toggles
// the box: the keyboard the activation hands back to the TEXT does not
// leave the box the press went to (which would cancel the press).
TEST_F(MwPressFocusQt, AClickThatActivatesItsWindowTogglesTheCheck) {
    SetW({"O", "POS"}, "500,40,PIXEL");
    SetW({"O", "SIZE"}, "200,100,PIXEL");
    const CheckClick k = MakeTextAndCheck("Q");
    ASSERT_TRUE(k.c != nullptr && k.t != nullptr);
    MpCheckBox* const c = k.c;
    MpText* const t = k.t;
    const ui::Point at = k.at;
    const ui::Hwnd top = WindowPresentation(Window("Q"))->Hwnd();
    const ui::Hwnd other = WindowPresentation(Window("O"))->Hwnd();
    const bool press_first[] = {false, true};
    bool on = false;
    for (const bool first : press_first) {
        SCOPED_TRACE(first ? "the press before the activation" : "the activation with the press");
        facade->set_active_window(top);
        ASSERT_TRUE(t->Peer()->take_focus());
        (void)Events();
        facade->set_active_window(other);
        WaitFor([&] { return qt->is_display_active(other); });
        ASSERT_EQ(facade->get_active_window(), other);
        (void)Events();
        if (first) {
            qt->post_button(top, at, true);
            qt->wait(0);
            qt->post_activate(top);
        } else {
            qt->post_activate(top);
            qt->post_button(top, at, true);
        }
        Log events = Events();
        qt->post_button(top, at, false);
        for (const std::string& e : Events()) events.push_back(e);
        on = !on;
        EXPECT_EQ(events, (Log{"FT", "FC", on ? "SEL" : "DESEL"}));
        EXPECT_EQ(facade->get_active_window(), top);
        EXPECT_EQ(facade->get_focus(), c->Hwnd());
    }
}

// A click on a SCROLL's arrow while a TEXT with a CHANGE event has the
// focus, changed: the toolkit's bar steps at the press, but the step waits
// for the focus: the TEXT's CHANGE first, then the SCROLL's SELECT, and the
// bar has the focus.  A CHANGE callback that refuses the focus change
// drops the step, and the arrow held meanwhile repeats no step: VALUE and
// the bar stay where they were.
TEST_F(MwPressFocusQt, APressOnAScrollTakesTheFocusBeforeItScrolls) {
    for (const bool refused : {false, true}) {
        SCOPED_TRACE(refused ? "refused" : "allowed");
        Make("T", "TEXT",
             {{{"POS"}, "20,20,PIXEL"}, {{"SIZE"}, "120,16,PIXEL"}, {{"EVENT", "CHANGE"}, "CHG"}});
        Make("S", "SCROLL",
             {{{"POS"}, "20,80,PIXEL"},
              {{"SIZE"}, "200,20,PIXEL"},
              {{"SCROLLRANGE"}, "0,100"},
              {{"VALUE"}, "50"},
              {{"EVENT", "SELECT"}, "SEL"}});
        auto* t = dynamic_cast<MpText*>(GadgetPresentation(Gadget("T")));
        auto* bar = dynamic_cast<MpScrollBar*>(GadgetPresentation(Gadget("S")));
        ASSERT_TRUE(t != nullptr && bar != nullptr);
        const ui::Hwnd top = WindowPresentation(Window("Q"))->Hwnd();
        facade->set_active_window(top);
        on_callback = [refused](MQEvent& e, const std::string& line) {
            if (line == "CHG" && refused) e.ok = 0;
        };
        ASSERT_TRUE(t->Peer()->take_focus());
        t->Peer()->user_type("abc");
        (void)Events();
        // The left arrow, at the bar's left end.
        const ui::Point at =
            facade->screen_to_client(top, facade->client_to_screen(bar->Hwnd(), ui::Point{5, 10}));
        Log events;
        if (refused) {
            // Held down through the callback, longer than the arrow waits
            // before it repeats.
            qt->post_button(top, at, true);
            events = Events();
            qt->post_button(top, at, false);
        } else {
            qt->post_click(top, at);
        }
        for (const std::string& e : Events()) events.push_back(e);
        EXPECT_EQ(events, refused ? Log{"CHG"} : (Log{"CHG", "SEL"}));
        EXPECT_EQ(GetW({"Q", "G", "S", "VALUE"}), refused ? "50" : "49");
        EXPECT_EQ(bar->Peer()->pos(), refused ? 50 : 49);
        EXPECT_EQ(facade->get_focus(), refused ? t->Peer()->hwnd() : bar->Hwnd());
        Command([&] {
            MwKill(4, std::vector<std::string_view>{"Q", "G", "S"}.data(), 3);
            MwKill(4, std::vector<std::string_view>{"Q", "G", "T"}.data(), 3);
        });
    }
}

// The frame F holds child Q with a TEXT T (where Q's focus was last) and a
// CHECK C; window O beside it is active and has an UNFOCUS event.  The
// desktop's activation of the frame reaches the toolkit before the press,
// in one pass with it, or after it.
TEST_F(MwPressFocusMdiQt, AClickIntoAnInactiveFrameWhileTheWindowLeftHasUnfocusLandsOnTheCheck) {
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
    const CheckClick k = MakeTextAndCheck("F");
    ASSERT_TRUE(k.c != nullptr && k.t != nullptr);
    MpCheckBox* const c = k.c;
    MpText* const t = k.t;
    const ui::Point at = k.at;
    const ui::Hwnd top = WindowPresentation(Window("F"))->Hwnd();
    const ui::Hwnd other = WindowPresentation(Window("O"))->Hwnd();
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
