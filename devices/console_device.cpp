// The console driver: device 1 is the process's terminal (raw mode, our
// own echo and editing) or, when standard input is not a terminal, lines
// piped in on standard input and written to standard output.
#include <atomic>

#include "base/errors.h"
#include "devices/driver.h"
#include "platform/console.h"

namespace zvk {

namespace {

term_rec console_rec;
// Set from signal handlers, taken by the READ loop.
std::atomic<int> console_intr{0};
std::atomic<int> console_gone{0};

// Input is polled in slices so that an interrupt or the loss of the
// terminal is seen while a READ waits.
constexpr int kPollSliceMs = 200;

int console_open(devrec* d, int mode, mval**, int, int) {
    if (mode == 0) {
        as_term(d)->state |= kTermOpen;
        io_principal_opened();
    }
    return 0;
}

int console_close(devrec* d, mval**, int) {
    as_term(d)->state &= ~kTermOpen;
    return 0;
}

int console_interrupt(devrec*) { return 0; }  // a READ sees the request at its next slice

// Code 6: -1 once the console has gone.
int32_t console_status(devrec*, int code) {
    if (code == 6) return principal_open() ? 0 : -1;
    return 0;
}

int console_raw_write(devrec*, const char* p, size_t n) {
    console_write(p, n);
    return 0;
}

// One character within the record's read time-out, counted down per
// slice.  A pending interrupt is raised here; the loss of the terminal
// ends the READ with (6,12).
int console_raw_read(devrec* d, int) {
    term_rec* t = as_term(d);
    for (;;) {
        if (console_gone.load()) {
            t->state &= ~kTermOpen;
            io_device_lost(d);
            err_raise(err::DSCON_6_12);
        }
        if (console_intr.exchange(0)) io_raise_interrupt();
        int wait = t->read_timeout < 0 ? kPollSliceMs
                                       : (t->read_timeout > kPollSliceMs ? kPollSliceMs : t->read_timeout);
        int c = console_read_byte(wait);
        if (c >= 0) return c;
        if (c == -2) return kRawEnd;
        if (c == -3 || t->read_timeout < 0) continue;  // a signal: the tests above decide
        t->read_timeout -= kPollSliceMs;
        if (t->read_timeout <= 0) {
            t->read_timeout = 0;
            return kRawTimeout;
        }
    }
}

int console_purge(devrec*) {
    console_drop_input();
    return 0;
}

constexpr uint16_t kTerminalParameters[14] = {13, 0, 0, 0, 0, 0, 0, 0, 0, 3, 3, 0, 0, 0};

const dev_vect kConsoleDriver = {
    .record_size = sizeof(term_rec),
    .open = console_open,
    .close = console_close,
    .write_char = term_write_char,
    .write_string = term_write_string,
    .format = term_format,
    .interrupt = console_interrupt,
    .read = term_read,
    .status = console_status,
    .open_kinds = kTerminalParameters,
    .close_kinds = kNoParameters,
    .raw_write = console_raw_write,
    .raw_read_char = console_raw_read,
    .purge = console_purge,
    .device_value = io_devvalue,
};

// Runs in the SIGINT handler: the engine's request only uses lock-free
// atomics.
void intr_from_console() {
    console_intr.store(1);
    if (io_intr_hook) io_intr_hook(&console_rec.head);
}
// Runs in the SIGHUP/SIGTERM handler.
void gone_from_console() {
    console_gone.store(1);
    console_intr.store(1);
    if (io_gone_hook) io_gone_hook();
}

}  // namespace

devrec* console_device_init() {
    console_rec = term_rec{};
    console_rec.head.number = 1;
    console_rec.head.cls = kClassTerminal;
    console_rec.head.driver = &kConsoleDriver;
    console_init();
    console_rec.flags = console_is_tty() ? 0u : uint32_t(kTermNoEcho);
    console_rec.erase = console_erase_char();
    console_rec.read_timeout = -1;
    console_set_interrupt_handler(intr_from_console);
    console_set_hangup_handler(gone_from_console);
    return &console_rec.head;
}

void principal_message(const char* text, size_t len) {
    if (!console_is_tty()) {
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

}  // namespace zvk
