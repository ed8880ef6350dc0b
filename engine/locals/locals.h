// The local variable store: each job's symbol table of named entries, the
// value records they point at and the ordered subscript trees below them.
//
// Records (all taken from the partition heap's size-class lists, laid out
// for 64 bits; NAMESTE and SUBSTE share the offset of `nameflag`, so a walk
// result can be told apart by NAMELVN):
//
//   NAMESTE  32 bytes  next | nameflag u16, name_hash u8, lvnlen u8, index u16 | dv | lvname
//   DV       40 bytes  subs | dvflag u16, usecnt u16, dvint i32 | dvreal | dvstr | dvobj
//   SUBSTE   56 bytes  ptr_block | nameflag u16, name_strlen u16, svint i32 | DV | key body
//                      (no body for an integer key, the 8-byte mreal of a decimal key,
//                      the bytes of a string key)
//   ptr_block 24 + 8 x Psize bytes: Count u8, Psize u8, Flags u8, ints u8, aux u32 | Prevptr | Nextptr | slots
//             (blocks of 32 and 64 slots may keep each slot's integer key
//             after the slots, in room their size class has anyway)
//   dvstr block: {u16 max (the heap block's size), u16 len, text}
//   dvreal block: the 8-byte mreal
//
// A level is the chain of blocks under one DV.  Invariants (checked by
// lvn_check_invariants): every block of a chain holds at least one entry;
// keys increase strictly along the chain (numbers by value, then strings by
// unsigned bytes, a prefix first); a DV without children has a null subs;
// the first block has Flags 0 and points back at the owning DV, every later
// one Flags 1 and points back at its predecessor; every entry points back at
// the block whose slot holds it.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "base/errors.h"
#include "base/memory.h"
#include "engine/job/job.h"
#include "base/mval.h"

namespace zvk {

struct ptr_block;
struct SUBSTE;

// ---- flag words ----------------------------------------------------------

// DV dvflag: bits 0-3 the primary type, the rest cache and state bits.
inline constexpr uint16_t TYPEINT = 0;
inline constexpr uint16_t TYPELONG = 2;
inline constexpr uint16_t TYPESTR = 3;
inline constexpr uint16_t TYPEUNDF = 7;
inline constexpr uint16_t TYPEOBJ = 10;
inline constexpr uint16_t TYPEMASK = 0x000F;
inline constexpr uint16_t CMPVALID = 0x0010;  // compiled XECUTE code cached behind the text
inline constexpr uint16_t CMPWANT = 0x0020;   // the value has been XECUTEd once
inline constexpr uint16_t CANONICI = 0x0040;  // the text is a canonic integer
inline constexpr uint16_t NAMELVN = 0x0080;   // (nameflag) a name entry
inline constexpr uint16_t CANONIC = 0x0100;   // the text or number is canonic
inline constexpr uint16_t STRVALID = 0x0200;  // dvstr holds the text form
inline constexpr uint16_t LNGVALID = 0x0400;  // dvreal holds the decimal form
inline constexpr uint16_t INTVALID = 0x0800;  // dvint holds the integer form
inline constexpr uint16_t SELECT = 0x2000;    // marked by an exclusive KILL or NEW
inline constexpr uint16_t KILLED = 0x8000;    // no value, counts as absent

inline constexpr uint16_t DV_UNDEF = TYPEUNDF;             // plain undefined
inline constexpr uint16_t DV_KILLED = KILLED | TYPEUNDF;   // 0x8007
inline constexpr uint16_t NAME_FLAG = NAMELVN | TYPESTR;   // 0x83, every name entry

// SUBSTE nameflag: the key type (only bits 0-3 are read).
inline constexpr uint16_t KEY_INT = 0;
inline constexpr uint16_t KEY_DEC = INTVALID | TYPELONG;  // 0x802; copies carry 2
inline constexpr uint16_t KEY_STR = TYPESTR;

inline constexpr int kOneLetterSlots = 53;
// The hash queues of names: 64 that belong to the job's current set of
// local variables (see "local variable sets" below), and one more for the
// names that begin with %zvkcs, the client server's own state, which are
// the job's in every set.
inline constexpr int kSetQueues = 64;
inline constexpr int kSharedQueue = kSetQueues;
inline constexpr int kNameQueues = kSetQueues + 1;
static_assert(sizeof(job_rec::lnames) == kNameQueues * sizeof(NAMESTE*));
inline constexpr int kNameMax = 8;  // names are significant to 8 characters

// ---- records ---------------------------------------------------------------

// Data value record: the value in one or more forms and the node's children.
struct DV {
    ptr_block* subs;   // first block of the children, null when none
    uint16_t dvflag;
    uint16_t usecnt;   // extra holders (names bound by reference)
    int32_t dvint;
    mreal* dvreal;     // 8-byte partition block
    char* dvstr;       // partition block {u16 max, u16 len, text}
    void* dvobj;       // automation interface of an object value
};
static_assert(sizeof(DV) == 40);

// Local name entry.
struct NAMESTE {
    NAMESTE* next;      // next entry of the same hash queue
    uint16_t nameflag;  // NAME_FLAG, SELECT for a moment
    uint8_t name_hash;  // queue 0-63
    uint8_t lvnlen;     // 1-8
    uint16_t index;     // compiled-name slot the entry occupied when NEW saved it
    uint16_t pad_;
    DV* dv;
    uint64_t lvname;    // the name reversed: first character in the top byte
};
static_assert(sizeof(NAMESTE) == 32);

// Subscript entry; the key body follows the record.
struct SUBSTE {
    struct ptr_block* ptr_block;  // the block whose slot holds this entry
    uint16_t nameflag;            // key type
    uint16_t name_strlen;         // string key length
    int32_t svint;                // integer key, or a decimal key's truncated part (clamped)
    DV dv;

