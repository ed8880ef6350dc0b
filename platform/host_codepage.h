// The system's two code pages: ANSI (CP1252) and OEM (CP437, what the
// terminal font draws).  Tables made once through the host's converter.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace zvk {

// The OEM code of each ANSI code 0x80-0xFF (index code - 0x80); a code
// with no OEM counterpart becomes "?".  128 entries, never null.
const uint8_t* host_ansi_to_oem();

// The Unicode code point of an ANSI byte.  0x80-0x9F differ from Latin-1;
// the five bytes the code page leaves unassigned stand for themselves, as
// the host converter gives them.
char16_t host_ansi_char(uint8_t b);
// Whether an ANSI byte is one the code page leaves unassigned.
inline bool host_ansi_unassigned(uint8_t b) { return b == 0x81 || b == 0x8D || b == 0x8F || b == 0x90 || b == 0x9D; }
// The ANSI byte of a code point, '?' for one the code page lacks.
uint8_t host_ansi_byte(char16_t u);

// ANSI text as UTF-8 (what the window layer shows), and UTF-8 back as ANSI:
// a character the code page lacks, or a broken sequence, becomes "?".
std::string host_ansi_to_utf8(std::string_view text);
std::string host_utf8_to_ansi(std::string_view text);

// Appends the UTF-8 form of a code point; one past U+10FFFF appends
// nothing.
void host_append_utf8(std::string& out, char32_t cp);

// The character of UTF-8 text that starts at byte `at` (< text.size()):
// its length in bytes, and its code point in *cp when cp is given.  A byte
// that starts no valid sequence (a stray continuation byte, a sequence cut
// short, an overlong form, a surrogate, one past U+10FFFF) is a character
// of its own, one byte long, U+FFFD.
std::size_t host_utf8_step(std::string_view text, std::size_t at, char32_t* cp = nullptr);
// The number of characters of UTF-8 text, as host_utf8_step counts them.
std::size_t host_utf8_length(std::string_view text);
// The byte offset of the character numbered `chars` (from 0), or the text's
// size when it has no more characters.
std::size_t host_utf8_offset(std::string_view text, std::size_t chars);

// Whether two texts are the same when ASCII letters are taken without
// regard to case; every other byte must match as it stands (no locale
// folds a byte of either code page here).  How the system matches names.
inline bool host_equal_any_case(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'a' && x <= 'z') x = char(x - 32);
        if (y >= 'a' && y <= 'z') y = char(y - 32);
        if (x != y) return false;
    }
    return true;
}

}  // namespace zvk
