// Error processing: the job's error record, the $ZE text and the $ECODE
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
#pragma once
#include <cstddef>
#include <cstdint>

#include "base/errors.h"
#include "base/mval.h"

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
