// Host files on POSIX: dispositions, share modes over byte locks, and
// positioned synchronous I/O.
#include "platform/host_file.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <mutex>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "platform/host.h"

namespace zvk {

namespace {

// ---- test support: call counts and injected faults ----

constexpr int kOpKinds = 6;

struct io_fault {
    std::atomic<uint64_t> at{0};  // call number that fails (0 = none)
    std::atomic<int> err{0};
    std::atomic<bool> persistent{false};
};

std::atomic<uint64_t> g_calls[kOpKinds];
io_fault g_faults[kOpKinds];
std::atomic<bool> g_any_fault{false};

// Counts the call; returns the errno to fail it with, or 0.
int count_call(host_io_op op) {
    int k = int(op);
    uint64_t n = g_calls[k].fetch_add(1, std::memory_order_relaxed) + 1;
    if (!g_any_fault.load(std::memory_order_relaxed)) return 0;
    uint64_t at = g_faults[k].at.load(std::memory_order_relaxed);
    if (at == 0 || n < at) return 0;
    if (n == at || g_faults[k].persistent.load(std::memory_order_relaxed))
        return g_faults[k].err.load(std::memory_order_relaxed);
    return 0;
}

// errno is left holding the cause as well, for callers that tell causes
// apart (an injected fault included).
bool fail_with(int err, const char* path = nullptr) {
    host_set_last_errno(err, path);
    errno = err;
    return false;
}

// ---- share modes ----
//
// One byte each, at the top of the offset range where no file has data:
// a handle holds a shared lock on the bytes that describe it, and an open
// tests the bytes its access and share mode conflict with.  Locks of an open
// file description do not conflict with themselves, so taking our own marks
// first and testing afterwards is safe against a racing open: of two
// conflicting opens at least one sees the other and fails.
constexpr off_t kLockBase = LLONG_MAX - 15;
constexpr off_t kMarkReads = kLockBase + 0;
constexpr off_t kMarkWrites = kLockBase + 1;
constexpr off_t kMarkDenyRead = kLockBase + 2;
constexpr off_t kMarkDenyWrite = kLockBase + 3;

// The whole-file lock (File::lock, shared or exclusive) and, in the byte
// after it, the mark of the exclusive holder's process.
constexpr off_t kWholeFileLock = LLONG_MAX - 7;
constexpr off_t kHolderMark = LLONG_MAX - 6;

thread_local int t_last_holder = 0;

// A lock request of kind type (F_RDLCK, F_WRLCK, F_UNLCK) on the one byte
// at `at`: every lock of this layer is one byte far beyond any data.
struct flock byte_lock(short type, off_t at) {
    struct flock fl {};
    fl.l_type = type;
    fl.l_whence = SEEK_SET;
    fl.l_start = at;
    fl.l_len = 1;
    return fl;
}

// Marks the file through fd as held by this process (a lock of the
// process, so that F_GETLK names it to others).
void set_mark(int fd) {
    struct flock mark = byte_lock(F_WRLCK, kHolderMark);
    (void)fcntl(fd, F_SETLK, &mark);
}

// The handles of this process holding a whole-file exclusive lock.  The
// host drops all of a process's marks on a file when the process closes
// any handle of it, so every close here sets the marks again.  The list
// is never destroyed: files held by other static records are closed by
// their destructors at exit, after this file's statics would be gone.
std::mutex g_held_mutex;
std::vector<int>& held_list() {
    static auto* list = new std::vector<int>;
    return *list;
}

void held_add(int fd) {
    std::lock_guard<std::mutex> g(g_held_mutex);
    std::vector<int>& held = held_list();
    held.push_back(fd);
}

void held_remove(int fd) {
    std::lock_guard<std::mutex> g(g_held_mutex);
    std::vector<int>& held = held_list();
    for (size_t i = 0; i < held.size(); ++i)
        if (held[i] == fd) {
            held[i] = held.back();
            held.pop_back();
            return;
        }
}

void remark_held() {
    std::lock_guard<std::mutex> g(g_held_mutex);
    std::vector<int>& held = held_list();
    for (int fd : held) set_mark(fd);
}

// Whether one of this process's held handles is of the same file as fd.
bool held_here(int fd) {
    struct stat a;
    if (fstat(fd, &a) != 0) return false;
    std::lock_guard<std::mutex> g(g_held_mutex);
    std::vector<int>& held = held_list();
    for (int h : held) {
        struct stat b;
        if (h != fd && fstat(h, &b) == 0 && b.st_dev == a.st_dev && b.st_ino == a.st_ino) return true;
    }
    return false;
}

// Who holds the file through fd: another process's id, this process's when
// one of our own handles holds it, 0 when the host does not tell.
int holder_of(int fd) {
    int pid = host_file_lock_holder(fd);
    if (pid == 0 && held_here(fd)) pid = int(getpid());
    return pid;
}

// Closes a descriptor opened here and puts back the marks the close took.
void close_fd(int fd) {
    close(fd);
    remark_held();
}

// 1 held, 0 not held, -1 locks unavailable on this file.
int hold_mark(int fd, off_t at) {
    struct flock fl = byte_lock(F_RDLCK, at);
    return fcntl(fd, F_OFD_SETLK, &fl) == 0 ? 1 : -1;
}

// 1 when another open file description holds the mark, 0 when none does,
// -1 when locks are unavailable.
int mark_taken(int fd, off_t at) {
    struct flock fl = byte_lock(F_WRLCK, at);
    if (fcntl(fd, F_OFD_GETLK, &fl) != 0) return -1;
    return fl.l_type != F_UNLCK ? 1 : 0;
}

// Applies the share rules to a freshly opened descriptor.  Returns false
// (the caller closes fd) on a sharing violation.  Where the file system
// offers no locks, or the descriptor cannot hold a shared lock (opened
// write-only), sharing is not enforced for this handle.
bool apply_share_mode(int fd, bool reads, bool writes, uint32_t share) {
    bool deny_read = !(share & HOST_SHARE_READ);
    bool deny_write = !(share & HOST_SHARE_WRITE);
    struct {
        bool on;
        off_t at;
    } marks[] = {{reads, kMarkReads},
                 {writes, kMarkWrites},
                 {deny_read, kMarkDenyRead},
                 {deny_write, kMarkDenyWrite}};
    for (auto& m : marks)
        if (m.on && hold_mark(fd, m.at) < 0) return true;
    struct {
        bool on;
        off_t at;
    } tests[] = {{reads, kMarkDenyRead},
                 {writes, kMarkDenyWrite},
                 {deny_read, kMarkReads},
                 {deny_write, kMarkWrites}};
    for (auto& t : tests) {
        if (!t.on) continue;
        int r = mark_taken(fd, t.at);
        if (r < 0) return true;
        if (r > 0) return false;
    }
    return true;
}

// ---- opens that wait ----
//
// Opening a FIFO waits in the host until its other end is opened as well,
// and opening a device may wait for the device.  A bounded open runs under
// a timer of its own thread whose signal, caught by a handler that does
// nothing and restarts nothing, makes the waiting open return EINTR.  The
// timer goes on firing after its first expiry, so that a signal that came
// before the open began to wait is followed by one that ends the wait.
constexpr long kBoundRepeatNs = 10 * 1000000L;

void on_bound_signal(int) {}

int bound_signal() {
    static const int sig = [] {
        int s = SIGRTMIN;
        struct sigaction sa {};
        sa.sa_handler = on_bound_signal;
        sigemptyset(&sa.sa_mask);
        sa.sa_flags = 0;
        sigaction(s, &sa, nullptr);
        return s;
    }();
    return sig;
}

class OpenBound {
  public:
    // wait_ms < 0: no bound, nothing is armed.
    explicit OpenBound(int wait_ms) {
        if (wait_ms < 0) return;
        clock_gettime(CLOCK_MONOTONIC, &deadline_);
        add_ms(&deadline_, wait_ms);
        struct sigevent ev {};
        ev.sigev_notify = SIGEV_THREAD_ID;
        ev.sigev_signo = bound_signal();
        ev._sigev_un._tid = gettid();
        // The thread may block the signal (threads inherit their masks):
        // it is let through for the open.
        sigset_t only;
        sigemptyset(&only);
        sigaddset(&only, ev.sigev_signo);
        pthread_sigmask(SIG_UNBLOCK, &only, &mask_);
        if (timer_create(CLOCK_MONOTONIC, &ev, &timer_) != 0) {
            pthread_sigmask(SIG_SETMASK, &mask_, nullptr);
            return;
        }
        struct itimerspec when {};
        // A zero first expiry would disarm the timer: a wait of 0 is 1 ms.
        add_ms(&when.it_value, wait_ms > 0 ? wait_ms : 1);
        when.it_interval.tv_nsec = kBoundRepeatNs;
        if (timer_settime(timer_, 0, &when, nullptr) != 0) {
            timer_delete(timer_);
            pthread_sigmask(SIG_SETMASK, &mask_, nullptr);
            return;
        }
        armed_ = true;
    }
    ~OpenBound() {
        // A signal still pending is delivered, to the empty handler, on the
        // way back from this call.
        if (!armed_) return;
        timer_delete(timer_);
        pthread_sigmask(SIG_SETMASK, &mask_, nullptr);
    }
    OpenBound(const OpenBound&) = delete;
    OpenBound& operator=(const OpenBound&) = delete;