    char* key_body() { return reinterpret_cast<char*>(this + 1); }
    const char* key_body() const { return reinterpret_cast<const char*>(this + 1); }
    uint16_t key_type() const { return nameflag & TYPEMASK; }
    mreal key_dec() const;
};
static_assert(sizeof(SUBSTE) == 56);

// Subscript node block: Psize slots of entries in collation order.
struct ptr_block {
    uint8_t Count;   // index of the last used slot, 255 when empty
    uint8_t Psize;   // 2, 4, 8, 16, 32 or 64
    uint8_t Flags;   // 0 first block of a level, 1 a later one
    uint8_t ints;    // kIntKeys: every key is an integer and int_keys() holds them
    uint32_t aux;    // Flags 0: the level's block index (0: none); Flags 1:
                     // the owning DV (0: not known, found by the back links)
    void* Prevptr;   // Flags 0: the owning DV; Flags 1: the previous block
    ptr_block* Nextptr;

    SUBSTE** slots() { return reinterpret_cast<SUBSTE**>(this + 1); }
    SUBSTE* const* slots() const { return reinterpret_cast<SUBSTE* const*>(this + 1); }
    int count() const { return Count == 255 ? 0 : Count + 1; }
};
static_assert(sizeof(ptr_block) == 24);

static_assert(offsetof(NAMESTE, nameflag) == offsetof(SUBSTE, nameflag),
              "walk results are told apart by nameflag at one offset");

// Size of the partition block of each record.
inline constexpr size_t block_bytes(int psize) { return sizeof(ptr_block) + size_t(psize) * sizeof(SUBSTE*); }
size_t entry_bytes(const SUBSTE* e);

// The shared read-only record that stands for every node a lookup without
// create does not find: no children, dvflag 0x8007, usecnt 1.  Never written.
extern const DV lv_undef_dv;
inline bool is_undef_dv(const DV* d) { return d == &lv_undef_dv; }

inline uint16_t dv_type(const DV* d) { return d->dvflag & TYPEMASK; }
// A value is present: not killed and not of the undefined type.
inline bool dv_defined(const DV* d) { return (d->dvflag & KILLED) == 0 && dv_type(d) != TYPEUNDF; }

// A walk result is a NAMESTE or a SUBSTE; both carry nameflag at one offset.
inline bool lvn_is_name(const void* node) {
    return (static_cast<const NAMESTE*>(node)->nameflag & NAMELVN) != 0;
}

// ---- references ------------------------------------------------------------

// Name reference record, built on the string stack by the operand fetch of a
// local variable (or by any caller) and updated in place by the lookups.
// The subscripts follow it as mvals (8-aligned).
struct varref {
    uint64_t name;     // lvname form (kind 1, and filled for kind 2 by the lookup)
    uint16_t nsubs;
    uint16_t index;    // compiled-name slot (kind 2)
    uint8_t ch;        // the character of a one-letter name (kind 0)
    uint8_t kind;      // 0 one letter, 1 named, 2 compiled slot
    uint8_t namelen;
    uint8_t pad_;

