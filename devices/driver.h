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

// ---- the TCP socket device (tcpdev.cpp) -------------------------------------

// The device's record, with no circuits (a table built again drops them).
devrec* tcp_device_init();
// WRITE /SOCKET(address, port) on circuit d: 0 done, 1 not.
int tcp_socket(devrec* d, const char* address, size_t len, int port);
// WRITE /URGENT.
void tcp_urgent(devrec* d);

// ---- terminal family ------------------------------------------------------

// Terminal flags (term_rec::flags).
enum : uint32_t {
    kTermNoEcho = 0x1,  // no echo; input is plain lines (below)
};
// Terminal state (term_rec::state).
enum : uint32_t {
    kTermOpen = 0x2000,
};

// The record of a terminal-family device.
struct term_rec {
    devrec head;
    uint32_t flags;
    uint32_t state;
    int32_t read_timeout;  // ms left of the current READ, -1 none; 0 once expired
    int erase;             // the erase character (BS erases as well)
    char ident[16];        // identification text, NUL-terminated
};

inline term_rec* as_term(devrec* d) { return reinterpret_cast<term_rec*>(d); }

// The family's entries, over the driver's low-level slots 11 and 12.
// Output keeps $X/$Y: printable characters advance $X, CR returns to
// column 0, LF moves down, FF homes; a TAB is expanded to spaces up to the
// next multiple of 8.
int term_write_char(devrec* d, int code);
int term_write_string(devrec* d, const char* p, size_t n);
// New line writes CR LF, new page FF; nothing happens when a READ starts.
int term_format(devrec* d, int code);
// READ with echo: the erase character and BS erase, Ctrl-X deletes the
// line, CR or LF ends it.  Without echo (kTermNoEcho) the input is plain
// lines: LF ends the line, a CR is dropped, nothing edits.  A line ends
// at kReadLineRoom characters.  The end of input with nothing read means
// the device has gone: (6,2).
int term_read(devrec* d, char* buffer, uint16_t* length, int timeout_s);

}  // namespace zvk
