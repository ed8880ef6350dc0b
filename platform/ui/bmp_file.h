// Writing an image as a bitmap file: 24 bits per pixel, no colour table,
// rows bottom-up and padded to four bytes, the 14-byte file header and the
// 40-byte information header in little-endian order.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/ui/image.h"

namespace zvk::ui {

// The file's bytes (empty for an empty image).
std::vector<std::uint8_t> encode_bitmap(const Image& image);
// Creates or truncates the file; false (and no file left) when it cannot
// be written.
bool write_bitmap_file(const std::string& path, const Image& image);

}  // namespace zvk::ui
