// The gadget a window opens with (NEXTG) comes as Tab brings it: a TEXT's
// or a ZNUM's whole text selected, so that what the user types first
// replaces it ("-5" typed into a ZNUM showing 0 is -5, not "0-5", which
// reads as 0); Ctrl+A in a ZNUM selects its number as in a TEXT.  A plain
// window, an MDI child and an APPLICATION-modal dialog on the headless back
// end and on the toolkit's under the display-free platform.
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <string_view>
#include <vector>

#include "mwapi/gadgets/gadget_types.h"
#include "mwapi/gadgets/number_presentation.h"
#include "mwapi/gadgets/text_presentation.h"
#include "tests/unit/mw_qt_fixture.h"

namespace zvk::mw {
namespace {

class OpeningFocus : public test::MwQtFixture {
  protected:
    void Start(bool toolkit) {
        StartBackend(toolkit);
        if (::testing::Test::HasFatalFailure()) return;
        RegisterGadgetTypes();
        StartModel();
    }
    void Finish() { Stop({etype::TEXT, etype::ZNUM, etype::BUTTON, etype::ZMDI, etype::ZMDICHILD}); }
    // Window Q of a kind ("plain", "MDI child" of frame F, "modal" over
    // window P) opening with the focus on its field G of a type, showing
    // `value`, beside a button OK; the user's desktop made active on it.
    void Open(const std::string& kind, const std::string& field, const std::string& value) {
        MakeWindowOfKind(kind, "600,450,PIXEL", "420,300,PIXEL");
        Sets sets{{{"POS"}, "20,20,PIXEL"}, {{"SIZE"}, "120,24,PIXEL"}};
        if (field == "ZNUM") sets.push_back({{"SCROLLRANGE"}, "-100,100"});
        sets.push_back({{"VALUE"}, value});
        Make("G", field, sets);
        Make("OK", "BUTTON", {{{"POS"}, "20,200,PIXEL"}, {{"TITLE"}, "OK"}});
        Command([&] { SetW({"Q", "NEXTG"}, "G"); });
        ActivateOnDesktop(WindowPresentation(Window(kind == "MDI child" ? "F" : "Q"))->Hwnd());
        Events();
    }
    ui::Hwnd FieldWindow() { return WindowPresentation(Gadget("G"))->FocusHwnd(); }
    // The field's selection and what the user types into it, through the
    // back end's peer.
    bool Selection(int& start, int& end) {
        MpWindow* p = WindowPresentation(Gadget("G"));
        if (auto* t = dynamic_cast<MpText*>(p)) return t->Peer()->selection(start, end);
        if (auto* n = dynamic_cast<MpZNum*>(p)) return n->Peer()->selection(start, end);
        return false;
    }
    void Type(const std::string& text) {
        MpWindow* p = WindowPresentation(Gadget("G"));
        if (auto* t = dynamic_cast<MpText*>(p)) t->Peer()->user_type(text);
        if (auto* n = dynamic_cast<MpZNum*>(p)) n->Peer()->user_type(text);
        Events();
    }
    void KillWindows() {
        for (const char* w : {"Q", "F", "P"})
            if (Window(w).IsValid()) Command([&] { MwKill(4, std::vector<std::string_view>{w}.data(), 1); });
    }
    void OpenAndType() {
        struct Case {
            const char* field;
            const char* shown;
            const char* typed;
        };
        const Case fields[] = {{"TEXT", "Item 005", "Bolt"}, {"ZNUM", "0", "-5"}};
        for (const char* window : {"plain", "MDI child", "modal"}) {
            for (const Case& c : fields) {
                SCOPED_TRACE(std::string(window) + ", " + c.field);
                Open(window, c.field, c.shown);
                ASSERT_EQ(facade->get_focus(), FieldWindow());
                int start = -1, end = -1;
                ASSERT_TRUE(Selection(start, end));
                EXPECT_EQ(start, 0);
                EXPECT_EQ(end, int(std::string(c.shown).size()));
                Type(c.typed);
                EXPECT_EQ(GetW({"Q", "G", "G", "VALUE"}), c.typed);
                KillWindows();
            }
        }
    }
    // Ctrl+A in a ZNUM whose caret is after its number: the number is
    // selected and what is typed next replaces it.
    void CtrlAInANumber(const std::function<void()>& ctrl_a) {
        Open("plain", "ZNUM", "12");
        auto* n = dynamic_cast<MpZNum*>(WindowPresentation(Gadget("G")));
        ASSERT_NE(n, nullptr);
        n->Peer()->set_text("12");
        int start = -1, end = -1;
        ASSERT_TRUE(n->Peer()->selection(start, end));
        ASSERT_EQ(start, end);
        ctrl_a();
        Events();
        ASSERT_TRUE(n->Peer()->selection(start, end));
        EXPECT_EQ(start, 0);
        EXPECT_EQ(end, 2);
        Type("7");
        EXPECT_EQ(GetW({"Q", "G", "G", "VALUE"}), "7");
        EXPECT_EQ(Events(), Log{});
    }
};

using MwOpeningFocus = test::OnBackEnd<OpeningFocus, false>;

using MwOpeningFocusQt = test::OnBackEnd<OpeningFocus, true>;

TEST_F(MwOpeningFocus, TheFieldAWindowOpensWithHasItsTextSelected) { OpenAndType(); }

TEST_F(MwOpeningFocusQt, TheFieldAWindowOpensWithHasItsTextSelected) { OpenAndType(); }

TEST_F(MwOpeningFocus, CtrlASelectsTheNumber) {
    CtrlAInANumber([this] {
        headless->key_down(ui::VK_CONTROL);
        headless->key_press('A', 1);
        headless->key_up(ui::VK_CONTROL);
    });
}

TEST_F(MwOpeningFocusQt, CtrlASelectsTheNumber) {
    CtrlAInANumber([this] {
        const ui::Hwnd field = FieldWindow();
        qt->post_key_transition(field, ui::VK_CONTROL, true, 0, false, true, false);
        qt->post_key_transition(field, 'A', true, 1, false, true, false);
        qt->post_key_transition(field, 'A', false, 0, false, true, false);
        qt->post_key_transition(field, ui::VK_CONTROL, false, 0, false, false, false);
    });
}

}  // namespace
}  // namespace zvk::mw
