// UNITS, positions, sizes, measures, pairs, ROWCOL and the conversions
// between numbers in units and device pixels.
#include <gtest/gtest.h>
#include <string>

#include "mwapi/values/units.h"

namespace zvk::mw {
namespace {

TEST(MwUnits, TextFormsRoundTrip) {
    struct Case {
        const char* text;
        UnitsKind kind;
        const char* formatted;
    };
    // The formatted text is not always the one given: REL gains its default scales of 100, and the
    // piece after ZDLG is dropped. A sample after CHAR runs to the end of the text, commas and
    // spaces included.
    const Case cases[] = {
        {"CHAR", UnitsKind::chars, "CHAR"},
        {"CHAR,Wx, y", UnitsKind::char_sample, "CHAR,Wx, y"},
        {"PIXEL", UnitsKind::pixel, "PIXEL"},
        {"POINT", UnitsKind::point, "POINT"},
        {"REL", UnitsKind::rel, "REL,100,100"},
        {"REL,50,25", UnitsKind::rel, "REL,50,25"},
        {"REL,.5,12.25", UnitsKind::rel, "REL,.5,12.25"},
        {"ZDLG", UnitsKind::dialog, "ZDLG"},
        {"ZDLG,7", UnitsKind::dialog, "ZDLG"},
    };
    for (const Case& c : cases) {
        Units u;
        ASSERT_EQ(parse_units(c.text, u), status::ok) << c.text;
        EXPECT_EQ(u.kind, c.kind) << c.text;
        EXPECT_EQ(format_units(u), c.formatted) << c.text;
    }
    Units sample;
    ASSERT_EQ(parse_units("CHAR,a, b", sample), status::ok);
    EXPECT_EQ(sample.sample, "a, b");
}

TEST(MwUnits, RefusedTexts) {
    // REL takes both scales or none, and the words without parameters refuse even an empty piece
    // after them. CHAR with a comma needs a sample that is not empty.
    for (const char* bad : {"", "char", "CHAR,", "PIXEL,", "PIXEL,1", "POINT,x", "REL,50", "REL,50,",
                            "REL,50,25,1", "REL,a,b", "ZDL", " PIXEL", "INCH"}) {
        Units u;
        // A kind other than the default, so that a refused text resetting the units would show.
        u.kind = UnitsKind::pixel;
        EXPECT_EQ(parse_units(bad, u), status::bad_value) << bad;
        EXPECT_EQ(u.kind, UnitsKind::pixel) << "refusal keeps the value: " << bad;
    }
    EXPECT_EQ(format_units(Units{}), "");
}

TEST(MwUnits, SampleTextInOemMode) {
    Units u;
    // The flag converts on the way in and again on the way out. The sample is held in ANSI in
    // between, so formatting without the flag gives E9 instead of 82.
    ASSERT_EQ(parse_units("CHAR,\x82", u, true), status::ok);
    EXPECT_EQ(u.sample, "\xE9");  // stored in ANSI
    EXPECT_EQ(format_units(u, true), "CHAR,\x82");
    EXPECT_EQ(format_units(u, false), "CHAR,\xE9");
}

TEST(MwUnits, TextLengthBounds) {
    Units u;
    // These are upper bounds for a buffer, not exact lengths: 83 without units, plus the length of
    // what was given, so 8 more for "CHAR,abc" and 3 more for REL. A pair of numbers adds 82.
    EXPECT_EQ(units_text_length(u), 83);
    parse_units("CHAR,abc", u);
    EXPECT_EQ(units_text_length(u), 91);
    parse_units("REL", u);
    EXPECT_EQ(units_text_length(u), 86);
    UnitValue v;
    parse_position("1,2", v);
    EXPECT_EQ(unit_value_text_length(v, u), 86 + 82);
}

TEST(MwPositions, PositionsAndSizes) {
    struct Case {
        const char* text;
        bool size;
        bool ok;
        uint8_t parts;
        float first;
        float second;
    };
    // The parts record which pieces were given, so that a coordinate left out can be told from a 0
    // that was written.
    constexpr uint8_t F = UnitValue::kFirst, S = UnitValue::kSecond, U = UnitValue::kOwnUnits;
    // Either number may be missing, even both, as in ",", but not the whole text. A size also
    // refuses numbers below zero; "-0" passes since it equals 0. Units begin at the third piece
    // and take the rest of the text, so a sample may contain commas.
    const Case cases[] = {
        {"10,20", false, true, F | S, 10, 20},
        {"10,20,PIXEL", false, true, F | S | U, 10, 20},
        {",5", false, true, S, 0, 5},
        {"7", false, true, F, 7, 0},
        {",", false, true, 0, 0, 0},
        {"-3,2", false, true, F | S, -3, 2},
        {"-3,2", true, false, 0, 0, 0},
        {"-0,2", true, true, F | S, 0, 2},
        {"3,2,FOO", true, false, 0, 0, 0},
        {"3,2,", true, false, 0, 0, 0},
        {"", false, false, 0, 0, 0},
        {"1,x", false, false, 0, 0, 0},
        {"1,2,CHAR,a,b", true, true, F | S | U, 1, 2},
    };
    for (const Case& c : cases) {
        UnitValue v;
        // Visible in both outcomes: a refused text leaves the 99, an accepted one overwrites it
        // even where the first number is missing, as ",5" gives 0.
        v.first = 99;
        status s = c.size ? parse_size(c.text, v) : parse_position(c.text, v);
        EXPECT_EQ(s == status::ok, c.ok) << c.text;
        if (!c.ok) {
            EXPECT_EQ(v.first, 99) << c.text;
            continue;
        }
        EXPECT_EQ(v.parts, c.parts) << c.text;
        EXPECT_EQ(v.first, c.first) << c.text;
        EXPECT_EQ(v.second, c.second) << c.text;
        if (!(v.parts & U)) EXPECT_EQ(v.units.kind, UnitsKind::none) << c.text;
    }
    UnitValue v;
    ASSERT_EQ(parse_size("1,2,CHAR,a,b", v), status::ok);
    EXPECT_EQ(v.units.sample, "a,b");
}

TEST(MwPositions, SingleMeasures) {
    UnitValue v;
    // The flag picks the direction: true stores the number as the second, vertical part, false as
    // the first.
    ASSERT_EQ(parse_unit_number("12", true, v), status::ok);
    EXPECT_EQ(v.parts, UnitValue::kSecond);
    ASSERT_EQ(parse_unit_number("1.5,CHAR", false, v), status::ok);
    // v is used again, yet kSecond from the parse before is gone: an accepted text replaces the
    // parts and does not add to them.
    EXPECT_EQ(v.parts, UnitValue::kFirst | UnitValue::kOwnUnits);
    EXPECT_EQ(v.units.kind, UnitsKind::chars);
    EXPECT_EQ(parse_unit_number("-1", true, v), status::bad_value);
    EXPECT_EQ(parse_unit_number("", true, v), status::bad_value);
    EXPECT_EQ(parse_unit_number("2,", true, v), status::bad_value);
    UnitValue h = default_char_height();
    EXPECT_EQ(h.first, 1);
    EXPECT_EQ(h.units.kind, UnitsKind::chars);
}

TEST(MwPairs, PairsRangeAndRowCol) {
    IntPair p;
    EXPECT_EQ(parse_pair("-5,7", p), status::ok);
    EXPECT_EQ(format_pair(p), "-5,7");
    EXPECT_EQ(parse_pair("5", p), status::bad_value);
    EXPECT_EQ(parse_pair("5,", p), status::bad_value);
    EXPECT_EQ(parse_pair("5,6,7", p), status::bad_value);
    // Both numbers must fit in 16 signed bits.
    EXPECT_EQ(parse_pair("40000,1", p), status::bad_value);
    // Zero is refused too, not just numbers below it.
    EXPECT_EQ(parse_positive_pair("80,0", p), status::bad_value);
    EXPECT_EQ(parse_positive_pair("80,25", p), status::ok);
    EXPECT_EQ(format_pair(p), "80,25");

    SelRange r;
    EXPECT_EQ(parse_range("-4,3", r), status::ok);
    // A start below zero is accepted and raised to 0, while a missing second number is still an
    // error.
    EXPECT_EQ(r.first, 0);
    EXPECT_EQ(r.second, 3);
    EXPECT_EQ(parse_range("4", r), status::bad_value);
    EXPECT_EQ(format_sel_range(2, 5), "2,5");

    struct Case {
        const char* text;
        const char* formatted;
    };
    // The step defaults to 1 and the direction to V, but only if the piece is absent: "ROW," has
    // an empty step and is refused below. Steps run from 1 to 32767.
    const Case ok[] = {
        {"COL", "COL,1,V"}, {"ROW,3,H", "ROW,3,H"}, {"ROW,2", "ROW,2,V"}, {"COL,32767,V", "COL,32767,V"}};
    for (const Case& c : ok) {
        RowColStep s;
        ASSERT_EQ(parse_row_col_step(c.text, s), status::ok) << c.text;
        EXPECT_EQ(format_row_col_step(s), c.formatted);
    }
    for (const char* bad : {"ROW,0", "ROW,-1", "row", "ROW,1,X", "ROW,1,HV", "ROW,1,H,", "", "ROW,"}) {
        RowColStep s;
        EXPECT_EQ(parse_row_col_step(bad, s), status::bad_value) << bad;
    }
}

// A screen of 96 pixels per inch, an 8 by 16 font whose texts measure 7
// pixels a character, dialog base units 8 and 16, and a parent of 301 by
// 200 pixels.
UnitMetrics screen() {
    // The two directions differ in each measure, with 96 and 120 pixels per inch across and down,
    // so that mixing them up changes a result. The odd width of 301 leaves fractions that show how
    // values are rounded.
    UnitMetrics m;
    m.char_width = 7;
    m.char_height = 16;
    m.measure_text = [](std::string_view t) { return int(t.size()) * 7; };
    m.pixels_per_inch_x = 96;
    m.pixels_per_inch_y = 120;
    m.dialog_base_x = 8;
    m.dialog_base_y = 16;
    m.reference_width = 301;
    m.reference_height = 200;
    return m;
}

Units units_of(const char* text) {
    Units u;
    // A fatal assertion cannot be used here, because it returns without a value and this function
    // has to return the units.
    EXPECT_EQ(parse_units(text, u), status::ok) << text;
    return u;
}

TEST(MwConversions, NumbersToDevicePixels) {
    constexpr uint8_t both = UnitValue::kFirst | UnitValue::kSecond;
    struct Case {
        const char* units;
        float x;
        float y;
        int32_t dx;
        int32_t dy;
    };
    // Worked through: 2.5 characters of 7 pixels are 17.5, cut to 17. The sample WW measures 14
    // for two characters, so 4 units are 28. REL 5 of 10 is half of 301, cut to 150, and 5 of 20
    // is a quarter of 200. Dialog units are a quarter of the base across and an eighth down.
    // Cutting goes towards zero, so -3.9 gives -3.
    const Case cases[] = {
        {"CHAR", 2.5f, 2, 17, 32},  // truncated, not rounded
        {"CHAR,WW", 4, 1, 28, 16},  {"PIXEL", 10.9f, -3.9f, 10, -3},
        {"POINT", 72, 72, 96, 120},  // exactly the pixels per inch
        {"REL", 50, 50, 150, 100},  {"REL,10,20", 5, 5, 150, 50},
        {"ZDLG", 4, 8, 8, 16},  // whole dialog units lose no pixel
    };
    for (const Case& c : cases) {
        // The last argument holds the defaults. At -1 they match no expected value, so a
        // coordinate left unconverted would be noticed.
        DevicePoint p = to_device(units_of(c.units), both, c.x, c.y, screen(), {-1, -1});
        EXPECT_EQ(p.x, c.dx) << c.units;
        EXPECT_EQ(p.y, c.dy) << c.units;
    }
    // Without units nothing moves; an unselected coordinate keeps its default.
    DevicePoint keep = to_device(Units{}, both, 5, 5, screen(), {40, 50});
    EXPECT_EQ(keep.x, 40);
    EXPECT_EQ(keep.y, 50);
    DevicePoint only_x = to_device(units_of("PIXEL"), UnitValue::kFirst, 5, 6, screen(), {40, 50});
    EXPECT_EQ(only_x.x, 5);
    EXPECT_EQ(only_x.y, 50);
}

TEST(MwConversions, DegenerateMetricsAndHugeNumbersStayDefined) {
    UnitMetrics none;
    constexpr uint8_t both = UnitValue::kFirst | UnitValue::kSecond;
    // Without a reference size or a font the result is 0 and not the default of 1, since units
    // were given and the conversion did take place.
    DevicePoint p = to_device(units_of("REL"), both, 50, 50, none, {1, 1});
    EXPECT_EQ(p.x, 0);
    p = to_device(units_of("CHAR,ab"), both, 3, 3, none, {1, 1});
    EXPECT_EQ(p.x, 0);
    // Numbers outside 32 bits stop at the nearest limit, as converting such a float directly is
    // undefined in C++.
    p = to_device(units_of("PIXEL"), both, 3e9f, -3e9f, screen(), {1, 1});
    EXPECT_EQ(p.x, 2147483647);
    EXPECT_EQ(p.y, -2147483647 - 1);
    // The way back divides by the character size, which gives 0 here instead of an infinity.
    EXPECT_EQ(format_in_units(10, 10, units_of("CHAR"), none), "0,0,CHAR");
}

TEST(MwConversions, SingleMeasureDirection) {
    UnitValue v;
    ASSERT_EQ(parse_unit_number("2,CHAR", false, v), status::ok);
    // The measure's own units are used first, then those passed as second argument, and with
    // neither the last argument comes back. 2 characters are 14 pixels across; the 2 without units
    // is vertical and gives 32.
    EXPECT_EQ(measure_to_device(v, Units{}, screen(), -1), 14);
    ASSERT_EQ(parse_unit_number("2", true, v), status::ok);
    EXPECT_EQ(measure_to_device(v, units_of("CHAR"), screen(), -1), 32);
    EXPECT_EQ(measure_to_device(v, Units{}, screen(), -1), -1);
}

TEST(MwConversions, DevicePixelsBackToUnits) {
    struct Case {
        const char* units;
        int32_t x;
        int32_t y;
        const char* text;
    };
    // The same factors turned round: 175 / 7 is 25 and 8 / 16 is .5, so fractions survive in this
    // direction. 60 pixels at 120 per inch are 36 points, and 50 of 200 are 25 percent. The units
    // follow in full, so the text can be parsed as a position again.
    const Case cases[] = {
        {"CHAR", 175, 48, "25,3,CHAR"},         {"CHAR", 14, 8, "2,.5,CHAR"},
        {"PIXEL", 12, 34, "12,34,PIXEL"},       {"POINT", 96, 60, "72,36,POINT"},
        {"REL", 301, 50, "100,25,REL,100,100"}, {"ZDLG", 8, 16, "4,8,ZDLG"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(format_in_units(c.x, c.y, units_of(c.units), screen()), c.text) << c.units;
    // Without units the pixels are written as they are, and the comma before the empty units
    // remains.
    EXPECT_EQ(format_in_units(12, 34, Units{}, screen()), "12,34,");
    EXPECT_EQ(format_in_units(std::nullopt, 34, units_of("PIXEL"), screen()), ",34,PIXEL");
    // The last argument decides whether -1 means no value, written as an empty piece like nullopt,
    // or is a real coordinate.
    EXPECT_EQ(format_in_units(-1, 34, units_of("PIXEL"), screen(), true), ",34,PIXEL");
    EXPECT_EQ(format_in_units(-1, 34, units_of("PIXEL"), screen(), false), "-1,34,PIXEL");
}

}  // namespace
}  // namespace zvk::mw
