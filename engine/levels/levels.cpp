// Level frames: DO, extrinsic calls, GOTO, running a level's lines, actual
// and formal parameters, and the slot clean-up before compaction.
#include "engine/levels/levels.h"
#include "engine/levels/frame_swaps.h"

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstring>

#include "engine/routines/routine.h"
#include "engine/routines/call_sites.h"
#include "engine/levels/extcall.h"
#include "engine/vm/vm.h"
#include "engine/vm/exec_loop.h"
#include "engine/vm/opnd_fast.h"
#include "base/errors.h"
#include "engine/job/job.h"
#include "engine/job/jobs.h"
#include "engine/commands/commands.h"
#include "engine/locals/locals.h"
#include "base/memory.h"
#include "engine/compiler/pcode.h"
#include "engine/functions/function_table.h"
#include "base/stringstack.h"

namespace zvk {

using namespace pcode;


namespace {

// The error-trap code of a level lies in a partition block whose first 8
// bytes are the heap's own (error processing allocates it so).
constexpr size_t kTrapCodeHead = 8;

// The trace texts are built out of line: with the trace off the level
// code pays one test of the switch.
[[gnu::noinline, gnu::cold]] void trace_text(const char* fmt, int value) {
    char text[48];
    int n = std::snprintf(text, sizeof text, fmt, value);
    if (n > 0) lvl_trace(text, size_t(n));
}

inline void trace(const char* fmt, int value) {
    if (lvl_trace_on()) [[unlikely]] trace_text(fmt, value);
}

[[gnu::noinline, gnu::cold]] void trace_line(const job_rec* j, const lvframe* F) {
    char text[64];
    int k = std::snprintf(text, sizeof text, "\r\nRtn: lvl=%d, name=%.8s+%d", int(j->dstack), F->rtnname,
                          int(F->lineno));
    if (k > 0) lvl_trace(text, size_t(k));
}

inline unsigned form_byte(const uint16_t* at) { return *reinterpret_cast<const uint8_t*>(at); }

// An offset-only form (a line number resolved by the compiler, "+n", or
// the argumentless DO): its parts are the offset alone.
inline bool offset_only(const uint16_t* at) { return (form_byte(at) & 0x70u) == ER_OFFSET; }

inline const uint16_t* word_align(const uint8_t* p) {
    return reinterpret_cast<const uint16_t*>((reinterpret_cast<uintptr_t>(p) + 1) & ~uintptr_t(1));
}

// `site_checked` (the opener of "$$"): the caller checked a remembered
// site of the running routine in place already, and it was not taken; a DO
// keeps its opener small and has it checked here.
template <bool site_checked = false>
[[gnu::always_inline]] inline int resolve(lvframe* f, int is_do, const entryref* ref) {
    if (!ref) {
        if (offset_only(pcodep)) return entry_resolve_line(f, is_do != 0);
        // Mostly a call of a label of the running routine (a plain
        // "label", no routine named) from a site that made the same call
        // before.
        // (The check in place tests the form and the routine itself.)
        const lvframe* r = f->rtnframe;
        if constexpr (!site_checked) {
            if ((form_byte(pcodep) & (ER_OFFSET | ER_ROUTINE | 15u)) == 0 && r && r != f &&
                (rtn_source(r) == XD_RTN_STORED || rtn_source(r) == XD_RTN_COMPILED))
                if (int taken = entry_resolve_site(f); taken >= 0) return taken;
        }
        // Or of a label of the routine buffer, from a direct-mode line.
        if ((form_byte(pcodep) & (ER_OFFSET | ER_ROUTINE | 15u)) == 0 && r &&
            (rtn_source(r) == XD_RTN_NONE || rtn_source(r) == XD_RTN_BUFFER))
            if (int hit = entry_resolve_buffer_site(f); hit >= 0) return hit;
        // Or of a label of another routine, both names written out.
        if (is_do && (form_byte(pcodep) & (ER_OFFSET | ER_ROUTINE | 15u)) == ER_ROUTINE)
            if (int hit = entry_resolve_far_site(f); hit >= 0) return hit;
    }
    return entry_resolve(f, is_do != 0, ref);
}

// A DO of a line of the running stored routine by its number (a label the
// compiler resolved, or "+n") or of the lines of an argumentless DO, with
// no actuals and no postconditional, from a routine line: the line is
// found in the job's block table as entry_resolve_line finds it, and the
// frame keeps the routine fields and tables do_level_in copied from its
// routine frame.  False, with nothing consumed, for anything else and for
// a line not found (entry_resolve_line then reports it).
[[gnu::always_inline]] inline bool line_target_in(lvframe* f, const lvframe* P) {
    const uint16_t* at = pcodep;
    if (form_byte(at) != ER_OFFSET || P->state != FS_ROUTINE || rtn_source(f->rtnframe) != XD_RTN_STORED)
        return false;
    int32_t target;
    const uint16_t* after;
    uint8_t dots = 0;
    if (at[1] == 0) {
        // The lines after the caller's current line, one dot level deeper.
        target = P->lineno;
        after = at + 2;
        dots = uint8_t(P->dotlevel + 1);
    } else if (!(after = plain_line_number(at, &target))) {
        return false;
    }
    if (!position_in_blocks(f, target)) return false;
    pcodep = after;
    f->dotlevel = dots;
    stap = stap_level_base;
    return true;
}

// The first frame from f along the callers that owns its routine.
const lvframe* routine_owner(const lvframe* f) {
    while (f && f->rtnframe != f) f = f->parent;
    return f;
}

void trapcode_free(lvframe* f) {
    if (!f->et_pcode) return;
    part_free(reinterpret_cast<char*>(f->et_pcode) - kTrapCodeHead, f->et_size, cur_job);
    f->et_pcode = nullptr;
    f->et_size = 0;
}

// The level's side of its end, in order: level saves and FOR records, the
// $ZTRAP entry, the trap code, $ETRAP's use count, the level counters, the
// caller's frame and level base, the caller's routine and code position.
// Unlinks an ended level: the caller's frame becomes current again.
void level_unlink(lvframe* F) {
    job_rec* j = cur_job;
    lvframe* P = F->parent;
    if (j->dstack > 0) --j->dstack;
    if (j->estack > 0) --j->estack;
    j->curframe = P;
    stap_level_base = F->savedbase;
}

// The caller's side of a level's end, once the level is unlinked: its
// tables, its routine's link when the level ran another routine, and its
// place in its code.
[[gnu::always_inline]] inline void level_return(lvframe* F, lvframe* P) {
    frame_tables_current(P);
    if (F->rtnframe != P->rtnframe) {
        // A caller whose routine is none or the buffer as it stands (a
        // direct-mode line's) has no link to make again (rtn_relink_caller's
        // first test, made here), unless an XECUTE level returns into another.
        const lvframe* r = P->rtnframe ? P->rtnframe : P;
        const unsigned src = rtn_source(r);
        if ((src != XD_RTN_NONE && src != XD_RTN_BUFFER) || (P->state == FS_XECUTE && F->state == FS_XECUTE))
            if (!rtn_relink_caller(P, F)) frame_tables_current(P);
        rtn_copies_sweep();
    }
    pcodep = *P->indptr;
}

// A level whose end failed while its saves were restored: the frame lies
// in the opener's machine-stack frame, which the error leaves, so it must
// not stay linked.  The caller rethrows.
[[gnu::noinline, gnu::cold]] void level_close_failed(lvframe* F) {
    job_rec* j = cur_job;
    lvframe* P = F->parent;
    if (F->nfswaps) lvl_frame_swaps_free(j, F);
    trapcode_free(F);
    frame_errrec_free(F);
    if (ztrap_ent* z = ztrap_newest(); z && z->owner == F) ztrap_set(F, nullptr, 0);
    level_unlink(F);
    if (prof_cell) prof_level_end(F, P);
    frame_tables_current(P);
    pcodep = *P->indptr;
}

void level_close(lvframe* F) {
    job_rec* j = cur_job;
    lvframe* P = F->parent;
    dbg_quit_check(F->level);
    // Most levels end with no transaction open and no FOR of their own.
    if (j->tp) tp_level_ended(F, P);
    try {
        // Most levels end with no save of their own left but the swaps
        // their frame holds.
        if (const newframe* r = j->levsaves; r && r->nftype != NFT_NONE && r->level >= j->dstack) lvl_release(F);
        else if (F->nfswaps) lvl_frame_swaps_restore(j, F);
        if (const for_rec* fr = j->forstack; fr && fr->frame == F) for_drop_frame(F);
    } catch (...) {
        level_close_failed(F);
        throw;
    }
    if (ztrap_ent* z = j->ztraps; z && z->owner == F) ztrap_set(F, nullptr, 0);
    trapcode_free(F);
    // Nothing of this level or a deeper one is left to undo.
    if (j->rare_level >= F->level) j->rare_level = int16_t(F->level - 1);
    // A level that ends starts the trap's count again, unless the trap code
    // itself opened it.
    if (etrap_text* et = j->etrap; et && !level_opened_by_trap(F)) et->usecount = 0;
    level_unlink(F);
    if (prof_cell) [[unlikely]] prof_level_end(F, P);
    level_return(F, P);
}

// lvl_frame_swaps_restore's usual ways for a level that holds one swap
// (one formal, or one NEWed name), inline: a value swap whose entry is
// still the one kept and whose record the level left with a plain value or
// none, which nothing else holds, goes back in place; a formal bound by
// reference gives its name its own record back and the caller's record one
// holder less.  Nothing on these ways can fail.  False, with nothing done,
// for anything else.
[[gnu::always_inline]] inline bool frame_swap_back_one(lvframe* F) {
    frame_swap& w = F->fswaps[0];
    if (w.epoch != lvn_names_epoch) return false;
    DV* cur = w.entry->dv;
    if (w.form == FSW_VALUE) {
        if (cur->usecnt != 0 || cur->subs || cur->dvstr || cur->dvobj) return false;
        cur->dvstr = w.str;
        cur->dvint = w.dvint;
        cur->dvflag = w.dvflag;
    } else {
        if (!w.old || cur->usecnt == 0) return false;
        w.entry->dv = w.old;
        --cur->usecnt;
    }
    F->nfswaps = 0;
    return true;
}

// level_close, inline for the usual end of a level: no transaction, no
// level saves, FOR, $ZTRAP entry or trap code of its own, no $ETRAP and
// no profiler; what its frame holds (formals, NEWed names) goes back here.
// Everything else is level_close's.
[[gnu::always_inline]] inline void level_close_in(lvframe* F) {
    job_rec* j = cur_job;
    lvframe* P = F->parent;
    // A level deeper than rare_level has no level save, FOR, $ZTRAP entry
    // or trap code of its own.  (The three pointers and the debugger's
    // switch are tested together: each is mostly null; level_close makes
    // the debugger's check.)
    const uintptr_t any = reinterpret_cast<uintptr_t>(j->tp) | reinterpret_cast<uintptr_t>(j->etrap) |
                          reinterpret_cast<uintptr_t>(prof_cell) | uintptr_t(dbg_session_open);
    if (any != 0 || F->level <= j->rare_level) [[unlikely]] {
        level_close(F);
        return;
    }
    if (const unsigned n = F->nfswaps; n != 0 && (n != 1 || !frame_swap_back_one(F))) {
        try {
            lvl_frame_swaps_restore(j, F);
        } catch (...) {
            level_close_failed(F);
            throw;
        }
    }
    level_unlink(F);
    level_return(F, P);
}

// Errors left pending by the ended level: $ETRAP of a trap level, and an
// error that the level did not clear ($ECODE still set) passes up as
// <ZQUIT>, or marks a catching frame.
void level_pending(lvframe* F) {
    job_rec* j = cur_job;
    lvframe* P = F->parent;
    if (j->etrap) {
        ztrap_ent* z = j->ztraps;
        if ((z && z->owner == P) || (P == j->handframe && (j->flags & JF_DIRECT))) etrap_set(nullptr, 0);
    }
    if (!F->errrec) return;
    if (ecode_empty()) {
        stack_ecode_add(F, nullptr, 0);
        return;
    }
    if (!P->errrec) {
        // The caller receives the error; it has not trapped it itself, so
        // its own trap code runs for it.
        P->errrec = F->errrec;
        F->errrec = nullptr;
        P->errrec->flags = uint8_t(P->errrec->flags & ~LE_TRAPPED);
    } else {
        stack_ecode_add(F, nullptr, 0);
    }
    if (F->catchflags & FC_CATCH) {
        const err_rec* e = j->err;
        if (!(e && e->cls == 6 && e->code == 34)) F->catchflags |= FC_CAUGHT;
        return;
    }
    err_raise(err::ZQUIT_6_15, (P == j->handframe && (j->flags & JF_DIRECT)) ? 0 : 1);
}

// The first entry of a level whose caller passed parameters or wants a
// value: the target line must carry a formal list, which is bound; the
// rest of the line then runs as a line of its own.  `one_inline` (the
// opener of "$$", whose recursion mostly passes one value) binds the
// usual single by-value formal here; a DO keeps its opener small.
template <bool one_inline = false>
[[gnu::always_inline]] inline void enter_formals(lvframe* F) {
    if (!F->actuals && !F->xresult) return;
    // While the target line is checked and the formals bind, errors name
    // that line (an error leaves the count there); the line runner counts
    // it again when it starts the rest of the line.
    ++F->lineno;
    const uint16_t* line = F->next;
    if (!line || line[0] == 0) err_raise(err::DPARM_4_22);
    const uint16_t* w = line + 1;
    if (*w == W_LEVEL) ++w;
    if (*w != W_FORMALS) err_raise(err::DPARM_4_22);
    const uint16_t* after = one_inline ? formal_one_value(cur_job, F, w + 1) : nullptr;
    F->next = after ? after : formals_bind(w + 1);
    --F->lineno;
}

// A ".name" actual of a compiled name whose slot holds its entry (a call
// repeated in a loop): the reference taken as op_byref takes it, with no
// lookup and no code run.  False, with nothing consumed, for any other.
[[gnu::always_inline]] inline bool byref_slot(mval* out) {
    NAMESTE* e;
    if (pcodep[0] != V_LOCAL_SLOT || !cur_locptr || (e = cur_locptr[pcodep[1]]) == nullptr) return false;
    pcodep += 2;
    if (e->dv->dvflag & KILLED) e->dv->dvflag = DV_UNDEF;
    cur_job->lastlname = e;
    out->set_ref(e);
    return true;
}

}  // namespace

void run_rest_after_goto(lvframe* F) {
    if (F->rtnframe != F) frame_tables_current(F);
    F->dotlevel = 0;
    exec_level();
}

// ---- frames -------------------------------------------------------------------

CodePos::CodePos(const uint16_t* at) : at_(at), frame_(nullptr), block_(nullptr) {
    const lvframe* f = cur_job ? cur_job->curframe : nullptr;
    if (f && f->state == FS_ROUTINE) {
        frame_ = f;
        block_ = f->curblk;
    }
}

const uint16_t* CodePos::get() const {
    if (!frame_ || frame_->curblk == block_ || !block_ || !frame_->curblk) return at_;
    auto* old = static_cast<const char*>(block_);
    auto* p = reinterpret_cast<const char*>(at_);
    if (p < old || p >= old + 1024) return at_;
    return reinterpret_cast<const uint16_t*>(static_cast<const char*>(frame_->curblk) + (p - old));
}

namespace {

// Clears the frame from `from` (a multiple of 16) to its swap places.
// Every DO and $$ clears a frame.  A memset of its size compiles to a
// string store, whose start-up alone costs more than the rest of a call's
// set-up; unrolled 16-byte stores clear it in a few cycles.  The frame's
// swap places are read only up to its count: not cleared.
template <size_t from>
[[gnu::always_inline]] inline void frame_clear_from(lvframe* f) {
    using chunk = unsigned long long __attribute__((vector_size(16)));
    constexpr size_t kCleared = offsetof(lvframe, fswaps);
    static_assert(from % 16 == 0 && from < kCleared);
    constexpr size_t kChunks = (kCleared - from) / 16;
    auto* b = reinterpret_cast<char*>(f) + from;
    const chunk zero{};
#pragma GCC unroll 16
    for (size_t i = 0; i < kChunks; ++i) std::memcpy(b + 16 * i, &zero, 16);
    if constexpr ((kCleared - from) % 16 != 0) std::memset(b + 16 * kChunks, 0, (kCleared - from) % 16);
    f->profmark = -1;
    f->profindex = -1;
    f->brkcol = 0x7FFF;
}

// Where the fields that do_level does not set first of all begin.
constexpr size_t kOpenerSets = offsetof(lvframe, src);
static_assert(kOpenerSets == 64);

}  // namespace

void frame_clear(lvframe* f) { frame_clear_from<0>(f); }

void frame_clear_rest(lvframe* f) { frame_clear_from<kOpenerSets>(f); }

void frame_tables_current(const lvframe* f) {
    const lvframe* t = (f->state == FS_XECUTE || !f->rtnframe) ? f : f->rtnframe;
    cur_locptr = reinterpret_cast<NAMESTE**>(t->locptr);
    cur_clvntab = static_cast<const uint8_t*>(t->clvntab);
}

void cstack_check() {
    char here;
    const job_rec* j = cur_job;
    // The address of a local is the machine stack's depth.
    if (j && j->cstack_limit && &here < j->cstack_limit) err_raise(err::STKOV_6_6);
}

// ---- opening and running a level --------------------------------------------------
//
// A level of M code nests machine frames: the opener (DO, $$), the line
// runner, the command, the expression that makes the next call.  Deep
// recursion pays for each of them in stack memory and in returns the
// processor can no longer predict once its return stack has overflowed,
// so the opening, running and closing of a DO or $$ level are inlined
// into their openers (cmd_do, xfunc_value), and so is the executor's
// loop over the level's lines with its QUIT of a value
// (engine/vm/exec_loop.h); a "$$" in an expression converts its own
// value (k14_num and the others pass it on).  A recursion of
// "Q $$F(N-1)+1" then nests two machine frames per level: the level's
// opener and the operator.  What runs only on an error (the resumption
// of a level, its trap code) stays out of line.

namespace {

// Where a level's error came back to: this level runs its trap code here
// (again when the trap code itself fails and is trapped here), or the
// level ends; an outcome for a frame further out passes on as TrapResume.
[[gnu::noinline]] void level_resumed(lvframe* F, err_outcome o) {
    job_rec* j = cur_job;
    for (;;) {
        if (o.frame != F) throw TrapResume{o};
        // Resumed at this level: the deeper levels are gone.
        j->curframe = F;
        frame_tables_current(F);
        bool trap_ready = false;
        if (o.status == RS_TRAP) trap_ready = trap_enter(F) == 0;
        j->errstate = uint16_t(j->errstate & ~ES_IN_ERROR);
        if (F->catchflags & FC_CATCH) {
            const err_rec* e = j->err;
            if (e && e->cls == 6 && e->code == 34) return;
            if (!trap_ready) {
                F->catchflags |= FC_CAUGHT;
                return;
            }
        } else if (!trap_ready) {
            if (F->xresult && F->xresult->type == MV_NONE) F->xresult->set_str(stap, 0, 0);
            return;
        }
        try {
            TrapRunMark mark(F->level);
            if (F->xresult) F->xresult->set_none();
            int rr = exec_run_hook();
            if (rr == LR_GOTO) run_rest_after_goto(F);
            else if (F->xresult && F->xresult->type == MV_NONE) F->xresult->set_str(stap, 0, 0);
            return;
        } catch (const MError& e) {
            o = err_process(e);
        } catch (const TrapResume& t) {
            o = t.to;
        }
    }
}

// Runs the lines of F until its level ends.
[[gnu::always_inline]] inline void level_lines(job_rec* j, lvframe* F) {
    for (;;) {
        const uint16_t* line = F->next;
        uint16_t n = line ? line[0] : 0;
        if (n == 0) {
            if (line && rtn_next_block(F)) continue;
            // The routine's lines ran out.
            if (F->xresult) err_raise(err::DPARM_4_21);
            return;
        }
        F->cur = line;
        ++F->lineno;
        F->next = line + 1 + n;
        if (lvl_trace_on()) [[unlikely]] trace_line(j, F);
        pcodep = line + 1;
        // The plain executor runs here, in the level's frame.
        const exec_fn run = exec_hook.load(std::memory_order_acquire);
        if ((run == exec_line ? exec_line_in<true>() : run()) == LR_LEVEL_END) return;
    }
}

// level_run, with the body called directly.
template <class Body>
[[gnu::always_inline]] inline void level_run_in(lvframe* F, Body body, const char* end_trace) {
    job_rec* j = cur_job;
    lvframe* P = F->parent;
    if (prof_cell) [[unlikely]] prof_level_start(P, F);
    // Frames opened elsewhere (the direct-mode loop) keep their return
    // point in their own cell.
    if (!P->indptr) P->indptr = &P->xsavesep;
    *P->indptr = pcodep;
    if (P->state == FS_ROUTINE) std::memcpy(P->retcheck, reinterpret_cast<const char*>(pcodep) - 4, 8);

    j->curframe = F;
    ++j->dstack;
    ++j->estack;
    F->level = j->dstack;
    // The level's end restores what its frame holds (level_close).
    F->nfswaps = 0;
    F->fswap_room = kFrameSwaps;

    // A try block costs nothing while nothing is thrown; the outcome of an
    // error is taken out of the handler before the trap code runs.
    err_outcome o;
    bool failed = false;
    try {
        body(F);
    } catch (const MError& e) {
        o = err_process(e);
        failed = true;
    } catch (const TrapResume& t) {
        o = t.to;
        failed = true;
    }
    if (failed) [[unlikely]] level_resumed(F, o);
    level_close_in(F);
    trace(end_trace, F->level);
    // Only a $ETRAP or an error of the level leaves something pending
    // (both mostly null, tested together).
    if ((reinterpret_cast<uintptr_t>(j->etrap) | reinterpret_cast<uintptr_t>(F->errrec)) != 0)
        level_pending(F);
}

// An XECUTE-type caller whose levels made level saves since the routine
// frame: the new level binds its names in a slot table of its own, so
// that the saved names are restored correctly.
[[gnu::noinline]] void xecute_caller_slots(lvframe* F, const lvframe* P) {
    const lvframe* owner = routine_owner(P);
    int from = owner ? owner->level + 1 : 0;
    if (lvl_saves_at(from)) frame_own_slots(F);
}

// do_level, inlined into the openers of DO and $$.  `lines` (DO only)
// tries line_target_in first.
template <bool lines = false>
[[gnu::always_inline]] inline int do_level_in(lvframe* F, const entryref* ref) {
    job_rec* j = cur_job;
    // cstack_check, with the job at hand (a limit of 0 is none).
    {
        char here;
        if (reinterpret_cast<uintptr_t>(&here) < reinterpret_cast<uintptr_t>(j->cstack_limit)) [[unlikely]]
            err_raise(err::STKOV_6_6);
    }
    lvframe* P = j->curframe;
    trace("\r\nDO: lvl=%d", j->dstack + 1);
    // Where a remembered site of the running routine led ($$ only), read
    // only when such a site was taken.
    site_target site;
    bool via_site = false;

    // The frame comes cleared from `src` on (frame_clear_rest): the fields
    // before it are set here, before anything reads them, and of the rest
    // only what is not zero.
    F->parent = P;
    F->indptr = &F->xsavesep;
    F->savedbase = stap_level_base;
    F->rtnframe = P->rtnframe ? P->rtnframe : P;
    const lvframe* R = F->rtnframe;
    std::memcpy(F->rtnname, R->rtnname, sizeof F->rtnname);
    F->rtnloc[0] = R->rtnloc[0];
    F->rtnloc[1] = R->rtnloc[1];
    F->ucivol = R->ucivol;
    F->clvntab = R->clvntab;
    F->locptr = R->locptr;
    F->locnum = R->locnum;
    F->state = FS_ROUTINE;
    F->level = int16_t(j->dstack + 1);

    if (lines && !ref && line_target_in(F, P)) {
        // The level runs with its routine frame's tables, copied above.
        cur_locptr = reinterpret_cast<NAMESTE**>(F->locptr);
        cur_clvntab = static_cast<const uint8_t*>(F->clvntab);
    } else {
        // ($$ only) A remembered site of the running routine, checked in
        // place: the form, which its offset-only kind fails, and the memo.
        int r = -1;
        if (!lines && !ref && !offset_only(pcodep)) {
            r = entry_resolve_site_in(F, site);
            via_site = r > 0;
        }
        if (r < 0) r = resolve<!lines>(F, 1, ref);
        if (r == 0) {
            stap_level_base = F->savedbase;
            return 0;
        }

        if (via_site && P->state != FS_XECUTE) {
            // A remembered site of the running routine: the level keeps
            // the routine frame's tables, copied above.
            cur_locptr = reinterpret_cast<NAMESTE**>(F->locptr);
            cur_clvntab = static_cast<const uint8_t*>(F->clvntab);
        } else {
            if (P->state == FS_XECUTE && F->rtnframe != F) [[unlikely]] xecute_caller_slots(F, P);
            if (F->rtnframe != F) {
                const lvframe* t = F->rtnframe;
                F->clvntab = t->clvntab;
                F->locptr = t->locptr;
                F->locnum = t->locnum;
            }
            frame_tables_current(F);
        }
    }

    level_run_in(
        F,
        [j, &site, via_site](lvframe* f) __attribute__((always_inline)) {
            // The target line's one formal, known from the site's memo, binds
            // with no look at the line (and as enter_formals counts the
            // line for errors); anything else is enter_formals'.
            if (!lines && via_site && site.formal_words) {
                ++f->lineno;
                const bool bound = formal_one_bind(j, f, site.formal_slot);
                --f->lineno;
                if (bound) {
                    f->next = site.line + site.formal_words;
                    return level_lines(j, f);
                }
            }
            enter_formals<!lines>(f);
            level_lines(j, f);
        },
        "\r\nDO: lvl=%d ended");
    return 0;
}

}  // namespace

int do_level(lvframe* F, const entryref* ref) { return do_level_in(F, ref); }

void level_run(lvframe* F, void (*body)(lvframe*), const char* end_trace) { level_run_in(F, body, end_trace); }

void exec_level() { level_lines(cur_job, cur_job->curframe); }

void xfunc_value(mval* result, int to) {
    job_rec* j = cur_job;
    char* saved_base = stap_level_base;
    char* call_top = stap;
    uint16_t saved_test = j->test;
    stap_align8();
    stap_level_base = stap;
    lvframe F;
    frame_clear_rest(&F);
    result->set_none();
    F.xresult = result;
    try {
        do_level_in(&F, nullptr);
    } catch (...) {
        stap_level_base = saved_base;
        j->test = saved_test;
        throw;
    }
    j->test = saved_test;
    stap_level_base = saved_base;
    // Mostly an integer, which holds nothing on the string stack and is
    // wanted as it is (or as a number with no flags).
    if (result->type == MV_INT && to != VC_STR) {
        stap = call_top;
        if (to == VC_NUM) result->flags = 0;
        return;
    }
    // Everything the called level left on the string stack (its parameter
    // table, its commands' temporaries) is dead now; only the value's text
    // is kept, moved down to where the call began.  An expression of many
    // calls ($$F(N-1)+$$F(N-2)) then holds no more than its values.
    if (result->type == MV_STR && (result->flags & MF_STORE_MASK) == MF_STORE_STAP &&
        result->str >= call_top && result->str <= stap) {
        if (result->len && result->str != call_top) std::memmove(call_top, result->str, result->len);
        result->str = call_top;
        stap = call_top + result->len;
    } else if (!(result->type == MV_STR && result->str >= call_top && result->str < stap)) {
        stap = call_top;
    }
    if (result->type == MV_NONE) result->set_str(stap, 0, 0);
    // The value is never none: kept as it is, objects included, it needs
    // no conversion, and mostly it has the form wanted already.
    switch (to) {
    case VC_VALOBJ: return;
    case VC_NUM:
        if (result->type == MV_INT || result->type == MV_DEC) {
            result->flags = 0;
            return;
        }
        break;
    case VC_STR:
        if (result->type == MV_STR) return;
        break;
    case VC_VAL:
        if (result->type != MV_OBJ) return;
        break;
    }
    value_convert(result, to);
}

int xfunc_call(mval* result) {
    xfunc_value(result, VC_VALOBJ);
    return 0;
}

// ---- parameters -------------------------------------------------------------------

void actuals_eval(lvframe* f) {
    uint16_t count = *pcodep++;
    if (count == 0) {
        // An empty list "()" is the same for every call: nothing reads
        // more of it than its count.
        static const parmtab kNoActuals{0, {}};
        if (stap < f->savedbase) stap = f->savedbase;
        stap_align8();
        stap_level_base = stap;
        f->actuals = const_cast<parmtab*>(&kNoActuals);
        return;
    }
    mval* a = actuals_head(f, count)->args();
    // Each value is placed in its slot as it is evaluated: the frame is
    // not linked yet, so nothing reads the list before it is complete (an
    // error while evaluating drops the frame and its list).
    for (unsigned i = 0; i < count; ++i) {
        mval& v = a[i];
        if (*pcodep == W_EMPTY_PARAM) [[unlikely]] {
            ++pcodep;
            v.set_none();
            continue;
        }
        if (*pcodep == W_BYREF) {
            // ".name": the reference as the operand fetch would make it.
            ++pcodep;
            if (!byref_slot(&v)) op_byref(W_BYREF, &v);
            continue;
        }
        if (!int_step_at(&v)) opnd_valobj_fast(&v);
        actual_keep(&v);
    }
    stap_align8();
    stap_level_base = stap;
}

void actual_copy(mval* v) {
    char* copy = stap_push(v->len);
    if (v->len) std::memcpy(copy, v->str, v->len);
    v->str = copy;
    v->flags = uint8_t(v->flags & ~MF_STORE_MASK);
}

// ".name" actual (kind 14, column 0): the caller's variable, created when
// absent, as a reference.
void op_byref(uint16_t, mval* out) {
    uint16_t w = *pcodep++;
    if (word_kind(w) != K_LOCAL) err_raise(err::INDER_2_10);
    NAMESTE* e;
    if ((w & 15u) == 2 && (w >> 8) == 0 && cur_locptr && (e = cur_locptr[*pcodep]) != nullptr) {
        // A compiled name whose slot holds its entry (a call repeated in a
        // loop): taken as the lookup would take it, with no reference built.
        ++pcodep;
        if (e->dv->dvflag & KILLED) e->dv->dvflag = DV_UNDEF;
        cur_job->lastlname = e;
    } else {
        varref* ref = varref_fetch();
        if (ref->nsubs) err_raise(err::SYNTX_4_6);
        lvn_lookup(1, ref);
    }
    out->set_ref(cur_job->lastlname);
}

// "$$" (kind 14, column 2).
void op_extrinsic(uint16_t, mval* out) { xfunc_value(out, VC_VALOBJ); }

// ---- commands -------------------------------------------------------------------------

int cmd_do(uint16_t) {
    job_rec* j = cur_job;
    unsigned kind = form_byte(pcodep) & 15u;
    if (kind != 0) [[unlikely]] {
        // An external reference or method call that did not compile left
        // its error word here: that error is raised, not a call made of it.
        if (is_expr_error_word(*pcodep)) {
            mval v;
            opnd_val(&v);
        }
        if (kind == ER_FORM_EXTERNAL) return do_extcall();
        if (kind == ER_FORM_OBJECT) return do_method();
        err_raise(err::NOPGM_4_3);
    }
    lvframe F;
    frame_clear_rest(&F);
    // An argumentless DO gives its caller $TEST back.
    bool argless = pcodep[0] == DO_ARGLESS && pcodep[1] == 0;
    uint16_t saved_test = j->test;
    do_level_in<true>(&F, nullptr);
    if (argless) j->test = saved_test;
    return LR_CONTINUE;
}

int cmd_goto(uint16_t) {
    lvframe* F = cur_job->curframe;
    bool was_xecute = F->state == FS_XECUTE;
    // A GOTO whose target is missing leaves the level as it was (an
    // XECUTE level stays one, its tables stay its own).
    if (prof_cell) [[unlikely]] prof_count(F, 0);
    lvframe before = *F;
    void** slots_before = F->locptr;
    int r;
    try {
        if (offset_only(pcodep)) {
            r = entry_resolve_line(F, false);
        } else {
            r = entry_resolve(F, false, nullptr);
        }
    } catch (const MError&) {
        *F = before;
        frame_tables_current(F);
        throw;
    }
    if (r == 0) return LR_CONTINUE;
    F->profrefs = 0;
    // The level's remembered entry belonged to the routine it left.
    if (F->profindex > 0) F->profindex = 0;
    if (r == 2 && was_xecute && lvl_saves_at(F->level)) frame_own_slots(F);
    frame_tables_current(F);
    // A FOR of this level that the GOTO leaves must not drop the new slot
    // table with its own string stack.
    if (r == 1 || F->locptr != slots_before) for_rebase_frame(F, stap_level_base);
    return LR_GOTO;
}

// ---- slots ---------------------------------------------------------------------------------

void slots_clear(job_rec* job, bool all) {
    if (!job) return;
    for (lvframe* f = job->curframe; f; f = f->parent) {
        if (f->state != FS_XECUTE && f->rtnframe != f) continue;
        auto** slots = reinterpret_cast<NAMESTE**>(f->locptr);
        if (!slots) continue;
        if (all) {
            std::fill_n(slots, f->locnum, nullptr);
            continue;
        }
        for (unsigned i = 0; i < f->locnum; ++i) {
            NAMESTE* e = slots[i];
            if (!e) continue;
            if (all || !e->dv || (e->dv->dvflag & KILLED)) slots[i] = nullptr;
        }
    }
}

void slots_clear_stale(job_rec* job) { slots_clear(job, false); }

// ---- installation ------------------------------------------------------------------------

void levels_init() {
    lv_services.slots_clear = slots_clear;
    domumps_init();
    ssvn_init();
}

}  // namespace zvk
