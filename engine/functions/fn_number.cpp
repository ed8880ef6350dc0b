// The number-formatting functions $FNUMBER and $JUSTIFY with decimals, and
// $RANDOM with its generator.
#include <cstring>

#include "base/arith.h"
#include "engine/functions/fn_internal.h"
#include "engine/job/job.h"
#include "engine/vm/vm.h"
#include "base/values.h"

namespace zvk::fn {

namespace {

// A number's canonic text split into its parts; the parts point into the
// text on the string stack.
struct NumParts {
    bool negative = false;
    const char* int_digits = nullptr;   // empty for a value below 1
    size_t int_len = 0;
    const char* frac_digits = nullptr;
    size_t frac_len = 0;
};

NumParts split_canonic(const mval& text) {
    NumParts p;
    const char* s = text.str;
    size_t n = text.len;
    size_t i = 0;
    if (i < n && s[i] == '-') {
        p.negative = true;
        ++i;
    }
    p.int_digits = s + i;
    while (i < n && s[i] != '.') ++i;
    p.int_len = size_t(s + i - p.int_digits);
    if (i < n) {
        p.frac_digits = s + i + 1;
        p.frac_len = n - i - 1;
    }
    return p;
}

// Rounds a decimal that has fraction digits half away from zero at d
// fraction digits, by adding 5 x 10^-(d+1) with its sign.
void round_at(mval* x, int32_t d) {
    if (x->type != MV_DEC || x->u.r.exp() >= 0) return;
    mreal half;
    half.set(5, -(d + 1), x->u.r.neg());
    mreal_add(&x->u.r, &half);
}

bool is_negative(const mval& x) {
    if (x.type == MV_INT) return x.u.i < 0;
    return x.u.r.neg() && x.u.r.mant() != 0;
}

bool is_zero(const mval& x) { return x.type == MV_INT ? x.u.i == 0 : x.u.r.mant() == 0; }

// The canonic text of the number x on the string stack.
mval canonic_text(const mval& x) {
    stap_need(96);
    mval t;
    num_to_str(&x, &t);
    return t;
}

// Writes n copies of c at d; returns the end.
char* fill(char* d, char c, size_t n) {
    std::memset(d, c, n);
    return d + n;
}

char* copy(char* d, const char* s, size_t n) {
    if (n) std::memcpy(d, s, n);
    return d + n;
}

// The result of `total` bytes is checked against the longest string and
// the string stack before it is written.
char* result_area(size_t total) {
    if (total > 65535) err_raise(err::MXSTR_5_0, long(total));
    return stap_push(total);
}

}  // namespace

// $JUSTIFY(x, n, d).  x is compiled as text and taken as a number here.
void fn_justify3(uint16_t, mval* out) {
    mval x;
    opnd_val(&x);
    if (x.type == MV_STR) {
        mval s = x;
        str_to_num(s.str, s.len, &x);
    }
    x.flags = 0;
    int32_t n = opnd_int();
    int32_t d = opnd_int();
    if (n < 0) n = 0;
    if (d < 0) err_raise(err::MINUS_5_3);
    if (d > 60) err_raise(err::MXNUM_5_4);
    round_at(&x, d);
    const mval text = canonic_text(x);
    const NumParts p = split_canonic(text);
    const size_t int_len = p.int_len ? p.int_len : 1;
    // A result that would read -0 reads 0.
    const bool minus = p.negative && !(d == 0 && p.int_len == 0);
    size_t body = (minus ? 1 : 0) + int_len + (d > 0 ? 1 + size_t(d) : 0);
    size_t pad = size_t(n) > body ? size_t(n) - body : 0;
    char* start = result_area(pad + body);
    char* w = fill(start, ' ', pad);
    if (minus) *w++ = '-';
    w = p.int_len ? copy(w, p.int_digits, p.int_len) : fill(w, '0', 1);
    if (d > 0) {
        *w++ = '.';
        size_t keep = p.frac_len < size_t(d) ? p.frac_len : size_t(d);
        w = copy(w, p.frac_digits, keep);
        w = fill(w, '0', size_t(d) - keep);
    }
    // The canonic text below the result is no longer needed.
    size_t len = size_t(w - start);
    if (start > text.str) {
        std::memmove(text.str, start, len);
        start = text.str;
    }
    stap = start + len;
    out->set_str(start, uint16_t(len), MF_STORE_STAP);
}

// $FNUMBER(x, code[, d]); bits 8-15 give the argument count.
void fn_fnumber(uint16_t w, mval* out) {
    mval x, code;
    opnd_num(&x);
    opnd_str(&code);
    const bool has_d = (w >> 8) == 3;
    int32_t d = has_d ? opnd_int() : 0;
    bool plus = false, commas = false, no_minus = false, paren = false, trailing = false;
    for (uint16_t i = 0; i < code.len; ++i) {
        switch (code.str[i]) {
        case '+': plus = true; break;
        case ',': commas = true; break;
        case '-': no_minus = true; break;
        case 'P': case 'p': paren = true; break;
        case 'T': case 't': trailing = true; break;
        default: err_raise(err::SYNTX_5_12);
        }
    }
    if (paren && (plus || no_minus || trailing)) err_raise(err::SYNTX_5_22);
    if (has_d && d < 0) err_raise(err::MINUS_5_3);
    if (has_d && d < 63) round_at(&x, d);

    const mval text = canonic_text(x);
    const NumParts p = split_canonic(text);
    const size_t int_len = p.int_len ? p.int_len : 1;
    const size_t groups = commas ? (int_len - 1) / 3 : 0;
    // Fraction digits written: exactly d when given (none for 0), else as
    // the canonic text has them.
    const size_t frac_len = has_d ? size_t(d) : p.frac_len;
    const bool point = frac_len > 0;
    const bool negative = is_negative(x);
    // A negative value laid out as a plain 0 takes no sign.
    const bool zero_text = !point && p.int_len == 0;
    const bool show_negative = negative && !zero_text;
    const bool positive = !negative && !is_zero(x);

    size_t digits = int_len + groups + (point ? 1 + frac_len : 0);
    char lead = 0, tail = 0;   // one sign character before and after, 0 for none
    if (paren) {
        lead = show_negative ? '(' : ' ';
        tail = show_negative ? ')' : ' ';
    } else if (trailing) {
        tail = show_negative ? (no_minus ? ' ' : '-') : (positive && plus ? '+' : ' ');
    } else if (show_negative) {
        lead = no_minus ? 0 : '-';
    } else if (positive && plus) {
        lead = '+';
    }
    size_t total = digits + (lead ? 1 : 0) + (tail ? 1 : 0);
    char* start = result_area(total);
    char* o = start;
    if (lead) *o++ = lead;
    if (p.int_len == 0) {
        *o++ = '0';
    } else {
        for (size_t i = 0; i < p.int_len; ++i) {
            if (commas && i > 0 && (p.int_len - i) % 3 == 0) *o++ = ',';
            *o++ = p.int_digits[i];
        }
    }
    if (point) {
        *o++ = '.';
        size_t keep = p.frac_len < frac_len ? p.frac_len : frac_len;
        o = copy(o, p.frac_digits, keep);
        o = fill(o, '0', frac_len - keep);
    }
    if (tail) *o++ = tail;
    std::memmove(text.str, start, total);
    stap = text.str + total;
    out->set_str(text.str, uint16_t(total), MF_STORE_STAP);
}

// ---- $RANDOM ---------------------------------------------------------------------------

namespace {
// Used while the job's own seed is 0.
uint32_t engine_seed = 123456789u;
constexpr uint32_t kRandMul = 0xBB40E62Du;   // 3141592621
constexpr uint32_t kRandAdd = 0x361962E9u;   // 907633385
}  // namespace

void fn_random(uint16_t, mval* out) {
    mval x;
    opnd_num(&x);
    int32_t n = x.type == MV_INT ? x.u.i : dec_to_int(&x.u.r);
    if (n < 1) err_raise(err::SYNTX_5_23);
    uint32_t next;
    if (cur_job && cur_job->seed != 0) {
        next = cur_job->seed * kRandMul + kRandAdd;
        cur_job->seed = next ? next : kRandAdd;   // the job's seed never becomes 0
    } else {
        next = engine_seed * kRandMul + kRandAdd;
        engine_seed = next;
    }
    // (next / 2^32) x n in decimals, fraction digits dropped.
    mval q, scale, factor;
    mreal r;
    r.set(next, 0, false);
    q.set_dec(r);
    r.set(uint64_t(1) << 32, 0, false);
    scale.set_dec(r);
    mreal_div(&q, &scale);
    if (q.type != MV_DEC) return out->set_int(0);
    r.set(uint64_t(n), 0, false);
    factor.set_dec(r);
    mreal_mul(&q, &factor);
    out->set_int(q.type == MV_DEC ? dec_to_int(&q.u.r) : q.u.i);
}

}  // namespace zvk::fn
