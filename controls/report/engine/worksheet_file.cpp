// The worksheet files WKS and WK1: records of a 16-bit opcode, a 16-bit
// length and its bytes, little-endian: BOF (0000: 0404 for WKS, 0406 for
// WK1), RANGE (0006: first column, first row, last column, last row), a
// cell record for each value and EOF (0001).  A cell begins with a format
// byte (FF: protected, the sheet's default format), its column and its
// row; NUMBER (000E) holds a double, LABEL (000F) the text after a "'"
// (left-aligned), ended by NUL, at most 240 bytes.  The format's readers
// take the text's 8-bit characters as code page 850, so texts are written
// in it (a character it lacks becomes "?").
#include <cmath>
#include <cstring>

#include "controls/report/engine/export_files.h"

namespace zvk::prneng {

namespace {

constexpr size_t kMaxColumns = 256, kMaxLabel = 240;

// The code points of code page 850's bytes 0x80-0xFF.
constexpr char16_t kCp850[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE,
    0x00EC, 0x00C4, 0x00C5, 0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9, 0x00FF, 0x00D6,
    0x00DC, 0x00F8, 0x00A3, 0x00D8, 0x00D7, 0x0192, 0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA,
    0x00BA, 0x00BF, 0x00AE, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB, 0x2591, 0x2592, 0x2593, 0x2502,
    0x2524, 0x00C1, 0x00C2, 0x00C0, 0x00A9, 0x2563, 0x2551, 0x2557, 0x255D, 0x00A2, 0x00A5, 0x2510, 0x2514,
    0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x00E3, 0x00C3, 0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550,
    0x256C, 0x00A4, 0x00F0, 0x00D0, 0x00CA, 0x00CB, 0x00C8, 0x0131, 0x00CD, 0x00CE, 0x00CF, 0x2518, 0x250C,
    0x2588, 0x2584, 0x00A6, 0x00CC, 0x2580, 0x00D3, 0x00DF, 0x00D4, 0x00D2, 0x00F5, 0x00D5, 0x00B5, 0x00FE,
    0x00DE, 0x00DA, 0x00DB, 0x00D9, 0x00FD, 0x00DD, 0x00AF, 0x00B4, 0x00AD, 0x00B1, 0x2017, 0x00BE, 0x00B6,
    0x00A7, 0x00F7, 0x00B8, 0x00B0, 0x00A8, 0x00B7, 0x00B9, 0x00B3, 0x00B2, 0x25A0, 0x00A0,
};

std::string to_cp850(std::string_view utf8) {
    std::string out;
    for (size_t at = 0; at < utf8.size();) {
        char32_t u = next_code_point(utf8, &at);
        if (u < 0x20) {
            out += ' ';
            continue;
        }
        if (u < 0x80) {
            out += char(u);
            continue;
        }
        char c = '?';
        for (int i = 0; i < 128; ++i)
            if (kCp850[i] == u) c = char(0x80 + i);
        out += c;
    }
    return out;
}

void put16(std::string& s, uint16_t v) {
    s += char(v & 0xFF);
    s += char(v >> 8);
}
void record(std::string& s, uint16_t type, const std::string& body) {
    put16(s, type);
    put16(s, uint16_t(body.size()));
    s += body;
}

}  // namespace

bool worksheet_bytes(const ExportSheet& sheet, int kind, std::string* out, std::string* why) {
    const size_t max_rows = kind == 0 ? 2048 : 8192;
    size_t columns = sheet.headings.size();
    for (const auto& r : sheet.rows) columns = std::max(columns, r.size());
    const size_t rows = sheet.rows.size() + (sheet.headings.empty() ? 0 : 1);
    if (rows > max_rows || columns > kMaxColumns) {
        *why = "The report has more rows or columns than the worksheet file holds (" +
               std::to_string(max_rows) + " rows of " + std::to_string(kMaxColumns) + " columns).";
        return false;
    }
    std::string& s = *out;
    s.clear();
    std::string b;
    put16(b, kind == 0 ? 0x0404 : 0x0406);
    record(s, 0x0000, b);
    b.clear();
    put16(b, 0);
    put16(b, 0);
    put16(b, uint16_t(columns ? columns - 1 : 0));
    put16(b, uint16_t(rows ? rows - 1 : 0));
    record(s, 0x0006, b);
    auto cell_head = [&](size_t row, size_t col) {
        b.clear();
        b += char(0xFF);
        put16(b, uint16_t(col));
        put16(b, uint16_t(row));
    };
    auto label = [&](size_t row, size_t col, const std::string& utf8) {
        std::string t = to_cp850(utf8);
        if (t.empty()) return;
        if (t.size() > kMaxLabel) t.resize(kMaxLabel);
        cell_head(row, col);
        b += '\'';
        b += t;
        b += '\0';
        record(s, 0x000F, b);
    };
    for_each_cell(sheet, label, [&](size_t row, size_t c, double value) {
        cell_head(row, c);
        uint64_t bits;
        std::memcpy(&bits, &value, sizeof bits);
        for (int i = 0; i < 8; ++i) b += char((bits >> (8 * i)) & 0xFF);
        record(s, 0x000E, b);
    });
    record(s, 0x0001, {});
    return true;
}

}  // namespace zvk::prneng
