// The text helpers the export writers share: UTF-8 taken apart into code
// points.
#include "controls/report/engine/export_files.h"

namespace zvk::prneng {

char32_t next_code_point(std::string_view s, size_t* at) {
    const size_t i = *at;
    const auto b = static_cast<unsigned char>(s[i]);
    size_t n = 0;
    char32_t cp = 0;
    char32_t least = 0;
    if (b < 0x80) {
        *at = i + 1;
        return b;
    } else if (b >= 0xC2 && b < 0xE0) {
        n = 2, cp = b & 0x1F, least = 0x80;
    } else if (b >= 0xE0 && b < 0xF0) {
        n = 3, cp = b & 0x0F, least = 0x800;
    } else if (b >= 0xF0 && b < 0xF5) {
        n = 4, cp = b & 0x07, least = 0x10000;
    }
    bool good = n && i + n <= s.size();
    for (size_t k = 1; good && k < n; ++k) {
        const auto c = static_cast<unsigned char>(s[i + k]);
        good = (c & 0xC0) == 0x80;
        cp = (cp << 6) | (c & 0x3F);
    }
    // Over-long forms, surrogates and values past U+10FFFF are broken too.
    if (!good || cp < least || cp > 0x10FFFF || (cp >= 0xD800 && cp < 0xE000)) {
        *at = i + 1;
        return 0xFFFD;
    }
    *at = i + n;
    return cp;
}

}  // namespace zvk::prneng
