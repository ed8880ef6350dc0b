// The terminal windows behind the device layer's handles, and the bridges
// over them: the table of windows by name, their geometry and title, the
// principal window, reads that wait by pumping, held writes, and the
// rectangles of the video functions.
#include "shell/terminal_windows.h"

#include <algorithm>
#include <chrono>
#include <memory>

#include "automation/profile.h"
#include "devices/driver.h"
#include "devices/io.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/headless/headless_backend.h"
#include "platform/ui/menus.h"
#include "platform/wake.h"
#include "shell/termwin/terminal_frame.h"
#include "shell/termwin/terminal_window.h"
#include "shell/window_console.h"

namespace zvk {

namespace {

// Window #1, devices 31-37, and room for windows being replaced.
constexpr int kSlots = 16;
// A read or a held write waits at most this long before its caller looks
// at the job's interrupts again.
constexpr int kWaitSliceMs = 200;
// What a window gets when its device asks for nothing else: the screen of
// a terminal, and history above it.
constexpr int kDefaultColumns = 80, kDefaultRows = 24, kDefaultHistory = 500;

struct slot {
    bool used = false;
    std::uint16_t serial = 0;
    std::string name;
    bool first = false;        // window #1: the console's own window
    terminal_frame* first_frame = nullptr;  // window #1's frame (the console's)
    bool created_now = false;  // made for its device: goes when the device does
    bool bound = false;
    bool lost = false;  // closed by the user: taken away after the pump step
    devrec* device = nullptr;
    std::string title;
    bool has_pos = false;
    int pos_row = 0, pos_column = 0;
    int rows = kDefaultRows, columns = kDefaultColumns;
    bool has_area = false;
    int area_rows = 0, area_columns = 0;
    ui::Ui* ui = nullptr;  // the window layer it shows on
    // A window of devices 31-37 is the view of a frame of its own (with
    // its menus); window #1 is the console's.
    std::unique_ptr<ui::Menus> menus;
    std::unique_ptr<terminal_frame> owned;
    // With the window model's hooks: the window's element, whose
    // presentation owns the frame.
    std::uint32_t element = 0;
    terminal_frame* frame = nullptr;
    terminal_window* window = nullptr;
    // The time a timed READ still had when the bridge last answered: a
    // call with another time is a new READ.
    std::int32_t read_left = -1;
};

slot slots[kSlots];
std::uint16_t next_serial = 1;
const terminal_element_hooks* element_hooks = nullptr;

std::unique_ptr<ui::HeadlessBackend> headless_backend;
std::unique_ptr<ui::Ui> headless_ui;

std::uint32_t handle_of(int index) {
    return std::uint32_t(slots[index].serial) << 16 | std::uint32_t(index + 1);
}

terminal_frame* frame_of(slot& s) { return s.owned ? s.owned.get() : s.frame; }

void destroy_window(slot& s) {
    if (s.element != 0) {
        const std::uint32_t element = s.element;
        s.element = 0;
        s.frame = nullptr;
        s.window = nullptr;
        if (element_hooks) element_hooks->detach(element);
    }
    s.frame = nullptr;
    s.owned.reset();
    s.menus.reset();
    s.window = nullptr;
    s.ui = nullptr;
}

void free_slot(slot& s) {
    destroy_window(s);
    s = slot{};
}

// Window #1 takes the keys again when the window that had them goes.
void principal_to_first() {
    for (slot& s : slots)
        if (s.used && s.first && s.window) s.window->core().principal = true;
}

void take_away(slot& s) {
    const bool had_keys = s.window && s.window->core().principal;
    free_slot(s);
    if (had_keys) principal_to_first();
}

// Windows the user closed go now, outside the window's own message.
void reap() {
    for (slot& s : slots)
        if (s.used && s.lost) take_away(s);
}

slot* lookup(std::uint32_t handle) {
    reap();
    const std::uint32_t index = (handle & 0xFFFF) - 1;
    if (handle == 0 || index >= std::uint32_t(kSlots)) return nullptr;
    slot& s = slots[index];
    if (!s.used || s.serial != handle >> 16) return nullptr;
    return &s;
}

// Window #1 becomes the window model's element "1".
void adopt_first_element(slot& s) {
    // The adoption may start the window model, whose start adopts window
    // #1 in turn: only the outer call does.
    static bool adopting = false;
    if (adopting || !element_hooks || !element_hooks->adopt || s.element != 0 || !s.first_frame || !s.ui) return;
    struct Adopting {
        Adopting() { adopting = true; }
        ~Adopting() { adopting = false; }
    } during;
    s.element = element_hooks->adopt(s.name.c_str(), s.first_frame, *s.ui);
}

ui::Ui& headless() {
    if (!headless_ui) {
        headless_backend = std::make_unique<ui::HeadlessBackend>();
        headless_ui = std::make_unique<ui::Ui>(*headless_backend);
    }
    return *headless_ui;
}

bool on_display(const slot& s) { return s.ui != nullptr && s.ui != headless_ui.get(); }

// The top-level window the terminal shows in (its frame).
ui::Hwnd top_of(const slot& s) { return s.window ? s.ui->get_top_level(s.window->hwnd()) : ui::kNoWindow; }

// One wait of at most ms: on the display it pumps the window layer until a
// key, a wake-up or the limit; headless nothing can come but a wake-up.
void wait_slice(const slot& s, int ms) {
    if (on_display(s)) {
        window_console_wait(ms);
        return;
    }
    if (!wake_take()) wake_poll(ms);
}

// Moves a window's top left corner to a cell position, keeping its size.
// A display places a window where it is told only while it is hidden (a
// shown one is where the user put it): it is hidden for the move.
void place(slot& s) {
    if (!s.window || !s.has_pos) return;
    const ui::Hwnd hwnd = top_of(s);
    const ui::FontMetrics cell = s.window->cell();
    const ui::Rect at = s.ui->get_window_rect(hwnd);
    const int x = s.pos_column * cell.char_width, y = s.pos_row * cell.height;
    const bool shown = s.ui->is_window_visible(hwnd);
    if (shown) s.ui->show_window(hwnd, ui::SW_HIDE);
    s.ui->move_window(hwnd, ui::Rect{x, y, x + at.right - at.left, y + at.bottom - at.top});
    if (shown) s.ui->show_window(hwnd, ui::SW_SHOW);
}

// ---- the bridges ------------------------------------------------------------------

// With the window model, the element is what lasts between a device's
// uses: each open takes a slot of its own, freed again at the close.
std::uint32_t open_element(const char* name, int type, bool modal) {
    int free_index = -1;
    for (int i = 0; i < kSlots; ++i) {
        const slot& s = slots[i];
        if (s.used && s.name == name) return 0;
        if (!s.used && free_index < 0) free_index = i;
    }
    if (free_index < 0) return 0;
    const std::uint32_t element = element_hooks->open(name, type, modal);
    if (element == 0) return 0;
    slot& s = slots[free_index];
    s = slot{};
    s.used = true;
    s.serial = next_serial;
    next_serial = std::uint16_t(next_serial == 0xFFFF ? 1 : next_serial + 1);
    s.name = name;
    s.created_now = true;
    s.bound = true;
    s.element = element;
    return handle_of(free_index);
}

std::uint32_t open_window(const char* name, int type, bool modal) {
    reap();
    if (element_hooks) return open_element(name, type, modal);
    for (int i = 0; i < kSlots; ++i) {
        slot& s = slots[i];
        if (!s.used || s.name != name) continue;
        if (s.bound) return 0;
        s.bound = true;
        s.created_now = false;
        return handle_of(i);
    }
    for (int i = 0; i < kSlots; ++i) {
        slot& s = slots[i];
        if (s.used) continue;
        s = slot{};
        s.used = true;
        s.serial = next_serial;
        next_serial = std::uint16_t(next_serial == 0xFFFF ? 1 : next_serial + 1);
        s.name = name;
        s.created_now = true;
        s.bound = true;
        return handle_of(i);
    }
    return 0;
}

int attach(std::uint32_t handle, devrec* device) {
    slot* s = lookup(handle);
    if (!s || s->window) return 0;
    ui::Ui* display = window_console_ui();
    ui::Ui& u = display ? *display : headless();
    terminal_host host;
    const std::uint32_t h = handle;
    host.wake = [display] {
        if (display)
            window_console_wake();
        else
            wake_post();
    };
    host.request_interrupt = [device] { return io_intr_hook ? io_intr_hook(device) : 1; };
    // Closing the window ends the device's use of it: its next READ or
    // WRITE finds the handle gone.  A write held by Ctrl-S goes on so that
    // it sees that.
    host.close_request = [h, display] {
        const std::uint32_t index = (h & 0xFFFF) - 1;
        if (index >= std::uint32_t(kSlots)) return;
        slot& s = slots[index];
        if (!s.used || s.serial != h >> 16 || !s.window) return;
        s.window->core().output_held = false;
        s.ui->show_window(top_of(s), ui::SW_HIDE);
        s.lost = true;
        if (display) window_console_wake();
    };
    const int index = int(s - slots);
    if (s->element != 0 && element_hooks) {
        terminal_frame* frame = element_hooks->attach(s->element, u, host, 40 + 30 * index, 40 + 30 * index);
        if (!frame) return 0;
        frame->view().core().principal = false;
        // The device is modal as its window's MODAL says.
        if (device != nullptr && device->cls == kClassTerminal && element_hooks->app_modal) {
            term_rec* t = as_term(device);
            if (element_hooks->app_modal(s->element))
                t->flags |= kTermModal;
            else
                t->flags &= ~std::uint32_t(kTermModal);
        }
        s->ui = &u;
        s->frame = frame;
        s->window = &frame->view();
        s->device = device;
        return 1;
    }
    terminal_geometry g;
    g.columns = s->columns;
    g.rows = s->rows;
    g.history = kDefaultHistory;
    if (s->has_area) {
        g.history = std::max(0, s->area_rows - s->rows);
        g.buffer_columns = s->area_columns;
    }
    g.left = g.top = 40 + 30 * index;
    std::string title = s->title;
    if (title.empty()) title = terminal_default_title(s->name);
    auto menus = std::make_unique<ui::Menus>(u);
    auto frame = std::make_unique<terminal_frame>(u, *menus, host);
    if (!frame->create(title, g)) return 0;
    // The keys of a new window reach nobody until its device is USEd.
    frame->view().core().principal = false;
    s->ui = &u;
    s->window = &frame->view();
    s->owned = std::move(frame);
    s->menus = std::move(menus);
    s->device = device;
    place(*s);
    return 1;
}

}  // namespace

bool terminal_flashes_when_read_waits(devrec* device) {
    constexpr std::uint32_t kFlashWhenReadWaits = 0x200;
    return device != nullptr && device->cls == kClassTerminal &&
           (as_term(device)->flags & kFlashWhenReadWaits) != 0;
}

std::string terminal_default_title(const std::string& name) {
    const std::string& app = profile_app_name();
    if (app.empty()) return name;
    std::string title = app;
    if (name != "1") {
        title += " #";
        title += name;
    }
    return title;
}

namespace {

void detach(std::uint32_t handle) {
    slot* s = lookup(handle);
    if (!s || s->first) return;
    const bool had_keys = s->window && s->window->core().principal;
    destroy_window(*s);
    s->bound = false;
    s->device = nullptr;
    if (s->created_now) free_slot(*s);
    if (had_keys) principal_to_first();
}

// A timed READ of a window on the display waits for the window's read
// timer, which runs on the window layer's clock.
int read_char_timed(slot* s, std::uint32_t handle, std::int32_t* timeout_ms) {
    terminal_window* w = s->window;
    if (!w->read_timer_running() || s->read_left != *timeout_ms) w->start_read_timer(std::uint32_t(*timeout_ms));
    w->prepare_for_input(terminal_flashes_when_read_waits(s->device));
    w->core().modes |= TM_READ_WAITING;
    wait_slice(*s, kWaitSliceMs);
    s = lookup(handle);
    if (!s || !s->window) return kTermWinGone;
    w = s->window;
    w->core().modes &= std::uint16_t(~TM_READ_WAITING);
    const int c = w->read_byte();
    if (c >= 0 || w->take_read_timed_out()) {
        w->stop_read_timer();
        s->read_left = -1;
        if (c >= 0) return c;
        *timeout_ms = 0;
        return kTermWinTimeout;
    }
    *timeout_ms = s->read_left = w->read_time_left();
    return kTermWinWoken;
}

int read_char(std::uint32_t handle, std::int32_t* timeout_ms) {
    slot* s = lookup(handle);
    if (!s || !s->window) return kTermWinGone;
    int c = s->window->read_byte();
    if (c >= 0) {
        s->window->stop_read_timer();
        s->read_left = -1;
        return c;
    }
    if (*timeout_ms == 0) return kTermWinTimeout;
    if (*timeout_ms > 0 && on_display(*s)) return read_char_timed(s, handle, timeout_ms);
    // No key can reach a window nobody sees: a READ without a time-out
    // would never end.
    if (!on_display(*s) && *timeout_ms < 0) return kTermWinNoInput;
    const int ms = *timeout_ms < 0 ? kWaitSliceMs : std::min<int>(*timeout_ms, kWaitSliceMs);
    using clock = std::chrono::steady_clock;
    const auto start = clock::now();
    s->window->prepare_for_input(terminal_flashes_when_read_waits(s->device));
    s->window->core().modes |= TM_READ_WAITING;
    wait_slice(*s, ms);
    s = lookup(handle);
    if (!s || !s->window) return kTermWinGone;
    s->window->core().modes &= std::uint16_t(~TM_READ_WAITING);
    if (*timeout_ms > 0) {
        const auto spent =
            std::chrono::duration_cast<std::chrono::milliseconds>(clock::now() - start).count();
        *timeout_ms = spent >= *timeout_ms ? 0 : std::int32_t(*timeout_ms - spent);
    }
    c = s->window->read_byte();
    if (c >= 0) return c;
    return *timeout_ms == 0 ? kTermWinTimeout : kTermWinWoken;
}

int write(std::uint32_t handle, const char* p, size_t n) {
    slot* s = lookup(handle);
    if (!s || !s->window) return kTermWinGone;
    term_core& core = s->window->core();
    if (core.output_held) {
        core.writer_waiting = true;
        wait_slice(*s, kWaitSliceMs);
        s = lookup(handle);
        if (!s || !s->window) return kTermWinGone;
        s->window->core().writer_waiting = false;
        if (s->window->core().output_held) return kTermWinWoken;
    }
    s->window->write(p, n);
    return 0;
}

void purge(std::uint32_t handle) {
    if (slot* s = lookup(handle); s && s->window) s->window->drop_input();
}

void set_pos(std::uint32_t handle, int row, int column) {
    slot* s = lookup(handle);
    if (!s) return;
    if (s->element != 0 && element_hooks) {
        element_hooks->set_pos(s->element, row, column);
        return;
    }
    s->has_pos = true;
    s->pos_row = row;
    s->pos_column = column;
    place(*s);
}

// Before the window is shown the size is its screen's; afterwards the
// screen stays and only the window's size changes, within the buffer.
void set_size(std::uint32_t handle, int rows, int columns) {
    slot* s = lookup(handle);
    if (!s) return;
    if (s->element != 0 && element_hooks) {
        element_hooks->set_size(s->element, rows, columns);
        return;
    }
    if (!s->window) {
        s->rows = rows;
        s->columns = columns;
        return;
    }
    const term_core& core = s->window->core();
    rows = std::min(rows, core.screen_rows);
    columns = std::min(columns, core.buffer_columns);
    if (terminal_frame_link* frame = s->window->frame()) {
        frame->show_cells(rows, columns);
        return;
    }
    const ui::FontMetrics cell = s->window->cell();
    const ui::Rect at = s->ui->get_window_rect(s->window->hwnd());
    s->ui->move_window(s->window->hwnd(), ui::Rect{at.left, at.top, at.left + columns * cell.char_width,
                                                   at.top + rows * cell.height});
}

// The buffer's size counts only for a window still to be made.
void set_scroll_area(std::uint32_t handle, int rows, int columns) {
    slot* s = lookup(handle);
    if (!s || s->window) return;
    if (s->element != 0 && element_hooks) {
        element_hooks->set_scroll_area(s->element, rows, columns);
        return;
    }
    s->has_area = true;
    s->area_rows = rows;
    s->area_columns = columns;
}

void set_title(std::uint32_t handle, const char* text, size_t n) {
    slot* s = lookup(handle);
    if (!s) return;
    s->title.assign(text, n);
    if (s->element != 0 && element_hooks)
        element_hooks->set_title(s->element, s->title);
    else if (s->owned)
        s->owned->set_title(s->title);
    else if (s->window)
        s->ui->set_window_text(top_of(*s), s->title);
}

// The keys of this window reach its device now.  The desktop stays as it
// is: a USE changes the job's current device, not the window the user
// works in.
int make_principal(std::uint32_t handle) {
    slot* s = lookup(handle);
    if (!s || !s->window) return 0;
    for (slot& o : slots)
        if (o.used && o.window) o.window->core().principal = &o == s;
    return 1;
}

int read_video(std::uint32_t handle, std::uint8_t* out, int column, int row, int width, int height,
               int what) {
    slot* s = lookup(handle);
    if (!s) return kTermWinGone;
    if (!s->window) return 0;
    return s->window->core().read_video(out, column, row, width, height, what) ? 1 : 0;
}

int write_video(std::uint32_t handle, const std::uint8_t* data, int column, int row, int width, int height,
                int what) {
    slot* s = lookup(handle);
    if (!s) return kTermWinGone;
    if (!s->window) return 0;
    return s->window->core().write_video(data, column, row, width, height, what) ? 1 : 0;
}

int write_attr(std::uint32_t handle, std::uint8_t attribute, int column, int row, int width, int height) {
    slot* s = lookup(handle);
    if (!s) return kTermWinGone;
    if (!s->window) return 0;
    return s->window->core().write_attr(attribute, column, row, width, height) ? 1 : 0;
}

// Retry or Cancel, Cancel the default: Enter, and a run with nobody to
// answer, give up rather than try for ever.
bool ask_retry(const char* text) {
    constexpr std::uint32_t kSecondButtonDefault = 0x100;
    ui::MessageBoxSpec box;
    box.text = text;
    box.style = ui::MB_RETRYCANCEL | ui::MB_ICONEXCLAMATION | kSecondButtonDefault;
    return ui::dialogs().message_box(box) == ui::IDRETRY;
}

constexpr term_window_bridge kBridge = {
    open_window, attach,          detach,    read_char,      write,      purge,       set_pos,
    set_size,    set_scroll_area, set_title, make_principal, read_video, write_video, write_attr,
    ask_retry,
};

}  // namespace

void terminal_windows_install() { term_windows_install(&kBridge); }

void terminal_windows_set_element_hooks(const terminal_element_hooks* hooks) {
    element_hooks = hooks;
    for (slot& s : slots)
        if (s.used && s.first) adopt_first_element(s);
}

void terminal_windows_frame_gone(const terminal_frame* frame) {
    for (slot& s : slots) {
        if (s.used && s.first && s.first_frame == frame && frame != nullptr) {
            // Window #1's element goes; the console keeps its window.
            s.element = 0;
            continue;
        }
        if (!s.used || s.frame != frame || frame == nullptr) continue;
        const bool had_keys = s.window && s.window->core().principal;
        s.element = 0;
        s.frame = nullptr;
        s.window = nullptr;
        if (had_keys) principal_to_first();
    }
}

std::uint32_t terminal_windows_adopt_first(terminal_frame* frame) {
    for (int i = 0; i < kSlots; ++i) {
        slot& s = slots[i];
        if (s.used && s.first) free_slot(s);
    }
    if (frame == nullptr) return 0;
    terminal_window* window = &frame->view();
    for (int i = 0; i < kSlots; ++i) {
        slot& s = slots[i];
        if (s.used) continue;
        s = slot{};
        s.used = true;
        s.first = true;
        s.bound = true;
        s.serial = next_serial;
        next_serial = std::uint16_t(next_serial == 0xFFFF ? 1 : next_serial + 1);
        s.name.assign(1, '1');
        s.window = window;
        s.first_frame = frame;
        s.ui = window_console_ui();
        s.device = dev_get(1);
        adopt_first_element(s);
        return handle_of(i);
    }
    return 0;
}

void terminal_windows_forget_display() {
    for (slot& s : slots) {
        if (!s.used) continue;
        if (s.first || on_display(s)) free_slot(s);
    }
}

bool terminal_windows_pre_translate(const ui::Msg& msg) {
    for (slot& s : slots) {
        terminal_frame* frame = s.used && !s.lost ? frame_of(s) : nullptr;
        if (frame && frame->pre_translate(msg)) return true;
    }
    return false;
}

void terminal_windows_after_step() {
    reap();
    for (slot& s : slots) {
        terminal_frame* frame = s.used ? frame_of(s) : nullptr;
        if (!frame) continue;
        // The toolbar's buttons follow the commands' state.
        frame->idle_update();
        s.window->place_caret();
    }
}

terminal_window* terminal_windows_find(const std::string& name) {
    reap();
    for (slot& s : slots)
        if (s.used && s.name == name) return s.window;
    return nullptr;
}

ui::Ui& terminal_windows_headless_ui() { return headless(); }

void terminal_windows_reset_for_test() {
    for (slot& s : slots)
        if (s.used) free_slot(s);
}

}  // namespace zvk
