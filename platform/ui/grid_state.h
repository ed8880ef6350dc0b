// The state of a grid of cells (a table peer with TBS_CELLS), the same on
// both back ends: the counts, the frozen rows and columns, the current cell
// and the selection, the first scrollable row and column shown, the row
// heights and column widths, and what the user's clicks, drags, keys and
// scrolls do to them.  The back ends show it; tests drive it headless.
//
// What must stay true (check_invariants): the frozen counts are below the
// counts (or 0 with no rows or columns), the current cell and both ends of
// the selection lie inside the grid, and the first row and column shown
// lie between the frozen count and the last one that can be shown first.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/ui/peers.h"

namespace zvk::ui {

class GridState {
  public:
    // What a user's action changed: the bits name the notifications.
    enum Change : unsigned {
        current_moved = 1,
        selection_moved = 2,
        scrolled = 4,
    };
    static constexpr int kDefaultRowHeight = 16;
    static constexpr int kDefaultColumnWidth = 64;

    int rows() const { return int(heights_.size()); }
    int columns() const { return int(widths_.size()); }
    // New counts: rows and columns are added or dropped at the end.
    void set_counts(int rows, int columns);
    // Rows inserted before `at` (heights default) or removed from it; the
    // current cell, the selection and the first row shown stay on the
    // rows they were on where those remain.
    void insert_rows(int at, int count);
    void remove_rows(int at, int count);

    bool set_fixed(int rows, int columns);
    int fixed_rows() const { return fixed_rows_; }
    int fixed_columns() const { return fixed_columns_; }

    int current_row() const { return current_row_; }
    int current_column() const { return current_column_; }
    bool set_current(int row, int column);
    const CellRange& selection() const { return selection_; }
    bool set_selection(const CellRange& range);

    int top_row() const { return top_; }
    int left_column() const { return left_; }
    // The nearest first row (column) that can be shown in `area`.
    bool set_top_row(int row, Size area) { return set_first(true, row, area); }
    bool set_left_column(int column, Size area) { return set_first(false, column, area); }
    int last_top_row(Size area) const { return last_first(true, area); }
    int last_left_column(Size area) const { return last_first(false, area); }
    // Takes in a smaller area (or new sizes): the first row and column
    // shown go back as far as the last page needs.
    void fit(Size area);

    bool set_row_height(int row, int pixels) { return set_size(true, row, pixels); }
    int row_height(int row) const { return size_at(true, row); }
    bool set_column_width(int column, int pixels) { return set_size(false, column, pixels); }
    int column_width(int column) const { return size_at(false, column); }
    bool grid_lines() const { return grid_lines_; }
    void set_grid_lines(bool on) { grid_lines_ = on; }
    bool border() const { return border_; }
    void set_border(bool on) { border_ = on; }

    // The user's actions: the Change bits of what they changed.  A click
    // outside the grid, or a key the grid does not take, changes nothing
    // and answers `refused` true.
    unsigned click(int row, int column, Modifiers keys, Size area, bool& refused);
    // A drag goes on over a cell: from a scrollable cell pressed, the
    // selection spans from it to this one (held to the scrollable cells).
    unsigned extend(int row, int column, Size area);
    unsigned key(std::uint32_t vk, Modifiers keys, Size area, bool& refused);
    unsigned scroll(int top_row, int left_column, Size area);
    // What the user scrolls before acting on a cell out of view: the
    // first row and column shown become the cell's (as far as they can).
    unsigned scroll_to(int row, int column, Size area);

    // The cell under a point of the cell area (pixels), as shown now;
    // false when no cell is there.
    bool cell_at(int x, int y, int& row, int& column) const;
    // Where a cell is shown in the cell area (empty when it is not).
    Rect cell_rect(int row, int column, Size area) const;

    bool check_invariants() const;

  private:
    struct Snapshot {
        int row, column, top, left;
        CellRange selection;
    };
    Snapshot snapshot() const { return {current_row_, current_column_, top_, left_, selection_}; }
    unsigned changes_since(const Snapshot& s) const;
    int line() const { return grid_lines_ ? 1 : 0; }
    // One direction of the grid: the rows (heights, frozen rows, first row
    // shown) or the columns (widths, frozen columns, first column shown).
    struct Axis {
        const std::vector<int>& sizes;
        int fixed;
        int first;
    };
    Axis axis(bool rows) const {
        return rows ? Axis{heights_, fixed_rows_, top_} : Axis{widths_, fixed_columns_, left_};
    }
    // The pixels left for the scrollable rows (columns) in `area`.
    int free_room(bool rows, Size area) const;
    // The last first row (column) that can be shown in `area`.
    int last_first(bool rows, Size area) const;
    bool set_first(bool rows, int index, Size area);
    bool set_size(bool rows, int index, int pixels);
    int size_at(bool rows, int index) const;
    // Makes a row (column) shown, scrolling as little as needed.
    void reveal_along(bool rows, int index, Size area);
    // Makes a cell shown, scrolling as little as needed.
    void reveal(int row, int column, Size area);
    // Holds every index inside the grid.
    void clamp();
    // The current cell and the selection's far end become one cell.
    void select_current();

    std::vector<int> heights_;
    std::vector<int> widths_;
    int fixed_rows_ = 0;
    int fixed_columns_ = 0;
    int current_row_ = 0;
    int current_column_ = 0;
    // The far end of the selection the user moves (the current cell is
    // the near end).
    int extent_row_ = 0;
    int extent_column_ = 0;
    CellRange selection_;
    int top_ = 0;
    int left_ = 0;
    bool grid_lines_ = true;
    bool border_ = true;
};

}  // namespace zvk::ui
