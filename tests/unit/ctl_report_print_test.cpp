// The report control driving the print engine: the print road (engine and
// job opened, settings pushed, job started and left open), the job's
// status and page count, the engine's errors as the control's, and the
// texts the settings are written in.  The control is made by its class
// object in this program and calls the engine linked here, whose record of
// calls shows what it was handed; one test loads both libraries as a
// container does.
#include <algorithm>
#include <cstdio>

#include <gtest/gtest.h>

#include "com_test_util.h"
#include "ctl_fake_site.h"
#include "controls/report/engine/engine_state.h"
#include "controls/report/engine_link.h"
#include "controls/report/report_control.h"
#include "controls/report/report_push.h"
#include "platform/com/activation.h"
#include "platform/com/class_registry.h"
#include "platform/com/error_info.h"
#include "platform/host_dl.h"
#include "platform/settings.h"
#include "prneng_fixture.h"

using namespace zvk::com;
namespace rp = zvk::ctl::report;
namespace pe = zvk::prneng;
namespace ui = zvk::ui;
using prneng_test::FakeSource;
using prneng_test::ScratchDir;

namespace {

rp::EngineEntries linked_engine() {
    rp::EngineEntries e;
#define ZVK_TEST_ENTRY(n) e.n = &pe::n;
    ZVK_REPORT_ENGINE_ENTRIES(ZVK_TEST_ENTRY)
#undef ZVK_TEST_ENTRY
    return e;
}

class ReportPrint : public ::testing::Test {
  protected:
    void SetUp() override {
        entries = linked_engine();
        rp::use_engine(&entries);
        pe::clear_engine_calls();
        std::string why;
        ASSERT_TRUE(pe::write_report_definition(dir.file("r.rpt"), prneng_test::described(prneng_test::sample_columns()),
                                                nullptr, {}, &why))
            << why;
    }
    void TearDown() override {
        // Rows offered and not taken would be the next test's.
        pe::GetCtrlEnvLink()->withdraw(this);
        rp::use_engine(nullptr);
    }

    Ref<Dispatch> create() {
        Ref<Dispatch> d;
        EXPECT_EQ(rp::make_factory(rp::kReportClsid)->create_instance(nullptr, IID_IDispatch, d.put_void()), S_OK);
        return d;
    }
    // Rows for the next print, offered on the link as a bound control would.
    void offer_rows(std::vector<std::vector<pe::BoundValue>> rows) {
        pe::GetCtrlEnvLink()->withdraw(this);
        ASSERT_TRUE(pe::GetCtrlEnvLink()->register_cursor(this, new FakeSource(prneng_test::sample_columns(), std::move(rows))));
    }
    static HRESULT put(Dispatch* d, const char16_t* name, Variant v, std::vector<Variant> index = {}) {
        index.push_back(v);
        return comtest::call(d, name, DISPATCH_PROPERTYPUT, std::move(index));
    }
    static std::string read(Dispatch* d, const char16_t* name) {
        ScopedVariant r;
        if (failed(comtest::call(d, name, DISPATCH_PROPERTYGET, {}, &r))) return "!";
        ScopedVariant t;
        if (failed(variant_change_type(&t, &r, 0, VT_BSTR))) return "?";
        return utf16_to_utf8(bstr_view(t.bstr));
    }
    static int print(Dispatch* d) {
        ScopedVariant r;
        EXPECT_EQ(comtest::call(d, u"PrintReport", DISPATCH_METHOD, {}, &r), S_OK);
        return r.vt == VT_I2 ? r.i2 : -99999;
    }
    void set_text(Dispatch* d, const char16_t* name, const std::string& t) {
        ASSERT_EQ(put(d, name, variant_bstr(utf8_to_utf16(t))), S_OK) << t;
    }
    void set_list(Dispatch* d, const char16_t* name, int16_t i, const std::string& t) {
        ASSERT_EQ(put(d, name, variant_bstr(utf8_to_utf16(t)), {variant_i2(i)}), S_OK) << t;
    }
    // The calls of the newest job opened on path (its handle is the one
    // whose record begins with that JobOpen).
    std::vector<std::string> calls_of(const std::string& path) {
        std::vector<std::string> found;
        for (int h = 1; h < 400; ++h) {
            auto c = pe::job_calls(pe::pe_job(h));
            if (!c.empty() && c[0] == "JobOpen " + path) found = c;
        }
        return found;
    }
    // A recorded call without its job handle (the second word).
    static std::string without_handle(const std::string& l) {
        const size_t a = l.find(' ');
        const size_t b = a == std::string::npos ? a : l.find(' ', a + 1);
        return b == std::string::npos ? l.substr(0, a) : l.substr(0, a) + l.substr(b);
    }
    static bool has(const std::vector<std::string>& calls, const std::string& prefix) {
        for (const std::string& c : calls)
            if (c.rfind(prefix, 0) == 0) return true;
        return false;
    }
    static std::string joined(const std::vector<std::string>& calls) {
        std::string s;
        for (const std::string& c : calls) s += c + "\n";
        return s;
    }

