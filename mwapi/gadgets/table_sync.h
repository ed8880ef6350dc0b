// The TABLE gadget's grid kept in line with its model: after each M
// command that changed the table, Apply sends the grid only what the
// change marks name (rows removed and inserted, columns rebuilt when they
// moved, cells written or cleared, sizes, frozen headers from HROWID and
// HCOLID, a ZSELRANGE request, a reset of the selection, TOPSHOW and
// LEFTSHOW), so that the grid shows the ROW items as rows and the COL
// items as columns in collation order.  The selection the user makes on
// the grid comes back through SyncSelection as VALUE and the SELECT,
// DESELECT, ZSELECT and ZDESELECT events.
//
// The grid always keeps one row and one column: a table without rows or
// without columns shows one empty cell of 5 twips, and the sizes of the
// rows and columns it had are kept until it shows them again.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "mwapi/gadgets/table_grid.h"
#include "mwapi/model/table_gadget.h"

namespace zvk::mw {

// What the synchronisation needs of the presentation beside the grid.
class MTableSyncHost {
  public:
    virtual ~MTableSyncHost() = default;
    // The screen's pixels per inch, vertically or horizontally.
    virtual int PixelsPerInch(bool vertical) = 0;
    // A units amount (ROWHEIGHT, COLWIDTH) in pixels, in the element's
    // units.
    virtual std::int32_t MeasurePixels(std::string_view text, bool vertical) = 0;
    // A row's height (a column's width) in pixels put to the grid's row
    // (column) in twips; 0 pixels count as 1.  Every size the
    // synchronisation works out from ROWHEIGHT or COLWIDTH goes this way.
    virtual void ApplyRowHeight(std::int32_t pixels, std::int32_t row) = 0;
    virtual void ApplyColWidth(std::int32_t pixels, std::int32_t col) = 0;
    // Queues a selection event of the table with its attributes (ROW and
    // COL, or the four range keys).
    virtual void QueueSelectEvent(const MESpec& spec, int id, const int* attr_ids, const std::string* values,
                                  int count) = 0;
};

class MTableSync {
  public:
    MTableSync(MeTable& table, CGridCtrl& grid, MTableSyncHost& host) : table_(table), grid_(grid), host_(host) {}

    // After an M command changed the table; created is set the first time.
    // False when an implied row or column could not be made.
    bool Apply(bool created);

    // The grid told that a property changed: the selection may have.
    void SyncSelection();
    // While above 0, a selection change of the grid only updates VALUE.
    void SuspendSelectionEvents(bool on) { suspended_ += on ? 1 : -1; }
    int Suspended() const { return suspended_; }

    // Twips of a number of pixels and back, with the screen's resolution.
    std::int32_t PixelsToTwips(std::int32_t pixels, bool vertical);
    std::int32_t TwipsToPixels(std::int32_t twips, bool vertical);
    std::int32_t DefaultRowPixels() const { return default_row_px_; }
    std::int32_t DefaultColPixels() const { return default_col_px_; }
    // Whether the grid shows the table's rows and columns (both exist).
    bool Shown() const { return shown_; }

    // The row and column under a point of the grid's client area: their
    // indexes, the item count when past the last.
    void HitTest(int x, int y, std::int32_t* row, std::int32_t* col);

  private:
    // The steps of Apply.
    bool AddImpliedRowsCols(std::vector<MTableCells::Ref>& dirty);
    void ApplyDefaultSizes(bool* row_changed, bool* col_changed);
    void SyncShown(std::vector<MTableCells::Ref>& dirty, bool row_default, bool col_default);
    void Populate();
    void GoBlank();
    void RemoveKilledItems();
    void ApplyHeaders();
    int ApplyHeader(bool rows);
    // HROWID or HCOLID naming an item this apply removes names the
    // nearest item before it that stays (that one is frozen then), or is
    // emptied when none stays before it.
    void FollowKilledHeader(int id, MTableIdList& list);
    bool ApplySelRange();
    void ResetSelection();
    void ScrollToShow(bool rows);
    void RestoreScroll(bool rows, std::int32_t saved);

    void ZeroFrozen();
    void ApplySize(bool row, std::int32_t index, MTableIdItem& item, bool use_saved);
    void SetSelection(const MTableSelection& s);
    void WriteCell(MTableCell& cell, std::int32_t col, std::int32_t row);
    void ClearCell(MTableCell& cell, std::int32_t col, std::int32_t row);

    void FireCellEvents(int id, const MTableSelection& a, const MTableSelection& b);
    void FireRangeEvent(int id, const MTableSelection& r);

    MeTable& table_;
    CGridCtrl& grid_;
    MTableSyncHost& host_;
    int suspended_ = 0;
    bool reset_done_ = false;
    bool reset_while_zeroed_ = false;
    bool frozen_reset_ = false;
    bool shown_ = false;
    bool restoring_ = false;
    std::int32_t default_row_px_ = 60;
    std::int32_t default_col_px_ = 60;
};

}  // namespace zvk::mw
