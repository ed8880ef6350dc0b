// The terminal-window devices 31-37: each OPEN binds the device to a
// terminal window of the shell (named by the device number) through the
// terminal-window bridges, and output and input go through that window's
// emulation.  Terminal behaviour (echo, editing, $X/$Y, terminators) is the
// family's; this driver supplies the low-level slots, OPEN/USE/CLOSE and
// the window's geometry and title from the OPEN and USE parameters.
#include <atomic>
#include <cstdio>
#include <cstring>

#include "base/errors.h"
#include "devices/driver.h"

namespace zvk {

namespace {

constexpr int kFirst = 31, kLast = 37;

struct termwin_rec {
    term_rec term;
    uint32_t window;  // the bridge's handle, 0 while no window is bound
};
termwin_rec records[kLast - kFirst + 1];

const term_window_bridge* bridge = nullptr;

// The defaults a window terminal gets at OPEN, as the console's: editing
// rubs out on the screen, escape sequences are read as keys, input is
// 8-bit and typed-ahead characters wait for the next READ.
constexpr uint32_t kDefaultFlags = kTermDisplayErase | kTermEscape | kTermEightBit | kTermKeepAhead;
constexpr uint16_t kTitleRoom = 80;

termwin_rec* as_termwin(devrec* d) { return reinterpret_cast<termwin_rec*>(d); }

// A geometry parameter packs two bytes: the high one rows, the low one
// columns; a 0 in either is taken as 1, so a window is never 0 wide.
int high_byte(int32_t v) {
    const int b = int((uint32_t(v) >> 8) & 0xFF);
    return b == 0 ? 1 : b;
}
int low_byte(int32_t v) {
    const int b = int(uint32_t(v) & 0xFF);
    return b == 0 ? 1 : b;
}

// The window went away under the device (the user closed it): the device
// is no longer held, and the job writes on its principal device again, so
// that the error raised here can be shown.
[[noreturn]] void window_lost(termwin_rec* w) {
    devrec* d = &w->term.head;
    w->window = 0;
    w->term.state &= ~(kTermOpen | kTermAttached);
    io_device_lost(d);
    io_current_gone(d);
    err_raise(err::DSCON_6_12);
}

int termwin_open(devrec* d, int mode, mval** slots, int flag, int) {
    termwin_rec* w = as_termwin(d);
    term_rec* t = &w->term;
    if (mode == 1 && (t->flags & kTermNullIfOwned)) {
        io_job j;
        if (running_job_for_devices(&j) && (*j.flags & kJobOutputOnly)) {
            const int owner = dev_owner(d->number);
            if (owner != 0 && owner != j.number) {
                *j.current = null_device();
                return 0;
            }
        }
    }
    if (mode == 2) {
        term_setpos(d);
        return 0;
    }
    if (!bridge) return kOpenAbsent;
    if (mode == 0) {
        t->oserr = 0;
        t->state &= ~kTermDelEnds;
        t->termmask = (1u << (term_sys.terminator & 31)) | (1u << 27);
        t->port = t->defport;
        t->flags = (t->defflags & ~uint32_t(kTermDiscard | 0x20)) | (t->flags & 0xD32u);
        if (flag)
            t->state |= kTermPrincipal;
        else
            t->state &= ~kTermPrincipal;
    }
    term_parms_out out;
    const uint32_t given = term_setparms(t, slots, &out);
    if (w->window == 0) {
        if (mode != 0) err_raise(err::NOPEN_5_5);
        char name[8];
        std::snprintf(name, sizeof name, "%d", d->number);
        w->window = bridge->open_window(name, 2, (t->flags & kTermModal) != 0);
        if (w->window == 0) {
            // The user chooses: Retry makes the OPEN try again a second
            // later (busy), Cancel fails it.
            if (!bridge->ask_retry || !bridge->ask_retry("Open MTERM Failed")) err_raise(err::NODEV_4_5, d->number);
            return kOpenBusy;
        }
        t->state &= ~kTermAttached;
    }
    const uint32_t h = w->window;
    if (given & (1u << 12))
        bridge->set_pos(h, int(uint32_t(out.p13) >> 8 & 0xFF), int(uint32_t(out.p13) & 0xFF));
    if (given & (1u << 11)) bridge->set_size(h, high_byte(out.p12), low_byte(out.p12));
    if (mode == 0 && (given & (1u << 10))) bridge->set_scroll_area(h, high_byte(out.p11), low_byte(out.p11));
    if ((given & (1u << 9)) && out.name)
        bridge->set_title(h, out.name, out.namelen < kTitleRoom ? out.namelen : kTitleRoom);
    if (!(t->state & kTermAttached)) {
        if (!bridge->attach(h, d)) {
            // The window goes again (the next try finds or makes it anew).
            // The user chooses as above: a window that cannot be made now
            // may never be, so giving up is offered here too.
            bridge->detach(h);
            w->window = 0;
            if (!bridge->ask_retry || !bridge->ask_retry("Create MTERM Failed")) err_raise(err::NODEV_4_5, d->number);
            return kOpenBusy;
        }
        t->state |= kTermAttached;
        // Output wraps where the window's screen ends unless a margin was
        // given.
        if (!(given & 1u)) t->margin = int16_t((given & (1u << 11)) ? low_byte(out.p12) : 80);
    }
    if (mode == 0)
        t->state |= kTermOpen;
    else if (!bridge->make_principal(h))
        window_lost(w);
    if (given & (1u << 6)) term_setpos(d);
    return 0;
}

int termwin_close(devrec* d, mval**, int) {
    termwin_rec* w = as_termwin(d);
    if (w->window && bridge) bridge->detach(w->window);
    w->window = 0;
    w->term.state &= ~(kTermOpen | kTermAttached);
    return 0;
}

// Slot 5: a string write in progress stops.
int termwin_intr(devrec* d) {
    std::atomic_ref<uint32_t>(as_term(d)->state).fetch_or(kTermIntr, std::memory_order_relaxed);
    return 0;
}

int32_t termwin_status(devrec* d, int code) {
    if (code == 6) return as_termwin(d)->window == 0 ? -1 : 0;
    return term_status(d, code);
}

// Slot 11: output waits while it is held (Ctrl-S, Pause), looking at the
// job's interrupts between two waits.
int termwin_wchar(devrec* d, const char* p, size_t n) {
    termwin_rec* w = as_termwin(d);
    for (;;) {
        if (!w->window || !bridge) window_lost(w);
        const int r = bridge->write(w->window, p, n);
        if (r == 0) return 0;
        if (r == kTermWinGone) window_lost(w);
        io_raise_interrupt();
    }
}

// Slot 12: one character within the record's read time-out, which the
// bridge counts down by the time waited.
int termwin_rchar(devrec* d, int) {
    termwin_rec* w = as_termwin(d);
    term_rec* t = &w->term;
    for (;;) {
        if (!w->window || !bridge) window_lost(w);
        io_wait_step();
        const int c = bridge->read_char(w->window, &t->read_timeout);
        if (c >= 0) return c;
        switch (c) {
        case kTermWinTimeout: t->read_timeout = 0; return kRawTimeout;
        case kTermWinGone: window_lost(w);
        case kTermWinNoInput: err_raise(err::MODER_5_14);
        default: io_raise_interrupt(); break;
        }
    }
}

int termwin_purge(devrec* d) {
    termwin_rec* w = as_termwin(d);
    w->term.ta_read = w->term.ta_write = 0;
    if (w->window && bridge) bridge->purge(w->window);
    return 0;
}

// The type-ahead is the window's: a READ's start drops it unless the
// device keeps it.
int termwin_format(devrec* d, int code) {
    if (code == kFormatReadStart && !(as_term(d)->flags & kTermKeepAhead)) termwin_purge(d);
    return term_format(d, code);
}

const dev_vect kTermWindowDriver = {
    .record_size = sizeof(termwin_rec),
    .open = termwin_open,
    .close = termwin_close,
    .write_char = term_write_char,
    .write_string = term_write_string,
    .format = termwin_format,
    .interrupt = termwin_intr,
    .read = term_read,
    .status = termwin_status,
    .open_kinds = kTerminalParameters,
    .close_kinds = kNoParameters,
    .raw_write = termwin_wchar,
    .raw_read_char = termwin_rchar,
    .purge = termwin_purge,
    .device_value = io_devvalue,
};

}  // namespace

void termwin_devices_init() {
    for (int n = kFirst; n <= kLast; ++n) {
        termwin_rec* w = &records[n - kFirst];
        // A window still bound from a table built before goes with it.
        if (w->window && bridge) bridge->detach(w->window);
        *w = termwin_rec{};
        term_rec* t = &w->term;
        t->head.number = n;
        t->head.cls = kClassTerminal;
        t->head.driver = &kTermWindowDriver;
        t->defflags = kDefaultFlags;
        t->flags = kDefaultFlags;
        t->erase = term_sys.erase;
        t->termmask = (1u << (term_sys.terminator & 31)) | (1u << 27);
        t->read_timeout = -1;
        std::snprintf(t->name, sizeof t->name, "%d", n);
        dev_set(n, &t->head);
    }
}

void term_windows_install(const term_window_bridge* b) { bridge = b; }
const term_window_bridge* term_windows() { return bridge; }

uint32_t console_term_window();  // console_device.cpp

uint32_t dev_term_window(const devrec* d) {
    if (!d) return 0;
    if (d->driver == &kTermWindowDriver) return reinterpret_cast<const termwin_rec*>(d)->window;
    if (d->number == 1 && d == dev_get(1)) return console_term_window();
    return 0;
}

}  // namespace zvk
