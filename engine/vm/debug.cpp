// The debugger: the debug line executor (breakpoints, stepping by line and
// by command, BREAK), the break handler that runs ^%DEBUGI, the line trace
// and the ZZVK controls through which the debugger's M code drives it.
//
// The plain executor knows nothing of this: entering debug mode swaps the
// executor hook to dbg_exec, leaving swaps it back.  The trace costs the
// level loop one test of lvl_trace_switch per line.
#include "engine/vm/vm.h"
#include "engine/vm/exec_loop.h"

#include <cstdio>
#include <cstring>

#include "base/errnames.h"
#include "base/errors.h"
#include "base/evring.h"
#include "base/stringstack.h"
#include "base/values.h"
#include "devices/io.h"
#include "engine/commands/command_table.h"
#include "engine/job/job.h"
#include "engine/job/jobs.h"
#include "engine/levels/levels.h"
#include "engine/locals/locals.h"
#include "engine/routines/routine.h"

namespace zvk {

using namespace pcode;

bool lvl_trace_switch = false;
bool dbg_session_open = false;

namespace {

constexpr uint16_t kNone = 0x7FFF;
constexpr int kBreakpoints = 10;

enum : uint16_t {
    DF_ACTIVE = 1 << 0,
    DF_RESOLVED = 1 << 1,
    DF_IN_BREAK = 1 << 3,
    DF_LEAVE_ON_QUIT = 1 << 15,
};

enum : uint8_t {
    BC_BREAK = 10,
    BC_INTERRUPT = 11,
    BC_ERROR = 12,
    BC_LINE_STEP = 20,
    BC_CMD_STEP = 21,
};

struct brk_desc {
    uint8_t enabled = 0;
    std::string text;   // debugger command text kept with the descriptor
};

struct breakpoint : brk_desc {
    char rtn[9] = {};
    char label[9] = {};   // where it was set: label (may be empty) ...
    int32_t offset = 0;   // ... and offset (no label: +1 is the first line)
    int32_t line = 0;     // line of the routine, from 1; 0 never matches
    uint16_t cmdidx = 0;  // source command of the line, from 0
    uint16_t cmdnum = 0;  // its command position, as the executor counts
};

struct dbg_state {
    job_rec* job = nullptr;
    uint16_t flags = DF_ACTIVE;
    uint16_t device = 0;    // where the dialogue talks: the trace device, else $PRINCIPAL
    uint8_t kind = 2;
    int16_t step_high = kNone;
    int16_t step_low = 0;
    int16_t step_third = kNone;
    uint8_t quitreq = 0;
    uint8_t code = 0;
    uint8_t bpnum = 0;
    uint8_t stepmode = 0;
    int16_t brklevel = 0;
    int16_t quitlevel = 0;
    int16_t dialogue = 0;   // level of the running ^%DEBUGI, 0 = none
    uint8_t errcls = 0;     // the error of an error break
    uint8_t errcode = 0;
    char* saved_climit = nullptr;   // the C-stack limit before debug mode
    dbg_pos pos{};
    brk_desc* in_use = nullptr;
    brk_desc linestep, cmdstep, errbrk, intrbrk, brkcmd;
    breakpoint bp[kBreakpoints];
    uint16_t generation = 0;
    bool stepped_line = false;
    bool step_console = false;   // stepping asked for outside a break
    char lastrtn[9] = {};
    int32_t lastline = 0;
    exec_fn saved_hook = exec_line;
};

dbg_state* dbg = nullptr;

// The FOR scopes of the lines being run: commands in a FOR's scope count
// from the FOR's position plus 100, afresh on each pass.
struct for_scope {
    const lvframe* frame;
    uint16_t base;
};
constexpr int kForScopes = 64;
for_scope for_scopes[kForScopes];
int scope_depth = 0;

struct ForGuard {
    bool pushed;
    ForGuard(const lvframe* f, uint16_t base) : pushed(scope_depth < kForScopes) {
        if (pushed) for_scopes[scope_depth++] = {f, base};
    }
    ~ForGuard() {
        if (pushed) --scope_depth;
    }
    ForGuard(const ForGuard&) = delete;
    ForGuard& operator=(const ForGuard&) = delete;
};

// ---- the local variables shared with the debugger's M code

void local_set(const char* name, const char* text, size_t len) {
    varref ref{};
    ref.name = lvname_pack(name, std::strlen(name), &ref.namelen);
    ref.kind = REF_NAMED;
    DV* dv = lvn_lookup(1, &ref);
    StapMark mark;
    char* p = stap_push(len);
    std::memcpy(p, text, len);
    mval v;
    v.set_str(p, uint16_t(len));
    dv_store(dv, &v);
}

std::string local_get(const char* name) {
    NAMESTE* e = lvn_find_name(cur_job, lvname_pack(name, std::strlen(name)));
    if (!e || !e->dv) return {};
    mval v;
    if (!dv_fetch(e->dv, &v)) return {};
    StapMark mark;
    val_to_str(&v);
    return std::string(v.str, v.len);
}

std::string piece(const std::string& s, int n) {
    size_t at = 0;
    for (int i = 1; i < n; ++i) {
        at = s.find('^', at);
        if (at == std::string::npos) return {};
        ++at;
    }
    size_t end = s.find('^', at);
    return s.substr(at, end == std::string::npos ? std::string::npos : end - at);
}

int to_int(const std::string& s) {
    mval v;
    v.set_str(const_cast<char*>(s.data()), uint16_t(s.size() > 60 ? 60 : s.size()));
    return str_to_int(&v);
}

// The current line's body (after its label) of a routine-level frame.
std::string frame_body(const lvframe* f) {
    if (!f || !f->cur) return {};
    StapMark mark;
    mval v;
    v.set_none();
    if (frame_line_text(&v, f, 0) != 0 || v.type != MV_STR) return {};
    return std::string(v.str, v.len);
}

// The state as the debugger's M code reads it, in %DBG:
// flags^code^breakpoint^level^routine^line^command^argument^start^end
// ^error class^error code^error name^error break^interrupt break
// (the error pieces are those of the last error break).
void publish(const lvframe* f) {
    char text[200];
    const err_info error = dbg->errcls ? err_lookup(dbg->errcls, dbg->errcode) : err_info{};
    const char* name = error.name;
    int namelen = int(std::strlen(name));
    while (namelen > 0 && name[namelen - 1] == ' ') --namelen;
    int n = std::snprintf(text, sizeof text, "%u^%u^%u^%d^%.8s^%d^%u^%u^%u^%u^%u^%u^%.*s^%u^%u",
                          unsigned(dbg->flags), unsigned(dbg->code), unsigned(dbg->bpnum), int(dbg->brklevel),
                          f ? f->rtnname : "", f ? int(f->lineno) : 0, unsigned(dbg->pos.cmd),
                          unsigned(dbg->pos.arg), unsigned(dbg->pos.start), unsigned(dbg->pos.end),
                          unsigned(dbg->errcls), unsigned(dbg->errcode), namelen, name, unsigned(dbg->errbrk.enabled),
                          unsigned(dbg->intrbrk.enabled));
    local_set("%DBG", text, size_t(n));
}

void update_position(const lvframe* f) {
    std::string body = frame_body(f);
    dbg_map_position(&dbg->pos, int(f->brkcmd), body.data(), body.size(), kNone);
}

// The smallest command number of an enabled breakpoint on the frame's
// current line; its number goes to bpnum.
uint16_t line_break_column(const lvframe* f) {
    uint16_t col = kNone;
    std::string body;
    bool have = false;
    for (int i = 0; i < kBreakpoints; ++i) {
        const breakpoint& b = dbg->bp[i];
        // Line 0 (not found) never matches, not even a console line.
        if (!b.enabled || b.line <= 0 || b.line != f->lineno || std::strncmp(b.rtn, f->rtnname, 8) != 0) continue;
        if (!have) {
            body = frame_body(f);
            have = true;
        }
        dbg_pos pos{};
        uint16_t c = uint16_t(dbg_map_position(&pos, kNone, body.data(), body.size(), b.cmdidx));
        if (c < col) {
            col = c;
            dbg->bpnum = uint8_t(i);
        }
    }
    return col;
}

bool in_step_range(int level) { return level >= dbg->step_low && level <= dbg->step_high; }

// A level at which stepping stops: direct-mode lines of the bottom level
// never do.
bool step_level(const job_rec* j) { return j->dstack > 0 && in_step_range(j->dstack); }

// The debugger's own M code (and what it runs) never stops.
bool in_dialogue(const job_rec* j) { return dbg->dialogue && j->dstack >= dbg->dialogue; }

int before_command(lvframe* f) {
    job_rec* j = cur_job;
    if (!dbg || !(dbg->flags & DF_ACTIVE) || in_dialogue(j)) return 0;
    if (dbg->stepped_line) {
        // The line step just stopped at this same position.
        dbg->stepped_line = false;
        if (f->brkcmd == 0) return 0;
    }
    if (dbg->cmdstep.enabled && step_level(j)) return dbgbrk_run(&dbg->cmdstep, BC_CMD_STEP);
    if (f->brkcmd == f->brkcol && j->dstack >= dbg->step_low)
        return dbgbrk_run(&dbg->bp[dbg->bpnum], dbg->bpnum);
    return 0;
}

void leave_now() {
    if (!dbg) return;
    exec_fn cur = exec_hook.load(std::memory_order_acquire);
    if (exec_hook_saved.load(std::memory_order_acquire) == dbg_exec) exec_hook_saved.store(exec_line);
    if (cur == dbg_exec) exec_hook.compare_exchange_strong(cur, exec_line);
    dbg_state* d = dbg;
    dbg = nullptr;
    dbg_session_open = false;
    if (job_rec* j = d->job) {
        j->flags = uint16_t(j->flags & ~JF_BREAK);
        j->cstack_limit = d->saved_climit;
        ev_note(EV_DEBUG, j->jobno, 0, uint32_t(j->dstack), 0, 0);
        // The dialogue's own device is given up; the job's $IO stays.
        if (d->device && d->device != j->curdev && d->device != j->prindev) {
            try {
                io_close(d->device, 0);
            } catch (const MError&) {
                // A device that will not close leaves the debugger all the same.
            }
        }
    }
    delete d;
}

// Finds each enabled breakpoint's line again from its routine, label and
// offset (the routine may have been edited and saved since it was set),
// and its command position in that line.  A routine, label or line that is
// not there gives line 0, which never stops.
void resolve_breakpoints() {
    dbg->flags = uint16_t(dbg->flags & ~DF_RESOLVED);
    for (breakpoint& b : dbg->bp) {
        if (!b.enabled) continue;
        StapMark mark;
        mval body;
        int32_t line = 0;
        try {
            line = rtn_stored_line(b.rtn, strnlen(b.rtn, 8), b.label, strnlen(b.label, 8), b.offset, &body);
        } catch (const MError&) {
            // A routine that cannot be read is not found.
            line = 0;
        }
        b.line = line;
        b.cmdnum = 0;
        if (line > 0) {
            dbg_pos pos{};
            b.cmdnum = uint16_t(dbg_map_position(&pos, kNone, body.str, body.len, b.cmdidx));
            dbg->flags |= DF_RESOLVED;
        }
    }
    ++dbg->generation;
}

void apply_request() {
    std::string req = local_get("%DBGREQ");
    std::string type = piece(req, 1);
    lvframe* f = cur_job->curframe;
    if (type == "B") {
        int n = to_int(piece(req, 2));
        if (n < 0 || n >= kBreakpoints) err_raise(err::BKERR_6_4);
        breakpoint& b = dbg->bp[n];
        std::string r = piece(req, 3);
        std::memset(b.rtn, 0, sizeof b.rtn);
        std::memcpy(b.rtn, r.data(), r.size() > 8 ? 8 : r.size());
        b.line = to_int(piece(req, 4));
        b.cmdidx = uint16_t(to_int(piece(req, 5)));
        // The place it was set at, for resolving it again once the routine
        // changes: label and offset, or without them the line itself.
        std::string lab = piece(req, 6);
        std::memset(b.label, 0, sizeof b.label);
        std::memcpy(b.label, lab.data(), lab.size() > 8 ? 8 : lab.size());
        b.offset = lab.empty() && piece(req, 7).empty() ? b.line : to_int(piece(req, 7));
        b.cmdnum = 0;
        b.enabled = 1;
        ++dbg->generation;
        dbg->flags |= DF_RESOLVED;
    } else if (type == "K") {
        std::string which = piece(req, 2);
        for (int i = 0; i < kBreakpoints; ++i)
            if (which == "*" || to_int(which) == i) dbg->bp[i] = breakpoint{};
        ++dbg->generation;
    } else if (type == "S") {
        std::string m = piece(req, 2);
        dbg->linestep.enabled = m == "L" || m == "O";
        dbg->cmdstep.enabled = m == "C";
        dbg->stepmode = m == "O" ? 1 : 0;
        dbg->step_console = !(dbg->flags & DF_IN_BREAK) && !m.empty();
        // Stepping over calls stops at levels up to the stopped one only.
        dbg->step_high = dbg->stepmode == 1 ? dbg->brklevel : dbg->step_third;
    } else if (type == "E") {
        dbg->errbrk.enabled = to_int(piece(req, 2)) != 0;
    } else if (type == "I") {
        dbg->intrbrk.enabled = to_int(piece(req, 2)) != 0;
    } else if (type == "Q") {
        dbg->quitreq = 1;
    } else if (type == "G") {
        // Only %DBG is refreshed.
    } else if (type == "2") {
        resolve_breakpoints();
    } else if (type == "3") {
        if (dbg->in_use) dbg->in_use->text = piece(req, 2);
    } else if (type == "4") {
        std::string text = req.substr(std::min(req.size(), piece(req, 1).size() + piece(req, 2).size() + 2));
        dbg_map_position(&dbg->pos, to_int(piece(req, 2)), text.data(), text.size(), kNone);
    }
    publish(f);
}

// Breakpoints as a listing: number, routine, line (0: not found), command
// of the line (from 0), the label and offset it was set at, and its
// command position once resolved.
std::string bp_list() {
    std::string out;
    for (int i = 0; i < kBreakpoints; ++i) {
        const breakpoint& b = dbg->bp[i];
        if (!b.enabled) continue;
        char t[80];
        std::snprintf(t, sizeof t, "%d^%s^%d^%u^%s^%d^%u;", i, b.rtn, int(b.line), unsigned(b.cmdidx), b.label,
                      int(b.offset), unsigned(b.cmdnum));
        out += t;
    }
    return out;
}

}  // namespace

// ---- source positions

// Skips one argument: up to a "," or blank outside parentheses, string
// literals and ^[...] brackets, or the end.
static size_t skip_arg(const char* t, size_t n, size_t i) {
    int depth = 0;
    int brackets = 0;
    while (i < n) {
        char c = t[i];
        if (c == '"') {
            ++i;
            while (i < n) {
                if (t[i] == '"') {
                    if (i + 1 < n && t[i + 1] == '"') {
                        i += 2;
                        continue;
                    }
                    break;
                }
                ++i;
            }
            if (i < n) ++i;
            continue;
        }
        if (c == '(') ++depth;
        else if (c == ')' && depth > 0) --depth;
        else if (c == '[' && i > 0 && t[i - 1] == '^') ++brackets;
        else if (c == ']' && brackets > 0) --brackets;
        else if ((c == ',' || c == ' ') && depth == 0 && brackets == 0) return i;
        ++i;
    }
    return i;
}

static bool is_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '%'; }

