// The grid control: its members, the table peer it shows its cells on,
// the user's changes told as property notifications, its state and face.
#include "controls/grid/grid_control.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "controls/base/control_base.h"
#include "controls/grid/grid_cells.h"
#include "platform/com/bstr.h"
#include "platform/com/class_registry.h"
#include "platform/com/control.h"
#include "platform/com/data_binding.h"
#include "platform/com/dispatch_table.h"
#include "platform/com/font_object.h"
#include "platform/ui/messages.h"

namespace zvk::ctl::grid {

using namespace zvk::com;

// Runs the grid as a control whose members are called by identifier. A call enters call(), which
// records the watched positions, lets run() change the cells and settings, has flush() push what
// pending_ marks to the table peer, and has tell() send one notification. The user's changes come
// the other way, from message() through from_peer(). Without a peer, paint() draws the same state,
// and the report parts read it through the control. These counters hold the live controls and
// factories, and the server locks.
std::atomic<int> g_objects{0};
std::atomic<int> g_locks{0};

namespace {

// call() fills in exception information for these three codes and returns other failures bare.
// refused() maps the cells' refusals to the first two; the third answers a put of a computed
// property, such as CellTop.
constexpr HRESULT kBadValue = HRESULT(0x800A017C);
constexpr HRESULT kBadIndex = HRESULT(0x800A0009);
constexpr HRESULT kReadOnly = HRESULT(0x800A017F);

namespace d = dispid;

constexpr ParamInfo kTextArg[] = {{"value", VT_BSTR}};
constexpr ParamInfo kBoolArg[] = {{"value", VT_BOOL}};
constexpr ParamInfo kI2Arg[] = {{"value", VT_I2}};
constexpr ParamInfo kI4Arg[] = {{"value", VT_I4}};
constexpr ParamInfo kR4Arg[] = {{"value", VT_R4}};
constexpr ParamInfo kObjArg[] = {{"value", VT_DISPATCH}};
constexpr ParamInfo kIndex[] = {{"Index", VT_I2}};
constexpr ParamInfo kIndexI2[] = {{"Index", VT_I2}, {"value", VT_I2}};
constexpr ParamInfo kIndexI4[] = {{"Index", VT_I2}, {"value", VT_I4}};
constexpr ParamInfo kIndexBool[] = {{"Index", VT_I2}, {"value", VT_BOOL}};
constexpr ParamInfo kInsert[] = {{"Text", VT_BSTR}, {"Index", VT_VARIANT, true}};

// One use becomes two table entries, first the get and then the put, which carries the value
// argument and returns nothing. The macro ends without a comma, so the use supplies it.
#define GRID_PROP(name, id, vt, arg)              \
    {name, id, MemberKind::get, vt},              \
    {                                             \
        name, id, MemberKind::put, VT_EMPTY, arg \
    }
// Both entries take the index first and the put has the new value second, which is why indexed()
// reads a[0] as the index and a[1] as the value.
#define GRID_INDEXED(name, id, vt, arg)                 \
    {name, id, MemberKind::get, vt, kIndex},            \
    {                                                   \
        name, id, MemberKind::put, VT_EMPTY, arg       \
    }

// run() chooses by identifier, so a member added here also needs a case there, or its calls end in
// DISP_E_MEMBERNOTFOUND. Read-only properties such as CellLeft and hWnd have a put entry too, so
// that writing one reaches run() and is answered with kReadOnly. Object properties carry a putref
// entry beside the put, and run() treats both as a put.
constexpr MemberInfo kMembers[] = {
    GRID_PROP("Value", d::kValue, VT_BSTR, kTextArg),
    GRID_PROP("Text", d::kText, VT_BSTR, kTextArg),
    GRID_PROP("FontName", d::kFontName, VT_BSTR, kTextArg),
    GRID_PROP("FontSize", d::kFontSize, VT_R4, kR4Arg),
    GRID_PROP("FontBold", d::kFontBold, VT_BOOL, kBoolArg),
    GRID_PROP("FontItalic", d::kFontItalic, VT_BOOL, kBoolArg),
    GRID_PROP("FontStrikethru", d::kFontStrikethru, VT_BOOL, kBoolArg),
    GRID_PROP("FontUnderline", d::kFontUnderline, VT_BOOL, kBoolArg),
    GRID_PROP("Rows", d::kRows, VT_I2, kI2Arg),
    GRID_PROP("Cols", d::kCols, VT_I2, kI2Arg),
    GRID_PROP("FixedRows", d::kFixedRows, VT_I2, kI2Arg),
    GRID_PROP("FixedCols", d::kFixedCols, VT_I2, kI2Arg),
    GRID_PROP("Row", d::kRow, VT_I2, kI2Arg),
    GRID_PROP("Col", d::kCol, VT_I2, kI2Arg),
    GRID_PROP("ScrollBars", d::kScrollBars, VT_I4, kI4Arg),
    GRID_PROP("HighLight", d::kHighLight, VT_BOOL, kBoolArg),
    GRID_PROP("Clip", d::kClip, VT_BSTR, kTextArg),
    GRID_PROP("SelStartRow", d::kSelStartRow, VT_I2, kI2Arg),
    GRID_PROP("SelEndRow", d::kSelEndRow, VT_I2, kI2Arg),
    GRID_PROP("SelStartCol", d::kSelStartCol, VT_I2, kI2Arg),
    GRID_PROP("SelEndCol", d::kSelEndCol, VT_I2, kI2Arg),
    GRID_PROP("Picture", d::kPicture, VT_DISPATCH, kObjArg),
    {"Picture", d::kPicture, MemberKind::putref, VT_EMPTY, kObjArg},
    GRID_PROP("GridLines", d::kGridLines, VT_BOOL, kBoolArg),
    GRID_PROP("TopRow", d::kTopRow, VT_I2, kI2Arg),
    GRID_PROP("LeftCol", d::kLeftCol, VT_I2, kI2Arg),
    GRID_PROP("CanChange", d::kCanChange, VT_BOOL, kBoolArg),
    GRID_PROP("BorderStyle", d::kBorderStyle, VT_I2, kI2Arg),
    GRID_PROP("CellLeft", d::kCellLeft, VT_I4, kI4Arg),
    GRID_PROP("CellTop", d::kCellTop, VT_I4, kI4Arg),
    {"InsertRow", d::kInsertRow, MemberKind::method, VT_I2, kInsert},
    {"DeleteRow", d::kDeleteRow, MemberKind::method, VT_I2, kIndex},
    GRID_INDEXED("RowHeight", d::kRowHeight, VT_I4, kIndexI4),
    GRID_INDEXED("ColWidth", d::kColWidth, VT_I4, kIndexI4),
    GRID_INDEXED("ColAlignment", d::kColAlignment, VT_I2, kIndexI2),
    GRID_INDEXED("FixedAlignment", d::kFixedAlignment, VT_I2, kIndexI2),
    GRID_INDEXED("RowData", d::kRowData, VT_I4, kIndexI4),
    GRID_INDEXED("ColData", d::kColData, VT_I4, kIndexI4),
    GRID_INDEXED("RowIsVisible", d::kRowIsVisible, VT_BOOL, kIndexBool),
    GRID_INDEXED("ColIsVisible", d::kColIsVisible, VT_BOOL, kIndexBool),
    GRID_PROP("MousePointer", d::kMousePointer, VT_I4, kI4Arg),
    GRID_PROP("MouseIcon", d::kMouseIcon, VT_DISPATCH, kObjArg),
    {"MouseIcon", d::kMouseIcon, MemberKind::putref, VT_EMPTY, kObjArg},
    GRID_PROP("BackColor", DISPID_BACKCOLOR, VT_I4, kI4Arg),
    GRID_PROP("ForeColor", DISPID_FORECOLOR, VT_I4, kI4Arg),
    GRID_PROP("Font", DISPID_FONT, VT_DISPATCH, kObjArg),
    {"Font", DISPID_FONT, MemberKind::putref, VT_EMPTY, kObjArg},
    GRID_PROP("Enabled", DISPID_ENABLED, VT_BOOL, kBoolArg),
    GRID_PROP("hWnd", DISPID_HWND, VT_I4, kI4Arg),
    {"Refresh", DISPID_REFRESH, MemberKind::method},
};
#undef GRID_PROP
#undef GRID_INDEXED
constexpr ClassInfo kMembersInfo{kGridMembersIid, "IZvkGrid", kMembers};
static_assert(class_info_valid(kMembersInfo));

constexpr MemberInfo kEvents[] = {
    {"Click", DISPID_CLICK, MemberKind::method},
    {"DblClick", d::kDblClick, MemberKind::method},
};
constexpr ClassInfo kEventsInfo{kGridEventsIid, "DZvkGridEvents", kEvents};

// The entry flagged as a source is one the control calls on its sinks, not one it answers itself.
constexpr ImplementedInterface kInterfaces[] = {
    {&kMembersInfo, IMPLTYPEFLAG_FDEFAULT},
    {&kEventsInfo, IMPLTYPEFLAG_FDEFAULT | IMPLTYPEFLAG_FSOURCE},
};
constexpr CoClassInfo kCoClass{kGridClsid, "ZvkGrid", kInterfaces};

// ---- the font object of the Font property ----

struct FontValues {
    std::string name = "Arial";
    float size = 8.25f;
    bool bold = false, italic = false, underline = false, strike = false;
    friend bool operator==(const FontValues&, const FontValues&) = default;
};

constexpr MemberInfo kFontMembers[] = {
    {"Name", 0, MemberKind::get, VT_BSTR},          {"Name", 0, MemberKind::put, VT_EMPTY, kTextArg},
    {"Size", 2, MemberKind::get, VT_R4},            {"Size", 2, MemberKind::put, VT_EMPTY, kR4Arg},
    {"Bold", 3, MemberKind::get, VT_BOOL},          {"Bold", 3, MemberKind::put, VT_EMPTY, kBoolArg},
    {"Italic", 4, MemberKind::get, VT_BOOL},        {"Italic", 4, MemberKind::put, VT_EMPTY, kBoolArg},
    {"Underline", 5, MemberKind::get, VT_BOOL},     {"Underline", 5, MemberKind::put, VT_EMPTY, kBoolArg},
    {"Strikethrough", 6, MemberKind::get, VT_BOOL}, {"Strikethrough", 6, MemberKind::put, VT_EMPTY, kBoolArg},
};

// A font as a value: the grid's font when it was read; a put of the
// grid's Font reads such an object's members back by name.
class FontObject final : public TableObject<FontObject> {
  public:
    static constexpr ClassInfo kClass{guid("{5B0D2C1E-6C2F-4F7A-9E43-2A7D1F0B8C61}"), "ZvkGridFont",
                                      kFontMembers};
    // The values are a copy, so changing a member of the returned object leaves the grid as it was
    // until the object is put back into Font.
    explicit FontObject(FontValues v) : v_(std::move(v)) {}
    HRESULT call(const MemberInfo& m, CallArgs& a, Variant* result, ExcepInfo*) override {
        const bool put = m.kind == MemberKind::put;
        // The four style members share the code after the switch: the case picks the field and the
        // tail reads or writes it.
        bool* flag = nullptr;
        switch (m.dispid) {
        case 0:
            if (put)
                v_.name = utf16_to_utf8(bstr_view(a[0].bstr));
            else
                *result = variant_bstr(utf8_to_utf16(v_.name));
            return S_OK;
        case 2:
            if (put) {
                // Written as a negated comparison so that a NaN is refused too; sizes above 0 and
                // up to 2048 pass.
                if (!(a[0].r4 > 0) || a[0].r4 > 2048) return kBadValue;
                v_.size = a[0].r4;
            } else {
                result->vt = VT_R4;
                result->r4 = v_.size;
            }
            return S_OK;
        case 3: flag = &v_.bold; break;
        case 4: flag = &v_.italic; break;
        case 5: flag = &v_.underline; break;
        case 6: flag = &v_.strike; break;
        default: return DISP_E_MEMBERNOTFOUND;
        }
        if (put)
            *flag = a[0].boolean != VARIANT_FALSE;
        else
            *result = variant_bool(*flag);
        return S_OK;
    }

