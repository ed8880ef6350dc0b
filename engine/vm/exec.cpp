// The line executor and the control-word handlers.
#include "engine/vm/vm.h"
#include "engine/vm/exec_loop.h"
#include "engine/vm/opnd_fast.h"

#include <cstdio>
#include <cstring>

#include "devices/io.h"
#include "engine/commands/command_table.h"
#include "engine/compiler/compiler.h"
#include "engine/levels/levels.h"
#include "base/errors.h"
#include "engine/job/job.h"
#include "engine/locals/locals.h"
#include "engine/routines/routine.h"
#include "engine/job/jobs.h"
#include "base/stringstack.h"

namespace zvk {

using namespace pcode;

const uint16_t* pcodep = nullptr;
int16_t slice_cnt = 1000;
int16_t slice_start = 1000;
std::atomic<exec_fn> exec_hook{exec_line};
std::atomic<exec_fn> exec_hook_saved{exec_line};

// Codes 0 and 3: the rest of the line is not run.
int exec_end_line(uint16_t) { return LR_NEXT_LINE; }

// Code 4: a class-1 error found while compiling, raised where it is reached.
int exec_err1(uint16_t w) { err_raise_coded(1, w & 15); }

// Code 5: a class-2 error; its source position word is not read.
int exec_err2(uint16_t w) { err_raise_coded(2, w >> 10); }

// Code 7: end of the compiled code of an indirected argument list.
int exec_ind_end(uint16_t) { return LR_INDIRECT_END; }

// Codes 8, 28, 33, 39, 62 and 69: no command has them.
int exec_invalid(uint16_t) {
    pcode_dump(pcodep, -4, 10);
    err_internal(8001);
}

// Code 60: a formal-list line reached other than by DO or $$ with actuals.
int exec_formals(uint16_t) { err_raise(err::DPARM_4_17); }

// Code 63: the line's dot level against the level the frame runs.
int exec_dot_level_word(uint16_t w) {
    unsigned line_level = w >> 10;
    unsigned frame_level = exec_dot_level();
    if (line_level == frame_level) return LR_CONTINUE;
    return frame_level < line_level ? LR_NEXT_LINE : LR_LEVEL_END;
}

// IF: without argument (a 0 word) it tests $TEST; with one it sets it.
int cmd_if(uint16_t) {
    if (*pcodep == 0) {
        ++pcodep;
        return cur_job->test ? LR_CONTINUE : LR_NEXT_LINE;
    }
    // A local holding a number, or its negation, is tested inline.
    if (opnd_bool_fast()) {
        cur_job->test = 1;
        return LR_CONTINUE;
    }
    cur_job->test = 0;
    return LR_NEXT_LINE;
}

// ELSE: no argument and no word of its own.
int cmd_else(uint16_t) { return cur_job->test ? LR_NEXT_LINE : LR_CONTINUE; }

namespace {

const char* const kHex = "0123456789ABCDEF";

}  // namespace

int cmd_unavailable(uint16_t) { err_raise(err::CMMND_2_13); }


// One table-indexed call per command word; the slice count, the string
// stack reset and the dispatch are all the executor adds to a command.
int exec_line() { return exec_line_in<false>(); }

int exec_call_handler(cmd_handler h, uint16_t word) { return h(word); }

// Code 1: the condition, a skip count, then the conditioned command.
int exec_cond(uint16_t) {
    if (opnd_bool()) {
        ++pcodep;
        return LR_CONTINUE;
    }
    uint16_t n = *pcodep;
    pcodep += 1 + n;
    return LR_CONTINUE;
}

namespace {

// The runs of one repeat word.
[[gnu::always_inline]] inline int repeat_runs(cmd_handler h, unsigned code, unsigned runs) {
    // SET of locals, the most repeated command, loops in its own file.
    if (h == cmd_set_local) return set_locals(runs);
    // A NEW of compiled names runs them in one go while no slice can end
    // among them (each still costs its tick); what it leaves runs below.
    if (h == cmd_new && slice_cnt >= int(runs)) {
        const unsigned done = new_names(runs);
        slice_cnt = int16_t(slice_cnt - int(done));
        runs -= done;
    }
    uint16_t word = uint16_t(code << 4);
    for (unsigned i = 0; i < runs; ++i) {
        stap = stap_level_base;
        int r = h(word);
        if (r != 0) return r;
        if (--slice_cnt < 0) slice_expired();
    }
    return LR_CONTINUE;
}

// The runs of a repeat word and, after a full one, of the words that go
// on with the same command.
[[gnu::noinline]] int repeat_command(cmd_handler h, unsigned code, unsigned runs) {
    for (;;) {
        const int r = repeat_runs(h, code, runs);
        if (r != 0 || runs != unsigned(MAX_REPEAT)) return r;
        const uint16_t next = *pcodep;
        if (next == uint16_t(code << 4)) {
            runs = 1;
        } else if (word_code(next) == C_REPEAT && (next >> 10) == code) {
            runs = (next & 15u) + 1;
        } else {
            return r;
        }
        ++pcodep;
        if (--slice_cnt < 0) slice_expired();
    }
}

}  // namespace

// Code 2: one dispatch for up to 16 arguments of one command; each run
// consumes one argument and costs one slice tick.  A command of more
// arguments goes on in the words that follow a full repeat word (a repeat
// word or the single word of the same command), which run here as part of
// it.  The window variables the arguments change are applied when the
// last one has run.
namespace {

[[gnu::noinline]] int repeat_general(unsigned code, unsigned runs) {
    const cmd_handler h = kCommandHandlers[code];
    return run_repeat_args([=] {
        if (runs == unsigned(MAX_REPEAT)) return repeat_command(h, code, runs);
        return repeat_runs(h, code, runs);
    });
}

}  // namespace

int exec_repeat(uint16_t w) {
    const unsigned code = w >> 10;
    const unsigned runs = (w & 15u) + 1;
    // A SET of locals that does not go on past this word, the commonest
    // repeat, goes to its loop at once.
    if (code == C_SET_LOCAL && runs != unsigned(MAX_REPEAT))
        return run_repeat_args([=] { return set_locals(runs); });
    return repeat_general(code, runs);
}

// Code 61: the next word's low byte names a row from 64 to 68.  Foreign or
// damaged code may hold anything there: rows outside that range are
// refused like an invalid command word instead of indexing past the table.
int exec_bytecode(uint16_t) {
    uint16_t next = *pcodep;
    unsigned row = next & 0xFFu;
    if (row < XC_FIRST || row > XC_LAST) {
        pcode_dump(pcodep, -4, 10);
        err_internal(8001);
    }
    ++pcodep;
    return kCommandHandlers[row](next);
}

void exec_source_line(const char* text, size_t len) {
    job_rec* j = cur_job;
    lvframe* f = j->curframe;
    // A level whose errors were all handled ($ECODE cleared) starts afresh.
    if (ecode_empty()) frame_errrec_free(f);
    CompiledText ct = compile_text(text, len, CLVN_LINE_CAPACITY);
    // The slot table of the line's compiled locals follows the p-code.
    stap_align8();
    size_t slots_bytes = sizeof(NAMESTE*) * ct.nlocals;
    NAMESTE** slots = reinterpret_cast<NAMESTE**>(stap_push(slots_bytes));
    if (slots_bytes) std::memset(slots, 0, slots_bytes);
    stap_level_base = stap;
    cur_clvntab = ct.clvntbl;
    cur_locptr = slots;
    f->clvntab = ct.clvntbl;
    f->locptr = reinterpret_cast<void**>(slots);
    f->locnum = ct.nlocals;
    f->pcode = reinterpret_cast<const uint16_t*>(ct.code);
    pcodep = f->pcode;
    if (j->dumpmode == 1984) {
        j->dumpmode = 0;
        int words = int((ct.end - ct.code) / 2);
        pcode_dump(f->pcode, 0, words);
        return;
    }
    int r = exec_run_hook();
    if (r == LR_GOTO) exec_level();
}

void exec_init() {
    opnd_init();
    objects_init();
    intr_reset();
    slice_reset();
}

uint8_t exec_dot_level() {
    const lvframe* f = cur_job ? cur_job->curframe : nullptr;
    return f ? f->dotlevel : 0;
}

void pcode_dump(const uint16_t* at, int first, int last) {
    if (!startup_complete || !cur_job || !at) return;
    // Only words inside the job's string area are read when the code lies
    // there (direct-mode lines, XECUTE, indirection); elsewhere from the
    // word itself on.
    const char* lo = cur_job->strarea;
    const char* hi = lo ? lo + cur_job->strsize : nullptr;
    const char* a = reinterpret_cast<const char*>(at);
    if (lo && a >= lo && a < hi) {
        while (first < 0 && reinterpret_cast<const char*>(at + first) < lo) ++first;
        while (last >= first && reinterpret_cast<const char*>(at + last + 1) > hi) --last;
    } else if (first < 0) {
        first = 0;
    }
    try {
        if (!cur_job->curdevrec) return;
        trace_printf("\\nsep=%lx=(%d,%d)=", static_cast<const void*>(at), first, last);
        for (int i = first; i <= last; ++i) {
            if (i == 0) trace_printf(" |> ");
            trace_printf("%2X ", static_cast<const void*>(at + i));
        }
        trace_printf("\\n");
    } catch (const MError&) {
        // The dump is diagnostic: a device that fails does not hide the error.
    }
}

}  // namespace zvk
