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
#include <string>

#include "base/mval.h"

namespace zvk {

struct BP;
struct uci_entry;

// ---- global references ------------------------------------------------------------
//
// A global operation runs in two steps: gref_build (gvp, operation) makes
// the job's current descriptor (db_cur->curnaked) name the node; then
// gbl_set, gbl_get, gbl_data, gbl_order, gbl_query, gbl_kill ... work on it.

inline constexpr int kMaxKey = 255;  // longest key, name included

// ---- the evaluated global argument ---------------------------------------

enum : uint8_t {
    VGNAKED = 0,  // naked reference ^(...)
    VGCHARS = 1,  // named global
    VGXUCI = 2,   // extended UCI part
    VGRTN = 3,    // routine-directory reference
    VGXSYS = 4,   // extended system part
    VGSSVN = 6,   // structured system variable
};

// Built on the string stack by the operand code; the subscript values
// follow the record (gvp_subs).
struct gvp {
    uint8_t type;      // VG*
    uint8_t nsubs;     // subscript count
    uint8_t extended;  // non-zero: sys and uci name an environment
    uint8_t namelen;
    uint8_t code;  // structured system variable: code for its descriptor
    uint8_t pad[1];
    uint16_t sys;  // system word, 0 = this system
    uint16_t uci;  // UCI/volume word (extended: after resolution)
    uint8_t pad2[6];
    const char* name;  // the name without "^"
};
static_assert(sizeof(gvp) % 8 == 0);
inline mval* gvp_subs(gvp* g) { return reinterpret_cast<mval*>(g + 1); }

// Operation codes of gref_build.
enum : int {
    GOP_SET = 0,
    GOP_KILL = 1,
    GOP_NEXT = 4,
    GOP_ORDER = 5,
    GOP_QUERY1 = 6,  // $QUERY returning -1 at the end
    GOP_QUERY = 7,
    GOP_DATA = 10,
    GOP_GET = 11,
    GOP_FETCH = 12,  // value fetch and name-only uses (MERGE, $NAME, indirection)
    GOP_ZBN = 14,
};

// ---- the global reference descriptor ----------------------------------------

// flags
enum : uint8_t {
    NF_REMOTE_UCI = 0x01,  // the UCI lies on a volume group mounted from another system
    NF_NEXTKEY = 0x02,     // a remote $QUERY answer put the next key here
    NF_PCT = 0x08,         // the name begins with "%"
    NF_PCTM = 0x10,        // the name begins with "%m"
    NF_RCACHE = 0x20,      // set by the remote block cache
};

struct naked_ind {
    uci_entry* uciptr;   // the UCI's entry in its group's UCI table
    BP* glbfind_return;  // directory block of the entry (serving mode), else null
    BP* ptrbuf;          // `ptrblk` buffer and its generation
    BP* lastbuf;         // `glblast` buffer and its generation
    void* subtrans;      // subscript-range translation list, or null
    int32_t ptrblk;      // top block of the global, 0 = no such global
    int32_t grplace;     // allocation place from the directory entry
    int32_t glblast;     // data block that held the key last time
    int32_t ptrgen;
    int32_t lastgen;
    uint16_t sysnum;     // remote system word, 0 = this system
    uint16_t ucinum;     // UCI word: volume group * 32 + UCI number
    uint16_t diroff;     // offset of the directory entry (serving mode)
    uint8_t dirflgs[2];  // attribute and protection bytes
    uint8_t grprot;      // this job's access level 0..3
    uint8_t replset;     // replication set, 0 = none
    uint8_t flags;       // NF_*
    uint8_t refkind;     // 2 plain reference, 1 extended
    uint8_t grtype;      // 0 global, 1 level of global names, 2 routine directory
    uint8_t gnakdir;     // 0 not reusable, 1 by the same extended reference, 2 by a plain one
    uint8_t nkdvgacc;    // volume group of the reference
    uint8_t nkdxplct;    // 0 plain, 1 extended, 3 extended with a system part
    // The next four stay together: len + text is the search-key record of
    // the tree descent, namelen + two bytes + text that of the directory.
    uint8_t namelen;  // name part of the key, its 0x00 included
    uint8_t nkdlen;   // the key without its last subscript: the naked indicator
    uint8_t len;      // the whole key
    uint8_t text[kMaxKey];
};
static_assert(sizeof(naked_ind) <= 360, "three descriptors live in a 1080-byte block");

// Makes the job's current descriptor name the reference for an operation.
void gref_build(gvp* g, int op);
// The directory lookup of a name (with or without its 0x00) in a UCI:
// 1 found.
int gdir_find(const char* name, size_t len, uint16_t ucivol);
// The global-name cache of the UCIs that keep one (entry flag bit 2):
// gdir_uncache drops a global's entry (1 when it was there, else 0), or
// with a null name frees every table (the result is their number);
// gdir_cache_hits tells how often an entry answered a lookup (-1: none).
int gdir_uncache(const char* name, size_t len, uint16_t ucivol);
int gdir_cache_hits(const char* name, size_t len, uint16_t ucivol);

// ---- global operations on the current descriptor

// Reads the value at the current key into out: a string (copied onto the
// string stack), an integer or decimal for nodes stored so, or type 7 when
// there is no data (the empty string when job options bit 14 is set).
// Returns 0, or, when bit 9 of the job's network state word is set and the
// value is a short string, the offset of its bytes in the data block (the
// string is then named but not copied).
int gbl_get(mval* out);
// $DATA: 0, 1, 10 or 11.
int gbl_data();
// KILL of the current descriptor's node (gref_build with GOP_KILL first).
// Returns the replication set (0 = none).
int gbl_kill();
// Releases the blocks a KILL walk holds.  The walk keeps them in the job's
// update path, so this is the same release as blk_relheld; the error code
// calls both.
void path_release();
// Forward step at the level of the last subscript (code 4 $NEXT, 5
// $ORDER): the next subscript, or at the end -1 ($NEXT) / "" ($ORDER).
void gbl_order(mval* result, int code);
// The same step backward.
void gbl_orderrev(mval* result, int code);
// $QUERY: 0 when the descriptor now holds the next (previous) node's key,
// 1 at the end (the key is left as it was).
int gbl_query();
// $QUERY backward.
int gbl_queryrev();
// Steps forward as $QUERY and fetches the value there; no_next_node at
// the end.
void gbl_nextval(mval* result);
// Text of the current reference on the string stack.  flags bit 0:
// truncate at a damaged key instead of failing with structure_damaged;
// bit 1: leave out the environment even when the UCI differs from the job's.
void gbl_reftext(mval* result, int flags);
// Stores the value at the current descriptor's key (gref_build with
// GOP_SET first).  Returns the descriptor's replication set (0 = none).
int gbl_set(const mval* value);
// Subtree walks (MERGE) on the current descriptor's key.  key_append and
// key_append_raw (string-collation globals) append one subscript with the
// encoding, length and null-subscript rules of a reference built for op;
// more: subscripts still to come (0 makes it the naked indicator's last).
// gbl_key_sub decodes the subscript at byte offset off of the key into a
// string on the string stack with its canonic-number flags and returns the
// offset after it; a key that ends inside it fails with structure_damaged.
void key_append(const mval* sub, int op, int more);
void key_append_raw(const mval* sub, int op, int more);
int gbl_key_sub(int off, mval* out);
// The deferred-write mode (db_services::deferred_word).
bool buf_deferred_writes();
// n > 0: write batches until n buffers were written; returns the number
// written.  n <= 0: write out and drop every cached buffer that is not
// held; returns the number left (0 = the cache is empty and written);
// n = -1 also scrubs the dropped images.
int buf_flush(int n);
// Writes out and drops every cached buffer of volume group g that is not
// held; returns the number left.
int buf_countvg(int g);
// Releases every block held in the path (changed blocks are queued by the
// cache at release) and empties it.
void blk_relheld();

// Packed three-letter names (UCI and volume group names): bits 15-11, 10-6,
// 5-1 hold each letter's code minus 0x40; bit 0 is 0.
uint16_t name_pack(const char* three);
// Resolves an environment (a packed volume-group name or 0, a packed UCI
// name): 0 when it names a UCI here (the UCI word becomes its UCI/volume
// word, the system word 0), 1 when it belongs to another system (words
// left as they are); no_uci when it names nothing.
int uci_resolve(uint16_t* sys, uint16_t* uci);
// The job's current descriptor.
naked_ind* gref_cur();
// Makes a UCI/volume word the job's current one: the group must be mounted
// (or mounted for this job) and the entry in use, else no_uci.  The job's
// descriptors forget their directory results and access levels, which
// depend on the job's UCI.
void gref_job_uci(uint16_t ucivol);
// The naked indicator kept across code that makes global references of its
// own (M called from other code): naked_keep copies the current descriptor;
// naked_put_back makes it current again with its directory result dropped,
// so that the next reference looks the global up afresh.
struct naked_kept {
    naked_ind* desc;
    naked_ind copy;
};
void naked_keep(naked_kept* k);
void naked_put_back(const naked_kept* k);
// Leaves the job with no naked indicator, as at its start: a naked
// reference then fails until a full reference is made.
void naked_clear();
// Whether global references can reach a database: group 0 mounted on a
// first file that did open.  A maintenance start goes on after its
// database failed to open and mounts group 0 all the same; reading its
// blocks would then fail with a disk error on every reference.
bool db_reachable();

// $ZBN's block operations in volume group g, as the job's group for the
// operation only: n >= 0 takes a free block for UCI u (searching from n's
// map group) and returns its number; n < 0 frees block -n and returns n.
// Fails with no_system for a group that is not mounted and for the lowest
// n, with group_read_only for a group that cannot be written.
int32_t blk_zbn(int32_t n, int32_t u, int32_t g);

// ---- raw blocks: VIEW, $ZBC and the block walk -----------------------------

// The access word of volume group g (its VGA_* bits: 0x0040 blocks may be
// read through VIEW, 0x0080 written), with its state and owner; -1 when g
// is not 0-31 or has no record.
int vg_access(int g, uint8_t* state, uint16_t* owner);
// Copies block n of group g (1024 bytes): the cached image when the cache
// holds the block, else the disk's, which is not cached.  A group not in
// use fails with no_system; a block that cannot be read raises (7,33).
void blk_view_read(int32_t block, int group, uint8_t* out);
// Makes image the content of block n of group g, through the cache: the
// buffer is held for update, its before image taken, the image copied in
// and the buffer released as changed, so later reads see the new bytes and
// write-back writes them.  The group's remembered directory results are
// forgotten.  A read-only group fails with group_read_only.
void blk_view_write(int32_t block, int group, const uint8_t* image);
// Raw transfer of block n of the volume file named "DB/" and its file index
// (one or two digits): letter 'R' reads into page, any other letter writes
// page (refused for a file opened read-only or held in memory; the groups
// that hold the file drop their cached copy of the block).  Returns 0, or
// the status: 1 past the end, 2 a bad name, 3 not open, 4 a host failure.
int blk_view_raw(int letter, int32_t block, const char* name, size_t len, uint8_t* page);

// $ZBC's operations on 1 KB block images.  Keys are encoded keys (without
// the count byte of $ZBC's counted form).
// Enters the child's first key and own number into the pointer block
// parent, within limit bytes (clamped to 1011): 0 done, 1 no room (nothing
// changed).  An entry before the parent's last raises class 999 code 9.
int zbc_enter(uint8_t* parent, const uint8_t* child, int limit);
// Appends the data nodes of source to dest within limit bytes; the nodes
// that do not fit start over (an image of their own).  0 all moved, 1
// some went to over.  An undefined value type raises (4,11); a source that
// does not lie above dest raises class 999 code 9.
int zbc_pack(uint8_t* dest, uint8_t* over, const uint8_t* source, int limit);
// "b1,b2,...": the blocks from pointer block `block` of group g down to
// the data block that would hold key.
std::string zbc_descend(const uint8_t* key, int klen, int32_t block, int group);
// "offset,found,extra,prefix" of the search of key in a pointer or data
// image; another block type raises (4,11).
std::string zbc_search(const uint8_t* img, const uint8_t* key, int klen);
// Node information of a directory, pointer or data image: mode 0 the node
// count, 1 the counted key of node n, 2 its value (long values read from
// group g), 3 its offset; -1 for another block type or a bad value type.
void zbc_node(const uint8_t* img, int mode, int n, int group, mval* out);

// $ZVERIFY: walks the blocks below `block` of group g and returns the
// errors found ("code,path,offset" entries joined by "^"; empty when
// sound).  flags bit 0 one level along the right links, bit 2 shallow,
// bit 3 subscript encoding checks; budget: errors to collect (0 = the
// first, and one level).  interrupted (may be null) is asked between
// blocks; when it answers true the walk ends.  trace: each block read and
// each keyed block done is shown through db_svc.console_text.  A group not
// in use fails with no_system.
std::string blk_verify(int32_t block, int group, int flags, int budget, bool (*interrupted)(),
                       bool trace = false);

// ---- the per-job context --------------------------------------------------------

// Job flags the database reads (db_job::flags; the engine keeps its own
// flags in the same word).
enum : uint16_t {
    JF_JRNL_ALL = 1 << 3,  // every SET and KILL journaled
    JF_NO_JRNL = 1 << 6,   // nothing journaled
};

// What the database needs of one job.  The engine's job record begins with
// it, so the engine reads and writes these words where it always did.
struct db_job {
    uint16_t flags;       // the job's flag word; the database reads JF_JRNL_ALL, JF_NO_JRNL
    uint16_t ucivol;      // low 5 bits UCI, rest volume group
    uint16_t jobno;       // owner of job-mounted groups and held buffers
    uint16_t netstate;    // 0x8000 serving the network, 0x0200 remote reference answered
    uint16_t jobopts;     // copy of the system's job-defaults word; the database reads
                          // the null-subscript bits (0x80 SET, 0x100 others, 0x180
                          // KILL), 0x0008 (an environment as ["UCI"] in reference
                          // text), 0x4000 (an absent node fetches as "")
    bool in_reserve;      // the last allocation dipped into the UCI's reserve groups
    uint8_t vgacc;        // the volume group the block operations work in: the group
                          // of the job's last global or routine reference
    uint32_t maxstr;      // largest string and partition block (32768): a SET of a
                          // longer value is refused
    naked_ind* curnaked;  // the current global reference descriptor
    naked_ind* rtnnaked;  // the routine-directory descriptor
    naked_ind* nakeds;    // block of three global reference descriptors
    void* updpath[3];     // update path: top, head, base of a 600-byte area
    uint8_t tpflag;       // 1 while the job is inside a transaction ($TLEVEL > 0);
                          // the journals record it with each update
    uint32_t tpvolmask;   // the volume groups updated inside the transaction, a bit
                          // per group; the before-image checkpoints record the
                          // job in those groups' state
};

// The running job's context; null before the first job.
extern db_job* db_cur;

// ---- failures ---------------------------------------------------------------------
//
// The database reports a failure as a status and, where it has one, an
// extra value (a block number, a length, a count).  The engine turns the
// status into its M error (class, code and extra text) in one place
// (db_services::raise); without an engine the failure is thrown as a
// db_failure.

enum class db_status : uint8_t {
    internal,               // a consistency check failed; detail names the check
    not_global,             // SET of a name level or the routine directory
    no_next_node,           // stepping past the last node of a global
    bad_routine_name,       // a routine name that is empty or too long
    naked_undefined,        // a naked reference with no naked indicator
    no_uci,                 // a UCI or volume that does not exist
    bad_stored_value,       // a stored value of an unknown type
    no_system,              // another system or a remote group, not reachable here
    protection,             // the job's access level is too low
    group_not_ready,        // the volume group is not mounted, or not readable/writable
    value_too_long,         // a value longer than the job's longest string
    bad_value,              // a value of a type that cannot be stored
    bad_subscript,          // a subscript of a type that cannot be encoded
    key_too_long,           // a key longer than the group allows, or too many subscripts
    group_read_only,        // a block operation on a group that cannot be written
    remote_long_value,      // a long value of a remote reference (extra: its length)
    network_wait,           // a job serving the network would have to wait
    routine_line_too_big,   // a routine line that does not fit in an empty block
    routine_too_big,        // more than 255 blocks in one part of a routine, or
                            // its source starting past the chain's 256th block
    wrong_block_type,       // a block of another type than expected (detail: the type)
    long_value_damaged,     // a long value's chain does not hold its length
    no_free_block,          // no free block in the UCI's groups (extra: the block type)
    block_number_mismatch,  // a block whose trailer names another block
    update_too_deep,        // an update path deeper than it can hold, or an update
                            // that never settles
    no_database,            // no database is mounted
    map_damaged,            // freeing a block the map does not show in use
    reserve_used,           // a data block would come from the reserve groups
    structure_damaged,      // a tree or key that does not hold together
    parent_key_missing,     // a block's key is not in its parent
    journal_off,            // an update must be journaled and the journal is off
    circuit_unusable,       // the circuit to another system cannot be opened or used
    no_reply,               // another system did not answer (time-out, broken circuit)
    remote_error,           // another system answered with an M error (detail: class*256+code)
};

struct db_failure {
    db_status status;
    int detail = 0;  // internal: the check; wrong_block_type: the type
    long extra = 0;
    bool has_extra = false;
};

[[noreturn]] void db_fail(db_status status);
[[noreturn]] void db_fail(db_status status, long extra);
// wrong_block_type and internal: with their detail.
[[noreturn]] void db_fail_detail(db_status status, int detail);
[[noreturn]] void db_fail_detail(db_status status, int detail, long extra);

// ---- the before-image journal (database/bij.h) ---------------------------------
//
// The operations of the system utility function (codes 200-206, 211).
// Groups are 0-31; results as the codes give them.
int bij_fopen(int group, const char* name);   // 0 or the host error, -1 no control record
int bij_findend(int group);                   // 0/2 (+1 something to undo), <0 damage
// bij_findend's answer for a journal whose units name another volume file
// (a copy's, or another volume's): nothing of it is used, and neither
// bij_recover nor bij_start runs on it.
constexpr int BIJ_NOT_OWN = -65536;
// bij_findend's answer for a journal whose end, something to undo, was
// written against another image of this volume file (a copy of it restored
// in place): its journal generation is not the volume's.  Nothing of it is
// used either.
constexpr int BIJ_OTHER_IMAGE = -65537;
int bij_recover(int group);                   // images restored (bit 24: mark), <0 stopped
int bij_start(int group, int roll, int ticks);   // 1 unretired sequences remain, else 0
int bij_fclose(int group);                    // I/O status, -1 no control record
int bij_setjpos(int group, uint32_t seq, const uint8_t* pos, size_t len);
int bij_close(int group);                     // 0, >0 updaters inside, -1..-3 refused
int bij_request(int group, char letter);      // group -1: every group; 'J' or 'M'
// The periodic service (about once a second) and the end.
void bij_timer();
void bij_shutdown();
// Starts the journal that group 0's configuration records: open, find the
// end, roll back when needed, start.  0 when there is none or it started;
// 1 with a message in *msg, and then the group refuses updates (nothing of
// the volume or the journal is touched further).  With 0, *msg may still
// hold what the start must tell the user: a rollback that went back to an
// older checkpoint (units skipped, the time of the state restored), or a
// pending rollback applied though the configuration does not start that
// journal.  *note gets a line on the images restored, or stays empty.
// The volume's record of its journal (block 0, volume.h) comes first: a
// journal whose last life did not end cleanly is rolled back whatever the
// configuration says.
int bij_autostart(std::string* msg, std::string* note);
// The roll-forward that bij_autostart leaves pending (run once M can run).
void bij_autostart_rollfwd();
// Records (name non-null) or forgets the journal of group 0 in its
// configuration block.  0 done, -1 no configuration block or a write failed.
int bij_config_record(const char* name);
// The journal file of a group that is open ("" when none), and its state
// for the utility: units, current and oldest sequence, units written.
struct bij_state {
    bool open = false, on = false, failed = false;
    unsigned units = 0, cur_unit = 0, ringmax = 0;
    uint32_t curseq = 0, oldseq = 0, written = 0, images = 0;
    std::string file;
};
bij_state bij_state_of(int group);
// The roll-forward after a recovery (ROLLFWD^DEJRNL), set by the engine:
// group, the old oldest sequence, the 20-byte journal position and the
// 256-byte group state; returns the last sequence rolled forward, or -1
// when nothing was run.
extern long (*bij_rollfwd_hook)(int group, uint32_t oldest, const uint8_t* pos, const uint8_t* gstate);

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
    // The engine's word whose bit deferred_bit, while set, selects the
    // deferred-write mode (modified buffers written by flushes only).  A
    // word rather than a call: buffer write-back asks after every update.
    const uint16_t* deferred_word;
    uint16_t deferred_bit;
    // Raises the M error of a failure; never returns.
    void (*raise)(const db_failure& failure);
};