  private:
    FontValues v_;
};

// Reads a font object (ours, or any with the font members by name): false
// when it has no Name.
bool read_font(Dispatch* font, FontValues* out) {
    FontDesc d;
    // On failure `out` is left as the caller had it. The description holds the size in
    // ten-thousandths of a point, so 82500 becomes 8.25 below.
    if (!font_desc_of(font, &d)) return false;
    out->name = d.name;
    out->size = float(d.size) / 10000.0f;
    // The weight is reduced to a flag with 600 as the threshold: 700 counts as bold and 400 does
    // not.
    out->bold = d.weight >= 600;
    out->italic = d.italic;
    out->underline = d.underline;
    out->strike = d.strikethrough;
    return true;
}

// ---- the stream layout ----

void put_u16(std::vector<uint8_t>* out, uint16_t v) {
    // Low byte first: 0x0102 is stored as 02 01, the order Reader::u() expects.
    out->push_back(uint8_t(v));
    out->push_back(uint8_t(v >> 8));
}
void put_u32(std::vector<uint8_t>* out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out->push_back(uint8_t(v >> (8 * i)));
}
void put_text(std::vector<uint8_t>* out, const std::string& s) {
    // The length counts UTF-8 bytes, not characters, and no terminator is written; Reader::text()
    // needs it to find where the next field starts.
    put_u32(out, uint32_t(s.size()));
    out->insert(out->end(), s.begin(), s.end());
}

// Reads little-endian fields, failing once past the end.
struct Reader {
    std::span<const uint8_t> b;
    size_t at = 0;
    // Stays false after the first short read, and later reads then return 0 or an empty text
    // without moving. A caller can thus read several fields and test once.
    bool ok = true;
    uint32_t u(int n) {
        // Both methods keep `at` within the bytes, so the subtraction cannot wrap. n may be at
        // most 4, the bytes a uint32_t holds.
        if (!ok || b.size() - at < size_t(n)) {
            ok = false;
            return 0;
        }
        uint32_t v = 0;
        for (int i = 0; i < n; ++i) v |= uint32_t(b[at + size_t(i)]) << (8 * i);
        at += size_t(n);
        return v;
    }
    std::string text() {
        const uint32_t n = u(4);
        // The length is compared with the bytes left before a string is made, so a huge count in a
        // damaged stream allocates nothing.
        if (!ok || n > b.size() - at) {
            ok = false;
            return {};
        }
        std::string s(reinterpret_cast<const char*>(&b[at]), n);
        at += n;
        return s;
    }
};

// load_state() refuses a stream with another number, so a change to the order or size of the
// fields needs a new one.
constexpr uint16_t kLayoutVersion = 1;

int32_t twips_to_pixels(int32_t twips, int ppi) {
    // An inch is 1440 twips, and adding half of that rounds to the nearest pixel: 100 twips at 96
    // per inch give 10320 / 1440 = 7. The product is taken in 64 bits because a large size times
    // the resolution can pass 32.
    return int32_t((int64_t(twips) * ppi + 720) / 1440);
}

// The table peer's view of the cells.
class CellsModel final : public ui::TableModel {
  public:
    // Keeps a reference, not a copy, so the peer reads the current texts. Loading or resetting the
    // state needs no new model, because both assign into the same cells object.
    explicit CellsModel(const GridCells& cells) : cells_(cells) {}
    int rows() const override { return cells_.rows(); }
    int columns() const override { return cells_.columns(); }
    std::string cell(int row, int column) const override { return cells_.text_at(row, column); }
    std::string header(int) const override { return {}; }

  private:
    const GridCells& cells_;
};

class GridControl;

// The parts through which a report reads the grid: its rows (the rows
// below the frozen ones, every column a text named by its caption, the
// text of the last frozen row), its column properties by name, and the
// mark that says it is a grid.
template <class I>
class ReportPart : public I {
  public:
    // The parts are members of the control and keep no count of their own; their reference
    // counting and interface queries are passed to the outer object.
    explicit ReportPart(GridControl& owner) : owner_(owner) {}
    HRESULT query_interface(const Guid& id, void** out) override;
    uint32_t add_ref() override;
    uint32_t release() override;

