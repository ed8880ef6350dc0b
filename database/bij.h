// The before-image journal's control record and the calls that the cache and
// the update code make into the journal.  The journal itself (units, ring,
// recovery) is not built yet: every group runs with its journal off, so
// bij_enter / bij_leave only bracket the update, no before image is taken
// and no buffer carries a BIJ sequence.
#pragma once
#include <cstdint>
#include <exception>

#include "database/cache.h"

namespace zvk {

// BIJ flags.
enum : uint8_t {
    BIJF_MARK = 0x02,
    BIJF_ROLLFWD = 0x04,
    BIJF_WRITESOON = 0x08,
    BIJF_OLDEST_MOVED = 0x10,
    BIJF_START = 0x20,
    BIJF_FULLFLUSH = 0x40,
    BIJF_OPEN = 0x80,
};

// Update kinds of bij_enter / bij_leave.
enum : int { BIJK_UPDATE = 0x1000, BIJK_KILL = 0x2000, BIJK_OTHER = 0x4000 };

// One per volume group, created with the group table at start-up.  Holds
// the cache's 8 write queues of the group.
struct bij_ctl {
    uint8_t flags;
    uint8_t killmark;
    uint16_t units;            // N, units in the ring
    uint32_t wrap;
    intptr_t handle;           // -1 = closed
    uint16_t syncblock;
    uint16_t updaters;         // jobs inside an update of the group
    uint16_t kills;            // kill-kind updates in progress
    uint32_t curseq;           // current sequence
    uint32_t oldseq;           // oldest unretired sequence
    uint32_t pending[8];       // per slot: dirty buffers plus unwritten images
    uint32_t updates;          // updates entered in this sequence
    uint32_t aborted;          // updates ended by an error
    uint16_t write_error;      // set when a write-back failed
    int16_t bk_state;          // backup state, -1 = none
    uint32_t bk_number;        // backup number (stamp of changed buffers)
    uint32_t bk_limit;
    uint16_t group;
    bp_link wq[8];             // the cache's write queues, by sequence & 7
};

// The group's control record (null when the group has none).
bij_ctl* bij_of(int group);
// Creates the 32 control records (once).
void bij_ctl_init_all();

// True when the group keeps a before-image journal (access flag 0x4000).
bool bij_on(int group);

void bij_enter(int group, int kind);
void bij_leave(int group, int kind);
// Before a held buffer is changed: backup copy and before image when needed.
void bij_prepare(BP* bp);
// Stamps a buffer that has no BIJ sequence yet.
void bij_stampbuf(BP* bp);
// Whether the before image of a buffer's sequence is safely written; with
// force, writes the current unit first.  1 safe.
int bij_image_safe(BP* bp, int force);
// A buffer's slot count is dropped (clean buffer, or written).
void bij_slot_drop(BP* bp);
void bij_timer();
void bij_shutdown();

// Brackets one update: bij_enter on construction, bij_leave on destruction;
// leaving by an error counts an aborted update first.
class bij_section {
public:
    bij_section(int group, int kind) : group_(group), kind_(kind) { bij_enter(group, kind); }
    ~bij_section();
    bij_section(const bij_section&) = delete;
    bij_section& operator=(const bij_section&) = delete;

private:
    int group_;
    int kind_;
    int uncaught_ = std::uncaught_exceptions();
};

}  // namespace zvk
