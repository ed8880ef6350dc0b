// 128-bit class and interface identifiers and their "{xxxxxxxx-xxxx-xxxx-
// xxxx-xxxxxxxxxxxx}" text form; the identifiers of our interfaces.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace zvk::com {

// Laid out as the identifier's 16 bytes are stored: a 32-bit, two 16-bit
// fields in host (little-endian) order, then 8 bytes; comparing two of
// them byte by byte (as the automation client does) compares this layout.
struct Guid {
    uint32_t data1 = 0;
    uint16_t data2 = 0;
    uint16_t data3 = 0;
    uint8_t data4[8] = {};

    friend constexpr bool operator==(const Guid& a, const Guid& b) {
        if (a.data1 != b.data1 || a.data2 != b.data2 || a.data3 != b.data3) return false;
        for (int i = 0; i < 8; ++i)
            if (a.data4[i] != b.data4[i]) return false;
        return true;
    }
};
static_assert(sizeof(Guid) == 16);

namespace detail {
constexpr int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}
}  // namespace detail

// Parses the braced text form (either case of hex digits); nothing when
// the text is not exactly that form.
constexpr std::optional<Guid> guid_parse(std::string_view s) {
    if (s.size() != 38 || s[0] != '{' || s[37] != '}') return std::nullopt;
    if (s[9] != '-' || s[14] != '-' || s[19] != '-' || s[24] != '-') return std::nullopt;
    // positions of the 32 hex digits
    uint8_t bytes[16] = {};
    int n = 0;
    for (size_t i = 1; i < 37; ++i) {
        if (i == 9 || i == 14 || i == 19 || i == 24) continue;
        int h = detail::hex_digit(s[i]);
        if (h < 0) return std::nullopt;
        bytes[n / 2] = static_cast<uint8_t>(bytes[n / 2] << 4 | h);
        ++n;
    }
    Guid g;
    g.data1 = uint32_t(bytes[0]) << 24 | uint32_t(bytes[1]) << 16 | uint32_t(bytes[2]) << 8 | bytes[3];
    g.data2 = static_cast<uint16_t>(bytes[4] << 8 | bytes[5]);
    g.data3 = static_cast<uint16_t>(bytes[6] << 8 | bytes[7]);
    for (int i = 0; i < 8; ++i) g.data4[i] = bytes[8 + i];
    return g;
}

// An identifier written in the source: a malformed text fails to compile
// where it is used in a constant expression.
consteval Guid guid(std::string_view s) {
    auto g = guid_parse(s);
    if (!g) throw "malformed identifier";
    return *g;
}

// The braced text form with upper-case hex digits.
std::string guid_format(const Guid& g);

inline constexpr Guid IID_NULL{};
inline constexpr Guid IID_IUnknown = guid("{00000000-0000-0000-C000-000000000046}");
inline constexpr Guid IID_IClassFactory = guid("{00000001-0000-0000-C000-000000000046}");
inline constexpr Guid IID_ILockBytes = guid("{0000000A-0000-0000-C000-000000000046}");
inline constexpr Guid IID_IStorage = guid("{0000000B-0000-0000-C000-000000000046}");
inline constexpr Guid IID_IStream = guid("{0000000C-0000-0000-C000-000000000046}");
inline constexpr Guid IID_IEnumSTATSTG = guid("{0000000D-0000-0000-C000-000000000046}");
inline constexpr Guid IID_IPersistFile = guid("{0000010B-0000-0000-C000-000000000046}");
inline constexpr Guid IID_IDispatch = guid("{00020400-0000-0000-C000-000000000046}");
inline constexpr Guid IID_ITypeInfo = guid("{00020401-0000-0000-C000-000000000046}");
inline constexpr Guid IID_IEnumVARIANT = guid("{00020404-0000-0000-C000-000000000046}");
inline constexpr Guid IID_IErrorInfo = guid("{1CF2B120-547D-101B-8E65-08002B2EC713}");
inline constexpr Guid IID_ISupportErrorInfo = guid("{DF0B3D60-548F-101B-8E65-08002B2EC713}");

}  // namespace zvk::com
