// Run-time handlers of WRITE, READ, HALT, HANG, QUIT and ZTRAP.
#include "engine/commands/commands.h"

#include <cstring>

#include "engine/compiler/compiler.h"
#include "base/perfcount.h"

#include "database/network.h"
#include "devices/io.h"
#include "base/errors.h"
#include "engine/levels/levels.h"
#include "engine/vm/vm.h"
#include "engine/job/job.h"
#include "engine/locals/locals.h"
#include "engine/routines/routine.h"
#include "engine/compiler/pcode.h"
#include "engine/job/jobs.h"
#include "base/stringstack.h"
#include "base/values.h"

namespace zvk {


namespace {

using namespace pcode;

// Performance counter of argument indirections.
constexpr int PERF_ARG_INDIRECT = 214;

// ---- READ into a variable ------------------------------------------------------

struct read_target {
    enum { LOCAL, GLOBAL } kind;
    varref* ref;
    void* gref;
};

// Decodes the target operand: a local, a global, or a name indirection that
// names either.
read_target read_target_fetch() {
    uint16_t w = *pcodep++;
    switch ((w >> 4) & 15u) {
    case K_LOCAL:
        return {read_target::LOCAL, varref_fetch(), nullptr};
    case K_GLOBAL:
        return {read_target::GLOBAL, nullptr, gvn_ref(w)};
    case K_NAME_IND:
        // Indirect READ targets come with the indirection service.
        {
            mval text;
            opnd_str(&text);
        }
        err_raise(err::INDER_2_10);
    default:
        err_raise(err::SYNTX_2_4);
    }
}

void read_into(uint16_t flags) {
    read_target target = read_target_fetch();
    mval v;
    v.set_str(nullptr, 0xFFFF);
    if (flags & RD_LENGTH) {
        int32_t n = opnd_int();
        if (n < 1 || uint32_t(n) > cur_job->maxstr - 4) err_raise(err::SYNTX_5_24);
        v.len = uint16_t(n > 0xFFFE ? 0xFFFE : n);
    } else if (flags & RD_STAR) {
        v.len = 0;
    }
    int timeout = -1;
    if (flags & RD_TIMEOUT) {
        int32_t t = opnd_int();
        timeout = t < 0 ? 0 : t;
    }
    io_read(&v, timeout);
    intr_raise();
    if (target.kind == read_target::LOCAL) {
        dv_store(lvn_lookup(1, target.ref), &v);
        return;
    }
    gvn_store(target.gref, &v);
}

// ---- WRITE /control ---------------------------------------------------------------

// 0xE000, the control code, a byte with the sum of the name's characters,
// a byte with the number of parameters plus one (0 without parentheses), a
// byte with the name length, the name (padded to even), the parameters.
void write_control() {
    const uint16_t number = *pcodep++;
    const unsigned char* b = reinterpret_cast<const unsigned char*>(pcodep);
    unsigned nparams = b[1] ? b[1] - 1u : 0u;
    unsigned len = b[2];
    const char* name = reinterpret_cast<const char*>(b + 3);
    pcodep += (3 + len + 1) / 2;
    if (number == 0xFFFF) err_raise(err::SYNTX_2_12);
    stap_align8();
    mval* params = reinterpret_cast<mval*>(stap_push(sizeof(mval) * (nparams ? nparams : 1)));
    for (unsigned i = 0; i < nparams; ++i) opnd_val(&params[i]);
    io_wmnem(number, b[0], name, len, params, int(nparams));
}

// ZTRAP's operands are compiled as any value: a string literal among them
// is taken by its integer interpretation.
int32_t value_int() {
    mval v;
    opnd_val(&v);
    val_to_int(&v);
    return v.u.i;
}

}  // namespace

// One argument per call: format words of four 4-bit items each, taken from
// the top nibble down.
int cmd_read_write(uint16_t) {
    // A "/" that named no control compiles to an empty item word: nothing
    // to do, and the argument ends with it.
    if (*pcodep == W_EMPTY_ARG) {
        ++pcodep;
        return LR_CONTINUE;
    }
    for (;;) {
        uint16_t fw = *pcodep++;
        for (int k = 0; k < 4; ++k) {
            unsigned item = fw >> 12;
            uint16_t flags = uint16_t(fw & 7u);
            fw = uint16_t(fw << 4);
            switch (item) {
            case FI_END:
                return LR_CONTINUE;
            case FI_NEWLINE:
                io_wnl();
                break;
            case FI_FORMFEED:
                io_wff();
                break;
            case FI_TAB:
                io_wtab(opnd_int());
                return LR_CONTINUE;
            case FI_EXPR: {
                mval s;
                opnd_str(&s);
                io_wstr(&s);
                return LR_CONTINUE;
            }
            case FI_CHAR:
                io_wchar(opnd_int());
                return LR_CONTINUE;
            case FI_READ:
                read_into(flags);
                return LR_CONTINUE;
            case FI_PROMPT:
                io_rdprep();
                break;
            case FI_CONTROL:
                write_control();
                break;
            case FI_ALL:
                dump_locals_short();
                break;
            default:
                break;   // items 8-13 do nothing
            }
        }
    }
}

// Argument indirection: "@" and an expression as a whole argument.  The
// text is compiled as the argument list of the command whose code the word
// carries and run at once, above the level base, so that the code outlives
// the commands it runs.
int cmd_argind(uint16_t w) {
    char here;
    job_rec* j = cur_job;
    if (j->cstack_limit && &here < j->cstack_limit) err_raise(err::STKOV_6_6);
    perf_count(PERF_ARG_INDIRECT);
    unsigned code = w >> 10;
    if (code == C_ZCMD_OLD) err_raise(err::PLDER_6_7);
    stap = stap_level_base;
    mval text;
    opnd_str(&text);
    // Under the debugger the trace line starts "\n\r" and an empty text is
    // the debug executor's <INDER>.
    const bool debugging = dbg_present();
    if (j->dumpmode) {
        static const char kHead[] = "\r\nArg Indirect: \"";
        static const char kDebugHead[] = "\n\rArg Indirect: \"";
        lvl_trace(debugging ? kDebugHead : kHead, sizeof kHead - 1);
        lvl_trace(text.str, text.len);
        lvl_trace("\"", 1);
    }
    if (text.len == 0) err_raise(debugging ? err::INDER_5_8 : err::INDER_2_10);
    struct BaseGuard {
        char* base = stap_level_base;
        bool keep = false;
        ~BaseGuard() {
            if (!keep) stap_level_base = base;
        }
    } guard;
    const uint16_t* resume = pcodep;
    stap_align8();
    char* out = stap;
    char* end = cmp_args_text(int(code), text.str, text.len, out, stap_limit);
    stap = end;
    stap_align8();
    stap_level_base = stap;
    pcodep = reinterpret_cast<const uint16_t*>(out);
    int r = exec_line();
    pcodep = resume;
    if (r == LR_GOTO) guard.keep = true;
    return r == LR_INDIRECT_END ? LR_CONTINUE : r;
}

// HALT becomes the job halt through error processing; it is never shown.
// Updates sent through mounted groups without waiting are flushed first,
// so that their failure is raised while the job can still see it.
int cmd_halt(uint16_t) {
    net_flush(-1);
    err_raise(err::BKERR_6_2);
}

// HANG n waits whole seconds; HANG without argument (a 0 word) is HALT.
int cmd_hang(uint16_t) {
    if (*pcodep == 0) {
        ++pcodep;
        return cmd_halt(0);
    }
    int32_t seconds = opnd_int();
    if (seconds >= 1) jhang(seconds);
    return LR_CONTINUE;
}

void quit_value_keep(mval* r) {
    if (r->type == MV_OBJ && r->len == 0 && r->str && lv_services.obj_addref) {
        // An object borrowed from a variable of the level gets a
        // reference of its own: the level's end may release the variable's.
        lv_services.obj_addref(r->str);
        r->len = 1;
    }
    if (r->type == MV_STR && (r->flags & MF_STORE_MASK) != 0) {
        // The value must outlive the level: its text goes on the string
        // stack of the caller's command.
        char* copy = stap_push(r->len);
        if (r->len) std::memcpy(copy, r->str, r->len);
        r->str = copy;
        r->flags = uint8_t(r->flags & ~MF_STORE_MASK);
    }
}

int cmd_quit(uint16_t) {
    uint16_t has_value = *pcodep++;
    job_rec* j = cur_job;
    lvframe* f = j->curframe;
    // Whether the innermost FOR runs in this level (for_in_level), tested
    // here: most QUITs end a level that runs no FOR of its own.
    const for_rec* fr = j->forstack;
    bool in_for = fr && fr->frame == f;
    // The open transaction's level when it was started at this level.
    int tp_level = j->tp ? tp_quit_level() : 0;
    if (has_value) {
        if (in_for) err_raise(err::DPARM_4_18);
        if (tp_level) err_raise(err::TXPER_5_26, tp_level);
        if (!f || !f->xresult) err_raise(err::DPARM_4_19);
        mval* r = f->xresult;
        opnd_valobj(r);
        quit_value_keep(r);
        return LR_LEVEL_END;
    }
    if (in_for) return LR_LEVEL_END;
    if (f && f->xresult) err_raise(err::DPARM_4_20);
    if (tp_level) err_raise(err::TXPER_5_26, tp_level);
    return LR_LEVEL_END;
}

// ZTRAP: 0 the text "TRAP"; 1 a value of at most 20 characters; 2 and 3 a
// class and a code (and an extra value) raised as they are.
int cmd_ztrap(uint16_t) {
    uint16_t form = *pcodep++;
    const char* text = "TRAP";
    size_t len = 4;
    switch (form) {
    case 0:
        break;
    case 1: {
        mval v;
        opnd_val(&v);
        val_to_str(&v);
        text = v.str;
        len = v.len > 20 ? 20 : v.len;
        break;
    }
    case 2: {
        int32_t cls = value_int();
        int32_t code = value_int();
        err_raise_coded(cls, code, -1);
    }
    case 3: {
        int32_t cls = value_int();
        int32_t code = value_int();
        int32_t extra = value_int();
        err_raise_coded(cls, code, extra);
    }
    default:
        err_raise(err::SYNTX_2_2);
    }
    ze_append(false, "<Z", 2);
    ze_append(true, text, len);
    ze_append(true, ">", 1);
    err_raise(err::ZTRAP_6_17);
}

}  // namespace zvk
