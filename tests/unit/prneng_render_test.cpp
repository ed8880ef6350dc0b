// Running reports: rows from the bound-data link rendered to separated
// values, fixed records, text, paginated text, HTML, PDF and the file
// printer; selection, sorting and groups; and the failures of a run.
#include "prneng_fixture.h"

#include "controls/report/engine/engine_state.h"
#include "controls/report/engine/formula.h"
#include "controls/report/engine/out_file.h"
#include "controls/report/engine/print_engine.h"

#include <cstdio>
#include <random>

using namespace prneng_test;

namespace {

// Turns a calendar date into the day serial that the date values carry. The whole part is the day
// and a fraction added to it is the time of day, as in day(2024, 3, 9) + 0.5 below, which the
// exports still print as 2024-03-09.
double day(int y, int m, int d) { return double(day_number(y, m, d) - 2415018); }

// The rows follow the order Name, Amount, When, Paid, and each brings an edge case: a date with a
// time part, a text holding the separator with an amount above a thousand and no date, and a text
// holding quotes with a negative amount. Expected texts in several tests depend on these exact
// values.
std::vector<std::vector<BoundValue>> sample_rows() {
    return {
        {text("Ann"), num(12.5), date(day(2024, 3, 9) + 0.5), flag(true)},
        {text("Bob, Jr."), num(1234.5), none(), flag(false)},
        {text("Cy \"Q\""), num(-3), date(day(2024, 4, 1)), flag(true)},
    };
}

// The output of a poppler tool on a file of the scratch folder (whose name
// holds no quote); pdftotext writes to its standard output.
std::string run(const char* tool, const std::string& file) {
    std::string cmd = tool;
    cmd += " '";
    cmd += file;
    cmd += "'";
    // Comparing the first nine characters lets a tool string with options, such as "pdftotext
    // -layout", match as well. The dash goes after the file name, where the tool expects its
    // output.
    if (std::strncmp(tool, "pdftotext", 9) == 0) cmd += " -";
    // Error output is dropped, so a tool that is missing gives an empty string here and the
    // caller's comparison fails.
    cmd += " 2>/dev/null";
    FILE* p = ::popen(cmd.c_str(), "r");
    if (!p) return "";
    std::string out;
    char b[4096];
    size_t n;
    while ((n = std::fread(b, 1, sizeof b, p)) > 0) out.append(b, n);
    ::pclose(p);
    return out;
}

int pdf_pages(const std::string& file) {
    std::string info = run("pdfinfo", file);
    size_t at = info.find("Pages:");
    // The 6 steps over "Pages:" itself, and atoi skips the blanks before the number. The -1 for a
    // missing line can't equal a real page count, so a file the tool could not read fails the
    // comparison.
    return at == std::string::npos ? -1 : std::atoi(info.c_str() + at + 6);
}

// A newline at the end of the text adds no empty last line, since getline stops at the end of
// input. "a\nb\n" gives two lines, and an empty text gives none.
std::vector<std::string> lines_of(const std::string& s) {
    std::vector<std::string> out;
    std::stringstream in(s);
    std::string l;
    while (std::getline(in, l)) out.push_back(l);
    return out;
}

// Each test gets an open engine and a scratch folder. The usual order is open(), then settings on
// the job, then export_to(), then JobStart() or start_and_read(), and the job's status or error
// code is read before JobClose().
class PrnengRender : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(EngineOpen()); }
    void TearDown() override {
        // The rows are registered under the fixture's address, so they are withdrawn under the
        // same key, while the engine is still open.
        GetCtrlEnvLink()->withdraw(this);
        EngineClose();
    }
    // A job on a report of the columns, whose rows the link offers.
    pe_job open(std::vector<FakeColumn> cols, std::vector<std::vector<BoundValue>> rows,
                const std::string& heading = "Sales", bool footer = true) {
        DefinitionOptions o;
        o.heading = heading;
        o.footer = footer;
        std::string why;
        EXPECT_TRUE(write_report_definition(dir.file("r.rpt"), described(cols), nullptr, o, &why)) << why;
        // The source copies the columns and takes over the rows. Tests that call open() in a loop
        // register again under the same key without a withdrawal, and expect the newest rows to be
        // the ones served.
        EXPECT_TRUE(GetCtrlEnvLink()->register_cursor(this, new FakeSource(cols, std::move(rows))));
        pe_job j = JobOpen(dir.file("r.rpt").c_str());
        EXPECT_NE(j, 0);
        // A fixed print date keeps the header line "December 15, 2024" the same whatever day the
        // tests run.
        EXPECT_TRUE(SetPrintDate(j, 2024, 12, 15));
        return j;
    }
    // Asks for an export to a disk file and returns what ExportTo says. Nothing is written yet, as
    // the run itself starts with JobStart, so a refused request and a failed run can be tested
    // apart.
    bool export_to(pe_job j, const char* format, uint32_t type, const void* options, const std::string& file) {
        // Both records live on this function's stack and are gone when it returns, so a later
        // JobStart can't rely on pointers to them.
        DiskOptions disk{kDiskOptionsSize, nullptr};
        disk.file_name = file.c_str();
        ExportOptions e{};
        e.size = kExportOptionsSize;
        // The copy has no length check, so the library names must fit the record's fixed arrays.
        std::strcpy(e.format_library, format);
        e.format_type = type;
        e.format_options = options;
        std::strcpy(e.destination_library, kDestDisk);
        e.destination_options = &disk;
        return ExportTo(j, &e);
    }
    std::string start_and_read(pe_job j, const std::string& file) {
        // This is an expectation and not an assertion because a function that returns a value
        // can't use ASSERT_TRUE. After a failed run the file is still read, and the caller's
        // comparison then fails too.
        EXPECT_TRUE(JobStart(j, 1)) << JobErrorCode(j);
        return read_file(file);
    }
    ScratchDir dir;
};

}  // namespace