  protected:
    GridControl& owner_;
};
class RowSetPart final : public ReportPart<GridRowSet> {
  public:
    using ReportPart::ReportPart;
    HRESULT columns(std::vector<RowSetColumn>* out) override;
    HRESULT row_count(int32_t* out) override;
    HRESULT value(int32_t row, int32_t ordinal, RowValue* out) override;
};
class NamedPart final : public ReportPart<GridNamedProperties> {
  public:
    using ReportPart::ReportPart;
    HRESULT get_named(std::string_view name, Variant* out) override;
};
class MarkPart final : public ReportPart<com::GridControl> {
  public:
    using ReportPart::ReportPart;
};

class GridControl final : public ControlBase {
  public:
    // cells_ must exist before model_ takes its reference, which the order of the members below
    // provides. init_state() then sets the defaults; there is no peer yet, so its flush() ends in
    // a repaint.
    GridControl(Unknown* outer, const CoClassInfo& c)
        : ControlBase(outer, c), model_(cells_), rowset_(*this), named_(*this), mark_(*this) {
        ++g_objects;
        init_state();
    }
    ~GridControl() override {
        // The peer holds a pointer to model_, so it is released while the model still exists.
        peer_.reset();
        --g_objects;
    }

    HRESULT call(const MemberInfo& m, CallArgs& a, Variant* result, ExcepInfo* excep) override {
        // Keeps the object alive to the end of the call: a sink told by tell() may release the
        // last outside reference.
        Ref<Unknown> hold(controlling());
        const Watched before = watched();
        // The list starts empty for this call: run() adds properties it writes itself, and tell()
        // the watched ones that moved.
        changed_.clear();
        HRESULT h = run(m, a, result);
        if (failed(h)) {
            const char* what = h == kBadIndex ? "Subscript out of range"
                               : h == kReadOnly ? "Property is read-only"
                                                : "Invalid property value";
            if (h == kBadValue || h == kBadIndex || h == kReadOnly) return excepinfo_fill(excep, h, "M.Grid", what);
            return h;
        }
        // The peer is brought up to date before the notification, because flush() may correct the
        // first shown row and column, and tell() has to compare the corrected values.
        flush();
        tell(before);
        return S_OK;
    }

  protected:
    void save_state(std::vector<uint8_t>* out) override {
        out->clear();
        uint16_t flags = 0;
        if (grid_lines_) flags |= 1;
        if (can_change_) flags |= 2;
        if (font_.bold) flags |= 4;
        if (font_.italic) flags |= 8;
        if (font_.underline) flags |= 16;
        if (font_.strike) flags |= 32;
        if (high_light_) flags |= 64;
        // These two bits are set for the unusual value, no border and not enabled. A default grid
        // therefore has the bits 1, 2 and 64, which make 67.
        if (!border_) flags |= 128;
        if (!enabled_) flags |= 256;
        // The layout is 28 fixed bytes, then the font name, the sizes, and the texts row by row. A
        // new grid of 2 by 2 cells with Arial takes 28 + 9 + 16 + 16 = 69 bytes. load_state()
        // reads the same order, so the two must change together. The current cell, the selection
        // and the pictures are not written.
        put_u16(out, kLayoutVersion);
        put_u16(out, flags);
        put_u16(out, uint16_t(cells_.rows()));
        put_u16(out, uint16_t(cells_.columns()));
        put_u16(out, uint16_t(cells_.fixed_rows()));
        put_u16(out, uint16_t(cells_.fixed_columns()));
        uint32_t size_bits = 0;
        // The float goes out by its bit pattern, so the size comes back exactly.
        std::memcpy(&size_bits, &font_.size, 4);
        put_u32(out, size_bits);
        put_u32(out, back_);
        put_u32(out, fore_);
        put_u32(out, uint32_t(scroll_bars_));
        put_text(out, font_.name);
        for (int r = 0; r < cells_.rows(); ++r) put_u32(out, uint32_t(cells_.row_twips(r)));
        for (int c = 0; c < cells_.columns(); ++c) put_u32(out, uint32_t(cells_.column_twips(c)));
        for (int r = 0; r < cells_.rows(); ++r)
            for (int c = 0; c < cells_.columns(); ++c) put_text(out, cells_.text_at(r, c));
    }

    // Everything is read into locals first, and the control's own members are touched only after
    // the last check, so a refused stream leaves the grid as it was.
    HRESULT load_state(std::span<const uint8_t> bytes) override {
        Reader in{bytes};
        if (in.u(2) != kLayoutVersion) return E_FAIL;
        const uint32_t flags = in.u(2);
        // Read back as signed 16-bit counts: 0xFFFF becomes -1 and falls to the checks below.
        // Frozen rows may equal the rows, while at least one column has to scroll.
        const int rows = int(int16_t(in.u(2))), cols = int(int16_t(in.u(2)));
        const int fixed_rows = int(int16_t(in.u(2))), fixed_cols = int(int16_t(in.u(2)));
        if (!in.ok || rows < 1 || cols < 1 || fixed_rows < 0 || fixed_cols < 0 || fixed_rows > rows ||
            fixed_cols >= cols)
            return E_FAIL;
        // Every cell takes at least its length: a count the bytes cannot
        // hold is refused before anything is made for it.
        if (uint64_t(rows) * uint64_t(cols) * 4 + uint64_t(rows + cols) * 4 > bytes.size()) return E_FAIL;
        FontValues font;
        const uint32_t size_bits = in.u(4);
        std::memcpy(&font.size, &size_bits, 4);
        const uint32_t back = in.u(4), fore = in.u(4);
        const int32_t bars = int32_t(in.u(4));
        font.name = in.text();
        // The negated range test also refuses a NaN, which the bits of a damaged stream can form.
        if (!in.ok || !(font.size > 0 && font.size <= 2048) || bars < 0 || bars > 3) return E_FAIL;
        GridCells cells;
        // A fresh GridCells has one frozen row and column, and set_columns() refuses a count that
        // does not exceed the frozen one, so a stream with a single column would fail. The
        // stream's own frozen counts are set once the rows and columns are in place.
        cells.set_fixed_rows(0);
        cells.set_fixed_columns(0);
        if (cells.set_rows(rows) != Refusal::none || cells.set_columns(cols) != Refusal::none) return E_FAIL;
        // A read past the end gives 0, which passes as a size; at least one cell follows, though,
        // and reading its text then fails the check.
        for (int r = 0; r < rows; ++r)
            if (cells.set_row_twips(r, int32_t(in.u(4))) != Refusal::none) return E_FAIL;
        for (int c = 0; c < cols; ++c)
            if (cells.set_column_twips(c, int32_t(in.u(4))) != Refusal::none) return E_FAIL;
        for (int r = 0; r < rows; ++r)
            for (int c = 0; c < cols; ++c) {
                std::string t = in.text();
                if (!in.ok) return E_FAIL;
                cells.set_text_at(r, c, std::move(t));
            }
        // Bytes left over mean the stream is not in this layout, so it is refused as well.
        if (!in.ok || in.at != bytes.size()) return E_FAIL;
        cells.set_fixed_rows(fixed_rows);
        cells.set_fixed_columns(fixed_cols);
        // With every row frozen the current cell is in the last one.
        const int first_row = std::min(fixed_rows, rows - 1);
        cells.set_row(first_row);
        cells.set_column(fixed_cols);
        // set_selection() and set_shown() store what they are given unchecked, so the values
        // passed must already lie in the grid: with 3 of 3 rows frozen, first_row is 2.
        cells.set_selection({first_row, first_row, fixed_cols, fixed_cols});
        cells.set_shown(first_row, fixed_cols);
        font.bold = flags & 4;
        font.italic = flags & 8;
        font.underline = flags & 16;
        font.strike = flags & 32;
        cells_ = std::move(cells);
        // Pictures are keyed by row and column and do not come with the stream, so those of the
        // old cells go.
        pictures_.clear();
        grid_lines_ = flags & 1;
        can_change_ = flags & 2;
        high_light_ = flags & 64;
        border_ = !(flags & 128);
        enabled_ = !(flags & 256);
        font_ = font;
        back_ = back;
        fore_ = fore;
        scroll_bars_ = bars;
        pending_ = kAll;
        flush();
        return S_OK;
    }

    // Works with or without a peer: kAll makes flush() set an existing one up again from the
    // defaults, its current cell included.
    void init_state() override {
        cells_ = GridCells();
        pictures_.clear();
        font_ = FontValues();
        back_ = 0xFFFFFF;
        fore_ = 0x000000;
        grid_lines_ = true;
        can_change_ = true;
        high_light_ = true;
        border_ = true;
        enabled_ = true;
        scroll_bars_ = 3;
        mouse_pointer_ = 0;
        mouse_icon_.reset();
        alignment_.clear();
        fixed_alignment_.clear();
        row_data_.clear();
        col_data_.clear();
        pending_ = kAll;
        flush();
    }

