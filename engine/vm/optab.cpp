// The operator table and the entries of the operators, $TEST, the special
// variables of error processing and the string literal forms that are
// dispatched through it.
#include "engine/vm/optab.h"

#include <cstring>

#include "devices/io.h"
#include "base/arith.h"
#include "base/errors.h"
#include "engine/levels/errtrap.h"
#include "engine/vm/exec.h"
#include "engine/levels/frame.h"
#include "engine/job/job.h"
#include "engine/vm/opnd.h"
#include "engine/compiler/pcode.h"
#include "base/stringstack.h"
#include "base/values.h"

namespace zvk {

namespace {

using namespace pcode;

inline bool negated(uint16_t w) { return (w & OP_NEGATE) != 0; }
inline int32_t apply_neg(uint16_t w, int r) { return negated(w) ? !r : r; }

// ---- truth-valued: kind 10 ---------------------------------------------------------

int32_t op_t_not(uint16_t) { return opnd_bool() ? 0 : 1; }

int32_t op_t_eq(uint16_t w) {
    mval a, b;
    opnd_val(&a);
    opnd_val(&b);
    return apply_neg(w, op_equals(&a, &b));
}

int32_t op_t_lt(uint16_t w) {
    mval a, b;
    opnd_num(&a);
    opnd_num(&b);
    return apply_neg(w, op_less(&a, &b));
}

int32_t op_t_gt(uint16_t w) {
    mval a, b;
    opnd_num(&a);
    opnd_num(&b);
    return apply_neg(w, op_greater(&a, &b));
}

int32_t op_t_contains(uint16_t w) {
    mval a, b;
    opnd_str(&a);
    opnd_str(&b);
    return apply_neg(w, op_contains(&a, &b));
}

int32_t op_t_follows(uint16_t w) {
    mval a, b;
    opnd_str(&a);
    opnd_str(&b);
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

int32_t op_t_test(uint16_t) { return cur_job->test ? 1 : 0; }

int32_t op_t_sorts_after(uint16_t w) {
    mval a, b;
    opnd_val(&a);
    opnd_val(&b);
    return apply_neg(w, op_sorts_after(&a, &b));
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
    err_raise(6, 7);
}

// Column 13: $QUIT, 1 at an extrinsic level (the trap code "Q:$Q "" Q"
// leaves a level with the right form of QUIT).
int32_t op_i_quit(uint16_t) {
    const lvframe* f = cur_job ? cur_job->curframe : nullptr;
    return f && f->xresult ? 1 : 0;
}

// ---- number-valued: kind 12 ------------------------------------------------------------

void op_n_plus(uint16_t, mval* out) { opnd_num(out); }

void op_n_minus(uint16_t, mval* out) {
    mval a;
    opnd_num(&a);
    op_neg(&a, out);
}

void op_n_add(uint16_t, mval* out) {
    mval a, b;
    opnd_num(&a);
    opnd_num(&b);
    op_add(&a, &b, out);
}

void op_n_sub(uint16_t, mval* out) {
    mval a, b;
    opnd_num(&a);
    opnd_num(&b);
    op_sub(&a, &b, out);
}

void op_n_mul(uint16_t, mval* out) {
    mval a, b;
    opnd_num(&a);
    opnd_num(&b);
    op_mul(&a, &b, out);
}

void op_n_div(uint16_t, mval* out) {
    mval a, b;
    opnd_num(&a);
    opnd_num(&b);
    op_div(&a, &b, out);
}

void op_n_idiv(uint16_t, mval* out) {
    mval a, b;
    opnd_num(&a);
    opnd_num(&b);
    op_idiv(&a, &b, out);
}

void op_n_mod(uint16_t, mval* out) {
    mval a, b;
    opnd_num(&a);
    opnd_num(&b);
    op_mod(&a, &b, out);
}

// Column 13: number operands selected by bits 8-15; 4 is "**".
void op_n_multi(uint16_t w, mval* out) {
    if ((w >> 8) == 4) {
        mval a, b;
        opnd_num(&a);
        opnd_num(&b);
        op_pow(&a, &b, out);
        return;
    }
    op_unavailable_val(w, out);
}

// ---- string-valued: kind 13 ------------------------------------------------------------

// Column 0: bits 8-15 + 1 operands joined.
void op_s_concat(uint16_t w, mval* out) {
    unsigned more = w >> 8;
    opnd_str(out);
    concat_start(out);
    for (unsigned i = 0; i < more; ++i) {
        mval next;
        opnd_str(&next);
        concat_append(out, &next);
    }
}

// Column 8: string operands selected by bits 8-15.
void op_s_select(uint16_t w, mval* out) {
    switch (w >> 8) {
    case 0x01: {   // copy marker: the string that follows, as a copy of its own
        mval v;
        opnd_str(&v);
        char* copy = stap_push(v.len);
        if (v.len) std::memcpy(copy, v.str, v.len);
        out->set_str(copy, v.len, uint8_t(v.flags & MF_CANON_MASK));
        return;
    }
    case 0x0E: {   // a string literal of 4096 characters or more
        uint16_t len = *pcodep++;
        char* text = const_cast<char*>(reinterpret_cast<const char*>(pcodep));
        pcodep += (len + 1u) / 2;
        out->set_str(text, len, MF_STORE_CODE);
        return;
    }
    case 0x0A: etrap_get(out); return;   // $ETRAP
    case 0x0B: ecode_get(out); return;   // $ECODE
    default: op_unavailable_val(w, out); return;
    }
}

// Column 14: $Z special variables selected by bits 8-15.
void op_s_zvars(uint16_t w, mval* out) {
    switch (w >> 8) {
    case 0x00: ze_get(out); return;      // $ZERROR
    case 0x02: ztrap_get(out); return;   // $ZTRAP
    default: op_unavailable_val(w, out); return;
    }
}

}  // namespace

int32_t op_unavailable_int(uint16_t) { err_raise(3, 1); }
void op_unavailable_val(uint16_t, mval*) { err_raise(3, 1); }

int32_t op_none_int(uint16_t) {
    pcode_dump(pcodep, -4, 10);
    err_internal(8002);
}
void op_none_val(uint16_t, mval*) {
    pcode_dump(pcodep, -4, 10);
    err_internal(8002);
}

namespace {
constexpr op_truth_fn U_T = op_unavailable_int;
constexpr op_truth_fn N_T = op_none_int;
constexpr op_val_fn U_V = op_unavailable_val;
constexpr op_val_fn N_V = op_none_val;
}  // namespace

optab_rows optab = {
    // kind 10, truth: ' = < > [ ] & ! $TEST ?atoms ?general ]] (none 12-15)
    {op_t_not, op_t_eq, op_t_lt, op_t_gt, op_t_contains, op_t_follows, op_t_and, op_t_or,
     op_t_test, U_T, U_T, op_t_sorts_after, N_T, N_T, N_T, N_T},
    // kind 11, integer: (none), $ASCII 1 and 2, $DATA, $FIND, $LENGTH 1 and 2, $PRINCIPAL,
    // $X, $Y, $QLENGTH, $IO, $ZLEVEL, $QUIT, obsolete operand, selected integer operands
    {N_T, U_T, U_T, U_T, U_T, U_T, U_T, U_T, U_T, U_T, U_T, U_T, U_T, op_i_quit, op_i_obsolete, U_T},
    // kind 12, number: + - (unary), + - * / \ #, $RANDOM, $STORAGE, $JOB, $ZA, $ZB,
    // selected number operands ("**"), $ZCRC, $ZC
    {op_n_plus, op_n_minus, op_n_add, op_n_sub, op_n_mul, op_n_div, op_n_idiv, op_n_mod, U_V,
     U_V, U_V, U_V, U_V, op_n_multi, U_V, U_V},
    // kind 13, string: _, $CHAR, $FNUMBER, $EXTRACT const and general, $JUSTIFY 2 and 3,
    // $HOROLOG, selected string operands, $PIECE const and general, (none), $TEXT, $ZDATE,
    // $Z special variables, $TRANSLATE
    {op_s_concat, U_V, U_V, U_V, U_V, U_V, U_V, U_V, op_s_select, U_V, U_V, N_V, U_V, U_V,
     op_s_zvars, U_V},
    // kind 14, value: by-reference actual, $ORDER family, $$, $SELECT, $VIEW, $ORDER family
    // with two arguments, $ZHEX, $ZBOOLEAN, $ZHOST, $ZUCI, $ZBC, $&, $GET, $ZNET, $ZOS,
    // selected value operands
    {U_V, U_V, U_V, U_V, U_V, U_V, U_V, U_V, U_V, U_V, U_V, U_V, U_V, U_V, U_V, U_V},
};

}  // namespace zvk
