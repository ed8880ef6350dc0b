// The module's pictures, kept as XPM images and found by their resource
// number: 202 the toolbox picture the registration names ("module, 202"),
// 204 the object's face.  A container reaches them through the module's
// export zvk_module_bitmap, as it reaches any resource of a module.
// Its icons, found by their place among the module's icons as an
// "F,libzvkole.dll,index" reference names them: 0 the object's icon, 32
// by 32, and 1 its small icon, 16 by 16; a container reaches them through
// the export zvk_module_icon.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace zvk::command {

inline constexpr uint32_t kToolboxBitmap = 202;
inline constexpr uint32_t kFaceBitmap = 204;

// The XPM rows of a picture of the module, or nullptr for another number.
const char* const* module_bitmap_xpm(uint32_t id);
inline constexpr uint32_t kModuleIconCount = 2;
// The XPM rows of the module's icon at `index`, or nullptr past the last.
const char* const* module_icon_xpm(uint32_t index);

// A decoded picture: rows from the top, each pixel 0xRRGGBB or
// kTransparent.
struct Bitmap {
    static constexpr uint32_t kTransparent = 0xFF000000u;
    int width = 0;
    int height = 0;
    std::vector<uint32_t> pixels;
    uint32_t at(int x, int y) const { return pixels[size_t(y) * size_t(width) + size_t(x)]; }
};

// Decodes XPM rows: colours written "#RRGGBB" or "None".  Nothing when the
// rows are not a whole, well-formed image.
std::optional<Bitmap> decode_xpm(const char* const* rows);

}  // namespace zvk::command
