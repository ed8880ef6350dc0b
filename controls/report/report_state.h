// The report control's property state apart from any object: the values
// of every property of report_properties.h, the sixteen indexed text
// lists, the table-private data, and both saved forms (the binary block
// and the property bag), so that the formats can be read and written and
// tested without a control around them.
//
// The binary block of the current generation 0x00055000 (little-endian):
//   offset size content
//   0      4    generation 0x00055000
//   4      4    0
//   8      4    0xBADDFADD
//   12     4    0xBADDFADD
//   16     4    width of the control in HIMETRIC
//   20     4    height in HIMETRIC
//   24     64   the scalar record (kScalarRecord, in its order and widths)
//   88     1    ProgressDialog (1 when non-zero)
//   89     2    PrintFileLinesPerPage
//   91     12   the twelve preview switches (WindowShowGroupTree ...
//               WindowShowRefreshBtn), a byte each, 1 when non-zero
//   103    4    L, the length of the text area
//   107    L    28 slots (kTextSlots), each a 4-byte length n counting
//               the terminating zero and n bytes; an empty text is n = 0
// Older generations read: 0x00040006 (L at 88, 19 slots from 92),
// 0x00050000 (ProgressDialog and lines per page, no switches, L at 91,
// 26 slots from 95), 0x00050002 (as 0x00050000 with 27 slots), and two
// archive forms of items (bytes, 16- and 32-bit words and texts with a
// 1-, 2- or 4-byte length), with and without the leading version value
// 0x00040005.  Texts are kept as UTF-8.
#pragma once
#include <array>
#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <vector>

#include "controls/report/report_properties.h"
#include "platform/com/property_bag.h"
#include "platform/com/storage.h"

namespace zvk::ctl::report {

// HRESULT of an index out of range (automation error 381).
constexpr com::HRESULT kInvalidIndex = com::hr(0x800A017D);

// A sparse list of texts by a 16-bit index, kept in ascending order.  An
// element put an empty text stays in the list but reads as empty and is
// skipped by a walk.
class IndexedStringList {
  public:
    // kInvalidIndex for a negative index; an element never put reads "".
    com::HRESULT get(int16_t index, std::string* out) const;
    com::HRESULT put(int16_t index, std::string_view text);
    void clear() { items_.clear(); }
    // The elements with a text, in ascending index order.
    std::vector<std::pair<int16_t, std::string>> elements() const;
    bool has_text() const;
    // Takes the other list's elements, leaving it empty.
    void take_over(IndexedStringList& other) {
        items_ = std::move(other.items_);
        other.items_.clear();
    }

  private:
    std::map<int16_t, std::string> items_;
};

// One entry of SetTablePrivateData: an interface the caller keeps alive
// (held here without a reference), or a text.
struct TablePrivateData {
    int16_t table = 0;
    int32_t tag = 0;
    com::Unknown* object = nullptr;
    bool has_text = false;
    std::string text;
};

struct ReportState {
    std::array<int32_t, kPropCount> num{};     // numeric properties (booleans as passed)
    std::array<std::string, kPropCount> text;  // text properties
    std::array<IndexedStringList, kPropCount> list;  // the array properties
    std::string pending_selection;             // set by ReplaceSelectionFormula
    std::vector<TablePrivateData> private_data;  // newest first

