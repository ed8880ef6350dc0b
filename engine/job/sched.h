// Job scheduling: the time slice, HANG and the pumping sleeps, interrupts
// (Ctrl-C, loss of the principal device, asynchronous events) and the
// scheduler queues of the single job that this program runs.
//
// Interrupt states: idle (pending word 0, executor hook = the line
// executor) -> pending (word set, hook = intr_check) -> raised (word
// cleared, hook restored, error raised).  A request may come from another
// thread or from a signal handler: it only uses lock-free atomics.
#pragma once
#include <atomic>
#include <cstdint>

namespace zvk {

struct devrec;

// Pending-interrupt word.
enum : uint16_t {
    INTR_BREAK = 1 << 0,     // Ctrl-C
    INTR_DEVGONE = 1 << 1,   // the principal device has gone
    INTR_ASYNC = 1 << 2,     // an asynchronous event; argument in the job's interrupt-argument word
};
extern std::atomic<uint16_t> intr_pending;

// The stop word handed to the shell's timed waits: non-zero while an
// interrupt is pending.
extern volatile int intr_stop;

void slice_expired();
void slice_reset();          // counter = slice start = the job's quantum

void jhang(int seconds);
int jsleep(int tag, int milliseconds, int reason);

// Requests an interrupt from a device (returns 0 accepted, 1 ignored).
int intr_request(devrec* dev);
// Marks a pending interrupt of the given kind without the device checks
// (the terminal layer when the device goes, asynchronous events).
void intr_post(uint16_t bits);
// Turns a pending interrupt into an M error; returns 0 when none was
// pending (-1 when the debugger took it).
int intr_raise();
// The executor entry installed while an interrupt is pending.
int intr_check();
// Drops a pending interrupt and puts the saved executor hook back (an error
// is being raised).
void intr_drop();
// Back to idle with the line executor as the hook.
void intr_reset();

// Scheduler queues: the first word counts the waiters.
struct sched_queue {
    uint16_t waiters;
    const char* name;
};
extern sched_queue q_buffers, q_locks, q_partitions;

[[noreturn]] void jwait(sched_queue* q, int qid);
int jpost(sched_queue* q);
int jnpost(sched_queue* q, int count);
int jdispost(sched_queue* q);

inline int crit_enter(int) { return 0; }
inline void crit_leave(int) {}
inline void jpost_hook() {}

// Counter of commands executed (performance counter 0).
inline constexpr int PERF_COMMANDS = 0;

}  // namespace zvk
