// The image-file fuzz (imgfuzz.h).
#include "tests/fuzz/imgfuzz.h"

#include <cstdio>
#include <cstring>

#include "platform/ui/image.h"

namespace zvk::fuzz {

namespace {

// Makes image files that start out well formed, damages most of them, and checks what the readers
// answer. ImageGen::make draws a kind and builds the file with bitmap_file or icon_file, which
// both take their pictures from dib; damage then edits the bytes. The only state is the
// generator's r_, so a seed decides the whole case and the order of the draws is part of it.
// check_image_case runs the reader and compares its image with its error.
void put16(std::vector<uint8_t>& b, size_t at, uint32_t v) {
    b[at] = uint8_t(v);
    b[at + 1] = uint8_t(v >> 8);
}
// Writes v low byte first and checks no bounds, so at + 4 must lie within b: 0x12345678 is stored
// as 78 56 34 12.
void put32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
    put16(b, at, v & 0xFFFF);
    put16(b, at + 2, v >> 16);
}

}  // namespace

// Lays out header, colour table, pixel rows and, for an icon, the mask in one zero-filled vector,
// so header fields not written below stay 0.
std::vector<uint8_t> ImageGen::dib(bool core, int bits, int width, int height, bool for_icon) {
    const int colours = bits <= 8 ? 1 << bits : 0;
    const size_t header = core ? 12 : 40, entry = core ? 3 : 4;
    // Rows are padded to whole 32-bit words: 33 pixels of 1 bit give (33 + 31) / 32 * 4 = 8 bytes.
    const size_t stride = (size_t(bits) * size_t(width) + 31) / 32 * 4;
    const size_t mask = for_icon ? (size_t(width) + 31) / 32 * 4 * size_t(height) : 0;
    std::vector<uint8_t> b(header + size_t(colours) * entry + stride * size_t(height) + mask);
    put32(b, 0, uint32_t(header));
    // An icon's header counts the colour rows and the mask rows together, so a side of 16 is
    // written as 32.
    const int h = for_icon ? height * 2 : height;
    if (core) {
        put16(b, 4, uint32_t(width));
        put16(b, 6, uint32_t(h));
        put16(b, 8, 1);
        put16(b, 10, uint32_t(bits));
    } else {
        put32(b, 4, uint32_t(width));
        put32(b, 8, uint32_t(h));
        put16(b, 12, 1);
        put16(b, 14, uint32_t(bits));
    }
    // The standard greys among the colours, the rest random.
    static const uint32_t kGreys[] = {0x000000, 0x808080, 0xC0C0C0, 0xFFFFFF};
    for (int i = 0; i < colours; ++i) {
        const uint32_t rgb = i < 4 ? kGreys[i] : uint32_t(r_.next() & 0xFFFFFF);
        uint8_t* e = &b[header + size_t(i) * entry];
        e[0] = uint8_t(rgb);
        e[1] = uint8_t(rgb >> 8);
        e[2] = uint8_t(rgb >> 16);
    }
    for (size_t i = header + size_t(colours) * entry; i < b.size(); ++i) b[i] = uint8_t(r_.next());
    return b;
}

std::vector<uint8_t> ImageGen::bitmap_file() {
    static const int kBits[] = {1, 4, 8, 24, 32};
    const bool core = r_.chance(20);
    int bits = r_.pick(kBits);
    // Keeps 32 bits for the 40-byte header only.
    if (core && bits == 32) bits = 24;
    std::vector<uint8_t> d = dib(core, bits, r_.range(1, 40), r_.range(1, 40), false);
    // Sized whole before the header is written (appending to a 14-byte
    // vector draws a false bounds warning from the optimiser).
    std::vector<uint8_t> b(14 + d.size());
    std::memcpy(b.data() + 14, d.data(), d.size());
    b[0] = 'B';
    b[1] = 'M';
    const size_t colours = bits <= 8 ? size_t(1) << bits : 0;
    put32(b, 2, uint32_t(14 + d.size()));
    // The pixels start after the file header, the DIB header and the colours: with 4 bits and the
    // long header, 14 + 40 + 16 * 4 = 118.
    put32(b, 10, uint32_t(14 + (core ? 12 : 40) + colours * (core ? 3 : 4)));
    return b;
}

std::vector<uint8_t> ImageGen::icon_file(int type) {
    const int count = r_.range(1, 3);
    std::vector<std::vector<uint8_t>> images;
    std::vector<uint8_t> b(6 + size_t(count) * 16);
    put16(b, 2, uint32_t(type));
    put16(b, 4, uint32_t(count));
    static const int kSides[] = {16, 32, 48};
    static const int kBits[] = {1, 4, 8, 32};
    // The running offset of the next picture: with two entries the first begins at 6 + 2 * 16 =
    // 38. The pictures are appended after the loop in the same order, which keeps these offsets
    // right.
    size_t at = b.size();
    for (int i = 0; i < count; ++i) {
        const int side = r_.pick(kSides);
        std::vector<uint8_t> d = dib(false, r_.pick(kBits), side, side, true);
        const size_t e = 6 + size_t(i) * 16;
        b[e] = uint8_t(side);
        b[e + 1] = uint8_t(side);
        // In a cursor entry these two fields hold the hot spot, which is drawn inside the picture;
        // in an icon entry they are planes and bits.
        put16(b, e + 4, type == 2 ? uint32_t(r_.below(side)) : 1);
        put16(b, e + 6, type == 2 ? uint32_t(r_.below(side)) : 32);
        put32(b, e + 8, uint32_t(d.size()));
        put32(b, e + 12, uint32_t(at));
        at += d.size();
        images.push_back(std::move(d));
    }
    for (const std::vector<uint8_t>& d : images) b.insert(b.end(), d.begin(), d.end());
    return b;
}

