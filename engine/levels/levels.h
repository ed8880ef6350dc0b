// Level frames: opening and closing a level (DO, extrinsic calls, calls
// from other code), running a level's lines, GOTO, the level side of QUIT,
// actual and formal parameters, and the clean-up of compiled-local slots.
//
// A level's frame lives on the machine stack of the code that opens it
// (do_level, the XECUTE handler, the direct-mode loop) and is chained to
// the calling level's frame; the job's current frame and level number
// always describe the innermost level.  Every opener catches MError and
// TrapResume: an error that is to be trapped at its own frame is handled
// there (trap code, or the level ends), any other outcome is passed on as
// TrapResume to the openers further out.
#pragma once
#include <cstddef>
#include <cstdint>

#include "engine/levels/frame.h"
#include "base/mval.h"

namespace zvk {

struct job_rec;
struct entryref;

// ---- actual parameter lists --------------------------------------------------
//
// The same record as the parameter table that code outside the engine
// hands over (setup_parmtab): a 16-bit count, 6 unused bytes, then one
// value per actual.  An empty actual has type 7 (no value), a ".name"
// actual type 6 (a reference to the caller's variable); strings lie on the
// string stack.  Our values hold a pointer, so the table is 8-aligned.
struct parmtab {
    uint16_t count;
    uint8_t unused[6];
    mval* args() { return reinterpret_cast<mval*>(this + 1); }
    const mval* args() const { return reinterpret_cast<const mval*>(this + 1); }
};
static_assert(sizeof(parmtab) == 8);
inline constexpr size_t parmtab_bytes(size_t count) { return sizeof(parmtab) + count * sizeof(mval); }

// ---- levels ------------------------------------------------------------------

// Clears a frame before it is handed to do_level (the opener then sets the
// extrinsic result or the catch flag when it needs them).
void frame_clear(lvframe* f);

// Opens a level and runs it to its end.  Without an entry reference the
// compiled one at pcodep is resolved (with its actual list and its
// postconditional); with one, that parsed reference is used.  Returns 0.
// Errors of the resolution are raised at the calling level.
int do_level(lvframe* f, const entryref* ref);

// Makes `f` (its parent, routine frame, level base and tables already set
// by the opener) the current level, saving the caller's return point, and
// runs `body` there under the level's error handling: an error trapped at
// this level runs its trap code here, any other outcome passes on as
// TrapResume.  Then the level is closed and errors it left pending are
// raised at the caller (end_trace is the level trace's text for the end).
// Used by do_level and the XECUTE handler.
void level_run(lvframe* f, void (*body)(lvframe*), const char* end_trace);

// After a GOTO: the rest of the level runs from its new position.
void run_rest_after_goto(lvframe* f);

// Runs the lines of the current frame until its level ends: the executor
// calls it when a line returns -2 at the bottom level (DO, XECUTE,
// extrinsic call, GOTO).
void exec_level();

// Runs the extrinsic function whose compiled entry reference (actual list
// and postconditional word included) is at pcodep and stores its QUIT
// value in result; $TEST and the caller's level base are kept.  A string
// result lies on the string stack below stap, valid until the caller's
// command ends.
int xfunc_call(mval* result);

// Evaluates the actual list at pcodep (its count word first) into a list
// placed at the new level's base; the frame's actual list points to it and
// the level base moves past it.  The list's head and values are tested
// against the string-stack limit ((6,5) <STKOV>), and so is every string
// copied onto it.
void actuals_eval(lvframe* f);

// Binds the formal list at `pos` (the count word just after the marker
// 0x03C0) to the current frame's actuals; returns the position after the
// formal list (the count of the rest of the line).
const uint16_t* formals_bind(const uint16_t* pos);

// Run-time handlers of DO (row 11) and GOTO (row 14).
int cmd_do(uint16_t word);
int cmd_goto(uint16_t word);

// Makes a frame's compiled-local slot table and name table the engine's
// current ones: an XECUTE-type level's own, else its routine frame's.
void frame_tables_current(const lvframe* f);

// Raises (6,6) <STKOV> when the machine stack has reached the job's limit.
void cstack_check();

// Clears compiled-local slots in every frame of the job that owns a slot
// table: all of them, or (all false) those whose variable is KILLED.
// Called before the partition heap is compacted.
void slots_clear_stale(job_rec* job);
void slots_clear(job_rec* job, bool all);

// A code position held across evaluation that may call other levels: when
// such a call re-links the current routine and its block moves, a position
// inside the old block (its first 1024 bytes) moves by the same distance.
class CodePos {
public:
    explicit CodePos(const uint16_t* at);
    const uint16_t* get() const;
private:
    const uint16_t* at_;
    const lvframe* frame_;
    const void* block_;
};

// ---- the routines' side ----------------------------------------------------------
//
// Entry resolution and re-linking belong to the routine code of the job
// (engine/routines/entryres.h): entry_resolve, entry_resolve_line,
// rtn_relink_caller, frame_own_slots and rtn_next_block are called
// directly.

// ---- other call points -------------------------------------------------------------

// DO of an external call and of an object method: extcall.h.  Level
// tracing: the debugger's lvl_trace (engine/vm/debug.h).

// Installs the extrinsic call and the by-reference actual in the operator
// table, the slot clean-up of the local store and the call of
// SORTS^%zvkops by sorts-after.
void levels_init();

}  // namespace zvk
