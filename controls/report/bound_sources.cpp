// The cursor and grid row sources of data-bound reports, and the choice of
// the columns a report prints.
#include "controls/report/bound_sources.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <new>

#include "controls/report/engine/report_file.h"
#include "platform/com/bstr.h"
#include "platform/com/variant.h"
#include "platform/host_codepage.h"

namespace zvk::ctl::report {

using namespace zvk::com;
using prneng::BoundColumn;
using prneng::BoundValue;

namespace {

constexpr uint32_t kMaxRowBytes = 65535;  // the columns' data sizes together
// A grid column fitted to its heading and values is at most as wide as a
// landscape letter page (15840 twips) less the report's left edge (240
// twips) on either side, at 115 twips a character.
constexpr uint32_t kWidestFit = (15840 - 2 * 240) / 115;

bool is_text(uint16_t t) {
    return t == kDataText || t == kDataTextRef || t == kDataTextRefLong || t == kDataTextInline ||
           t == kDataTextRefOther;
}
bool by_reference_text(uint16_t t) { return t == kDataTextRef || t == kDataTextRefLong || t == kDataTextRefOther; }

// The bytes a value of a fixed-size type takes.
uint32_t fixed_size(uint16_t t) {
    switch (t) {
    case kDataShort: case kDataBoolean: return 2;
    case kDataLong: case kDataSingle: return 4;
    case kDataDouble: case kDataCurrency: case kDataDate: return 8;
    default: return 0;
    }
}

// Appends a column unless the row would pass its limit; false then.
bool add_column(std::vector<BoundColumn>* out, uint32_t* total, BoundColumn c) {
    if (*total + c.data_size > kMaxRowBytes) return false;
    try {
        out->push_back(std::move(c));
    } catch (const std::bad_alloc&) {
        return true;  // the column is dropped; the others stay
    }
    *total += out->back().data_size;
    return true;
}

void take_value(const RowValue& r, BoundValue* out) {
    out->present = !r.null;
    out->bytes = r.null ? std::string() : r.bytes;
}

// An M number: the text M gives for a number (canonic form: an optional
// "-", digits without a leading zero, a fraction without a trailing zero,
// no "+" and no exponent; "0" for zero), of at most 15 digits.  Its value
// and its decimals.
bool m_number(std::string_view t, double* value, int* decimals) {
    size_t i = 0;
    if (i < t.size() && t[i] == '-') ++i;
    const size_t whole_at = i;
    while (i < t.size() && t[i] >= '0' && t[i] <= '9') ++i;
    const size_t whole = i - whole_at;
    size_t fraction = 0;
    if (i < t.size() && t[i] == '.') {
        ++i;
        const size_t at = i;
        while (i < t.size() && t[i] >= '0' && t[i] <= '9') ++i;
        fraction = i - at;
        if (fraction == 0 || t[i - 1] == '0') return false;  // "5." and "0.50" are texts
    }
    // More than 15 digits would not come back whole from a double: such
    // a text (an account number, say) stays a text.
    if (i != t.size() || whole + fraction == 0 || whole + fraction > 15) return false;
    if (whole > 0 && t[whole_at] == '0' && (whole > 1 || fraction > 0)) return false;  // "05", "0.5"
    if (whole == 1 && t[whole_at] == '0' && whole_at > 0) return false;               // "-0"
    *value = std::strtod(std::string(t).c_str(), nullptr);
    *decimals = int(fraction);
    return std::isfinite(*value);
}

// The character cells (115 twips each) a text needs in a column of the
// report.  Its fonts are proportional: small letters, digits and signs
// take less than a cell; capitals, "m", "w" and letters outside ASCII up
// to half a cell more; "W", "M" and "@" nearly two.  A cell of room is
// added so that the printed text is not cut.  A UTF-8 sequence is one
// letter.
uint32_t cells_of(std::string_view t) {
    uint32_t halves = 0;
    for (char ch : t) {
        const unsigned char c = static_cast<unsigned char>(ch);
        if ((c & 0xC0) == 0x80) continue;
        if (c == 'W' || c == 'M' || c == '@') halves += 4;
        else if ((c >= 'A' && c <= 'Z') || c == 'm' || c == 'w' || c >= 0x80) halves += 3;
        else halves += 2;
    }
    return halves == 0 ? 0 : (halves + 1) / 2 + 1;
}

// The cells a number needs printed in the report's number form with that
// many decimals (digits grouped by three).
uint32_t printed_number(double v, int decimals) {
    char b[400];
    std::snprintf(b, sizeof b, "%.*f", decimals, std::fabs(v));
    const std::string_view s = b;
    const size_t whole = std::min(s.find('.'), s.size());
    return uint32_t(s.size() + (whole - 1) / 3 + (v < 0 ? 1 : 0)) + 1;
}

// ---- the cursor source ----------------------------------------------------------

class CursorSource final : public prneng::BoundRowSource {
  public:
    explicit CursorSource(RowCursor* cursor) : cursor_(cursor) {
        std::vector<CursorColumn> all;
        if (cursor_ && cursor_->columns(&all) != S_OK) all.clear();
        for (size_t i = 0; i < all.size(); ++i) {
            const CursorColumn& m = all[i];
            if (!m.bindable || m.bind_kind == 2) continue;
            if (m.type == kDataNone || m.type == kDataTextRefLong || m.type == kDataBinary ||
                m.type == kDataTextRefOther)
                continue;
            if (m.bind_kind == 1 && ((m.type >= kDataShort && m.type <= kDataDate) || m.type == kDataBoolean))
                continue;
            column c;
            c.at = i;
            c.name = m.name;
            c.size = m.bind_kind == 1 ? 0 : uint32_t(std::max(m.max_length, 0));
            // How the value is bound: long values by reference (binary when
            // their longest is unbounded), texts up to 512 bytes inline,
            // longer ones by reference.
            if (m.bind_kind == 1)
                c.type = m.long_max == INT32_MAX ? kDataBinary : kDataTextRef;
            else if (is_text(m.type))
                c.type = c.size <= 512 ? kDataTextInline : kDataTextRef;
            else
                c.type = m.type;
            columns_.push_back(std::move(c));
        }
    }
    void release() override { delete this; }
    int column_count() override { return int(columns_.size()); }
    std::string column_name(int i) override { return ok(i) ? columns_[size_t(i)].name : std::string(); }
    void column_type(int i, uint16_t* size, uint16_t* type) override {
        *size = ok(i) ? row_size(columns_[size_t(i)]) : 0;
        *type = ok(i) ? columns_[size_t(i)].type : 0;
    }
    int column_index(std::string_view name) override {
        for (size_t i = 0; i < columns_.size(); ++i)
            if (host_equal_any_case(columns_[i].name, name)) return int(i);
        return -1;
    }
    bool describe(std::vector<BoundColumn>* out) override {
        out->clear();
        uint32_t total = 0;
        for (const column& c : columns_) {
            BoundColumn b;
            b.name = c.name;
            const bool ref = c.type == kDataTextRef || c.type == kDataBinary;
            if (!map_data_type(c.type, c.size, ref, &b.value_type, &b.display_width)) continue;
            b.data_size = row_size(c);
            if (c.type >= kDataShort && c.type <= kDataCurrency) b.alignment = 3;
            if (!add_column(out, &total, std::move(b))) break;
        }
        return true;
    }
    bool fetch() override {
        row_.clear();
        if (!cursor_ || cursor_->fetch_next(&row_) != S_OK) {
            row_.clear();
            return false;
        }
        return true;
    }
    void value(int i, BoundValue* out) override {
        out->present = false;
        out->bytes.clear();
        if (!ok(i) || columns_[size_t(i)].at >= row_.size()) return;
        take_value(row_[columns_[size_t(i)].at], out);
    }

