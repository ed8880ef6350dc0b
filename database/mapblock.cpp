// Block allocation and freeing through the map blocks of a volume group.
#include "database/mapblock.h"

#include <climits>
#include <cstring>

#include "base/errors.h"
#include "database/bij.h"
#include "database/block.h"
#include "database/blockio.h"
#include "database/cache.h"
#include "database/database.h"
#include "database/gref.h"
#include "database/updundo.h"
#include "database/volume.h"

namespace zvk {

namespace {

inline uint16_t map_count(const uint8_t* m) { return load_u16le(m + kTrUsed); }
inline void map_set_count(uint8_t* m, uint16_t n) { store_u16le(m + kTrUsed, n); }

// The oldest journal sequence still needed, or "none" without a journal:
// the oldest one the journal on disk names, since recovery may roll the
// volume back to its start, and a block freed since then must still hold
// what it held.
// The oldest sequence that the journal on disk names: the last unit written
// says it, and memory may already know a newer one (the volume files were
// synced for it) that no unit on disk names yet.
uint32_t disk_oldest(const bij_ctl* b) { return b->last_oldseq < b->dur_oldseq ? b->last_oldseq : b->dur_oldseq; }

uint32_t oldest_needed(int vg) {
    if (!bij_on(vg)) return UINT32_MAX;
    bij_ctl* b = bij_of(vg);
    return b ? disk_oldest(b) : UINT32_MAX;
}

// Allocation class of a block type: 0 directory/pointer, 1 data, 2 routine.
int class_of(int type, bool* place) {
    *place = false;
    switch (type) {
    case BT_GDIR: return 0;
    case BT_PTR:
    case BT_PTR_LONG: *place = true; return 0;
    case BT_DATA:
    case BT_LONG:
    case BT_DATA_LONG: *place = true; return 1;
    case BT_RDIR:
    case BT_RTN:
    case BT_RTNCONT: return 2;
    default: return -1;
    }
}

}  // namespace

int map_take(BP* map, int uci, uint32_t oldest) {
    uint8_t* m = map->bfr;
    uint16_t count = map_count(m);
    if (count == kMapDamaged || count == 0) return -1;
    uint32_t base = load_u32le(m + kMapBase);
    int hint = load_u16le(m + kMapHint);
    bool waiting = false;
    for (int off = hint < 0 ? 0 : hint; off < 512; ++off) {
        uint8_t st = m[off];
        bool usable = st == 0;
        if (st >= kMapWaitLo && st <= kMapWaitHi) {
            if (base + uint32_t(st - kMapWaitLo) < oldest) usable = true;
            else waiting = true;
        }
        if (!usable) continue;
        bij_prepare(map);
        m[off] = uint8_t(uci);
        if (!waiting) store_u16le(m + kMapHint, uint16_t(off + 1));
        map_set_count(m, uint16_t(count - 1));
        return off;
    }
    return waiting ? -2 : -1;
}

BP* blk_alloc(int type, int32_t hint, int uci) {
    vg_rec* vg = vg_current();
    int vgn = vg_current_num();
    bool place = false;
    int cls = class_of(type, &place);
    if (!vg || (cls < 0 && type != BT_FREE)) db_fail(db_status::no_free_block, type);
    naked_ind* d = cls == 2 ? db_cur->rtnnaked : db_cur->curnaked;
    const uci_entry* ue = d && d->uciptr ? d->uciptr : &vg->ucis[0];
    uint32_t first, last, resg, resthr;
    if (type == BT_FREE) {
        first = uint32_t(hint) / 512;
        last = 0xffff;
        resg = 0xffff;
        resthr = 0;
    } else {
        first = ue->range[cls][0];
        last = ue->range[cls][1];
        if (place && d && d->grplace > 0) first = uint32_t(d->grplace) / 512;
        resg = ue->reserve[cls][0];
        resthr = ue->reserve[cls][1];
    }
    if (vg->total_groups == 0) db_fail(db_status::no_free_block, type);
    uint32_t end = last < uint32_t(vg->total_groups) - 1 ? last : uint32_t(vg->total_groups) - 1;
    bool move_low = first == 0;
    bool waiting = false;
    // A second scan follows when the first found only blocks that wait for
    // the journal and the journal could release them.  A third one, when
    // blocks still wait (freed under the sequence in progress: a KILL on a
    // full volume, then a SET), takes a waiting block all the same, with
    // the image it holds on the disk as its before-image in the journal:
    // a rollback past its free then restores what it held, which is all
    // the wait was for.  Only a volume with no block free or waiting gives
    // <DKFUL>.
    for (int scan = 0; scan < 3; ++scan) {
        if (scan == 1 && !(waiting && bij_release_waiting(vgn))) continue;
        if (scan == 2 && !(waiting && bij_on(vgn))) break;
        const bool imaged_reuse = scan == 2;
        waiting = false;
        uint32_t g = first > vg->low_group ? first : vg->low_group;
        uint32_t oldest = imaged_reuse ? UINT32_MAX : oldest_needed(vgn);
        for (; g <= end; ++g) {
            if (vg_avail_full(vg, g)) {
                if (move_low && !waiting && vg->low_group == g) vg->low_group = uint16_t(g + 1);
                continue;
            }
            BP* map = buf_get(int32_t(g * 512 + 1), BT_MAP, 2 | BUF_NO_BEFORE_IMAGE);
            upd_push(map, -1);
            int v = map_take(map, uci, oldest);
            if (v >= 0) {
                uint32_t count = map_count(map->bfr);
                if (g > resg || (g == resg && count < resthr)) {
                    // The reserve area of the class: the SET code raises
                    // <DKRES> at its end.  (The journal control is told once
                    // the journal keeps a reserve count.)
                    db_cur->in_reserve = true;
                }
                map->flags |= BF_CHANGED;
                upd_pop_release();
                int32_t blk = int32_t(g * 512 + uint32_t(v));
                undo_note_reuse(blk);
                BP* bp = buf_obtain(blk, 2);
                if (imaged_reuse) {
                    // Freed blocks leave the cache unwritten: the disk holds
                    // what the block held (or an image of this sequence's
                    // does, and then no new one is taken).
                    if (!bp->valid()) buf_read(bp, 0);
                    // One freed before it was ever written holds nothing
                    // of the block; recovery puts an image back by the
                    // number it bears.
                    if ((trl_own(bp->bfr) & 0xFFFFFF) != uint32_t(blk)) blk_set_own(bp->bfr, blk);
                    bij_prepare(bp);
                }
                undo_note_new(bp);
                std::memset(bp->bfr, 0, kBlkSize);
                blk_set_own(bp->bfr, blk);
                blk_touched(bp->bfr);
                bp->bfr[kTrType] = uint8_t(type);
                bp->type = uint8_t(type);
                bp->flags |= BF_VALID;
                bij_stampbuf(bp);
                return bp;
            }
            if (v == -1) {
                uint16_t c = map_count(map->bfr);
                if (c == 0 || c == kMapDamaged) vg_avail_set(vg, g, true);
            } else {
                waiting = true;
                bij_alloc_pass(vgn);
            }
            upd_pop_release();
            if (move_low && !waiting && vg->low_group == g) vg->low_group = uint16_t(g + 1);
        }
    }
    db_fail(db_status::no_free_block, type);
}

void blk_free(int32_t blk, BP* held) {
    vg_rec* vg = vg_current();
    int vgn = vg_current_num();
    uint32_t g = uint32_t(blk) / 512;
    int off = blk & 511;
    undo_note_free(blk);
    BP* map = buf_get(map_block_of(blk), BT_MAP, 2 | BUF_NO_BEFORE_IMAGE);
    upd_push(map, -1);
    bij_prepare(map);
    map->flags |= BF_CHANGED;
    uint8_t* m = map->bfr;
    bool damaged = map_count(m) == kMapDamaged;
    if (!damaged) {
        uint8_t st = m[off];
        if (st == 0 || (st >= kMapWaitLo && st <= kMapWaitHi) || st == kMapBeyond ||
            st == kMapSystem || map_count(m) >= 512) {
            // Freeing a free, waiting, missing or system block, or one of a
            // group whose count says all 512 are already free: the map no
            // longer tells the truth; no allocation or free uses it again.
            map_set_count(m, kMapDamaged);
            upd_pop_release();
            db_fail(db_status::map_damaged, blk);
        }
    }
    if (bij_on(vgn) && bij_of(vgn)) {
        bij_ctl* bc = bij_of(vgn);
        uint32_t base = load_u32le(m + kMapBase);
        int64_t d = int64_t(bc->curseq) - int64_t(base);
        if (d < 0) {
            // A new journal: no waiting state is needed any more.
            for (int i = 0; i < 512; ++i)
                if (m[i] >= kMapWaitLo && m[i] <= kMapWaitHi) m[i] = 0;
            base = disk_oldest(bc);
            store_u32le(m + kMapBase, base);
            d = int64_t(bc->curseq) - int64_t(base);
        }
        if (d >= 64) {
            // Rebase on the oldest sequence still needed.  When even that
            // lies 64 or more behind, the base becomes current - 63 and
            // states older than it wait as if freed at the base: they are
            // reused later than they could be, never earlier.
            uint32_t nb = disk_oldest(bc);
            const uint32_t nb0 = nb;
            if (int64_t(bc->curseq) - int64_t(nb) >= 64) nb = bc->curseq - 63;
            for (int i = 0; i < 512; ++i) {
                if (m[i] < kMapWaitLo || m[i] > kMapWaitHi) continue;
                uint32_t seq = base + uint32_t(m[i] - kMapWaitLo);
                if (seq < nb0) m[i] = 0;
                else m[i] = uint8_t(kMapWaitLo + (seq > nb ? seq - nb : 0));
            }
            base = nb;
            store_u32le(m + kMapBase, base);
            d = int64_t(bc->curseq) - int64_t(base);
        }
        m[off] = uint8_t(kMapWaitLo + d);
    } else {
        m[off] = 0;
    }
    if (!damaged) {
        // Below 512 (checked above), so one more still fits.
        map_set_count(m, uint16_t(map_count(m) + 1));
        if (off < load_u16le(m + kMapHint)) store_u16le(m + kMapHint, uint16_t(off));
    }
    if (held) {
        held->flags &= uint16_t(~BF_CHANGED);
        buf_release(held);
    }
    buf_drop(blk);  // out of the cache, unwritten; its generation moves on
    if (!damaged) {
        vg_avail_set(vg, g, false);
        if (g < vg->low_group) vg->low_group = uint16_t(g);
    }
    upd_pop_release();
}

int map_free_count(int group) {
    vg_rec* vg = vg_current();
    if (!vg || group < 0 || group >= vg->total_groups) return -1;
    BP* map = buf_look(group * 512 + 1, BT_MAP);
    return map_count(map->bfr);
}

int32_t blk_zbn(int32_t n, int32_t u, int32_t g) {
    if (g < 0 || g > 31 || !vg_tab[g] || vg_tab[g]->state < 2) db_fail(db_status::no_system);
    vg_rec* vg = vg_tab[g];
    if (!(vg->access & VGA_WRITE)) db_fail(db_status::group_read_only);
    // The group is the job's for this operation only: the job's own UCI and
    // volume are back in place afterwards.
    struct group_scope {
        uint16_t saved;
        explicit group_scope(int group) : saved(db_cur->ucivol) {
            db_cur->ucivol = uint16_t((db_cur->ucivol & 31u) | (unsigned(group) << 5));
        }
        ~group_scope() { db_cur->ucivol = saved; }
    } group(g);
    update_section section(g, BIJK_UPDATE);
    try {
        if (n >= 0) {
            BP* bp = blk_alloc(BT_FREE, n, u);
            int32_t blk = bp->blk;
            buf_release(bp);
            blk_relheld();
            return blk;
        }
        if (n == INT32_MIN) db_fail(db_status::no_system);
        blk_free(-n, nullptr);
        blk_relheld();
        return n;
    } catch (...) {
        // What the operation held goes back before its journal section ends.
        blk_relheld();
        throw;
    }
}

}  // namespace zvk
