// ANSI to OEM through iconv, one byte at a time so that one code without a
// counterpart does not stop the rest.
#include "platform/host_codepage.h"

#include <array>
#include <iconv.h>

namespace zvk {

namespace {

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

}  // namespace zvk
