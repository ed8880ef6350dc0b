// CGridCtrl: the TABLE gadget's hold on its grid control, a thin wrapper
// over the grid's Dispatch.  Each accessor is one property get, property
// put or method call by DISPID with the grid's types: 16-bit row and
// column numbers (sign-extended when read), sizes in twips (1/1440 inch)
// as 32-bit numbers, the font size as a single-precision real.  A put or
// call the grid refuses answers its failure, which the table's code
// ignores; a get that fails answers 0 (or the empty text) and leaves the
// failure in LastFailed.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/com/dispatch.h"

namespace zvk::mw {

namespace grid_dispid {
inline constexpr com::DispId kText = 1;
inline constexpr com::DispId kFontName = 2;
inline constexpr com::DispId kFontSize = 3;
inline constexpr com::DispId kFontBold = 4;
inline constexpr com::DispId kFontItalic = 5;
inline constexpr com::DispId kFontUnderline = 7;
inline constexpr com::DispId kRows = 8;
inline constexpr com::DispId kCols = 9;
inline constexpr com::DispId kFixedRows = 10;
inline constexpr com::DispId kFixedCols = 11;
inline constexpr com::DispId kRow = 12;
inline constexpr com::DispId kCol = 13;
inline constexpr com::DispId kSelStartRow = 17;
inline constexpr com::DispId kSelEndRow = 18;
inline constexpr com::DispId kSelStartCol = 19;
inline constexpr com::DispId kSelEndCol = 20;
inline constexpr com::DispId kPicture = 21;
inline constexpr com::DispId kGridLines = 22;
inline constexpr com::DispId kTopRow = 23;
inline constexpr com::DispId kLeftCol = 24;
inline constexpr com::DispId kCanChange = 25;
inline constexpr com::DispId kBorderStyle = 26;
inline constexpr com::DispId kInsertRow = 29;
inline constexpr com::DispId kDeleteRow = 30;
inline constexpr com::DispId kRowHeight = 31;
inline constexpr com::DispId kColWidth = 32;
inline constexpr com::DispId kBackColor = -501;
inline constexpr com::DispId kForeColor = -513;
}  // namespace grid_dispid

class CGridCtrl {
  public:
    // Holds one reference to the grid's Dispatch while it lives.
    explicit CGridCtrl(com::Dispatch* grid);
    ~CGridCtrl();
    CGridCtrl(const CGridCtrl&) = delete;
    CGridCtrl& operator=(const CGridCtrl&) = delete;
    com::Dispatch* Grid() const { return grid_; }
    // Whether the last get failed.
    bool LastFailed() const { return failed_; }

    // Texts are the window system's ANSI texts; the grid holds Unicode.
    com::HRESULT SetText(std::string_view text);
    std::string GetText();
    std::string GetFontName();
    com::HRESULT SetFontName(std::string_view face);
    float GetFontSize();
    com::HRESULT SetFontSize(float points);
    bool GetFontBold();
    com::HRESULT SetFontBold(bool on);
    bool GetFontItalic();
    com::HRESULT SetFontItalic(bool on);
    bool GetFontUnderline();
    com::HRESULT SetFontUnderline(bool on);

