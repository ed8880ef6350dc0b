// Global SET: the store into a data block, index inserts, splits, root
// growth, global creation and long values.
//
// Blocks taken for an update are held in the job's update path; a record's
// `prev` names the record of the parent level, so a split can post the new
// block's first key one level up.  Every keyed block stays at or below 1011
// bytes of data.
#include "database/gset.h"
#include "database/jrnl.h"

#include <algorithm>
#include <cstring>

#include "database/bij.h"
#include "database/block.h"
#include "database/cache.h"
#include "database/gref.h"
#include "database/gtree.h"
#include "database/mapblock.h"
#include "database/nodeindex.h"
#include "database/search.h"
#include "database/updundo.h"
#include "database/volume.h"
#include "base/errors.h"
#include "database/database.h"
#include "database/network.h"
#include "base/stringstack.h"
#include "base/values.h"

namespace zvk {

namespace {

// Stores a value under the current descriptor's key, trying the cheapest route first. gbl_set
// tries the data block of the last access, then a descent that holds only the data block, and, as
// long as blk_setval returns 1, descents that hold the whole path. Only the held path lets
// blk_setval split blocks or store long values. blk_split and new_sibling make a right neighbour,
// and blk_insert_dirkey posts its first key one level up, where the insert may split or grow that
// level in turn. Long values lie in block chains, and the data block keeps just their block list.
inline int uci_no(const naked_ind* d) { return d->ucinum & 31; }
inline void changed(BP* bp) { bp->flags |= BF_CHANGED; }
inline BP* rec_buf(int rec) { return upd_at(rec)->buf; }

// The value bytes of a string shorter than 512 bytes.
int short_value(const char* p, int n, uint8_t* out) {
    // Type and count byte share the length: 300 bytes give DV_STR2 with count 44, while 255 bytes
    // still give DV_STR with count 255.
    out[0] = n <= 255 ? DV_STR : DV_STR2;
    out[1] = uint8_t(n <= 255 ? n : n - 256);
    if (n) std::memcpy(out + 2, p, size_t(n));
    return n + 2;
}

// A data block now holds a long value: it becomes 67 and the bottom
// pointer block above it 66 (when it was exactly 2).
void mark_long(int rec, BP* bp) {
    bp->bfr[kTrType] = uint8_t(bp->bfr[kTrType] | kLongMark);
    bp->type = bp->bfr[kTrType];
    // A block held outside the update path has no known parent. gbl_set passes SV_LONG only
    // together with a record, so a long value does not end here.
    if (rec < 0) return;
    int parent = upd_at(rec)->prev;
    if (parent < 0) return;
    BP* pb = rec_buf(parent);
    if (pb->bfr[kTrType] == BT_PTR) {
        pb->bfr[kTrType] = BT_PTR_LONG;
        pb->type = BT_PTR_LONG;
        changed(pb);
    }
}

// True when an index block holds a node whose value points at blk.
bool holds_pointer(const uint8_t* img, int32_t blk) {
    NodeWalk w(img);
    while (w.step())
        if (get_ptr3(img + w.vpos) == blk) return true;
    return false;
}

// After an index block (record a) was split into a and b, each record
// whose parent was a or b hangs from the half that points at its block.
void fix_parents(int a, int b) {
    // Must run after the new entry is stored, because the new child is recognised by its pointer.
    // A child whose pointer is not in b is given to a without a search there.
    const uint8_t* bi = rec_buf(b)->bfr;
    int n = upd_count();
    for (int r = 0; r < n; ++r) {
        upd_rec* u = upd_at(r);
        if (r == a || r == b || !u->buf || (u->prev != a && u->prev != b)) continue;
        u->prev = int16_t(holds_pointer(bi, u->buf->blk) ? b : a);
    }
}

// The first key of a block (its first node has prefix 0).
int first_key(const uint8_t* img, uint8_t* key) {
    // With prefix 0 the stored suffix, s bytes from offset 2, is the whole key.
    int s = img[1];
    std::memcpy(key, img + 2, size_t(s));
    return s;
}

// A new right sibling that holds only one node; returns its record.  The
// old block is the one of record rec.  Data blocks taken from the reserve
// area are given back at once with <DKRES>.
int new_sibling(int rec, const uint8_t* key, int klen, const uint8_t* val, int vlen) {
    naked_ind* d = db_cur->curnaked;
    BP* ob = rec_buf(rec);
    uint8_t* oi = ob->bfr;
    bool data = blk_bare_type(oi) == BT_DATA;
    bool reserve_before = db_cur->in_reserve;
    // A data sibling starts as plain BT_DATA even beside a block marked long, since it holds only
    // the new node; blk_setval marks it afterwards if that value is long. An index sibling keeps
    // the full type.
    BP* nb = blk_alloc(data ? int(BT_DATA) : int(blk_type(oi)), 0, uci_no(d));
    // Applies only when this very allocation entered the reserve. The old block has not been
    // changed yet, so giving the new one back is enough.
    if (data && !reserve_before && (db_cur->in_reserve)) {
        blk_free(nb->blk, nb);
        db_fail(db_status::reserve_used, 0);
    }
    int nrec = upd_push(nb, upd_at(rec)->prev);
    uint8_t* ni = nb->bfr;
    ni[kTrFlags] = oi[kTrFlags];
    // The old right link is copied before it is overwritten below: A to C becomes A to B to C.
    blk_set_right(ni, blk_right(oi));
    NodeWriter w(ni);
    w.put(key, klen, val, vlen);
    blk_set_used(ni, w.pos);
    blk_set_right(oi, nb->blk);
    changed(nb);
    changed(ob);
    upd_at(rec)->next = int16_t(nrec);
    return nrec;
}

// The value of a short or long string, written to val; returns its size.
int make_value(const char* p, int n, uint8_t* val, int32_t oldfirst) {
    if (n < kLongMin) return short_value(p, n, val);
    lval_write(p, n, val, oldfirst);
    return dval_slot(n);
}

}  // namespace

// ---- data blocks ----------------------------------------------------------------

int blk_setval(int rec, BP* bp, const char* p, int n, int mode) {
    naked_ind* d = db_cur->curnaked;
    uint8_t* img = bp->bfr;
    const uint8_t* key = d->text;
    int klen = d->len;
    bool lng = n >= kLongMin;
    // gbl_set answers this 1 with a descent that holds the full path and allows long values.
    if (lng && !(mode & SV_LONG)) return 1;
    int size = dval_slot(n);
    int used = blk_used(img);
    int room = kBlkKeyedMax - used;
    int pos = blk_find_data(img, key, klen);
    // The search leaves its results in shared variables. They are copied at once, because index
    // inserts and the recursive calls below search again.
    int found = blk_found, prefix = blk_prefix, extra = blk_extra, node = blk_node;
    uint8_t val[kLongMin + 8];

    if (found == kFoundExact) {
        int old = dval_size(img + pos);
        if (old < 0) db_fail_detail(db_status::internal, 5704, img[pos]);
        if (pos + old > used) db_fail(db_status::structure_damaged, bp->blk);
        // The old value's bytes count as free space: with 1000 bytes used, room is 11, and a
        // 40-byte value can be replaced in place by one of up to 51 bytes.
        if (size > room + old) {
            if (!(mode & SV_SPLIT)) return 1;
            int nrec = blk_split(rec, node, true);
            if (nrec < 0) db_fail_detail(db_status::internal, 5707);
            blk_insert_dirkey(rec, nrec);
            // After the split, blk_used(img) is the split offset. With a split at 480, a node at
            // 480 has become the first node of the new block.
            int target = node >= blk_used(img) ? nrec : rec;
            return blk_setval(target, rec_buf(target), p, n, mode & ~SV_SPLIT) == 0 ? 0 : 1;
        }
        bool oldlong = img[pos] == DV_LONG;
        int32_t oldfirst = oldlong ? get_ptr3(img + pos + 4) : 0;
        // A short value replacing a long one frees the chain here. When both are long, the first
        // old block is passed on instead, so that lval_write reuses the chain.
        if (oldlong && !lng) lval_free(img + pos);
        int vlen = make_value(p, n, val, oldlong ? oldfirst : 0);
        // The node index is fetched while the image is unchanged and adjusted after the bytes have
        // moved, so that it keeps matching the block.
        const node_index* x = lng ? nullptr : nix_peek(img, nix_kind::data);
        // The nodes behind must move before the value is written, or a longer value would
        // overwrite them: growing from 5 to 9 bytes shifts them up by 4.
        std::memmove(img + pos + vlen, img + pos + old, size_t(used - (pos + old)));
        std::memcpy(img + pos, val, size_t(vlen));
        blk_set_used(img, used + vlen - old);
        if (x) nix_resized(img, x, nix_node_at(x, node), vlen - old);
        if (lng) mark_long(rec, bp);
        changed(bp);
        return 0;
    }

    if (found == kFoundEnd) {
        // A key past the last node may belong to the right neighbour. Only a fresh descent proves
        // that this is its block.
        if (!(mode & SV_FRESH) && blk_right(img) != 0) return -1;
        // Two header bytes, the key without its shared prefix, and the value: a 10-byte key
        // sharing 6 bytes with its predecessor, with a 5-byte value slot, needs 2 + 4 + 5 = 11
        // bytes.
        int need = 2 + klen - prefix + size;
        if (need <= room) {
            int vlen = make_value(p, n, val, 0);
            const node_index* x = lng ? nullptr : nix_peek(img, nix_kind::data);
            blk_insert_node(img, used, prefix, 0, key, klen, val, vlen);
            if (x) nix_inserted(img, x, x->count, used, 2 + klen - prefix + vlen, 0, key, klen);
            if (lng) mark_long(rec, bp);
            changed(bp);
            return 0;
        }
        if (!(mode & SV_SPLIT)) return 1;
        int nrec = blk_right(img) == 0 ? -1 : blk_split(rec, used, false);
        if (nrec < 0) {
            // The rightmost block (or one that cannot be split) gets a new
            // right sibling holding only the new node: ascending loads fill
            // every block.
            int vlen = make_value(p, n, val, 0);
            nrec = new_sibling(rec, key, klen, val, vlen);
            if (lng) mark_long(nrec, rec_buf(nrec));
            blk_insert_dirkey(rec, nrec);
            return 0;
        }
        blk_insert_dirkey(rec, nrec);
        return blk_setval(nrec, rec_buf(nrec), p, n, mode & ~SV_SPLIT) == 0 ? 0 : 1;
    }

    // A greater key lies at pos.
    if (pos == 0 && !(mode & SV_FRESH)) return -1;
    // `extra` is what the following node's stored key shrinks by, because it shares more with the
    // new key than with its old predecessor. An 11-byte node with extra 3 therefore costs 8.
    int need = size + 2 + klen - prefix - extra;
    if (need > room) {
        if (!(mode & SV_SPLIT)) return 1;
        int nrec = blk_split(rec, pos, false);
        if (nrec < 0) db_fail_detail(db_status::internal, 5708);
        blk_insert_dirkey(rec, nrec);
        // An insertion exactly at the split offset stays left as the last node, because its key is
        // below the right block's first key, which the parent already holds. An existing node at
        // that offset has moved right, hence >= in the exact case.
        int target = pos > blk_used(img) ? nrec : rec;
        return blk_setval(target, rec_buf(target), p, n, mode & ~SV_SPLIT) == 0 ? 0 : 1;
    }
    int vlen = make_value(p, n, val, 0);
    const node_index* x = lng ? nullptr : nix_peek(img, nix_kind::data);
    blk_insert_node(img, pos, prefix, extra, key, klen, val, vlen);
    if (x) nix_inserted(img, x, nix_node_at(x, pos), pos, 2 + klen - prefix + vlen, extra, key, klen);
    if (lng) mark_long(rec, bp);
    changed(bp);
    return 0;
}

// ---- index blocks ----------------------------------------------------------------------

namespace {

// Inserts into the block of record rec when the entry fits; false when not.
bool insert_fits(int rec, const uint8_t* key, int klen, const uint8_t* val, int vlen, int* pos_out,
                 int* found_out) {
    BP* bp = rec_buf(rec);
    uint8_t* img = bp->bfr;
    bool ptr = blk_bare_type(img) != BT_GDIR && blk_bare_type(img) != BT_RDIR;
    int pos = ptr ? blk_find_ptr(img, key, klen) : blk_find_entry(img, key, klen);
    // A key may stand only once in an index block, so an exact match is an internal error.
    if (blk_found == kFoundExact) db_fail_detail(db_status::internal, 5703);
    int extra = blk_found == kFoundAfter ? blk_extra : 0;
    *pos_out = pos;
    *found_out = blk_found;
    int need = 2 + vlen + klen - blk_prefix - extra;
    if (need > kBlkKeyedMax - blk_used(img)) return false;
    blk_insert_node(img, pos, blk_prefix, extra, key, klen, val, vlen);
    changed(bp);
    return true;
}

}  // namespace

void blk_insert(int rec, const uint8_t* key, int klen, int32_t blk) {
    naked_ind* d = db_cur->curnaked;
    const uint8_t* img = rec_buf(rec)->bfr;
    uint8_t val[kDirEntry];
    int vlen = 3;
    put_ptr3(val, blk);
    // Only a bottom directory entry has the long form: 3 pointer bytes, 2 descriptor bytes and 6
    // zero bytes. Pointer blocks and higher directory levels take the bare 3-byte pointer.
    if (blk_bare_type(img) == BT_GDIR && blk_is_bottom(img)) {
        val[kDirAttr] = d->dirflgs[0];
        val[kDirProt] = d->dirflgs[1];
        std::memset(val + 5, 0, 6);
        vlen = kDirEntry;
    }
    int pos, found;
    if (insert_fits(rec, key, klen, val, vlen, &pos, &found)) return;
    if (upd_at(rec)->prev < 0) {
        // A full root has no parent to post to, so its content moves down a level first and the
        // work goes on in the copy. The copy inherits the bottom flag, so val still has the right
        // form.
        rec = blk_growroot(rec);
        if (insert_fits(rec, key, klen, val, vlen, &pos, &found)) return;
    }
    img = rec_buf(rec)->bfr;
    if (blk_right(img) == 0 && found == kFoundEnd) {
        int nrec = new_sibling(rec, key, klen, val, vlen);
        // This may split or grow the levels above. The fix_parents call there, or blk_growroot,
        // then corrects `prev` of the records involved, so `prev` must be read afresh after it.
        blk_insert_dirkey(rec, nrec);
        fix_parents(rec, nrec);
        return;
    }
    int nrec = blk_split(rec, pos, false);
    if (nrec < 0) db_fail_detail(db_status::internal, found == kFoundEnd ? 5706 : 5705);
    blk_insert_dirkey(rec, nrec);
    int target = pos > blk_used(img) ? nrec : rec;
    if (!insert_fits(target, key, klen, val, vlen, &pos, &found)) db_fail_detail(db_status::internal, 5705);
    fix_parents(rec, nrec);
}

void blk_insert_dirkey(int rec, int newrec) {
    int parent = upd_at(rec)->prev;
    // blk_insert grows a full root before it splits, so a record without a parent is an internal
    // error here.
    if (parent < 0) db_fail_detail(db_status::internal, 5705);
    uint8_t key[kMaxKey + 1];
    BP* nb = rec_buf(newrec);
    int klen = first_key(nb->bfr, key);
    blk_insert(parent, key, klen, nb->blk);
}

int blk_split(int rec, int ins_off, bool found) {
    naked_ind* d = db_cur->curnaked;
    BP* ob = rec_buf(rec);
    uint8_t* oi = ob->bfr;
    uint8_t type = blk_type(oi);
    uint8_t bare = type & kTypeMask;
    if (bare != BT_GDIR && bare != BT_PTR && bare != BT_DATA && bare != BT_RDIR) db_fail_detail(db_status::internal, 5701, type);
    stap_need(256);
    int used = blk_used(oi);
    int mid = used / 2;
    NodeWalk w(oi);
    int span = -1, span_next = -1;
    // Finds the first node that ends past the middle; span is its offset and span_next its end.
    while (w.step()) {
        span = w.pos;
        span_next = w.next;
        if (w.next > mid) break;
    }
    if (w.bad || span < 0) db_fail_detail(db_status::internal, 5702, blk_own(oi));
    int split;
    // The last node is the one that crosses the middle. If it is also the first, nothing can be
    // split; if the new key goes behind it, -1 lets blk_setval open a new sibling instead.
    if (span_next >= used) {
        if (span == 0) return -1;
        if (ins_off > span && (bare != BT_DATA || !found)) return -1;
        split = span;
    } else {
        // The crossing node goes to the half that does not get the new key. With a node from 480
        // to 530, an insertion at 480 or before splits at 480, and one at 530 or later splits at
        // 530. The left half must keep at least one node, so offset 0 is not used.
        split = ins_off <= span ? span : span_next;
        if (split == 0) split = span_next;
    }
    // A second walk rebuilds the full key of the split node: stored keys leave out the prefix
    // shared with their predecessor, and the first node of a block must have prefix 0.
    NodeWalk at(oi);
    while (at.step() && at.pos != split) {
    }
    bool reserve_before = db_cur->in_reserve;
    BP* nb = blk_alloc(type, 0, uci_no(d));
    if (bare == BT_DATA && !reserve_before && (db_cur->in_reserve)) {
        blk_free(nb->blk, nb);
        db_fail(db_status::reserve_used, 0);
    }
    int nrec = upd_push(nb, upd_at(rec)->prev);
    uint8_t* ni = nb->bfr;
    ni[kTrFlags] = oi[kTrFlags];
    blk_set_right(ni, blk_right(oi));
    NodeWriter nw(ni);
    nw.put(at.key, at.klen, oi + at.vpos, at.vsize);
    int rest = used - at.next;
    // The nodes behind it are copied unchanged, since their prefixes refer to the key before them,
    // which is the same in the new block.
    std::memcpy(ni + nw.pos, oi + at.next, size_t(rest));
    blk_set_used(ni, nw.pos + rest);
    blk_set_used(oi, split);
    blk_set_right(oi, nb->blk);
    changed(nb);
    changed(ob);
    upd_at(rec)->next = int16_t(nrec);
    return nrec;
}

int blk_growroot(int rec) {
    naked_ind* d = db_cur->curnaked;
    BP* rb = rec_buf(rec);
    uint8_t* ri = rb->bfr;
    uint8_t type = blk_type(ri);
    BP* nb = blk_alloc(type, 0, uci_no(d));
    uint8_t* ni = nb->bfr;
    int used = blk_used(ri);
    std::memcpy(ni, ri, size_t(used));
    ni[kTrFlags] = ri[kTrFlags];
    blk_set_used(ni, used);
    blk_set_right(ni, 0);
    int s = ri[1];
    put_ptr3(ri + 2 + s, nb->blk);
    // The root keeps its first key in place and only gets a new pointer behind it: with a 4-byte
    // key it shrinks to 2 + 4 + 3 = 9 bytes.
    blk_set_used(ri, 2 + s + 3);
    ri[kTrFlags] = uint8_t(ri[kTrFlags] & ~kBottom);
    // The long mark belongs to the bottom pointer block, which is now the new block, allocated
    // with the marked type.
    if (type == BT_PTR_LONG) {
        ri[kTrType] = BT_PTR;
        rb->type = BT_PTR;
    }
    changed(rb);
    changed(nb);
    int nrec = upd_push(nb, rec);
    int n = upd_count();
    // Records that hung from the root now hang from the copy. The copy's own record is left out,
    // or it would become its own parent.
    for (int r = 0; r < n; ++r)
        if (r != nrec && upd_at(r)->prev == rec) upd_at(r)->prev = int16_t(nrec);
    return nrec;
}

// ---- creating a global ------------------------------------------------------------------

int32_t gbl_create(naked_ind* d) {
    int u = uci_no(d);
    BP* db = blk_alloc(BT_DATA, 0, u);
    int drec = upd_push(db, -1);
    BP* pb = blk_alloc(BT_PTR, 0, u);
    int prec = upd_push(pb, -1);
    // The data block was pushed first, so its parent record is known only now.
    upd_at(drec)->prev = int16_t(prec);
    const uint8_t none = DV_NONE;
    NodeWriter dw(db->bfr);
    // The bare global name gets a node with DV_NONE, and the pointer block the same key, so that
    // both blocks have a first key before a value is stored.
    dw.put(d->text, d->namelen, &none, 1);
    blk_set_used(db->bfr, dw.pos);
    uint8_t ptr[3];
    put_ptr3(ptr, db->blk);
    pb->bfr[kTrFlags] = kBottom;
    NodeWriter pw(pb->bfr);
    pw.put(d->text, d->namelen, ptr, 3);
    blk_set_used(pb->bfr, pw.pos);
    changed(db);
    changed(pb);
    d->glblast = db->blk;
    d->lastbuf = db;
    d->lastgen = db->gen;
    // gbl_set_locate reads ptrblk after this call to find the new top block.
    d->ptrblk = pb->blk;
    d->ptrbuf = pb;
    d->ptrgen = pb->gen;
    d->grplace = 0;
    return pb->blk;
}

void gbl_set_locate() {
    naked_ind* d = db_cur->curnaked;
    uci_entry* ue = d->uciptr;
    if (!ue || !ue->gdir_root) db_fail(db_status::no_uci);
    int rec = -1;
    int32_t blk = int32_t(ue->gdir_root);
    int pos = 0;
    for (int depth = 0;; ++depth) {
        // The depth limit stops the descent when damaged pointers lead in a circle.
        if (depth >= kMaxDepth) db_fail(db_status::structure_damaged, blk);
        BP* bp = buf_get(blk, BT_GDIR, 2);
        rec = upd_push(bp, rec);
        pos = blk_find_entry(bp->bfr, d->text, d->namelen);
        if (blk_is_bottom(bp->bfr)) break;
        blk = blk_child(bp->bfr, pos);
    }
    // blk_found still holds the result of the search in the bottom directory block, the last one
    // made.
    if (blk_found == kFoundExact) {
        const uint8_t* e = rec_buf(rec)->bfr + pos;
        d->ptrblk = get_ptr3(e + kDirTop);
        d->dirflgs[0] = e[kDirAttr];
        d->dirflgs[1] = e[kDirProt];
        d->grplace = get_ptr3(e + kDirPlace);
    } else {
        // The tree is built before its directory entry, because the entry needs the number of the
        // top block.
        int32_t top = gbl_create(d);
        blk_insert(rec, d->text, d->namelen, top);
    }
    blk_relheld();
    BP* top = buf_look(d->ptrblk, BT_PTR);
    d->ptrbuf = top;
    d->ptrgen = top->gen;
}

// ---- long values ----------------------------------------------------------------------

void lval_write(const char* p, int n, uint8_t* out, int32_t oldfirst) {
    naked_ind* d = db_cur->curnaked;
    int u = uci_no(d);
    int m = lval_blocks(n);
    out[0] = DV_LONG;
    store_u16be(out + 1, uint16_t(n));   // a value's length is an mval's 16-bit length
    out[3] = uint8_t(m);
    int32_t old = oldfirst;
    // Hands out the blocks of the old chain first, then new ones. `old` moves on before the caller
    // rewrites the block's right link, or the rest of the old chain would be lost.
    auto take = [&](HeldBuf& h) {
        if (old) {
            h.bp = buf_get(old, BT_LONG, 2);
            old = blk_right(h.bp->bfr);
        } else {
            h.bp = blk_alloc(BT_LONG, 0, u);
        }
    };
    HeldBuf cur;
    take(cur);
    for (int i = 0; i < m; ++i) {
        uint8_t* img = cur.bp->bfr;
        // Every piece but the last is full: a value of 2 * kLongPiece + 10 bytes ends with a piece
        // of 10.
        int piece = std::min(kLongPiece, n - i * kLongPiece);
        std::memcpy(img, p + size_t(i) * kLongPiece, size_t(piece));
        // Clears what a reused block may still hold behind a shorter piece.
        std::memset(img + piece, 0, size_t(kLongPiece - piece));
        blk_set_used(img, piece);
        put_ptr3(out + 4 + 3 * i, cur.bp->blk);
        if (i + 1 < m) {
            // The next block is taken while the current one is still held, because its number goes
            // into the current block's right link.
            HeldBuf next;
            take(next);
            blk_set_right(img, next.bp->blk);
            changed(cur.bp);
            buf_release(cur.release());
            cur.bp = next.release();
        } else {
            blk_set_right(img, 0);
            changed(cur.bp);
        }
    }
    buf_release(cur.release());
    // A shorter value leaves blocks over: with 5 old blocks and 3 needed, the last two are freed
    // here. Each link is read before its block is freed.
    while (old) {
        int32_t next = blk_right(buf_look(old, BT_LONG)->bfr);
        blk_free(old, nullptr);
        old = next;
    }
}

void lval_read(const uint8_t* v, mval* out) {
    int n = load_u16be(v + 1);
    int m = v[3];
    if (m == 0) db_fail(db_status::long_value_damaged, n);
    // The list is copied first: reading the chain may reuse the buffer
    // of the data block that holds it.
    uint8_t list[3 * 255];
    std::memcpy(list, v + 4, size_t(3 * m));
    char* dst = stap_push(size_t(n));
    int got = 0;
    int32_t right = 0;
    for (int i = 0; i < m; ++i) {
        int32_t blk = get_ptr3(list + 3 * i);
        // List and chain must agree: the right link of each block has to name the next block in
        // the list.
        if (i > 0 && right != blk) db_fail(db_status::long_value_damaged, n);
        BP* bp = buf_look(blk, BT_LONG);
        int piece = blk_used(bp->bfr);
        // Checked before the copy, because dst has room for n bytes only.
        if (piece > kLongPiece || got + piece > n) db_fail(db_status::long_value_damaged, n);
        std::memcpy(dst + got, bp->bfr, size_t(piece));
        got += piece;
        right = blk_right(bp->bfr);
    }
    // The pieces must add up to exactly n, and the last listed block must end the chain.
    if (got != n || right != 0) db_fail(db_status::long_value_damaged, n);
    out->set_str(dst, uint16_t(n), 0);
}

void lval_free(const uint8_t* v) {
    int m = v[3];
    uint8_t list[3 * 255];
    std::memcpy(list, v + 4, size_t(3 * m));
    // Goes by the list in the value and does not follow the right links.
    for (int i = 0; i < m; ++i) blk_free(get_ptr3(list + 3 * i), nullptr);
}

// ---- SET -------------------------------------------------------------------------------

int gbl_set(const mval* value) {
    naked_ind* d = db_cur->curnaked;
    StapMark mark;
    const char* p;
    int n;
    char num[16];
    switch (value->type) {
    case MV_STR:
        p = value->str;
        n = value->len;
        break;
    case MV_INT:
        n = int(int_to_text(value->u.i, num));
        p = num;
        break;
    case MV_DEC: {
        mval t;
        num_to_str(value, &t);
        p = t.str;
        n = t.len;
        break;
    }
    default: db_fail(db_status::bad_value);
    }
    // Another system: the SET travels as a request.
    if (d->sysnum) {
        // The request goes out before the length limit below is applied, and the 0 returned asks
        // the caller for no replication.
        if (d->namelen == 0 || d->grtype != 0) db_fail(db_status::not_global);
        net_gref_request(GOP_SET, p, size_t(n), nullptr);
        return 0;
    }
    if (uint32_t(n) > db_cur->maxstr) db_fail(db_status::value_too_long, n);
    if (d->namelen == 0 || d->grtype != 0) db_fail(db_status::not_global);
    vg_rec* vg = gref_vg(d);
    // The group number lies above the five UCI bits: ucinum 67 is 2 * 32 + 3, so group 2 and UCI
    // 3.
    int vgn = (d->ucinum >> 5) & 31;
    if (!vg || !(vg->access & VGA_WRITE) || (vg->access & VGA_WRITE_SUSP)) vol_waitwrite(vgn);
    if (d->grprot < 2) gref_access(d, 2);
    // A UCI on a group mounted from another system: that system carries
    // the SET out, and its reply drops the copies of the blocks it changed.
    if (d->flags & NF_REMOTE_UCI) {
        net_vg_update(GOP_SET, p, size_t(n));
        return 0;
    }

    // Cleared so that the flag afterwards tells whether this SET itself entered the reserve.
    db_cur->in_reserve = false;
    job_dirty_count = 0;
    VgScope scope(d);
    {
        update_section section(vgn, BIJK_UPDATE);
        // Declared after the section, so it is destroyed first, also when an error passes through.
        PathGuard guard;
        // The after image goes to the logical journal before any block
        // changes, so a refused record leaves the global as it was.
        if (gbl_journaled(d)) jrnl_record_ref(JK_SET, d, p, n);
        int r = -1;
        // Fast path: the data block of the last access, unless its index
        // shows the key belongs to another block, or, without an index,
        // scattered SETs keep missing it (last_block_tried).
        int where;
        // The order of the tests matters: buf_is confirms that the buffer still holds the block
        // before its bytes are read. Result 1 is accepted only for a block without a right
        // neighbour, and last_block_tried is asked only for result 2.
        if (buf_is(d->lastbuf, d->lastgen, d->glblast) && (where = nix_range(d->lastbuf->bfr, d->text, d->len)) != -1 &&
            (where != 1 || blk_right(d->lastbuf->bfr) == 0) && (where != 2 || last_block_tried(d))) {
            BP* bp = d->lastbuf;
            buf_holdw(bp);
            HeldBuf h(bp);
            if (buf_used_impossible(bp)) db_fail(db_status::structure_damaged, bp->blk);
            bij_prepare(bp);
            // Without mode bits, blk_setval may neither split nor store a long value, and it
            // refuses with -1 a key that may lie in a neighbour.
            r = blk_setval(-1, bp, p, n, 0);
            last_block_result(d, r != -1);
        }
        // A 1 from the fast path means the block was right but lacked room or the value is long. A
        // light descent would fail the same way, so it is skipped.
        if (r == -1) {
            // Descent without holding; the data block alone is taken.
            if (!buf_is(d->ptrbuf, d->ptrgen, d->ptrblk)) gbl_set_locate();
            int32_t blk = gtree_descend(d);
            HeldBuf h(buf_get(blk, BT_DATA, 2));
            d->glblast = blk;
            d->lastbuf = h.bp;
            d->lastgen = h.bp->gen;
            r = blk_setval(-1, h.bp, p, n, SV_FRESH);
        }
        // One pass may not be enough: after a split the chosen half can still be too full for the
        // value, and blk_setval returns 1. The blocks are then released and the next descent
        // splits again.
        for (int attempt = 1; r != 0; ++attempt) {
            if (attempt > 1000) db_fail(db_status::update_too_deep, d->glblast);
            if (!buf_is(d->ptrbuf, d->ptrgen, d->ptrblk)) gbl_set_locate();
            // Descent with every block held for update.
            int rec = -1;
            int32_t blk = d->ptrblk;
            for (int depth = 0;; ++depth) {
                if (depth >= kMaxDepth) db_fail(db_status::structure_damaged, blk);
                BP* bp = buf_get(blk, BT_PTR, 2);
                // Each record names the level above as its parent and the top gets -1, by which
                // blk_insert recognises a root.
                rec = upd_push(bp, rec);
                int pos = blk_find_ptr(bp->bfr, d->text, d->len);
                blk = blk_child(bp->bfr, pos);
                if (blk_is_bottom(bp->bfr)) break;
            }
            BP* db = buf_get(blk, BT_DATA, 2);
            rec = upd_push(db, rec);
            d->glblast = blk;
            d->lastbuf = db;
            d->lastgen = db->gen;
            r = blk_setval(rec, db, p, n, SV_SPLIT | SV_FRESH | SV_LONG);
            blk_relheld();
        }
    }
    // Runs after the update section has closed, and only if this SET dirtied blocks and the pool's
    // dirty count has reached its quarter mark.
    if (job_dirty_count && bpool.dirty >= bpool.quarter) buf_writeback(vgn);
    // Detail 1 means that the value is already stored; detail 0, raised in new_sibling and
    // blk_split, means that a data block was refused.
    if (db_cur->in_reserve) db_fail(db_status::reserve_used, 1);
    // A non-zero result tells the caller which replication set the global names.
    return d->replset;
}

}  // namespace zvk
