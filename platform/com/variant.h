// Tagged values of the object layer (Variant), arrays with bounds
// (SafeArray), and the conversions between value types.
#pragma once
#include <cstdint>

#include "platform/com/bstr.h"
#include "platform/com/hresult.h"

namespace zvk::com {

class Unknown;
class Dispatch;

using VarType = uint16_t;
constexpr VarType VT_EMPTY = 0;
constexpr VarType VT_NULL = 1;
constexpr VarType VT_I2 = 2;
constexpr VarType VT_I4 = 3;
constexpr VarType VT_R4 = 4;
constexpr VarType VT_R8 = 5;
constexpr VarType VT_CY = 6;
constexpr VarType VT_DATE = 7;
constexpr VarType VT_BSTR = 8;
constexpr VarType VT_DISPATCH = 9;
constexpr VarType VT_ERROR = 10;
constexpr VarType VT_BOOL = 11;
constexpr VarType VT_VARIANT = 12;
constexpr VarType VT_UNKNOWN = 13;
constexpr VarType VT_UI1 = 17;
constexpr VarType VT_ARRAY = 0x2000;
constexpr VarType VT_BYREF = 0x4000;
constexpr VarType VT_TYPEMASK = 0x0FFF;

// Bytes of a value of a fixed-size type (the numbers, booleans, error codes
// and dates); 0 for every other type.
constexpr uint32_t vt_value_size(VarType t) {
    switch (t) {
    case VT_UI1: return 1;
    case VT_I2:
    case VT_BOOL: return 2;
    case VT_I4:
    case VT_R4:
    case VT_ERROR: return 4;
    case VT_R8:
    case VT_CY:
    case VT_DATE: return 8;
    default: return 0;
    }
}

constexpr int16_t VARIANT_TRUE = -1;
constexpr int16_t VARIANT_FALSE = 0;

// Currency: a 64-bit integer counting ten-thousandths.
constexpr int64_t kCurrencyScale = 10000;

struct SafeArray;

// 16 bytes: the type, three reserved words, and 8 bytes of value.  A
// VT_BYREF value points at storage its holder owns: clearing it frees
// nothing.  Anything else (a string, an interface reference, an array) is
// owned by the Variant and freed by variant_clear.
struct Variant {
    VarType vt = VT_EMPTY;
    uint16_t reserved1 = 0, reserved2 = 0, reserved3 = 0;
    union {
        int64_t raw = 0;
        int16_t i2;
        int32_t i4;
        uint8_t ui1;
        float r4;
        double r8;
        int64_t cy;
        double date;
        Bstr bstr;
        Dispatch* disp;
        Unknown* unk;
        HRESULT scode;
        int16_t boolean;
        SafeArray* array;
        void* byref;
        int16_t* pi2;
        int32_t* pi4;
        uint8_t* pui1;
        float* pr4;
        double* pr8;
        int64_t* pcy;
        double* pdate;
        Bstr* pbstr;
        Dispatch** pdisp;
        Unknown** punk;
        HRESULT* pscode;
        int16_t* pbool;
        SafeArray** parray;
        Variant* pvar;
    };
};
static_assert(sizeof(Variant) == 16);

void variant_init(Variant* v);
// Frees what the value owns and leaves it VT_EMPTY; DISP_E_BADVARTYPE for
// a type this layer does not know (the value is then left as it was).
HRESULT variant_clear(Variant* v);
// dst is cleared, then receives a deep copy (strings and arrays copied,
// interfaces with a reference added); a by-reference value is copied as a
// reference.  variant_copy_ind copies what a by-reference value points at.
HRESULT variant_copy(Variant* dst, const Variant* src);
HRESULT variant_copy_ind(Variant* dst, const Variant* src);

// Conversion flags.
constexpr uint16_t VARIANT_NOVALUEPROP = 0x1;  // an object is not asked for its default value
constexpr uint16_t VARIANT_ALPHABOOL = 0x2;    // a boolean becomes "True" / "False", not "-1" / "0"

// Converts src to type vt into dst (dst may be src: it is then replaced
// only on success).  By-reference sources are followed.  Failures:
// DISP_E_TYPEMISMATCH (no conversion between the types, text that is not a
// number), DISP_E_OVERFLOW (out of the target's range), DISP_E_BADVARTYPE
// (a type this layer does not know), E_OUTOFMEMORY.
HRESULT variant_change_type(Variant* dst, const Variant* src, uint16_t flags, VarType vt);

// Small makers for callers and tests; the string makers copy the text.
Variant variant_i4(int32_t v);
Variant variant_i2(int16_t v);
Variant variant_r8(double v);
Variant variant_bool(bool v);
Variant variant_bstr(std::u16string_view s);
Variant variant_error(HRESULT code);
// An interface held by a Variant with a reference of its own.
Variant variant_dispatch(Dispatch* d);

// A Variant that clears itself.
struct ScopedVariant : Variant {
    ScopedVariant() = default;
    ScopedVariant(const Variant& v) : Variant(v) {}  // takes over v's contents
    ScopedVariant(ScopedVariant&& o) noexcept : Variant(o) { variant_init(&o); }
    ScopedVariant(const ScopedVariant&) = delete;
    ScopedVariant& operator=(const ScopedVariant&) = delete;
    ~ScopedVariant() { variant_clear(this); }
};

// Array bounds of one dimension.
struct SafeArrayBound {
    uint32_t count = 0;
    int32_t lbound = 0;
};

// A rectangular array of elements of one type, of 1 to 64 dimensions, each
// with its element count and lower bound.  Dimension k (1-based) is the
// k-th bound given at creation and the k-th entry of an index vector.
// Elements lie with the first index varying fastest.
struct SafeArray {
    uint16_t dims = 0;
    uint16_t lock_count = 0;
    VarType vt = VT_EMPTY;
    uint32_t element_size = 0;
    uint64_t element_count = 0;
    void* data = nullptr;
    SafeArrayBound bounds[64];
};

constexpr uint16_t kSafeArrayMaxDims = 64;

// Element types an array may hold: VT_I2, VT_I4, VT_R4, VT_R8, VT_CY,
// VT_DATE, VT_BSTR, VT_DISPATCH, VT_ERROR, VT_BOOL, VT_VARIANT, VT_UNKNOWN,
// VT_UI1.  Null for any other type, no or too many dimensions, a total size
// beyond what the layer allocates, or no memory; elements start zeroed.
SafeArray* safearray_create(VarType vt, uint16_t dims, const SafeArrayBound* bounds);
SafeArray* safearray_create_vector(VarType vt, int32_t lbound, uint32_t count);
// Frees the array and what its elements own; DISP_E_ARRAYISLOCKED while
// locked.  A null array is S_OK.
HRESULT safearray_destroy(SafeArray* sa);
HRESULT safearray_lock(SafeArray* sa);
HRESULT safearray_unlock(SafeArray* sa);
uint32_t safearray_get_dim(const SafeArray* sa);
// dim is 1-based; DISP_E_BADINDEX outside 1..dims.
HRESULT safearray_get_lbound(const SafeArray* sa, uint32_t dim, int32_t* out);
HRESULT safearray_get_ubound(const SafeArray* sa, uint32_t dim, int32_t* out);
HRESULT safearray_get_vartype(const SafeArray* sa, VarType* out);
// Element access by an index vector of dims entries; DISP_E_BADINDEX when
// an index is outside its bounds.  get copies the element out (a new
// string, a reference added, a Variant copied); put copies it in (the old
// element freed).  For VT_BSTR arrays the value is a Bstr, for interfaces
// a pointer, for VT_VARIANT a Variant.
HRESULT safearray_get_element(const SafeArray* sa, const int32_t* indices, void* out);
HRESULT safearray_put_element(SafeArray* sa, const int32_t* indices, const void* value);
HRESULT safearray_ptr_of_index(const SafeArray* sa, const int32_t* indices, void** out);
HRESULT safearray_copy(const SafeArray* sa, SafeArray** out);
// Frees one element's contents in place and zeroes it.
void safearray_clear_element(VarType vt, void* element);

}  // namespace zvk::com
