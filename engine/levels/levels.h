// What the levels room offers the other rooms: level frames, DO and extrinsic
// calls, error trapping, indirection and the level saves of NEW and
// parameters.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/mval.h"
#include "base/errors.h"
#include "base/stringstack.h"

// ---- Level frames: one per DO, XECUTE, extrinsic call or direct-mode line.
// The opener of a level owns its frame (on its own machine stack) and chains
// it to the calling level's frame; the job's current frame is the innermost
// level and its handling frame the bottom one.

namespace zvk {

struct mval;
struct lv_errrec;

// lvframe::state
enum : uint8_t {
    FS_XECUTE = 0,    // an XECUTE, indirection or direct-mode level
    FS_ROUTINE = 1,   // positioned on a line of a routine from the database
    FS_EDIT = 2,      // positioned on a line of the routine in the edit buffer
};

// lvframe::catchflags
enum : uint8_t {
    FC_CATCH = 1 << 0,     // an error ends the level instead of trapping it
    FC_CAUGHT = 1 << 1,    // an error ended the level
};

// A link of a stored routine's code that the routine code remembered: it
// can be made again without a lookup while nothing has changed since (see
// engine/routines/routine.h).  The memo's serial number tells whether it
// still holds that link.  A null memo is no link.
struct rtn_link_token {
    const void* memo;
    uint32_t serial;
};

struct NAMESTE;
struct DV;

// What a formal parameter (or a NEW made before the level has a level-save
// record of its own) swapped out, kept in the level's frame: the name's
// entry (used while lvn_names_epoch is still `epoch`, else the name is
// looked up), the name, and what to put back, in one of two forms:
//   FSW_RECORD  the entry was given another value record; `old` is the
//               record to put back (null when the name held nothing);
//   FSW_VALUE   the entry kept its record and only its plain value moved
//               here (dvflag, dvint and the text block `str`): the record
//               had no nodes, no other holder, no object and no decimal
//               form, so the level could use it in place.
// A level's frame swaps are older than every record of its level and are
// restored after them.
enum : uint8_t { FSW_RECORD = 0, FSW_VALUE = 1 };
struct frame_swap {
    NAMESTE* entry;
    uint64_t lvname;
    uint64_t epoch;
    union {
        DV* old;        // FSW_RECORD
        char* str;      // FSW_VALUE
    };
    uint16_t dvflag;    // FSW_VALUE
    uint8_t form;       // FSW_*
    uint8_t pad_;
    int32_t dvint;      // FSW_VALUE
};
static_assert(sizeof(frame_swap) == 40);
inline constexpr unsigned kFrameSwaps = 6;

// The fields are ordered by size, so that the frame, which every DO and $$
// clears and keeps on the machine stack, holds no padding; first come the
// routine fields and links that the opener of a level (do_level) sets
// before anything reads them, which its callers need not clear
// (frame_clear_rest).
struct lvframe {
    lvframe* parent;          // calling level (xlink), null at the bottom
    lvframe* rtnframe;        // frame that owns the routine this level runs in (routp)
    char* savedbase;          // string-stack level base when the level started (xstapsave)
    void* clvntab;            // compiled-local name table of the routine
    void** locptr;            // compiled-local slot table (one pointer per name)
    const uint16_t** indptr;  // cell that receives the return point when this level calls deeper
    char rtnname[9];          // routine name, NUL-terminated ("**ZVK**" for the start-up job)
    uint8_t rtnloc[2];        // volume group and UCI the routine was loaded from
    uint8_t state;            // FS_*
    uint16_t ucivol;
    uint16_t locnum;          // number of slots (loc#)
    // The rest is cleared by frame_clear_rest.
    const char* src;          // the current line's source text
    const uint16_t* pcode;    // p-code of the running line
    void* indnam;             // indirection name context
    const uint16_t* xsavesep; // saved p-code pointer while a deeper level runs
    lv_errrec* errrec;        // the level's error record ($STACK information), or null
    void* actuals;            // evaluated actual parameter list, or null
    uint16_t* et_pcode;       // compiled trap code of the level (partition block), or null
    mval* xresult;            // receives QUIT's value; non-null marks an extrinsic level
    const uint16_t* cur;      // start of the current line (its count word)
    const uint16_t* next;     // start of the next line to run
    void* curblk;             // p-code block that holds the current line
    rtn_link_token retlink;   // a call of another routine: the caller's link, made again at the return
    int32_t profmark;         // line profiler mark, -1 = not profiled
    uint32_t et_size;         // size the trap-code block was taken with
    uint32_t rtblkno;         // directory block of the routine, 0 for the edit buffer
    uint32_t rtnstamp;        // the routine's date-and-time stamp
    uint16_t srclen;
    uint16_t blkno;           // index of curblk in the job's block table (b#)
    uint16_t lineno;          // number of the current line, counted from 1 (l#)
    int16_t level;            // the level's number ($STACK while it runs); 0 at the bottom
    uint16_t brkcol;          // debugger: smallest breakpoint command of the line, 0x7FFF none
    uint16_t brkcmd;          // debugger: command counter of the line
    uint16_t profrefs;        // profiler: global references since the last sample
    int16_t profindex;        // profiler: entry of the level, -1 not profiled
    uint8_t retcheck[8];      // the p-code around the return point
    uint8_t dotlevel;         // argumentless-DO depth whose lines this level runs
    uint8_t xdflags;          // bits 0-1: where an owning frame's routine comes from
    uint8_t pcodenm;          // p-code format number of the routine
    uint8_t catchflags;       // FC_*
    uint8_t nfswaps;          // swaps held in fswaps, oldest first
    uint8_t fswap_room;       // how many the frame may hold: 0 unless level_run opened it
    // Not cleared by frame_clear: read only up to nfswaps.
    frame_swap fswaps[kFrameSwaps];
};

// Where an owning frame's routine comes from (lvframe::xdflags bits 0-1).
enum : uint8_t {
    XD_RTN_NONE = 0,          // no routine
    XD_RTN_STORED = 1,        // a stored routine, linked from its blocks
    XD_RTN_BUFFER = 2,        // the routine buffer, not compiled for the frame
    XD_RTN_COMPILED = 3,      // the routine buffer, compiled
    XD_RTN_MASK = 3,
};
inline unsigned rtn_source(const lvframe* f) { return f->xdflags & XD_RTN_MASK; }
inline void rtn_source_set(lvframe* f, unsigned source) {
    f->xdflags = uint8_t((f->xdflags & ~unsigned(XD_RTN_MASK)) | source);
}
// Whether the frame's compiled names and slot table are those of the line
// it runs (an XECUTE-type level: a typed line, an XECUTE text) and not its
// routine's, though it may own a routine: the direct-mode level keeps the
// routine an earlier line's GOTO moved it to.  Levels of that routine get
// the routine's own names and slots, and a return into the frame leaves
// its line's as they are.
inline bool line_tables_own(const lvframe* f) { return f->state == FS_XECUTE; }

}  // namespace zvk

