// Image files as bytes, for tests: a bitmap of one colour, and icon and
// cursor files of one-coloured entries.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

namespace zvk::testimg {

using Bytes = std::vector<std::uint8_t>;

inline void put16(Bytes& b, std::size_t at, std::uint32_t v) {
    b[at] = std::uint8_t(v);
    b[at + 1] = std::uint8_t(v >> 8);
}
inline void put32(Bytes& b, std::size_t at, std::uint32_t v) {
    put16(b, at, v & 0xFFFF);
    put16(b, at + 2, v >> 16);
}

// A 24-bit bitmap of one colour.
inline Bytes bmp24(int width, int height, std::uint32_t rgb) {
    const std::size_t stride = (std::size_t(width) * 3 + 3) / 4 * 4;
    Bytes b(54 + stride * std::size_t(height));
    b[0] = 'B';
    b[1] = 'M';
    put32(b, 2, std::uint32_t(b.size()));
    put32(b, 10, 54);
    put32(b, 14, 40);
    put32(b, 18, std::uint32_t(width));
    put32(b, 22, std::uint32_t(height));
    put16(b, 26, 1);
    put16(b, 28, 24);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            std::uint8_t* p = &b[54 + std::size_t(y) * stride + std::size_t(x) * 3];
            p[0] = std::uint8_t(rgb);
            p[1] = std::uint8_t(rgb >> 8);
            p[2] = std::uint8_t(rgb >> 16);
        }
    return b;
}

// An icon (type 1) or cursor (type 2) file of 32-bit entries, each of
// one colour, opaque; a cursor's hot spot is (side / 4, side / 2).
inline Bytes icon_file(int type, const std::vector<std::pair<int, std::uint32_t>>& entries) {
    Bytes b(6 + entries.size() * 16);
    put16(b, 2, std::uint32_t(type));
    put16(b, 4, std::uint32_t(entries.size()));
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const int side = entries[i].first;
        const std::size_t mask = std::size_t((side + 31) / 32 * 4 * side);
        Bytes d(40 + std::size_t(side * side * 4) + mask);
        put32(d, 0, 40);
        put32(d, 4, std::uint32_t(side));
        put32(d, 8, std::uint32_t(side * 2));
        put16(d, 12, 1);
        put16(d, 14, 32);
        for (int p = 0; p < side * side; ++p) put32(d, 40 + std::size_t(p) * 4, 0xFF000000u | entries[i].second);
        const std::size_t e = 6 + i * 16;
        b[e] = std::uint8_t(side);
        b[e + 1] = std::uint8_t(side);
        put16(b, e + 4, type == 2 ? std::uint32_t(side / 4) : 1);
        put16(b, e + 6, type == 2 ? std::uint32_t(side / 2) : 32);
        put32(b, e + 8, std::uint32_t(d.size()));
        put32(b, e + 12, std::uint32_t(b.size()));
        b.insert(b.end(), d.begin(), d.end());
    }
    return b;
}

}  // namespace zvk::testimg
