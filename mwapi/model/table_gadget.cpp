// The TABLE gadget's attributes, its rows, columns and cells, and the
// levels below CHOICE, COL, ROW, VALUE and ZSELRANGE.
#include "mwapi/model/table_gadget.h"

#include <new>
#include <utility>

#include "mwapi/model/display.h"
#include "mwapi/model/event_spec.h"
#include "mwapi/model/keyed_node.h"
#include "mwapi/model/keywords.h"
#include "mwapi/values/scalars.h"
#include "mwapi/values/text.h"
#include "mwapi/values/units.h"

namespace zvk::mw {

// ---- ROW and COL ------------------------------------------------------------------------

MTableIdItem* MTableIdList::Find(std::string_view key, std::size_t* index) {
    std::size_t at = 0;
    // Only a hit writes the caller's index, so it must not be read after a null return.
    if (!items_.find(MValue(key), at)) return nullptr;
    if (index) *index = at;
    // The item belongs to the list, so the pointer is good only until RemoveAt takes that item
    // out. A pending kill leaves it in place.
    return &items_[at];
}

std::size_t MTableIdList::LowerBound(std::string_view key, std::size_t from) const {
    std::size_t at = 0;
    // The result of the search is ignored on purpose: on a miss `at` is left at the place where
    // the key would go, the same position Create inserts at. A key past the last item gives
    // Size().
    items_.find(MValue(key), at, from);
    return at;
}

int MTableIdList::Create(std::string_view key) {
    std::size_t at = 0;
    const MValue k(key);
    // A killed item keeps its place until the apply, so naming it again needs no insert and no
    // room check. It also keeps its own size. The cells killed along with it stay killed until
    // each is set again.
    if (items_.find(k, at)) {
        MTableIdItem& item = items_[at];
        if (item.killed) {
            // Named again before the kill was applied: it stays.
            item.killed = false;
            --killed_;
            changed = true;
        }
        return 0;
    }
    // If a cell has already reserved this key, that reservation must not count against the item it
    // was made for. With 32766 live items and only this key implied, implied is 0 here, 32766 is
    // below the limit and the item is made; counting the reservation would refuse it.
    const std::size_t implied = implied_.size() - implied_.count(std::string(key));
    // Killed items do not use up room, although they are still in the list until the apply removes
    // them.
    if (items_.size() - killed_ + implied >= kMaxItems) return 47;
    try {
        auto item = std::make_unique<MTableIdItem>();
        item->key = k;
        items_.insert_at(at, std::move(item));
    } catch (const std::bad_alloc&) {
        return -1;
    }
    // Marked only after the insert succeeded, so a full list or a lack of memory leaves the list
    // as it was with nothing to apply.
    changed = true;
    return 0;
}

int MTableIdList::Imply(std::string_view key) {
    // An identifier that has an item needs no reservation, and one already reserved is not counted
    // twice below.
    if (Find(key)) return 0;
    std::string k(key);
    if (implied_.count(k)) return 0;
    // Reservations count like items: 32760 live and 6 implied leave room for one more, while 32760
    // live and 7 implied make 32767 and give 47.
    if (items_.size() - killed_ + implied_.size() >= kMaxItems) return 47;
    try {
        implied_.insert(std::move(k));
    } catch (const std::bad_alloc&) {
        return -1;
    }
    return 0;
}

void MTableIdList::Kill(MTableIdItem& item) {
    // A second kill must not count twice: AnyLive and the room checks subtract killed_ from the
    // size, so the count has to match the marked items exactly.
    if (item.killed) return;
    item.killed = true;
    ++killed_;
    changed = true;
}

void MTableIdList::KillAll() {
    // Kill only marks, so the size does not shrink during the walk and no index is skipped.
    for (std::size_t i = 0; i < items_.size(); ++i) Kill(items_[i]);
}

void MTableIdList::RemoveAt(std::size_t index) {
    if (index >= items_.size()) return;
    // The count is adjusted while the item can still be read. Every index behind the removed one
    // moves down by one, so a caller that walks the list has to allow for that.
    if (items_[index].killed) --killed_;
    items_.remove_at(index);
}

std::string MTableIdList::KeyAt(std::int32_t index) const {
    // Negative indexes are expected here: a view answers -1 when it cannot tell its first row or
    // column, and that becomes an empty identifier.
    if (index < 0 || std::size_t(index) >= items_.size()) return {};
    return std::string(items_[std::size_t(index)].key.text());
}

// ---- CHOICE -----------------------------------------------------------------------------

MTableCellRow* MTableCells::FindRow(std::string_view key, std::size_t* index) {
    std::size_t at = 0;
    // The row is returned even when all its cells are killed or it has none yet; RowLive tells
    // whether it counts for M.
    if (!rows_.find(MValue(key), at)) return nullptr;
    if (index) *index = at;
    return &rows_[at];
}

MTableCell* MTableCells::Find(std::string_view row, std::string_view col) {
    MTableCellRow* r = FindRow(row);
    if (!r) return nullptr;
    std::size_t at = 0;
    return r->cells.find(MValue(col), at) ? &r->cells[at] : nullptr;
}

MTableCellRow& MTableCells::MakeRow(std::string_view key) { return rows_.find_or_insert(MValue(key)); }

// Lists a cell for the next apply. The queued mark keeps it to one entry however often it is set
// or killed, so a SET followed by a KILL leaves one entry whose marks show the final state. The
// entries are raw pointers, so a row or cell must not be removed while it is still listed.
void MTableCells::Queue(MTableCellRow& row, MTableCell& cell) {
    changed = true;
    if (cell.queued) return;
    cell.queued = true;
    dirty_.push_back({&row, &cell});
}

MTableCell& MTableCells::Set(MTableCellRow& row, std::string_view col, std::string_view text) {
    std::size_t at = 0;
    const MValue key(col);
    MTableCell* cell;
    // Three cases meet here: a live cell gets new text, a killed one comes back and counts as live
    // again, and a missing one is inserted with is_new set. live_ goes up in the last two only.
    // The text is not compared, so setting the same text again also queues the cell.
    if (row.cells.find(key, at)) {
        cell = &row.cells[at];
        if (cell->killed) {
            cell->killed = false;
            ++live_;
        }
        cell->changed = true;
    } else {
        auto made = std::make_unique<MTableCell>();
        made->key = key;
        cell = &row.cells.insert_at(at, std::move(made));
        ++live_;
    }
    cell->text.assign(text);
    Queue(row, *cell);
    return *cell;
}

void MTableCells::Kill(MTableCellRow& row, MTableCell& cell) {
    // Guards live_, which LiveCells reports and $DATA of CHOICE rests on: killing a cell twice
    // would take it off twice.
    if (cell.killed) return;
    cell.killed = true;
    --live_;
    Queue(row, cell);
}

void MTableCells::KillRow(MTableCellRow& row) {
    // The cells are only marked and queued, so the row keeps its size during the loop. The cells
    // and the row itself go later, in Purge.
    for (std::size_t i = 0; i < row.cells.size(); ++i) Kill(row, row.cells[i]);
}

void MTableCells::KillAll() {
    for (std::size_t r = 0; r < rows_.size(); ++r) KillRow(rows_[r]);
}

void MTableCells::KillColumn(const MValue& col) {
    // Cells are grouped by row, so a column has no list of its own and each row has to be searched
    // for it.
    for (std::size_t r = 0; r < rows_.size(); ++r) {
        std::size_t at = 0;
        if (rows_[r].cells.find(col, at)) Kill(rows_[r], rows_[r].cells[at]);
    }
}

bool MTableCells::RowLive(const MTableCellRow& row) {
    for (std::size_t i = 0; i < row.cells.size(); ++i)
        if (!row.cells[i].killed) return true;
    return false;
}

std::vector<MTableCells::Ref> MTableCells::TakeDirty() {
    std::vector<Ref> taken;
    // The swap leaves dirty_ empty, and clearing the marks lets a cell changed from now on be
    // listed again for the following apply. The references stay usable until the cells are
    // removed, so Purge belongs after the apply has finished with them.
    taken.swap(dirty_);
    for (Ref& r : taken) r.cell->queued = false;
    return taken;
}

void MTableCells::Purge(const std::vector<Ref>& taken) {
    // Only the cells the apply took can have been killed since the last.
    // Their keys are taken first: removing a row deletes its cells.
    std::vector<std::pair<MValue, MValue>> killed;
    for (const Ref& r : taken)
        if (r.cell->killed) killed.emplace_back(r.row->key, r.cell->key);
    for (const auto& [row_key, col_key] : killed) {
        std::size_t ri = 0, ci = 0;
        if (!rows_.find(row_key, ri)) continue;
        MTableCellRow& row = rows_[ri];
        // The cell is looked up afresh and must still be killed. One that is queued again is left
        // alone, because dirty_ holds a pointer to it; the next apply will take it.
        if (!row.cells.find(col_key, ci) || !row.cells[ci].killed || row.cells[ci].queued) continue;
        row.cells.remove_at(ci);
        // For a row with two killed cells the first pass removes one and keeps the row, and the
        // second removes the other and then the row. `row` must not be used after this.
        if (row.cells.empty()) rows_.remove_at(ri);
    }
}

// ---- the gadget -----------------------------------------------------------------------

namespace {

constexpr auto A = SetRule::Any;
constexpr auto C = SetRule::Creation;
constexpr auto N = SetRule::No;
using Form = AttrForm;

// Built on the first call and shared by all tables. The attributes with levels below them (CHOICE,
// COL, ROW, VALUE, ZSELRANGE) have SetRule::No and DataRule::Special; SpecialData, SpecialGet,
// SpecialKill and SubNodeFor each have a case for them, so an attribute added in that style needs
// one in all four.
const std::vector<MAttrRule>& table_rules() {
    static const std::vector<MAttrRule> rules = GadgetRules(
        true,
        {kw::ACTIVE, kw::BCOLOR, kw::CANCEL, kw::CANCHANGE, kw::CHANGED, kw::EVENT, kw::FCOLOR, kw::FFACE,
         kw::FSIZE, kw::FSTYLE, kw::ID, kw::NEXTG, kw::POS, kw::PTYPE, kw::SITE, kw::SIZE, kw::TBCOLOR,
         kw::TFCOLOR, kw::TFFACE, kw::TFSIZE, kw::TFSTYLE, kw::TITLE, kw::TPOS, kw::TYPE, kw::UNITS, kw::VISIBLE,
         kw::YATTRS, kw::ZBLDMODE, kw::ZMESSAGE, kw::ZTOOLTIP},
        {
            {kw::CHOICE, Form::Text, nullptr, N, KillRule::None, DataRule::Special},
            {kw::COL, Form::Text, nullptr, N, KillRule::None, DataRule::Special},
            {kw::COLWIDTH, Form::Text, nullptr, A, KillRule::Absent, DataRule::One},
            {kw::FRAMED, Form::Truth, "1", C, KillRule::None, DataRule::One},
            {kw::GRID, Form::Truth, "1", A, KillRule::Default, DataRule::One},
            {kw::HCOLID, Form::Text, nullptr, A, KillRule::Absent, DataRule::Present},
            {kw::HROWID, Form::Text, nullptr, A, KillRule::Absent, DataRule::Present},
            {kw::LEFTSHOW, Form::Text, nullptr, A, KillRule::None, DataRule::One},
            {kw::ROW, Form::Text, nullptr, N, KillRule::None, DataRule::Special},
            {kw::ROWHEIGHT, Form::Text, nullptr, A, KillRule::Absent, DataRule::One},
            {kw::TOPSHOW, Form::Text, nullptr, A, KillRule::None, DataRule::One},
            {kw::VALUE, Form::Text, nullptr, N, KillRule::None, DataRule::Special},
            {kw::ZSELRANGE, Form::Text, nullptr, N, KillRule::None, DataRule::Special},
        });
    return rules;
}

constexpr int kTableEvents[] = {kw::CHANGE, kw::CLICK,  kw::DBLCLICK, kw::DESELECT, kw::FOCUS,
                                kw::HELP,   kw::PDOWN,  kw::PDRAG,    kw::PMOVE,    kw::PUP,
                                kw::SELECT, kw::UNFOCUS, kw::ZDESELECT, kw::ZSELECT};

// ---- the levels below ROW and COL -----------------------------------------------------

constexpr int kRowIds[] = {kw::ROWHEIGHT};
constexpr int kColIds[] = {kw::COLWIDTH};

// ROWHEIGHT below a row, COLWIDTH below a column.
class MTableSizeNode : public MSsvnIdNode {
  public:
    // The node keeps an index instead of a pointer to the item, and Item() checks it against the
    // list's size on each use. The count of 1 has to match the length of kRowIds and kColIds.
    MTableSizeNode(MeTable& table, MTableIdList& list, std::size_t index, bool row)
        : MSsvnIdNode(row ? kRowIds : kColIds, 1), table_(table), list_(list), index_(index), row_(row) {}
    MElementRef GetRef() override { return table_.Self(); }
    int Data() override { return found_ ? 1 : 0; }
    void GetValue(std::string& out) override {
        MTableIdItem* item = Item();
        if (!found_ || !item) return;
        // The size the grid gives the row or column now, when it shows it.
        MTableView* view = table_.View();
        // Four sources are tried in order: the size in the grid, the item's own text, the table's
        // default as the grid has it, then the table's text or the built-in default. A row without
        // its own height, in a table without a view and without ROWHEIGHT, gives "1,CHAR"; a
        // column in the same case gives "5,CHAR".
        if (view && view->SizeText(row_, std::int32_t(index_), out)) return;
        if (item->size.present) {
            out += item->size.text;
            return;
        }
        // Without a size of its own it has the table's.
        if (view && view->DefaultSizeText(row_, out)) return;
        const int id = row_ ? kw::ROWHEIGHT : kw::COLWIDTH;
        const MAttrTbl& t = table_.Table();
        out += t.Present(id) ? std::string_view(t.Text(id)) : std::string_view(row_ ? "1,CHAR" : "5,CHAR");
    }
    bool SetValue(std::string_view text) override {
        MTableIdItem* item = Item();
        if (!found_ || !item) return true;
        UnitValue v;
        // The parsed amount serves only as a check. What is stored is M's text, units included, so
        // a refused text leaves the old size untouched.
        if (parse_unit_number(text, row_, v, MeDisplay::OemMode()) != status::ok) return false;
        item->size.present = true;
        item->size.changed = true;
        item->size.text.assign(text);
        // The marks go up level by level: the size, the list, then the attribute table. A change
        // made here has to set all three, as Kill does too.
        list_.changed = true;
        table_.Table().changed = true;
        return true;
    }
    void Kill() override {
        MTableIdItem* item = Item();
        if (!found_ || !item) return;
        // No longer present but changed: the apply can tell a size taken away from one never
        // touched, and GetValue falls back to the table's size.
        item->size.present = false;
        item->size.changed = true;
        item->size.text.clear();
        list_.changed = true;
        table_.Table().changed = true;
    }

