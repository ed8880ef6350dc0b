// Enter and Esc press a window's default and cancel buttons as a click on
// the button does: the focus goes to the button first, so the field the
// user typed into fires its CHANGE before the button's SELECT, and a
// CHANGE callback that keeps the focus keeps the button from being
// pressed.  A TEXT, a LISTENTRY and a ZDATE in a plain window, an MDI
// child and an APPLICATION-modal dialog on the headless back end; a TEXT
// on the toolkit's under the display-free platform.
#include <cstdint>
#include <gtest/gtest.h>
#include <string>
#include <string_view>
#include <vector>

#include "mwapi/gadgets/gadget_types.h"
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
        // A callback of the field's named in `refuse` keeps the focus
        // there, as M code that kills ^$EVENT("OK") does.
        on_callback = [this](MQEvent& e, const std::string& line) {
            if (line == refuse) e.ok = 0;
        };
    }
    void Finish() {
        Stop({etype::TEXT, etype::LISTENTRY, etype::ZDATE, etype::BUTTON, etype::ZMDI, etype::ZMDICHILD});
    }
    // Window Q of a kind ("plain", "MDI child" of frame F, "modal" over
    // window P) with the field G of a type, CHANGE "CHG" and UNFOCUS
    // "UNF", and the buttons OK (DEFBUTTON) and NO (ZCANCELBUTTON), each
    // with its FOCUS and SELECT; its top-level window made active.
    void Form(const std::string& kind, const std::string& field) {
        if (kind == "MDI child")
            Command([&] {
                SetW({"F", "TYPE"}, "ZMDI");
                SetW({"F", "POS"}, "10,10,PIXEL");
                SetW({"F", "SIZE"}, "600,450,PIXEL");
            });
        if (kind == "modal") {
            SetW({"P", "POS"}, "10,10,PIXEL");
            SetW({"P", "SIZE"}, "200,100,PIXEL");
        }
        Command([&] {
            if (kind == "MDI child") {
                SetW({"Q", "TYPE"}, "ZMDICHILD");
                SetW({"Q", "PARENT"}, "F");
            }
            if (kind == "modal") {
                SetW({"Q", "PARENT"}, "P");
                SetW({"Q", "MODAL"}, "APPLICATION");
            }
            SetW({"Q", "POS"}, "30,40,PIXEL");
            SetW({"Q", "SIZE"}, "420,300,PIXEL");
        });
        Sets sets{{{"POS"}, "20,20,PIXEL"}, {{"EVENT", "CHANGE"}, "CHG"}, {{"EVENT", "UNFOCUS"}, "UNF"}};
        if (field == "LISTENTRY")
            for (const char* row : {"Ann", "Bob"}) sets.push_back({{"CHOICE", row}, row});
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
    std::string refuse;
};

class MwDefaultButton : public ::testing::Test, protected DefaultButton {
  protected:
    void SetUp() override { Start(false); }
    void TearDown() override { Finish(); }
};

class MwDefaultButtonQt : public ::testing::Test, protected DefaultButton {
  protected:
    void SetUp() override { Start(true); }
    void TearDown() override { Finish(); }
};

TEST_F(MwDefaultButton, EnterAndEscGoToTheButtonAfterTheChangeOfTheFieldLeft) {
    struct Case {
        const char* field;
        const char* typed;
        std::uint32_t vk;
        bool refused;
        std::vector<std::string> events;
    };
    const Case kinds[] = {
        {"TEXT", "Zed7", ui::VK_RETURN, false, {"CHG", "FOK", "SOK"}},
        {"TEXT", "Zed7", ui::VK_RETURN, true, {"CHG"}},
        {"LISTENTRY", "Zed", ui::VK_RETURN, false, {"CHG", "FOK", "SOK"}},
        {"LISTENTRY", "Zed", ui::VK_RETURN, true, {"CHG"}},
        {"ZDATE", "7", ui::VK_RETURN, false, {"CHG", "FOK", "SOK"}},
        {"ZDATE", "7", ui::VK_RETURN, true, {"CHG"}},
        {"TEXT", "Zed7", ui::VK_ESCAPE, false, {"CHG", "FNO", "SNO"}},
        {"TEXT", "Zed7", ui::VK_ESCAPE, true, {"CHG"}},
        // Nothing typed: the field's UNFOCUS stands for its CHANGE.
        {"TEXT", "", ui::VK_RETURN, true, {"UNF"}},
    };
    for (const char* window : {"plain", "MDI child", "modal"}) {
        for (const Case& c : kinds) {
            SCOPED_TRACE(std::string(window) + ", " + c.field +
                         (c.vk == ui::VK_RETURN ? ", Enter" : ", Esc") +
                         (c.refused ? ", refused" : ", accepted") + (*c.typed ? "" : ", nothing typed"));
            Form(window, c.field);
            ASSERT_TRUE(WindowPresentation(Gadget("G"))->SetFocus());
            Events();
            const ui::Hwnd field = facade->get_focus();
            ASSERT_EQ(facade->get_top_level(field), facade->get_top_level(FocusOf("OK")));
            headless->type_text(c.typed);
            EXPECT_EQ(Events(), Log{});
            refuse = c.refused ? c.events.front() : "";
            headless->key_press(c.vk, c.vk == ui::VK_RETURN ? '\r' : 0x1B);
            EXPECT_EQ(Events(), c.events);
            EXPECT_EQ(facade->get_focus(), c.refused ? field : FocusOf(c.vk == ui::VK_RETURN ? "OK" : "NO"));
            refuse.clear();
            for (const char* w : {"Q", "F", "P"})
                if (Window(w).IsValid())
                    Command([&] { MwKill(4, std::vector<std::string_view>{w}.data(), 1); });
        }
    }
}

// A cancel button that is a CANCEL gadget takes the focus without the
// field's CHANGE: Esc presses it at once, whatever the field holds.
TEST_F(MwDefaultButton, EscPressesACancelGadgetWithoutTheChangeOfTheField) {
    Form("plain", "TEXT");
    SetW({"Q", "G", "NO", "CANCEL"}, "1");
    ASSERT_TRUE(WindowPresentation(Gadget("G"))->SetFocus());
    Events();
    headless->type_text("Zed7");
    Events();
    refuse = "CHG";
    headless->key_press(ui::VK_ESCAPE, 0x1B);
    EXPECT_EQ(Events(), (Log{"FNO", "SNO"}));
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
        for (int i = 0; i < 20 && events.size() < (refused ? 1u : 3u); ++i)
            for (const std::string& e : Events()) events.push_back(e);
        EXPECT_EQ(events, refused ? Log{"CHG"} : (Log{"CHG", "FOK", "SOK"}));
        EXPECT_EQ(facade->get_focus(), refused ? t->Peer()->hwnd() : FocusOf("OK"));
        Command([&] { MwKill(4, std::vector<std::string_view>{"Q"}.data(), 1); });
    }
}

}  // namespace
}  // namespace zvk::mw
