// Threads with a stack of a chosen size.  The engine runs its M levels on
// such a thread, so that how deep a job may recurse depends on its own
// settings and not on how the process was started (the main thread's stack
// limit, or a sanitizer's larger frames).
#pragma once
#include <cstddef>

namespace zvk {

// Runs fn(arg) on a new thread with a stack of at least stack_bytes and
// waits for it to end.  While it waits, the calling thread blocks the
// asynchronous signals (interrupt, hang-up, termination and the like), so
// that they are taken on the new thread: a read blocked there returns
// EINTR as it would on the main thread.  Whatever fn throws is thrown again
// on the calling thread.  Returns false, without running fn, when the
// thread cannot be made.
bool host_run_on_thread(size_t stack_bytes, void (*fn)(void*), void* arg);

// The stack size host_run_on_thread gave the calling thread; 0 on any other
// thread.
size_t host_thread_stack_size();

}  // namespace zvk
