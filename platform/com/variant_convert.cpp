// Conversions between value types (variant_change_type): numbers with
// range checks and round-half-even, currency in ten-thousandths, numbers
// to and from text, booleans, objects through their default value.
#include <cerrno>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/com/dispatch.h"
#include "platform/com/variant.h"

namespace zvk::com {

// Defined in variant.cpp. The declaration has to stay outside the unnamed namespace below, or it
// would name a different function local to this file.
bool variant_type_known(VarType vt);

namespace {

// A numeric source value: exact when `exact`, else the double.
struct Num {
    // When neither exact nor is_cy is set, only d holds the value. Currency sets is_cy with exact
    // false, so readers of i must test exact first.
    bool exact = true;
    int64_t i = 0;  // exact integer value (not scaled)
    double d = 0;   // the value as a double (always set)
    bool is_cy = false;
    int64_t cy = 0;  // exact currency, ten-thousandths (when is_cy)
};

// Text that is a number: blanks around, optional sign, digits with an
// optional point, optional exponent.  The whole text must be used.
HRESULT parse_number(std::u16string_view s, double* out) {
    size_t a = 0, b = s.size();
    while (a < b && (s[a] == u' ' || s[a] == u'\t')) ++a;
    while (b > a && (s[b - 1] == u' ' || s[b - 1] == u'\t')) --b;
    // The checked characters are gathered here as plain ASCII, so strtod sees only the grammar
    // accepted below and none of its other forms, such as hexadecimal or "inf". " -1.5e3 " becomes
    // "-1.5e3" and gives -1500.
    std::string t;
    size_t i = a;
    if (i < b && (s[i] == u'+' || s[i] == u'-')) t.push_back(static_cast<char>(s[i++]));
    size_t digits = 0;
    while (i < b && s[i] >= u'0' && s[i] <= u'9') t.push_back(static_cast<char>(s[i++])), ++digits;
    if (i < b && s[i] == u'.') {
        t.push_back('.');
        ++i;
        while (i < b && s[i] >= u'0' && s[i] <= u'9') t.push_back(static_cast<char>(s[i++])), ++digits;
    }
    // Digits on either side of the point count, so "5." and ".5" pass, while empty text, a lone
    // sign and "." do not.
    if (digits == 0) return DISP_E_TYPEMISMATCH;
    if (i < b && (s[i] == u'e' || s[i] == u'E')) {
        t.push_back('e');
        ++i;
        if (i < b && (s[i] == u'+' || s[i] == u'-')) t.push_back(static_cast<char>(s[i++]));
        size_t ed = 0;
        while (i < b && s[i] >= u'0' && s[i] <= u'9') t.push_back(static_cast<char>(s[i++])), ++ed;
        if (ed == 0) return DISP_E_TYPEMISMATCH;
    }
    // Anything left over, as in "12abc" or "1 2", rejects the whole text.
    if (i != b) return DISP_E_TYPEMISMATCH;
    errno = 0;
    double d = std::strtod(t.c_str(), nullptr);
    // Only a result too large for a double is refused; one too small comes back as zero or a tiny
    // value.
    if (std::isinf(d)) return DISP_E_OVERFLOW;
    *out = d;
    return S_OK;
}

// Reads the object's default property with no arguments. Every failure of the call is reported as
// a type mismatch, so the object's own error code does not reach the caller.
HRESULT default_value(Dispatch* d, Variant* out) {
    if (!d) return DISP_E_TYPEMISMATCH;
    DispParams none;
    HRESULT h = d->invoke(DISPID_VALUE, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_PROPERTYGET, &none, out,
                          nullptr, nullptr);
    if (failed(h)) return DISP_E_TYPEMISMATCH;
    return S_OK;
}

// The numeric value of a (non-reference) source; DISP_E_TYPEMISMATCH for
// types with none.
HRESULT to_num(const Variant& v, Num* n) {
    switch (v.vt) {
    case VT_EMPTY: n->i = 0; break;
    case VT_I2: n->i = v.i2; break;
    case VT_I4: n->i = v.i4; break;
    case VT_UI1: n->i = v.ui1; break;
    // Any nonzero boolean counts as -1, whatever bits it holds.
    case VT_BOOL: n->i = v.boolean ? -1 : 0; break;
    case VT_R4:
        n->exact = false;
        n->d = v.r4;
        return S_OK;
    case VT_R8:
        n->exact = false;
        n->d = v.r8;
        return S_OK;
    case VT_DATE:
        n->exact = false;
        n->d = v.date;
        return S_OK;
    case VT_CY:
        n->exact = false;
        n->is_cy = true;
        n->cy = v.cy;
        // d may lose digits of a large amount; to_integer, to_currency and the boolean test
        // therefore work from cy.
        n->d = double(v.cy) / double(kCurrencyScale);
        return S_OK;
    case VT_BSTR: {
        n->exact = false;
        return parse_number(bstr_view(v.bstr), &n->d);
    }
    default: return DISP_E_TYPEMISMATCH;
    }
    n->d = double(n->i);
    return S_OK;
}

// Rounds to an integer, halves to even, and checks [lo, hi].
HRESULT to_integer(const Num& n, int64_t lo, int64_t hi, int64_t* out) {
    int64_t r;
    if (n.exact) {
        r = n.i;
    } else if (n.is_cy) {
        // Division truncates toward zero, so rem has the sign of the amount and each direction
        // needs its own test. 25000 (2.5) gives q 2 and rem 5000; q is even and stays 2. 35000
        // (3.5) gives q 3, which is odd and becomes 4. -15000 (-1.5) gives q -1 and becomes -2.
        int64_t q = n.cy / kCurrencyScale, rem = n.cy % kCurrencyScale;
        int64_t half = kCurrencyScale / 2;
        if (rem > half || (rem == half && (q & 1))) ++q;
        if (rem < -half || (rem == -half && (q & 1))) --q;
        r = q;
    } else {
        if (std::isnan(n.d)) return DISP_E_OVERFLOW;
        // nearbyint follows the current rounding mode, which is half-to-even by default: 2.5 gives
        // 2 and 3.5 gives 4.
        double x = std::nearbyint(n.d);
        // The range must be checked before the cast, since casting a double that does not fit is
        // undefined. For VT_I2, 32767.4 has become 32767 and passes; 32767.5 has become 32768 and
        // overflows.
        if (x < double(lo) - 0.5 || x > double(hi) + 0.5) return DISP_E_OVERFLOW;
        r = static_cast<int64_t>(x);
    }
    if (r < lo || r > hi) return DISP_E_OVERFLOW;
    *out = r;
    return S_OK;
}

HRESULT to_currency(const Num& n, int64_t* out) {
    if (n.is_cy) {
        *out = n.cy;
        return S_OK;
    }
    if (n.exact) {
        // Compares against the divided limits so that the multiplication below cannot overflow.
        if (n.i > INT64_MAX / kCurrencyScale || n.i < INT64_MIN / kCurrencyScale) return DISP_E_OVERFLOW;
        *out = n.i * kCurrencyScale;
        return S_OK;
    }
    // Scales first and rounds afterwards, keeping four decimals: 1.23456 becomes 12345.6 and then
    // 12346.
    double x = std::nearbyint(n.d * double(kCurrencyScale));
    // The limits are 2^63 on both sides. The upper one is excluded because int64_t ends one below
    // it; the lower one is itself a valid int64_t.
    if (std::isnan(x) || x >= 9.2233720368547758e18 || x < -9.2233720368547758e18) return DISP_E_OVERFLOW;
    *out = static_cast<int64_t>(x);
    return S_OK;
}

// digits counts significant digits, not decimals. to_text passes 7 for a float and 15 for a
// double, which hides binary noise: 0.1 + 0.2 prints as "0.3".
std::string format_double(double d, int digits) {
    char buf[48];
    std::snprintf(buf, sizeof buf, "%.*G", digits, d);
    std::string s = buf;
    // "1E+020" style is not ours: the host prints at least two exponent
    // digits, which is the form we keep ("1E+20", "1E-05").
    return s;
}

std::string format_currency(int64_t cy) {
    bool neg = cy < 0;
    // Negating as unsigned also works for INT64_MIN, whose magnitude does not fit in int64_t.
    uint64_t u = neg ? uint64_t(0) - uint64_t(cy) : uint64_t(cy);
    std::string s = std::to_string(u / 10000);
    uint64_t frac = u % 10000;
    if (frac) {
        char f[8];
        // The padding to four digits keeps the place value: 10500 leaves frac 500, printed ".0500"
        // and trimmed to ".05", giving "1.05". frac is nonzero here, so the trimming stops before
        // it reaches the point.
        std::snprintf(f, sizeof f, ".%04u", unsigned(frac));
        std::string fs = f;
        while (fs.back() == '0') fs.pop_back();
        s += fs;
    }
    return neg ? "-" + s : s;
}

// Gives text for empty, integer, boolean, floating and currency values. Everything else, dates and
// error codes included, is a type mismatch.
HRESULT to_text(const Variant& v, uint16_t flags, std::string* out) {
    switch (v.vt) {
    case VT_EMPTY: *out = ""; return S_OK;
    case VT_I2: *out = std::to_string(v.i2); return S_OK;
    case VT_I4: *out = std::to_string(v.i4); return S_OK;
    case VT_UI1: *out = std::to_string(v.ui1); return S_OK;
    case VT_BOOL:
        if (flags & VARIANT_ALPHABOOL)
            *out = v.boolean ? "True" : "False";
        else
            *out = v.boolean ? "-1" : "0";
        return S_OK;
    case VT_R4: *out = format_double(v.r4, 7); return S_OK;
    case VT_R8: *out = format_double(v.r8, 15); return S_OK;
    case VT_CY: *out = format_currency(v.cy); return S_OK;
    default: return DISP_E_TYPEMISMATCH;
    }
}

// Expects a source that is not a reference, which variant_change_type ensures. The order of the
// early tests matters: arrays go only to their own exact type, and an equal type is copied before
// VT_NULL is refused, so null to null succeeds. On failure nothing of r needs freeing, because r
// receives an owned value only as the last step of its case.
HRESULT convert(Variant* out, const Variant& src, uint16_t flags, VarType vt) {
    Variant r;
    r.vt = vt;
    if (src.vt & VT_ARRAY) {
        if (src.vt != vt) return DISP_E_TYPEMISMATCH;
        return variant_copy(out, &src);
    }
    if (vt & VT_ARRAY) return DISP_E_TYPEMISMATCH;
    if (vt == VT_VARIANT) return variant_copy(out, &src);
    if (src.vt == vt) return variant_copy(out, &src);
    if (vt == VT_EMPTY) {
        variant_init(out);
        return S_OK;
    }
    if (src.vt == VT_NULL || vt == VT_NULL) return DISP_E_TYPEMISMATCH;
    // An object asked for as VT_UNKNOWN skips this and is answered by query_interface below; any
    // other target converts the object's default value instead.
    if (src.vt == VT_DISPATCH && vt != VT_UNKNOWN) {
        if (flags & VARIANT_NOVALUEPROP) return DISP_E_TYPEMISMATCH;
        ScopedVariant value;
        HRESULT h = default_value(src.disp, &value);
        if (failed(h)) return h;
        // A default value that is itself an object is refused, so the recursion goes one level
        // deep at most.
        if (value.vt == VT_DISPATCH) return DISP_E_TYPEMISMATCH;
        return convert(out, value, flags, vt);
    }
    switch (vt) {
    case VT_I2:
    case VT_I4:
    case VT_UI1:
    case VT_BOOL:
    case VT_ERROR: {
        if (vt == VT_ERROR) {
            // An error code is taken only from a VT_I4, bit for bit and without a range check.
            if (src.vt != VT_I4) return DISP_E_TYPEMISMATCH;
            r.scode = src.i4;
            break;
        }
        // Text that is neither word falls through to the numeric path, so "0" gives false, "2"
        // gives true and "yes" is a type mismatch.
        if (vt == VT_BOOL && src.vt == VT_BSTR) {
            std::u16string_view t = bstr_view(src.bstr);
            if (names_equal(t, "true")) {
                r.boolean = VARIANT_TRUE;
                break;
            }
            if (names_equal(t, "false")) {
                r.boolean = VARIANT_FALSE;
                break;
            }
        }
        Num n;
        HRESULT h = to_num(src, &n);
        if (failed(h)) return h;
        if (vt == VT_BOOL) {
            // Tests the unrounded value, so 0.4 is true, and so is the smallest currency amount,
            // 0.0001.
            bool nonzero = n.is_cy ? n.cy != 0 : n.exact ? n.i != 0 : n.d != 0;
            r.boolean = nonzero ? VARIANT_TRUE : VARIANT_FALSE;
            break;
        }
        int64_t x;
        if (vt == VT_I2)
            h = to_integer(n, INT16_MIN, INT16_MAX, &x);
        else if (vt == VT_I4)
            h = to_integer(n, INT32_MIN, INT32_MAX, &x);
        else
            h = to_integer(n, 0, 255, &x);
        if (failed(h)) return h;
        if (vt == VT_I2)
            r.i2 = static_cast<int16_t>(x);
        else if (vt == VT_I4)
            r.i4 = static_cast<int32_t>(x);
        else
            r.ui1 = static_cast<uint8_t>(x);
        break;
    }
    case VT_R4:
    case VT_R8:
    case VT_DATE: {
        Num n;
        HRESULT h = to_num(src, &n);
        if (failed(h)) return h;
        if (vt == VT_R4) {
            // Must come before the cast, as a finite value beyond float range has no defined
            // result. Infinities and NaN pass through.
            if (std::fabs(n.d) > FLT_MAX && !std::isinf(n.d)) return DISP_E_OVERFLOW;
            r.r4 = static_cast<float>(n.d);
        } else if (vt == VT_R8) {
            r.r8 = n.d;
        } else {
            r.date = n.d;
        }
        break;
    }
    case VT_CY: {
        Num n;
        HRESULT h = to_num(src, &n);
        if (failed(h)) return h;
        h = to_currency(n, &r.cy);
        if (failed(h)) return h;
        break;
    }
    case VT_BSTR: {
        std::string t;
        HRESULT h = to_text(src, flags, &t);
        if (failed(h)) return h;
        r.bstr = bstr_from_utf8(t);
        if (!r.bstr) return E_OUTOFMEMORY;
        break;
    }
    case VT_UNKNOWN:
    case VT_DISPATCH: {
        Unknown* u = src.vt == VT_DISPATCH  ? static_cast<Unknown*>(src.disp)
                     : src.vt == VT_UNKNOWN ? src.unk
                                            : nullptr;
        // An empty source becomes a null interface pointer, as does a null object below.
        if (src.vt == VT_EMPTY) {
            r.unk = nullptr;
            break;
        }
        if (src.vt != VT_DISPATCH && src.vt != VT_UNKNOWN) return DISP_E_TYPEMISMATCH;
        if (!u) {
            r.unk = nullptr;
            break;
        }
        void* p = nullptr;
        // On success the pointer comes with a reference of its own, which r owns, so no add_ref
        // follows.
        HRESULT h = u->query_interface(vt == VT_DISPATCH ? IID_IDispatch : IID_IUnknown, &p);
        if (failed(h)) return h == E_NOINTERFACE ? DISP_E_TYPEMISMATCH : h;
        if (vt == VT_DISPATCH)
            r.disp = static_cast<Dispatch*>(p);
        else
            r.unk = static_cast<Unknown*>(p);
        break;
    }
    default: return DISP_E_BADVARTYPE;
    }
    // r was built in full first, so out loses its old value only on success. The assignment hands
    // over what r owns; Variant has no destructor, so nothing is freed twice.
    variant_clear(out);
    *out = r;
    return S_OK;
}

}  // namespace

HRESULT variant_change_type(Variant* dst, const Variant* src, uint16_t flags, VarType vt) {
    if (!dst || !src) return E_POINTER;
    if (!variant_type_known(src->vt)) return DISP_E_BADVARTYPE;
    // variant_type_known refuses a bare VT_VARIANT, yet as a target it is allowed: convert then
    // copies the value with its type unchanged.
    if (vt != VT_VARIANT && !variant_type_known(vt)) return DISP_E_BADVARTYPE;
    if (vt & VT_BYREF) return DISP_E_TYPEMISMATCH;
    // Work on a copy of what the source holds, so dst may be src.
    ScopedVariant value;
    HRESULT h = variant_copy_ind(&value, src);
    if (failed(h)) return h;
    ScopedVariant result;
    h = convert(&result, value, flags, vt);
    if (failed(h)) return h;
    // All that can fail is done by now, so on an error dst still holds its old value.
    variant_clear(dst);
    *dst = result;
    // dst now owns the contents; without this, the destructor of result would free them.
    variant_init(&result);
    return S_OK;
}

}  // namespace zvk::com
