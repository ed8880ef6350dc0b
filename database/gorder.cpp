// $ORDER, $NEXT and $QUERY over a global's keys, the level of global and
// routine names, and the text of a reference.  Keys are encoded so that
// byte order is collation order: every step is one search for a slightly
// changed key.
#include "database/gorder.h"

#include <algorithm>
#include <cstring>

#include "database/block.h"
#include "database/gget.h"
#include "database/gref.h"
#include "database/gtree.h"
#include "database/nodeindex.h"
#include "database/search.h"
#include "database/volume.h"
#include "base/errors.h"
#include "database/database.h"
#include "database/netjob.h"
#include "database/network.h"
#include "base/stringstack.h"

namespace zvk {

uint64_t gorder_sibling_steps;
uint64_t gorder_memo_steps;

namespace {

bool raw_of(const naked_ind* d) { return (d->dirflgs[0] & DA_STRCOLL) != 0; }

void level_end(mval* result, int code) {
    if (code == 4) result->set_int(-1);
    else result->set_str(stap, 0, 0);
}

// A step that does not move past its start key can only come from keys out
// of order in a damaged block; answering it would let a loop over the
// keys run for ever.
void require_after(const uint8_t* k, int kl, const uint8_t* start, int sl, int32_t blk) {
    if (key_order(k, kl, start, sl) <= 0) db_fail(db_status::structure_damaged, blk);
}
void require_before(const uint8_t* k, int kl, const uint8_t* start, int sl, int32_t blk) {
    if (key_order(k, kl, start, sl) >= 0) db_fail(db_status::structure_damaged, blk);
}

// Puts a key byte back when the scope ends.
struct ByteRestore {
    uint8_t* at;
    uint8_t saved;
    ByteRestore(uint8_t* p, uint8_t v) : at(p), saved(*p) { *p = v; }
    ~ByteRestore() { *at = saved; }
};

// The node the last forward $ORDER step of a descriptor answered with: its
// block's buffer (by pool position), generation, number and image version,
// the start of the node after it, and its key up to the end of the
// subscript found.  The next step of a walk searches for that key with its
// last byte (the 0x00 that ends the subscript) raised to 0x01, a key that
// shares all but that byte with the answer's and is greater.  While the
// block is unchanged (the same checks as the remembered descent path,
// gtree.cpp), the search goes on from the node after the answer, where the
// pass over the block would be with the same state, instead of searching
// the block again.
struct step_memo {
    const naked_ind* d = nullptr;  // null: nothing remembered
    uint32_t epoch = 0;
    buf_stamp at{};
    int vg = 0;
    int next = 0;
    int klen = 0;
    uint8_t key[kMaxKey];
};

// Three descriptors per job lie 360 bytes apart, so they fall in
// different slots.
step_memo step_memos[4];

step_memo& step_of(const naked_ind* d) { return step_memos[(reinterpret_cast<uintptr_t>(d) / 8) % 4]; }

// The volume group whose blocks an operation on d reads (VgScope).
int group_of(const naked_ind* d) { return (d->ucinum >> 5) & 31; }

// Remembers the answer of a step: the node at node of bp, whose key begins
// with the first klen bytes of the memo's key.
void step_note(const naked_ind* d, const BP* bp, int node, int klen) {
    step_memo& m = step_of(d);
    m.d = nullptr;
    const uint8_t* img = bp->bfr;
    int used = blk_used(img);
    if (klen < 1 || klen > kMaxKey || m.key[klen - 1] != 0 || node + 2 > used) return;
    int vp = node + 2 + img[node + 1];
    if (vp >= used) return;
    int vs = dval_size(img + vp);
    if (vs < 0 || vp + vs > used) return;
    m.epoch = buf_pool_epoch();
    m.at = buf_stamp_of(bp);
    m.vg = group_of(d);
    m.next = vp + vs;
    m.klen = klen;
    m.d = d;
}

// The block of the remembered answer when the search key is its key with
// the last byte raised to 0x01 and the block is unchanged, else null.
BP* step_block(const naked_ind* d, const uint8_t* key, int klen) {
    const step_memo& m = step_of(d);
    if (m.d != d || m.klen != klen || key[klen - 1] != 0x01 || m.epoch != buf_pool_epoch() || m.vg != group_of(d))
        return nullptr;
    BP* bp = buf_unchanged(m.at, m.vg);
    if (!bp || key_common_from(key, m.key, 0, klen - 1) != klen - 1) return nullptr;
    return bp;
}

// The data block holding the first node not smaller than key: the block
// of the step before when the key continues it (above) and the answer is
// there, the remembered block when the search ends inside it, else a
// descent and, past a block's end, its right siblings.  Null past the
// global's end.
BP* forward_search(naked_ind* d, const uint8_t* key, int klen, int* pos) {
    if (BP* bp = step_block(d, key, klen)) {
        *pos = blk_find_data_from(bp->bfr, key, klen, step_of(d).next, klen - 1);
        if (blk_found != kFoundEnd) {
            ++gorder_memo_steps;
            d->glblast = bp->blk;
            d->lastbuf = bp;
            d->lastgen = bp->gen;
            return bp;
        }
    }
    if (buf_is(d->lastbuf, d->lastgen, d->glblast)) {
        const uint8_t* img = d->lastbuf->bfr;
        *pos = blk_find_data(img, key, klen);
        if (blk_found != kFoundEnd && *pos != 0) return d->lastbuf;
        // Past the end of a block that holds keys: every key of the block
        // is smaller, so the first key not smaller is the right sibling's
        // first one at or after the key, when the sibling has one (a walk
        // steps over a block's end without a descent).
        int32_t right = blk_right(img);
        if (blk_found == kFoundEnd && *pos != 0 && right) {
            BP* bp = buf_look(right, BT_DATA);
            *pos = blk_find_data(bp->bfr, key, klen);
            if (blk_found != kFoundEnd) {
                ++gorder_sibling_steps;
                d->glblast = right;
                d->lastbuf = bp;
                d->lastgen = bp->gen;
                return bp;
            }
        }
    }
    gtree_read_checks(d);
    int32_t blk = gtree_descend(d, key, klen);
    if (!blk) return nullptr;
    BP* bp = buf_look(blk, BT_DATA);
    d->glblast = blk;
    d->lastbuf = bp;
    d->lastgen = bp->gen;
    *pos = blk_find_data(bp->bfr, key, klen);
    for (int hops = 0; blk_found == kFoundEnd; ++hops) {
        int32_t right = blk_right(bp->bfr);
        if (!right) return nullptr;
        if (hops > 1000000) db_fail(db_status::structure_damaged, right);
        bp = buf_look(right, BT_DATA);
        *pos = blk_find_data(bp->bfr, key, klen);
    }
    return bp;
}

// Full key of the node the last forward search stopped at: the search
// key's first p bytes, then the node's stored bytes.
int node_key(const uint8_t* img, const uint8_t* key, uint8_t* out) {
    int node = blk_node;
    int p = node == 0 ? 0 : img[node];
    int s = img[node + 1];
    if (p + s > kMaxKey) return -1;
    std::memmove(out, key, size_t(p));
    std::memcpy(out + p, img + node + 2, size_t(s));
    return p + s;
}

// Bytes the node at the last forward search's position shares with the
// search key.
int shared_with_key(const uint8_t* img) {
    int p = blk_node == 0 ? 0 : img[blk_node];
    return p == blk_prefix ? blk_prefix + blk_extra : p;
}

// The backward search: the greatest key smaller than key, copied to kb.
// Returns the data block (not held) and the node's start in *pos, or null
// when there is none.
BP* backward_search(naked_ind* d, const uint8_t* key, int klen, uint8_t* kb, int* kl, int* pos) {
    stap_need(300);
    if (buf_is(d->lastbuf, d->lastgen, d->glblast)) {
        *pos = blk_find_prev(d->lastbuf->bfr, key, klen, kb, kl);
        if (blk_found == kFoundExact) return d->lastbuf;
    }
    gtree_read_checks(d);
    BP* bp = gtree_top(d);
    if (!bp) return nullptr;
    int32_t data = 0;
    bool rightmost = false;
    for (int depth = 0;; ++depth) {
        if (depth >= kMaxDepth) db_fail(db_status::structure_damaged, d->ptrblk);
        const uint8_t* img = bp->bfr;
        int32_t child;
        if (rightmost) {
            child = get_ptr3(img + blk_used(img) - 3);
        } else {
            int p = blk_find_ptr(img, key, klen);
            if (blk_found == kFoundExact && blk_node >= 3) {
                // The separator equals the key: the smaller keys lie at the
                // right edge of the subtree before it.
                child = get_ptr3(img + blk_node - 3);
                rightmost = true;
            } else {
                child = blk_child(img, p);
            }
        }
        if (blk_is_bottom(img)) {
            data = child;
            break;
        }
        bp = buf_look(child, BT_PTR);
    }
    bp = buf_look(data, BT_DATA);
    d->glblast = data;
    d->lastbuf = bp;
    d->lastgen = bp->gen;
    *pos = blk_find_prev(bp->bfr, key, klen, kb, kl);
    if (blk_found == kFoundAfter) return nullptr;
    return bp;
}

// Start offset of the last subscript of a key, or the name length.
int last_sub_start(const naked_ind* d) {
    int off = d->namelen;
    int last = off;
    bool raw = raw_of(d);
    while (off < d->len) {
        char buf[kMaxKey + 1];
        uint16_t n;
        uint8_t f;
        int used = key_get_sub(d->text + off, d->text + d->len, raw, buf, &n, &f);
        if (!used) break;
        last = off;
        off += used;
    }
    return last;
}

// The reference is at the level of global (or routine) names.
bool name_level(const naked_ind* d) { return d->grtype != 0 || d->len == d->namelen; }

}  // namespace

namespace {

// key_subscript, decoding straight onto the string stack; returns the
// bytes of the key the subscript takes.
int decode_subscript(mval* result, const uint8_t* key, int off, int klen, bool raw, int32_t blk) {
    stap_need(kMaxKey + 9);  // key_get_sub writes at most 256 bytes
    // A string, the commonest subscript, is its marker and its text up to
    // the 0x00 that ends it (key_get_sub's answer, without its call).
    if (!raw && off < klen && key[off] == kKeyString) {
        const uint8_t* from = key + off + 1;
        const auto* q = static_cast<const uint8_t*>(std::memchr(from, 0, size_t(klen - off - 1)));
        if (q) {
            auto n = uint16_t(q - from);
            std::memcpy(stap, from, n);
            result->set_str(stap_push(n), n, 0);
            return int(q - key) - off + 1;
        }
    }
    uint16_t n;
    uint8_t f;
    int used = off < klen ? key_get_sub(key + off, key + klen, raw, stap, &n, &f) : 0;
    if (!used) db_fail(db_status::structure_damaged, blk);
    result->set_str(stap_push(n), n, f);
    return used;
}

}  // namespace

void key_subscript(mval* result, const uint8_t* key, int off, int klen, bool raw, int32_t blk) {
    decode_subscript(result, key, off, klen, raw, blk);
}

int gbl_key_sub(int off, mval* out) {
    const naked_ind* d = db_cur->curnaked;
    if (off < 0) db_fail(db_status::structure_damaged, d->glblast);
    return off + decode_subscript(out, d->text, off, d->len, raw_of(d), d->glblast);
}

// ---- $ORDER and $NEXT ------------------------------------------------------------

// The walk of global names (a reference without subscripts) goes through
// the directory, another system's through a request to it.  Returns true
// when the directory answered.
static bool order_names(naked_ind* d, mval* result, int code, bool reverse) {
    if (name_level(d)) {
        if (d->sysnum && d->grtype != 0) db_fail(db_status::no_system);
        if (d->sysnum) {
            net_names_request(reverse ? 3 : code, result);
            if (code == GOP_NEXT && result->len == 0) result->set_int(-1);
            return true;
        }
        if (reverse) gdir_orderrev(result, code);
        else gdir_order(result, code);
        return true;
    }
    if (d->sysnum) {
        // Another system walks its own nodes.
        net_gref_request(reverse ? 3 : code, nullptr, 0, result);
        if (code == GOP_NEXT && result->len == 0) result->set_int(-1);
        return true;
    }
    return false;
}

static void order_here(mval* result, int code) {
    naked_ind* d = db_cur->curnaked;
    if (order_names(d, result, code, false)) return;
    VgScope scope(d);
    stap_need(300);
    // The answer's key is built in the descriptor's step memo, which keeps
    // it for the next step once the answer is given (step_note).
    step_memo& memo = step_of(d);
    uint8_t* found_key = memo.key;
    int fkl = -1;
    int32_t blk = 0;
    BP* found = nullptr;
    int node = 0;
    {
        ByteRestore last(&d->text[d->len - 1], 0x01);
        int pos;
        BP* bp = forward_search(d, d->text, d->len, &pos);
        memo.d = nullptr;
        if (bp) {
            if (blk_found == kFoundExact) db_fail_detail(db_status::internal, 6636);
            node = blk_node;
            if (shared_with_key(bp->bfr) >= d->nkdlen) fkl = node_key(bp->bfr, d->text, found_key);
            blk = bp->blk;
            if (fkl >= 0) {
                require_after(found_key, fkl, d->text, d->len, blk);
                found = bp;
            }
        }
    }
    if (fkl < 0) {
        level_end(result, code);
        return;
    }
    int used = decode_subscript(result, found_key, d->nkdlen, fkl, raw_of(d), blk);
    // The answer's key up to the end of the subscript found is what the
    // next step of a walk searches for.
    step_note(d, found, node, d->nkdlen + used);
}

static void orderrev_here(mval* result, int code) {
    naked_ind* d = db_cur->curnaked;
    if (order_names(d, result, code, true)) return;
    VgScope scope(d);
    bool empty_last = d->len == d->nkdlen + 1 && d->text[d->nkdlen] == 0 && d->nkdlen > 0;
    uint8_t kb[kMaxKey + 1];
    int kl = 0, pos = 0;
    BP* bp;
    int32_t blk = 0;
    // With a single empty subscript the byte changed for the search is the
    // 0x00 that ends the global's name: the name is looked up first, so
    // that a lookup made during the search (the top block's copy was
    // dropped, or left the cache) cannot look for the changed name.
    if (empty_last && d->nkdlen <= d->namelen) {
        gtree_read_checks(d);
        gtree_top(d);
    }
    {
        uint8_t* at = empty_last ? &d->text[d->nkdlen - 1] : &d->text[d->len - 1];
        ByteRestore change(at, empty_last ? 0x01 : *at);
        bp = backward_search(d, d->text, d->len, kb, &kl, &pos);
        if (bp) {
            blk = bp->blk;
            require_before(kb, kl, d->text, d->len, blk);
        }
    }
    if (!bp || kl <= d->nkdlen || std::memcmp(kb, d->text, d->nkdlen) != 0) {
        level_end(result, code);
        return;
    }
    key_subscript(result, kb, d->nkdlen, kl, raw_of(d), blk);
}

// ---- $QUERY -------------------------------------------------------------------------

static int query_here() {
    naked_ind* d = db_cur->curnaked;
    if (d->grtype != 0 || d->namelen == 0) return 1;
    if (d->sysnum) {
        if (net_gref_request(GOP_QUERY, nullptr, 0, nullptr)) return 1;
        d->nkdlen = uint8_t(last_sub_start(d));
        return 0;
    }
    VgScope scope(d);
    uint8_t key[kMaxKey + 1];
    int klen = d->len;
    std::memcpy(key, d->text, size_t(klen));
    if (klen < kMaxKey) {
        key[klen++] = 0;
    } else {
        key[klen - 2] = uint8_t(key[klen - 2] + 1);
    }
    int pos;
    BP* bp = forward_search(d, key, klen, &pos);
    if (!bp) return 1;
    int nl;
    if (blk_found == kFoundExact) {
        nl = klen;
    } else {
        nl = node_key(bp->bfr, key, key);
        if (nl < 0) db_fail(db_status::structure_damaged, bp->blk);
    }
    require_after(key, nl, d->text, d->len, bp->blk);
    std::memcpy(d->text, key, size_t(nl));
    d->len = uint8_t(nl);
    d->nkdlen = uint8_t(last_sub_start(d));
    return 0;
}

static int queryrev_here() {
    naked_ind* d = db_cur->curnaked;
    if (d->grtype != 0 || d->namelen == 0 || d->len == d->namelen) return 1;
    if (d->sysnum) {
        if (net_gref_request(18, nullptr, 0, nullptr)) return 1;
        d->nkdlen = uint8_t(last_sub_start(d));
        return 0;
    }
    VgScope scope(d);
    bool empty_last = d->len == d->nkdlen + 1 && d->text[d->nkdlen] == 0 && d->nkdlen > 0;
    uint8_t kb[kMaxKey + 1];
    int kl = 0, pos = 0;
    BP* bp;
    // With a single empty subscript the byte changed for the search is the
    // 0x00 that ends the global's name: the name is looked up first, so
    // that a lookup made during the search (the top block's copy was
    // dropped, or left the cache) cannot look for the changed name.
    if (empty_last && d->nkdlen <= d->namelen) {
        gtree_read_checks(d);
        gtree_top(d);
    }
    {
        uint8_t* at = empty_last ? &d->text[d->nkdlen - 1] : &d->text[d->len - 1];
        ByteRestore change(at, empty_last ? 0x01 : *at);
        bp = backward_search(d, d->text, d->len, kb, &kl, &pos);
        if (bp) require_before(kb, kl, d->text, d->len, bp->blk);
    }
    if (!bp) return 1;
    const uint8_t* img = bp->bfr;
    int vpos = pos + 2 + img[pos + 1];
    if (img[vpos] == DV_NONE) return 1;  // the global's name node
    std::memcpy(d->text, kb, size_t(kl));
    d->len = uint8_t(kl);
    d->nkdlen = uint8_t(last_sub_start(d));
    return 0;
}

void gbl_nextval(mval* result) {
    naked_ind* d = db_cur->curnaked;
    if (d->grtype != 0 || d->namelen == 0) db_fail(db_status::no_next_node);
    if (gbl_query()) db_fail(db_status::no_next_node);
    gbl_get(result);
}

// ---- the level of names --------------------------------------------------------------

// A reference whose UCI lies on a group mounted from another system walks
// the copies of that system's blocks, again when copies were dropped
// meanwhile.
namespace {
template <class F>
auto here_or_mounted(F&& f) -> decltype(f()) {
    naked_ind* d = db_cur->curnaked;
    if (!(d->flags & NF_REMOTE_UCI) || d->sysnum) return f();
    return net_vg_read((d->ucinum >> 5) & 31, d->text, &d->len, &d->nkdlen, f);
}
}  // namespace

void gbl_order(mval* result, int code) {
    here_or_mounted([&] {
        order_here(result, code);
        return 0;
    });
}

void gbl_orderrev(mval* result, int code) {
    here_or_mounted([&] {
        orderrev_here(result, code);
        return 0;
    });
}

int gbl_query() {
    return here_or_mounted([] { return query_here(); });
}

int gbl_queryrev() {
    return here_or_mounted([] { return queryrev_here(); });
}

namespace {

// Prepares a names-level walk: the UCI word and the directory root.
int32_t names_root(naked_ind* d, uint8_t* type) {
    bool rtn = d->grtype == 2;
    if (!rtn) {
        uint16_t w = d->refkind == 1 ? d->ucinum : db_cur->ucivol;
        d->sysnum = 0;
        d->ucinum = w;
        d->nkdvgacc = uint8_t((w >> 5) & 31);
        d->uciptr = vg_tab[(w >> 5) & 31] && (w & 31) ? &vg_tab[(w >> 5) & 31]->ucis[(w & 31) - 1] : nullptr;
        d->grtype = 1;
    }
    d->dirflgs[0] = DA_STRCOLL;
    d->nkdlen = 0;
    d->gnakdir = 0;
    db_cur->vgacc = uint8_t((d->ucinum >> 5) & 31);
    *type = rtn ? BT_RDIR : BT_GDIR;
    if (!d->uciptr) db_fail(db_status::no_uci);
    return int32_t(rtn ? d->uciptr->rdir_root : d->uciptr->gdir_root);
}

}  // namespace

void gdir_order(mval* result, int code) {
    naked_ind* d = db_cur->curnaked;
    uint8_t type;
    int32_t blk = names_root(d, &type);
    VgScope scope(d);
    uint8_t key[kMaxKey + 1];
    int klen = d->grtype == 2 ? d->len : d->namelen;
    std::memcpy(key, d->text, size_t(klen));
    if (klen > 0) key[klen - 1] = 0x01;
    if (!blk) {
        level_end(result, code);
        return;
    }
    BP* bp = nullptr;
    int pos = 0;
    for (int depth = 0;; ++depth) {
        if (depth >= kMaxDepth) db_fail(db_status::structure_damaged, blk);
        bp = buf_look(blk, type);
        pos = blk_find_entry(bp->bfr, key, klen);
        if (blk_found == kFoundExact) db_fail_detail(db_status::internal, depth == 0 ? 6635 : 6637);
        if (blk_is_bottom(bp->bfr)) break;
        blk = blk_child(bp->bfr, pos);
    }
    uint8_t entry[kMaxKey + 1];
    int el;
    if (blk_found == kFoundEnd) {
        int32_t right = blk_right(bp->bfr);
        if (!right) {
            level_end(result, code);
            return;
        }
        bp = buf_look(right, type);
        const uint8_t* img = bp->bfr;
        el = img[1];
        std::memcpy(entry, img + 2, size_t(el));
    } else {
        el = node_key(bp->bfr, key, entry);
        if (el < 0) db_fail(db_status::structure_damaged, bp->blk);
    }
    require_after(entry, el, key, klen, bp->blk);
    // A damaged global directory may hold a key that is no name: answered,
    // it would be no name to walk on from, and a walk of the names that
    // starts over from it could loop for ever.
    if (type == BT_GDIR && !gname_key_valid(entry, el)) db_fail(db_status::structure_damaged, bp->blk);
    key_subscript(result, entry, 0, el, true, bp->blk);
}

void gdir_orderrev(mval* result, int code) {
    naked_ind* d = db_cur->curnaked;
    uint8_t type;
    int32_t blk = names_root(d, &type);
    VgScope scope(d);
    uint8_t key[kMaxKey + 1];
    int klen = d->grtype == 2 ? d->len : d->namelen;
    std::memcpy(key, d->text, size_t(klen));
    bool from_end = klen == 0;
    if (from_end) key[klen++] = 0;  // an empty start gives the last name
    if (!blk) {
        level_end(result, code);
        return;
    }
    uint8_t kb[kMaxKey + 1];
    int kl = 0;
    for (int depth = 0;; ++depth) {
        if (depth >= kMaxDepth) db_fail(db_status::structure_damaged, blk);
        BP* bp = buf_look(blk, type);
        const uint8_t* img = bp->bfr;
        int pos = blk_find_preventry(img, key, klen, kb, &kl);
        if (blk_is_bottom(img)) {
            if (kl == 0) {
                level_end(result, code);
                return;
            }
            if (!from_end) require_before(kb, kl, key, klen, blk);
            if (type == BT_GDIR && !gname_key_valid(kb, kl)) db_fail(db_status::structure_damaged, blk);
            break;
        }
        blk = get_ptr3(img + pos + 2 + img[pos + 1]);
    }
    int n = kl > 0 && kb[kl - 1] == 0 ? kl - 1 : kl;
    char* dst = stap_push(size_t(n));
    std::memcpy(dst, kb, size_t(n));
    result->set_str(dst, uint16_t(n), 0);
}

// ---- the text of a reference -----------------------------------------------------------

namespace {

void put_text(const char* p, size_t n) {
    char* dst = stap_push(n);
    std::memcpy(dst, p, n);
}

void put_quoted(const char* p, size_t n) {
    put_text("\"", 1);
    for (size_t i = 0; i < n; ++i) {
        if (p[i] == '"') put_text("\"", 1);
        put_text(p + i, 1);
    }
    put_text("\"", 1);
}

// The environment part of an extended reference.
void env_text(const naked_ind* d, int flags) {
    bool net = (db_cur->netstate & 0x8000) != 0;
    char uci[3], vol[3];
    bool with_vol;
    if (d->sysnum || d->ucinum >= 0x7ff) {
        name_unpack(d->ucinum, uci);
        name_unpack(d->sysnum, vol);
        with_vol = true;
    } else {
        vg_rec* vg = vg_tab[(d->ucinum >> 5) & 31];
        uint16_t un = vg && (d->ucinum & 31) ? vg->ucis[(d->ucinum & 31) - 1].name : 0;
        name_unpack(un, uci);
        std::memcpy(vol, vg ? vg->name : "   ", 3);
        with_vol = ((d->ucinum >> 5) != (db_cur->ucivol >> 5)) || (flags & 2) || net;
    }
    if (db_cur->jobopts & 0x0008) {
        put_text("[\"", 2);
        put_text(uci, 3);
        if (with_vol) {
            put_text("\",\"", 3);
            put_text(vol, 3);
        }
        put_text("\"]", 2);
    } else {
        put_text("|\"", 2);
        put_text(uci, 3);
        if (with_vol) {
            put_text(",", 1);
            put_text(vol, 3);
        }
        put_text("\"|", 2);
    }
}

}  // namespace

int key_subtext(const naked_ind* d, int off, bool quote, bool truncate) {
    char buf[kMaxKey + 1];
    uint16_t n;
    uint8_t f;
    bool raw = (d->dirflgs[0] & DA_STRCOLL) != 0;
    int used = key_get_sub(d->text + off, d->text + d->len, raw, buf, &n, &f);
    if (!used) {
        if (truncate) return -1;
        db_fail(db_status::structure_damaged, d->glblast);
    }
    if (raw && !f && key_canonic(buf, n)) f = MF_CANON_NUM;
    int digits = 0;
    for (int i = 0; i < n; ++i)
        if (buf[i] >= '0' && buf[i] <= '9') ++digits;
    if (f && !(quote && digits > 16) && digits <= 16) put_text(buf, n);
    else put_quoted(buf, n);
    return off + used;
}

void gbl_reftext(mval* result, int flags) {
    naked_ind* d = db_cur->curnaked;
    char* start = stap;
    if (d->len == 0 && d->grtype != 2) {
        result->set_str(start, 0, 0);
        return;
    }
    put_text("^", 1);
    bool net = (db_cur->netstate & 0x8000) != 0;
    if ((d->ucinum != db_cur->ucivol && !(flags & 2)) || d->refkind == 1 || net) env_text(d, 0);
    if (d->grtype == 2) put_text(" ", 1);
    else if (d->namelen > 0) put_text(reinterpret_cast<const char*>(d->text), size_t(d->namelen - 1));
    int off = d->namelen;
    if (off < d->len) {
        put_text("(", 1);
        bool first = true;
        while (off < d->len) {
            if (!first) put_text(",", 1);
            first = false;
            off = key_subtext(d, off, true, flags & 1);
            if (off < 0) break;
        }
        if (off >= 0) put_text(")", 1);
    }
    result->set_str(start, uint16_t(stap - start), 0);
}

}  // namespace zvk
