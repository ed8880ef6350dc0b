// $ZZVK codes that reach engine and database state: memory (1, 2, 1003),
// naked indicators and directory results (5, 7, 9, 22), the job options
// word (6), the logon time (8), $ZTRAP entries (11), block buffers (25, 31,
// 300), the global-directory cache (29), the system log (30), performance
// counters (41), remote locks (60) and the process exit (21769).
//
// Addresses given to M code are 32-bit numbers: memory of code 1 from its
// own address range (engine/job/mmem.cpp), engine records under the values
// the dumps show (dump_addr: the address below 4 GB, else a handle), never a
// pointer cut to 32 bits.  An address that M code gives back is never used
// to reach memory unless this file handed it out (code 2) or it names a
// live engine record found by comparison (codes 3 and 11), so a wrong
// number gives an M error or 0, never a wild access.  The codes that free,
// read through or overwrite engine records, and the options word (2, 3, 6,
// 10 with an image), are for privileged jobs only (job_privileged):
// (4,34) <PROT> otherwise.
#include <cmath>
#include <cstring>
#include <map>

#include "database/network.h"
#include "base/memory.h"
#include "base/perfcount.h"
#include "base/syslog.h"
#include "base/values.h"
#include "database/cache.h"
#include "database/database.h"
#include "database/gcompact.h"
#include "database/gref.h"
#include "database/repltab.h"
#include "database/volume.h"
#include "engine/functions/zzvk.h"
#include "engine/job/job.h"
#include "engine/job/jobs.h"
#include "engine/compiler/compiler.h"
#include "engine/levels/levels.h"
#include "engine/locals/locals.h"
#include "engine/routines/routine.h"
#include "engine/vm/vm.h"

