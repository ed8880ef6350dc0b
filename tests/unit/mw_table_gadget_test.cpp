// The TABLE gadget on the headless window layer with the real grid control
// (its library registered in the test's own settings): the user's click on
// the grid's table peer comes back as the selection, SELECT and ZSELECT
// with their cells and CHANGED; the font M sets is read back as the grid
// keeps it; FRAMED 0 takes the grid's border at creation; a table shown
// while its window is hidden shows with the window.
#include <filesystem>
#include <gtest/gtest.h>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

#include "base/errors.h"
#include "mwapi/gadgets/gadget_types.h"
#include "mwapi/gadgets/table_presentation.h"
#include "mwapi/model/bridge.h"
#include "mwapi/model/error_state.h"
#include "mwapi/model/keywords.h"
#include "mwapi/model/model.h"
#include "mwapi/windows/app_window_presentation.h"
#include "mwapi/windows/ui_layer.h"
#include "platform/com/activation.h"
#include "platform/settings.h"
#include "platform/ui/peers.h"
#include "tests/unit/mw_scripted_backend.h"

namespace zvk::mw {
namespace {

using namespace zvk::com;

// The headless peers, the last table peer made noted.
class SpyFactory : public ui::PeerFactory {
  public:
    ui::PeerFactory& in = ui::headless_peer_factory();
    ui::TablePeer* table_made = nullptr;
#define PASS(kind, name, ...)                                                                               \
    std::unique_ptr<ui::kind> name(ui::Ui& ui, ui::Hwnd parent, std::uint32_t id, ui::Rect rect,             \
                                   std::uint32_t style __VA_ARGS__) override
    PASS(ButtonPeer, button, , const std::string& text) { return in.button(ui, parent, id, rect, style, text); }
    PASS(EditPeer, edit) { return in.edit(ui, parent, id, rect, style); }
    PASS(ListPeer, list_box) { return in.list_box(ui, parent, id, rect, style); }
    PASS(ComboPeer, combo_box) { return in.combo_box(ui, parent, id, rect, style); }
    PASS(StaticPeer, static_text, , const std::string& text) {
        return in.static_text(ui, parent, id, rect, style, text);
    }
    PASS(ScrollBarPeer, scroll_bar) { return in.scroll_bar(ui, parent, id, rect, style); }
    PASS(SpinPeer, spin_box) { return in.spin_box(ui, parent, id, rect, style); }
    PASS(DatePeer, date_field) { return in.date_field(ui, parent, id, rect, style); }
    PASS(TabBarPeer, tab_bar) { return in.tab_bar(ui, parent, id, rect, style); }
    PASS(TablePeer, table) {
        auto p = in.table(ui, parent, id, rect, style);
        table_made = p.get();
        return p;
    }
#undef PASS
    std::unique_ptr<ui::MenuBarPeer> menu_bar(ui::Ui& ui, ui::Hwnd parent, std::uint32_t id, ui::Rect rect) override {
        return in.menu_bar(ui, parent, id, rect);
    }
    std::unique_ptr<ui::PopupMenuPeer> popup_menu(ui::Ui& ui, ui::Hwnd owner) override {
        return in.popup_menu(ui, owner);
    }
    std::unique_ptr<ui::ToolBarPeer> tool_bar(ui::Ui& ui, ui::Hwnd parent, std::uint32_t id, ui::Rect rect) override {
        return in.tool_bar(ui, parent, id, rect);
    }
    std::unique_ptr<ui::StatusBarPeer> status_bar(ui::Ui& ui, ui::Hwnd parent, std::uint32_t id,
                                                  ui::Rect rect) override {
        return in.status_bar(ui, parent, id, rect);
    }
    std::unique_ptr<ui::MdiAreaPeer> mdi_area(ui::Ui& ui, ui::Hwnd parent, std::uint32_t id, ui::Rect rect) override {
        return in.mdi_area(ui, parent, id, rect);
    }
    std::unique_ptr<ui::ToolTipPeer> tool_tip(ui::Ui& ui, ui::Hwnd owner) override { return in.tool_tip(ui, owner); }
};

class SpyBackend : public test::ScriptedBackend {
  public:
    ui::PeerFactory* peer_factory() override { return &spy; }
    SpyFactory spy;
};

class MwTableGrid : public ::testing::Test {
  protected:
    void SetUp() override {
        root = std::filesystem::temp_directory_path() / ("zvk_mw_table_" + std::to_string(::getpid()));
        std::filesystem::remove_all(root);
        std::filesystem::create_directories(root);
        zvk::settings_set_root(root.string());
        // The grid's library registers itself through the settings the
        // environment names.
        ::setenv("ZVK_SETTINGS", root.c_str(), 1);
        ASSERT_EQ(register_server_library(GRID_MODULE, false), S_OK);
        RegisterWindowPresentations();
        RegisterGadgetTypes();
        MwStart(&ui);
        SetW({"W", "POS"}, "0,0");
        SetW({"W", "SIZE"}, "400,300");
        MModel::Get().Loop().SetExec([this](std::string_view callback, const std::string_view*) {
            MQEvent* e = MModel::Get().Loop().GetCurrentEvent();
            std::string line(callback);
            for (int id : {kw::ROW, kw::COL, kw::ZTOPROW, kw::ZBOTTOMROW, kw::ZLEFTCOL, kw::ZRIGHTCOL})
                if (e->HasAttr(id)) {
                    line += ' ';
                    e->GetAttr(id, line);
                }
            line += " VALUE=" + GetW({"W", "G", "T", "VALUE"}) + " CHANGED=" + GetW({"W", "G", "T", "CHANGED"});
            log.push_back(line);
            return true;
        });
    }
    void TearDown() override {
        MModel::Stop();
        SetPresentationFactory(etype::APPLICATION, nullptr);
        SetPresentationFactory(etype::DISPLAY, nullptr);
        zvk::settings_set_root("");
        ::unsetenv("ZVK_SETTINGS");
        std::filesystem::remove_all(root);
    }
    static void SetW(std::vector<std::string_view> subs, std::string_view value) {
        try {
            MwSet(4, subs.data(), int(subs.size()), value);
        } catch (const MError& e) {
            std::string ref;
            for (auto s : subs) (ref += s) += ',';
            ADD_FAILURE() << "error " << e.cls << "," << e.code << " at " << ref << " "
                          << MModel::Get().Errors().Reference();
        }
    }
    static std::string GetW(std::vector<std::string_view> subs) {
        std::string out;
        if (!MwGet(4, subs.data(), int(subs.size()), &out)) return "<none>";
        return out;
    }
    static MpTable* Presentation(const char* window, const char* name) {
        std::size_t at;
        MElementList& list = MModel::Get().Roots().windows;
        if (!list.Find(window, &at)) return nullptr;
        MElementRef g = FindGadget(list.At(at), name);
        return g.IsValid() ? dynamic_cast<MpTable*>(GadgetPresentation(g)) : nullptr;
    }
    // Makes table T of window `w` in one command with its POS and more.
    static void Make(std::string_view w, std::vector<std::pair<std::string_view, std::string_view>> more = {}) {
        static const int command = 0;
        MwHold(&command);
        SetW({w, "G", "T", "TYPE"}, "TABLE");
        SetW({w, "G", "T", "POS"}, "0,0");
        for (const auto& [name, value] : more) SetW({w, "G", "T", name}, value);
        MwHold(nullptr);
        try {
            MwCommandEnd(&command, false);
        } catch (const MError& e) {
            ADD_FAILURE() << "error " << e.cls << "," << e.code << " " << MModel::Get().Errors().Reference();
        }
    }
    // A table T of rows a, b, c and columns x, y with two cells.
    void MakeTable() {
        Make("W", {{"SIZE", "300,200"}});
        for (const char* r : {"a", "b", "c"}) SetW({"W", "G", "T", "ROW", r}, "");
        for (const char* c : {"x", "y"}) SetW({"W", "G", "T", "COL", c}, "");
        SetW({"W", "G", "T", "CHOICE", "b", "y"}, "by");
        SetW({"W", "G", "T", "CHOICE", "c", "y"}, "cy");
    }
    // Runs an action inside an ESTART, as input comes while M waits.
    void During(std::function<void()> action) {
        backend.next = std::move(action);
        const int one = 1;
        MwEstart(&one, "");
    }
    std::string Range() {
        std::string s;
        for (const char* k : {"ZTOPROW", "ZBOTTOMROW", "ZLEFTCOL", "ZRIGHTCOL"}) s += GetW({"W", "G", "T", "ZSELRANGE", k});
        return s;
    }

