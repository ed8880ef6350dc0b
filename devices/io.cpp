// The device table and the device-independent I/O of the M commands: each
// entry finds the job's device and calls the driver through its vector.
#include <cstdio>
#include <cstring>

#include "base/errors.h"
#include "base/stringstack.h"
#include "devices/driver.h"

namespace zvk {

void (*io_intr_hook)(devrec* dev) = nullptr;
void (*io_intr_raise_hook)() = nullptr;
void (*io_gone_hook)() = nullptr;

devrec* console_device_init();  // console.cpp
devrec* view_buffer_init();     // viewbuf.cpp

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

// Closes device n for its owner: the driver's close gives the new owner.
void close_device(int n, int given) {
    dev_entry& e = table[n];
    if (!e.open) return;
    e.owner = uint16_t(e.rec->driver->close(e.rec, nullptr, given));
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
    make_absent(56, kClassTcp);
    make_absent(64, kClassTerminal);  // memory buffer
    make_absent(65, kClassTerminal);  // local API channel
    dev_set(1, console_device_init());
    dev_set(kViewDevice, view_buffer_init());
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

bool principal_open() { return table[1].rec && table[1].open; }

// ---- services for the drivers ----------------------------------------------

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

int io_open(int devno, int flag, mval** params) {
    (void)flag;
    devrec* d = dev_get(devno);
    if (!d) return -1;
    io_job j;
    bool job = running_job(&j);
    int principal = job && devno == *j.principal ? 1 : 0;
    // Waiting for a busy device comes with the first driver that can be
    // busy; until then busy fails like a missing device.
    if (d->driver->open(d, 0, params, principal, -1) != 0) return -1;
    table[devno].open = true;
    if (job) table[devno].owner = j.number;
    if (d->cls == kClassTerminal && stats_kept()) engine.open_stats(devno);
    return 0;
}

int io_use(int devno, int mode, int flag, mval** params) {
    io_job j;
    if (!running_job(&j)) return 1;
    if (devno == 0) devno = *j.principal;
    devrec* d = dev_get(devno);
    if (!d || !table[devno].open) return 1;
    // The driver sees the parameters first: one it refuses leaves $IO as it was.
    (void)mode;
    (void)d->driver->open(d, 1, params, flag, 0);
    *j.io = uint16_t(devno);
    *j.current = d;
    *j.flags &= uint16_t(~kFileErrors);
    return 0;
}

int io_close(int devno, int flag) {
    io_job j;
    bool job = running_job(&j);
    if (job && devno == 0) devno = *j.principal;
    devrec* d = dev_get(devno);
    if (!d) return -1;
    // The principal device stays open for the life of the job.
    if (job && devno == *j.principal) return 0;
    close_device(devno, flag);
    return 0;
}

void io_closeall() {
    io_job j;
    if (!running_job(&j)) return;
    for (int n = 2; n <= kDeviceCount; ++n)
        if (table[n].rec && table[n].open && table[n].owner == j.number) close_device(n, 0);
}

void io_wtext(const char* p, size_t n) {
    io_job j;
    devrec* d = begin_output(j);
    d->driver->write_string(d, p, n);
}

void io_wstr(const mval* v) { io_wtext(v->str, v->len); }

void io_wnl() {
    io_job j;
    devrec* d = begin_output(j);
    d->driver->format(d, kFormatNewLine);
}

void io_wff() {
    io_job j;
    devrec* d = need_current(j);
    d->driver->format(d, kFormatNewPage);
}

void io_wtab(int column) {
    io_job j;
    devrec* d = need_current(j);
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
    devrec* d = need_current(j);
    d->driver->write_char(d, code);
}

void io_rdprep() {
    io_job j;
    devrec* d = need_current(j);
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
            d->x = uint16_t(value);
        else
            d->y = uint16_t(value);
        d->driver->open(d, 2, nullptr, 0, code);
        return 0;
    case 6: return d->driver->status(d, code);
    default: return 0;
    }
}

void io_read(mval* v, int timeout) {
    io_job j;
    devrec* d = need_current(j);
    uint16_t length = v->len;
    size_t room = length == kReadLine ? kReadLineRoom : (length == kReadChar ? 1 : length);
    stap_need(room);
    char* buffer = stap;
    bool stats = d->cls == kClassTerminal && stats_kept();
    if (stats) engine.read_stats(0);
    int r = d->driver->read(d, buffer, &length, timeout);
    if (stats && r != 0) engine.read_stats(1);
    if (r >= 0) *j.test = r > 0 ? 1 : 0;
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
