// The front end as the engine sees it: command-line words, the message
// pump, waits and wake-ups, and the request to quit.  The program's front
// end (the shell) installs its implementation before the engine starts;
// until then, and in programs without one, a console default serves.
#pragma once

namespace zvk {

struct GuiBridge {
    // Splits the command line into argv: with fill 0 it only counts (the
    // word count into *argc; returns the bytes the words need), with fill 1
    // it writes the words into buffer and their pointers, then a null, into
    // argv.  Word 0 is the program's name.
    int (*build_argv)(int fill, int* argc, char** argv, char* buffer);
    // The front end's part of the engine's start-up; returns non-zero.
    int (*engine_startup)();
    // Whether the program was started to serve automation clients.
    int (*is_automation_start)();
    // Called once every time slice of the engine thread: must be cheap.
    void (*pump_messages)(int flags);
    // Waits until wake is called (from any thread).
    void (*wait_for_wake)();
    void (*wake)();
    // Waits whole seconds, stopping early when *stop becomes non-zero;
    // returns the seconds not waited.
    int (*timed_wait)(int seconds, volatile int* stop);
    // Ends the program with the code; does not return to the caller.
    void (*quit)(int code);
    // A device I/O thread's wake-up (serial ports): as wake, and it also
    // ends a timed wait, so that device input ends a HANG.  Any thread.
    void (*wake_from_io)();
    // The network transport's wait while a socket call would block: runs
    // the pump while it watches fd (events: 1 readable, 2 writable) for at
    // most timeout_ms; returns earlier when fd is ready or a wake-up came.
    void (*transport_wait)(int fd, int events, int timeout_ms);
    // Ends a transport wait, from any thread.
    void (*transport_wake)();
    // The console job has ended with the code: the front end closes its
    // windows, keeps the code for the program's end and returns; the engine
    // then returns from eng_main.  (quit ends the program from anywhere by
    // the exit exception, whose unwinding through both threads costs a
    // start measurably.)
    void (*end)(int code);
};

// The bridge in force.  The engine calls through it directly.
extern GuiBridge gui_bridge;

// Installs a front end's bridge (every member set); returns the one before.
GuiBridge gui_bridge_install(const GuiBridge& bridge);

// The console default: argv is the program name alone, no automation
// start, the pump does nothing, the waits use the wake-up pipe, and quit
// exits the process.
const GuiBridge& gui_bridge_default();

}  // namespace zvk