    mval* subs() { return reinterpret_cast<mval*>(this + 1); }
    const mval* subs() const { return reinterpret_cast<const mval*>(this + 1); }
};
static_assert(sizeof(varref) == 16 && alignof(mval) <= 16);

enum : uint8_t { REF_LETTER = 0, REF_NAMED = 1, REF_SLOT = 2 };

// The lvname form of a name: at most 8 characters kept, reversed into the
// top bytes.  *len_out (when given) receives the kept length.
uint64_t lvname_pack(const char* name, size_t len, uint8_t* len_out = nullptr);
// Writes the name's characters (lvnlen of them); returns the length.
size_t lvname_text(uint64_t lvname, size_t len, char* out);
// The kept length of a packed name (its characters are never 0).
uint8_t lvname_len(uint64_t lvname);
// The hash queue of a name: 0-63, or kSharedQueue for a name that begins
// with %zvkcs.
uint8_t lvname_hash(uint64_t lvname);
// One-letter slot of a character: A-Z 0-25, a-z 26-51, % 52; -1 for any
// other character (such names use the hash queues only).
int one_letter_slot(unsigned char c);

// The running level's compiled-name tables, switched by the level code (DO,
// XECUTE, entry resolution).  cur_locptr holds one cached NAMESTE per entry
// of cur_clvntab; either may be null when the level has none.
// clvntbl layout: u16 clvnum, u16 clvntext, then clvnum entries
// {u8 hash, u8 len, u16 offset of the text from the table's start}.
extern NAMESTE** cur_locptr;
extern const uint8_t* cur_clvntab;
// Moves whenever a name entry leaves the symbol table (unlinked or freed)
// or the job's set of local variables is switched: a pointer to an entry
// kept beyond the level that found it (a slot table kept between calls) is
// used only while the count has not moved since it was taken.
extern uint64_t lvn_names_epoch;

// Services of other subsystems that the store calls.  Unset entries raise
// internal error 9651 (operand reads) or do nothing (objects, slots).
struct LvServices {
    // Operand fetch: builds the varref of the local operand at the
    // instruction pointer (the walks read their reference this way).
    varref* (*varref_fetch)() = nullptr;
    // Reads the direction operand as a value (opnd_val): when pcode is not
    // null the instruction pointer is first set to it, else the operand at
    // the instruction pointer is read.
    void (*direction_fetch)(const uint16_t* pcode, mval* out) = nullptr;
    // Clears compiled-name slots in every level of the job: all of them, or
    // (all false) those whose entry's value is killed.
    void (*slots_clear)(job_rec* job, bool all) = nullptr;
    // Automation object references.
    void (*obj_addref)(void* iface) = nullptr;
    void (*obj_release)(void* iface) = nullptr;
};
extern LvServices lv_services;

// ---- lookups ---------------------------------------------------------------

// Finds (create 0) or makes (create non-zero) the node the reference names.
// Absent nodes without create give &lv_undef_dv.  Sets the job's last
// NAMESTE (null for an absent name).  Errors: (5,13) SBSCR, (5,0) MXSTR,
// (6,1) PGMOV, internal 9917 for a bad kind.
DV* lvn_lookup(int create, varref* ref);
// The subscripts of ref below an already found DV.
DV* lvn_subs_lookup(DV* dv, varref* ref, int create);
// A compiled name without subscripts (kind 2).
DV* lvn_slot_lookup(int create, varref* ref);
// The name entry of a name, or null; touches no slot and sets nothing.
NAMESTE* lvn_find_name(job_rec* job, uint64_t lvname);

// Checks count subscripts for empty strings and gives the walk direction
// (1 or -1).  Errors: (5,13) SBSCR, (5,12) SYNTX for a bad direction.
int subs_check_null(const mval* subs, int count, int mode, const uint16_t* pcode);
// The direction operand's value: 1 or -1, else (5,12) SYNTX.
int walk_direction(const mval* v);

// ---- values ----------------------------------------------------------------

// Stores a value; returns dv.  (5,0) MXSTR for a string over the job's
// maximum less 4, (6,1) PGMOV, (6,5) STKOV, internal 3201 for other types.
DV* dv_store(DV* dv, mval* value);

// dv_store of a number into a variable that holds no object, done in
// place (SET's common case); false when dv_store has to do it.
inline bool dv_store_number(DV* d, const mval* v) {
    if (is_undef_dv(d) || dv_type(d) == TYPEOBJ) return false;
    if (v->type == MV_INT) {
        d->dvflag = CANONIC | TYPEINT;
        d->dvint = v->u.i;
        return true;
    }
    if (v->type == MV_DEC && d->dvreal) {
        *d->dvreal = v->u.r;
        d->dvflag = TYPELONG;
        return true;
    }
    return false;
}
// Copies only the value.
void dv_copy_value(DV* dst, const DV* src);
// The value as an mval: integer, decimal, string in place (storage mark 1)
// or borrowed object.  False (and out set to no value) when undefined.
bool dv_fetch(const DV* dv, mval* out);
// $DATA: 0, 1, 10 or 11 (descendants count only when one holds data).
int lvn_data(const DV* dv);
// The key of an entry as an mval: integer, decimal, or the string in place.
void lvn_key_value(const SUBSTE* e, mval* out);

// ---- subtrees --------------------------------------------------------------

// Kills the subtree under a level; returns the first surviving block (held
// nodes stay) or null.  The caller stores the result in the owner's subs.
ptr_block* lvn_kill_tree(ptr_block* first);
// Copies value and subtree of src into an empty dst.
void lvn_copy_tree(DV* dst, const DV* src);
// Copies src's value (when defined) and merges its subtree into dst's.
// src and dst must not lie inside one another (MERGE raises (4,27) first).
void lvn_merge_copy(DV* dst, const DV* src);
// Frees the value blocks, the object and the whole subtree (every entry and
// block, held or not).
void dv_release(job_rec* job, DV* dv);
// True when a non-killed entry of the level (any of its blocks), or of a
// level below, holds a value.
bool lvn_has_data(const ptr_block* first);

// ---- KILL support ------------------------------------------------------------

// Kills one node; upward non-zero removes ancestors that become empty.
// The job's last NAMESTE tells a variable's own DV.
void lvn_kill_node(job_rec* job, DV* dv, int upward);
// Releases every local of the job.
void lvn_kill_all(job_rec* job);
// Whether a local of this process has ever held an automation object.
bool lvn_held_objects();
// Exclusive KILL: mark the listed names, then kill every unmarked variable
// (marks are cleared as the walk passes).  lvn_clear_select removes marks
// left by a command that failed between the two steps.  While a set other
// than the job's first is current, the names that begin with %zvkcs are
// not the set's and stay (the argumentless KILL too).
bool lvn_select_name(job_rec* job, uint64_t lvname);
void lvn_kill_unselected(job_rec* job);
void lvn_clear_select(job_rec* job);

// Name entries and their hash queues (NEW takes names out and puts them back).
NAMESTE* lvn_name_alloc(job_rec* job, uint64_t lvname, uint8_t len);  // no DV
void lvn_name_free(job_rec* job, NAMESTE* entry);
DV* lvn_dv_alloc(job_rec* job);  // undefined, no children
void lvn_dv_free(job_rec* job, DV* dv);
void lvn_link_name(job_rec* job, NAMESTE* entry);
void lvn_unlink_name(job_rec* job, NAMESTE* entry);

// The tidy-up of the symbol table, which the partition heap calls through
// lv_tidy_hook when a job would pass its partition limit.
void lvn_compact(job_rec* job);
// Sets lv_tidy_hook to the tidy-up; once, at start-up.
void locals_init();

// ---- local variable sets -----------------------------------------------------
//
// A job may keep several sets of local variables and run on one at a time:
// the client server gives each of its clients a set of its own.  The
// current set lives in the job's name queues 0-63; every other set keeps
// its 64 queue heads in a record of its own, so a switch moves 64 pointers
// whatever the sets hold, and clears the caches of entries (one-letter
// slots, the last name, every level's compiled-name slots).  The shared
// queue stays in place: names that begin with %zvkcs are seen in every set.
// They are the job's, not a set's: a level that runs on one set may NEW
// them and call a level that enters another, so the argumentless and the
// exclusive KILL of a set other than the first leave them alone (a KILL
// that names one removes it).
//
// The job's first set has the id "".  Entering a set pushes the set left on
// the job's stack of sets; leaving pops it and makes it current again, so
// entries and value records are only ever touched while their set is
// current.  A set is in use while it is current or on the stack.

// Makes set `id` current (made empty when new) and pushes the set left.
// Entering the current set again pushes it and changes nothing.  (2,6)
// <FUNCT> for a set in use that is not the current one; nothing changes
// then.
void lvn_set_enter(job_rec* job, const char* id, size_t len);
// Makes the set on top of the stack current again and pops it; nothing
// when the stack is empty.  A set that was to be freed and is no longer in
// use goes now.  Never raises.
void lvn_set_leave(job_rec* job);
// Frees the variables of set `id` and forgets it: 1 when done, 0 when no
// such set is kept or the set is in use (it then goes when the job leaves
// it for the last time).  (2,6) <FUNCT> for the job's first set.
int lvn_set_free(job_rec* job, const char* id, size_t len);
// The number of sets the job keeps besides its first one.
int lvn_set_count(const job_rec* job);
// The id of the current set ("" for the job's first set); its bytes stay
// while the set is kept.  The lock commands take it as the owner of the
// job's locks (commands/cmd_lock.cpp).
std::string_view lvn_set_current(const job_rec* job);
// Frees every set but the current one, and forgets the stack (the job's
// end: lvn_kill_all calls it).
void lvn_sets_release(job_rec* job);

// ---- walks -------------------------------------------------------------------

// $NEXT (1), $ORDER (2) and $QUERY (3) walks forward; 5-7 with the
// direction operand at pcode, -1..-3 with it at the instruction pointer.
// The reference comes from lv_services.varref_fetch (so pcodep must lie
// just past the variable's kind-7 word).  Returns a NAMESTE (a name walk,
// or $QUERY back to the variable itself), a SUBSTE, or null at the end; the
// job's last NAMESTE names the variable.
void* lvn_order(int mode, const uint16_t* pcode);
// The same on a reference already at hand, with the direction given.
void* lvn_order_ref(varref* ref, int family, int dir);
// Next and previous variable names (null entry: first or last).
NAMESTE* lvn_next_name(const NAMESTE* entry, int mode);
NAMESTE* lvn_prev_name(const NAMESTE* entry, int mode);

// The name text of a node, name(sub,...), on the string stack followed by
// an uncounted zero byte; the variable is the job's last NAMESTE.
void lvn_name_str(mval* out, const void* node);

// Structural check of the whole symbol table; the first fault found is
// described in *why.
bool lvn_check_invariants(job_rec* job, const char** why = nullptr);

}  // namespace zvk

