// The terminal's fixed tables: the 16-colour palette, the line-drawing set,
// the Hebrew input and output remaps and the texts of special keys.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>

namespace zvk {

struct term_rgb {
    uint8_t red, green, blue;
};
// Indexed by a nibble of an attribute byte (bits 0-3 foreground, 4-7
// background).
extern const std::array<term_rgb, 16> kTermPalette;

// The graphic of a character while the line-drawing set is on (code page
// 437), or the character itself.
uint8_t term_line_drawing(uint8_t c);

// A remap table: 256 entries indexed by the code.
using term_remap = std::array<uint16_t, 256>;
enum class term_remap_set { hebrew8, hebrew7, hebrew_pc };
const term_remap& term_input_remap(term_remap_set set);
// None for the 8-bit set.
const term_remap* term_output_remap(term_remap_set set);

}  // namespace zvk
