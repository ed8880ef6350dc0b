// The two I/O threads of an open serial port and the engine's side of
// their rings.
//
// The engine never blocks on the line: it puts output into a 256-byte ring
// that the output thread writes out, and takes input from a 256-byte ring
// that the input thread fills.  Requests go to the output thread through a
// word under its own lock; the threads reach the engine only through the
// rings, a few atomic words the engine reads at its next entry (carrier,
// hang-up, Ctrl-O) and the engine's wake-up.  Each of the four locks guards
// its own words, and no code holds two at once.
//
// The control block and the rings belong to the threads and the engine
// together and are freed by whichever lets go last, so a close that stops
// waiting for a slow thread never leaves it writing into freed memory.
// Messages about host failures on a thread are written to the log there
// and shown by the engine thread at its next entry: a thread never stops
// for the user and never writes to a terminal.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "base/errors.h"
#include "base/syslog.h"
#include "devices/comport.h"
#include "platform/gui_bridge.h"
#include "platform/host.h"
#include "platform/serial.h"
#include "platform/ui_alert.h"
#include "platform/wake.h"

namespace zvk {

int tio_dtr_drop_ms = 2000;
int tio_end_limit_ms = 3000;

namespace {
constexpr uint16_t kRing = 256;
constexpr size_t kInChunk = 255;
using clock_type = std::chrono::steady_clock;

int64_t now_ms() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(clock_type::now().time_since_epoch())
        .count();
}
}  // namespace

struct tio_tcb {
    std::atomic<int> refs{2};  // the engine and the output thread
    serial_line* line = nullptr;
    std::string name;  // the name the port was opened under
    std::string path;
    devrec* dev = nullptr;  // for the interrupt request of a principal port only
    unsigned job = 0;
    bool output_only = false;
    int open_carrier = -1;  // the carrier when the port opened (-1 not watched)

    // Published by the engine for the threads.
    std::atomic<uint32_t> flags{0};
    std::atomic<bool> dev_open{false};
    std::atomic<bool> principal{false};
    std::atomic<bool> dev_closing{false};  // the device's close is in progress
    std::atomic<bool> closing{false};      // the threads end

    // Seen by the threads, taken by the engine.
    std::atomic<int> carrier{-1};  // 1 present, 0 lost, -1 not known yet
    std::atomic<bool> hung_up{false};
    std::atomic<uint32_t> discard_flips{0};
    std::atomic<uint32_t> control_done{0};
    std::atomic<bool> drained{false};
    std::atomic<bool> ended{false};
    std::atomic<uint32_t> out_moves{0};

    // Requests for the output thread.
    std::mutex req_mu;
    std::condition_variable req_cv;
    uint32_t requests = 0;

    // Output ring: the engine alone advances the head; the output thread
    // the tail (and a purge, under out_mu).
    std::mutex out_mu;
    uint16_t out_tail = 0;
    bool writer_waiting = false;
    bool purged = false;
    std::atomic<uint16_t> out_head{0};
    uint8_t out_ring[kRing]{};

    // Input ring: the engine advances the read index under room_mu, the
    // input thread the write index under ring_mu.
    std::mutex room_mu;
    std::condition_variable room_cv;
    std::atomic<uint16_t> in_read{0};
    bool room_waiting = false;
    bool flushed = false;
    std::mutex ring_mu;
    std::atomic<uint16_t> in_write{0};
    bool reader_waiting = false;
    uint8_t in_ring[kRing]{};

    // The input thread's own.
    uint8_t in_buf[kInChunk]{};
    size_t in_count = 0;
    uint32_t last_code = 0, last_os_error = 0, error_count = 0;
    // The output thread's own.
    uint32_t write_error = 0;

    // Messages for the engine thread.
    std::mutex msg_mu;
    std::vector<std::string> messages;

    std::thread in_thread, out_thread;
};

