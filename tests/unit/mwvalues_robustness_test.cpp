// Every codec of the window system's values takes any text without a
// fault: hostile texts are refused or read, never crash or overrun.
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "mwapi/values/choices.h"
#include "mwapi/values/colors_fonts.h"
#include "mwapi/values/element_list.h"
#include "mwapi/values/images.h"
#include "mwapi/values/keys.h"
#include "mwapi/values/scalars.h"
#include "mwapi/values/units.h"

using namespace std::string_literals;

namespace zvk::mw {
namespace {

// Collects empty pieces, lone signs, cut-off keywords, numbers beyond the range of their types and
// texts longer than 65535 characters, which a 16-bit length could not hold. The two NUL bytes need
// the s suffix: as a plain literal the string would end before the first one.
std::vector<std::string> hostile_texts() {
    std::vector<std::string> t = {
        "",
        ",",
        ",,,,",
        "+",
        "-",
        ".",
        "+-",
        "\0\0"s,
        "\xFF\xFE",
        "CHAR,",
        "REL,0,0",
        "R,,",
        "F,,",
        "M,",
        "Z,",
        "CTRL+",
        "++",
        "+++",
        "Z",
        "F",
        "PF",
        "NUM",
        "1e999",
        "-1e999",
        std::string(70000, '9'),
        std::string(70000, ','),
        std::string(70000, '+'),
        std::string(500, 'A') + ",1,2",
        "9999999999999999999999999999999999999,1",
    };
    // One text holds each byte value once, NUL and comma included. The counter is an int because
    // an 8-bit one could never reach 256 and the loop would not end.
    std::string bytes;
    for (int c = 0; c < 256; ++c) bytes += char(c);
    t.push_back(bytes);
    return t;
}

// Most results are dropped on purpose: the test passes when no call crashes, whatever status it
// returns. Run under a memory checker it also shows reads past the end of a text.
TEST(MwRobustness, EveryParserTakesHostileTexts) {
    UnitMetrics m;
    for (const std::string& s : hostile_texts()) {
        std::string name;
        // These stay uninitialised, since a refused text need not write them; that is why none of
        // them is read afterwards.
        char ch;
        uint16_t u16;
        int16_t i16;
        float f;
        int decimals;
        FactorPair fp;
        FloatPair fl;
        int code;
        uint8_t bits = 0;
        bool flag = false;
        FontCell cell;
        ElementType type;
        (void)parse_name(s, name);
        (void)parse_optional_name(s, name);
        (void)parse_char(s, ch);
        (void)parse_truth(s);
        (void)parse_ushort_value(s, u16);
        (void)parse_short_value(s, i16);
        (void)parse_float_keep_decimals(s, f, decimals);
        (void)parse_positive(s, f);
        (void)parse_factor_pair(s, fp);
        (void)parse_scale(s, fl);
        (void)parse_keyword(s, kModalWords, code);
        (void)parse_move_size_target(s, bits);
        (void)parse_target(s, true, flag);
        (void)parse_font_cell(s, cell);
        (void)parse_type(s, type);

        Units units;
        UnitValue uv;
        IntPair pair;
        SelRange range;
        RowColStep step;
        // Formatting and conversion run only on units that were accepted. The numbers are extreme:
        // 1e30 is far beyond 32 bits, and m has its default metrics, so neither the narrowing nor
        // a division may fail.
        if (parse_units(s, units, true) == status::ok) {
            (void)format_units(units, true);
            (void)to_device(units, 3, 1e30f, -1e30f, m, {});
            (void)format_in_units(2147483647, -2147483647, units, m);
        }
        if (parse_position(s, uv) == status::ok)
            (void)to_device(uv.units, uv.parts, uv.first, uv.second, m, {});
        (void)parse_size(s, uv);
        (void)parse_unit_number(s, true, uv);
        (void)parse_pair(s, pair);
        (void)parse_positive_pair(s, pair);
        (void)parse_range(s, range);
        (void)parse_row_col_step(s, step);

        KeyCode k;
        // k has a value only after a successful parse, so it is formatted only inside the
        // condition. The same holds for the button below, which reuses it.
        if (parse_key(s, k)) {
            (void)format_key(k);
            (void)format_key_local(k);
        }
        if (parse_button(s, k)) (void)format_button(k);

        Color color;
        FontFace face;
        uint8_t style, size;
        (void)parse_color(s, color);
        (void)parse_font_face(s, face);
        (void)parse_font_style(s, style);
        (void)parse_font_size(s, size);

        ImageSource img;
        ImagePlacement place;
        DrawType draw;
        // The set of accepted sources depends on the letter, so each text is tried with each of
        // the five.
        for (char letter : {'B', 'C', 'I', 'P', 'X'})
            if (parse_image_source(s, letter, "/base", img) == status::ok) (void)format_image_source(img);
        (void)parse_icon(s, "", img);
        (void)parse_pointer(s, "", img);
        (void)parse_marker(s, "", img);
        (void)parse_message_icon(s, "", img);
        (void)format_image(img);
        (void)parse_image_placement(s, place);
        (void)parse_draw_type(s, draw);

        std::vector<int32_t> stops;
        (void)parse_tab_stops(s, stops);
        ElementRefWord ref;
        (void)parse_element_ref(s, ref);
        // The list is new for each text and holds that one choice, so selecting the same text must
        // find it again, byte for byte. This also covers the empty text, the 70000 character ones
        // and those with NUL bytes inside.
        ChoiceList list;
        list.add(MValue(s));
        list.select_top(s);
        EXPECT_EQ(list.format_top(), s);
    }
}

TEST(MwRobustness, LongListsAndTheirLimits) {
    std::string text;
    // 32767 is 7 times 4681, so the last stop is exactly the largest one allowed, and counting the
    // 0 there are 4682 stops.
    for (int v = 0; v <= 32767; v += 7) {
        if (!text.empty()) text += ',';
        text += std::to_string(v);
    }
    std::vector<int32_t> stops;
    ASSERT_EQ(parse_tab_stops(text, stops), status::ok);
    EXPECT_EQ(format_tab_stops(stops), text);
    EXPECT_EQ(stops.size(), 4682u);

    ElementList l(16, 8192);  // large steps keep the fill quick
    // The stored values run from 1 to 65535, one above their index, so the last element at index
    // 65534 must read 65535.
    for (uint32_t i = 0; i < 65535; ++i) ASSERT_TRUE(l.push_back(i + 1));
    // Eight steps of 8192 would make 65536, one more than 16 bits can hold, so the last step is
    // cut to 65535.
    EXPECT_EQ(l.capacity(), 65535);
    EXPECT_FALSE(l.push_back(7));  // the count is 16 bits wide
    EXPECT_EQ(l.size(), 65535);
    EXPECT_EQ(l[65534], 65535u);
}

}  // namespace
}  // namespace zvk::mw