TEST_F(PrnengRender, SeparatedValuesCarryHeadingsAndRows) {
    // With these options the texts are enclosed in single quotes and parted by semicolons. Double
    // quotes inside a text then need no doubling, as the last row of that case shows.
    CharSeparatedOptions quoted{kCharSeparatedOptionsSize, 0, 0, '\'', ";"};
    // The two ones ask for the report's own number and date formats. 1234.5 then becomes 1,234.50,
    // which holds the separator and so has to be quoted in the CSV.
    SeparatedOptions report_formats{kSeparatedOptionsSize, 1, 1};
    struct {
        const char* what;
        const char* format;
        uint32_t type;
        const void* options;
        const char* text;
    } cases[] = {
        {"CSV", kFormatSeparated, 0, nullptr,
         "Name,Amount,When,Paid\nAnn,12.5,2024-03-09,True\n\"Bob, Jr.\",1234.5,,False\n"
         "\"Cy \"\"Q\"\"\",-3,2024-04-01,True\n"},
        {"CSV in the report's formats", kFormatSeparated, 0, &report_formats,
         "Name,Amount,When,Paid\nAnn,12.50,03/09/2024,True\n\"Bob, Jr.\",\"1,234.50\",,False\n"
         "\"Cy \"\"Q\"\"\",-3.00,04/01/2024,True\n"},
        {"tab-separated", kFormatSeparated, 1, nullptr,
         "Name\tAmount\tWhen\tPaid\nAnn\t12.5\t2024-03-09\tTrue\nBob, Jr.\t1234.5\t\tFalse\n"
         "Cy \"Q\"\t-3\t2024-04-01\tTrue\n"},
        {"character-separated", kFormatSeparated, 2, &quoted,
         "'Name';'Amount';'When';'Paid'\n'Ann';'12.5';'2024-03-09';'True'\n'Bob, Jr.';'1234.5';'';'False'\n"
         "'Cy \"Q\"';'-3';'2024-04-01';'True'\n"},
        {"records", kFormatRecord, 0, nullptr,
         "Ann              12.5003/09/2024True  \nBob, Jr.      1,234.50          False \n"
         "Cy \"Q\"           -3.0004/01/2024True  \n"},
    };
    // Each case opens a job of its own but writes to the same out.txt, so a run must replace the
    // file left by the case before it.
    for (auto& c : cases) {
        pe_job j = open(sample_columns(), sample_rows());
        std::string file = dir.file("out.txt");
        ASSERT_TRUE(export_to(j, c.format, c.type, c.options, file)) << c.what;
        EXPECT_EQ(start_and_read(j, file), c.text) << c.what;
        // The counters start at 9, a value none of the checks below expects, so a field that
        // JobStatus leaves untouched shows up as a failure.
        JobInfo info{kJobInfoSize, 9, 9, 9, 9, 9, 9, {}};
        EXPECT_EQ(JobStatus(j, &info), kStatusCompleted);
        // The unary plus passes the value and not the member itself, so the macro need not bind a
        // reference to a field of the record.
        EXPECT_EQ(+info.records_read, 3u);
        EXPECT_EQ(+info.records_selected, 3u);
        EXPECT_EQ(+info.records_printed, 3u);
        EXPECT_EQ(+info.latest_page, 1);
        JobClose(j);
    }
    // The exact folder listing also proves that the runs left no temporary files behind.
    EXPECT_EQ(dir.names(), (std::vector<std::string>{"out.txt", "r.rpt"}));
}

TEST_F(PrnengRender, TextPlacesTheReportsLinesInColumns) {
    pe_job j = open(sample_columns(), sample_rows());
    std::string file = dir.file("out.txt");
    ASSERT_TRUE(export_to(j, kFormatText, 0, nullptr, file));
    std::vector<std::string> l = lines_of(start_and_read(j, file));
    // Five header lines, one line for each of the three rows, and three footer lines.
    ASSERT_EQ(l.size(), 5u + 3u + 3u);
    EXPECT_EQ(l[0], "");
    EXPECT_EQ(l[1], "Sales");
    EXPECT_EQ(l[2], "  December 15, 2024");
    EXPECT_EQ(l[4], "  Name         Amount     When       Paid");
    EXPECT_EQ(l[5], "  Ann               12.50 03/09/2024 True");
    EXPECT_EQ(l[6], "  Bob, Jr.       1,234.50            False");
    EXPECT_EQ(l[9], std::string(48, ' ') + " 1");
}

TEST_F(PrnengRender, PaginatedTextBreaksPagesWithNumbers) {
    std::vector<std::vector<BoundValue>> rows;
    for (int i = 0; i < 10; ++i) rows.push_back({text(cat("R", i)), num(i), none(), flag(i % 2)});
    pe_job j = open(sample_columns(), rows);
    std::string file = dir.file("out.txt");
    // The 12 is the number of lines on a page. With 8 of them taken by header and footer, ten rows
    // fill pages of 4, 4 and 2.
    PaginatedTextOptions p{kPaginatedTextOptionsSize, 12};
    ASSERT_TRUE(export_to(j, kFormatText, 2, &p, file));
    std::string t = start_and_read(j, file);
    std::vector<std::string> pages;
    size_t at = 0;
    while (true) {
        size_t ff = t.find('\f', at);
        // The text is split at the form feeds. For the last page substr gets npos and takes the
        // rest. A form feed after the last page would give a fourth, empty piece and fail the
        // count below.
        pages.push_back(t.substr(at, ff == std::string::npos ? ff : ff - at));
        if (ff == std::string::npos) break;
        at = ff + 1;
    }
    ASSERT_EQ(pages.size(), 3u);  // 5 header and 3 footer lines leave 4 rows a page
    for (size_t i = 0; i < pages.size(); ++i) {
        std::vector<std::string> l = lines_of(pages[i]);
        ASSERT_EQ(l.size(), 12u) << i;
        EXPECT_EQ(l[10], std::string(48, ' ') + cat(" ", i + 1)) << i;
        // The first row of page i is R0, R4 or R8, which shows that no row is lost or repeated at
        // a break. The substr skips the two blanks of the left margin.
        EXPECT_EQ(l[5].substr(2, 2), cat("R", i * 4)) << i;
    }
}

