// Global KILL: cutting a key range out of a tree level by level.
#include "database/gkill.h"
#include "database/jrnl.h"

#include <algorithm>
#include <climits>
#include <cstring>

#include "database/bij.h"
#include "database/block.h"
#include "database/cache.h"
#include "database/gref.h"
#include "database/gset.h"
#include "database/gtree.h"
#include "database/mapblock.h"
#include "database/nodeindex.h"
#include "database/search.h"
#include "database/updundo.h"
#include "database/volume.h"
#include "base/errors.h"
#include "database/database.h"
#include "database/network.h"

namespace zvk {

rtn_kill_fn gkill_routine_hook = nullptr;

namespace {

inline BP* rec_buf(int rec) { return upd_at(rec)->buf; }
inline void changed(BP* bp) { bp->flags |= BF_CHANGED; }

bool is_leaf(const uint8_t* img) {
    uint8_t t = blk_bare_type(img);
    return t == BT_DATA || (t == BT_GDIR && blk_is_bottom(img));
}

// Type expected of the children of an index block.
int child_type(const uint8_t* img) {
    if (blk_bare_type(img) == BT_GDIR) return BT_GDIR;
    return blk_is_bottom(img) ? BT_DATA : BT_PTR;
}

// Takes a block for update into the path; a block whose trailer names
// another number is damage.
int gblk_path_get(int32_t blk, int type, int parent) {
    BP* bp = buf_get(blk, type, 2);
    int rec = upd_push(bp, parent);
    if (blk_own(bp->bfr) != (blk & 0xffffff)) db_fail(db_status::block_number_mismatch, blk);
    uint8_t t = blk_bare_type(bp->bfr);
    if (t != BT_PTR && t != BT_DATA && t != BT_GDIR) db_fail_detail(db_status::internal, 4501, t);
    return rec;
}

// Takes for update, as the last record of the path, a block whose buffer
// a descent without holding found (its generation then gen); -1, with
// nothing held, when the buffer holds another block or image since.
int gblk_path_take(BP* bp, int32_t blk, int32_t gen) {
    if (!buf_is(bp, gen, blk)) return -1;
    buf_holdw(bp);
    if (!buf_is(bp, gen, blk)) {
        buf_release(bp);
        return -1;
    }
    int rec = upd_push(bp, -1);
    if (blk_own(bp->bfr) != (blk & 0xffffff)) db_fail(db_status::block_number_mismatch, blk);
    if (buf_used_impossible(bp)) db_fail(db_status::structure_damaged, blk);
    bij_prepare(bp);
    return rec;
}

// The pointer of the node starting at pos in an index block.
int32_t pointer_at(const uint8_t* img, int pos) {
    int s = img[pos + 1];
    return get_ptr3(img + pos + 2 + s);
}

// Start of the node of a parent block whose pointer is blk, -1 none.
int find_pointer(const uint8_t* img, int32_t blk, int* next) {
    NodeWalk w(img);
    while (w.step()) {
        if (get_ptr3(img + w.vpos) == blk) {
            *next = w.next;
            return w.pos;
        }
    }
    return -1;
}

// The node of an index block that points at a child, read in one walk
// with what a rewrite of its key needs: the key before it, its own key and
// value, and the node after it.
struct pointer_node {
    int pos = -1;          // its start, -1 when no node points at the child
    int vpos = 0, vsize = 0;
    int prevlen = 0, klen = 0, nextlen = -1;  // nextlen -1: the last node
    int next_vpos = 0;
    uint8_t prev[kMaxKey + 1];
    uint8_t key[kMaxKey + 1];
    uint8_t next[kMaxKey + 1];

    explicit pointer_node(const uint8_t* img, int32_t child) {
        NodeWalk w(img);
        while (w.step()) {
            if (get_ptr3(img + w.vpos) == child) {
                pos = w.pos;
                vpos = w.vpos;
                vsize = w.vsize;
                klen = w.klen;
                std::memcpy(key, w.key, size_t(klen));
                if (w.step()) {
                    nextlen = w.klen;
                    next_vpos = w.vpos;
                    std::memcpy(next, w.key, size_t(nextlen));
                }
                return;
            }
            std::memcpy(prev, w.key, size_t(w.klen));
            prevlen = w.klen;
        }
    }

