// The TABLE gadget's grid synchronisation, headers, selection requests,
// scrolling and selection events.
#include "mwapi/gadgets/table_sync.h"

#include <algorithm>
#include <new>
#include <vector>

#include "mwapi/model/keywords.h"

namespace zvk::mw {

namespace {

// What the grid keeps of a table without rows or columns: one empty cell.
constexpr std::int32_t kBlankTwips = 5;

std::int32_t item_index(MTableIdList& list, std::string_view key) {
    std::size_t at = 0;
    MTableIdItem* item = list.Find(key, &at);
    return item && !item->killed ? std::int32_t(at) : -1;
}

}  // namespace

std::int32_t MTableSync::PixelsToTwips(std::int32_t pixels, bool vertical) {
    const int ppi = std::max(1, host_.PixelsPerInch(vertical));
    return std::int32_t((std::int64_t(pixels) * 1440 + ppi / 2) / ppi);
}

std::int32_t MTableSync::TwipsToPixels(std::int32_t twips, bool vertical) {
    const int ppi = std::max(1, host_.PixelsPerInch(vertical));
    return std::int32_t(std::int64_t(twips) * ppi / 1440);
}

void MTableSync::ZeroFrozen() {
    if (frozen_reset_) return;
    grid_.SetFixedRows(0);
    grid_.SetFixedCols(0);
    frozen_reset_ = true;
}

void MTableSync::SetSelection(const MTableSelection& wanted) {
    // The grid tells each put at once and SyncSelection stores what it has
    // then into VALUE: `wanted` may be VALUE itself, so the four ends are
    // taken first.
    const MTableSelection s = wanted;
    SuspendSelectionEvents(true);
    grid_.SetSelStartRow(s.top);
    grid_.SetSelEndRow(s.bottom);
    grid_.SetSelStartCol(s.left);
    grid_.SetSelEndCol(s.right);
    SuspendSelectionEvents(false);
}

void MTableSync::WriteCell(MTableCell& cell, std::int32_t col, std::int32_t row) {
    grid_.SetCol(col);
    grid_.SetRow(row);
    grid_.SetText(cell.text);
    cell.is_new = false;
    cell.changed = false;
}

void MTableSync::ClearCell(MTableCell& cell, std::int32_t col, std::int32_t row) {
    grid_.SetCol(col);
    grid_.SetRow(row);
    grid_.SetText("");
    cell.is_new = true;
}

// A row's height or a column's width: its own size when M gave one, else
// the size it had when the grid last showed it (use_saved), else the
// default.  A size worked out in pixels goes through the presentation; a
// saved one is the grid's own twips and goes back as it was.
void MTableSync::ApplySize(bool row, std::int32_t index, MTableIdItem& item, bool use_saved) {
    item.size.changed = false;
    if (!item.size.present && use_saved && item.twips > 0) {
        const std::int32_t twips = item.twips;
        // The saved size served its turn: the grid keeps the size now.
        item.twips = 0;
        if (row)
            grid_.SetRowHeight(index, twips);
        else
            grid_.SetColWidth(index, twips);
        return;
    }
    item.twips = 0;
    const std::int32_t px = item.size.present ? host_.MeasurePixels(item.size.text, row)
                                              : (row ? default_row_px_ : default_col_px_);
    if (row)
        host_.ApplyRowHeight(px, index);
    else
        host_.ApplyColWidth(px, index);
}

// ---- the apply ------------------------------------------------------------------------

bool MTableSync::Apply(bool created) {
    MAttrTbl& t = table_.Table();
    MTableSelection& value = table_.Selection();
    bool result = true;
    grid_.SetCanChange(t.Truth(kw::CANCHANGE));
    const std::int32_t saved_top = created ? 0 : grid_.GetTopRow();
    const std::int32_t saved_left = created ? 0 : grid_.GetLeftCol();
    reset_done_ = false;
    frozen_reset_ = false;
    SuspendSelectionEvents(true);
    if (created) {
        grid_.SetFixedRows(0);
        grid_.SetFixedCols(0);
        grid_.SetRows(1);
        grid_.SetCols(1);
        value = MTableSelection{};
        shown_ = false;
    }

    std::vector<MTableCells::Ref> dirty = table_.Cells().TakeDirty();
    // The room the cells took for their rows and columns is theirs now.
    table_.Rows().ClearImplied();
    table_.Cols().ClearImplied();
    if (!AddImpliedRowsCols(dirty)) result = false;
    bool row_default = created, col_default = created;
    ApplyDefaultSizes(&row_default, &col_default);

    const bool was_shown = shown_;
    if (!was_shown) {
        // The rows and columns out of the grid that take a default size
        // forget the size they had when it changed.
        for (int pass = 0; pass < 2; ++pass) {
            if (!(pass == 0 ? row_default : col_default)) continue;
            MTableIdList& list = pass == 0 ? table_.Rows() : table_.Cols();
            for (std::size_t i = 0; i < list.Size(); ++i)
                if (!list.Items()[i].size.present) list.Items()[i].twips = 0;
        }
    }
    const bool will_show = table_.Rows().AnyLive() && table_.Cols().AnyLive();
    // A heading that names an item killed now moves to the item before it
    // before the killed ones leave; a blank table keeps a heading named
    // for rows still to come.
    FollowKilledHeader(kw::HCOLID, table_.Cols());
    FollowKilledHeader(kw::HROWID, table_.Rows());
    if (was_shown && will_show) {
        SyncShown(dirty, row_default, col_default);
    } else if (was_shown) {
        GoBlank();
    } else if (will_show) {
        Populate();
    } else {
        RemoveKilledItems();
    }
    if (!shown_ && (created || was_shown)) {
        grid_.SetRowHeight(0, kBlankTwips);
        grid_.SetColWidth(0, kBlankTwips);
    }
    table_.Cells().Purge(dirty);
    table_.Rows().changed = false;
    table_.Cols().changed = false;

    ApplyHeaders();
    MTableSelRange& request = table_.SelRange();
    if (request.changed) {
        request.changed = false;
        if (!ApplySelRange()) result = false;
    }
    if (value.reset) {
        value.reset = false;
        ResetSelection();
    }
    MTableShow& top = table_.TopShow();
    if (top.changed) {
        top.changed = false;
        ScrollToShow(true);
    } else if (frozen_reset_) {
        RestoreScroll(true, saved_top);
    }
    MTableShow& left = table_.LeftShow();
    if (left.changed) {
        left.changed = false;
        ScrollToShow(false);
    } else if (frozen_reset_) {
        RestoreScroll(false, saved_left);
    }
    SuspendSelectionEvents(false);
    return result;
}

bool MTableSync::AddImpliedRowsCols(std::vector<MTableCells::Ref>& dirty) {
    bool ok = true;
    for (const MTableCells::Ref& r : dirty) {
        if (r.cell->killed) continue;
        // A cell set under CHOICE names its row and its column.
        for (int pass = 0; pass < 2; ++pass) {
            MTableIdList& list = pass == 0 ? table_.Rows() : table_.Cols();
            const MValue& key = pass == 0 ? r.row->key : r.cell->key;
            MTableIdItem* item = list.Find(key.text());
            if (item && !item->killed) continue;
            const int status = list.Create(key.text());
            if (status != 0) {
                table_.SetAttrError(kw::CHOICE, status);
                ok = false;
            }
        }
    }
    return ok;
}

void MTableSync::ApplyDefaultSizes(bool* row_changed, bool* col_changed) {
    MAttrTbl& t = table_.Table();
    // A new grid takes both defaults whatever changed.
    *row_changed = t.Value(kw::ROWHEIGHT).TakeChanged() || *row_changed;
    *col_changed = t.Value(kw::COLWIDTH).TakeChanged() || *col_changed;
    if (*row_changed)
        default_row_px_ =
            host_.MeasurePixels(t.Present(kw::ROWHEIGHT) ? std::string_view(t.Text(kw::ROWHEIGHT)) : "1,CHAR", true);
    if (*col_changed)
        default_col_px_ =
            host_.MeasurePixels(t.Present(kw::COLWIDTH) ? std::string_view(t.Text(kw::COLWIDTH)) : "5,CHAR", false);
}

void MTableSync::RemoveKilledItems() {
    for (int pass = 0; pass < 2; ++pass) {
        MTableIdList& list = pass == 0 ? table_.Rows() : table_.Cols();
        for (std::size_t i = 0; i < list.Size();) {
            if (list.Items()[i].killed) {
                list.RemoveAt(i);
                ResetSelection();
            } else {
                // Not in the grid while the table shows nothing.
                list.Items()[i].is_new = true;
                ++i;
            }
        }
    }
}

// The table goes from showing nothing to showing its rows and columns:
// every row, column and cell is sent.
void MTableSync::Populate() {
    RemoveKilledItems();
    MTableIdList& rows = table_.Rows();
    MTableIdList& cols = table_.Cols();
    ZeroFrozen();
    grid_.SetRows(std::int32_t(rows.Size()));
    grid_.SetCols(std::int32_t(cols.Size()));
    for (std::size_t i = 0; i < rows.Size(); ++i) {
        ApplySize(true, std::int32_t(i), rows.Items()[i], true);
        rows.Items()[i].is_new = false;
    }
    for (std::size_t i = 0; i < cols.Size(); ++i) {
        ApplySize(false, std::int32_t(i), cols.Items()[i], true);
        cols.Items()[i].is_new = false;
    }
    KeyedList<MTableCellRow>& cell_rows = table_.Cells().Rows();
    for (std::size_t r = 0; r < cell_rows.size(); ++r) {
        MTableCellRow& row = cell_rows[r];
        const std::int32_t ri = item_index(rows, row.key.text());
        for (std::size_t c = 0; c < row.cells.size(); ++c) {
            MTableCell& cell = row.cells[c];
            if (cell.killed) continue;
            const std::int32_t ci = item_index(cols, cell.key.text());
            if (ri >= 0 && ci >= 0) WriteCell(cell, ci, ri);
        }
    }
    shown_ = true;
    ResetSelection();
}

// The last rows or the last columns went: the grid keeps one empty cell,
// and each row and column that stays keeps the size it had.
void MTableSync::GoBlank() {
    ZeroFrozen();
    for (int pass = 0; pass < 2; ++pass) {
        const bool rows = pass == 0;
        MTableIdList& list = rows ? table_.Rows() : table_.Cols();
        std::int32_t gi = 0;
        for (std::size_t i = 0; i < list.Size(); ++i) {
            MTableIdItem& item = list.Items()[i];
            if (item.is_new) continue;
            if (!item.killed) item.twips = rows ? grid_.GetRowHeight(gi) : grid_.GetColWidth(gi);
            ++gi;
        }
    }
    RemoveKilledItems();
    grid_.SetRows(1);
    grid_.SetCols(1);
    grid_.SetCol(0);
    grid_.SetRow(0);
    grid_.SetText("");
    KeyedList<MTableCellRow>& cell_rows = table_.Cells().Rows();
    for (std::size_t r = 0; r < cell_rows.size(); ++r)
        for (std::size_t c = 0; c < cell_rows[r].cells.size(); ++c) cell_rows[r].cells[c].is_new = true;
    shown_ = false;
    ResetSelection();
}

// Rows and columns shown before and after: only what changed is sent.
void MTableSync::SyncShown(std::vector<MTableCells::Ref>& dirty, bool row_default, bool col_default) {
    MTableIdList& rows = table_.Rows();
    MTableIdList& cols = table_.Cols();

    // Rows: new ones inserted at their places first (so the grid never
    // loses its last row), then the killed ones deleted.
    std::int32_t gi = 0;
    for (std::size_t i = 0; i < rows.Size(); ++i) {
        MTableIdItem& item = rows.Items()[i];
        if (item.is_new && !item.killed) {
            ZeroFrozen();
            grid_.InsertRow("", gi);
            ResetSelection();
            ApplySize(true, gi, item, true);
            item.is_new = false;
        } else if (item.is_new) {
            continue;
        }
        ++gi;
    }
    gi = 0;
    for (std::size_t i = 0; i < rows.Size();) {
        MTableIdItem& item = rows.Items()[i];
        if (!item.killed) {
            ++gi;
            ++i;
            continue;
        }
        if (!item.is_new) {
            ZeroFrozen();
            grid_.DeleteRow(gi);
            ResetSelection();
        }
        rows.RemoveAt(i);
    }
    // Rows whose own height changed, or all that take the default when it
    // changed.
    for (std::size_t i = 0; i < rows.Size(); ++i) {
        MTableIdItem& item = rows.Items()[i];
        if (item.size.changed || (row_default && !item.size.present)) ApplySize(true, std::int32_t(i), item, false);
    }

    // Columns: when one was added or killed, the cells of every column
    // whose index moves are moved, and the widths follow them.
    bool moved = false;
    for (std::size_t i = 0; i < cols.Size() && !moved; ++i) moved = cols.Items()[i].is_new || cols.Items()[i].killed;
    if (moved) {
        const std::size_t n = cols.Size();
        std::vector<std::int32_t> old_index(n), new_index(n);
        std::int32_t last_old = -1, last_new = -1;
        for (std::size_t i = 0; i < n; ++i) {
            const MTableIdItem& item = cols.Items()[i];
            old_index[i] = item.is_new ? -1 : ++last_old;
            new_index[i] = item.killed ? -1 : ++last_new;
        }
        const std::int32_t old_count = last_old + 1, new_count = last_new + 1;
        for (std::size_t i = 0; i < n; ++i)
            if (old_index[i] >= 0 && new_index[i] >= 0 && old_index[i] != new_index[i])
                cols.Items()[i].twips = grid_.GetColWidth(old_index[i]);
        // Cells leave their old places...
        KeyedList<MTableCellRow>& cell_rows = table_.Cells().Rows();
        auto column_of = [&](const MTableCell& cell) -> std::int32_t {
            std::size_t at = 0;
            return cols.Find(cell.key.text(), &at) ? std::int32_t(at) : -1;
        };
        for (std::size_t r = 0; r < cell_rows.size(); ++r) {
            MTableCellRow& row = cell_rows[r];
            const std::int32_t ri = item_index(rows, row.key.text());
            if (ri < 0) continue;
            for (std::size_t c = 0; c < row.cells.size(); ++c) {
                MTableCell& cell = row.cells[c];
                const std::int32_t ci = column_of(cell);
                if (ci < 0 || cell.is_new) continue;
                if (old_index[std::size_t(ci)] >= 0 && old_index[std::size_t(ci)] != new_index[std::size_t(ci)])
                    ClearCell(cell, old_index[std::size_t(ci)], ri);
            }
        }
        if (new_count > old_count) {
            ZeroFrozen();
            SuspendSelectionEvents(true);
            grid_.SetCols(new_count);
            SuspendSelectionEvents(false);
        }
        // ...and take their new ones.
        for (std::size_t r = 0; r < cell_rows.size(); ++r) {
            MTableCellRow& row = cell_rows[r];
            const std::int32_t ri = item_index(rows, row.key.text());
            if (ri < 0) continue;
            for (std::size_t c = 0; c < row.cells.size(); ++c) {
                MTableCell& cell = row.cells[c];
                const std::int32_t ci = column_of(cell);
                if (ci < 0 || cell.killed) continue;
                const std::int32_t to = new_index[std::size_t(ci)];
                if (to >= 0 && to != old_index[std::size_t(ci)]) WriteCell(cell, to, ri);
            }
        }
        for (std::size_t i = 0; i < n; ++i) {
            MTableIdItem& item = cols.Items()[i];
            if (new_index[i] < 0) continue;
            if (old_index[i] < 0)
                ApplySize(false, new_index[i], item, true);
            else if (old_index[i] != new_index[i] && !item.size.changed)
                grid_.SetColWidth(new_index[i], item.twips);
            item.twips = 0;
        }
        if (new_count < old_count) {
            ZeroFrozen();
            SuspendSelectionEvents(true);
            grid_.SetCols(new_count);
            SuspendSelectionEvents(false);
        }
        for (std::size_t i = 0; i < cols.Size();) {
            if (cols.Items()[i].killed) {
                cols.RemoveAt(i);
            } else {
                cols.Items()[i].is_new = false;
                ++i;
            }
        }
        ResetSelection();
    }
    for (std::size_t i = 0; i < cols.Size(); ++i) {
        MTableIdItem& item = cols.Items()[i];
        if (item.size.changed || (col_default && !item.size.present)) ApplySize(false, std::int32_t(i), item, false);
    }

    // The cells changed since the last apply.
    for (const MTableCells::Ref& r : dirty) {
        MTableCell& cell = *r.cell;
        const std::int32_t ri = item_index(rows, r.row->key.text());
        const std::int32_t ci = item_index(cols, cell.key.text());
        if (ri < 0 || ci < 0) continue;
        if (cell.killed) {
            if (!cell.is_new) ClearCell(cell, ci, ri);
        } else if (cell.changed || cell.is_new) {
            WriteCell(cell, ci, ri);
        }
    }
}

// ---- headers --------------------------------------------------------------------------

void MTableSync::ApplyHeaders() {
    MAttrTbl& t = table_.Table();
    (void)t.Value(kw::HCOLID).TakeChanged();
    (void)t.Value(kw::HROWID).TakeChanged();
    if (shown_) {
        grid_.SetFixedCols(ApplyHeader(false));
        grid_.SetFixedRows(ApplyHeader(true));
        // A reset made while the frozen area was cleared selects the first
        // cell that scrolls, not one the headers now freeze.
        if (reset_done_ && reset_while_zeroed_) {
            MTableSelection& v = table_.Selection();
            v.top = v.bottom = grid_.GetFixedRows();
            v.left = v.right = grid_.GetFixedCols();
            SetSelection(v);
        }
    } else {
        // Nothing to freeze in the one empty cell; HROWID and HCOLID wait
        // for rows and columns.
        grid_.SetFixedCols(0);
        grid_.SetFixedRows(0);
    }
    MTableSelection& v = table_.Selection();
    v.top = grid_.GetSelStartRow();
    v.bottom = grid_.GetSelEndRow();
    v.left = grid_.GetSelStartCol();
    v.right = grid_.GetSelEndCol();
}

void MTableSync::FollowKilledHeader(int id, MTableIdList& list) {
    MAttrValue& v = table_.Table().Value(id);
    if (!v.present || v.text.empty()) return;
    std::size_t at = 0;
    const MTableIdItem* item = list.Find(v.text, &at);
    if (item == nullptr || !item->killed) return;
    while (at-- > 0) {
        if (list.Items()[at].killed) continue;
        v.text = std::string(list.Items()[at].key.text());
        v.changed = false;
        return;
    }
    v.present = false;
    v.text.clear();
    v.changed = false;
}

// The frozen count HROWID or HCOLID asks for: the named item and every
// one before it, always leaving the last one free to scroll (the one
// before it is then named instead).  0 empties the attribute, unless the
// named item is the only one: then the attribute waits for the next item,
// as it waits while the table shows nothing (a program that names its
// heading row before it adds the rows below keeps its heading, whether the
// rows come in one command or one at a time).  The only row named is
// frozen meanwhile, so that the grid holds a table of headings without
// data rows (a report of it prints the headings and no rows); the only
// column waits unfrozen.
int MTableSync::ApplyHeader(bool rows) {
    MAttrTbl& t = table_.Table();
    const int id = rows ? kw::HROWID : kw::HCOLID;
    MTableIdList& list = rows ? table_.Rows() : table_.Cols();
    std::int32_t named = -1;
    if (t.Present(id) && !t.Text(id).empty()) named = item_index(list, t.Text(id));
    if (named >= 0 && list.Size() == 1) return rows ? 1 : 0;
    std::int32_t chosen = named;
    if (chosen >= 0 && std::size_t(chosen) + 1 >= list.Size()) chosen = std::int32_t(list.Size()) - 2;
    MAttrValue& v = t.Value(id);
    if (chosen < 0) {
        v.present = false;
        v.text.clear();
        v.changed = false;
        return 0;
    }
    if (chosen != named) {
        v.present = true;
        v.text = list.KeyAt(chosen);
        v.changed = false;
    }
    return chosen + 1;
}

// ---- selection requests ----------------------------------------------------------------

bool MTableSync::ApplySelRange() {
    MTableSelRange& r = table_.SelRange();
    if (r.reset) {
        r.reset = false;
        for (std::uint8_t& s : r.state) s = 0;
        ResetSelection();
        return true;
    }
    bool ok = true;
    MTableSelection s = table_.Selection();
    const std::int32_t fixed_rows = grid_.GetFixedRows();
    const std::int32_t fixed_cols = grid_.GetFixedCols();
    MTableIdList& rows = table_.Rows();
    MTableIdList& cols = table_.Cols();
    static constexpr int kPartIds[4] = {kw::ZTOPROW, kw::ZBOTTOMROW, kw::ZLEFTCOL, kw::ZRIGHTCOL};
    for (int p = 0; p < 4; ++p) {
        if (r.state[p] == 0) continue;
        const bool is_row = p < 2;
        MTableIdList& list = is_row ? rows : cols;
        std::int32_t at;
        if (r.state[p] == 1) {
            at = item_index(list, r.keys[p]);
            if (at < 0) {
                // No such row or column: that side stays.
                table_.SetAttrError(kPartIds[p], 47);
                ok = false;
                continue;
            }
        } else if (p == 0 || p == 2) {
            at = is_row ? fixed_rows : fixed_cols;
        } else {
            at = list.Size() > 0 ? std::int32_t(list.Size()) - 1 : 0;
        }
        switch (p) {
        case 0: s.top = std::max(at, fixed_rows); break;
        case 1: s.bottom = at; break;
        case 2: s.left = std::max(at, fixed_cols); break;
        default: s.right = at; break;
        }
    }
    s.bottom = std::max(s.bottom, s.top);
    s.right = std::max(s.right, s.left);
    for (std::uint8_t& st : r.state) st = 0;
    MTableSelection& v = table_.Selection();
    v.top = s.top;
    v.bottom = s.bottom;
    v.left = s.left;
    v.right = s.right;
    SetSelection(v);
    return ok;
}

void MTableSync::ResetSelection() {
    if (reset_done_) return;
    MTableSelection& v = table_.Selection();
    v.top = v.bottom = grid_.GetFixedRows();
    v.left = v.right = grid_.GetFixedCols();
    SetSelection(v);
    reset_done_ = true;
    reset_while_zeroed_ = frozen_reset_;
}

// ---- scrolling ----------------------------------------------------------------------------

void MTableSync::ScrollToShow(bool rows) {
    MTableIdList& list = rows ? table_.Rows() : table_.Cols();
    const std::string& key = (rows ? table_.TopShow() : table_.LeftShow()).key;
    auto put = [&](std::int32_t i) { return rows ? grid_.SetTopRow(i) : grid_.SetLeftCol(i); };
    auto shown = [&]() { return rows ? grid_.GetTopRow() : grid_.GetLeftCol(); };
    const std::int32_t fixed = rows ? grid_.GetFixedRows() : grid_.GetFixedCols();
    if (grid_.LastFailed()) return;
    std::int32_t index = item_index(list, key);
    if (index >= 0 && index < fixed) {
        // A frozen row: the first one that scrolls.
        put(fixed);
        return;
    }
    if (index < 0) {
        // The next item in collation order, or past the last.
        index = std::int32_t(list.LowerBound(key, std::size_t(std::max(fixed, 0))));
        if (std::size_t(index) >= list.Size()) index = std::int32_t(list.Size());
    }
    if (std::size_t(index) < list.Size()) {
        put(index);
        const std::int32_t now = shown();
        if (grid_.LastFailed() || now == index) return;
    }
    // The grid cannot bring that one to the top: the nearest earlier one
    // it can.
    while (index > 0) {
        --index;
        put(index);
        const std::int32_t now = shown();
        if (grid_.LastFailed() || now == index) return;
    }
}

void MTableSync::RestoreScroll(bool rows, std::int32_t saved) {
    if (rows)
        grid_.SetTopRow(std::max(saved, grid_.GetFixedRows()));
    else
        grid_.SetLeftCol(std::max(saved, grid_.GetFixedCols()));
}

// ---- the user's selection ----------------------------------------------------------------

void MTableSync::SyncSelection() {
    MTableSelection& value = table_.Selection();
    const MTableSelection before = value;
    MTableSelection now;
    const std::int32_t r1 = grid_.GetSelStartRow(), r2 = grid_.GetSelEndRow();
    const std::int32_t c1 = grid_.GetSelStartCol(), c2 = grid_.GetSelEndCol();
    now.top = std::min(r1, r2);
    now.bottom = std::max(r1, r2);
    now.left = std::min(c1, c2);
    now.right = std::max(c1, c2);
    // The grid tells more than the selection (its size, its scrolling): a
    // notice that leaves the selection as VALUE has it is no user's change.
    if (now.top == before.top && now.bottom == before.bottom && now.left == before.left && now.right == before.right)
        return;
    if (suspended_ > 0 || table_.Table().Truth(kw::CANCHANGE)) {
        value.top = now.top;
        value.bottom = now.bottom;
        value.left = now.left;
        value.right = now.right;
        if (suspended_ > 0) return;
        FireCellEvents(kw::DESELECT, before, now);
        FireRangeEvent(kw::ZDESELECT, before);
        FireCellEvents(kw::SELECT, now, before);
        FireRangeEvent(kw::ZSELECT, now);
        table_.MarkChangedByUser();
        return;
    }
    // CANCHANGE 0: the selection goes back to VALUE's range; the grid's
    // notifications of that put find it there already.
    if (restoring_) return;
    if (now.top == before.top && now.bottom == before.bottom && now.left == before.left && now.right == before.right)
        return;
    restoring_ = true;
    grid_.SetSelStartRow(before.top);
    grid_.SetSelEndRow(before.bottom);
    grid_.SetSelStartCol(before.left);
    grid_.SetSelEndCol(before.right);
    restoring_ = false;
}

// The cells of A that are not in B and hold a CHOICE entry, row by row.
void MTableSync::FireCellEvents(int id, const MTableSelection& a, const MTableSelection& b) {
    MESpec* spec = table_.Firable(id);
    if (!spec) return;
    MTableIdList& rows = table_.Rows();
    MTableIdList& cols = table_.Cols();
    static constexpr int kIds[2] = {kw::ROW, kw::COL};
    for (std::int32_t r = std::max(a.top, 0); r <= a.bottom && std::size_t(r) < rows.Size(); ++r) {
        const bool row_in_b = r >= b.top && r <= b.bottom;
        if (row_in_b && a.left >= b.left && a.right <= b.right) continue;
        MTableCellRow* cells = table_.Cells().FindRow(rows.Items()[std::size_t(r)].key.text());
        if (!cells) continue;
        for (std::int32_t c = std::max(a.left, 0); c <= a.right && std::size_t(c) < cols.Size(); ++c) {
            if (row_in_b && c >= b.left && c <= b.right) continue;
            std::size_t at = 0;
            if (!cells->cells.find(cols.Items()[std::size_t(c)].key, at) || cells->cells[at].killed) continue;
            const std::string values[2] = {std::string(rows.Items()[std::size_t(r)].key.text()),
                                           std::string(cols.Items()[std::size_t(c)].key.text())};
            host_.QueueSelectEvent(*spec, id, kIds, values, 2);
        }
    }
}

void MTableSync::FireRangeEvent(int id, const MTableSelection& s) {
    MESpec* spec = table_.Firable(id);
    if (!spec) return;
    MTableIdList& rows = table_.Rows();
    MTableIdList& cols = table_.Cols();
    auto in = [](std::int32_t i, const MTableIdList& l) { return i >= 0 && std::size_t(i) < l.Size(); };
    if (!in(s.top, rows) || !in(s.bottom, rows) || !in(s.left, cols) || !in(s.right, cols)) return;
    static constexpr int kIds[4] = {kw::ZTOPROW, kw::ZBOTTOMROW, kw::ZLEFTCOL, kw::ZRIGHTCOL};
    const std::string values[4] = {rows.KeyAt(s.top), rows.KeyAt(s.bottom), cols.KeyAt(s.left), cols.KeyAt(s.right)};
    host_.QueueSelectEvent(*spec, id, kIds, values, 4);
}

// ---- the pointer ---------------------------------------------------------------------------

void MTableSync::HitTest(int x, int y, std::int32_t* row, std::int32_t* col) {
    const int line = table_.Table().Truth(kw::GRID) ? 1 : 0;
    for (int pass = 0; pass < 2; ++pass) {
        const bool rows = pass == 0;
        const int at = rows ? y : x;
        MTableIdList& list = rows ? table_.Rows() : table_.Cols();
        const std::int32_t count = std::int32_t(list.Size());
        const std::int32_t fixed = rows ? grid_.GetFixedRows() : grid_.GetFixedCols();
        std::int32_t edge = 1, found = count;
        auto size_of = [&](std::int32_t i) {
            return TwipsToPixels(rows ? grid_.GetRowHeight(i) : grid_.GetColWidth(i), rows) + line;
        };
        bool done = false;
        for (std::int32_t i = 0; i < fixed && i < count; ++i) {
            edge += size_of(i);
            if (at < edge) {
                found = i;
                done = true;
                break;
            }
        }
        if (!done) {
            for (std::int32_t i = std::max(rows ? grid_.GetTopRow() : grid_.GetLeftCol(), fixed); i < count; ++i) {
                edge += size_of(i);
                if (at < edge) {
                    found = i;
                    break;
                }
            }
        }
        if (!shown_) found = count;
        (rows ? *row : *col) = found;
    }
}

}  // namespace zvk::mw
