// Table headers, cells and the selected range.
#include "mwapi/values/table_cells.h"

namespace zvk::mw {

// Keeps the headers of a table and answers questions about positions in it. Rows and columns are
// stored by key while a range speaks of positions, so the counting and key functions go from
// position to header to key, and then look up cells by that key. Creating a header marks the whole
// list as changed; setting a measure marks only the header.
status TableHeaders::create(const MValue& key, bool carries_type, TableHeader*& out) {
    if (carries_type) return status::no_such_name;
    size_t at;
    if (list_.find(key, at)) {
        out = &list_[at];
        return status::ok;
    }
    // The failed find has left the insertion place in at, so the list must not change before
    // insert_at. Ownership moves into the list, hence the pointer handed out comes from insert_at
    // and not from h.
    auto h = std::make_unique<TableHeader>();
    h->key = key;
    out = &list_.insert_at(at, std::move(h));
    changed = true;
    return status::ok;
}

status TableHeaders::set_measure(TableHeader& h, bool header_is_column, bool attribute_is_colwidth,
                                 std::string_view text, bool oem_mode) {
    // The flags must agree: a column takes COLWIDTH (both true) and a row takes ROWHEIGHT (both
    // false).
    if (header_is_column != attribute_is_colwidth) return status::bad_value;
    UnitValue v;
    if (parse_unit_number(text, !attribute_is_colwidth, v, oem_mode) != status::ok) return status::bad_value;
    h.measure = std::move(v);
    h.measure_present = true;
    h.changed = true;
    return status::ok;
}

int count_selected_in_range(const KeyedList<TableRowCells>& selected, const KeyedList<TableHeader>& rows,
                            const KeyedList<TableHeader>& cols, const GridRange& r) {
    int count = 0;
    // A negative start is raised to 0 and the end is cut at the list size: rows -1 to 5 of a
    // three-row table visit 0, 1 and 2. The default range, ending at -1, visits nothing.
    for (int32_t ri = r.first_row < 0 ? 0 : r.first_row; ri <= r.last_row && size_t(ri) < rows.size(); ++ri) {
        size_t at;
        if (!selected.find(rows[size_t(ri)].key, at)) continue;
        const KeyedList<TableCell>& cells = selected[at].cells;
        for (int32_t ci = r.first_col < 0 ? 0 : r.first_col; ci <= r.last_col && size_t(ci) < cols.size();
             ++ci) {
            size_t c;
            if (cells.find(cols[size_t(ci)].key, c)) ++count;
        }
    }
    return count;
}

std::string key_at(const KeyedList<TableHeader>& headers, int32_t position) {
    if (position < 0 || size_t(position) >= headers.size()) return {};
    return std::string(headers[size_t(position)].key.text());
}

}  // namespace zvk::mw
