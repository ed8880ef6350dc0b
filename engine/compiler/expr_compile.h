// The expression compiler: prefix p-code for M expressions, operands,
// local and global references with the compiled-local table, targets of
// commands, intrinsic functions and special variables, member chains,
// extrinsic and external calls, indirection.
//
// Return conventions (all routines work at the compiler state's cursor and
// output):
//   * cmp_expr: the class of the character that ended the expression
//     (consumed), or CC_ERROR when an error word was written and the rest of
//     the line abandoned (remaining count 0).
//   * operand routines (cmp_operand, cmp_local, cmp_global, cmp_intrinsic,
//     cmp_members, cmp_member, cmp_extcall): 0; an expression error code
//     (pcode::ExprErr, 0xF1-0xFE) that the caller writes at the operand's
//     start; or -1 when an error word has already been written.
//   * cmp_varref: the class after the target (consumed); -e for the
//     command error (2,e), not yet written; or CC_ERROR when an error word
//     has been written.
#pragma once
#include <cstddef>
#include <cstdint>

namespace zvk {

// Target flags (cmp_varref): bit 0x02 globals allowed, 0x04 "$" names
// allowed, 0x08 no subscripts, 0x10/0x20/0x40 a parenthesised list allowed
// (inside it ^ $ @ are governed by flags >> 4), 0x80 no subscripts inside
// the list.  Local flags (cmp_local): 0x08 or 0x80 no subscripts, 0x100 or
// 0x200 a member chain may follow.
enum : unsigned {
    TF_GLOBAL = 0x02,
    TF_INTRINSIC = 0x04,
    TF_NOSUBS = 0x08,
    TF_LIST = 0x70,
    TF_LIST_NOSUBS = 0x80,
    TF_MEMBERS = 0x100,
    TF_MEMBERS2 = 0x200,
    TF_NO_TABLE = 0x1000,   // compile locals without the compiled-local table (LOCK)
};

int cmp_expr(int mode);
int cmp_expr_or_empty(int mode);
int cmp_operand(int mode, bool in_indirection);
int cmp_intrinsic();
int cmp_local(unsigned flags);
int cmp_global();
int cmp_members(char* start);
int cmp_member();
int cmp_varref(unsigned flags, bool empty_ok);
int cmp_extcall(int kind);   // kind 0: "$&", ZCALL, DO &; 1: $ZCALL (", args" form)
// The job parameter $n, its "$" read and a digit at the cursor: the
// digits, then W_DOLLAR_N and n.  EE_FUNCT when n is over 9, else 0.
int cmp_dollar_n();

// A "." at the cursor followed by a member name (an object member chain)?
bool member_start_after_dot();

// Compiled-local table: {clvnum, clvntext, entries {hash, len, offset}...,
// ..., name texts growing down from the capacity}.
void clvn_init(uint8_t* table, uint16_t capacity);
// Slot of the name in the current table, adding it when there is room;
// -1 when there is no table or it is full.
int clvn_slot(const char* name, size_t len);
inline uint16_t clvn_count(const uint8_t* table) {
    return uint16_t(table[0] | (table[1] << 8));
}

// Is the word at `w` the head of a compiled local (0x70-0x7F) or global
// (0x80-0x8F) reference?
inline bool is_local_word(uint16_t w) { return (w & 0xF0) == 0x70; }
inline bool is_global_word(uint16_t w) { return (w & 0xF0) == 0x80; }

}  // namespace zvk
