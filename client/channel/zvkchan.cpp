// The client side of the local API channel and the peer side of the SQL
// channel, over the host layer's named objects.
#include "client/channel/zvkchan.h"

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <new>
#include <string>
#include <time.h>

#include "platform/host_ipc.h"

using namespace zvk;

namespace {

// Exchanges messages with a job through a shared memory area, using named events to wake the other
// side. An API request takes the mutex, waits for the job to be idle, writes its data under a new
// sequence number, signals the job and waits for the reply bearing that number. The SQL channel
// marks its peer as attached by a flag and uses four events to pass messages both ways through one
// data area. Waits for events go in short slices, so that a job which stops serving is noticed
// even without a time limit.
constexpr size_t kDataSize = ZVKCHAN_DATA_SIZE;


// A negative timeout means no limit and is carried as -1. Fixing the end time once lets several
// waits of one call share the same budget.
int64_t deadline_of(int timeout_ms) { return timeout_ms < 0 ? -1 : ipc_ticks_ms() + timeout_ms; }

// The next wait's slice: at most 100 ms, so the other side's death is seen
// soon; -1 when the deadline has passed.
int slice_until(int64_t deadline) {
    // Without a deadline the slice is still 100 ms, because the caller has to wake up and check
    // that the job is alive.
    if (deadline < 0) return 100;
    int64_t left = deadline - ipc_ticks_ms();
    if (left <= 0) return -1;
    // With 250 ms left the slices are about 100, 100 and 50 ms, so the last one does not overrun
    // the deadline.
    return left < 100 ? int(left) : 100;
}

// Waits for event e while alive() holds; ZVKCHAN_OK, _TIMEOUT or _GONE.
template <class Alive>
int wait_event(const ipc_event& e, int64_t deadline, Alive alive) {
    for (;;) {
        // The event is tried before the other checks, so a signal already given counts even if the
        // job has since gone or the timeout is 0.
        if (ipc_event_take(e)) return ZVKCHAN_OK;
        if (!alive()) return ZVKCHAN_GONE;
        int slice = slice_until(deadline);
        if (slice < 0) return ZVKCHAN_TIMEOUT;
        if (ipc_event_wait(e, slice)) return ZVKCHAN_OK;
    }
}

std::string cut(const char* name, size_t max) {
    std::string s(name);
    // Long names are cut, so two names that agree in their first max characters reach the same
    // channel.
    if (s.size() > max) s.resize(max);
    return s;
}

}  // namespace

// ---- the local API channel ------------------------------------------------

struct zvkchan_api {
    ipc_area area;
    ipc_mutex mutex;
    ipc_event server, client;
    unsigned char* bytes() { return static_cast<unsigned char*>(area.view); }
    // The area must be served by another party and its in-use word must be 1; a mapping that
    // merely still exists is not enough.
    bool alive() { return ipc_area_served_elsewhere(area) && ipc_load16(bytes(), kApiOffInUse) == 1; }
    // Waits until the job runs no request: one whose client gave up or
    // died may still run, and its reply must not meet our request.
    int wait_idle(int64_t deadline) {
        for (;;) {
            if (ipc_acquire32(bytes(), kApiOffBusy) == 0) return ZVKCHAN_OK;
            if (!alive()) return ZVKCHAN_GONE;
            // Running out of time here gives BUSY rather than TIMEOUT, which tells the caller that
            // the request was not written.
            if (slice_until(deadline) < 0) return ZVKCHAN_BUSY;
            struct timespec pause {
                0, 2000000
            };
            nanosleep(&pause, nullptr);
        }
    }
    // Takes the mutex that keeps the clients' requests apart.
    int take(int64_t deadline) {
        for (;;) {
            if (ipc_mutex_try(&mutex)) return ZVKCHAN_OK;
            if (!alive()) return ZVKCHAN_GONE;
            int slice = slice_until(deadline);
            // The slice serves only as a test for the deadline; the pause between attempts is a
            // fixed 2 ms. The mutex is tried first, so a timeout of 0 still gets one attempt.
            if (slice < 0) return ZVKCHAN_TIMEOUT;
            struct timespec pause {
                0, 2000000
            };
            nanosleep(&pause, nullptr);
        }
    }
};

