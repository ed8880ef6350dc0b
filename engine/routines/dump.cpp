// Short-form dumps of local variables (ZWRITE, argumentless WRITE) and the
// ZWRITE command.
#include "engine/routines/routine.h"

#include <cstddef>
#include <cstring>

#include "devices/io.h"
#include "base/errors.h"
#include "engine/vm/vm.h"
#include "engine/job/job.h"
#include "engine/levels/levels.h"
#include "engine/locals/locals.h"
#include "engine/compiler/pcode.h"
#include "base/stringstack.h"
#include "base/values.h"

namespace zvk {

using namespace pcode;

namespace {

// With no current job or no current device the answer is false, so strings are then written bare.
bool quoted_strings() {
    const devrec* d = cur_job ? cur_job->curdevrec : nullptr;
    return d && d->cls == 2;
}

inline bool killed(const DV* d) { return (d->dvflag & KILLED) != 0; }

// The subscript entry around a value record that is not a variable's own.
const SUBSTE* entry_of(const DV* d) {
    // Stepping back by the offset is valid only for a DV embedded in a SUBSTE. A variable's own DV
    // is reached through a pointer, so cmd_zwrite rules that case out before it calls this.
    return reinterpret_cast<const SUBSTE*>(reinterpret_cast<const char*>(d) - offsetof(SUBSTE, dv));
}

// The node's name text and "=".
void write_name(const void* node) {
    StapMark mark;
    mval name;
    lvn_name_str(&name, node);
    io_wstr(&name);
    io_wtext("=", 1);
}

// Recurses through dump_subs_short and dump_value_short, so a node's whole subtree is written
// before its next sibling. Killed entries are skipped here with all that lies below them; passed
// on, each would leave a bare new line.
void write_blocks(const DV* d) {
    for (const ptr_block* b = d->subs; b; b = b->Nextptr) {
        const int n = b->count();
        for (int s = 0; s < n; ++s) {
            const SUBSTE* e = b->slots()[s];
            if (!killed(&e->dv)) dump_subs_short(e);
        }
    }
}

}  // namespace

void dump_value_short(const DV* d, bool value_only) {
    if (killed(d)) {
        io_wnl();
        return;
    }
    {
        StapMark mark;
        mval v;
        // When the fetch yields no value, not even the new line is written, but the subscript
        // blocks below are still walked.
        if (dv_fetch(d, &v)) {
            switch (v.type) {
            case MV_INT: {
                char buf[12];
                io_wtext(buf, int_to_text(v.u.i, buf));
                break;
            }
            case MV_DEC: {
                mval t;
                num_to_str(&v, &t);
                io_wstr(&t);
                break;
            }
            case MV_STR:
                if (quoted_strings()) {
                    io_wtext("\"", 1);
                    io_wstr(&v);
                    io_wtext("\"", 1);
                } else {
                    io_wstr(&v);
                }
                break;
            case MV_OBJ:
                io_wtext("...<OBJECT>...", 14);
                break;
            default:
                break;
            }
            io_wnl();
        }
    }
    if (!value_only) write_blocks(d);
}

void dump_name_short(const NAMESTE* e) {
    const DV* d = e->dv;
    if (!d || killed(d)) return;
    // Must be set before anything is written, since the subscript entries below are named through
    // it. It is not restored afterwards.
    cur_job->lastlname = const_cast<NAMESTE*>(e);
    // A variable with descendants but no value of its own gets no line: with only A(1) set to 5,
    // the output is A(1)=5 alone.
    if (dv_type(d) != TYPEUNDF) write_name(e);
    dump_value_short(d, false);
}

void dump_subs_short(const SUBSTE* e) {
    if (dv_type(&e->dv) != TYPEUNDF) write_name(e);
    dump_value_short(&e->dv, false);
}

void dump_locals_short() {
    for (const NAMESTE* e = lvn_next_name(nullptr, 2); e; e = lvn_next_name(e, 2)) dump_name_short(e);
}

int cmd_zwrite(uint16_t) {
    job_rec* j = cur_job;
    uint16_t w = *pcodep;
    DV* d = nullptr;
    if (w == 0) {
        ++pcodep;
        dump_locals_short();
        return LR_CONTINUE;
    }
    switch (word_kind(w)) {
    case K_LOCAL: {
        ++pcodep;
        varref* ref = varref_fetch();
        d = lvn_lookup(0, ref);
        break;
    }
    case K_GLOBAL:
        err_raise(err::SYNTX_2_5);
    case K_NAME_IND: {
        ++pcodep;
        mval value;
        d = name_ind_fetch(w, &value);
        if (!d) {
            // A global names no local to write.
            if (j->jobopts & JO_UNDEF_EMPTY) return LR_CONTINUE;
            err_raise(err::UNDEF_4_0);
        }
        break;
    }
    default:
        ++pcodep;
        dump_locals_short();
        return LR_CONTINUE;
    }
    // A killed value counts as undefined: silence under JO_UNDEF_EMPTY, an error otherwise.
    if (killed(d)) {
        if (j->jobopts & JO_UNDEF_EMPTY) return LR_CONTINUE;
        err_raise(err::UNDEF_4_0);
    }
    // If the record found is the last named variable's own, the whole variable is dumped;
    // otherwise it sits inside a subscript entry, which entry_of recovers.
    const NAMESTE* var = j->lastlname;
    if (var && var->dv == d) dump_name_short(var);
    else dump_subs_short(entry_of(d));
    return LR_CONTINUE;
}

}  // namespace zvk
