// The operand fetch's commonest numeric operands, inlined into the
// arithmetic and comparison operators: a compiled local bound in its slot
// that holds a number, and a small integer literal.  Anything else goes to
// the general fetch, which gives the same value the long way (a
// number-valued operator goes to its entry at once); the job's
// last name is set as the general fetch of a local sets it.
#pragma once
#include <cstdint>
#include <cstring>

#include "base/arith.h"
#include "base/mval.h"
#include "engine/compiler/pcode.h"
#include "engine/functions/function_table.h"
#include "engine/job/job.h"
#include "engine/levels/levels.h"
#include "engine/locals/locals.h"
#include "engine/vm/vm.h"

namespace zvk {

// The entry of the compiled local whose words are at `at`, when its slot
// is bound to an entry that has a value record; else null.
[[gnu::always_inline]] inline NAMESTE* bound_local_at(const uint16_t* at) {
    if (at[0] != pcode::V_LOCAL_SLOT) return nullptr;
    NAMESTE** slots = cur_locptr;
    NAMESTE* e = slots ? slots[at[1]] : nullptr;
    return e && e->dv ? e : nullptr;
}

// bound_local_at, when the local holds an integer.
[[gnu::always_inline]] inline NAMESTE* int_local_at(const uint16_t* at) {
    NAMESTE* e = bound_local_at(at);
    return e && (e->dv->dvflag & (KILLED | TYPEMASK)) == TYPEINT ? e : nullptr;
}

// The operand (I\7), (-I#13) or (I\-7) of a sum (opnd_sum_fast) or of a
// concatenation: \ or # (the operator word `op`, its operands at `p`) of
// a bound local holding an integer, or the negation of one, or holding a
// decimal of exponent 0 (J\100 of a J past 2^31), by a small integer
// literal of either sign, formed as the operators form them (int_idiv,
// int_mod on two integers; whole_idiv_parts, whole_mod_parts, giving a
// decimal, on a whole decimal) without a call of their entry.  pcodep is
// set past it and the job's last name as the general fetch sets it.
// False, with nothing consumed, for any other operands (a negated decimal
// among them), a zero divisor and the quotients past the integer range,
// which the operators' entries form or report.
[[gnu::always_inline]] inline bool int_divide_at(uint16_t op, const uint16_t* p, mval* out) {
    if (op != pcode::OP_INTDIV && op != pcode::OP_MOD) return false;
    const bool negate = p[0] == pcode::OP_MINUS;
    const uint16_t* const a = p + (negate ? 1 : 0);
    NAMESTE* const e = bound_local_at(a);
    if (!e) return false;
    const uint16_t lit = a[2];
    const unsigned k = pcode::word_kind(lit);
    if (k != pcode::K_INT_SMALL && k != pcode::K_INT_NEG) return false;
    const int32_t y = k == pcode::K_INT_SMALL ? pcode::small_int_value(lit) : -pcode::small_int_value(lit);
    const DV* const d = e->dv;
    const uint16_t t = d->dvflag & (KILLED | TYPEMASK);
    if (t == TYPEINT) {
        int32_t x = d->dvint;
        if (negate) {
            if (x == INT32_MIN) return false;
            x = -x;
        }
        int32_t r;
        if (!(op == pcode::OP_INTDIV ? int_idiv(x, y, &r) : int_mod(x, y, &r))) return false;
        out->set_int(r);
    } else if (t == TYPELONG && !negate) {
        const mreal x = *d->dvreal;
        if (!x.exp_zero()) return false;
        const whole_parts l{x.mant(), x.neg()}, r{y < 0 ? uint64_t(-int64_t(y)) : uint64_t(y), y < 0};
        if (!(op == pcode::OP_INTDIV ? whole_idiv_parts(l, r, out) : whole_mod_parts(l, r, out)))
            return false;
    } else {
        return false;
    }
    pcodep = a + 3;
    cur_job->lastlname = e;
    return true;
}

// An operand as a number: opnd_num with a bound local holding a number
// (integer or decimal) and a small integer literal inlined.
[[gnu::always_inline]] inline void opnd_num_fast(mval* out) {
    const uint16_t w = *pcodep;
    if (NAMESTE* e = bound_local_at(pcodep)) {
        const DV* d = e->dv;
        const uint16_t t = d->dvflag & (KILLED | TYPEMASK);
        if (t == TYPEINT || t == TYPELONG) {
            pcodep += 2;
            cur_job->lastlname = e;
            if (t == TYPEINT) out->set_int(d->dvint);
            else out->set_dec(*d->dvreal);
            return;
        }
    } else if (pcode::word_kind(w) == pcode::K_INT_SMALL) {
        ++pcodep;
        return out->set_int(pcode::small_int_value(w));
    } else if (pcode::word_kind(w) == pcode::K_INT_NEG) {
        ++pcodep;
        return out->set_int(-pcode::small_int_value(w));
    } else if (pcode::word_kind(w) == pcode::K_NUMERIC) {
        // -X with X a local holding an integer (other than the lowest):
        // negated here, as op_n_minus negates it.
        if (w == pcode::OP_MINUS) {
            if (NAMESTE* e = int_local_at(pcodep + 1); e && e->dv->dvint != INT32_MIN) {
                pcodep += 3;
                cur_job->lastlname = e;
                return out->set_int(-e->dv->dvint);
            }
        }
        // A number-valued operator ((I\7) in a sum): its entry at once.
        ++pcodep;
        return optab.number[w & 15u](w, out);
    } else if (pcode::word_kind(w) == pcode::K_NUMBER && (w & 3u) == 0) {
        // A literal integer past the small form (I*7919): its value in
        // the two words that follow, as the general fetch reads it.
        int32_t v;
        std::memcpy(&v, pcodep + 1, sizeof v);
        pcodep += 3;
        return out->set_int(v);
    } else if (w == pcode::W_EXTRINSIC) {
        // "$$" ($$F(N-1)+1): the call, which converts its own value.
        ++pcodep;
        return xfunc_value(out, VC_NUM);
    }
    opnd_num(out);
}

// An operand of a run of sums: opnd_num_fast with int_divide_at first.
[[gnu::always_inline]] inline void opnd_sum_fast(mval* out) {
    const uint16_t w = *pcodep;
    if ((w == pcode::OP_INTDIV || w == pcode::OP_MOD) && int_divide_at(w, pcodep + 1, out)) return;
    opnd_num_fast(out);
}

// A whole number read in place: an integer, or a decimal of exponent 0
// (its mantissa and sign).
struct whole_num {
    bool is_int;
    int32_t i;      // an integer's value
    whole_parts w;  // a decimal's parts
};

// The size and sign of a whole number read in place.
inline whole_parts parts_of(const whole_num& n) {
    if (n.is_int) return {n.i < 0 ? uint64_t(-int64_t(n.i)) : uint64_t(n.i), n.i < 0};
    return n.w;
}

// The operand at `p` when it is simple: a bound local holding an integer
// or a decimal of exponent 0, or a small integer literal of either sign.
// Sets its entry (null for a literal) and the count of its words; false
// for any other operand.
[[gnu::always_inline]] inline bool simple_whole_at(const uint16_t* p, whole_num* o, NAMESTE** entry,
                                                   unsigned* words) {
    const uint16_t w = p[0];
    if (w == pcode::V_LOCAL_SLOT) {
        NAMESTE* e = bound_local_at(p);
        if (!e) return false;
        const DV* d = e->dv;
        switch (d->dvflag & (KILLED | TYPEMASK)) {
        case TYPEINT:
            o->is_int = true;
            o->i = d->dvint;
            o->w = {0, false};
            break;
        case TYPELONG: {
            const mreal r = *d->dvreal;
            if (!r.exp_zero()) return false;
            o->is_int = false;
            o->i = 0;
            o->w = {r.mant(), r.neg()};
            break;
        }
        default: return false;
        }
        *entry = e;
        *words = 2;
        return true;
    }
    const unsigned k = pcode::word_kind(w);
    if (k != pcode::K_INT_SMALL && k != pcode::K_INT_NEG) return false;
    const int32_t v = pcode::small_int_value(w);
    o->is_int = true;
    o->i = k == pcode::K_INT_SMALL ? v : -v;
    o->w = {0, false};
    *entry = nullptr;
    *words = 1;
    return true;
}

// Both operands of a binary operator, when both are simple
// (simple_whole_at): read, pcodep past them and the job's last name set as
// the general fetch sets it.  False, with nothing consumed, otherwise.
[[gnu::always_inline]] inline bool simple_whole_pair(whole_num* a, whole_num* b) {
    const uint16_t* p = pcodep;
    NAMESTE* ea;
    NAMESTE* eb;
    unsigned na, nb;
    if (!simple_whole_at(p, a, &ea, &na) || !simple_whole_at(p + na, b, &eb, &nb)) return false;
    pcodep = p + na + nb;
    if (eb) cur_job->lastlname = eb;
    else if (ea) cur_job->lastlname = ea;
    return true;
}

// A simple operand as the value the general fetch gives.
inline mval whole_value(const whole_num& n) {
    mval v;
    if (n.is_int) v.set_int(n.i);
    else whole_set(&v, n.w.m, n.w.neg);
    return v;
}

// # on two locals holding whole numbers (integers or decimals of exponent
// 0): read in place and divided without a value record each, with the
// results the operand path forms, each handed to `put` (a number: an
// integer or a decimal) where it is made, so that a caller storing it sees
// its type there.  pcodep is at the operands, past the operator word.
// False, with nothing consumed, for any other operands.
template <class Put>
[[gnu::always_inline]] inline bool mod_locals_to(Put&& put) {
    const uint16_t* p = pcodep;
    if (p[0] != pcode::V_LOCAL_SLOT || p[2] != pcode::V_LOCAL_SLOT) return false;
    whole_num x, y;
    if (!simple_whole_pair(&x, &y)) return false;
    mval r;
    if (x.is_int && y.is_int) {
        int32_t i;
        if (int_mod(x.i, y.i, &i)) {
            r.set_int(i);
            put(r);
            return true;
        }
    } else if (whole_mod_parts(parts_of(x), parts_of(y), &r)) {
        put(r);
        return true;
    }
    // A zero divisor: the general path reports it.
    const mval a = whole_value(x), b = whole_value(y);
    op_mod(&a, &b, &r);
    put(r);
    return true;
}

// mod_locals_to with the result in `out`.
[[gnu::always_inline]] inline bool mod_locals(mval* out) {
    return mod_locals_to([out](const mval& v) { *out = v; });
}

// An operand's value: opnd_val with a bound local holding an integer and a
// small integer literal inlined.
[[gnu::always_inline]] inline void opnd_val_fast(mval* out) {
    const uint16_t w = *pcodep;
    if (NAMESTE* e = int_local_at(pcodep)) {
        pcodep += 2;
        cur_job->lastlname = e;
        return out->set_int(e->dv->dvint);
    }
    if (pcode::word_kind(w) == pcode::K_INT_SMALL) {
        ++pcodep;
        return out->set_int(pcode::small_int_value(w));
    }
    opnd_val(out);
}

// + or - of a local holding an integer and a small literal (N-1, I+1)
// whose result is an integer: the value, and the job's last name, that
// op_n_add and op_n_sub give.  False, with nothing consumed, otherwise.
[[gnu::always_inline]] inline bool int_step_at(mval* out) {
    const uint16_t* p = pcodep;
    const bool sub = p[0] == pcode::OP_SUB;
    if (!sub && p[0] != pcode::OP_ADD) return false;
    // The right operand's word is read only after a local's two words.
    NAMESTE* e = int_local_at(p + 1);
    if (!e || pcode::word_kind(p[3]) != pcode::K_INT_SMALL) return false;
    const int32_t b = pcode::small_int_value(p[3]);
    int32_t r;
    if (sub ? __builtin_sub_overflow(e->dv->dvint, b, &r) : __builtin_add_overflow(e->dv->dvint, b, &r)) return false;
    pcodep = p + 4;
    cur_job->lastlname = e;
    out->set_int(r);
    return true;
}

// An operand's value for SET, objects kept (opnd_valobj): a number-valued
// operator's entry is called at once.
[[gnu::always_inline]] inline void opnd_valobj_fast(mval* out) {
    const uint16_t w = *pcodep;
    if (pcode::word_kind(w) == pcode::K_NUMERIC) {
        ++pcodep;
        return optab.number[w & 15u](w, out);
    }
    opnd_valobj(out);
}

// = < or > (`op`, OP_EQ, OP_LT or OP_GT; '= '< '> with `negate`) with
// operands at `p` that are a local holding an integer and a small literal
// or another such local (N=0, N<2, Y'<X): its truth, read in place (both
// integers: equal texts are equal values, and they compare as numbers),
// with pcodep past the operands and the job's last name set as the
// general fetch sets them.  -1, with nothing consumed, for any other
// operands.
[[gnu::always_inline]] inline int32_t int_compare_at(const uint16_t* p, uint16_t op, bool negate) {
    // The words alone first: a local, then a small literal or a local.
    if (p[0] != pcode::V_LOCAL_SLOT || (pcode::word_kind(p[2]) != pcode::K_INT_SMALL && p[2] != pcode::V_LOCAL_SLOT))
        return -1;
    NAMESTE* a = int_local_at(p);
    if (!a) return -1;
    NAMESTE* last = a;
    int32_t b;
    unsigned words = 1;
    if (pcode::word_kind(p[2]) == pcode::K_INT_SMALL) {
        b = pcode::small_int_value(p[2]);
    } else if (NAMESTE* e = int_local_at(p + 2)) {
        b = e->dv->dvint;
        last = e;
        words = 2;
    } else {
        return -1;
    }
    pcodep = p + 2 + words;
    cur_job->lastlname = last;
    const int32_t x = a->dv->dvint;
    const bool truth = op == pcode::OP_EQ ? x == b : op == pcode::OP_LT ? x < b : x > b;
    return int32_t(truth) ^ int32_t(negate);
}

// The truth of the local at p[negate] (negated when `negate`), when it is
// bound and holds a number: an integer is true when it is not zero, and a
// decimal when its mantissa is not (its exponent and sign do not count).
// Anything else goes to opnd_bool.
template <bool negate>
[[gnu::always_inline]] inline int32_t local_truth_at(const uint16_t* p) {
    const uint16_t* const at = p + (negate ? 1 : 0);
    if (NAMESTE* e = bound_local_at(at)) {
        const DV* d = e->dv;
        bool truth;
        switch (d->dvflag & (KILLED | TYPEMASK)) {
        case TYPEINT: truth = d->dvint != 0; break;
        case TYPELONG: truth = d->dvreal->mant_nonzero(); break;
        default: return opnd_bool();
        }
        pcodep = at + 2;
        cur_job->lastlname = e;
        return int32_t(truth != negate);
    }
    return opnd_bool();
}

// An operand's truth: opnd_bool with a bound local holding a number, and
// the negation ("'") of one, inlined.
[[gnu::always_inline]] inline int32_t opnd_bool_fast() {
    const uint16_t* p = pcodep;
    if (p[0] == pcode::V_LOCAL_SLOT) return local_truth_at<false>(p);
    if (p[0] == pcode::OP_NOT && p[1] == pcode::V_LOCAL_SLOT) return local_truth_at<true>(p);
    return opnd_bool();
}

}  // namespace zvk
