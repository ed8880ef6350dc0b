// ANSI to OEM through iconv, one byte at a time so that one code without a
// counterpart does not stop the rest.
#include "platform/host_codepage.h"

#include <array>
#include <iconv.h>

namespace zvk {

namespace {

// Converts between CP1252 bytes, CP437 bytes and UTF-8. The 32 entries cover bytes 0x80-0x9F,
// where CP1252 departs from Latin-1, and serve both directions: indexed by byte one way, searched
// by code point the other. Only the CP437 mapping uses iconv, and its results are kept in a table
// built on first use. The length and offset functions both advance by the same stepping function,
// so they agree on what one character is.
constexpr char16_t kAnsiHigh[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

std::array<uint8_t, 128> make_ansi_to_oem() {
    std::array<uint8_t, 128> t;
    // Filled first, so that a converter that cannot be opened, or a code that fails to convert,
    // leaves "?" in place.
    t.fill('?');
    iconv_t cd = iconv_open("CP437", "CP1252");
    if (cd == iconv_t(-1)) return t;
    for (int c = 0x80; c <= 0xFF; ++c) {
        char in = char(c);
        char out[8];
        char* ip = &in;
        char* op = out;
        size_t il = 1, ol = sizeof out;
        // Null arguments put the converter back into its initial state, so a failure on one byte
        // does not carry over to the next.
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
        if (iconv(cd, &ip, &il, &op, &ol) != size_t(-1) && op - out == 1)
            t[size_t(c - 0x80)] = uint8_t(out[0]);
    }
    iconv_close(cd);
    return t;
}

}  // namespace

const uint8_t* host_ansi_to_oem() {
    // The language initialises a local static once even when threads arrive together, so no lock
    // is needed here.
    static const std::array<uint8_t, 128> table = make_ansi_to_oem();
    return table.data();
}

char16_t host_ansi_char(uint8_t b) { return b >= 0x80 && b < 0xA0 ? kAnsiHigh[b - 0x80] : char16_t(b); }

uint8_t host_ansi_byte(char16_t u) {
    // Code points 0x80-0x9F are not passed through but looked up: U+0081 is in the table and gives
    // 0x81, while U+0085 is not and gives "?".
    if (u < 0x80 || (u >= 0xA0 && u <= 0xFF)) return uint8_t(u);
    for (int k = 0; k < 32; ++k)
        if (kAnsiHigh[k] == u) return uint8_t(0x80 + k);
    return '?';
}

std::string host_ansi_to_utf8(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (unsigned char b : text) host_append_utf8(out, host_ansi_char(b));
    return out;
}

void host_append_utf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += char(cp);
    } else if (cp < 0x800) {
        // The lead byte takes the bits above the low six: U+00E9 gives 0xC3 and then 0xA9.
        out += char(0xC0 | (cp >> 6));
        out += char(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += char(0xE0 | (cp >> 12));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    } else if (cp < 0x110000) {
        out += char(0xF0 | (cp >> 18));
        out += char(0x80 | ((cp >> 12) & 0x3F));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    }
}

std::string host_utf8_to_ansi(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const auto b = static_cast<unsigned char>(text[i]);
        std::uint32_t cp = b;
        std::size_t n = 1;
        if (b >= 0xF0) {
            n = 4;
            cp = b & 0x07;
        } else if (b >= 0xE0) {
            n = 3;
            cp = b & 0x0F;
        } else if (b >= 0xC0) {
            n = 2;
            cp = b & 0x1F;
        } else if (b >= 0x80) {
            out += '?';  // a stray continuation byte
            ++i;
            continue;
        }
        bool good = i + n <= text.size();
        for (std::size_t k = 1; good && k < n; ++k) {
            const auto c = static_cast<unsigned char>(text[i + k]);
            if ((c & 0xC0) != 0x80) good = false;
            cp = (cp << 6) | (c & 0x3F);
        }
        if (!good) {
            out += '?';
            // Only the lead byte is skipped, so a character that cut the sequence short is still
            // read: the bytes E2 41 give "?A".
            ++i;
            continue;
        }
        i += n;
        // The range test must come before the narrowing to char16_t, which would turn U+10041 into
        // "A".
        out += cp < 0x80 ? char(cp) : cp <= 0xFFFF ? char(host_ansi_byte(char16_t(cp))) : '?';
    }
    return out;
}

std::size_t host_utf8_step(std::string_view text, std::size_t at, char32_t* cp) {
    const auto b = static_cast<unsigned char>(text[at]);
    auto broken = [&] {
        if (cp) *cp = 0xFFFD;
        return std::size_t{1};
    };
    if (b < 0x80) {
        if (cp) *cp = b;
        return 1;
    }
    std::size_t n;
    char32_t c;
    if (b >= 0xC2 && b <= 0xDF) {
        n = 2;
        c = b & 0x1F;
    } else if (b >= 0xE0 && b <= 0xEF) {
        n = 3;
        c = b & 0x0F;
    } else if (b >= 0xF0 && b <= 0xF4) {
        n = 4;
        c = b & 0x07;
    } else {
        return broken();  // a continuation byte, C0, C1 or F5-FF
    }
    // The caller keeps at below the size, so the subtraction cannot wrap, and the loop below stays
    // inside the text.
    if (text.size() - at < n) return broken();
    for (std::size_t k = 1; k < n; ++k) {
        const auto t = static_cast<unsigned char>(text[at + k]);
        if ((t & 0xC0) != 0x80) return broken();
        c = (c << 6) | (t & 0x3F);
    }
    // Overlong forms, surrogates and code points past U+10FFFF.
    if ((n == 3 && c < 0x800) || (n == 4 && (c < 0x10000 || c > 0x10FFFF)) || (c >= 0xD800 && c <= 0xDFFF))
        return broken();
    if (cp) *cp = c;
    return n;
}

std::size_t host_utf8_length(std::string_view text) {
    std::size_t count = 0;
    // A step is at least 1, so the loop ends on broken text too: the cut-short bytes E2 82 count
    // as two characters.
    for (std::size_t i = 0; i < text.size(); i += host_utf8_step(text, i)) ++count;
    return count;
}

std::size_t host_utf8_offset(std::string_view text, std::size_t chars) {
    std::size_t i = 0;
    // For the bytes 61 C3 A9, character 1 starts at offset 1, and asking for character 2 gives 3,
    // the size.
    for (; i < text.size() && chars > 0; --chars) i += host_utf8_step(text, i);
    return i;
}

}  // namespace zvk