    // The face without a window (a container drawing the control): the
    // frozen cells, then the scrollable ones from the first shown, as far
    // as the bounds reach.
    void paint(ui::Canvas& cv, const ui::Rect& r) override {
        const ui::Colour back = colour_from_ole(back_, ui::Colour{255, 255, 255});
        const ui::Colour fore = colour_from_ole(fore_, ui::Colour{0, 0, 0});
        cv.fill_rect(r, back);
        const ui::FontSpec font = font_spec();
        const ui::Size ppi = pixels_per_inch();
        // Gives the indexes to draw: the frozen ones, then from the first shown to the end. With 1
        // frozen, 3 first and 6 in all that is 0, 3, 4, 5. max() keeps a frozen index from
        // appearing twice when `first` lies among them, as it does when every row is frozen.
        auto lines = [](int fixed, int first, int count) {
            std::vector<int> v;
            for (int i = 0; i < fixed; ++i) v.push_back(i);
            for (int i = std::max(first, fixed); i < count; ++i) v.push_back(i);
            return v;
        };
        int y = r.top;
        for (int row : lines(cells_.fixed_rows(), cells_.top_row(), cells_.rows())) {
            // The lists run to the last row and column, so the drawing is cut off here once it
            // passes the bounds.
            if (y >= r.bottom) break;
            const int h = twips_to_pixels(cells_.row_twips(row), ppi.cy);
            int x = r.left;
            for (int col : lines(cells_.fixed_columns(), cells_.left_column(), cells_.columns())) {
                if (x >= r.right) break;
                const int w = twips_to_pixels(cells_.column_twips(col), ppi.cx);
                const ui::Rect cell{x, y, x + w, y + h};
                // A cell is frozen when either its row or its column is, so the corner and both
                // headings share the grey.
                const bool frozen = row < cells_.fixed_rows() || col < cells_.fixed_columns();
                if (frozen) cv.fill_rect(cell, ui::Colour{192, 192, 192});
                if (grid_lines_) cv.frame_rect(cell, fore);
                cv.text(ui::Point{x + 2, y + 1}, cells_.text_at(row, col), font, fore,
                        frozen ? ui::Colour{192, 192, 192} : back, false);
                x += w;
            }
            y += h;
        }
    }

    // Asks the container to set the client site before it loads the control's state.
    uint32_t misc_status() override { return OLEMISC_SETCLIENTSITEFIRST; }

    com::SizeL natural_extent() override { return {himetric_from_pixels(200), himetric_from_pixels(120)}; }

    void window_created() override {
        ui::WindowLayer* layer = window_layer();
        // Without a layer or a peer the control goes on with its own state alone, which is why the
        // other methods test peer_ before they use it.
        if (!layer) return;
        const ui::Rect client = layer->get_client_rect(hwnd());
        peer_ = layer->make_table(hwnd(), 1, client, ui::WS_CHILD | ui::WS_VISIBLE | ui::TBS_CELLS);
        if (!peer_) return;
        peer_->set_model(&model_);
        // The peer starts with nothing of the grid, so once it has its model everything is pushed,
        // the current cell included.
        pending_ = kAll;
        flush();
    }

    void window_destroying() override { peer_.reset(); }

    bool message(uint32_t msg, ui::WParam w, ui::LParam l, ui::LResult* result) override {
        // The peer fills the control's window. Another size can change the first row it is able to
        // show, so its position is read back. Returning false leaves the message open for further
        // handling.
        if (msg == ui::WM_SIZE && peer_) {
            if (ui::WindowLayer* layer = window_layer()) layer->move_window(peer_->hwnd(), layer->get_client_rect(hwnd()));
            from_peer();
            return false;
        }
        // A notification counts only when it carries the peer's identifier in the first parameter;
        // the second is then the code.
        if (msg != ui::WM_NOTIFY || !peer_ || w != peer_->id()) return false;
        switch (int32_t(l)) {
        case ui::LVN_ITEMCHANGED:
        case ui::GVN_SELCHANGED:
        case ui::GVN_SCROLLED: from_peer(); break;
        case ui::NM_CLICK: fire_event(DISPID_CLICK); break;
        case ui::NM_DBLCLK: fire_event(d::kDblClick); break;
        default: return false;
        }
        *result = 0;
        return true;
    }

  private:
    // What a put may move besides the property it names.
    struct Watched {
        // One slot for each entry of kWatchedIds, in the same order. watched() fills them in that
        // order and tell() pairs them by index, so a property added has to go into all three
        // places, with the size 12 raised.
        int v[12];
        friend bool operator==(const Watched&, const Watched&) = default;
    };
    static constexpr DispId kWatchedIds[12] = {d::kRows,        d::kCols,      d::kFixedRows,   d::kFixedCols,
                                               d::kRow,         d::kCol,       d::kSelStartRow, d::kSelEndRow,
                                               d::kSelStartCol, d::kSelEndCol, d::kTopRow,      d::kLeftCol};
    Watched watched() const {
        const GridRange& s = cells_.selection();
        return Watched{{cells_.rows(), cells_.columns(), cells_.fixed_rows(), cells_.fixed_columns(), cells_.row(),
                        cells_.column(), s.top, s.bottom, s.left, s.right, cells_.top_row(), cells_.left_column()}};
    }

    // Tells the sinks what changed since `before`, with what the last call
    // changed itself: one notification.
    void tell(const Watched& before) {
        const Watched now = watched();
        // An identifier run() has already listed is not added again, or a single change would be
        // told as several.
        for (int i = 0; i < 12; ++i)
            if (before.v[i] != now.v[i] &&
                std::find(changed_.begin(), changed_.end(), kWatchedIds[i]) == changed_.end())
                changed_.push_back(kWatchedIds[i]);
        if (changed_.empty()) return;
        // Setting Rows from 10 to 3 with the current row at 5 moves Row to 2 as well. With more
        // than one change found, the sinks get DISPID_UNKNOWN instead of a single identifier.
        const DispId id = changed_.size() == 1 ? changed_[0] : DISPID_UNKNOWN;
        // Emptied before the sinks are told, because a sink may call back into the control and use
        // the same list.
        changed_.clear();
        changed(id);
    }

    // The user changed the grid on the peer: its cell, selection and
    // scrolling become the control's.
    void from_peer() {
        if (!peer_) return;
        Ref<Unknown> hold(controlling());
        const Watched before = watched();
        // set_row() and set_column() refuse a position outside the cells and keep the old one; the
        // selection and the shown position are stored as the peer gives them. pending_ is not
        // touched, so nothing is sent back to the peer.
        cells_.set_row(peer_->current_row());
        cells_.set_column(peer_->current_column());
        const ui::CellRange s = peer_->selection();
        cells_.set_selection({s.top, s.bottom, s.left, s.right});
        cells_.set_shown(peer_->top_row(), peer_->left_column());
        changed_.clear();
        tell(before);
    }

    // Bits that tell flush() what to push. It also compares for equality with kAll: only the
    // complete set moves the user's current cell.
    enum Pending : unsigned {
        kStructure = 1,
        kSizes = 2,
        kLook = 4,
        kSelection = 8,
        // flush() has no branch for this bit. It makes pending_ nonzero, so that flush() goes past
        // its early return to the lines that push the first row and column.
        kScroll = 16,
        kTexts = 32,  // a cell's text: the rows and columns stay as they are
        kAll = 63
    };

    ui::Size pixels_per_inch() {
        ui::WindowLayer* layer = window_layer();
        // 96 per inch stands in when there is no layer or it reports nothing usable, which keeps
        // the twips conversion from giving zero or negative sizes.
        ui::Size s = layer ? layer->pixels_per_inch() : ui::Size{96, 96};
        if (s.cx <= 0) s.cx = 96;
        if (s.cy <= 0) s.cy = 96;
        return s;
    }

    ui::FontSpec font_spec() {
        ui::FontSpec f;
        f.face = font_.name;
        // Whole points are used here: 8.25 becomes 8, and a size that rounds to 0 is raised to 1.
        f.points = std::max(1, int(std::lround(font_.size)));
        f.bold = font_.bold;
        f.italic = font_.italic;
        f.underline = font_.underline;
        f.strikeout = font_.strike;
        return f;
    }