  private:
    MTableIdItem* Item() { return index_ < list_.Size() ? &list_.Items()[index_] : nullptr; }
    MeTable& table_;
    MTableIdList& list_;
    std::size_t index_;
    bool row_;
};

class MTableIdNode : public MKeyedNode<MTableIdItem> {
  public:
    // The base is constructed before the members, so it has to take its list from the `table`
    // parameter; table_ and list_ are not bound yet at that point.
    MTableIdNode(MeTable& table, bool row)
        : MKeyedNode(row ? table.Rows().Items() : table.Cols().Items()),
          table_(table),
          list_(row ? table.Rows() : table.Cols()),
          row_(row) {}
    MElementRef GetRef() override { return table_.Self(); }
    // A row always has a height and a column a width below it: its own or
    // the table's.
    int Data() override { return Current() ? 3 : 0; }
    int Create(const std::string_view* type_text, MElementRef* out) override {
        *out = MElementRef();
        // A row or column has no type, so a type given with the name is refused, as is an empty
        // identifier.
        if (type_text || key_.empty()) return 46;
        const int status = list_.Create(key_);
        if (status == 0) {
            table_.Table().changed = true;
            SetKey(std::string(key_));
        }
        return status;
    }
    // The value of a row or column is nothing of its own: a SET names it.
    bool SetValue(std::string_view) override { return true; }
    std::unique_ptr<MSsvnNode> GetSubNode() override {
        return Current() ? std::make_unique<MTableSizeNode>(table_, list_, index_, row_) : nullptr;
    }
    void Kill() override {
        MTableIdItem* item = Current();
        if (!item) return;
        list_.Kill(*item);
        // Its cells leave with it.
        if (row_) {
            // The item is only marked killed, so its key can still be read here. A row that never
            // had a CHOICE entry has no cell row, hence the null check.
            if (MTableCellRow* cells = table_.Cells().FindRow(item->key.text())) table_.Cells().KillRow(*cells);
        } else {
            table_.Cells().KillColumn(item->key);
        }
        table_.Table().changed = true;
    }

