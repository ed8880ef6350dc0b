// Reading bitmap, icon and cursor files: the headers the system's rules
// depend on are checked here, the pixels are decoded by the image library.
#include "platform/ui/image.h"

#include <cstdio>
#include <cstring>
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <memory>

#include "platform/lib_table.h"
#include "platform/ui/control_look.h"

namespace zvk::ui {

namespace {

// The image library, loaded at the first image read: a program that
// reads none does not load it (nor the libraries it needs) at start.
// clang-format off
#define ZVK_PIXBUF_FUNCTIONS(X) \
    X(g_error_free) X(g_object_unref) X(gdk_pixbuf_get_bits_per_sample) \
    X(gdk_pixbuf_get_colorspace) X(gdk_pixbuf_get_has_alpha) X(gdk_pixbuf_get_height) \
    X(gdk_pixbuf_get_n_channels) X(gdk_pixbuf_get_rowstride) X(gdk_pixbuf_get_width) \
    X(gdk_pixbuf_loader_close) X(gdk_pixbuf_loader_get_pixbuf) X(gdk_pixbuf_loader_new_with_type) \
    X(gdk_pixbuf_loader_write) X(gdk_pixbuf_read_pixels)
// clang-format on

struct pixbuf_lib {
    // The same name list declares the members here and looks them up in the loader below, so a
    // function newly called through px() has to be added to that list.
    ZVK_PIXBUF_FUNCTIONS(ZVK_LIB_FUNCTION)
};

// The image functions; null when the library cannot be loaded (the
// first failure is remembered: it is not tried again).
const pixbuf_lib* pixbuf_lib_get() {
    static pixbuf_lib table;
    static const pixbuf_lib* loaded =
        lib_table_load("libgdk_pixbuf-2.0.so.0", table, [](void* lib, pixbuf_lib& t) {
            bool ok = true;
            ZVK_PIXBUF_FUNCTIONS(ZVK_LIB_LOOK_UP)
            return ok;
        });
    return loaded;
}

// The image functions, once decode has made sure they are loaded.
const pixbuf_lib& px() { return *pixbuf_lib_get(); }

// Built byte by byte, so neither the host's byte order nor alignment matters: 28 00 gives 40. The
// caller makes sure the bytes are there; le16 and le32 check nothing.
std::uint32_t le16(const std::uint8_t* p) { return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8; }
std::uint32_t le32(const std::uint8_t* p) { return le16(p) | le16(p + 2) << 16; }
void put16(std::uint8_t* p, std::uint32_t v) {
    p[0] = std::uint8_t(v);
    p[1] = std::uint8_t(v >> 8);
}
void put32(std::uint8_t* p, std::uint32_t v) {
    put16(p, v & 0xFFFF);
    put16(p + 2, v >> 16);
}

// Images larger than this are refused before decoding (a header may claim
// any size; the window layer's coordinates are 16-bit anyway).
constexpr std::int64_t kMaxSide = 32767;
// Caps the area as well as the sides: 4096 x 4096 just fits, 4097 x 4096 is refused although each
// side is far below kMaxSide.
constexpr std::int64_t kMaxPixels = std::int64_t(1) << 24;

// The result is false in every case, so a bool function can end with `return fail(...)`. The error
// pointer may be null when the caller does not want the reason.
bool fail(ImageError* error, ImageError e) {
    if (error) *error = e;
    return false;
}

// Runs only for a loader that was made, so the library is loaded by then and px() has a table to
// return.
struct GObjectUnref {
    void operator()(void* p) const { px().g_object_unref(p); }
};

// The image library decodes a whole file of the type ("bmp", "ico").
bool decode(const std::uint8_t* data, std::size_t size, const char* type, Image* out, ImageError* error) {
    if (!pixbuf_lib_get()) return fail(error, ImageError::malformed);  // no decoder on this host
    GError* err = nullptr;
    // The type is named rather than detected from the data, so bytes of another format fail here
    // or in the write instead of being decoded as something else.
    std::unique_ptr<GdkPixbufLoader, GObjectUnref> loader(px().gdk_pixbuf_loader_new_with_type(type, &err));
    if (!loader) {
        if (err) px().g_error_free(err);
        return fail(error, ImageError::malformed);
    }
    bool ok = px().gdk_pixbuf_loader_write(loader.get(), data, size, &err) != FALSE;
    // The error is freed and set back to null because the close below reports through the same
    // pointer, and GLib wants it null on entry.
    if (err) {
        px().g_error_free(err);
        err = nullptr;
    }
    // The loader is closed in every case; a close that finds the data cut
    // short reports it.
    ok = px().gdk_pixbuf_loader_close(loader.get(), &err) != FALSE && ok;
    if (err) px().g_error_free(err);
    // The pixbuf belongs to the loader and is not released here. The loader therefore has to live
    // until the copy loop below has read the last pixel.
    GdkPixbuf* pixbuf = ok ? px().gdk_pixbuf_loader_get_pixbuf(loader.get()) : nullptr;
    if (pixbuf == nullptr || px().gdk_pixbuf_get_colorspace(pixbuf) != GDK_COLORSPACE_RGB ||
        px().gdk_pixbuf_get_bits_per_sample(pixbuf) != 8)
        return fail(error, ImageError::malformed);
    const int width = px().gdk_pixbuf_get_width(pixbuf), height = px().gdk_pixbuf_get_height(pixbuf);
    const int channels = px().gdk_pixbuf_get_n_channels(pixbuf),
              stride = px().gdk_pixbuf_get_rowstride(pixbuf);
    const bool alpha = px().gdk_pixbuf_get_has_alpha(pixbuf) != FALSE;
    // The loop below reads p[0] to p[2], and p[3] with alpha, so fewer channels than that would
    // read into the next pixel or past the row.
    if (width <= 0 || height <= 0 || channels < (alpha ? 4 : 3)) return fail(error, ImageError::malformed);
    const guchar* pixels = px().gdk_pixbuf_read_pixels(pixbuf);
    // `out` is first touched here, after the last check, so a failed decode leaves it as it was.
    out->width = width;
    out->height = height;
    out->pixels.assign(std::size_t(width) * std::size_t(height), 0);
    for (int y = 0; y < height; ++y) {
        // Rows are found by the stride, not by width times channels, since a row may end in
        // padding: 5 pixels of 3 channels take 15 bytes, but the stride may be 16.
        const guchar* row = pixels + std::size_t(y) * std::size_t(stride);
        for (int x = 0; x < width; ++x) {
            const guchar* p = row + std::size_t(x) * std::size_t(channels);
            // Pixels without alpha become opaque: red 12, green 34, blue 56 (hex) is stored as
            // 0xFF123456.
            const std::uint32_t a = alpha ? p[3] : 0xFF;
            out->pixels[std::size_t(y) * std::size_t(width) + std::size_t(x)] =
                a << 24 | std::uint32_t(p[0]) << 16 | std::uint32_t(p[1]) << 8 | p[2];
        }
    }
    if (error) *error = ImageError::none;
    return true;
}

std::uint32_t rgb_of(Colour c) { return std::uint32_t(c.r) << 16 | std::uint32_t(c.g) << 8 | c.b; }

}  // namespace

// A negative side is kept in the image but counts as 0 for the pixels, so the vector stays empty
// and empty() is true.
Image Image::filled(int width, int height, std::uint32_t argb) {
    Image i;
    i.width = width;
    i.height = height;
    i.pixels.assign(std::size_t(std::max(width, 0)) * std::size_t(std::max(height, 0)), argb);
    return i;
}

const char* image_error_text(ImageError e) {
    switch (e) {
    case ImageError::none: return "no error";
    case ImageError::missing: return "the file cannot be read";
    case ImageError::malformed: return "not an image of that kind";
    case ImageError::truncated: return "the file is cut short";
    case ImageError::no_entry: return "no such image in the file";
    }
    // Reached only by a value outside the enumeration. The switch has no default, so a compiler
    // can warn about an enumerator added without a text.
    return "?";
}

// Table bytes 80 40 20 reach the map as 0x204080, and its answer goes back in the same blue,
// green, red order. The caller guarantees count * entry_size bytes and a map that is not empty,
// since calling an empty std::function throws.
void remap_colour_table(std::uint8_t* table, std::size_t count, int entry_size, const ColourMap& map) {
    for (std::size_t i = 0; i < count; ++i) {
        std::uint8_t* e = table + i * std::size_t(entry_size);
        const std::uint32_t rgb = std::uint32_t(e[2]) << 16 | std::uint32_t(e[1]) << 8 | e[0];
        const std::uint32_t to = map(rgb);
        e[0] = std::uint8_t(to);
        e[1] = std::uint8_t(to >> 8);
        e[2] = std::uint8_t(to >> 16);
    }
}

// Only exact matches are replaced; a near grey such as 0x808081 passes through. Bits above the low
// 24 are dropped before comparing and are never returned.
std::uint32_t button_grey_remap(std::uint32_t rgb) {
    switch (rgb & 0xFFFFFF) {
    case 0x000000: return rgb_of(look::kText);
    case 0x808080: return rgb_of(look::kShadow);
    case 0xC0C0C0: return rgb_of(look::kFace);
    case 0xFFFFFF: return rgb_of(look::kHighlight);
    default: return rgb & 0xFFFFFF;
    }
}

bool read_file_bytes(const std::string& path, std::vector<std::uint8_t>* bytes, std::size_t limit) {
    bytes->clear();
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr) return false;
    std::uint8_t chunk[65536];
    bool ok = true;
    for (;;) {
        const std::size_t n = std::fread(chunk, 1, sizeof chunk, f);
        bytes->insert(bytes->end(), chunk, chunk + n);
        // Checked after each chunk, so at most one chunk beyond the limit is held in memory. A
        // file of exactly `limit` bytes passes, one byte more fails. On failure `bytes` keeps what
        // was read so far.
        if (bytes->size() > limit) {
            ok = false;
            break;
        }
        // A short read means the end or an error, and ferror tells which. A file whose size is a
        // multiple of 65536 ends with a read of 0 bytes.
        if (n < sizeof chunk) {
            ok = std::ferror(f) == 0;
            break;
        }
    }
    std::fclose(f);
    return ok;
}

