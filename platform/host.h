// The host's "last error": a per-thread error number in the host error
// numbering that the system tests (2 file not found, 3 path not found, 5 access
// denied, 32 sharing violation, 38 end of file, ...), and the translation of
// POSIX errno values into it.
#pragma once
#include <cstdint>

namespace zvk {

// Host error numbers.  The values are fixed: M code, status words and log
// lines show them, and callers compare against them.
enum : uint32_t {
    HERR_SUCCESS = 0,
    HERR_INVALID_FUNCTION = 1,
    HERR_FILE_NOT_FOUND = 2,
    HERR_PATH_NOT_FOUND = 3,
    HERR_TOO_MANY_OPEN_FILES = 4,
    HERR_ACCESS_DENIED = 5,
    HERR_INVALID_HANDLE = 6,
    HERR_NOT_ENOUGH_MEMORY = 8,
    HERR_INVALID_DRIVE = 15,
    HERR_NOT_SAME_DEVICE = 17,
    HERR_NO_MORE_FILES = 18,
    HERR_WRITE_PROTECT = 19,
    HERR_NOT_READY = 21,
    HERR_SEEK = 25,
    HERR_GEN_FAILURE = 31,
    HERR_SHARING_VIOLATION = 32,
    HERR_LOCK_VIOLATION = 33,
    HERR_HANDLE_EOF = 38,
    HERR_NOT_SUPPORTED = 50,
    HERR_FILE_EXISTS = 80,
    HERR_INVALID_PARAMETER = 87,
    HERR_BROKEN_PIPE = 109,
    HERR_DISK_FULL = 112,
    HERR_INVALID_NAME = 123,
    HERR_NEGATIVE_SEEK = 131,
    HERR_DIR_NOT_EMPTY = 145,
    HERR_BUSY = 170,
    HERR_ALREADY_EXISTS = 183,
    HERR_FILENAME_TOO_LONG = 206,
    HERR_FILE_TOO_LARGE = 223,
    HERR_OPERATION_ABORTED = 995,
    HERR_IO_DEVICE = 1117,
    HERR_CANT_RESOLVE_FILENAME = 1921,
    HERR_TIMEOUT = 1460,
};

// An errno value that has no host number of its own is kept visible as
// HERR_ERRNO_BASE + errno (the application-defined range of host numbers).
constexpr uint32_t HERR_ERRNO_BASE = 0x20000000;

// The calling thread's last host error (0 at thread start).
uint32_t host_last_error();
void host_set_last_error(uint32_t err);

// Translates an errno value into a host error number.
uint32_t host_error_from_errno(int err);

// As host_error_from_errno for a failure on a path: a missing file whose
// directory is missing too (or an empty name) is "path not found" (3), a
// missing file in an existing directory "file not found" (2).
uint32_t host_error_for_path(int err, const char* path);

// Sets the calling thread's last host error from errno (and from the path
// when one is given); returns the number set.
uint32_t host_set_last_errno(int err, const char* path = nullptr);

}  // namespace zvk
