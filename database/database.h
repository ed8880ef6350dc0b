// The database's one public header: the per-job context, the services the
// engine lends the database, start-up, failures as statuses, and the global,
// routine-storage and volume operations the engine calls.
//
// The database knows nothing of the engine.  What it needs of the running
// job lives in a db_job (the engine's job record holds one and keeps
// db_cur pointing at the running job's); what it needs of the engine's
// services (waits, the clock, console messages, the M error) reaches it
// through db_services, filled once by the engine at start.
#pragma once
#include <cstddef>
#include <cstdint>

#include "base/mval.h"

namespace zvk {

struct naked_ind;

// ---- the per-job context --------------------------------------------------------

// Job flags the database reads (db_job::flags; the engine keeps its own
// flags in the same word).
enum : uint16_t {
    JF_JRNL_ALL = 1 << 3,   // every SET and KILL journaled
    JF_NO_JRNL = 1 << 6,    // nothing journaled
};

// What the database needs of one job.  The engine's job record begins with
// it, so the engine reads and writes these words where it always did.
struct db_job {
    uint16_t flags;           // the job's flag word (JF_*): the journaling flags
    uint16_t ucivol;          // low 5 bits UCI, rest volume group
    uint16_t jobno;           // owner of job-mounted groups and held buffers
    uint16_t netstate;        // 0x8000 serving the network, 0x0200 remote reference answered
    uint16_t jobopts;         // job options: null subscripts (0x80 SET, 0x100 other,
                              // 0x180 KILL), 0x0008 $NAME/$QUERY form, 0x4000 $GET of "" text
    bool in_reserve;          // the last allocation dipped into the UCI's reserve groups
    uint32_t maxstr;          // largest string (a SET longer than this is refused)
    naked_ind* curnaked;      // the current global reference descriptor
    naked_ind* rtnnaked;      // the routine-directory descriptor
    naked_ind* nakeds;        // block of three global reference descriptors
    void* updpath[3];         // update path: top, head, base of a 600-byte area
};

// The running job's context; null before the first job.
extern db_job* db_cur;

// ---- services lent by the engine ------------------------------------------------

struct db_services {
    // One pause of the job while a volume group's access is suspended
    // (about five seconds), then a pending interrupt is raised.
    void (*suspend_pause)();
    // The current $HOROLOG day and seconds.
    void (*clock)(int64_t* day, int64_t* sec);
    // Writes a trace message on the running job's current device, when it
    // has one.  May throw; callers drop what cannot be written.
    void (*console_text)(const char* text, size_t len);
    // True while modified buffers are written only by explicit flushes.
    bool (*deferred_writes)();
};

// Filled by the engine at start; every member is set before a job runs.
extern db_services db_svc;

// ---- start-up and the end --------------------------------------------------------

// What the engine's start-up options say about the database.
struct db_options {
    const char* file = nullptr;     // the database file; null: the built-in image, else
                                    // the program's name with ".M"
    const char* app_id = nullptr;   // application module (a second file), or null
    const char* app_db = nullptr;   // the module's database file, or null: its name with ".M"
    bool maintenance = false;       // maintenance start: an empty label still gets a bitmap
    bool alerts = true;             // show start-up messages in message boxes
};

enum class db_open_outcome {
    opened,     // open, the configuration block read
    defaults,   // open, but the label or configuration block unusable: take fixed sizes
    failed,     // not open (the message has been shown)
};

// What the configuration block asks for; 0 where it says nothing.
struct db_open_result {
    db_open_outcome outcome;
    uint32_t buffers;
    uint32_t partsize_kb;
    uint32_t stapsize;
    uint32_t stacksize;
};

// Opens volume group 0's file(s), reads the label(s) and the configuration
// block.  Failures are shown (when options.alerts) and reported, never
// raised.
db_open_result db_start(const db_options& options);
// Fills group 0's record from its label(s) through the cache; 0 done.
int vol_mount_label();
// Volume group 0 is mounted (state 3).
bool db_mounted();
// Writes back every modified buffer (exit, HALT).
void db_flush_all();
// Builds the buffer pool (called by the system initialisation).
void db_pool_init(uint32_t buffers, uint32_t hash_mask);
// Creates the journal control records of the 32 groups.
void jrnl_ctl_init(uint32_t block_size, uint32_t buffers);
// The first file's name as opened ("internal" for the built-in image);
// empty when none is open.
const char* db_file_name();
// The application name (base name of the database file) and the database
// directory (with its trailing "/").
const char* db_app_name();
const char* db_directory();

// The built-in initial volume image, when the program carries one: db_start
// uses it as the first file when no database file is named.  Without one
// the database is the file named after the program with ".M".  The bytes
// are copied at open; size is rounded down to whole blocks.
void db_set_builtin_image(const uint8_t* data, size_t size);

// Start-up messages and their error names.
const char* db_open_error_name(uint32_t host_error);   // null for a plain code

// Ends the database: closes every volume file (after db_flush_all), frees
// the tables and the pool.  Used by tests and the volume tool.
void db_close_all();

// ---- routine storage -------------------------------------------------------------
//
// The routine directory of each UCI and the stored routines' block chains.
// The engine hands over what it compiled; the database never reads the
// engine's routine state.

inline constexpr size_t kRtnNameMax = 8;       // routine names and labels

// One line of the buffer, a partition-heap block.  The blank or TAB that
// separates label and body in the source is not stored.
struct rtn_line {
    rtn_line* next;
    uint16_t len;      // bytes of text
    uint8_t lablen;    // label plus formal list
    char text[1];      // the label, the formal list, then the body

