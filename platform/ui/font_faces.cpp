// The font faces of a back end without a display: the faces every
// installation of the program has, drawn with the fixed metrics.
#include <algorithm>

#include "platform/ui/backend.h"

namespace zvk::ui {

std::vector<FaceInfo> Backend::font_faces() {
    return {
        FaceInfo{"DejaVu Sans", true, false, {}},
        FaceInfo{"DejaVu Sans Mono", true, true, {}},
        FaceInfo{"DejaVu Serif", true, false, {}},
    };
}

std::int32_t Backend::text_extent(const std::string& text, const FontSpec& font) {
    // Every character one cell; continuation bytes of UTF-8 add nothing.
    std::int32_t characters = 0;
    for (unsigned char c : text)
        if ((c & 0xC0) != 0x80) ++characters;
    return characters * fixed_metrics(font).char_width;
}

std::string Backend::realised_face(const std::string& face) {
    const std::vector<FaceInfo> faces = font_faces();
    const bool known =
        std::any_of(faces.begin(), faces.end(), [&](const FaceInfo& f) { return f.name == face; });
    return known ? face : std::string("DejaVu Sans");
}

}  // namespace zvk::ui
