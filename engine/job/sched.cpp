// The time slice, HANG and sleeps, interrupts and the scheduler queues.
#include "engine/job/jobs.h"

#include <cstdio>
#include <thread>

#include "devices/io.h"
#include "base/errors.h"
#include "base/evring.h"
#include "engine/vm/vm.h"
#include "engine/job/job.h"
#include "base/perfcount.h"
#include "database/database.h"
#include "database/network.h"
#include "platform/gui_bridge.h"
#include "platform/wake.h"
#include "base/transport.h"
#include "platform/host_time.h"
#include "database/database.h"

namespace zvk {

std::atomic<uint16_t> intr_pending{0};
volatile int intr_stop = 0;

namespace {
// Set once the principal device has gone; stays set (an error that drops
// the pending word must not make the job forget it).
std::atomic<bool> principal_lost{false};
// Break requests still in progress on another thread.  The engine takes a
// break only once its request has finished: the device's part of it (a
// serial port purges what it had queued) must not fall on the error text
// the engine writes for that break.
std::atomic<int> requests_running{0};
}  // namespace

sched_queue q_buffers{0, "buffers"};
sched_queue q_locks{0, "locks"};
sched_queue q_partitions{0, "partitions"};

static_assert(std::atomic<uint16_t>::is_always_lock_free && std::atomic<exec_fn>::is_always_lock_free,
              "interrupt requests come from signal handlers: the words must be lock-free");

namespace {

// Devices whose Ctrl-C interrupts a job even when they are not its
// principal device: the automation and API server devices.
constexpr int kServerDevA = 64;
constexpr int kServerDevB = 65;

int quantum_of(const job_rec* j) {
    int q = j ? j->quantum : 1000;
    if (q <= 0) q = 1000;
    return q > 32767 ? 32767 : q;
}

// Swaps the interrupt entry in for the executor hook.  The requester may
// run on another thread or in a signal handler, so the swap is a
// compare-and-swap loop; the hook in force is kept as the saved hook.
void hook_swap_in() {
    exec_fn cur = exec_hook.load(std::memory_order_acquire);
    while (cur != intr_check) {
        exec_hook_saved.store(cur, std::memory_order_release);
        if (exec_hook.compare_exchange_weak(cur, intr_check, std::memory_order_acq_rel)) break;
    }
}

// Puts the saved hook back when the interrupt entry is in force.  A request
// that set the pending word but has not swapped the hook yet finds the word
// cleared afterwards; its late swap then only makes the next line start go
// through intr_check, which runs the line normally.
void hook_restore() {
    exec_fn cur = exec_hook.load(std::memory_order_acquire);
    if (cur == intr_check) {
        exec_fn saved = exec_hook_saved.load(std::memory_order_acquire);
        exec_hook.compare_exchange_strong(cur, saved, std::memory_order_acq_rel);
    }
}

uint16_t take_pending() {
    while (requests_running.load(std::memory_order_acquire) > 0) std::this_thread::yield();
    uint16_t bits = intr_pending.exchange(0, std::memory_order_acq_rel);
    intr_stop = 0;
    return bits;
}

[[noreturn]] void raise_interrupt(uint16_t bits) {
    if (bits & INTR_DEVGONE) err_raise(err::DSCON_6_12);
    if (bits & INTR_ASYNC) {
        uint16_t arg = cur_job ? cur_job->intrarg : 0;
        if (cur_job) cur_job->intrarg = 0;
        err_raise(err::ASYNC_6_22, arg);
    }
    err_raise(err::INRPT_6_0);
}

// Queue texts go where the traces go: the job's current device.
void queue_trace(const char* text) {
    try {
        if (cur_job && cur_job->curdevrec) {
            io_wnl();
            io_wtext("\r", 1);
            size_t n = 0;
            while (text[n]) ++n;
            io_wtext(text, n);
        }
    } catch (const MError&) {
    }
}

void queue_name(const sched_queue* q, char* out, size_t cap) {
    if (q->name) std::snprintf(out, cap, "%s", q->name);
    else std::snprintf(out, cap, "queue at %lx", static_cast<unsigned long>(reinterpret_cast<uintptr_t>(q)));
}

// The transport's wait while a socket call would block: the front end
// pumps while it watches the socket and the wake-up, and a pending
// interrupt ends it.
int transport_wait(int fd, int events, int timeout_ms) {
    if (intr_pending.load(std::memory_order_acquire)) return 1;
    // The transport waits in short slices: the periodic service (the
    // write-back of changed blocks, the journal's checkpoint) keeps its
    // pace while a server waits for its clients.
    job_wait_service();
    gui_bridge.transport_wait(fd, events, timeout_ms);
    return intr_pending.load(std::memory_order_acquire) ? 1 : 0;
}
// The transport's end of a wait (an abort, from any thread).
void transport_wake() { gui_bridge.transport_wake(); }

int io_intr_request_entry(devrec* d) { return intr_request(d); }
void io_intr_raise_entry() { intr_raise(); }
void io_gone_entry() { intr_post(INTR_DEVGONE); }

}  // namespace

void slice_reset() {
    slice_cnt = slice_start = int16_t(quantum_of(cur_job));
    io_intr_hook = io_intr_request_entry;
    io_intr_raise_hook = io_intr_raise_entry;
    io_gone_hook = io_gone_entry;
    io_wait_hook = periodic_engine_call;
    tcp_ptrs.wait = transport_wait;
    tcp_ptrs.wake = transport_wake;
}

// Once a quantum: count the commands, reload the slice and let the shell
// pump its messages.
void slice_expired() {
    uint32_t used = uint32_t(int32_t(slice_start) - int32_t(slice_cnt));
    perf_counters[PERF_COMMANDS] += used;
    if (cur_job) cur_job->commands += used;
    slice_cnt = slice_start = int16_t(quantum_of(cur_job));
    if (prof_cell && cur_job) prof_count(cur_job->curframe, 0);
    jrnl_tick();
    gui_bridge.pump_messages(1);
    periodic_engine_call();
}

namespace {
// When the service last ran (-1: not yet counting).
int64_t service_last_ms = -1;

int64_t now_ms() {
    host_timespec t = host_now();
    return int64_t(t.sec) * 1000 + int64_t(t.nsec / 1000000);
}

void run_service() {
    if (!db_mounted()) return;
    try {
        bij_timer();
    } catch (const MError&) {
    }
    try {
        net_periodic();   // circuits of other systems: polls, control packets, dropped peers
    } catch (const MError&) {
    }
}
}  // namespace

// About once a second, between two commands: the before-image journal's
// service (writes a unit that holds images, writes back blocks of older
// sequences, starts a new sequence after a few busy seconds).  A failure
// there stays with the journal (which then refuses updates) rather than
// landing on whatever command runs.
// The first call only starts the count: at the job's first command the
// journal has nothing to write yet, and a job that ends within its first
// second never walks the volume groups' records.
void periodic_engine_call() {
    const int64_t ms = now_ms();
    if (service_last_ms < 0) service_last_ms = ms;
    if (ms - service_last_ms <= 1000 && ms >= service_last_ms) return;
    service_last_ms = ms;
    run_service();
}

void job_wait_service_now() {
    service_last_ms = now_ms();
    run_service();
}

// Through the device layer's hook, which slice_reset points at the
// periodic service: the one way every wait reaches it (tests count it).
void job_wait_service() {
    if (io_wait_hook)
        io_wait_hook();
    else
        periodic_engine_call();
    wake_idle();
}

namespace {

// A wait of so many seconds, a second at a time with the periodic service
// after each (so changed blocks are written back and the journal's
// checkpoint comes while a job waits); the seconds left when the wait was
// ended early.
int wait_seconds(int seconds) {
    while (seconds > 0) {
        int left = gui_bridge.timed_wait(1, &intr_stop);
        --seconds;
        if (left > 0 || intr_pending.load(std::memory_order_acquire)) return seconds + left;
        job_wait_service();
    }
    return 0;
}

}  // namespace

void jhang(int seconds) {
    if (seconds <= 0) return;
    wait_seconds(seconds);
    if (intr_pending.load(std::memory_order_acquire)) intr_raise();
}

int jsleep(int, int milliseconds, int) {
    if (intr_pending.load(std::memory_order_acquire)) return 0;
    if (milliseconds == -1) {
        while (!intr_pending.load(std::memory_order_acquire)) {
            gui_bridge.timed_wait(1, &intr_stop);
            job_wait_service();
        }
        return -1;
    }
    int seconds = milliseconds / 1000;
    int left = seconds > 0 ? wait_seconds(seconds) : 0;
    if (intr_pending.load(std::memory_order_acquire)) return 0;
    return left * 1000;
}

// May run in a signal handler or on a device thread: only lock-free
// atomics and plain stores.
int intr_request(devrec* dev) {
    if (!dev) return 1;
    dev->breakpending = true;
    job_rec* j = cur_job;
    if (!j) return 1;
    int n = dev->number;
    bool ours = n == j->prindev || n == kServerDevA || n == kServerDevB;
    if (!ours || !(j->flags & JF_INTR)) return 1;
    // On the engine's own thread (a signal handler) the engine cannot be
    // taking the break meanwhile.
    struct Running {
        Running() { requests_running.fetch_add(1, std::memory_order_acq_rel); }
        ~Running() { requests_running.fetch_sub(1, std::memory_order_acq_rel); }
    } running;
    uint16_t idle = 0;
    if (intr_pending.compare_exchange_strong(idle, INTR_BREAK, std::memory_order_acq_rel)) {
        intr_stop = 1;
        hook_swap_in();
        // A wait for a wake-up (LONGWAIT) ends to look at the interrupt.
        gui_bridge.wake();
    }
    // A socket circuit in use ends its pending socket call at once (the
    // transport's abort only sets a flag and posts the wake-up).
    devrec* cur = j->curdevrec;
    if (cur && cur->cls == kClassTcp && cur->driver) cur->driver->interrupt(cur);
    // The device stops a write in progress.
    if (dev->driver && dev->driver->interrupt) dev->driver->interrupt(dev);
    // A serial port's CLOSE waiting for output that does not move ends.
    com_close_abort(dev);
    return 0;
}

void intr_post(uint16_t bits) {
    if (bits & INTR_DEVGONE) principal_lost.store(true, std::memory_order_release);
    uint16_t old = intr_pending.fetch_or(bits, std::memory_order_acq_rel);
    intr_stop = 1;
    if (old == 0) {
        hook_swap_in();
        gui_bridge.wake();
    }
}

int intr_raise() {
    if (intr_pending.load(std::memory_order_acquire) == 0) return 0;
    hook_restore();
    uint16_t bits = take_pending();
    if (bits == 0) return 0;
    raise_interrupt(bits);
}

int intr_check() {
    hook_restore();
    uint16_t bits = take_pending();
    if (bits != 0) {
        if (cur_job) ev_note(EV_INTERRUPT, cur_job->jobno, bits, uint32_t(cur_job->dstack), 0, 0);
        // A Ctrl-C between lines may stop the job in the debugger instead.
        if (bits != INTR_BREAK || dbg_interrupt_break() != 0) raise_interrupt(bits);
    }
    // A request that arrived while an error dropped the interrupt: the line
    // runs as usual.
    return exec_run_hook();
}

void intr_drop() {
    if (intr_pending.load(std::memory_order_acquire) == 0 && exec_hook.load() != intr_check) return;
    hook_restore();
    take_pending();
}

bool intr_principal_lost() { return principal_lost.load(std::memory_order_acquire); }

void intr_reset() {
    principal_lost.store(false, std::memory_order_release);
    intr_pending.store(0, std::memory_order_release);
    intr_stop = 0;
    exec_hook.store(exec_line, std::memory_order_release);
    exec_hook_saved.store(exec_line, std::memory_order_release);
}

namespace {
// With one job nobody waits or posts: reaching a queue operation traces
// what was tried and raises its internal error.
[[noreturn]] void queue_misuse(const char* what, sched_queue* q, int code) {
    char name[48];
    queue_name(q, name, sizeof name);
    char text[112];
    std::snprintf(text, sizeof text, "%s %s", what, name);
    queue_trace(text);
    err_internal(code);
}
}  // namespace

void jwait(sched_queue* q, int qid) {
    char what[48];
    std::snprintf(what, sizeof what, "jwait: called; q_id=%d, waiting on", qid);
    queue_misuse(what, q, 8101);
}

int jpost(sched_queue* q) {
    if (q->waiters == 0) return 0;
    queue_misuse("jpost: called; trying to post", q, 8102);
}

int jnpost(sched_queue* q, int) {
    if (q->waiters == 0) return 0;
    queue_misuse("jnpost: called; trying to post", q, 8102);
}

int jdispost(sched_queue* q) {
    if (q->waiters == 0) return 0;
    queue_misuse("jdispost: called; trying to post", q, 8103);
}

}  // namespace zvk
