// The 32-bit CRC register step, one table lookup a byte.
#include "base/crc32.h"

#include <array>

namespace zvk {

namespace {

constexpr std::array<uint32_t, 256> crc32_table() {
    std::array<uint32_t, 256> t{};
    for (uint32_t i = 0; i < 256; ++i) {
        uint32_t c = i << 24;
        for (int k = 0; k < 8; ++k) c = (c & 0x80000000u) ? (c << 1) ^ 0x04C11DB7u : c << 1;
        t[i] = c;
    }
    return t;
}
constexpr auto kCrc32 = crc32_table();

}  // namespace

uint32_t crc32_update(uint32_t crc, const void* p, size_t n) {
    const uint8_t* s = static_cast<const uint8_t*>(p);
    for (size_t k = 0; k < n; ++k) crc = (crc << 8) ^ kCrc32[(crc >> 24) ^ s[k]];
    return crc;
}

}  // namespace zvk
