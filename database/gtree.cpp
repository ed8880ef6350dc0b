// Helpers shared by the global operations.
#include "database/gtree.h"

#include "database/block.h"
#include "database/search.h"
#include "database/volume.h"
#include "base/errors.h"
#include "database/database.h"

namespace zvk {

VgScope::VgScope(const naked_ind* d) : saved_(db_cur->ucivol), group_((d->ucinum >> 5) & 31) {
    db_cur->ucivol = uint16_t((group_ << 5) | (saved_ & 31));
}

VgScope::~VgScope() { db_cur->ucivol = saved_; }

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

int32_t gtree_descend(naked_ind* d) { return gtree_descend(d, d->text, d->len); }

int32_t gtree_descend(naked_ind* d, const uint8_t* key, int klen) {
    BP* bp = gtree_top(d);
    if (!bp) return 0;
    for (int depth = 0; depth < kMaxDepth; ++depth) {
        const uint8_t* img = bp->bfr;
        int pos = blk_find_ptr(img, key, klen);
        int32_t child = blk_child(img, pos);
        if (blk_is_bottom(img)) return child;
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
    if (d->flags & NF_REMOTE_UCI) db_fail(db_status::no_system);
}

bool gbl_journaled(const naked_ind* d) {
    uint16_t f = db_cur->flags;
    if (f & JF_NO_JRNL) return false;
    if (d->dirflgs[0] & DA_JRNL) return true;
    if (d->uciptr && (d->uciptr->flags & 0x80) && !(d->dirflgs[0] & DA_NOJRNL)) return true;
    return (f & JF_JRNL_ALL) != 0;
}

}  // namespace zvk
