// The package ZVKSQL: the SQL channel, a half-duplex byte channel between
// an M job and a peer process through a named 4108-byte area and four
// auto-reset events.  The job creates the objects; the peer attaches.
//
// The area, little-endian:
//   0  u16  header size, 12
//   2  u16  flags: bit 0 the engine has the channel open, bit 1 the peer
//           is attached (set by the peer, cleared by the engine when a
//           wait fails)
//   4  u32  capacity of the data area, 4096
//   8  u32  length of the message in the data area
//  12  4096 bytes of data, one message at a time in either direction
// Events 0/1 hand a message from the peer to the engine (written /
// consumed), events 2/3 from the engine to the peer.
//
// A peer message is copied out of the area when it arrives, and its length
// is checked against the data area first: what the job reads can no longer
// change under it.  Event 1 still tells the peer only when the last byte
// of its message has been read, so the peer never writes faster than the
// job reads.  A peer that dies while attached is seen by the waits (it
// holds the channel's mutex open for as long as it lives), and every wait
// pumps and ends on a job interrupt, so the job never hangs on the peer.
#include <atomic>
#include <cstring>
#include <string>

#include "automation/xc_registry.h"
#include "engine/job/jobs.h"
#include "platform/gui_bridge.h"
#include "platform/host_ipc.h"
#include "platform/wake.h"

