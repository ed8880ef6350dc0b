// M operators: integer and decimal arithmetic, exponentiation, comparison,
// collation and concatenation.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "base/arith.h"
#include "base/errors.h"
#include "base/mval.h"
#include "base/stringstack.h"
#include "base/values.h"
#include "value_fixture.h"

using namespace zvk;

namespace {

// Shared fixture for these operator tests, built on a string area that stap points into. Operators
// that build text write to that area, and several tests compare stap before and after a call to
// see what was left there. sorts_domumps and obj_text_hook are globals that some tests set, so
// they are put back to null after each test.
class ArithTest : public test::StringAreaTest<140000> {
protected:
    // The hooks outlive the fixture object. Left set, sorts_domumps would send a later collation
    // test to fake_domumps instead of the built-in order, and obj_text_hook would hide the error
    // that ValueEquality expects for an object without a text.
    void TearDown() override {
        StringAreaTest::TearDown();
        sorts_domumps = nullptr;
        obj_text_hook = nullptr;
    }
};

using test::dec_val;
using test::error_of;
using test::text_val;

// A number as the compiler would hand it over: the text's value, with the
// minimum integer as an integer.
mval num(const char* text) {
    mval v;
    str_to_num(text, std::strlen(text), &v);
    // The digits 2147483648 do not fit a signed 32-bit integer, so this one value is recognised
    // here as a negative decimal with exponent 0 and turned into an integer. It is written as a
    // subtraction because 2147483648 is not an int constant, and negating it would not give one
    // either.
    if (v.type == MV_DEC && v.u.r.exp() == 0 && v.u.r.neg() && v.u.r.mant() == 2147483648u)
        v.set_int(-2147483647 - 1);
    return v;
}

std::string text_of(const mval& v) {
    char buf[100];
    char* after = val_to_cstr(&v, buf);
    // The returned pointer is one past the terminator, so the length is one less than the
    // distance: for "12" it is buf + 3 and the length is 2. The value's text and terminator must
    // fit the 100 bytes of buf.
    return std::string(buf, size_t(after - buf - 1));
}

using BinOp = void (*)(const mval*, const mval*, mval*);

// One row of the operator table. For kind 'i' or 'd' the result's type and text are checked and
// ecls and ecode stay unused; for 'e' only the error pair counts and text is left empty. The type
// is stated apart from the text because 2 can be an integer or a decimal, and both print alike.
struct ArithCase {
    BinOp op;
    const char* name;
    const char* a;
    const char* b;
    char kind;         // 'i' integer, 'd' decimal, 'e' error
    std::string text;  // canonic text of the result
    int ecls = 0, ecode = 0;
};

std::string zeros(size_t n) { return std::string(n, '0'); }

// The limits behind many rows are a 56-bit mantissa, at most 72057594037927935, and a largest
// exponent of 63. Adding 1 to the largest mantissa gives 72057594037927936, which does not fit, so
// a digit is dropped and 7205759403792793E1 remains, printed as 72057594037927930. The same step
// at exponent 63 would need exponent 64, hence error 5,4.
const ArithCase kArithCases[] = {
    // Integer overflow continues in decimal.
    {op_add, "+", "2147483647", "1", 'd', "2147483648"},
    {op_sub, "-", "-2147483647", "2", 'd', "-2147483649"},
    {op_add, "+", "-2147483648", "-2147483648", 'd', "-4294967296"},
    {op_sub, "-", "0", "-2147483648", 'd', "2147483648"},
    {op_add, "+", "2147483646", "1", 'i', "2147483647"},
    {op_mul, "*", "65536", "65536", 'd', "4294967296"},
    {op_mul, "*", "-2147483648", "-2147483648", 'd', "4611686018427387900"},
    {op_mul, "*", "-65536", "32768", 'i', "-2147483648"},
    // Decimals stay decimals even when integer-valued.
    {op_mul, "*", ".5", "2", 'd', "1"},
    {op_add, "+", "1.5", "1.5", 'd', "3"},
    {op_sub, "-", "1.5", "1.5", 'd', "0"},
    {op_add, "+", "1", ".5", 'd', "1.5"},
    {op_sub, "-", ".1", "1", 'd', "-.9"},
    // Alignment by scaling up: the smaller operand loses the digits that the
    // larger one could not make room for.
    {op_add, "+", "1E20", "1", 'd', "100000000000000000000"},
    {op_add, "+", "72057594037927935", "1", 'd', "72057594037927930"},
    {op_add, "+", "1E63", "1E63", 'd', "2" + zeros(63)},
    {op_add, "+", "72057594037927935E63", "1E63", 'e', "", 5, 4},
    // Division: truncated to 17 digits with a divisor below 2^32.
    {op_div, "/", "1", "3", 'd', ".33333333333333333"},
    {op_div, "/", "2", "3", 'd', ".66666666666666666"},
    {op_div, "/", "6", "3", 'i', "2"},
    {op_div, "/", "7", "2", 'd', "3.5"},
    {op_div, "/", "-7", "2", 'd', "-3.5"},
    {op_div, "/", "1", "4", 'd', ".25"},
    {op_div, "/", "0", "7", 'i', "0"},
    {op_div, "/", "3.0", "1.5", 'd', "2"},
    {op_div, "/", "-2147483648", "-1", 'd', "2147483648"},
    // ... rounded half up with a divisor of 2^32 or more.
    {op_div, "/", "2", "3000000000000", 'd', ".00000000000066666666666666667"},
    {op_div, "/", "1", "3000000000000", 'd', ".00000000000033333333333333333"},
    {op_div, "/", "5", "0", 'e', "", 5, 2},
    {op_div, "/", "5", ".0", 'e', "", 5, 2},
    {op_div, "/", "1E63", ".1", 'e', "", 5, 4},
    // A quotient in range is kept, with the digits that fit, even when its
    // digits were produced below 1E-64.
    {op_div, "/", "1E-60", "3", 'd', "." + zeros(60) + "3333"},
    {op_div, "/", "1E-60", "1E10", 'i', "0"},
    // Integer division.
    {op_idiv, "\\", "7", "2", 'i', "3"},
    {op_idiv, "\\", "-7", "2", 'i', "-3"},
    {op_idiv, "\\", "-2147483648", "-1", 'd', "2147483648"},
    {op_idiv, "\\", "5", "0", 'e', "", 5, 2},
    {op_idiv, "\\", "7.5", "2", 'd', "3"},
    {op_idiv, "\\", "-7.5", "2", 'd', "-3"},
    {op_idiv, "\\", ".5", "2", 'd', "0"},
    {op_idiv, "\\", "1E30", "3", 'd', "333333333333333330000000000000"},
    // The quotient is truncated: 2.99999999999999995... is 2, not 3.
    {op_idiv, "\\", "72057594037927934", "24019198012642645", 'd', "2"},
    // Modulo: the result has the divisor's sign.
    {op_mod, "#", "7", "3", 'i', "1"},
    {op_mod, "#", "-7", "3", 'i', "2"},
    {op_mod, "#", "7", "-3", 'i', "-2"},
    {op_mod, "#", "-7", "-3", 'i', "-1"},
    {op_mod, "#", "6", "-3", 'i', "0"},
    {op_mod, "#", "-6", "3", 'i', "0"},
    {op_mod, "#", "0", "-3", 'i', "0"},
    {op_mod, "#", "-2147483648", "3", 'i', "1"},
    {op_mod, "#", "-2147483648", "-2147483648", 'i', "0"},
    {op_mod, "#", "5", "0", 'e', "", 5, 2},
    {op_mod, "#", "7.5", "2", 'd', "1.5"},
    {op_mod, "#", "-7.5", "2", 'd', ".5"},
    {op_mod, "#", "7.5", "-2", 'd', "-.5"},
    {op_mod, "#", "-7.5", "-2", 'd', "-1.5"},
    {op_mod, "#", "7.5", "2.5", 'd', "0"},
    {op_mod, "#", "0", "2.5", 'i', "0"},
    {op_mod, "#", "5", ".0", 'e', "", 5, 2},
    {op_mod, "#", "1E-40", "1E30", 'e', "", 5, 4},
    // Exact to the last digit, however large the quotient.
    {op_mod, "#", "1E30", "7", 'd', "1"},
    {op_mod, "#", "72057594037927934", "24019198012642645", 'd', "24019198012642644"},
    {op_mod, "#", "-1E30", "7", 'd', "6"},
    // Multiplication range: exponents add, products are not normalised.
    {op_mul, "*", "1E63", "1E1", 'e', "", 5, 4},
    {op_mul, "*", "1E63", "10", 'd', "1" + zeros(64)},
    {op_mul, "*", "1E-40", "1E-30", 'd', "0"},
    {op_mul, "*", "12345E-40", "1E-27", 'd', "." + zeros(62) + "12"},
    {op_mul, "*", "3", ".33333333333333333", 'd', ".9999999999999999"},  // 17 nines pass 2^56
    {op_mul, "*", "123456789012345678", "10", 'd', "1234567890123456700"},
};

TEST_F(ArithTest, ArithmeticTable) {
    for (const ArithCase& c : kArithCases) {
        SCOPED_TRACE(std::string(c.a) + " " + c.name + " " + c.b);
        mval a = num(c.a), b = num(c.b), out;
        // With no value set beforehand, an operator that returned without writing its result fails
        // the type check below.
        out.set_none();
        auto err = error_of([&] { c.op(&a, &b, &out); });
        // After an expected error nothing is checked about out; only the class and code of the
        // error matter.
        if (c.kind == 'e') {
            EXPECT_EQ(err, std::make_pair(c.ecls, c.ecode));
            continue;
        }
        // The pair -1, -1 is what error_of gives when nothing was raised. ASSERT ends the whole
        // test here, since out holds no usable result after an unexpected error.
        ASSERT_EQ(err, std::make_pair(-1, -1));
        EXPECT_EQ(out.type, c.kind == 'i' ? MV_INT : MV_DEC);
        EXPECT_EQ(text_of(out), c.text);
    }
}

// The text of a number hides its form: 30E-1 and 3 both print as 3. These checks read mantissa,
// exponent and sign directly, so a change in how results are scaled or normalised is seen even
// when the printed value stays the same.
TEST_F(ArithTest, ResultFormsAndDigitCounts) {
    mval a = num("-2147483648"), b = num("-2147483648"), out;
    // The exact product is 4611686018427387904. Dropping one digit leaves 461168601842738790,
    // still above the 56-bit limit, so a second digit goes and the exponent becomes 2.
    op_mul(&a, &b, &out);
    EXPECT_EQ(out.u.r.mant(), 46116860184273879u);  // two low digits dropped
    EXPECT_EQ(out.u.r.exp(), 2);

    a = num("1E63");
    b = num("10");
    // The integer 10 enters as mantissa 10 with exponent 0, so the exponent stays at 63 and the
    // product is in range. Written as 1E1 the same factor would bring the exponent to 64, which
    // the table above expects to fail with error 5,4.
    op_mul(&a, &b, &out);
    EXPECT_EQ(out.u.r.mant(), 10u);
    EXPECT_EQ(out.u.r.exp(), 63);

    a = num("1.5");
    b = num("1.5");
    op_add(&a, &b, &out);
    EXPECT_EQ(out.u.r.mant(), 30u);
    EXPECT_EQ(out.u.r.exp(), -1);

    a = num("1E-40");
    b = num("-1E-30");
    op_mul(&a, &b, &out);  // below 1E-64: zero, sign kept, exponent field 0
    EXPECT_EQ(out.type, MV_DEC);
    EXPECT_EQ(out.u.r.mant(), 0u);
    EXPECT_TRUE(out.u.r.neg());
    // The exponent bits are read from the stored word itself, because a vanished product must have
    // that field cleared and not merely a zero mantissa.
    EXPECT_EQ(out.u.r.hi & 0x7F000000u, 0u);

    a = num("7");
    b = num("2");
    // The quotient keeps the trailing zeros that the division produced, 3500000E-6, though it
    // prints as 3.5. A change in how many digits are produced at a time shows up here and not in
    // the arithmetic table.
    op_div(&a, &b, &out);
    EXPECT_EQ(out.u.r.mant(), 3500000u);
    EXPECT_EQ(out.u.r.exp(), -6);

    a = num("1.5");
    b = num("-1.5");
    op_add(&a, &b, &out);  // an exact zero is positive
    EXPECT_EQ(out.u.r.mant(), 0u);
    EXPECT_FALSE(out.u.r.neg());

    a = num("-.5");
    b = num("2");
    op_idiv(&a, &b, &out);  // the quotient's sign is kept on a zero
    EXPECT_EQ(out.type, MV_DEC);
    EXPECT_TRUE(out.u.r.neg());
    EXPECT_EQ(text_of(out), "0");

    // The result may be written over an operand.
    a = num("2147483647");
    b = num("1");
    // The first operand is also the result, so an operator has to finish reading both operands
    // before it writes any part of the result.
    op_add(&a, &b, &a);
    EXPECT_EQ(text_of(a), "2147483648");
}

// Value x 10^6 of a number whose exponent is -6 or more, exactly.
__int128 scaled(const mval& v) {
    if (v.type == MV_INT) return __int128(v.u.i) * 1000000;
    __int128 x = v.u.r.mant();
    // The loop adds the powers of ten still missing: 1.5 is 15E-1, so 15 is multiplied by 10 five
    // times to give 1500000. At exponent -6 it does not run at all, and below that the result
    // would no longer be on the common scale.
    for (int i = 0; i < v.u.r.exp() + 6; ++i) x *= 10;
    return v.u.r.neg() ? -x : x;
}

TEST_F(ArithTest, ModuloIntegerDivisionAndComparisonAreExact) {
    // The fixed seed makes the same operand pairs come up on each run, so a failing pair can be
    // reproduced.
    std::mt19937_64 rng(777);
    auto random_number = [&rng] {
        if (rng() % 3 == 0) {
            mval v;
            v.set_int(int32_t(rng()));
            return v;
        }
        // The exponent runs from -6 to 6, the low end being the smallest that scaled can
        // represent. The mantissa has at most nine digits, so a scaled value stays below 10^21,
        // well within 128 bits. It starts at 1, so this branch yields no zero.
        return dec_val(1 + rng() % 999999999, int(rng() % 13) - 6, rng() & 1);
    };
    for (int i = 0; i < 50000; ++i) {
        mval a = random_number(), b = random_number(), r;
        __int128 va = scaled(a), vb = scaled(b);
        SCOPED_TRACE(text_of(a) + " , " + text_of(b));
        // Both values carry the same factor of 10^6, so their order is that of the operands, and
        // the expression gives exactly 1, 0 or -1 as num_compare does.
        int sign = (va > vb) - (va < vb);
        ASSERT_EQ(num_compare(&a, &b), sign);
        ASSERT_EQ(op_equals(&a, &b), sign == 0);

        // A mod B with the divisor's sign; exact whenever the result's
        // digits fit the mantissa, else within the last digit kept.
        op_mod(&a, &b, &r);
        __int128 expected = va % vb;
        // The C++ remainder takes the dividend's sign, so it is moved by one divisor when the
        // signs differ: for -7 and 3 it is -1, and -1 + 3 = 2. A zero remainder must stay zero.
        // The common factor 10^6 passes through the remainder unchanged, so the result can be
        // compared with scaled(r).
        if (expected != 0 && (expected < 0) != (vb < 0)) expected += vb;
        // Trailing zeros cost no mantissa digits because the exponent carries them, so they are
        // stripped before asking whether the exact result can be stored.
        __int128 digits = expected < 0 ? -expected : expected;
        while (digits != 0 && digits % 10 == 0) digits /= 10;
        __int128 diff = scaled(r) - expected;
        if (digits <= __int128(mreal::kMaxMant)) {
            ASSERT_EQ(diff, 0);
        } else {
            // A tiny negative dividend with a huge divisor gets here. For -.000001 and
            // 999999999000000 the exact scaled result is 999999998999999999999, whose 21 digits do
            // not fit the mantissa, so a relative error of 10^-15 is allowed.
            __int128 mag = expected < 0 ? -expected : expected;
            ASSERT_LE(diff < 0 ? -diff : diff, mag / 1000000000000000);
        }

        op_idiv(&a, &b, &r);
        __int128 q = va / vb;  // truncation toward zero
        // A whole quotient of up to 16 digits fits the mantissa, so it must be exact. Larger ones
        // may lose low digits and are not compared.
        if (q < __int128(10000000000000000) && q > -__int128(10000000000000000)) {
            ASSERT_EQ(scaled(r), q * 1000000);
        }
    }
}

// The short forms for whole numbers (the executor's paths for values that
// left the integer range) give the general operators' results to the bit:
// the same type, mantissa, exponent and sign, a negative zero included.
TEST_F(ArithTest, WholeNumberFormsMatchTheOperators) {
    // Decimals are compared by their two stored words, not by value. So 0 and -0 differ, and so do
    // 10E0 and 1E1, although each pair is numerically equal.
    auto same = [](const mval& x, const mval& y) {
        if (x.type != y.type) return false;
        if (x.type == MV_INT) return x.u.i == y.u.i;
        return x.u.r.lo == y.u.r.lo && x.u.r.hi == y.u.r.hi;
    };
    std::vector<mval> values;
    for (int32_t i : {0, 1, -1, 7, -7, 13, 2147483647, -2147483647 - 1}) {
        mval v;
        v.set_int(i);
        values.push_back(v);
    }
    // Both signs of mantissa 0 are included, which puts a decimal negative zero among the
    // operands. The largest mantissas make sums overflow 56 bits, the case that whole_add has to
    // decline.
    for (uint64_t m : {uint64_t(0), uint64_t(1), uint64_t(7), uint64_t(3000000000u), uint64_t(1000003),
                       mreal::kMaxMant, mreal::kMaxMant - 6})
        for (bool neg : {false, true}) values.push_back(dec_val(m, 0, neg));
    std::mt19937_64 rng(4242);
    for (int i = 0; i < 200; ++i) values.push_back(dec_val(rng() % mreal::kMaxMant, 0, rng() & 1));
    for (const mval& a : values) {
        for (const mval& b : values) {
            // Pairs of integers are left out because these forms serve operands of which at least
            // one has left the integer range; the integer forms have their own test below.
            if (a.type == MV_INT && b.type == MV_INT) continue;
            SCOPED_TRACE(text_of(a) + " , " + text_of(b));
            ASSERT_TRUE(is_whole(a) && is_whole(b));
            mval want, got;
            for (bool subtract : {false, true}) {
                (subtract ? op_sub : op_add)(&a, &b, &want);
                num_add(&a, &b, subtract, &got);
                ASSERT_TRUE(same(want, got)) << (subtract ? "-" : "+");
                // Every sum of exponent 0, zero operands and their signs
                // included, stays on the whole path.
                const bool whole_sum = want.type == MV_DEC && want.u.r.exp() == 0;
                // whole_add must succeed exactly when the general result is a decimal of exponent
                // 0. The decimal 72057594037927935 plus 1 needs exponent 1 and must be declined,
                // while num_add has to match in that case too. After a refusal got is not looked
                // at.
                ASSERT_EQ(whole_add(&a, &b, subtract, &got), whole_sum) << (subtract ? "w-" : "w+");
                if (whole_sum) ASSERT_TRUE(same(want, got)) << (subtract ? "w-" : "w+");
            }
            const bool zero = b.type == MV_INT ? b.u.i == 0 : b.u.r.mant() == 0;
            ASSERT_EQ(whole_mod(&a, &b, &got), !zero);
            ASSERT_EQ(whole_idiv(&a, &b, &got), !zero);
            // op_mod and op_idiv raise error 5,2 for a zero divisor, so they cannot be called for
            // comparison. The refusal of the short forms was already checked above.
            if (zero) continue;
            op_mod(&a, &b, &want);
            // Called a second time because the whole_idiv call above wrote its quotient over the
            // remainder in got.
            whole_mod(&a, &b, &got);
            ASSERT_TRUE(same(want, got)) << "#";
            op_idiv(&a, &b, &want);
            whole_idiv(&a, &b, &got);
            ASSERT_TRUE(same(want, got)) << "\\";
        }
    }
    // Decimals of another exponent are not whole; sums of them still match.
    const mval tenth = dec_val(1, -1, false), tens = dec_val(5, 1, true);
    EXPECT_FALSE(is_whole(tenth));
    // The value is -50, a whole number, yet it is stored as 5E1. is_whole asks for exponent 0, not
    // for a value without a fraction.
    EXPECT_FALSE(is_whole(tens));
    mval want, got;
    op_add(&tenth, &tens, &want);
    num_add(&tenth, &tens, false, &got);
    EXPECT_TRUE(same(want, got));
}

// The executor's integer forms of backslash and # (int_idiv, int_mod) give
// the operators' results for every sign of either operand, at the ends of
// the integer range too; they decline only a zero divisor, which the
// operators report, and the one quotient past the range.  The named rows
// hold the values by the operators' definition: a quotient truncated
// toward zero, a remainder with the divisor's sign.
TEST_F(ArithTest, IntegerFormsMatchTheOperatorsForEverySign) {
    constexpr int32_t kMin = INT32_MIN, kMax = INT32_MAX;
    // q and m do not satisfy a = q * b + m for every row, because the quotient truncates toward
    // zero while the remainder follows the divisor's sign. For -7 and 3 they are -2 and 2, which
    // would give -4. Neither can be derived from the other without a correction.
    struct Row {
        int32_t a, b, q, m;
    };
    // The rows at the ends of the range check that moving the remainder by one divisor does not
    // overflow. For 1 and kMin the remainder 1 has the wrong sign, and 1 + kMin gives kMin + 1.
    const Row rows[] = {
        {7, 3, 2, 1},          {-7, 3, -2, 2},         {7, -3, -2, -2},       {-7, -3, 2, -1},
        {6, -3, -2, 0},        {-6, -3, 2, 0},         {0, -3, 0, 0},         {0, 3, 0, 0},
        {1, -7, 0, -6},        {-1, 7, 0, 6},          {-1, -7, 0, -1},       {5, -1, -5, 0},
        {kMin, 1, kMin, 0},    {kMin, kMin, 1, 0},     {kMin, kMax, -1, kMax - 1},
        {kMax, kMin, 0, -1},   {kMax, -1, -kMax, 0},   {kMin, -2, 1073741824, 0},
        {kMin + 1, -2, 1073741823, -1},                {kMax, -2, -1073741823, -1},
        {-1, kMin, 0, -1},     {1, kMin, 0, kMin + 1}, {-1, kMax, 0, kMax - 1},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(std::to_string(r.a) + " , " + std::to_string(r.b));
        int32_t q = 0, m = 0;
        ASSERT_TRUE(int_idiv(r.a, r.b, &q));
        ASSERT_TRUE(int_mod(r.a, r.b, &m));
        EXPECT_EQ(q, r.q);
        EXPECT_EQ(m, r.m);
    }
    std::vector<int32_t> values = {kMin, kMin + 1, kMin + 2, -1000000007, -65536, -13, -7, -6, -3, -2, -1,
                                   0,    1,        2,        3,           6,      7,   13, 65536, 1000000007,
                                   kMax - 1, kMax};
    std::mt19937 rng(2024);
    for (int i = 0; i < 60; ++i) values.push_back(int32_t(rng()));
    // These values lie between -1000 and 1000. Paired with the full-range ones above they give
    // large quotients, where two full-range values mostly give quotients near zero. A zero among
    // them is handled by the divisor check in the loop.
    for (int i = 0; i < 20; ++i) values.push_back(int32_t(rng() % 2001) - 1000);
    for (int32_t a : values) {
        for (int32_t b : values) {
            SCOPED_TRACE(std::to_string(a) + " , " + std::to_string(b));
            int32_t q = 0, m = 0;
            const bool got_q = int_idiv(a, b, &q), got_m = int_mod(a, b, &m);
            if (b == 0) {
                EXPECT_FALSE(got_q);
                EXPECT_FALSE(got_m);
                continue;
            }
            mval x, y, want;
            x.set_int(a);
            y.set_int(b);
            op_idiv(&x, &y, &want);
            if (want.type == MV_INT) {
                ASSERT_TRUE(got_q);
                ASSERT_EQ(q, want.u.i) << "\\";
            } else {
                ASSERT_FALSE(got_q) << "\\ " << text_of(want);
                ASSERT_TRUE(a == kMin && b == -1);
            }
            // The remainder fits an integer for each nonzero divisor, so int_mod may not decline
            // here, even for kMin and -1, where it is 0. In C++ that pair is undefined for the %
            // operator, so it needs separate handling.
            op_mod(&x, &y, &want);
            ASSERT_EQ(want.type, MV_INT);
            ASSERT_TRUE(got_m);
            ASSERT_EQ(m, want.u.i) << "#";
        }
    }
}

TEST_F(ArithTest, ScaleUpTable) {
    // m is multiplied by as much of 10^n as its range allows; out is the new mantissa and left the
    // powers of ten not applied. For 5 and 64, sixteen powers fit and 48 are left. A zero mantissa
    // reports nothing left, since it needs no scaling.
    struct Case {
        uint64_t m;
        int n;
        uint64_t out;
        int left;
    } cases[] = {
        {1, 9, 1000000000u, 0},
        {72057594, 9, 72057594000000000u, 0},
        {72057595, 9, 7205759500000000u, 1},    // 10^9 does not fit: 10^8
        {720575940, 8, 72057594000000000u, 0},
        {720575941, 8, 7205759410000000u, 1},   // 10^7
        {3000000000u, 7, 3000000000000000u, 1}, // low word above 2910792107: 10^6
        {7205759403u, 7, 72057594030000000u, 0},
        {16ull << 32, 6, (16ull << 32) * 1000000, 0},
        {17ull << 32, 6, (17ull << 32) * 100000, 1},
        {72057594037927935u, 3, 72057594037927935u, 3},  // nothing fits
        {0, 40, 0, 0},
        {5, 64, 50000000000000000u, 48},
        {1677721ull << 32, 2, (1677721ull << 32) * 10, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.m);
        uint64_t m = c.m;
        EXPECT_EQ(dec_scale_up(&m, c.n), c.left);
        EXPECT_EQ(m, c.out);
    }
}

// The kernels work in place: the first operand receives the result. Multiplication and division
// take whole mvals and not bare mreals, and a division can even turn its operand into an integer.
TEST_F(ArithTest, DecimalKernels) {
    mreal x, y;
    x.set(15, -1, false);
    y.set(25, -2, true);
    // Aligned to the smaller exponent this is 150E-2 - 25E-2 = 125E-2.
    mreal_add(&x, &y);  // 1.5 + -.25
    EXPECT_EQ(x.mant(), 125u);
    EXPECT_EQ(x.exp(), -2);
    EXPECT_FALSE(x.neg());

    mval a = dec_val(15, -1), b = dec_val(4, 0, true);
    mreal_mul(&a, &b);
    EXPECT_EQ(a.type, MV_DEC);
    EXPECT_EQ(a.u.r.mant(), 60u);
    EXPECT_EQ(a.u.r.exp(), -1);
    EXPECT_TRUE(a.u.r.neg());

    a = dec_val(1, 0);
    b = dec_val(8, 0);
    mreal_div(&a, &b);
    EXPECT_EQ(text_of(a), ".125");

    a = dec_val(1, -64);
    b = dec_val(3, 10);
    mreal_div(&a, &b);  // far below the range: the integer 0
    // Underflow differs by operation: a division leaves a plain integer 0, while op_mul leaves a
    // decimal zero that keeps its sign.
    EXPECT_EQ(a.type, MV_INT);
    EXPECT_EQ(a.u.i, 0);

    a = dec_val(1, 0);
    // A zero mantissa is a zero divisor whatever its exponent says.
    b = dec_val(0, 5);
    EXPECT_EQ(error_of([&] { mreal_div(&a, &b); }), std::make_pair(5, 2));

    // Rounding that carries to 2^56 keeps a 56-bit mantissa:
    // 72057594037913589 / 9999999999998009 = 7.20575940379279355...
    a = dec_val(72057594037913589u, 0);
    // The divisor is above 2^32, so the quotient is rounded. To 17 digits it becomes
    // 72057594037927936, one more than the largest mantissa, so it has to be brought back to the
    // 16 digits 7205759403792794.
    b = dec_val(9999999999998009u, 0);
    mreal_div(&a, &b);
    EXPECT_EQ(text_of(a), "7.205759403792794");
    EXPECT_LE(a.u.r.mant(), mreal::kMaxMant);
}

// Same layout as ArithCase without the operator. An operand may also be a sum or difference of two
// numbers, which the test evaluates first.
struct PowCase {
    const char* a;
    const char* b;
    char kind;
    std::string text;
    int ecls = 0, ecode = 0;
};

TEST_F(ArithTest, Exponentiation) {
    const PowCase cases[] = {
        {"2", "10", 'i', "1024"},
        {"2", "-1", 'd', ".5"},
        {"-2", "3", 'i', "-8"},
        {"-2", "-3", 'd', "-.125"},
        {"-2", "2", 'i', "4"},
        {"0", "0", 'e', "", 5, 18},
        {"0", "-1", 'e', "", 5, 18},
        {"0", "-.5", 'e', "", 5, 18},
        {"0", "3", 'i', "0"},
        {"0", ".5", 'i', "0"},
        {"-8", ".5", 'e', "", 5, 19},
        {"2", "31", 'd', "2147483648"},
        {"2", "30", 'i', "1073741824"},
        {"46340", "2", 'i', "2147395600"},
        {"46341", "2", 'd', "2147488281"},
        {"7", "0", 'i', "1"},
        {"1.5", "0", 'i', "1"},
        {"1.5", "2", 'd', "2.25"},
        {"1.5", "-1", 'd', ".66666666666666666"},
        {"4", ".5", 'i', "2"},
        {"2", ".5", 'd', "1.4142135623730951"},
        {"1", "2147483647", 'i', "1"},
        {"-1", "2147483647", 'i', "-1"},
        {"-1", "-2147483648", 'i', "1"},
        {"10", "63", 'd', "1" + zeros(63)},
        {"10", "80", 'e', "", 5, 4},
        {"2", "1000", 'e', "", 5, 4},
        {"10", "-64", 'd', "." + zeros(63) + "1"},
        // Underflow of 1/R is zero; an R that vanished has a reciprocal
        // beyond the range.
        {"2", "-1000", 'i', "0"},
        {".5", "-1000", 'e', "", 5, 4},
        {".5", "1000", 'i', "0"},
        // An integer-valued decimal exponent is an integer exponent.
        {"-2", "1.5+1.5", 'i', "-8"},
        {"2", "1E1", 'i', "1024"},
        // A zero base is zero in any form.
        {"1.5-1.5", "0", 'e', "", 5, 18},
        {"1.5-1.5", "-1", 'e', "", 5, 18},
    };
    for (const PowCase& c : cases) {
        SCOPED_TRACE(std::string(c.a) + " ** " + c.b);
        auto operand = [](const char* t) {
            std::string s(t);
            // The search starts at position 1 so that a leading sign belongs to the number: "-2"
            // is one operand, "1.5-1.5" is two. A signed exponent such as 1E-5 would be split as
            // well, so rows must not use one.
            size_t op = s.find_first_of("+-", 1);
            if (op == std::string::npos) return num(t);
            static std::string lhs, rhs;
            lhs = s.substr(0, op);
            rhs = s.substr(op + 1);
            // Computing the operand gives forms that plain text would not: 1.5+1.5 is the decimal
            // 30E-1, whose value is 3 although its exponent is not 0, and 1.5-1.5 is a decimal
            // zero instead of the integer 0.
            mval x = num(lhs.c_str()), y = num(rhs.c_str()), r;
            if (s[op] == '+')
                op_add(&x, &y, &r);
            else
                op_sub(&x, &y, &r);
            return r;
        };
        mval a = operand(c.a), b = operand(c.b), out;
        out.set_none();
        auto err = error_of([&] { op_pow(&a, &b, &out); });
        if (c.kind == 'e') {
            EXPECT_EQ(err, std::make_pair(c.ecls, c.ecode));
            continue;
        }
        ASSERT_EQ(err, std::make_pair(-1, -1));
        EXPECT_EQ(out.type, c.kind == 'i' ? MV_INT : MV_DEC);
        EXPECT_EQ(text_of(out), c.text);
    }
}

TEST_F(ArithTest, UnaryOperators) {
    mval a = num("-2147483648"), out;
    op_neg(&a, &out);
    EXPECT_EQ(out.type, MV_DEC);
    EXPECT_EQ(text_of(out), "2147483648");
    a = num("5");
    op_neg(&a, &out);
    EXPECT_EQ(out.u.i, -5);
    a = num("1.5");
    op_neg(&a, &out);
    EXPECT_EQ(text_of(out), "-1.5");
    a = dec_val(0, 0);
    op_neg(&a, &out);  // a zero may carry the sign; its text is still 0
    EXPECT_TRUE(out.u.r.neg());
    EXPECT_EQ(text_of(out), "0");
    // A string operand is read as a number from its start: the two minus signs cancel, reading
    // stops at the first letter, and the trailing zero does not appear in the result.
    mval s = text_val("--12.50abc");
    op_plus(&s, &out);
    EXPECT_EQ(out.type, MV_DEC);
    EXPECT_EQ(text_of(out), "12.5");
    s = text_val("-7");
    op_neg(&s, &out);
    EXPECT_EQ(out.u.i, 7);
    mval none;
    none.set_none();
    EXPECT_EQ(error_of([&] { op_plus(&none, &out); }), std::make_pair(5, 12));
    EXPECT_EQ(error_of([&] { op_add(&none, &a, &out); }), std::make_pair(5, 12));
}

TEST_F(ArithTest, Equals) {
    mval one = num("1");
    mval lit10 = num("1.0");  // the numeric literal 1.0
    mval str10 = text_val("1.0");
    mval str1 = text_val("1");
    EXPECT_TRUE(op_equals(&one, &lit10));
    // A number equals a string only if the string is the number's canonic text. The literal 1.0
    // was already converted to the number 1, but the string "1.0" differs from the text "1".
    EXPECT_FALSE(op_equals(&one, &str10));
    EXPECT_TRUE(op_equals(&one, &str1));
    EXPECT_TRUE(op_equals(&str1, &one));
    mval d = num("1.5"), s = text_val("1.5"), s2 = text_val("1.50");
    EXPECT_TRUE(op_equals(&d, &s));
    EXPECT_FALSE(op_equals(&d, &s2));
    mval big = num("-2147483648"), bigs = text_val("-2147483648");
    EXPECT_TRUE(op_equals(&big, &bigs));
    mval ab = text_val("ab"), abc = text_val("abc"), abc2 = text_val("abc"), empty = text_val("");
    EXPECT_TRUE(op_equals(&abc, &abc2));
    EXPECT_FALSE(op_equals(&ab, &abc));
    EXPECT_TRUE(op_equals(&empty, &empty));
    // Exact: 3000000000E7 and 30000000000000001 differ in the last digit.
    mval x = num("3000000000E7"), y = num("30000000000000001");
    // dec_scale_up raises 3000000000 only by 10^6 even when 10^7 is asked for. A comparison that
    // then dropped the other operand's last digit would see 3000000000000000E1 on both sides and
    // call them equal.
    EXPECT_FALSE(op_equals(&x, &y));
    mval z = num("30000000000000000");
    EXPECT_TRUE(op_equals(&x, &z));
    // Decimal zeros of either sign and exponent equal the integer 0.
    mval nz = dec_val(0, 12, true), zero = num("0");
    EXPECT_TRUE(op_equals(&nz, &zero));
    // Comparing writes nothing to the string stack.
    char* before = stap;
    op_equals(&d, &s);
    EXPECT_EQ(stap, before);
}

TEST_F(ArithTest, NumericComparison) {
    struct Case {
        const char* a;
        const char* b;
        int cmp;
    } cases[] = {
        {"10", "9", 1},
        {"-1", "1", -1},
        {"1.5", "1.5", 0},
        {"-2147483648", "2147483647", -1},
        {"1E63", "72057594037927935", 1},
        {"-1E63", "-72057594037927935", -1},
        {".1", "1E-1", 0},
        {"3000000000E7", "30000000000000001", -1},
        {"72057594037927935E63", "-72057594037927935E63", 1},
        {"1E-64", "0", 1},
        {"-1E-64", "0", -1},
        {"12345678901234567", "1234567890123456.7", 1},
        {"1234567890123456.7", "1234567890123456.8", -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.a) + " vs " + c.b);
        mval a = num(c.a), b = num(c.b);
        EXPECT_EQ(num_compare(&a, &b), c.cmp);
        EXPECT_EQ(op_less(&a, &b), c.cmp < 0);
        EXPECT_EQ(op_greater(&a, &b), c.cmp > 0);
    }
    // Strings compare by their numeric interpretation under < and >.
    mval s10 = text_val("10"), s9 = text_val("9");
    EXPECT_FALSE(op_less(&s10, &s9));
    EXPECT_TRUE(op_greater(&s10, &s9));
    // op_follows compares bytes, so "10" does not follow "9" because '1' is below '9', the
    // opposite of the numeric answer above.
    EXPECT_FALSE(op_follows(&s10, &s9));
}

