// Numeric interpretation of texts, canonic texts and the conversions
// between integer, decimal and double forms.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "base/errors.h"
#include "base/mval.h"
#include "base/stringstack.h"
#include "base/values.h"
#include "value_fixture.h"

using namespace zvk;

namespace {

// Gives each test its own string area.
using ValuesTest = test::StringAreaTest<8192>;

using test::dec_val;
using test::error_of;
using test::text_val;

// Reads str and len without looking at the type, so the value must already hold a string. The
// bytes are copied, so the result stays good after stap moves or the area is reused.
std::string str_of(const mval& v) { return std::string(v.str, v.len); }

// One text and the number expected from it. kind decides which fields count: ival for 'i', or
// mant, exp and neg for 'd'; the fields of the other kind are just filled with zeros and are not
// compared.
struct NumCase {
    const char* text;
    char kind;       // 'i' integer, 'd' decimal
    int64_t ival;    // integer value
    uint64_t mant;   // decimal mantissa
    int exp;         // decimal exponent
    bool neg;        // decimal sign
    // An exponent letter without digits after it is not consumed: "1E+" gives 1 and leaves 2
    // characters.
    size_t left;     // characters not consumed
    bool canonic;    // consumed all and canon_flag still set
};

// The mantissa stops at 72057594037927935. For "720575940379279361" the first 16 digits fit, but
// adding the 6 would pass that limit, so both last digits are dropped and the exponent becomes 2.
// Minus signs cancel in pairs, so "-+-1" is 1. An integer results when the exponent ends at 0 and
// the magnitude is at most 2147483647: "1.5E1" becomes 15, while "1E2" stays a decimal and so does
// "-2147483648".
const NumCase kNumCases[] = {
    {"", 'i', 0, 0, 0, false, 0, false},
    {"-", 'i', 0, 0, 0, false, 0, false},
    {"+-", 'i', 0, 0, 0, false, 0, false},
    {".", 'i', 0, 0, 0, false, 1, false},
    {"-.", 'i', 0, 0, 0, false, 1, false},
    {".E5", 'i', 0, 0, 0, false, 3, false},
    {"1E", 'i', 1, 0, 0, false, 1, false},
    {"1E+", 'i', 1, 0, 0, false, 2, false},
    {"1e5", 'i', 1, 0, 0, false, 2, false},
    {"12abc", 'i', 12, 0, 0, false, 3, false},
    {" 1", 'i', 0, 0, 0, false, 2, false},
    {"-abc", 'i', 0, 0, 0, false, 3, false},
    {"1.2.3", 'd', 0, 12, -1, false, 2, false},
    {"5.x", 'i', 5, 0, 0, false, 1, false},
    {"0", 'i', 0, 0, 0, false, 0, true},
    {"-5", 'i', -5, 0, 0, false, 0, true},
    {".5", 'd', 0, 5, -1, false, 0, true},
    {"-.5", 'd', 0, 5, -1, true, 0, true},
    {"12.25", 'd', 0, 1225, -2, false, 0, true},
    {"+1", 'i', 1, 0, 0, false, 0, false},
    {"--1", 'i', 1, 0, 0, false, 0, false},
    {"-+-1", 'i', 1, 0, 0, false, 0, false},
    {"01", 'i', 1, 0, 0, false, 0, false},
    {"0.5", 'd', 0, 5, -1, false, 0, false},
    {"5.", 'i', 5, 0, 0, false, 0, false},
    {".50", 'd', 0, 50, -2, false, 0, false},
    {"1E2", 'd', 0, 1, 2, false, 0, false},
    {"-0", 'i', 0, 0, 0, false, 0, false},
    {"-.0", 'i', 0, 0, 0, false, 0, false},
    {"1.0", 'd', 0, 10, -1, false, 0, false},
    {"12.50", 'd', 0, 1250, -2, false, 0, false},
    {"1.5E1", 'i', 15, 0, 0, false, 0, false},
    {"1E-2", 'd', 0, 1, -2, false, 0, false},
    {"1E2x", 'd', 0, 1, 2, false, 1, false},
    {"2147483647", 'i', 2147483647, 0, 0, false, 0, true},
    {"2147483648", 'd', 0, 2147483648u, 0, false, 0, true},
    {"-2147483648", 'd', 0, 2147483648u, 0, true, 0, true},
    {"72057594037927935", 'd', 0, 72057594037927935u, 0, false, 0, true},
    {"720575940379279359", 'd', 0, 72057594037927935u, 1, false, 0, false},
    // Once a digit is dropped every later digit is dropped: the 1 must not
    // take the place of the 6.
    {"720575940379279361", 'd', 0, 7205759403792793u, 2, false, 0, false},
    {"7205759403792793.6", 'd', 0, 7205759403792793u, 0, false, 0, false},
    // Fraction digits beyond 17 are truncated and the text is not canonic.
    {".1234567890123456789", 'd', 0, 12345678901234567u, -17, false, 0, false},
    // Zeros dropped from the integer part lose nothing: still canonic.
    {"720575940379279350", 'd', 0, 72057594037927935u, 1, false, 0, true},
    {"100000000000000000000", 'd', 0, 10000000000000000u, 4, false, 0, true},
    {"1000000000000000000001", 'd', 0, 10000000000000000u, 5, false, 0, false},
    {".12345678901234567", 'd', 0, 12345678901234567u, -17, false, 0, true},
    // Exponent digits accumulate while the value is below 99.
    {"1E0099", 'd', 0, 72057594037927935u, 63, false, 0, false},
    {"25E-0099", 'i', 0, 0, 0, false, 0, false},
    // Beyond the decimal range: scaled into it where the digits allow,
    // else the largest decimal or zero.
    {"1E64", 'd', 0, 10, 63, false, 0, false},
    {"-1E99", 'd', 0, 72057594037927935u, 63, true, 0, false},
    {"1E-99", 'i', 0, 0, 0, false, 0, false},
    {"123E-66", 'd', 0, 1, -64, false, 0, false},
};

// Runs each row through the pointer-and-length form of str_to_num and checks its three results
// together: the number, the count of unconsumed characters and canon_flag.
TEST_F(ValuesTest, NumericInterpretation) {
    for (const NumCase& c : kNumCases) {
        SCOPED_TRACE(c.text);
        mval out;
        out.set_none();
        // canon_flag is global and a non-canonic text clears it, so it is set again for each row;
        // otherwise "01" would make the following rows look non-canonic too.
        canon_flag = 1;
        size_t left = str_to_num(c.text, std::strlen(c.text), &out);
        EXPECT_EQ(left, c.left);
        // The flag alone is not enough: after "12abc" it is still set, and only the 3 characters
        // left over show that the text is not a canonic number.
        EXPECT_EQ(left == 0 && canon_flag != 0, c.canonic);
        if (c.kind == 'i') {
            // The type tells whether u.i or u.r holds the number, so it is asserted before either
            // is read. A failed ASSERT leaves the whole test, not just this row.
            ASSERT_EQ(out.type, MV_INT);
            EXPECT_EQ(out.u.i, c.ival);
        } else {
            ASSERT_EQ(out.type, MV_DEC);
            EXPECT_EQ(out.u.r.mant(), c.mant);
            EXPECT_EQ(out.u.r.exp(), c.exp);
            EXPECT_EQ(out.u.r.neg(), c.neg);
        }
        EXPECT_EQ(out.flags, 0);
    }
}

TEST_F(ValuesTest, TrailingTextLeavesCanonFlagUntouched) {
    // Callers must test both the flag and the unconsumed count.
    mval out;
    canon_flag = 1;
    // "12" is consumed and "abc" is reported as 3 characters left.
    EXPECT_EQ(str_to_num("12abc", 5, &out), 3u);
    EXPECT_NE(canon_flag, 0);
}

// A value that is already a number skips the text scan: nothing is left over and the decimal 15E-1
// arrives with its type and mantissa unchanged.
TEST_F(ValuesTest, NumberGivenAsValueIsCopied) {
    mval n = dec_val(15, -1);
    mval out;
    EXPECT_EQ(str_to_num(&n, &out), 0u);
    EXPECT_EQ(out.type, MV_DEC);
    EXPECT_EQ(out.u.r.mant(), 15u);
}

// str_to_int returns no count of unconsumed characters, so here canonic is judged by canon_flag
// alone. Unlike str_to_num, it has to clear the flag for trailing text such as "12abc".
struct IntCase {
    const char* text;
    int32_t value;
    bool canonic;
};

// Fractions are cut toward zero ("-7.9" gives -7) and values outside 32 bits are clamped to the
// nearer end. "-2147483648" is exact and canonic here, although str_to_num keeps the same text as
// a decimal.
const IntCase kIntCases[] = {
    {"", 0, false},
    {"12", 12, true},
    {"-12", -12, true},
    {"0", 0, false},  // leading zeros are skipped, so "0" is reported not canonic
    {"007", 7, false},
    {"+5", 5, false},
    {"--5", 5, false},
    {"-", 0, false},
    {"12abc", 12, false},
    {"-7.9", -7, false},
    {".9", 0, false},
    {"1.5E1", 15, false},
    {"1E10", 2147483647, false},
    {"-1E10", -2147483647 - 1, false},
    {"2147483647", 2147483647, true},
    {"-2147483648", -2147483647 - 1, true},
    // Clamped values are not the canonic form of what is returned.
    {"3000000000", 2147483647, false},
    {"2147483648", 2147483647, false},
    {"-3000000000", -2147483647 - 1, false},
    {"99999999999999999999999", 2147483647, false},
    {"abc", 0, false},
    {"E5", 0, false},
};

TEST_F(ValuesTest, IntegerInterpretation) {
    for (const IntCase& c : kIntCases) {
        SCOPED_TRACE(c.text);
        canon_flag = 1;
        EXPECT_EQ(str_to_int(c.text, std::strlen(c.text)), c.value);
        EXPECT_EQ(canon_flag != 0, c.canonic);
    }
    // The overload that takes a value must cut a decimal the same way as the text: 79E-1 with a
    // minus sign is -7.9 and gives -7.
    mval d = dec_val(79, -1, true);
    EXPECT_EQ(str_to_int(&d), -7);
}

// The truth is that of the leading number, not of the whole text. "007x" is true because a nonzero
// digit comes before the x, while "0.0.1" is false because the second point ends the number before
// the 1 is reached. An exponent cannot make a zero true: "0E5" is 0.
TEST_F(ValuesTest, TruthOfText) {
    const std::pair<const char*, int> cases[] = {
        {"0.0001", 1}, {"+-0", 0},  {".x1", 0},   {"abc", 0}, {"", 0},     {"-0.00", 0},
        {"0E5", 0},    {"-.001", 1}, {"007x", 1}, {" 1", 0},  {".", 0},    {"+-7", 1},
        {"1E2", 1},    {"E5", 0},   {".5", 1},    {"-0", 0},  {"00.00", 0}, {"0.0.1", 0},
    };
    for (const auto& [text, truth] : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(text_truth(text, std::strlen(text)), truth);
    }
}

// int_digits is the expected return value of num_to_str: the digits before the point, without the
// sign. "-12.05" gives 2, ".005" gives 0 and a zero gives 1.
struct DecTextCase {
    uint64_t mant;
    int exp;
    bool neg;
    const char* text;
    int int_digits;
};

TEST_F(ValuesTest, CanonicTextOfDecimal) {
    // The smallest nonzero decimal, 1E-64, has 64 places: 63 zeros and the 1. This string and the
    // next must outlive the table, which keeps pointers into them.
    const std::string tiny = "." + std::string(63, '0') + "1";
    // The largest decimal: 17 mantissa digits followed by 63 zeros, 80 digits in all.
    const std::string huge = "72057594037927935" + std::string(63, '0');
    // Trailing zeros of the fraction are dropped, with the point if nothing remains after it:
    // 1000E-3 becomes "1". A zero mantissa gives a plain "0" whatever its sign and exponent.
    const DecTextCase cases[] = {
        {5, -3, false, ".005", 0},
        {1000, -3, false, "1", 1},
        {7, 3, false, "7000", 4},
        {0, 5, true, "0", 1},
        {0, -64, false, "0", 1},
        {1250, -2, false, "12.5", 2},
        {15, -1, true, "-1.5", 1},
        {1205, -2, true, "-12.05", 2},
        {1, -64, false, tiny.c_str(), 0},
        {72057594037927935u, 63, false, huge.c_str(), 80},
        {100, 0, false, "100", 3},
    };
    for (const DecTextCase& c : cases) {
        SCOPED_TRACE(c.text);
        mval d = dec_val(c.mant, c.exp, c.neg);
        mval out;
        // The text is built at the top of the string stack, so it must start where stap stood
        // before the call and leave stap just behind its last character, with no terminator
        // counted.
        char* before = stap;
        int digits = num_to_str(&d, &out);
        EXPECT_EQ(str_of(out), c.text);
        EXPECT_EQ(digits, c.int_digits);
        EXPECT_EQ(out.type, MV_STR);
        EXPECT_EQ(out.flags, MF_CANON_DEC);
        EXPECT_EQ(out.str, before);
        EXPECT_EQ(stap, before + out.len);
        // The input keeps its value.
        EXPECT_EQ(d.u.r.mant(), c.mant);
    }
    // Converting a value into itself.
    mval d = dec_val(125, -2);
    // Source and result are the same object, so the mantissa and exponent must be read before the
    // string fields are written over them.
    num_to_str(&d, &d);
    EXPECT_EQ(str_of(d), "1.25");
}

TEST_F(ValuesTest, IntegerTexts) {
    const std::pair<int32_t, const char*> cases[] = {
        {0, "0"}, {-5, "-5"}, {7, "7"}, {10, "10"}, {2147483647, "2147483647"},
        {-2147483647 - 1, "-2147483648"}, {-1000000000, "-1000000000"}, {99, "99"},
    };
    for (const auto& [v, text] : cases) {
        SCOPED_TRACE(text);
        mval out;
        int_to_str(v, &out);
        EXPECT_EQ(str_of(out), text);
        EXPECT_EQ(out.flags, MF_CANON_INT);
        // int_to_text writes to the caller's buffer and returns the length. The longest text,
        // "-2147483648", has 11 characters. The comparison goes by length, so no terminator is
        // expected.
        char buf[16];
        EXPECT_EQ(int_to_text(v, buf), std::strlen(text));
        EXPECT_EQ(std::string(buf, std::strlen(text)), text);
    }
}

// Each side of every power of ten, where the text gains a digit, in both
// signs; the texts are checked against the C library's.
TEST_F(ValuesTest, IntegerTextsAtEveryDigitCount) {
    // Held in 64 bits because the loop below steps p to 10000000000 before it ends, which would
    // overflow an int32_t.
    std::vector<int64_t> values = {0, 1, 9, 2147483647, 2147483646};
    for (int64_t p = 10; p <= 1000000000; p *= 10) {
        values.push_back(p - 1);
        values.push_back(p);
        values.push_back(p + 1);
    }
    for (int64_t v64 : values) {
        // Negating cannot overflow, as the largest value is 2147483647. The one integer without a
        // positive counterpart, -2147483648, is covered by IntegerTexts.
        for (int64_t sv : {v64, -v64}) {
            const int32_t v = int32_t(sv);
            char want[16];
            std::snprintf(want, sizeof want, "%d", v);
            SCOPED_TRACE(want);
            char buf[16];
            const size_t n = int_to_text(v, buf);
            EXPECT_EQ(std::string(buf, n), want);
        }
    }
}

// Every integer around the ones written without a call (0 to 999), in
// both signs, against the C library's texts.
TEST_F(ValuesTest, IntegerTextsOfSmallNumbers) {
    for (int32_t v = -1100; v <= 1100; ++v) {
        char want[16];
        std::snprintf(want, sizeof want, "%d", v);
        char buf[16];
        const size_t n = int_to_text(v, buf);
        // The inner checks are ASSERTs so that a broken digit routine stops at the first wrong
        // number instead of reporting up to 2201 of them.
        ASSERT_EQ(std::string(buf, n), want);
        // int_to_text_any has to agree with int_to_text in both length and characters, on either
        // side of the 999 boundary.
        ASSERT_EQ(int_to_text_any(v, buf), n);
        ASSERT_EQ(std::string(buf, n), want);
    }
}

// int_to_hex takes 8 bytes of the string stack whatever the value and sets the digits against
// their end. For 255 the text "FF" starts at before + 6, so out.str is not the old stap.
TEST_F(ValuesTest, HexTexts) {
    const std::pair<uint32_t, const char*> cases[] = {
        {0, "0"}, {4294967295u, "FFFFFFFF"}, {255, "FF"}, {0x1000, "1000"}, {0xABCDEF, "ABCDEF"},
    };
    for (const auto& [v, text] : cases) {
        SCOPED_TRACE(text);
        char* before = stap;
        mval out;
        int_to_hex(&out, v);
        EXPECT_EQ(str_of(out), text);
        EXPECT_EQ(stap, before + 8);
        EXPECT_EQ(out.str + out.len, stap);
        EXPECT_EQ(out.flags, 0);
    }
}

// val_to_cstr accepts strings, integers and decimals, and returns the address just past the
// terminator: buf + 4 for "abc".
TEST_F(ValuesTest, CopyToCString) {
    char buf[100];
    mval s = text_val("abc");
    char* after = val_to_cstr(&s, buf);
    EXPECT_STREQ(buf, "abc");
    EXPECT_EQ(after, buf + 4);
    mval i;
    i.set_int(-42);
    val_to_cstr(&i, buf);
    EXPECT_STREQ(buf, "-42");
    mval d = dec_val(5, -3);
    val_to_cstr(&d, buf);
    EXPECT_STREQ(buf, ".005");
    // Already in place: only the terminator is written; stap does not move.
    char* before = stap;
    // The text is placed at stap without advancing it, so the value and the destination are the
    // same memory. The call then has nothing to copy.
    std::memcpy(stap, "xyz", 3);
    mval top;
    top.set_str(stap, 3);
    after = val_to_cstr(&top, stap);
    EXPECT_STREQ(before, "xyz");
    EXPECT_EQ(stap, before);
    EXPECT_EQ(after, before + 4);
}

// Checks cutting toward zero and clamping at both ends. 21474836E2 is 2147483600 and still fits,
// while 21474837E2 is 2147483700 and becomes 2147483647. A large mantissa alone must not clamp:
// 72057594037927935E-10 is 7205759.4 and gives 7205759.
TEST_F(ValuesTest, DecimalToInteger) {
    struct Case {
        uint64_t m;
        int e;
        bool neg;
        int32_t v;
    } cases[] = {
        {15, -1, true, -1},
        {1, 10, false, 2147483647},
        {1, 10, true, -2147483647 - 1},
        {2147483648u, 0, true, -2147483647 - 1},
        {2147483648u, 0, false, 2147483647},
        {21474836, 2, false, 2147483600},
        {21474837, 2, false, 2147483647},
        {3, 9, false, 2147483647},
        {2, 9, true, -2000000000},
        {0, 70 - 64, false, 0},
        {12345, -64, false, 0},
        {72057594037927935u, -10, false, 7205759},
        {99, -1, true, -9},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.m);
        mreal r;
        r.set(c.m, c.e, c.neg);
        EXPECT_EQ(dec_to_int(&r), c.v);
    }
}

