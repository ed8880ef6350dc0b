// Colours (BCOLOR, FCOLOR, COLOR, TBCOLOR, TFCOLOR, ZACOLOR), the display's
// COLORTYPE, and the three parts of a font: face (FFACE, TFFACE), style
// (FSTYLE, TFSTYLE) and size (FSIZE, TFSIZE).  Every parse answers
// status::ok or status::bad_value (MWAPI error 47) and leaves its output
// untouched when it refuses.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "mwapi/values/status.h"

namespace zvk::mw {

// ---- colours ------------------------------------------------------------------------------

// Three 16-bit components, or the system colour of the element's role.
struct Color {
    bool is_default = true;
    uint16_t red = 0;
    uint16_t green = 0;
    uint16_t blue = 0;
    bool operator==(const Color&) const = default;
};

// "" is the default colour; otherwise exactly three unsigned numbers
// 0..65535 separated by commas.
status parse_color(std::string_view text, Color& out);
// "" for the default colour, else "r,g,b".
std::string format_color(const Color& c);
inline int color_text_length(const Color& c) { return c.is_default ? 1 : 18; }

// The roles a presentation paints a colour in; a default colour takes the
// system colour of its role.
enum class ColorRole : int { text = 0, background = 1, button_face = 2, scroll_bar = 3 };
// The system colours of the four roles, as 0x00BBGGRR.
using SystemColors = std::array<uint32_t, 4>;
// A colour as the screen takes it, 0x00BBGGRR: only the high byte of each
// component counts (65535 is full intensity, below 256 is none).
uint32_t color_to_rgb(const Color& c, ColorRole role, const SystemColors& system);

// COLORTYPE of the display (read only): "COLOR", "GREY", "MONO".
std::string_view format_color_type(int type);
inline int color_type_text_length(int type) { return type == 0 ? 5 : 4; }

// ---- fonts --------------------------------------------------------------------------------

enum class FaceKind : int32_t {
    default_face = 0,  // "M,DEFAULT"
    fixed = 1,         // "M,FIXED"
    sans = 2,          // "M,SANS"
    serif = 3,         // "M,SERIF"
    terminal = 4,      // "Z,MTERM"
    named = 5,         // a face given by name
};

struct FontFace {
    FaceKind kind = FaceKind::default_face;
    // The name of a named face; for the other kinds empty until the font
    // cache writes back the face it used.
    std::string name;
};

// "M,DEFAULT", "M,FIXED", "M,SANS", "M,SERIF", "Z,MTERM", or a face name
// (stored as given).  The empty text is refused, and so is any other text
// that begins with "M," followed by a word without lower-case letters (a
// misspelt generic face, M,FOO); "M,fixed" is a face name.
status parse_font_face(std::string_view text, FontFace& out);
// The stored face name.
inline const std::string& format_font_face(const FontFace& f) { return f.name; }
// The faces the application's font settings give the generic kinds.
struct FaceSettings {
    std::string default_face;
    std::string fixed_face;
    std::string sans_face;
    std::string serif_face;
};
// The face name to ask the font system for ("Terminal" for Z,MTERM).
std::string face_to_request(const FontFace& f, const FaceSettings& settings);
// Same kind, and for named faces the same name ignoring case.
bool equal_font_face(const FontFace& a, const FontFace& b);

enum : uint8_t { kStyleBold = 1, kStyleItalic = 2, kStyleUnderline = 4 };
// "NORMAL" first (anything after it ignored), or a comma list of BOLD,
// ITALIC and ULINE.
status parse_font_style(std::string_view text, uint8_t& out);
// "NORMAL", or the words in the order BOLD, ITALIC, ULINE.
std::string format_font_style(uint8_t style);
inline constexpr int kFontStyleTextLength = 18;

// A number greater than 0: above 255 is 255, otherwise rounded half up,
// and 0 after rounding is 1.
status parse_font_size(std::string_view text, uint8_t& out);
std::string format_font_size(uint8_t size);
inline constexpr int kFontSizeTextLength = 3;

// Face, style and size, in this order; one font object serves every
// element with an equal specification.
struct FontSpec {
    FontFace face;
    uint8_t style = 0;
    uint8_t size = 0;
};
bool font_spec_equals(const FontSpec& a, const FontSpec& b);

}  // namespace zvk::mw
