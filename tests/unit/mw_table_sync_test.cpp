// The TABLE gadget's model and its grid synchronisation, on an in-memory
// grid: random sequences of M changes applied one command at a time give
// the grid the table describes (checked cell by cell) and the same grid a
// rebuild from scratch gives; the edge cases of removing the last column,
// moving columns, frozen headers, selection requests and scrolling; the
// 16-bit limit of rows and columns.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "mwapi/gadgets/table_sync.h"
#include "mwapi/model/keywords.h"
#include "mwapi/model/table_gadget.h"
#include "tests/unit/mw_fake_grid.h"

namespace zvk::mw {
namespace {

using test::FakeGrid;

// 96 pixels per inch; a units amount "n" or "n,CHAR" is n × 8 pixels
// across and n × 16 down.  The sizes the synchronisation works out reach
// the grid through the host, as the presentation puts them (each one
// noted: "r2=32" is 32 pixels for grid row 2, "c0=40" 40 for column 0).
class Host : public MTableSyncHost {
  public:
    explicit Host(CGridCtrl& grid) : grid_(grid) {}
    int PixelsPerInch(bool) override { return 96; }
    std::int32_t MeasurePixels(std::string_view text, bool vertical) override {
        return std::int32_t(std::atof(std::string(text).c_str()) * (vertical ? 16 : 8));
    }
    void ApplyRowHeight(std::int32_t pixels, std::int32_t row) override { apply(true, pixels, row); }
    void ApplyColWidth(std::int32_t pixels, std::int32_t col) override { apply(false, pixels, col); }
    std::vector<std::string> sizes;
    void QueueSelectEvent(const MESpec&, int id, const int* ids, const std::string* values, int count) override {
        std::string e = std::to_string(id);
        for (int i = 0; i < count; ++i) {
            e += ' ';
            e += std::to_string(ids[i]);
            e += '=';
            e += values[i];
        }
        events.push_back(e);
    }
    std::vector<std::string> events;

  private:
    void apply(bool row, std::int32_t pixels, std::int32_t index) {
        std::string note = row ? "r" : "c";
        note += std::to_string(index);
        note += '=';
        note += std::to_string(pixels);
        sizes.push_back(note);
        const std::int32_t twips = std::max(pixels, 1) * 1440 / 96;
        if (row)
            grid_.SetRowHeight(index, twips);
        else
            grid_.SetColWidth(index, twips);
    }
    CGridCtrl& grid_;
};

// A table with its grid; M's SETs and KILLs go through the table's nodes
// as the bridge walks them.
struct Table {
    MeTable model{MElementRef(), MElementRef()};
    com::Ref<FakeGrid> fake = com::make<FakeGrid>();
    CGridCtrl grid{fake.get()};
    Host host{grid};
    MTableSync sync{model, grid, host};
    bool created = true;

