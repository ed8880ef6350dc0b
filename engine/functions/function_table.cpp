// Look-ups over the function table: the keyword a "$" name selects, and
// the row and name of a compiled word.
#include "engine/functions/function_table.h"

#include <cstring>

namespace zvk::fntab {

const Row* keyword_lookup(const char* name, size_t len, bool function) {
    if (len == 0 || (name[0] == 'Z' && len < 2)) return nullptr;
    for (const Row& row : kRows) {
        if (!has_keyword(row) || is_function_row(row) != function) continue;
        if (row.name[0] != name[0]) continue;
        if (name[0] == 'Z' && row.name[1] != name[1]) continue;
        const size_t rl = std::strlen(row.name);
        if (len > rl || len < row.shortest || std::memcmp(row.name, name, len) != 0) continue;
        return &row;
    }
    return nullptr;
}

const Row* word_row(uint16_t w) {
    const unsigned kind = (w >> 4) & 15u;
    const unsigned col = w & 15u;
    const int sub = w >> 8;
    const Row* whole = nullptr;
    const Row* rest = nullptr;
    for (const Row& row : kRows) {
        if (row.slot.kind != kind || row.slot.column != col) continue;
        if (row.slot.sub == sub) return &row;
        if (row.slot.sub == kAnySub && !whole) whole = &row;
        if (row.slot.sub == kOtherSubs) rest = &row;
    }
    return whole ? whole : rest;
}

const char* word_name(uint16_t w) {
    const Row* row = word_row(w);
    if (!row) return "";
    switch (row->what) {
    case What::FunctionForm: row = function_row(row->code); break;
    case What::VariableForm: row = variable_row(row->code); break;
    case What::OtherSubs: return "";
    default: break;
    }
    return row && row->name ? row->name : "";
}

}  // namespace zvk::fntab
