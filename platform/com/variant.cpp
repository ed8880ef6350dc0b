// Variant life cycle: clearing what a value owns and deep copies.
#include "platform/com/variant.h"

#include "platform/com/dispatch.h"

namespace zvk::com {
namespace {

// Leaves out VT_VARIANT, because a Variant is never held directly inside another one.
// variant_type_known admits it only as an array element or behind a reference.
bool known_scalar(VarType t) {
    switch (t) {
    case VT_EMPTY:
    case VT_NULL:
    case VT_I2:
    case VT_I4:
    case VT_R4:
    case VT_R8:
    case VT_CY:
    case VT_DATE:
    case VT_BSTR:
    case VT_DISPATCH:
    case VT_ERROR:
    case VT_BOOL:
    case VT_UNKNOWN:
    case VT_UI1: return true;
    default: return false;
    }
}

}  // namespace

bool variant_type_known(VarType vt);  // shared with the conversions

// Splits the word into a base type and its array and by-reference bits; any other bit, such as
// 0x8000, makes it unknown. VT_ARRAY is tested first, so a reference to an array is judged by its
// element type. For example, 0x2002 (array of VT_I2) and 0x400C (reference to a Variant) are
// known, while 12 alone and 0x2000 (array of VT_EMPTY) are not.
bool variant_type_known(VarType vt) {
    VarType base = vt & VT_TYPEMASK;
    if (vt & ~(VT_TYPEMASK | VT_ARRAY | VT_BYREF)) return false;
    if (vt & VT_ARRAY) return known_scalar(base) ? base > VT_NULL : base == VT_VARIANT;
    if (vt & VT_BYREF) return (known_scalar(base) && base > VT_NULL) || base == VT_VARIANT;
    return known_scalar(base);
}

// Overwrites without freeing, so it suits only fresh storage or a value whose contents another
// holder has taken over.
void variant_init(Variant* v) {
    v->vt = VT_EMPTY;
    v->reserved1 = v->reserved2 = v->reserved3 = 0;
    v->raw = 0;
}

HRESULT variant_clear(Variant* v) {
    if (!v) return E_POINTER;
    if (!variant_type_known(v->vt)) return DISP_E_BADVARTYPE;
    if (!(v->vt & VT_BYREF)) {
        if (v->vt & VT_ARRAY) {
            HRESULT h = safearray_destroy(v->array);
            // A locked array cannot be destroyed; v then keeps its type and pointer, so the caller
            // can unlock it and clear again.
            if (failed(h)) return h;
        } else if (v->vt == VT_BSTR) {
            bstr_free(v->bstr);
        } else if (v->vt == VT_DISPATCH) {
            if (v->disp) v->disp->release();
        } else if (v->vt == VT_UNKNOWN) {
            if (v->unk) v->unk->release();
        }
    }
    variant_init(v);
    return S_OK;
}

HRESULT variant_copy(Variant* dst, const Variant* src) {
    if (!dst || !src) return E_POINTER;
    if (!variant_type_known(src->vt)) return DISP_E_BADVARTYPE;
    // Clearing dst below would free the very contents that are to be copied.
    if (dst == src) return S_OK;
    HRESULT h = variant_clear(dst);
    if (failed(h)) return h;
    // The plain copy is enough for scalars and references. The branches below replace each string
    // or array pointer with a new one, or count the interface pointer once more, so that both
    // values can be cleared. dst is already VT_EMPTY here, and an early return leaves it so.
    Variant out = *src;
    if (!(src->vt & VT_BYREF)) {
        if (src->vt & VT_ARRAY) {
            if (src->array) {
                h = safearray_copy(src->array, &out.array);
                if (failed(h)) return h;
            }
        } else if (src->vt == VT_BSTR) {
            if (src->bstr) {
                // Copied by byte length, not up to a terminator, so zeros inside the string do not
                // cut it short.
                out.bstr =
                    bstr_alloc_byte_len(reinterpret_cast<const char*>(src->bstr), bstr_byte_len(src->bstr));
                if (!out.bstr) return E_OUTOFMEMORY;
            }
        } else if (src->vt == VT_DISPATCH) {
            if (src->disp) src->disp->add_ref();
        } else if (src->vt == VT_UNKNOWN) {
            if (src->unk) src->unk->add_ref();
        }
    }
    *dst = out;
    return S_OK;
}

HRESULT variant_copy_ind(Variant* dst, const Variant* src) {
    if (!dst || !src) return E_POINTER;
    if (!(src->vt & VT_BYREF)) return variant_copy(dst, src);
    if (!variant_type_known(src->vt)) return DISP_E_BADVARTYPE;
    if (!src->byref) return E_INVALIDARG;
    VarType t = src->vt & ~VT_BYREF;
    // A reference to a Variant is followed until a value of another kind is reached, and that
    // value is copied.
    if (t == VT_VARIANT) return variant_copy_ind(dst, src->pvar);
    Variant v;
    v.vt = t;
    if (t & VT_ARRAY) {
        v.array = *src->parray;
    } else {
        switch (t) {
        case VT_I2: v.i2 = *src->pi2; break;
        case VT_BOOL: v.boolean = *src->pbool; break;
        case VT_I4: v.i4 = *src->pi4; break;
        case VT_ERROR: v.scode = *src->pscode; break;
        case VT_UI1: v.ui1 = *src->pui1; break;
        case VT_R4: v.r4 = *src->pr4; break;
        case VT_R8: v.r8 = *src->pr8; break;
        case VT_DATE: v.date = *src->pdate; break;
        case VT_CY: v.cy = *src->pcy; break;
        case VT_BSTR: v.bstr = *src->pbstr; break;
        case VT_DISPATCH: v.disp = *src->pdisp; break;
        case VT_UNKNOWN: v.unk = *src->punk; break;
        default: return DISP_E_BADVARTYPE;
        }
    }
    // v borrows; the copy owns its own
    Variant tmp;
    // The copy is finished before dst is cleared, since the reference may point into something dst
    // owns. A failure here also leaves dst as it was.
    HRESULT h = variant_copy(&tmp, &v);
    if (failed(h)) return h;
    // When dst is src it holds a reference, which owns nothing, so it can simply be overwritten.
    if (dst != src) variant_clear(dst);
    *dst = tmp;
    return S_OK;
}

Variant variant_i4(int32_t x) {
    Variant v;
    v.vt = VT_I4;
    v.i4 = x;
    return v;
}
Variant variant_i2(int16_t x) {
    Variant v;
    v.vt = VT_I2;
    v.i2 = x;
    return v;
}
Variant variant_r8(double x) {
    Variant v;
    v.vt = VT_R8;
    v.r8 = x;
    return v;
}
Variant variant_bool(bool x) {
    Variant v;
    v.vt = VT_BOOL;
    v.boolean = x ? VARIANT_TRUE : VARIANT_FALSE;
    return v;
}
Variant variant_bstr(std::u16string_view s) {
    Variant v;
    v.vt = VT_BSTR;
    v.bstr = bstr_alloc(s);
    return v;
}
Variant variant_error(HRESULT code) {
    Variant v;
    v.vt = VT_ERROR;
    v.scode = code;
    return v;
}
Variant variant_dispatch(Dispatch* d) {
    Variant v;
    v.vt = VT_DISPATCH;
    v.disp = d;
    // Balances the release that variant_clear will make; the caller keeps its own reference.
    if (d) d->add_ref();
    return v;
}

}  // namespace zvk::com
