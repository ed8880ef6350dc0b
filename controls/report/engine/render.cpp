// Running a job: the rows come from the bound-data link, pass the record
// selection formula, are sorted and grouped, laid out on pages (page
// header, group headers, detail lines, page footer with page numbers) and
// rendered to the job's destination: a file of one of the export formats,
// a PDF file, or a printer.
#include "controls/report/engine/export_files.h"
#include "controls/report/engine/job.h"
#include "controls/report/engine/out_file.h"

#include "platform/host_codepage.h"
#include "platform/print.h"

#include <strings.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <ctime>
#include <memory>

namespace zvk::prneng {

namespace {

// At 1440 twips to the inch this gives about 12.5 characters per inch; an object at 2300 twips
// starts in column 20.
constexpr int kTwipsPerChar = 115;  // a column's character in text output

// Records the error on the job and returns false, so a failing step can write "return fail(...)"
// and its caller only has to pass the false on.
bool fail(Job& j, int16_t code, const std::string& text) {
    j.error_code = code;
    j.error_text = text;
    return false;
}

// Reads a little-endian 16-bit number out of an object's record. A record too short to hold it
// reads as 0, so callers treat 0 as "not given"; bytes 02 01 read as 258.
uint16_t rec16(const std::string& r, size_t at) {
    if (r.size() < at + 2) return 0;
    return uint16_t(uint8_t(r[at]) | (uint8_t(r[at + 1]) << 8));
}
// Takes a fixed-size text field out of a record, ending at the first NUL or at the full room when
// there is none. If the record does not hold the whole room the result is empty, and callers then
// use their default.
std::string rec_text(const std::string& r, size_t at, size_t room) {
    if (r.size() < at + room) return {};
    return std::string(r.data() + at, strnlen(r.data() + at, room));
}

// Compares names without regard to case. The sizes are compared first, so strncasecmp never runs
// past either view, which need not end in a NUL.
bool same(std::string_view a, std::string_view b) {
    return a.size() == b.size() && strncasecmp(a.data(), b.data(), a.size()) == 0;
}

// ---- the rows --------------------------------------------------------------------

struct field_info {
    std::string name;
    uint16_t type = 0, data_size = 0;
};

// The cells of a row stand in the order of fields, and read_rows builds fields in the order of
// j.report.fields. One index therefore serves all three, and code below relies on that when it
// looks up a column's declared type.
struct table_data {
    std::vector<field_info> fields;
    std::vector<std::vector<FormulaValue>> rows;
};

// Maps a declared value type to the type asked of the data source. Types outside the list are
// asked for as long text, so their row slot holds a handle for ReadSpooled and not the value
// itself.
uint16_t driver_type(uint16_t value_type) {
    switch (value_type) {
    case kValueShort: case kValueLong: case kValueNumber: case kValueCurrency:
    case kValueBoolean: case kValueDate: case kValueText: return value_type;
    default: return kValueLongText;  // long texts and binary values come spooled
    }
}

// Copies the bytes out instead of casting the pointer, since the row is a plain byte buffer and a
// cast would break the alignment and aliasing rules.
template <typename T>
T load(const uint8_t* p) {
    T v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// Reads the whole table into memory in one pass: it matches the report's fields to the source's
// columns, lays out a row buffer for them, then fetches row after row and converts each slot to a
// FormulaValue. Nothing is filtered here; render_job does that afterwards. On failure it returns
// false with the error set on the job, and out may be partly filled.
bool read_rows(Job& j, table_data* out) {
    if (!same(j.report.driver, kBoundDriver))
        return fail(j, kErrData, "The report's data driver \"" + j.report.driver + "\" is not available.");
    CtrlEnvLink* link = GetCtrlEnvLink();
    BoundDataSource* ds = link ? link->OpenDataSource() : nullptr;
    if (!ds) return fail(j, kErrData, "No rows were offered for the report's data.");
    // Releases the source on every way out of the function, the error returns included. The fields
    // are closed first, then the description is given back, and the source itself goes last
    // because both other calls need it.
    struct closer {
        CtrlEnvLink* link;
        BoundDataSource* ds;
        BoundTableDescription* desc = nullptr;
        ~closer() {
            ds->CloseFields();
            if (desc) ds->FreeDescription(desc);
            link->CloseDataSource(ds);
        }
    } c{link, ds};
    if (ds->DescribeTable(&c.desc) != kBoundOk || !c.desc)
        return fail(j, kErrData, "The report's data cannot be described.");
    std::vector<BoundFieldEntry> entries;
    std::vector<std::string> names;
    uint32_t offset = 0;
    for (const ReportFieldDef& f : j.report.fields) {
        const BoundFieldEntry* found = nullptr;
        for (uint16_t i = 0; i < c.desc->field_count; ++i)
            if (c.desc->fields[i].name && same(c.desc->fields[i].name, f.name)) found = &c.desc->fields[i];
        // A field of the report that the source lacks stops the run, even if no object shows it.
        if (!found) return fail(j, kErrData, "The report's data has no column \"" + f.name + "\".");
        field_info fi;
        fi.name = f.name;
        fi.type = driver_type(f.values[0]);
        fi.data_size = found->data_size;
        names.push_back(f.name);
        BoundFieldEntry e{};
        e.value_type = fi.type;
        // The size depends on the type asked for and on the source's own column size, so a text
        // column gets the room the source declares and not what the report file remembers.
        e.value_size = bound_value_size(fi.type, fi.data_size);
        e.in_row1 = 1;
        e.row1_offset = uint16_t(offset);
        // A long text takes 4 bytes in the row, the handle that ReadSpooled is given later.
        uint32_t room = fi.type == kValueLongText ? 4 : e.value_size;
        // Each slot is rounded up to a multiple of 8, so every value starts on an 8-byte boundary:
        // a text of 11 bytes takes 16.
        offset += (room + 7) & ~7u;
        // The limit keeps the offsets within the 16 bits of row1_offset. It is checked after every
        // field, so the next field's offset has not been narrowed yet.
        if (offset > 60000) return fail(j, kErrData, "The report's rows are too wide.");
        entries.push_back(e);
        out->fields.push_back(fi);
    }
    // The name pointers are set only once names is complete. While it still grows, a reallocation
    // moves the strings and pointers taken earlier would dangle.
    for (size_t i = 0; i < entries.size(); ++i) entries[i].name = names[i].c_str();
    BoundFieldRequest req{};
    req.field_count = uint16_t(entries.size());
    req.fields = entries.data();
    req.row1_length = offset;
    if (ds->OpenFields(&req) != kBoundOk) return fail(j, kErrData, "The report's fields cannot be opened.");
    // Both buffers have at least one byte, so FetchRow gets a real address even for a report
    // without fields.
    std::vector<uint8_t> row(offset ? offset : 1), nulls(entries.size() + 1);
    while (true) {
        int16_t got = 0;
        int32_t reserved = 0;
        if (ds->FetchRow(row.data(), nulls.data(), nullptr, nullptr, &got, &reserved) != kBoundOk)
            return fail(j, kErrNoMemory, "Not enough memory for the report's rows.");
        // The end of the data is a successful fetch that got no row; a fetch that fails has
        // already returned above.
        if (!got) break;
        ++j.records_read;
        std::vector<FormulaValue> values(entries.size());
        for (size_t i = 0; i < entries.size(); ++i) {
            FormulaValue& v = values[i];
            // A null column leaves the value as constructed, and its slot in the row buffer is not
            // looked at.
            if (nulls[i]) continue;
            const uint8_t* p = row.data() + entries[i].row1_offset;
            switch (out->fields[i].type) {
            case kValueShort: v.kind = FormulaValue::kNumber; v.number = load<int16_t>(p); break;
            case kValueLong: v.kind = FormulaValue::kNumber; v.number = load<int32_t>(p); break;
            case kValueNumber:
            case kValueCurrency:
                v.kind = FormulaValue::kNumber;
                // Numbers and currency come scaled by 100: a stored 1250 is 12.5.
                v.number = load<double>(p) / 100;
                break;
            case kValueBoolean: v.kind = FormulaValue::kBoolean; v.boolean = load<int16_t>(p) != 0; break;
            case kValueDate: v.kind = FormulaValue::kDate; v.number = load<int32_t>(p); break;
            case kValueText:
                v.kind = FormulaValue::kText;
                // strnlen bounds the text by its slot, because a text that fills the slot may have
                // no closing NUL.
                v.text.assign(reinterpret_cast<const char*>(p),
                              strnlen(reinterpret_cast<const char*>(p), entries[i].value_size));
                break;
            default: {
                void* data = nullptr;
                // The kind is set before the read, so a spooled value that cannot be read becomes
                // an empty text and not a null.
                v.kind = FormulaValue::kText;
                if (ds->ReadSpooled(load<int32_t>(p), &data) == kBoundOk && data) {
                    uint32_t len;
                    // The length of a spooled value stands in the 4 bytes just before its data.
                    // The text is taken by that length and may hold NULs.
                    std::memcpy(&len, static_cast<uint8_t*>(data) - 4, 4);
                    // A binary column is fetched and freed like the others but shows as an empty
                    // text.
                    if (j.report.fields[i].values[0] != kValueBinary)
                        v.text.assign(static_cast<const char*>(data), len);
                    ds->FreeSpooled(data);
                }
                break;
            }
            }
        }
        out->rows.push_back(std::move(values));
    }
    return true;
}

// ---- formatting ------------------------------------------------------------------

std::string group_digits(const std::string& digits, char sep) {
    std::string out;
    size_t n = digits.size();
    for (size_t i = 0; i < n; ++i) {
        out += digits[i];
        // A separator goes in wherever the digits still to come are a multiple of three, except at
        // the end: "1234567" becomes "1,234,567". A separator of 0 leaves the digits as they are.
        if (sep && (n - i - 1) % 3 == 0 && i + 1 < n) out += sep;
    }
    return out;
}

// Formats the absolute value first, then puts sign, symbol, whole part and fraction together, so
// the order is sign before symbol: -1234.5 with two decimals and "$" gives "-$1,234.50".
// Infinities and NaN give an empty text.
std::string format_number(double v, int decimals, bool thousands, char thousand_sep, char point,
                          const std::string& symbol) {
    if (!std::isfinite(v)) return "";
    // The largest double has 309 digits before the point; with the point and at most 15 decimals,
    // as the callers ask, it fits.
    char b[400];
    std::snprintf(b, sizeof b, "%.*f", decimals, std::fabs(v));
    std::string s = b;
    size_t dot = s.find('.');
    std::string whole = dot == std::string::npos ? s : s.substr(0, dot);
    std::string frac = dot == std::string::npos ? "" : s.substr(dot + 1);
    // The minus sign is left out when the rounded text is zero, so -0.001 with two decimals shows
    // as "0.00" and not "-0.00".
    std::string out = v < 0 && std::strtod(b, nullptr) != 0 ? "-" : "";
    out += symbol;
    out += thousands ? group_digits(whole, thousand_sep) : whole;
    if (!frac.empty()) {
        out += point;
        out += frac;
    }
    return out;
}

const char* const kMonths[] = {"January", "February", "March",     "April",   "May",      "June",
                               "July",    "August",   "September", "October", "November", "December"};

// Turns control characters into spaces, so a line break or tab inside a value cannot split a line
// of the output. Bytes of multi-byte UTF-8 characters are 0x80 or above and pass unchanged.
std::string clean(std::string s) {
    for (char& c : s)
        if (static_cast<unsigned char>(c) < 0x20) c = ' ';
    return s;
}

// A value as an object of the report shows it; raw: as a plain value
// (numbers without separators, dates year first) for data exports.
std::string format_value(const FormulaValue& v, uint16_t value_type, const std::string& rec, bool raw_numbers,
                         bool raw_dates) {
    switch (v.kind) {
    case FormulaValue::kNull: return "";
    case FormulaValue::kText: return clean(v.text);
    case FormulaValue::kBoolean:
        // An empty or short record reads as 0 here and so gives True or False.
        return rec16(rec, 40) == 2 ? (v.boolean ? "Yes" : "No") : (v.boolean ? "True" : "False");
    case FormulaValue::kDate:
        if (raw_dates) {
            int y, m, d;
            day_to_date(int64_t(v.number), &y, &m, &d);
            char b[32];
            std::snprintf(b, sizeof b, "%04d-%02d-%02d", y, m, d);
            return b;
        }
        return format_date(int64_t(v.number), rec, rec16(rec, 42) == 2);
    case FormulaValue::kNumber: break;
    }
    // Without a full record there is no format to follow, which is the case for group headings, as
    // they pass an empty one. Up to 15 significant digits are kept and trailing zeros dropped:
    // 12.50 shows as 12.5.
    if (raw_numbers || rec.size() < kObjectRecordSize) {
        char b[64];
        std::snprintf(b, sizeof b, "%.15g", v.number);
        return b;
    }
    // The characters are indexed directly, which relies on the length check above. A zero byte
    // means the separator was not given.
    char thousand_sep = rec[33] ? rec[33] : ',';
    char point = rec[34] ? rec[34] : '.';
    std::string symbol = rec_text(rec, 35, 5);
    // Whole-number columns ignore the record's decimals, grouping and symbol.
    if (value_type == kValueShort || value_type == kValueLong)
        return format_number(v.number, 0, false, thousand_sep, point, "");
    // The default format fixes two decimals and grouping whatever the rest of the record says, and
    // shows the symbol for currency columns only.
    if (rec16(rec, 10) == 1) {  // the default format
        return format_number(v.number, 2, true, thousand_sep, point,
                             value_type == kValueCurrency ? symbol : "");
    }
    // The cap of 15 keeps a wild decimal count in a record from overrunning the buffer in
    // format_number.
    int decimals = std::min<int>(rec16(rec, 20), 15);
    return format_number(v.number, decimals, rec16(rec, 16) != 0, thousand_sep, point,
                         rec16(rec, 14) == 3 ? symbol : "");
}

// ---- layout ------------------------------------------------------------------------

struct item {
    int x = 0, width = 0, align = 0;  // twips; align 1 left, 2 centre, 3 right, 0 by value
    std::string text;
    FontRecord font;
    // The number cannot be known when the line is built, so text stays empty and each output fills
    // it in as it places the line on a page.
    bool page_number = false;
    bool number = false;  // right-aligned by default
};
// One laid-out line. The height counts for paged output only; the text outputs take one row of
// characters per line.
struct pline {
    int height = 0;
    std::vector<item> items;
    enum { kHeader, kBody, kFooter } part = kBody;
    bool detail = false;    // a detail line (data exports take these)
    bool headings = false;  // the page header's column headings
    bool group = false;
};
struct page {
    std::vector<pline> lines;
};

// The same content in several forms: pages for the preview, printer and PDF, body_all for outputs
// that do their own paging or none, and detail_rows with headings for the data exports.
// build_layout fills them all in one run, whatever the destination.
struct layout {
    bool landscape = false;
    int width = 0, height = 0;  // twips
    std::vector<pline> header, footer, body_all;  // body_all: the lines of every row, in order
    std::vector<page> pages;
    std::vector<std::vector<ExportCell>> detail_rows;  // detail values per printed row, raw
    std::vector<std::string> headings;
    std::vector<const ReportObject*> detail_objects;
};

}  // namespace

// The pages of a job's last run, kept for its preview and its printing
// from there.
struct LaidOut {
    layout L;
};

namespace {

int line_height(const FontRecord& f) {
    // A size that is zero or negative falls back to 10 points, which gives a line of 240 twips.
    int size = f.size > 0 ? f.size : 10;
    return size * 24;  // 1.2 times the point size, in twips
}

// Applies the job's font overrides to a font of the report: first those stored under code 0, which
// hold for all sections, then those of the section itself, so the section wins where both set
// something. A part counts as unset when the face is empty, the size or weight is not positive, or
// a style switch is negative; it then keeps the earlier value.
FontRecord with_override(FontRecord f, const Job& j, int16_t section) {
    for (int16_t code : {int16_t(0), section}) {
        auto it = j.section_fonts.find(code);
        if (it == j.section_fonts.end()) continue;
        const FontOverride& o = it->second;
        if (!o.face.empty()) f.face = o.face;
        if (o.point_size > 0) f.size = o.point_size;
        if (o.weight > 0) f.weight = o.weight;
        // Italic is bit 1 of the flags, underline bit 2 and strike-out bit 4; print_font_of reads
        // the same bits. Each override clears its bit first, so 0 turns a style off.
        if (o.italic >= 0) f.flags = uint8_t((f.flags & ~1) | (o.italic ? 1 : 0));
        if (o.underline >= 0) f.flags = uint8_t((f.flags & ~2) | (o.underline ? 2 : 0));
        if (o.strike_out >= 0) f.flags = uint8_t((f.flags & ~4) | (o.strike_out ? 4 : 0));
    }
    return f;
}

// A section with no entry in the job's formats is visible; only an explicit 0 hides it.
bool section_visible(const Job& j, int16_t code) {
    auto it = j.section_formats.find(code);
    return it == j.section_formats.end() || it->second.visible != 0;
}

// Puts the day number of the report's print date in *dn: the date set on the job or, when its year
// is 0, today in local time. The result is in *dn; the returned text is empty.
std::string today_print_date(const Job& j, int64_t* dn) {
    int y = j.print_date[0], m = j.print_date[1], d = j.print_date[2];
    if (!y) {
        std::time_t t = std::time(nullptr);
        std::tm tm{};
        localtime_r(&t, &tm);
        y = tm.tm_year + 1900;
        m = tm.tm_mon + 1;
        d = tm.tm_mday;
    }
    *dn = day_number(y, m, d);
    return {};
}

// Builds the lines of one section, one pline for each ReportLine in the same order, which
// build_layout needs to find the headings line again. With a row, field objects show its values;
// without one they stay empty. raw_out, if given, also collects a cell for each field object whose
// column is found, formatted by the raw flags, while the item's own text always uses the report's
// format.
std::vector<pline> section_lines(const Job& j, const ReportSection& s,
                                 const std::vector<FormulaValue>* row, const table_data& data,
                                 int64_t print_day, bool raw_numbers, bool raw_dates,
                                 std::vector<ExportCell>* raw_out) {
    std::vector<pline> out;
    for (const ReportLine& l : s.lines) {
        pline pl;
        FontRecord lf = with_override(l.font, j, s.code);
        pl.height = line_height(lf);
        for (const ReportObject& o : l.objects) {
            item it;
            it.x = o.left;
            it.width = o.width;
            it.align = o.alignment;
            it.font = with_override(o.font, j, s.code);
            // The tallest font on the line decides its height: a 10-point line with one 14-point
            // object becomes 336 twips high.
            pl.height = std::max(pl.height, line_height(it.font));
            switch (o.kind) {
            case ReportObject::kText: it.text = clean(o.text); break;
            case ReportObject::kSpecial:
                if (o.special == kSpecialPrintDate) it.text = format_date(print_day, o.record, true);
                else if (o.special == kSpecialPageNumber) it.page_number = true;
                break;
            case ReportObject::kField: {
                std::string_view name = o.field;
                size_t dot = name.rfind('.');
                // Field names may carry a table prefix; only the part after the last dot is
                // matched against the columns.
                if (dot != std::string_view::npos) name.remove_prefix(dot + 1);
                for (size_t i = 0; i < data.fields.size(); ++i) {
                    if (!same(data.fields[i].name, name)) continue;
                    if (row) {
                        const FormulaValue& v = (*row)[i];
                        // The declared type is used, not the type asked of the source, because the
                        // formatting differs between whole numbers, numbers and currency.
                        uint16_t vt = j.report.fields[i].values[0];
                        it.text = format_value(v, vt, o.record, false, false);
                        // A null in a numeric column is not marked as a number, so it is not
                        // right-aligned by default; its text is empty anyway.
                        it.number = v.kind == FormulaValue::kNumber;
                        if (raw_out) {
                            // A cell is marked as a plain number only when raw numbers are wanted.
                            // Formatted numbers go to the writers as text with a value of 0.
                            const bool plain = raw_numbers && v.kind == FormulaValue::kNumber;
                            raw_out->push_back({format_value(v, vt, o.record, raw_numbers, raw_dates), plain,
                                                plain ? v.number : 0});
                        }
                    }
                    break;
                }
                // A line counts as detail as soon as it holds a field object, even if the column
                // was not found. Lines of only texts are left out of the record export and the
                // HTML table rows.
                pl.detail = true;
                break;
            }
            default: break;
            }
            pl.items.push_back(std::move(it));
        }
        out.push_back(std::move(pl));
    }
    auto mh = j.min_heights.find(s.code);
    if (mh != j.min_heights.end() && !out.empty()) {
        int total = 0;
        for (auto& l : out) total += l.height;
        // The missing height goes to the last line, so the lines above keep their places: two
        // lines of 240 with a minimum of 600 become 240 and 360.
        if (total < mh->second) out.back().height += mh->second - total;
    }
    return out;
}

// The bucket of a date for a group condition.
double date_bucket(double dn, int cond) {
    int y, m, d;
    day_to_date(int64_t(dn), &y, &m, &d);
    switch (cond) {
    case 1: return std::floor((dn - 2415019) / 7);   // weeks from Sunday
    case 2: return std::floor((dn - 2415019) / 14);
    // Two halves per month, split after the 15th: 10 March 2024 gives 48580 and 20 March 48581.
    case 3: return y * 24.0 + (m - 1) * 2 + (d > 15 ? 1 : 0);
    case 4: return y * 12.0 + m;
    // Quarters: May 2024 gives 8096 + 1 = 8097, and January 2025 gives 8100.
    case 5: return y * 4.0 + (m - 1) / 3;
    case 6: return y * 2.0 + (m - 1) / 6;
    case 7: return y;
    default: return dn;
    }
}

// The order used for both sorting and group breaks. Values of different kinds are ordered by kind,
// which keeps nulls together; two nulls are equal, so they form one group. Texts compare byte by
// byte, so case matters here although it does not for names.
int compare(const FormulaValue& a, const FormulaValue& b) {
    if (a.kind != b.kind) return a.kind < b.kind ? -1 : 1;
    switch (a.kind) {
    case FormulaValue::kText: return a.text.compare(b.text) < 0 ? -1 : a.text == b.text ? 0 : 1;
    case FormulaValue::kBoolean: return int(a.boolean) - int(b.boolean);
    case FormulaValue::kNull: return 0;
    default: return a.number < b.number ? -1 : a.number > b.number ? 1 : 0;
    }
}

}  // namespace

// Writes a day number as a date, month first, with the two separators taken from the object's
// record. Without them the long form is "March 5, 2024" and the short one "03/05/2024". A negative
// day number gives an empty text.
std::string format_date(int64_t dn, const std::string& rec, bool long_form) {
    if (dn < 0) return "";
    int y, m, d;
    day_to_date(dn, &y, &m, &d);
    std::string s1 = rec_text(rec, 50, 6), s2 = rec_text(rec, 56, 6);
    std::string out;
    if (long_form) {
        out = kMonths[(m - 1) % 12];
        out += s1.empty() ? " " : s1;
        out += std::to_string(d);
        out += s2.empty() ? ", " : s2;
        out += std::to_string(y);
        return out;
    }
    char b[48];
    std::snprintf(b, sizeof b, "%02d%s%02d%s%04d", m, s1.empty() ? "/" : s1.c_str(), d,
                  s2.empty() ? "/" : s2.c_str(), y);
    return b;
}

namespace {

// The thousands of a section code give its kind, so 4000 is kind 4. The first section of a kind is
// taken and further ones are not looked at.
const ReportSection* section_of_kind(const Job& j, int kind) {
    for (const ReportSection& s : j.report.sections)
        if (s.code / 1000 == kind) return &s;
    return nullptr;
}

// Turns the selected and sorted rows into the layout. It builds page header and footer once,
// settles the page size, makes one block of lines per row, with any group headings in front, and
// then fills pages block by block. The rows must already be sorted by the group fields, since a
// group breaks wherever neighbouring rows differ.
bool build_layout(Job& j, const table_data& data, layout* L, bool raw_numbers, bool raw_dates) {
    int64_t print_day;
    today_print_date(j, &print_day);
    const ReportSection* ph = section_of_kind(j, 2);
    const ReportSection* rh = section_of_kind(j, 1);
    const ReportSection* det = section_of_kind(j, 4);
    const ReportSection* pf = section_of_kind(j, 7);
    const ReportSection* rf = section_of_kind(j, 8);
    if (ph && section_visible(j, ph->code)) {
        L->header = section_lines(j, *ph, nullptr, data, print_day, false, false, nullptr);
        for (auto& l : L->header) l.part = pline::kHeader;
        // The column headings: the last line of text objects.
        for (auto it = ph->lines.rbegin(); it != ph->lines.rend(); ++it) {
            if (it->objects.empty()) continue;
            bool texts = std::all_of(it->objects.begin(), it->objects.end(),
                                     [](const ReportObject& o) { return o.kind == ReportObject::kText; });
            // The texts count as column headings only if there is one for each object of the first
            // detail line; otherwise headings stays empty and the exports write no heading row.
            if (texts && det && !det->lines.empty() && it->objects.size() == det->lines[0].objects.size()) {
                for (const ReportObject& o : it->objects) L->headings.push_back(clean(o.text));
                // The position in the section's lines serves as the index into the header, which
                // works because section_lines makes exactly one line for each.
                L->header[size_t(&*it - ph->lines.data())].headings = true;
            }
            // Only the last line that has objects is considered, whether or not it qualified.
            break;
        }
    }
    if (pf && section_visible(j, pf->code)) {
        L->footer = section_lines(j, *pf, nullptr, data, print_day, false, false, nullptr);
        for (auto& l : L->footer) l.part = pline::kFooter;
    }
    // Page size: the default paper, turned when the report is wider.
    int right = 0;
    for (const ReportSection& s : j.report.sections)
        for (const ReportLine& l : s.lines)
            for (const ReportObject& o : l.objects) right = std::max(right, o.left + o.width);
    print_page pg;
    std::string paper = print_default_paper();
    if (!print_paper(paper, false, &pg)) print_paper("A4", false, &pg);
    int portrait_w = pg.phys_w * 1440 / kPrintDpi;
    // Margins 0 and 1 are added to the right edge of the widest section. On paper 12240 twips
    // wide, an object ending at 11000 with margins of 720 each needs 12440, so the page is turned.
    L->landscape = right + j.margins[0] + j.margins[1] > portrait_w;
    // The fallback to A4 is tried only when the paper is not known, through the short circuit of
    // ||.
    if (L->landscape) print_paper(paper, true, &pg) || print_paper("A4", true, &pg);
    L->width = pg.phys_w * 1440 / kPrintDpi;
    L->height = pg.phys_h * 1440 / kPrintDpi;

    // Body lines, block by block (a block stays on one page).
    std::vector<std::vector<pline>> blocks;
    std::vector<char> new_page;  // per block: it starts a page
    // Tells whether a section option is switched on: a section without an entry, or a value other
    // than 1, counts as off.
    auto flag_of = [&](int16_t code, int16_t SectionOptions::*flag) {
        auto it = j.section_formats.find(code);
        return it != j.section_formats.end() && it->second.*flag == 1;
    };
    bool page_after_row = false;
    if (rh && section_visible(j, rh->code))
        blocks.push_back(section_lines(j, *rh, nullptr, data, print_day, false, false, nullptr));
    // new_page must stay as long as blocks, since the paging loop reads both by one index. This
    // covers the report header, which asks for no new page.
    new_page.resize(blocks.size());
    auto field_index = [&](const std::string& name) -> int {
        for (size_t i = 0; i < data.fields.size(); ++i)
            if (same(data.fields[i].name, name)) return int(i);
        return -1;
    };
    std::vector<std::pair<int, GroupCondition>> groups;
    for (auto& [n, g] : j.groups) {
        int fi = field_index(g.field);
        // A group whose field is not in the data is left out, and the ones after it move up. The
        // heading codes below count the groups left in this list.
        if (fi >= 0) groups.push_back({fi, g});
    }
    std::vector<const std::vector<FormulaValue>*> prev_row(1, nullptr);
    const std::vector<FormulaValue>* prev = nullptr;
    size_t rows_printed = 0;
    std::vector<bool> dropped_group;
    bool group_dropped = false;
    for (const auto& row : data.rows) {
        std::vector<pline> block;
        // Group breaks, outermost first: a break of one level breaks the inner ones.
        bool broke = prev == nullptr;
        bool starts_page = page_after_row;
        for (size_t g = 0; g < groups.size(); ++g) {
            int fi = groups[g].first;
            const GroupCondition& gc = groups[g].second;
            const FormulaValue& v = row[size_t(fi)];
            // Once an outer level has broken, the inner ones break without comparing: when the
            // country changes, the city group starts anew even if the city's name is the same.
            bool brk = broke;
            if (!brk) {
                const FormulaValue& pv = (*prev)[size_t(fi)];
                if (v.kind == FormulaValue::kBoolean && pv.kind == FormulaValue::kBoolean && gc.condition) {
                    // For yes/no fields the condition says where a group starts: 1 and 2 at a
                    // change to true or to false, 3 and 4 after each true or false row, 5 and 6 at
                    // each true or false row. For true, true, false, condition 3 breaks before the
                    // second and the third row, condition 2 only before the third.
                    switch (gc.condition) {
                    case 1: brk = !pv.boolean && v.boolean; break;
                    case 2: brk = pv.boolean && !v.boolean; break;
                    case 3: brk = pv.boolean; break;
                    case 4: brk = !pv.boolean; break;
                    case 5: brk = v.boolean; break;
                    case 6: brk = !v.boolean; break;
                    default: brk = pv.boolean != v.boolean; break;
                    }
                } else if (v.kind == FormulaValue::kDate && pv.kind == FormulaValue::kDate) {
                    brk = date_bucket(v.number, gc.condition) != date_bucket(pv.number, gc.condition);
                } else {
                    brk = compare(v, pv) != 0;
                }
            }
            if (brk) {
                broke = true;
                // The first row needs no page break, as it begins the report anyway.
                if (prev && flag_of(int16_t(3000 + g), &SectionOptions::new_page_before)) starts_page = true;
                int16_t code = int16_t(3000 + g);
                // The innermost level breaks whenever any level does, so the decision is renewed
                // at every break and holds for the rows up to the next one.
                if (g + 1 == groups.size()) {
                    // The group selection formula decides on the group's first row.
                    std::string why;
                    bool keep = true;
                    auto fields = [&](std::string_view name, FormulaValue* out) {
                        for (size_t i = 0; i < data.fields.size(); ++i)
                            if (same(data.fields[i].name, name)) {
                                *out = row[i];
                                return true;
                            }
                        return false;
                    };
                    auto formulas = [&](std::string_view name) -> const Formula* {
                        std::string k(name);
                        for (char& c : k) c = char(std::tolower(static_cast<unsigned char>(c)));
                        auto it = j.formulas.find(k);
                        return it == j.formulas.end() ? nullptr : &it->second.second;
                    };
                    if (!j.group_selection.select(fields, formulas, &keep, &why))
                        return fail(j, kErrFormula, "Error in the group selection formula: " + why);
                    group_dropped = !keep;
                }
                if (!group_dropped && section_visible(j, code)) {
                    pline pl;
                    pl.group = true;
                    item it;
                    it.x = 240 + int(g) * 240;
                    it.width = 10000;
                    it.align = 1;
                    it.font = default_heading_font();
                    it.font = with_override(it.font, j, code);
                    // The empty record gives the value its plain form: numbers without grouping,
                    // dates as month/day/year.
                    std::string shown = format_value(v, j.report.fields[size_t(fi)].values[0], {}, false, false);
                    it.text = data.fields[size_t(fi)].name + ": " + shown;
                    pl.height = line_height(it.font);
                    pl.items.push_back(std::move(it));
                    // The heading goes into the block of the group's first row, so it can never be
                    // left alone at the foot of a page.
                    block.push_back(std::move(pl));
                }
            }
        }
        // Set before a dropped row is skipped, so the next row is still compared with its true
        // neighbour and the group's end is noticed.
        prev = &row;
        // A dropped row leaves page_after_row as it was, so a page break asked for by the last
        // printed row carries over to the next row that prints.
        if (group_dropped) continue;
        ++j.records_selected;
        if (det && section_visible(j, det->code)) {
            // The copies of a detail line join the row's block, so they stay together on one page,
            // and each adds a row to detail_rows too.
            for (int c = 0; c < j.detail_copies; ++c) {
                std::vector<ExportCell> raw;
                auto lines = section_lines(j, *det, &row, data, print_day, raw_numbers, raw_dates, &raw);
                L->detail_rows.push_back(std::move(raw));
                for (auto& l : lines) block.push_back(std::move(l));
            }
        }
        ++rows_printed;
        // The block is added even when it is empty, as with a hidden detail section, so that
        // blocks and new_page stay in step.
        blocks.push_back(std::move(block));
        new_page.push_back(starts_page);
        page_after_row = det && flag_of(det->code, &SectionOptions::new_page_after);
    }
    if (rf && section_visible(j, rf->code)) {
        blocks.push_back(section_lines(j, *rf, nullptr, data, print_day, false, false, nullptr));
        new_page.push_back(flag_of(rf->code, &SectionOptions::new_page_before));
    }
    j.records_printed = uint32_t(rows_printed);

    // Pages.
    int head = 0, foot = 0;
    for (auto& l : L->header) head += l.height;
    for (auto& l : L->footer) foot += l.height;
    // What is left for the body after margins 2 and 3, the top and bottom ones, and the header and
    // footer. Those two repeat on every page, so their heights are taken off once for all.
    int room = L->height - j.margins[2] - j.margins[3] - head - foot;
    page cur;
    int used = 0;
    // Closes the current page: copies of the header, then the collected body lines, then the
    // footer, and starts an empty one.
    auto finish = [&]() {
        page p;
        p.lines = L->header;
        for (auto& l : cur.lines) p.lines.push_back(std::move(l));
        for (auto& l : L->footer) p.lines.push_back(l);
        L->pages.push_back(std::move(p));
        cur.lines.clear();
        used = 0;
    };
    for (size_t k = 0; k < blocks.size(); ++k) {
        auto& b = blocks[k];
        int h = 0;
        for (auto& l : b) h += l.height;
        // With room for 12000 twips, 11900 used and a block of 240, the page is closed first. The
        // test on used keeps an empty page from being closed, so a forced break at the very start
        // does nothing, and a block taller than the page goes on a page of its own without being
        // split.
        if (used > 0 && (used + h > room || new_page[k])) finish();
        for (auto& l : b) {
            // The copy must be made before the line is moved into the page, or body_all would get
            // emptied lines.
            L->body_all.push_back(l);
            cur.lines.push_back(std::move(l));
        }
        used += h;
    }
    // Closes the last page unconditionally, so a report without rows still has one page with its
    // header and footer.
    finish();
    if (L->pages.size() > 32767) return fail(j, kErrData, "The report has more than 32767 pages.");
    return true;
}

// ---- text outputs ----------------------------------------------------------------

// The report's texts are UTF-8: a column counts characters, and a text is
// cut only between two of them.
std::string place_text(const std::string& t, int chars, int align, bool number) {
    std::string s = t.substr(0, host_utf8_offset(t, size_t(std::max(chars, 0))));
    int pad = chars - int(host_utf8_length(s));
    if (pad <= 0) return s;
    if (align == 0) align = number ? 3 : 1;
    if (align == 3) return std::string(size_t(pad), ' ') + s;
    if (align == 2) return std::string(size_t(pad / 2), ' ') + s + std::string(size_t(pad - pad / 2), ' ');
    return s + std::string(size_t(pad), ' ');
}

// Writes one line as text, either with a tab between items or with each item at the column its x
// gives. Trailing spaces are removed at the end, but not tabs, so empty cells at the end of a
// tabbed line keep their places.
std::string text_line(const pline& l, int page_no, bool tabs) {
    std::string out;
    // Counted apart from out.size(), which is in bytes and would put later columns too far left
    // after any non-ASCII character.
    size_t used = 0;  // the characters of out
    for (const item& it : l.items) {
        std::string t = it.page_number ? std::to_string(page_no) : it.text;
        if (tabs) {
            if (!out.empty() || &it != &l.items.front()) out += '\t';
            size_t b = t.find_first_not_of(' '), e = t.find_last_not_of(' ');
            out += b == std::string::npos ? "" : t.substr(b, e - b + 1);
            continue;
        }
        size_t col = size_t(std::max(it.x, 0) / kTwipsPerChar);
        // Even the narrowest object gets one character.
        int chars = std::max(1, it.width / kTwipsPerChar);
        if (used < col)
            out.append(col - used, ' ');
        else if (used > col)
            out.resize(host_utf8_offset(out, col));
        const std::string placed = place_text(t, chars, it.align, it.number);
        out += placed;
        used = col + host_utf8_length(placed);
    }
    size_t e = out.find_last_not_of(' ');
    out.resize(e == std::string::npos ? 0 : e + 1);
    return out;
}

std::string csv_field(const std::string& t, char sep) {
    // A field is quoted if it holds a quote, a line break or the separator, or begins or ends with
    // a space that a reader might trim. Quotes inside are doubled: 5" pipe becomes "5"" pipe".
    bool quote = t.find_first_of(std::string("\"\r\n") + sep) != std::string::npos ||
                 (!t.empty() && (t.front() == ' ' || t.back() == ' '));
    if (!quote) return t;
    std::string out = "\"";
    for (char c : t) {
        if (c == '"') out += '"';
        out += c;
    }
    out += '"';
    return out;
}

std::string html_escape(const std::string& t) {
    std::string out;
    for (char c : t) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        default: out += c;
        }
    }
    return out;
}

// The file of a text export; *pages gets its page count when it is
// paginated text (else it is left as it is).
std::string render_text_file(const Job& j, const layout& L, int* pages) {
    const ExportSettings& e = j.export_settings;
    std::string out;
    if (e.format == kFormatSeparated) {
        char sep = e.type == 1 ? '\t' : ',';
        auto row_text = [&](const std::vector<std::string>& fields) {
            std::string l;
            for (size_t i = 0; i < fields.size(); ++i) {
                // Type 2 takes the job's own separator, which may be longer than one character;
                // the other types use a tab or a comma.
                if (i) l += e.type == 2 ? e.separator : std::string(1, sep);
                if (e.type == 1) {
                    std::string t = fields[i];
                    for (char& c : t)
                        if (c == '\t' || c == '\n' || c == '\r') c = ' ';
                    l += t;
                } else if (e.type == 2) {
                    // A quote of 0 means none is written around the fields or doubled within them.
                    if (e.quote) l += e.quote;
                    for (char c : fields[i]) {
                        if (e.quote && c == e.quote) l += c;
                        l += c;
                    }
                    if (e.quote) l += e.quote;
                } else {
                    l += csv_field(fields[i], sep);
                }
            }
            return l + "\n";
        };
        if (!L.headings.empty()) out += row_text(L.headings);
        for (const auto& r : L.detail_rows) {
            std::vector<std::string> texts;
            for (const ExportCell& c : r) texts.push_back(c.text);
            out += row_text(texts);
        }
        return out;
    }
    if (e.format == kFormatRecord) {
        for (const pline& l : L.body_all) {
            if (!l.detail) continue;
            std::string r;
            for (const item& it : l.items)
                r += place_text(it.text, std::max(1, it.width / kTwipsPerChar), it.align, it.number);
            out += r;
            out += "\n";
        }
        return out;
    }
    if (e.format == kFormatText && e.type == 2) {  // paginated
        const int per_page = e.lines_per_page;
        const int fixed = int(L.header.size() + L.footer.size());
        // With 60 lines to a page, 4 of header and 2 of footer, 54 are left for the body. At least
        // one is always taken, or the loop would never get to the end when header and footer fill
        // the page.
        const int body = std::max(1, per_page - fixed);
        size_t at = 0;
        int page_no = 0;
        // The body is tested at the end of the loop, so a report with no body lines still gives
        // one page.
        do {
            ++page_no;
            if (page_no > 1) out += "\f";
            int n = 0;
            for (const pline& l : L.header) {
                out += text_line(l, page_no, false) + "\n";
                ++n;
            }
            for (int k = 0; k < body && at < L.body_all.size(); ++k, ++at, ++n)
                out += text_line(L.body_all[at], page_no, false) + "\n";
            // Blank lines fill the page down to the footer; in the example above n runs up to 58
            // and the footer takes the last two lines.
            for (; n < per_page - int(L.footer.size()); ++n) out += "\n";
            for (const pline& l : L.footer) out += text_line(l, page_no, false) + "\n";
        } while (at < L.body_all.size());
        *pages = page_no;
        return out;
    }
    if (e.format == kFormatText) {  // the whole report as one text
        bool tabs = e.type == 1;
        // Unpaged text has the header and footer once, and a page number in them shows as 1.
        for (const pline& l : L.header) out += text_line(l, 1, tabs) + "\n";
        for (const pline& l : L.body_all) out += text_line(l, 1, tabs) + "\n";
        for (const pline& l : L.footer) out += text_line(l, 1, tabs) + "\n";
        return out;
    }
    // HTML
    std::string title = !j.report_title.empty() ? j.report_title : "Report";
    out += "<!DOCTYPE html>\n<html>\n<head>\n<meta charset=\"utf-8\">\n<title>";
    out += html_escape(title);
    out += "</title>\n</head>\n<body>\n";
    for (const pline& l : L.header) {
        // The headings line is skipped here because it becomes the head of the table.
        if (l.headings || l.items.empty()) continue;
        std::string t = text_line(l, 1, true);
        // Empty leading items leave tabs at the front, which are dropped; a line with nothing but
        // tabs is left out.
        size_t b = t.find_first_not_of('\t');
        if (b == std::string::npos) continue;
        // A header line whose first item is bold, at a weight of 600 or more, becomes a heading,
        // the others a paragraph.
        bool title_line = !l.items.empty() && l.items[0].font.weight >= 600;
        out += title_line ? "<h1>" : "<p>";
        out += html_escape(t.substr(b));
        out += title_line ? "</h1>\n" : "</p>\n";
    }
    out += "<table>\n";
    if (!L.headings.empty()) {
        out += "<thead><tr>";
        for (const auto& h : L.headings) out += "<th>" + html_escape(h) + "</th>";
        out += "</tr></thead>\n";
    }
    out += "<tbody>\n";
    // A group's row spans the whole table; without headings the width is not known and one column
    // is used.
    size_t columns = std::max<size_t>(1, L.headings.size());
    for (const pline& l : L.body_all) {
        if (l.group) {
            out += "<tr><th colspan=\"" + std::to_string(columns) + "\" style=\"text-align:left\">";
            out += html_escape(l.items.empty() ? "" : l.items[0].text);
            out += "</th></tr>\n";
            continue;
        }
        if (!l.detail) continue;
        out += "<tr>";
        for (const item& it : l.items) {
            int a = it.align ? it.align : (it.number ? 3 : 1);
            out += a == 3 ? "<td style=\"text-align:right\">" : a == 2 ? "<td style=\"text-align:center\">" : "<td>";
            out += html_escape(it.text);
            out += "</td>";
        }
        out += "</tr>\n";
    }
    out += "</tbody>\n</table>\n</body>\n</html>\n";
    return out;
}

// ---- the files of the export writers ----------------------------------------------

ExportSheet sheet_of(const Job& j, const layout& L) {
    ExportSheet sheet;
    sheet.title = !j.report_title.empty() ? j.report_title : "Report";
    sheet.headings = L.headings;
    sheet.rows = L.detail_rows;
    return sheet;
}

// Hands the writer the header, body and footer once each, marked by part, with the page size and
// margins, so repeating and paging are left to the document. Page numbers are passed on as a flag
// and not as text.
ExportDocument document_of(const Job& j, const layout& L) {
    ExportDocument doc;
    doc.title = !j.report_title.empty() ? j.report_title : "Report";
    doc.page_width = L.width;
    doc.page_height = L.height;
    doc.landscape = L.landscape;
    std::copy(std::begin(j.margins), std::end(j.margins), doc.margins);
    auto add = [&](const std::vector<pline>& lines, ExportLine::Part part) {
        for (const pline& l : lines) {
            ExportLine el;
            el.part = part;
            el.height = l.height;
            for (const item& it : l.items)
                el.items.push_back({it.text, it.x, it.width, it.align ? it.align : (it.number ? 3 : 1), it.font,
                                    it.page_number});
            doc.lines.push_back(std::move(el));
        }
    };
    add(L.header, ExportLine::kHeader);
    add(L.body_all, ExportLine::kBody);
    add(L.footer, ExportLine::kFooter);
    return doc;
}

// The bytes of the job's export file.
bool export_bytes(Job& j, const layout& L, std::string* out, int* pages) {
    const ExportSettings& e = j.export_settings;
    std::string why;
    if (e.format == kFormatDif) {
        *out = dif_bytes(sheet_of(j, L));
    } else if (e.format == kFormatRtf || e.format == kFormatWord) {
        *out = rtf_bytes(document_of(j, L));
    } else if (e.format == kFormatSpreadsheet) {
        if (!spreadsheet_bytes(sheet_of(j, L), e.type <= 2 ? int(e.type) + 2 : 5, out, &why))
            return fail(j, kErrWrite, why);
    } else if (e.format == kFormatWorksheet) {
        if (!worksheet_bytes(sheet_of(j, L), int(e.type), out, &why)) return fail(j, kErrWrite, why);
    } else if (e.format == kFormatReport) {
        // This format is made from the job's report file, not from the rows or the layout.
        if (!report_definition_file_bytes(j.path, out, &why)) return fail(j, kErrReportFile, why);
    } else {
        *out = render_text_file(j, L, pages);
    }
    return true;
}

// ---- pages through the printing layer --------------------------------------------

int dots(int twips) { return int(int64_t(twips) * kPrintDpi / 1440); }

}  // namespace

