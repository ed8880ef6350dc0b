// Indirection and XECUTE.
#include "engine/levels/levels.h"

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "engine/commands/commands.h"
#include "engine/compiler/compiler.h"
#include "base/errors.h"
#include "engine/vm/vm.h"
#include "engine/functions/functions.h"
#include "engine/job/job.h"
#include "engine/locals/locals.h"
#include "base/memory.h"
#include "engine/compiler/pcode.h"
#include "engine/compiler/scanner.h"
#include "base/stringstack.h"

namespace zvk {

using namespace pcode;

int xecute_depth = 0;
icache* argind_cache = nullptr;
icache* xecute_cache = nullptr;

namespace {

// The compiled-local table that an XECUTE text gets, in bytes; its code
// follows it directly.
constexpr size_t kXecuteTable = CLVN_LINE_CAPACITY;
constexpr uint8_t kTagXecute = 1;
// Groups of subscript indirection that one reference may collect through
// indirection of indirection.
constexpr int kMaxGroups = 32;

// The compiled code of XECUTE texts that are literals in compiled code,
// kept by the literal's address, so that an XECUTE of a literal in a loop
// compiles its text once.  An entry serves only while the text at that
// address is still the one it was compiled from (direct-mode lines and
// replaced routines reuse addresses), in the same byte order.
//
// Beside the code, the name entries its last run bound its names to (its
// level's slot table as the code ended), so that the next run starts with
// them instead of looking every name up again, as a routine's kept slot
// table does: they are taken only by the same job, while no name entry
// has left the symbol table since (lvn_names_epoch: a NEW, a KILL of all
// names, the end of a level that restores NEWed names, a change of the
// job's set of variables all move it), and only from a run that ended in
// its own code (not by a GOTO) with no entry leaving meanwhile.  An entry
// found again then names the same variable, whichever routine or level
// runs the text: locals are the job's, not the routine's.
struct xlit_memo {
    const char* at = nullptr;
    bool swapped = false;
    std::string text;
    std::vector<char> code;   // the name table and the code after it, as compiled
    uint32_t gen = 0;         // raised whenever the memo takes another text
    std::vector<NAMESTE*> bound;
    uint64_t bound_epoch = 0;
    const job_rec* bound_job = nullptr;
};
constexpr size_t kXlitMemos = 64;
std::array<xlit_memo, kXlitMemos> xlit_memos;

xlit_memo& xlit_slot(const char* at) {
    const auto a = reinterpret_cast<uintptr_t>(at);
    return xlit_memos[(a ^ (a >> 7)) & (kXlitMemos - 1)];
}

bool job_swapped() { return (cur_job->errstate & ES_BYTE_SWAP) != 0; }

// `at` is only compared: the text is read from `text`, the command's copy.
xlit_memo* xlit_find(const char* at, const mval& text) {
    xlit_memo& m = xlit_slot(at);
    if (m.at != at || m.swapped != job_swapped() || m.text.size() != text.len ||
        std::memcmp(m.text.data(), text.str, text.len) != 0)
        return nullptr;
    return &m;
}

xlit_memo* xlit_keep(const char* at, const mval& text, const char* code, const char* end) {
    xlit_memo& m = xlit_slot(at);
    m.at = at;
    m.swapped = job_swapped();
    m.text.assign(text.str, text.len);
    m.code.assign(code, end);
    ++m.gen;
    m.bound.clear();
    m.bound_job = nullptr;
    return &m;
}

// The slot table of an XECUTE level of a memo's code: its memo's bound
// entries when they still hold, else empty.
void xlit_slots(const xlit_memo* m, NAMESTE** slots, uint16_t n) {
    if (n == 0) return;  // code that names no variable has no table
    if (m && m->bound_job == cur_job && m->bound_epoch == lvn_names_epoch && m->bound.size() == n) {
        std::memcpy(slots, m->bound.data(), sizeof(NAMESTE*) * n);
        return;
    }
    std::memset(slots, 0, sizeof(NAMESTE*) * n);
}

// What the run of a memo's code needs to leave its bindings in the memo
// (xecute_body reads it as the level begins).
struct xlit_run {
    xlit_memo* memo;
    uint32_t gen;
    uint64_t epoch;
    NAMESTE** slots;
    uint16_t n;
};
xlit_run* xlit_next_run = nullptr;

// After a run that ended in its own code: the slot table goes to the memo
// when no entry left the symbol table since the run began (every entry in
// it is then one the symbol table still holds) and the memo still holds
// the text.
void xlit_bind(const xlit_run& r, const lvframe* f) {
    if (lvn_names_epoch != r.epoch || r.memo->gen != r.gen || f->locptr != reinterpret_cast<void**>(r.slots))
        return;
    r.memo->bound.assign(r.slots, r.slots + r.n);
    r.memo->bound_epoch = r.epoch;
    r.memo->bound_job = cur_job;
}

void trace_text(const char* head, const mval& text, const char* tail) {
    if (!lvl_trace_on()) return;
    lvl_trace(head, std::strlen(head));
    lvl_trace(text.str, text.len);
    lvl_trace(tail, std::strlen(tail));
}

// A subscript-indirection header "@X@(subs)" after the operand just read:
// (n << 8) | 0x93, the count of the subscripts' words, the subscripts.
bool take_group(subs_group* g) {
    uint16_t w = *pcodep;
    if ((w & 0xFFu) != V_SUBS_IND) return false;
    g->count = w >> 8;
    g->words = pcodep[1];
    g->code = pcodep + 2;
    pcodep += 2 + g->words;
    return true;
}

// Restores pcodep when the scope ends, normally or by an error (moved with
// its routine block when a call in between re-linked the routine).
struct CodeBack {
    CodePos at;
    ~CodeBack() { pcodep = at.get(); }
};

// A text that begins with "@" names its text indirectly again: the rest
// is compiled as an operand (nothing may be left over) and evaluated,
// until a text without "@" comes.  A text that never ends so fills the
// string stack: (6,5) <STKOV>.
void text_chain(mval* text) {
    for (;;) {
        trace_text("\n\rName Indirect: \"", *text, "\"");
        if (text->len == 0) err_raise(err::INDER_5_8);
        if (text->str[0] != '@') return;
        stap_align8();
        char* out = stap;
        cmp_begin(out, stap_limit, nullptr, nullptr);
        cst.src = text->str + 1;
        cst.remain = int32_t(text->len - 1);
        int r = cmp_operand(EM_TEXT, true);
        if (r != 0) err_raise(err::INDER_2_10);
        if (cst.remain > 0) err_raise(err::INDER_5_9);
        stap = cst.out;
        CodeBack back{CodePos(pcodep)};
        pcodep = reinterpret_cast<const uint16_t*>(out);
        opnd_str(text);
    }
}

// The block of a variable's text: {u16 max, u16 len, text}.
size_t tag_offset(const char* blk) { return 4 + size_t(lv::str_len(blk)); }
size_t count_offset(const char* blk) { return (tag_offset(blk) + 2) & ~size_t(1); }

}  // namespace

// ---- name indirection ---------------------------------------------------------------

const uint16_t* subs_merge(const uint16_t* code, const uint16_t* end, const subs_group* groups, int ngroups) {
    unsigned added = 0;
    size_t extra = 0;
    for (int i = 0; i < ngroups; ++i) {
        added += groups[i].count;
        extra += groups[i].words;
    }
    uint16_t head = code[0];
    unsigned kind = word_kind(head);
    if (kind != K_LOCAL && kind != K_GLOBAL) err_raise(err::INDER_2_10);
    size_t body = size_t(end - code);
    bool letter = kind == K_LOCAL && (head & 15u) == 0;
    unsigned n = (letter ? 0 : head >> 8) + added;
    if (n > MAX_SUBSCRIPTS) err_raise(err::INDER_2_10);
    stap_align8();
    auto* out = reinterpret_cast<uint16_t*>(stap_push((body + 2 + extra) * 2));
    uint16_t* w = out;
    if (letter) {
        // A one-letter name has no subscript count: the named form.
        *w++ = uint16_t((n << 8) | V_LOCAL_NAMED);
        *w++ = uint16_t(((head >> 8) << 8) | 1u);
    } else {
        *w++ = uint16_t((n << 8) | (head & 0xFFu));
        std::memcpy(w, code + 1, (body - 1) * 2);
        w += body - 1;
    }
    // The innermost group (found last) comes first, the operand's own last.
    for (int i = ngroups; i-- > 0;) {
        std::memcpy(w, groups[i].code, groups[i].words * 2);
        w += groups[i].words;
    }
    *w++ = 0;
    stap = reinterpret_cast<char*>(w);
    return out;
}

const uint16_t* ind_name_code_flags(uint16_t, unsigned flags, bool merge) {
    cstack_check();
    mval text;
    opnd_str(&text);
    subs_group groups[kMaxGroups];
    int ngroups = 0;
    if (take_group(&groups[0])) ngroups = 1;
    CodePos resume(pcodep);
    for (;;) {
        trace_text("\n\rName Indirect: \"", text, "\"");
        if (text.len == 0) err_raise(err::INDER_5_8);
        stap_align8();
        char* out = stap;
        VarrefResult r = cmp_varref_text(flags, text.str, text.len, out, stap_limit, false);
        if (r.status == 1) err_raise(err::INDER_2_10);
        if (r.status == 2) err_raise(err::INDER_5_9);
        stap = r.end;
        const auto* code = reinterpret_cast<const uint16_t*>(out);
        if (text.str[0] != '@') {
            pcodep = resume.get();
            if (!merge || ngroups == 0) return code;
            return subs_merge(code, reinterpret_cast<const uint16_t*>(r.end), groups, ngroups);
        }
        // Indirection of indirection: the compiled operand gives the next
        // text, with the subscript indirection it carries.  Only a group
        // compiled from this text counts: the words past its code are
        // whatever an earlier compilation left on the string stack.
        const auto* code_end = reinterpret_cast<const uint16_t*>(r.end);
        pcodep = code;
        opnd_str(&text);
        subs_group g;
        if (pcodep < code_end && take_group(&g)) {
            if (ngroups == kMaxGroups) err_raise(err::INDER_2_10);
            groups[ngroups++] = g;
        }
    }
}

const uint16_t* ind_name_code(uint16_t word) { return ind_name_code_flags(word, (word >> 8) & 0xFFu, true); }

DV* name_ind_fetch(uint16_t word, mval* out, bool keep_object) {
    const uint16_t* code = ind_name_code(word);
    CodeBack back{CodePos(pcodep)};
    pcodep = code;
    uint16_t head = *pcodep;
    switch (word_kind(head)) {
    case K_LOCAL: {
        ++pcodep;
        varref* ref = varref_fetch();
        return lvn_lookup(0, ref);
    }
    case K_GLOBAL:
        // A structured system variable's node may be an object (a window's
        // hosted control): where the value may stay one, it does, as a
        // direct reference of the node gives it.
        if (keep_object) opnd_valobj(out);
        else opnd_str(out);
        return nullptr;
    default:
        err_raise(err::INDER_2_10);
    }
}

void name_check(mval* text) {
    const char* p = text->str;
    size_t n = text->len;
    bool ok = n > 0;
    if (ok && p[0] >= '0' && p[0] <= '9') {
        for (size_t i = 0; i < n && ok; ++i) ok = p[i] >= '0' && p[i] <= '9';
    } else if (ok) {
        auto letter = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); };
        ok = letter(p[0]) || p[0] == '%';
        for (size_t i = 1; i < n && ok; ++i) ok = letter(p[i]) || (p[i] >= '0' && p[i] <= '9');
    }
    if (!ok) err_raise(err::INDER_5_9);
    // A name longer than eight characters is left whole: the entry
    // reference refuses it (LINER for a label, NOPGM for a routine) rather
    // than running whatever its first eight characters name.
}