namespace {

void release(tio_tcb* t) {
    if (t->refs.fetch_sub(1, std::memory_order_acq_rel) == 1) {
        if (t->line) serial_close(t->line);
        delete t;
    }
}

// The I/O threads' wake-up also ends a timed wait: input ends a HANG.
void wake_engine() { gui_bridge.wake_from_io(); }

// A host failure on an I/O thread: logged at once, shown by the engine.
void thread_error(tio_tcb* t, const char* text, unsigned code, uint32_t os_error) {
    char line[256];
    std::snprintf(line, sizeof line, "System error: %s, code=%u, GetLastError=%u, job=%u\n", text,
                  code, os_error, t->job);
    auto log = [](const char* fmt, ...) {
        va_list ap;
        va_start(ap, fmt);
        log_write(LOG_LEVEL_ERROR, fmt, ap);
        va_end(ap);
    };
    log("%s", line);
    {
        std::lock_guard<std::mutex> lock(t->msg_mu);
        if (t->messages.size() < 16) t->messages.emplace_back(line);
    }
    wake_engine();
}

void post(tio_tcb* t, uint32_t bits) {
    std::lock_guard<std::mutex> lock(t->req_mu);
    bool was_idle = t->requests == 0;
    t->requests |= bits;
    if (was_idle) t->req_cv.notify_one();
}

bool ring_full(uint16_t head, uint16_t tail) { return uint16_t((head + 1) % kRing) == tail; }

// ---- input thread ----------------------------------------------------------

// A Ctrl-C (or the carriage return that announces a caller) is an
// interrupt only on the job's principal device while the job takes
// interrupts; otherwise it is data.
bool request_interrupt(tio_tcb* t) {
    if (!t->principal.load() || !io_intr_hook) return false;
    return io_intr_hook(t->dev) == 0;
}

// Hands the bytes of in_buf to the input ring.
void callback_in(tio_tcb* t) {
    size_t count = t->in_count;
    t->in_count = 0;
    if (count == 0 || t->dev_closing.load()) return;
    const uint32_t f = t->flags.load();
    const bool image = f & kComImage, modem = f & kComModem;
    const bool open = t->dev_open.load();
    for (size_t i = 0; i < count; ++i) {
        uint8_t b = t->in_buf[i];
        if ((!open && (b == 3 || (b == 13 && !modem))) || (b == 3 && !image)) {
            if (request_interrupt(t)) break;
        }
        if (!open) break;
        if (!image && b == 15 && !(f & kComCtrlOData)) {
            t->discard_flips.fetch_add(1);
            break;
        }
        // Room in the ring: a full ring holds this thread until the engine
        // reads; a flush meanwhile drops the rest of this read as well.
        bool dropped = false;
        {
            std::unique_lock<std::mutex> lock(t->room_mu);
            while (ring_full(t->in_write.load(), t->in_read.load())) {
                t->room_waiting = true;
                t->room_cv.wait_for(lock, std::chrono::milliseconds(200));
                if (t->closing.load()) {
                    t->room_waiting = false;
                    return;
                }
                if (t->flushed) {
                    dropped = true;
                    break;
                }
            }
            t->room_waiting = false;
            t->flushed = false;
        }
        if (dropped) break;
        std::lock_guard<std::mutex> lock(t->ring_mu);
        uint16_t w = t->in_write.load();
        t->in_ring[w] = b;
        t->in_write.store(uint16_t((w + 1) % kRing), std::memory_order_release);
    }
    std::lock_guard<std::mutex> lock(t->ring_mu);
    if (t->reader_waiting) {
        t->reader_waiting = false;
        wake_engine();
    }
}

void carrier_changed(tio_tcb* t, int present) {
    t->carrier.store(present);
    if (present) {
        // A caller arrived on a port not open: a Ctrl-C lets it interrupt.
        if (!t->dev_open.load()) {
            t->in_buf[0] = 3;
            t->in_count = 1;
            callback_in(t);
        }
        return;
    }
    // Once the device's close has begun (the threads may outlive it for a
    // moment), a lost carrier interrupts nobody.
    if (t->dev_open.load()) {
        t->hung_up.store(true);
        if (!t->dev_closing.load()) request_interrupt(t);
    }
    wake_engine();
}

void input_thread(tio_tcb* t) {
    // Only changes of the carrier after the open are events: the state at
    // the open was read before the thread started.  A carrier not known
    // then (not watched, or its reading failed) is first only recorded.
    int last_carrier = t->open_carrier;
    bool status_failed = false;
    while (!t->closing.load()) {
        if (t->flags.load() & kComModem) {
            int c = serial_carrier(t->line);
            if (c == kCarrierFailed) {
                // Not known is not down: the carrier stays as it was, and
                // the failure is reported once until a reading works again.
                if (!status_failed)
                    thread_error(t, "GetCommModemStatus() failed (1)", 10122, host_last_error());
                status_failed = true;
            } else if (c >= 0) {
                status_failed = false;
                if (last_carrier < 0) {
                    last_carrier = c;
                    t->carrier.store(c);
                } else if (c != last_carrier) {
                    last_carrier = c;
                    carrier_changed(t, c);
                    continue;
                }
            }
        }
        int r = serial_wait(t->line, 1, 100);
        if (t->closing.load()) break;
        if (r == 0) continue;
        uint32_t err = 0;
        long n = r & 1 ? serial_read(t->line, t->in_buf, kInChunk, &err) : -1;
        if (n < 0) {
            // The other end is gone or the read failed: noted, and tried
            // again a little later rather than at once.
            t->last_code = 10108;
            t->last_os_error = err;
            ++t->error_count;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            continue;
        }
        t->in_count = size_t(n);
        callback_in(t);
    }
}

// ---- output thread ------------------------------------------------------------

// Writes what the line takes of n bytes; the count written.
size_t write_some(tio_tcb* t, const uint8_t* p, size_t n) {
    size_t done = 0;
    while (done < n) {
        uint32_t err = 0;
        long w = serial_write(t->line, p + done, n - done, &err);
        if (w < 0) {
            if (t->write_error != err) thread_error(t, "tioCallbackOut(): write failed", 10107, err);
            t->write_error = err;
            break;
        }
        if (w == 0) {
            // The line is full: wait a moment for room, then give up this pass.
            if (serial_wait(t->line, 2, 20) != 2) break;
            continue;
        }
        t->write_error = 0;
        done += size_t(w);
    }
    return done;
}

// Writes the ring out from the tail to the head seen at the start; true
// when everything up to that head was written.
bool callback_out(tio_tcb* t) {
    uint16_t tail;
    {
        std::lock_guard<std::mutex> lock(t->out_mu);
        t->purged = false;
        tail = t->out_tail;
    }
    const uint16_t head = t->out_head.load(std::memory_order_acquire);
    if (tail == head) return true;
    uint16_t next;
    if (tail < head) {
        next = uint16_t(tail + write_some(t, t->out_ring + tail, size_t(head - tail)));
    } else {
        size_t first = kRing - tail;
        size_t w = write_some(t, t->out_ring + tail, first);
        next = uint16_t((tail + w) % kRing);
        bool purged;
        {
            std::lock_guard<std::mutex> lock(t->out_mu);
            purged = t->purged;
        }
        if (w == first && !purged && head != 0) next = uint16_t(write_some(t, t->out_ring, head));
    }
    if (next != tail) t->out_moves.fetch_add(1);
    std::lock_guard<std::mutex> lock(t->out_mu);
    t->out_tail = t->purged ? head : next;
    if (t->writer_waiting) {
        t->writer_waiting = false;
        wake_engine();
    }
    return t->out_tail == head;
}

void set_dtr(tio_tcb* t, bool up, const char* text, unsigned code) {
    if (!serial_set_dtr(t->line, up)) thread_error(t, text, code, host_last_error());
}

void control_finished(tio_tcb* t) {
    t->control_done.fetch_add(1);
    wake_engine();
}

// The end of the port: the input thread is stopped and joined and the
// line closed.
void finish(tio_tcb* t) {
    t->closing.store(true);
    {
        std::lock_guard<std::mutex> lock(t->room_mu);
        t->room_cv.notify_all();
    }
    serial_cancel(t->line);
    if (t->in_thread.joinable()) t->in_thread.join();
    // Closing the descriptor releases the line and its lock at once, so a
    // new OPEN right after this one finds it free.
    serial_close(t->line);
    t->line = nullptr;
    t->ended.store(true);
    wake_engine();
    release(t);
}

void output_thread(tio_tcb* t) {
    uint32_t pending = 0;
    for (;;) {
        uint32_t got;
        {
            std::unique_lock<std::mutex> lock(t->req_mu);
            // Output still waiting for the line is tried again soon.
            auto wait = std::chrono::milliseconds((pending & (kReqWrite | kReqDrain)) ? 10 : 200);
            t->req_cv.wait_for(lock, wait, [t] { return t->requests != 0; });
            got = t->requests;
            t->requests = 0;
        }
        pending |= got ? got : kReqWrite;
        if (pending & kReqDtrPulse) {
            pending &= ~uint32_t(kReqDtrPulse);
            set_dtr(t, false, "EscapeCommFunction() to lower DTR failed (1)", 10123);
            std::this_thread::sleep_for(std::chrono::milliseconds(tio_dtr_drop_ms));
            set_dtr(t, true, "EscapeCommFunction() to raise DTR failed (1)", 10124);
            control_finished(t);
        }
        if (pending & kReqDtrDown) {
            pending &= ~uint32_t(kReqDtrDown);
            set_dtr(t, false, "EscapeCommFunction() to lower DTR failed (2)", 10125);
            control_finished(t);
        }
        if (pending & kReqDtrUp) {
            pending &= ~uint32_t(kReqDtrUp);
            set_dtr(t, true, "EscapeCommFunction() to raise DTR failed (2)", 10126);
            control_finished(t);
        }
        if (pending & kReqModem) {
            pending &= ~uint32_t(kReqModem);
            int c = serial_carrier(t->line);
            if (c == kCarrierFailed)
                // The carrier flag stays as it was: a failed reading says
                // nothing about the line.
                thread_error(t, "GetCommModemStatus() failed (2)", 10127, host_last_error());
            else
                // A line without modem lines always has its "carrier".
                t->carrier.store(c == kCarrierNoLines ? 1 : c);
            control_finished(t);
        }
        if ((pending & kReqWrite) && callback_out(t)) pending &= ~uint32_t(kReqWrite);
        if (pending & kReqDrain) {
            if (callback_out(t) && serial_unsent(t->line) == 0) {
                pending &= ~uint32_t(kReqDrain);
                t->drained.store(true);
                wake_engine();
            }
        }
        if (pending & kReqEnd) {
            callback_out(t);
            finish(t);
            return;
        }
    }
}

// ---- the engine's waits ------------------------------------------------------

// Waits in steps of at most 100 ms until done() holds or limit_ms (-1 no
// limit) has passed; with intr a pending job interrupt raises its error
// between steps.  Whether done() held.
template <class F>
bool engine_wait(F done, int limit_ms, bool intr) {
    const int64_t start = now_ms();
    for (;;) {
        if (done()) return true;
        int step = 100;
        if (limit_ms >= 0) {
            int64_t left = limit_ms - (now_ms() - start);
            if (left <= 0) return false;
            if (left < step) step = int(left);
        }
        if (!wake_take()) wake_poll(step);
        if (intr) io_raise_interrupt();
        io_wait_step();
    }
}

// Clears a waiting word of the record on every way out.
struct WaitWord {
    int& word;
    explicit WaitWord(int& w) : word(w) { word = 1; }
    ~WaitWord() { word = 0; }
};

bool hung(const com_rec* c) { return (c->term.flags & kComModem) && (c->term.state & kComHungUp); }

[[noreturn]] void raise_dscon(const com_rec* c) { err_raise(err::DSCON_6_12, long(c->term.state)); }

}  // namespace

