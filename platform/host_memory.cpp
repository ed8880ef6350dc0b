// Host memory on POSIX: low anonymous mappings, the readability probe and
// pre-faulting.
#include "platform/host_memory.h"

#include <cstdint>
#include <cstdlib>
#include <link.h>
#include <malloc.h>
#include <mutex>
#include <sys/mman.h>
#include <unistd.h>

// The mapping calls of Linux 5.14, named here for older headers.
#ifndef MADV_POPULATE_READ
#define MADV_POPULATE_READ 22
#endif
#ifndef MADV_POPULATE_WRITE
#define MADV_POPULATE_WRITE 23
#endif

// The end of the code a program's start runs, where its link lays that code
// out first (zvkgui: programs/zvkgui/startup.order).  A program that
// defines none has its code in no such order.
extern "C" __attribute__((weak)) void zvk_startup_code_end();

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
// every job allocates at start, about a dozen pages, each made present in
// one call with its neighbours as it is handed out.  Measured on a host
// with shadow page tables, the first touch of a huge page (the kernel
// clears all 2 MB of it) cost about what those dozen small pages cost made
// present in bulk (0.1 ms either way, both far below a dozen traps, which
// cost 0.2 ms and more), so the small pages stay, and a job that grows past
// them gets huge pages from there on.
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

namespace {

// Under the C library's default threshold (128 KB) for a block of its own
// mapping.
constexpr size_t kHeapGrowth = 120 * 1024;

uintptr_t page_down(uintptr_t a) { return a & ~(uintptr_t(getpagesize()) - 1); }
uintptr_t page_up(uintptr_t a) { return page_down(a + uintptr_t(getpagesize()) - 1); }

void populate_range(uintptr_t start, uintptr_t end, int advice) {
    start = page_down(start);
    end = page_up(end);
    if (end > start) madvise(reinterpret_cast<void*>(start), end - start, advice);
}

// The program's own code (read) and, past the part the loader made
// read-only after its relocations, its writable data and zero-initialised
// storage (write, so that each page is present and already its own copy
// when first stored to).  Of the code, where the link laid out the code
// the start runs first, only that front: the rest (most of it) is mapped
// as it is used, not at every start.  Only the program itself, the first
// object: the shared objects' pages are mostly mapped by the loader
// already, and mapping the rest of them cost as much as the faults it
// saved.
int populate_program_object(dl_phdr_info* info, size_t, void*) {
    uintptr_t relro_end = 0;
    for (int i = 0; i < info->dlpi_phnum; ++i) {
        const ElfW(Phdr)& ph = info->dlpi_phdr[i];
        if (ph.p_type == PT_GNU_RELRO) relro_end = info->dlpi_addr + ph.p_vaddr + ph.p_memsz;
    }
    for (int i = 0; i < info->dlpi_phnum; ++i) {
        const ElfW(Phdr)& ph = info->dlpi_phdr[i];
        if (ph.p_type != PT_LOAD) continue;
        uintptr_t start = info->dlpi_addr + ph.p_vaddr;
        uintptr_t end = start + ph.p_memsz;
        if (ph.p_flags & PF_X) {
            const auto front_end = reinterpret_cast<uintptr_t>(&zvk_startup_code_end);
            if (front_end > start && front_end < end) end = front_end;
            populate_range(start, end, MADV_POPULATE_READ);
        } else if (ph.p_flags & PF_W) {
            // A write to the read-only pages would fail the whole call.
            if (relro_end > start) start = page_up(relro_end);
            populate_range(start, end, MADV_POPULATE_WRITE);
        }
    }
    return 1;  // the program is the first object: stop there
}

}  // namespace

void host_populate(void* p, size_t n) {
    const auto a = reinterpret_cast<uintptr_t>(p);
    if (n) populate_range(a, a + n, MADV_POPULATE_WRITE);
}

void host_populate_program() {
    dl_iterate_phdr(populate_program_object, nullptr);
    // The heap as the C library has grown it so far (by the C++ runtime's
    // start), grown once more now: the registrations of main, the start's
    // tables and the routine code it loads fill it.  A block just under the
    // size the C library would map on its own grows the heap by its size and
    // the library's pad; freed, it leaves the pad at the top.  Made present
    // with the rest in one call, instead of a fault a page as the start
    // reaches them.
    // (Through a volatile pointer: the compiler drops a block that is
    // freed unused.)
    void* volatile grown_block = malloc(kHeapGrowth);
    free(grown_block);
    const auto top = reinterpret_cast<uintptr_t>(sbrk(0));
    const size_t grown = mallinfo2().arena;
    if (top != uintptr_t(-1) && grown && grown <= top) populate_range(top - grown, top, MADV_POPULATE_WRITE);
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
