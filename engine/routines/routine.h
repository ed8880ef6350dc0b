// What the routines room offers the other rooms: loaded routines and their
// lines, entry resolution, routine text and the short dumps of the local
// symbol table.
#pragma once
#include <bit>
#include <cstring>
#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "database/database.h"
#include "engine/compiler/pcode.h"
#include "engine/job/job.h"
#include "engine/levels/levels.h"
#include "base/mval.h"

// ---- Routines in the job: the routine buffer (the source lines being
// edited, with its current line and descriptor), the routine compiler that
// turns the buffer into a compiled routine object, the code the job's levels
// run (the job's block table), the Z routine commands, and the call points of
// routine storage in the database.
//
// Compiled routine object (built on the string stack by rtn_compile):
//   label table       per labelled line {u8 length (no formal list), u8 check
//                     (sum of the characters mod 256), characters, u16 line
//                     index high byte first}; a zero byte ends it; padded even
//   local-name table  the compiled-local table (engine/compiler/compiler.h),
//                     4-aligned, 500 bytes during compilation
//   p-code            per line {u16 count of the words after it, the words};
//                     a 0x0000 word ends the routine
// The p-code starts 500 bytes after the local-name table whatever its final
// size; compaction only moves the name texts down behind the entries.

namespace zvk {

struct lvframe;

inline constexpr size_t kLineMax = 255;        // longer lines need job option bit 11
inline constexpr uint16_t kClvnCapacity = 500;

// ---- source lines ------------------------------------------------------------


// ---- the compiled routine object -----------------------------------------------


// Routine descriptor: name, save option, and the results of the last
// compilation.
struct rtn_desc {
    uint8_t namelen;
    char name[kRtnNameMax];
    uint8_t saveopt;         // non-zero: loaded from a routine stored without its full source
    bool name_changed;       // ZSAVE gave the buffer a new name
    rtn_object obj;
};

// Where the job's running routine code comes from (rtn_state::linked).
enum : uint8_t {
    RL_NONE = 0,
    RL_STORED = 1,     // a routine from the database: the block table holds its p-code blocks
    RL_BUFFER = 3,     // the compiled routine buffer: one block, its p-code
};

inline constexpr size_t kMaxCodeBlocks = 255;

// The job's routine state (job_rec::rtnbuf), made on first use.
// The key of no running copy (rtn_state::run_key); builds count up from 1.
inline constexpr uint64_t kNoRunKey = ~uint64_t(0);

struct rtn_state {
    // The buffer.
    rtn_line* head;
    rtn_line* cur;           // ZINSERT inserts after it; null: before the first line
    uint32_t nlines;
    uint32_t version;        // raised by every change of the lines
    rtn_desc desc;

    // The buffer compiled for running: a system-pool block holding a copy
    // of the compiled object, valid while run_version == version.
    char* run_block;
    size_t run_size;
    uint32_t run_version;
    bool run_valid;
    // The running copy's key: a number no other build of any job's buffer
    // had, set by the build that made the copy, and kNoRunKey before the
    // first build and from the next change of the lines on
    // (rtn_lines_changed).  A remembered call site made in
    // the copy holds while its key is this one.
    uint64_t run_key;
    rtn_object run;
    uint32_t* run_index;     // word offset of every line's count word in run.pcode
    // The slot table of the levels that take the compiled buffer as their
    // routine from a direct-mode or XECUTE line (a system-pool block of
    // adopt_room slots), kept between such calls once the same code
    // (adopt_code, adopt_version) is taken a second time; its slots hold
    // entries of that code (adopt_filled) while no name entry left the
    // symbol table since adopt_epoch (lvn_names_epoch).
    void** adopt_slots;
    uint32_t adopt_room;
    uint32_t adopt_version;
    const void* adopt_code;
    uint64_t adopt_epoch;
    bool adopt_filled;
    // Slot tables kept for the levels that remembered far calls open in a
    // stored routine, chosen by the routine's first block: a system-pool
    // block of `room` slots, whose entries are of the routine (first,
    // stamp, ucivol) while no name entry left the symbol table since
    // `epoch` (lvn_names_epoch).  A table is taken while no level holds it;
    // the levels that may hold it are at `level` (of the last level that
    // took it) or deeper.
    struct kept_slots {
        void** slots;
        uint32_t first;
        uint32_t stamp;
        uint64_t epoch;
        uint16_t ucivol;
        uint16_t room;
        int16_t level;
    };
    static constexpr unsigned kKeptSlots = 32;
    kept_slots kept[kKeptSlots];