extern "C" int zvkchan_api_open(const char* name, zvkchan_api** out) {
    if (!name || !*name || !out) return ZVKCHAN_BAD_ARGUMENT;
    *out = nullptr;
    std::string base = cut(name, 32);
    auto* c = new (std::nothrow) zvkchan_api;
    if (!c) return ZVKCHAN_SYSTEM;
    int e = ipc_mutex_open(&c->mutex, base + "_ZVKAPI_ChanMutex");
    // The area is opened only if the mutex was, so e holds the first failure and the tests below
    // can map it to a result.
    if (!e) e = ipc_area_open(&c->area, base + "_ZVKAPI_MapFile", kApiAreaSize);
    int result = ZVKCHAN_OK;
    if (e == ENOENT) {
        result = ZVKCHAN_NOT_FOUND;
    } else if (e == EINVAL) {
        result = ZVKCHAN_BAD_AREA;
    } else if (e) {
        result = ZVKCHAN_SYSTEM;
    } else if (ipc_load16(c->bytes(), 0) != kApiHeaderSize || ipc_load32(c->bytes(), kApiOffCapacity) != kDataSize) {
        // The header size and capacity must match this build's layout, since later calls use fixed
        // offsets and kDataSize without asking again.
        result = ZVKCHAN_BAD_AREA;
    } else if (ipc_event_open(&c->server, base + "_ZVKAPI_IpcEventS") ||
               ipc_event_open(&c->client, base + "_ZVKAPI_IpcEventC")) {
        result = ZVKCHAN_NOT_FOUND;
    } else if (!c->alive()) {
        result = ZVKCHAN_NOT_FOUND;
    }
    if (result != ZVKCHAN_OK) {
        // This also runs after a partial open, so the close calls must cope with members that were
        // never opened.
        zvkchan_api_close(c);
        return result;
    }
    *out = c;
    return ZVKCHAN_OK;
}

extern "C" int zvkchan_api_request(zvkchan_api* c, const char* request, size_t len, char* reply, size_t cap,
                                   size_t* reply_len, int timeout_ms) {
    if (!c || (!request && len) || (!reply && cap)) return ZVKCHAN_BAD_ARGUMENT;
    if (reply_len) *reply_len = 0;
    // An oversized request is refused before the mutex is taken, so the shared area stays as it
    // was.
    if (len > kDataSize) return ZVKCHAN_TOO_LONG;
    const int64_t deadline = deadline_of(timeout_ms);
    int r = c->take(deadline);
    if (r) return r;
    unsigned char* a = c->bytes();
    r = c->wait_idle(deadline);
    if (r) {
        // From here on every way out must release the mutex, or other clients could not send their
        // requests.
        ipc_mutex_release(&c->mutex);
        return r;
    }
    // A reply that a client before us never took must not pass for ours.
    ipc_event_take(c->client);
    uint32_t seq = ipc_load32(a, kApiOffRequestSeq) + 1;
    // The number wraps from 0xFFFFFFFF to 1, so 0 is not used for a request.
    if (seq == 0) seq = 1;
    if (len) std::memcpy(a + kApiHeaderSize, request, len);
    ipc_store32(a, kApiOffLength, uint32_t(len));
    // The number is published after the data and length, so a reader that acquires it also sees
    // both of them.
    ipc_release32(a, kApiOffRequestSeq, seq);
    ipc_store16(a, kApiOffCommand, 1);
    ipc_event_signal(c->server);
    // Only the reply to this request counts; another is dropped.
    do r = wait_event(c->client, deadline, [c] { return c->alive(); });
    while (r == ZVKCHAN_OK && ipc_acquire32(a, kApiOffReplySeq) != seq);
    if (r == ZVKCHAN_OK) {
        // The length is read from shared memory once into n, and the same value is then checked
        // and used for the copy.
        uint32_t n = ipc_load32(a, kApiOffLength);
        if (n > kDataSize) {
            r = ZVKCHAN_BAD_REPLY;
        } else {
            // At most cap bytes are copied, but reply_len gets the full length: a 300-byte reply
            // into 100 bytes stores 100 and reports 300, which is how a caller detects the cut.
            std::memcpy(reply, a + kApiHeaderSize, n < cap ? n : cap);
            if (reply_len) *reply_len = n;
        }
    }
    ipc_mutex_release(&c->mutex);
    return r;
}

