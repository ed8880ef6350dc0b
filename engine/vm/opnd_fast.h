// The operand fetch's commonest numeric operands, inlined into the
// arithmetic and comparison operators: a compiled local bound in its slot
// that holds a number, and a small integer literal.  Anything else goes to
// the general fetch, which gives the same value the long way (a
// number-valued operator goes to its entry at once); the job's
// last name is set as the general fetch of a local sets it.
#pragma once
#include <cstdint>

#include "base/mval.h"
#include "engine/compiler/pcode.h"
#include "engine/functions/function_table.h"
#include "engine/job/job.h"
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
        // A number-valued operator ((I\7) in a sum): its entry at once.
        ++pcodep;
        return optab.number[w & 15u](w, out);
    }
    opnd_num(out);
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

// An operand's truth: opnd_bool with a bound local holding a number, and
// the negation ("'") of one, inlined.
[[gnu::always_inline]] inline int32_t opnd_bool_fast() {
    const uint16_t* p = pcodep;
    const bool negate = p[0] == pcode::OP_NOT;
    if (NAMESTE* e = bound_local_at(negate ? p + 1 : p)) {
        const DV* d = e->dv;
        int32_t truth;
        switch (d->dvflag & (KILLED | TYPEMASK)) {
        case TYPEINT: truth = d->dvint != 0; break;
        case TYPELONG: truth = d->dvreal->mant() != 0; break;
        default: return opnd_bool();
        }
        pcodep = p + (negate ? 3 : 2);
        cur_job->lastlname = e;
        return truth ^ int32_t(negate);
    }
    return opnd_bool();
}

}  // namespace zvk