int dbg_map_position(dbg_pos* out, int limit, const char* text, size_t n, int stop) {
    *out = dbg_pos{};
    if (limit < 0) return 0;
    int count = 0;
    int words = 0;
    int for_count = -1;
    size_t i = 0;
    size_t start = 0, end = 0;
    while (i < n && (text[i] == ' ' || text[i] == '\t' || text[i] == '.')) ++i;
    for (;;) {
        while (i < n && (text[i] == ' ' || text[i] == '\t')) ++i;
        if (i >= n || !is_letter(text[i])) break;
        if (words == stop) return count;
        ++words;
        ++out->cmd;
        out->arg = 0;
        start = i;
        for_count = -1;
        if (text[i] == 'F' || text[i] == 'f') for_count = count;
        while (i < n && is_letter(text[i])) ++i;
        end = i ? i - 1 : 0;
        if (i >= n) {
            ++count;
            break;
        }
        if (text[i] == ':') {
            ++count;
            i = skip_arg(text, n, i + 1);
            end = i ? i - 1 : 0;
            if (count > limit || i >= n) break;
        }
        if (text[i] != ' ' && text[i] != '\t') break;
        ++i;
        bool over = false;
        for (;;) {
            ++out->arg;
            ++count;
            size_t e = skip_arg(text, n, i);
            end = e ? e - 1 : 0;
            i = e;
            if (count > limit) {
                over = true;
                break;
            }
            if (i < n && text[i] == ',') {
                ++i;
                continue;
            }
            break;
        }
        if (over) break;
        if (for_count >= 0) count = for_count + 100;
        if (count > limit) break;
    }
    out->start = uint16_t(start);
    out->end = uint16_t(end);
    return count;
}

