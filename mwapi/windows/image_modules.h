// Modules that hold images: shared libraries that export
// zvk_module_bitmap(id), which answers the XPM rows of picture `id` (null
// when the library has none of that number), and zvk_module_icon(index),
// which answers the rows of the icon at that place among its icons (null
// past the last), as the system's in-process server libraries do.  An
// "R,module,id" image reference reads a picture, an "F,name.dll,index" or
// "F,name.exe,index" reference an icon.  The module is loaded through the
// platform loader by the name given: a name with "/" is a path; one
// without is looked for in the program's folder, then in the library
// search path.  A name ending in ".dll" or ".exe" (the reference parser
// adds ".dll" to a resource name without an extension) is also tried as
// the shared library of that stem, "name.so" and "libname.so".  An image
// keeps its module loaded while it lives; the module is closed when its
// last image goes.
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
    // The icon at `index` among the module's icons, as Read reads pictures.
    ui::Image ReadIcon(std::uint16_t index, ui::ImageError* error) const;

  private:
    friend std::shared_ptr<ImageModule> OpenImageModule(const std::string& name, ui::ImageError* error);
    using RowsFn = const char* const* (*)(std::uint32_t);
    ImageModule(void* lib, RowsFn bitmap, RowsFn icon) : lib_(lib), bitmap_(bitmap), icon_(icon) {}
    void* lib_;
    RowsFn bitmap_;  // null: the module has no pictures
    RowsFn icon_;    // null: the module has no icons
};

// The module of the name, shared with the images already holding it; null
// (error `missing`) when no such library loads or it exports neither
// pictures nor icons.
std::shared_ptr<ImageModule> OpenImageModule(const std::string& name, ui::ImageError* error);
// How many modules images hold open now.
std::size_t OpenImageModuleCount();
// Whether a module name ("zvkgui.exe", or with a folder) names the running
// program itself, which answers from its own images.
bool NamesOwnProgram(const std::string& name);

// XPM rows ("w h colours chars-per-pixel", the colour lines written
// "#RRGGBB" or "None", then the pixel rows) as pixels, "None" transparent;
// empty when the rows are not a whole, well-formed image.
ui::Image decode_xpm_rows(const char* const* rows, const ui::ColourMap& map);

}  // namespace zvk::mw
