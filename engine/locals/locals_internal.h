// Helpers shared by the local variable store's files: value records, keys,
// level searches and positions in a level (record allocation and string
// blocks are in locals.h, which indirection's name cache uses too).
#pragma once
#include <cstddef>
#include <cstdint>

#include "base/errors.h"
#include "engine/locals/locals.h"
#include "base/memory.h"

namespace zvk::lv {

// Frees the value blocks and the object of a DV (not its children).
void dv_drop_value(job_rec* job, DV* dv);
void dv_init(DV* dv);

ptr_block* block_new(job_rec* job, int psize, uint8_t flags, void* prev);
void block_free(job_rec* job, ptr_block* b);
void entry_free(job_rec* job, SUBSTE* e);

// ---- keys ------------------------------------------------------------------

struct Key {
    uint16_t type;    // KEY_INT, TYPELONG or KEY_STR
    int32_t svint;    // the integer, or a decimal's truncated part
    mreal dec;        // decimal keys
    const char* str;  // string keys
    uint16_t len;
};

// Classifies a subscript (rewriting a canonic number text in place as a
// number).  Returns false for an empty string when empty_ok is false;
// raises (5,13) SBSCR for a type that cannot be a subscript.
bool key_classify(mval* sub, Key* key, bool empty_ok);
// The key of an entry.
Key key_of(const SUBSTE* e);
// key against entry: negative, 0 or positive.
int key_compare(const Key& k, const SUBSTE* e);

// Outcome of a level search: 0 found at slot, -1 insert before slot,
// 1 past the end (blk is the last block, slot its last).
struct Pos {
    ptr_block* blk;
    int slot;
    int outcome;
};
Pos level_search(ptr_block* first, const Key& k);

// The block the last level search ended in, with the DV owning its level.
// A later search of that level for a key at or past the block's first key
// starts there instead of at the head of the chain, so appending and
// walking in key order cost no chain scan.  Any block that is freed drops
// the hint (block_free), so it never points at a block of another level.
struct SearchHint {
    const void* owner;
    ptr_block* blk;
};
extern SearchHint search_hint;

// Makes the entry for k at pos in the level owned by owner (creating the
// first block when the level is empty) and returns it, undefined.
SUBSTE* level_insert(job_rec* job, DV* owner, Pos& pos, const Key& k);

// ---- positions -------------------------------------------------------------

inline ptr_block* first_block(ptr_block* b) {
    while (b->Flags != 0) b = static_cast<ptr_block*>(b->Prevptr);
    return b;
}
inline const ptr_block* first_block(const ptr_block* b) {
    while (b->Flags != 0) b = static_cast<const ptr_block*>(b->Prevptr);
    return b;
}
inline ptr_block* last_block(ptr_block* b) {
    while (b->Nextptr) b = b->Nextptr;
    return b;
}
// The DV that owns the level of a block.
inline DV* owner_of(const ptr_block* b) { return static_cast<DV*>(first_block(b)->Prevptr); }
// The subscript entry around an embedded DV (never the variable's own DV).
inline SUBSTE* entry_of(const DV* d) {
    return reinterpret_cast<SUBSTE*>(reinterpret_cast<char*>(const_cast<DV*>(d)) - offsetof(SUBSTE, dv));
}
int slot_of(const SUBSTE* e);

// Steps to the next or previous slot of a level; false at its end.
inline bool step_next(ptr_block*& b, int& s) {
    if (s < b->count() - 1) {
        ++s;
        return true;
    }
    if (!b->Nextptr) return false;
    b = b->Nextptr;
    s = 0;
    return true;
}
inline bool step_prev(ptr_block*& b, int& s) {
    if (s > 0) {
        --s;
        return true;
    }
    if (b->Flags == 0) return false;
    b = static_cast<ptr_block*>(b->Prevptr);
    s = b->count() - 1;
    return true;
}

inline bool key_is_empty_string(const SUBSTE* e) { return e->key_type() == KEY_STR && e->name_strlen == 0; }

// Exact comparison of two numbers given as sign, mantissa and exponent.
int num_compare(bool aneg, uint64_t amant, int aexp, bool bneg, uint64_t bmant, int bexp);

}  // namespace zvk::lv
