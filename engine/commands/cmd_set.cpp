// SET, its fast forms, the $PIECE / $EXTRACT replacements, and ASSIGN.
#include "engine/commands/cmd_set.h"

#include <cstring>

#include "engine/commands/commands.h"
#include "base/errors.h"
#include "engine/vm/vm.h"
#include "engine/job/job.h"
#include "engine/job/jobs.h"
#include "engine/locals/locals.h"
#include "engine/vm/opnd_fast.h"
#include "engine/compiler/pcode.h"
#include "engine/functions/functions.h"
#include "base/stringstack.h"
#include "base/values.h"

namespace zvk {

using namespace pcode;


namespace {

constexpr size_t kResultMax = 65535;

// Sub-codes of kind-13 targets.
enum : uint8_t {
    TS_EXTRACT_LIT = 3,    // $EXTRACT, literal positions
    TS_EXTRACT = 4,        // $EXTRACT, evaluated positions
    TS_SPECIAL_A = 8,      // $KEY (3), $ETRAP (10), $ECODE (11)
    TS_PIECE_CHAR = 9,     // $PIECE, one-character literal delimiter
    TS_PIECE = 10,         // $PIECE, evaluated delimiter
    TS_SPECIAL_Z = 14,     // $ZERROR (0), $ZNAME (1), $ZTRAP (2)
};
// Kind-11 sub-codes.
enum : uint8_t { TS_X = 8, TS_Y = 9 };

// A target, parsed before the value is fetched.  $PIECE / $EXTRACT keep
// their inner variable (a local's varref or a global's record) in ref.
struct set_target {
    uint8_t kind;       // K_LOCAL, K_GLOBAL, K_INTEGER ($X/$Y), K_STRING, K_VALUE (property)
    uint8_t sub;        // sub-code (kinds 11 and 13)
    uint8_t data;       // the special variable's selector byte
    uint8_t inner;      // $PIECE / $EXTRACT: K_LOCAL or K_GLOBAL
    bool is_void;       // $PIECE positions that select no piece
    int32_t first;      // $EXTRACT from; $PIECE first piece, zero-based
    int32_t second;     // $EXTRACT to; $PIECE further pieces
    void* ref;
    mval delim;         // $PIECE delimiter
};

// ---- target parsing ------------------------------------------------------------

// The variable inside $PIECE / $EXTRACT: a local, a global or a name
// indirection that names one of them.
void parse_inner(set_target* t) {
    uint16_t w = *pcodep++;
    switch (word_kind(w)) {
    case K_LOCAL:
        t->inner = K_LOCAL;
        t->ref = varref_fetch();
        return;
    case K_GLOBAL:
        t->inner = K_GLOBAL;
        t->ref = gvn_ref_fetch(w);
        return;
    case K_NAME_IND: {
        const uint16_t* resume = ind_enter(IND_KILL, true);
        unsigned k = word_kind(*pcodep);
        if (k != K_LOCAL && k != K_GLOBAL) err_raise(err::INDER_2_10);
        parse_inner(t);
        pcodep = resume;
        return;
    }
    default:
        err_raise(err::SYNTX_4_7);
    }
}

// Evaluated $PIECE positions: with three arguments a first piece below 1
// selects nothing; with four the first is raised to 1 and a last below it
// selects nothing.
void piece_positions(set_target* t, int argc) {
    int32_t first = 1, last = 1;
    if (argc >= 3) {
        first = opnd_int();
        last = first;
        if (argc >= 4) last = opnd_int();
        if (argc == 3 && first < 1) t->is_void = true;
        if (argc >= 4) {
            if (first < 1) first = 1;
            if (last < first) t->is_void = true;
        }
    }
    t->first = first - 1;
    t->second = last - first;
}

void parse_function(set_target* t, uint16_t w) {
    parse_inner(t);
    switch (t->sub) {
    case TS_EXTRACT_LIT: {
        const auto* b = reinterpret_cast<const uint8_t*>(pcodep++);
        t->first = int32_t(b[0]) + 1;
        t->second = int32_t(b[0]) + int32_t(b[1]);
        return;
    }
    case TS_EXTRACT: {
        unsigned argc = (w >> 8) & 63u;
        t->first = opnd_int();
        t->second = argc == 3 ? opnd_int() : t->first;
        return;
    }
    case TS_PIECE_CHAR: {
        const char* b = reinterpret_cast<const char*>(pcodep++);
        t->delim.set_str(const_cast<char*>(b + 1), 1, MF_STORE_CODE);
        unsigned hi = w >> 8;
        if (!(hi & 0x80)) {
            t->first = static_cast<uint8_t>(b[0]);
            t->second = int32_t(hi & 0x7Fu);
            return;
        }
        piece_positions(t, int(hi & 0x7Fu));
        return;
    }
    case TS_PIECE: {
        opnd_str(&t->delim);
        if ((t->delim.flags & MF_STORE_MASK) == MF_STORE_DATA && t->delim.len) {
            t->delim.str = stap_push_bytes(t->delim.str, t->delim.len);
            t->delim.flags = uint8_t(t->delim.flags & ~MF_STORE_MASK);
        }
        piece_positions(t, int(w >> 8));
        return;
    }
    default:
        err_raise(err::FUNCT_2_6);
    }
}

void parse_target(set_target* t) {
    uint16_t w = *pcodep++;
    std::memset(t, 0, sizeof *t);
    if ((w & 0xFFu) < 0x70) err_raise(err::FUNCT_2_6);
    unsigned kind = word_kind(w);
    t->kind = uint8_t(kind);
    t->sub = uint8_t(w & 15u);
    t->data = uint8_t(w >> 8);
    switch (kind) {
    case K_LOCAL:
        t->ref = varref_fetch();
        return;
    case K_GLOBAL:
        t->ref = gvn_ref_fetch(w);
        return;
    case K_NAME_IND: {
        const uint16_t* resume = ind_enter(IND_SET, true);
        parse_target(t);
        pcodep = resume;
        return;
    }
    case K_INTEGER:
        if (t->sub != TS_X && t->sub != TS_Y) err_raise(err::FUNCT_2_6);
        return;
    case K_STRING:
        switch (t->sub) {
        case TS_SPECIAL_A:
            if (t->data != 3 && t->data != 10 && t->data != 11) err_raise(err::FUNCT_2_6);
            return;
        case TS_SPECIAL_Z:
            if (t->data > 2) err_raise(err::FUNCT_2_6);
            return;
        case TS_EXTRACT_LIT:
        case TS_EXTRACT:
        case TS_PIECE_CHAR:
        case TS_PIECE:
            return parse_function(t, w);
        default:
            err_raise(err::FUNCT_2_6);
        }
    case K_VALUE:
        if (w != W_MEMBERS) err_raise(err::FUNCT_2_6);
        t->ref = obj_prop_ref(w);
        if (!t->ref) err_raise(err::FUNCT_2_6);
        return;
    case K_ERROR:
        err_raise_coded(3, w & 15u);
    default:
        err_raise(err::FUNCT_2_6);
    }
}

// ---- stores ----------------------------------------------------------------------

// The value as a text, in a copy: the other targets keep the value itself.
mval as_text(const mval* v) {
    mval t = *v;
    if (t.type == MV_OBJ) obj_default_value(&t);
    val_to_str(&t);
    return t;
}

// The current value of a $PIECE / $EXTRACT variable as a text; empty when
// it has none.
void inner_value(const set_target* t, mval* out) {
    if (t->inner == K_LOCAL) {
        DV* d = lvn_lookup(0, static_cast<varref*>(t->ref));
        if (!dv_fetch(d, out)) return out->set_str(stap, 0, 0);
    } else {
        if (!gvn_get(t->ref, out) || out->type == MV_NONE) return out->set_str(stap, 0, 0);
    }
    *out = as_text(out);
}

void inner_store(const set_target* t, mval* v) {
    if (t->inner == K_LOCAL) dv_store(lvn_lookup(1, static_cast<varref*>(t->ref)), v);
    else gvn_ref_store(t->ref, v);
}

void store_function(const set_target* t, const mval* value) {
    mval v = as_text(value);
    mval old, result;
    if (t->sub == TS_EXTRACT_LIT || t->sub == TS_EXTRACT) {
        if (t->second < t->first || t->second < 1) return;
        inner_value(t, &old);
        extract_replace(&old, &v, t->first, t->second, &result);
    } else {
        if (t->is_void) return;
        inner_value(t, &old);
        piece_replace(&old, &v, t->delim.str, t->delim.len, t->first, t->second, &result);
    }
    inner_store(t, &result);
}

void store_special(const set_target* t, const mval* value) {
    if (t->sub == TS_SPECIAL_A) {
        switch (t->data) {
        case 3: return sv_set_key(value);
        case 10: return sv_set_etrap(value);
        default: return sv_set_ecode(value);
        }
    }
    switch (t->data) {
    case 0: return sv_set_zerror(value);
    case 1: return sv_set_zname(value);
    default: return sv_set_ztrap(value);
    }
}

void store_target(const set_target* t, mval* value) {
    switch (t->kind) {
    case K_LOCAL:
        dv_store(lvn_lookup(1, static_cast<varref*>(t->ref)), value);
        return;
    case K_GLOBAL:
        gvn_ref_store(t->ref, value);
        return;
    case K_INTEGER:
        if (t->sub == TS_X) sv_set_x(value);
        else sv_set_y(value);
        return;
    case K_STRING:
        if (t->sub == TS_SPECIAL_A || t->sub == TS_SPECIAL_Z) return store_special(t, value);
        return store_function(t, value);
    case K_VALUE:
        if (!obj_prop_put(t->ref, value)) err_raise(err::FUNCT_2_6);
        return;
    default:
        err_raise(err::FUNCT_2_6);
    }
}

// The count word: {0, n} is a list of n targets; anything else is the one
// target itself, left in place.
unsigned target_count() {
    uint16_t w = *pcodep;
    if (w & 0xFFu) return 1;
    ++pcodep;
    unsigned n = w >> 8;
    if (n == 0) err_raise(err::FUNCT_2_6);
    return n;
}

// A value in a variable's storage is copied before several targets are
// stored: a store into that variable would move or change it.
void detach_value(mval* v) {
    if (v->type != MV_STR || (v->flags & MF_STORE_MASK) != MF_STORE_DATA || v->len == 0) return;
    v->str = stap_push_bytes(v->str, v->len);
    v->flags = uint8_t(v->flags & ~MF_STORE_MASK);
}

// An object value that owns its reference is given back when the command
// ends, also by an error.
struct ObjectRelease {
    mval* v;
    ~ObjectRelease() {
        if (v->type == MV_OBJ && v->len != 0 && v->str && lv_services.obj_release) {
            lv_services.obj_release(v->str);
            v->len = 0;
        }
    }
};

// Object property targets hold the object their put goes to; those whose
// store never comes (an error in a later target or in the value) give it
// back when the command ends.
struct PropertyTargets {
    set_target* targets;
    unsigned parsed = 0;
    unsigned stored = 0;
    ~PropertyTargets() {
        for (unsigned i = stored; i < parsed; ++i)
            if (targets[i].kind == K_VALUE && targets[i].ref) obj_prop_drop(targets[i].ref);
    }
};

int set_general() {
    unsigned n = target_count();
    stap_align8();
    auto* targets = reinterpret_cast<set_target*>(stap_push(sizeof(set_target) * n));
    PropertyTargets pending{targets};
    for (unsigned i = 0; i < n; ++i) {
        parse_target(&targets[i]);
        pending.parsed = i + 1;
    }
    // An object stays an object when every target is a local variable, as
    // in the one-local form; any other target takes its default value.
    bool locals_only = true;
    for (unsigned i = 0; i < n; ++i)
        if (targets[i].kind != K_LOCAL) locals_only = false;
    mval value;
    value.set_none();
    ObjectRelease release{&value};
    if (locals_only) opnd_valobj(&value);
    else opnd_val(&value);
    if (n > 1) detach_value(&value);
    for (unsigned i = 0; i < n; ++i) {
        pending.stored = i + 1;
        store_target(&targets[i], &value);
    }
    return LR_CONTINUE;
}

[[noreturn]] void bad_value_type(const mval* v) { err_internal(2200, long(v->type)); }

// ---- ASSIGN -----------------------------------------------------------------------

struct assign_target {
    bool property;
    void* ref;
};

void parse_assign(assign_target* t) {
    uint16_t w = *pcodep++;
    switch (word_kind(w)) {
    case K_LOCAL:
        t->property = false;
        t->ref = varref_fetch();
        return;
    case K_NAME_IND: {
        const uint16_t* resume = ind_enter(IND_ASSIGN, true);
        if (word_kind(*pcodep) != K_LOCAL) err_raise(err::SYNTX_4_6);
        parse_assign(t);
        pcodep = resume;
        return;
    }
    case K_VALUE:
        if (w != W_MEMBERS) err_raise(err::FUNCT_2_6);
        t->property = true;
        t->ref = obj_prop_ref(w);
        if (!t->ref) err_raise(err::FUNCT_2_6);
        return;
    case K_ERROR:
        err_raise_coded(3, w & 15u);
    default:
        err_raise(err::FUNCT_2_6);
    }
}


}  // namespace

// ---- replacements ----------------------------------------------------------------------

bool extract_replace(const mval* s, const mval* v, int32_t from, int32_t to, mval* out) {
    if (to < from || to < 1) return false;
    const size_t L = s->len;
    const size_t keep = from > 1 ? size_t(from - 1) : 0;
    const size_t tail = size_t(to) < L ? L - size_t(to) : 0;
    const size_t total = keep + v->len + tail;
    if (total > kResultMax) err_raise(err::MXSTR_5_0, long(total));
    char* p = stap_push(total);
    size_t have = keep < L ? keep : L;
    if (have) std::memcpy(p, s->str, have);
    if (keep > have) std::memset(p + have, ' ', keep - have);
    if (v->len) std::memcpy(p + keep, v->str, v->len);
    if (tail) std::memcpy(p + keep + v->len, s->str + to, tail);
    out->set_str(p, uint16_t(total), 0);
    return true;
}

namespace {

// Position of the next occurrence of the delimiter at or after `from`, or
// npos.
size_t find_delim(const char* s, size_t len, size_t from, const char* d, size_t dlen) {
    if (dlen == 1) {
        const void* hit = from < len ? std::memchr(s + from, d[0], len - from) : nullptr;
        return hit ? size_t(static_cast<const char*>(hit) - s) : size_t(-1);
    }
    for (size_t i = from; i + dlen <= len; ++i)
        if (s[i] == d[0] && std::memcmp(s + i, d, dlen) == 0) return i;
    return size_t(-1);
}

}  // namespace

void piece_replace(const mval* s, const mval* v, const char* delim, size_t dlen, int32_t first,
                   int32_t count, mval* out) {
    const char* S = s->str;
    const size_t L = s->len;
    if (dlen == 0) {
        // Without a delimiter the whole text is piece 1.
        if (first == 0) {
            char* p = stap_push_bytes(v->str, v->len);
            out->set_str(p, v->len, 0);
            return;
        }
        const size_t total = L + v->len;
        if (total > kResultMax) err_raise(err::MXSTR_5_0, long(total));
        char* p = stap_push(total);
        if (L) std::memcpy(p, S, L);
        if (v->len) std::memcpy(p + L, v->str, v->len);
        out->set_str(p, uint16_t(total), 0);
        return;
    }
    // The text up to and with the first-th delimiter (missing ones added).
    size_t pos = 0;
    int64_t found = 0;
    while (found < first) {
        size_t at = find_delim(S, L, pos, delim, dlen);
        if (at == size_t(-1)) break;
        pos = at + dlen;
        ++found;
    }
    size_t prefix = found < first ? L : pos;
    size_t missing = size_t(first - found);
    // The rest from the (first + count + 1)-th delimiter on.
    size_t tail_at = L;
    if (found == first) {
        int64_t target = int64_t(first) + count + 1;
        size_t scan = pos;
        for (;;) {
            size_t at = find_delim(S, L, scan, delim, dlen);
            if (at == size_t(-1)) break;
            if (++found == target) {
                tail_at = at;
                break;
            }
            scan = at + dlen;
        }
    }
    const uint64_t total = uint64_t(prefix) + uint64_t(missing) * dlen + v->len + (L - tail_at);
    if (total > kResultMax) err_raise(err::MXSTR_5_0, long(total));
    char* p = stap_push(size_t(total));
    char* w = p;
    if (prefix) std::memcpy(w, S, prefix);
    w += prefix;
    for (size_t i = 0; i < missing; ++i, w += dlen) std::memcpy(w, delim, dlen);
    if (v->len) std::memcpy(w, v->str, v->len);
    w += v->len;
    if (tail_at < L) std::memcpy(w, S + tail_at, L - tail_at);
    out->set_str(p, uint16_t(total), 0);
}

// ---- handlers --------------------------------------------------------------------------

namespace {

// The variable of an unsubscripted compiled local, found or made for a
// store: its slot when the line has bound it, else the name lookup.
DV* slot_for_store(uint16_t index) {
    if (NAMESTE* e = cur_locptr ? cur_locptr[index] : nullptr) {
        cur_job->lastlname = e;
        DV* d = e->dv;
        if (d->dvflag & KILLED) d->dvflag = DV_UNDEF;
        return d;
    }
    varref slotref{};
    slotref.kind = REF_SLOT;
    slotref.index = index;
    return lvn_slot_lookup(1, &slotref);
}

}  // namespace

namespace {

// "S X=X+K" and "S X=X-K", with X a bound local holding an integer and K a
// small integer literal or another bound local holding one: the value is
// the whole expression (its words are written operator first, so the two
// operands end it), made and stored in place when it stays an integer.
// pcodep is at the value; false leaves it there for the general path.
[[gnu::always_inline]] inline bool set_step_in_place(uint16_t index) {
    const uint16_t* p = pcodep;
    const uint16_t op = p[0];
    if ((op != OP_ADD && op != OP_SUB) || p[1] != V_LOCAL_SLOT || p[2] != index) return false;
    NAMESTE* e = int_local_at(p + 1);
    if (!e) return false;
    int32_t k;
    const uint16_t* end;
    if (word_kind(p[3]) == K_INT_SMALL) {
        k = small_int_value(p[3]);
        end = p + 4;
    } else if (const NAMESTE* f = int_local_at(p + 3)) {
        k = f->dv->dvint;
        end = p + 5;
    } else {
        return false;
    }
    DV* d = e->dv;
    int32_t r;
    if (op == OP_ADD ? __builtin_add_overflow(d->dvint, k, &r) : __builtin_sub_overflow(d->dvint, k, &r))
        return false;
    // The record holds an integer (no object, not undefined): stored as
    // dv_store_number stores one, which drops a kept text.
    d->dvflag = CANONIC | TYPEINT;
    d->dvint = r;
    pcodep = end;
    cur_job->lastlname = e;
    return true;
}

// "S X=X_A_B..." with X a bound local holding a text and the other
// operands literals or plain compiled locals, which evaluate nothing that
// could change X: their texts are written after X's own in X's block when
// they fit there, so a string built up piece by piece is not copied whole
// on every round.  The result is the one the general path stores (a text
// with no numeric form).  pcodep is at the value; false leaves pcodep and
// the string stack as they were for the general path, which also reports
// any error of a text grown too long.
constexpr unsigned kAppendParts = 8;

[[gnu::noinline]] bool set_append_text() {
    const uint16_t* const start = pcodep;
    NAMESTE* e = bound_local_at(start + 1);
    if (!e) return false;
    DV* d = e->dv;
    if ((d->dvflag & (KILLED | TYPEMASK | STRVALID)) != (STRVALID | TYPESTR) || !d->dvstr) return false;
    const unsigned parts = start[0] >> 8;
    if (parts == 0 || parts > kAppendParts) return false;
    char* const base = stap;
    pcodep = start + 3;
    cur_job->lastlname = e;
    mval part[kAppendParts];
    size_t added = 0;
    for (unsigned i = 0; i < parts; ++i) {
        const uint16_t w = *pcodep;
        if (word_kind(w) > K_NUMBER && w != V_LOCAL_SLOT) {
            pcodep = start;
            stap = base;
            return false;
        }
        opnd_str(&part[i]);
        added += part[i].len;
    }
    char* blk = d->dvstr;
    const size_t len = lv::str_len(blk);
    const size_t total = len + added;
    if (total > kResultMax || int64_t(total) > int64_t(cur_job->maxstr) - 4 || lv::str_max(blk) < total + 4) {
        pcodep = start;
        stap = base;
        return false;
    }
    // A part may be X's own text: it lies before the place written.
    char* at = lv::str_text(blk) + len;
    for (unsigned i = 0; i < parts; ++i) {
        if (part[i].len) std::memmove(at, part[i].str, part[i].len);
        at += part[i].len;
    }
    lv::set_str_len(blk, uint16_t(total));
    d->dvflag = STRVALID | TYPESTR;
    stap = base;
    return true;
}

// "S X=Y" with X and Y bound locals and Y holding a number: the number
// is stored as the general path stores the value it fetches (an integer
// or a decimal, any text of X dropped).  False for anything else, with
// nothing consumed.
[[gnu::always_inline]] inline bool set_copy_number(uint16_t index) {
    const uint16_t* p = pcodep;
    NAMESTE** slots = cur_locptr;
    if (p[0] != V_LOCAL_SLOT || !slots) return false;
    const NAMESTE* from = slots[p[1]];
    NAMESTE* e = slots[index];
    if (!from || !e || !from->dv || !e->dv) return false;
    const DV* s = from->dv;
    DV* d = e->dv;
    // dv_store_number's stores, made from the record itself.
    switch (s->dvflag & (KILLED | TYPEMASK)) {
    case TYPEINT:
        if (is_undef_dv(d) || dv_type(d) == TYPEOBJ) return false;
        d->dvint = s->dvint;
        d->dvflag = CANONIC | TYPEINT;
        break;
    case TYPELONG:
        // The shared undefined record has no decimal record, so the test
        // of dvreal keeps it unwritten as well.
        if (!d->dvreal || dv_type(d) == TYPEOBJ) return false;
        *d->dvreal = *s->dvreal;
        d->dvflag = TYPELONG;
        break;
    default: return false;
    }
    pcodep = p + 2;
    cur_job->lastlname = e;
    return true;
}

[[gnu::always_inline]] inline bool set_append_in_place(uint16_t index) {
    const uint16_t* p = pcodep;
    return (p[0] & 0xFFu) == OP_CONCAT && p[1] == V_LOCAL_SLOT && p[2] == index && set_append_text();
}

}  // namespace

int cmd_set(uint16_t) {
    // One unsubscripted compiled local (the count word is the target word
    // itself): parsing such a target evaluates nothing, so the value is
    // fetched and the variable reached after it, as the general path does,
    // without building a target record.
    if (*pcodep == V_LOCAL_SLOT) {
        uint16_t index = pcodep[1];
        pcodep += 2;
        if (set_step_in_place(index) || set_append_in_place(index)) return LR_CONTINUE;
        // An object stays an object, as in the one-local form.
        mval value;
        value.set_none();
        ObjectRelease release{&value};
        opnd_valobj(&value);
        DV* d = slot_for_store(index);
        if (!dv_store_number(d, &value)) dv_store(d, &value);
        return LR_CONTINUE;
    }
    return set_general();
}

namespace {

// A number stored into the unsubscripted compiled local `index`: at once
// into a name the line has bound that holds no object (a killed record
// takes it as well), else through the name's lookup.
[[gnu::always_inline]] inline void store_number_slot(uint16_t index, mval* value) {
    NAMESTE* e;
    if (cur_locptr && (e = cur_locptr[index]) != nullptr && dv_store_number(e->dv, value)) {
        cur_job->lastlname = e;
        return;
    }
    DV* d = slot_for_store(index);
    if (!dv_store_number(d, value)) dv_store(d, value);
}

// One argument of SET(local).
[[gnu::always_inline]] inline int set_local_one() {
    const uint16_t* const p = pcodep;
    mval value;
    if (p[0] == V_LOCAL_SLOT) {
        // The value is fetched before the variable is reached: code it runs
        // (an extrinsic function) may kill or NEW the variable.
        const uint16_t index = p[1];
        pcodep = p + 2;
        // The value's first word tells which in-place form may apply.
        const uint16_t v0 = p[2];
        if (v0 == V_LOCAL_SLOT) {
            if (set_copy_number(index)) return LR_CONTINUE;
        } else if (v0 == OP_ADD || v0 == OP_SUB) {
            if (set_step_in_place(index)) return LR_CONTINUE;
        } else if ((v0 & 0xFFu) == OP_CONCAT) {
            if (set_append_in_place(index)) return LR_CONTINUE;
        } else if (v0 == OP_MOD) {
            // S R=A#B (Euclid's step): the remainder of two locals is
            // formed here and stored where it is made, without a call of
            // the operator's entry.
            pcodep = p + 3;
            if (mod_locals_to([index](mval& r) { store_number_slot(index, &r); })) return LR_CONTINUE;
            pcodep = p + 2;
        }
        opnd_valobj_fast(&value);
        if (value.type == MV_INT || value.type == MV_DEC) {
            store_number_slot(index, &value);
            return LR_CONTINUE;
        }
        DV* d = slot_for_store(index);
        if (value.type != MV_STR && value.type != MV_OBJ) bad_value_type(&value);
        dv_store(d, &value);
        return LR_CONTINUE;
    }
    if (word_kind(p[0]) != K_LOCAL) return set_general();
    pcodep = p + 1;
    varref* ref = varref_fetch();
    opnd_valobj(&value);
    DV* d = lvn_lookup(1, ref);
    switch (value.type) {
    case MV_INT:
    case MV_DEC:
    case MV_STR:
    case MV_OBJ:
        break;
    default:
        bad_value_type(&value);
    }
    if (!dv_store_number(d, &value)) dv_store(d, &value);
    return LR_CONTINUE;
}

}  // namespace

int cmd_set_local(uint16_t) { return set_local_one(); }

int set_locals(unsigned runs) {
    do {
        stap = stap_level_base;
        if (int r = set_local_one()) return r;
        if (--slice_cnt < 0) slice_expired();
    } while (--runs);
    return LR_CONTINUE;
}

int cmd_set_global(uint16_t) {
    uint16_t w = *pcodep;
    if (word_kind(w) != K_GLOBAL) return set_general();
    ++pcodep;
    void* gref = gvn_ref_fetch(w);
    mval value;
    opnd_str(&value);
    gvn_ref_store(gref, &value);
    return LR_CONTINUE;
}

int cmd_assign(uint16_t) {
    unsigned n = target_count();
    stap_align8();
    auto* targets = reinterpret_cast<assign_target*>(stap_push(sizeof(assign_target) * n));
    // As for SET: property targets not stored give back their object.
    struct Pending {
        assign_target* targets;
        unsigned parsed = 0;
        unsigned stored = 0;
        ~Pending() {
            for (unsigned i = stored; i < parsed; ++i)
                if (targets[i].property && targets[i].ref) obj_prop_drop(targets[i].ref);
        }
    } pending{targets};
    for (unsigned i = 0; i < n; ++i) {
        parse_assign(&targets[i]);
        pending.parsed = i + 1;
    }
    mval value;
    value.set_none();
    ObjectRelease release{&value};
    opnd_valobj(&value);
    if (n > 1) detach_value(&value);
    for (unsigned i = 0; i < n; ++i) {
        pending.stored = i + 1;
        if (targets[i].property) {
            if (!obj_prop_put(targets[i].ref, &value)) err_raise(err::FUNCT_2_6);
        } else {
            dv_store(lvn_lookup(1, static_cast<varref*>(targets[i].ref)), &value);
        }
    }
    return LR_CONTINUE;
}

}  // namespace zvk
