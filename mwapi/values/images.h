// Image references: a file or a module resource, or a stock image, as
// ICON, PTYPE, RESOURCE, MARKER, the images of toolbars, choices and
// drawing commands name them; and the button's ZIMAGE placement and the
// generic box's DRAWTYPE.  File names are host paths used as given.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "mwapi/values/status.h"

namespace zvk::mw {

struct ImageSource {
    enum : uint16_t {
        kBitmap = 1,
        kCursor = 2,
        kIcon = 4,
        kMetafile = 8,
        kPicture = 16,
        kKindMask = 31,
        kInModule = 4096,  // an icon held in a program or library file
        kFile = 8192,      // "F"; clear for a resource ("R")
        kStock = 16384,    // a stock image; bits 256-2048 its number
    };
    static constexpr uint16_t kNoIndex = 65535;

    uint16_t kind = 0;
    uint16_t index = kNoIndex;
    std::string name;  // the file, or the resource's module (may be empty)

    uint16_t image_kind() const { return kind & kKindMask; }
    bool is_stock() const { return (kind & kStock) != 0; }
    int stock_number() const { return (kind >> 8) & 15; }
};

// Which kind of image an attribute wants: 'I' icons, 'C' cursors, 'B'
// bitmaps, 'P' pictures.
//
// "F,name[,index]" or "R,module,id[,type]".  A name that does not begin
// with "/" is taken relative to `base_dir` (the directory the icon library
// was loaded from; nothing is put in front when it is empty).  A name
// without an extension gets one: ".dll" for a resource; for a file ".bmp"
// ('B', 'P'), ".cur" ('C') or ".ico" ('I').  A file's extension, in either
// case, gives its kind: .bmp, .cur, .ico, .exe/.dll (an icon in a module),
// .mtf; any other refuses the text.  A file takes an index only as a
// cursor or icon; a resource needs its 16-bit identifier and may add a
// one-letter type B, C, I or P.
status parse_image_source(std::string_view text, char kind_letter, std::string_view base_dir,
                          ImageSource& out);
// "F,name[,index]" or "R,module[,index],type".
std::string format_image_source(const ImageSource& v);
inline int image_source_text_length(const ImageSource& v) { return int(v.name.size()) + 11; }
// Same kind, index and name (host paths are compared exactly).
bool equal_image_source(const ImageSource& a, const ImageSource& b);

// The default window icon (stock 4).
ImageSource default_window_icon();

// ICON: an icon reference.  A reference that is no icon is refused and
// `out` becomes the default window icon.
status parse_icon(std::string_view text, std::string_view base_dir, ImageSource& out);
// PTYPE: "M,CROSS", "M,IBEAM", "M,WAIT", "Z,POINTER" or a cursor reference;
// a reference that is no cursor is refused and `out` is reset (empty).
status parse_pointer(std::string_view text, std::string_view base_dir, ImageSource& out);
// MARKER: "M,BULLET", "M,CHECK", "M,DIAMOND" or a bitmap reference; reset
// on a reference that is no bitmap.
status parse_marker(std::string_view text, std::string_view base_dir, ImageSource& out);
// RESOURCE of SYMBOL: "M,ERROR", "M,INFO", "M,QUEST", "M,WARN" or an icon
// reference.
status parse_message_icon(std::string_view text, std::string_view base_dir, ImageSource& out);
// The stock image's text, or the reference; empty for the reset value.
std::string format_image(const ImageSource& v);
// A reset reference: no kind, no index, no name.
inline ImageSource reset_image_source() { return ImageSource{}; }
inline bool image_source_empty(const ImageSource& v) { return v.kind == 0 && v.name.empty(); }

// ZIMAGE: "FACE" or "FULL", optionally an alignment (empty, STRETCH, LEFT,
// RIGHT, MIDDLE; with FULL only STRETCH), optionally a count 1-255.
struct ImagePlacement {
    enum : uint16_t { kFull = 16384 };
    enum Align : uint16_t { none = 0, stretch = 1, left = 2, right = 3, middle = 4 };
    uint16_t bits = 0;  // kFull and the alignment in the low four bits
    uint8_t count = 1;
};
status parse_image_placement(std::string_view text, ImagePlacement& out);
// "FACE,,1" for the default.
std::string format_image_placement(const ImagePlacement& v);

// DRAWTYPE: "MDRAW", or "ZBITMAP," and a file name.
struct DrawType {
    int32_t kind = 0;  // 0 MDRAW, 1 ZBITMAP
    std::string file;
};
status parse_draw_type(std::string_view text, DrawType& out);
std::string format_draw_type(const DrawType& v);
inline int draw_type_text_length(const DrawType& v) { return v.kind == 0 ? 6 : int(v.file.size()) + 9; }

}  // namespace zvk::mw