// The result is the value divided by a power of ten and cut, and inexact tells whether a nonzero
// digit was lost. The flag is written on each call, both ways, so the calls here can share one
// variable.
TEST_F(ValuesTest, ScaleDownReportsDroppedDigits) {
    bool inexact = false;
    EXPECT_EQ(dec_scale_down(123456789012u, 3, &inexact), 123456789u);
    EXPECT_TRUE(inexact);
    EXPECT_EQ(dec_scale_down(1000, 3, &inexact), 1u);
    EXPECT_FALSE(inexact);
    // More places than the number has digits leave 0, and the result is still reported as inexact
    // because nonzero digits were lost.
    EXPECT_EQ(dec_scale_down(72057594037927935u, 20, &inexact), 0u);
    EXPECT_TRUE(inexact);
    // This input is far above the largest mantissa: the function must work for the full 64-bit
    // range.
    EXPECT_EQ(dec_scale_down(5000000000000000000u, 18, &inexact), 5u);
    EXPECT_FALSE(inexact);
    EXPECT_EQ(dec_scale_down(72057594037927935u, 0, &inexact), 72057594037927935u);
    EXPECT_FALSE(inexact);
    // Every count of places against digits dropped one at a time, for
    // mantissas that end in zeros and ones that do not.
    std::mt19937_64 rng(31337);
    for (int i = 0; i < 4000; ++i) {
        // The random shift spreads the inputs over all bit lengths; without it nearly all of them
        // would have 19 or 20 digits.
        uint64_t m = rng() >> (rng() % 64);
        // Every third input gets up to 10 zeros at its end, so that exact results turn up for more
        // than a few places. The product stays below 10^18 and cannot overflow.
        if (i % 3 == 0) m = (m % 100000000u) * pow10_u64[rng() % 11];
        // 20 places is the edge case: 10^20 does not fit in 64 bits, and since a 64-bit number has
        // at most 20 digits the result must be 0.
        for (int n = 0; n <= 20; ++n) {
            uint64_t want = m;
            bool lost = false;
            for (int k = 0; k < n; ++k) {
                lost = lost || want % 10 != 0;
                want /= 10;
            }
            ASSERT_EQ(dec_scale_down(m, n, &inexact), want) << m << " " << n;
            ASSERT_EQ(inexact, lost) << m << " " << n;
        }
    }
}

