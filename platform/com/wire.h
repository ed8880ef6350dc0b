// The bytes of calls between processes: frames of a length and a body, and
// the values inside them (numbers little-endian, strings with a byte
// length, Variants with their type word, arrays with their bounds, objects
// as references the connection resolves).  Every length read is checked
// against what the frame still holds before anything is allocated.
//
// Frame: u32 body length (at most kMaxFrame), then the body:
//   u8 kind, u32 call id, then the kind's fields (remote.cpp).
// Variant: u16 type, then by type: I2/BOOL 2 bytes, I4/R4/ERROR 4, R8/CY/
//   DATE 8, UI1 1, BSTR a string, DISPATCH/UNKNOWN an object reference,
//   VT_ARRAY|t: u16 element type, u16 dimensions, per dimension u32 count
//   and i32 lower bound, then the elements (raw for numbers, strings,
//   references or Variants); VT_BYREF|t: the value referred to, as t;
//   VT_BYREF|VT_VARIANT: the Variant referred to (any type but a reference).
// String: u32 byte length (0xFFFFFFFF: null), the UTF-16 bytes.
// Object reference: u8 0 null, 1 an object the sender exports, 2 an object
//   the receiver exported, 3 an object the sender exports whose class has
//   a shared name table; then u32 object id; after 3 also guid class, guid
//   sending process, u32 table number (remote.cpp).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "platform/com/dispatch.h"

namespace zvk::com {

constexpr uint32_t kMaxFrame = 16u << 20;
constexpr int kMaxNesting = 8;

class WireWriter {
  public:
    void u8(uint8_t v) { buf_.push_back(v); }
    void u16(uint16_t v) { put(&v, 2); }
    void u32(uint32_t v) { put(&v, 4); }
    void i32(int32_t v) { put(&v, 4); }
    void u64(uint64_t v) { put(&v, 8); }
    void guid(const Guid& g) { put(&g, 16); }
    void bytes(const void* p, size_t n) { put(p, n); }
    void string(const char16_t* s);  // a Bstr or NUL-terminated text; null stays null
    void text(std::string_view utf8);
    std::vector<uint8_t>& buffer() { return buf_; }

  private:
    void put(const void* p, size_t n) {
        auto* b = static_cast<const uint8_t*>(p);
        buf_.insert(buf_.end(), b, b + n);
    }
    std::vector<uint8_t> buf_;
};

// Reads from a body; every read fails (and the reader stays failed) when
// the body has too few bytes left.
class WireReader {
  public:
    WireReader(const uint8_t* p, size_t n) : p_(p), n_(n) {}
    bool u8(uint8_t* v) { return get(v, 1); }
    bool u16(uint16_t* v) { return get(v, 2); }
    bool u32(uint32_t* v) { return get(v, 4); }
    bool i32(int32_t* v) { return get(v, 4); }
    bool u64(uint64_t* v) { return get(v, 8); }
    bool guid(Guid* g) { return get(g, 16); }
    bool raw(void* v, size_t n) { return get(v, n); }
    // A new Bstr (null for the null string); false on a short or odd length
    // or no memory.
    bool string(Bstr* out);
    bool text(std::string* out);
    size_t left() const { return ok_ ? n_ - pos_ : 0; }
    bool ok() const { return ok_; }
    bool at_end() const { return ok_ && pos_ == n_; }
    void fail() { ok_ = false; }

  private:
    bool get(void* v, size_t n);
    const uint8_t* p_;
    size_t n_;
    size_t pos_ = 0;
    bool ok_ = true;
};

// How a connection turns objects into references and back.
class ObjectMarshal {
  public:
    // Writes a reference for the object (null allowed); false when it
    // cannot travel (it has no Dispatch).
    virtual bool put_object(WireWriter& w, Unknown* obj) = 0;
    // Reads a reference; *out gets a Dispatch with a reference of its own
    // (null for the null reference).
    virtual bool get_object(WireReader& r, Dispatch** out) = 0;

  protected:
    ~ObjectMarshal() = default;
};

// Writes a value (a by-reference one as VT_BYREF and the value it refers
// to).  DISP_E_BADVARTYPE for types that do not travel, DISP_E_TYPEMISMATCH
// for an object that cannot.
HRESULT wire_put_variant(WireWriter& w, const Variant& v, ObjectMarshal& m);
// How a value arrived: by value, as a reference to a value of its type, or
// as a reference to a Variant.
enum class WireRef : uint8_t { none, typed, variant };

// Reads a value into out (which holds nothing).  A by-reference value
// arrives as its plain value, with *ref telling which kind of reference it
// was; a null ref refuses references.  RPC_E_INVALID_DATAPACKET for
// malformed bytes, E_OUTOFMEMORY.
HRESULT wire_get_variant(WireReader& r, Variant* out, WireRef* ref, ObjectMarshal& m, int depth = 0);

}  // namespace zvk::com
