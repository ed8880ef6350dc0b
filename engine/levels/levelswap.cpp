// Level saves by swapping a name's value record: the binding of formal
// parameters and inclusive NEW.  The name entry stays in its hash queue
// (and in every compiled-name slot that caches it); only its value record
// changes, and the record it had is kept in a save node of the level's
// INCLUSIVE record.  A name that did not exist keeps its entry with a killed
// record when the level ends, so the next call finds it and reuses it.
//
// The first swaps of a level go into its frame, and there a plain value
// (no nodes, no other holder, no object, no decimal form) does not change
// records at all: the value itself moves into the frame and the record is
// cleared for the level, which costs no allocation now and none at the
// restore.
#include "engine/levels/levels.h"
#include "engine/levels/frame_swaps.h"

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

// Finds the entry of the variable `ref` names (unsubscripted), made when
// the name has none, and makes it the job's last name.
[[gnu::always_inline]] inline NAMESTE* swap_find(job_rec* j, varref* ref) {
    NAMESTE* e;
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
    return e;
}

// Gives the entry `e` (just found by swap_find) the level's record: a
// killed record of its own, or, when `bound` is given, that record (whose
// holder count the caller has already raised for it).  *keep receives the
// record to put back at the level's end (null when the name held nothing).
[[gnu::always_inline]] inline void swap_record(job_rec* j, NAMESTE* e, DV* bound, DV** keep) {
    DV* fresh = nullptr;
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
}

// swap_find and swap_record in one.
[[gnu::always_inline]] inline NAMESTE* swap_entry(job_rec* j, varref* ref, DV* bound, DV** keep) {
    NAMESTE* e = swap_find(j, ref);
    swap_record(j, e, bound, keep);
    return e;
}

// Records in the next place of the frame (which has room) that the entry
// `e` gave up its record `old` for the level.
[[gnu::always_inline]] inline void frame_record_swap(lvframe* f, NAMESTE* e, DV* old) {
    frame_swap& w = f->fswaps[f->nfswaps];
    w.entry = e;
    w.lvname = e->lvname;
    w.epoch = lvn_names_epoch;
    w.old = old;
    w.form = FSW_RECORD;
    ++f->nfswaps;
}

// Records in the next place of the frame (which has room) that the entry
// `e` gives its record for the level's record `bound` (whose holder count
// the caller has already raised), as swap_entry does for a compiled name.
[[gnu::always_inline]] inline void record_swap_bound(job_rec* j, lvframe* f, NAMESTE* e, DV* bound) {
    DV* old = e->dv;
    j->lastlname = e;
    // As the lookup leaves it (a killed record undefined), then killed
    // again when it holds nothing; mostly the formal's own record, killed
    // since the call before, which stays as it is.
    if (old != bound && old->usecnt == 0 && !old->subs && ((old->dvflag & KILLED) || dv_type(old) == TYPEUNDF))
        old->dvflag = DV_KILLED;
    else if (old->dvflag & KILLED)
        old->dvflag = DV_UNDEF;
    frame_record_swap(f, e, old);
    e->dv = bound;
}