// ---- Level frames: opening and closing a level (DO, extrinsic calls, calls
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
// The job's argument area ($0...$9 of a user Z command or of a structured
// variable's action): a table of 9 values.
inline constexpr size_t kArgAreaBytes = parmtab_bytes(9);

// ---- levels ------------------------------------------------------------------

// Clears a frame before it is handed to do_level (the opener then sets the
// extrinsic result or the catch flag when it needs them).
void frame_clear(lvframe* f);
// Clears the frame but for its leading fields up to `locnum`, which
// do_level sets first of all: for an opener that hands the frame to
// do_level straight away.
void frame_clear_rest(lvframe* f);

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
// xfunc_call, then the value converted as value_convert (engine/vm/vm.h)
// converts it for the operand fetch.
void xfunc_value(mval* result, int to);

// Evaluates the actual list at pcodep (its count word first) into a list
// placed at the new level's base; the frame's actual list points to it and
// the level base moves past it.  The list's head and values are tested
// against the string-stack limit ((6,5) <STKOV>), and so is every string
// copied onto it.
void actuals_eval(lvframe* f);

// The head of a list of `count` actuals at the new level's base, above
// anything the calling command still holds on the string stack; the
// frame's list points to it and the level base moves past it.  The head
// and the values are tested against the limit like any push: a long list
// must not write past the string stack.
inline parmtab* actuals_head(lvframe* f, uint16_t count) {
    if (stap < f->savedbase) stap = f->savedbase;
    stap_align8();
    auto* t = reinterpret_cast<parmtab*>(stap_push(parmtab_bytes(count)));
    *t = parmtab{count, {}};
    stap_level_base = stap;
    f->actuals = t;
    return t;
}

// A text in the compiled code or in a variable, passed by value: the
// callee gets a copy on the string stack that the caller's changes cannot
// reach.
void actual_copy(mval* v);
inline void actual_keep(mval* v) {
    if (v->type == MV_STR && (v->flags & MF_STORE_MASK) != 0) actual_copy(v);
}

// Binds the formal list at `pos` (the count word just after the marker
// 0x03C0) to the current frame's actuals; returns the position after the
// formal list (the count of the rest of the line).
const uint16_t* formals_bind(const uint16_t* pos);

// Run-time handlers of DO (row 11) and GOTO (row 14).
int cmd_do(uint16_t word);
int cmd_goto(uint16_t word);
// ZCALL (row 53): an external reference (form 9) is called through the
// registry, its result dropped; (4,3) <NOPGM> when no registry exists.
// Any other argument is the error word of an argument the compiler could
// not compile, whose error is raised.
int cmd_zcall(uint16_t word);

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
// (engine/routines/routine.h): entry_resolve, entry_resolve_line,
// rtn_relink_caller, frame_own_slots and rtn_next_block are called
// directly.

// ---- other call points -------------------------------------------------------------

// DO of an external call and of an object method: extcall.h.  Level
// tracing: the debugger's lvl_trace (engine/vm/vm.h).

// Installs the extrinsic call and the by-reference actual in the operator
// table, the slot clean-up of the local store and the call of
// SORTS^%zvkops by sorts-after.
void levels_init();

}  // namespace zvk

// ---- Calling M from other code: a DO of label^routine as a new level of the
// current job, on the engine thread, with the caller's M state suspended
// below it.  The three exported entries keep C names so that any module loaded
// into the process can find them beside the string-stack pointer `stap`.

extern "C" {

// Places a parameter table of count entries on the string stack (8-aligned:
// our values hold a pointer), sets its count and advances stap past it.
// The caller fills the entries.  (6,5) <STKOV> when it does not fit.
zvk::parmtab* setup_parmtab(unsigned count);

// domumps with stap saved before and restored after: everything pushed
// during the call is released.  Errors take the job's normal error path.
int x_domumps(zvk::mval* result, const char* label, size_t label_len, const char* routine,
              size_t routine_len, zvk::parmtab* table);

// Like x_domumps, but an M error that ends the call (and is not trapped
// inside it) comes back as the result 0: result becomes undefined (type 7),
// the error's $ZE text and $ECODE entries exist, and when ecode is given it
// receives the $ECODE value as a string on the string stack.  1 when the
// call completed.
int xe_domumps(zvk::mval* result, const char* label, size_t label_len, const char* routine,
               size_t routine_len, zvk::parmtab* table, zvk::mval* ecode);
}

