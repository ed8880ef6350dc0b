// Helpers shared by the global operations.
#include "database/gtree.h"

#include <cstddef>
#include <cstring>

#include "database/block.h"
#include "database/nodeindex.h"
#include "database/search.h"
#include "database/volume.h"
#include "base/errors.h"
#include "database/database.h"

namespace zvk {

PathGuard::~PathGuard() {
    if (std::uncaught_exceptions() > uncaught_) {
        try {
            blk_relheld();
        } catch (...) {
            // The error already on its way is the one to report.
        }
    }
}

BP* gtree_top(naked_ind* d) {
    if (!buf_is(d->ptrbuf, d->ptrgen, d->ptrblk) && !gref_resolve(d)) return nullptr;
    // The remembered top block skips the cache's check of its used length.
    if (buf_used_impossible(d->ptrbuf)) db_fail(db_status::structure_damaged, d->ptrblk);
    return d->ptrbuf;
}

uint64_t gtree_path_hits;

namespace {

// The pointer-block path of a descriptor's last descent: each block's
// buffer (by pool position), generation, number and image version, top
// first.  While every block of the path is unchanged, each still routes to
// the next the keys it routed, so a key that lies from the bottom block's
// first key to its last (read from the block's node index) takes the same
// path, and the descent starts at the bottom pointer block.  Nothing else
// is kept: a change of any block of the path (a split, a KILL, a read into
// its buffer, a reuse of the buffer) raises its version or generation.
struct path_memo {
    const naked_ind* d = nullptr;  // null: nothing remembered
    uint32_t epoch = 0;
    int32_t top = 0;
    int vg = 0;
    int depth = 0;
    // Descents since the path last served one: while keys keep landing
    // outside it (scattered access), a path is tried only now and then.
    uint32_t misses = 0;
    buf_stamp lv[kMaxDepth];
};

// Three descriptors per job lie 360 bytes apart, so they fall in
// different slots.
path_memo memos[4];

path_memo& memo_of(const naked_ind* d) { return memos[(reinterpret_cast<uintptr_t>(d) / 8) % 4]; }

// After kMemoTries descents in a row that the path did not serve, only
// every kMemoRetry-th descent tries it.
inline constexpr uint32_t kMemoTries = 2;
inline constexpr uint32_t kMemoRetry = 16;

// The bottom pointer block of the remembered path when it serves the key,
// else null.
const uint8_t* memo_bottom(const path_memo& m, const naked_ind* d, int vg, const uint8_t* key, int klen) {
    if (m.d != d || m.depth == 0 || m.epoch != buf_pool_epoch() || m.top != d->ptrblk || m.vg != vg)
        return nullptr;
    for (int i = 0; i < m.depth; ++i)
        if (!buf_unchanged(m.lv[i], vg)) return nullptr;
    const uint8_t* img = bpool.headers[m.lv[m.depth - 1].buf].bfr;
    const node_index* x = nix_peek(img, nix_kind::ptr);
    if (!x || x->count == 0) return nullptr;
    if (key_order(key, klen, x->key(0), x->klen(0)) < 0) return nullptr;
    int last = x->count - 1;
    if (key_order(key, klen, x->key(last), x->klen(last)) > 0) return nullptr;
    return img;
}

}  // namespace

// Accesses in a row whose key lay outside the descriptor's last data block.
uint32_t last_misses[4];

int32_t gtree_descend(naked_ind* d) { return gtree_descend(d, d->text, d->len); }

int32_t gtree_descend(naked_ind* d, const uint8_t* key, int klen) {
    BP* bp = gtree_top(d);
    if (!bp) return 0;
    path_memo& m = memo_of(d);
    int vg = vg_current_num();
    bool tried = m.misses < kMemoTries || m.misses % kMemoRetry == 0;
    if (tried) {
        if (const uint8_t* img = memo_bottom(m, d, vg, key, klen)) {
            ++gtree_path_hits;
            m.misses = 0;
            for (int i = 0; i < m.depth; ++i) buf_touch(&bpool.headers[m.lv[i].buf]);
            return blk_child_for(img, key, klen);
        }
    }
    ++m.misses;
    m.d = nullptr;
    for (int depth = 0; depth < kMaxDepth; ++depth) {
        const uint8_t* img = bp->bfr;
        int32_t child = blk_child_for(img, key, klen);
        m.lv[depth] = buf_stamp_of(bp);
        if (blk_is_bottom(img)) {
            m.d = d;
            m.epoch = buf_pool_epoch();
            m.top = d->ptrblk;
            m.vg = vg;
            m.depth = depth + 1;
            return child;
        }
        bp = buf_look(child, BT_PTR);
    }
    db_fail(db_status::structure_damaged, d->ptrblk);
}

void gtree_read_checks(naked_ind* d) {
    if (d->sysnum) db_fail(db_status::no_system);
    vg_rec* vg = gref_vg(d);
    int vgn = (d->ucinum >> 5) & 31;
    if (!vg || !(vg->access & VGA_READ) || (vg->access & VGA_READ_SUSP)) vol_waitread(vgn);
    if (d->grprot == 0) gref_access(d, 1);
}

bool gbl_journaled(const naked_ind* d) {
    uint16_t f = db_cur->flags;
    if (f & JF_NO_JRNL) return false;
    if (d->dirflgs[0] & DA_JRNL) return true;
    if (d->uciptr && (d->uciptr->flags & 0x80) && !(d->dirflgs[0] & DA_NOJRNL)) return true;
    return (f & JF_JRNL_ALL) != 0;
}

}  // namespace zvk
