// The terminal's fixed tables, built at compile time.
#include "shell/term/term_tables.h"

namespace zvk {

// Bit 0 of the index adds blue, bit 1 green, bit 2 red, and bit 3 selects the brighter half.
// Attribute 0x1E is thus yellow, entry 14, on dark blue, entry 1.
const std::array<term_rgb, 16> kTermPalette = {{
    {0, 0, 0},
    {0, 0, 180},
    {0, 180, 0},
    {0, 190, 190},
    {180, 0, 0},
    {190, 0, 190},
    {190, 190, 0},
    {200, 200, 200},
    {120, 120, 120},
    {0, 0, 255},
    {0, 255, 0},
    {0, 255, 255},
    {255, 0, 0},
    {255, 0, 255},
    {255, 255, 0},
    {255, 255, 255},
}};

namespace {

constexpr std::array<uint8_t, 128> kLineDrawing = [] {
    std::array<uint8_t, 128> t{};
    // Starts as the identity, so characters without a graphic pass through unchanged.
    for (int i = 0; i < 128; ++i) t[size_t(i)] = uint8_t(i);
    constexpr struct {
        char from;
        uint8_t to;
    } map[] = {
        {'f', 0xF8}, {'g', 0xF1}, {'j', 0xD9}, {'k', 0xBF}, {'l', 0xDA}, {'m', 0xC0},
        {'n', 0xC5}, {'q', 0xC4}, {'t', 0xC3}, {'u', 0xB4}, {'v', 0xC1}, {'w', 0xC2},
        {'x', 0xB3}, {'{', 0xE3}, {'}', 0x9C}, {'~', 0xF9},
    };
    for (auto m : map) t[size_t(m.from)] = m.to;
    return t;
}();

// The keys of the standard Hebrew keyboard, in letter order (alef to tav,
// final forms included).
constexpr char kHebrewKeys[27] = {'t', 'c', 'd', 's', 'v', 'u', 'z', 'j', 'y', 'h', 'l', 'f', 'k', 'o',
                                  'n', 'i', 'b', 'x', 'g', ';', 'p', '.', 'm', 'e', 'r', 'a', ','};

// Builds an input table from the identity. The five punctuation entries and the 27 letter keys do
// not overlap, so their order does not matter.
constexpr term_remap input_remap(int letter_base, bool high_too) {
    term_remap t{};
    for (int i = 0; i < 256; ++i) t[size_t(i)] = uint16_t(i);
    t[size_t('\'')] = ',';
    t[size_t('/')] = '.';
    t[size_t('`')] = ';';
    t[size_t('q')] = '/';
    t[size_t('w')] = '\'';
    // 'c' is letter 1, so it becomes 0xE1, 0x61 or 0x81 depending on the base.
    for (int n = 0; n < 27; ++n) t[size_t(uint8_t(kHebrewKeys[n]))] = uint16_t(letter_base + n);
    // Also moves letters that arrive as 0xE0-0xFA to the set's own base.
    if (high_too)
        for (int n = 0; n < 27; ++n) t[size_t(0xE0 + n)] = uint16_t(letter_base + n);
    return t;
}

constexpr term_remap output_remap(int from) {
    term_remap t{};
    for (int i = 0; i < 256; ++i) t[size_t(i)] = uint16_t(i);
    // With base 0x60 this covers 0x60-0x7A, so in the 7-bit set all lowercase Latin letters come
    // out as Hebrew ones.
    for (int n = 0; n < 27; ++n) t[size_t(from + n)] = uint16_t(0xE0 + n);
    return t;
}

// The letters of this set already sit at 0xE0, so high codes need no move.
constexpr term_remap kInput8 = input_remap(0xE0, false);
constexpr term_remap kInput7 = input_remap(0x60, true);
constexpr term_remap kInputPc = input_remap(0x80, true);
constexpr term_remap kOutput7 = output_remap(0x60);
constexpr term_remap kOutputPc = output_remap(0x80);

}  // namespace

// The table has 128 entries; higher codes return as they are.
uint8_t term_line_drawing(uint8_t c) { return c < 128 ? kLineDrawing[c] : c; }

const term_remap& term_input_remap(term_remap_set set) {
    switch (set) {
    case term_remap_set::hebrew7: return kInput7;
    case term_remap_set::hebrew_pc: return kInputPc;
    default: return kInput8;
    }
}

// Callers must test for null, which means output needs no remap.
const term_remap* term_output_remap(term_remap_set set) {
    switch (set) {
    case term_remap_set::hebrew7: return &kOutput7;
    case term_remap_set::hebrew_pc: return &kOutputPc;
    default: return nullptr;
    }
}

}  // namespace zvk