    // The code the job's levels run: a null-terminated table of p-code
    // blocks, the routine's first directory block (stored routines).
    rtn_link_token curlink;  // the stored link in the block table when it came from a memo
    uint8_t linked;          // RL_*
    uint32_t linked_block;
    uint32_t linked_stamp;
    const uint8_t* blocktab[kMaxCodeBlocks + 1];

    // The job's current routine name.
    uint8_t curnamelen;
    char curname[kRtnNameMax];

    // The first compile error of the last ZSAVE that asked for a check.
    int32_t chk_line;
    int32_t chk_pos;
    bool chk_error;
};

// The current job's routine state, made on first use ((6,1) <PGMOV> when
// no memory is left).  rtn_state_free releases the lines, the compiled copy
// and the record (job end, tests).
rtn_state* rtn_st_of(job_rec* job);
inline rtn_state* rtn_st() {
    job_rec* j = cur_job;
    return j->rtnbuf ? j->rtnbuf : rtn_st_of(j);
}
void rtn_state_free(job_rec* job);
// Forgets the label lines entry resolution kept for a job's buffer (its
// state record is about to go).
void label_memo_forget(const rtn_state* owner);

// ---- the buffer ----------------------------------------------------------------

// Inserts one source line ("label<blank or TAB>body", or "<blank>body")
// after the current line and makes it current.  (4,14) <PROT > for a
// routine loaded without its full source, (4,10) <ISYNT> for an empty,
// too long or malformed line.
void rtn_insert(const char* text, size_t len);
// Error processing re-links the routine of a frame it resumes.  It does
// not raise: a routine that can no longer be linked is left unlinked.
void rtn_relink_resumed(lvframe* frame);
// A routine line typed in direct mode (a TAB before its first blank): the
// routine the current frame edits becomes editable, then rtn_insert.
void rtn_insert_direct(const char* text, size_t len);
// Appends a stored line record (label length given) at the end; used when a
// stored routine's source is read.
void rtn_append(const char* text, size_t len, uint8_t lablen);

// Deletes every line (all; name and save option cleared too) or the lines
// after `from` (null: from the first line) up to and including `to`.
void rtn_delete(bool all, rtn_line* from, rtn_line* to);

// A located line: the line before it (null for the first) and the line.
struct rtn_pos {
    rtn_line* prev;
    rtn_line* line;
};
// Finds the line at label+offset (no label: offset n is the (n+1)-th line)
// without changing the current line.  Returns 1 when there is none.
int rtn_find(const char* label, size_t llen, int offset, rtn_pos* out);
// The same, making the located line current.
int rtn_locate(const char* label, size_t llen, int offset, rtn_pos* out);
// Line `index` (from 0), or null.
rtn_line* rtn_line_at(int32_t index);
// Index of a line of the buffer, -1 when it is not there.
int32_t rtn_line_index(const rtn_line* line);

// Evaluates the compiled line reference at pcodep (kinds 1 and 3) and
// locates its line.  Returns 0 when found, 1 when not found, 2 for the
// empty second reference; for_insert makes the offset-only +0 the place
// before the first line (out->line null).
int rtn_position(rtn_pos* out, bool for_insert);

// Writes lines from..to (inclusive; null from: the first line, null to: the
// last) on the current device as label, TAB, body.
void rtn_list(rtn_line* from, rtn_line* to);

// The buffer may be changed (ZLOAD, ZINSERT, ZREMOVE) / saved (ZSAVE):
// (4,8) <CLOBR> otherwise.
void rtn_editable(const lvframe* frame);
void rtn_saveable(const lvframe* frame);

// Reads lines from the current device into the buffer until an empty line
// (ZLOAD without argument).
void rtn_load_device();

// Appends the source lines held in one stored source block, from `data`
// (the block's start, or the routine's first source line) to `end`: 16-bit
// counts n in the routine's byte order; -1 ends the routine, another
// negative n stands for ~n lines without text, otherwise a record {n, u8
// label length, n bytes} padded to even.  At most *budget lines are read
// (the block's share of the routine's lines); *budget is counted down.
// Returns true when the routine's end marker was met.  A record cut by `end`
// raises (6,7) <PLDER>.
bool rtn_read_source(const uint8_t* data, const uint8_t* end, bool native, uint32_t* budget);

// ---- compilation ---------------------------------------------------------------

// Compiles the buffer into the compiled routine object at the string stack
// (4-aligned) and records it in the descriptor; stap is left after it.
// With compact, the local-name table is compacted.  The swapped-order flag
// of the job (error-state bit 15) gives the byte order.  Returns the
// address of the local-name table.  (6,5) <STKOV> when it does not fit.
// The first compile error is kept by the compiler (cmp_error_pos).
uint8_t* rtn_compile(rtn_desc* desc, bool compact);
// Builds the label table at `at`; returns the first free address (even).
char* rtn_labels(char* at);
// Compiles every line at `at`; returns the address of the final 0x0000.
char* rtn_compile_lines(char* at);
// Compacts the descriptor's local-name table of the given capacity.
void clvn_compact(rtn_desc* desc, uint16_t capacity);
// Compares n (at most 8) characters.
bool same_chars(const char* a, size_t n, const char* b);

// The buffer compiled in native order for running, compiled again only
// after the lines changed.  Null when the buffer is empty.
const rtn_object* rtn_buffer_object_build();
// Records a change of the buffer's lines: the version is raised and the
// running copy, built at an older version, no longer keyed as current.
inline void rtn_lines_changed(rtn_state* s) {
    ++s->version;
    s->run_key = kNoRunKey;
}
inline const rtn_object* rtn_buffer_object() {
    const rtn_state* s = rtn_st();
    if (s->head && s->run_valid && s->run_version == s->version) return &s->run;
    return rtn_buffer_object_build();
}
// Line `index` (from 0) of the running copy: its count word, or null.
const uint16_t* rtn_buffer_line(int32_t index);

// ---- the running code -----------------------------------------------------------

// Makes the compiled buffer the job's running code (its p-code the only
// block of the block table).
void rtn_link_buffer();
// Makes a stored routine's compiled code current for execution (DO, GOTO
// ^routine).  (4,3) <NOPGM> when it does not exist, (6,20) <PLDER> when it
// cannot be loaded, (6,7) <PLDER> for an older format, and the errors of
// routine storage.  The frame records where it came from.
void rtn_link(lvframe* frame, const char* name, size_t len);
// A routine name's bytes as one word, zero-padded (names of at most 8).
// Every call of another routine and every return from one builds it: the
// word is put together in a register.  (Bytes stored one by one and read
// back as a word stall the processor on each call.)
inline uint64_t rtn_name_key(const char* name, size_t len) {
    if (len > kRtnNameMax) len = kRtnNameMax;
    if constexpr (std::endian::native == std::endian::little) {
        if (len == sizeof(uint64_t)) {
            uint64_t key;
            std::memcpy(&key, name, sizeof key);
            return key;
        }
        uint64_t key = 0;
        for (size_t i = 0; i < len; ++i) key |= uint64_t(static_cast<uint8_t>(name[i])) << (8 * i);
        return key;
    } else {
        char bytes[sizeof(uint64_t)] = {};
        for (size_t i = 0; i < len; ++i) bytes[i] = name[i];
        uint64_t key;
        std::memcpy(&key, bytes, sizeof key);
        return key;
    }
}
// The length of a frame's routine name (at most 8 bytes, NUL-padded).
inline size_t rtn_name_len(const char* name) {
    size_t n = 0;
    while (n < kRtnNameMax && name[n]) ++n;
    return n;
}
// The link rtn_link made last, for a call site to make again without a
// lookup: valid while no routine directory has changed and the job's UCI
// is the same.  rtn_link_token_last is false when that link was not kept;
// rtn_link_by_token links as rtn_link did, or is false (nothing changed)
// when the token is no longer valid or, with `first`, is not of the
// routine at that first block.
bool rtn_link_token_last(rtn_link_token* t);
bool rtn_link_token_valid(const rtn_link_token& t);
bool rtn_link_by_token(lvframe* f, const rtn_link_token& t, uint32_t first = 0);
// Releases the job's running code.
void rtn_unlink();
// After an error: links the routine of the current level again when it is
// not the linked one.
void rtn_relink();

// The job's current routine name.
void rtn_curname_set(const char* name, size_t len);
// The same from the name as one word (rtn_name_key) and its length.
inline void rtn_curname_set_key(uint64_t key, size_t len) {
    rtn_state* s = rtn_st();
    static_assert(sizeof s->curname == sizeof key);
    std::memcpy(s->curname, &key, sizeof key);
    s->curnamelen = uint8_t(len);
}

// ---- storage call points ----------------------------------------------------------



// Routine storage.  Every entry may be null while storage is not available:
// no routine is then found, linked or loaded, and ZSAVE raises (7,37)
// <NODEV> after its compile check.
struct rtn_store_ops {
    // The routine's first block in the directory of the UCI/volume word; 0
    // when absent, -1 when it exists in a form that cannot be loaded.
    int32_t (*dir_find)(const char* name, size_t len, uint16_t ucivol);
    // Reads the chain for execution: fills table (null-terminated, at most
    // kMaxCodeBlocks) with the images of its p-code blocks and *stamp with
    // the routine's save stamp.  Returns 0, 1 (retry: the block moved) or
    // an error value class * 256 + code.
    int (*load_code)(uint32_t first, const uint8_t** table, uint32_t* stamp);
    // Chain reading for source and labels: open gives the first block's
    // image (null: *status 6 absent, 8 interrupted, other values an error),
    // next the following block by its right link (null at the end).
    const uint8_t* (*open)(rtn_rctx* ctx, uint32_t first, int* status);
    const uint8_t* (*next)(rtn_rctx* ctx);
    void (*close)(rtn_rctx* ctx);
    // Stores (native or swapped non-null) or removes the routine.  Raises
    // on failure; a failed store leaves the previous version.
    void (*save)(const rtn_save_req* req);
    // The byte orders the routine's group stores routines in (0x10 this
    // machine's, 0x20 the swapped one; -1 or null: not known, native only).
    int (*order)(const char* name, size_t len, uint16_t ucivol);
    // A count that changes with every change of a routine directory, read
    // in place (null: none kept, every link reads the directory and the
    // chain).
    const uint32_t* changes;
    // Frees the copies of replaced code that in_use finds unused (null:
    // storage keeps no such copies).
    size_t (*release)(bool (*in_use)(const uint8_t* lo, const uint8_t* hi));
    // The count of copies of replaced code storage keeps, which release may
    // free, read in place (null: not known, release is always asked).
    const size_t* retired;
};
extern rtn_store_ops rtn_store;
// Raises the M error of a storage load result other than 0 (rtn_load_code):
// 1-3 <CLOBR>, 5 <PGMOV>, 7 <PLDER>, class * 256 + code as it says, any
// other <NOPGM>.
[[noreturn]] void rtn_load_raise(int result);
// Resident routines of a UCI/volume word (0: the job's): makes one
// resident (1; -1 already resident; 0 no such routine; a routine that
// cannot be loaded raises its load error), or takes one out (1 when it was
// resident).  A null name with rtn_resident_remove drops every cached name
// that is not resident.
int rtn_resident_add(const char* name, size_t len, uint16_t ucivol);
int rtn_resident_remove(const char* name, size_t len, uint16_t ucivol);
// Gives storage back the copies of replaced routine code that no level of
// the job runs any more (and forgets links remembered into them).  Called
// when a level returns and after a save; mostly there is none.
void rtn_copies_release_unused();
inline void rtn_copies_sweep() {
    if (!rtn_store.retired || *rtn_store.retired != 0) rtn_copies_release_unused();
}
// Fills rtn_store with the database's routine storage and lets KILL of a
// routine-directory reference remove routines.
void rtn_store_init();


// Prepares a fresh first block: name, the save date and time ($H day,
// seconds / 2), byte-order flag, the rest cleared.  Values are written in
// the routine's byte order.
void rtn_header_init(uint8_t* block, const rtn_desc* desc, bool native, int32_t day, int32_t secs);
void put_i32(uint8_t* at, int32_t value, bool native);
int32_t get_i32(const uint8_t* at, bool native);
uint16_t get_u16(const uint8_t* at, bool native);

// ---- commands ---------------------------------------------------------------------

// Run-time handlers (command table rows 37, 38, 40, 41, 42, 52).
int cmd_zinsert(uint16_t word);
int cmd_zload(uint16_t word);
int cmd_print(uint16_t word);
int cmd_zremove(uint16_t word);
int cmd_zsave(uint16_t word);
int cmd_zsync(uint16_t word);

// Compiles (with the check flag: noting the first error) and stores the
// buffer, or removes the routine when the buffer is empty.
void rtn_save(bool check);
// Reads a stored routine's source into the buffer; returns 1 when it does
// not exist.
int rtn_load(const char* name, size_t len);

// ZSYNC's remote synchronisation (remote volume groups); null: nothing is
// remote, nothing to do.
struct rtn_sync_ops {
    void (*sync_all)();
    void (*sync_ref)(void* gref);
};
extern rtn_sync_ops rtn_sync;


}  // namespace zvk