// ---- the break handler

int dbgbrk_run(void* descriptor, int code) {
    job_rec* j = cur_job;
    auto* d = static_cast<brk_desc*>(descriptor);
    if (dbg->flags & DF_IN_BREAK) {
        char t[64];
        int k = std::snprintf(t, sizeof t, "\r\ndbgbrk: break recursion code=%d\r\n", code);
        io_wtext(t, size_t(k));
        return 0;
    }
    lvframe* f = j->curframe;
    dbg->flags = uint16_t((dbg->flags & ~DF_ACTIVE) | DF_IN_BREAK);
    dbg->quitreq = 0;
    dbg->code = uint8_t(code);
    if (code < kBreakpoints) dbg->bpnum = uint8_t(code);
    dbg->in_use = d;
    dbg->kind = d && !d->text.empty() ? 3 : 2;
    update_position(f);
    auto resume = [] {
        dbg->flags = uint16_t((dbg->flags | DF_ACTIVE) & ~DF_IN_BREAK);
        return dbg->quitreq ? LR_LEVEL_END : LR_CONTINUE;
    };
    // Only the first argument of a source command takes a command step.
    if (code == BC_CMD_STEP && dbg->pos.arg > 1) return resume();
    dbg->step_console = false;
    dbg->brklevel = j->dstack;
    dbg->step_high = dbg->stepmode == 1 ? j->dstack : dbg->step_third;

    ev_note(EV_BREAK, j->jobno, uint32_t(code), uint32_t(j->dstack), f ? uint32_t(f->lineno) : 0,
            uint32_t(dbg->pos.cmd));

    // The dialogue talks on the debugger's device; the program's device and
    // its $X and $Y come back afterwards.
    devrec* cur = j->curdevrec;
    const uint16_t saved_x = cur ? cur->x : 0, saved_y = cur ? cur->y : 0;
    uint16_t back_to = 0;
    if (dbg->device && dbg->device != j->curdev) {
        back_to = j->curdev;
        if (io_use(dbg->device, 0, 1) != 0) back_to = 0;
    } else {
        j->flags = uint16_t(j->flags & ~(JF_OUT_STATE1 | JF_OUT_STATE2));
    }

    // The stopped routine's code may move while the dialogue runs (it
    // loads routines): the position follows it.
    const CodePos saved_p(pcodep);
    char* saved_base = stap_level_base;
    uint16_t saved_test = j->test;
    uint16_t saved_flags = j->flags;
    j->flags = uint16_t((j->flags | JF_BREAK) & ~JF_DROP_TRAPS);
    int16_t saved_dialogue = dbg->dialogue;
    dbg->dialogue = int16_t(j->dstack + 1);
    auto restore = [&] {
        if (dbg) dbg->dialogue = saved_dialogue;
        pcodep = saved_p.get();
        stap_level_base = saved_base;
        j->test = saved_test;
        j->flags = uint16_t((saved_flags & ~JF_DROP_TRAPS) | (j->flags & JF_DROP_TRAPS));
        j->curframe = f;
        if (back_to) {
            io_use(back_to, 0, 0);
        } else if (devrec* d = j->curdevrec; d && d == cur) {
            d->x = saved_x;
            d->y = saved_y;
        }
    };
    try {
        publish(f);
        x_domumps(nullptr, "", 0, "%DEBUGI", 7, nullptr);
    } catch (...) {
        restore();
        if (dbg) dbg->flags = uint16_t((dbg->flags | DF_ACTIVE) & ~DF_IN_BREAK);
        throw;
    }
    restore();
    if (!dbg) return LR_CONTINUE;
    return resume();
}