    // After an open ended with EINTR: whether the bound's time is over
    // (else another signal ended the wait).
    bool expired() const {
        if (!armed_) return false;
        struct timespec now;
        clock_gettime(CLOCK_MONOTONIC, &now);
        return now.tv_sec > deadline_.tv_sec ||
               (now.tv_sec == deadline_.tv_sec && now.tv_nsec >= deadline_.tv_nsec);
    }

  private:
    static void add_ms(struct timespec* t, int ms) {
        t->tv_sec += ms / 1000;
        t->tv_nsec += long(ms % 1000) * 1000000L;
        if (t->tv_nsec >= 1000000000L) {
            t->tv_sec += 1;
            t->tv_nsec -= 1000000000L;
        }
    }

    timer_t timer_{};
    sigset_t mask_{};
    struct timespec deadline_ {};
    bool armed_ = false;
};

// wait_ms < 0: the open waits as long as the host makes it.
host_handle open_file(const char* name, uint32_t access, uint32_t share, uint32_t disposition,
                      uint32_t flags, int wait_ms) {
    t_last_holder = 0;
    if (int e = count_call(host_io_op::open)) {
        fail_with(e, name);
        return HOST_NO_HANDLE;
    }
    if (name == nullptr || disposition < HOST_CREATE_NEW || disposition > HOST_TRUNCATE_EXISTING) {
        host_set_last_error(HERR_INVALID_PARAMETER);
        return HOST_NO_HANDLE;
    }
    bool reads = access & HOST_GENERIC_READ;
    bool writes = access & HOST_GENERIC_WRITE;
    if (disposition == HOST_TRUNCATE_EXISTING && !writes) {
        host_set_last_error(HERR_INVALID_PARAMETER);
        return HOST_NO_HANDLE;
    }
    // What the name is now: only a file that is neither a plain file nor a
    // folder (a FIFO, a device) can make the open wait.
    struct stat before;
    const bool special = stat(name, &before) == 0 && !S_ISREG(before.st_mode) && !S_ISDIR(before.st_mode);
    const bool fifo = special && S_ISFIFO(before.st_mode);
    // A write-only handle is opened for reading as well when the file allows
    // it, so that it can hold its share-mode marks; but not a FIFO, which
    // would then be its own reader: written to, it must wait for a reader.
    int mode = O_RDONLY;
    if (writes) mode = fifo && !reads ? O_WRONLY : O_RDWR;
    int base = O_CLOEXEC | O_NOCTTY;
    if (flags & HOST_FLAG_WRITE_THROUGH) base |= O_DSYNC;
    mode_t perm = (flags & HOST_ATTR_READONLY) ? 0444 : 0666;
    if (flags & HOST_FLAG_PRIVATE) perm &= 0600;

    auto open_once = [&](int extra) {
        OpenBound bound(special ? wait_ms : -1);
        int fd = open(name, mode | base | extra, perm);
        if (fd < 0 && errno == EINTR && bound.expired()) errno = ETIMEDOUT;
        return fd;
    };
    auto try_open = [&](int extra) {
        int fd = open_once(extra);
        if (fd < 0 && errno == EACCES && writes && !reads && mode == O_RDWR) {
            mode = O_WRONLY;
            fd = open_once(extra);
        }
        return fd;
    };

    int fd = -1;
    bool existed = false;
    switch (disposition) {
        case HOST_CREATE_NEW: fd = try_open(O_CREAT | O_EXCL); break;
        case HOST_OPEN_EXISTING:
        case HOST_TRUNCATE_EXISTING:
            fd = try_open(0);
            existed = true;
            break;
        default:
            // Create when missing, else open: tried in that order so that we
            // know which happened; a file removed in between is tried again.
            for (int attempt = 0; attempt < 4; ++attempt) {
                fd = try_open(O_CREAT | O_EXCL);
                if (fd >= 0 || errno != EEXIST) break;
                fd = try_open(0);
                if (fd >= 0) {
                    existed = true;
                    break;
                }
                if (errno != ENOENT) break;
            }
            break;
    }
    if (fd < 0) {
        fail_with(errno, name);
        return HOST_NO_HANDLE;
    }
    struct stat st;
    int stat_error = fstat(fd, &st) != 0 ? errno : (S_ISDIR(st.st_mode) ? EISDIR : 0);
    if (stat_error != 0) {
        int e = stat_error;
        close_fd(fd);
        fail_with(e);
        return HOST_NO_HANDLE;
    }
    if ((reads || writes) && !apply_share_mode(fd, reads, writes, share)) {
        t_last_holder = holder_of(fd);
        close_fd(fd);
        host_set_last_error(HERR_SHARING_VIOLATION);
        return HOST_NO_HANDLE;
    }
    // Truncation comes after the share check: a file that another handle
    // protects from writers must not lose its contents.
    bool truncate = disposition == HOST_TRUNCATE_EXISTING ||
                    (disposition == HOST_CREATE_ALWAYS && existed);
    if (truncate && S_ISREG(st.st_mode) && ftruncate(fd, 0) != 0) {
        int e = errno;
        close_fd(fd);
        fail_with(e);
        return HOST_NO_HANDLE;
    }
    if (flags & HOST_FLAG_SEQUENTIAL_SCAN) posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    if (flags & HOST_FLAG_RANDOM_ACCESS) posix_fadvise(fd, 0, 0, POSIX_FADV_RANDOM);
    bool told_exists = existed && (disposition == HOST_CREATE_ALWAYS || disposition == HOST_OPEN_ALWAYS);
    host_set_last_error(told_exists ? HERR_ALREADY_EXISTS : HERR_SUCCESS);
    return fd;
}

}  // namespace

host_handle host_file_open(const char* name, uint32_t access, uint32_t share,
                           uint32_t disposition, uint32_t flags) {
    return open_file(name, access, share, disposition, flags, -1);
}

host_handle host_file_open_bounded(const char* name, uint32_t access, uint32_t share,
                                   uint32_t disposition, uint32_t flags, int wait_ms) {
    return open_file(name, access, share, disposition, flags, wait_ms < 0 ? 0 : wait_ms);
}

bool host_file_read_at(host_handle h, uint64_t offset, void* buf, uint32_t len, uint32_t* done) {
    *done = 0;
    if (int e = count_call(host_io_op::read)) return fail_with(e);
    if (offset > uint64_t(LLONG_MAX) - len) return fail_with(EOVERFLOW);
    char* p = static_cast<char*>(buf);
    while (*done < len) {
        ssize_t n = pread(h, p + *done, len - *done, off_t(offset + *done));
        if (n < 0) {
            if (errno == EINTR) continue;
            return fail_with(errno);
        }
        if (n == 0) break;  // end of file
        *done += uint32_t(n);
    }
    return true;
}

bool host_file_write_at(host_handle h, uint64_t offset, const void* buf, uint32_t len,
                        uint32_t* done) {
    *done = 0;
    if (int e = count_call(host_io_op::write)) return fail_with(e);
    if (offset > uint64_t(LLONG_MAX) - len) return fail_with(EOVERFLOW);
    const char* p = static_cast<const char*>(buf);
    while (*done < len) {
        ssize_t n = pwrite(h, p + *done, len - *done, off_t(offset + *done));
        if (n < 0) {
            if (errno == EINTR) continue;
            return fail_with(errno);
        }
        if (n == 0) return fail_with(ENOSPC);
        *done += uint32_t(n);
    }
    return true;
}

bool host_file_flush(host_handle h) {
    if (int e = count_call(host_io_op::flush)) return fail_with(e);
    if (fsync(h) != 0) return fail_with(errno);
    return true;
}

bool host_file_size(host_handle h, uint64_t* size) {
    *size = 0;
    if (int e = count_call(host_io_op::size)) return fail_with(e);
    struct stat st;
    if (fstat(h, &st) != 0) return fail_with(errno);
    *size = uint64_t(st.st_size);
    return true;
}

bool host_file_identity(host_handle h, host_file_id* out) {
    *out = host_file_id{};
    struct stat st;
    if (fstat(h, &st) != 0) return fail_with(errno);
    out->device = uint64_t(st.st_dev);
    out->inode = uint64_t(st.st_ino);
    char link[64];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", h);
    ssize_t n = readlink(link, out->path, sizeof out->path - 1);
    out->path[n > 0 ? size_t(n) : 0] = 0;
    return true;
}

bool host_file_close(host_handle h) {
    int e = count_call(host_io_op::close);
    // The descriptor is released even when a fault is injected, as close(2)
    // releases it whatever it reports.
    held_remove(h);
    if (close(h) != 0 && e == 0 && errno != EINTR) e = errno;
    remark_held();
    if (e) return fail_with(e);
    return true;
}

bool host_file_lock_shared(host_handle h, int* holder_pid) {
    if (holder_pid) *holder_pid = 0;
    struct flock fl = byte_lock(F_RDLCK, kWholeFileLock);
    if (fcntl(h, F_OFD_SETLK, &fl) == 0) return true;
    int e = errno;
    if (e != EAGAIN && e != EACCES) return fail_with(e);
    if (holder_pid) *holder_pid = host_file_lock_holder(h);
    host_set_last_error(HERR_LOCK_VIOLATION);
    errno = e;
    return false;
}

bool host_file_lock_exclusive(host_handle h, int* holder_pid) {
    if (holder_pid) *holder_pid = 0;
    struct flock fl = byte_lock(F_WRLCK, kWholeFileLock);
    if (fcntl(h, F_OFD_SETLK, &fl) != 0) {
        int e = errno;
        if (e == ENOLCK || e == EINVAL || e == EOPNOTSUPP) return true;  // no locks here
        if (e != EAGAIN && e != EACCES) return fail_with(e);
        if (holder_pid) *holder_pid = holder_of(h);
        host_set_last_error(HERR_LOCK_VIOLATION);
        errno = e;
        return false;
    }
    // The mark is a lock of the process (not of the open), so that the host
    // names the process to whoever asks.  Only the exclusive lock guards:
    // a mark that cannot be taken leaves the holder unnamed, nothing more.
    held_remove(h);
    held_add(h);
    set_mark(h);
    return true;
}

void host_file_unlock(host_handle h) {
    held_remove(h);
    struct flock mark = byte_lock(F_UNLCK, kHolderMark);
    (void)fcntl(h, F_SETLK, &mark);
    struct flock fl = byte_lock(F_UNLCK, kWholeFileLock);
    (void)fcntl(h, F_OFD_SETLK, &fl);
}

int host_file_lock_holder(host_handle h) {
    struct flock fl = byte_lock(F_WRLCK, kHolderMark);
    if (fcntl(h, F_GETLK, &fl) != 0 || fl.l_type == F_UNLCK || fl.l_pid <= 0) return 0;
    return int(fl.l_pid);
}

int host_file_last_holder() { return t_last_holder; }

uint64_t host_io_calls(host_io_op op) {
    return g_calls[int(op)].load(std::memory_order_relaxed);
}

void host_io_fail(host_io_op op, uint64_t nth, int err, bool persistent) {
    io_fault& f = g_faults[int(op)];
    f.err.store(err, std::memory_order_relaxed);
    f.persistent.store(persistent, std::memory_order_relaxed);
    f.at.store(host_io_calls(op) + nth, std::memory_order_relaxed);
    g_any_fault.store(true, std::memory_order_relaxed);
}

void host_io_clear_faults() {
    g_any_fault.store(false, std::memory_order_relaxed);
    for (auto& f : g_faults) f.at.store(0, std::memory_order_relaxed);
}

}  // namespace zvk
