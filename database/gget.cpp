// Global fetch and $DATA: the remembered data block first, then a descent.
#include "database/gget.h"

#include <cstring>

#include "database/block.h"
#include "database/gref.h"
#include "database/gset.h"
#include "database/gtree.h"
#include "database/nodeindex.h"
#include "database/search.h"
#include "database/volume.h"
#include "base/errors.h"
#include "database/database.h"
#include "database/network.h"
#include "base/stringstack.h"

namespace zvk {

namespace {

void absent(mval* out) {
    if (db_cur->jobopts & 0x4000) out->set_str(stap, 0, 0);
    else out->set_none();
}

// The data block the key belongs in, found by a descent from the root and
// remembered as the reference's last block; null when the global does not
// exist.
BP* descend_to_data(naked_ind* d) {
    gtree_read_checks(d);
    int32_t blk = gtree_descend(d);
    if (!blk) return nullptr;
    BP* bp = buf_look(blk, BT_DATA);
    d->glblast = blk;
    d->lastbuf = bp;
    d->lastgen = bp->gen;
    return bp;
}

// The data block for the key: the remembered one when the search ends
// inside it (not at its start), else the one found by a descent.  Null
// when the global does not exist.  The search results are those of the
// block returned; *pos_out is the position.
BP* locate(naked_ind* d, int* pos_out) {
    // The block of the last access: the search there (a bisection of its
    // node index once it has one) also tells when the key lies outside it.
    if (buf_is(d->lastbuf, d->lastgen, d->glblast)) {
        int pos = blk_find_data(d->lastbuf->bfr, d->text, d->len);
        if (blk_found == kFoundExact || (blk_found == kFoundAfter && pos != 0)) {
            *pos_out = pos;
            return d->lastbuf;
        }
    }
    BP* bp = descend_to_data(d);
    if (bp) *pos_out = blk_find_data(bp->bfr, d->text, d->len);
    return bp;
}

// The data block for a fetch of the key and in *pos_out the position of
// its value, or kLookAbsent when the key has no node: the remembered block
// when the key lies within its keys, else the one found by a descent.
// While scattered fetches keep missing the remembered block
// (last_block_tried), it is searched only now and then.  Asking its node
// index first whether the key lies within it (as a SET does, whose try
// of another block costs more) would cost a fetch that misses about as
// much as the search, and such a fetch rarely lands there.
BP* locate_value(naked_ind* d, int* pos_out) {
    if (buf_is(d->lastbuf, d->lastgen, d->glblast) && last_block_tried(d)) {
        int pos = blk_lookup_data(d->lastbuf->bfr, d->text, d->len);
        last_block_result(d, pos != kLookOutside);
        if (pos != kLookOutside) {
            *pos_out = pos;
            return d->lastbuf;
        }
    }
    BP* bp = descend_to_data(d);
    if (!bp) return nullptr;
    int pos = blk_lookup_data(bp->bfr, d->text, d->len);
    *pos_out = pos < 0 ? kLookAbsent : pos;
    return bp;
}

// Whether the first node of the right sibling of a data block begins with
// the whole key.
bool sibling_descends(naked_ind* d, const uint8_t* img) {
    int32_t right = blk_right(img);
    if (!right) return false;
    BP* sb = buf_look(right, BT_DATA);
    blk_find_data(sb->bfr, d->text, d->len);
    return blk_found != kFoundExact && blk_node == 0 && blk_extra >= d->len;
}

int get_here(naked_ind* d, mval* out);
int data_here(naked_ind* d);

}  // namespace

int gbl_get(mval* out) {
    naked_ind* d = db_cur->curnaked;
    if (d->sysnum) {
        if (net_gref_request(GOP_FETCH, nullptr, 0, out)) absent(out);
        return 0;
    }
    if (d->flags & NF_REMOTE_UCI)
        return net_vg_read((d->ucinum >> 5) & 31, d->text, &d->len, &d->nkdlen, [&] { return get_here(d, out); });
    return get_here(d, out);
}

namespace {

// The fetch on this system's blocks (or the copies of a mounted group's).
int get_here(naked_ind* d, mval* out) {
    if (d->namelen == 0 || d->grtype != 0) {
        absent(out);
        return 0;
    }
    VgScope scope(d);
    int pos;
    BP* bp = locate_value(d, &pos);
    if (!bp || pos < 0) {
        absent(out);
        return 0;
    }
    const uint8_t* v = bp->bfr + pos;
    int size = dval_size(v);
    if (size > 0 && pos + size > blk_used(bp->bfr)) db_fail(db_status::structure_damaged, bp->blk);
    switch (v[0]) {
    case DV_STR:
    case DV_STR2: {
        int n = v[0] == DV_STR ? v[1] : 256 + v[1];
        if (db_cur->netstate & 0x0200) {
            out->set_str(stap, uint16_t(n), 0);
            return pos + 2;
        }
        stap_need(size_t(n) + 511);
        char* dst = stap_push(size_t(n));
        if (n <= 16 && pos + 2 + 16 <= kBlkSize) {
            // A short value as sixteen bytes, which the image and the
            // room made above hold: two moves instead of a library call.
            std::memcpy(dst, v + 2, 16);
        } else {
            std::memcpy(dst, v + 2, size_t(n));
        }
        out->set_str(dst, uint16_t(n), 0);
        return 0;
    }
    case DV_INT: out->set_int(int32_t(load_u32le(v + 1))); return 0;
    case DV_DEC: {
        mreal r;
        r.hi = load_u32be(v + 1);
        r.lo = load_u32be(v + 5);
        out->set_dec(r);
        return 0;
    }
    case DV_NONE: absent(out); return 0;
    case DV_LONG:
        if (db_cur->netstate & 0x0200)
            db_fail(db_status::remote_long_value, load_u16be(v + 1));
        lval_read(v, out);
        return 0;
    default: db_fail(db_status::bad_stored_value);
    }
}

}  // namespace

int gbl_data() {
    naked_ind* d = db_cur->curnaked;
    if (d->sysnum && d->grtype == 0) {
        mval r;
        net_gref_request(GOP_DATA, nullptr, 0, &r);
        int v = 0;
        for (uint16_t i = 0; i < r.len && i < 3; ++i) v = v * 10 + (r.str[i] - '0');
        return v == 1 || v == 10 || v == 11 ? v : 0;
    }
    if (d->sysnum) db_fail(db_status::no_system);
    if (d->flags & NF_REMOTE_UCI)
        return net_vg_read((d->ucinum >> 5) & 31, d->text, &d->len, &d->nkdlen, [&] { return data_here(d); });
    return data_here(d);
}

namespace {

int data_here(naked_ind* d) {
    if (d->grtype != 0) {
        int vgn = (d->ucinum >> 5) & 31;
        vg_rec* vg = vg_tab[vgn];
        if (!vg || !(vg->access & VGA_READ) || (vg->access & VGA_READ_SUSP)) vol_waitread(vgn);
        if (d->len == 0 || !d->uciptr) return 0;
        if (d->grtype == 2) return dir_lookup(int32_t(d->uciptr->rdir_root), BT_RDIR, d->text, d->len);
        return gdir_find(reinterpret_cast<const char*>(d->text), d->len, d->ucinum) ? 1 : 0;
    }
    VgScope scope(d);
    int pos;
    BP* bp = locate(d, &pos);
    if (!bp) return 0;
    const uint8_t* img = bp->bfr;
    int klen = d->len;
    if (blk_found == kFoundExact) {
        int size = dval_size(img + pos);
        if (size < 0) db_fail_detail(db_status::internal, 5501, img[pos]);
        int result = img[pos] == DV_NONE ? 0 : 1;
        int next = pos + size;
        if (next < blk_used(img)) {
            if (img[next] == klen) result += 10;
        } else if (sibling_descends(d, img)) {
            result += 10;
        }
        return result;
    }
    if (blk_found == kFoundAfter) {
        int p = blk_node == 0 ? 0 : img[blk_node];
        int shared = p == blk_prefix ? blk_prefix + blk_extra : p;
        return shared == klen ? 10 : 0;
    }
    return sibling_descends(d, img) ? 10 : 0;
}

}  // namespace

}  // namespace zvk