void name_indirect(int op, unsigned flags, ind_result* res, const void* extra) {
    if (op == NI_IS_NAME) {
        // The operand stands alone (a label or routine of an entry
        // reference).
        cstack_check();
        opnd_str(&res->value);
        text_chain(&res->value);
        name_check(&res->value);
        return;
    }
    if (op == NI_PATTERN) {
        // The operand is the pattern; the subject is in result->value.
        uint16_t pw = 0;
        ind_pattern_code(&pw);
        // The pattern operator matches its indirect patterns itself
        // (pat_match_word); nothing matches a subject here.
        err_raise(err::SYNTX_3_7);
    }
    uint16_t w = *pcodep++;
    bool merge = op != NI_KILL_NAME && op != NI_NEW;
    const uint16_t* code = ind_name_code_flags(w, flags, merge);
    CodeBack back{CodePos(pcodep)};
    pcodep = code;
    uint16_t head = *code;
    unsigned kind = word_kind(head);
    if (kind != K_LOCAL && kind != K_GLOBAL) err_raise(err::INDER_2_10);
    res->kind = int(kind);
    res->dv = nullptr;
    res->gref = nullptr;
    bool ssvn = (head & 0xFFu) == V_SSVN;
    switch (op) {
    case NI_ZBN:
    case NI_LOCK:
    case NI_NEW:
    case NI_NEW_EXCL:
    case NI_KILL_NAME:
        if (ssvn) err_raise(err::SYNTX_2_5);
        break;
    default:
        break;
    }
    if (op == NI_ZBN && kind == K_LOCAL) err_raise(err::SYNTX_4_6);
    if (op == NI_KILL_NAME || op == NI_NEW || op == NI_NEW_EXCL) {
        if (kind == K_GLOBAL) return;   // nothing for a global
        bool subscripted = (head & 15u) != 0 && (head >> 8) != 0;
        if (subscripted) err_raise(err::SYNTX_4_6);
    }
    switch (op) {
    case NI_TARGET:
    case NI_MERGE:
        ++pcodep;
        if (kind == K_LOCAL) {
            res->dv = lvn_lookup(1, varref_fetch());
        } else {
            res->gref = gvn_ref(head);
        }
        return;
    case NI_FETCH:
        if (kind == K_LOCAL) {
            ++pcodep;
            res->dv = lvn_lookup(0, varref_fetch());
        } else {
            opnd_str(&res->value);
        }
        return;
    case NI_DATA:
        ++pcodep;
        if (kind == K_LOCAL) {
            res->num = lvn_data(lvn_lookup(0, varref_fetch()));
        } else {
            void* g = fn_globals.ref ? fn_globals.ref(head, 10) : (gvn_walk(head), nullptr);
            res->num = g && fn_globals.data ? fn_globals.data(g) : 0;
        }
        return;
    case NI_GET:
        ++pcodep;
        if (kind == K_LOCAL) {
            res->dv = lvn_lookup(0, varref_fetch());
            res->num = dv_fetch(res->dv, &res->value) ? 1 : 0;
        } else {
            void* g = fn_globals.ref ? fn_globals.ref(head, 11) : (gvn_walk(head), nullptr);
            res->value.set_none();
            if (g && fn_globals.get) fn_globals.get(g, &res->value);
            res->num = res->value.type == MV_NONE ? 0 : 1;
        }
        return;
    case NI_NAME:
        name_text(&res->value);
        return;
    case NI_KILL:
        ind_kill();
        return;
    case NI_KILL_NAME:
        ind_kill_name();
        return;
    case NI_NEW:
        ind_new();
        return;
    case NI_NEW_EXCL:
        ind_new_excl(static_cast<newframe*>(const_cast<void*>(extra)));
        return;
    default:
        err_raise(err::INDER_2_10);
    }
}

