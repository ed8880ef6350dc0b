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
int host_run(const char* command, bool shell, bool wait, int* err, bool detached = false);

// This process's id.
int host_pid();

// Whether a process of that id exists (false for ids below 1).
bool host_pid_alive(int pid);

// The soft limit of the main thread's stack in bytes; 0 when it is
// unlimited or cannot be read.
size_t host_stack_limit();

}  // namespace zvk
