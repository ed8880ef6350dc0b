// The job record and the engine-wide job state.  One M job runs at a time,
// on the engine thread; it is reached through `cur_job`.
#pragma once
#include <cstdint>
#include <cstddef>

#include "base/memory.h"
#include "database/database.h"

namespace zvk {

struct lvframe;
struct err_rec;
struct devrec;
struct rtn_state;      // engine/routines/routine.h
struct newframe;       // engine/levels/levels.h
struct for_rec;        // engine/commands/commands.h
struct NAMESTE;        // engine/locals/locals.h
struct lv_sets;        // engine/locals/locals_sets.cpp
struct cln_frame;      // engine/levels/levels.h
struct ztrap_ent;
struct etrap_text;
struct ecode_ent;
namespace fn {
struct parm_table;     // engine/functions/fn_internal.h
}

// Job flags (job_rec::flags).
enum : uint16_t {
    JF_DIRECT = 1 << 0,        // direct mode allowed
    JF_BREAK = 1 << 1,         // in a debugger break
    JF_INTR = 1 << 2,          // interrupts (Ctrl-C) enabled
    // 1 << 3 JF_JRNL_ALL and 1 << 6 JF_NO_JRNL: database/database.h
    JF_PENDING = 1 << 4,       // a pending line waits at the start of the string area
    JF_DROP_TRAPS = 1 << 5,
    JF_ENGINE_CALL = 1 << 8,
    JF_OUT_STATE1 = 1 << 11,
    JF_OUT_STATE2 = 1 << 12,
    JF_PRIV = 1 << 15,
};

// Error-state word (job_rec::errstate).
enum : uint16_t {
    ES_IN_ERROR = 1 << 0,
    ES_ET_ARMED = 1 << 1,
    ES_HALTING = 1 << 3,
    ES_VIEW_NOPROBE = 1 << 4,
    ES_STACK_ZERO = 1 << 5,          // what $STACK(0) reports
    ES_MNEM = 1 << 7,
    ES_SHELL_INIT = 1 << 8,
    ES_SHELL_MODE = 1 << 9,
    ES_SHELL_CALL = 1 << 10,
    ES_TIDY = 1 << 13,
    ES_CALL_FROM_OUTSIDE = 1 << 14,
    ES_BYTE_SWAP = 1 << 15,
};

// Job options word (job_rec::jobopts, a copy of the system's job-defaults
// word).
enum : uint16_t {
    JO_NO_NEXT = 1 << 0,             // $NEXT refused
    JO_FOUR_DIGIT_YEAR = 1 << 1,     // dates never shown with two-digit years
    JO_NULL_SUBS_LOOKUP = 1 << 7,    // empty subscripts in lookups and creation
    JO_NULL_SUBS_CHECK = 1 << 8,     // empty subscripts in subs_check_null
    JO_DROP_TRAPS = 1 << 9,          // the job starts with JF_DROP_TRAPS
    JO_LONG_LINES = 1 << 11,         // routine lines longer than 255
    JO_UNDEF_EMPTY = 1 << 15,        // an undefined variable reads as empty
};

// Update-state word (job_rec::updstate).
enum : uint16_t {
    US_ET_TRAP = 1 << 14,            // an error arms the INT^%ET trap
};

// The partition charge, limit, largest block and start-up mark live in the
// partition account the record starts with; the database's context of the
// job (flags, ucivol, jobno, jobopts, netstate, maxstr, the global reference
// descriptors and the update path: database/database.h) follows it.
struct job_rec : part_account, db_job {
    uint16_t curdev;          // $IO, 0 = none
    uint16_t prindev;         // $PRINCIPAL
    int16_t dstack;           // DO/XECUTE nesting level
    uint32_t seed;            // $RANDOM seed, 0 = engine-wide seed
    uint16_t test;            // $TEST
    uint16_t dumpmode;        // 1984: dump the next direct-mode line
    uint16_t priority;
    uint16_t quantum;         // time-slice length in commands
    uint32_t strsize;         // string-area size, bytes
    uint16_t gdefault;        // global default word (144 at start)
    uint16_t tracedev;
    uint16_t saveddev;
    uint16_t estack;          // $ESTACK
    uint16_t errstate;
    uint16_t updstate;
    uint8_t waitqid;
    uint32_t commands;
    uint32_t totinter;
    uint32_t opentimeout;
    void* netreply;           // network reply area (not used yet)
    uint32_t hosterr[2];
    lvframe* curframe;
    lvframe* handframe;       // bottom level frame, to which errors unwind
    void* waitque;            // lock wait queue (not used yet)
    rtn_state* rtnbuf;        // routine buffer state, made on first use
    fn::parm_table* argtab;   // job parameter table ($0, $n), or null
    char* workblk;            // 1400-byte work block
    char* walkend;
    char* errtext;            // $ZE: 16-bit length, "Z", up to 90 bytes
    char* rtnhdr;             // 128-byte routine header area
    char* strarea;            // base of the string area
    char* cstack_top;
    devrec* curdevrec;
    char* stap_limit;         // string area + size - 512
    char* cstack_limit;       // C-stack top - allowance + 1000
    uint16_t intrarg;
    uint8_t* ssvn;            // structured-system-variable descriptor
    void* tp;                 // open transaction (database)
    NAMESTE* lnames1[53];     // one-character local names
    NAMESTE* lnames[65];      // hashed local names: the current set's 64 queues, then the shared one
    NAMESTE* lastlname;       // the local variable last referenced
    cln_frame* cleanup;       // head of the clean-up chain
    int32_t horoffs[2];       // $HOROLOG day and seconds offsets
    uint32_t haltsteps;
    uint8_t heldsave;
    void* heldblk;            // held database block (database)
    uint32_t cstack_allow;    // STACKSIZE * 1024
    int32_t remblk;           // -1 at start
    ztrap_ent* ztraps;        // $ZTRAP entries
    etrap_text* etrap;        // $ETRAP counted text
    int16_t traprun;          // 1 + the level whose trap code runs outermost, 0 = none
    // The deepest level that may hold a level save, a FOR, a $ZTRAP entry
    // or trap code of its own (level_rare_at): a level deeper than this
    // one ends with none of them to undo.
    int16_t rare_level;
    ecode_ent* ecodes;        // $ECODE list
    newframe* levsaves;       // NEW and level saves
    for_rec* forstack;        // the newest FOR in progress
    char* errref;             // error reference text: 16-bit length, text
    err_rec* err;
    intptr_t searchhandle;    // $ZSEARCH, -1 when none
    uint16_t ucisave;
    char* workarea;           // the job's work-area block
    uint32_t workarea_size;
    lv_sets* lvsets;          // the local variable sets besides the current one, null before the first switch
};

// A level save, a FOR, a $ZTRAP entry or trap code was made for `level`,
// which its end must undo.
inline void level_rare_at(job_rec* j, int level) {
    if (level > j->rare_level) j->rare_level = int16_t(level);
}

// The running job.  Making a job current also makes its database context
// the database's current one (db_cur) and its partition account the one
// allocations are charged to (part_current), so the three never disagree.
class current_job {
public:
    current_job& operator=(job_rec* j) {
        job_ = j;
        db_cur = j;
        part_current = j;
        return *this;
    }
    operator job_rec*() const { return job_; }
    job_rec* operator->() const { return job_; }

private:
    job_rec* job_ = nullptr;
};
extern current_job cur_job;

}  // namespace zvk
