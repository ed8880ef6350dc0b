// M arithmetic on integers and decimals: the decimal kernels (add, multiply,
// divide), the arithmetic operators and exponentiation.
//
// Decimal results are never normalised: a product or quotient keeps the
// digits its algorithm produced, and an integer-valued decimal stays a
// decimal unless an operator says it is narrowed.
#include "base/arith.h"

#include <cmath>

#include "base/errors.h"
#include "base/stringstack.h"
#include "base/values.h"

namespace zvk {

namespace {

using u128 = unsigned __int128;
constexpr uint64_t kMaxMant = mreal::kMaxMant;

// Working form of a decimal: the exponent is kept as a plain int so that a
// result can be brought into range (or rejected) after it is formed.
struct Dec {
    uint64_t m;
    int e;
    bool neg;
};

[[noreturn]] void err_mxnum() { err_raise(err::MXNUM_5_4); }
[[noreturn]] void err_diver() { err_raise(err::DIVER_5_2); }

inline Dec dec_of(const mreal& r) { return Dec{r.mant(), r.exp(), r.neg()}; }

inline Dec dec_of_int(int32_t i) {
    return Dec{i < 0 ? uint64_t(-int64_t(i)) : uint64_t(i), 0, i < 0};
}

// Operands arrive as numbers; a string is given its numeric interpretation.
inline const mval* as_num(const mval* v, mval* tmp) {
    if (v->type == MV_INT || v->type == MV_DEC) return v;
    if (v->type == MV_STR) {
        str_to_num(v->str, v->len, tmp);
        return tmp;
    }
    err_raise(err::SYNTX_5_12);
}

inline Dec dec_of_num(const mval* v) { return v->type == MV_INT ? dec_of_int(v->u.i) : dec_of(v->u.r); }

inline void store_dec(mval* out, const Dec& d) {
    mreal r;
    r.set(d.m, d.e, d.neg);
    out->set_dec(r);
}

inline void store_dec(mreal* out, const Dec& d) { out->set(d.m, d.e, d.neg); }

// Number of decimal digits of a non-zero mantissa.
inline int digit_count(uint64_t m) {
    int n = 1;
    while (n < 20 && m >= pow10_u64[n]) ++n;
    return n;
}

// A := A + B on working decimals; the result has one exponent within the
// operands' range.  A sum that needs more than 56 bits loses its last digit;
// at exponent 63 it is out of range.
// The sum of two decimals of one exponent, as add_core forms it.
[[gnu::always_inline]] inline void add_same_exp(Dec& a, const Dec& b) {
    const whole_parts sum = signed_sum(a.m, a.neg, b.m, b.neg);
    uint64_t m = sum.m;
    bool neg = sum.neg;
    int e = a.e;
    if (m > kMaxMant) {
        if (e >= 63) err_mxnum();
        m /= 10;
        ++e;
    }
    a.m = m;
    a.e = e;
    a.neg = neg;
}

void add_core(Dec& a, Dec b) {
    if (a.e != b.e) {
        Dec* hi = a.e > b.e ? &a : &b;
        Dec* lo = a.e > b.e ? &b : &a;
        int n = hi->e - lo->e;
        int left = dec_scale_up(&hi->m, n);
        hi->e -= n - left;
        if (left != 0) {
            lo->m = dec_scale_down(lo->m, left, nullptr);
            lo->e += left;
        }
    }
    add_same_exp(a, b);
}

// Product of two mantissas reduced below 2^56 by dropping low decimal digits;
// returns the mantissa, adds the digits dropped to *e.
uint64_t mul_mant(uint64_t am, uint64_t bm, int* e) {
    u128 p = u128(am) * bm;
    if (p <= kMaxMant) return uint64_t(p);
    int k = 0;
    while (p >> 96) {
        p /= 1000000000u;
        k += 9;
    }
    while (uint32_t(p >> 64) > 39062u) {
        p /= 10000000u;
        k += 7;
    }
    while (p >> 64) {
        p /= 100u;
        k += 2;
    }
    uint64_t m = uint64_t(p);
    while (m > kMaxMant) {
        m /= 10;
        ++k;
    }
    *e += k;
    return m;
}

enum class Range { ok, over, zero };

// Brings a result's exponent into -64..63: below, low digits are dropped
// (truncation) until it is -64, and a result with no digit left is zero.
Range fit_range(Dec& d) {
    if (d.e > 63) return d.m == 0 ? Range::zero : Range::over;
    if (d.e < -64) {
        d.m = dec_scale_down(d.m, -64 - d.e, nullptr);
        d.e = -64;
        if (d.m == 0) return Range::zero;
    }
    return Range::ok;
}

// Product of two decimals with the exponent range applied: above 63 <MXNUM>;
// a product that vanishes below 1E-64 is zero with its sign and exponent
// field 0.
Dec mul_dec(const Dec& a, const Dec& b) {
    Dec r{0, a.e + b.e, a.neg != b.neg};
    r.m = mul_mant(a.m, b.m, &r.e);
    if (r.m == 0) {  // an exact zero is never out of range
        r.e = r.e > 63 ? 63 : (r.e < -64 ? -64 : r.e);
        return r;
    }
    switch (fit_range(r)) {
    case Range::over: err_mxnum();
    case Range::zero: r.m = 0; r.e = -64; break;
    case Range::ok: break;
    }
    return r;
}

// Quotient digits of am / bm (bm non-zero).  Returns the mantissa; *shift
// is the number of decimal places it was scaled by (the quotient's exponent
// is lowered by it).
//
// A divisor below 2^32 uses the long division of the operators: after the
// integer quotient, digits are added in steps of 6..1 chosen by the
// quotient's high word and dropped beyond (truncation).  A larger divisor
// gives the quotient with as many digits as fit below 2^56, rounded half up
// when `round` is set, else truncated.
uint64_t div_mant(uint64_t am, uint64_t bm, bool round, int* shift) {
    *shift = 0;
    if (am == 0) return 0;
    uint64_t q = am / bm;
    uint64_t r = am % bm;
    int s = 0;
    if (bm < (uint64_t(1) << 32)) {
        while (r != 0) {
            uint32_t h = uint32_t(q >> 32);
            int k;
            if (h < 16)
                k = 6;
            else if (h < 167)
                k = 5;
            else if (h < 1677)
                k = 4;
            else if (h < 16777)
                k = 3;
            else if (h < 167772)
                k = 2;
            else if (h < 1677721)
                k = 1;
            else
                break;
            uint64_t p = pow10_u64[k];
            uint64_t rr = r * p;  // r < 2^32, p <= 10^6
            q = q * p + rr / bm;
            r = rr % bm;
            s += k;
        }
        *shift = s;
        return q;
    }
    // Large divisor: the integer quotient is below 2^24.  Scale by 10^9
    // while that fits, then by the largest 10^k (k = 8..1) that fits; the
    // remainder carries the exact fraction along.
    for (;;) {
        u128 rr = u128(r) * 1000000000u;
        u128 nq = u128(q) * 1000000000u + rr / bm;
        if (nq > kMaxMant) break;
        q = uint64_t(nq);
        r = uint64_t(rr % bm);
        s += 9;
    }
    for (int k = 8; k >= 1; --k) {
        u128 rr = u128(r) * pow10_u64[k];
        u128 nq = u128(q) * pow10_u64[k] + rr / bm;
        if (nq > kMaxMant) continue;
        q = uint64_t(nq);
        r = uint64_t(rr % bm);
        s += k;
        break;
    }
    if (round && 2 * u128(r) >= bm) {
        ++q;
        if (q > kMaxMant) {  // 2^56: one digit fewer, rounded again
            q = 7205759403792794ull;
            --s;
        }
    }
    *shift = s;
    return q;
}

// A / B on working decimals, as for the division operator: <DIVER> for a
// zero divisor, <MXNUM> when exp(A) - exp(B) exceeds 63 or the quotient does.
// Returns false for a zero result (zero dividend or underflow).
bool div_dec(const Dec& a, const Dec& b, bool round, Dec* out) {
    if (b.m == 0) err_diver();
    if (a.m == 0) return false;
    int diff = a.e - b.e;
    if (diff > 63) err_mxnum();
    int s;
    Dec q{div_mant(a.m, b.m, round, &s), diff, a.neg != b.neg};
    q.e -= s;
    switch (fit_range(q)) {
    case Range::over: err_mxnum();
    case Range::zero: return false;
    case Range::ok: break;
    }
    *out = q;
    return true;
}

// Exact comparison of two magnitudes m1 x 10^e1 and m2 x 10^e2.
int cmp_mag(uint64_t m1, int e1, uint64_t m2, int e2) {
    if (m1 == 0 || m2 == 0) return (m1 != 0) - (m2 != 0);
    int o1 = digit_count(m1) + e1;
    int o2 = digit_count(m2) + e2;
    if (o1 != o2) return o1 < o2 ? -1 : 1;
    // Same order of magnitude: the exponents differ by at most 19.
    u128 x1 = m1, x2 = m2;
    if (e1 > e2)
        x1 *= pow10_u64[e1 - e2];
    else if (e2 > e1)
        x2 *= pow10_u64[e2 - e1];
    return (x1 > x2) - (x1 < x2);
}

inline int cmp_dec(const Dec& a, const Dec& b) {
    int sa = a.m == 0 ? 0 : (a.neg ? -1 : 1);
    int sb = b.m == 0 ? 0 : (b.neg ? -1 : 1);
    if (sa != sb) return sa < sb ? -1 : 1;
    if (sa == 0) return 0;
    int c = cmp_mag(a.m, a.e, b.m, b.e);
    return sa < 0 ? -c : c;
}

// 10^d mod m.
uint64_t pow10_mod(int d, uint64_t m) {
    uint64_t result = 1 % m;
    uint64_t base = 10 % m;
    while (d > 0) {
        if (d & 1) result = uint64_t(u128(result) * base % m);
        base = uint64_t(u128(base) * base % m);
        d >>= 1;
    }
    return result;
}

}  // namespace

// ---- decimal kernels ---------------------------------------------------------------------

int dec_scale_up(uint64_t* mant, int n) {
    uint64_t m = *mant;
    while (n >= 9 && m <= 72057594u) {
        m *= 1000000000u;
        n -= 9;
    }
    uint32_t h = uint32_t(m >> 32);
    uint32_t l = uint32_t(m);
    for (int k = n < 8 ? n : 8; k >= 1; --k) {
        bool fits;
        switch (k) {
        case 8: fits = h == 0 && l <= 720575940u; break;
        case 7: fits = h <= 1 && l <= 2910792107u; break;
        case 6: fits = h <= 16; break;
        case 5: fits = h <= 167; break;
        case 4: fits = h <= 1677; break;
        case 3: fits = h <= 16777; break;
        case 2: fits = h <= 167772; break;
        default: fits = h <= 1677721; break;
        }
        if (fits) {
            m *= pow10_u64[k];
            n -= k;
            break;
        }
    }
    *mant = m;
    return n;
}

void mreal_add(mreal* a, const mreal* b) {
    Dec x = dec_of(*a);
    add_core(x, dec_of(*b));
    store_dec(a, x);
}

// An integer given to the kernels is taken as the decimal of its value.
void mreal_mul(mval* a, const mval* b) { store_dec(a, mul_dec(dec_of_num(a), dec_of_num(b))); }

void mreal_div(mval* a, const mval* b) {
    Dec q;
    if (div_dec(dec_of_num(a), dec_of_num(b), true, &q))
        store_dec(a, q);
    else
        a->set_int(0);
}

int num_compare(const mval* a, const mval* b) {
    mval ta, tb;
    const mval* x = as_num(a, &ta);
    const mval* y = as_num(b, &tb);
    if (x->type == MV_INT && y->type == MV_INT) return (x->u.i > y->u.i) - (x->u.i < y->u.i);
    return cmp_dec(dec_of_num(x), dec_of_num(y));
}

// ---- arithmetic operators --------------------------------------------------------------------

void op_plus(const mval* a, mval* out) {
    mval t;
    const mval* x = as_num(a, &t);
    if (out != x) *out = *x;
    out->flags = 0;
}

void op_neg(const mval* a, mval* out) {
    mval t;
    const mval* x = as_num(a, &t);
    if (x->type == MV_INT) {
        int32_t i = x->u.i;
        if (i == INT32_MIN)
            store_dec(out, Dec{2147483648u, 0, false});
        else
            out->set_int(-i);
        return;
    }
    mreal r = x->u.r;
    r.hi ^= 0x80000000u;  // a zero may carry the sign; its text is still 0
    out->set_dec(r);
}

namespace {

void add_sub(const mval* a, const mval* b, mval* out, bool subtract) {
    mval ta, tb;
    const mval* x = as_num(a, &ta);
    const mval* y = as_num(b, &tb);
    if (x->type == MV_INT && y->type == MV_INT) {
        int64_t s = subtract ? int64_t(x->u.i) - y->u.i : int64_t(x->u.i) + y->u.i;
        if (s >= INT32_MIN && s <= INT32_MAX) {
            out->set_int(int32_t(s));
        } else {
            store_dec(out, Dec{uint64_t(s < 0 ? -s : s), 0, s < 0});
        }
        return;
    }
    Dec l = dec_of_num(x);
    Dec r = dec_of_num(y);
    if (subtract) r.neg = !r.neg;
    add_core(l, r);
    store_dec(out, l);
}

}  // namespace

void op_add(const mval* a, const mval* b, mval* out) { add_sub(a, b, out, false); }
void op_sub(const mval* a, const mval* b, mval* out) { add_sub(a, b, out, true); }

void op_mul(const mval* a, const mval* b, mval* out) {
    mval ta, tb;
    const mval* x = as_num(a, &ta);
    const mval* y = as_num(b, &tb);
    if (x->type == MV_INT && y->type == MV_INT) {
        int64_t p = int64_t(x->u.i) * y->u.i;
        if (p >= INT32_MIN && p <= INT32_MAX) {
            out->set_int(int32_t(p));
            return;
        }
        uint64_t m = uint64_t(p < 0 ? -p : p);
        int e = 0;
        while (m > kMaxMant) {
            m /= 10;
            ++e;
        }
        store_dec(out, Dec{m, e, p < 0});
        return;
    }
    store_dec(out, mul_dec(dec_of_num(x), dec_of_num(y)));
}

void op_div(const mval* a, const mval* b, mval* out) {
    mval ta, tb;
    const mval* x = as_num(a, &ta);
    const mval* y = as_num(b, &tb);
    if (x->type == MV_INT && y->type == MV_INT) {
        int32_t p = x->u.i, q = y->u.i;
        if (q == 0) err_diver();
        if (p == 0) {
            out->set_int(0);
            return;
        }
        if (p == INT32_MIN && q == -1) {
            store_dec(out, Dec{2147483648u, 0, false});
            return;
        }
        if (p % q == 0) {
            out->set_int(p / q);
            return;
        }
        Dec l = dec_of_int(p), r = dec_of_int(q);
        int s;
        uint64_t m = div_mant(l.m, r.m, true, &s);
        store_dec(out, Dec{m, -s, l.neg != r.neg});
        return;
    }
    Dec q;
    if (div_dec(dec_of_num(x), dec_of_num(y), true, &q))
        store_dec(out, q);
    else
        out->set_int(0);
}

void op_idiv(const mval* a, const mval* b, mval* out) {
    mval ta, tb;
    const mval* x = as_num(a, &ta);
    const mval* y = as_num(b, &tb);
    if (x->type == MV_INT && y->type == MV_INT) {
        int32_t p = x->u.i, q = y->u.i;
        if (q == 0) err_diver();
        if (p == INT32_MIN && q == -1) {
            store_dec(out, Dec{2147483648u, 0, false});
            return;
        }
        out->set_int(p / q);
        return;
    }
    Dec l = dec_of_num(x), r = dec_of_num(y);
    bool neg = l.neg != r.neg;
    // The quotient's digits are truncated, never rounded: a rounded quotient
    // could reach the next integer (2.99...95 read as 3).
    Dec q;
    if (!div_dec(l, r, false, &q)) {
        store_dec(out, Dec{0, 0, neg});
        return;
    }
    if (q.e < 0) {
        q.m = dec_scale_down(q.m, -q.e, nullptr);
        q.e = 0;
    }
    store_dec(out, q);
}

void op_mod(const mval* a, const mval* b, mval* out) {
    mval ta, tb;
    const mval* x = as_num(a, &ta);
    const mval* y = as_num(b, &tb);
    if (x->type == MV_INT && y->type == MV_INT) {
        int32_t p = x->u.i, q = y->u.i;
        if (q == 0) err_diver();
        if (p == 0) {
            out->set_int(0);
            return;
        }
        uint32_t ua = p < 0 ? 0u - uint32_t(p) : uint32_t(p);
        uint32_t ub = q < 0 ? 0u - uint32_t(q) : uint32_t(q);
        uint32_t r = ua % ub;
        int64_t v;
        if (q > 0)
            v = p > 0 ? int64_t(r) : (r ? int64_t(ub) - r : 0);
        else
            v = p > 0 ? (r ? int64_t(r) - int64_t(ub) : 0) : -int64_t(r);
        out->set_int(int32_t(v));
        return;
    }
    Dec l = dec_of_num(x), r = dec_of_num(y);
    if (r.m == 0) err_diver();
    if (l.m == 0) {
        out->set_int(0);
        return;
    }
    int diff = l.e - r.e;
    if (diff < -64 || diff > 63) err_mxnum();
    // The remainder |A| mod |B| is formed exactly on the mantissas, so the
    // result is right to the last digit and always has the divisor's sign.
    Dec rem{0, 0, l.neg};
    if (l.e >= r.e) {
        int d = l.e - r.e;
        // Whole numbers past the integer range come here often (a
        // remainder loop over large values): when A's mantissa scaled to
        // B's exponent fits in 64 bits, one machine remainder does.
        if (d < 20 && l.m <= UINT64_MAX / pow10_u64[d])
            rem.m = l.m * pow10_u64[d] % r.m;
        else
            rem.m = uint64_t(u128(l.m % r.m) * pow10_mod(d, r.m) % r.m);
        rem.e = r.e;
    } else {
        int d = r.e - l.e;
        rem.e = l.e;
        if (d >= 17) {
            rem.m = l.m;  // |B| >= 10^17 x 10^exp(A) > |A|
        } else {
            u128 bb = u128(r.m) * pow10_u64[d];
            rem.m = u128(l.m) < bb ? l.m : uint64_t(l.m % bb);
        }
    }
    if (rem.m == 0) {
        rem.neg = false;
    } else if (l.neg != r.neg) {
        add_core(rem, r);  // A mod B = B - (|A| mod |B|) with the signs differing
    }
    store_dec(out, rem);
}

void num_add(const mval* a, const mval* b, bool subtract, mval* out) {
    Dec l = dec_of_num(a), r = dec_of_num(b);
    if (subtract) r.neg = !r.neg;
    // Two integers (whose sum left the integer range) or two decimals of
    // one exponent need no scaling.
    if (l.e == r.e)
        add_same_exp(l, r);
    else
        add_core(l, r);
    store_dec(out, l);
}

namespace {

// A decimal holding an integer value within the 32-bit range becomes that
// integer (used for the exponent of **, so that (-2)**(1.5+1.5) is -8).
void narrow_integral(mval* v) {
    if (v->type != MV_DEC) return;
    const mreal& r = v->u.r;
    uint64_t m = r.mant();
    int e = r.exp();
    if (m == 0) {
        v->set_int(0);
        return;
    }
    if (e < 0) {
        bool inexact;
        m = dec_scale_down(m, -e, &inexact);
        if (inexact) return;
    } else if (e > 0) {
        if (e > 9 || m > (uint64_t(1) << 31) / pow10_u64[e]) return;
        m *= pow10_u64[e];
    }
    if (m > 2147483648u || (m == 2147483648u && !r.neg())) return;
    v->set_int(r.neg() ? int32_t(-int64_t(m)) : int32_t(m));
}

// Order of magnitude (digits before the point) of a working decimal.
inline int order_of(const Dec& d) { return d.m == 0 ? -1000 : digit_count(d.m) + d.e; }

[[noreturn]] void err_exper(int code) { err_raise_coded(5, code); }

}  // namespace

void op_pow(const mval* a_in, const mval* b_in, mval* out) {
    mval ta, tb;
    mval a = *as_num(a_in, &ta);
    mval b = *as_num(b_in, &tb);
    num_narrow(&a);
    narrow_integral(&b);
    if (a.type == MV_DEC && a.u.r.mant() == 0) a.set_int(0);  // a zero base is zero in any form

    if (b.type == MV_DEC) {
        double da = num_to_double(&a);
        double db = num_to_double(&b);
        if (da == 0 && db < 0) err_exper(18);
        if (da < 0) err_exper(19);
        char* mark = stap;
        mval r = *double_to_num(std::pow(da, db));
        stap = mark;
        num_narrow(&r);
        *out = r;
        return;
    }

    int32_t bi = b.u.i;
    bool neg_b = bi < 0;
    uint32_t ub = neg_b ? 0u - uint32_t(bi) : uint32_t(bi);
    Dec base;
    bool dec_mode;
    if (a.type == MV_INT) {
        int32_t ai = a.u.i;
        if (ai == 0) {
            if (bi <= 0) err_exper(18);
            out->set_int(0);
            return;
        }
        if (bi == 0) {
            out->set_int(1);
            return;
        }
        base = dec_of_int(ai);
        dec_mode = false;
    } else {
        if (bi == 0) {
            out->set_int(1);
            return;
        }
        base = dec_of(a.u.r);
        dec_mode = true;
    }
    bool neg_result = base.neg && (ub & 1);
    base.neg = false;

    // Binary powering from the lowest bit of B.  While the running power is
    // at most 46340 both stay integers (46340^2 fits 31 bits and R < P);
    // then both continue as decimals, each product truncated to 17 digits.
    // The exponent is kept unbounded here so that 1/R can still be formed
    // for a negative B; a value of more than 200 digits either way is past
    // every range.
    uint32_t p_int = uint32_t(base.m), r_int = 1;
    Dec p = base, r{1, 0, false};
    bool huge = false, tiny = false;
    for (;;) {
        if (!dec_mode && p_int > 46340u) {
            dec_mode = true;
            p = Dec{p_int, 0, false};
            r = Dec{r_int, 0, false};
        }
        if (ub & 1) {
            if (dec_mode) {
                int e = r.e + p.e;
                r.m = mul_mant(r.m, p.m, &e);
                r.e = e;
            } else {
                r_int *= p_int;
            }
        }
        ub >>= 1;
        if (ub == 0) break;
        if (dec_mode) {
            int e = 2 * p.e;
            p.m = mul_mant(p.m, p.m, &e);
            p.e = e;
            int o = order_of(p);
            if (o > 200) {
                huge = true;  // a higher bit is set, so R will pass this too
                break;
            }
            if (o < -200) {
                tiny = true;
                break;
            }
        } else {
            p_int *= p_int;
        }
    }
    if (!dec_mode) r = Dec{r_int, 0, false};
    if (!huge && !tiny) {
        int o = order_of(r);
        if (o > 200) huge = true;
        if (o < -200) tiny = true;
    }
    r.neg = neg_result;

    if (!neg_b) {
        if (huge) err_mxnum();
        if (tiny) {
            out->set_int(0);
            return;
        }
        switch (fit_range(r)) {
        case Range::over: err_mxnum();
        case Range::zero: out->set_int(0); return;
        case Range::ok: break;
        }
        if (!dec_mode) {
            int32_t v = int32_t(r.m);
            out->set_int(neg_result ? -v : v);
            return;
        }
        store_dec(out, r);
        num_narrow(out);
        return;
    }
    // Negative B: 1 / R.  An R past the range has a reciprocal below it
    // (zero); an R that vanished has one above it.
    if (huge) {
        out->set_int(0);
        return;
    }
    if (tiny || r.m == 0) err_mxnum();
    Dec one{1, 0, false}, q;
    if (!div_dec(one, r, true, &q)) {
        out->set_int(0);
        return;
    }
    store_dec(out, q);
    num_narrow(out);
}

}  // namespace zvk
