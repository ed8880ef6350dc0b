// The before-image journal's control records and the journal calls of the
// cache and the update code, for groups whose journal is off (every group,
// until the journal is built): updates are counted, buffers get their
// backup stamp, and no before image is ever pending.
#include "database/bij.h"

#include "database/backup.h"
#include "database/volume.h"

namespace zvk {

namespace {
bij_ctl ctl_store[VG_COUNT];
bool ctl_made;
}  // namespace

void bij_ctl_init_all() {
    if (ctl_made) return;
    ctl_made = true;
    db_vg_table_init();
    for (int g = 0; g < VG_COUNT; ++g) {
        bij_ctl& c = ctl_store[g];
        c = bij_ctl{};
        c.handle = -1;
        c.bk_state = -1;
        c.group = uint16_t(g);
        for (bp_link& q : c.wq) q.next = q.prev = &q;
        vg_tab[g]->bij = &c;
    }
}

bij_ctl* bij_of(int group) {
    if (group < 0 || group >= VG_COUNT || !ctl_made) return nullptr;
    return &ctl_store[group];
}

bool bij_on(int group) {
    bij_ctl* c = bij_of(group);
    return c && c->handle != -1 && vg_tab[group] && (vg_tab[group]->access & VGA_BIJ);
}

void bij_enter(int group, int kind) {
    (void)kind;
    if (bij_ctl* c = bij_of(group)) {
        ++c->updaters;
        ++c->updates;
        if (kind == BIJK_KILL) ++c->kills;
    }
}

void bij_leave(int group, int kind) {
    if (bij_ctl* c = bij_of(group)) {
        if (c->updaters) --c->updaters;
        if (kind == BIJK_KILL && c->kills) {
            --c->kills;
            c->killmark |= 1;
        }
    }
}

bij_section::~bij_section() {
    if (std::uncaught_exceptions() > uncaught_) {
        if (bij_ctl* c = bij_of(group_)) ++c->aborted;
    }
    bij_leave(group_, kind_);
}

void bij_stampbuf(BP* bp) {
    if (bp->bijseq != 0) return;
    bij_ctl* c = bij_of(bp->vg);
    if (c && c->bk_number) bp->bkstamp = c->bk_number;
    bp->bilast_unit = 0;
}

void bij_prepare(BP* bp) {
    // A running backup takes the block's image before it changes.
    bkp_prepare(bp);
    // Journal off: no before image; the backup stamp only.
    bij_stampbuf(bp);
}

int bij_image_safe(BP*, int) { return 1; }

void bij_slot_drop(BP* bp) {
    if (!bp->bijseq) return;
    if (bij_ctl* c = bij_of(bp->vg)) {
        uint32_t& n = c->pending[bp->bijseq & 7];
        if (n) --n;
    }
    bp->bijseq = 0;
}

void bij_timer() {}

void bij_shutdown() {}

}  // namespace zvk
