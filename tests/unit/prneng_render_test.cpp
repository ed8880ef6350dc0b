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

double day(int y, int m, int d) { return double(day_number(y, m, d) - 2415018); }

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
    if (std::strncmp(tool, "pdftotext", 9) == 0) cmd += " -";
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
    return at == std::string::npos ? -1 : std::atoi(info.c_str() + at + 6);
}

std::vector<std::string> lines_of(const std::string& s) {
    std::vector<std::string> out;
    std::stringstream in(s);
    std::string l;
    while (std::getline(in, l)) out.push_back(l);
    return out;
}

class PrnengRender : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(EngineOpen()); }
    void TearDown() override {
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
        EXPECT_TRUE(GetCtrlEnvLink()->register_cursor(this, new FakeSource(cols, std::move(rows))));
        pe_job j = JobOpen(dir.file("r.rpt").c_str());
        EXPECT_NE(j, 0);
        EXPECT_TRUE(SetPrintDate(j, 2024, 12, 15));
        return j;
    }
    bool export_to(pe_job j, const char* format, uint32_t type, const void* options, const std::string& file) {
        DiskOptions disk{kDiskOptionsSize, nullptr};
        disk.file_name = file.c_str();
        ExportOptions e{};
        e.size = kExportOptionsSize;
        std::strcpy(e.format_library, format);
        e.format_type = type;
        e.format_options = options;
        std::strcpy(e.destination_library, kDestDisk);
        e.destination_options = &disk;
        return ExportTo(j, &e);
    }
    std::string start_and_read(pe_job j, const std::string& file) {
        EXPECT_TRUE(JobStart(j, 1)) << JobErrorCode(j);
        return read_file(file);
    }
    ScratchDir dir;
};

}  // namespace

TEST_F(PrnengRender, SeparatedValuesCarryHeadingsAndRows) {
    CharSeparatedOptions quoted{kCharSeparatedOptionsSize, 0, 0, '\'', ";"};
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
    for (auto& c : cases) {
        pe_job j = open(sample_columns(), sample_rows());
        std::string file = dir.file("out.txt");
        ASSERT_TRUE(export_to(j, c.format, c.type, c.options, file)) << c.what;
        EXPECT_EQ(start_and_read(j, file), c.text) << c.what;
        JobInfo info{kJobInfoSize, 9, 9, 9, 9, 9, 9, {}};
        EXPECT_EQ(JobStatus(j, &info), kStatusCompleted);
        EXPECT_EQ(+info.records_read, 3u);
        EXPECT_EQ(+info.records_selected, 3u);
        EXPECT_EQ(+info.records_printed, 3u);
        EXPECT_EQ(+info.latest_page, 1);
        JobClose(j);
    }
    EXPECT_EQ(dir.names(), (std::vector<std::string>{"out.txt", "r.rpt"}));
}

TEST_F(PrnengRender, TextPlacesTheReportsLinesInColumns) {
    pe_job j = open(sample_columns(), sample_rows());
    std::string file = dir.file("out.txt");
    ASSERT_TRUE(export_to(j, kFormatText, 0, nullptr, file));
    std::vector<std::string> l = lines_of(start_and_read(j, file));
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
    PaginatedTextOptions p{kPaginatedTextOptionsSize, 12};
    ASSERT_TRUE(export_to(j, kFormatText, 2, &p, file));
    std::string t = start_and_read(j, file);
    std::vector<std::string> pages;
    size_t at = 0;
    while (true) {
        size_t ff = t.find('\f', at);
        pages.push_back(t.substr(at, ff == std::string::npos ? ff : ff - at));
        if (ff == std::string::npos) break;
        at = ff + 1;
    }
    ASSERT_EQ(pages.size(), 3u);  // 5 header and 3 footer lines leave 4 rows a page
    for (size_t i = 0; i < pages.size(); ++i) {
        std::vector<std::string> l = lines_of(pages[i]);
        ASSERT_EQ(l.size(), 12u) << i;
        EXPECT_EQ(l[10], std::string(48, ' ') + cat(" ", i + 1)) << i;
        EXPECT_EQ(l[5].substr(2, 2), cat("R", i * 4)) << i;
    }
}

TEST_F(PrnengRender, HtmlIsATableOfTheRows) {
    pe_job j = open(sample_columns(), sample_rows());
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
    EXPECT_EQ(dir.names(), (std::vector<std::string>{"out.html", "r.rpt"}));
}

TEST_F(PrnengRender, SelectionSortingAndGroupsShapeTheRows) {
    std::vector<std::vector<BoundValue>> rows = {
        {text("a"), num(5), date(day(2024, 1, 31)), flag(true)},  {text("b"), num(7), date(day(2024, 2, 1)), flag(false)},
        {text("c"), num(9), date(day(2024, 1, 2)), flag(true)},   {text("d"), num(1), date(day(2024, 2, 20)), flag(true)},
        {text("e"), num(3), date(day(2024, 3, 1)), flag(true)},
    };
    pe_job j = open(sample_columns(), rows);
    ASSERT_TRUE(SetFormula(j, "big", "{Amount} > 2"));
    ASSERT_TRUE(SetSelectionFormula(j, "{Paid} and {@big}"));
    ASSERT_TRUE(SetGroupCondition(j, 3000, "When", 4, 1));  // monthly
    ASSERT_TRUE(SetGroupSelectionFormula(j, "Month({When}) <> 3"));
    ASSERT_TRUE(SetNthSortField(j, 0, "Amount", 0));
    std::string file = dir.file("out.txt");
    ASSERT_TRUE(export_to(j, kFormatText, 1, nullptr, file));  // tab-separated text
    std::vector<std::string> l = lines_of(start_and_read(j, file));
    std::vector<std::string> body(l.begin() + 5, l.end() - 3);
    EXPECT_EQ(body, (std::vector<std::string>{"When: 01/02/2024", "c\t9.00\t01/02/2024\tTrue",
                                              "a\t5.00\t01/31/2024\tTrue"}));
    JobInfo info{kJobInfoSize, 0, 0, 0, 0, 0, 0, {}};
    JobStatus(j, &info);
    EXPECT_EQ(+info.records_read, 5u);
    EXPECT_EQ(+info.records_printed, 2u);
}

