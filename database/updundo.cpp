// The undo log of one update (layout and rules: updundo.h).
#include "database/updundo.h"

#include <array>
#include <cstring>
#include <unordered_set>
#include <vector>

#include "database/bij.h"
#include "database/block.h"
#include "database/blockio.h"
#include "database/cache.h"
#include "database/database.h"
#include "database/gref.h"
#include "database/mapblock.h"
#include "database/nodeindex.h"
#include "database/volume.h"

namespace zvk {

namespace {

// More than this many images (16 MB) and the update is left to the
// journal: a KILL of a large global in a large cache could hold them all.
constexpr size_t kMaxImages = 16384;
// Past this many entries the blocks already imaged are found in a set.
constexpr size_t kLinearScan = 32;

enum class entry_kind : uint8_t { image, allocated };

struct entry {
    int32_t blk;
    entry_kind kind;
    uint32_t image;  // index of its image in the pool (image entries)
};

struct undo_log {
    bool active = false;
    bool overflow = false;
    bool tainted = false;
    std::vector<entry> entries;
    std::vector<uint8_t> images;  // kBlkSize bytes per image entry
    std::vector<int32_t> imaged;  // blocks with an image, in order
    std::unordered_set<int32_t> imaged_set;
    std::vector<int32_t> freed;  // blocks freed by the update

    void clear() {
        entries.clear();
        images.clear();
        imaged.clear();
        if (!imaged_set.empty()) std::unordered_set<int32_t>().swap(imaged_set);
        freed.clear();
        overflow = tainted = false;
        // A large update's pool is not kept for the next one.
        if (images.capacity() > 256 * size_t(kBlkSize)) std::vector<uint8_t>().swap(images);
        if (entries.capacity() > 4096) std::vector<entry>().swap(entries);
        if (imaged.capacity() > 4096) std::vector<int32_t>().swap(imaged);
        if (freed.capacity() > 4096) std::vector<int32_t>().swap(freed);
    }

    bool has_image(int32_t blk) const {
        if (imaged.size() <= kLinearScan) {
            for (int32_t b : imaged)
                if (b == blk) return true;
            return false;
        }
        return imaged_set.count(blk) != 0;
    }

