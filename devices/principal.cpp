// The device table and the console as principal device 1.
#include <atomic>
#include <cstdio>
#include <cstring>

#include "devices/io.h"
#include "base/errors.h"
#include "engine/job/job.h"
#include "base/stringstack.h"
#include "platform/console.h"

namespace zvk {

// Indexed by device number; a null entry means there is no such device. Slot 0 stays unused,
// because dev_get turns away numbers below 1. Entries point into dev_records at the same index.
devrec* dev_table[kDeviceCount + 1];
// Called from the signal handler, so whatever is installed here must be async-signal-safe. The
// raise hook below runs in the ordinary flow of io_read instead. Each of the three hooks is
// skipped while null.
void (*io_intr_hook)(devrec* dev) = nullptr;
void (*io_intr_raise_hook)() = nullptr;
void (*io_gone_hook)() = nullptr;

namespace {
devrec dev_records[kDeviceCount + 1];
// Both flags are set in signal handlers and tested by io_read. The interrupt flag is consumed by
// that test; the gone flag stays set, so later READs fail too.
std::atomic<int> console_intr{0};
std::atomic<int> console_gone{0};

void make_dev(int n, uint16_t cls, const char* host, uint16_t jobflags = 0) {
    devrec* d = &dev_records[n];
    std::memset(d, 0, sizeof *d);
    d->number = uint16_t(n);
    d->cls = cls;
    if (host) std::snprintf(d->hostname, sizeof d->hostname, "%s", host);
    d->jobflags = jobflags;
    dev_table[n] = d;
}

devrec* current() {
    if (!cur_job || cur_job->curdev == 0) return nullptr;
    return dev_get(cur_job->curdev);
}

// Raises when there is no job or no current device. Callers can therefore use cur_job without a
// test of their own once this has returned.
devrec* need_current() {
    devrec* d = current();
    if (!d) err_raise(5, 5);
    return d;
}

// Output with $X/$Y kept as the terminal family does: printable characters
// advance $X, CR returns to column 0, LF moves down, FF homes; a TAB is
// expanded to spaces up to the next multiple of 8.
void term_write(devrec* d, const char* p, size_t n) {
    // Start of the bytes not yet sent. Only a TAB forces them out early, since it is replaced; the
    // other control characters go out unchanged within the run.
    size_t run = 0;
    for (size_t i = 0; i < n; ++i) {
        unsigned char c = static_cast<unsigned char>(p[i]);
        if (c >= 32 || c >= 128) {
            ++d->x;
            continue;
        }
        if (c == 9) {
            console_write(p + run, i - run);
            // Column 5 gives target 8 and three spaces; column 8 gives 16 and eight. The count
            // stays within 1 to 8, which the array covers.
            int target = (d->x / 8 + 1) * 8;
            static const char spaces[8] = {' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '};
            console_write(spaces, size_t(target - d->x));
            d->x = uint16_t(target);
            run = i + 1;
            continue;
        }
        if (c == 10) ++d->y;
        else if (c == 12) { d->x = 0; d->y = 0; }
        else if (c == 13) d->x = 0;
    }
    console_write(p + run, n - run);
}

// Runs in the SIGINT handler: the engine's request only uses lock-free
// atomics.
void intr_from_console() {
    console_intr.store(1);
    if (io_intr_hook) io_intr_hook(&dev_records[1]);
}
// Runs in the SIGHUP/SIGTERM handler.
void gone_from_console() {
    // Set before the interrupt flag, and io_read tests it first, so a hang-up is not taken for a
    // plain interrupt.
    console_gone.store(1);
    console_intr.store(1);
    if (io_gone_hook) io_gone_hook();
}
}  // namespace

void io_note_interrupt() {
    console_intr.store(1);
    if (io_intr_hook) io_intr_hook(&dev_records[1]);
}

// Clears the table first, so numbers not made below stay null. Every device starts closed, the
// console included: io_open(1) must come before io_use. The handlers are installed last, when the
// record they pass to the hook is ready.
void dev_table_init() {
    std::memset(dev_table, 0, sizeof dev_table);
    make_dev(1, 2, "CON");
    for (int n = 3; n <= 10; ++n) make_dev(n, 14, nullptr, 0x0400);
    for (int n = 11; n <= 18; ++n) {
        char name[8] = "COM0";
        // Device 11 becomes COM1 and device 18 COM8, so one digit is enough.
        name[3] = char('0' + (n - 10));
        make_dev(n, 2, name);
        dev_records[n].lineparm = 8605;
    }
    for (int n = 31; n <= 37; ++n) make_dev(n, 2, nullptr);
    make_dev(46, 13, nullptr);
    for (int n = 47; n <= 50; ++n) {
        char name[16];
        std::snprintf(name, sizeof name, "\\\\.\\TAPE%d", n - 47);
        make_dev(n, 8, name);
    }
    for (int n = 51; n <= 54; ++n) make_dev(n, 1, nullptr, 0x0001);
    make_dev(56, 6, nullptr, 0x0001);
    make_dev(63, 5, nullptr);
    make_dev(64, 2, nullptr);
    make_dev(65, 2, nullptr);
    console_init();
    console_set_interrupt_handler(intr_from_console);
    console_set_hangup_handler(gone_from_console);
}

devrec* dev_get(int number) {
    if (number <= 0 || number > kDeviceCount) return nullptr;
    return dev_table[number];
}

bool principal_open() {
    devrec* d = dev_get(1);
    return d && d->open;
}

void principal_message(const char* text, size_t len) {
    // Text for a pipe goes out unchanged; on a terminal each LF is sent as CR LF. No current
    // device is needed, and $X and $Y do not follow this output.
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

int io_open(int devno, int flag) {
    (void)flag;
    devrec* d = dev_get(devno);
    if (!d) return -1;
    // Only the console can be opened until the other drivers exist.
    if (devno != 1) return -1;
    d->open = true;
    // io_closeall compares this with the job number to find the devices it may close.
    if (cur_job) d->owner = cur_job->jobno;
    mterm_flush_held();
    return 0;
}

int io_use(int devno, int mode, int flag) {
    (void)mode;
    (void)flag;
    if (!cur_job) return 1;
    // 0 stands for the job's principal device. An unknown or closed device returns 1 and leaves
    // the current one in place.
    if (devno == 0) devno = cur_job->prindev;
    devrec* d = dev_get(devno);
    if (!d || !d->open) return 1;
    // The number and the record pointer must change together, as they name the same device.
    cur_job->curdev = uint16_t(devno);
    cur_job->curdevrec = d;
    cur_job->flags &= uint16_t(~(JF_OUT_STATE1 | JF_OUT_STATE2));
    return 0;
}

int io_close(int devno, int flag) {
    (void)flag;
    if (cur_job && devno == 0) devno = cur_job->prindev;
    devrec* d = dev_get(devno);
    if (!d) return -1;
    // The principal device stays open for the life of the job.
    if (cur_job && devno == cur_job->prindev) return 0;
    d->open = false;
    return 0;
}

void io_closeall() {
    // Starts at 2, so the console is left open; without a job nothing is closed.
    for (int n = 2; n <= kDeviceCount; ++n)
        if (dev_table[n] && dev_table[n]->open && cur_job && dev_table[n]->owner == cur_job->jobno)
            dev_table[n]->open = false;
}

void io_wtext(const char* p, size_t n) {
    devrec* d = need_current();
    cur_job->flags &= uint16_t(~(JF_OUT_STATE1 | JF_OUT_STATE2));
    term_write(d, p, n);
}

void io_wstr(const mval* v) { io_wtext(v->str, v->len); }

void io_wnl() {
    devrec* d = need_current();
    cur_job->flags &= uint16_t(~(JF_OUT_STATE1 | JF_OUT_STATE2));
    console_write("\r\n", 2);
    d->x = 0;
    ++d->y;
}

void io_wff() {
    devrec* d = need_current();
    console_write("\f", 1);
    d->x = 0;
    d->y = 0;
}

void io_wtab(int column) {
    devrec* d = need_current();
    static const char spaces[64] = {
        ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ',
        ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ',
        ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ',
        ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '};
    // term_write advances $X, which ends the loop: from column 10 to 80 it sends 64 spaces, then
    // 6. A column already reached or passed writes nothing.
    while (d->x < column) {
        int n = column - d->x;
        if (n > 64) n = 64;
        term_write(d, spaces, size_t(n));
    }
}

void io_wchar(int code) {
    devrec* d = need_current();
    char c = char(code);
    term_write(d, &c, 1);
}

void io_rdprep() { (void)need_current(); }

int io_devstat(int code, int value) {
    devrec* d = current();
    if (!d) return 0;
    switch (code) {
    case 2: return (cur_job->flags & JF_OUT_STATE1) ? int(cur_job->hosterr[0]) : 0;
    case 3: return (cur_job->flags & JF_OUT_STATE2) ? int(cur_job->hosterr[1]) : 0;
    case 0: return d->x;
    case 1: return d->y;
    // Codes 4 and 5 set $X and $Y without sending anything to the device.
    case 4: d->x = uint16_t(value); return 0;
    case 5: d->y = uint16_t(value); return 0;
    case 6: return (d->number == 1 && !d->open) ? -1 : 0;
    default: return 0;
    }
}

// READ from the console.  On a terminal the characters are echoed and the
// erase and line-delete characters edit the line; from a pipe a line ends
// at LF (a CR before it is dropped) and nothing is echoed.  End of input
// means the principal device is gone: (6,2) halts the job.
void io_read(mval* v, int timeout) {
    devrec* d = need_current();
    bool tty = console_is_tty();
    // On entry v->len carries the form of the READ: 0xFFFF for a line, 0 for a single character,
    // otherwise the greatest number of characters.
    int form = v->len == 0xFFFF ? -1 : v->len;
    size_t cap = form > 0 ? size_t(form) : (form == 0 ? 1 : 4096);
    stap_need(cap);
    // The text is built directly on the string stack; stap moves only at the end, by the length
    // really read.
    char* buf = stap;
    size_t n = 0;
    int timeout_ms = timeout < 0 ? -1 : timeout * 1000;
    bool got = false, timed_out = false;
    const int erase = console_erase_char();
    for (;;) {
        if (console_gone.load()) {
            d->open = false;
            err_raise(6, 12);
        }
        if (console_intr.exchange(0)) {
            if (io_intr_raise_hook) io_intr_raise_hook();
            else if (cur_job->flags & JF_INTR) err_raise(6, 0);
        }
        // Waits at most 200 ms at a time, so that the two flags are looked at even when no input
        // comes.
        int c = console_read_byte(timeout_ms < 0 ? 200 : (timeout_ms > 200 ? 200 : timeout_ms));
        if (c == -1) {
            if (timeout_ms < 0) continue;
            // Only empty waits use up the time-out: 1 second is five of them, while 0 gives up
            // after the first.
            timeout_ms -= 200;
            if (timeout_ms <= 0) { timed_out = true; break; }
            continue;
        }
        if (c == -3) continue;   // a signal: the interrupt test above decides
        if (c == -2) {
            // Input that ends after some characters completes the READ with what is there; the
            // next READ then meets the end.
            if (n > 0 || got) break;
            d->open = false;
            err_raise(6, 2);
        }
        got = true;
        if (form == 0) {   // READ *: one character, its code
            v->set_int(c);
            if (timeout >= 0) cur_job->test = 1;
            return;
        }
        if (tty) {
            if (c == erase || c == 8) {
                if (n > 0) {
                    --n;
                    console_write("\b \b", 3);
                    if (d->x) --d->x;
                }
                continue;
            }
            if (c == 24) {   // Ctrl-X deletes the line
                while (n > 0) {
                    --n;
                    console_write("\b \b", 3);
                    if (d->x) --d->x;
                }
                continue;
            }
            if (c == 13 || c == 10) break;
            char ch = char(c);
            console_write(&ch, 1);
            ++d->x;
        } else {
            if (c == 10) break;
            if (c == 13) continue;
            ++d->x;
        }
        buf[n++] = char(c);
        if (form > 0 && n >= size_t(form)) break;
        if (n >= cap) break;
    }
    stap += n;
    v->set_str(buf, uint16_t(n));
    // READ * gets here only by timing out, since a character returns above; -1 tells the two
    // apart.
    if (form == 0) v->set_int(-1);
    if (timeout >= 0) cur_job->test = timed_out ? 0 : 1;
}

}  // namespace zvk
