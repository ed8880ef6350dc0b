// Images in memory and the image files the window layer reads: bitmaps
// (BMP), icons (ICO) and cursors (CUR).  Files are decoded by one image
// library; only the few header fields the system's rules depend on (the
// colour table of a bitmap, the directory of an icon or cursor file) are
// read here, each checked against the file's size first.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/draw.h"
#include "platform/ui/ui_types.h"

namespace zvk::ui {

// Pixels 0xAARRGGBB (alpha not premultiplied), rows from the top.
struct Image {
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::vector<std::uint32_t> pixels;
    Point hot_spot;  // a cursor's

    bool empty() const { return width <= 0 || height <= 0; }
    std::uint32_t at(int x, int y) const { return pixels[std::size_t(y) * std::size_t(width) + std::size_t(x)]; }
    static Image filled(int width, int height, std::uint32_t argb);
};

// A decoded image as the windows and controls that show it hold it: the
// one copy the graphic cache read, kept alive while anything shows it.
// Null stands for no picture.
using SharedImage = std::shared_ptr<const Image>;

// Why a file gave no image.
enum class ImageError {
    none,
    missing,    // the file cannot be opened
    malformed,  // not such a file, or a field out of its range
    truncated,  // shorter than its headers say
    no_entry,   // an icon or cursor file without the entry asked for
};
const char* image_error_text(ImageError e);

// A colour-table entry's replacement: 0x00RRGGBB in, 0x00RRGGBB out.
using ColourMap = std::function<std::uint32_t(std::uint32_t rgb)>;

// Rewrites a bitmap's colour table in place: `entry_size` 4 (blue, green,
// red, reserved) or 3 (blue, green, red); the reserved byte is kept.
void remap_colour_table(std::uint8_t* table, std::size_t count, int entry_size, const ColourMap& map);

// The standard button greys to the layer's current button colours
// (control_look.h): black to the text colour, dark grey (128) to the
// shadow, light grey (192) to the face, white to the highlight.
std::uint32_t button_grey_remap(std::uint32_t rgb);

// A BMP file ("BM", a 12-byte or 40- to 124-byte header, at most 8191
// colours) from bytes or a file; `map`, when given, rewrites its colour
// table before the pixels are decoded.
Image read_bitmap(const std::vector<std::uint8_t>& bytes, const ColourMap& map, ImageError* error);
Image read_bitmap_file(const std::string& path, const ColourMap& map, ImageError* error);
// A bitmap file's width and height from its header alone.
bool bitmap_file_size(const std::string& path, Size* size);

// An icon (type 1) or cursor (type 2) file: its entry `index`, or with
// index < 0 the entry of `wanted` size (an icon falls back to its first
// entry; a cursor has none without that size).  A cursor's hot spot comes
// from its entry.
Image read_icon(const std::vector<std::uint8_t>& bytes, int type, int index, Size wanted, ImageError* error);
Image read_icon_file(const std::string& path, int type, int index, Size wanted, ImageError* error);

// A file's bytes (at most `limit`); false when it cannot be read.
bool read_file_bytes(const std::string& path, std::vector<std::uint8_t>* bytes, std::size_t limit = 64u << 20);

}  // namespace zvk::ui