    const char* body() const { return text + lablen; }
    uint16_t body_len() const { return uint16_t(len - lablen); }
    // Length of the label without its formal list.
    size_t label_len() const;
};
inline constexpr size_t kLineHeader = offsetof(rtn_line, text);
inline size_t rtn_line_bytes(size_t textlen) {
    size_t n = kLineHeader + textlen;
    return n < sizeof(rtn_line) ? sizeof(rtn_line) : n;
}

// A compiled routine object (built by the engine's routine compiler).
struct rtn_object {
    uint8_t* labels = nullptr;
    uint32_t labels_size = 0;     // bytes, even
    uint8_t* clvntab = nullptr;
    uint32_t clvn_size = 0;       // entries and texts after compaction, else the capacity
    uint16_t* pcode = nullptr;    // the first line's count word
    uint32_t pcode_words = 0;     // words, the final 0x0000 included
    uint32_t nlines = 0;
};

// Image of a stored routine's first block and the blocks of its chain; the
// layout of the blocks belongs to routine storage.
struct rtn_rctx {
    const uint8_t* first;     // image of the first block
    uint32_t first_block;     // its block number
    const uint8_t* current;   // image of the block read last
    void* store;              // storage's own state
};

// What a save asks of routine storage.
struct rtn_save_req {
    const char* name;
    size_t namelen;
    const rtn_object* native;    // compiled in native order, or null to remove the routine
    uint8_t saveopt;
    uint16_t ucivol;
    const rtn_line* source;      // the source lines (stored with the code)
    int32_t day, secs;           // $HOROLOG of the save
};

// Stored routine header fields (first block).
inline constexpr size_t RH_FORMAT = 0;
inline constexpr size_t RH_NAMELEN = 1;
inline constexpr size_t RH_NAME = 2;
inline constexpr size_t RH_DAY = 10;
inline constexpr size_t RH_SECS = 12;
inline constexpr size_t RH_CODEBLOCKS = 14;
inline constexpr size_t RH_SRCBLOCKS = 15;
inline constexpr size_t RH_LABBLOCKS = 16;
inline constexpr size_t RH_SAVEOPT = 17;
inline constexpr size_t RH_LABOFF = 18;
inline constexpr size_t RH_LABBLK = 20;
inline constexpr size_t RH_SRCBLK = 24;
inline constexpr size_t RH_SRCOFF = 28;
inline constexpr size_t RH_NATIVE = 30;
inline constexpr size_t RH_TWIN = 32;
inline constexpr size_t RH_CLVN = 36;
inline constexpr uint8_t RH_FORMAT_CURRENT = 5;
inline constexpr uint8_t RH_FORMAT_FRESH = 255;
inline constexpr size_t kRtnBlock = 1024;
// P-code block index words and the cumulative line word of a source block.
inline constexpr size_t PB_FIRST = 1006;
inline constexpr size_t PB_HIGH = 1008;
inline constexpr size_t PB_LAST = 1010;
inline constexpr size_t PB_OFFSETS = 1005;   // offset byte of the block's first line, then downward
inline constexpr size_t SB_LINES = 1022;

// The routine's first block in the directory of the UCI/volume word ("%"
// names: the UCI that holds them); 0 when absent, when the name is empty or
// longer than 8 characters, or when no database is mounted.
int32_t rtn_dir_find(const char* name, size_t len, uint16_t ucivol);
// Reads the chain for execution: fills table (null-terminated, at most 255
// entries) with the images of its p-code blocks and *stamp with the
// routine's save stamp.  Returns 0, 1 (retry: the block moved) or an error
// value class * 256 + code.
int rtn_load_code(uint32_t first, const uint8_t** table, uint32_t* stamp);
// Chain reading for source and labels: open gives the first block's image
// (null: *status 6 absent, 8 interrupted, other values an error), next the
// following block by its right link (null at the end); close releases.
const uint8_t* rtn_chain_open(rtn_rctx* ctx, uint32_t first, int* status);
const uint8_t* rtn_chain_next(rtn_rctx* ctx);
void rtn_chain_close(rtn_rctx* ctx);
// Stores (native non-null) or removes the routine.  A failed store leaves
// the previous version.
void rtn_save_stored(const rtn_save_req* req);
// Lets KILL of a routine-directory reference remove the routine.
void rtn_kill_enable();

}  // namespace zvk
