// What the executor room offers the other rooms: the line executor, operand
// fetch, global operands, object values and the debugger's call points.
#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>

#include "engine/compiler/pcode.h"
#include "base/mval.h"
#include "database/database.h"

// ---- The line executor: runs compiled p-code one command word at a time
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

// ---- Operand fetch: decoding the operand words of compiled arguments and
// expressions and delivering them as a truth value, an integer, a number, a
// string or an M value of any type.  Operands are trees in prefix order;
// operators and functions (kinds 10-14) fetch their own operands through
// these same entries.  Every fetcher reads the operand at pcodep and leaves
// pcodep after it (and after every operand nested in it).
//
// Results live in the compiled code (literals), in a variable's storage or
// on the string stack; all stay valid until the next command resets the
// string stack.

namespace zvk {

int32_t opnd_bool();
int32_t opnd_int();
void opnd_num(mval* out);        // type 0 or 2, flags 0
void opnd_str(mval* out);        // type 3
// The next operand's text appended to a concatenation's chain (acc, begun
// by concat_start), as opnd_str then concat_append would.
void opnd_str_append(mval* acc);
// As opnd_str, except that a local holding an integer whose text is not
// kept arrives as that integer (type 0), for operators that can answer
// without the text.
void opnd_text_or_int(mval* out);
// A global's subscript: as opnd_str, except that the integer result of an
// operator or function, and a bound local holding an integer without its
// text, stay type 0, which the key is built from directly.
void opnd_subscript(mval* out);
void opnd_val(mval* out);        // type 0, 2, 3 or 6
void opnd_valobj(mval* out);     // also type 10, an object reference kept as such

// The conversion of a value of any type to the form a fetcher delivers,
// with the errors the fetchers raise: (4,32) <UNDEF> for no value or an
// object without a default value.
enum : uint8_t {
    VC_VALOBJ = 0,   // as opnd_valobj: an object stays one
    VC_NUM = 1,      // as opnd_num
    VC_STR = 2,      // as opnd_str
    VC_VAL = 3,      // as opnd_val: an object is replaced by its default value
};
void value_convert(mval* v, int to);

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

// A global operand's value comes from gvn_fetch (below).
// Consumes the global reference whose kind-8 word has just been read,
// evaluating its environment and subscripts left to right.
void gvn_walk(uint16_t word);

// Name indirection (kind 9) is answered by name_ind_fetch (levels room,
// engine/levels/levels.h).

// Object values are replaced by their default value through
// obj_default_value (below); one that cannot be raises (4,32) <UNDEF>.

}  // namespace zvk

// ---- The engine side of global references: decoding a compiled global
// operand into a gvp on the string stack (the environment of an extended
// reference included), and the services through which commands, operand fetch
// and the intrinsic functions reach the database: fetch, SET, KILL, $DATA,
// $GET, the ordering functions, $NAME of a naked reference, $ZBN's reference,
// and the database's part of error processing.
//
// A reference is evaluated where it stands in the M code (environment and
// subscripts, left to right) but resolved against the naked indicator only
// when its operation runs (gvn_build): in SET ^(2)=^B(1) the target names
// ^B(2), and in $ORDER(^X(""),dir) the direction is evaluated before the
// walk makes ^X the current reference.

