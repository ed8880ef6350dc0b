// The object layer's font object: a font as an automation object (its
// members by name: Name, Size, Bold, Italic, Underline, Strikethrough,
// Weight, Charset) that controls hold for their Font property, clone, and
// keep in their streams through its PersistStreamInit.
//
// Its persisted data, little-endian, 11 + n bytes:
//   0   1  layout version, 1
//   1   2  character set
//   3   1  flags: 2 italic, 4 underline, 8 strikethrough
//   4   2  weight (1 to 1000; 700 bold, 400 normal)
//   6   4  size in ten-thousandths of a point (1 to 20480000)
//   10  1  the name's length n (0 to 255), then n bytes of UTF-8
// Loading reads exactly these bytes and refuses (STG_E_READFAULT) a short
// stream, another version, unknown flags, a weight or size out of range
// and a name holding NUL; the font is then left as it was.
#pragma once
#include <atomic>
#include <cstdint>
#include <string>

#include "platform/com/dispatch.h"
#include "platform/com/guid.h"
#include "platform/com/object.h"

namespace zvk::com {

// The font class: the class identifier its persisted data is tagged with.
inline constexpr Guid kFontClsid = guid("{BEF6E002-A874-101A-8BBA-00AA00300CAB}");
// Ours: the interface that reads and writes the font as a value.
inline constexpr Guid IID_IZvkFontObject = guid("{0E4C6A1B-5F2D-4B8E-9A37-6C21D0F4B958}");

inline constexpr uint32_t kFontMaxSize = 20480000;  // 2048 points

struct FontDesc {
    std::string name = "MS Sans Serif";
    uint32_t size = 80000;  // ten-thousandths of a point
    uint16_t weight = 400;
    uint16_t charset = 1;
    bool italic = false;
    bool underline = false;
    bool strikethrough = false;
    friend bool operator==(const FontDesc&, const FontDesc&) = default;
};

class FontObject : public Unknown {
  public:
    static constexpr Guid iid = IID_IZvkFontObject;
    virtual FontDesc desc() const = 0;
    // E_INVALIDARG for a value out of range (a name past 255 bytes or
    // holding NUL, a size or weight out of range); the font is then as it
    // was.
    virtual HRESULT set_desc(const FontDesc& d) = 0;
};

// A new font object (its Dispatch); E_INVALIDARG for a description out of
// range.  `live`, when given, counts the object while it lives: a library
// that hands out fonts counts them among its objects, so that it is not
// unloaded under a font a container still holds.
HRESULT font_create(const FontDesc& d, Dispatch** out, std::atomic<int>* live = nullptr);
// The description of a font given as a Dispatch: ours directly, another
// one's members read by name (false when it has no Name).
bool font_desc_of(Dispatch* font, FontDesc* out);
// Whether a description can be kept (and so persisted).
bool font_desc_valid(const FontDesc& d);

}  // namespace zvk::com