// ---- pattern indirection ---------------------------------------------------------------

const uint16_t* ind_pattern_code(uint16_t* word) {
    cstack_check();
    mval text;
    opnd_str(&text);
    text_chain(&text);
    stap_align8();
    char* out = stap;
    char* end = nullptr;
    uint16_t pw = cmp_pattern_text(text.str, text.len, out, stap_limit, &end);
    if (pw == 0) err_raise(err::SYNTX_3_7);
    stap = end;
    *word = pw;
    return reinterpret_cast<const uint16_t*>(out);
}

// ---- name texts ------------------------------------------------------------------------------

void name_text(mval* out) { fn_name_text(out); }

size_t quote_text(char* dest, const mval* value) {
    size_t n = 0;
    for (size_t i = 0; i < value->len; ++i) {
        if (value->str[i] == '"') dest[n++] = '"';
        dest[n++] = value->str[i];
    }
    return n;
}

// ---- code behind a variable ---------------------------------------------------------------

bool dv_putcode(DV* var, const char* code, const char* end, uint8_t tag) {
    job_rec* j = cur_job;
    char* blk = var->dvstr;
    if (!blk || dv_type(var) != TYPESTR || !(var->dvflag & STRVALID)) return false;
    size_t bytes = size_t(end - code) & ~size_t(1);
    size_t need = count_offset(blk) + 2 + bytes;
    if (need + 8 > lv::str_max(blk)) {
        if (need + 8 > 0xFFFF || need + 8 > j->maxblock) return false;
        auto* nb = static_cast<char*>(lv::try_alloc(j, need + 8));
        if (!nb) return false;
        uint16_t len = lv::str_len(blk);
        lv::set_str_len(nb, len);
        std::memcpy(lv::str_text(nb), lv::str_text(blk), len);
        lv::release(j, blk, lv::str_max(blk));
        var->dvstr = nb;
        blk = nb;
    }
    blk[tag_offset(blk)] = char(tag);
    uint16_t words = uint16_t(bytes / 2);
    std::memcpy(blk + count_offset(blk), &words, 2);
    std::memcpy(blk + count_offset(blk) + 2, code, bytes);
    var->dvflag |= CMPVALID;
    return true;
}

