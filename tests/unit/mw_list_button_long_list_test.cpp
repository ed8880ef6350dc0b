// The list button and the long list made from M on both back ends (the
// headless state models and the toolkit's widgets under the display-free
// platform): a list button is the back end's drop-down list whose picks
// reach M as DESELECT then SELECT, an inactive choice cannot be picked;
// a long list shows the loaded rows in the back end's list, its scroll
// buttons work only for the GO events specified, and the keys at the
// edges of the shown rows fire the GO events with the modifiers held as
// KEY, while elsewhere they only move the caret.
#include <cstdlib>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "base/errors.h"
#include "mwapi/gadgets/gadget_types.h"
#include "mwapi/gadgets/list_box_presentation.h"
#include "mwapi/gadgets/list_button_presentation.h"
#include "mwapi/gadgets/list_entry_presentation.h"
#include "mwapi/gadgets/list_rows.h"
#include "mwapi/gadgets/long_list_presentation.h"
#include "mwapi/gadgets/number_presentation.h"
#include "mwapi/model/bridge.h"
#include "mwapi/model/keywords.h"
#include "mwapi/model/model.h"
#include "mwapi/model/queued_event.h"
#include "mwapi/windows/app_window_presentation.h"
#include "mwapi/windows/ui_layer.h"
#include "platform/ui/headless/headless_backend.h"
#include "platform/ui/qt/qt_backend.h"
#include "platform/ui/qt/qt_peers.h"
#include "platform/ui/ui.h"
#include "tests/unit/mw_qt_fixture.h"