TEST_F(ArithTest, ContainsAndFollows) {
    struct Case {
        const char* a;
        const char* b;
        int contains;
        int follows;
    } cases[] = {
        {"abc", "", 1, 1},     {"", "", 1, 0},       {"abc", "bc", 1, 0},   {"abc", "cb", 0, 0},
        {"aab", "ab", 1, 0},   {"abc", "ab", 1, 1},  {"ab", "abc", 0, 0},   {"ab", "ab", 1, 0},
        {"b", "abc", 0, 1},    {"abab", "abb", 0, 0}, {"\xff", "a", 0, 1},  {"a", "\xff", 0, 0},
        {"xyzxyzq", "xyzq", 1, 1},
    };
    // The empty string is contained in everything, itself included, and equal strings do not
    // follow each other. "\xff" follows "a", so bytes compare as unsigned. "xyzxyzq" contains
    // "xyzq" only from its fourth character, so a search must start again after a partial match.
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.a) + " / " + c.b);
        mval a = text_val(c.a), b = text_val(c.b);
        EXPECT_EQ(op_contains(&a, &b), c.contains);
        EXPECT_EQ(op_follows(&a, &b), c.follows);
    }
    // Numbers take part by their canonic text.
    mval n = num("12.5"), s = text_val("2."), t = text_val("12.50");
    EXPECT_TRUE(op_contains(&n, &s));
    EXPECT_TRUE(op_follows(&t, &n));
    mval none;
    none.set_none();
    EXPECT_EQ(error_of([&] { op_follows(&none, &s); }), std::make_pair(5, 12));
}

