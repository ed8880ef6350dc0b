// Device-independent I/O of M commands and the device table.  This holds
// the principal console device (device 1) of the console job; the other
// device kinds join the table as their drivers are built.
#pragma once
#include <cstddef>
#include <cstdint>
#include "base/mval.h"

namespace zvk {

constexpr int kDeviceCount = 65;

struct devrec {
    uint16_t number;
    uint16_t cls;            // device class (2 terminal family)
    char hostname[64];
    uint16_t x, y;           // $X and $Y
    uint8_t keylen;          // $KEY: length and at most 31 characters
    char key[32];
    uint16_t lineparm;       // COM line parameter word
    bool open;
    bool breakpending;
    uint16_t owner;          // owning job slot, 0 = none
    uint16_t jobflags;       // job-side state flags
};

extern devrec* dev_table[kDeviceCount + 1];

void dev_table_init();
devrec* dev_get(int number);

// Start-up messages: whether the principal terminal is open, and writing a
// message on it ("\n" written as "\r\n" on a terminal).
bool principal_open();
void principal_message(const char* text, size_t len);
// Shows the held start-up messages once the terminal is open; at the exit
// of the program they are shown on the console whatever its state.
void mterm_flush_held(bool at_exit = false);

// Operations on the current device.
int io_use(int devno, int mode, int flag);
int io_open(int devno, int flag);
int io_close(int devno, int flag);
void io_closeall();
void io_wstr(const mval* v);
void io_wtext(const char* p, size_t n);
void io_wnl();
void io_wff();
void io_wtab(int column);
void io_wchar(int code);
void io_rdprep();
// READ into v: v->len on entry 0xFFFF = a line, 0 = one character (READ *),
// n = n characters.  timeout in seconds, -1 none.  Sets $TEST with a
// time-out.  Leaves a string (or an integer for READ *) in v.
void io_read(mval* v, int timeout);
int io_devstat(int code, int value);

// Interrupt request from the console (Ctrl-C); consumed by the executor.
void io_note_interrupt();

// Set by the engine's scheduler.  io_intr_hook receives a device's Ctrl-C
// request (it may be called from a signal handler); io_intr_raise_hook
// turns a pending interrupt into an M error during a READ.
extern void (*io_intr_hook)(devrec* dev);
extern void (*io_intr_raise_hook)();
// Receives the loss of the principal device (hang-up or a request to end
// the process); may be called from a signal handler.
extern void (*io_gone_hook)();

}  // namespace zvk
