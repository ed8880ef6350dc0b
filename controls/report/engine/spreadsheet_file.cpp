// The binary spreadsheet files of versions 2, 3, 4 and 5: a stream of
// records, each a 16-bit type, a 16-bit length and its bytes, little-
// endian.  A worksheet is BOF, CODEPAGE, FONT, XF, DIMENSIONS, a cell
// record for each value (NUMBER for a number, LABEL for a text; an empty
// text makes no cell), EOF.  Version 5 is a workbook in a compound file
// (stream "Book"): its globals (BOF, CODEPAGE, FONT, 16 XFs, BOUNDSHEET
// naming the sheet "Report" and where its BOF stands, EOF) and then the
// worksheet.  Texts are 8-bit in the ANSI code page (CP1252) the CODEPAGE
// record declares, at most 255 bytes a cell.
//
//   record       v2      v3/v4          v5     bytes
//   BOF          0009    0209/0409      0809   version, type (0x10 sheet, 5 globals) [, build, year]
//   CODEPAGE     0042    0042           0042   8001 (the ANSI page, v2/v3) or 1252
//   FONT         0031    0231           0031   height in 1/20 point, flags, ... name
//   XF           0043    0243/0443      00E0   4, 12, 12 or 16 bytes, all default
//   DIMENSIONS   0000    0200           0200   first row, last row + 1, first col, last col + 1
//   NUMBER       0003    0203           0203   row, col, attributes (3 bytes) or XF, double
//   LABEL        0004    0204           0204   row, col, attributes or XF, length (8 bits v2), text
//   BOUNDSHEET   -       -              0085   offset of the sheet's BOF, 0, 0, name
//   EOF          000A    000A           000A
#include <cmath>
#include <cstring>

#include "controls/report/engine/export_files.h"
#include "platform/host_codepage.h"

namespace zvk::prneng {

namespace {

constexpr size_t kMaxRows = 16384, kMaxColumns = 256, kMaxLabel = 255;

void put16(std::string& s, uint16_t v) {
    s += char(v & 0xFF);
    s += char(v >> 8);
}
void put32(std::string& s, uint32_t v) {
    put16(s, uint16_t(v & 0xFFFF));
    put16(s, uint16_t(v >> 16));
}
void put_double(std::string& s, double v) {
    uint64_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    put32(s, uint32_t(bits));
    put32(s, uint32_t(bits >> 32));
}
void record(std::string& s, uint16_t type, const std::string& body) {
    put16(s, type);
    put16(s, uint16_t(body.size()));
    s += body;
}

// The worksheet's records from BOF to EOF.
std::string worksheet(const ExportSheet& sheet, int version, size_t columns) {
    std::string s, b;
    const size_t rows = sheet.rows.size() + (sheet.headings.empty() ? 0 : 1);
    const uint16_t xf = version == 5 ? 15 : 0;  // version 5: the first cell XF follows 15 style XFs
    auto cell_head = [&](size_t row, size_t col) {
        b.clear();
        put16(b, uint16_t(row));
        put16(b, uint16_t(col));
        if (version == 2)
            b.append(3, '\0');
        else
            put16(b, xf);
    };
    auto label = [&](size_t row, size_t col, const std::string& utf8) {
        std::string t = zvk::host_utf8_to_ansi(utf8);
        if (t.empty()) return;
        if (t.size() > kMaxLabel) t.resize(kMaxLabel);
        cell_head(row, col);
        if (version == 2)
            b += char(t.size());
        else
            put16(b, uint16_t(t.size()));
        b += t;
        record(s, version == 2 ? 0x0004 : 0x0204, b);
    };
    auto number = [&](size_t row, size_t col, double v) {
        cell_head(row, col);
        put_double(b, v);
        record(s, version == 2 ? 0x0003 : 0x0203, b);
    };

    b.clear();
    if (version == 2) {
        put16(b, 2);
        put16(b, 0x10);
        record(s, 0x0009, b);
    } else {
        put16(b, version == 5 ? 0x0500 : 0);
        put16(b, 0x10);
        put16(b, 0);
        if (version == 5) put16(b, 0);
        record(s, version == 3 ? 0x0209 : version == 4 ? 0x0409 : 0x0809, b);
    }
    if (version != 5) {
        b.clear();
        put16(b, version == 4 ? 1252 : 0x8001);
        record(s, 0x0042, b);
        b.clear();
        put16(b, 200);  // 10 points
        put16(b, 0);
        if (version != 2) put16(b, 0x7FFF);  // the window's text colour
        b += char(5);
        b += "Arial";
        record(s, version == 2 ? 0x0031 : 0x0231, b);
        record(s,
               version == 2   ? 0x0043
               : version == 3 ? 0x0243
                              : 0x0443,
               std::string(version == 2 ? 4 : 12, '\0'));
    }
    b.clear();
    put16(b, 0);
    put16(b, uint16_t(rows));
    put16(b, 0);
    put16(b, uint16_t(columns));
    if (version != 2) put16(b, 0);
    record(s, version == 2 ? 0x0000 : 0x0200, b);

    for_each_cell(sheet, label, number);
    record(s, 0x000A, {});
    return s;
}

// The globals of a version 5 workbook, given where the sheet will begin.
std::string workbook_globals(uint32_t sheet_at) {
    std::string s, b;
    put16(b, 0x0500);
    put16(b, 0x0005);
    put16(b, 0);
    put16(b, 0);
    record(s, 0x0809, b);
    b.clear();
    put16(b, 1252);
    record(s, 0x0042, b);
    b.clear();
    put16(b, 200);      // 10 points
    put16(b, 0);        // flags
    put16(b, 0x7FFF);   // the window's text colour
    put16(b, 400);      // weight
    put16(b, 0);        // escapement
    b.append(4, '\0');  // underline, family, character set, reserved
    b += char(5);
    b += "Arial";
    record(s, 0x0031, b);
    for (int i = 0; i < 16; ++i) record(s, 0x00E0, std::string(16, '\0'));
    b.clear();
    put32(b, sheet_at);
    b += '\0';  // visible
    b += '\0';  // a worksheet
    b += char(6);
    b += "Report";
    record(s, 0x0085, b);
    record(s, 0x000A, {});
    return s;
}

}  // namespace

bool spreadsheet_bytes(const ExportSheet& sheet, int version, std::string* out, std::string* why) {
    size_t columns = sheet.headings.size();
    for (const auto& r : sheet.rows) columns = std::max(columns, r.size());
    const size_t rows = sheet.rows.size() + (sheet.headings.empty() ? 0 : 1);
    if (rows > kMaxRows || columns > kMaxColumns) {
        *why = "The report has more rows or columns than the spreadsheet file holds (" +
               std::to_string(kMaxRows) + " rows of " + std::to_string(kMaxColumns) + " columns).";
        return false;
    }
    if (version != 5) {
        *out = worksheet(sheet, version, columns);
        return true;
    }
    const std::string globals = workbook_globals(0);  // its size does not depend on the offset
    const std::string book = workbook_globals(uint32_t(globals.size())) + worksheet(sheet, 5, columns);
    if (!compound_file_bytes("Book", book, out)) {
        *why = "The report is too large for the spreadsheet file.";
        return false;
    }
    return true;
}

}  // namespace zvk::prneng