// ---- the engine's entries ------------------------------------------------------

const char* tio_name(const tio_tcb* t) { return t->name.c_str(); }

tio_tcb* tio_open(com_rec* c, const char* name, const char* path, unsigned job) {
    uint32_t err = 0;
    serial_line* line = serial_open(path, &err);
    if (!line) {
        c->term.oserr = err;
        return nullptr;
    }
    serial_setup setup;
    com_setup_of(c->term.port, c->term.flags, &setup);
    if (!serial_configure(line, setup, &err)) {
        serial_close(line);
        c->term.oserr = err;
        return nullptr;
    }
    // DTR is up unless modem control holds it down until DTR is wanted.
    const uint32_t f = c->term.flags;
    serial_set_dtr(line, !((f & kComModem) && !(f & kComDtrUp)));
    // The wake-up pipe exists before any thread can post to it.
    wake_poll(0);
    auto* t = new tio_tcb;
    t->line = line;
    t->name = name;
    t->path = path;
    t->dev = &c->term.head;
    t->job = job;
    t->output_only = (c->term.flags & kComOutputOnly) != 0;
    t->flags.store(c->term.flags);
    if (f & kComModem) {
        const int car = serial_carrier(line);
        t->open_carrier = car >= 0 ? car : -1;
    }
    try {
        if (!t->output_only) t->in_thread = std::thread(input_thread, t);
        t->out_thread = std::thread(output_thread, t);
    } catch (const std::system_error&) {
        if (t->in_thread.joinable()) {
            t->closing.store(true);
            serial_cancel(line);
            t->in_thread.join();
        }
        serial_close(line);
        t->line = nullptr;
        delete t;
        c->term.oserr = 8;
        return nullptr;
    }
    return t;
}

