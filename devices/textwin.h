// Text windows over a terminal: the window screen that the ZWINTERM
// controls open on a terminal-class device, and the output filters the
// device layer uses while a screen is open.  Inside devices/ only (and
// its tests).
#pragma once
#include <cstddef>
#include <cstdint>

#include "base/mval.h"
#include "devices/io.h"

namespace zvk {

// The control numbers the window screen uses (the numbered name table of
// the mnemonic spaces).
namespace twctl {
enum : int {
    DL = 19, ED = 22, EL = 24, IL = 32, SGR = 42, CUP = 13, Q_DR = 54, Q_NC = 55,
    Q_RM = 81, Q_SM = 83,
    WOPEN = 56, WUSE, WCLOSE, WMOVE, WSCRON, WSCROFF, WDSP, WUNDSP, WCMD, WCML, WWR, WSC,
    WGETCW, WBSGR, WT, WTSGR, INIT, END, WREFRESH, WDSGR, WCSGR, CUR, WOTHO,
    WOTHOI = 85, ZXYMODE = 127,
};
}  // namespace twctl

// Status values of the window operations (the device's status word).
enum : int {
    kTwOk = 0,
    kTwExists = 1,     // window number already in use
    kTwBadArg = 2,     // bad argument, or a window that does not fit
    kTwNoWindow = 3,   // no such window, or no current window
    kTwNoScreen = 4,   // no window screen on this device
    kTwNoCaps = 5,     // the sequence builder does not answer what the screen needs
    kTwNoBuilder = 6,  // a space without a sequence builder, or a bad name length
};

// A window operation of control k with its n arguments on terminal d:
// the status it leaves, or -1 when k is not a window operation (WOTHO,
// WOTHOI).  The bytes it produces are written through the device's
// low-level write slot, and $X/$Y follow the current window's cursor.
int twin_control(devrec* d, int k, const mval* args, int n);
// Whether d has a window screen opened over the X3.64 space: then DL and
// IL act inside the current window and other controls go to the terminal.
bool twin_over_x364(const devrec* d);
// DL or IL (insert true) inside the current window: the status.
int twin_lines(devrec* d, bool insert, const mval* args, int n);
// A control sent to the terminal past the screen moved the terminal's
// cursor: the screen forgets where it is.
void twin_cursor_lost(devrec* d);

// The output filters of the device layer while d has a screen: text,
// READ echo, new line (0) and new page (1), WRITE *c and ?n.
void twin_wstr(devrec* d, const char* p, size_t n);
void twin_echo(devrec* d, const mval* v);
// READ's erase inside the current window: the cursor moves back over count
// cells (to the end of the line above when the echo had wrapped), which
// become blank.
void twin_rubout(devrec* d, int count);
void twin_fmt(devrec* d, int code);
void twin_wchar(devrec* d, int code);
void twin_wtab(devrec* d, int column);
// Whether d has a window screen open.
bool twin_has_screen(const devrec* d);
// A cell of the screen's virtual image: its character and attribute;
// false without a screen or off the screen.
bool twin_peek(const devrec* d, int row, int column, uint8_t* ch, uint16_t* attr);
// CLOSE of the device: the terminal is restored (cursor to the bottom
// line, attributes reset, cursor on) and the screen freed.
void twin_close(devrec* d);

// The sequence builder of a mnemonic space, or null when it has none.
using seq_builder = int (*)(int k, char* out, size_t* len, const mval* args, int nargs, int* x,
                            int* y, int saved[2]);
seq_builder mnem_builder(const mnemsp* space);

}  // namespace zvk
