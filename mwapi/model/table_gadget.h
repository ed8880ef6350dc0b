// The TABLE gadget: a grid of cells that M describes through ^$WINDOW.
// Rows are named under ROW and columns under COL (each kept in collation
// order, each with its own ROWHEIGHT or COLWIDTH), cell texts under
// CHOICE(row,column), the selection under VALUE and ZSELRANGE, the frozen
// rows and columns by HROWID and HCOLID, the scroll position by TOPSHOW
// and LEFTSHOW.  A change only marks what changed; the presentation takes
// the marks at the end of the M command and brings its grid into line
// (mwapi/gadgets/table_sync.h).
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "mwapi/model/gadget.h"
#include "mwapi/values/keyed_list.h"
#include "mwapi/values/mvalue.h"

namespace zvk::mw {

// One row or one column.  `twips` is its size as the grid last had it
// (saved while the item is out of the grid); `size` its own ROWHEIGHT or
// COLWIDTH (a units amount, present when M set it).
struct MTableIdItem {
    MValue key;
    bool is_new = true;   // added since the grid last took the list
    bool killed = false;  // removal pending
    std::int32_t twips = 0;
    MAttrValue size;  // starts changed and not present
    MTableIdItem() { size.changed = true; }
};

// ROW or COL: the items in collation order.
class MTableIdList {
  public:
    // Grid indexes are signed 16-bit numbers: one item more is refused.
    static constexpr std::size_t kMaxItems = 32767;

    KeyedList<MTableIdItem>& Items() { return items_; }
    const KeyedList<MTableIdItem>& Items() const { return items_; }
    std::size_t Size() const { return items_.size(); }
    std::size_t Killed() const { return killed_; }
    bool AnyLive() const { return items_.size() > killed_; }
    // The item of an identifier (killed ones too); null when none.
    MTableIdItem* Find(std::string_view key, std::size_t* index = nullptr);
    // The index of the first item at or after `key` in collation order,
    // searching from `from`.
    std::size_t LowerBound(std::string_view key, std::size_t from = 0) const;
    // A new item, or a killed one taken back: 0, 47 when the list is full,
    // -1 when memory ran out.
    int Create(std::string_view key);
    // A cell names an identifier no item has: the apply will make its item,
    // so the room for it is taken now.  0, or 47 when the list (with the
    // items cells implied since the last apply) is full.
    int Imply(std::string_view key);
    // The apply makes the implied items.
    void ClearImplied() { implied_.clear(); }
    void Kill(MTableIdItem& item);
    void KillAll();
    // The apply removes a killed item from the list.
    void RemoveAt(std::size_t index);
    // The identifier at a grid index; empty when none.
    std::string KeyAt(std::int32_t index) const;

    bool changed = false;  // an item was added, killed, or its size changed

  private:
    KeyedList<MTableIdItem> items_;
    std::size_t killed_ = 0;
    std::unordered_set<std::string> implied_;
};

struct MTableCell {
    MValue key;  // the column
    bool is_new = true;
    bool changed = false;
    bool killed = false;
    bool queued = false;  // listed among the dirty cells
    std::string text;
};

struct MTableCellRow {
    MValue key;  // the row
    KeyedList<MTableCell> cells;
};

// CHOICE: the cells by row, then column.  Every cell changed since the
// last apply is listed once (Dirty), so an apply that writes a few cells
// need not walk them all.
class MTableCells {
  public:
    struct Ref {
        MTableCellRow* row;
        MTableCell* cell;
    };
    KeyedList<MTableCellRow>& Rows() { return rows_; }
    MTableCellRow* FindRow(std::string_view key, std::size_t* index = nullptr);
    MTableCell* Find(std::string_view row, std::string_view col);
    MTableCellRow& MakeRow(std::string_view key);
    // SET of a cell's text: a new cell, or an existing one changed (a
    // killed one comes back).
    MTableCell& Set(MTableCellRow& row, std::string_view col, std::string_view text);
    void Kill(MTableCellRow& row, MTableCell& cell);
    void KillRow(MTableCellRow& row);
    void KillAll();
    // Every cell of a column killed (its column was killed).
    void KillColumn(const MValue& col);
    // Whether a row holds a cell that is not killed.
    static bool RowLive(const MTableCellRow& row);
    std::size_t LiveCells() const { return live_; }

