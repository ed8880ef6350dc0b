// The report control's properties, one row each in the order of its dual
// interface: name, DISPID, type, access family, browsing category, help
// string (its string-table id and text) and default.  Everything that is
// per property (the member table, the defaults, the access rules, the
// categories, the help strings) is read from this one table.
//
// Types: I2 16-bit signed, BOOL 16-bit automation boolean (stored as the
// value passed), I4 32-bit, ENUM 32-bit enumeration, BSTR text, ARRAY a
// text list indexed by an I2, CURSOR the bound row cursor.
//
// Families (who may read and write, and what a write does):
//   plain        read and write at any time; a change notifies the
//                container and makes the control dirty; saved
//   run_time     only at run time (design time: 394 on read, 383 on write)
//   status       read at run time from the open print job; never written
//   write_only   `Action`: never read; written at run time to print
//   last_error   `LastErrorNumber` / `LastErrorString`
//   design_time  `DataSource`: only at design time
//   array        one element of an indexed text list
//   synonym      `PrinterCopies`: `CopiesToPrinter` under another DISPID
//   subreport    `SubreportToChange`
#pragma once
#include <cstdint>
#include <string_view>

#include "platform/com/dispatch.h"

namespace zvk::ctl::report {

enum class PropType : uint8_t { I2, BOOL, I4, ENUM, BSTR, ARRAY, CURSOR };
enum class Family : uint8_t { plain, run_time, status, write_only, last_error, design_time, array, synonym, subreport };

// Browsing categories: the platform's standard ones and the control's four.
constexpr int32_t kCatMisc = -2;
constexpr int32_t kCatBehavior = -6;
constexpr int32_t kCatData = -7;
constexpr int32_t kCatWindow = 100;
constexpr int32_t kCatPrinter = 101;
constexpr int32_t kCatFile = 102;
constexpr int32_t kCatEMail = 103;

struct PropInfo {
    const char* name;
    com::DispId dispid;
    PropType type;
    Family family;
    int32_t category;
    uint16_t help_id;
    const char* help;
    int32_t def;  // numeric default (texts and arrays start empty)
};

// clang-format off
#define ZVK_REPORT_PROPERTIES(P) \
    P(ReportFileName, 3, BSTR, plain, kCatData, 6, "The filename of the report to be printed", 0) \
    P(WindowLeft, 4, I2, plain, kCatWindow, 8, "The coordinate of the left side of the print window, relative to its parent window", 100) \
    P(WindowTop, 5, I2, plain, kCatWindow, 9, "The coordinate of the top of the print window, relative to its parent window", 100) \
    P(WindowWidth, 6, I2, plain, kCatWindow, 10, "The width of the print window", 490) \
    P(WindowHeight, 7, I2, plain, kCatWindow, 11, "The height of the print window", 300) \
    P(WindowTitle, 8, BSTR, plain, kCatWindow, 12, "The title of the print window", 0) \
    P(WindowControlBox, 9, BOOL, plain, kCatWindow, 14, "If set to TRUE, the print window will have a control box", 1) \
    P(WindowMaxButton, 10, BOOL, plain, kCatWindow, 15, "If set to TRUE, the print window will have a maximize button", 1) \
    P(WindowMinButton, 11, BOOL, plain, kCatWindow, 16, "If set to TRUE, the print window will have a minimize button", 1) \
    P(PrintFileName, 12, BSTR, plain, kCatFile, 19, "The filename for output when printing to file", 0) \
    P(SelectionFormula, 13, BSTR, plain, kCatBehavior, 21, "A formula to be merged with the current record selection formula in the report", 0) \
    P(GroupSelectionFormula, 14, BSTR, plain, kCatBehavior, 22, "A formula to be merged with the current group selection formula in the report", 0) \
    P(WindowParentHandle, 15, I4, run_time, kCatMisc, 17, "The handle of the window which is to be the parent of the print window", 0) \
    P(CopiesToPrinter, 16, I2, plain, kCatPrinter, 18, "The number of copies to be printed on the printer", 1) \
    P(Action, 17, I2, write_only, kCatMisc, 28, "Set this property to 1 to print the report", 0) \
    P(LastErrorNumber, 18, I2, last_error, kCatMisc, 30, "The number of the last error (0 if there was no error)", 0) \
    P(LastErrorString, 19, BSTR, last_error, kCatMisc, 31, "The text of the last error message", 0) \
    P(Connect, 20, BSTR, plain, kCatBehavior, 32, "An ODBC connect string", 0) \
    P(SessionHandle, 21, I4, run_time, kCatMisc, 33, "A JET session handle", 0) \
    P(UserName, 22, BSTR, plain, kCatBehavior, 34, "The user name used to open a protected MS Access database", 0) \
    P(Password, 23, BSTR, run_time, kCatMisc, 35, "The password used to open a protected MS Access database", 0) \
    P(Destination, 24, ENUM, plain, kCatData, 7, "The destination of printed output - window, printer or file", 0) \
    P(PrintFileType, 25, ENUM, plain, kCatFile, 20, "The type of file created when printing to file", 0) \
    P(WindowBorderStyle, 26, ENUM, plain, kCatWindow, 13, "The style of the border of the print window", 2) \
    P(BoundReportHeading, 1, BSTR, plain, kCatBehavior, 41, "Text for the header of a bound report", 0) \
    P(BoundReportFooter, 2, BOOL, plain, kCatBehavior, 42, "If set to TRUE, footer of bound report will include page number", 0) \
    P(ReportSource, 27, ENUM, plain, kCatData, 39, "Choose to use a report file or to get data from a data control.", 0) \
    P(DetailCopies, 33, I2, plain, kCatBehavior, 61, "The number of copies of the details section", 1) \
    P(DiscardSavedData, 34, BOOL, plain, kCatBehavior, 55, "If set to TRUE data in report file ignored", 0) \
    P(EMailCCList, 35, BSTR, plain, kCatEMail, 78, "People on CC list when exporting to email", 0) \
    P(EMailMessage, 36, BSTR, plain, kCatEMail, 76, "Message text when exporting to email", 0) \
    P(EMailSubject, 37, BSTR, plain, kCatEMail, 75, "Message subject when exporting to email", 0) \
    P(EMailToList, 38, BSTR, plain, kCatEMail, 77, "People on To list  when exporting to email", 0) \
    P(MarginBottom, 40, I2, plain, kCatBehavior, 70, "Bottom Margin of report", 0) \
    P(MarginLeft, 41, I2, plain, kCatBehavior, 67, "Left Margin of report", 0) \
    P(MarginRight, 42, I2, plain, kCatBehavior, 68, "Right Margin of report", 0) \
    P(MarginTop, 43, I2, plain, kCatBehavior, 69, "Top Margin of report", 0) \
    P(PrintDay, 44, I2, run_time, kCatMisc, 52, "Day of the month part of Print Date override", 0) \
    P(PrinterCollation, 45, ENUM, plain, kCatPrinter, 65, "Collation of reports sent to Printer", 2) \
    P(PrinterCopies, 46, I2, synonym, kCatPrinter, 64, "Synonym for CopiesToPrinter", 1) \
    P(PrinterDriver, 47, BSTR, plain, kCatPrinter, 58, "Name of printer driver file", 0) \
    P(PrinterName, 48, BSTR, plain, kCatPrinter, 59, "Name of printer", 0) \
    P(PrinterPort, 49, BSTR, plain, kCatPrinter, 60, "Name of printer port", 0) \
    P(PrinterStartPage, 50, I2, plain, kCatBehavior, 62, "First page to print", 0) \
    P(PrinterStopPage, 51, I2, plain, kCatBehavior, 63, "Last page to print", 0) \
    P(PrintFileCharSepQuote, 52, BSTR, plain, kCatFile, 74, "Quote character used in export to Character Separated Format", 0) \
    P(PrintFileCharSepSeparator, 53, BSTR, plain, kCatFile, 73, "Separator used in export to Character Separated Format", 0) \
    P(PrintFileUseRptDateFmt, 54, BOOL, plain, kCatFile, 72, "If set to TRUE report date format used in some export formats", 0) \
    P(PrintFileUseRptNumberFmt, 55, BOOL, plain, kCatFile, 71, "If set to TRUE report number format used in some export formats", 0) \
    P(PrintMonth, 56, I2, run_time, kCatMisc, 51, "Month part of Print Date override", 0) \
    P(PrintYear, 57, I2, run_time, kCatMisc, 50, "Year part of Print Date override", 0) \
    P(RecordsPrinted, 58, I4, status, kCatMisc, 46, "Number of records printed", 0) \
    P(RecordsRead, 59, I4, status, kCatMisc, 44, "Number of records read", 1) \
    P(RecordsSelected, 60, I4, status, kCatMisc, 45, "Number of records selected", 2) \
    P(ReportDisplayPage, 61, I2, status, kCatMisc, 47, "Number of page showing in print window", 3) \
    P(ReportLatestPage, 62, I2, status, kCatMisc, 48, "Number of pages printed", 4) \
    P(ReportStartPage, 63, I2, status, kCatMisc, 49, "Number of first page printed", 5) \
    P(SQLQuery, 64, BSTR, plain, kCatBehavior, 54, "Overrides SQL query string", 0) \
    P(Status, 65, I2, status, kCatMisc, 43, "Job status", 6) \
    P(WindowControls, 66, BOOL, plain, kCatWindow, 57, "If set to TRUE controls included at bottom of print window", 1) \
    P(WindowState, 67, ENUM, plain, kCatWindow, 66, "Print window starts minimized maximized or normal", 0) \
    P(DialogParentHandle, 79, I4, run_time, kCatMisc, 96, "The handle of the window which is to be the parent of the dialogs", 0) \
    P(ProgressDialog, 80, BOOL, plain, kCatMisc, 99, "If set to TRUE progress dialog is displayed", 1) \
    P(ExchangeProfile, 91, BSTR, plain, kCatMisc, 109, "Name of the Exchange profile", 0) \
    P(ExchangePassword, 92, BSTR, plain, kCatMisc, 110, "Password for the Exchange profile", 0) \
    P(ExchangeFolder, 93, BSTR, plain, kCatMisc, 111, "Name of the Exchange folder", 0) \
    P(PrintFileODBCSource, 94, BSTR, plain, kCatMisc, 112, "ODBC data source", 0) \
    P(PrintFileODBCUser, 95, BSTR, plain, kCatMisc, 113, "User ID for ODBC data source", 0) \
    P(PrintFileODBCPassword, 96, BSTR, plain, kCatMisc, 114, "Password for ODBC data source", 0) \
    P(PrintFileODBCTable, 97, BSTR, plain, kCatMisc, 115, "Name of new table in ODBC data source", 0) \
    P(PrintFileLinesPerPage, 98, I2, plain, kCatMisc, 116, "Lines per Page for Paginated Text export", 60) \
    P(SubreportToChange, 108, BSTR, subreport, kCatBehavior, 126, "Subreport affected by property changes", 0) \
    P(ReportTitle, 111, BSTR, plain, kCatMisc, 129, "The Report Title", 0) \
    P(GridSource, 114, BSTR, plain, kCatData, 132, "The Grid to report on", 0) \
    P(WindowShowGroupTree, 115, BOOL, plain, kCatWindow, 133, "If set to TRUE, group tree can display", 0) \
    P(WindowAllowDrillDown, 116, BOOL, plain, kCatWindow, 134, "If set to TRUE, drill down in preview window is enabled", 0) \
    P(WindowShowNavigationCtls, 117, BOOL, plain, kCatWindow, 135, "If set to TRUE, navigation controls appear in preview window", 1) \
    P(WindowShowCancelBtn, 118, BOOL, plain, kCatWindow, 136, "If set to TRUE, cancel button appears in preview window", 1) \
    P(WindowShowPrintBtn, 119, BOOL, plain, kCatWindow, 137, "If set to TRUE, print button appears in preview window", 1) \
    P(WindowShowExportBtn, 120, BOOL, plain, kCatWindow, 138, "If set to TRUE, export button appears in preview window", 1) \
    P(WindowShowZoomCtl, 121, BOOL, plain, kCatWindow, 139, "If set to TRUE, zoom control appears in preview window", 1) \
    P(WindowShowCloseBtn, 122, BOOL, plain, kCatWindow, 140, "If set to TRUE, close button appears in preview window", 0) \
    P(WindowShowProgressCtls, 123, BOOL, plain, kCatWindow, 141, "If set to TRUE, progress information appears in preview window", 1) \
    P(WindowShowSearchBtn, 124, BOOL, plain, kCatWindow, 142, "If set to TRUE, search button appears in preview window", 0) \
    P(WindowShowPrintSetupBtn, 125, BOOL, plain, kCatWindow, 143, "If set to TRUE, print setup button appears in preview window", 0) \
    P(WindowShowRefreshBtn, 126, BOOL, plain, kCatWindow, 144, "If set to TRUE, refresh button appears in preview window", 0) \
    P(DataSource, 256, CURSOR, design_time, kCatData, 38, "The Data Control to report on", 0) \
    P(Formulas, 29, ARRAY, array, kCatMisc, 23, "An array of new definitions for formulas in the report", 0) \
    P(SortFields, 30, ARRAY, array, kCatMisc, 24, "The array of record sort fields", 0) \
    P(GroupSortFields, 31, ARRAY, array, kCatMisc, 25, "The array of group sort fields", 0) \
    P(DataFiles, 32, ARRAY, array, kCatMisc, 26, "An array of database files to use when printing the report", 0) \
    P(GroupCondition, 68, ARRAY, array, kCatMisc, 53, "An array of new conditions for group sections", 0) \
    P(SectionMinHeight, 69, ARRAY, array, kCatMisc, 80, "An array of new minimum heights for report sections", 0) \
    P(SectionFormat, 70, ARRAY, array, kCatMisc, 81, "An array of new format information for report sections", 0) \
    P(SectionLineHeight, 71, ARRAY, array, kCatMisc, 82, "An array of new height information for report lines", 0) \
    P(SectionFont, 72, ARRAY, array, kCatMisc, 83, "An array of new font information for report sections", 0) \
    P(StoredProcParam, 73, ARRAY, array, kCatMisc, 84, "An array of new values for stored procedure parameters", 0) \
    P(GraphType, 74, ARRAY, array, kCatMisc, 85, "An array of new type information for graphs", 0) \
    P(GraphData, 75, ARRAY, array, kCatMisc, 86, "An array of new data information for graphs", 0) \
    P(GraphText, 76, ARRAY, array, kCatMisc, 87, "An array of new text labels for graphs", 0) \
    P(GraphOptions, 77, ARRAY, array, kCatMisc, 88, "An array of new option information for graphs", 0) \
    P(ParameterFields, 81, ARRAY, array, kCatMisc, 97, "An array of new values for parameter fields", 0) \
    P(LogonInfo, 99, ARRAY, array, kCatMisc, 117, "An array of new table logon information", 0)
// clang-format on

// The position of each property in the table, as an enumerator (pReportFileName ...).
enum PropIndex : uint16_t {
#define ZVK_REPORT_ENUM(n, ...) p##n,
    ZVK_REPORT_PROPERTIES(ZVK_REPORT_ENUM)
#undef ZVK_REPORT_ENUM
    kPropCount
};

inline constexpr PropInfo kProps[] = {
#define ZVK_REPORT_ROW(n, id, t, f, c, h, text, d) {#n, id, PropType::t, Family::f, c, h, text, d},
    ZVK_REPORT_PROPERTIES(ZVK_REPORT_ROW)
#undef ZVK_REPORT_ROW
};
static_assert(sizeof(kProps) / sizeof(kProps[0]) == kPropCount);

// For a status property, `def` is the item of the job status it reads
// (0 records printed ... 5 first page printed, 6 the status itself).

// The table row of a DISPID, or -1.
int prop_index(com::DispId id);

// The methods of the dual interface, in its order.
struct MethodInfo {
    const char* name;
    com::DispId dispid;
    uint16_t help_id;
    const char* help;
};
inline constexpr MethodInfo kMethods[] = {
    {"AboutBox", -552, 29, "Display the About box"},
    {"PrintReport", 28, 27, "Print the report, returning the resulting error code"},
    {"PageFirst", 82, 101, "Show first page of report in print window."},
    {"PageNext", 83, 103, "Show next page of report in print window."},
    {"PageLast", 84, 102, "Show last page of report in print window."},
    {"PagePrevious", 85, 104, "Show previous page of report in print window."},
    {"PageCount", 86, 100, "Get number of pages in report"},
    {"PageShow", 87, 105, "Show specified page of report in print window"},
    {"PageZoom", 88, 106, "Set zoom level of print window"},
    {"PageZoomNext", 89, 107, "Change print window to next zoom level"},
    {"PrinterSelect", 90, 108, "Display Printer Selection dialog"},
    {"FetchSelectionFormula", 100, 118, "Fetch Selection Formula from report"},
    {"ReplaceSelectionFormula", 101, 119, "Replace Selection Formula in report"},
    {"RetrieveDataFiles", 102, 120, "Copy table locations from report to DataFiles property"},
    {"RetrieveLogonInfo", 103, 121, "Copy table logon information from report to LogonInfo property"},
    {"RetrieveSQLQuery", 104, 122, "Copy query from report to SQLQuery property"},
    {"RetrieveStoredProcParams", 105, 123, "Copy procedure parameter values from report to StoredProcParams property"},
    {"LogOnServer", 106, 124, "Connect to a data service"},
    {"LogOffServer", 107, 125, "Disconnect from a data service"},
    {"GetNSubreports", 109, 127, "Get the number of subreports"},
    {"GetNthSubreportName", 110, 128, "Get the name of the specified subreport"},
    {"Reset", 112, 130, "Reset all properties"},
    {"SpecifyDataSourceField", 113, 131, "Specify order and width of Data Control columns in report"},
    {"SetTablePrivateData", 127, 145, "Set private data for table"},
};

// The control's string table: help strings, enumeration texts, category
// names and error texts by id; empty for an id it does not hold.
std::string_view report_string(uint32_t id);

// The browsing category of a DISPID (properties and methods); false for
// a DISPID that has none.
bool report_category(com::DispId id, int32_t* out);

}  // namespace zvk::ctl::report