    bool Apply() {
        const bool ok = sync.Apply(created);
        created = false;
        return ok;
    }
    bool Set(int attr, std::vector<std::string> keys, const std::string& value) {
        std::unique_ptr<MSsvnNode> node = model.SubNodeFor(attr);
        for (std::size_t i = 0; i < keys.size(); ++i) {
            MElementRef made;
            if (!node->SetKey(keys[i]) && node->Create(nullptr, &made) != 0) return false;
            if (i + 1 == keys.size()) return node->SetValue(value);
            node = node->GetSubNode();
            if (!node) return false;
        }
        return false;
    }
    void Kill(int attr, std::vector<std::string> keys) {
        if (keys.empty()) {
            model.SpecialKill(attr);
            return;
        }
        std::unique_ptr<MSsvnNode> node = model.SubNodeFor(attr);
        for (std::size_t i = 0; i < keys.size(); ++i) {
            if (!node->SetKey(keys[i])) return;
            if (i + 1 == keys.size()) {
                node->Kill();
                return;
            }
            node = node->GetSubNode();
        }
    }
    void SetAttr(int id, const std::string& text) {
        bool ok = true;
        if (!model.SpecialSet(id, text, &ok)) model.Table().Store(id, text);
    }
    std::string Get(int id) {
        std::string out;
        if (!model.SpecialGet(id, out)) out = model.Table().Text(id);
        return out;
    }
    std::string Keys(MTableIdList& list) {
        std::string out;
        for (std::size_t i = 0; i < list.Size(); ++i) out += std::string(list.Items()[i].key.text()) + ";";
        return out;
    }
};

// The grid the table describes, cell by cell.
void ExpectShows(Table& t, const std::string& where) {
    SCOPED_TRACE(where);
    MTableIdList& rows = t.model.Rows();
    MTableIdList& cols = t.model.Cols();
    FakeGrid& g = *t.fake;
    if (rows.Size() == 0 || cols.Size() == 0) {
        ASSERT_EQ(g.rows, 1);
        ASSERT_EQ(g.cols, 1);
        EXPECT_EQ(g.Text(0, 0), "");
        return;
    }
    ASSERT_EQ(g.rows, std::int32_t(rows.Size()));
    ASSERT_EQ(g.cols, std::int32_t(cols.Size()));
    for (std::size_t r = 0; r < rows.Size(); ++r)
        for (std::size_t c = 0; c < cols.Size(); ++c) {
            MTableCell* cell = t.model.Cells().Find(rows.Items()[r].key.text(), cols.Items()[c].key.text());
            EXPECT_EQ(g.Text(std::int32_t(r), std::int32_t(c)), cell ? cell->text : "") << "cell " << r << "," << c;
        }
}

// The same grid as one made from scratch for the table as it is now.
void ExpectSameAsRebuild(Table& t, const std::string& where) {
    SCOPED_TRACE(where);
    auto fresh = com::make<FakeGrid>();
    CGridCtrl grid(fresh.get());
    Host host(grid);
    MTableSync sync(t.model, grid, host);
    // The rebuild must not see the marks of the last apply.
    sync.Apply(true);
    FakeGrid& a = *t.fake;
    FakeGrid& b = *fresh;
    EXPECT_EQ(a.rows, b.rows);
    EXPECT_EQ(a.cols, b.cols);
    EXPECT_EQ(a.text, b.text);
    EXPECT_EQ(a.heights, b.heights);
    EXPECT_EQ(a.widths, b.widths);
    EXPECT_EQ(a.fixed_rows, b.fixed_rows);
    EXPECT_EQ(a.fixed_cols, b.fixed_cols);
}

TEST(MwTableSync, RandomChangesGiveTheGridARebuildGives) {
    const char* row_keys[] = {"1", "2", "10", "-3", "a", "b", "B", "2.5"};
    const char* col_keys[] = {"1", "3", "20", "x", "y", "Z"};
    for (unsigned seed = 1; seed <= 150; ++seed) {
        std::mt19937 rng(seed);
        auto pick = [&](int n) { return int(rng() % unsigned(n)); };
        Table t;
        std::string log;
        for (int command = 0; command < 25; ++command) {
            const int changes = 1 + pick(3);
            for (int k = 0; k < changes; ++k) {
                const std::string r = row_keys[pick(8)], c = col_keys[pick(6)];
                const int what = pick(100);
                if (what < 40) {
                    std::string text = "t";
                    text += std::to_string(pick(1000));
                    t.Set(kw::CHOICE, {r, c}, text);
                    log += "S C(" + r + "," + c + ") ";
                } else if (what < 48) {
                    t.Kill(kw::CHOICE, {r, c});
                    log += "K C(" + r + "," + c + ") ";
                } else if (what < 53) {
                    t.Kill(kw::CHOICE, {r});
                    log += "K C(" + r + ") ";
                } else if (what < 60) {
                    t.Kill(kw::ROW, {r});
                    log += "K R(" + r + ") ";
                } else if (what < 68) {
                    t.Kill(kw::COL, {c});
                    log += "K COL(" + c + ") ";
                } else if (what < 73) {
                    t.Set(kw::ROW, {r}, "");
                    log += "S R(" + r + ") ";
                } else if (what < 78) {
                    t.Set(kw::COL, {c}, "");
                    log += "S COL(" + c + ") ";
                } else if (what < 82) {
                    t.Set(kw::ROW, {r, "ROWHEIGHT"}, std::to_string(1 + pick(3)));
                    log += "S RH(" + r + ") ";
                } else if (what < 86) {
                    t.Set(kw::COL, {c, "COLWIDTH"}, std::to_string(2 + pick(5)));
                    log += "S CW(" + c + ") ";
                } else if (what < 88) {
                    t.Kill(pick(2) ? kw::ROW : kw::COL, {});
                    log += "K ROW/COL ";
                } else if (what < 89) {
                    t.Kill(kw::CHOICE, {});
                    log += "K CHOICE ";
                } else if (what < 92) {
                    t.SetAttr(kw::HROWID, r);
                    t.SetAttr(kw::HCOLID, c);
                    log += "HDR ";
                } else if (what < 95) {
                    t.SetAttr(pick(2) ? kw::ROWHEIGHT : kw::COLWIDTH, std::to_string(1 + pick(4)));
                    log += "DEF ";
                } else {
                    t.Kill(kw::ROW, {r, "ROWHEIGHT"});
                    log += "K RH ";
                }
            }
            t.Apply();
            log += "| ";
            ExpectShows(t, "seed " + std::to_string(seed) + ": " + log);
            if (HasFailure()) return;
        }
        ExpectSameAsRebuild(t, "seed " + std::to_string(seed) + ": " + log);
        if (HasFailure()) return;
    }
}

// Each kind of change that sizes a row or a column: the sizes worked out
// from ROWHEIGHT and COLWIDTH reach the grid through the presentation (and
// only those: a column that moves keeps the grid's own width), and the
// grid is the one a rebuild gives.  The table: rows 1, 2 and 3 (3 two
// characters high), columns a and b; a character is 16 pixels down and 8
// across, the defaults 1 down and 5 across.
TEST(MwTableSync, EverySizeChangeGoesThroughThePresentationAndMatchesARebuild) {
    struct Case {
        const char* what;
        std::function<void(Table&)> change;
        std::vector<std::string> sizes;
    };
    const std::vector<Case> cases = {
        {"a new row takes the default height", [](Table& t) { t.Set(kw::ROW, {"4"}, ""); }, {"r3=16"}},
        {"a row's own height", [](Table& t) { t.Set(kw::ROW, {"2", "ROWHEIGHT"}, "3"); }, {"r1=48"}},
        {"a row's own height killed: the default",
         [](Table& t) { t.Kill(kw::ROW, {"3", "ROWHEIGHT"}); }, {"r2=16"}},
        {"a new default height: the rows without their own",
         [](Table& t) { t.SetAttr(kw::ROWHEIGHT, "2"); }, {"r0=32", "r1=32"}},
        {"a new column takes the default width", [](Table& t) { t.Set(kw::COL, {"c"}, ""); }, {"c2=40"}},
        {"a column's own width", [](Table& t) { t.Set(kw::COL, {"a", "COLWIDTH"}, "3"); }, {"c0=24"}},
        {"a new default width", [](Table& t) { t.SetAttr(kw::COLWIDTH, "2"); }, {"c0=16", "c1=16"}},
        {"a column put in front: the others move with their widths",
         [](Table& t) { t.Set(kw::COL, {"0"}, ""); }, {"c0=40"}},
        {"a column killed: the one after it moves with its width", [](Table& t) { t.Kill(kw::COL, {"a"}); }, {}},
        {"a row killed", [](Table& t) { t.Kill(kw::ROW, {"1"}); }, {}},
        {"every column killed, then one made: the rows their saved heights, the column the default",
         [](Table& t) {
             t.Kill(kw::COL, {});
             t.Apply();
             t.host.sizes.clear();
             t.Set(kw::COL, {"z"}, "");
         },
         {"r2=32", "c0=40"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Table t;
        for (const char* r : {"1", "2", "3"})
            for (const char* col : {"a", "b"}) t.Set(kw::CHOICE, {r, col}, std::string(r) + col);
        t.Set(kw::ROW, {"3", "ROWHEIGHT"}, "2");
        ASSERT_TRUE(t.Apply());
        EXPECT_EQ(t.host.sizes, (std::vector<std::string>{"r0=16", "r1=16", "r2=32", "c0=40", "c1=40"}));
        t.host.sizes.clear();
        c.change(t);
        ASSERT_TRUE(t.Apply());
        EXPECT_EQ(t.host.sizes, c.sizes);
        ExpectShows(t, c.what);
        ExpectSameAsRebuild(t, c.what);
    }
}

TEST(MwTableSync, ACellNamesItsRowAndColumn) {
    Table t;
    t.Apply();
    EXPECT_EQ(t.fake->rows, 1);
    EXPECT_EQ(t.fake->heights[0], 5);
    t.Set(kw::CHOICE, {"r", "c"}, "hello");
    EXPECT_TRUE(t.Apply());
    EXPECT_EQ(t.Keys(t.model.Rows()), "r;");
    EXPECT_EQ(t.Keys(t.model.Cols()), "c;");
    EXPECT_EQ(t.fake->Text(0, 0), "hello");
    // 1,CHAR down and 5,CHAR across at 96 pixels per inch.
    EXPECT_EQ(t.fake->heights[0], 16 * 15);
    EXPECT_EQ(t.fake->widths[0], 40 * 15);
}

TEST(MwTableSync, TheOnlyColumnKilledKeepsRowHeightsForItsReturn) {
    Table t;
    t.Set(kw::CHOICE, {"1", "a"}, "x");
    t.Set(kw::CHOICE, {"2", "a"}, "y");
    t.Set(kw::ROW, {"2", "ROWHEIGHT"}, "3");
    t.Apply();
    ASSERT_EQ(t.fake->rows, 2);
    t.fake->heights[0] = 500;  // the user made the first row taller
    t.Kill(kw::COL, {"a"});
    t.Apply();
    EXPECT_EQ(t.fake->rows, 1);
    EXPECT_EQ(t.fake->cols, 1);
    EXPECT_EQ(t.fake->heights[0], 5);
    EXPECT_EQ(t.fake->widths[0], 5);
    EXPECT_EQ(t.Keys(t.model.Rows()), "1;2;");
    t.Set(kw::COL, {"b"}, "");
    t.Apply();
    ASSERT_EQ(t.fake->rows, 2);
    EXPECT_EQ(t.fake->heights[0], 500);
    EXPECT_EQ(t.fake->heights[1], 3 * 16 * 15);
    EXPECT_EQ(t.fake->Text(0, 0), "");
}

TEST(MwTableSync, AKilledColumnMovesTheCellsAndWidthsToItsRight) {
    Table t;
    for (const char* c : {"a", "b", "c"})
        for (const char* r : {"1", "2"}) t.Set(kw::CHOICE, {r, c}, std::string(r) + c);
    t.Apply();
    t.fake->widths = {100, 200, 300};
    t.Kill(kw::COL, {"b"});
    t.Apply();
    ASSERT_EQ(t.fake->cols, 2);
    EXPECT_EQ(t.fake->text, (std::vector<std::vector<std::string>>{{"1a", "1c"}, {"2a", "2c"}}));
    EXPECT_EQ(t.fake->widths, (std::vector<std::int32_t>{100, 300}));
    // A column put back in the middle moves them again.
    t.Set(kw::CHOICE, {"2", "b"}, "new");
    t.Apply();
    EXPECT_EQ(t.fake->text, (std::vector<std::vector<std::string>>{{"1a", "", "1c"}, {"2a", "new", "2c"}}));
    EXPECT_EQ(t.fake->widths[2], 300);
}

TEST(MwTableSync, HeadersFreezeUpToTheNamedItemAndLeaveOneToScroll) {
    struct Case {
        const char* hcolid;
        std::int32_t fixed;
        const char* reads;
    } cases[] = {{"a", 1, "a"}, {"b", 2, "b"}, {"c", 2, "b"}, {"nope", 0, ""}, {"", 0, ""}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.hcolid);
        Table t;
        for (const char* c : {"a", "b", "c"}) t.Set(kw::CHOICE, {"1", c}, "v");
        t.Set(kw::CHOICE, {"2", "a"}, "v");
        t.SetAttr(kw::HCOLID, k.hcolid);
        t.SetAttr(kw::HROWID, "1");
        t.Apply();
        EXPECT_EQ(t.fake->fixed_cols, k.fixed);
        EXPECT_EQ(t.Get(kw::HCOLID), k.reads);
        EXPECT_EQ(t.model.Table().Present(kw::HCOLID), k.fixed > 0);
        EXPECT_EQ(t.fake->fixed_rows, 1);
        // A frozen row stays frozen while a row is killed.
        t.Set(kw::CHOICE, {"3", "a"}, "v");
        t.Apply();
        t.Kill(kw::ROW, {"2"});
        t.Apply();
        EXPECT_EQ(t.fake->fixed_rows, 1);
        EXPECT_EQ(t.fake->fixed_cols, k.fixed);
    }
}

TEST(MwTableSync, SelectionRequestsAndResets) {
    Table t;
    for (int r = 1; r <= 5; ++r)
        for (const char* c : {"a", "b", "c"}) t.Set(kw::CHOICE, {std::to_string(r), c}, "v");
    t.SetAttr(kw::HROWID, "1");
    t.Apply();
    MTableSelection& v = t.model.Selection();
    EXPECT_EQ(v.top, 1);  // the first scrollable cell
    EXPECT_EQ(v.left, 0);
    t.Set(kw::ZSELRANGE, {"ZTOPROW"}, "4");
    t.Set(kw::ZSELRANGE, {"ZBOTTOMROW"}, "2");  // above the top: raised to it
    t.Set(kw::ZSELRANGE, {"ZRIGHTCOL"}, "c");
    EXPECT_TRUE(t.Apply());
    EXPECT_EQ(v.top, 3);
    EXPECT_EQ(v.bottom, 3);
    EXPECT_EQ(v.right, 2);
    EXPECT_EQ(t.fake->sel[0], 3);
    EXPECT_EQ(t.fake->sel[3], 2);
    EXPECT_EQ(t.model.SelectedCells(), 3);
    // Killed parts: from the first scrollable row, to the last row.
    t.Kill(kw::ZSELRANGE, {"ZTOPROW"});
    t.Kill(kw::ZSELRANGE, {"ZBOTTOMROW"});
    t.Apply();
    EXPECT_EQ(v.top, 1);
    EXPECT_EQ(v.bottom, 4);
    // KILL of VALUE: back to the first scrollable cell.
    t.Kill(kw::VALUE, {});
    t.Apply();
    EXPECT_EQ(v.top, 1);
    EXPECT_EQ(v.bottom, 1);
    EXPECT_EQ(v.right, 0);
}

TEST(MwTableSync, TopShowScrollsToTheRowOrTheNearestTheGridCanShow) {
    struct Case {
        const char* key;
        std::int32_t top;
    } cases[] = {{"03", 3}, {"02a", 3}, {"01", 1}, {"00", 1}, {"08", 6}, {"zz", 6}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.key);
        Table t;
        for (int r = 0; r < 10; ++r) {
            std::string row = "0";
            row += std::to_string(r);
            t.Set(kw::CHOICE, {row, "a"}, "v");
        }
        t.Set(kw::CHOICE, {"00", "b"}, "v");
        t.SetAttr(kw::HROWID, "00");
        t.Apply();
        t.SetAttr(kw::TOPSHOW, k.key);
        t.Apply();
        EXPECT_EQ(t.fake->top, k.top);
    }
}

TEST(MwTableSync, RowsAndColumnsStopAtTheGridsSixteenBits) {
    MeTable model{MElementRef(), MElementRef()};
    MTableIdList& rows = model.Rows();
    for (std::size_t i = 0; i < MTableIdList::kMaxItems; ++i) ASSERT_EQ(rows.Create(std::to_string(i)), 0);
    EXPECT_EQ(rows.Create("one more"), 47);
    EXPECT_EQ(rows.Size(), MTableIdList::kMaxItems);
    // A row that exists can still be named; a killed one makes room.
    EXPECT_EQ(rows.Create("5"), 0);
    rows.Kill(*rows.Find("5"));
    EXPECT_EQ(rows.Create("one more"), 0);
}

// A cell that names a row or a column the full grid could not take is
// refused as it is set (47), not at the apply; the rows and columns cells
// imply in one command count together, and a cell in a row or column that
// exists is always taken.
TEST(MwTableSync, ACellPastTheGridsLimitIsRefusedAsItIsSet) {
    Table t;
    // One step of the walk to CHOICE(row,column): its status.
    auto set_cell = [&](const std::string& row, const std::string& col) {
        std::unique_ptr<MSsvnNode> node = t.model.SubNodeFor(kw::CHOICE);
        MElementRef made;
        if (!node->SetKey(row))
            if (const int s = node->Create(nullptr, &made); s != 0) return s;
        node = node->GetSubNode();
        if (!node) return -2;
        if (!node->SetKey(col))
            if (const int s = node->Create(nullptr, &made); s != 0) return s;
        return node->SetValue("v") ? 0 : -3;
    };
    MTableIdList& rows = t.model.Rows();
    MTableIdList& cols = t.model.Cols();
    for (std::size_t i = 0; i + 2 < MTableIdList::kMaxItems; ++i) {
        std::string key = "r";
        key += std::to_string(100000 + i);
        ASSERT_EQ(rows.Create(key), 0);
    }
    ASSERT_EQ(cols.Create("a"), 0);
    struct Case {
        const char* what;
        const char* row;
        const char* col;
        int status;
    };
    const Case cases[] = {
        {"a new row with room for two", "n1", "a", 0},
        {"the same new row again", "n1", "a", 0},
        {"a second new row fills the grid", "n2", "a", 0},
        {"a third is refused", "n3", "a", 47},
        {"a row that exists", "r100005", "a", 0},
        {"a ROW the program names counts the implied ones", nullptr, nullptr, 47},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.row) EXPECT_EQ(set_cell(c.row, c.col), c.status);
        else EXPECT_EQ(rows.Create("n4"), c.status);
    }
    EXPECT_EQ(t.model.Cells().Find("n3", "a"), nullptr) << "nothing kept of the refused cell";
    // The apply makes the two implied rows without an error.
    EXPECT_TRUE(t.Apply());
    EXPECT_EQ(rows.Size(), MTableIdList::kMaxItems);
    EXPECT_NE(rows.Find("n2"), nullptr);
    // Columns the same way: at the limit, a new column is refused.
    for (std::size_t i = 1; i < MTableIdList::kMaxItems; ++i) {
        std::string key = "c";
        key += std::to_string(100000 + i);
        ASSERT_EQ(cols.Create(key), 0);
    }
    EXPECT_EQ(set_cell("n1", "new column"), 47);
    EXPECT_EQ(set_cell("n1", "c100007"), 0);
}

TEST(MwTableSync, TheWrapperSendsTheGridsTypes) {
    auto fake = com::make<FakeGrid>();
    CGridCtrl grid(fake.get());
    EXPECT_TRUE(com::succeeded(grid.SetRows(3)));
    EXPECT_TRUE(com::succeeded(grid.SetRowHeight(2, 1234)));
    EXPECT_EQ(grid.GetRowHeight(2), 1234);
    EXPECT_TRUE(com::failed(grid.SetRows(40000)));  // never sent wrapped
    EXPECT_EQ(fake->rows, 3);
    EXPECT_TRUE(com::failed(grid.SetFixedRows(3)));  // refused by the grid
    EXPECT_EQ(grid.GetFixedRows(), 0);
    EXPECT_FALSE(grid.LastFailed());
    grid.SetRow(1);
    grid.SetCol(0);
    grid.SetText("caf\xE9");
    EXPECT_EQ(fake->Text(1, 0), "caf\xC3\xA9");
    EXPECT_EQ(grid.GetText(), "caf\xE9");
    EXPECT_EQ(grid.GetFontSize(), 0);
    EXPECT_TRUE(grid.LastFailed());
}

}  // namespace
}  // namespace zvk::mw
