// Host memory on POSIX: low anonymous mappings and the readability probe.
#include "platform/host_memory.h"

#include <cstdint>
#include <sys/mman.h>
#include <unistd.h>

namespace zvk {

namespace {
constexpr uint64_t kAddrLimit = uint64_t(1) << 32;

[[maybe_unused]] bool below_4g(const void* p, size_t n) {
    auto a = reinterpret_cast<uintptr_t>(p);
    return a != 0 && (a & 7) == 0 && uint64_t(a) + n <= kAddrLimit;
}
}  // namespace

void* host_alloc_low(size_t n) {
    size_t len = (n + size_t(getpagesize()) - 1) & ~(size_t(getpagesize()) - 1);
    if (len == 0 || len >= kAddrLimit) return nullptr;
#ifdef MAP_32BIT
    void* p = mmap(nullptr, len, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_32BIT, -1, 0);
    if (p == MAP_FAILED) return nullptr;
#else
    void* hint = reinterpret_cast<void*>(uintptr_t(0x40000000));
    void* p = mmap(hint, len, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) return nullptr;
    if (!below_4g(p, len)) {
        munmap(p, len);
        return nullptr;
    }
#endif
    return p;
}

bool host_readable(const void* p, size_t n) {
    // Writing from the address into a pipe makes the kernel read it: EFAULT
    // instead of a fault in the process.  Without a pipe the range is
    // taken as readable, as there is no way to tell.
    int fds[2];
    if (pipe(fds) != 0) return true;
    const char* first = static_cast<const char*>(p);
    const char* last = first + n - 1;
    bool bad = write(fds[1], first, 1) != 1 || write(fds[1], last, 1) != 1;
    close(fds[0]);
    close(fds[1]);
    return !bad;
}

}  // namespace zvk
