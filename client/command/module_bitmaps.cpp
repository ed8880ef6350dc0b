// The module's pictures, drawn for this object and kept as XPM images under
// resources/icons, and the small XPM reader that turns them into pixels.
#include "client/command/module_bitmaps.h"

#include <cstring>
#include <string_view>
#include <utility>

namespace zvk::command {

namespace {
#include "zvkole_face.xpm"
#include "zvkole_icon.xpm"
#include "zvkole_toolbox.xpm"

// Bounds each header number, the colour count included, so the sizes computed from them stay
// small.
constexpr int kMaxSide = 4096;

// Takes one number off the front of s, so repeated calls walk the header. On failure *out is left
// alone. The loop stops once v passes kMaxSide, so v stays below 41000 and cannot overflow: "4097"
// is read whole and then refused.
bool parse_int(std::string_view& s, int* out) {
    while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
    int v = 0;
    size_t n = 0;
    while (n < s.size() && s[n] >= '0' && s[n] <= '9' && v <= kMaxSide) v = v * 10 + (s[n++] - '0');
    if (n == 0 || v > kMaxSide) return false;
    s.remove_prefix(n);
    *out = v;
    return true;
}

int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// "#RRGGBB" or "None" after the key "c".
bool parse_colour(std::string_view colour_text, uint32_t* out) {
    // The caller has already cut the key off, so a key that contains "c" cannot be taken for the
    // colour marker. " c #1A2B3C" leaves "#1A2B3C".
    size_t c = colour_text.find(" c ");
    if (c == std::string_view::npos) return false;
    colour_text.remove_prefix(c + 3);
    while (!colour_text.empty() && colour_text.front() == ' ') colour_text.remove_prefix(1);
    while (!colour_text.empty() && colour_text.back() == ' ') colour_text.remove_suffix(1);
    if (colour_text == "None") {
        *out = Bitmap::kTransparent;
        return true;
    }
    if (colour_text.size() != 7 || colour_text[0] != '#') return false;
    uint32_t v = 0;
    for (size_t i = 1; i < 7; ++i) {
        int d = hex_digit(colour_text[i]);
        if (d < 0) return false;
        // Six digits fill the low 24 bits only, so no written colour can equal kTransparent, whose
        // top byte is set.
        v = v << 4 | uint32_t(d);
    }
    *out = v;
    return true;
}

}  // namespace

const char* const* module_bitmap_xpm(uint32_t id) {
    switch (id) {
    case kToolboxBitmap: return zvkole_toolbox_xpm;
    case kFaceBitmap: return zvkole_face_xpm;
    default: return nullptr;
    }
}

const char* const* module_icon_xpm(uint32_t index) {
    switch (index) {
    case 0: return zvkole_icon_xpm;
    // The same rows serve as bitmap 202, so changing that image changes both. A further case needs
    // kModuleIconCount raised too.
    case 1: return zvkole_toolbox_xpm;
    default: return nullptr;
    }
}

std::optional<Bitmap> decode_xpm(const char* const* rows) {
    if (!rows || !rows[0]) return std::nullopt;
    std::string_view head = rows[0];
    int width = 0, height = 0, colours = 0, chars = 0;
    if (!parse_int(head, &width) || !parse_int(head, &height) || !parse_int(head, &colours) ||
        !parse_int(head, &chars))
        return std::nullopt;
    // With both sides at most 4096, the pixel count is at most 16777216.
    if (width < 1 || height < 1 || colours < 1 || chars < 1 || chars > 2) return std::nullopt;
    std::vector<std::pair<std::string_view, uint32_t>> table;
    for (int i = 1; i <= colours; ++i) {
        if (!rows[i]) return std::nullopt;
        std::string_view line = rows[i];
        uint32_t colour = 0;
        if (line.size() < size_t(chars) || !parse_colour(line.substr(size_t(chars)), &colour))
            return std::nullopt;
        // The keys are views into the caller's rows, not copies; the table is dropped before the
        // function returns.
        table.emplace_back(line.substr(0, size_t(chars)), colour);
    }
    Bitmap b;
    b.width = width;
    b.height = height;
    b.pixels.reserve(size_t(width) * size_t(height));
    for (int y = 0; y < height; ++y) {
        // Pixel rows follow the header and the colours: with 3 colours, y = 0 is rows[4].
        const char* row = rows[1 + colours + y];
        // The exact length keeps every key view below inside its row.
        if (!row || std::strlen(row) != size_t(width) * size_t(chars)) return std::nullopt;
        for (int x = 0; x < width; ++x) {
            std::string_view key(row + size_t(x) * size_t(chars), size_t(chars));
            bool found = false;
            for (const auto& [k, colour] : table) {
                if (k != key) continue;
                b.pixels.push_back(colour);
                found = true;
                // The first entry wins when a key is listed twice.
                break;
            }
            if (!found) return std::nullopt;
        }
    }
    return b;
}

}  // namespace zvk::command
