// The tape devices 47-50.  M reads and writes become tape blocks of a
// fixed size in one of three record formats, optionally in EBCDIC and
// optionally framed by 80-byte labels; the tape motions are WRITE *n
// controls; block mode moves whole blocks between the tape and the VIEW
// buffer.  Everything runs to its end on the job's thread: the driver
// never waits for time.
//
// Record formats on the tape:
//   stream    the bytes M writes, terminators included, fill the blocks one
//             after another; the last block is filled with NULs
//   fixed     written as stream, the last block short; READ returns one
//             record of the record length at a time
//   variable  ASCII: each record is "nnnn" (its length + 4, four digits) and
//             its bytes; a record that does not fit closes the block with
//             "^" and NULs; every block has the block size.
//             EBCDIC: each block starts with its length (2 bytes big-endian,
//             2 zero bytes), each record with its length + 4 the same way;
//             blocks are written short.
//
// A labelled file on the tape: [VOL1] HDR1 HDR2 mark, data blocks, mark,
// EOF1 EOF2 mark, mark.  An unlabelled one: data blocks, mark, mark.  CLOSE
// leaves the tape between the last two marks, so that a following file
// takes the place of the last one.
#include "devices/tape.h"

#include <cstring>
#include <memory>

#include "base/errors.h"
#include "base/memory.h"
#include "devices/driver.h"
#include "devices/tape_labels.h"
#include "platform/host_time.h"
#include "platform/settings.h"
#include "platform/tape.h"