  private:
    struct column {
        size_t at = 0;
        std::string name;
        uint16_t type = 0;
        uint32_t size = 0;
    };
    bool ok(int i) const { return i >= 0 && size_t(i) < columns_.size(); }
    static uint16_t row_size(const column& c) {
        if (c.type == kDataTextRef || c.type == kDataBinary) return 4;
        if (uint32_t f = fixed_size(c.type)) return uint16_t(f);
        return uint16_t(std::min<uint32_t>(c.size, 65535));
    }
    ~CursorSource() override = default;

    Ref<RowCursor> cursor_;
    std::vector<column> columns_;
    std::vector<RowValue> row_;
};

// ---- the grid source ------------------------------------------------------------

constexpr const char* kGridNames[32] = {
    "alignment", "backcolor", "caption", "colindex", "datafield", "datawidth", "font.bold", "font.charset",
    "font.italic", "font.name", "font.size", "font.strikethrough", "font.underline", "font.weight",
    "forecolor", "headalignment", "headbackcolor", "headfont.bold", "headfont.charset", "headfont.italic",
    "headfont.name", "headfont.size", "headfont.strikethrough", "headfont.underline", "headfont.weight",
    "headforecolor", "left", "numberformat", "order", "visible", "width", "wraptext"};

// A grid property as a number (16-bit, 32-bit, currency as 16-bit,
// Boolean) or a text; absent or of another type: 0 or "".
bool read_named(GridNamedProperties* p, const std::string& name, int32_t* number, std::string* text) {
    *number = 0;
    text->clear();
    ScopedVariant v;
    if (failed(p->get_named(name, &v))) return false;
    switch (v.vt) {
    case VT_I2: *number = v.i2; break;
    case VT_I4: *number = v.i4; break;
    case VT_BOOL: *number = v.boolean; break;
    case VT_UI1: *number = v.ui1; break;
    case VT_R4: *number = std::isfinite(v.r4) ? int32_t(std::clamp<double>(v.r4, INT32_MIN, INT32_MAX)) : 0; break;
    case VT_R8: *number = std::isfinite(v.r8) ? int32_t(std::clamp<double>(v.r8, INT32_MIN, INT32_MAX)) : 0; break;
    case VT_CY: *number = int16_t(v.cy / kCurrencyScale); break;
    case VT_BSTR: *text = utf16_to_utf8(bstr_view(v.bstr)); break;
    default: break;
    }
    return true;
}

void store(prneng::GridColumnFormat* f, int k, int32_t n, const std::string& t) {
    int32_t* const numbers[32] = {
        &f->alignment, &f->back_color, nullptr, &f->col_index, nullptr, &f->data_width, &f->font_bold,
        &f->font_charset, &f->font_italic, nullptr, &f->font_size, &f->font_strikethrough, &f->font_underline,
        &f->font_weight, &f->fore_color, &f->head_alignment, &f->head_back_color, &f->head_font_bold,
        &f->head_font_charset, &f->head_font_italic, nullptr, &f->head_font_size, &f->head_font_strikethrough,
        &f->head_font_underline, &f->head_font_weight, &f->head_fore_color, &f->left, nullptr, &f->order,
        &f->visible, &f->width, &f->wrap_text};
    std::string* const texts[32] = {nullptr, nullptr, &f->caption, nullptr, &f->data_field, nullptr, nullptr,
                                    nullptr, nullptr, &f->font_name, nullptr, nullptr, nullptr, nullptr,
                                    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &f->head_font_name,
                                    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &f->number_format,
                                    nullptr, nullptr, nullptr, nullptr};
    if (numbers[k]) *numbers[k] = n;
    if (texts[k]) *texts[k] = t;
}

std::string rowset_key(int32_t ordinal, const std::string& name) {
    char digits[8];
    std::snprintf(digits, sizeof digits, "%03d", int((ordinal % 1000 + 1000) % 1000));
    return digits + name;
}

class GridSource final : public prneng::BoundRowSource {
  public:
    GridSource(GridRowSet* rows, GridNamedProperties* props) : rows_(rows), props_(props) {}
    void release() override { delete this; }
    int column_count() override {
        if (!described_) load();
        return int(columns_.size());
    }
    std::string column_name(int i) override {
        if (!described_) load();
        return ok(i) ? columns_[size_t(i)].name : std::string();
    }
    void column_type(int i, uint16_t* size, uint16_t* type) override {
        *size = ok(i) ? columns_[size_t(i)].size : 0;
        *type = ok(i) ? columns_[size_t(i)].type : 0;
    }
    int column_index(std::string_view name) override {
        if (!described_) load();
        for (size_t i = 0; i < columns_.size(); ++i)
            if (host_equal_any_case(columns_[i].name, name)) return int(i);
        return -1;
    }
    bool describe(std::vector<BoundColumn>* out) override {
        if (!described_) load();
        *out = described_list_;
        return true;
    }
    bool fetch() override {
        if (!rows_) return false;
        if (row_count_ < 0 && (rows_->row_count(&row_count_) != S_OK || row_count_ < 0)) row_count_ = 0;
        if (row_ + 1 >= row_count_) {
            row_ = row_count_;
            return false;
        }
        ++row_;
        return true;
    }
    void value(int i, BoundValue* out) override {
        out->present = false;
        out->bytes.clear();
        if (!ok(i) || row_ < 0 || row_ >= row_count_) return;
        const column& c = columns_[size_t(i)];
        RowValue r;
        if (rows_->value(row_, c.ordinal, &r) != S_OK) return;
        if (c.number && !r.null) {
            // A number column's text as its number; an empty cell is none.
            double v = 0;
            int decimals = 0;
            if (!m_number(r.bytes, &v, &decimals)) return;
            out->present = true;
            if (c.type == kDataLong) {
                const int32_t n = int32_t(v);
                out->bytes.assign(reinterpret_cast<const char*>(&n), sizeof n);
            } else {
                out->bytes.assign(reinterpret_cast<const char*>(&v), sizeof v);
            }
            return;
        }
        // A Boolean column's value as the grid gives it: 2 bytes.
        take_value(r, out);
    }

