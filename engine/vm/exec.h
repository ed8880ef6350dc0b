// The line executor: runs compiled p-code one command word at a time
// through the command table, with the postconditional, repeated-command,
// extended-code and dot-level control words, IF / ELSE and $TEST, and the
// replaceable executor hook through which every other part runs lines.
//
// Line results (returned by every command handler and by exec_line):
//    0  go on with the next command word of the line
//   -1  the rest of the line is skipped (IF false, ELSE with $TEST true,
//       end of line, a line of a deeper dot level)
//   -2  a GOTO moved the level's next-line position
//   -3  the level ends (QUIT, a line of a lower dot level)
//   -4  end of the compiled code of an indirected argument list
#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>

#include "engine/compiler/pcode.h"

namespace zvk {

enum : int {
    LR_CONTINUE = 0,
    LR_NEXT_LINE = -1,
    LR_GOTO = -2,
    LR_LEVEL_END = -3,
    LR_INDIRECT_END = -4,
};

// The next p-code word.  A handler is entered with pcodep just past its
// command word and leaves it past everything it consumed.
extern const uint16_t* pcodep;

// Commands left in the time slice; below zero the slice service runs.
extern int16_t slice_cnt;
extern int16_t slice_start;

// A command's run-time handler.  It receives the command word (for a
// repeated command, the repeated command's own word) and returns a line
// result; errors are raised, never returned.
using cmd_handler = int (*)(uint16_t word);

// The run-time handlers come from the command table
// (engine/commands/command_table.h), indexed by command code (rows 0-69).
// Rows 64-68 are reached only through the extended-code word, row 69 never.

// What runs the line at pcodep: normally exec_line; the interrupt entry
// while an interrupt is pending, the debugger's entry while it runs.  The
// interrupt request may swap it from another thread.
using exec_fn = int (*)();
extern std::atomic<exec_fn> exec_hook;
extern std::atomic<exec_fn> exec_hook_saved;

inline int exec_run_hook() { return exec_hook.load(std::memory_order_acquire)(); }

int exec_line();
int exec_call_handler(cmd_handler h, uint16_t word);

// Control-word handlers: rows of the command table, also used by the
// debugger's own loop and tests.
int exec_end_line(uint16_t word);        // codes 0 and 3: the rest of the line is not run
int exec_cond(uint16_t word);            // 1 postconditional
int exec_repeat(uint16_t word);          // 2 repeated command
int exec_err1(uint16_t word);            // 4 deferred class-1 error
int exec_err2(uint16_t word);            // 5 deferred class-2 error
int exec_ind_end(uint16_t word);         // 7 end of indirected code
int exec_invalid(uint16_t word);         // 8, 28, 33, 39, 62, 69: dump and (0,8001)
int exec_formals(uint16_t word);         // 60 formal list reached by running
int exec_bytecode(uint16_t word);        // 61 extended command code
int exec_dot_level_word(uint16_t word);  // 63 dot level

// IF and ELSE, which only look at and set $TEST.
int cmd_if(uint16_t word);
int cmd_else(uint16_t word);

// What a command raises whose subsystem is not built yet: (2,13) <CMMND>,
// as for a keyword no extension takes.
int cmd_unavailable(uint16_t word);

// The current frame's dot level (code 63 compares it with the line's).
uint8_t exec_dot_level();

// Writes the p-code words from `first` to `last` (indexes relative to at,
// first may be negative) on the current device, as the diagnostic dump
// does: "\nsep=<address>=(first,last)=" then each word's two bytes in
// memory order and a blank, " |> " before word 0, and a new line.  Words
// outside the job's string area and the compiled code are not read.
void pcode_dump(const uint16_t* at, int first, int last);

// Runs one line of source at the bottom level of the console job:
// compiles it on the string stack with a 50-byte compiled-local table,
// then runs it through the executor hook (or dumps its p-code when the
// dump mode word is 1984).  Installed as the job's line runner.
void exec_source_line(const char* text, size_t len);

// Installs the executor: the line executor as the hook (no interrupt
// pending), the time slice, the operand fetch of the local store.
void exec_init();

}  // namespace zvk
