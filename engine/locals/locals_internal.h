// Helpers shared by the local variable store's files: value records, keys,
// level searches and positions in a level (record allocation and string
// blocks are in locals.h, which indirection's name cache uses too).
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "base/errors.h"
#include "engine/locals/locals.h"
#include "base/memory.h"

namespace zvk::lv {

// Frees the value blocks and the object of a DV (not its children).
void dv_drop_value(job_rec* job, DV* dv);
// Releases every name entry of `count` hash queues (and their value
// records, unless another name still holds one) and empties the queues.
void release_names(job_rec* job, NAMESTE** heads, int count);
// Forgets every cached entry: the one-letter slots, the last name and the
// compiled-name slots of every level (the name queues changed under them).
void forget_entries(job_rec* job);
// The queue heads of every set the job keeps that is not the current one
// (locals_sets.cpp), for the structural check.
std::vector<NAMESTE* const*> stored_set_queues(const job_rec* job);
void dv_init(DV* dv);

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

// ---- the integer keys of a large block ---------------------------------------
//
// A block of 32 or 64 slots is taken from a size class with room to spare
// after its slots (536 bytes in a 1024-byte block, 280 in a 512-byte one).
// While every key of such a block is an integer, that room holds the keys
// themselves, one int32 per slot in slot order, and `ints` is kIntKeys: a
// search of the block then reads one small array and none of the entries,
// whose records lie wherever the partition put them.  Every change of the
// slots keeps the array, or clears the mark when a key of another kind
// comes in; the mark comes back when the block is rebuilt (doubled, split
// or compacted) with integer keys only.  Nothing is charged for it: the
// block's class is the same either way.

inline constexpr uint8_t kIntKeys = 1;
inline constexpr bool keeps_ints(int psize) { return psize >= 32; }
static_assert(block_bytes(64) + 64 * sizeof(int32_t) <= part_class_size[size_t(part_class_of(block_bytes(64)))]);
static_assert(block_bytes(32) + 32 * sizeof(int32_t) <= part_class_size[size_t(part_class_of(block_bytes(32)))]);
inline int32_t* int_keys(ptr_block* b) { return reinterpret_cast<int32_t*>(b->slots() + b->Psize); }
inline const int32_t* int_keys(const ptr_block* b) {
    return reinterpret_cast<const int32_t*>(b->slots() + b->Psize);
}
// Sets the mark and the array from the entries when the block can keep
// them and every key is an integer; clears the mark otherwise.
void ints_rebuild(ptr_block* b);

// The first index in [lo, hi] whose item is not below the key, when item hi
// is not below it; guess is where the key probably lies (an interpolation),
// or -1 when nothing is known.
// From the guess the search gallops outward to bracket the answer, then
// halves the bracket, so a good guess costs a few probes near it and a bad
// one about twice a plain binary search.
template <class Below>
inline int search_from(int lo, int hi, int guess, Below below) {
    if (guess < 0) {
        // No guess: a plain binary search.
    } else if (guess < lo) {
        guess = lo;
    } else if (guess > hi) {
        guess = hi;
    }
    if (guess < 0) {
    } else if (below(guess)) {
        lo = guess + 1;
        for (int step = 1; lo < hi; step *= 2) {
            const int p = lo + step - 1;
            if (p >= hi) break;
            if (!below(p)) {
                hi = p;
                break;
            }
            lo = p + 1;
        }
    } else {
        hi = guess;
        for (int step = 1; lo < hi; step *= 2) {
            const int p = hi - step;
            if (p < lo) break;
            if (below(p)) {
                lo = p + 1;
                break;
            }
            hi = p;
        }
    }
    while (lo < hi) {
        const int mid = lo + (hi - lo) / 2;
        if (below(mid))
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo;
}

// Where key lies between a (at index 0) and b (at index n), a < b, as an
// index from 0 to n.
inline int interpolate(int32_t key, int32_t a, int32_t b, int n) {
    if (key <= a) return 0;
    if (key >= b) return n;
    return int((int64_t(key) - a) * n / (int64_t(b) - a));
}

// Outcome of a level search: 0 found at slot, -1 insert before slot (a
// slot equal to the block's count: after its last entry, the next block
// following), 1 past the end (blk is the last block, slot its last).
struct Pos {
    ptr_block* blk;
    int slot;
    int outcome;
};
Pos level_search(ptr_block* first, const Key& k);
// Where the last lookup found its node: the block and slot of the entry.
// KILL of that node takes its block and slot from here instead of reading
// the entry's back link and scanning the block (checked against the block's
// slot, so a stale position only costs the scan).  The block is live or
// null: freeing a block clears it.
extern Pos last_found;
// The block and slot of e when the last lookup left it there.
inline bool found_last(const SUBSTE* e, ptr_block*& b, int& s) {
    ptr_block* lb = last_found.blk;
    if (!lb || last_found.slot >= lb->count() || lb->slots()[last_found.slot] != e) return false;
    b = lb;
    s = last_found.slot;
    return true;
}

// ---- the block index of a long level ----------------------------------------
//
// A level of more than a few blocks gets an index: its blocks in chain
// order, in pages of block pointers, searched by each block's last key, so
// a search costs two binary searches instead of a walk along the chain.
// The index remembers where the last search ended; a search whose key lies
// in that block (or past the end of the level when that block is the last)
// takes it at once, so work in key order costs no search at all.  The
// index is only a guide: whenever it cannot be kept (no partition room for
// a page, a block whose address has no 32-bit form) it is dropped and the
// level is searched along its chain again until an index can be built.
// Its pages are charged to the partition.

inline constexpr int kIndexPageCap = 511;  // a page fills a 4096-byte block
inline constexpr int kIndexMinBlocks = 8;  // shorter levels are walked

// Each block of a page has a separator: a bound at or above its last key
// and below the next block's first key, so a search compares with the page
// and does not load the block and its entry.  A separator is an integer
// (SEP_INT), the last entry of the block as it stands (SEP_LAST, for
// decimal and string keys), or above every key (SEP_TOP, the last block).
// Keys leaving a block keep its separator true; a split or a new block
// after it sets it again.
enum : uint8_t { SEP_INT = 0, SEP_LAST = 1, SEP_TOP = 2 };

// One block of a page in 8 bytes: the separator, and the block's 32-bit
// address with the separator's kind in its low bits (blocks are 8-aligned),
// so the compare and the block it leads to lie in one cache line and a
// search of a page that is not in the cache waits for one line.
struct IndexItem {
    int32_t sep;
    uint32_t word;

    ptr_block* blk() const { return reinterpret_cast<ptr_block*>(uintptr_t(word & ~uint32_t(7))); }
    uint8_t kind() const { return uint8_t(word & 3u); }
    void set_blk(const ptr_block* b) { word = uint32_t(reinterpret_cast<uintptr_t>(b)) | (word & 3u); }
    void set_kind(uint8_t k) { word = (word & ~uint32_t(3)) | k; }
};
static_assert(sizeof(IndexItem) == 8);

struct IndexPage {
    uint32_t n;
    uint32_t pad_;
    IndexItem item[kIndexPageCap];
};
static_assert(sizeof(IndexPage) <= 4096);

// The pages in order; after the cap page pointers come, for each page, the
// separator of its last block (cap int32 values), its count of blocks (cap
// uint16 values) and that separator's kind (cap bytes), so the search for
// the page, and the guess of the block within it, read small arrays of the
// index and not the pages they probe.
struct LevelIndex {
    uint32_t npages;
    uint32_t cap;        // room in pages[]
    uint32_t hint_page;  // where the last search ended
    uint32_t hint_slot;
    // The block of the last search with the integer keys it takes, those
    // above lo and not above hi, when its separators are integers: an
    // integer key in that range goes there without reading any page.
    // Null after any change of the chain, until the next search.
    ptr_block* near_blk;
    int64_t near_lo;
    int64_t near_hi;
    IndexPage* pages[1];  // cap of them

    int32_t* top_sep() { return reinterpret_cast<int32_t*>(pages + cap); }
    const int32_t* top_sep() const { return reinterpret_cast<const int32_t*>(pages + cap); }
    uint16_t* top_n() { return reinterpret_cast<uint16_t*>(top_sep() + cap); }
    const uint16_t* top_n() const { return reinterpret_cast<const uint16_t*>(top_sep() + cap); }
    uint8_t* top_kind() { return reinterpret_cast<uint8_t*>(top_n() + cap); }
    const uint8_t* top_kind() const { return reinterpret_cast<const uint8_t*>(top_n() + cap); }
};
inline constexpr size_t kIndexPerPage = sizeof(IndexPage*) + sizeof(int32_t) + sizeof(uint16_t) + 1;
inline constexpr size_t index_bytes(uint32_t cap) { return offsetof(LevelIndex, pages) + size_t(cap) * kIndexPerPage; }

// A record address as the 32-bit form the block header keeps (partition
// memory lies below 4 GB); 0 when it does not fit.
inline uint32_t addr32(const void* p) {
    const auto a = reinterpret_cast<uintptr_t>(p);
    return a <= 0xFFFFFFFFu ? uint32_t(a) : 0;
}
inline LevelIndex* index_of(const ptr_block* first) {
    return reinterpret_cast<LevelIndex*>(uintptr_t(first->aux));
}

// Builds the index of owner's level; false (and no index) when the
// partition has no room.
bool index_build(job_rec* job, DV* owner);
// Frees the index of a level (first is its first block).
void index_drop(job_rec* job, ptr_block* first);
// Chain changes, made while b still holds its entries: nb takes b's place
// (a doubled block), nb is linked after b, b is about to leave the chain.
void index_replace(job_rec* job, ptr_block* first, ptr_block* b, ptr_block* nb);
void index_insert_after(job_rec* job, ptr_block* first, ptr_block* b, ptr_block* nb);
void index_remove(job_rec* job, ptr_block* first, ptr_block* b);
// The search of an indexed level.
Pos index_search(LevelIndex* ix, const Key& k);
// The search inside one block for a key not above its last; false when the
// key is above it.
bool block_search(ptr_block* b, const Key& k, Pos* out);
// Chain changes that did not find their block in the index (which was then
// dropped); a sound store never counts one.
extern uint32_t index_mismatches;
// Checks an index against its chain; the fault found, or null.
const char* index_check(const ptr_block* first);

// Makes the entry for k at pos in the level owned by owner (creating the
// first block when the level is empty) and returns it, undefined.
SUBSTE* level_insert(job_rec* job, DV* owner, Pos& pos, const Key& k);

// ---- integer keys at once ----------------------------------------------------
//
// The lookup of an integer key (the common subscript) first tries the block
// the key must lie in when that is known without a search: the level's only
// block, or, in an indexed level, the block of the last search when the key
// lies in the integer range it takes.  In a block whose integer keys run
// without a gap the slot is the key's offset from the first; a block that
// keeps its integer keys is searched in that array.  Only a found key is
// answered here: anything else (another block, a key that is absent, keys
// of other kinds in the way) goes to the general search, which decides.

// The slot of key among the integer keys v[0..top], known to be strictly
// increasing; -1 when it is not there.
inline int int_slot(const int32_t* v, int top, int32_t key) {
    const int32_t first = v[0];
    if (key < first || key > v[top]) return -1;
    int s;
    if (int64_t(v[top]) - first == top) {
        s = int(int64_t(key) - first);
    } else {
        s = search_from(0, top, interpolate(key, first, v[top], top), [&](int i) { return v[i] < key; });
    }
    return v[s] == key ? s : -1;
}

inline bool int_find(ptr_block* first, int32_t key, Pos& pos) {
    ptr_block* b;
    if (const LevelIndex* ix = index_of(first)) {
        if (!ix->near_blk || key <= ix->near_lo || key > ix->near_hi) return false;
        b = ix->near_blk;
    } else if (first->Nextptr) {
        return false;
    } else {
        b = first;
    }
    const int top = b->count() - 1;
    int s;
    if (b->ints) {
        s = int_slot(int_keys(b), top, key);
        if (s < 0) return false;
    } else {
        // Any kinds of keys: a run of integers from the first to the last
        // slot without a gap places the key; the entry there must be it.
        SUBSTE* const* slots = b->slots();
        const SUBSTE* lo = slots[0];
        const SUBSTE* hi = slots[top];
        if (lo->key_type() != KEY_INT || hi->key_type() != KEY_INT || int64_t(hi->svint) - lo->svint != top ||
            key < lo->svint || key > hi->svint)
            return false;
        s = int(int64_t(key) - lo->svint);
        const SUBSTE* e = slots[s];
        if (e->key_type() != KEY_INT || e->svint != key) return false;
    }
    // Field by field: the next read of last_found takes each part from
    // the store that wrote it.
    pos.blk = b;
    pos.slot = s;
    pos.outcome = 0;
    return true;
}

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
// The DV that owns the level of a block: a later block keeps it in aux.
inline DV* owner_of(const ptr_block* b) {
    if (b->Flags == 0) return static_cast<DV*>(b->Prevptr);
    if (b->aux) return reinterpret_cast<DV*>(uintptr_t(b->aux));
    return static_cast<DV*>(first_block(b)->Prevptr);
}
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
