// Operand fetch: the fetch tables by operand kind and their entries for
// literals, variables, operators and compile errors.
#include "engine/vm/vm.h"
#include "engine/vm/opnd_fast.h"

#include <cstring>

#include "base/arith.h"
#include "base/errors.h"
#include "engine/job/job.h"
#include "engine/levels/levels.h"
#include "engine/locals/locals.h"
#include "base/memory.h"
#include "engine/vm/optab.h"
#include "engine/compiler/pcode.h"
#include "base/stringstack.h"
#include "base/values.h"

namespace zvk {

// pcodep is the executor's; the fetchers move it.
extern const uint16_t* pcodep;


namespace {

using namespace pcode;

// Storage marks and canonic fields of the strings fetched here.
constexpr uint8_t kLitFlags = MF_STORE_CODE;                   // 0x03
constexpr uint8_t kLitIntFlags = MF_STORE_CODE | MF_CANON_INT; // 0x13
constexpr uint8_t kLitNumFlags = MF_STORE_CODE | MF_CANON_NUM; // 0x23


[[noreturn]] void bad_operand() { err_raise(err::SYNTX_3_7); }

int32_t read_i32(const uint16_t* p) {
    int32_t v;
    std::memcpy(&v, p, 4);
    return v;
}
uint32_t read_u32(const uint16_t* p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

// ---- string literals (kinds 0-3) ----------------------------------------------

// Short form: the first character is the word's high byte and the others
// follow it directly, so the text is contiguous from the word's second byte.
void short_str(uint16_t w, mval* out, uint8_t flags) {
    unsigned len = w & 15u;
    char* text = const_cast<char*>(reinterpret_cast<const char*>(pcodep - 1) + 1);
    pcodep += len / 2;
    out->set_str(text, uint16_t(len), flags);
}

void long_str(uint16_t w, mval* out, uint8_t flags) {
    unsigned len = ((w & 15u) << 8) | (w >> 8);
    char* text = const_cast<char*>(reinterpret_cast<const char*>(pcodep));
    pcodep += (len + 1) / 2;
    out->set_str(text, uint16_t(len), flags);
}

void k0_str(uint16_t w, mval* out) { short_str(w, out, kLitFlags); }
void k1_str(uint16_t w, mval* out) { long_str(w, out, kLitFlags); }
void k2_str(uint16_t w, mval* out) { short_str(w, out, kLitIntFlags); }
void k3_str(uint16_t w, mval* out) { long_str(w, out, kLitNumFlags); }

// ---- numeric literals (kinds 4-6) ---------------------------------------------

int32_t small_int(uint16_t w) { return pcode::small_int_value(w); }

int32_t k4_int(uint16_t w) { return small_int(w); }
int32_t k5_int(uint16_t w) { return -small_int(w); }
void k4_num(uint16_t w, mval* out) { out->set_int(small_int(w)); }
void k5_num(uint16_t w, mval* out) { out->set_int(-small_int(w)); }

// Kind 6: form 0 a 32-bit integer; 1 and 2 a 16- or 32-bit mantissa with
// the exponent-and-sign byte in the word's high byte; 3 a whole mreal.
void k6_num(uint16_t w, mval* out) {
    mreal r;
    switch (w & 3u) {
    case 0:
        out->set_int(read_i32(pcodep));
        pcodep += 2;
        return;
    case 1:
        r.lo = *pcodep;
        r.hi = uint32_t(w >> 8) << 24;
        pcodep += 1;
        break;
    case 2:
        r.lo = read_u32(pcodep);
        r.hi = uint32_t(w >> 8) << 24;
        pcodep += 2;
        break;
    default:
        r.lo = read_u32(pcodep);
        r.hi = read_u32(pcodep + 2);
        pcodep += 4;
        break;
    }
    out->set_dec(r);
}

int32_t k6_int(uint16_t w) {
    mval v;
    k6_num(w, &v);
    return v.type == MV_INT ? v.u.i : dec_to_int(&v.u.r);
}

// The compiler writes kind 6 only for non-zero values.
int32_t k6_truth(uint16_t w) {
    static constexpr uint8_t kWords[4] = {2, 1, 2, 4};
    pcodep += kWords[w & 3u];
    return 1;
}

// ---- conversions between the result forms ---------------------------------------

[[noreturn]] void undef_value(int extra) { err_raise(err::UNDEF_4_32, extra); }

// An object value replaced by its value; an object that stays one, or no
// object support, is an undefined value.
void obj_to_value(mval* v, int extra) {
    if (!obj_default_value(v)) undef_value(extra);
    if (v->type == MV_OBJ || v->type == MV_NONE) undef_value(extra);
}

int32_t value_truth(mval* v, int extra) {
    switch (v->type) {
    case MV_INT: return v->u.i != 0;
    case MV_DEC: return v->u.r.mant() != 0;
    case MV_STR: return text_truth_value(v->str, v->len);
    case MV_OBJ: obj_to_value(v, extra); return value_truth(v, extra);
    default: undef_value(extra);
    }
}

int32_t value_int(mval* v, int extra) {
    switch (v->type) {
    case MV_INT: return v->u.i;
    case MV_DEC: return dec_to_int(&v->u.r);
    case MV_STR: return str_to_int(v->str, v->len);
    case MV_OBJ: obj_to_value(v, extra); return value_int(v, extra);
    default: undef_value(extra);
    }
}

void value_num(mval* v, int extra) {
    switch (v->type) {
    case MV_INT:
    case MV_DEC:
        v->flags = 0;
        return;
    case MV_STR: {
        mval s = *v;
        str_to_num(s.str, s.len, v);
        v->flags = 0;
        return;
    }
    case MV_OBJ: obj_to_value(v, extra); value_num(v, extra); return;
    default: undef_value(extra);
    }
}

void value_str(mval* v, int extra) {
    switch (v->type) {
    case MV_STR: return;
    case MV_INT: {
        int32_t i = v->u.i;
        char* dst = stap_push(12);
        size_t n = int_to_text(i, dst);
        stap = dst + n;
        v->set_str(dst, uint16_t(n), MF_CANON_INT);
        return;
    }
    case MV_DEC: {
        stap_need(96);
        mval d = *v;
        num_to_str(&d, v);
        return;
    }
    case MV_OBJ: obj_to_value(v, extra); value_str(v, extra); return;
    default: undef_value(extra);
    }
}

}  // namespace

void value_convert(mval* v, int to) {
    switch (to) {
    case VC_NUM: return value_num(v, 0);
    case VC_STR: return value_str(v, 0);
    case VC_VAL:
        if (v->type == MV_OBJ) obj_to_value(v, 0);
        [[fallthrough]];
    default:
        if (v->type == MV_NONE) undef_value(0);
    }
}

namespace {

// ---- local variables (kind 7) -----------------------------------------------------
//
// The value record (DV) of a variable caches the converted forms of its
// value, so that repeated numeric use of a string converts once: dvint with
// INTVALID, dvreal with LNGVALID, dvstr with STRVALID; CANONIC and CANONICI
// tell that the text is the canonic form of the number.

// local_dv for a name not yet in its slot, or not a plain slot operand.
[[gnu::noinline]] DV* local_dv_lookup(uint16_t w) {
    varref* ref = varref_fetch();
    return w == 0x0072 ? lvn_slot_lookup(0, ref) : lvn_lookup(0, ref);
}

// The DV of the local operand whose word has just been read; the shared
// undefined record for an absent variable.  A compiled name found in its
// slot is taken here without a call.
[[gnu::always_inline]] inline DV* local_dv(uint16_t w) {
    if (w == 0x0072 && cur_locptr) {
        if (NAMESTE* e = cur_locptr[*pcodep]) {
            ++pcodep;
            cur_job->lastlname = e;
            return e->dv;
        }
    }
    return local_dv_lookup(w);
}

// The type of a variable holding a number with nothing more to check
// (not killed): TYPEINT or TYPELONG, else another value.
inline uint16_t dv_plain_type(const DV* d) { return d->dvflag & (KILLED | TYPEMASK); }

bool undef_reads_empty() { return (cur_job->jobopts & JO_UNDEF_EMPTY) != 0; }

// An undefined local: (4,0) <UNDEF>, or empty under job options bit 15.
bool dv_undefined(const DV* d) {
    if (dv_defined(d)) return false;
    if (undef_reads_empty()) return true;
    err_raise(err::UNDEF_4_0);
}

[[noreturn]] void dv_bad_type(const DV* d) { err_internal(3109, dv_type(d)); }

const char* dvstr_text(const DV* d) { return d->dvstr + 4; }
uint16_t dvstr_len(const DV* d) {
    uint16_t n;
    std::memcpy(&n, d->dvstr + 2, 2);
    return n;
}

// The value of an object variable, through the automation layer.
void dv_object_value(const DV* d, mval* out, int extra) {
    out->type = MV_OBJ;
    out->flags = 0;
    out->len = 0;
    out->str = static_cast<char*>(d->dvobj);
    obj_to_value(out, extra);
}

// The integer text of a variable that holds an integer, kept in its dvstr
// block when one can be had.  The text is first built on the string stack.
void dv_cache_text(DV* d, const char* text, size_t n, uint16_t newflag, mval* out, uint8_t flags) {
    uint16_t need = uint16_t(n + 4);
    char* block = d->dvstr;
    uint16_t max = 0;
    if (block) std::memcpy(&max, block, 2);
    if (!block || max < need) {
        if (block) {
            part_free(block, max, cur_job);
            d->dvstr = nullptr;
        }
        block = static_cast<char*>(part_alloc(need, cur_job));
        if (!block) {
            // No room: the text stays on the string stack, uncached.
            d->dvflag = uint16_t(d->dvflag & ~STRVALID);
            out->set_str(const_cast<char*>(text), uint16_t(n), uint8_t(flags & MF_CANON_MASK));
            return;
        }
        d->dvstr = block;
    }
    uint16_t len = uint16_t(n);
    std::memcpy(block + 2, &len, 2);
    std::memcpy(block + 4, text, n);
    d->dvflag = newflag;
    out->set_str(block + 4, len, flags);
}

int32_t dv_truth(DV* d) {
    uint16_t f = d->dvflag;
    switch (f & TYPEMASK) {
    case TYPEINT: return d->dvint != 0;
    case TYPELONG: return d->dvreal->mant() != 0;
    case TYPESTR:
        // A cached integer stands for the text only when the text is that
        // integer's canonic form: "0.5" caches 0 but is true.
        if ((f & (INTVALID | CANONICI)) == (INTVALID | CANONICI)) return d->dvint != 0;
        return text_truth_value(dvstr_text(d), dvstr_len(d));
    case TYPEOBJ: {
        mval v;
        dv_object_value(d, &v, 0);
        return value_truth(&v, 0);
    }
    default: dv_bad_type(d);
    }
}

// Whether `text` is exactly the canonic text of the integer v.
bool is_int_text(int32_t v, const char* text, size_t n) {
    char buf[12];
    size_t k = int_to_text(v, buf);
    return k == n && std::memcmp(buf, text, n) == 0;
}

constexpr uint16_t kIntKeepsText = STRVALID | CANONIC | CANONICI | TYPEINT;   // 0x0340
constexpr uint16_t kLongKeepsText = STRVALID | CANONIC | TYPELONG;             // 0x0302

int32_t dv_int(DV* d) {
    uint16_t f = d->dvflag;
    if ((f & TYPEMASK) == TYPEINT || (f & INTVALID)) return d->dvint;
    switch (f & TYPEMASK) {
    case TYPESTR: {
        const char* t = dvstr_text(d);
        uint16_t n = dvstr_len(d);
        canon_flag = 1;
        int32_t v = str_to_int(t, n);
        d->dvint = v;
        // The scan's flag alone does not see a clamped value.
        if (canon_flag && is_int_text(v, t, n)) d->dvflag = kIntKeepsText;
        else d->dvflag = uint16_t(f | INTVALID);
        return v;
    }
    case TYPELONG: {
        int32_t v = dec_to_int(d->dvreal);
        d->dvint = v;
        d->dvflag = uint16_t(f | INTVALID);
        return v;
    }
    case TYPEOBJ: {
        mval v;
        dv_object_value(d, &v, 0);
        return value_int(&v, 0);
    }
    default: dv_bad_type(d);
    }
}

void dv_num(DV* d, mval* out) {
    uint16_t f = d->dvflag;
    switch (f & TYPEMASK) {
    case TYPEINT: return out->set_int(d->dvint);
    case TYPELONG: return out->set_dec(*d->dvreal);
    case TYPESTR: {
        if ((f & LNGVALID) && d->dvreal) return out->set_dec(*d->dvreal);
        if ((f & (CANONICI | INTVALID)) == (CANONICI | INTVALID)) return out->set_int(d->dvint);
        const char* t = dvstr_text(d);
        uint16_t n = dvstr_len(d);
        canon_flag = 1;
        size_t left = str_to_num(t, n, out);
        out->flags = 0;
        if (out->type == MV_INT) {
            d->dvint = out->u.i;
            if (left == 0 && canon_flag) d->dvflag = kIntKeepsText;
            else d->dvflag = uint16_t(f | INTVALID);
        }
        return;
    }
    case TYPEOBJ:
        dv_object_value(d, out, 0);
        value_num(out, 0);
        return;
    default: dv_bad_type(d);
    }
}

void dv_str(DV* d, mval* out) {
    uint16_t f = d->dvflag;
    if ((f & STRVALID) || (f & TYPEMASK) == TYPESTR) {
        uint8_t flags = MF_STORE_DATA;
        if (f & CANONICI) flags |= MF_CANON_INT;
        else if (f & CANONIC) flags |= MF_CANON_DEC;
        out->set_str(const_cast<char*>(dvstr_text(d)), dvstr_len(d), flags);
        return;
    }
    switch (f & TYPEMASK) {
    case TYPEINT: {
        // The variable's text block, when it can hold any integer's text,
        // takes the text directly.
        constexpr uint16_t kIntTextBlock = 4 + 11;
        if (char* block = d->dvstr) {
            uint16_t max;
            std::memcpy(&max, block, 2);
            if (max >= kIntTextBlock) {
                uint16_t len = uint16_t(int_to_text(d->dvint, block + 4));
                std::memcpy(block + 2, &len, 2);
                d->dvflag = kIntKeepsText;
                out->set_str(block + 4, len, MF_STORE_DATA | MF_CANON_INT);
                return;
            }
        }
        char* dst = stap_push(12);
        size_t n = int_to_text(d->dvint, dst);
        stap = dst + n;
        dv_cache_text(d, dst, n, kIntKeepsText, out, MF_STORE_DATA | MF_CANON_INT);
        return;
    }
    case TYPELONG: {
        stap_need(96);
        mval num;
        num.set_dec(*d->dvreal);
        mval text;
        num_to_str(&num, &text);
        dv_cache_text(d, text.str, text.len, kLongKeepsText, out, MF_STORE_DATA | MF_CANON_DEC);
        return;
    }
    case TYPEOBJ:
        dv_object_value(d, out, 0);
        value_str(out, 0);
        return;
    default: dv_bad_type(d);
    }
}

void dv_val(DV* d, mval* out, bool keep_object) {
    switch (d->dvflag & TYPEMASK) {
    case TYPEINT: return out->set_int(d->dvint);
    case TYPELONG: return out->set_dec(*d->dvreal);
    case TYPESTR: return dv_str(d, out);
    case TYPEOBJ:
        if (keep_object) {
            out->type = MV_OBJ;
            out->flags = 0;
            out->len = 0;   // borrowed from the variable
            out->str = static_cast<char*>(d->dvobj);
            return;
        }
        dv_object_value(d, out, 0);
        return;
    default: dv_bad_type(d);
    }
}

// The local forms by the variable's DV once it is found.
int32_t local_truth(DV* d) {
    switch (dv_plain_type(d)) {
    case TYPEINT: return d->dvint != 0;
    case TYPELONG: return d->dvreal->mant() != 0;
    default: break;
    }
    return dv_undefined(d) ? 0 : dv_truth(d);
}
int32_t local_int(DV* d) {
    if (dv_plain_type(d) == TYPEINT) return d->dvint;
    return dv_undefined(d) ? 0 : dv_int(d);
}
[[gnu::always_inline]] inline void local_num(DV* d, mval* out) {
    switch (dv_plain_type(d)) {
    case TYPEINT: return out->set_int(d->dvint);
    case TYPELONG: return out->set_dec(*d->dvreal);
    default: break;
    }
    if (dv_undefined(d)) return out->set_int(0);
    dv_num(d, out);
}
void local_str(DV* d, mval* out) {
    if (dv_undefined(d)) return out->set_str(stap, 0, 0);
    dv_str(d, out);
}
void local_val(DV* d, mval* out) {
    if (dv_undefined(d)) return out->set_str(stap, 0, 0);
    dv_val(d, out, false);
}

int32_t k7_truth(uint16_t w) { return local_truth(local_dv(w)); }
int32_t k7_int(uint16_t w) { return local_int(local_dv(w)); }
void k7_num(uint16_t w, mval* out) { local_num(local_dv(w), out); }
void k7_str(uint16_t w, mval* out) { local_str(local_dv(w), out); }
void k7_val(uint16_t w, mval* out) { local_val(local_dv(w), out); }
[[gnu::always_inline]] inline void local_valobj(DV* d, mval* out) {
    switch (dv_plain_type(d)) {
    case TYPEINT: return out->set_int(d->dvint);
    case TYPELONG: return out->set_dec(*d->dvreal);
    default: break;
    }
    if (dv_undefined(d)) return out->set_str(stap, 0, 0);
    dv_val(d, out, true);
}
void k7_valobj(uint16_t w, mval* out) { local_valobj(local_dv(w), out); }

// ---- global variables (kind 8) -----------------------------------------------------

// Consumes a counted name: a length byte and the characters, padded to even.
void skip_counted_name() {
    const unsigned char* b = reinterpret_cast<const unsigned char*>(pcodep);
    unsigned n = 1u + b[0];
    pcodep += (n + 1) / 2;
}

void skip_subscripts(unsigned n) {
    mval v;
    for (unsigned i = 0; i < n; ++i) opnd_str(&v);
}

}  // namespace

// Walks a global reference without a database: its environment and
// subscripts are evaluated left to right, as a fetch would.
void gvn_walk(uint16_t w) {
    unsigned nsubs = w >> 8;
    switch (w & 0xFFu) {
    case V_GLOBAL_NAKED:
    case V_GLOBAL_BLANK:
        break;
    case V_GLOBAL:
    case V_GLOBAL_COPY:
    case V_SSVN:
        skip_counted_name();
        break;
    case V_GLOBAL_EXT: {
        mval env;
        opnd_str(&env);
        if (*pcodep == V_GLOBAL_ENV2) {
            ++pcodep;
            opnd_str(&env);
        }
        uint16_t proper = *pcodep++;
        uint8_t form = uint8_t(proper & 0xFFu);
        if (form == V_GLOBAL || form == V_GLOBAL_COPY || form == V_SSVN) skip_counted_name();
        else if (form != V_GLOBAL_NAKED && form != V_GLOBAL_BLANK) bad_operand();
        break;
    }
    default:
        bad_operand();
    }
    skip_subscripts(nsubs);
}

namespace {

void global_value(uint16_t w, mval* out) {
    gvn_fetch(w, out);
    if (out->type == MV_NONE) err_raise(err::UNDEF_4_1);
    if (out->type == MV_OBJ) {
        if (!obj_default_value(out)) err_raise(err::UNDEF_4_32, 3);
        if (out->type == MV_OBJ || out->type == MV_NONE) err_raise(err::UNDEF_4_32, 3);
    }
    if (out->type != MV_INT && out->type != MV_DEC && out->type != MV_STR) err_internal(3109, out->type);
}

int32_t k8_truth(uint16_t w) {
    mval v;
    global_value(w, &v);
    return value_truth(&v, 0);
}
int32_t k8_int(uint16_t w) {
    mval v;
    global_value(w, &v);
    return value_int(&v, 0);
}
void k8_num(uint16_t w, mval* out) {
    global_value(w, out);
    value_num(out, 0);
}
void k8_str(uint16_t w, mval* out) {
    global_value(w, out);
    value_str(out, 0);
    if (out->type == MV_STR) out->flags = uint8_t(out->flags & MF_CANON_MASK);
}
void k8_val(uint16_t w, mval* out) { global_value(w, out); }
// Where an object may stay an object: a structured system variable's node
// can be one (a window's hosted control), which the value keeps, owning
// the reference the read gave.
void k8_valobj(uint16_t w, mval* out) {
    gvn_fetch(w, out);
    if (out->type == MV_NONE) err_raise(err::UNDEF_4_1);
    if (out->type != MV_INT && out->type != MV_DEC && out->type != MV_STR && out->type != MV_OBJ)
        err_internal(3109, out->type);
}

// ---- name indirection (kind 9) -----------------------------------------------------
//
// A local name continues as a local operand (the undefined test included);
// a global's value arrives as a string.

DV* indirect(uint16_t w, mval* out) {
    return name_ind_fetch(w, out);
}

int32_t k9_truth(uint16_t w) {
    mval v;
    if (DV* d = indirect(w, &v)) return dv_undefined(d) ? 0 : dv_truth(d);
    return text_truth_value(v.str, v.len);
}
int32_t k9_int(uint16_t w) {
    mval v;
    if (DV* d = indirect(w, &v)) return dv_undefined(d) ? 0 : dv_int(d);
    return str_to_int(v.str, v.len);
}
void k9_num(uint16_t w, mval* out) {
    mval v;
    if (DV* d = indirect(w, &v)) {
        if (dv_undefined(d)) return out->set_int(0);
        return dv_num(d, out);
    }
    str_to_num(v.str, v.len, out);
    out->flags = 0;
}
void k9_str(uint16_t w, mval* out) {
    if (DV* d = indirect(w, out)) {
        if (dv_undefined(d)) return out->set_str(stap, 0, 0);
        dv_str(d, out);
    }
}
void k9_val(uint16_t w, mval* out) {
    if (DV* d = indirect(w, out)) {
        if (dv_undefined(d)) return out->set_str(stap, 0, 0);
        dv_val(d, out, false);
    }
}
void k9_valobj(uint16_t w, mval* out) {
    if (DV* d = name_ind_fetch(w, out, true)) {
        if (dv_undefined(d)) return out->set_str(stap, 0, 0);
        dv_val(d, out, true);
    }
}

// ---- operators and functions (kinds 10-14) --------------------------------------------

// Kind 10: truth-valued.
int32_t k10_truth(uint16_t w) { return optab.truth[w & 15u](w); }
void k10_num(uint16_t w, mval* out) { out->set_int(optab.truth[w & 15u](w) ? 1 : 0); }
void k10_str(uint16_t w, mval* out) {
    static const char digits[2] = {'0', '1'};
    int32_t t = optab.truth[w & 15u](w);
    out->set_str(const_cast<char*>(&digits[t ? 1 : 0]), 1, MF_STORE_CODE);
}

// Kind 11: integer-valued.
int32_t k11_int(uint16_t w) { return optab.integer[w & 15u](w); }
void k11_num(uint16_t w, mval* out) { out->set_int(optab.integer[w & 15u](w)); }
void k11_str(uint16_t w, mval* out) {
    int32_t i = optab.integer[w & 15u](w);
    char* dst = stap_push(12);
    size_t n = int_to_text(i, dst);
    stap = dst + n;
    out->set_str(dst, uint16_t(n), MF_CANON_INT);
}

// Kind 12: number-valued.
int32_t k12_truth(uint16_t w) {
    mval v;
    optab.number[w & 15u](w, &v);
    return value_truth(&v, 0);
}
int32_t k12_int(uint16_t w) {
    mval v;
    optab.number[w & 15u](w, &v);
    return value_int(&v, 0);
}
void k12_num(uint16_t w, mval* out) { optab.number[w & 15u](w, out); }
void k12_str(uint16_t w, mval* out) {
    optab.number[w & 15u](w, out);
    value_str(out, 0);
}

// Kind 13: string-valued.
int32_t k13_truth(uint16_t w) {
    mval v;
    optab.string[w & 15u](w, &v);
    return text_truth_value(v.str, v.len);
}
int32_t k13_int(uint16_t w) {
    mval v;
    optab.string[w & 15u](w, &v);
    return str_to_int(v.str, v.len);
}
void k13_num(uint16_t w, mval* out) {
    mval v;
    optab.string[w & 15u](w, &v);
    str_to_num(v.str, v.len, out);
    out->flags = 0;
}
void k13_str(uint16_t w, mval* out) { optab.string[w & 15u](w, out); }

// Kind 14: any value.
int32_t k14_truth(uint16_t w) {
    mval v;
    optab.value[w & 15u](w, &v);
    return value_truth(&v, 0);
}
int32_t k14_int(uint16_t w) {
    mval v;
    optab.value[w & 15u](w, &v);
    return value_int(&v, 0);
}
// An extrinsic call ("$$") converts its value itself: the fetcher passes
// it on as its last act, so that a call nested in an expression costs the
// machine stack no frame of the fetcher's (recursion goes deeper, and the
// processor predicts more of its returns).
void k14_num(uint16_t w, mval* out) {
    if (w == W_EXTRINSIC) return xfunc_value(out, VC_NUM);
    optab.value[w & 15u](w, out);
    value_num(out, 0);
}
void k14_str(uint16_t w, mval* out) {
    if (w == W_EXTRINSIC) return xfunc_value(out, VC_STR);
    optab.value[w & 15u](w, out);
    value_str(out, 0);
}
void k14_val(uint16_t w, mval* out) {
    if (w == W_EXTRINSIC) return xfunc_value(out, VC_VAL);
    optab.value[w & 15u](w, out);
    if (out->type == MV_OBJ) obj_to_value(out, 0);
    else if (out->type == MV_NONE) undef_value(0);
}
void k14_valobj(uint16_t w, mval* out) {
    if (w == W_EXTRINSIC) return xfunc_value(out, VC_VALOBJ);
    optab.value[w & 15u](w, out);
    if (out->type == MV_NONE) undef_value(0);
}

// ---- compile errors (kind 15) -------------------------------------------------------

[[noreturn]] void raise_expr_error(uint16_t w) {
    // A hexadecimal literal beyond every numeric form.
    if (w == W_EXPR_ERR + 0x0E) err_raise(err::MXNUM_5_4);
    err_raise_coded(3, w & 15u);
}
int32_t k15_int(uint16_t w) { raise_expr_error(w); }
void k15_val(uint16_t w, mval*) { raise_expr_error(w); }

// ---- the bad-operand entries ---------------------------------------------------------

int32_t bad_int(uint16_t) { bad_operand(); }
void bad_val(uint16_t, mval*) { bad_operand(); }

// The literal kinds in the columns the compiler never emits them in.
void numlit_val_k4(uint16_t w, mval* out) { k4_num(w, out); }
void numlit_val_k5(uint16_t w, mval* out) { k5_num(w, out); }

using truth_entry = int32_t (*)(uint16_t);
using int_entry = int32_t (*)(uint16_t);
using mval_entry = void (*)(uint16_t, mval*);

struct fetch_row {
    truth_entry truth;
    int_entry integer;
    mval_entry number;
    mval_entry string;
};

// opnd_fetch_tab: truth, integer, number and string columns by kind.
constexpr fetch_row opnd_fetch_tab[16] = {
    {bad_int, bad_int, bad_val, k0_str},            // 0 short string
    {bad_int, bad_int, bad_val, k1_str},            // 1 long string
    {bad_int, bad_int, bad_val, k2_str},            // 2 canonic integer text
    {bad_int, bad_int, bad_val, k3_str},            // 3 canonic number text
    {k4_int, k4_int, k4_num, bad_val},              // 4 small integer
    {k5_int, k5_int, k5_num, bad_val},              // 5 small negative integer
    {k6_truth, k6_int, k6_num, bad_val},            // 6 numeric literal
    {k7_truth, k7_int, k7_num, k7_str},             // 7 local
    {k8_truth, k8_int, k8_num, k8_str},             // 8 global
    {k9_truth, k9_int, k9_num, k9_str},             // 9 name indirection
    {k10_truth, k10_truth, k10_num, k10_str},       // 10 truth-valued
    {k11_int, k11_int, k11_num, k11_str},           // 11 integer-valued
    {k12_truth, k12_int, k12_num, k12_str},         // 12 number-valued
    {k13_truth, k13_int, k13_num, k13_str},         // 13 string-valued
    {k14_truth, k14_int, k14_num, k14_str},         // 14 any value
    {k15_int, k15_int, k15_val, k15_val},           // 15 compile error
};

constexpr mval_entry val_fetch_tab[16] = {
    k0_str, k1_str, k2_str, k3_str, numlit_val_k4, numlit_val_k5, k6_num, k7_val,
    k8_val, k9_val, k10_num, k11_num, k12_num, k13_str, k14_val, k15_val,
};

// Differs from val_fetch_tab only for kinds 7, 8, 9 and 14.
constexpr mval_entry valobj_fetch_tab[16] = {
    k0_str, k1_str, k2_str, k3_str, numlit_val_k4, numlit_val_k5, k6_num, k7_valobj,
    k8_valobj, k9_valobj, k10_num, k11_num, k12_num, k13_str, k14_valobj, k15_val,
};

}  // namespace

int32_t text_truth_value(const char* p, size_t n) {
    size_t i = 0;
    while (i < n && (p[i] == '+' || p[i] == '-')) ++i;
    while (i < n && p[i] == '0') ++i;
    if (i < n && p[i] >= '1' && p[i] <= '9') return 1;
    if (i < n && p[i] == '.') {
        ++i;
        while (i < n && p[i] == '0') ++i;
        if (i < n && p[i] >= '1' && p[i] <= '9') return 1;
    }
    return 0;
}

// The fetches below answer their most common operands without the
// second call through the fetch table: a compiled local already bound in
// its slot (the word V_LOCAL_SLOT, no subscripts) holding an integer, or
// whose text is at hand, a small integer literal, an operator.  Every other
// operand, and a local in any other state, goes to its kind's entry, which
// gives the same result the long way.

namespace {

constexpr unsigned kKindSmallInt = 4;
constexpr unsigned kKindTruth = 10;
constexpr unsigned kKindNumber = 12;

inline unsigned word_kind_of(uint16_t w) { return (w >> 4) & 15u; }

// The DV of a compiled local whose slot is bound, with its slot word
// consumed and the job's last name set as local_dv does; null, with
// nothing consumed, when the slot is not bound.
[[gnu::always_inline]] inline DV* bound_slot_dv() {
    NAMESTE** slots = cur_locptr;
    if (!slots) return nullptr;
    NAMESTE* e = slots[*pcodep];
    if (!e) return nullptr;
    ++pcodep;
    cur_job->lastlname = e;
    return e->dv;
}

}  // namespace

int32_t opnd_bool() {
    uint16_t w = *pcodep++;
    if (w == V_LOCAL_SLOT) {
        if (DV* d = bound_slot_dv()) return local_truth(d);
    } else if (word_kind_of(w) == kKindTruth) {
        return optab.truth[w & 15u](w);
    }
    return opnd_fetch_tab[word_kind_of(w)].truth(w);
}

int32_t opnd_int() {
    uint16_t w = *pcodep++;
    if (w == V_LOCAL_SLOT) {
        if (DV* d = bound_slot_dv()) return local_int(d);
    } else if (word_kind_of(w) == kKindSmallInt) {
        return small_int(w);
    }
    return opnd_fetch_tab[word_kind_of(w)].integer(w);
}

void opnd_num(mval* out) {
    uint16_t w = *pcodep++;
    if (w == V_LOCAL_SLOT) {
        if (DV* d = bound_slot_dv()) return local_num(d, out);
    } else if (word_kind_of(w) == kKindSmallInt) {
        return out->set_int(small_int(w));
    } else if (word_kind_of(w) == kKindNumber) {
        return optab.number[w & 15u](w, out);
    }
    opnd_fetch_tab[word_kind_of(w)].number(w, out);
}

void opnd_str(mval* out) {
    uint16_t w = *pcodep++;
    if (w == V_LOCAL_SLOT) {
        if (DV* d = bound_slot_dv()) {
            uint16_t f = d->dvflag;
            // A defined value whose text is kept: dv_str's first case.
            if (!(f & KILLED) && (f & TYPEMASK) != TYPEUNDF && ((f & STRVALID) || (f & TYPEMASK) == TYPESTR)) {
                uint8_t flags = MF_STORE_DATA;
                if (f & CANONICI) flags |= MF_CANON_INT;
                else if (f & CANONIC) flags |= MF_CANON_DEC;
                return out->set_str(const_cast<char*>(dvstr_text(d)), dvstr_len(d), flags);
            }
            return local_str(d, out);
        }
    }
    opnd_fetch_tab[word_kind_of(w)].string(w, out);
}

void opnd_str_append(mval* acc) {
    uint16_t w = *pcodep;
    if (word_kind_of(w) == kKindNumber) {
        // An operator's integer (a subscript such as "K"_(I\100)) has its
        // digits written at the chain's end, without a text of its own
        // that would then be moved there; a chain near its longest or the
        // string stack's end takes the general way, which reports either.
        // \ or # of a whole local by a small literal is formed in place
        // (int_divide_at), without a call of the operator's entry.
        mval v;
        if (!int_divide_at(w, pcodep + 1, &v)) {
            ++pcodep;
            optab.number[w & 15u](w, &v);
        }
        // A whole decimal of the integer range (J\100 of a J past 2^31
        // taken modulo) has the text of that integer.
        int32_t i;
        if (v.type == MV_DEC && dec_exact_int(v.u.r, &i)) v.set_int(i);
        char* end = acc->str + acc->len;
        if (v.type == MV_INT && acc->len <= 65535 - 11 && end <= stap_limit && stap_limit - end >= 12) {
            size_t n = int_to_text(v.u.i, end);
            stap = end + n;
            acc->len = uint16_t(acc->len + n);
            return;
        }
        value_str(&v, 0);
        return concat_append(acc, &v);
    }
    mval next;
    opnd_str(&next);
    concat_append(acc, &next);
}

void opnd_text_or_int(mval* out) {
    if (NAMESTE* e = int_local_at(pcodep); e && !(e->dv->dvflag & STRVALID)) {
        pcodep += 2;
        cur_job->lastlname = e;
        return out->set_int(e->dv->dvint);
    }
    opnd_str(out);
}

void opnd_subscript(mval* out) {
    uint16_t w = *pcodep;
    // A bound local holding an integer (a loop's counter) stays an
    // integer: the key is made from its digits without a text first.
    if (NAMESTE* e = int_local_at(pcodep); e && !(e->dv->dvflag & STRVALID)) {
        pcodep += 2;
        cur_job->lastlname = e;
        return out->set_int(e->dv->dvint);
    }
    switch ((w >> 4) & 15u) {
    case 11: ++pcodep; return out->set_int(optab.integer[w & 15u](w));
    case 12:
        ++pcodep;
        optab.number[w & 15u](w, out);
        if (out->type == MV_DEC) {
            // A whole number held as a decimal (a product past 2^31 taken
            // modulo) has the key of the integer; -1 stays a text, whose
            // meaning to some operations differs from the integer's.
            int32_t i;
            if (dec_exact_int(out->u.r, &i) && i != -1) return out->set_int(i);
        }
        if (out->type != MV_INT) value_str(out, 0);
        return;
    default: opnd_str(out);
    }
}

void opnd_val(mval* out) {
    uint16_t w = *pcodep++;
    if (w == V_LOCAL_SLOT) {
        if (DV* d = bound_slot_dv()) {
            switch (dv_plain_type(d)) {
            case TYPEINT: return out->set_int(d->dvint);
            case TYPELONG: return out->set_dec(*d->dvreal);
            default: local_val(d, out);
            }
        } else {
            k7_val(w, out);
        }
    } else if (word_kind_of(w) == kKindSmallInt) {
        return out->set_int(small_int(w));
    } else if (word_kind_of(w) == kKindNumber) {
        optab.number[w & 15u](w, out);
    } else {
        val_fetch_tab[word_kind_of(w)](w, out);
    }
    switch (out->type) {
    case MV_INT: case MV_DEC: case MV_STR: case MV_REF: return;
    default: err_raise(err::UNDEF_4_32, 4);
    }
}

void opnd_valobj(mval* out) {
    uint16_t w = *pcodep++;
    if (w == V_LOCAL_SLOT) {
        if (DV* d = bound_slot_dv()) return local_valobj(d, out);
    } else if (word_kind_of(w) == kKindSmallInt) {
        return out->set_int(small_int(w));
    } else if (word_kind_of(w) == kKindNumber) {
        return optab.number[w & 15u](w, out);
    }
    valobj_fetch_tab[word_kind_of(w)](w, out);
}

varref* varref_fetch() {
    uint16_t w = pcodep[-1];
    unsigned form = w & 15u;
    if (form > REF_SLOT) bad_operand();
    // A one-letter name has no subscripts; the others count them in the
    // high byte.  The reference and one value per subscript are pushed at
    // once; the subscripts' copied texts go above them.
    unsigned nsubs = form == REF_LETTER ? 0u : unsigned(w >> 8);
    stap_align8();
    varref* ref = reinterpret_cast<varref*>(stap_push(sizeof(varref) + sizeof(mval) * nsubs));
    *ref = varref{};
    ref->kind = uint8_t(form);
    ref->nsubs = uint16_t(nsubs);
    switch (form) {
    case REF_SLOT:
        ref->index = *pcodep++;
        break;
    case REF_LETTER:
        ref->ch = uint8_t(w >> 8);
        ref->namelen = 1;
        ref->name = lvname_pack(reinterpret_cast<const char*>(&ref->ch), 1);
        break;
    default: {
        const char* b = reinterpret_cast<const char*>(pcodep);
        unsigned len = static_cast<unsigned char>(b[0]);
        ref->name = lvname_pack(b + 1, len, &ref->namelen);
        ref->ch = static_cast<unsigned char>(b[1]);
        pcodep += (1 + len + 1) / 2;
        break;
    }
    }
    mval* subs = ref->subs();
    for (unsigned i = 0; i < nsubs; ++i) {
        mval* s = &subs[i];
        opnd_val(s);
        if (s->type == MV_STR && (s->flags & MF_STORE_MASK) != 0 && s->len > 0) {
            char* copy = stap_push(s->len);
            std::memcpy(copy, s->str, s->len);
            s->str = copy;
        }
    }
    return ref;
}

void opnd_init() { lv_services.varref_fetch = varref_fetch; }

}  // namespace zvk
