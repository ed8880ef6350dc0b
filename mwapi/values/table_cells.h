// The rows, columns and cells of the table gadget: headers kept in key
// order with their own attributes, the cell texts and selected cells of
// each row, the ZSELRANGE keys and the count of selected cells inside a
// range of positions.  The subscript nodes that walk them belong to the
// window model.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "mwapi/values/images.h"
#include "mwapi/values/keyed_list.h"
#include "mwapi/values/status.h"
#include "mwapi/values/units.h"

namespace zvk::mw {

// A row or a column.
struct TableHeader {
    MValue key;
    bool created = true;  // made by M and not yet shown
    bool changed = true;
    bool removed = false;  // killed; the grid drops it when applied
    std::string caption;   // ANSI
    std::string aid;
    bool aid_present = false;
    ImageSource resource;  // kind letter 'B'
    bool resource_present = false;
    UnitValue measure;  // COLWIDTH of a column, ROWHEIGHT of a row
    bool measure_present = false;
};

struct TableCell {
    MValue key;  // the column
    uint8_t flags = 2;
    int32_t state = 0;
    std::string text;
};

struct TableRowCells {
    MValue key;  // the row
    bool created = true;
    KeyedList<TableCell> cells;
};

class TableHeaders {
  public:
    KeyedList<TableHeader>& list() { return list_; }
    const KeyedList<TableHeader>& list() const { return list_; }
    // Create from a subscript: a create that carries a TYPE text is
    // refused (no_such_name).
    status create(const MValue& key, bool carries_type, TableHeader*& out);
    // COLWIDTH on a column, ROWHEIGHT on a row: the measure with optional
    // units; refused on the other kind of header.
    static status set_measure(TableHeader& h, bool header_is_column, bool attribute_is_colwidth,
                              std::string_view text, bool oem_mode = false);
    bool changed = false;

  private:
    KeyedList<TableHeader> list_;
};

// The four ZSELRANGE keys in the order ZTOPROW, ZBOTTOMROW, ZLEFTCOL,
// ZRIGHTCOL, with a change byte each (1 set by M, 2 killed, 0 applied).
struct TableSelRange {
    enum Part { top_row = 0, bottom_row = 1, left_col = 2, right_col = 3 };
    MValue keys[4];
    uint8_t change[4] = {0, 0, 0, 0};
    bool changed = false;
    void set(Part p, std::string_view key) {
        keys[p].assign(key);
        change[p] = 1;
        changed = true;
    }
    void kill(Part p) {
        change[p] = 2;
        changed = true;
    }
};

// The grid's selected range as positions: first and last row, first and
// last column.
struct GridRange {
    int32_t first_row = 0, last_row = -1, first_col = 0, last_col = -1;
};

// The selected cells that lie inside the range: for each row between the
// range's rows that has selected cells, each column between its columns
// that is among them counts once.
int count_selected_in_range(const KeyedList<TableRowCells>& selected, const KeyedList<TableHeader>& rows,
                            const KeyedList<TableHeader>& cols, const GridRange& range);

// ZTOPROW and the other range keys as read: the key at the position, or
// the empty text when the table has none there.
std::string key_at(const KeyedList<TableHeader>& headers, int32_t position);

}  // namespace zvk::mw