namespace zvk {

// Decodes the global operand whose kind-8 word has just been read into a
// gvp on the string stack: an 8-byte area for a copy of the name, the
// record (aligned), one string mval per subscript.  Form (low 4 bits of
// the word): 0 naked, 1 name in the code, 5 name copied, 3 routine
// directory, 6 structured system variable, 2 an environment and then one
// of the others but 3; (2,12) <SYNTX> when the environment is not followed
// by a variable operand, (2,5) <SYNTX> for forms 4, 7 and above and for an
// environment before a routine-directory reference.  Subscripts
// whose text lies in a variable are copied; routine-directory subscripts
// are cut to 8 characters.  (6,5) <STKOV> when the record does not fit.
// Without a mounted database the reference is evaluated and (7,37) <NODEV>
// raised.
gvp* gvp_fetch(uint16_t word);

// $ZBN(@name): evaluates the indirect name whose kind-9 word has just been
// read and answers the gvp of the global it names, or null for a local.
gvp* zbn_indirect(uint16_t word);

// Reads the environment operands of an extended reference at pcodep (just
// past its 0x82 word) into env[0] (system word: packed volume-group name or
// 0) and env[1] (UCI word: packed UCI name, or the job's UCI/volume word
// when no environment is given).  Returns 1 when an environment was given.
// (4,9) <NOUCI> for a UCI name that cannot exist, a UCI text cut after its
// comma or a named environment (none is defined); (4,13) <NOSYS> for a
// volume name that is not three letters or two volume names.
int xref_parse(uint16_t env[2]);

// Makes the reference the job's current one for an operation (GOP_*):
// gref_build for a global, after counting the reference for the level that
// owns the running routine; a structured system variable fills the job's
// structured-system-variable descriptor instead.
void gvn_build(gvp* g, int op);

// ---- global operands -----------------------------------------------------------
//
// The global reference whose kind-8 word has just been read: its value
// (type 0, 2, 3, 7 undefined or 10) for the operand fetch; its record on
// the string stack for the commands, and the value, SET and KILL of such
// a record.  gvn_get answers false when the node has no value.
void gvn_fetch(uint16_t word, mval* out);
void* gvn_ref(uint16_t word);
void gvn_store(void* ref, const mval* value);
bool gvn_get(void* ref, mval* out);
void gvn_kill(void* ref);

// ---- structured system variables ----------------------------------------------
//
// Operations on the job's structured-system-variable descriptor (filled by
// gvn_build): installed by the code that serves those variables.  While an
// operation is null it raises (4,29) <UNDEF>, as a missing action routine
// does.
struct ssvn_services {
    uint8_t (*lookup)(const char* name, size_t len);   // id, 255 = not built in
    int (*data)();
    void (*get)(mval* out);                             // type 7 when no value
    void (*value)(mval* out);                           // the value fetch of an operand
    void (*set)(const mval* value);
    void (*kill)();
    void (*walk)(mval* out, int kind, int dir);         // kind 4-7 as the ordering functions
    void (*reftext)(mval* out);
};
extern ssvn_services ssvn_hook;

// Layout of the job's structured-system-variable descriptor (314 bytes).
inline constexpr size_t kSsvnCount = 0;     // 16-bit subscript count
inline constexpr size_t kSsvnId = 2;        // 16-bit id (255 = not built in)
inline constexpr size_t kSsvnNameLen = 4;   // 8-bit
inline constexpr size_t kSsvnName = 5;      // 8 bytes, upper case
inline constexpr size_t kSsvnSubs = 13;     // (length byte, text) pairs
inline constexpr size_t kSsvnSubsMax = 255;
// The environment of an extended reference (^$|"UCI","VOL"|NAME): a flag
// byte (1 when one was given), then the 16-bit system and UCI words.
inline constexpr size_t kSsvnEnv = kSsvnSubs + kSsvnSubsMax;
inline constexpr size_t kSsvnEnvSys = kSsvnEnv + 2;
inline constexpr size_t kSsvnEnvUci = kSsvnEnv + 4;

// Replication of a SET or KILL whose global belongs to a replication set:
// gbl_replicate (database/grepl.h) unless a test puts another in; while
// null nothing is replicated.
extern void (*gbl_replicate_hook)(int op, const mval* value);

// ---- the database's part of error processing ------------------------------------

// Engine-wide count of buffers written back at an error (20 at start).
extern int gvn_error_flush_count;
// Releases what a global operation held when an error passed it: the walk
// path and the held blocks; then, unless writes are deferred, writes back
// a batch of modified buffers.  nested: an error raised while another was
// processed.  Never throws.
void gvn_db_release(bool nested);

// Lends the database the engine's services (db_svc): the pause of a job
// waiting for a suspended volume group, the clock, trace messages on the
// current device and the deferred-write mode.  Part of gvn_init.
void gvn_db_services();
// Raises the M error of a database failure (the one table from db_status
// to class and code lives with it).
[[noreturn]] void gvn_db_raise(const db_failure& failure);

// Installs the global services of the intrinsic and $Z functions.  Called
// once from sys_defaults.
void gvn_init();

}  // namespace zvk

// ---- Automation objects in values: object values, member chains, their
// errors.  The automation layer does the calls (automation_services of
// engine/xcall); without it objects cannot be made and member calls fail.
//
// An object value (MV_OBJ) holds a dispatch interface; its length word is
// 1 when the value owns a reference (a call's result, $CREATEOBJECT), 0
// when it borrows one (a variable's).  A variable keeps one reference of
// its own; KILL, NEW, the end of a level and replacing the value release it.