// Filled by the engine at start; every member is set before a job runs.
extern db_services db_svc;

// ---- start-up and the end --------------------------------------------------------

// What the engine's start-up options say about the database.
struct db_options {
    const char* file = nullptr;    // the database file; null: the built-in image, else
                                   // the program's name with ".M"
    const char* app_id = nullptr;  // application module (a second file), or null
    const char* app_db = nullptr;  // the module's database file, or null: its name with ".M"
    bool maintenance = false;      // maintenance start: an empty label still gets a bitmap
    bool alerts = true;            // show start-up messages in message boxes
};

enum class db_open_outcome {
    opened,    // open, the configuration block read
    defaults,  // open, but the label or configuration block unusable: take fixed sizes
    failed,    // not open (the message has been shown)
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
// Mounts a whole volume file as the next free volume group (1-31): its
// label names the group, its UCI table block gives the UCIs.  Returns the
// group number, or -1 with the reason in msg (a file that does not open,
// no label, a group of that name already mounted, no group left).
int vol_mount_group(const char* path, std::string* msg);
// Volume group 0 is mounted (state 3).
bool db_mounted();
// Writes back every modified buffer (exit, HALT).
void db_flush_all();
// Builds the buffer pool (called by the system initialisation).
void db_pool_init(uint32_t buffers, uint32_t hash_mask);
// Sets up the logical journal's control record: block size and the number
// of buffers in its ring.
void jrnl_ctl_init(uint32_t block_size, uint32_t buffers);

// ---- the logical journal (database/jrnl.cpp, layout in FORMAT.md) ----------

// Control flags of the logical journal.
enum : uint16_t {
    JRF_MARK_OFF = 0x0001,   // with JRF_MARK_ARM clear: the mark stop is disarmed
    JRF_MARK_ARM = 0x0002,   // stop at the header's mark offset
    JRF_FINAL = 0x0004,      // final writing: no record is placed
    JRF_ON = 0x0008,         // the journal is on
    JRF_STOP = 0x0010,       // stop requested
    JRF_SWITCH = 0x0020,     // switch to a new file requested
    JRF_OPEN = 0x0040,       // a file is open
    JRF_RESTART = 0x0100,    // an "R" record goes before the next record
    JRF_SYNC = 0x0200,       // flush the host file after each block
    JRF_SYNC_ALL = 0x0400,   // write everything placed now, and flush
};
// Opens an existing journal file: 0 opened, 1 already full, -1 host
// failure or short header, -2 wrong magic, -3 a journal whose header is
// damaged (logged; the file is left as it was).  The name's offset is where the
// 12 name bytes of a journal position begin.  The caller checks the length
// (at most 127).
int jrnl_open(const char* name, size_t len, int name_offset);
// Closes the file with the given state byte in its header: 0 or -1.
int jrnl_close(int state);
// The journal job's writing loop: turns the journal on and writes what
// was placed.  In this one-job engine the loop ends when nothing is left
// to write: 0 (stopped, or everything written), 1 file full or switch
// requested, 2 reached the mark, -1 write error.
int jrnl_flushall();
// Sets control flags; the new flags.
int jrnl_setflags(int flags);
// Code 2: bytes placed and not yet written; -1 for any other code.
int jrnl_bufstat(int code);
uint16_t jrnl_flags();
// The job number that opened the journal file, 0 when none is open.
uint16_t jrnl_owner();
// Writes every placed record (at a flush of the database, at exit and when
// the console job waits for a line).
void jrnl_write_pending();
// Once in a while as M code runs: a partly filled journal block with
// records not yet written is written when the last write is a second old.
void jrnl_tick();
// Creates (or empties) a journal file with a fresh header: the size limit
// in bytes and a generation tag one above the old file's.  0 or the host
// error; a limit that leaves no block for records (below the ring's
// buffers + 3 blocks) is HERR_INVALID_PARAMETER.
uint32_t jrnl_create(const char* name, uint32_t size_limit);
// The name of the file that continues a journal file in its sequence: the
// last run of digits of the name's last component before its extension
// counts up with the same width ("j0009.jnl" -> "j0010.jnl"); a name
// without such digits gets "_001" there ("j.jnl" -> "j_001.jnl").
std::string jrnl_next_name(const std::string& name);
// The name of the journal file open now ("" when none).
const std::string& jrnl_file_name();

// ---- backup (database/backup.cpp) ------------------------------------------

// On-line backup of a volume group into a file (the argument names it).
// Results as listed in database/backup.cpp.
int bkp_begin(int group, const char* arg, size_t arglen, char letter);
int bkp_mark(int count, const int* groups);
int bkp_end(int group, char letter, int abort);
// 0 with pos filled (has_mark 1) or has_mark 0; else the status.
int bkp_restore(int group, const char* arg, size_t arglen, uint8_t pos[20], int* has_mark);
int32_t bkp_setfull(int group, int32_t history, int32_t day, int32_t secs);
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
// are read where they lie (they must stay, unchanged, while the database is
// open: the program's own are part of it); the first write to a block
// takes a copy of them.  Size is rounded down to whole blocks.
void db_set_builtin_image(const uint8_t* data, size_t size);

// Start-up messages and their error names.
const char* db_open_error_name(uint32_t host_error);  // null for a plain code

// Ends the database: closes every volume file (after db_flush_all), frees
// the tables and the pool.  Used by tests and the volume tool.
void db_close_all();

// ---- routine storage -------------------------------------------------------------
//
// The routine directory of each UCI and the stored routines' block chains.
// The engine hands over what it compiled; the database never reads the
// engine's routine state.

inline constexpr size_t kRtnNameMax = 8;  // routine names and labels

// One line of the buffer, a partition-heap block.  The blank or TAB that
// separates label and body in the source is not stored.
struct rtn_line {
    rtn_line* next;
    uint16_t len;    // bytes of text
    uint8_t lablen;  // label plus formal list
    char text[1];    // the label, the formal list, then the body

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
    uint32_t labels_size = 0;  // bytes, even
    uint8_t* clvntab = nullptr;
    uint32_t clvn_size = 0;     // entries and texts after compaction, else the capacity
    uint16_t* pcode = nullptr;  // the first line's count word
    uint32_t pcode_words = 0;   // words, the final 0x0000 included
    uint32_t nlines = 0;
};

// Image of a stored routine's first block and the blocks of its chain; the
// layout of the blocks belongs to routine storage.
struct rtn_rctx {
    const uint8_t* first;    // image of the first block
    uint32_t first_block;    // its block number
    const uint8_t* current;  // image of the block read last
    void* store;             // storage's own state
};

// What a save asks of routine storage.
struct rtn_save_req {
    const char* name;
    size_t namelen;
    const rtn_object* native;   // compiled in native order
    const rtn_object* swapped;  // compiled in the swapped order (ES_BYTE_SWAP)
    uint8_t saveopt;
    uint16_t ucivol;
    const rtn_line* source;  // the source lines (stored with the code)
    int32_t day, secs;       // $HOROLOG of the save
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
inline constexpr size_t PB_OFFSETS = 1005;  // offset byte of the block's first line, then downward
inline constexpr size_t SB_LINES = 1022;

// The routine's first block in the directory of the UCI/volume word ("%"
// names: the UCI that holds them); 0 when absent, when the name is empty or
// longer than 8 characters, or when no database is mounted.
int32_t rtn_dir_find(const char* name, size_t len, uint16_t ucivol);
// Resident routines and the routine-name cache.  rtn_cache makes a stored
// routine resident in its UCI's table: 1 made resident, -1 already
// resident, 0 not found or not loadable (then *load_error holds the load
// result as rtn_load_code gives it, or 6 * 256 + 7 for a chain of another
// format, 6 * 256 + 1 when no memory is left).  A resident routine is found
// without the directory and linked without reading its chain, until it is
// saved again, removed or taken out with rtn_uncache (1 when it was
// resident).  rtn_uncache with a null name drops every entry that is not
// resident.  rtn_cache_hits tells how often a name's entry answered a
// lookup (-1: no entry).
int rtn_cache(const char* name, size_t len, uint16_t ucivol, int* load_error);
int rtn_uncache(const char* name, size_t len, uint16_t ucivol);
int rtn_cache_hits(const char* name, size_t len, uint16_t ucivol);
// A count raised by every change of a routine directory (a save, a removal,
// a KILL of a routine): a routine found and loaded is unchanged while the
// count keeps its value.
uint32_t rtn_dir_changes();
// The count rtn_dir_changes returns, read in place (levels compare it on
// every call of another routine).
const uint32_t* rtn_dir_changes_word();
// Reads the chain for execution: fills table (null-terminated, at most 255
// entries) with the images of its p-code blocks and *stamp with the
// routine's save stamp.  Returns 0, 1 (retry: the block moved) or an error
// value class * 256 + code.
int rtn_load_code(uint32_t first, const uint8_t** table, uint32_t* stamp);
// The private copies of routine code that rtn_load_code hands out: those
// of the routines as stored now, and those replaced meanwhile but kept for
// levels still running them.
struct rtn_copy_counts {
    size_t live, retired;
};
rtn_copy_counts rtn_copies();
// The count of replaced copies kept (rtn_copies().retired), read in place
// as levels end.
const size_t* rtn_copies_retired_count();
// The databases are closed: every copy becomes a replaced one, kept only
// while a level still runs it, so that a volume opened later (its blocks
// numbered alike) never meets the old code.
void rtn_copies_forget();
// Frees every replaced copy whose bytes [lo, hi) in_use says no one points
// into any more; returns how many were freed.
size_t rtn_copies_release(bool (*in_use)(const uint8_t* lo, const uint8_t* hi));
// Chain reading for source and labels: open gives the first block's image
// (null: *status 6 absent, 8 interrupted, other values an error), next the
// following block by its right link (null at the end); close releases.
const uint8_t* rtn_chain_open(rtn_rctx* ctx, uint32_t first, int* status);
const uint8_t* rtn_chain_next(rtn_rctx* ctx);
void rtn_chain_close(rtn_rctx* ctx);
// Stores or removes (native and swapped both null) the routine.  The copy
// entered in the directory is the native one when there is one, else the
// swapped one; with both, the swapped copy is written as the native one's
// twin: a chain of its own that only the twin words of the two headers
// name.  A failed store leaves the previous version.
void rtn_save_stored(const rtn_save_req* req);
// The byte orders (RO_NATIVE 0x10, RO_SWAPPED 0x20) in which the group that
// would receive the routine stores it; -1 when no database is open or the
// UCI does not exist (the save then fails with its own error).
int rtn_save_order(const char* name, size_t len, uint16_t ucivol);
// Lets KILL of a routine-directory reference remove the routine.
void rtn_kill_enable();

}  // namespace zvk
