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

#include "automation/profile.h"
#include "devices/io.h"
#include "engine/job/jobs.h"
#include "platform/console.h"
#include "platform/wake.h"
#include "platform/ui/backend.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/menus.h"
#include "platform/ui/ui.h"
#include "shell/app.h"
#include "shell/termwin/terminal_frame.h"
#include "shell/terminal_windows.h"
#include "shell/termwin/terminal_window.h"

namespace zvk {

namespace {

enum class mode { off, pending, on, failed };

std::atomic<mode> state{mode::off};
std::thread::id ui_thread;
// The program's choice of display, made on the job's thread and kept for
// the process's life: the toolkit's objects must not be destroyed by the
// exit's clean-up on another thread.
window_display_maker make_display = nullptr;
window_display* display = nullptr;
ui::Backend* backend = nullptr;  // the display's
ui::Ui* facade = nullptr;
ui::Menus* menus = nullptr;
terminal_frame* frame = nullptr;
terminal_window* window = nullptr;  // the frame's view
std::atomic<ui::Backend*> waker{nullptr};
std::atomic<bool> woken{false};
bool offscreen_allowed = false;

// Output written before the window exists, or by another thread.
std::mutex pending_mutex;
std::string pending_output;
std::atomic<bool> pending_any{false};

// A timed READ looks at the job's interrupts at least this often.
constexpr int kReadSliceMs = 200;
// The time slice pumps at most this often.
constexpr std::uint32_t kSliceStepMs = 15;
std::uint32_t last_slice_step = 0;
// A debugging aid: ZVK_UI_SNAPSHOT names a PNG file that the screen is
// saved to a few times a second (its text beside it, with ".txt" added).
const char* snapshot_path = nullptr;
std::uint32_t last_snapshot = 0;
constexpr std::uint32_t kSnapshotEveryMs = 300;
// A pass that came too soon after the last snapshot owes one: the next
// wait ends when it is due, so the file never keeps a screen that has
// changed since (the last change before a quiet spell would be missed).
bool snapshot_owed = false;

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
    if (now - last_snapshot < kSnapshotEveryMs) {
        snapshot_owed = true;
        return;
    }
    snapshot_owed = false;
    last_snapshot = now;
    if (!display->save_screen_png(snapshot_path)) display->save_window_png(window->hwnd(), snapshot_path);
    std::string text_path = snapshot_path;
    text_path += ".txt";
    std::ofstream(text_path, std::ios::trunc) << window->screen_text();
}

// What follows every pump pass: the caret where the cursor is, and the
// debugging snapshot.
void after_pump() {
    if (window == nullptr) return;
    // The toolbar's buttons follow the commands' state.
    if (frame != nullptr) frame->idle_update();
    window->place_caret();
    terminal_windows_after_step();
    if (snapshot_path != nullptr) take_snapshot();
}

// The toolkit's dialogs run the toolkit's own loop until the user answers:
// neither the window's pump nor the job's wait service runs meanwhile, and
// no M code either.  So the service runs at once before each one shows,
// and what the job changed is durable however long the dialog stays.
class ServedDialogs final : public ui::Dialogs {
  public:
    explicit ServedDialogs(std::unique_ptr<ui::Dialogs> toolkit) : toolkit_(std::move(toolkit)) {}
    int message_box(const ui::MessageBoxSpec& spec) override {
        job_wait_service_now();
        return toolkit_->message_box(spec);
    }
    ui::FileDialogAnswer file_dialog(const ui::FileDialogSpec& spec) override {
        job_wait_service_now();
        return toolkit_->file_dialog(spec);
    }
    ui::PrintDialogAnswer print_dialog(const ui::PrintDialogSpec& spec) override {
        job_wait_service_now();
        return toolkit_->print_dialog(spec);
    }
    bool help_available() override { return toolkit_->help_available(); }
    bool show_help(const ui::HelpRequest& request) override { return toolkit_->show_help(request); }
    void sound(std::uint32_t kind) override { toolkit_->sound(kind); }

