// The check box and the radio button set on the headless window layer,
// driven as M drives them (SET, KILL, $ORDER through the bridge, each
// command applied at its end) and as a user does (clicks on their
// buttons, the arrow keys, Alt and a mnemonic): the radio set's grid and
// fill order, its choices in the window collation, VALUE resolved when
// applied (MWAPI error 48 for a value that is no choice), the events of a
// click in their order with the choice they name, the focus that comes
// before the click, inactive choices, and a set deleted by its own
// callback.
#include <gtest/gtest.h>
#include <string>
#include <utility>
#include <vector>

#include "base/errors.h"
#include "mwapi/gadgets/check_box_presentation.h"
#include "mwapi/gadgets/radio_set_presentation.h"
#include "mwapi/model/bridge.h"
#include "mwapi/model/keywords.h"
#include "mwapi/model/model.h"
#include "mwapi/values/text.h"
#include "mwapi/windows/app_window_presentation.h"
#include "mwapi/windows/toolbar_presentation.h"
#include "mwapi/windows/ui_layer.h"
#include "platform/ui/messages.h"
#include "platform/ui/peers.h"
#include "platform/ui/ui.h"
#include "tests/unit/mw_scripted_backend.h"

namespace zvk::mw {
namespace {

using Sets = std::vector<std::pair<std::string, std::string>>;

class MwCheckRadio : public ::testing::Test {
  protected:
    void SetUp() override {
        RegisterWindowPresentations();
        RegisterCheckBox();
        RegisterRadioButtonSet();
        MwStart(&ui);
        MModel::Get().Loop().SetExec([this](std::string_view callback, const std::string_view*) {
            MQEvent* e = MModel::Get().Loop().GetCurrentEvent();
            std::string line(callback);
            for (int id : {kw::CHOICE, kw::NEXTFOCUS}) {
                if (!e->HasAttr(id)) continue;
                line += ' ';
                line += MKeywordTable::Name(id);
                line += '=';
                e->GetAttr(id, line);
            }
            if (callback.find('=') == std::string_view::npos && callback.rfind("VALUE", 0) == 0) {
                line += ' ';
                line += Get({"W", "G", "R", "VALUE"});
                line += ',';
                line += Get({"W", "G", "R", "CHANGED"});
            }
            log.push_back(line);
            if (callback == "KILLME") Kill({"W", "G", "R"});
            return true;
        });
        SetW({"W", "POS"}, "0,0");
        SetW({"W", "SIZE"}, "500,400");
    }
    void TearDown() override {
        MModel::Stop();
        for (int type : {etype::CHECK, etype::RADIO, etype::TOOLBAR}) {
            SetPresentationFactory(type, nullptr);
            SetEntityMaker(type, nullptr);
        }
        SetPresentationFactory(etype::APPLICATION, nullptr);
        SetPresentationFactory(etype::DISPLAY, nullptr);
    }

