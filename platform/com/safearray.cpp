// Arrays with bounds: creation, element access by index vector, copies.
#include <cstdlib>
#include <cstring>
#include <new>

#include "platform/com/dispatch.h"
#include "platform/com/variant.h"

namespace zvk::com {
namespace {

// Arrays larger than this are refused rather than attempted.
constexpr uint64_t kMaxArrayBytes = uint64_t(1) << 31;

// Bytes one element takes in the array's storage. 0 marks a type that arrays cannot hold, which
// safearray_create turns into a null result. Strings and interfaces are stored as one pointer.
uint32_t element_size_of(VarType vt) {
    if (uint32_t n = vt_value_size(vt)) return n;
    switch (vt) {
    case VT_BSTR:
    case VT_DISPATCH:
    case VT_UNKNOWN: return sizeof(void*);
    case VT_VARIANT: return sizeof(Variant);
    default: return 0;
    }
}

// Turns an index vector into a byte offset, the first dimension varying fastest. With bounds
// {lbound 1, count 3} and {lbound 0, count 4}, index {2, 3} lies 1 and 3 above the lower bounds,
// so pos = 1 + 3 * 3 = 10 and the offset is 10 elements. idx must hold sa->dims entries.
HRESULT offset_of(const SafeArray* sa, const int32_t* idx, uint64_t* off) {
    if (!sa || !idx) return E_INVALIDARG;
    uint64_t pos = 0, stride = 1;
    for (uint16_t d = 0; d < sa->dims; ++d) {
        // Widened to 64 bits because the difference can overflow 32: index 2147483647 with lower
        // bound -1 gives 2147483648.
        int64_t rel = int64_t(idx[d]) - sa->bounds[d].lbound;
        if (rel < 0 || rel >= int64_t(sa->bounds[d].count)) return DISP_E_BADINDEX;
        pos += uint64_t(rel) * stride;
        stride *= sa->bounds[d].count;
    }
    *off = pos * sa->element_size;
    return S_OK;
}

// Copies one element from src storage into dst storage (dst holds nothing).
HRESULT copy_element(VarType vt, void* dst, const void* src, uint32_t size) {
    switch (vt) {
    case VT_BSTR: {
        Bstr s = *static_cast<const Bstr*>(src);
        Bstr c = nullptr;
        if (s) {
            // Copied by byte length, not up to a terminator, so embedded zero units survive; a
            // null string stays null.
            c = bstr_alloc_byte_len(reinterpret_cast<const char*>(s), bstr_byte_len(s));
            if (!c) return E_OUTOFMEMORY;
        }
        *static_cast<Bstr*>(dst) = c;
        return S_OK;
    }
    case VT_DISPATCH:
    case VT_UNKNOWN: {
        Unknown* u = *static_cast<Unknown* const*>(src);
        if (u) u->add_ref();
        *static_cast<Unknown**>(dst) = u;
        return S_OK;
    }
    case VT_VARIANT: {
        auto* d = static_cast<Variant*>(dst);
        variant_init(d);
        return variant_copy(d, static_cast<const Variant*>(src));
    }
    default: std::memcpy(dst, src, size); return S_OK;
    }
}

}  // namespace

// Gives up what the element owns. String and interface slots are left null, so clearing one again
// does not free it twice.
void safearray_clear_element(VarType vt, void* el) {
    switch (vt) {
    case VT_BSTR:
        bstr_free(*static_cast<Bstr*>(el));
        *static_cast<Bstr*>(el) = nullptr;
        break;
    case VT_DISPATCH:
    case VT_UNKNOWN: {
        auto** u = static_cast<Unknown**>(el);
        if (*u) (*u)->release();
        *u = nullptr;
        break;
    }
    case VT_VARIANT: variant_clear(static_cast<Variant*>(el)); break;
    default: std::memset(el, 0, element_size_of(vt)); break;
    }
}

SafeArray* safearray_create(VarType vt, uint16_t dims, const SafeArrayBound* bounds) {
    uint32_t size = element_size_of(vt);
    if (size == 0 || dims == 0 || dims > kSafeArrayMaxDims || !bounds) return nullptr;
    uint64_t count = 1;
    for (uint16_t d = 0; d < dims; ++d) {
        count *= bounds[d].count;
        // Checked after each dimension, which also keeps the product from wrapping: count * size
        // was at most 2^31 before this step and a bound's count is below 2^32, so the new product
        // stays under 2^63.
        if (count * size > kMaxArrayBytes) return nullptr;
    }
    auto* sa = new (std::nothrow) SafeArray;
    if (!sa) return nullptr;
    sa->dims = dims;
    sa->vt = vt;
    sa->element_size = size;
    sa->element_count = count;
    for (uint16_t d = 0; d < dims; ++d) sa->bounds[d] = bounds[d];
    if (count) {
        // Zeroed storage makes string and interface slots start out null, so safearray_destroy can
        // walk elements that were never put.
        sa->data = std::calloc(count, size);
        if (!sa->data) {
            delete sa;
            return nullptr;
        }
    }
    return sa;
}

SafeArray* safearray_create_vector(VarType vt, int32_t lbound, uint32_t count) {
    SafeArrayBound b{count, lbound};
    return safearray_create(vt, 1, &b);
}

HRESULT safearray_destroy(SafeArray* sa) {
    if (!sa) return S_OK;
    // A locked array is left whole, since a lock holder may still have pointers into its storage.
    if (sa->lock_count) return DISP_E_ARRAYISLOCKED;
    if (sa->vt == VT_BSTR || sa->vt == VT_DISPATCH || sa->vt == VT_UNKNOWN || sa->vt == VT_VARIANT) {
        auto* p = static_cast<char*>(sa->data);
        for (uint64_t i = 0; i < sa->element_count; ++i)
            safearray_clear_element(sa->vt, p + i * sa->element_size);
    }
    std::free(sa->data);
    delete sa;
    return S_OK;
}

HRESULT safearray_lock(SafeArray* sa) {
    if (!sa) return E_INVALIDARG;
    // The count stops at 65535 rather than wrapping to 0, which would make a locked array look
    // unlocked.
    if (sa->lock_count == 0xFFFF) return E_UNEXPECTED;
    ++sa->lock_count;
    return S_OK;
}

HRESULT safearray_unlock(SafeArray* sa) {
    if (!sa) return E_INVALIDARG;
    if (sa->lock_count == 0) return E_UNEXPECTED;
    --sa->lock_count;
    return S_OK;
}

uint32_t safearray_get_dim(const SafeArray* sa) { return sa ? sa->dims : 0; }

HRESULT safearray_get_lbound(const SafeArray* sa, uint32_t dim, int32_t* out) {
    if (!sa || !out) return E_INVALIDARG;
    // dim counts from 1, bounds from 0.
    if (dim < 1 || dim > sa->dims) return DISP_E_BADINDEX;
    *out = sa->bounds[dim - 1].lbound;
    return S_OK;
}

// The last valid index: lower bound 1 with count 3 gives 3. An empty dimension gives one less than
// its lower bound, so a loop between the two bounds runs zero times.
HRESULT safearray_get_ubound(const SafeArray* sa, uint32_t dim, int32_t* out) {
    if (!sa || !out) return E_INVALIDARG;
    if (dim < 1 || dim > sa->dims) return DISP_E_BADINDEX;
    *out = static_cast<int32_t>(int64_t(sa->bounds[dim - 1].lbound) + sa->bounds[dim - 1].count - 1);
    return S_OK;
}

HRESULT safearray_get_vartype(const SafeArray* sa, VarType* out) {
    if (!sa || !out) return E_INVALIDARG;
    *out = sa->vt;
    return S_OK;
}

// The pointer leads into the array's own storage and no lock is taken here, so it must not outlive
// the array.
HRESULT safearray_ptr_of_index(const SafeArray* sa, const int32_t* idx, void** out) {
    uint64_t off;
    HRESULT h = offset_of(sa, idx, &off);
    if (failed(h)) return h;
    *out = static_cast<char*>(sa->data) + off;
    return S_OK;
}

// The caller owns what lands in out: a new string, an added reference or a copied variant. out is
// overwritten without being cleared, so it must hold nothing.
HRESULT safearray_get_element(const SafeArray* sa, const int32_t* idx, void* out) {
    if (!out) return E_INVALIDARG;
    void* p;
    HRESULT h = safearray_ptr_of_index(sa, idx, &p);
    if (failed(h)) return h;
    return copy_element(sa->vt, out, p, sa->element_size);
}

// Copies the new value into tmp first, then clears the old element and moves the copy in. A failed
// copy leaves the old element intact, and value may even refer to the element being replaced.
HRESULT safearray_put_element(SafeArray* sa, const int32_t* idx, const void* value) {
    if (!value && sa && sa->vt != VT_BSTR && sa->vt != VT_DISPATCH && sa->vt != VT_UNKNOWN)
        return E_INVALIDARG;
    void* p;
    HRESULT h = safearray_ptr_of_index(sa, idx, &p);
    if (failed(h)) return h;
    if (sa->lock_count) return DISP_E_ARRAYISLOCKED;
    alignas(Variant) char tmp[sizeof(Variant)];
    if (sa->vt == VT_BSTR || sa->vt == VT_DISPATCH || sa->vt == VT_UNKNOWN) {
        // the value is the string or interface pointer itself
        const void* v = &value;
        h = copy_element(sa->vt, tmp, v, sa->element_size);
    } else {
        h = copy_element(sa->vt, tmp, value, sa->element_size);
    }
    if (failed(h)) return h;
    safearray_clear_element(sa->vt, p);
    // A plain move of the bytes: ownership passes from tmp to the slot, so tmp is not cleared
    // afterwards.
    std::memcpy(p, tmp, sa->element_size);
    return S_OK;
}

HRESULT safearray_copy(const SafeArray* sa, SafeArray** out) {
    if (!out) return E_INVALIDARG;
    *out = nullptr;
    if (!sa) return S_OK;
    SafeArray* c = safearray_create(sa->vt, sa->dims, sa->bounds);
    if (!c) return E_OUTOFMEMORY;
    auto* from = static_cast<const char*>(sa->data);
    auto* to = static_cast<char*>(c->data);
    for (uint64_t i = 0; i < sa->element_count; ++i) {
        HRESULT h =
            copy_element(sa->vt, to + i * sa->element_size, from + i * sa->element_size, sa->element_size);
        if (failed(h)) {
            // Slots not yet reached are still zeroed, so the partial copy can be destroyed like a
            // full one.
            safearray_destroy(c);
            return h;
        }
    }
    *out = c;
    return S_OK;
}

}  // namespace zvk::com
