// The row sources of data-bound reports: the control reads the columns and
// rows of a data control's cursor or of a grid on its form and offers them
// to the print engine's bound-data driver through the bound-data link.
//
// Both sources describe their columns as the report's column list: a value
// type and a display width by the column's data type (short 2 and 7
// characters, long 4 and 12, single and double 6 and 18, currency 7 and
// 18, date 9 and 10, Boolean 8 and 6, binary 14 and 10; a text held by
// reference or longer than 511 bytes is a long text, 13 and 50, another
// text 11 and its length up to 50).  The list stops growing before the
// columns' data sizes pass 65535 bytes.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "controls/report/engine/bound_link.h"
#include "platform/com/data_binding.h"

namespace zvk::ctl::report {

// The value type and display width of a column of a data type (a
// com::bound_data_type) whose values take `length` bytes; false for a type
// a report cannot print.
bool map_data_type(uint16_t data_type, uint32_t length, bool by_reference, uint16_t* value_type,
                   uint16_t* display_width);

// A source over a data control's cursor (the cursor's reference is kept
// while the source lives).  Columns: those the cursor can bind (not
// marked unbindable, of a printable type); a long value (bound by
// reference) only when it is a text or binary.
prneng::BoundRowSource* make_cursor_source(com::RowCursor* cursor);

// A source over a grid: its visible columns in the order of their "order"
// property (equal orders keep the grid's order), each matched to the row
// set's column of its colindex and caption, with the grid's caption as
// heading, its width (twips / 115) as display width and its column
// properties as the format.  `props` may be null: then no columns.
prneng::BoundRowSource* make_grid_source(com::GridRowSet* rows, com::GridNamedProperties* props);

// A field that SpecifyDataSourceField named: its place, name and width
// (a width below 0 keeps the column's own).
struct DataSourceField {
    int16_t position = 0;
    std::string name;
    int16_t width = -1;
};
// Adds a field to a list kept in ascending order of position (after those
// of an equal position).
void add_data_source_field(std::vector<DataSourceField>* list, DataSourceField f);

// The columns a report prints: all of them when the list is empty, else
// the listed names that exist (compared without case), in list order,
// with a listed width of 0 or more replacing the display width.
std::vector<prneng::BoundColumn> select_columns(const std::vector<prneng::BoundColumn>& all,
                                                const std::vector<DataSourceField>& list);

// The columns a report of the source's rows describes (the source stays
// with the caller); false when there is no source, it describes nothing,
// or none of its columns can be printed.
bool describe_printable(prneng::BoundRowSource* source, std::vector<prneng::BoundColumn>* all);

// Writes the definition of a data-bound report to path: the data
// definition lists all the columns, the page prints those of `printed`
// (all when null), with the heading (none when empty) above and, with
// `footer`, the page number below.  False, with *error, when the file
// cannot be written.
bool write_bound_definition(const std::string& path, const std::vector<prneng::BoundColumn>& all,
                            const std::vector<prneng::BoundColumn>* printed, const std::string& heading,
                            bool footer, std::string* error);

}  // namespace zvk::ctl::report