// ---- Entry resolution: the run-time parse of a compiled entry reference,
// the label search, positioning a level frame at the line a DO, GOTO or $$
// names (in the routine buffer or in a stored routine), re-linking a calling
// routine when a level returns into it, and the line index of stored p-code
// blocks.
//
// Levels use it this way (the level code owns the frames):
//   DO / $$ / GOTO with a label or routine   entry_resolve(F, is_do, ref)
//   offset-only forms (and argumentless DO)  entry_resolve_line(F, is_do)
//   a level returns into its caller          rtn_relink_caller(P, F)
// Results: 0 nothing to run (postconditional false, or an argumentless DO
// at a level without routine lines); 1 positioned, and the frame got a slot
// table of its own on the string stack (the level base moved above it);
// 2 positioned.  The frame's `next` is then the count word of the target
// line and its `lineno` the target's index (the level's line runner adds
// one as it starts the line).

namespace zvk {

struct lvframe;

// A parsed entry reference.
struct entryref {
    const char* rtn;      // routine name, null when none
    const char* label;    // label, null when none
    int32_t offset;       // line offset; reduced by one when no label is given
    uint8_t rtnlen;
    uint8_t lablen;
    uint8_t labhash;      // check byte of the label, 0 for an indirect one
    uint8_t form;         // the kind byte's parts (ER_* >> 4); 0: the empty reference
    uint8_t kind;         // the kind byte's form: 0 plain, 9 external call, 10 object method
    char rtnbuf[8];
    char labbuf[8];
};
// Parts of entryref::form.
enum : uint8_t {
    ERF_OFFSET = 0x1,
    ERF_LABEL = 0x2,
    ERF_ROUTINE = 0x4,
    ERF_PARAMS = 0x8,
};

// Parses the entry reference at pcodep (word-aligned) and leaves pcodep
// word-aligned after it, before an actual list.  Label and routine
// indirection are evaluated; with copy the names are copied into the
// record.  The offset is clamped to -32766..32767 before the reduction.
// (2,8) <LINER> for a label over 8 characters, (2,7) <NOPGM> for a
// routine name over 8, the errors of name indirection ((5,8), (5,9),
// (2,10) <INDER>).
void entryref_parse(entryref* er, bool copy);

// Label table search: the line index of the label, -1 when absent.  A hash
// of 0 is computed from the name.  `end` (null: none) bounds the walk.
int label_find(size_t len, const char* name, uint8_t hash, const uint8_t* table,
               const uint8_t* end = nullptr);

// True when label^routine (label empty: ^routine) surely names nothing: the
// job's UCI has no such stored routine, or its label table lacks the label.
// A routine that exists but cannot be read is not absent: calling it gives
// the error that says why.
bool rtn_entry_absent(const char* label, size_t llen, const char* routine, size_t rlen);

// Positions a frame (see above).  `ref` null: the reference, its actual
// list and the argument's postconditional are read at pcodep.  Errors:
// (4,2) <LINER> (the caller's slot and name tables current again), (2,14)
// <MINUS>, (4,3) <NOPGM>, and those of rtn_link.
int entry_resolve(lvframe* frame, bool is_do, const entryref* ref);
int entry_resolve_line(lvframe* frame, bool is_do);
// The short way of entry_resolve for a DO or $$ of a label of the running
// routine whose call site is remembered, for a level's opener (which gave
// the frame its routine frame's name): 2 when the frame was positioned
// (its actual list evaluated, the postconditional true), 0 when the
// postconditional was false, -1 when the site is not remembered as it
// stands (pcodep unchanged: entry_resolve then does the whole work).
int entry_resolve_site(lvframe* frame);
// The same for a DO or $$ of label^routine or ^routine (both names written
// out) whose site is remembered with a link still valid: 1 when the frame
// was positioned in the routine, now linked, 0 when the postconditional
// was false, -1 as above.
int entry_resolve_far_site(lvframe* frame);
// The same for a DO or $$ of a plain label from a level whose routine is
// the routine buffer (a direct-mode or XECUTE line), the label's line
// remembered for the buffer's code as it is: 1 when the frame was
// positioned in the buffer, which it takes as its routine, 0 when the
// postconditional was false, -1 as above.
int entry_resolve_buffer_site(lvframe* frame);

// Re-links the caller's routine when level `ended` returns into `caller`
// and their routine frames differ.  (4,8) <CLOBR> with extra 6, 14 or 15
// when the caller's stored routine changed incompatibly meanwhile.  True
// when the caller's routine fields and slot table were left as they were.
bool rtn_relink_caller(lvframe* caller, lvframe* ended);

// Gives a frame a slot table of its own, copying its routine frame's
// routine identity; the frame becomes its own routine frame.
void frame_own_slots(lvframe* frame);

// The stored p-code block that holds line `index` of the job's block table:
// its table index and the line's count word; false when no block reaches
// the line.
bool pblock_find(const uint8_t* const* table, int32_t index, uint16_t* blkno, const uint16_t** line);
// A 16-bit field of a p-code block's trailer (PB_FIRST, PB_LAST, PB_HIGH).
inline uint16_t pblock16(const uint8_t* block, size_t at) { return uint16_t(block[at] | (block[at + 1] << 8)); }

// The count word of line `index` in one p-code block (from its index
// bytes), or null when the block does not hold the line.  Inline: every DO
// of a line of the running routine asks it.
inline const uint16_t* pblock_line(const uint8_t* block, int32_t index) {
    const int32_t first = pblock16(block, PB_FIRST);
    const int32_t last = pblock16(block, PB_LAST);
    const int32_t high = int16_t(pblock16(block, PB_HIGH));
    if (index < first || index > last || last - first >= int32_t(PB_OFFSETS)) return nullptr;
    size_t bytes = size_t(block[PB_OFFSETS - size_t(index - first)]) * 2;
    if (high >= 0 && index >= high) bytes += 512;
    if (bytes + 2 > PB_OFFSETS) return nullptr;
    return reinterpret_cast<const uint16_t*>(block + bytes);
}

// An entry reference at `at` that is a line number only (a label the
// compiler resolved, or "+n"): the offset form, a small literal, then no
// actuals and no postconditional.  Sets *line (counted from 0) and returns
// the position after the reference; null for any other reference.
inline const uint16_t* plain_line_number(const uint16_t* at, int32_t* line) {
    if (*reinterpret_cast<const uint8_t*>(at) != pcode::ER_OFFSET ||
        pcode::word_kind(at[1]) != (pcode::L_INT_SMALL >> 4) || at[2] != 0)
        return nullptr;
    *line = pcode::small_int_value(at[1]) - 1;
    return at + 3;
}

// Positions the frame on line `target` of the job's linked stored routine
// (mostly in its first code block); false when no block holds the line.
inline bool position_in_blocks(lvframe* f, int32_t target) {
    const uint8_t* const* table = rtn_st()->blocktab;
    if (target < 0 || !table[0]) return false;
    uint16_t b = 0;
    const uint16_t* line = pblock_line(table[0], target);
    if (!line && !pblock_find(table, target, &b, &line)) return false;
    f->blkno = b;
    f->curblk = const_cast<uint8_t*>(table[b]);
    f->lineno = uint16_t(target);
    f->next = line;
    return true;
}

// Line `index` of the compiled buffer's p-code, walking the count words;
// null when the routine has fewer lines.
const uint16_t* pcode_line(const uint16_t* pcode, int32_t index);

// The block after the frame's current one in the job's block table (a
// stored routine's next p-code block): sets curblk, b# and next (its first
// line) and returns true; false when the routine has no further block.
bool rtn_next_block(lvframe* frame);

// What resolution calls in the level code: the actual list is evaluated by
// actuals_eval, a label or routine given by name indirection by
// name_indirect (engine/levels/levels.h), and the level saves are asked through
// lvl_saves_at and lvl_mark_slots_stale (engine/levels/levels.h).

}  // namespace zvk

