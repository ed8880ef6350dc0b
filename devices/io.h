// The device layer's public interface: device records and driver vectors,
// the device table, the device-independent I/O of the M commands, the
// console's start-up messages and host commands.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/mval.h"

namespace zvk {

constexpr int kDeviceCount = 65;  // the highest device number

// Device classes (devrec::cls).
enum dev_class : uint16_t {
    kClassNull = 0,
    kClassHostFile = 1,
    kClassTerminal = 2,  // terminals, serial ports, memory buffer, local API channel
    kClassViewBuffer = 5,
    kClassTcp = 6,
    kClassTape = 8,
    kClassObject = 13,
    kClassPrinter = 14,
};

// The OPEN parameters of the terminal family (and the devices that take
// them the same way): thirteen positions, the tenth and eleventh strings.
inline constexpr uint16_t kTerminalParameters[14] = {13, 0, 0, 0, 0, 0, 0, 0, 0, 3, 3, 0, 0, 0};

struct dev_vect;
struct devctx;  // job-side context of a device number (drivers with slot 16)
struct mnemsp;  // a mnemonic space (mnemonic.cpp)

// Context flags (devrec::ctxflags).
enum : uint16_t {
    kCtxShared = 0x1,       // no ownership: every job may use it, CLOSE keeps it
    kCtxSpaceChosen = 0x400,  // the mnemonic space was chosen by USE
};

// The common head of every device record.  A driver's record starts with
// it and adds the driver's own fields after it; the device-independent
// layer and the engine touch only the head.
struct devrec {
    int32_t number;
    uint16_t cls;   // dev_class
    uint16_t x, y;  // $X and $Y
    const dev_vect* driver;
    // The job-side context of the device: its mnemonic space (null: the
    // default space), the status of the last control and the flags above.
    const mnemsp* space;
    int16_t status;
    uint16_t ctxflags;
    uint8_t savedx, savedy;  // the cursor saved by a control
    // Kept for every device until the job-side contexts hold them.
    bool breakpending;  // a Ctrl-C of this device not yet taken by the job
    uint8_t keylen;     // $KEY: length and at most 31 characters
    char key[32];
};

// Results of a driver's open (slot 0) besides 0, done.
enum : int {
    kOpenBusy = 1,     // another holder has the device (OPEN fails until it can wait)
    kOpenAbsent = -1,  // no such device here: OPEN and USE fail as for a missing number
    // The device is held but what OPEN asked of it failed (a host file that
    // cannot be opened): no error, the driver's status tells why, and an
    // OPEN with a time-out leaves $TEST 0, never claiming success.
    kOpenFailed = 2,
};

// READ forms (the length word handed to slot 6) and the room each gets.
constexpr uint16_t kReadLine = 0xFFFF;  // a line
constexpr uint16_t kReadChar = 0;       // READ *: one character
// A line that may fill the whole room (the direct-mode prompt, routine
// lines); an M READ of a line on a terminal stops at its read count.
constexpr uint16_t kReadPromptLine = 0xFFFE;
constexpr size_t kReadLineRoom = 4096;

// Format controls (slot 4).
enum : int { kFormatNewLine = 0, kFormatNewPage = 1, kFormatReadStart = 2 };

// The driver vector: one static table per device type; the device layer
// reaches a driver only through it.  Slot numbers are in the comments; 8
// and 14 are unused numbers kept so that the slots stay in their order.
// Every slot but 16 is filled: a slot a driver has no use for points to a
// shared entry that raises the misuse error or does nothing (driver.h).
struct dev_vect {
    int32_t record_size;  // size of the driver's device record
    // 0: mode 0 OPEN (flag 1 for the job's principal device; time-out in
    // ms, -1 none), 1 USE, 2 $X (timeout 4) or $Y (5) was set.  Returns 0,
    // kOpenBusy or kOpenAbsent.  params: one value per parameter position
    // of the kind table, or null when none were given.
    int (*open)(devrec* d, int mode, mval** params, int flag, int timeout_ms);
    // 1: returns the new owner value, 0 to release the device.
    int (*close)(devrec* d, mval** params, int given);
    int (*write_char)(devrec* d, int code);                   // 2
    int (*write_string)(devrec* d, const char* p, size_t n);  // 3
    int (*format)(devrec* d, int code);                       // 4: kFormat*
    int (*interrupt)(devrec* d);                              // 5: end the driver's waits
    // 6: READ into buffer; *length on entry is the form (kReadLine,
    // kReadChar or a count), on return the characters stored.  Returns -1
    // when no time-out was given, 0 timed out, > 0 completed.
    int (*read)(devrec* d, char* buffer, uint16_t* length, int timeout_s);
    int32_t (*status)(devrec* d, int code);  // 7
    const void* unused8 = nullptr;           // 8
    const uint16_t* open_kinds;              // 9: count, then a kind per position (0 integer, 3 string)
    const uint16_t* close_kinds;             // 10
    // 11-13: the terminal family's low-level entries.
    int (*raw_write)(devrec* d, const char* p, size_t n);  // 11
    // 12: a character 0-255, kRawTimeout, or kRawEnd at the end of input.
    int (*raw_read_char)(devrec* d, int mode);
    int (*purge)(devrec* d);                                    // 13: drop type-ahead
    const void* unused14 = nullptr;                             // 14
    int (*device_value)(devrec* d, const mval* in, mval* out);  // 15
    // 16 (optional): code 0 the device's current context; 1 out = its
    // status word as text; 2 out = its terminator sequence.
    devctx* (*context)(devrec* d, mval* out, int code) = nullptr;
};

enum : int { kRawTimeout = -1, kRawEnd = -2 };

// The bits of the job flags word that the device layer reads or writes.
enum : uint16_t {
    kJobInterrupts = 1 << 2,   // Ctrl-C enabled
    kJobOutputOnly = 1 << 9,   // ZUSE of another terminal: READ is refused
    kJobFileError1 = 1 << 11,  // the first last-file-error code is valid ($ZA)
    kJobFileError2 = 1 << 12,  // the second ($ZB)
};

// The fields of the running job that the device layer reads and writes,
// handed over by the engine for each I/O entry.
struct io_job {
    uint16_t number;       // job slot: the owner value of its devices
    uint16_t* flags;       // job flags (bits above)
    uint16_t* io;          // $IO, 0 none
    uint16_t* principal;   // $PRINCIPAL
    devrec** current;      // the record of $IO
    uint16_t* test;        // $TEST
    uint32_t* file_error;  // the two last-file-error codes
};

// What the device layer needs of the engine.
struct io_services {
    // Fills in the running job's fields; false when no job runs.
    bool (*job)(io_job* out);
    // The principal device was opened: messages held back until now may
    // be shown.
    void (*principal_opened)();
    // READ response statistics, asked for terminal-class devices only:
    // whether they are being kept; READ's start (0) and end (1); an OPEN.
    bool (*stats_active)() = nullptr;
    void (*read_stats)(int flag) = nullptr;
    void (*open_stats)(int device) = nullptr;
    // Sleeps while OPEN waits for a device another job holds: returns the
    // milliseconds left; a pending interrupt is raised by the caller.
    int (*sleep_ms)(int ms) = nullptr;
    // Whether the running job has an error trap ($ETRAP or $ZTRAP set, or
    // a $ETRAP saved by NEW): tape conditions raise errors only then.
    bool (*error_trap)() = nullptr;
};

// The device parameters of OPEN, USE, ZUSE or CLOSE, evaluated in their
// order by the engine: each entry's head is the group (low byte: 1 a
// parameter, 2 the value after them) and the position (high byte).
struct io_param {
    uint16_t head;
    mval value;
};
struct io_plist {
    uint16_t count;
    io_param* items;
};
// Converts the list against a kind table (count, then 0 integer or 3
// string per position) into slots[0..count-1] (null: not given).  Mode 0
// reads no list; 1 takes the value after the parameters into *extra; 2
// (ZUSE) refuses one.  *extra is "no value" when the list has none.
void io_devparams(const io_plist* list, const uint16_t* kinds, mval** slots, int mode, mval* extra);

// A mnemonic space by name (null: none of that name); its name.
const mnemsp* mnem_find(const char* name, size_t len);
const char* mnem_name(const mnemsp* space);
// WRITE /name(args): the control number the compiler found (0 none), the
// check value, the name and the evaluated arguments.
void io_wmnem(int number, int check, const char* name, size_t len, mval* args, int nargs);
// The X3.64 sequence builder: builds the bytes of control k for the
// arguments into out (at least 48 bytes) and moves the cursor *x, *y;
// saved holds the device's saved cursor.  Returns 0 built, 1 not a control
// of the builder.
int mn_x364seq(int k, char* out, size_t* len, const mval* args, int nargs, int* x, int* y,
               int saved[2]);
// The number of a control name (0 none).
int mnem_number(const char* name, size_t len);

// $X/$Y bookkeeping for drivers that write plain data: term is a counted
// terminator sequence (first byte its length, 0-3) counted as a new line.
void io_trackxy(devrec* d, const char* p, size_t n, const uint8_t* term);

// The context text of the current device: code 1 the status word ($DEVICE),
// 2 the terminator sequence ($KEY).
void io_ctxvalue(devrec* d, int code, mval* out);

// The memory-buffer device (64): its bytes and used length; reset empties it
// and clears its interrupted and dropped marks.  Interrupted: a Ctrl-C came
// while it was current.  Dropped: output was lost because the buffer was
// full (writing exactly its capacity loses nothing).
const char* mbuf_data(size_t* used);
void mbuf_reset();
bool mbuf_interrupted();
bool mbuf_dropped();
// The local API channel and its device (65).  The channel is named first
// (the first 32 characters; 1 when the name is empty); OPEN 65 opens its
// objects, CLOSE 65 or unname closes them.
int api_chan_name(const char* name, size_t len);
void api_chan_unname();
// 0 opened, 1 not named, 2 a host call failed or the area has the wrong
// shape, 3 busy (the mutex was not had in time, or a live engine serves
// the name), 4 already open here, 5 the area's name is taken by an object
// that is refused (another user's: ipc_area_refusal), which *refused (may
// be null) names with the reason.
int api_chan_open(std::string* refused = nullptr);
void api_chan_close();
// Serving: whether device 65 is open with its channel; the server event's
// descriptor (to poll) and taking it; the command put in the area (1 a
// request, 2 a stop that the stop guard allows, 0 anything else).
bool api_chan_ready();
int api_chan_server_fd();
bool api_chan_take_command();
int api_chan_command();
// Taking a command marks the engine busy; the reply (api_chan_end_reply)
// or this, for a command that gets none, marks it idle again.
void api_chan_idle();
// Copies the request text into out (room for 4096 bytes) and returns its
// length; -1 when the length word points beyond the data area.
int api_chan_request_text(char* out);
// Around a request: the device's output and interrupted flag are cleared;
// then its output becomes the reply and the client is signalled.
void api_chan_begin_reply();
void api_chan_end_reply();
// Device 65's output so far.
const char* api_chan_reply(size_t* used);
// The null device record: output to it is discarded.
devrec* null_device();

// Builds the device table, with the console as device 1, and takes the
// engine's services.
void dev_table_init(const io_services& services);
devrec* dev_get(int number);
// Puts a record in the table (a driver's device, or a test's); returns the
// record it replaces.  The device starts free.
devrec* dev_set(int number, devrec* rec);

// Start-up messages: whether the principal terminal is open, and writing a
// message on it ("\n" written as "\r\n" on a terminal).
bool principal_open();
void principal_message(const char* text, size_t len);
// A start-up message (at most kMessageRoom characters): shown on device 1
// once it is bound to the terminal, else queued, a line a slot, in a ring
// of ten lines (the oldest are overwritten).  The queue is shown when
// device 1 is bound, or (force) whatever the state, when the process ends.
constexpr size_t kMessageRoom = 255;
void mterm_message(const char* text, size_t len);
void mterm_show_queued(bool force);

// ---- terminal windows ----------------------------------------------------
//
// The shell's terminal windows as the device layer reaches them.  A handle
// names one window: the index of its slot in the low 16 bits and the slot's
// serial number in the high 16 bits, so a handle kept after its window has
// gone names nothing; 0 is none.  The program installs the table at
// start-up; without it devices 31-37 cannot be opened and the video
// functions refuse.
enum : int {
    kTermWinTimeout = -1,  // read: the time-out ran out (it is 0 now)
    kTermWinGone = -2,     // the window of the handle has gone
    kTermWinWoken = -3,    // nothing yet: look at interrupts, then call again
    kTermWinNoInput = -4,  // read: no key can ever reach this window
};
struct term_window_bridge {
    // Finds the window of that name or makes a new one, bound to no device
    // yet.  type: 0 plain, 1 protected, 2 either, 3 the first terminal.  0
    // when it cannot be had (bound to another device already, or no room).
    uint32_t (*open_window)(const char* name, int type, bool modal);
    // Shows the window for the device: 1 done, 0 not (gone, already shown
    // for a device, or it could not be made).
    int (*attach)(uint32_t handle, devrec* device);
    // Ends the device's use of the window (the window goes with it).
    void (*detach)(uint32_t handle);
    // The next input byte, or a kTermWin* code.  *timeout_ms: the time
    // still allowed (negative: no limit), counted down by the time waited.
    // Waits at most a short slice, so the caller sees interrupts.
    int (*read_char)(uint32_t handle, int32_t* timeout_ms);
    // Output through the window's emulation: 0 written, kTermWinGone, or
    // kTermWinWoken while the output is held (nothing written yet).
    int (*write)(uint32_t handle, const char* p, size_t n);
    // Drops what was typed ahead.
    void (*purge)(uint32_t handle);
    // Geometry in character cells and the title; nothing for a stale handle.
    void (*set_pos)(uint32_t handle, int row, int column);
    void (*set_size)(uint32_t handle, int rows, int columns);
    void (*set_scroll_area)(uint32_t handle, int rows, int columns);
    void (*set_title)(uint32_t handle, const char* text, size_t n);
    // Keys typed in this window reach its device; those of every other
    // terminal window beep.  1 done, 0 not (no window shown).
    int (*make_principal)(uint32_t handle);
    // Rectangles of the screen (column and row from its top left corner);
    // what: 0 characters, 1 attributes, 2 (character, attribute) pairs.  1
    // done, 0 refused (bad bounds, no window shown), kTermWinGone.
    int (*read_video)(uint32_t handle, uint8_t* out, int column, int row, int width, int height, int what);
    int (*write_video)(uint32_t handle, const uint8_t* data, int column, int row, int width, int height,
                       int what);
    int (*write_attr)(uint32_t handle, uint8_t attribute, int column, int row, int width, int height);
    // The user is told that a window could not be had and asked whether
    // to try again (true) or give up.
    bool (*ask_retry)(const char* text);
};
void term_windows_install(const term_window_bridge* bridge);
const term_window_bridge* term_windows();
// The terminal window a device shows in (0: none): devices 31-37 while
// open, device 1 while it is terminal window #1.
uint32_t dev_term_window(const devrec* d);
// Device 1 shows in terminal window `handle` now (0: on the process's
// terminal again).
void console_set_term_window(uint32_t handle);

// Operations of the M commands on the current device.
// mode of io_use: 0 internal, 1 USE, 2 ZUSE.  list: the command's
// parameters (null: none given); for OPEN its extra value is the time-out,
// for USE the mnemonic space.
int io_use(int devno, int mode, int flag, const io_plist* list = nullptr);  // 0 done, 1 not allowed
int io_open(int devno, int flag, const io_plist* list = nullptr);  // 0, or -1 no such device
int io_close(int devno, int flag, const io_plist* list = nullptr);  // 0, or -1 no such device
// The running job's $IO (into *io, 0 none) and the record of its current
// device: the job's own record where the device keeps one per job or per
// file; null when no job runs or $IO is 0.
devrec* io_current(int* io);
// The record of device n when it is open and the running job owns it.
devrec* dev_owned(int number);
void io_closeall();
void io_wstr(const mval* v);
void io_wtext(const char* p, size_t n);
void io_wnl();
void io_wff();
void io_wtab(int column);
void io_wchar(int code);
void io_rdprep();
// READ into v: v->len on entry kReadLine, kReadChar (READ *) or n
// characters.  timeout in seconds, -1 none.  Sets $TEST with a time-out.
// Leaves a string (or an integer for READ *) in v.
void io_read(mval* v, int timeout);
// $X (code 0), $Y (1), the last-file-error codes (2, 3), set $X (4) or
// $Y (5), the driver's status (6: -1 when the principal device is gone).
int io_devstat(int code, int value);

// Set by the engine's scheduler.  io_intr_hook receives a device's Ctrl-C
// request (it may be called from a signal handler) and answers 0 when the
// job takes it as an interrupt, non-zero when it is ignored (interrupts
// off, not the principal device): the key is then data, the byte 3.
// io_intr_raise_hook turns a pending interrupt into an M error during a
// READ.
extern int (*io_intr_hook)(devrec* dev);
extern void (*io_intr_raise_hook)();
// Receives the loss of the principal device (hang-up or a request to end
// the process); may be called from a signal handler.
extern void (*io_gone_hook)();
// Called by a driver at every step of a wait (a READ, an OPEN waiting for
// its file): the engine's periodic service, which writes changed blocks
// back and takes the journal's checkpoint when they are due, so that
// what the job changed before it began to wait reaches the volume while
// it waits.  Cheap when nothing is due; engine thread only.
extern void (*io_wait_hook)();
inline void io_wait_step() {
    if (io_wait_hook) io_wait_hook();
}
// A Ctrl-C taken on dev: each serial port held by dev's owner whose CLOSE
// is waiting for its output to drain stops waiting and drops the output.
// May run in a signal handler or on a port's thread: it only sets words
// and posts the wake-up.
void com_close_abort(devrec* dev);

// ---- the VIEW buffer device (63) ---------------------------------------------
//
// Lends the job one 1 KB page through which VIEW, $VIEW and $ZBC read and
// change raw bytes of database blocks.  OPEN/USE parameters: 1 buffer count
// (OPEN only, must be 1), 2 current buffer number, 3 buffers in use, 4 mode
// letters.  READ and WRITE refuse with (5,5) and extra 63.

inline constexpr int kViewDevice = 63;
inline constexpr int32_t kViewPage = 1024;

// Mode bits (letters of parameter 4).
enum : uint8_t {
    kVbufZ = 0x01,     // Z: VIEW may write block 0
    kVbufF = 0x02,     // F
    kVbufT = 0x04,     // T: a failed raw access does not raise
    kVbufP = 0x08,     // P
    kVbufV = 0x10,     // V
    kVbufA = 0x20,     // A
    kVbufSelf = 0x40,  // set while the device releases its pages itself
};

struct vbuf_rec {
    devrec head;
    int32_t status;    // status code 2
    int32_t value;     // other status codes
    int32_t extent;    // buffers in use * 1024
    uint8_t mode;      // kVbuf*
    uint16_t count;    // pages taken (1)
    uint16_t current;  // current page number, 1-based
    uint16_t inuse;    // pages in use from the current one
    uint16_t pending;  // users that still need the page: CLOSE refuses
    uint8_t* pages;    // count pages of 1024 bytes, null when closed
    int32_t block;     // the block last read or written through VIEW, -1 none
    bool holds;        // the page holds a block image
};

// The VIEW buffer device when the running job owns it and it is open.
vbuf_rec* vbuf_owned();
// Byte o of the pages in use, counted from the current page; an offset at
// or past the extent raises (5,12).
uint8_t* vbuf_addr(vbuf_rec* v, int32_t offset);
// Set by the engine: mode letter S has the database write its files out.
extern void (*vbuf_flush_hook)();

// Host commands ($ZHOST and direct mode's "!" lines).  mode & 15 says
// whether the command goes through the shell and whether the call waits;
// mode 0 waits unless the text ends in "&".  Returns the exit code of a
// waited command, else the process id; 0 for an empty command.  An invalid
// mode raises (5,12).  When the host refuses, *host_error gets its error
// number (else 0) and the result is -1 for a waited command, 0 otherwise.
// A wait ends early once *stop (null: none) is non-zero: the result is then
// kHostCommandStopped, and the program has been ended, or left running when
// the mode has kHostLeaveRunning or the setting Host/LeaveRunning is a
// number other than 0.
constexpr int kHostLeaveRunning = 0x1000;
constexpr int kHostCommandStopped = -2;
int host_command(const char* text, size_t len, int mode, uint32_t* host_error,
                 const volatile int* stop = nullptr);

// The TCP socket device (56): waits up to timeout_ms for one of the
// running job's circuits named in ids (identifiers in hexadecimal,
// separated by commas) to be ready: input
// waiting in its buffer or on its socket, its connection ended, or for a
// listening circuit a connection to accept.  Gives the identifier of the
// first ready one as named, or the empty text when none became ready.
// Names of no circuit of the job are passed over.  A pending interrupt
// ends the wait early with the empty text; the engine takes it after.
std::string tcp_wait_ready(std::string_view ids, int timeout_ms);
// Appends to out what the running job's circuit id (hexadecimal) has
// received: the bytes its input buffer holds, else what one read of its
// socket gives without waiting.  The count of bytes taken, or -1 when
// none came because the connection has ended (or there is no such
// connected circuit).
long tcp_take_input(std::string_view id, std::string* out);
// Writes bytes to the running job's circuit id (hexadecimal) and sends
// them, as USE of the circuit, a WRITE of the bytes and WRITE # would
// (the circuit's own mode decides no more than a send): M errors as
// those raise, NOPEN when there is no such circuit.  The current device
// is left as it was.
void tcp_send_bytes(std::string_view id, std::string_view bytes);
// Clears the flag bits of the running job's circuit id (hexadecimal) as
// USE of the circuit with bits as its third parameter would, but leaves
// the current device as it was: NOPEN when there is no such circuit.
void tcp_clear_flags(std::string_view id, int32_t bits);
// USE 56:(id:bits) when the running job's circuit id (hexadecimal) is $IO
// already (in the device's own mnemonic space): what that USE does then,
// without reading parameters (the job's output-only and file-error marks
// cleared, the circuit first in the job's list, the flag bits set), and
// true; false, with nothing done, when it is not $IO.
bool tcp_use_current(std::string_view id, int32_t bits);

}  // namespace zvk
