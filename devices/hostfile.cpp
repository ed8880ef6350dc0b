// The host file layer: file records, the ntFIO functions and the buffered
// byte routines.
#include "devices/hostfile.h"

#include <cctype>
#include <climits>
#include <cstring>
#include <new>

#include "base/syslog.h"
#include "base/errors.h"
#include "platform/file.h"
#include "platform/host.h"

namespace zvk {

namespace {

// ntFIO takes its offset as two words and joins them again, so 0x100000005 travels as low word 5
// and high word 1. Going through uint64_t keeps the bits of a negative value unchanged.
uint32_t low_word(int64_t v) { return uint32_t(uint64_t(v)); }
uint32_t high_word(int64_t v) { return uint32_t(uint64_t(v) >> 32); }

// Leaves the handle alone, so ntFIO closes it first where it must. An unbuffered record has a null
// buffer, which delete[] accepts.
void free_record(hfile* f) {
    delete[] f->buffer;
    delete f;
}

// "***VG" n "." m with n, m one or two digits.  Returns 1 with the numbers
// for a well-formed name, 0 for a name of another form, -1 for a name that
// starts "***VG" and a digit but does not go on with "." and a digit.
int parse_vg_name(const char* name, int* group, int* file) {
    if (strncmp(name, "***VG", 5) != 0 || !isdigit((unsigned char)name[5])) return 0;
    const char* p = name + 5;
    int n = *p++ - '0';
    if (isdigit((unsigned char)*p)) n = n * 10 + (*p++ - '0');
    // After at most two digits a "." must follow: "***VG123.4" takes 12 as the group, meets "3"
    // and returns -1. When *p is the ending NUL the test stops there, so p[1] is not read past the
    // text.
    if (*p != '.' || !isdigit((unsigned char)p[1])) return -1;
    ++p;
    int m = *p++ - '0';
    if (isdigit((unsigned char)*p)) m = m * 10 + (*p++ - '0');
    // Text after the file number makes it an ordinary name: "***VG3.12x" returns 0 and leaves the
    // outputs untouched.
    if (*p != 0) return 0;
    *group = n;
    *file = m;
    return 1;
}

// Records a failure that happened before any system call.
int fail_record(hfile* f, uint32_t err) {
    // The error goes to both places because callers of ntFIO look in the record, while others ask
    // the host layer.
    host_set_last_error(err);
    f->last_error = err;
    return -1;
}

}  // namespace

// The registry itself lives in the platform layer, where the database
// registers its files.
void hf_vg_register(int group, int file, host_handle handle) { vg_file_register(group, file, handle); }
void hf_vg_forget_group(int group) { vg_file_forget_group(group); }
host_handle hf_vg_lookup(int group, int file) { return vg_file_lookup(group, file); }

namespace {

// wait_ms < 0: the host open waits as long as it must.
hfile* open_record(const char* name, uint32_t access, uint32_t share, uint32_t disposition,
                   uint32_t flags, int buffered, int wait_ms) {
    host_handle handle = HOST_NO_HANDLE;
    bool shared = false;
    int group = 0, file = 0;
    // A malformed group name fails at once, without trying the host. A well-formed one whose file
    // is not registered leaves shared false, and the name is then opened as a host file.
    switch (parse_vg_name(name, &group, &file)) {
        case -1: host_set_last_error(HERR_FILE_NOT_FOUND); return nullptr;
        case 1:
            handle = hf_vg_lookup(group, file);
            shared = handle != HOST_NO_HANDLE;
            break;
        default: break;
    }
    if (!shared) {
        flags &= ~HOST_FLAG_OVERLAPPED;
        handle = wait_ms < 0 ? host_file_open(name, access, share, disposition, flags)
                             : host_file_open_bounded(name, access, share, disposition, flags, wait_ms);
        if (handle == HOST_NO_HANDLE) return nullptr;
    }
    hfile* f = new (std::nothrow) hfile{};
    char* buffer = nullptr;
    if (f != nullptr && (buffered & 1)) buffer = new (std::nothrow) char[HF_BUFSIZE];
    if (f == nullptr || ((buffered & 1) && buffer == nullptr)) {
        // Either allocation may have failed, and deleting a null f is harmless. Only a handle
        // opened here is closed, and the error is set last because the close could replace it.
        delete f;
        if (!shared) (void)host_file_close(handle);
        host_set_last_error(HERR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    f->buffer = buffer;
    f->read_end = f->read_next = f->write_next = nullptr;
    f->write_start = 0;
    // Only bit 0 of buffered counts, here and at the allocation. The flag and a non-null buffer
    // must agree, since ntFIO tests the flag and the byte routines test the pointer.
    f->flags = uint32_t(buffered & 1) | (shared ? uint32_t(HF_SHARED) : 0u);
    f->position = 0;
    f->handle = handle;
    f->last_error = HF_NO_ERROR_YET;
    return f;
}

}  // namespace

hfile* ntFOpen(const char* name, uint32_t access, uint32_t share, uint32_t disposition,
               uint32_t flags, int buffered, uintptr_t, uintptr_t) {
    return open_record(name, access, share, disposition, flags, buffered, -1);
}

hfile* ntFOpenBounded(const char* name, uint32_t access, uint32_t share, uint32_t disposition,
                      uint32_t flags, int buffered, int wait_ms) {
    // A negative wait would mean no limit in open_record, so it becomes 0.
    return open_record(name, access, share, disposition, flags, buffered, wait_ms < 0 ? 0 : wait_ms);
}

int ntFIO(hfile* f, uint32_t offset_low, uint32_t offset_high, void* buf, uint32_t length,
          uintptr_t, uintptr_t, int, int function) {
    bool output_lost = false;
    // HF_WRITE_RAW must skip this step: ntFFlushBuf writes through ntFIO with that code and would
    // otherwise call itself without end. Dropping the read-ahead needs no change of position,
    // which counts only bytes already handed out.
    if ((f->flags & HF_BUFFERED) && function != HF_WRITE_RAW) {
        f->read_next = nullptr;
        if (ntFFlushBuf(f) == -2) {
            // Close goes on after a failed write so that the record and handle are still released;
            // the loss is reported as -2 at the end.
            if (function != HF_CLOSE) return -2;
            output_lost = true;
        }
    }
    // Both words all ones would join to -1, which is no valid offset, so the marker hides no real
    // position.
    int64_t offset = (offset_low == HF_CURRENT && offset_high == HF_CURRENT)
                         ? f->position
                         : int64_t((uint64_t(offset_high) << 32) | offset_low);
    uint32_t done = 0;
    bool ok = false;
    switch (function) {
        case HF_READ:
        case HF_WRITE:
        case HF_WRITE_RAW:
            if (offset < 0) return fail_record(f, HERR_NEGATIVE_SEEK);
            // The count is returned as an int, so a longer transfer could not be told from an
            // error.
            if (length > uint32_t(INT_MAX)) return fail_record(f, HERR_INVALID_PARAMETER);
            ok = function == HF_READ ? host_file_read_at(f->handle, uint64_t(offset), buf, length, &done)
                                     : host_file_write_at(f->handle, uint64_t(offset), buf, length, &done);
            break;
        case HF_CLOSE: {
            // The record goes whatever happens; a volume group's handle stays open.
            bool closed = (f->flags & HF_SHARED) || host_file_close(f->handle);
            free_record(f);
            return closed && !output_lost ? 0 : -2;
        }
        case HF_FLUSH: ok = host_file_flush(f->handle); break;
        case HF_SEEK:
            // A position before the start would fail every later transfer.
            if (offset < 0) return fail_record(f, HERR_NEGATIVE_SEEK);
            f->position = offset;
            return 0;
        default:
            ntSysErrorLog("ntFIO: Invalid function code", 10007);
            err_internal(10007, function);
    }
    if (!ok) {
        uint32_t err = host_last_error();
        // End of file counts as a transfer of 0 bytes and leaves last_error and the position as
        // they were.
        if (err == HERR_HANDLE_EOF) return 0;
        f->last_error = err;
        return -1;
    }
    if (function == HF_FLUSH) return 0;
    // The position follows the transfer, as the host's file pointer would.
    f->position = offset + done;
    return int(done);
}

int ntFGetc(hfile* f) {
    if (f->read_next != nullptr) {
        unsigned char c = static_cast<unsigned char>(*f->read_next);
        // read_end points at the last valid byte, not past it, so handing that byte out empties
        // the read-ahead.
        if (f->read_next == f->read_end)
            f->read_next = nullptr;
        else
            ++f->read_next;
        ++f->position;
        return c;
    }
    if (f->buffer == nullptr) {
        unsigned char c;
        int n = ntFIO(f, HF_CURRENT, HF_CURRENT, &c, 1, 0, 0, HF_REQ_HOSTFILE, HF_READ);
        return n == 1 ? c : n == 0 ? -1 : -2;
    }
    if (ntFFlushBuf(f) == -2) return -2;
    // Bytes read ahead count only when handed out: the position stays.
    int64_t at = f->position;
    // ntFIO moves the position by the whole block. From 100, a full read leaves 2148; it is put
    // back to 100 and then becomes 101 for the one byte returned.
    int n = ntFIO(f, HF_CURRENT, HF_CURRENT, f->buffer, HF_BUFSIZE, 0, 0, HF_REQ_HOSTFILE, HF_READ);
    f->position = at;
    if (n == 0) return -1;
    if (n < 0) return -2;
    f->position = at + 1;
    // With a single byte read, read_next stays null, as ntFIO left it, and the next call reads
    // again.
    if (n > 1) {
        f->read_next = f->buffer + 1;
        f->read_end = f->buffer + n - 1;
    }
    return static_cast<unsigned char>(f->buffer[0]);
}

int ntFPutc(int byte, hfile* f) {
    if (f->buffer == nullptr) {
        char c = char(byte);
        int n = ntFIO(f, HF_CURRENT, HF_CURRENT, &c, 1, 0, 0, HF_REQ_HOSTFILE, HF_WRITE);
        return n == 1 ? byte & 0xFF : -2;
    }
    // A full buffer is written only when another byte arrives. If that fails, the new byte is not
    // stored and the position does not move.
    if (f->write_next != nullptr && f->write_next - f->buffer == HF_BUFSIZE) {
        if (ntFFlushBuf(f) != int(HF_BUFSIZE)) return -2;
    }
    // The first pending byte fixes where the block will go. Read-ahead is dropped because both
    // uses share the buffer.
    if (f->write_next == nullptr) {
        f->write_next = f->buffer;
        f->write_start = f->position;
        f->read_next = nullptr;
    }
    *f->write_next++ = char(byte);
    ++f->position;
    return byte & 0xFF;
}

int ntFFlushBuf(hfile* f) {
    if (f->write_next == nullptr) return 0;
    uint32_t length = uint32_t(f->write_next - f->buffer);
    int64_t at = f->position;
    int n = ntFIO(f, low_word(f->write_start), high_word(f->write_start), f->buffer, length, 0, 0,
                  HF_REQ_HOSTFILE, HF_WRITE_RAW);
    f->position = at;
    // A short write counts as failure. write_next is kept, so the next flush writes the whole
    // block again from write_start.
    if (n != int(length)) return -2;
    f->write_next = nullptr;
    return n;
}

int64_t ntFSeek(hfile* f, int64_t offset, int origin) {
    int64_t base;
    switch (origin) {
        case 0: base = 0; break;
        // The position ignores bytes read ahead but not handed out, so relative seeks start from
        // what the caller has consumed.
        case 1: base = f->position; break;
        case 2: {
            // Pending output may reach past the end the host knows of.
            if (ntFFlushBuf(f) == -2) return -1;
            uint64_t size;
            if (!host_file_size(f->handle, &size)) {
                f->last_error = host_last_error();
                return -1;
            }
            base = int64_t(size);
            break;
        }
        default: return -1;
    }
    int64_t target;
    // Refusing negative targets also keeps the two words from matching the HF_CURRENT pair.
    if (__builtin_add_overflow(base, offset, &target) || target < 0) {
        fail_record(f, HERR_NEGATIVE_SEEK);
        return -1;
    }
    if (ntFIO(f, low_word(target), high_word(target), nullptr, 0, 0, 0, HF_REQ_HOSTFILE, HF_SEEK) < 0)
        return -1;
    return f->position;
}

int ntFFlush(hfile* f) {
    // For a buffered file ntFIO first writes the pending output, so those bytes are included in
    // the flush to disk.
    int r = ntFIO(f, HF_CURRENT, HF_CURRENT, nullptr, 0, 0, 0, HF_REQ_HOSTFILE, HF_FLUSH);
    return r < 0 ? -1 : 0;
}

}  // namespace zvk