// The texts of one page as every output places them: each in its column,
// the footer at the bottom of the page, page numbers filled in.
std::vector<PlacedText> place_page(const Job& j, const LaidOut& laid, int page_no) {
    const layout& L = laid.L;
    std::vector<PlacedText> out;
    // Pages count from 1; a number outside the run's pages gives no texts.
    if (page_no < 1 || size_t(page_no) > L.pages.size()) return out;
    int y = j.margins[2];
    int foot = 0;
    for (const pline& l : L.footer) foot += l.height;
    bool in_footer = false;
    for (const pline& l : L.pages[size_t(page_no - 1)].lines) {
        if (l.part == pline::kFooter && !in_footer) {
            // The footer sits at the bottom of the page.
            in_footer = true;
            // On a page 15840 high with a bottom margin of 720 and a footer of 480, the footer
            // starts at 14640. If the body already reaches lower, it follows the body, so the two
            // do not overlap.
            y = std::max(y, L.height - j.margins[3] - foot);
        }
        for (const item& it : l.items) {
            std::string t = it.page_number ? std::to_string(page_no) : it.text;
            // An empty item draws nothing, but its line still takes its height below.
            if (t.empty()) continue;
            PlacedText p;
            p.x = j.margins[0] + it.x;
            p.y = y;
            p.room = it.width;
            p.align = it.align ? it.align : (it.number ? 3 : 1);
            p.text = std::move(t);
            p.font = it.font;
            out.push_back(std::move(p));
        }
        y += l.height;
    }
    return out;
}

