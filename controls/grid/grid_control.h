// The grid control "M.Grid": a windowed control showing a grid of texts,
// the grid the TABLE gadget drives.  Rows and columns count from 0 in
// 16-bit integers; the first FixedRows rows and FixedCols columns are
// frozen at the top and the left; a current cell (Row, Col) whose Text and
// Picture the properties read and write; a selection of start and end rows
// and columns the user changes; the first scrollable row and column shown
// (TopRow, LeftCol: a request that cannot be shown reads back as what is);
// row heights and column widths in twips.
//
// Members (its default interface), DISPID: name, type:
//   0 Value, 1 Text: text of the current cell
//   2 FontName (text), 3 FontSize (R4 points, kept fractional),
//   4 FontBold, 5 FontItalic, 6 FontStrikethru, 7 FontUnderline (bool)
//   8 Rows, 9 Cols, 10 FixedRows, 11 FixedCols, 12 Row, 13 Col (I2)
//   14 ScrollBars (I4: 0 none, 1 horizontal, 2 vertical, 3 both)
//   15 HighLight (bool: the selection is shown)
//   16 Clip (text): the selection's texts, columns split by tabs and rows
//      by carriage returns; a put fills the selection from its top left
//   17 SelStartRow, 18 SelEndRow, 19 SelStartCol, 20 SelEndCol (I2)
//   21 Picture (object): the current cell's picture
//   22 GridLines (bool), 23 TopRow, 24 LeftCol (I2), 25 CanChange (bool)
//   26 BorderStyle (I2: 0 none, 1 single)
//   27 CellLeft, 28 CellTop (I4 twips, read only): where the current
//      cell lies in the control
//   29 InsertRow(Text, [Index]) -> I2: a row before Index (the end when
//      omitted), Text filling its cells from the first, split by tabs
//   30 DeleteRow(Index) -> I2
//   31 RowHeight(Row), 32 ColWidth(Col): I4 twips
//   33 ColAlignment(Col), 34 FixedAlignment(Col): I2 (0 left, 1 right,
//      2 centre), kept for the column
//   35 RowData(Row), 36 ColData(Col): I4 values of the program's
//   37 RowIsVisible(Row), 38 ColIsVisible(Col): bool, read only
//   39 MousePointer (I4), 40 MouseIcon (object): kept
//   -501 BackColor, -513 ForeColor (I4 colours 0x00BBGGRR)
//   -512 Font (object: answers Name, Size, Bold, Italic, Underline and
//      Strikethrough as the Font properties do)
//   -514 Enabled (bool), -515 hWnd (I4, read only)
//   -550 Refresh (method): redraws the grid
// A put or call the grid cannot take is refused as a dispatch error and
// changes nothing: a value out of range (a row past the count, a negative
// count, fewer rows than frozen ones, no more columns than frozen ones,
// more than 32767) with scode
// 0x800A017C (invalid property value), an index of an indexed property
// or of DeleteRow outside the grid with 0x800A0009 (subscript out of
// range), a read-only property with 0x800A017F.
//
// Every change of a property's value, by the program or the user, is told
// to the PropertyNotifySinks once (on_changed): with the property's DISPID
// when only it changed, with DISPID_UNKNOWN when one call or one action of
// the user changed several (a click moves the current cell and the
// selection: one notification).  A value put again tells nobody.  Events:
// Click (DISPID_CLICK) and DblClick (-601) as the user clicks a cell.
//
// A report reads the grid through the grid interfaces of
// platform/com/data_binding.h: GridNamedProperties answers "columns.count"
// and "columns(i).name" for each column (caption: the text of the last
// frozen row, "Column<i+1>" when empty; colindex and order: i; width and
// left in twips; alignment and headalignment as ColAlignment and
// FixedAlignment; the font and colours of the grid; visible true), and
// GridRowSet the rows below the frozen ones, each column a text of the
// row set named by its caption (ordinal i, size its longest text).  Every
// row may be frozen (a table of headings without data rows: the row set
// has no rows); the window's table peer then shows the last row as it
// would any other, as it always leaves one row to scroll.
//
// Its state in a stream (PersistStreamInit), little-endian:
//   0   2  layout version, 1
//   2   2  flags: 1 grid lines, 2 can change, 4 bold, 8 italic,
//          16 underline, 32 strikethrough, 64 high light, 128 no border,
//          256 disabled
//   4   2  rows, 2 columns, 2 frozen rows, 2 frozen columns (I2)
//   12  4  font size (R4), 4 back colour, 4 fore colour, 4 scroll bars
//   28  4  the font name's length n, then n bytes (UTF-8)
//   then a row height (I4 twips) a row, a column width a column, and a
//   text a cell, row by row (length in 4 bytes, then UTF-8).
// Pictures are not kept.  Loading refuses another version, counts out of
// range, a length past the end and bytes after the last text, and then
// leaves the grid as it was.
#pragma once
#include <atomic>
#include <string>

#include "platform/com/dispatch.h"
#include "platform/com/object.h"

namespace zvk::ctl::grid {

inline constexpr com::Guid kGridClsid = com::guid("{ED34B889-ADC3-4BC7-B722-8F35260225A0}");
inline constexpr const char* kGridProgId = "M.Grid";
inline constexpr com::Guid kGridMembersIid = com::guid("{BE7A3395-4A32-40E7-A6E0-9903EC92E5C5}");
inline constexpr com::Guid kGridEventsIid = com::guid("{07361058-4CFA-4B55-A871-3C7B82D66239}");
// The server library's file name (beside the programs in a build tree,
// in the library folder of an install).
inline constexpr const char* kGridLibrary = "libzvkgrid.so";

namespace dispid {
inline constexpr com::DispId kValue = 0, kText = 1, kFontName = 2, kFontSize = 3, kFontBold = 4,
                             kFontItalic = 5, kFontStrikethru = 6, kFontUnderline = 7, kRows = 8, kCols = 9,
                             kFixedRows = 10, kFixedCols = 11, kRow = 12, kCol = 13, kScrollBars = 14,
                             kHighLight = 15, kClip = 16, kSelStartRow = 17, kSelEndRow = 18,
                             kSelStartCol = 19, kSelEndCol = 20, kPicture = 21, kGridLines = 22, kTopRow = 23,
                             kLeftCol = 24, kCanChange = 25, kBorderStyle = 26, kCellLeft = 27, kCellTop = 28,
                             kInsertRow = 29, kDeleteRow = 30, kRowHeight = 31, kColWidth = 32,
                             kColAlignment = 33, kFixedAlignment = 34, kRowData = 35, kColData = 36,
                             kRowIsVisible = 37, kColIsVisible = 38, kMousePointer = 39, kMouseIcon = 40,
                             kDblClick = -601;
}  // namespace dispid

// The class object of M.Grid (null for another CLSID).
com::Ref<com::ClassFactory> make_factory(const com::Guid& clsid);

// Writes M.Grid into the class registry, served by the library at
// `library` (an absolute path), unless the registry already says exactly
// that: a program calls it as it starts using the grid.
com::HRESULT register_grid(const std::string& library);

// Live objects and server locks, for DllCanUnloadNow.
extern std::atomic<int> g_objects;
extern std::atomic<int> g_locks;

}  // namespace zvk::ctl::grid