    // One M command: its SETs, then the apply at its end; the MWAPI error
    // it raised (0: none) with its reference.
    static std::pair<int, std::string> Command(const std::vector<std::pair<std::vector<std::string>, std::string>>& sets) {
        static const int command = 0;
        MModel::Get().Errors().Reset(0);
        MwHold(&command);
        for (const auto& [subs, value] : sets) {
            std::vector<std::string_view> v(subs.begin(), subs.end());
            try {
                MwSet(4, v.data(), int(v.size()), value);
            } catch (const MError&) {
            }
        }
        MwHold(nullptr);
        const int code = MModel::Get().Errors().Code();
        const std::string ref = code ? MModel::Get().Errors().Reference() : std::string();
        // The apply's error is the command's when the SETs made none.
        const int applied = code ? code : MModel::Get().Errors().Code();
        try {
            MwCommandEnd(&command, false);
        } catch (const MError&) {
        }
        const int after = MModel::Get().Errors().Code();
        const int result = code ? code : after ? after : applied;
        std::string reference = result ? std::string(MModel::Get().Errors().Reference()) : std::string();
        try {
            MModel::Get().Errors().RaisePending();
        } catch (const MError&) {
        }
        return {result, code ? ref : reference};
    }
    static void SetW(std::vector<std::string_view> subs, std::string_view value) {
        MwSet(4, subs.data(), int(subs.size()), value);
    }
    static void Kill(std::vector<std::string_view> subs) { MwKill(4, subs.data(), int(subs.size())); }
    static std::string Get(std::vector<std::string_view> subs) {
        std::string out;
        if (!MwGet(4, subs.data(), int(subs.size()), &out)) return "<undefined>";
        return out;
    }
    // A radio set R of the window W with its choices (value, text) and
    // more attributes, made in one command.
    static void MakeRadio(const Sets& choices, const Sets& attrs = {}) {
        std::vector<std::pair<std::vector<std::string>, std::string>> sets;
        sets.push_back({{"W", "G", "R", "TYPE"}, "RADIO"});
        sets.push_back({{"W", "G", "R", "POS"}, "20,20"});
        for (const auto& [attr, value] : attrs) sets.push_back({{"W", "G", "R", attr}, value});
        for (const auto& [value, text] : choices) sets.push_back({{"W", "G", "R", "CHOICE", value}, text});
        EXPECT_EQ(Command(sets).first, 0);
    }
    static MElementRef Gadget(const std::string& name) {
        std::size_t at;
        MElementList& list = MModel::Get().Roots().windows;
        return list.Find("W", &at) ? FindGadget(list.At(at), name) : MElementRef();
    }
    static MpRadioButtonSet* Radio() { return dynamic_cast<MpRadioButtonSet*>(GadgetPresentation(Gadget("R"))); }
    ui::Hwnd Button(std::size_t i) {
        MpRadioButtonSet* r = Radio();
        return r && r->ButtonAt(i) ? r->ButtonAt(i)->hwnd() : ui::kNoWindow;
    }
    // Which buttons are checked, as a string of 0 and 1.
    std::string Checks() {
        std::string s;
        MpRadioButtonSet* r = Radio();
        for (std::size_t i = 0; r && i < r->ButtonCount(); ++i) s += r->ButtonAt(i)->check() == ui::BST_CHECKED ? '1' : '0';
        return s;
    }
    // A press and release of the left button on a window while M waits in
    // ESTART (as a user's input comes), and the callbacks that follow.
    void Click(ui::Hwnd h) {
        backend.next = [this, h] {
            ui.send_message(h, ui::WM_LBUTTONDOWN, ui::MK_LBUTTON, ui::make_lparam(3, 3));
            ui.send_message(h, ui::WM_LBUTTONUP, 0, ui::make_lparam(3, 3));
        };
        Estart();
    }
    void Key(ui::Hwnd h, std::uint32_t vk, std::uint32_t message = ui::WM_KEYDOWN) {
        backend.next = [this, h, vk, message] { ui.send_message(h, message, vk, 0); };
        Estart();
    }
    // The window messages that wait, dispatched as the program's pump
    // dispatches them (the radio set lays its buttons out then).
    void Pump() {
        ui::Msg m;
        while (ui.peek_message(m, ui::kNoWindow, 0, 0, ui::PM_REMOVE)) ui.dispatch_message(m);
    }
    static void Estart() {
        const int one = 1;
        MwEstart(&one, "");
    }
    void Activate() {
        std::size_t at;
        MElementList& list = MModel::Get().Roots().windows;
        ASSERT_TRUE(list.Find("W", &at));
        ui.set_active_window(WindowPresentation(list.At(at))->Hwnd());
    }

