// Report definition files: the bytes the writer makes for a data-bound
// report, the reader's view of them, and the reader on damaged files.
#include "prneng_fixture.h"

#include "controls/report/engine/out_file.h"

#include <random>

using namespace prneng_test;

namespace {

// The digits must come in unbroken pairs, because each step takes two characters and moves on by
// two. Spaces are skipped only between pairs, so callers may group the bytes as they like.
std::string hex_bytes(const char* hex) {
    std::string out;
    for (const char* p = hex; *p;) {
        if (*p == ' ') {
            ++p;
            continue;
        }
        out += char(std::stoi(std::string(p, 2), nullptr, 16));
        p += 2;
    }
    return out;
}

// The low byte comes first: D0 07 reads as 0x07D0 = 2000. The casts to uint8_t keep bytes from
// 0x80 up from being sign-extended into the high half. Reading byte by byte also allows odd
// offsets, such as 23 in the number format test.
uint16_t u16(const std::string& s, size_t at) { return uint16_t(uint8_t(s[at]) | uint8_t(s[at + 1]) << 8); }

// Sets just the four values the tests vary. The others keep the defaults of BoundColumn, and a
// test that needs more, such as alignment or a format, sets it on the returned copy.
BoundColumn column(const std::string& name, uint16_t type, uint16_t size, uint16_t width) {
    BoundColumn c;
    c.name = name;
    c.value_type = type;
    c.data_size = size;
    c.display_width = width;
    return c;
}

// EXPECT is used because the fatal ASSERT macros need a function returning void. After a failed
// read the caller therefore goes on with whatever d holds.
ReportDefinition read(const std::string& bytes) {
    ReportDefinition d;
    std::string why;
    EXPECT_TRUE(read_report_definition(bytes, &d, &why)) << why;
    return d;
}

// Finds the first section with this code: 2000 is the page header, 4000 the details and 7000 the
// page footer. The result refers into d, so d must be kept in a variable that outlives it.
const ReportSection& section(const ReportDefinition& d, int16_t code) {
    for (const ReportSection& s : d.sections)
        if (s.code == code) return s;
    // Static, so that the reference returned for a missing section stays valid after the call. The
    // test is already marked as failed by then.
    static ReportSection none;
    ADD_FAILURE() << "no section " << code;
    return none;
}

}  // namespace

TEST(PrnengReportFile, TheDataDefinitionHasItsBytes) {
    // One text column, no selection (null) and default options: the smallest definition used here.
    // Just the start of the output is compared, up to the first section record.
    std::string bytes = report_definition_bytes({column("A", kValueText, 5, 5)}, nullptr, {});
    const std::string golden = hex_bytes(
        "0010 1200 0100 0000 0001 0000 0000 0300 0000 0000 0000"
        "0F10 0100 00  0F10 0100 00"
        "0110 8100"
        "0020 0700 00 00 01 00 00 00 47"
        "0320 0400 0100 0000"
        "0620 0900 7A766B706462 6E6400"
        "0420 0C00 4F4C4520436F6E74726F6C00"
        "0520 0100 00"
        "1120 0E00 426F756E6420436F6E74726F6C00"
        "1220 0400 0100 0000"
        "0720 0200 0100"
        "0820 0200 4100"
        "0920 1200 0B00 0600 0100 0000 0100 0B00 0000 0500 0000"
        "0A20 0200 0000"
        "0D20 0200 0000"
        "0000 0000"
        "0B10 0200 0000");
    // This must be fatal: with fewer bytes than golden, the substr at golden.size() below would
    // throw instead of reporting a plain failure.
    ASSERT_GE(bytes.size(), golden.size());
    EXPECT_EQ(bytes.substr(0, golden.size()), golden);
    // The page header follows: five values of its section record.
    EXPECT_EQ(hex_bytes("0210 1200 0400 D007 0100 0100 0000 0100 0000 0000 0000"),
              bytes.substr(golden.size(), 22));
}

