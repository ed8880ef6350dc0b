// The functions on variable names: $DATA, $GET, the ordering functions
// ($NEXT, $ORDER, $ZNEXT, $QUERY and their other names), $NAME, the job
// parameters $n, and name indirection in their arguments.
//
// A name argument arrives as a compiled variable reference: a local (kind
// 7), a global or structured system variable (kind 8) or a name
// indirection (kind 9), whose text is compiled here on the string stack
// and then served as if it had been written in place.
#include <cstring>

#include "engine/functions/fn_internal.h"
#include "engine/functions/functions.h"
#include "engine/levels/levels.h"
#include "engine/locals/locals.h"
#include "engine/vm/vm.h"
#include "engine/compiler/pcode.h"
#include "base/values.h"

namespace zvk {

fn_global_services fn_globals;

namespace fn {

namespace {

using namespace pcode;

// Job options word bits.
constexpr uint16_t kNoNext = JO_NO_NEXT;
constexpr uint16_t kBracketEnv = 0x0008;      // environments written as [ ]

// ---- locals ------------------------------------------------------------------------

// The value record of the local operand whose word has just been read,
// found without creating anything (the shared undefined record when
// absent).
DV* local_find(uint16_t w) {
    if (w == 0x0072 && cur_locptr) {
        NAMESTE* e = cur_locptr[*pcodep];
        if (e) {
            ++pcodep;
            cur_job->lastlname = e;
            return e->dv;
        }
    }
    varref* ref = varref_fetch();
    if (w == 0x0072) return lvn_slot_lookup(0, ref);
    return lvn_lookup(0, ref);
}

// ---- name indirection -----------------------------------------------------------------

// Runs fn on the reference compiled from a name indirection (the same
// compile and subscript merge as every other use of name indirection),
// then goes on after the indirect operand.
template <typename F>
auto through_indirection(uint16_t w, F&& fn) {
    const uint16_t* code = ind_name_code(w);
    const uint16_t* back = pcodep;
    pcodep = code;
    struct Restore {
        const uint16_t* at;
        ~Restore() { pcodep = at; }
    } restore{back};
    return fn();
}

// ---- globals -------------------------------------------------------------------------

// The record of the global reference whose word has just been read, or
// null when no database serves globals (the reference is then consumed).
void* global_ref(uint16_t w, int op) {
    if (fn_globals.ref) return fn_globals.ref(w, op);
    gvn_walk(w);
    return nullptr;
}

// ---- $DATA ---------------------------------------------------------------------------

int32_t data_at() {
    const uint16_t w = *pcodep++;
    switch (word_kind(w)) {
    case K_LOCAL: return lvn_data(local_find(w));
    case K_GLOBAL: {
        void* g = global_ref(w, 10);
        return g && fn_globals.data ? fn_globals.data(g) : 0;
    }
    case K_NAME_IND: return through_indirection(w, [] { return data_at(); });
    default: break;
    }
    if (w == W_DOLLAR_N) {
        const uint16_t n = *pcodep++;
        if (n == 0) return 1;
        parm_table* t = job_parms();
        return t && n <= t->count && t->entries()[n - 1].type != MV_NONE ? 1 : 0;
    }
    err_raise(err::SYNTX_4_7);
}

// ---- $GET ----------------------------------------------------------------------------

// The value of the variable at pcodep, or false when it has no data.
bool value_at(mval* out) {
    const uint16_t w = *pcodep++;
    switch (word_kind(w)) {
    case K_LOCAL: {
        if (!dv_fetch(local_find(w), out)) return false;
        if (out->type == MV_OBJ) {
            if (!obj_default_value(out)) err_raise(err::UNDEF_4_32, 0);
            if (out->type == MV_OBJ || out->type == MV_NONE) err_raise(err::UNDEF_4_32, 0);
        }
        return true;
    }
    case K_GLOBAL: {
        void* g = global_ref(w, 11);
        if (!g || !fn_globals.get) return false;
        fn_globals.get(g, out);
        if (out->type == MV_OBJ) obj_default_value(out);
        return out->type == MV_INT || out->type == MV_DEC || out->type == MV_STR;
    }
    case K_NAME_IND: return through_indirection(w, [out] { return value_at(out); });
    default: err_raise(err::SYNTX_4_7);
    }
}

bool lies_on_string_stack(const mval& v) {
    const char* base = cur_job ? cur_job->strarea : nullptr;
    return (v.flags & MF_STORE_MASK) == MF_STORE_STAP && base && v.str >= base && v.str <= stap;
}

// ---- ordering ------------------------------------------------------------------------

// The name text of a walk result that is a variable name: copied onto the
// string stack in reading order.
void walk_result(mval* out, void* node, int code) {
    if (!node) {
        if (code == ORD_NEXT || code == ORD_ZNEXT) return out->set_int(-1);
        return empty_string(out);
    }
    if (lvn_is_name(node) || code == ORD_ZNEXT || code == ORD_QUERY) return lvn_name_str(out, node);
    const auto* e = static_cast<const SUBSTE*>(node);
    const uint16_t t = e->key_type();
    if (t != KEY_INT && t != TYPELONG && t != KEY_STR) err_internal(3501, long(t));
    lvn_key_value(e, out);
}

int family_of(int code) { return code == ORD_NEXT ? 1 : code == ORD_ORDER ? 2 : 3; }

int direction_operand() {
    mval v;
    opnd_val(&v);
    return walk_direction(&v);
}

void order_at(mval* out, int code, bool two_args) {
    if (code < ORD_NEXT || code > ORD_QUERY) err_internal(3503, long(code));
    const uint16_t w = *pcodep++;
    switch (word_kind(w)) {
    case K_LOCAL: {
        const int family = family_of(code);
        varref* ref = varref_fetch();
        subs_check_null(ref->subs(), ref->nsubs, family, nullptr);
        const int dir = two_args ? direction_operand() : 1;
        return walk_result(out, lvn_order_ref(ref, family, dir), code);
    }
    case K_STR_SHORT: {
        // No variable: the walk over the names of the local variables.
        pcodep += (w & 15u) / 2;
        const int family = family_of(code);
        const int dir = two_args ? direction_operand() : 1;
        NAMESTE* e = dir > 0 ? lvn_next_name(nullptr, family) : lvn_prev_name(nullptr, family);
        return walk_result(out, e, code);
    }
    case K_GLOBAL: {
        void* g = global_ref(w, code);
        const int dir = two_args ? direction_operand() : 1;
        if (g && fn_globals.order) return fn_globals.order(g, code, dir, out);
        return walk_result(out, nullptr, code);
    }
    case K_NAME_IND: {
        // The direction follows the indirect operand, not the compiled name.
        const uint16_t* code_at = ind_name_code(w);
        const uint16_t* back = pcodep;
        pcodep = code_at;
        const uint16_t iw = *pcodep++;
        if (word_kind(iw) == K_LOCAL) {
            const int family = family_of(code);
            varref* ref = varref_fetch();
            pcodep = back;
            subs_check_null(ref->subs(), ref->nsubs, family, nullptr);
            const int dir = two_args ? direction_operand() : 1;
            return walk_result(out, lvn_order_ref(ref, family, dir), code);
        }
        if (word_kind(iw) == K_GLOBAL) {
            void* g = global_ref(iw, code);
            pcodep = back;
            const int dir = two_args ? direction_operand() : 1;
            if (g && fn_globals.order) return fn_globals.order(g, code, dir, out);
            return walk_result(out, nullptr, code);
        }
        pcodep = back;
        err_raise(err::INDER_2_10);
    }
    default: err_internal(3502, long(w));
    }
}

// ---- $NAME ---------------------------------------------------------------------------

// Appends one subscript's text: a canonic number as it is, anything else
// quoted with its quotes doubled.
void append_subscript(const mval& v) {
    switch (v.type) {
    case MV_INT: {
        char* d = stap_push(12);
        stap = d + int_to_text(v.u.i, d);
        return;
    }
    case MV_DEC: {
        char* at = stap;
        stap_need(96);
        mval s;
        num_to_str(&v, &s);
        std::memmove(at, s.str, s.len);
        stap = at + s.len;
        return;
    }
    case MV_STR: break;
    default: err_raise(err::UNDEF_4_32, 0);
    }
    bool canonic = (v.flags & MF_CANON_MASK) != 0;
    if (!canonic && v.len > 0) {
        mval n;
        canon_flag = 1;
        canonic = str_to_num(v.str, v.len, &n) == 0 && canon_flag;
    }
    if (canonic) {
        stap_push_bytes(v.str, v.len);
        return;
    }
    size_t quotes = 0;
    for (uint16_t i = 0; i < v.len; ++i) quotes += v.str[i] == '"';
    char* d = stap_push(size_t(v.len) + quotes + 2);
    *d++ = '"';
    for (uint16_t i = 0; i < v.len; ++i) {
        *d++ = v.str[i];
        if (v.str[i] == '"') *d++ = '"';
    }
    *d = '"';
}

// A counted name of the compiled code: a length byte and the characters.
void append_counted_name() {
    const auto* b = reinterpret_cast<const char*>(pcodep);
    const unsigned n = uint8_t(b[0]);
    stap_push_bytes(b + 1, n);
    pcodep += (n + 2) / 2;
}

// The name text of the local operand whose word has just been read (no
// subscripts yet); returns the subscript count.
unsigned append_local_name(uint16_t w) {
    switch (w & 15u) {
    case 0: *stap_push(1) = char(w >> 8); return 0;
    case 1: {
        const auto* b = reinterpret_cast<const char*>(pcodep);
        const unsigned n = uint8_t(b[0]);
        stap_push_bytes(b + 1, n);
        pcodep += (n + 2) / 2;
        return w >> 8;
    }
    case 2: {
        const uint16_t slot = *pcodep++;
        NAMESTE* e = cur_locptr ? cur_locptr[slot] : nullptr;
        char buf[kNameMax];
        size_t n;
        if (e) {
            n = lvname_text(e->lvname, e->lvnlen, buf);
        } else {
            if (!cur_clvntab) err_internal(9917, long(REF_SLOT));
            uint16_t count;
            std::memcpy(&count, cur_clvntab, 2);
            if (slot >= count) err_internal(9917, long(REF_SLOT));
            const uint8_t* item = cur_clvntab + 4 + 4 * size_t(slot);
            uint16_t off;
            std::memcpy(&off, item + 2, 2);
            n = item[1] < kNameMax ? item[1] : kNameMax;
            std::memcpy(buf, cur_clvntab + off, n);
        }
        stap_push_bytes(buf, n);
        return w >> 8;
    }
    default: err_raise(err::SYNTX_4_7);
    }
}

// The global reference proper (after any environment) whose word has just
// been read: "^", the name; returns the subscript count.
unsigned append_global_name(uint16_t w, unsigned nsubs) {
    switch (w & 0xFFu) {
    case V_GLOBAL:
    case V_GLOBAL_COPY: append_counted_name(); return nsubs;
    case V_SSVN:
        *stap_push(1) = '$';
        append_counted_name();
        return nsubs;
    default: err_raise(err::SYNTX_4_7);
    }
}

// The subscripts: all are fetched first (left to right), then written.
void append_subscripts(char* text_start, unsigned n, size_t* text_len) {
    if (n == 0) return;
    // The text so far is moved behind the fetched values afterwards, so
    // keep its bytes aside on the string stack first.
    stap_align8();
    auto* vals = reinterpret_cast<mval*>(stap_push(sizeof(mval) * n));
    for (unsigned i = 0; i < n; ++i) opnd_val(&vals[i]);
    char* tail = stap;
    stap_push_bytes(text_start, *text_len);
    for (unsigned i = 0; i < n; ++i) {
        *stap_push(1) = i == 0 ? '(' : ',';
        append_subscript(vals[i]);
    }
    *stap_push(1) = ')';
    size_t len = size_t(stap - tail);
    std::memmove(text_start, tail, len);
    stap = text_start + len;
    *text_len = len;
}

void name_text_at(mval* out) {
    const uint16_t w = *pcodep++;
    const unsigned kind = word_kind(w);
    if (kind == K_NAME_IND) return through_indirection(w, [out] { name_text_at(out); });
    char* start = stap;
    size_t len = 0;
    unsigned nsubs = 0;
    if (kind == K_LOCAL) {
        nsubs = append_local_name(w);
    } else if (kind == K_GLOBAL) {
        const uint8_t form = uint8_t(w & 0xFFu);
        if (form == V_GLOBAL_NAKED) {
            if (fn_globals.naked_text) return fn_globals.naked_text(w, out);
            gvn_walk(w);
            err_raise(err::NAKED_4_4);
        }
        if (form == V_GLOBAL_EXT) {
            const bool brackets = cur_job && (cur_job->jobopts & kBracketEnv);
            // The environment names are fetched first and written once the
            // whole reference has been read.
            mval env[2];
            int nenv = 0;
            opnd_str(&env[nenv++]);
            if (*pcodep == V_GLOBAL_ENV2) {
                ++pcodep;
                opnd_str(&env[nenv++]);
            }
            const uint16_t proper = *pcodep++;
            char* text = stap;
            // A structured variable's environment stands after "^$".
            const bool ssvn = (proper & 0xFFu) == V_SSVN;
            *stap_push(1) = '^';
            if (ssvn) *stap_push(1) = '$';
            *stap_push(1) = brackets ? '[' : '|';
            for (int i = 0; i < nenv; ++i) {
                if (i) *stap_push(1) = ',';
                mval e = env[i];
                e.flags = 0;   // environment names are always quoted
                size_t quotes = 0;
                for (uint16_t k = 0; k < e.len; ++k) quotes += e.str[k] == '"';
                char* d = stap_push(size_t(e.len) + quotes + 2);
                *d++ = '"';
                for (uint16_t k = 0; k < e.len; ++k) {
                    *d++ = e.str[k];
                    if (e.str[k] == '"') *d++ = '"';
                }
                *d = '"';
            }
            *stap_push(1) = brackets ? ']' : '|';
            if ((proper & 0xFFu) == V_GLOBAL_NAKED) err_raise(err::NAKED_4_4);
            if (ssvn) {
                append_counted_name();
                nsubs = w >> 8;
            } else {
                nsubs = append_global_name(proper, w >> 8);
            }
            len = size_t(stap - text);
            std::memmove(start, text, len);
            stap = start + len;
        } else {
            *stap_push(1) = '^';
            nsubs = append_global_name(w, w >> 8);
        }
    } else {
        err_raise(err::SYNTX_4_7);
    }
    len = size_t(stap - start);
    append_subscripts(start, nsubs, &len);
    if (len > 65535) err_raise(err::MXSTR_5_0, long(len));
    out->set_str(start, uint16_t(len), MF_STORE_STAP);
}

}  // namespace

// ---- entries -----------------------------------------------------------------------------

int32_t fn_data(uint16_t) { return data_at(); }

// Bits 8-15: 1 without, 2 with a default.
void fn_get(uint16_t w, mval* out) {
    const bool has_default = (w >> 8) == 2;
    const bool have = value_at(out);
    if (!has_default) {
        if (!have) empty_string(out);
        return;
    }
    // The default is always evaluated.  Code that may run M code (an
    // extrinsic call) could change the variable, so its text is kept aside.
    if (have && out->type == MV_STR && word_kind(*pcodep) >= K_GLOBAL && !lies_on_string_stack(*out)) {
        mval v = *out;
        stack_string(out, v.str, v.len);
    }
    mval def;
    opnd_val(&def);
    if (!have) *out = def;
}

// Dispatcher sub-code 21: a variable's value, or the following operand's
// value when it has none.
void fn_get_or_next(uint16_t, mval* out) { fn_get(0x0200, out); }

void fn_order1(uint16_t w, mval* out) {
    const int code = w >> 8;
    if (code == ORD_NEXT && cur_job && (cur_job->jobopts & kNoNext)) err_raise(err::FUNCT_2_6);
    order_at(out, code, false);
}

void fn_order2(uint16_t w, mval* out) {
    const int code = w >> 8;
    if (code == ORD_NEXT && cur_job && (cur_job->jobopts & kNoNext)) err_raise(err::FUNCT_2_6);
    order_at(out, code, true);
}

// Entry B, sub-codes 0 (one argument) and 4 (a count follows).
void fn_name(uint16_t w, mval* out) {
    name_text_at(out);
    if ((w >> 8) != 4) return;
    const int32_t n = opnd_int();
    if (n < 0) err_raise(err::MINUS_5_25);
    char* t = out->str;
    const size_t len = out->len;
    size_t i = 0;
    bool quoted = false;
    while (i < len && t[i] != '(') {
        if (t[i] == '"') quoted = !quoted;
        ++i;
    }
    if (i >= len) return;   // no subscripts
    if (n == 0) {
        out->len = uint16_t(i);
        return;
    }
    int32_t seen = 0;
    for (++i; i < len; ++i) {
        const char c = t[i];
        if (c == '"') {
            quoted = !quoted;   // a doubled quote toggles twice
        } else if (c == ',' && !quoted) {
            if (++seen == n) {
                // The string is ours (built on the string stack).
                t[i] = ')';
                out->len = uint16_t(i + 1);
                return;
            }
        }
    }
}

// Dispatcher sub-code 3: $n (16-bit n follows).
void fn_dollar_n(uint16_t, mval* out) {
    const uint16_t n = *pcodep++;
    parm_table* t = job_parms();
    const uint16_t count = t ? t->count : 0;
    if (n == 0) return out->set_int(count);
    if (n > count) err_raise(err::SYNTX_5_12, long(n));
    *out = t->entries()[n - 1];
    if (out->type == MV_STR) {
        mval v = *out;
        stack_string(out, v.str, v.len);
        out->flags = uint8_t(v.flags & MF_CANON_MASK);
    }
}

// Dispatcher sub-code 24: the object that a local variable holds.
void fn_local_object(uint16_t, mval* out) {
    const uint16_t w = *pcodep++;
    if (word_kind(w) != K_LOCAL) err_raise(err::OBJCT_5_28);
    DV* d = local_find(w);
    if (!dv_defined(d) || dv_type(d) != TYPEOBJ) err_raise(err::OBJCT_5_28);
    dv_fetch(d, out);
}

}  // namespace fn

void fn_name_text(mval* out) { fn::name_text_at(out); }

}  // namespace zvk