// A decimal becomes an integer when its exponent is 0 and its magnitude is at most 2147483647. The
// limit is the same for both signs, so -2147483648 stays a decimal although an int32_t could hold
// it.
TEST_F(ValuesTest, Narrowing) {
    mval v = dec_val(2147483647, 0, true);
    num_narrow(&v);
    EXPECT_EQ(v.type, MV_INT);
    EXPECT_EQ(v.u.i, -2147483647);
    v = dec_val(2147483648u, 0, true);
    num_narrow(&v);
    EXPECT_EQ(v.type, MV_DEC);
    v = dec_val(10, -1);
    num_narrow(&v);
    EXPECT_EQ(v.type, MV_DEC);  // only exponent 0 narrows
}

// Each conversion replaces the value it is given, so one variable is refilled before each step and
// the type is checked along with the number.
TEST_F(ValuesTest, ConversionsInPlace) {
    mval v = text_val("2.5");
    val_to_dec(&v);
    EXPECT_EQ(v.type, MV_DEC);
    EXPECT_EQ(v.u.r.mant(), 25u);
    EXPECT_EQ(v.u.r.exp(), -1);

    // The magnitude 2147483648 does not fit in an int32_t, so the sign must be split off without
    // negating in 32 bits.
    v.set_int(-2147483647 - 1);
    val_to_dec(&v);
    EXPECT_EQ(v.u.r.mant(), 2147483648u);
    EXPECT_TRUE(v.u.r.neg());
    EXPECT_EQ(v.u.r.exp(), 0);

    // str_to_num alone would give an integer for "7"; val_to_dec must still end with a decimal.
    v = text_val("7");
    val_to_dec(&v);
    EXPECT_EQ(v.type, MV_DEC);
    EXPECT_EQ(v.u.r.mant(), 7u);

    // Truth depends on the mantissa alone: a zero with a minus sign and an exponent is false,
    // while 1E-40 below is true even though it would be cut to 0 as an integer.
    v = dec_val(0, -3, true);
    val_to_bool(&v);
    EXPECT_EQ(v.type, MV_INT);
    EXPECT_EQ(v.u.i, 0);
    v = dec_val(1, -40);
    val_to_bool(&v);
    EXPECT_EQ(v.u.i, 1);
    v = text_val("-.001");
    val_to_bool(&v);
    EXPECT_EQ(v.u.i, 1);
    v.set_int(-3);
    val_to_bool(&v);
    EXPECT_EQ(v.u.i, 1);

    v = text_val("12.9abc");
    val_to_int(&v);
    EXPECT_EQ(v.type, MV_INT);
    EXPECT_EQ(v.u.i, 12);
    v = dec_val(129, -1, true);
    val_to_int(&v);
    EXPECT_EQ(v.u.i, -12);

    // Interpreting a text keeps the zeros of its fraction, so "1.50" has mantissa 150. They
    // disappear when a text is made, as the last step shows with 150E-2 becoming "1.5".
    v = text_val("1.50");
    val_to_num(&v);
    EXPECT_EQ(v.type, MV_DEC);
    EXPECT_EQ(v.u.r.mant(), 150u);

    v.set_int(-17);
    val_to_str(&v);
    EXPECT_EQ(str_of(v), "-17");
    EXPECT_EQ(v.flags, MF_CANON_INT);
    v = dec_val(150, -2);
    val_to_str(&v);
    EXPECT_EQ(str_of(v), "1.5");
    EXPECT_EQ(v.flags, MF_CANON_DEC);
}

