// Named shared memory on POSIX (shm_open and mmap).
#include "platform/host_shm.h"

#include <cerrno>
#include <fcntl.h>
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

}  // namespace zvk