void tio_configure(com_rec* c) {
    tio_tcb* t = c->tcb;
    if (!t) return;
    serial_setup setup;
    com_setup_of(c->term.port, c->term.flags, &setup);
    uint32_t err = 0;
    if (!serial_configure(t->line, setup, &err)) c->term.oserr = err;
}

void tio_sleep(int ms) {
    engine_wait([] { return false; }, ms, true);
}

void tio_wake() { wake_engine(); }

void tio_publish(com_rec* c, bool principal) {
    tio_tcb* t = c->tcb;
    if (!t) return;
    t->flags.store(c->term.flags);
    t->dev_open.store((c->term.state & kComOpen) != 0);
    t->principal.store(principal);
}

void tio_sync(com_rec* c) {
    tio_tcb* t = c->tcb;
    if (!t) return;
    int car = t->carrier.load();
    if (car == 1) c->term.flags |= kComCarrier;
    if (car == 0) c->term.flags &= ~uint32_t(kComCarrier);
    if (t->hung_up.load() && (c->term.state & kComOpen)) c->term.state |= kComHungUp;
    if (t->discard_flips.exchange(0) & 1) c->term.flags ^= kComDiscard;
    std::vector<std::string> shown;
    {
        std::lock_guard<std::mutex> lock(t->msg_mu);
        shown.swap(t->messages);
    }
    for (const std::string& m : shown) ui_alert(m.c_str(), LOG_ALERT_CAPTION);
}

