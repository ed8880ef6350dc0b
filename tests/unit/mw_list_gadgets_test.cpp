// The list gadgets made from M on both back ends (the headless state
// models and the toolkit's widgets under the display-free platform): the
// user's clicks and picks reach M as the model's selection and as
// DESELECT and SELECT in that order, greyed inactive choices take no
// click in a list box, SELECTMAX and CANCHANGE undo a pick, a LISTENTRY
// or ZLISTCOMBO pick fills the field and VALUE, typing drops the pick,
// CHARMAX bounds the typed text, and M's VALUE picks its row silently.
#include <cstdlib>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "base/errors.h"
#include "mwapi/gadgets/check_box_presentation.h"
#include "mwapi/gadgets/date_presentation.h"
#include "mwapi/gadgets/frame_presentation.h"
#include "mwapi/gadgets/gadget_types.h"
#include "mwapi/gadgets/label_presentation.h"
#include "mwapi/gadgets/list_box_presentation.h"
#include "mwapi/gadgets/list_entry_presentation.h"
#include "mwapi/gadgets/number_presentation.h"
#include "mwapi/gadgets/push_button_presentation.h"
#include "mwapi/gadgets/radio_set_presentation.h"
#include "mwapi/gadgets/scroll_bar_presentation.h"
#include "mwapi/model/bridge.h"
#include "mwapi/model/keywords.h"
#include "mwapi/model/model.h"
#include "mwapi/model/notification.h"
#include "mwapi/model/queued_event.h"
#include "mwapi/windows/app_window_presentation.h"
#include "mwapi/windows/ui_layer.h"
#include "platform/ui/headless/headless_backend.h"
#include "platform/ui/messages.h"
#include "platform/ui/qt/qt_backend.h"
#include "platform/ui/qt/qt_peers.h"
#include "platform/ui/ui.h"
#include "tests/unit/mw_qt_fixture.h"