// Values that are neither string nor number must raise the error of class 5, code 12 from every
// conversion below, whether it works in place, writes to another value or fills a buffer.
TEST_F(ValuesTest, ConversionsRejectOtherTypes) {
    for (uint8_t type : {MV_REF, MV_NONE, MV_OBJ}) {
        SCOPED_TRACE(int(type));
        mval v;
        v.set_none();
        // Only the type is changed, so the rest holds nothing meaningful for it. A conversion has
        // to decide by the type before it uses any other field.
        v.type = type;
        mval out;
        char buf[8];
        using P = std::pair<int, int>;
        // The in-place conversions get a copy, so that v still has the rejected type for the calls
        // that follow.
        EXPECT_EQ(error_of([&] { mval x = v; val_to_bool(&x); }), P(5, 12));
        EXPECT_EQ(error_of([&] { mval x = v; val_to_int(&x); }), P(5, 12));
        EXPECT_EQ(error_of([&] { mval x = v; val_to_num(&x); }), P(5, 12));
        EXPECT_EQ(error_of([&] { mval x = v; val_to_dec(&x); }), P(5, 12));
        EXPECT_EQ(error_of([&] { mval x = v; val_to_str(&x); }), P(5, 12));
        EXPECT_EQ(error_of([&] { str_to_num(&v, &out); }), P(5, 12));
        EXPECT_EQ(error_of([&] { str_to_int(&v); }), P(5, 12));
        EXPECT_EQ(error_of([&] { num_to_str(&v, &out); }), P(5, 12));
        EXPECT_EQ(error_of([&] { val_to_cstr(&v, buf); }), P(5, 12));
        EXPECT_EQ(error_of([&] { num_to_double(&v); }), P(5, 12));
    }
}

