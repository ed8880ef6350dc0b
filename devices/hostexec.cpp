// Host commands: runs a host program or shell command, waiting for its end
// (the exit code) or not (the process id).
#include <cstring>

#include "base/errors.h"
#include "base/stringstack.h"
#include "devices/io.h"
#include "platform/host_process.h"
#include "platform/settings.h"

namespace zvk {

namespace {

// Modes (mode & 15): whether the command goes through the shell and
// whether the call waits.  Mode 0 waits unless the command ends in "&".
struct mode_row {
    bool valid, shell, wait;
};
constexpr mode_row kModes[16] = {
    {true, true, true},    {true, true, false},   {true, true, true},    {false, false, false},
    {false, false, false}, {true, false, false},  {true, false, true},   {false, false, false},
    {false, false, false}, {false, false, false}, {false, false, false}, {false, false, false},
    {false, false, false}, {false, false, false}, {false, false, false}, {false, false, false},
};

// Whether a wait that an interrupt ends leaves the program running: flag
// 0x1000 of the call, or for every call (the "!" lines too) the setting
// Host/LeaveRunning when it is a number other than 0.
bool leave_running(int mode) {
    if (mode & kHostLeaveRunning) return true;
    uint32_t v = 0;
    return settings_get_number("Host", "LeaveRunning", v) && v != 0;
}

}  // namespace

static_assert(kHostCommandStopped == kHostRunStopped, "one value says a wait was stopped");

int host_command(const char* text, size_t len, int mode, uint32_t* host_error, const volatile int* stop) {
    *host_error = 0;
    // An empty command starts nothing, whatever the mode.
    if (len == 0) return 0;
    const mode_row m = kModes[mode & 15];
    if (!m.valid) err_raise(err::SYNTX_5_12);
    bool wait = m.wait;
    if ((mode & 15) == 0 && text[len - 1] == '&') {
        --len;
        wait = false;
    }
    if (len == 0) return 0;
    // The command line is built at the free end of the string stack
    // without claiming it.
    stap_need(len + 1);
    char* line = stap;
    std::memmove(line, text, len);
    line[len] = 0;
    int err = 0;
    // Flag 0x0800 starts the program detached from the terminal, unless it
    // asks for a console of its own (0x0010) or the mode is 0.
    const bool detached = (mode & 0x0800) && !(mode & 0x0010) && (mode & 15) != 0;
    // A stopped wait ends the program unless the user chose to leave it
    // running.  The job's wait service runs while it waits: what the job
    // changed before the call is made durable however long the program
    // runs.
    int r = host_run(line, m.shell, wait, &err, detached, stop, !leave_running(mode), io_wait_hook);
    if (r == kHostRunStopped) return kHostCommandStopped;
    if (r < 0 && err != 0) {
        *host_error = uint32_t(err);
        r = wait ? -1 : 0;
    }
    return r;
}

}  // namespace zvk
