// Files behind an interface: File (positioned reads and writes, truncate,
// sync, size, lock) and FileSystem (open, remove, exists), the host
// implementation, the registry of volume-group files, and two test file
// systems: one that fails the Nth call and one that simulates a crash.
//
// Every call returns a file_status: 0, or the host error number
// (platform/host.h) with the errno behind it.  A failing call also sets the
// thread's host last error, so callers that report host_last_error() see
// the same numbers whichever way they ask.
//
// The host files go through platform/host_file.h, so share modes, error
// numbers and the host layer's own call counters hold for them unchanged.
#pragma once
#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "platform/host_file.h"

namespace zvk {

struct [[nodiscard]] file_status {
    uint32_t error = 0;  // host error number, 0 = done
    int sys_errno = 0;   // the errno it came from, 0 when none
    // A lock or an open refused because another process holds the file:
    // that process's id when the host tells it, else 0.
    int holder = 0;
    constexpr bool ok() const { return error == 0; }
};

// A failure from an errno value; sets the host last error.
file_status file_fail_errno(int err, const char* path = nullptr);

enum class file_lock : int { none, shared, exclusive };

class File {
  public:
    File() = default;
    File(const File&) = delete;
    File& operator=(const File&) = delete;
    virtual ~File() = default;

    // Reads up to len bytes; *done gets what was read.  A read at or past
    // the end transfers fewer bytes, or none, and succeeds.
    virtual file_status read_at(uint64_t offset, void* buf, uint32_t len, uint32_t* done) = 0;
    // Writes all len bytes, or fails.
    virtual file_status write_at(uint64_t offset, const void* buf, uint32_t len) = 0;
    virtual file_status truncate(uint64_t size) = 0;
    // Everything written so far reaches the disk.
    virtual file_status sync() = 0;
    virtual file_status size(uint64_t* out) = 0;
    // An advisory whole-file lock between processes, never blocking:
    // a conflicting lock fails with HERR_LOCK_VIOLATION (with the holder's
    // process id when the host tells it).  The lock goes with the file's
    // close, or with the process.  An exclusive lock on a host file also
    // marks the file with this process's id, which a refused lock or a
    // refused open (HERR_SHARING_VIOLATION) of another process reports.
    virtual file_status lock(file_lock how) = 0;
    // Releases the file.  The file is unusable afterwards, whatever the result.
    virtual file_status close() = 0;
    // The host handle behind the file, or HOST_NO_HANDLE when there is none
    // (a file simulated in memory).
    virtual host_handle native_handle() const = 0;
    // Which file of the host this is (host_file_identity): false when it
    // is none (a file simulated in memory).  A file that stands in front of
    // a host file (the test file systems) answers for that file.
    virtual bool identity(host_file_id* out) const {
        *out = host_file_id{};
        return native_handle() != HOST_NO_HANDLE && host_file_identity(native_handle(), out);
    }
};

class FileSystem {
  public:
    virtual ~FileSystem() = default;
    // Opens or creates with the host_file_open access mask, share mode,
    // disposition and flags.  Null on failure with *status set (status may
    // be null); a sharing violation names the process that holds the file's
    // exclusive lock in status->holder when the host tells it.
    virtual std::unique_ptr<File> open(const char* path, uint32_t access, uint32_t share,
                                       uint32_t disposition, uint32_t flags, file_status* status) = 0;
    virtual file_status remove(const char* path) = 0;
    virtual bool exists(const char* path) = 0;
};

// The host's files.
FileSystem& host_file_system();

// ---- volume-group files ----
// The database registers each open host file of a mounted local volume
// group (group below 32, file below 100) so that the host-file layer can
// reach it by a "***VG" n "." m name, and unregisters it (HOST_NO_HANDLE)
// before closing it or dismounting the group.
constexpr int VG_FILE_GROUPS = 32;
constexpr int VG_FILE_FILES = 100;
void vg_file_register(int group, int file, host_handle handle);
void vg_file_forget_group(int group);
host_handle vg_file_lookup(int group, int file);  // HOST_NO_HANDLE when none

// ---- test file systems ----

enum class file_call : int { open, read, write, truncate, sync, size, lock };
constexpr int FILE_CALL_KINDS = 7;

// Passes every call to an inner file system and counts it by kind; the Nth
// call of a kind from arming on (1 = the next) fails with an errno value,
// once or from then on.  A failed write writes nothing.  Files opened
// through it must be closed before it goes.
class FaultFileSystem : public FileSystem {
  public:
    explicit FaultFileSystem(FileSystem& inner) : inner_(inner) {}
    void arm(file_call call, uint64_t nth, int err, bool persistent = false);
    void disarm();
    uint64_t calls(file_call call) const { return calls_[int(call)]; }
    // Calls failed by the armed fault since arming.
    uint64_t fired() const { return fired_; }

    std::unique_ptr<File> open(const char* path, uint32_t access, uint32_t share, uint32_t disposition,
                               uint32_t flags, file_status* status) override;
    file_status remove(const char* path) override { return inner_.remove(path); }
    bool exists(const char* path) override { return inner_.exists(path); }

    // Counts a call; returns the errno to fail it with, or 0.
    int count(file_call call);

  private:
    FileSystem& inner_;
    uint64_t calls_[FILE_CALL_KINDS] = {};
    file_call armed_call_ = file_call::open;
    uint64_t armed_at_ = 0;  // call number that fails, 0 = none
    int armed_err_ = 0;
    bool persistent_ = false;
    uint64_t fired_ = 0;
};

// Holds every write in memory until the file is synced, as a disk cache
// that has not been flushed.  crash() is the power failing: of the writes
// not yet synced a random subset reaches the disk, in any order, and one
// 1024-byte block of a write that reaches it may be torn (only its first
// part written); the rest is lost.  Files stay open but fail every call
// with EIO after a crash.  Files opened through it must be closed before
// it goes.
class CrashFileSystem : public FileSystem {
  public:
    explicit CrashFileSystem(FileSystem& inner, uint32_t seed) : inner_(inner), random_(seed) {}
    ~CrashFileSystem() override;
    void crash();
    // Writes held back now, over every open file.
    size_t pending_writes() const;

    std::unique_ptr<File> open(const char* path, uint32_t access, uint32_t share, uint32_t disposition,
                               uint32_t flags, file_status* status) override;
    file_status remove(const char* path) override { return inner_.remove(path); }
    bool exists(const char* path) override { return inner_.exists(path); }

    class CrashFile;

  private:
    friend class CrashFile;
    FileSystem& inner_;
    std::mt19937 random_;
    std::vector<CrashFile*> open_;
};

}  // namespace zvk