  private:
    struct column {
        std::string name;
        int32_t ordinal = 0;
        uint16_t type = 0;
        uint16_t size = 0;
        bool number = false;  // its cells are texts of M numbers
    };
    bool ok(int i) const { return i >= 0 && size_t(i) < columns_.size(); }
    ~GridSource() override = default;

    // What a column's cells hold: the widest as the report prints it (in
    // character cells), and
    // whether every cell that is not empty (at least one) is an M number,
    // every one an integer of 32 bits, and the most decimals among them.
    struct cells {
        uint32_t widest = 0;
        bool numbers = false, integers = true;
        int decimals = 0;
    };
    cells survey(int32_t ordinal, int32_t rows) {
        cells k;
        bool any = false, texts = false;
        std::vector<double> numbers;
        for (int32_t r = 0; r < rows; ++r) {
            RowValue v;
            if (rows_->value(r, ordinal, &v) != S_OK || v.null || v.bytes.empty()) continue;
            k.widest = std::max(k.widest, cells_of(v.bytes));
            if (texts) continue;
            double n = 0;
            int d = 0;
            if (!m_number(v.bytes, &n, &d)) {
                texts = true;
                continue;
            }
            any = true;
            numbers.push_back(n);
            k.decimals = std::max(k.decimals, d);
            if (d > 0 || n < INT32_MIN || n > INT32_MAX) k.integers = false;
        }
        k.numbers = any && !texts;
        if (k.numbers && !k.integers) {
            k.decimals = std::min(k.decimals, 15);
            for (double n : numbers) k.widest = std::max(k.widest, printed_number(n, k.decimals));
        }
        return k;
    }