    void add_image(int32_t blk, const uint8_t* img) {
        if (overflow) return;
        if (imaged.size() >= kMaxImages) {
            overflow = true;
            return;
        }
        entries.push_back({blk, entry_kind::image, uint32_t(imaged.size())});
        images.insert(images.end(), img, img + size_t(kBlkSize));
        imaged.push_back(blk);
        if (imaged.size() == kLinearScan + 1)
            imaged_set.insert(imaged.begin(), imaged.end());
        else if (imaged.size() > kLinearScan + 1)
            imaged_set.insert(blk);
    }
};

std::array<undo_log, VG_COUNT> logs;

// Set by undo_not_needed: buffers about to change are not imaged.
bool images_off = false;

undo_log* open_log(int group) {
    if (group < 0 || group >= VG_COUNT) return nullptr;
    undo_log& l = logs[size_t(group)];
    return l.active ? &l : nullptr;
}

// Puts one image back into the block's buffer as a change of the group's
// current update (the journal takes its before-image as for any change).
void put_back(int32_t blk, const uint8_t* img) {
    BP* bp = buf_find(blk, vg_current_num());
    const bool held = bp && bp->use > 0;  // by the update being taken back
    if (!held) {
        bp = buf_obtain(blk, 2);
        if (!bp->valid()) {
            // Not cached: the disk holds what the image holds, or the
            // journal imaged the block earlier in this sequence, so the
            // before-image it takes now (if any) is the right one.
            std::memcpy(bp->bfr, img, size_t(kBlkSize));
            bp->flags |= BF_VALID;
        }
        try {
            bij_prepare(bp);
        } catch (...) {
            buf_release(bp);
            throw;
        }
    }
    std::memcpy(bp->bfr, img, size_t(kBlkSize));
    bp->type = img[kTrType];
    bp->flags |= BF_VALID | BF_CHANGED;
    // Whatever was remembered of the block's layout (descriptors, node
    // indexes, remembered descents) is of the image that goes.
    ++bp->gen;
    blk_touched(bp->bfr);
    if (!held) buf_release(bp);
}

}  // namespace

update_section::update_section(int group, int kind) : group_(group), kind_(kind) {
    bij_enter(group, kind);
    bij_ctl* c = bij_of(group);
    if (!c) return;
    touched_ = c->touched;
    if (c->updaters == 1) undo_begin(group);
    // The journal tells the log of every buffer about to change.
    bij_change_hook = undo_note_change;
}

update_section::~update_section() noexcept(false) {
    bool unwinding = std::uncaught_exceptions() > uncaught_;
    bij_ctl* c = bij_of(group_);
    if (unwinding) {
        if (c) ++c->aborted;
        try {
            if (c && c->touched != touched_) {
                // The outermost update is taken back in the cache, so the
                // updates before it stay; when that cannot be done the
                // journal rolls the group back at the next start.  An
                // inner one leaves it to the update around it.
                if (c->updaters > 1)
                    undo_taint(group_);
                else if (!undo_rollback(group_) && bij_on(group_))
                    bij_abort_update(group_);
            }
            if (c && c->updaters == 1) undo_end(group_);
            bij_leave(group_, kind_);
        } catch (...) {
            // The error already on its way is the one the job sees.
        }
        return;
    }
    // An inner update that failed half-way, its error caught: this one is
    // not whole.
    if (c && c->updaters == 1 && undo_tainted(group_) && bij_on(group_)) bij_abort_update(group_);
    if (c && c->updaters == 1) undo_end(group_);
    bij_leave(group_, kind_);
}

void undo_begin(int group) {
    if (group < 0 || group >= VG_COUNT) return;
    undo_log& l = logs[size_t(group)];
    l.clear();
    l.active = true;
}

void undo_end(int group) {
    if (group < 0 || group >= VG_COUNT) return;
    undo_log& l = logs[size_t(group)];
    l.active = false;
    l.clear();
}

undo_not_needed::undo_not_needed(bool on) : saved_(images_off) { images_off = images_off || on; }

undo_not_needed::~undo_not_needed() { images_off = saved_; }

void undo_note_change(BP* bp) {
    if (images_off) return;
    undo_log* l = open_log(bp->vg);
    if (!l || !bp->valid() || bp->blk < 0 || l->has_image(bp->blk)) return;
    l->add_image(bp->blk, bp->bfr);
}

void undo_note_new(BP* bp) {
    undo_log* l = open_log(bp->vg);
    if (!l || l->overflow) return;
    l->entries.push_back({bp->blk, entry_kind::allocated, 0});
}

void undo_note_free(int32_t blk) {
    int g = vg_current_num();
    undo_log* l = open_log(g);
    if (!l || l->overflow) return;
    l->freed.push_back(blk);
    // A buffer with changes not yet on the disk is dropped unwritten: its
    // image is kept unless the update already has an older one.
    BP* bp = buf_find(blk, g);
    if (bp && bp->valid() && (bp->flags & (BF_DIRTY | BF_CHANGED)) && !l->has_image(blk))
        l->add_image(blk, bp->bfr);
}

void undo_note_reuse(int32_t blk) {
    int g = vg_current_num();
    undo_log* l = open_log(g);
    if (!l || l->overflow || l->has_image(blk)) return;
    bool freed_here = false;
    for (int32_t b : l->freed) freed_here = freed_here || b == blk;
    if (!freed_here) return;
    // Freed and taken again by this update: what it held is on the disk
    // (a cached copy would have been kept when it was freed).
    uint8_t img[kBlkSize];
    BP req{};
    req.bfr = img;
    req.blk = blk;
    req.vg = uint8_t(g);
    if (am_read(&req) != IOS_DONE) {
        l->overflow = true;  // no undo without it
        return;
    }
    l->add_image(blk, img);
}

void undo_taint(int group) {
    if (undo_log* l = open_log(group)) l->tainted = true;
}

bool undo_tainted(int group) {
    undo_log* l = open_log(group);
    return l && l->tainted;
}

bool undo_rollback(int group) {
    undo_log* l = open_log(group);
    if (!l || l->overflow) return false;
    l->active = false;  // the undo's own changes are not recorded
    vg_rec* vg = group < VG_COUNT ? vg_tab[group] : nullptr;
    if (!vg) return false;
    struct scope {
        uint8_t saved = 0;
        explicit scope(int g) {
            if (db_cur) {
                saved = db_cur->vgacc;
                db_cur->vgacc = uint8_t(g);
            }
        }
        ~scope() {
            if (db_cur) db_cur->vgacc = saved;
        }
    } in_group(group);
    try {
        for (size_t i = l->entries.size(); i-- > 0;) {
            const entry& e = l->entries[i];
            if (e.kind == entry_kind::allocated) {
                // Its map entry comes back free with the map's image.
                (void)buf_drop(e.blk);
                continue;
            }
            const uint8_t* img = l->images.data() + size_t(e.image) * size_t(kBlkSize);
            put_back(e.blk, img);
            if (img[kTrType] == BT_MAP && (e.blk & 511) == 1) {
                // A group whose map has free blocks again is looked at again.
                uint32_t g = uint32_t(e.blk) / 512;
                vg_avail_set(vg, g, false);
                if (g < vg->low_group) vg->low_group = uint16_t(g);
            }
        }
    } catch (...) {
        return false;
    }
    // Directory results remembered for the group may name what went.
    gref_forgetvol(0, group);
    return true;
}

}  // namespace zvk