namespace zvk {

// Runs DO label^routine (^routine when label_len is 0) with the table's
// values as actual parameters; a non-null result receives the value of
// the level's QUIT (the level is then an extrinsic one).  $TEST and the
// level base are kept.  Returns 0.
int domumps(mval* result, const char* label, size_t label_len, const char* routine, size_t routine_len,
            parmtab* table, bool naked_stays = false);
// xe_domumps for code run on behalf of another party (a client of the
// client server) whose naked indicator the caller keeps: the naked
// indicator the called code leaves stays the job's, instead of the one it
// began with coming back.  A HALT in the called code ends the called
// levels (no trap runs, their NEWs are restored) and comes back to the
// caller as its error, class 6 code 2, without touching $ECODE or $ZE:
// the party ends, not the job serving it.
int xe_domumps_naked_stays(mval* result, const char* label, size_t label_len, const char* routine,
                           size_t routine_len, parmtab* table, mval* ecode);

// Whether a HALT now comes back to a caller of xe_domumps_naked_stays
// instead of ending the job (see above).
bool halt_returns_to_caller();

// Installs sorts-after's call of SORTS^%zvkops.
void domumps_init();
// A sorts after B by the built-in collation, 0 or 1, while that answers
// for SORTS^%zvkops (see op_sorts_after); -1 when SORTS has to run.
int sorts_after_builtin(const mval* a, const mval* b);

// ---- structured system variables ----------------------------------------------
//
// ^$NAME(subscripts): the ten built-in names and their ids (255 for any
// other name).  Each operation on one runs an action label (DATA, GET,
// VALUE, KILL, NEXT, ORDER, QUERY, SET, MERGEIN, MERGEOUT) of the name's
// routine with the subscripts as $1...$n; a name that is not built in is
// served by the routine named after it ("%" + its first 7 characters, or
// the name itself when it begins with "%").  The window system's names
// (DISPLAY, EVENT, WINDOW) are served by the window model through
// window_hook; while it is not installed every operation on them raises
// (4,29) <UNDEF>.
enum : uint8_t {
    SSVN_DISPLAY = 0, SSVN_EVENT, SSVN_WINDOW, SSVN_DEVICE, SSVN_GLOBAL, SSVN_JOB, SSVN_LOCK,
    SSVN_ROUTINE, SSVN_CHARACTER, SSVN_SYSTEM,
    SSVN_BUILTIN,        // the number of built-in names
    SSVN_OTHER = 255,
};
uint8_t ssvn_lookup(const char* name, size_t len);
// The routine's name into out (8 bytes); returns its length.
size_t ssvn_routine(const char* name, size_t len, uint16_t id, char* out);
// Runs an action for the job's descriptor (filled by gvn_build): (6,6)
// <STKOV> when the machine stack is short, (4,23) <DPARM> for more than 9
// subscripts, (4,29) <UNDEF> when the routine or its action label is
// missing; any error of the action reaches the caller.
void ssvn_call(mval* result, const char* action, size_t alen, unsigned nparams, const mval* params);
// "^$NAME" and, with subscripts, "(" the subscripts quoted ")" on the
// string stack.
void ssvn_reftext(mval* out);
// Whether the reference names one of the window system's variables.
struct gvp;
bool ssvn_window(const gvp* g);
// MERGE with the descriptor's variable as source (MERGEOUT, the target's
// reference text given) or as target (MERGEIN, the source's text given).
void ssvn_merge_out(const char* target, size_t len);
void ssvn_merge_in(const char* source, size_t len);
// Installs the operations into the global services (ssvn_hook).
void ssvn_init();

// ---- the window system, served from above ------------------------------------
//
// One node of a subtree copied into or out of a window variable: its
// subscripts below the subtree's root (none for the root itself) and its
// value as text.
struct window_node {
    std::vector<std::string> subs;
    std::string value;
};

// The window model lives above the engine; it installs these operations
// once at start-up.  Kinds: 1 ^$DISPLAY, 3 ^$EVENT, 4 ^$WINDOW.  The
// subscripts arrive as texts (numbers in their canonic form).  Errors of
// the model are raised by the model as M errors.
struct window_services {
    int (*data)(int kind, const std::string_view* subs, int n);  // 0, 1, 10, 11
    // A value is a text, or an object (a hosted control's automation
    // object): then *object is its dispatch interface with a reference of
    // its own for the caller (null for a text).
    bool (*get)(int kind, const std::string_view* subs, int n, std::string* out, void** object);
    void (*set)(int kind, const std::string_view* subs, int n, std::string_view value);
    void (*kill)(int kind, const std::string_view* subs, int n);
    // The next (dir 1) or previous (dir -1) subscript at the last level;
    // empty at the end.
    void (*order)(int kind, const std::string_view* subs, int n, int dir, std::string* out);
    // The reference text of the next node with a value; empty at the end.
    void (*query)(int kind, const std::string_view* subs, int n, int dir, std::string* out);
    // ESTART with its time-out (null: none) and entry reference text.
    void (*estart)(const int32_t* timeout, std::string_view entry);
    void (*estop)();
    // ETRIGGER of the ^$WINDOW event reference with (name, value) pairs
    // of its data array.
    void (*etrigger)(const std::string_view* subs, int n, const std::string_view* pairs, int npairs);
    // $WFONT (kind 0), $WTFIT (1) and $WTWIDTH (2) with their n argument
    // texts; the result text (empty when the font does not exist as asked).
    // Arguments it cannot read raise the window system's error.
    void (*font_function)(int kind, const std::string_view* args, int n, std::string* out);
    // MERGE into the node the subscripts name: the nodes of the source in
    // collation order, applied in one walk (an element is made with the
    // TYPE given among its attributes) and applied when the walk ends.
    void (*merge_in)(int kind, const std::string_view* subs, int n, const std::vector<window_node>& nodes);
    // MERGE out of the node: every node of its subtree that has a value,
    // in collation order.
    void (*merge_out)(int kind, const std::string_view* subs, int n, std::vector<window_node>* nodes);
    // A command of several arguments, named by a token: after hold(token)
    // the set, kill and merge_in calls keep what they change for that
    // command's end, until hold(null); command_end(token, raise) applies
    // what the command kept and, with raise, raises the first error of the
    // apply.  An argument whose own update fails applies what the command
    // kept and raises its error at once.
    void (*hold)(const void* command);
    void (*command_end)(const void* command, bool raise);
};
extern window_services window_hook;

// The arguments of one command change the window variables together: a
// SET, KILL or MERGE of a window variable run by a command of several
// arguments (a repeat word) in the frame where that command runs leaves
// what it changes to the end of the command, so that every argument
// counts as the first does (attributes that count only before an
// element's first apply among them).  The executor names the frame of the
// repeat word it runs in window_args_frame (null: none) and, when
// window_changes_held says some command holds changes, calls
// window_args_end as the repeat word ends (raise false when an error
// abandons it): that applies the changes of the frame's command unless
// `outer`, the frame of a repeat word around this one, is the same frame
// (an argument indirection inside the command), whose end does it.
extern lvframe* window_args_frame;
extern bool window_changes_held;
void window_args_end(lvframe* frame, lvframe* outer, bool raise);

// MERGE into the window variable the descriptor names, and out of it.
void window_merge_in(const std::vector<window_node>& nodes);
void window_merge_out(std::vector<window_node>* nodes);

// Runs an event's callback: DO EXEC^%mMWAPI(callback, argument) as a new
// level of the running job, the argument undefined when absent.  True when
// the level ended normally, also when ESTOP ended it; otherwise false with
// the class and code of the error that ended it.
bool mwapi_event_exec(std::string_view callback, const std::string_view* argument, int* cls, int* code);

}  // namespace zvk