    ReportState() { reset(); }
    // Every text and list freed, every value its default.
    void reset();
};

// The settings that belong to one report (the main report or one of its
// subreports), moved as a whole between the control and a block: the
// detail copies, margins, database logon, selection formulas, query, print
// date, title, the pending replacement selection formula, the table data
// and the list properties of formulas, sorting, groups, sections, stored
// procedures, graphs, tables and logons.
inline constexpr PropIndex kBlockNumbers[] = {pDetailCopies, pMarginLeft, pMarginRight, pMarginTop, pMarginBottom,
                                              pSessionHandle, pPrintDay, pPrintMonth, pPrintYear};
inline constexpr PropIndex kBlockTexts[] = {pConnect, pSelectionFormula, pGroupSelectionFormula, pSQLQuery,
                                            pUserName, pPassword, pReportTitle};
inline constexpr PropIndex kBlockLists[] = {
    pFormulas, pSortFields, pGroupSortFields, pDataFiles, pGroupCondition, pSectionMinHeight, pSectionFormat,
    pSectionLineHeight, pSectionFont, pStoredProcParam, pGraphType, pGraphData, pGraphText, pGraphOptions,
    pLogonInfo};

struct ReportSettings {
    std::array<int32_t, std::size(kBlockNumbers)> num{1};  // DetailCopies 1, the rest 0
    std::array<std::string, std::size(kBlockTexts)> text;
    std::array<IndexedStringList, std::size(kBlockLists)> list;
    std::string pending_selection;
    std::vector<TablePrivateData> private_data;
};

// Moves the report settings of s into block (whatever it held is
// replaced), leaving s with an empty set: DetailCopies 1, every other
// value 0 or empty.
void store_settings(ReportState& s, ReportSettings& block);
// Moves block's settings into s, leaving block empty (DetailCopies 1).
void load_settings(ReportState& s, ReportSettings& block);

// The scalar record (64 bytes) in order, with each field's width in bytes.
struct ScalarField {
    PropIndex prop;
    uint8_t width;
};
inline constexpr ScalarField kScalarRecord[] = {
    {pCopiesToPrinter, 2}, {pDetailCopies, 2}, {pMarginBottom, 2}, {pMarginLeft, 2}, {pMarginRight, 2},
    {pMarginTop, 2}, {pPrinterStartPage, 2}, {pPrinterStopPage, 2}, {pWindowHeight, 2}, {pWindowLeft, 2},
    {pWindowTop, 2}, {pWindowWidth, 2}, {pDestination, 4}, {pPrinterCollation, 4}, {pPrintFileType, 4},
    {pReportSource, 4}, {pWindowBorderStyle, 4}, {pWindowState, 4}, {pBoundReportFooter, 2},
    {pDiscardSavedData, 2}, {pPrintFileUseRptDateFmt, 2}, {pPrintFileUseRptNumberFmt, 2},
    {pWindowControlBox, 2}, {pWindowControls, 2}, {pWindowMaxButton, 2}, {pWindowMinButton, 2},
};
// The preview switches in their saved order.
inline constexpr PropIndex kPreviewSwitches[12] = {
    pWindowShowGroupTree, pWindowAllowDrillDown, pWindowShowNavigationCtls, pWindowShowCancelBtn,
    pWindowShowPrintBtn, pWindowShowExportBtn, pWindowShowZoomCtl, pWindowShowCloseBtn,
    pWindowShowProgressCtls, pWindowShowSearchBtn, pWindowShowPrintSetupBtn, pWindowShowRefreshBtn,
};
// The text slots of the binary block; kPropCount marks the reserved slot.
inline constexpr uint16_t kReservedSlot = kPropCount;
inline constexpr uint16_t kTextSlots[28] = {
    pBoundReportHeading, pConnect, pEMailCCList, pEMailMessage, pEMailSubject, pEMailToList, kReservedSlot,
    pGroupSelectionFormula, pPrinterDriver, pPrinterName, pPrinterPort, pPrintFileCharSepQuote,
    pPrintFileCharSepSeparator, pPrintFileName, pReportFileName, pSelectionFormula, pSQLQuery, pUserName,
    pWindowTitle, pExchangeProfile, pExchangePassword, pExchangeFolder, pPrintFileODBCSource,
    pPrintFileODBCUser, pPrintFileODBCPassword, pPrintFileODBCTable, pReportTitle, pGridSource,
};

constexpr uint32_t kGeneration = 0x00055000;

// Extents: pixels and HIMETRIC at the screen's resolution (dots an inch).
constexpr int kScreenDpi = 96;

// The current block for the state and an extent in pixels.
std::vector<uint8_t> save_binary(const ReportState& s, int32_t width_px, int32_t height_px);
// Reads one block of any generation from the stream into s (which the
// caller has reset): S_OK; E_FAIL for a short header, a damaged archive
// or a block that ends early or whose slots run past its text area;
// E_UNEXPECTED for an unknown generation; a stream error as it came.
// What was read before a failure stays.  *width_px and *height_px get the
// extent when the header was read.
com::HRESULT load_binary(ReportState& s, com::Stream* stream, int32_t* width_px, int32_t* height_px);

// The property bag: "_Version" and the saved properties in their order
// (all of them, or those that differ from their save test values).
com::HRESULT save_bag(const ReportState& s, com::PropertyBag* bag, bool save_all);
// Reads what the bag's version holds into s (reset by the caller); read
// failures leave the default.
void load_bag(ReportState& s, com::PropertyBag* bag, com::Unknown* error_log);

}  // namespace zvk::ctl::report
