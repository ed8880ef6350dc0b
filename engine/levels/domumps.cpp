// Calling M from other code.
#include "engine/levels/levels.h"

#include <cstring>

#include "base/arith.h"
#include "base/errors.h"
#include "engine/vm/vm.h"
#include "engine/job/job.h"
#include "engine/compiler/pcode.h"
#include "engine/routines/routine.h"
#include "base/stringstack.h"
#include "database/database.h"

namespace zvk {

namespace {

// Thrown by the clean-up entry of xe_domumps when an error that the called
// levels did not trap has unwound down to the caller's level.
struct CallUnwound {};

void call_unwound(cln_frame*) { throw CallUnwound{}; }

// The same entry for xe_domumps_naked_stays, whose caller a HALT comes
// back to: process() looks for it (halt_returns_to_caller).
void call_unwound_halt_returns(cln_frame*) { throw CallUnwound{}; }

// The caller's routine and tables made current again, as the end of the
// called level makes them; a routine that can no longer be linked is
// unlinked, so that the caller's next transfer links it by its name.
void caller_relinked(lvframe* caller, lvframe* called) {
    if (!caller) return;
    frame_tables_current(caller);
    if (called->rtnframe == caller->rtnframe) return;
    try {
        if (!rtn_relink_caller(caller, called)) frame_tables_current(caller);
    } catch (const MError&) {
        rtn_unlink();
        frame_tables_current(caller);
    }
    rtn_copies_sweep();
}

// The compiled entry reference of label^routine (or ^routine) on the
// string stack, followed by a false-free postconditional word 0.
const uint16_t* build_reference(const char* label, size_t llen, const char* routine, size_t rlen) {
    if (llen > pcode::NAME_SIGNIFICANT) llen = pcode::NAME_SIGNIFICANT;
    if (rlen > pcode::NAME_SIGNIFICANT) rlen = pcode::NAME_SIGNIFICANT;
    stap_align8();
    char* p = stap_push(4 + llen + rlen + 3);
    char* start = p;
    *p++ = char(llen ? (pcode::ER_LABEL | pcode::ER_ROUTINE) : pcode::ER_ROUTINE);
    if (llen) {
        uint8_t sum = 0;
        for (size_t i = 0; i < llen; ++i) sum = uint8_t(sum + uint8_t(label[i]));
        *p++ = char(sum);
        *p++ = char(llen);
        std::memcpy(p, label, llen);
        p += llen;
    }
    *p++ = char(rlen);
    std::memcpy(p, routine, rlen);
    p += rlen;
    if ((p - start) & 1) *p++ = 0;
    *p++ = 0;   // the postconditional word 0
    *p++ = 0;
    stap = p;
    return reinterpret_cast<const uint16_t*>(start);
}

// What the last look at the stored routine found, valid while the routine
// directories have not changed and the job is in the same UCI.
struct sorts_memo {
    uint32_t changes = 0;
    uint16_t ucivol = 0;
    int32_t first = 0;   // its first block; 0 when not stored
    bool own = false;    // SORTS is the system's own
};
sorts_memo sorts_seen;

// Operands the direct collation answers as SORTS would: texts and numbers
// short enough to be local subscripts.
bool plain_operand(const mval* v) {
    return v->type == MV_INT || v->type == MV_DEC || (v->type == MV_STR && v->len <= 200);
}

constexpr char kSortsRoutine[] = "%zvkops";

// The memo brought up to date with the routine directories and the job's
// UCI: a look at the stored routine only after either changed.
const sorts_memo& sorts_current(const char* routine, size_t rlen) {
    const uint16_t ucivol = cur_job->ucivol;
    const uint32_t changes = rtn_store.changes ? *rtn_store.changes : 0;
    sorts_memo& m = sorts_seen;
    if (!changes || m.changes != changes || m.ucivol != ucivol) {
        int32_t first = rtn_store.dir_find ? rtn_store.dir_find(routine, rlen, ucivol) : 0;
        m = {};
        m.first = first > 0 ? first : 0;
        m.own = m.first && rtn_sorts_own(uint32_t(m.first));
        m.changes = changes;
        m.ucivol = ucivol;
    }
    return m;
}

// Whether the built-in collation gives SORTS's answer for these operands.
bool sorts_builtin(const sorts_memo& m, const mval* a, const mval* b) {
    return !m.first || (m.own && plain_operand(a) && plain_operand(b));
}

// Sorts-after through SORTS^%zvkops.  While no such routine can be found
// (no routine storage, or a database without it) the built-in collation
// answers instead of every ]] failing with <NOPGM>; so it does while the
// stored SORTS is the system's own.  A SORTS of other text is run.
int sorts_call(mval* result, const char* label, size_t llen, const char* routine, size_t rlen, void* table) {
    auto* t = static_cast<parmtab*>(table);
    const mval* a = &t->args()[0];
    const mval* b = &t->args()[1];
    if (sorts_builtin(sorts_current(routine, rlen), a, b)) {
        result->set_int(collate_sorts_after(a, b));
        return 0;
    }
    return x_domumps(result, label, llen, routine, rlen, t);
}

}  // namespace

int domumps(mval* result, const char* label, size_t llen, const char* routine, size_t rlen, parmtab* table,
            bool naked_stays) {
    job_rec* j = cur_job;
    CodePos saved_pc(pcodep);
    char* saved_base = stap_level_base;
    uint16_t saved_test = j->test;
    // The caller's naked indicator: the called code's global references
    // must not move the naked reference of the code suspended below it.
    struct Restore {
        job_rec* j;
        CodePos pc;
        char* base;
        uint16_t test;
        naked_kept naked;
        bool naked_stays;
        ~Restore() {
            pcodep = pc.get();
            stap_level_base = base;
            j->test = test;
            if (!naked_stays) naked_put_back(&naked);
            j->errstate = uint16_t(j->errstate & ~ES_CALL_FROM_OUTSIDE);
        }
    } restore{j, saved_pc, saved_base, saved_test, {}, naked_stays};
    if (!naked_stays) naked_keep(&restore.naked);
    const uint16_t* ref = build_reference(label, llen, routine, rlen);
    stap_align8();
    stap_level_base = stap;
    j->errstate |= ES_CALL_FROM_OUTSIDE;
    lvframe f;
    frame_clear(&f);
    f.actuals = table;
    if (result) {
        result->set_none();
        f.xresult = result;
    }
    pcodep = ref;
    try {
        return do_level(&f, nullptr);
    } catch (const CallUnwound&) {
        // The error left the called levels down to this caller without the
        // end of level that links the caller's routine again: a GOTO or DO
        // of the caller after the call would otherwise find its lines in
        // the blocks of the routine called.
        caller_relinked(j->curframe, &f);
        throw;
    }
}

void domumps_init() { sorts_domumps = sorts_call; }

bool halt_returns_to_caller() {
    if (!cur_job) return false;
    for (const cln_frame* c = cur_job->cleanup; c; c = c->next)
        if (c->action == call_unwound_halt_returns) return true;
    return false;
}

int sorts_after_builtin(const mval* a, const mval* b) {
    if (!sorts_builtin(sorts_current(kSortsRoutine, sizeof kSortsRoutine - 1), a, b)) return -1;
    return collate_sorts_after(a, b);
}

}  // namespace zvk