  protected:
    // Killed items stay in the list until the apply, so this is what hides them from M in the
    // meantime.
    bool Counts(const MTableIdItem& item) const override { return !item.killed; }

  private:
    MeTable& table_;
    MTableIdList& list_;
    bool row_;
};

// CHOICE(row,column): the columns of one row.
class MTableCellNode : public MKeyedNode<MTableCell> {
  public:
    // `selected` is null for CHOICE and points to the row node's own vector for VALUE. It is not
    // copied, so the row node must outlive this one. When it is set the node is read-only: Create
    // gives 46, SetValue accepts the text without storing it, and Kill does nothing.
    MTableCellNode(MeTable& table, MTableCellRow& row, const std::vector<MTableCell*>* selected)
        : MKeyedNode(row.cells), table_(table), row_(row), selected_(selected) {}
    MElementRef GetRef() override { return table_.Self(); }
    int Data() override { return Current() ? 1 : 0; }
    // Only reserves room for the column, and no cell is made yet; SetValue stores it. A column
    // that would overflow the grid is thus refused with 47 before any text is kept.
    int Create(const std::string_view* type_text, MElementRef* out) override {
        *out = MElementRef();
        if (type_text || key_.empty() || selected_) return 46;
        // A column the cell implies must fit the grid.
        return table_.Cols().Imply(key_);
    }
    bool SetValue(std::string_view text) override {
        if (selected_) return true;
        // Cell texts are held in ANSI. In OEM mode they are converted here on the way in and back
        // again in GetValue, so code that writes cells directly must supply ANSI.
        table_.Cells().Set(row_, key_, oem_to_ansi_if(text, MeDisplay::OemMode()));
        table_.Table().changed = true;
        SetKey(std::string(key_));
        return true;
    }
    void GetValue(std::string& out) override {
        if (MTableCell* cell = Current()) out += ansi_to_oem_if(cell->text, MeDisplay::OemMode());
    }
    void Kill() override {
        if (selected_) return;
        if (MTableCell* cell = Current()) {
            table_.Cells().Kill(row_, *cell);
            table_.Table().changed = true;
        }
    }