namespace zvk::mw {
namespace {

constexpr int kTypes[] = {etype::BUTTON, etype::LABEL,  etype::FRAME, etype::SYMBOL, etype::LIST,
                          etype::LISTENTRY, etype::ZLISTCOMBO, etype::CHECK, etype::RADIO, etype::ZNUM,
                          etype::SCROLL, etype::ZMDI, etype::ZMDICHILD};

class MwListGadgets : public ::testing::TestWithParam<bool>, protected test::MwQtFixture {
  protected:
    bool Qt() const { return GetParam(); }
    void SetUp() override {
        StartBackend(Qt());
        if (HasFatalFailure()) return;
        RegisterGadgetTypes();
        StartModel();
        SetW({"Q", "POS"}, "30,40,PIXEL");
        SetW({"Q", "SIZE"}, "420,300,PIXEL");
    }
    void TearDown() override { Stop(std::vector<int>(std::begin(kTypes), std::end(kTypes))); }
    // A SET of M; false (with the reference kept) when refused.
    bool SetW(std::vector<std::string_view> subs, std::string_view value) { return TrySetW(std::move(subs), value); }
    // The selected choices of a LIST of window `win` in order.
    std::string Selected(const std::string& g) {
        std::string out, key;
        for (;;) {
            const std::string from = key;
            std::vector<std::string_view> subs = {win, "G", g, "VALUE", from};
            MwOrder(4, subs.data(), int(subs.size()), 1, &key);
            if (key.empty()) return out;
            out += key + ";";
        }
    }
    // A gadget of a type with its attributes and choices (value, text,
    // active) in one M command.
    void Make(const std::string& name, const std::string& type, std::vector<std::pair<std::string, std::string>> sets,
              std::vector<std::tuple<std::string, std::string, bool>> choices) {
        Command([&] {
            SetW({win, "G", name, "TYPE"}, type);
            for (const auto& [attr, value] : sets) SetW({win, "G", name, attr}, value);
            for (const auto& [value, text, active] : choices) {
                SetW({win, "G", name, "CHOICE", value}, text);
                if (!active) SetW({win, "G", name, "CHOICE", value, "ACTIVE"}, "0");
            }
            for (const char* e : {"SELECT", "DESELECT", "DBLCLICK"}) SetW({win, "G", name, "EVENT", e}, e);
        });
        facade->set_active_window(WindowPresentation(Gadget(name).GetParentRef())->Hwnd());
    }
    MElementRef Gadget(const std::string& name) { return MwQtFixture::Gadget(name, win); }
    ui::ListPeer* List(const std::string& name) {
        auto* p = dynamic_cast<MpListBox*>(GadgetPresentation(Gadget(name)));
        return p ? p->Peer() : nullptr;
    }
    ui::ComboPeer* Combo(const std::string& name) {
        auto* p = dynamic_cast<MpListEntry*>(GadgetPresentation(Gadget(name)));
        return p ? p->Peer() : nullptr;
    }
    std::string win = "Q";
};

TEST_P(MwListGadgets, AListBoxClickDeselectsThenSelectsAndAGreyedRowTakesNone) {
    Make("L", "LIST", {{"POS", "10,10"}, {"SIZE", "150,120"}},
         {{"a", "Apple", true}, {"b", "Banana", false}, {"c", "Cherry", true}});
    ui::ListPeer* peer = List("L");
    ASSERT_NE(peer, nullptr);
    EXPECT_EQ(peer->count(), 3);
    EXPECT_EQ(peer->item_text(1), "Banana");
    EXPECT_TRUE(peer->item_greyed(1));
    EXPECT_FALSE(peer->item_greyed(0));

    peer->user_click(0, {});
    EXPECT_EQ(Events(), (Log{"SELECT a"}));
    peer->user_click(2, {});
    EXPECT_EQ(Events(), (Log{"DESELECT a", "SELECT c"}));
    EXPECT_EQ(GetW({"Q", "G", "L", "CHANGED"}), "1");
    // The inactive row takes no click: c stays selected, nothing fires.
    peer->user_click(1, {});
    EXPECT_EQ(Events(), Log{});
    EXPECT_EQ(Selected("L"), "c;");
    EXPECT_EQ(peer->current(), 2);

    // M's changes fire nothing and reach the control: a choice made active
    // loses its grey, a new one comes in at its place, a killed one goes.
    SetW({"Q", "G", "L", "CHOICE", "b", "ACTIVE"}, "1");
    SetW({"Q", "G", "L", "CHOICE", "ab"}, "Apricot");
    // One choice at a time: the selected one must go first.
    EXPECT_FALSE(SetW({"Q", "G", "L", "VALUE", "ab"}, ""));
    const std::string_view value_c[] = {"Q", "G", "L", "VALUE", "c"};
    MwKill(4, value_c, 5);
    EXPECT_TRUE(SetW({"Q", "G", "L", "VALUE", "ab"}, ""));
    const std::string_view kill_a[] = {"Q", "G", "L", "CHOICE", "a"};
    MwKill(4, kill_a, 5);
    EXPECT_EQ(Events(), Log{});
    ASSERT_EQ(peer->count(), 3);
    EXPECT_EQ(peer->item_text(0), "Apricot");
    EXPECT_FALSE(peer->item_greyed(1));
    EXPECT_EQ(peer->current(), 0);
    EXPECT_EQ(Selected("L"), "ab;");
}

// A double click on a list box's row fires DBLCLICK at the point of the
// gadget it came at: the one its window was handed, the toolkit's own
// double click's, the middle of the row the peer was told to double-click
// (never where the pointer was last seen elsewhere).
TEST_P(MwListGadgets, AListBoxsDoubleClickTellsThePointOfTheGadgetItCameAt) {
    Make("L", "LIST", {{"POS", "10,10"}, {"SIZE", "150,120"}, {"UNITS", "PIXEL"}},
         {{"a", "Apple", true}, {"b", "Banana", true}, {"c", "Cherry", true}});
    ui::ListPeer* peer = List("L");
    ASSERT_NE(peer, nullptr);
    logged = {{kw::PPOS, " "}};
    const ui::Hwnd list = peer->hwnd();
    const int row = GadgetPresentation(Gadget("L"))->FontMetrics().height;
    // The pointer was last seen far from the list.
    facade->input_mouse_move(facade->client_to_screen(list, ui::Point{300, 200}));
    (void)Events();
    const ui::Point handed{25, 2 * row + 3};
    const ui::LParam at = ui::LParam(handed.y) << 16 | ui::LParam(handed.x);
    facade->post_message(list, ui::WM_LBUTTONDOWN, ui::MK_LBUTTON, at);
    facade->post_message(list, ui::WM_LBUTTONUP, 0, at);
    facade->post_message(list, ui::WM_LBUTTONDBLCLK, ui::MK_LBUTTON, at);
    facade->post_message(list, ui::WM_LBUTTONUP, 0, at);
    EXPECT_EQ(Events(), (Log{"SELECT", "DBLCLICK 25," + std::to_string(2 * row + 3) + ",PIXEL"}));
    // The peer told to double-click the first row: its middle.
    ASSERT_TRUE(peer->user_double_click(0));
    const Log told = Events();
    ASSERT_EQ(told.size(), 3u);
    const std::string ppos = told[2].substr(std::string("DBLCLICK ").size());
    const int x = std::stoi(ppos), y = std::stoi(ppos.substr(ppos.find(',') + 1));
    EXPECT_EQ(peer->item_at(ui::Point{x, y}), 0) << told[2];
    EXPECT_GT(x, 0) << told[2];
    if (Qt()) {
        // The user's double click on the toolkit's list, at a point of it.
        const ui::Point user{40, row + 4};
        for (auto what : {ui::QtBackend::Pointer::press, ui::QtBackend::Pointer::release,
                          ui::QtBackend::Pointer::double_press, ui::QtBackend::Pointer::release})
            qt->send_pointer(list, user, what);
        EXPECT_EQ(Events(), (Log{"DESELECT", "SELECT", "DBLCLICK 40," + std::to_string(row + 4) + ",PIXEL"}));
    }
}

// Each character typed into a list box is a first-letter search of its
// own, from the row after the current one, however soon it follows the
// last: "c" then "h" pick the next row starting with C, then one starting
// with H (never a row starting with "ch").
TEST_P(MwListGadgets, EachCharacterTypedIntoAListBoxIsASearchOfItsOwn) {
    Make("L", "LIST", {{"POS", "10,10"}, {"SIZE", "150,120"}},
         {{"a", "Cab", true}, {"b", "Cherry", true}, {"c", "Hat", true}});
    ui::ListPeer* peer = List("L");
    ASSERT_NE(peer, nullptr);
    facade->set_focus(peer->hwnd());
    (void)Events();
    if (Qt()) {
        // Typed into the toolkit's list, one key right after the other.
        ASSERT_TRUE(ui::qt_peer_type(*peer, "ch"));
    } else {
        for (auto [vk, ch] : {std::pair{'C', 'c'}, {'H', 'h'}}) {
            facade->input_key(std::uint32_t(vk), true, std::uint32_t(ch));
            facade->input_key(std::uint32_t(vk), false);
        }
    }
    EXPECT_EQ(Events(), (Log{"SELECT a", "DESELECT a", "SELECT c"}));
    EXPECT_EQ(Selected("L"), "c;");
    EXPECT_EQ(peer->current(), 2);
}

// A list whose rows' tabs stand at ZTABSTOPS shows no horizontal scroll
// bar for room its rows do not take.
TEST_P(MwListGadgets, AListWithTabStopsShowsNoScrollBarForRoomItsRowsDoNotTake) {
    if (!Qt()) GTEST_SKIP() << "the headless list shows no scroll bars";
    Make("T", "LIST", {{"POS", "10,10"}, {"SIZE", "150,120,PIXEL"}, {"ZTABSTOPS", "16,32"}},
         {{"1", "A\tB\tC", true}, {"2", "D\tE\tF", true}});
    ui::ListPeer* peer = List("T");
    ASSERT_NE(peer, nullptr);
    for (int i = 0; i < 3; ++i) {
        Pump();
        qt->wait(0);
    }
    EXPECT_FALSE(State(peer).scroll_bar);
    // A row wider than the list still has its bar.
    Make("W", "LIST", {{"POS", "200,10"}, {"SIZE", "80,120,PIXEL"}, {"ZTABSTOPS", "16,32"}},
         {{"1", "A\tB\tC a row far too wide for the list", true}});
    for (int i = 0; i < 3; ++i) {
        Pump();
        qt->wait(0);
    }
    EXPECT_TRUE(State(List("W")).scroll_bar);
}

TEST_P(MwListGadgets, ASelectionPastSelectmaxOrWithoutCanchangeIsUndone) {
    Make("M", "LIST", {{"POS", "10,10"}, {"SIZE", "150,120"}, {"SELECTMAX", "2"}},
         {{"1", "One", true}, {"2", "Two", true}, {"3", "Three", true}});
    ui::ListPeer* peer = List("M");
    ASSERT_NE(peer, nullptr);
    for (int row : {0, 1, 2}) peer->user_click(row, {});
    EXPECT_EQ(Events(), (Log{"SELECT 1", "SELECT 2"}));
    EXPECT_EQ(Selected("M"), "1;2;");
    EXPECT_FALSE(peer->is_selected(2));
    EXPECT_EQ(GetW({"Q", "G", "M", "VALUE"}), "2");

    SetW({"Q", "G", "M", "CANCHANGE"}, "0");
    peer->user_click(0, {});
    EXPECT_EQ(Events(), Log{});
    EXPECT_TRUE(peer->is_selected(0));
    EXPECT_EQ(Selected("M"), "1;2;");
}

// A key of a list box whose selection follows the caret, from a state:
// nothing selected yet, a row M selected, or a row the user picked and M
// deselected again; what it fires, the selection M then reads and the
// row the list shows selected.
struct ListKeyCase {
    const char* what;
    const char* selectmax;
    bool first_inactive;
    // A choice M selects before the key; with `user_then_killed` the user
    // picks it and M kills it from VALUE.
    const char* selected;
    bool user_then_killed;
    std::vector<std::uint32_t> keys;
    std::vector<std::string> fired;
    std::string value;
    std::vector<int> rows;
};

const std::vector<ListKeyCase>& ListKeyCases() {
    static const std::vector<ListKeyCase> cases = {
        {"Down from nothing", "1", false, "", false, {ui::VK_DOWN}, {"SELECT a"}, "a;", {0}},
        {"Home from nothing", "1", false, "", false, {ui::VK_HOME}, {"SELECT a"}, "a;", {0}},
        {"Up from nothing", "1", false, "", false, {ui::VK_UP}, {"SELECT a"}, "a;", {0}},
        {"Page Up from nothing", "1", false, "", false, {ui::VK_PRIOR}, {"SELECT a"}, "a;", {0}},
        {"End from nothing", "1", false, "", false, {ui::VK_END}, {"SELECT d"}, "d;", {3}},
        {"Down over an inactive first row", "1", true, "", false, {ui::VK_DOWN}, {"SELECT b"}, "b;", {1}},
        {"Home over an inactive first row", "1", true, "", false, {ui::VK_HOME}, {"SELECT b"}, "b;", {1}},
        {"Down from a selected row", "1", false, "b", false, {ui::VK_DOWN}, {"DESELECT b", "SELECT c"}, "c;", {2}},
        {"Up from a selected row", "1", false, "c", false, {ui::VK_UP}, {"DESELECT c", "SELECT b"}, "b;", {1}},
        {"Down after M emptied VALUE", "1", false, "c", true, {ui::VK_DOWN}, {"SELECT a"}, "a;", {0}},
        {"Down from nothing, SELECTMAX 0", "0", false, "", false, {ui::VK_DOWN}, {"SELECT a"}, "a;", {0}},
        {"End from nothing, SELECTMAX 0", "0", false, "", false, {ui::VK_END}, {"SELECT d"}, "d;", {3}},
        {"Down after M emptied VALUE, SELECTMAX 0", "0", false, "c", true, {ui::VK_DOWN}, {"SELECT a"}, "a;", {0}},
        {"Space from nothing", "1", false, "", false, {ui::VK_SPACE}, {"SELECT a"}, "a;", {0}},
        {"Space after M emptied VALUE", "1", false, "c", true, {ui::VK_SPACE}, {"SELECT a"}, "a;", {0}},
        // A toggling list's keys move the caret, from its first row; Space
        // toggles the caret's row.
        {"Down, SELECTMAX 2", "2", false, "", false, {ui::VK_DOWN}, {}, "", {}},
        {"Space, SELECTMAX 2", "2", false, "", false, {ui::VK_SPACE}, {"SELECT a"}, "a;", {0}},
        {"Down and Space, SELECTMAX 2", "2", false, "", false, {ui::VK_DOWN, ui::VK_SPACE}, {"SELECT b"}, "b;", {1}},
        {"Space over an inactive first row, SELECTMAX 2", "2", true, "", false, {ui::VK_SPACE}, {"SELECT b"}, "b;",
         {1}},
    };
    return cases;
}

// With nothing selected, Down, Up, Home and Page Up select the first row
// that takes a pick and End the last (the toolkit's list moved from the
// row its focus mark stood on: Down picked the second row, Home and Up
// nothing), and Space the caret's row or the first; with a row selected
// the keys move from it.  A toggling list (SELECTMAX 2) agrees on both
// back ends where its caret starts.
TEST_P(MwListGadgets, AListsKeysFromNoSelectionPickTheFirstOrLastRow) {
    for (const ListKeyCase& c : ListKeyCases()) {
        SCOPED_TRACE(c.what);
        Make("K", "LIST", {{"POS", "10,10"}, {"SIZE", "150,120"}, {"SELECTMAX", c.selectmax}},
             {{"a", "Apples", !c.first_inactive}, {"b", "Bread", true}, {"c", "Cheese", true}, {"d", "Dates", true}});
        ui::ListPeer* peer = List("K");
        ASSERT_NE(peer, nullptr);
        ActivateOnDesktop(peer->hwnd());
        facade->set_focus(peer->hwnd());
        if (*c.selected && c.user_then_killed) {
            peer->user_click(c.selected[0] - 'a', {});
            EXPECT_EQ(Events(), (Log{std::string("SELECT ") + c.selected}));
            const std::string_view value[] = {"Q", "G", "K", "VALUE", c.selected};
            Command([&] { MwKill(4, value, 5); });
        } else if (*c.selected) {
            SetW({"Q", "G", "K", "VALUE", c.selected}, "");
        }
        std::vector<int> before;
        if (*c.selected && !c.user_then_killed) before.push_back(c.selected[0] - 'a');
        ASSERT_EQ(peer->selected_items(), before);
        for (const std::uint32_t vk : c.keys) {
            if (Qt()) {
                qt->type_key(peer->hwnd(), vk, false, false, false);
            } else {
                facade->input_key(vk, true);
                facade->input_key(vk, false);
            }
        }
        EXPECT_EQ(Events(), c.fired);
        EXPECT_EQ(Selected("K"), c.value);
        EXPECT_EQ(peer->selected_items(), c.rows);
        const std::string_view gadget[] = {"Q", "G", "K"};
        MwKill(4, gadget, 3);
    }
}

TEST_P(MwListGadgets, AListEntryPickFillsTheFieldAndTypingDropsThePick) {
    Make("E", "LISTENTRY", {{"POS", "10,10"}, {"SIZE", "150,150"}},
         {{"a", "Apple", true}, {"b", "Banana", false}, {"c", "Cherry", true}});
    ui::ComboPeer* peer = Combo("E");
    ASSERT_NE(peer, nullptr);
    EXPECT_EQ(peer->count(), 3);
    peer->user_choose(0);
    EXPECT_EQ(Events(), (Log{"SELECT a"}));
    EXPECT_EQ(GetW({"Q", "G", "E", "VALUE"}), "Apple");
    EXPECT_EQ(peer->edit_text(), "Apple");
    // The first key after the pick drops it; VALUE follows the text.
    peer->user_type("s");
    EXPECT_EQ(Events(), (Log{"DESELECT a"}));
    EXPECT_EQ(GetW({"Q", "G", "E", "VALUE"}), "Apples");
    EXPECT_EQ(GetW({"Q", "G", "E", "CHANGED"}), "1");
    // An inactive choice empties the field and fires nothing.
    peer->user_choose(1);
    EXPECT_EQ(Events(), Log{});
    EXPECT_EQ(GetW({"Q", "G", "E", "VALUE"}), "");
    // M's VALUE picks the row with that text silently; another text
    // leaves no row.
    SetW({"Q", "G", "E", "VALUE"}, "Cherry");
    EXPECT_EQ(peer->current(), 2);
    EXPECT_EQ(peer->edit_text(), "Cherry");
    SetW({"Q", "G", "E", "VALUE"}, "Date");
    EXPECT_EQ(peer->current(), -1);
    EXPECT_EQ(peer->edit_text(), "Date");
    EXPECT_EQ(Events(), Log{});
    // CHARMAX bounds the typed text; CANCHANGE 0 puts VALUE back.
    SetW({"Q", "G", "E", "CHARMAX"}, "5");
    peer->user_type("lines");
    Events();
    EXPECT_EQ(GetW({"Q", "G", "E", "VALUE"}), "Datel");
    SetW({"Q", "G", "E", "CANCHANGE"}, "0");
    peer->user_type("\b");
    Events();
    EXPECT_EQ(peer->edit_text(), "Datel");
    EXPECT_EQ(GetW({"Q", "G", "E", "VALUE"}), "Datel");
}

// The keys typed into the field of a LISTENTRY or ZLISTCOMBO reach M as a
// TEXT's do: KEYDOWN and KEYUP for each, CHAR too, and a CHAR that fired
// takes its character; Up and Down in the field move through the list
// one row at a time, as picks of the rows do.
TEST_P(MwListGadgets, TheFieldsKeysFireTheirEventsAndUpAndDownPick) {
    logged.push_back({kw::KEY, " KEY="});
    for (const char* type : {"LISTENTRY", "ZLISTCOMBO"}) {
        SCOPED_TRACE(type);
        const std::string name = std::string(type).substr(0, 5);
        Make(name, type, {{"POS", "10,10"}, {"SIZE", "150,100"}},
             {{"a", "Apple", true}, {"b", "Banana", false}, {"c", "Cherry", true}});
        for (const char* e : {"KEYDOWN", "KEYUP"}) SetW({"Q", "G", name, "EVENT", e}, e);
        ui::ComboPeer* peer = Combo(name);
        ASSERT_NE(peer, nullptr);
        peer->user_type("ab");
        EXPECT_EQ(Events(), (Log{"KEYDOWN KEY=A", "KEYUP KEY=A", "KEYDOWN KEY=B", "KEYUP KEY=B"}));
        EXPECT_EQ(GetW({"Q", "G", name, "VALUE"}), "ab");
        // A CHAR that fires takes the character.
        SetW({"Q", "G", name, "EVENT", "CHAR"}, "CHAR");
        peer->user_type("c");
        EXPECT_EQ(Events(), (Log{"KEYDOWN KEY=C", "CHAR KEY=c", "KEYUP KEY=C"}));
        EXPECT_EQ(GetW({"Q", "G", name, "VALUE"}), "ab");
        EXPECT_EQ(peer->edit_text(), "ab");
        const std::string_view events[] = {"Q", "G", name, "EVENT"};
        MwKill(4, events, 4);
        SetW({"Q", "G", name, "EVENT", "SELECT"}, "SELECT");
        SetW({"Q", "G", name, "EVENT", "DESELECT"}, "DESELECT");
        // Down picks the first choice, then the next ones; the inactive
        // one is picked as a click picks it (no SELECT).
        auto key = [&](std::uint32_t vk) {
            facade->input_key(vk, true);
            facade->input_key(vk, false);
            return Events();
        };
        EXPECT_EQ(key(ui::VK_DOWN), (Log{"SELECT a"}));
        EXPECT_EQ(GetW({"Q", "G", name, "VALUE"}), "Apple");
        EXPECT_EQ(key(ui::VK_DOWN), (Log{"DESELECT a"}));
        EXPECT_EQ(peer->current(), 1);
        EXPECT_EQ(key(ui::VK_DOWN), (Log{"SELECT c"}));
        EXPECT_EQ(GetW({"Q", "G", name, "VALUE"}), "Cherry");
        EXPECT_EQ(key(ui::VK_DOWN), Log{});
        EXPECT_EQ(key(ui::VK_UP), (Log{"DESELECT c"}));
        EXPECT_EQ(key(ui::VK_UP), (Log{"SELECT a"}));
        EXPECT_EQ(peer->edit_text(), "Apple");
    }
}

// Up and Down after typing move from the choice the typed text names: to
// the first that begins with it, past one it names whole (case blind);
// with no such choice, or nothing typed, from no row.
TEST_P(MwListGadgets, UpAndDownAfterTypingMoveFromTheChoiceTheTextNames) {
    for (const char* type : {"LISTENTRY", "ZLISTCOMBO"}) {
        SCOPED_TRACE(type);
        const std::string name = std::string(type).substr(0, 5);
        Make(name, type, {{"POS", "10,10"}, {"SIZE", "150,120"}},
             {{"1", "Bob", true}, {"2", "Alice", true}, {"3", "Albert", true}, {"4", "Carol", true}});
        ui::ComboPeer* peer = Combo(name);
        ASSERT_NE(peer, nullptr);
        struct Case {
            const char* typed;
            std::uint32_t key;
            Log events;
            const char* value;
        } cases[] = {
            {"Al", ui::VK_DOWN, {"SELECT 2"}, "Alice"},
            {"Al", ui::VK_UP, {"SELECT 1"}, "Bob"},
            {"alice", ui::VK_DOWN, {"SELECT 3"}, "Albert"},
            {"Alice", ui::VK_UP, {"SELECT 1"}, "Bob"},
            {"Alb", ui::VK_DOWN, {"SELECT 3"}, "Albert"},
            {"Zed", ui::VK_DOWN, {"SELECT 1"}, "Bob"},
            {"", ui::VK_DOWN, {"SELECT 1"}, "Bob"},
            {"Carol", ui::VK_DOWN, {}, "Carol"},
            {"Bo", ui::VK_UP, {}, "Bo"},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.typed) + (c.key == ui::VK_DOWN ? " Down" : " Up"));
            SetW({"Q", "G", name, "VALUE"}, "");
            // Typed after M emptied VALUE, so no pick is dropped: no event
            // until the key's.
            peer->user_type(std::string(c.typed) + "x\b");
            if (qt) qt->wait(0);
            for (ui::Msg m; facade->peek_message(m, ui::kNoWindow, 0, 0, ui::PM_REMOVE);) {
                facade->translate_message(m);
                facade->dispatch_message(m);
            }
            EXPECT_EQ(peer->edit_text(), c.typed);
            facade->input_key(c.key, true);
            facade->input_key(c.key, false);
            EXPECT_EQ(Events(), c.events);
            EXPECT_EQ(GetW({"Q", "G", name, "VALUE"}), c.value);
            EXPECT_EQ(peer->edit_text(), c.value);
        }
    }
}

