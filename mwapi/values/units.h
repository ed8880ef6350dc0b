// UNITS, positions and sizes, single measures, integer pairs, the INSELECT
// range and the ROWCOL step: their text forms, and the conversion of their
// numbers to device pixels and back.  Every parse answers status::ok or
// status::bad_value (MWAPI error 47) and leaves its output untouched when
// it refuses.
#pragma once
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "mwapi/values/status.h"

namespace zvk::mw {

// ---- UNITS ------------------------------------------------------------------------------

enum class UnitsKind : int32_t {
    none = 0,         // no units given: the element's own UNITS apply
    char_sample = 1,  // "CHAR," and a sample text
    chars = 2,        // "CHAR"
    pixel = 3,        // "PIXEL"
    point = 4,        // "POINT"
    rel = 5,          // "REL" with two divisors
    dialog = 6,       // "ZDLG"
};

struct Units {
    UnitsKind kind = UnitsKind::none;
    std::string sample;  // kind char_sample only, in ANSI
    float rel_x = 0;     // kind rel only
    float rel_y = 0;
    bool operator==(const Units&) const = default;
};

// "CHAR", "CHAR," and a non-empty sample (commas allowed, converted from
// OEM while the OEM mode is on), "PIXEL", "POINT", "REL" (100,100) or
// "REL," and two numbers, "ZDLG" with anything after it ignored.
status parse_units(std::string_view text, Units& out, bool oem_mode = false);
// Kind none formats as the empty text.
std::string format_units(const Units& v, bool oem_mode = false);
// The room a formatted UNITS value may need.
int units_text_length(const Units& v);

// ---- positions, sizes and measures ----------------------------------------------------------

// POS, SIZE, SIZEMIN, SIZEWIN, ZGRID, ZSCROLLAREA, and with one number
// ROWHEIGHT, ZHEIGHT and COLWIDTH.
struct UnitValue {
    enum : uint8_t { kFirst = 1, kSecond = 2, kOwnUnits = 4 };
    uint8_t parts = 0;  // which numbers were given, and whether own units were
    Units units;        // meaningful with kOwnUnits
    float first = 0;    // x, width or a horizontal measure
    float second = 0;   // y, height or a vertical measure
};

// "x,y,units" with every part optional: an empty number is not given, a
// third piece and all after it are the units.  The empty text is refused;
// "," gives neither number.  Sizes refuse a negative number (-0 passes).
status parse_position(std::string_view text, UnitValue& out, bool oem_mode = false);
status parse_size(std::string_view text, UnitValue& out, bool oem_mode = false);
// A number that is not negative, then optionally "," and the units.  The
// caller's direction marks the number: vertical (ROWHEIGHT, ZHEIGHT) sets
// kSecond, horizontal (COLWIDTH) kFirst; the number is kept in `first`.
status parse_unit_number(std::string_view text, bool vertical, UnitValue& out, bool oem_mode = false);
// ZHEIGHT's default: one character height, "1,CHAR".
UnitValue default_char_height();
// The room a formatted position or size may need, in the given UNITS.
int unit_value_text_length(const UnitValue& v, const Units& element_units);

// ---- pairs, range, ROWCOL --------------------------------------------------------------------

struct IntPair {
    int32_t first = 0;
    int32_t second = 0;
};
// ZVIEWPORT: exactly two signed 16-bit integers.
status parse_pair(std::string_view text, IntPair& out);
// ZVTAREA: the same, both greater than 0.
status parse_positive_pair(std::string_view text, IntPair& out);
std::string format_pair(const IntPair& v);

// INSELECT: two signed 16-bit integers; a negative first is 0.  Read back
// from the edit control as its selection start and length.
struct SelRange {
    int16_t first = 0;
    int16_t second = 0;
};
status parse_range(std::string_view text, SelRange& out);
std::string format_sel_range(int start, int length);
inline constexpr int kSelRangeTextLength = 14;

// ROWCOL: "COL" or "ROW", optionally a count > 0 (1), optionally "H" or
// "V" (V).
struct RowColStep {
    bool column = false;
    bool horizontal = false;
    int32_t count = 1;
};
status parse_row_col_step(std::string_view text, RowColStep& out);
std::string format_row_col_step(const RowColStep& v);

// ---- conversions ------------------------------------------------------------------------------

// What a conversion needs to know of the element: its font, its screen,
// the system's dialog base units and, for REL, its parent's size.
struct UnitMetrics {
    int char_width = 0;
    int char_height = 0;
    // Width of a text in the element's font on the screen.
    std::function<int(std::string_view)> measure_text;
    int pixels_per_inch_x = 96;
    int pixels_per_inch_y = 96;
    int dialog_base_x = 0;
    int dialog_base_y = 0;
    int reference_width = 0;
    int reference_height = 0;
};

struct DevicePoint {
    int32_t x = 0;
    int32_t y = 0;
};

// Converts the numbers selected by `which` (UnitValue::kFirst horizontal,
// kSecond vertical) into device pixels, each product truncated toward
// zero; an unselected coordinate, and every coordinate with units none,
// keeps its default.  A zero font, text width or parent size gives 0
// rather than a division fault; results are held in 32 bits.
DevicePoint to_device(const Units& units, uint8_t which, float first, float second, const UnitMetrics& m,
                      DevicePoint defaults);
// The units a value converts with: its own when it carries them, else the
// element's.
inline const Units& effective_units(const UnitValue& v, const Units& element_units) {
    return (v.parts & UnitValue::kOwnUnits) ? v.units : element_units;
}
// A single measure: horizontal when kFirst is set, else vertical.
int32_t measure_to_device(const UnitValue& v, const Units& element_units, const UnitMetrics& m,
                          int32_t fallback);

// Device coordinates back into numbers in the element's units: "x,y,units"
// (12.5,3,CHAR).  An absent coordinate writes no number; with
// minus_one_empty a coordinate of -1 is written as absent too.
std::string format_in_units(std::optional<int32_t> x, std::optional<int32_t> y, const Units& units,
                            const UnitMetrics& m, bool minus_one_empty = false, bool oem_mode = false);

}  // namespace zvk::mw
