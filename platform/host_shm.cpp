// Named shared memory on POSIX (shm_open and mmap).
#include "platform/host_shm.h"

#include <cerrno>
#include <fcntl.h>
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

shm_file host_shm_file_attach(const char* path, size_t size) {
    shm_file f;
    int fd = open(path, O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        f.err = errno;
        return f;
    }
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != geteuid()) {
        f.err = errno ? errno : EACCES;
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

}  // namespace zvk