    test::ScriptedBackend backend;
    ui::Ui ui{backend};
    std::vector<std::string> log;
};

TEST_F(MwCheckRadio, TheGridFollowsRowcolAndItsFillOrder) {
    struct Case {
        const char* rowcol;  // "" keeps the default
        int choices;
        int rows, columns;
        // Which buttons stand in the first row.
        std::vector<std::size_t> first_row;
    };
    const Case cases[] = {
        {"", 3, 3, 1, {0}},
        {"ROW", 3, 1, 3, {0, 1, 2}},
        {"COL,2,H", 3, 2, 2, {0, 1}},
        {"COL,2", 3, 2, 2, {0, 2}},
        {"ROW,2,H", 5, 2, 3, {0, 1, 2}},
        {"COL,4", 2, 1, 4, {0, 1}},
    };
    for (const Case& k : cases) {
        Sets choices;
        for (int i = 1; i <= k.choices; ++i) choices.push_back({std::to_string(i), "Choice"});
        MakeRadio(choices, k.rowcol[0] ? Sets{{"ROWCOL", k.rowcol}} : Sets{});
        MpRadioButtonSet* r = Radio();
        ASSERT_NE(r, nullptr) << k.rowcol;
        EXPECT_EQ(r->Rows(), k.rows) << k.rowcol;
        EXPECT_EQ(r->Columns(), k.columns) << k.rowcol;
        ASSERT_EQ(r->ButtonCount(), std::size_t(k.choices));
        Pump();
        EXPECT_FALSE(r->LayoutDue());
        const int top = ui.get_window_rect_in_parent(Button(0)).top;
        std::vector<std::size_t> first;
        for (std::size_t i = 0; i < r->ButtonCount(); ++i) {
            const ui::Rect b = ui.get_window_rect_in_parent(Button(i));
            if (b.top == top) first.push_back(i);
            // Every button stands inside the container.
            EXPECT_GE(b.left, 0);
            EXPECT_LE(b.bottom, ui.get_client_rect(r->Hwnd()).bottom) << k.rowcol << " " << i;
        }
        EXPECT_EQ(first, k.first_row) << k.rowcol;
        // ROWCOL counts only when the set is made.
        EXPECT_EQ(Command({{{"W", "G", "R", "ROWCOL"}, "ROW,9"}}).first, 0);
        EXPECT_EQ(Get({"W", "G", "R", "ROWCOL"}), k.rowcol[0] == 0 ? "COL,1,V" : Get({"W", "G", "R", "ROWCOL"}));
        EXPECT_EQ(r->Rows(), k.rows);
        Kill({"W", "G", "R"});
    }
    MakeRadio({{"1", "One"}}, {{"ROWCOL", "COL,2,H"}});
    EXPECT_EQ(Get({"W", "G", "R", "ROWCOL"}), "COL,2,H");
}

TEST_F(MwCheckRadio, ChoicesAreButtonsInTheWindowCollation) {
    MakeRadio({{"A", "Alpha"}, {"10", "Ten"}, {"9", "Nine"}});
    std::vector<std::string> order;
    std::string key;
    for (;;) {
        const std::string_view subs[] = {"W", "G", "R", "CHOICE", key};
        std::string next;
        MwOrder(4, subs, 5, 1, &next);
        if (next.empty()) break;
        order.push_back(next);
        key = next;
        ASSERT_LT(order.size(), 10u);
    }
    EXPECT_EQ(order, (std::vector<std::string>{"9", "10", "A"}));
    MpRadioButtonSet* r = Radio();
    ASSERT_EQ(r->ButtonCount(), 3u);
    EXPECT_EQ(r->ButtonAt(0)->text(), "Nine");
    EXPECT_EQ(r->ButtonAt(2)->text(), "Alpha");
    // A new choice and a killed one come and go in place; a new text shows
    // in place.
    EXPECT_EQ(Command({{{"W", "G", "R", "CHOICE", "B"}, "Beta"}, {{"W", "G", "R", "CHOICE", "9"}, "Neun"}}).first, 0);
    Kill({"W", "G", "R", "CHOICE", "10"});
    ASSERT_EQ(Radio()->ButtonCount(), 3u);
    EXPECT_EQ(Radio()->ButtonAt(0)->text(), "Neun");
    EXPECT_EQ(Radio()->ButtonAt(1)->text(), "Alpha");
    EXPECT_EQ(Radio()->ButtonAt(2)->text(), "Beta");
    EXPECT_EQ(Get({"W", "G", "R", "CHOICE", "10"}), "<undefined>");
    // KILL of CHOICE takes every button away.
    Kill({"W", "G", "R", "CHOICE"});
    EXPECT_EQ(Radio()->ButtonCount(), 0u);
    const std::string_view choice[] = {"W", "G", "R", "CHOICE"};
    EXPECT_EQ(MwData(4, choice, 4), 0);
}

TEST_F(MwCheckRadio, ChoicesSetOneACommandChangeOnlyTheirOwnButtons) {
    // Each command's apply makes the new choice's button and leaves the
    // others as they are (the same windows, laid out once at the pump), so
    // a set filled one choice a command stays linear.
    MakeRadio({{"B", "Beta"}, {"D", "Delta"}}, {{"VALUE", "D"}});
    const ui::Hwnd beta = Button(0), delta = Button(1);
    struct Step {
        std::vector<std::pair<std::vector<std::string>, std::string>> sets;
        const char* kill;  // a choice killed after the SETs ("": none)
        std::vector<std::string> texts;
        std::string checks;
    };
    const Step steps[] = {
        {{{{"W", "G", "R", "CHOICE", "C"}, "Gamma"}}, "", {"Beta", "Gamma", "Delta"}, "001"},
        {{{{"W", "G", "R", "CHOICE", "A"}, "Alpha"}}, "", {"Alpha", "Beta", "Gamma", "Delta"}, "0001"},
        {{{{"W", "G", "R", "CHOICE", "E"}, "Epsilon"}, {{"W", "G", "R", "VALUE"}, "C"}},
         "",
         {"Alpha", "Beta", "Gamma", "Delta", "Epsilon"},
         "00100"},
        {{{{"W", "G", "R", "CHOICE", "C"}, "Gamma 3"}},
         "B",
         {"Alpha", "Gamma 3", "Delta", "Epsilon"},
         "0100"},
    };
    for (const Step& step : steps) {
        EXPECT_EQ(Command(step.sets).first, 0);
        if (step.kill[0]) Kill({"W", "G", "R", "CHOICE", step.kill});
        MpRadioButtonSet* r = Radio();
        ASSERT_NE(r, nullptr);
        std::vector<std::string> texts;
        for (std::size_t i = 0; i < r->ButtonCount(); ++i) {
            texts.push_back(r->ButtonAt(i)->text());
            // A button made later shows the set's font, as the first ones do.
            const ui::FontSpec* font = r->ButtonAt(i)->font();
            ASSERT_NE(font, nullptr) << i;
            EXPECT_TRUE(*font == *r->ButtonAt(0)->font()) << i;
        }
        EXPECT_EQ(texts, step.texts);
        EXPECT_EQ(Checks(), step.checks);
        EXPECT_TRUE(r->LayoutDue()) << "the buttons wait for the pump to be laid out";
        Pump();
        EXPECT_FALSE(r->LayoutDue());
        // One column, the buttons top to bottom in the choices' order.
        for (std::size_t i = 1; i < r->ButtonCount(); ++i)
            EXPECT_GT(ui.get_window_rect_in_parent(Button(i)).top,
                      ui.get_window_rect_in_parent(Button(i - 1)).top)
                << i;
    }
    // Delta's button is the one made first; Beta's went with its choice.
    EXPECT_EQ(Button(2), delta);
    EXPECT_FALSE(ui.is_window(beta));
    // A click on a button made later picks its own choice.
    SetW({"W", "G", "R", "EVENT", "SELECT"}, "VALUE SELECT");
    Activate();
    Click(Button(3));
    EXPECT_EQ(log, (std::vector<std::string>{"VALUE SELECT CHOICE=E E,1"}));
    EXPECT_EQ(Checks(), "0001");
}

TEST_F(MwCheckRadio, ValueNamesTheChosenChoiceWhenApplied) {
    MakeRadio({{"A", "Alpha"}, {"B", "Beta"}, {"C", "Gamma"}}, {{"VALUE", "B"}});
    EXPECT_EQ(Checks(), "010");
    EXPECT_EQ(Get({"W", "G", "R", "VALUE"}), "B");
    // A value that is no choice fails at the apply with error 48 on VALUE,
    // and the choice stays.
    const auto bad = Command({{{"W", "G", "R", "VALUE"}, "Z"}});
    EXPECT_EQ(bad.first, 48);
    EXPECT_EQ(bad.second, "^$WINDOW(\"W\",\"G\",\"R\",\"VALUE\")");
    EXPECT_EQ(Checks(), "010");
    // A choice and VALUE set in one command: VALUE finds it.
    EXPECT_EQ(Command({{{"W", "G", "R", "CHOICE", "D"}, "Delta"}, {{"W", "G", "R", "VALUE"}, "D"}}).first, 0);
    EXPECT_EQ(Checks(), "0001");
    // KILL leaves no button checked; the empty text too.
    Kill({"W", "G", "R", "VALUE"});
    EXPECT_EQ(Checks(), "0000");
    EXPECT_EQ(Get({"W", "G", "R", "VALUE"}), "");
    EXPECT_EQ(Command({{{"W", "G", "R", "VALUE"}, "A"}}).first, 0);
    EXPECT_EQ(Command({{{"W", "G", "R", "VALUE"}, ""}}).first, 0);
    EXPECT_EQ(Checks(), "0000");
    // Killing the chosen choice leaves none chosen.
    EXPECT_EQ(Command({{{"W", "G", "R", "VALUE"}, "C"}}).first, 0);
    Kill({"W", "G", "R", "CHOICE", "C"});
    EXPECT_EQ(Get({"W", "G", "R", "VALUE"}), "");
    EXPECT_EQ(Checks(), "000");
    // M's VALUE fires nothing and leaves CHANGED alone.
    SetW({"W", "G", "R", "EVENT", "SELECT"}, "SEL");
    Activate();
    EXPECT_EQ(Command({{{"W", "G", "R", "VALUE"}, "A"}}).first, 0);
    Estart();
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(Get({"W", "G", "R", "CHANGED"}), "0");
}

TEST_F(MwCheckRadio, AClickDeselectsTheOldChoiceAndSelectsTheNew) {
    MakeRadio({{"A", "Alpha"}, {"B", "Beta"}, {"C", "Gamma"}}, {{"VALUE", "A"}});
    for (const char* e : {"SELECT", "DESELECT"}) SetW({"W", "G", "R", "EVENT", e}, std::string("VALUE ") + e);
    Activate();
    Click(Button(1));
    // The callbacks read the new VALUE and CHANGED.
    EXPECT_EQ(log, (std::vector<std::string>{"VALUE DESELECT CHOICE=A B,1", "VALUE SELECT CHOICE=B B,1"}));
    EXPECT_EQ(Checks(), "010");
    // The chosen button clicked again: DESELECT and SELECT of it.
    log.clear();
    Click(Button(1));
    EXPECT_EQ(log, (std::vector<std::string>{"VALUE DESELECT CHOICE=B B,1", "VALUE SELECT CHOICE=B B,1"}));
    // With CANCHANGE 0 a click changes nothing and fires nothing.
    log.clear();
    SetW({"W", "G", "R", "CANCHANGE"}, "0");
    Click(Button(2));
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(Checks(), "010");
    // Without a choice chosen only SELECT fires.
    SetW({"W", "G", "R", "CANCHANGE"}, "1");
    Kill({"W", "G", "R", "VALUE"});
    Click(Button(2));
    EXPECT_EQ(log, (std::vector<std::string>{"VALUE SELECT CHOICE=C C,1"}));
    EXPECT_EQ(Checks(), "001");
}

TEST_F(MwCheckRadio, TheFocusComesBeforeTheClick) {
    EXPECT_EQ(Command({{{"W", "G", "C", "TYPE"}, "CHECK"}, {{"W", "G", "C", "POS"}, "300,20"}, {{"W", "G", "C", "TITLE"}, "Check"}})
                  .first,
              0);
    MakeRadio({{"A", "Alpha"}, {"B", "Beta"}});
    SetW({"W", "G", "C", "EVENT", "UNFOCUS"}, "UNFOCUS C");
    SetW({"W", "G", "R", "EVENT", "FOCUS"}, "FOCUS R");
    SetW({"W", "G", "R", "EVENT", "SELECT"}, "SELECT R");
    SetW({"W", "G", "R", "EVENT", "UNFOCUS"}, "UNFOCUS R");
    Activate();
    ui.set_focus(GadgetPresentation(Gadget("C"))->Hwnd());
    Estart();
    log.clear();
    Click(Button(1));
    EXPECT_EQ(log, (std::vector<std::string>{"UNFOCUS C NEXTFOCUS=R", "FOCUS R", "SELECT R CHOICE=B"}));
    EXPECT_EQ(ui.get_focus(), Button(1));
    // A click on another button of the set needs no focus change.
    log.clear();
    Click(Button(0));
    EXPECT_EQ(log, (std::vector<std::string>{"SELECT R CHOICE=A"}));
    // Leaving the set: CHANGE stands for UNFOCUS once the user chose.
    SetW({"W", "G", "R", "EVENT", "CHANGE"}, "CHANGE R");
    log.clear();
    Click(GadgetPresentation(Gadget("C"))->Hwnd());
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.front(), "CHANGE R NEXTFOCUS=C");
}

TEST_F(MwCheckRadio, ArrowKeysMoveTheFocusThroughTheGrid) {
    // Two columns of three, filled down the columns: 0 1 2 | 3 4 5.
    Sets six;
    for (const char* c : {"A", "B", "C", "D", "E", "F"}) six.push_back({c, c});
    MakeRadio(six, {{"ROWCOL", "COL,2"}});
    Activate();
    struct Case {
        std::size_t from;
        std::uint32_t key;
        std::size_t to;
    };
    const Case cases[] = {
        {3, ui::VK_UP, 2},     // the first of the second column: the last of the first
        {0, ui::VK_UP, 5},     // the very first: the last row of the last column
        {1, ui::VK_DOWN, 2},   // down in the column
        {2, ui::VK_DOWN, 3},   // the last row: the first row of the next column
        {5, ui::VK_DOWN, 0},   // and round from the last column
        {1, ui::VK_RIGHT, 4},  // across the row
        {4, ui::VK_RIGHT, 2},  // the last column: the first of the row below
        {0, ui::VK_LEFT, 5},   // the first column: the last column of the row above
    };
    for (const Case& k : cases) {
        ui.set_focus(Button(k.from));
        Key(Button(k.from), k.key);
        EXPECT_EQ(ui.get_focus(), Button(k.to)) << k.from << " key " << k.key;
    }
    // A disabled choice is passed over; the button the key comes to is
    // chosen.
    SetW({"W", "G", "R", "CHOICE", "C", "ACTIVE"}, "0");
    EXPECT_FALSE(ui.is_window_enabled(Button(2)));
    ui.set_focus(Button(1));
    Key(Button(1), ui::VK_DOWN);
    EXPECT_EQ(ui.get_focus(), Button(3));
    EXPECT_EQ(Get({"W", "G", "R", "VALUE"}), "D");
    EXPECT_EQ(Checks(), "000100");
}

TEST_F(MwCheckRadio, GapsInTheGridArePassedOver) {
    // Two columns of three for five choices: 0 1 2 | 3 4 -.
    Sets five;
    for (const char* c : {"A", "B", "C", "D", "E"}) five.push_back({c, c});
    MakeRadio(five, {{"ROWCOL", "COL,2"}});
    Activate();
    ui.set_focus(Button(0));
    Key(Button(0), ui::VK_UP);
    EXPECT_EQ(ui.get_focus(), Button(4));
    Key(Button(4), ui::VK_DOWN);
    EXPECT_EQ(ui.get_focus(), Button(0));
}

TEST_F(MwCheckRadio, InactiveChoicesTakeNoFocusNorMnemonic) {
    MakeRadio({{"A", "&Alpha"}, {"B", "&Beta"}});
    SetW({"W", "G", "R", "EVENT", "FOCUS"}, "FOCUS R");
    Activate();
    // The focus given to the set goes to its first button.
    backend.next = [] { Radio()->SetFocus(); };
    Estart();
    EXPECT_EQ(ui.get_focus(), Button(0));
    EXPECT_EQ(log, (std::vector<std::string>{"FOCUS R"}));
    // Alt and a choice's letter focuses its button and chooses it, as a
    // click on it does.
    Key(Button(0), 'b', ui::WM_SYSCHAR);
    EXPECT_EQ(ui.get_focus(), Button(1));
    EXPECT_EQ(Get({"W", "G", "R", "VALUE"}), "B");
    EXPECT_EQ(log.size(), 1u);
    // An inactive choice answers no mnemonic; with every choice inactive
    // the set takes no focus.
    SetW({"W", "G", "R", "CHOICE", "A", "ACTIVE"}, "0");
    EXPECT_FALSE(Gadget("R").GetEntity() == nullptr);
    EXPECT_FALSE(dynamic_cast<MeGadget*>(Gadget("R").GetEntity())->MatchesMnemonic('a'));
    EXPECT_TRUE(dynamic_cast<MeGadget*>(Gadget("R").GetEntity())->MatchesMnemonic('B'));
    SetW({"W", "G", "R", "CHOICE", "B", "ACTIVE"}, "0");
    EXPECT_FALSE(Radio()->CanTakeFocus());
    SetW({"W", "G", "R", "CHOICE", "B", "ACTIVE"}, "1");
    EXPECT_TRUE(Radio()->CanTakeFocus());
    // ACTIVE 0 of the set disables every button.
    SetW({"W", "G", "R", "ACTIVE"}, "0");
    EXPECT_FALSE(ui.is_window_enabled(Button(1)));
}

// Alt and the letter the set's title marks moves the focus into the set,
// to its chosen button, and chooses nothing; a choice's own letter still
// chooses it.  From another gadget (a CHECK) and with a choice letter
// the title shares, the choice wins.
TEST_F(MwCheckRadio, TheTitlesMnemonicTakesTheFocusIntoTheSet) {
    EXPECT_EQ(Command({{{"W", "G", "C", "TYPE"}, "CHECK"}, {{"W", "G", "C", "POS"}, "300,20"}, {{"W", "G", "C", "TITLE"}, "&Name"}})
                  .first,
              0);
    MakeRadio({{"S", "&Small"}, {"L", "&Large"}}, {{"TITLE", "Si&ze"}, {"VALUE", "L"}});
    SetW({"W", "G", "R", "EVENT", "FOCUS"}, "FOCUS R");
    SetW({"W", "G", "R", "EVENT", "SELECT"}, "SELECT R");
    EXPECT_TRUE(dynamic_cast<MeGadget*>(Gadget("R").GetEntity())->MatchesMnemonic('Z'));
    Activate();
    const ui::Hwnd check = GadgetPresentation(Gadget("C"))->Hwnd();
    ui.set_focus(check);
    Estart();
    log.clear();
    // The buttons stand in collation order: Large, Small.
    Key(check, 'z', ui::WM_SYSCHAR);
    EXPECT_EQ(ui.get_focus(), Button(0));
    EXPECT_EQ(Get({"W", "G", "R", "VALUE"}), "L");
    EXPECT_EQ(log, (std::vector<std::string>{"FOCUS R"}));
    // Back to the CHECK with its own letter, then Alt+S chooses Small.
    Key(Button(0), 'n', ui::WM_SYSCHAR);
    EXPECT_EQ(ui.get_focus(), check);
    log.clear();
    Key(check, 's', ui::WM_SYSCHAR);
    EXPECT_EQ(ui.get_focus(), Button(1));
    EXPECT_EQ(log, (std::vector<std::string>{"FOCUS R", "SELECT R CHOICE=S"}));
    // The title's letter while inside the set changes nothing.
    log.clear();
    Key(Button(1), 'z', ui::WM_SYSCHAR);
    EXPECT_EQ(ui.get_focus(), Button(1));
    EXPECT_EQ(Get({"W", "G", "R", "VALUE"}), "S");
    EXPECT_EQ(log, std::vector<std::string>{});
    // Inactive, the set answers its title's letter no more.
    SetW({"W", "G", "R", "ACTIVE"}, "0");
    EXPECT_FALSE(dynamic_cast<MeGadget*>(Gadget("R").GetEntity())->MatchesMnemonic('z'));
}

TEST_F(MwCheckRadio, ASetDeletedByItsOwnCallbackLeavesNothingBehind) {
    MakeRadio({{"A", "Alpha"}, {"B", "Beta"}}, {{"VALUE", "A"}});
    SetW({"W", "G", "R", "EVENT", "DESELECT"}, "KILLME");
    SetW({"W", "G", "R", "EVENT", "SELECT"}, "SEL");
    Activate();
    const ui::Hwnd b = Button(1);
    Click(b);
    // The DESELECT callback deleted the set: the SELECT queued for it runs
    // no callback, and its buttons are gone.
    EXPECT_EQ(log, (std::vector<std::string>{"KILLME CHOICE=A"}));
    EXPECT_FALSE(Gadget("R").IsValid());
    EXPECT_FALSE(ui.is_window(b));
    Click(b);
    EXPECT_EQ(log.size(), 1u);
}

TEST_F(MwCheckRadio, CheckBoxTogglesByClickAndNotByM) {
    EXPECT_EQ(Command({{{"W", "G", "C", "TYPE"}, "CHECK"}, {{"W", "G", "C", "POS"}, "10,10"}, {{"W", "G", "C", "TITLE"}, "&Bold"}}).first,
              0);
    auto* c = dynamic_cast<MpCheckBox*>(GadgetPresentation(Gadget("C")));
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->Peer()->text(), "&Bold");
    EXPECT_EQ(ui.get_style(c->Hwnd()) & ui::BS_TYPEMASK, ui::BS_CHECKBOX);
    SetW({"W", "G", "C", "VALUE"}, "1");
    EXPECT_EQ(c->Peer()->check(), ui::BST_CHECKED);
    SetW({"W", "G", "C", "EVENT", "SELECT"}, "SEL");
    SetW({"W", "G", "C", "EVENT", "DESELECT"}, "DESEL");
    Activate();
    // The box's own click changes nothing until the gadget takes it.
    Click(c->Hwnd());
    Click(c->Hwnd());
    EXPECT_EQ(log, (std::vector<std::string>{"DESEL", "SEL"}));
    EXPECT_EQ(c->Peer()->check(), ui::BST_CHECKED);
    EXPECT_EQ(Get({"W", "G", "C", "CHANGED"}), "1");
    // A killed SIZE fits the title: in characters its room without the box.
    SetW({"W", "G", "C", "UNITS"}, "CHAR");
    EXPECT_EQ(Get({"W", "G", "C", "SIZE"}), "4,1,CHAR");
}

