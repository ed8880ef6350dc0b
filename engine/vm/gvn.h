// The engine side of global references: decoding a compiled global operand
// into a gvp on the string stack (the environment of an extended reference
// included), and the services through which commands, operand fetch and
// the intrinsic functions reach the database: fetch, SET, KILL, $DATA,
// $GET, the ordering functions, $NAME of a naked reference, $ZBN's
// reference, and the database's part of error processing.
//
// A reference is evaluated where it stands in the M code (environment and
// subscripts, left to right) but resolved against the naked indicator only
// when its operation runs (gvn_build): in SET ^(2)=^B(1) the target names
// ^B(2), and in $ORDER(^X(""),dir) the direction is evaluated before the
// walk makes ^X the current reference.
#pragma once
#include <cstddef>
#include <cstdint>

#include "database/database.h"
#include "base/mval.h"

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

// Replication of a SET or KILL whose global belongs to a replication set:
// installed by the replication code; while null nothing is replicated.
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
