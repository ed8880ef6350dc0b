// What the commands room offers the other rooms: the run-time handlers they
// call, the FOR chain, name indirection of command operands and the set-up of
// the variable commands.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "base/mval.h"

// ---- Run-time handlers of the commands that act on devices and on the job
// itself: WRITE and READ (one handler), HALT, HANG, QUIT and ZTRAP, and
// argument indirection.

namespace zvk {

int cmd_argind(uint16_t word);
int cmd_read_write(uint16_t word);
int cmd_halt(uint16_t word);
int cmd_hang(uint16_t word);
int cmd_quit(uint16_t word);
// What QUIT does with its value once fetched into the level's result: an
// object borrowed from a variable gets a reference of its own, a text that
// lies in the code or in a variable is copied to the string stack (the
// level's end may release the variable).
void quit_value_keep(mval* r);
int cmd_ztrap(uint16_t word);

// ---- VIEW and $VIEW (cmd_view.cpp) ----
// $VIEW with its n (1-4) arguments: offset, space, length, mode.
void view_fetch(const mval* args, int n, mval* out);
// The VIEW buffer's page when the job owns device 63 and the page holds a
// block image (for $ZBC); else (5,5) with extra 63.
uint8_t* view_block_page();
// The journal-mark request on the backup history block image in the VIEW
// buffer (on 0 or 1); (5,17) unless the job owns device 63.  Returns 0.
int view_jrnlmark(int on);


}  // namespace zvk

// ---- Run-time handler of FOR (command code 13) and the job's FOR chain.
//
// The loop body is the rest of the line after the FOR's arguments; it runs
// through exec_hook once per value of the loop variable.  A body result
// below -1 ends the FOR at once: -2 (control moved) is passed up, any
// other (QUIT's -3) becomes -1.
//
// P-code after the command word: a 16-bit distance in words from that word
// to the body; when the body follows at once the FOR has no argument and
// runs the body until it ends the FOR.  Otherwise the loop variable (a
// local, or a name indirection naming one), then per argument a form word
// and its operands: 0 a value; 1 start and increment; 2 start, increment
// and limit.
//
// Integer ranges step the variable's record in place; the limit test
// compares with limit - increment computed in 64 bits, so a range whose
// limit lies at the edge of the 32-bit range ends where its values say.
// Other ranges, and an integer range without limit that leaves the 32-bit
// range, go on in decimal.

namespace zvk {

struct lvframe;

// A FOR in progress, on the handler's machine stack; the job's FOR chain
// (job_rec::forstack) points at the newest.  Entry resolution rewrites
// `levelbase` (a GOTO that gives the level a new slot table) and moves
// `group` and `body` (a routine whose code moved); the handler reads them
// back from here.
struct for_rec {
    for_rec* link;             // the enclosing FOR record
    const uint16_t* group;     // where the next argument's operands start
    const uint16_t* body;      // the loop body
    lvframe* frame;            // the level the FOR runs in
    char* levelbase;           // string-stack level base restored at the end
};

int cmd_for(uint16_t word);

// Whether the job's innermost FOR runs in the current level (QUIT).
bool for_in_level();
// Number of FOR records of the job.
int for_depth();
// Drops the FOR records of a level being left.
void for_drop_frame(lvframe* frame);
// The FOR records of `frame` whose loop body or next argument lie in the
// code block [old, old + size) follow it to `now` (a stored routine linked
// again at another address while the FOR's body called out of it).
void for_move_code(const lvframe* frame, const uint8_t* old, const uint8_t* now, size_t size);
// Whether a FOR record of the job still runs code in [lo, hi).
bool for_code_in(const uint8_t* lo, const uint8_t* hi);
// A GOTO gave `frame` a new slot table above its FOR records' string stack:
// their FORs end at `base`, the level base above the table, so that the
// table stays in use.
void for_rebase_frame(lvframe* frame, char* base);

}  // namespace zvk

// ---- Run-time handlers of ZQUIT (command code 47), ZZVK (43), the device
// commands OPEN (23), CLOSE (10), USE (29) and ZUSE (46), ZFLUSH (36) and the
// user-defined Z commands (58, 67); and the set-up of the hooks of the
// variable commands.
//
// OPEN, CLOSE, USE and ZUSE: a device number operand, then the compiled
// device parameters, which the device layer evaluates (io_open, io_close,
// io_use).  Failures: OPEN (4,5) <NODEV> on a non-zero result, CLOSE
// (4,5) <NODEV> on a negative one, USE and ZUSE (5,5) <NOPEN>; each with
// the device number as extra value.
//
// User-defined Z commands (rows 58 and 67), functions and special
// variables (the kind-14 words 0x11EF and 0x12EF): up to 9 arguments
// become $1...$n of the M label that implements them (a ZZname in
// %ZZCMNDS, %ZZFUNCS or %ZZSVARS, another name in %mZCMNDS, %mZFUNCS or
// %mZSVARS); more raise (4,23) <DPARM>.

