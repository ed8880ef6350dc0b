// The string table, the DISPID lookup and the browsing categories.
#include "controls/report/report_properties.h"

#include <map>

namespace zvk::ctl::report {

// Scans kProps from the top and returns the row's position, which equals its PropIndex enumerator
// because both expand from the same macro list. DISPID 3 gives 0 (pReportFileName) and DISPID 1
// gives 24 (pBoundReportHeading), so a position says nothing about the DISPID's size. The DISPIDs
// of methods, such as 28 or -552, are not in kProps and give -1, which must not be used as an
// index.
int prop_index(com::DispId id) {
    for (int i = 0; i < kPropCount; ++i)
        if (kProps[i].dispid == id) return i;
    return -1;
}

namespace {

// One string-table row; the text is a literal, so views of it stay valid for the whole run.
struct Str {
    uint32_t id;
    const char* text;
};

// Everything beside the help strings of the members.
constexpr Str kStrings[] = {
    {513, "Values for the Destination property"},
    {514, "Values for the WindowBorderStyle property"},
    {515, "Values for the PrintFileType property"},
    {516, "Values for the ReportSource property"},
    {517, "Values for the PrinterCollation property"},
    {518, "Values for the WindowState property"},
    {768, "To Window"}, {769, "To Printer"}, {770, "To File"}, {771, "EMail via MAPI"},
    {772, "EMail via VIM"}, {773, "To Notes"}, {774, "To Exchange Folder"},
    {775, "None"}, {776, "Fixed Single"}, {777, "Sizable"}, {778, "Fixed Double"},
    {779, "Character Separated"}, {780, "Lumvale Reports RPT"}, {781, "CSV"}, {782, "DIF"},
    {783, "Excel 2.1 XLS"}, {784, "Excel 3.0 XLS"}, {785, "Excel 4.0 XLS"}, {786, "Excel 5.0 XLS"},
    {787, "HTML 3.0 (Draft Standard)"}, {788, "HTML 3.2 (Extended)"}, {789, "HTML 3.2 (Standard)"},
    {790, "Lotus 1-2-3 WK1"}, {791, "Lotus 1-2-3 WK3"}, {792, "Lotus 1-2-3 WKS"}, {793, "ODBC"},
    {794, "Paginated Text"}, {795, "Quattro Pro 5.0 WB1"}, {796, "Record"}, {797, "RTF"},
    {798, "Tab Separated"}, {799, "Tab Separated Text"}, {800, "Text"}, {801, "Word for DOS"},
    {802, "Word for Windows"}, {803, "WordPerfect"},
    {804, "Report File"}, {805, "TrueDBGrid Control"}, {806, "Data Control Fields"},
    {807, "Uncollated"}, {808, "Collated"}, {809, "Default"},
    {810, "Normal"}, {811, "Minimized"}, {812, "Maximized"}, {813, "Excel 5.0 XLS Tabular"},
    {2200, "To Window"}, {2201, "To Printer"}, {2202, "To File"}, {2203, "To EMail"},
    {3000, "Property is write-only"},
    {3001, "Property is read-only"},
    {3002, "Invalid array index"},
    {3100, "Do not use both Connect property and LogonInfo property"},
    {3101, "ReportFileName property must be set before calling method"},
    {3102, "Do not use both SelectionFormula and ReplaceSelectionFormula"},
    {3103, "DLL name must be specified"},
    {3104, "A string is too long"},
    {3105, "Invalid Subreport index"},
    {3106, "Unknown Subreport name"},
    {3107, "Need ODBC Table name for export"},
    {412, "Not enough memory"},
    {413, "Cannot get selection formula."},
    {414, "Invalid Parent Window Handle."},
    {415, "Invalid Print Destination."},
    {416, "Invalid report file name"},
    {417, "bad Field specifier in GroupCondition"},
    {418, "Sort field must begin with '+' or '-'."},
    {419, "bad Direction specifier in GroupCondition"},
    {420, "bad Group specifier in GroupCondition"},
    {421, "bad Section specifier"},
    {422, "Job already started"},
    {423, "bad Condition specifier in GroupCondition"},
    {424, "Unable to logon to server"},
    {425, "DataSource property not set"},
    {426, "No printable fields in control's data"},
    {427, "No TrueDBGrid control on form"},
    {428, "Invalid parameter field name"},
    {429, "Unexpected type for parameter field"},
    {430, "Invalid parameter field value"},
    {431, "bad Type specifier in GraphType"},
    {432, "bad Direction specifier in GraphData"},
    {433, "bad Height specifier in SectionLineHeight"},
};

// Built once, on the first call, from three sources: the help of the properties, the help of the
// methods, then kStrings. The views it holds point at literals, so nothing is copied or freed.
const std::map<uint32_t, std::string_view>& table() {
    static const std::map<uint32_t, std::string_view> t = [] {
        std::map<uint32_t, std::string_view> m;
        for (const PropInfo& p : kProps) m.emplace(p.help_id, p.help);
        for (const MethodInfo& x : kMethods) m.emplace(x.help_id, x.help);
        // emplace keeps the entry already there, so a kStrings row that reused a help id would be
        // dropped without notice. New rows need an id that neither kProps nor kMethods uses.
        for (const Str& s : kStrings) m.emplace(s.id, s.text);
        return m;
    }();
    return t;
}

}  // namespace

// An unknown id gives an empty view and is not added to the table, since find, unlike operator[],
// inserts nothing.
std::string_view report_string(uint32_t id) {
    const auto& t = table();
    auto it = t.find(id);
    return it == t.end() ? std::string_view{} : it->second;
}

// Looks the DISPID up in inclusive ranges that cover both properties and methods. On false, *out
// is left untouched, so the caller must test the result before reading it. AboutBox (-552) falls
// in no range and gives false.
bool report_category(com::DispId id, int32_t* out) {
    struct Range {
        com::DispId lo, hi;
        int32_t cat;
    };
    // The ranges restate the category column of kProps and add the methods, which have no such
    // column, so a new or moved property has to be entered in both places. SubreportToChange (108)
    // is cut out of the miscellaneous run, which is why that run is split into 79 to 107 and 109
    // to 113.
    static constexpr Range kRanges[] = {
        {1, 2, kCatBehavior}, {13, 14, kCatBehavior}, {20, 20, kCatBehavior}, {22, 22, kCatBehavior},
        {33, 34, kCatBehavior}, {40, 43, kCatBehavior}, {50, 51, kCatBehavior}, {64, 64, kCatBehavior},
        {108, 108, kCatBehavior},
        {3, 3, kCatData}, {24, 24, kCatData}, {27, 27, kCatData}, {114, 114, kCatData}, {256, 256, kCatData},
        {4, 11, kCatWindow}, {26, 26, kCatWindow}, {66, 67, kCatWindow}, {115, 126, kCatWindow},
        {16, 16, kCatPrinter}, {45, 49, kCatPrinter},
        {12, 12, kCatFile}, {25, 25, kCatFile}, {52, 55, kCatFile},
        {35, 39, kCatEMail},
        {15, 15, kCatMisc}, {17, 19, kCatMisc}, {21, 21, kCatMisc}, {23, 23, kCatMisc}, {28, 32, kCatMisc},
        {44, 44, kCatMisc}, {56, 63, kCatMisc}, {65, 65, kCatMisc}, {68, 77, kCatMisc}, {79, 107, kCatMisc},
        {109, 113, kCatMisc}, {127, 127, kCatMisc},
    };
    // No two ranges overlap, so their order does not affect the result.
    for (const Range& r : kRanges)
        if (id >= r.lo && id <= r.hi) {
            *out = r.cat;
            return true;
        }
    return false;
}

}  // namespace zvk::ctl::report