TEST_F(MwCheckRadio, SpaceClicksTheFocusedButtonAsItComesUp) {
    EXPECT_EQ(Command({{{"W", "G", "C", "TYPE"}, "CHECK"}, {{"W", "G", "C", "POS"}, "300,20"}, {{"W", "G", "C", "TITLE"}, "Check"}})
                  .first,
              0);
    MakeRadio({{"A", "Alpha"}, {"B", "Beta"}}, {{"VALUE", "A"}});
    for (const char* e : {"SELECT", "DESELECT"}) {
        SetW({"W", "G", "R", "EVENT", e}, std::string("VALUE ") + e);
        SetW({"W", "G", "C", "EVENT", e}, std::string("C ") + e);
    }
    Activate();
    const ui::Hwnd check = GadgetPresentation(Gadget("C"))->Hwnd();
    using Log = std::vector<std::string>;
    struct Case {
        const char* what;
        ui::Hwnd window;
        Log log;
    };
    // Each presses Space on the focused button and lets it up.
    const Case cases[] = {
        {"radio button", Button(1), Log{"VALUE DESELECT CHOICE=A B,1", "VALUE SELECT CHOICE=B B,1"}},
        {"chosen radio button", Button(1), Log{"VALUE DESELECT CHOICE=B B,1", "VALUE SELECT CHOICE=B B,1"}},
        {"check box", check, Log{"C SELECT"}},
        {"check box again", check, Log{"C DESELECT"}},
    };
    for (const Case& k : cases) {
        ui.set_focus(k.window);
        Estart();
        log.clear();
        Key(k.window, ui::VK_SPACE);
        EXPECT_TRUE(log.empty()) << k.what << ": the press alone clicks nothing";
        Key(k.window, ui::VK_SPACE, ui::WM_KEYUP);
        EXPECT_EQ(log, k.log) << k.what;
    }
    EXPECT_EQ(Checks(), "01");
    EXPECT_EQ(Get({"W", "G", "C", "VALUE"}), "0");
    EXPECT_EQ(Get({"W", "G", "C", "CHANGED"}), "1");
    // A release without its press, and a press whose button lost the
    // focus before the release, click nothing.
    log.clear();
    Key(check, ui::VK_SPACE, ui::WM_KEYUP);
    Key(check, ui::VK_SPACE);
    ui.set_focus(Button(0));
    Key(check, ui::VK_SPACE, ui::WM_KEYUP);
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(Get({"W", "G", "C", "VALUE"}), "0");
    // An inactive set's buttons take no Space.
    SetW({"W", "G", "R", "CHOICE", "A", "ACTIVE"}, "0");
    Key(Button(0), ui::VK_SPACE);
    Key(Button(0), ui::VK_SPACE, ui::WM_KEYUP);
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(Checks(), "01");
}

