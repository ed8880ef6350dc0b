// The sequential host-file devices 51-54.  Each device is shared: every
// job may use it and one job may hold several files on it.  The device's
// record heads a list of file entries; an entry is itself a device record
// with the same driver vector, so the job's current device can be the
// entry.  Files are text files of records ended by a terminator (CR LF by
// default) or files of variable-length records with a four-digit length
// in front of each.
#include <cctype>
#include <chrono>
#include <cstring>
#include <new>

#include "base/errors.h"
#include "devices/driver.h"
#include "devices/hostfile.h"
#include "platform/gui_bridge.h"
#include "platform/host.h"

namespace zvk {

namespace {

constexpr size_t kNameMax = 260;

// Options and mode bits of an entry.
enum : uint32_t {
    kOptSkipNul = 0x1000,   // Z: NUL bytes are skipped when reading
    kOptVariable = 0x8000,  // V: variable-length records
};
enum : uint32_t {
    kModeOpen = 0x1,
    kModeRead = 0x100,
    kModeWrite = 0x200,
    kModeBlock = 0xC00,
    kModeLastRead = 0x2000,
    kModeLastWrite = 0x4000,
    kModeLost = 0x8000,
    kModeAppend = 0x10000,
};

struct sf_entry;

// Common start of the device's record and of its entries.
struct sf_head {
    devrec head;
    sf_entry* next;  // device: the first entry; entry: the next one
    bool entry;
};

struct sf_entry {
    sf_head h;
    hfile* file;
    uint16_t owner;
    uint32_t options;
    uint32_t mode;
    int32_t count;    // bytes of the last transfer, or the position after positioning
    int32_t bytes;    // bytes since the OPEN; after a failed open, the host error
    int32_t status;   // 0 success, -1 end of file, 1 error or short transfer
    int32_t block;    // block mode: the block WRITE *4 and *6 move
    bool bad_name;    // the name holds a NUL byte: it is never opened
    uint8_t term[4];  // length (0-3), then the terminator
    char name[kNameMax + 1];
};

sf_head devices[4];

sf_head* as_head(devrec* d) { return reinterpret_cast<sf_head*>(d); }

uint16_t job_number() {
    io_job j;
    return running_job_for_devices(&j) ? j.number : 0;
}

// Parameter text, and whether it was given.
bool text_param(mval** slots, int pos, const char** p, size_t* n) {
    mval* v = slots ? slots[pos - 1] : nullptr;
    if (!v) return false;
    *p = v->str;
    *n = v->len;
    return true;
}

bool int_param(mval** slots, int pos, int32_t* out) {
    mval* v = slots ? slots[pos - 1] : nullptr;
    if (!v) return false;
    *out = v->u.i;
    return true;
}

[[noreturn]] void bad_letter() { err_raise(err::SYNTX_5_12); }

void free_entry(sf_entry* e) {
    e->~sf_entry();
    ::operator delete(e);
}

// Block mode moves whole 1 KB blocks between the file and the VIEW buffer
// device, which the job must hold.
vbuf_rec* view_device() {
    vbuf_rec* v = vbuf_owned();
    if (!v) err_raise(err::NOPEN_5_5, kViewDevice);
    return v;
}

bool in_block_mode(const sf_entry* e) { return (e->mode & kModeBlock) == kModeBlock; }

// The VIEW device counts the files in block mode: it cannot be closed
// while one needs its page.
void leave_block(sf_entry* e) {
    if (!in_block_mode(e)) return;
    e->mode &= ~uint32_t(kModeBlock);
    devrec* v = dev_get(kViewDevice);
    if (v && v->cls == kClassViewBuffer) {
        auto* view = reinterpret_cast<vbuf_rec*>(v);
        if (view->pending) --view->pending;
    }
}

// A host write that failed: the output is lost, which the job must hear
// of as an error, never only through a status.
[[noreturn]] void write_failed(uint32_t host_error) { err_raise(err::DKHER_7_39, long(host_error)); }

// Closes the file of an entry in both directions; the job's last file
// status tells how the close went.  Returns 0, or the host error when the
// close failed (pending output that could not be written out).
uint32_t close_file(sf_entry* e) {
    if (!e->file) return 0;
    hfile* f = e->file;
    // Pending output is written out first, so that its failure has its
    // own host error.
    uint32_t failure = 0;
    if (ntFFlushBuf(f) == -2) failure = f->last_error ? f->last_error : uint32_t(HERR_IO_DEVICE);
    int r = ntFIO(f, 0, 0, nullptr, 0, 0, 0, HF_REQ_HOSTFILE, HF_CLOSE);
    if (r < 0 && !failure) failure = host_last_error() ? host_last_error() : uint32_t(HERR_IO_DEVICE);
    e->file = nullptr;
    leave_block(e);
    e->mode &= ~uint32_t(kModeOpen | kModeRead | kModeWrite | kModeBlock);
    io_job j;
    if (running_job_for_devices(&j)) {
        j.file_error[0] = failure ? uint32_t(-1) : 0;
        *j.flags |= kJobFileError1;
        if (failure) {
            j.file_error[1] = failure;
            *j.flags |= kJobFileError2;
        }
    }
    return failure;
}

void unlink_entry(sf_head* dev, sf_entry* e) {
    for (sf_entry** p = &dev->next; *p; p = &(*p)->h.next)
        if (*p == e) {
            *p = e->h.next;
            break;
        }
}

uint32_t release(sf_head* dev, sf_entry* e) {
    unlink_entry(dev, e);
    uint32_t failure = close_file(e);
    io_current_gone(&e->h.head);
    free_entry(e);
    return failure;
}

// Every file of the job is closed; a failure is raised once all are.
void close_all(sf_head* dev, uint16_t owner) {
    uint32_t failure = 0;
    sf_entry* e = dev->next;
    while (e) {
        sf_entry* next = e->h.next;
        if (e->owner == owner) {
            uint32_t f = release(dev, e);
            if (!failure) failure = f;
        }
        e = next;
    }
    if (failure) write_failed(failure);
}

// The entry of this job with the name (moved to the front), failing that
// its last entry without a name; with no name its first entry.
sf_entry* find(sf_head* dev, uint16_t owner, const char* name, size_t n, bool named) {
    sf_entry* unnamed = nullptr;
    for (sf_entry* e = dev->next; e; e = e->h.next) {
        if (e->owner != owner) continue;
        if (!named) return e;
        if (std::strlen(e->name) == n && std::memcmp(e->name, name, n) == 0) {
            unlink_entry(dev, e);
            e->h.next = dev->next;
            dev->next = e;
            return e;
        }
        if (e->name[0] == 0) unnamed = e;
    }
    return unnamed;
}

bool has_entries(sf_head* dev, uint16_t owner) {
    for (sf_entry* e = dev->next; e; e = e->h.next)
        if (e->owner == owner) return true;
    return false;
}

sf_entry* new_entry(sf_head* dev, uint16_t owner) {
    void* mem = ::operator new(sizeof(sf_entry), std::nothrow);
    if (!mem) return nullptr;
    std::memset(mem, 0, sizeof(sf_entry));
    sf_entry* e = new (mem) sf_entry{};
    e->h.head.number = dev->head.number;
    e->h.head.cls = kClassHostFile;
    e->h.head.driver = dev->head.driver;
    e->h.head.ctxflags = kCtxShared;
    e->h.entry = true;
    e->owner = owner;
    e->h.next = dev->next;
    dev->next = e;
    return e;
}

// The mode letters of OPEN.
struct mode_letters {
    uint32_t mode = 0;
    bool keep_others = false;
};

mode_letters parse_mode(const char* p, size_t n) {
    mode_letters m;
    for (size_t i = 0; i < n; ++i) {
        switch (std::toupper(static_cast<unsigned char>(p[i]))) {
        case 'R': m.mode |= kModeRead; break;
        case 'W': m.mode |= kModeWrite; break;
        case 'M': m.mode |= kModeRead | kModeWrite; break;
        case 'A': m.mode |= kModeAppend | kModeWrite; break;
        case 'B':
        case 'C': m.mode |= kModeBlock; break;
        case 'N': m.keep_others = true; break;
        case 'T': break;
        default: bad_letter();
        }
    }
    if (!(m.mode & (kModeRead | kModeWrite))) m.mode |= kModeRead;
    return m;
}

uint32_t parse_options(const char* p, size_t n) {
    uint32_t o = 0;
    for (size_t i = 0; i < n; ++i) {
        switch (std::toupper(static_cast<unsigned char>(p[i]))) {
        case 'V': o |= kOptVariable; break;
        case 'S': o &= ~uint32_t(kOptVariable); break;
        case 'Z': o |= kOptSkipNul; break;
        case 'P':
        case 'T':
        case 'U': break;
        default: bad_letter();
        }
    }
    return o;
}

void set_terminator(sf_entry* e, mval** slots) {
    const char* p;
    size_t n;
    if (!text_param(slots, 6, &p, &n)) return;
    if (n > 3) n = 3;
    e->term[0] = uint8_t(n);
    std::memcpy(e->term + 1, p, n);
}

// Positions the file from parameters 3 (the position, 0 when not given)
// and 4 (the origin: 0 start, 1 current, 2 end; a position alone counts
// from the start, nothing given stays where it is).  given_only: nothing
// happens unless one of them was given.  count = the new position.
// In block mode parameter 4 is the block number instead, and the file is
// not positioned.
void position(sf_entry* e, mval** slots, bool given_only) {
    int32_t pos = 0, origin = 1;
    bool has_pos = int_param(slots, 3, &pos);
    bool has_origin = int_param(slots, 4, &origin);
    if (in_block_mode(e)) {
        if (has_origin && origin < 0) bad_letter();
        if (given_only && !has_pos && !has_origin) return;
        view_device();
        e->count = 0;
        if (has_origin) e->block = origin;
        return;
    }
    if (has_origin && (origin < 0 || origin > 2)) bad_letter();
    if (has_pos && !has_origin) origin = 0;
    if (given_only && !has_pos && !has_origin) return;
    if (!e->file || (e->mode & kModeLost)) return;
    int64_t at = ntFSeek(e->file, pos, origin);
    if (at < 0) {
        e->count = 0;
        e->mode |= kModeLost;
    } else {
        e->count = int32_t(at);
    }
    e->mode &= ~uint32_t(kModeLastRead | kModeLastWrite);
}

// The origin: 0-2, or in block mode a block number from 0.
void check_origin(mval** slots, bool block) {
    int32_t origin;
    if (int_param(slots, 4, &origin) && (origin < 0 || (!block && origin > 2))) bad_letter();
}

// One host open of the entry's file.  Opening a FIFO waits for its other
// end: the wait is made in short bounded steps, so that the job's
// interrupt (Ctrl-C) can end it between two steps and a time-out is kept
// (timeout_ms < 0: none).  A wait that the time-out ends fails with
// HERR_TIMEOUT.
hfile* open_waiting(const char* name, uint32_t access, uint32_t disposition, int timeout_ms) {
    constexpr int kStepMs = 200;
    using clock = std::chrono::steady_clock;
    const clock::time_point start = clock::now();
    for (;;) {
        int step = kStepMs;
        if (timeout_ms >= 0) {
            const auto spent = std::chrono::duration_cast<std::chrono::milliseconds>(clock::now() - start);
            const int64_t left = int64_t(timeout_ms) - int64_t(spent.count());
            if (left < step) step = left > 0 ? int(left) : 0;
        }
        hfile* f = ntFOpenBounded(name, access, HOST_SHARE_READ | HOST_SHARE_WRITE, disposition,
                                  HOST_FLAG_SEQUENTIAL_SCAN, 1, step);
        const uint32_t why = host_last_error();
        if (f || (why != HERR_TIMEOUT && why != HERR_OPERATION_ABORTED)) return f;
        io_raise_interrupt();
        if (timeout_ms >= 0 && clock::now() - start >= std::chrono::milliseconds(timeout_ms)) {
            host_set_last_error(HERR_TIMEOUT);
            return nullptr;
        }
        gui_bridge.pump_messages(1);
        io_wait_step();
    }
}

// Opens the entry's file after OPEN's parameters (steps common to OPEN and
// to a USE that makes a new entry).
// Returns false when a named file could not be opened.
// A name with a NUL byte in it is never handed to the host, which would
// take the NUL as its end and open another file.
bool open_entry(sf_entry* e, mval** slots, bool use, int timeout_ms) {
    const bool name_has_nul = e->bad_name;
    if (e->file) {
        if (uint32_t failure = close_file(e)) write_failed(failure);
    }
    leave_block(e);
    e->bytes = 0;
    e->mode = 0;
    e->options = 0;
    e->block = 0;
    e->count = 0;
    e->status = 0;
    e->term[0] = 2;
    e->term[1] = '\r';
    e->term[2] = '\n';
    mode_letters m;
    m.mode = kModeRead;
    const char* p;
    size_t n;
    if (!use && text_param(slots, 2, &p, &n)) m = parse_mode(p, n);
    if (!use && text_param(slots, 5, &p, &n)) e->options = parse_options(p, n);
    check_origin(slots, (m.mode & kModeBlock) == kModeBlock);
    set_terminator(e, slots);
    if (e->options & kOptVariable) e->term[0] = 0;
    vbuf_rec* view = (m.mode & kModeBlock) ? view_device() : nullptr;
    e->h.head.x = e->h.head.y = 0;
    if (e->name[0] == 0 && !name_has_nul) return true;
    if (name_has_nul) {
        e->status = 1;
        e->bytes = int32_t(HERR_INVALID_NAME);
        return false;
    }
    uint32_t access = 0, disposition = HOST_OPEN_EXISTING;
    bool rd = m.mode & kModeRead, wr = m.mode & kModeWrite;
    if (rd) access |= HOST_GENERIC_READ;
    if (wr) access |= HOST_GENERIC_WRITE;
    if (wr && !rd) disposition = (m.mode & kModeAppend) ? HOST_OPEN_ALWAYS : HOST_CREATE_ALWAYS;
    if (wr && rd && (m.mode & kModeAppend)) disposition = HOST_OPEN_ALWAYS;
    hfile* f = open_waiting(e->name, access, disposition, timeout_ms);
    if (!f && rd && wr && disposition == HOST_OPEN_EXISTING && host_last_error() != HERR_TIMEOUT)
        f = open_waiting(e->name, access, HOST_OPEN_ALWAYS, timeout_ms);
    if (!f) {
        e->status = 1;
        e->bytes = int32_t(host_last_error());
        return false;
    }
    e->file = f;
    e->mode = m.mode | kModeOpen;
    if (view) {
        ++view->pending;
        int32_t block = 0;
        if (int_param(slots, 4, &block)) e->block = block;
        return true;
    }
    if (m.mode & kModeAppend) {
        if (ntFSeek(f, 0, 2) < 0) e->mode |= kModeLost;
    }
    position(e, slots, false);
    return true;
}

int sf_open(devrec* d, int mode, mval** slots, int, int timeout_ms) {
    if (mode == 2) return 0;
    sf_head* dev = as_head(d);
    if (dev->entry) return 0;
    uint16_t owner = job_number();
    const char* name = nullptr;
    size_t n = 0;
    bool named = text_param(slots, 1, &name, &n);
    if (n > kNameMax) n = kNameMax;
    if (mode == 0) {
        const char* p;
        size_t k;
        mode_letters m;
        if (text_param(slots, 2, &p, &k)) m = parse_mode(p, k);
        if (!m.keep_others) close_all(dev, owner);
    }
    io_job j;
    bool job = running_job_for_devices(&j);
    sf_entry* e = find(dev, owner, name, n, named);
    if (mode == 1) {
        if (!e && !(named && has_entries(dev, owner))) {
            if (job) io_current_gone(*j.current);
            err_raise(err::NOPEN_5_5, d->number);
        }
        if (e && e->file) {
            set_terminator(e, slots);
            if (e->options & kOptVariable) e->term[0] = 0;
            check_origin(slots, in_block_mode(e));
            position(e, slots, true);
            if (job) *j.current = &e->h.head;
            return 0;
        }
    }
    if (!e) {
        e = new_entry(dev, owner);
        if (!e) return 1;
        if (!named) return 0;
    }
    if (named) {
        std::memcpy(e->name, name, n);
        e->name[n] = 0;
        e->bad_name = std::memchr(name, 0, n) != nullptr;
    }
    // USE comes with a time-out of 0: a file it opens that would have to
    // wait (a FIFO whose other end nobody holds) stays unopened.
    const bool opened = open_entry(e, slots, mode == 1, timeout_ms);
    if (mode == 1 && job) *j.current = &e->h.head;
    return opened ? 0 : kOpenFailed;
}

int sf_close(devrec* d, mval** slots, int) {
    sf_head* dev = as_head(d);
    if (dev->entry) return 0;
    uint16_t owner = job_number();
    const char* name;
    size_t n;
    if (!text_param(slots, 1, &name, &n)) {
        close_all(dev, owner);
        return 0;
    }
    uint32_t dirs = kModeRead | kModeWrite;
    const char* p;
    size_t k;
    if (text_param(slots, 2, &p, &k) && k) {
        dirs = 0;
        for (size_t i = 0; i < k; ++i) {
            switch (std::toupper(static_cast<unsigned char>(p[i]))) {
            case 'R': dirs |= kModeRead; break;
            case 'W': dirs |= kModeWrite; break;
            case 'M': dirs |= kModeRead | kModeWrite; break;
            default: bad_letter();
            }
        }
    }
    if (n > kNameMax) n = kNameMax;
    sf_entry* e = find(dev, owner, name, n, true);
    if (!e || std::strlen(e->name) != n || std::memcmp(e->name, name, n) != 0) return 0;
    if (e->file) {
        e->mode &= ~dirs;
        if (e->mode & (kModeRead | kModeWrite)) {
            if (ntFFlushBuf(e->file) == -2) write_failed(e->file->last_error);
            return 0;
        }
    }
    if (uint32_t failure = release(dev, e)) write_failed(failure);
    return 0;
}

// The entry of the current device; the device's own record has no file.
sf_entry* entry_of(devrec* d) {
    sf_head* h = as_head(d);
    return h->entry ? reinterpret_cast<sf_entry*>(h) : nullptr;
}

// Switching between reading and writing keeps the position: pending
// output is written out and read-ahead dropped.
void turn(sf_entry* e, uint32_t last) {
    uint32_t other = last == kModeLastRead ? kModeLastWrite : kModeLastRead;
    if ((e->mode & other) && !(e->mode & kModeLost)) {
        // From writing to reading the pending output is written out first.
        if (ntFSeek(e->file, e->file->position, 0) < 0 && other == kModeLastWrite) {
            e->status = 1;
            e->mode = (e->mode & ~other) | last;
            write_failed(e->file->last_error);
        }
    }
    e->mode = (e->mode & ~other) | last;
}

// Writes the bytes; a host failure is status 1 and an M error.
int put_bytes(sf_entry* e, const char* p, size_t n) {
    for (size_t i = 0; i < n; ++i) {
        if (ntFPutc(static_cast<unsigned char>(p[i]), e->file) < 0) {
            e->status = 1;
            e->count -= int32_t(n - i);
            write_failed(e->file->last_error);
        }
        ++e->bytes;
    }
    return 0;
}

sf_entry* writable(devrec* d) {
    sf_entry* e = entry_of(d);
    if (!e || !e->file || !(e->mode & kModeWrite) || in_block_mode(e)) err_raise(err::MODER_5_14);
    return e;
}

int sf_wstr(devrec* d, const char* p, size_t n) {
    sf_entry* e = writable(d);
    e->count = 0;
    e->status = 0;
    turn(e, kModeLastWrite);
    if (e->options & kOptVariable) {
        size_t v = n + 4;
        char len[4] = {char('0' + v / 1000), char('0' + v / 100 % 10), char('0' + v / 10 % 10),
                       char('0' + v % 10)};
        if (put_bytes(e, len, 4)) return 1;
    }
    if (n == 0) return 0;
    io_trackxy(d, p, n, e->term);
    e->count = int32_t(n);
    return put_bytes(e, p, n) ? e->status : 0;
}

// WRITE *4 writes the VIEW buffer's page to the entry's block, *6 reads
// the block into it.
int block_transfer(sf_entry* e, int code) {
    vbuf_rec* v = view_device();
    if (code != 4 && code != 6) err_raise(err::SYNTX_5_12);
    const bool write = code == 4;
    if (!(e->mode & (write ? kModeWrite : kModeRead))) err_raise(err::MODER_5_14);
    const int64_t at = int64_t(e->block) * kViewPage;
    int n = ntFIO(e->file, uint32_t(uint64_t(at)), uint32_t(uint64_t(at) >> 32), vbuf_addr(v, 0),
                  uint32_t(kViewPage), 0, 0, HF_REQ_HOSTFILE, write ? HF_WRITE : HF_READ);
    e->count = n < 0 ? 0 : n;
    if (n == kViewPage)
        e->status = 0;
    else if (!write && n == 0)
        e->status = -1;
    else
        e->status = 1;
    if (write && n != kViewPage) write_failed(n < 0 ? e->file->last_error : uint32_t(HERR_DISK_FULL));
    return 0;
}

int sf_wchar(devrec* d, int code) {
    sf_entry* e = entry_of(d);
    if (!e || !e->file) err_raise(err::MODER_5_14);
    if (in_block_mode(e)) return block_transfer(e, code);
    char c = char(code);
    return sf_wstr(d, &c, 1);
}

int sf_format(devrec* d, int code) {
    if (code == kFormatReadStart) return 0;
    sf_entry* e = writable(d);
    if (code == kFormatNewPage) return sf_wstr(d, "\r\f", 2);
    if (e->options & kOptVariable) {
        sf_wstr(d, "", 0);
    } else {
        turn(e, kModeLastWrite);
        put_bytes(e, reinterpret_cast<const char*>(e->term + 1), e->term[0]);
    }
    d->x = 0;
    d->y = uint16_t((d->y + 1) & 0xFF);
    return 0;
}

// One data byte, or -1 at the end of the record's data (the terminator,
// the end of the file: status -1, or an error: status 1).
int rchar(sf_entry* e, bool* ended_by_term) {
    for (;;) {
        int c = ntFGetc(e->file);
        if (c < 0) {
            e->status = c == -1 ? -1 : 1;
            return -1;
        }
        if (c == 0 && (e->options & kOptSkipNul)) continue;
        if (e->term[0] && !(e->options & kOptVariable) && c == e->term[1]) {
            int64_t after_first = e->file->position;
            size_t k = 1;
            for (; k < e->term[0]; ++k) {
                int c2 = ntFGetc(e->file);
                if (c2 != e->term[1 + k]) break;
            }
            if (k == e->term[0]) {
                *ended_by_term = true;
                return -1;
            }
            ntFSeek(e->file, after_first, 0);
        }
        e->h.head.x = uint16_t((e->h.head.x + 1) & 0xFF);
        return c;
    }
}

int sf_read(devrec* d, char* buffer, uint16_t* length, int timeout) {
    const int done = timeout < 0 ? -1 : 1;
    sf_entry* e = entry_of(d);
    if (!e || !(e->mode & kModeRead) || in_block_mode(e)) {
        if (e && !e->file) {
            *length = 0;
            e->status = -1;
            e->count = 0;
            e->bytes = 0;
            return done;
        }
        err_raise(err::MODER_5_14);
    }
    e->count = 0;
    turn(e, kModeLastRead);
    const uint16_t form = *length;
    size_t room = form == kReadLine ? kReadLineRoom : (form == kReadChar ? 1 : form);
    if (e->options & kOptVariable) {
        unsigned char h[4];
        for (int i = 0; i < 4; ++i) {
            int c = ntFGetc(e->file);
            if (c < 0) {
                *length = 0;
                e->status = c == -1 ? -1 : 1;
                return done;
            }
            h[i] = uint8_t(c);
        }
        int v = (h[0] - 48) * 1000 + (h[1] - 48) * 100 + (h[2] - 48) * 10 + (h[3] - 48) - 4;
        e->status = 0;
        if (int16_t(v) <= 0) {
            *length = 0;
            e->h.head.x = 0;
            e->h.head.y = uint16_t((e->h.head.y + 1) & 0xFF);
            return done;
        }
        if (size_t(v) > kReadLineRoom) err_raise(err::STKOV_6_18, long(v));
        size_t want = size_t(v) < room || form == kReadLine ? size_t(v) : room;
        size_t got = 0;
        while (got < size_t(v)) {
            int c = ntFGetc(e->file);
            if (c < 0) {
                e->status = 1;
                break;
            }
            if (got < want) buffer[got] = char(c);
            ++got;
        }
        if (got > want) got = want;
        *length = uint16_t(got);
        e->count = int32_t(got);
        e->h.head.x = 0;
        e->h.head.y = uint16_t((e->h.head.y + 1) & 0xFF);
        return done;
    }
    if (form == kReadChar) {
        int c = ntFGetc(e->file);
        if (c < 0) {
            *length = 0;
            e->status = c == -1 ? -1 : 1;
            return done;
        }
        buffer[0] = char(c);
        *length = 1;
        e->count = 1;
        e->status = 0;
        return done;
    }
    size_t got = 0;
    bool by_term = false;
    e->status = 0;
    while (got < room) {
        int c = rchar(e, &by_term);
        if (c < 0) break;
        buffer[got++] = char(c);
    }
    // The last record of a file may lack its terminator: it is still read.
    if (e->status == -1 && got > 0) e->status = 0;
    *length = uint16_t(got);
    e->count = int32_t(got);
    if (got < room || by_term) {
        e->h.head.x = 0;
        e->h.head.y = uint16_t((e->h.head.y + 1) & 0xFF);
    }
    return done;
}

int32_t sf_status(devrec* d, int kind) {
    sf_entry* e = entry_of(d);
    if (!e || !e->file) {
        if (kind == 2) return -1;
        if (kind == 3) return e ? e->bytes : 0;
        return 1;
    }
    if (kind == 2) return e->count;
    if (kind == 3 && in_block_mode(e)) return e->block;
    if (kind == 3) return (e->mode & kModeLost) ? e->bytes : int32_t(e->file->position);
    return e->status;
}

constexpr uint16_t kOpenKinds[10] = {9, 3, 3, 0, 0, 3, 3, 3, 3, 3};
constexpr uint16_t kCloseKinds[3] = {2, 3, 3};

const dev_vect kSeqFileDriver = {
    .record_size = sizeof(sf_entry),
    .open = sf_open,
    .close = sf_close,
    .write_char = sf_wchar,
    .write_string = sf_wstr,
    .format = sf_format,
    .interrupt = dev_none,
    .read = sf_read,
    .status = sf_status,
    .open_kinds = kOpenKinds,
    .close_kinds = kCloseKinds,
    .raw_write = dev_raw_write_none,
    .raw_read_char = dev_raw_read_none,
    .purge = dev_none,
    .device_value = io_devvalue,
};

}  // namespace

void seqfile_devices_init() {
    for (int i = 0; i < 4; ++i) {
        sf_head& h = devices[i];
        // Entries left from an earlier table (tests build it again) are
        // closed, so that their output reaches the files.
        sf_entry* e = h.next;
        while (e) {
            sf_entry* next = e->h.next;
            close_file(e);
            free_entry(e);
            e = next;
        }
        h = sf_head{};
        h.head.number = 51 + i;
        h.head.cls = kClassHostFile;
        h.head.driver = &kSeqFileDriver;
        h.head.ctxflags = kCtxShared;
        dev_set(51 + i, &h.head);
    }
}

}  // namespace zvk
