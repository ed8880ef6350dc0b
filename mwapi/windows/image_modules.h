// Modules that hold images: shared libraries that export
// zvk_module_bitmap(id), which answers the XPM rows of picture `id` (null
// when the library has none of that number), as the system's in-process
// server libraries do.  An "R,module,id" image reference loads the module
// through the platform loader by the name given: a name with "/" is a path;
// one without is looked for in the program's folder, then in the library
// search path.  A name ending in ".dll" (the reference parser adds it to a
// name without an extension) is also tried as the shared library of that
// stem, "name.so" and "libname.so".  An image keeps its module loaded
// while it lives; the module is closed when its last image goes.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/ui/image.h"

namespace zvk::mw {

class ImageModule {
  public:
    ~ImageModule();
    ImageModule(const ImageModule&) = delete;
    ImageModule& operator=(const ImageModule&) = delete;

    // Picture `id` of the module as pixels; empty, with `error` set
    // (missing: no such picture, malformed: rows that are no whole XPM
    // image), when it has none.  `map` rewrites the colours of its colour
    // lines (a bitmap's button greys).
    ui::Image Read(std::uint16_t id, const ui::ColourMap& map, ui::ImageError* error) const;

  private:
    friend std::shared_ptr<ImageModule> OpenImageModule(const std::string& name, ui::ImageError* error);
    using BitmapFn = const char* const* (*)(std::uint32_t);
    ImageModule(void* lib, BitmapFn bitmap) : lib_(lib), bitmap_(bitmap) {}
    void* lib_;
    BitmapFn bitmap_;
};

// The module of the name, shared with the images already holding it; null
// (error `missing`) when no such library loads or it exports no pictures.
std::shared_ptr<ImageModule> OpenImageModule(const std::string& name, ui::ImageError* error);
// How many modules images hold open now.
std::size_t OpenImageModuleCount();

// XPM rows ("w h colours chars-per-pixel", the colour lines written
// "#RRGGBB" or "None", then the pixel rows) as pixels, "None" transparent;
// empty when the rows are not a whole, well-formed image.
ui::Image decode_xpm_rows(const char* const* rows, const ui::ColourMap& map);

}  // namespace zvk::mw
