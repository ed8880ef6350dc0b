// How a job is started, scheduled and run: start-up options, the scheduler's
// clock and interrupts, the console job's set-up and direct-mode loop.
#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>

#include "engine/job/job.h"

// ---- Creating and running the console job: set-up, the direct-mode loop,
// running one line of source, and the orderly end of the job.

namespace zvk {

struct io_services;

void job_init(job_rec* j);
char* job_areas(job_rec* j, char* block);
void job_areas_free(job_rec* j);
int job_setup(uint16_t ucivol, const char* logon_label, const char* logon_routine);
void startup_job_setup(job_rec* j);
void logon_job();
// The stack the engine thread gets for a job C-stack allowance (bytes): the
// room the level-entry test allows and a margin above it.
size_t engine_stack_size(size_t allowance);
void job_main();
void run_line(const char* text, size_t len);
// The console job's end: its M code's last steps, its locks, variables and
// devices, then eng_end.  Returns, and the job's levels return with it.
void job_halt();
void brk_enable(bool on);
// The job fields and notices the device layer takes at dev_table_init.
const io_services& job_io_services();

// The "!" and "?" line rewrites of the direct-mode loop; the result is
// written at stap (which advances).  Returns the new length, or the
// original line untouched when no rewrite applies.
size_t direct_rewrite(const char* line, size_t len, const char** out);

// Install the line executor as the executor hook (and the saved hook).
void exec_hook_install();

}  // namespace zvk

// ---- Job scheduling: the time slice, HANG and the pumping sleeps,
// interrupts (Ctrl-C, loss of the principal device, asynchronous events) and
// the scheduler queues of the single job that this program runs.
//
// Interrupt states: idle (pending word 0, executor hook = the line
// executor) -> pending (word set, hook = intr_check) -> raised (word
// cleared, hook restored, error raised).  A request may come from another
// thread or from a signal handler: it only uses lock-free atomics.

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
// The periodic service, about once a second (called at slice ends).
void periodic_engine_call();
// Called at every step of every wait of the job (a READ of the console,
// a terminal or a window, the prompt, an OPEN, ESTART, LOCK, HANG, a
// socket, a host command, a loop that only pumps): the periodic service
// when it is due, so that an update older than the write-back interval
// reaches the volume, and the journal's checkpoint ends its sequence,
// whatever the job waits for.  Cheap when nothing is due.  It calls the
// device layer's io_wait_hook, which slice_reset points at
// periodic_engine_call: the drivers' waits call that hook directly, so all
// waits go through one hook (which tests count).
void job_wait_service();
// The service at once, due or not, before a wait that cannot run it at
// its steps (a dialog that runs the toolkit's own loop, where no M code
// runs either): what the job changed is made durable before it waits.
// Cheap when nothing changed.
void job_wait_service_now();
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
// Whether the principal device has gone (a hang-up or a request to end the
// process): from then on the job ends at its next error or line, whatever
// traps are set.
bool intr_principal_lost();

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

// ---- Engine start-up: options and their parameter block, system
// initialisation, the engine-wide flag words and the two exit paths.