char* dv_getcode(const DV* var, uint8_t tag, char* dest) {
    const char* blk = var->dvstr;
    if (!blk || !(var->dvflag & CMPVALID)) return nullptr;
    if (uint8_t(blk[tag_offset(blk)]) != tag) return nullptr;
    uint16_t words;
    std::memcpy(&words, blk + count_offset(blk), 2);
    size_t bytes = size_t(words) * 2;
    if (count_offset(blk) + 2 + bytes > lv::str_max(blk)) return nullptr;
    if (dest < stap_limit && size_t(stap_limit - dest) < bytes) err_raise(err::STKOV_6_5);
    std::memcpy(dest, blk + count_offset(blk) + 2, bytes);
    return dest + bytes;
}

// ---- compile caches --------------------------------------------------------------------------

icache* icache_create(uint32_t maximum, uint16_t mask) {
    size_t buckets = size_t(mask) + 1;
    size_t bytes = offsetof(icache, buckets) + buckets * sizeof(icache_entry*);
    auto* c = static_cast<icache*>(sysmem_alloc(cur_job, bytes));
    if (!c) return nullptr;
    std::memset(c, 0, bytes);
    c->maximum = maximum;
    c->mask = mask;
    return c;
}

void icache_free(icache* c) {
    if (!c) return;
    for (size_t b = 0; b <= c->mask; ++b) {
        icache_entry* e = c->buckets[b];
        while (e) {
            icache_entry* next = e->link;
            sysmem_free(cur_job, e, e->bytes);
            e = next;
        }
    }
    sysmem_free(cur_job, c, offsetof(icache, buckets) + (size_t(c->mask) + 1) * sizeof(icache_entry*));
}