    // Shows what the last calls changed on the peer, and takes back the
    // first row and column it could show.
    void flush() {
        // The marks are taken and cleared before the peer is called, so marks made meanwhile are
        // kept for the next flush().
        const unsigned what = pending_;
        pending_ = 0;
        // Without a peer the change is shown by the control's own face, through a repaint.
        if (!peer_ || !what) {
            repaint();
            return;
        }
        if (what & kStructure) {
            // The peer learns of the new counts before it gets the frozen ones and the sizes,
            // which refer to them.
            peer_->model_changed();
            // The table peer leaves one row to scroll: a grid whose rows
            // are all frozen (headings without data) shows its last one
            // as it would any other row.
            peer_->set_fixed(std::min(cells_.fixed_rows(), cells_.rows() - 1), cells_.fixed_columns());
        }
        if (what & (kStructure | kSizes)) {
            const ui::Size ppi = pixels_per_inch();
            if (what & kStructure || size_row_ < 0 || size_col_ < 0) {
                // Every size in one call: the peer lays its cells out once.
                std::vector<int> heights(std::size_t(cells_.rows())), widths(std::size_t(cells_.columns()));
                for (int r = 0; r < cells_.rows(); ++r)
                    heights[std::size_t(r)] = twips_to_pixels(cells_.row_twips(r), ppi.cy);
                for (int c = 0; c < cells_.columns(); ++c)
                    widths[std::size_t(c)] = twips_to_pixels(cells_.column_twips(c), ppi.cx);
                peer_->set_sizes(heights, widths);
            } else {
                if (size_row_ < cells_.rows())
                    peer_->set_row_height(size_row_, twips_to_pixels(cells_.row_twips(size_row_), ppi.cy));
                if (size_col_ < cells_.columns())
                    peer_->set_column_width(size_col_, twips_to_pixels(cells_.column_twips(size_col_), ppi.cx));
            }
        }
        // A structural change has gone through model_changed() above, so this lighter call is for
        // texts alone.
        if ((what & kTexts) && !(what & kStructure)) peer_->cells_changed();
        size_row_ = size_col_ = -1;
        if (what & kLook) {
            peer_->set_font(font_spec());
            peer_->set_colours(colour_from_ole(fore_, ui::Colour{0, 0, 0}),
                               colour_from_ole(back_, ui::Colour{255, 255, 255}));
            peer_->set_grid_lines(grid_lines_);
            peer_->set_border(border_);
        }
        // Row and Col address the cell the program writes; the user's
        // current cell moves only with the whole grid set up again.
        if (what == kAll) peer_->set_current_cell(cells_.row(), cells_.column());
        // A change in rows or columns may have clamped the selection, so it is sent after those
        // too.
        if (what & (kStructure | kSelection)) {
            const GridRange& s = cells_.selection();
            peer_->set_selection(ui::CellRange{s.top, s.bottom, s.left, s.right});
        }
        // The peer may settle on another first row than the one asked for, so its answer goes back
        // into the cells. The notification sent after this then speaks of what is shown.
        peer_->set_top_row(cells_.top_row());
        peer_->set_left_column(cells_.left_column());
        cells_.set_shown(peer_->top_row(), peer_->left_column());
    }

    // With 0 as `pending` the sinks are told but nothing is pushed to the peer, as for HighLight
    // and ScrollBars.
    void mark(DispId id, unsigned pending) {
        changed_.push_back(id);
        pending_ |= pending;
    }

    static HRESULT refused(Refusal r) {
        return r == Refusal::none ? S_OK : r == Refusal::bad_index ? kBadIndex : kBadValue;
    }

    template <class T>
    HRESULT flag(const MemberInfo& m, CallArgs& a, Variant* result, T* field, unsigned pending) {
        if (m.kind == MemberKind::get) {
            *result = variant_bool(*field);
            return S_OK;
        }
        // Any value but VARIANT_FALSE counts as true. A put of the present value marks nothing, so
        // the sinks hear of real changes.
        const bool v = a[0].boolean != VARIANT_FALSE;
        if (v != bool(*field)) {
            *field = v;
            mark(m.dispid, pending);
        }
        return S_OK;
    }

    // Value and Text share this, and the identifier marked is the one the caller used. The cell is
    // the one Row and Col address, which may differ from the peer's current cell.
    HRESULT text_of(const MemberInfo& m, CallArgs& a, Variant* result) {
        if (m.kind == MemberKind::get) {
            *result = variant_bstr(utf8_to_utf16(cells_.text()));
            return S_OK;
        }
        std::string t = utf16_to_utf8(bstr_view(a[0].bstr));
        if (t != cells_.text()) {
            cells_.set_text(std::move(t));
            mark(m.dispid, kTexts);
        }
        return S_OK;
    }

    // Int-valued puts of the cells: set, and marked when the value moved.
    HRESULT count(const MemberInfo& m, CallArgs& a, Variant* result, int now, Refusal (GridCells::*set)(int),
                  unsigned pending) {
        // The counts and positions passed in stay at or below 32767, so the cast keeps them.
        if (m.kind == MemberKind::get) {
            *result = variant_i2(int16_t(now));
            return S_OK;
        }
        const int v = a[0].i2;
        if (HRESULT h = refused((cells_.*set)(v)); failed(h)) return h;
        // The identifier is not marked here: tell() finds it by comparing the watched values,
        // together with others the setter clamped. `now` was read before the set, so it still
        // holds the old value.
        if (v != now) pending_ |= pending;
        return S_OK;
    }

    // The picture of each cell that has one, by row and column.
    void shift_pictures(int at, int by) {
        // A second map is filled because the keys of a map cannot be altered in place, and a moved
        // key could meet one not yet moved.
        std::map<std::pair<int, int>, Ref<Dispatch>> moved;
        for (auto& [key, pic] : pictures_) {
            // A negative `by` means that row `at` is removed, and its picture goes with it.
            // Deleting row 2 turns a key of row 3 into 2; inserting there turns 2 into 3 and
            // leaves 1 alone.
            if (key.first == at && by < 0) continue;
            const int row = key.first >= at ? key.first + by : key.first;
            moved[{row, key.second}] = std::move(pic);
        }
        pictures_ = std::move(moved);
    }
    void drop_pictures_outside() {
        // The loop header has no step: erase() returns the next element, and a kept one is stepped
        // over in the body.
        for (auto it = pictures_.begin(); it != pictures_.end();)
            it = it->first.first >= cells_.rows() || it->first.second >= cells_.columns() ? pictures_.erase(it)
                                                                                          : std::next(it);
    }

    // Where the current cell lies, in twips from the control's top left.
    int32_t cell_offset(bool rows) const {
        const int fixed = rows ? cells_.fixed_rows() : cells_.fixed_columns();
        const int first = rows ? cells_.top_row() : cells_.left_column();
        const int at = rows ? cells_.row() : cells_.column();
        auto size = [&](int i) { return rows ? cells_.row_twips(i) : cells_.column_twips(i); };
        int32_t sum = 0;
        // Frozen cells before the current one count first, then those from the first shown. With
        // rows of 240 twips, 1 frozen, 3 first and 5 current, that is row 0 plus rows 3 and 4:
        // 720. For a cell scrolled off before the first shown, the second loop adds nothing and
        // the frozen size remains.
        for (int i = 0; i < std::min(at, fixed); ++i) sum += size(i);
        for (int i = first; i < at; ++i) sum += size(i);
        return sum;
    }

    // Whether a row (column) is shown in the window, whole or in part.
    bool shown(bool rows, int index) {
        ui::WindowLayer* layer = window_layer();
        if (!peer_ || !layer) return false;
        const ui::Rect client = layer->get_client_rect(hwnd());
        const ui::Size ppi = pixels_per_inch();
        const int fixed = rows ? cells_.fixed_rows() : cells_.fixed_columns();
        const int first = rows ? cells_.top_row() : cells_.left_column();
        // A row past the frozen ones but before the first shown is scrolled away.
        if (index >= fixed && index < first) return false;
        // Each size is rounded to pixels before summing, as flush() does for the peer. Summing
        // twips first could drift from what is on the screen.
        auto px = [&](int i) {
            return twips_to_pixels(rows ? cells_.row_twips(i) : cells_.column_twips(i), rows ? ppi.cy : ppi.cx);
        };
        int at = 0;
        for (int i = 0; i < std::min(index, fixed); ++i) at += px(i);
        for (int i = first; i < index; ++i) at += px(i);
        // A size of 0 counts as not shown. Otherwise the near edge has to lie inside the client
        // area, so a cell cut off by the far edge still counts.
        return px(index) > 0 && at < (rows ? client.height() : client.width());
    }

