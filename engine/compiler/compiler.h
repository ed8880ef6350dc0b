// Entry points of the M compiler.  A direct-mode line, an XECUTE text and
// every line of a routine go through cmp_line (routine lines through
// cmp_line_prefix first); argument and name indirection use cmp_args_text
// and cmp_varref_text.  Output is p-code as laid down in engine/pcode.h.
//
// Compile errors are never raised here: they are compiled into the p-code
// and raised when reached.  Only resource exhaustion raises at once:
// (6,5) <STKOV> when the output would pass its limit, (6,6) <STKOV> when
// the source nests too deeply.
#pragma once
#include <cstddef>
#include <cstdint>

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