// ---- the debug line executor

int dbg_exec() {
    job_rec* j = cur_job;
    lvframe* f = j->curframe;
    if (!dbg || dbg->job != j) return exec_line();
    const uint16_t* p = pcodep;
    bool line_start = (f->cur && p == f->cur + 1) || p == f->pcode;
    if (line_start) {
        f->brkcmd = 0;
        // Stepping ends when control is back at the console, unless it
        // was asked for there (D STEP^%DEBUGI) and has not stopped yet.
        if (j->dstack == 0 && !dbg->step_console) {
            dbg->linestep.enabled = 0;
            dbg->cmdstep.enabled = 0;
        }
        f->brkcol = line_break_column(f);
        if (dbg->linestep.enabled && (dbg->flags & DF_ACTIVE) && step_level(j) && !in_dialogue(j)) {
            bool at_level = *p == 0 || ((*p >> 4) & 63) != C_LEVEL || (*p >> 10) == f->dotlevel;
            if (at_level) {
                if (dbgbrk_run(&dbg->linestep, BC_LINE_STEP) == LR_LEVEL_END) return LR_LEVEL_END;
                if (!dbg) return exec_line();
                dbg->stepped_line = true;
            }
        }
    } else if (scope_depth > 0 && for_scopes[scope_depth - 1].frame == f) {
        f->brkcmd = for_scopes[scope_depth - 1].base;
    }
    p = pcodep;
    uint16_t w = *p;
    if (w == 0) {
        if (--slice_cnt < 0) slice_expired();
        if (before_command(f) == LR_LEVEL_END) return LR_LEVEL_END;
        pcodep = p + 1;
        return LR_NEXT_LINE;
    }
    for (;;) {
        pcodep = p + 1;
        if (--slice_cnt < 0) slice_expired();
        stap = stap_level_base;
        unsigned code = (w >> 4) & 63;
        int r;
        if (code == C_LEVEL) {
            r = exec_dot_level_word(w);
        } else {
            if (before_command(f) == LR_LEVEL_END) return LR_LEVEL_END;
            if (!dbg) {
                // The debugger left during the break: the plain executor
                // runs the rest of the line from this command on.
                pcodep = p;
                return exec_line();
            }
            if (code == C_COND) {
                if (opnd_bool()) {
                    ++pcodep;
                } else {
                    uint16_t skip = *pcodep;
                    uint16_t cw = pcodep[1];
                    unsigned runs = ((cw >> 4) & 63) == C_REPEAT ? (cw & 15u) + 1 : 1;
                    f->brkcmd = uint16_t(f->brkcmd + runs);
                    pcodep += 1 + skip;
                }
                r = LR_CONTINUE;
            } else if (code == C_REPEAT) {
                unsigned rc = w >> 10;
                unsigned runs = (w & 15u) + 1;
                cmd_handler h = kCommandHandlers[rc];
                uint16_t word = uint16_t(rc << 4);
                bool level_ended = false;
                r = run_repeat_args([&] {
                    int rr = LR_CONTINUE;
                    for (unsigned i = 0; i < runs; ++i) {
                        if (i > 0) {
                            if (before_command(f) == LR_LEVEL_END) {
                                level_ended = true;
                                return int(LR_LEVEL_END);
                            }
                            if (--slice_cnt < 0) slice_expired();
                        }
                        stap = stap_level_base;
                        if (rc == C_GOTO) {
                            std::memcpy(dbg->lastrtn, f->rtnname, 8);
                            dbg->lastline = f->lineno;
                        }
                        rr = h(word);
                        if (rr != 0) break;
                        if (!dbg) break;
                        if (i + 1 < runs) ++f->brkcmd;
                    }
                    return rr;
                });
                if (level_ended) return LR_LEVEL_END;
            } else if (code == C_FOR) {
                ForGuard g(f, uint16_t(f->brkcmd + 100));
                r = kCommandHandlers[code](w);
            } else {
                if (code == C_GOTO) {
                    std::memcpy(dbg->lastrtn, f->rtnname, 8);
                    dbg->lastline = f->lineno;
                }
                r = kCommandHandlers[code](w);
            }
            ++f->brkcmd;
        }
        if (r != 0) return r;
        p = pcodep;
        w = *p;
        if (w == 0) {
            pcodep = p + 1;
            return LR_NEXT_LINE;
        }
        if (!dbg) return exec_line();
    }
}

