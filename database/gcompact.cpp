// Global compaction.  Each step works on decoded copies of a bottom pointer
// block P and two neighbouring data children L and R: whole keys and their
// values.  The copies are checked, nodes move from the front of R to the
// end of L, and the three images are rebuilt with canonic prefix
// compression and written back into the held buffers only when every
// check has passed.
#include "database/gcompact.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "base/stringstack.h"
#include "database/bij.h"
#include "database/block.h"
#include "database/cache.h"
#include "database/database.h"
#include "database/gref.h"
#include "database/gtree.h"
#include "database/mapblock.h"
#include "database/search.h"
#include "database/updundo.h"
#include "database/volume.h"

namespace zvk {

namespace {

struct Node {
    int klen;
    uint8_t key[kMaxKey + 1];
    std::vector<uint8_t> val;
};

int key_order(const Node& a, const Node& b) {
    int c = std::memcmp(a.key, b.key, size_t(std::min(a.klen, b.klen)));
    return c != 0 ? c : a.klen - b.klen;
}

// Decodes a keyed block; false when its nodes do not hold together: used
// data out of range, a damaged node, keys not strictly ascending, a first
// node with an empty key, or a layout that is not the canonic compression
// of its keys.
bool decode(const uint8_t* img, std::vector<Node>& out) {
    out.clear();
    int used = blk_used(img);
    if (used < 1 || used > kBlkKeyedMax) return false;
    NodeWalk w(img);
    int end = 0;
    while (w.step()) {
        Node n;
        n.klen = w.klen;
        std::memcpy(n.key, w.key, size_t(w.klen));
        n.val.assign(img + w.vpos, img + w.vpos + w.vsize);
        if (n.klen == 0) return false;
        if (!out.empty()) {
            if (key_order(out.back(), n) >= 0) return false;
            if (w.prefix != key_common(out.back().key, out.back().klen, n.key, n.klen)) return false;
        } else if (img[0] != 0) {
            return false;
        }
        out.push_back(std::move(n));
        end = w.next;
    }
    return !w.bad && end == used;
}

// Bytes the nodes [from, to) take laid out after `prev` (null: at the start).
int layout_size(const std::vector<Node>& v, size_t from, size_t to, const Node* prev) {
    int size = 0;
    for (size_t i = from; i < to; ++i) {
        const Node* p = i > from ? &v[i - 1] : prev;
        int common = p ? key_common(p->key, p->klen, v[i].key, v[i].klen) : 0;
        size += 2 + v[i].klen - common + int(v[i].val.size());
    }
    return size;
}

// Rebuilds a block's data area from nodes (the trailer kept).
void encode(uint8_t* img, const std::vector<Node>& v) {
    NodeWriter w(img);
    for (const Node& n : v) w.put(n.key, n.klen, n.val.data(), int(n.val.size()));
    std::memset(img + w.pos, 0, size_t(kBlkData - w.pos));
    blk_set_used(img, w.pos);
}

bool has_long_value(const std::vector<Node>& v) {
    for (const Node& n : v)
        if (!n.val.empty() && n.val[0] == DV_LONG) return true;
    return false;
}

int32_t child_of(const Node& n) { return get_ptr3(n.val.data()); }

// Takes a block for update into the path (before image prepared).
BP* path_take(int32_t blk, int type, int parent, int* rec) {
    BP* bp = buf_get(blk, type, 2);
    *rec = upd_push(bp, parent);
    return bp;
}

enum class Step { moved, merged, at_end, next_parent, damaged };

struct StepResult {
    Step step;
    std::vector<uint8_t> key;   // where the walk goes on
};

// One step at the current key.  The blocks stay held in the update path;
// the caller releases them.
StepResult compact_step(naked_ind* d, const uint8_t* key, int klen, int ptr_limit, int data_limit) {
    StepResult r{Step::damaged, {}};
    // Down to the bottom pointer block of the key.
    BP* bp = gtree_top(d);
    if (!bp) return r;
    int32_t pblk = bp->blk;
    for (int depth = 0;; ++depth) {
        if (depth >= kMaxDepth) return r;
        const uint8_t* img = bp->bfr;
        if (blk_bare_type(img) != BT_PTR) return r;
        if (blk_is_bottom(img)) break;
        int pos = blk_find_ptr(img, key, klen);
        pblk = blk_child(img, pos);
        bp = buf_look(pblk, BT_PTR);
    }
    int prec = 0;
    BP* pb = path_take(pblk, BT_PTR, -1, &prec);
    std::vector<Node> pn;
    if (blk_own(pb->bfr) != pblk || !decode(pb->bfr, pn)) return r;
    // The child whose range holds the key: the last separator not above it.
    size_t li = 0;
    Node probe;
    probe.klen = klen;
    std::memcpy(probe.key, key, size_t(klen));
    while (li + 1 < pn.size() && key_order(pn[li + 1], probe) <= 0) ++li;
    if (li + 1 == pn.size()) {
        // The last child of this pointer block: go on with the next one.
        int32_t next = blk_right(pb->bfr);
        if (next == 0) return {Step::at_end, {}};
        HeldBuf nb(buf_get(next, BT_PTR, 1));
        std::vector<Node> nn;
        if (blk_own(nb.bp->bfr) != next || !decode(nb.bp->bfr, nn)) return r;
        if (key_order(nn.front(), pn.back()) <= 0) return r;
        return {Step::next_parent, std::vector<uint8_t>(nn.front().key, nn.front().key + nn.front().klen)};
    }
    int32_t lblk = child_of(pn[li]), rblk = child_of(pn[li + 1]);
    int lrec = 0, rrec = 0;
    BP* lb = path_take(lblk, BT_DATA, prec, &lrec);
    BP* rb = path_take(rblk, BT_DATA, prec, &rrec);
    std::vector<Node> ln, rn;
    if (blk_own(lb->bfr) != lblk || blk_own(rb->bfr) != rblk || blk_right(lb->bfr) != rblk) return r;
    if (!decode(lb->bfr, ln) || !decode(rb->bfr, rn)) return r;
    // Each child starts with its separator and ends before the next one.
    if (key_order(ln.front(), pn[li]) != 0 || key_order(rn.front(), pn[li + 1]) != 0) return r;
    if (key_order(ln.back(), rn.front()) >= 0) return r;
    if (li + 2 < pn.size() && key_order(rn.back(), pn[li + 2]) >= 0) return r;

    // How many of R's nodes fit at the end of L.
    int lsize = blk_used(lb->bfr);
    size_t take = 0;
    while (take < rn.size()) {
        const Node& prev = take == 0 ? ln.back() : rn[take - 1];
        int grow = layout_size(rn, take, take + 1, &prev);
        if (lsize + grow > data_limit) break;
        lsize += grow;
        ++take;
    }
    std::vector<Node> newp = pn;
    bool merge = take == rn.size();
    if (merge) {
        newp.erase(newp.begin() + std::ptrdiff_t(li + 1));
    } else {
        // R's separator becomes its new first key; fewer nodes move when
        // the pointer block would pass its limit.
        int plimit = std::min(kBlkKeyedMax, std::max(ptr_limit, blk_used(pb->bfr)));
        while (take > 0) {
            Node& sep = newp[li + 1];
            sep.klen = rn[take].klen;
            std::memcpy(sep.key, rn[take].key, size_t(sep.klen));
            if (layout_size(newp, 0, newp.size(), nullptr) <= plimit) break;
            --take;
        }
        if (take == 0) {
            return {Step::moved, std::vector<uint8_t>(rn.front().key, rn.front().key + rn.front().klen)};
        }
    }
    std::vector<Node> newl = ln;
    newl.insert(newl.end(), rn.begin(), rn.begin() + std::ptrdiff_t(take));
    std::vector<Node> newr(rn.begin() + std::ptrdiff_t(take), rn.end());
    if (layout_size(newl, 0, newl.size(), nullptr) > kBlkKeyedMax) return r;

    // Write back.  L takes R's right link on a merge.
    encode(lb->bfr, newl);
    bool long_data = has_long_value(newl);
    lb->bfr[kTrType] = long_data ? BT_DATA_LONG : BT_DATA;
    lb->type = lb->bfr[kTrType];
    lb->flags |= BF_CHANGED;
    encode(pb->bfr, newp);
    if (long_data) {
        pb->bfr[kTrType] = BT_PTR_LONG;
        pb->type = BT_PTR_LONG;
    }
    pb->flags |= BF_CHANGED;
    if (merge) {
        blk_set_right(lb->bfr, blk_right(rb->bfr));
        upd_at(rrec)->buf = nullptr;
        blk_free(rblk, rb);
        return {Step::merged, std::vector<uint8_t>(ln.front().key, ln.front().key + ln.front().klen)};
    }
    encode(rb->bfr, newr);
    rb->bfr[kTrType] = has_long_value(newr) ? BT_DATA_LONG : BT_DATA;
    rb->type = rb->bfr[kTrType];
    rb->flags |= BF_CHANGED;
    return {Step::moved, std::vector<uint8_t>(newr.front().key, newr.front().key + newr.front().klen)};
}

// Makes a key of the same global the descriptor's key, with the naked
// indicator's length at the start of its last subscript.
void set_key(naked_ind* d, const std::vector<uint8_t>& key) {
    std::memcpy(d->text, key.data(), key.size());
    d->len = uint8_t(key.size());
    int last = d->namelen;
    if (d->len > d->namelen) {
        StapMark mark;
        mval sub;
        for (int off = d->namelen; off < d->len;) {
            last = off;
            off = gbl_key_sub(off, &sub);
        }
    }
    d->nkdlen = uint8_t(last);
}

}  // namespace

int gbl_compact(int* status, int ptr_limit, int data_limit, const compact_hooks& hooks) {
    naked_ind* d = db_cur->curnaked;
    ptr_limit = std::min(ptr_limit, kBlkKeyedMax);
    data_limit = std::min(data_limit, kBlkKeyedMax);
    int freed = 0;
    if (!d || d->grtype != 0) {
        *status = GC_NO_GLOBAL;
        return 0;
    }
    if (d->sysnum || (d->flags & NF_REMOTE_UCI)) {
        *status = GC_REMOTE;
        return 0;
    }
    vg_rec* vg = gref_vg(d);
    int vgn = (d->ucinum >> 5) & 31;
    if (!vg || !(vg->access & VGA_WRITE) || (vg->access & VGA_WRITE_SUSP)) vol_waitwrite(vgn);
    if (d->grprot < 3) gref_access(d, 3);
    VgScope scope(d);
    for (;;) {
        if (hooks.stop && hooks.stop()) {
            *status = GC_STOPPED;
            break;
        }
        if (!gtree_top(d)) {
            *status = GC_NO_GLOBAL;
            break;
        }
        StepResult r;
        {
            update_section section(vgn, BIJK_KILL);
            PathGuard guard;
            blk_relheld();
            r = compact_step(d, d->text, d->len, ptr_limit, data_limit);
            blk_relheld();
        }
        if (r.step == Step::damaged) {
            *status = GC_DAMAGED;
            break;
        }
        if (r.step == Step::at_end) {
            *status = GC_END;
            break;
        }
        if (r.step == Step::merged) ++freed;
        // The walk goes on at the key reached (a key of the same global).
        if (!r.key.empty() && r.key.size() <= size_t(kMaxKey)) set_key(d, r.key);
        if (hooks.pause && buf_deferred_writes()) hooks.pause(hooks.wait_class);
    }
    buf_writeback(vgn);
    return freed;
}

}  // namespace zvk