TEST_F(PrnengRender, HtmlIsATableOfTheRows) {
    pe_job j = open(sample_columns(), sample_rows());
    // The title set on the job goes into the title element with its angle brackets escaped, while
    // the h1 keeps the heading from the report definition.
    ASSERT_TRUE(SetReportTitle(j, "Q1 <sales>"));
    std::string file = dir.file("out.html");
    std::string other = dir.file("ignored.html");
    HtmlOptions h{kHtmlOptionsSize, nullptr, {}};
    h.file_name = file.c_str();
    ASSERT_TRUE(export_to(j, kFormatHtml, 0, &h, other));  // the HTML options' name wins
    std::string t = start_and_read(j, file);
    for (const char* want : {"<title>Q1 &lt;sales&gt;</title>", "<h1>Sales</h1>", "<p>December 15, 2024</p>",
                             "<thead><tr><th>Name</th><th>Amount</th><th>When</th><th>Paid</th></tr></thead>",
                             "<tr><td>Cy &quot;Q&quot;</td><td style=\"text-align:right\">-3.00</td>"
                             "<td>04/01/2024</td><td>True</td></tr>",
                             "</table>\n</body>\n</html>\n"})
        EXPECT_NE(t.find(want), std::string::npos) << want << "\n" << t;
    // The listing has no ignored.html, so the name given in the disk options was not even created
    // as an empty file.
    EXPECT_EQ(dir.names(), (std::vector<std::string>{"out.html", "r.rpt"}));
}

namespace {

std::vector<std::vector<BoundValue>> accented_rows() {
    return {
        {text("Zo\u00eb"), num(12.5), date(day(2024, 3, 9)), flag(true)},
        {text("Krak\u00f3w, \"PL\""), num(-3), none(), flag(false)},
    };
}

// The text comes back in a buffer that the caller must release with free. The length counts the
// closing null, hence n - 1, and a length of zero or less gives an empty text.
std::string error_text(pe_job job) {
    void* h = nullptr;
    int16_t n = 0;
    if (!JobErrorText(job, &h, &n)) return "";
    std::string t(static_cast<char*>(h), size_t(n > 0 ? n - 1 : 0));
    std::free(h);
    return t;
}

bool have_tool(const std::string& name) {
    // The shell's "command -v" exits with 0 when it finds the name, and its output is discarded so
    // that it doesn't mix with the test log.
    return std::system(("command -v " + name + " >/dev/null 2>&1").c_str()) == 0;
}

// What a shell command prints (its standard output and error).
std::string command_output(const std::string& cmd) {
    // Error output is joined to the result because the tests search it for converter warnings.
    FILE* p = ::popen((cmd + " 2>&1").c_str(), "r");
    if (!p) return "";
    std::string out;
    char b[4096];
    size_t n;
    while ((n = std::fread(b, 1, sizeof b, p)) > 0) out.append(b, n);
    ::pclose(p);
    return out;
}

}  // namespace

// The spreadsheet formats, each opened by a spreadsheet converter: the
// same cells, accented texts included, whatever the file's own encoding.
TEST_F(PrnengRender, SpreadsheetFilesOpenInAConverterWithTheirCells) {
    if (!have_tool("ssconvert")) GTEST_SKIP() << "ssconvert is not installed (scripts/setup-deps installs gnumeric)";
    const std::string want =
        "Name,Amount,When,Paid\nZo\u00eb,12.5,2024-03-09,True\n\"Krak\u00f3w, \"\"PL\"\"\",-3,,False\n";
    // The converter takes a DIF text that looks like a date or a truth value
    // as one.
    const std::string want_dif =
        "Name,Amount,When,Paid\nZo\u00eb,12.5,2024/03/09,TRUE\n\"Krak\u00f3w, \"\"PL\"\"\",-3,,FALSE\n";
    struct {
        const char* what;
        const char* format;
        uint32_t type;
        const char* ext;
    } cases[] = {{"DIF", kFormatDif, 0, "dif"},          {"version 2", kFormatSpreadsheet, 0, "xls"},
                 {"version 3", kFormatSpreadsheet, 1, "xls"}, {"version 4", kFormatSpreadsheet, 2, "xls"},
                 {"version 5", kFormatSpreadsheet, 3, "xls"}, {"version 5 tabular", kFormatSpreadsheet, 4, "xls"},
                 {"WK1", kFormatWorksheet, 1, "wk1"},         {"WKS", kFormatWorksheet, 0, "wks"}};
    for (auto& c : cases) {
        pe_job j = open(sample_columns(), accented_rows());
        const std::string file = dir.file(std::string("out.") + c.ext), csv = dir.file("out.csv");
        ASSERT_TRUE(export_to(j, c.format, c.type, nullptr, file)) << c.what;
        ASSERT_TRUE(JobStart(j, 1)) << c.what << ": " << JobErrorCode(j);
        // The -T option names the converter's CSV writer, so all formats can be checked against
        // one expected text.
        std::string log = command_output("ssconvert -T Gnumeric_stf:stf_csv '" + file + "' '" + csv + "'");
        EXPECT_EQ(log.find("WARNING"), std::string::npos) << c.what << "\n" << log;
        // The format is compared as a pointer, not by its characters, which works because the case
        // table holds the same constant. Only DIF has an expected text of its own.
        EXPECT_EQ(read_file(csv), c.format == kFormatDif ? want_dif : want) << c.what << "\n" << log;
        JobClose(j);
        // Both files are removed so that a conversion that writes nothing can't pass on the CSV of
        // the case before.
        std::remove(file.c_str());
        std::remove(csv.c_str());
    }
}

