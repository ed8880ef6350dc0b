// Threads with a stack of a chosen size, on POSIX threads.
#include "platform/host_thread.h"

#include <csignal>
#include <exception>
#include <initializer_list>
#include <malloc.h>
#include <pthread.h>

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

constexpr size_t kStackTopPopulated = 16 * 1024;

void* thread_main(void* p) {
    auto* s = static_cast<thread_start*>(p);
    t_stack_size = s->stack;
    // Every start runs a few frames deep into the fresh stack: its top
    // pages made present in one call, not a fault each.
    char here;
    const size_t top = s->stack < kStackTopPopulated * 4 ? 0 : kStackTopPopulated;
    host_populate(&here - top, top);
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
    bool ok = pthread_attr_setstacksize(&attr, stack_bytes) == 0;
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
    if (!ok) return false;
    sigset_t block, saved;
    async_signals(&block);
    pthread_sigmask(SIG_BLOCK, &block, &saved);
    pthread_join(tid, nullptr);
    pthread_sigmask(SIG_SETMASK, &saved, nullptr);
    if (start.thrown) std::rethrow_exception(start.thrown);
    return true;
}

size_t host_thread_stack_size() { return t_stack_size; }

}  // namespace zvk
