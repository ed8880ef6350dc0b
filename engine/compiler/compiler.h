// What the compiler offers the other rooms: compiling lines, expressions and
// entry references, and the per-command compile routines of the command
// table.
#pragma once
#include <cstddef>
#include <cstdint>

// ---- Entry points of the M compiler.  A direct-mode line, an XECUTE text and
// every line of a routine go through cmp_line (routine lines through
// cmp_line_prefix first); argument and name indirection use cmp_args_text and
// cmp_varref_text.  Output is p-code as laid down in
// engine/compiler/pcode.h.
//
// Compile errors are never raised here: they are compiled into the p-code
// and raised when reached.  Only resource exhaustion raises at once:
// (6,5) <STKOV> when the output would pass its limit, (6,6) <STKOV> when
// the source nests too deeply.

namespace zvk {

inline constexpr uint16_t CLVN_LINE_CAPACITY = 50;      // direct mode, XECUTE
inline constexpr uint16_t CLVN_ROUTINE_CAPACITY = 500;  // routines

// Start a compilation: output at `out` (even address) up to `limit`, the
// compiled-local table to use (null for none) and the label table of the
// routine being compiled (null outside routine compilation).  The
// swapped-order flag is taken from the current job.  Clears the error
// position record.
void cmp_begin(char* out, char* limit, uint8_t* clvntbl, const uint8_t* labels);
// Origin and bias against which error positions are measured; line number.
void cmp_set_origin(const char* origin, int32_t bias, int32_t line_no);
// First compile error noted: its line and position, or false.
bool cmp_error_pos(int32_t* line, int32_t* pos);
// Current output position.
char* cmp_out();

// Compile a line body (commands up to the end of the text) at the output.
// Returns the address of the line's end word (0x0000 or 0x0030); the
// output continues after it.
char* cmp_line(const char* text, int32_t len);

// Compile a routine line body with its level dots.  `prev_level` and
// `prev_flags` come from the previous line (its return value and
// cmp_line_flags()).  Returns this line's number of dots.
int cmp_line_prefix(const char* text, int32_t len, int prev_level, unsigned prev_flags);
// Line-compile flags of the last line (bit 0: it holds an argumentless DO).
// Bit 1, set by a caller with cmp_set_line_flags, compiles "/" controls
// of READ and WRITE to the empty marker.
unsigned cmp_line_flags();
void cmp_set_line_flags(unsigned flags);

// Formal parameter list of a label: `label` is the label text including
// "(" names ")".
void cmp_formals(const char* label, size_t len);

// Compile the argument list of command `code` (command-table row) at the
// cursor; used by the line compiler, argument indirection and the
// debugger.  Returns the class that ended it, or 6 after an error word.
int cmp_args(int code);

// Direct-mode lines and XECUTE texts: at the string stack (4-aligned) lay
// out a compiled-local table of `capacity` bytes and compile the text
// after it.  stap is left after the end word; the table's text offset is
// set to 0 once compilation ends.
struct CompiledText {
    uint8_t* clvntbl;   // the compiled-local table
    char* code;         // first p-code word
    char* end;          // the end word
    uint16_t nlocals;   // entries of the table
};
CompiledText compile_text(const char* text, size_t len, uint16_t capacity = CLVN_LINE_CAPACITY);

// Argument indirection: compile `text` as the argument list of command
// `code` at `out` (no compiled-local table), followed by the word 0x0070.
// Text left over compiles to the error word 0x0041.  Returns the address
// after the 0x0070 word.
char* cmp_args_text(int code, const char* text, size_t len, char* out, char* limit);

// $TEXT's argument given by indirection: compile `text` as the entry
// reference of $TEXT (label, offset, routine; no actuals) at `out`.
// Returns the address after it; null when the text is not one such
// reference (*left_over false) or has text after one (*left_over true).
char* cmp_entryref_text(const char* text, size_t len, char* out, char* limit, bool* left_over);

// Name indirection: compile `text` as a variable target with cmp_varref
// flags `flags` at `out`.  A text starting with "@" is compiled as an
// indirect operand.  Status 0 ok, 1 compile error (an error word was
// written or a target error found; <INDER> for the caller), 2 text left
// over.
struct VarrefResult {
    int status;
    int error;     // for status 1: the (2,e) code, or 0 when an error word was written
    char* end;     // end of the compiled reference
};
VarrefResult cmp_varref_text(unsigned flags, const char* text, size_t len, char* out, char* limit,
                             bool use_table);

// Pattern indirection: compile `text` as a pattern (simple form first,
// general form otherwise).  Returns the pattern word (0xA9 form with the
// atom count, or 0x01AA) or 0 when the text is not a pattern or is left
// over.
uint16_t cmp_pattern_text(const char* text, size_t len, char* out, char* limit, char** end);

}  // namespace zvk

// ---- The per-command compile routines: the compile column of the command
// table.
//
// Each routine is called with the cursor at the start of one argument and
// writes that argument's words.  It returns the character class that ended
// the argument (consumed), CC_ERROR after an error word, or -e for the
// command error (2,e), which the argument-list compiler writes.

namespace zvk::cmdc {

using CompileRoutine = int (*)();

int c_none();         // ELSE, HALT, ZGO: no argument
int c_zero_or_int();  // BREAK, IF: a 0 word when empty, else an integer
int c_device();       // CLOSE, OPEN, USE, ZUSE
int c_do();
int c_for();
int c_goto();
int c_hang();
int c_h();  // "H", "HA": HALT or HANG by its argument
int c_job();
int c_kill();
int c_lock();
int c_zallocate();  // ZALLOCATE, ZDEALLOCATE
int c_merge();
int c_new();
int c_quit_any();
int c_zquit();
int c_read();
int c_write();
int c_set();  // SET and its fast forms
int c_assign();
int c_tstart();
int c_trans_end();  // TCOMMIT, TRESTART, TROLLBACK
int c_view();
int c_xecute();
int c_zcall();
int c_zflush();
int c_zinsert();
int c_zload();
int c_print();  // PRINT, ZPRINT, ZREMOVE
int c_zsave();
int c_zzvk();
int c_ztrap();
int c_znew();
int c_zwrite();
int c_zsync();
int c_estart();
int c_estop();
int c_etrigger();
int c_extension();  // a name no keyword takes

}  // namespace zvk::cmdc

// ---- The expression compiler: prefix p-code for M expressions, operands,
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
