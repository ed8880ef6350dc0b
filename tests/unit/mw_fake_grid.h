// An in-memory grid answering the DISPIDs the TABLE gadget drives, with a
// grid's own rules: at least one row and one column, frozen rows and
// columns fewer than the rows and columns, a current cell inside the grid,
// a top row no further down than leaves a page of rows shown, and a
// property-change notification whenever the selection changes.
#pragma once
#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "mwapi/gadgets/table_grid.h"
#include "platform/com/object.h"

namespace zvk::mw::test {

// The gadget's calls all arrive at invoke, which picks the property by DISPID and tells a read
// from a write by the flags. Tests set up and inspect the public fields directly; such writes skip
// the range checks, so they have to keep the table and the counts in step themselves.
class FakeGrid final : public com::Object<com::Dispatch> {
  public:
    static constexpr std::int32_t kDefaultTwips = 240;
    std::int32_t rows = 1, cols = 1, fixed_rows = 0, fixed_cols = 0, row = 0, col = 0;
    // Indexes 0 and 1 are rows, 2 and 3 are columns; the code tells them apart with i < 2.
    std::int32_t sel[4] = {0, 0, 0, 0};  // start row, end row, start col, end col
    std::int32_t top = 0, left = 0;
    std::int32_t page_rows = 4, page_cols = 3;  // how many fit in the window
    bool can_change = true, grid_lines = true;
    // Indexed by row, then column. It always has rows lines of cols cells, and heights and widths
    // have one entry per row and column.
    std::vector<std::vector<std::string>> text = {{""}};
    std::vector<std::int32_t> heights = {kDefaultTwips}, widths = {kDefaultTwips};
    // May be empty. It runs inside the invoke that caused the change, before that call returns.
    std::function<void()> on_changed;  // the property-change notification
    int calls = 0;                     // every invoke

    // Does not check its indexes, so both have to lie inside the grid.
    std::string Text(std::int32_t r, std::int32_t c) const { return text[std::size_t(r)][std::size_t(c)]; }