  private:
    std::unique_ptr<ui::Dialogs> toolkit_;
};

// One step: toolkit events (waiting up to timeout_ms for one), then the
// queue.  Bounded: messages that more messages post wait for the next step.
void step(int timeout_ms) {
    // A wait does first what an idle pump does (a window just shown takes
    // the activation).
    if (timeout_ms != 0) CMApp::Get().RunIdleWork();
    const std::int32_t due = facade->next_timer_due();
    if (due >= 0 && (timeout_ms < 0 || due < timeout_ms)) timeout_ms = due;
    if (snapshot_owed) {
        const std::uint32_t since = backend->tick_count() - last_snapshot;
        const int left = since >= kSnapshotEveryMs ? 0 : static_cast<int>(kSnapshotEveryMs - since);
        if (timeout_ms < 0 || left < timeout_ms) timeout_ms = left;
    }
    backend->wait(timeout_ms);
    io_wait_step();
    drain_pending();
    ui::Msg m;
    CMApp& app = CMApp::Get();
    for (int n = 0; n < 4096 && facade->peek_message(m, ui::kNoWindow, 0, 0, ui::PM_REMOVE); ++n) {
        if (m.message == ui::WM_QUIT) continue;
        app.DispatchMessage(m);
    }
    after_pump();
}

void forget_window() {
    ui::set_dialogs(nullptr);
    ui::set_before_toolkit_popup(nullptr);
    // The other terminal windows on this display go first.
    console_set_term_window(0);
    terminal_windows_forget_display();
    CMApp::Get().DetachWindowLayer();
    CMApp::Get().ClearHandlersForTest();
    delete frame;
    frame = nullptr;
    window = nullptr;
    delete menus;
    menus = nullptr;
    delete facade;
    facade = nullptr;
    backend = nullptr;
    delete display;
    display = nullptr;
}

// Makes the window on this thread; false (and the console back on the
// terminal) when there is no display.
bool open_window() {
    ui_thread = std::this_thread::get_id();
    std::string why;
    display = make_display != nullptr ? make_display(offscreen_allowed, &why).release() : nullptr;
    backend = display != nullptr ? &display->backend() : nullptr;
    if (backend) {
        // The display closing under the program ends the process inside
        // the toolkit; before that the job's data is written back, as at
        // a halt, and the user is told why.
        display->on_display_lost([] {
            static const char message[] = "zvk: the display closed; the job ends and its data is written back\n";
            if (::write(2, message, sizeof message - 1) < 0) {
            }
            eng_exit_flush();
        });
        facade = new ui::Ui(*backend);
        terminal_host host;
        host.wake = [] {
            woken.store(true);
            CMApp::Get().Wake();
        };
        host.request_interrupt = [] { return console_window_interrupt(); };
        // Closing the window of device 1 from the desktop is the
        // application's close request: the user chooses to resume, to
        // interrupt or to close (which ends the job).  A write held by
        // Ctrl-S goes on, so that whatever is chosen can happen.
        host.close_request = [] {
            window->core().output_held = false;
            CMApp::Get().OnCloseRequest();
        };
        menus = new ui::Menus(*facade);
        frame = new terminal_frame(*facade, *menus, host);
        // The configured application's name, else the program's.
        const std::string title =
            profile_app_name().empty() ? std::string("zvk") : terminal_default_title("1");
        if (frame->create(title)) window = &frame->view();
        else forget_window();
    }
    if (!backend) {
        // The console serves: what waited for the window goes to the
        // terminal, which is the console's own again before anything is
        // written (a write to the window to come would make it again).
        state.store(mode::failed);
        console_detach_window();
        std::lock_guard<std::mutex> lock(pending_mutex);
        console_write(pending_output.data(), pending_output.size());
        pending_output.clear();
        pending_any.store(false);
        if (!why.empty()) {
            // A display but no toolkit: say why.
            std::string line = "zvk: no window (";
            line += why;
            line += ")\n";
            console_write(line.data(), line.size());
        }
        return false;
    }
    waker.store(backend);
    // The dialogs of M code (MWIN) are the toolkit's from now on.
    static std::unique_ptr<ui::Dialogs> toolkit_dialogs = []() -> std::unique_ptr<ui::Dialogs> {
        std::unique_ptr<ui::Dialogs> made = display->make_dialogs();
        return made ? std::make_unique<ServedDialogs>(std::move(made)) : nullptr;
    }();
    if (toolkit_dialogs) ui::set_dialogs(toolkit_dialogs.get());
    // A popup menu the toolkit tracks is such a loop too.
    ui::set_before_toolkit_popup(&job_wait_service_now);
    state.store(mode::on);
    // Device 1 shows in this window: the video functions and USE reach it.
    console_set_term_window(terminal_windows_adopt_first(frame));
    snapshot_path = std::getenv("ZVK_UI_SNAPSHOT");
    // The application's window side lives here too: the main frame with
    // its timer, the document templates, the close request's dialog.
    CMApp& app = CMApp::Get();
    app.AddPreTranslate(
        [](const ui::Msg& m) { return frame != nullptr && window != nullptr && frame->pre_translate(m); });
    app.AddPreTranslate([](const ui::Msg& m) { return terminal_windows_pre_translate(m); });
    app.AddIdleWork([] {
        drain_pending();
        after_pump();
    });
    app.SetExternalWakeCheck([] { return wake_take(); });
    // The close request's dialog runs the toolkit's loop too.
    app.InitInstance(*facade, [](const ui::ChoiceDialog& d) {
        job_wait_service_now();
        return display->run_choice_dialog(d);
    });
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
        struct Waiting {
            term_core& core;
            explicit Waiting(term_core& c) : core(c) { core.writer_waiting = true; }
            ~Waiting() { core.writer_waiting = false; }
        } waiting(core);
        step(100);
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
    if (timeout_ms != 0) window->prepare_for_input(terminal_flashes_when_read_waits(dev_get(1)));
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
        {
            // Cleared also when a window procedure ends the wait with an
            // M error (the close request's halt).
            struct Waiting {
                term_core& core;
                explicit Waiting(term_core& c) : core(c) { core.modes |= TM_READ_WAITING; }
                ~Waiting() { core.modes &= uint16_t(~TM_READ_WAITING); }
            } waiting(core);
            step(left);
        }
        c = window->read_byte();
        if (c >= 0) return c;
        // Woken without input (an interrupt, the window's close): the
        // device looks at why.
        if (woken.exchange(false)) return -3;
    }
}

