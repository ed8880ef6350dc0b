// Threads with a stack of a chosen size, on POSIX threads.
#include "platform/host_thread.h"

#include <csignal>
#include <exception>
#include <initializer_list>
#include <malloc.h>
#include <pthread.h>
#include <sys/mman.h>
#include <unistd.h>

#include "platform/host_memory.h"

namespace zvk {

namespace {

thread_local size_t t_stack_size = 0;

struct thread_start {
    void (*fn)(void*);
    void* arg;
    size_t stack;
    std::exception_ptr thrown;
};

// The top of a thread's stack holds the thread library's record of the
// thread and its thread-local storage, and every start runs a few frames
// deep below them: made present in one call with the mapping, not a fault
// a page.
constexpr size_t kStackTopPopulated = 32 * 1024;

// A stack of our own mapping: a guard page below it, its top made present.
// The thread library neither keeps it for a later thread nor gives its
// pages back page range by page range when the thread ends; it goes whole
// when the thread has been joined.
struct own_stack {
    char* base = nullptr;  // the mapping, guard page first
    size_t len = 0;

    bool map(size_t usable) {
        const size_t page = size_t(getpagesize());
        usable = (usable + page - 1) & ~(page - 1);
        len = usable + page;
        void* m = mmap(nullptr, len, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1, 0);
        if (m == MAP_FAILED) return false;
        base = static_cast<char*>(m);
        if (mprotect(base, page, PROT_NONE) != 0) {
            unmap();
            return false;
        }
        const size_t top = usable < kStackTopPopulated * 4 ? 0 : kStackTopPopulated;
        host_populate(base + len - top, top);
        return true;
    }
    void unmap() {
        if (base) munmap(base, len);
        base = nullptr;
    }
    char* low() const { return base + size_t(getpagesize()); }
    size_t usable() const { return len - size_t(getpagesize()); }
};

void* thread_main(void* p) {
    auto* s = static_cast<thread_start*>(p);
    t_stack_size = s->stack;
    try {
        s->fn(s->arg);
    } catch (...) {
        s->thrown = std::current_exception();
    }
    return nullptr;
}

// The signals a process gets from outside; the synchronous ones (faults,
// traps, abort) stay with the thread that causes them.
void async_signals(sigset_t* set) {
    sigfillset(set);
    for (int s : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGABRT, SIGSYS}) sigdelset(set, s);
}

}  // namespace

bool host_run_on_thread(size_t stack_bytes, void (*fn)(void*), void* arg) {
    pthread_attr_t attr;
    if (pthread_attr_init(&attr) != 0) return false;
    if (stack_bytes < size_t(PTHREAD_STACK_MIN)) stack_bytes = size_t(PTHREAD_STACK_MIN);
    own_stack stack;
    bool ok = stack.map(stack_bytes) && pthread_attr_setstack(&attr, stack.low(), stack.usable()) == 0;
    thread_start start{fn, arg, stack_bytes, nullptr};
    // The caller only waits while the thread runs, so the thread allocates
    // from the process's one heap: a heap of its own would cost a
    // reservation of 64 MB, its trimming and fresh pages at every start.
#ifdef M_ARENA_MAX
    mallopt(M_ARENA_MAX, 1);
#endif
    pthread_t tid;
    ok = ok && pthread_create(&tid, &attr, thread_main, &start) == 0;
    pthread_attr_destroy(&attr);
    if (!ok) {
        stack.unmap();
        return false;
    }
    sigset_t block, saved;
    async_signals(&block);
    pthread_sigmask(SIG_BLOCK, &block, &saved);
    pthread_join(tid, nullptr);
    pthread_sigmask(SIG_SETMASK, &saved, nullptr);
    stack.unmap();
    if (start.thrown) std::rethrow_exception(start.thrown);
    return true;
}

size_t host_thread_stack_size() { return t_stack_size; }

}  // namespace zvk
