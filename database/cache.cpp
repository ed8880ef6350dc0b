// The block buffer cache: pool, hash chains, queues, holds and releases,
// write-back and flushes.  Invariants (buf_check_invariants tests them):
//   - a buffer is on a queue (BF_QUEUED, onq set) exactly when its use
//     count is 0;
//   - a buffer is in its bucket's chain exactly when BF_HASHED is set, and
//     then its block number selects the bucket;
//   - BF_DIRTY, the dirty bitmap bit and the count D agree;
//   - an idle dirty buffer lies on its group's write queue.
#include "database/cache.h"

#include "database/network.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <new>

#include "database/bij.h"
#include "database/nodeindex.h"
#include "database/rtnstore.h"
#include "database/block.h"
#include "database/blockio.h"
#include "database/volume.h"
#include "platform/host_memory.h"
#include "base/syslog.h"
#include "base/errors.h"
#include "database/database.h"
#include "base/perfcount.h"

namespace zvk {

buf_pool bpool;
uint64_t blk_reads_total;
uint64_t blk_writes_total;
uint16_t job_dirty_count;

namespace {
// Keyed blocks keep their last byte free for the search's end marker.
constexpr std::array<uint16_t, 64> used_limits() {
    std::array<uint16_t, 64> a{};
    for (auto& v : a) v = 0xFFFF;
    for (uint8_t t : {BT_GDIR, BT_PTR, BT_DATA, BT_RDIR}) a[t] = kBlkKeyedMax;
    return a;
}
}  // namespace

const std::array<uint16_t, 64> buf_used_limit = used_limits();

namespace {

struct bucket {
    BP* first;
    BP* last;
};

bucket* buckets;
bp_link free_q;       // idle buffers holding no change
bp_link modfree_q;    // dirty buffers taken off the free queue (deferred writes)
// Where the buffers not yet made stand in the free queue, while there are
// any: a link of the queue that is no buffer's (see buf_pool).
bp_link unmade;

uint16_t job_number() { return db_cur ? db_cur->jobno : 0; }

// The scheduler's wait: with one job nobody can end the wait, so it is the
// internal error 8101 of a lone job's wait.
[[noreturn]] void cache_wait(int queue_id) { db_fail_detail(db_status::internal, 8101, queue_id); }

// ---- queues ----

void q_init(bp_link* h) { h->next = h->prev = h; }
bool q_empty(const bp_link* h) { return h->next == h; }

void q_unlink(BP* bp) {
    if (!bp->onq) return;
    bp->q.prev->next = bp->q.next;
    bp->q.next->prev = bp->q.prev;
    bp->q.next = bp->q.prev = nullptr;
    bp->onq = nullptr;
    bp->flags = uint16_t(bp->flags & ~BF_QUEUED);
}

void q_append(bp_link* h, BP* bp) {
    bp->q.prev = h->prev;
    bp->q.next = h;
    h->prev->next = &bp->q;
    h->prev = &bp->q;
    bp->onq = h;
    bp->flags |= BF_QUEUED;
    bp->referenced = 0;
}

void q_push_front(bp_link* h, BP* bp) {
    bp->q.next = h->next;
    bp->q.prev = h;
    h->next->prev = &bp->q;
    h->next = &bp->q;
    bp->onq = h;
    bp->flags |= BF_QUEUED;
    bp->referenced = 0;
}

bp_link* write_queue(BP* bp) {
    bij_ctl* c = bij_of(bp->vg);
    return c ? &c->wq[bp->bijseq & 7] : &free_q;
}

// ---- hash ----

bucket& bucket_of(int32_t block) { return buckets[uint32_t(block) & bpool.hash_mask]; }

void h_append(BP* bp) {
    bucket& b = bucket_of(bp->blk);
    bp->hnext = nullptr;
    bp->hprev = b.last;
    if (b.last)
        b.last->hnext = bp;
    else
        b.first = bp;
    b.last = bp;
    bp->flags |= BF_HASHED;
}

void h_unlink(BP* bp) {
    bucket& b = bucket_of(bp->blk);
    if (bp->hprev)
        bp->hprev->hnext = bp->hnext;
    else
        b.first = bp->hnext;
    if (bp->hnext)
        bp->hnext->hprev = bp->hprev;
    else
        b.last = bp->hprev;
    bp->hnext = bp->hprev = nullptr;
    bp->flags = uint16_t(bp->flags & ~BF_HASHED);
}

BP* lookup(int32_t block, int vg) {
    for (BP* bp = bucket_of(block).first; bp; bp = bp->hnext)
        if (bp->blk == block && bp->vg == vg) return bp;
    return nullptr;
}

// ---- dirty bookkeeping ----

size_t index_of(const BP* bp) { return size_t(bp - bpool.headers); }

void dirty_set(BP* bp) {
    bp->flags |= BF_DIRTY;
    ++bpool.dirty;
    size_t i = index_of(bp);
    bpool.dirty_map[i / 32] |= 1u << (i & 31);
}

void dirty_clear(BP* bp) {
    bp->flags = uint16_t(bp->flags & ~BF_DIRTY);
    if (bpool.dirty) --bpool.dirty;
    size_t i = index_of(bp);
    bpool.dirty_map[i / 32] &= ~(1u << (i & 31));
}

// Drops a clean buffer's BIJ slot count.
void slot_drop_clean(BP* bp) {
    if (bp->bijseq && !(bp->flags & BF_DIRTY)) {
        bij_slot_drop(bp);
        perf_count(PERF_BUF_BIJ_DROP);
    }
}

// ---- holds ----

void hold_read(BP* bp) {
    if (bp->busy() || bp->bwt) {
        perf_count(PERF_BUF_WAIT_BUSY);
        cache_wait(30);
    }
    q_unlink(bp);
    ++bp->use;
}

void hold_update(BP* bp) {
    if (!bp->onq || bp->bwt) {
        perf_count(PERF_BUF_WAIT_BUSY);
        cache_wait(30);
    }
    q_unlink(bp);
    bp->flags |= BF_UPDATE;
    ++bp->use;
    bp->prev_holder = bp->last_holder;
    bp->last_holder = job_number();
}

// Takes an idle queued buffer for a write-out (flush, batch, requeue).
void take_for_write(BP* bp) {
    q_unlink(bp);
    bp->flags |= BF_UPDATE;
    ++bp->use;
    bp->prev_holder = bp->last_holder;
    bp->last_holder = job_number();
}

void pool_clear_state() {
    host_free_zeroed(bpool.headers, size_t(bpool.count) * sizeof(BP));
    host_free_zeroed(bpool.images, size_t(bpool.count) * BLOCK_SIZE);
    delete[] bpool.dirty_map;
    host_free_zeroed(buckets, (size_t(bpool.hash_mask) + 1) * sizeof(bucket));
    buckets = nullptr;
    unmade.next = unmade.prev = nullptr;
    bpool = buf_pool{};
    q_init(&free_q);
    q_init(&modfree_q);
    for (int g = 0; g < VG_COUNT; ++g)
        if (bij_ctl* c = bij_if_made(g))
            for (bp_link& q : c->wq) q_init(&q);
    job_dirty_count = 0;
    nix_pool_reset(0);
    // The name caches remember buffers of this pool.
    gdir_uncache(nullptr, 0, 0);
    rtn_dir_changed();
}

// Buffers are made in runs of this many as far as their pages go: the
// images, headers and versions of a run are made present in one call each
// when its first buffer is made (a short job's start uses about one run),
// instead of a fault a page as each is first written or read into.
constexpr uint32_t kBuffersMadePresent = 64;

// Makes the next unmade buffer and puts it in the free queue just ahead of
// the unmade ones, as the pool's build queued every buffer: invalid, idle,
// naming no block.  With none left the place of the unmade ones goes.
void make_next_buffer() {
    if (bpool.made < bpool.count) {
        const uint32_t i = bpool.count - 1 - bpool.made;
        if (bpool.made % kBuffersMadePresent == 0) {
            const uint32_t low = i + 1 > kBuffersMadePresent ? i + 1 - kBuffersMadePresent : 0;
            host_populate(bpool.images + size_t(low) * BLOCK_SIZE, size_t(i + 1 - low) * BLOCK_SIZE);
            host_populate(&bpool.headers[low], size_t(i + 1 - low) * sizeof(BP));
            if (i < buf_version_count) host_populate(&buf_versions[low], size_t(i + 1 - low) * sizeof(uint32_t));
        }
        BP* bp = &bpool.headers[i];
        bp->bfr = bpool.images + size_t(i) * BLOCK_SIZE;
        bp->blk = BLK_NONE;
        bp->remidx = REMIDX_NONE;
        bp->last_holder = 0x8000;  // released, by nobody
        ++bpool.made;
        bp->q.next = &unmade;
        bp->q.prev = unmade.prev;
        unmade.prev->next = &bp->q;
        unmade.prev = &bp->q;
        bp->onq = &free_q;
        bp->flags = BF_QUEUED;
    }
    if (bpool.made == bpool.count && unmade.next) {
        unmade.prev->next = unmade.next;
        unmade.next->prev = unmade.prev;
        unmade.next = unmade.prev = nullptr;
    }
}

// Makes every buffer, for the walks of the free queue.
void make_all_buffers() {
    while (unmade.next) make_next_buffer();
}

}  // namespace

// ---- the pool ----

void buf_bucket_ends(uint32_t bucket, BP** first, BP** last) {
    *first = *last = nullptr;
    if (!buckets || bucket > bpool.hash_mask) return;
    *first = buckets[bucket].first;
    *last = buckets[bucket].last;
}

const bp_link* buf_free_queue(bool modified) {
    make_all_buffers();
    return modified ? &modfree_q : &free_q;
}

uint32_t buf_hash_mask_for(uint32_t buffers) {
    uint32_t h = 31;
    while (h < buffers) h = h * 2 + 1;
    return h;
}

bool buf_pool_exists() { return bpool.headers != nullptr; }

bool buf_deferred_writes() {
    const uint16_t* w = db_svc.deferred_word;
    return w && (*w & db_svc.deferred_bit) != 0;
}

void buf_pool_free() { pool_clear_state(); }

void buf_pool_build(uint32_t buffers, uint32_t hash_mask) {
    bij_ctl_init_all();
    pool_clear_state();
    uint32_t n = buffers < 64 ? 64 : buffers;
    uint32_t h = buf_hash_mask_for(n);
    if (hash_mask >= h && ((hash_mask + 1) & hash_mask) == 0) h = hash_mask;
    bpool.count = n;
    bpool.hash_mask = h;
    // Zero pages from the host, each touched when its buffer is first used:
    // a large pool costs nothing at start-up.
    bpool.images = static_cast<uint8_t*>(host_alloc_zeroed(size_t(n) * BLOCK_SIZE));
    bpool.headers = static_cast<BP*>(host_alloc_zeroed(size_t(n) * sizeof(BP)));
    buckets = static_cast<bucket*>(host_alloc_zeroed((size_t(h) + 1) * sizeof(bucket)));
    if (!bpool.images || !bpool.headers || !buckets) {
        pool_clear_state();
        throw std::bad_alloc();
    }
    bpool.dirty_map = new uint32_t[(n + 31) / 32]();
    nix_pool_reset(n);
    bpool.half = n / 2;
    bpool.quarter = n / 4;
    // Every buffer is free; each is made when the queue reaches it.
    bpool.made = 0;
    unmade.next = unmade.prev = &free_q;
    free_q.next = free_q.prev = &unmade;
}

// ---- free buffers ----

namespace {

// Buffers written at once when the free queue runs dry.
constexpr int kFreeBatch = 64;

// Writes changed buffers, oldest first with their changed neighbours,
// until kFreeBatch are written or none is left to write: the number
// written.  A buffer whose before image is not yet in the journal file
// makes the journal write its units first (one sync); the buffers after
// it are then mostly safe to write without another, so that one sync of
// the journal frees a batch of buffers instead of one.
int free_batch() {
    int total = 0;
    while (total < kFreeBatch) {
        int n = buf_wbatch(-1, true, kWriteRunMax);
        if (n <= 0) break;
        total += n;
    }
    return total;
}

}  // namespace

BP* buf_getfree() {
    for (;;) {
        perf_count(PERF_BUF_FREE_TAKES);
        if (free_q.next == &unmade) make_next_buffer();
        if (q_empty(&free_q)) {
            if (!buf_deferred_writes() && free_batch() > 0) continue;
            perf_count(PERF_BUF_WAIT_FREE);
            cache_wait(10);
        }
        BP* bp = bp_of(free_q.next);
        // A buffer looked at since it became idle gets a second chance at
        // the tail (which clears its mark, so the walk ends).
        while (bp->referenced && bp->valid()) {
            q_unlink(bp);
            q_append(&free_q, bp);
            if (free_q.next == &unmade) make_next_buffer();
            bp = bp_of(free_q.next);
        }
        q_unlink(bp);
        slot_drop_clean(bp);
        if (bp->flags & BF_DIRTY) {
            if (buf_deferred_writes()) {
                q_append(&modfree_q, bp);
                continue;
            }
            take_for_write(bp);
            int ok = buf_write(bp, 1);
            --bp->use;
            bp->flags = uint16_t(bp->flags & ~BF_UPDATE);
            if (!ok) {
                // Reusing it would lose the change: back to its write queue.
                q_append(write_queue(bp), bp);
                continue;
            }
        }
        if (bp->chain) {
            BP* c = bp->chain;
            bp->chain = nullptr;
            buf_relchain(c);
        }
        if (BP* a = bp->attached) {
            bp->attached = nullptr;
            buf_invalidate(a);
            if (a->use > 0) buf_release(a);
        }
        if (bp->flags & (BF_VALID | BF_HASHED)) buf_invalidate(bp);
        bp->status = 0;
        bp->bkstamp = 0;
        bp->bilast_seq = 0;
        bp->bijseq = 0;
        bp->prev_holder = bp->last_holder;
        bp->last_holder = job_number();
        if (bp->flags) {
            ntLog(LOG_LEVEL_WARNING, "buf_getfree: reused buffer with flags set");
            ntLog(LOG_LEVEL_CONTINUE, " bp: b#=%ld g#=%ld f=%04X u#=%d vg=%d", long(bp->blk),
                  long(bp->gen), unsigned(bp->flags), int(bp->use), int(bp->vg));
        }
        return bp;
    }
}

// ---- obtain, get, look ----

BP* buf_obtain(int32_t block, int mode) {
    if (mode < 1 || mode > 7) db_fail_detail(db_status::internal, 307, mode);
    int vg = vg_current_num();
    // The blocks of a group mounted from another system are copies: only
    // that system changes them (SET and KILL travel there as requests).
    if (mode >= 2 && mode <= 5 && vg_tab[vg] && (vg_tab[vg]->type & VGT_REMOTE)) db_fail(db_status::no_system);
    for (;;) {
        if (mode <= 3) {
            if (BP* bp = lookup(block, vg)) {
                if (mode == 2)
                    hold_update(bp);
                else
                    hold_read(bp);
                if (bp->valid()) return bp;
                // Left unfilled by its creator: it can never become valid
                // from here, so take it out of the hash before looking again.
                buf_invalidate(bp);
                buf_release(bp);
                continue;
            }
        }
        BP* bp = buf_getfree();
        if (!bp) continue;
        bp->blk = block;
        blk_touched(bp->bfr);
        bp->vg = uint8_t(vg);
        bp->remidx = REMIDX_NONE;
        bp->use = 1;
        switch (mode) {
            case 2: bp->flags |= BF_UPDATE; [[fallthrough]];
            case 1:
                bp->flags |= BF_HASHED | BF_FILLING;
                h_append(bp);
                break;
            case 3:
                bp->flags |= BF_HASHED | BF_FILLING | BF_CREATED;
                h_append(bp);
                break;
            case 5: bp->flags |= BF_UPDATE; [[fallthrough]];
            case 4:
                bp->flags |= BF_CREATED;
                if (BP* old = lookup(block, vg)) {
                    hold_read(old);
                    buf_invalidate(old);
                    buf_release(old);
                }
                break;
            case 6: bp->flags |= BF_PRIVATE; break;
            default: break;
        }
        if (bp->flags & BF_UPDATE) {
            bp->prev_holder = bp->last_holder;
            bp->last_holder = job_number();
        }
        return bp;
    }
}

BP* buf_get(int32_t block, int type, int mode) {
    perf_count(PERF_BUF_GET_T + (type & 15));
    int m = mode & ~BUF_NO_BEFORE_IMAGE;
    BP* bp = buf_obtain(block, m);
    if (!bp->valid()) {
        buf_read(bp, type);
    } else if (type != 0 && (bp->type & 0x3F) != (type & 0x3F)) {
        buf_release(bp);
        db_fail_detail(db_status::wrong_block_type, type, block);
    }
    if (bp->valid() && buf_used_impossible(bp)) {
        buf_release(bp);
        db_fail(db_status::structure_damaged, block);
    }
    if (mode == 2 && bp->valid()) bij_prepare(bp);
    return bp;
}

namespace {

[[gnu::noinline]] BP* look_miss(int32_t block, int type);

// A block in the cache is answered inline, in buf_look's body; a block
// to read (or one busy) goes to look_miss.
[[gnu::always_inline]] inline BP* look(int32_t block, int type) {
    perf_count(PERF_BUF_LOOK_T + (type & 15));
    BP* bp = lookup(block, vg_current_num());
    if (bp && !bp->busy() && !bp->bwt && bp->valid()) {
        if (type != 0 && (bp->type & 0x3F) != (type & 0x3F)) db_fail_detail(db_status::wrong_block_type, type, block);
        bp->referenced = 1;
        return bp;
    }
    return look_miss(block, type);
}

BP* look_miss(int32_t block, int type) {
    BP* bp;
    perf_count(PERF_BUF_GET_T + (type & 15));
    bp = buf_obtain(block, 1);
    if (!bp->valid()) {
        buf_read(bp, type);
    } else if (type != 0 && (bp->type & 0x3F) != (type & 0x3F)) {
        buf_release(bp);
        db_fail_detail(db_status::wrong_block_type, type, block);
    }
    buf_release(bp);
    return bp;
}

}  // namespace

BP* buf_look_raw(int32_t block, int type) {
    BP* bp = look(block, type);
    // The raw image is where the checker and repairs read and patch
    // blocks: nothing remembered of its layout is trusted afterwards.
    blk_touched(bp->bfr);
    return bp;
}

BP* buf_look(int32_t block, int type) {
    BP* bp = look(block, type);
    if (bp->valid() && buf_used_impossible(bp)) db_fail(db_status::structure_damaged, block);
    return bp;
}

BP* buf_getupd(int32_t block, int type) {
    perf_count(PERF_BUF_LOOK_T + (type & 15));
    if (vg_tab[vg_current_num()] && (vg_tab[vg_current_num()]->type & VGT_REMOTE)) db_fail(db_status::no_system);
    BP* bp = lookup(block, vg_current_num());
    if (!bp) return buf_get(block, type, 2);
    int32_t gen = bp->gen;
    hold_update(bp);
    if (bp->gen != gen) {
        buf_release(bp);
        return nullptr;
    }
    if (buf_used_impossible(bp)) {
        buf_release(bp);
        db_fail(db_status::structure_damaged, block);
    }
    bij_prepare(bp);
    return bp;
}

BP* buf_new(int type, int mode) {
    BP* bp = nullptr;
    while (!bp) bp = buf_getfree();
    // The fresh buffer lies on no queue and nobody else can know it, so a
    // hold for update is granted at once, as the hold for reading is.
    bp->use = 1;
    if (mode == 2) {
        bp->flags |= BF_UPDATE;
        bp->prev_holder = bp->last_holder;
        bp->last_holder = job_number();
    }
    bp->flags |= BF_FILLING;
    bp->blk = BLK_NONE;
    bp->vg = uint8_t(vg_current_num());
    bp->remidx = REMIDX_NONE;
    bp->type = uint8_t(type);
    return bp;
}

BP* buf_newfree(int type) {
    if (q_empty(&free_q)) return nullptr;
    return buf_new(type, 1);
}

// ---- holds and releases ----

int buf_hold(BP* bp) {
    hold_read(bp);
    return 1;
}

int buf_holdw(BP* bp) {
    hold_update(bp);
    return 1;
}

int buf_waitidle(BP* bp) {
    if (bp->busy() || bp->bwt) cache_wait(30);
    return 1;
}

void buf_release(BP* bp) {
    perf_count(PERF_BUF_RELEASES);
    if (bp->flags & BF_CHANGED)
        buf_modified(bp);
    else
        slot_drop_clean(bp);
    --bp->use;
    if (bp->use == 0) {
        bp->flags = uint16_t(bp->flags & ~BF_HOLD_FLAGS);
        bp->last_holder |= 0x8000;
        bp_link* q = ((bp->flags & BF_DIRTY) || bp->bijseq) ? write_queue(bp) : &free_q;
        if (bp->valid())
            q_append(q, bp);
        else
            q_push_front(q, bp);
        return;
    }
    if (bp->use < 0) {
        ntLog(LOG_LEVEL_ERROR, "buf_release: use count below zero");
        ntLog(LOG_LEVEL_CONTINUE, " bp: b#=%ld g#=%ld f=%04X u#=%d vg=%d", long(bp->blk),
              long(bp->gen), unsigned(bp->flags), int(bp->use), int(bp->vg));
        int u = bp->use;
        bp->use = 0;
        db_fail_detail(db_status::internal, 302, u);
    }
}

void buf_unhold(BP* bp) { buf_release(bp); }

void buf_relchain(BP* chain) {
    while (chain) {
        BP* next = chain->chain;
        chain->chain = nullptr;
        buf_release(chain);
        chain = next;
    }
}

void buf_modified(BP* bp) {
    blk_released(bp->bfr);
    if (bp->type) bp->bfr[1020] = bp->type;
    vg_rec* vg = bp->vg < VG_COUNT ? vg_tab[bp->vg] : nullptr;
    if (vg && (vg->type & VGT_REMOTE)) {
        bp->flags = uint16_t(bp->flags & ~(BF_CHANGED | BF_WRITENOW | BF_WRITEINV));
        return;
    }
    perf_count(PERF_BUF_CHANGED_T + (bp->type & 15));
    if ((trl_own(bp->bfr) & 0xFFFFFF) != (uint32_t(bp->blk) & 0xFFFFFF)) {
        bp->flags = uint16_t(bp->flags & ~BF_CHANGED);
        db_fail(db_status::block_number_mismatch, bp->blk);
    }
    if (vg) {
        uint8_t t = bp->type & 0x3F;
        bool bottom = (trl_flags(bp->bfr) & 0x80) != 0;
        if (t == 3 || t == 6 || t == 7 || ((t == 1 || t == 5) && bottom))
            chg_ring_add(&vg->changed, uint32_t(bp->blk));
        net_block_changed(bp->vg, uint32_t(bp->blk));
    }
    if (!(bp->flags & BF_DIRTY)) {
        dirty_set(bp);
        perf_count(PERF_BUF_NEW_DIRTY);
        ++job_dirty_count;
    }
    bp->flags = uint16_t(bp->flags & ~BF_CHANGED);
    if (bp->flags & BF_WRITEINV) {
        bp->flags = uint16_t(bp->flags & ~BF_WRITEINV);
        // A write that failed keeps the change: the buffer stays valid
        // and dirty so that a later write-back tries again.
        if (buf_write(bp, 1)) buf_invalidate(bp);
    }
    if (bp->flags & BF_WRITENOW) {
        bp->flags = uint16_t(bp->flags & ~BF_WRITENOW);
        (void)buf_write(bp, 1);
    }
    if (bpool.dirty > bpool.half) buf_wbatch(-1, false);
}

void buf_invalidate(BP* bp) {
    ++bp->gen;
    blk_touched(bp->bfr);
    bp->flags = uint16_t(bp->flags & ~BF_VALID);
    if (bp->flags & BF_HASHED) {
        h_unlink(bp);
        vg_rec* vg = bp->vg < VG_COUNT ? vg_tab[bp->vg] : nullptr;
        if (vg && (vg->type & VGT_REMOTE) && bp->remidx < 32 && vg->rcached[bp->remidx])
            --vg->rcached[bp->remidx];
    }
    bp->rcache = nullptr;
    if (bp->flags & BF_RELINV) {
        bp->flags = uint16_t(bp->flags & ~BF_RELINV);
        buf_release(bp);
    }
}

int buf_dropvg(int vg, int32_t block, const BP* keep) {
    // Copies of another system's blocks are never dirty: dropping one is
    // forgetting it.  A buffer someone holds is invalidated in place and
    // goes back to the free queue at its release.
    auto drop = [keep](BP* bp) {
        if (bp == keep || !bp->valid()) return 0;
        if (bp->use == 0 && !bp->busy()) {
            hold_read(bp);
            buf_invalidate(bp);
            buf_release(bp);
        } else {
            buf_invalidate(bp);
        }
        return 1;
    };
    if (block >= 0) {
        BP* bp = lookup(block, vg);
        return bp ? drop(bp) : 0;
    }
    int n = 0;
    for (uint32_t i = bpool.count - bpool.made; i < bpool.count; ++i) {
        BP* bp = &bpool.headers[i];
        if (bp->vg == vg && (bp->flags & BF_HASHED)) n += drop(bp);
    }
    return n;
}

int buf_drop(int32_t block) {
    if (block == -1) return 0;
    int g = vg_current_num();
    vg_rec* vg = vg_tab[g];
    bool remote = vg && (vg->type & VGT_REMOTE);
    if (vg && (!remote || buf_deferred_writes())) chg_ring_add(&vg->changed, uint32_t(block));
    if (vg && !remote) net_block_changed(g, uint32_t(block));
    BP* bp = lookup(block, g);
    if (!bp) return 0;
    if (remote) {
        buf_invalidate(bp);
        return 1;
    }
    if (bp->bijseq || (bp->flags & BF_DIRTY))
        hold_update(bp);
    else
        hold_read(bp);
    if (bp->bijseq) {
        bij_ctl* c = bij_of(g);
        if (c && bp->bijseq == c->curseq)
            bij_slot_drop(bp);
        else
            (void)buf_write(bp, 1);
    }
    if (bp->flags & BF_DIRTY) {
        dirty_clear(bp);
        if (job_dirty_count) --job_dirty_count;
    }
    buf_invalidate(bp);
    buf_release(bp);
    return 1;
}

// ---- writing ----

int buf_write(BP* bp, int force) {
    // Write-ahead: the block waits for its before-image.  When even a
    // forced write of the journal cannot make the image safe (the journal
    // failed), the block is not written at all.
    if (bp->bijseq && !bij_image_safe(bp, 0)) {
        if (!force || !bij_image_safe(bp, 1)) return 0;
    }
    bp->flags = uint16_t(bp->flags & ~BF_BAD);
    if (!(bp->flags & BF_DIRTY)) {
        if (bp->bijseq) bij_slot_drop(bp);
        return 1;
    }
    perf_count(PERF_BUF_WRITES);
    perf_count(PERF_BUF_WRITE_T + (bp->type & 15));
    if (bp->bkstamp) {
        bp->bfr[1021] = uint8_t((bp->bfr[1021] & 0x80) | (bp->bkstamp & 0x7F));
        bp->bfr[1019] = uint8_t(bp->bkstamp >> 7);
    }
    if (am_write(bp) != IOS_DONE) {
        bp->flags |= BF_BAD;
        return 0;
    }
    ++blk_writes_total;
    dirty_clear(bp);
    if (bp->bijseq) bij_slot_drop(bp);
    // A running backup takes the block here once backups exist.
    return 1;
}

namespace {

// Whether an idle buffer may go out with a neighbour's write: changed,
// idle on its group's write queue, and its before image (if any) already
// safe, so that writing it now is what a batch would do later.
bool run_member(const BP* bp) {
    return bp->onq && !bp->bwt && (bp->flags & (BF_DIRTY | BF_VALID | BF_HASHED | BF_PRIVATE)) ==
                                      (BF_DIRTY | BF_VALID | BF_HASHED) &&
           (!bp->bijseq || bij_image_safe(const_cast<BP*>(bp), 0));
}

}  // namespace

int buf_write_run(BP* bp, int force, int max) {
    if (max > kWriteRunMax) max = kWriteRunMax;
    vg_rec* vg = bp->vg < VG_COUNT ? vg_tab[bp->vg] : nullptr;
    if (max <= 1 || !vg || (vg->type & VGT_REMOTE) || bp->blk < 0 ||
        (bp->flags & (BF_DIRTY | BF_HASHED | BF_PRIVATE)) != (BF_DIRTY | BF_HASHED))
        return buf_write(bp, force);
    if (bp->bijseq && !bij_image_safe(bp, 0)) {
        if (!force || !bij_image_safe(bp, 1)) return 0;
    }
    // The changed idle buffers of the blocks on either side, in block order.
    BP* run[kWriteRunMax];
    int below = 0;
    for (int32_t b = bp->blk - 1; b >= 0 && below + 1 < max; --b) {
        BP* nb = lookup(b, bp->vg);
        if (!nb || !run_member(nb)) break;
        run[kWriteRunMax - 1 - below++] = nb;
    }
    int n = 0;
    for (int i = 0; i < below; ++i) run[n++] = run[kWriteRunMax - below + i];
    run[n++] = bp;
    for (int32_t b = bp->blk + 1; n < max; ++b) {
        BP* nb = lookup(b, bp->vg);
        if (!nb || !run_member(nb)) break;
        run[n++] = nb;
    }
    if (n == 1) return buf_write(bp, force);
    for (int i = 0; i < n; ++i) {
        BP* r = run[i];
        if (r != bp) take_for_write(r);
        r->flags = uint16_t(r->flags & ~BF_BAD);
        perf_count(PERF_BUF_WRITES);
        perf_count(PERF_BUF_WRITE_T + (r->type & 15));
        if (r->bkstamp) {
            r->bfr[1021] = uint8_t((r->bfr[1021] & 0x80) | (r->bkstamp & 0x7F));
            r->bfr[1019] = uint8_t(r->bkstamp >> 7);
        }
    }
    am_write_run(run, n);
    int written = 0;
    for (int i = 0; i < n; ++i) {
        BP* r = run[i];
        if (r->status == IOS_DONE) {
            ++blk_writes_total;
            dirty_clear(r);
            if (r->bijseq) bij_slot_drop(r);
            ++written;
        } else {
            r->flags |= BF_BAD;
        }
        if (r != bp) buf_release(r);
    }
    return bp->status == IOS_DONE ? written : 0;
}

namespace {
constexpr int kUnsafePassLimit = 16;
}  // namespace

int buf_wbatch(int g, bool force, int max) {
    int lo = 0, hi = VG_COUNT - 1;
    if (g >= 0 && g < VG_COUNT) lo = hi = g;
    int written = 0;
    for (int grp = lo; grp <= hi; ++grp) {
        bij_ctl* c = bij_if_made(grp);
        // A group with no buffer on its write queues has nothing to write:
        // its group record is not read (the records of the groups nobody
        // uses are never touched, nor made).
        if (!c || std::all_of(std::begin(c->wq), std::end(c->wq), [](const bp_link& q) { return q.next == &q; }))
            continue;
        vg_rec* vg = vg_tab[grp];
        if (!vg || vg->state < 2) continue;
        bool journal = bij_on(grp);
        uint32_t seq = journal ? c->oldseq : 0;
        bool done = false;
        for (int k = 0; k < 8 && !done; ++k, ++seq) {
            bp_link* q = &c->wq[seq & 7];
            // Buffers of the current sequence whose images are still in
            // the journal's memory are passed over, a few of them: the
            // queue runs oldest first, so past those the rest are as new.
            // When only such buffers are left the first is written, which
            // writes the journal's units first (one sync for all of them).
            int passed = 0;
            BP* pick = nullptr;
            for (bp_link* l = q->next; l != q; l = l->next) {
                BP* bp = bp_of(l);
                if (!(bp->flags & BF_QUEUED) || bp->use != 0 || bp->busy() || bp->bwt ||
                    !bp->valid())
                    db_fail_detail(db_status::internal, 309, long(bp->blk));
                if (journal && (seq & 7) == (c->curseq & 7) && !bij_image_safe_in(c, bp)) {
                    if (++passed < kUnsafePassLimit) continue;
                    break;
                }
                pick = bp;
                break;
            }
            if (!pick && passed && force) pick = bp_of(q->next);
            if (!pick) continue;
            take_for_write(pick);
            if (int w = buf_write_run(pick, 1, max))
                written += w;
            else
                c->write_error = 1;
            buf_release(pick);
            done = true;
        }
    }
    return written;
}

void buf_writeback(int g) {
    uint32_t target;
    if (buf_deferred_writes()) {
        target = bpool.dirty < bpool.half ? 1u : (job_dirty_count < 10 ? job_dirty_count : 10u);
    } else {
        // Past a quarter of the pool changed, a batch goes out at once: the
        // pool down to three sixteenths changed, in runs of neighbouring
        // blocks (one transfer each), and the updates after it write
        // nothing until the quarter is reached again.  One block written
        // after each update instead would write no runs, and a block
        // changed again soon after would be written again.
        uint32_t low = bpool.quarter - bpool.quarter / 4;
        uint32_t over = bpool.dirty > low ? bpool.dirty - low : 0;
        target = bpool.dirty >= bpool.quarter ? over : 0;
        if (target < job_dirty_count && bpool.dirty >= bpool.quarter) target = job_dirty_count;
    }
    uint32_t total = 0;
    while (total < target) {
        uint32_t left = target - total;
        int n = buf_wbatch(g, false, int(left < uint32_t(kWriteRunMax) ? left : uint32_t(kWriteRunMax)));
        if (n <= 0) break;
        total += uint32_t(n);
    }
    perf_counters[PERF_BUF_WRITEBACK] += total;
    job_dirty_count = 0;
}

void blk_scrub(uint8_t* image) {
    for (size_t i = 0; i < 1012; i += 2) {
        image[i] = 0x42;
        image[i + 1] = 0x00;
    }
}

namespace {

// Writes out and drops one idle hashed buffer; 1 when it stays cached.
int writeout(BP* bp, bool scrub) {
    take_for_write(bp);
    if ((bp->flags & BF_DIRTY) && !buf_write_run(bp, 1, kWriteRunMax)) {
        buf_release(bp);
        return 1;
    }
    if (bp->bwt) {
        buf_release(bp);
        return 1;
    }
    if (bp->bijseq) bij_slot_drop(bp);
    buf_invalidate(bp);
    if (scrub) blk_scrub(bp->bfr);
    buf_release(bp);
    return 0;
}

int flush_all(int group, bool scrub) {
    int left = 0;
    for (uint32_t i = bpool.count - bpool.made; i < bpool.count; ++i) {
        BP* bp = &bpool.headers[i];
        if (!(bp->flags & BF_HASHED) || (bp->flags & BF_PRIVATE)) continue;
        if (group >= 0 && bp->vg != group) continue;
        if (!bp->onq || bp->bwt || (bp->flags & BF_BAD)) {
            ++left;
            continue;
        }
        left += writeout(bp, scrub);
    }
    return left;
}

}  // namespace

int buf_flush(int n) {
    if (!buf_pool_exists()) return 0;
    if (n > 0) {
        perf_count(PERF_BUF_PART_FLUSH);
        int total = 0;
        while (total < n) {
            int w = buf_wbatch(-1, true, n - total);
            if (w <= 0) break;
            total += w;
        }
        return total;
    }
    perf_count(PERF_BUF_FULL_FLUSH);
    return flush_all(-1, n == -1);
}

int buf_countvg(int g) {
    if (!buf_pool_exists()) return 0;
    return flush_all(g, false);
}

int buf_flushseq(int g, uint32_t s) {
    int left = 0;
    for (uint32_t i = bpool.count - bpool.made; i < bpool.count; ++i) {
        BP* bp = &bpool.headers[i];
        if (bp->vg != g || bp->bijseq == 0 || bp->bijseq >= s) continue;
        if (!bp->onq || bp->bwt) {
            ++left;
            continue;
        }
        take_for_write(bp);
        if (!buf_write_run(bp, 0, kWriteRunMax)) ++left;
        buf_release(bp);
    }
    return left;
}

int buf_requeue(BP* bp) {
    if (bp->use > 0 || bp->bwt || !bp->onq) return -1;
    if (bp->flags & BF_DIRTY) {
        take_for_write(bp);
        (void)buf_write(bp, 1);
        buf_release(bp);
        if (bp->flags & BF_DIRTY) return 1;
    }
    q_unlink(bp);
    q_push_front(&free_q, bp);
    return 0;
}

int buf_nextpair(BP* bp1, int32_t g1, BP* bp2, int32_t g2, BP** sibling) {
    *sibling = nullptr;
    const uint8_t* img = bp1->bfr;
    uint32_t right = load_u32le(img + kTrRight);
    if (right == 0) return 0;
    BP* sib = buf_look(int32_t(right), 0);
    uint32_t now = load_u32le(img + kTrRight);
    if (bp1->gen != g1 || (bp2 && bp2->gen != g2) || now != right) return -1;
    *sibling = sib;
    return 1;
}

int blk_copy(uint8_t* image, int32_t block) {
    int g = vg_current_num();
    vg_rec* vg = vg_tab[g];
    if (vg && (vg->type & VGT_REMOTE)) return 0;   // no network operations here
    if ((block & 511) == 1) {
        BP* bp = buf_look(block, 0);
        std::memcpy(image, bp->bfr, BLOCK_SIZE);
        return 1;
    }
    if (BP* bp = lookup(block, g)) {
        std::memcpy(image, bp->bfr, BLOCK_SIZE);
        return 1;
    }
    BP req{};
    req.bfr = image;
    req.blk = block;
    req.vg = uint8_t(g);
    return am_read(&req) == IOS_DONE ? 1 : 0;
}

// ---- test and dump support ----

BP* buf_find(int32_t block, int vg) { return buckets ? lookup(block, vg) : nullptr; }

uint32_t buf_free_count() {
    make_all_buffers();
    uint32_t n = 0;
    for (bp_link* l = free_q.next; l && l != &free_q; l = l->next) ++n;
    return n;
}

BP* buf_free_at(uint32_t pos) {
    make_all_buffers();
    for (bp_link* l = free_q.next; l && l != &free_q; l = l->next)
        if (pos-- == 0) return bp_of(l);
    return nullptr;
}

const char* buf_check_invariants() {
    if (!buf_pool_exists()) return nullptr;
    make_all_buffers();
    uint32_t dirty = 0;
    for (uint32_t i = 0; i < bpool.count; ++i) {
        BP* bp = &bpool.headers[i];
        bool queued = (bp->flags & BF_QUEUED) != 0;
        if (queued != (bp->onq != nullptr)) return "queued flag and queue link disagree";
        if (queued != (bp->use == 0)) return "a buffer is queued exactly when nobody holds it";
        if (bp->use < 0) return "negative use count";
        bool mapbit = (bpool.dirty_map[i / 32] >> (i & 31)) & 1;
        bool d = (bp->flags & BF_DIRTY) != 0;
        if (mapbit != d) return "dirty bitmap and dirty flag disagree";
        if (d) ++dirty;
        if (queued && d && bp->onq == &free_q) return "dirty buffer on the free queue";
        if (bp->flags & BF_HASHED) {
            bool found = false;
            for (BP* x = bucket_of(bp->blk).first; x; x = x->hnext)
                if (x == bp) found = true;
            if (!found) return "hashed buffer missing from its chain";
        }
    }
    if (dirty != bpool.dirty) return "dirty count D is wrong";
    for (uint32_t b = 0; b <= bpool.hash_mask; ++b) {
        BP* prev = nullptr;
        for (BP* x = buckets[b].first; x; x = x->hnext) {
            if (!(x->flags & BF_HASHED)) return "unhashed buffer in a chain";
            if ((uint32_t(x->blk) & bpool.hash_mask) != b) return "buffer in the wrong bucket";
            if (x->hprev != prev) return "hash back link broken";
            prev = x;
        }
        if (buckets[b].last != prev) return "bucket tail wrong";
    }
    for (bp_link* l = free_q.next; l != &free_q; l = l->next)
        if (l->next->prev != l) return "free queue links broken";
    return nullptr;
}

}  // namespace zvk