// A version 5 workbook past the compound file's mini-stream size (4096
// bytes) lies in sectors of its own; the converter reads every row.
TEST_F(PrnengRender, LargeWorkbooksOpenInAConverter) {
    if (!have_tool("ssconvert")) GTEST_SKIP() << "ssconvert is not installed (scripts/setup-deps installs gnumeric)";
    std::vector<std::vector<BoundValue>> rows;
    std::string want = "Name,Amount,When,Paid\n";
    for (int i = 0; i < 700; ++i) {
        rows.push_back({text("R\u00f8w-" + std::to_string(i)), num(i * 1.5), none(), flag(i % 2 == 0)});
        char b[64];
        // %g prints six significant digits and drops trailing zeros, as the CSV does: row 2 gives
        // 3 and row 699 gives 1048.5. Many more rows or finer steps would pass six digits and
        // break the expected text.
        std::snprintf(b, sizeof b, "R\u00f8w-%d,%g,,%s\n", i, i * 1.5, i % 2 == 0 ? "True" : "False");
        want += b;
    }
    pe_job j = open(sample_columns(), rows);
    const std::string file = dir.file("big.xls"), csv = dir.file("big.csv");
    ASSERT_TRUE(export_to(j, kFormatSpreadsheet, 3, nullptr, file));
    ASSERT_TRUE(JobStart(j, 1)) << JobErrorCode(j);
    // This makes sure that the test keeps its purpose: the workbook must stay well above the 4096
    // bytes at which the mini-stream ends.
    EXPECT_GT(read_file(file).size(), 16384u);
    std::string log = command_output("ssconvert -T Gnumeric_stf:stf_csv '" + file + "' '" + csv + "'");
    EXPECT_EQ(log.find("WARNING"), std::string::npos) << log;
    EXPECT_EQ(read_file(csv), want) << log;
    JobClose(j);
}

// A report past a worksheet's rows (2048 for WKS, the headings included)
// fails with 522 and leaves no file; one row less is written.
TEST_F(PrnengRender, FilesPastAFormatsLimitsAreRefusedWhole) {
    // The heading takes one row, so 2048 data rows need 2049 and are refused, while 2047 need
    // exactly 2048 and fit.
    for (size_t n : {size_t(2048), size_t(2047)}) {
        SCOPED_TRACE(n);
        std::vector<std::vector<BoundValue>> rows(n, {text("x"), num(1), none(), flag(true)});
        pe_job j = open(sample_columns(), rows);
        const std::string file = dir.file("big.wks");
        // The request is accepted in both cases. The limit shows up during the run, when the rows
        // are counted.
        ASSERT_TRUE(export_to(j, kFormatWorksheet, 0, nullptr, file));
        EXPECT_EQ(JobStart(j, 1), n < 2048);
        if (n == 2048) {
            EXPECT_EQ(JobErrorCode(j), kErrWrite);
            EXPECT_NE(error_text(j).find("2048 rows"), std::string::npos) << error_text(j);
        }
        EXPECT_EQ(dir.names().size(), n == 2048 ? 1u : 2u);  // r.rpt (and big.wks)
        JobClose(j);
        std::remove(file.c_str());
    }
}

// The files' bytes: numbers are number cells, texts in the code page the
// format takes.
TEST_F(PrnengRender, SpreadsheetFilesHoldNumbersAndCodePageTexts) {
    struct {
        const char* what;
        const char* format;
        uint32_t type;
        // A std::string with an explicit length is needed because the binary records hold zero
        // bytes, at which a plain C string would end.
        std::string bytes;
    } cases[] = {
        {"DIF", kFormatDif, 0,
         "TABLE\r\n0,1\r\n\"Report\"\r\nVECTORS\r\n0,4\r\n\"\"\r\nTUPLES\r\n0,3\r\n\"\"\r\nDATA\r\n0,0\r\n\"\"\r\n"
         "-1,0\r\nBOT\r\n1,0\r\n\"Name\"\r\n1,0\r\n\"Amount\"\r\n1,0\r\n\"When\"\r\n1,0\r\n\"Paid\"\r\n"
         "-1,0\r\nBOT\r\n1,0\r\n\"Zo\xeb\"\r\n0,12.5\r\nV\r\n1,0\r\n\"2024-03-09\"\r\n1,0\r\n\"True\"\r\n"
         "-1,0\r\nBOT\r\n1,0\r\n\"Krak\xf3w, \"PL\"\"\r\n0,-3\r\nV\r\n1,0\r\n\"\"\r\n1,0\r\n\"False\"\r\n"
         "-1,0\r\nEOD\r\n"},
        // Version 2: the first row's name (LABEL 0004, CP1252) and amount (NUMBER 0003, 12.5).
        {"version 2", kFormatSpreadsheet, 0,
         std::string("\x04\x00\x0b\x00\x01\x00\x00\x00\x00\x00\x00\x03Zo\xeb", 15) +
             std::string("\x03\x00\x0f\x00\x01\x00\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x29\x40", 19)},
        // WKS: the same as LABEL 000F (code page 850) and NUMBER 000E.
        {"WKS", kFormatWorksheet, 0,
         std::string("\x0f\x00\x0a\x00\xff\x00\x00\x01\x00'Zo\x89\x00", 14) +
             std::string("\x0e\x00\x0d\x00\xff\x01\x00\x01\x00\x00\x00\x00\x00\x00\x00\x29\x40", 17)},
    };
    for (auto& c : cases) {
        pe_job j = open(sample_columns(), accented_rows(), "");
        const std::string file = dir.file("out.bin");
        ASSERT_TRUE(export_to(j, c.format, c.type, nullptr, file)) << c.what;
        std::string got = start_and_read(j, file);
        // The DIF case lists the whole file and must match exactly. The binary formats wrap the
        // cells in other records, so there the expected bytes need only occur somewhere.
        if (c.format == kFormatDif) EXPECT_EQ(got, c.bytes) << c.what;
        else EXPECT_NE(got.find(c.bytes), std::string::npos) << c.what;
        JobClose(j);
    }
}