    // The growth of used data when the node takes key k (the node and the
    // one after it re-compressed), as blk_rekey_growth counts it.
    int rekey_growth(const uint8_t* k, int kl) const {
        int newp = pos == 0 ? 0 : key_common(prev, prevlen, k, kl);
        int n = 2 + kl - newp + vsize;
        int to = vpos + vsize;
        if (nextlen >= 0) {
            n += 2 + nextlen - key_common(k, kl, next, nextlen);
            to = next_vpos;
        }
        return n - (to - pos);
    }
};

// A change of an index block that the KILL's fix-up makes: a separator
// rewritten as its child's new first key, or (after a split below) a new
// node for the new half.  Index values are 3-byte pointers.
struct index_change {
    bool insert;  // a new node; else the node pointing at child takes key
    const uint8_t* key;
    int klen;
    int32_t child;
};

constexpr int kNoNode = INT_MIN;

// Measures (commit false) or makes the change in a block image; returns the
// growth of used data, or kNoNode when the image holds no node pointing at
// the child (a rewrite).  *at: start of the node changed (the end of used
// data for an append).
int index_apply(uint8_t* img, const index_change& c, int* at, bool commit) {
    if (!c.insert) {
        int next = 0;
        int pos = find_pointer(img, c.child, &next);
        if (pos < 0) return kNoNode;
        *at = pos;
        int growth = blk_rekey_growth(img, pos, c.key, c.klen);
        if (commit) nix_rekey_node(img, pos, c.key, c.klen);
        return growth;
    }
    uint8_t bare = blk_bare_type(img);
    bool dir = bare == BT_GDIR || bare == BT_RDIR;
    int pos = dir ? blk_find_entry(img, c.key, c.klen) : blk_find_ptr(img, c.key, c.klen);
    if (blk_found == kFoundExact) db_fail_detail(db_status::internal, 5703);
    int prefix = blk_prefix;
    int extra = blk_found == kFoundAfter ? blk_extra : 0;
    *at = blk_found == kFoundEnd ? blk_used(img) : pos;
    if (commit) {
        uint8_t val[3];
        put_ptr3(val, c.child);
        blk_insert_node(img, pos, prefix, extra, c.key, c.klen, val, 3);
    }
    return 2 + c.klen - prefix + 3 - extra;
}

// The two halves of a block image split at node start `cut`: the left keeps
// the nodes before it, the right begins with the node at cut, rebuilt with
// its whole key (prefix 0), followed by the rest unchanged.  The images get
// the old block's trailer.
void split_images(const uint8_t* img, int cut, uint8_t* left, uint8_t* right) {
    int used = blk_used(img);
    std::memcpy(left, img, kBlkSize);
    blk_set_used(left, cut);
    std::memcpy(right + kBlkData, img + kBlkData, kBlkSize - kBlkData);
    if (cut >= used) {
        blk_set_used(right, 0);
        return;
    }
    NodeWalk at(img);
    while (at.step() && at.pos != cut) {
    }
    NodeWriter nw(right);
    nw.put(at.key, at.klen, img + at.vpos, at.vsize);
    int rest = used - at.next;
    std::memcpy(right + nw.pos, img + at.next, size_t(rest));
    blk_set_used(right, nw.pos + rest);
}

// Byte order of two keys: a before b.
bool key_less(const uint8_t* a, int alen, const uint8_t* b, int blen) {
    int n = key_common(a, alen, b, blen);
    if (n == alen || n == blen) return alen < blen;
    return a[n] < b[n];
}

// Makes the change in whichever half holds its place; false when that
// half would pass the keyed block's limit (nothing is then committed).
bool halves_take(uint8_t* left, uint8_t* right, const index_change& c) {
    uint8_t* half = left;
    if (c.insert) {
        // The node belongs right when the right half is empty (an append)
        // or its first key is not greater than the new key.
        if (blk_used(right) == 0 || !key_less(c.key, c.klen, right + 2, right[1])) half = right;
    } else {
        int next = 0;
        if (find_pointer(left, c.child, &next) < 0) half = right;
    }
    if (blk_used(left) > kBlkKeyedMax || blk_used(right) > kBlkKeyedMax) return false;
    int at = 0;
    int growth = index_apply(half, c, &at, false);
    if (growth == kNoNode || blk_used(half) + growth > kBlkKeyedMax) return false;
    index_apply(half, c, &at, true);
    return true;
}

// After the block of record a was split into a and b, each record whose
// parent was a hangs from the half that now points at its block.
void kill_relink(int a, int b) {
    const uint8_t* bi = rec_buf(b)->bfr;
    int n = upd_count();
    for (int r = 0; r < n; ++r) {
        upd_rec* u = upd_at(r);
        if (r == a || r == b || !u->buf || u->prev != a) continue;
        int next = 0;
        if (find_pointer(bi, u->buf->blk, &next) >= 0) u->prev = int16_t(b);
    }
}

// Splits the block of record rec so that the change fits, and makes it.
// The split falls at the first node boundary beyond byte 505 of the data,
// or, for a change at the end of the rightmost block of its level that
// grows it, at the place of the change (the new block then takes the
// changed node alone).  Where a half would still pass the limit (a long
// node across byte 505 and a long new key), the first other boundary that
// lets both halves fit is taken, so the block is never left overfull; when
// none does, (7,36) <MXSTR> with the block unchanged.  The new block (same
// type, the old block's flags byte and right link) takes the next record
// under the same parent; the old block links to it.  Returns its record.
int path_split(int rec, const index_change& c) {
    BP* ob = rec_buf(rec);
    uint8_t* oi = ob->bfr;
    uint8_t type = blk_type(oi);
    uint8_t bare = type & kTypeMask;
    if (bare != BT_GDIR && bare != BT_PTR && bare != BT_DATA && bare != BT_RDIR)
        db_fail_detail(db_status::internal, 5201, type);
    int used = blk_used(oi);
    int at = 0;
    int growth = index_apply(oi, c, &at, false);
    if (growth == kNoNode) db_fail(db_status::parent_key_missing, ob->blk);

    // The split points, in order of preference; then, should a half still
    // pass the limit, every other node boundary.
    int starts[kBlkData / 2];
    int nstarts = 0;
    int last = -1, beyond = -1;
    NodeWalk w(oi);
    while (w.step()) {
        last = w.pos;
        if (w.pos > 0) starts[nstarts++] = w.pos;
        if (beyond < 0 && w.pos > 505) beyond = w.pos;
    }
    if (w.bad || w.next != used) db_fail_detail(db_status::internal, 5202, blk_own(oi));
    int first_choice = blk_right(oi) == 0 && growth > 0 && at >= last && at > 0 ? at : beyond;

    uint8_t left[kBlkSize], right[kBlkSize];
    int cut = -1;
    if (first_choice > 0) {
        split_images(oi, first_choice, left, right);
        if (halves_take(left, right, c)) cut = first_choice;
    }
    for (int i = 0; i < nstarts && cut < 0; ++i) {
        if (starts[i] == first_choice) continue;
        split_images(oi, starts[i], left, right);
        if (halves_take(left, right, c)) cut = starts[i];
    }
    if (cut < 0) db_fail(db_status::update_too_deep, ob->blk);

    naked_ind* d = db_cur->curnaked;
    BP* nb = blk_alloc(type, 0, d->ucinum & 31);
    int nrec = upd_push(nb, upd_at(rec)->prev);
    uint8_t* ni = nb->bfr;
    int rused = blk_used(right);
    std::memcpy(ni, right, size_t(rused));
    blk_set_used(ni, rused);
    ni[kTrFlags] = oi[kTrFlags];
    blk_set_right(ni, blk_right(oi));
    int lused = blk_used(left);
    std::memcpy(oi, left, size_t(lused));
    blk_set_used(oi, lused);
    blk_set_right(oi, nb->blk);
    changed(nb);
    changed(ob);
    upd_at(rec)->next = int16_t(nrec);
    kill_relink(rec, nrec);
    return nrec;
}

}  // namespace

void gbl_kill_fixup(int prec, int32_t blk, const uint8_t* key, int klen) {
    index_change c{false, key, klen, blk};
    uint8_t posted[kMaxKey + 1];
    int rec = prec;
    for (int depth = 0;; ++depth) {
        if (depth >= kMaxDepth) db_fail(db_status::structure_damaged, blk);
        BP* pb = rec_buf(rec);
        uint8_t* img = pb->bfr;
        if (!c.insert) {
            // The rewrite of the separator: one walk finds the node and
            // measures the change, a second makes it when it fits.
            pointer_node pn(img, c.child);
            if (pn.pos < 0) db_fail(db_status::parent_key_missing, pb->blk);
            if (pn.klen == c.klen && std::memcmp(pn.key, c.key, size_t(c.klen)) == 0) return;
            if (blk_used(img) + pn.rekey_growth(c.key, c.klen) <= kBlkKeyedMax) {
                nix_rekey_node(img, pn.pos, c.key, c.klen);
                changed(pb);
                return;
            }
        }
        int at = 0;
        int growth = index_apply(img, c, &at, false);
        if (growth == kNoNode) db_fail(db_status::parent_key_missing, pb->blk);
        if (blk_used(img) + growth <= kBlkKeyedMax) {
            index_apply(img, c, &at, true);
            changed(pb);
            return;
        }
        // The root moves its content into a block under it first; the
        // root keeps its number and its first key.
        if (upd_at(rec)->prev < 0) rec = blk_growroot(rec);
        int parent = upd_at(rec)->prev;
        int nrec = path_split(rec, c);
        // The new half's first key goes one level up.
        const uint8_t* ni = rec_buf(nrec)->bfr;
        int fl = ni[1];
        std::memcpy(posted, ni + 2, size_t(fl));
        c = index_change{true, posted, fl, rec_buf(nrec)->blk};
        rec = parent;
    }
}

int kill_scan(const uint8_t* img, const uint8_t* key, int klen, kill_range* r) {
    r->count = 0;
    r->before = -1;
    r->first = -1;
    r->last = -1;
    int used = blk_used(img);
    r->after = used;
    uint8_t bare = blk_bare_type(img);
    bool data = bare == BT_DATA;
    int fixed = bare == BT_GDIR && blk_is_bottom(img) ? kDirEntry : 3;
    // One pass over the prefix-compressed nodes without rebuilding their
    // keys.  m: the key bytes the last smaller node shares with the kill
    // key.  Keys ascend, so a node whose prefix count is below m is greater,
    // one whose count is above m is smaller, and only at m are its stored
    // bytes compared.  Once a node begins with the kill key, each next node
    // does exactly when it shares at least klen bytes with the node before.
    int pos = 0, prevlen = 0, m = 0;
    bool in = false;
    // With a node index the pass begins at the first node not smaller
    // than the kill key, in the state it would have reached there.
    if (used <= kBlkKeyedMax) pos = blk_pass_start(img, key, klen, &m, &r->before, &prevlen);
    while (pos + 2 <= used) {
        int p = pos == 0 ? 0 : img[pos];
        int s = img[pos + 1];
        if (p > prevlen || p + s > kMaxKey || pos + 2 + s > used) break;
        int vp = pos + 2 + s;
        int vs = vp < used ? (data ? dval_size(img + vp) : fixed) : -1;
        if (vs < 0 || vp + vs > used) break;
        bool greater = false, inside = false;
        if (in) {
            inside = p >= klen;
            greater = !inside;
        } else if (p < m) {
            greater = true;
        } else if (p == m) {
            const uint8_t* kb = img + pos + 2;
            int rest = klen - m;
            int n = rest < s ? rest : s;
            int i = key_common(key + m, n, kb, n);
            if (i < n) {
                if (kb[i] > key[m + i]) greater = true;
                else m += i;
            } else if (s >= rest) {
                inside = true;
            } else {
                m += s;
            }
        }
        if (greater) {
            r->after = pos;
            if (r->first < 0) r->first = pos;
            return r->count;
        }
        if (inside) {
            if (r->count == 0) r->first = pos;
            r->last = pos;
            ++r->count;
            in = true;
        } else {
            r->before = pos;
        }
        prevlen = p + s;
        pos = vp + vs;
    }
    if (pos + 2 <= used) db_fail_detail(db_status::internal, data ? 4502 : 4501, bare);
    if (r->first < 0) r->first = r->after;
    return r->count;
}

void kill_freeval(const uint8_t* img, int from, int to) {
    uint8_t type = blk_type(img);
    uint8_t bare = type & kTypeMask;
    bool bottom = blk_is_bottom(img);
    if (bare == BT_DATA) {
        // Only a data block's values own blocks (long values): its nodes
        // are stepped over from `from` without their keys, the node at `to`
        // checked as well, as the walk from the start did.
        int used = blk_used(img);
        int pos = from;
        while (pos + 2 <= used) {
            int vp = pos + 2 + img[pos + 1];
            int vs = vp < used ? dval_size(img + vp) : -1;
            if (vs < 0 || vp + vs > used) db_fail_detail(db_status::internal, 4503, blk_own(img));
            if (pos >= to) break;
            if (img[vp] == DV_LONG) lval_free(img + vp);
            pos = vp + vs;
        }
        return;
    }
    NodeWalk w(img);
    while (w.step()) {
        if (w.pos < from) continue;
        if (w.pos >= to) break;
        const uint8_t* v = img + w.vpos;
        switch (bare) {
        case BT_DATA:
            if (v[0] == DV_LONG) lval_free(v);
            else if (dval_size(v) < 0) db_fail_detail(db_status::internal, 4503, v[0]);
            break;
        case BT_GDIR:
            if (bottom) {
                if (w.klen > 0) {
                    int32_t top = get_ptr3(v + kDirTop);
                    gref_forget(top);
                    gdir_uncache(nullptr, 0, 0);
                    kill_freetree(top, BT_PTR);
                }
            } else {
                kill_freetree(get_ptr3(v), BT_GDIR);
            }
            break;
        case BT_PTR:
            if (!bottom) kill_freetree(get_ptr3(v), BT_PTR);
            else if (type == BT_PTR_LONG) kill_freetree(get_ptr3(v), BT_DATA);
            else blk_free(get_ptr3(v), nullptr);  // a plain bottom pointer: no long values below
            break;
        case BT_RDIR:
            if (!bottom) kill_freetree(get_ptr3(v), BT_RDIR);
            break;
        default: db_fail_detail(db_status::internal, 4504, type);
        }
    }
    if (w.bad) db_fail_detail(db_status::internal, 4503, blk_own(img));
}

void kill_freetree(int32_t blk, int type) {
    HeldBuf h(buf_get(blk, type, 1));
    if (blk_own(h.bp->bfr) != (blk & 0xffffff)) db_fail(db_status::block_number_mismatch, blk);
    kill_freeval(h.bp->bfr, 0, blk_used(h.bp->bfr));
    blk_free(blk, h.release());
}

namespace {

// Cuts the range out of one tree from its root (a pointer block or the
// directory root).
void kill_tree(int32_t root, int root_type, const uint8_t* key, int klen) {
    int prec = gblk_path_get(root, root_type, -1);
    kill_range r;
    for (int depth = 0;; ++depth) {
        if (depth >= kMaxDepth) db_fail(db_status::structure_damaged, root);
        BP* pb = rec_buf(prec);
        uint8_t* img = pb->bfr;
        kill_scan(img, key, klen, &r);
        if (is_leaf(img)) {
            if (r.count) {
                kill_freeval(img, r.first, r.after);
                nix_delete_nodes(img, r.first, r.after);
                changed(pb);
            }
            return;
        }
        if (r.before < 0) db_fail(db_status::parent_key_missing, pb->blk);
        if (r.count == 0) {
            prec = gblk_path_get(pointer_at(img, r.before), child_type(img), prec);
            continue;
        }
        // The range spans children: free those inside it, keep the last
        // one's separator (its child is the right edge).
        int32_t left = pointer_at(img, r.before);
        int32_t right = pointer_at(img, r.last);
        int ctype = child_type(img);
        if (r.last > r.first) {
            kill_freeval(img, r.first, r.last);
            nix_delete_nodes(img, r.first, r.last);
            changed(pb);
        }

        // Down both edges to the leaves.
        int lrecs[kMaxDepth], rrecs[kMaxDepth];
        int levels = 0;
        int lparent = prec, rparent = prec;
        for (;;) {
            if (levels >= kMaxDepth) db_fail(db_status::structure_damaged, left);
            int lrec = gblk_path_get(left, ctype, lparent);
            int rrec = gblk_path_get(right, ctype, rparent);
            lrecs[levels] = lrec;
            rrecs[levels] = rrec;
            ++levels;
            BP* lb = rec_buf(lrec);
            BP* rb = rec_buf(rrec);
            uint8_t* li = lb->bfr;
            uint8_t* ri = rb->bfr;
            bool leaf = is_leaf(li);
            kill_range lr, rr;
            kill_scan(li, key, klen, &lr);
            if (lr.count) {
                kill_freeval(li, lr.first, blk_used(li));
                blk_set_used(li, lr.first);
                changed(lb);
            }
            if (lr.before < 0) db_fail(db_status::parent_key_missing, lb->blk);
            kill_scan(ri, key, klen, &rr);
            int32_t next_right = 0;
            if (leaf) {
                if (rr.count) {
                    kill_freeval(ri, 0, rr.after);
                    nix_delete_nodes(ri, 0, rr.after);
                    changed(rb);
                }
            } else if (rr.count) {
                if (rr.last > 0) {
                    kill_freeval(ri, 0, rr.last);
                    nix_delete_nodes(ri, 0, rr.last);
                    changed(rb);
                }
                next_right = pointer_at(ri, 0);
            } else {
                next_right = pointer_at(ri, 0);  // nothing of the range here
            }
            if (blk_right(li) != rb->blk) {
                blk_set_right(li, rb->blk);
                changed(lb);
            }
            if (leaf) break;
            // The left edge continues under its last node.
            kill_range lr2;
            kill_scan(li, key, klen, &lr2);
            if (lr2.before < 0) db_fail(db_status::parent_key_missing, lb->blk);
            left = pointer_at(li, lr2.before);
            right = next_right;
            ctype = child_type(li);
            lparent = lrec;
            rparent = rrec;
        }

        // Up the right edge: free emptied blocks, post new first keys.
        for (int lv = levels - 1; lv >= 0; --lv) {
            int rrec = rrecs[lv];
            BP* rb = rec_buf(rrec);
            int parent = upd_at(rrec)->prev;
            if (blk_used(rb->bfr) == 0) {
                BP* lb = rec_buf(lrecs[lv]);
                blk_set_right(lb->bfr, blk_right(rb->bfr));
                changed(lb);
                int32_t gone = rb->blk;
                upd_at(rrec)->buf = nullptr;
                blk_free(gone, rb);
                BP* pp = rec_buf(parent);
                int next = 0;
                int pos = find_pointer(pp->bfr, gone, &next);
                if (pos < 0) db_fail(db_status::parent_key_missing, pp->blk);
                nix_delete_nodes(pp->bfr, pos, next);
                changed(pp);
                continue;
            }
            uint8_t first[kMaxKey + 1];
            int fl = rb->bfr[1];
            std::memcpy(first, rb->bfr + 2, size_t(fl));
            gbl_kill_fixup(parent, rb->blk, first, fl);
        }
        return;
    }
}

}  // namespace

void path_release() { blk_relheld(); }

uint64_t gkill_lone_nodes;
uint64_t gkill_first_nodes;
uint64_t gkill_path_hits;

namespace {

// A pointer block on the way down to a data block: its buffer as the
// descent found it, the node that names the key (-1 none) and its number
// in the block's node index (-1 none), and the image version (the
// remembered path's, sealed after its release).
struct kill_level {
    BP* bp;
    int32_t gen, blk;
    int pos;
    int node;
    uint32_t ver;
};

// The path of the last KILL of a data block's first node that took the
// short way, kept for the next KILL of the same descriptor: in a run of
// KILLs in ascending order each one kills the first node of the block the
// last one left, under the same separators, which that KILL made the
// block's new first key.  While every pointer block of the path is
// unchanged since (buffer, generation, block and image version, read once
// the KILL had released them) and the key is the one those separators
// were given, a descent would find the same blocks and the same nodes, so
// the KILL goes to them directly.  The data block is looked up and checked
// as always.
struct kill_memo {
    const naked_ind* d = nullptr;  // null: nothing remembered
    bool sealed = false;           // the versions are read
    uint32_t epoch = 0;
    int32_t top = 0;
    int vg = 0;
    int depth = 0;
    int32_t data = 0;  // the data block
    int klen = 0;
    kill_level lv[kMaxDepth];
    uint8_t key[kMaxKey + 1];
};
kill_memo memo;

// The image version of a pool buffer, read inline.
inline uint32_t version_of(const BP* bp) { return buf_version_at(uint32_t(bp - bpool.headers)); }

// The remembered path when it serves the KILL of key under the top block
// whose buffer is top.
bool memo_serves(const naked_ind* d, const BP* top, const uint8_t* key, int klen) {
    if (memo.d != d || !memo.sealed || memo.klen != klen || memo.epoch != buf_pool_epoch() ||
        memo.top != d->ptrblk || memo.vg != vg_current_num() || memo.lv[0].bp != top ||
        std::memcmp(memo.key, key, size_t(klen)) != 0)
        return false;
    for (int i = 0; i < memo.depth; ++i) {
        const kill_level& l = memo.lv[i];
        if (!buf_is(l.bp, l.gen, l.blk) || l.bp->busy() || version_of(l.bp) != l.ver) return false;
    }
    return true;
}

// The KILL of a node with no descendants and another node after it in its
// data block, on that block alone or nearly:
// - a node that is not the block's first: no separator above names it and
//   no node of another block descends from it, so the held walk from the
//   top (kill_tree) would find nothing to do in the pointer blocks and
//   delete just this node;
// - the first node of a block that is not the global's first: the block's
//   separator (and those above it that name the same key, while the block
//   is the first child of its parent) is the node's own key, so the KILL
//   deletes the node and rewrites those separators as the next node's key.
//   A run of KILLs in ascending order takes this way for all but the last
//   node of each block.
// The blocks are found by a descent without holding (or the remembered
// path of the last such KILL), checked, and only then taken for update:
// the data block, and the pointer blocks whose separator changes.  False,
// with nothing changed and nothing held, when the node is not of either
// kind or a separator would not fit in its block (the held walk from the
// top then splits it).
bool kill_single_node(naked_ind* d) {
    gtree_read_checks(d);
    const uint8_t* key = d->text;
    const int klen = d->len;
    BP* pb = gtree_top(d);
    if (!pb) return false;
    // Each pointer block on the way down, and the node of it that names
    // the key, found by the same search that picks the child.
    kill_level path[kMaxDepth];
    int depth = 0, top = 0;
    int32_t blk = 0;
    if (memo_serves(d, pb, key, klen)) {
        ++gkill_path_hits;
        depth = memo.depth;
        for (int i = 0; i < depth; ++i) {
            path[i] = memo.lv[i];
            buf_touch(path[i].bp);
        }
        blk = memo.data;
    } else {
        for (;;) {
            if (!pb || depth >= kMaxDepth) return false;
            const uint8_t* img = pb->bfr;
            int at = -1, no = -1;
            const int32_t child = blk_child_at(img, key, klen, &at, &no);
            path[depth++] = {pb, pb->gen, pb->blk, at, no, 0};
            if (!child) return false;
            if (blk_is_bottom(img)) {
                blk = child;
                break;
            }
            pb = buf_look(child, BT_PTR);
        }
    }
    memo.d = nullptr;
    BP* dbp = buf_look(blk, BT_DATA);
    const int32_t dgen = dbp->gen;
    const uint32_t dversion = version_of(dbp);
    const uint8_t* dimg = dbp->bfr;
    if (blk_own(dimg) != (blk & 0xffffff)) return false;
    const int used = blk_used(dimg);
    int node = 0, vpos = 0;
    if (path[depth - 1].pos >= 0 && used > 2 + klen && dimg[1] == klen &&
        std::memcmp(dimg + 2, key, size_t(klen)) == 0) {
        // The bottom pointer block names the key, the data block's first
        // (its separator is its first key), and its first node has it.
        vpos = 2 + klen;
    } else {
        vpos = blk_find_data(dimg, key, klen);
        if (blk_found != kFoundExact) return false;
        node = blk_node;
    }
    const int size = dval_size(dimg + vpos);
    const int next = vpos + size;
    // The node after it shares all of the key exactly when it descends
    // from it.
    if (size < 0 || next + 2 > used || dimg[next] >= klen) return false;

    uint8_t first[kMaxKey + 1];
    int flen = 0;
    // Rarely more than one separator names a key (the block is then the
    // first child of the level above as well); past a few the held walk
    // from the top makes them.
    constexpr int kPlans = 4;
    nix_separator_plan plan[kPlans];
    if (node == 0) {
        // The separators that name the key: from the bottom up, each the
        // first node of its block up to one that is not.  The blocks of the
        // path are still those the descent read (the data block's look may
        // have read it into another buffer).
        for (int i = 0; i < depth; ++i)
            if (!buf_is(path[i].bp, path[i].gen, path[i].blk)) return false;
        top = depth - 1;
        if (path[top].pos < 0) return false;
        while (path[top].pos == 0) {
            if (top == 0 || path[top - 1].pos < 0) return false;
            --top;
        }
        for (int i = 0; i < top; ++i)
            if (path[i].pos >= 0) return false;
        if (depth - top > kPlans) return false;
        // The block's new first key: the next node's, which shares its
        // prefix count of bytes with this one.
        const int p = dimg[next], st = dimg[next + 1];
        if (p + st > kMaxKey || next + 2 + st > used) return false;
        std::memcpy(first, key, size_t(p));
        std::memcpy(first + p, dimg + next + 2, size_t(st));
        flen = p + st;
        for (int i = top; i < depth; ++i)
            if (!nix_separator_prepare(path[i].bp->bfr, path[i].pos, path[i].node, key, klen, first, flen,
                                       &plan[i - top]))
                return false;
    }
    // Taken for update (the data block first, then the pointer blocks from
    // the bottom up), each still as it was checked, and then changed.
    // The buffers are those the descent found: held as they are, without
    // a search of the cache.  Every block is taken before the first change
    // and the changes cannot fail unless a long value's blocks are freed,
    // so the update's undo needs no images of them.
    BP* pbs[kPlans];
    BP* bp = nullptr;
    {
        undo_not_needed quiet(dimg[vpos] != DV_LONG);
        const int rec = gblk_path_take(dbp, blk, dgen);
        if (rec < 0) return false;
        bp = rec_buf(rec);
        int taken = 1;
        bool same = version_of(bp) == dversion;
        for (int i = depth - 1; i >= top && node == 0 && same; --i) {
            const int prec = gblk_path_take(path[i].bp, path[i].blk, path[i].gen);
            if (prec < 0) {
                same = false;
                break;
            }
            ++taken;
            BP* tb = rec_buf(prec);
            pbs[i - top] = tb;
            same = nix_separator_current(tb->bfr, plan[i - top]);
        }
        if (!same) {
            while (taken--) upd_pop_release();
            return false;
        }
    }
    uint8_t* img = bp->bfr;
    kill_freeval(img, node, next);
    nix_delete_nodes(img, node, next);
    changed(bp);
    for (int i = depth - 1; i >= top && node == 0; --i) {
        nix_separator_apply(pbs[i - top]->bfr, plan[i - top], first, flen);
        changed(pbs[i - top]);
    }
    d->glblast = blk;
    d->lastbuf = bp;
    d->lastgen = bp->gen;
    if (node == 0) {
        // The path for the next KILL, its versions read at its release.
        memo.d = d;
        memo.sealed = false;
        memo.epoch = buf_pool_epoch();
        memo.top = d->ptrblk;
        memo.vg = vg_current_num();
        memo.depth = depth;
        std::copy(path, path + depth, memo.lv);
        memo.data = blk;
        memo.klen = flen;
        std::memcpy(memo.key, first, size_t(flen));
    }
    ++(node == 0 ? gkill_first_nodes : gkill_lone_nodes);
    return true;
}

// Reads the versions of the remembered path once its blocks are released
// (a changed buffer's release raises its version).
void memo_seal() {
    if (!memo.d || memo.sealed) return;
    for (int i = 0; i < memo.depth; ++i) memo.lv[i].ver = version_of(memo.lv[i].bp);
    memo.sealed = true;
}

// A path whose KILL ended before its release (an error) is not sealed by
// a later one, whose changes its versions would then take in.
void memo_drop_unsealed() {
    if (!memo.sealed) memo.d = nullptr;
}

}  // namespace

void gxfree() {
    static const char text[] = "\n\rgxfree(): not implemented.";
    try {
        if (db_svc.console_text) db_svc.console_text(text, sizeof text - 1);
    } catch (const MError&) {
        // A trace line that cannot be written is dropped.
    }
}

int gbl_kill() {
    naked_ind* d = db_cur->curnaked;
    memo_drop_unsealed();
    if (d->sysnum) {
        // Another system: the KILL travels as a request.
        if (d->grtype != 0 || d->namelen == 0) db_fail(db_status::no_system);
        net_gref_request(GOP_KILL, nullptr, 0, nullptr);
        return 0;
    }
    if (d->grtype != 0) {
        // A routine-directory reference deletes the routine.
        blk_relheld();
        if (!gkill_routine_hook) db_fail(db_status::protection);
        gkill_routine_hook(d);
        return 0;
    }
    bool whole = d->len == d->namelen;
    if (whole && (d->dirflgs[0] & DA_NOKILL)) db_fail(db_status::protection);
    if (d->flags & NF_REMOTE_UCI) {
        // A group mounted from another system: that system kills the nodes.
        net_vg_update(GOP_KILL, nullptr, 0);
        return 0;
    }
    vg_rec* vg = gref_vg(d);
    int vgn = (d->ucinum >> 5) & 31;
    if (!vg || !(vg->access & VGA_WRITE) || (vg->access & VGA_WRITE_SUSP)) vol_waitwrite(vgn);
    if (d->grprot < 3) gref_access(d, 3);
    job_dirty_count = 0;
    VgScope scope(d);
    {
        update_section section(vgn, BIJK_KILL);
        PathGuard guard;
        // The KILL goes to the logical journal before any block changes.
        if (gbl_journaled(d)) jrnl_record_ref(JK_KILL, d, nullptr, 0);
        if (whole) {
            blk_relheld();
            if (gref_resolve(d)) {
                gdir_uncache(reinterpret_cast<const char*>(d->text), d->namelen ? size_t(d->namelen) - 1 : 0,
                             d->ucinum);
                int32_t root = d->uciptr ? int32_t(d->uciptr->gdir_root) : 0;
                gref_forget(d->ptrblk);
                kill_tree(root, BT_GDIR, d->text, d->namelen);
                d->ptrblk = 0;
                d->ptrbuf = nullptr;
                d->lastbuf = nullptr;
            }
        } else if (gtree_top(d) && !kill_single_node(d)) {
            kill_tree(d->ptrblk, BT_PTR, d->text, d->len);
        }
        blk_relheld();
        memo_seal();
    }
    if (job_dirty_count && bpool.dirty >= bpool.quarter) buf_writeback(vgn);
    return d->replset;
}

}  // namespace zvk