PageGeometry page_geometry(const LaidOut& laid) {
    return {laid.L.width, laid.L.height, laid.L.landscape, int(laid.L.pages.size())};
}

namespace {

// The printer's font for a report font.
print_font_spec print_font_of(const FontRecord& f) {
    print_font_spec spec;
    spec.face = f.face;
    // Points become dots at 72 points to the inch, with at least one dot, so a tiny size never
    // becomes a height of zero.
    spec.height = std::max(1, (f.size > 0 ? f.size : 10) * kPrintDpi / 72);
    spec.bold = f.weight >= 600;
    spec.italic = f.flags & 1;
    spec.underline = f.flags & 2;
    spec.strikeout = f.flags & 4;
    return spec;
}

}  // namespace

// Draws the laid-out pages through the printing layer, to a printer or, when file is not empty, to
// a PDF file. The steps run open, start document, pages, end document, close; after the open
// succeeds, a failure skips the remaining pages but still ends and closes the document. The error
// set on the job names the call that failed and its code.
bool print_laid_out(Job& j, const LaidOut& laid, const std::string& printer, const std::string& file,
                    int copies) {
    const layout& L = laid.L;
    print_page pg;
    std::string paper = !j.device.paper.empty() ? j.device.paper : print_default_paper();
    // Orientation 2 forces landscape and 1 portrait; with any other value the page is turned as
    // the layout chose.
    const bool landscape = j.device.orientation == 2 || (j.device.orientation != 1 && L.landscape);
    if (!print_paper(paper, landscape, &pg)) print_paper("A4", landscape, &pg);
    print_failure f;
    print_doc* d = print_open(printer, pg, false, &f);
    const int16_t code = file.empty() ? kErrPrinter : kErrWrite;
    // Takes f by reference, so the message holds the failure as it stands when this is called and
    // not when it was defined.
    auto failed = [&](const char* what) {
        std::string t = what;
        t += " (";
        t += f.call;
        t += ", error ";
        t += std::to_string(f.code);
        t += ").";
        return fail(j, code, t);
    };
    if (!d) return failed(file.empty() ? "Cannot open the printer" : "Cannot make the PDF file");
    // The report's texts are UTF-8 (the control's properties and rows come
    // as UTF-16 and are converted once); the page draws them as they are.
    print_set_encoding(d, print_encoding::utf8);
    if (!file.empty()) print_set_output_file(d, file);
    std::string title = !j.report_title.empty() ? j.report_title : "Report";
    bool ok = print_start_doc(d, title, &f);
    print_font_spec last_font;
    print_font_metrics m;
    bool have_font = false;
    // A start or stop page of 0 means not set. A stop page past the end is cut to the last page,
    // and a start page past it prints no pages at all.
    int first = j.print_options.start_page ? j.print_options.start_page : 1;
    int last = j.print_options.stop_page ? std::min<int>(j.print_options.stop_page, int(L.pages.size()))
                                         : int(L.pages.size());
    // Collated copies print the document again and again; uncollated ones
    // print each page as many times before the next.
    // By default as the printer dialog chose, else collated.
    const uint16_t collation = j.print_options.collation;
    const bool collate = collation == 2 ? j.device.collate != 0 : collation != 0;
    // One of the two counts is always 1. Three copies of two pages come out as 1 2 1 2 1 2
    // collated and as 1 1 1 2 2 2 uncollated.
    const int outer = collate ? copies : 1, inner = collate ? 1 : copies;
    for (int c = 0; ok && c < outer; ++c) {
        for (int p = first; ok && p <= last; ++p) {
            const std::vector<PlacedText> texts = place_page(j, laid, p);
            for (int r = 0; ok && r < inner; ++r) {
                ok = print_start_page(d, &f);
                for (const PlacedText& t : texts) {
                    print_font_spec spec = print_font_of(t.font);
                    // Selecting a font costs a lookup of the face: only when it changes.
                    if (!have_font || spec.face != last_font.face || spec.height != last_font.height ||
                        spec.bold != last_font.bold || spec.italic != last_font.italic ||
                        spec.underline != last_font.underline || spec.strikeout != last_font.strikeout) {
                        if (!print_select_font(d, spec, &m, &f)) {
                            ok = false;
                            break;
                        }
                        last_font = spec;
                        have_font = true;
                    }
                    int room = dots(t.room);
                    // n is the part of the text that fits its room; the rest is cut. The width is
                    // then measured for that part alone, so right-aligned and centred text is
                    // placed by what is really drawn.
                    size_t n = print_fit(d, t.text.data(), t.text.size(), room);
                    int w = print_text_width(d, t.text.data(), n);
                    int x = dots(t.x);
                    if (t.align == 3) x += room - w;
                    else if (t.align == 2) x += (room - w) / 2;
                    // The text's y is the top of its line, while drawing starts from the baseline,
                    // hence the ascent of the selected font.
                    ok = print_text(d, x, dots(t.y) + m.ascent, t.text.data(), n, &f);
                    if (!ok) break;
                }
                if (ok) ok = print_end_page(d, &f);
            }
        }
    }
    if (ok) ok = print_end_doc(d, false, &f);
    else print_end_doc(d, true, nullptr);
    print_close(d);
    if (!ok) return failed(file.empty() ? "Printing failed" : "Cannot write the PDF file");
    return true;
}

