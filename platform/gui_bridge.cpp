// The front-end bridge in force and its console default.
#include "platform/gui_bridge.h"

#include <cstdlib>
#include <cstring>

#include "platform/wake.h"

namespace zvk {

namespace {

// Console implementations of the front end's entry points, collected in one constant table of
// which the global bridge starts as a copy. Installing another table replaces the whole global, so
// later calls through it reach the new functions, and the returned earlier table lets a caller put
// it back.
int default_build_argv(int fill, int* argc, char** argv, char* buffer) {
    if (fill) {
        std::memcpy(buffer, "zvk", 4);
        argv[0] = buffer;
        argv[1] = nullptr;
    }
    *argc = 1;
    // Both passes return 4, the bytes of "zvk" with its terminating zero, so a buffer sized by the
    // counting pass holds the copy.
    return 4;
}

int default_engine_startup() { return 1; }
int default_is_automation_start() { return 0; }
void default_pump_messages(int) {}

void default_wait_for_wake() {
    while (!wake_take()) wake_poll(100);
}

[[noreturn]] void default_quit(int code) { std::exit(code); }

void default_transport_wait(int fd, int events, int timeout_ms) { wake_poll_fd(fd, events, timeout_ms); }

constexpr GuiBridge console_bridge = {
    default_build_argv,
    default_engine_startup,
    default_is_automation_start,
    default_pump_messages,
    default_wait_for_wake,
    wake_post,
    wake_timed_wait,
    default_quit,
    wake_post,
    default_transport_wait,
    wake_post,
    default_quit,
};

}  // namespace

GuiBridge gui_bridge = console_bridge;

GuiBridge gui_bridge_install(const GuiBridge& bridge) {
    GuiBridge before = gui_bridge;
    gui_bridge = bridge;
    return before;
}

const GuiBridge& gui_bridge_default() { return console_bridge; }

}  // namespace zvk
