// Routine storage: building a routine's block chain, writing and freeing
// chains, the routine directory (lookup, store, removal), reading chains
// for execution and for their source, and the KILL of a routine.
#include "database/rtnstore.h"

#include "database/network.h"

#include <cstring>
#include <memory>
#include <new>

#include "database/bij.h"
#include "database/block.h"
#include "database/cache.h"
#include "database/gkill.h"
#include "database/gref.h"
#include "database/gset.h"
#include "database/gtree.h"
#include "database/mapblock.h"
#include "database/search.h"
#include "database/updundo.h"
#include "database/volume.h"
#include "base/errors.h"
#include "database/database.h"

namespace zvk {

namespace {

constexpr size_t kRoom = 1010;        // label and source bytes of a block
// The p-code takes the first block and at most 254 further blocks; the
// label table at most 254 blocks; the source at most 255 (its count is a
// header byte).
constexpr unsigned kMaxPart = 255;
constexpr unsigned kMaxLabelPart = 254;
constexpr int kMaxChain = 3 * 255 + 1;

// Every p-code line takes at least a length word, one code word and its
// offset byte, so a part of at most kMaxPart blocks numbers its lines in
// 16 bits.
static_assert(kMaxPart * (PB_OFFSETS / 5) <= 0xFFFF);


// A database to keep routines in: group 0 mounted on an open file.  A
// failed open leaves the group mounted without one; routines are then not
// found and not saved, as globals are not.
bool db_ready() {
    const vfile_rec* f = vftab.rec[0];
    return db_mounted() && f && (f->flags & VF_OPEN) == VF_OPEN;
}

// ---- building a chain in memory ------------------------------------------------------

struct builder {
    rtn_chain_build* c;
    size_t add() {
        c->bytes.resize(c->bytes.size() + kRtnBlock, 0);
        return c->blocks() - 1;
    }
    uint8_t* at(size_t i) { return c->block(i); }
};

// Whether a line stays in a save without the full source.
bool line_kept(const rtn_line* l, bool first, uint8_t opt) {
    const char* p = l->body();
    const char* e = p + l->body_len();
    while (p < e && *p == ' ') ++p;
    if (p == e || *p != ';') return false;
    if (first) return !(opt & 0x04);
    if (p + 1 < e && p[1] == ';') return !(opt & 0x08);
    return !(opt & 0x02);
}

}  // namespace

uint16_t rtn_get16(const uint8_t* at, bool native) {
    return native ? load_u16le(at) : uint16_t((at[0] << 8) | at[1]);
}
void rtn_put16(uint8_t* at, uint16_t v, bool native) {
    if (native) {
        store_u16le(at, v);
    } else {
        at[0] = uint8_t(v >> 8);
        at[1] = uint8_t(v);
    }
}
uint32_t rtn_get32(const uint8_t* at, bool native) {
    return native ? load_u32le(at)
                  : (uint32_t(at[0]) << 24) | (uint32_t(at[1]) << 16) | (uint32_t(at[2]) << 8) | at[3];
}
void rtn_put32(uint8_t* at, uint32_t v, bool native) {
    if (native) {
        store_u32le(at, v);
    } else {
        for (int i = 0; i < 4; ++i) at[i] = uint8_t(v >> (8 * (3 - i)));
    }
}
uint32_t rtn_twin_of(const uint8_t* first) {
    if (first[RH_FORMAT] != RH_FORMAT_CURRENT) return 0;
    return rtn_get32(first + RH_TWIN, rtn_native(first));
}

void rtn_chain_twin(rtn_chain_build* c, uint32_t twin) {
    rtn_put32(c->block(0) + RH_TWIN, twin, !c->swapped);
}

void rtn_write_blocks(rtn_chain_build* out, const rtn_object& o, const rtn_line* source,
                      const char* name, size_t namelen, uint8_t saveopt, int32_t day, int32_t secs,
                      bool swapped) {
    // The chain starts as its header block, zero-filled.
    out->bytes.assign(kRtnBlock, 0);
    out->swapped = swapped;
    const bool native = !swapped;
    // Every word the chain adds goes in the chain's order.
    auto put16 = [native](uint8_t* p, uint16_t v) { rtn_put16(p, v, native); };
    auto get16 = [native](const uint8_t* p) { return rtn_get16(p, native); };
    auto put_line_count = [&](uint8_t* p, uint32_t lines) {
        if (lines > 0xFFFF) db_fail(db_status::routine_too_big);
        put16(p, uint16_t(lines));
    };
    builder b{out};
    size_t cur = 0;
    {
        uint8_t* h = b.at(0);
        size_t n = namelen < kRtnNameMax ? namelen : kRtnNameMax;
        h[RH_FORMAT] = RH_FORMAT_CURRENT;
        h[RH_NAMELEN] = uint8_t(n);
        std::memcpy(h + RH_NAME, name, n);
        // The day word keeps the low 16 bits of the day number, as the
        // linker writes it; the time is in 2-second steps below 43200.
        put16(h + RH_DAY, uint16_t(day));
        put16(h + RH_SECS, uint16_t(secs / 2));
        h[RH_SAVEOPT] = saveopt;
        h[RH_NATIVE] = native ? 1 : 0;
    }

    // P-code: lines from the end of the local-name table; each line's
    // offset byte goes downward from +1005 and the block's data (its end
    // word included) stays below the lowest of them.
    size_t pos = RH_CLVN + o.clvn_size;
    if (pos + 8 > PB_OFFSETS) db_fail(db_status::routine_line_too_big);
    std::memcpy(b.at(0) + RH_CLVN, o.clvntab, o.clvn_size);
    pos = (pos + 1) & ~size_t(1);
    unsigned code_blocks = 1;
    int32_t index = 0, first = 0, high = -1, k = 0;
    auto close_code = [&]() {
        uint8_t* blk = b.at(cur);
        put16(blk + PB_FIRST, uint16_t(first));
        put16(blk + PB_HIGH, uint16_t(high >= 0 ? high : index));
        put16(blk + PB_LAST, uint16_t(index - 1));
    };
    const uint16_t* line = o.pcode;
    // A line's count word is in the order the object was compiled in.
    auto words_of = [native](const uint16_t* l) {
        uint16_t n = *l;
        return native ? n : uint16_t((n >> 8) | (n << 8));
    };
    while (line && *line) {
        const size_t nwords = words_of(line);
        size_t bytes = (nwords + 1) * 2;
        if (pos + bytes + 2 > PB_OFFSETS - size_t(k)) {
            if (k == 0) db_fail(db_status::routine_line_too_big);
            close_code();
            if (++code_blocks > kMaxPart) db_fail(db_status::routine_too_big);
            cur = b.add();
            pos = 0;
            k = 0;
            first = index;
            high = -1;
            continue;
        }
        if (pos >= 512 && high < 0) high = index;
        uint8_t* blk = b.at(cur);
        blk[PB_OFFSETS - size_t(k)] = uint8_t((high >= 0 ? pos - 512 : pos) / 2);
        std::memcpy(blk + pos, line, bytes);
        pos += bytes;
        ++k;
        ++index;
        line += 1 + nwords;
    }
    close_code();
    out->code_blocks = code_blocks;

    // Label table, from a block of its own.
    unsigned lab_blocks = 0;
    pos = 0;
    out->has_labels = o.labels && o.labels_size && o.labels[0];
    if (out->has_labels) {
        cur = b.add();
        out->lab_pos = unsigned(cur);
        lab_blocks = 1;
        const uint8_t* e = o.labels;
        const uint8_t* end = o.labels + o.labels_size;
        while (e < end && e[0]) {
            size_t n = size_t(e[0]) + 4;
            if (e + n > end) break;
            if (pos + n + 1 > kRoom) {
                if (++lab_blocks > kMaxLabelPart) db_fail(db_status::routine_too_big);
                cur = b.add();
                pos = 0;
            }
            std::memcpy(b.at(cur) + pos, e, n);
            pos += n;
            e += n;
        }
        pos = (pos + 2) & ~size_t(1);   // the zero byte, then even
    } else {
        cur = b.add();
        pos = 0;
    }

    // Source records.  The header keeps their first block's place in the
    // chain in one byte.
    if (cur > 0xFF) db_fail(db_status::routine_too_big);
    out->src_pos = unsigned(cur);
    const size_t src_off = pos;
    unsigned src_blocks = 1;
    uint32_t handled = 0;
    long run = -1;   // offset of the open run word of dropped lines
    auto next_src = [&]() {
        put_line_count(b.at(cur) + SB_LINES, handled);
        if (++src_blocks > kMaxPart) db_fail(db_status::routine_too_big);
        cur = b.add();
        pos = 0;
        run = -1;
    };
    for (const rtn_line* l = source; l; l = l->next) {
        bool keep = saveopt == 0 || line_kept(l, handled == 0, saveopt);
        if (keep) {
            run = -1;
            size_t rec = (size_t(l->len) + 4) & ~size_t(1);
            if (rec > kRoom) db_fail(db_status::routine_line_too_big);
            if (pos + rec > kRoom) next_src();
            uint8_t* p = b.at(cur) + pos;
            put16(p, l->len);
            p[2] = l->lablen;
            std::memcpy(p + 3, l->text, l->len);
            pos += rec;
        } else if (run >= 0 && get16(b.at(cur) + run) != 0x8000) {
            uint8_t* w = b.at(cur) + run;
            put16(w, uint16_t(get16(w) - 1));   // stops at 0x8000
        } else {
            if (pos + 2 > kRoom) next_src();
            run = long(pos);
            put16(b.at(cur) + pos, 0xFFFE);
            pos += 2;
        }
        ++handled;
    }
    if (pos + 2 > kRoom) next_src();
    put16(b.at(cur) + pos, 0xFFFF);
    put_line_count(b.at(cur) + SB_LINES, handled);

    uint8_t* h = b.at(0);
    h[RH_CODEBLOCKS] = uint8_t(code_blocks);
    h[RH_SRCBLOCKS] = uint8_t(src_blocks);
    h[RH_LABBLOCKS] = uint8_t(lab_blocks);
    put16(h + RH_LABOFF, 0);
    put16(h + RH_SRCOFF, uint16_t(src_off));   // within the first source block
    if (out->blocks() > size_t(kMaxChain)) db_fail(db_status::routine_too_big);
}

void rtn_chain_number(rtn_chain_build* c, const int32_t* numbers) {
    uint8_t* h = c->block(0);
    if (c->has_labels)
        rtn_put32(h + RH_LABBLK, (uint32_t(numbers[c->lab_pos]) & 0xFFFFFF) | (c->lab_pos << 24), !c->swapped);
    rtn_put32(h + RH_SRCBLK, (uint32_t(numbers[c->src_pos]) & 0xFFFFFF) | (c->src_pos << 24), !c->swapped);
    for (size_t i = 0; i < c->blocks(); ++i)
        blk_set_right(c->block(i), i + 1 < c->blocks() ? numbers[i + 1] : 0);
}

namespace {

// ---- the routine directory -------------------------------------------------------------

// The directory key of a name: its characters and a zero byte.
int dir_key(const char* name, size_t len, uint8_t* key) {
    std::memcpy(key, name, len);
    key[len] = 0;
    return int(len) + 1;
}

// The child to follow from an index block; a key below the first separator
// (a level without the empty-key first node) goes to the leftmost child.
int32_t child_of(const uint8_t* img, int pos) {
    int32_t c = blk_child(img, pos);
    if (c == 0 && blk_used(img) >= 5) c = get_ptr3(img + 2 + img[1]);
    if (c == 0) db_fail(db_status::structure_damaged, blk_own(img));
    return c;
}

// Makes the routine descriptor name the routine; false when its UCI is not
// there.
naked_ind* rtn_desc_for(const char* name, size_t len, uint16_t ucivol) {
    rtn_ref_set(ucivol, name, len);
    naked_ind* d = db_cur->rtnnaked;
    if (!d->uciptr || !gref_vg(d)) return nullptr;
    return d;
}

// Removes the node at `node` of a bottom directory block; the node after it
// takes back the key bytes it shared with the removed one.
void node_remove(uint8_t* img, int node) {
    int used = blk_used(img);
    int p1 = img[node], s1 = img[node + 1];
    int end = node + 2 + s1 + 3;
    if (end > used) db_fail_detail(db_status::internal, 4505);
    uint8_t tmp[2 + kMaxKey + 3];
    int repl = 0;   // bytes of the re-prefixed next node
    int next_end = end;
    if (end < used) {
        int p2 = img[end], s2 = img[end + 1];
        next_end = end + 2 + s2 + 3;
        if (next_end > used) db_fail_detail(db_status::internal, 4505);
        int shared = p2 > p1 ? p2 - p1 : 0;
        if (shared > s1) shared = s1;
        // A damaged next node could take more key than a node holds.
        if (s2 + shared > kMaxKey) db_fail_detail(db_status::internal, 4505);
        tmp[0] = uint8_t(shared ? p1 : p2);
        tmp[1] = uint8_t(s2 + shared);
        std::memcpy(tmp + 2, img + node + 2, size_t(shared));
        std::memcpy(tmp + 2 + shared, img + end + 2, size_t(s2) + 3);
        repl = 2 + s2 + shared + 3;
    }
    int rest = used - next_end;
    std::memmove(img + node + repl, img + next_end, size_t(rest));
    std::memcpy(img + node, tmp, size_t(repl));
    int nused = node + repl + rest;
    std::memset(img + nused, 0, size_t(used - nused));
    blk_set_used(img, nused);
}

// Raised by every change of a routine directory: what was found in one
// stays valid while it holds its value.
uint32_t dir_changes = 1;

// ---- the routine-name cache ---------------------------------------------------------
//
// Routine names found, one table of 4096 buckets per UCI/volume word.  An
// entry that is not resident answers while the directory block in which
// the name was found is still in its buffer (the generation unchanged); a
// resident entry keeps the routine's code copy and answers until the
// routine is saved again, removed or made non-resident.  Every change of
// a name in a directory drops its entry.

constexpr uint32_t kRnameMask = 4095;

struct code_copy;

struct rname_entry {
    rname_entry* link;
    uint32_t a, b;          // the name as two words
    uint32_t hits;
    int32_t first;          // the routine's first block
    BP* dirbuf;             // the bottom directory block's buffer, and its
    int32_t dirgen;         //   generation when the name was found there
    int32_t dirblk;
    bool resident;
};

using rname_table = name_cache_table<rname_entry, kRnameMask + 1>;
rname_table* rname_tables = nullptr;

rname_table* rname_table_of(uint16_t ucivol, bool make) { return name_cache_table_of(rname_tables, ucivol, make); }

// The entry of a name in a table; with `prev` its link cell too.
rname_entry* rname_find(rname_table* t, const char* name, size_t len, rname_entry*** prev = nullptr) {
    uint32_t a, b, k;
    if (!t || !name_cache_key(reinterpret_cast<const uint8_t*>(name), len, kRnameMask, &a, &b, &k)) return nullptr;
    for (rname_entry** pp = &t->buckets[k]; *pp; pp = &(*pp)->link)
        if ((*pp)->a == a && (*pp)->b == b) {
            if (prev) *prev = pp;
            return *pp;
        }
    return nullptr;
}

rname_entry* rname_add(rname_table* t, const char* name, size_t len) {
    uint32_t a, b, k;
    if (!t || !name_cache_key(reinterpret_cast<const uint8_t*>(name), len, kRnameMask, &a, &b, &k)) return nullptr;
    if (rname_entry* e = rname_find(t, name, len)) return e;
    auto* e = new (std::nothrow) rname_entry{};
    if (!e) return nullptr;
    e->a = a;
    e->b = b;
    e->link = t->buckets[k];
    t->buckets[k] = e;
    return e;
}

void resident_clear(int32_t first);

// Unlinks and frees an entry; a resident one lets its code copy go.
void rname_drop(rname_entry** at) {
    rname_entry* e = *at;
    *at = e->link;
    if (e->resident) resident_clear(e->first);
    delete e;
}

// Drops the entry of a name whose directory entry changes.
void rname_forget(uint16_t ucivol, const uint8_t* key, int klen) {
    rname_entry** at = nullptr;
    if (rname_find(rname_table_of(ucivol, false), reinterpret_cast<const char*>(key), size_t(klen - 1), &at))
        rname_drop(at);
}

// Drops every entry (resident too, with `all`) and frees empty tables.
void rname_clear(bool all) {
    for (rname_table** tp = &rname_tables; *tp;) {
        rname_table* t = *tp;
        bool empty = true;
        for (rname_entry*& head : t->buckets)
            for (rname_entry** pp = &head; *pp;) {
                if (all || !(*pp)->resident) rname_drop(pp);
                else {
                    empty = false;
                    pp = &(*pp)->link;
                }
            }
        if (empty) {
            *tp = t->link;
            name_cache_table_free(t);
        } else {
            tp = &t->link;
        }
    }
}

// Stores (value non-zero) or removes (value 0) a directory entry; returns
// the previous value (0 = none).  Runs in the descriptor's group.
int32_t dir_store(naked_ind* d, const uint8_t* key, int klen, int32_t value) {
    ++dir_changes;
    rname_forget(d->ucinum, key, klen);
    int32_t root = int32_t(d->uciptr->rdir_root);
    if (!root) db_fail(db_status::no_uci);
    PathGuard guard;
    int rec = -1, pos = 0;
    int32_t blk = root;
    for (int depth = 0;; ++depth) {
        if (depth >= kMaxDepth) db_fail(db_status::structure_damaged, blk);
        BP* bp = buf_get(blk, BT_RDIR, 2);
        rec = upd_push(bp, rec);
        uint8_t* img = bp->bfr;
        if (depth == 0 && blk_is_bottom(img) && blk_used(img) == 0 && value) {
            // An empty directory gets the empty-key first node that keeps
            // smaller keys in the leftmost block as the tree grows.
            img[0] = 0;
            img[1] = 0;
            put_ptr3(img + 2, 0);
            blk_set_used(img, 5);
            bp->flags |= BF_CHANGED;
        }
        pos = blk_find_entry(img, key, klen);
        if (blk_is_bottom(img)) break;
        blk = child_of(img, pos);
    }
    BP* bp = upd_at(rec)->buf;
    int32_t old = 0;
    if (blk_found == kFoundExact) {
        old = get_ptr3(bp->bfr + pos);
        if (value) put_ptr3(bp->bfr + pos, value);
        else node_remove(bp->bfr, blk_node);
        bp->flags |= BF_CHANGED;
    } else if (value) {
        naked_ind* saved = db_cur->curnaked;
        db_cur->curnaked = d;   // splits allocate in the descriptor's UCI
        try {
            blk_insert(rec, key, klen, value);
        } catch (...) {
            db_cur->curnaked = saved;
            throw;
        }
        db_cur->curnaked = saved;
    }
    blk_relheld();
    return old;
}

// ---- chains in blocks ---------------------------------------------------------------

// Copies an image into an allocated block: data area, right link and the
// source line word; the block's own number, type and flags stay.
void fill_block(BP* bp, const uint8_t* img) {
    std::memcpy(bp->bfr, img, size_t(kTrOwn));
    std::memcpy(bp->bfr + kTrUsed, img + kTrUsed, 2);
    blk_touched(bp->bfr);
    bp->flags |= BF_CHANGED;
}

// Writes a built chain into new blocks of the UCI; returns the first block.
// On failure every block taken is freed again.
int32_t chain_write(rtn_chain_build* c, int uci) {
    const size_t n = c->blocks();
    std::vector<int32_t> nums;
    nums.reserve(n);
    BP* first = nullptr;
    BP* prev = nullptr;
    try {
        first = blk_alloc(BT_RTN, 0, uci);
        nums.push_back(first->blk);
        for (size_t i = 1; i < n; ++i) {
            BP* bp = blk_alloc(BT_RTNCONT, nums.back(), uci);
            nums.push_back(bp->blk);
            if (prev) {
                blk_set_right(c->block(i - 1), bp->blk);
                fill_block(prev, c->block(i - 1));
                buf_release(prev);
            }
            prev = bp;
        }
    } catch (...) {
        // Blocks still held are given back with their buffers; those
        // already released are freed by number.
        for (size_t i = 0; i < nums.size(); ++i) {
            BP* held = i == 0 ? first : (i + 1 == nums.size() && prev ? prev : nullptr);
            try {
                blk_free(nums[i], held);
            } catch (...) {
            }
        }
        throw;
    }
    rtn_chain_number(c, nums.data());
    if (prev) {
        fill_block(prev, c->block(n - 1));
        buf_release(prev);
    }
    fill_block(first, c->block(0));
    buf_release(first);
    return nums[0];
}

// Frees a stored chain from its first block.  A block that is not a
// routine block ends the walk (the chain was damaged; nothing else is
// freed).
void chain_free(int32_t blk) {
    for (int i = 0; blk && i < kMaxChain; ++i) {
        BP* bp;
        try {
            bp = buf_get(blk, i == 0 ? BT_RTN : BT_RTNCONT, 2);
        } catch (const MError&) {
            return;
        }
        int32_t next = blk_right(bp->bfr);
        blk_free(blk, bp);
        blk = next;
    }
}

// ---- copies of chains for execution -------------------------------------------------------
//
// The job's block table points into the p-code images for as long as a
// level runs the routine, so they are private copies that never move: a
// chain read again with the same bytes gives the same copy.  A copy that
// was replaced is kept while frames of older levels still point into it,
// and freed by rtn_copies_release once none does.

struct code_copy {
    int32_t first;
    uint32_t stamp;
    unsigned blocks;
    bool resident;   // handed out without reading the chain again
    uint32_t checked;   // dir_changes when last compared with the chain
    std::unique_ptr<uint8_t[]> bytes;
};
std::vector<std::unique_ptr<code_copy>> copies_live;
std::vector<std::unique_ptr<code_copy>> copies_retired;
size_t retired_count = 0;   // copies_retired.size()

code_copy* copy_of(int32_t first) {
    for (auto& c : copies_live)
        if (c->first == first) return c.get();
    return nullptr;
}

void copy_retire(int32_t first) {
    for (size_t i = 0; i < copies_live.size(); ++i) {
        if (copies_live[i]->first == first) {
            copies_retired.push_back(std::move(copies_live[i]));
            retired_count = copies_retired.size();
            copies_live.erase(copies_live.begin() + long(i));
            return;
        }
    }
}

uint32_t fnv(const uint8_t* p, size_t n, uint32_t h) {
    for (size_t i = 0; i < n; ++i) h = (h ^ p[i]) * 16777619u;
    return h;
}

// Reads a chain's first `want` blocks (0: as many as the header's p-code
// count) into held buffers, calling f(position, image) for each.  Returns
// 0, 1 (the first block is no longer a routine's), 4 (the chain ended
// early) or 7 (a header that cannot be loaded).
template <class F>
int chain_walk(int32_t first, F&& f) {
    BP* bp;
    try {
        bp = buf_get(first, BT_RTN, 1);
    } catch (const MError& e) {
        if (e.cls == 7) return 1;
        throw;
    }
    HeldBuf hold(bp);
    unsigned count = bp->bfr[RH_CODEBLOCKS];
    if (count == 0) return 7;
    f(0u, count, bp->bfr);
    int32_t next = blk_right(bp->bfr);
    for (unsigned i = 1; i < count; ++i) {
        if (!next) return 4;
        HeldBuf h(buf_get(next, BT_RTNCONT, 1));
        f(i, count, h.bp->bfr);
        next = blk_right(h.bp->bfr);
    }
    return 0;
}

}  // namespace

rtn_code_verdict rtn_code_check(const uint8_t* bytes, unsigned blocks) {
    const uint8_t* h = bytes;
    if (blocks == 0 || h[RH_CODEBLOCKS] == 0) return {RCF_NO_CODE, 0, RH_CODEBLOCKS};
    if (h[RH_FORMAT] == RH_FORMAT_CURRENT && h[RH_NATIVE] != 1) return {RCF_ORDER, 0, RH_NATIVE};
    // The lines hold together, so that running them never leads past a
    // block: each block's lines follow on from the previous block's, every
    // line's offset lies in the block, its words and the next line (or the
    // block's end word) lie below the line index, and the lines are packed
    // one after the other as the executor steps through them.
    int32_t expect = 0;
    for (unsigned i = 0; i < blocks; ++i) {
        const uint8_t* b = bytes + size_t(i) * kRtnBlock;
        const int32_t first = load_u16le(b + PB_FIRST);
        const int32_t last = load_u16le(b + PB_LAST);
        const int32_t high = int16_t(load_u16le(b + PB_HIGH));
        if (first != expect) return {RCF_LINES, i, PB_FIRST};
        if (last < first || last - first >= int32_t(PB_OFFSETS / 3)) return {RCF_LINES, i, PB_LAST};
        const size_t count = size_t(last - first) + 1;
        const size_t limit = PB_OFFSETS + 1 - count;   // the lowest offset byte
        size_t at = 0;
        for (size_t k = 0; k < count; ++k) {
            size_t off = size_t(b[PB_OFFSETS - k]) * 2;
            if (high >= 0 && first + int32_t(k) >= high) off += 512;
            if (k == 0 ? (i == 0 && off < RH_CLVN + 2) : off != at) return {RCF_LINES, i, PB_OFFSETS - k};
            if (off + 2 > limit) return {RCF_LINES, i, PB_OFFSETS - k};
            const size_t words = load_u16le(b + off);
            if (words == 0) return {RCF_LINES, i, off};
            at = off + (words + 1) * 2;
            if (at + 2 > limit) return {RCF_LINES, i, off};
        }
        if (load_u16le(b + at) != 0) return {RCF_LINES, i, at};
        expect = last + 1;
    }
    // The engine links code of another format but runs none of it.
    if (h[RH_FORMAT] != RH_FORMAT_CURRENT) return {RCF_FORMAT, 0, RH_FORMAT};
    return {};
}

const char* rtn_code_fault_text(rtn_code_fault f) {
    switch (f) {
    case RCF_NONE: return "sound";
    case RCF_NO_CODE: return "its header counts no p-code blocks";
    case RCF_ORDER: return "its words are in the other byte order and it has no twin to run";
    case RCF_LINES: return "its p-code lines do not hold together";
    case RCF_FORMAT: return "its p-code is of a format this system does not run";
    }
    return "?";
}

bool rtn_twin_sound(const uint8_t* head, uint32_t first, const uint8_t* twin) {
    return twin[RH_FORMAT] == RH_FORMAT_CURRENT && rtn_native(twin) != rtn_native(head) &&
           rtn_twin_of(twin) == first;
}

namespace {

void resident_clear(int32_t first) {
    if (code_copy* c = copy_of(first)) c->resident = false;
}

// The twin chain of a stored routine's first block: the block its header's
// twin word names, when that block is a routine's first block of the other
// byte order whose own twin word names this chain back.  0 otherwise (no
// twin, or a twin word that leads anywhere else: such a block is neither
// run nor freed).
int32_t twin_chain(int32_t first) {
    uint32_t twin = 0;
    uint8_t head[kRtnBlock];
    try {
        HeldBuf h(buf_get(first, BT_RTN, 1));
        std::memcpy(head, h.bp->bfr, kRtnBlock);
        twin = rtn_twin_of(head);
    } catch (const MError&) {
        return 0;
    }
    if (twin == 0 || twin == uint32_t(first) || twin > 0xFFFFFF) return 0;
    try {
        HeldBuf t(buf_get(int32_t(twin), BT_RTN, 1));
        if (!rtn_twin_sound(head, uint32_t(first), t.bp->bfr)) return 0;
    } catch (const MError&) {
        return 0;
    }
    return int32_t(twin);
}

// The chain a job runs for the directory's first block: that chain when
// it is in this machine's byte order (x86-64 and the other little-endian
// hosts this system is built for: the order the executor reads words in),
// else its twin when it has a sound one.  A chain in the other order
// without a twin stays, and is refused as code that cannot be loaded.
// 0, or 1 when the block is no longer a routine's first block.
int runnable_chain(int32_t first, int32_t* run) {
    *run = first;
    bool native;
    try {
        HeldBuf h(buf_get(first, BT_RTN, 1));
        native = rtn_native(h.bp->bfr);
    } catch (const MError& e) {
        if (e.cls == 7) return 1;
        throw;
    }
    if (!native) {
        int32_t twin = twin_chain(first);
        if (twin) *run = twin;
    }
    return 0;
}

int op_load_code(uint32_t first, const uint8_t** table, uint32_t* stamp) {
    if (!db_ready()) return 6;
    code_copy* c = copy_of(int32_t(first));
    // Compare the stored chain with the copy held for it; a resident
    // routine's copy is the routine until it changes.
    bool same = c != nullptr;
    // A copy compared with its chain since the last change of a routine
    // directory is still the chain: saves and removals change directories.
    if (c && (c->resident || c->checked == dir_changes)) {
        for (unsigned i = 0; i < c->blocks; ++i) table[i] = c->bytes.get() + size_t(i) * kRtnBlock;
        table[c->blocks] = nullptr;
        *stamp = c->stamp;
        return 0;
    }
    int32_t run = 0;
    if (int r = runnable_chain(int32_t(first), &run)) return r;
    int r = chain_walk(run, [&](unsigned i, unsigned count, const uint8_t* img) {
        if (same && (count != c->blocks || std::memcmp(c->bytes.get() + size_t(i) * kRtnBlock, img, kRtnBlock)))
            same = false;
    });
    if (r) return r;
    if (!same) {
        if (c) copy_retire(int32_t(first));
        auto n = std::make_unique<code_copy>();
        n->first = int32_t(first);
        n->blocks = 0;
        uint32_t h = 2166136261u;
        r = chain_walk(run, [&](unsigned i, unsigned count, const uint8_t* img) {
            if (i == 0) {
                n->blocks = count;
                n->bytes.reset(new uint8_t[size_t(count) * kRtnBlock]);
            }
            std::memcpy(n->bytes.get() + size_t(i) * kRtnBlock, img, kRtnBlock);
            h = fnv(img, kRtnBlock, h);
        });
        if (r) return r;
        // Code of another format is linked; the engine refuses to run it.
        const rtn_code_fault f = rtn_code_check(n->bytes.get(), n->blocks).fault;
        if (f != RCF_NONE && f != RCF_FORMAT) return 7;
        n->stamp = h ? h : 1;
        c = n.get();
        copies_live.push_back(std::move(n));
    }
    c->checked = dir_changes;
    for (unsigned i = 0; i < c->blocks; ++i) table[i] = c->bytes.get() + size_t(i) * kRtnBlock;
    table[c->blocks] = nullptr;
    *stamp = c->stamp;
    return 0;
}

// ---- reading a chain's source and labels --------------------------------------------------

struct chain_hold {
    BP* first;
    BP* cur;
    bool used;
    int blocks;   // of the chain read so far
};
constexpr int kHolds = 16;
chain_hold holds[kHolds];

const uint8_t* op_open(rtn_rctx* ctx, uint32_t first, int* status) {
    *status = 6;
    if (!db_ready() || first == 0) return nullptr;
    chain_hold* h = nullptr;
    for (auto& s : holds)
        if (!s.used) {
            h = &s;
            break;
        }
    if (!h) {
        *status = 4 * 256 + 8;
        return nullptr;
    }
    BP* bp;
    try {
        bp = buf_get(int32_t(first), BT_RTN, 1);
    } catch (const MError& e) {
        if (e.cls != 7) throw;
        *status = 1;   // no longer a routine's first block: look it up again
        return nullptr;
    }
    *h = chain_hold{bp, nullptr, true, 1};
    ctx->store = h;
    ctx->first = bp->bfr;
    ctx->first_block = first;
    ctx->current = bp->bfr;
    *status = 0;
    return bp->bfr;
}

const uint8_t* op_next(rtn_rctx* ctx) {
    auto* h = static_cast<chain_hold*>(ctx->store);
    if (!h || !ctx->current) return nullptr;
    int32_t right = blk_right(ctx->current);
    if (!right) return nullptr;
    // No routine is longer than its parts allow: a longer chain has a
    // link that runs in a circle (a damaged volume), which a reader would
    // follow for ever.
    if (++h->blocks > kMaxChain) db_fail(db_status::structure_damaged, right);
    BP* bp = buf_get(right, BT_RTNCONT, 1);
    if (h->cur) buf_release(h->cur);
    h->cur = bp;
    ctx->current = bp->bfr;
    return bp->bfr;
}

void op_close(rtn_rctx* ctx) {
    auto* h = static_cast<chain_hold*>(ctx->store);
    if (!h) return;
    if (h->cur) buf_release(h->cur);
    if (h->first) buf_release(h->first);
    *h = chain_hold{};
    ctx->store = nullptr;
}

// ---- saving and removing ----------------------------------------------------------------

// The descriptor of a routine about to change, its group writable.
naked_ind* writable_desc(const char* name, size_t len, uint16_t ucivol) {
    if (!db_ready()) db_fail(db_status::no_database);
    if (len == 0 || len > kRtnNameMax) db_fail(db_status::bad_routine_name);
    naked_ind* d = rtn_desc_for(name, len, ucivol);
    if (!d) db_fail(db_status::no_uci);
    if (d->flags & NF_REMOTE_UCI) db_fail(db_status::no_system);
    vg_rec* vg = gref_vg(d);
    if (!(vg->access & VGA_WRITE)) db_fail(db_status::protection);   // a read-only volume
    if (vg->access & VGA_WRITE_SUSP) vol_waitwrite((d->ucinum >> 5) & 31);
    return d;
}

// Frees a replaced or removed chain and its twin.
void chain_free_with_twin(int32_t first) {
    int32_t twin = twin_chain(first);
    copy_retire(first);
    chain_free(first);
    if (twin) {
        copy_retire(twin);
        chain_free(twin);
    }
}

void rtn_remove(naked_ind* d, const uint8_t* key, int klen) {
    VgScope scope(d);
    update_section section(scope.group(), BIJK_KILL);
    int32_t old = dir_store(d, key, klen, 0);
    if (old) chain_free_with_twin(old);
}

void op_save(const rtn_save_req* req) {
    naked_ind* d = writable_desc(req->name, req->namelen, req->ucivol);
    uint8_t key[kRtnNameMax + 1];
    int klen = dir_key(req->name, req->namelen, key);
    if (!req->native && !req->swapped) {
        rtn_remove(d, key, klen);
        return;
    }
    // The whole chain (and its twin) is built before any block changes: a
    // routine that does not fit leaves the stored one as it was.
    const bool twins = req->native && req->swapped;
    rtn_chain_build chain;
    rtn_write_blocks(&chain, req->native ? *req->native : *req->swapped, req->source, req->name,
                     req->namelen, req->saveopt, req->day, req->secs, !req->native);
    rtn_chain_build twin;
    if (twins)
        rtn_write_blocks(&twin, *req->swapped, req->source, req->name, req->namelen, req->saveopt,
                         req->day, req->secs, true);
    VgScope scope(d);
    update_section section(scope.group(), BIJK_UPDATE);
    job_dirty_count = 0;
    // The twin is written first, so that the directory's copy names it
    // from the start; its own twin word is set once that copy's block is
    // known.
    int32_t tfirst = 0;
    if (twins) tfirst = chain_write(&twin, d->ucinum & 31);
    int32_t first;
    try {
        rtn_chain_twin(&chain, uint32_t(tfirst));
        first = chain_write(&chain, d->ucinum & 31);
    } catch (...) {
        if (tfirst) chain_free(tfirst);
        throw;
    }
    int32_t old;
    try {
        if (tfirst) {
            HeldBuf t(buf_get(tfirst, BT_RTN, 2));
            rtn_put32(t.bp->bfr + RH_TWIN, uint32_t(first), false);
            t.bp->flags |= BF_CHANGED;
        }
        old = dir_store(d, key, klen, first);
    } catch (...) {
        chain_free(first);
        if (tfirst) chain_free(tfirst);
        throw;
    }
    if (old && old != first) chain_free_with_twin(old);
}

// KILL of a routine-directory reference: the routine named by its key.
void kill_routine(naked_ind* g) {
    if (g->grtype != 2 || g->len < 2 || g->text[g->len - 1] != 0) db_fail(db_status::protection);
    size_t len = size_t(g->len) - 1;
    char name[kRtnNameMax];
    if (len > kRtnNameMax) return;   // no such routine can exist
    std::memcpy(name, g->text, len);
    naked_ind* d = writable_desc(name, len, g->ucinum);
    uint8_t key[kRtnNameMax + 1];
    int klen = dir_key(name, len, key);
    rtn_remove(d, key, klen);
}


}  // namespace

int32_t rtn_dir_find(const char* name, size_t len, uint16_t ucivol) {
    if (!db_cur || !db_ready() || len == 0 || len > kRtnNameMax) return 0;
    naked_ind* d = rtn_desc_for(name, len, ucivol);
    if (!d) return 0;
    // A routine of a group mounted from another system is read from the
    // copies of its blocks, brought up to date first when they are due.
    if (d->flags & NF_REMOTE_UCI) net_vg_sync((d->ucinum >> 5) & 31);
    // The name cache first: a resident routine, or a name whose directory
    // block has stayed in its buffer.
    rname_table* t = rname_table_of(d->ucinum, false);
    rname_entry** at = nullptr;
    if (rname_entry* e = rname_find(t, name, len, &at)) {
        if (e->resident || (e->dirbuf->gen == e->dirgen && e->dirbuf->blk == e->dirblk)) {
            ++e->hits;
            return e->first;
        }
        rname_drop(at);
    }
    vg_rec* vg = gref_vg(d);
    if (!(vg->access & VGA_READ) || (vg->access & VGA_READ_SUSP)) vol_waitread((d->ucinum >> 5) & 31);
    int32_t root = int32_t(d->uciptr->rdir_root);
    if (!root) return 0;
    uint8_t key[kRtnNameMax + 1];
    int klen = dir_key(name, len, key);
    VgScope scope(d);
    int32_t blk = root;
    for (int depth = 0; depth < kMaxDepth; ++depth) {
        BP* bp = buf_look(blk, BT_RDIR);
        int pos = blk_find_entry(bp->bfr, key, klen);
        if (blk_is_bottom(bp->bfr)) {
            if (blk_found != kFoundExact) return 0;
            int32_t first = get_ptr3(bp->bfr + pos);
            if (rname_entry* e = rname_add(rname_table_of(d->ucinum, true), name, len)) {
                e->first = first;
                e->dirbuf = bp;
                e->dirgen = bp->gen;
                e->dirblk = blk;
            }
            return first;
        }
        blk = child_of(bp->bfr, pos);
    }
    db_fail(db_status::structure_damaged, root);
}

int rtn_cache(const char* name, size_t len, uint16_t ucivol, int* load_error) {
    *load_error = 0;
    if (!db_cur || !db_ready() || len == 0 || len > kRtnNameMax) return 0;
    naked_ind* d = rtn_desc_for(name, len, ucivol);
    if (!d || (d->flags & NF_REMOTE_UCI)) return 0;
    const uint16_t word = d->ucinum;
    if (rname_entry* e = rname_find(rname_table_of(word, false), name, len); e && e->resident) return -1;
    int32_t first = rtn_dir_find(name, len, ucivol);
    if (first <= 0) return 0;
    const uint8_t* table[kMaxChain + 1];
    uint32_t stamp = 0;
    int r = op_load_code(uint32_t(first), table, &stamp);
    if (r == 1) r = 4 * 256 + 8;   // the block moved meanwhile
    if (r == 0 && table[0][RH_FORMAT] != RH_FORMAT_CURRENT) r = 6 * 256 + 7;   // RCF_FORMAT
    rname_entry* e = r ? nullptr : rname_add(rname_table_of(word, true), name, len);
    if (r == 0 && !e) r = 6 * 256 + 1;   // no memory for the table or the entry
    if (r) {
        *load_error = r;
        return 0;
    }
    e->first = first;
    e->resident = true;
    copy_of(first)->resident = true;
    return 1;
}

int rtn_uncache(const char* name, size_t len, uint16_t ucivol) {
    if (!name) {
        rname_clear(false);
        return 0;
    }
    if (!db_cur || len == 0 || len > kRtnNameMax) return 0;
    naked_ind* d = rtn_desc_for(name, len, ucivol);
    if (!d) return 0;
    rname_entry** at = nullptr;
    rname_entry* e = rname_find(rname_table_of(d->ucinum, false), name, len, &at);
    if (!e) return 0;
    bool was = e->resident;
    rname_drop(at);
    // Links remembered while it was resident read the chain again.
    if (was) ++dir_changes;
    return was ? 1 : 0;
}

int rtn_cache_hits(const char* name, size_t len, uint16_t ucivol) {
    if (!db_cur || len == 0 || len > kRtnNameMax) return -1;
    naked_ind* d = rtn_desc_for(name, len, ucivol);
    rname_entry* e = d ? rname_find(rname_table_of(d->ucinum, false), name, len) : nullptr;
    return e ? int(e->hits) : -1;
}

rtn_copy_counts rtn_copies() { return {copies_live.size(), copies_retired.size()}; }
const size_t* rtn_copies_retired_count() { return &retired_count; }

void rtn_copies_forget() {
    for (auto& c : copies_live) copies_retired.push_back(std::move(c));
    retired_count = copies_retired.size();
    copies_live.clear();
}

size_t rtn_copies_release(bool (*in_use)(const uint8_t* lo, const uint8_t* hi)) {
    size_t freed = 0;
    for (size_t i = copies_retired.size(); i-- > 0;) {
        const code_copy& c = *copies_retired[i];
        const uint8_t* lo = c.bytes.get();
        if (in_use && in_use(lo, lo + size_t(c.blocks) * kRtnBlock)) continue;
        copies_retired.erase(copies_retired.begin() + long(i));
        retired_count = copies_retired.size();
        ++freed;
    }
    return freed;
}

uint32_t rtn_dir_changes() { return dir_changes; }
const uint32_t* rtn_dir_changes_word() { return &dir_changes; }
void rtn_code_recheck() { ++dir_changes; }
void rtn_dir_changed() {
    ++dir_changes;
    rname_clear(true);
}

int rtn_load_code(uint32_t first, const uint8_t** table, uint32_t* stamp) {
    // A chain of a mounted group whose copies were dropped while it was
    // read may hold blocks of two moments: it is read again.
    for (int tries = 0;; ++tries) {
        uint64_t e = net_vg_epoch();
        int r = op_load_code(first, table, stamp);
        if (r || e == net_vg_epoch() || tries == 3) return r;
    }
}
const uint8_t* rtn_chain_open(rtn_rctx* ctx, uint32_t first, int* status) { return op_open(ctx, first, status); }
const uint8_t* rtn_chain_next(rtn_rctx* ctx) { return op_next(ctx); }
void rtn_chain_close(rtn_rctx* ctx) { op_close(ctx); }
void rtn_save_stored(const rtn_save_req* req) { op_save(req); }
int rtn_save_order(const char* name, size_t len, uint16_t ucivol) {
    if (!db_cur || !db_ready() || len == 0 || len > kRtnNameMax) return -1;
    naked_ind* d = rtn_desc_for(name, len, ucivol);
    if (!d || (d->flags & NF_REMOTE_UCI)) return -1;
    return gref_vg(d)->rtn_order & (RO_NATIVE | RO_SWAPPED);
}
void rtn_kill_enable() { gkill_routine_hook = kill_routine; }

}  // namespace zvk