namespace {

// The fields of a bitmap's headers that the rules use.
struct BitmapHeader {
    std::uint32_t info_size = 0;  // 12, or 40 to 124
    // 64 bits wide, so that negating the lowest 32-bit height and multiplying the two sides cannot
    // overflow.
    std::int64_t width = 0, height = 0;
    std::uint32_t bit_count = 0;
    std::uint32_t compression = 0;
    std::size_t colours = 0;      // entries in the colour table
    std::size_t table_at = 0;     // where the table starts (file offset)
    int entry_size = 4;
};

// Reads the headers of a BMP file's bytes (the file header first).
bool bitmap_header(const std::vector<std::uint8_t>& b, BitmapHeader* h, ImageError* error) {
    // The header's size field ends at byte 18, so nothing can be read from less. A short file
    // counts as cut short if it at least begins with "BM", otherwise as some other kind of file.
    if (b.size() < 18) return fail(error, b.size() >= 2 && b[0] == 'B' && b[1] == 'M' ? ImageError::truncated
                                                                                         : ImageError::malformed);
    if (b[0] != 'B' || b[1] != 'M') return fail(error, ImageError::malformed);
    h->info_size = le32(&b[14]);
    if (h->info_size != 12 && (h->info_size < 40 || h->info_size > 124)) return fail(error, ImageError::malformed);
    if (b.size() < 14 + std::size_t(h->info_size)) return fail(error, ImageError::truncated);
    const std::uint8_t* i = &b[14];
    // The 12-byte header has unsigned 16-bit sides and neither a compression nor a colour count
    // field, so those two stay 0 and the table entries take 3 bytes.
    if (h->info_size == 12) {
        h->width = le16(i + 4);
        h->height = le16(i + 6);
        h->bit_count = le16(i + 10);
        h->entry_size = 3;
    } else {
        h->width = std::int32_t(le32(i + 4));
        h->height = std::int32_t(le32(i + 8));
        h->bit_count = le16(i + 14);
        h->compression = le32(i + 16);
        h->colours = le32(i + 32);
    }
    if (h->height < 0) h->height = -h->height;  // rows from the top
    if (h->width <= 0 || h->height <= 0 || h->width > kMaxSide || h->height > kMaxSide ||
        h->width * h->height > kMaxPixels)
        return fail(error, ImageError::malformed);
    // A count of 0 stands for the full table of the depth: 2, 16 or 256 entries for 1, 4 or 8
    // bits. Other depths then have no table.
    if (h->colours == 0) h->colours = h->bit_count == 1 ? 2 : h->bit_count == 4 ? 16 : h->bit_count == 8 ? 256 : 0;
    if (h->colours > 8191) return fail(error, ImageError::malformed);
    // Without masks, the table after a 40-byte header starts at 14 + 40 = 54; with three 4-byte
    // masks (compression 3) it starts at 66.
    h->table_at = 14 + std::size_t(h->info_size);
    // A 40-byte header with bit-field masks has them before the table.
    if (h->info_size == 40 && (h->compression == 3 || h->compression == 6))
        h->table_at += h->compression == 3 ? 12 : 16;
    if (b.size() < h->table_at + h->colours * std::size_t(h->entry_size)) return fail(error, ImageError::truncated);
    // Uncompressed rows must all be there.
    if (h->compression == 0 || h->compression == 3) {
        // Rows are padded to 4 bytes: 5 pixels of 24 bits are 120 bits, (120 + 31) / 32 * 4 = 16
        // bytes.
        const std::uint64_t stride = (std::uint64_t(h->bit_count) * std::uint64_t(h->width) + 31) / 32 * 4;
        const std::uint64_t bits_at = le32(&b[10]);
        // The offset is compared first, so the subtraction cannot wrap below zero.
        if (bits_at > b.size() || stride * std::uint64_t(h->height) > b.size() - bits_at)
            return fail(error, ImageError::truncated);
    }
    return true;
}

}  // namespace