// ---- Routine line text: $TEXT, the routine name of a level, the source text
// of a level's current line (error reports, $STACK, the debugger) and the
// label and offset of that line for error place texts.

namespace zvk {

struct lvframe;
struct rtn_line;

// $TEXT(entryref): the operator-table entry (kind 13, column 12); the entry
// reference follows at pcodep.  $TEXT(+0) is the routine name; a missing
// routine, label or line gives "".  (2,8) <LINER> for +0 with a routine,
// (3,11) <MINUS> for other negative offsets, (6,7) <PLDER> for a label in
// a routine of the older format.
void text_fn(uint16_t word, mval* out);

// $TEXT's value of a line: label, one blank, body, on the string stack
// (the empty string for no line).
void text_value(mval* out, const char* text, size_t len, size_t lablen);
void text_value(mval* out, const rtn_line* line);

// The routine name of the frame's routine frame, in place.
void rtn_name_value(mval* out, const lvframe* frame);

// The current line (lineno - 1) of a routine-level frame.  flags bit 0:
// the label (with its formal list) instead of the body; bit 1: the value
// points into the routine's storage instead of the string stack; bit 2:
// the whole line on the string stack, label, one blank and body, as $TEXT
// gives it (no length limit, bits 0 and 1 ignored).  Otherwise a body over
// 300 characters is given as empty.  Any error while reading is swallowed:
// the value is then empty and the result 1.
enum : int { FLT_LABEL = 1, FLT_IN_PLACE = 2, FLT_WHOLE = 4 };
int frame_line_text(mval* out, const lvframe* frame, int flags);

// Line label+offset of the stored routine `rtn` of the job's UCI (no label:
// the offset counts from the top, +1 the first line): its number, from 1,
// with its body (the text after the label) in *body on the string stack.
// 0 when the routine, the label or the line is not there.  Errors of
// routine storage pass.
// Whether the stored routine whose chain starts at first holds the
// system's own SORTS (sorts-after), recognised by the hash of its lines
// from its label to the next label.
bool rtn_sorts_own(uint32_t first);

int32_t rtn_stored_line(const char* rtn, size_t rlen, const char* label, size_t llen, int32_t offset,
                        mval* body);

// The source text of a level's current position: the level's error record
// text when it has one, an XECUTE level's text, else its line's body.
void level_source_text(const lvframe* frame, mval* out);

// The label of the frame's current line or of the nearest labelled line
// above it (at most 8 characters, into `label`) and the line's offset from
// it; without such a label the offset counts from the routine's first line
// (+1 is the first line).  Returns the label's length.
size_t frame_label(const lvframe* frame, char* label, int* offset);

}  // namespace zvk

