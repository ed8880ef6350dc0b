// A press on a control of the toolkit's back end takes the focus before it
// acts, under the display-free platform: a click on a CHECK whose window
// the click activates toggles the box after the CHECK's FOCUS, however the
// activation and the press share the toolkit's passes; a press on a
// SCROLL's arrow while a changed TEXT has the focus scrolls after the
// TEXT's CHANGE, and the bar has the focus then.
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

class MwPressFocusQt : public ::testing::Test, protected test::MwQtFixture {
  protected:
    void SetUp() override {
        StartBackend();
        if (HasFatalFailure()) return;
        RegisterCheckBox();
        RegisterText();
        RegisterScrollBar();
        RegisterGadgetTypes();
        StartModel();
        SetW({"Q", "POS"}, "30,40,PIXEL");
        SetW({"Q", "SIZE"}, "420,300,PIXEL");
        SetW({"Q", "TITLE"}, "Presses");
    }
    void TearDown() override { Stop({etype::CHECK, etype::TEXT, etype::SCROLL}); }
};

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
    const ui::Hwnd top = WindowPresentation(Window("Q"))->Hwnd();
    const ui::Hwnd other = WindowPresentation(Window("O"))->Hwnd();
    const ui::Rect r = facade->get_client_rect(c->Hwnd());
    const ui::Point at =
        facade->screen_to_client(top, facade->client_to_screen(c->Hwnd(), ui::Point{6, r.height() / 2}));
    const bool press_first[] = {false, true};
    bool on = false;
    for (const bool first : press_first) {
        SCOPED_TRACE(first ? "the press before the activation" : "the activation with the press");
        facade->set_active_window(top);
        ASSERT_TRUE(t->Peer()->take_focus());
        (void)Events();
        facade->set_active_window(other);
        for (int i = 0; i < 100 && !qt->is_display_active(other); ++i) {
            qt->wait(20);
            Pump();
        }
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

}  // namespace
}  // namespace zvk::mw