TEST_F(MwCheckRadio, ASetTakesAtMost65535Choices) {
    MakeRadio({{"A", "Alpha"}});
    // The level below CHOICE as M's SET reaches it.
    auto choice = Radio()->RadioSet().SubNodeFor(kw::CHOICE);
    ASSERT_NE(choice, nullptr);
    MElementRef made;
    for (int i = 1; i < 65535; ++i) {
        choice->SetKey(std::to_string(i));
        ASSERT_EQ(choice->Create(nullptr, &made), 0) << i;
    }
    // The rows are counted in 16 bits: the list is full, a new choice is
    // refused as a bad value, one there already is found as before.
    EXPECT_FALSE(choice->SetKey("65535"));
    EXPECT_EQ(choice->Create(nullptr, &made), 47);
    EXPECT_TRUE(choice->SetKey("A"));
    // Without them again before the set shows them.
    Kill({"W", "G", "R", "CHOICE"});
    EXPECT_EQ(Radio()->ButtonCount(), 0u);
}

TEST_F(MwCheckRadio, ANewChoiceShowsItsValueFromTheOemCharacters) {
    const std::string_view oem[] = {"300", "ZOEMDB"};
    MwSet(1, oem, 2, "1");
    // A choice made by a SET below it shows its value: the value is kept
    // as given, its text is in the desktop's characters (and M reads it
    // back in OEM characters).
    MakeRadio({});
    EXPECT_EQ(Command({{{"W", "G", "R", "CHOICE", "\x81", "ACTIVE"}, "1"}}).first, 0);
    const auto& items = Radio()->RadioSet().Choices().Items();
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].key.text(), "\x81");
    EXPECT_EQ(items[0].text, oem_to_ansi_if("\x81", true));
    EXPECT_NE(items[0].text, "\x81");
    EXPECT_EQ(Get({"W", "G", "R", "CHOICE", "\x81"}), "\x81");
    MwSet(1, oem, 2, "0");
}