// ---- entry points

TraceDevice::TraceDevice() {
    job_rec* j = cur_job;
    if (!j || !j->tracedev || j->tracedev == j->curdev) return;
    const uint16_t back = j->curdev;
    if (io_use(j->tracedev, 0, 1) != 0) err_raise(err::NOPEN_5_5, j->tracedev);
    j->saveddev = back;
    saved_ = back;
    switched_ = true;
}

TraceDevice::~TraceDevice() {
    job_rec* j = cur_job;
    if (!switched_ || !j) return;
    if (saved_) {
        io_use(saved_, 0, 0);
    } else {
        // There was no $IO: the trace device does not become it.
        j->curdev = 0;
        j->curdevrec = nullptr;
    }
    j->saveddev = 0;
}

void lvl_trace(const char* text, size_t len) {
    if (!cur_job) return;
    TraceDevice on;
    if (!cur_job->curdevrec) return;
    try {
        io_wtext(text, len);
    } catch (const MError&) {
        // A trace that cannot be written does not stop the job.
    }
}

void debug_zzvk(int32_t code, int32_t, int) {
    job_rec* j = cur_job;
    switch (code) {
    case 0:
        j->dumpmode = 0;
        lvl_trace_switch = false;
        if (dbg && dbg->job == j) dbg->flags |= DF_LEAVE_ON_QUIT;
        break;
    case 1:
        j->dumpmode = 1;
        lvl_trace_switch = true;
        break;
    case 2: {
        if (dbg && dbg->job != j) leave_now();
        if (!dbg) {
            dbg = new dbg_state;
            dbg_session_open = true;
            dbg->job = j;
            dbg->step_low = j->dstack > 1 ? j->dstack : 0;
            dbg->device = j->tracedev ? j->tracedev : j->prindev;
            // The debug executor and the dialogue need more machine stack
            // per level: the program gets 500 bytes less before <STKOV>.
            dbg->saved_climit = j->cstack_limit;
            if (j->cstack_limit) j->cstack_limit += 500;
            ev_note(EV_DEBUG, j->jobno, 1, uint32_t(j->dstack), 0, 0);
        }
        if (j->curframe) j->curframe->brkcol = kNone;
        exec_fn cur = exec_hook.load(std::memory_order_acquire);
        if (cur == exec_line) exec_hook.compare_exchange_strong(cur, dbg_exec);
        if (exec_hook_saved.load() == exec_line) exec_hook_saved.store(dbg_exec);
        break;
    }
    case 3:
        if (!dbg || dbg->job != j) return;
        apply_request();
        break;
    case 4:
        if (!dbg || dbg->job != j) return;
        dbg->quitlevel = j->dstack > 0 ? int16_t(j->dstack - 1) : 0;
        break;
    case 5:
        // Breakpoint listing for the debugger's M code, in %DBG.
        if (!dbg || dbg->job != j) return;
        {
            std::string l = bp_list();
            local_set("%DBG", l.data(), l.size());
        }
        break;
    case 6:
        dbg_leave();
        break;
    default:
        break;
    }
}