TEST_F(ArithTest, BuiltInCollation) {
    struct Case {
        mval a;
        mval b;
        int after;
    } cases[] = {
        {num("1"), text_val(""), 1},
        {text_val(""), num("-5"), 0},
        {text_val(""), text_val(""), 0},
        {text_val("a"), num("1"), 1},
        {num("10"), num("9"), 1},
        {text_val("10"), text_val("9"), 1},   // canonic numbers collate numerically
        {text_val("01"), text_val("9"), 1},   // "01" is a string: after every number
        {text_val("9"), text_val("01"), 0},
        {text_val("-1"), text_val(""), 1},
        {text_val("b"), text_val("a"), 1},
        {num("1.5"), text_val("1.5"), 0},
        {text_val(".5"), text_val("-.5"), 1},
        {text_val("1E2"), num("1000"), 1},   // not canonic: a string
        {num("-1E63"), num("-2"), 0},
    };
    // With no collation routine set the order is the empty string, then canonic numbers by value,
    // then all other strings. Strings such as "01" and "1E2" are not canonic and so sort after the
    // numbers.
    for (const Case& c : cases) {
        SCOPED_TRACE(text_of(c.a) + " ]] " + text_of(c.b));
        EXPECT_EQ(op_sorts_after(&c.a, &c.b), c.after);
    }
}