// ---- Error processing: the job's error record, the $ZE text and the $ECODE
// list, the per-level error records, the clean-up chain, $ETRAP and the
// $ZTRAP entries, unwinding level frames to a trap or to the handling frame,
// and the direct-mode error display.
//
// An M error is raised as the exception MError (engine/errors.h).  The
// innermost code that owns a level frame catches it and calls err_process,
// which records the error, builds its texts, walks the level frames from
// the current one towards the handling frame and answers where execution
// resumes: a frame to trap the error at (the owner then calls trap_enter
// and runs the trap code), a frame that catches errors, or the handling
// frame.  An owner that is asked to resume another frame than its own
// throws TrapResume for the owners further out.

namespace zvk {

struct lvframe;
struct job_rec;

// ---- the error record ------------------------------------------------------

inline constexpr size_t kExtraMax = 40;

struct err_rec {
    int32_t cls;
    int32_t code;
    int32_t extra;          // the extra value when it is a number
    uint8_t flags;          // ER_*
    uint8_t extralen;       // length of the extra text, 0 = none
    char extratext[kExtraMax];
};
enum : uint8_t { ER_REPORTED = 1 << 0 };

// The $ZE text: 16-bit length, "Z", up to 90 bytes, a blank that is not
// counted.  The text after "Z" is at most 90 bytes long.
inline constexpr size_t kZeMax = 90;
inline constexpr size_t kZeAppendMax = 80;
inline constexpr size_t kErrTextArea = 2 + 1 + kZeMax + 1;

// ---- $ECODE and per-level lists --------------------------------------------

struct ecode_ent {
    ecode_ent* next;       // older entry
    uint16_t len;
    uint8_t flag;          // bit 0: allocated in the partition heap
    char text[1];          // len bytes
};
inline constexpr size_t kEcodeMax = 4092;

// Per-level error record ($STACK information): created when an error passes
// the level, freed when the level ends.
struct lv_errrec {
    ecode_ent* entries;    // the level's list, newest first
    char* place;           // place text of the level (partition block), or null
    uint16_t placelen;
    uint16_t placesize;    // size of the place block, 0 = none
    char* source;          // the level's source line or XECUTE text (partition block)
    uint16_t srclen;
    uint16_t srcsize;
    char* trapsrc;         // trap source last compiled for the level
    uint16_t traplen;
    uint16_t trapsize;
    uint16_t lineno;       // l#
    uint8_t flags;         // LE_*
    uint8_t rtnloc[2];
};
enum : uint8_t {
    LE_ALLOCATED = 1 << 0,
    LE_XECUTE = 1 << 1,
    LE_ROUTINE = 1 << 2,
    LE_TRAPPED = 1 << 4,   // the level has trapped an error
};

// ---- traps -------------------------------------------------------------------

struct etrap_text {
    uint16_t len;
    uint16_t usecount;     // raised at every unwind, cleared at 5
    char text[1];
};

struct ztrap_ent {
    ztrap_ent* next;       // older entry
    lvframe* owner;
    uint16_t len;
    char text[1];          // "g " + entry reference
};

// ---- the clean-up chain -------------------------------------------------------

// An entry is registered for a level frame by code that must undo work when
// an error passes; it is unlinked on normal exit.  The error path calls the
// action of every entry of a level it leaves (newest first); the action
// has been unlinked before it is called.
struct cln_frame {
    cln_frame* next;
    lvframe* owner;
    void (*action)(cln_frame* self);
};
void cln_push(cln_frame* c, void (*action)(cln_frame*));
void cln_pop(cln_frame* c);          // unlink without running the action
void cln_run(lvframe* owner);        // run and unlink the entries of a level

// A scope guard over the chain: registered for the current level on
// construction; when the scope is left by an exception the action runs,
// otherwise the entry is only unlinked.
class CleanupScope {
public:
    explicit CleanupScope(void (*action)(cln_frame*));
    ~CleanupScope();
    CleanupScope(const CleanupScope&) = delete;
    CleanupScope& operator=(const CleanupScope&) = delete;
    cln_frame entry;
private:
    int exceptions_;
};

// ---- where execution resumes ------------------------------------------------

enum : int {
    RS_HANDLING = 0,   // unwound to the handling frame: go on with the next line there
    RS_TRAP = 1,       // trap the error at the frame (trap_enter, then its code)
    RS_CATCH = 2,      // the frame catches errors: end its level
    RS_HALT = 3,       // the job halts
};
struct err_outcome {
    lvframe* frame;
    int status;
};

// Thrown by an owner that was asked to resume a frame further out.
struct TrapResume {
    err_outcome to;
};

// Records the error, runs the clean-up of the level, builds $ZE and the
// $ECODE entries and unwinds.  Never throws an M error.
err_outcome err_process(const MError& e);

// The steps of err_process, for code that needs them alone.
void err_record(int cls, int code, const char* extra, size_t extralen);
void err_text();                            // builds $ZE from the error record
void err_ansi(int cls, int code);
err_outcome err_unwind(bool display);

// Prepares a trapped frame to run its trap code: pcodep points at it.
// Returns 0 when ready, 1 when preparing it failed.
int trap_enter(lvframe* frame);

// Runs the trap code that trap_enter prepared at the frame, through the
// executor hook (a new level is run to its end).  Errors propagate.
void trap_run(lvframe* frame);

// Marks the job as running the trap code of a level for the lifetime of the
// mark.  Levels that the trap code opens (DO, $$, XECUTE) do not reset the
// $ETRAP use count when they close, so a trap that keeps failing inside its
// own calls still reaches the limit.
class TrapRunMark {
public:
    explicit TrapRunMark(int level);
    ~TrapRunMark();
    TrapRunMark(const TrapRunMark&) = delete;
    TrapRunMark& operator=(const TrapRunMark&) = delete;

private:
    int16_t saved_;
};

// Whether the level was opened by trap code that is still running.
bool level_opened_by_trap(const lvframe* f);

// $ZE
void ze_append(bool keep, const char* text, size_t len);
size_t ze_length();
const char* ze_text();                      // the text after "Z"
void ze_get(mval* out);                     // the $ZE value (points into the area)
void ze_clear_unless_error();               // keeps a text that begins with "<"

// $ECODE
void ecode_add(const char* text, size_t len);   // len 0 clears the list
void ecode_get(mval* out);                      // built on the string stack
bool ecode_empty();
void stack_ecode_add(lvframe* f, const char* text, size_t len);   // len 0 frees the record

// $ETRAP
void etrap_set(const char* text, size_t len);   // len 0 clears
void etrap_get(mval* out);
bool etrap_is_set();
// A copy of the job's $ETRAP for a NEW to keep, or null when it is empty.
etrap_text* etrap_copy();
// Makes a kept copy (or null: empty) the job's $ETRAP again, as etrap_set
// would, without allocating: a level ends even when its job has no room.
void etrap_adopt(etrap_text* kept);
// Frees a kept copy that is not adopted.
void etrap_discard(etrap_text* kept);

// $ZTRAP: replaces in place, or removes with len 0; a null frame removes
// every entry.
void ztrap_set(lvframe* f, const char* text, size_t len);
void ztrap_get(mval* out);                      // the newest entry's text
ztrap_ent* ztrap_newest();

// The error reference (window object model errors).
void errref_set(const char* text, size_t len);
void errref_get(mval* out);

[[noreturn]] void err_gui_break(long extra);
[[noreturn]] void err_estop(long extra);

// Tests that the first and the last byte of [p, p+n) can be read; raises
// (5,6) <MXMEM> when not (unless error-state bit 4 is set).
void mem_probe(const void* p, size_t n);

// The place of the current level as the $ZE text shows it.
size_t err_place(const lvframe* f, char* out, size_t cap);

// Frees the error record of a level (and its trap code).
void frame_errrec_free(lvframe* f);

// Error processing calls the level saves (lvl_restore, lvl_saved_etrap),
// the routine code (frame_label, frame_line_text, rtn_relink_resumed) and
// the release of the global state (gvn_db_release) directly.

}  // namespace zvk