void ImageGen::damage(std::vector<uint8_t>& b, ImageCase::Kind kind) {
    const int changes = r_.range(1, 4);
    // Stops once the file is empty, since the draw of at needs a byte to name.
    for (int n = 0; n < changes && !b.empty(); ++n) {
        const size_t at = size_t(r_.below(int(b.size())));
        switch (r_.below(8)) {
        case 0: b.resize(size_t(r_.below(int(b.size())))); break;  // cut short
        case 1: b[at] = uint8_t(r_.next()); break;
        case 2: b[at] = r_.pick({uint8_t(0), uint8_t(1), uint8_t(0x7F), uint8_t(0x80), uint8_t(0xFF)}); break;
        case 3: {
            // A header field set to an edge value: sizes, counts, offsets.
            static const size_t kBitmapFields[] = {2, 10, 14, 18, 22, 26, 28, 30, 34, 46};
            static const size_t kIconFields[] = {2, 4, 6, 7, 8, 10, 12, 14, 18, 22, 26, 30};
            const size_t field = kind == ImageCase::bitmap ? r_.pick(kBitmapFields) : r_.pick(kIconFields);
            static const uint32_t kValues[] = {0, 1, 2, 3, 12, 40, 124, 8191, 8192, 0x7FFF, 0x8000, 0xFFFF,
                                               0x10000, 0x7FFFFFFF, 0x80000000u, 0xFFFFFFFFu};
            if (field + 4 <= b.size()) put32(b, field, r_.pick(kValues));
            break;
        }
        case 4: b.insert(b.end(), size_t(r_.range(1, 64)), uint8_t(r_.next())); break;  // run on
        case 5: b.erase(b.begin() + long(at)); break;
        case 6: {
            const size_t len = std::min(b.size() - at, size_t(r_.range(1, 32)));
            b.insert(b.begin() + long(at), b.begin() + long(at), b.begin() + long(at + len));
            break;
        }
        default:
            for (size_t i = at; i < b.size() && i < at + 8; ++i) b[i] ^= uint8_t(1u << r_.below(8));
            break;
        }
    }
}

ImageCase ImageGen::make() {
    ImageCase c;
    c.kind = static_cast<ImageCase::Kind>(r_.below(3));
    c.bytes = c.kind == ImageCase::bitmap ? bitmap_file() : icon_file(c.kind == ImageCase::icon ? 1 : 2);
    // An undamaged file has at most three pictures, so index 3 asks for an entry that does not
    // exist.
    c.index = r_.chance(50) ? -1 : r_.range(0, 3);
    if (r_.chance(90)) damage(c.bytes, c.kind);
    return c;
}

std::string check_image_case(const ImageCase& c) {
    ui::ImageError error = ui::ImageError::none;
    ui::Image image;
    if (c.kind == ImageCase::bitmap)
        image = ui::read_bitmap(c.bytes, ui::button_grey_remap, &error);
    else
        image = ui::read_icon(c.bytes, c.kind == ImageCase::icon ? 1 : 2, c.index, ui::Size{32, 32}, &error);
    // Refusing a file passes, as long as the reader names an error and hands back no pixels.
    if (image.empty()) {
        if (error == ui::ImageError::none) return "no image and no error";
        if (!image.pixels.empty()) return "an empty image with pixels";
        return "";
    }
    if (error != ui::ImageError::none) return "an image and an error";
    if (image.width > 32767 || image.height > 32767) return "an image larger than the limit";
    if (image.pixels.size() != size_t(image.width) * size_t(image.height)) return "pixels not width times height";
    return "";
}

std::string describe_image_case(const ImageCase& c) {
    // Indexed by ImageCase::Kind, so the order must follow that enum.
    static const char* kKinds[] = {"bitmap", "icon", "cursor"};
    std::string out = kKinds[c.kind];
    out += " index ";
    out += std::to_string(c.index);
    out += ", ";
    out += std::to_string(c.bytes.size());
    out += " bytes:";
    // Room for a blank, two digits and the terminator.
    char hex[4];
    for (size_t i = 0; i < c.bytes.size() && i < 256; ++i) {
        std::snprintf(hex, sizeof hex, " %02x", c.bytes[i]);
        out += hex;
    }
    if (c.bytes.size() > 256) out += " ...";
    return out;
}

}  // namespace zvk::fuzz