// An Up or Down pick leaves the field's text selected whole while the
// keyboard is in the box, so that what the user types next replaces it
// (typing "Os" after a pick of Lisbon gave "LisbonOs").
TEST_P(MwListGadgets, AnArrowPickSelectsTheFieldsTextSoTypingReplacesIt) {
    for (const char* type : {"LISTENTRY", "ZLISTCOMBO"}) {
        SCOPED_TRACE(type);
        const std::string name = std::string(type).substr(0, 5);
        Make(name, type, {{"POS", "10,10"}, {"SIZE", "150,120"}},
             {{"1", "Lima", true}, {"2", "Lisbon", true}, {"3", "London", true}});
        ui::ComboPeer* peer = Combo(name);
        ASSERT_NE(peer, nullptr);
        ActivateOnDesktop(peer->hwnd());
        ASSERT_TRUE(peer->take_focus());
        (void)Events();
        auto key = [&](std::uint32_t vk) {
            facade->input_key(vk, true);
            facade->input_key(vk, false);
            return Events();
        };
        EXPECT_EQ(key(ui::VK_DOWN), (Log{"SELECT 1"}));
        EXPECT_EQ(key(ui::VK_DOWN), (Log{"DESELECT 1", "SELECT 2"}));
        EXPECT_EQ(peer->edit_text(), "Lisbon");
        int start = -1, end = -1;
        ASSERT_TRUE(peer->selection(start, end));
        EXPECT_EQ(start, 0);
        EXPECT_EQ(end, 6);
        EXPECT_EQ(GetW({"Q", "G", name, "SELECTVAL"}), "Lisbon");
        peer->user_type("Os");
        EXPECT_EQ(Events(), (Log{"DESELECT 2"}));
        EXPECT_EQ(peer->edit_text(), "Os");
        EXPECT_EQ(GetW({"Q", "G", name, "VALUE"}), "Os");
        // Down picks again (from no choice, "Os" naming none), the text
        // selected whole once more.
        EXPECT_EQ(key(ui::VK_DOWN), (Log{"SELECT 1"}));
        ASSERT_TRUE(peer->selection(start, end));
        EXPECT_EQ(start, 0);
        EXPECT_EQ(end, 4);
    }
}