bool tio_control(com_rec* c, uint32_t request, int limit_ms) {
    tio_tcb* t = c->tcb;
    if (!t) return false;
    uint32_t before = t->control_done.load();
    post(t, request);
    bool done = engine_wait([&] { return t->control_done.load() != before; }, limit_ms, false);
    tio_sync(c);
    return done;
}

int tio_write(devrec* d, const char* p, size_t n) {
    com_rec* c = as_com(d);
    tio_tcb* t = c->tcb;
    if (!t) return 0;
    tio_sync(c);
    if (hung(c)) raise_dscon(c);
    if (c->term.flags & kComDiscard) return 0;
    for (size_t i = 0; i < n; ++i) {
        const uint16_t head = t->out_head.load(std::memory_order_relaxed);
        auto room = [&] {
            std::lock_guard<std::mutex> lock(t->out_mu);
            if (!ring_full(head, t->out_tail)) return true;
            t->writer_waiting = true;
            return false;
        };
        if (!room()) {
            post(t, kReqWrite);
            WaitWord waiting(c->writer_waiting);
            engine_wait(
                [&] {
                    if (room()) return true;
                    if (t->hung_up.load() || (c->term.state & kComIntr)) return true;
                    return false;
                },
                -1, true);
            tio_sync(c);
            if (hung(c)) raise_dscon(c);
            if (c->term.state & kComIntr) return 0;  // the rest is not queued
            if (!room()) continue;
        }
        t->out_ring[head] = uint8_t(p[i]);
        t->out_head.store(uint16_t((head + 1) % kRing), std::memory_order_release);
    }
    post(t, kReqWrite);
    return 0;
}