// A whole definition, byte for byte: two columns (a text five characters
// wide, a number eight wide), a heading and page numbers.  The page header
// has five lines (empty, heading in the title font, print date at 240,
// empty, the column headings), the details one, the page footer three
// (empty, page number at 5520, empty); the columns stand at 240 and
// 240 + 575 + 120 twips.
TEST(PrnengReportFile, AWholeDefinitionHasItsBytes) {
    // Gives the 43 bytes of a font as hex: 32 for the face, four 16-bit values, one byte of flags
    // and a 16-bit weight. 32 + 8 + 1 + 2 = 43 = 0x2B, the length written before each font in the
    // golden text.
    auto font_hex = [](const std::string& face, int family, int pitch, int size, int flags, int weight) {
        std::string h;
        // The mask keeps a negative char to two digits, so the text and its terminator always fit
        // in t.
        auto byte = [&h](int b) {
            char t[4];
            std::snprintf(t, sizeof t, "%02X", b & 0xFF);
            h += t;
        };
        // The face is padded with zero bytes to 32, and a longer one would be cut there.
        for (size_t i = 0; i < 32; ++i) byte(i < face.size() ? face[i] : 0);
        // Each value goes out low byte first. The third is zero in all the fonts of this test.
        for (int v : {family, pitch, 0, size}) {
            byte(v);
            byte(v >> 8);
        }
        byte(flags);
        byte(weight);
        byte(weight >> 8);
        return h;
    };
    const std::string field_font = font_hex("Times New Roman", 16, 2, 10, 0, 400);
    // Differs from the field font in the flags alone; the value 2 is the underline that the column
    // headings carry.
    const std::string heading_font = font_hex("Times New Roman", 16, 2, 10, 2, 400);
    const std::string title_font = font_hex("Arial", 0, 2, 12, 0, 700);
    // The second column differs from the first in type, size, width and alignment, so that values
    // taken from the wrong column show up in the bytes.
    BoundColumn number = column("N", kValueNumber, 8, 8);
    number.alignment = 3;
    DefinitionOptions o;
    o.heading = "H";
    o.footer = true;
    const std::string bytes = report_definition_bytes({column("A", kValueText, 5, 5), number}, nullptr, o);
    // The empty std::string makes every + a string concatenation, as two literals cannot be added.
    // Positions and widths stand low byte first: 3F02 is 575 = 5 * 115, A703 is 935 = 240 + 575 +
    // 120, and 9803 is 920 = 8 * 115.
    const std::string golden_hex = std::string("")
        + "0010 1200 010000000001000000000300000000000000"
        + "0F10 0100 00"
        + "0F10 0100 00"
        + "0110 9D00"
        + "0020 0700 00000100000047"
        + "0320 0400 01000000"
        + "0620 0900 7A766B7064626E6400"
        + "0420 0C00 4F4C4520436F6E74726F6C00"
        + "0520 0100 00"
        + "1120 0E00 426F756E6420436F6E74726F6C00"
        + "1220 0400 01000000"
        + "0720 0200 0200"
        + "0820 0200 4100"
        + "0920 1200 0B0006000100000001000B00000005000000"
        + "0820 0200 4E00"
        + "0920 1200 060008000100000001000600010008000000"
        + "0A20 0200 0000"
        + "0D20 0200 0000"
        + "0000 0000"
        + "0B10 0200 0000"
        + "0210 1200 0500D0070100010000000100000000000000"
        + "0310 0400 01000000"
        + "0910 0000"
        + "0A10 2B00 " + field_font
        + "0310 0400 01000100"
        + "0910 0000"
        + "0A10 2B00 " + title_font
        + "0610 5000 0000581B00000000000000000000010000000100000000000000000000010000002C2E2400000000000000000000000000002F00000000002F0000000000010000000000010000000100010000000000"
        + "0A10 2B00 " + title_font
        + "0710 0600 000000000000"
        + "1810 0200 4800"
        + "0310 0400 01000100"
        + "0910 0000"
        + "0A10 2B00 " + field_font
        + "0610 5000 F000D00700000000000000000000010000000100000000000000000000010000002C2E2400000000000002000000030001002000000000002C2000000000010000000000010000000100010000000000"
        + "0A10 2B00 " + field_font
        + "0710 0600 000000000000"
        + "1410 0200 0000"
        + "0310 0400 01000000"
        + "0910 0000"
        + "0A10 2B00 " + field_font
        + "0310 0400 01000200"
        + "0910 0000"
        + "0A10 2B00 " + heading_font
        + "0610 5000 F0003F0200000000010000000000010000000100000000000000000000010000002C2E2400000000000000000000000000002F00000000002F0000000000010000000000010000000100010002000000"
        + "0A10 2B00 " + heading_font
        + "0710 0600 000000000000"
        + "1810 0200 4100"
        + "0610 5000 A703980300000000010000000000010000000100000000000000000000010000002C2E2400000000000000000000000000002F00000000002F0000000000010000000000010000000100010002000000"
        + "0A10 2B00 " + heading_font
        + "0710 0600 000000000000"
        + "1810 0200 4E00"
        + "0210 1200 0100A00F0100000000000000000000000000"
        + "0310 0400 01000200"
        + "0910 0000"
        + "0A10 2B00 " + field_font
        + "0610 5000 F0003F0200000000000000000000010000000100000000000000000000010000002C2E2400000000000000000000000000002F00000000002F0000000000010000000000010000000100010001000000"
        + "0A10 2B00 " + field_font
        + "0710 0600 000000000000"
        + "0810 1000 426F756E6420436F6E74726F6C2E4100"
        + "0610 5000 A703980300000000030001000000010001000100000000000000000000010000002C2E2400000000000000000000000000002F00000000002F0000000000010000000000010000000100010000000000"
        + "0A10 2B00 " + field_font
        + "0710 0600 000000000000"
        + "0810 1000 426F756E6420436F6E74726F6C2E4E00"
        + "0210 1200 0300581B0100000001000100000000000100"
        + "0310 0400 01000000"
        + "0910 0000"
        + "0A10 2B00 " + field_font
        + "0310 0400 01000100"
        + "0910 0000"
        + "0A10 2B00 " + field_font
        + "0610 5000 9015E00100000000020001000000010000000100000000000000000000010000002C2E2400000000000000000000000000002F00000000002F0000000000010000000000010000000100010000000000"
        + "0A10 2B00 " + field_font
        + "0710 0600 000000000000"
        + "1410 0200 0500"
        + "0310 0400 01000000"
        + "0910 0000"
        + "0A10 2B00 " + field_font;
    const std::string golden = hex_bytes(golden_hex.c_str());
    // Not fatal, so that with a wrong size the loop still runs and tells where the bytes part. The
    // loop stops at the shorter of the two strings.
    EXPECT_EQ(bytes.size(), golden.size());
    for (size_t i = 0; i < std::min(bytes.size(), golden.size()); ++i)
        if (bytes[i] != golden[i]) {
            // Only the first difference is reported, since one byte too many or too few shifts
            // everything after it.
            ADD_FAILURE() << "first difference at byte " << i;
            break;
        }
}