    std::int32_t GetRows() { return GetI2(grid_dispid::kRows); }
    com::HRESULT SetRows(std::int32_t n) { return PutI2(grid_dispid::kRows, n); }
    std::int32_t GetCols() { return GetI2(grid_dispid::kCols); }
    com::HRESULT SetCols(std::int32_t n) { return PutI2(grid_dispid::kCols, n); }
    std::int32_t GetFixedRows() { return GetI2(grid_dispid::kFixedRows); }
    com::HRESULT SetFixedRows(std::int32_t n) { return PutI2(grid_dispid::kFixedRows, n); }
    std::int32_t GetFixedCols() { return GetI2(grid_dispid::kFixedCols); }
    com::HRESULT SetFixedCols(std::int32_t n) { return PutI2(grid_dispid::kFixedCols, n); }
    com::HRESULT SetRow(std::int32_t row) { return PutI2(grid_dispid::kRow, row); }
    com::HRESULT SetCol(std::int32_t col) { return PutI2(grid_dispid::kCol, col); }
    std::int32_t GetSelStartRow() { return GetI2(grid_dispid::kSelStartRow); }
    com::HRESULT SetSelStartRow(std::int32_t n) { return PutI2(grid_dispid::kSelStartRow, n); }
    std::int32_t GetSelEndRow() { return GetI2(grid_dispid::kSelEndRow); }
    com::HRESULT SetSelEndRow(std::int32_t n) { return PutI2(grid_dispid::kSelEndRow, n); }
    std::int32_t GetSelStartCol() { return GetI2(grid_dispid::kSelStartCol); }
    com::HRESULT SetSelStartCol(std::int32_t n) { return PutI2(grid_dispid::kSelStartCol, n); }
    std::int32_t GetSelEndCol() { return GetI2(grid_dispid::kSelEndCol); }
    com::HRESULT SetSelEndCol(std::int32_t n) { return PutI2(grid_dispid::kSelEndCol, n); }
    // The current cell's picture: a Dispatch with one reference the caller
    // owns (null when none).
    com::Dispatch* GetPicture();
    com::HRESULT SetPicture(com::Dispatch* picture);
    com::HRESULT SetGridLines(bool on) { return PutBool(grid_dispid::kGridLines, on); }
    std::int32_t GetTopRow() { return GetI2(grid_dispid::kTopRow); }
    com::HRESULT SetTopRow(std::int32_t n) { return PutI2(grid_dispid::kTopRow, n); }
    std::int32_t GetLeftCol() { return GetI2(grid_dispid::kLeftCol); }
    com::HRESULT SetLeftCol(std::int32_t n) { return PutI2(grid_dispid::kLeftCol, n); }
    com::HRESULT SetCanChange(bool on) { return PutBool(grid_dispid::kCanChange, on); }
    // The grid's border: 0 none, 1 a single line.
    std::int32_t GetBorderStyle() { return GetI2(grid_dispid::kBorderStyle); }
    com::HRESULT SetBorderStyle(std::int32_t style) { return PutI2(grid_dispid::kBorderStyle, style); }
    com::HRESULT InsertRow(std::string_view text, std::int32_t index);
    com::HRESULT DeleteRow(std::int32_t index);
    std::int32_t GetRowHeight(std::int32_t row) { return GetIndexedI4(grid_dispid::kRowHeight, row); }
    com::HRESULT SetRowHeight(std::int32_t row, std::int32_t twips) {
        return PutIndexedI4(grid_dispid::kRowHeight, row, twips);
    }
    std::int32_t GetColWidth(std::int32_t col) { return GetIndexedI4(grid_dispid::kColWidth, col); }
    com::HRESULT SetColWidth(std::int32_t col, std::int32_t twips) {
        return PutIndexedI4(grid_dispid::kColWidth, col, twips);
    }
    // Colours as 0x00BBGGRR.
    com::HRESULT SetBackColor(std::uint32_t rgb) { return PutI4(grid_dispid::kBackColor, std::int32_t(rgb)); }
    com::HRESULT SetForeColor(std::uint32_t rgb) { return PutI4(grid_dispid::kForeColor, std::int32_t(rgb)); }

    // The one call every accessor makes.
    com::HRESULT Invoke(com::DispId id, std::uint16_t flags, com::Variant* args, std::uint32_t count,
                        com::Variant* result);

  private:
    std::int32_t GetI2(com::DispId id);
    com::HRESULT PutI2(com::DispId id, std::int32_t v);
    com::HRESULT PutI4(com::DispId id, std::int32_t v);
    bool GetBool(com::DispId id);
    com::HRESULT PutBool(com::DispId id, bool v);
    std::int32_t GetIndexedI4(com::DispId id, std::int32_t index);
    com::HRESULT PutIndexedI4(com::DispId id, std::int32_t index, std::int32_t v);
    bool Get(com::DispId id, com::VarType vt, com::Variant* out, com::Variant* args = nullptr,
             std::uint32_t count = 0);
    com::HRESULT Put(com::DispId id, com::Variant* args, std::uint32_t count);

    com::Dispatch* grid_;
    bool failed_ = false;
};

}  // namespace zvk::mw