// Swaps the value record of the variable `ref` names (unsubscripted) out
// into the current level's frame, or into its INCLUSIVE record (a save
// node once its own places are taken).  The entry is left with a killed
// record of its own, or, when `bound` is given, with that record (whose
// holder count the caller has already raised for it).  Returns the entry.
NAMESTE* swap_out(varref* ref, DV* bound) {
    job_rec* j = cur_job;
    if (lvframe* f = j->curframe; frame_takes_swap(j, f)) {
        NAMESTE* e = swap_find(j, ref);
        if (!bound && value_swappable(e->dv)) {
            value_swap(f, e, e->dv);
            return e;
        }
        DV* keep;
        swap_record(j, e, bound, &keep);
        frame_record_swap(f, e, keep);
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

namespace {

// Writes a value swap's value into a record that holds nothing of its own.
inline void value_put(DV* d, const frame_swap& w) {
    d->dvstr = w.str;
    d->dvint = w.dvint;
    d->dvflag = w.dvflag;
}

// Whether a value swap holds a value to put back (else the name held
// nothing before the level).
inline bool value_held(const frame_swap& w) { return !(w.dvflag & KILLED) && (w.dvflag & TYPEMASK) != TYPEUNDF; }

// Puts back the newest of a frame's swaps, a value swap, into the name's
// entry `e` (null when the level's entry went), counted by `count`: into
// the entry's record when no other name holds it (what the level left
// there goes), else into a record of its own.  Whatever may fail is done
// before the swap leaves the count, so an error on the way leaves no swap
// done twice.
void value_back(job_rec* j, NAMESTE* e, const frame_swap& w, uint8_t& count) {
    if (!e) {
        if (!value_held(w)) {
            char* str = w.str;
            --count;
            if (str) lv::release(j, str, lv::str_max(str));
            return;
        }
        NAMESTE* n = lvn_name_alloc(j, w.lvname, lvname_len(w.lvname));
        DV* d;
        try {
            d = lvn_dv_alloc(j);
        } catch (...) {
            lvn_name_free(j, n);
            throw;
        }
        value_put(d, w);
        n->dv = d;
        --count;
        lvn_link_name(j, n);
        return;
    }
    DV* cur = e->dv;
    if (cur->usecnt == 0) {
        // Mostly a plain value, or none: only a text block to give back.
        if (cur->subs || cur->dvobj) {
            dv_release(j, cur);
        } else if (char* str = cur->dvstr) {
            cur->dvstr = nullptr;
            lv::release(j, str, lv::str_max(str));
        }
        value_put(cur, w);
        --count;
        return;
    }
    // A name bound by reference still holds the level's record: it keeps it.
    DV* d = lvn_dv_alloc(j);
    value_put(d, w);
    --cur->usecnt;
    e->dv = d;
    --count;
}

}  // namespace

namespace {

// lvl_frame_swaps_restore from the newest swap that is not put back in
// place: any form, any entry.
[[gnu::noinline]] void frame_swaps_restore_all(job_rec* j, lvframe* f) {
    try {
        for (unsigned n; (n = f->nfswaps) != 0;) {
            const frame_swap& w = f->fswaps[n - 1];
            // The entry kept at the swap, while no entry has left the
            // symbol table since; else the name's entry now.
            NAMESTE* e = w.epoch == lvn_names_epoch ? w.entry : lvn_find_name(j, w.lvname);
            if (w.form == FSW_VALUE) {
                // Mostly the level left a plain value or none in the
                // record, which nothing else holds: the value goes back
                // in place, with nothing to give back.
                DV* cur;
                if (e && (cur = e->dv)->usecnt == 0 && !cur->subs && !cur->dvstr && !cur->dvobj) {
                    value_put(cur, w);
                    f->nfswaps = uint8_t(n - 1);
                    continue;
                }
                value_back(j, e, w, f->nfswaps);
                continue;
            }
            swap_back_newest(j, e, w.lvname, w.old, f->nfswaps);
        }
    } catch (...) {
        lvl_frame_swaps_free(j, f);
        throw;
    }
}

}  // namespace

void lvl_frame_swaps_restore(job_rec* j, lvframe* f) {
    // Mostly value swaps (formals, NEW) whose entry is still the one kept
    // and whose record the level left with a plain value or none, which
    // nothing else holds: each value goes back in place, where nothing can
    // fail, with no text block to give back.
    // The count is written once: nothing on this way can fail.
    const uint64_t epoch = lvn_names_epoch;
    unsigned n = f->nfswaps;
    for (const frame_swap* w = f->fswaps + n; n != 0; --n) {
        --w;
        DV* cur;
        if (w->form != FSW_VALUE || w->epoch != epoch || (cur = w->entry->dv)->usecnt != 0 || cur->subs ||
            cur->dvstr || cur->dvobj) {
            f->nfswaps = uint8_t(n);
            return frame_swaps_restore_all(j, f);
        }
        value_put(cur, *w);
    }
    f->nfswaps = 0;
}

namespace {

// A saved record that is not restored: one holder less, or freed when it
// was the last.
void swap_record_drop(job_rec* j, DV* d) {
    if (!d) return;
    if (d->usecnt > 0) {
        --d->usecnt;
        return;
    }
    dv_release(j, d);
    lvn_dv_free(j, d);
}

}  // namespace

void lvl_frame_swaps_free(job_rec* j, lvframe* f) {
    while (f->nfswaps) {
        const frame_swap& w = f->fswaps[--f->nfswaps];
        if (w.form == FSW_VALUE) {
            if (char* str = w.str) lv::release(j, str, lv::str_max(str));
            continue;
        }
        swap_record_drop(j, w.old);
    }
}

void lvl_swaps_free(job_rec* j, newframe* r) {
    while (r->nswaps) swap_record_drop(j, r->swaps()[--r->nswaps].old);
}

void new_inclusive() {
    uint16_t w = *pcodep++;
    if (w == V_LOCAL_SLOT) {
        // A compiled name, as NEW mostly names.  When its slot holds its
        // entry and the frame takes the swap, a plain value moves into the
        // frame: no lookup, no record.
        const uint16_t index = *pcodep++;
        job_rec* j = cur_job;
        lvframe* f = j->curframe;
        NAMESTE* e;
        if (cur_locptr && (e = cur_locptr[index]) != nullptr && frame_takes_swap(j, f) && value_swappable(e->dv)) {
            j->lastlname = e;
            value_swap(f, e, e->dv);
            return;
        }
        // Else its reference is built here, not on the string stack.
        varref ref{};
        ref.kind = REF_SLOT;
        ref.index = index;
        swap_out(&ref, nullptr);
        return;
    }
    if (word_kind(w) != K_LOCAL) err_raise(err::SYNTX_4_6);
    varref* ref = varref_fetch();
    if (ref->nsubs) err_raise(err::SYNTX_4_6);
    swap_out(ref, nullptr);
}

unsigned new_names(unsigned count) {
    job_rec* j = cur_job;
    lvframe* f = j->curframe;
    NAMESTE** slots = cur_locptr;
    // Whether the frame takes a swap does not change while value swaps go
    // in: they make no level-save record and leave the level as it is.
    if (!slots || !frame_takes_swap(j, f)) return 0;
    const unsigned held = f->nfswaps;
    const unsigned room = unsigned(f->fswap_room) - held;
    if (count > room) count = room;
    const uint64_t epoch = lvn_names_epoch;
    const uint16_t* p = pcodep;
    frame_swap* w = f->fswaps + held;
    unsigned done = 0;
    NAMESTE* e = nullptr;
    // As value_swap does, with the count and the place kept here.
    for (; done < count; ++done, p += 2, ++w) {
        NAMESTE* n;
        DV* d;
        if (p[0] != V_LOCAL_SLOT || (n = slots[p[1]]) == nullptr || !value_swappable(d = n->dv)) break;
        e = n;
        value_swap_to(*w, n, d, epoch);
    }
    if (done) {
        f->nfswaps = uint8_t(held + done);
        j->lastlname = e;
        pcodep = p;
    }
    return done;
}

namespace {

// swap_out of the compiled name in slot `index`, its reference built here:
// a slot that holds no entry yet, or a record held elsewhere.
[[gnu::noinline]] NAMESTE* swap_slot(uint16_t index, DV* bound) {
    varref ref{};
    ref.kind = REF_SLOT;
    ref.index = index;
    return swap_out(&ref, bound);
}

// The general binding of a formal list: any number of formals, any form.
[[gnu::noinline]] const uint16_t* formals_bind_list(const uint16_t* pos) {
    job_rec* j = cur_job;
    lvframe* F = j->curframe;
    unsigned nformals = *pos++;
    auto* t = static_cast<parmtab*>(F->actuals);
    unsigned nact = t ? t->count : 0;
    if (nact > nformals) err_raise(err::DPARM_4_23);
    // The records of the by-reference actuals are taken (and held) before
    // any formal binds: a formal may carry the name of a variable that a
    // later actual passes by reference, and its entry's record changes
    // (or, for a value swap, its value: a held record is never swapped by
    // value).  A long list keeps them on the string stack, which the
    // level's first command resets.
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
        const bool in_frame = frame_takes_swap(j, F) && unsigned(F->fswap_room - F->nfswaps) >= nformals;
        if (nformals > 1 && !in_frame) lvl_swap_record(nformals);
        // Mostly compiled names whose slots hold their entries (the
        // routine ran before): bound into the frame without a lookup, a
        // plain value by moving it into the frame.  The first formal that
        // is not such a name goes on below.
        if (in_frame && cur_locptr) {
            for (NAMESTE* e; i < nformals && pos[0] == V_LOCAL_SLOT && (e = cur_locptr[pos[1]]) != nullptr;
                 ++i, pos += 2) {
                DV* b = i < nact ? bound[i] : nullptr;
                if (b) {
                    record_swap_bound(j, F, e, b);
                    bound[i] = nullptr;
                    continue;
                }
                DV* d = e->dv;
                if (!value_swappable(d)) break;
                j->lastlname = e;
                value_swap(F, e, d);
                if (i < nact) formal_value(d, t->args()[i]);
            }
        }
        for (; i < nformals; ++i) {
            uint16_t w = *pos;
            DV* b = i < nact ? bound[i] : nullptr;
            if (word_kind(w) != K_LOCAL) {
                if (word_kind(w) == K_ERROR && (w & 15u) == 2) err_raise(err::DPARM_4_25, long((w >> 8) & 63u));
                err_raise(err::DPARM_4_24);
            }
            // A formal is a plain name: the reference of a compiled name
            // is built here, not on the string stack.
            varref formal{};
            varref* ref = &formal;
            if (w == V_LOCAL_SLOT) {
                ref->kind = REF_SLOT;
                ref->index = pos[1];
                pos += 2;
            } else {
                pcodep = pos + 1;
                ref = varref_fetch();
                pos = pcodep;
                if (ref->nsubs) err_raise(err::DPARM_4_24);
            }
            NAMESTE* e = swap_out(ref, b);
            if (b) bound[i] = nullptr;
            else if (i < nact) formal_value(e->dv, t->args()[i]);
        }
    } catch (...) {
        for (unsigned k = i; k < nact; ++k)
            if (bound[k]) --bound[k]->usecnt;
        throw;
    }
    return pos;
}

}  // namespace

const uint16_t* formals_bind(const uint16_t* pos) {
    // Mostly one formal, a compiled name, bound into the frame: by
    // reference, or (when its slot holds its entry) by moving a plain
    // value out.  With one formal no other actual can pass its record by
    // reference, so nothing has to be taken first.
    job_rec* j = cur_job;
    lvframe* F = j->curframe;
    auto* t = static_cast<const parmtab*>(F->actuals);
    const unsigned nact = t ? t->count : 0;
    if (pos[0] == 0) {
        // An empty formal list takes no actual.
        if (nact) err_raise(err::DPARM_4_23);
        return pos + 1;
    }
    if (pos[0] != 1 || nact > 1 || pos[1] != V_LOCAL_SLOT || !frame_takes_swap(j, F))
        return formals_bind_list(pos);
    const mval* a = nact ? &t->args()[0] : nullptr;
    NAMESTE* e = cur_locptr ? cur_locptr[pos[2]] : nullptr;
    if (a && a->type == MV_REF) {
        auto* holder = static_cast<NAMESTE*>(a->u.ref);
        if (!holder || !holder->dv) err_internal(3201, 6);
        DV* b = holder->dv;
        ++b->usecnt;
        if (e) {
            record_swap_bound(j, F, e, b);
        } else {
            try {
                swap_slot(pos[2], b);
            } catch (...) {
                --b->usecnt;
                throw;
            }
        }
        return pos + 3;
    }
    if (e && value_swappable(e->dv)) {
        j->lastlname = e;
        value_swap(F, e, e->dv);
    } else {
        e = swap_slot(pos[2], nullptr);
    }
    if (a) formal_value(e->dv, *a);
    return pos + 3;
}

}  // namespace zvk
