// Structured system variables (^$NAME): each operation on one becomes a
// DO of an action label in a system M routine, with the subscripts as $1
// to $n of the called code and the operands as actual parameters.
#include "engine/levels/levels.h"
#include "engine/levels/ssvn_window.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "base/errors.h"
#include "base/stringstack.h"
#include "base/values.h"
#include "database/database.h"
#include "database/volume.h"
#include "devices/io.h"
#include "engine/commands/commands.h"
#include "engine/job/job.h"
#include "engine/routines/routine.h"
#include "engine/vm/vm.h"

namespace zvk {

namespace {

// The built-in names: a name matches a row when its length lies within the
// row's bounds and it equals the start of the row's name (letter case
// ignored).  DEVICE comes before DISPLAY, so ^$D is ^$DEVICE.
struct ssvn_row {
    uint8_t id;
    const char* name;
    uint8_t minlen;
    uint8_t maxlen;
};
constexpr ssvn_row kNames[] = {
    {SSVN_DEVICE, "DEVICE", 1, 6},    {SSVN_DISPLAY, "DISPLAY", 2, 7}, {SSVN_EVENT, "EVENT", 1, 5},
    {SSVN_WINDOW, "WINDOW", 1, 6},    {SSVN_GLOBAL, "GLOBAL", 1, 6},   {SSVN_JOB, "JOB", 1, 3},
    {SSVN_LOCK, "LOCK", 1, 4},        {SSVN_ROUTINE, "ROUTINE", 1, 7}, {SSVN_CHARACTER, "CHARACTER", 1, 8},
    {SSVN_SYSTEM, "SYSTEM", 1, 6},
};
// The routine of each id.
constexpr const char* kRoutines[SSVN_BUILTIN] = {"%mSSVN7", "%mSSVN6", "%mSSVN5", "%mSSVN0", "%mSSVN1",
                                                 "%mSSVN2", "%mSSVN3", "%mSSVN4", "%mSSVN8", "%mSSVN9"};

// A job's argument area holds a count and nine values.
constexpr unsigned kMaxSubs = 9;

char upper(char c) { return c >= 'a' && c <= 'z' ? char(c - 32) : c; }

const uint8_t* descriptor() {
    const uint8_t* d = cur_job->ssvn;
    if (!d) err_internal(9920);
    return d;
}

uint16_t desc_word(size_t at) {
    uint16_t w;
    std::memcpy(&w, descriptor() + at, 2);
    return w;
}

// The routine of the variable the descriptor names.
size_t desc_routine(char* out) {
    const uint8_t* d = descriptor();
    return ssvn_routine(reinterpret_cast<const char*>(d + kSsvnName), d[kSsvnNameLen], desc_word(kSsvnId), out);
}

bool window_id() { return window_ssvn(desc_word(kSsvnId)); }

// ---- engine tables for the routines of ^$DEVICE, ^$LOCK and ^$ROUTINE --------
//
// These variables describe tables that M cannot read: their routines get
// the table as a text, one more actual parameter after the action's own.

void put(const void* s, size_t n) { stap_push_bytes(s, n); }
void put_num(long v) {
    char t[24];
    int n = std::snprintf(t, sizeof t, "%ld", v);
    put(t, size_t(n));
}

// The devices there are: "number,class,$X,$Y" separated by ";".
void device_table() {
    bool first = true;
    for (int n = 1; n <= kDeviceCount; ++n) {
        const devrec* d = dev_get(n);
        if (!d) continue;
        if (!first) put(";", 1);
        first = false;
        put_num(n);
        put(",", 1);
        put_num(d->cls);
        put(",", 1);
        put_num(d->x);
        put(",", 1);
        put_num(d->y);
    }
}

// The routines stored in the job's UCI, in order, separated by ",".
void routine_table() {
    naked_kept kept;
    naked_keep(&kept);
    struct Back {
        naked_kept* k;
        ~Back() { naked_put_back(k); }
    } back{&kept};
    // The names are collected apart, then placed: each step of the walk
    // builds its record on the string stack.
    std::string names;
    char last[9] = "";
    size_t lastlen = 0;
    for (;;) {
        StapMark mark;
        stap_align8();
        auto* g = reinterpret_cast<gvp*>(stap_push(sizeof(gvp) + sizeof(mval)));
        std::memset(static_cast<void*>(g), 0, sizeof *g);
        g->type = VGRTN;
        g->nsubs = 1;
        g->uci = cur_job->ucivol;
        gvp_subs(g)[0].set_str(last, uint16_t(lastlen), MF_STORE_DATA);
        gvn_build(g, GOP_ORDER);
        mval next;
        gbl_order(&next, GOP_ORDER);
        if (next.type != MV_STR || next.len == 0 || next.len > 8) break;
        if (!names.empty()) names += ',';
        names.append(next.str, next.len);
        std::memcpy(last, next.str, next.len);
        lastlen = next.len;
    }
    put(names.data(), names.size());
}

// The table text of the descriptor's variable, or false when it has none.
bool table_param(mval* out) {
    const uint16_t id = desc_word(kSsvnId);
    if (id != SSVN_DEVICE && id != SSVN_LOCK && id != SSVN_ROUTINE) return false;
    char* start = stap;
    if (id == SSVN_DEVICE) device_table();
    else if (id == SSVN_LOCK) lock_table_text();
    else routine_table();
    size_t len = size_t(stap - start);
    if (len > 0xFFFF) err_raise(err::STKOV_6_5);
    out->set_str(start, uint16_t(len), MF_STORE_STAP);
    return true;
}

// ^$GLOBAL with an environment: its routine gets the prefix of the
// environment's global names, ^|"UCI","VOL"|, one more actual parameter
// after the action's own, and reads the names through it, so that a
// volume group of another system is walked by that system.
bool env_param(mval* out) {
    const uint8_t* d = descriptor();
    if (desc_word(kSsvnId) != SSVN_GLOBAL || !d[kSsvnEnv]) return false;
    uint16_t sys, uci;
    std::memcpy(&sys, d + kSsvnEnvSys, 2);
    std::memcpy(&uci, d + kSsvnEnvUci, 2);
    char t[16];
    size_t n = 0;
    t[n++] = '^';
    t[n++] = '|';
    t[n++] = '"';
    if (uci) {
        name_unpack(uci, t + n);
        n += 3;
    }
    t[n++] = '"';
    if (sys) {
        t[n++] = ',';
        t[n++] = '"';
        name_unpack(sys, t + n);
        n += 3;
        t[n++] = '"';
    }
    t[n++] = '|';
    out->set_str(stap_push_bytes(t, n), uint16_t(n), MF_STORE_STAP);
    return true;
}

// Runs an action of the variable the descriptor names.
void call_action(mval* result, const char* action, unsigned nparams, const mval* params) {
    if (window_id()) err_raise(err::UNDEF_4_29);
    // Only ^$GLOBAL is served for another environment; the others describe
    // this job's own system and UCI, and would answer for the wrong place.
    if (descriptor()[kSsvnEnv] && desc_word(kSsvnId) != SSVN_GLOBAL) err_raise(err::SYNTX_2_5);
    mval all[2];
    for (unsigned i = 0; i < nparams; ++i) all[i] = params[i];
    if (table_param(&all[nparams]) || env_param(&all[nparams])) ++nparams;
    ssvn_call(result, action, std::strlen(action), nparams, all);
}

// The numeric value of an action's result, cut to an integer.
long whole(const mval& v) {
    mval n = v;
    if (n.type == MV_STR) {
        str_to_num(&v, &n);
    }
    if (n.type == MV_DEC) return long(dec_to_int(&n.u.r));
    if (n.type == MV_INT) return long(n.u.i);
    err_raise(err::SYNTX_5_12);
}

// ---- the services installed into global operations ---------------------------

int op_data() {
    if (window_id()) return window_data();
    StapMark mark;
    mval r;
    call_action(&r, "DATA", 0, nullptr);
    long d = whole(r);
    if (d != 0 && d != 1 && d != 10 && d != 11) err_raise(err::SYNTX_5_12, d);
    return int(d);
}

// $GET and the commands' reading of a node.  A variable of an
// installation's own routine answers with its GET action alone: its DATA
// need not agree with it, nor exist.  The system's own routines answer
// DATA for every node, so one of their nodes without a value gives type 7
// (no value) and $GET's default applies.
void op_get(mval* out) {
    if (window_id()) return window_get(out);
    if (desc_word(kSsvnId) < SSVN_BUILTIN && !(op_data() & 1)) {
        out->set_none();
        return;
    }
    call_action(out, "GET", 0, nullptr);
}

void op_value(mval* out) {
    if (window_id()) return window_value(out);
    call_action(out, "VALUE", 0, nullptr);
}

void op_set(const mval* value) {
    if (window_id()) return window_set(value);
    call_action(nullptr, "SET", 1, value);
}

void op_kill() {
    if (window_id()) return window_kill();
    call_action(nullptr, "KILL", 0, nullptr);
}

// kind 4 $NEXT, 5 $ORDER, 6 and 7 the $QUERY forms.
void op_walk(mval* out, int kind, int dir) {
    if (window_id()) return window_walk(out, kind, dir);
    mval d;
    d.set_int(dir < 0 ? -1 : 1);
    const char* action = kind == 4 ? "NEXT" : kind == 5 ? "ORDER" : "QUERY";
    call_action(out, action, 1, &d);
}

}  // namespace

uint8_t ssvn_lookup(const char* name, size_t len) {
    if (len == 0) return SSVN_OTHER;
    for (const ssvn_row& r : kNames) {
        if (len < r.minlen || len > r.maxlen) continue;
        size_t i = 0;
        while (i < len && upper(name[i]) == r.name[i]) ++i;
        if (i == len) return r.id;
    }
    return SSVN_OTHER;
}

size_t ssvn_routine(const char* name, size_t len, uint16_t id, char* out) {
    if (id < SSVN_BUILTIN) {
        size_t n = std::strlen(kRoutines[id]);
        std::memcpy(out, kRoutines[id], n);
        return n;
    }
    if (len > 0 && name[0] == '%') {
        if (len > 8) len = 8;
        std::memcpy(out, name, len);
        return len;
    }
    if (len > 7) len = 7;
    out[0] = '%';
    std::memcpy(out + 1, name, len);
    return len + 1;
}

void ssvn_call(mval* result, const char* action, size_t alen, unsigned nparams, const mval* params) {
    job_rec* j = cur_job;
    cstack_check();
    const uint8_t* d = descriptor();
    const uint16_t count = desc_word(kSsvnCount);
    if (count > kMaxSubs) err_raise(err::DPARM_4_23, long(count));
    char routine[8];
    const size_t rlen = desc_routine(routine);
    // A routine or action label that is not there: the variable has no
    // such operation.
    if (rtn_entry_absent(action, alen, routine, rlen)) err_raise(err::UNDEF_4_29);

    // The subscripts become $1...$n of the called code.  Their texts are
    // copied here, for the call's duration: the action may name another
    // structured variable, which refills the descriptor.
    alignas(8) char area_bytes[kArgAreaBytes];
    char texts[kSsvnSubsMax];
    auto* area = reinterpret_cast<parmtab*>(area_bytes);
    std::memset(area, 0, kArgAreaBytes);
    area->count = count;
    const uint8_t* p = d + kSsvnSubs;
    size_t used = 0;
    for (unsigned i = 0; i < count; ++i) {
        const uint8_t n = *p++;
        if (used + n > sizeof texts) err_raise(err::SBSCR_5_13);
        std::memcpy(texts + used, p, n);
        area->args()[i].set_str(texts + used, n, MF_STORE_DATA);
        used += n;
        p += n;
    }
    // Without operands no actual list is given, so that an action label
    // may have no formal list (KILL) or an empty one (DATA()).
    parmtab* table = nparams ? setup_parmtab(nparams) : nullptr;
    for (unsigned i = 0; i < nparams; ++i) table->args()[i] = params[i];

    // The called level gets back the caller's argument area, engine-call
    // flag and UCI word, and its current global reference, when it ends.
    CalledLevelSaves back(j, area, true);
    // The routines are "%" routines, found from every UCI; the job's UCI
    // stays the caller's, so that ^$GLOBAL and ^$JOB describe it.
    if (!(j->errstate & ES_SHELL_CALL)) j->ucisave = j->ucivol;
    j->flags = uint16_t(j->flags | JF_ENGINE_CALL);
    domumps(result, action, alen, routine, rlen, table);
}

void ssvn_reftext(mval* out) {
    const uint8_t* d = descriptor();
    const uint16_t count = desc_word(kSsvnCount);
    char* start = stap;
    auto put = [](const void* s, size_t n) { stap_push_bytes(s, n); };
    put("^$", 2);
    put(d + kSsvnName, d[kSsvnNameLen]);
    const uint8_t* p = d + kSsvnSubs;
    for (unsigned i = 0; i < count; ++i) {
        put(i ? "," : "(", 1);
        const uint8_t n = *p++;
        put("\"", 1);
        for (uint8_t k = 0; k < n; ++k) {
            put(p + k, 1);
            if (p[k] == '"') put("\"", 1);
        }
        put("\"", 1);
        p += n;
    }
    if (count) put(")", 1);
    size_t len = size_t(stap - start);
    if (len > 0xFFFF) err_raise(err::STKOV_6_5);
    out->set_str(start, uint16_t(len), MF_STORE_STAP);
}

bool ssvn_window(const gvp* g) { return g->code <= SSVN_WINDOW; }

void ssvn_merge_out(const char* target, size_t len) {
    mval t;
    t.set_str(stap_push_bytes(target, len), uint16_t(len), MF_STORE_STAP);
    call_action(nullptr, "MERGEOUT", 1, &t);
}

void ssvn_merge_in(const char* source, size_t len) {
    mval s;
    s.set_str(stap_push_bytes(source, len), uint16_t(len), MF_STORE_STAP);
    call_action(nullptr, "MERGEIN", 1, &s);
}

void ssvn_init() {
    ssvn_hook.lookup = ssvn_lookup;
    ssvn_hook.data = op_data;
    ssvn_hook.get = op_get;
    ssvn_hook.value = op_value;
    ssvn_hook.set = op_set;
    ssvn_hook.kill = op_kill;
    ssvn_hook.walk = op_walk;
    ssvn_hook.reftext = ssvn_reftext;
}

}  // namespace zvk
