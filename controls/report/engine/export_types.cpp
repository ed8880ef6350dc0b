// The table of export types: every PrintFileType the control knows, its
// format, and whether this engine writes it.  ExportTo and the control's
// Print to File page both read it, so the page offers exactly what the
// engine writes.
#include <array>

#include "controls/report/engine/print_engine.h"

namespace zvk::prneng {

namespace {

// In the page's order.
constexpr std::array<ExportFileType, 23> kTypes{{
    {5, "Character Separated", kFormatSeparated, 2, true},
    {7, "Lumvale Reports RPT", kFormatReport, 0, true},
    {4, "CSV", kFormatSeparated, 0, true},
    {3, "DIF", kFormatDif, 0, true},
    {8, "Excel 2.1 XLS", kFormatSpreadsheet, 0, true},
    {9, "Excel 3.0 XLS", kFormatSpreadsheet, 1, true},
    {10, "Excel 4.0 XLS", kFormatSpreadsheet, 2, true},
    {19, "Excel 5.0 XLS", kFormatSpreadsheet, 3, true},
    {25, "Excel 5.0 XLS Tabular", kFormatSpreadsheet, 4, true},
    {20, "HTML 3.0 (Draft Standard)", kFormatHtml, 0, true},
    {21, "HTML 3.2 (Extended)", kFormatHtml, 1, true},
    {22, "HTML 3.2 (Standard)", kFormatHtml, 2, true},
    {11, "Lotus 1-2-3 WK1", kFormatWorksheet, 1, true},
    {12, "Lotus 1-2-3 WK3", kFormatWorksheet, 2, false},
    {13, "Lotus 1-2-3 WKS", kFormatWorksheet, 0, true},
    {23, "ODBC", kFormatOdbc, 0, false},
    {24, "Paginated Text", kFormatText, 2, true},
    {0, "Record", kFormatRecord, 0, true},
    {15, "RTF", kFormatRtf, 0, true},
    {1, "Tab Separated", kFormatSeparated, 1, true},
    {6, "Tab Separated Text", kFormatText, 1, true},
    {2, "Text", kFormatText, 0, true},
    {17, "Word for Windows", kFormatWord, 0, true},
}};

}  // namespace

std::span<const ExportFileType> export_file_types() { return kTypes; }

bool export_format_written(std::string_view library, uint32_t type) {
    if (library == kFormatPdf) return type == 0;
    for (const ExportFileType& t : kTypes)
        if (t.written && library == t.library && type == t.type) return true;
    return false;
}

bool export_format_for_file_type(int file_type, const char** library, uint32_t* type) {
    for (const ExportFileType& t : kTypes) {
        if (t.file_type == file_type) {
            *library = t.library;
            *type = t.type;
            return true;
        }
    }
    *library = "";
    *type = 0;
    return false;
}

}  // namespace zvk::prneng
