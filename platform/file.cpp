// Host files behind the File interface, and the registry of volume-group
// files.
#include "platform/file.h"

#include <cerrno>
#include <climits>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/host.h"

namespace zvk {

// Carries file calls to the host layer and turns their failures into file_status values, keeping
// the thread's last error in step with what is returned. The file system object opens a handle and
// wraps it in a file object that owns it until close or destruction. Failures of direct system
// calls pass through errno, while those of host calls are picked up from the last error already
// recorded. Separately, a fixed table maps group and file numbers to handles that it does not own.
file_status file_fail_errno(int err, const char* path) {
    return file_status{host_set_last_errno(err, path), err};
}

namespace {

// The failure the host layer has just recorded.
file_status host_failure(uint32_t fallback = HERR_GEN_FAILURE) {
    uint32_t e = host_last_error();
    // A host call may fail without recording a number; the fallback keeps the status from reading
    // as success, since error 0 means ok().
    if (e == 0) {
        e = fallback;
        host_set_last_error(e);
    }
    return file_status{e, 0};
}

class HostFile final : public File {
  public:
    explicit HostFile(host_handle h) : handle_(h) {}
    ~HostFile() override {
        // Errors are lost here; a caller that needs the result must call close() first, which
        // leaves nothing for the destructor to do.
        if (handle_ != HOST_NO_HANDLE) (void)host_file_close(handle_);
    }

    file_status read_at(uint64_t offset, void* buf, uint32_t len, uint32_t* done) override {
        if (!host_file_read_at(handle_, offset, buf, len, done)) return host_failure();
        return {};
    }
    file_status write_at(uint64_t offset, const void* buf, uint32_t len) override {
        uint32_t done = 0;
        // A failed write with no recorded reason is reported as a full disk.
        if (!host_file_write_at(handle_, offset, buf, len, &done)) return host_failure(HERR_DISK_FULL);
        // A short write counts as a failure, although its first part may already be in the file.
        if (done != len) return file_fail_errno(ENOSPC);
        return {};
    }
    file_status truncate(uint64_t size) override {
        // off_t is signed, so a larger size would turn negative in the cast.
        if (size > uint64_t(LLONG_MAX)) return file_fail_errno(EFBIG);
        if (ftruncate(handle_, off_t(size)) != 0) return file_fail_errno(errno);
        return {};
    }
    file_status sync() override {
        if (!host_file_flush(handle_)) return host_failure();
        return {};
    }
    file_status size(uint64_t* out) override {
        if (!host_file_size(handle_, out)) return host_failure();
        return {};
    }
    file_status lock(file_lock how) override {
        // Unlocking reports success whatever the host call does.
        if (how == file_lock::none) {
            host_file_unlock(handle_);
            return {};
        }
        int holder = 0;
        bool held = how == file_lock::exclusive ? host_file_lock_exclusive(handle_, &holder)
                                                 : host_file_lock_shared(handle_, &holder);
        if (held) return {};
        file_status st = host_failure();
        st.sys_errno = errno;
        st.holder = holder;
        return st;
    }
    file_status close() override {
        host_handle h = handle_;
        // Cleared before closing, so that even a failed close is not repeated by the destructor on
        // a number the system may have given to another file. A second close() gets EBADF.
        handle_ = HOST_NO_HANDLE;
        if (h == HOST_NO_HANDLE) return file_fail_errno(EBADF);
        if (!host_file_close(h)) return host_failure();
        return {};
    }
    host_handle native_handle() const override { return handle_; }

  private:
    host_handle handle_;
};

class HostFileSystem final : public FileSystem {
  public:
    std::unique_ptr<File> open(const char* path, uint32_t access, uint32_t share, uint32_t disposition,
                               uint32_t flags, file_status* status) override {
        // All I/O here is synchronous: the overlapped flag means nothing.
        host_handle h = host_file_open(path, access, share, disposition, flags & ~HOST_FLAG_OVERLAPPED);
        if (h == HOST_NO_HANDLE) {
            if (status) {
                *status = file_status{host_last_error(), 0};
                // Set in addition to the error, so a refused open can name the process in the way.
                status->holder = host_file_last_holder();
            }
            return nullptr;
        }
        if (status) *status = {};
        return std::make_unique<HostFile>(h);
    }
    file_status remove(const char* path) override {
        if (unlink(path) != 0) return file_fail_errno(errno, path);
        return {};
    }
    bool exists(const char* path) override {
        struct stat st;
        // False for any stat failure, a dangling link or an unreachable folder included, not only
        // for a missing file.
        return stat(path, &st) == 0;
    }
};

// Handles of the volume groups' open files, stored as handle + 1 so that
// the zero-initialised table means "none".
host_handle g_vg_files[VG_FILE_GROUPS][VG_FILE_FILES];

}  // namespace

FileSystem& host_file_system() {
    // Built on first use and shared by all callers; it holds no state of its own.
    static HostFileSystem fs;
    return fs;
}

void vg_file_register(int group, int file, host_handle handle) {
    if (group < 0 || group >= VG_FILE_GROUPS || file < 0 || file >= VG_FILE_FILES) return;
    // A negative handle clears the slot; handle 5 is stored as 6, and handle 0 as 1, which keeps
    // it distinct from an empty slot.
    g_vg_files[group][file] = handle < 0 ? 0 : handle + 1;
}

void vg_file_forget_group(int group) {
    if (group < 0 || group >= VG_FILE_GROUPS) return;
    // Only the entries are cleared; the files stay open and their owner must close them.
    for (host_handle& h : g_vg_files[group]) h = 0;
}

host_handle vg_file_lookup(int group, int file) {
    if (group < 0 || group >= VG_FILE_GROUPS || file < 0 || file >= VG_FILE_FILES) return HOST_NO_HANDLE;
    // Undoes the shift: 6 gives handle 5, and an empty slot's 0 gives -1.
    return g_vg_files[group][file] - 1;
}

}  // namespace zvk
