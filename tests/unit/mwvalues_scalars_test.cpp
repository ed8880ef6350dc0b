// Texts, names, truth values, numbers, keyword choices, build-mode words,
// the terminal font cell and element types: their M text forms.
#include <gtest/gtest.h>
#include <string>

#include "mwapi/values/scalars.h"

namespace zvk::mw {
namespace {

TEST(MwNames, ElementNameRule) {
    struct Case {
        std::string text;
        bool ok;
    };
    // A name has 1 to 32 ASCII letters and digits; a percent sign may stand only in first place,
    // and may stand alone. The pair of 32 and 33 characters marks the limit.
    const Case cases[] = {
        {"A1", true},
        {"%A1", true},
        {"%", true},
        {std::string(32, 'A'), true},
        {std::string(33, 'A'), false},
        {"A-B", false},
        {"A_B", false},
        {"", false},
        {"A%", false},
        {"A B", false},
        {"\xE9t\xE9", false},
    };
    for (const Case& c : cases) {
        // The old content proves that a refused name leaves the target as it was.
        std::string out = "old";
        EXPECT_EQ(parse_name(c.text, out) == status::ok, c.ok) << c.text;
        EXPECT_EQ(out, c.ok ? c.text : "old") << c.text;
    }
}

TEST(MwNames, OptionalNameAndCharacter) {
    std::string name = "MAIN";
    // The only difference to parse_name shown here is the empty text, which is accepted and clears
    // the name; other texts follow the same rule.
    EXPECT_EQ(parse_optional_name("", name), status::ok);
    EXPECT_EQ(name, "");
    EXPECT_EQ(parse_optional_name("A-B", name), status::bad_value);
    EXPECT_EQ(parse_name("", name), status::bad_value);  // NEXTG may not be emptied
    char c = '?';
    EXPECT_EQ(parse_char("*", c), status::ok);
    EXPECT_EQ(c, '*');
    EXPECT_EQ(parse_char("", c), status::bad_value);
    EXPECT_EQ(parse_char("**", c), status::bad_value);
    // The two refused texts, too short and too long, have not touched the character read first.
    EXPECT_EQ(c, '*');
}

TEST(MwTruth, TruthValueOfAnyText) {
    // Text is read as M reads a number: leading signs, then digits as far as they go. "+3abc"
    // counts as 3 and "--7" as 7, both true.
    for (const char* t : {"1", "01", "0.5", "-.1", "+3abc", "--7", ".007"}) EXPECT_TRUE(parse_truth(t)) << t;
    // Nothing numeric at the start counts as 0. This includes " 1", where the space already ends
    // the number.
    for (const char* t : {"0", "00", ".0", "-", "", "abc", ".", "0.", "+-0", " 1"})
        EXPECT_FALSE(parse_truth(t)) << t;
    EXPECT_EQ(format_truth(true), "1");
    EXPECT_EQ(format_truth(false), "0");
}

TEST(MwNumbers, FloatsAndTheirDecimals) {
    float f = 0;
    int decimals = -5;
    // The decimals are counted in the text, because the float cannot tell 2.500 from 2.5 and the
    // trailing zeros would be lost when it is formatted again.
    EXPECT_EQ(parse_float_keep_decimals("2.500", f, decimals), status::ok);
    EXPECT_EQ(f, 2.5f);
    EXPECT_EQ(decimals, 3);
    EXPECT_EQ(parse_float_keep_decimals("7", f, decimals), status::ok);
    EXPECT_EQ(decimals, 0);
    EXPECT_EQ(parse_positive("0", f), status::bad_value);
    EXPECT_EQ(parse_positive("-1", f), status::bad_value);
    EXPECT_EQ(parse_positive(".25", f), status::ok);
    EXPECT_EQ(f, .25f);
    uint16_t u = 3;
    // 70000 exceeds 16 bits and is refused rather than wrapped to 4464.
    EXPECT_EQ(parse_ushort_value("70000", u), status::bad_value);
    EXPECT_EQ(u, 3);
}

TEST(MwNumbers, ScrollByAndScrollRange) {
    struct Case {
        const char* text;
        bool ok;
        float first;
        float second;
    };
    // A missing first number means 1 and a missing second one 0, so ",3" gives 1 and 3. A comma at
    // the end is different: it announces a second number, and "2," is refused.
    const Case by[] = {
        {"", true, 1, 0},   {"2", true, 2, 0},   {",3", true, 1, 3},     {"2,-1.5", true, 2, -1.5f},
        {"x", false, 0, 0}, {"2,", false, 0, 0}, {"1,2,3", false, 0, 0},
    };
    for (const Case& c : by) {
        FactorPair v;
        EXPECT_EQ(parse_factor_pair(c.text, v) == status::ok, c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(v.first, c.first) << c.text;
            EXPECT_EQ(v.second, c.second) << c.text;
        }
    }
    FactorPair fp{true, 2, -1.5f};
    EXPECT_EQ(format_factor_pair(fp), "2,-1.5");

    // Here the defaults are 1 and 100, and the first number must be below the second. The check
    // comes after the defaults are filled in: "200" alone becomes 200 and 100 and is refused.
    const Case range[] = {
        {",10", true, 1, 10}, {"5", true, 5, 100},  {"5,5", false, 0, 0},
        {"6,5", false, 0, 0}, {"200", false, 0, 0}, {"0,.5", true, 0, .5f},
    };
    for (const Case& c : range) {
        FloatPair v;
        EXPECT_EQ(parse_scale(c.text, v) == status::ok, c.ok) << c.text;
        // Values are compared only for accepted texts; the zeros in the refused rows are fillers.
        if (c.ok) {
            EXPECT_EQ(v.first, c.first) << c.text;
            EXPECT_EQ(v.second, c.second) << c.text;
        }
    }
    EXPECT_EQ(format_float_pair(FloatPair{1, 10}), "1,10");
}

TEST(MwKeywords, ExactUpperCaseWords) {
    struct Case {
        std::span<const Keyword> words;
        const char* text;
        int code;
    };
    // A code of -1 marks a text that must be refused. Words match whole and exactly, so lower
    // case, a trailing space or two valid letters together all fail.
    const Case cases[] = {
        {kModalWords, "ZSUPER", 3},      {kModalWords, "APPLICATION", 1}, {kModalWords, "parent", -1},
        {kTitlePosWords, "TOP", 2},      {kTitlePosWords, "TOP ", -1},    {kStatusBarPosWords, "BOTTOM", 1},
        {kButtonStyleWords, "CHECK", 2}, {kScrollDirWords, "H", 0},       {kScrollDirWords, "HV", -1},
        {kColorTypeWords, "GREY", 1},    {kModalWords, "", -1},
    };
    for (const Case& c : cases) {
        // Starting from -1 lets one comparison serve both outcomes, since a refused word leaves
        // the code unchanged.
        int code = -1;
        status s = parse_keyword(c.text, c.words, code);
        EXPECT_EQ(s == status::ok, c.code >= 0) << c.text;
        EXPECT_EQ(code, c.code) << c.text;
        if (c.code >= 0) EXPECT_EQ(format_keyword(c.words, code), c.text);
    }
    // A code outside the table formats as an empty text.
    EXPECT_EQ(format_keyword(kModalWords, 9), "");
}

TEST(MwBuildMode, MoveSizeTargetWords) {
    uint8_t bits = 0;
    // The words may come in either order, but they are written back as MOVE,SIZE. Any of them also
    // sets kBuildOn.
    ASSERT_EQ(parse_move_size_target("SIZE,MOVE", bits), status::ok);
    EXPECT_EQ(bits, kBuildOn | kBuildMove | kBuildSize);
    EXPECT_EQ(format_move_size_target(bits), "MOVE,SIZE");
    bits = 0;
    ASSERT_EQ(parse_move_size_target("TARGET", bits), status::ok);
    EXPECT_EQ(format_move_size_target(bits), "TARGET");
    bits = 0;
    // The empty text is valid and means no build mode, unlike the empty word after the comma in
    // "MOVE,".
    EXPECT_EQ(parse_move_size_target("", bits), status::ok);
    EXPECT_EQ(bits, 0);
    EXPECT_EQ(parse_move_size_target("MOVE,", bits), status::bad_value);
    EXPECT_EQ(parse_move_size_target("move", bits), status::bad_value);
    EXPECT_EQ(bits, 0);

    bool target = false;
    // The second argument says whether TARGET is permitted at all; with false the same word is
    // refused below.
    EXPECT_EQ(parse_target("TARGET", true, target), status::ok);
    EXPECT_TRUE(target);
    EXPECT_EQ(format_target(target), "TARGET");
    EXPECT_EQ(parse_target("", true, target), status::ok);
    EXPECT_FALSE(target);
    EXPECT_EQ(parse_target("TARGET", false, target), status::bad_value);
    EXPECT_EQ(parse_target("MOVE", true, target), status::bad_value);
}

TEST(MwFontCell, TerminalFontCell) {
    struct Case {
        const char* text;
        bool ok;
        const char* formatted;
    };
    // Width or height may be left out and is then 0, and the letter defaults to R. Both may not be
    // missing together, and a 0 written out is refused: ",12,R" passes, "0,12,R" does not.
    const Case cases[] = {
        {"8,12,T", true, "8,12,T"}, {",12,R", true, "0,12,R"}, {"8", true, "8,0,R"},
        {",,R", false, ""},         {"", false, ""},           {"100,12,R", false, ""},
        {"0,12,R", false, ""},      {"8,12,X", false, ""},     {"8,12,RT", false, ""},
        {"8,12,R,1", false, ""},
    };
    for (const Case& c : cases) {
        FontCell v;
        EXPECT_EQ(parse_font_cell(c.text, v) == status::ok, c.ok) << c.text;
        if (c.ok) EXPECT_EQ(format_font_cell(v), c.formatted) << c.text;
    }
}

TEST(MwElementType, TypeNamesAndCustomText) {
    ElementType t;
    ASSERT_EQ(parse_type("LONGLIST", t), status::ok);
    EXPECT_EQ(t.code, 11);
    EXPECT_EQ(format_type(t.code), "LONGLIST");
    // Everything after the first comma is kept as the custom text. It may not be empty, so
    // "CUSTOM" and "CUSTOM," are both refused below.
    ASSERT_EQ(parse_type("CUSTOM,{8E27C92B-1264-101C-8A2F-040224009C02}", t), status::ok);
    EXPECT_EQ(t.code, kTypeCustom);
    EXPECT_EQ(t.custom, "{8E27C92B-1264-101C-8A2F-040224009C02}");
    for (const char* bad : {"CUSTOM", "CUSTOM,", "custom,x", "MENU", "DISPLAY", "ZSTATUSBAR", "", "TEXT "}) {
        // Filled with values of its own to show that a refused type keeps the old code.
        ElementType keep{5, "k"};
        EXPECT_EQ(parse_type(bad, keep), status::bad_value) << bad;
        EXPECT_EQ(keep.code, 5) << bad;
    }
    // format_type and type_name have different ranges: the first already answers "?" for 24, the
    // second still knows 28 and ends before 29.
    EXPECT_EQ(format_type(24), "?");
    EXPECT_EQ(format_type(-1), "?");
    EXPECT_EQ(type_name(28), "TOOLBAR");
    EXPECT_EQ(type_name(29), "?");
    EXPECT_EQ(type_category(21), ElementCategory::window);
    EXPECT_EQ(type_category(23), ElementCategory::gadget);
    EXPECT_EQ(type_category(25), ElementCategory::display);
    EXPECT_EQ(type_category(27), ElementCategory::timer);
}

TEST(MwBuildMode, FrameStateBits) {
    BuildModeValue given;
    ASSERT_EQ(parse_move_size_target("MOVE", given.bits), status::ok);
    given.flags = kValuePresent | kValueChanged;
    // Selection marks need kBuildApplied, which only update_build_mode sets, so the bits stay as
    // parsed.
    mark_build_selected(given);  // not applied yet: nothing happens
    EXPECT_EQ(given.bits, kBuildOn | kBuildMove);
    // Applying clears the changed flag, keeps the value present and adds kBuildApplied to the
    // words given.
    update_build_mode(given, true);
    EXPECT_EQ(given.flags, kValuePresent);
    EXPECT_EQ(given.bits, kBuildOn | kBuildMove | kBuildApplied);
    // Current implies selected, so both bits are set; marking the frame as merely selected
    // afterwards takes the current bit away again.
    mark_build_current(given);
    EXPECT_EQ(given.bits & (kBuildSelected | kBuildCurrent), kBuildSelected | kBuildCurrent);
    mark_build_selected(given);
    EXPECT_EQ(given.bits & (kBuildSelected | kBuildCurrent), kBuildSelected);
    EXPECT_EQ(format_move_size_target(given.bits), "MOVE");  // state bits are not words

    // Without a value of its own the frame gets both move and size when build mode is switched on.
    // Switching it off empties flags and bits, so nothing of this default is left behind.
    BuildModeValue absent;
    update_build_mode(absent, true);
    EXPECT_EQ(absent.flags, kValuePresent);
    EXPECT_EQ(absent.bits, kBuildOn | kBuildMove | kBuildSize | kBuildApplied);
    update_build_mode(absent, false);
    EXPECT_EQ(absent.flags, 0);
    EXPECT_EQ(absent.bits, 0);
}

}  // namespace
}  // namespace zvk::mw
