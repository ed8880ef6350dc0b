// The grid of cells of a table peer: its state and the user's actions on
// it, and the table peer's grid calls over that state (both back ends).
#include "platform/ui/grid_state.h"

#include <algorithm>

namespace zvk::ui {

namespace {
// Keeps the scroll position, frozen part, current cell and selection of a grid of cells, and
// applies clicks, drags and keys to them. GridState holds sizes and indices but no texts; its user
// actions compare a snapshot with the new state and answer a mask of what changed. TablePeer wraps
// it: it checks that the grid is ready, changes the state, fits the scroll position to the area
// left by border and scroll bars, and tells the back end through grid_shown what to show again.
// User actions also turn the mask into notifications, which the program's own setters do not send.
int clamp_index(int value, int low, int count) { return std::max(low, std::min(value, std::max(low, count - 1))); }
}  // namespace

// Lines that remain keep their sizes by index: growth adds default sizes at the end and shrinking
// cuts from the end. To add or take lines in the middle, insert_rows and remove_rows move the
// indices along with their rows.
void GridState::set_counts(int rows, int columns) {
    rows = std::max(0, rows);
    columns = std::max(0, columns);
    heights_.resize(std::size_t(rows), kDefaultRowHeight);
    widths_.resize(std::size_t(columns), kDefaultColumnWidth);
    clamp();
}

// Indices at or below the insertion point move down with their rows, so a selection spanning it
// grows: rows 1 to 4 with two rows inserted at 3 become 1 to 6. An `at` equal to the row count
// appends; a count of zero or less does nothing.
void GridState::insert_rows(int at, int count) {
    if (count <= 0 || at < 0 || at > rows()) return;
    heights_.insert(heights_.begin() + at, std::size_t(count), kDefaultRowHeight);
    auto shift = [&](int& row) {
        if (row >= at) row += count;
    };
    // The frozen rows are a count from the top, not rows that move.
    if (top_ >= at && top_ > fixed_rows_) shift(top_);
    shift(current_row_);
    shift(extent_row_);
    shift(selection_.top);
    shift(selection_.bottom);
    clamp();
}

// Indices below the removed block move up by its length and those inside it land on `at`. Removing
// two rows at 3 takes row 7 to 5 and row 4 to 3; where `at` is now past the end, clamp brings it
// back to the last row.
void GridState::remove_rows(int at, int count) {
    if (count <= 0 || at < 0 || at >= rows()) return;
    count = std::min(count, rows() - at);
    heights_.erase(heights_.begin() + at, heights_.begin() + at + count);
    auto shift = [&](int& row) {
        if (row >= at + count) row -= count;
        else if (row >= at) row = at;
    };
    shift(top_);
    shift(current_row_);
    shift(extent_row_);
    shift(selection_.top);
    shift(selection_.bottom);
    // The frozen count stays even when frozen rows were removed: the rows below move up into the
    // frozen part, as long as one scrollable row remains.
    fixed_rows_ = std::min(fixed_rows_, std::max(0, rows() - 1));
    clamp();
}

// At least one line must stay scrollable, so a grid of 4 rows takes at most 3 frozen ones; zero is
// accepted even for an empty grid. A refusal changes nothing, and clamp moves the first shown line
// out of the new frozen part.
bool GridState::set_fixed(int rows, int columns) {
    if (rows < 0 || columns < 0) return false;
    if ((rows > 0 && rows >= this->rows()) || (columns > 0 && columns >= this->columns())) return false;
    fixed_rows_ = rows;
    fixed_columns_ = columns;
    clamp();
    return true;
}

// Moves the current cell alone: selection, extent and scroll position stay as they are.
bool GridState::set_current(int row, int column) {
    if (row < 0 || row >= rows() || column < 0 || column >= columns()) return false;
    current_row_ = row;
    current_column_ = column;
    return true;
}

// The corners are checked for range but not put in order. The bottom right one becomes the extent,
// from which the next Shift+key goes on, while the current cell stays the anchor.
bool GridState::set_selection(const CellRange& r) {
    auto in_rows = [&](int v) { return v >= 0 && v < rows(); };
    auto in_columns = [&](int v) { return v >= 0 && v < columns(); };
    if (!in_rows(r.top) || !in_rows(r.bottom) || !in_columns(r.left) || !in_columns(r.right)) return false;
    selection_ = r;
    extent_row_ = r.bottom;
    extent_column_ = r.right;
    return true;
}

// The pixels left to scrollable lines after the frozen ones. Negative when the frozen part is
// larger than the area, which the callers' loops allow for.
int GridState::free_room(bool rows, Size area) const {
    const Axis a = axis(rows);
    int used = 0;
    for (int i = 0; i < a.fixed && i < int(a.sizes.size()); ++i) used += a.sizes[std::size_t(i)] + line();
    return (rows ? area.cy : area.cx) - used;
}

// The largest useful first line, beyond which the end of the grid would leave a gap. With ten rows
// of 20 pixels, a line() of 1, nothing frozen and 100 pixels of room, rows 9, 8, 7 and 6 take 84
// and a fifth does not fit, so the answer is 6.
int GridState::last_first(bool rows, Size area) const {
    const Axis a = axis(rows);
    const int count = int(a.sizes.size());
    if (count == 0) return 0;
    // The last page: the rows (columns) from the end that fit whole (one
    // at least).
    int room = free_room(rows, area), first = count - 1;
    // The last line is taken whether it fits or not, so a line larger than the area can still be
    // scrolled to.
    room -= a.sizes[std::size_t(first)] + line();
    while (first - 1 >= a.fixed && room - (a.sizes[std::size_t(first - 1)] + line()) >= 0) {
        --first;
        room -= a.sizes[std::size_t(first)] + line();
    }
    return std::max(a.fixed, first);
}

// An index outside the grid is refused, but one past the last page is pulled back to it and still
// answers true. An empty grid accepts index 0.
bool GridState::set_first(bool rows, int index, Size area) {
    const int count = rows ? this->rows() : columns();
    if (index < 0 || index >= std::max(1, count)) return false;
    const int fixed = rows ? fixed_rows_ : fixed_columns_;
    (rows ? top_ : left_) = std::max(fixed, std::min(index, last_first(rows, area)));
    return true;
}

// Needed after a change of sizes, counts or area: the last page may now start earlier, and the old
// scroll position would leave empty room after the last line.
void GridState::fit(Size area) {
    for (bool rows : {true, false}) {
        int& first = rows ? top_ : left_;
        first = std::max(rows ? fixed_rows_ : fixed_columns_, std::min(first, last_first(rows, area)));
    }
}

// Zero pixels is a valid size. The scroll position is not adjusted here, so the caller follows
// with fit.
bool GridState::set_size(bool rows, int index, int pixels) {
    std::vector<int>& sizes = rows ? heights_ : widths_;
    if (index < 0 || index >= int(sizes.size()) || pixels < 0) return false;
    sizes[std::size_t(index)] = pixels;
    return true;
}

int GridState::size_at(bool rows, int index) const {
    const std::vector<int>& sizes = rows ? heights_ : widths_;
    return index >= 0 && index < int(sizes.size()) ? sizes[std::size_t(index)] : -1;
}

// Restores the index ranges after the counts change. The frozen counts come first, since they are
// the lower bounds of top_ and left_: with 5 rows, a frozen count of 7 becomes 4 and top_ can only
// be 4. In an empty grid every index becomes 0.
void GridState::clamp() {
    fixed_rows_ = rows() == 0 ? 0 : std::min(fixed_rows_, rows() - 1);
    fixed_columns_ = columns() == 0 ? 0 : std::min(fixed_columns_, columns() - 1);
    current_row_ = clamp_index(current_row_, 0, rows());
    current_column_ = clamp_index(current_column_, 0, columns());
    extent_row_ = clamp_index(extent_row_, 0, rows());
    extent_column_ = clamp_index(extent_column_, 0, columns());
    selection_.top = clamp_index(selection_.top, 0, rows());
    selection_.bottom = clamp_index(selection_.bottom, 0, rows());
    selection_.left = clamp_index(selection_.left, 0, columns());
    selection_.right = clamp_index(selection_.right, 0, columns());
    top_ = clamp_index(top_, fixed_rows_, rows());
    left_ = clamp_index(left_, fixed_columns_, columns());
}

void GridState::select_current() {
    extent_row_ = current_row_;
    extent_column_ = current_column_;
    // A CellRange is given as top, bottom, left, right, unlike a Rect's left, top, right, bottom.
    selection_ = {current_row_, current_row_, current_column_, current_column_};
}

// Scrolls as little as possible. A line before the first shown one becomes the first; one past the
// end is brought in at the far edge. With 21 pixels a row, 100 of room and row 0 first, revealing
// row 6 walks back over 5, 4 and 3 and makes 3 the first. Frozen lines need no scrolling.
void GridState::reveal_along(bool rows, int index, Size area) {
    const std::vector<int>& sizes = rows ? heights_ : widths_;
    int& shown = rows ? top_ : left_;
    if (index < (rows ? fixed_rows_ : fixed_columns_)) return;
    if (index < shown) {
        shown = index;
        return;
    }
    // The first row (column) from which `index` still shows whole.
    int room = free_room(rows, area) - (sizes[std::size_t(index)] + line()), first = index;
    // Stopping at the line now shown first leaves the scroll position alone when `index` is
    // already whole in view. A line larger than the room ends the walk at once and becomes the
    // first itself.
    while (first - 1 >= shown && room - (sizes[std::size_t(first - 1)] + line()) >= 0) {
        --first;
        room -= sizes[std::size_t(first)] + line();
    }
    if (first > shown) shown = first;
}

void GridState::reveal(int row, int column, Size area) {
    reveal_along(true, row, area);
    reveal_along(false, column, area);
    fit(area);
}

// Compares the end states, so a click on the cell that is already current and selected answers 0,
// and steps that cancel out are not reported.
unsigned GridState::changes_since(const Snapshot& s) const {
    unsigned c = 0;
    if (s.row != current_row_ || s.column != current_column_) c |= current_moved;
    if (!(s.selection == selection_)) c |= selection_moved;
    if (s.top != top_ || s.left != left_) c |= scrolled;
    return c;
}

// `refused` tells a click outside the grid from one that changed nothing, since both answer 0. A
// click on a frozen line selects whole columns or rows and puts the current cell on the first
// scrollable one, because a user's action does not make a frozen cell current.
unsigned GridState::click(int row, int column, Modifiers keys, Size area, bool& refused) {
    refused = row < 0 || row >= rows() || column < 0 || column >= columns();
    if (refused) return 0;
    const Snapshot before = snapshot();
    const int last_row = rows() - 1, last_column = columns() - 1;
    const bool frozen_row = row < fixed_rows_, frozen_column = column < fixed_columns_;
    if (frozen_row && frozen_column) {
        // The corner: every scrollable cell.
        current_row_ = fixed_rows_;
        current_column_ = fixed_columns_;
        selection_ = {fixed_rows_, last_row, fixed_columns_, last_column};
        // The extent goes to the far end, so a following Shift+arrow shrinks or grows the
        // selection from there.
        extent_row_ = last_row;
        extent_column_ = last_column;
    } else if (frozen_row) {
        // A column's header: its scrollable cells.
        current_row_ = fixed_rows_;
        current_column_ = column;
        selection_ = {fixed_rows_, last_row, column, column};
        extent_row_ = last_row;
        extent_column_ = column;
        // Passing the first shown row as the row keeps the reveal to the column: a click on a
        // header does not jump to the top of the grid.
        reveal(top_, column, area);
    } else if (frozen_column) {
        current_row_ = row;
        current_column_ = fixed_columns_;
        selection_ = {row, row, fixed_columns_, last_column};
        extent_row_ = row;
        extent_column_ = last_column;
        reveal(row, left_, area);
    } else if (keys.shift) {
        // The current cell stays as the anchor and the extent moves. From current cell (2, 2),
        // Shift with a click on (5, 1) selects rows 2 to 5 and columns 1 to 2; min and max keep
        // the range ordered whichever side the click is on.
        extent_row_ = row;
        extent_column_ = column;
        selection_ = {std::min(current_row_, row), std::max(current_row_, row), std::min(current_column_, column),
                      std::max(current_column_, column)};
        reveal(row, column, area);
    } else {
        current_row_ = row;
        current_column_ = column;
        select_current();
        reveal(row, column, area);
    }
    return changes_since(before);
}

// The far end of a drag. Unlike click it takes positions outside the grid and pulls them to the
// nearest scrollable cell, so dragging onto the headers selects up to the first scrollable line.
// It does nothing while the current cell is frozen.
unsigned GridState::extend(int to_row, int to_column, Size area) {
    if (current_row_ < fixed_rows_ || current_column_ < fixed_columns_ || rows() == 0 || columns() == 0) return 0;
    const Snapshot before = snapshot();
    const int row = std::max(fixed_rows_, std::min(to_row, rows() - 1));
    const int column = std::max(fixed_columns_, std::min(to_column, columns() - 1));
    extent_row_ = row;
    extent_column_ = column;
    selection_ = {std::min(current_row_, row), std::max(current_row_, row), std::min(current_column_, column),
                  std::max(current_column_, column)};
    reveal(row, column, area);
    return changes_since(before);
}

// A refused key has changed nothing, and the caller can pass it on. That covers keys the grid does
// not use and a grid without scrollable cells.
unsigned GridState::key(std::uint32_t vk, Modifiers keys, Size area, bool& refused) {
    refused = false;
    if (rows() <= fixed_rows_ || columns() <= fixed_columns_) {
        refused = true;
        return 0;
    }
    const Snapshot before = snapshot();
    // Shift moves the extent and leaves the current cell as anchor; otherwise the current cell
    // moves and the selection shrinks to it.
    int row = keys.shift ? extent_row_ : current_row_;
    int column = keys.shift ? extent_column_ : current_column_;
    // A page: the scrollable rows shown whole, less one (one at least).
    int page = 0;
    for (int r = top_, room = free_room(true, area); r < rows(); ++r) {
        room -= heights_[std::size_t(r)] + line();
        if (room < 0) break;
        ++page;
    }
    // One row less than shown, so a row of the old page stays in view: with 100 pixels and 21 a
    // row, four rows fit and a page is 3.
    page = std::max(1, page - 1);
    // The steps may run past either end; the limits below the switch bring them back into the
    // scrollable cells.
    switch (vk) {
    case VK_LEFT: --column; break;
    case VK_RIGHT: ++column; break;
    case VK_UP: --row; break;
    case VK_DOWN: ++row; break;
    case VK_PRIOR: row -= page; break;
    case VK_NEXT: row += page; break;
    case VK_HOME:
        column = fixed_columns_;
        if (keys.ctrl) row = fixed_rows_;
        break;
    case VK_END:
        column = columns() - 1;
        if (keys.ctrl) row = rows() - 1;
        break;
    default: refused = true; return 0;
    }
    row = std::max(fixed_rows_, std::min(row, rows() - 1));
    column = std::max(fixed_columns_, std::min(column, columns() - 1));
    if (keys.shift) {
        extent_row_ = row;
        extent_column_ = column;
        selection_ = {std::min(current_row_, row), std::max(current_row_, row), std::min(current_column_, column),
                      std::max(current_column_, column)};
    } else {
        current_row_ = row;
        current_column_ = column;
        select_current();
    }
    reveal(row, column, area);
    return changes_since(before);
}

// Takes positions out of range and limits them to the scrollable pages. The frozen count is
// applied last, so it wins over the last page. Current cell and selection stay.
unsigned GridState::scroll(int top_row, int left_column, Size area) {
    const Snapshot before = snapshot();
    top_ = std::max(fixed_rows_, std::min(top_row, last_top_row(area)));
    left_ = std::max(fixed_columns_, std::min(left_column, last_left_column(area)));
    return changes_since(before);
}

// A cell whose top left corner lies in the area counts as shown, even when it is cut off.
// Otherwise the cell becomes the first shown one as far as the last page allows, and a frozen row
// or column leaves its own direction as it is.
unsigned GridState::scroll_to(int row, int column, Size area) {
    const Rect shown = cell_rect(row, column, area);
    if (shown.width() > 0 && shown.height() > 0) return 0;
    return scroll(row < fixed_rows_ ? top_ : row, column < fixed_columns_ ? left_ : column, area);
}

// Walks the frozen lines, then those from the first shown one, adding up sizes until the point
// lies before an edge. With two frozen rows of 20 pixels, a line() of 1 and row 5 shown first, the
// edges are 21, 42 and 63, so y = 45 is row 5. `row` may be set although the answer is false.
bool GridState::cell_at(int x, int y, int& row, int& column) const {
    auto walk = [this](int at, int fixed, int first, const std::vector<int>& sizes, int& found) {
        int edge = 0;
        const int count = int(sizes.size());
        for (int i = 0; i < fixed && i < count; ++i) {
            edge += sizes[std::size_t(i)] + line();
            if (at < edge) return found = i, true;
        }
        for (int i = std::max(first, fixed); i < count; ++i) {
            edge += sizes[std::size_t(i)] + line();
            if (at < edge) return found = i, true;
        }
        return false;
    };
    if (x < 0 || y < 0) return false;
    return walk(y, fixed_rows_, top_, heights_, row) && walk(x, fixed_columns_, left_, widths_, column);
}

// The inverse of cell_at. Empty for a cell scrolled away or starting beyond the area; a cell cut
// by the area's edge is returned at full size. The grid line after the cell is not part of it.
Rect GridState::cell_rect(int row, int column, Size area) const {
    auto place = [this](int index, int fixed, int first, const std::vector<int>& sizes, int& at) {
        if (index < 0 || index >= int(sizes.size()) || (index >= fixed && index < first)) return false;
        at = 0;
        for (int i = 0; i < fixed && i < index; ++i) at += sizes[std::size_t(i)] + line();
        // A scrollable line starts after the frozen ones and skips those scrolled away between
        // them and `first`.
        if (index >= fixed)
            for (int i = first; i < index; ++i) at += sizes[std::size_t(i)] + line();
        return true;
    };
    int x = 0, y = 0;
    if (!place(row, fixed_rows_, top_, heights_, y) || !place(column, fixed_columns_, left_, widths_, x)) return {};
    Rect r{x, y, x + widths_[std::size_t(column)], y + heights_[std::size_t(row)]};
    if (r.left >= area.cx || r.top >= area.cy) return {};
    return r;
}

// For an empty direction each index checked must be 0, the value clamp gives it. The selection's
// corners are checked for range, not order, as set_selection takes them.
bool GridState::check_invariants() const {
    auto in = [](int v, int count) { return count == 0 ? v == 0 : v >= 0 && v < count; };
    if (fixed_rows_ < 0 || fixed_columns_ < 0) return false;
    if ((rows() > 0 && fixed_rows_ >= rows()) || (rows() == 0 && fixed_rows_ != 0)) return false;
    if ((columns() > 0 && fixed_columns_ >= columns()) || (columns() == 0 && fixed_columns_ != 0)) return false;
    if (!in(current_row_, rows()) || !in(current_column_, columns())) return false;
    if (!in(selection_.top, rows()) || !in(selection_.bottom, rows())) return false;
    if (!in(selection_.left, columns()) || !in(selection_.right, columns())) return false;
    if (!in(top_, rows()) || top_ < fixed_rows_) return false;
    if (!in(left_, columns()) || left_ < fixed_columns_) return false;
    return true;
}

// --- the table peer's grid calls ---------------------------------------------

TablePeer::TablePeer(Ui& ui, PeerKind kind, Hwnd parent, std::uint32_t id, Rect rect, std::uint32_t style)
    : ControlPeer(ui, kind, parent, id, rect, style), grid_(std::make_unique<GridState>()) {
    grid_->set_border((style & WS_BORDER) != 0);
}

// Defined here, where GridState is complete, as the unique_ptr needs to delete it.
TablePeer::~TablePeer() = default;

// The room for cells inside the client area, worked out from the grid's own sizes. It changes with
// counts, sizes, grid lines and border, so callers ask again after each change instead of keeping
// it.
Size TablePeer::grid_area() const {
    const Rect r = ui_.get_client_rect(hwnd());
    const int edge = grid_->border() ? 2 : 0;
    Size area{std::max(0, r.width() - edge), std::max(0, r.height() - edge)};
    // The scroll bars of cells that do not fit take their room, as the
    // toolkit's do.
    constexpr int kBar = 16;
    const int line = grid_->grid_lines() ? 1 : 0;
    int all_height = 0, all_width = 0;
    for (int i = 0; i < grid_->rows(); ++i) all_height += grid_->row_height(i) + line;
    for (int i = 0; i < grid_->columns(); ++i) all_width += grid_->column_width(i) + line;
    bool vertical = all_height > area.cy;
    const bool horizontal = all_width > area.cx - (vertical ? kBar : 0);
    // Each bar takes room from the other direction, so the horizontal one can bring in the
    // vertical. Cells 210 by 90 in an area of 200 by 100 need a horizontal bar; of the height 84
    // is left, so a vertical one follows and 184 by 84 remains.
    if (horizontal && !vertical) vertical = all_height > area.cy - kBar;
    if (vertical) area.cx = std::max(0, area.cx - kBar);
    if (horizontal) area.cy = std::max(0, area.cy - kBar);
    return area;
}

// Sends at most one notification for each kind of change, however many cells were involved.
void TablePeer::post_grid_changes(unsigned changes) {
    if (changes & GridState::current_moved) post_notify(LVN_ITEMCHANGED);
    if (changes & GridState::selection_moved) post_notify(GVN_SELCHANGED);
    if (changes & GridState::scrolled) post_notify(GVN_SCROLLED);
}

// The model must already hold the new rows, because its counts are read right after the shift.
// Inserting first moves selection and scroll position with their rows; set_counts then corrects
// what still differs at the end.
bool TablePeer::rows_inserted(int at, int count) {
    if (!grid_ready() || count < 0 || at < 0 || at > grid_->rows()) return false;
    grid_->insert_rows(at, count);
    if (grid_model_) grid_->set_counts(grid_model_->rows(), grid_model_->columns());
    grid_->fit(grid_area());
    grid_shown(grid_structure | grid_sizes | grid_selection | grid_scroll);
    return true;
}

bool TablePeer::rows_removed(int at, int count) {
    // Stricter than GridState::remove_rows, which shortens a block reaching past the end: here it
    // is refused.
    if (!grid_ready() || count < 0 || at < 0 || at + count > grid_->rows()) return false;
    grid_->remove_rows(at, count);
    if (grid_model_) grid_->set_counts(grid_model_->rows(), grid_model_->columns());
    grid_->fit(grid_area());
    grid_shown(grid_structure | grid_sizes | grid_selection | grid_scroll);
    return true;
}

// For changes of unknown place: indices stay where they are and are just limited to the new
// counts. Without a model the grid becomes empty.
bool TablePeer::model_changed() {
    if (!grid_ready()) return false;
    grid_->set_counts(grid_model_ ? grid_model_->rows() : 0, grid_model_ ? grid_model_->columns() : 0);
    grid_->fit(grid_area());
    grid_shown(grid_structure | grid_sizes | grid_selection | grid_scroll);
    return true;
}

bool TablePeer::set_fixed(int rows, int columns) {
    if (!grid_ready() || !grid_->set_fixed(rows, columns)) return false;
    grid_->fit(grid_area());
    grid_shown(grid_structure | grid_scroll);
    return true;
}
// These getters answer -1 while there is no grid, which no valid count or index can be.
int TablePeer::fixed_rows() const { return grid_ready() ? grid_->fixed_rows() : -1; }
int TablePeer::fixed_columns() const { return grid_ready() ? grid_->fixed_columns() : -1; }
int TablePeer::current_column() const { return grid_ready() ? grid_->current_column() : -1; }

bool TablePeer::set_current_cell(int row, int column) {
    if (!grid_ready() || !grid_->set_current(row, column)) return false;
    grid_shown(grid_selection);
    return true;
}

CellRange TablePeer::selection() const { return grid_ready() ? grid_->selection() : CellRange{-1, -1, -1, -1}; }

bool TablePeer::set_selection(const CellRange& range) {
    if (!grid_ready() || !grid_->set_selection(range)) return false;
    grid_shown(grid_selection);
    return true;
}

int TablePeer::left_column() const { return grid_ready() ? grid_->left_column() : -1; }

bool TablePeer::set_left_column(int column) {
    if (!grid_ready() || !grid_->set_left_column(column, grid_area())) return false;
    grid_shown(grid_scroll);
    return true;
}

// Shared by rows and columns. Smaller lines let the last page start earlier, hence the fit after
// the change.
bool TablePeer::set_line_size(bool rows, int index, int pixels) {
    if (!grid_ready() || !(rows ? grid_->set_row_height(index, pixels) : grid_->set_column_width(index, pixels)))
        return false;
    grid_->fit(grid_area());
    grid_shown(grid_sizes | grid_scroll);
    return true;
}
bool TablePeer::set_row_height(int row, int pixels) { return set_line_size(true, row, pixels); }
int TablePeer::row_height(int row) const { return grid_ready() ? grid_->row_height(row) : -1; }
bool TablePeer::set_column_width(int column, int pixels) { return set_line_size(false, column, pixels); }
int TablePeer::column_width(int column) const { return grid_ready() ? grid_->column_width(column) : -1; }

bool TablePeer::set_sizes(const std::vector<int>& heights, const std::vector<int>& widths) {
    if (!grid_ready() || int(heights.size()) != grid_->rows() || int(widths.size()) != grid_->columns()) return false;
    // All sizes are checked before the first is stored, so a refused call leaves the grid as it
    // was.
    for (int px : heights)
        if (px < 0) return false;
    for (int px : widths)
        if (px < 0) return false;
    for (int r = 0; r < grid_->rows(); ++r) grid_->set_row_height(r, heights[std::size_t(r)]);
    for (int c = 0; c < grid_->columns(); ++c) grid_->set_column_width(c, widths[std::size_t(c)]);
    // The back end lays the new sizes out first: the area the cells have
    // (scroll bars, the frozen part) follows from them.
    grid_shown(grid_sizes);
    grid_->fit(grid_area());
    grid_shown(grid_scroll);
    return true;
}

bool TablePeer::cells_changed() {
    if (!grid_ready()) return false;
    grid_shown(grid_texts);
    return true;
}

bool TablePeer::set_grid_lines(bool on) {
    if (!grid_ready()) return false;
    grid_->set_grid_lines(on);
    // Grid lines add a pixel to each row and column, which can bring in a scroll bar or move the
    // last page.
    grid_->fit(grid_area());
    grid_shown(grid_look | grid_scroll);
    return true;
}
bool TablePeer::grid_lines() const { return grid_ready() && grid_->grid_lines(); }

bool TablePeer::set_border(bool on) {
    if (!grid_ready()) return false;
    grid_->set_border(on);
    // The border takes two pixels from each direction of the area.
    grid_->fit(grid_area());
    grid_shown(grid_look | grid_scroll);
    return true;
}
bool TablePeer::border() const { return grid_ready() && grid_->border(); }

bool TablePeer::user_click_cell(int row, int column, Modifiers keys) {
    if (!grid_ready() || !ui_.is_window_enabled(hwnd())) return false;
    bool refused = false;
    if (row < 0 || row >= grid_->rows() || column < 0 || column >= grid_->columns()) return false;
    // Out of view it is scrolled to first, as the user would.
    post_grid_changes(grid_->scroll_to(row, column, grid_area()));
    take_focus();  // the press's
    // Taking the focus can run the program's handlers, which may destroy this window; its grid
    // must not be touched after that.
    if (!alive()) return false;
    const unsigned changes = grid_->click(row, column, keys, grid_area(), refused);
    if (refused) return false;
    grid_shown(grid_selection | grid_scroll);
    post_grid_changes(changes);
    post_notify(NM_CLICK);
    return true;
}

// The starting cell must exist, while the far one may lie outside the grid, where extend limits
// it.
bool TablePeer::user_drag(int from_row, int from_column, int to_row, int to_column) {
    if (!grid_ready() || !ui_.is_window_enabled(hwnd())) return false;
    if (from_row < 0 || from_row >= grid_->rows() || from_column < 0 || from_column >= grid_->columns()) return false;
    post_grid_changes(grid_->scroll_to(from_row, from_column, grid_area()));
    take_focus();
    if (!alive()) return false;
    bool refused = false;
    // The press, then the pointer over the far cell.
    const unsigned pressed = grid_->click(from_row, from_column, {}, grid_area(), refused);
    if (refused) return false;
    post_grid_changes(pressed);
    // A press on a header has selected whole rows or columns. Extending would replace them with a
    // block starting at the current cell, so such a drag ends with the press.
    const bool header = from_row < grid_->fixed_rows() || from_column < grid_->fixed_columns();
    if (!header && (to_row != from_row || to_column != from_column))
        post_grid_changes(grid_->extend(to_row, to_column, grid_area()));
    grid_shown(grid_selection | grid_scroll);
    return true;
}

bool TablePeer::user_key(std::uint32_t vk, Modifiers keys) {
    if (!grid_ready() || !ui_.is_window_enabled(hwnd())) return false;
    bool refused = false;
    const unsigned changes = grid_->key(vk, keys, grid_area(), refused);
    if (refused) return false;
    grid_shown(grid_selection | grid_scroll);
    post_grid_changes(changes);
    return true;
}

bool TablePeer::cell_under(int x, int y, int& row, int& column) const {
    // The cells lie inside the border.
    const int edge = grid_->border() ? 1 : 0;
    // With a border, client pixel 0 becomes -1, which cell_at answers with no cell.
    return grid_->cell_at(x - edge, y - edge, row, column);
}

// True means the message is dealt with, even when it changed nothing; false leaves it to the
// caller.
bool TablePeer::grid_message(std::uint32_t message, WParam w, LParam l, LResult& result) {
    if (!grid_ready()) return false;
    result = 0;
    // Signed, since a captured pointer can be left of or above the window; cell_at refuses the
    // negative position.
    const int x = low_word_signed(l), y = high_word_signed(l);
    const Modifiers keys{(w & MK_SHIFT) != 0, (w & MK_CONTROL) != 0};
    int row = -1, column = -1;
    switch (message) {
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: {
        // A press on a disabled grid or beside the cells is taken without effect.
        if (!ui_.is_window_enabled(hwnd()) || !cell_under(x, y, row, column)) return true;
        take_focus();
        if (!alive()) return true;
        bool refused = false;
        const unsigned changes = grid_->click(row, column, keys, grid_area(), refused);
        pressed_ = !refused;
        dragged_ = false;
        press_row_ = row;
        press_column_ = column;
        // With the capture, the moves and the release still arrive when the pointer leaves the
        // window.
        if (pressed_) ui_.set_capture(hwnd());
        grid_shown(grid_selection | grid_scroll);
        post_grid_changes(changes);
        if (message == WM_LBUTTONDBLCLK && pressed_) post_notify(NM_DBLCLK);
        return true;
    }
    case WM_MOUSEMOVE:
        if (!pressed_ || (w & MK_LBUTTON) == 0 || !cell_under(x, y, row, column)) return true;
        // Moves within the pressed cell leave the gesture a click. Once it has become a drag,
        // coming back to that cell counts too and shrinks the selection again.
        if (row == press_row_ && column == press_column_ && !dragged_) return true;
        dragged_ = true;
        post_grid_changes(grid_->extend(row, column, grid_area()));
        grid_shown(grid_selection | grid_scroll);
        return true;
    case WM_LBUTTONUP: {
        // Worked out before the flags are cleared below: a press without a drag is a click.
        const bool click = pressed_ && !dragged_;
        // Released only while this window still holds it; another window may have taken the
        // capture meanwhile.
        if (pressed_ && ui_.get_capture() == hwnd()) ui_.release_capture();
        pressed_ = dragged_ = false;
        if (click) post_notify(NM_CLICK);
        return true;
    }
    case WM_KEYDOWN: {
        if (!ui_.is_window_enabled(hwnd())) return false;
        // For a key message `w` is the key's code, not the mouse flags, so Shift and Ctrl are read
        // from the key state, whose high bit is set while a key is down.
        const Modifiers held{(ui_.get_key_state(VK_SHIFT) & 0x8000) != 0,
                             (ui_.get_key_state(VK_CONTROL) & 0x8000) != 0};
        bool refused = false;
        const unsigned changes = grid_->key(std::uint32_t(w), held, grid_area(), refused);
        if (refused) return false;
        grid_shown(grid_selection | grid_scroll);
        post_grid_changes(changes);
        return true;
    }
    default: return false;
    }
}

// Scrolls as a user's action: unlike set_left_column it refuses a disabled window, and it notifies
// when the position really moved.
bool TablePeer::user_scroll(int top_row, int left_column) {
    if (!grid_ready() || !ui_.is_window_enabled(hwnd())) return false;
    const unsigned changes = grid_->scroll(top_row, left_column, grid_area());
    grid_shown(grid_scroll);
    post_grid_changes(changes);
    return true;
}

}  // namespace zvk::ui
