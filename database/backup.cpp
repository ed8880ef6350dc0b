// On-line backup of a volume group into a host file, and its restore.
//
// The backup output is a file of 8192-byte backup units (layout in
// FORMAT.md), named by the argument of bkp_begin.  This engine runs one
// job, so the mark (bkp_mark) happens between updates: there the output
// takes the image of every block of the group (from the cache when it is
// cached, else from the file) and records the mark's journal position.  A
// block prepared for a change later while the backup runs is already in
// the output, so its copy on write is skipped; blocks the group gains after
// the mark are copied before their first change.  bkp_end writes the last
// unit with the last-unit flag.  Without a mark, bkp_end takes the images
// itself, so a backup always holds the whole group.
//
// When the group's label names a backup history block (label +664), the
// begin, the end and a restore record the backup there; bkp_setfull
// records a full backup made some other way.
//
// Restore reads the whole file and checks every unit (checksum, running
// number, block numbers, the last-unit flag) before it writes a single
// block: a damaged or cut backup file is refused with the database as it
// was.
//
// Results: bkp_begin 0, -3 a backup is already active, -5 backups are not
// possible (no backup buffers), or the host error of the open.  bkp_end 0,
// -1 an output write failed, -3 no backup active.  bkp_restore 0, -5, -6 a
// unit fails its checksum (or names a block outside the group), -7 the
// input ends before the last unit, or 0x10000 + the host error of the open.
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "database/backup.h"
#include "database/bij.h"
#include "database/block.h"
#include "database/blockio.h"
#include "database/cache.h"
#include "database/gref.h"
#include "database/jrnl.h"
#include "database/updundo.h"
#include "database/volume.h"
#include "platform/file.h"
#include "platform/host.h"
#include "platform/host_file.h"

