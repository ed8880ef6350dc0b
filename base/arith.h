// M operators on values: arithmetic on integers and decimals, relational and
// string operators, collation, concatenation, and the decimal kernels that
// other code calls directly.
//
// Arithmetic operators take numbers (integer or decimal; a string is given
// its numeric interpretation) and write the result to `out`, which may be
// one of the operands.  Integer results that leave the 32-bit range continue
// as decimals; decimal results above the exponent range raise (5,4) <MXNUM>,
// results below 1E-64 become zero.
#pragma once
#include <cstddef>
#include <cstdint>
#include "base/mval.h"

namespace zvk {

// ---- decimal kernels ------------------------------------------------------

// A := A + B.  For a subtraction flip B's sign bit first.
void mreal_add(mreal* a, const mreal* b);
// A's number := A x B; both decimals, A stays a decimal.
void mreal_mul(mval* a, const mval* b);
// A := A / B as a value (decimal, or the integer 0 on underflow); both
// decimals.  A zero divisor raises (5,2) <DIVER>.
void mreal_div(mval* a, const mval* b);
// Multiplies *mant by 10^k for the k chosen by the scaling table (at most
// n) and returns n - k.  n is 1 or more.
int dec_scale_up(uint64_t* mant, int n);

// ---- arithmetic operators --------------------------------------------------

void op_plus(const mval* a, mval* out);    // unary +
void op_neg(const mval* a, mval* out);     // unary -
void op_add(const mval* a, const mval* b, mval* out);
void op_sub(const mval* a, const mval* b, mval* out);
void op_mul(const mval* a, const mval* b, mval* out);
void op_div(const mval* a, const mval* b, mval* out);    // /
void op_idiv(const mval* a, const mval* b, mval* out);   // backslash
void op_mod(const mval* a, const mval* b, mval* out);    // #
void op_pow(const mval* a, const mval* b, mval* out);    // **

// A + B (or A - B) of two numbers (integers or decimals, no strings) as
// op_add and op_sub form it, for callers whose operands are numbers
// already and whose two integers did not fit a 32-bit sum.
void num_add(const mval* a, const mval* b, bool subtract, mval* out);

// Backslash and # on two integers, with the results op_idiv and op_mod
// form, for every sign of either.  They return false for a zero divisor,
// which only the operators report, and int_idiv for the one quotient past
// the integer range (-2147483648 \ -1), which continues as a decimal.
// A divisor other than 0 and -1 divides as the machine does: its quotient
// truncates toward zero and its remainder has the dividend's sign, which a
// remainder of the other sign than the divisor's trades for the divisor's
// by adding it once.  Positive divisors, the common case, come first.
inline bool int_idiv(int32_t p, int32_t q, int32_t* out) {
    if (q > 0 || q < -1) {
        *out = p / q;
        return true;
    }
    if (q == 0 || p == INT32_MIN) return false;
    *out = -p;  // q is -1
    return true;
}

inline bool int_mod(int32_t p, int32_t q, int32_t* out) {
    if (q > 0) {
        int32_t r = p % q;
        *out = r < 0 ? r + q : r;
        return true;
    }
    if (q < -1) {
        int32_t r = p % q;
        *out = r > 0 ? r + q : r;
        return true;
    }
    if (q == 0) return false;
    *out = 0;  // q is -1: every integer is a multiple of it
    return true;
}

// Backslash and # on two whole numbers: operands that are each an integer
// or a decimal of exponent 0 (is_whole), not both integers, with the
// results op_idiv and op_mod form.  They return false for a zero divisor,
// which only the operators report.
inline bool is_whole(const mval& v) {
    return v.type == MV_INT || (v.type == MV_DEC && v.u.r.exp_zero());
}

// The size and sign of a whole number.
struct whole_parts {
    uint64_t m;
    bool neg;
};

// The sum of two signed magnitudes, as a magnitude and a sign; a zero
// difference is positive, a sum of two negative zeros negative.
[[gnu::always_inline]] inline whole_parts signed_sum(uint64_t a, bool a_neg, uint64_t b, bool b_neg) {
    if (a_neg == b_neg) return {a + b, a_neg};
    if (a >= b) return {a - b, a != b && a_neg};
    return {b - a, b_neg};
}
inline whole_parts whole_of(const mval& v) {
    if (v.type == MV_INT) return {v.u.i < 0 ? uint64_t(-int64_t(v.u.i)) : uint64_t(v.u.i), v.u.i < 0};
    return {v.u.r.mant(), v.u.r.neg()};
}
inline void whole_set(mval* out, uint64_t m, bool neg) {
    mreal r;
    r.set(m, 0, neg);
    out->set_dec(r);
}

inline bool whole_idiv_parts(whole_parts l, whole_parts r, mval* out) {
    if (r.m == 0) return false;
    // The integer part of the quotient, as the general path truncates it.
    whole_set(out, l.m / r.m, l.neg != r.neg);
    return true;
}

inline bool whole_mod_parts(whole_parts l, whole_parts r, mval* out) {
    if (r.m == 0) return false;
    if (l.m == 0) {
        out->set_int(0);
        return true;
    }
    // One machine remainder; a non-zero one takes the divisor's sign.
    uint64_t m = l.m % r.m;
    if (m != 0 && l.neg != r.neg) m = r.m - m;
    whole_set(out, m, m != 0 && r.neg);
    return true;
}

inline bool whole_idiv(const mval* a, const mval* b, mval* out) {
    return whole_idiv_parts(whole_of(*a), whole_of(*b), out);
}

inline bool whole_mod(const mval* a, const mval* b, mval* out) {
    return whole_mod_parts(whole_of(*a), whole_of(*b), out);
}

// A + B (B's sign turned over to subtract) of two whole numbers with the
// result num_add forms: two numbers of exponent 0 add as its same-exponent
// sum does (a zero operand, and the sign a zero decimal carries, included);
// false when the sum needs more digits than a decimal's mantissa holds, for
// num_add to form.
inline bool whole_add(const mval* a, const mval* b, bool subtract, mval* out) {
    whole_parts l = whole_of(*a), r = whole_of(*b);
    if (subtract) r.neg = !r.neg;
    const whole_parts sum = signed_sum(l.m, l.neg, r.m, r.neg);
    if (sum.m > mreal::kMaxMant) return false;
    whole_set(out, sum.m, sum.neg);
    return true;
}

// ---- relational and string operators ----------------------------------------
// Each returns 0 or 1; the caller applies the negation bit.

int op_equals(const mval* a, const mval* b);      // any values
int op_less(const mval* a, const mval* b);        // numbers
int op_greater(const mval* a, const mval* b);     // numbers
int op_contains(const mval* a, const mval* b);    // [  strings
int op_follows(const mval* a, const mval* b);     // ]  strings
int op_sorts_after(const mval* a, const mval* b); // ]] any values

inline int op_not(int truth) { return truth ? 0 : 1; }
inline int op_and(int a, int b) { return (a && b) ? 1 : 0; }
inline int op_or(int a, int b) { return (a || b) ? 1 : 0; }

// Numeric comparison: -1, 0 or 1 for A below, equal to or above B.
int num_compare(const mval* a, const mval* b);

// M value equality of two subscripts; numbers given as strings are compared
// by text, objects by their text value or by identity.  Values are converted
// in place as needed.
int val_equal(mval* a, mval* b);

// Sorts-after runs SORTS^%zvkops with the two operands in a parameter table
// through this entry (the engine's DO-from-other-code service) and reads
// the 32-bit integer field of the value that it QUITs.  While it is null the
// built-in collation below is used.
using domumps_fn = int (*)(mval* result, const char* label, size_t label_len,
                           const char* routine, size_t routine_len, void* parmtab);
extern domumps_fn sorts_domumps;

// The built-in collation: the empty string first, then canonic numbers in
// numeric order, then other strings in unsigned byte order.  Returns 1 when
// A sorts after B.
int collate_sorts_after(const mval* a, const mval* b);

// Converts an automation object to its text value (default member read as
// a string); installed by the automation code, used by val_equal.
using obj_text_fn = void (*)(mval* out, const mval* obj);
extern obj_text_fn obj_text_hook;

// ---- concatenation -----------------------------------------------------------

// Starts a chain with its first operand (a string): its text is copied to
// the top of the string stack unless it already ends there.
void concat_start(mval* acc);
// Appends the next operand's text (a string) to the chain; the text is not
// copied when it already follows the chain directly.  Raises (5,0) <MXSTR>
// with the length above 65535 bytes and (6,5) <STKOV> without room.
void concat_append(mval* acc, const mval* next);
// In-place append into a variable's text block: when `room` (bytes
// available after the text) holds the second operand, copies it after the
// text and sets out to the combined text (storage mark 1); else returns false.
bool concat_in_place(char* text, uint16_t len, size_t room, const mval* second, mval* out);

}  // namespace zvk
