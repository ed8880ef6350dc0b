// The host file layer: every host-file operation of the engine goes through
// ntFOpen and ntFIO; the buffered byte routines (ntFGetc, ntFPutc, ntFSeek,
// ntFFlush, ntFFlushBuf) serve the sequential host-file device.
//
// A buffered file has one 2048-byte buffer holding either read-ahead or
// pending output, never both.  Every ntFIO call on a buffered file (but
// function 6) first drops the read-ahead and writes out pending output, so
// unbuffered access through ntFIO always sees the file as the byte routines
// left it.
#pragma once
#include <cstdint>

#include "platform/host_file.h"

namespace zvk {

constexpr uint32_t HF_BUFSIZE = 2048;

// File record flags.
enum : uint32_t {
    HF_BUFFERED = 0x1,
    HF_DATABASE = 0x2,       // set by the database on its volume files
    HF_SHARED = 0x10000,     // handle of a volume group's file: never closed here
};

// Last error of a record on which nothing has failed yet.
constexpr uint32_t HF_NO_ERROR_YET = 0x20000002;

// ntFIO function codes.
enum : int {
    HF_READ = 1,         // read length bytes at the offset
    HF_WRITE = 2,        // write length bytes at the offset
    HF_CLOSE = 3,        // close the handle (not a shared one), free the record
    HF_FLUSH = 4,        // flush the system's buffers to the disk
    HF_SEEK = 5,         // position = offset, no system call
    HF_WRITE_RAW = 6,    // write, without writing out pending output first
};

// Request codes: name the caller; they do not change the operation.
enum : int {
    HF_REQ_DATABASE = 50,
    HF_REQ_HOSTFILE = 53,
    HF_REQ_JOURNAL_A = 54,
    HF_REQ_JOURNAL_B = 55,
    HF_REQ_BEFORE_IMAGE_A = 80,
    HF_REQ_BEFORE_IMAGE_B = 83,
};

// The offset word pair that means "the record's current position".
constexpr uint32_t HF_CURRENT = 0xFFFFFFFFu;

struct hfile {
    char* buffer;          // HF_BUFSIZE bytes, buffered files only
    char* read_end;        // last valid byte of the read-ahead
    char* read_next;       // next read-ahead byte to hand out; null when none
    char* write_next;      // next free byte of pending output; null when none
    int64_t write_start;   // file position of the first pending byte
    uint32_t flags;
    int64_t position;      // current position as this layer sees it
    host_handle handle;
    uint32_t last_error;   // host error of the last failed operation
};

// Opens a host file, or (for "***VG" n "." m) a file that volume group n
// holds open.  access, share, disposition and flags are the host_file_open
// values; the overlapped flag is dropped.  buffered != 0 gives the file its
// buffer.  Returns null with the host last error set on failure.
hfile* ntFOpen(const char* name, uint32_t access, uint32_t share, uint32_t disposition,
               uint32_t flags, int buffered, uintptr_t reserved1 = 0, uintptr_t reserved2 = 0);
// The same, with the host open's wait bounded to wait_ms milliseconds
// (host_file_open_bounded): a FIFO whose other end nobody opens fails with
// HERR_TIMEOUT once the time is over.
hfile* ntFOpenBounded(const char* name, uint32_t access, uint32_t share, uint32_t disposition,
                      uint32_t flags, int buffered, int wait_ms);

// Performs one function on the file.  The offset is (offset_high << 32) |
// offset_low; (HF_CURRENT, HF_CURRENT) is the current position.  Returns
// the bytes transferred (1, 2, 6), 0 (3, 4, 5), -1 on failure (error kept in
// the record), -2 when pending output could not be written out.  reserved1,
// reserved2 are not used.  An invalid function raises internal error 10007.
int ntFIO(hfile* f, uint32_t offset_low, uint32_t offset_high, void* buf, uint32_t length,
          uintptr_t reserved1, uintptr_t reserved2, int request, int function);

int ntFGetc(hfile* f);                   // byte 0-255, -1 end of file, -2 error
int ntFPutc(int byte, hfile* f);         // the byte, or -2
int64_t ntFSeek(hfile* f, int64_t offset, int origin);  // new position, or -1
int ntFFlush(hfile* f);                  // 0, or -1
int ntFFlushBuf(hfile* f);               // bytes written out (0 when none pending), or -2

// ---- volume-group files ----
// The database registers each open file of a mounted local volume group
// (group below 32, file below 100) so that "***VG" names reach its handle, and
// unregisters it (HOST_NO_HANDLE) before closing it or dismounting the group.
constexpr int HF_VG_GROUPS = 32;
constexpr int HF_VG_FILES = 100;
void hf_vg_register(int group, int file, host_handle handle);
void hf_vg_forget_group(int group);          // every file of the group
host_handle hf_vg_lookup(int group, int file);  // HOST_NO_HANDLE when none

}  // namespace zvk