  protected:
    bool Counts(const MTableCell& cell) const override {
        if (cell.killed) return false;
        if (!selected_) return true;
        // Cells are matched by address and not by key, since the same column key occurs in many
        // rows.
        for (const MTableCell* c : *selected_)
            if (c == &cell) return true;
        return false;
    }

  private:
    MeTable& table_;
    MTableCellRow& row_;
    const std::vector<MTableCell*>* selected_;
};

// CHOICE(row): the rows of cells; for VALUE only the selected cells.
class MTableCellRowNode : public MKeyedNode<MTableCellRow> {
  public:
    MTableCellRowNode(MeTable& table, bool selected_only)
        : MKeyedNode(table.Cells().Rows()), table_(table), selected_only_(selected_only) {
        // The selected cells are gathered once, at construction. A selection or cell changed
        // afterwards is not seen by this node, and the pointers are good only while those cells
        // exist.
        if (selected_only_) CollectSelected();
    }
    MElementRef GetRef() override { return table_.Self(); }
    int Data() override { return Current() ? 2 : 0; }
    int Create(const std::string_view* type_text, MElementRef* out) override {
        *out = MElementRef();
        if (type_text || key_.empty() || selected_only_) return 46;
        // So must a row.
        if (const int status = table_.Rows().Imply(key_); status != 0) return status;
        // Comes after the room check, so a refused row leaves no empty entry behind.
        table_.Cells().MakeRow(key_);
        SetKey(std::string(key_));
        // A row that never gets a cell is dropped at the next apply.
        table_.Cells().changed = true;
        table_.Table().changed = true;
        return 0;
    }
    // A row has no text of its own: only its cells do.
    bool SetValue(std::string_view) override { return selected_only_; }
    std::unique_ptr<MSsvnNode> GetSubNode() override {
        MTableCellRow* row = Current();
        // A row just made by Create has no live cell yet, so Counts turns it down. Finding it by
        // key gives M a level below it to put the first cell in; without this a new row could
        // never be filled.
        if (!row && !key_.empty() && !selected_only_) row = table_.Cells().FindRow(key_);
        if (!row) return nullptr;
        return std::make_unique<MTableCellNode>(table_, *row, selected_only_ ? &selected_ : nullptr);
    }
    void Kill() override {
        if (selected_only_) return;
        if (MTableCellRow* row = Current()) {
            // The row stays in the list with its cells marked, and Counts hides it because none of
            // them is live.
            table_.Cells().KillRow(*row);
            table_.Table().changed = true;
        }
    }