namespace zvk::lv {

// Partition blocks and string blocks: the local store's own records, also
// used by indirection's name cache.

// ---- record allocation ---------------------------------------------------

// Pops the class list when it has a block and the job stays within its
// limit; otherwise part_alloc, which may run the tidy-up.  Null on failure.
inline void* try_alloc(job_rec* job, size_t size) {
    if (size <= kPartLargestClass) {
        const int k = part_class_of(size);
        const uint32_t charge = part_class_size[size_t(k)];
        void* block = sys_pool.class_list[k];
        // An empty list is refilled with a run of blocks at once, so a
        // growing array does not go to the pool for every record.
        if (!block && uint64_t(job->partused) + charge <= part_limit(job) && sys_pool.refill_class(k))
            block = sys_pool.class_list[k];
        if (block && uint64_t(job->partused) + charge <= part_limit(job)) {
            sys_pool.class_list[k] = *static_cast<void**>(block);
            job->partused += charge;
            *static_cast<uint16_t*>(block) = uint16_t(charge);
            return block;
        }
    }
    return part_alloc(size, job);
}

// The same, raising on failure: (5,0) MXSTR for a block above the job's
// largest and (6,1) PGMOV with the size otherwise.
inline void* alloc(job_rec* job, size_t size) {
    if (void* block = try_alloc(job, size)) return block;
    if (size > job->maxblock || size > kPartBlockCap) err_raise(err::MXSTR_5_0, long(size));
    err_raise(err::PGMOV_6_1, long(size));
}

inline void release(job_rec* job, void* block, size_t size) {
    if (block == nullptr) return;
    if (size <= kPartLargestClass) {
        const int k = part_class_of(size);
        const uint32_t charge = part_class_size[size_t(k)];
        *static_cast<void**>(block) = sys_pool.class_list[k];
        sys_pool.class_list[k] = block;
        part_uncharge(job, charge);
        return;
    }
    part_free(block, size, job);
}

// String blocks: {u16 max, u16 len, text}; max is the heap block's size.
inline uint16_t str_max(const char* b) { return *reinterpret_cast<const uint16_t*>(b); }
inline uint16_t str_len(const char* b) { return *reinterpret_cast<const uint16_t*>(b + 2); }
inline void set_str_len(char* b, uint16_t n) { *reinterpret_cast<uint16_t*>(b + 2) = n; }
inline char* str_text(char* b) { return b + 4; }
inline const char* str_text(const char* b) { return b + 4; }

}  // namespace zvk::lv
