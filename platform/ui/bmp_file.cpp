// Bitmap files written from images.
#include "platform/ui/bmp_file.h"

#include <array>
#include <cstdio>
#include <unordered_map>

namespace zvk::ui {

namespace {

// Turns an image into the bytes of an uncompressed Windows bitmap and stores them on disk.
// encode_bitmap builds the whole file in one zero-filled vector: header fields through the
// little-endian writers, then the colour table, then the rows. Below 24 bits each pixel becomes
// the index of its nearest colour in the same table that goes into the file, so indices and table
// agree. write_bitmap_file takes an empty vector as failure. The little-endian writers do not grow
// the vector, so it must have its full size before they run.
void put16(std::vector<std::uint8_t>& out, std::size_t at, std::uint32_t v) {
    out[at] = std::uint8_t(v);
    out[at + 1] = std::uint8_t(v >> 8);
}
void put32(std::vector<std::uint8_t>& out, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out[at + std::size_t(i)] = std::uint8_t(v >> (8 * i));
}

constexpr std::array<std::uint32_t, 2> kMono = {0x000000, 0xFFFFFF};

constexpr std::array<std::uint32_t, 16> kSixteen = {
    0x000000, 0x800000, 0x008000, 0x808000, 0x000080, 0x800080, 0x008080, 0xC0C0C0,
    0x808080, 0xFF0000, 0x00FF00, 0xFFFF00, 0x0000FF, 0xFF00FF, 0x00FFFF, 0xFFFFFF,
};

// The slots add up to 256: 10 fixed colours, 6 * 6 * 6 = 216 cube colours, 20 greys, and 10 fixed
// colours from 246 on. Some colours occur twice: pure red is at 190 in the cube and at 249 among
// the last ten, and nearest() answers 190.
constexpr std::array<std::uint32_t, 256> make_palette() {
    std::array<std::uint32_t, 256> p{};
    constexpr std::uint32_t first[10] = {0x000000, 0x800000, 0x008000, 0x808000, 0x000080,
                                         0x800080, 0x008080, 0xC0C0C0, 0xC0DCC0, 0xA6CAF0};
    constexpr std::uint32_t last[10] = {0xFFFBF0, 0xA0A0A4, 0x808080, 0xFF0000, 0x00FF00,
                                        0xFFFF00, 0x0000FF, 0xFF00FF, 0x00FFFF, 0xFFFFFF};
    for (int i = 0; i < 10; ++i) {
        p[std::size_t(i)] = first[i];
        p[std::size_t(246 + i)] = last[i];
    }
    // The cube: six levels of red, green and blue.
    std::size_t at = 10;
    for (std::uint32_t r = 0; r < 6; ++r)
        for (std::uint32_t g = 0; g < 6; ++g)
            for (std::uint32_t b = 0; b < 6; ++b) p[at++] = (r * 51) << 16 | (g * 51) << 8 | b * 51;
    // Twenty greys between the cube's levels.
    for (std::uint32_t i = 0; i < 20; ++i) {
        // Runs from 8 to 236 in steps of 12, which meets none of the cube's own greys (multiples
        // of 51).
        const std::uint32_t v = 8 + i * 12;
        p[at++] = v << 16 | v << 8 | v;
    }
    return p;
}

constexpr std::array<std::uint32_t, 256> kPalette = make_palette();

// The index of the table's colour nearest to `rgb` (the first of equals).
std::uint32_t nearest(std::span<const std::uint32_t> table, std::uint32_t rgb) {
    auto part = [](std::uint32_t c, int shift) { return int((c >> shift) & 0xFF); };
    std::uint32_t best = 0;
    // Negative means no entry has been compared yet, so the first one is taken whatever its
    // distance.
    long best_distance = -1;
    for (std::size_t i = 0; i < table.size(); ++i) {
        const int dr = part(table[i], 16) - part(rgb, 16), dg = part(table[i], 8) - part(rgb, 8),
                  db = part(table[i], 0) - part(rgb, 0);
        // Squared distance, at most 3 * 255 * 255 = 195075. With the two-colour table 0x808080 is
        // 49152 from black and 48387 from white, so it becomes white.
        const long d = long(dr) * dr + long(dg) * dg + long(db) * db;
        if (best_distance < 0 || d < best_distance) {
            best = std::uint32_t(i);
            best_distance = d;
            if (d == 0) break;
        }
    }
    return best;
}

}  // namespace

int bitmap_file_depth(int display_bits) {
    if (display_bits <= 1) return 1;
    if (display_bits <= 4) return 4;
    if (display_bits <= 8) return 8;
    return 24;
}

// The spans point at constants that last as long as the program, so callers may keep them. The
// empty span for other depths makes the table take no room in encode_bitmap.
std::span<const std::uint32_t> bitmap_colour_table(int bits) {
    switch (bits) {
    case 1: return kMono;
    case 4: return kSixteen;
    case 8: return kPalette;
    default: return {};
    }
}

std::vector<std::uint8_t> encode_bitmap(const Image& image, int bits) {
    std::vector<std::uint8_t> out;
    if (bits != 1 && bits != 4 && bits != 8 && bits != 24) return out;
    if (image.empty() || image.pixels.size() < std::size_t(image.width) * std::size_t(image.height)) return out;
    const std::span<const std::uint32_t> table = bitmap_colour_table(bits);
    // Rounds the row's bits up to whole 32-bit units: 3 pixels of 24 bits are 72 bits, giving 12
    // bytes, 3 of them padding.
    const std::size_t row = (std::size_t(image.width) * std::size_t(bits) + 31) / 32 * 4;
    const std::size_t pixels = row * std::size_t(image.height);
    // 54 is both headers together; each table entry takes 4 bytes, so the pixels start at 62, 118,
    // 1078 or 54 for 1, 4, 8 or 24 bits.
    const std::size_t start = 54 + 4 * table.size();
    if (pixels > 0x7FFFFFFFu - start) return out;
    // The zeros matter: header fields not set below, the fourth byte of each table entry and the
    // row padding stay 0, and the 1 and 4 bit cases only OR into their bytes.
    out.assign(start + pixels, 0);
    out[0] = 'B';
    out[1] = 'M';
    put32(out, 2, std::uint32_t(start + pixels));  // file size
    put32(out, 10, std::uint32_t(start));          // offset of the pixels
    put32(out, 14, 40);                            // header size
    put32(out, 18, std::uint32_t(image.width));
    put32(out, 22, std::uint32_t(image.height));  // positive: bottom-up
    put16(out, 26, 1);                            // planes
    put16(out, 28, std::uint32_t(bits));          // bits per pixel
    put32(out, 34, std::uint32_t(pixels));        // image size
    for (std::size_t i = 0; i < table.size(); ++i) {
        std::uint8_t* q = out.data() + 54 + 4 * i;  // blue, green, red, 0
        q[0] = std::uint8_t(table[i]);
        q[1] = std::uint8_t(table[i] >> 8);
        q[2] = std::uint8_t(table[i] >> 16);
    }
    // Remembers the index found for each colour, so the table is searched once per distinct colour
    // and not once per pixel.
    std::unordered_map<std::uint32_t, std::uint32_t> indices;
    auto index_of = [&](std::uint32_t rgb) {
        auto [it, fresh] = indices.try_emplace(rgb, 0);
        if (fresh) it->second = nearest(table, rgb);
        return it->second;
    };
    for (int y = 0; y < image.height; ++y) {
        // The image's top row goes last in the file: with height 3, y = 0 is written to row 2.
        std::uint8_t* dst = out.data() + start + std::size_t(image.height - 1 - y) * row;
        for (int x = 0; x < image.width; ++x) {
            const std::uint32_t p = image.at(x, y) & 0xFFFFFF;
            const std::size_t at = std::size_t(x);
            switch (bits) {
            case 24:
                dst[3 * at] = std::uint8_t(p);            // blue
                dst[3 * at + 1] = std::uint8_t(p >> 8);   // green
                dst[3 * at + 2] = std::uint8_t(p >> 16);  // red
                break;
            case 8: dst[at] = std::uint8_t(index_of(p)); break;
            // The left pixel of a pair takes the high four bits: x = 5 goes to the low half of
            // byte 2.
            case 4: dst[at / 2] |= std::uint8_t(index_of(p) << (at % 2 == 0 ? 4 : 0)); break;
            // The leftmost pixel is the highest bit: x = 10 sets bit 5 of byte 1.
            default: dst[at / 8] |= std::uint8_t(index_of(p) << (7 - at % 8)); break;
            }
        }
    }
    return out;
}

bool write_bitmap_file(const std::string& path, const Image& image, int bits) {
    const std::vector<std::uint8_t> bytes = encode_bitmap(image, bits);
    // Tested before the file is opened, so an image that cannot be encoded leaves an existing file
    // untouched.
    if (bytes.empty()) return false;
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) return false;
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // Buffered bytes may reach the disk only on closing, so a failed close counts as a failed
    // write too.
    const bool closed = std::fclose(f) == 0;
    if (!ok || !closed) {
        std::remove(path.c_str());
        return false;
    }
    return true;
}

}  // namespace zvk::ui