void icache_hash(const char* text, size_t len, uint32_t* sum_out, uint32_t* check_out) {
    const auto* p = reinterpret_cast<const uint8_t*>(text);
    if (len > 32) {
        p += len - 32;
        len = 32;
    }
    uint32_t sum = 0, check = 0;
    size_t i = 0;
    for (; i + 5 <= len; i += 5) {
        uint32_t e = p[i], f = p[i + 1], g = p[i + 2], h = p[i + 3], l = p[i + 4];
        sum += 2 * e + 8 * f + 32 * g + 128 * h + 2048 * l;
        check += 128 * e + 8192 * f + 8 * g + 2048 * h + 32 * l;
    }
    for (; i < len; ++i) {
        sum += p[i];
        check = 2 * check + p[i];
    }
    *sum_out = sum;
    *check_out = check;
}

icache_entry* icache_find(icache* c, const char* text, size_t len, uint32_t key) {
    if (!c) return nullptr;
    uint32_t sum, check;
    icache_hash(text, len, &sum, &check);
    for (icache_entry* e = c->buckets[sum & c->mask]; e; e = e->link) {
        if (e->check == check && e->textlen == len && e->key == key && std::memcmp(e->text(), text, len) == 0)
            return e;
    }
    return nullptr;
}

char* icache_copy(icache_entry* e, char* dest) {
    size_t bytes = 2 * size_t(e->codewords);
    std::memcpy(dest, e->code(), bytes);
    ++e->uses;
    return dest + bytes;
}