namespace zvk {

int cmd_zquit(uint16_t word);
int cmd_zzvk(uint16_t word);
int cmd_open(uint16_t word);
int cmd_close(uint16_t word);
int cmd_use(uint16_t word);
int cmd_zuse(uint16_t word);
int cmd_zext(uint16_t word);
int cmd_zflush(uint16_t word);   // cmd_zflush.cpp

// ZZVK codes other than those handled here (1984: dump the next direct-mode
// line's p-code; 5291949: the p-code words around the instruction
// pointer) go to the debugger's debug_zzvk (engine/vm/vm.h) with the
// code, the second operand and the operand count.


}  // namespace zvk

// ---- Variable operands of the commands that store, kill and save variables
// (SET, FOR, KILL, NEW, ZNEW, ZWRITE, ASSIGN): name indirection compiled for
// the command that meets it, and the global services those commands reach
// through call points.

namespace zvk {

// ---- name indirection ----------------------------------------------------
//
// A command operand "@expr" (the word (flags << 8) | 0x90, the operand and
// optionally a subscript-indirection header "@X@(subs)") stands for the
// variable whose name the expression gives.  ind_enter is called with
// pcodep just past that word: the name is compiled by the indirection code
// (ind_name_code_flags, engine/levels/levels.h) with the target flags given,
// with the subscripts of a subscript-indirection header appended unless
// merge_subs is false, and pcodep is left at the first word of the
// compiled reference.  It returns where the command's code continues; the
// caller reads the compiled reference as it reads its own operands, then
// puts pcodep back.  Errors: (5,8) and (5,9) <INDER> for an empty or
// unused text, (2,10) <INDER> for a text that is not a variable of the
// kinds allowed, (6,6) <STKOV>.
const uint16_t* ind_enter(unsigned flags, bool merge_subs);

// Target flags of the compiled text, by command (cmp_varref flags).
inline constexpr unsigned IND_SET = 0x07;      // locals, globals, "$" targets
inline constexpr unsigned IND_FOR = 0x01;      // a local
inline constexpr unsigned IND_KILL = 0x03;     // a local or a global
inline constexpr unsigned IND_NAME = 0x09;     // an unsubscripted local name (exclusive lists, NEW)
inline constexpr unsigned IND_ZWRITE = 0x01;
inline constexpr unsigned IND_ASSIGN = 0x01;

// ---- locks and transactions at the end of a level or of the job -------------

struct lvframe;
// Gives up every lock of the job (job end).
void lock_release_job();
// Checked when the volume opens: why the file of the volume's shared lock
// table is refused (another user's, a symbolic link: lock_table.h), as a
// message naming it; empty when it is fine or not there yet.
std::string lock_table_refusal();
// A lock or unlock that another system's job asks of this one (the network
// server): the owner is that job on that circuit; the name a global's key
// in UCI/volume word ucivol.  Lock: 1 granted, 0 held by another owner.
// Unlock (lock false) gives the name up and answers 1; circuit_gone drops
// every name of the circuit's jobs (job 0xFFFF: all of them).
int lock_remote(bool lock, uint16_t circuit, uint16_t job, uint16_t ucivol, const uint8_t* key, size_t len);
void lock_remote_circuit_gone(uint16_t circuit);
// $TLEVEL when the open transaction was started at the current level, else
// 0 (QUIT there raises (5,26) <TXPER>).
int tp_quit_level();
// An error unwinds a level: a transaction started at that level ends
// without commit.
void tp_frame_left(lvframe* f);
// A level ends without QUIT (the end of an XECUTE's text or of the
// routine's lines): a transaction started at it stays open and belongs to
// the caller's level from now on.
void tp_level_ended(lvframe* f, lvframe* caller);
// The job ends: an open transaction ends without commit.
void tp_job_end();
// Installs $TLEVEL and $TRESTART.  Once, at start-up.
void tp_init();

// ---- globals --------------------------------------------------------------
//
// The reference is decoded into a record that the database code
// understands, and read, stored and killed, by the global operands of
// engine/vm/vm.h.

// Reads the global operand whose word has just been read and returns its
// record (gvn_ref).
void* gvn_ref_fetch(uint16_t word);
// Stores a value into a global record (gvn_store).
void gvn_ref_store(void* gref, const mval* value);

// ---- shared helpers -------------------------------------------------------

// The number of slots of the running level's compiled-name cache.
uint16_t cur_slot_count();

// The KILL and NEW operations of name indirection (name_indirect
// operations 1, 2, 3 and 13), with pcodep at the compiled reference (its
// word not read): KILL of the node; an exclusive KILL's name marked to
// survive; an inclusive NEW; the name of an exclusive NEW added to that
// command's record `r` (name_indirect's extra argument).
struct newframe;
void ind_kill();
void ind_kill_name();
void ind_new();
void ind_new_excl(newframe* r);

// The lock table as a text on the string stack, for the routine of ^$LOCK:
// one line per entry, "type,count,own,name", own 1 for this job's entries
// and the name as a reference text.
void lock_table_text();

}  // namespace zvk
