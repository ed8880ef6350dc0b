// Encoding and decoding of values for calls between processes.
#include "platform/com/wire.h"

#include <cstring>

namespace zvk::com {
namespace {

// Zero means t has no fixed size. Callers use the result as a test as well as a byte count.
uint32_t fixed_size(VarType t) { return vt_value_size(t); }

bool element_type_ok(VarType t) {
    return fixed_size(t) || t == VT_BSTR || t == VT_DISPATCH || t == VT_UNKNOWN || t == VT_VARIANT;
}

// The least number of bytes one element of type t takes on the wire.
uint32_t min_wire_size(VarType t) {
    if (uint32_t f = fixed_size(t)) return f;
    // The length word alone, which is all that a null or an empty string takes.
    if (t == VT_BSTR) return 4;
    // The type word alone, as for VT_EMPTY.
    if (t == VT_VARIANT) return 2;
    return 1;  // an object reference
}

// p is the address of the element's slot, so for strings and objects it points at the stored
// pointer, not at the text or the object itself.
HRESULT put_element(WireWriter& w, VarType t, const void* p, ObjectMarshal& m) {
    if (uint32_t f = fixed_size(t)) {
        w.bytes(p, f);
        return S_OK;
    }
    switch (t) {
    case VT_BSTR: w.string(*static_cast<const Bstr*>(p)); return S_OK;
    case VT_DISPATCH:
    case VT_UNKNOWN: return m.put_object(w, *static_cast<Unknown* const*>(p)) ? S_OK : DISP_E_TYPEMISMATCH;
    case VT_VARIANT: return wire_put_variant(w, *static_cast<const Variant*>(p), m);
    default: return DISP_E_BADVARTYPE;
    }
}

// Fills the slot at p, the counterpart of put_element. depth is the nesting level of the enclosing
// value; only a Variant element goes one deeper.
HRESULT get_element(WireReader& r, VarType t, void* p, ObjectMarshal& m, int depth) {
    if (uint32_t f = fixed_size(t)) return r.raw(p, f) ? S_OK : RPC_E_INVALID_DATAPACKET;
    switch (t) {
    case VT_BSTR: return r.string(static_cast<Bstr*>(p)) ? S_OK : RPC_E_INVALID_DATAPACKET;
    case VT_DISPATCH:
    case VT_UNKNOWN: {
        Dispatch* d = nullptr;
        if (!m.get_object(r, &d)) return RPC_E_INVALID_DATAPACKET;
        // The slot takes over the reference that get_object handed out, so nothing is released
        // here.
        if (t == VT_DISPATCH)
            *static_cast<Dispatch**>(p) = d;
        else
            *static_cast<Unknown**>(p) = d;  // a Dispatch is an Unknown
        return S_OK;
    }
    case VT_VARIANT: {
        auto* v = static_cast<Variant*>(p);
        variant_init(v);
        return wire_get_variant(r, v, nullptr, m, depth + 1);  // no references inside arrays
    }
    default: return RPC_E_INVALID_DATAPACKET;
    }
}

}  // namespace

void WireWriter::string(const char16_t* s) {
    // A null string needs a marker of its own, since length 0 stands for an empty one. No bytes
    // follow the marker.
    if (!s) {
        u32(0xFFFFFFFFu);
        return;
    }
    uint32_t n = bstr_byte_len(s);
    u32(n);
    bytes(s, n);
}

void WireWriter::text(std::string_view utf8) {
    std::u16string t = utf8_to_utf16(utf8);
    // The length counts bytes, not characters: two ASCII letters give the length 4.
    u32(static_cast<uint32_t>(t.size() * 2));
    bytes(t.data(), t.size() * 2);
}

bool WireReader::get(void* v, size_t n) {
    // Comparing n with what is left, instead of adding it to pos_, cannot overflow, because pos_
    // never passes n_. After one failure even a shorter read fails.
    if (!ok_ || n > n_ - pos_) {
        ok_ = false;
        return false;
    }
    std::memcpy(v, p_ + pos_, n);
    pos_ += n;
    return true;
}

bool WireReader::string(Bstr* out) {
    *out = nullptr;
    uint32_t n;
    if (!u32(&n)) return false;
    if (n == 0xFFFFFFFFu) return true;
    // Tested before the allocation, so a false length cannot ask for more memory than the body has
    // bytes. An odd count cannot be whole UTF-16 units.
    if (n > left() || (n & 1)) {
        ok_ = false;
        return false;
    }
    *out = bstr_alloc_byte_len(reinterpret_cast<const char*>(p_ + pos_), n);
    if (!*out) {
        ok_ = false;
        return false;
    }
    pos_ += n;
    return true;
}

bool WireReader::text(std::string* out) {
    Bstr s;
    // On failure string leaves s null, so the early return has nothing to free.
    if (!string(&s)) return false;
    *out = utf16_to_utf8(bstr_view(s));
    bstr_free(s);
    return true;
}

HRESULT wire_put_variant(WireWriter& w, const Variant& v, ObjectMarshal& m) {
    VarType t = v.vt;
    // This case must come before the general VT_BYREF one: it writes the type word and then a
    // whole Variant with its own type, where the other writes the plain value. Only one level of
    // reference travels.
    if (t == (VT_BYREF | VT_VARIANT)) {
        if (!v.pvar || (v.pvar->vt & VT_BYREF)) return E_INVALIDARG;
        w.u16(t);
        return wire_put_variant(w, *v.pvar, m);
    }
    if (t & VT_BYREF) {
        if (!v.byref) return E_INVALIDARG;
        ScopedVariant plain;
        HRESULT h = variant_copy_ind(&plain, &v);
        if (failed(h)) return h;
        // The value is written under its plain type, then the type word at mark is patched: for
        // VT_BYREF|VT_I4 the word 3 becomes 0x4003. mark is an offset, not a pointer, because
        // writing can move the buffer.
        size_t mark = w.buffer().size();
        h = wire_put_variant(w, plain, m);
        if (succeeded(h)) {
            uint16_t typed = static_cast<uint16_t>(plain.vt | VT_BYREF);
            std::memcpy(w.buffer().data() + mark, &typed, 2);
        }
        return h;
    }
    if (t & VT_ARRAY) {
        SafeArray* sa = v.array;
        VarType et = t & VT_TYPEMASK;
        // The array's own element type must agree with the type word, because et decides how each
        // slot is interpreted below.
        if (!sa || sa->vt != et || !element_type_ok(et)) return DISP_E_BADVARTYPE;
        w.u16(t);
        w.u16(et);
        w.u16(sa->dims);
        for (uint16_t d = 0; d < sa->dims; ++d) {
            w.u32(sa->bounds[d].count);
            w.i32(sa->bounds[d].lbound);
        }
        auto* p = static_cast<const char*>(sa->data);
        // Elements go out in storage order as one flat run, whatever the dimensions. A failure
        // part way leaves the earlier bytes in the buffer, so it must not be sent.
        for (uint64_t i = 0; i < sa->element_count; ++i) {
            HRESULT h = put_element(w, et, p + i * sa->element_size, m);
            if (failed(h)) return h;
        }
        return S_OK;
    }
    w.u16(t);
    switch (t) {
    case VT_EMPTY:
    case VT_NULL: return S_OK;
    case VT_I2:
    case VT_BOOL:
    case VT_I4:
    case VT_R4:
    case VT_ERROR:
    case VT_R8:
    case VT_CY:
    case VT_DATE:
    case VT_UI1: w.bytes(&v.raw, fixed_size(t)); return S_OK;
    case VT_BSTR:
    case VT_DISPATCH:
    case VT_UNKNOWN: return put_element(w, t, &v.raw, m);
    default: return DISP_E_BADVARTYPE;
    }
}

HRESULT wire_get_variant(WireReader& r, Variant* out, WireRef* ref, ObjectMarshal& m, int depth) {
    // out->vt is set only once the payload has been read, so a failed call leaves out as an empty
    // Variant.
    variant_init(out);
    if (ref) *ref = WireRef::none;
    // The outermost value normally has depth 0, so levels 0 to 8 are read and 9 is refused. This
    // bounds the recursion through arrays of Variants.
    if (depth > kMaxNesting) return RPC_E_INVALID_DATAPACKET;
    uint16_t t;
    if (!r.u16(&t)) return RPC_E_INVALID_DATAPACKET;
    if (t & VT_BYREF) {
        if (!ref) return RPC_E_INVALID_DATAPACKET;
        if (t == (VT_BYREF | VT_VARIANT)) {
            // The null ref makes the inner call refuse a second reference, matching
            // wire_put_variant.
            HRESULT h = wire_get_variant(r, out, nullptr, m, depth + 1);
            if (succeeded(h)) *ref = WireRef::variant;
            return h;
        }
        *ref = WireRef::typed;
        t = static_cast<uint16_t>(t & ~VT_BYREF);
    }
    if (t & VT_ARRAY) {
        uint16_t et, dims;
        if (!r.u16(&et) || !r.u16(&dims)) return RPC_E_INVALID_DATAPACKET;
        // The element type arrives twice and both must agree; flag bits other than VT_ARRAY are
        // refused. The limit on dims also keeps the loop below inside b.
        if (et != (t & VT_TYPEMASK) || (t & ~(VT_ARRAY | VT_TYPEMASK)) || !element_type_ok(et) || dims == 0 ||
            dims > kSafeArrayMaxDims)
            return RPC_E_INVALID_DATAPACKET;
        SafeArrayBound b[kSafeArrayMaxDims];
        // Checking after each dimension keeps the product small enough for 64 bits. Counts 3 and 4
        // of VT_BSTR need at least 12 bytes, then 48. A zero count gives an array without
        // elements.
        uint64_t count = 1;
        for (uint16_t d = 0; d < dims; ++d) {
            if (!r.u32(&b[d].count) || !r.i32(&b[d].lbound)) return RPC_E_INVALID_DATAPACKET;
            count *= b[d].count;
            // every element takes bytes of the frame: more elements than
            // the frame can hold is a lie, found before allocating
            if (count * min_wire_size(et) > r.left()) return RPC_E_INVALID_DATAPACKET;
        }
        if (count * min_wire_size(et) > r.left()) return RPC_E_INVALID_DATAPACKET;
        SafeArray* sa = safearray_create(et, dims, b);
        if (!sa) return E_OUTOFMEMORY;
        auto* p = static_cast<char*>(sa->data);
        for (uint64_t i = 0; i < sa->element_count; ++i) {
            HRESULT h = get_element(r, et, p + i * sa->element_size, m, depth);
            if (failed(h)) {
                // The array is not yet in out, so it has to be destroyed here.
                safearray_destroy(sa);
                return h;
            }
        }
        out->vt = t;
        out->array = sa;
        return S_OK;
    }
    switch (t) {
    case VT_EMPTY:
    case VT_NULL: out->vt = t; return S_OK;
    case VT_I2:
    case VT_BOOL:
    case VT_I4:
    case VT_R4:
    case VT_ERROR:
    case VT_R8:
    case VT_CY:
    case VT_DATE:
    case VT_UI1:
        if (!r.raw(&out->raw, fixed_size(t))) return RPC_E_INVALID_DATAPACKET;
        out->vt = t;
        return S_OK;
    case VT_BSTR:
    case VT_DISPATCH:
    case VT_UNKNOWN: {
        HRESULT h = get_element(r, t, &out->raw, m, depth);
        if (succeeded(h)) out->vt = t;
        return h;
    }
    default: return RPC_E_INVALID_DATAPACKET;
    }
}

}  // namespace zvk::com