    HRESULT indexed(const MemberInfo& m, CallArgs& a, Variant* result) {
        // These three identifiers take a row and the others that come here a column. The index is
        // checked against that count before anything else, even for a put of a read-only property.
        const bool rows = m.dispid == d::kRowHeight || m.dispid == d::kRowData || m.dispid == d::kRowIsVisible;
        const int index = a[0].i2;
        if (index < 0 || index >= (rows ? cells_.rows() : cells_.columns())) return kBadIndex;
        const bool put = m.kind == MemberKind::put;
        switch (m.dispid) {
        case d::kRowHeight:
        case d::kColWidth: {
            const int32_t now = rows ? cells_.row_twips(index) : cells_.column_twips(index);
            if (!put) {
                *result = variant_i4(now);
                return S_OK;
            }
            const int32_t v = a[1].i4;
            if (v == now) return S_OK;
            if (HRESULT h = refused(rows ? cells_.set_row_twips(index, v) : cells_.set_column_twips(index, v));
                failed(h))
                return h;
            (rows ? size_row_ : size_col_) = index;
            mark(m.dispid, kSizes);
            return S_OK;
        }
        case d::kColAlignment:
        case d::kFixedAlignment: {
            auto& map = m.dispid == d::kColAlignment ? alignment_ : fixed_alignment_;
            auto it = map.find(index);
            // A column that was not set reads as 0, so the maps hold just the columns written.
            const int now = it == map.end() ? 0 : it->second;
            if (!put) {
                *result = variant_i2(int16_t(now));
                return S_OK;
            }
            if (a[1].i2 < 0 || a[1].i2 > 2) return kBadValue;
            if (a[1].i2 != now) {
                map[index] = a[1].i2;
                // The peer is not told of alignments; they are read back here and by
                // column_property().
                mark(m.dispid, 0);
            }
            return S_OK;
        }
        case d::kRowData:
        case d::kColData: {
            auto& map = rows ? row_data_ : col_data_;
            auto it = map.find(index);
            const int32_t now = it == map.end() ? 0 : it->second;
            if (!put) {
                *result = variant_i4(now);
                return S_OK;
            }
            if (a[1].i4 != now) {
                map[index] = a[1].i4;
                mark(m.dispid, 0);
            }
            return S_OK;
        }
        default:  // RowIsVisible, ColIsVisible
            if (put) return kReadOnly;
            *result = variant_bool(shown(rows, index));
            return S_OK;
        }
    }

    // The selection's texts: columns by tabs, rows by carriage returns.
    std::string clip() const {
        const GridRange& s = cells_.selection();
        std::string out;
        // The two ends can be put in either order, so the lower one is taken as the start. A
        // separator goes before each row and column but the first, so a single cell gives its bare
        // text.
        for (int r = std::min(s.top, s.bottom); r <= std::max(s.top, s.bottom); ++r) {
            if (r != std::min(s.top, s.bottom)) out += '\r';
            for (int c = std::min(s.left, s.right); c <= std::max(s.left, s.right); ++c) {
                if (c != std::min(s.left, s.right)) out += '\t';
                out += cells_.text_at(r, c);
            }
        }
        return out;
    }
    bool put_clip(const std::string& text) {
        const GridRange& s = cells_.selection();
        const int top = std::min(s.top, s.bottom), bottom = std::max(s.top, s.bottom);
        const int left = std::min(s.left, s.right), right = std::max(s.left, s.right);
        bool any = false;
        size_t from = 0;
        // Fills the selection and no further: lines and fields beyond it are dropped, and cells
        // the text does not reach keep theirs. On 2 by 2 cells "a\tb\rc" sets the first three and
        // leaves the fourth. The test is <= because an empty last line still counts, so an empty
        // text clears the first cell.
        for (int r = top; r <= bottom && from <= text.size(); ++r) {
            size_t end = text.find('\r', from);
            if (end == std::string::npos) end = text.size();
            const std::string line = text.substr(from, end - from);
            size_t at = 0;
            for (int c = left; c <= right && at <= line.size(); ++c) {
                size_t tab = line.find('\t', at);
                if (tab == std::string::npos) tab = line.size();
                std::string cell = line.substr(at, tab - at);
                if (cell != cells_.text_at(r, c)) {
                    cells_.set_text_at(r, c, std::move(cell));
                    any = true;
                }
                at = tab + 1;
            }
            // When no carriage return was found, this steps past the end of the text, which is
            // what ends the loop.
            from = end + 1;
        }
        return any;
    }

    HRESULT object_prop(const MemberInfo& m, CallArgs& a, Variant* result, Ref<Dispatch>* field) {
        if (m.kind == MemberKind::get) {
            *result = variant_dispatch(field->get());
            return S_OK;
        }
        // Objects are compared by pointer, so putting the same one again is no change; a null
        // clears the field.
        if (a[0].disp != field->get()) {
            *field = Ref<Dispatch>(a[0].disp);
            mark(m.dispid, 0);
        }
        return S_OK;
    }

