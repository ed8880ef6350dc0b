// The CRC register step against the register fed one bit at a time, over
// every length and alignment its sixteen- and eight-byte steps and byte
// tail meet.
#include "base/crc32.h"

#include <cstdint>
#include <gtest/gtest.h>
#include <vector>

namespace zvk {
namespace {

uint32_t crc_by_bits(uint32_t crc, const uint8_t* p, size_t n) {
    for (size_t i = 0; i < n; ++i) {
        crc ^= uint32_t(p[i]) << 24;
        for (int k = 0; k < 8; ++k) crc = (crc & 0x80000000u) ? (crc << 1) ^ 0x04C11DB7u : crc << 1;
    }
    return crc;
}

TEST(Crc32, KnownCheckValue) {
    const char text[] = "123456789";
    EXPECT_EQ(crc32_update(0xFFFFFFFFu, text, 9), 0x0376E6E7u);
}

TEST(Crc32, EveryLengthAndAlignmentAsBitByBit) {
    std::vector<uint8_t> bytes(200);
    uint32_t x = 0x9E3779B9u;
    for (auto& b : bytes) {
        x = x * 1103515245u + 12345u;
        b = uint8_t(x >> 23);
    }
    for (uint32_t init : {0u, 0xFFFFFFFFu, 0x12345678u})
        for (size_t at = 0; at < 8; ++at)
            for (size_t n = 0; at + n <= bytes.size(); ++n)
                ASSERT_EQ(crc32_update(init, bytes.data() + at, n), crc_by_bits(init, bytes.data() + at, n))
                    << "init " << init << " at " << at << " length " << n;
    // Fed in two parts, the same as fed whole.
    for (size_t cut = 0; cut <= bytes.size(); ++cut)
        ASSERT_EQ(crc32_update(crc32_update(7, bytes.data(), cut), bytes.data() + cut, bytes.size() - cut),
                  crc32_update(7, bytes.data(), bytes.size()))
            << "cut at " << cut;
    // A journal unit's length, and one odd length past it, whole and from
    // an odd address.
    std::vector<uint8_t> unit(8192 + 40);
    for (auto& b : unit) {
        x = x * 1103515245u + 12345u;
        b = uint8_t(x >> 23);
    }
    for (size_t at : {0, 3})
        for (size_t n : {size_t(8192), size_t(8192 + 37)})
            EXPECT_EQ(crc32_update(0xFFFFFFFFu, unit.data() + at, n),
                      crc_by_bits(0xFFFFFFFFu, unit.data() + at, n))
                << "at " << at << " length " << n;
}

}  // namespace
}  // namespace zvk