    com::HRESULT get_type_info_count(std::uint32_t* out) override {
        *out = 0;
        return com::S_OK;
    }
    com::HRESULT get_type_info(std::uint32_t, std::uint32_t, com::TypeInfo**) override { return com::E_NOTIMPL; }
    com::HRESULT get_ids_of_names(const com::Guid&, const char16_t* const*, std::uint32_t, std::uint32_t,
                                  com::DispId*) override {
        return com::E_NOTIMPL;
    }
    com::HRESULT invoke(com::DispId id, const com::Guid&, std::uint32_t, std::uint16_t flags, com::DispParams* p,
                        com::Variant* result, com::ExcepInfo*, std::uint32_t*) override {
        // Counted before anything is checked, so refused calls are included.
        ++calls;
        const bool put = (flags & com::DISPATCH_PROPERTYPUT) != 0;
        // Converts to a 32-bit integer, so callers may pass any numeric type.
        auto arg_i = [&](std::uint32_t i) {  // i: 0 = last
            com::Variant v;
            com::variant_change_type(&v, &p->args[i], 0, com::VT_I4);
            return v.i4;
        };
        // Counts and positions are answered as 16-bit integers, row heights and column widths
        // further down as 32-bit ones. The caller may pass no result.
        auto ret_i2 = [&](std::int32_t v) {
            if (result) *result = com::variant_i2(std::int16_t(v));
            return com::S_OK;
        };
        namespace g = grid_dispid;
        switch (id) {
        case g::kText:
            if (put) {
                // Text has no cell arguments: it belongs to the current cell, so the row and
                // column must be set first.
                text[std::size_t(row)][std::size_t(col)] = com::utf16_to_utf8(com::bstr_view(p->args[0].bstr));
                return com::S_OK;
            }
            if (result) *result = com::variant_bstr(com::utf8_to_utf16(Text(row, col)));
            return com::S_OK;
        case g::kRows:
        case g::kCols: {
            const bool r = id == g::kRows;
            if (!put) return ret_i2(r ? rows : cols);
            const std::int32_t n = arg_i(0);
            // At least one row or column has to remain unfrozen: with two frozen rows, 2 is
            // refused and 3 accepted.
            if (n < 1 || n <= (r ? fixed_rows : fixed_cols)) return com::DISP_E_EXCEPTION;
            Resize(r ? n : rows, r ? cols : n);
            return com::S_OK;
        }
        case g::kFixedRows:
        case g::kFixedCols: {
            const bool r = id == g::kFixedRows;
            if (!put) return ret_i2(r ? fixed_rows : fixed_cols);
            const std::int32_t n = arg_i(0);
            if (n < 0 || n >= (r ? rows : cols)) return com::DISP_E_EXCEPTION;
            (r ? fixed_rows : fixed_cols) = n;
            // More frozen rows can push the first scrollable row down, so the top row and left
            // column are adjusted at once.
            Clamp();
            return com::S_OK;
        }
        case g::kRow:
        case g::kCol: {
            const bool r = id == g::kRow;
            if (!put) return ret_i2(r ? row : col);
            const std::int32_t n = arg_i(0);
            if (n < 0 || n >= (r ? rows : cols)) return com::DISP_E_EXCEPTION;
            (r ? row : col) = n;
            return com::S_OK;
        }
        case g::kSelStartRow:
        case g::kSelEndRow:
        case g::kSelStartCol:
        case g::kSelEndCol: {
            // Turns the DISPID into an index of sel, which relies on the four ids being
            // consecutive and in the order of the array.
            const int i = id - g::kSelStartRow;
            if (!put) return ret_i2(sel[i]);
            const std::int32_t n = arg_i(0);
            if (n < 0 || n >= (i < 2 ? rows : cols)) return com::DISP_E_EXCEPTION;
            SetSel(i, n);
            return com::S_OK;
        }
        case g::kTopRow:
        case g::kLeftCol: {
            const bool r = id == g::kTopRow;
            if (!put) return ret_i2(r ? top : left);
            (r ? top : left) = arg_i(0);
            // An out-of-range position is pulled back, not refused: with 10 rows, 4 to a page and
            // 1 frozen, asking for 9 gives 6.
            Clamp();
            return com::S_OK;
        }
        case g::kGridLines:
        case g::kCanChange: {
            if (!put) return com::DISP_E_MEMBERNOTFOUND;
            com::Variant v;
            com::variant_change_type(&v, &p->args[0], 0, com::VT_BOOL);
            (id == g::kGridLines ? grid_lines : can_change) = v.boolean != 0;
            return com::S_OK;
        }
        case g::kInsertRow: {
            const std::int32_t at = arg_i(0);
            // An index equal to the row count is allowed and appends.
            if (at < 0 || at > rows) return com::DISP_E_EXCEPTION;
            text.insert(text.begin() + at, std::vector<std::string>(std::size_t(cols)));
            heights.insert(heights.begin() + at, kDefaultTwips);
            ++rows;
            Clamp();
            return ret_i2(at);
        }
        case g::kDeleteRow: {
            const std::int32_t at = arg_i(0);
            // The last unfrozen row cannot be deleted: with 3 rows and 2 frozen, 2 would be left
            // and the call is refused.
            if (at < 0 || at >= rows || rows == 1 || rows - 1 <= fixed_rows) return com::DISP_E_EXCEPTION;
            text.erase(text.begin() + at);
            heights.erase(heights.begin() + at);
            --rows;
            Clamp();
            return ret_i2(at);
        }
        case g::kRowHeight:
        case g::kColWidth: {
            const bool r = id == g::kRowHeight;
            // Arguments come last first. A write has the size at 0 and the index at 1; a read has
            // only the index, at 0.
            const std::uint32_t index_arg = put ? 1 : 0;
            const std::int32_t i = arg_i(index_arg);
            if (i < 0 || i >= (r ? rows : cols)) return com::DISP_E_EXCEPTION;
            auto& sizes = r ? heights : widths;
            if (!put) {
                if (result) *result = com::variant_i4(sizes[std::size_t(i)]);
                return com::S_OK;
            }
            sizes[std::size_t(i)] = arg_i(0);
            return com::S_OK;
        }
        // Writes to properties not modelled here are accepted and ignored, while reads and method
        // calls fail.
        default: return put ? com::S_OK : com::DISP_E_MEMBERNOTFOUND;
        }
    }

  private:
    // Cells that remain keep their text and sizes; new ones start empty with the default size.
    void Resize(std::int32_t r, std::int32_t c) {
        rows = r;
        cols = c;
        text.resize(std::size_t(r));
        for (auto& line : text) line.resize(std::size_t(c));
        heights.resize(std::size_t(r), kDefaultTwips);
        widths.resize(std::size_t(c), kDefaultTwips);
        Clamp();
    }
    void Clamp() {
        row = std::min(row, rows - 1);
        col = std::min(col, cols - 1);
        // The inner max keeps the upper bound from falling below the lower, which std::clamp
        // requires: with 3 rows, 4 to a page and 1 frozen, 3 - 4 = -1 becomes 1.
        top = std::clamp(top, fixed_rows, std::max(fixed_rows, rows - page_rows));
        left = std::clamp(left, fixed_cols, std::max(fixed_cols, cols - page_cols));
        // Each index that moves notifies separately, so a handler may see some of the four already
        // adjusted and others not yet.
        for (int i = 0; i < 4; ++i) SetSel(i, std::min(sel[i], (i < 2 ? rows : cols) - 1));
    }
    void SetSel(int i, std::int32_t n) {
        // Writing the same value again is silent. Otherwise the value is stored before the
        // notification, so a handler reads the new one.
        if (sel[i] == n) return;
        sel[i] = n;
        if (on_changed) on_changed();
    }
};

}  // namespace zvk::mw::test