    rp::EngineEntries entries;
    ScratchDir dir;
};

TEST_F(ReportPrint, ExportsTheReportFileToCsvAndLeavesTheJobOpen) {
    Ref<Dispatch> d = create();
    const std::string out = dir.file("out.csv");
    set_text(d.get(), u"ReportFileName", dir.file("r.rpt"));
    ASSERT_EQ(put(d.get(), u"Destination", variant_i4(2)), S_OK);
    ASSERT_EQ(put(d.get(), u"PrintFileType", variant_i4(4)), S_OK);
    set_text(d.get(), u"PrintFileName", out);
    set_text(d.get(), u"SelectionFormula", "{Amount} > 1");
    set_list(d.get(), u"SortFields", 0, "-Amount");
    offer_rows({{prneng_test::text("a"), prneng_test::num(1), prneng_test::none(), prneng_test::flag(true)},
                {prneng_test::text("b"), prneng_test::num(5), prneng_test::none(), prneng_test::flag(false)},
                {prneng_test::text("c"), prneng_test::num(9), prneng_test::none(), prneng_test::flag(true)}});
    EXPECT_EQ(read(d.get(), u"Status"), "-1");  // no job yet
    EXPECT_EQ(read(d.get(), u"RecordsRead"), "-1");
    ASSERT_EQ(print(d.get()), 0) << read(d.get(), u"LastErrorString") << joined(calls_of(dir.file("r.rpt")));
    EXPECT_EQ(prneng_test::read_file(out), "Name,Amount,When,Paid\nc,9,,True\nb,5,,False\n");
    EXPECT_EQ(read(d.get(), u"LastErrorNumber"), "0");
    EXPECT_EQ(read(d.get(), u"LastErrorString"), "");
    // The job stays open: its status record answers.
    EXPECT_EQ(read(d.get(), u"Status"), std::to_string(pe::kStatusCompleted));
    EXPECT_EQ(read(d.get(), u"RecordsRead"), "3");
    EXPECT_EQ(read(d.get(), u"RecordsSelected"), "2");
    EXPECT_EQ(read(d.get(), u"RecordsPrinted"), "2");
    ScopedVariant pages;
    ASSERT_EQ(comtest::call(d.get(), u"PageCount", DISPATCH_METHOD, {}, &pages), S_OK);
    EXPECT_EQ(pages.i2, 1);
    auto calls = calls_of(dir.file("r.rpt"));
    EXPECT_TRUE(has(calls, "ExportTo")) << joined(calls);
    EXPECT_FALSE(has(calls, "JobClose")) << joined(calls);
}

TEST_F(ReportPrint, SettingsReachTheEngineAsTheListsSayThem) {
    struct Case {
        const char16_t* list;
        std::string entry;
        std::string call;  // the recorded call without its job handle ("": no call)
    } cases[] = {
        {u"GroupCondition", "group2;When;weekly;d", "SetGroupCondition 3001 When 1 0"},
        {u"GroupCondition", "GROUP1;Paid;", "SetGroupCondition 3000 Paid 0 1"},
        {u"SectionFormat", "DETAIL;T;;;;;;;;255", "SetSectionFormat 4000 1 -1 -1 -1 -1 -1 -1 255 -1 -1 -1"},
        {u"SectionFormat", "detail;;n;;;;;;1;.255;y", "SetSectionFormat 4000 -1 0 -1 -1 -1 -1 -1 65280 1 1 -1"},
        {u"SectionFormat", "DETAIL", "SetSectionFormat 4000 -1 -1 -1 -1 -1 -1 -1 -2 -1 -1 -1"},
        {u"SectionMinHeight", "HEADER;300", "SetMinSectionHeight 2000 300"},
        {u"SectionLineHeight", "FOOTER;2;250;10", "SetMinSectionHeight 7000 250"},
        {u"SectionFont", "DETAIL;Serif;12;0;1", "SetFont 4000 3 Serif 0 0 1 12 0 -1 -1 700"},
        {u"SelectionFormula", "  ", ""},
        {u"Formulas", "x", ""},
    };
    for (const Case& c : cases) {
        Ref<Dispatch> d = create();
        const std::string path = dir.file("r.rpt");
        set_text(d.get(), u"ReportFileName", path);
        ASSERT_EQ(put(d.get(), u"Destination", variant_i4(2)), S_OK);
        ASSERT_EQ(put(d.get(), u"PrintFileType", variant_i4(4)), S_OK);
        set_text(d.get(), u"PrintFileName", dir.file("o.csv"));
        if (std::u16string(c.list) == u"SelectionFormula")
            set_text(d.get(), c.list, c.entry);
        else
            set_list(d.get(), c.list, 0, c.entry);
        offer_rows({});
        EXPECT_EQ(print(d.get()), 0) << c.entry << ": " << read(d.get(), u"LastErrorString");
        auto calls = calls_of(path);
        if (c.call.empty()) {
            // Nothing of the entry reaches the engine.
            EXPECT_FALSE(has(calls, "SetFormula") || has(calls, "SetSelectionFormula")) << joined(calls);
            continue;
        }
        const std::string name = c.call.substr(0, c.call.find(' '));
        std::vector<std::string> got;
        for (const std::string& l : calls)
            if (l.rfind(name + " ", 0) == 0) got.push_back(without_handle(l));
        EXPECT_EQ(got, std::vector<std::string>{c.call}) << c.entry << "\n" << joined(calls);
    }
}

TEST_F(ReportPrint, DestinationsAndTheirRecords) {
    Ref<Dispatch> d = create();
    const std::string path = dir.file("r.rpt");
    set_text(d.get(), u"ReportFileName", path);
    // 4 and 5 are no destination: 20505 with the control's text.
    for (int bad : {4, 5, 7}) {
        ASSERT_EQ(put(d.get(), u"Destination", variant_i4(bad)), S_OK);
        EXPECT_EQ(print(d.get()), 20505) << bad;
        EXPECT_EQ(read(d.get(), u"LastErrorString"), "Invalid Print Destination.");
    }
    // Writing Action raises the same as an automation error.
    Variant none;
    EXPECT_EQ(put(d.get(), u"Action", variant_i2(0)), hr(0x800A5019));
    // A printer with CopiesToPrinter 0 prints one copy.
    ASSERT_EQ(put(d.get(), u"Destination", variant_i4(1)), S_OK);
    ASSERT_EQ(put(d.get(), u"CopiesToPrinter", variant_i2(0)), S_OK);
    offer_rows({{prneng_test::text("on paper"), prneng_test::num(3), prneng_test::none(), prneng_test::flag(true)}});
    // The file printer writes into the scratch folder.
    const char* old_dir = std::getenv("ZVK_PRINT_DIR");
    const std::string kept = old_dir ? old_dir : "";
    ::setenv("ZVK_PRINT_DIR", dir.path().c_str(), 1);
    EXPECT_EQ(print(d.get()), 0) << read(d.get(), u"LastErrorString");
    if (old_dir)
        ::setenv("ZVK_PRINT_DIR", kept.c_str(), 1);
    else
        ::unsetenv("ZVK_PRINT_DIR");
    bool printed = false;
    for (const std::string& n : dir.names()) printed = printed || (n.size() > 4 && n.substr(n.size() - 4) == ".pdf");
    EXPECT_TRUE(printed) << ::testing::PrintToString(dir.names());
    EXPECT_TRUE(has(calls_of(path), "OutputToPrinter " )) << joined(calls_of(path));
    std::string printer;
    for (auto& l : calls_of(path))
        if (l.rfind("OutputToPrinter", 0) == 0) printer = l;
    EXPECT_EQ(printer.substr(printer.rfind(' ') + 1), "1") << printer;
    // File type 14 exports with no format library: the engine refuses it.
    ASSERT_EQ(put(d.get(), u"Destination", variant_i4(2)), S_OK);
    ASSERT_EQ(put(d.get(), u"PrintFileType", variant_i4(14)), S_OK);
    set_text(d.get(), u"PrintFileName", dir.file("x.out"));
    offer_rows({});
    const int r = print(d.get());
    std::string ex;
    for (auto& l : calls_of(path))
        if (l.rfind("ExportTo", 0) == 0) ex = l;
    EXPECT_NE(ex.find(" - "), std::string::npos) << ex;
    EXPECT_EQ(r, 20000 + pe::kErrExportFormat) << read(d.get(), u"LastErrorString");
    // ODBC without a table: 20407 before the engine sees an export.
    ASSERT_EQ(put(d.get(), u"PrintFileType", variant_i4(23)), S_OK);
    EXPECT_EQ(print(d.get()), 20407);
    EXPECT_EQ(read(d.get(), u"LastErrorString"), "Need ODBC Table name for export");
}

TEST_F(ReportPrint, EngineErrorsBecomeTheControlsErrors) {
    Ref<Dispatch> d = create();
    // A missing report file: the engine's 508 and its text.
    set_text(d.get(), u"ReportFileName", dir.file("none.rpt"));
    EXPECT_EQ(print(d.get()), 20000 + pe::kErrOpenReport);
    EXPECT_NE(read(d.get(), u"LastErrorString"), "");
    // The control's own checks of a list entry stop the push.
    struct Case {
        const char16_t* list;
        const char* entry;
        int number;
        const char* text;
    } cases[] = {
        {u"SortFields", "Amount", 20511, "Sort field must begin with '+' or '-'."},
        {u"GroupCondition", "grp1;When", 20516, "bad Group specifier in GroupCondition"},
        {u"GroupCondition", "group1;", 20509, "bad Field specifier in GroupCondition"},
        {u"GroupCondition", "group1;When;hourly", 20523, "bad Condition specifier in GroupCondition"},
        {u"GroupCondition", "group1;When;daily;x", 20511, "bad Direction specifier in GroupCondition"},
        {u"SectionFormat", "GROUPHDR.1", 20518, "bad Section specifier"},
        {u"SectionLineHeight", "DETAIL;1;0", 20560, "bad Height specifier in SectionLineHeight"},
        {u"GraphType", "DETAIL;0;donut", 20555, "bad Type specifier in GraphType"},
        {u"GraphData", "DETAIL;0;GROUP1;;;diagonal", 20556, "bad Direction specifier in GraphData"},
        {u"ParameterFields", "Region;North;1", 20553, "Invalid parameter field name"},
    };
    for (const Case& c : cases) {
        Ref<Dispatch> x = create();
        set_text(x.get(), u"ReportFileName", dir.file("r.rpt"));
        ASSERT_EQ(put(x.get(), u"Destination", variant_i4(2)), S_OK);
        set_text(x.get(), u"PrintFileName", dir.file("o.txt"));
        set_list(x.get(), c.list, 0, c.entry);
        EXPECT_EQ(print(x.get()), c.number) << c.entry;
        EXPECT_EQ(read(x.get(), u"LastErrorString"), c.text) << c.entry;
    }
    // A graph text arrives cut to 127 characters, the fourth text in the
    // fourth field of the record; the engine's report has no graph (514).
    {
        Ref<Dispatch> g = create();
        const std::string path = dir.file("r.rpt");
        set_text(g.get(), u"ReportFileName", path);
        ASSERT_EQ(put(g.get(), u"Destination", variant_i4(2)), S_OK);
        set_text(g.get(), u"PrintFileName", dir.file("o.txt"));
        set_list(g.get(), u"GraphText", 0, "DETAIL;1;" + std::string(200, 'x') + ";b;c;four;five");
        EXPECT_EQ(print(g.get()), 20000 + pe::kErrIndex);
        std::string graph;
        for (auto& l : calls_of(path))
            if (l.rfind("SetGraphText", 0) == 0) graph = without_handle(l);
        EXPECT_EQ(graph, "SetGraphText 4000 1 |" + std::string(127, 'x') + " |b |c |four |five | | |");
    }
    // An unknown sort field: the engine's code and text.
    Ref<Dispatch> y = create();
    set_text(y.get(), u"ReportFileName", dir.file("r.rpt"));
    set_list(y.get(), u"SortFields", 0, "+Nowhere");
    EXPECT_EQ(print(y.get()), 20000 + pe::kErrSortField);
    EXPECT_NE(read(y.get(), u"LastErrorString"), "");
    // Without the engine's library the print ends with 20503.
    rp::EngineEntries broken;
    rp::use_engine(nullptr);
    EXPECT_TRUE(rp::load_engine_library(dir.file("nothing.so"), &broken, nullptr) == false);
}

TEST_F(ReportPrint, PrintingTwiceClosesTheFirstJob) {
    Ref<Dispatch> d = create();
    const std::string path = dir.file("r.rpt");
    set_text(d.get(), u"ReportFileName", path);
    ASSERT_EQ(put(d.get(), u"Destination", variant_i4(2)), S_OK);
    set_text(d.get(), u"PrintFileName", dir.file("o.txt"));
    offer_rows({});
    ASSERT_EQ(print(d.get()), 0) << read(d.get(), u"LastErrorString");
    int first = 0;
    for (int h = 1; h < 400; ++h) {
        auto c = pe::job_calls(pe::pe_job(h));
        if (!c.empty() && c[0] == "JobOpen " + path) first = h;
    }
    ASSERT_NE(first, 0);
    offer_rows({});
    ASSERT_EQ(print(d.get()), 0) << read(d.get(), u"LastErrorString");
    EXPECT_TRUE(pe::job_calls(pe::pe_job(first)).empty());  // closed and gone
    // A close that fails (the engine closed behind the control's back)
    // still prints, and the close's error stays.
    pe::EngineClose();
    pe::EngineOpen();
    offer_rows({});
    EXPECT_EQ(print(d.get()), 0);
    EXPECT_EQ(read(d.get(), u"LastErrorNumber"), std::to_string(20000 + pe::kErrBadJob));
}

TEST_F(ReportPrint, ReportQueriesGoThroughAJobOfTheirOwn) {
    Ref<Dispatch> d = create();
    ScopedVariant r;
    // Without a report file: 20401, raised.
    EXPECT_EQ(comtest::call(d.get(), u"RetrieveDataFiles", DISPATCH_METHOD, {}, &r), hr(0x800A0000u | 20401));
    set_text(d.get(), u"ReportFileName", dir.file("r.rpt"));
    set_list(d.get(), u"DataFiles", 5, "stale");
    ScopedVariant n;
    ASSERT_EQ(comtest::call(d.get(), u"RetrieveDataFiles", DISPATCH_METHOD, {}, &n), S_OK);
    EXPECT_EQ(n.i2, 1);  // the bound report's one table
    ScopedVariant stale;
    ASSERT_EQ(comtest::call(d.get(), u"DataFiles", DISPATCH_PROPERTYGET, {variant_i2(5)}, &stale), S_OK);
    EXPECT_EQ(utf16_to_utf8(bstr_view(stale.bstr)), "");  // the list was refilled
    ScopedVariant logons;
    ASSERT_EQ(comtest::call(d.get(), u"RetrieveLogonInfo", DISPATCH_METHOD, {}, &logons), S_OK);
    EXPECT_EQ(logons.i2, 1);
    ScopedVariant formula;
    ASSERT_EQ(comtest::call(d.get(), u"FetchSelectionFormula", DISPATCH_METHOD, {}, &formula), S_OK);
    EXPECT_EQ(utf16_to_utf8(bstr_view(formula.bstr)), "");
    ScopedVariant params;
    ASSERT_EQ(comtest::call(d.get(), u"RetrieveStoredProcParams", DISPATCH_METHOD, {}, &params), S_OK);
    EXPECT_EQ(params.i2, 0);
    // The report has no subreports: the table read when the file was set
    // is empty, and its job was closed with the others'.
    ScopedVariant count;
    ASSERT_EQ(comtest::call(d.get(), u"GetNSubreports", DISPATCH_METHOD, {}, &count), S_OK);
    EXPECT_EQ(count.i2, 0);
    EXPECT_EQ(comtest::call(d.get(), u"GetNthSubreportName", DISPATCH_METHOD, {variant_i2(0)}, &r),
              hr(0x800A0000u | 20405));
    // Each query's job is closed again.
    for (int h = 1; h < 400; ++h) {
        auto c = pe::job_calls(pe::pe_job(h));
        EXPECT_TRUE(c.empty()) << h << " " << joined(c);
    }
    // A damaged report file: the engine's error, raised.
    {
        std::FILE* f = std::fopen(dir.file("bad.rpt").c_str(), "wb");
        std::fputs("not a report", f);
        std::fclose(f);
    }
    set_text(d.get(), u"ReportFileName", dir.file("bad.rpt"));
    EXPECT_EQ(comtest::call(d.get(), u"FetchSelectionFormula", DISPATCH_METHOD, {}, &r),
              hr(0x800A0000u | (20000 + pe::kErrReportFile)));
    // The engine has no server libraries: a logon is refused and not kept.
    std::vector<Variant> logon = {variant_bstr(u"odbc"), variant_bstr(u"srv"), variant_bstr(u"db"),
                                  variant_bstr(u"me"), variant_bstr(u"pw")};
    EXPECT_EQ(comtest::call(d.get(), u"LogOnServer", DISPATCH_METHOD, logon, &r), hr(0x800A0000u | 20536));
    EXPECT_EQ(read(d.get(), u"LastErrorString"), "Unable to logon to server");
    EXPECT_EQ(comtest::call(d.get(), u"LogOffServer", DISPATCH_METHOD, {variant_i2(1), variant_bool(true)}), S_OK);
    EXPECT_FALSE(has(pe::engine_calls(), "ServerLogOff")) << joined(pe::engine_calls());
}

// ---- subreports ----

// A report with two subreports, "Orders" in the group header and "Lines"
// in the details: the engine's own reports have none, so the test gives
// the entries that list them, and each subreport's job is a job of its own
// on the same report file, whose record shows what was pushed to it.
namespace subfake {
std::string path;
std::vector<std::pair<pe::pe_job, std::string>> opened;
std::vector<pe::pe_job> closed;
int16_t section_count(pe::pe_job) { return 2; }
int16_t section_code(pe::pe_job, int16_t n) { return n == 0 ? 3000 : 4000; }
int16_t count_in_section(pe::pe_job, int16_t) { return 1; }
uint32_t nth_in_section(pe::pe_job, int16_t section, int16_t n) { return uint32_t(section * 10 + n + 1); }
pe::pe_bool info(pe::pe_job, uint32_t h, pe::SubreportInfo* out) {
    if (!out || out->size != pe::kSubreportInfoSize) return 0;
    std::snprintf(out->name, sizeof out->name, "%s", h == 30001 ? "Orders" : "Lines");
    return 1;
}
pe::pe_job open(pe::pe_job parent, const char* name) {
    if (!parent) return 0;
    const pe::pe_job j = pe::JobOpen(path.c_str());
    opened.push_back({j, name});
    return j;
}
pe::pe_bool close(pe::pe_job j) {
    closed.push_back(j);
    return pe::JobClose(j);
}
}  // namespace subfake

class ReportSubreports : public ReportPrint {
  protected:
    void SetUp() override {
        ReportPrint::SetUp();
        subfake::path = dir.file("r.rpt");
        subfake::opened.clear();
        subfake::closed.clear();
        entries.GetSectionCount = &subfake::section_count;
        entries.GetNthSectionCode = &subfake::section_code;
        entries.GetSubreportCountInSection = &subfake::count_in_section;
        entries.GetNthSubreportInSection = &subfake::nth_in_section;
        entries.GetSubreportInfo = &subfake::info;
        entries.SubreportJobOpen = &subfake::open;
        entries.SubreportJobClose = &subfake::close;
    }
    // The report file with main-report settings, exported to CSV.
    Ref<Dispatch> report() {
        Ref<Dispatch> d = create();
        set_text(d.get(), u"ReportFileName", dir.file("r.rpt"));
        EXPECT_EQ(put(d.get(), u"Destination", variant_i4(2)), S_OK);
        EXPECT_EQ(put(d.get(), u"PrintFileType", variant_i4(4)), S_OK);
        set_text(d.get(), u"PrintFileName", dir.file("o.csv"));
        set_text(d.get(), u"SelectionFormula", "{Amount} > 1");
        set_text(d.get(), u"ReportTitle", "Main title");
        EXPECT_EQ(put(d.get(), u"MarginLeft", variant_i2(500)), S_OK);
        return d;
    }
    static std::vector<std::string> bare(const std::vector<std::string>& calls, const std::string& name) {
        std::vector<std::string> got;
        for (const std::string& l : calls)
            if (l.rfind(name + " ", 0) == 0) got.push_back(without_handle(l));
        return got;
    }
};

TEST_F(ReportSubreports, EachSubreportKeepsItsOwnSettings) {
    Ref<Dispatch> d = report();
    ScopedVariant n;
    ASSERT_EQ(comtest::call(d.get(), u"GetNSubreports", DISPATCH_METHOD, {}, &n), S_OK);
    EXPECT_EQ(n.i2, 2);
    // Choosing a subreport stores the main report's settings and shows the
    // subreport's, which start empty (one detail copy); the container is
    // told of every property that moved, and of nothing else.
    Ref<ctltest::NotifySink> sink = make<ctltest::NotifySink>();
    Ref<ConnectionPoint> cp;
    ASSERT_EQ(query<ConnectionPointContainer>(d.get())->find_connection_point(IID_IPropertyNotifySink, cp.put()),
              S_OK);
    uint32_t cookie = 0;
    ASSERT_EQ(cp->advise(sink->unknown(), &cookie), S_OK);
    set_text(d.get(), u"SubreportToChange", "Orders");
    const auto told = [&](int dispid) {
        return std::count(sink->log.begin(), sink->log.end(), "changed " + std::to_string(dispid));
    };
    for (int moved : {33, 41, 20, 13, 14, 64, 22, 23, 21, 44, 56, 57, 111, 29, 30, 31, 32, 99})
        EXPECT_EQ(told(moved), 1) << moved;  // DetailCopies ... SQLQuery ... ReportTitle, the lists
    EXPECT_EQ(told(24), 0);  // Destination is the whole print's
    EXPECT_EQ(told(3), 0);
    sink->log.clear();
    set_text(d.get(), u"SubreportToChange", "Orders");
    EXPECT_TRUE(sink->log.empty());
    cp->unadvise(cookie);
    EXPECT_EQ(read(d.get(), u"SelectionFormula"), "");
    EXPECT_EQ(read(d.get(), u"ReportTitle"), "");
    EXPECT_EQ(read(d.get(), u"MarginLeft"), "0");
    EXPECT_EQ(read(d.get(), u"DetailCopies"), "1");
    // Settings outside the blocks belong to the whole print.
    EXPECT_EQ(read(d.get(), u"Destination"), "2");
    set_text(d.get(), u"SelectionFormula", "{Amount} > 5");
    set_list(d.get(), u"Formulas", 0, "f=1");
    set_text(d.get(), u"SubreportToChange", "Lines");
    EXPECT_EQ(read(d.get(), u"SelectionFormula"), "");
    set_list(d.get(), u"SortFields", 0, "+Name");
    ASSERT_EQ(put(d.get(), u"DetailCopies", variant_i2(3)), S_OK);
    // An unknown name is refused and moves nothing.
    EXPECT_EQ(put(d.get(), u"SubreportToChange", variant_bstr(u"Nope")), hr(0x800A0000u | 20406));
    EXPECT_EQ(read(d.get(), u"LastErrorString"), "Unknown Subreport name");
    EXPECT_EQ(read(d.get(), u"SubreportToChange"), "Lines");
    EXPECT_EQ(read(d.get(), u"DetailCopies"), "3");
    // The same name again moves nothing either.
    set_text(d.get(), u"SubreportToChange", "Lines");
    EXPECT_EQ(read(d.get(), u"DetailCopies"), "3");
    // Back to the main report, then to Orders: each has kept its own.
    set_text(d.get(), u"SubreportToChange", "");
    EXPECT_EQ(read(d.get(), u"SelectionFormula"), "{Amount} > 1");
    EXPECT_EQ(read(d.get(), u"ReportTitle"), "Main title");
    EXPECT_EQ(read(d.get(), u"MarginLeft"), "500");
    EXPECT_EQ(read(d.get(), u"DetailCopies"), "1");
    ScopedVariant f;
    ASSERT_EQ(comtest::call(d.get(), u"Formulas", DISPATCH_PROPERTYGET, {variant_i2(0)}, &f), S_OK);
    EXPECT_EQ(utf16_to_utf8(bstr_view(f.bstr)), "");
    set_text(d.get(), u"SubreportToChange", "Orders");
    EXPECT_EQ(read(d.get(), u"SelectionFormula"), "{Amount} > 5");

    // A new report file brings the main report's settings back and empties
    // the choice.
    set_text(d.get(), u"ReportFileName", dir.file("r2.rpt"));
    EXPECT_EQ(read(d.get(), u"SubreportToChange"), "");
    EXPECT_EQ(read(d.get(), u"SelectionFormula"), "{Amount} > 1");
    EXPECT_EQ(read(d.get(), u"MarginLeft"), "500");
}

TEST_F(ReportSubreports, APrintPushesEachSubreportToAJobOfItsOwn) {
    Ref<Dispatch> d = report();
    set_text(d.get(), u"SubreportToChange", "Orders");
    set_text(d.get(), u"SelectionFormula", "{Amount} > 5");
    set_list(d.get(), u"Formulas", 0, "f=1");
    set_text(d.get(), u"SubreportToChange", "Lines");
    set_list(d.get(), u"SortFields", 0, "+Name");
    set_text(d.get(), u"ReportTitle", "Lines title");
    // The print starts with Orders shown: its settings are a subreport's,
    // not the main report's.
    set_text(d.get(), u"SubreportToChange", "Orders");
    offer_rows({{prneng_test::text("a"), prneng_test::num(9), prneng_test::none(), prneng_test::flag(true)}});
    ASSERT_EQ(print(d.get()), 0) << read(d.get(), u"LastErrorString");

    const auto main = calls_of(dir.file("r.rpt"));
    ASSERT_EQ(subfake::opened.size(), 2u) << joined(main);
    EXPECT_EQ(subfake::opened[0].second, "Orders");
    EXPECT_EQ(subfake::opened[1].second, "Lines");
    EXPECT_EQ(subfake::closed,
              (std::vector<pe::pe_job>{subfake::opened[0].first, subfake::opened[1].first}));
    const auto orders = pe::job_calls(subfake::opened[0].first);
    const auto lines = pe::job_calls(subfake::opened[1].first);
    EXPECT_TRUE(orders.empty() && lines.empty());  // closed by the control
    // What each job was handed: the main report's settings to the main job
    // (the destination and print options only there), each subreport's to
    // its own.
    EXPECT_EQ(bare(main, "SetSelectionFormula"), (std::vector<std::string>{"SetSelectionFormula {Amount} > 1"}))
        << joined(main);
    EXPECT_EQ(bare(main, "SetReportTitle"), (std::vector<std::string>{"SetReportTitle Main title"}));
    EXPECT_TRUE(bare(main, "SetFormula").empty());
    EXPECT_TRUE(bare(main, "SetNthSortField").empty());
    EXPECT_TRUE(has(main, "ExportTo")) << joined(main);
    EXPECT_TRUE(has(main, "JobStart")) << joined(main);
    // Afterwards the properties show Orders again.
    EXPECT_EQ(read(d.get(), u"SelectionFormula"), "{Amount} > 5");
    EXPECT_EQ(read(d.get(), u"SubreportToChange"), "Orders");
}

TEST_F(ReportSubreports, TheSubreportJobsRecordTheirOwnSettings) {
    Ref<Dispatch> d = report();
    set_text(d.get(), u"SubreportToChange", "Orders");
    set_text(d.get(), u"SelectionFormula", "{Amount} > 5");
    set_list(d.get(), u"Formulas", 0, "f=1");
    set_text(d.get(), u"SubreportToChange", "Lines");
    set_list(d.get(), u"SortFields", 0, "+Name");
    set_text(d.get(), u"SubreportToChange", "");
    // Closing a subreport's job is held back so its record can be read.
    entries.SubreportJobClose = [](pe::pe_job j) -> pe::pe_bool {
        subfake::closed.push_back(j);
        return 1;
    };
    offer_rows({});
    ASSERT_EQ(print(d.get()), 0) << read(d.get(), u"LastErrorString");
    ASSERT_EQ(subfake::opened.size(), 2u);
    const auto orders = pe::job_calls(subfake::opened[0].first);
    const auto lines = pe::job_calls(subfake::opened[1].first);
    EXPECT_EQ(bare(orders, "SetSelectionFormula"), (std::vector<std::string>{"SetSelectionFormula {Amount} > 5"}))
        << joined(orders);
    EXPECT_EQ(bare(orders, "SetFormula"), (std::vector<std::string>{"SetFormula f 1"})) << joined(orders);
    EXPECT_TRUE(bare(orders, "SetNthSortField").empty()) << joined(orders);
    EXPECT_EQ(bare(lines, "SetNthSortField").size(), 1u) << joined(lines);
    EXPECT_TRUE(bare(lines, "SetSelectionFormula").empty()) << joined(lines);
    // Main-report steps never reach a subreport: no destination, print
    // options, parameter fields or dialogs.
    for (const auto* calls : {&orders, &lines})
        for (const char* main_only : {"ExportTo", "OutputTo", "SetPrintOptions", "EnableProgressDialog", "JobStart"})
            EXPECT_FALSE(has(*calls, main_only)) << main_only << "\n" << joined(*calls);
    for (pe::pe_job j : subfake::closed) pe::JobClose(j);
}

TEST_F(ReportSubreports, ASubreportFailureStopsBeforeTheJobStarts) {
    Ref<Dispatch> d = report();
    set_text(d.get(), u"SubreportToChange", "Lines");
    set_list(d.get(), u"SortFields", 0, "Name");  // no "+" or "-"
    set_text(d.get(), u"SubreportToChange", "Orders");
    set_text(d.get(), u"SelectionFormula", "{Amount} > 5");
    offer_rows({});
    EXPECT_EQ(print(d.get()), 20511);
    EXPECT_EQ(read(d.get(), u"LastErrorString"), "Sort field must begin with '+' or '-'.");
    const auto main = calls_of(dir.file("r.rpt"));
    EXPECT_FALSE(has(main, "JobStart")) << joined(main);
    // The failing subreport's job was closed; the properties still show
    // the chosen subreport, and the main report's settings are whole.
    EXPECT_EQ(subfake::closed.size(), 2u);
    EXPECT_EQ(read(d.get(), u"SubreportToChange"), "Orders");
    EXPECT_EQ(read(d.get(), u"SelectionFormula"), "{Amount} > 5");
    set_text(d.get(), u"SubreportToChange", "");
    EXPECT_EQ(read(d.get(), u"SelectionFormula"), "{Amount} > 1");
    EXPECT_EQ(read(d.get(), u"MarginLeft"), "500");
    // A subreport the engine cannot open stops the print with its error.
    set_text(d.get(), u"SubreportToChange", "Lines");
    set_list(d.get(), u"SortFields", 0, "+Name");
    entries.SubreportJobOpen = &pe::SubreportJobOpen;
    offer_rows({});
    EXPECT_EQ(print(d.get()), 20000 + pe::kErrIndex);
    EXPECT_EQ(read(d.get(), u"SubreportToChange"), "Lines");
}

// ---- the print window's parent ----

TEST_F(ReportPrint, APrintWindowParentMustBeAWindow) {
    ctltest::Desk desk;
    Ref<ctltest::FakeSite> site = make<ctltest::FakeSite>(&desk.layer, desk.frame);
    site->set_ambient(DISPID_AMBIENT_USERMODE, variant_bool(true));
    struct Case {
        bool sited;
        int32_t parent;  // -1: the desk's frame
        bool refused;
    } cases[] = {{true, 0, false}, {true, -1, false}, {true, 0x7FFF0001, true}, {false, 0, false}, {false, 4, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.parent);
        Ref<Dispatch> d = create();
        if (c.sited) ASSERT_EQ(query<OleObject>(d.get())->set_client_site(site.get()), S_OK);
        const std::string path = dir.file("r.rpt");
        set_text(d.get(), u"ReportFileName", path);
        const int32_t parent = c.parent == -1 ? int32_t(desk.frame) : c.parent;
        ASSERT_EQ(put(d.get(), u"WindowParentHandle", variant_i4(parent)), S_OK);
        offer_rows({});
        const int r = print(d.get());
        const auto calls = calls_of(path);
        if (c.refused) {
            EXPECT_EQ(r, 20502);
            EXPECT_EQ(read(d.get(), u"LastErrorString"), "Invalid Parent Window Handle.");
            EXPECT_FALSE(has(calls, "OutputToWindow")) << joined(calls);
        } else {
            EXPECT_NE(r, 20502) << read(d.get(), u"LastErrorString");
            std::string line;
            for (const std::string& l : calls)
                if (l.rfind("OutputToWindow", 0) == 0) line = l;
            ASSERT_FALSE(line.empty()) << joined(calls);
            EXPECT_EQ(line.substr(line.rfind(' ') + 1), std::to_string(parent)) << line;
        }
        if (c.sited) query<OleObject>(d.get())->set_client_site(nullptr);
    }
}

TEST_F(ReportPrint, ThePrintWindowHasACaptionWhenTitledOrOverAnMdiFrame) {
    ctltest::Desk desk;
    Ref<ctltest::FakeSite> site = make<ctltest::FakeSite>(&desk.layer, desk.frame);
    site->set_ambient(DISPID_AMBIENT_USERMODE, variant_bool(true));
    entries.SetWindowLayer = &pe::SetWindowLayer;  // the preview shows on the desk
    ui::Ui& f = desk.facade;
    auto window = [&](ui::Hwnd parent, const char* class_name) {
        ui::CreateParams p;
        p.parent = parent;
        p.style = (parent ? ui::WS_CHILD : ui::WS_CAPTION) | ui::WS_VISIBLE;
        p.rect = {0, 0, 200, 100};
        p.class_name = class_name;
        return f.create_window(p);
    };
    // An MDI frame: its client area is the window layer's MDI area.
    const ui::Hwnd mdi_frame = window(0, "");
    std::unique_ptr<ui::MdiAreaPeer> area = ui::peer_factory_of(f).mdi_area(f, mdi_frame, 0xE900, {0, 0, 200, 100});
    ASSERT_NE(area, nullptr);
    EXPECT_EQ(desk.layer.get_class_name(area->hwnd()), "MDICLIENT");
    // A window of children of other classes (one only starting like it),
    // and one holding the class deeper down, in other letters' case.
    const ui::Hwnd plain = window(0, "");
    window(window(plain, ""), "MDICLIENTS");
    const ui::Hwnd deep = window(0, "");
    window(window(deep, "Static"), "MdiClient");
    struct Case {
        const char* title;
        ui::Hwnd parent;
        bool caption;
    } cases[] = {{"", 0, false},    {"Sales", 0, true},    {"", plain, false},        {"", mdi_frame, true},
                 {"", deep, true},  {"Sales", plain, true}, {"Sales", mdi_frame, true}};
    for (const Case& c : cases) {
        std::string trace = c.title;
        trace += ' ';
        trace += std::to_string(c.parent);
        SCOPED_TRACE(trace);
        Ref<Dispatch> d = create();
        ASSERT_EQ(query<OleObject>(d.get())->set_client_site(site.get()), S_OK);
        const std::string path = dir.file("r.rpt");
        set_text(d.get(), u"ReportFileName", path);
        set_text(d.get(), u"WindowTitle", c.title);
        ASSERT_EQ(put(d.get(), u"WindowParentHandle", variant_i4(int32_t(c.parent))), S_OK);
        offer_rows({});
        EXPECT_EQ(print(d.get()), 0) << read(d.get(), u"LastErrorString");
        std::string line;
        for (const std::string& l : calls_of(path))
            if (l.rfind("OutputToWindow", 0) == 0) line = l;
        ASSERT_FALSE(line.empty());
        // ... style parent: the style is the last field but one.
        const size_t last = line.rfind(' '), before = line.rfind(' ', last - 1);
        const uint32_t style = uint32_t(std::stoul(line.substr(before + 1, last - before - 1)));
        EXPECT_EQ(style & ui::WS_CAPTION, c.caption ? ui::WS_CAPTION : 0u) << line;
        // The rest of the style is the frame's settings alone.
        EXPECT_EQ(style & ~ui::WS_CAPTION,
                  ui::WS_VISIBLE | ui::WS_THICKFRAME | ui::WS_SYSMENU | ui::WS_MINIMIZEBOX | ui::WS_MAXIMIZEBOX)
            << line;
        query<OleObject>(d.get())->set_client_site(nullptr);
    }
}

TEST(ReportPushTexts, FieldsFlagsSectionsColoursAndDays) {
    EXPECT_EQ(rp::split_fields("  a  ;b;  c d  ", 3), (std::vector<std::string>{"a", "b", "c d  "}));
    EXPECT_EQ(rp::split_fields("a;b;c;d", 2), (std::vector<std::string>{"a", "b;c;d"}));
    EXPECT_EQ(rp::split_fields("a", 3), (std::vector<std::string>{"a", "", ""}));
    struct Section {
        const char* name;
        int code;  // -1 bad
    } sections[] = {{"ALL", 0},          {"title", 1000},      {"GH2", 3001},        {"GF9", 5008},
                    {"GRNDTTL", 8000},   {"Summary", 8000},    {"GROUPHDR.1.2", 3051}, {"pageftr.30.41", 7030},
                    {"GROUPHDR.1", -1},  {"GH0", -1},          {"NOPE.1.2", -1},     {"GROUPHDR.1.2.3", -1}};
    for (auto& s : sections) {
        int16_t code = -7;
        EXPECT_EQ(rp::section_code(s.name, &code), s.code >= 0) << s.name;
        if (s.code >= 0) EXPECT_EQ(code, s.code) << s.name;
    }
    EXPECT_EQ(rp::colour_field("255"), 255);
    EXPECT_EQ(rp::colour_field(".255"), 65280);
    EXPECT_EQ(rp::colour_field("1.2.3"), 1 + 512 + 3 * 65536);
    EXPECT_EQ(rp::colour_field(""), -2);
    for (const char* t : {"T", "yes", "1"}) EXPECT_EQ(rp::flag_field(t, -1), 1) << t;
    for (const char* t : {"f", "No", "0"}) EXPECT_EQ(rp::flag_field(t, -1), 0) << t;
    for (const char* t : {"", "x"}) EXPECT_EQ(rp::flag_field(t, -1), -1) << t;
    EXPECT_EQ(rp::number_field("  -12x"), -12);
    EXPECT_EQ(rp::number_field("x"), 0);
    struct Day {
        int y, m, d;
        int32_t n;  // 0: invalid
    } days[] = {{1582, 10, 15, 2299160}, {1582, 10, 4, 2299159}, {1899, 12, 30, 2415018}, {2000, 1, 1, 2451544},
                {2000, 2, 29, 2451603},  {1900, 2, 29, 0},       {2001, 13, 1, 0},        {-4714, 1, 1, 0}};
    for (auto& c : days) {
        int32_t n = 0;
        EXPECT_EQ(rp::day_number(c.y, c.m, c.d, &n), c.n != 0) << c.y << "-" << c.m << "-" << c.d;
        if (c.n) EXPECT_EQ(n, c.n) << c.y << "-" << c.m << "-" << c.d;
    }
    pe::LogOnInfo l;
    rp::parse_logon(" dsn = srv ; Database=db\t;uid=me;pwd=pw;verylongkey1=x", &l);
    EXPECT_STREQ(l.server, "srv");
    EXPECT_STREQ(l.database, "db");
    EXPECT_STREQ(l.user_id, "me");
    EXPECT_STREQ(l.password, "pw");
    EXPECT_EQ(l.size, pe::kLogOnInfoSize);
}

}  // namespace
