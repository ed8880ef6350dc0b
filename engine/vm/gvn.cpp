// Global references from M code: the compiled operand decoded into a gvp,
// extended-reference environments, and the global services installed into
// operand fetch, the commands, the intrinsic functions and error
// processing.
#include "engine/vm/vm.h"

#include <cstring>

#include "database/database.h"
#include "database/network.h"
#include "database/grepl.h"
#include "engine/commands/commands.h"
#include "base/errors.h"
#include "engine/levels/levels.h"
#include "engine/functions/functions.h"
#include "engine/job/job.h"
#include "engine/job/jobs.h"
#include "devices/io.h"
#include "engine/compiler/pcode.h"
#include "base/stringstack.h"

namespace zvk {

extern const uint16_t* pcodep;

ssvn_services ssvn_hook{};
int gvn_error_flush_count = 20;

namespace {

using namespace pcode;

// Bytes kept for a copy of the name in front of the record.
constexpr size_t kNameArea = 8;
// Routine names are significant to 8 characters.
constexpr uint16_t kRoutineSubMax = 8;

// ---- environments -------------------------------------------------------------

// The packed form of a three-character UCI or volume-group name, or 0 when
// a character lies outside the names' alphabet (codes 0x40-0x5F; small
// letters stand for capitals).  Packing keeps only 5 bits a character, so
// without this check "1AB" would silently name the UCI "QAB" and "   " no
// UCI at all.
uint16_t pack_name(const char* p) {
    char up[3];
    for (int i = 0; i < 3; ++i) {
        unsigned char c = static_cast<unsigned char>(p[i]);
        if (c >= 'a' && c <= 'z') c = static_cast<unsigned char>(c - 32);
        if (c < 0x40 || c > 0x5F) return 0;
        up[i] = char(c);
    }
    return name_pack(up);
}


// ---- the record -----------------------------------------------------------------

// Copies a string that lies in a variable's storage onto the string stack,
// so that evaluation later in the statement cannot change it.
void own_text(mval* v) {
    if (v->type != MV_STR || (v->flags & MF_STORE_MASK) != MF_STORE_DATA) return;
    char* copy = stap_push_bytes(v->str, v->len);
    v->str = copy;
    v->flags = uint8_t(v->flags & ~MF_STORE_MASK);
}

// Reads a counted name at pcodep: its length byte and characters, padded
// to an even length.
const char* counted_name(uint8_t* len) {
    const auto* b = reinterpret_cast<const char*>(pcodep);
    *len = static_cast<uint8_t>(b[0]);
    pcodep += (1u + *len + 1u) / 2;
    return b + 1;
}

// Copies a name into the area in front of the record (names are at most 8
// characters; a longer one from foreign code is cut).
const char* copy_name(char* area, const char* name, uint8_t* len) {
    if (*len > kNameArea) *len = uint8_t(kNameArea);
    std::memcpy(area, name, *len);
    return area;
}

void count_reference() {
    lvframe* f = cur_job->curframe;
    if (!f) return;
    lvframe* owner = f->rtnframe ? f->rtnframe : f;
    ++owner->profrefs;
}

// Fills the job's structured-system-variable descriptor: the name upper-
// cased, the id, the subscripts as (length, text) pairs.
void ssvn_fill(gvp* g) {
    uint8_t* s = cur_job->ssvn;
    if (!s) err_internal(9920);
    const mval* subs = gvp_subs(g);
    size_t total = 0;
    for (int i = 0; i < g->nsubs; ++i) {
        total += 1u + subs[i].len;
        if (total > kSsvnSubsMax) err_raise(err::SBSCR_5_13);
    }
    uint16_t count = g->nsubs;
    uint16_t id = g->code;
    std::memcpy(s + kSsvnCount, &count, 2);
    std::memcpy(s + kSsvnId, &id, 2);
    uint8_t n = g->namelen > 8 ? 8 : g->namelen;
    s[kSsvnNameLen] = n;
    for (uint8_t i = 0; i < n; ++i) {
        char c = g->name[i];
        s[kSsvnName + i] = uint8_t(c >= 'a' && c <= 'z' ? c - 32 : c);
    }
    s[kSsvnEnv] = g->extended ? 1 : 0;
    std::memcpy(s + kSsvnEnvSys, &g->sys, 2);
    std::memcpy(s + kSsvnEnvUci, &g->uci, 2);
    uint8_t* p = s + kSsvnSubs;
    for (int i = 0; i < g->nsubs; ++i) {
        *p++ = uint8_t(subs[i].len);
        if (subs[i].len) std::memcpy(p, subs[i].str, subs[i].len);
        p += subs[i].len;
    }
}

[[noreturn]] void ssvn_missing() { err_raise(err::UNDEF_4_29); }

// An object value replaced by its default value.
void object_value(mval* v) {
    if (v->type != MV_OBJ) return;
    if (!obj_default_value(v)) err_raise(err::UNDEF_4_32, 0);
    if (v->type == MV_OBJ || v->type == MV_NONE) err_raise(err::UNDEF_4_32, 0);
}

gvp* as_gvp(void* ref) { return static_cast<gvp*>(ref); }

}  // namespace

// ---- operand fetch -----------------------------------------------------------------

// The value of the global operand whose word has just been read.  The
// record is dropped from the string stack: a global's once its key is
// built (the descriptor holds all the fetch needs), so the value is
// copied from the block straight to where the record was; a structured
// system variable's once the value is read, a string pushed after it
// being moved down in its place.
void gvn_fetch(uint16_t w, mval* out) {
    char* mark = stap;
    gvp* g = gvp_fetch(w);
    gvn_build(g, GOP_FETCH);
    if (g->type != VGSSVN) {
        stap = mark;
        gbl_get(out);
        if (out->type == MV_STR && out->len == 0) out->str = mark;
        return;
    }
    if (!ssvn_hook.value) ssvn_missing();
    ssvn_hook.value(out);
    if (out->type == MV_STR && out->len && out->str >= mark && out->str < stap) {
        std::memmove(mark, out->str, out->len);
        out->str = mark;
        stap = mark + out->len;
        return;
    }
    if (out->type == MV_STR && out->len == 0) out->str = mark;
    stap = mark;
}

// ---- commands ------------------------------------------------------------------------

void* gvn_ref(uint16_t w) { return gvp_fetch(w); }

void gvn_store(void* ref, const mval* value) {
    gvp* g = as_gvp(ref);
    gvn_build(g, GOP_SET);
    mval v = *value;
    object_value(&v);
    if (g->type == VGSSVN) {
        if (!ssvn_hook.set) ssvn_missing();
        ssvn_hook.set(&v);
        return;
    }
    if (gbl_set(&v) && gbl_replicate_hook) gbl_replicate_hook(GOP_SET, &v);
}

bool gvn_get(void* ref, mval* out) {
    gvp* g = as_gvp(ref);
    gvn_build(g, GOP_SET);
    if (g->type == VGSSVN) {
        if (!ssvn_hook.get) ssvn_missing();
        ssvn_hook.get(out);
    } else {
        gbl_get(out);
    }
    return out->type != MV_NONE;
}

void gvn_kill(void* ref) {
    gvp* g = as_gvp(ref);
    gvn_build(g, GOP_KILL);
    if (g->type == VGSSVN) {
        if (!ssvn_hook.kill) ssvn_missing();
        ssvn_hook.kill();
        return;
    }
    if (gbl_kill() && gbl_replicate_hook) gbl_replicate_hook(GOP_KILL, nullptr);
}

namespace {

// ---- intrinsic functions ---------------------------------------------------------------

void* fn_ref(uint16_t w, int) { return gvp_fetch(w); }

int fn_data(void* ref) {
    gvp* g = as_gvp(ref);
    gvn_build(g, GOP_DATA);
    if (g->type == VGSSVN) {
        if (!ssvn_hook.data) ssvn_missing();
        return ssvn_hook.data();
    }
    return gbl_data();
}

void fn_get(void* ref, mval* out) {
    gvp* g = as_gvp(ref);
    gvn_build(g, GOP_GET);
    if (g->type == VGSSVN) {
        if (!ssvn_hook.get) ssvn_missing();
        ssvn_hook.get(out);
        return;
    }
    gbl_get(out);
}

// The reference text of the current descriptor: the environment is left
// out for a reference that was a plain one.
void current_text(mval* out, uint8_t refkind) { gbl_reftext(out, refkind == 2 ? 2 : 0); }

// code: 4 $NEXT, 5 $ORDER, 6 $ZNEXT, 7 $QUERY; dir 1 or -1.
void fn_order(void* ref, int code, int dir, mval* out) {
    if (code < GOP_NEXT || code > GOP_QUERY) err_internal(3503, long(code));
    gvp* g = as_gvp(ref);
    gvn_build(g, code);
    if (g->type == VGSSVN) {
        if (!ssvn_hook.walk) ssvn_missing();
        ssvn_hook.walk(out, code, dir);
        return;
    }
    naked_ind* d = gref_cur();
    d->flags = uint8_t(d->flags & ~NF_NEXTKEY);
    if (code == GOP_NEXT || code == GOP_ORDER) {
        if (dir < 0) gbl_orderrev(out, code);
        else gbl_order(out, code);
        return;
    }
    uint8_t kind = d->refkind;
    int end = dir < 0 ? gbl_queryrev() : gbl_query();
    d->flags = uint8_t(d->flags & ~NF_NEXTKEY);
    if (end) {
        if (code == GOP_QUERY1) out->set_int(-1);
        else out->set_str(stap, 0, MF_STORE_STAP);
        return;
    }
    current_text(out, kind);
}

// $NAME of a naked reference: the reference completed from the naked
// indicator.
void fn_naked_text(uint16_t w, mval* out) {
    gvp* g = gvp_fetch(w);
    if (g->type == VGSSVN) {
        gvn_build(g, GOP_FETCH);
        if (!ssvn_hook.reftext) ssvn_missing();
        ssvn_hook.reftext(out);
        return;
    }
    gvn_build(g, GOP_FETCH);
    current_text(out, gref_cur()->refkind);
}

}  // namespace

gvp* zbn_indirect(uint16_t w) {
    const uint16_t* code = ind_name_code(w);
    const uint16_t* back = pcodep;
    pcodep = code;
    uint16_t head = *pcodep++;
    gvp* g = word_kind(head) == K_GLOBAL ? gvp_fetch(head) : nullptr;
    pcodep = back;
    return g;
}

namespace {

// Empties the update path without releasing its blocks: the last resort
// when releasing them failed.
void path_forget() {
    if (!cur_job) return;
    cur_job->updpath[0] = cur_job->updpath[2];
    cur_job->updpath[1] = nullptr;
}

}  // namespace

// A SET or KILL whose global names a replication set repeats itself on
// the set's members (database/grepl.h).
void (*gbl_replicate_hook)(int op, const mval* value) = gbl_replicate;

// ---- decoding ---------------------------------------------------------------------------

int xref_parse(uint16_t env[2]) {
    uint16_t sys = 0, uci = 0;
    bool have_vol = false;
    mval e;
    opnd_str(&e);
    const char* p = e.str;
    size_t n = e.len;
    if (n == 3) {
        uci = pack_name(p);
        if (!uci) err_raise(err::NOUCI_4_9);
    } else if (n > 3 && p[3] == ',') {
        if (n == 4) err_raise(err::NOUCI_4_9);
        if (n != 7) err_raise(err::NOSYS_4_13);
        uci = pack_name(p);
        if (!uci) err_raise(err::NOUCI_4_9);
        sys = pack_name(p + 4);
        if (!sys) err_raise(err::NOSYS_4_13);
        have_vol = true;
    } else if (n != 0) {
        // A named environment: the list of named environments is empty.
        err_raise(err::NOUCI_4_9);
    }
    if ((*pcodep & 0xFFu) == V_GLOBAL_ENV2) {
        ++pcodep;
        mval v;
        opnd_str(&v);
        if (have_vol) err_raise(err::NOSYS_4_13);
        if (v.len == 3) {
            sys = pack_name(v.str);
            if (!sys) err_raise(err::NOSYS_4_13);
        } else if (v.len != 0) {
            err_raise(err::NOSYS_4_13);
        }
    }
    if (!sys && !uci) {
        env[0] = 0;
        env[1] = cur_job->ucivol;
        return 0;
    }
    env[0] = sys;
    env[1] = uci;
    return 1;
}

gvp* gvp_fetch(uint16_t w) {
    if (!db_reachable()) {
        // No database: the reference is evaluated, then refused before
        // anything is read or changed.
        gvn_walk(w);
        err_raise(err::NODEV_7_37);
    }
    const unsigned nsubs = w >> 8;
    stap_align8();
    char* area = stap_push(kNameArea + sizeof(gvp) + nsubs * sizeof(mval));
    auto* g = reinterpret_cast<gvp*>(area + kNameArea);
    std::memset(g, 0, sizeof *g);
    g->nsubs = uint8_t(nsubs);
    g->uci = cur_job->ucivol;
    unsigned form = w & 15u;
    if (form == (V_GLOBAL_EXT & 15u)) {
        uint16_t env[2];
        g->extended = uint8_t(xref_parse(env));
        g->sys = env[0];
        g->uci = env[1];
        uint16_t proper = *pcodep++;
        form = proper & 15u;
        if (word_kind(proper) != K_GLOBAL || form == (V_GLOBAL_EXT & 15u)) err_raise(err::SYNTX_2_12);
    }
    uint8_t len = 0;
    switch (form) {
    case V_GLOBAL_NAKED & 15u:
        g->type = VGNAKED;
        break;
    case V_GLOBAL & 15u:
        g->type = VGCHARS;
        g->name = counted_name(&len);
        g->namelen = len;
        break;
    case V_GLOBAL_COPY & 15u: {
        g->type = VGCHARS;
        const char* name = counted_name(&len);
        g->name = copy_name(area, name, &len);
        g->namelen = len;
        break;
    }
    case V_GLOBAL_BLANK & 15u:
        // The compiler writes no environment before "^ "; code that does
        // would name a UCI that was never resolved.
        if (g->extended) err_raise(err::SYNTX_2_5);
        g->type = VGRTN;
        break;
    case V_SSVN & 15u: {
        g->type = VGSSVN;
        const char* name = counted_name(&len);
        g->name = copy_name(area, name, &len);
        g->namelen = len;
        g->code = ssvn_hook.lookup ? ssvn_hook.lookup(g->name, len) : 255;
        break;
    }
    default:
        err_raise(err::SYNTX_2_5);
    }
    mval* subs = gvp_subs(g);
    // A global's integer subscripts stay integers; the routine directory
    // and structured system variables take texts.
    const bool texts = g->type == VGRTN || g->type == VGSSVN;
    for (unsigned i = 0; i < nsubs; ++i) {
        if (texts) opnd_str(&subs[i]);
        else opnd_subscript(&subs[i]);
        if (g->type == VGRTN && subs[i].len > kRoutineSubMax) subs[i].len = kRoutineSubMax;
        own_text(&subs[i]);
    }
    return g;
}

void gvn_build(gvp* g, int op) {
    if (g->type == VGSSVN) {
        ssvn_fill(g);
        return;
    }
    count_reference();
    gref_build(g, op);
    if (prof_cell) prof_count(cur_job->curnaked, 1);
}

// ---- error processing ----------------------------------------------------------------------

void gvn_db_release(bool nested) {
    if (!cur_job) return;
    // A nested error may come from the release itself: whatever cannot be
    // released is forgotten rather than retried for ever.  Blocks left held
    // would stay busy for every later global operation, so they are
    // released in the nested case too.
    try {
        if (!nested) path_release();
        blk_relheld();
    } catch (...) {
        path_forget();
    }
    if (nested || buf_deferred_writes()) return;
    try {
        buf_flush(gvn_error_flush_count);
    } catch (...) {
        // A buffer that cannot be written stays modified; the next write-
        // back or the flush at HALT reports it.
    }
}

// ---- installation ------------------------------------------------------------------------------

void gvn_init() {
    fn_globals.ref = fn_ref;
    fn_globals.data = fn_data;
    fn_globals.get = fn_get;
    fn_globals.order = fn_order;
    fn_globals.naked_text = fn_naked_text;
    gvn_db_services();
}

void gvn_db_services() {
    db_svc.suspend_pause = [] {
        jsleep(0, 5000, 24);
        intr_raise();
    };
    db_svc.clock = horolog_current;
    db_svc.console_text = [](const char* text, size_t len) {
        if (cur_job && cur_job->curdevrec) io_wtext(text, len);
    };
    db_svc.deferred_word = &sys_flags;   // bit 4: deferred writes
    db_svc.deferred_bit = 0x10;
    db_svc.raise = gvn_db_raise;
    // The network's waits look for Ctrl-C between their slices.
    net_svc.check_interrupt = [] {
        if (intr_pending.load(std::memory_order_acquire)) intr_raise();
    };
}

}  // namespace zvk
