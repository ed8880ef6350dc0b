// The serial ports COM1-COM8 (devices 11-18): their device record, the
// port word, and the two I/O threads of an open port with their rings.
// For the drivers inside devices/ and the unit tests.
#pragma once
#include <cstddef>
#include <cstdint>

#include "devices/driver.h"

namespace zvk {

struct serial_setup;
struct tio_tcb;  // the control block of an open port (termthreads.cpp)

constexpr int kFirstComDevice = 11;
constexpr int kLastComDevice = 18;

// Flags (term_rec::flags) that the serial driver reads or changes.
enum : uint32_t {
    kComNoEcho = 0x1,
    kComOutputOnly = 0x2,
    kComModem = 0x8,          // modem control
    kComDiscard = 0x10,       // output discarded (Ctrl-O)
    kComCursor = 0x80,        // cursor addressing when $X or $Y is set
    kComDtrUp = 0x200,        // DTR wanted up
    kComCarrier = 0x800,      // carrier present
    kComCtrlOData = 0x200000, // Ctrl-O is data
    kComImage = 0x800000,     // image input: Ctrl-C and Ctrl-O are data
    kComNullUse = 0x1000000,  // output-only USE of another job's device: the null device
    kComKeepXon = 0x8000000,  // keep XON/XOFF in image input
    kComNoAdvance = 0x80000000u,
    // Bits that OPEN and USE parameters never set or clear.
    kComProtected = 0x2 | 0x10 | 0x20 | 0x100 | 0x400 | 0x800,
};
// State (term_rec::state).
enum : uint32_t {
    kComIntr = 0x2,         // interrupt pending: ends the low-level waits
    kComOpen = 0x2000,      // device open: input is taken
    kComPortOpen = 0x8000,  // port open, threads running
    kComDelEnds = 0x80000,
    kComHungUp = 0x100000,  // carrier lost while open
};
// Driver flags (com_rec::dflags).
enum : uint32_t {
    kComSerial = 0x2,
    kComClosing = 0x200,
};

// The record of a COM device: the terminal family's record first.
struct com_rec {
    term_rec term;
    uint32_t port;            // the port word (low 16 bits)
    char name[9];             // COM1 .. COM8, or the name OPEN gave
    uint32_t last_os_error;   // host error of the last failed port open
    // Set by a system utility (zero unless one stored values), then the
    // OPEN defaults.
    uint32_t standing_set, standing_clear, standing_port;
    uint32_t default_flags, default_port;
    uint32_t dflags;          // kComSerial, kComClosing
    tio_tcb* tcb;             // null while the port is closed
    // Set around the engine's waits in the low-level entries, so that the
    // interrupt entry knows whom to wake.
    int writer_waiting, reader_waiting;
};

inline com_rec* as_com(devrec* d) { return reinterpret_cast<com_rec*>(d); }

// ---- the port word ----------------------------------------------------------

// The rate of a baud index (0 keeps the port's rate).
uint32_t com_baud(int index);
// The line settings a port word and flags ask for.
void com_setup_of(uint32_t port, uint32_t flags, serial_setup* out);
// OPEN/USE parameter 8 applied to the port word: its non-zero baud, stop,
// data and parity fields replace the word's; the flow field stays.
uint32_t com_port_param(uint32_t port, uint32_t value);
// The standing settings applied (flags and the five fields of the word).
void com_standing(com_rec* c);

// ---- the I/O threads ----------------------------------------------------------

// Opens the host line behind the port and starts its threads; null on
// failure with c->last_os_error set (5 when the line is busy).
tio_tcb* tio_open(com_rec* c, const char* path, unsigned job);
// Brings the engine's view of the port up to date: the carrier, hang-up
// and Ctrl-O state the threads saw, and the messages they handed over.
void tio_sync(com_rec* c);
// What the threads must know of the record: call after OPEN or USE
// changed flags or state.
void tio_publish(com_rec* c, bool principal);
// Requests for the output thread (bits as below) and the wait for their
// completion (bounded by limit_ms; false when it ran out).
enum : uint32_t {
    kReqWrite = 0x1,
    kReqDrain = 0x2,
    kReqEnd = 0x8,
    kReqDtrUp = 0x20,
    kReqDtrDown = 0x40,
    kReqDtrPulse = 0x80,
    kReqModem = 0x100,
};
bool tio_control(com_rec* c, uint32_t request, int limit_ms);
int tio_write(devrec* d, const char* p, size_t n);  // slot 11
int tio_read(devrec* d, int mode);                  // slot 12
int tio_flush(devrec* d);                           // slot 13
void tio_purge(com_rec* c);
// Writes out the queued output and stops the threads: waits for the output
// while it moves (no longer than drain_limit_ms without progress), then for
// the threads to end (no longer than a few seconds), and frees the port.
void tio_close(com_rec* c, int drain_limit_ms);

// Reconfigures an open port's line from the port word and flags.
void tio_configure(com_rec* c);
// Waits ms on the engine thread (a pending job interrupt raises); wakes it.
void tio_sleep(int ms);
void tio_wake();
// Puts the COM records into the device table (io.cpp).
void comport_devices_init();

// The DTR hold of a pulse and how long CLOSE waits for the threads to
// end (ms); tests change them.
extern int tio_dtr_drop_ms;
extern int tio_end_limit_ms;

}  // namespace zvk
