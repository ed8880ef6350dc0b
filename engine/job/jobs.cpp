#include "engine/job/jobs.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "base/syslog.h"
#include "database/database.h"
#include "database/network.h"
#include "database/volume.h"
#include "devices/io.h"
#include "base/errors.h"
#include "engine/commands/commands.h"
#include "engine/levels/levels.h"
#include "engine/locals/locals.h"
#include "engine/vm/vm.h"
#include "engine/routines/routine.h"
#include "base/memory.h"
#include "base/stringstack.h"
#include "engine/xcall/xcall.h"
#include "platform/host_fs.h"
#include "platform/host_memory.h"
#include "platform/host_process.h"
#include "platform/host_thread.h"

namespace zvk {

current_job cur_job;

namespace {
// The system log names the current job in its system-error reports.
unsigned current_job_number() { return cur_job ? cur_job->jobno : 0; }
const bool job_number_installed = (log_job_number = current_job_number, true);

constexpr size_t kWorkBlock = 1400;
constexpr size_t kUpdPath = 600;
constexpr size_t kRtnNaked = 360;
constexpr size_t kErrText = kErrTextArea;    // length, "Z", text, the blank after it
constexpr size_t kNewFrame = 64;
static_assert(kNewFrame >= sizeof(newframe), "the job's own level-save record holds a record's head");
constexpr size_t kRtnHeader = 128;
constexpr size_t kErrRec = (sizeof(err_rec) + 7) & ~size_t(7);
// An 8-byte header and 9 value entries (our mval is 24 bytes on 64 bits).
constexpr size_t kArgTable = 8 + 9 * sizeof(mval);
constexpr size_t kNakeds = 1080;
constexpr size_t kSsvn = 314;
constexpr size_t kRewriteMax = 2048;
constexpr size_t align8(size_t n) { return (n + 7) & ~size_t(7); }
// The bytes job_areas lays out at the front of a job's work area.
constexpr size_t kJobAreaBytes =
    kWorkBlock + kUpdPath + kRtnNaked + align8(kErrText) + kNewFrame + kRtnHeader + kErrRec + kArgTable;
// The front of a job's string area made present when the job is set up.
constexpr size_t kStringAreaFront = 8 * 1024;

// Our frames are 64-bit C++ frames, several times larger than the
// allowance a job's C stack was sized for; the level-entry test scales the
// allowance by this factor so that the same settings give the same depth.
// A sanitizer build's frames are larger again, by about the second factor.
constexpr size_t kCStackScale = 32;
#if defined(__SANITIZE_ADDRESS__)
constexpr size_t kSanitizerScale = 8;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr size_t kSanitizerScale = 8;
#else
constexpr size_t kSanitizerScale = 1;
#endif
#else
constexpr size_t kSanitizerScale = 1;
#endif
// Room above the deepest level entry for the work a level does (a compile,
// a global operation, an error being processed).
constexpr size_t kCStackMargin = (size_t(2) << 20) * kSanitizerScale;

// The C stack the level-entry test may let a job use: the scaled
// allowance, kept a margin inside the thread's real stack.
size_t cstack_room(size_t allowance) {
    size_t want = allowance * kCStackScale * kSanitizerScale;
    size_t real = host_thread_stack_size();
    if (!real) real = host_stack_limit();
    if (!real) real = size_t(8) << 20;
    size_t cap = real > 2 * kCStackMargin ? real - kCStackMargin : real / 2;
    return want < cap ? want : cap;
}

// The bottom level frame of the console job.
lvframe bottom_frame;


char* even_after(char* p) { return reinterpret_cast<char*>((reinterpret_cast<uintptr_t>(p) + 1) & ~uintptr_t(1)); }

void frame_reset(lvframe* f, job_rec* j, const char* src, size_t len) {
    f->parent = nullptr;
    f->rtnframe = f;
    f->savedbase = j->strarea;
    f->profmark = -1;
    f->profindex = -1;
    f->ucivol = j->ucivol;
    f->src = src;
    f->srclen = uint16_t(len);
    // A line typed at the prompt runs as an XECUTE-type level.  When the
    // previous line moved the bottom level into the edit buffer's routine
    // (a GOTO), that compiled copy's slot table went with the line: the
    // buffer is compiled again when a DO next needs it.
    f->state = FS_XECUTE;
    f->dotlevel = 0;
    if (rtn_source(f) == XD_RTN_COMPILED) rtn_source_set(f, XD_RTN_BUFFER);
    // The previous line's compiled names and slots lay on the string stack
    // that the next read overwrites: none are current until a line is
    // compiled, so that restoring the level saves after an error (a routine
    // line the buffer refuses) touches no slot of a dead line.
    f->clvntab = nullptr;
    f->locptr = nullptr;
    f->locnum = 0;
    cur_clvntab = nullptr;
    cur_locptr = nullptr;
}

}  // namespace

size_t engine_stack_size(size_t allowance) {
    return allowance * kCStackScale * kSanitizerScale + kCStackMargin;
}

void job_init(job_rec* j) {
    std::memset(j, 0, sizeof *j);
    j->flags = job_defaults;
    j->quantum = 1000;
    j->gdefault = 144;
    j->jobopts = job_options_default;
    j->maxstr = 32768;
    j->maxblock = 32768;
    j->remblk = -1;
    j->searchhandle = -1;
    j->ucisave = 0;
    if (!(sys_options & 0x20) && !(sys_options & 0x8000)) j->errstate |= ES_SHELL_MODE;
    if (j->jobopts & JO_DROP_TRAPS) j->flags |= JF_DROP_TRAPS;
}

char* job_areas(job_rec* j, char* block) {
    char* p = block;
    j->workblk = p;           p += kWorkBlock;
    j->updpath[0] = j->updpath[1] = j->updpath[2] = p;  p += kUpdPath;
    j->rtnnaked = reinterpret_cast<naked_ind*>(p);      p += kRtnNaked;
    j->errtext = p;           p += align8(kErrText);
    j->levsaves = reinterpret_cast<newframe*>(p);        p += kNewFrame;
    j->rtnhdr = p;            p += kRtnHeader;
    j->err = reinterpret_cast<err_rec*>(p);             p += kErrRec;
    j->argtab = reinterpret_cast<fn::parm_table*>(p);    p += kArgTable;
    char* nakeds = static_cast<char*>(sysmem_alloc(j, kNakeds));
    if (!nakeds) return nullptr;
    auto* ssvn = static_cast<uint8_t*>(sysmem_alloc(j, kSsvn));
    if (!ssvn) {
        sysmem_free(j, nakeds, kNakeds);
        return nullptr;
    }
    std::memset(nakeds, 0, kNakeds);
    std::memset(ssvn, 0, kSsvn);
    j->nakeds = reinterpret_cast<naked_ind*>(nakeds);
    j->curnaked = j->nakeds;
    j->ssvn = ssvn;
    return p;
}

void job_areas_free(job_rec* j) {
    if (j->nakeds) sysmem_free(j, j->nakeds, kNakeds);
    if (j->ssvn) sysmem_free(j, j->ssvn, kSsvn);
    j->nakeds = nullptr;
    j->curnaked = nullptr;
    j->ssvn = nullptr;
    if (j->searchhandle != -1) host_find_close(uint32_t(j->searchhandle));
    j->searchhandle = -1;
}

void startup_job_setup(job_rec* j) {
    j->partsize = 2147483647u;
    j->startup_job = true;
    static char errrec[kErrRec];
    j->err = reinterpret_cast<err_rec*>(errrec);
    char* area = static_cast<char*>(sysmem_alloc(j, 256));
    if (!area) err_raise(err::STKOV_6_5);
    j->strarea = area;
    j->strsize = 256;
    j->stap_limit = area + 224;
    stap = area;
    stap_level_base = area;
    stap_limit = j->stap_limit;
    static lvframe startup_frame;
    std::memset(&startup_frame, 0, sizeof startup_frame);
    frame_reset(&startup_frame, j, nullptr, 0);
    std::memcpy(startup_frame.rtnname, "**ZVK**", 8);
    j->curframe = j->handframe = &startup_frame;
    j->jobno = 1;
    cur_job = j;
}

int job_setup(uint16_t ucivol, const char* label, const char* routine) {
    job_rec* j = cur_job;
    char here;
    j->cstack_allow = job_cstack;
    char* work = static_cast<char*>(sysmem_alloc(j, job_cstack));
    if (!work) return 0;
    // Only the front that job_areas lays out is ever read: clearing all of
    // the block would touch every page of it, a page fault each.
    static_assert(kJobAreaBytes <= 8 * 1024, "the job areas fit the smallest work area");
    host_populate(work, kJobAreaBytes);  // one call, not a fault a page
    std::memset(work, 0, kJobAreaBytes);
    j->workarea = work;
    j->workarea_size = job_cstack;
    j->cstack_top = &here;
    if (!job_areas(j, work)) {
        sysmem_free(j, work, job_cstack);
        return 0;
    }
    j->cstack_limit = j->cstack_top - cstack_room(j->cstack_allow) + 1000;
    j->strsize = job_strsize;
    char* area = static_cast<char*>(sysmem_alloc(j, job_strsize));
    if (!area) {
        job_areas_free(j);
        sysmem_free(j, work, job_cstack);
        return 0;
    }
    // The string stack grows up from its start; a job's first lines use a
    // few pages of it.
    host_populate(area, std::min(size_t(job_strsize), kStringAreaFront));
    j->strarea = area;
    j->stap_limit = area + job_strsize - 512;
    j->partsize = part_kb * 1024;
    j->partused = 0;
    j->curdev = 0;
    j->prindev = 1;
    j->jobno = 1;
    j->ucivol = ucivol;
    j->vgacc = uint8_t((ucivol >> 5) & 31);

    char* p = area;
    if (label && routine) {
        // The pending logon line: S %="zvk words" D label^routine
        j->flags |= JF_PENDING;
        char* text = area + 2;
        size_t n = 0;
        size_t room = job_strsize / 2;
        auto put = [&](char c) {
            if (n < room) text[n++] = c;
        };
        if (cmd_tail[0]) {
            for (const char* s = "S %=\""; *s; ++s) put(*s);
            for (const char* s = cmd_tail; *s; ++s) {
                if (*s == '"') put('"');
                put(*s);
            }
            put('"');
            put(' ');
            cmd_tail[0] = 0;
        }
        put('D');
        put(' ');
        for (const char* s = label; *s; ++s) put(*s);
        put('^');
        for (const char* s = routine; *s; ++s) put(*s);
        uint16_t len = uint16_t(n);
        std::memcpy(area, &len, 2);
        p = area + 2 + n;
    }
    stap = even_after(p);
    stap_level_base = stap;
    stap_limit = j->stap_limit;
    exec_hook_install();
    return 4;
}

void exec_hook_install() {
    exec_init();
}

void brk_enable(bool on) {
    if (!cur_job) return;
    if (on) {
        cur_job->flags |= JF_INTR;
    } else {
        cur_job->flags &= uint16_t(~JF_INTR);
        devrec* d = dev_get(cur_job->curdev);
        if (d && d->cls == 2) d->breakpending = false;
    }
}

size_t direct_rewrite(const char* line, size_t len, const char** out) {
    const char* head;
    const char* tail;
    if (len > 0 && line[0] == '!') {
        head = "I $ZHO(0,\"";
        tail = "\")=#BEEF #";
    } else if (len > 0 && line[0] == '?') {
        head = "D PGMR^%HELP(\"";
        tail = "\")";
    } else {
        *out = line;
        return len;
    }
    const char* rest = line + 1;
    size_t restlen = len - 1;
    if (restlen > kRewriteMax) err_raise(err::MXSTR_5_0, long(restlen));
    size_t hl = std::strlen(head), tl = std::strlen(tail);
    // At most twice the rest plus the fixed texts; test the room first.
    stap_need(hl + 2 * restlen + tl);
    char* dst = stap;
    size_t n = 0;
    std::memcpy(dst, head, hl);
    n += hl;
    for (size_t i = 0; i < restlen; ++i) {
        if (rest[i] == '"') dst[n++] = '"';
        dst[n++] = rest[i];
    }
    std::memcpy(dst + n, tail, tl);
    n += tl;
    stap += n;
    *out = dst;
    return n;
}

void run_line(const char* text, size_t len) {
    job_rec* j = cur_job;
    lvframe* f = j->handframe;
    // The profiler credits the previous line's commands to direct mode and
    // starts counting this one.
    if (prof_cell) prof_count(f, 0);
    frame_reset(f, j, text, len);
    j->curframe = f;
    if (prof_cell) prof_count(f, 0);
    exec_source_line(text, len);
}

// Whether a typed line is a routine line: a tab before the first blank.
static bool is_routine_line(const char* p, size_t n) {
    for (size_t i = 0; i < n; ++i) {
        if (p[i] == ' ') return false;
        if (p[i] == '\t') return true;
    }
    return false;
}

namespace {

// The journals that were on when the volume was last used start again
// before the job's first line: the before-image journal rolled the volume
// back at the database's start, and its roll-forward through the logical
// journal needs M; then $$RESTART^%zvkjrnl opens the logical journal again
// when it was on.  Its answer, "" or why the journal stays off, is shown.
void journals_restart() {
    static const char kLabel[] = "RESTART", kRoutine[] = "%zvkjrnl";
    char* base = stap;
    try {
        bij_autostart_rollfwd();
        if (!rtn_entry_absent(kLabel, sizeof kLabel - 1, kRoutine, sizeof kRoutine - 1)) {
            mval why;
            why.set_none();
            parmtab* none = setup_parmtab(0);
            if (xe_domumps(&why, kLabel, sizeof kLabel - 1, kRoutine, sizeof kRoutine - 1, none, nullptr) &&
                why.type == MV_STR && why.len)
                mterm_printf("\n\r%.*s", int(why.len), why.str);
        }
    } catch (const MError& e) {
        mterm_printf("\n\r*** journal restart: error #%d ***", e.value());
    } catch (const TrapResume&) {
        // An error inside the called level, already processed there.
    }
    stap = base;
}

}  // namespace

void job_main() {
    job_rec* j = cur_job;
    std::memset(&bottom_frame, 0, sizeof bottom_frame);
    frame_reset(&bottom_frame, j, nullptr, 0);
    j->curframe = j->handframe = &bottom_frame;
    j->dstack = 0;
    j->flags &= uint16_t(~(JF_OUT_STATE1 | JF_OUT_STATE2));
    bool maint = (sys_options & 0x20) != 0;

    // The principal device becomes $IO.
    int pd = j->prindev;
    if (pd == 0 || pd > kDeviceCount || !dev_get(pd)) pd = 46;
    if (io_use(pd, 1, 0) != 0) {
        if (io_open(pd, 0) == 0) io_use(pd, 1, 0);
    }

    char* base = j->strarea;
    auto pending_end = [&]() -> char* {
        char* b = j->strarea;
        if (j->flags & JF_PENDING) {
            uint16_t len;
            std::memcpy(&len, b, 2);
            b += 2 + len;
        }
        if (b < j->strarea + 12) b = j->strarea + 12;
        return even_after(b);
    };

    if (!maint) {
        stap = stap_level_base = pending_end();
        uint16_t saved = j->ucivol;
        j->ucivol = uint16_t((j->ucivol & ~0x1F) | 1);
        try {
            static const char np[] = "D NEWPART^%zvkops";
            run_line(np, sizeof np - 1);
        } catch (const MError&) {
        } catch (const TrapResume&) {
            // An error inside the called level, already processed there.
        }
        j->ucivol = saved;
    }

    stap = stap_level_base = pending_end();
    journals_restart();

    // A trap taken at the bottom frame: its code runs before the next line.
    lvframe* trap_frame = nullptr;
    for (;;) {
        try {
            if (trap_frame) {
                lvframe* f = trap_frame;
                trap_frame = nullptr;
                if (trap_enter(f) == 0) trap_run(f);
                j->errstate &= uint16_t(~ES_IN_ERROR);
            }
            while (j->flags & (JF_DIRECT | JF_PENDING)) {
                frame_reset(&bottom_frame, j, nullptr, 0);
                j->curframe = &bottom_frame;
                const char* line;
                size_t len;
                if (j->flags & JF_PENDING) {
                    j->flags &= uint16_t(~JF_PENDING);
                    uint16_t n;
                    std::memcpy(&n, base, 2);
                    line = base + 2;
                    len = n;
                    stap = stap_level_base = even_after(base + 2 + n < base + 12 ? base + 12 : base + 2 + n);
                } else {
                    stap = stap_level_base = base + 12;
                    etrap_set(nullptr, 0);
                    ztrap_set(&bottom_frame, nullptr, 0);
                    ze_clear_unless_error();
                    brk_enable(true);
                    if (io_use(0, 1, 0) != 0) {
                        if (!maint || io_open(j->prindev, 0) != 0 || io_use(0, 1, 0) != 0) break;
                    }
                    io_wnl();
                    io_wtext(">", 1);
                    // The job waits for a line: what it journaled goes to
                    // the journal file now.
                    jrnl_write_pending();
                    mval v;
                    v.len = kReadPromptLine;
                    io_read(&v, -1);
                    if (!(sys_flags & 0x10) && io_devstat(6, 0) == -1) err_raise(err::BKERR_6_2);
                    io_wnl();
                    line = v.str;
                    len = v.len;
                }
                j->errstate &= uint16_t(~ES_IN_ERROR);
                len = direct_rewrite(line, len, &line);
                if (is_routine_line(line, len)) {
                    frame_reset(&bottom_frame, j, line, len);
                    rtn_insert_direct(line, len);
                } else {
                    run_line(line, len);
                }
                j->errstate &= uint16_t(~ES_IN_ERROR);
            }
            break;
        } catch (const MError& e) {
            err_outcome o = err_process(e);
            if (o.status == RS_HALT) {
                j->errstate &= uint16_t(~ES_IN_ERROR);
                break;
            }
            if (o.status == RS_TRAP) trap_frame = o.frame;
        } catch (const TrapResume& t) {
            // An outcome passed out by the levels (DO, XECUTE) above.
            if (t.to.status == RS_HALT) {
                j->errstate &= uint16_t(~ES_IN_ERROR);
                break;
            }
            if (t.to.status == RS_TRAP) trap_frame = t.to.frame;
        }
    }
    job_halt();
}

int32_t logon_horolog[2] = {0, 0};


void logon_job() {
    static job_rec console_job;
    job_rec* prev = cur_job;
    job_init(&console_job);
    console_job.jobno = prev ? prev->jobno : 1;
    cur_job = &console_job;
    bool maint = (sys_options & 0x20) != 0;
    if (maint) {
        sys_options |= 0x20;
        console_job.flags = JF_DIRECT | JF_INTR;
    }
    if (maint) job_setup(1, nullptr, nullptr);
    else job_setup(1, "SYSTEM", "%mlogon");
    horolog_refresh();
    logon_horolog[0] = horolog_day;
    logon_horolog[1] = horolog_sec;
    job_main();
}

void job_halt() {
    job_rec* j = cur_job;
    j->errstate |= ES_HALTING;
    bool maint = (sys_options & 0x20) != 0;
    auto step = [&](unsigned bit, auto&& fn) {
        if (j->haltsteps & (1u << bit)) return;
        j->haltsteps |= 1u << bit;
        try {
            fn();
        } catch (const MError&) {
        } catch (const TrapResume&) {
            // An error inside a level of the step, already processed there.
        }
    };
    // Debug mode ends first: the job's last M code runs without breaks.
    step(5, [] { dbg_leave(); });
    step(0, [&] {
        if (!maint) {
            j->ucivol = uint16_t((j->ucivol & ~0x1F) | 1);
            static const char ep[] = "D ENDPART^%zvkops";
            stap = stap_level_base = j->strarea + 12;
            run_line(ep, sizeof ep - 1);
        }
    });
    // Updates still pending through mounted groups are carried out; a
    // failure can no longer reach the job's M code and is reported here.
    step(6, [] {
        try {
            net_flush(-1);
        } catch (const MError& e) {
            std::fprintf(stderr, "updates through a mounted group failed at exit: error %d,%d\n", e.cls, e.code);
        }
    });
    // The job's locks and an open transaction go with it.
    step(1, [] {
        tp_job_end();
        lock_release_job();
    });
    // The local variables go with the job's partition; objects they hold
    // are released first, so in-process servers end cleanly and local
    // servers see their last release.
    step(2, [&] {
        if (lvn_held_objects()) lvn_kill_all(j);
    });
    step(3, [] { db_flush_all(); });
    step(4, [] { io_closeall(); });
    automation_services.term();
    eng_end(0);
}

sys_table sys_tab;

bool job_privileged(const job_rec* j) {
    if (!j) return false;
    if (j->ucivol == 1 || (j->flags & JF_PRIV)) return true;
    int g = (j->ucivol >> 5) & 31, u = j->ucivol & 31;
    if (u >= 1 && vg_tab[g] && vg_tab[g]->ucis[u - 1].pct_uci == u) return true;
    return j->curframe && j->curframe->rtnname[0] == '%';
}

}  // namespace zvk
