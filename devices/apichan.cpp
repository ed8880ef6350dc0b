// The local API channel: its named objects (a mutex, a 4128-byte area and
// two events) and device 65, the output-only member of the terminal family
// whose output becomes the reply to the request being served.
//
// The area, little-endian:
//   0    u16  header size, 16
//   2    u16  in use: 1 while an engine serves the channel
//   4    u16  stop guard: a stop command counts only while it is 0
//   6    u16  command: 1 request, 2 stop (the client writes it)
//   8    u32  capacity of the data area, 4096
//  12    u32  length of the text in the data area (request, then reply)
//  16    4096 bytes of data
//  4112  u32  sequence number of the request (the client writes it)
//  4116  u32  sequence number of the request the reply answers
//  4120  u32  busy: 1 from taking a command until its reply is in place
//  4124  u32  not used
// A client that dies while its request runs leaves the engine busy; the
// next client waits until the engine is idle before it writes, and takes a
// reply only when its sequence number is its own, so a late reply never
// passes for another client's.
// A client may write anything there: every length read from the area is
// checked against the data area, and the request is copied out before M
// code sees it, so a client changing the area later cannot change it.
#include <cstdlib>
#include <cstring>
#include <string>

#include "base/errors.h"
#include "base/syslog.h"
#include "devices/driver.h"
#include "platform/gui_bridge.h"
#include "platform/host_ipc.h"
#include "platform/wake.h"

