// Pieces, strict numbers, the number form of attribute texts, name tables
// and the OEM/ANSI conversion.
#include "mwapi/values/text.h"

#include <array>
#include <cmath>
#include <cstdio>
#include <limits>

#include "base/values.h"
#include "platform/host_codepage.h"

namespace zvk::mw {

namespace {

// Supplies the low-level text work for attribute values: splitting at a delimiter, strict number
// parsing, compact number output, name lookup and code page conversion. Parsers report success as
// a bool, read the whole text and write their outputs only when it is accepted. The narrower
// integer parsers build on parse_int, and append_float hands whole numbers to append_int. Pieces
// are views into the caller's text, which must outlive the iterator.
bool is_digit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

// ---- pieces ---------------------------------------------------------------------------------

PieceIter::PieceIter(std::string_view text, char delim) : delim_(delim) {
    size_t at = text.find(delim);
    if (at == std::string_view::npos) {
        piece_ = text;
    } else {
        piece_ = text.substr(0, at);
        // The remainder keeps its leading delimiter. That tells "A," (remainder ",", one more
        // empty piece) from "A" (empty remainder, no more pieces).
        rest_ = text.substr(at);
    }
}

bool PieceIter::next() {
    if (rest_.empty()) return false;
    // Skips the delimiter that the remainder starts with.
    std::string_view after = rest_.substr(1);
    size_t at = after.find(delim_);
    if (at == std::string_view::npos) {
        piece_ = after;
        rest_ = {};
    } else {
        piece_ = after.substr(0, at);
        rest_ = after.substr(at);
    }
    return true;
}

void PieceIter::take_rest() {
    // Piece and remainder lie next to each other in the same text, so lengthening the view is
    // enough. After the first piece of "a,b,c" this gives "a,b,c" again, and after one next() it
    // gives "b,c".
    piece_ = std::string_view(piece_.data(), piece_.size() + rest_.size());
    rest_ = {};
}

// ---- strict numbers -------------------------------------------------------------------------

bool parse_int(std::string_view t, uint32_t& magnitude, int& sign) {
    if (t.empty()) return false;
    size_t i = 0;
    int s = 1;
    if (t[0] == '+' || t[0] == '-') {
        s = t[0] == '-' ? -1 : 1;
        ++i;
    }
    if (i >= t.size()) return false;
    uint64_t v = 0;
    for (; i < t.size(); ++i) {
        if (!is_digit(t[i])) return false;
        v = v * 10 + uint64_t(t[i] - '0');
        // Checked after each digit, so v is at most 4294967295 before the next multiplication and
        // the 64-bit value cannot overflow, however long the text is.
        if (v > 0xFFFFFFFFull) return false;
    }
    // Sign and magnitude stay apart, so "-0" arrives as 0 with sign -1: parse_ushort refuses it,
    // while parse_short takes it as 0.
    magnitude = uint32_t(v);
    sign = s;
    return true;
}

bool parse_ushort(std::string_view t, uint16_t& out) {
    uint32_t m;
    int s;
    if (!parse_int(t, m, s) || s < 0 || m > 65535) return false;
    out = uint16_t(m);
    return true;
}

bool parse_short(std::string_view t, int16_t& out) {
    uint32_t m;
    int s;
    if (!parse_int(t, m, s)) return false;
    if (s > 0 && m > 32767) return false;
    // The negative side reaches one further, so "-32768" passes while "32768" does not.
    if (s < 0 && m > 32768) return false;
    out = int16_t(s > 0 ? int32_t(m) : -int32_t(m));
    return true;
}

bool parse_hex(std::string_view t, uint32_t& out) {
    // Eight digits fill the 32 bits exactly, so the loop cannot overflow. The empty text passes
    // and gives 0, and lower-case digits are refused.
    if (t.size() > 8) return false;
    uint32_t v = 0;
    for (char c : t) {
        uint32_t d;
        if (is_digit(c))
            d = uint32_t(c - '0');
        else if (c >= 'A' && c <= 'F')
            d = uint32_t(c - 'A' + 10);
        else
            return false;
        v = v * 16 + d;
    }
    out = v;
    return true;
}

// Accepts an optional sign, digits, and a point that must be followed by digits: ".5" and "-3.25"
// pass, while "5.", "1e3" and " 1" are refused. The check comes before strtod, which by itself
// would also take exponents, leading blanks and trailing text.
bool parse_number(std::string_view t, float& out) {
    if (t.empty()) return false;
    size_t i = 0;
    if (t[0] == '+' || t[0] == '-') ++i;
    size_t digits = 0;
    while (i < t.size() && is_digit(t[i])) {
        ++i;
        ++digits;
    }
    if (i < t.size()) {
        if (t[i] != '.' || i + 1 == t.size()) return false;
        for (size_t j = i + 1; j < t.size(); ++j)
            if (!is_digit(t[j])) return false;
    } else if (digits == 0) {
        return false;  // a lone sign
    }
    // The standard decimal conversion wants a terminated text; attribute
    // texts are short, a longer one is held on the heap.
    std::string copy(t);
    double d = std::strtod(copy.c_str(), nullptr);
    // Beyond single precision the value becomes an infinity of its sign
    // rather than an undefined narrowing.
    constexpr double kMax = std::numeric_limits<float>::max();
    if (d > kMax || d < -kMax)
        out = d > 0 ? std::numeric_limits<float>::infinity() : -std::numeric_limits<float>::infinity();
    else
        out = static_cast<float>(d);
    return true;
}

// ---- number form ----------------------------------------------------------------------------

void append_int(std::string& out, long long v) {
    if (v >= INT32_MIN && v <= INT32_MAX) {
        // The longest value, "-2147483648", takes 11 characters.
        char text[12];
        out.append(text, zvk::int_to_text(int32_t(v), text));
        return;
    }
    char buf[24];
    int n = std::snprintf(buf, sizeof buf, "%lld", v);
    out.append(buf, size_t(n));
}

void append_float(std::string& out, double v, int decimals) {
    // Infinities, which parse_number can produce, are written as 0.
    if (!std::isfinite(v)) {
        out += '0';
        return;
    }
    if (decimals == 0) {
        double r = std::round(v);  // half away from zero
        // Clamped before the cast, because converting a double outside the range of long long is
        // undefined. 2.5 gives "3" and 1e12 gives "2147483647".
        if (r > 2147483647.0) r = 2147483647.0;
        if (r < -2147483648.0) r = -2147483648.0;
        append_int(out, static_cast<long long>(r));
        return;
    }
    bool negative = std::signbit(v);
    double a = std::fabs(v);
    // Digits without sign or point, and the place of the point relative to
    // the first digit.
    std::string digits;
    // The number of digits in front of the point; zero or less means zeros between the point and
    // the first digit. 12.5 has digits "125" and point 2, and 0.05 has digits "5" and point -1.
    int point;
    // Large enough for the fixed form of the biggest double: 309 digits, a point and the 40
    // decimals allowed below.
    char buf[400];
    if (decimals < 0) {
        // Six significant digits: 1234567 prints as "1.23457e+06", giving digits "123457" and
        // point 7, which ends as "1234570".
        int n = std::snprintf(buf, sizeof buf, "%.5e", a);
        std::string_view s(buf, size_t(n));
        size_t e = s.find('e');
        for (size_t i = 0; i < e; ++i)
            if (s[i] != '.') digits += s[i];
        // The exponent counts from behind the first digit, hence the added 1.
        point = std::atoi(buf + e + 1) + 1;
        while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
    } else {
        if (decimals > 40) decimals = 40;
        int n = std::snprintf(buf, sizeof buf, "%.*f", decimals, a);
        std::string_view s(buf, size_t(n));
        size_t dot = s.find('.');
        point = int(dot == std::string_view::npos ? s.size() : dot);
        for (char c : s)
            if (c != '.') digits += c;
        // Leading zeros move the point left; the fixed form keeps trailing ones.
        size_t lead = 0;
        while (lead < digits.size() && digits[lead] == '0') ++lead;
        // A value that rounds to nothing, such as 0.001 with two decimals, loses all its digits
        // here and is written as 0 below.
        if (lead == digits.size()) digits.clear();
        digits.erase(0, lead);
        point -= int(lead);
    }
    // Returns before the sign is written, so neither negative zero nor a negative value rounded to
    // zero gives "-0".
    if (digits.empty() || digits[0] == '0' || point < -40) {
        out += '0';
        return;
    }
    std::string text;
    if (negative) text += '-';
    if (point <= 0) {
        // No zero is written in front of the point: 0.05 becomes ".05", and 0.5 with two decimals
        // becomes ".50".
        text += '.';
        text.append(size_t(-point), '0');
        text += digits;
    } else {
        size_t p = size_t(point);
        if (digits.size() >= p) {
            text.append(digits, 0, p);
            if (digits.size() > p) {
                text += '.';
                text.append(digits, p);
            }
        } else {
            text += digits;
            text.append(p - digits.size(), '0');
        }
    }
    if (text.size() > 40) text.resize(40);
    out += text;
}

std::string format_float(double v, int decimals) {
    std::string s;
    append_float(s, v, decimals);
    return s;
}

void append_hex8(std::string& out, uint32_t v) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    // Takes four bits at a time from the top and keeps leading zeros, so 255 gives "000000FF", a
    // form parse_hex reads back.
    for (int shift = 28; shift >= 0; shift -= 4) out += kDigits[(v >> shift) & 15];
}

// ---- name tables ----------------------------------------------------------------------------

int lookup_name(std::span<const std::string_view> names, std::string_view text) {
    int lo = 0;
    int hi = int(names.size()) - 1;
    while (lo <= hi) {
        int mid = lo + (hi - lo) / 2;
        // Byte order as unsigned: string_view compares chars through
        // char_traits<char>, which orders as unsigned char.
        int c = text.compare(names[size_t(mid)]);
        if (c == 0) return mid;
        if (c < 0)
            hi = mid - 1;
        else
            lo = mid + 1;
    }
    return -1;
}

std::string_view name_at(std::span<const std::string_view> names, int index) {
    if (index < 0 || size_t(index) >= names.size()) return "?";
    return names[size_t(index)];
}

// ---- code pages -----------------------------------------------------------------------------

namespace {

// The ANSI byte of each OEM byte 0x80-0xFF: the inverse of the platform's
// ANSI-to-OEM table; an OEM character with no ANSI counterpart becomes "?".
const std::array<uint8_t, 128>& oem_to_ansi_table() {
    // Built on the first call and then shared; the language guarantees that this initialisation
    // runs once, even with several threads.
    static const std::array<uint8_t, 128> table = [] {
        std::array<uint8_t, 128> t;
        t.fill(uint8_t('?'));
        const uint8_t* to_oem = host_ansi_to_oem();
        for (int a = 0x80; a <= 0xFF; ++a) {
            uint8_t o = to_oem[a - 0x80];
            // An entry still holding "?" is free, so when several ANSI bytes map to one OEM byte
            // the lowest of them wins. Mappings below 0x80 are passed over, since the table covers
            // the upper half alone.
            if (o >= 0x80 && t[o - 0x80] == uint8_t('?')) t[o - 0x80] = uint8_t(a);
        }
        return t;
    }();
    return table;
}

}  // namespace

std::string oem_to_ansi_if(std::string_view text, bool oem_mode) {
    std::string out(text);
    if (!oem_mode) return out;
    const auto& table = oem_to_ansi_table();
    for (char& c : out) {
        uint8_t b = uint8_t(c);
        // Bytes below 0x80 are the same in both directions and stay as they are. Each byte is
        // replaced by one byte, so the length does not change.
        if (b >= 0x80) c = char(table[b - 0x80]);
    }
    return out;
}

std::string ansi_to_oem_if(std::string_view text, bool oem_mode) {
    std::string out(text);
    if (!oem_mode) return out;
    const uint8_t* to_oem = host_ansi_to_oem();
    for (char& c : out) {
        uint8_t b = uint8_t(c);
        // Uses the platform's table directly. Where several ANSI bytes share an OEM byte,
        // converting back with oem_to_ansi_if does not restore each of them.
        if (b >= 0x80) c = char(to_oem[b - 0x80]);
    }
    return out;
}

}  // namespace zvk::mw
