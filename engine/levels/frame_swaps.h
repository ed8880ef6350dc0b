// The frame's swap places: which names a level's frame may take, moving a
// plain value into the frame, and the single by-value formal bound in
// place by the level's opener.  Shared by the formal binding, inclusive
// NEW and the opening of a level.
#pragma once

#include "engine/compiler/pcode.h"
#include "engine/job/job.h"
#include "engine/levels/levels.h"
#include "engine/locals/locals.h"

namespace zvk {

// Whether the current level keeps its next swap in its frame: a frame
// opened as a level with room left, while the level has no level-save
// record of its own (which would be newer than the swap).
[[gnu::always_inline]] inline bool frame_takes_swap(const job_rec* j, const lvframe* f) {
    if (!f || f->nfswaps >= f->fswap_room || f->level != j->dstack) return false;
    const newframe* r = j->levsaves;
    return !r || r->nftype == NFT_NONE || r->level < j->dstack;
}

// Whether a name's record may lend its value to a frame swap: a plain
// value or none, which no other name holds (a by-reference alias sees the
// record, not the name) and which has no nodes (they point back at the
// record), no object and no decimal form (whose block is not kept).
[[gnu::always_inline]] inline bool value_swappable(const DV* d) {
    const uint16_t t = dv_type(d);
    return !d->subs && d->usecnt == 0 && !d->dvobj && !(d->dvflag & LNGVALID) && t != TYPELONG &&
           t != TYPEOBJ;
}

// Moves the value of the entry's record `d` into the next place of the
// frame (which has room) and leaves the record killed for the level.  A
// spare decimal block stays with the record: the value moved claims none.
[[gnu::always_inline]] inline void value_swap_to(frame_swap& w, NAMESTE* e, DV* d, uint64_t epoch) {
    w.entry = e;
    w.lvname = e->lvname;
    w.epoch = epoch;
    w.str = d->dvstr;
    // An undefined record comes back killed, as a name that held nothing.
    w.dvflag = dv_type(d) == TYPEUNDF ? DV_KILLED : d->dvflag;
    w.form = FSW_VALUE;
    w.dvint = d->dvint;
    d->dvstr = nullptr;
    d->dvflag = DV_KILLED;
}

[[gnu::always_inline]] inline void value_swap(lvframe* f, NAMESTE* e, DV* d) {
    value_swap_to(f->fswaps[f->nfswaps], e, d, lvn_names_epoch);
    ++f->nfswaps;
}

// Gives a formal the value of its actual (one passed by value).
[[gnu::always_inline]] inline void formal_value(DV* d, const mval& a) {
    if (a.type == MV_INT) {
        // The record was just swapped (killed, no object): as
        // dv_store_number stores an integer.
        d->dvflag = CANONIC | TYPEINT;
        d->dvint = a.u.i;
        return;
    }
    if (a.type == MV_NONE) return;
    mval v = a;
    if (!dv_store_number(d, &v)) dv_store(d, &v);
}

// The usual formal of a recursive call, bound where the level opens: one
// formal, the compiled name of slot `slot` whose slot holds its entry with
// a plain value, and one actual, passed by value.  The value moves into
// the frame of `f` (the level just opened, its frame empty) and the
// actual's value is stored.  False (nothing done) for any other case,
// which formals_bind binds.
[[gnu::always_inline]] inline bool formal_one_bind(job_rec* j, lvframe* f, unsigned slot) {
    const auto* t = static_cast<const parmtab*>(f->actuals);
    NAMESTE* e;
    if (!t || t->count != 1 || t->args()[0].type == MV_REF || !cur_locptr || (e = cur_locptr[slot]) == nullptr)
        return false;
    DV* d = e->dv;
    // The level has just opened: its frame holds no swap yet and has room;
    // only a level-save record of this level would be newer than the swap.
    const newframe* r = j->levsaves;
    if ((r && r->nftype != NFT_NONE && r->level >= j->dstack) || !value_swappable(d)) return false;
    j->lastlname = e;
    // The swap frees nothing and writes nothing of the actual list (a
    // text the record held moves into the frame whole): the actual is
    // read in place.
    const mval& a = t->args()[0];
    value_swap(f, e, d);
    formal_value(d, a);
    return true;
}

// formal_one_bind for the formal list at `pos`, when it is one compiled
// name: the position after the list, or null (nothing done).
[[gnu::always_inline]] inline const uint16_t* formal_one_value(job_rec* j, lvframe* f, const uint16_t* pos) {
    if (pos[0] != 1 || pos[1] != pcode::V_LOCAL_SLOT || !formal_one_bind(j, f, pos[2])) return nullptr;
    return pos + 3;
}

}  // namespace zvk