namespace zvk {

// Connects the local store, the functions and the value comparisons to the
// automation layer's object services.  Called once at start-up.
void objects_init();

// Replaces an object value by its default member's value (an owned object
// is released).  A failure of the call is raised as its M error; the value
// read may itself be an object (released, type kept), which callers refuse.
// Always true.
bool obj_default_value(mval* v);

// Resolves the object member chain whose word (0x17EF) has just been read,
// up to its last member, into a property record on the string stack.
void* obj_prop_ref(uint16_t word);

// Puts the value into a property record: a property put, or a put by
// reference for an object value.  Releases what the record held.  True.
bool obj_prop_put(void* prop, const mval* value);
// Gives back what a property record holds when its put never comes (the
// value could not be had).
void obj_prop_drop(void* prop);

// The value of the member chain whose word has just been read: the last
// member called as a method or property get.
void obj_chain_value(mval* out);

// DO of an object method: the reference (kind byte 0x0A, the member chain,
// the postcondition) at pcodep.  Returns the line result.
int obj_do_method();

// Releases the reference an owned object value holds (and clears the
// owned flag); other values are left alone.
void obj_value_release(mval* v);

// Raises the M error of an automation failure code.
[[noreturn]] void obj_error(uint32_t code);

}  // namespace zvk

// ---- The debugger: its line executor, break handler, line trace and the
// ZZVK controls (engine/vm/debug.cpp).

namespace zvk {

// Whether the job's level trace is on (ZZVK 1 sets it, ZZVK 0 clears it);
// the texts the trace writes go to lvl_trace.  The level loop tests it once
// per line.
extern bool lvl_trace_switch;
inline bool lvl_trace_on() { return lvl_trace_switch; }
// Writes a trace text on the job's trace device.
void lvl_trace(const char* text, size_t len);

// For its lifetime, output goes to the job's trace device (when one is set
// and is not $IO already; the device before it is kept in the job's saved
// $IO).  (5,5) <NOPEN> with the device's number when it cannot be used.
class TraceDevice {
public:
    TraceDevice();
    ~TraceDevice();
    TraceDevice(const TraceDevice&) = delete;
    TraceDevice& operator=(const TraceDevice&) = delete;

private:
    bool switched_ = false;
    uint16_t saved_ = 0;
};

// ZZVK codes that the command itself does not handle (the diagnostic dumps
// and the debugger's controls): the code, the second operand and the
// operand count.
void debug_zzvk(int32_t code, int32_t arg, int argc);

// A position in a line's source: the source command (from 1), its argument
// (from 1; 0 for the command word or its postcondition) and the start and
// end offsets of the command in the text.
struct dbg_pos {
    uint16_t cmd, arg, start, end;
};

// Maps a count of command positions (each postcondition and each argument
// of a source command is one; commands after a FOR count from the FOR's
// position plus 100) to the source command in text.  Stops when the count
// passes limit, or returns the count at once when stop command words have
// been seen.  A negative limit gives 0 and an empty position.
int dbg_map_position(dbg_pos* out, int limit, const char* text, size_t len, int stop);

// The debug line executor, put in as the executor hook by ZZVK 2.
int dbg_exec();
// The break: runs ^%DEBUGI at the current level with the break's code.
int dbgbrk_run(void* descriptor, int code);
// Leaves debug mode (the plain executor runs again).
void dbg_leave();
// Whether a debugging session is open: every level's end tests it before
// it calls dbg_quit_seen.
extern bool dbg_session_open;
// A level ended with its level number, while a session is open.
void dbg_quit_seen(int level);
// Called when a level ends with its level number.
inline void dbg_quit_check(int level) {
    if (dbg_session_open) [[unlikely]] dbg_quit_seen(level);
}
bool dbg_present();
// The source command and argument (decimal texts, at most 7 characters
// each) of the frame's current command, for the error text.
void dbg_position_numbers(struct lvframe* f, char* cmd, char* arg);
// An error of (class, code) has been recorded ($ZE tells it): with error
// breaks on, the dialogue runs at the level of the error before any trap;
// $ZE comes back as it was.
void dbg_error_break(int cls, int code);
// A Ctrl-C at a line start: with interrupt breaks on, the dialogue runs
// instead of the <INRPT> error; 0 when it was taken that way, else 1.
int dbg_interrupt_break();

// BREAK and ZGO at run time (pcodep at the command's operands).
int dbg_cmd_break();
int dbg_cmd_zgo();

}  // namespace zvk