void icache_add(icache* c, const char* text, size_t len, uint32_t key, const char* code, const char* end) {
    if (!c || len > 0xFFFF) return;
    size_t codebytes = size_t(end - code) & ~size_t(1);
    if (codebytes / 2 > 0xFFFF) return;
    size_t bytes = sizeof(icache_entry) + codebytes + len;
    auto* e = static_cast<icache_entry*>(sysmem_alloc(cur_job, bytes));
    if (!e) return;
    uint32_t sum, check;
    icache_hash(text, len, &sum, &check);
    e->codewords = uint16_t(codebytes / 2);
    e->textlen = uint16_t(len);
    e->check = check;
    e->key = key;
    e->uses = 0;
    e->bytes = bytes;
    std::memcpy(e->code(), code, codebytes);
    std::memcpy(e->text(), text, len);
    size_t b = sum & c->mask;
    e->link = c->buckets[b];
    c->buckets[b] = e;
    ++c->count;
    if (c->count <= c->maximum) return;
    // One entry goes: the one after the new entry in its bucket, else the
    // head of the next bucket that holds one (with wrap-around).
    icache_entry* victim = nullptr;
    icache_entry** at = nullptr;
    if (e->link) {
        victim = e->link;
        at = &e->link;
    } else {
        for (size_t k = 1; k <= c->mask + size_t(1); ++k) {
            size_t nb = (b + k) & c->mask;
            icache_entry* h = c->buckets[nb];
            if (h == e) h = e->link;   // the bucket of the new entry: skip it
            if (!h) continue;
            victim = h;
            at = c->buckets[nb] == h ? &c->buckets[nb] : &e->link;
            break;
        }
    }
    if (!victim) return;
    *at = victim->link;
    c->evicted_uses += victim->uses;
    ++c->evictions;
    --c->count;
    sysmem_free(cur_job, victim, victim->bytes);
}

// ---- XECUTE ------------------------------------------------------------------------------------

namespace {

// The XECUTE level's body: its code, and after a GOTO the routine lines.
void xecute_body(lvframe* f) {
    xlit_run* run = xlit_next_run;
    xlit_next_run = nullptr;
    pcodep = f->pcode;
    if (exec_run_hook() == LR_GOTO) {
        run_rest_after_goto(f);
        return;
    }
    if (run) xlit_bind(*run, f);
}

struct DepthCount {
    DepthCount() { ++xecute_depth; }
    ~DepthCount() { --xecute_depth; }
};

}  // namespace

