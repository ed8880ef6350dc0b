// M values: the value descriptor used everywhere in the engine and the
// decimal number form.
#pragma once
#include <cstdint>
#include <cstddef>

namespace zvk {

// Decimal number: 56-bit unsigned mantissa, exponent biased by 64 in seven
// bits and a sign bit.  value = (-1)^sign * mantissa * 10^(exp-64).
// Two 32-bit words in this order; also the stored 8-byte form of a decimal.
struct mreal {
    uint32_t lo;  // mantissa bits 0-31
    uint32_t hi;  // bits 0-23 mantissa bits 32-55, 24-30 exponent+64, 31 sign

    static constexpr uint64_t kMaxMant = (uint64_t(1) << 56) - 1;  // 72057594037927935

    uint64_t mant() const { return (uint64_t(hi & 0xFFFFFFu) << 32) | lo; }
    // Whether the mantissa is not zero, tested on its bits as they lie.
    bool mant_nonzero() const { return ((hi & 0xFFFFFFu) | lo) != 0; }
    int exp() const { return int((hi >> 24) & 0x7F) - 64; }
    // exp() == 0 (a whole number), as one mask and compare of the word.
    bool exp_zero() const { return (hi & 0x7F000000u) == 0x40000000u; }
    bool neg() const { return (hi >> 31) != 0; }
    void set(uint64_t m, int e, bool negative) {
        lo = uint32_t(m);
        hi = uint32_t((m >> 32) & 0xFFFFFFu) | (uint32_t((e + 64) & 0x7F) << 24) |
             (negative ? 0x80000000u : 0u);
    }
    void set_mant(uint64_t m) {
        lo = uint32_t(m);
        hi = (hi & 0xFF000000u) | uint32_t((m >> 32) & 0xFFFFFFu);
    }
};
static_assert(sizeof(mreal) == 8);

// Value types.
enum : uint8_t {
    MV_INT = 0,    // signed 32-bit integer
    MV_DEC = 2,    // decimal (mreal)
    MV_STR = 3,    // string
    MV_REF = 6,    // reference to a local variable (by-reference parameter)
    MV_NONE = 7,   // no value
    MV_OBJ = 10,   // automation object
};

// String flags: canonic-number field (bits 4-5) and storage mark (bits 0-1).
enum : uint8_t {
    MF_CANON_INT = 16,   // text is the canonic form of a 32-bit integer
    MF_CANON_NUM = 32,   // text is the canonic form of a number (not such an integer)
    MF_CANON_DEC = 48,   // set by the decimal-to-text conversion
    MF_CANON_MASK = 48,
    MF_STORE_STAP = 0,   // text built on the string stack
    MF_STORE_DATA = 1,   // text inside another structure (variable or record data)
    MF_STORE_CODE = 3,   // text lies in compiled code (a literal)
    MF_STORE_MASK = 3,
};

// The M value descriptor.  Laid out for 64 bits: the pointer is a native
// pointer; nothing that holds an mval crosses a process boundary.
struct mval {
    uint8_t type;
    uint8_t flags;
    uint16_t len;   // string length; object: ownership word
    char* str;      // string: first byte; object: dispatch interface
    union {
        int32_t i;
        mreal r;
        void* ref;
    } u;

    bool is_str() const { return type == MV_STR; }
    bool is_num() const { return type == MV_INT || type == MV_DEC; }
    void set_int(int32_t v) { type = MV_INT; flags = 0; u.i = v; }
    void set_dec(const mreal& r) { type = MV_DEC; flags = 0; u.r = r; }
    void set_str(char* p, uint16_t n, uint8_t f = 0) { type = MV_STR; flags = f; len = n; str = p; }
    void set_none() { type = MV_NONE; flags = 0; len = 0; str = nullptr; }
    // A reference to a local variable's name entry.
    void set_ref(void* entry) { type = MV_REF; flags = 0; len = 0; str = nullptr; u.ref = entry; }
};

}  // namespace zvk