// RTF (and the word-processor type, which writes RTF): the report's lines
// in their fonts, the header and footer on every page, every character
// past ASCII as a \uN escape, readable by an RTF reader.
TEST_F(PrnengRender, RtfCarriesTheReportsLinesAndEveryCharacter) {
    for (const char* format : {kFormatRtf, kFormatWord}) {
        SCOPED_TRACE(format);
        pe_job j = open(sample_columns(),
                        {{text("Zo\u00eb \u0141\xf0\x9f\x98\x80 {x}\\"), num(12.5), none(), flag(true)}},
                        "Ventes \u00e9t\u00e9");
        const std::string file = dir.file("out.rtf");
        ASSERT_TRUE(export_to(j, format, 0, nullptr, file));
        std::string t = start_and_read(j, file);
        for (const char* want : {"{\\rtf1\\ansi\\ansicpg1252\\uc1", "{\\header ", "{\\footer ",
                                 "{\\field{\\*\\fldinst PAGE}", "Ventes \\u233\\'e9t\\u233\\'e9",
                                 "Zo\\u235\\'eb \\u321?\\u-10179?\\u-8704? \\{x\\}\\\\", "\\tqr\\tx"})
            EXPECT_NE(t.find(want), std::string::npos) << want << "\n" << t;
        EXPECT_EQ(t.find_first_of(std::string("\x80\xff", 2)), std::string::npos);  // 7-bit throughout
        // The reader is optional here: without it the checks above still run, and the test isn't
        // skipped.
        if (have_tool("unrtf")) {  // the body's text as an RTF reader gives it (as HTML)
            std::string read = command_output("unrtf --html '" + file + "'");
            for (const char* want : {"Zo&euml; &#321;", "12.50", "True"})
                EXPECT_NE(read.find(want), std::string::npos) << want << "\n" << read;
        }
        JobClose(j);
    }
}

// The report definition file (type 7) is the job's own report.
TEST_F(PrnengRender, ReportFileExportWritesTheJobsDefinition) {
    pe_job j = open(sample_columns(), sample_rows());
    const std::string file = dir.file("copy.rpt");
    ASSERT_TRUE(export_to(j, kFormatReport, 0, nullptr, file));
    EXPECT_EQ(start_and_read(j, file), read_file(dir.file("r.rpt")));
    JobClose(j);
    // The copy must also open as a report in its own right, not just match byte for byte.
    pe_job again = JobOpen(file.c_str());
    EXPECT_NE(again, 0);
    JobClose(again);
}

// ExportTo takes every type the table says the engine writes and refuses
// the others as not available; the control's file types map through the
// same table.
TEST_F(PrnengRender, ExportToTakesExactlyTheWrittenTypes) {
    pe_job j = open(sample_columns(), sample_rows());
    const std::string file = dir.file("out");
    size_t written = 0;
    for (const ExportFileType& t : export_file_types()) {
        SCOPED_TRACE(t.text);
        const char* library = nullptr;
        // The type starts at 99 so that a lookup that succeeds without setting it is caught by the
        // comparison below.
        uint32_t type = 99;
        ASSERT_TRUE(export_format_for_file_type(t.file_type, &library, &type));
        EXPECT_STREQ(library, t.library);
        EXPECT_EQ(type, t.type);
        // The jobs are never started here. The test checks that ExportTo's answer agrees with the
        // table's written flag for each entry.
        EXPECT_EQ(export_to(j, t.library, t.type, nullptr, file), t.written);
        if (!t.written) {
            EXPECT_EQ(JobErrorCode(j), kErrExportFormat);
            EXPECT_NE(error_text(j).find("is not available"), std::string::npos) << error_text(j);
        }
        written += t.written;
    }
    // The fixed count guards the table itself: the loop would also pass if an entry and the engine
    // lost a format together. Adding or dropping a written type means changing this number.
    EXPECT_EQ(written, 21u);
    // These library and type pairs are refused although other types of the worksheet and
    // spreadsheet libraries are accepted, so the type is checked along with the library.
    EXPECT_FALSE(export_to(j, kFormatWorksheet, 2, nullptr, file));  // WK3
    EXPECT_FALSE(export_to(j, kFormatOdbc, 0, nullptr, file));
    EXPECT_FALSE(export_to(j, kFormatSpreadsheet, 5, nullptr, file));
    JobClose(j);
}

TEST_F(PrnengRender, SelectionSortingAndGroupsShapeTheRows) {
    std::vector<std::vector<BoundValue>> rows = {
        {text("a"), num(5), date(day(2024, 1, 31)), flag(true)},  {text("b"), num(7), date(day(2024, 2, 1)), flag(false)},
        {text("c"), num(9), date(day(2024, 1, 2)), flag(true)},   {text("d"), num(1), date(day(2024, 2, 20)), flag(true)},
        {text("e"), num(3), date(day(2024, 3, 1)), flag(true)},
    };
    pe_job j = open(sample_columns(), rows);
    ASSERT_TRUE(SetFormula(j, "big", "{Amount} > 2"));
    // The selection drops b, which is not paid, and d, whose amount 1 is not above 2. That leaves
    // a, c and e.
    ASSERT_TRUE(SetSelectionFormula(j, "{Paid} and {@big}"));
    ASSERT_TRUE(SetGroupCondition(j, 3000, "When", 4, 1));  // monthly
    // The group selection then removes the March group with row e, so January with a and c
    // remains.
    ASSERT_TRUE(SetGroupSelectionFormula(j, "Month({When}) <> 3"));
    // The sort on Amount runs downwards, as the expected output has 9.00 before 5.00. The group
    // line shows the date of the group's first row after sorting, 01/02/2024 from row c, and not
    // the first of the month.
    ASSERT_TRUE(SetNthSortField(j, 0, "Amount", 0));
    std::string file = dir.file("out.txt");
    ASSERT_TRUE(export_to(j, kFormatText, 1, nullptr, file));  // tab-separated text
    std::vector<std::string> l = lines_of(start_and_read(j, file));
    // Cuts off the five header lines and three footer lines, leaving the group lines and rows.
    std::vector<std::string> body(l.begin() + 5, l.end() - 3);
    EXPECT_EQ(body, (std::vector<std::string>{"When: 01/02/2024", "c\t9.00\t01/02/2024\tTrue",
                                              "a\t5.00\t01/31/2024\tTrue"}));
    JobInfo info{kJobInfoSize, 0, 0, 0, 0, 0, 0, {}};
    JobStatus(j, &info);
    // Rows that a selection drops still count as read, so 5 are read and 2 printed.
    EXPECT_EQ(+info.records_read, 5u);
    EXPECT_EQ(+info.records_printed, 2u);
}

