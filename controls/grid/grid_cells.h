// The grid control's cells and settings, apart from any window: rows and
// columns from 0 in 16-bit counts, frozen rows and columns, the current
// cell with its text, the selection, the first scrollable row and column,
// row heights and column widths in twips, the font and colours.  Every
// change is checked here; the control answers a refused one with a
// dispatch error and shows the accepted ones through its table peer.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace zvk::ctl::grid {

inline constexpr int kMaxCount = 32767;
inline constexpr int32_t kDefaultRowTwips = 240;    // 16 pixels at 96 per inch
inline constexpr int32_t kDefaultColumnTwips = 960;  // 64 pixels

// Why a change was refused.
enum class Refusal { none, bad_value, bad_index };

struct GridRange {
    int top = 0, bottom = 0, left = 0, right = 0;
    friend bool operator==(const GridRange&, const GridRange&) = default;
};

class GridCells {
  public:
    GridCells();

    int rows() const { return int(rows_.size()); }
    int columns() const { return int(column_twips_.size()); }
    // At least one row (column), at most 32767; at least as many rows as
    // are frozen, more columns than are frozen.
    Refusal set_rows(int count);
    Refusal set_columns(int count);
    int fixed_rows() const { return fixed_rows_; }
    int fixed_columns() const { return fixed_columns_; }
    // Every row may be frozen (a table of headings without data rows);
    // one column at least scrolls.
    Refusal set_fixed_rows(int count);
    Refusal set_fixed_columns(int count);

    int row() const { return row_; }
    int column() const { return column_; }
    Refusal set_row(int row);
    Refusal set_column(int column);
    // The current cell's text (UTF-8).
    const std::string& text() const { return text_at(row_, column_); }
    void set_text(std::string text) { cell_text(row_, column_) = std::move(text); }
    const std::string& text_at(int row, int column) const;
    // Any cell's text; false outside the grid.
    bool set_text_at(int row, int column, std::string text);

    // Inserts a row with `text` in its first column (tab-separated texts
    // fill the next columns) before `at` (the end when at equals rows).
    Refusal insert_row(int at, const std::string& text);
    Refusal remove_row(int at);

    const GridRange& selection() const { return selection_; }
    // One end: 0 top, 1 bottom, 2 left, 3 right.
    Refusal set_selection_end(int which, int value);
    void set_selection(const GridRange& r) { selection_ = r; }

    int top_row() const { return top_; }
    int left_column() const { return left_; }
    // Without a window every scrollable row can be first; with every row
    // frozen the first row shown is the last.
    Refusal set_top_row(int row);
    Refusal set_left_column(int column);
    void set_shown(int top, int left) {
        top_ = top;
        left_ = left;
    }

    int32_t row_twips(int row) const { return rows_[std::size_t(row)].twips; }
    int32_t column_twips(int column) const { return column_twips_[std::size_t(column)]; }
    Refusal set_row_twips(int row, int32_t twips);
    Refusal set_column_twips(int column, int32_t twips);

    bool check_invariants() const;

  private:
    struct Row {
        std::vector<std::string> texts;  // one a column
        int32_t twips = kDefaultRowTwips;
    };
    std::string& cell_text(int row, int column);
    void clamp();
    int first_top() const { return std::min(fixed_rows_, rows() - 1); }

    std::vector<Row> rows_;
    std::vector<int32_t> column_twips_;
    int fixed_rows_ = 0, fixed_columns_ = 0;
    int row_ = 0, column_ = 0;
    GridRange selection_;
    int top_ = 0, left_ = 0;
};

}  // namespace zvk::ctl::grid