    HRESULT run(const MemberInfo& m, CallArgs& a, Variant* result) {
        const bool put = m.kind == MemberKind::put || m.kind == MemberKind::putref;
        switch (m.dispid) {
        case d::kValue:
        case d::kText: return text_of(m, a, result);
        case d::kFontName:
            // A read gives the layer's answer for the stored name, or the stored name itself
            // without a layer. Puts compare with the stored name, and that is also the one saved.
            if (!put) {
                ui::WindowLayer* layer = window_layer();
                *result = variant_bstr(utf8_to_utf16(layer ? layer->realised_face(font_.name) : font_.name));
                return S_OK;
            } else {
                std::string face = utf16_to_utf8(bstr_view(a[0].bstr));
                if (face.empty()) return kBadValue;
                if (face != font_.name) {
                    font_.name = std::move(face);
                    mark(m.dispid, kLook);
                }
                return S_OK;
            }
        case d::kFontSize:
            if (!put) {
                result->vt = VT_R4;
                result->r4 = font_.size;
                return S_OK;
            }
            if (!(a[0].r4 > 0) || a[0].r4 > 2048) return kBadValue;
            if (a[0].r4 != font_.size) {
                font_.size = a[0].r4;
                mark(m.dispid, kLook);
            }
            return S_OK;
        case d::kFontBold: return flag(m, a, result, &font_.bold, kLook);
        case d::kFontItalic: return flag(m, a, result, &font_.italic, kLook);
        case d::kFontStrikethru: return flag(m, a, result, &font_.strike, kLook);
        case d::kFontUnderline: return flag(m, a, result, &font_.underline, kLook);
        case d::kRows: {
            HRESULT h = count(m, a, result, cells_.rows(), &GridCells::set_rows, kStructure);
            // A refused count leaves the grid as it was, so this then finds nothing to drop.
            if (put) drop_pictures_outside();
            return h;
        }
        case d::kCols: {
            HRESULT h = count(m, a, result, cells_.columns(), &GridCells::set_columns, kStructure);
            if (put) drop_pictures_outside();
            return h;
        }
        case d::kFixedRows: return count(m, a, result, cells_.fixed_rows(), &GridCells::set_fixed_rows, kStructure);
        case d::kFixedCols:
            return count(m, a, result, cells_.fixed_columns(), &GridCells::set_fixed_columns, kStructure);
        case d::kRow: return count(m, a, result, cells_.row(), &GridCells::set_row, 0);
        case d::kCol: return count(m, a, result, cells_.column(), &GridCells::set_column, 0);
        case d::kScrollBars:
            if (!put) {
                *result = variant_i4(scroll_bars_);
                return S_OK;
            }
            if (a[0].i4 < 0 || a[0].i4 > 3) return kBadValue;
            if (a[0].i4 != scroll_bars_) {
                scroll_bars_ = a[0].i4;
                mark(m.dispid, 0);
            }
            return S_OK;
        case d::kHighLight: return flag(m, a, result, &high_light_, 0);
        case d::kClip:
            if (!put) {
                *result = variant_bstr(utf8_to_utf16(clip()));
                return S_OK;
            }
            if (put_clip(utf16_to_utf8(bstr_view(a[0].bstr)))) mark(m.dispid, kStructure);
            return S_OK;
        case d::kSelStartRow:
        case d::kSelEndRow:
        case d::kSelStartCol:
        case d::kSelEndCol: {
            // Depends on the four identifiers following each other in the order top, bottom, left,
            // right, which is also how set_selection_end() numbers the ends.
            const int which = m.dispid - d::kSelStartRow;
            const GridRange& s = cells_.selection();
            const int ends[] = {s.top, s.bottom, s.left, s.right};
            if (!put) {
                *result = variant_i2(int16_t(ends[which]));
                return S_OK;
            }
            if (HRESULT h = refused(cells_.set_selection_end(which, a[0].i2)); failed(h)) return h;
            pending_ |= kSelection;
            return S_OK;
        }
        case d::kPicture: {
            // Looking up the slot creates an empty one when the cell has no picture, on a read as
            // well. It is erased below if it is still null, so the map keeps real pictures alone.
            Ref<Dispatch>& slot = pictures_[{cells_.row(), cells_.column()}];
            HRESULT h = object_prop(m, a, result, &slot);
            if (!slot) pictures_.erase({cells_.row(), cells_.column()});
            return h;
        }
        case d::kGridLines: return flag(m, a, result, &grid_lines_, kLook);
        case d::kTopRow:
            if (!put) {
                *result = variant_i2(int16_t(peer_ ? peer_->top_row() : cells_.top_row()));
                return S_OK;
            }
            if (HRESULT h = refused(cells_.set_top_row(a[0].i2)); failed(h)) return h;
            pending_ |= kScroll;
            return S_OK;
        case d::kLeftCol:
            if (!put) {
                *result = variant_i2(int16_t(peer_ ? peer_->left_column() : cells_.left_column()));
                return S_OK;
            }
            if (HRESULT h = refused(cells_.set_left_column(a[0].i2)); failed(h)) return h;
            pending_ |= kScroll;
            return S_OK;
        case d::kCanChange: return flag(m, a, result, &can_change_, 0);
        case d::kBorderStyle:
            if (!put) {
                *result = variant_i2(border_ ? 1 : 0);
                return S_OK;
            }
            if (a[0].i2 < 0 || a[0].i2 > 1) return kBadValue;
            if ((a[0].i2 == 1) != border_) {
                border_ = a[0].i2 == 1;
                mark(m.dispid, kLook);
            }
            return S_OK;
        case d::kCellLeft:
        case d::kCellTop:
            if (put) return kReadOnly;
            *result = variant_i4(cell_offset(m.dispid == d::kCellTop));
            return S_OK;
        case d::kInsertRow: {
            int at = cells_.rows();
            // A left-out optional argument can arrive as VT_ERROR; it and an empty variant mean
            // the end, so the row is appended. Other values are converted, and one that cannot
            // become a number fails before the grid is touched.
            if (a.has(1) && a[1].vt != VT_ERROR && a[1].vt != VT_EMPTY) {
                ScopedVariant i;
                if (HRESULT h = variant_change_type(&i, &a[1], 0, VT_I2); failed(h)) return h;
                at = i.i2;
            }
            if (HRESULT h = refused(cells_.insert_row(at, utf16_to_utf8(bstr_view(a[0].bstr)))); failed(h))
                return h;
            // The insertion has succeeded by now, and the pictures and the peer follow it. The
            // peer is told of the one row instead of being set up again, which a structural mark
            // would do.
            shift_pictures(at, 1);
            if (peer_) peer_->rows_inserted(at, 1);
            size_row_ = at;
            pending_ |= kSizes | kSelection;
            // tell() also sees the row count change, and leaves out an identifier already listed.
            changed_.push_back(d::kRows);
            *result = variant_i2(int16_t(at));
            return S_OK;
        }
        case d::kDeleteRow: {
            const int at = a[0].i2;
            // Checked before remove_row() so that a wrong index gives the subscript error. The
            // refusal left for remove_row(), deleting the last scrollable row, gives the invalid
            // value one.
            if (at < 0 || at >= cells_.rows()) return kBadIndex;
            if (HRESULT h = refused(cells_.remove_row(at)); failed(h)) return h;
            shift_pictures(at, -1);
            if (peer_) peer_->rows_removed(at, 1);
            // remove_row() may have shifted the selection with the rows, so the peer is given it
            // again.
            pending_ |= kSelection;
            *result = variant_i2(int16_t(at));
            return S_OK;
        }
        case d::kRowHeight:
        case d::kColWidth:
        case d::kColAlignment:
        case d::kFixedAlignment:
        case d::kRowData:
        case d::kColData:
        case d::kRowIsVisible:
        case d::kColIsVisible: return indexed(m, a, result);
        case d::kMousePointer:
            if (!put) {
                *result = variant_i4(mouse_pointer_);
                return S_OK;
            }
            if (a[0].i4 != mouse_pointer_) {
                mouse_pointer_ = a[0].i4;
                mark(m.dispid, 0);
            }
            return S_OK;
        case d::kMouseIcon: return object_prop(m, a, result, &mouse_icon_);
        case DISPID_BACKCOLOR:
        case DISPID_FORECOLOR: {
            uint32_t& field = m.dispid == DISPID_BACKCOLOR ? back_ : fore_;
            if (!put) {
                *result = variant_i4(int32_t(field));
                return S_OK;
            }
            // The colour travels as a signed 32-bit value and is kept unsigned. The cast keeps the
            // bits, so a colour with the top bit set still compares equal to itself.
            if (uint32_t(a[0].i4) != field) {
                field = uint32_t(a[0].i4);
                mark(m.dispid, kLook);
            }
            return S_OK;
        }
        case DISPID_FONT: {
            if (!put) {
                *result = variant_dispatch(make<FontObject>(font_).get());
                return S_OK;
            }
            FontValues f = font_;
            // The order matters: read_font() runs only with an object, and the name is tested once
            // it has been filled in. The work is done on a copy, so a refused font leaves the
            // grid's own alone.
            if (!a[0].disp || !read_font(a[0].disp, &f) || f.name.empty()) return kBadValue;
            if (!(f == font_)) {
                font_ = f;
                mark(m.dispid, kLook);
            }
            return S_OK;
        }
        case DISPID_ENABLED:
            if (!put) {
                *result = variant_bool(enabled_);
                return S_OK;
            }
            if ((a[0].boolean != VARIANT_FALSE) != enabled_) {
                enabled_ = a[0].boolean != VARIANT_FALSE;
                // Without a window the new state is just kept.
                if (ui::WindowLayer* layer = window_layer(); layer && hwnd()) layer->enable_window(hwnd(), enabled_);
                mark(m.dispid, 0);
            }
            return S_OK;
        case DISPID_HWND:
            if (put) return kReadOnly;
            *result = variant_i4(int32_t(hwnd()));
            return S_OK;
        case DISPID_REFRESH:
            // With every bit set, flush() also moves the user's current cell to the one Row and
            // Col address.
            pending_ |= kAll;
            return S_OK;
        default: return DISP_E_MEMBERNOTFOUND;
        }
    }

