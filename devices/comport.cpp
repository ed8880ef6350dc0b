// The serial ports COM1-COM8 (devices 11-18): a terminal-family driver
// whose low-level entries are the rings of the port's I/O threads
// (termthreads.cpp).  The host line behind COMn is a setting: the value
// "Device" of the key "Devices/COMn" (or of the name an OPEN gives); a
// name without one cannot be opened.  The OPEN defaults and the standing
// settings of device COMn are values of its key too.
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <string>

#include "base/errors.h"
#include "base/values.h"
#include "devices/comport.h"
#include "platform/serial.h"
#include "platform/settings.h"
#include "platform/wake.h"

namespace zvk {

namespace {

com_rec com_records[kLastComDevice - kFirstComDevice + 1];

constexpr uint32_t kDefaultFlags = 0x40004;
constexpr uint32_t kDefaultPort = 0x219d;  // 9600 baud, 1 stop bit, 8 data bits, XON/XOFF, no parity
constexpr uint32_t kKeepFlags = 0xd32;     // bits an OPEN keeps from before
constexpr int kControlLimitMs = 5000;      // DTR and modem-status requests
constexpr int kRetryMs = 1000;             // between tries of a busy port
constexpr uint32_t kDrainSeconds = 10;     // CLOSE: output that does not move for this long is dropped

// Parameter positions (bit k-1 of term_setparms' mask for position k).
enum : uint32_t {
    kGivenSet = 1u << 4,
    kGivenClear = 1u << 5,
    kGivenXY = 1u << 6,
    kGivenPort = 1u << 7,
    kGivenName = 1u << 9,
};

// The record's name (8 bytes, not terminated when full).
std::string name_of(const com_rec* c) {
    const char* n = c->term.name;
    return std::string(n, strnlen(n, sizeof c->term.name));
}

void set_name(com_rec* c, const std::string& name) {
    std::memset(c->term.name, 0, sizeof c->term.name);
    std::memcpy(c->term.name, name.data(), std::min(name.size(), sizeof c->term.name));
}

std::string setting_key(const std::string& name) { return "Devices/" + name; }

// The key of the device itself (Devices/COMn), whatever line it uses.
std::string device_key(const com_rec* c) {
    return "Devices/COM" + std::to_string(c->term.head.number - kFirstComDevice + 1);
}

uint32_t number_setting(const std::string& key, const char* value, uint32_t otherwise) {
    uint32_t v = otherwise;
    return settings_get_number(key, value, v) ? v : otherwise;
}

// The OPEN defaults and the standing settings of the device: the values
// "DefaultFlags", "DefaultPort", "StandingSet", "StandingClear" and
// "StandingPort" of its key, the built-in defaults without them.
void load_settings(com_rec* c) {
    const std::string key = device_key(c);
    c->term.defflags = number_setting(key, "DefaultFlags", kDefaultFlags);
    c->term.defport = number_setting(key, "DefaultPort", kDefaultPort) & 0xFFFF;
    c->standing_set = number_setting(key, "StandingSet", 0);
    c->standing_clear = number_setting(key, "StandingClear", 0);
    c->standing_port = number_setting(key, "StandingPort", 0) & 0xFFFF;
}

// Whether CLOSE hangs up a modem line: the value "HangUpOnClose" of the
// line's key, else of the key "Devices"; off without either.
bool hang_up_on_close(const std::string& name) {
    uint32_t v = 0;
    if (!settings_get_number(setting_key(name), "HangUpOnClose", v))
        settings_get_number("Devices", "HangUpOnClose", v);
    return v != 0;
}

void port_close(com_rec* c) {
    const std::string name = c->tcb ? tio_name(c->tcb) : name_of(c);
    uint32_t seconds = kDrainSeconds;
    settings_get_number(setting_key(name), "DrainTimeout", seconds);
    tio_close(c, int(seconds > 3600 ? 3600 : seconds) * 1000, hang_up_on_close(name));
    c->term.state &= ~uint32_t(kComPortOpen);
}

// Opens the line named by the setting "Device" of the name's key; false
// with the host error in the record.
bool port_open(com_rec* c, const std::string& name, unsigned job) {
    std::string path;
    if (!settings_get_string(setting_key(name), "Device", path) || path.empty()) {
        c->term.oserr = 2;  // no such device here
        return false;
    }
    tio_tcb* t = tio_open(c, name.c_str(), path.c_str(), job);
    if (!t) return false;
    c->tcb = t;
    return true;
}

int com_open(devrec* d, int mode, mval** params, int, int timeout_ms) {
    com_rec* c = as_com(d);
    io_job j{};
    const bool job = running_job_for_devices(&j);
    if (mode == 1 && job && (*j.flags & kJobOutputOnly) && (c->term.flags & kComNullUse) &&
        *j.io != 0 && !dev_owned(*j.io)) {
        *j.current = null_device();
        return 0;
    }
    if (mode == 2) {
        // $X or $Y was set: only the position is sent.
        term_setpos(d);
        return 0;
    }
    tio_sync(c);
    const uint32_t old = c->term.flags, old_port = c->term.port;
    c->term.state &= ~uint32_t(kComIntr);
    if (mode == 0) {
        load_settings(c);
        c->term.oserr = 0;
        c->term.state &= ~uint32_t(kComDelEnds);
        c->term.termmask = (1u << (term_sys.terminator & 31)) | (1u << 27);
        c->term.port = c->term.defport;
        c->term.flags = (c->term.defflags & ~uint32_t(0x30)) | (old & kKeepFlags);
    }
    // The terminal family's parameters: margin, read count, flags, $X/$Y,
    // port word, terminators, name.
    const std::string was = name_of(c);
    term_parms_out out;
    const uint32_t given = term_setparms(&c->term, params, &out);
    std::string name = was;
    if (given & kGivenName) {
        // A refused name leaves the record's name as it was.
        if (mode == 1) {
            set_name(c, was);
            err_raise(err::SYNTX_2_0);
        }
        if (out.namelen == 0) {
            set_name(c, was);
            err_raise(err::NODEV_4_5, long(c->term.oserr));
        }
        name.assign(out.name, out.namelen);
        for (char& ch : name)
            if (ch >= 'a' && ch <= 'z') ch = char(ch - 'a' + 'A');
        if (!(c->term.state & kTermNameLocked)) set_name(c, name);
        // Another line than the open one: closed first.
        if ((c->term.state & kComPortOpen) && c->tcb && name != tio_name(c->tcb)) port_close(c);
    }
    // The standing settings have the last word, also on the line a new
    // port is opened with.
    com_standing(c);
    if (!(c->term.state & kComPortOpen)) {
        for (;;) {
            if (port_open(c, name, job ? j.number : 0)) break;
            if (c->term.oserr != 5) err_raise(err::NODEV_4_5, long(c->term.oserr));
            if (timeout_ms <= 0) return kOpenBusy;
            tio_sleep(kRetryMs);
            timeout_ms -= kRetryMs;
        }
        c->term.state |= kComOpen | kComPortOpen;
        if (c->term.flags & kComModem) {
            // The carrier is known before the OPEN returns.
            tio_publish(c, false);
            tio_control(c, kReqModem, kControlLimitMs);
        }
    } else if (c->term.port != old_port ||
               ((c->term.flags ^ old) & (kComModem | kComImage | kComKeepXon))) {
        tio_configure(c);
    }
    c->term.state |= kComOpen;
    tio_publish(c, job && *j.principal == uint16_t(c->term.head.number));
    if (given & kGivenXY) term_setpos(d);
    if (c->term.flags & kComModem) {
        const bool want = c->term.flags & kComDtrUp, had = old & kComDtrUp;
        if (want && !had) tio_control(c, kReqDtrUp, kControlLimitMs);
        if (!want && had) tio_control(c, kReqDtrDown, kControlLimitMs);
    }
    return 0;
}

int com_close(devrec* d, mval**, int) {
    com_rec* c = as_com(d);
    port_close(c);
    c->term.state &= ~uint32_t(kComOpen | kComHungUp);
    return 0;
}

// Slot 5.  Runs on the engine thread, or on the port's input thread for a
// Ctrl-C of a principal port.
int com_interrupt(devrec* d) {
    com_rec* c = as_com(d);
    std::atomic_ref<uint32_t>(c->term.state).fetch_or(kComIntr, std::memory_order_relaxed);
    tio_purge(c);
    if (c->reader_waiting || c->writer_waiting) tio_wake();
    return 0;
}

// Code 2 the flags, 3 the last terminator, any other the last host error.
int32_t com_status(devrec* d, int code) {
    tio_sync(as_com(d));
    return term_status(d, code);
}

int com_raw_write(devrec* d, const char* p, size_t n) {
    com_rec* c = as_com(d);
    c->term.state &= ~uint32_t(kComIntr);
    return tio_write(d, p, n);
}

const dev_vect kComDriver = {
    .record_size = sizeof(com_rec),
    .open = com_open,
    .close = com_close,
    .write_char = term_write_char,
    .write_string = term_write_string,
    .format = term_format,
    .interrupt = com_interrupt,
    .read = term_read,
    .status = com_status,
    .open_kinds = kTerminalParameters,
    .close_kinds = kNoParameters,
    .raw_write = com_raw_write,
    .raw_read_char = tio_read,
    .purge = tio_flush,
    .device_value = io_devvalue,
};

}  // namespace

uint32_t com_baud(int index) {
    static constexpr uint32_t kRates[16] = {0,      14400, 28800, 56000, 57600, 115200, 128000, 300,
                                            256000, 1200,  1800,  2400,  4800,  9600,   19200,  38400};
    return index >= 0 && index < 16 ? kRates[index] : 0;
}

void com_setup_of(uint32_t port, uint32_t flags, serial_setup* out) {
    *out = serial_setup{};
    out->baud = com_baud(int(port & 0xF));
    const uint32_t stop = (port >> 4) & 3, data = (port >> 6) & 3;
    const uint32_t flow = (port >> 8) & 0xF, parity = (port >> 12) & 0xF;
    out->stop_bits = stop == 1 ? 1 : (stop == 2 ? 2 : 0);
    out->data_bits = data == 1 ? 7 : (data == 2 ? 8 : 0);
    if (flow == 1 || flow == 3 || flow == 5) out->flow = int(flow);
    if (parity == 0x5)
        out->parity = kParityOdd;
    else if (parity == 0x9)
        out->parity = kParityEven;
    else if (parity & 0x2)
        out->parity = kParityNone;
    out->xon_off = !((flags & kComImage) && !(flags & kComKeepXon));
    out->modem = (flags & kComModem) != 0;
}

void com_standing(com_rec* c) {
    c->term.flags = (c->term.flags | c->standing_set) & ~c->standing_clear;
    static constexpr uint32_t kFields[5] = {0xF, 0x30, 0xC0, 0xF00, 0xF000};
    for (uint32_t f : kFields)
        if (c->standing_port & f) c->term.port = (c->term.port & ~f) | (c->standing_port & f);
}

void com_close_abort(devrec* dev) {
    if (!dev) return;
    const int owner = dev_owner(dev->number);
    bool any = false;
    for (com_rec& c : com_records) {
        const uint32_t closing = std::atomic_ref<uint32_t>(c.dflags).load(std::memory_order_acquire);
        if (!(closing & kComClosing) || dev_owner(c.term.head.number) != owner) continue;
        std::atomic_ref<uint32_t>(c.close_abort).store(1, std::memory_order_release);
        any = true;
    }
    if (any) wake_post();
}

void comport_devices_init() {
    for (int n = kFirstComDevice; n <= kLastComDevice; ++n) {
        com_rec* c = &com_records[n - kFirstComDevice];
        // A port still open from an earlier table (tests build it again)
        // is closed first.
        if (c->tcb) tio_close(c, 0, false);
        std::memset(static_cast<void*>(c), 0, sizeof *c);
        c->term.head.number = n;
        c->term.head.cls = kClassTerminal;
        c->term.head.driver = &kComDriver;
        c->term.erase = 8;
        std::memcpy(c->term.name, "COM", 3);
        c->term.name[3] = char('0' + n - 10);
        c->term.defflags = kDefaultFlags;
        c->term.defport = kDefaultPort;
        c->term.port = kDefaultPort;
        c->dflags = kComSerial;
        dev_set(n, &c->term.head);
    }
}

}  // namespace zvk
