// What the drivers inside devices/ share: the terminal family's record and
// entries, the stand-in entries for slots a driver has no use for, and the
// services of the device-independent layer that drivers call.
#pragma once
#include <cstddef>
#include <cstdint>

#include "devices/io.h"

namespace zvk {

// ---- services of the device-independent layer --------------------------

// The running job's device fields; false when no job runs.
bool running_job_for_devices(io_job* out);
// A pending job interrupt during a wait becomes an M error (the
// scheduler's hook, or (6,0) when the job has interrupts enabled).
void io_raise_interrupt();
// The driver's device has gone (end of input, hang-up): the claim on it is
// dropped, so USE of it fails from now on.
void io_device_lost(devrec* d);
// The job's current device record d goes away (CLOSE of the current
// device, a host file's entry freed): the principal device becomes current
// again when the job holds it, else $IO becomes 0.
void io_current_gone(devrec* d);
// Whether the running job has an error trap.
bool io_job_has_trap();
// The job that holds device n (0: free or shared).
int dev_owner(int number);
// The console was opened: the engine may now show the start-up messages
// it held back.
void io_principal_opened();
// Slot 15 of every driver: an integer in becomes the device's
// identification text (terminal family) or the value's decimal text, or
// stays the integer when that text is empty; anything else leaves out as
// it was.
int io_devvalue(devrec* d, const mval* in, mval* out);

// ---- stand-ins for slots a driver does not have ---------------------------

// Opening a number whose driver is not built: kOpenAbsent.
int dev_open_absent(devrec* d, int mode, mval** params, int flag, int timeout_ms);
int dev_close_release(devrec* d, mval** params, int given);  // releases: 0
// Writing to or reading from a device that cannot be used: (5,5).
int dev_write_char_refused(devrec* d, int code);
int dev_write_string_refused(devrec* d, const char* p, size_t n);
int dev_read_refused(devrec* d, char* buffer, uint16_t* length, int timeout_s);
int dev_format_none(devrec* d, int code);
int dev_none(devrec* d);                       // interrupt, purge: nothing to do
int32_t dev_status_none(devrec* d, int code);  // 0
int dev_raw_write_none(devrec* d, const char* p, size_t n);
int dev_raw_read_none(devrec* d, int mode);  // kRawEnd

// Parameter kinds of a device that takes none.
extern const uint16_t kNoParameters[1];

// A vector whose every slot is a stand-in: devices whose driver is not
// built yet.  OPEN and USE of them fail as for a missing number.
extern const dev_vect kAbsentDriver;

// ---- printers (printer.cpp, printer_mnemonic.cpp) -------------------------

// Puts the printer devices 3-10 in the table.
void printer_devices_init();
// The ZWINPRINT controls (handler 4 of the mnemonic spaces): false when
// the control is not done (the current device is not a printer).
bool prt_mnemonic(devrec* d, int k, const mval* args, int nargs);

// ---- the TCP socket device (tcpdev.cpp) -------------------------------------

// The device's record, with no circuits (a table built again drops them).
devrec* tcp_device_init();
// WRITE /SOCKET(address, port) on circuit d: 0 done, 1 not.  With a local
// address (WRITE /SOCKET("", port, local)) the circuit listens on that
// address of the machine only, and no connection is accepted yet.
int tcp_socket(devrec* d, const char* address, size_t len, int port, const char* local = nullptr,
               size_t local_len = 0);
// WRITE /URGENT.
void tcp_urgent(devrec* d);

// ---- terminal family ------------------------------------------------------

// Terminal flags (term_rec::flags).  OPEN/USE positions 5 and 6 set and
// clear them, except the protected bits (kTermProtected).
enum : uint32_t {
    kTermNoEcho = 0x1,          // no echo
    kTermOutputOnly = 0x2,      // READ raises (5,14)
    kTermDisplayErase = 0x4,    // erase rubs out with BS space BS; clear: hard copy with backslashes
    kTermModem = 0x8,           // modem control
    kTermDiscard = 0x10,        // output is discarded
    kTermEscape = 0x40,         // escape sequences end a READ
    kTermCursorAddr = 0x80,     // setting $X or $Y moves the cursor
    kTermDtr = 0x200,           // DTR wanted up
    kTermCarrier = 0x800,       // carrier present
    kTermTabAsIs = 0x1000,      // TAB is sent as itself
    kTermCrOnly = 0x2000,       // a line end writes CR only
    kTermUpper = 0x4000,        // input a-z made upper case
    kTermCharKeepsXY = 0x20000, // WRITE *c leaves $X and $Y
    kTermEightBit = 0x40000,    // 8-bit input (else masked to 7 bits)
    kTermEraseEnds = 0x80000,   // erase on an empty line ends the READ (terminator 127)
    kTermDropControls = 0x100000,  // TAB, LF and unhandled controls dropped on input
    kTermImage = 0x800000,      // control characters are data, no editing
    kTermNullIfOwned = 0x1000000,  // output-only USE of another job's device: the null device
    kTermPurgeOnRead = 0x2000000,  // purge the type-ahead at the start of each READ
    kTermKeepAhead = 0x4000000,    // keep the type-ahead when a READ starts
    kTermModal = 0x40000000,
};
constexpr uint32_t kTermProtected = 0x2 | 0x10 | 0x20 | 0x100 | 0x400 | 0x800;
// Terminal state (term_rec::state).
enum : uint32_t {
    kTermEchoOn = 0x1,        // echo for the current READ
    kTermIntr = 0x2,          // interrupt pending (slot 5); a string write stops
    kTermPrincipal = 0x4,     // principal device of a job
    kTermOpen = 0x2000,
    kTermAttached = 0x8000,   // bound to its screen
    kTermHeld = 0x20000,      // output held
    kTermBackslash = 0x40000, // a backslash of the hard-copy erase display is open
    kTermDelEnds = 0x80000,   // DEL ends a READ
    kTermPlain = 0x400000,    // input is plain lines (a pipe): LF ends, CR dropped, no editing
    kTermNameLocked = 0x10000000,
};

// The system's terminal settings: the erase and line-delete characters,
// the READ terminator that OPEN puts in the mask, and the control
// characters (bits 0-31) that print and advance $X.
struct term_settings {
    int erase = 8;
    int line_delete = 24;
    int terminator = 13;
    uint32_t printable = 0;
};
extern term_settings term_sys;

// The record of a terminal-family device.  Drivers put their own fields
// after it.
struct term_rec {
    devrec head;
    uint32_t flags;
    uint32_t state;
    int32_t read_timeout;  // ms left of the current READ, -1 none; 0 once expired
    int erase;             // the erase character (0: BS and DEL erase)
    char ident[16];        // identification text, NUL-terminated
    uint32_t port;         // port word (serial ports)
    uint32_t termmask;     // bit c: control character c ends a READ
    char name[8];          // OPEN/USE position 10
    int32_t lastterm;      // what ended the last READ ($ZB): 0 count, the character, 27 + key * 256
    int32_t oserr;         // last host error
    int16_t margin;        // right margin, 0 none
    int16_t readcount;     // characters still to read; position 3 sets the next line's limit
    uint16_t ta_write, ta_read;  // type-ahead ring indices (the ring is the driver's)
    uint32_t defflags, defport;  // applied by the driver's OPEN
    uint8_t fflen;               // WRITE # writes ffseq when not 0
    char ffseq[15];
};

// What term_setparms hands back besides applying what it can itself.
struct term_parms_out {
    uint32_t set, clear, zero;
    uint16_t namelen;     // position 10: the whole text
    const char* name;
    int32_t p11, p12, p13;
};
// Applies the 13 OPEN/USE positions in order; returns the mask of the
// positions given (bit k-1 for position k).  The flags are changed last,
// never in the protected bits.
uint32_t term_setparms(term_rec* t, mval** slots, term_parms_out* out);
// Position 8 applied to a port word: a non-zero baud index replaces the
// word's; the stop, data and parity bits given replace theirs (parity:
// 0x1000 on, with 0x4000 odd or 0x8000 even; 0x2000 off); the flow field
// stays.
uint32_t term_port_param(uint32_t port, uint32_t value);
// Writes the line end through slot 11: $Y + 1, $X = 0.
void term_newline(term_rec* t);
// Sends the cursor to $X/$Y (flag kTermCursorAddr only).
void term_setpos(devrec* d);
// Slot 7: code 2 the flags, 3 the last terminator, others the last host error.
int32_t term_status(devrec* d, int code);

inline term_rec* as_term(devrec* d) { return reinterpret_cast<term_rec*>(d); }

// The family's entries, over the driver's low-level slots 11-13.
// Output keeps $X/$Y: printable characters advance $X (wrapping at the
// right margin), CR returns to column 0, LF moves down, FF homes, BS moves
// back; a TAB is expanded to spaces up to the next multiple of 8.  A
// pending interrupt (state kTermIntr) stops a write.
int term_write_char(devrec* d, int code);
int term_write_string(devrec* d, const char* p, size_t n);
// New line writes the line end, new page CR FF (or the form-feed
// sequence); a READ's start drops the type-ahead of the ring indices
// unless kTermKeepAhead.
int term_format(devrec* d, int code);
// READ with echo and editing: the erase character (and BS) erase, the
// line-delete character deletes the line, Ctrl-R shows it again; the
// terminator mask, escape sequences (kTermEscape) and the count end it; a
// line's count is 256 unless position 3 set one (kReadPromptLine: the
// whole room).  The terminator is kept for $ZB and $KEY.  With kTermPlain
// the input is plain lines: LF ends the line, a CR is dropped, nothing
// edits, a line over the room is refused whole.  The end of input with
// nothing read means the device has gone: (6,2).
int term_read(devrec* d, char* buffer, uint16_t* length, int timeout_s);

}  // namespace zvk
