// M values and Variants, both ways, for scalar values.
#include "automation/mval_variant.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "automation/mval_locals.h"
#include "automation/sparse_string.h"
#include "base/stringstack.h"
#include "base/values.h"
#include "engine/job/job.h"
#include "platform/com/dispatch.h"
#include "platform/host_codepage.h"

namespace zvk {

using namespace com;

namespace {

// Object values hold their own reference when the ownership word is 1.
constexpr uint16_t kObjOwned = 1;

// The value as an integer, used by the integer targets of val_into_variant and
// val_to_typed_variant. A string is parsed as a number; undefined values, objects and references
// give 0.
int32_t mval_int(const mval* v) {
    switch (v->type) {
    case MV_INT: return v->u.i;
    case MV_DEC: return dec_to_int(&v->u.r);
    case MV_STR:
        // The length field of a long string holds the marker L - 3, so the number of characters
        // must come from the buffer's own prefix.
        if (is_long_string(v)) return str_to_int(v->str, long_string_len(v));
        return str_to_int(v);
    default: return 0;
    }
}

// Numbers convert directly; a string is first parsed into the temporary n and then takes the same
// way. Kinds without a number give 0.
double mval_double(const mval* v) {
    if (v->type == MV_INT || v->type == MV_DEC) return num_to_double(v);
    if (v->type != MV_STR) return 0;
    mval n;
    if (is_long_string(v))
        str_to_num(v->str, long_string_len(v), &n);
    else
        str_to_num(v, &n);
    return num_to_double(&n);
}

// A decimal is tested on its mantissa and a string by text_truth, so neither is cut to an integer
// first: 0.5 is true.
bool mval_truth(const mval* v) {
    switch (v->type) {
    case MV_INT: return v->u.i != 0;
    case MV_DEC: return v->u.r.mant() != 0;
    case MV_STR:
        return text_truth(v->str, is_long_string(v) ? long_string_len(v) : v->len) != 0;
    default: return false;
    }
}

// The text of a scalar value as code units; false for another kind.
bool mval_units(const mval* v, std::u16string* out) {
    switch (v->type) {
    case MV_STR:
        *out = ansi_to_units({v->str, is_long_string(v) ? long_string_len(v) : v->len});
        return true;
    case MV_INT:
    case MV_DEC: {
        // The number's text is only a temporary: it has to be copied into out before the mark goes
        // out of scope.
        StapMark mark;
        mval s;
        if (v->type == MV_INT)
            int_to_str(v->u.i, &s);
        else
            num_to_str(v, &s);
        *out = ansi_to_units({s.str, s.len});
        return true;
    }
    default: return false;
    }
}

// An empty text may come back as a null string and still counts as success, so callers must accept
// null. For numbers and strings, false therefore means that the allocation failed.
bool bstr_of(const mval* v, Bstr* out) {
    std::u16string u;
    if (!mval_units(v, &u)) return false;
    *out = bstr_alloc_len(u.data(), uint32_t(u.size()));
    return *out != nullptr || u.empty();
}

// The range check is left to the Variant conversion; out is written only when that succeeds.
bool double_to_cy(double d, int64_t* out) {
    Variant r = variant_r8(d), c;
    if (failed(variant_change_type(&c, &r, 0, VT_CY))) return false;
    *out = c.cy;
    return true;
}

// A number as the target's numeric type (R4, R8, DATE, CY); false when
// currency cannot take it.
bool put_double(VarType vt, void* where, double d) {
    switch (vt) {
    case VT_R4: *static_cast<float*>(where) = float(d); return true;
    case VT_R8:
    case VT_DATE: *static_cast<double*>(where) = d; return true;
    case VT_CY: return double_to_cy(d, static_cast<int64_t*>(where));
    default: return false;
    }
}

// Narrows with a plain cast and reports nothing: 300 stored as VT_UI1 becomes 44. Callers test
// is_int_type first, since another type is ignored silently.
void put_int(VarType vt, void* where, int32_t i) {
    switch (vt) {
    case VT_I2:
    case VT_BOOL: *static_cast<int16_t*>(where) = int16_t(i); break;
    case VT_I4: *static_cast<int32_t*>(where) = i; break;
    case VT_UI1: *static_cast<uint8_t*>(where) = uint8_t(i); break;
    default: break;
    }
}

bool is_int_type(VarType vt) { return vt == VT_I2 || vt == VT_BOOL || vt == VT_I4 || vt == VT_UI1; }
bool is_real_type(VarType vt) { return vt == VT_R4 || vt == VT_R8 || vt == VT_CY || vt == VT_DATE; }

// A string value on the string stack, or a long string value; code 6 when
// neither can be had.
int units_to_val(mval* out, std::u16string_view u) {
    // With L = 32768, up to 32764 characters go on the string stack and 32765 or more become a
    // long string. Ordinary lengths thus stay below L - 3, which marks long strings.
    uint32_t limit = mval_string_limit();
    if (u.size() <= limit - 4) {
        // Room is checked before the push. The second test is needed because a stack pointer
        // already past the limit gives a negative difference, which turns into a huge size_t and
        // would pass the first test.
        if (size_t(stap_limit - stap) < u.size() || stap > stap_limit) return MVC_MEMORY;
        char* p = stap_push(u.size());
        for (size_t k = 0; k < u.size(); ++k) p[k] = char(unit_to_ansi(u[k]));
        out->set_str(p, uint16_t(u.size()));
        return MVC_OK;
    }
    std::string bytes = units_to_ansi(u);
    return long_string_make(out, bytes.data(), uint32_t(bytes.size())) ? MVC_OK : MVC_MEMORY;
}

}  // namespace

char16_t ansi_to_unit(uint8_t b) { return host_ansi_char(b); }

uint8_t unit_to_ansi(char16_t u) { return host_ansi_byte(u); }

std::u16string ansi_to_units(std::string_view bytes) {
    std::u16string u(bytes.size(), u'\0');
    for (size_t k = 0; k < bytes.size(); ++k) u[k] = ansi_to_unit(uint8_t(bytes[k]));
    return u;
}

// Gives exactly one byte for each unit, which lets units_to_val compare the unit count with the
// string limit before anything is converted.
std::string units_to_ansi(std::u16string_view units) {
    std::string s(units.size(), '\0');
    for (size_t k = 0; k < units.size(); ++k) s[k] = char(unit_to_ansi(units[k]));
    return s;
}

// A text longer than max is cut, not refused, and the return value does not tell the two cases
// apart.
size_t val_to_wide(char16_t* buf, const mval* value, size_t max) {
    std::u16string u;
    if (!mval_units(value, &u)) u.clear();
    size_t n = std::min(u.size(), max);
    std::copy_n(u.data(), n, buf);
    buf[n] = 0;
    return n;
}

void bytes_to_wide(char16_t* buf, const char* bytes, size_t n) {
    for (size_t k = 0; k < n; ++k) buf[k] = ansi_to_unit(uint8_t(bytes[k]));
    buf[n] = 0;
}

// A limit of 4 or less counts as not set. The result is therefore at least 5, and the subtractions
// L - 4 and L - 3 made on it cannot wrap below zero.
uint32_t mval_string_limit() {
    job_rec* j = cur_job;
    return j && j->maxstr > 4 ? uint32_t(j->maxstr) : 32768u;
}

// The marker is compared with the limit of the current job, so a long string must be tested and
// freed under the same limit it was made with; under another limit it would look like an ordinary
// string.
bool is_long_string(const mval* v) {
    return v->type == MV_STR && v->len == mval_string_limit() - 3 && v->str != nullptr;
}

// Only valid after is_long_string said yes: the characters of an ordinary string have no length
// prefix in front of them.
uint32_t long_string_len(const mval* v) {
    return bstr_byte_len(reinterpret_cast<const char16_t*>(v->str));
}

// The new buffer belongs to out and does not use the string stack. On failure out is left
// untouched.
bool long_string_make(mval* out, const char* bytes, uint32_t n) {
    Bstr b = bstr_alloc_byte_len(bytes, n);
    if (!b) return false;
    out->set_str(reinterpret_cast<char*>(b), uint16_t(mval_string_limit() - 3));
    return true;
}

// Does nothing for other values, so it can be called on a result that may or may not be long.
// Resetting the value to undefined makes a second call harmless.
void long_string_free(mval* v) {
    if (!is_long_string(v)) return;
    bstr_free(reinterpret_cast<Bstr>(v->str));
    v->set_none();
}

// In the by-reference cases the type is set only after the storage was obtained. A failure leaves
// the Variant empty, and byref_storage_free can be called on it all the same.
int val_to_variant(Variant* out, const mval* value, bool byref, bool sparse) {
    variant_init(out);
    switch (value->type) {
    case MV_REF:
        // The byref argument plays no part here, as a reference to a local has its own form of
        // passing.
        return ref_to_variant(out, value, sparse);
    case MV_INT:
        if (!byref) {
            out->vt = VT_I4;
            out->i4 = value->u.i;
            return MVC_OK;
        }
        out->pi4 = new (std::nothrow) int32_t(value->u.i);
        if (!out->pi4) return MVC_MEMORY;
        out->vt = VT_BYREF | VT_I4;
        return MVC_OK;
    case MV_DEC: {
        double d = num_to_double(value);
        if (!byref) {
            out->vt = VT_R8;
            out->r8 = d;
            return MVC_OK;
        }
        out->pr8 = new (std::nothrow) double(d);
        if (!out->pr8) return MVC_MEMORY;
        out->vt = VT_BYREF | VT_R8;
        return MVC_OK;
    }
    case MV_STR: {
        Bstr b = nullptr;
        if (!bstr_of(value, &b)) return MVC_MEMORY;
        if (!byref) {
            out->vt = VT_BSTR;
            out->bstr = b;
            return MVC_OK;
        }
        // The new cell takes over the string b; until it exists b belongs to this function, which
        // must free it on failure.
        out->pbstr = new (std::nothrow) Bstr(b);
        if (!out->pbstr) {
            bstr_free(b);
            return MVC_MEMORY;
        }
        out->vt = VT_BYREF | VT_BSTR;
        return MVC_OK;
    }
    // An undefined value is sent as an omitted argument, by the automation convention of an error
    // Variant with DISP_E_PARAMNOTFOUND, whether or not byref is set.
    case MV_NONE:
        out->vt = VT_ERROR;
        out->scode = DISP_E_PARAMNOTFOUND;
        return MVC_OK;
    case MV_OBJ: {
        Dispatch* d = reinterpret_cast<Dispatch*>(value->str);
        if (!byref) {
            out->vt = VT_DISPATCH;
            out->disp = d;   // borrowed: the M value keeps its reference
            return MVC_OK;
        }
        // Only the cell is new; the interface in it is not counted again, and byref_storage_free
        // accordingly deletes the cell without a release.
        out->pdisp = new (std::nothrow) Dispatch*(d);
        if (!out->pdisp) return MVC_MEMORY;
        out->vt = VT_BYREF | VT_DISPATCH;
        return MVC_OK;
    }
    default:
        return MVC_VALUE;
    }
}

// Meant for Variants whose cell was allocated for them, as in val_to_variant. One that points at
// storage of someone else must not come here, because the cell is deleted. Types not listed are
// left unchanged.
void byref_storage_free(Variant* v) {
    if (!(v->vt & VT_BYREF)) return;
    // Arrays come first because the type mask below drops the array bit: an array of strings would
    // otherwise be freed as a single string.
    if (v->vt & VT_ARRAY) {
        safearray_destroy(*v->parray);
        delete v->parray;
        variant_init(v);
        return;
    }
    switch (v->vt & VT_TYPEMASK) {
    case VT_I4: delete v->pi4; break;
    case VT_R8: delete v->pr8; break;
    case VT_BSTR:
        bstr_free(*v->pbstr);
        delete v->pbstr;
        break;
    case VT_DISPATCH: delete v->pdisp; break;
    default: return;
    }
    // The Variant becomes empty, so that a later variant_clear, as in a cleanup loop, does not
    // meet the freed pointer.
    variant_init(v);
}

// Works in three steps: follow a reference to another Variant, read a by-reference value into a
// local view, then convert by type. The out value starts undefined and stays so for VT_EMPTY.
int variant_to_val(mval* out, Variant* in, int flags) {
    out->set_none();
    Variant* src = in;
    // Just one level is followed. If the inner Variant is again a reference to a Variant, the
    // switch below refuses it with MVC_VARTYPE.
    if (src->vt == (VT_BYREF | VT_VARIANT)) {
        if (!src->pvar) return MVC_VARTYPE;
        src = src->pvar;
    }
    // A by-reference value is read through a shallow view.
    Variant view;
    // The view copies the pointer or number but owns nothing, so it must not be cleared here;
    // strings, arrays and interfaces still belong to the source.
    if (src->vt & VT_BYREF) {
        if (!src->byref) return MVC_VARTYPE;
        VarType base = VarType(src->vt & ~VT_BYREF);
        view.vt = base;
        if (base & VT_ARRAY) {
            view.array = *src->parray;
        } else {
            switch (base) {
            case VT_I2: view.i2 = *src->pi2; break;
            case VT_I4: view.i4 = *src->pi4; break;
            case VT_UI1: view.ui1 = *src->pui1; break;
            case VT_BOOL: view.boolean = *src->pbool; break;
            case VT_R4: view.r4 = *src->pr4; break;
            case VT_R8: view.r8 = *src->pr8; break;
            case VT_DATE: view.date = *src->pdate; break;
            case VT_CY: view.cy = *src->pcy; break;
            case VT_BSTR: view.bstr = *src->pbstr; break;
            case VT_DISPATCH: view.disp = *src->pdisp; break;
            default: return MVC_VARTYPE;
            }
        }
        src = &view;
    }
    if (src->vt & VT_ARRAY) {
        if (flags & (MVF_NO_ARRAYS | MVF_NO_SPARSE)) return MVC_VARTYPE;
        return sa_to_local(src->array, out, nullptr) ? MVC_OK : MVC_VALUE;
    }
    switch (src->vt) {
    case VT_EMPTY: return MVC_OK;
    // Null becomes a defined empty string, unlike VT_EMPTY. With length 0 no room on the string
    // stack is needed.
    case VT_NULL: out->set_str(stap, 0); return MVC_OK;
    case VT_I2: out->set_int(src->i2); return MVC_OK;
    case VT_I4: out->set_int(src->i4); return MVC_OK;
    case VT_UI1: out->set_int(src->ui1); return MVC_OK;
    // Automation's true is -1, and it arrives as the integer -1, not 1.
    case VT_BOOL: out->set_int(src->boolean); return MVC_OK;
    case VT_R4: *out = *double_to_num(src->r4); return MVC_OK;
    case VT_R8: *out = *double_to_num(src->r8); return MVC_OK;
    case VT_DATE: *out = *double_to_num(src->date); return MVC_OK;
    case VT_CY: {
        // Currency counts ten-thousandths: read as its exact decimal text,
        // not through a double, so that 1.2345 stays 1.2345.
        uint64_t m = src->cy < 0 ? 0 - uint64_t(src->cy) : uint64_t(src->cy);
        // The magnitude was taken in unsigned arithmetic because the smallest 64-bit value has no
        // positive counterpart; the sign is put back here as text.
        std::string t = src->cy < 0 ? "-" : "";
        t += std::to_string(m / 10000);
        t += '.';
        // Adding 10000 and dropping the first digit keeps leading zeros. For cy = -10500, m is
        // 10500, the whole part is 1, the rest 500 gives 10500 and then "0500", so the text is
        // "-1.0500".
        t += std::to_string(10000 + m % 10000).substr(1);
        str_to_num(t.data(), t.size(), out);
        return MVC_OK;
    }
    case VT_BSTR: {
        std::u16string_view u = bstr_view(src->bstr);
        // This return comes before the clearing below, so the source of a decoded sparse-array
        // string is not cleared even with MVF_CLEAR_STRING.
        if (!(flags & (MVF_NO_SPARSE | MVF_PLAIN_TEXT)) && is_sparse_string(u))
            return sparse_decode_to_ref(u, out) ? MVC_OK : MVC_VALUE;
        int rc = units_to_val(out, u);
        // Cleared only after the characters were copied; on failure the caller still has the
        // source string.
        if (rc == MVC_OK && (flags & MVF_CLEAR_STRING)) variant_clear(in);
        return rc;
    }
    // The interface pointer is copied without add_ref. With MVF_OWNED the result takes over the
    // source's reference, so the caller must then not clear the source; without it the result only
    // borrows.
    case VT_DISPATCH:
        out->type = MV_OBJ;
        out->flags = 0;
        out->len = (flags & MVF_OWNED) ? kObjOwned : 0;
        out->str = reinterpret_cast<char*>(src->disp);
        return MVC_OK;
    default:
        return MVC_VARTYPE;
    }
}

// The mask drops the array bit, so arrays must be ruled out before the call, as val_into_variant
// does. Strings are freed and interfaces released before their pointers become null.
int variant_zero_target(Variant* target) {
    if (!(target->vt & VT_BYREF) || !target->byref) return 1;
    switch (target->vt & VT_TYPEMASK) {
    case VT_I2:
    case VT_BOOL: *target->pi2 = 0; return 0;
    case VT_I4: *target->pi4 = 0; return 0;
    case VT_UI1: *target->pui1 = 0; return 0;
    case VT_R4: *target->pr4 = 0; return 0;
    case VT_R8:
    case VT_DATE: *target->pr8 = 0; return 0;
    case VT_CY: *target->pcy = 0; return 0;
    case VT_BSTR:
        bstr_free(*target->pbstr);
        *target->pbstr = nullptr;
        return 0;
    case VT_DISPATCH:
        if (*target->pdisp) (*target->pdisp)->release();
        *target->pdisp = nullptr;
        return 0;
    default: return 1;
    }
}

// Special targets are settled first: arrays, then sparse-array strings, then references, which are
// reduced to a plain value and sent through this function again. What remains is a single value
// converted to the target's type.
int val_into_variant(Variant* target, const mval* value) {
    if (!(target->vt & VT_BYREF) || !target->byref) return MVC_TARGET;
    const NAMESTE* ref = value->type == MV_REF ? static_cast<const NAMESTE*>(value->u.ref) : nullptr;
    if (target->vt & VT_ARRAY) {
        // The array is rewritten from the local, or emptied when the local
        // has no top value.
        if (!ref || !ref->dv) return MVC_VALUE;
        if (dv_defined(ref->dv)) return local_to_sa(value, target) ? MVC_OK : MVC_VALUE;
        safearray_destroy(*target->parray);
        *target->parray = nullptr;
        return MVC_OK;
    }
    VarType vt = VarType(target->vt & VT_TYPEMASK);
    // The target's present text decides: if it holds a sparse-array string, the whole variable is
    // encoded anew. This must precede the general reference case, which would pass on only one
    // value.
    if (ref && vt == VT_BSTR && is_sparse_string(bstr_view(*target->pbstr))) {
        Bstr b = sparse_encode_ref(value);
        bstr_free(*target->pbstr);
        *target->pbstr = b;
        return b ? MVC_OK : MVC_VALUE;
    }
    if (ref) {
        // The referenced variable's top value, or its joined children.
        if (!ref->dv) return MVC_VALUE;
        mval top;
        if (dv_defined(ref->dv) && dv_fetch(ref->dv, &top)) return val_into_variant(target, &top);
        // The joined text may lie on the string stack, so it is converted while the mark is in
        // scope. A long result has its own buffer and is freed after the conversion.
        StapMark mark;
        if (!local_join_values(ref->dv, &top)) {
            variant_zero_target(target);
            return MVC_TARGET;
        }
        int rc = val_into_variant(target, &top);
        long_string_free(&top);
        return rc;
    }
    // The inner Variant keeps its own type too, and whatever goes wrong there is reported as
    // MVC_TARGET.
    if (vt == VT_VARIANT) return val_to_typed_variant(value, target->pvar) ? MVC_OK : MVC_TARGET;
    switch (value->type) {
    case MV_NONE:
        variant_zero_target(target);
        return MVC_OK;
    case MV_OBJ: {
        if (vt != VT_DISPATCH) return MVC_TARGET;
        Dispatch* d = reinterpret_cast<Dispatch*>(value->str);
        // The new reference is taken before the old one is released: storing an object over itself
        // could otherwise destroy it in between.
        if (d) d->add_ref();
        if (*target->pdisp) (*target->pdisp)->release();
        *target->pdisp = d;
        return MVC_OK;
    }
    case MV_INT:
    case MV_DEC:
    case MV_STR:
        break;
    default:
        return MVC_VALUE;
    }
    if (is_int_type(vt)) {
        int32_t i;
        // For a boolean target, strings and decimals go by their truth, so 0.5 stores 1; an
        // integer is stored as it is.
        if (vt == VT_BOOL && value->type != MV_INT)
            i = mval_truth(value) ? 1 : 0;
        else
            i = mval_int(value);
        put_int(vt, target->byref, i);
        return MVC_OK;
    }
    if (is_real_type(vt)) return put_double(vt, target->byref, mval_double(value)) ? MVC_OK : MVC_TARGET;
    if (vt == VT_BSTR) {
        // A number goes in as its canonic text: a decimal keeps its fraction.
        Bstr b = nullptr;
        // The new text is made before the old one is freed, so a failed allocation leaves the
        // target as it was.
        if (!bstr_of(value, &b)) return MVC_MEMORY;
        bstr_free(*target->pbstr);
        *target->pbstr = b;
        return MVC_OK;
    }
    return MVC_TARGET;
}

// A by-reference target is handed to val_into_variant, which in turn calls this function for a
// reference to a Variant. Otherwise the value is written into the Variant itself, whose type is
// never changed.
bool val_to_typed_variant(const mval* value, Variant* target) {
    if (target->vt & VT_BYREF) return val_into_variant(target, value) == MVC_OK;
    VarType vt = target->vt;
    bool scalar = value->type == MV_INT || value->type == MV_DEC || value->type == MV_STR;
    if (vt == VT_DISPATCH) {
        if (value->type != MV_OBJ) return false;
        target->disp = reinterpret_cast<Dispatch*>(value->str);  // borrowed
        return true;
    }
    // Objects were dealt with above; undefined values and references have no element form and are
    // refused with the target untouched.
    if (!scalar) return false;
    if (is_int_type(vt)) {
        put_int(vt, &target->raw, mval_int(value));
        return true;
    }
    if (is_real_type(vt)) return put_double(vt, &target->raw, mval_double(value));
    if (vt == VT_BSTR) {
        Bstr b = nullptr;
        // As in val_into_variant, the old string is given up only once the new one exists.
        if (!bstr_of(value, &b)) return false;
        bstr_free(target->bstr);
        target->bstr = b;
        return true;
    }
    return false;
}

}  // namespace zvk
