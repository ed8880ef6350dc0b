// The entries of the operators and of the compiler's own operand forms
// (copy marker, long string literals) that the function table dispatches.
#include "engine/vm/optab.h"

#include <cstring>

#include "devices/io.h"
#include "base/arith.h"
#include "base/errors.h"
#include "engine/vm/vm.h"
#include "engine/vm/opnd_fast.h"
#include "engine/job/job.h"
#include "engine/levels/levels.h"
#include "engine/compiler/pcode.h"
#include "base/stringstack.h"
#include "base/values.h"

namespace zvk {

using namespace pcode;

namespace {
inline bool negated(uint16_t w) { return (w & OP_NEGATE) != 0; }
inline int32_t apply_neg(uint16_t w, int r) { return negated(w) ? !r : r; }
// Operands are fetched with the common integers inlined (opnd_fast.h).
// Both operands integers: the common case the operators answer without
// leaving the integer path.
inline bool both_int(const mval& a, const mval& b) { return a.type == MV_INT && b.type == MV_INT; }
}  // namespace

// ---- truth-valued: kind 10 ---------------------------------------------------------

int32_t op_t_not(uint16_t) { return opnd_bool_fast() ? 0 : 1; }

int32_t op_t_eq(uint16_t w) {
    if (const int32_t t = int_compare_at(pcodep, OP_EQ, negated(w)); t >= 0) return t;
    mval a, b;
    opnd_val_fast(&a);
    opnd_val_fast(&b);
    if (both_int(a, b)) return apply_neg(w, a.u.i == b.u.i);
    return apply_neg(w, op_equals(&a, &b));
}

int32_t op_t_lt(uint16_t w) {
    if (const int32_t t = int_compare_at(pcodep, OP_LT, negated(w)); t >= 0) return t;
    mval a, b;
    opnd_num_fast(&a);
    opnd_num_fast(&b);
    if (both_int(a, b)) return apply_neg(w, a.u.i < b.u.i);
    return apply_neg(w, op_less(&a, &b));
}

int32_t op_t_gt(uint16_t w) {
    if (const int32_t t = int_compare_at(pcodep, OP_GT, negated(w)); t >= 0) return t;
    mval a, b;
    opnd_num_fast(&a);
    opnd_num_fast(&b);
    if (both_int(a, b)) return apply_neg(w, a.u.i > b.u.i);
    return apply_neg(w, op_greater(&a, &b));
}

// An integer operand of [ and ] comes as it is: the operators answer most
// such cases without building its text.
int32_t op_t_contains(uint16_t w) {
    mval a, b;
    opnd_text_or_int(&a);
    opnd_text_or_int(&b);
    return apply_neg(w, op_contains(&a, &b));
}

int32_t op_t_follows(uint16_t w) {
    mval a, b;
    opnd_text_or_int(&a);
    opnd_text_or_int(&b);
    return apply_neg(w, op_follows(&a, &b));
}

// Both operands are always evaluated: M has no short-circuit.
int32_t op_t_and(uint16_t w) {
    int32_t a = opnd_bool();
    int32_t b = opnd_bool();
    return apply_neg(w, op_and(a, b));
}

int32_t op_t_or(uint16_t w) {
    int32_t a = opnd_bool();
    int32_t b = opnd_bool();
    return apply_neg(w, op_or(a, b));
}

// While SORTS^%zvkops is the system's own the collation answers here,
// without the parameter table of its call.
int32_t op_t_sorts_after(uint16_t w) {
    mval a, b;
    opnd_val(&a);
    opnd_val(&b);
    int r = sorts_after_builtin(&a, &b);
    if (r < 0) r = op_sorts_after(&a, &b);
    return apply_neg(w, r);
}

// ---- integer-valued: kind 11 ---------------------------------------------------------

// Column 14: an operand of an older p-code format that this executor no
// longer runs; the routine must be loaded and saved again.
int32_t op_i_obsolete(uint16_t) {
    static const char l1[] = "\r*** This module contains old format of 'p-code' ***";
    static const char l2[] = "\r*** You must 'ZLOAD' then 'ZSAVE' the routine ***";
    try {
        if (cur_job->curdevrec) {
            io_wnl();
            io_wtext(l1, sizeof l1 - 1);
            io_wnl();
            io_wtext(l2, sizeof l2 - 1);
            io_wnl();
            io_wtext("\r", 1);
        }
    } catch (const MError&) {
    }
    err_raise(err::PLDER_6_7);
}

// ---- number-valued: kind 12 ------------------------------------------------------------

void op_n_plus(uint16_t, mval* out) { opnd_num_fast(out); }

// An integer other than the lowest one negates in place; that one, and a
// decimal, as op_neg forms it.
void op_n_minus(uint16_t, mval* out) {
    mval a;
    opnd_num_fast(&a);
    if (a.type == MV_INT && a.u.i != INT32_MIN) return out->set_int(-a.u.i);
    op_neg(&a, out);
}

namespace {

// acc := acc + b (acc - b to subtract), as the operators form it: two
// integers whose sum fits stay integers, two whole numbers add on their
// magnitudes (whole_add), anything else adds as decimals (num_add).
[[gnu::always_inline]] inline void add_step(mval* acc, const mval& b, bool subtract) {
    int32_t r;
    if (both_int(*acc, b) &&
        !(subtract ? __builtin_sub_overflow(acc->u.i, b.u.i, &r) : __builtin_add_overflow(acc->u.i, b.u.i, &r)))
        return acc->set_int(r);
    if (is_whole(*acc) && is_whole(b) && whole_add(acc, &b, subtract, acc)) return;
    num_add(acc, &b, subtract, acc);
}

inline mval acc_int(int32_t i) {
    mval v;
    v.set_int(i);
    return v;
}

// The whole sum add_run keeps: the integer i, or the decimal of w.
inline void set_whole(mval* out, bool dec, int32_t i, whole_parts w) {
    if (dec) whole_set(out, w.m, w.neg);
    else out->set_int(i);
}

// + and - with pcodep at the left operand.  The p-code is prefix, so a
// run of sums T+A-B+C compiles to + - + T A B C: the operators of the run
// that follow this one are read here and applied left to right in one
// loop, innermost first, each to the sum so far and its right operand,
// instead of one entry (and one value record handed back) per operator.
// The operands are fetched in the same order as by nested entries, and a
// run longer than the loop keeps is continued by the left operand's fetch.
[[gnu::noinline]] void add_run(bool subtract, mval* out) {
    mval acc, b;
    constexpr unsigned kRun = 16;
    bool sub[kRun];
    sub[0] = subtract;
    unsigned n = 1;
    for (uint16_t w; n < kRun && ((w = *pcodep) == OP_ADD || w == OP_SUB); ++n, ++pcodep) sub[n] = w == OP_SUB;
    opnd_num_fast(&acc);
    // While the sum is whole it is kept as an integer or, once a decimal,
    // as the magnitude and sign of a decimal of exponent 0, and written
    // as whole_add writes it only at the end; add_step takes over at the
    // first operand or sum that is not such a number.
    if (is_whole(acc)) {
        bool dec = acc.type == MV_DEC;
        int32_t i = acc.u.i;
        whole_parts w = dec ? whole_of(acc) : whole_parts{0, false};
        for (;;) {
            opnd_sum_fast(&b);
            const bool s = sub[--n];
            int32_t r;
            if (!dec && b.type == MV_INT &&
                !(s ? __builtin_sub_overflow(i, b.u.i, &r) : __builtin_add_overflow(i, b.u.i, &r))) {
                i = r;
            } else if (is_whole(b)) {
                const whole_parts l = dec ? w : whole_of(acc_int(i));
                whole_parts y = whole_of(b);
                const whole_parts sum = signed_sum(l.m, l.neg, y.m, y.neg != s);
                if (sum.m > mreal::kMaxMant) {
                    set_whole(&acc, dec, i, w);
                    add_step(&acc, b, s);
                    break;
                }
                w = sum;
                dec = true;
            } else {
                set_whole(&acc, dec, i, w);
                add_step(&acc, b, s);
                break;
            }
            if (n == 0) {
                set_whole(out, dec, i, w);
                return;
            }
        }
    }
    while (n) {
        opnd_sum_fast(&b);
        add_step(&acc, b, sub[--n]);
    }
    *out = acc;
}

// One operator, the common case, is answered here; a run goes to add_run.
[[gnu::always_inline]] inline void add_sub(bool subtract, mval* out) {
    const uint16_t w = *pcodep;
    if (w == OP_ADD || w == OP_SUB) return add_run(subtract, out);
    mval a, b;
    // A call on the left ($$F(N-1)+1, the step of a recursion) is taken at
    // once, before the operand kinds opnd_num_fast tries first.
    if (w == W_EXTRINSIC) {
        ++pcodep;
        xfunc_value(&a, VC_NUM);
    } else {
        opnd_num_fast(&a);
    }
    opnd_num_fast(&b);
    int32_t r;
    if (both_int(a, b) && !(subtract ? __builtin_sub_overflow(a.u.i, b.u.i, &r) : __builtin_add_overflow(a.u.i, b.u.i, &r)))
        return out->set_int(r);
    if (is_whole(a) && is_whole(b) && whole_add(&a, &b, subtract, out)) return;
    num_add(&a, &b, subtract, out);
}

}  // namespace

void op_n_add(uint16_t, mval* out) { add_sub(false, out); }

void op_n_sub(uint16_t, mval* out) { add_sub(true, out); }

void op_n_mul(uint16_t, mval* out) {
    mval a, b;
    opnd_num_fast(&a);
    opnd_num_fast(&b);
    int32_t r;
    if (both_int(a, b) && !__builtin_mul_overflow(a.u.i, b.u.i, &r)) return out->set_int(r);
    op_mul(&a, &b, out);
}

void op_n_div(uint16_t, mval* out) {
    mval a, b;
    opnd_num_fast(&a);
    opnd_num_fast(&b);
    op_div(&a, &b, out);
}

void op_n_idiv(uint16_t, mval* out) {
    mval a, b;
    opnd_num_fast(&a);
    opnd_num_fast(&b);
    // Two integers of any sign stay integers (int_idiv); a zero divisor
    // and the one quotient past the integer range take the general path.
    if (both_int(a, b)) {
        int32_t r;
        if (int_idiv(a.u.i, b.u.i, &r)) return out->set_int(r);
    } else if (is_whole(a) && is_whole(b) && whole_idiv(&a, &b, out)) {
        return;
    }
    op_idiv(&a, &b, out);
}

void op_n_mod(uint16_t, mval* out) {
    // Two locals (Euclid's A#B) are read in place.
    if (mod_locals(out)) return;
    mval a, b;
    opnd_num_fast(&a);
    opnd_num_fast(&b);
    // The remainder takes the divisor's sign (int_mod); only a zero
    // divisor of two integers takes the general path, which reports it.
    if (both_int(a, b)) {
        int32_t r;
        if (int_mod(a.u.i, b.u.i, &r)) return out->set_int(r);
    } else if (is_whole(a) && is_whole(b) && whole_mod(&a, &b, out)) {
        return;
    }
    op_mod(&a, &b, out);
}

// "**".
void op_n_power(uint16_t, mval* out) {
    mval a, b;
    opnd_num(&a);
    opnd_num(&b);
    op_pow(&a, &b, out);
}

// ---- string-valued: kind 13 ------------------------------------------------------------

// Column 0: bits 8-15 + 1 operands joined.
void op_s_concat(uint16_t w, mval* out) {
    unsigned more = w >> 8;
    // A copy marker before the first operand is passed over: concat_start
    // makes the chain's text a copy of its own at once, as the marker
    // would, before any later operand is evaluated.
    if (*pcodep == W_COPY) ++pcodep;
    opnd_str(out);
    concat_start(out);
    for (unsigned i = 0; i < more; ++i) opnd_str_append(out);
}

// The copy marker: the string that follows, as a copy of its own.
void op_s_copy(uint16_t, mval* out) {
    mval v;
    opnd_str(&v);
    char* copy = stap_push(v.len);
    if (v.len) std::memcpy(copy, v.str, v.len);
    out->set_str(copy, v.len, uint8_t(v.flags & MF_CANON_MASK));
}

// A string literal of 4096 characters or more: its length word, then the
// characters in the code.
void op_s_long_literal(uint16_t, mval* out) {
    uint16_t len = *pcodep++;
    char* text = const_cast<char*>(reinterpret_cast<const char*>(pcodep));
    pcodep += (len + 1u) / 2;
    out->set_str(text, len, MF_STORE_CODE);
}

void op_s_bad_subcode(uint16_t w, mval*) { err_internal(407, long(w >> 8)); }
void op_v_bad_subcode(uint16_t, mval*) { err_raise(err::SYNTX_5_12); }

int32_t op_unavailable_int(uint16_t) { err_raise(err::FUNCT_3_1); }
void op_unavailable_val(uint16_t, mval*) { err_raise(err::FUNCT_3_1); }

int32_t op_none_int(uint16_t) {
    pcode_dump(pcodep, -4, 10);
    err_internal(8002);
}
void op_none_val(uint16_t, mval*) {
    pcode_dump(pcodep, -4, 10);
    err_internal(8002);
}

}  // namespace zvk