// ---- Indirection and XECUTE: name indirection ("@" standing for a variable
// name), pattern indirection, XECUTE of a text with the code it caches behind
// a variable's value, the compile caches that argument indirection and XECUTE
// texts may use, and the merge of subscript indirection.

namespace zvk {

struct DV;

// ---- name indirection ----------------------------------------------------------

// Evaluates the name-indirection operand whose word (kind 9; the cmp_varref
// flags in bits 8-15) has just been read, compiles the name it gives on the
// string stack (indirection of indirection and subscript indirection
// included) and returns the compiled reference; pcodep is left after the
// operand and its subscript-indirection header.  The caller runs its own
// operation on the reference by pointing pcodep at it.  Errors: (5,8)
// <INDER> empty text, (5,9) <INDER> text left over, (2,10) <INDER> a
// compile error, (6,6) <STKOV>.
const uint16_t* ind_name_code(uint16_t word);
// The same, with the flags given and merging of subscript indirection
// chosen by the caller (NEW and KILL of a name take no merged subscripts).
const uint16_t* ind_name_code_flags(uint16_t word, unsigned flags, bool merge);

// The operations of name indirection on the variable named.
enum : int {
    NI_TARGET = 0,     // locate as a target (a local is created)
    NI_KILL = 1,
    NI_KILL_NAME = 2,  // KILL of an unsubscripted local; nothing for a global
    NI_NEW = 3,        // NEW of a local name; nothing for a global
    NI_NEXT = 4,
    NI_ORDER = 5,
    NI_ZNEXT = 6,
    NI_QUERY = 7,
    NI_LOCK = 9,
    NI_DATA = 10,
    NI_GET = 11,
    NI_FETCH = 12,
    NI_NEW_EXCL = 13,  // exclusive NEW of a local name
    NI_ZBN = 14,
    NI_NAME = 15,      // the text of the name
    NI_IS_NAME = 16,   // the text must be a name (entry references)
    NI_PATTERN = 17,
    NI_MERGE = 21,     // locate as for 0 (MERGE, ETRIGGER)
    NI_OPS = 22,
};

struct ind_result {
    int kind;        // 7 a local, 8 a global or structured system variable
    DV* dv;          // a local's value record (NI_TARGET, NI_MERGE, NI_FETCH, NI_GET)
    void* gref;      // a global's reference record (NI_TARGET, NI_MERGE)
    mval value;      // NI_FETCH and NI_GET of a global, NI_NAME, NI_IS_NAME, NI_PATTERN's subject
    int32_t num;     // NI_DATA; NI_GET and NI_PATTERN: 1 or 0
};

// Evaluates the indirect operand at pcodep (its kind-9 word not yet read;
// for NI_IS_NAME and NI_PATTERN the operand alone) and performs op on the
// variable it names.  The operations served here:
// NI_TARGET, NI_MERGE, NI_DATA, NI_GET, NI_FETCH, NI_NAME,
// NI_IS_NAME, and NI_PATTERN (with result->value the subject: the pattern
// is compiled, then (3,7) <SYNTX>, as the pattern operator matches its
// indirect patterns itself); NI_KILL, NI_KILL_NAME, NI_NEW and NI_NEW_EXCL
// run the commands' operations (engine/commands/commands.h); the others raise (2,10)
// <INDER>.  Operations that take no
// structured system variable raise (2,5) <SYNTX> for one; those that take
// an unsubscripted name (4,6) <SYNTX> for subscripts.
void name_indirect(int op, unsigned flags, ind_result* result, const void* extra);

// The operand fetch of kind 9 (operation 12 with flags 3): a local answers
// its value record (the shared undefined record when absent), a global its
// value as a string in out and null (with keep_object, its value as the
// operand fetch that keeps objects gives it: a node that is an object
// stays one).
DV* name_ind_fetch(uint16_t word, mval* out, bool keep_object = false);

// Appends the subscripts of subscript-indirection groups to the compiled
// reference [code, end) on the string stack; returns the merged reference,
// which ends with a zero word.
struct subs_group {
    unsigned count;          // subscripts
    const uint16_t* code;    // their operands
    unsigned words;
};
const uint16_t* subs_merge(const uint16_t* code, const uint16_t* end, const subs_group* groups, int ngroups);

// ---- pattern indirection ------------------------------------------------------------

// Evaluates the operand at pcodep as a pattern text and compiles it on the
// string stack: *word receives the pattern word (simple atoms or general
// form) and the code follows it.  (3,7) <SYNTX> when the text is not a
// pattern or is left over.
const uint16_t* ind_pattern_code(uint16_t* word);

// ---- name texts -----------------------------------------------------------------------

// The text of the compiled variable reference at pcodep ($NAME, name
// indirection results), on the string stack.
void name_text(mval* out);
// Copies value to dest with each quote doubled; returns the bytes written.
size_t quote_text(char* dest, const mval* value);
// Checks that a text is a name (a letter or "%" and then letters and
// digits, or digits only): (5,9) <INDER> otherwise; cuts it to 8.
void name_check(mval* text);

// ---- XECUTE ---------------------------------------------------------------------------------

// The run-time handler of XECUTE (command-table row 32).
int cmd_xecute(uint16_t word);
// XECUTE levels running now.
extern int xecute_depth;

// Code cached behind a variable's string value: the tag byte after the
// text, a word count at the next even address, then the words.  Marks the
// variable CMPVALID; false when the block could not be enlarged.
bool dv_putcode(DV* var, const char* code, const char* end, uint8_t tag);
// Copies the cached code to dest and returns its end, or null when the
// variable holds no code with that tag.
char* dv_getcode(const DV* var, uint8_t tag, char* dest);

// ---- compile caches ---------------------------------------------------------------------------

struct icache_entry {
    icache_entry* link;
    uint16_t codewords;
    uint16_t textlen;
    uint32_t check;
    uint32_t key;
    uint32_t uses;
    size_t bytes;            // size the entry was taken with
    char* code() { return reinterpret_cast<char*>(this + 1); }
    char* text() { return code() + 2 * size_t(codewords); }
};

struct icache {
    uint32_t maximum;
    uint32_t count;
    uint32_t evictions;
    uint32_t evicted_uses;
    uint16_t mask;
    icache_entry* buckets[1];   // mask + 1 heads
};

// Makes a cache of the given maximum and 16-bit bucket mask (system pool);
// null when there is no memory.  icache_free gives it back.
icache* icache_create(uint32_t maximum, uint16_t mask);
void icache_free(icache* c);
// The bucket sum and the check value of a text (its last 32 characters).
void icache_hash(const char* text, size_t len, uint32_t* sum, uint32_t* check);
icache_entry* icache_find(icache* c, const char* text, size_t len, uint32_t key);
// Copies a hit's code to dest, counts the use, returns the end of the copy.
char* icache_copy(icache_entry* e, char* dest);
// Adds the code [code, end) under the text; evicts one entry when the
// maximum is passed.  Allocation failure leaves the text uncached.
void icache_add(icache* c, const char* text, size_t len, uint32_t key, const char* code, const char* end);

// The caches of argument indirection and XECUTE texts; null means no
// caching (nothing creates them by default).
extern icache* argind_cache;
extern icache* xecute_cache;

}  // namespace zvk

