// The report definition format: the writer of data-bound reports and the
// reader the engine prints from.
#include "controls/report/engine/report_file.h"

#include "controls/report/engine/out_file.h"

#include <algorithm>
#include <cstring>

namespace zvk::prneng {

namespace {

// Appends the low byte first whatever the host's byte order, so 0x1002 goes out as 02 10. get16
// reads the same order back.
void put16(std::string& s, uint16_t v) {
    s += char(v & 0xFF);
    s += char(v >> 8);
}
void put32(std::string& s, uint32_t v) {
    put16(s, uint16_t(v & 0xFFFF));
    put16(s, uint16_t(v >> 16));
}
// Overwrites two bytes in place and does not grow the string, so the caller sizes it first;
// font_bytes and object_record start from a zero-filled string of the full record size.
void set16(std::string& s, size_t at, uint16_t v) {
    s[at] = char(v & 0xFF);
    s[at + 1] = char(v >> 8);
}
// Fills a fixed-width field: room counts the terminator, so it must be at least 1. At most room -
// 1 bytes of t are copied and the rest is zeroed; a 40-byte face in a room of 32 keeps 31 bytes
// and one zero.
void set_text(std::string& s, size_t at, size_t room, std::string_view t) {
    size_t n = std::min(t.size(), room - 1);
    std::memcpy(&s[at], t.data(), n);
    std::memset(&s[at + n], 0, room - n);
}
uint16_t get16(const std::string& s, size_t at) {
    // The uint8_t casts stop sign extension: where char is signed, a low byte of 0xC8 would
    // otherwise set all the high bits of the result. There is no bounds check here, so callers
    // test the record's length first.
    return uint16_t(uint8_t(s[at]) | (uint8_t(s[at + 1]) << 8));
}
[[maybe_unused]] uint32_t get32(const std::string& s, size_t at) {
    return uint32_t(get16(s, at)) | (uint32_t(get16(s, at + 2)) << 16);
}

// Frames a payload with four bytes, the tag and then the length, which counts the payload alone.
// Both readers step by 4 plus that length.
void record(std::string& out, uint16_t tag, const std::string& payload) {
    put16(out, tag);
    put16(out, uint16_t(payload.size()));
    out += payload;
}
// The terminating zero is part of the payload and so of the record's length: a three-letter name
// makes a 4-byte payload. text_of drops it again on reading.
std::string text_payload(std::string_view t) {
    std::string p(t);
    p += '\0';
    return p;
}
// Packs the values back to back, two bytes each; nine of them give the 18 bytes that the reader
// demands of a section or field type record.
std::string u16_payload(std::initializer_list<uint16_t> values) {
    std::string p;
    for (uint16_t v : values) put16(p, v);
    return p;
}

// Lays out the 43 bytes that font_from takes apart, so the offsets in the two must change
// together. The flags take a single byte at 40, which puts the weight at the odd offset 41.
std::string font_bytes(const FontRecord& f) {
    std::string b(kFontRecordSize, '\0');
    set_text(b, 0, 32, f.face);
    set16(b, 32, uint16_t(f.family));
    set16(b, 34, uint16_t(f.pitch));
    set16(b, 36, uint16_t(f.char_set));
    set16(b, 38, uint16_t(f.size));
    b[40] = char(f.flags);
    set16(b, 41, uint16_t(f.weight));
    return b;
}
FontRecord font_from(const std::string& b) {
    FontRecord f;
    // The search for the terminator stops at 32 bytes, so a face that fills its field without a
    // zero does not run on into the family. The caller has already checked that b holds the full
    // 43 bytes.
    f.face.assign(b.data(), strnlen(b.data(), 32));
    f.family = int16_t(get16(b, 32));
    f.pitch = int16_t(get16(b, 34));
    f.char_set = int16_t(get16(b, 36));
    f.size = int16_t(get16(b, 38));
    f.flags = uint8_t(b[40]);
    f.weight = int16_t(get16(b, 41));
    return f;
}

// An object record with the constant parts filled in.
std::string object_record(int left, int width, int alignment) {
    // Offsets are bytes into the 80-byte record and are not all even, because single bytes and
    // text fields lie between the words. Callers then overwrite some of these defaults, chiefly
    // the words at 10, 16, 20 and 76. The reader decodes just the words at 0, 2 and 8 and keeps
    // the whole record beside them.
    std::string r(kObjectRecordSize, '\0');
    set16(r, 0, uint16_t(left));
    set16(r, 2, uint16_t(width));
    set16(r, 8, uint16_t(alignment));
    set16(r, 10, 1);
    set16(r, 14, 1);
    set16(r, 18, 1);
    set16(r, 29, 1);
    r[33] = ',';
    r[34] = '.';
    set_text(r, 35, 5, "$");
    set_text(r, 50, 6, "/");
    set_text(r, 56, 6, "/");
    set16(r, 62, 1);
    set16(r, 68, 1);
    set16(r, 72, 1);
    set16(r, 74, 1);
    return r;
}

// Applies a grid column's number format to a field's object record.
void apply_number_format(std::string& r, const std::string& format) {
    // Counts the zeros that follow head, or gives -1 when f does not start with head or holds
    // anything but zeros after it. With the head "#.", "#.00" gives 2, "#." gives 0 and "#.0#"
    // gives -1.
    auto zeros_after = [](std::string_view f, std::string_view head) -> int {
        if (f.size() < head.size() || f.substr(0, head.size()) != head) return -1;
        std::string_view rest = f.substr(head.size());
        if (rest.find_first_not_of('0') != std::string_view::npos) return -1;
        return int(rest.size());
    };
    int n;
    if (format == "Currency") {
        set16(r, 14, 3);
        set16(r, 16, 1);
        set16(r, 20, 2);
        set16(r, 23, 2);
    } else if (format == "Fixed") {
        // This clears a flag that may already be set: the details loop puts 1 at offset 16 for
        // number and currency columns before it applies the format.
        set16(r, 16, 0);
        set16(r, 20, 2);
    } else if (format == "Standard") {
        set16(r, 16, 1);
        // The word at 20 is the count of decimals, as the patterns below show by storing their
        // number of zeros there.
        set16(r, 20, 2);
    } else if ((n = zeros_after(format, "#.")) >= 0) {
        set16(r, 20, uint16_t(n));
    } else if ((n = zeros_after(format, "#,###.")) >= 0) {
        // "#,###.00" lands here and not in the branch above, since its second character is a
        // comma; it stores 1 at 16 and 2 at 20.
        set16(r, 16, 1);
        set16(r, 20, uint16_t(n));
    } else {
        // An unrecognized or empty format leaves the record untouched, including the 1 that
        // object_record put at offset 10.
        return;
    }
    set16(r, 10, 0);
}

// The order matters to the reader: the object record makes the next font record the object's own,
// and the content record must come after the object it fills. One call writes one object, with one
// content record.
void write_object(std::string& out, const std::string& rec, const FontRecord& font, uint16_t tag,
                  const std::string& content) {
    record(out, kTagObject, rec);
    record(out, kTagFont, font_bytes(font));
    record(out, kTagObjectTail, std::string(6, '\0'));
    record(out, tag, content);
}

// The caller must follow this with exactly as many write_object calls as objects says, or the
// reader refuses the file. The font written here comes before the line's first object, which is
// how the reader knows that it belongs to the line.
void write_line(std::string& out, const FontRecord& font, uint16_t objects) {
    record(out, kTagLine, u16_payload({1, objects}));
    record(out, kTagLineTail, "");
    record(out, kTagFont, font_bytes(font));
}

FontRecord grid_font(const GridColumnFormat& g, bool head) {
    FontRecord f;
    f.face = head ? g.head_font_name : g.font_name;
    f.char_set = int16_t(head ? g.head_font_charset : g.font_charset);
    f.size = int16_t(head ? g.head_font_size : g.font_size);
    // Packs the styles into the bits of FontRecord::flags: italic with strike-out gives 1 + 4 = 5.
    // Family and pitch have no source in the grid's format and stay 0.
    f.flags = uint8_t(((head ? g.head_font_italic : g.font_italic) ? 1 : 0) |
                      ((head ? g.head_font_underline : g.font_underline) ? 2 : 0) |
                      ((head ? g.head_font_strikethrough : g.font_strikethrough) ? 4 : 0));
    f.weight = int16_t(head ? g.head_font_weight : g.font_weight);
    return f;
}

// Holds a pointer into the caller's column vector, not a copy, so it is good only while that
// vector stands unchanged, as it does during report_definition_bytes.
struct placed {
    const BoundColumn* column;
    int left, width;
};

}  // namespace

// Gives the value size stored beside a column's type in its field type record. Type 11 takes one
// byte more than its data size; type 10 and the types above 13 take the data size itself; 4, 5, 9,
// 12 and 13 fall through to 4 bytes.
uint16_t bound_value_size(uint16_t type, uint16_t data_size) {
    switch (type) {
    case 0: case 1: return 1;
    case 2: case 3: case 8: return 2;
    case 6: case 7: return 8;
    case 11: return uint16_t(data_size + 1);
    default: return (type == 10 || type > 13) ? data_size : 4;
    }
}

FontRecord default_field_font() {
    FontRecord f;
    f.face = "Times New Roman";
    f.family = 16;
    f.pitch = 2;
    f.size = 10;
    f.weight = 400;
    return f;
}
// The field font with the underline bit set. It serves the heading line and those columns that
// bring no grid format of their own.
FontRecord default_heading_font() {
    FontRecord f = default_field_font();
    f.flags = 2;
    return f;
}
FontRecord default_title_font() {
    FontRecord f;
    f.face = "Arial";
    f.pitch = 2;
    f.size = 12;
    f.weight = 700;
    return f;
}

// Builds the whole definition in memory, in file order: header, padding, data definition, then the
// page header, details and page footer sections. Line and object counts are written ahead of what
// they count, so each must be worked out before its lines are written.
std::string report_definition_bytes(const std::vector<BoundColumn>& all,
                                    const std::vector<BoundColumn>* printed,
                                    const DefinitionOptions& o) {
    std::string out;
    {
        // These fields add up to 18 bytes, the header length that the reader insists on.
        std::string p;
        put16(p, 1);
        put16(p, 0);
        p += '\0';
        put16(p, 1);
        put16(p, 0);
        p += '\0';
        put16(p, 3);
        put16(p, 0);
        put16(p, 0);
        put16(p, 0);
        record(out, kTagHeader, p);
    }
    record(out, kTagPad, std::string(1, '\0'));
    record(out, kTagPad, std::string(1, '\0'));

    // The sub-records are gathered in a string of their own because the record around them needs
    // their total length in front.
    std::string data;
    // The explicit length is needed because the literal contains zero bytes; without it the string
    // would end at the first one.
    record(data, kSubHead, std::string("\x00\x00\x01\x00\x00\x00\x47", 7));
    {
        std::string p;
        put32(p, 1);
        record(data, kSubKind, p);
    }
    record(data, kSubDriver, text_payload(kBoundDriver));
    record(data, kSubSourceKind, text_payload("OLE Control"));
    record(data, kSubSource, text_payload(""));
    record(data, kSubTable, text_payload(kBoundTable));
    {
        std::string p;
        put32(p, 1);
        record(data, kSubTableCount, p);
    }
    // Must equal the number of name records that follow; read_data compares the two when it meets
    // the end record.
    record(data, kSubFieldCount, u16_payload({uint16_t(all.size())}));
    for (size_t i = 0; i < all.size(); ++i) {
        const BoundColumn& c = all[i];
        // The name goes before the type, since the reader opens a field at its name and gives the
        // type record to the field opened last.
        record(data, kSubFieldName, text_payload(c.name));
        record(data, kSubFieldType,
               u16_payload({c.value_type, bound_value_size(c.value_type, c.data_size), 1, 0, 1,
                            c.value_type, uint16_t(i), c.data_size, 0}));
    }
    record(data, kSubLinks, u16_payload({0}));
    record(data, kSubIndexes, u16_payload({0}));
    record(data, kSubEnd, "");
    record(out, kTagData, data);
    record(out, kTagEndData, u16_payload({0}));

    // Columns on the page.
    std::vector<placed> cols;
    int x = 240;
    // Both choices are lvalues of the same const type, so the loop runs over the caller's vector
    // itself and the pointers kept in cols stay good after it.
    for (const BoundColumn& c : printed ? *printed : all) {
        if (!c.printable) continue;
        // A display width of 10 gives 1150 twips: the first column runs from 240 to 1390 and the
        // next starts at 1510.
        int w = int(c.display_width) * 115;
        // Stops at the first column that does not fit instead of skipping it, so a narrower one
        // further on is not pulled forward. A right edge of exactly 19999 still fits.
        if (x + w > 19999) break;
        cols.push_back({&c, x, w});
        x += w + 120;
    }
    const bool heading = !o.heading.empty();

    // Page header.
    record(out, kTagSection, u16_payload({uint16_t(heading ? 5 : 4), 2000, 1, 1, 0, 1, 0, 0, 0}));
    write_line(out, o.field_font, 0);
    if (heading) {
        write_line(out, o.title_font, 1);
        std::string r = object_record(0, 7000, 0);
        set16(r, 10, 0);
        write_object(out, r, o.title_font, kTagText, text_payload(o.heading));
    }
    write_line(out, o.field_font, 1);
    {
        std::string r = object_record(240, 2000, 0);
        set16(r, 10, 0);
        set16(r, 42, 2);
        set16(r, 46, 3);
        set16(r, 48, 1);
        // Replaces the "/" that object_record put in these two fields; the room of 6 includes the
        // terminator.
        set_text(r, 50, 6, " ");
        set_text(r, 56, 6, ", ");
        write_object(out, r, o.field_font, kTagSpecial, u16_payload({kSpecialPrintDate}));
    }
    write_line(out, o.field_font, 0);
    // With no column on the page this declares 0 objects and the loop adds none, so the counts
    // still agree.
    write_line(out, o.heading_font, uint16_t(cols.size()));
    for (const placed& p : cols) {
        const BoundColumn& c = *p.column;
        int align = 1;
        if (c.has_format) {
            int h = c.format.head_alignment;
            // Translates the grid's heading alignment into the record's codes: 1 becomes 3, 2
            // stays 2, and any other value becomes 1, as does a column without a format.
            align = h == 1 ? 3 : h == 2 ? 2 : 1;
        }
        std::string r = object_record(p.left, p.width, align);
        set16(r, 10, 0);
        set16(r, 76, 2);
        FontRecord f = c.has_format ? grid_font(c.format, true) : o.heading_font;
        // A column without a heading, or with an empty one, is headed by its field name.
        write_object(out, r, f, kTagText,
                     text_payload(c.has_heading && !c.heading.empty() ? c.heading : c.name));
    }

    // Details.
    record(out, kTagSection, u16_payload({1, 4000, 1, 0, 0, 0, 0, 0, 0}));
    write_line(out, o.field_font, uint16_t(cols.size()));
    for (const placed& p : cols) {
        const BoundColumn& c = *p.column;
        // The column's alignment goes into the record as it is, without the translation that the
        // headings need.
        std::string r = object_record(p.left, p.width, c.alignment);
        // Sets the defaults by value type before the grid format is applied, so that the format
        // can override them: wrap_text, for instance, turns the 1 at offset 76 of a text column
        // into 2.
        switch (c.value_type) {
        case kValueNumber: case kValueCurrency: set16(r, 16, 1); break;
        case kValueText: set16(r, 10, 0); set16(r, 76, 1); break;
        case kValueLongText: set16(r, 10, 0); set16(r, 76, 2); break;
        default: break;
        }
        if (c.has_format) {
            apply_number_format(r, c.format.number_format);
            if (c.format.wrap_text) set16(r, 76, 2);
        }
        FontRecord f = c.has_format ? grid_font(c.format, false) : o.field_font;
        // The reference is the table name, a dot and the column name, as in "Bound Control.Price".
        // The table part is the same constant that the data definition records as its table.
        std::string ref = kBoundTable;
        ref += '.';
        ref += c.name;
        write_object(out, r, f, kTagFieldRef, text_payload(ref));
    }

    // Page footer.
    record(out, kTagSection,
           u16_payload({uint16_t(o.footer ? 3 : 2), 7000, 1, 0, 1, 1, 0, 0, 1}));
    write_line(out, o.field_font, 0);
    if (o.footer) {
        write_line(out, o.field_font, 1);
        write_object(out, object_record(5520, 480, 2), o.field_font, kTagSpecial,
                     u16_payload({kSpecialPageNumber}));
    }
    write_line(out, o.field_font, 0);
    return out;
}

bool write_report_definition(const std::string& path, const std::vector<BoundColumn>& all,
                             const std::vector<BoundColumn>* printed,
                             const DefinitionOptions& options, std::string* error) {
    OutputFile f;
    if (!f.open(path, error)) return false;
    // A failed write returns before commit is reached, and the message is fetched from the file
    // object because write itself takes no error argument.
    if (!f.write(report_definition_bytes(all, printed, options))) {
        if (error) *error = f.error();
        return false;
    }
    return f.commit(error);
}

// ---- reading ------------------------------------------------------------------

namespace {

// Carries the error target through both parsing levels. It holds the bytes by reference, so they
// must outlive it.
struct reader {
    const std::string& b;
    std::string* error;
    // Returns false in every case so that a caller can report and leave in one statement; a null
    // error just drops the message.
    bool fail(const char* what, size_t at) {
        if (error) {
            *error = what;
            *error += " at offset ";
            *error += std::to_string(at);
            *error += ".";
        }
        return false;
    }
};

// Ends at the first zero or at the payload's end, so a text without a terminator is accepted and
// an empty payload gives an empty text.
std::string text_of(const std::string& p) { return std::string(p.data(), strnlen(p.data(), p.size())); }

// Walks the sub-records inside the data record. base is the file offset of p's first byte, added
// to each position so that messages give offsets in the file. Fields are appended to out as they
// are met, so a failure can leave some of them there.
bool read_data(reader& rd, const std::string& p, size_t base, ReportDefinition* out) {
    size_t at = 0;
    // -1 means that no count has been seen, in which case the end record skips the comparison.
    int declared = -1;
    while (true) {
        // at does not pass p.size(), so the subtraction cannot wrap. Running out of bytes is an
        // error even on a record boundary, because only the end record finishes the loop
        // successfully.
        if (p.size() - at < 4) return rd.fail("The data definition is truncated", base + at);
        uint16_t tag = get16(p, at), len = get16(p, at + 2);
        if (p.size() - at - 4 < len) return rd.fail("A data record runs past its end", base + at);
        std::string q = p.substr(at + 4, len);
        size_t here = at;
        at += 4 + size_t(len);
        switch (tag) {
        case kSubEnd:
            if (len != 0) return rd.fail("The data definition's end record is damaged", base + here);
            if (declared >= 0 && size_t(declared) != out->fields.size())
                return rd.fail("The data definition's field count does not match its fields", base + here);
            if (at != p.size()) return rd.fail("Bytes follow the data definition's end", base + at);
            return true;
        case kSubDriver: out->driver = text_of(q); break;
        case kSubSourceKind: out->source_kind = text_of(q); break;
        case kSubTable: out->table = text_of(q); break;
        case kSubFieldCount:
            if (len != 2) return rd.fail("A field count is damaged", base + here);
            declared = get16(q, 0);
            break;
        case kSubFieldName: {
            ReportFieldDef f;
            f.name = text_of(q);
            out->fields.push_back(f);
            break;
        }
        // Needs a name record before it, since the values go to the last field opened.
        case kSubFieldType:
            if (len != 18 || out->fields.empty())
                return rd.fail("A field type record is damaged", base + here);
            for (int i = 0; i < 9; ++i) out->fields.back().values[i] = get16(q, size_t(2 * i));
            break;
        default: break;
        }
    }
}

}  // namespace

// Clears *out, then fills it in one pass over the records while checking their order and counts.
// After a failure *out holds whatever was read up to that point, so callers should use it only on
// true.
bool read_report_definition(const std::string& b, ReportDefinition* out, std::string* error) {
    *out = ReportDefinition{};
    reader rd{b, error};
    size_t at = 0;
    bool header = false, data = false;
    // Points at the last object of the current line, inside that line's vector. It is taken again
    // after each object is added and set to null when a line or section starts, so it does not
    // outlive a move of the elements.
    ReportObject* object = nullptr;
    // True between an object record and its first font record; it decides whether a font goes to
    // the object or to the line.
    bool object_font = false;
    // Compares the declared line count of the last section with the lines collected. It can run
    // only once the section is complete: at the next section record or at the end of the file.
    auto finish_section = [&](size_t where) {
        if (out->sections.empty()) return true;
        const ReportSection& s = out->sections.back();
        if (size_t(s.values[0]) != s.lines.size())
            return rd.fail("A section's line count does not match its lines", where);
        return true;
    };
    std::vector<uint16_t> expected;  // objects declared per line of the current section
    // Catches a line with too few objects; too many are refused as they arrive. expected grows and
    // is cleared together with the section's lines, so back() exists whenever there is a line.
    auto finish_line = [&](size_t where) {
        if (out->sections.empty() || out->sections.back().lines.empty()) return true;
        if (expected.back() != out->sections.back().lines.back().objects.size())
            return rd.fail("A line's object count does not match its objects", where);
        return true;
    };
    while (at < b.size()) {
        if (b.size() - at < 4) return rd.fail("The file ends inside a record", at);
        uint16_t tag = get16(b, at), len = get16(b, at + 2);
        // Subtracting from what is left, after the test for four bytes, keeps the comparison free
        // of wrap-around.
        if (b.size() - at - 4 < len) return rd.fail("A record runs past the end of the file", at);
        std::string p = b.substr(at + 4, len);
        size_t here = at;
        at += 4 + size_t(len);
        if (!header && tag != kTagHeader) return rd.fail("The file does not begin with a report header", here);
        switch (tag) {
        case kTagHeader:
            if (header || len != 18) return rd.fail("The report header is damaged", here);
            header = true;
            break;
        case kTagData:
            if (data) return rd.fail("A second data definition", here);
            // The payload starts four bytes past the record's own offset, hence here + 4.
            if (!read_data(rd, p, here + 4, out)) return false;
            data = true;
            break;
        case kTagSection: {
            if (len != 18) return rd.fail("A section record is damaged", here);
            // Both checks look at the last section, so they must run before the new one is pushed.
            if (!finish_line(here) || !finish_section(here)) return false;
            ReportSection s;
            for (int i = 0; i < 9; ++i) s.values[i] = int16_t(get16(p, size_t(2 * i)));
            s.code = s.values[1];
            // Read as signed, a count of 0xFFFF is -1. Refusing it here keeps finish_section from
            // converting a negative number to size_t.
            if (s.values[0] < 0) return rd.fail("A section record is damaged", here);
            out->sections.push_back(std::move(s));
            expected.clear();
            object = nullptr;
            break;
        }
        case kTagLine:
            if (len != 4 || out->sections.empty()) return rd.fail("A line record is out of place", here);
            if (!finish_line(here)) return false;
            out->sections.back().lines.emplace_back();
            expected.push_back(get16(p, 2));
            object = nullptr;
            break;
        case kTagFont:
            if (len != kFontRecordSize) return rd.fail("A font record is damaged", here);
            // The first font after an object is the object's. A further one before the next object
            // falls to the current line and replaces the line's font.
            if (object && object_font) {
                object->font = font_from(p);
                object_font = false;
            } else if (!out->sections.empty() && !out->sections.back().lines.empty()) {
                out->sections.back().lines.back().font = font_from(p);
            } else {
                return rd.fail("A font record is out of place", here);
            }
            break;
        case kTagObject: {
            if (len != kObjectRecordSize || out->sections.empty() || out->sections.back().lines.empty())
                return rd.fail("An object record is out of place", here);
            auto& objs = out->sections.back().lines.back().objects;
            // Refuses the surplus object at its own offset, before it is stored.
            if (objs.size() >= expected.back())
                return rd.fail("A line's object count does not match its objects", here);
            objs.emplace_back();
            // Adding an element may move the earlier ones, so the pointer is taken from the vector
            // anew.
            object = &objs.back();
            object->record = p;
            object->left = int16_t(get16(p, 0));
            object->width = int16_t(get16(p, 2));
            object->alignment = int16_t(get16(p, 8));
            object_font = true;
            break;
        }
        case kTagText:
        case kTagFieldRef:
        case kTagSpecial:
            // Requires an object whose kind is still kNone, so a second content record for the
            // same object is refused.
            if (!object || object->kind != ReportObject::kNone)
                return rd.fail("An object's content is out of place", here);
            if (tag == kTagText) {
                object->kind = ReportObject::kText;
                object->text = text_of(p);
            } else if (tag == kTagFieldRef) {
                object->kind = ReportObject::kField;
                object->field = text_of(p);
            } else {
                if (len != 2) return rd.fail("A special field record is damaged", here);
                object->kind = ReportObject::kSpecial;
                object->special = int16_t(get16(p, 0));
            }
            break;
        default:  // 0x1007, 0x1009, 0x100B, 0x100F and tags of later versions
            break;
        }
    }
    // Only empty input gets this far without a header, since a first record with any other tag has
    // already been refused.
    if (!header) return rd.fail("The file is empty", 0);
    // The last line and section have no later record to trigger their checks, so they are made
    // here.
    if (!finish_line(at) || !finish_section(at)) return false;
    for (const ReportSection& s : out->sections)
        for (const ReportLine& l : s.lines)
            for (const ReportObject& o : l.objects)
                if (o.kind == ReportObject::kNone) return rd.fail("An object has no content", at);
    return true;
}

bool load_report_definition(const std::string& path, ReportDefinition* out, std::string* error) {
    file_status st;
    auto f = engine_file_system().open(path.c_str(), HOST_GENERIC_READ, HOST_SHARE_READ,
                                       HOST_OPEN_EXISTING, HOST_ATTR_NORMAL, &st);
    if (!f) {
        if (error) {
            *error = "Cannot open the report file ";
            *error += path;
            *error += ".";
        }
        return false;
    }
    uint64_t size = 0;
    std::string bytes;
    // The limit is 64 MiB, 67108864 bytes, which also lets the size pass through the 32-bit read
    // length below without loss.
    bool ok = f->size(&size).ok() && size <= (64u << 20);
    if (ok) {
        bytes.resize(size_t(size));
        uint32_t done = 0;
        // A short read counts as a failure. An empty file skips the read and goes on to the
        // parser, which reports it as empty.
        ok = size == 0 || (f->read_at(0, bytes.data(), uint32_t(size), &done).ok() && done == size);
    }
    (void)f->close();
    if (!ok) {
        if (error) {
            *error = "Cannot read the report file ";
            *error += path;
            *error += ".";
        }
        return false;
    }
    return read_report_definition(bytes, out, error);
}

}  // namespace zvk::prneng
