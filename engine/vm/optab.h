// The operator table the operand fetch dispatches kinds 10-14 through:
// one entry per column (bits 0-3 of the operand word; bits 8-15 belong to
// the entry: negation bit, operand count, sub-function).  Each entry
// fetches its own operands and returns its result in its kind's form:
//   kind 10 truth value, 11 integer, 12 number (type 0 or 2),
//   13 string (type 3), 14 any value.
// The table is derived at compile time from the function table, which
// names every operator, function and special variable with its handler.
#pragma once
#include "engine/functions/function_table.h"
