// Reading the size of a gadget's image file.
#include "mwapi/gadgets/gadget_images.h"

#include <cstdint>
#include <fstream>

#include "mwapi/windows/window_images.h"

namespace zvk::mw {

namespace {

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
    case ImageSource::kBitmap: return bitmap_file_size(source.name, width, height);
    case ImageSource::kIcon: return icon_size(source.name, width, height);
    default: return false;
    }
}

}  // namespace zvk::mw