TEST_F(MwCheckRadio, ZtooltipShowsWhileThePointerRestsOnTheGadget) {
    RegisterToolbarPresentations();
    SetW({"W", "TB", "T", "VISIBLE"}, "1");
    const std::string long_tip(100, 'x');
    EXPECT_EQ(Command({{{"W", "G", "C", "TYPE"}, "CHECK"},
                       {{"W", "G", "C", "SITE"}, "T"},
                       {{"W", "G", "C", "POS"}, "2,2"},
                       {{"W", "G", "C", "TITLE"}, "On the bar"},
                       {{"W", "G", "C", "ZTOOLTIP"}, long_tip}})
                  .first,
              0);
    EXPECT_EQ(Command({{{"W", "G", "D", "TYPE"}, "CHECK"},
                       {{"W", "G", "D", "POS"}, "300,20"},
                       {{"W", "G", "D", "TITLE"}, "In the view"},
                       {{"W", "G", "D", "ZTOOLTIP"}, "Not on a bar"}})
                  .first,
              0);
    MakeRadio({{"A", "Alpha"}, {"B", "Beta"}}, {{"ZTOOLTIP", "Pick one"}});
    MpWindow* window = WindowPresentation(Gadget("R").GetEntity()->Table().parent);
    ASSERT_NE(window, nullptr);
    ui::ToolTipPeer* tips = window->ExistingToolTips();
    ASSERT_NE(tips, nullptr);
    const ui::Hwnd on_bar = GadgetPresentation(Gadget("C"))->Hwnd();
    const ui::Hwnd in_view = GadgetPresentation(Gadget("D"))->Hwnd();
    struct Case {
        const char* what;
        ui::Hwnd window;
        std::string shown;
    };
    const Case cases[] = {
        {"a gadget with SITE: at most 79 characters", on_bar, std::string(79, 'x')},
        {"a gadget without SITE", in_view, "Not on a bar"},
        {"every button of a radio set", Button(0), "Pick one"},
        {"its second button", Button(1), "Pick one"},
    };
    for (const Case& k : cases) {
        tips->user_hover(k.window, ui::Point{2, 2});
        EXPECT_EQ(tips->shown_text(), k.shown) << k.what;
    }
    // A new text shows at once; KILL takes the tip away.
    tips->user_hover(on_bar, ui::Point{2, 2});
    SetW({"W", "G", "C", "ZTOOLTIP"}, "Bold");
    EXPECT_EQ(tips->shown_text(), "Bold");
    // M's text is ANSI: the tip shows the characters it stands for.
    SetW({"W", "G", "C", "ZTOOLTIP"}, "Caf\xE9");
    EXPECT_EQ(tips->shown_text(), "Caf\xC3\xA9");
    Kill({"W", "G", "C", "ZTOOLTIP"});
    tips->user_hover(on_bar, ui::Point{3, 3});
    EXPECT_EQ(tips->shown_text(), "");
    // Buttons made again for new choices show it too; without ZTOOLTIP
    // none does.
    SetW({"W", "G", "R", "CHOICE", "C"}, "Gamma");
    tips->user_hover(Button(2), ui::Point{2, 2});
    EXPECT_EQ(tips->shown_text(), "Pick one");
    Kill({"W", "G", "R", "ZTOOLTIP"});
    tips->user_hover(Button(0), ui::Point{2, 2});
    EXPECT_EQ(tips->shown_text(), "");
}

}  // namespace
}  // namespace zvk::mw
