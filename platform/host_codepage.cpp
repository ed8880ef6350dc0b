// ANSI to OEM through iconv, one byte at a time so that one code without a
// counterpart does not stop the rest.
#include "platform/host_codepage.h"

#include <array>
#include <iconv.h>

namespace zvk {

namespace {

constexpr char16_t kAnsiHigh[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

std::array<uint8_t, 128> make_ansi_to_oem() {
    std::array<uint8_t, 128> t;
    t.fill('?');
    iconv_t cd = iconv_open("CP437", "CP1252");
    if (cd == iconv_t(-1)) return t;
    for (int c = 0x80; c <= 0xFF; ++c) {
        char in = char(c);
        char out[8];
        char* ip = &in;
        char* op = out;
        size_t il = 1, ol = sizeof out;
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
        if (iconv(cd, &ip, &il, &op, &ol) != size_t(-1) && op - out == 1)
            t[size_t(c - 0x80)] = uint8_t(out[0]);
    }
    iconv_close(cd);
    return t;
}

}  // namespace

const uint8_t* host_ansi_to_oem() {
    static const std::array<uint8_t, 128> table = make_ansi_to_oem();
    return table.data();
}

char16_t host_ansi_char(uint8_t b) { return b >= 0x80 && b < 0xA0 ? kAnsiHigh[b - 0x80] : char16_t(b); }

uint8_t host_ansi_byte(char16_t u) {
    if (u < 0x80 || (u >= 0xA0 && u <= 0xFF)) return uint8_t(u);
    for (int k = 0; k < 32; ++k)
        if (kAnsiHigh[k] == u) return uint8_t(0x80 + k);
    return '?';
}

}  // namespace zvk
