// The process's own terminal (or standard input and output when they are
// not a terminal).  A terminal is put in raw mode: our terminal driver does
// its own echo and line editing; Ctrl-C stays a signal and requests an
// interrupt (the terminal does not flush on it: the handler decides),
// except while a READ takes it as data.
#pragma once
#include <cstddef>

namespace zvk {

void console_init();     // raw mode when standard input is a terminal
void console_restore();  // put the terminal back as it was
void console_suspend();  // normal mode while another program uses the terminal
void console_resume();   // raw mode again after console_suspend
bool console_is_tty();
int console_erase_char();  // the terminal's VERASE, or 127 when none

// Writes bytes to standard output (unbuffered).
void console_write(const char* p, size_t n);

// Reads one byte: the byte, -1 on time-out, -2 at end of input, -3 when
// interrupted by a signal.  timeout_ms < 0 waits for ever.
int console_read_byte(int timeout_ms);
// As the window's read_byte_counted; -4 when no window counts the time.
int console_read_byte_counted(int* timeout_ms);

// Drops input typed ahead: what is buffered here and in the terminal.
void console_drop_input();
// The same from a signal handler: the terminal's queue at once, what is
// buffered here at the next read.
void console_drop_input_async();

// Whether Ctrl-C raises SIGINT (the default) or is read as the byte 3
// where it was typed.  Does nothing on a pipe.
void console_set_intr_key(bool signal);
// From the SIGINT handler: a Ctrl-C that was not taken as an interrupt;
// on a terminal it is read as the byte 3 after what is buffered.
void console_push_ctrl_c();

// Waits for one key (start-up failure messages).
void console_wait_key();

// Called from the SIGINT handler; set by the engine to request an interrupt.
using console_intr_fn = void (*)();
void console_set_interrupt_handler(console_intr_fn fn);

// Called from the SIGHUP and SIGTERM handlers: the terminal has gone or the
// process is asked to end; the engine ends the job in order, writing back
// what it holds.
void console_set_hangup_handler(console_intr_fn fn);

// A window can stand in for the terminal (the terminal window of device 1):
// output goes to it and input comes from it, while the signals stay as
// they are.  Attached before console_init, the terminal is left in its
// normal mode; detached again (the window could not be made), the terminal
// gets the raw mode console_init would have given it.
struct console_window {
    void (*write)(const char* p, size_t n);
    // As console_read_byte: the byte, -1 time-out, -2 end, -3 woken early.
    int (*read_byte)(int timeout_ms);
    void (*drop_input)();
    // A READ's time-out counted by the window's own timer: waits a while
    // (one pass of the window's events at most) for a byte within
    // *timeout_ms (> 0) and leaves there what is left of it, 0 when it
    // ran out.  The byte, -1 time-out, -2 end, -3 not yet (ask again with
    // what is left: a call with the same value goes on with the same
    // timer), -4 the window cannot count it (the host's clock counts).
    int (*read_byte_counted)(int* timeout_ms);
};
void console_attach_window(const console_window* window);
void console_detach_window();
bool console_has_window();
// The window's Ctrl-C, handled as the terminal's SIGINT is: 0 when the job
// took it as an interrupt, 1 when the key is to be read as the byte 3.
int console_window_interrupt();
// The window's close: handled as the terminal's hang-up.
void console_window_hang_up();

}  // namespace zvk