// TOPSHOW reads the row the list part shows first, as the user scrolled
// it; a TOPSHOW M set and not yet applied reads as set.
TEST_P(MwListGadgets, AListEntrysTopshowFollowsTheUsersScrolling) {
    std::vector<std::tuple<std::string, std::string, bool>> rows;
    for (int i = 10; i < 40; ++i) rows.emplace_back(std::to_string(i), "Row " + std::to_string(i), true);
    Make("E", "LISTENTRY", {{"POS", "10,10"}, {"SIZE", "150,120,PIXEL"}}, rows);
    ui::ComboPeer* peer = Combo("E");
    ASSERT_NE(peer, nullptr);
    EXPECT_EQ(GetW({"Q", "G", "E", "TOPSHOW"}), "10");
    ASSERT_TRUE(peer->user_scroll(5));
    EXPECT_EQ(GetW({"Q", "G", "E", "TOPSHOW"}), "15");
    ASSERT_TRUE(peer->user_scroll(-2));
    EXPECT_EQ(GetW({"Q", "G", "E", "TOPSHOW"}), "13");
    // M's TOPSHOW scrolls there; the user's next scrolling is read again.
    SetW({"Q", "G", "E", "TOPSHOW"}, "20");
    EXPECT_EQ(peer->top_index(), 10);
    EXPECT_EQ(GetW({"Q", "G", "E", "TOPSHOW"}), "20");
    ASSERT_TRUE(peer->user_scroll(1));
    EXPECT_EQ(GetW({"Q", "G", "E", "TOPSHOW"}), "21");
    // A drop-down box has none, however its list scrolls.
    Make("C", "ZLISTCOMBO", {{"POS", "200,10"}, {"SIZE", "150,120,PIXEL"}}, rows);
    ASSERT_NE(Combo("C"), nullptr);
    EXPECT_FALSE(Combo("C")->user_scroll(3));
    EXPECT_EQ(GetW({"Q", "G", "C", "TOPSHOW"}), "<undefined>");
}

