// Taking over the properties of the control's earlier generation: a
// design environment that replaces that control on a form hands the old
// values over as a serialised property set (the data object's format
// "ConvertVBX", named by its identifier in braces) on a stream.
//
// The property set, little-endian: a 28-byte header (byte-order word
// 0xFFFE at 0, the section count at 24), 20 bytes per section, then the
// first section: its size and property count, and per property its id
// and offset from the section's start.  Property 0 is the dictionary (a
// count, then per entry an id, a name length and the name); the value of
// any other id lies after a 4-byte type word: a 16-bit number in 4
// bytes, or a text as a byte count and that many bytes with their zero.
// Names are matched to the rows of kConvertRows without regard to case;
// values of ids the dictionary did not name (or that came before it) are
// not taken.
#pragma once
#include <array>
#include <cstdint>
#include <string>

#include "controls/report/report_state.h"

namespace zvk::ctl::report {

struct ConvertRow {
    const char* name;
    uint16_t prop;  // kPropCount: read and not applied
    bool number;    // a 16-bit value, else a text
};
inline constexpr ConvertRow kConvertRows[] = {
    {"BoundReportFooter", pBoundReportFooter, true}, {"BoundReportHeading", pBoundReportHeading, false},
    {"Connect", pConnect, false}, {"CopiesToPrinter", pCopiesToPrinter, true},
    {"DetailCopies", pDetailCopies, true}, {"DiscardSavedData", pDiscardSavedData, true},
    {"EMailCCList", pEMailCCList, false}, {"EMailMessage", pEMailMessage, false},
    {"EMailSubject", pEMailSubject, false}, {"EMailToList", pEMailToList, false},
    {"EMailVIMBCCList", kPropCount, false}, {"GroupSelectionFormula", pGroupSelectionFormula, false},
    {"MarginBottom", pMarginBottom, true}, {"MarginLeft", pMarginLeft, true}, {"MarginRight", pMarginRight, true},
    {"MarginTop", pMarginTop, true}, {"PrinterCollation", pPrinterCollation, true},
    {"PrinterDriver", pPrinterDriver, false}, {"PrinterName", pPrinterName, false},
    {"PrinterPort", pPrinterPort, false}, {"PrinterStartPage", pPrinterStartPage, true},
    {"PrinterStopPage", pPrinterStopPage, true}, {"PrintFileCharSepQuote", pPrintFileCharSepQuote, false},
    {"PrintFileCharSepSeparator", pPrintFileCharSepSeparator, false}, {"PrintFileName", pPrintFileName, false},
    {"PrintFileType", pPrintFileType, true}, {"PrintFileUseRptDateFmt", pPrintFileUseRptDateFmt, true},
    {"PrintFileUseRptNumberFmt", pPrintFileUseRptNumberFmt, true}, {"Destination", pDestination, true},
    {"ReportFileName", pReportFileName, false}, {"ReportSource", pReportSource, true},
    {"SelectionFormula", pSelectionFormula, false}, {"SQLQuery", pSQLQuery, false},
    {"UserName", pUserName, false}, {"WindowBorderStyle", pWindowBorderStyle, true},
    {"WindowControlBox", pWindowControlBox, true}, {"WindowControls", pWindowControls, true},
    {"WindowHeight", pWindowHeight, true}, {"WindowLeft", pWindowLeft, true},
    {"WindowMaxButton", pWindowMaxButton, true}, {"WindowMinButton", pWindowMinButton, true},
    {"WindowState", pWindowState, true}, {"WindowTitle", pWindowTitle, false}, {"WindowTop", pWindowTop, true},
    {"WindowWidth", pWindowWidth, true}, {"ReportTitle", pReportTitle, false},
};
constexpr size_t kConvertCount = sizeof kConvertRows / sizeof kConvertRows[0];

// The name of the conversion format.
inline constexpr char kConvertFormatName[] = "{FB8F0822-0164-101B-84ED-08002B2EC713}";

struct ConvertValues {
    std::array<bool, kConvertCount> found{};
    std::array<int16_t, kConvertCount> number{};
    std::array<std::string, kConvertCount> text;
};

// Reads the property set from the stream's position: S_OK; E_UNEXPECTED
// for a wrong byte-order word; STG_E_READFAULT when the stream ends
// inside an item; a stream error as it came.
com::HRESULT read_conversion(com::Stream* s, ConvertValues* out);

// Applies what was found: numbers as they are, texts as plain puts (an
// empty text clears), the enumerations checked (a value out of range
// becomes the property's fallback).
void apply_conversion(ReportState& s, const ConvertValues& v);

}  // namespace zvk::ctl::report
