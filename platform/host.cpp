// The per-thread host last error and the errno translation.
#include "platform/host.h"

#include <cerrno>
#include <climits>
#include <cstring>
#include <sys/stat.h>

namespace zvk {

namespace {
// Keeps one host error number per thread and turns errno values into that numbering. The
// path-aware translation refines ENOENT by looking at the parent directory and leaves other causes
// to the plain switch. The combined setter stores what that translation returns, so a later read
// on the same thread gets it; the translators alone leave the stored number untouched.
thread_local uint32_t t_last_error = 0;
}

uint32_t host_last_error() { return t_last_error; }

void host_set_last_error(uint32_t err) { t_last_error = err; }

uint32_t host_error_from_errno(int err) {
    switch (err) {
        case 0: return HERR_SUCCESS;
        case ENOENT: return HERR_FILE_NOT_FOUND;
        case ENOTDIR: return HERR_PATH_NOT_FOUND;
        case EMFILE:
        case ENFILE: return HERR_TOO_MANY_OPEN_FILES;
        case EACCES:
        case EPERM:
        case EISDIR: return HERR_ACCESS_DENIED;
        case EBADF: return HERR_INVALID_HANDLE;
        case ENOMEM: return HERR_NOT_ENOUGH_MEMORY;
        case EXDEV: return HERR_NOT_SAME_DEVICE;
        case EROFS: return HERR_WRITE_PROTECT;
        case ENXIO:
        case ENODEV: return HERR_NOT_READY;
        case ESPIPE: return HERR_SEEK;
        case ETXTBSY: return HERR_SHARING_VIOLATION;
        case EDEADLK:
        case ENOLCK: return HERR_LOCK_VIOLATION;
        case ENOSYS:
        case EOPNOTSUPP: return HERR_NOT_SUPPORTED;
        case EEXIST: return HERR_FILE_EXISTS;
        case EINVAL:
        case EOVERFLOW: return HERR_INVALID_PARAMETER;
        case EPIPE: return HERR_BROKEN_PIPE;
        case ENOSPC:
        case EDQUOT: return HERR_DISK_FULL;
        case EILSEQ: return HERR_INVALID_NAME;
        case ENOTEMPTY: return HERR_DIR_NOT_EMPTY;
        case EBUSY: return HERR_BUSY;
        case ENAMETOOLONG: return HERR_FILENAME_TOO_LONG;
        case EFBIG: return HERR_FILE_TOO_LARGE;
        case EINTR:
        case ECANCELED: return HERR_OPERATION_ABORTED;
        case EIO: return HERR_IO_DEVICE;
        case ETIMEDOUT: return HERR_TIMEOUT;
        case ELOOP: return HERR_CANT_RESOLVE_FILENAME;
        // The errno stays readable in the sum: 200, which has no case, becomes 0x200000C8.
        default: return HERR_ERRNO_BASE + uint32_t(err);
    }
}

uint32_t host_error_for_path(int err, const char* path) {
    if (err != ENOENT || path == nullptr) return host_error_from_errno(err);
    size_t len = strlen(path);
    if (len == 0) return HERR_PATH_NOT_FOUND;
    // A longer path would not fit in dir with its terminating zero, so it is answered without
    // looking at the directory.
    if (len >= PATH_MAX) return HERR_FILE_NOT_FOUND;
    // The directory part: everything before the last "/" (trailing slashes
    // do not count); no "/" means the current directory, which exists.
    char dir[PATH_MAX];
    memcpy(dir, path, len + 1);
    while (len > 1 && dir[len - 1] == '/') dir[--len] = 0;
    char* slash = strrchr(dir, '/');
    if (slash == nullptr) return HERR_FILE_NOT_FOUND;
    // In "/x" the last slash is also the first byte, and cutting there would leave an empty name,
    // so the root is kept; "/a/b" is cut to "/a".
    if (slash == dir)
        dir[1] = 0;  // the root
    else
        *slash = 0;
    struct stat st;
    // A parent that exists but is no directory counts as a missing path, and so does one that stat
    // cannot reach for another reason, such as denied access.
    if (stat(dir, &st) != 0 || !S_ISDIR(st.st_mode)) return HERR_PATH_NOT_FOUND;
    return HERR_FILE_NOT_FOUND;
}

uint32_t host_set_last_errno(int err, const char* path) {
    uint32_t e = host_error_for_path(err, path);
    t_last_error = e;
    return e;
}

}  // namespace zvk