TEST_P(MwListGadgets, AListComboPickOfAnInactiveChoiceFillsTheFieldWithoutSelect) {
    Make("C", "ZLISTCOMBO", {{"POS", "10,10"}, {"SIZE", "150,24"}},
         {{"a", "Apple", true}, {"b", "Banana", false}});
    ui::ComboPeer* peer = Combo("C");
    ASSERT_NE(peer, nullptr);
    EXPECT_EQ(GetW({"Q", "G", "C", "TOPSHOW"}), "<undefined>");
    EXPECT_TRUE(peer->user_choose(1));
    EXPECT_EQ(Events(), Log{});
    EXPECT_EQ(peer->edit_text(), "Banana");
    EXPECT_EQ(GetW({"Q", "G", "C", "VALUE"}), "Banana");
    peer->user_choose(0);
    EXPECT_EQ(Events(), (Log{"SELECT a"}));
    EXPECT_EQ(GetW({"Q", "G", "C", "VALUE"}), "Apple");
    // KILL of VALUE empties the field.
    const std::string_view value[] = {"Q", "G", "C", "VALUE"};
    MwKill(4, value, 4);
    EXPECT_EQ(peer->edit_text(), "");
    EXPECT_EQ(GetW({"Q", "G", "C", "VALUE"}), "");
}

// A left click on a ZLISTCOMBO leaves it without a current row: its field
// and VALUE keep their text, and the remembered pick stays, so picking
// that choice again fires nothing and another one deselects it first.
TEST_P(MwListGadgets, AListComboReleaseDropsItsCurrentRowAndKeepsItsPick) {
    Make("C", "ZLISTCOMBO", {{"POS", "10,10"}, {"SIZE", "150,120,PIXEL"}},
         {{"a", "Apple", true}, {"b", "Banana", true}});
    ui::ComboPeer* peer = Combo("C");
    ASSERT_NE(peer, nullptr);
    ASSERT_TRUE(peer->user_choose(1));
    EXPECT_EQ(Events(), (Log{"SELECT b"}));
    facade->post_message(peer->hwnd(), ui::WM_LBUTTONDOWN, ui::MK_LBUTTON, ui::make_lparam(140, 5));
    facade->post_message(peer->hwnd(), ui::WM_LBUTTONUP, 0, ui::make_lparam(140, 5));
    EXPECT_EQ(Events(), Log{});
    EXPECT_EQ(peer->current(), -1);
    EXPECT_EQ(peer->edit_text(), "Banana");
    EXPECT_EQ(GetW({"Q", "G", "C", "VALUE"}), "Banana");
    EXPECT_TRUE(peer->user_choose(1));
    EXPECT_EQ(Events(), Log{});
    EXPECT_TRUE(peer->user_choose(0));
    EXPECT_EQ(Events(), (Log{"DESELECT b", "SELECT a"}));
    EXPECT_EQ(GetW({"Q", "G", "C", "VALUE"}), "Apple");
}

