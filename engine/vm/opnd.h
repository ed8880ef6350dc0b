// Operand fetch: decoding the operand words of compiled arguments and
// expressions and delivering them as a truth value, an integer, a number,
// a string or an M value of any type.  Operands are trees in prefix order;
// operators and functions (kinds 10-14) fetch their own operands through
// these same entries.  Every fetcher reads the operand at pcodep and leaves
// pcodep after it (and after every operand nested in it).
//
// Results live in the compiled code (literals), in a variable's storage or
// on the string stack; all stay valid until the next command resets the
// string stack.
#pragma once
#include <cstddef>
#include <cstdint>

#include "base/mval.h"

namespace zvk {

int32_t opnd_bool();
int32_t opnd_int();
void opnd_num(mval* out);        // type 0 or 2, flags 0
void opnd_str(mval* out);        // type 3
void opnd_val(mval* out);        // type 0, 2, 3 or 6
void opnd_valobj(mval* out);     // also type 10, an object reference kept as such

// The name-reference record of a local variable (engine/locals.h), built
// on the string stack by varref_fetch.  Subscripts are evaluated left to
// right and string subscripts that live in the compiled code or in a
// variable are copied, so later evaluation cannot change them.
struct varref;

// Called with pcodep just past a kind-7 operand word; leaves stap after the
// record and the copies of its string subscripts.
varref* varref_fetch();

// Makes the operand fetch known to the local variable store.
void opnd_init();

// Truth value of a text: leading signs, then zeros; a digit 1-9 before or
// after one "." makes it true.
int32_t text_truth_value(const char* p, size_t n);

// ---- call points of other subsystems -------------------------------------

// A global operand's value comes from gvn_fetch (gvn.h).
// Consumes the global reference whose kind-8 word has just been read,
// evaluating its environment and subscripts left to right.
void gvn_walk(uint16_t word);

// Name indirection (kind 9) is answered by name_ind_fetch (levels room,
// engine/levels/indirect.h).

// Object values are replaced by their default value through
// obj_default_value (objects.h); one that cannot be raises (4,32) <UNDEF>.

}  // namespace zvk
