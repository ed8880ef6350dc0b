// The application's font cache: each distinct font specification is made
// once and shared by a use count.  Face kinds name the system's faces
// ("M,DEFAULT", "M,FIXED", "M,SANS", "M,SERIF", "Z,MTERM"); faces this
// machine lacks are drawn with a substitute, and the actual specification
// tells which face, size and style the display delivered.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/backend.h"
#include "shell/fonts/face_list.h"

namespace zvk {

enum font_face_kind : int {
    FACE_DEFAULT = 0,
    FACE_FIXED = 1,
    FACE_SANS = 2,
    FACE_SERIF = 3,
    FACE_MTERM = 4,
    FACE_NAMED = 5
};
enum font_style_bits : int { STYLE_BOLD = 1, STYLE_ITALIC = 2, STYLE_UNDERLINE = 4 };

struct font_spec {
    int kind = FACE_DEFAULT;
    std::string face;  // for FACE_NAMED
    int points = 0;    // 1-255
    int style = 0;
    // Face kind and name (without regard to case), size and style.
    bool same(const font_spec& other) const;
};

// The system's face of a kind ("System", "FixedSys", "MS Sans Serif",
// "MS Serif", "Terminal"), and the face of this machine that stands for a
// face name (itself when the display has it).
std::string kind_face(int kind);
std::string machine_face(const std::string& name, const face_list* faces);
// The stock fixed font of terminals: the face, points and cell that
// terminal windows draw with when nothing else is chosen.
ui::FontSpec stock_terminal_font();

struct cached_font {
    font_spec requested;
    font_spec actual;
    ui::FontSpec drawn;  // what the display draws with
    int uses = 1;
    int char_width = 0;     // pixels: the cell of a fixed face, the widest character of another
    int line_height = 0;    // pixels
    int average_width = 0;  // pixels
};

class font_cache {
  public:
    // `faces` may be null (no face list yet: every face is substituted).
    font_cache(ui::Backend& backend, const face_list* faces) : backend_(backend), faces_(faces) {}

    // The font for a specification, made on first use; the caller's
    // specification receives the actual face, size and style.  Null only
    // for a specification without a size.
    cached_font* acquire(font_spec& spec);
    // Drops one use (the font goes at none) and clears the caller's
    // pointer; a pointer the cache does not hold is only cleared.
    void release(cached_font*& font);
    std::size_t size() const { return fonts_.size(); }

  private:
    std::unique_ptr<cached_font> make(const font_spec& spec);

    ui::Backend& backend_;
    const face_list* faces_;
    std::vector<std::unique_ptr<cached_font>> fonts_;
};

}  // namespace zvk