Image read_bitmap(const std::vector<std::uint8_t>& bytes, const ColourMap& map, ImageError* error) {
    BitmapHeader h;
    if (!bitmap_header(bytes, &h, error)) return {};
    Image out;
    // The map changes the table in a copy, because the caller's bytes are const. It has to happen
    // before decoding: the decoded image holds final colours and no longer knows table entries. A
    // bitmap without a table is decoded unmapped.
    if (map && h.colours > 0) {
        std::vector<std::uint8_t> copy(bytes);
        remap_colour_table(&copy[h.table_at], h.colours, h.entry_size, map);
        if (!decode(copy.data(), copy.size(), "bmp", &out, error)) return {};
    } else if (!decode(bytes.data(), bytes.size(), "bmp", &out, error)) {
        return {};
    }
    return out;
}

Image read_bitmap_file(const std::string& path, const ColourMap& map, ImageError* error) {
    std::vector<std::uint8_t> bytes;
    if (!read_file_bytes(path, &bytes)) {
        fail(error, ImageError::missing);
        return {};
    }
    return read_bitmap(bytes, map, error);
}

// The whole file is read and passes the same checks as read_bitmap's header, so a file with
// missing rows gives false, and `size` is then left unset. The height is positive for top-down
// bitmaps too.
bool bitmap_file_size(const std::string& path, Size* size) {
    std::vector<std::uint8_t> bytes;
    BitmapHeader h;
    if (!read_file_bytes(path, &bytes) || !bitmap_header(bytes, &h, nullptr)) return false;
    *size = Size{std::int32_t(h.width), std::int32_t(h.height)};
    return true;
}

