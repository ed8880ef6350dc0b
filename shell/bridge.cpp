// The shell's side of the front-end bridge on the console.
#include "shell/bridge.h"

#include <atomic>
#include <chrono>
#include <cstring>
#include <string>

#include "devices/io.h"
#include "engine/job/jobs.h"
#include "platform/console.h"
#include "platform/wake.h"
#include "shell/window_console.h"

namespace zvk {

namespace {
std::string command_line;
std::atomic<int> exit_requested{0};
int exit_code = 0;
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

int GuiEngineStartup() { return 1; }

int GuiIsAutomationStart() { return command_line.find("Automation") != std::string::npos; }

void GuiPumpMessages(int flags) {
    if (exit_requested.load()) throw CZVKExitException{exit_code};
    // The time slice's pass is cheap: the window's pump runs at most every
    // few milliseconds from there.
    window_console_pump(flags != 0);
}

void GuiWake() {
    wake_post();
    window_console_wake();
}

void GuiWaitForWake() {
    for (;;) {
        if (exit_requested.load()) throw CZVKExitException{exit_code};
        if (wake_take()) return;
        if (window_console_here()) window_console_wait(100);
        else wake_poll(100);
    }
}

int GuiTimedWait(int seconds, volatile int* stop) {
    if (!window_console_here()) return wake_timed_wait(seconds, stop);
    // With a window the wait pumps it, whole seconds counted down by the
    // clock; the stop word ends it at the next wake-up.
    if (seconds <= 0) return 0;
    using clock = std::chrono::steady_clock;
    const auto end = clock::now() + std::chrono::seconds(seconds);
    for (;;) {
        if (stop && *stop) break;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - clock::now()).count();
        if (left <= 0) return 0;
        window_console_wait(int(left < 100 ? left : 100));
        (void)wake_take();
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - clock::now()).count();
    return left <= 0 ? 0 : int((left + 999) / 1000);
}

void GuiQuit(int code) {
    exit_code = code;
    exit_requested.store(1);
    mterm_flush_held(true);
    throw CZVKExitException{code};
}

const GuiBridge& shell_bridge() {
    static constexpr GuiBridge bridge = {
        GuiBuildArgv, GuiEngineStartup, GuiIsAutomationStart, GuiPumpMessages,
        GuiWaitForWake, GuiWake, GuiTimedWait, GuiQuit,
    };
    return bridge;
}

int GuiRun() {
    static int main_window_token;
    try {
        eng_main(nullptr, &main_window_token);
    } catch (const CZVKExitException& e) {
        window_console_finish();
        console_restore();
        return e.code;
    }
}

}  // namespace zvk
