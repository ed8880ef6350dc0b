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

// The record of a COM device: the terminal family's record first, which
// holds the flags, the state, the port word, the name (8 bytes, as OPEN
// gave it), the host error of the last failed port open and the OPEN
// defaults (defflags, defport).
struct com_rec {
    term_rec term;
    // The standing settings: flags to set and to clear and a port word
    // whose non-zero fields replace the port's; applied at each OPEN and
    // USE.  Read with the OPEN defaults from the settings at each OPEN.
    uint32_t standing_set, standing_clear, standing_port;
    uint32_t dflags;          // kComSerial, kComClosing
    // Set by a Ctrl-C of the job while the port's close waits for its
    // output (com_close_abort): the close drops the output and goes on.
    uint32_t close_abort;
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
// The standing settings applied (flags and the five fields of the word).
void com_standing(com_rec* c);

// ---- the I/O threads ----------------------------------------------------------

// Opens the host line at path for the port named name and starts its
// threads; null on failure with the host error in c->term.oserr (5 when
// the line is busy).
tio_tcb* tio_open(com_rec* c, const char* name, const char* path, unsigned job);
// The name the open port was opened under.
const char* tio_name(const tio_tcb* t);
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
// while it moves (no longer than drain_limit_ms without progress, and not
// after a Ctrl-C of the job), with hang_up drops DTR on a modem-controlled
// line (a pulse when its OPEN defaults want DTR up), then waits for the
// threads to end (no longer than a few seconds), and frees the port.
void tio_close(com_rec* c, int drain_limit_ms, bool hang_up);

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
