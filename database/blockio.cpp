// The access methods: open and close of the volume files, group and file
// block transfers (files through the platform File interface, images by
// copying), raw transfers of "DB/n" files, flushes, and the verifying read
// of the cache.
#include "database/blockio.h"

#include "database/network.h"

#include <algorithm>
#include <cstring>

#include "base/errors.h"
#include "base/perfcount.h"
#include "base/syslog.h"
#include "database/volume.h"
#include "platform/file.h"
#include "platform/host.h"

namespace zvk {

bool db_started;

namespace {

FileSystem* g_file_system;

vfile_rec* file_of(uint16_t index) { return index < vftab.count ? vftab.rec[index] : nullptr; }

bool is_open(const vfile_rec* f) { return f && (f->flags & VF_OPEN) == VF_OPEN; }

}  // namespace

void db_set_file_system(FileSystem* fs) { g_file_system = fs; }

FileSystem& db_file_system() { return g_file_system ? *g_file_system : host_file_system(); }

std::unique_ptr<File> vol_open_update(const char* path, uint32_t share, uint32_t disposition, uint32_t flags,
                                      file_status* st) {
    // Share modes keep out every other writer that opens the file through
    // the host-file layer, even one that shares writing itself; the lock
    // is what the host drops with a dead process, and it names the holder.
    file_status s;
    std::unique_ptr<File> file = db_file_system().open(path, HOST_GENERIC_READ | HOST_GENERIC_WRITE,
                                                       share & ~uint32_t(HOST_SHARE_WRITE), disposition, flags, &s);
    if (file) {
        s = file->lock(file_lock::exclusive);
        if (!s.ok()) {
            (void)file->close();
            file.reset();
            if (s.error == HERR_LOCK_VIOLATION) s.error = HERR_SHARING_VIOLATION;
            host_set_last_error(s.error);
        }
    }
    if (st) *st = s;
    return file;
}

std::string vol_in_use_text(const char* path, int holder) {
    std::string text = std::string("volume ") + path + " is in use by ";
    return holder > 0 ? text + "process " + std::to_string(holder) : text + "another process";
}

// ---- one file ----

int db_blkio(BP* req) {
    vfile_rec* f = file_of(req->findex);
    if (!f) return req->status = IOS_NOTOPEN;
    if (req->fblk >= f->bound) return req->status = IOS_EOF;
    if (!is_open(f)) return req->status = IOS_NOTOPEN;
    req->status = IOS_DONE;
    if (f->flags & VF_MEMORY) {
        // An image's label may promise more blocks than the image holds:
        // what lies beyond it is past the end, not memory to read.
        const uint8_t* held = f->image ? f->image : f->image_source;
        if (!held || req->fblk >= f->image_blocks) return req->status = IOS_EOF;
        const uint64_t off = uint64_t(req->fblk) * BLOCK_SIZE;
        if (req->op == IO_WRITE) {
            uint8_t* own = db_image_writable(f);
            if (!own) return req->status = IOS_HOSTERR;
            std::memcpy(own + off, req->bfr, BLOCK_SIZE);
        } else {
            std::memcpy(req->bfr, held + off, BLOCK_SIZE);
        }
        return IOS_DONE;
    }
    uint64_t off = uint64_t(req->fblk) * BLOCK_SIZE;
    if (req->op == IO_WRITE) {
        f->unsynced = true;
        if (!f->file->write_at(off, req->bfr, BLOCK_SIZE).ok()) req->status = IOS_HOSTERR;
    } else {
        // A short read (a file that ends inside the block) is an error too.
        uint32_t done = 0;
        if (!f->file->read_at(off, req->bfr, BLOCK_SIZE, &done).ok() || done != BLOCK_SIZE)
            req->status = IOS_HOSTERR;
    }
    return req->status;
}

int db_fileop(BP* req) {
    vfile_rec* f = file_of(req->findex);
    if (!f) return req->status = IOS_NOTOPEN;
    if (req->op == IO_CLOSE) {
        if (!(f->flags & VF_MEMORY) && f->file) {
            // The file goes whatever the close reports.
            (void)f->file->close();
            delete f->file;
            f->file = nullptr;
        }
        f->flags = uint16_t(f->flags & ~VF_OPEN);
        return req->status = IOS_DONE;
    }
    // Open.
    if (f->flags & VF_MEMORY) {
        f->flags |= VF_OPEN;
        f->bound = f->image_blocks;
        return req->status = IOS_DONE;
    }
    // A file opened for update is shared with readers only: two processes
    // that each cached its blocks would write over each other's changes.
    // A read-only open lets others write: it is the retry after a sharing
    // violation, and must live beside the process that updates the file.
    file_status st;
    std::unique_ptr<File> file;
    if (f->flags & VF_READONLY)
        file = db_file_system().open(f->name, HOST_GENERIC_READ, HOST_SHARE_READ | HOST_SHARE_WRITE,
                                     HOST_OPEN_EXISTING, HOST_ATTR_NORMAL | HOST_FLAG_RANDOM_ACCESS, &st);
    else
        file = vol_open_update(f->name, HOST_SHARE_READ, HOST_OPEN_EXISTING, HOST_ATTR_NORMAL | HOST_FLAG_RANDOM_ACCESS,
                               &st);
    if (!file) {
        f->bound = st.error;
        f->holder = st.holder;
        return req->status = IOS_NOTOPEN;
    }
    f->holder = 0;
    delete f->file;
    f->file = file.release();
    f->bound = 0;
    f->flags |= VF_OPEN;
    return req->status = IOS_DONE;
}

// ---- the methods ----

int am_open_all(BP* req) {
    req->status = IOS_DONE;
    const uint16_t end = std::min(vftab.count, vfile_named_end());
    for (uint16_t i = 0; i < end; ++i) {
        vfile_rec* f = vftab.rec[i];
        if (!f) continue;
        if (f->flags & VF_CLOSEREQ) {
            bool done = true;
            if (is_open(f)) {
                BP r{};
                r.findex = i;
                r.op = IO_CLOSE;
                done = db_fileop(&r) == IOS_DONE;
            }
            if (done) f->flags = uint16_t(f->flags & ~VF_CLOSEREQ);
        }
        if (f->flags & VF_OPENREQ) {
            f->flags = uint16_t(f->flags & ~(VF_OPENREQ | VF_CLOSEREQ));
            BP r{};
            r.findex = i;
            r.op = IO_OPEN;
            if (db_fileop(&r) != IOS_DONE) req->status = IOS_NOTOPEN;
        }
    }
    return req->status;
}

void am_error(long value) { err_internal(3981, value); }

namespace {

// The file of the group and the block in it that hold req->blk: sets
// req->findex and req->fblk, or returns why there is none (as db_grpio).
int grp_locate(BP* req, uint8_t op, unsigned* file_no) {
    vg_rec* vg = req->vg < VG_COUNT ? vg_tab[req->vg] : nullptr;
    uint32_t b = uint32_t(req->blk);
    unsigned d = 0;
    unsigned nfiles = vg ? (vg->nfiles > 2 ? 2u : vg->nfiles) : 0u;
    while (d < nfiles && b >= vg->files[d].capacity) {
        b -= vg->files[d].capacity;
        ++d;
    }
    if (d >= nfiles) {
        // A read beyond the group clears 0x0200 of the request.  A write
        // keeps it: on a buffer it is the dirty mark, counted in the cache.
        if (op == IO_READ) req->flags = uint16_t(req->flags & ~BF_DIRTY);
        return req->status = IOS_EOF;
    }
    uint16_t index = vg->files[d].findex;
    if (index >= vftab.count || !is_open(vftab.rec[index])) return req->status = IOS_NOTOPEN;
    req->findex = index;
    req->fblk = b;
    *file_no = d;
    return IOS_DONE;
}

}  // namespace

int db_grpio(BP* req, uint8_t op) {
    vg_rec* vg = req->vg < VG_COUNT ? vg_tab[req->vg] : nullptr;
    // A group mounted from another system reads its blocks from there and
    // never writes them.
    if (vg && (vg->type & VGT_REMOTE)) return op == IO_READ ? net_vg_read_block(req) : (req->status = IOS_HOSTERR);
    unsigned d;
    if (grp_locate(req, op, &d) != IOS_DONE) return req->status;
    req->op = op;
    return db_blkio(req);
}

int am_read(BP* req) { return db_grpio(req, IO_READ); }
int am_write(BP* req) { return db_grpio(req, IO_WRITE); }

void am_write_run(BP* const* run, int n) {
    BP* first = run[0];
    vg_rec* vg = first->vg < VG_COUNT ? vg_tab[first->vg] : nullptr;
    unsigned d;
    if (n > 1 && n <= kWriteRunMax && vg && !(vg->type & VGT_REMOTE) &&
        grp_locate(first, IO_WRITE, &d) == IOS_DONE) {
        vfile_rec* f = file_of(first->findex);
        uint32_t fblk = first->fblk;
        uint64_t end = uint64_t(fblk) + uint32_t(n);
        if (end <= vg->files[d].capacity && end <= f->bound && !(f->flags & VF_MEMORY) && f->file) {
            // The images side by side, so that the host gets one call.
            static uint8_t staging[kWriteRunMax * BLOCK_SIZE];
            for (int i = 0; i < n; ++i) std::memcpy(staging + size_t(i) * BLOCK_SIZE, run[i]->bfr, BLOCK_SIZE);
            f->unsynced = true;
            bool ok = f->file->write_at(uint64_t(fblk) * BLOCK_SIZE, staging, uint32_t(n) * BLOCK_SIZE).ok();
            for (int i = 0; i < n; ++i) {
                BP* r = run[i];
                r->findex = first->findex;
                r->op = IO_WRITE;
                r->fblk = fblk + uint32_t(i);
                r->status = ok ? IOS_DONE : IOS_HOSTERR;
            }
            return;
        }
    }
    for (int i = 0; i < n; ++i) (void)am_write(run[i]);
}

int am_raw(BP* req, int letter, uint32_t block, const char* name, uint32_t len) {
    if ((len != 4 && len != 5) || std::memcmp(name, "DB/", 3) != 0) return req->status = IOS_BADNAME;
    unsigned n = 0;
    for (uint32_t i = 3; i < len; ++i) {
        if (name[i] < '0' || name[i] > '9') return req->status = IOS_BADNAME;
        n = n * 10 + unsigned(name[i] - '0');
    }
    if (n >= vftab.count) return req->status = IOS_NOTOPEN;
    req->findex = uint16_t(n);
    req->fblk = block;
    req->op = letter == 'R' ? IO_READ : IO_WRITE;
    return db_blkio(req);
}

int am_flush(vg_rec* vg, BP* req, bool every_file) {
    req->status = IOS_DONE;
    unsigned nfiles = vg->nfiles > 2 ? 2u : vg->nfiles;
    for (unsigned d = 0; d < nfiles; ++d) {
        vfile_rec* f = file_of(vg->files[d].findex);
        req->findex = vg->files[d].findex;
        req->op = IO_FLUSH;
        if (!is_open(f) || (f->flags & VF_MEMORY)) continue;
        if (!f->unsynced && !every_file) continue;
        if (f->file->sync().ok())
            f->unsynced = false;
        else
            req->status = IOS_HOSTERR;
    }
    return 0;
}

int am_init() { return 0; }

// ---- the verifying read ----

void buf_readerr(BP* bp) {
    bp->flags |= BF_BAD;
    buf_invalidate(bp);
    if (!db_started) return;
    int32_t blk = bp->blk;
    vg_rec* vg = bp->vg < VG_COUNT ? vg_tab[bp->vg] : nullptr;
    buf_release(bp);
    if (vg && (vg->type & VGT_REMOTE)) net_vg_read_failed(blk);
    if (!vg || vg->state == 0) err_raise(err::NOSYS_4_13, blk);
    err_raise(err::DKHER_7_33, blk);
}

void buf_read(BP* bp, int t) {
    bp->type = uint8_t(t);
    perf_count(PERF_BUF_READS);
    perf_count(PERF_BUF_READ_T + (t & 15));
    ++blk_reads_total;
    int io = am_read(bp);
    blk_touched(bp->bfr);
    if (io != IOS_DONE) {
        buf_readerr(bp);
        return;
    }
    uint8_t actual = trl_type(bp->bfr);
    bp->type = actual;
    if (t != 0) {
        if ((actual & 0x3F) != (t & 0x3F)) {
            if (db_started) {
                int32_t blk = bp->blk;
                buf_invalidate(bp);
                buf_release(bp);
                err_raise_coded(7, t, blk);
            }
            ntLog(LOG_LEVEL_WARNING, "\n\rBlktype mismatch during initialization:");
            ntLog(LOG_LEVEL_CONTINUE, " blk#=%ld, actual=%d, requested=%d", long(bp->blk), int(actual), t);
            ntLog(LOG_LEVEL_CONTINUE, " bp: b#=%ld g#=%ld f=%04X u#=%d vg=%d", long(bp->blk), long(bp->gen),
                  unsigned(bp->flags), int(bp->use), int(bp->vg));
            bp->flags |= BF_BAD;
            buf_invalidate(bp);
            return;
        }
        uint32_t own = trl_own(bp->bfr) & 0xFFFFFF;
        if (own != uint32_t(bp->blk)) {
            if (db_started) {
                int32_t blk = bp->blk;
                buf_invalidate(bp);
                buf_release(bp);
                err_raise(err::DKSER_7_35, blk);
            }
            ntLog(LOG_LEVEL_WARNING, "\n\rBlock number mismatch during");
            ntLog(LOG_LEVEL_CONTINUE, "initialization: requested blk#=%ld, actual=%ld", long(bp->blk),
                  long(own));
            bp->flags |= BF_BAD;
            buf_invalidate(bp);
            return;
        }
    }
    bp->flags |= BF_VALID;
}

bool read_file_block(uint16_t index, uint32_t block, uint8_t* buf) {
    vftab.rec[index]->bound = block + 1;
    BP req{};
    req.bfr = buf;
    req.findex = index;
    req.fblk = block;
    req.op = IO_READ;
    return db_blkio(&req) == IOS_DONE;
}

}  // namespace zvk
