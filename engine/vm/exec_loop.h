// The line executor's loop as an inline body.  exec_line is this loop; the
// level code runs it in the machine frame of a level's opener, so that a
// level of M code nests no frame of the executor's: deep recursion then
// uses less machine stack, and the processor predicts more of its returns.
#pragma once
#include <cstdint>

#include "base/stringstack.h"
#include "engine/commands/command_table.h"
#include "engine/commands/commands.h"
#include "engine/job/job.h"
#include "engine/job/jobs.h"
#include "engine/levels/levels.h"
#include "engine/vm/opnd_fast.h"
#include "engine/vm/vm.h"

namespace zvk {

// QUIT in the level code's loop.  QUIT with a value that ends an extrinsic
// level, with no FOR of the level running and no transaction open, fetches
// its value here, so that a call in the value's expression nests no frame
// of the command's; QUIT without a value that ends a FOR, or a DO level
// with no transaction open, is done here too.  Every other QUIT (and every
// error) is cmd_quit's.
[[gnu::always_inline]] inline int cmd_quit_level(uint16_t w) {
    const job_rec* j = cur_job;
    const lvframe* f = j->curframe;
    const for_rec* fr = j->forstack;
    const bool in_for = fr && fr->frame == f;
    if (pcodep[0] == 0) {
        if (!in_for && (j->tp || !f || f->xresult)) return cmd_quit(w);
        ++pcodep;
        return LR_LEVEL_END;
    }
    if (in_for || j->tp || !f || !f->xresult) return cmd_quit(w);
    ++pcodep;
    mval* r = f->xresult;
    if (!int_step_at(r)) opnd_valobj_fast(r);
    if (r->type == MV_OBJ || (r->type == MV_STR && (r->flags & MF_STORE_MASK) != 0)) quit_value_keep(r);
    return LR_LEVEL_END;
}

// Runs the arguments of a repeat word (runs) with window_args_frame naming
// the frame they run in; the window changes they held are applied when
// they end (levels.h).
template <class Runs>
[[gnu::always_inline]] inline int run_repeat_args(Runs runs) {
    lvframe* const outer = window_args_frame;
    window_args_frame = cur_job->curframe;
    int r;
    try {
        r = runs();
    } catch (...) {
        lvframe* const frame = window_args_frame;
        window_args_frame = outer;
        if (window_changes_held) window_args_end(frame, outer, false);
        throw;
    }
    lvframe* const frame = window_args_frame;
    window_args_frame = outer;
    if (window_changes_held) [[unlikely]]
        window_args_end(frame, outer, true);
    return r;
}

// Runs the line at pcodep as exec_line does.  With `in_level` (the level
// code's own loop) a QUIT runs through cmd_quit_level, which ends an
// extrinsic level in this frame.
template <bool in_level>
[[gnu::always_inline]] inline int exec_line_in() {
    const uint16_t* p = pcodep;
    uint16_t w = *p;
    if (w == 0) {
        if (--slice_cnt < 0) slice_expired();
        return LR_NEXT_LINE;
    }
    for (;;) {
        pcodep = p + 1;
        if (--slice_cnt < 0) slice_expired();
        stap = stap_level_base;
        const unsigned code = (w >> 4) & 63u;
        int r;
        if constexpr (in_level) {
            r = code == pcode::C_QUIT ? cmd_quit_level(w) : kCommandHandlers[code](w);
        } else {
            r = kCommandHandlers[code](w);
        }
        if (r != 0) return r;
        p = pcodep;
        w = *p;
        if (w == 0) {
            pcodep = p + 1;
            return LR_NEXT_LINE;
        }
    }
}

}  // namespace zvk