// What is left of the timed READ whose timer runs (-1: none): a call
// with another time-out is another READ's.
std::int32_t read_left = -1;

int hook_read_byte_counted(int* timeout_ms) {
    if (!ensure(true)) return state.load() == mode::failed ? -4 : -2;
    // A byte there: what the timer has left of the time stays the READ's.
    auto take = [&](int c) {
        if (window->read_timer_running()) *timeout_ms = window->read_time_left();
        window->stop_read_timer();
        read_left = -1;
        return c;
    };
    int c = window->read_byte();
    if (c >= 0) return take(c);
    if (*timeout_ms <= 0) return -1;
    if (!window->read_timer_running() || read_left != *timeout_ms)
        window->start_read_timer(std::uint32_t(*timeout_ms));
    if (!window->read_timer_running()) return -4;  // no timer to be had
    window->prepare_for_input(terminal_flashes_when_read_waits(dev_get(1)));
    {
        struct Waiting {
            term_core& core;
            explicit Waiting(term_core& c) : core(c) { core.modes |= TM_READ_WAITING; }
            ~Waiting() { core.modes &= uint16_t(~TM_READ_WAITING); }
        } waiting(window->core());
        // The window's events run while it waits, its read timer among
        // them; a wake (an interrupt, the close) ends the wait early.
        if (!woken.exchange(false)) step(kReadSliceMs);
        woken.store(false);
    }
    if (window == nullptr) return -2;
    c = window->read_byte();
    if (c >= 0) return take(c);
    if (window->take_read_timed_out()) {
        window->stop_read_timer();
        read_left = -1;
        *timeout_ms = 0;
        return -1;
    }
    *timeout_ms = read_left = window->read_time_left();
    return -3;
}

void hook_drop_input() {
    if (here()) window->drop_input();
}

constexpr console_window kWindowHooks = {hook_write, hook_read_byte, hook_drop_input, hook_read_byte_counted};

bool names_platform(const char* v) { return v != nullptr && *v != 0; }

}  // namespace

bool window_console_wanted() {
    const char* forced = std::getenv("ZVK_CONSOLE");
    if (forced != nullptr && *forced != 0 && std::strcmp(forced, "0") != 0) return false;
    if (isatty(STDIN_FILENO) == 0) return false;
    return names_platform(std::getenv("DISPLAY")) || names_platform(std::getenv("WAYLAND_DISPLAY")) ||
           names_platform(std::getenv("QT_QPA_PLATFORM"));
}

void window_console_begin(window_display_maker make) {
    make_display = make;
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

bool window_console_due() { return state.load() == mode::pending; }

void window_console_pump(bool from_slice) {
    if (!ensure(false)) return;
    if (from_slice) {
        const std::uint32_t now = backend->tick_count();
        if (now - last_slice_step < kSliceStepMs) return;
        last_slice_step = now;
    }
    drain_pending();
    static const std::atomic<int> no_wait{0};
    CMApp::Get().PumpRound(no_wait, from_slice);
    after_pump();
}

void window_console_wake() {
    woken.store(true);
    if (ui::Backend* b = waker.load()) b->wake();
}

bool window_console_wait(int timeout_ms) {
    if (!ensure(false)) return false;
    if (!woken.exchange(false)) step(timeout_ms);
    return woken.exchange(false);
}

ui::Ui* window_console_ui() { return ensure(false) ? facade : nullptr; }

std::string window_console_screen_text() { return here() ? window->screen_text() : std::string(); }

bool window_console_open_for_test(window_display_maker make) {
    if (here()) return true;
    make_display = make;
    offscreen_allowed = true;
    state.store(mode::pending);
    console_attach_window(&kWindowHooks);
    return open_window();
}

void window_console_post_key(unsigned vk, unsigned character, int delay_ms) {
    if (here()) display->post_key(window->hwnd(), vk, character, delay_ms);
}

void window_console_post_close(int delay_ms) {
    if (here()) display->post_close(window->hwnd(), delay_ms);
}

void window_console_end_for_test() {
    console_detach_window();
    waker.store(nullptr);
    forget_window();
    state.store(mode::off);
}

}  // namespace zvk
