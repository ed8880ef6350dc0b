// Host files: open with an access mask, a share mode and a creation
// disposition, and synchronous reads and writes at explicit offsets.  Every
// failure sets the thread's host last error (platform/host.h).
//
// Share modes are enforced between handles of this and other processes with
// open-file-description byte locks placed far beyond any real data: each
// handle marks what it does (reads, writes) and what it refuses to others
// (reading, writing); an open whose access or share mode conflicts with a
// handle already open fails with HERR_SHARING_VIOLATION (32).  The locks are
// advisory: they order our own processes, not foreign programs.
#pragma once
#include <cstdint>

namespace zvk {

using host_handle = int;
constexpr host_handle HOST_NO_HANDLE = -1;

// Access mask.
enum : uint32_t {
    HOST_GENERIC_READ = 0x80000000u,
    HOST_GENERIC_WRITE = 0x40000000u,
};

// Share mode: what other handles may do while this one is open.
enum : uint32_t {
    HOST_SHARE_READ = 0x1,
    HOST_SHARE_WRITE = 0x2,
    HOST_SHARE_DELETE = 0x4,  // accepted; removing an open file is always allowed here
};

// Creation disposition.
enum : uint32_t {
    HOST_CREATE_NEW = 1,          // create; fails with 80 when the file exists
    HOST_CREATE_ALWAYS = 2,       // create, or truncate an existing file
    HOST_OPEN_EXISTING = 3,       // open; fails with 2 or 3 when missing
    HOST_OPEN_ALWAYS = 4,         // open, or create when missing
    HOST_TRUNCATE_EXISTING = 5,   // open and truncate; needs write access
};

// Attributes and flags.
enum : uint32_t {
    HOST_ATTR_READONLY = 0x00000001u,        // a created file gets no write permission
    HOST_ATTR_NORMAL = 0x00000080u,
    // A created file is for its owner only (mode 0600, 0400 with READONLY,
    // whatever the umask): the database's volumes, journals and backups,
    // which hold what other users must not read.  Files that M programs
    // create follow the user's umask.
    HOST_FLAG_PRIVATE = 0x00010000u,
    HOST_FLAG_SEQUENTIAL_SCAN = 0x08000000u, // read-ahead hint
    HOST_FLAG_RANDOM_ACCESS = 0x10000000u,   // no read-ahead hint
    HOST_FLAG_OVERLAPPED = 0x40000000u,      // ignored: all I/O here is synchronous
    HOST_FLAG_WRITE_THROUGH = 0x80000000u,   // writes reach the disk before they return
};

// Opens or creates a file.  Returns HOST_NO_HANDLE on failure.  On success
// the last error is HERR_ALREADY_EXISTS (183) when CREATE_ALWAYS or
// OPEN_ALWAYS found the file already there, else 0.  A directory cannot be
// opened as a file (HERR_ACCESS_DENIED).
host_handle host_file_open(const char* name, uint32_t access, uint32_t share,
                           uint32_t disposition, uint32_t flags);
// The same, waiting at most wait_ms milliseconds where the open has to
// wait: for the other end of a FIFO (a FIFO opened only for reading waits
// for a writer, only for writing for a reader), or for a device.  An open
// the wait did not complete fails with HERR_TIMEOUT, or with
// HERR_OPERATION_ABORTED when a signal to this thread (Ctrl-C) ended the
// wait first.  host_file_open waits as long as the host makes it (until
// such a signal).
host_handle host_file_open_bounded(const char* name, uint32_t access, uint32_t share,
                                   uint32_t disposition, uint32_t flags, int wait_ms);

// Each returns false on failure.  done receives the bytes transferred (also
// on failure).  A read at or past the end of the file transfers fewer bytes,
// or none, and succeeds.
[[nodiscard]] bool host_file_read_at(host_handle h, uint64_t offset, void* buf, uint32_t len,
                                     uint32_t* done);
[[nodiscard]] bool host_file_write_at(host_handle h, uint64_t offset, const void* buf,
                                      uint32_t len, uint32_t* done);
[[nodiscard]] bool host_file_flush(host_handle h);
[[nodiscard]] bool host_file_size(host_handle h, uint64_t* size);
[[nodiscard]] bool host_file_close(host_handle h);

// What tells an open file apart from every other file of the host, a copy
// of it included: its device and inode numbers, and the name it is reached
// by now (empty when the host does not tell).  False on failure.
struct host_file_id {
    uint64_t device = 0;
    uint64_t inode = 0;
    char path[256] = {};  // zero-ended, cut to 255 bytes
};
[[nodiscard]] bool host_file_identity(host_handle h, host_file_id* out);

// ---- one updater per file ----
//
// The whole-file exclusive lock (an open-file-description lock, released
// when the last handle of that open goes, and by the host when the process
// dies).  A handle that takes it also marks the file with a lock of its
// process, through which the host tells others who holds it.
//
// Takes the lock for a handle opened for writing, never waiting.  True when
// it is held (also where the file system offers no locks at all: there
// nothing can be enforced).  False when another handle holds the lock or a
// shared lock of the file: host error HERR_LOCK_VIOLATION, and *holder_pid
// gets the holder's process id (this process's own when one of its handles
// holds it), 0 when the host does not tell it: the holder took a shared
// lock, or it closed a handle of the same file outside this layer (the host
// drops all of a process's marks on a file with the close of any of its
// handles; the closes here set them again).
[[nodiscard]] bool host_file_lock_exclusive(host_handle h, int* holder_pid);
// Takes the whole-file lock shared, never waiting: false when a handle
// holds it exclusively (HERR_LOCK_VIOLATION; *holder_pid as above).
[[nodiscard]] bool host_file_lock_shared(host_handle h, int* holder_pid);
// Gives up the whole-file lock and the mark (a no-op when not held).
void host_file_unlock(host_handle h);
// The other process holding the file's mark, seen through handle h: its
// id, or 0 when none is held or the host does not tell.
int host_file_lock_holder(host_handle h);
// After an open failed with HERR_SHARING_VIOLATION: the id of the process
// holding the file's exclusive lock (this process's own included), 0 when
// unknown; 0 after any other open (this thread).
int host_file_last_holder();

// Test support: every call above is counted by kind, and the Nth call of a
// kind from now on (1 = the next one) can be made to fail with an errno
// value, once or from then on.
enum class host_io_op : int { open, read, write, flush, size, close };
uint64_t host_io_calls(host_io_op op);
void host_io_fail(host_io_op op, uint64_t nth, int err, bool persistent = false);
void host_io_clear_faults();

}  // namespace zvk