// ---- Diagnostic dumps of the local symbol table in their short form: the
// output of ZWRITE and of WRITE without arguments.  Each defined node is
// written as name(subscripts)=value and a new line; strings are written
// between double quotes (their inner quotes as they are) when the current
// device is of the terminal family (class 2), bare otherwise.

namespace zvk {

struct DV;
struct NAMESTE;
struct SUBSTE;

// A value and, unless value_only, its subscript blocks.  A killed value
// writes only a new line; an undefined one writes nothing of itself.
void dump_value_short(const DV* dv, bool value_only);
// A variable: nothing when killed; "name=" and the value unless the value
// is of the undefined type; then its subtree.
void dump_name_short(const NAMESTE* entry);
// A subscript node and its subtree; the variable is the job's last name
// entry.
void dump_subs_short(const SUBSTE* entry);
// Every defined variable, in name order.
void dump_locals_short();

// ZWRITE (command table row 49).
int cmd_zwrite(uint16_t word);

}  // namespace zvk

// ---- The diagnostic printer and the full-form dumps.
//
// trace_printf writes on the current device.  Its format texts carry their
// line ends as the two characters backslash and 'n' ("\\n" in C++ source);
// backslash-'r' is a carriage return, backslash-'t' a tab, a backslash
// before any other character that character.  A conversion is '%', an
// optional decimal width (always filled with blanks: "%02x" gives two places
// filled with blanks), an optional 'l' that is passed over and a letter:
//   X   width bytes (1 without width) at a pointer, two upper-case hex digits each
//   Z z an M value's text, as it is
//   a x unsigned upper-case hexadecimal, padded on the left to the width
//   c   one character
//   d   signed decimal, padded on the left to the width
//   u   the value with bit 31 cleared, in decimal, padded like d
//   s   a C string (a null pointer prints nothing)
// Any other letter (also '%') prints itself and still takes its argument.
// Each conversion takes the next argument: integers as their low 32 bits,
// pointers for X, Z, z and s; a pointer given to a numeric conversion
// prints its dump address (dump_addr).  Missing arguments count as 0.  The
// line is built on the string stack: 256 bytes must be free, and longer
// lines are tested against the limit ((6,5) <STKOV>).  Nothing is printed
// before engine start-up has finished.