int tio_read(devrec* d, int) {
    com_rec* c = as_com(d);
    tio_tcb* t = c->tcb;
    if (!t) return kRawEnd;
    // Output still queued (a prompt) goes out before the wait.
    post(t, kReqWrite);
    for (;;) {
        auto has_input = [&] {
            std::lock_guard<std::mutex> lock(t->ring_mu);
            if (t->in_write.load() != t->in_read.load()) return true;
            t->reader_waiting = true;
            return false;
        };
        if (has_input()) break;
        tio_sync(c);
        if (hung(c)) raise_dscon(c);
        WaitWord waiting(c->reader_waiting);
        const int64_t start = now_ms();
        const int limit = c->term.read_timeout;
        bool got = engine_wait(
            [&] { return has_input() || t->hung_up.load() || (c->term.state & kComIntr); }, limit,
            true);
        if (limit >= 0) {
            int64_t left = limit - (now_ms() - start);
            c->term.read_timeout = left > 0 ? int32_t(left) : 0;
        }
        tio_sync(c);
        if (hung(c)) raise_dscon(c);
        if (c->term.state & kComIntr) return kRawTimeout;
        if (!got) {
            std::lock_guard<std::mutex> lock(t->ring_mu);
            t->reader_waiting = false;
            c->term.read_timeout = 0;
            return kRawTimeout;
        }
    }
    std::lock_guard<std::mutex> lock(t->room_mu);
    uint16_t r = t->in_read.load();
    int b = t->in_ring[r];
    t->in_read.store(uint16_t((r + 1) % kRing));
    if (t->room_waiting) t->room_cv.notify_all();
    return b;
}

int tio_flush(devrec* d) {
    tio_tcb* t = as_com(d)->tcb;
    if (!t) return 0;
    std::lock_guard<std::mutex> lock(t->room_mu);
    t->in_read.store(t->in_write.load());
    if (t->room_waiting) {
        t->flushed = true;
        t->room_cv.notify_all();
    }
    return 0;
}

void tio_purge(com_rec* c) {
    tio_tcb* t = c->tcb;
    if (!t) return;
    tio_flush(&c->term.head);
    {
        std::lock_guard<std::mutex> lock(t->out_mu);
        t->out_tail = t->out_head.load();
        t->purged = true;
    }
    if (t->line && !t->closing.load()) serial_purge(t->line);
}

void tio_close(com_rec* c, int drain_limit_ms, bool hang_up) {
    tio_tcb* t = c->tcb;
    if (!t) return;
    std::atomic_ref<uint32_t> abort_word(c->close_abort);
    abort_word.store(0);
    std::atomic_ref<uint32_t>(c->dflags).fetch_or(kComClosing, std::memory_order_release);
    t->dev_closing.store(true);
    tio_flush(&c->term.head);
    tio_sync(c);
    // Drain: wait while the output moves; a line that takes nothing for
    // drain_limit_ms, or a Ctrl-C of the job meanwhile, loses what is left.
    if (!hung(c)) {
        t->drained.store(false);
        post(t, kReqDrain);
        int64_t last = now_ms();
        uint32_t moves = t->out_moves.load();
        engine_wait(
            [&] {
                if (t->drained.load() || abort_word.load()) return true;
                uint32_t m = t->out_moves.load();
                if (m != moves) {
                    moves = m;
                    last = now_ms();
                }
                return now_ms() - last >= drain_limit_ms;
            },
            -1, false);
        if (!t->drained.load()) tio_purge(c);
        if (abort_word.load() && !t->drained.load())
            ntLog(LOG_LEVEL_INFO, "CleanUpComports: COMPORT close aborted, job=%d, device=%d\n",
                  int(t->job), int(c->term.head.number));
    } else {
        tio_purge(c);
    }
    // Hang-up: a modem line's DTR drops, for a moment only when the port
    // wants DTR up whenever it opens.
    if (hang_up && (c->term.flags & kComModem)) {
        if (c->term.defflags & kComDtrUp) {
            tio_control(c, kReqDtrPulse, tio_dtr_drop_ms + 2000);
        } else {
            c->term.flags &= ~uint32_t(kComDtrUp);
            tio_control(c, kReqDtrDown, 2000);
        }
    }
    post(t, kReqEnd);
    bool ended = engine_wait([&] { return t->ended.load(); }, tio_end_limit_ms, false);
    tio_sync(c);
    if (ended)
        t->out_thread.join();
    else
        t->out_thread.detach();
    c->tcb = nullptr;
    release(t);
    std::atomic_ref<uint32_t>(c->dflags).fetch_and(~uint32_t(kComClosing), std::memory_order_release);
    abort_word.store(0);
}

}  // namespace zvk
