// $ZHOST(flags,command): runs a host program or shell command, waiting for
// its end (the exit code) or not (the process id).  Direct mode's "!" lines
// come here with flags 0.
#include <cstring>

#include "base/errors.h"
#include "engine/job/job.h"
#include "engine/vm/opnd.h"
#include "engine/vm/optab.h"
#include "base/stringstack.h"
#include "platform/host_process.h"

namespace zvk {

namespace {

// Modes (flags & 15): whether the command goes through the shell and
// whether the call waits.  Mode 0 waits unless the command ends in "&".
struct mode_row {
    bool valid, shell, wait;
};
constexpr mode_row kModes[16] = {
    {true, true, true},   {true, true, false},  {true, true, true},   {false, false, false},
    {false, false, false}, {true, false, false}, {true, false, true},  {false, false, false},
    {false, false, false}, {false, false, false}, {false, false, false}, {false, false, false},
    {false, false, false}, {false, false, false}, {false, false, false}, {false, false, false},
};

void host_exec(uint16_t, mval* out) {
    int32_t flags = opnd_int();
    mval cmd;
    opnd_str(&cmd);
    // An empty command starts nothing, whatever the flags.
    if (cmd.len == 0) {
        out->set_int(0);
        return;
    }
    const mode_row m = kModes[flags & 15];
    if (!m.valid) err_raise(5, 12);
    size_t len = cmd.len;
    bool wait = m.wait;
    if ((flags & 15) == 0 && len > 0 && cmd.str[len - 1] == '&') {
        --len;
        wait = false;
    }
    if (len == 0) {
        out->set_int(0);
        return;
    }
    // The command line is built at the free end of the string stack
    // without claiming it.
    stap_need(len + 1);
    char* line = stap;
    std::memmove(line, cmd.str, len);
    line[len] = 0;
    int err = 0;
    int r = host_run(line, m.shell, wait, &err);
    if (r < 0 && err != 0) {
        if (cur_job) {
            cur_job->hosterr[0] = uint32_t(err);
            cur_job->flags |= JF_OUT_STATE1;
        }
        r = wait ? -1 : 0;
    }
    out->set_int(r);
}

}  // namespace

void hostexec_init() { optab.value[8] = host_exec; }

}  // namespace zvk
