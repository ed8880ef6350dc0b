// Host processes: starting host programs (through "/bin/sh -c" or directly,
// waiting for their end or not) and the facts about this process that the
// system asks for (its id, its stack limit).
#pragma once
#include <cstddef>

namespace zvk {

// Starts `command` (NUL-terminated).  With `shell` it is handed to
// /bin/sh -c, else it is split at blanks into the program and its
// arguments.  With `wait` the call returns the program's exit code (128 +
// the signal number when a signal ended it); otherwise the new process id.
// A program that cannot be started gives -1, and its host error number in
// *err (2 when it does not exist).  A detached program runs in a session
// of its own, without the terminal: its standard input is the null device
// and the terminal's signals do not reach it.
//
// A wait watches `stop` (null: none): once it is non-zero the wait ends
// and the call returns kHostRunStopped.  With `end_on_stop` the program is
// ended first (SIGTERM, then SIGKILL when it has not gone within a second);
// otherwise it is left running and collected by a later call.
// `serve` (null: none) runs at every step of the wait, at least every
// 50 ms: the caller's periodic work (the job's wait service, which makes
// its updates durable), which must not wait for the program to end.
constexpr int kHostRunStopped = -2;
int host_run(const char* command, bool shell, bool wait, int* err, bool detached = false,
             const volatile int* stop = nullptr, bool end_on_stop = true, void (*serve)() = nullptr);

// Starts `command` (split at blanks into the program and its arguments,
// never through a shell) detached, in a session of its own, with `input`
// (n bytes, at most 4096) as its whole standard input and its output
// going to the null device.  The new process id, or -1 with the host
// error number in *err.
int host_spawn_fed(const char* command, const char* input, size_t n, int* err);

// This process's id.
int host_pid();

// Whether a process of that id exists (false for ids below 1).
bool host_pid_alive(int pid);

// The soft limit of the main thread's stack in bytes; 0 when it is
// unlimited or cannot be read.
size_t host_stack_limit();

}  // namespace zvk
