// ZFLUSH: writes the modified block buffers back.  Without arguments every
// group's buffers are written at once; with a volume group and a number of
// seconds the group's buffers are written in rounds two seconds apart until
// none are left or the time is used up.  $TEST tells whether all were
// written.
#include "database/database.h"
#include "engine/vm/vm.h"
#include "engine/job/job.h"
#include "engine/job/jobs.h"

namespace zvk {

namespace {
// Buffers of the group (every group when negative) still modified after a
// write-back round.
int write_round(int group) { return group < 0 ? buf_flush(0) : buf_countvg(group); }
}  // namespace

// ZFLUSH also empties the global-name caches and the routine-name caches
// (resident routines stay).
int cmd_zflush(uint16_t) {
    job_rec* j = cur_job;
    gdir_uncache(nullptr, 0, 0);
    rtn_uncache(nullptr, 0, 0);
    uint16_t form = *pcodep++;
    j->test = 1;
    if (form == 0) {
        if (write_round(-1) != 0) j->test = 0;
        return LR_CONTINUE;
    }
    int32_t group = opnd_int();
    int32_t seconds = opnd_int();
    int64_t allowance = int64_t(seconds) * 1000;
    for (;;) {
        if (write_round(group) == 0) break;
        int left = jsleep(0, 2000, 0);
        if (intr_pending.load()) break;
        allowance -= 2000 - left;
        if (allowance <= 0) {
            j->test = 0;
            break;
        }
    }
    if (intr_pending.load()) intr_raise();
    return LR_CONTINUE;
}

}  // namespace zvk