int cmd_xecute(uint16_t) {
    job_rec* j = cur_job;
    cstack_check();
    ++pcodep;   // the word 0 in front of the text
    lvframe* P = j->curframe;

    mval text;
    DV* var = nullptr;
    varref* ref = nullptr;
    uint16_t w = *pcodep;
    if (word_kind(w) == K_LOCAL) {
        ++pcodep;
        ref = varref_fetch();
        var = lvn_lookup(0, ref);
        if (!dv_defined(var)) {
            if (!(j->jobopts & JO_UNDEF_EMPTY)) err_raise(err::UNDEF_4_0);
            var = nullptr;
            text.set_str(stap, 0, 0);
        } else if (dv_type(var) != TYPESTR) {
            err_raise(err::SYNTX_5_7);
        } else {
            dv_fetch(var, &text);
        }
    } else {
        opnd_str(&text);
    }
    // A literal of the compiled code (its address is the memo's key).
    const char* literal = (text.flags & MF_STORE_MASK) == MF_STORE_CODE ? text.str : nullptr;
    // The text is ours from here: evaluating the postconditional or
    // running the code may change the variable it came from.
    if (text.len && (text.flags & MF_STORE_MASK) != 0) {
        text.str = stap_push_bytes(text.str, text.len);
        text.flags = uint8_t(text.flags & ~MF_STORE_MASK);
    }
    if (*pcodep == 0) {
        ++pcodep;
    } else {
        if (!opnd_bool()) return LR_CONTINUE;
        // The condition may have changed the variable: code is cached
        // behind its value only while that value is still the text run.
        if (var) {
            DV* now = lvn_lookup(0, ref);
            mval cur;
            if (now != var || !dv_defined(now) || dv_type(now) != TYPESTR || !dv_fetch(now, &cur) ||
                cur.len != text.len || (text.len && std::memcmp(cur.str, text.str, text.len) != 0))
                var = nullptr;
        }
    }
    if (lvl_trace_on()) {
        char head[48];
        int k = std::snprintf(head, sizeof head, "\r\nXECUTE: lvl=%d line=", int(j->dstack));
        if (k > 0) lvl_trace(head, size_t(k));
        lvl_trace(text.str, text.len);
    }
    if (text.len == 0) return LR_CONTINUE;
    stap_need(2 * size_t(text.len));

    uint8_t* table = nullptr;
    const uint16_t* code = nullptr;
    char* end = nullptr;
    xlit_memo* memo = nullptr;
    if (var && (var->dvflag & CMPVALID)) {
        stap_align4();
        end = dv_getcode(var, kTagXecute, stap);
        if (end) {
            table = reinterpret_cast<uint8_t*>(stap);
            stap = end;
        }
    } else if (!var && xecute_cache) {
        if (icache_entry* e = icache_find(xecute_cache, text.str, text.len, 0)) {
            stap_align4();
            stap_need(2 * size_t(e->codewords));
            table = reinterpret_cast<uint8_t*>(stap);
            end = icache_copy(e, stap);
            stap = end;
        }
    } else if (literal) {
        // The literal's own memo (the text cache, when the job has one,
        // takes every text instead).
        if (xlit_memo* m = xlit_find(literal, text)) {
            memo = m;
            stap_align4();
            stap_need(m->code.size());
            table = reinterpret_cast<uint8_t*>(stap);
            std::memcpy(stap, m->code.data(), m->code.size());
            end = stap + m->code.size();
            stap = end;
        }
    }
    if (!table) {
        CompiledText ct = compile_text(text.str, text.len, uint16_t(kXecuteTable));
        table = ct.clvntbl;
        end = ct.end + 2;
        if (var) {
            if (!(var->dvflag & CMPWANT)) var->dvflag |= CMPWANT;
            else dv_putcode(var, reinterpret_cast<char*>(table), end, kTagXecute);
        } else if (xecute_cache) {
            icache_add(xecute_cache, text.str, text.len, 0, reinterpret_cast<char*>(table), end);
        } else if (literal) {
            memo = xlit_keep(literal, text, reinterpret_cast<char*>(table), end);
        }
    }
    code = reinterpret_cast<const uint16_t*>(table + kXecuteTable);
    uint16_t nlocals = clvn_count(table);

    // One slot per compiled local, then the level's own temporaries.
    stap_align8();
    auto** slots = reinterpret_cast<NAMESTE**>(stap_push(sizeof(NAMESTE*) * nlocals));
    xlit_slots(memo, slots, nlocals);
    xlit_run run{memo, memo ? memo->gen : 0, lvn_names_epoch, slots, nlocals};

    lvframe X;
    frame_clear(&X);
    X.parent = P;
    X.rtnframe = P->rtnframe ? P->rtnframe : P;
    std::memcpy(X.rtnname, X.rtnframe->rtnname, sizeof X.rtnname);
    X.rtnloc[0] = X.rtnframe->rtnloc[0];
    X.rtnloc[1] = X.rtnframe->rtnloc[1];
    X.ucivol = X.rtnframe->ucivol;
    X.savedbase = stap_level_base;
    X.state = FS_XECUTE;
    X.indptr = &X.xsavesep;
    X.clvntab = table;
    X.locptr = reinterpret_cast<void**>(slots);
    X.locnum = nlocals;
    X.pcode = code;
    X.src = text.str;
    X.srclen = text.len;
    stap_level_base = stap;
    cur_locptr = slots;
    cur_clvntab = table;

    DepthCount depth;
    xlit_next_run = memo ? &run : nullptr;
    level_run(&X, xecute_body, "\n\rXECUTE: lvl=%d ended");
    return LR_CONTINUE;
}


}  // namespace zvk
