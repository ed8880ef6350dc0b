// The window system's text helpers: MValue collation, pieces, strict
// numbers, the number form of attribute texts and the OEM conversion.
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "mwapi/values/mvalue.h"
#include "mwapi/values/text.h"

namespace zvk::mw {
namespace {

TEST(MwValueCollation, OrdersNumbersByValueThenStringsByBytes) {
    // Canonic numbers come first, by value, then all other texts by their bytes, led by the empty
    // one. "012" and "1.50" look like numbers but are not in canonic form, so they sort among the
    // strings, after 10.
    const std::vector<std::string> ordered = {"-10", "-9", "-1.5", "-1.25", "0",    ".5", "1", "1.5",
                                              "2",   "10", "",     "012",   "1.50", "A",  "a"};
    // Each pair is compared in both directions and each value with itself, so an order that holds
    // one way only would fail. Only the sign of the result counts, not its size.
    for (size_t i = 0; i < ordered.size(); ++i) {
        for (size_t j = 0; j < ordered.size(); ++j) {
            int c = MValue(ordered[i]).compare(MValue(ordered[j]));
            int want = i < j ? -1 : i > j ? 1 : 0;
            EXPECT_EQ(c < 0 ? -1 : c > 0 ? 1 : 0, want) << ordered[i] << " vs " << ordered[j];
        }
    }
}

TEST(MwValueCollation, ClassifiesCanonicNumbers) {
    struct Case {
        const char* text;
        int digits;
        int sign;
    };
    // A sign of 0 marks a text that is no canonic number. The digit count alone cannot do that, as
    // .5 has no integer digits either; its sign of 1 tells it from "012".
    const Case cases[] = {
        {"0", 1, 1},   {"12", 2, 1},  {"-3.25", 1, -1}, {".5", 0, 1}, {"-.5", 0, -1},
        {"012", 0, 0}, {"1.", 0, 0},  {"1.50", 0, 0},   {"+1", 0, 0}, {"-0", 0, 0},
        {"0.5", 0, 0}, {"1e3", 0, 0}, {"-", 0, 0},      {"", 0, 0},   {"1 ", 0, 0},
    };
    for (const Case& c : cases) {
        MValue v(c.text);
        EXPECT_EQ(v.integer_digits(), c.digits) << c.text;
        EXPECT_EQ(v.sign(), c.sign) << c.text;
    }
    // 0 has one integer digit and .5 has none, so ordering positive numbers by digit count alone
    // would put 0 above .5.
    EXPECT_LT(MValue("0").compare(MValue(".5")), 0);
    EXPECT_GT(MValue("0").compare(MValue("-.5")), 0);
    EXPECT_EQ(MValue("0").compare(MValue("0")), 0);
}

TEST(MwValueCollation, CopiesShareTheText) {
    MValue a("NAME");
    MValue b = a;
    EXPECT_EQ(a.text().data(), b.text().data());
    // Assigning gives b a text of its own; the buffer it shared with a is not overwritten.
    b.assign("OTHER");
    EXPECT_EQ(a.text(), "NAME");
}

std::vector<std::string> pieces(std::string_view text) {
    std::vector<std::string> out;
    PieceIter it(text);
    // The iterator stands on the first piece from the start, so the piece is read before next is
    // called. Even an empty text has one piece, which a loop testing next first would miss.
    do out.emplace_back(it.piece());
    while (it.next());
    return out;
}

TEST(MwPieces, SplitAtCommasKeepingEmptyPieces) {
    EXPECT_EQ(pieces(""), std::vector<std::string>{""});
    EXPECT_EQ(pieces(","), (std::vector<std::string>{"", ""}));
    EXPECT_EQ(pieces("a,"), (std::vector<std::string>{"a", ""}));
    EXPECT_EQ(pieces("1,,3"), (std::vector<std::string>{"1", "", "3"}));
}

TEST(MwPieces, TakeRestKeepsDelimiters) {
    PieceIter it("CHAR,a, b,c");
    // Moves past CHAR, since take_rest extends the current piece to the end of the text. Called on
    // the first piece it would take the keyword too.
    ASSERT_TRUE(it.next());
    it.take_rest();
    EXPECT_EQ(it.piece(), "a, b,c");
    EXPECT_FALSE(it.more());
    EXPECT_FALSE(it.next());
}

TEST(MwStrictNumbers, UnsignedShort) {
    struct Case {
        const char* text;
        bool ok;
        uint16_t value;
    };
    // 65536 and 4294967296 would wrap to 0 in 16 and 32 bits, so the range must be checked while
    // reading. A plus sign is allowed, a space, a point or a sign without digits is not.
    const Case cases[] = {
        {"+7", true, 7},  {"65535", true, 65535}, {"0", true, 0},   {"65536", false, 0},
        {"-1", false, 0}, {"", false, 0},         {"7 ", false, 0}, {"4294967296", false, 0},
        {"+", false, 0},  {"1.0", false, 0},
    };
    for (const Case& c : cases) {
        uint16_t v = 999;
        EXPECT_EQ(parse_ushort(c.text, v), c.ok) << c.text;
        if (c.ok)
            EXPECT_EQ(v, c.value) << c.text;
        else
            EXPECT_EQ(v, 999) << "a refused text leaves the target: " << c.text;
    }
}

TEST(MwStrictNumbers, SignedShortAndHex) {
    int16_t s;
    // The range is not symmetric: 32768 is valid only with a minus sign.
    EXPECT_TRUE(parse_short("-32768", s));
    EXPECT_EQ(s, -32768);
    EXPECT_TRUE(parse_short("32767", s));
    EXPECT_FALSE(parse_short("32768", s));
    EXPECT_FALSE(parse_short("-32769", s));
    uint32_t h;
    EXPECT_TRUE(parse_hex("FF", h));
    EXPECT_EQ(h, 255u);
    EXPECT_TRUE(parse_hex("00000000", h));
    EXPECT_EQ(h, 0u);
    // An empty text is accepted here, unlike for the decimal parsers. Digits above 9 must be upper
    // case, and a ninth digit would exceed 32 bits.
    EXPECT_TRUE(parse_hex("", h));
    EXPECT_FALSE(parse_hex("ff", h));
    EXPECT_FALSE(parse_hex("123456789", h));
}

TEST(MwStrictNumbers, Decimal) {
    struct Case {
        const char* text;
        bool ok;
        float value;
    };
    // A point must be followed by a digit but needs none before it: "+.5" is read, "5." is not.
    // Exponents and spaces are refused.
    const Case cases[] = {
        {"5", true, 5},    {"-5", true, -5}, {"+.5", true, .5f}, {"2.25", true, 2.25f},
        {"", false, 0},    {"-", false, 0},  {".", false, 0},    {"5.", false, 0},
        {"1e3", false, 0}, {" 5", false, 0}, {"5 ", false, 0},   {"1.2.3", false, 0},
    };
    for (const Case& c : cases) {
        float v = 0;
        EXPECT_EQ(parse_number(c.text, v), c.ok) << c.text;
        if (c.ok) EXPECT_EQ(v, c.value) << c.text;
    }
    // A value beyond single precision becomes an infinity, which the number
    // form shows as 0 rather than faulting.
    float big;
    ASSERT_TRUE(parse_number(std::string(60, '9'), big));
    EXPECT_EQ(format_float(big), "0");
}

TEST(MwNumberForm, AutomaticAndFixedDecimals) {
    struct Case {
        double value;
        int decimals;
        const char* text;
    };
    // With -1 the number is rounded to six significant digits, so 1234567 becomes 1234570, and
    // trailing zeros go. With fixed decimals halves round away from zero: 2.5 gives 3 and -2.5
    // gives -3. No zero stands before the point, and a result that rounds to nothing is "0", not
    // ".00". Values too large for 32 bits stop at 2147483647.
    const Case cases[] = {
        {2.5, -1, "2.5"},        {0.125, -1, ".125"},
        {-3, -1, "-3"},          {1234567, -1, "1234570"},
        {0.05, -1, ".05"},       {0, -1, "0"},
        {100, -1, "100"},        {1e-45, -1, "0"},
        {1.5, 2, "1.50"},        {0.05, 2, ".05"},
        {0.001, 2, "0"},         {-2.5, 1, "-2.5"},
        {2.5, 0, "3"},           {-2.5, 0, "-3"},
        {1e12, 0, "2147483647"}, {static_cast<double>(0.1f), -1, ".1"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(format_float(c.value, c.decimals), c.text) << c.value << "/" << c.decimals;
    EXPECT_LE(format_float(1e30, -1).size(), 40u);
}

TEST(MwNameTable, LookupAndOutOfRange) {
    const std::string_view names[] = {"ALT", "CTRL", "SHIFT"};
    // The result is the position in the table, and the name must match in full and in case.
    EXPECT_EQ(lookup_name(names, "CTRL"), 1);
    EXPECT_EQ(lookup_name(names, "ctrl"), -1);
    EXPECT_EQ(lookup_name(names, "CTR"), -1);
    EXPECT_EQ(name_at(names, -1), "?");
    EXPECT_EQ(name_at(names, 3), "?");
    std::string hex;
    // Appends to the string it is given, always with eight digits, so leading zeros are kept.
    append_hex8(hex, 0x00010002);
    EXPECT_EQ(hex, "00010002");
}

TEST(MwCodePages, ConvertOnlyInOemMode) {
    const std::string ansi = "caf\xE9";  // e acute in ANSI
    EXPECT_EQ(ansi_to_oem_if(ansi, false), ansi);
    // The letter is E9 in one code page and 82 in the other. Without the flag both directions
    // return the bytes unchanged, so a caller must pass the same mode each way to get its text
    // back.
    std::string oem = ansi_to_oem_if(ansi, true);
    EXPECT_EQ(oem, "caf\x82");  // e acute in the OEM code page
    EXPECT_EQ(oem_to_ansi_if(oem, true), ansi);
    EXPECT_EQ(oem_to_ansi_if(oem, false), oem);
}

}  // namespace
}  // namespace zvk::mw