// Picks one directory entry, checks its range against the file, wraps it as an icon file of its
// own and has that decoded. An empty image means failure, with the reason in `error`.
Image read_icon(const std::vector<std::uint8_t>& b, int type, int index, Size wanted, ImageError* error) {
    if (b.size() < 6) {
        fail(error, ImageError::truncated);
        return {};
    }
    const std::uint32_t count = le16(&b[4]);
    // The file starts with three 16-bit fields: a zero, the type (1 icon, 2 cursor) and the number
    // of entries.
    if (le16(&b[0]) != 0 || le16(&b[2]) != std::uint32_t(type) || count == 0) {
        fail(error, ImageError::malformed);
        return {};
    }
    // The directory of 16 bytes per entry must be complete before an entry is looked at; both ways
    // of choosing below rely on it.
    if (b.size() < 6 + std::size_t(count) * 16) {
        fail(error, ImageError::truncated);
        return {};
    }
    // A directory side is one byte, so 256 is written as 0.
    auto side = [](std::uint8_t v) { return v == 0 ? 256 : int(v); };
    std::int64_t chosen = -1;
    if (index >= 0) {
        if (std::uint32_t(index) < count) chosen = index;
    } else {
        // The first entry of the wanted size wins; later ones of the same size, with other depths
        // for instance, are not considered.
        for (std::uint32_t i = 0; i < count && chosen < 0; ++i) {
            const std::uint8_t* e = &b[6 + i * 16];
            if (side(e[0]) == wanted.cx && side(e[1]) == wanted.cy) chosen = i;
        }
        if (chosen < 0 && type == 1) chosen = 0;
    }
    if (chosen < 0) {
        fail(error, ImageError::no_entry);
        return {};
    }
    const std::uint8_t* e = &b[6 + std::size_t(chosen) * 16];
    const std::uint64_t bytes = le32(e + 8), offset = le32(e + 12);
    // The data may not overlap the directory: with 2 entries it starts at 6 + 32 = 38 at the
    // earliest.
    if (bytes == 0 || offset < 6 + std::uint64_t(count) * 16) {
        fail(error, ImageError::malformed);
        return {};
    }
    if (offset > b.size() || bytes > b.size() - offset) {
        fail(error, ImageError::truncated);
        return {};
    }
    // The entry alone, as a file of one icon, for the image library.
    std::vector<std::uint8_t> one(22 + bytes);
    // The new file has a 6-byte header and one 16-byte entry, so its data starts at 22. A cursor
    // is written as type 1 too, since the decoder is asked for an "ico".
    put16(&one[0], 0);
    put16(&one[2], 1);
    put16(&one[4], 1);
    std::memcpy(&one[6], e, 16);
    put16(&one[6 + 4], 1);   // planes (a cursor's hot spot x)
    put16(&one[6 + 6], 32);  // bit count (a cursor's hot spot y)
    put32(&one[6 + 12], 22);
    std::memcpy(&one[22], &b[offset], bytes);
    // The entry's own header (a bitmap's, or a PNG's) gives the size.
    if (bytes >= 40 && le32(&b[offset]) == 40) {
        // The stored height covers the colour rows and the mask rows together, so a 32 x 32 icon
        // says 64. That is why the height may reach 512 while the width stops at 256.
        const std::int64_t w = std::int32_t(le32(&b[offset + 4])), h = std::int32_t(le32(&b[offset + 8]));
        if (w <= 0 || h <= 0 || w > 256 || h > 512) {
            fail(error, ImageError::malformed);
            return {};
        }
    }
    Image out;
    if (!decode(one.data(), one.size(), "ico", &out, error)) return {};
    // Read from the entry in the original bytes, because the copy in `one` had these two fields
    // overwritten with planes and bit count.
    if (type == 2) out.hot_spot = Point{std::int32_t(le16(e + 4)), std::int32_t(le16(e + 6))};
    return out;
}

Image read_icon_file(const std::string& path, int type, int index, Size wanted, ImageError* error) {
    std::vector<std::uint8_t> bytes;
    if (!read_file_bytes(path, &bytes)) {
        fail(error, ImageError::missing);
        return {};
    }
    return read_icon(bytes, type, index, wanted, error);
}

}  // namespace zvk::ui
