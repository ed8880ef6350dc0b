// The before-image journal: the unit ring, write-ahead of before-images,
// sequences and checkpoints, finding the end of a ring, rolling a group
// back, starting and closing the journal, and the journal a volume's
// configuration records.  Layout and states: database/bij.h.
//
// Write order that keeps a volume recoverable:
//   1. a block's before-image is copied into the current unit before the
//      block changes for the first time in a sequence (bij_prepare);
//   2. the unit is written and the journal file synced before the block may
//      be written (bij_image_safe, asked by buf_write);
//      Units are sealed (no more images) when full or at a checkpoint and
//      written a few at a time with one sync: when a block needs one of
//      them, when eight are waiting, or when the journal must be on disk
//      (start, close, the periodic service, a full flush).
//   3. once a sequence retires (every block of it written), the volume files
//      are synced before the next unit, which names the new oldest sequence,
//      is written (write_unit, flag 0x10): the on-disk journal never claims
//      a retirement that the volume does not yet hold.
#include "database/bij.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <vector>

#include "base/crc32.h"
#include "base/syslog.h"
#include "database/block.h"
#include "database/blockio.h"
#include "database/database.h"
#include "database/volume.h"
#include "platform/file.h"
#include "platform/host.h"
#include "platform/host_time.h"

namespace zvk {

void (*bij_change_hook)(BP* bp);
void (*bij_backup_hook)(BP* bp);
int (*bij_mark_hook)(int group, uint32_t seq, uint8_t* pos);
long (*bij_rollfwd_hook)(int group, uint32_t oldest, const uint8_t* pos, const uint8_t* gstate);

namespace {

// When a checkpoint is taken (group commit): once a timer tick (about a
// second) finds updates in the sequence, or when the sequence's images fill
// half the ring (lim_units), never after a fixed count of updates.  Each
// block changed in a sequence costs one image, so a sequence cut short by
// a small ring images a bulk load's blocks over and over.
// A checkpoint writes the images and syncs the volume files, so one every
// few hundred updates made bulk SETs pay a sync each; once a second bounds
// both that cost and what a crash rolls back: the timer also writes back
// every block of older sequences, so an update a couple of seconds old is
// in the volume, and recovery keeps it.
constexpr uint32_t kLimTicks = 1;
constexpr uint32_t kLimUpdates = 0xFFFFFFFFu;

// The control records, each made at its group's first use: a job on one
// group touches one record (about 2 KB) instead of clearing all 32 at start.
bij_ctl* ctl_store[VG_COUNT];
bool ctl_made;

// The roll-forward that the start-up journal leaves for the first job.
struct {
    bool pending;
    uint32_t oldest;
    uint8_t pos[20];
    uint8_t gstate[256];
} autoroll;

// Resets a control record; the cache's write queues keep what lies on them
// unless they are made now.
void ctl_reset(bij_ctl& c, int g, bool make_queues) {
    uint8_t* ub = c.unit_buf;
    bp_link saved[8];
    bool relink[8] = {};
    for (int i = 0; i < 8 && !make_queues; ++i) {
        relink[i] = c.wq[i].next != &c.wq[i];
        saved[i] = c.wq[i];
    }
    c = bij_ctl{};
    c.unit_buf = ub;
    c.handle = -1;
    c.bk_state = -1;
    c.group = uint16_t(g);
    c.lim_updates = kLimUpdates;
    c.lim_ticks = kLimTicks;
    c.alloc_limit = 20;
    for (int i = 0; i < 8; ++i) {
        bp_link& q = c.wq[i];
        if (!relink[i]) {
            q.next = q.prev = &q;
            continue;
        }
        // The queue's buffers point at the head by address: the head stays
        // where it is and takes its links back.
        q = saved[i];
        q.next->prev = &q;
        q.prev->next = &q;
    }
}

bool deferred() { return buf_deferred_writes(); }

// The group is the job's current one while the cache works for the journal.
class group_scope {
public:
    explicit group_scope(int g) {
        if (db_cur) {
            saved_ = db_cur->vgacc;
            db_cur->vgacc = uint8_t(g);
        }
    }
    ~group_scope() {
        if (db_cur) db_cur->vgacc = saved_;
    }
    group_scope(const group_scope&) = delete;
    group_scope& operator=(const group_scope&) = delete;

private:
    uint8_t saved_ = 0;
};

// ---- the ring ----

uint64_t pos_key(uint32_t wrap, uint16_t unit) { return (uint64_t(wrap) << 16) | unit; }

uint32_t ring_free(const bij_ctl* c) {
    if (!c->units) return 0;
    uint32_t n = c->units;
    // The units from the oldest sequence that the disk knows of are kept.
    uint32_t start = c->slot_start[c->dur_oldseq & 7];
    return (start + 2 * n - c->cur_unit - 1) % n;
}

bool nearly_full(const bij_ctl* c) { return ring_free(c) < BIJ_NEARLY_FULL; }

// Status 0 done, 1 host error, 999 short transfer.  A write is followed by
// a sync of the file; a failing sync fails the write: the unit may not be
// on the disk, so no block whose image it holds may follow it there.
int unit_io(bij_ctl* c, uint16_t u, uint8_t* buf, bool write, bool sync = true) {
    if (!c->file) return 1;
    uint64_t off = uint64_t(u) * BIJ_UNIT;
    if (write) {
        c->clean_end = false;
        if (!c->file->write_at(off, buf, BIJ_UNIT).ok()) return 1;
        if (sync && !c->file->sync().ok()) {
            ntSysErrorLog("pc_bijio(): Warning: fsync failed", 10700);
            return 1;
        }
        return 0;
    }
    uint32_t done = 0;
    if (!c->file->read_at(off, buf, BIJ_UNIT, &done).ok()) return 1;
    return done == BIJ_UNIT ? 0 : 999;
}

// Reads unit u and checks it: the read, the checksum, the check word of a
// unit that carries one, N > 0, its number.  Null when it is sound, else
// what is wrong with it.
const char* unit_fault(bij_ctl* c, uint16_t u, uint8_t* buf) {
    if (unit_io(c, u, buf, false) != 0) return "cannot be read";
    if (load_u32le(buf + bij_off::checksum) != bij_checksum(buf)) return "fails its checksum";
    if (bij_unit_bound(buf) && load_u32le(buf + bij_off::check) != bij_check_word(buf))
        return "fails its check word";
    if (load_u16le(buf + bij_off::units) == 0) return "is blank (it names no ring)";
    if (load_u16le(buf + bij_off::number) != u) return "bears another unit's number";
    return nullptr;
}

bool read_unit(bij_ctl* c, uint16_t u, uint8_t* buf) { return unit_fault(c, u, buf) == nullptr; }

// Notes what is wrong with unit u for the messages of the start and the
// utility.
void note_fault(bij_ctl* c, uint32_t u, const std::string& why) {
    c->fault = "unit " + std::to_string(u) + " " + why;
}

void advance_oldest(bij_ctl* c) {
    if (c->units) {
        uint32_t use = (c->cur_unit + c->units - c->slot_start[c->oldseq & 7]) % c->units + 1;
        if (use > c->ringmax) c->ringmax = uint16_t(use > 32767 ? 32767 : use);
    }
    while (c->oldseq != c->curseq && c->pending[c->oldseq & 7] == 0) {
        ++c->oldseq;
        uint32_t out = c->curseq - c->oldseq;
        ++c->histogram[out < 8 ? out : 7];
        c->flags |= BIJF_OLDEST_MOVED;
    }
}

void pending_drop(bij_ctl* c, uint32_t seq) {
    uint32_t& n = c->pending[seq & 7];
    if (n) --n;
    if (n == 0) advance_oldest(c);
}

// The block named by the label's status word gets bit 0 of its first byte,
// written at once, so that a later look at the volume sees that its
// journal failed.
void mark_status_block(int g) {
    BP* l0 = buf_find(0, g);
    uint8_t label[BLOCK_SIZE];
    BP req{};
    req.vg = uint8_t(g);
    if (l0 && l0->valid()) {
        std::memcpy(label, l0->bfr, BLOCK_SIZE);
    } else {
        req.bfr = label;
        req.blk = 0;
        if (am_read(&req) != IOS_DONE) return;
    }
    uint32_t sb = load_u32le(label + label_off::status_blk);
    if (sb == 0) return;
    uint8_t b[BLOCK_SIZE];
    req.bfr = b;
    req.blk = int32_t(sb);
    if (am_read(&req) != IOS_DONE) return;
    b[0] |= 1;
    if (am_write(&req) != IOS_DONE) return;
    if (BP* cached = buf_find(int32_t(sb), g)) cached->bfr[0] |= 1;
}

void fail_journal(bij_ctl* c) {
    c->failed = true;
    if (vg_rec* vg = vg_tab[c->group]) vg->access = uint16_t(vg->access & ~(VGA_BIJ | VGA_WRITE));
    ntLog(LOG_LEVEL_ERROR, "before-image journal %s: a unit could not be written; the volume group refuses updates",
          c->name.c_str());
    mark_status_block(c->group);
}

void needsync(bij_ctl* c) {
    if (c->syncblock & BIJS_PENDING) return;
    int reason = -1;
    if (c->updates && c->tick_updates >= c->lim_ticks) reason = 0;
    else if (c->updates >= c->lim_updates) reason = 1;
    else if (c->seq_units >= c->lim_units) reason = 2;
    else if (c->alloc_passes >= c->alloc_limit) reason = 3;
    else if (c->syncblock & BIJS_REQUESTED) reason = 3;
    if (reason < 0) return;
    c->syncblock |= BIJS_PENDING;
    ++c->sync_reasons[reason];
}

void write_unit(bij_ctl* c);
void flush_units(bij_ctl* c);
void spill_units(bij_ctl* c);

// The oldest sequence that moved in memory becomes the one the disk is
// told of: the volume files are synced, so the next unit may name it.
void promote_oldest(bij_ctl* c) {
    if (c->dur_oldseq == c->oldseq) return;
    if (vg_rec* vg = vg_tab[c->group]) {
        BP req{};
        am_flush(vg, &req, true);
        if (req.status != IOS_DONE) db_fail_detail(db_status::internal, 9905, c->group);
    }
    c->dur_oldseq = c->oldseq;
    c->named_oldseq = c->oldseq;
    c->units_unsynced = 0;
}

void start_unit(bij_ctl* c, bool forced) {
    if (!forced && nearly_full(c)) {
        // Units that recovery may need lie ahead: blocks of older sequences
        // are written (their images first) until those sequences retire.
        ++c->st_waits;
        flush_units(c);
        if (c->dur_oldseq == c->oldseq)
            while (c->oldseq == c->dur_oldseq)
                if (buf_wbatch(c->group, true, kWriteRunMax) <= 0) break;
        promote_oldest(c);
        // The next unit would be the first one recovery needs.
        if (ring_free(c) == 0) db_fail_detail(db_status::internal, 9905, c->group);
    }
    if (!c->unit_buf) {
        c->unit_buf = static_cast<uint8_t*>(std::calloc(BIJ_SEALED + 1, BIJ_UNIT));
        if (!c->unit_buf) db_fail_detail(db_status::internal, 9906, c->group);
    }
    if (c->unit) db_fail_detail(db_status::internal, 9907, c->group);
    if (c->nsealed >= BIJ_SEALED) spill_units(c);
    // A buffer that no sealed unit occupies.
    for (uint32_t i = 0; i <= BIJ_SEALED && !c->unit; ++i) {
        uint8_t* b = c->unit_buf + size_t(i) * BIJ_UNIT;
        bool used = false;
        for (uint16_t k = 0; k < c->nsealed; ++k) used = used || c->sealed[k] == b;
        if (!used) c->unit = b;
    }
    if (!c->unit) db_fail_detail(db_status::internal, 9906, c->group);
    std::memset(c->unit, 0, BIJ_UNIT);
    ++c->units_started;
    c->nimages = 0;
    if (++c->cur_unit >= c->units) {
        c->cur_unit = 0;
        ++c->wrap;
    }
}

void seal_unit(bij_ctl* c);

// Writes the volume's record of its journal (block 0 bytes 16-151,
// volume.h) and syncs the volume files.  Block 0 is read from the file and
// written back with only those bytes changed; a cached copy gets the same
// bytes, so that a later write of it carries them.
bool put_volume_record(bij_ctl* c, const vol_bij_rec& r) {
    vg_rec* vg = vg_tab[c->group];
    if (!vg) return false;
    uint8_t b[BLOCK_SIZE];
    BP req{};
    req.bfr = b;
    req.blk = 0;
    req.vg = uint8_t(c->group);
    if (am_read(&req) != IOS_DONE) return false;
    vol_bij_rec_put(r, b);
    if (am_write(&req) != IOS_DONE) return false;
    if (BP* cached = buf_find(0, c->group); cached && cached->valid()) vol_bij_rec_put(r, cached->bfr);
    BP f{};
    am_flush(vg, &f, true);
    return f.status == IOS_DONE;
}

// The unit that begins a life of the journal, written and synced.  The
// volume's record goes first: a generation above the one of the ring's
// end, and the life marked open, both on the disk before any unit of the
// life can be.  So the volume file holds the generation of its journal's
// last life, or one more when a crash came between the two writes, and
// an older image of the file (a copy restored in place) holds less.
void write_start_unit(bij_ctl* c) {
    if (c->bound) {
        vol_bij_rec r;
        r.generation = std::max(c->owner.generation, c->found_gen + 1);
        r.open = true;
        r.path = c->name;
        if (!put_volume_record(c, r)) {
            fail_journal(c);
            return;
        }
        c->owner.generation = c->found_gen = r.generation;
    }
    start_unit(c, true);
    c->turn_unit = c->cur_unit;
    c->turn_wrap = c->wrap;
    c->slot_start[c->curseq & 7] = c->cur_unit;
    c->slot_time[c->curseq & 7] = uint64_t(host_now().sec);
    c->flags |= BIJF_START | BIJF_OPEN;
    write_unit(c);
    c->flags = uint8_t(c->flags & ~BIJF_START);
}

// The start that bij_start put off, made before anything else the journal
// does: the volume files synced, then the start unit written, as bij_start
// does at once when it does not wait.  A start unit that cannot be written
// fails the journal as any unit does: the group refuses updates and the
// blocks changed stay in the cache.
void start_when_changed(bij_ctl* c) {
    if (!c->start_pending) return;
    c->start_pending = false;
    group_scope scope(c->group);
    if (vg_rec* vg = vg_tab[c->group]) {
        BP req{};
        am_flush(vg, &req, true);
    }
    write_start_unit(c);
}

// Seals the current unit: its trailer and checksum are filled in and it
// waits, in ring order, to be written with the next flush.
void seal_unit(bij_ctl* c) {
    if (!c->unit || c->failed) return;
    ++c->seq_units;
    uint8_t moved = c->flags & (BIJF_OLDEST_MOVED | BIJF_WRITESOON);
    c->flags = uint8_t(c->flags & ~(BIJF_OLDEST_MOVED | BIJF_WRITESOON));
    // The oldest sequence moved: a unit may name it only once the volume
    // files hold every block of the sequences it leaves behind, which takes
    // a sync of those files.  A sync costs a disk round trip, so it is made
    // when it buys something: the ring running short, the slots running
    // out, or every few units; until then the units go on naming the older
    // sequence, which recovery may roll back to just as well.
    bool sync_volume = false;
    if (moved & BIJF_OLDEST_MOVED) {
        uint32_t every = c->units / 16 > 4 ? c->units / 16 : 4;
        if (c->curseq - c->dur_oldseq >= 5 || nearly_full(c) || c->units_unsynced + 1 >= every ||
            (c->flags & (BIJF_START)) || !(c->flags & BIJF_OPEN))
            sync_volume = true;
        else
            c->flags |= BIJF_OLDEST_MOVED;   // still to be made known
    }
    if (sync_volume) c->units_unsynced = 0;
    else ++c->units_unsynced;
    // A unit sealed while an earlier one that names a newer oldest sequence
    // still waits to be written names that one too (the volume files are
    // synced before either is written).  Naming the older sequence again
    // would let the last unit on disk send recovery back past frees that the
    // allocation already treats as final, and the blocks reused since would
    // not hold what that older state needs.
    uint32_t named_old = sync_volume ? c->oldseq : c->named_oldseq;
    c->named_oldseq = named_old;
    uint8_t* u = c->unit;
    c->unit = nullptr;
    store_u32le(u + bij_off::wrap, c->wrap);
    store_u16le(u + bij_off::number, c->cur_unit);
    store_u16le(u + bij_off::units, c->units);
    store_u32le(u + bij_off::curseq, c->curseq);
    store_u32le(u + bij_off::oldseq, named_old);
    store_u16le(u + bij_off::oldstart, c->slot_start[named_old & 7]);
    store_u16le(u + bij_off::nimages, c->nimages);
    u[bij_off::flags] = c->flags;
    store_u16le(u + bij_off::ringmax, c->ringmax);
    store_u16le(u + bij_off::werr, c->write_error);
    std::memcpy(u + bij_off::jpos, c->jpos, 20);
    u[bij_off::jmark] = uint8_t(c->jmark && (c->updates || (c->flags & (BIJF_START | BIJF_ROLLFWD))) ? 1 : 0);
    std::memcpy(u + bij_off::gstate, c->gstate, 256);
    store_u64le(u + bij_off::state_time, c->slot_time[named_old & 7]);
    // The owner and the check words are filled in as the unit is written
    // (flush_units), with the end of the ring on disk before its batch.
    bij_unit_bind(u, c->owner);
    c->sealed[c->nsealed] = u;
    c->sealed_old[c->nsealed] = named_old;
    c->sealed_sync[c->nsealed] = sync_volume;
    ++c->nsealed;
    if (c->nsealed >= BIJ_SEALED) spill_units(c);
}

// Writes the sealed units, in ring order, without a sync of the journal
// file (the volume files are synced first when a unit names a newer oldest
// sequence).  Until the sync (sync_written) none of their images is safe.
// False when the journal failed.
bool write_sealed(bij_ctl* c) {
    if (c->failed) return false;
    if (!c->nsealed) return true;
    uint16_t n = c->nsealed;
    bool sync_volume = false;
    for (uint16_t k = 0; k < n; ++k) sync_volume = sync_volume || c->sealed_sync[k];
    // Units reach the file strictly in ring order; with one job they are
    // sealed in turn, so a unit out of turn is a wait nobody could end.
    uint32_t tw = c->turn_wrap;
    uint16_t tu = c->turn_unit;
    for (uint16_t k = 0; k < n; ++k) {
        const uint8_t* u = c->sealed[k];
        if (pos_key(load_u32le(u + bij_off::wrap), load_u16le(u + bij_off::number)) != pos_key(tw, tu))
            db_fail_detail(db_status::internal, 8101, 78);
        if (++tu >= c->units) {
            tu = 0;
            ++tw;
        }
    }
    if (sync_volume) {
        if (vg_rec* vg = vg_tab[c->group]) {
            BP req{};
            am_flush(vg, &req, true);
            if (req.status != IOS_DONE) {
                c->nsealed = 0;
                fail_journal(c);
                return false;
            }
        }
    }
    // Each unit names the last unit synced before it was written: the
    // units written since are synced once, after the last of them, so a
    // power loss may leave holes only past that unit, and recovery tells
    // such a hole from damage.
    for (uint16_t k = 0; k < n; ++k) {
        uint8_t* u = c->sealed[k];
        store_u32le(u + bij_off::dur_wrap, c->last_wrap);
        store_u16le(u + bij_off::dur_unit, c->last_unit);
        bij_unit_seal(u);
    }
    for (uint16_t k = 0; k < n; ++k) {
        uint8_t* u = c->sealed[k];
        if (unit_io(c, load_u16le(u + bij_off::number), u, true, false) != 0) {
            c->nsealed = 0;
            fail_journal(c);
            return false;
        }
    }
    c->nsealed = 0;
    for (uint16_t k = 0; k < n; ++k) {
        uint8_t* u = c->sealed[k];
        uint32_t wrap = load_u32le(u + bij_off::wrap);
        uint16_t number = load_u16le(u + bij_off::number);
        uint16_t images = load_u16le(u + bij_off::nimages);
        ++c->st_written;
        if (images < BIJ_IMAGES) ++c->st_partial;
        if (c->sealed_sync[k]) {
            c->unsynced_dur = c->sealed_old[k];
            c->unsynced_dur_set = true;
        }
        if (pos_key(wrap, number) > pos_key(c->wr_wrap, c->wr_unit)) {
            c->wr_wrap = wrap;
            c->wr_unit = number;
            c->wr_oldseq = c->sealed_old[k];
        }
        if (++c->turn_unit >= c->units) {
            c->turn_unit = 0;
            ++c->turn_wrap;
        }
        for (uint16_t i = 0; i < images && i < BIJ_IMAGES; ++i) {
            uint32_t s = load_u32le(u + bij_off::imgseq + 4 * uint32_t(i));
            if (s) ++c->unsynced_images[s & 7];
        }
        ++c->unsynced;
    }
    return true;
}

// Syncs the journal file after units written by write_sealed.  Then their
// images are safe: the blocks may be written, and the sequences they held
// pending may retire.  A failing sync fails the journal: the units may
// not be on the disk.
void sync_written(bij_ctl* c) {
    if (!c->unsynced || c->failed) return;
    if (!c->file || !c->file->sync().ok()) {
        ntSysErrorLog("pc_bijio(): Warning: fsync failed", 10700);
        c->unsynced = 0;
        fail_journal(c);
        return;
    }
    c->unsynced = 0;
    if (pos_key(c->wr_wrap, c->wr_unit) > pos_key(c->last_wrap, c->last_unit)) {
        c->last_wrap = c->wr_wrap;
        c->last_unit = c->wr_unit;
        c->last_oldseq = c->wr_oldseq;
    }
    // The disk's units now name that oldest sequence (it never moves back:
    // promote_oldest may have moved it further already).
    if (c->unsynced_dur_set) {
        if (int32_t(c->unsynced_dur - c->dur_oldseq) > 0) c->dur_oldseq = c->unsynced_dur;
        c->unsynced_dur_set = false;
    }
    bool dropped = false;
    for (uint32_t& k : c->unsynced_images) {
        uint32_t slot = uint32_t(&k - c->unsynced_images);
        if (!k) continue;
        uint32_t& n = c->pending[slot];
        n = n > k ? n - k : 0;
        dropped = dropped || n == 0;
        k = 0;
    }
    if (dropped) advance_oldest(c);
}

// Writes the sealed units and syncs the journal file, with any units
// written before and not synced yet: every image taken so far except those
// of the current unit is safe then.
void flush_units(bij_ctl* c) {
    if ((!c->nsealed && !c->unsynced) || c->failed) return;
    if (!write_sealed(c)) return;
    sync_written(c);
    if (!deferred()) needsync(c);
}

// The sealed units fill their buffers: they are written to free them.
// The sync waits for a block that needs one of their images (or a
// checkpoint, the tick, the end), so that one sync of the journal makes the
// images of many units safe.  Units written unsynced stay clear of every
// unit that a recovery from the last synced unit needs: the ring's room is
// counted from the oldest sequence that unit names (dur_oldseq equals it
// here: an unsynced unit that names a newer one moves dur_oldseq only at
// the sync), and every later unit names that sequence or a newer one.
// When promote_oldest moved dur_oldseq past what the last synced unit
// names, the units are synced at once.
void spill_units(bij_ctl* c) {
    if (c->dur_oldseq != c->last_oldseq) {
        flush_units(c);
        return;
    }
    (void)write_sealed(c);
}

// The current unit sealed and everything sealed written.
void write_unit(bij_ctl* c) {
    seal_unit(c);
    flush_units(c);
}

// The logical journal's mark of a new sequence.
void write_mark(bij_ctl* c) {
    if (c->flags & BIJF_ROLLFWD) return;
    if (bij_mark_hook && bij_mark_hook(c->group, c->curseq, c->jpos) == 0) {
        c->jmark = 1;
        c->flags |= BIJF_WRITESOON;
    } else {
        c->flags = uint8_t(c->flags & ~BIJF_HADMARK);
    }
    c->flags |= BIJF_MARK;
}

// The blocks whose before-image the current sequence already holds.  A
// block comes back into the cache after it was written and evicted; its
// first image of the sequence is what recovery restores (the walk back
// copies the oldest image of each block last), so a second one would only
// fill the ring.
bool imaged_now(const bij_ctl* c, int32_t blk) {
    if (c->imaged_seq != c->curseq || blk < 0) return false;
    size_t w = size_t(blk) >> 6;
    return w < c->imaged.size() && ((c->imaged[w] >> (blk & 63)) & 1) != 0;
}

void note_imaged(bij_ctl* c, int32_t blk) {
    if (blk < 0) return;
    if (c->imaged_seq != c->curseq) {
        std::fill(c->imaged.begin(), c->imaged.end(), 0);
        c->imaged_seq = c->curseq;
    }
    size_t w = size_t(blk) >> 6;
    if (w >= c->imaged.size()) c->imaged.resize(w + 1 + w / 2, 0);
    c->imaged[w] |= uint64_t(1) << (blk & 63);
}

void add_image(bij_ctl* c, BP* bp) {
    ++c->images_added;
    if (bp->use <= 0 || bp->onq) db_fail_detail(db_status::internal, 9904, bp->blk);
    while (!c->unit) {
        if (bp->bijseq && nearly_full(c)) {
            ++c->st_forced;
            (void)buf_write(bp, 1);
        }
        if (!c->unit) start_unit(c, false);
    }
    uint32_t k = c->nimages;
    store_u32le(c->unit + bij_off::imgseq + 4 * k, bp->bijseq);
    store_u32le(c->unit + bij_off::imgaddr + 4 * k, uint32_t(bp - bpool.headers));
    ++c->pending[c->curseq & 7];
    bp->bijseq = c->curseq;
    bp->bilast_seq = c->curseq;
    bp->bilast_wrap = c->wrap;
    bp->bilast_unit = c->cur_unit;
    std::memcpy(c->unit + bij_off::images + BLOCK_SIZE * k, bp->bfr, BLOCK_SIZE);
    ++c->nimages;
    note_imaged(c, bp->blk);
    if (c->flags & BIJF_WRITESOON) write_unit(c);
    else if (c->nimages == BIJ_IMAGES) seal_unit(c);
}

// After a failed unit write the blocks changed since can never be written:
// their images are not on the disk.
constexpr uint32_t kNeverSafe = BIJ_NEVER_SAFE;

void hold_back(bij_ctl* c, BP* bp) {
    if (!bp->bijseq) {
        bp->bijseq = c->curseq ? c->curseq : 1;
        ++c->pending[bp->bijseq & 7];
    }
    bp->bilast_wrap = kNeverSafe;
}

}  // namespace

// ---- layout helpers ----

uint32_t bij_checksum(const uint8_t* unit) {
    // Every word is summed and the checksum word taken off again (the sum
    // wraps, so that is the same as leaving it out): a loop without a test
    // in it, which the compiler turns into vector adds.
    uint32_t sum = 0;
    for (uint32_t off = bij_off::images; off < BIJ_UNIT; off += 4) sum += load_u32le(unit + off);
    return sum - load_u32le(unit + bij_off::checksum);
}

bool bij_unit_bound(const uint8_t* unit) {
    return std::memcmp(unit + bij_off::mark, BIJ_OWNER_MARK, sizeof BIJ_OWNER_MARK) == 0;
}

void bij_unit_bind(uint8_t* unit, const bij_owner& owner) {
    std::memset(unit + bij_off::mark, 0, bij_off::owner_end - bij_off::mark);
    std::memcpy(unit + bij_off::mark, BIJ_OWNER_MARK, sizeof BIJ_OWNER_MARK);
    store_u64le(unit + bij_off::volume_id, owner.volume_id);
    store_u64le(unit + bij_off::file_id, owner.file_id);
    store_u64le(unit + bij_off::device, owner.device);
    store_u32le(unit + bij_off::generation, owner.generation);
    size_t room = bij_off::owner_end - bij_off::owner_path - 1;
    std::memcpy(unit + bij_off::owner_path, owner.path.data(), std::min(owner.path.size(), room));
}

bij_owner bij_unit_owner(const uint8_t* unit) {
    bij_owner o;
    if (!bij_unit_bound(unit)) return o;
    o.volume_id = load_u64le(unit + bij_off::volume_id);
    o.file_id = load_u64le(unit + bij_off::file_id);
    o.device = load_u64le(unit + bij_off::device);
    o.generation = load_u32le(unit + bij_off::generation);
    const char* p = reinterpret_cast<const char*>(unit + bij_off::owner_path);
    o.path.assign(p, strnlen(p, bij_off::owner_end - bij_off::owner_path));
    return o;
}

uint32_t bij_check_word(const uint8_t* unit) {
    uint32_t crc = crc32_update(0, unit + bij_off::images, bij_off::check - bij_off::images);
    crc = crc32_update(crc, unit + bij_off::check + 4, bij_off::checksum - bij_off::check - 4);
    crc = crc32_update(crc, unit + bij_off::checksum + 4, BIJ_UNIT - bij_off::checksum - 4);
    return ~crc;
}

void bij_unit_seal(uint8_t* unit) {
    if (bij_unit_bound(unit)) store_u32le(unit + bij_off::check, bij_check_word(unit));
    store_u32le(unit + bij_off::checksum, bij_checksum(unit));
}

bool bij_unit_sound(const uint8_t* unit) {
    if (load_u32le(unit + bij_off::checksum) != bij_checksum(unit)) return false;
    return !bij_unit_bound(unit) || load_u32le(unit + bij_off::check) == bij_check_word(unit);
}

void bij_fresh_unit(uint8_t* unit, uint16_t u, uint16_t n, const bij_owner* owner) {
    std::memset(unit, 0, BIJ_UNIT);
    store_u16le(unit + bij_off::units, n);
    store_u16le(unit + bij_off::number, u);
    if (owner) bij_unit_bind(unit, *owner);
    bij_unit_seal(unit);
}

bool bij_group_owner(int group, bij_owner* out) {
    *out = bij_owner{};
    vg_rec* vg = group >= 0 && group < VG_COUNT ? vg_tab[group] : nullptr;
    if (!vg || vg->nfiles == 0) return false;
    uint8_t b[BLOCK_SIZE];
    if (BP* l0 = buf_find(0, group); l0 && l0->valid()) {
        std::memcpy(b, l0->bfr, BLOCK_SIZE);
    } else {
        BP req{};
        req.bfr = b;
        req.blk = 0;
        req.vg = uint8_t(group);
        if (am_read(&req) != IOS_DONE) return false;
    }
    out->volume_id = vol_id_of(b);
    out->generation = vol_bij_rec_of(b).generation;
    vfile_rec* f = vftab.rec[vg->files[0].findex];
    if (host_file_id id; f && f->file && f->file->identity(&id)) {
        out->file_id = id.inode;
        out->device = id.device;
        out->path = id.path;
    }
    if (out->path.empty() && f) out->path = f->name;
    return true;
}

// ---- control records ----

void bij_ctl_init_all() {
    if (ctl_made) return;
    ctl_made = true;
    db_vg_table_init();
}

void bij_ctl_reset_all() {
    if (!ctl_made) return;
    for (int g = 0; g < VG_COUNT; ++g) {
        bij_ctl* c = ctl_store[g];
        if (!c) continue;
        if (c->file) (void)bij_fclose(g);
        ctl_reset(*c, g, true);
    }
    autoroll.pending = false;
}

bij_ctl* bij_of(int group) {
    if (group < 0 || group >= VG_COUNT || !ctl_made) return nullptr;
    bij_ctl*& c = ctl_store[group];
    if (!c) {
        // A record never made is a reset one; the buffers' write queues
        // link to it by address, so it stays where it is made until exit.
        c = new bij_ctl{};
        ctl_reset(*c, group, true);
    }
    return c;
}

bij_ctl* bij_if_made(int group) {
    if (group < 0 || group >= VG_COUNT || !ctl_made) return nullptr;
    return ctl_store[group];
}

bool bij_on(int group) {
    bij_ctl* c = bij_if_made(group);
    return c && c->handle != -1 && vg_tab[group] && (vg_tab[group]->access & VGA_BIJ);
}

// ---- updates ----

void bij_enter(int group, int kind) {
    bij_ctl* c = bij_of(group);
    if (!c) return;
    if (bij_on(group)) start_when_changed(c);
    // A checkpoint runs between updates only: an update entered inside
    // another (nested sections) waits for the outer one to leave.
    for (int tries = 0; c->updaters == 0 && (c->syncblock & (BIJS_PENDING | kind)) && tries < 8; ++tries)
        bij_checkpoint(group);
    bool on = bij_on(group);
    // Blocks of older sequences are written now, so that they retire, once
    // half the ring is in use.  Before that the cache's own
    // write-back and the checkpoints' limit of six open sequences retire
    // them: writing every one of them at each update would cost a write
    // per update and a sync per few, for a ring that has room.  Their
    // images in sealed units are written first.
    if (on && c->curseq != c->oldseq && ring_free(c) < c->units / 2u) {
        flush_units(c);
        uint32_t due = 0;
        for (uint32_t s = c->oldseq; s != c->curseq; ++s) due += c->pending[s & 7];
        uint32_t done = 0;
        while (done < due) {
            int n = buf_wbatch(group, true, int(due - done));
            if (n <= 0) break;
            done += uint32_t(n);
        }
    }
    ++c->updaters;
    if (db_cur && db_cur->tpflag) db_cur->tpvolmask |= 1u << (group & 31);
    if (!on) return;
    if (kind == BIJK_KILL) ++c->kills;
    if (kind == BIJK_OTHER) c->flag4000 = 1;
    if (++c->updates == 1) write_mark(c);
}

void bij_leave(int group, int kind) {
    bij_ctl* c = bij_of(group);
    if (!c) return;
    if (c->updaters) --c->updaters;
    if (bij_on(group)) {
        if (kind == BIJK_KILL) {
            if (c->kills) --c->kills;
            c->killmark |= 1;
            if (c->killmark == 3) c->syncblock |= BIJS_REQUESTED;
        }
        if ((c->updates - c->updaters) % 16 == 0 || kind == BIJK_KILL || kind == BIJK_OTHER) needsync(c);
    }
    if (c->updaters == 0 && (c->syncblock & BIJS_PENDING)) bij_checkpoint(group);
}

void bij_abort_update(int group) {
    bij_ctl* c = bij_of(group);
    if (!c || !bij_on(group)) return;
    start_when_changed(c);
    try {
        write_unit(c);
    } catch (...) {
    }
    if (!c->failed) {
        // Images that did reach the disk keep their blocks writable; the
        // rest are held back as after a failed unit write.
        c->failed = true;
        if (vg_rec* vg = vg_tab[group]) vg->access = uint16_t(vg->access & ~(VGA_BIJ | VGA_WRITE));
        ntLog(LOG_LEVEL_ERROR,
              "before-image journal %s: an update ended in an error; the volume group refuses updates "
              "until the next start rolls it back",
              c->name.c_str());
    }
}

void bij_stampbuf(BP* bp) {
    if (bp->bijseq != 0) return;
    bij_ctl* c = bij_of(bp->vg);
    if (!c) return;
    ++c->touched;
    if (c->bk_number) bp->bkstamp = c->bk_number;
    bp->bilast_wrap = 0;
    bp->bilast_unit = 0;
    if (bij_on(bp->vg)) start_when_changed(c);
    if (c->failed) {
        hold_back(c, bp);
        return;
    }
    if (bij_on(bp->vg)) {
        bp->bijseq = c->curseq;
        ++c->pending[c->curseq & 7];
    }
}

void bij_prepare(BP* bp) {
    // The update's own undo keeps the image before its first change.
    if (bij_change_hook) bij_change_hook(bp);
    // A running backup takes the block's image before it changes.
    if (bij_backup_hook) bij_backup_hook(bp);
    bij_ctl* c = bij_of(bp->vg);
    if (!c) return;
    ++c->touched;
    if (c->bk_number) bp->bkstamp = c->bk_number;
    if (bij_on(bp->vg)) start_when_changed(c);
    if (c->failed) {
        hold_back(c, bp);
        return;
    }
    if (!bij_on(bp->vg)) return;
    if (bp->bilast_seq != c->curseq && bp->bijseq == 0 && imaged_now(c, bp->blk)) {
        // Imaged earlier in this sequence, then written and evicted.  The
        // block waits, as if imaged now, for everything the journal holds
        // so far: that covers its first image even when the buffer went
        // without being written (a freed block).
        bp->bilast_seq = c->curseq;
        bp->bilast_wrap = c->wrap;
        bp->bilast_unit = c->cur_unit;
        bp->bijseq = c->curseq;
        ++c->pending[c->curseq & 7];
    } else if (bp->bilast_seq != c->curseq) {
        add_image(c, bp);
    } else if (bp->bijseq == 0) {
        bp->bijseq = c->curseq;
        ++c->pending[c->curseq & 7];
    } else if (bp->bijseq != c->curseq) {
        db_fail_detail(db_status::internal, 9903, bp->blk);
    }
}

int bij_image_safe(BP* bp, int force) {
    if (bp->bilast_wrap == 0) return 1;
    bij_ctl* c = bij_of(bp->vg);
    if (!c) return 0;
    auto safe = [&] { return bij_image_safe_in(c, bp); };
    if (safe()) return 1;
    if (bp->bilast_wrap == kNeverSafe) return 0;
    if (!force) return 0;
    start_when_changed(c);
    if (c->failed) return 0;
    if (c->unit && pos_key(bp->bilast_wrap, bp->bilast_unit) == pos_key(c->wrap, c->cur_unit))
        write_unit(c);
    else
        flush_units(c);
    return safe() ? 1 : 0;
}

void bij_slot_drop(BP* bp) {
    if (!bp->bijseq) return;
    uint32_t s = bp->bijseq;
    bp->bijseq = 0;
    if (bij_ctl* c = bij_of(bp->vg)) pending_drop(c, s);
}

// ---- allocation ----

void bij_alloc_pass(int group) {
    bij_ctl* c = bij_of(group);
    if (!c || !bij_on(group)) return;
    start_when_changed(c);
    if (++c->alloc_passes >= c->alloc_limit) needsync(c);
}

bool bij_release_waiting(int group) {
    bij_ctl* c = bij_of(group);
    if (c && bij_on(group)) start_when_changed(c);
    if (!c || !bij_on(group) || c->failed || (c->syncblock & BIJS_CHECKPOINT)) return false;
    auto on_disk = [c] { return c->last_oldseq < c->dur_oldseq ? c->last_oldseq : c->dur_oldseq; };
    const uint32_t before = on_disk();
    if (before != c->curseq) {
        group_scope scope(group);
        flush_units(c);
        while (c->oldseq != c->curseq)
            if (buf_wbatch(group, true, kWriteRunMax) <= 0) break;
        if (!c->failed) {
            promote_oldest(c);
            if (!c->unit) start_unit(c, false);
            write_unit(c);
        }
    }
    // Blocks freed under the current sequence wait for its end, which no
    // update can bring: the checkpoint after this one does.
    c->syncblock |= BIJS_REQUESTED;
    needsync(c);
    return !c->failed && on_disk() != before;
}

// ---- checkpoints ----

void bij_checkpoint(int group) {
    bij_ctl* c = bij_of(group);
    if (!c || (c->syncblock & BIJS_CHECKPOINT)) return;
    if (bij_on(group)) start_when_changed(c);
    c->syncblock |= BIJS_CHECKPOINT;
    bool on = bij_on(group);
    if (on) {
        if (c->updates == 0) write_mark(c);
        // A unit without images carries nothing that a block waits for: it
        // stays the current unit, and the new sequence begins in it.
        // Sequence slots are reused modulo 8: before the disk's oldest
        // sequence falls that far behind, a unit naming a newer one is
        // written (it syncs the volume files first).
        bool slots_short = c->curseq + 1 - c->dur_oldseq >= 6 && c->dur_oldseq != c->oldseq;
        if (slots_short && !c->unit) start_unit(c, false);
        if (c->unit && (c->nimages || slots_short || (c->flags & BIJF_WRITESOON))) seal_unit(c);
        if (slots_short) flush_units(c);
        if (!deferred()) {
            // Sequences held open only by images in sealed units retire
            // once those are written.
            if (c->curseq - c->oldseq >= 6) flush_units(c);
            while (c->curseq - c->oldseq >= 6)
                if (buf_wbatch(group, true, kWriteRunMax) <= 0) break;
            if (c->curseq - c->oldseq >= 6) {
                c->syncblock = uint16_t(c->syncblock & ~BIJS_CHECKPOINT);
                db_fail_detail(db_status::internal, 9902, group);
            }
        }
    }
    ++c->curseq;
    uint32_t out = c->curseq - c->oldseq;
    ++c->histogram[out < 8 ? out : 7];
    c->seq_units = 0;
    c->jmark = 0;
    c->kills = 0;
    c->flag4000 = 0;
    c->alloc_passes = 0;
    c->aborted = 0;
    c->updates = 0;
    if (c->killmark != 2) c->killmark = 0;
    if (on && !c->failed) {
        advance_oldest(c);
        if (!c->unit) start_unit(c, false);
        c->slot_start[c->curseq & 7] = c->cur_unit;
        c->slot_time[c->curseq & 7] = uint64_t(host_now().sec);
        c->ticks = c->tick_updates = 0;
        if (c->syncblock & BIJS_FULLFLUSH) {
            flush_units(c);
            (void)buf_flushseq(group, c->curseq);
            advance_oldest(c);
            c->flags |= BIJF_FULLFLUSH;
            // Every older sequence retired: the volume files are synced and
            // the unit that begins the new sequence is written naming it as
            // the oldest, so that no recovery goes back behind this
            // checkpoint.  This makes a full-flush request a point after
            // which the updates before it are durable.
            if (c->oldseq == c->curseq && !c->failed) {
                promote_oldest(c);
                write_unit(c);
            }
        }
    }
    if (c->syncblock & BIJS_BACKUP) c->bkmark = 0;   // no backup runs here yet
    // The group's state: a bit per job (by job number) that is inside a
    // transaction which has updated this group.  One job runs here.
    std::memset(c->gstate, 0, sizeof c->gstate);
    if (db_cur && db_cur->tpflag && (db_cur->tpvolmask & (1u << (group & 31))) &&
        db_cur->jobno < 8 * sizeof c->gstate)
        c->gstate[db_cur->jobno / 8] = uint8_t(1u << (db_cur->jobno % 8));
    c->syncblock = 0;
}

// ---- the periodic service ----

void bij_timer() {
    for (int g = 0; g < VG_COUNT; ++g) {
        if (!(vg_mounted_mask & (1u << g))) continue;
        bij_ctl* c = bij_of(g);
        if (!c || !vg_tab[g] || vg_tab[g]->state != VGS_MOUNTED) continue;
        if (c->updaters) continue;   // the job is inside an update
        if (!bij_on(g)) {
            // Without a journal nothing orders the writes, but between two
            // commands no update is half made in the cache: its changed
            // blocks are written back now (unless the job asked for
            // deferred writes), so a kill loses no more than the last tick.
            if (!buf_deferred_writes())
                while (buf_wbatch(g, true, kWriteRunMax) > 0) {
                }
            continue;
        }
        // A journal whose start waits for the first change has seen none.
        if (c->start_pending) continue;
        ++c->ticks;
        // The updates since the last tick end their sequence (group
        // commit), their images are written, then every block changed under
        // an older sequence: a change reaches the volume within about a
        // tick.
        if (c->updates) {
            ++c->tick_updates;
            needsync(c);
            if (c->syncblock & BIJS_PENDING) bij_checkpoint(g);
        }
        if ((c->unit && c->nimages) || c->nsealed) write_unit(c);
        else flush_units(c);   // units written since the last sync
        while (c->oldseq != c->curseq)
            if (buf_wbatch(g, true, kWriteRunMax) <= 0) break;
        // The journal is told at once that those sequences retired (the
        // volume files synced first), so that a crash rolls back no further
        // than the last tick.
        if (c->oldseq != c->dur_oldseq && !c->failed) {
            flush_units(c);
            promote_oldest(c);
            if (!c->unit) start_unit(c, false);
            write_unit(c);
        }
        if (c->flags & BIJF_WRITESOON) {
            if (!c->unit) start_unit(c, false);
            write_unit(c);
        }
    }
}

int bij_request(int group, char letter) {
    bool full = letter == 'M' || letter == 'm';
    for (int g = 0; g < VG_COUNT; ++g) {
        if (group >= 0 && g != group) continue;
        bij_ctl* c = bij_if_made(g);
        if (!c || !bij_on(g)) continue;
        if ((c->syncblock & BIJS_PENDING) && !full) continue;
        if (!c->updates && !full) continue;
        if (c->syncblock & BIJS_CHECKPOINT) db_fail_detail(db_status::internal, 8101, 77);
        start_when_changed(c);
        c->syncblock |= BIJS_REQUESTED;
        if (full) c->syncblock |= BIJS_FULLFLUSH;
        needsync(c);
        if (c->updaters == 0) bij_checkpoint(g);
    }
    return 0;
}

// ---- file, end, recovery, start, close ----

int bij_fopen(int group, const char* name) {
    bij_ctl* c = bij_of(group);
    if (!c) return -1;
    if (c->file) return int(HERR_SHARING_VIOLATION);
    file_status st;
    std::unique_ptr<File> f = db_file_system().open(
        name, HOST_GENERIC_READ | HOST_GENERIC_WRITE, HOST_SHARE_READ | HOST_SHARE_WRITE, HOST_OPEN_EXISTING,
        HOST_ATTR_NORMAL | HOST_FLAG_SEQUENTIAL_SCAN, &st);
    if (!f) return int(st.error ? st.error : HERR_FILE_NOT_FOUND);
    // Two processes writing one ring would destroy it: the journal is kept
    // by one process at a time.
    if (!f->lock(file_lock::exclusive).ok()) {
        (void)f->close();
        return int(HERR_SHARING_VIOLATION);
    }
    ctl_reset(*c, group, false);
    c->file = f.release();
    c->handle = 1;
    c->name = name;
    c->flags = BIJF_OPEN;
    return 0;
}

int bij_fclose(int group) {
    bij_ctl* c = bij_of(group);
    if (!c) return -1;
    int status = 0;
    // Images not yet on disk are written first: without them the blocks
    // they guard could never be written.  A start still waiting for the
    // first change has nothing to write.
    if (bij_on(group) && !c->start_pending) write_unit(c);
    c->start_pending = false;
    c->nsealed = 0;
    c->unsynced = 0;
    if (c->file) {
        if (!c->file->close().ok()) status = 1;
        delete c->file;
        c->file = nullptr;
    }
    if (vg_rec* vg = vg_tab[group]) vg->access = uint16_t(vg->access & ~VGA_BIJ);
    c->handle = -1;
    c->unit = nullptr;
    return status;
}

int bij_findend(int group) {
    bij_ctl* c = bij_of(group);
    if (!c || !c->file) return -2;
    // A running journal's end is where its control record says: reading
    // the file again would move it.
    if (bij_on(group)) return -3;
    uint8_t* buf = static_cast<uint8_t*>(std::malloc(BIJ_UNIT));
    if (!buf) return -2;
    struct cand_t {
        uint16_t unit = 0;
        uint32_t wrap = 0;
        uint32_t cur = 0, old = 0;
        uint16_t oldstart = 0, nimages = 0, n = 0;
        uint8_t flags = 0, jmark = 0;
        uint8_t jpos[20] = {};
        bool bound = false;  // the unit names its owner
        bij_owner owner;
        uint64_t dur = 0;  // the last unit on disk before its batch
        uint64_t time = 0;  // of the state a rollback from it restores
    } cand;
    // The volume this group is: a journal whose units name another is not
    // its own.  A journal written before units named their owner (or a
    // fresh one the volume tool could not bind) is taken as the group's
    // own, as it always was, and every unit written from its start on
    // names the group: nothing in such a ring tells a copy of the volume
    // from its original.  Without a volume file in the group there is
    // nothing to tell, and nothing to apply the journal to: the end is
    // found, and neither bij_recover nor bij_start runs on it.
    bij_owner mine;
    const bool known = bij_group_owner(group, &mine);
    c->fault.clear();
    c->found_owner = bij_owner{};
    const char* why = nullptr;  // what the last unit read lacked
    auto take = [&](uint16_t u) {
        cand.unit = u;
        cand.wrap = load_u32le(buf + bij_off::wrap);
        cand.cur = load_u32le(buf + bij_off::curseq);
        cand.old = load_u32le(buf + bij_off::oldseq);
        cand.oldstart = load_u16le(buf + bij_off::oldstart);
        cand.nimages = load_u16le(buf + bij_off::nimages);
        cand.flags = buf[bij_off::flags];
        cand.jmark = buf[bij_off::jmark];
        std::memcpy(cand.jpos, buf + bij_off::jpos, 20);
        cand.bound = bij_unit_bound(buf);
        cand.owner = bij_unit_owner(buf);
        cand.dur = pos_key(load_u32le(buf + bij_off::dur_wrap), load_u16le(buf + bij_off::dur_unit));
        cand.time = cand.bound ? load_u64le(buf + bij_off::state_time) : 0;
    };
    // A unit that belongs to the ring: good, of this ring's size.
    auto good = [&](uint16_t u) {
        why = unit_fault(c, u, buf);
        if (!why && load_u16le(buf + bij_off::units) != cand.n) why = "is of a ring of another size";
        return why == nullptr;
    };
    int result = 0;
    auto fail_at = [&](uint32_t u, const char* fault) {
        result = -1 - int(u);
        note_fault(c, u, fault ? fault : "is of another lap of the ring");
    };
    c->skipped = 0;
    c->found_time = 0;
    c->found_gen = 0;
    uint64_t size = 0;
    const bool sized = c->file->size(&size).ok();
    // A file cut short is said to be so, not taken for a damaged unit.
    auto short_by = [&](uint64_t want, const std::string& what) {
        c->fault = "the file is cut short: " + std::to_string(size) + " bytes, where " + what + " takes " +
                   std::to_string(want) + " (" + std::to_string(want - size) + " bytes missing)";
    };
    if (sized && size < BIJ_UNIT) {
        short_by(BIJ_UNIT, "one unit");
        std::free(buf);
        return -1;
    }
    uint16_t first = 0;
    bool unit0 = read_unit(c, 0, buf);
    if (!unit0) {
        first = 1;
        if (!read_unit(c, 1, buf)) {
            std::free(buf);
            return -2;
        }
    }
    cand.n = load_u16le(buf + bij_off::units);
    // A ring that the file cannot hold is not this file's ring.
    if (sized && size < uint64_t(cand.n) * BIJ_UNIT) {
        short_by(uint64_t(cand.n) * BIJ_UNIT, "its ring of " + std::to_string(cand.n) + " units");
        std::free(buf);
        return -1 - int(first);
    }
    if (!sized || load_u16le(buf + bij_off::oldstart) >= cand.n) {
        std::free(buf);
        return -1 - int(first);
    }
    take(first);
    bool found = false;
    if (unit0) {
        // Bisection for the last unit whose wrap count is the candidate's.
        uint32_t lo = 0, hi = uint32_t(cand.n) - 1;
        bool ok = true;
        auto probe = [&](uint32_t m) -> int {   // 1 equal, 0 one below, -1 fails
            if (!good(uint16_t(m))) return -1;
            uint32_t w = load_u32le(buf + bij_off::wrap);
            if (w == cand.wrap) {
                take(uint16_t(m));
                return 1;
            }
            return w + 1 == cand.wrap ? 0 : -1;
        };
        while (hi - lo > 1) {
            uint32_t mid = (lo + hi) / 2;
            int p = probe(mid);
            if (p < 0) {
                ok = false;
                break;
            }
            if (p == 1) lo = mid;
            else hi = mid;
        }
        if (ok && hi == uint32_t(cand.n) - 1 && probe(hi) < 0) ok = false;
        found = ok;
        if (!ok) {
            // The walk below starts again from unit 0.
            (void)read_unit(c, 0, buf);
            take(0);
        }
    }
    if (!found) {
        bool one_below_seen = false, bad_seen = false;
        for (uint32_t u = first; u < cand.n; ++u) {
            if (!good(uint16_t(u))) {
                if ((bad_seen && !cand.bound) || u == first) {
                    fail_at(u, why);
                    break;
                }
                bad_seen = true;
                continue;
            }
            uint32_t w = load_u32le(buf + bij_off::wrap);
            if (bad_seen && w == cand.wrap && !one_below_seen && cand.bound && bij_unit_bound(buf)) {
                // A hole inside the last lap of a ring whose units name the
                // last unit on disk before their batch: the walk back from
                // the end below tells a lost write from damage.
                bad_seen = false;
                take(uint16_t(u));
                continue;
            }
            if (bad_seen) {
                if (w + 1 != cand.wrap) fail_at(u - 1, "is damaged between units of the ring's last lap");
                break;
            }
            if (w == cand.wrap && !one_below_seen) {
                take(uint16_t(u));
            } else if (w + 1 == cand.wrap) {
                one_below_seen = true;
            } else {
                // A unit newer than the end, or of another life of the ring.
                fail_at(u, nullptr);
                break;
            }
        }
    }
    // The units of a batch are written in ring order with one sync after
    // the last, so a power loss may keep a later unit of the last batch and
    // lose an earlier one (or leave it torn).  No block waited for a unit
    // past such a hole: a block reaches the volume only after a sync that
    // covers its image.  So the ring ends before the oldest hole between
    // the end and the unit where the end's oldest sequence began; the walk
    // back from a later unit would copy images that belong to no state the
    // volume ever had.  A journal closed cleanly wrote its last unit after
    // syncing everything before it, and a fresh one holds nothing: only an
    // end that has something to undo is walked.
    //
    // A unit that names its owner also names the last unit that was on disk
    // before its batch was written: a hole at or before that unit is no
    // lost write but damage, and the ring is reported, not cut short.  In
    // such a ring every unit recovery needs names the same owner.  Rings
    // written before units carried this are cut at any hole, as before.
    auto to_undo = [&] {
        return (cand.flags & BIJF_OPEN) && (cand.unit != cand.oldstart || cand.nimages != 0 || cand.jmark);
    };
    auto not_own = [&] { return known && result == 0 && cand.bound && !cand.owner.same_volume(mine); };
    if (not_own()) {
        c->found_owner = cand.owner;
        std::free(buf);
        return BIJ_NOT_OWN;
    }
    const uint32_t first_wrap = cand.wrap;
    const uint16_t first_unit = cand.unit;
    for (uint32_t rounds = 0; result == 0 && to_undo() && rounds < cand.n; ++rounds) {
        int32_t hole = -1;
        uint32_t hole_wrap = 0;
        uint32_t u = cand.unit, w = cand.wrap;
        for (uint32_t steps = 0; steps < cand.n; ++steps) {
            bool readable = good(uint16_t(u));
            if (readable && load_u32le(buf + bij_off::wrap) != w) {
                readable = false;
                why = "is of another lap of the ring";
            }
            if (readable && cand.bound &&
                !(bij_unit_bound(buf) && bij_unit_owner(buf).same_volume(cand.owner))) {
                readable = false;
                why = "belongs to another journal";
            }
            if (!readable && cand.bound && pos_key(w, uint16_t(u)) <= cand.dur) {
                fail_at(u, why);
                break;
            }
            if (!readable) {
                hole = int32_t(u);
                hole_wrap = w;
            }
            if (u == cand.oldstart) break;
            if (u == 0) {
                u = cand.n - 1u;
                --w;
            } else {
                --u;
            }
        }
        if (result < 0 || hole < 0) break;
        uint32_t e = hole == 0 ? cand.n - 1u : uint32_t(hole) - 1u;
        uint32_t ew = hole == 0 ? hole_wrap - 1u : hole_wrap;
        if (uint32_t(hole) == cand.unit || !good(uint16_t(e)) || load_u32le(buf + bij_off::wrap) != ew ||
            load_u16le(buf + bij_off::oldstart) >= cand.n) {
            fail_at(uint32_t(hole), "is damaged");
            break;
        }
        take(uint16_t(e));
    }
    if (not_own()) {
        c->found_owner = cand.owner;
        result = BIJ_NOT_OWN;
    }
    // The end's life was written against another image of this very file:
    // a copy of it restored in place (same volume id, same inode) holds an
    // older journal generation than the life that wrote the end, and the
    // rollback would put that life's images into a volume that never held
    // them.  The volume file holds the end's generation, or one more when
    // a crash came between its record and the start unit (the life that
    // wrote nothing yet is rolled back again, to the same images).  Only
    // an end with something to undo is applied; any other end is started
    // over whatever the generations.
    if (known && result == 0 && cand.bound && to_undo() && cand.owner.generation != mine.generation &&
        cand.owner.generation + 1 != mine.generation) {
        c->found_owner = cand.owner;
        result = BIJ_OTHER_IMAGE;
    }
    std::free(buf);
    if (result < 0) return result;
    c->found_gen = cand.owner.generation;
    c->found_time = cand.time;
    if (pos_key(cand.wrap, cand.unit) < pos_key(first_wrap, first_unit))
        c->skipped = (first_wrap - cand.wrap) * cand.n + first_unit - cand.unit;
    c->owner = mine;
    c->bound = known;
    c->stale = pos_key(cand.wrap, cand.unit) < pos_key(first_wrap, first_unit);
    c->stale_wrap = first_wrap;
    c->stale_unit = first_unit;
    c->units = cand.n;
    c->cur_unit = cand.unit;
    c->wrap = cand.wrap;
    c->last_unit = c->wr_unit = cand.unit;
    c->last_wrap = c->wr_wrap = cand.wrap;
    c->turn_unit = cand.unit;
    c->turn_wrap = cand.wrap;
    c->curseq = cand.cur;
    c->oldseq = cand.old;
    c->dur_oldseq = cand.old;
    c->named_oldseq = cand.old;
    c->found_oldseq = cand.old;
    c->found_oldstart = cand.oldstart;
    c->found_flags = cand.flags;
    c->clean_end = !(cand.flags & (BIJF_OPEN | BIJF_ROLLFWD));
    c->slot_start[cand.old & 7] = cand.oldstart;
    c->slot_time[cand.old & 7] = cand.time;
    c->jmark = cand.jmark;
    std::memcpy(c->jpos, cand.jpos, 20);
    c->flags = uint8_t((c->flags & ~BIJF_FULLFLUSH) | (cand.flags & BIJF_FULLFLUSH));
    result = (cand.flags & BIJF_FULLFLUSH) ? 0 : 2;
    bool undo = cand.unit != cand.oldstart || cand.nimages != 0 || cand.jmark;
    if ((cand.flags & BIJF_OPEN) && undo) result += 1;
    return result;
}

int bij_recover(int group) {
    bij_ctl* c = bij_of(group);
    vg_rec* vg = c ? vg_tab[group] : nullptr;  // a control record: group is 0-31
    if (!c || !c->file || !c->units || !c->bound || !vg || bij_on(group)) return -1;
    group_scope scope(group);
    uint8_t* buf = static_cast<uint8_t*>(std::malloc(BIJ_UNIT));
    if (!buf) return -1;
    c->jmark = 0;
    uint32_t marked_seq = 0;
    bool have_mark = false;
    int count = 0;
    uint32_t limit = vg->total_blocks ? vg->total_blocks : 0xFFFFFF;
    // What unit u (of lap w) lacks for recovery, or null: it reads back
    // sound, holds at most 7 images, each of a block of the group, lies in
    // the lap the walk expects and, when the last unit names its owner,
    // names the same one.
    bool end_bound = false;
    bij_owner end_owner;
    auto fault_of = [&](uint16_t u, uint32_t w, bool last) -> const char* {
        if (const char* why = unit_fault(c, u, buf)) return why;
        uint16_t n = load_u16le(buf + bij_off::nimages);
        if (n > BIJ_IMAGES) return "holds more than 7 images";
        for (uint16_t k = 0; k < n; ++k) {
            const uint8_t* img = buf + bij_off::images + BLOCK_SIZE * k;
            if ((trl_own(img) & 0xFFFFFF) >= limit) return "names a block outside the volume group";
        }
        if (load_u32le(buf + bij_off::wrap) != w) return "is of another lap of the ring";
        if (last) {
            end_bound = bij_unit_bound(buf);
            end_owner = bij_unit_owner(buf);
        } else if (end_bound && !(bij_unit_bound(buf) && bij_unit_owner(buf).same_volume(end_owner))) {
            return "belongs to another journal";
        }
        return nullptr;
    };
    auto back = [&](uint16_t& u, uint32_t& w) {
        if (u == 0) {
            u = uint16_t(c->units - 1);
            --w;
        } else {
            --u;
        }
    };
    // Every unit down to the one where the oldest sequence began is read
    // and checked before any image is copied back: a ring whose needed
    // units are damaged is reported and the volume left as it is, never
    // rolled back in part.
    {
        uint16_t u = c->cur_unit;
        uint32_t w = c->wrap;
        bool reached = false;
        for (uint32_t steps = 0; steps < c->units && !reached; ++steps) {
            if (const char* why = fault_of(u, w, steps == 0)) {
                note_fault(c, u, why);
                std::free(buf);
                c->cur_unit = u;
                return -1 - int(u);
            }
            if (u == c->found_oldstart)
                reached = true;
            else
                back(u, w);
        }
        if (!reached) {
            note_fault(c, u, "is not where the oldest sequence began");
            std::free(buf);
            c->cur_unit = u;
            return -1 - int(u);
        }
    }
    uint16_t u = c->cur_unit;
    uint32_t w = c->wrap;
    for (uint32_t steps = 0; steps < c->units; ++steps) {
        // The file changed since the check (it is held exclusively, so only
        // a failing disk does that): the stop is reported as ever.
        if (const char* why = fault_of(u, w, steps == 0)) {
            note_fault(c, u, why);
            break;
        }
        uint16_t n = load_u16le(buf + bij_off::nimages);
        for (int k = int(n) - 1; k >= 0; --k) {
            const uint8_t* img = buf + bij_off::images + BLOCK_SIZE * uint32_t(k);
            int32_t blk = int32_t(trl_own(img) & 0xFFFFFF);
            BP* bp = buf_obtain(blk, 2);
            bp->type = trl_type(img);
            std::memcpy(bp->bfr, img, BLOCK_SIZE);
            blk_touched(bp->bfr);
            bp->bkstamp = uint32_t(img[1021] & 0x7F) | uint32_t(img[1019]) << 7;
            bp->bijseq = 0;
            bp->bilast_wrap = 0;
            bp->flags |= BF_CHANGED | BF_WRITEINV | BF_VALID;
            buf_release(bp);
            ++count;
        }
        if (buf[bij_off::jmark]) {
            std::memcpy(c->jpos, buf + bij_off::jpos, 20);
            c->jmark = 1;
            marked_seq = load_u32le(buf + bij_off::curseq);
            have_mark = true;
        }
        std::memcpy(c->gstate, buf + bij_off::gstate, 256);
        if (u == c->found_oldstart) {
            std::free(buf);
            BP req{};
            am_flush(vg, &req, true);
            if (req.status != IOS_DONE) return -1 - int(u);
            c->curseq = c->oldseq;
            if (!(have_mark && marked_seq == c->oldseq)) c->jmark = 0;
            return count | (c->jmark ? 1 << 24 : 0);
        }
        back(u, w);
    }
    std::free(buf);
    c->cur_unit = u;
    return -1 - int(u);
}

namespace {

void roll_forward(bij_ctl* c, uint32_t old_oldest) {
    if (!bij_rollfwd_hook) return;
    c->flags |= BIJF_ROLLFWD;
    long r = bij_rollfwd_hook(c->group, old_oldest, c->jpos, c->gstate);
    c->flags = uint8_t(c->flags & ~BIJF_ROLLFWD);
    if (r < 0 || uint32_t(r) < old_oldest) return;
    for (int i = 0; i < 64 && c->curseq <= uint32_t(r); ++i) bij_checkpoint(c->group);
    flush_units(c);
    (void)buf_flushseq(c->group, c->curseq);
    advance_oldest(c);
    if (!c->unit) start_unit(c, true);
    write_unit(c);
}

}  // namespace

int bij_start(int group, int roll, int ticks) {
    (void)ticks;   // the tick limit is kLimTicks whatever is asked
    bij_ctl* c = bij_of(group);
    vg_rec* vg = c ? vg_tab[group] : nullptr;  // a control record: group is 0-31
    // Started only after bij_findend found the end of the group's own ring.
    if (!c || !c->file || !c->units || !c->bound || !vg || bij_on(group)) return -1;
    group_scope scope(group);
    // Blocks changed while the journal was off reach the volume first: the
    // start unit must describe a volume that holds them.
    const bool held_changes = buf_countvg(group) != 0;
    // A ring closed cleanly, with nothing to roll forward or to mend, says
    // as much as a start unit with nothing after it: the start unit, and
    // the sync of every volume file before it, wait for the group's first
    // change (start_when_changed), so that a job that changes nothing
    // leaves the journal as it found it and syncs nothing.  What this
    // process wrote to the volume files is synced now all the same.
    const bool defer = c->clean_end && !held_changes && !c->stale && !c->jmark;
    {
        BP req{};
        am_flush(vg, &req, !defer);
    }
    c->st_written = c->st_partial = c->st_forced = c->st_waits = 0;
    c->flags = uint8_t(c->flags & ~(BIJF_HADMARK | BIJF_MARK | BIJF_WRITESOON | BIJF_OLDEST_MOVED));
    uint32_t groups = 0;
    for (int i = 0; i < vg->nfiles && i < 2; ++i) groups += vg->files[i].groups;
    c->alloc_limit = groups * 512 / 20 > 20 ? groups * 512 / 20 : 20;
    c->lim_ticks = kLimTicks;
    c->lim_updates = kLimUpdates;
    c->cur_unit = c->last_unit;
    c->wrap = c->last_wrap;
    // The ring was cut short before a hole a power loss left in its last
    // batch: units of that batch past the end still bear the end's lap,
    // and a later search for the end would take the newest of them for
    // the end of the life that starts here, and roll back through it.
    // They become units of the lap before, as the ring has them where it
    // has not been yet.
    if (c->stale) {
        c->stale = false;
        std::vector<uint8_t> blank(BIJ_UNIT);
        uint32_t w = c->wrap;
        uint16_t u = c->cur_unit;
        while (pos_key(w, u) < pos_key(c->stale_wrap, c->stale_unit)) {
            if (++u >= c->units) {
                u = 0;
                ++w;
            }
            bij_fresh_unit(blank.data(), u, c->units, &c->owner);
            store_u32le(blank.data() + bij_off::wrap, w - 1);
            bij_unit_seal(blank.data());
            bool last = pos_key(w, u) == pos_key(c->stale_wrap, c->stale_unit);
            if (unit_io(c, u, blank.data(), true, last) != 0) return -1;
        }
    }
    uint32_t old_oldest = c->oldseq;
    c->last_oldseq = c->wr_oldseq = old_oldest;
    c->syncblock = 0;
    c->updates = c->aborted = c->kills = 0;
    c->seq_units = c->ticks = c->tick_updates = 0;
    if (c->curseq == 0) c->curseq = 1;   // sequence 0 means "none" on a buffer
    c->imaged_seq = 0;
    c->oldseq = c->dur_oldseq = c->named_oldseq = c->curseq;
    c->units_unsynced = 0;
    std::memset(c->pending, 0, sizeof c->pending);
    c->lim_units = c->units / 2 ? c->units / 2 : 1;
    c->unit = nullptr;
    std::memset(c->histogram, 0, sizeof c->histogram);
    c->failed = false;
    vg->access |= VGA_BIJ;
    if (defer) {
        c->start_pending = true;
        return 0;
    }
    write_start_unit(c);
    if (c->failed) return -1;
    if (roll && c->jmark) roll_forward(c, old_oldest);
    c->jmark = 0;
    return c->curseq != c->oldseq ? 1 : 0;
}

int bij_setjpos(int group, uint32_t seq, const uint8_t* pos, size_t len) {
    bij_ctl* c = bij_of(group);
    if (!c || !bij_on(group)) return 0;
    start_when_changed(c);
    for (int i = 0; i < 64 && c->curseq < seq; ++i) bij_checkpoint(group);
    std::memset(c->jpos, 0, 20);
    std::memcpy(c->jpos, pos, len < 20 ? len : 20);
    c->jmark = 1;
    flush_units(c);
    (void)buf_flushseq(group, c->curseq);
    advance_oldest(c);
    if (!c->unit) start_unit(c, false);
    write_unit(c);
    return c->curseq != c->oldseq ? 1 : 0;
}

int bij_close(int group) {
    bij_ctl* c = bij_of(group);
    if (!c || !bij_on(group)) return 0;
    if (c->updaters) return c->updaters;
    if (c->start_pending) {
        // Nothing changed under this life of the journal: the ring on disk
        // still ends with the clean close it was started from.
        c->start_pending = false;
        c->flags = uint8_t(c->flags & ~BIJF_OPEN);
        c->jmark = 0;
        if (vg_rec* vg = vg_tab[group]) vg->access = uint16_t(vg->access & ~VGA_BIJ);
        return 0;
    }
    group_scope scope(group);
    c->syncblock |= BIJS_REQUESTED | BIJS_PENDING;
    bij_checkpoint(group);
    flush_units(c);
    int left = buf_flushseq(group, c->curseq);
    advance_oldest(c);
    write_unit(c);
    if (c->failed) return -2;
    if (c->curseq != c->oldseq) {
        // The sequence that the checkpoint opened holds no block: what is
        // left pending is of the older ones.
        (void)buf_countvg(group);
        advance_oldest(c);
    }
    if (c->curseq != c->oldseq) return -1;
    if (left) return -2;
    if (buf_countvg(group)) return -3;
    if (!c->unit) start_unit(c, true);
    c->flags = uint8_t(c->flags & ~BIJF_OPEN);
    c->flags |= BIJF_OLDEST_MOVED;   // the last unit names the true oldest
    c->jmark = 0;
    write_unit(c);
    if (vg_rec* vg = vg_tab[group]) vg->access = uint16_t(vg->access & ~VGA_BIJ);
    if (!c->failed) c->clean_end = true;
    if (!c->failed && c->bound) {
        // The life ended cleanly: no rollback is pending.  Should this
        // write be lost, the next start finds the ring's clean end.
        vol_bij_rec r;
        r.generation = c->owner.generation;
        r.path = c->name;
        (void)put_volume_record(c, r);
    }
    return c->failed ? -2 : 0;
}

void bij_shutdown() {
    if (!ctl_made) return;
    for (int g = 0; g < VG_COUNT; ++g) {
        bij_ctl* c = bij_if_made(g);
        if (!c || !c->file) continue;
        vg_rec* vg = vg_tab[g];
        if (vg && vg->state > 1 && bij_on(g)) {
            // One job runs: an updater still inside cannot leave while this
            // waits, so there is one try.
            int r = -1;
            try {
                r = bij_close(g);
            } catch (...) {
                r = -1;
            }
            // On a failure the file stays as it is on the disk and the next
            // start rolls back; the handle goes either way.
            (void)r;
        }
        (void)bij_fclose(g);
    }
}

// ---- the journal a volume records ----

namespace {

uint32_t cfg_block_number() {
    BP req{};
    uint8_t b[BLOCK_SIZE];
    req.bfr = b;
    req.blk = 0;
    req.vg = 0;
    if (BP* l0 = buf_find(0, 0); l0 && l0->valid()) return load_u32le(l0->bfr + label_off::cfg_blk);
    if (am_read(&req) != IOS_DONE) return 0;
    return load_u32le(b + label_off::cfg_blk);
}

}  // namespace

namespace {

// Block 0 of a group, as the cache holds it or as it is on the disk.
bool read_block0(int group, uint8_t* b) {
    if (BP* l0 = buf_find(0, group); l0 && l0->valid()) {
        std::memcpy(b, l0->bfr, BLOCK_SIZE);
        return true;
    }
    BP req{};
    req.bfr = b;
    req.blk = 0;
    req.vg = uint8_t(group);
    return am_read(&req) == IOS_DONE;
}

// "2026-12-17 13:38:57", local time; or what stands for a time unknown.
std::string time_text(uint64_t t) {
    tm parts{};
    char out[40];
    if (t == 0 || !host_local_time(time_t(t), &parts) ||
        !std::strftime(out, sizeof out, "%Y-%m-%d %H:%M:%S", &parts))
        return "a time the journal did not record";
    return out;
}

// Opens, rolls back when needed and starts group 0's journal `name`.
// by_record: the configuration does not start this journal (it names none
// or another), but the volume's record says its last life did not end
// cleanly, so its rollback is pending: it is applied, and the journal runs
// until this run ends (its clean close then clears the record); with
// nothing to undo the record is cleared and the journal left alone.
// Returns 0 (started, or left alone), 1 refused (read-only, message), 2
// left alone with nothing pending.
int autostart_one(const std::string& name, bool by_record, const std::string& why_record, std::string* msg,
                  std::string* warn, std::string* note) {
    vg_rec* vg = vg_tab[0];
    bij_ctl* c = bij_of(0);
    auto refuse = [&](const std::string& why) {
        if (msg)
            *msg = "before-image journal " + name + ": " + why +
                   "; the volume is read-only until the journal is repaired";
        vg->access = uint16_t(vg->access & ~(VGA_WRITE | VGA_VIEW_WRITE | VGA_BIJ));
        (void)bij_fclose(0);
        return 1;
    };
    if (int e = bij_fopen(0, name.c_str())) {
        std::string why = "cannot be opened (host error " + std::to_string(e) + ")";
        if (by_record) why += ", and the volume's last run with it did not end cleanly (" + why_record + ")";
        return refuse(why);
    }
    int r = bij_findend(0);
    if (r == BIJ_NOT_OWN || r == BIJ_OTHER_IMAGE) {
        // Another volume file's journal (most often the original of a copy
        // of this volume, or a copy of it), or one written against another
        // image of this file (an older copy restored in its place):
        // applying it would put blocks here that this volume never held,
        // and starting it would take the rollback from the file it belongs
        // to.  Neither file is touched.
        bij_owner mine;
        (void)bij_group_owner(0, &mine);
        std::string owner = c->found_owner.path.empty() ? "another volume file" : c->found_owner.path;
        std::string self = mine.path.empty() ? "this volume" : mine.path;
        std::string remedy = "zvkvol bij " + self + " FILE UNITS";
        std::string what = r == BIJ_NOT_OWN
                               ? "belongs to " + owner + ", not to " + self
                               : "was written against another image of " + self + " (journal generation " +
                                     std::to_string(c->found_owner.generation) +
                                     "; the volume holds generation " + std::to_string(mine.generation) +
                                     ", as an older copy of the file restored in its place does)";
        if (msg)
            *msg = "before-image journal " + name + " " + what +
                   ": it is not used, and the volume is read-only until it has a journal of its own (" +
                   remedy + ")";
        vg->access = uint16_t(vg->access & ~(VGA_WRITE | VGA_VIEW_WRITE | VGA_BIJ));
        (void)bij_fclose(0);
        return 1;
    }
    if (r < 0) {
        if (r == -2) return refuse(c->fault.empty() ? "units 0 and 1 are both damaged" : c->fault);
        std::string unit = "unit " + std::to_string(-1 - r);
        return refuse((c->fault.empty() ? unit + " is damaged" : c->fault) + ": nothing was rolled back");
    }
    if (by_record && !(r & 1)) {
        // Nothing to undo after all (the record's clear was lost): the
        // record is cleared and the journal left as it is.
        vol_bij_rec rec;
        rec.generation = c->found_gen;
        rec.path = name;
        (void)put_volume_record(c, rec);
        (void)bij_fclose(0);
        return 2;
    }
    uint32_t old_oldest = c->oldseq;
    std::string said;  // what the start says besides a refusal
    if (r & 1) {
        if (c->skipped) {
            // The last batch's units were not all written (a crash in the
            // middle of a batch): the end is the last whole unit before
            // them, whose rollback goes back further than the lost end's.
            uint32_t from = (c->cur_unit + 1u) % c->units;
            said =
                "the end of its last batch was not whole (" + std::to_string(c->skipped) + " unit" +
                (c->skipped == 1 ? "" : "s") + " skipped, " +
                (c->skipped == 1 ? "unit " + std::to_string(from)
                                 : "units " + std::to_string(from) + " to " + std::to_string(c->stale_unit)) +
                "): the volume is rolled back to an older checkpoint, its state of " +
                time_text(c->found_time);
        }
        int n;
        try {
            n = bij_recover(0);
        } catch (const std::exception&) {
            return refuse("the rollback failed");
        }
        if (n < 0)
            return refuse(c->fault.empty() ? "recovery stopped at damaged unit " + std::to_string(-1 - n)
                                           : c->fault + ": recovery needs it, nothing was rolled back");
        if (note)
            *note = "before-image journal " + name + ": " + std::to_string(n & 0xFFFFFF) +
                    " block images restored";
        if (by_record)
            said = (said.empty() ? "" : said + "; ") + "the volume's last run with it did not end cleanly (" +
                   why_record + "): it was rolled back, and the journal runs until this run ends";
    }
    bool mark = c->jmark != 0;
    uint8_t pos[20];
    std::memcpy(pos, c->jpos, 20);
    uint8_t gstate[256];
    std::memcpy(gstate, c->gstate, 256);
    int s;
    try {
        s = bij_start(0, 0, 4);
    } catch (const std::exception&) {
        s = -1;
    }
    if (s < 0) return refuse("the start unit could not be written");
    autoroll.pending = mark;
    autoroll.oldest = old_oldest;
    std::memcpy(autoroll.pos, pos, 20);
    std::memcpy(autoroll.gstate, gstate, 256);
    if (!said.empty() && warn) *warn = "before-image journal " + name + ": " + said;
    return 0;
}

}  // namespace

int bij_autostart(std::string* msg, std::string* note) {
    vg_rec* vg = vg_tab[0];
    bij_ctl* c = bij_of(0);
    if (!vg || !c) return 0;
    // The journal the configuration starts.
    std::string configured;
    if (cfg_area) {
        const uint8_t* cfg = reinterpret_cast<const uint8_t*>(cfg_area);
        if (cfg[CFG_BIJ_FLAG] & 1) {
            const char* p = reinterpret_cast<const char*>(cfg + CFG_BIJ_NAME);
            configured.assign(p, strnlen(p, CFG_BIJ_NAME_MAX));
        }
    }
    // The journal whose last life did not end cleanly: its rollback comes
    // first, whatever the configuration says (a bit cleared, the
    // configuration block gone or naming another file).
    vol_bij_rec rec;
    bool no_cfg = !cfg_area;
    if (uint8_t b0[BLOCK_SIZE]; vg->nfiles && read_block0(0, b0)) {
        rec = vol_bij_rec_of(b0);
        no_cfg = no_cfg || load_u32le(b0 + label_off::cfg_blk) == 0;
    }
    const bool pending = rec.open && !rec.path.empty() && rec.path != configured;
    if (pending || !configured.empty()) {
        // A volume opened for reading only (another process updates it, or
        // the file may not be written) is not the journal's to keep:
        // nothing is rolled back or written here, and nothing needs repair.
        if (!(vg->access & VGA_WRITE)) {
            const std::string& name = pending ? rec.path : configured;
            if (msg)
                *msg = "before-image journal " + name + ": not started, the volume is open for reading only";
            vg->access = uint16_t(vg->access & ~(VGA_WRITE | VGA_VIEW_WRITE | VGA_BIJ));
            return 1;
        }
    }
    std::string warn;
    if (pending) {
        std::string why = no_cfg               ? "the volume has no configuration block now"
                          : configured.empty() ? "its configuration does not start a journal now"
                                               : "its configuration names " + configured + " now";
        int r = autostart_one(rec.path, true, why, msg, &warn, note);
        if (r == 1) return 1;
        if (r == 0) {
            if (msg) *msg = warn;
            return 0;
        }
    }
    if (configured.empty()) return 0;
    int r = autostart_one(configured, false, "", msg, &warn, note);
    if (r == 1) return 1;
    if (msg) *msg = warn;
    return 0;
}

void bij_autostart_rollfwd() {
    if (!autoroll.pending) return;
    autoroll.pending = false;
    bij_ctl* c = bij_of(0);
    if (!c || !bij_on(0)) return;
    std::memcpy(c->jpos, autoroll.pos, 20);
    std::memcpy(c->gstate, autoroll.gstate, 256);
    roll_forward(c, autoroll.oldest);
}

int bij_config_record(const char* name) {
    if (!cfg_area) return -1;
    uint32_t blk = cfg_block_number();
    if (blk == 0) return -1;
    if (name && std::strlen(name) > CFG_BIJ_NAME_MAX) return -1;
    uint8_t b[BLOCK_SIZE];
    std::memcpy(b, cfg_area, BLOCK_SIZE);
    b[CFG_BIJ_FLAG] = name ? 1 : 0;
    std::memset(b + CFG_BIJ_NAME, 0, CFG_BIJ_NAME_MAX + 1);
    if (name) std::memcpy(b + CFG_BIJ_NAME, name, std::strlen(name));
    BP req{};
    req.bfr = b;
    req.blk = int32_t(blk);
    req.vg = 0;
    if (am_write(&req) != IOS_DONE) return -1;
    vg_rec* vg = vg_tab[0];
    if (vg) {
        BP f{};
        am_flush(vg, &f);
    }
    std::memcpy(cfg_area, b, BLOCK_SIZE);
    if (BP* cached = buf_find(int32_t(blk), 0); cached && !(cached->flags & BF_DIRTY)) {
        std::memcpy(cached->bfr, b, BLOCK_SIZE);
        blk_touched(cached->bfr);
    }
    return 0;
}

}  // namespace zvk

namespace zvk {

bij_state bij_state_of(int group) {
    bij_state s;
    bij_ctl* c = bij_of(group);
    if (!c) return s;
    s.open = c->file != nullptr;
    s.on = bij_on(group);
    s.failed = c->failed;
    s.units = c->units;
    s.cur_unit = c->cur_unit;
    s.ringmax = c->ringmax;
    s.curseq = c->curseq;
    s.oldseq = c->oldseq;
    s.written = c->st_written;
    s.images = c->images_added;
    if (s.open) s.file = c->name;
    return s;
}

}  // namespace zvk