namespace zvk {

// Option kinds.
enum : uint8_t { OPT_FLAG = 1, OPT_NUM = 2, OPT_STR = 3 };

struct opt_row {
    const char* name;
    uint8_t minlen;
    uint8_t kind;
    uint16_t param;
};
extern const opt_row opt_tab[];

// Parameter indexes of the options.
enum : int {
    P_ZVKDBXX = 0,
    P_ZVKAPPLID = 1,
    P_ZVKAPPLDB = 3,
    P_BUFFERS = 6,
    P_STACKSIZE = 7,
    P_STAPSIZE = 8,
    P_PARTSIZE = 9,
    P_BACKUPBUFS = 25,
    P_ZVKIXX = 27,
    P_ZVKVOLGRP = 30,   // further volume files, each mounted as a volume group
};

// 32 parameter slots with a "given" mask; strings live in a 384-byte pool.
struct param_block {
    uint32_t given;
    intptr_t slot[32];
};
extern param_block params;
constexpr size_t kStrPoolSize = 384;
constexpr size_t kTailSize = 384;

bool param_given(int index);
long param_num(int index);
const char* param_str(int index);
void param_set_num(int index, long value);   // replaces, given or not (database defaults)

// Command-line tail: "zvk" and the words that are not options.
extern char cmd_tail[kTailSize];

void opt_parse(int argc, char** argv);
int opt_match(const char* text, const char* name);
const opt_row* opt_find(const char* text, size_t* value_offset);
// True when a command-line word is "+" or "/" and the name of an option that
// takes a value, written without "=": the next word is then its value.  A
// flag, an unknown name or a word with "=" takes no value word.
bool opt_wants_value_word(const char* word);
const char* opt_num(const char* text, int index);
const char* opt_str(const char* text, int index);
void opt_reset();   // back to the state before parsing (tests)

// Engine-wide flag words.
extern uint16_t sys_flags;     // 0x004A at start; bit 4 deferred-write mode
extern uint16_t sys_options;   // bit 5 maintenance start, bit 15 keeps jobs out of shell mode
extern uint16_t sys_status;    // top bit: the database could not be opened in maintenance start
extern uint16_t job_defaults;  // default job flags
extern uint16_t job_options_default;  // the job-defaults word (2048)
extern bool startup_complete;

// The system table: configuration words of the running system that the
// configuration automation object shows by name, some of them writable
// by M code.  Nothing in the engine acts on them yet: they are kept here
// so that they are the system's own words, not the object's.
struct sys_table {
    uint16_t cntnum = 0;
    uint16_t config = 0;
    uint16_t control = 0;
    uint16_t control2 = 0;
    uint16_t control3 = 0;
    uint16_t hspldev = 0;         // host spool device
    uint8_t idfcoll = 0;          // input default collation
    uint8_t odfcoll = 0;          // output default collation
    uint32_t maxlock = 2048;      // bytes of lock names (the lock table's size)
    uint16_t slogdev = 0;         // system log device
    uint16_t spldev = 0;          // spool device
    uint16_t sysmax = 1;          // job slots
    uint16_t ucimax = 31;         // UCIs of a volume group
};
extern sys_table sys_tab;

// Sizes taken from the parameters by the system initialisation.
extern uint32_t job_strsize;     // STAPSIZE * 1024
extern uint32_t job_cstack;      // STACKSIZE * 1024
extern uint32_t part_kb;         // partition size of a job, KB
extern uint32_t buffer_count;    // BUFFERS after raising
extern uint32_t hash_mask;       // buffer-cache hash mask
extern uint32_t sys_limit_word;  // 400
extern uint32_t start_stamp;     // start time stamp (31 bits)

// Cached $HOROLOG.
extern int32_t horolog_day;
extern int32_t horolog_sec;
void horolog_refresh();
// $HOROLOG day and seconds taken when the console job was set up.
extern int32_t logon_horolog[2];

// The start-up job's record: its partition serves the engine's own
// allocations made for system routines.
extern job_rec startup_job_storage;

// ---- The profiler and the READ response statistics.
//
// Other code builds a profile table and installs it by storing its address
// in prof_cell (null = off); the engine then counts into it and never frees
// it.  Table: the header, the entry pointers in insertion order (entry
// index 1 is the first inserted; a level remembers its index), the same
// pointers sorted by key, then the entries.
constexpr unsigned kProfNameMax = 10;
struct prof_entry {
    uint32_t count;     // commands (kind 0) or references (kind 1)
    uint32_t second;    // kind 0: global references made by the level
    uint8_t namelen;
    uint8_t kind;       // 0 routine level, 1 global
    uint16_t key1;      // UCI number (or UCI word of a remote global)
    uint16_t key2;      // volume group (or system word of a remote global)
    char name[kProfNameMax];
};
static_assert(sizeof(prof_entry) == 24, "a profile entry is 24 bytes");

// Response histogram: the command bounds and the time bounds (seconds),
// both ascending, then one row of counters per time bound, a counter per
// command bound in each row.  A value above the last bound counts with it.
struct resp_hist {
    uint16_t ncmd;
    uint16_t ntime;
    uint32_t* cmd_bounds() { return reinterpret_cast<uint32_t*>(this + 1); }
    uint32_t* time_bounds() { return cmd_bounds() + ncmd; }
    uint32_t* counters() { return time_bounds() + ntime; }
};

struct prof_table {
    uint16_t capacity;       // entry slots
    uint16_t count;          // entries taken
    uint32_t samples;        // level samples
    uint32_t direct;         // credits made through a level's remembered index
    uint32_t miss_commands;  // commands of level samples that found the table full
    uint32_t miss_refs;      // global references that found the table full
    uint32_t reserved;
    resp_hist* hist;         // the response histogram, or null
    prof_entry** order() { return reinterpret_cast<prof_entry**>(this + 1); }
    prof_entry** sorted() { return order() + capacity; }
    prof_entry* entries() { return reinterpret_cast<prof_entry*>(sorted() + capacity); }
};
extern prof_table* prof_cell;

size_t prof_table_size(uint16_t capacity);
prof_table* prof_table_init(void* memory, uint16_t capacity);
size_t resp_hist_size(uint16_t ncmd, uint16_t ntime);
resp_hist* resp_hist_init(void* memory, uint16_t ncmd, const uint32_t* cmd_bounds,
                          uint16_t ntime, const uint32_t* time_bounds);

// The job's command count, the slice in progress included.
uint32_t prof_commands_now();
// Kind 0 samples a level frame (an lvframe): its commands since the last
// sample go to its routine's entry.  Kind 1 counts one reference to the
// global of a reference descriptor (a naked_ind).  Nothing while off.
void prof_count(void* record, int kind);
// A level that the profiler follows goes on after a deeper level ended:
// its mark moves to now, so the deeper level's commands are not its own.
void prof_resume(lvframe* f);
// A level F opens below P (P's commands so far are credited, F starts), or
// ends (F's commands are credited, P goes on).
void prof_level_start(lvframe* P, lvframe* F);
void prof_level_end(lvframe* F, lvframe* P);
// READ statistics of the current device: flag 1 records the end of a READ,
// flag 0 the start of the next and counts the time and the commands
// between.  resp_stats_at takes the time (seconds of the day) and the
// command count as given.
void resp_stats(int flag);
void resp_stats_at(int flag, int32_t now, uint32_t commands);
// An OPEN of a terminal-class device forgets its pending measurement.
void resp_stats_reset(int device);

// Whether the job may reach the system's raw records (VIEW under VIEW
// protection, and the raw address codes of $ZZVK): it runs in UCI word 1,
// or in a UCI that holds its own "%" globals, or has the privileged job
// flag, or the current level runs a routine whose name begins with "%".
bool job_privileged(const job_rec* j);

// The profiler switched from M code: the system area's cells hold the
// addresses (of memory from $ZZVK code 1, see mmem_* below) of the profile
// table and of the response histogram; 0 = none.  A table is checked when
// installed: its capacity (the first 16-bit word) must be above 0 and the
// block large enough; a table with no entries yet is cleared, one with
// entries keeps them (its pointer arrays are rebuilt from the entries).  A
// histogram needs both bound counts above 0 and its whole size.  False
// when the address names no such block.  Layout seen from M code: the
// header is kProfHeader bytes (capacity, count, samples, direct credits,
// the two miss counters at 0, 2, 4, 8, 12, 16), then two arrays of
// capacity pointers of kProfPointer bytes, then the entries of 24 bytes
// each in insertion order.
constexpr uint32_t kProfHeader = sizeof(prof_table);
constexpr uint32_t kProfPointer = sizeof(prof_entry*);
bool prof_install(uint32_t addr);
bool hist_install(uint32_t addr);
uint32_t prof_installed();
uint32_t hist_installed();
// Whether [addr, addr + len) touches an installed table or histogram:
// VIEW does not write there while the profiler uses it.
bool prof_busy(uint32_t addr, uint32_t len);
// The block at addr goes away: the profiler stops using it.
void prof_forget(uint32_t addr);

// ---- Memory handed to M code ($ZZVK codes 1 and 2), under addresses of
// its own that VIEW and $VIEW take (absolute addresses from kMemBase up),
// never pointers.
constexpr uint32_t kMemBase = 0x01000000;
struct mmem_block {
    void* p;
    size_t size;
    int where;  // $ZZVK code 1's place: 0 system, 1 the job's partition
};
// The address of a new block; 0 when the address range is used up.
uint32_t mmem_add(const mmem_block& b);
// The block that begins at addr, or null.
const mmem_block* mmem_find(uint32_t addr);
// The memory of [addr, addr + len) when it lies within one block, else null.
uint8_t* mmem_at(uint32_t addr, uint32_t len);
// Forgets the block at addr (the profiler stops using it first).
void mmem_remove(uint32_t addr);

void* mualloc(size_t size);
// The start-up allocation failure: the messages, one key, exit code 1.
[[noreturn]] void mualloc_failed(int err);
void sys_init();
void sys_defaults();
void buf_pool_sizes();   // the sizing part of the buffer-pool set-up

// Runs the console job; returns when it has ended (eng_end).
void eng_main(void* instance, void* main_window);
// Opens the database from the start-up options and takes the sizes its
// configuration block gives (unless the command line gave them).  A failed
// open ends the engine with exit code 1, except in a maintenance start,
// which sets the top bit of sys_status and goes on.
void db_open();
[[noreturn]] void eng_exit(int code);
// The console job's normal end: the database flushed and the front end
// told the code (its windows closed); returns.
void eng_end(int code);
void eng_exit_flush();

// Start-up and system messages (held back until the principal terminal
// is open, then written with "\n" as "\r\n").
void mterm_printf(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
// Shows the held start-up messages once the terminal is open; at the exit
// of the program they are shown on the console whatever its state.
void mterm_flush_held(bool at_exit = false);

}  // namespace zvk