void dbg_leave() { leave_now(); }

// A level of the job ends (QUIT or its lines ran out).
void dbg_quit_seen(int level) {
    if (!dbg || dbg->job != cur_job) return;
    if (dbg->step_low && dbg->step_low == level) {
        dbg->linestep.enabled = 0;
        dbg->cmdstep.enabled = 0;
    }
    if ((dbg->quitlevel && dbg->quitlevel == level) ||
        ((dbg->flags & DF_LEAVE_ON_QUIT) && level == dbg->quitlevel + 1))
        leave_now();
}

bool dbg_present() { return dbg && dbg->job == cur_job; }

void dbg_position_numbers(lvframe* f, char* cmd, char* arg) {
    if (!dbg || dbg->job != cur_job || !f) return;
    std::string body = frame_body(f);
    dbg_pos pos{};
    dbg_map_position(&pos, int(f->brkcmd), body.data(), body.size(), kNone);
    // Lines typed at the console and XECUTE texts have no routine line.
    if (pos.cmd == 0) return;
    std::snprintf(cmd, 8, "%u", unsigned(pos.cmd));
    std::snprintf(arg, 8, "%u", unsigned(pos.arg));
}

void dbg_error_break(int cls, int code) {
    job_rec* j = cur_job;
    // Errors of lines typed at the console, and of the dialogue, do not stop.
    if (!dbg || dbg->job != j || !dbg->errbrk.enabled || !(dbg->flags & DF_ACTIVE) || in_dialogue(j) ||
        (j->flags & JF_BREAK) || j->dstack < 1 || j->dstack < dbg->step_low)
        return;
    // The dialogue may raise and clear errors of its own: $ZE as the
    // error left it comes back afterwards.
    char ze[kErrTextArea];
    if (j->errtext) std::memcpy(ze, j->errtext, sizeof ze);
    dbg->errcls = uint8_t(cls);
    dbg->errcode = uint8_t(code);
    try {
        dbgbrk_run(&dbg->errbrk, BC_ERROR);
    } catch (const MError&) {
        // No dialogue could run (no ^%DEBUGI): the error goes its way.
    } catch (...) {
        if (j->errtext) std::memcpy(j->errtext, ze, sizeof ze);
        throw;
    }
    if (j->errtext) std::memcpy(j->errtext, ze, sizeof ze);
}