// The text functions work on characters (UTF-8 texts of the rows and of
// the formula alike) and change case over the whole character set.
TEST_F(PrnengRender, TextFunctionsCountAndFoldCharacters) {
    std::vector<FakeColumn> cols = {{"Name", kSourceText, 20, kValueText, 12},
                                    {"City", kSourceText, 20, kValueText, 12}};
    std::vector<std::vector<BoundValue>> rows = {
        {text("Zo\u00EB"), text("K\u00F6ln")},
        {text("Anna"), text("Bonn")},
        {text("Stra\u00DFe"), text("\u0152deme")},
        {text("\u039F\u0394\u039F\u03A3"), text("\u00C5s")},
    };
    // The names mix one-byte and two-byte characters, so counting bytes would fail: Zoë is 3
    // characters in 4 bytes. Positions start at 1, and a start past the end gives an empty text.
    // In the last case Straße is left out because its fifth character exists.
    struct {
        const char* formula;
        const char* names;  // the names of the rows selected, in order
    } cases[] = {
        {"Length({Name}) = 3", "Zo\u00EB"},
        {"Length({Name}) = 4", "Anna,\u039F\u0394\u039F\u03A3"},
        {"Length({City}) = 2", "\u039F\u0394\u039F\u03A3"},
        {"UpperCase({Name}) = 'ZO\u00CB'", "Zo\u00EB"},
        {"LowerCase(UpperCase({Name})) = 'zo\u00EB'", "Zo\u00EB"},
        {"UpperCase({Name}) = 'STRASSE'", "Stra\u00DFe"},            // a full mapping
        {"LowerCase({Name}) = '\u03BF\u03B4\u03BF\u03C2'", "\u039F\u0394\u039F\u03A3"},  // final sigma
        {"LowerCase({City}) = '\u0153deme'", "Stra\u00DFe"},
        {"Left({City},2) = 'K\u00F6'", "Zo\u00EB"},
        {"Right({City},3) = '\u00F6ln'", "Zo\u00EB"},
        {"Mid({Name},3,1) = '\u00EB'", "Zo\u00EB"},
        {"Mid({Name},3) = '\u00EB'", "Zo\u00EB"},
        {"Mid({City},1,1) = '\u0152'", "Stra\u00DFe"},
        {"Left({City},1) = '\u00C5'", "\u039F\u0394\u039F\u03A3"},
        {"Trim(' ' + {Name} + ' ') = 'Zo\u00EB'", "Zo\u00EB"},
        {"Length(Left({Name},9)) = Length({Name})", "Zo\u00EB,Anna,Stra\u00DFe,\u039F\u0394\u039F\u03A3"},
        {"Mid({Name},5,9) = ''", "Zo\u00EB,Anna,\u039F\u0394\u039F\u03A3"},
    };
    for (auto& c : cases) {
        pe_job j = open(cols, rows);
        ASSERT_TRUE(SetSelectionFormula(j, c.formula)) << c.formula;
        std::string file = dir.file("out.csv");
        ASSERT_TRUE(export_to(j, kFormatSeparated, 0, nullptr, file)) << c.formula;
        std::vector<std::string> l = lines_of(start_and_read(j, file));
        std::string names;
        // Starts at 1 to skip the headings and takes each line up to its first comma. That works
        // because none of the names holds a comma or a quote, so none is quoted in the CSV.
        for (size_t i = 1; i < l.size(); ++i) names += (i > 1 ? "," : "") + l[i].substr(0, l[i].find(','));
        EXPECT_EQ(names, c.names) << c.formula;
        JobClose(j);
    }
}

TEST_F(PrnengRender, SectionFormatsHideSectionsAndStartPages) {
    std::vector<std::vector<BoundValue>> rows;
    // Three months of four days give 12 rows in 3 monthly groups, the numbers behind the page
    // counts in the table.
    for (int m = 1; m <= 3; ++m)
        for (int d = 1; d <= 4; ++d) rows.push_back({text(cat("r", m, d)), num(d), date(day(2024, m, d)), flag(true)});
    struct {
        const char* what;
        int16_t section;
        // A pointer to member lets each case name the flag to set. Null means that the section
        // formats stay as they are.
        int16_t SectionOptions::*flag;
        int pages;
    } cases[] = {
        {"nothing", 0, nullptr, 1},
        {"a page before each group", 3000, &SectionOptions::new_page_before, 3},
        {"a page after each row", 4000, &SectionOptions::new_page_after, 12},
    };
    for (auto& c : cases) {
        pe_job j = open(sample_columns(), rows);
        ASSERT_TRUE(SetGroupCondition(j, 3000, "When", 4, 1));
        if (c.flag) {
            SectionOptions o{kSectionOptionsSize, -1, -1, -1, -1, -1, -1, -1, -2, -1, -1, -1};
            o.*c.flag = 1;
            ASSERT_TRUE(SetSectionFormat(j, c.section, &o));
        }
        ASSERT_TRUE(export_to(j, kFormatText, 0, nullptr, dir.file("pages.txt")));
        ASSERT_TRUE(JobStart(j, 1));
        EXPECT_EQ(GetPageCount(j), c.pages) << c.what;
        JobClose(j);
    }
    // A hidden details section prints no rows; the group lines stay.
    pe_job j = open(sample_columns(), rows);
    ASSERT_TRUE(SetGroupCondition(j, 3000, "When", 4, 1));
    // The 0 directly after the size turns the section's display off. The other fields hold the
    // same values as in the loop above, where one flag at a time is set.
    SectionOptions hide{kSectionOptionsSize, 0, -1, -1, -1, -1, -1, -1, -2, -1, -1, -1};
    ASSERT_TRUE(SetSectionFormat(j, 4000, &hide));
    std::string file = dir.file("out.txt");
    ASSERT_TRUE(export_to(j, kFormatText, 1, nullptr, file));
    std::vector<std::string> l = lines_of(start_and_read(j, file));
    EXPECT_EQ(std::vector<std::string>(l.begin() + 5, l.end() - 3),
              (std::vector<std::string>{"When: 01/01/2024", "When: 02/01/2024", "When: 03/01/2024"}));
}