TEST_F(ValuesTest, TextsWithoutRoomRaiseStackOverflow) {
    // Leaves 5 bytes, fewer than any of the results below takes. TearDown restores the limit for
    // later tests.
    stap_limit = stap + 5;
    mval out;
    EXPECT_EQ(error_of([&] { int_to_str(-2147483647 - 1, &out); }), std::make_pair(6, 5));
    mval d = dec_val(123456, -3);
    EXPECT_EQ(error_of([&] { num_to_str(&d, &out); }), std::make_pair(6, 5));
    // The text "1" would fit in 5 bytes, but int_to_hex takes 8 for any value and so must fail.
    EXPECT_EQ(error_of([&] { int_to_hex(&out, 1); }), std::make_pair(6, 5));
    EXPECT_EQ(error_of([&] { double_to_num(0.5); }), std::make_pair(6, 5));
    mval s = text_val("abcdefgh");
    // The destination is the string stack itself, so the limit applies to the copy; 8 characters
    // and the terminator need 9 bytes.
    EXPECT_EQ(error_of([&] { val_to_cstr(&s, stap); }), std::make_pair(6, 5));
}

TEST_F(ValuesTest, NumberToDouble) {
    mval v = dec_val(15, -1, true);
    EXPECT_DOUBLE_EQ(num_to_double(&v), -1.5);
    v.set_int(-2147483647 - 1);
    EXPECT_EQ(num_to_double(&v), -2147483648.0);
    v = dec_val(72057594037927935u, 0);
    // This mantissa needs 56 bits and a double holds 53, so both sides round to the same
    // neighbour, 2^56. The comparison can therefore be exact.
    EXPECT_EQ(num_to_double(&v), 72057594037927935.0);
    v = dec_val(1, 63);
    EXPECT_DOUBLE_EQ(num_to_double(&v), 1e63);
    v = dec_val(1, -64);
    // Compared as a ratio, because an absolute tolerance would accept almost anything at this
    // size.
    EXPECT_NEAR(num_to_double(&v) / 1e-64, 1.0, 1e-14);
    // The exponent byte: bits 0-6 hold exponent + 64; the sign bit is ignored.
    EXPECT_EQ(pow10_double(64), 1.0);
    // 64 stands for exponent 0, so 67 gives 10^3 and, in the next line, 62 gives 10^-2 with the
    // sign bit set.
    EXPECT_EQ(pow10_double(64 + 3), 1000.0);
    EXPECT_EQ(pow10_double(0x80 | (64 - 2)), 0.01);
}

