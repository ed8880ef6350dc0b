#include "shell/bridge.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include "devices/io.h"
#include "engine/job/startup.h"
#include "platform/console.h"

namespace zvk {

namespace {
std::string command_line;
int wake_pipe[2] = {-1, -1};
std::atomic<int> early_wake{0};
std::atomic<int> exit_requested{0};
int exit_code = 0;

void ensure_pipe() {
    if (wake_pipe[0] >= 0) return;
    if (pipe(wake_pipe) == 0) {
        for (int fd : wake_pipe) fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
    }
}

void drain_pipe() {
    char buf[64];
    while (wake_pipe[0] >= 0 && read(wake_pipe[0], buf, sizeof buf) > 0) {
    }
}
}  // namespace

void GuiSetCommandLine(const std::string& line) { command_line = line; }
const std::string& GuiCommandLine() { return command_line; }

// Splits the command line: argument 0 is "zvk"; switches ("+" or "/") and
// their values are words of their own (a value word after a switch without
// "=" may be quoted, "" standing for one quote); the first plain word and
// everything after it form one last argument.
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
        bool has_eq = false;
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
            if (is_switch && *s == '=') has_eq = true;
            if (fill) *out++ = *s;
            bytes += 1;
            ++s;
        }
        if (is_switch && !has_eq) prev_switch_wants_value = true;
        if (plain_seen && *s == 0) {
            // the last word: terminated by the loop head
        }
    }
}

int GuiEngineStartup() { return 1; }

int GuiIsAutomationStart() { return command_line.find("Automation") != std::string::npos; }

void GuiPumpMessages(int flags) {
    (void)flags;
    if (exit_requested.load()) throw CZVKExitException{exit_code};
}

void GuiWake() {
    early_wake.store(1);
    if (wake_pipe[1] >= 0) {
        char c = 1;
        ssize_t r = write(wake_pipe[1], &c, 1);
        (void)r;
    }
}

void GuiWaitForWake() {
    ensure_pipe();
    for (;;) {
        if (exit_requested.load()) throw CZVKExitException{exit_code};
        if (early_wake.exchange(0)) {
            drain_pipe();
            return;
        }
        struct pollfd pfd {wake_pipe[0], POLLIN, 0};
        ::poll(&pfd, 1, 100);
    }
}

int GuiTimedWait(int seconds, volatile int* stop) {
    if (seconds <= 0) return 0;
    ensure_pipe();
    int left = seconds;
    while (left > 0 && !(stop && *stop)) {
        // One-second steps, each cut short when the stop word changes.
        for (int t = 0; t < 10 && !(stop && *stop); ++t) {
            struct pollfd pfd {wake_pipe[0], POLLIN, 0};
            ::poll(&pfd, 1, 100);
            drain_pipe();
        }
        if (!(stop && *stop)) --left;
    }
    return left;
}

void GuiQuit(int code) {
    exit_code = code;
    exit_requested.store(1);
    mterm_flush_held(true);
    throw CZVKExitException{code};
}

int GuiRun() {
    static int main_window_token;
    try {
        eng_main(nullptr, &main_window_token);
    } catch (const CZVKExitException& e) {
        console_restore();
        return e.code;
    }
}

}  // namespace zvk