TEST_F(PrnengRender, PdfPagesHoldTheReportsText) {
    std::vector<std::vector<BoundValue>> rows;
    for (int i = 0; i < 150; ++i) rows.push_back({text(cat("Row ", i)), num(i * 1.5), date(day(2024, 5, 1)), flag(true)});
    pe_job j = open(sample_columns(), rows);
    std::string file = dir.file("out.pdf");
    ASSERT_TRUE(export_to(j, kFormatPdf, 0, nullptr, file));
    ASSERT_TRUE(JobStart(j, 1)) << JobErrorCode(j);
    int pages = GetPageCount(j);
    EXPECT_GE(pages, 3);
    // The engine's own count must agree with what an independent reader finds in the file.
    EXPECT_EQ(pdf_pages(file), pages);
    std::string t = run("pdftotext -layout", file);
    // The last row and its amount, 149 * 1.5 = 223.50, show that the text runs to the end of the
    // report, and the page count appears as the number of the last page.
    for (const std::string& want : {std::string("Sales"), std::string("December 15, 2024"), std::string("Amount"),
                                    std::string("Row 0"), std::string("Row 149"), std::string("223.50"),
                                    std::to_string(pages)})
        EXPECT_NE(t.find(want), std::string::npos) << want;
    EXPECT_EQ(dir.names(), (std::vector<std::string>{"out.pdf", "r.rpt"}));
}

TEST_F(PrnengRender, ThePrinterAndThePreviewTakeThePages) {
    std::vector<std::vector<BoundValue>> rows;
    for (int i = 0; i < 100; ++i) rows.push_back({text(cat("P", i)), num(i), none(), flag(false)});
    // The file printer writes into the print folder.
    ScratchDir prints;
    const char* old = std::getenv("ZVK_PRINT_DIR");
    // The value is copied before setenv changes the variable, because the pointer from getenv may
    // no longer be valid afterwards. The pointer's being null still tells later whether to restore
    // the variable or remove it.
    std::string saved = old ? old : "";
    ::setenv("ZVK_PRINT_DIR", prints.path().c_str(), 1);
    pe_job j = open(sample_columns(), rows);
    ASSERT_TRUE(SetReportTitle(j, "Weekly"));
    ASSERT_TRUE(SelectPrinter(j, "", "PDF", "", nullptr));
    ASSERT_TRUE(OutputToPrinter(j, 2));
    ASSERT_TRUE(JobStart(j, 1)) << JobErrorCode(j);
    if (old) ::setenv("ZVK_PRINT_DIR", saved.c_str(), 1);
    else ::unsetenv("ZVK_PRINT_DIR");
    int pages = GetPageCount(j);
    // The file takes its name from the report title, with the extension of the file printer.
    ASSERT_EQ(prints.names(), std::vector<std::string>{"Weekly.pdf"});
    // Both copies go into one file, while GetPageCount counts the pages of a single copy.
    EXPECT_EQ(pdf_pages(prints.file("Weekly.pdf")), 2 * pages);  // two copies
    JobClose(j);

    // The preview without a window layer lent to the job: nowhere to show
    // the pages, which are counted all the same.
    pe_job w = open(sample_columns(), rows);
    ASSERT_TRUE(OutputToWindow(w, "Preview", 0, 0, 640, 480, 0, 0));
    EXPECT_FALSE(JobStart(w, 1));
    EXPECT_EQ(JobErrorCode(w), kErrNoWindow);
    // The same rows gave this page count on the printer, so the layout runs to its end even though
    // the run is reported as failed.
    EXPECT_EQ(GetPageCount(w), pages);
    JobInfo info{kJobInfoSize, 0, 0, 0, 0, 0, 0, {}};
    EXPECT_EQ(JobStatus(w, &info), kStatusFailed);
    EXPECT_EQ(+info.latest_page, pages);
    EXPECT_EQ(+info.records_printed, 100u);
    EXPECT_FALSE(ShowLastPage(w));
    EXPECT_EQ(JobErrorCode(w), kErrNoWindow);
}