extern "C" int zvkchan_api_stop(zvkchan_api* c) {
    if (!c) return ZVKCHAN_BAD_ARGUMENT;
    // The stop command shares the command word with requests and therefore needs the mutex too,
    // waiting at most 5 seconds for it.
    int r = c->take(deadline_of(5000));
    if (r) return r;
    ipc_store16(c->bytes(), kApiOffCommand, 2);
    // No answer is awaited, so ZVKCHAN_OK means that the stop was posted, not that the job has
    // ended its service.
    ipc_event_signal(c->server);
    ipc_mutex_release(&c->mutex);
    return ZVKCHAN_OK;
}

extern "C" void zvkchan_api_close(zvkchan_api* c) {
    if (!c) return;
    ipc_event_close(&c->server, false);
    ipc_event_close(&c->client, false);
    ipc_area_close(&c->area);
    ipc_mutex_close(&c->mutex);
    delete c;
}

// ---- the SQL channel --------------------------------------------------------

namespace {
enum : size_t { kSqlHeader = 12, kSqlFlags = 2, kSqlCapacity = 4, kSqlLength = 8 };
enum : uint16_t { kFlagEngine = 0x1, kFlagPeer = 0x2 };
}  // namespace

struct zvkchan_sql {
    ipc_area area;
    ipc_mutex mutex;  // held open while attached: the job sees the peer live
    // Event 0 announces our message and 1 says the job has used it up; event 2 announces the job's
    // message and 3 says we have taken it.
    ipc_event events[4];
    bool sent = false;  // a message of ours that the job has not used up yet
    unsigned char* bytes() { return static_cast<unsigned char*>(area.view); }
    std::atomic_ref<uint16_t> flags() {
        // Both sides keep their bits in this one word, so changes must be atomic; a plain read and
        // write could lose the other side's bit.
        return std::atomic_ref<uint16_t>(*reinterpret_cast<uint16_t*>(bytes() + kSqlFlags));
    }
    bool alive() { return (flags().load() & kFlagEngine) && ipc_area_served_elsewhere(area); }
};

extern "C" int zvkchan_sql_attach(const char* name, zvkchan_sql** out) {
    if (!name || !*name || !out) return ZVKCHAN_BAD_ARGUMENT;
    *out = nullptr;
    std::string base = cut(name, 64);
    auto* c = new (std::nothrow) zvkchan_sql;
    if (!c) return ZVKCHAN_SYSTEM;
    int e = ipc_mutex_open(&c->mutex, base + "_ZVKSQI_ChanMutex");
    if (!e) e = ipc_area_open(&c->area, base + "_ZVKSQI_MapFile", kSqlHeader + kDataSize);
    int result = ZVKCHAN_OK;
    if (e == ENOENT) {
        result = ZVKCHAN_NOT_FOUND;
    } else if (e == EINVAL) {
        result = ZVKCHAN_BAD_AREA;
    } else if (e) {
        result = ZVKCHAN_SYSTEM;
    } else if (ipc_load16(c->bytes(), 0) != kSqlHeader || ipc_load32(c->bytes(), kSqlCapacity) != kDataSize) {
        result = ZVKCHAN_BAD_AREA;
    } else {
        for (int n = 0; n < 4 && result == ZVKCHAN_OK; ++n) {
            std::string ev = base + "_ZVKSQI_IpcEvent";
            ev += char('0' + n);
            // The four events share a base name and differ in the final digit, 0 to 3, which must
            // agree with the index used in events.
            if (ipc_event_open(&c->events[n], ev)) result = ZVKCHAN_NOT_FOUND;
        }
        if (result == ZVKCHAN_OK && !c->alive()) result = ZVKCHAN_NOT_FOUND;
    }
    if (result != ZVKCHAN_OK) {
        for (ipc_event& ev : c->events) ipc_event_close(&ev, false);
        ipc_area_close(&c->area);
        ipc_mutex_close(&c->mutex);
        delete c;
        return result;
    }
    // The peer bit is set last, once everything is open, so the job does not see a peer whose
    // attach then fails.
    c->flags().fetch_or(kFlagPeer);
    *out = c;
    return ZVKCHAN_OK;
}

