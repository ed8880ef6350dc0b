// Colours and the three parts of a font.
#include <gtest/gtest.h>
#include <string>

#include "mwapi/values/colors_fonts.h"

namespace zvk::mw {
namespace {

// Runs tables of colour, face, style and size texts through their parsers and compares the result
// with a formatted text or a stored number. Each row parses into a variable that already holds a
// known value, so a refused text can be shown to leave it alone. Parsed colours and faces are then
// taken one step further, to the RGB number and the face name that are requested from the system.
TEST(MwColors, ParseFormatAndRefusal) {
    struct Case {
        const char* text;
        bool ok;
        const char* formatted;
    };
    const Case cases[] = {
        {"65535,0,0", true, "65535,0,0"},
        {"+1,2,3", true, "1,2,3"},
        {"", true, ""},
        {"1,2", false, ""},
        {"1,2,3,4", false, ""},
        {"1,,3", false, ""},
        {"65536,0,0", false, ""},
        {"-1,0,0", false, ""},
        {"1, 2,3", false, ""},
        {",,", false, ""},
    };
    for (const Case& c : cases) {
        // Both an empty colour and 9,8,7 are tried as the old value, since a refusal has to keep
        // either one.
        for (Color before : {Color{}, Color{false, 9, 8, 7}}) {
            Color v = before;
            status s = parse_color(c.text, v);
            EXPECT_EQ(s == status::ok, c.ok) << c.text;
            if (c.ok)
                EXPECT_EQ(format_color(v), c.formatted) << c.text;
            else
                EXPECT_EQ(v, before) << "a refused colour changes nothing: " << c.text;
        }
    }
    Color d;
    EXPECT_EQ(color_text_length(d), 1);
    parse_color("1,2,3", d);
    // The length is room for the widest text, not for this one: "1,2,3" has 5 characters, while
    // three five-digit numbers and two commas make 17, and one more gives 18.
    EXPECT_EQ(color_text_length(d), 18);
}

TEST(MwColors, OnlyTheHighByteReachesTheScreen) {
    const SystemColors system = {0x000000, 0xFFFFFF, 0xC0C0C0, 0xA0A0A0};
    Color c;
    parse_color("65535,0,0", c);
    // Red lands in the lowest byte: 65535 / 256 is 255, hence 0x0000FF.
    EXPECT_EQ(color_to_rgb(c, ColorRole::background, system), 0x0000FFu);
    parse_color("255,0,0", c);
    EXPECT_EQ(color_to_rgb(c, ColorRole::background, system), 0u);
    parse_color("0,32768,65280", c);
    // Green 32768 gives 0x80 in the middle byte and blue 65280 gives 0xFF in the top one.
    EXPECT_EQ(color_to_rgb(c, ColorRole::text, system), 0xFF8000u);
    parse_color("", c);
    // An empty colour has no numbers of its own, so the role picks the system colour.
    EXPECT_EQ(color_to_rgb(c, ColorRole::button_face, system), 0xC0C0C0u);
    EXPECT_EQ(color_to_rgb(c, ColorRole::scroll_bar, system), 0xA0A0A0u);
    EXPECT_EQ(format_color_type(0), "COLOR");
    EXPECT_EQ(format_color_type(2), "MONO");
    EXPECT_EQ(color_type_text_length(1), 4);
}

TEST(MwFonts, Faces) {
    struct Case {
        const char* text;
        bool ok;
        FaceKind kind;
        const char* name;
    };
    const Case cases[] = {
        {"M,FIXED", true, FaceKind::fixed, ""},
        {"M,DEFAULT", true, FaceKind::default_face, ""},
        {"M,SANS", true, FaceKind::sans, ""},
        {"M,SERIF", true, FaceKind::serif, ""},
        {"Z,MTERM", true, FaceKind::terminal, ""},
        {"M,fixed", true, FaceKind::named, "M,fixed"},
        {"DejaVu Sans", true, FaceKind::named, "DejaVu Sans"},
        {"M,", true, FaceKind::named, "M,"},
        {"M,FOO", false, FaceKind::named, ""},
        {"", false, FaceKind::named, ""},
    };
    for (const Case& c : cases) {
        FontFace f{FaceKind::serif, "keep"};
        EXPECT_EQ(parse_font_face(c.text, f) == status::ok, c.ok) << c.text;
        if (!c.ok) {
            // A refused row stops here, so its kind and name columns are not compared.
            EXPECT_EQ(f.kind, FaceKind::serif);
            continue;
        }
        EXPECT_EQ(f.kind, c.kind) << c.text;
        // The keyword faces format to an empty text; a named face gives its own text back.
        EXPECT_EQ(format_font_face(f), c.name) << c.text;
    }
    FaceSettings settings{"Sans", "Mono", "Sans", "Serif"};
    FontFace f;
    parse_font_face("Z,MTERM", f);
    EXPECT_EQ(face_to_request(f, settings), "Terminal");
    parse_font_face("M,FIXED", f);
    // A keyword face is looked up in the settings, while the terminal face above gave a name that
    // is not among them.
    EXPECT_EQ(face_to_request(f, settings), "Mono");
    FontFace a{FaceKind::named, "Arial Narrow"}, b{FaceKind::named, "ARIAL narrow"};
    EXPECT_TRUE(equal_font_face(a, b));
    EXPECT_TRUE(font_spec_equals(FontSpec{a, 1, 10}, FontSpec{b, 1, 10}));
    EXPECT_FALSE(font_spec_equals(FontSpec{a, 1, 10}, FontSpec{b, 0, 10}));
    // The same name under two different kinds is not equal, so the kind counts as well.
    EXPECT_FALSE(equal_font_face(FontFace{FaceKind::fixed, "x"}, FontFace{FaceKind::sans, "x"}));
}

TEST(MwFonts, StylesAndSizes) {
    struct StyleCase {
        const char* text;
        bool ok;
        const char* formatted;
    };
    const StyleCase styles[] = {
        {"ITALIC,BOLD", true, "BOLD,ITALIC"},
        {"NORMAL,FOO", true, "NORMAL"},
        {"ULINE", true, "ULINE"},
        {"BOLD,BOLD", true, "BOLD"},
        {"", false, ""},
        {"BOLD,", false, ""},
        {"bold", false, ""},
    };
    for (const StyleCase& c : styles) {
        uint8_t s = 7;
        // Style names come out in a fixed order whatever the input order, and a repeated one
        // counts once. After NORMAL the rest is not checked, which is why "NORMAL,FOO" passes.
        EXPECT_EQ(parse_font_style(c.text, s) == status::ok, c.ok) << c.text;
        if (c.ok)
            EXPECT_EQ(format_font_style(s), c.formatted) << c.text;
        else
            EXPECT_EQ(s, 7) << c.text;
    }
    struct SizeCase {
        const char* text;
        bool ok;
        uint8_t size;
    };
    const SizeCase sizes[] = {
        {"0.4", true, 1}, {"10.5", true, 11}, {"10.49", true, 10}, {"300", true, 255}, {"255.4", true, 255},
        {"0", false, 0},  {"-2", false, 0},   {"", false, 0},      {"12pt", false, 0},
    };
    for (const SizeCase& c : sizes) {
        uint8_t s = 9;
        // Sizes round to the nearest whole number and are then held within 1 to 255: 10.5 gives
        // 11, 0.4 is raised to 1 and 300 is cut to 255. Zero and negative numbers are refused, not
        // raised.
        EXPECT_EQ(parse_font_size(c.text, s) == status::ok, c.ok) << c.text;
        EXPECT_EQ(s, c.ok ? c.size : 9) << c.text;
    }
    EXPECT_EQ(format_font_size(11), "11");
}

}  // namespace
}  // namespace zvk::mw
