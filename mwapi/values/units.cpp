// The text forms of units, positions and sizes, and their conversions.
#include "mwapi/values/units.h"

#include <cmath>

#include "mwapi/values/text.h"

namespace zvk::mw {

// ---- UNITS ------------------------------------------------------------------------------

status parse_units(std::string_view t, Units& out, bool oem_mode) {
    PieceIter it(t);
    std::string_view first = it.piece();
    Units v;
    if (first == "CHAR") {
        if (it.next()) {
            // The sample runs to the end of the text, so "CHAR,a,b" has the sample "a,b". An empty
            // one is refused here, which tells "CHAR," from plain "CHAR".
            it.take_rest();
            if (it.piece().empty()) return status::bad_value;
            v.kind = UnitsKind::char_sample;
            v.sample = oem_to_ansi_if(it.piece(), oem_mode);
        } else {
            v.kind = UnitsKind::chars;
        }
    } else if (first == "PIXEL" || first == "POINT") {
        // more() is true even for a trailing comma, so "PIXEL," is refused as well as "PIXEL,1".
        if (it.more()) return status::bad_value;
        v.kind = first == "PIXEL" ? UnitsKind::pixel : UnitsKind::point;
    } else if (first == "REL") {
        v.kind = UnitsKind::rel;
        v.rel_x = 100;
        v.rel_y = 100;
        // After the comma both divisors are required: "REL,50" fails at next(), "REL,50,20,1" at
        // more(). A divisor of 0 is accepted here; ratio() in to_device turns it into 0 pixels.
        if (it.next()) {
            if (!parse_number(it.piece(), v.rel_x)) return status::bad_value;
            if (!it.next() || !parse_number(it.piece(), v.rel_y) || it.more()) return status::bad_value;
        }
    } else if (first == "ZDLG") {
        v.kind = UnitsKind::dialog;
    } else {
        return status::bad_value;
    }
    // The output is assigned only at the end, so each earlier refusal leaves the caller's units as
    // they were.
    out = std::move(v);
    return status::ok;
}

std::string format_units(const Units& v, bool oem_mode) {
    switch (v.kind) {
    case UnitsKind::char_sample: {
        std::string s = "CHAR,";
        s += ansi_to_oem_if(v.sample, oem_mode);
        return s;
    }
    case UnitsKind::chars: return "CHAR";
    case UnitsKind::pixel: return "PIXEL";
    case UnitsKind::point: return "POINT";
    case UnitsKind::rel: {
        // Both divisors are always written, so a value parsed from plain "REL" reads back as
        // "REL,100,100".
        std::string s = "REL,";
        append_float(s, v.rel_x);
        s += ',';
        append_float(s, v.rel_y);
        return s;
    }
    case UnitsKind::dialog: return "ZDLG";
    case UnitsKind::none: break;
    }
    return {};
}

// Only a sample makes the result vary: three bytes of sample give 91. The sample is counted as
// stored, in ANSI.
int units_text_length(const Units& v) {
    switch (v.kind) {
    case UnitsKind::char_sample: return int(v.sample.size()) + 88;
    case UnitsKind::chars:
    case UnitsKind::dialog: return 87;
    case UnitsKind::pixel:
    case UnitsKind::point: return 88;
    case UnitsKind::rel: return 86;
    case UnitsKind::none: break;
    }
    return 83;
}

// ---- positions, sizes and measures ----------------------------------------------------------

namespace {

status parse_pos_units(std::string_view t, UnitValue& out, bool allow_negative, bool oem_mode) {
    // Without this check the empty text would pass as a value with neither number, since an empty
    // piece is accepted below.
    if (t.empty()) return status::bad_value;
    UnitValue v;
    PieceIter it(t);
    auto number = [&](float& target, uint8_t bit) {
        // An empty piece succeeds without setting its bit, which is how to_device later knows to
        // keep the default for that coordinate.
        if (it.piece().empty()) return true;
        if (!parse_number(it.piece(), target)) return false;
        // A negative zero passes as a size.
        if (!allow_negative && target < 0) return false;
        v.parts |= bit;
        return true;
    };
    if (!number(v.first, UnitValue::kFirst)) return status::bad_value;
    if (it.next()) {
        if (!number(v.second, UnitValue::kSecond)) return status::bad_value;
        if (it.next()) {
            // The units may hold commas themselves: "10,20,CHAR,a,b" hands "CHAR,a,b" to
            // parse_units. A trailing comma, as in "10,20,", hands it the empty text, which it
            // refuses.
            it.take_rest();
            if (parse_units(it.piece(), v.units, oem_mode) != status::ok) return status::bad_value;
            v.parts |= UnitValue::kOwnUnits;
        }
    }
    out = std::move(v);
    return status::ok;
}

}  // namespace

status parse_position(std::string_view t, UnitValue& out, bool oem_mode) {
    return parse_pos_units(t, out, true, oem_mode);
}

status parse_size(std::string_view t, UnitValue& out, bool oem_mode) {
    return parse_pos_units(t, out, false, oem_mode);
}

status parse_unit_number(std::string_view t, bool vertical, UnitValue& out, bool oem_mode) {
    PieceIter it(t);
    UnitValue v;
    // Unlike in a position, the number is required, because parse_number refuses an empty piece.
    if (!parse_number(it.piece(), v.first) || v.first < 0) return status::bad_value;
    if (it.next()) {
        it.take_rest();
        if (parse_units(it.piece(), v.units, oem_mode) != status::ok) return status::bad_value;
        v.parts |= UnitValue::kOwnUnits;
    }
    // The bit gives only the direction; the number stays in `first` even when kSecond is set.
    // measure_to_device relies on this, so a vertical measure must not be passed to to_device as
    // if it were a size.
    v.parts |= vertical ? UnitValue::kSecond : UnitValue::kFirst;
    out = std::move(v);
    return status::ok;
}

UnitValue default_char_height() {
    UnitValue v;
    v.parts = UnitValue::kSecond | UnitValue::kOwnUnits;
    v.first = 1;
    v.units.kind = UnitsKind::chars;
    return v;
}

// Counts 41 for each number given, on top of the element's units; the value's own units play no
// part. Both numbers with PIXEL give 88 + 82 = 170.
int unit_value_text_length(const UnitValue& v, const Units& element_units) {
    int n = units_text_length(element_units);
    if (v.parts & UnitValue::kFirst) n += 41;
    if (v.parts & UnitValue::kSecond) n += 41;
    return n;
}

// ---- pairs, range, ROWCOL --------------------------------------------------------------------

namespace {

// Exactly two pieces, each a signed 16-bit integer.
bool two_shorts(std::string_view t, int16_t& a, int16_t& b) {
    // `a` may already be written when the second piece is refused, so callers pass locals and copy
    // them only on success.
    PieceIter it(t);
    if (!parse_short(it.piece(), a)) return false;
    if (!it.next() || !parse_short(it.piece(), b)) return false;
    return !it.more();
}

}  // namespace

status parse_pair(std::string_view t, IntPair& out) {
    int16_t a, b;
    if (!two_shorts(t, a, b)) return status::bad_value;
    out = {a, b};
    return status::ok;
}

status parse_positive_pair(std::string_view t, IntPair& out) {
    int16_t a, b;
    if (!two_shorts(t, a, b) || a <= 0 || b <= 0) return status::bad_value;
    out = {a, b};
    return status::ok;
}

std::string format_pair(const IntPair& v) {
    std::string s;
    append_int(s, v.first);
    s += ',';
    append_int(s, v.second);
    return s;
}

status parse_range(std::string_view t, SelRange& out) {
    int16_t a, b;
    if (!two_shorts(t, a, b)) return status::bad_value;
    // The cast keeps both branches 16-bit; with a plain 0 the expression would be an int, which
    // the braces refuse to narrow. "-5,3" becomes 0,3, while a negative second number is kept.
    out = {a < 0 ? int16_t(0) : a, b};
    return status::ok;
}

std::string format_sel_range(int start, int length) {
    std::string s;
    append_int(s, start);
    s += ',';
    append_int(s, length);
    return s;
}

status parse_row_col_step(std::string_view t, RowColStep& out) {
    PieceIter it(t);
    RowColStep v;
    if (it.piece() == "COL")
        v.column = true;
    else if (it.piece() != "ROW")
        return status::bad_value;
    // The pieces depend on their order: the direction can follow only a count, so "COL,H" is
    // refused, and so is "ROW,2," with its empty third piece. "COL,3,H" sets all three fields.
    if (it.next()) {
        int16_t n;
        if (!parse_short(it.piece(), n) || n <= 0) return status::bad_value;
        v.count = n;
        if (it.next()) {
            if (it.piece() == "H")
                v.horizontal = true;
            else if (it.piece() != "V")
                return status::bad_value;
            if (it.more()) return status::bad_value;
        }
    }
    out = v;
    return status::ok;
}

std::string format_row_col_step(const RowColStep& v) {
    std::string s = v.column ? "COL," : "ROW,";
    append_int(s, v.count);
    s += v.horizontal ? ",H" : ",V";
    return s;
}

// ---- conversions ------------------------------------------------------------------------------

namespace {

// Truncation toward zero, held in 32 bits (a number beyond them, or one
// that is no number, is clamped rather than left undefined).
int32_t truncate32(double d) {
    // NaN must be caught first, because it fails both range comparisons and would reach the cast,
    // which is undefined for it.
    if (std::isnan(d)) return 0;
    if (d >= 2147483647.0) return 2147483647;
    if (d <= -2147483648.0) return -2147483647 - 1;
    return int32_t(d);
}

// a / b, or 0 when b is 0.
double ratio(double a, double b) { return b == 0 ? 0.0 : a / b; }

int sample_width(const Units& u, const UnitMetrics& m) {
    // Calling an empty std::function throws, so a missing measurer counts as width 0.
    return m.measure_text ? m.measure_text(u.sample) : 0;
}

}  // namespace

DevicePoint to_device(const Units& u, uint8_t which, float first, float second, const UnitMetrics& m,
                      DevicePoint defaults) {
    DevicePoint out = defaults;
    double x = first;
    double y = second;
    double dx = 0, dy = 0;
    switch (u.kind) {
    // With no units even the selected coordinates keep their defaults.
    case UnitsKind::none: return out;
    case UnitsKind::char_sample:
        // One unit is the sample's average character width: for a four-byte sample 32 pixels wide,
        // 2.5 gives 2.5 / 4 * 32 = 20.
        dx = ratio(x, double(u.sample.size())) * sample_width(u, m);
        dy = y * m.char_height;
        break;
    case UnitsKind::chars:
        dx = x * m.char_width;
        dy = y * m.char_height;
        break;
    case UnitsKind::pixel:
        dx = x;
        dy = y;
        break;
    case UnitsKind::point:
        // 12 points at 96 pixels per inch give 16 pixels.
        dx = m.pixels_per_inch_x * x * (1.0 / 72);
        dy = m.pixels_per_inch_y * y * (1.0 / 72);
        break;
    case UnitsKind::rel:
        // The divisor says how many units span the parent: with width 400 and divisor 100, 25
        // gives 100 pixels.
        dx = ratio(m.reference_width, u.rel_x) * x;
        dy = ratio(m.reference_height, u.rel_y) * y;
        break;
    case UnitsKind::dialog:
        // Reciprocals of 3.999999 and 7.999999, so that whole dialog units
        // do not lose a pixel to truncation.
        dx = m.dialog_base_x * x * 0.2500000625000156;
        dy = m.dialog_base_y * y * 0.12500001562500196;
        break;
    }
    // Both products are worked out above; the bits decide only here which of them replace the
    // defaults.
    if (which & UnitValue::kFirst) out.x = truncate32(dx);
    if (which & UnitValue::kSecond) out.y = truncate32(dy);
    return out;
}

int32_t measure_to_device(const UnitValue& v, const Units& element_units, const UnitMetrics& m,
                          int32_t fallback) {
    const Units& u = effective_units(v, element_units);
    // Both branches read v.first, where a single measure keeps its number. The fallback comes back
    // only when the effective units are none.
    if (v.parts & UnitValue::kFirst)
        return to_device(u, UnitValue::kFirst, v.first, 0, m, {fallback, fallback}).x;
    return to_device(u, UnitValue::kSecond, 0, v.first, m, {fallback, fallback}).y;
}

std::string format_in_units(std::optional<int32_t> x, std::optional<int32_t> y, const Units& u,
                            const UnitMetrics& m, bool minus_one_empty, bool oem_mode) {
    if (minus_one_empty) {
        if (x && *x == -1) x.reset();
        if (y && *y == -1) y.reset();
    }
    // An absent coordinate counts as 0 only for the arithmetic; the checks on x and y below keep
    // it out of the text.
    double fx = x ? *x : 0;
    double fy = y ? *y : 0;
    double ox = fx, oy = fy;
    switch (u.kind) {
    case UnitsKind::char_sample:
        // The inverse of to_device: 20 pixels with a four-byte sample 32 wide give 4 * 20 / 32 =
        // 2.5.
        ox = ratio(double(u.sample.size()) * fx, sample_width(u, m));
        oy = ratio(fy, m.char_height);
        break;
    case UnitsKind::chars:
        ox = ratio(fx, m.char_width);
        oy = ratio(fy, m.char_height);
        break;
    case UnitsKind::pixel:
    case UnitsKind::none: break;
    case UnitsKind::point:
        ox = ratio(fx * 72, m.pixels_per_inch_x);
        oy = ratio(fy * 72, m.pixels_per_inch_y);
        break;
    case UnitsKind::rel:
        ox = ratio(u.rel_x, m.reference_width) * fx;
        oy = ratio(u.rel_y, m.reference_height) * fy;
        break;
    case UnitsKind::dialog:
        // Plain 4 and 8 suffice here, as the result is not truncated to an integer.
        ox = ratio(fx * 4, m.dialog_base_x);
        oy = ratio(fy * 8, m.dialog_base_y);
        break;
    }
    std::string s;
    if (x) append_float(s, ox);
    // Both commas are written even when a number is absent, so each piece keeps its place: only y
    // = 3 in CHAR units, at character height 1, gives ",3,CHAR".
    s += ',';
    if (y) append_float(s, oy);
    s += ',';
    s += format_units(u, oem_mode);
    return s;
}

}  // namespace zvk::mw