TEST(PrnengReportFile, ValueSizesFollowTheTypes) {
    // A data size of 9 differs from every fixed answer, so a fixed-size type that used it would
    // fail. Types 10 and 14 take the data size as it is (9 and 300), and type 11 adds one, 20
    // giving 21.
    struct {
        uint16_t type, data_size, value_size;
    } cases[] = {{0, 9, 1}, {1, 9, 1}, {2, 9, 2}, {3, 9, 2}, {8, 9, 2}, {6, 9, 8}, {7, 9, 8},
                 {10, 9, 9}, {14, 300, 300}, {11, 20, 21}, {4, 9, 4}, {9, 9, 4}, {12, 9, 4}, {13, 9, 4}};
    for (auto& c : cases) EXPECT_EQ(bound_value_size(c.type, c.data_size), c.value_size) << c.type;
}

TEST(PrnengReportFile, HeaderAndFooterLinesFollowTheHeadingAndFooter) {
    std::vector<BoundColumn> cols = {column("Name", kValueText, 20, 12), column("Sum", kValueNumber, 8, 10)};
    {
        // With default options the page header and the page footer each have one line less than
        // with a heading and a footer: 4 instead of 5, and 2 instead of 3.
        ReportDefinition d = read(report_definition_bytes(cols, nullptr, {}));
        EXPECT_EQ(section(d, 2000).lines.size(), 4u);
        EXPECT_EQ(section(d, 7000).lines.size(), 2u);
        EXPECT_EQ(section(d, 4000).lines.size(), 1u);
    }
    DefinitionOptions o;
    o.heading = "Sales";
    o.footer = true;
    ReportDefinition d = read(report_definition_bytes(cols, nullptr, o));
    ASSERT_EQ(d.driver, kBoundDriver);
    EXPECT_EQ(d.source_kind, "OLE Control");
    EXPECT_EQ(d.table, "Bound Control");
    // Fatal, because the next check indexes the second field.
    ASSERT_EQ(d.fields.size(), 2u);
    EXPECT_EQ(d.fields[1].values[6], 1);  // the column's index
    const ReportSection& head = section(d, 2000);
    ASSERT_EQ(head.lines.size(), 5u);
    // at() throws on a line without objects, which the test framework reports as a failure;
    // operator[] would read past the end.
    const ReportObject& title = head.lines[1].objects.at(0);
    EXPECT_EQ(title.text, "Sales");
    // Here 7000 is a width in twips and has nothing to do with the section code of the same value.
    EXPECT_EQ(title.width, 7000);
    EXPECT_EQ(title.font.face, "Arial");
    EXPECT_EQ(title.font.weight, 700);
    const ReportObject& when = head.lines[2].objects.at(0);
    EXPECT_EQ(when.kind, ReportObject::kSpecial);
    EXPECT_EQ(when.special, kSpecialPrintDate);
    EXPECT_EQ(when.left, 240);
    EXPECT_EQ(when.width, 2000);
    // Pairs of an offset in the raw object record and the 16-bit value expected there. They cover
    // the parts of the print date that are checked through the record itself.
    for (auto [at, v] : std::vector<std::pair<size_t, uint16_t>>{{10, 0}, {42, 2}, {46, 3}, {48, 1}})
        EXPECT_EQ(u16(when.record, at), v) << at;
    // The explicit length keeps the zero byte in the expected string. Built from the literal
    // alone, it would end before the zero and never equal two bytes.
    EXPECT_EQ(when.record.substr(50, 2), std::string(" \0", 2));
    EXPECT_EQ(when.record.substr(56, 3), std::string(", \0", 3));
    const ReportLine& headings = head.lines[4];
    ASSERT_EQ(headings.objects.size(), 2u);
    EXPECT_EQ(headings.objects[0].text, "Name");
    // The second column starts after the left margin, the twelve characters of the first at 115
    // twips each and a gap of 120: 240 + 1380 + 120 = 1740.
    EXPECT_EQ(headings.objects[1].left, 240 + 12 * 115 + 120);
    EXPECT_EQ(headings.font.flags & 2, 2);  // underlined
    const ReportLine& detail = section(d, 4000).lines.at(0);
    ASSERT_EQ(detail.objects.size(), 2u);
    EXPECT_EQ(detail.objects[1].field, "Bound Control.Sum");
    EXPECT_EQ(u16(detail.objects[1].record, 16), 1);  // a number
    EXPECT_EQ(u16(detail.objects[0].record, 76), 1);  // a text
    const ReportSection& foot = section(d, 7000);
    // The first value of a section is its number of lines, which the reader holds against the
    // lines that follow.
    EXPECT_EQ(foot.values[0], 3);
    const ReportObject& page = foot.lines.at(1).objects.at(0);
    EXPECT_EQ(page.special, kSpecialPageNumber);
    // The same place as in the whole definition above, although the columns there are narrower:
    // the page number does not move with the columns.
    EXPECT_EQ(page.left, 5520);
    EXPECT_EQ(page.width, 480);
    EXPECT_EQ(page.alignment, 2);
}