int dbg_interrupt_break() {
    job_rec* j = cur_job;
    if (!dbg || dbg->job != j || !dbg->intrbrk.enabled || !(dbg->flags & DF_ACTIVE) || in_dialogue(j) ||
        (j->flags & JF_BREAK))
        return 1;
    intr_drop();
    if (j->curdevrec) j->curdevrec->breakpending = false;
    dbgbrk_run(&dbg->intrbrk, BC_INTERRUPT);
    return 0;
}

int dbg_cmd_break() {
    job_rec* j = cur_job;
    if (*pcodep == 0) {
        ++pcodep;
        if (dbg && dbg->job == j && j->dstack >= dbg->step_low && (dbg->flags & DF_ACTIVE) && !in_dialogue(j))
            return dbgbrk_run(&dbg->brkcmd, BC_BREAK);
        return LR_CONTINUE;
    }
    int32_t v = opnd_int();
    switch (v) {
    case 0: brk_enable(false); break;
    case 1: brk_enable(true); break;
    case 2: j->flags |= JF_DROP_TRAPS; break;
    case -2: j->flags = uint16_t(j->flags & ~JF_DROP_TRAPS); break;
    default: err_raise(err::BKERR_6_4);
    }
    return LR_CONTINUE;
}

int dbg_cmd_zgo() {
    if (dbg && dbg->job == cur_job) dbg->flags = DF_ACTIVE;
    return LR_CONTINUE;
}

}  // namespace zvk
