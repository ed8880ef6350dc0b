// The grid control's cells and settings, apart from any window.
#include "controls/grid/grid_cells.h"

#include <algorithm>

namespace zvk::ctl::grid {

namespace {
// Holds the grid's texts, sizes and positions, and refuses changes that would put them out of
// range. A setter checks its value against the current counts first and returns a refusal with
// nothing altered. Changes to the counts then go through clamp(), which pulls the current cell,
// the selection and the first shown row and column back inside the grid. The empty text here is
// what text_at() lends for a cell outside the grid, since it returns a reference.
const std::string kEmpty;
}

// Two rows by two columns with one of each frozen, so cell (1, 1) is the one that scrolls, is
// current and is selected.
GridCells::GridCells() : rows_(2), column_twips_(2, kDefaultColumnTwips) {
    for (Row& r : rows_) r.texts.resize(2);
    fixed_rows_ = fixed_columns_ = 1;
    row_ = column_ = 1;
    selection_ = {1, 1, 1, 1};
    top_ = left_ = 1;
}

const std::string& GridCells::text_at(int row, int column) const {
    if (row < 0 || row >= rows() || column < 0 || column >= columns()) return kEmpty;
    return rows_[std::size_t(row)].texts[std::size_t(column)];
}

std::string& GridCells::cell_text(int row, int column) { return rows_[std::size_t(row)].texts[std::size_t(column)]; }

bool GridCells::set_text_at(int row, int column, std::string text) {
    if (row < 0 || row >= rows() || column < 0 || column >= columns()) return false;
    cell_text(row, column) = std::move(text);
    return true;
}

Refusal GridCells::set_rows(int count) {
    if (count < 1 || count > kMaxCount || count < fixed_rows_) return Refusal::bad_value;
    rows_.resize(std::size_t(count));
    // New rows come without texts, so they are filled up here to keep one text a column.
    for (Row& r : rows_) r.texts.resize(std::size_t(columns()));
    clamp();
    return Refusal::none;
}

Refusal GridCells::set_columns(int count) {
    // Columns must exceed the frozen ones, where set_rows() accepts as many: with 2 frozen, 2
    // columns are refused and 3 pass.
    if (count < 1 || count > kMaxCount || count <= fixed_columns_) return Refusal::bad_value;
    column_twips_.resize(std::size_t(count), kDefaultColumnTwips);
    for (Row& r : rows_) r.texts.resize(std::size_t(count));
    clamp();
    return Refusal::none;
}

Refusal GridCells::set_fixed_rows(int count) {
    if (count < 0 || count > rows()) return Refusal::bad_value;
    fixed_rows_ = count;
    clamp();
    return Refusal::none;
}

Refusal GridCells::set_fixed_columns(int count) {
    if (count < 0 || count >= columns()) return Refusal::bad_value;
    fixed_columns_ = count;
    clamp();
    return Refusal::none;
}

Refusal GridCells::set_row(int row) {
    if (row < 0 || row >= rows()) return Refusal::bad_value;
    row_ = row;
    return Refusal::none;
}

Refusal GridCells::set_column(int column) {
    if (column < 0 || column >= columns()) return Refusal::bad_value;
    column_ = column;
    return Refusal::none;
}

Refusal GridCells::insert_row(int at, const std::string& text) {
    if (at < 0 || at > rows()) return Refusal::bad_value;
    if (rows() >= kMaxCount) return Refusal::bad_value;
    Row r;
    r.texts.resize(std::size_t(columns()));
    // Tab-separated texts fill the columns from the first.
    std::size_t from = 0;
    for (int c = 0; c < columns(); ++c) {
        // With three columns, "a\tb" gives a, b and an empty text. Texts after the last column are
        // dropped.
        const std::size_t tab = text.find('\t', from);
        r.texts[std::size_t(c)] = text.substr(from, tab == std::string::npos ? std::string::npos : tab - from);
        if (tab == std::string::npos) break;
        from = tab + 1;
    }
    rows_.insert(rows_.begin() + at, std::move(r));
    // Positions at or below the new row move down with their rows: inserting at 3 turns a current
    // row 3 into 4 and leaves 2 alone. The frozen count stays, so a row put among the frozen ones
    // pushes the last of them into the scrollable part.
    auto shift = [at](int& v) {
        if (v >= at) ++v;
    };
    shift(row_);
    shift(selection_.top);
    shift(selection_.bottom);
    // At the first scrollable row the view stays put, so a row inserted there comes into sight.
    if (top_ > fixed_rows_) shift(top_);
    clamp();
    return Refusal::none;
}

Refusal GridCells::remove_row(int at) {
    // The last scrollable row stays.
    if (at < 0 || at >= rows() || rows() - 1 <= fixed_rows_) return Refusal::bad_value;
    rows_.erase(rows_.begin() + at);
    // A position on the removed row keeps its number and so lands on the row that followed;
    // clamp() corrects it after the last row.
    auto shift = [at](int& v) {
        if (v > at) --v;
    };
    shift(row_);
    shift(selection_.top);
    shift(selection_.bottom);
    shift(top_);
    clamp();
    return Refusal::none;
}

Refusal GridCells::set_selection_end(int which, int value) {
    const bool row = which < 2;
    if (value < 0 || value >= (row ? rows() : columns())) return Refusal::bad_value;
    int* ends[] = {&selection_.top, &selection_.bottom, &selection_.left, &selection_.right};
    *ends[which] = value;
    return Refusal::none;
}

Refusal GridCells::set_top_row(int row) {
    if (row < 0 || row >= rows()) return Refusal::bad_value;
    // A frozen row becomes the first scrollable one; with 3 of 3 rows frozen the result is 2.
    top_ = std::min(std::max(row, fixed_rows_), rows() - 1);
    return Refusal::none;
}

Refusal GridCells::set_left_column(int column) {
    if (column < 0 || column >= columns()) return Refusal::bad_value;
    left_ = std::max(column, fixed_columns_);
    return Refusal::none;
}

Refusal GridCells::set_row_twips(int row, int32_t twips) {
    if (row < 0 || row >= rows()) return Refusal::bad_index;
    if (twips < 0) return Refusal::bad_value;
    rows_[std::size_t(row)].twips = twips;
    return Refusal::none;
}

Refusal GridCells::set_column_twips(int column, int32_t twips) {
    if (column < 0 || column >= columns()) return Refusal::bad_index;
    if (twips < 0) return Refusal::bad_value;
    column_twips_[std::size_t(column)] = twips;
    return Refusal::none;
}

void GridCells::clamp() {
    auto hold = [](int& v, int low, int count) { v = std::max(low, std::min(v, count - 1)); };
    // The frozen counts come first, because first_top() and the lower limit of left_ are taken
    // from them.
    fixed_rows_ = std::min(fixed_rows_, rows());
    fixed_columns_ = std::min(fixed_columns_, columns() - 1);
    hold(row_, 0, rows());
    hold(column_, 0, columns());
    hold(selection_.top, 0, rows());
    hold(selection_.bottom, 0, rows());
    hold(selection_.left, 0, columns());
    hold(selection_.right, 0, columns());
    hold(top_, first_top(), rows());
    hold(left_, fixed_columns_, columns());
}

bool GridCells::check_invariants() const {
    auto in = [](int v, int low, int count) { return v >= low && v < count; };
    if (rows() < 1 || columns() < 1 || rows() > kMaxCount || columns() > kMaxCount) return false;
    // The upper bound is exclusive, so rows() + 1 lets the frozen rows equal the row count.
    if (!in(fixed_rows_, 0, rows() + 1) || !in(fixed_columns_, 0, columns())) return false;
    for (const Row& r : rows_)
        if (int(r.texts.size()) != columns()) return false;
    return in(row_, 0, rows()) && in(column_, 0, columns()) && in(selection_.top, 0, rows()) &&
           in(selection_.bottom, 0, rows()) && in(selection_.left, 0, columns()) &&
           in(selection_.right, 0, columns()) && in(top_, first_top(), rows()) && in(left_, fixed_columns_, columns());
}

}  // namespace zvk::ctl::grid
