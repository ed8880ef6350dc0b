// KILL, NEW and ZNEW.
#include "engine/commands/cmd_kill.h"

#include "engine/commands/commands.h"
#include "base/errors.h"
#include "engine/vm/vm.h"
#include "engine/job/job.h"
#include "engine/levels/levels.h"
#include "engine/locals/locals.h"
#include "engine/compiler/pcode.h"

namespace zvk {

using namespace pcode;

namespace {

constexpr uint16_t kSlotWord = V_LOCAL_SLOT;   // 0x0072: compiled local, no subscripts

// Special-variable words that NEW takes.
constexpr uint16_t kNewTest = 0x00A8;
constexpr uint16_t kNewEstack = 0x05BF;
constexpr uint16_t kNewZref = 0x07DE;
constexpr uint16_t kNewEtrap = 0x0AD8;

// ---- KILL -----------------------------------------------------------------------

// KILL of a compiled local by its slot: the record stays in the symbol
// table, killed, with its value blocks kept for the next store.
void kill_slot() {
    job_rec* j = cur_job;
    uint16_t slot = *pcodep;
    DV* d;
    NAMESTE* e = cur_locptr ? cur_locptr[slot] : nullptr;
    if (e) {
        ++pcodep;
        j->lastlname = e;
        d = e->dv;
    } else {
        d = lvn_slot_lookup(0, varref_fetch());
    }
    if (d->dvflag & KILLED) return;
    d->dvflag = DV_KILLED;
    if (void* obj = d->dvobj) {
        d->dvobj = nullptr;
        if (lv_services.obj_release) lv_services.obj_release(obj);
    }
    if (d->subs) d->subs = lvn_kill_tree(d->subs);
}

void kill_local() {
    DV* d = lvn_lookup(0, varref_fetch());
    if (!(d->dvflag & KILLED)) lvn_kill_node(cur_job, d, 1);
}

void kill_global(uint16_t w) {
    void* gref = gvn_ref_fetch(w);
    gvn_kill(gref);
}

// One variable operand: the command's own, or one compiled from a name
// indirection (which can only be a variable).
void kill_variable(bool indirect) {
    uint16_t w = *pcodep++;
    if (w == kSlotWord) return kill_slot();
    switch (word_kind(w)) {
    case K_LOCAL: return kill_local();
    case K_GLOBAL: return kill_global(w);
    case K_NAME_IND: {
        const uint16_t* resume = ind_enter(IND_KILL, true);
        kill_variable(true);
        pcodep = resume;
        return;
    }
    default:
        if (indirect) err_raise(err::INDER_2_10);
        err_raise(err::SYNTX_4_6);
    }
}

// Marks a name of an exclusive KILL list; the variable need not exist.
void mark_name() {
    uint16_t w = *pcodep++;
    switch (word_kind(w)) {
    case K_LOCAL: {
        // The one-letter form has no count byte; the others carry it.
        if ((w & 15u) != (V_LOCAL_LETTER & 15u) && (w >> 8) != 0) err_raise(err::SYNTX_4_6);
        lvn_lookup(0, varref_fetch());
        if (NAMESTE* e = cur_job->lastlname) e->nameflag = uint16_t(e->nameflag | SELECT);
        return;
    }
    case K_NAME_IND: {
        const uint16_t* resume = ind_enter(IND_NAME, false);
        mark_name();
        pcodep = resume;
        return;
    }
    default:
        err_raise(err::SYNTX_4_6);
    }
}

void kill_exclusive(unsigned n) {
    job_rec* j = cur_job;
    try {
        for (unsigned i = 0; i < n; ++i) mark_name();
    } catch (...) {
        lvn_clear_select(j);
        throw;
    }
    lvn_kill_unselected(j);
}

// ---- NEW -------------------------------------------------------------------------

// A name of an exclusive NEW list: its copy goes on the record's list.
void exclusive_name(newframe* r) {
    uint16_t w = *pcodep;
    switch (word_kind(w)) {
    case K_LOCAL: {
        NAMESTE* c = new_name_take(2);
        c->next = r->excl;
        r->excl = c;
        return;
    }
    case K_NAME_IND: {
        ++pcodep;
        const uint16_t* resume = ind_enter(IND_NAME, false);
        if (word_kind(*pcodep) != K_LOCAL) err_raise(err::INDER_2_10);
        exclusive_name(r);
        pcodep = resume;
        return;
    }
    default:
        err_raise(err::SYNTX_4_6);
    }
}

void new_exclusive(unsigned n) {
    newframe* r = lvl_new_record(NFT_EXCLUSIVE);
    try {
        for (unsigned i = 0; i < n; ++i) exclusive_name(r);
    } catch (...) {
        lvl_discard(r);
        throw;
    }
    lvl_take_unselected(r);
}

void new_special(uint16_t w) {
    switch (w) {
    case kNewTest: return lvl_save_test();
    case kNewEstack: return lvl_save_estack();
    case kNewZref: return lvl_save_zref();
    case kNewEtrap: return lvl_save_etrap();
    default: err_raise(err::SYNTX_3_7);
    }
}

}  // namespace

int cmd_kill(uint16_t) {
    uint16_t w = *pcodep;
    switch (word_kind(w)) {
    case K_LOCAL:
    case K_GLOBAL:
    case K_NAME_IND:
        kill_variable(false);
        return LR_CONTINUE;
    case K_ERROR:
        ++pcodep;
        err_raise_coded(3, w & 15u);
    default:
        ++pcodep;
        kill_exclusive(w >> 8);
        return LR_CONTINUE;
    }
}

namespace {

// The arguments of NEW other than a plain name.
[[gnu::noinline]] int new_argument(uint16_t w) {
    switch (word_kind(w)) {
    case K_NAME_IND: {
        ++pcodep;
        const uint16_t* resume = ind_enter(IND_NAME, false);
        if (word_kind(*pcodep) != K_LOCAL) err_raise(err::INDER_2_10);
        new_inclusive();
        pcodep = resume;
        return LR_CONTINUE;
    }
    case K_TRUTH:
    case K_INTEGER:
    case K_NUMERIC:
    case K_STRING:
    case K_VALUE:
        ++pcodep;
        new_special(w);
        return LR_CONTINUE;
    case K_ERROR:
        ++pcodep;
        err_raise_coded(3, w & 15u);
    default:
        ++pcodep;
        new_exclusive(w >> 8);
        return LR_CONTINUE;
    }
}

}  // namespace

int cmd_new(uint16_t) {
    // Mostly a name: nothing else to keep in registers around its call.
    const uint16_t w = *pcodep;
    if (word_kind(w) == K_LOCAL) {
        new_inclusive();
        return LR_CONTINUE;
    }
    return new_argument(w);
}

int cmd_znew(uint16_t) {
    job_rec* j = cur_job;
    uint16_t w = *pcodep++;
    if (word_kind(w) != K_LOCAL) err_raise(err::SYNTX_4_6);
    lvn_lookup(0, varref_fetch());
    NAMESTE* e = j->lastlname;
    if (!e) return LR_CONTINUE;
    // A killed variable without nodes has nothing to copy; its copy would
    // merge nothing back.
    if ((e->dv->dvflag & KILLED) && !e->dv->subs) return LR_CONTINUE;
    const uint64_t name = e->lvname;
    const uint8_t len = e->lvnlen;
    // Allocations first: they may run the tidy-up of the symbol table.
    newframe* r = lvl_level_record(NFT_ZNEW);
    NAMESTE* copy = lvn_name_alloc(j, name, len);
    DV* d;
    try {
        d = lvn_dv_alloc(j);
    } catch (...) {
        lvn_name_free(j, copy);
        throw;
    }
    copy->dv = d;
    copy->index = kNoSlot;
    copy->next = r->saved;
    r->saved = copy;
    if (NAMESTE* var = lvn_find_name(j, name)) lvn_copy_tree(d, var->dv);
    return LR_CONTINUE;
}

}  // namespace zvk
