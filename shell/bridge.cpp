// The shell's side of the front-end bridge on the console.
#include "shell/bridge.h"

#include <atomic>
#include <cstring>
#include <string>

#include "devices/io.h"
#include "engine/job/jobs.h"
#include "automation/profile.h"
#include "platform/console.h"
#include "platform/settings_health.h"
#include "platform/wake.h"
#include "shell/window_console.h"

namespace zvk {

namespace {
std::string command_line;
}  // namespace

void GuiSetCommandLine(const std::string& line) { command_line = line; }
const std::string& GuiCommandLine() { return command_line; }

// Splits the command line: argument 0 is "zvk"; switches ("+" or "/") and
// their values are words of their own; the first plain word and everything
// after it form one last argument.  Only a switch naming an option that takes
// a value, written without "=", takes the next word as its value (which may
// be quoted, "" standing for one quote); after a flag or an unknown switch
// the next word is read on its own, as the option parsing reads it.
int GuiBuildArgv(int fill, int* argc, char** argv, char* buffer) {
    const char* s = command_line.c_str();
    int bytes = 4;
    char* out = buffer;
    int n = 1;
    if (fill) {
        std::memcpy(out, "zvk", 3);
        argv[0] = out;
        out += 3;
    }
    bool prev_switch_wants_value = false;
    bool plain_seen = false;
    for (;;) {
        if (fill && n > 0) *out++ = 0;
        if (!plain_seen)
            while (*s == ' ' || *s == '\t') ++s;
        if (*s == 0) {
            if (fill) argv[n] = nullptr;
            else *argc = n;
            if (fill) *argc = n;
            return bytes;
        }
        bool quoted = false;
        bool is_switch = false;
        if (prev_switch_wants_value) {
            if (*s == '"') {
                ++s;
                quoted = true;
            }
            prev_switch_wants_value = false;
        } else if (*s == '+' || *s == '/') {
            is_switch = true;
        } else {
            plain_seen = true;
        }
        if (fill) argv[n] = out;
        ++n;
        bytes += 1;
        if (is_switch) {
            // The switch word runs to the next blank; the option table says
            // whether it takes the next word.
            const char* end = std::strchr(s, ' ');
            std::string word(s, end ? size_t(end - s) : std::strlen(s));
            prev_switch_wants_value = opt_wants_value_word(word.c_str());
        }
        while (*s) {
            if (quoted) {
                if (*s == '"') {
                    if (s[1] == '"') {
                        s += 2;
                        if (fill) *out++ = '"';
                        bytes += 1;
                        continue;
                    }
                    ++s;
                    break;
                }
            } else if (!plain_seen && *s == ' ') {
                break;
            }
            if (fill) *out++ = *s;
            bytes += 1;
            ++s;
        }
        if (plain_seen && *s == 0) {
            // the last word: terminated by the loop head
        }
    }
}

// After the database is open: the profile's names from its configuration
// block, a word when the settings tree cannot be used, and the principal
// display element (made with the window of device 1 when that is still to
// come on the job's thread).  1 when the display is there.
int GuiEngineStartup() {
    profile_reset_config();
    std::string problem;
    if (!settings_usable(&problem)) {
        mterm_printf("\r\nZVK: settings are not kept: %s\n\r", problem.c_str());
    }
    return CMApp::Get().StartPrincipalDisplay(window_console_due()) ? 1 : 0;
}

int GuiIsAutomationStart() { return command_line.find("Automation") != std::string::npos; }

void GuiPumpMessages(int flags) {
    CMApp& app = CMApp::Get();
    if (app.ExitFlag()) throw CZVKExitException{app.ExitCode()};
    // The time slice's pass is cheap: the window's pump runs at most every
    // few milliseconds from there.  Without a window, what the waits serve
    // (the data exchange's sockets, the job's wait service) is served here
    // too, so a long run of M code keeps answering, and so does a wait
    // that only pumps (a server's loop for its clients): the window's pump
    // runs the service at its main frame's tick.
    if (!window_console_here()) job_wait_service();
    window_console_pump(flags != 0);
}

void GuiWake() {
    wake_post();
    CMApp::Get().Wake();
    window_console_wake();
}

void GuiWakeFromIo() {
    wake_post();
    CMApp::Get().WakeFromIo();
    window_console_wake();
}

void GuiWaitForWake() {
    CMApp& app = CMApp::Get();
    if (window_console_here() && app.OnUiThread()) {
        // A wake-up that came through the pipe before the wait ends it as
        // one through the application does.
        const bool piped = wake_take();
        const std::atomic<int>& flag = app.BeginWait();
        if (piped && flag.load() != 0) app.Wake();
        app.PumpRound(flag, false);
        return;
    }
    for (;;) {
        if (app.ExitFlag()) throw CZVKExitException{app.ExitCode()};
        if (wake_take()) return;
        wake_poll(100);
        job_wait_service();
    }
}

int GuiTimedWait(int seconds, volatile int* stop) {
    CMApp& app = CMApp::Get();
    if (window_console_here() && app.OnUiThread()) return app.WaitWithTimer(seconds, stop);
    return wake_timed_wait(seconds, stop);
}

void GuiTransportWait(int fd, int events, int timeout_ms) {
    CMApp& app = CMApp::Get();
    if (window_console_here() && app.OnUiThread()) {
        app.TransportWait(
            ui::kNoWindow, [fd, events](int ms) { return wake_poll_fd(fd, events, ms) != 0; }, timeout_ms);
        return;
    }
    // No window to pump: the time slice's pass, then the socket and the
    // wake-up pipe.
    GuiPumpMessages(1);
    wake_poll_fd(fd, events, timeout_ms);
}

void GuiTransportWake() {
    wake_post();
    CMApp::Get().WakeEventWait();
    window_console_wake();
}

void GuiQuit(int code) {
    mterm_flush_held(true);
    CMApp::Get().ExitApp(code);
}

void GuiEnd(int code) {
    mterm_flush_held(true);
    CMApp::Get().EndApp(code);
}

const GuiBridge& shell_bridge() {
    static constexpr GuiBridge bridge = {
        GuiBuildArgv, GuiEngineStartup, GuiIsAutomationStart, GuiPumpMessages,  GuiWaitForWake,   GuiWake,
        GuiTimedWait, GuiQuit,          GuiWakeFromIo,        GuiTransportWait, GuiTransportWake, GuiEnd,
    };
    return bridge;
}

int GuiRun() {
    const int code = CMApp::Get().Run();
    window_console_finish();
    console_restore();
    return code;
}

}  // namespace zvk
