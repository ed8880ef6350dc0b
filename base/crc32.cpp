// The 32-bit CRC register step: sixteen bytes at a time by carry-less
// multiplication where the processor has it, else eight bytes at a time
// through eight tables, and one table lookup a byte for the rest.
#include "base/crc32.h"

#include <array>

#if defined(__x86_64__)
#include <immintrin.h>
#define ZVK_CRC32_FOLD 1
#endif

namespace zvk {

namespace {

constexpr uint32_t kPoly = 0x04C11DB7u;

// kCrc32[k][x]: the register after the byte x and then k zero bytes fed
// into a zero register; kCrc32[0] is the one-byte step's table.
using crc_tables = std::array<std::array<uint32_t, 256>, 8>;

constexpr crc_tables crc32_tables() {
    crc_tables t{};
    for (uint32_t i = 0; i < 256; ++i) {
        uint32_t c = i << 24;
        for (int k = 0; k < 8; ++k) c = (c & 0x80000000u) ? (c << 1) ^ kPoly : c << 1;
        t[0][i] = c;
    }
    for (size_t k = 1; k < 8; ++k)
        for (uint32_t i = 0; i < 256; ++i) t[k][i] = (t[k - 1][i] << 8) ^ t[0][t[k - 1][i] >> 24];
    return t;
}
constexpr crc_tables kCrc32 = crc32_tables();

inline uint32_t load_be32(const uint8_t* s) {
    return uint32_t(s[0]) << 24 | uint32_t(s[1]) << 16 | uint32_t(s[2]) << 8 | s[3];
}

uint32_t crc32_by_tables(uint32_t crc, const uint8_t* s, size_t n) {
    // Each of eight bytes is followed by the others: the first (with the
    // register's top byte) by seven, the last by none.
    for (; n >= 8; s += 8, n -= 8) {
        const uint32_t a = crc ^ load_be32(s), b = load_be32(s + 4);
        crc = kCrc32[7][a >> 24] ^ kCrc32[6][(a >> 16) & 0xFF] ^ kCrc32[5][(a >> 8) & 0xFF] ^
              kCrc32[4][a & 0xFF] ^ kCrc32[3][b >> 24] ^ kCrc32[2][(b >> 16) & 0xFF] ^
              kCrc32[1][(b >> 8) & 0xFF] ^ kCrc32[0][b & 0xFF];
    }
    for (; n > 0; ++s, --n) crc = (crc << 8) ^ kCrc32[0][(crc >> 24) ^ *s];
    return crc;
}

#ifdef ZVK_CRC32_FOLD
// x^k mod P, the polynomial's bits as the register holds them.
constexpr uint64_t x_pow_mod(unsigned k) {
    uint32_t r = 1;
    for (unsigned i = 0; i < k; ++i) r = (r & 0x80000000u) ? (r << 1) ^ kPoly : r << 1;
    return r;
}

// With the register c and the message M of n bytes, the register comes
// out as (c x^8n + M) x^32 mod P.  Read sixteen bytes at a time as a
// polynomial of degree below 128 (the first byte's top bit highest), the
// value c x^8n + M of the bytes so far is carried in 128 bits: the next
// sixteen bytes shift it by x^128, and its upper and lower halves shifted
// so are congruent to the halves times x^192 mod P and x^128 mod P, two
// carry-less products of under 96 bits.  What is left is fed through the
// tables from a zero register, which multiplies it by x^32 mod P.
// Only lengths of at least kFoldLeast take this way; shorter ones gain
// nothing.
constexpr size_t kFoldLeast = 64;

// Sixteen bytes as a polynomial: the byte order reversed.
__attribute__((target("pclmul,ssse3"))) inline __m128i load_be128(const uint8_t* p, __m128i reverse) {
    return _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)), reverse);
}

__attribute__((target("pclmul,ssse3"))) uint32_t crc32_by_folding(uint32_t crc, const uint8_t* s, size_t n) {
    const __m128i reverse = _mm_set_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
    const __m128i k =
        _mm_set_epi64x(static_cast<long long>(x_pow_mod(192)), static_cast<long long>(x_pow_mod(128)));
    // The register goes into the top of the first sixteen bytes: c x^128.
    __m128i v = _mm_xor_si128(load_be128(s, reverse), _mm_set_epi32(static_cast<int>(crc), 0, 0, 0));
    s += 16;
    n -= 16;
    for (; n >= 16; s += 16, n -= 16) {
        const __m128i high = _mm_clmulepi64_si128(v, k, 0x11), low = _mm_clmulepi64_si128(v, k, 0x00);
        v = _mm_xor_si128(_mm_xor_si128(high, low), load_be128(s, reverse));
    }
    alignas(16) uint8_t rest[16];
    _mm_store_si128(reinterpret_cast<__m128i*>(rest), _mm_shuffle_epi8(v, reverse));
    return crc32_by_tables(crc32_by_tables(0, rest, sizeof rest), s, n);
}

// Asked once; a CRC taken before this is set (by another static
// initialiser) goes through the tables, with the same result.
const bool kCanFold = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("ssse3");
}();
#endif

}  // namespace

uint32_t crc32_update(uint32_t crc, const void* p, size_t n) {
    const uint8_t* s = static_cast<const uint8_t*>(p);
#ifdef ZVK_CRC32_FOLD
    if (n >= kFoldLeast && kCanFold) return crc32_by_folding(crc, s, n);
#endif
    return crc32_by_tables(crc, s, n);
}

}  // namespace zvk