extern "C" int zvkchan_sql_send(zvkchan_sql* c, const void* data, size_t len, int timeout_ms) {
    if (!c || (!data && len)) return ZVKCHAN_BAD_ARGUMENT;
    if (len > kDataSize) return ZVKCHAN_TOO_LONG;
    const int64_t deadline = deadline_of(timeout_ms);
    if (c->sent) {
        int r = wait_event(c->events[1], deadline, [c] { return c->alive(); });
        // After a timeout sent stays true, so the next send waits for the same message again
        // instead of overwriting it.
        if (r) return r;
        c->sent = false;
    }
    // This check is needed although wait_event looks too: the first send does not wait at all, and
    // a signalled event returns without asking whether the job is alive.
    if (!c->alive()) return ZVKCHAN_GONE;
    unsigned char* a = c->bytes();
    if (len) std::memcpy(a + kSqlHeader, data, len);
    ipc_store32(a, kSqlLength, uint32_t(len));
    // The message is marked as outstanding before the signal, and the next send then waits for
    // event 1 before it touches the data.
    c->sent = true;
    ipc_event_signal(c->events[0]);
    return ZVKCHAN_OK;
}

extern "C" int zvkchan_sql_receive(zvkchan_sql* c, void* buffer, size_t cap, size_t* len, int timeout_ms) {
    if (!c || (!buffer && cap)) return ZVKCHAN_BAD_ARGUMENT;
    if (len) *len = 0;
    int r = wait_event(c->events[2], deadline_of(timeout_ms), [c] { return c->alive(); });
    if (r) return r;
    const unsigned char* a = c->bytes();
    uint32_t n = ipc_load32(a, kSqlLength);
    if (n > kDataSize) {
        r = ZVKCHAN_BAD_REPLY;
    } else {
        std::memcpy(buffer, a + kSqlHeader, n < cap ? n : cap);
        if (len) *len = n;
    }
    // The job is told even when the length was refused, because the message counts as taken either
    // way.
    ipc_event_signal(c->events[3]);
    return r;
}

extern "C" void zvkchan_sql_detach(zvkchan_sql* c) {
    if (!c) return;
    // The flag lies in the shared area, so it must be cleared before the area is closed.
    if (c->area.view) c->flags().fetch_and(uint16_t(~kFlagPeer));
    // A job waiting for us sees the flag and our mutex handle gone; no event
    // is signalled, so none is left over for a later peer.
    ipc_mutex_close(&c->mutex);
    for (ipc_event& ev : c->events) ipc_event_close(&ev, false);
    ipc_area_close(&c->area);
    delete c;
}

// The texts are constants that the caller must not free. ZVKCHAN_SYSTEM and unlisted codes share
// the default text.
extern "C" const char* zvkchan_result_text(int result) {
    switch (result) {
    case ZVKCHAN_OK: return "done";
    case ZVKCHAN_NOT_FOUND: return "no job has the channel open";
    case ZVKCHAN_BAD_AREA: return "the channel's shared area has the wrong shape";
    case ZVKCHAN_TOO_LONG: return "longer than 4096 bytes: nothing was sent";
    case ZVKCHAN_TIMEOUT: return "timed out";
    case ZVKCHAN_GONE: return "the job no longer serves the channel";
    case ZVKCHAN_BAD_REPLY: return "the shared area holds a length beyond its data";
    case ZVKCHAN_BAD_ARGUMENT: return "bad argument";
    case ZVKCHAN_BUSY: return "the job is still running an earlier request: nothing was sent";
    default: return "a host call failed";
    }
}