  protected:
    bool Counts(const MTableCellRow& row) const override {
        // For CHOICE a row exists as long as it has one live cell. For VALUE it needs a cell among
        // the selected ones, so a row selected only where it is empty is passed over.
        if (!selected_only_) return MTableCells::RowLive(row);
        for (const MTableCell* c : selected_)
            for (std::size_t i = 0; i < row.cells.size(); ++i)
                if (&row.cells[i] == c) return true;
        return false;
    }

  private:
    // The cells inside the selected range that hold an entry.
    void CollectSelected() {
        MTableSelection& s = table_.Selection();
        MTableIdList& rows = table_.Rows();
        MTableIdList& cols = table_.Cols();
        // The selection holds grid indexes, which may be negative or lie past the end of a list
        // that has since shrunk; both ends are clamped here. SelectedCells walks the same range by
        // the same tests, so the count M reads from VALUE and the cells listed below it agree;
        // change the two together.
        for (std::int32_t r = std::max(s.top, 0); r <= s.bottom && std::size_t(r) < rows.Size(); ++r) {
            // A row's index in ROW is not its index among the cell rows, which hold only rows that
            // have entries. The identifier links the two lists.
            MTableCellRow* row = table_.Cells().FindRow(rows.Items()[std::size_t(r)].key.text());
            if (!row) continue;
            for (std::int32_t c = std::max(s.left, 0); c <= s.right && std::size_t(c) < cols.Size(); ++c) {
                std::size_t at = 0;
                if (row->cells.find(cols.Items()[std::size_t(c)].key, at) && !row->cells[at].killed)
                    selected_.push_back(&row->cells[at]);
            }
        }
    }
    MeTable& table_;
    bool selected_only_;
    std::vector<MTableCell*> selected_;
};

constexpr int kSelRangeIds[] = {kw::ZBOTTOMROW, kw::ZLEFTCOL, kw::ZRIGHTCOL, kw::ZTOPROW};

MTableSelRange::Part part_of(int id) {
    switch (id) {
    case kw::ZTOPROW: return MTableSelRange::top_row;
    case kw::ZBOTTOMROW: return MTableSelRange::bottom_row;
    case kw::ZLEFTCOL: return MTableSelRange::left_col;
    // Any id not named above ends up here, so an id added to kSelRangeIds needs its own case, as
    // well as room in the four-element arrays of MTableSelRange.
    default: return MTableSelRange::right_col;
    }
}

// ZSELRANGE's four parts.
class MTableSelRangeNode : public MSsvnIdNode {
  public:
    explicit MTableSelRangeNode(MeTable& table)
        : MSsvnIdNode(kSelRangeIds, int(std::size(kSelRangeIds))), table_(table) {}
    MElementRef GetRef() override { return table_.Self(); }
    void GetValue(std::string& out) override {
        if (!found_) return;
        // The identifiers at the current selection; none while the table
        // has no rows or no columns.
        MTableSelection& s = table_.Selection();
        // Without this check killed items would still be reported, since KeyAt does not look at
        // their marks.
        if (!table_.Rows().AnyLive() || !table_.Cols().AnyLive()) return;
        switch (part_of(current_)) {
        case MTableSelRange::top_row: out += table_.Rows().KeyAt(s.top); break;
        case MTableSelRange::bottom_row: out += table_.Rows().KeyAt(s.bottom); break;
        case MTableSelRange::left_col: out += table_.Cols().KeyAt(s.left); break;
        case MTableSelRange::right_col: out += table_.Cols().KeyAt(s.right); break;
        }
    }
    bool SetValue(std::string_view text) override {
        if (!found_) return true;
        // Writes a request and leaves the selection itself alone. GetValue reads the selection, so
        // M sees the old identifiers until the request has been applied. The identifier is not
        // checked against the rows or columns here.
        MTableSelRange& r = table_.SelRange();
        const int p = part_of(current_);
        r.keys[p].assign(text);
        r.state[p] = 1;
        r.changed = true;
        table_.Table().changed = true;
        return true;
    }
    void Kill() override {
        if (!found_) return;
        MTableSelRange& r = table_.SelRange();
        // The key text is left as it was; only the state says that the part is killed, so the
        // state must be read before the key.
        r.state[part_of(current_)] = 2;
        r.changed = true;
        table_.Table().changed = true;
    }

