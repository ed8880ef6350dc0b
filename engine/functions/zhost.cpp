// $ZHOST(mode,command): fetches the operands and runs the host command
// through the device layer; a host refusal becomes the job's first
// last-file-error code ($ZA).
#include "devices/io.h"
#include "engine/job/job.h"
#include "engine/vm/vm.h"
#include "engine/functions/function_table.h"

namespace zvk {

// Direct mode's "!" lines come here too, rewritten as $ZHO(0,...).
void zhost(uint16_t, mval* out) {
    int32_t mode = opnd_int();
    mval cmd;
    opnd_str(&cmd);
    uint32_t host_error = 0;
    int r = host_command(cmd.str, cmd.len, mode, &host_error);
    if (host_error != 0 && cur_job) {
        cur_job->hosterr[0] = host_error;
        cur_job->flags |= JF_OUT_STATE1;
    }
    out->set_int(r);
}

}  // namespace zvk
