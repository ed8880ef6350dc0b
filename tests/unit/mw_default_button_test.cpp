// Enter and Esc press a window's default and cancel buttons the desktop's
// way: the focus stays on the gadget that has it, so that the user goes on
// there once the button's callback is done.  A value the user changed there
// is taken first and fires the gadget's CHANGE (NEXTFOCUS: the button)
// before the button's SELECT, with no UNFOCUS or FOCUS (nothing leaves);
// a CHANGE callback that kills OK, or moves the focus elsewhere, keeps the
// button from being pressed.  An unchanged gadget fires nothing.  A TEXT,
// a LISTENTRY, a ZDATE, a LIST and a ZNUM in a plain window, an MDI child
// and an APPLICATION-modal dialog on the headless back end; a TEXT on the
// toolkit's under the display-free platform.
#include <cstdint>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <string_view>
#include <vector>

#include "mwapi/gadgets/gadget_types.h"
#include "mwapi/gadgets/number_presentation.h"
#include "mwapi/gadgets/text_presentation.h"
#include "mwapi/model/queued_event.h"
#include "tests/unit/mw_qt_fixture.h"

namespace zvk::mw {
namespace {

class DefaultButton : public test::MwQtFixture {
  protected:
    void Start(bool toolkit) {
        StartBackend(toolkit);
        if (::testing::Test::HasFatalFailure()) return;
        RegisterGadgetTypes();
        StartModel();
        // A callback of the field's named in `refuse` refuses as M code
        // that kills ^$EVENT("OK") does, or, with `move_to` set, as M code
        // that sets ^$DISPLAY's FOCUS elsewhere; the SELECT callbacks note
        // the field's VALUE as they find it.
        on_callback = [this](MQEvent& e, const std::string& line) {
            if (line == refuse && move_to.empty()) e.ok = 0;
            if (line == refuse && !move_to.empty()) {
                const std::string_view subs[] = {"300", "FOCUS"};
                MwSet(1, subs, 2, move_to);
            }
            if (line == "CHG" && on_change) on_change();
            if (line.front() == 'S') value_seen = GetW({"Q", "G", "G", "VALUE"});
            if (on_select && line.front() == 'S') on_select();
        };
    }
    void Finish() {
        Stop({etype::TEXT, etype::LISTENTRY, etype::ZDATE, etype::LIST, etype::ZNUM, etype::BUTTON, etype::ZMDI,
              etype::ZMDICHILD});
    }
    // Window Q of a kind ("plain", "MDI child" of frame F, "modal" over
    // window P) with the field G of a type, CHANGE "CHG" and UNFOCUS
    // "UNF", and the buttons OK (DEFBUTTON) and NO (ZCANCELBUTTON), each
    // with its FOCUS and SELECT; its top-level window made active.
    void Form(const std::string& kind, const std::string& field) {
        MakeWindowOfKind(kind, "600,450,PIXEL", "420,300,PIXEL");
        Sets sets{{{"POS"}, "20,20,PIXEL"}, {{"EVENT", "CHANGE"}, "CHG"}, {{"EVENT", "UNFOCUS"}, "UNF"}};
        if (field == "LISTENTRY" || field == "LIST")
            for (const char* row : {"Ann", "Bob"}) sets.push_back({{"CHOICE", row}, row});
        if (field == "ZNUM") sets.push_back({{"SCROLLRANGE"}, "0,100"});
        if (field == "ZDATE") {
            sets.push_back({{"ZDATEFORMAT"}, "[D]-[O]-[Y]"});
            sets.push_back({{"VALUE"}, "01/03/2000"});
        }
        Make("G", field, sets);
        for (const char* b : {"OK", "NO"})
            Make(b, "BUTTON",
                 {{{"POS"}, std::string(b) == "OK" ? "20,200,PIXEL" : "120,200,PIXEL"},
                  {{"TITLE"}, b},
                  {{"EVENT", "FOCUS"}, std::string("F") + b},
                  {{"EVENT", "SELECT"}, std::string("S") + b}});
        Command([&] {
            SetW({"Q", "DEFBUTTON"}, "OK");
            SetW({"Q", "ZCANCELBUTTON"}, "NO");
        });
        ActivateOnDesktop(WindowPresentation(Window(kind == "MDI child" ? "F" : "Q"))->Hwnd());
    }
    ui::Hwnd FocusOf(const std::string& gadget) { return WindowPresentation(Gadget(gadget))->FocusHwnd(); }
    // What the user does in the field: a list moves down a row, the
    // others are typed into.
    void Input(const std::string& field, const std::string& typed) {
        if (field == "LIST")
            headless->key_press(ui::VK_DOWN);
        else
            headless->type_text(typed);
    }
    static std::string DisplayFocus() {
        const std::string_view subs[] = {"300", "FOCUS"};
        std::string out;
        MwGet(1, subs, 2, &out);
        return out;
    }
    void KillWindows() {
        for (const char* w : {"R", "Q", "F", "P"})
            if (Window(w).IsValid()) Command([&] { MwKill(4, std::vector<std::string_view>{w}.data(), 1); });
    }
    std::string refuse, move_to, value_seen;
    std::function<void()> on_select, on_change;
};

using MwDefaultButton = test::OnBackEnd<DefaultButton, false>;

using MwDefaultButtonQt = test::OnBackEnd<DefaultButton, true>;

TEST_F(MwDefaultButton, EnterAndEscPressTheButtonWhileTheFieldKeepsTheFocus) {
    struct Case {
        const char* field;
        const char* typed;
        std::uint32_t vk;
        // The callback that refuses ("": none), and where it moves the
        // focus instead of killing OK ("": it kills OK).
        const char* refuse;
        const char* move_to;
        std::vector<std::string> events;
    };
    const Case kinds[] = {
        {"TEXT", "Zed7", ui::VK_RETURN, "", "", {"CHG", "SOK"}},
        {"TEXT", "Zed7", ui::VK_RETURN, "CHG", "", {"CHG"}},
        // M's own focus change fires nothing.
        {"TEXT", "Zed7", ui::VK_RETURN, "CHG", "Q,NO", {"CHG"}},
        {"LISTENTRY", "Zed", ui::VK_RETURN, "", "", {"CHG", "SOK"}},
        {"LISTENTRY", "Zed", ui::VK_RETURN, "CHG", "", {"CHG"}},
        {"ZDATE", "7", ui::VK_RETURN, "", "", {"CHG", "SOK"}},
        {"ZDATE", "7", ui::VK_RETURN, "CHG", "", {"CHG"}},
        {"LIST", "", ui::VK_RETURN, "", "", {"CHG", "SOK"}},
        {"LIST", "", ui::VK_RETURN, "CHG", "", {"CHG"}},
        {"ZNUM", "7", ui::VK_RETURN, "", "", {"CHG", "SOK"}},
        {"TEXT", "Zed7", ui::VK_ESCAPE, "", "", {"CHG", "SNO"}},
        {"TEXT", "Zed7", ui::VK_ESCAPE, "CHG", "", {"CHG"}},
        // Nothing changed: no event of the field (its UNFOCUS would refuse),
        // the button at once.
        {"TEXT", "", ui::VK_RETURN, "UNF", "", {"SOK"}},
        {"TEXT", "", ui::VK_ESCAPE, "UNF", "", {"SNO"}},
    };
    for (const char* window : {"plain", "MDI child", "modal"}) {
        for (const Case& c : kinds) {
            const bool refused = *c.refuse != 0;
            SCOPED_TRACE(std::string(window) + ", " + c.field + (c.vk == ui::VK_RETURN ? ", Enter" : ", Esc") +
                         (refused ? std::string(", refused by ") + c.refuse : ", accepted") +
                         (*c.move_to ? ", focus moved" : "") + (*c.typed || *c.field == 'L' ? "" : ", unchanged"));
            Form(window, c.field);
            ASSERT_TRUE(WindowPresentation(Gadget("G"))->SetFocus());
            Events();
            const ui::Hwnd field = facade->get_focus();
            ASSERT_EQ(facade->get_top_level(field), facade->get_top_level(FocusOf("OK")));
            Input(c.field, c.typed);
            EXPECT_EQ(Events(), Log{});
            refuse = c.refuse;
            move_to = c.move_to;
            headless->key_press(c.vk, c.vk == ui::VK_RETURN ? '\r' : 0x1B);
            EXPECT_EQ(Events(), c.events);
            EXPECT_EQ(facade->get_focus(), *c.move_to ? FocusOf("NO") : field);
            EXPECT_EQ(DisplayFocus(), *c.move_to ? "Q,NO" : "Q,G");
            refuse.clear();
            move_to.clear();
            KillWindows();
        }
    }
}

// What the user typed is the field's value before the button's callback
// runs: a number past its range is held to it, as leaving the field holds
// it, and shows so in the field that keeps the focus.
TEST_F(MwDefaultButton, EnterTakesTheTypedNumberBeforeTheButton) {
    Form("plain", "ZNUM");
    ASSERT_TRUE(WindowPresentation(Gadget("G"))->SetFocus());
    Events();
    headless->type_text("500");
    Events();
    headless->key_press(ui::VK_RETURN, '\r');
    EXPECT_EQ(Events(), (Log{"CHG", "SOK"}));
    EXPECT_EQ(value_seen, "100");
    auto* number = dynamic_cast<MpZNum*>(GadgetPresentation(Gadget("G")));
    ASSERT_NE(number, nullptr);
    EXPECT_EQ(number->Peer()->text(), "100");
    EXPECT_EQ(DisplayFocus(), "Q,G");
}

// A cancel button that is a CANCEL gadget takes the field as it stands:
// Esc presses it at once, with no CHANGE of the field.
TEST_F(MwDefaultButton, EscPressesACancelGadgetWithoutTheChangeOfTheField) {
    Form("plain", "TEXT");
    SetW({"Q", "G", "NO", "CANCEL"}, "1");
    ASSERT_TRUE(WindowPresentation(Gadget("G"))->SetFocus());
    Events();
    headless->type_text("Zed7");
    Events();
    refuse = "CHG";
    headless->key_press(ui::VK_ESCAPE, 0x1B);
    EXPECT_EQ(Events(), (Log{"SNO"}));
    EXPECT_EQ(DisplayFocus(), "Q,G");
}

// A CHANGE callback that kills the button, or the whole window, leaves
// nothing to press: no SELECT, and the program goes on.
TEST_F(MwDefaultButton, ACallbackKillingTheButtonOrItsWindowLeavesNothingPressed) {
    for (const char* killed : {"OK", "Q"}) {
        SCOPED_TRACE(killed);
        Form("plain", "TEXT");
        ASSERT_TRUE(WindowPresentation(Gadget("G"))->SetFocus());
        Events();
        headless->type_text("Zed7");
        Events();
        on_change = [&] {
            std::vector<std::string_view> subs{"Q"};
            if (*killed == 'O') subs = {"Q", "G", "OK"};
            Command([&] { MwKill(4, subs.data(), int(subs.size())); });
        };
        headless->key_press(ui::VK_RETURN, '\r');
        EXPECT_EQ(Events(), (Log{"CHG"}));
        on_change = nullptr;
        EXPECT_EQ(Window("Q").IsValid(), *killed == 'O');
        KillWindows();
    }
}

// An MDI child whose list the user pressed Enter in and whose default
// button opened another child: when that one goes, the list has the
// keyboard again, not the button.
TEST_F(MwDefaultButton, TheChildActiveAgainHasTheFocusOnTheFieldEnterWasPressedIn) {
    Form("MDI child", "LIST");
    ASSERT_TRUE(WindowPresentation(Gadget("G"))->SetFocus());
    Events();
    on_select = [this] {
        on_select = nullptr;
        Command([&] {
            SetW({"R", "TYPE"}, "ZMDICHILD");
            SetW({"R", "PARENT"}, "F");
            SetW({"R", "POS"}, "200,100,PIXEL");
            SetW({"R", "SIZE"}, "200,150,PIXEL");
        });
        Command([&] {
            SetW({"R", "G", "T", "TYPE"}, "TEXT");
            SetW({"R", "G", "T", "POS"}, "10,10,PIXEL");
            SetW({"R", "NEXTG"}, "T");
        });
    };
    headless->key_press(ui::VK_DOWN);
    headless->key_press(ui::VK_RETURN, '\r');
    EXPECT_EQ(Events(), (Log{"CHG", "SOK"}));
    EXPECT_EQ(DisplayFocus(), "R,T");
    Command([&] { MwKill(4, std::vector<std::string_view>{"R"}.data(), 1); });
    Events();
    EXPECT_EQ(DisplayFocus(), "Q,G");
    EXPECT_EQ(facade->get_focus(), FocusOf("G"));
}

// The toolkit's field: Enter typed there goes through the same path.
TEST_F(MwDefaultButtonQt, EnterInAChangedTextFiresItsChangeBeforeTheDefaultButton) {
    for (const bool refused : {false, true}) {
        SCOPED_TRACE(refused ? "refused" : "accepted");
        Form("plain", "TEXT");
        auto* t = dynamic_cast<MpText*>(GadgetPresentation(Gadget("G")));
        ASSERT_NE(t, nullptr);
        ASSERT_TRUE(t->Peer()->take_focus());
        Events();
        t->Peer()->user_type("Zed7");
        Events();
        refuse = refused ? "CHG" : "";
        qt->post_key(t->Peer()->hwnd(), ui::VK_RETURN, '\r', 0);
        Log events;
        for (int i = 0; i < 20 && events.size() < (refused ? 1u : 2u); ++i)
            for (const std::string& e : Events()) events.push_back(e);
        EXPECT_EQ(events, refused ? Log{"CHG"} : (Log{"CHG", "SOK"}));
        EXPECT_EQ(facade->get_focus(), t->Peer()->hwnd());
        EXPECT_EQ(DisplayFocus(), "Q,G");
        KillWindows();
    }
}

}  // namespace
}  // namespace zvk::mw