TEST(PrnengReportFile, ColumnsStopBeforeTheyPassTheWidth) {
    std::vector<BoundColumn> cols;
    // Each column takes 10 * 115 + 120 = 1270 twips. The fifteenth ends at 240 + 14 * 1270 + 1150
    // = 19170 and still fits; the sixteenth would end at 20440 and is dropped with all after it.
    for (int i = 0; i < 30; ++i) cols.push_back(column(cat("C", i), kValueText, 10, 10));
    ReportDefinition d = read(report_definition_bytes(cols, nullptr, {}));
    EXPECT_EQ(d.fields.size(), 30u);  // every column is described
    EXPECT_EQ(section(d, 4000).lines[0].objects.size(), 15u);
    EXPECT_EQ(section(d, 2000).lines.back().objects.size(), 15u);
    // A selection prints only its columns, and columns that cannot print are left out.
    std::vector<BoundColumn> chosen = {cols[3], cols[1]};
    // The vector holds copies, so this leaves cols[1] printable. Only C3 remains to be printed,
    // from the front of the selection.
    chosen[1].printable = false;
    ReportDefinition s = read(report_definition_bytes(cols, &chosen, {}));
    ASSERT_EQ(section(s, 4000).lines[0].objects.size(), 1u);
    EXPECT_EQ(section(s, 4000).lines[0].objects[0].field, "Bound Control.C3");
}