namespace zvk {

namespace {

constexpr size_t kNameMax = 32;
constexpr size_t kHeaderSize = kApiHeaderSize;
constexpr size_t kDataSize = kApiDataSize;
constexpr size_t kAreaSize = kApiAreaSize;


struct api_state {
    bool named = false;
    std::string base;  // the channel's name, at most 32 characters
    ipc_mutex mutex;
    ipc_area area;
    ipc_event server;     // the client has put a command
    ipc_event client;     // the engine has put the reply
    bool marked = false;  // this program set the in-use word
    uint32_t serving = 0; // sequence number of the request being served
};
api_state api;

unsigned char* area_bytes() { return static_cast<unsigned char*>(api.area.view); }

std::string object_name(const char* suffix) { return api.base + suffix; }

enum : uint32_t { kApiAllocated = 0x8000, kApiInterrupt = 0x2 };

struct api_rec {
    term_rec term;
    char* buffer;
    uint16_t used;
};
api_rec dev;

}  // namespace

int api_chan_name(const char* name, size_t len) {
    if (len == 0) return 1;
    api.base.assign(name, len < kNameMax ? len : kNameMax);
    api.named = true;
    return 0;
}

void api_chan_close() {
    if (api.area.view && api.marked) ipc_store16(area_bytes(), kApiOffInUse, 0);
    api.marked = false;
    bool gone = ipc_mutex_close(&api.mutex);
    ipc_event_close(&api.client, gone);
    ipc_event_close(&api.server, gone);
    ipc_area_close(&api.area);
}

void api_chan_unname() {
    api_chan_close();
    api.named = false;
    api.base.clear();
}

int api_chan_open(std::string* refused) {
    if (!api.named) return 1;
    if (api.area.view) return 4;
    bool existed = false;
    if (ipc_mutex_create(&api.mutex, object_name("_ZVKAPI_ChanMutex"), true, &existed) != 0) return 2;
    if (existed) {
        // Another program is opening the channel (or a client holds the
        // mutex for its request): wait half a second for it, pumping.  A
        // holder that died has dropped it already.
        int64_t deadline = ipc_ticks_ms() + 500;
        for (;;) {
            gui_bridge.pump_messages(1);
            if (ipc_mutex_try(&api.mutex)) break;
            if (ipc_ticks_ms() >= deadline) {
                ipc_mutex_close(&api.mutex);
                return 3;
            }
            wake_poll(5);
        }
    }
    int result = 0;
    bool area_existed = false;
    if (ipc_area_create(&api.area, object_name("_ZVKAPI_MapFile"), kAreaSize, &area_existed) != 0) {
        // Another user's object of the area's name stays until its owner
        // removes it: waiting for it would be for ever.
        std::string file;
        const char* why = ipc_area_refusal(object_name("_ZVKAPI_MapFile"), &file);
        result = why ? 5 : 2;
        if (why && refused) *refused = file + " " + why;
    } else {
        unsigned char* a = area_bytes();
        if (!area_existed) {
            ipc_store16(a, kApiOffHeader, kHeaderSize);
            ipc_store16(a, kApiOffGuard, 0);
            ipc_store16(a, kApiOffCommand, 0);
            ipc_store32(a, kApiOffCapacity, kDataSize);
            ipc_store32(a, kApiOffLength, 0);
        }
        ipc_release32(a, kApiOffBusy, 0);
        if (ipc_load16(a, kApiOffHeader) != kHeaderSize || ipc_load32(a, kApiOffCapacity) != kDataSize) {
            result = 2;
        } else if (ipc_area_served_elsewhere(api.area) || !ipc_area_serve(&api.area)) {
            // In use by a live engine.  An in-use word whose engine has died
            // is stale and taken over.
            result = 3;
        } else {
            ipc_store16(a, kApiOffInUse, 1);
            api.marked = true;
        }
    }
    if (result == 0 && (ipc_event_create(&api.server, object_name("_ZVKAPI_IpcEventS")) != 0 ||
                        ipc_event_create(&api.client, object_name("_ZVKAPI_IpcEventC")) != 0))
        result = 2;
    ipc_mutex_release(&api.mutex);
    if (result != 0) api_chan_close();
    return result;
}

bool api_chan_ready() {
    return api.area.view && (dev.term.state & kTermOpen) && (dev.term.state & kApiAllocated);
}

int api_chan_server_fd() { return api.server.fd; }

bool api_chan_take_command() {
    if (!ipc_event_take(api.server)) return false;
    // Busy before anything is read: a client that comes now waits.
    if (api.area.view) ipc_release32(area_bytes(), kApiOffBusy, 1);
    return true;
}

void api_chan_idle() {
    if (api.area.view) ipc_release32(area_bytes(), kApiOffBusy, 0);
}

int api_chan_command() {
    if (!api.area.view) return 0;
    const unsigned char* a = area_bytes();
    uint16_t cmd = ipc_load16(a, kApiOffCommand);
    if (cmd == 2) return ipc_load16(a, kApiOffGuard) == 0 ? 2 : 0;
    return cmd == 1 ? 1 : 0;
}

int api_chan_request_text(char* out) {
    if (!api.area.view) return -1;
    unsigned char* a = area_bytes();
    api.serving = ipc_acquire32(a, kApiOffRequestSeq);
    uint32_t len = ipc_load32(a, kApiOffLength);
    if (len > kDataSize) return -1;
    std::memcpy(out, a + kHeaderSize, len);
    return int(len);
}

void api_chan_begin_reply() {
    dev.term.state &= ~uint32_t(kApiInterrupt);
    dev.used = 0;
}

void api_chan_end_reply() {
    if (!api.area.view) return;
    unsigned char* a = area_bytes();
    size_t n = dev.buffer ? dev.used : 0;
    if (n) std::memcpy(a + kHeaderSize, dev.buffer, n);
    ipc_store32(a, kApiOffLength, uint32_t(n));
    ipc_release32(a, kApiOffReplySeq, api.serving);
    ipc_release32(a, kApiOffBusy, 0);
    ipc_event_signal(api.client);
}

namespace {

int api_open(devrec* d, int mode, mval** slots, int, int) {
    api_rec* m = reinterpret_cast<api_rec*>(d);
    io_job j;
    if (mode == 1 && running_job_for_devices(&j) && (*j.flags & kJobOutputOnly)) return kOpenBusy;
    if (!api.named) return kOpenBusy;
    if (mode == 2) return 0;
    if (!(m->term.state & kApiAllocated)) {
        // A folder for the channel's objects that is not the user's own
        // alone (another user made it first, a link) stays refused: the
        // OPEN fails naming it, and the log tells why, rather than waiting
        // for ever.
        std::string folder, why;
        if (ipc_folder(&folder, &why) != 0) {
            ntLog(LOG_LEVEL_ERROR, "The local API channel cannot be opened: %s\n", why.c_str());
            err_raise_text(err::NODEV_4_5, folder.data(), folder.size());
        }
        std::string refused;
        if (int e = api_chan_open(&refused); e == 5) {
            // An area of the channel's name made by another user: the
            // OPEN fails naming it, timed or not, and the log tells why.
            ntLog(LOG_LEVEL_ERROR,
                  "The local API channel cannot be opened: the area %s; it is not used (ask its owner to "
                  "remove it, or name the channel otherwise)\n",
                  refused.c_str());
            const size_t end = refused.find(' ');
            err_raise_text(err::NODEV_4_5, refused.data(), end);
        } else if (e != 0) {
            return kOpenBusy;
        }
        m->buffer = static_cast<char*>(std::malloc(kDataSize));
        if (!m->buffer) {
            api_chan_close();
            err_raise(err::PGMOV_6_1, long(kDataSize));
        }
        m->term.state |= kApiAllocated;
    }
    if (slots) {
        term_parms_out out;
        term_setparms(&m->term, slots, &out);
    }
    if (mode == 0) {
        m->term.state |= kTermOpen;
        m->term.oserr = 0;
        m->used = 0;
    }
    return 0;
}

int api_close(devrec* d, mval**, int) {
    api_rec* m = reinterpret_cast<api_rec*>(d);
    if (m->term.state & kApiAllocated) {
        std::free(m->buffer);
        m->buffer = nullptr;
        api_chan_close();
    }
    m->term.state &= ~(uint32_t(kTermOpen) | uint32_t(kApiAllocated));
    m->used = 0;
    return 0;
}

int api_intr(devrec* d) {
    as_term(d)->state |= kApiInterrupt;
    return 0;
}

// What does not fit into the 4096 bytes is dropped.
int api_write(devrec* d, const char* p, size_t n) {
    api_rec* m = reinterpret_cast<api_rec*>(d);
    if (!m->buffer) return 0;
    size_t room = kDataSize - m->used;
    if (n > room) n = room;
    std::memcpy(m->buffer + m->used, p, n);
    m->used = uint16_t(m->used + n);
    return 0;
}

int api_read(devrec*, char*, uint16_t*, int) { err_raise(err::MODER_5_14); }
int api_read_char(devrec*, int) { err_raise(err::MODER_5_14); }

int api_purge(devrec* d) {
    reinterpret_cast<api_rec*>(d)->used = 0;
    return 0;
}

const dev_vect kApiDriver = {
    .record_size = sizeof(api_rec),
    .open = api_open,
    .close = api_close,
    .write_char = term_write_char,
    .write_string = term_write_string,
    .format = term_format,
    .interrupt = api_intr,
    .read = api_read,
    .status = term_status,
    .open_kinds = kTerminalParameters,
    .close_kinds = kNoParameters,
    .raw_write = api_write,
    .raw_read_char = api_read_char,
    .purge = api_purge,
    .device_value = io_devvalue,
};

}  // namespace

devrec* api_device_init() {
    api_close(&dev.term.head, nullptr, 0);
    dev = api_rec{};
    dev.term.head.number = 65;
    dev.term.head.cls = kClassTerminal;
    dev.term.head.driver = &kApiDriver;
    dev.term.read_timeout = -1;
    return &dev.term.head;
}

const char* api_chan_reply(size_t* used) {
    *used = dev.buffer ? dev.used : 0;
    return dev.buffer;
}

}  // namespace zvk