namespace zvk {

struct TraceArg {
    uint32_t n = 0;
    const void* p = nullptr;
    TraceArg() = default;
    template <typename T>
        requires(std::is_integral_v<T> || std::is_enum_v<T>)
    TraceArg(T v) : n(uint32_t(uint64_t(int64_t(v)))) {}
    TraceArg(const void* ptr);
    TraceArg(std::nullptr_t) {}
};

void trace_vprintf(const char* format, const TraceArg* args, size_t count);

template <typename... A>
void trace_printf(const char* format, const A&... args) {
    const TraceArg list[] = {TraceArg(args)..., TraceArg()};
    trace_vprintf(format, list, sizeof...(A));
}

// Raw key text: a zero byte as "/", another byte below 32 as "`", a byte of
// 127 or above as "~", any other byte as itself.
void trace_rawkey(const void* key, size_t len);

// The 32-bit value a dump shows for an address: the address itself when it
// lies below 4 GB (the engine's pools and partition heap), else a stable
// handle (0xF0000000 upward) given to that address on first use.
uint32_t dump_addr(const void* p);
// The address a dump value stands for, for comparing with live records only
// (never to be dereferenced): a handle gives the address it was given to
// (0 when no address has it), a value below 0xF0000000 itself.  Looks
// nothing up for the first time, so no handle is made.
uintptr_t dump_addr_target(uint32_t shown);

// Full forms of the local store's records (name entry, subscript entry,
// value record, subscript block) and the flag words "[ ... ]".
void dump_flags(uint16_t flags);
void dump_dv_full(const DV* dv, bool value_only);
void dump_name_full(const NAMESTE* entry, bool with_blocks);
void dump_subs_full(const SUBSTE* entry);
void dump_block(const struct ptr_block* block, bool full);
// A counted text: "%d='", the characters, "'\n".
void dump_counted(const char* text, size_t len);

// The local symbols: with a node, that entry in full; with a job and no
// node, the one-character slots and the 64 hash queues; with neither,
// every defined variable in short form.
void dump_locals(const job_rec* job, const void* node);
// The symbol tables of every level of the job, from the newest.
void dump_levels(const job_rec* job);
// The job's NEW frames.
void dump_newframes(const job_rec* job);
// The memory pools: the partition size classes and the system pool.
void dump_memory();
// The event ring (or the ring given), oldest entry first, written ones only.
void dump_events();
void dump_events(const struct ev_ring& ring);
// The buffer cache: every non-empty hash bucket's buffers, then the two
// free queues; and one buffer header with the buffers chained to it.
void dump_cache();
void dump_buffer(const struct BP* bp);
// The job's global reference descriptors: the routine directory's, the
// current one, then the others of its set of three.
void dump_nakeds(const job_rec* job);
// The job's structured-system-variable descriptor (314 bytes: u16 count,
// u16 id, u8 name length, 8 name bytes, then length-prefixed subscripts).
void dump_ssvn(const job_rec* job);

}  // namespace zvk
