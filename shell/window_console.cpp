// Terminal window #1: the console routed to a terminal window, its making
// on the job's thread, and the pump that runs it from the engine's waits.
#include "shell/window_console.h"

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <mutex>
#include <thread>

#include "devices/io.h"
#include "engine/job/jobs.h"
#include "platform/console.h"
#include "platform/ui/qt/qt_backend.h"
#include "platform/ui/ui.h"
#include "shell/terminal_windows.h"
#include "shell/termwin/terminal_window.h"

namespace zvk {

namespace {

enum class mode { off, pending, on, failed };

std::atomic<mode> state{mode::off};
std::thread::id ui_thread;
// Made on the job's thread and kept for the process's life: the toolkit's
// objects must not be destroyed by the exit's clean-up on another thread.
ui::QtBackend* backend = nullptr;
ui::Ui* facade = nullptr;
terminal_window* window = nullptr;
std::atomic<ui::QtBackend*> waker{nullptr};
std::atomic<bool> woken{false};
bool offscreen_allowed = false;

// Output written before the window exists, or by another thread.
std::mutex pending_mutex;
std::string pending_output;
std::atomic<bool> pending_any{false};

// The time slice pumps at most this often.
constexpr std::uint32_t kSliceStepMs = 15;
std::uint32_t last_slice_step = 0;
// A debugging aid: ZVK_UI_SNAPSHOT names a PNG file that the screen is
// saved to a few times a second (its text beside it, with ".txt" added).
const char* snapshot_path = nullptr;
std::uint32_t last_snapshot = 0;
constexpr std::uint32_t kSnapshotEveryMs = 300;

bool here() { return state.load() == mode::on && std::this_thread::get_id() == ui_thread; }

void drain_pending() {
    if (!pending_any.load()) return;
    std::string text;
    {
        std::lock_guard<std::mutex> lock(pending_mutex);
        text.swap(pending_output);
        pending_any.store(false);
    }
    window->write(text.data(), text.size());
}

void take_snapshot() {
    const std::uint32_t now = backend->tick_count();
    if (now - last_snapshot < kSnapshotEveryMs) return;
    last_snapshot = now;
    if (!backend->save_screen_png(snapshot_path)) backend->save_window_png(window->hwnd(), snapshot_path);
    std::string text_path = snapshot_path;
    text_path += ".txt";
    std::ofstream(text_path, std::ios::trunc) << window->screen_text();
}

// One step: toolkit events (waiting up to timeout_ms for one), then the
// queue.  Bounded: messages that more messages post wait for the next step.
void step(int timeout_ms) {
    const std::int32_t due = facade->next_timer_due();
    if (due >= 0 && (timeout_ms < 0 || due < timeout_ms)) timeout_ms = due;
    backend->wait(timeout_ms);
    drain_pending();
    ui::Msg m;
    for (int n = 0; n < 4096 && facade->peek_message(m, ui::kNoWindow, 0, 0, ui::PM_REMOVE); ++n) {
        if (m.message == ui::WM_QUIT) continue;
        if (window->pre_translate(m) || terminal_windows_pre_translate(m)) continue;
        facade->translate_message(m);
        facade->dispatch_message(m);
    }
    window->place_caret();
    terminal_windows_after_step();
    if (snapshot_path != nullptr) take_snapshot();
}

void forget_window() {
    // The other terminal windows on this display go first.
    console_set_term_window(0);
    terminal_windows_forget_display();
    delete window;
    window = nullptr;
    delete facade;
    facade = nullptr;
    delete backend;
    backend = nullptr;
}

// Makes the window on this thread; false (and the console back on the
// terminal) when there is no display.
bool open_window() {
    ui_thread = std::this_thread::get_id();
    backend = ui::QtBackend::connect(offscreen_allowed).release();
    if (backend) {
        facade = new ui::Ui(*backend);
        terminal_host host;
        host.wake = [] { woken.store(true); };
        host.request_interrupt = [] { return console_window_interrupt(); };
        // Closing the window of device 1 ends the job, as losing the
        // terminal does; a write held by Ctrl-S goes on so that it ends.
        host.close_request = [] {
            window->core().output_held = false;
            console_window_hang_up();
        };
        window = new terminal_window(*facade, host);
        if (!window->create("zvk")) forget_window();
    }
    if (!backend) {
        state.store(mode::failed);
        console_detach_window();
        std::lock_guard<std::mutex> lock(pending_mutex);
        console_write(pending_output.data(), pending_output.size());
        pending_output.clear();
        pending_any.store(false);
        return false;
    }
    waker.store(backend);
    state.store(mode::on);
    // Device 1 shows in this window: the video functions and USE reach it.
    console_set_term_window(terminal_windows_adopt_first(window));
    snapshot_path = std::getenv("ZVK_UI_SNAPSHOT");
    drain_pending();
    step(0);
    return true;
}

// The window is made by the job's thread: once start-up is complete, or
// when input is wanted before that.
bool ensure(bool input_wanted) {
    mode s = state.load();
    if (s == mode::on) return std::this_thread::get_id() == ui_thread;
    if (s != mode::pending) return false;
    if (!startup_complete && !input_wanted) return false;
    return open_window();
}

// ---- the console's hooks ------------------------------------------------------

void hook_write(const char* p, size_t n) {
    if (!ensure(false)) {
        if (state.load() == mode::failed) {
            console_write(p, n);
            return;
        }
        {
            std::lock_guard<std::mutex> lock(pending_mutex);
            pending_output.append(p, n);
            pending_any.store(true);
        }
        window_console_wake();
        return;
    }
    // Output held (Ctrl-S, Pause): the writer waits, pumping, for the
    // release; a Ctrl-C or the window's end releases it too.
    term_core& core = window->core();
    while (core.output_held && window->alive()) {
        core.writer_waiting = true;
        step(100);
        core.writer_waiting = false;
    }
    window->write(p, n);
}

int hook_read_byte(int timeout_ms) {
    if (!ensure(true)) {
        if (state.load() == mode::failed) return console_read_byte(timeout_ms);
        return -2;
    }
    int c = window->read_byte();
    if (c >= 0) return c;
    using clock = std::chrono::steady_clock;
    const auto start = clock::now();
    term_core& core = window->core();
    for (;;) {
        int left = -1;
        if (timeout_ms >= 0) {
            const auto spent =
                std::chrono::duration_cast<std::chrono::milliseconds>(clock::now() - start).count();
            if (spent >= timeout_ms) return -1;
            left = timeout_ms - int(spent);
        }
        core.modes |= TM_READ_WAITING;
        step(left);
        core.modes &= uint16_t(~TM_READ_WAITING);
        c = window->read_byte();
        if (c >= 0) return c;
        // Woken without input (an interrupt, the window's close): the
        // device looks at why.
        if (woken.exchange(false)) return -3;
    }
}

void hook_drop_input() {
    if (here()) window->drop_input();
}

constexpr console_window kWindowHooks = {hook_write, hook_read_byte, hook_drop_input};

bool names_platform(const char* v) { return v != nullptr && *v != 0; }

}  // namespace

bool window_console_wanted() {
    const char* forced = std::getenv("ZVK_CONSOLE");
    if (forced != nullptr && *forced != 0 && std::strcmp(forced, "0") != 0) return false;
    if (isatty(STDIN_FILENO) == 0) return false;
    return names_platform(std::getenv("DISPLAY")) || names_platform(std::getenv("WAYLAND_DISPLAY")) ||
           names_platform(std::getenv("QT_QPA_PLATFORM"));
}

void window_console_begin() {
    // A platform named outright (offscreen among them) is a display the
    // user asked for.
    const char* asked = std::getenv("QT_QPA_PLATFORM");
    offscreen_allowed = asked != nullptr && std::strstr(asked, "offscreen") != nullptr;
    state.store(mode::pending);
    console_attach_window(&kWindowHooks);
}

void window_console_finish() {
    mode expected = mode::pending;
    if (!state.compare_exchange_strong(expected, mode::failed)) return;
    console_detach_window();
    std::lock_guard<std::mutex> lock(pending_mutex);
    console_write(pending_output.data(), pending_output.size());
    pending_output.clear();
    pending_any.store(false);
}

bool window_console_here() { return ensure(false); }

ui::Ui* window_console_ui() { return ensure(false) ? facade : nullptr; }

void window_console_pump(bool from_slice) {
    if (!ensure(false)) return;
    if (from_slice) {
        const std::uint32_t now = backend->tick_count();
        if (now - last_slice_step < kSliceStepMs) return;
        last_slice_step = now;
    }
    step(0);
}

bool window_console_wait(int timeout_ms) {
    if (!ensure(false)) return false;
    if (!woken.exchange(false)) step(timeout_ms);
    return woken.exchange(false);
}

void window_console_wake() {
    woken.store(true);
    if (ui::QtBackend* b = waker.load()) b->wake();
}

std::string window_console_screen_text() { return here() ? window->screen_text() : std::string(); }

bool window_console_open_for_test() {
    if (here()) return true;
    offscreen_allowed = true;
    state.store(mode::pending);
    console_attach_window(&kWindowHooks);
    return open_window();
}

void window_console_post_key(unsigned vk, unsigned character, int delay_ms) {
    if (here()) backend->post_key(window->hwnd(), vk, character, delay_ms);
}

void window_console_post_close(int delay_ms) {
    if (here()) backend->post_close(window->hwnd(), delay_ms);
}

void window_console_end_for_test() {
    console_detach_window();
    waker.store(nullptr);
    forget_window();
    state.store(mode::off);
}

}  // namespace zvk
