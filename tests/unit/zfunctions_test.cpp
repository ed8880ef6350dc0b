// The byte-level cores of the $Z functions: bit strings, $ZBOOLEAN,
// $ZHEX, the check sums of every $ZCRC mode, the date of a $HOROLOG day,
// $ZDATE with its two-digit-year rule, the clock offsets, the locale texts,
// and that routine %HOROLOG compiles cleanly.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "engine/commands/commands.h"
#include "engine/compiler/compiler.h"
#include "engine/functions/functions.h"
#include "engine/levels/levels.h"
#include "engine/locals/locals.h"
#include "engine/routines/routine.h"
#include "job_fixture.h"

using namespace zvk;

namespace {

// Keeps the low eight bits of each value. The first value becomes the first byte, which holds the
// highest bit positions in the bit string tests.
std::vector<uint8_t> bytes(std::initializer_list<int> v) {
    std::vector<uint8_t> b;
    for (int x : v) b.push_back(uint8_t(x));
    return b;
}

// ---- bit strings ----------------------------------------------------------------------

TEST(BitStrings, PositionsCountFromTheLowBitOfTheLastByte) {
    const auto s = bytes({0x80, 0x01});   // bit 16 and bit 1 set
    // Two bytes give positions 1 to 16. Position 0, 17 and negative positions must yield -1, which
    // keeps "no such bit" apart from a clear bit's 0.
    struct { int64_t i; int want; } cases[] = {
        {1, 1}, {2, 0}, {8, 0}, {9, 0}, {15, 0}, {16, 1}, {0, -1}, {17, -1}, {-5, -1},
    };
    for (auto& c : cases) EXPECT_EQ(bits_get(s.data(), s.size(), c.i), c.want) << c.i;
    // With a length of 0 even position 1 lies outside the string, although the pointer still leads
    // to real bytes.
    EXPECT_EQ(bits_get(s.data(), 0, 1), -1);
}

TEST(BitStrings, SetCountAndFind) {
    auto s = bytes({0x00, 0x00, 0x00});
    // Position 24 is the top bit of the first of three bytes, hence 0x80. Position 3 is the third
    // bit from the right in the last byte, hence 0x04.
    bits_put(s.data(), s.size(), 24, 1);
    bits_put(s.data(), s.size(), 3, 1);
    EXPECT_EQ(s, bytes({0x80, 0x00, 0x04}));
    bits_put(s.data(), s.size(), 3, 0);
    EXPECT_EQ(s, bytes({0x80, 0x00, 0x00}));
    EXPECT_EQ(bits_count(s.data(), s.size(), 1), 1);
    // Both counts cover the whole string, so they add up to its 24 bits: one set and 23 clear.
    EXPECT_EQ(bits_count(s.data(), s.size(), 0), 23);

    // The found position plus one; whole bytes of the other value skipped.
    struct { int v; int64_t from; int64_t want; } finds[] = {
        {1, 1, 25}, {1, 24, 25}, {1, 25, 0}, {0, 1, 2}, {0, 24, 0}, {0, 0, 0}, {1, -1, 0},
    };
    // The start position is itself examined: with only bit 24 set, a search for 1 from 24 gives
    // 25. Passing that result back as the next start continues the search, and 25 is past the end,
    // so it gives 0. A start of 0 or below also gives 0.
    for (auto& f : finds) EXPECT_EQ(bits_find(s.data(), s.size(), f.v, f.from), f.want) << f.v << "," << f.from;
    const auto ones = bytes({0xFF, 0xFF, 0xFE});
    // Only bit 1 is clear in FF FF FE, so the search for 0 from 1 gives 2. Starting from 2 leaves
    // nothing but set bits and gives 0.
    EXPECT_EQ(bits_find(ones.data(), ones.size(), 0, 1), 2);
    EXPECT_EQ(bits_find(ones.data(), ones.size(), 0, 2), 0);
    EXPECT_EQ(bits_find(ones.data(), 0, 1, 1), 0);
}

TEST(BitStrings, CombineAlignsTheLastBytesAndKeepsTheFirstLength) {
    auto a = bytes({0xFF, 0xFF});
    const auto b = bytes({0x0F});
    // Operation 0 is AND. The single byte 0F meets the last FF and leaves 0F, while the first FF
    // has no partner and stays as it is; treating the missing byte as zero would clear it.
    bits_combine(a.data(), a.size(), b.data(), b.size(), 0);
    EXPECT_EQ(a, bytes({0xFF, 0x0F}));
    auto c = bytes({0x01});
    const auto d = bytes({0xF0, 0x10});
    // Operation 1 is OR. Here the second operand is the longer one: 01 meets 10 and gives 11, and
    // the leading F0 is dropped because the result keeps one byte.
    bits_combine(c.data(), c.size(), d.data(), d.size(), 1);
    EXPECT_EQ(c, bytes({0x11}));
    auto e = bytes({0x0F, 0x0F});
    const auto f = bytes({0xFF, 0xFF});
    // Operation 2 is exclusive OR, so 0F against FF gives F0 in both bytes.
    bits_combine(e.data(), e.size(), f.data(), f.size(), 2);
    EXPECT_EQ(e, bytes({0xF0, 0xF0}));
}

TEST(ZBoolean, EverySixteenOperationsOnOneByte) {
    // a = 0b1100, b = 0b1010: the result's low nibble is the truth table.
    const uint8_t want[16] = {0x00, 0x08, 0x04, 0x0C, 0x02, 0x0A, 0x06, 0x0E,
                              0xF1, 0xF9, 0xF5, 0xFD, 0xF3, 0xFB, 0xF7, 0xFF};
    for (int op = 0; op < 16; ++op) {
        uint8_t a = 0x0C;
        const uint8_t b = 0x0A;
        zboolean_bytes(&a, 1, &b, 1, op + 32);   // only the low four bits count
        EXPECT_EQ(a, want[op]) << op;
    }
}

TEST(ZBoolean, BRepeatsFromItsStartAndEmptyBChangesNothing) {
    auto a = bytes({1, 2, 3, 4, 5});
    const auto b = bytes({0x10, 0x20});
    // Operation 7 is OR. The bytes of b are used in turn as 10, 20, 10, 20, 10, so the third byte
    // becomes 03 | 10 = 13.
    zboolean_bytes(a.data(), a.size(), b.data(), b.size(), 7);
    EXPECT_EQ(a, bytes({0x11, 0x22, 0x13, 0x24, 0x15}));
    // Operation 0 would turn every byte to zero if b had any bytes, so the unchanged result shows
    // that an empty b stops the operation altogether.
    zboolean_bytes(a.data(), a.size(), b.data(), 0, 0);
    EXPECT_EQ(a, bytes({0x11, 0x22, 0x13, 0x24, 0x15}));
}

// ---- $ZHEX and $ZCRC ------------------------------------------------------------------

TEST(ZHex, ParsesUpToTheFirstOtherCharacterIn32Bits) {
    // Digits are read as hexadecimal even when they look decimal: "255" is 2*256 + 5*16 + 5 = 597.
    // Nine digits keep only the low 32 bits, so "123456789" gives 0x23456789, and leading zeros do
    // no harm. Text without a leading hex digit gives 0.
    struct { const char* text; int32_t want; } cases[] = {
        {"ff", 255}, {"FF", 255}, {"1G", 1}, {"G1", 0}, {"", 0}, {"255", 597},
        {"FFFFFFFF", -1}, {"80000000", INT32_MIN}, {"123456789", 591751049}, {"0000000000a", 10},
    };
    for (auto& c : cases) EXPECT_EQ(zhex_parse(c.text, std::strlen(c.text)), c.want) << c.text;
}

TEST(ZCrc, CheckValuesOfEveryMode) {
    const char* check = "123456789";
    const auto* s = reinterpret_cast<const uint8_t*>(check);
    // An empty argument list tests the mode's defaults. The first argument sets the start value,
    // and mode 2 takes the polynomial as a second one. For mode 32 an argument of 0 is not the
    // same as none: the two rows give different sums.
    struct { int32_t mode; std::vector<int32_t> args; int32_t want; } cases[] = {
        {0, {}, 0x31},                                   // XOR of the bytes
        {7, {}, 0x31},
        {1, {}, 477},                                    // sum of the bytes
        {2, {}, 0xFEE8},                                 // MSB first, poly 8005, init 0
        {2, {0xFFFF}, 0xAEE7},
        {2, {0, 0x1021}, 0x31C3},
        {2, {-1, 0x1021}, 0x29B1},                       // init taken in 16 bits
        {5, {}, 0x2189},                                 // reflected 8408
        {5, {0xFFFF}, 0x6F91},
        {6, {}, 0xBB3D},                                 // reflected A001
        {16, {}, 0xBB3D},
        {6, {0xFFFF}, 0x4B37},
        {32, {}, 0x765E7680},                            // register starts at 0, result inverted
        {32, {0}, int32_t(0xFC891918u)},
    };
    for (auto& c : cases) {
        int32_t r = 0;
        ASSERT_TRUE(zcrc_compute(s, 9, c.mode, c.args.data(), int(c.args.size()), &r)) << c.mode;
        EXPECT_EQ(r, c.want) << "mode " << c.mode << " args " << c.args.size();
    }
    int32_t r = 0;
    // With no bytes to process, the zero register is merely inverted, which gives all ones, or -1
    // as a signed number.
    ASSERT_TRUE(zcrc_compute(s, 0, 32, nullptr, 0, &r));
    EXPECT_EQ(r, -1);
}

TEST(ZCrc, XorModeEqualsTheXorOfTheBytes) {
    const auto s = bytes({0x12, 0x34, 0xFF, 0x00, 0x81});
    int32_t r = 0;
    ASSERT_TRUE(zcrc_compute(s.data(), s.size(), 0, nullptr, 0, &r));
    // The zero byte is left out of the expected value because it changes nothing: 12 ^ 34 = 26, 26
    // ^ FF = D9, D9 ^ 81 = 58.
    EXPECT_EQ(r, 0x12 ^ 0x34 ^ 0xFF ^ 0x81);
}

TEST(ZCrc, RefusesUnknownModesAndSurplusArguments) {
    const uint8_t s[1] = {'a'};
    const int32_t args[3] = {0, 0, 0};
    // The first four rows are unknown modes. The others pass one argument more than the mode
    // takes: modes 0, 1 and 7 take none, mode 2 takes two, and modes 5, 6, 16 and 32 take one.
    struct { int32_t mode; int nargs; } bad[] = {
        {3, 0}, {-1, 0}, {4, 0}, {33, 0}, {0, 1}, {7, 1}, {1, 1}, {2, 3}, {5, 2}, {6, 2}, {16, 2}, {32, 2},
    };
    int32_t r;
    for (auto& b : bad) EXPECT_FALSE(zcrc_compute(s, 1, b.mode, args, b.nargs, &r)) << b.mode << "/" << b.nargs;
}

// ---- dates --------------------------------------------------------------------------

// Days from 1 January 1970 of a Gregorian date: an independent reckoning to
// check the unit counting against.
int64_t days_from_civil(int64_t y, int m, int d) {
    // January and February count as months of the year before, so that the leap day falls at the
    // end of the shifted year and needs no special case.
    y -= m <= 2;
    // Integer division truncates towards zero, so a negative year is first lowered by 399 to land
    // in the right 400-year era.
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const int64_t yoe = y - era * 400;
    // The factor 153/5 spreads the 30 and 31 day months counted from March. For 1 January the
    // month index is 10, and (1530 + 2) / 5 = 306 days have passed since 1 March.
    const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // An era has 146097 days, and 719468 moves the origin to 1970. For 1 January 1970: 4 * 146097
    // + 135080 - 719468 = 0.
    return era * 146097 + doe - 719468;
}

TEST(HorologDate, KnownDays) {
    // The weekday runs from 1 for Sunday to 7 for Saturday, and the day of the year starts at 1.
    // Day 0 is 31 December 1840.
    struct { int64_t h; int y, m, d, yday, wday; } cases[] = {
        {1, 1841, 1, 1, 1, 6},          // a Friday
        {0, 1840, 12, 31, 366, 5},
        {1155, 1844, 2, 29, 60, 5},
        {21608, 1900, 2, 28, 59, 4},
        {21609, 1900, 3, 1, 60, 5},     // 1900 has no 29 February
        {47117, 1970, 1, 1, 1, 5},
        {58074, 2000, 1, 1, 1, 7},
        {58133, 2000, 2, 29, 60, 3},
        {58439, 2000, 12, 31, 366, 1},
        {94658, 2100, 3, 1, 60, 2},
        {131123, 2200, 1, 1, 1, 4},
        {-672045, 1, 1, 1, 1, 2},
    };
    for (auto& c : cases) {
        date_rec r{};
        ASSERT_TRUE(horolog_date(c.h, &r)) << c.h;
        EXPECT_EQ(r.year, c.y) << c.h;
        EXPECT_EQ(r.month, c.m) << c.h;
        EXPECT_EQ(r.day, c.d) << c.h;
        EXPECT_EQ(r.yday, c.yday) << c.h;
        EXPECT_EQ(r.wday, c.wday) << c.h;
    }
    date_rec r{};
    // Day -672045 is 1 January of year 1, the earliest date accepted; the day before it must be
    // refused.
    EXPECT_FALSE(horolog_date(-672046, &r));
}

TEST(HorologDate, AgreesWithTheCivilCalendarOverCenturies) {
    // Every day from year 1 to beyond 2500, and the day of the year counted
    // from 1 January.
    for (int64_t h = -672045; h < 240000; ++h) {
        date_rec r{};
        ASSERT_TRUE(horolog_date(h, &r));
        // Day 47117 is 1 January 1970, so adding it turns the independent count into a $HOROLOG
        // day. ASSERT ends the test at the first mismatch instead of reporting up to 912045 days.
        ASSERT_EQ(days_from_civil(r.year, r.month, r.day) + 47117, h) << h;
        ASSERT_EQ(days_from_civil(r.year, 1, 1) + 47117 + r.yday - 1, h) << h;
    }
}

TEST(ZDate, LayoutsAndTheTwoDigitYear) {
    const int64_t today = 67000;   // a day of 2024
    // Form 0 puts the month first, form 2 spells it out and form 3 puts the day first, as
    // "01/03/1900" for 1 March shows. The year flag and the option bit each force four digits on
    // their own.
    struct { int32_t h, f, y; uint16_t opts; const char* want; } cases[] = {
        {1, 0, 0, 0, "01/01/1841"},        // another century than today: all digits
        {58074, 0, 0, 0, "01/01/00"},
        {58074, 1, 0, 0, "01/01/00"},
        {58074, 2, 1, 0, "01 JAN 2000"},   // year flag
        {58074, 3, 0, 2, "01/01/2000"},    // job option bit 0x0002
        {21609, 3, 1, 0, "01/03/1900"},
        {21608, 2, 0, 0, "28 FEB 1900"},
        {0, 0, 0, 0, "12/31/1840"},
        {-7, 0, 0, 0, "12/31/1840"},       // below 0 counts as 0
        {58133, 2, 0, 0, "29 FEB 00"},
        {94658, 2, 0, 0, "01 MAR 2100"},
        {131182, 2, 0, 0, "01 MAR 2200"},
        {131183, 0, 0, 0, "03/02/2200"},
        {58439, 2, 0, 0, "31 DEC 00"},
    };
    for (auto& c : cases) {
        char out[32];
        int n = zdate_text(c.h, c.f, c.y, today, c.opts, out);
        ASSERT_GT(n, 0) << c.h;
        EXPECT_EQ(std::string(out, size_t(n)), c.want) << c.h << "," << c.f;
    }
    char out[32];
    // Forms 0 to 3 are used above; the neighbours on both sides, 4 and -1, are refused with -1
    // rather than a length.
    EXPECT_EQ(zdate_text(1, 4, 0, today, 0, out), -1);
    EXPECT_EQ(zdate_text(1, -1, 0, today, 0, out), -1);
}

TEST(ZDate, TwoDigitsOnlyInTodaysRangeAndNeverFrom2200) {
    // The rows sit on both sides of a century's first day: 21550 is 1 January 1900, 58074 is 1
    // January 2000 and 94599 is 1 January 2100. Moving today by one day changes how the same date
    // is shown.
    struct { int64_t today; int32_t h; const char* want; } cases[] = {
        {21549, 21549, "12/31/99"},          // 1899 seen in the 1800s
        {21550, 21549, "12/31/1899"},
        {21550, 58073, "12/31/99"},          // 1999 seen in the 1900s
        {58074, 58073, "12/31/1999"},
        {94599, 94599, "01/01/00"},          // 2100 seen in the 2100s
        {131123, 131123, "01/01/2200"},      // from 2200 always all digits
        {131122, 131122, "12/31/99"},
    };
    for (auto& c : cases) {
        char out[32];
        int n = zdate_text(c.h, 0, 0, c.today, 0, out);
        EXPECT_EQ(std::string(out, size_t(n)), c.want) << c.today << "/" << c.h;
    }
}

TEST(Horolog, OffsetsCarryTheSecondsIntoTheDay) {
    // The seconds must end in 0 to 86399, with whole days carried downwards for negative sums. In
    // the fifth row -172801 is -3 days plus 86399 seconds, so 60000 - 1 - 3 = 59996.
    struct { int64_t cd, cs, doff, soff, day, sec; } cases[] = {
        {60000, 0, 0, 172810, 60002, 10},
        {60000, 0, 0, -1, 59999, 86399},
        {60000, 86399, 0, 1, 60001, 0},
        {60000, 100, 5, -86400 * 3, 60002, 100},
        {60000, 0, -1, -172801, 59996, 86399},
        {60000, 5, 0, 0, 60000, 5},
    };
    for (auto& c : cases) {
        int64_t day, sec;
        horolog_with_offsets(c.cd, c.cs, c.doff, c.soff, &day, &sec);
        EXPECT_EQ(day, c.day) << c.soff;
        EXPECT_EQ(sec, c.sec) << c.soff;
    }
}

// ---- locale texts ----------------------------------------------------------------------

class LocaleTexts : public ::testing::Test {
protected:
    void SetUp() override {
        const char* old = std::getenv("LC_ALL");
        had_ = old != nullptr;
        // The text is copied because a later setenv may invalidate the pointer that getenv
        // returned. The separate flag tells an unset variable from one set to an empty text.
        if (had_) saved_ = old;
        setenv("LC_ALL", "C", 1);
        // The reload must follow the change of LC_ALL, here and in TearDown, so that the locale
        // texts match the environment now in force.
        locale_time_reload();
    }
    void TearDown() override {
        if (had_) setenv("LC_ALL", saved_.c_str(), 1);
        else unsetenv("LC_ALL");
        locale_time_reload();
    }
    static std::string date(int64_t h, int form) {
        date_rec d{};
        EXPECT_TRUE(horolog_date(h, &d));
        char out[kLocaleTextMax];
        int n = locale_date_text(d, form, out);
        return n < 0 ? "<refused>" : std::string(out, size_t(n));
    }
    static std::string time(int64_t s, int form) {
        char out[kLocaleTextMax];
        int n = locale_time_text(s, form, out);
        return n < 0 ? "<refused>" : std::string(out, size_t(n));
    }
private:
    bool had_ = false;
    std::string saved_;
};

TEST_F(LocaleTexts, LongAndShortDatesOfTheCLocale) {
    EXPECT_EQ(date(1, -1), "Friday January 1 1841");
    // The short form shows two year digits even for 1841, unlike $ZDATE, which writes the year in
    // full outside today's century.
    EXPECT_EQ(date(1, -2), "01/01/41");
    EXPECT_EQ(date(58133, -1), "Tuesday February 29 2000");
    EXPECT_EQ(date(58133, -2), "02/29/00");
    EXPECT_EQ(date(1, 0), "<refused>");
}

TEST_F(LocaleTexts, TimesWithAndWithoutSecondsRefusingADayOrMore) {
    EXPECT_EQ(time(0, -1), "00:00:00");
    EXPECT_EQ(time(3661, -1), "01:01:01");
    EXPECT_EQ(time(3661, -2), "01:01");
    EXPECT_EQ(time(86399, -1), "23:59:59");
    // A day has 86400 seconds, so 86399 is the last time accepted. Negative seconds and form -3
    // are refused as well.
    EXPECT_EQ(time(86400, -1), "<refused>");
    EXPECT_EQ(time(-1, -2), "<refused>");
    EXPECT_EQ(time(60, -3), "<refused>");
}

// ---- routine %HOROLOG ------------------------------------------------------------------

class HorologRoutine : public zvk::test::JobFixture {
protected:
    void TearDown() override {
        // Locals and routine state are released while the job is still set up, before the base
        // class tears it down.
        lvn_kill_all(&job_);
        rtn_state_free(&job_);
        JobFixture::TearDown();
    }
    static std::vector<std::string> source() {
        std::string here = __FILE__;   // [root/]tests/unit/zfunctions_test.cpp
        // The last match is taken, so a directory of the same name higher up does no harm. A
        // relative path that starts with "tests/unit/" gives an empty root, and the file is then
        // sought from the working directory.
        std::string root = here.substr(0, here.rfind("tests/unit/"));
        std::ifstream in(root + "resources/routines/%HOROLOG.m");
        EXPECT_TRUE(in.good());
        std::vector<std::string> lines;
        std::string line;
        while (std::getline(in, line)) lines.push_back(line);
        return lines;
    }
};

// Every line of the routine compiles without an error word: the engine
// calls FMTDATE and FMTTIME once routines can be loaded.
TEST_F(HorologRoutine, CompilesWithoutErrors) {
    // The check itself finds an error word.
    {
        // The parenthesis after $E is never closed. Without this failing line, the loop below
        // could pass merely because errors are not reported at all.
        const std::string bad = "S R=R_$E(F,P";
        cmp_begin(stap, stap_limit, nullptr, nullptr);
        cmp_set_origin(bad.data(), 0, 1);
        cmp_line_prefix(bad.data(), int32_t(bad.size()), 0, 0);
        int32_t eline = 0, epos = 0;
        ASSERT_TRUE(cmp_error_pos(&eline, &epos));
    }
    int prev_level = 0;
    unsigned prev_flags = 0;
    int lines = 0;
    std::vector<std::string> labels;
    for (const std::string& line : source()) {
        size_t tab = line.find('\t');
        ASSERT_NE(tab, std::string::npos) << line;
        std::string label = line.substr(0, tab);
        std::string code = line.substr(tab + 1);
        // The formal list is cut off at the parenthesis; with none, find returns npos and the
        // whole label is kept.
        if (!label.empty()) labels.push_back(label.substr(0, label.find('(')));
        char* out = stap;
        // Every line is compiled to the same place, overwriting the one before, since only the
        // error position is looked at.
        cmp_begin(out, stap_limit, nullptr, nullptr);
        cmp_set_origin(code.data(), 0, lines + 1);
        if (label.find('(') != std::string::npos) cmp_formals(label.data(), label.size());
        // The level and flags of one line are handed to the next, so the lines must be compiled in
        // file order.
        prev_level = cmp_line_prefix(code.data(), int32_t(code.size()), prev_level, prev_flags);
        prev_flags = cmp_line_flags();
        int32_t eline = 0, epos = 0;
        EXPECT_FALSE(cmp_error_pos(&eline, &epos)) << line << " at " << epos;
        ++lines;
    }
    // Guards against a loop that passes because few or no lines were read.
    EXPECT_GT(lines, 20);
    for (const char* want : {"%HOROLOG", "FMTDATE", "FMTTIME", "RUN", "TWO"})
        EXPECT_NE(std::find(labels.begin(), labels.end(), want), labels.end()) << want;
}

// The labels that $ZHL calls, run from the routine buffer with the
// arguments $ZHL passes.
TEST_F(HorologRoutine, FormatsDatesAndTimes) {
    levels_init();
    for (const std::string& line : source()) rtn_insert(line.data(), line.size());
    // The date arguments are year, month, day, day of the year and weekday, numbered as in
    // date_rec. A backslash makes the next letter literal. 45296 seconds is 12:34:56, and 90061.7
    // gives hour 25 because hours do not wrap and the fraction is dropped.
    struct { const char* call; const char* want; } cases[] = {
        {"$$FMTDATE(\"DDDD, MMMM D, YYYY\",2000,1,1,1,7)", "Saturday, January 1, 2000"},
        {"$$FMTDATE(\"YY-MM-DD DDD MMM JJJ J\",2000,2,29,60,3)", "00-02-29 Tue Feb 060 60"},
        {"$$FMTDATE(\"M/D/YYY \\Y\\M\\D x\",1841,1,1,1,6)", "1/1/1841 YMD x"},
        {"$$FMTTIME(\"HH:MM:SS h P p\",45296)", "12:34:56 12 PM pm"},
        {"$$FMTTIME(\"hh:MM P\",30)", "12:00 AM"},
        {"$$FMTTIME(\"H M S\",90061.7)", "25 1 1"},
        {"$$FMTTIME(\"\",5)", ""},
    };
    for (auto& c : cases) EXPECT_EQ(direct(std::string("W ") + c.call), c.want) << c.call;
}

}  // namespace