// Stands in for the engine's DO-from-other-code service.
struct SortsCall {
    std::string label, routine;
    uint16_t count = 0;
    std::string first, second;
    int calls = 0;
    mval answer;
};
// A global because the hook is a plain function that gets no pointer to the test's own data.
SortsCall g_sorts;

int fake_domumps(mval* result, const char* label, size_t label_len, const char* routine,
                 size_t routine_len, void* parmtab) {
    g_sorts.calls++;
    g_sorts.label.assign(label, label_len);
    g_sorts.routine.assign(routine, routine_len);
    std::memcpy(&g_sorts.count, parmtab, 2);
    // The table holds a 2-byte count at its start and the argument values from offset 8. The
    // arguments are recorded as text during the call, because the table is released from the
    // string stack before op_sorts_after returns.
    const mval* entries = reinterpret_cast<const mval*>(static_cast<char*>(parmtab) + 8);
    g_sorts.first = text_of(entries[0]);
    g_sorts.second = text_of(entries[1]);
    *result = g_sorts.answer;
    return 1;
}

TEST_F(ArithTest, SortsAfterCallsTheCollationRoutine) {
    sorts_domumps = fake_domumps;
    g_sorts = SortsCall{};
    g_sorts.answer.set_int(7);
    mval a = text_val("x"), b = num("12");
    char* before = stap;
    // The routine's answer 7 comes back as 1: op_sorts_after reduces any nonzero answer to a truth
    // value. The checks further down do the same with 0 and with the string "1".
    EXPECT_EQ(op_sorts_after(&a, &b), 1);
    EXPECT_EQ(stap, before);  // the parameter table is released
    EXPECT_EQ(g_sorts.calls, 1);
    EXPECT_EQ(g_sorts.label, "SORTS");
    EXPECT_EQ(g_sorts.routine, "%zvkops");
    EXPECT_EQ(g_sorts.count, 2);
    EXPECT_EQ(g_sorts.first, "x");
    EXPECT_EQ(g_sorts.second, "12");
    g_sorts.answer.set_int(0);
    EXPECT_EQ(op_sorts_after(&a, &b), 0);
    g_sorts.answer = text_val("1");
    EXPECT_EQ(op_sorts_after(&a, &b), 1);
}

