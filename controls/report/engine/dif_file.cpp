// DIF export: the data interchange format's header (TABLE, VECTORS,
// TUPLES, DATA) and one tuple of the report's rows a line of the table,
// the column headings first.  The format names no character set; its
// readers take the ANSI code page, so texts are written in CP1252 (a
// character it lacks becomes "?").
#include <cmath>
#include <cstdio>

#include "controls/report/engine/export_files.h"
#include "platform/host_codepage.h"

namespace zvk::prneng {

namespace {

// A header item: its name, then "0,number" and a quoted text.
void header_item(std::string& out, const char* name, size_t number, const std::string& text) {
    out += name;
    out += "\r\n0,";
    out += std::to_string(number);
    out += "\r\n\"";
    out += text;
    out += "\"\r\n";
}

// A text value: "1,0" and the text between quotes on a line of its own.
// Readers take everything between the line's first and last quote, so a
// quote inside stays as it is; line ends become blanks.
void text_value(std::string& out, const std::string& utf8) {
    out += "1,0\r\n\"";
    for (char c : zvk::host_utf8_to_ansi(utf8)) out += (c == '\r' || c == '\n') ? ' ' : c;
    out += "\"\r\n";
}

}  // namespace

std::string dif_bytes(const ExportSheet& sheet) {
    size_t columns = sheet.headings.size();
    for (const auto& r : sheet.rows) columns = std::max(columns, r.size());
    const size_t tuples = sheet.rows.size() + (sheet.headings.empty() ? 0 : 1);
    std::string out;
    std::string title;
    for (char c : zvk::host_utf8_to_ansi(sheet.title)) title += c == '"' ? '\'' : c;
    header_item(out, "TABLE", 1, title);
    header_item(out, "VECTORS", columns, "");
    header_item(out, "TUPLES", tuples, "");
    header_item(out, "DATA", 0, "");
    auto tuple = [&](auto&& value_at) {
        out += "-1,0\r\nBOT\r\n";
        for (size_t c = 0; c < columns; ++c) value_at(c);
    };
    if (!sheet.headings.empty())
        tuple([&](size_t c) { text_value(out, c < sheet.headings.size() ? sheet.headings[c] : ""); });
    for (const auto& row : sheet.rows) {
        tuple([&](size_t c) {
            if (c < row.size() && row[c].number && std::isfinite(row[c].value)) {
                char b[64];
                std::snprintf(b, sizeof b, "0,%.15g\r\nV\r\n", row[c].value);
                out += b;
            } else {
                text_value(out, c < row.size() ? row[c].text : "");
            }
        });
    }
    out += "-1,0\r\nEOD\r\n";
    return out;
}

}  // namespace zvk::prneng
