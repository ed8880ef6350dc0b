// The export files written by writers of their own (DIF, RTF, the
// spreadsheet and worksheet files): what a run hands them and their entry
// points.  Texts arrive as UTF-8, as everywhere inside the engine; each
// writer stores them in the encoding its format declares or its readers
// take.  Internal to the engine.
#pragma once
#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "controls/report/engine/report_file.h"

namespace zvk::prneng {

// A cell of a data export: a number (when the run gives plain numbers) or
// a text.
struct ExportCell {
    std::string text;  // as the text exports show it
    bool number = false;
    double value = 0;
};

// The table of a data export: the column headings (may be empty) and the
// detail rows.
struct ExportSheet {
    std::string title;  // the report's title, or "Report"
    std::vector<std::string> headings;
    std::vector<std::vector<ExportCell>> rows;
};

// Walks the sheet's cells row by row, the headings (when there are any)
// as row 0: label(row, column, text) for a text, number(row, column,
// value) for a finite number.
template <class Label, class Number>
void for_each_cell(const ExportSheet& sheet, Label label, Number number) {
    size_t row = 0;
    if (!sheet.headings.empty()) {
        for (size_t c = 0; c < sheet.headings.size(); ++c) label(row, c, sheet.headings[c]);
        ++row;
    }
    for (const auto& r : sheet.rows) {
        for (size_t c = 0; c < r.size(); ++c) {
            if (r[c].number && std::isfinite(r[c].value))
                number(row, c, r[c].value);
            else
                label(row, c, r[c].text);
        }
        ++row;
    }
}

// A laid-out report for the word-processor files: its lines in order,
// each object at its place in twips from the left margin.
struct ExportItem {
    std::string text;
    int x = 0, width = 0, align = 1;  // 1 left, 2 centre, 3 right
    FontRecord font;
    bool page_number = false;
};
struct ExportLine {
    enum Part { kHeader, kBody, kFooter } part = kBody;
    int height = 0;  // twips
    std::vector<ExportItem> items;
};
struct ExportDocument {
    std::string title;
    int page_width = 0, page_height = 0;  // twips
    bool landscape = false;
    uint16_t margins[4] = {};  // left, right, top, bottom; twips
    std::vector<ExportLine> lines;
};

// DIF: the headings and rows as vectors of one tuple a row, text in the
// ANSI code page (CP1252), lines ended by CR LF.
std::string dif_bytes(const ExportSheet& sheet);

// RTF (also what the word-processor type writes): the page, the report's
// header and footer lines as the page's header and footer (page numbers as
// fields), the body lines as paragraphs with a tab stop for each object;
// every character past ASCII as a \uN escape.
std::string rtf_bytes(const ExportDocument& doc);

// The binary spreadsheet file of a version 2, 3 or 4 (one worksheet) or 5
// (a workbook of one sheet in a compound file); false with *why when the
// table does not fit the format (rows, columns).
bool spreadsheet_bytes(const ExportSheet& sheet, int version, std::string* out, std::string* why);

// A compound file holding one stream of that name; false when the stream
// is too large for the container as written here (over 7 MB).
bool compound_file_bytes(std::string_view stream_name, const std::string& stream, std::string* out);

// The worksheet file of a kind: 0 WKS, 1 WK1; false with *why when the
// table does not fit the format.
bool worksheet_bytes(const ExportSheet& sheet, int kind, std::string* out, std::string* why);

// The report definition file at path, read again and checked, as the
// report definition export writes it; false with *why when it cannot be
// read or is no longer a sound definition.
bool report_definition_file_bytes(const std::string& path, std::string* out, std::string* why);

// The code points of UTF-8 text, one at a time: *at moves past the
// character; a broken sequence gives U+FFFD and moves one byte.
char32_t next_code_point(std::string_view text, size_t* at);

}  // namespace zvk::prneng