namespace zvk::mw {
namespace {

// A list filled one choice per apply measures each new text once, and
// still knows the widest after a change, a removal or another font.
TEST(ChoiceWidths, MeasuresEachNewChoiceOnceAndKeepsTheWidest) {
    ChoiceList list;
    ChoiceWidths widths;
    int measured = 0;
    const ChoiceWidths::Measure measure = [&](std::string_view text) {
        ++measured;
        return int(text.size());
    };
    const ui::FontSpec font{"Sans", 10};
    auto& items = list.items();
    int widest = 0;
    for (int i = 1; i <= 300; ++i) {
        ChoiceItem& item = list.add(MValue(std::to_string(i)));
        list.set_text(item, std::string(std::size_t(i % 7 + 1), 'x'));
        std::size_t at = 0;
        ASSERT_TRUE(items.find(item.key, at));
        widest = widths.Widest(items, {at}, i == 1, font, measure);
    }
    EXPECT_EQ(widest, 7);
    EXPECT_LE(measured, 301);
    EXPECT_EQ(widths.Count(), 300u);
    // The widest choice made short: the next widest counts.
    std::size_t at = 0;
    ChoiceItem* longest = list.find_live(MValue("6"), &at);
    ASSERT_NE(longest, nullptr);
    list.set_text(*longest, "y");
    EXPECT_EQ(widths.Widest(items, {at}, false, font, measure), 7);
    for (int i = 6; i <= 300; i += 7) {
        ChoiceItem* c = list.find_live(MValue(std::to_string(i)), &at);
        ASSERT_NE(c, nullptr);
        list.set_text(*c, "y");
        EXPECT_GE(widths.Widest(items, {at}, false, font, measure), 6);
    }
    EXPECT_EQ(widths.Widest(items, {}, false, font, measure), 6);
    // A removal and another font measure them all again.
    ASSERT_TRUE(list.remove(MValue("5")));
    list.purge_removed();
    measured = 0;
    EXPECT_EQ(widths.Widest(items, {}, false, font, measure), 6);
    EXPECT_EQ(measured, 299);
    measured = 0;
    (void)widths.Widest(items, {}, false, ui::FontSpec{"Sans", 20}, measure);
    EXPECT_EQ(measured, 299);
    EXPECT_EQ(widths.Count(), 299u);
}

class MwLongListGadgets : public ::testing::TestWithParam<bool>, protected test::MwQtFixture {
  protected:
    bool Qt() const { return GetParam(); }
    void SetUp() override {
        StartBackend(Qt());
        if (HasFatalFailure()) return;
        RegisterGadgetTypes();
        // Each callback is logged with the event's CHOICE and KEY.
        StartModel(true);
        SetW({"Q", "POS"}, "30,40,PIXEL");
        SetW({"Q", "SIZE"}, "420,320,PIXEL");
    }
    void TearDown() override {
        std::vector<int> types;
        for (int type = 0; type < etype::COUNT; ++type)
            if (type != etype::APPLICATION && type != etype::DISPLAY) types.push_back(type);
        Stop(types);
    }
    // A gadget with its attributes and choices (value, text, active) in
    // one M command.
    void Make(const std::string& name, const std::string& type, std::vector<std::pair<std::string, std::string>> sets,
              int choices, int inactive = -1) {
        Command([&] {
            SetW({"Q", "G", name, "TYPE"}, type);
            for (const auto& [attr, value] : sets) SetW({"Q", "G", name, attr}, value);
            for (int i = 1; i <= choices; ++i) {
                const std::string value = std::to_string(i);
                std::string text = "Row ";
                text += value;
                SetW({"Q", "G", name, "CHOICE", value}, text);
                if (i == inactive) SetW({"Q", "G", name, "CHOICE", value, "ACTIVE"}, "0");
            }
        });
        facade->set_active_window(WindowPresentation(Gadget(name).GetParentRef())->Hwnd());
    }
    void Key(std::uint32_t vk) {
        facade->input_key(vk, true, 0, false);
        facade->input_key(vk, false, 0, false);
    }
};

TEST_P(MwLongListGadgets, AListButtonPickDeselectsThenSelectsAndAnInactiveChoiceStays) {
    Make("B", "LISTBUTTON", {{"POS", "10,30"}, {"SIZE", "150,120"}, {"VALUE", "1"}}, 3, 2);
    SetW({"Q", "G", "B", "EVENT", "SELECT"}, "SELECT");
    SetW({"Q", "G", "B", "EVENT", "DESELECT"}, "DESELECT");
    auto* p = dynamic_cast<MpListButton*>(GadgetPresentation(Gadget("B")));
    ASSERT_TRUE(p && p->Peer());
    ui::ComboPeer* combo = p->Peer();
    EXPECT_EQ(combo->count(), 3);
    EXPECT_EQ(combo->current(), 0);
    EXPECT_TRUE(combo->item_greyed(1));
    // The field is ZHEIGHT high; SIZE reads the whole box with its list.
    EXPECT_LT(facade->get_window_rect_in_parent(p->Hwnd()).height(), 120);
    EXPECT_EQ(GetW({"Q", "G", "B", "SIZE"}), "150,120,PIXEL");
    EXPECT_EQ(combo->edit_text(), "Row 1");
    if (Qt()) {
        ui::QtWidgetState s;
        ASSERT_TRUE(ui::qt_peer_state(*combo, &s));
        EXPECT_EQ(s.class_name, "QComboBox");
    }

    combo->user_choose(2);
    EXPECT_EQ(Events(), (Log{"DESELECT 1", "SELECT 3"}));
    EXPECT_EQ(GetW({"Q", "G", "B", "VALUE"}), "3");
    EXPECT_EQ(GetW({"Q", "G", "B", "CHANGED"}), "1");
    // The inactive choice cannot be picked: nothing fires, 3 stays.
    combo->user_choose(1);
    EXPECT_EQ(Events(), Log{});
    EXPECT_EQ(GetW({"Q", "G", "B", "VALUE"}), "3");
    EXPECT_EQ(combo->current(), 2);
    // M's VALUE moves the box and fires nothing.
    SetW({"Q", "G", "B", "VALUE"}, "1");
    EXPECT_EQ(combo->current(), 0);
    EXPECT_EQ(Events(), Log{});
}

// A key into a LISTBUTTON or a LONGLIST's list with nothing chosen (or a
// choice the user picked and M killed from VALUE): what it fires and the
// row the back end's control then shows chosen.
struct NothingChosenKey {
    const char* what;
    const char* type;
    int inactive;
    bool picked_then_killed;
    std::uint32_t vk;
    std::vector<std::string> fired;
    int row;
};

// With nothing chosen, Up and Page Up choose the first choice as Down and
// Home do, End the last (the toolkit's drop-down list chose nothing for
// Up); a long list's Down and Up pick its first row (its list moved from
// the row its focus mark stood on, picking the second).
TEST_P(MwLongListGadgets, KeysFromNothingChosenTakeTheFirstOrLastChoice) {
    // The pick from the drop-down list comes last: under the display-free
    // platform no window is active again once its dropped list closed.
    const std::vector<NothingChosenKey> cases = {
        {"LONGLIST Down", "LONGLIST", -1, false, ui::VK_DOWN, {"SELECT 1"}, 0},
        {"LONGLIST Up", "LONGLIST", -1, false, ui::VK_UP, {"SELECT 1"}, 0},
        {"LONGLIST Down after M killed VALUE", "LONGLIST", -1, true, ui::VK_DOWN, {"SELECT 1"}, 0},
        {"LISTBUTTON Down", "LISTBUTTON", -1, false, ui::VK_DOWN, {"SELECT 1"}, 0},
        {"LISTBUTTON Up", "LISTBUTTON", -1, false, ui::VK_UP, {"SELECT 1"}, 0},
        {"LISTBUTTON Page Up", "LISTBUTTON", -1, false, ui::VK_PRIOR, {"SELECT 1"}, 0},
        {"LISTBUTTON Home", "LISTBUTTON", -1, false, ui::VK_HOME, {"SELECT 1"}, 0},
        {"LISTBUTTON End", "LISTBUTTON", -1, false, ui::VK_END, {"SELECT 4"}, 3},
        {"LISTBUTTON Up over an inactive first", "LISTBUTTON", 1, false, ui::VK_UP, {"SELECT 2"}, 1},
        {"LISTBUTTON Up after M killed VALUE", "LISTBUTTON", -1, true, ui::VK_UP, {"SELECT 1"}, 0},
    };
    // What fired, each without the KEY it may carry.
    const auto fired = [&] {
        Log out;
        for (const std::string& e : Events()) out.push_back(e.substr(0, e.find(" KEY=")));
        return out;
    };
    for (const NothingChosenKey& c : cases) {
        SCOPED_TRACE(c.what);
        Make("K", c.type, {{"POS", "10,30"}, {"SIZE", "150,120"}}, 4, c.inactive);
        SetW({"Q", "G", "K", "EVENT", "SELECT"}, "SELECT");
        SetW({"Q", "G", "K", "EVENT", "DESELECT"}, "DESELECT");
        ui::ComboPeer* combo = nullptr;
        ui::ListPeer* list = nullptr;
        if (auto* b = dynamic_cast<MpListButton*>(GadgetPresentation(Gadget("K")))) combo = b->Peer();
        if (auto* l = dynamic_cast<MpLongList*>(GadgetPresentation(Gadget("K")))) list = l->List();
        ASSERT_TRUE(combo || list);
        ui::ControlPeer* peer = combo ? static_cast<ui::ControlPeer*>(combo) : list;
        ActivateOnDesktop(peer->hwnd());
        facade->set_focus(peer->hwnd());
        if (c.picked_then_killed) {
            if (combo) combo->user_choose(2);
            else list->user_click(2, {});
            EXPECT_EQ(fired(), (Log{"SELECT 3"}));
            const std::string_view value[] = {"Q", "G", "K", "VALUE"};
            const std::string_view choice[] = {"Q", "G", "K", "VALUE", "3"};
            Command([&] {
                if (combo) MwKill(4, value, 4);
                else MwKill(4, choice, 5);
            });
        }
        ASSERT_EQ(combo ? combo->current() : int(list->selected_items().size()), combo ? -1 : 0);
        if (Qt()) qt->type_key(peer->hwnd(), c.vk, false, false, false);
        else Key(c.vk);
        EXPECT_EQ(fired(), c.fired);
        if (combo) {
            EXPECT_EQ(combo->current(), c.row);
            EXPECT_EQ(GetW({"Q", "G", "K", "VALUE"}), std::to_string(c.row + 1));
        } else {
            EXPECT_EQ(list->selected_items(), std::vector<int>{c.row});
        }
        const std::string_view gadget[] = {"Q", "G", "K"};
        MwKill(4, gadget, 3);
    }
}

TEST_P(MwLongListGadgets, AListButtonsDroppedListIsAsHighAsItsSizeAndItsRowsTakeTheTabStops) {
    Make("B", "LISTBUTTON", {{"POS", "10,30"}, {"SIZE", "150,160,PIXEL"}, {"ZTABSTOPS", "16,32"}}, 2);
    auto* p = dynamic_cast<MpListButton*>(GadgetPresentation(Gadget("B")));
    ASSERT_TRUE(p && p->Peer());
    ui::ComboPeer* combo = p->Peer();
    const int field = facade->get_window_rect_in_parent(p->Hwnd()).height();
    // The list drops as high as SIZE leaves below the field, two choices
    // with empty room below them.
    EXPECT_EQ(combo->drop_height(), 160 - field);
    ASSERT_TRUE(combo->user_drop(true));
    EXPECT_EQ(combo->drop_height(), 160 - field);
    combo->user_drop(false);
    SetW({"Q", "G", "B", "SIZE"}, "150,100,PIXEL");
    EXPECT_EQ(combo->drop_height(), 100 - field);
    // The stops are eighths of a character: 2 and 4 characters.
    EXPECT_EQ(combo->tab_stops(), (std::vector<int>{2, 4}));
    const std::string_view stops[] = {"Q", "G", "B", "ZTABSTOPS"};
    MwKill(4, stops, 4);
    EXPECT_EQ(combo->tab_stops(), std::vector<int>{});
}

// The dropped list takes the room SIZE leaves below the field in whole
// rows, none shown cut, with a scroll bar to the choices beyond them.
TEST_P(MwLongListGadgets, AListButtonsDroppedListShowsWholeRowsAndAScrollBarToTheRest) {
    Make("B", "LISTBUTTON", {{"POS", "10,30"}, {"SIZE", "130,120,PIXEL"}}, 5);
    auto* p = dynamic_cast<MpListButton*>(GadgetPresentation(Gadget("B")));
    ASSERT_TRUE(p && p->Peer());
    ui::ComboPeer* combo = p->Peer();
    const int room = 120 - facade->get_window_rect_in_parent(p->Hwnd()).height();
    for (int choices : {5, 8}) {
        SCOPED_TRACE(std::to_string(choices) + " choices");
        for (int i = 6; i <= choices; ++i) SetW({"Q", "G", "B", "CHOICE", std::to_string(i)}, "Row");
        ASSERT_TRUE(combo->user_drop(true));
        ui::ComboPeer::DropView view;
        ASSERT_TRUE(combo->drop_view(view));
        combo->user_drop(false);
        ASSERT_GT(view.row, 0);
        const int rows = view.area / view.row;
        EXPECT_EQ(view.area, rows * view.row) << "a row shown cut";
        EXPECT_LE(view.height, room);
        EXPECT_GT(view.height, room - view.row);
        EXPECT_EQ(view.scroll_bar, choices > rows);
        if (choices == 8) EXPECT_TRUE(view.scroll_bar);
    }
}

TEST_P(MwLongListGadgets, ALongListShowsOnlyItsOwnThumbAndButtonsAndTakesTheTabStops) {
    Make("L", "LONGLIST",
         {{"POS", "10,30"}, {"SIZE", "220,200"}, {"SCROLLPOS", "10"}, {"ZTABSTOPS", "16,32"}, {"UNITS", "PIXEL"}},
         30);
    auto* p = dynamic_cast<MpLongList*>(GadgetPresentation(Gadget("L")));
    ASSERT_TRUE(p && p->List());
    ui::ListPeer* list = p->List();
    EXPECT_EQ(list->tab_stops(), (std::vector<int>{2, 4}));
    EXPECT_EQ(list->style() & ui::LBS_USETABSTOPS, ui::LBS_USETABSTOPS);
    ASSERT_LT(list->rows_visible(), 30);
    if (Qt()) {
        // 30 rows do not fit, yet the list shows no scroll bar of its own.
        ui::QtWidgetState s;
        ASSERT_TRUE(ui::qt_peer_state(*list, &s));
        EXPECT_FALSE(s.scroll_bar);
    }

    // A double click on a row fires DBLCLICK at the point it came at, in
    // the gadget (the container around the list), wherever the pointer
    // was last seen: the middle of the row the list was told to
    // double-click, and on the toolkit a user's double click at a point
    // of the list.
    SetW({"Q", "G", "L", "EVENT", "DBLCLICK"}, "DBLCLICK");
    logged = {{kw::PPOS, " "}};
    facade->input_mouse_move(facade->client_to_screen(p->Hwnd(), ui::Point{300, 300}));
    const int row = p->FontMetrics().height;
    const ui::Rect in = p->Layout().list;
    const int width = facade->get_client_rect(list->hwnd()).width();
    ASSERT_TRUE(list->user_double_click(1));
    EXPECT_EQ(Events(), (Log{"DBLCLICK " + std::to_string(in.left + (width - 1) / 2) + "," +
                             std::to_string(in.top + row + (row - 1) / 2) + ",PIXEL"}));
    if (Qt()) {
        const ui::Point user{30, 2 * row + 2};
        for (auto what : {ui::QtBackend::Pointer::press, ui::QtBackend::Pointer::release,
                          ui::QtBackend::Pointer::double_press, ui::QtBackend::Pointer::release})
            qt->send_pointer(list->hwnd(), user, what);
        EXPECT_EQ(Events(), (Log{"DBLCLICK " + std::to_string(in.left + 30) + "," +
                                 std::to_string(in.top + 2 * row + 2) + ",PIXEL"}));
    }
}

// The rows of a long list show whole: the list shows as many as its
// height holds, the last one not cut, so Down on the row above it only
// moves the caret; with Alt (and Shift) held, the keys at the edges fire
// the GO events as without, KEY naming the keys; buttons without a GO
// specification show greyed.
TEST_P(MwLongListGadgets, ALongListShowsWholeRowsAltKeysFireGoEventsDisabledButtonsShowGreyed) {
    Make("L", "LONGLIST", {{"POS", "10,30"}, {"SIZE", "220,150"}}, 30);
    auto* p = dynamic_cast<MpLongList*>(GadgetPresentation(Gadget("L")));
    ASSERT_TRUE(p && p->List());
    ui::ListPeer* list = p->List();
    const int row = p->FontMetrics().height;
    const int rows = p->Layout().list.height() / row;
    ASSERT_GT(rows, 2);
    EXPECT_EQ(p->Layout().list.height() % row, 0);
    EXPECT_EQ(list->rows_visible(), rows);
    for (const char* e : {"GODOWN", "GOUP", "GOBOTTOM"}) SetW({"Q", "G", "L", "EVENT", e}, e);
    // Down on the row above the last shown moves the caret onto the last.
    list->user_click(rows - 2, {});
    (void)Events();
    const auto press = [&](std::vector<std::uint32_t> keys) {
        for (std::uint32_t k : keys) facade->input_key(k, true, 0, false);
        for (auto k = keys.rbegin(); k != keys.rend(); ++k) facade->input_key(*k, false, 0, false);
    };
    press({ui::VK_DOWN});
    EXPECT_EQ(Events(), Log{});
    EXPECT_EQ(list->current(), rows - 1);
    EXPECT_EQ(list->top_index(), 0);
    // At the edges with Alt, and Alt and Shift, held.
    press({ui::VK_MENU, ui::VK_DOWN});
    press({ui::VK_MENU, ui::VK_SHIFT, ui::VK_END});
    EXPECT_EQ(Events(), (Log{"GODOWN KEY=ALT", "GOBOTTOM KEY=ALT+SHIFT"}));
    list->user_click(0, {});
    (void)Events();
    press({ui::VK_MENU, ui::VK_SHIFT, ui::VK_UP});
    EXPECT_EQ(Events(), (Log{"GOUP KEY=ALT+SHIFT"}));
    // Alt away from the edges moves nothing and fires nothing.
    list->user_click(2, {});
    (void)Events();
    press({ui::VK_MENU, ui::VK_UP});
    EXPECT_EQ(Events(), Log{});
    EXPECT_EQ(list->current(), 2);

    // GOUPBIG has no specification: its button is disabled and drawn
    // greyed (on the toolkit its arrows are the style's, drawn in the
    // palette's disabled colours, unlike an enabled one's).
    EXPECT_FALSE(p->ButtonEnabled(2));
    EXPECT_TRUE(p->ButtonEnabled(5));
    if (Qt()) {
        using Part = ui::Canvas::Part;
        const ui::Size size{16, 16};
        for (Part part : {Part::arrow_up, Part::arrow_down, Part::button_face}) {
            const ui::Image on = qt->render(size, [&](ui::Canvas& c) {
                EXPECT_TRUE(c.standard_part(ui::Rect{0, 0, 16, 16}, part, true, false));
            });
            const ui::Image off = qt->render(size, [&](ui::Canvas& c) {
                EXPECT_TRUE(c.standard_part(ui::Rect{0, 0, 16, 16}, part, false, false));
            });
            ASSERT_FALSE(on.empty());
            if (part != Part::button_face) EXPECT_NE(on.pixels, off.pixels) << int(part);
        }
    }
}

TEST_P(MwLongListGadgets, ALongListsButtonsAndEdgeKeysFireGoEventsWithTheModifiers) {
    Make("L", "LONGLIST", {{"POS", "10,30"}, {"SIZE", "220,200"}}, 30);
    auto* p = dynamic_cast<MpLongList*>(GadgetPresentation(Gadget("L")));
    ASSERT_TRUE(p && p->List());
    ui::ListPeer* list = p->List();
    EXPECT_EQ(list->count(), 30);
    if (Qt()) {
        ui::QtWidgetState s;
        ASSERT_TRUE(ui::qt_peer_state(*list, &s));
        EXPECT_EQ(s.class_name, "QListView");
    }
    // The height is whole rows within the frame.
    const int row = p->FontMetrics().height;
    EXPECT_EQ((facade->get_window_rect_in_parent(p->Hwnd()).height() - 6) % row, 0);

    // Without a GO specification no button works; GODOWN enables its own.
    const ui::Rect down = p->Layout().buttons[5];
    const auto click = [&](const ui::Rect& r) {
        const ui::LParam at = ui::LParam(((r.top + r.bottom) / 2) << 16 | ((r.left + r.right) / 2));
        facade->post_message(p->Hwnd(), ui::WM_LBUTTONDOWN, 1, at);
        facade->post_message(p->Hwnd(), ui::WM_LBUTTONUP, 0, at);
    };
    click(down);
    EXPECT_EQ(Events(), Log{});
    for (const char* e : {"GODOWN", "GOUP", "GOTOP", "SELECT", "DESELECT"}) SetW({"Q", "G", "L", "EVENT", e}, e);
    EXPECT_TRUE(p->ButtonEnabled(5));
    EXPECT_FALSE(p->ButtonEnabled(1));
    EXPECT_FALSE(p->ButtonEnabled(3));
    click(down);
    EXPECT_EQ(Events(), (Log{"GODOWN"}));
    // A button keeps no focus: the list has it.
    EXPECT_EQ(facade->get_focus(), list->hwnd());

    // The caret on the last row shown: Down with Ctrl fires GODOWN.
    const int last = list->top_index() + list->rows_visible() - 1;
    ASSERT_GT(last, 0);
    list->user_click(last, {});
    EXPECT_EQ(Events(), (Log{"SELECT " + std::to_string(last + 1)}));
    facade->input_key(ui::VK_CONTROL, true, 0, false);
    Key(ui::VK_DOWN);
    facade->input_key(ui::VK_CONTROL, false, 0, false);
    EXPECT_EQ(Events(), (Log{"GODOWN KEY=CTRL"}));
    EXPECT_EQ(list->current(), last);
    // Higher up, Down only moves the caret (the selection with it);
    // Home always fires GOTOP.
    list->user_click(0, {});
    (void)Events();
    Key(ui::VK_DOWN);
    EXPECT_EQ(Events(), (Log{"DESELECT 1", "SELECT 2"}));
    EXPECT_EQ(list->current(), 1);
    Key(ui::VK_UP);
    (void)Events();
    Key(ui::VK_UP);
    Key(ui::VK_HOME);
    EXPECT_EQ(Events(), (Log{"GOUP KEY=", "GOTOP KEY="}));
}

// Alt with a mnemonic while the keyboard is in a list gadget (in the
// long list, its list) moves the focus to the gadget with that mnemonic.
TEST_P(MwLongListGadgets, AltWithAMnemonicLeavesEachListGadget) {
    Make("N", "TEXT", {{"POS", "250,30"}, {"SIZE", "100,24"}, {"TITLE", "&Name"}}, 0);
    const std::pair<const char*, const char*> kinds[] = {
        {"B", "LISTBUTTON"}, {"E", "LISTENTRY"}, {"Z", "ZLISTCOMBO"}, {"L", "LONGLIST"}};
    int y = 10;
    for (const auto& [name, type] : kinds) {
        Make(name, type, {{"POS", "10," + std::to_string(y)}, {"SIZE", "150,60"}}, 3);
        y += 70;
    }
    const ui::Hwnd field = GadgetPresentation(Gadget("N"))->FocusHwnd();
    for (const auto& [name, type] : kinds) {
        MpGadget* g = GadgetPresentation(Gadget(name));
        ASSERT_NE(g, nullptr) << type;
        ASSERT_TRUE(g->SetFocus()) << type;
        (void)Events();
        ASSERT_NE(facade->get_focus(), field) << type;
        facade->input_key(ui::VK_MENU, true);
        facade->input_key('N', true, 'n');
        facade->input_key('N', false);
        facade->input_key(ui::VK_MENU, false);
        (void)Events();
        EXPECT_EQ(facade->get_focus(), field) << "Alt+N from " << type;
    }
}

// M kills a choice of a list gadget the user picked: what the back end's
// control then shows chosen, what VALUE reads, and what the user's next
// pick of the second row fires.
struct KilledChoiceCase {
    const char* what;
    const char* killed;  // the choice M kills; empty: CHOICE, then 5 and 6 come
    int shown;
    const char* value;   // a LISTENTRY's or ZLISTCOMBO's VALUE is its field's text
    const char* entry_value;
    std::vector<std::string> fired;
};

// The control agrees with the model: the picked choice killed leaves no
// row shown chosen (the toolkit's controls chose the next row unseen, and
// took a click on it for no change); a choice killed above it leaves it
// chosen in its new row; every choice killed leaves none.
TEST_P(MwLongListGadgets, AKilledChoiceLeavesTheControlShowingWhatValueSays) {
    const std::vector<KilledChoiceCase> cases = {
        {"the picked choice", "2", -1, "", "Row 2", {"SELECT 3"}},
        {"a choice above it", "1", 0, "2", "Row 2", {"DESELECT 2", "SELECT 3"}},
        {"every choice", "", -1, "", "Row 2", {"SELECT 6"}},
    };
    for (const char* type : {"LIST", "LONGLIST", "LISTBUTTON", "LISTENTRY", "ZLISTCOMBO"}) {
        for (const KilledChoiceCase& c : cases) {
            SCOPED_TRACE(std::string(type) + ", " + c.what);
            Make("K", type, {{"POS", "10,30"}, {"SIZE", "150,120"}}, 4);
            SetW({"Q", "G", "K", "EVENT", "SELECT"}, "SELECT");
            SetW({"Q", "G", "K", "EVENT", "DESELECT"}, "DESELECT");
            ui::ComboPeer* combo = nullptr;
            ui::ListPeer* list = nullptr;
            MpGadget* g = GadgetPresentation(Gadget("K"));
            if (auto* b = dynamic_cast<MpListButton*>(g)) combo = b->Peer();
            if (auto* e = dynamic_cast<MpListEntry*>(g)) combo = e->Peer();
            if (auto* l = dynamic_cast<MpLongList*>(g)) list = l->List();
            if (auto* l = dynamic_cast<MpListBox*>(g)) list = l->Peer();
            ASSERT_TRUE(combo || list);
            const bool field = std::string(type) == "LISTENTRY" || std::string(type) == "ZLISTCOMBO";
            const auto pick = [&](int row) {
                if (combo) combo->user_choose(row);
                else list->user_click(row, {});
                return Events();
            };
            const auto shown = [&] {
                if (combo) return combo->current();
                const std::vector<int> rows = list->selected_items();
                return rows.empty() ? -1 : rows.size() == 1 ? rows[0] : -2;
            };
            // VALUE as M reads it: a list's selected choices in order.
            const auto value = [&] {
                if (combo) return GetW({"Q", "G", "K", "VALUE"});
                std::string out, key;
                for (;;) {
                    std::vector<std::string_view> subs = {"Q", "G", "K", "VALUE", key};
                    std::string next;
                    MwOrder(4, subs.data(), int(subs.size()), 1, &next);
                    if (next.empty()) return out;
                    out += (out.empty() ? "" : ";") + next;
                    key = next;
                }
            };
            EXPECT_EQ(pick(1), (Log{"SELECT 2"}));
            ASSERT_EQ(shown(), 1);
            Command([&] {
                if (*c.killed) {
                    const std::string_view choice[] = {"Q", "G", "K", "CHOICE", c.killed};
                    MwKill(4, choice, 5);
                } else {
                    const std::string_view choices[] = {"Q", "G", "K", "CHOICE"};
                    MwKill(4, choices, 4);
                    SetW({"Q", "G", "K", "CHOICE", "5"}, "Row 5");
                    SetW({"Q", "G", "K", "CHOICE", "6"}, "Row 6");
                }
            });
            EXPECT_EQ(Events(), Log{});
            EXPECT_EQ(shown(), c.shown);
            EXPECT_EQ(value(), field ? c.entry_value : c.value);
            if (field) EXPECT_EQ(combo->edit_text(), c.entry_value);
            EXPECT_EQ(pick(1), c.fired);
            EXPECT_EQ(shown(), 1);
            const std::string_view gadget[] = {"Q", "G", "K"};
            MwKill(4, gadget, 3);
        }
    }
}

// The wheel turned over a LISTBUTTON or a ZNUM: without the keyboard the
// gadget takes neither the keyboard nor the wheel, so its value stays and
// nothing fires (the toolkit's box took the keyboard and changed its
// choice under a user scrolling the form); with the keyboard it steps.
TEST_P(MwLongListGadgets, TheWheelChangesAListButtonOrANumberOnlyWithTheKeyboard) {
    struct Case {
        const char* type;
        bool focused;
        int notches;  // positive up
        std::size_t fired;
        const char* value;
    };
    const Case cases[] = {
        {"LISTBUTTON", false, -2, 0, "1"}, {"LISTBUTTON", false, 2, 0, "1"}, {"ZNUM", false, 2, 0, "5"},
        {"ZNUM", false, -1, 0, "5"},        {"LISTBUTTON", true, -2, 2, "3"}, {"ZNUM", true, 2, 1, "7"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.type) + (c.focused ? " with" : " without") + " the keyboard, " +
                     std::to_string(c.notches));
        Make("T", "TEXT", {{"POS", "10,200"}, {"SIZE", "100,24"}}, 0);
        if (std::string(c.type) == "ZNUM")
            Make("K", c.type, {{"POS", "10,30"}, {"SCROLLRANGE", "0,30"}, {"VALUE", "5"}}, 0);
        else
            Make("K", c.type, {{"POS", "10,30"}, {"SIZE", "150,120"}, {"VALUE", "1"}}, 4);
        SetW({"Q", "G", "K", "EVENT", "SELECT"}, "SELECT");
        if (std::string(c.type) != "ZNUM") SetW({"Q", "G", "K", "EVENT", "DESELECT"}, "DESELECT");
        MpGadget* g = GadgetPresentation(Gadget("K"));
        ui::ComboPeer* combo = nullptr;
        ui::SpinPeer* spin = nullptr;
        if (auto* b = dynamic_cast<MpListButton*>(g)) combo = b->Peer();
        if (auto* n = dynamic_cast<MpZNum*>(g)) spin = n->Peer();
        ASSERT_TRUE(combo || spin);
        ui::ControlPeer* peer = combo ? static_cast<ui::ControlPeer*>(combo) : spin;
        const ui::Hwnd text = GadgetPresentation(Gadget("T"))->Hwnd();
        ActivateOnDesktop(peer->hwnd());
        const ui::Hwnd keyboard = c.focused ? peer->hwnd() : text;
        facade->set_focus(keyboard);
        (void)Events();
        ASSERT_TRUE(combo ? combo->user_wheel(c.notches) : spin->user_wheel(c.notches));
        const Log fired = Events();
        EXPECT_EQ(fired.size(), c.fired) << ::testing::PrintToString(fired);
        EXPECT_EQ(GetW({"Q", "G", "K", "VALUE"}), c.value);
        EXPECT_EQ(facade->get_focus(), keyboard);
        for (const char* name : {"K", "T"}) {
            const std::string_view gadget[] = {"Q", "G", name};
            MwKill(4, gadget, 3);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(BothBackEnds, MwLongListGadgets, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? std::string("Toolkit") : std::string("Headless");
                         });

}  // namespace
}  // namespace zvk::mw
