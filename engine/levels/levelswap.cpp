// Level saves by swapping a name's value record: the binding of formal
// parameters and inclusive NEW.  The name entry stays in its hash queue
// (and in every compiled-name slot that caches it); only its value record
// changes, and the record it had is kept in a save node of the level's
// INCLUSIVE record.  A name that did not exist keeps its entry with a killed
// record when the level ends, so the next call finds it and reuses it.
#include "engine/levels/levels.h"

#include <iterator>

#include "base/errors.h"
#include "engine/compiler/pcode.h"
#include "engine/job/job.h"
#include "engine/locals/locals.h"
#include "engine/vm/vm.h"
#include "base/stringstack.h"

namespace zvk {

using namespace pcode;

namespace {

// Whether a value record holds nothing: no value, no nodes, no other holder.
bool holds_nothing(const DV* d) { return dv_type(d) == TYPEUNDF && !d->subs && d->usecnt == 0; }

// Gives up one holder of a value record: the record goes when it was the
// last one.
[[gnu::always_inline]] inline void dv_drop(job_rec* j, DV* d) {
    if (d->usecnt > 0) {
        --d->usecnt;
        return;
    }
    // A formal's record mostly holds a number: nothing of its own to free.
    if (d->subs || d->dvreal || d->dvstr || d->dvobj) dv_release(j, d);
    lvn_dv_free(j, d);
}

// Finds the entry of the variable `ref` names (unsubscripted) and gives it
// the level's record: a killed record of its own, or, when `bound` is
// given, that record (whose holder count the caller has already raised
// for it).  *keep receives the record to put back at the level's end (null
// when the name held nothing).  Returns the entry.
[[gnu::always_inline]] inline NAMESTE* swap_entry(job_rec* j, varref* ref, DV* bound, DV** keep) {
    NAMESTE* e;
    DV* fresh = nullptr;
    // A compiled name whose slot already holds its entry (a recursive
    // call's formal, a NEW of a name the routine used before) needs no
    // lookup: the entry is taken as the lookup would take it.
    if (ref->kind == REF_SLOT && cur_locptr && (e = cur_locptr[ref->index]) != nullptr) {
        if (e->dv->dvflag & KILLED) e->dv->dvflag = DV_UNDEF;
        j->lastlname = e;
    } else {
        lvn_lookup(1, ref);
        e = j->lastlname;
    }
    if (!e) err_internal(6617, 0);
    // An entry whose record holds something keeps that record in the
    // save; the level gets a fresh one.  (Such an entry is never a
    // candidate of the tidy-up, so the allocation cannot free it.)
    if (!bound && !holds_nothing(e->dv)) fresh = lvn_dv_alloc(j);
    DV* old = e->dv;
    if (bound) {
        // By reference: the old record is kept as it is (killed when it
        // held nothing, unless it is the bound record itself).
        if (old != bound && holds_nothing(old)) old->dvflag = DV_KILLED;
        *keep = old;
        e->dv = bound;
    } else if (fresh) {
        fresh->dvflag = DV_KILLED;
        *keep = old;
        e->dv = fresh;
    } else {
        // The name held nothing: its record serves the level, and the
        // save records that there was nothing to put back.
        old->dvflag = DV_KILLED;
        *keep = nullptr;
    }
    return e;
}

// Whether the current level keeps its next swap in its frame: a frame
// opened as a level with room left, while the level has no level-save
// record of its own (which would be newer than the swap).
[[gnu::always_inline]] inline bool frame_takes_swap(const job_rec* j, const lvframe* f) {
    if (!f || f->nfswaps >= f->fswap_room || f->level != j->dstack) return false;
    const newframe* r = j->levsaves;
    return !r || r->nftype == NFT_NONE || r->level < j->dstack;
}

// Swaps the value record of the variable `ref` names (unsubscripted) out
// into the current level's frame, or into its INCLUSIVE record (a save
// node once its own places are taken).  The entry is left with a killed
// record of its own, or, when `bound` is given, with that record (whose
// holder count the caller has already raised for it).  Returns the entry.
NAMESTE* swap_out(varref* ref, DV* bound) {
    job_rec* j = cur_job;
    if (lvframe* f = j->curframe; frame_takes_swap(j, f)) {
        DV* keep;
        NAMESTE* e = swap_entry(j, ref, bound, &keep);
        f->fswaps[f->nfswaps] = {e, keep, e->lvname, lvn_names_epoch};
        ++f->nfswaps;
        return e;
    }
    // The record and the node first: their allocation may run the tidy-up
    // of the symbol table, which must not run while an entry is held here.
    // Mostly the level's record is the newest and has room.
    newframe* r = j->levsaves;
    if (!r || r->nftype != NFT_INCLUSIVE || r->level != j->dstack || r->saved || r->nswaps >= r->swap_room())
        r = lvl_swap_record();
    // The record's own places serve while no save node hangs on it, so
    // that the restore keeps the order of the saves.
    const bool in_record = !r->saved && r->nswaps < r->swap_room();
    NAMESTE* s = in_record ? nullptr : lvn_name_alloc(j, 0, 1);
    NAMESTE* e;
    DV* keep;
    try {
        e = swap_entry(j, ref, bound, &keep);
    } catch (...) {
        if (s) lvn_name_free(j, s);
        throw;
    }
    if (!s) {
        r->swaps()[r->nswaps] = {e->lvname, keep};
        ++r->nswaps;
        return e;
    }
    s->lvname = e->lvname;
    s->lvnlen = e->lvnlen;
    s->name_hash = e->name_hash;
    s->nameflag = uint16_t(NAME_FLAG | kSwapSave);
    s->index = kNoSlot;
    s->dv = keep;
    s->next = r->saved;
    r->saved = s;
    return e;
}

// Puts back the level's record of the entry `e` (the name's current one):
// the saved record `old`, or, when the name held nothing, a killed record.
// Inlined into the restore of every level that bound or NEWed a name.
[[gnu::always_inline]] inline void swap_back(job_rec* j, NAMESTE* e, DV* old) {
    DV* cur = e->dv;
    if (old) {
        e->dv = old;
        dv_drop(j, cur);
        return;
    }
    // The name did not exist before the level: it is left killed.
    if (cur->usecnt == 0) {
        dv_release(j, cur);
        cur->dvflag = DV_KILLED;
        return;
    }
    DV* d = lvn_dv_alloc(j);
    d->dvflag = DV_KILLED;
    --cur->usecnt;
    e->dv = d;
}

}  // namespace

void lvl_swap_restore(job_rec* j, NAMESTE* s) {
    DV* old = s->dv;
    s->next = nullptr;
    NAMESTE* e = lvn_find_name(j, s->lvname);
    if (!e) {
        // The level's entry went (argumentless KILL, or the tidy-up of a
        // killed name): the saved record comes back under the node.
        if (old) {
            s->nameflag = NAME_FLAG;
            s->index = 0;
            lvn_link_name(j, s);
        } else {
            s->dv = nullptr;
            lvn_name_free(j, s);
        }
        return;
    }
    s->dv = nullptr;
    lvn_name_free(j, s);
    swap_back(j, e, old);
}

namespace {

// Puts back the newest of a level's swaps, counted by `count` (in the
// level's record or its frame): to the name's entry `e`, or, when the
// level's entry went, under a new entry made before the swap leaves the
// count, so an error on the way leaves no swap done twice.
template <class Count>
void swap_back_newest(job_rec* j, NAMESTE* e, uint64_t name, DV* old, Count& count) {
    if (e) {
        --count;
        swap_back(j, e, old);
    } else if (old) {
        NAMESTE* n = lvn_name_alloc(j, name, lvname_len(name));
        n->dv = old;
        --count;
        lvn_link_name(j, n);
    } else {
        --count;
    }
}

}  // namespace

void lvl_swaps_restore(job_rec* j, newframe* r) {
    // Newest first.
    while (r->nswaps) {
        const swap_save& w = r->swaps()[r->nswaps - 1];
        swap_back_newest(j, lvn_find_name(j, w.lvname), w.lvname, w.old, r->nswaps);
    }
}

void lvl_frame_swaps_restore(job_rec* j, lvframe* f) {
    try {
        while (f->nfswaps) {
            const frame_swap& w = f->fswaps[f->nfswaps - 1];
            // The entry kept at the swap, while no entry has left the
            // symbol table since; else the name's entry now.
            NAMESTE* e = w.epoch == lvn_names_epoch ? w.entry : lvn_find_name(j, w.lvname);
            swap_back_newest(j, e, w.lvname, w.old, f->nfswaps);
        }
    } catch (...) {
        lvl_frame_swaps_free(j, f);
        throw;
    }
}

void lvl_frame_swaps_free(job_rec* j, lvframe* f) {
    while (f->nfswaps) {
        DV* d = f->fswaps[--f->nfswaps].old;
        if (!d) continue;
        if (d->usecnt > 0) {
            --d->usecnt;
            continue;
        }
        dv_release(j, d);
        lvn_dv_free(j, d);
    }
}

void lvl_swaps_free(job_rec* j, newframe* r) {
    while (r->nswaps) {
        DV* d = r->swaps()[--r->nswaps].old;
        if (!d) continue;
        if (d->usecnt > 0) {
            --d->usecnt;
            continue;
        }
        dv_release(j, d);
        lvn_dv_free(j, d);
    }
}

void new_inclusive() {
    uint16_t w = *pcodep++;
    if (word_kind(w) != K_LOCAL) err_raise(err::SYNTX_4_6);
    if ((w & 15u) == 2 && (w >> 8) == 0) {
        // A compiled name, as NEW mostly names: its reference is built
        // here, not on the string stack.
        varref ref{};
        ref.kind = REF_SLOT;
        ref.index = *pcodep++;
        swap_out(&ref, nullptr);
        return;
    }
    varref* ref = varref_fetch();
    if (ref->nsubs) err_raise(err::SYNTX_4_6);
    swap_out(ref, nullptr);
}

const uint16_t* formals_bind(const uint16_t* pos) {
    job_rec* j = cur_job;
    lvframe* F = j->curframe;
    unsigned nformals = *pos++;
    auto* t = static_cast<parmtab*>(F->actuals);
    unsigned nact = t ? t->count : 0;
    if (nact > nformals) err_raise(err::DPARM_4_23);
    // The records of the by-reference actuals are taken (and held) before
    // any formal binds: a formal may carry the name of a variable that a
    // later actual passes by reference, and its entry's record changes.
    // A long list keeps them on the string stack, which the level's first
    // command resets.
    DV* few[16];
    DV** bound = few;
    if (nact > std::size(few)) {
        stap_align8();
        bound = reinterpret_cast<DV**>(stap_push(sizeof(DV*) * nact));
    }
    for (unsigned i = 0; i < nact; ++i) {
        const mval& a = t->args()[i];
        bound[i] = nullptr;
        if (a.type != MV_REF) continue;
        auto* holder = static_cast<NAMESTE*>(a.u.ref);
        if (!holder || !holder->dv) err_internal(3201, 6);
        bound[i] = holder->dv;
        ++bound[i]->usecnt;
    }
    unsigned i = 0;
    try {
        // The formals go into the frame when it has room for all of
        // them, else into one record, made (or grown) once.
        if (nformals > 1 && !(frame_takes_swap(j, F) && unsigned(F->fswap_room - F->nfswaps) >= nformals))
            lvl_swap_record(nformals);
        for (; i < nformals; ++i) {
            uint16_t w = *pos;
            if (word_kind(w) != K_LOCAL) {
                if (word_kind(w) == K_ERROR && (w & 15u) == 2) err_raise(err::DPARM_4_25, long((w >> 8) & 63u));
                err_raise(err::DPARM_4_24);
            }
            // A formal is a plain name: the reference of a compiled name
            // is built here, not on the string stack.
            varref formal{};
            varref* ref = &formal;
            switch ((w & 15u) == 2 && (w >> 8) == 0 ? 2u : 0u) {
            case 2:
                ref->kind = REF_SLOT;
                ref->index = pos[1];
                pos += 2;
                break;
            default:
                pcodep = pos + 1;
                ref = varref_fetch();
                pos = pcodep;
                if (ref->nsubs) err_raise(err::DPARM_4_24);
                break;
            }
            DV* b = i < nact ? bound[i] : nullptr;
            NAMESTE* e = swap_out(ref, b);
            if (b) {
                bound[i] = nullptr;
            } else if (i < nact && t->args()[i].type != MV_NONE) {
                mval v = t->args()[i];
                dv_store(e->dv, &v);
            }
        }
    } catch (...) {
        for (unsigned k = i; k < nact; ++k)
            if (bound[k]) --bound[k]->usecnt;
        throw;
    }
    return pos;
}

}  // namespace zvk