TEST(PrnengReportFile, GridNumberFormatsSetDecimalsAndSeparators) {
    // The numbers in the member names are byte offsets in the record of the details object. The
    // one at 20 holds the decimals: "#.0000" gives 4 and "#,###.000" gives 3, while "0.00" gives
    // the same five values as "#".
    struct {
        const char* format;
        uint16_t at10, at14, at16, at20, at23;
    } cases[] = {
        {"Currency", 0, 3, 1, 2, 2}, {"Fixed", 0, 1, 0, 2, 0}, {"Standard", 0, 1, 1, 2, 0},
        {"#.0000", 0, 1, 1, 4, 0},   {"#,###.000", 0, 1, 1, 3, 0}, {"0.00", 1, 1, 1, 0, 0},
        // No zeros: whole numbers (a grid column of large M integers).
        {"#.", 0, 1, 1, 0, 0},       {"#", 1, 1, 1, 0, 0},
    };
    for (auto& c : cases) {
        BoundColumn col = column("N", kValueNumber, 8, 10);
        col.has_format = true;
        col.format.number_format = c.format;
        col.format.wrap_text = 1;
        // The grid's alignment numbers are not those of the report: 1 here comes out as 3 on the
        // heading object, as checked at the end of the loop.
        col.format.head_alignment = 1;
        ReportDefinition d = read(report_definition_bytes({col}, nullptr, {}));
        const std::string& r = section(d, 4000).lines[0].objects.at(0).record;
        EXPECT_EQ(u16(r, 10), c.at10) << c.format;
        EXPECT_EQ(u16(r, 14), c.at14) << c.format;
        EXPECT_EQ(u16(r, 16), c.at16) << c.format;
        EXPECT_EQ(u16(r, 20), c.at20) << c.format;
        EXPECT_EQ(u16(r, 23), c.at23) << c.format;
        EXPECT_EQ(u16(r, 76), 2) << c.format;  // wrapped
        EXPECT_EQ(section(d, 2000).lines.back().objects.at(0).alignment, 3);
    }
}

TEST(PrnengReportFile, DamagedFilesAreRefusedWithWhereAndWhat) {
    std::vector<BoundColumn> cols = {column("Name", kValueText, 20, 12)};
    DefinitionOptions o;
    o.heading = "H";
    o.footer = true;
    const std::string good = report_definition_bytes(cols, nullptr, o);
    // Overwrites bytes in a copy without changing its length, so all other offsets stay right and
    // each case has a single fault.
    auto with = [&](size_t at, std::string bytes) {
        std::string b = good;
        b.replace(at, bytes.size(), bytes);
        return b;
    };
    // Both searches stop at the first match: the page header section, which claims five lines, and
    // its first line, which has no objects.
    size_t section_at = good.find(hex_bytes("0210 1200"));
    size_t line_at = good.find(hex_bytes("0310 0400"));
    // The good file ends with a font record of 4 + 43 = 47 bytes, behind a four-byte record with
    // no body. Cutting 3 bytes lands inside the font, cutting 47 + 2 in the middle of the head
    // before it. Dropping the first 22 bytes removes the whole header record, 4 + 18. The two
    // count cases claim one line, or one object, more than follows.
    struct {
        const char* what;
        // A std::string rather than a literal pointer, because the bytes contain zeros.
        std::string bytes;
        const char* error;
    } cases[] = {
        {"empty", "", "empty"},
        {"no header", good.substr(22), "does not begin"},
        {"header of another length", with(2, hex_bytes("1100")), "header is damaged"},
        {"cut inside a record", good.substr(0, good.size() - 3), "past the end"},
        {"cut inside a record head", good.substr(0, good.size() - 47 - 2), "ends inside"},
        {"a section with a line less", with(section_at + 4, hex_bytes("0600")), "line count"},
        {"a line with an object more", with(line_at + 6, hex_bytes("0100")), "object count"},
        {"a length past the end", with(good.size() - 47, hex_bytes("0A10 FFFF")), "past the end"},
    };
    for (auto& c : cases) {
        ReportDefinition d;
        std::string why;
        EXPECT_FALSE(read_report_definition(c.bytes, &d, &why)) << c.what;
        EXPECT_NE(why.find(c.error), std::string::npos) << c.what << ": " << why;
        // Every refusal must name the place, even for an empty file. A file that cannot be opened,
        // below, is checked only for its own message.
        EXPECT_NE(why.find("offset"), std::string::npos) << c.what;
    }
    ReportDefinition d;
    std::string why;
    EXPECT_FALSE(load_report_definition("/nonexistent/report.rpt", &d, &why));
    EXPECT_NE(why.find("Cannot open"), std::string::npos);
}

