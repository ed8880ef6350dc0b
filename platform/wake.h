// The engine thread's wake-up: a flag and a pipe that any thread (or a
// signal handler) may set, and the waits that watch them.
#pragma once

namespace zvk {

// Marks a wake-up and makes the pipe readable.  Any thread; async-signal-safe.
void wake_post();

// Takes a posted wake-up: clears the flag and empties the pipe; false when
// none was posted.
bool wake_take();

// Waits up to timeout_ms for the pipe to become readable (a wake-up may
// come before the wait: the flag stays for wake_take).
void wake_poll(int timeout_ms);

// Waits up to timeout_ms for the pipe or for fd (events: 1 readable, 2
// writable); returns the events of fd that are ready (error and hang-up
// count as both), 0 when none.  A posted wake-up ends the wait early.
int wake_poll_fd(int fd, int events, int timeout_ms);

// Waits up to timeout_ms for the pipe or for one of the n descriptors to
// become readable (error and hang-up count); returns the index of the
// first ready one, -1 when none is.  A posted wake-up ends the wait early.
int wake_poll_readable(const int* fds, int n, int timeout_ms);

// Waits `seconds` whole seconds in 100 ms steps, each step emptying the
// pipe; stops early when *stop (may be null) becomes non-zero.  Returns the
// seconds not waited (0 for seconds <= 0).
int wake_timed_wait(int seconds, volatile int* stop);

// Work that every wait serves while nothing else comes, such as the data
// exchange's sockets: set by the layer that owns the work (null when
// none), run between the steps of each wait and at the time slice's pass
// of a job without windows.  It must not block.
extern void (*wake_idle_hook)();
inline void wake_idle() {
    if (wake_idle_hook != nullptr) wake_idle_hook();
}

}  // namespace zvk