// Damaged report files that still read (texts, values and records changed
// in place) run to an end: an output or an error, never a crash.
TEST_F(PrnengRender, DamagedReportsThatStillReadRunSafely) {
    DefinitionOptions o;
    o.heading = "Fuzz";
    o.footer = true;
    const std::string good = report_definition_bytes(described(sample_columns()), nullptr, o);
    // The fixed seed repeats the same damage on each run, so a failure can be reproduced.
    std::mt19937 rng(117);
    int runs = 0, printed = 0;
    // Tries damaged copies until 150 of them still read. The upper bound of 20000 keeps the loop
    // from running on if the reader starts refusing nearly all of them, and the count after the
    // loop then fails.
    for (int i = 0; i < 20000 && runs < 150; ++i) {
        std::string b = good;
        for (int e = 0; e < 3; ++e) {
            size_t at = rng() % b.size();
            // One edit in three, on average, replaces the byte with a random one. The others flip
            // a single bit, a smaller change that is more likely to leave the file readable.
            b[at] = rng() % 3 == 0 ? char(rng()) : char(b[at] ^ (1 << (rng() % 8)));
        }
        ReportDefinition d;
        std::string why;
        if (!read_report_definition(b, &d, &why)) continue;
        ++runs;
        // The stream is a temporary that closes at the end of the statement, so the bytes are on
        // disk before JobOpen reads them.
        std::ofstream(dir.file("r.rpt"), std::ios::binary) << b;
        // The job is set up by hand because open() would write an undamaged definition over this
        // one.
        EXPECT_TRUE(GetCtrlEnvLink()->register_cursor(this, new FakeSource(sample_columns(), sample_rows())));
        pe_job j = JobOpen(dir.file("r.rpt").c_str());
        ASSERT_NE(j, 0) << JobErrorCode(0);
        // Odd runs go through the text layout and even ones through the separated values, so both
        // paths meet damaged reports.
        const char* format = runs % 2 ? kFormatText : kFormatSeparated;
        if (export_to(j, format, 0, nullptr, dir.file("out.txt")) && JobStart(j, 1)) ++printed;
        else EXPECT_NE(JobErrorCode(j), 0);
        JobClose(j);
        GetCtrlEnvLink()->withdraw(this);
        // After a failed run there may be no file to remove, so the result is ignored.
        std::remove(dir.file("out.txt").c_str());
    }
    EXPECT_EQ(runs, 150);
    // At least one damaged report must print, otherwise the test would exercise nothing but early
    // failures.
    EXPECT_GT(printed, 0);
    EXPECT_EQ(dir.names(), std::vector<std::string>{"r.rpt"});
}

TEST_F(PrnengRender, FailuresOfARunLeaveNoOutput) {
    std::string file = dir.file("out.csv");
    MailOptions mail{kMailOptionsSize, "a@b", nullptr, nullptr, nullptr, {}};
    {
        pe_job j = open(sample_columns(), sample_rows());
        ExportOptions e{};
        e.size = kExportOptionsSize;
        std::strcpy(e.format_library, kFormatSeparated);
        std::strcpy(e.destination_library, kDestMail);
        e.destination_options = &mail;
        EXPECT_FALSE(ExportTo(j, &e));
        EXPECT_EQ(JobErrorCode(j), kErrDestination);
        // The mail destination is still set, yet the error changes from the destination to the
        // record, so the size is checked first.
        e.size = 150;
        EXPECT_FALSE(ExportTo(j, &e));
        EXPECT_EQ(JobErrorCode(j), kErrBadRecord);
        EXPECT_FALSE(export_to(j, "", 0, nullptr, file));
        EXPECT_EQ(JobErrorCode(j), kErrExportFormat);
        EXPECT_FALSE(export_to(j, kFormatWorksheet, 2, nullptr, file));
        EXPECT_EQ(JobErrorCode(j), kErrExportFormat);
        EXPECT_FALSE(export_to(j, kFormatSeparated, 3, nullptr, file));
        EXPECT_EQ(JobErrorCode(j), kErrExportFormat);
        // The 3 stands where the record's size belongs, so the options are refused already by
        // ExportTo.
        PaginatedTextOptions wrong{3, 10};
        EXPECT_FALSE(export_to(j, kFormatText, 2, &wrong, file));
        EXPECT_EQ(JobErrorCode(j), kErrBadRecord);
        EXPECT_FALSE(export_to(j, kFormatSeparated, 0, nullptr, ""));
        EXPECT_EQ(JobErrorCode(j), kErrDestination);
        JobClose(j);
    }
    {
        // A disk that fills during the export.
        pe_job j = open(sample_columns(), sample_rows());
        // The export is requested before the faulty file system is installed, so the failure falls
        // in the run and not in the request.
        ASSERT_TRUE(export_to(j, kFormatSeparated, 0, nullptr, file));
        zvk::FaultFileSystem faults(zvk::host_file_system());
        set_engine_file_system(&faults);
        faults.arm(zvk::file_call::write, 1, ENOSPC, true);
        EXPECT_FALSE(JobStart(j, 1));
        // The engine holds a pointer to the local fault object, so it must be reset before that
        // object goes out of scope at the end of the block.
        set_engine_file_system(nullptr);
        EXPECT_EQ(JobErrorCode(j), kErrWrite);
        JobInfo info{kJobInfoSize, 0, 0, 0, 0, 0, 0, {}};
        EXPECT_EQ(JobStatus(j, &info), kStatusFailed);
        JobClose(j);
    }
    {
        // No rows offered, and a selection formula that fails on a row.
        pe_job j = open(sample_columns(), sample_rows());
        // The rows are withdrawn after the job has opened. The request is still accepted, and the
        // missing rows are noticed when the run starts.
        GetCtrlEnvLink()->withdraw(this);
        ASSERT_TRUE(export_to(j, kFormatSeparated, 0, nullptr, file));
        EXPECT_FALSE(JobStart(j, 1));
        EXPECT_EQ(JobErrorCode(j), kErrData);
        JobClose(j);
        j = open(sample_columns(), sample_rows());
        // Comparing a text with a number passes when the formula is set and fails when it is
        // evaluated on a row, so the error comes from JobStart.
        ASSERT_TRUE(SetSelectionFormula(j, "{Name} > 1"));
        ASSERT_TRUE(export_to(j, kFormatSeparated, 0, nullptr, file));
        EXPECT_FALSE(JobStart(j, 1));
        EXPECT_EQ(JobErrorCode(j), kErrFormula);
        JobClose(j);
    }
    // Checked once at the end for all the blocks: neither a refused request nor a run that broke
    // off while writing may leave out.csv or a partial file.
    EXPECT_EQ(dir.names(), std::vector<std::string>{"r.rpt"});
}
