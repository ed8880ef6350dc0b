// Gadgets of one window whose titles share a mnemonic letter: Alt with it
// goes to the last of them in the window's gadget order, and that gadget
// acts as for its own mnemonic alone (a push button's SELECT, a check
// box's toggle, the focus to a text, a list, a date or a radio set's
// button, a frame's or a label's NEXTG), whichever kinds share the letter.
// The same table on the headless back end and on the toolkit's under the
// display-free platform, in a plain window, an MDI child and an
// APPLICATION-modal dialog.  On the toolkit a push button answered its
// letter itself, ahead of the window (two buttons sharing one only took
// turns at the focus).  The menu bar's mnemonics still open their menus
// there, and a gadget's letter wins over a title of the bar.
#include <cstdint>
#include <gtest/gtest.h>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "mwapi/gadgets/gadget_types.h"
#include "mwapi/windows/menu_presentation.h"
#include "tests/unit/mw_qt_fixture.h"

namespace zvk::mw {
namespace {

struct Made {
    const char* name;
    const char* type;
    test::MwQtFixture::Sets sets;
};

Made Button(const char* name, const char* title) {
    return {name, "BUTTON", {{{"SIZE"}, "90,28,PIXEL"}, {{"TITLE"}, title}, {{"EVENT", "SELECT"}, name}}};
}
Made Text(const char* name, const char* title) {
    return {name, "TEXT", {{{"SIZE"}, "120,24,PIXEL"}, {{"TITLE"}, title}}};
}
Made Check(const char* name, const char* title) {
    return {name, "CHECK", {{{"TITLE"}, title}, {{"EVENT", "SELECT"}, name}}};
}
Made Radio(const char* name) {
    return {name,
            "RADIO",
            {{{"SIZE"}, "200,40,PIXEL"},
             {{"CHOICE", "P"}, "&Plus"},
             {{"CHOICE", "S"}, "&Small"},
             {{"EVENT", "SELECT"}, name}}};
}
// A frame and a label hand their letter to B3 (NEXTG).
Made Frame(const char* name, const char* title) {
    return {name, "FRAME", {{{"SIZE"}, "150,60,PIXEL"}, {{"TITLE"}, title}}};
}
Made Label(const char* name, const char* title) { return {name, "LABEL", {{{"TITLE"}, title}}}; }
Made Date(const char* name, const char* title) {
    return {name, "ZDATE", {{{"SIZE"}, "130,24,PIXEL"}, {{"TITLE"}, title}}};
}
Made List(const char* name, const char* title) {
    return {name,
            "LIST",
            {{{"SIZE"}, "120,60,PIXEL"},
             {{"TITLE"}, title},
             {{"CHOICE", "A"}, "Apple"},
             {{"CHOICE", "P"}, "Pear"}}};
}

struct Case {
    const char* what;
    std::vector<Made> gadgets;  // B1, B2, B3 in the window's order
    const char* focus;          // where the keyboard goes
    test::MwQtFixture::Log want;
};

// Alt+S in each.
const std::vector<Case>& Cases() {
    static const std::vector<Case> cases = {
        {"button, then text", {Button("B1", "&Save"), Text("B2", "&Surname")}, "B2", {}},
        {"text, then button", {Text("B1", "&Surname"), Button("B2", "&Save")}, "B2", {"B2"}},
        {"two buttons", {Button("B1", "&Save"), Button("B2", "&Send")}, "B2", {"B2"}},
        {"button, then check box", {Button("B1", "&Save"), Check("B2", "&Sure")}, "B2", {"B2"}},
        {"check box, then button", {Check("B1", "&Sure"), Button("B2", "&Save")}, "B2", {"B2"}},
        {"button, then radio set", {Button("B1", "&Save"), Radio("B2")}, "B2", {"B2 S"}},
        {"button, then frame", {Button("B1", "&Save"), Frame("B2", "&Settings"), Text("B3", "")}, "B3", {}},
        {"frame, then button",
         {Frame("B1", "&Settings"), Button("B2", "&Save"), Text("B3", "")},
         "B2",
         {"B2"}},
        {"frame alone", {Frame("B1", "&Settings"), Text("B3", "")}, "B3", {}},
        {"button, then label", {Button("B1", "&Save"), Label("B2", "&Street"), Text("B3", "")}, "B3", {}},
        {"button, then date", {Button("B1", "&Save"), Date("B2", "&Start")}, "B2", {}},
        {"date, then button", {Date("B1", "&Start"), Button("B2", "&Save")}, "B2", {"B2"}},
        {"button, then list", {Button("B1", "&Save"), List("B2", "&Sizes")}, "B2", {}},
    };
    return cases;
}

class SharedMnemonic : public test::MwQtFixture {
  protected:
    void Start(bool toolkit) {
        StartBackend(toolkit);
        if (::testing::Test::HasFatalFailure()) return;
        RegisterGadgetTypes();
        RegisterMenuPresentations();
        StartModel();
    }
    void Finish() {
        Stop({etype::TEXT, etype::BUTTON, etype::CHECK, etype::RADIO, etype::FRAME, etype::LABEL,
              etype::ZDATE, etype::LIST, etype::MENU, etype::ZMDI, etype::ZMDICHILD});
    }
    // The top-level window of a kind of window Q ("plain", "MDI child" of
    // frame F, "modal" over window P), with the menu bar &File (&Open)
    // and &Edit (&Find) on the first two.
    std::string TopOf(const std::string& kind) {
        return kind == "MDI child" ? "F" : kind == "modal" ? "P" : "Q";
    }
    // Window Q with the text A0 (its keyboard at first) and the gadgets.
    void Form(const std::string& kind, const std::vector<Made>& gadgets) {
        MakeWindowOfKind(kind, "600,520,PIXEL", "460,400,PIXEL");
        if (kind != "modal") {
            const std::string top = TopOf(kind);
            for (auto [menu, item, text, event] : {std::tuple{"FILE", "1OPEN", "&Open", "OPEN"},
                                                   std::tuple{"EDIT", "1FIND", "&Find", "FIND"}}) {
                SetW({top, "M", menu, "CHOICE", item}, text);
                SetW({top, "M", menu, "CHOICE", item, "EVENT", "SELECT"}, event);
            }
            for (auto [item, text, sub] :
                 {std::tuple{"1FILE", "&File", "FILE"}, std::tuple{"2EDIT", "&Edit", "EDIT"}}) {
                SetW({top, "M", "BAR", "CHOICE", item}, text);
                SetW({top, "M", "BAR", "CHOICE", item, "SUBMENU"}, sub);
            }
            SetW({top, "MENUBAR"}, "BAR");
        }
        Make("A0", "TEXT", {{{"POS"}, "10,10,PIXEL"}, {{"SIZE"}, "120,24,PIXEL"}});
        int y = 60;
        for (const Made& g : gadgets) {
            Sets sets = g.sets;
            const std::string pos = "150," + std::to_string(y) + ",PIXEL";
            sets.push_back({{"POS"}, pos});
            Make(g.name, g.type, sets);
            y += 90;
        }
        for (const Made& g : gadgets)
            if (std::string(g.type) == "FRAME" || std::string(g.type) == "LABEL")
                SetW({"Q", "G", g.name, "NEXTG"}, "B3");
        ActivateOnDesktop(WindowPresentation(Window(kind == "MDI child" ? "F" : "Q"))->Hwnd());
        ASSERT_TRUE(WindowPresentation(Gadget("A0"))->SetFocus());
        (void)Events();
    }
    void Gone() {
        for (const char* w : {"Q", "F", "P"})
            if (Window(w).IsValid()) Command([&] { MwKill(4, std::vector<std::string_view>{w}.data(), 1); });
    }
    // Alt held with a letter, as the user types it on the back end.
    void AltWith(std::uint32_t letter) {
        if (qt) {
            qt->type_key(facade->get_top_level(facade->get_focus()), letter, false, false, true);
            return;
        }
        headless->key_down(ui::VK_MENU);
        headless->key_down(letter, letter + ('a' - 'A'));
        headless->key_up(letter);
        headless->key_up(ui::VK_MENU);
    }
    bool FocusIn(const std::string& gadget) {
        const ui::Hwnd there = WindowPresentation(Gadget(gadget))->Hwnd();
        const ui::Hwnd focus = facade->get_focus();
        return focus != ui::kNoWindow && (focus == there || facade->is_child_of(there, focus));
    }
    void RunTable() {
        for (const char* kind : {"plain", "MDI child", "modal"}) {
            for (const Case& c : Cases()) {
                SCOPED_TRACE(std::string(kind) + ", " + c.what);
                Form(kind, c.gadgets);
                if (::testing::Test::HasFatalFailure()) return;
                AltWith('S');
                EXPECT_EQ(Events(), c.want);
                EXPECT_TRUE(FocusIn(c.focus));
                if (qt) {
                    EXPECT_TRUE(qt->has_keyboard(facade->get_focus()));
                    EXPECT_FALSE(qt->menu_bar_has_keyboard(facade->get_top_level(facade->get_focus())));
                }
                Gone();
            }
        }
    }
};

using MwSharedMnemonic = test::OnBackEnd<SharedMnemonic, false>;

using MwSharedMnemonicQt = test::OnBackEnd<SharedMnemonic, true>;

TEST_F(MwSharedMnemonic, AltWithASharedLetterGoesToTheLastGadgetThatHasIt) { RunTable(); }

TEST_F(MwSharedMnemonicQt, AltWithASharedLetterGoesToTheLastGadgetThatHasIt) { RunTable(); }

// With push buttons that have mnemonics of their own in the window: Alt+F,
// which only the bar's File has, opens File (Enter chooses Open); Alt+E,
// which a button shares with the bar's Edit, presses the button.
TEST_F(MwSharedMnemonicQt, TheMenuBarsMnemonicsStillOpenTheirMenus) {
    for (const char* kind : {"plain", "MDI child"}) {
        SCOPED_TRACE(kind);
        Form(kind, {Button("B1", "&Save"), Button("B2", "&Extra")});
        if (HasFatalFailure()) return;
        const ui::Hwnd top = WindowPresentation(Window(TopOf(kind)))->Hwnd();
        AltWith('F');
        EXPECT_EQ(Events(), Log{});
        qt->type_key(top, ui::VK_RETURN, false, false, false);
        EXPECT_EQ(Events(), (Log{"OPEN 1OPEN"}));
        EXPECT_TRUE(FocusIn("A0"));
        AltWith('E');
        EXPECT_EQ(Events(), (Log{"B2"}));
        EXPECT_TRUE(FocusIn("B2"));
        EXPECT_FALSE(qt->menu_bar_has_keyboard(top));
        Gone();
    }
}

}  // namespace
}  // namespace zvk::mw
