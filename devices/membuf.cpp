// The memory-buffer device (64), a write-only member of the terminal
// family whose output goes into a 5000-byte buffer, and the null device
// record, whose output is discarded.
#include <cstdlib>

#include "base/errors.h"
#include "devices/driver.h"

namespace zvk {

namespace {

// Collects what is written to one static terminal-style record in a heap buffer that other code
// can pick up, and sets up a second record whose writes are discarded. mbuf_device_init prepares
// both records and must run before either is used, since it installs their driver tables. An open
// then allocates the buffer, mbuf_write fills it and mbuf_data hands it out. The functions without
// a device argument work on the same static record that mbuf_device_init returns.
constexpr size_t kBufferSize = 5000;

enum : uint32_t { kMbufAttached = 0x8000, kMbufInterrupt = 0x2 };

struct mbuf_rec {
    // Must stay the first member: the driver functions receive a devrec pointer to term.head and
    // cast it to mbuf_rec.
    term_rec term;
    char* buffer;
    uint16_t used;
    bool dropped;  // output was lost since the last reset: the buffer was full
};

mbuf_rec mbuf;

int mbuf_open(devrec* d, int mode, mval** slots, int, int) {
    mbuf_rec* m = reinterpret_cast<mbuf_rec*>(d);
    io_job j;
    if (mode == 1 && running_job_for_devices(&j) && (*j.flags & kJobOutputOnly)) return 1;
    if (mode == 2) return 0;
    if (!(m->term.state & kMbufAttached)) {
        m->buffer = static_cast<char*>(std::malloc(kBufferSize));
        if (!m->buffer) err_raise(err::PGMOV_6_1, long(kBufferSize));
        m->term.state |= kMbufAttached;
    }
    // The terminal parameters apply at OPEN and USE alike (margin, flags,
    // $X/$Y ...).
    if (slots) {
        term_parms_out out;
        term_setparms(&m->term, slots, &out);
    }
    // Only mode 0 empties the buffer; mode 1 may allocate it but keeps text already collected.
    if (mode == 0) {
        m->term.state |= kTermOpen;
        m->term.oserr = 0;
        m->used = 0;
        m->dropped = false;
    }
    return 0;
}

int mbuf_close(devrec* d, mval**, int) {
    mbuf_rec* m = reinterpret_cast<mbuf_rec*>(d);
    if (m->term.state & kMbufAttached) {
        std::free(m->buffer);
        m->buffer = nullptr;
    }
    // Clearing the attached bit once the buffer is gone makes the next open allocate again; the
    // interrupt bit is left as it was.
    m->term.state &= ~(uint32_t(kTermOpen) | uint32_t(kMbufAttached));
    m->used = 0;
    m->dropped = false;
    return 0;
}

int mbuf_intr(devrec* d) {
    as_term(d)->state |= kMbufInterrupt;
    return 0;
}

// Appends while there is room; the rest is dropped.  Nothing is kept
// before an OPEN gave the device its buffer.
int mbuf_write(devrec* d, const char* p, size_t n) {
    mbuf_rec* m = reinterpret_cast<mbuf_rec*>(d);
    if (!m->buffer) return 0;
    size_t i = 0;
    for (; i < n && m->used < kBufferSize; ++i) m->buffer[m->used++] = p[i];
    // With 4998 bytes used and n = 5, two bytes are stored, i stops at 2 and the loss is recorded;
    // the return value is still 0.
    if (i < n) m->dropped = true;
    return 0;
}

int mbuf_read(devrec*, char*, uint16_t*, int) { err_raise(err::MODER_5_14); }
int mbuf_read_char(devrec*, int) { err_raise(err::MODER_5_14); }

int mbuf_purge(devrec* d) {
    reinterpret_cast<mbuf_rec*>(d)->used = 0;
    reinterpret_cast<mbuf_rec*>(d)->dropped = false;
    return 0;
}

const dev_vect kMbufDriver = {
    .record_size = sizeof(mbuf_rec),
    .open = mbuf_open,
    .close = mbuf_close,
    .write_char = term_write_char,
    .write_string = term_write_string,
    .format = term_format,
    .interrupt = mbuf_intr,
    .read = mbuf_read,
    .status = term_status,
    .open_kinds = kTerminalParameters,
    .close_kinds = kNoParameters,
    .raw_write = mbuf_write,
    .raw_read_char = mbuf_read_char,
    .purge = mbuf_purge,
    .device_value = io_devvalue,
};

int null_write_char(devrec*, int) { return 0; }
int null_write_string(devrec*, const char*, size_t) { return 0; }

const dev_vect kNullDriver = {
    .record_size = sizeof(devrec),
    .open = dev_open_absent,
    .close = dev_close_release,
    .write_char = null_write_char,
    .write_string = null_write_string,
    .format = dev_format_none,
    .interrupt = dev_none,
    .read = dev_read_refused,
    .status = dev_status_none,
    .open_kinds = kTerminalParameters,
    .close_kinds = kNoParameters,
    .raw_write = dev_raw_write_none,
    .raw_read_char = dev_raw_read_none,
    .purge = dev_none,
    .device_value = io_devvalue,
};

devrec null_rec;

}  // namespace

devrec* mbuf_device_init() {
    // Frees a buffer left from an earlier call before the record is overwritten, or its only
    // pointer would be lost.
    mbuf_close(&mbuf.term.head, nullptr, 0);
    mbuf = mbuf_rec{};
    mbuf.term.head.number = 64;
    mbuf.term.head.cls = kClassTerminal;
    mbuf.term.head.driver = &kMbufDriver;
    mbuf.term.read_timeout = -1;
    null_rec = devrec{};
    null_rec.cls = kClassNull;
    null_rec.driver = &kNullDriver;
    return &mbuf.term.head;
}

// The bytes are not NUL-terminated, so *used gives the length. The pointer belongs to the device
// and is dead after a close; it is null while no buffer is attached.
const char* mbuf_data(size_t* used) {
    *used = mbuf.used;
    return mbuf.buffer;
}

// Unlike mbuf_purge, this also clears the interrupt bit.
void mbuf_reset() {
    mbuf.used = 0;
    mbuf.dropped = false;
    mbuf.term.state &= ~uint32_t(kMbufInterrupt);
}

bool mbuf_interrupted() { return (mbuf.term.state & kMbufInterrupt) != 0; }

bool mbuf_dropped() { return mbuf.dropped; }

devrec* null_device() { return &null_rec; }

}  // namespace zvk
