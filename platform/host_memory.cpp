// Host memory on POSIX: low anonymous mappings and the readability probe.
#include "platform/host_memory.h"

#include <cstdint>
#include <mutex>
#include <sys/mman.h>
#include <unistd.h>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#define ZVK_LSAN_ROOTS 1
#endif

namespace zvk {

namespace {
constexpr uint64_t kAddrLimit = uint64_t(1) << 32;

[[maybe_unused]] bool below_4g(const void* p, size_t n) {
    auto a = reinterpret_cast<uintptr_t>(p);
    return a != 0 && (a & 7) == 0 && uint64_t(a) + n <= kAddrLimit;
}
}  // namespace

namespace {

// One fresh low mapping of len bytes (a multiple of the page size), or null.
void* map_low(size_t len, int extra_flags) {
#ifdef MAP_32BIT
    void* p = mmap(nullptr, len, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_32BIT | extra_flags, -1, 0);
    if (p == MAP_FAILED) return nullptr;
#else
    void* hint = reinterpret_cast<void*>(uintptr_t(0x40000000));
    void* p = mmap(hint, len, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | extra_flags, -1, 0);
    if (p == MAP_FAILED) return nullptr;
    if (!below_4g(p, len)) {
        munmap(p, len);
        return nullptr;
    }
#endif
    return p;
}

// Small requests (the pool's 8 KB chunks) are cut from an arena: a low
// region reserved a few dozen megabytes at a time, aligned to 2 MB and
// marked for huge pages where the kernel offers them.  A large symbol table
// touches its records in no order, and on 4 KB pages nearly every such
// touch also misses the address cache; on 2 MB pages few do.  The arena
// costs no memory until it is touched, and only one system call per
// region instead of one per chunk.
//
// The first 2 MB of the first region stay on 4 KB pages: they hold what
// every job allocates at start, a few dozen pages, and the first touch of a
// huge page has the kernel clear all 2 MB of it, which cost a short job
// more than the rest of its start.  A job that grows past them gets huge
// pages from there on.
constexpr size_t kArenaBytes = size_t(32) << 20;
constexpr size_t kArenaAlign = size_t(2) << 20;
constexpr size_t kArenaSmallPages = size_t(2) << 20;
constexpr size_t kArenaLargest = size_t(1) << 20;  // larger requests map their own

std::mutex arena_lock;
char* arena_next = nullptr;
char* arena_end = nullptr;
bool arena_first = true;

void* arena_take(size_t len) {
    std::lock_guard<std::mutex> hold(arena_lock);
    if (size_t(arena_end - arena_next) < len) {
        auto* region = static_cast<char*>(map_low(kArenaBytes + kArenaAlign, MAP_NORESERVE));
        if (!region) return nullptr;
        const auto a = reinterpret_cast<uintptr_t>(region);
        char* start = region + ((kArenaAlign - a % kArenaAlign) % kArenaAlign);
#ifdef MADV_HUGEPAGE
        const size_t small = arena_first ? kArenaSmallPages : 0;
        madvise(start + small, kArenaBytes - small, MADV_HUGEPAGE);
#endif
        arena_first = false;
        // What is left of the old region stays unused: never more than one
        // request's worth.
        arena_next = start;
        arena_end = start + kArenaBytes;
    }
    void* p = arena_next;
    arena_next += len;
    return p;
}

}  // namespace

void* host_alloc_low(size_t n) {
    size_t len = (n + size_t(getpagesize()) - 1) & ~(size_t(getpagesize()) - 1);
    if (len == 0 || len >= kAddrLimit) return nullptr;
    if (len <= kArenaLargest) {
        if (void* p = arena_take(len)) return p;
    }
    return map_low(len, 0);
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

// Zero pages hold tables whose records own heap memory (the node
// indexes); the leak checker of a sanitizer build does not look inside
// mappings of our own, so each one is shown to it as a place that holds
// pointers.
void* host_alloc_zeroed(size_t n) {
    if (n == 0) n = 1;
    void* p = mmap(nullptr, n, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) return nullptr;
#ifdef ZVK_LSAN_ROOTS
    __lsan_register_root_region(p, n);
#endif
    return p;
}

void host_free_zeroed(void* p, size_t n) {
    if (!p) return;
    if (n == 0) n = 1;
#ifdef ZVK_LSAN_ROOTS
    __lsan_unregister_root_region(p, n);
#endif
    munmap(p, n);
}

}  // namespace zvk