    std::vector<Ref>& Dirty() { return dirty_; }
    // The cells changed since the last apply, taken (their queued marks
    // cleared).
    std::vector<Ref> TakeDirty();
    // Removes the killed cells among those an apply took, and a row left
    // without cells.
    void Purge(const std::vector<Ref>& taken);
    bool changed = false;

  private:
    void Queue(MTableCellRow& row, MTableCell& cell);
    KeyedList<MTableCellRow> rows_;
    std::vector<Ref> dirty_;
    std::size_t live_ = 0;
};

// VALUE: the selection as grid indexes.
struct MTableSelection {
    std::int32_t top = 0, bottom = 0, left = 0, right = 0;
    bool reset = false;  // KILL: the selection goes back to the first cell
};

// ZSELRANGE: a request for a selection by identifiers, each part 0
// untouched, 1 set, 2 killed.
struct MTableSelRange {
    enum Part { top_row = 0, bottom_row = 1, left_col = 2, right_col = 3 };
    std::string keys[4];
    std::uint8_t state[4] = {0, 0, 0, 0};
    bool reset = false;
    bool changed = false;
};

// TOPSHOW, LEFTSHOW: the identifier to scroll to.
struct MTableShow {
    std::string key;
    bool changed = false;
};

// What the model asks of the grid that shows it: the first scrollable row
// and column shown (-1 when it cannot tell), and the height of a row or
// the width of a column as the grid has it, in the element's units
// (false when the grid does not have that index).
class MTableView {
  public:
    virtual ~MTableView() = default;
    virtual std::int32_t TopRow() = 0;
    virtual std::int32_t LeftCol() = 0;
    virtual bool SizeText(bool row, std::int32_t index, std::string& out) = 0;
    // The table's own ROWHEIGHT or COLWIDTH as the grid takes it, in the
    // element's units (false when it cannot tell).
    virtual bool DefaultSizeText(bool row, std::string& out) = 0;
    // The window was shown: a show that waited for it happens now.
    virtual void ShowIfPending() {}
};

class MeTable : public MeTitledGadget {
  public:
    MeTable(MElementRef self, MElementRef parent);
    // The presentation goes while the table's rows, cells and view are
    // still there: its end reads them and drops the view.
    ~MeTable() override;

    MTableIdList& Rows() { return rows_; }
    MTableIdList& Cols() { return cols_; }
    MTableCells& Cells() { return cells_; }
    MTableSelection& Selection() { return selection_; }
    MTableSelRange& SelRange() { return sel_range_; }
    MTableShow& TopShow() { return top_show_; }
    MTableShow& LeftShow() { return left_show_; }
    // Set by the presentation while its grid exists.
    void SetView(MTableView* view) { view_ = view; }
    MTableView* View() const { return view_; }

    // The number of selected cells that hold a CHOICE entry.
    int SelectedCells();
    // The event specification of an id that can fire, or null.
    MESpec* Firable(int id) const;
    // The user changed the selection: CHANGED 1, not sent back.
    void MarkChangedByUser();

    void Notify(MNotification& n) override;
    bool SpecialData(int id, int* data) override;
    bool SpecialGet(int id, std::string& out) override;
    bool SpecialSet(int id, std::string_view text, bool* ok) override;
    bool SpecialKill(int id) override;
    std::unique_ptr<MSsvnNode> SubNodeFor(int id) override;

  private:
    MTableIdList rows_, cols_;
    MTableCells cells_;
    MTableSelection selection_;
    MTableSelRange sel_range_;
    MTableShow top_show_, left_show_;
    MTableView* view_ = nullptr;
};

std::unique_ptr<MEntity> MakeTableEntity(MElementRef self, MElementRef parent);

}  // namespace zvk::mw