TEST_P(MwListGadgets, ACombosInactiveChoiceShowsGreyedAndIsStillPickedIntoTheField) {
    for (const char* type : {"LISTENTRY", "ZLISTCOMBO"}) {
        SCOPED_TRACE(type);
        const std::string name = std::string(type).substr(0, 5);
        Make(name, type, {{"POS", "10,10"}, {"SIZE", "150,100"}}, {{"a", "Apple", true}, {"b", "Banana", false}});
        ui::ComboPeer* peer = Combo(name);
        ASSERT_NE(peer, nullptr);
        EXPECT_FALSE(peer->item_greyed(0));
        EXPECT_TRUE(peer->item_greyed(1));
        EXPECT_TRUE(peer->user_choose(1));
        EXPECT_EQ(Events(), Log{});
        EXPECT_EQ(peer->current(), 1);
        // Made active, it loses its grey.
        SetW({"Q", "G", name, "CHOICE", "b", "ACTIVE"}, "1");
        EXPECT_FALSE(peer->item_greyed(1));
    }
}

TEST_P(MwListGadgets, AListEntrysAndListCombosRowsTakeTheTabStops) {
    for (const char* type : {"LISTENTRY", "ZLISTCOMBO"}) {
        SCOPED_TRACE(type);
        const std::string name = std::string(type).substr(0, 5);
        Make(name, type, {{"POS", "10,10"}, {"SIZE", "150,100"}, {"ZTABSTOPS", "16,36"}}, {{"a", "A\t1", true}});
        ASSERT_NE(Combo(name), nullptr);
        // Eighths of a character, to the nearest whole one.
        EXPECT_EQ(Combo(name)->tab_stops(), (std::vector<int>{2, 5}));
        const std::string_view stops[] = {"Q", "G", name, "ZTABSTOPS"};
        MwKill(4, stops, 4);
        EXPECT_EQ(Combo(name)->tab_stops(), std::vector<int>{});
    }
}

TEST_P(MwListGadgets, InselectAndSelectvalAreTheFieldsSelection) {
    for (const char* type : {"LISTENTRY", "ZLISTCOMBO"}) {
        SCOPED_TRACE(type);
        const std::string name = std::string(type).substr(0, 5);
        // The selection comes after VALUE in the same command.
        Make(name, type, {{"POS", "10,10"}, {"SIZE", "150,100"}, {"VALUE", "Hello world"}, {"INSELECT", "6,5"}},
             {{"a", "Apple", true}});
        ui::ComboPeer* peer = Combo(name);
        ASSERT_NE(peer, nullptr);
        int start = -1, end = -1;
        ASSERT_TRUE(peer->selection(start, end));
        EXPECT_EQ(start, 6);
        EXPECT_EQ(end, 11);
        EXPECT_EQ(GetW({"Q", "G", name, "INSELECT"}), "6,5");
        EXPECT_EQ(GetW({"Q", "G", name, "SELECTVAL"}), "world");
        // SELECTVAL replaces the selection: VALUE is the field's text, the
        // caret after what came in; nothing fires, CHANGED stays.
        SetW({"Q", "G", name, "SELECTVAL"}, "there");
        EXPECT_EQ(peer->edit_text(), "Hello there");
        EXPECT_EQ(GetW({"Q", "G", name, "VALUE"}), "Hello there");
        EXPECT_EQ(GetW({"Q", "G", name, "INSELECT"}), "11,0");
        EXPECT_EQ(GetW({"Q", "G", name, "CHANGED"}), "0");
        // A range past the text is held to it; the user types over the
        // selection.
        SetW({"Q", "G", name, "INSELECT"}, "0,99");
        EXPECT_EQ(GetW({"Q", "G", name, "SELECTVAL"}), "Hello there");
        SetW({"Q", "G", name, "INSELECT"}, "0,5");
        peer->user_type("J");
        Events();
        EXPECT_EQ(GetW({"Q", "G", name, "VALUE"}), "J there");
        // KILL of INSELECT takes the selection away.
        const std::string_view inselect[] = {"Q", "G", name, "INSELECT"};
        MwKill(4, inselect, 4);
        EXPECT_EQ(GetW({"Q", "G", name, "INSELECT"}), "0,0");
        EXPECT_EQ(GetW({"Q", "G", name, "SELECTVAL"}), "");
    }
}

TEST_P(MwListGadgets, ADoubleClickOnAListEntryRowFiresDblclickWhereThePointerIs) {
    Make("E", "LISTENTRY", {{"POS", "10,10"}, {"SIZE", "150,150"}, {"UNITS", "PIXEL"}},
         {{"a", "Apple", true}, {"b", "Banana", false}, {"c", "Cherry", true}});
    ui::ComboPeer* peer = Combo("E");
    ASSERT_NE(peer, nullptr);
    logged = {{kw::PPOS, " "}};
    const ui::Hwnd box = GadgetPresentation(Gadget("E"))->Hwnd();
    facade->input_mouse_move(facade->client_to_screen(box, ui::Point{20, 60}));
    ASSERT_TRUE(peer->user_double_click(2));
    EXPECT_EQ(Events(), (Log{"SELECT", "DBLCLICK 20,60,PIXEL"}));
    // An inactive row, or any with CANCHANGE 0, fires no DBLCLICK.
    peer->user_double_click(1);
    EXPECT_EQ(Events(), (Log{"DESELECT"}));
    SetW({"Q", "G", "E", "CANCHANGE"}, "0");
    peer->user_double_click(2);
    EXPECT_EQ(Events(), Log{});
}

TEST_P(MwListGadgets, AListCombosWindowIsItsFieldZheightHighAndItsListTakesTheRestOfSize) {
    Make("C", "ZLISTCOMBO", {{"POS", "10,10"}, {"SIZE", "150,120,PIXEL"}}, {{"a", "Apple", true}});
    Make("T", "ZLISTCOMBO", {{"POS", "200,10"}, {"SIZE", "150,120,PIXEL"}, {"ZHEIGHT", "2,CHAR"}},
         {{"a", "Apple", true}});
    const auto field = [&](const char* name) {
        return facade->get_window_rect_in_parent(GadgetPresentation(Gadget(name))->Hwnd()).height();
    };
    const int one = field("C"), two = field("T");
    const int row = GadgetPresentation(Gadget("C"))->FontMetrics().height;
    EXPECT_EQ(two - one, row);
    EXPECT_LT(two, 120);
    for (const char* name : {"C", "T"}) {
        EXPECT_EQ(GetW({"Q", "G", name, "SIZE"}), "150,120,PIXEL") << name;
        EXPECT_EQ(Combo(name)->drop_height(), 120 - field(name)) << name;
    }
    // Read back in the gadget's units.
    EXPECT_EQ(GetW({"Q", "G", "T", "ZHEIGHT"}), std::to_string(2 * row) + ",PIXEL");
    // Dropped, the list is that high, with room below its one row.
    ASSERT_TRUE(Combo("C")->user_drop(true));
    EXPECT_EQ(Combo("C")->drop_height(), 120 - one);
    Combo("C")->user_drop(false);
    // A new ZHEIGHT takes the field's height from the list's.
    SetW({"Q", "G", "T", "ZHEIGHT"}, "1,CHAR");
    EXPECT_EQ(field("T"), one);
    EXPECT_EQ(Combo("T")->drop_height(), 120 - one);
    // Without SIZE the box fits its choices: the field and a list of them.
    Make("F", "ZLISTCOMBO", {{"POS", "10,200"}}, {{"a", "Apple", true}, {"b", "Banana", true}});
    EXPECT_EQ(field("F"), one);
    EXPECT_GT(facade->get_window_rect_in_parent(GadgetPresentation(Gadget("F"))->Hwnd()).width(), 0);
    EXPECT_GE(Combo("F")->drop_height(), 2 * row);
}