    std::filesystem::path root;
    SpyBackend backend;
    ui::Ui ui{backend};
    std::vector<std::string> log;
};

TEST_F(MwTableGrid, TheUsersClickOnTheGridSelectsAndFiresItsEvents) {
    MakeTable();
    for (const char* e : {"SELECT", "DESELECT", "ZSELECT", "ZDESELECT"}) SetW({"W", "G", "T", "EVENT", e}, e);
    ui::TablePeer* peer = backend.spy.table_made;
    ASSERT_NE(peer, nullptr);
    MpTable* p = Presentation("W", "T");
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(ui.get_parent(peer->hwnd()), p->Hwnd());
    EXPECT_EQ(Range(), "aaxx");
    EXPECT_EQ(GetW({"W", "G", "T", "CHANGED"}), "0");

    // A click on b,y: b,y selected (a cell with text), then the range;
    // CHANGED is 1.
    During([&] { ASSERT_TRUE(peer->user_click_cell(1, 1, {})); });
    EXPECT_EQ(log, (std::vector<std::string>{"ZDESELECT a a x x VALUE=1 CHANGED=1", "SELECT b y VALUE=1 CHANGED=1",
                                             "ZSELECT b b y y VALUE=1 CHANGED=1"}));
    // Back to c,y: b,y deselected.
    log.clear();
    During([&] { ASSERT_TRUE(peer->user_click_cell(2, 1, {})); });
    EXPECT_EQ(log, (std::vector<std::string>{"DESELECT b y VALUE=1 CHANGED=1", "ZDESELECT b b y y VALUE=1 CHANGED=1",
                                             "SELECT c y VALUE=1 CHANGED=1", "ZSELECT c c y y VALUE=1 CHANGED=1"}));
    log.clear();
    During([&] { ASSERT_TRUE(peer->user_click_cell(1, 1, {})); });
    EXPECT_EQ(Range(), "bbyy");

    // Shift and click widens the range to c,y: c,y alone is new.
    log.clear();
    During([&] { ASSERT_TRUE(peer->user_click_cell(2, 1, {true, false})); });
    EXPECT_EQ(log, (std::vector<std::string>{"ZDESELECT b b y y VALUE=2 CHANGED=1", "SELECT c y VALUE=2 CHANGED=1",
                                             "ZSELECT b c y y VALUE=2 CHANGED=1"}));
    EXPECT_EQ(Range(), "bcyy");

    // While CANCHANGE is 0 a click changes nothing and fires nothing.
    SetW({"W", "G", "T", "CANCHANGE"}, "0");
    log.clear();
    During([&] { (void)peer->user_click_cell(0, 0, {}); });
    EXPECT_EQ(log, std::vector<std::string>{});
    EXPECT_EQ(Range(), "bcyy");
}

// The pointer on the grid: PDOWN, CLICK and PUP name the row and the column
// under it (an empty ROW below the last row), around the selection the
// press makes; PMOVE names neither; a press takes the focus (FOCUS) and
// the keys then reach the grid.
TEST_F(MwTableGrid, PointerEventsNameTheRowAndColumnUnderThePointer) {
    MakeTable();
    for (const char* e : {"PDOWN", "PUP", "CLICK", "PMOVE", "ZSELECT", "FOCUS"}) SetW({"W", "G", "T", "EVENT", e}, e);
    MpTable* p = Presentation("W", "T");
    ASSERT_NE(p, nullptr);
    const ui::Hwnd cells = p->InputWindow();
    ASSERT_NE(cells, p->Hwnd()) << "the grid shows its cells in a window of its own";
    // A point inside a cell (a row or column index past the last: below
    // or right of it), inside the border, with a line after each cell.
    auto at = [&](int row, int col) {
        int x = 1, y = 1;
        for (int c = 0; c < col; ++c) x += p->GetColWidthAt(c) + 1;
        for (int r = 0; r < row; ++r) y += p->GetRowHeightAt(r) + 1;
        return ui.client_to_screen(cells, ui::Point{x + 2, y + 2});
    };
    During([&] { backend.click(ui::MK_LBUTTON, at(1, 1)); });
    EXPECT_EQ(log, (std::vector<std::string>{"FOCUS VALUE=0 CHANGED=0", "PDOWN b y VALUE=0 CHANGED=0",
                                             "ZSELECT b b y y VALUE=1 CHANGED=1", "CLICK b y VALUE=1 CHANGED=1",
                                             "PUP b y VALUE=1 CHANGED=1"}));
    EXPECT_EQ(Range(), "bbyy");
    EXPECT_EQ(ui.get_focus(), cells);

    // Below the last row: no row, the column under the pointer; the
    // selection stays.
    log.clear();
    During([&] { backend.click(ui::MK_LBUTTON, at(3, 0)); });
    EXPECT_EQ(log, (std::vector<std::string>{"PDOWN  x VALUE=1 CHANGED=1", "CLICK  x VALUE=1 CHANGED=1",
                                             "PUP  x VALUE=1 CHANGED=1"}));
    EXPECT_EQ(Range(), "bbyy");

    // A move names no cell.
    log.clear();
    During([&] { backend.mouse_move(at(0, 0)); });
    EXPECT_EQ(log, (std::vector<std::string>{"PMOVE VALUE=1 CHANGED=1"}));

    // The keys reach the grid: down moves the selection to c,y.
    log.clear();
    During([&] { backend.key_press(ui::VK_DOWN); });
    EXPECT_EQ(log, (std::vector<std::string>{"ZSELECT c c y y VALUE=1 CHANGED=1"}));
    EXPECT_EQ(Range(), "ccyy");
}

// A press on a column the grid shows in part at its right edge scrolls it
// into view at the press: CLICK names the cell that was pressed, as PDOWN
// and the selection do, not the one under the pointer after the scroll
// (capture's end on the way included).
TEST_F(MwTableGrid, AClickNamesTheCellPressedWhenThePressScrollsTheGrid) {
    Make("W", {{"SIZE", "200,150"}});
    for (int r = 0; r < 40; ++r) SetW({"W", "G", "T", "ROW", "r" + std::to_string(r)}, "");
    for (const char* c : {"c0", "c1", "c2", "c3", "c4", "c5"}) SetW({"W", "G", "T", "COL", c}, "");
    for (const char* e : {"PDOWN", "CLICK"}) SetW({"W", "G", "T", "EVENT", e}, e);
    MpTable* p = Presentation("W", "T");
    ASSERT_NE(p, nullptr);
    const ui::Hwnd cells = p->InputWindow();
    const int width = ui.get_client_rect(cells).width();
    // The column cut by the right edge, and a point in its shown part.
    int x = 1, col = 0;
    while (col < 6 && x + p->GetColWidthAt(col) + 1 <= width) x += p->GetColWidthAt(col++) + 1;
    ASSERT_LT(col, 5) << "a column after it to scroll to";
    ASSERT_LT(x + 2, width);
    const std::string name = "c" + std::to_string(col);
    // In the first row shown.
    const std::string row = GetW({"W", "G", "T", "TOPSHOW"});
    During([&] { backend.click(ui::MK_LBUTTON, ui.client_to_screen(cells, ui::Point{x + 2, 3})); });
    EXPECT_EQ(log, (std::vector<std::string>{"PDOWN " + row + " " + name + " VALUE=0 CHANGED=0",
                                             "CLICK " + row + " " + name + " VALUE=0 CHANGED=1"}));
    EXPECT_NE(GetW({"W", "G", "T", "LEFTSHOW"}), "c0") << "the press scrolled the grid";
    EXPECT_EQ(Range(), row + row + name + name);
}

// A table made hidden keeps its title beside the grid in the window's
// view (not inside the grid's window), hidden with it, and both show as it
// shows.
TEST_F(MwTableGrid, AHiddenTablesTitleStandsInTheWindowsView) {
    Make("W", {{"TITLE", "Sums"}, {"VISIBLE", "0"}});
    MpTable* p = Presentation("W", "T");
    ASSERT_NE(p, nullptr);
    const ui::Hwnd title = p->GetTitleWnd();
    ASSERT_NE(title, ui::kNoWindow);
    EXPECT_EQ(ui.get_parent(title), ui.get_parent(p->Hwnd()));
    EXPECT_FALSE(ui.is_window_visible(title));
    EXPECT_FALSE(ui.is_window_visible(p->Hwnd()));
    SetW({"W", "G", "T", "VISIBLE"}, "1");
    EXPECT_TRUE(ui.is_window_visible(title));
    EXPECT_TRUE(ui.is_window_visible(p->Hwnd()));
    EXPECT_EQ(ui.get_parent(title), ui.get_parent(p->Hwnd()));
}

TEST_F(MwTableGrid, FontFramedAndAShowThatWaitsForTheWindow) {
    Make("W", {{"FRAMED", "0"}});
    MpTable* p = Presentation("W", "T");
    ASSERT_NE(p, nullptr);
    ASSERT_NE(p->Grid(), nullptr);
    // FRAMED 0: the grid has no border.
    Variant border{};
    DispParams none{};
    ASSERT_EQ(p->Grid()->Invoke(26, DISPATCH_PROPERTYGET, nullptr, 0, &border), S_OK);
    EXPECT_EQ(border.i2, 0);

    // The font goes to the grid and comes back as the grid keeps it.
    SetW({"W", "G", "T", "FSIZE"}, "14");
    SetW({"W", "G", "T", "FSTYLE"}, "ITALIC");
    EXPECT_EQ(p->Grid()->GetFontSize(), 14.0f);
    EXPECT_TRUE(p->Grid()->GetFontItalic());
    EXPECT_EQ(GetW({"W", "G", "T", "FSIZE"}), "14");
    EXPECT_EQ(GetW({"W", "G", "T", "FSTYLE"}), "ITALIC");
    SetW({"W", "G", "T", "FFACE"}, "NoSuchFace");
    EXPECT_EQ(GetW({"W", "G", "T", "FFACE"}), p->Grid()->GetFontName());
    EXPECT_NE(GetW({"W", "G", "T", "FFACE"}), "NoSuchFace");
    // A fractional size the grid reports reads back as whole points.
    ASSERT_EQ(p->Grid()->SetFontSize(10.5f), S_OK);
    SetW({"W", "G", "T", "FSTYLE"}, "BOLD");
    EXPECT_EQ(GetW({"W", "G", "T", "FSIZE"}), "10");
    // The gadget's width and height in the grid's twips and back.
    ASSERT_NE(p->Sync(), nullptr);
    p->ApplyRowHeight(0, 0);
    EXPECT_EQ(p->Grid()->GetRowHeight(0), p->Sync()->PixelsToTwips(1, true));

    // A table shown while its window is hidden shows with the window.
    SetW({"H", "VISIBLE"}, "0");
    Make("H");
    MpTable* h = Presentation("H", "T");
    ASSERT_NE(h, nullptr);
    EXPECT_TRUE(h->ShowPending());
    EXPECT_FALSE(ui.is_window_visible(h->Hwnd()));
    SetW({"H", "VISIBLE"}, "1");
    EXPECT_FALSE(h->ShowPending());
    EXPECT_TRUE(ui.is_window_visible(h->Hwnd()));
    (void)none;
}

// In an MDI child a table stands with the child's other gadgets (in the
// pane they scroll in), whether it is made before or after them: the
// point at its middle is the table's.
TEST_F(MwTableGrid, ATableInAnMdiChildShowsWhetherMadeBeforeOrAfterAnotherGadget) {
    SetW({"F", "TYPE"}, "ZMDI");
    SetW({"F", "POS"}, "0,0");
    SetW({"F", "SIZE"}, "700,500");
    for (const char* child : {"LT", "TL"}) {
        static const int command = 0;
        MwHold(&command);
        SetW({child, "TYPE"}, "ZMDICHILD");
        SetW({child, "PARENT"}, "F");
        SetW({child, "SIZE"}, "400,300");
        MwHold(nullptr);
        MwCommandEnd(&command, true);
        auto label = [&] {
            MwHold(&command);
            SetW({child, "G", "L", "TYPE"}, "LABEL");
            SetW({child, "G", "L", "POS"}, "10,220");
            SetW({child, "G", "L", "TITLE"}, "Rows");
            MwHold(nullptr);
            MwCommandEnd(&command, true);
        };
        // LT: the label first; TL: the table first.
        if (child[0] == 'L') label();
        Make(child, {{"SIZE", "300,200"}});
        if (child[0] == 'T') label();
        MpTable* p = Presentation(child, "T");
        ASSERT_NE(p, nullptr) << child;
        EXPECT_EQ(GetW({child, "G", "T", "VISIBLE"}), "1") << child;
        std::size_t at;
        ASSERT_TRUE(MModel::Get().Roots().windows.Find(child, &at));
        MpWindow* l = WindowPresentation(FindGadget(MModel::Get().Roots().windows.At(at), "L"));
        ASSERT_NE(l, nullptr) << child;
        EXPECT_EQ(ui.get_parent(p->Hwnd()), ui.get_parent(l->Hwnd())) << child;
        EXPECT_TRUE(ui.is_window_visible(p->Hwnd())) << child;
        const ui::Rect r = ui.get_window_rect(p->Hwnd());
        const ui::Hwnd hit = ui.window_from_point(ui::Point{(r.left + r.right) / 2, (r.top + r.bottom) / 2});
        EXPECT_TRUE(hit == p->Hwnd() || ui.is_child_of(p->Hwnd(), hit)) << child << " shows " << hit;
    }
}

}  // namespace
}  // namespace zvk::mw