namespace zvk {

namespace {

// Mode bits.
enum : uint32_t {
    kFormatBits = 0x3,  // kTapeStream, kTapeFixed, kTapeVariable
    kEbcdic = 0x4,
    kBlockMode = 0x10,    // whole blocks to and from the VIEW buffer
    kNoTransfer = 0x20,   // every block read or write only sets the error flag
    kLabels = 0x40,
    kReadOnly = 0x80,
    kMarkNoError = 0x100,  // a tape mark met by READ is no error
    kTermGiven = 0x200,
    kNulData = 0x400,
};

// State bits.
enum : uint32_t {
    kReading = 0x1,
    kWriting = 0x2,
    kLoaded = 0x4,  // a block is loaded (reading) or being filled (writing)
    kDriveOpen = 0x10,
    kBuffers = 0x20,
    kHeaderDone = 0x100,
    kRestPending = 0x200,  // the rest of a record is still to be returned
    kReopening = 0x400,
};
constexpr uint32_t kDirection = kReading | kWriting | kLoaded;

// Status word bits ($ZA).
enum : uint32_t {
    kStLoadPoint = 0x1,
    kStEndOfMedium = 0x2,
    kStNoData = 0x4,
    kStOnline = 0x10,
    kStReady = 0x20,
    kStChanged = 0x40,
    kStMark = 0x80,
    kStRecordLength = 0x100,
    kStBlockLength = 0x200,
    kStPartition = 0x400,
    kStProtected = 0x800,
    kStBusReset = 0x1000,
    kStOther = 0x4000,
};
constexpr uint32_t kStUp = kStOnline | kStReady;
constexpr uint32_t kStFailures = 0x100 | 0x200 | 0x400 | 0x1000 | 0x2000 | 0x4000;

constexpr int32_t kOwnSize = 32768;
constexpr int32_t kMaxRecord = 32760;
constexpr int32_t kMaxBlock = 32767;
constexpr int32_t kDefaultBlock = 1024;

// Tape operations: the codes the motions, reads and writes go through.
enum op_code : int {
    kOpBuffers = 0,
    kOpOpen = 1,
    kOpRefresh = 2,
    kOpClose = 3,
    kOpBackBlock = 4,
    kOpForwardBlock = 5,
    kOpMark = 6,
    kOpWrite = 7,
    kOpRewind = 8,
    kOpRead = 9,
    kOpBackMark = 10,
    kOpForwardMark = 11,
    kOpErase = 12,
    kOpRetension = 13,
    kOpEndOfData = 14,
    kOpUnload = 15,
    kOpClearError = 16,
    kOpNothing = 17,
};

struct tape_rec {
    devrec head;
    uint32_t mode;
    uint32_t state;
    uint32_t default_mode;
    int32_t record;  // record length
    int32_t block;   // block size
    uint8_t* buf;    // the own buffer, or the VIEW buffer's page in block mode
    int32_t fill;    // bytes of the loaded block
    int32_t pos;     // next byte in the block
    uint8_t term[4];  // terminator: length (0-3), then its bytes
    uint32_t status;
    uint32_t transferred;
    int32_t error;  // 0 none, 1 error, -1 tape mark or end of data met
    uint8_t* own;
    uint8_t* label;
    char density;
    char default_density;
    int32_t rest;  // bytes of the current record not yet returned
    int unit;
    uint8_t volid_len;  // 0: not given
    char volid[kTapeVolIdSize];
    uint8_t fileid_len;  // 0: not given
    char fileid[17];
    tape_drive* drive;  // null while the drive is closed
    tape_rc last;       // the outcome of the last host call
};

tape_rec records[kTapeUnits];

tape_rec* as_tape(devrec* d) { return reinterpret_cast<tape_rec*>(d); }

uint32_t format_of(const tape_rec* t) { return t->mode & kFormatBits; }
bool ebcdic(const tape_rec* t) { return (t->mode & kEbcdic) != 0; }
const uint8_t* to_tape(const tape_rec* t) { return ebcdic(t) ? kTapeToEbcdic.data() : nullptr; }
const uint8_t* from_tape(const tape_rec* t) {
    return ebcdic(t) ? kTapeFromEbcdic.data() : nullptr;
}
bool drive_up(const tape_rec* t) { return (t->status & kStUp) == kStUp; }

// ---- status and the error rule -------------------------------------------------

// Adds what an outcome says to the status word and the error flag.
void status_map(tape_rec* t, tape_rc rc) {
    switch (rc) {
    case tape_rc::ok: break;
    case tape_rc::load_point: t->status |= kStLoadPoint; break;
    case tape_rc::end_of_medium: t->status |= kStEndOfMedium; break;
    case tape_rc::end_of_data:
        t->status |= kStNoData;
        t->error = -1;
        break;
    case tape_rc::no_medium:
        t->status &= ~uint32_t(kStReady);
        t->error = 1;
        break;
    case tape_rc::medium_changed: t->status |= kStChanged; break;
    case tape_rc::tape_mark:
        t->status |= kStMark;
        t->error = -1;
        break;
    case tape_rc::bad_block_length: t->status |= kStBlockLength; break;
    case tape_rc::partition:
        t->status |= kStPartition;
        t->error = 1;
        break;
    case tape_rc::write_protected:
        t->status |= kStProtected;
        t->error = 1;
        break;
    case tape_rc::bus_reset:
        t->status |= kStBusReset;
        t->error = 1;
        break;
    case tape_rc::other:
        t->status |= kStOther;
        t->error = 1;
        break;
    }
}

// The drive's own state, then the outcome of the last host call.  A drive
// that answers at load point is online and ready as well.
void refresh(tape_rec* t) {
    if (!t->drive) {
        t->status = kStOther;
        t->error = 1;
        return;
    }
    tape_rc s = t->drive->status();
    if (s == tape_rc::ok || s == tape_rc::load_point) t->status |= kStUp;
    status_map(t, s);
    status_map(t, t->last);
}

// Tape failures, and a write the tape refused (write protected, end of
// medium: the data was not written), are (6,13) with the status word in
// every job, so no failure passes silently.  A tape mark met by a block
// read is the end of the data: (6,13) only in a job with an error trap
// (and without mode T); without one M sees it through $ZA, $ZB and $ZC.
void error_rule(tape_rec* t, bool block_read, bool mark_ok, bool refused_write) {
    if (refused_write) err_raise(err::MTERR_6_13, long(t->status));
    if (!(t->status & (kStMark | kStFailures)) && drive_up(t)) return;
    if ((t->status & kStFailures) || !drive_up(t)) err_raise(err::MTERR_6_13, long(t->status));
    if (!io_job_has_trap()) return;
    if (block_read && !mark_ok) err_raise(err::MTERR_6_13, long(t->status));
}

// ---- the tape operations -------------------------------------------------------

void open_drive(tape_rec* t) {
    int host_errno = 0;
    std::unique_ptr<tape_drive> d = tape_open(tape_device_path(t->unit), &host_errno);
    t->status = 0;
    t->last = tape_rc::ok;
    if (!d) {
        t->error = 1;
        err_raise(err::NODEV_4_5, long(t->head.number));
    }
    t->error = 0;
    t->drive = d.release();
    // The drive is asked at once, so that a tape at its load point gets
    // its volume label on the first write.
    t->status = kStUp;
    tape_rc s = t->drive->status();
    if (s == tape_rc::load_point) t->status |= kStLoadPoint;
    if (s == tape_rc::no_medium) t->status &= ~uint32_t(kStReady);
}

// Runs one operation; data and len for block reads and writes.  mark_ok:
// a tape mark met by this block read is no error whatever the mode.
void tape_op(tape_rec* t, int code, int32_t len = 0, uint8_t* data = nullptr,
             bool mark_ok = false) {
    tape_drive* d = t->drive;
    tape_rc rc = tape_rc::other;
    switch (code) {
    case kOpBuffers:
        if (!t->own) t->own = static_cast<uint8_t*>(sys_pool.sysmem_alloc(kOwnSize));
        if (!t->label) t->label = static_cast<uint8_t*>(sys_pool.sysmem_alloc(kTapeLabelSize));
        t->default_density = '4';
        t->default_mode = 0;
        if (!t->own || !t->label) t->error = 1;
        return;
    case kOpOpen: open_drive(t); return;
    case kOpRefresh: refresh(t); return;
    case kOpClose:
        delete t->drive;
        t->drive = nullptr;
        return;
    case kOpBackBlock: rc = d ? d->space_blocks(-1) : rc; break;
    case kOpForwardBlock: rc = d ? d->space_blocks(1) : rc; break;
    case kOpMark: rc = d ? d->write_mark() : rc; break;
    case kOpWrite:
        rc = d ? d->write(data, uint32_t(len)) : rc;
        t->transferred = rc == tape_rc::ok ? uint32_t(len) : 0;
        break;
    case kOpRewind: rc = d ? d->rewind() : rc; break;
    case kOpRead: {
        uint32_t got = 0;
        rc = d ? d->read(data, uint32_t(len), &got) : rc;
        t->transferred = got;
        break;
    }
    case kOpBackMark: rc = d ? d->space_marks(-1) : rc; break;
    case kOpForwardMark: rc = d ? d->space_marks(1) : rc; break;
    case kOpErase: rc = d ? d->erase() : rc; break;
    case kOpRetension: rc = d ? d->retension() : rc; break;
    case kOpEndOfData: rc = d ? d->end_of_data() : rc; break;
    case kOpUnload: rc = d ? d->unload() : rc; break;
    case kOpClearError: t->error = 0; return;
    case kOpNothing: return;
    default: err_internal(2222, code);
    }
    t->last = rc;
    if (code == kOpRead) {
        t->status = 0;
        t->error = (t->transferred == 0 && rc == tape_rc::bad_block_length) ? 1 : 0;
    } else if (code != kOpUnload) {
        t->status = 0;
        t->error = 0;
    }
    refresh(t);
    // A block, mark or erase the tape refused left nothing written.
    bool refused = (code == kOpWrite || code == kOpMark || code == kOpErase) &&
                   (rc == tape_rc::write_protected || rc == tape_rc::end_of_medium);
    if (refused) t->error = 1;
    if (code != kOpUnload)
        error_rule(t, code == kOpRead, mark_ok || (t->mode & kMarkNoError), refused);
}

// ---- writing ---------------------------------------------------------------------

int32_t horolog_today() {
    host_timespec now = host_now();
    tm local{};
    int64_t sec = now.sec;
    if (host_local_time(time_t(now.sec), &local)) sec += local.tm_gmtoff;
    int64_t days = sec >= 0 ? sec / 86400 : -((-sec + 86399) / 86400);
    return int32_t(days + 47117);
}

// Writes the label in the label buffer (translated in EBCDIC mode); false
// when the write left an error flag.
bool write_label(tape_rec* t, const uint8_t* text) {
    xlate_copy(t->label, text, kTapeLabelSize, to_tape(t));
    tape_op(t, kOpWrite, int32_t(kTapeLabelSize), t->label);
    return t->error == 0;
}

// HDR1/HDR2 or EOF1/EOF2, then a tape mark.
void write_hdr(tape_rec* t, const char* first, const char* second) {
    uint8_t text[kTapeLabelSize];
    tape_hdr1(text, first, horolog_today(), t->fileid_len ? t->fileid : nullptr, t->fileid_len);
    if (!write_label(t, text)) return;
    tape_hdr2(text, second, format_of(t), ebcdic(t), t->block, t->record, t->density);
    if (!write_label(t, text)) return;
    tape_op(t, kOpMark);
}

// The header: the labels of a new file when the mode asks for them (the
// volume label too when the tape is at its load point).
void write_header(tape_rec* t) {
    t->state |= kWriting | kHeaderDone;
    if (!(t->mode & kLabels)) return;
    if (t->status & kStLoadPoint) {
        uint8_t text[kTapeLabelSize];
        tape_vol1(text, t->volid_len ? t->volid : nullptr, t->volid_len);
        if (!write_label(t, text)) return;
    }
    write_hdr(t, "HDR1", "HDR2");
}

// Writes the block being filled: its used bytes in EBCDIC and fixed
// format, else the whole block.
void write_block(tape_rec* t) {
    int32_t n = (ebcdic(t) || format_of(t) == kTapeFixed) ? t->pos : t->block;
    if (t->mode & kNoTransfer) {
        t->error = 1;
        return;
    }
    tape_op(t, kOpWrite, n, t->buf);
    if (t->error == 0) {
        t->state &= ~uint32_t(kLoaded);
        t->pos = 0;
    }
}

// Fills the rest of the block being written (nothing in EBCDIC; "^" and
// NULs in variable format; NULs otherwise) and writes it.
void close_block(tape_rec* t) {
    if (!ebcdic(t) && t->pos < t->block) {
        int32_t at = t->pos;
        if (format_of(t) == kTapeVariable) t->buf[at++] = '^';
        std::memset(t->buf + at, 0, size_t(t->block - at));
    }
    write_block(t);
}

// The trailer of a written file: the last block, a tape mark, the EOF
// labels with their mark when labelled, and one more mark.
void write_eof(tape_rec* t) {
    t->state &= ~uint32_t(kHeaderDone);
    if ((t->state & kWriting) && t->pos > 0) close_block(t);
    t->state |= kWriting;
    tape_op(t, kOpMark);
    if (t->error) return;
    if (t->mode & kLabels) write_hdr(t, "EOF1", "EOF2");
    tape_op(t, kOpMark);
}

void start_variable_block(tape_rec* t) {
    if (ebcdic(t)) {
        t->buf[0] = 0;
        t->buf[1] = 4;
        t->buf[2] = t->buf[3] = 0;
        t->pos = 4;
    } else {
        t->pos = 0;
    }
    t->state |= kLoaded;
}

int tape_write(devrec* d, const char* p, size_t n) {
    tape_rec* t = as_tape(d);
    if ((t->mode & (kBlockMode | kReadOnly)) || (t->state & kReading)) err_raise(err::MODER_5_14);
    if (!(t->state & kHeaderDone)) write_header(t);
    t->state |= kWriting;
    io_trackxy(d, p, n, t->term);
    auto src = reinterpret_cast<const uint8_t*>(p);
    if (format_of(t) != kTapeVariable) {
        size_t i = 0;
        while (i < n) {
            size_t room = size_t(t->block - t->pos);
            size_t take = n - i < room ? n - i : room;
            xlate_copy(t->buf + t->pos, src + i, take, to_tape(t));
            t->pos += int32_t(take);
            i += take;
            t->state |= kLoaded;
            if (t->pos == t->block) {
                write_block(t);
                if (t->error || !drive_up(t) || (t->status & 0x7F00)) return 0;
            }
        }
        return 0;
    }
    // Variable format: the record is one write.  Its length + 4 must fit
    // the four digits of an ASCII record header.
    int32_t len = int32_t(n);
    int32_t need = len + 4 + (ebcdic(t) ? 4 : 0);
    if (t->block < need || (!ebcdic(t) && len + 4 > 9999)) err_raise(err::MXSTR_5_0, long(len));
    if (!(t->state & kLoaded)) start_variable_block(t);
    if (t->pos + len + 4 > t->block) {
        close_block(t);
        if (t->error) return 0;
        start_variable_block(t);
    }
    uint8_t* h = t->buf + t->pos;
    int32_t total = len + 4;
    if (ebcdic(t)) {
        h[0] = uint8_t(total >> 8);
        h[1] = uint8_t(total);
        h[2] = h[3] = 0;
    } else {
        for (int i = 3, v = total; i >= 0; --i, v /= 10) h[i] = uint8_t('0' + v % 10);
    }
    xlate_copy(h + 4, src, n, to_tape(t));
    t->pos += total;
    if (ebcdic(t)) {
        t->buf[0] = uint8_t(t->pos >> 8);
        t->buf[1] = uint8_t(t->pos);
    }
    if (t->pos == t->block) write_block(t);
    return 0;
}

int tape_format(devrec* d, int code) {
    tape_rec* t = as_tape(d);
    if (code == kFormatNewLine) {
        d->y = uint16_t((d->y + 1) & 0xFF);
        d->x = 0;
        return tape_write(d, reinterpret_cast<const char*>(t->term + 1), t->term[0]);
    }
    if (code == kFormatNewPage) {
        d->x = d->y = 0;
        return tape_write(d, "\r\f", 2);
    }
    return 0;
}

// ---- reading ---------------------------------------------------------------------

// Reads the next block.  At the start of a READ on a labelled tape at its
// load point, the label group is skipped first.  False when the read left
// an error flag.
bool read_block(tape_rec* t, bool at_start, bool mark_ok = false) {
    if (at_start && (t->mode & kLabels) && (t->status & kStLoadPoint)) {
        tape_op(t, kOpForwardMark);
        if (t->error) return false;
    }
    if (t->mode & kNoTransfer) {
        t->error = 1;
        return false;
    }
    tape_op(t, kOpRead, t->block, t->buf, mark_ok);
    if (t->error) return false;
    t->state |= kLoaded;
    t->fill = int32_t(t->transferred);
    t->pos = 0;
    return true;
}

bool block_used(const tape_rec* t) { return !(t->state & kLoaded) || t->pos >= t->fill; }

size_t capacity(uint16_t form) {
    return form == kReadLine ? kReadLineRoom : form == kReadChar ? 1 : form;
}

// Stream format.  READ * takes one byte (the NUL fill of a block's end is
// skipped); a line or a count takes bytes up to a line end.
int read_stream(tape_rec* t, char* buffer, uint16_t* length, int result) {
    const uint8_t* from = from_tape(t);
    const bool skip_nul = !(t->mode & kNulData);
    if (*length == kReadChar) {
        for (;;) {
            if (block_used(t) && !read_block(t, true)) {
                *length = 0;
                return result;
            }
            uint8_t c = t->buf[t->pos++];
            if (from) c = from[c];
            if (c == 0 && skip_nul) {
                t->state &= ~uint32_t(kLoaded);
                continue;
            }
            buffer[0] = char(c);
            *length = 1;
            return result;
        }
    }
    const bool line = *length == kReadLine;
    const size_t want = line ? 32767 : *length;
    const size_t cap = capacity(*length);
    const size_t tl = t->term[0];
    const bool explicit_term = (t->mode & kTermGiven) != 0;
    size_t n = 0;
    uint8_t held[3];  // bytes matching the start of the terminator so far
    size_t k = 0;
    uint8_t replay[3];  // held bytes given back after a partial match
    size_t nreplay = 0;
    auto store = [&](uint8_t c) {
        if (n >= cap) err_raise(err::STKOV_6_18, long(n + 1));
        buffer[n++] = char(c);
        t->head.x = uint16_t((t->head.x + 1) & 0xFF);
    };
    auto end_line = [&] {
        t->head.x = 0;
        t->head.y = uint16_t((t->head.y + 1) & 0xFF);
    };
    for (;;) {
        if (n + k >= want) {
            for (size_t i = 0; i < k; ++i) store(held[i]);
            break;
        }
        uint8_t c;
        if (nreplay) {
            c = replay[0];
            std::memmove(replay, replay + 1, --nreplay);
        } else {
            if (block_used(t) && !read_block(t, n == 0 && k == 0)) {
                // What was read before the failed block read is kept.
                for (size_t i = 0; i < k; ++i) store(held[i]);
                *length = uint16_t(n);
                return result;
            }
            c = t->buf[t->pos++];
            if (from) c = from[c];
            if (c == 0 && skip_nul) continue;
        }
        if (!explicit_term) {
            if (c == '\r') continue;
            if (c == '\n' || c == 11 || c == 12) {
                end_line();
                break;
            }
            store(c);
            continue;
        }
        if (tl && c == t->term[1 + k]) {
            held[k++] = c;
            if (k == tl) {
                end_line();
                break;
            }
            continue;
        }
        if (k) {
            // A partial match: its first byte is data, the rest is looked
            // at again together with this byte.
            store(held[0]);
            nreplay = 0;
            for (size_t i = 1; i < k; ++i) replay[nreplay++] = held[i];
            replay[nreplay++] = c;
            k = 0;
            continue;
        }
        store(c);
    }
    *length = uint16_t(n);
    return result;
}

// Returns (part of) the current record: a line all of it, READ * one
// byte, a count at most that many bytes.
int deliver(tape_rec* t, char* buffer, uint16_t* length, int result) {
    int32_t take = t->rest;
    if (*length == kReadChar)
        take = take < 1 ? take : 1;
    else if (*length != kReadLine && int32_t(*length) < take)
        take = *length;
    if (size_t(take) > capacity(*length)) err_raise(err::STKOV_6_18, long(take));
    xlate_copy(reinterpret_cast<uint8_t*>(buffer), t->buf + t->pos, size_t(take), from_tape(t));
    t->pos += take;
    t->rest -= take;
    if (t->rest > 0)
        t->state |= kRestPending;
    else
        t->state &= ~uint32_t(kRestPending);
    if (t->pos >= t->fill) t->state &= ~uint32_t(kLoaded);
    *length = uint16_t(take);
    return result;
}

// A record length that cannot be: nothing is returned, status 0x100.
int bad_record(tape_rec* t, uint16_t* length, int result) {
    *length = 0;
    t->status |= kStRecordLength;
    t->error = 1;
    t->state &= ~uint32_t(kLoaded | kRestPending);
    return result;
}

int read_fixed(tape_rec* t, char* buffer, uint16_t* length, int result) {
    if (!(t->state & kRestPending)) {
        if (block_used(t) && !read_block(t, true)) {
            *length = 0;
            return result;
        }
        int32_t left = t->fill - t->pos;
        t->rest = t->record < left ? t->record : left;
    }
    return deliver(t, buffer, length, result);
}

int read_variable(tape_rec* t, char* buffer, uint16_t* length, int result) {
    if (!(t->state & kRestPending)) {
        for (;;) {
            if (block_used(t)) {
                if (!read_block(t, true)) {
                    *length = 0;
                    return result;
                }
                if (ebcdic(t)) t->pos = 4;  // past the block header
                if (block_used(t)) continue;
            }
            const uint8_t* h = t->buf + t->pos;
            if (!ebcdic(t) && h[0] == '^') {  // the fill of the block's end
                t->state &= ~uint32_t(kLoaded);
                continue;
            }
            if (t->fill - t->pos < 4) return bad_record(t, length, result);
            int32_t total = 0;
            if (ebcdic(t)) {
                total = int32_t(h[0]) << 8 | h[1];
            } else {
                for (int i = 0; i < 4; ++i) {
                    if (h[i] < '0' || h[i] > '9') return bad_record(t, length, result);
                    total = total * 10 + (h[i] - '0');
                }
            }
            int32_t len = total - 4;
            if (len < 0 || t->pos + total > t->fill) return bad_record(t, length, result);
            t->pos += 4;
            t->rest = len;
            break;
        }
    }
    return deliver(t, buffer, length, result);
}

int tape_read(devrec* d, char* buffer, uint16_t* length, int timeout_s) {
    tape_rec* t = as_tape(d);
    if ((t->mode & kBlockMode) || (t->state & kWriting)) err_raise(err::MODER_5_14);
    int result = timeout_s < 0 ? -1 : 1;
    t->state |= kReading;
    switch (format_of(t)) {
    case kTapeFixed: return read_fixed(t, buffer, length, result);
    case kTapeVariable: return read_variable(t, buffer, length, result);
    default: return read_stream(t, buffer, length, result);
    }
}

// ---- controls (WRITE *n) -------------------------------------------------------

vbuf_rec* view_needed() {
    vbuf_rec* v = vbuf_owned();
    if (!v) err_raise(err::VWERR_5_17);
    return v;
}

// Skips the labels at the position: 80-byte blocks that begin with "VOL"
// (the first one at the load point) or with "HDR" or "EOF".  The first
// block that is not a label stays loaded as the next data block.
void skip_labels(tape_rec* t) {
    t->state |= kReading;
    bool first = (t->status & kStLoadPoint) != 0;
    for (;;) {
        if (!read_block(t, false, true)) {
            if (t->error == -1) t->error = 0;
            return;
        }
        if (t->fill != int32_t(kTapeLabelSize)) return;
        uint8_t head[3];
        xlate_copy(head, t->buf, 3, from_tape(t));
        bool label = first ? std::memcmp(head, "VOL", 3) == 0
                           : std::memcmp(head, "HDR", 3) == 0 || std::memcmp(head, "EOF", 3) == 0;
        if (!label) return;
        t->state &= ~uint32_t(kLoaded);
        first = false;
    }
}

// WRITE *5 and *16: the trailer when writing, then rewind or unload.
void to_load_point(tape_rec* t, int op) {
    if (t->state & kWriting) write_eof(t);
    tape_op(t, op);
    t->state &= ~kDirection;
    t->state &= ~uint32_t(kRestPending);
    t->pos = 0;
    t->status |= kStLoadPoint;
}

int tape_control(devrec* d, int n) {
    tape_rec* t = as_tape(d);
    const bool read_only = (t->mode & kReadOnly) != 0;
    switch (n) {
    case 1: tape_op(t, kOpBackBlock); break;
    case 2:
        if ((t->mode & kLabels) && (t->status & kStLoadPoint)) {
            tape_op(t, kOpForwardBlock);
            if (t->error) break;
        }
        tape_op(t, kOpForwardBlock);
        break;
    case 3:
        if ((t->state & kReading) || read_only) err_raise(err::MODER_5_14);
        if ((t->state & kWriting) && t->pos > 0) close_block(t);
        t->state |= kWriting;
        tape_op(t, kOpMark);
        break;
    case 4: {
        if ((t->state & kReading) || !(t->mode & kBlockMode) || read_only)
            err_raise(err::MODER_5_14);
        vbuf_rec* v = view_needed();
        if (t->mode & kNoTransfer)
            t->error = 1;
        else
            tape_op(t, kOpWrite, t->block, vbuf_addr(v, 0));
        t->state |= kWriting;
        break;
    }
    case 5: to_load_point(t, kOpRewind); break;
    case 6: {
        if ((t->state & kWriting) || !(t->mode & kBlockMode)) err_raise(err::MODER_5_14);
        vbuf_rec* v = view_needed();
        if (t->mode & kNoTransfer)
            t->error = 1;
        else
            tape_op(t, kOpRead, t->block, vbuf_addr(v, 0));
        t->state |= kReading;
        break;
    }
    case 7:
        if (t->state & kWriting) err_raise(err::MODER_5_14);
        skip_labels(t);
        break;
    case 8:
        if ((t->state & kReading) || read_only) err_raise(err::MODER_5_14);
        write_header(t);
        break;
    case 9:
        if ((t->state & kReading) || read_only) err_raise(err::MODER_5_14);
        write_eof(t);
        t->pos = 0;
        break;
    case 10: tape_op(t, kOpRefresh); break;
    case 11: tape_op(t, kOpBackMark); break;
    case 12: tape_op(t, kOpForwardMark); break;
    case 13:
        if (read_only) err_raise(err::MODER_5_14);
        tape_op(t, kOpErase);
        break;
    case 14: tape_op(t, kOpRetension); break;
    case 15: tape_op(t, kOpEndOfData); break;
    case 16: to_load_point(t, kOpUnload); break;
    default: err_raise(err::SYNTX_5_12);
    }
    if (n == 1 || n == 2 || (n >= 11 && n <= 15)) {
        t->state &= ~(kDirection | kRestPending);
        t->pos = 0;
    }
    return 0;
}

// ---- OPEN, USE and CLOSE -------------------------------------------------------

// Parameter kinds: letters, record length, block size, terminator, an
// unused integer, two ignored texts, volume and file identifiers.
const uint16_t kOpenKinds[10] = {9, 3, 0, 0, 3, 0, 3, 3, 3, 3};

mval* param(mval** params, int position) { return params ? params[position - 1] : nullptr; }

void apply_letters(tape_rec* t, const mval* v, bool use) {
    for (uint16_t i = 0; i < v->len; ++i) {
        char c = v->str[i];
        if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
        if (use && c != 'N' && c != 'R' && c != 'T') err_raise(err::SYNTX_5_12);
        uint32_t& m = t->mode;
        switch (c) {
        case '3':
        case '4':
        case '5': t->density = c; break;
        case 'A': m &= ~uint32_t(kEbcdic); break;
        case 'B': m = (m | kBlockMode) & ~uint32_t(kFormatBits | kLabels); break;
        case 'C': m |= kNoTransfer; break;
        case 'E': m |= kEbcdic; break;
        case 'F': m = (m & ~uint32_t(kFormatBits | kBlockMode)) | kTapeFixed; break;
        case 'L': m = (m | kLabels) & ~uint32_t(kBlockMode); break;
        case 'N': m |= kNulData; break;
        case 'R': m |= kReadOnly; break;
        case 'S': m &= ~uint32_t(kFormatBits | kBlockMode); break;
        case 'T': m |= kMarkNoError; break;
        case 'U': m &= ~uint32_t(kLabels); break;
        case 'V': m = (m & ~uint32_t(kFormatBits | kBlockMode)) | kTapeVariable; break;
        default: err_raise(err::SYNTX_5_12);
        }
    }
}

// The parameters that OPEN and USE share: block size, terminator and the
// two identifiers.  block_given tells whether a block size came.
void apply_shared(tape_rec* t, mval** params, bool open) {
    if (mval* v = param(params, 3)) {
        long b = v->u.i;
        long most = (t->mode & kBlockMode) ? kViewPage : kOwnSize;
        if (b < 1 || b > kMaxBlock || b > most) err_raise(err::SYNTX_5_12);
        if (!open && b != t->block) {
            // A block being read or written keeps the size it was made with.
            if (t->state & kLoaded) err_raise(err::SYNTX_5_12);
            t->error = 0;
        }
        t->block = int32_t(b);
    } else if (open) {
        t->block = kDefaultBlock;
    }
    if (mval* v = param(params, 4)) {
        uint8_t n = uint8_t(v->len < 3 ? v->len : 3);
        t->term[0] = n;
        std::memcpy(t->term + 1, v->str, n);
        t->mode |= kTermGiven;
    } else if (open) {
        t->term[0] = 2;
        t->term[1] = '\r';
        t->term[2] = '\n';
    }
    if (mval* v = param(params, 8)) {
        // The identifier has the 6 characters of its VOL1 field; a longer
        // one would be written over the rest of the label.
        if (v->len > kTapeVolIdSize) err_raise(err::SYNTX_5_12);
        size_t n = v->len;
        std::memcpy(t->volid, v->str, n);
        for (; n < 6; ++n) t->volid[n] = ' ';
        t->volid_len = uint8_t(n);
    } else if (open) {
        t->volid_len = 0;
    }
    if (mval* v = param(params, 9)) {
        size_t n = v->len < 17 ? v->len : 17;
        std::memcpy(t->fileid, v->str, n);
        for (; n < 9; ++n) t->fileid[n] = ' ';
        t->fileid_len = uint8_t(n);
    } else if (open) {
        t->fileid_len = 0;
    }
}

vbuf_rec* view_record() {
    devrec* v = dev_get(kViewDevice);
    return v && v->cls == kClassViewBuffer ? reinterpret_cast<vbuf_rec*>(v) : nullptr;
}

int tape_close(devrec* d, mval**, int) {
    tape_rec* t = as_tape(d);
    if (!(t->state & kDriveOpen)) return 0;
    // The drive is closed even when the trailer fails; the failure is
    // raised after that.
    bool failed = false;
    MError saved{};
    try {
        if ((t->state & kWriting) && (t->state & kHeaderDone)) {
            write_eof(t);
            tape_op(t, kOpBackMark);
        }
    } catch (const MError& e) {
        failed = true;
        saved = e;
    }
    tape_op(t, kOpClose);
    if ((t->mode & kBlockMode)) {
        vbuf_rec* v = view_record();
        if (v && v->pending) --v->pending;
    }
    t->state &= ~uint32_t(kDriveOpen | kDirection | kHeaderDone | kRestPending);
    t->volid_len = 0;
    t->fileid_len = 0;
    if (failed) throw saved;
    return 0;
}

int tape_open(devrec* d, int mode, mval** params, int, int) {
    tape_rec* t = as_tape(d);
    if (mode == 2) return 0;
    if (mode == 1) {
        if (mval* v = param(params, 1)) apply_letters(t, v, true);
        apply_shared(t, params, false);
        if ((t->mode & kBlockMode) && !vbuf_owned()) err_raise(err::VWERR_5_17);
        return 0;
    }
    if (t->state & kDriveOpen) {
        t->state |= kReopening;
        tape_close(d, nullptr, 0);
    }
    t->error = 0;
    t->transferred = 0;
    d->x = d->y = 0;
    if (!(t->state & kBuffers)) {
        tape_op(t, kOpBuffers);
        if (t->error) err_raise(err::NODEV_4_5, long(d->number));
        t->state |= kBuffers;
    }
    t->mode = t->default_mode;
    t->state &= kReopening | kBuffers | kDriveOpen;
    t->density = t->default_density;
    t->pos = t->fill = t->rest = 0;
    if (mval* v = param(params, 1)) apply_letters(t, v, false);
    t->record = 0;
    if (mval* v = param(params, 2)) {
        if (v->u.i < 0 || v->u.i > kMaxRecord) err_raise(err::SYNTX_5_12);
        t->record = int32_t(v->u.i);
    }
    apply_shared(t, params, true);
    if (mval* v = param(params, 5); v && v->u.i != 0) err_raise(err::SYNTX_5_12);
    if (format_of(t) == kTapeFixed && (t->record == 0 || t->block % t->record != 0))
        err_raise(err::SYNTX_5_12);
    vbuf_rec* view = nullptr;
    if (t->mode & kBlockMode) {
        view = vbuf_owned();
        if (!view) err_raise(err::VWERR_5_17);
        t->buf = vbuf_addr(view, 0);
    } else {
        t->buf = t->own;
        if (t->block > kOwnSize) err_raise(err::SYNTX_5_12);
        tape_op(t, kOpClearError);
    }
    tape_op(t, kOpOpen);
    if (view) ++view->pending;
    t->state &= ~uint32_t(kReopening);
    t->state |= kDriveOpen;
    t->pos = 0;
    return 0;
}

int32_t tape_status(devrec* d, int code) {
    tape_rec* t = as_tape(d);
    if (code == 2) return int32_t(t->status);
    if (code == 3) return int32_t(t->transferred);
    return t->error;
}

const dev_vect kTapeDriver = {
    .record_size = sizeof(tape_rec),
    .open = tape_open,
    .close = tape_close,
    .write_char = tape_control,  // WRITE *n: the tape motions
    .write_string = tape_write,
    .format = tape_format,
    .interrupt = dev_none,
    .read = tape_read,
    .status = tape_status,
    .open_kinds = kOpenKinds,
    .close_kinds = kNoParameters,
    .raw_write = dev_raw_write_none,
    .raw_read_char = dev_raw_read_none,
    .purge = dev_none,
    .device_value = io_devvalue,
};

}  // namespace

std::string tape_device_path(int unit) {
    std::string name = "TAPE" + std::to_string(unit);
    std::string path;
    if (settings_get_string("Devices/" + name, "Device", path) && !path.empty()) return path;
    return name + ".img";
}

devrec* tape_device_init(int number) {
    int unit = number - kFirstTapeDevice;
    if (unit < 0 || unit >= kTapeUnits) return nullptr;
    tape_rec* t = &records[unit];
    delete t->drive;
    // The buffers come from the system pool once and are kept for the run.
    uint8_t* own = t->own;
    uint8_t* label = t->label;
    std::memset(static_cast<void*>(t), 0, sizeof *t);
    t->own = own;
    t->label = label;
    t->head.number = number;
    t->head.cls = kClassTape;
    t->head.driver = &kTapeDriver;
    t->unit = unit;
    t->default_density = '4';
    t->density = '4';
    t->block = kDefaultBlock;
    t->term[0] = 2;
    t->term[1] = '\r';
    t->term[2] = '\n';
    t->last = tape_rc::ok;
    return &t->head;
}

}  // namespace zvk