// ---- Level saves: the per-level records in which NEW, ZNEW, the binding of
// formal parameters, the user-defined Z commands and NEW of special variables
// keep what must come back when the level ends, and their restore.
//
// Records (`newframe`) come from the partition heap and hang from the
// job's level-save head (job_rec::levsaves), newest first.  The chain ends
// at the job's own record of type 0 (laid out by the job set-up with level
// -1) or at null.  A record belongs to the level number (job_rec::dstack)
// that was current when it was made; lvl_restore restores and frees, newest
// first, every record whose level is at least the current one.
//
//   type 1 INCLUSIVE  the value records that inclusive NEW and formal
//                     binding swapped out (held in the record itself, then
//                     in save nodes), the name entries taken out of the
//                     symbol table, and the saved special variables;
//   type 2 EXCLUSIVE  every name entry that an exclusive or argumentless
//                     NEW took out, and the names the command listed;
//   type 3 Z_NEW      copies of variables made by ZNEW, merged back;
//   type 4 LOCALS     a switch of the job's set of local variables: the
//                     set left comes back (locals.h, "local variable sets").
//
// A level reuses its newest record when that record is of the type needed
// and belongs to the level; otherwise a new one is made, so the restore
// undoes the saves of one level in the reverse order of the commands.
// The first swaps of a level (its formals, the names of its first NEWs),
// made while it has no record of its own, are held in its frame instead
// (lvframe::fswaps): they are older than its records and come back after
// them, when the level ends or an error leaves it.
//
// Saved compiled-slot numbers (NAMESTE::index, 0xFFFF for none) put a
// restored entry back into the running level's slot cache; a number is
// used only when the cache's table still names that slot with the same
// name, so a table that changed since the save costs a lookup, never a
// wrong binding.