namespace zvk {

// Number of backup buffers; the file output needs one (tests set 0).
uint16_t bkp_buffers = 1;

namespace {

constexpr uint32_t kUnit = 8192;
constexpr size_t U_IMAGES = 80;
constexpr size_t U_BITMAP = 7812;
constexpr size_t U_DAY = 8068;
constexpr size_t U_SECS = 8072;
constexpr size_t U_POS = 8124;
constexpr size_t U_MARK = 8144;
constexpr size_t U_SUM = 8152;
constexpr size_t U_NUMBER = 8172;
constexpr size_t U_COUNT = 8182;
constexpr size_t U_LAST = 8184;
constexpr size_t U_SEQ = 8186;

struct bkp_group {
    std::unique_ptr<File> out;
    std::vector<uint8_t> unit;
    bool have_unit = false;
    uint16_t images = 0;
    uint32_t units = 0;
    uint32_t day = 0, secs = 0;
    uint8_t pos[20] = {};
    uint8_t markflag = 0;
    std::vector<bool> copied;  // blocks already in the output
    uint32_t hist = 0;         // backup history block, 0 = none
};

bkp_group groups[VG_COUNT];

uint32_t checksum(const uint8_t* u) {
    uint32_t s = 0;
    for (size_t o = U_IMAGES; o < kUnit; o += 4)
        if (o != U_SUM) s += load_u32le(u + o);
    return s;
}

// The stamp kept in a block's trailer.
uint32_t trailer_stamp(const uint8_t* b) { return uint32_t(b[1019]) << 7 | (b[1021] & 0x7F); }

class AccScope {
public:
    explicit AccScope(int g) : saved_(db_cur ? db_cur->vgacc : 0) {
        if (db_cur) db_cur->vgacc = uint8_t(g);
    }
    ~AccScope() {
        if (db_cur) db_cur->vgacc = saved_;
    }

private:
    uint8_t saved_;
};

void emit_unit(int g, bij_ctl* c, bool last) {
    bkp_group& b = groups[g];
    if (!b.have_unit) {
        if (!last) return;
        b.unit.assign(kUnit, 0);
        b.images = 0;
        b.have_unit = true;
    }
    b.have_unit = false;
    if (c->bk_state <= 0 || !b.out) return;
    uint8_t* u = b.unit.data();
    store_u32le(u + U_DAY, b.day);
    store_u32le(u + U_SECS, b.secs);
    std::memcpy(u + U_POS, b.pos, 20);
    u[U_MARK] = b.markflag;
    store_u32le(u + U_NUMBER, c->bk_limit);
    store_u16le(u + U_COUNT, b.images);
    u[U_LAST] = last ? 1 : 0;
    store_u16le(u + U_SEQ, uint16_t(b.units));
    store_u32le(u + U_SUM, checksum(u));
    if (!b.out->write_at(uint64_t(b.units) * kUnit, u, kUnit).ok()) c->bk_state = -1;
    ++b.units;
}

// Adds one block image to the output unit.
void copy_image(int g, bij_ctl* c, const uint8_t* img, int32_t blk) {
    bkp_group& b = groups[g];
    if (c->bk_state <= 0) return;
    if (!b.have_unit) {
        b.unit.assign(kUnit, 0);
        b.images = 0;
        b.have_unit = true;
    }
    std::memcpy(b.unit.data() + U_IMAGES + size_t(b.images) * kBlkSize, img, kBlkSize);
    ++b.images;
    if (size_t(blk) < b.copied.size()) b.copied[size_t(blk)] = true;
    if (b.images == 7) emit_unit(g, c, false);
}

// Every block of the group that is in use (its trailer names it) and not
// copied yet goes to the output.
void copy_group(int g, bij_ctl* c) {
    vg_rec* vg = vg_tab[g];
    bkp_group& b = groups[g];
    uint32_t total = vg->total_blocks;
    if (b.copied.size() < total) b.copied.resize(total, false);
    AccScope scope(g);
    uint8_t img[kBlkSize];
    for (uint32_t blk = 1; blk < total && c->bk_state > 0; ++blk) {
        if (b.copied[blk]) continue;
        if (!blk_copy(img, int32_t(blk))) continue;
        if (blk_own(img) != int32_t(blk)) continue;  // never used
        copy_image(g, c, img, int32_t(blk));
    }
}

// Backup history block (type 16), little-endian.
constexpr size_t H_LAST = 0, H_FULL = 4, H_CURRENT = 8, H_PREV_LAST = 12, H_PREV_FULL = 16, H_FULL_DAY = 20,
                 H_FULL_SECS = 24, H_POS = 28, H_INCR = 48, H_MARK = 50, H_FLAGS = 51, H_BITMAP = 52,
                 H_RING = 308;

// The history block the group's label names (label +664), 0 when none.
uint32_t label_history(int g) {
    AccScope scope(g);
    uint8_t img[kBlkSize];
    if (!blk_copy(img, 0)) return 0;
    uint32_t h = load_u32le(img + 664);
    return h < vg_tab[g]->total_blocks ? h : 0;
}

void hist_entry(uint8_t* h, uint32_t number, uint32_t day, uint32_t secs, char letter, char result) {
    uint8_t* e = h + H_RING + 16 * size_t(number % 40);
    store_u32le(e, day);
    store_u32le(e + 4, secs);
    e[8] = uint8_t(letter);
    e[9] = uint8_t(result);
}

// Changes the history block as one update of the group, written at once.
// A block of another type fails as a damaged block (the M error of it).
template <class F>
void hist_update(int g, uint32_t blk, F change) {
    AccScope scope(g);
    update_section section(g, BIJK_UPDATE);
    BP* bp = buf_get(int32_t(blk), BT_BACKUP, 2);
    change(bp->bfr);
    bp->flags |= BF_CHANGED | BF_WRITENOW;
    buf_release(bp);
}

bool group_usable(int group) {
    return group >= 0 && group < VG_COUNT && vg_tab[group] && vg_tab[group]->state >= VGS_MOUNTED_JOB &&
           !(vg_tab[group]->type & VGT_REMOTE) && bij_of(group);
}

void clock_now(uint32_t* day, uint32_t* secs) {
    int64_t d = 0, s = 0;
    if (db_svc.clock) db_svc.clock(&d, &s);
    *day = uint32_t(d);
    *secs = uint32_t(s);
}

}  // namespace

// A buffer about to change while a backup runs after its mark: its image
// goes to the output first when it is not there yet.  Then it takes the
// group's backup number as its stamp.
void bkp_prepare(BP* bp) {
    bij_ctl* c = bij_of(bp->vg);
    if (!c || c->bk_state != 3) return;
    bkp_group& b = groups[bp->vg];
    uint32_t blk = uint32_t(bp->blk);
    if (bp->blk > 0 && bp->valid() && blk < b.copied.size() && !b.copied[blk]) {
        uint32_t stamp = bp->bkstamp ? bp->bkstamp : trailer_stamp(bp->bfr);
        if (stamp <= c->bk_limit && blk_own(bp->bfr) == bp->blk) copy_image(bp->vg, c, bp->bfr, bp->blk);
        b.copied[blk] = true;
    }
    bp->bkstamp = c->bk_number;
}

int bkp_begin(int group, const char* arg, size_t arglen, char letter) {
    if (!group_usable(group)) return -5;
    bij_ctl* c = bij_of(group);
    if (c->bk_state > 0) return -3;
    if (bkp_buffers == 0) return -5;
    bij_backup_hook = &bkp_prepare;
    bkp_group& b = groups[group];
    b = bkp_group{};
    c->bk_state = 1;
    std::string name(arg, arglen);
    file_status st;
    b.out = db_file_system().open(name.c_str(), HOST_GENERIC_READ | HOST_GENERIC_WRITE, 0, HOST_CREATE_ALWAYS,
                                  HOST_FLAG_PRIVATE, &st);
    if (!b.out) {
        c->bk_state = 0;
        return int(st.error ? st.error : 1);
    }
    c->bk_limit = c->bk_number;
    c->bk_state = 2;
    clock_now(&b.day, &b.secs);
    b.copied.assign(vg_tab[group]->total_blocks, false);
    b.hist = label_history(group);
    if (b.hist) {
        uint32_t limit = c->bk_limit, day = b.day, secs = b.secs;
        hist_update(group, b.hist, [&](uint8_t* h) {
            store_u32le(h + H_CURRENT, limit);
            h[H_MARK] = 0;
            hist_entry(h, limit, day, secs, letter, 'N');
        });
    }
    return 0;
}

// The mark: one moment for every listed group.  Between updates (this
// engine runs one job) the checkpoint's mark step runs at once: the
// output takes the group, the backup number moves on and, with the logical
// journal on, an "O" record gives the position replay starts from.
int bkp_mark(int count, const int* list) {
    for (int i = 0; i < count; ++i) {
        int g = list[i];
        if (!group_usable(g)) continue;
        bij_ctl* c = bij_of(g);
        if (c->bk_state != 2) continue;
        if (c->updaters) db_fail_detail(db_status::internal, 8101);
        bkp_group& b = groups[g];
        copy_group(g, c);
        c->bk_state = 3;
        c->bk_number = c->bk_limit + 1;
        b.markflag = 0;
        std::memset(b.pos, 0, sizeof b.pos);
        if ((jrnl_flags() & JRF_ON) && !(jrnl_flags() & JRF_FINAL)) {
            if (jrnl_record_mark(JK_BACKUP, 0, vg_tab[g]->pname, c->bk_number, b.pos) == 0) b.markflag = 1;
        }
    }
    return 0;
}

int bkp_end(int group, char letter, int abort) {
    if (!group_usable(group)) return -3;
    bij_ctl* c = bij_of(group);
    bkp_group& b = groups[group];
    if (c->bk_state == 0 || !b.out) return -3;
    if (abort) {
        c->bk_state = 0;
        b.have_unit = false;
        b.out->close().ok();
        b.out.reset();
        return 0;
    }
    if (c->bk_state == 2) copy_group(group, c);  // no mark: the group as it is now
    emit_unit(group, c, true);
    int r = c->bk_state < 0 ? -1 : 0;
    if (!b.out->sync().ok()) r = -1;
    if (!b.out->close().ok()) r = -1;
    b.out.reset();
    c->bk_state = 5;
    if (b.hist) {
        uint32_t limit = c->bk_limit;
        bool ok = r == 0;
        hist_update(group, b.hist, [&](uint8_t* h) {
            store_u32le(h + H_CURRENT, limit);
            h[H_MARK] = ok ? b.markflag : 0;
            if (ok) {
                store_u32le(h + H_PREV_LAST, load_u32le(h + H_LAST));
                store_u32le(h + H_LAST, limit);
                std::memcpy(h + H_POS, b.pos, 20);
                std::memset(h + H_BITMAP, 0, 256);  // no job is inside a transaction at the mark
                if (letter == 'F') {
                    store_u32le(h + H_PREV_FULL, load_u32le(h + H_FULL));
                    store_u32le(h + H_FULL, limit);
                    store_u16le(h + H_INCR, 0);
                    store_u32le(h + H_FULL_DAY, b.day);
                    store_u32le(h + H_FULL_SECS, b.secs);
                } else {
                    store_u16le(h + H_INCR, uint16_t(load_u16le(h + H_INCR) + 1));
                }
            }
            hist_entry(h, limit, b.day, b.secs, letter, ok ? 'Y' : 'N');
        });
    }
    c->bk_state = 0;
    return r;
}

int bkp_restore(int group, const char* arg, size_t arglen, uint8_t pos[20], int* has_mark) {
    *has_mark = 0;
    std::memset(pos, 0, 20);
    if (!group_usable(group) || bkp_buffers == 0) return -5;
    std::string name(arg, arglen);
    file_status st;
    auto in = db_file_system().open(name.c_str(), HOST_GENERIC_READ, HOST_SHARE_READ, HOST_OPEN_EXISTING, 0, &st);
    if (!in) return 0x10000 + int(st.error ? st.error : 1);
    uint64_t size = 0;
    if (!in->size(&size).ok()) return 0x20000 + int(host_last_error());
    uint32_t total = vg_tab[group]->total_blocks;
    // First pass: every unit must be sound before anything is written.
    std::vector<uint8_t> u(kUnit);
    uint32_t n = 0;
    bool last = false;
    for (;; ++n) {
        uint32_t done = 0;
        if (!in->read_at(uint64_t(n) * kUnit, u.data(), kUnit, &done).ok()) return 0x20000 + int(host_last_error());
        if (done == 0) break;
        if (done != kUnit) return -7;  // a cut unit
        if (last) return -6;           // units after the last one
        if (checksum(u.data()) != load_u32le(u.data() + U_SUM) || load_u16le(u.data() + U_SEQ) != uint16_t(n))
            return -6;
        uint16_t count = load_u16le(u.data() + U_COUNT);
        if (count > 7) return -6;
        for (uint16_t k = 0; k < count; ++k) {
            const uint8_t* img = u.data() + U_IMAGES + size_t(k) * kBlkSize;
            int32_t blk = blk_own(img);
            if (blk <= 0 || uint32_t(blk) >= total) return -6;
        }
        last = u[U_LAST] == 1;
    }
    if (!last) return -7;
    // Second pass: the group's cached blocks are written out and dropped,
    // then each image is written to its block.
    if (buf_countvg(group) != 0) return -5;
    for (uint32_t i = 0; i < n; ++i) {
        uint32_t done = 0;
        if (!in->read_at(uint64_t(i) * kUnit, u.data(), kUnit, &done).ok() || done != kUnit)
            return 0x20000 + int(host_last_error());
        uint16_t count = load_u16le(u.data() + U_COUNT);
        for (uint16_t k = 0; k < count; ++k) {
            uint8_t* img = u.data() + U_IMAGES + size_t(k) * kBlkSize;
            BP req{};
            req.bfr = img;
            req.blk = blk_own(img);
            req.vg = uint8_t(group);
            req.type = img[kTrType];
            if (am_write(&req) != IOS_DONE) return 0x20000 + int(host_last_error());
        }
        if (i + 1 == n) {
            *has_mark = u[U_MARK] == 1;
            if (*has_mark) std::memcpy(pos, u.data() + U_POS, 20);
        }
    }
    BP req{};
    am_flush(vg_tab[group], &req);
    // The history block records the restore: the backup restored is the
    // last and current one, with its mark.
    bij_ctl* c = bij_of(group);
    uint32_t number = load_u32le(u.data() + U_NUMBER);
    if (c->bk_number <= number) c->bk_number = number + 1;
    if (uint32_t hist = label_history(group)) {
        bool mark = *has_mark != 0;
        const uint8_t* unitpos = u.data() + U_POS;
        hist_update(group, hist, [&](uint8_t* h) {
            h[H_MARK] = mark ? 1 : 0;
            std::memcpy(h + H_POS, unitpos, 20);
            std::memset(h + H_BITMAP, 0, 256);
            store_u32le(h + H_PREV_LAST, load_u32le(h + H_LAST));
            store_u32le(h + H_PREV_FULL, load_u32le(h + H_FULL));
            store_u32le(h + H_LAST, number);
            store_u32le(h + H_CURRENT, number);
            store_u32le(h + H_FULL, 0);
            store_u16le(h + H_INCR, 0);
            h[H_FLAGS] = uint8_t(mark ? (h[H_FLAGS] | 1) : (h[H_FLAGS] & ~1));
        });
    }
    // The job's references looked up before the restore may name blocks
    // the group no longer uses that way.
    gref_forgetvol(0, group);
    gref_unresolveall();
    return 0;
}

int32_t bkp_setfull(int group, int32_t history, int32_t day, int32_t secs) {
    bij_ctl* c = bij_of(group);
    if (!c || !group_usable(group)) return -1;
    bkp_group& b = groups[group];
    b.hist = history > 0 && uint32_t(history) < vg_tab[group]->total_blocks ? uint32_t(history) : 0;
    int32_t result = 0;
    if (!b.hist) {
        c->bk_number = 1;
    } else {
        uint32_t d = uint32_t(day), s = uint32_t(secs);
        hist_update(group, b.hist, [&](uint8_t* h) {
            uint32_t fd = load_u32le(h + H_FULL_DAY), fs = load_u32le(h + H_FULL_SECS);
            uint32_t cur = load_u32le(h + H_CURRENT);
            if (d > fd || (d == fd && s > fs)) {
                b.day = d;
                b.secs = s;
                h[H_FLAGS] = uint8_t(h[H_FLAGS] & ~1);
                ++cur;
                store_u32le(h + H_PREV_LAST, load_u32le(h + H_LAST));
                store_u32le(h + H_PREV_FULL, load_u32le(h + H_FULL));
                store_u32le(h + H_CURRENT, cur);
                store_u32le(h + H_LAST, cur);
                store_u32le(h + H_FULL, cur);
                store_u16le(h + H_INCR, 0);
                store_u32le(h + H_FULL_DAY, d);
                store_u32le(h + H_FULL_SECS, s);
                hist_entry(h, cur, d, s, 'F', 'Y');
                if (h[H_FLAGS] & 2) h[H_FLAGS] = uint8_t(h[H_FLAGS] & ~2);
                else h[H_MARK] = 0;
                result = int32_t(cur);
            } else {
                result = (h[H_FLAGS] & 1) ? -1 : 0;
            }
            c->bk_number = cur + 1;
        });
    }
    c->bk_limit = 0;
    c->bk_state = 0;
    b.out.reset();
    return result;
}

}  // namespace zvk