namespace zvk {

namespace {

constexpr size_t kNameMax = 64;
constexpr size_t kHeaderSize = 12;
constexpr size_t kDataSize = 4096;
constexpr size_t kAreaSize = kHeaderSize + kDataSize;
enum : size_t { kOffHeader = 0, kOffFlags = 2, kOffCapacity = 4, kOffLength = 8 };
enum : uint16_t { kFlagEngine = 0x1, kFlagPeer = 0x2 };

struct sqi_state {
    bool open = false;
    std::string base;
    ipc_mutex mutex;
    ipc_area area;
    ipc_event events[4];
    std::string unread;         // bytes of the peer's messages not yet delivered
    bool consume_owed = false;  // event 1 is owed once `unread` is used up
    bool write_owed = false;    // our last message is not yet consumed (event 3)
    bool peer_seen = false;     // a peer has been attached to the channel
};
sqi_state sqi;

unsigned char* area_bytes() { return static_cast<unsigned char*>(sqi.area.view); }

std::atomic_ref<uint16_t> flags_word() {
    return std::atomic_ref<uint16_t>(*reinterpret_cast<uint16_t*>(area_bytes() + kOffFlags));
}

uint32_t length_word() {
    uint32_t v;
    std::memcpy(&v, area_bytes() + kOffLength, 4);
    return v;
}

std::string event_name(int n) {
    std::string name = sqi.base;
    name += "_ZVKSQI_IpcEvent";
    name += char('0' + n);
    return name;
}

void sqi_close() {
    if (sqi.area.view) flags_word().fetch_and(uint16_t(~kFlagEngine));
    bool gone = ipc_mutex_close(&sqi.mutex);
    // Each event is signalled before it goes, so a waiting peer wakes.
    for (ipc_event& e : sqi.events) {
        ipc_event_signal(e);
        ipc_event_close(&e, gone);
    }
    ipc_area_close(&sqi.area);
    sqi = sqi_state{};
}

// Closing at program end, as IpcClose does.
struct close_at_exit {
    ~close_at_exit() {
        if (sqi.open) sqi_close();
    }
} closer;

enum wait_result { kSignalled = 0, kTimedOut = -1, kFailed = 1, kInterrupted = 2 };

// Waits for event n; *remaining is the time left in ms (-1: no limit) and
// is brought up to date.  A peer that was attached and has died fails the
// wait; a job interrupt ends it.
wait_result sqi_wait(int n, int* remaining) {
    const ipc_event& e = sqi.events[n];
    const int64_t deadline = *remaining < 0 ? -1 : ipc_ticks_ms() + *remaining;
    for (;;) {
        gui_bridge.pump_messages(1);
        if (intr_pending.load(std::memory_order_acquire)) return kInterrupted;
        if (e.fd < 0) return kFailed;
        if (ipc_event_take(e)) {
            if (deadline >= 0) {
                int64_t left = deadline - ipc_ticks_ms();
                *remaining = left > 0 ? int(left) : 0;
            }
            return kSignalled;
        }
        // The peer is gone when it detached (its flag went) or died (its
        // handle of the mutex went with it).
        if (flags_word().load() & kFlagPeer) {
            sqi.peer_seen = true;
            if (!ipc_mutex_held_elsewhere(sqi.mutex)) return kFailed;
        } else if (sqi.peer_seen) {
            return kFailed;
        }
        int slice = 100;
        if (deadline >= 0) {
            int64_t left = deadline - ipc_ticks_ms();
            if (left <= 0) return kTimedOut;
            if (left < slice) slice = int(left);
        }
        wake_poll_fd(e.fd, 1, slice);
        wake_take();
    }
}

int32_t sqi_open(const unsigned char* name) {
    if (sqi.open) return 1;
    size_t len = size_t(name[0]) | size_t(name[1]) << 8;
    if (len == 0) return 2;
    sqi.base.assign(reinterpret_cast<const char*>(name + 2), len < kNameMax ? len : kNameMax);
    bool existed = false;
    if (ipc_mutex_create(&sqi.mutex, sqi.base + "_ZVKSQI_ChanMutex", true, &existed) != 0) {
        sqi = sqi_state{};
        return 3;
    }
    int result = 0;
    bool area_existed = false;
    if (existed) {
        result = 4;
    } else if (ipc_area_create(&sqi.area, sqi.base + "_ZVKSQI_MapFile", kAreaSize, &area_existed) != 0) {
        result = 3;
    } else if (area_existed || !ipc_area_serve(&sqi.area)) {
        result = 4;
    } else {
        unsigned char* a = area_bytes();
        const uint16_t header = kHeaderSize, none = 0;
        const uint32_t capacity = kDataSize, length = 0;
        std::memcpy(a + kOffHeader, &header, 2);
        std::memcpy(a + kOffFlags, &none, 2);
        std::memcpy(a + kOffCapacity, &capacity, 4);
        std::memcpy(a + kOffLength, &length, 4);
        for (int n = 0; n < 4 && result == 0; ++n)
            if (ipc_event_create(&sqi.events[n], event_name(n)) != 0) result = 3;
        if (result == 0) flags_word().fetch_or(kFlagEngine);
    }
    ipc_mutex_release(&sqi.mutex);
    if (result != 0) {
        if (existed || area_existed) {
            // Another program's objects: leave its names alone.
            ipc_area_close(&sqi.area);
            ipc_mutex_close(&sqi.mutex);
            sqi = sqi_state{};
        } else {
            sqi_close();
        }
        return result;
    }
    sqi.open = true;
    return 0;
}

// The peer is gone: the channel closes and the call returns 2.
int32_t peer_gone() {
    sqi_close();
    return 2;
}

// Moves up to `want` bytes of the unread peer bytes to the end of out;
// tells the peer when its message is used up.
void deliver(std::string* out, size_t want) {
    size_t n = want < sqi.unread.size() ? want : sqi.unread.size();
    out->append(sqi.unread, 0, n);
    sqi.unread.erase(0, n);
    if (sqi.unread.empty() && sqi.consume_owed) {
        sqi.consume_owed = false;
        ipc_event_signal(sqi.events[1]);
    }
}

void put_count(unsigned char* buffer, const std::string& got) {
    buffer[0] = uint8_t(got.size());
    buffer[1] = uint8_t(got.size() >> 8);
    std::memcpy(buffer + 2, got.data(), got.size());
}

int32_t sqi_read(unsigned char* buffer, int32_t wanted_in, int32_t timeout) {
    buffer[0] = buffer[1] = 0;
    if (!sqi.open) return 2;
    size_t wanted = uint16_t(wanted_in);
    if (wanted > kDataSize) wanted = kDataSize;
    int remaining = timeout == -1 ? -1 : timeout < 0 ? 0 : timeout > 2000000 ? 2000000000 : timeout * 1000;
    std::string got;
    deliver(&got, wanted);
    while (got.size() < wanted) {
        wait_result r = sqi_wait(0, &remaining);
        if (r == kTimedOut) {
            put_count(buffer, got);
            return 1;
        }
        if (r == kInterrupted) {
            // The interrupt is raised once the call is back and the buffer
            // is never seen: the bytes go back to be read again.
            sqi.unread.insert(0, got);
            xc_defer_interrupt();
            return 1;
        }
        if (r == kFailed) {
            flags_word().fetch_and(uint16_t(~kFlagPeer));
            put_count(buffer, got);
            return peer_gone();
        }
        // A message: the peer was attached when it wrote it, even if it has
        // detached since, so it is read whole and the next wait finds the
        // peer gone.
        sqi.peer_seen = true;
        uint32_t len = length_word();
        if (len > kDataSize) {
            // Not a message the area can hold: the peer is broken.
            put_count(buffer, got);
            return peer_gone();
        }
        sqi.unread.append(reinterpret_cast<const char*>(area_bytes() + kHeaderSize), len);
        sqi.consume_owed = true;
        deliver(&got, wanted - got.size());
    }
    put_count(buffer, got);
    return 0;
}

// Waits until the peer has consumed our last message: 0, 2 peer gone, or
// -1 interrupted (the message stays owed).
int32_t await_consumed() {
    int forever = -1;
    wait_result r = sqi_wait(3, &forever);
    if (r == kInterrupted) {
        xc_defer_interrupt();
        return -1;
    }
    if (r == kFailed) {
        flags_word().fetch_and(uint16_t(~kFlagPeer));
        return peer_gone();
    }
    // The peer took the message, even if it has detached since.
    sqi.peer_seen = true;
    sqi.write_owed = false;
    return 0;
}

int32_t sqi_write(const unsigned char* text) {
    size_t len = size_t(text[0]) | size_t(text[1]) << 8;
    if (len > kDataSize) return 1;
    if (!sqi.open) return 2;
    // A write that an interrupt cut short is still in the area: it is
    // consumed before this one takes its place.
    if (sqi.write_owed) {
        int32_t r = await_consumed();
        if (r) return r < 0 ? 0 : r;
    }
    ipc_event_take(sqi.events[3]);  // nothing of ours is owed: a stale signal
    unsigned char* a = area_bytes();
    const uint32_t length = uint32_t(len);
    std::memcpy(a + kOffLength, &length, 4);
    std::memcpy(a + kHeaderSize, text + 2, len);
    sqi.write_owed = true;
    ipc_event_signal(sqi.events[2]);
    int32_t r = await_consumed();
    return r < 0 ? 0 : r;
}

void sqi_close_call() {
    if (sqi.open) sqi_close();
}

}  // namespace

xc_pkg* xc_package_zvksql() {
    auto e = [](auto f) { return reinterpret_cast<void*>(f); };
    return xc_package_build("ZVKSQL",
                            {
                                {"IpcClose", "none", {}, e(sqi_close_call)},
                                {"IpcOpen", "int", {"in text16"}, e(sqi_open)},
                                {"IpcRead", "int", {"out text16[4096]", "in int", "in int=-1"}, e(sqi_read)},
                                {"IpcWrite", "int", {"in text16"}, e(sqi_write)},
                            });
}

}  // namespace zvk