namespace zvk {

struct NAMESTE;
struct lvframe;

enum : uint8_t {
    NFT_NONE = 0,        // the job's own record that ends the chain
    NFT_INCLUSIVE = 1,
    NFT_EXCLUSIVE = 2,
    NFT_ZNEW = 3,
    NFT_LOCALS = 4,
};

// Kinds of saved special variables.
enum : uint16_t {
    SVK_PLACE = 0,       // place holder
    SVK_TEST = 1,        // $TEST
    SVK_ZARGS = 2,       // $0...n: the user Z command's argument area
    SVK_ESTACK = 3,      // $ESTACK
    SVK_ETRAP = 4,       // $ETRAP text, or none
    SVK_ZREF = 5,        // the current global reference descriptor ($ZREFERENCE)
};

inline constexpr uint16_t kNoSlot = 0xFFFF;

struct lvl_sysvar {
    uint16_t blksize;    // partition block size
    uint16_t kind;       // SVK_*
    uint16_t value;      // $TEST, $ESTACK
    uint16_t size;       // size of the block at `saved`, 0 when none
    lvl_sysvar* next;
    void* saved;         // $ETRAP's kept copy (etrap_copy); $0...n area; descriptor
};

// A value record swapped out by inclusive NEW or a formal, kept in the
// level's INCLUSIVE record itself: the name, and the record to put back
// (null when the name held nothing).
struct swap_save {
    uint64_t lvname;
    DV* old;
};
// An INCLUSIVE record grows (to the next partition class that holds more
// swaps) up to this size; further swaps of the level take a save node each.
inline constexpr size_t kRecordBytesMax = 256;

struct newframe {
    uint16_t blksize;    // partition block size (0 in the job's own record)
    uint8_t nftype;      // NFT_*
    uint8_t nswaps;      // INCLUSIVE: swaps held in place, oldest first
    int32_t level;       // level number the record belongs to
    newframe* nflink;    // next (older) record
    NAMESTE* saved;      // saved entries (INCLUSIVE, EXCLUSIVE) or copies (Z_NEW), linked by next
    NAMESTE* excl;       // EXCLUSIVE: the names the command listed (name fields only)
    lvl_sysvar* sysvars; // INCLUSIVE: saved special variables, newest first
    // INCLUSIVE: the first swaps of the level follow the head, as many as
    // the block has room for.  They are made only while `saved` is empty,
    // so all of them are older than every save node, and the restore takes
    // the nodes first, then these from the last.
    swap_save* swaps() { return reinterpret_cast<swap_save*>(this + 1); }
    const swap_save* swaps() const { return reinterpret_cast<const swap_save*>(this + 1); }
    unsigned swap_room() const {
        return blksize > sizeof(newframe) ? unsigned(blksize - sizeof(newframe)) / unsigned(sizeof(swap_save)) : 0;
    }
};
static_assert(sizeof(newframe) % alignof(swap_save) == 0);

// The newest record of the job (null when there is none above the end).
newframe* lvl_newest();
// Makes a record of the type for the current level and pushes it.
newframe* lvl_new_record(uint8_t type);
// The current level's record of the type: the newest one when it fits,
// else a new one.
newframe* lvl_level_record(uint8_t type);
// The current level's INCLUSIVE record with room for `more` swaps (one
// when 0) held in place, grown when it has too little, up to
// kRecordBytesMax; one with save nodes, or at its largest, is returned as
// it is.
newframe* lvl_swap_record(unsigned more = 0);
// A new sysvar node on the current level's INCLUSIVE record.
lvl_sysvar* lvl_sysvar_node();
// Whether the newest records of the current level (all records when `all`)
// hold a node of the kind.
bool lvl_has_sysvar(uint16_t kind, bool all);

// NEW of special variables; each saves once per level.  Saving $ESTACK
// also sets it to 0.
void lvl_save_test();
void lvl_save_estack();
void lvl_save_etrap();
void lvl_save_zref();
void lvl_save_zargs(bool with_uci);

// The saves of a level an engine call ($ZZ extensions, ^$ actions) is about
// to open: the caller's argument area and engine-call flag (with
// `keep_place` also its UCI word and current global reference), saved for
// the called level, then `area` copied in as the new argument area.  The
// destructor restores and frees that level's saves however the call ends,
// also when it never opened its level.
class CalledLevelSaves {
public:
    CalledLevelSaves(job_rec* j, const void* area, bool keep_place);
    ~CalledLevelSaves();
    CalledLevelSaves(const CalledLevelSaves&) = delete;
    CalledLevelSaves& operator=(const CalledLevelSaves&) = delete;

private:
    job_rec* j_;
};

// Makes the job's set of local variables `id` current until the current
// level ends (or an error leaves it), like a NEW: the records of the level
// and of deeper levels made after it are restored first, on this set.
// (2,6) <FUNCT> for a set in use; (6,1) <PGMOV> when the record has no
// room.  Nothing changes on an error.
void lvl_locals_enter(const char* id, size_t len);

// Restores and frees every record whose level is at least the job's level.
void lvl_restore();
// Whether an INCLUSIVE record holds a saved $ETRAP text.
bool lvl_saved_etrap();
// Sets the saved slot numbers of every INCLUSIVE record from `from` on
// (the newest when null) to none.
void lvl_mark_stale(newframe* from);

// Takes the name of the unsubscripted local operand at pcodep out of the
// symbol table (consuming the operand).
//   mode 1 (inclusive NEW, formals): the level's INCLUSIVE record is made
//          sure of first; the entry is unlinked and returned with its
//          slot number, or a place holder without value record is
//          returned for a name that does not exist.
//   mode 2 (a name of an exclusive list): an existing entry stays and is
//          marked SELECT; a new entry with the name fields only is
//          returned.
// A subscripted operand raises (4,6) <SYNTX>.
NAMESTE* new_name_take(int mode);
// Inclusive NEW of the operand at pcodep: the name's value record is
// swapped out into a save node of the level's INCLUSIVE record and the
// entry (which stays in the symbol table and in its compiled slots) gets a
// killed record of its own.  Formal parameters bind the same way
// (formals_bind).
void new_inclusive();
// Runs up to `count` NEW arguments from pcodep on, as new_inclusive would,
// while each is a compiled name whose slot holds its entry with a plain
// value that the level's frame can take; stops at the first that is not.
// Returns how many it ran (pcodep is past them).  Nothing in it can fail.
unsigned new_names(unsigned count);

// A save node that holds a swapped-out value record (nameflag bit): dv is
// the record to put back, null when the name held nothing.
inline constexpr uint16_t kSwapSave = 0x4000;
// Puts a swapped-out record back under its name and frees the node; the
// level's record goes (a name that held nothing is left killed).
void lvl_swap_restore(job_rec* j, NAMESTE* s);
// The same for the swaps an INCLUSIVE record holds in place, newest first
// (after its save nodes, which are newer).
void lvl_swaps_restore(job_rec* j, newframe* r);
// Drops the saved records of the swaps still held in place (a record
// freed without its restore).
void lvl_swaps_free(job_rec* j, newframe* r);
// The swaps a level's frame holds: put back, newest first (an error on the
// way drops the rest), or dropped (a frame left without its restore).
void lvl_frame_swaps_restore(job_rec* j, lvframe* f);
void lvl_frame_swaps_free(job_rec* j, lvframe* f);

// Exclusive NEW, in two steps around the reading of its name list:
// lvl_take_unselected moves every entry that is not marked SELECT out of
// the symbol table into the record (clearing the marks and the running
// level's slots of the entries taken); lvl_discard unlinks and frees a
// record whose command failed before that, with its list of names, and
// clears every SELECT mark.
void lvl_take_unselected(newframe* r);
void lvl_discard(newframe* r);

// ---- what the level code calls ----------------------------------------------------
//
// All on the engine thread, for the job in cur_job.
//   * lvl_release(frame) is called when a level ends, normally or because
//     an error leaves it, while `frame` is still the job's current frame
//     and the job's level number (job_rec::dstack) still counts it: it
//     restores and frees every level-save record whose level is at least
//     that number.
//   * lvl_saves_at(level) answers whether the newest level-save record of
//     the job belongs to `level` or to a deeper one (used to decide when an
//     XECUTE-type level must get a slot table of its own).
//   * lvl_mark_slots_stale() marks the names the newest level-save record
//     saved so that their restore clears compiled slots by name (a GOTO
//     that keeps or replaces the slot table of a level that did a NEW).
void lvl_release(lvframe* frame);
bool lvl_saves_at(int level);
void lvl_mark_slots_stale();


}  // namespace zvk