    void load() {
        described_ = true;
        if (!props_ || !rows_) return;
        int32_t count = 0;
        std::string t;
        if (!read_named(props_.get(), "columns.count", &count, &t) || count <= 0) return;
        count = std::min(count, 4096);
        std::vector<prneng::GridColumnFormat> grid;
        for (int32_t i = 0; i < count; ++i) {
            prneng::GridColumnFormat f;
            for (int k = 0; k < 32; ++k) {
                std::string name = "columns(";
                name += std::to_string(i);
                name += ").";
                name += kGridNames[k];
                int32_t n = 0;
                if (read_named(props_.get(), name, &n, &t)) store(&f, k, n, t);
            }
            if (f.visible == 0) continue;
            grid.push_back(std::move(f));
        }
        std::stable_sort(grid.begin(), grid.end(),
                         [](const prneng::GridColumnFormat& a, const prneng::GridColumnFormat& b) {
                             return a.order < b.order;
                         });
        std::vector<RowSetColumn> set;
        if (rows_->columns(&set) != S_OK) set.clear();
        int32_t rows = 0;
        if (rows_->row_count(&rows) != S_OK || rows < 0) rows = 0;
        uint32_t total = 0;
        for (const prneng::GridColumnFormat& f : grid) {
            const std::string key = rowset_key(f.col_index, f.caption);
            const RowSetColumn* match = nullptr;
            for (const RowSetColumn& c : set)
                if (rowset_key(c.ordinal, c.name) == key) match = &c;
            if (!match) continue;
            uint16_t type = match->type == kDataVariant ? uint16_t(kDataText) : match->type;
            if (!((type >= kDataShort && type <= kDataText) || type == kDataBoolean)) continue;
            uint32_t size = match->size;
            if (size == 0) size = type == kDataText ? 255 : type == kDataBoolean ? 1 : fixed_size(type);
            // A text column whose cells are all M numbers is a number
            // column: whole numbers as long integers, others as numbers
            // printed with the most decimals any of its cells has.
            const cells k = survey(match->ordinal, rows);
            const bool number = type == kDataText && k.numbers;
            if (number) {
                type = k.integers ? uint16_t(kDataLong) : uint16_t(kDataDouble);
                size = fixed_size(type);
            }
            if (type == kDataText && size > 512) type = kDataTextRef;
            BoundColumn b;
            b.name = f.caption;
            if (!map_data_type(type, size, type == kDataTextRef, &b.value_type, &b.display_width)) continue;
            b.data_size = uint16_t(size > 512 ? 4 : size);
            b.alignment = f.alignment == 0 ? 1 : f.alignment == 2 ? 2 : f.alignment == 1 ? 3 : 0;
            // As wide as its heading and its widest value (not the grid's
            // width on the screen, which may cut them), up to a page.
            b.display_width = uint16_t(std::clamp<uint32_t>(std::max(cells_of(f.caption), k.widest), 1, kWidestFit));
            b.has_heading = true;
            b.heading = f.caption;
            b.has_format = true;
            b.format = f;
            if (number && type == kDataDouble && b.format.number_format.empty())
                b.format.number_format = "#." + std::string(size_t(k.decimals), '0');
            column c{b.name, match->ordinal, type, b.data_size, number};
            if (!add_column(&described_list_, &total, std::move(b))) break;
            if (described_list_.size() > columns_.size()) columns_.push_back(std::move(c));
        }
    }

