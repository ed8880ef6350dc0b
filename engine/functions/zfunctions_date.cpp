// Dates and times: $HOROLOG and $ZHL with the job's clock offsets, the
// Gregorian date of a $HOROLOG day, $ZDATE, the locale texts of dates and
// times, and the call of the M formatting routine %HOROLOG.
#include <cstring>
#include <ctime>

#include "base/errors.h"
#include "engine/job/job.h"
#include "engine/vm/vm.h"
#include "engine/job/jobs.h"
#include "base/stringstack.h"
#include "base/values.h"
#include "engine/functions/functions.h"
#include "engine/functions/zfunctions_internal.h"
#include "platform/host_locale.h"

namespace zvk {

// ---- clock ---------------------------------------------------------------------------

void horolog_with_offsets(int64_t clock_day, int64_t clock_sec, int64_t day_off, int64_t sec_off,
                          int64_t* day, int64_t* sec) {
    int64_t d = clock_day + day_off;
    int64_t s = clock_sec + sec_off;
    // One day less for every 86400 the sum lies below 0, one more for every
    // 86400 it reaches; the same as the one-day steps, in one division.
    int64_t carry = s / 86400;
    s %= 86400;
    if (s < 0) {
        s += 86400;
        --carry;
    }
    *day = d + carry;
    *sec = s;
}

void horolog_current(int64_t* day, int64_t* sec) {
    horolog_refresh();
    const job_rec* j = cur_job;
    horolog_with_offsets(horolog_day, horolog_sec, j ? j->horoffs[0] : 0, j ? j->horoffs[1] : 0, day, sec);
}

namespace {

// Decimal text of a signed 64-bit number ending at end; returns its start.
char* i64_text(int64_t v, char* end) {
    uint64_t u = v < 0 ? 0 - uint64_t(v) : uint64_t(v);
    do {
        *--end = char('0' + u % 10);
        u /= 10;
    } while (u);
    if (v < 0) *--end = '-';
    return end;
}

char* two_digits(int v, char* p) {
    p[0] = char('0' + v / 10 % 10);
    p[1] = char('0' + v % 10);
    return p + 2;
}

// "day,seconds" (and ",0" when asked) on the string stack.
void horolog_text(mval* out, bool third) {
    int64_t day, sec;
    horolog_current(&day, &sec);
    char buf[48];
    char* end = buf + sizeof buf;
    char* p = end;
    if (third) {
        *--p = '0';
        *--p = ',';
    }
    p = i64_text(sec, p);
    *--p = ',';
    p = i64_text(day, p);
    size_t n = size_t(end - p);
    out->set_str(stap_push_bytes(p, n), uint16_t(n), 0);
}

}  // namespace

void horolog_value(mval* out) { horolog_text(out, false); }

// ---- Gregorian date of a day number ----------------------------------------------------

bool horolog_date(int64_t h, date_rec* out) {
    int64_t d = h + 672046;
    if (d < 1) return false;
    static constexpr int64_t kUnits[4] = {146097, 36524, 1461, 365};
    int64_t q[4];
    for (int k = 0; k < 4; ++k) {
        const int64_t unit = kUnits[k];
        // The last 100-year unit of 400 years and the last year of 4 are a
        // day longer: they take everything beyond three units.
        if ((k == 1 || k == 3) && d > 3 * unit) {
            q[k] = 3;
            d -= 3 * unit;
            continue;
        }
        q[k] = d / unit;
        d %= unit;
        if (d == 0) {
            d = unit;
            --q[k];
        }
    }
    int64_t year = 400 * q[0] + 100 * q[1] + 4 * q[2] + q[3] + 1;
    if (year > INT32_MAX) return false;
    bool leap = q[3] == 3 && (q[2] != 24 || q[1] == 3);
    out->year = int32_t(year);
    out->yday = int32_t(d);
    // Month lengths January to November; December takes what remains.
    static constexpr char kMonths[] = "18101011010";
    int month = 1;
    int64_t left = d;
    for (int k = 0; k < 11; ++k) {
        int len = kMonths[k] == '8' ? (leap ? 29 : 28) : kMonths[k] - 18;
        if (left <= len) break;
        left -= len;
        ++month;
    }
    out->month = month;
    out->day = int32_t(left);
    int64_t w = (h + 4) % 7;
    if (w < 0) w += 7;
    out->wday = int32_t(w + 1);
    return true;
}

// ---- $ZDATE ---------------------------------------------------------------------------

namespace {

// The four 100-year ranges in which a two-digit year is unambiguous.
int century_range(int64_t h) {
    if (h < 21550) return 0;
    if (h <= 58073) return 1;
    if (h <= 94598) return 2;
    if (h <= 131122) return 3;
    return 4;
}

}  // namespace

int zdate_text(int32_t h32, int32_t f, int32_t y, int64_t today, uint16_t jobopts, char* out) {
    if (f != 0 && f != 1 && f != 2 && f != 3) return -1;
    int64_t h = h32 < 0 ? 0 : h32;
    // A four-year cycle from 1841; the days after 28 February of 1900, 2100
    // and 2200 move up by one so that those years have no 29 February.
    int64_t n = h;
    if (n > 21608) ++n;
    if (n > 94658) ++n;
    if (n > 131183) ++n;
    int64_t cycles, r;
    if (n >= 1) {
        cycles = (n - 1) / 1461;
        r = (n - 1) % 1461;
    } else {   // day 0: 31 December 1840
        cycles = -1;
        r = 1460;
    }
    int yo = r < 365 ? 0 : r < 730 ? 1 : r < 1095 ? 2 : 3;
    int64_t year = 1841 + 4 * cycles + yo;
    int doy = int(r - 365 * yo);
    static constexpr int kLen[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    int month = 0;
    for (; month < 11; ++month) {
        int len = kLen[month] + (month == 1 && yo == 3 ? 1 : 0);
        if (doy < len) break;
        doy -= len;
    }
    int day = doy + 1;
    bool two = h < 131123 && century_range(h) == century_range(today) && !(y & 1) && !(jobopts & JO_FOUR_DIGIT_YEAR);

    char ybuf[24];
    char* yend = ybuf + sizeof ybuf;
    char* ys = two ? two_digits(int(year % 100), yend - 2) - 2 : i64_text(year, yend);
    size_t ylen = size_t(yend - ys);
    char* p = out;
    static constexpr char kNames[] = "JANFEBMARAPRMAYJUNJULAUGSEPOCTNOVDEC";
    switch (f) {
    case 0:
    case 1:
        p = two_digits(month + 1, p);
        *p++ = '/';
        p = two_digits(day, p);
        *p++ = '/';
        break;
    case 2:
        p = two_digits(day, p);
        *p++ = ' ';
        std::memcpy(p, kNames + 3 * month, 3);
        p += 3;
        *p++ = ' ';
        break;
    default:
        p = two_digits(day, p);
        *p++ = '/';
        p = two_digits(month + 1, p);
        *p++ = '/';
        break;
    }
    std::memcpy(p, ys, ylen);
    p += ylen;
    return int(p - out);
}

// ---- locale texts --------------------------------------------------------------------

namespace {

// Appends text to a format buffer; false when it would not fit.
struct FmtBuf {
    char text[96];
    size_t len = 0;
    bool add(const char* p, size_t n) {
        if (len + n >= sizeof text) return false;
        std::memcpy(text + len, p, n);
        len += n;
        text[len] = 0;
        return true;
    }
};

bool is_time_conv(char c) {
    return c == 'H' || c == 'I' || c == 'M' || c == 'S' || c == 'p' || c == 'P' || c == 'r' ||
           c == 'R' || c == 'T' || c == 'X' || c == 'Z' || c == 'z' || c == 'k' || c == 'l' || c == 's';
}

// The long date format: the locale's full date-and-time format with the
// time parts left out and the abbreviated day and month names written in
// full; a fixed month-day-year form where the locale gives none.
const char* long_date_format(FmtBuf* fb) {
    const char* src = host_time_format(time_format_item::date_and_time_full);
    if (!src || !*src) return "%A, %B %-e, %Y";
    fb->len = 0;
    fb->text[0] = 0;
    bool any_date = false;
    for (const char* p = src; *p;) {
        if (*p != '%') {
            if (!fb->add(p, 1)) return "%A, %B %-e, %Y";
            ++p;
            continue;
        }
        const char* conv = p + 1;
        while (*conv && std::strchr("-_0^#EO", *conv)) ++conv;   // flags and modifiers
        char c = *conv;
        if (!c) break;
        const char* next = conv + 1;
        if (is_time_conv(c)) {
            // Drop the part and the blank or separator run after it.
            while (*next == ' ' || *next == ':' || *next == '.') ++next;
            p = next;
            continue;
        }
        const char* rep = nullptr;
        switch (c) {
        case 'a': rep = "%A"; break;
        case 'b':
        case 'h': rep = "%B"; break;
        case 'e': rep = "%-e"; break;
        case 'y': rep = "%Y"; break;
        default: break;
        }
        bool ok = rep ? fb->add(rep, std::strlen(rep)) : fb->add(p, size_t(next - p));
        if (!ok) return "%A, %B %-e, %Y";
        any_date = any_date || c == 'd' || c == 'e' || c == 'D' || c == 'F' || c == 'x';
        p = next;
    }
    while (fb->len > 0 && (fb->text[fb->len - 1] == ' ' || fb->text[fb->len - 1] == ','))
        fb->text[--fb->len] = 0;
    if (!any_date) return "%A, %B %-e, %Y";
    return fb->text;
}

// The time format without seconds: the locale's time format with its
// seconds part and the separator before it removed.
const char* short_time_format(FmtBuf* fb) {
    const char* src = host_time_format(time_format_item::time);
    if (!src || !*src) return "%H:%M";
    FmtBuf expanded;
    for (const char* p = src; *p; ++p) {
        const char* rep = nullptr;
        if (p[0] == '%' && p[1] == 'r') rep = host_time_format(time_format_item::time_am_pm);
        else if (p[0] == '%' && p[1] == 'T') rep = "%H:%M:%S";
        if (rep) {
            if (!rep || !*rep) rep = "%I:%M:%S %p";
            if (!expanded.add(rep, std::strlen(rep))) return "%H:%M";
            ++p;
        } else if (!expanded.add(p, 1)) {
            return "%H:%M";
        }
    }
    fb->len = 0;
    fb->text[0] = 0;
    const char* s = expanded.text;
    for (size_t k = 0; k < expanded.len; ++k) {
        if (s[k] == '%' && k + 1 < expanded.len && s[k + 1] == 'S') {
            if (fb->len > 0 && (fb->text[fb->len - 1] == ':' || fb->text[fb->len - 1] == '.')) {
                fb->text[--fb->len] = 0;
            } else {
                // A unit written after the seconds goes with them.
                while (k + 2 < expanded.len && s[k + 2] != ' ' && s[k + 2] != '%') ++k;
                while (fb->len > 0 && fb->text[fb->len - 1] == ' ') fb->text[--fb->len] = 0;
            }
            ++k;
            continue;
        }
        if (s[k] == '%' && k + 1 < expanded.len) {
            if (!fb->add(s + k, 2)) return "%H:%M";
            ++k;
            continue;
        }
        if (!fb->add(s + k, 1)) return "%H:%M";
    }
    return fb->text;
}

int format_tm(const char* fmt, const struct tm& tm, char* out) {
    char buf[kLocaleTextMax + 1];
    size_t n = host_format_time(buf, sizeof buf, fmt, tm);
    if (n == 0 || n > kLocaleTextMax) return -1;
    std::memcpy(out, buf, n);
    return int(n);
}

}  // namespace

int locale_date_text(const date_rec& d, int form, char* out) {
    if (form != -1 && form != -2) return -1;
    struct tm tm = {};
    tm.tm_year = d.year - 1900;
    tm.tm_mon = d.month - 1;
    tm.tm_mday = d.day;
    tm.tm_yday = d.yday - 1;
    tm.tm_wday = d.wday - 1;
    FmtBuf fb;
    const char* fmt = form == -1 ? long_date_format(&fb) : host_time_format(time_format_item::date);
    if (!fmt || !*fmt) fmt = "%m/%d/%y";
    return format_tm(fmt, tm, out);
}

int locale_time_text(int64_t seconds, int form, char* out) {
    if (form != -1 && form != -2) return -1;
    // Hours are not reduced to a day: a time of 24 hours or more, like a
    // negative one, is refused.
    if (seconds < 0 || seconds >= 86400) return -1;
    struct tm tm = {};
    tm.tm_hour = int(seconds / 3600);
    tm.tm_min = int(seconds / 60 % 60);
    tm.tm_sec = int(seconds % 60);
    tm.tm_mday = 1;
    FmtBuf fb;
    const char* fmt = form == -1 ? host_time_format(time_format_item::time) : short_time_format(&fb);
    if (!fmt || !*fmt) fmt = form == -1 ? "%H:%M:%S" : "%H:%M";
    return format_tm(fmt, tm, out);
}

void locale_time_reload() { host_time_locale_reload(); }

// ---- operator-table entries -----------------------------------------------------------

namespace zfn {

namespace {

[[noreturn]] void bad_argument() { err_raise(err::SYNTX_5_12); }

// The value of an extrinsic FMTDATE or FMTTIME of %HOROLOG as text on the
// string stack.
void call_formatter(const char* label, size_t label_len, const mval* args, int nargs, mval* out) {
    if (!zfn_hook.domumps) err_raise(err::NOPGM_4_3);
    char* base = stap;
    stap_align8();
    char* table = stap_push(8 + size_t(nargs) * sizeof(mval));
    std::memset(table, 0, 8);
    uint16_t count = uint16_t(nargs);
    std::memcpy(table, &count, 2);
    std::memcpy(table + 8, args, size_t(nargs) * sizeof(mval));
    mval result;
    result.set_none();
    zfn_hook.domumps(&result, label, label_len, kHorologRoutine, sizeof kHorologRoutine - 1, table);
    if (result.type == MV_NONE) err_raise(err::UNDEF_4_32, 0);
    if (result.type != MV_STR) val_to_str(&result);
    // The value may lie in what the call pushed (released again) or in a
    // variable of the finished level: it is moved down to the top of the
    // caller's string stack before anything else is pushed.
    stap = base;
    stap_need(result.len);
    if (result.len) std::memmove(stap, result.str, result.len);
    out->set_str(stap, result.len, 0);
    stap += result.len;
}

void copy_result(const char* text, int n, mval* out) {
    if (n < 0) bad_argument();
    out->set_str(stap_push_bytes(text, size_t(n)), uint16_t(n), 0);
}

// -1 or -2 from a numeric format argument; 0 for anything else.
int numeric_form(const mval& f) {
    if (f.type == MV_INT) return f.u.i == -1 || f.u.i == -2 ? f.u.i : 0;
    if (f.type == MV_DEC) {
        double d = num_to_double(&f);
        return d == -1.0 ? -1 : d == -2.0 ? -2 : 0;
    }
    return 0;
}

}  // namespace

// $HOROLOG (no arguments) and $ZHL(k[, f[, v]]).
void horolog_entry(uint16_t word, mval* out) {
    unsigned n = word >> 8;
    if (n == 0) return horolog_text(out, false);
    int32_t k = opnd_int();
    mval f, v;
    bool has_f = n >= 2, has_v = n >= 3;
    if (has_f) opnd_val(&f);
    if (has_v) opnd_num(&v);
    if (k < -2 || k > 2) bad_argument();
    if (k == 0) return horolog_text(out, true);
    if (!has_f) bad_argument();
    int64_t day, sec;
    if (k == 1 || k == -1) {
        if (has_v) day = v.type == MV_INT ? v.u.i : dec_to_int(&v.u.r);
        else horolog_current(&day, &sec);
        date_rec d;
        if (!horolog_date(day, &d)) bad_argument();
        if (f.type == MV_STR) {
            mval args[6];
            args[0] = f;
            args[1].set_int(d.year);
            args[2].set_int(d.month);
            args[3].set_int(d.day);
            args[4].set_int(d.yday);
            args[5].set_int(d.wday);
            return call_formatter(kFmtDateLabel, sizeof kFmtDateLabel - 1, args, 6, out);
        }
        int form = numeric_form(f);
        if (!form) bad_argument();
        char text[kLocaleTextMax];
        return copy_result(text, locale_date_text(d, form, text), out);
    }
    if (has_v) sec = v.type == MV_INT ? v.u.i : dec_to_int(&v.u.r);
    else horolog_current(&day, &sec);
    if (f.type == MV_STR) {
        mval args[2];
        args[0] = f;
        if (has_v) args[1] = v;
        else args[1].set_int(int32_t(sec));
        return call_formatter(kFmtTimeLabel, sizeof kFmtTimeLabel - 1, args, 2, out);
    }
    int form = numeric_form(f);
    if (!form) bad_argument();
    char text[kLocaleTextMax];
    copy_result(text, locale_time_text(sec, form, text), out);
}

// $ZDATE(h[, f[, y]]).
void zdate_entry(uint16_t word, mval* out) {
    unsigned n = word >> 8;
    int32_t h = opnd_int();
    int32_t f = n >= 2 ? opnd_int() : 0;
    int32_t y = n >= 3 ? opnd_int() : 0;
    horolog_refresh();
    int64_t today = int64_t(horolog_day) + (cur_job ? cur_job->horoffs[0] : 0);
    char text[32];
    int len = zdate_text(h, f, y, today, cur_job ? cur_job->jobopts : 0, text);
    copy_result(text, len, out);
}

}  // namespace zfn
}  // namespace zvk