using zvk::mval;
using zvk::parmtab;

extern "C" parmtab* setup_parmtab(unsigned count) {
    zvk::stap_align8();
    // Tested like any push: a table must not be written past the limit.
    auto* t = reinterpret_cast<parmtab*>(zvk::stap_push(zvk::parmtab_bytes(count)));
    t->count = uint16_t(count);
    std::memset(t->unused, 0, sizeof t->unused);
    for (unsigned i = 0; i < count; ++i) t->args()[i].set_none();
    return t;
}

extern "C" int x_domumps(mval* result, const char* label, size_t llen, const char* routine, size_t rlen,
                         parmtab* table) {
    zvk::StapMark mark;
    return zvk::domumps(result, label, llen, routine, rlen, table);
}

namespace zvk {
namespace {

int call_catching(mval* result, const char* label, size_t llen, const char* routine, size_t rlen, parmtab* table,
                  mval* ecode, bool naked_stays);

}  // namespace

int xe_domumps_naked_stays(mval* result, const char* label, size_t llen, const char* routine, size_t rlen,
                           parmtab* table, mval* ecode) {
    return call_catching(result, label, llen, routine, rlen, table, ecode, true);
}

}  // namespace zvk

extern "C" int xe_domumps(mval* result, const char* label, size_t llen, const char* routine, size_t rlen,
                          parmtab* table, mval* ecode) {
    return zvk::call_catching(result, label, llen, routine, rlen, table, ecode, false);
}

namespace zvk {
namespace {

int call_catching(mval* result, const char* label, size_t llen, const char* routine, size_t rlen, parmtab* table,
                  mval* ecode, bool naked_stays) {
    job_rec* j = cur_job;
    char* saved = stap;
    cln_frame entry{};
    cln_push(&entry, naked_stays ? call_unwound_halt_returns : call_unwound);
    bool failed = false;
    try {
        domumps(result, label, llen, routine, rlen, table, naked_stays);
    } catch (const CallUnwound&) {
        failed = true;
    } catch (const MError& e) {
        // Raised at the caller's own level (the routine or label is
        // missing): recorded here, reported below.
        err_record(e.cls, e.code, e.has_extra ? e.extra.data() : nullptr, e.has_extra ? e.extra.size() : 0);
        failed = true;
    }
    cln_pop(&entry);
    stap = saved;
    if (!failed) return 1;
    // The error ends here, handled by the caller: an error that comes
    // later is an error of its own, not one raised while handling this.
    j->errstate = uint16_t(j->errstate & ~ES_IN_ERROR);
    if (result) result->set_none();
    err_rec* r = j->err;
    // A HALT that came back here is no error of the job's: $ECODE and $ZE stay.
    const bool halted = r && r->cls == 6 && r->code == 2;
    if (r && !(r->flags & ER_REPORTED) && !halted) {
        err_ansi(r->cls, r->code);
        err_text();
        size_t n = ze_length() + 1;
        ecode_add(ze_text() - 1, n);
        r->flags |= ER_REPORTED;
    }
    if (ecode) ecode_get(ecode);
    return 0;
}

}  // namespace
}  // namespace zvk
