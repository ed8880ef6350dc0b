// Named areas, mutexes, semaphores and events of one user on POSIX
// (shm_open, open file description locks, named semaphores, FIFOs).
#include "platform/host_ipc.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <semaphore.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include "platform/private_dir.h"

namespace zvk {

namespace {

// Any byte outside letters, digits, '_' and '-' is written as %XX, so a
// name can neither climb out of the folder nor clash with another.
std::string escaped(std::string_view name) {
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    for (char c : name) {
        unsigned char u = static_cast<unsigned char>(c);
        if ((u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') || u == '_' ||
            u == '-') {
            out += c;
        } else {
            out += '%';
            out += hex[u >> 4];
            out += hex[u & 15];
        }
    }
    return out;
}

// Byte `at` of the file: locked (type F_RDLCK/F_WRLCK), without waiting.
bool lock_byte(int fd, short type, off_t at) {
    struct flock l {};
    l.l_type = type;
    l.l_whence = SEEK_SET;
    l.l_start = at;
    l.l_len = 1;
    return fcntl(fd, F_OFD_SETLK, &l) == 0;
}

// Whether another open file description holds a lock on byte `at` that an
// exclusive lock of fd would meet.
bool locked_elsewhere(int fd, off_t at) {
    struct flock l {};
    l.l_type = F_WRLCK;
    l.l_whence = SEEK_SET;
    l.l_start = at;
    l.l_len = 1;
    if (fcntl(fd, F_OFD_GETLK, &l) != 0) return true;  // unknown: assume held
    return l.l_type != F_UNLCK;
}

// The file must be of our user and of the wanted kind.
int check_own(int fd, bool fifo) {
    struct stat st;
    if (fstat(fd, &st) != 0) return errno;
    if (st.st_uid != geteuid()) return EACCES;
    if (fifo ? !S_ISFIFO(st.st_mode) : !S_ISREG(st.st_mode)) return EINVAL;
    if ((st.st_mode & 0777) != 0600 && fchmod(fd, 0600) != 0) return errno;
    return 0;
}

int object_path(std::string_view name, std::string* out) {
    std::string dir;
    if (int e = ipc_folder(&dir)) return e;
    *out = dir + "/" + escaped(name);
    return 0;
}

std::string shm_name(std::string_view name) {
    std::string out = "/zvk-";
    out += std::to_string(geteuid());
    out += '-';
    out += escaped(name);
    return out;
}

// Opens (creating when allowed) the lock file of a mutex and takes the
// holder's lock.  *existed: another holder had it.
int open_holder_file(const std::string& path, bool create, int* fd_out, bool* existed) {
    int fd = open(path.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW | (create ? O_CREAT : 0), 0600);
    if (fd < 0) return errno;
    if (int e = check_own(fd, false)) {
        close(fd);
        return e;
    }
    bool held = locked_elsewhere(fd, 0);
    if (!create && !held) {
        // Left behind by holders that have all gone: not there.
        close(fd);
        return ENOENT;
    }
    if (!lock_byte(fd, F_RDLCK, 0)) {
        int e = errno;
        close(fd);
        return e;
    }
    if (existed) *existed = held;
    *fd_out = fd;
    return 0;
}

}  // namespace

int64_t ipc_ticks_ms() {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return int64_t(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

int ipc_folder(std::string* out, std::string* why) {
    std::string dir;
    if (const char* x = std::getenv("XDG_RUNTIME_DIR"); x && *x) {
        dir = std::string(x) + "/zvk-ipc";
    } else {
        const char* t = std::getenv("TMPDIR");
        dir = std::string(t && *t ? t : "/tmp") + "/zvk-ipc-" + std::to_string(geteuid());
    }
    *out = dir;
    return host_private_dir(dir, why);
}

// ---- areas --------------------------------------------------------------

namespace {

int attach_area(ipc_area* a, std::string_view name, size_t size, bool create, bool* existed) {
    *a = ipc_area{};
    std::string sname = shm_name(name);
    int fd = shm_open(sname.c_str(), O_RDWR | (create ? O_CREAT : 0), 0600);
    if (fd < 0) return errno;
    if (int e = check_own(fd, false)) {
        close(fd);
        return e;
    }
    bool held = locked_elsewhere(fd, 0);
    if (!create && !held) {
        close(fd);
        return ENOENT;
    }
    if (!lock_byte(fd, F_RDLCK, 0)) {
        int e = errno;
        close(fd);
        return e;
    }
    struct stat st;
    if (fstat(fd, &st) != 0) {
        int e = errno;
        close(fd);
        return e;
    }
    if (!held) {
        // Nobody holds it: whatever a dead holder left is dropped.
        if (ftruncate(fd, 0) != 0 || ftruncate(fd, off_t(size)) != 0) {
            int e = errno;
            close(fd);
            return e;
        }
    } else if (size_t(st.st_size) < size) {
        close(fd);
        return EINVAL;
    }
    void* view = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (view == MAP_FAILED) {
        int e = errno;
        close(fd);
        return e;
    }
    a->view = view;
    a->size = size;
    a->fd = fd;
    a->name = std::move(sname);
    if (existed) *existed = held;
    return 0;
}

}  // namespace

int ipc_area_create(ipc_area* a, std::string_view name, size_t size, bool* existed) {
    return attach_area(a, name, size, true, existed);
}

int ipc_area_open(ipc_area* a, std::string_view name, size_t size) {
    return attach_area(a, name, size, false, nullptr);
}

const char* ipc_area_refusal(std::string_view name, std::string* file) {
    // The host keeps the named objects as files of this folder.
    *file = "/dev/shm" + shm_name(name);
    struct stat st;
    if (lstat(file->c_str(), &st) != 0) return nullptr;
    if (st.st_uid != geteuid()) return "belongs to another user";
    if (!S_ISREG(st.st_mode)) return "is not a regular file";
    return nullptr;
}

bool ipc_area_serve(ipc_area* a) { return a->fd >= 0 && lock_byte(a->fd, F_WRLCK, 2); }

bool ipc_area_served_elsewhere(const ipc_area& a) { return a.fd >= 0 && locked_elsewhere(a.fd, 2); }

void ipc_area_close(ipc_area* a) {
    if (a->view) munmap(a->view, a->size);
    if (a->fd >= 0) {
        if (!locked_elsewhere(a->fd, 0)) shm_unlink(a->name.c_str());
        close(a->fd);
    }
    *a = ipc_area{};
}

// ---- mutexes ------------------------------------------------------------

int ipc_mutex_create(ipc_mutex* m, std::string_view name, bool initially_owned, bool* existed) {
    *m = ipc_mutex{};
    std::string path;
    if (int e = object_path(name, &path)) return e;
    bool held = false;
    if (int e = open_holder_file(path, true, &m->fd, &held)) return e;
    m->path = std::move(path);
    if (initially_owned && !held && !ipc_mutex_try(m)) held = true;  // another creator was first
    *existed = held;
    return 0;
}

int ipc_mutex_open(ipc_mutex* m, std::string_view name) {
    *m = ipc_mutex{};
    std::string path;
    if (int e = object_path(name, &path)) return e;
    if (int e = open_holder_file(path, false, &m->fd, nullptr)) return e;
    m->path = std::move(path);
    return 0;
}

bool ipc_mutex_try(ipc_mutex* m) {
    if (m->fd < 0) return false;
    if (m->owned) return true;
    m->owned = lock_byte(m->fd, F_WRLCK, 1);
    return m->owned;
}

void ipc_mutex_release(ipc_mutex* m) {
    if (m->fd >= 0 && m->owned) lock_byte(m->fd, F_UNLCK, 1);
    m->owned = false;
}

bool ipc_mutex_held_elsewhere(const ipc_mutex& m) { return m.fd >= 0 && locked_elsewhere(m.fd, 0); }

bool ipc_mutex_close(ipc_mutex* m) {
    bool gone = false;
    if (m->fd >= 0) {
        ipc_mutex_release(m);
        if (!locked_elsewhere(m->fd, 0)) gone = unlink(m->path.c_str()) == 0;
        close(m->fd);
    }
    *m = ipc_mutex{};
    return gone;
}

// ---- semaphores ----------------------------------------------------------

namespace {

// Byte 1 of a semaphore's file, taken while it is set up, released or
// removed, so those steps of two processes never interleave.
bool guard_semaphore(int fd, bool take) {
    struct flock l {};
    l.l_type = take ? F_WRLCK : F_UNLCK;
    l.l_whence = SEEK_SET;
    l.l_start = 1;
    l.l_len = 1;
    while (fcntl(fd, take ? F_OFD_SETLKW : F_OFD_SETLK, &l) != 0) {
        if (errno != EINTR) return false;
    }
    return true;
}

// Whether fd is still the file at path: a holder that removed it between
// our open and our guard leaves us an orphan to open again.
bool still_named(int fd, const std::string& path) {
    struct stat a, b;
    return fstat(fd, &a) == 0 && stat(path.c_str(), &b) == 0 && a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

int attach_semaphore(ipc_semaphore* s, std::string_view name, bool create, int32_t initial, int32_t maximum,
                     bool* existed) {
    *s = ipc_semaphore{};
    if (create && (maximum < 1 || initial < 0 || initial > maximum)) return EINVAL;
    std::string path;
    if (int e = object_path(name, &path)) return e;
    path += ".sem";  // apart from a mutex or event of the same name
    for (int attempt = 0;; ++attempt) {
        int fd = open(path.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW | (create ? O_CREAT : 0), 0600);
        if (fd < 0) return errno;
        int e = check_own(fd, false);
        if (!e && !guard_semaphore(fd, true)) e = errno;
        if (e) {
            close(fd);
            return e;
        }
        if (!still_named(fd, path)) {
            close(fd);
            if (attempt < 3) continue;
            return EAGAIN;
        }
        bool held = locked_elsewhere(fd, 0);
        // The kernel semaphore is named for the file that guards it, not
        // for the object's name alone: objects of one name in two folders
        // are two objects, and one folder's holders never remove or
        // replace the other's semaphore.
        struct stat st;
        if (fstat(fd, &st) != 0) {
            e = errno;
            close(fd);
            return e;
        }
        std::string sname = "/zvk-";
        sname += std::to_string(geteuid());
        sname += "-sem-";
        sname += std::to_string(uint64_t(st.st_dev));
        sname += '-';
        sname += std::to_string(uint64_t(st.st_ino));
        sem_t* sem = SEM_FAILED;
        int32_t max = 0;
        if (!held && !create) {
            e = ENOENT;  // left behind by holders that have all gone
        } else if (!lock_byte(fd, F_RDLCK, 0)) {
            e = errno;
        } else if (!held) {
            // A fresh semaphore: whatever a dead holder left is dropped.
            sem_unlink(sname.c_str());
            errno = 0;
            sem = sem_open(sname.c_str(), O_CREAT | O_EXCL, 0600, unsigned(initial));
            max = maximum;
            if (sem == SEM_FAILED || ftruncate(fd, 0) != 0 || pwrite(fd, &max, sizeof max, 0) != sizeof max)
                e = errno ? errno : EIO;
        } else {
            sem = sem_open(sname.c_str(), 0);
            if (sem == SEM_FAILED || pread(fd, &max, sizeof max, 0) != sizeof max || max < 1)
                e = sem == SEM_FAILED ? errno : EINVAL;
        }
        guard_semaphore(fd, false);
        if (e) {
            if (sem != SEM_FAILED) sem_close(sem);
            close(fd);
            return e;
        }
        s->fd = fd;
        s->sem = sem;
        s->maximum = max;
        s->path = std::move(path);
        s->sem_name = std::move(sname);
        if (existed) *existed = held;
        return 0;
    }
}

}  // namespace

int ipc_semaphore_create(ipc_semaphore* s, std::string_view name, int32_t initial, int32_t maximum,
                         bool* existed) {
    return attach_semaphore(s, name, true, initial, maximum, existed);
}

int ipc_semaphore_open(ipc_semaphore* s, std::string_view name) {
    return attach_semaphore(s, name, false, 0, 0, nullptr);
}

bool ipc_semaphore_try(ipc_semaphore* s) {
    if (!s->sem) return false;
    for (;;) {
        if (sem_trywait(static_cast<sem_t*>(s->sem)) == 0) return true;
        if (errno != EINTR) return false;
    }
}

bool ipc_semaphore_release(ipc_semaphore* s) {
    if (!s->sem || !guard_semaphore(s->fd, true)) return false;
    int value = 0;
    bool posted = sem_getvalue(static_cast<sem_t*>(s->sem), &value) == 0 && value < s->maximum &&
                  sem_post(static_cast<sem_t*>(s->sem)) == 0;
    guard_semaphore(s->fd, false);
    return posted;
}

bool ipc_semaphore_close(ipc_semaphore* s) {
    bool gone = false;
    if (s->sem) sem_close(static_cast<sem_t*>(s->sem));
    if (s->fd >= 0) {
        if (guard_semaphore(s->fd, true)) {
            if (!locked_elsewhere(s->fd, 0)) {
                sem_unlink(s->sem_name.c_str());
                gone = unlink(s->path.c_str()) == 0;
            }
            guard_semaphore(s->fd, false);
        }
        close(s->fd);
    }
    *s = ipc_semaphore{};
    return gone;
}

// ---- events -------------------------------------------------------------

namespace {

int open_fifo(ipc_event* e, std::string_view name, bool create) {
    *e = ipc_event{};
    std::string path;
    if (int err = object_path(name, &path)) return err;
    if (create && mkfifo(path.c_str(), 0600) != 0 && errno != EEXIST) return errno;
    // Read and write on one descriptor: opening never blocks and the FIFO
    // never reports a hang-up while this handle lives.
    int fd = open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return errno;
    if (int err = check_own(fd, true)) {
        close(fd);
        return err;
    }
    e->fd = fd;
    e->path = std::move(path);
    return 0;
}

}  // namespace

int ipc_event_create(ipc_event* e, std::string_view name) {
    int err = open_fifo(e, name, true);
    if (!err) ipc_event_take(*e);  // a fresh event is not signalled
    return err;
}

int ipc_event_open(ipc_event* e, std::string_view name) { return open_fifo(e, name, false); }

void ipc_event_signal(const ipc_event& e) {
    if (e.fd < 0) return;
    char c = 1;
    // A full FIFO is signalled already.
    ssize_t r = write(e.fd, &c, 1);
    (void)r;
}

bool ipc_event_take(const ipc_event& e) {
    if (e.fd < 0) return false;
    char buf[64];
    bool any = false;
    for (;;) {
        ssize_t r = read(e.fd, buf, sizeof buf);
        if (r > 0) {
            any = true;
            continue;
        }
        if (r < 0 && errno == EINTR) continue;
        return any;
    }
}

bool ipc_event_wait(const ipc_event& e, int timeout_ms) {
    if (e.fd < 0) return false;
    for (;;) {
        if (ipc_event_take(e)) return true;
        struct pollfd p {
            e.fd, POLLIN, 0
        };
        int r = poll(&p, 1, timeout_ms);
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) return false;
    }
}

void ipc_event_close(ipc_event* e, bool remove) {
    if (e->fd >= 0) {
        if (remove) unlink(e->path.c_str());
        close(e->fd);
    }
    *e = ipc_event{};
}

}  // namespace zvk
