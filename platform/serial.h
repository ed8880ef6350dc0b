// Serial lines: a host terminal device (a serial port, or a pty standing
// in for one) opened for exclusive use, its line settings, non-blocking
// reads and writes, the modem lines (DTR out, carrier in), purge and the
// output queue.  A line may be used from several threads: reads from one,
// writes and control from another, and serial_cancel from any.
#pragma once
#include <cstddef>
#include <cstdint>

namespace zvk {

struct serial_line;  // opaque

// Opens the device at path, non-blocking and without making it the
// controlling terminal, and takes an exclusive lock on it; null on failure
// with *host_error: 5 (access denied) when another holder has the lock,
// 2 when there is no such device, else the host translation of errno.
// The line starts raw (no echo, no line editing, no output processing).
serial_line* serial_open(const char* path, uint32_t* host_error);
// Closes it and drops the lock.  Any thread still waiting in serial_wait
// must have been cancelled and returned first.
void serial_close(serial_line* line);

// Parity and flow of serial_setup.
enum : int {
    kSerialKeep = 0,
    kParityNone = 1,
    kParityOdd = 2,
    kParityEven = 3,
    kFlowXonXoff = 1,
    kFlowRtsCts = 3,
    kFlowDsrDtr = 5,
};
// Line settings; a field of 0 keeps what the line has.
struct serial_setup {
    uint32_t baud = 0;       // bits a second
    int stop_bits = 0;       // 1 or 2
    int data_bits = 0;       // 7 or 8
    int parity = 0;          // kParity*
    int flow = 0;            // kFlow*; other values keep
    bool xon_off = true;     // with kFlowXonXoff: false turns XON/XOFF off both ways
    bool modem = false;      // watch the carrier (else carrier is ignored)
};
// Applies the settings; false (with the host error) when the line refuses.
bool serial_configure(serial_line* line, const serial_setup& setup, uint32_t* host_error);
// The line's current settings (baud, stop and data bits, parity, flow).
bool serial_current(serial_line* line, serial_setup* out);

// Waits up to timeout_ms (-1 no limit) until the line has input (want 1)
// or room for output (want 2), or the line was cancelled.  Returns the
// ready bits (1, 2), 4 when the line hung up (the other end closed), 0 on
// time-out or cancel.
int serial_wait(serial_line* line, int want, int timeout_ms);
// Ends the current and every later serial_wait at once.  Any thread.
void serial_cancel(serial_line* line);

// Non-blocking transfers: the bytes moved (0 when none could be), or -1
// with the host error.
long serial_read(serial_line* line, void* buffer, size_t n, uint32_t* host_error);
long serial_write(serial_line* line, const void* p, size_t n, uint32_t* host_error);
// Bytes written but not yet sent by the host (0 when it cannot tell).
long serial_unsent(serial_line* line);
// Discards input and output held by the host and restarts output
// stopped by a received XOFF.
bool serial_purge(serial_line* line);

// Modem lines.  A line without them (a pty) answers kCarrierNoLines to
// serial_carrier and accepts DTR changes without effect.  A line that has
// them but cannot report their state answers kCarrierFailed with the host
// last error set: the carrier is then not known, which is not the same as
// the carrier being down.
enum : int {
    kCarrierAbsent = 0,
    kCarrierPresent = 1,
    kCarrierNoLines = -1,
    kCarrierFailed = -2,
};
bool serial_set_dtr(serial_line* line, bool up);
int serial_carrier(serial_line* line);

// ---- a stand-in for the modem lines, for tests --------------------------
// A pty has no modem lines.  Lines opened on a path given here get
// simulated ones: the carrier the test sets, and the DTR the line last set.
void serial_standin_add(const char* path, bool carrier);
void serial_standin_remove(const char* path);
void serial_standin_carrier(const char* path, bool present);
// While set, reading the stand-in's modem status fails (host error of EIO).
void serial_standin_status_fails(const char* path, bool fails);
// DTR as the line last set it (false when never raised); how many times it
// was raised.
bool serial_standin_dtr(const char* path, int* raises = nullptr);

}  // namespace zvk
