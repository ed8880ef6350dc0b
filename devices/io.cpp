// The device table and the device-independent I/O of the M commands: each
// entry finds the job's device and calls the driver through its vector.
#include <cstdio>
#include <cstring>

#include "base/errors.h"
#include "base/perfcount.h"
#include "base/stringstack.h"
#include "base/syslog.h"
#include "base/values.h"
#include "devices/driver.h"
#include "devices/textwin.h"

namespace zvk {

int (*io_intr_hook)(devrec* dev) = nullptr;
void (*io_intr_raise_hook)() = nullptr;
void (*io_gone_hook)() = nullptr;
void (*io_wait_hook)() = nullptr;

devrec* console_device_init();  // console_device.cpp
void termwin_devices_init();     // termwin_device.cpp: 31-37
devrec* mbuf_device_init();     // membuf.cpp
devrec* api_device_init();      // apichan.cpp
void seqfile_devices_init();    // seqfile.cpp
devrec* view_buffer_init();     // viewbuf.cpp
devrec* tape_device_init(int number);  // tape.cpp
void comport_devices_init();    // comport.cpp
devrec* objdev_device_init();   // objdev.cpp

namespace {

// One entry per device number: the record, the owning job (0 free) and
// whether the device is open.  The principal device of a job without a
// number (tests, start-up) is open with owner 0.
struct dev_entry {
    devrec* rec;
    uint16_t owner;
    bool open;
};
dev_entry table[kDeviceCount + 1];
io_services engine{};

// Records of the numbers whose driver is not built yet.
devrec absent_records[kDeviceCount + 1];

bool running_job(io_job* j) { return engine.job && engine.job(j); }
bool stats_kept() {
    return engine.stats_active && engine.read_stats && engine.open_stats && engine.stats_active();
}

constexpr uint16_t kFileErrors = kJobFileError1 | kJobFileError2;

// The job's current device, or null (no job, $IO 0).
devrec* current_device(io_job& j) {
    if (!running_job(&j) || *j.io == 0) return nullptr;
    // A host file's entry stands in for its device's own record.
    if (*j.current) return *j.current;
    return dev_get(*j.io);
}

// The current device of a READ or WRITE: (5,5) without one.
devrec* need_current(io_job& j) {
    devrec* d = current_device(j);
    if (!d) err_raise(err::NOPEN_5_5);
    return d;
}

// Output entries start by forgetting the last host-file error.
devrec* begin_output(io_job& j) {
    devrec* d = need_current(j);
    *j.flags &= uint16_t(~kFileErrors);
    return d;
}

void make_absent(int n, uint16_t cls) {
    devrec* d = &absent_records[n];
    std::memset(d, 0, sizeof *d);
    d->number = n;
    d->cls = cls;
    d->driver = &kAbsentDriver;
    table[n] = dev_entry{d, 0, false};
}

// Whether d's output goes into the windows of a window screen.
bool windowed(const devrec* d) { return d->cls == kClassTerminal && twin_has_screen(d); }

// Closes device n for its owner: the driver's close gives the new owner.
// A window screen on it is closed first, restoring the terminal.
void close_device(int n, int given, mval** slots) {
    dev_entry& e = table[n];
    if (!e.open) return;
    if (windowed(e.rec)) twin_close(e.rec);
    e.owner = uint16_t(e.rec->driver->close(e.rec, slots, given));
    e.open = false;
}

}  // namespace

// ---- the table ---------------------------------------------------------

void dev_table_init(const io_services& services) {
    engine = services;
    std::memset(table, 0, sizeof table);
    make_absent(1, kClassTerminal);
    for (int n = 3; n <= 10; ++n) make_absent(n, kClassPrinter);
    for (int n = 11; n <= 18; ++n) make_absent(n, kClassTerminal);  // serial ports
    for (int n = 31; n <= 37; ++n) make_absent(n, kClassTerminal);  // further terminals
    make_absent(46, kClassObject);
    for (int n = 47; n <= 50; ++n) make_absent(n, kClassTape);
    for (int n = 51; n <= 54; ++n) make_absent(n, kClassHostFile);
    dev_set(1, console_device_init());
    termwin_devices_init();
    dev_set(64, mbuf_device_init());
    dev_set(65, api_device_init());  // local API channel
    seqfile_devices_init();
    comport_devices_init();
    dev_set(kViewDevice, view_buffer_init());
    for (int n = 47; n <= 50; ++n) dev_set(n, tape_device_init(n));
    printer_devices_init();
    dev_set(56, tcp_device_init());
    dev_set(46, objdev_device_init());
}

devrec* dev_get(int number) {
    if (number <= 0 || number > kDeviceCount) return nullptr;
    return table[number].rec;
}

devrec* dev_set(int number, devrec* rec) {
    if (number <= 0 || number > kDeviceCount) return nullptr;
    devrec* old = table[number].rec;
    table[number] = dev_entry{rec, 0, false};
    return old;
}

devrec* dev_owned(int number) {
    devrec* d = dev_get(number);
    if (!d || !table[number].open) return nullptr;
    io_job j;
    if (!running_job(&j) || table[number].owner != j.number) return nullptr;
    return d;
}

devrec* io_current(int* io) {
    io_job j;
    devrec* d = current_device(j);
    *io = d ? *j.io : 0;
    return d;
}

bool io_job_has_trap() { return engine.error_trap && engine.error_trap(); }

int dev_owner(int number) {
    if (number <= 0 || number > kDeviceCount || !table[number].open) return 0;
    return table[number].owner;
}

bool principal_open() { return table[1].rec && table[1].open; }

// ---- services for the drivers ----------------------------------------------

bool running_job_for_devices(io_job* out) { return running_job(out); }

void io_raise_interrupt() {
    if (io_intr_raise_hook) {
        io_intr_raise_hook();
        return;
    }
    io_job j;
    if (running_job(&j) && (*j.flags & kJobInterrupts)) err_raise(err::INRPT_6_0);
}

void io_device_lost(devrec* d) {
    if (d->number > 0 && d->number <= kDeviceCount && table[d->number].rec == d)
        table[d->number].open = false;
}

void io_principal_opened() {
    if (engine.principal_opened) engine.principal_opened();
}

void io_trackxy(devrec* d, const char* p, size_t n, const uint8_t* term) {
    size_t tl = term ? term[0] : 0;
    uint8_t x = uint8_t(d->x), y = uint8_t(d->y);
    for (size_t i = 0; i < n; ++i) {
        if (tl && i + tl <= n && std::memcmp(p + i, term + 1, tl) == 0) {
            i += tl - 1;
            continue;
        }
        unsigned char c = static_cast<unsigned char>(p[i]);
        if (c >= 32 && c != 127)
            ++x;
        else if (c == 8) {
            if (x) --x;
        } else if (c == 9)
            x = uint8_t((x / 8 + 1) * 8);
        else if (c == 10)
            ++y;
        else if (c == 12)
            y = 0;
        else if (c == 13)
            x = 0;
    }
    d->x = x;
    d->y = y;
}

void io_ctxvalue(devrec* d, int code, mval* out) {
    // A driver with a context of its own answers for it.
    if (d->driver->context && (code == 1 || code == 2)) {
        d->driver->context(d, out, code);
        return;
    }
    char text[16];
    size_t n = 0;
    if (code == 1) n = size_t(std::snprintf(text, sizeof text, "%d", int(d->status)));
    stap_need(n + 1);
    std::memcpy(stap, text, n);
    out->set_str(stap, uint16_t(n));
    stap += n;
}

int io_devvalue(devrec* d, const mval* in, mval* out) {
    if (in->type != MV_INT) return 0;
    char text[16];
    const char* p = text;
    if (d->cls == kClassTerminal)
        p = as_term(d)->ident;
    else
        std::snprintf(text, sizeof text, "%d", int(in->u.i));
    size_t n = std::strlen(p);
    if (n == 0) {
        *out = *in;
        return 0;
    }
    stap_need(20);
    std::memcpy(stap, p, n);
    out->set_str(stap, uint16_t(n));
    stap += n;
    return 0;
}

// ---- the M commands ----------------------------------------------------

namespace {

// Room on the string stack for the parameter slots of a kind table.
mval** reserve_slots(const uint16_t* kinds) {
    size_t n = kinds ? kinds[0] : 0;
    stap_align8();
    auto** slots = reinterpret_cast<mval**>(stap_push(sizeof(mval*) * (n ? n : 1)));
    for (size_t i = 0; i < n; ++i) slots[i] = nullptr;
    return slots;
}

bool any_given(mval** slots, const uint16_t* kinds) {
    for (size_t i = 0; kinds && i < kinds[0]; ++i)
        if (slots[i]) return true;
    return false;
}

bool shared(const devrec* d) { return (d->ctxflags & kCtxShared) != 0; }

// Restores the string stack on every way out of an entry.
struct StapRestore {
    char* at = stap;
    ~StapRestore() { stap = at; }
};

}  // namespace

int io_open(int devno, int flag, const io_plist* list) {
    io_job j;
    bool job = running_job(&j);
    bool principal = false;
    if (devno < 0 || devno > kDeviceCount) return -1;
    if (devno == 0) {
        if (!job || *j.principal == 0) return -1;
        devno = *j.principal;
        principal = true;
    } else if (job && devno == *j.principal) {
        principal = true;
    }
    devrec* d = dev_get(devno);
    if (!d) return -1;
    if (job) *j.flags &= uint16_t(~kFileErrors);
    StapRestore keep;
    mval** slots = reserve_slots(d->driver->open_kinds);
    mval extra;
    extra.set_none();
    io_devparams(flag ? list : nullptr, d->driver->open_kinds, slots, flag ? 1 : 0, &extra);
    // The time-out: none leaves $TEST alone; one sets it.
    int timeout_ms = flag ? -1 : 0;
    if (extra.type != MV_NONE) {
        val_to_int(&extra);
        int32_t t = extra.u.i < 0 ? 0 : extra.u.i;
        timeout_ms = t > 2000000 ? 2000000000 : t * 1000;
        if (job) *j.test = 1;
    }
    dev_entry& e = table[devno];
    const uint16_t me = job ? j.number : 0;
    // Already held and nothing to change: the driver is not called again.
    if (e.open && e.owner == me && !shared(d) && !any_given(slots, d->driver->open_kinds)) {
        if (d->cls == kClassTerminal && stats_kept()) engine.open_stats(devno);
        return 0;
    }
    const bool was_open = e.open;
    for (;;) {
        bool claimed = false;
        if (!shared(d)) {
            // Owner 0 is free (an open device of owner 0 is the principal
            // device of a job without a number).
            while (e.open && e.owner != 0 && e.owner != me) {
                if (e.owner >= 32765 && timeout_ms < 0) return -1;
                if (e.owner >= 32765 || timeout_ms == 0 || !engine.sleep_ms) {
                    if (timeout_ms < 0) return -1;
                    if (job) *j.test = 0;
                    return 0;
                }
                int left = engine.sleep_ms(timeout_ms < 0 ? 1000 : timeout_ms);
                io_raise_interrupt();
                if (timeout_ms >= 0) timeout_ms = left;
            }
            if (!e.open || e.owner != me) {
                claimed = true;
                d->space = nullptr;
                d->ctxflags &= kCtxShared;
                d->status = 0;
            }
        }
        int r;
        try {
            r = d->driver->open(d, 0, slots, principal ? 1 : 0, timeout_ms);
        } catch (...) {
            if (claimed && !was_open) e.open = false;
            throw;
        }
        if (r == kOpenAbsent) return -1;
        if (r == 0) break;
        if (r == kOpenFailed) {
            if (timeout_ms >= 0 && job) *j.test = 0;
            break;
        }
        // Busy: with a time-out the OPEN ends with $TEST 0.
        if (timeout_ms >= 0 || !engine.sleep_ms) {
            if (timeout_ms < 0) return -1;
            if (job) *j.test = 0;
            return 0;
        }
        engine.sleep_ms(1000);
        io_raise_interrupt();
    }
    e.open = true;
    if (!shared(d)) e.owner = me;
    if (d->cls == kClassTerminal && stats_kept()) engine.open_stats(devno);
    return 0;
}

int io_use(int devno, int mode, int flag, const io_plist* list) {
    io_job j;
    if (!running_job(&j)) return 1;
    int number = devno == 0 ? *j.principal : devno;
    devrec* d = dev_get(number);
    if (!d || d->driver == &kAbsentDriver) return 1;
    StapRestore keep;
    mval** slots = reserve_slots(d->driver->open_kinds);
    mval space;
    space.set_none();
    io_devparams(mode ? list : nullptr, d->driver->open_kinds, slots, mode, &space);
    if (mode == 2) {
        if (d->cls != kClassTerminal) err_raise(err::MODER_5_14);
        if (number != *j.io) *j.flags |= kJobOutputOnly;
    } else {
        *j.flags &= uint16_t(~kJobOutputOnly);
    }
    const dev_entry& e = table[number];
    if (!shared(d) && (!e.open || (e.owner != 0 && e.owner != j.number))) return 1;
    *j.flags &= uint16_t(~kFileErrors);
    // A parameter the driver refuses leaves $IO and the current device as
    // they were, so the error is shown where the job was writing.
    const uint16_t old_io = *j.io;
    devrec* const old_current = *j.current;
    *j.io = uint16_t(number);
    *j.current = d;
    try {
        (void)d->driver->open(d, 1, slots, flag, 0);
    } catch (...) {
        *j.io = old_io;
        *j.current = old_current;
        throw;
    }
    devrec* cur = *j.current;
    if (space.type != MV_NONE && cur) {
        val_to_str(&space);
        if (space.len == 0) {
            cur->space = nullptr;
            cur->ctxflags &= uint16_t(~kCtxSpaceChosen);
        } else if (const mnemsp* m = mnem_find(space.str, space.len)) {
            cur->space = m;
            cur->ctxflags |= kCtxSpaceChosen;
        }
    }
    return 0;
}

void io_current_gone(devrec* d) {
    io_job j;
    if (!running_job(&j) || *j.current != d) return;
    int p = *j.principal;
    if (p > 0 && p <= kDeviceCount && table[p].open && table[p].owner == j.number) {
        *j.io = uint16_t(p);
        *j.current = table[p].rec;
    } else {
        *j.io = 0;
        *j.current = nullptr;
    }
    *j.flags &= uint16_t(~kJobOutputOnly);
}

int io_close(int devno, int flag, const io_plist* list) {
    io_job j;
    bool job = running_job(&j);
    if (devno < 0 || devno > kDeviceCount) return -1;
    if (job) *j.flags &= uint16_t(~kFileErrors);
    int number = devno;
    if (number == 0) {
        if (!job || *j.principal == 0) return -1;
        number = *j.principal;
    }
    devrec* d = dev_get(number);
    if (!d) return -1;
    StapRestore keep;
    mval** slots = reserve_slots(d->driver->close_kinds);
    mval none;
    none.set_none();
    io_devparams(flag ? list : nullptr, d->driver->close_kinds, slots, flag ? 2 : 0, &none);
    // The principal device stays open for the life of the job.
    if (devno == 0 || (job && number == *j.principal)) return 0;
    if (shared(d)) {
        d->driver->close(d, slots, any_given(slots, d->driver->close_kinds) ? 1 : 0);
        return 0;
    }
    dev_entry& e = table[number];
    if (!e.open || (job && e.owner != 0 && e.owner != j.number)) return 0;
    if (job && *j.io == number) io_current_gone(*j.current);
    close_device(number, flag, slots);
    // A Ctrl-C that cut the close short (a serial port giving up its
    // output) is taken now that the device is closed, not after the rest
    // of the line.
    if (job && io_intr_raise_hook) io_intr_raise_hook();
    return 0;
}

void io_closeall() {
    io_job j;
    if (!running_job(&j)) return;
    // Every device is closed even when one fails; a failure here (output
    // that could not be written out) is shown, since the job is ending and
    // no M code can take it as an error.
    auto report = [](int n, const MError& e) {
        ntLog(LOG_LEVEL_ERROR, "Device %d closed at the end of the job: error %d,%d %s\n", n, e.cls, e.code,
              e.extra.c_str());
    };
    // The principal device stays open, but a window screen on it ends with
    // the job, so that the terminal is left usable.
    if (devrec* p = dev_get(*j.principal); p && windowed(p)) twin_close(p);
    for (int n = 2; n <= kDeviceCount; ++n) {
        devrec* d = table[n].rec;
        if (!d) continue;
        try {
            if (shared(d)) {
                StapRestore keep;
                mval** slots = reserve_slots(d->driver->close_kinds);
                d->driver->close(d, slots, 0);
            } else if (table[n].open && table[n].owner == j.number) {
                close_device(n, 0, nullptr);
            }
        } catch (const MError& e) {
            report(n, e);
        }
    }
}

void io_wtext(const char* p, size_t n) {
    io_job j;
    devrec* d = begin_output(j);
    if (d->cls == kClassTerminal) perf_counters[PERF_TERM_WRITE] += uint32_t(n);
    if (windowed(d)) {
        twin_wstr(d, p, n);
        return;
    }
    d->driver->write_string(d, p, n);
}

void io_wstr(const mval* v) { io_wtext(v->str, v->len); }

void io_wnl() {
    io_job j;
    devrec* d = begin_output(j);
    if (windowed(d)) {
        twin_fmt(d, 0);
        return;
    }
    d->driver->format(d, kFormatNewLine);
}

void io_wff() {
    io_job j;
    devrec* d = begin_output(j);
    if (windowed(d)) {
        twin_fmt(d, 1);
        return;
    }
    d->driver->format(d, kFormatNewPage);
}

void io_wtab(int column) {
    io_job j;
    devrec* d = begin_output(j);
    static const char spaces[64] = {' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ',
                                    ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ',
                                    ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ',
                                    ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ',
                                    ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '};
    // The tab column is a byte on the device: the value is taken modulo
    // 256, so no value can ask for more than 255 spaces.  A negative
    // value is a column left of any $X and writes nothing.
    if (column < 0) return;
    column &= 0xFF;
    if (windowed(d)) {
        twin_wtab(d, column);
        return;
    }
    // A driver that does not advance $X must not hold the loop: it writes
    // one round at most.
    while (d->x < column) {
        // A Ctrl-C or hang-up that came while writing is taken between runs.
        if (io_intr_raise_hook) io_intr_raise_hook();
        int n = column - d->x;
        if (n > 64) n = 64;
        uint16_t before = d->x;
        d->driver->write_string(d, spaces, size_t(n));
        if (d->x <= before) break;
    }
}

void io_wchar(int code) {
    io_job j;
    devrec* d = begin_output(j);
    if (windowed(d)) {
        twin_wchar(d, code);
        return;
    }
    d->driver->write_char(d, code);
}

void io_rdprep() {
    io_job j;
    devrec* d = need_current(j);
    if (*j.flags & kJobOutputOnly) err_raise(err::MODER_5_14);
    d->driver->format(d, kFormatReadStart);
}

int io_devstat(int code, int value) {
    io_job j;
    devrec* d = current_device(j);
    if (!d) return 0;
    switch (code) {
    case 0: return d->x;
    case 1: return d->y;
    case 2:
        if (*j.flags & kJobFileError1) return int(j.file_error[0]);
        return d->driver->status(d, code);
    case 3:
        if (*j.flags & kJobFileError2) return int(j.file_error[1]);
        return d->driver->status(d, code);
    case 4:
    case 5:
        if (code == 4)
            d->x = uint16_t(value & 0xFF);
        else
            d->y = uint16_t(value & 0xFF);
        d->driver->open(d, 2, nullptr, 0, code);
        return 0;
    case 6: return d->driver->status(d, code);
    default: return 0;
    }
}

void io_read(mval* v, int timeout) {
    io_job j;
    devrec* d = need_current(j);
    if (*j.flags & kJobOutputOnly) err_raise(err::MODER_5_14);
    *j.flags &= uint16_t(~kFileErrors);
    uint16_t length = v->len;
    // Only the terminal family reads a line of the whole room differently.
    if (length == kReadPromptLine && d->cls != kClassTerminal) length = kReadLine;
    size_t room = length == kReadLine || length == kReadPromptLine ? kReadLineRoom
                                                                     : (length == kReadChar ? 1 : length);
    stap_need(room);
    char* buffer = stap;
    bool stats = d->cls == kClassTerminal && stats_kept();
    if (stats) engine.read_stats(0);
    // With a window screen the terminal family echoes the keys into the
    // current window as they are typed, and edits there.
    const int r = d->driver->read(d, buffer, &length, timeout);
    if (stats && r != 0) engine.read_stats(1);
    if (r >= 0) *j.test = r > 0 ? 1 : 0;
    if (d->cls == kClassTerminal) perf_counters[PERF_TERM_READ] += v->len == kReadChar ? 1u : length;
    if (v->len == kReadChar) {
        if (length > 0)
            v->set_int(static_cast<unsigned char>(buffer[0]));
        else
            v->set_int(r == 0 ? -1 : 0);
        return;
    }
    stap += length;
    v->set_str(buffer, length);
}

// ---- stand-in slots -------------------------------------------------------

int dev_open_absent(devrec*, int mode, mval**, int, int) { return mode == 2 ? 0 : kOpenAbsent; }
int dev_close_release(devrec*, mval**, int) { return 0; }
int dev_write_char_refused(devrec*, int) { err_raise(err::NOPEN_5_5); }
int dev_write_string_refused(devrec*, const char*, size_t) { err_raise(err::NOPEN_5_5); }
int dev_read_refused(devrec*, char*, uint16_t*, int) { err_raise(err::NOPEN_5_5); }
int dev_format_none(devrec*, int) { return 0; }
int dev_none(devrec*) { return 0; }
int32_t dev_status_none(devrec*, int) { return 0; }
int dev_raw_write_none(devrec*, const char*, size_t) { return 0; }
int dev_raw_read_none(devrec*, int) { return kRawEnd; }

const uint16_t kNoParameters[1] = {0};

const dev_vect kAbsentDriver = {
    .record_size = sizeof(devrec),
    .open = dev_open_absent,
    .close = dev_close_release,
    .write_char = dev_write_char_refused,
    .write_string = dev_write_string_refused,
    .format = dev_format_none,
    .interrupt = dev_none,
    .read = dev_read_refused,
    .status = dev_status_none,
    .open_kinds = kNoParameters,
    .close_kinds = kNoParameters,
    .raw_write = dev_raw_write_none,
    .raw_read_char = dev_raw_read_none,
    .purge = dev_none,
    .device_value = io_devvalue,
};

}  // namespace zvk
