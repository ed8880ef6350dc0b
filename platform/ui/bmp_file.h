// Writing an image as a bitmap file: 1, 4, 8 or 24 bits per pixel (the
// smaller depths with their colour table and each pixel the nearest
// colour of it), rows bottom-up and padded to four bytes, the 14-byte file
// header and the 40-byte information header in little-endian order.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "platform/ui/image.h"

namespace zvk::ui {

// The depth a bitmap file takes from a display of `display_bits` bits per
// pixel: 1 for 1, 4 up to 4, 8 up to 8 and 24 above.
int bitmap_file_depth(int display_bits);
// The colour table of a depth (0x00RRGGBB each): black and white for 1
// bit, the sixteen standard colours for 4, the system palette of a display
// of 256 colours for 8 (the twenty fixed colours at both ends, a colour
// cube of six levels a primary and greys between); none for 24.
std::span<const std::uint32_t> bitmap_colour_table(int bits);
// The file's bytes (empty for an empty image or a depth other than 1, 4, 8
// or 24).
std::vector<std::uint8_t> encode_bitmap(const Image& image, int bits = 24);
// Creates or truncates the file; false (and no file left) when it cannot
// be written.
bool write_bitmap_file(const std::string& path, const Image& image, int bits = 24);

}  // namespace zvk::ui
