// Device 1, the console job's principal device: bound to the process's
// terminal (raw mode, our own echo and editing), to terminal window #1
// that stands in for it, or, when standard input is not a terminal, to
// lines piped in on standard input and written to standard output.
// Terminal behaviour is the family's (terminal.cpp); this driver supplies
// the low-level slots, OPEN/USE/CLOSE and the start-up message queue.
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>

#include "base/errors.h"
#include "devices/driver.h"
#include "platform/console.h"

namespace zvk {

namespace {

term_rec console_rec;
// Terminal window #1 when it stands in for the terminal, else 0.
uint32_t window_handle = 0;
// Set from signal handlers, taken by the READ loop.
std::atomic<int> console_intr{0};
std::atomic<int> console_gone{0};
// The record whose READ takes the keys now (device 1 between READs): its
// image-input flag decides what a Ctrl-C is.
std::atomic<term_rec*> reading{nullptr};

// Input is polled in slices so that an interrupt or the loss of the
// terminal is seen while a READ waits.
constexpr int kPollSliceMs = 200;
constexpr int16_t kScreenWidth = 80;

// The defaults a terminal gets at OPEN: editing rubs out on the screen,
// escape sequences are read as keys, input is 8-bit and typed-ahead
// characters wait for the next READ.
constexpr uint32_t kDefaultFlags = kTermDisplayErase | kTermEscape | kTermEightBit | kTermKeepAhead;

bool plain() { return !console_is_tty(); }

// Binds a record to the terminal: output wraps at the screen's width
// unless the OPEN gave a margin; a pipe has no width.
void attach(term_rec* t, bool margin_given) {
    if (t->state & kTermAttached) return;
    t->state |= kTermAttached;
    if (!margin_given) t->margin = plain() ? 0 : kScreenWidth;
}

int mterm_open(devrec* d, int mode, mval** slots, int flag, int) {
    term_rec* t = as_term(d);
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
    attach(t, (given & 1u) != 0);
    if (mode == 0) {
        t->state |= kTermOpen;
        if (d->number == 1) io_principal_opened();
    }
    // USE of device 1 shown in window #1 makes that window the one whose
    // keys reach the job again.
    if (mode == 1 && window_handle)
        if (const term_window_bridge* b = term_windows()) b->make_principal(window_handle);
    if (given & (1u << 6)) term_setpos(d);
    return 0;
}

int mterm_close(devrec* d, mval**, int) {
    as_term(d)->state &= ~(kTermOpen | kTermAttached);
    return 0;
}

// Slot 5: a string write in progress stops.  May run in a signal handler.
int mterm_intr(devrec* d) {
    std::atomic_ref<uint32_t>(as_term(d)->state).fetch_or(kTermIntr, std::memory_order_relaxed);
    return 0;
}

// Code 6: -1 once the console has gone.
int32_t mterm_status(devrec* d, int code) {
    if (code == 6) return console_gone.load() || (d->number == 1 && !principal_open()) ? -1 : 0;
    return term_status(d, code);
}

int mterm_wchar(devrec*, const char* p, size_t n) {
    console_write(p, n);
    return 0;
}

// One character within the record's read time-out, which is counted down
// by the time actually waited.  A pending interrupt is raised here; the
// loss of the terminal ends the READ with (6,12).
int mterm_rchar(devrec* d, int) {
    term_rec* t = as_term(d);
    using clock = std::chrono::steady_clock;
    for (;;) {
        if (console_gone.load()) {
            t->state &= ~kTermOpen;
            io_device_lost(d);
            err_raise(err::DSCON_6_12);
        }
        if (console_intr.exchange(0)) io_raise_interrupt();
        // A job that waits for a line (at the prompt too) still gets its
        // changes written back and its journal's checkpoint.
        io_wait_step();
        const int left = t->read_timeout;
        if (left > 0) {
            // A window standing in for the terminal counts the time-out
            // with a timer of its own, on its clock.
            int rest = left;
            const int c = console_read_byte_counted(&rest);
            if (c != -4) {
                t->read_timeout = rest;
                if (c >= 0) return c;
                if (c == -2) return kRawEnd;
                if (c == -1) {
                    t->read_timeout = 0;
                    return kRawTimeout;
                }
                continue;  // the tests above, then the rest of the time
            }
        }
        const int wait = left < 0 ? kPollSliceMs : (left > kPollSliceMs ? kPollSliceMs : left);
        const auto start = clock::now();
        const int c = console_read_byte(wait);
        if (c >= 0) {
            if (left > 0) {
                const auto spent =
                    std::chrono::duration_cast<std::chrono::milliseconds>(clock::now() - start).count();
                t->read_timeout = spent >= left ? 1 : left - int(spent);
            }
            return c;
        }
        if (c == -2) return kRawEnd;
        if (left < 0) continue;  // a signal or a slice: the tests above decide
        const auto spent = std::chrono::duration_cast<std::chrono::milliseconds>(clock::now() - start).count();
        if (c == -1 && spent < wait) continue;  // woken early: wait the rest
        t->read_timeout = spent >= left ? 0 : left - int(spent);
        if (t->read_timeout <= 0) {
            t->read_timeout = 0;
            return kRawTimeout;
        }
    }
}

// A READ takes Ctrl-C as the byte 3 where it was typed when the job does
// not take interrupts, or in image input; otherwise the key raises the
// signal, whose handler asks the job to take the interrupt.
int mterm_read(devrec* d, char* buffer, uint16_t* length, int timeout_s) {
    io_job j;
    const bool intr =
        running_job_for_devices(&j) && (*j.flags & kJobInterrupts) && !(as_term(d)->flags & kTermImage);
    reading.store(as_term(d));
    struct Restore {
        ~Restore() {
            console_set_intr_key(true);
            reading.store(&console_rec);
        }
    } restore;
    console_set_intr_key(intr);
    return term_read(d, buffer, length, timeout_s);
}

// Type-ahead is dropped on a terminal; piped lines are data, never
// type-ahead.
int mterm_purge(devrec* d) {
    term_rec* t = as_term(d);
    t->ta_read = t->ta_write = 0;
    if (!plain()) console_drop_input();
    return 0;
}

// The terminal's type-ahead is the host's, not a ring of the record: a
// READ's start drops it unless the device keeps it.
int mterm_format(devrec* d, int code) {
    if (code == kFormatReadStart && !(as_term(d)->flags & kTermKeepAhead)) mterm_purge(d);
    return term_format(d, code);
}

const dev_vect kConsoleDriver = {
    .record_size = sizeof(term_rec),
    .open = mterm_open,
    .close = mterm_close,
    .write_char = term_write_char,
    .write_string = term_write_string,
    .format = mterm_format,
    .interrupt = mterm_intr,
    .read = mterm_read,
    .status = mterm_status,
    .open_kinds = kTerminalParameters,
    .close_kinds = kNoParameters,
    .raw_write = mterm_wchar,
    .raw_read_char = mterm_rchar,
    .purge = mterm_purge,
    .device_value = io_devvalue,
};

// Runs in the SIGINT handler: the engine's request only uses lock-free
// atomics.  A Ctrl-C the job takes drops the type-ahead; one it does not
// take (interrupts off, image input) is read as the byte 3.
void intr_from_console() {
    const term_rec* t = reading.load();
    const bool image = t && (t->flags & kTermImage);
    if (!image && io_intr_hook && io_intr_hook(&console_rec.head) == 0) {
        console_intr.store(1);
        console_drop_input_async();
        return;
    }
    console_push_ctrl_c();
}
// Runs in the SIGHUP/SIGTERM handler.
void gone_from_console() {
    console_gone.store(1);
    console_intr.store(1);
    if (io_gone_hook) io_gone_hook();
}

void init_record(term_rec* t, int number) {
    *t = term_rec{};
    t->head.number = number;
    t->head.cls = kClassTerminal;
    t->head.driver = &kConsoleDriver;
    t->defflags = kDefaultFlags;
    t->flags = kDefaultFlags;
    if (plain()) t->state |= kTermPlain;
    // The terminal's own erase key, as the user knows it.
    t->erase = console_is_tty() ? console_erase_char() : term_sys.erase;
    t->termmask = (1u << (term_sys.terminator & 31)) | (1u << 27);
    t->read_timeout = -1;
}

// ---- start-up messages ------------------------------------------------------

// Messages written before device 1 is bound to the terminal wait in a
// ring of ten lines; the oldest are overwritten.
constexpr int kQueueSlots = 10;
constexpr size_t kSlotRoom = 256;
struct queued_line {
    char text[kSlotRoom];
    uint16_t len;
};
queued_line message_queue[kQueueSlots];
int queue_next = 0;
bool table_built = false;

void queue_part(const char* p, size_t n) {
    queued_line& q = message_queue[queue_next];
    n = n < kSlotRoom ? n : kSlotRoom;
    std::memcpy(q.text, p, n);
    q.len = uint16_t(n);
    queue_next = (queue_next + 1) % kQueueSlots;
}

}  // namespace

devrec* console_device_init() {
    console_init();
    init_record(&console_rec, 1);
    reading.store(&console_rec);
    console_set_interrupt_handler(intr_from_console);
    console_set_hangup_handler(gone_from_console);
    // Device 1 is bound to the terminal from the start; what was queued
    // before is shown now.
    attach(&console_rec, false);
    table_built = true;
    mterm_show_queued(false);
    return &console_rec.head;
}

uint32_t console_term_window() { return window_handle; }
void console_set_term_window(uint32_t handle) { window_handle = handle; }

void principal_message(const char* text, size_t len) {
    // A pipe gets the text as it is; a terminal or window #1 a CR before
    // each LF.
    if (!console_is_tty() && !console_has_window()) {
        console_write(text, len);
        return;
    }
    size_t run = 0;
    for (size_t i = 0; i < len; ++i) {
        if (text[i] == '\n') {
            console_write(text + run, i - run);
            console_write("\r\n", 2);
            run = i + 1;
        }
    }
    console_write(text + run, len - run);
}

void mterm_message(const char* text, size_t len) {
    if (len > kMessageRoom) len = kMessageRoom;
    if (table_built && (console_rec.state & kTermAttached)) {
        principal_message(text, len);
        return;
    }
    // One slot per line (with its LF), one more for a last part without.
    size_t run = 0;
    for (size_t i = 0; i < len; ++i) {
        if (text[i] == '\n') {
            queue_part(text + run, i + 1 - run);
            run = i + 1;
        }
    }
    if (run < len) queue_part(text + run, len - run);
}

void mterm_show_queued(bool force) {
    if (!force && !(table_built && (console_rec.state & kTermAttached))) return;
    // The ring is shown oldest first: from the next slot to be used.
    for (int k = 0; k < kQueueSlots; ++k) {
        queued_line& q = message_queue[(queue_next + k) % kQueueSlots];
        if (q.len == 0) continue;
        principal_message(q.text, q.len);
        q.len = 0;
    }
    queue_next = 0;
}

}  // namespace zvk
