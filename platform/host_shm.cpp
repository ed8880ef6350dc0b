// Named shared memory on POSIX (shm_open and mmap).
#include "platform/host_shm.h"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <string>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zvk {

shm_view host_shm_create(const char* name, size_t size) {
    int fd = shm_open(name, O_RDWR | O_CREAT | O_EXCL, 0600);
    if (fd < 0 && errno == EEXIST && shm_unlink(name) == 0)
        fd = shm_open(name, O_RDWR | O_CREAT | O_EXCL, 0600);
    if (fd < 0) return {nullptr, errno, shm_failure::create};
    // The umask may have narrowed the mode; owner read and write are needed.
    if (fchmod(fd, 0600) != 0 || ftruncate(fd, off_t(size)) != 0) {
        int err = errno;
        close(fd);
        shm_unlink(name);
        return {nullptr, err, shm_failure::create};
    }
    void* view = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    int err = errno;
    close(fd);
    if (view == MAP_FAILED) {
        shm_unlink(name);
        return {nullptr, err, shm_failure::map};
    }
    return {view, 0, shm_failure::none};
}

bool host_shm_remove(const char* name) { return shm_unlink(name) == 0; }

int host_shm_remove_orphans(const char* prefix) {
    // The host keeps the named objects as files of this folder.
    const char* folder = "/dev/shm";
    if (prefix[0] == '/') ++prefix;
    const size_t plen = std::strlen(prefix);
    DIR* d = opendir(folder);
    if (!d) return 0;
    int removed = 0;
    const pid_t self = getpid();
    while (struct dirent* e = readdir(d)) {
        const char* name = e->d_name;
        if (std::strncmp(name, prefix, plen) != 0) continue;
        const char* digits = name + plen;
        long long pid = 0;
        const char* p = digits;
        for (; *p >= '0' && *p <= '9' && pid <= INT32_MAX; ++p) pid = pid * 10 + (*p - '0');
        if (p == digits || *p != '\0' || pid < 1 || pid > INT32_MAX || pid == self) continue;
        struct stat st;
        if (fstatat(dirfd(d), name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode) ||
            st.st_uid != geteuid())
            continue;
        // Only a process that is certainly gone: one of another user
        // answers EPERM, and it still lives.
        if (kill(pid_t(pid), 0) == 0 || errno != ESRCH) continue;
        std::string shm_name = std::string("/") + name;
        if (shm_unlink(shm_name.c_str()) == 0) ++removed;
    }
    closedir(d);
    return removed;
}

namespace {

const char* refusal_of(const struct stat& st) {
    if (S_ISLNK(st.st_mode)) return "is a symbolic link";
    if (!S_ISREG(st.st_mode)) return "is not a regular file";
    if (st.st_uid != geteuid()) return "belongs to another user";
    return nullptr;
}

}  // namespace

const char* host_shm_file_refusal(const char* path) {
    struct stat st;
    if (lstat(path, &st) != 0) return nullptr;
    return refusal_of(st);
}

shm_file host_shm_file_attach(const char* path, size_t size) {
    shm_file f;
    int fd = open(path, O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        f.err = errno;
        // What lies there says why better than the open's errno (a link
        // gives ELOOP, another user's file EACCES).
        f.why = host_shm_file_refusal(path);
        return f;
    }
    struct stat st;
    if (fstat(fd, &st) != 0) {
        f.err = errno;
        close(fd);
        return f;
    }
    if (const char* why = refusal_of(st)) {
        f.err = EACCES;
        f.why = why;
        close(fd);
        return f;
    }
    if ((st.st_mode & 0777) != 0600 && fchmod(fd, 0600) != 0) {
        f.err = errno;
        close(fd);
        return f;
    }
    // Growing is the same for every process that races here: the new bytes
    // read as zeros.
    if (size_t(st.st_size) < size && ftruncate(fd, off_t(size)) != 0) {
        f.err = errno;
        close(fd);
        return f;
    }
    void* view = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (view == MAP_FAILED) {
        f.err = errno;
        close(fd);
        return f;
    }
    f.view = view;
    f.fd = fd;
    f.size = size;
    return f;
}

void host_shm_file_detach(shm_file* f) {
    if (f->view) munmap(f->view, f->size);
    if (f->fd >= 0) close(f->fd);
    *f = shm_file{};
}

bool host_shm_file_lock(const shm_file& f) {
    if (f.fd < 0) return false;
    for (;;) {
        if (flock(f.fd, LOCK_EX) == 0) return true;
        if (errno != EINTR) return false;
    }
}

void host_shm_file_unlock(const shm_file& f) {
    if (f.fd >= 0) flock(f.fd, LOCK_UN);
}

namespace {

// The mutex's bytes: a word saying it was made, then the mutex.
constexpr uint32_t kMutexMade = 0x584D4B5Au;
struct shm_mutex {
    uint32_t made;
    uint32_t pad;
    pthread_mutex_t mu;
};
static_assert(sizeof(shm_mutex) <= kShmMutexBytes);

}  // namespace

bool host_shm_mutex_ready(const shm_file& f, void* at) {
    auto* m = static_cast<shm_mutex*>(at);
    if (!host_shm_file_lock(f)) return false;
    bool ok = true;
    if (__atomic_load_n(&m->made, __ATOMIC_ACQUIRE) != kMutexMade) {
        pthread_mutexattr_t attr;
        ok = pthread_mutexattr_init(&attr) == 0;
        if (ok) {
            ok = pthread_mutexattr_setpshared(&attr, PTHREAD_PROCESS_SHARED) == 0 &&
                 pthread_mutexattr_setrobust(&attr, PTHREAD_MUTEX_ROBUST) == 0 &&
                 pthread_mutex_init(&m->mu, &attr) == 0;
            pthread_mutexattr_destroy(&attr);
        }
        if (ok) __atomic_store_n(&m->made, kMutexMade, __ATOMIC_RELEASE);
    }
    host_shm_file_unlock(f);
    return ok;
}

shm_lock host_shm_mutex_lock(void* at) {
    auto* m = static_cast<shm_mutex*>(at);
    if (__atomic_load_n(&m->made, __ATOMIC_ACQUIRE) != kMutexMade) return shm_lock::failed;
    int rc = pthread_mutex_lock(&m->mu);
    if (rc == 0) return shm_lock::taken;
    if (rc == EOWNERDEAD) {
        // The holder died inside: the mutex is made usable again and the
        // caller checks what it guards.
        pthread_mutex_consistent(&m->mu);
        return shm_lock::holder_died;
    }
    return shm_lock::failed;
}

void host_shm_mutex_unlock(void* at) { pthread_mutex_unlock(&static_cast<shm_mutex*>(at)->mu); }

}  // namespace zvk
