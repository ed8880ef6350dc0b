// A table peer as a grid of cells (TBS_CELLS): the same user actions and
// the same notifications and reads on the headless state model and on the
// toolkit's views (under the display-free platform); and the grid state's
// own rules (scroll limits, rows inserted and removed, invariants).
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/grid_state.h"
#include "platform/ui/headless/headless_backend.h"
#include "platform/ui/peers.h"
#include "platform/ui/qt/qt_backend.h"
#include "platform/ui/qt/qt_peers.h"
#include "platform/ui/ui.h"

namespace zvk::ui {
namespace {

enum class Side { headless, toolkit };

std::string side_name(const ::testing::TestParamInfo<Side>& info) {
    return info.param == Side::headless ? "Headless" : "Toolkit";
}

constexpr std::uint32_t kId = 9;

// Cells "r.c"; a picture in cell (1,1).
class Cells : public TableModel {
  public:
    int row_count = 20, column_count = 8;
    Image dot = Image::filled(4, 4, 0xFFFF0000);
    int rows() const override { return row_count; }
    int columns() const override { return column_count; }
    std::string cell(int r, int c) const override { return std::to_string(r) + "." + std::to_string(c); }
    std::string header(int) const override { return "never shown"; }
    const Image* picture(int r, int c) const override { return r == 1 && c == 1 ? &dot : nullptr; }
};

class GridPeer : public ::testing::TestWithParam<Side> {
  protected:
    void SetUp() override {
        if (GetParam() == Side::headless) {
            backend_ = std::make_unique<HeadlessBackend>();
            factory_ = &headless_peer_factory();
        } else {
            setenv("QT_QPA_PLATFORM", "offscreen", 1);
            auto qt = QtBackend::connect(true);
            if (!qt) GTEST_SKIP() << "no toolkit";
            backend_ = std::move(qt);
            factory_ = &qt_peer_factory();
        }
        ui_ = std::make_unique<Ui>(*backend_);
        CreateParams p;
        p.style = WS_OVERLAPPED | WS_VISIBLE;
        p.rect = {100, 100, 600, 500};
        p.text = "owner";
        owner_ = ui_->create_window(p);
        ASSERT_NE(owner_, kNoWindow);
        // 4 columns of 64 and 5 rows of 16 (with their lines) fit whole
        // inside the border beside scroll bars 14 to 20 pixels wide.
        grid_ = factory_->table(*ui_, owner_, kId, Rect{10, 10, 10 + 302, 10 + 112},
                                WS_VISIBLE | WS_BORDER | TBS_CELLS);
        ASSERT_TRUE(grid_);
        ASSERT_TRUE(grid_->set_model(&cells_));
        ASSERT_TRUE(grid_->set_selection({0, 0, 0, 0}));
        notes();
    }
    void TearDown() override {
        grid_.reset();
        if (ui_ && ui_->is_window(owner_)) ui_->destroy_window(owner_);
    }
    // The owner's notifications, in order (focus ones left out).
    std::vector<std::string> notes() {
        backend_->wait(0);
        std::vector<std::string> out;
        Msg m;
        while (ui_->peek_message(m, 0, 0, 0, PM_REMOVE)) {
            if (m.hwnd != owner_ || m.message != WM_NOTIFY) {
                ui_->dispatch_message(m);
                continue;
            }
            switch (m.lparam) {
            case LVN_ITEMCHANGED: out.push_back("current"); break;
            case GVN_SELCHANGED: out.push_back("selection"); break;
            case GVN_SCROLLED: out.push_back("scrolled"); break;
            case NM_CLICK: out.push_back("click"); break;
            case NM_DBLCLK: out.push_back("double"); break;
            default: break;
            }
        }
        return out;
    }
    std::string where() const {
        CellRange s = grid_->selection();
        return std::to_string(grid_->current_row()) + "," + std::to_string(grid_->current_column()) + " [" +
               std::to_string(s.top) + "-" + std::to_string(s.bottom) + "," + std::to_string(s.left) + "-" +
               std::to_string(s.right) + "] top " + std::to_string(grid_->top_row()) + " left " +
               std::to_string(grid_->left_column());
    }