void fake_obj_text(mval* out, const mval* obj) {
    (void)obj;
    *out = text_val("42");
}

TEST_F(ArithTest, ValueEquality) {
    mval a = num("1"), b = text_val("1");
    EXPECT_TRUE(val_equal(&a, &b));
    a = num("1.5");
    b = num("15E-1");
    EXPECT_TRUE(val_equal(&a, &b));
    b = text_val("1.50");
    EXPECT_FALSE(val_equal(&a, &b));

    mval o1, o2;
    o1.set_none();
    o1.type = MV_OBJ;
    // Made-up addresses serve as object handles. Two objects are equal when their handles are, and
    // the comparison must not read through them.
    o1.str = reinterpret_cast<char*>(0x1000);
    o2 = o1;
    EXPECT_TRUE(val_equal(&o1, &o2));
    o2.str = reinterpret_cast<char*>(0x2000);
    EXPECT_FALSE(val_equal(&o1, &o2));

    mval n42 = num("42");
    // Comparing an object with a number needs the object's text. Without a hook to supply it this
    // is error 5,12; with the hook below the text "42" equals the number. A copy is passed so that
    // o1 still holds the object afterwards.
    EXPECT_EQ(error_of([&] { mval o = o1; val_equal(&o, &n42); }), std::make_pair(5, 12));
    obj_text_hook = fake_obj_text;
    mval o = o1;
    EXPECT_TRUE(val_equal(&o, &n42));

    mval none;
    none.set_none();
    EXPECT_EQ(error_of([&] { val_equal(&none, &a); }), std::make_pair(5, 12));
}