    Ref<GridRowSet> rows_;
    Ref<GridNamedProperties> props_;
    bool described_ = false;
    std::vector<column> columns_;
    std::vector<BoundColumn> described_list_;
    int32_t row_count_ = -1;
    int32_t row_ = -1;
};

}  // namespace

bool map_data_type(uint16_t t, uint32_t length, bool by_reference, uint16_t* value_type, uint16_t* width) {
    switch (t) {
    case kDataShort: *value_type = prneng::kValueShort; *width = 7; return true;
    case kDataLong: *value_type = prneng::kValueLong; *width = 12; return true;
    case kDataSingle:
    case kDataDouble: *value_type = prneng::kValueNumber; *width = 18; return true;
    case kDataCurrency: *value_type = prneng::kValueCurrency; *width = 18; return true;
    case kDataDate: *value_type = prneng::kValueDate; *width = 10; return true;
    case kDataBoolean: *value_type = prneng::kValueBoolean; *width = 6; return true;
    case kDataBinary:
    case kDataBinaryRef: *value_type = prneng::kValueBinary; *width = 10; return true;
    default: break;
    }
    if (!is_text(t)) return false;
    if (by_reference || by_reference_text(t) || length > 511) {
        *value_type = prneng::kValueLongText;
        *width = 50;
    } else {
        *value_type = prneng::kValueText;
        *width = uint16_t(std::min<uint32_t>(length, 50));
    }
    return true;
}

prneng::BoundRowSource* make_cursor_source(RowCursor* cursor) { return new (std::nothrow) CursorSource(cursor); }

prneng::BoundRowSource* make_grid_source(GridRowSet* rows, GridNamedProperties* props) {
    return new (std::nothrow) GridSource(rows, props);
}

void add_data_source_field(std::vector<DataSourceField>* list, DataSourceField f) {
    auto at = std::upper_bound(list->begin(), list->end(), f.position,
                               [](int16_t p, const DataSourceField& e) { return p < e.position; });
    list->insert(at, std::move(f));
}

std::vector<BoundColumn> select_columns(const std::vector<BoundColumn>& all, const std::vector<DataSourceField>& list) {
    if (list.empty()) return all;
    std::vector<BoundColumn> out;
    for (const DataSourceField& f : list)
        for (const BoundColumn& c : all)
            if (host_equal_any_case(c.name, f.name)) {
                out.push_back(c);
                if (f.width >= 0) out.back().display_width = uint16_t(f.width);
                break;
            }
    return out;
}

bool describe_printable(prneng::BoundRowSource* source, std::vector<BoundColumn>* all) {
    all->clear();
    if (!source || !source->describe(all)) all->clear();
    return std::any_of(all->begin(), all->end(), [](const BoundColumn& c) { return c.printable; });
}

bool write_bound_definition(const std::string& path, const std::vector<BoundColumn>& all,
                            const std::vector<BoundColumn>* printed, const std::string& heading, bool footer,
                            std::string* error) {
    prneng::DefinitionOptions o;
    o.heading = heading;
    o.footer = footer;
    return prneng::write_report_definition(path, all, printed, o, error);
}

}  // namespace zvk::ctl::report
