// Reading the size of a gadget's image file.
#include "mwapi/gadgets/gadget_images.h"

#include <cstdint>
#include <fstream>

#include "mwapi/windows/window_images.h"

namespace zvk::mw {

namespace {

// The little-endian numbers of a header.
std::int32_t le32(const unsigned char* b) { return std::int32_t(b[0] | b[1] << 8 | b[2] << 16 | std::uint32_t(b[3]) << 24); }
int le16(const unsigned char* b) { return b[0] | b[1] << 8; }

bool bitmap_size(const std::string& path, int* width, int* height) {
    std::ifstream f(path, std::ios::binary);
    unsigned char b[26];
    if (!f.read(reinterpret_cast<char*>(b), sizeof b) || b[0] != 'B' || b[1] != 'M') return false;
    if (le32(b + 14) == 12) {
        *width = le16(b + 18);
        *height = le16(b + 20);
    } else {
        *width = le32(b + 18);
        const std::int32_t h = le32(b + 22);
        // A top-down bitmap gives its height negative.
        *height = h < 0 && h != INT32_MIN ? -h : h;
    }
    return *width > 0 && *height > 0;
}

bool icon_size(const std::string& path, int* width, int* height) {
    if (!icon_file_readable(path, 1)) return false;
    std::ifstream f(path, std::ios::binary);
    unsigned char b[8];
    if (!f.read(reinterpret_cast<char*>(b), sizeof b)) return false;
    // The first entry of the directory; 0 stands for 256.
    *width = b[6] == 0 ? 256 : b[6];
    *height = b[7] == 0 ? 256 : b[7];
    return true;
}

}  // namespace

bool GadgetImageSize(const ImageSource& source, int* width, int* height) {
    if ((source.kind & ImageSource::kFile) == 0 || source.name.empty()) return false;
    switch (source.image_kind()) {
    case ImageSource::kBitmap: return bitmap_size(source.name, width, height);
    case ImageSource::kIcon: return icon_size(source.name, width, height);
    default: return false;
    }
}

}  // namespace zvk::mw
