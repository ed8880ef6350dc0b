// Transactions: TSTART, TCOMMIT, TROLLBACK and TRESTART, $TLEVEL and
// $TRESTART.
//
// The outermost TSTART makes the job's transaction record: the level it
// was started at, copies of the locals it names (each a snapshot of the
// variable's value tree), its flags and a copy of the job's current global
// reference.  Inner TSTARTs only count.  TROLLBACK and TRESTART end the
// transaction and report (6,24) <TXPER> with extra value 10: the copies are
// discarded, not put back, and the globals changed inside the transaction
// keep their new values; undoing them belongs to the journal
// (tp_journal_end below).
#include <cstring>

#include "base/errors.h"
#include "base/memory.h"
#include "database/database.h"
#include "engine/commands/cmd_lock.h"
#include "engine/commands/commands.h"
#include "engine/compiler/pcode.h"
#include "engine/functions/functions.h"
#include "engine/job/job.h"
#include "engine/levels/levels.h"
#include "engine/locals/locals.h"
#include "engine/vm/vm.h"

namespace zvk {

using namespace pcode;

namespace {

constexpr unsigned kMaxLevel = 255;

struct tp_record {
    lvframe* frame;        // the level of the outermost TSTART
    NAMESTE* saved;        // copies of the listed locals, linked through next
    uint16_t flags;        // TS_* of the outermost TSTART
    naked_ind* naked;      // the job's current global reference then, or null
    uint8_t level;         // $TLEVEL
};

// $TRESTART: the TRESTARTs since a transaction last ended by TCOMMIT or
// TROLLBACK.  TRESTART gives the transaction up; M code that starts it
// again sees how often it did.
uint8_t restarts = 0;

tp_record* record() { return static_cast<tp_record*>(cur_job->tp); }

// The call point of the journal.  Inside a transaction the journal records
// which volume groups were changed (the job's tpvolmask); at the end of the
// outermost transaction it is told how it ended.  A commit needs nothing
// more.  A rollback would undo the global changes from the journal's
// before-images; until the journal keeps them nothing is undone, and the
// TROLLBACK's <TXPER> error tells the M code so.
enum class tp_end { commit, rollback };
void tp_journal_end(job_rec* j, tp_end) {
    j->tpvolmask = 0;
    j->tpflag = 0;
}

void saved_free(job_rec* j, NAMESTE* e) {
    if (e->dv) {
        dv_release(j, e->dv);
        lvn_dv_free(j, e->dv);
    }
    lvn_name_free(j, e);
}

// Frees the record's parts and the record; the job has no transaction.
void tp_discard(job_rec* j) {
    auto* r = static_cast<tp_record*>(j->tp);
    if (!r) return;
    j->tp = nullptr;
    while (NAMESTE* e = r->saved) {
        r->saved = e->next;
        saved_free(j, e);
    }
    if (r->naked) part_free(r->naked, sizeof(naked_ind), j);
    part_free(r, sizeof(tp_record), j);
}

// Ends the transaction without committing it.
void tp_abort(job_rec* j) {
    if (!j->tp) return;
    tp_journal_end(j, tp_end::rollback);
    tp_discard(j);
}

// Copies a local into the record: created when it does not exist.
void save_local(job_rec* j, tp_record* r) {
    varref* ref = varref_fetch();
    if (ref->kind == REF_SLOT) lvn_slot_lookup(1, ref);
    else lvn_lookup(1, ref);
    NAMESTE* var = j->lastlname;
    if (!var) err_internal(9917);
    NAMESTE* copy = lvn_name_alloc(j, var->lvname, var->lvnlen);
    copy->dv = nullptr;
    copy->index = kNoSlot;
    copy->next = r->saved;
    r->saved = copy;
    copy->dv = lvn_dv_alloc(j);
    lvn_copy_tree(copy->dv, var->dv);
}

// The restore list and the parameter expression of a TSTART; with a
// record, the listed locals are copied into it.
void read_args(uint16_t flags, tp_record* r) {
    job_rec* j = cur_job;
    if (flags & TS_LIST) {
        uint16_t w = *pcodep++;
        unsigned count = unsigned((w & 0xFFu) << 8 | w >> 8);
        for (unsigned i = 0; i < count; ++i) {
            uint16_t v = *pcodep++;
            if (word_kind(v) == K_ERROR) err_raise_coded(3, v & 15u);
            if (word_kind(v) != K_LOCAL) err_raise(err::SYNTX_4_6);
            if (r) {
                save_local(j, r);
            } else {
                StapMark mark;
                varref_fetch();
            }
        }
    }
    if (flags & TS_TRANSID) {
        mval id;
        opnd_val(&id);
    }
}

int tp_level_now() {
    tp_record* r = cur_job ? record() : nullptr;
    return r ? r->level : 0;
}
int tp_restarts_now() { return restarts; }

[[noreturn]] void no_transaction() { err_raise(err::TXPER_6_24, 1); }

}  // namespace

int cmd_tstart(uint16_t) {
    job_rec* j = cur_job;
    uint16_t flags = *pcodep++;
    if (tp_record* r = record()) {
        if (r->level >= kMaxLevel) err_raise(err::TXPMX_6_35);
        read_args(flags, nullptr);
        ++r->level;
        return LR_CONTINUE;
    }
    auto* r = static_cast<tp_record*>(part_alloc(sizeof(tp_record)));
    std::memset(static_cast<void*>(r), 0, sizeof *r);
    r->frame = j->curframe;
    r->flags = flags;
    j->tp = r;
    j->tpflag = 1;  // the journals mark the job's updates as transactional
    // An error while the record is built (a name that is no local, no
    // memory) leaves no transaction.
    try {
        if (j->curnaked) {
            r->naked = static_cast<naked_ind*>(part_alloc(sizeof(naked_ind)));
            std::memcpy(r->naked, j->curnaked, sizeof(naked_ind));
        }
        read_args(flags, r);
    } catch (...) {
        tp_discard(j);
        throw;
    }
    j->tpvolmask = 0;
    r->level = 1;
    return LR_CONTINUE;
}

int cmd_tcommit(uint16_t) {
    ++pcodep;
    job_rec* j = cur_job;
    tp_record* r = record();
    if (!r) no_transaction();
    if (r->level > 1) {
        --r->level;
        return LR_CONTINUE;
    }
    tp_journal_end(j, tp_end::commit);
    tp_discard(j);
    restarts = 0;
    return LR_CONTINUE;
}

int cmd_trollback(uint16_t) {
    ++pcodep;
    job_rec* j = cur_job;
    if (!record()) no_transaction();
    tp_abort(j);
    restarts = 0;
    err_raise(err::TXPER_6_24, 10);
}

int cmd_trestart(uint16_t) {
    ++pcodep;
    job_rec* j = cur_job;
    tp_record* r = record();
    if (!r) no_transaction();
    if (!(r->flags & (TS_LIST | TS_ALL))) err_raise(err::TXPER_6_28);
    tp_abort(j);
    if (restarts < kMaxLevel) ++restarts;
    err_raise(err::TXPER_6_24, 10);
}

int tp_quit_level() {
    tp_record* r = record();
    return r && r->level && r->frame == cur_job->curframe ? r->level : 0;
}

void tp_frame_left(lvframe* f) {
    job_rec* j = cur_job;
    if (!j) return;
    tp_record* r = record();
    if (r && r->frame == f) tp_abort(j);
}

void tp_level_ended(lvframe* f, lvframe* caller) {
    job_rec* j = cur_job;
    if (!j) return;
    tp_record* r = record();
    if (r && r->frame == f) r->frame = caller;
}

void tp_job_end() {
    if (cur_job) tp_abort(cur_job);
}

void tp_init() {
    sv_hook.tp_level = tp_level_now;
    sv_hook.tp_restarts = tp_restarts_now;
}

}  // namespace zvk
