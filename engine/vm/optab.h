// The operator table: the entries of operand kinds 10-14 (operators,
// functions and special variables), one row of 16 columns per kind; the
// operand word's bits 0-3 select the column and its bits 8-15 belong to the
// entry (negation bit, operand count, sub-function).  Each entry fetches its
// own operands through the operand fetchers and returns its result in its
// kind's form:
//   kind 10 truth value, 11 integer, 12 number (type 0 or 2),
//   13 string (type 3), 14 any value.
#pragma once
#include <cstdint>

#include "base/mval.h"

namespace zvk {

using op_truth_fn = int32_t (*)(uint16_t word);
using op_int_fn = int32_t (*)(uint16_t word);
using op_num_fn = void (*)(uint16_t word, mval* out);
using op_str_fn = void (*)(uint16_t word, mval* out);
using op_val_fn = void (*)(uint16_t word, mval* out);

struct optab_rows {
    op_truth_fn truth[16];     // kind 10
    op_int_fn integer[16];     // kind 11
    op_num_fn number[16];      // kind 12
    op_str_fn string[16];      // kind 13
    op_val_fn value[16];       // kind 14
};

// Entries of operations that later subsystems add are assigned in place
// (functions, special variables, pattern match, objects); every entry is
// always callable.
extern optab_rows optab;

// Column entries of an operation that this build does not provide yet:
// (3,1) <FUNCT>, as for a function name that is not known.
int32_t op_unavailable_int(uint16_t word);
void op_unavailable_val(uint16_t word, mval* out);

// Column entries of a column that holds no operation: the p-code words
// around pcodep are dumped and internal error 8002 raised.
int32_t op_none_int(uint16_t word);
void op_none_val(uint16_t word, mval* out);

}  // namespace zvk
