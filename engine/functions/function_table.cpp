// Look-ups over the function table: the keyword a "$" name selects, and
// the row and name of a compiled word.
#include "engine/functions/function_table.h"

namespace zvk::fntab {

const Row* keyword_lookup(const char* name, size_t len, bool function) {
    if (len == 0 || name[0] < 'A' || name[0] > 'Z' || (name[0] == 'Z' && len < 2)) return nullptr;
    // The index holds two runs of 26 letter groups, variables first and functions after them: 'C'
    // gives group 2 as a variable and 28 as a function.
    const size_t group = size_t(name[0] - 'A') + (function ? 26 : 0);
    for (size_t k = kKeywordIndex.first[group]; k < kKeywordIndex.first[group + 1]; ++k) {
        const KeywordEntry& e = kKeywordIndex.entries[k];
        // An abbreviation matches at any length from the entry's shortest up to its full name; the
        // first entry that fits wins, so the order within a group matters.
        if (len > e.length || len < e.shortest) continue;
        // The group already fixes the first letter, so comparing starts at the second.
        size_t i = 1;
        while (i < len && e.name[i] == name[i]) ++i;
        if (i == len) return &kRows[e.row];
    }
    return nullptr;
}

// The word packs sub, kind and column: 0x01A3 is sub 1, kind 10, column 3. An exact sub wins
// wherever its row stands, then the first kAnySub row, then the last kOtherSubs row; null when
// none fits.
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
    // A form row takes its name from the function or variable it belongs to; that look-up may give
    // null, hence the test below.
    case What::FunctionForm: row = function_row(row->code); break;
    case What::VariableForm: row = variable_row(row->code); break;
    case What::OtherSubs: return "";
    default: break;
    }
    return row && row->name ? row->name : "";
}

namespace {

template <unsigned K, unsigned C>
Run resolve(uint16_t w) {
    if constexpr (int_kind(K)) {
        const op_int_fn entry = (K == 10 ? optab.truth : optab.integer)[C];
        // The high byte picks a handler only while the optab entry is the shared one; a different
        // entry is returned as it is.
        if constexpr (column_form(K, C) == ColumnForm::Shared)
            if (entry == &shared_int<K, C>) return kSubInts<K, C>[w >> 8];
        return entry;
    } else {
        const op_val_fn entry = (K == 12 ? optab.number : K == 13 ? optab.string : optab.value)[C];
        if constexpr (column_form(K, C) == ColumnForm::Shared)
            if (entry == &shared_val<K, C>) return kSubVals<K, C>[w >> 8];
        return entry;
    }
}

using resolver = Run (*)(uint16_t);

template <size_t... I>
constexpr std::array<resolver, 80> resolvers(std::index_sequence<I...>) {
    // Must mirror the index in dispatched: 0xC3 gives (12 - 10) * 16 + 3 = 35, which is
    // resolve<12, 3>.
    return {&resolve<10 + I / 16, I % 16>...};
}
constexpr std::array<resolver, 80> kResolvers = resolvers(std::make_index_sequence<80>{});

}  // namespace

Run dispatched(uint16_t w) {
    const unsigned kind = (w >> 4) & 15u;
    // Only kinds 10 to 14 have resolvers; other words get an empty Run.
    if (kind < 10 || kind > 14) return {};
    return kResolvers[(kind - 10) * 16 + (w & 15u)](w);
}

}  // namespace zvk::fntab
