// String allocation with the 4-byte length prefix, and UTF conversions.
#include "platform/com/bstr.h"

#include <cstdlib>
#include <cstring>

namespace zvk::com {

// Allocates length-prefixed strings, reads their lengths and converts between UTF-8 and UTF-16.
// The allocators funnel into this one, which writes the prefix and the terminator and returns the
// address just after the prefix. bstr_free and the length functions step back 4 bytes from that
// address, so they accept only null or a pointer made here. The converters do not fail on
// malformed text but put U+FFFD in its place.
Bstr bstr_alloc_byte_len(const char* bytes, uint32_t len) {
    if (len > kBstrMaxBytes) return nullptr;
    // prefix, text, and two zero bytes (a terminator even for odd lengths)
    auto* block = static_cast<char*>(std::malloc(size_t(len) + 4 + 2));
    if (!block) return nullptr;
    // The prefix counts neither itself nor the terminator: three code units store 6 here, in a
    // block of 12 bytes.
    std::memcpy(block, &len, 4);
    if (bytes)
        std::memcpy(block + 4, bytes, len);
    else
        std::memset(block + 4, 0, len);
    block[4 + len] = 0;
    block[5 + len] = 0;
    return reinterpret_cast<Bstr>(block + 4);
}

Bstr bstr_alloc_len(const char16_t* text, uint32_t len) {
    // Halving the limit keeps len * 2 within 32 bits: the most allowed is 0x3FFFFFF8 units, which
    // gives 0x7FFFFFF0 bytes.
    if (len > kBstrMaxBytes / 2) return nullptr;
    return bstr_alloc_byte_len(reinterpret_cast<const char*>(text), len * 2);
}

Bstr bstr_alloc(std::u16string_view text) {
    // Checked at full width, since the cast below would cut a larger size down to a small one that
    // passes.
    if (text.size() > kBstrMaxBytes / 2) return nullptr;
    return bstr_alloc_len(text.data(), static_cast<uint32_t>(text.size()));
}

void bstr_free(Bstr s) {
    if (s) std::free(reinterpret_cast<char*>(s) - 4);
}

uint32_t bstr_byte_len(const char16_t* s) {
    if (!s) return 0;
    uint32_t n;
    std::memcpy(&n, reinterpret_cast<const char*>(s) - 4, 4);
    return n;
}

// An odd byte length rounds down: 5 bytes count as 2 units.
uint32_t bstr_len(const char16_t* s) { return bstr_byte_len(s) / 2; }

std::u16string utf8_to_utf16(std::string_view s) {
    std::u16string out;
    out.reserve(s.size());
    size_t i = 0;
    while (i < s.size()) {
        auto c = static_cast<unsigned char>(s[i]);
        uint32_t cp = 0xFFFD;
        // The number of continuation bytes the lead byte calls for; 9 marks a byte that cannot
        // lead, such as a stray continuation byte.
        size_t need = c < 0x80 ? 0 : (c >> 5) == 6 ? 1 : (c >> 4) == 14 ? 2 : (c >> 3) == 30 ? 3 : 9;
        if (need == 0) {
            cp = c;
            ++i;
        } else if (need == 9 || i + need >= s.size()) {
            // A bad lead or a sequence cut off by the end uses up one byte only, so decoding picks
            // up again at the very next one.
            ++i;
        } else {
            // The mask keeps the lead byte's payload bits. For E2 82 AC need is 2 and the mask
            // 0x0F, so cp goes 0x2, 0x82, 0x20AC.
            cp = c & (0x3F >> need);
            bool ok = true;
            for (size_t k = 1; k <= need; ++k) {
                auto d = static_cast<unsigned char>(s[i + k]);
                if ((d & 0xC0) != 0x80) ok = false;
                cp = cp << 6 | (d & 0x3F);
            }
            // Surrogate values are refused even when well formed as bytes; letting them through
            // would put unpaired surrogates in the result.
            if (ok && cp <= 0x10FFFF && !(cp >= 0xD800 && cp < 0xE000)) {
                i += need + 1;
            } else {
                cp = 0xFFFD;
                ++i;
            }
        }
        if (cp >= 0x10000) {
            // U+1F600 leaves 0xF600 here, which splits into 0x3D and 0x200 and so gives D83D DE00.
            cp -= 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(cp));
        }
    }
    return out;
}

std::string utf16_to_utf8(std::u16string_view s) {
    std::string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size(); ++i) {
        uint32_t cp = s[i];
        // A high surrogate counts only with a low one right after it; both are then consumed.
        // Either kind alone falls to the next branch.
        if (cp >= 0xD800 && cp < 0xDC00 && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] < 0xE000) {
            cp = 0x10000 + ((cp - 0xD800) << 10) + (s[i + 1] - 0xDC00);
            ++i;
        } else if (cp >= 0xD800 && cp < 0xE000) {
            cp = 0xFFFD;
        }
        if (cp < 0x80) {
            out.push_back(static_cast<char>(cp));
        } else if (cp < 0x800) {
            out.push_back(static_cast<char>(0xC0 | cp >> 6));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else if (cp < 0x10000) {
            out.push_back(static_cast<char>(0xE0 | cp >> 12));
            out.push_back(static_cast<char>(0x80 | (cp >> 6 & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xF0 | cp >> 18));
            out.push_back(static_cast<char>(0x80 | (cp >> 12 & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp >> 6 & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        }
    }
    return out;
}

Bstr bstr_from_utf8(std::string_view s) { return bstr_alloc(utf8_to_utf16(s)); }

// Lengths are compared as units against bytes, and each byte of b is matched with one unit of a.
bool names_equal(std::u16string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char16_t x = a[i];
        auto y = static_cast<unsigned char>(b[i]);
        if (x >= u'A' && x <= u'Z') x = static_cast<char16_t>(x + 32);
        if (y >= 'A' && y <= 'Z') y = static_cast<unsigned char>(y + 32);
        if (x != y) return false;
    }
    return true;
}

}  // namespace zvk::com