// Runs the whole job: read, select, sort, lay out, then send to the destination. The counters are
// cleared first, so a run that fails early does not show the figures of the one before.
bool render_job(Job& j) {
    j.records_read = j.records_selected = j.records_printed = 0;
    j.pages = 0;
    j.display_page = 0;
    table_data data;
    if (!read_rows(j, &data)) return false;
    // Record selection.
    auto formulas = [&](std::string_view name) -> const Formula* {
        std::string k(name);
        // The formulas are looked up by lower-case name, so a reference in a formula may be
        // written in any case.
        for (char& c : k) c = char(std::tolower(static_cast<unsigned char>(c)));
        auto it = j.formulas.find(k);
        return it == j.formulas.end() ? nullptr : &it->second.second;
    };
    if (!j.selection.empty()) {
        std::vector<std::vector<FormulaValue>> kept;
        for (auto& row : data.rows) {
            auto fields = [&](std::string_view name, FormulaValue* out) {
                for (size_t i = 0; i < data.fields.size(); ++i)
                    if (same(data.fields[i].name, name)) {
                        *out = row[i];
                        return true;
                    }
                return false;
            };
            bool keep = false;
            std::string why;
            if (!j.selection.select(fields, formulas, &keep, &why))
                return fail(j, kErrFormula, "Error in the selection formula: " + why);
            // The row is moved only after the formula has been evaluated on it, since the fields
            // lambda reads its values.
            if (keep) kept.push_back(std::move(row));
        }
        data.rows = std::move(kept);
    }
    // Sorting: groups first (date and value groups by their field), then the sort fields.
    std::vector<std::pair<int, int16_t>> keys;  // field, direction
    auto index_of = [&](const std::string& name) {
        for (size_t i = 0; i < data.fields.size(); ++i)
            if (same(data.fields[i].name, name)) return int(i);
        return -1;
    };
    for (auto& [n, g] : j.groups) {
        int fi = index_of(g.field);
        // A yes/no group with a condition breaks by the order of the rows, for example at each
        // change to true. Sorting by that field would put all false rows together and destroy
        // those groups, so it gets no sort key.
        bool boolean_rule = g.condition != 0 && fi >= 0 && j.report.fields[size_t(fi)].values[0] == kValueBoolean;
        // Group keys come before the sort fields, so the rows of a group lie next to each other
        // and the sort fields only order rows within it. Date groups sort by the day itself, which
        // also keeps the days of one period together.
        if (fi >= 0 && !boolean_rule) keys.push_back({fi, g.direction});
    }
    for (const SortField& s : j.sort_fields) {
        int fi = index_of(s.name);
        if (fi >= 0) keys.push_back({fi, s.direction});
    }
    if (!keys.empty()) {
        // The sort is stable, so rows equal in every key keep the order the data source gave them.
        std::stable_sort(data.rows.begin(), data.rows.end(), [&](const auto& a, const auto& b) {
            for (auto [fi, dir] : keys) {
                int c = compare(a[size_t(fi)], b[size_t(fi)]);
                // A direction of 0 sorts descending, any other ascending.
                if (c) return dir ? c < 0 : c > 0;
            }
            return false;
        });
    }
    const ExportSettings& e = j.export_settings;
    // Only data exports get raw values, and the two report format settings turn that off
    // separately for numbers and for dates. All other outputs show values as the report formats
    // them.
    bool data_export = j.destination == Destination::kExport &&
                       (e.format == kFormatSeparated || e.format == kFormatRecord || e.format == kFormatDif ||
                        e.format == kFormatSpreadsheet || e.format == kFormatWorksheet);
    auto laid = std::make_shared<LaidOut>();
    if (!build_layout(j, data, &laid->L, data_export && !e.report_number_format,
                      data_export && !e.report_date_format))
        return false;
    const layout& L = laid->L;
    j.pages = uint16_t(L.pages.size());
    // Kept on the job before the output starts, because the preview and later printing from it use
    // the layout after this function has returned.
    j.laid_out = laid;
    switch (j.destination) {
    case Destination::kWindow:
        j.display_page = j.pages ? 1 : 0;
        return open_preview(j);
    case Destination::kPrinter: {
        std::string printer = !j.printer_name.empty() ? j.printer_name : print_default_printer();
        return print_laid_out(j, *laid, printer, {}, j.printer_copies);
    }
    case Destination::kExport:
        break;
    }
    // A PDF goes through the printing layer, which is given the file name itself, so this must
    // come before the output file below is opened.
    if (e.format == kFormatPdf) return print_laid_out(j, *laid, kPrintFilePrinter, e.file_name, 1);
    OutputFile out;
    std::string why;
    // Opened before the bytes are made, so a file name that cannot be used is reported without
    // doing that work. Only commit, after a complete write, finishes the file.
    if (!out.open(e.file_name, &why)) return fail(j, kErrWrite, why);
    // Paginated text counts its own pages, which PageCount then answers.
    int pages = j.pages;
    std::string bytes;
    if (!export_bytes(j, L, &bytes, &pages)) return false;
    // A failed write leaves why empty, and the text then comes from the file object; a failed
    // commit can fill why itself.
    if (!out.write(bytes) || !out.commit(&why))
        return fail(j, kErrWrite, why.empty() ? out.error() : why);
    j.pages = uint16_t(std::min(pages, 32767));
    return true;
}

}  // namespace zvk::prneng
