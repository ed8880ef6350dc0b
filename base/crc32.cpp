// The 32-bit CRC register step, eight bytes at a time through eight
// tables (and one table lookup a byte for the rest).
#include "base/crc32.h"

#include <array>

namespace zvk {

namespace {

// kCrc32[k][x]: the register after the byte x and then k zero bytes fed
// into a zero register; kCrc32[0] is the one-byte step's table.
using crc_tables = std::array<std::array<uint32_t, 256>, 8>;

constexpr crc_tables crc32_tables() {
    crc_tables t{};
    for (uint32_t i = 0; i < 256; ++i) {
        uint32_t c = i << 24;
        for (int k = 0; k < 8; ++k) c = (c & 0x80000000u) ? (c << 1) ^ 0x04C11DB7u : c << 1;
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

}  // namespace

uint32_t crc32_update(uint32_t crc, const void* p, size_t n) {
    const uint8_t* s = static_cast<const uint8_t*>(p);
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

}  // namespace zvk