  private:
    MeTable& table_;
};

}  // namespace

MeTable::MeTable(MElementRef self, MElementRef parent)
    : MeTitledGadget(self, parent, table_rules(), etype::TABLE, kTableEvents, int(std::size(kTableEvents))) {
    // The default sizes are given at the first apply.
    table_.Value(kw::COLWIDTH).changed = true;
    table_.Value(kw::ROWHEIGHT).changed = true;
}

// Members of this class are destroyed before those of the base, where presentation_ lives. Left to
// the default order, the presentation would end after the rows, cells and view pointer were gone.
MeTable::~MeTable() { presentation_.reset(); }

std::unique_ptr<MEntity> MakeTableEntity(MElementRef self, MElementRef parent) {
    return std::make_unique<MeTable>(self, parent);
}

int MeTable::SelectedCells() {
    // With every row or column killed nothing is selected, whatever the indexes say. They start as
    // 0 to 0 both ways, which is the first cell and not an empty selection.
    if (!rows_.AnyLive() || !cols_.AnyLive()) return 0;
    int count = 0;
    const MTableSelection& s = selection_;
    // Both ends are inclusive. Rows 1 to 2 and columns 0 to 1 cover four positions; if one of them
    // has no entry, or a killed one, the result is 3.
    for (std::int32_t r = std::max(s.top, 0); r <= s.bottom && std::size_t(r) < rows_.Size(); ++r) {
        MTableCellRow* row = cells_.FindRow(rows_.Items()[std::size_t(r)].key.text());
        if (!row) continue;
        for (std::int32_t c = std::max(s.left, 0); c <= s.right && std::size_t(c) < cols_.Size(); ++c) {
            std::size_t at = 0;
            if (row->cells.find(cols_.Items()[std::size_t(c)].key, at) && !row->cells[at].killed) ++count;
        }
    }
    return count;
}

MESpec* MeTable::Firable(int id) const {
    MEventList* list = CurrentEvents();
    // Null covers three cases alike: no event list at all, no specification for the id, and one
    // that cannot fire now.
    MESpec* spec = list ? list->FindSpec(id) : nullptr;
    return spec && spec->CanFire() ? spec : nullptr;
}

void MeTable::MarkChangedByUser() { StoreFromUser(kw::CHANGED, true); }

void MeTable::Notify(MNotification& n) {
    // Handled here in full and not passed on to the base. Without a view there is no grid waiting
    // to be shown, so nothing is done.
    if (n.Code() == NotifyCode::ShowChanged) {
        if (view_) view_->ShowIfPending();
        return;
    }
    MeTitledGadget::Notify(n);
}

bool MeTable::SpecialData(int id, int* data) {
    switch (id) {
    // Bit 0: a value, bit 1: descendants.
    case kw::CHOICE: *data = cells_.LiveCells() > 0 ? 2 : 0; return true;
    case kw::COL: *data = cols_.AnyLive() ? 2 : 0; return true;
    case kw::ROW: *data = rows_.AnyLive() ? 2 : 0; return true;
    // VALUE has a value even with nothing selected, because SpecialGet then answers 0; only the
    // descendants depend on the selection.
    case kw::VALUE: *data = SelectedCells() > 0 ? 3 : 1; return true;
    case kw::ZSELRANGE: *data = 2; return true;
    default: return MeTitledGadget::SpecialData(id, data);
    }
}

bool MeTable::SpecialGet(int id, std::string& out) {
    switch (id) {
    // True means the id was dealt with, not that there is text: these have only descendants, so
    // `out` is left as it came.
    case kw::CHOICE:
    case kw::COL:
    case kw::ROW:
    case kw::ZSELRANGE: return true;
    case kw::VALUE: append_int(out, SelectedCells()); return true;
    case kw::COLWIDTH:
    case kw::ROWHEIGHT:
        // The default size as the presentation converts it; the text as
        // set (or the default) until it exists.
        if (QueryShown(id, out)) return true;
        if (table_.Present(id))
            out += table_.Text(id);
        else
            out += id == kw::COLWIDTH ? "5,CHAR" : "1,CHAR";
        return true;
    case kw::TOPSHOW:
    case kw::LEFTSHOW: {
        // The row or column the grid shows first.
        MTableIdList& list = id == kw::TOPSHOW ? rows_ : cols_;
        MTableIdList& other = id == kw::TOPSHOW ? cols_ : rows_;
        if (view_) {
            const std::int32_t at = id == kw::TOPSHOW ? view_->TopRow() : view_->LeftCol();
            // A grid with rows but no columns, or the reverse, has no first cell to name, so
            // nothing is added. An index of -1 also gives an empty text, through KeyAt.
            if (other.Size() > 0) out += list.KeyAt(at);
            return true;
        }
        // Before a grid exists the answer is the identifier M last asked for, or empty if it asked
        // for none.
        out += (id == kw::TOPSHOW ? top_show_ : left_show_).key;
        return true;
    }
    default: return MeTitledGadget::SpecialGet(id, out);
    }
}

bool MeTable::SpecialSet(int id, std::string_view text, bool* ok) {
    *ok = true;
    // Two results are kept apart: the return value says whether the id was handled here, and *ok
    // whether the text was accepted. A bad size therefore returns true with *ok false, and the
    // stored size stays.
    switch (id) {
    case kw::COLWIDTH:
    case kw::ROWHEIGHT: {
        UnitValue v;
        *ok = parse_unit_number(text, id == kw::ROWHEIGHT, v, MeDisplay::OemMode()) == status::ok;
        if (*ok) table_.Store(id, std::string(text));
        return true;
    }
    case kw::TOPSHOW:
    case kw::LEFTSHOW: {
        MTableShow& show = id == kw::TOPSHOW ? top_show_ : left_show_;
        // The identifier is taken without looking it up, so it may name a row or column that has
        // no item.
        show.key.assign(text);
        show.changed = true;
        return true;
    }
    default: return MeTitledGadget::SpecialSet(id, text, ok);
    }
}

bool MeTable::SpecialKill(int id) {
    switch (id) {
    case kw::CHOICE: cells_.KillAll(); return true;
    case kw::COL:
        // The keys are read from the items, which works in either order because killing an item
        // only marks it.
        for (std::size_t i = 0; i < cols_.Size(); ++i) cells_.KillColumn(cols_.Items()[i].key);
        cols_.KillAll();
        return true;
    case kw::ROW:
        cells_.KillAll();
        rows_.KillAll();
        return true;
    // Only asks for the reset; the indexes keep their values until it is applied, and VALUE goes
    // on counting the old selection.
    case kw::VALUE: selection_.reset = true; return true;
    case kw::ZSELRANGE:
        sel_range_.reset = true;
        sel_range_.changed = true;
        return true;
    case kw::COLWIDTH:
    case kw::ROWHEIGHT: table_.MarkAbsent(id); return true;
    case kw::TOPSHOW:
    // Reported as handled with nothing changed: a scroll position cannot be taken away, only
    // replaced by a SET.
    case kw::LEFTSHOW: return true;
    default: return MeTitledGadget::SpecialKill(id);
    }
}

std::unique_ptr<MSsvnNode> MeTable::SubNodeFor(int id) {
    switch (id) {
    // CHOICE and VALUE share one node class, and the flag limits VALUE to the selected cells and
    // makes it read-only. Each call makes a new node, so VALUE collects its cells from the
    // selection as it is at that moment.
    case kw::CHOICE: return std::make_unique<MTableCellRowNode>(*this, false);
    case kw::VALUE: return std::make_unique<MTableCellRowNode>(*this, true);
    case kw::ROW: return std::make_unique<MTableIdNode>(*this, true);
    case kw::COL: return std::make_unique<MTableIdNode>(*this, false);
    case kw::ZSELRANGE: return std::make_unique<MTableSelRangeNode>(*this);
    default: return MeTitledGadget::SubNodeFor(id);
    }
}

}  // namespace zvk::mw
