// VIEW offset:job:value[:length[:mode]] on a job record.  Of the job
// record the job flags (byte offset 0, two bytes) and the UCI/volume word
// (byte offset 2, two bytes) are open to VIEW here.  A logon routine grants
// the console job direct mode with VIEW 0:$J:5:2; the flag bits that only
// the engine keeps (a pending line, a debugger break, an engine call
// running) keep their values, since a stray bit there would make the
// engine read state that is not there.  Writing the UCI/volume word moves
// the job to another UCI, or another volume group, and its global
// references resolve afresh.  The word must name a
// UCI in use on a mounted group, else (4,9) <NOUCI>; a job that does not
// exist is an invalid address, (5,10) <MXMEM>.  The block forms and the
// other address spaces are not built yet: (2,13) <CMMND>.
#include "database/database.h"
#include "engine/commands/commands.h"
#include "engine/job/job.h"
#include "engine/vm/vm.h"
#include "base/values.h"

namespace zvk {

namespace {
enum : uint16_t { VF_OFFSET = 1, VF_SPACE = 2, VF_VALUE = 4, VF_LENGTH = 8, VF_MODE = 16 };
constexpr int32_t kJobFlagsOffset = 0;
constexpr int32_t kJobUciOffset = 2;
constexpr uint16_t kEngineOwnedFlags = JF_BREAK | JF_PENDING | JF_ENGINE_CALL;

int32_t int_operand() {
    mval v;
    opnd_val(&v);
    val_to_int(&v);
    return v.u.i;
}
}  // namespace

int cmd_view(uint16_t word) {
    uint16_t form = *pcodep++;
    if (!(form & VF_VALUE) || !(form & VF_SPACE)) return cmd_unavailable(word);
    int32_t offset = int_operand();
    int32_t space = int_operand();
    mval value;
    opnd_val(&value);
    int32_t length = (form & VF_LENGTH) ? int_operand() : 2;
    int32_t mode = (form & VF_MODE) ? int_operand() : 0;
    if (space <= 0) return cmd_unavailable(word);
    if (space != cur_job->jobno) err_raise(err::MXMEM_5_10);
    if ((offset != kJobUciOffset && offset != kJobFlagsOffset) || length != 2 || (mode != 0 && mode != 8))
        return cmd_unavailable(word);
    val_to_int(&value);
    if (offset == kJobFlagsOffset) {
        uint16_t flags = uint16_t(value.u.i);
        cur_job->flags = uint16_t((flags & ~kEngineOwnedFlags) | (cur_job->flags & kEngineOwnedFlags));
        return LR_CONTINUE;
    }
    if (value.u.i < 0 || value.u.i > 0xFFFF) err_raise(err::NOUCI_4_9);
    gref_job_uci(uint16_t(value.u.i));
    return LR_CONTINUE;
}

}  // namespace zvk