  public:
    HRESULT query_more(const Guid& id, void** out) override {
        // The parts are handed out as separate interfaces but count on the outer object, so
        // holding one of them holds the control.
        if (id == IID_IGridRowSet) return give(&rowset_, out);
        if (id == IID_IGridNamedProperties) return give(&named_, out);
        if (id == IID_IGridControl) return give(&mark_, out);
        return ControlBase::query_more(id, out);
    }
    Unknown* outer() { return controlling(); }
    const GridCells& cells() const { return cells_; }
    // A column's caption: its text in the last frozen row, or "Column n"
    // (from 1) when it has none.
    std::string caption(int col) const {
        // The last frozen row gives the headings when several are frozen. A grid without frozen
        // rows has none and gives Column1, Column2 and so on.
        std::string t = cells_.fixed_rows() > 0 ? cells_.text_at(cells_.fixed_rows() - 1, col) : std::string();
        if (t.empty()) {
            t = "Column";
            t += std::to_string(col + 1);
        }
        return t;
    }
    // A column property by its name (without "columns(i)."), or false.
    bool column_property(int col, std::string_view name, Variant* out) const {
        auto flag = [out](bool b) { *out = variant_bool(b); };
        auto align = [&](const std::map<int, int>& m) {
            auto it = m.find(col);
            *out = variant_i2(int16_t(it == m.end() ? 0 : it->second));
        };
        // Names are matched exactly, in lower case. Colours and fonts are those of the whole grid,
        // the same for each column. caption and datafield both give the caption, which is also the
        // column's name in the row set, so a reader can go from one to the other.
        if (name == "alignment") align(alignment_);
        else if (name == "headalignment") align(fixed_alignment_);
        else if (name == "backcolor" || name == "headbackcolor") *out = variant_i4(int32_t(back_));
        else if (name == "forecolor" || name == "headforecolor") *out = variant_i4(int32_t(fore_));
        else if (name == "caption" || name == "datafield") *out = variant_bstr(utf8_to_utf16(caption(col)));
        else if (name == "colindex" || name == "order") *out = variant_i2(int16_t(col));
        else if (name == "datawidth") *out = variant_i4(0);
        else if (name == "left") {
            // Adds the widths of the columns before this one in twips, without regard to
            // scrolling.
            int32_t left = 0;
            for (int c = 0; c < col; ++c) left += cells_.column_twips(c);
            *out = variant_i4(left);
        } else if (name == "width") *out = variant_i4(cells_.column_twips(col));
        else if (name == "visible") flag(true);
        else if (name == "wraptext") flag(false);
        else if (name == "numberformat") *out = variant_bstr(u"");
        else if (name.starts_with("font.") || name.starts_with("headfont.")) {
            // Cuts off the part up to the point, so that font. and headfont. names share the
            // answers below.
            const std::string_view f = name.substr(name.find('.') + 1);
            if (f == "name") *out = variant_bstr(utf8_to_utf16(font_.name));
            else if (f == "size") *out = variant_i2(int16_t(std::lround(font_.size)));
            else if (f == "bold") flag(font_.bold);
            else if (f == "italic") flag(font_.italic);
            else if (f == "underline") flag(font_.underline);
            else if (f == "strikethrough") flag(font_.strike);
            else if (f == "charset") *out = variant_i2(0);
            else if (f == "weight") *out = variant_i2(font_.bold ? 700 : 400);
            else return false;
        } else return false;
        return true;
    }

  private:
    template <class I>
    HRESULT give(I* p, void** out) {
        *out = p;
        p->add_ref();
        return S_OK;
    }

    // Declared before model_, which refers to it, and both before peer_, which points to the
    // model: members are destroyed in reverse order.
    GridCells cells_;
    CellsModel model_;
    RowSetPart rowset_;
    NamedPart named_;
    MarkPart mark_;
    std::unique_ptr<ui::TablePeer> peer_;
    std::map<std::pair<int, int>, Ref<Dispatch>> pictures_;
    std::map<int, int> alignment_, fixed_alignment_;
    std::map<int, int32_t> row_data_, col_data_;
    FontValues font_;
    uint32_t back_ = 0xFFFFFF, fore_ = 0;
    bool grid_lines_ = true, can_change_ = true, high_light_ = true, border_ = true, enabled_ = true;
    int32_t scroll_bars_ = 3, mouse_pointer_ = 0;
    Ref<Dispatch> mouse_icon_;
    // Bits of Pending gathered since the last flush().
    unsigned pending_ = 0;
    int size_row_ = -1, size_col_ = -1;  // the one row (column) resized; -1 all
    // Identifiers the running call has changed, sent and emptied by tell().
    std::vector<DispId> changed_;
};

template <class I>
HRESULT ReportPart<I>::query_interface(const Guid& id, void** out) {
    // Asking the outer object gives a caller the same answers whichever part it holds, as COM
    // identity requires, also when the control is aggregated.
    return owner_.outer()->query_interface(id, out);
}
template <class I>
uint32_t ReportPart<I>::add_ref() {
    // Counts on the outer object, so a caller holding just a part keeps the whole control alive.
    return owner_.outer()->add_ref();
}
template <class I>
uint32_t ReportPart<I>::release() {
    return owner_.outer()->release();
}

HRESULT RowSetPart::columns(std::vector<RowSetColumn>* out) {
    if (!out) return E_POINTER;
    out->clear();
    const GridCells& g = owner_.cells();
    for (int c = 0; c < g.columns(); ++c) {
        RowSetColumn col;
        col.ordinal = c;
        col.name = owner_.caption(c);
        col.type = kDataText;
        // Starts at 1 so that an empty column still has a size, and is cut below at 2^20. Lengths
        // are in UTF-8 bytes, and the frozen rows are left out as headings.
        size_t longest = 1;
        for (int r = g.fixed_rows(); r < g.rows(); ++r) longest = std::max(longest, g.text_at(r, c).size());
        col.size = uint32_t(std::min<size_t>(longest, 1u << 20));
        out->push_back(std::move(col));
    }
    return S_OK;
}
HRESULT RowSetPart::row_count(int32_t* out) {
    // Five rows with one frozen give 4; with every row frozen the row set is empty.
    if (!out) return E_POINTER;
    *out = owner_.cells().rows() - owner_.cells().fixed_rows();
    return S_OK;
}
HRESULT RowSetPart::value(int32_t row, int32_t ordinal, RowValue* out) {
    if (!out) return E_POINTER;
    const GridCells& g = owner_.cells();
    // Row 0 is the first row below the frozen ones, so the index is checked against the data rows
    // and then offset by the frozen count: with 2 frozen, row 0 reads grid row 2.
    if (row < 0 || row >= g.rows() - g.fixed_rows() || ordinal < 0 || ordinal >= g.columns()) return E_INVALIDARG;
    out->null = false;
    out->bytes = g.text_at(g.fixed_rows() + row, ordinal);
    return S_OK;
}

// "columns.count", or "columns(i).name" for column i (from 0).
HRESULT NamedPart::get_named(std::string_view name, Variant* out) {
    if (!out) return E_POINTER;
    if (name == "columns.count") {
        *out = variant_i2(int16_t(owner_.cells().columns()));
        return S_OK;
    }
    constexpr std::string_view head = "columns(";
    if (!name.starts_with(head)) return DISP_E_UNKNOWNNAME;
    // In "columns(12).width" the digits run from 8 up to this position, 10, and the property's
    // name starts two characters further on.
    const size_t close = name.find(").");
    // The prefix holds no closing bracket, so the match lies at or after its end and the
    // subtraction does not wrap. One to five digits are accepted, so the number built below is at
    // most 99999 and fits an int.
    if (close == std::string_view::npos || close == head.size() || close - head.size() > 5)
        return DISP_E_UNKNOWNNAME;
    int col = 0;
    for (size_t i = head.size(); i < close; ++i) {
        if (name[i] < '0' || name[i] > '9') return DISP_E_UNKNOWNNAME;
        col = col * 10 + (name[i] - '0');
    }
    // A well-formed name with a column past the end gets its own code, apart from a name that is
    // not known.
    if (col >= owner_.cells().columns()) return DISP_E_BADINDEX;
    return owner_.column_property(col, name.substr(close + 2), out) ? S_OK : DISP_E_UNKNOWNNAME;
}

class Factory final : public Object<ClassFactory> {
  public:
    // A factory counts in g_objects like a control does, from its making to its release.
    Factory() { ++g_objects; }
    ~Factory() override { --g_objects; }
    HRESULT create_instance(Unknown* outer, const Guid& iid, void** out) override {
        return make_aggregable<GridControl>(outer, iid, out, kCoClass);
    }
    HRESULT lock_server(bool lock) override {
        g_locks += lock ? 1 : -1;
        return S_OK;
    }
};

}  // namespace

Ref<ClassFactory> make_factory(const Guid& clsid) {
    // The factory makes this one class; another identifier gets a null reference.
    if (!(clsid == kGridClsid)) return nullptr;
    return make<Factory>();
}

HRESULT register_grid(const std::string& library) {
    Guid known{};
    ClassServers servers;
    // The grid counts as registered when the program identifier leads to this class and the class
    // to this very library, compared as exact text. The registration is then left alone and
    // S_FALSE says so; a library under another path is registered anew.
    if (succeeded(clsid_from_progid(u"M.Grid", &known)) && known == kGridClsid &&
        succeeded(class_servers(kGridClsid, &servers)) && servers.inproc == library)
        return S_FALSE;
    ClassRegistration r;
    r.clsid = kGridClsid;
    r.progid = kGridProgId;
    r.description = "Grid control";
    r.inproc_server = library;
    return class_register(r);
}

}  // namespace zvk::ctl::grid