TEST_F(ValuesTest, DoubleToNumber) {
    struct Case {
        double d;
        char kind;
        int64_t ival;
        uint64_t mant;
        int exp;
        bool neg;
    } cases[] = {
        {0.5, 'd', 0, 500000, -6, false},
        {100.0, 'i', 100, 0, 0, false},
        {1.0, 'd', 0, 1, 0, false},  // binary exponent 0: not narrowed
        {-0.0, 'd', 0, 0, 0, false},
        {0.0, 'd', 0, 0, 0, false},
        {0.1, 'd', 0, 10000000000000001u, -17, false},
        {1152921504606846976.0, 'd', 0, 11529215046068469u, 2, false},  // 2^60
        {-2.5, 'd', 0, 2500000, -6, true},
        {-6.0, 'i', -6, 0, 0, false},
        {1e-300, 'i', 0, 0, 0, false},
        {5e-324, 'd', 0, 0, 0, false},  // subnormal: below the range
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.d);
        char* before = stap;
        mval* v = double_to_num(c.d);
        // Not an equality: bytes may be skipped to align the mval, as the next check requires.
        EXPECT_GE(reinterpret_cast<char*>(v), before);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(v) % alignof(mval), 0u);
        EXPECT_EQ(stap, reinterpret_cast<char*>(v) + sizeof(mval));  // the temporary power is popped
        if (c.kind == 'i') {
            ASSERT_EQ(v->type, MV_INT);
            EXPECT_EQ(v->u.i, c.ival);
        } else {
            ASSERT_EQ(v->type, MV_DEC);
            EXPECT_EQ(v->u.r.mant(), c.mant);
            EXPECT_EQ(v->u.r.exp(), c.exp);
            EXPECT_EQ(v->u.r.neg(), c.neg);
        }
    }
    using P = std::pair<int, int>;
    EXPECT_EQ(error_of([] { double_to_num(1e300); }), P(5, 4));
    // The largest decimal is 72057594037927935E63, about 7.2E79, so 1e80 is just beyond it.
    // Infinity and NaN raise the same error as numbers that are too large.
    EXPECT_EQ(error_of([] { double_to_num(1e80); }), P(5, 4));
    EXPECT_EQ(error_of([] { double_to_num(std::numeric_limits<double>::infinity()); }), P(5, 4));
    EXPECT_EQ(error_of([] { double_to_num(std::nan("")); }), P(5, 4));
}

