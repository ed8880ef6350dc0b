// Units and bytes of the server's character set.
#include "client/api/wide_text.h"

namespace m::client_api {
namespace {

// The code points of bytes 0x80-0x9F; the five the code page leaves
// unassigned stand for themselves.
constexpr char16_t kHigh[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

}  // namespace

char16_t unit_of_byte(uint8_t byte) {
    return byte >= 0x80 && byte < 0xA0 ? kHigh[byte - 0x80] : char16_t(byte);
}

uint8_t byte_of_unit(char16_t unit) {
    if (unit < 0x80 || (unit >= 0xA0 && unit <= 0xFF)) return uint8_t(unit);
    for (int k = 0; k < 32; ++k)
        if (kHigh[k] == unit) return uint8_t(0x80 + k);
    return '?';
}

NarrowText narrow(const char16_t* units) {
    NarrowText t;
    if (!units) return t;
    t.null = false;
    for (; *units; ++units) t.bytes += char(byte_of_unit(*units));
    return t;
}

std::string narrow(std::u16string_view units) {
    std::string out;
    out.reserve(units.size());
    for (char16_t u : units) out += char(byte_of_unit(u));
    return out;
}

void widen_into(const char* bytes, size_t n, char16_t* out) {
    for (size_t i = 0; i < n; ++i) out[i] = unit_of_byte(uint8_t(bytes[i]));
}

}  // namespace m::client_api
