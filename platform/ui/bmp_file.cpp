// Bitmap files written from images.
#include "platform/ui/bmp_file.h"

#include <cstdio>

namespace zvk::ui {

namespace {

void put16(std::vector<std::uint8_t>& out, std::size_t at, std::uint32_t v) {
    out[at] = std::uint8_t(v);
    out[at + 1] = std::uint8_t(v >> 8);
}
void put32(std::vector<std::uint8_t>& out, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out[at + std::size_t(i)] = std::uint8_t(v >> (8 * i));
}

}  // namespace

std::vector<std::uint8_t> encode_bitmap(const Image& image) {
    std::vector<std::uint8_t> out;
    if (image.empty() || image.pixels.size() < std::size_t(image.width) * std::size_t(image.height)) return out;
    const std::size_t row = (std::size_t(image.width) * 3 + 3) / 4 * 4;
    const std::size_t pixels = row * std::size_t(image.height);
    if (pixels > 0x7FFFFFFFu - 54) return out;
    out.assign(54 + pixels, 0);
    out[0] = 'B';
    out[1] = 'M';
    put32(out, 2, std::uint32_t(54 + pixels));  // file size
    put32(out, 10, 54);                         // offset of the pixels
    put32(out, 14, 40);                         // header size
    put32(out, 18, std::uint32_t(image.width));
    put32(out, 22, std::uint32_t(image.height));  // positive: bottom-up
    put16(out, 26, 1);                            // planes
    put16(out, 28, 24);                           // bits per pixel
    put32(out, 34, std::uint32_t(pixels));        // image size
    for (int y = 0; y < image.height; ++y) {
        std::uint8_t* dst = out.data() + 54 + std::size_t(image.height - 1 - y) * row;
        for (int x = 0; x < image.width; ++x) {
            const std::uint32_t p = image.at(x, y);
            dst[3 * x] = std::uint8_t(p);             // blue
            dst[3 * x + 1] = std::uint8_t(p >> 8);    // green
            dst[3 * x + 2] = std::uint8_t(p >> 16);   // red
        }
    }
    return out;
}

bool write_bitmap_file(const std::string& path, const Image& image) {
    const std::vector<std::uint8_t> bytes = encode_bitmap(image);
    if (bytes.empty()) return false;
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) return false;
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    const bool closed = std::fclose(f) == 0;
    if (!ok || !closed) {
        std::remove(path.c_str());
        return false;
    }
    return true;
}

}  // namespace zvk::ui