// Every prefix and thousands of random damages of a good file: the reader
// answers each without a crash and, when it accepts one, hands out parts
// that hold together.
TEST(PrnengReportFile, ReaderFuzz) {
    std::vector<BoundColumn> cols = {column("Name", kValueText, 20, 12), column("N", kValueNumber, 8, 10),
                                     column("L", kValueLongText, 4, 50)};
    DefinitionOptions o;
    o.heading = "Fuzz";
    o.footer = true;
    const std::string good = report_definition_bytes(cols, nullptr, o);
    // The answers are not checked here, only that the reader returns for every cut, beginning with
    // the empty string.
    for (size_t n = 0; n < good.size(); ++n) {
        ReportDefinition d;
        std::string why;
        read_report_definition(good.substr(0, n), &d, &why);
    }
    // The fixed seed gives the same damages in every run, so a failure can be repeated.
    std::mt19937 rng(51);
    int accepted = 0;
    for (int i = 0; i < 20000; ++i) {
        std::string b = good;
        int edits = 1 + int(rng() % 4);
        for (int e = 0; e < edits; ++e) {
            // Needs a string that is not empty, as the remainder by zero is undefined; the break
            // after the switch sees to that.
            size_t at = rng() % b.size();
            switch (rng() % 4) {
            case 0: b[at] = char(rng()); break;
            case 1: b[at] = char(b[at] ^ (1 << (rng() % 8))); break;
            case 2: b.insert(at, 1, char(rng())); break;
            // Erases one to eight bytes; near the end, erase stops at the last byte.
            default: b.erase(at, 1 + rng() % 8); break;
            }
            if (b.empty()) break;
        }
        ReportDefinition d;
        std::string why;
        if (read_report_definition(b, &d, &why)) {
            ++accepted;
            for (const ReportSection& s : d.sections) {
                // An accepted file must keep the promises that users of the definition index by:
                // the stored line count matches the lines, and every object record has its full
                // size.
                ASSERT_EQ(size_t(s.values[0]), s.lines.size());
                for (const ReportLine& l : s.lines)
                    for (const ReportObject& ob : l.objects) ASSERT_EQ(ob.record.size(), kObjectRecordSize);
            }
        } else {
            ASSERT_FALSE(why.empty());
        }
    }
    // Without this the checks on accepted files could pass by never having run.
    EXPECT_GT(accepted, 0);  // damage to texts and values alone still reads
}

TEST(PrnengReportFile, WritingLeavesNoPartOfAFileThatFailed) {
    ScratchDir dir;
    std::vector<BoundColumn> cols = {column("Name", kValueText, 20, 12)};
    std::string path = dir.file("r.rpt");
    std::string why;
    ASSERT_TRUE(write_report_definition(path, cols, nullptr, {}, &why)) << why;
    EXPECT_EQ(read_file(path), report_definition_bytes(cols, nullptr, {}));
    // The folder holds the report alone, so a successful write leaves no working file beside it
    // either.
    EXPECT_EQ(dir.names(), std::vector<std::string>{"r.rpt"});

    // A disk that fills: the old file stays as it was and nothing else is left.
    zvk::FaultFileSystem faults(zvk::host_file_system());
    // The engine now works through a local object, so it must be set back before faults goes out
    // of scope.
    set_engine_file_system(&faults);
    faults.arm(zvk::file_call::write, 1, ENOSPC, true);
    DefinitionOptions o;
    // Makes the new contents differ from the old, so the comparison below can tell whether the old
    // file was touched.
    o.heading = "new";
    // Must not be an ASSERT: that would return at once and leave the engine pointing at the
    // destroyed faults object for later tests.
    EXPECT_FALSE(write_report_definition(path, cols, nullptr, o, &why));
    set_engine_file_system(nullptr);
    EXPECT_NE(why.find("No space"), std::string::npos) << why;
    EXPECT_EQ(read_file(path), report_definition_bytes(cols, nullptr, {}));
    EXPECT_EQ(dir.names(), std::vector<std::string>{"r.rpt"});
    // With the normal file system back in place, a folder that does not exist is also a failed
    // write that returns false.
    EXPECT_FALSE(write_report_definition(dir.file("no/such/folder.rpt"), cols, nullptr, {}, &why));
}