// Powers up to 2^55 fit the mantissa and are exact. Above that the leading 17 digits are kept and
// the rest cut, not rounded: 2^60 is 1152921504606846976 and becomes 11529215046068469E2.
TEST_F(ValuesTest, PowersOfTwo) {
    struct Case {
        int n;
        uint64_t mant;
        int exp;
    } cases[] = {
        {0, 1, 0},
        {54, uint64_t(1) << 54, 0},
        {55, 36028797018963968u, 0},
        {60, 11529215046068469u, 2},
        {110, 12980742146337069u, 17},
        {165, 46768052394588893u, 33},
        {220, 16849966666969149u, 50},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.n);
        mval* v = pow2_to_num(c.n);
        ASSERT_EQ(v->type, MV_DEC);
        EXPECT_EQ(v->u.r.mant(), c.mant);
        EXPECT_EQ(v->u.r.exp(), c.exp);
    }
}

TEST_F(ValuesTest, CanonicTextsScanBackAsCanonic) {
    // Every number's canonic text is recognised as canonic and gives the
    // same value back.
    std::mt19937_64 rng(12345);
    // The fixed seed makes each run test the same 20000 numbers, so a failure can be repeated.
    for (int i = 0; i < 20000; ++i) {
        int digits = 1 + int(rng() % 17);
        // Choosing the digit count first gives short mantissas as often as long ones.
        uint64_t m = rng() % pow10_u64[digits];
        // A number of 17 digits can exceed the largest mantissa. Such a draw is replaced by one of
        // the 1000 values at the limit, which tests that edge often.
        if (m > mreal::kMaxMant) m = mreal::kMaxMant - rng() % 1000;
        if (rng() % 4 == 0) m -= m % 1000;  // trailing zeros
        int e = int(rng() % 128) - 64;
        mval d = dec_val(m, e, rng() & 1);
        // Each text may take up to 81 characters, so 20000 of them would overrun the 8192-byte
        // area. Starting again at its beginning is fine because no text of an earlier pass is
        // still used.
        stap = area_;
        mval text;
        num_to_str(&d, &text);
        SCOPED_TRACE(str_of(text));
        mval back;
        canon_flag = 1;
        ASSERT_EQ(str_to_num(&text, &back), 0u);
        ASSERT_NE(canon_flag, 0);
        mval t2;
        num_to_str(&back, &t2);
        // Texts are compared instead of mantissas because the same number can come back in another
        // form: 1000E-3 is written as "1" and scanned back as the integer 1.
        ASSERT_EQ(str_of(t2), str_of(text));
    }
}

}  // namespace
