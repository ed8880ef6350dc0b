// The block index of a long level: its blocks in chain order, in pages of
// block pointers, searched by each block's last key, with the position where
// the last search ended.  Every change of the chain (a doubled block, a new
// block after another, a block that leaves) is made in the index as well; an
// index that cannot be kept is dropped, and the level is searched along its
// chain until an index can be built again.
#include <cstring>

#include "engine/locals/locals.h"
#include "engine/locals/locals_internal.h"
#include "base/memory.h"

namespace zvk::lv {

uint32_t index_mismatches = 0;

namespace {

inline SUBSTE* last_entry(const ptr_block* b) { return b->slots()[b->count() - 1]; }
inline ptr_block* block_at(const LevelIndex* ix, uint32_t p, uint32_t i) { return ix->pages[p]->item[i].blk(); }

// A block can be listed when its address has the 32-bit, 8-aligned form an
// item keeps (partition memory lies below 4 GB on 8-byte grains).
inline bool listable(const ptr_block* b) {
    const uint32_t a = addr32(b);
    return a != 0 && (a & 7u) == 0;
}

// k against a separator of the given kind and value, blk the block it
// bounds: negative, 0 or positive.
int sep_cmp(const Key& k, uint8_t kind, int32_t v, const ptr_block* blk) {
    switch (kind) {
    case SEP_TOP: return -1;
    case SEP_LAST: return key_compare(k, last_entry(blk));
    default: break;
    }
    if (k.type == KEY_STR) return 1;
    if (k.svint != v) return k.svint < v ? -1 : 1;
    if (k.type == KEY_INT) return 0;
    // A decimal whose integer part is v: its fraction decides.
    return num_compare(k.dec.neg(), k.dec.mant(), k.dec.exp(), v < 0, v < 0 ? uint64_t(-int64_t(v)) : uint64_t(v), 0);
}

// k against the separator of one block of a page.
inline int item_compare(const Key& k, const IndexItem& it) {
    const uint8_t kind = it.kind();
    return sep_cmp(k, kind, it.sep, kind == SEP_LAST ? it.blk() : nullptr);
}

// k against the separator of page p (that of its last block).
int top_compare(const Key& k, const LevelIndex* ix, uint32_t p) {
    const uint8_t kind = ix->top_kind()[p];
    const ptr_block* blk = nullptr;
    if (kind == SEP_LAST) {
        const IndexPage* pg = ix->pages[p];
        blk = pg->item[pg->n - 1].blk();
    }
    return sep_cmp(k, kind, ix->top_sep()[p], blk);
}

// Page p's separator and count copied into the index's own arrays.
void sync_top(LevelIndex* ix, uint32_t p) {
    const IndexPage* pg = ix->pages[p];
    const IndexItem& last = pg->item[pg->n - 1];
    ix->top_sep()[p] = last.sep;
    ix->top_kind()[p] = last.kind();
    ix->top_n()[p] = uint16_t(pg->n);
}

// Where an integer key probably lies among n separators, read as evenly
// spread between the first and the last integer one; -1 when that cannot
// be said.
int guess_of(const Key& k, const int32_t* sep, const uint8_t* kind, int n) {
    if (k.type != KEY_INT || n < 2 || kind[0] != SEP_INT) return -1;
    int j = n - 1;
    if (kind[j] != SEP_INT) --j;
    if (j < 1 || kind[j] != SEP_INT || sep[j] <= sep[0]) return -1;
    return interpolate(k.svint, sep[0], sep[j], j);
}

// The same among the blocks of a page, from its own items.
int item_guess(const Key& k, const IndexPage* pg, int n) {
    if (k.type != KEY_INT || n < 2 || pg->item[0].kind() != SEP_INT) return -1;
    int j = n - 1;
    if (pg->item[j].kind() != SEP_INT) --j;
    if (j < 1 || pg->item[j].kind() != SEP_INT || pg->item[j].sep <= pg->item[0].sep) return -1;
    return interpolate(k.svint, pg->item[0].sep, pg->item[j].sep, j);
}

// Where an integer key above page p-1 and not above page p probably lies
// among p's blocks, from the two pages' separators in the index's own
// arrays, without reading the page; -1 when they are not both integers.
int page_guess(const Key& k, const LevelIndex* ix, uint32_t p) {
    if (k.type != KEY_INT || p == 0) return -1;
    const int32_t* sep = ix->top_sep();
    const uint8_t* kind = ix->top_kind();
    if (kind[p - 1] != SEP_INT || kind[p] != SEP_INT) return -1;
    const int64_t lo = sep[p - 1], hi = sep[p];
    if (hi <= lo || k.svint <= lo || k.svint > hi) return -1;
    const int64_t n = ix->top_n()[p];
    return int((int64_t(k.svint) - lo - 1) * n / (hi - lo));
}

// Asks for the lines a search of block b reads: its header, its slots and
// the integer keys of a 64-slot block, all at once rather than one after
// the other as the search reaches them (the slot found is read next, to
// reach its entry).
inline void prefetch_block(const ptr_block* b) {
    const char* c = reinterpret_cast<const char*>(b);
    for (size_t off = 0; off < block_bytes(64) + 64 * sizeof(int32_t); off += 64) __builtin_prefetch(c + off);
}

// A decimal key whose value is exactly its integer part (and that part
// was not clamped) is bounded by that integer.
bool integral_key(const SUBSTE* e) {
    const mreal r = e->key_dec();
    const int32_t v = e->svint;
    return num_compare(r.neg(), r.mant(), r.exp(), v < 0, v < 0 ? uint64_t(-int64_t(v)) : uint64_t(v), 0) == 0;
}

// The separator a block gets from its last key.
void set_sep(IndexPage* pg, uint32_t i) {
    IndexItem& it = pg->item[i];
    const SUBSTE* e = last_entry(it.blk());
    if (e->key_type() == KEY_INT || (e->key_type() == TYPELONG && integral_key(e))) {
        it.sep = e->svint;
        it.set_kind(SEP_INT);
    } else {
        it.sep = 0;
        it.set_kind(SEP_LAST);
    }
}

void move_items(IndexPage* to, uint32_t ti, const IndexPage* from, uint32_t fi, uint32_t n) {
    std::memmove(to->item + ti, from->item + fi, size_t(n) * sizeof(IndexItem));
}

// Moves the index's own arrays of pages from..npages-1 by one place, up
// (a page comes in at from) or down (page from-1 leaves).
void shift_pages(LevelIndex* ix, uint32_t from, int by) {
    const uint32_t n = ix->npages - from;
    const uint32_t to = uint32_t(int(from) + by);
    std::memmove(ix->pages + to, ix->pages + from, size_t(n) * sizeof(IndexPage*));
    std::memmove(ix->top_sep() + to, ix->top_sep() + from, size_t(n) * sizeof(int32_t));
    std::memmove(ix->top_n() + to, ix->top_n() + from, size_t(n) * sizeof(uint16_t));
    std::memmove(ix->top_kind() + to, ix->top_kind() + from, size_t(n));
}

// The room of an index of at least `want` pages: what its partition block
// holds in full.
uint32_t index_cap(uint32_t want) {
    const size_t need = index_bytes(want < 4 ? 4 : want);
    const size_t bytes = need <= kPartLargestClass ? part_class_size[size_t(part_class_of(need))]
                                                   : (need + kPartPage - 1) / kPartPage * kPartPage;
    return uint32_t((bytes - offsetof(LevelIndex, pages)) / kIndexPerPage);
}

LevelIndex* index_new(job_rec* job, uint32_t want) {
    const uint32_t cap = index_cap(want);
    const size_t bytes = index_bytes(cap);
    if (bytes > job->maxblock || bytes > kPartBlockCap) return nullptr;
    auto* ix = static_cast<LevelIndex*>(try_alloc(job, bytes));
    if (!ix) return nullptr;
    if (addr32(ix) == 0) {
        release(job, ix, bytes);
        return nullptr;
    }
    ix->npages = 0;
    ix->cap = cap;
    ix->hint_page = 0;
    ix->hint_slot = 0;
    ix->near_blk = nullptr;
    ix->near_lo = 0;
    ix->near_hi = 0;
    return ix;
}

IndexPage* page_new(job_rec* job) {
    auto* pg = static_cast<IndexPage*>(try_alloc(job, sizeof(IndexPage)));
    if (pg) {
        pg->n = 0;
        pg->pad_ = 0;
    }
    return pg;
}

void index_free(job_rec* job, LevelIndex* ix) {
    for (uint32_t p = 0; p < ix->npages; ++p) release(job, ix->pages[p], sizeof(IndexPage));
    release(job, ix, index_bytes(ix->cap));
}

// The position of the first block whose last key is at or above k; false
// when k lies above the last key of the level.
bool find_pos(const LevelIndex* ix, const Key& k, uint32_t& p, uint32_t& i) {
    const int np = int(ix->npages);
    if (top_compare(k, ix, uint32_t(np - 1)) > 0) return false;
    const int pp = search_from(0, np - 1, guess_of(k, ix->top_sep(), ix->top_kind(), np),
                               [&](int q) { return top_compare(k, ix, uint32_t(q)) > 0; });
    p = uint32_t(pp);
    const IndexPage* pg = ix->pages[p];
    const int n = ix->top_n()[p];  // the page's last block qualifies
    int g = page_guess(k, ix, p);
    if (g < 0) g = item_guess(k, pg, n);
    if (g >= 0) {
        // The guess and its neighbours on either side, which a search from
        // a near miss reads next, asked for at once.
        const int at = g < n ? g : n - 1;
        __builtin_prefetch(&pg->item[at]);
        __builtin_prefetch(&pg->item[at >= 4 ? at - 4 : 0]);
        __builtin_prefetch(&pg->item[at + 4 < n ? at + 4 : n - 1]);
    }
    i = uint32_t(search_from(0, n - 1, g, [&](int q) { return item_compare(k, pg->item[q]) > 0; }));
    return true;
}

// The position of a block that holds entries: where the last search ended
// when that is the block (a split, doubling or removal follows the search
// that found its block), else found by its first key, read from the
// block's integer keys when it keeps them rather than from the entry.
bool locate(const LevelIndex* ix, const ptr_block* b, uint32_t& p, uint32_t& i) {
    p = ix->hint_page;
    i = ix->hint_slot;
    if (p < ix->npages && i < ix->pages[p]->n && ix->pages[p]->item[i].blk() == b) return true;
    if (b->count() == 0) return false;
    Key k;
    if (b->ints) {
        k = Key{};
        k.type = KEY_INT;
        k.svint = int_keys(b)[0];
    } else {
        k = key_of(b->slots()[0]);
    }
    return find_pos(ix, k, p, i) && block_at(ix, p, i) == b;
}

}  // namespace

void ints_rebuild(ptr_block* b) {
    b->ints = 0;
    if (!keeps_ints(b->Psize)) return;
    const int n = b->count();
    SUBSTE* const* slots = b->slots();
    int32_t* v = int_keys(b);
    for (int s = 0; s < n; ++s) {
        if (slots[s]->key_type() != KEY_INT) return;
        v[s] = slots[s]->svint;
    }
    b->ints = kIntKeys;
}

namespace {

// block_search for an integer key in a block that keeps its integer keys.
bool int_block_search(ptr_block* b, int32_t key, int top, Pos* out) {
    const int32_t* v = int_keys(b);
    if (key > v[top]) return false;
    int s;
    if (int64_t(v[top]) - v[0] == top && key >= v[0]) {
        // Keys without a gap: the offset from the first is the slot.
        s = int(int64_t(key) - v[0]);
    } else {
        s = search_from(0, top, interpolate(key, v[0], v[top], top), [&](int i) { return v[i] < key; });
    }
    *out = {b, s, v[s] == key ? 0 : -1};
    return true;
}

}  // namespace

bool block_search(ptr_block* b, const Key& k, Pos* out) {
    const int top = b->count() - 1;
    if (k.type == KEY_INT && b->ints) return int_block_search(b, k.svint, top, out);
    SUBSTE* const* slots = b->slots();
    const int c = key_compare(k, slots[top]);
    if (c > 0) return false;
    if (c == 0) {
        *out = {b, top, 0};
        return true;
    }
    if (top == 0) {
        *out = {b, 0, -1};
        return true;
    }
    int lo = 0, hi = top - 1;
    int mid = (lo + hi) / 2;
    if (k.type == KEY_INT) {
        const SUBSTE* s0 = slots[0];
        if (s0->key_type() == KEY_STR || k.svint < s0->svint) {
            *out = {b, 0, -1};
            return true;
        }
        // A dense run of integers: the key's offset from the first is its
        // slot.
        const int64_t first = s0->svint;
        if (first >= 0 && int64_t(slots[top]->svint) - first <= top) {
            const int64_t probe = int64_t(k.svint) - first;
            if (probe >= lo && probe <= hi) mid = int(probe);
        }
    }
    while (lo <= hi) {
        const int c2 = key_compare(k, slots[mid]);
        if (c2 == 0) {
            *out = {b, mid, 0};
            return true;
        }
        if (c2 < 0)
            hi = mid - 1;
        else
            lo = mid + 1;
        mid = (lo + hi) / 2;
    }
    *out = {b, lo, -1};
    return true;
}

namespace {

// The search inside block (p, i), chosen by its separators.  A key above
// the block's last entry but not above its separator goes after that entry
// in this block (slot = count, outcome -1), which keeps the next block's
// first key above the separator; at the end of the level it is past the
// end.
Pos search_block(ptr_block* b, const Key& k) {
    Pos pos;
    if (block_search(b, k, &pos)) return pos;
    if (b->Nextptr) return {b, b->count(), -1};
    return {b, b->count() - 1, 1};
}

// The integer keys block (p, i) takes, from its separator and the one
// before it; false when either is not an integer bound.
bool int_range(const LevelIndex* ix, uint32_t p, uint32_t i, int64_t& lo, int64_t& hi) {
    const IndexPage* pg = ix->pages[p];
    switch (pg->item[i].kind()) {
    case SEP_INT: hi = pg->item[i].sep; break;
    case SEP_TOP: hi = INT32_MAX; break;
    default: return false;
    }
    uint8_t kind;
    int32_t v;
    if (i > 0) {
        kind = pg->item[i - 1].kind();
        v = pg->item[i - 1].sep;
    } else if (p > 0) {
        kind = ix->top_kind()[p - 1];
        v = ix->top_sep()[p - 1];
    } else {
        lo = int64_t(INT32_MIN) - 1;
        return true;
    }
    if (kind != SEP_INT) return false;
    lo = v;
    return true;
}

Pos search_at(LevelIndex* ix, uint32_t p, uint32_t i, const Key& k) {
    ix->hint_page = p;
    ix->hint_slot = i;
    ptr_block* b = block_at(ix, p, i);
    ix->near_blk = int_range(ix, p, i, ix->near_lo, ix->near_hi) ? b : nullptr;
    return search_block(b, k);
}

}  // namespace

Pos index_search(LevelIndex* ix, const Key& k) {
    // The block of the last search: an integer key is tested against its
    // range as kept here; another key against its separators.
    const bool near_known = k.type == KEY_INT && ix->near_blk;
    if (near_known && k.svint > ix->near_lo && k.svint <= ix->near_hi) return search_block(ix->near_blk, k);
    uint32_t p = ix->hint_page, i = ix->hint_slot;
    if (!near_known && p < ix->npages && i < ix->pages[p]->n) {
        const IndexPage* pg = ix->pages[p];
        if (item_compare(k, pg->item[i]) <= 0) {
            const bool after_prev = i > 0   ? item_compare(k, pg->item[i - 1]) > 0
                                    : p > 0 ? item_compare(k, ix->pages[p - 1]->item[ix->pages[p - 1]->n - 1]) > 0
                                            : true;
            if (after_prev) return search_at(ix, p, i, k);
        }
    }
    if (!find_pos(ix, k, p, i)) {
        // Only when the last separator is not above every key (never in a
        // sound index): the end of the level.
        p = ix->npages - 1;
        i = ix->pages[p]->n - 1;
    }
    // Not the block of the last search, so probably not in the cache.
    prefetch_block(block_at(ix, p, i));
    return search_at(ix, p, i, k);
}

bool index_build(job_rec* job, DV* owner) {
    ptr_block* first = owner->subs;
    if (!first || first->aux) return first != nullptr;
    uint32_t blocks = 0;
    const uint32_t own = addr32(owner);
    for (ptr_block* b = first; b; b = b->Nextptr) {
        if (!listable(b)) return false;
        ++blocks;
        if (b != first) b->aux = own;
    }
    // Pages three quarters full leave room for splits before a page splits.
    constexpr uint32_t fill = kIndexPageCap * 3 / 4;
    const uint32_t npages = (blocks + fill - 1) / fill;
    // Built only within the partition limit: a search never runs the
    // tidy-up of the symbol table.
    const uint64_t need = uint64_t(npages) * kPartLargestClass + index_bytes(index_cap(npages * 2));
    if (!job->startup_job && uint64_t(job->partused) + need > job->partsize) return false;
    LevelIndex* ix = index_new(job, npages * 2);
    if (!ix) return false;
    ptr_block* b = first;
    while (b) {
        IndexPage* pg = page_new(job);
        if (!pg) {
            index_free(job, ix);
            return false;
        }
        ix->pages[ix->npages++] = pg;
        for (; b && pg->n < fill; b = b->Nextptr) {
            IndexItem& it = pg->item[pg->n];
            it.word = addr32(b);
            if (b->Nextptr) {
                set_sep(pg, pg->n);
            } else {
                it.sep = 0;
                it.set_kind(SEP_TOP);
            }
            ++pg->n;
        }
        sync_top(ix, ix->npages - 1);
    }
    first->aux = addr32(ix);
    return true;
}

void index_drop(job_rec* job, ptr_block* first) {
    if (LevelIndex* ix = index_of(first)) {
        first->aux = 0;
        index_free(job, ix);
    }
}

// The level's index and the position of block b in it; null when the level
// has no index or b is not where the index says (the index is then dropped,
// to be rebuilt by a later search).
static LevelIndex* index_locate(job_rec* job, ptr_block* first, const ptr_block* b, uint32_t& p, uint32_t& i) {
    LevelIndex* ix = index_of(first);
    if (ix) ix->near_blk = nullptr;
    if (!ix || locate(ix, b, p, i)) return ix;
    ++index_mismatches;
    index_drop(job, first);
    return nullptr;
}

void index_replace(job_rec* job, ptr_block* first, ptr_block* b, ptr_block* nb) {
    uint32_t p, i;
    LevelIndex* ix = index_locate(job, first, b, p, i);
    if (!ix) return;
    if (!listable(nb)) {
        index_drop(job, first);
        return;
    }
    ix->pages[p]->item[i].set_blk(nb);
}

void index_insert_after(job_rec* job, ptr_block* first, ptr_block* b, ptr_block* nb) {
    uint32_t p, i;
    LevelIndex* ix = index_locate(job, first, b, p, i);
    if (!ix) return;
    if (!listable(nb)) {
        index_drop(job, first);
        return;
    }
    IndexPage* pg = ix->pages[p];
    if (pg->n == kIndexPageCap) {
        // A full page splits in halves; the list of pages grows first when
        // it has no room.
        if (ix->npages == ix->cap) {
            LevelIndex* bigger = index_new(job, ix->cap * 2);
            if (!bigger) {
                index_drop(job, first);
                return;
            }
            bigger->npages = ix->npages;
            bigger->hint_page = ix->hint_page;
            bigger->hint_slot = ix->hint_slot;
            std::memcpy(bigger->pages, ix->pages, size_t(ix->npages) * sizeof(IndexPage*));
            std::memcpy(bigger->top_sep(), ix->top_sep(), size_t(ix->npages) * sizeof(int32_t));
            std::memcpy(bigger->top_n(), ix->top_n(), size_t(ix->npages) * sizeof(uint16_t));
            std::memcpy(bigger->top_kind(), ix->top_kind(), size_t(ix->npages));
            release(job, ix, index_bytes(ix->cap));
            ix = bigger;
            first->aux = addr32(ix);
        }
        IndexPage* np = page_new(job);
        if (!np) {
            index_drop(job, first);
            return;
        }
        const uint32_t half = pg->n / 2;
        np->n = pg->n - half;
        move_items(np, 0, pg, half, np->n);
        pg->n = half;
        shift_pages(ix, p + 1, 1);
        ix->pages[p + 1] = np;
        ++ix->npages;
        sync_top(ix, p);
        sync_top(ix, p + 1);
        if (i >= half) {
            ++p;
            i -= half;
            pg = np;
        }
    }
    move_items(pg, i + 2, pg, i + 1, pg->n - i - 1);
    // nb takes b's old separator; b's is set from its last key now.
    pg->item[i + 1] = pg->item[i];
    pg->item[i + 1].set_blk(nb);
    set_sep(pg, i);
    ++pg->n;
    sync_top(ix, p);
    ix->hint_page = p;
    ix->hint_slot = i + 1;
}

void index_remove(job_rec* job, ptr_block* first, ptr_block* b) {
    uint32_t p, i;
    LevelIndex* ix = index_locate(job, first, b, p, i);
    if (!ix) return;
    IndexPage* pg = ix->pages[p];
    // The block before takes the separator of the one that leaves when
    // that one was the last (above every key).
    if (pg->item[i].kind() == SEP_TOP) {
        if (i > 0) {
            pg->item[i - 1].set_kind(SEP_TOP);
        } else if (p > 0) {
            IndexPage* before = ix->pages[p - 1];
            before->item[before->n - 1].set_kind(SEP_TOP);
            sync_top(ix, p - 1);
        }
    }
    move_items(pg, i, pg, i + 1, pg->n - i - 1);
    if (--pg->n == 0) {
        release(job, pg, sizeof(IndexPage));
        shift_pages(ix, p + 1, -1);
        --ix->npages;
    } else {
        sync_top(ix, p);
    }
    ix->hint_page = p;
    ix->hint_slot = i;
    if (ix->npages == 0) index_drop(job, first);
}

const char* index_check(const ptr_block* first) {
    const DV* owner = static_cast<const DV*>(first->Prevptr);
    for (const ptr_block* b = first->Nextptr; b; b = b->Nextptr)
        if (b->aux != 0 && b->aux != addr32(owner)) return "block names another owner";
    const LevelIndex* ix = index_of(first);
    if (!ix) return nullptr;
    if (ix->npages == 0 || ix->npages > ix->cap) return "index page count wrong";
    const ptr_block* b = first;
    for (uint32_t p = 0; p < ix->npages; ++p) {
        const IndexPage* pg = ix->pages[p];
        if (pg->n == 0 || pg->n > uint32_t(kIndexPageCap)) return "index page empty or overfull";
        const IndexItem& last = pg->item[pg->n - 1];
        if (ix->top_sep()[p] != last.sep || ix->top_kind()[p] != last.kind() || ix->top_n()[p] != pg->n)
            return "page separator or count out of step with its page";
        for (uint32_t i = 0; i < pg->n; ++i, b = b->Nextptr) {
            const IndexItem& it = pg->item[i];
            if (it.blk() != b || (it.word & 7u) > SEP_TOP) return "index out of step with the chain";
            if ((it.kind() == SEP_TOP) != (b->Nextptr == nullptr)) return "top separator misplaced";
            if (item_compare(key_of(last_entry(b)), it) > 0) return "separator below the block's last key";
            if (b->Nextptr && item_compare(key_of(b->Nextptr->slots()[0]), it) <= 0)
                return "separator not below the next block's first key";
        }
    }
    if (b) return "index misses blocks of the chain";
    return nullptr;
}

}  // namespace zvk::lv
