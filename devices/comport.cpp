// The serial ports COM1-COM8 (devices 11-18): a terminal-family driver
// whose low-level entries are the rings of the port's I/O threads
// (termthreads.cpp).  The host line behind COMn is a setting: the value
// "Device" of the key "Devices/COMn" (or of the name an OPEN gives); a
// name without one cannot be opened.
#include <cstdio>
#include <cstring>
#include <string>

#include "base/errors.h"
#include "base/values.h"
#include "devices/comport.h"
#include "platform/serial.h"
#include "platform/settings.h"

namespace zvk {

namespace {

com_rec com_records[kLastComDevice - kFirstComDevice + 1];

constexpr uint32_t kDefaultFlags = 0x40004;
constexpr uint32_t kDefaultPort = 0x219d;  // 9600 baud, 1 stop bit, 8 data bits, XON/XOFF, no parity
constexpr uint32_t kKeepFlags = 0xd32;     // bits an OPEN keeps from before
constexpr int kControlLimitMs = 5000;      // DTR and modem-status requests
constexpr int kRetryMs = 1000;             // between tries of a busy port
constexpr uint32_t kDrainSeconds = 10;     // CLOSE: output that does not move for this long is dropped

// Parameter positions (0-based) of OPEN and USE.
enum { kPosSet = 4, kPosClear = 5, kPosXY = 6, kPosPort = 7, kPosTerm = 8, kPosName = 9 };
constexpr uint16_t kComParameters[14] = {13, 0, 0, 0, 0, 0, 0, 0, 0, 3, 3, 0, 0, 0};

int32_t int_of(mval* v) {
    val_to_int(v);
    return v->u.i;
}

std::string text_of(mval* v) {
    val_to_str(v);
    return std::string(v->str ? v->str : "", v->len);
}

std::string setting_key(const char* name) { return std::string("Devices/") + name; }

// The parameters of OPEN or USE; the text of the name parameter into
// *name.  Returns the positions given, bit k for position k.
uint32_t apply_parameters(com_rec* c, mval** p, std::string* name) {
    uint32_t given = 0;
    for (int k = 0; k < kComParameters[0]; ++k)
        if (p && p[k]) given |= 1u << k;
    if (!given) return 0;
    uint32_t set = 0, clear = 0;
    if (p[kPosSet]) set = uint32_t(int_of(p[kPosSet]));
    if (p[kPosClear]) clear = uint32_t(int_of(p[kPosClear]));
    if (p[kPosXY]) {
        int32_t v = int_of(p[kPosXY]);
        c->term.head.x = uint16_t(v & 0xFF);
        c->term.head.y = uint16_t((v >> 8) & 0xFF);
    }
    if (p[kPosPort]) c->port = com_port_param(c->port, uint32_t(int_of(p[kPosPort])));
    if (p[kPosTerm]) {
        std::string t = text_of(p[kPosTerm]);
        c->term.termmask = 0;
        c->term.state &= ~uint32_t(kComDelEnds);
        for (unsigned char ch : t) {
            if (ch == 127 || ch == 19)
                c->term.state |= kComDelEnds;
            else if (ch < 32)
                c->term.termmask |= 1u << ch;
        }
    }
    if (p[kPosName]) *name = text_of(p[kPosName]);
    set &= ~uint32_t(kComProtected);
    clear &= ~uint32_t(kComProtected);
    c->term.flags = (c->term.flags | set) & ~clear;
    return given;
}

// Sends the cursor position for $X and $Y when cursor addressing is on.
void set_position(com_rec* c) {
    if (!(c->term.flags & kComCursor)) return;
    devrec* d = &c->term.head;
    int row = d->y + 1, col = d->x + 1;
    char text[16];
    int n = std::snprintf(text, sizeof text, "\x1b[%d;%dH", row, col);
    d->driver->raw_write(d, text, size_t(n));
    d->x = uint16_t(col - 1);
    d->y = uint16_t(row - 1);
}

void port_close(com_rec* c) {
    uint32_t seconds = kDrainSeconds;
    settings_get_number(setting_key(c->name), "DrainTimeout", seconds);
    tio_close(c, int(seconds > 3600 ? 3600 : seconds) * 1000);
    c->term.state &= ~uint32_t(kComPortOpen);
}

// Opens the line named by the record's name; false with the host error in
// the record.
bool port_open(com_rec* c, unsigned job) {
    std::string path;
    if (!settings_get_string(setting_key(c->name), "Device", path) || path.empty()) {
        c->last_os_error = 2;  // no such device here
        return false;
    }
    tio_tcb* t = tio_open(c, path.c_str(), job);
    if (!t) return false;
    c->tcb = t;
    com_standing(c);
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
        set_position(c);
        return 0;
    }
    tio_sync(c);
    const uint32_t old = c->term.flags;
    c->term.state &= ~uint32_t(kComIntr);
    if (mode == 0) {
        c->last_os_error = 0;
        c->term.state &= ~uint32_t(kComDelEnds);
        c->term.termmask = (1u << 13) | (1u << 27);
        c->port = c->default_port;
        c->term.flags = (c->default_flags & ~uint32_t(0x30)) | (old & kKeepFlags);
    }
    std::string name;
    const uint32_t given = apply_parameters(c, params, &name);
    if (given & (1u << kPosName)) {
        if (mode == 1) err_raise(err::SYNTX_2_0);
        if (name.empty()) err_raise(err::NODEV_4_5, long(c->last_os_error));
        for (char& ch : name)
            if (ch >= 'a' && ch <= 'z') ch = char(ch - 'a' + 'A');
        std::string was(c->name);
        std::memset(c->name, 0, sizeof c->name);
        std::memcpy(c->name, name.data(), name.size() < 8 ? name.size() : 8);
        // Another line than the open one: closed first.
        if ((c->term.state & kComPortOpen) && was != c->name) port_close(c);
    }
    if (c->term.state & kComPortOpen) {
        com_standing(c);
    } else {
        for (;;) {
            if (port_open(c, job ? j.number : 0)) break;
            if (c->last_os_error != 5) err_raise(err::NODEV_4_5, long(c->last_os_error));
            if (timeout_ms <= 0) return kOpenBusy;
            tio_sleep(kRetryMs);
            timeout_ms -= kRetryMs;
        }
        c->term.state |= kComOpen | kComPortOpen;
        if (c->term.flags & kComModem) {
            tio_publish(c, false);
            tio_control(c, kReqModem, kControlLimitMs);
        }
    }
    c->term.state |= kComOpen;
    tio_publish(c, job && *j.principal == uint16_t(c->term.head.number));
    if (given & (1u << kPosXY)) set_position(c);
    if (c->term.flags & kComModem) {
        const bool want = c->term.flags & kComDtrUp, had = old & kComDtrUp;
        if (want && !had) tio_control(c, kReqDtrUp, kControlLimitMs);
        if (!want && had) tio_control(c, kReqDtrDown, kControlLimitMs);
    }
    if (given & ((1u << kPosPort) | (1u << kPosSet) | (1u << kPosClear))) tio_configure(c);
    return 0;
}

int com_close(devrec* d, mval**, int) {
    com_rec* c = as_com(d);
    port_close(c);
    c->term.state &= ~uint32_t(kComOpen | kComHungUp);
    return 0;
}

int com_interrupt(devrec* d) {
    com_rec* c = as_com(d);
    c->term.state |= kComIntr;
    tio_purge(c);
    if (c->reader_waiting || c->writer_waiting) tio_wake();
    return 0;
}

// Code 2 the flags, 3 the last terminator (not kept yet: 0), any other the
// host error of the last failed open.
int32_t com_status(devrec* d, int code) {
    com_rec* c = as_com(d);
    tio_sync(c);
    if (code == 2) return int32_t(c->term.flags);
    if (code == 3) return 0;
    return int32_t(c->last_os_error);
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
    .open_kinds = kComParameters,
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

uint32_t com_port_param(uint32_t port, uint32_t v) {
    if (v & 0xF) port = (port & ~0xFu) | (v & 0xF);
    if (v & 0x10) port = (port | 0x10) & ~0x20u;
    if (v & 0x20) port = (port | 0x20) & ~0x10u;
    if (v & 0x40) port = (port | 0x40) & ~0x80u;
    if (v & 0x80) port = (port | 0x80) & ~0x40u;
    if (v & 0x1000) {
        port = (port | 0x1000) & ~0x2000u;
        if (v & 0x4000) port = (port | 0x4000) & ~0x8000u;
        if (v & 0x8000) port = (port | 0x8000) & ~0x4000u;
    }
    if (v & 0x2000) port = (port | 0x2000) & ~0x1000u;
    return port;
}

void com_standing(com_rec* c) {
    c->term.flags = (c->term.flags | c->standing_set) & ~c->standing_clear;
    static constexpr uint32_t kFields[5] = {0xF, 0x30, 0xC0, 0xF00, 0xF000};
    for (uint32_t f : kFields)
        if (c->standing_port & f) c->port = (c->port & ~f) | (c->standing_port & f);
}

void comport_devices_init() {
    for (int n = kFirstComDevice; n <= kLastComDevice; ++n) {
        com_rec* c = &com_records[n - kFirstComDevice];
        // A port still open from an earlier table (tests build it again)
        // is closed first.
        if (c->tcb) tio_close(c, 0);
        std::memset(static_cast<void*>(c), 0, sizeof *c);
        c->term.head.number = n;
        c->term.head.cls = kClassTerminal;
        c->term.head.driver = &kComDriver;
        c->term.erase = 8;
        std::snprintf(c->name, sizeof c->name, "COM%d", n - 10);
        c->default_flags = kDefaultFlags;
        c->default_port = kDefaultPort;
        c->port = kDefaultPort;
        c->dflags = kComSerial;
        dev_set(n, &c->term.head);
    }
}

}  // namespace zvk