namespace zvk::zzvk {

namespace {

constexpr size_t kSmallBlock = 4096;   // up to this size code 1 uses the partition heap

void privileged_only() {
    if (!job_privileged(cur_job)) err_raise(err::PROT_4_34);
}

int32_t arg_group(ZArgs& a) { return in_range(a.arg_int(), 0, VG_COUNT - 1); }

// ---- memory ---------------------------------------------------------------------------

}  // namespace

void address_result(mval* out, uintptr_t p) {
    if (p <= 0x7FFFFFFFu) return out->set_int(int32_t(p));
    *out = *double_to_num(double(p));
}

uintptr_t arg_address(ZArgs& a) {
    mval v = a.arg_val();
    val_to_num(&v);
    if (v.type == MV_INT) {
        if (v.u.i < 0) bad_value();
        return uintptr_t(v.u.i);
    }
    double d = num_to_double(&v);
    if (d < 0 || d != std::trunc(d) || d >= 9007199254740992.0) bad_value();
    return uintptr_t(d);
}

void z_mem_alloc(ZArgs& a, mval* out) {
    int32_t size = a.arg_int();
    int32_t where = a.left() ? in_range(a.arg_int(), 0, 1) : 0;
    if (size <= 0) bad_value();
    size_t n = size_t(size);
    void* p = nullptr;
    if (where == 0) {
        if (n <= kSmallBlock) p = part_alloc(n, &startup_job_storage);
        else p = sysmem_alloc(&startup_job_storage, n);
    } else if (n <= kSmallBlock && cur_job) {
        p = part_alloc(n, cur_job);
    }
    // M code gets the block's address in the numbers VIEW and $VIEW take.
    uint32_t addr = 0;
    if (p) {
        addr = mmem_add({p, n, where});
        if (addr == 0) {
            if (where == 0 && n > kSmallBlock) sysmem_free(&startup_job_storage, p, n);
            else part_free(p, n, where == 0 ? &startup_job_storage : cur_job);
        }
    }
    address_result(out, addr);
}

void z_mem_free(ZArgs& a, mval* out) {
    uintptr_t p = arg_address(a);
    int32_t size = a.arg_int();
    int32_t where = a.left() ? in_range(a.arg_int(), 0, 1) : 0;
    privileged_only();
    if (size <= 0) bad_value();
    size_t n = size_t(size);
    if (where == 1 && n > kSmallBlock) bad_value();
    // Only a block code 1 gave, with its own size and place, goes back.
    const mmem_block* given = p <= 0xFFFFFFFFu ? mmem_find(uint32_t(p)) : nullptr;
    if (!given || given->size != n || given->where != where) bad_value();
    void* block = given->p;
    // The profiler stops using it first.
    mmem_remove(uint32_t(p));
    if (where == 0) {
        if (n <= kSmallBlock) part_free(block, n, &startup_job_storage);
        else sysmem_free(&startup_job_storage, block, n);
    } else {
        part_free(block, n, cur_job);
    }
    int_result(out, 0);
}

void z_mem_reclaim(ZArgs&, mval* out) {
    sysmem_reclaim();
    int_result(out, 0);
}

// ---- naked indicators and directory results ----------------------------------------------

namespace {

// Frees every table of the global-name cache; the result is their number.
int32_t gdir_uncache_all() { return gdir_uncache(nullptr, 0, 0); }

// A routine name argument as text, and a UCI number of group 0 (0: the job's).
uint16_t arg_uci(ZArgs& a) { return uint16_t(in_range(a.arg_int(), 0, 31)); }

db_job* database_job() {
    if (!db_cur || !db_cur->nakeds) bad_value();
    return db_cur;
}

}  // namespace

void z_forget_block(ZArgs& a, mval* out) {
    int32_t block = a.arg_int();
    if (block <= 0) bad_value();
    if (db_cur && db_cur->nakeds) gref_forget(block);
    int_result(out, gdir_uncache_all());
}

void z_forget_group(ZArgs& a, mval* out) {
    int32_t sys = in_range(a.arg_int(), 0, 65535);
    int32_t vg = arg_group(a);
    if (db_cur && db_cur->nakeds) gref_forgetvol(uint16_t(sys), vg);
    int_result(out, gdir_uncache_all());
}

void z_unresolve_all(ZArgs&, mval* out) {
    int_result(out, db_cur && db_cur->nakeds ? gref_unresolveall() : 0);
}

void z_dir_uncache(ZArgs& a, mval* out) {
    if (a.count() == 1) bad_value();
    if (a.count() == 2) {
        mval name = a.arg_text();
        uint16_t uci = arg_uci(a);
        return int_result(out, gdir_uncache(name.str, name.len, uci));
    }
    int_result(out, gdir_uncache_all());
}

void z_rtn_resident(ZArgs& a, mval* out) {
    mval name = a.arg_text();
    uint16_t uci = arg_uci(a);
    int_result(out, rtn_resident_add(name.str, name.len, uci));
}

void z_rtn_unresident(ZArgs& a, mval* out) {
    mval name = a.arg_text();
    uint16_t uci = arg_uci(a);
    int_result(out, rtn_resident_remove(name.str, name.len, uci));
}

void z_key_text(ZArgs& a, mval* out) {
    mval key = a.arg_val();
    if (key.type != MV_STR) bad_value();
    int32_t attr = in_range(a.arg_int(), 0, 255);
    db_job* j = database_job();
    if (!j->curnaked) j->curnaked = &j->nakeds[0];
    naked_ind* d = j->curnaked;
    size_t len = key.len < kMaxKey ? key.len : size_t(kMaxKey);
    std::memcpy(d->text, key.str, len);
    d->len = uint8_t(len);
    d->namelen = uint8_t(len);
    d->nkdlen = 0;
    d->dirflgs[0] = uint8_t(attr);
    d->ucinum = j->ucivol;
    d->sysnum = 0;
    d->refkind = 2;
    d->grtype = 0;
    d->gnakdir = 0;
    gbl_reftext(out, 0);
}

// The job's current descriptor as an image of this size.
constexpr size_t kNakedImage = 360;

void z_naked_image(ZArgs& a, mval* out) {
    if (a.count() != 0) privileged_only();
    db_job* j = database_job();
    if (!j->curnaked) j->curnaked = &j->nakeds[0];
    naked_ind* d = j->curnaked;
    if (a.count() == 0) {
        char image[kNakedImage] = {};
        std::memcpy(image, d, sizeof(naked_ind));
        return text_result(out, image, sizeof image);
    }
    mval img = a.arg_val();
    if (img.type != MV_STR || img.len != kNakedImage) bad_value();
    naked_ind n;
    std::memcpy(&n, img.str, sizeof n);
    // An image whose key fields do not fit together is refused whole.
    if (n.namelen > n.len || n.nkdlen > n.len || n.grtype > 2 || n.refkind > 2) bad_value();
    // The image's addresses are not taken: the buffers are found again by
    // the next reference, the UCI entry from the UCI word.
    n.uciptr = nullptr;
    if (n.sysnum == 0 && (n.ucinum & 31) && vg_tab[(n.ucinum >> 5) & 31])
        n.uciptr = &vg_tab[(n.ucinum >> 5) & 31]->ucis[(n.ucinum & 31) - 1];
    n.glbfind_return = nullptr;
    n.ptrbuf = nullptr;
    n.lastbuf = nullptr;
    n.subtrans = nullptr;
    n.ptrblk = 0;
    n.glblast = 0;
    n.gnakdir = 0;
    *d = n;
    address_result(out, dump_addr(d));
}

// ---- local variable names -----------------------------------------------------------

namespace {

// The job's name entry that a dump shows at `shown`, or null.
NAMESTE* name_entry_shown(uint32_t shown) {
    uintptr_t target = dump_addr_target(shown);
    if (!target) return nullptr;
    for (int q = 0; q < kNameQueues; ++q)
        for (NAMESTE* e = cur_job->lnames[q]; e; e = e->next)
            if (reinterpret_cast<uintptr_t>(e) == target) return e;
    return nullptr;
}

// The subscript entry at `target` among the nodes below d, or null.  The
// depth is bounded by the number of subscripts a local may have.
const SUBSTE* node_below(const DV* d, uintptr_t target) {
    for (const ptr_block* b = d->subs; b; b = b->Nextptr) {
        const int n = b->count();
        for (int s = 0; s < n; ++s) {
            const SUBSTE* e = b->slots()[s];
            if (reinterpret_cast<uintptr_t>(e) == target) return e;
            if (const SUBSTE* f = node_below(&e->dv, target)) return f;
        }
    }
    return nullptr;
}

uint32_t arg_shown(ZArgs& a) {
    uintptr_t v = arg_address(a);
    if (v > 0xFFFFFFFFu) bad_value();
    return uint32_t(v);
}

}  // namespace

void z_lvn_name(ZArgs& a, mval* out) {
    uint32_t node = arg_shown(a);
    uint32_t name = arg_shown(a);
    privileged_only();
    if (!cur_job) bad_value();
    // Both must be live records of this job, the node one of the name's:
    // any other number is refused before anything is read through it.
    NAMESTE* entry = name_entry_shown(name);
    if (!entry) bad_value();
    cur_job->lastlname = entry;
    if (node == 0) return text_result(out, "", 0);
    uintptr_t target = dump_addr_target(node);
    const void* found = target == reinterpret_cast<uintptr_t>(entry) ? static_cast<const void*>(entry)
                        : target && entry->dv                          ? node_below(entry->dv, target)
                                                                       : nullptr;
    if (!found) bad_value();
    lvn_name_str(out, found);
}

// ---- compiling a line ---------------------------------------------------------------

void z_compile(ZArgs& a, mval* out) {
    constexpr int32_t kModeText = 52949, kModeTextBare = 52950;
    mval src = a.arg_val();
    if (src.type != MV_STR) err_raise(err::SYNTX_5_7);
    int32_t mode = a.left() ? a.arg_int() : 0;
    stap_align4();
    char* code = stap;
    cmp_begin(code, stap_limit, nullptr, nullptr);
    cmp_set_origin(src.str, 0, 0);
    unsigned saved = cmp_line_flags();
    if (mode == 1 || mode == kModeTextBare) cmp_set_line_flags(saved | 2u);
    char* end = cmp_line(src.str, src.len);
    cmp_set_line_flags(saved & ~2u);
    int32_t line = 0, pos = 0;
    if (!cmp_error_pos(&line, &pos) || pos < 0) pos = 0;
    if (pos > 512) pos = 512;
    if (mode == kModeText || mode == kModeTextBare) {
        size_t n = size_t(end + 2 - code);
        if (n > 65535) err_raise(err::STKOV_6_5);
        stap = end + 2;
        if (cur_job) {
            cur_job->hosterr[1] = uint32_t(pos);
            cur_job->flags |= JF_OUT_STATE2;
        }
        return out->set_str(code, uint16_t(n), MF_STORE_STAP);
    }
    stap = code;
    int_result(out, pos);
}

// ---- job words ------------------------------------------------------------------------

void z_job_options(ZArgs& a, mval* out) {
    int32_t v = in_range(a.arg_int(), 0, 65535);
    if (!cur_job) bad_value();
    privileged_only();
    int32_t old = cur_job->jobopts;
    cur_job->jobopts = uint16_t(v);
    int_result(out, old);
}

void z_logon_time(ZArgs&, mval* out) {
    char text[24];
    size_t n = int_to_text(logon_horolog[0], text);
    text[n++] = ',';
    n += int_to_text(logon_horolog[1], text + n);
    text_result(out, text, n);
}

void z_ztrap_entry(ZArgs& a, mval* out) {
    uintptr_t frame = arg_address(a);
    // The frame and the entry are given as the dumps show them.
    for (ztrap_ent* e = cur_job ? cur_job->ztraps : nullptr; e; e = e->next)
        if (e->owner && dump_addr(e->owner) == frame) return address_result(out, dump_addr(e));
    int_result(out, 0);
}

// ---- block buffers --------------------------------------------------------------------

void z_block_reread(ZArgs& a, mval* out) {
    int32_t block = a.arg_int();
    int32_t vg = arg_group(a);
    if (block <= 0 || !vg_tab[vg] || vg_tab[vg]->state < 2) bad_value();
    db_job* j = database_job();
    uint8_t saved = j->vgacc;
    j->vgacc = uint8_t(vg);
    try {
        BP* bp = buf_get(block, 0, 1);
        // A changed image is written first: dropping it unwritten would lose
        // the change.  When it cannot be written it stays as it is.
        if (!(bp->flags & BF_DIRTY) || buf_write(bp, 1)) buf_invalidate(bp);
        buf_release(bp);
    } catch (...) {
        j->vgacc = saved;
        throw;
    }
    j->vgacc = saved;
    int_result(out, 0);
}

void z_flush_all(ZArgs& a, mval* out) {
    constexpr int32_t kFlushCode = 40733;
    int32_t code = a.left() ? a.arg_int() : 0;
    int_result(out, code == kFlushCode ? buf_flush(-1) : 0);
}

void z_drop_remote(ZArgs& a, mval* out) {
    int32_t g = a.arg_int();
    if (g != -1) in_range(g, 0, VG_COUNT - 1);
    // Only groups mounted from another system keep copies of its blocks.
    int_result(out, net_vg_flush(g));
}

// ---- global compaction ----------------------------------------------------------------

void z_compact(ZArgs& a, mval* out) {
    int32_t ptr_limit = a.arg_int();
    int32_t data_limit = a.arg_int();
    int32_t wait_class = a.left() ? a.arg_int() : 7;
    compact_hooks hooks;
    hooks.stop = [] { return intr_pending.load() != 0; };
    hooks.wait_class = wait_class >= 2 && wait_class <= 7 ? wait_class : 7;
    int status = GC_NO_GLOBAL;
    int freed = 0;
    db_job* j = db_cur;
    if (j && j->curnaked && j->curnaked->len > 0) freed = gbl_compact(&status, ptr_limit, data_limit, hooks);
    char text[24];
    size_t n = int_to_text(freed, text);
    text[n++] = '^';
    n += int_to_text(status, text + n);
    text_result(out, text, n);
}

// ---- system log, counters, locks, exit ----------------------------------------------

void z_log_text(ZArgs& a, mval* out) {
    mval letter = a.arg_text();
    mval text = a.arg_text();
    if (letter.len != 1) bad_value();
    int level;
    switch (letter.str[0] | 0x20) {
    case 'c': level = LOG_LEVEL_CRITICAL; break;
    case 'd': level = LOG_LEVEL_DEBUG; break;
    case 'e': level = LOG_LEVEL_ERROR; break;
    case 'i': level = LOG_LEVEL_INFO; break;
    case 'w': level = LOG_LEVEL_WARNING; break;
    default: bad_value();
    }
    // The text goes out as it stands ("%" included) with a line end.
    ntLog(level, "%.*s\n", int(text.len), text.str);
    int_result(out, 0);
}

void z_perf_counters(ZArgs& a, mval* out) {
    // Reading the counters takes a command's share of the time slice.
    --slice_cnt;
    int32_t job = a.arg_int();
    if (job < 0) bad_value();
    bool counter_given = a.left() != 0;
    int32_t counter = counter_given ? a.arg_int() : 0;
    // One job runs in this process: the system's counters and the job's are
    // the same block.
    bool known = job == 0 || (cur_job && job == cur_job->jobno);
    int32_t count = perf_map ? perf_map->count : 0;
    if (!known || count == 0) return text_result(out, "", 0);
    if (!counter_given)
        return text_result(out, reinterpret_cast<const char*>(perf_counters), size_t(count) * 4);
    if (counter < 0 || counter >= count) return text_result(out, "", 0);
    address_result(out, perf_counters[counter]);
}

void z_remote_locks(ZArgs& a, mval* out) {
    arg_group(a);
    if (a.left()) in_range(a.arg_int(), 0, 65535);
    // Locks are held for remote peers only over the network, which this
    // build does not serve: there is nothing to drop.
    int_result(out, 0);
}

void z_exit(ZArgs& a, mval* out) {
    constexpr int32_t kExitCode = 517360;
    int32_t code = a.left() ? a.arg_int() : 0;
    if (code == kExitCode) eng_exit(21769);
    int_result(out, 0);
}

// ---- replication sets and translation lists -------------------------------------------

void z_cfg_tables(ZArgs& a, mval* out) {
    if (a.count() == 0) {
        uint8_t area[kCfgTablesSize];
        cfg_tables_area(area);
        return text_result(out, reinterpret_cast<const char*>(area), sizeof area);
    }
    mval area = a.arg_val();
    privileged_only();
    if (area.type != MV_STR || area.len > kCfgTablesSize) bad_value();
    if (area.len == 0) return int_result(out, cfg_tables_reload());
    int_result(out, cfg_tables_store(reinterpret_cast<const uint8_t*>(area.str), area.len));
}

}  // namespace zvk::zzvk