TEST_F(PrnengRender, SectionFormatsHideSectionsAndStartPages) {
    std::vector<std::vector<BoundValue>> rows;
    for (int m = 1; m <= 3; ++m)
        for (int d = 1; d <= 4; ++d) rows.push_back({text(cat("r", m, d)), num(d), date(day(2024, m, d)), flag(true)});
    struct {
        const char* what;
        int16_t section;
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
    EXPECT_EQ(pdf_pages(file), pages);
    std::string t = run("pdftotext -layout", file);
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
    ASSERT_EQ(prints.names(), std::vector<std::string>{"Weekly.pdf"});
    EXPECT_EQ(pdf_pages(prints.file("Weekly.pdf")), 2 * pages);  // two copies
    JobClose(j);

    // The preview without a window layer lent to the job: nowhere to show
    // the pages, which are counted all the same.
    pe_job w = open(sample_columns(), rows);
    ASSERT_TRUE(OutputToWindow(w, "Preview", 0, 0, 640, 480, 0, 0));
    EXPECT_FALSE(JobStart(w, 1));
    EXPECT_EQ(JobErrorCode(w), kErrNoWindow);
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
    std::mt19937 rng(117);
    int runs = 0, printed = 0;
    for (int i = 0; i < 20000 && runs < 150; ++i) {
        std::string b = good;
        for (int e = 0; e < 3; ++e) {
            size_t at = rng() % b.size();
            b[at] = rng() % 3 == 0 ? char(rng()) : char(b[at] ^ (1 << (rng() % 8)));
        }
        ReportDefinition d;
        std::string why;
        if (!read_report_definition(b, &d, &why)) continue;
        ++runs;
        std::ofstream(dir.file("r.rpt"), std::ios::binary) << b;
        EXPECT_TRUE(GetCtrlEnvLink()->register_cursor(this, new FakeSource(sample_columns(), sample_rows())));
        pe_job j = JobOpen(dir.file("r.rpt").c_str());
        ASSERT_NE(j, 0) << JobErrorCode(0);
        const char* format = runs % 2 ? kFormatText : kFormatSeparated;
        if (export_to(j, format, 0, nullptr, dir.file("out.txt")) && JobStart(j, 1)) ++printed;
        else EXPECT_NE(JobErrorCode(j), 0);
        JobClose(j);
        GetCtrlEnvLink()->withdraw(this);
        std::remove(dir.file("out.txt").c_str());
    }
    EXPECT_EQ(runs, 150);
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
        e.size = 150;
        EXPECT_FALSE(ExportTo(j, &e));
        EXPECT_EQ(JobErrorCode(j), kErrBadRecord);
        EXPECT_FALSE(export_to(j, "", 0, nullptr, file));
        EXPECT_EQ(JobErrorCode(j), kErrExportFormat);
        EXPECT_FALSE(export_to(j, kFormatDif, 0, nullptr, file));
        EXPECT_EQ(JobErrorCode(j), kErrExportFormat);
        EXPECT_FALSE(export_to(j, kFormatSeparated, 3, nullptr, file));
        EXPECT_EQ(JobErrorCode(j), kErrExportFormat);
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
        ASSERT_TRUE(export_to(j, kFormatSeparated, 0, nullptr, file));
        zvk::FaultFileSystem faults(zvk::host_file_system());
        set_engine_file_system(&faults);
        faults.arm(zvk::file_call::write, 1, ENOSPC, true);
        EXPECT_FALSE(JobStart(j, 1));
        set_engine_file_system(nullptr);
        EXPECT_EQ(JobErrorCode(j), kErrWrite);
        JobInfo info{kJobInfoSize, 0, 0, 0, 0, 0, 0, {}};
        EXPECT_EQ(JobStatus(j, &info), kStatusFailed);
        JobClose(j);
    }
    {
        // No rows offered, and a selection formula that fails on a row.
        pe_job j = open(sample_columns(), sample_rows());
        GetCtrlEnvLink()->withdraw(this);
        ASSERT_TRUE(export_to(j, kFormatSeparated, 0, nullptr, file));
        EXPECT_FALSE(JobStart(j, 1));
        EXPECT_EQ(JobErrorCode(j), kErrData);
        JobClose(j);
        j = open(sample_columns(), sample_rows());
        ASSERT_TRUE(SetSelectionFormula(j, "{Name} > 1"));
        ASSERT_TRUE(export_to(j, kFormatSeparated, 0, nullptr, file));
        EXPECT_FALSE(JobStart(j, 1));
        EXPECT_EQ(JobErrorCode(j), kErrFormula);
        JobClose(j);
    }
    EXPECT_EQ(dir.names(), std::vector<std::string>{"r.rpt"});
}
