// The font cache and the faces that stand for the system's face names.
#include "shell/fonts/font_cache.h"

#include <algorithm>
#include <strings.h>

namespace zvk {

namespace {

// The sizes are compared first, so strncasecmp has one common length to check and a mere prefix,
// such as "Courier" against "Courier New", is not a match.
bool same_text_nocase(const std::string& a, const std::string& b) {
    return a.size() == b.size() && strncasecmp(a.c_str(), b.c_str(), a.size()) == 0;
}

// The faces of this machine that stand for the system's own face names
// when the display does not have them.
struct face_substitute {
    const char* name;
    const char* face;
};
constexpr face_substitute kSubstitutes[] = {
    {"System", "DejaVu Sans"},        {"FixedSys", "DejaVu Sans Mono"},
    {"Terminal", "DejaVu Sans Mono"}, {"MS Sans Serif", "DejaVu Sans"},
    {"MS Serif", "DejaVu Serif"},     {"Lucida Console", "DejaVu Sans Mono"},
    {"Courier", "DejaVu Sans Mono"},  {"Courier New", "DejaVu Sans Mono"},
};

}  // namespace

// The face text counts only for FACE_NAMED. Two FACE_SANS specifications are the same even when
// one carries a face name, which happens because acquire writes the actual face into the caller's
// specification and leaves its kind alone.
bool font_spec::same(const font_spec& other) const {
    if (kind != other.kind || points != other.points || style != other.style) return false;
    return kind != FACE_NAMED || same_text_nocase(face, other.face);
}

std::string kind_face(int kind) {
    switch (kind) {
    case FACE_FIXED: return "FixedSys";
    case FACE_SANS: return "MS Sans Serif";
    case FACE_SERIF: return "MS Serif";
    case FACE_MTERM: return "Terminal";
    default: return "System";
    }
}

// A face the display has wins over the table. With a null face list the check is skipped and the
// table decides at once, and a name found in neither comes back unchanged.
std::string machine_face(const std::string& name, const face_list* faces) {
    if (faces != nullptr && faces->find_face(name) != nullptr) return name;
    for (const face_substitute& s : kSubstitutes)
        if (same_text_nocase(name, s.name)) return s.face;
    return name;
}

ui::FontSpec stock_terminal_font() { return ui::FontSpec{"DejaVu Sans Mono", 11, false, false}; }

std::unique_ptr<cached_font> font_cache::make(const font_spec& spec) {
    auto f = std::make_unique<cached_font>();
    f->requested = spec;
    // This kind ignores the size asked for and the bold and italic bits: it is drawn with the
    // stock font at its own 11 points.
    if (spec.kind == FACE_MTERM) {
        f->drawn = stock_terminal_font();
    } else {
        std::string name = spec.kind == FACE_NAMED ? spec.face : kind_face(spec.kind);
        // The cut to 30 bytes comes before the lookup, so the face list and the substitutes both
        // see the shortened name.
        if (name.size() > 30) name.resize(30);
        f->drawn = ui::FontSpec{machine_face(name, faces_), spec.points, (spec.style & STYLE_BOLD) != 0,
                                (spec.style & STYLE_ITALIC) != 0};
    }
    // What the display delivered: a face it lacks comes back as another.
    f->drawn.face = backend_.realised_face(f->drawn.face);
    // Measured only after the realised face is in place, so the cell belongs to the face that is
    // really drawn.
    const ui::FontMetrics m = backend_.font_metrics(f->drawn);
    f->char_width = m.char_width;
    f->line_height = m.height;
    f->average_width = m.char_width;
    f->actual.kind = FACE_NAMED;
    f->actual.face = f->drawn.face;
    f->actual.points = f->drawn.points;
    // Bold and italic are read back from the drawn font. It is built without an underline, so that
    // bit is carried over from the request.
    f->actual.style = (f->drawn.bold ? STYLE_BOLD : 0) | (f->drawn.italic ? STYLE_ITALIC : 0) |
                      (spec.style & STYLE_UNDERLINE);
    return f;
}

cached_font* font_cache::acquire(font_spec& spec) {
    // FACE_MTERM may come without a size, since make gives it one.
    if (spec.points <= 0 && spec.kind != FACE_MTERM) return nullptr;
    for (auto& f : fonts_) {
        // Either side may match. If "Courier New" at 10 points was delivered as "DejaVu Sans
        // Mono", a later request for either name at that size and style shares this entry.
        if (!f->actual.same(spec) && !f->requested.same(spec)) continue;
        spec.face = f->actual.face;
        spec.points = f->actual.points;
        spec.style = f->actual.style;
        ++f->uses;
        return f.get();
    }
    // The vector holds pointers, so its growth does not move the fonts and those handed out
    // earlier stay valid. A new font starts with one use, which is the caller's.
    fonts_.push_back(make(spec));
    cached_font* f = fonts_.back().get();
    spec.face = f->actual.face;
    spec.points = f->actual.points;
    spec.style = f->actual.style;
    return f;
}

void font_cache::release(cached_font*& font) {
    // The search reads the caller's pointer by reference, so it must run before that pointer is
    // cleared. It compares addresses only and does not look into the font.
    auto it = std::find_if(fonts_.begin(), fonts_.end(), [&](const auto& f) { return f.get() == font; });
    font = nullptr;
    if (it == fonts_.end()) return;
    if (--(*it)->uses <= 0) fonts_.erase(it);
}

}  // namespace zvk