    std::unique_ptr<Backend> backend_;
    PeerFactory* factory_ = nullptr;
    std::unique_ptr<Ui> ui_;
    Hwnd owner_ = kNoWindow;
    Cells cells_;
    std::unique_ptr<TablePeer> grid_;
};

TEST_P(GridPeer, UserActionsMoveCurrentSelectionAndScrollWithNotificationsInOrder) {
    ASSERT_TRUE(grid_->set_fixed(1, 1));
    struct Step {
        const char* what;
        std::function<bool(TablePeer&)> act;
        std::string after;
        std::vector<std::string> notes;
    };
    const std::vector<Step> steps = {
        {"click a cell", [](TablePeer& g) { return g.user_click_cell(2, 2, {}); }, "2,2 [2-2,2-2] top 1 left 1",
         {"current", "selection", "click"}},
        {"click it again: nothing moves", [](TablePeer& g) { return g.user_click_cell(2, 2, {}); },
         "2,2 [2-2,2-2] top 1 left 1", {"click"}},
        {"shift click spans from the current cell", [](TablePeer& g) { return g.user_click_cell(4, 3, {true, false}); },
         "2,2 [2-4,2-3] top 1 left 1", {"selection", "click"}},
        {"shift down moves the far end", [](TablePeer& g) { return g.user_key(VK_DOWN, {true, false}); },
         "2,2 [2-5,2-3] top 2 left 1", {"selection", "scrolled"}},
        {"an arrow alone makes one cell", [](TablePeer& g) { return g.user_key(VK_LEFT, {}); },
         "2,1 [2-2,1-1] top 2 left 1", {"current", "selection"}},
        {"left stops at the frozen column", [](TablePeer& g) { return g.user_key(VK_LEFT, {}); },
         "2,1 [2-2,1-1] top 2 left 1", {}},
        {"ctrl end goes to the last cell", [](TablePeer& g) { return g.user_key(VK_END, {false, true}); },
         "19,7 [19-19,7-7] top 16 left 5", {"current", "selection", "scrolled"}},
        {"a click on a frozen row's cell selects the column",
         [](TablePeer& g) { return g.user_click_cell(0, 6, {}); }, "1,6 [1-19,6-6] top 16 left 5",
         {"current", "selection", "click"}},
        {"a click on a frozen column's cell selects the row",
         [](TablePeer& g) { return g.user_click_cell(17, 0, {}); }, "17,1 [17-17,1-7] top 16 left 5",
         {"current", "selection", "click"}},
        {"the corner selects every scrollable cell", [](TablePeer& g) { return g.user_click_cell(0, 0, {}); },
         "1,1 [1-19,1-7] top 16 left 5", {"current", "selection", "click"}},
        {"a drag from a cell out of view scrolls to it first",
         [](TablePeer& g) { return g.user_drag(2, 2, 3, 4); }, "2,2 [2-3,2-4] top 2 left 2",
         {"scrolled", "current", "selection", "selection"}},
        {"a double click", [](TablePeer& g) { return g.user_double_click(3, 3); }, "3,3 [3-3,3-3] top 2 left 2",
         {"current", "selection", "click", "double"}},
        {"the user scrolls", [](TablePeer& g) { return g.user_scroll(6, 3); }, "3,3 [3-3,3-3] top 6 left 3",
         {"scrolled"}},
        {"a key that is not the grid's", [](TablePeer& g) { return !g.user_key(VK_F1, {}); },
         "3,3 [3-3,3-3] top 6 left 3", {}},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        EXPECT_TRUE(s.act(*grid_));
        EXPECT_EQ(where(), s.after);
        EXPECT_EQ(notes(), s.notes);
    }
}

TEST_P(GridPeer, ProgramChangesReadBackWhatIsShownAndTellNobody) {
    ASSERT_TRUE(grid_->set_fixed(2, 1));
    EXPECT_EQ(grid_->fixed_rows(), 2);
    EXPECT_EQ(grid_->fixed_columns(), 1);
    // A first row inside the frozen area shows the first scrollable row;
    // one past the last page shows the last page.
    EXPECT_TRUE(grid_->set_top_row(0));
    EXPECT_EQ(grid_->top_row(), 2);
    EXPECT_TRUE(grid_->set_top_row(19));
    EXPECT_EQ(grid_->top_row(), 17) << "three scrollable rows fit under two frozen ones";
    EXPECT_TRUE(grid_->set_left_column(7));
    EXPECT_EQ(grid_->left_column(), 5);
    // Taller rows make the last page shorter.
    EXPECT_TRUE(grid_->set_row_height(18, 40));
    EXPECT_EQ(grid_->row_height(18), 40);
    EXPECT_EQ(grid_->top_row(), 17) << "still shows whole";
    EXPECT_TRUE(grid_->set_top_row(19));
    EXPECT_EQ(grid_->top_row(), 18);
    EXPECT_TRUE(grid_->set_column_width(3, 10));
    EXPECT_EQ(grid_->column_width(3), 10);
    EXPECT_TRUE(grid_->set_selection({5, 3, 6, 2}));
    EXPECT_EQ(grid_->selection(), (CellRange{5, 3, 6, 2})) << "the ends as given";
    EXPECT_TRUE(grid_->set_current_cell(0, 0));
    EXPECT_TRUE(grid_->set_grid_lines(false));
    EXPECT_FALSE(grid_->grid_lines());
    EXPECT_TRUE(grid_->set_border(false));
    EXPECT_FALSE(grid_->border());
    EXPECT_EQ(notes(), std::vector<std::string>{});
    // Refused: what the grid does not have.
    EXPECT_FALSE(grid_->set_fixed(20, 0)) << "no row left to scroll";
    EXPECT_FALSE(grid_->set_fixed(0, 8));
    EXPECT_FALSE(grid_->set_fixed(-1, 0));
    EXPECT_FALSE(grid_->set_selection({0, 20, 0, 0}));
    EXPECT_FALSE(grid_->set_selection({0, 0, -1, 0}));
    EXPECT_FALSE(grid_->set_current_cell(0, 8));
    EXPECT_FALSE(grid_->set_top_row(20));
    EXPECT_FALSE(grid_->set_row_height(20, 5));
    EXPECT_FALSE(grid_->set_column_width(0, -1));
    EXPECT_FALSE(grid_->user_click_cell(20, 0, {}));
    EXPECT_EQ(grid_->fixed_rows(), 2);
}

TEST_P(GridPeer, InsertedAndRemovedRowsCarryTheirHeightsAndTheSelection) {
    ASSERT_TRUE(grid_->set_row_height(3, 30));
    ASSERT_TRUE(grid_->set_selection({4, 5, 1, 1}));
    ASSERT_TRUE(grid_->set_current_cell(4, 1));
    cells_.row_count = 22;
    ASSERT_TRUE(grid_->rows_inserted(2, 2));
    EXPECT_EQ(grid_->row_height(5), 30);
    EXPECT_EQ(grid_->row_height(2), GridState::kDefaultRowHeight);
    EXPECT_EQ(grid_->selection(), (CellRange{6, 7, 1, 1}));
    EXPECT_EQ(grid_->current_row(), 6);
    cells_.row_count = 19;
    ASSERT_TRUE(grid_->rows_removed(0, 3));
    EXPECT_EQ(grid_->row_height(2), 30);
    EXPECT_EQ(grid_->selection(), (CellRange{3, 4, 1, 1}));
    // Fewer columns: the selection is taken in.
    cells_.column_count = 1;
    ASSERT_TRUE(grid_->model_changed());
    EXPECT_EQ(grid_->selection(), (CellRange{3, 4, 0, 0}));
    EXPECT_FALSE(grid_->rows_removed(18, 5)) << "past the end";
    EXPECT_EQ(notes(), std::vector<std::string>{});
}

TEST_P(GridPeer, EverySizeAtOnceIsLaidOutOnceAndChangedTextsKeepTheLayout) {
    ASSERT_TRUE(grid_->set_fixed(1, 0));
    ASSERT_TRUE(grid_->set_top_row(19));
    ASSERT_EQ(grid_->top_row(), 16);
    // (The columns still need the horizontal scroll bar.)
    std::vector<int> heights(20, 10), widths(8, 50);
    heights[19] = 50;
    widths[0] = 0;
    ASSERT_TRUE(grid_->set_sizes(heights, widths));
    EXPECT_EQ(notes(), std::vector<std::string>{}) << "sizes";
    for (int r : {0, 5, 18}) EXPECT_EQ(grid_->row_height(r), 10) << r;
    EXPECT_EQ(grid_->row_height(19), 50);
    EXPECT_EQ(grid_->column_width(0), 0);
    EXPECT_EQ(grid_->column_width(7), 50);
    // The first row shown is fitted to the new sizes as a row's own size
    // would: the last page now ends with the tall row.
    const int top = grid_->top_row();
    EXPECT_TRUE(grid_->set_row_height(19, 50));
    EXPECT_EQ(grid_->top_row(), top);
    EXPECT_EQ(notes(), std::vector<std::string>{}) << "a row";
    // Refused whole: a size for a row or column the model does not have, one
    // missing, or one below 0.
    const struct {
        const char* what;
        std::vector<int> heights, widths;
    } refused[] = {
        {"a row short", std::vector<int>(19, 12), std::vector<int>(8, 12)},
        {"a column too many", std::vector<int>(20, 12), std::vector<int>(9, 12)},
        {"a negative height", [] { std::vector<int> v(20, 12); v[3] = -1; return v; }(), std::vector<int>(8, 12)},
    };
    for (const auto& c : refused) {
        EXPECT_FALSE(grid_->set_sizes(c.heights, c.widths)) << c.what;
        EXPECT_EQ(grid_->row_height(19), 50) << c.what;
        EXPECT_EQ(grid_->column_width(7), 50) << c.what;
    }
    // Changed texts: nothing moves.
    const std::string before = where();
    EXPECT_TRUE(grid_->cells_changed());
    EXPECT_EQ(where(), before);
    EXPECT_EQ(grid_->row_height(19), 50);
    EXPECT_EQ(notes(), std::vector<std::string>{});
}

// The input a user gives the back end (on the headless one the pointer at
// a point of the screen and the keys to the window with the focus; on the
// toolkit its own events on the grid's views) reaches the grid as the
// window's messages, through the window procedure, on both alike: a press
// on a cell takes the focus and selects it, a drag extends, the release
// clicks; arrows move the current cell and Shift with an arrow the far
// end.  Whoever has the window procedure sees each message first, and a
// message it keeps never reaches the grid.
TEST_P(GridPeer, PointerAndKeysAsWindowInputMoveTheGrid) {
    ASSERT_TRUE(grid_->set_fixed(1, 1));
    // A cell's middle in the grid's window: inside the border, rows 16 and
    // columns 64 pixels with a line after each.
    auto at = [&](int row, int column) { return Point{1 + column * 65 + 30, 1 + row * 17 + 8}; };
    const bool toolkit = GetParam() == Side::toolkit;
    auto* headless = toolkit ? nullptr : static_cast<HeadlessBackend*>(backend_.get());
    auto* qt = toolkit ? static_cast<QtBackend*>(backend_.get()) : nullptr;
    bool shift = false;
    auto pointer = [&](QtBackend::Pointer what, Point p) {
        if (toolkit) return qt->send_pointer(grid_->hwnd(), p, what);
        const Point screen = ui_->client_to_screen(grid_->hwnd(), p);
        if (what == QtBackend::Pointer::press) headless->mouse_down(MK_LBUTTON, screen);
        else if (what == QtBackend::Pointer::release) headless->mouse_up(MK_LBUTTON, screen);
        else headless->mouse_move(screen);
    };
    auto press = [&](Point p) { pointer(QtBackend::Pointer::press, p); };
    auto drag = [&](Point p) { pointer(QtBackend::Pointer::drag, p); };
    auto release = [&](Point p) { pointer(QtBackend::Pointer::release, p); };
    auto key = [&](std::uint32_t vk, bool down) {
        if (vk == VK_SHIFT) shift = down;
        if (toolkit) return qt->send_key(grid_->hwnd(), vk, down, shift, false);
        if (down) headless->key_down(vk);
        else headless->key_up(vk);
    };
    // The window procedure in front of the grid's: what reaches it, and a
    // key it keeps.
    std::vector<std::string> seen;
    std::uint32_t kept_key = 0;
    WindowProc grid_proc = ui_->set_window_proc(grid_->hwnd(), [&](Hwnd h, std::uint32_t m, WParam w, LParam l) {
        switch (m) {
        case WM_LBUTTONDOWN: seen.push_back("down"); break;
        case WM_LBUTTONUP: seen.push_back("up"); break;
        case WM_LBUTTONDBLCLK: seen.push_back("double"); break;
        case WM_MOUSEMOVE:
            if (seen.empty() || seen.back() != "move") seen.push_back("move");
            break;
        case WM_KEYDOWN:
            if (w == VK_SHIFT) break;
            seen.push_back("key");
            if (w == kept_key) return LResult(0);
            break;
        default: break;
        }
        return grid_proc ? grid_proc(h, m, w, l) : ui_->def_window_proc(h, m, w, l);
    });
    struct Step {
        const char* what;
        std::function<void()> act;
        std::string after;
        std::vector<std::string> notes;
        std::vector<std::string> seen;
    };
    const std::vector<Step> steps = {
        {"a click on a cell",
         [&] {
             press(at(2, 2));
             release(at(2, 2));
         },
         "2,2 [2-2,2-2] top 1 left 1", {"current", "selection", "click"}, {"down", "up"}},
        {"a drag from a cell to another extends",
         [&] {
             press(at(1, 1));
             drag(at(2, 2));
             drag(at(3, 2));
             release(at(3, 2));
         },
         "1,1 [1-3,1-2] top 1 left 1", {"current", "selection", "selection"}, {"down", "move", "up"}},
        {"a press on the grid's border is no cell's",
         [&] {
             press(Point{0, 0});
             release(Point{0, 0});
         },
         "1,1 [1-3,1-2] top 1 left 1", {}, {"down", "up"}},
        {"down moves the current cell",
         [&] {
             key(VK_DOWN, true);
             key(VK_DOWN, false);
         },
         "2,1 [2-2,1-1] top 1 left 1", {"current", "selection"}, {"key"}},
        {"shift and right move the far end",
         [&] {
             key(VK_SHIFT, true);
             for (int i = 0; i < 2; ++i) {
                 key(VK_RIGHT, true);
                 key(VK_RIGHT, false);
             }
             key(VK_SHIFT, false);
         },
         "2,1 [2-2,1-3] top 1 left 1", {"selection", "selection"}, {"key", "key"}},
        {"a key the window procedure keeps moves nothing",
         [&] {
             kept_key = VK_UP;
             key(VK_UP, true);
             key(VK_UP, false);
         },
         "2,1 [2-2,1-3] top 1 left 1", {}, {"key"}},
        {"a key that is not the grid's moves nothing",
         [&] {
             key(VK_F1 + 1, true);
             key(VK_F1 + 1, false);
         },
         "2,1 [2-2,1-3] top 1 left 1", {}, {"key"}},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        seen.clear();
        s.act();
        // The input is queued: taking the notifications handles it.
        const std::vector<std::string> told = notes();
        EXPECT_EQ(where(), s.after);
        EXPECT_EQ(told, s.notes);
        EXPECT_EQ(seen, s.seen);
    }
    EXPECT_EQ(ui_->get_focus(), grid_->hwnd());
    ui_->set_window_proc(grid_->hwnd(), std::move(grid_proc));
}

// A grid with the focus goes on its own, or with its owner window while
// it stays: the events its frame and views get as they go reach nothing
// that has gone (the sanitizer build checks every access and downcast).
TEST_P(GridPeer, GoesWithTheFocusOnItsOwnOrWithItsOwner) {
    for (const bool owner_first : {false, true}) {
        SCOPED_TRACE(owner_first ? "owner first" : "grid first");
        if (!grid_) {
            grid_ = factory_->table(*ui_, owner_, kId, Rect{10, 10, 10 + 302, 10 + 112},
                                    WS_VISIBLE | WS_BORDER | TBS_CELLS);
            ASSERT_TRUE(grid_);
            ASSERT_TRUE(grid_->set_model(&cells_));
        }
        ui_->set_focus(grid_->hwnd());
        notes();
        EXPECT_EQ(ui_->get_focus(), grid_->hwnd());
        if (owner_first) {
            ui_->destroy_window(owner_);
            notes();
            EXPECT_EQ(grid_->hwnd(), kNoWindow);
        }
        grid_.reset();
        notes();
    }
}

// A font that underlines and strikes out reaches the toolkit's cells.
TEST_P(GridPeer, UnderlineAndStrikeOutOfTheFontReachTheCells) {
    FontSpec f{"DejaVu Sans Mono", 10};
    f.underline = true;
    f.strikeout = true;
    ASSERT_TRUE(grid_->set_font(f));
    ASSERT_NE(grid_->font(), nullptr);
    EXPECT_TRUE(grid_->font()->underline);
    EXPECT_TRUE(grid_->font()->strikeout);
    if (GetParam() == Side::headless) return;
    QtWidgetState shown;
    ASSERT_TRUE(qt_peer_state(*grid_, &shown));
    EXPECT_TRUE(shown.underline);
    EXPECT_TRUE(shown.strikeout);
    f.strikeout = false;
    ASSERT_TRUE(grid_->set_font(f));
    ASSERT_TRUE(qt_peer_state(*grid_, &shown));
    EXPECT_TRUE(shown.underline);
    EXPECT_FALSE(shown.strikeout);
}

INSTANTIATE_TEST_SUITE_P(Sides, GridPeer, ::testing::Values(Side::headless, Side::toolkit), side_name);

TEST(GridState, HoldsItsInvariantsThroughEveryOperation) {
    GridState g;
    const Size area{200, 100};
    bool refused = false;
    g.set_counts(10, 6);
    ASSERT_TRUE(g.check_invariants());
    ASSERT_TRUE(g.set_fixed(2, 1));
    g.click(9, 5, {}, area, refused);
    EXPECT_TRUE(g.check_invariants());
    g.set_counts(3, 2);  // the current cell and the view go with the rows
    EXPECT_TRUE(g.check_invariants());
    EXPECT_EQ(g.current_row(), 2);
    g.remove_rows(0, 3);
    EXPECT_TRUE(g.check_invariants());
    EXPECT_EQ(g.rows(), 0);
    g.key(VK_DOWN, {}, area, refused);
    EXPECT_TRUE(refused) << "no cell to move to";
    g.insert_rows(0, 4);
    EXPECT_TRUE(g.check_invariants());
    int row = -1, column = -1;
    ASSERT_TRUE(g.cell_at(70, 20, row, column));
    EXPECT_EQ(row, 1);
    EXPECT_EQ(column, 1);
    EXPECT_FALSE(g.cell_at(5000, 5, row, column));
}

}  // namespace
}  // namespace zvk::ui
