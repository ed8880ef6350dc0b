// Global replication.
#include "database/grepl.h"

#include "database/block.h"
#include "database/database.h"
#include "database/gref.h"

namespace zvk {

// Repeats a SET or KILL on the members of a replication set by pointing the job's current
// descriptor at each member in turn and running the normal operation through it.
const uint8_t* repl_table = nullptr;
int repl_sets = 0;

void gbl_replicate(int op, const mval* value) {
    naked_ind* d = db_cur->curnaked;
    int set = d->replset;
    if (set == 0 || !repl_table || set > repl_sets) return;
    // Sets count from 1, so set 3 starts at byte 128.
    const uint8_t* rec = repl_table + size_t(set - 1) * kReplRecord;
    int count = load_u16le(rec + 4);
    if (count > kReplMembers) count = kReplMembers;
    naked_ind saved = *d;
    try {
        for (int i = count - 1; i >= 0; --i) {
            const uint8_t* m = rec + 8 + 4 * i;
            uint16_t sys = load_u16le(m), uci = load_u16le(m + 2);
            if (sys != 0) db_fail(db_status::no_system);   // other systems: not reachable yet
            gref_member(d, uci);
            // Cleared after gref_member has set up the member, so that the repeated SET returns 0
            // and asks for no further replication.
            d->replset = 0;
            if (op == GOP_KILL) gbl_kill();
            else gbl_set(value);
        }
    } catch (...) {
        *d = saved;
        d->gnakdir = 0;
        d->ptrblk = 0;
        d->ptrbuf = nullptr;
        d->lastbuf = nullptr;
        d->glblast = 0;
        throw;
    }
    *d = saved;
}

}  // namespace zvk