// M's texts are ANSI: the controls show the characters they stand for,
// and what the user picks or types comes back to M as ANSI.
TEST_P(MwListGadgets, ChoicesAndTheFieldShowMsAnsiCharacters) {
    const std::string cafe = "Caf\xE9", cafe_shown = "Caf\xC3\xA9";
    Make("L", "LIST", {{"POS", "10,10"}, {"SIZE", "120,100"}}, {{"a", cafe, true}});
    ASSERT_NE(List("L"), nullptr);
    EXPECT_EQ(List("L")->item_text(0), cafe_shown);
    Make("E", "LISTENTRY", {{"POS", "150,10"}, {"SIZE", "150,120"}}, {{"a", cafe, true}});
    ui::ComboPeer* peer = Combo("E");
    ASSERT_NE(peer, nullptr);
    EXPECT_EQ(peer->item_text(0), cafe_shown);
    EXPECT_TRUE(peer->user_choose(0));
    Events();
    EXPECT_EQ(peer->edit_text(), cafe_shown);
    EXPECT_EQ(GetW({"Q", "G", "E", "VALUE"}), cafe);
    SetW({"Q", "G", "E", "VALUE"}, "Na\xEFve");
    EXPECT_EQ(peer->edit_text(), "Na\xC3\xAFve");
    peer->user_type("\xC3\xA9");
    Events();
    EXPECT_EQ(GetW({"Q", "G", "E", "VALUE"}), "Na\xEFve\xE9");
    SetW({"Q", "G", "E", "INSELECT"}, "2,1");
    EXPECT_EQ(GetW({"Q", "G", "E", "SELECTVAL"}), "\xEF");
    SetW({"Q", "G", "E", "SELECTVAL"}, "\xEB");
    EXPECT_EQ(peer->edit_text(), "Na\xC3\xABve\xC3\xA9");
    EXPECT_EQ(GetW({"Q", "G", "E", "VALUE"}), "Na\xEBve\xE9");
}

// A TITLE is ANSI as well: the title window beside a titled gadget, the
// captions of buttons, check boxes, labels and frames and a radio set's
// buttons show its characters, without the mnemonic marks where drawn;
// M reads back the ANSI text it set.
TEST_P(MwListGadgets, TitlesAndCaptionsShowMsAnsiCharacters) {
    const std::string title = "&Caf\xE9", shown = "&Caf\xC3\xA9";
    Make("L", "LIST", {{"POS", "10,40"}, {"SIZE", "120,60"}, {"TITLE", title}}, {});
    const ui::Hwnd beside = GadgetPresentation(Gadget("L"))->GetTitleWnd();
    ASSERT_NE(beside, ui::kNoWindow);
    EXPECT_EQ(facade->get_window_text(beside), shown);
    EXPECT_EQ(GetW({"Q", "G", "L", "TITLE"}), title);
    Make("B", "BUTTON", {{"POS", "150,10"}, {"TITLE", title}}, {});
    Make("K", "CHECK", {{"POS", "150,50"}, {"TITLE", title}}, {});
    Make("A", "LABEL", {{"POS", "150,90"}, {"TITLE", title}}, {});
    Make("F", "FRAME", {{"POS", "150,130"}, {"SIZE", "100,40"}, {"TITLE", title}}, {});
    Make("R", "RADIO", {{"POS", "10,150"}}, {{"1", "Na\xEFve", true}, {"2", title, true}});
    auto* b = dynamic_cast<MpPushButton*>(GadgetPresentation(Gadget("B")));
    auto* k = dynamic_cast<MpCheckBox*>(GadgetPresentation(Gadget("K")));
    auto* a = dynamic_cast<MpLabel*>(GadgetPresentation(Gadget("A")));
    auto* f = dynamic_cast<MpGroupFrame*>(GadgetPresentation(Gadget("F")));
    auto* r = dynamic_cast<MpRadioButtonSet*>(GadgetPresentation(Gadget("R")));
    ASSERT_TRUE(b && k && a && f && r);
    EXPECT_EQ(b->Peer()->text(), shown);
    EXPECT_EQ(k->Peer()->text(), shown);
    // A label shows its mnemonic underlined, as the buttons do.
    EXPECT_EQ(a->Peer()->text(), shown);
    EXPECT_EQ(f->Peer()->text(), "Caf\xC3\xA9");
    ASSERT_EQ(r->ButtonCount(), 2u);
    EXPECT_EQ(r->ButtonAt(0)->text(), "Na\xC3\xAFve");
    EXPECT_EQ(r->ButtonAt(1)->text(), shown);
    // A new title reaches the shown text too.
    SetW({"Q", "G", "K", "TITLE"}, "\xC0 la carte");
    EXPECT_EQ(k->Peer()->text(), "\xC3\x80 la carte");
    EXPECT_EQ(GetW({"Q", "G", "K", "TITLE"}), "\xC0 la carte");
}

TEST_P(MwListGadgets, EachListGadgetIsTheBackEndsOwnControl) {
    Make("L", "LIST", {{"POS", "10,10"}, {"SIZE", "120,100"}, {"TITLE", "&Fruit"}}, {{"a", "Apple", true}});
    Make("E", "LISTENTRY", {{"POS", "150,10"}, {"SIZE", "120,100"}}, {{"a", "Apple", true}});
    Make("C", "ZLISTCOMBO", {{"POS", "280,10"}, {"SIZE", "120,24"}}, {{"a", "Apple", true}});
    ASSERT_TRUE(List("L") && Combo("E") && Combo("C"));
    EXPECT_EQ(facade->get_window_rect_in_parent(GadgetPresentation(Gadget("L"))->Hwnd()),
              (ui::Rect{10, 10, 130, 110}));
    EXPECT_EQ(List("L")->style() & ui::LBS_USETABSTOPS, ui::LBS_USETABSTOPS);
    EXPECT_EQ(Combo("E")->style() & ui::CBS_TYPEMASK, ui::CBS_SIMPLE);
    EXPECT_EQ(Combo("C")->style() & ui::CBS_TYPEMASK, ui::CBS_DROPDOWN);
    if (!Qt()) return;
    ui::QtWidgetState s;
    ASSERT_TRUE(ui::qt_peer_state(*List("L"), &s));
    EXPECT_TRUE(s.visible);
    ASSERT_TRUE(ui::qt_peer_state(*Combo("C"), &s));
    EXPECT_EQ(s.class_name, "QComboBox");
}

