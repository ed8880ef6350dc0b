// The text forms of colours and fonts.
#include "mwapi/values/colors_fonts.h"

#include <cmath>

#include "mwapi/values/text.h"
#include "platform/host_codepage.h"

namespace zvk::mw {

// ---- colours ------------------------------------------------------------------------------

status parse_color(std::string_view t, Color& out) {
    if (t.empty()) {
        out.is_default = true;
        return status::ok;
    }
    uint16_t c[3];
    PieceIter it(t);
    for (int i = 0; i < 3; ++i) {
        // The iterator already stands on the first piece, so it advances only before the second
        // and third. Too few pieces fail here, too many at the check after the loop.
        if (i > 0 && !it.next()) return status::bad_value;
        if (!parse_ushort(it.piece(), c[i])) return status::bad_value;
    }
    if (it.more()) return status::bad_value;
    // out is assigned only once all three components have passed.
    out = Color{false, c[0], c[1], c[2]};
    return status::ok;
}

std::string format_color(const Color& c) {
    if (c.is_default) return {};
    std::string s;
    append_int(s, c.red);
    s += ',';
    append_int(s, c.green);
    s += ',';
    append_int(s, c.blue);
    return s;
}

uint32_t color_to_rgb(const Color& c, ColorRole role, const SystemColors& system) {
    if (c.is_default) {
        int r = static_cast<int>(role);
        // A role outside the four falls back to the text colour in slot 0 instead of reading past
        // the array.
        return r >= 0 && r < 4 ? system[size_t(r)] : system[0];
    }
    // Each component is cut to its high byte and red goes lowest: 65535,32768,255 becomes
    // 0x000080FF, the blue of 255 being lost.
    return uint32_t(c.red >> 8) | (uint32_t(c.green >> 8) << 8) | (uint32_t(c.blue >> 8) << 16);
}

std::string_view format_color_type(int type) {
    switch (type) {
    case 0: return "COLOR";
    case 1: return "GREY";
    case 2: return "MONO";
    default: return {};
    }
}

// ---- fonts --------------------------------------------------------------------------------

namespace {

// Only ASCII a to z count; accented letters do not make a word a face name for parse_font_face.
bool has_lower(std::string_view s) {
    for (char c : s)
        if (c >= 'a' && c <= 'z') return true;
    return false;
}

}  // namespace

status parse_font_face(std::string_view t, FontFace& out) {
    if (t.empty()) return status::bad_value;
    FaceKind kind = FaceKind::named;
    // The bare text "M," is too short for this branch and is kept as a face name.
    if (t.size() > 2 && t.substr(0, 2) == "M,") {
        if (t == "M,DEFAULT")
            kind = FaceKind::default_face;
        else if (t == "M,FIXED")
            kind = FaceKind::fixed;
        else if (t == "M,SANS")
            kind = FaceKind::sans;
        else if (t == "M,SERIF")
            kind = FaceKind::serif;
        else if (!has_lower(t.substr(2)))
            return status::bad_value;  // a misspelt generic face such as M,FOO
        // else a face name that happens to begin with "M," (M,fixed)
    } else if (t == "Z,MTERM") {
        kind = FaceKind::terminal;
    }
    // Nothing is written to out before this point, so the refusals above leave it as it was.
    out.kind = kind;
    if (kind == FaceKind::named)
        out.name.assign(t);
    else
        out.name.clear();
    return status::ok;
}

std::string face_to_request(const FontFace& f, const FaceSettings& s) {
    switch (f.kind) {
    case FaceKind::named: return f.name;
    case FaceKind::fixed: return s.fixed_face;
    case FaceKind::sans: return s.sans_face;
    case FaceKind::serif: return s.serif_face;
    case FaceKind::terminal: return "Terminal";
    // The default face shares the final return, which also gives a kind outside the enum a usable
    // name.
    case FaceKind::default_face: break;
    }
    return s.default_face;
}

namespace {

}  // namespace

bool equal_font_face(const FontFace& a, const FontFace& b) {
    if (a.kind != b.kind) return false;
    // Names are compared only for named faces. For the other kinds the name may hold the face the
    // font cache wrote back, which must not make equal requests differ.
    return a.kind != FaceKind::named || host_equal_any_case(a.name, b.name);
}

status parse_font_style(std::string_view t, uint8_t& out) {
    PieceIter it(t);
    // Only the first piece is looked at: "NORMAL,xyz" is accepted, but "BOLD,NORMAL" is refused by
    // the loop below.
    if (it.piece() == "NORMAL") {
        out = 0;
        return status::ok;
    }
    // Words are merged as bits, so repeats do no harm and their order is lost: "ITALIC,BOLD"
    // becomes 3, which format_font_style writes as "BOLD,ITALIC".
    uint8_t style = 0;
    do {
        std::string_view w = it.piece();
        if (w == "BOLD")
            style |= kStyleBold;
        else if (w == "ITALIC")
            style |= kStyleItalic;
        else if (w == "ULINE")
            style |= kStyleUnderline;
        else
            return status::bad_value;
    } while (it.next());
    out = style;
    return status::ok;
}

std::string format_font_style(uint8_t style) {
    // Bits other than the three styles are ignored, so the list built below cannot come out empty.
    if ((style & (kStyleBold | kStyleItalic | kStyleUnderline)) == 0) return "NORMAL";
    std::string s;
    auto add = [&](uint8_t bit, std::string_view w) {
        if (!(style & bit)) return;
        if (!s.empty()) s += ',';
        s += w;
    };
    add(kStyleBold, "BOLD");
    add(kStyleItalic, "ITALIC");
    add(kStyleUnderline, "ULINE");
    return s;
}

status parse_font_size(std::string_view t, uint8_t& out) {
    float v;
    // Written as !(v > 0) so that a NaN would be refused along with zero and negative numbers.
    if (!parse_number(t, v) || !(v > 0)) return status::bad_value;
    // The cap comes before the cast, since a larger value does not fit in uint8_t.
    if (v > 255) {
        out = 255;
        return status::ok;
    }
    // 10.5 rounds to 11. 0.3 rounds to 0 and is raised to 1, so an accepted size is never 0.
    double r = std::floor(double(v) + 0.5);
    out = r < 1 ? uint8_t(1) : uint8_t(r);
    return status::ok;
}

std::string format_font_size(uint8_t size) {
    std::string s;
    append_int(s, size);
    return s;
}

bool font_spec_equals(const FontSpec& a, const FontSpec& b) {
    return equal_font_face(a.face, b.face) && a.size == b.size && a.style == b.style;
}

}  // namespace zvk::mw
