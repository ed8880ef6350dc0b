// The standard font page: the property page a control names for its font
// properties, made by class identifier from a control library that serves
// it (the tab strip's libzvkctrls.so does).
//
// For the objects it is given it lists the properties of the first whose
// value is a font object (read through its type information: the readable
// and writable object-typed properties whose value answers the font
// interface; the stock Font property when it has no type information, its
// font read by its members when it is none of ours) and shows the chosen
// one's face (a list of the display's faces), size in points, bold,
// italic, underline and strikethrough, and a sample text the page draws
// in that font.
// A person's change marks the page dirty (its site is told once); Apply
// puts a new font object into that property of every object, made from
// the object's own font with only the fields the person changed, so each
// object is told of the change as of any put; a size that is no number of
// points from 1 to 2048 is refused (E_INVALIDARG, nothing written).
// Deactivating without Apply writes nothing, and the next activation shows
// the objects' fonts as they are.  The page's dialog lives on the window
// layer its site lends; a site that lends none cannot activate it.
#pragma once
#include <atomic>
#include <cstdint>
#include <string>

#include "platform/com/dispatch.h"
#include "platform/com/property_page.h"

namespace zvk::ctl {

inline constexpr com::Guid kFontPageClsid = com::guid("{7EBDAAE0-8120-11CF-899F-00AA00688B10}");

// The page's controls.
namespace font_page_item {
inline constexpr std::uint32_t kProperties = 1000;  // drop-down list of the font properties
inline constexpr std::uint32_t kFace = 1001;        // drop-down list of faces
inline constexpr std::uint32_t kSize = 1002;        // edit box: points, e.g. "8" or "10.5"
inline constexpr std::uint32_t kBold = 1003, kItalic = 1004, kUnderline = 1005, kStrikethrough = 1006;
inline constexpr std::uint32_t kSample = 1007;  // the sample, a window the page draws
}  // namespace font_page_item

inline constexpr char kFontPageSample[] = "AaBbYyZz";

// The page's class object.  The library that serves it counts its pages
// in `objects` and the locks on the class object in `locks`, for its
// DllCanUnloadNow.
com::Ref<com::ClassFactory> make_font_page_factory(std::atomic<int>* objects, std::atomic<int>* locks);
// Registers the page's class with the library at `library` as its server.
com::HRESULT register_font_page(const std::string& library);
// Removes the registration when `library` is its server (another library
// that serves the page keeps it).
void unregister_font_page(const std::string& library);

// A size in points as the page's edit box holds it ("8", "10.5", blanks
// around) in ten-thousandths of a point; false for anything else or a size
// outside 1 to 2048 points.
bool parse_font_points(const std::string& text, std::uint32_t* size);
// Ten-thousandths of a point as the edit box shows them: "8", "10.5".
std::string format_font_points(std::uint32_t size);

}  // namespace zvk::ctl
