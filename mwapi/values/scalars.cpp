// The text forms of the plain attribute values.
#include "mwapi/values/scalars.h"

#include <array>

#include "mwapi/values/text.h"

namespace zvk::mw {

namespace {

// Converts attribute texts to typed values and writes such values back as text. Comma lists are
// walked with PieceIter and digits go to the strict number parsers; results of several parts are
// gathered in locals and handed over after the last check, which is how a refused text leaves the
// caller's value alone. Type codes are indexes into one name table, shared by the lookup, the
// category and the output. The build-mode functions share one BuildModeValue, and the two marks
// take effect only after update_build_mode has applied the frame.
bool is_alnum(char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// The position of a name is its type code, and type_category and kTypeCustom use those numbers
// directly, so moving an entry changes the meaning of codes. The first kCreatableTypes names must
// also stay in ascending byte order, because parse_type finds them by binary search.
constexpr std::array<std::string_view, kTypeCount> kTypeNames = {
    "APPLICATION", "BUTTON",     "CHECK",     "CUSTOM",     "DOCUMENT", "FRAME",     "GENERIC", "LABEL",
    "LIST",        "LISTBUTTON", "LISTENTRY", "LONGLIST",   "MTERM",    "RADIO",     "SCROLL",  "SYMBOL",
    "TABLE",       "TEXT",       "ZDATE",     "ZLISTCOMBO", "ZMDI",     "ZMDICHILD", "ZMTERM",  "ZNUM",
    "ZSTATUSBAR",  "DISPLAY",    "MENU",      "TIMER",      "TOOLBAR",
};
// Names from this index on have codes but cannot be asked for in a TYPE text. The full table is
// not sorted either ("DISPLAY" follows "ZSTATUSBAR"), so a search must stop here.
constexpr int kCreatableTypes = 24;

}  // namespace

// ---- texts ------------------------------------------------------------------------------

bool is_element_name(std::string_view t) {
    // The limit of 32 counts a leading "%" too, which leaves 31 characters after it.
    if (t.empty() || t.size() > 32) return false;
    size_t i = t[0] == '%' ? 1 : 0;
    for (; i < t.size(); ++i)
        if (!is_alnum(t[i])) return false;
    return true;
}

status parse_name(std::string_view t, std::string& out) {
    if (!is_element_name(t)) return status::bad_value;
    out.assign(t);
    return status::ok;
}

status parse_optional_name(std::string_view t, std::string& out) {
    // The empty text has to be caught before parse_name, which would refuse it.
    if (t.empty()) {
        out.clear();
        return status::ok;
    }
    return parse_name(t, out);
}

status parse_char(std::string_view t, char& out) {
    if (t.size() != 1) return status::bad_value;
    out = t[0];
    return status::ok;
}

// ---- truth values -------------------------------------------------------------------------

bool parse_truth(std::string_view t) {
    // Example: "-0.05" skips the sign, the zero, the point and the next zero, then meets 5 and is
    // true. "00" runs out of characters and is false, and "3abc" is true because nothing after the
    // deciding digit is looked at.
    size_t i = 0;
    while (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
    while (i < t.size() && t[i] == '0') ++i;
    if (i >= t.size()) return false;
    if (t[i] >= '1' && t[i] <= '9') return true;
    // A point with nothing after it, as in "0.", counts as false.
    if (t[i] != '.' || i + 1 == t.size()) return false;
    ++i;
    while (i < t.size() && t[i] == '0') ++i;
    return i < t.size() && t[i] >= '1' && t[i] <= '9';
}

// ---- numbers ------------------------------------------------------------------------------

status parse_ushort_value(std::string_view t, uint16_t& out) {
    return parse_ushort(t, out) ? status::ok : status::bad_value;
}

status parse_short_value(std::string_view t, int16_t& out) {
    return parse_short(t, out) ? status::ok : status::bad_value;
}

status parse_float_value(std::string_view t, float& out) {
    return parse_number(t, out) ? status::ok : status::bad_value;
}

status parse_float_keep_decimals(std::string_view t, float& out, int& decimals) {
    float v;
    if (!parse_number(t, v)) return status::bad_value;
    // parse_number has already ensured that at most one point is present and that digits alone
    // follow it, so the distance to the end is the number of decimals: "12.50" gives 5 - 2 - 1 =
    // 2, and ".5" gives 1.
    size_t dot = t.find('.');
    decimals = dot == std::string_view::npos ? 0 : int(t.size() - dot - 1);
    out = v;
    return status::ok;
}

status parse_positive(std::string_view t, float& out) {
    float v;
    // Zero is refused along with negative numbers.
    if (!parse_number(t, v) || !(v > 0)) return status::bad_value;
    out = v;
    return status::ok;
}

status parse_factor_pair(std::string_view t, FactorPair& out) {
    PieceIter it(t);
    FactorPair v;
    // An empty first piece keeps the default of 1, so ",5" gives 1 and 5.
    if (!it.piece().empty() && !parse_number(it.piece(), v.first)) return status::bad_value;
    if (it.next()) {
        // Once there is a comma the second number is required: "2," is refused because
        // parse_number rejects the empty piece, and "2,3,4" because a piece is left over.
        if (!parse_number(it.piece(), v.second) || it.more()) return status::bad_value;
        v.has_second = true;
    }
    out = v;
    return status::ok;
}

// Both numbers are written whatever has_second says, so a value parsed from a single number ends
// in ",0".
std::string format_factor_pair(const FactorPair& v) {
    std::string s;
    append_float(s, v.first);
    s += ',';
    append_float(s, v.second);
    return s;
}

status parse_scale(std::string_view t, FloatPair& out) {
    PieceIter it(t);
    FloatPair v;
    if (!it.piece().empty() && !parse_number(it.piece(), v.first)) return status::bad_value;
    if (it.next()) {
        if (!parse_number(it.piece(), v.second) || it.more()) return status::bad_value;
    }
    // The check runs after the defaults are in place, so a lone low value is compared with 100:
    // "20" gives 20 to 100, while "150" is refused.
    if (!(v.second > v.first)) return status::bad_value;
    out = v;
    return status::ok;
}

std::string format_float_pair(const FloatPair& v) {
    std::string s;
    append_float(s, v.first);
    s += ',';
    append_float(s, v.second);
    return s;
}

// ---- keyword choices ----------------------------------------------------------------------

status parse_keyword(std::string_view t, std::span<const Keyword> words, int& code) {
    // A linear scan, so the word tables need no particular order, unlike the type names.
    for (const Keyword& w : words) {
        if (w.text == t) {
            code = w.code;
            return status::ok;
        }
    }
    return status::bad_value;
}

std::string_view format_keyword(std::span<const Keyword> words, int code) {
    for (const Keyword& w : words)
        if (w.code == code) return w.text;
    return {};
}

// ---- build mode -----------------------------------------------------------------------------

status parse_move_size_target(std::string_view t, uint8_t& bits) {
    // Without this early return the loop would see one empty piece and refuse it.
    if (t.empty()) return status::ok;
    // The bits are collected here first, so that "MOVE,BAD" leaves the caller's bits unchanged
    // although MOVE was recognised.
    uint8_t add = 0;
    PieceIter it(t);
    do {
        // Each word also switches build mode on: "MOVE,SIZE" gives 3 | 5 = 7. A repeated word
        // changes nothing, and an empty piece, as after a trailing comma, is refused.
        std::string_view w = it.piece();
        if (w == "MOVE")
            add |= kBuildOn | kBuildMove;
        else if (w == "SIZE")
            add |= kBuildOn | kBuildSize;
        else if (w == "TARGET")
            add |= kBuildOn | kBuildTarget;
        else
            return status::bad_value;
    } while (it.next());
    bits = uint8_t(bits | add);
    return status::ok;
}

std::string format_move_size_target(uint8_t bits) {
    std::string s;
    auto word = [&](uint8_t bit, std::string_view w) {
        // Only the three word bits are examined, so the state bits never reach the text: 27 (1 + 2
        // + 8 + 16) gives "MOVE,TARGET".
        if (!(bits & bit)) return;
        if (!s.empty()) s += ',';
        s += w;
    };
    word(kBuildMove, "MOVE");
    word(kBuildSize, "SIZE");
    word(kBuildTarget, "TARGET");
    return s;
}

void update_build_mode(BuildModeValue& v, bool apply) {
    if (!apply) {
        v.flags = 0;
        v.bits = 0;
        return;
    }
    if (v.flags & kValuePresent) {
        // The build-on bit is not added here. A present value whose bits are 0 becomes 16 alone,
        // which build_mode_applied rejects, so it can be neither selected nor current.
        v.bits |= kBuildApplied;
        v.flags = uint8_t(v.flags & ~kValueChanged);
    } else {
        v.flags |= kValuePresent;
        // Assigned rather than added, so earlier bits do not survive; the result is 1 + 2 + 4 + 16
        // = 23.
        v.bits = kBuildOn | kBuildMove | kBuildSize | kBuildApplied;
    }
}

namespace {

bool build_mode_applied(const BuildModeValue& v) {
    // Both bits must be set; comparing against the whole mask keeps one of them alone from
    // passing.
    return (v.bits & (kBuildOn | kBuildApplied)) == (kBuildOn | kBuildApplied);
}

}  // namespace

void mark_build_selected(BuildModeValue& v) {
    if (!build_mode_applied(v)) return;
    // Clears current in the same step, so a current value steps back to merely selected: 119
    // becomes 55.
    v.bits = uint8_t((v.bits | kBuildSelected) & ~kBuildCurrent);
}

void mark_build_current(BuildModeValue& v) {
    if (!build_mode_applied(v)) return;
    // Current is set together with selected, which keeps the rule that a current value is also a
    // selected one.
    v.bits |= kBuildSelected | kBuildCurrent;
}

status parse_target(std::string_view t, bool admits_target, bool& target) {
    // Tested before the empty text, so a window without targets refuses even the text that would
    // clear the value.
    if (!admits_target) return status::bad_value;
    if (t.empty()) {
        target = false;
        return status::ok;
    }
    if (t != "TARGET") return status::bad_value;
    target = true;
    return status::ok;
}

// ---- terminal font cell ------------------------------------------------------------------------

namespace {

// An optional cell number: empty gives 0, else 1 to 99 (0 too in the
// stored form, which writes a number left out as 0).
bool cell_number(std::string_view p, uint8_t& out, bool stored) {
    if (p.empty()) {
        out = 0;
        return true;
    }
    uint32_t m;
    int s;
    // parse_int accepts a sign and leading zeros, so "+8" and "08" both give 8. Any minus is
    // refused, "-0" included.
    if (!parse_int(p, m, s) || s < 0 || m < (stored ? 0u : 1u) || m > 99) return false;
    out = uint8_t(m);
    return true;
}

}  // namespace

namespace {

// Shared by the two public forms, which differ only in whether an explicit 0 is accepted. Pieces
// may be left off from the right: "8" gives width 8, height 0 and the default kind "R".
status parse_cell(std::string_view t, FontCell& out, bool stored) {
    PieceIter it(t);
    FontCell v;
    if (!cell_number(it.piece(), v.width, stored)) return status::bad_value;
    if (it.next()) {
        if (!cell_number(it.piece(), v.height, stored)) return status::bad_value;
        if (it.next()) {
            std::string_view c = it.piece();
            // An empty third piece keeps the default kind, so "8,12," equals "8,12,R".
            if (c.size() == 1 && (c[0] == 'R' || c[0] == 'T'))
                v.kind = c[0];
            else if (!c.empty())
                return status::bad_value;
            if (it.more()) return status::bad_value;
        }
    }
    // At least one size has to be given, so ",,T" is refused, as is "0,0" in the stored form.
    if (v.width == 0 && v.height == 0) return status::bad_value;
    out = v;
    return status::ok;
}

}  // namespace

status parse_font_cell(std::string_view t, FontCell& out) { return parse_cell(t, out, false); }

status parse_stored_font_cell(std::string_view t, FontCell& out) { return parse_cell(t, out, true); }

// A size left out is written as 0: ",12,T" is kept as "0,12,T". parse_font_cell would refuse that
// text, so it has to be read back with parse_stored_font_cell.
std::string format_font_cell(const FontCell& v) {
    std::string s;
    append_int(s, v.width);
    s += ',';
    append_int(s, v.height);
    s += ',';
    s += v.kind;
    return s;
}

// ---- element types ---------------------------------------------------------------------------

std::string_view type_name(int code) { return name_at(kTypeNames, code); }

ElementCategory type_category(int code) {
    // The numbers are positions in kTypeNames: 0, 12, 20, 21 and 22 are APPLICATION, MTERM, ZMDI,
    // ZMDICHILD and ZMTERM. The other codes below kCreatableTypes fall through to gadget.
    switch (code) {
    case 0:
    case 12:
    case 20:
    case 21:
    case 22: return ElementCategory::window;
    case 24: return ElementCategory::status_bar;
    case 25: return ElementCategory::display;
    case 26: return ElementCategory::menu;
    case 27: return ElementCategory::timer;
    case 28: return ElementCategory::toolbar;
    default: return code >= 0 && code < kCreatableTypes ? ElementCategory::gadget : ElementCategory::display;
    }
}

status parse_type(std::string_view t, ElementType& out) {
    constexpr std::string_view kCustomPrefix = "CUSTOM,";
    // The size must exceed the prefix, so a bare "CUSTOM," goes on to the table search, is not
    // found there and is refused.
    if (t.size() > kCustomPrefix.size() && t.substr(0, kCustomPrefix.size()) == kCustomPrefix) {
        out.code = kTypeCustom;
        out.custom.assign(t.substr(kCustomPrefix.size()));
        return status::ok;
    }
    // The search is confined to the sorted, creatable part of the table. It does find plain
    // "CUSTOM", which the next line turns away because the text after the comma is missing.
    int code = lookup_name(std::span(kTypeNames.data(), kCreatableTypes), t);
    if (code < 0 || code == kTypeCustom) return status::bad_value;
    out.code = code;
    // Drops the text of an earlier custom type, so that it does not outlive a change to another
    // type.
    out.custom.clear();
    return status::ok;
}

std::string_view format_type(int code) {
    if (code < 0 || code >= kCreatableTypes) return "?";
    return kTypeNames[size_t(code)];
}

}  // namespace zvk::mw