TEST_F(ArithTest, Concatenation) {
    mval acc = text_val("abc");
    char* base = stap;
    // A chain needs its first part at the top of the string stack, with stap just past it, so that
    // later parts can be added directly behind it.
    concat_start(&acc);
    EXPECT_EQ(acc.str, base);  // a literal is copied to the top
    EXPECT_EQ(stap, base + 3);

    mval lit = text_val("de");
    concat_append(&acc, &lit);
    // An operand that its fetch wrote at the top is not copied again.
    mval n = num("-1.5"), ntext;
    num_to_str(&n, &ntext);
    EXPECT_EQ(ntext.str, acc.str + acc.len);
    // The text already starts where the chain ends, so appending only has to extend the length by
    // its four bytes.
    concat_append(&acc, &ntext);
    EXPECT_EQ(std::string(acc.str, acc.len), "abcde-1.5");
    EXPECT_EQ(stap, acc.str + acc.len);
    EXPECT_EQ(acc.flags, MF_STORE_STAP);

    // An operand that leaves other data above the chain: the data is dropped.
    stap_push_bytes("junk", 4);
    mval tail = text_val("!");
    concat_append(&acc, &tail);
    EXPECT_EQ(std::string(acc.str, acc.len), "abcde-1.5!");
    EXPECT_EQ(stap, acc.str + acc.len);

    // A first operand already at the top is used where it lies.
    char* p = stap_push_bytes("xy", 2);
    mval top;
    top.set_str(p, 2);
    concat_start(&top);
    EXPECT_EQ(top.str, p);
}

