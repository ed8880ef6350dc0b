// $ZZVK codes without engine state: byte orders (20, 21, 32), packed
// three-letter names (23, 24), character-set texts (50-56), the two fixed
// tables (70, 71) and the date text conversion (72-74).
#include <array>
#include <cmath>
#include <cstring>

#include "base/values.h"
#include "engine/functions/zzvk.h"

namespace zvk::zzvk {

namespace {

void unsigned_result(mval* out, uint32_t v) { address_result(out, v); }

// The next argument as a 32-bit word: integer part of -2^31 .. 2^32 - 1
// (negative numbers give their two's complement); others raise (5,12).
uint32_t arg_word(ZArgs& a) {
    mval v = a.arg_val();
    val_to_num(&v);
    if (v.type == MV_INT) return uint32_t(v.u.i);
    double d = std::trunc(num_to_double(&v));
    if (d < -2147483648.0 || d > 4294967295.0) bad_value();
    return d < 0 ? uint32_t(int32_t(d)) : uint32_t(d);
}

}  // namespace

// ---- byte orders and packed names -----------------------------------------------------

void z_bytes_value(ZArgs& a, mval* out) {
    mval t = a.arg_text();
    if (t.len > 4) bad_value();
    uint32_t v = 0;
    for (uint16_t i = 0; i < t.len; ++i) v = v << 8 | uint8_t(t.str[i]);
    unsigned_result(out, v);
}

void z_bytes_of(ZArgs& a, mval* out) {
    uint32_t n = arg_word(a);
    int32_t count = in_range(a.arg_int(), 0, 4);
    char b[4] = {char(n >> 24), char(n >> 16), char(n >> 8), char(n)};
    text_result(out, b + 4 - count, size_t(count));
}

void z_pack_name(ZArgs& a, mval* out) {
    mval t = a.arg_text();
    if (t.len != 3) bad_value();
    auto f = [&](int i) { return int32_t(uint8_t(t.str[i]) & 31); };
    int_result(out, f(0) << 11 | f(1) << 6 | f(2) << 1);
}

void z_unpack_name(ZArgs& a, mval* out) {
    int32_t n = in_range(a.arg_int(), 0, 65535);
    char b[3] = {char((n >> 11 & 31) + 64), char((n >> 6 & 31) + 64), char((n >> 1 & 31) + 64)};
    text_result(out, b, 3);
}

void z_swap_bytes(ZArgs& a, mval* out) {
    uint32_t n = arg_word(a);
    int32_t size = a.left() ? a.arg_int() : 4;
    if (size == 4) return unsigned_result(out, __builtin_bswap32(n));
    if (size != 2) bad_value();
    unsigned_result(out, (n & 0xFFFF0000u) | (n & 0xFFu) << 8 | (n >> 8 & 0xFFu));
}

// ---- character sets -------------------------------------------------------------------

namespace {

struct Charset {
    const char* name;
    int32_t number;
};

// The names code 55 knows; code 56 answers with kCharsetNames.
constexpr std::array<Charset, 8> kCharsets = {{
    {"SHIFT-JIS", 1}, {"JIS", 2}, {"EUC", 3}, {"UTF-8", 4},
    {"UCS-2", 5}, {"UNICODE", 5}, {"SBCS", 6}, {"TRANSPARENT", 6},
}};
constexpr std::array<const char*, 7> kCharsetNames = {
    "", "SHIFT-JIS", "JIS", "EUC", "UTF-8", "UNICODE", "SBCS",
};

}  // namespace

// Codes 50-53 take the text, 54 the text and a character set it does not use.
void z_text_same(ZArgs& a, mval* out) {
    mval t = a.arg_text();
    if (a.left()) a.arg_text();
    *out = t;
}

void z_charset_number(ZArgs& a, mval* out) {
    mval t = a.arg_text();
    char up[16];
    if (t.len < sizeof up) {
        upcase_copy(t.str, t.len, up);
        for (const Charset& c : kCharsets)
            if (std::strlen(c.name) == t.len && std::memcmp(c.name, up, t.len) == 0)
                return int_result(out, c.number);
    }
    int_result(out, -1);
}

void z_charset_name(ZArgs& a, mval* out) {
    int32_t n = a.arg_int();
    const char* name = n >= 1 && n < int32_t(kCharsetNames.size()) ? kCharsetNames[size_t(n)] : "";
    text_result(out, name, std::strlen(name));
}

// ---- the fixed tables -----------------------------------------------------------------

namespace {

constexpr std::array<uint8_t, 48> kTableA = {   // n = 2 .. 49
    1, 1, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 1, 0, 0, 1, 1, 0, 1, 0,
    1, 0, 1, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1,
};
constexpr std::array<uint8_t, 41> kTableB = {   // n = 8 .. 48
    9,  9,  10, 11, 12, 13, 14, 7,  16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28,
    29, 30, 31, 31, 33, 34, 35, 36, 37, 38, 37, 38, 37, 38, 37, 38, 37, 38, 37, 38,
};

}  // namespace

void z_table_a(ZArgs& a, mval* out) {
    int32_t n = a.arg_int();
    int_result(out, n >= 2 && n <= 49 ? kTableA[size_t(n - 2)] : 0);
}

void z_table_b(ZArgs& a, mval* out) {
    int32_t n = a.arg_int();
    int_result(out, n >= 8 && n <= 48 ? kTableB[size_t(n - 8)] : n);
}

// ---- date texts -----------------------------------------------------------------------

namespace {

// What the last code 72 found; codes 73 and 74 report it.
struct LastDate {
    int32_t weekday = 0;
    int32_t seconds = 0;
};
LastDate last_date;

bool leap_year(int32_t year) { return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0); }

// Days from 31 December 1840 (day 0) to 31 December of the year before.
int32_t days_before_year(int32_t year) {
    int32_t y = year - 1;   // whole years since 1840 passed
    auto leaps_to = [](int32_t to) { return to / 4 - to / 100 + to / 400; };
    return (y - 1840) * 365 + leaps_to(y) - leaps_to(1840);
}

constexpr std::array<int32_t, 12> kMonthDays = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};

}  // namespace

// The text is YYYMMDD.HHMMSS with YYY the year less 1700: the result is the
// day number of $HOROLOG (1 = 1 January 1841).  Leap years follow the
// Gregorian rule (1900 and 2100 are not leap years).
void z_date_day(ZArgs& a, mval* out) {
    mval t = a.arg_text();
    const char* s = t.str;
    size_t n = t.len;
    auto digits = [&](size_t from, size_t count) {
        return from < n ? digits_value(s + from, n - from, count) : 0;
    };
    int32_t date = digits(0, 7);
    int32_t month = digits(3, 2), day = digits(5, 2);
    last_date.seconds = digits(8, 2) * 3600 + digits(10, 2) * 60 + digits(12, 2);
    if (date < 1410000) {
        last_date.weekday = -1;
        return int_result(out, 0);
    }
    if (month > 12) bad_value();
    int32_t year = date / 10000 + 1700;
    int32_t result = days_before_year(year);
    bool zero_part = month == 0 || day == 0;
    if (zero_part) result += 1;
    for (int32_t m = 1; m < month; ++m) result += kMonthDays[size_t(m - 1)] + (m == 2 && leap_year(year));
    result += day;
    last_date.weekday = zero_part ? 0 : (result + 4) % 7 + 1;
    int_result(out, result);
}

void z_date_weekday(ZArgs&, mval* out) { int_result(out, last_date.weekday); }

void z_date_seconds(ZArgs&, mval* out) { int_result(out, last_date.seconds); }

}  // namespace zvk::zzvk
