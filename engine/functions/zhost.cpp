// $ZHOST(mode,command): fetches the operands and runs the host command
// through the device layer; a host refusal becomes the job's first
// last-file-error code ($ZA).
#include "devices/io.h"
#include "base/errors.h"
#include "engine/job/job.h"
#include "engine/job/jobs.h"
#include "engine/vm/vm.h"
#include "engine/functions/function_table.h"

namespace zvk {

// Direct mode's "!" lines come here too, rewritten as $ZHO(0,...).
void zhost(uint16_t, mval* out) {
    int32_t mode = opnd_int();
    mval cmd;
    opnd_str(&cmd);
    uint32_t host_error = 0;
    // An interrupt already pending is raised before anything is started.
    intr_raise();
    // A waited command ends its wait when an interrupt (Ctrl-C, the loss
    // of the terminal) is requested: the interrupt is raised then, the
    // program ended or, with flag 0x1000, left running.
    int r = host_command(cmd.str, cmd.len, mode, &host_error, &intr_stop);
    if (host_error != 0 && cur_job) {
        cur_job->hosterr[0] = host_error;
        cur_job->flags |= JF_OUT_STATE1;
    }
    // Ctrl-C at a terminal reaches the program too: whether it ended by
    // itself or was stopped, the interrupt is raised here.
    intr_raise();
    if (r == kHostCommandStopped) err_raise(err::INRPT_6_0);
    out->set_int(r);
}

}  // namespace zvk