TEST_F(ArithTest, ConcatenationLimits) {
    // 40000 + 25535 = 65535 is the longest string allowed. The next byte raises error 5,0, whose
    // extra text gives the length that was asked for. It is caught by hand because error_of gives
    // only the class and code.
    static std::vector<char> big(40000, 'z');
    mval acc;
    acc.set_str(big.data(), 40000, MF_STORE_DATA);
    concat_start(&acc);
    mval more;
    more.set_str(big.data(), 25535, MF_STORE_DATA);
    concat_append(&acc, &more);
    EXPECT_EQ(acc.len, 65535);
    mval one = text_val("z");
    try {
        concat_append(&acc, &one);
        FAIL() << "no error";
    } catch (const MError& e) {
        EXPECT_EQ(e.cls, 5);
        EXPECT_EQ(e.code, 0);
        EXPECT_EQ(e.extra, "65536");
    }

    stap = area_;
    // The second limit is stack space, independent of string length: "abcdef" takes 6 of the 10
    // bytes, and 5 more do not fit in the remaining 4.
    stap_limit = area_ + 10;
    acc = text_val("abcdef");
    concat_start(&acc);
    mval tail = text_val("12345");
    EXPECT_EQ(error_of([&] { concat_append(&acc, &tail); }), std::make_pair(6, 5));
}

TEST_F(ArithTest, ConcatenationInPlace) {
    char block[16] = "abc";
    mval second = text_val("def"), out;
    // The third argument is the room behind the used bytes, here 16 - 3 = 13, not the size of the
    // whole block. The second string is written into the block itself and out points there. With
    // room for only 2 of its 3 bytes the call returns false.
    ASSERT_TRUE(concat_in_place(block, 3, sizeof block - 3, &second, &out));
    EXPECT_EQ(out.str, block);
    EXPECT_EQ(std::string(out.str, out.len), "abcdef");
    EXPECT_EQ(out.flags & MF_STORE_MASK, MF_STORE_DATA);
    EXPECT_FALSE(concat_in_place(block, 3, 2, &second, &out));
}

}  // namespace