TEST_P(MwListGadgets, InBuildModeAListOrComboHasItsFrameAndIsSelectedAndMovedThere) {
    // Build mode is the window's from its making.
    win = "B";
    SetW({"B", "ZBLDMODE"}, "");
    SetW({"B", "POS"}, "30,40,PIXEL");
    SetW({"B", "SIZE"}, "420,300,PIXEL");
    SetW({"B", "ZBEVENT", "ZGSELECT"}, "ZGSELECT");
    Make("L", "LIST", {{"POS", "20,20"}, {"SIZE", "100,80"}}, {{"a", "Apple", true}});
    Make("C", "ZLISTCOMBO", {{"POS", "200,20"}, {"SIZE", "100,24"}}, {{"a", "Apple", true}});
    for (const char* name : {"L", "C"}) {
        MpGadget* p = GadgetPresentation(Gadget(name));
        ASSERT_NE(p, nullptr);
        ASSERT_NE(p->BuildFrame(), ui::kNoWindow) << name;
        const ui::Rect control = facade->get_window_rect_in_parent(p->Hwnd());
        const ui::Rect frame = facade->get_window_rect_in_parent(p->BuildFrame());
        EXPECT_EQ(frame, (ui::Rect{control.left - 6, control.top - 6, control.right + 6, control.bottom + 6}));
        // A click on the frame selects the gadget; the control takes none.
        facade->send_message(p->BuildFrame(), ui::WM_LBUTTONDOWN, ui::MK_LBUTTON, ui::make_lparam(30, 12));
        facade->send_message(p->BuildFrame(), ui::WM_LBUTTONUP, 0, ui::make_lparam(30, 12));
        Events();
        EXPECT_TRUE(dynamic_cast<MeGadget&>(*Gadget(name).GetEntity()).SelectionBits() & MEntity::kSelectedBit);
        MBldMoveNotification move;
        NotifyGadgets(Gadget(name).GetParentRef(), move);
        EXPECT_EQ(move.move_list.size(), 3u) << name;
        EXPECT_EQ(move.move_list[0], p->BuildFrame());
        // Moved by M, the frame follows.
        SetW({"B", "G", name, "POS"}, "40,150");
        EXPECT_EQ(facade->get_window_rect_in_parent(p->BuildFrame()).left, 34);
    }
}

// The gadgets of an MDI child reach M as a plain window's do: the check
// box clicked ticks and fires SELECT, a list's row clicked is its VALUE
// with SELECT, a number's arrow steps it and a scroll bar's arrow moves
// it, each with SELECT.
TEST_P(MwListGadgets, TheGadgetsOfAnMdiChildTellMWhatTheUserDid) {
    SetW({"F", "TYPE"}, "ZMDI");
    SetW({"F", "POS"}, "0,0,PIXEL");
    SetW({"F", "SIZE"}, "640,480,PIXEL");
    Command([&] {
        SetW({"C", "TYPE"}, "ZMDICHILD");
        SetW({"C", "PARENT"}, "F");
        SetW({"C", "UNITS"}, "PIXEL");
        SetW({"C", "SIZE"}, "500,360");
    });
    const auto gadget = [&](const char* name, const char* type, std::vector<std::pair<std::string, std::string>> sets) {
        Command([&] {
            SetW({"C", "G", name, "TYPE"}, type);
            for (const auto& [attr, value] : sets) SetW({"C", "G", name, attr}, value);
            SetW({"C", "G", name, "EVENT", "SELECT"}, std::string("SELECT ") + name);
        });
    };
    gadget("K", "CHECK", {{"POS", "10,10"}, {"TITLE", "Tick"}});
    gadget("L", "LIST", {{"POS", "10,50"}, {"SIZE", "150,120"}});
    SetW({"C", "G", "L", "CHOICE", "a"}, "Apple");
    SetW({"C", "G", "L", "CHOICE", "b"}, "Banana");
    gadget("N", "ZNUM", {{"POS", "200,10"}, {"VALUE", "5"}});
    gadget("S", "SCROLL", {{"POS", "200,60"}, {"SCROLLRANGE", "0,100"}, {"VALUE", "10"}});
    gadget("D", "ZDATE", {{"POS", "200,120"}, {"VALUE", "31/01/1998"}});
    SetW({"C", "G", "D", "EVENT", "FOCUS"}, "FOCUS D");
    win = "C";
    facade->set_active_window(WindowPresentation(Window("F"))->Hwnd());
    auto* k = dynamic_cast<MpCheckBox*>(GadgetPresentation(Gadget("K")));
    auto* n = dynamic_cast<MpZNum*>(GadgetPresentation(Gadget("N")));
    auto* sb = dynamic_cast<MpScrollBar*>(GadgetPresentation(Gadget("S")));
    ASSERT_TRUE(k && k->Peer() && List("L") && n && n->Peer() && sb && sb->Peer());
    Events();

    ASSERT_TRUE(k->Peer()->user_click());
    EXPECT_EQ(Events(), Log{"SELECT K"});
    EXPECT_EQ(GetW({"C", "G", "K", "VALUE"}), "1");
    ASSERT_TRUE(List("L")->user_click(1, {}));
    EXPECT_EQ(Events(), Log{"SELECT L b"});
    EXPECT_EQ(Selected("L"), "b;");
    ASSERT_TRUE(n->Peer()->user_press(true));
    ASSERT_TRUE(n->Peer()->user_release(true));
    EXPECT_EQ(Events(), Log{"SELECT N"});
    EXPECT_EQ(GetW({"C", "G", "N", "VALUE"}), "6");
    ASSERT_TRUE(sb->Peer()->user_scroll(ui::SB_LINEDOWN));
    EXPECT_EQ(Events(), Log{"SELECT S"});
    EXPECT_EQ(GetW({"C", "G", "S", "VALUE"}), "11");
    // A click on the date's up arrow, the focus elsewhere: the box takes
    // the focus and steps its first field, the month.
    auto* d = dynamic_cast<MpZDate*>(GadgetPresentation(Gadget("D")));
    ASSERT_TRUE(d);
    const ui::Hwnd up = d->SpinWindow(true);
    facade->post_message(up, ui::WM_LBUTTONDOWN, ui::MK_LBUTTON, ui::make_lparam(3, 3));
    facade->post_message(up, ui::WM_LBUTTONUP, 0, ui::make_lparam(3, 3));
    EXPECT_EQ(Events(), (Log{"FOCUS D", "SELECT D"}));
    EXPECT_EQ(GetW({"C", "G", "D", "VALUE"}), "28/02/1998") << "the month stepped, its day kept within it";
}

INSTANTIATE_TEST_SUITE_P(BothBackEnds, MwListGadgets, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& i) { return i.param ? "Qt" : "Headless"; });

}  // namespace
}  // namespace zvk::mw
