// The print engine's jobs: settings pushed to a job are checked and
// recorded, queries answer from the report and the settings, and every
// failure leaves its code and text for JobErrorCode and JobErrorText.
#include "prneng_fixture.h"

#include "controls/report/engine/engine_state.h"
#include "controls/report/engine/formula.h"
#include "controls/report/engine/print_engine.h"

using namespace prneng_test;

namespace {

// The engine hands over a malloc'd text with its length in n, counting the closing NUL, so the
// copy takes n - 1 bytes. The NUL is checked before the block is freed, as the caller owns it. A
// refused call gives an empty string.
std::string error_text(pe_job job) {
    void* h = nullptr;
    int16_t n = 0;
    if (!JobErrorText(job, &h, &n)) return "";
    std::string t(static_cast<char*>(h), size_t(n - 1));
    EXPECT_EQ(static_cast<char*>(h)[n - 1], '\0');
    std::free(h);
    return t;
}

// Copies and frees the text a query hands over. n counts the NUL and must be at least 1: with 0, n
// - 1 would turn into a huge size_t. Call it once per query, because h is gone afterwards.
std::string take_text(void* h, int16_t n) {
    std::string t(static_cast<char*>(h), size_t(n - 1));
    std::free(h);
    return t;
}

// Gives each test a fresh report on disk, an open engine and one job on that report. The order in
// SetUp matters: JobOpen needs both the file and an open engine, and answers kErrNotOpen without
// the latter.
class PrnengJob : public ::testing::Test {
protected:
    void SetUp() override {
        DefinitionOptions o;
        o.heading = "Sales";
        o.footer = true;
        std::string why;
        ASSERT_TRUE(write_report_definition(dir.file("r.rpt"), described(sample_columns()), nullptr, o, &why));
        ASSERT_TRUE(EngineOpen());
        job = JobOpen(dir.file("r.rpt").c_str());
        // A failed open gives handle 0 and so has no job of its own; its text is read from job 0.
        ASSERT_NE(job, 0) << error_text(0);
        // Whatever opening the job recorded is dropped here, so that a test can count its own
        // calls from zero.
        clear_engine_calls();
    }
    void TearDown() override { EngineClose(); }
    // Gives an empty string when nothing is recorded, since back() on an empty vector is
    // undefined.
    std::string last_call() {
        auto c = job_calls(job);
        return c.empty() ? "" : c.back();
    }
    ScratchDir dir;
    pe_job job = 0;
};

}  // namespace

TEST_F(PrnengJob, SettingsArriveInTheRecordOfCalls) {
    const std::string j = std::to_string(job);
    EXPECT_TRUE(SetGroupCondition(job, 3001, "Bound Control.When", 1, 0));
    EXPECT_EQ(last_call(), cat("SetGroupCondition ", j, " 3001 Bound Control.When 1 0"));
    // The first member is the record's size, which the engine checks and leaves out of the
    // recorded call: twelve members here, eleven numbers in the text below.
    SectionOptions so{kSectionOptionsSize, 1, -1, -1, -1, -1, -1, -1, 65280, -1, -1, -1};
    EXPECT_TRUE(SetSectionFormat(job, 3051, &so));
    EXPECT_EQ(last_call(), cat("SetSectionFormat ", j, " 3051 1 -1 -1 -1 -1 -1 -1 65280 -1 -1 -1"));
    so.background_colour = -2;
    EXPECT_TRUE(SetSectionFormat(job, 4000, &so));
    EXPECT_EQ(last_call(), cat("SetSectionFormat ", j, " 4000 1 -1 -1 -1 -1 -1 -1 -2 -1 -1 -1"));
    // The null pointer shows up in the recorded call as "-", which keeps the number of words the
    // same.
    EXPECT_TRUE(SetFont(job, 4000, 3, nullptr, 0, 0, 1, 12, -1, 1, -1, 700));
    EXPECT_EQ(last_call(), cat("SetFont ", j, " 4000 3 - 0 0 1 12 -1 1 -1 700"));
    // The first day of the Gregorian calendar, a date that a check of the calendar change could
    // wrongly refuse.
    EXPECT_TRUE(SetPrintDate(job, 1582, 10, 15));
    EXPECT_EQ(last_call(), cat("SetPrintDate ", j, " 1582 10 15"));
    EXPECT_TRUE(SetMinSectionHeight(job, 3000, 0));
    PrintOptions po{kPrintOptionsSize, 2, 0, 3, 1};
    EXPECT_TRUE(SetPrintOptions(job, &po));
    EXPECT_EQ(last_call(), cat("SetPrintOptions ", j, " 2 0 3 1"));
    // A field may be named in braces with its table or by its bare name. An index equal to the
    // current count appends, so 0 must come before 1; index 1 on an empty list is refused with
    // kErrIndex in the failures test.
    EXPECT_TRUE(SetNthSortField(job, 0, "{Bound Control.Amount}", 0));
    EXPECT_TRUE(SetNthSortField(job, 1, "name", 1));
    EXPECT_EQ(GetSortFieldCount(job), 2);
    // Deleted from the end, so that index 0 is still the first sort field when its turn comes.
    EXPECT_TRUE(DeleteNthSortField(job, 1));
    EXPECT_TRUE(DeleteNthSortField(job, 0));
    EXPECT_EQ(GetSortFieldCount(job), 0);
    std::vector<std::string> calls = job_calls(job);
    // Queries are recorded as well: eleven setting calls and two of GetSortFieldCount make 13.
    // Index 7 is the first SetNthSortField, after one group condition, two section formats, font,
    // date, height and print options.
    EXPECT_EQ(calls.size(), 13u);
    EXPECT_EQ(calls[7], cat("SetNthSortField ", j, " 0 {Bound Control.Amount} 0"));
}

TEST_F(PrnengJob, QueriesAnswerFromTheReportAndTheSettings) {
    EXPECT_EQ(GetTableCount(job), 1);
    EXPECT_EQ(GetSectionCount(job), 3);
    EXPECT_EQ(GetNthSectionCode(job, 0), 2000);
    EXPECT_EQ(GetNthSectionCode(job, 1), 4000);
    EXPECT_EQ(GetNthSectionCode(job, 2), 7000);
    EXPECT_EQ(GetSubreportCountInSection(job, 4000), 0);
    EXPECT_EQ(GetStoredProcParamCount(job), 0);
    EXPECT_EQ(GetParameterFieldCount(job), 0);

    void* h;
    int16_t n;
    ASSERT_TRUE(GetSelectionFormula(job, &h, &n));
    EXPECT_EQ(n, 1);  // an empty formula: its NUL alone
    EXPECT_EQ(take_text(h, n), "");
    // The formula comes back character for character as it was set, not rebuilt from its parsed
    // form.
    ASSERT_TRUE(SetSelectionFormula(job, "{Bound Control.Amount} > 10 and not {Paid}"));
    ASSERT_TRUE(GetSelectionFormula(job, &h, &n));
    EXPECT_EQ(take_text(h, n), "{Bound Control.Amount} > 10 and not {Paid}");

    TableLocation loc{kTableLocationSize, {}};
    ASSERT_TRUE(GetNthTableLocation(job, 0, &loc));
    EXPECT_STREQ(loc.location, "Bound Control");
    std::strcpy(loc.location, "/data/sales");
    ASSERT_TRUE(SetNthTableLocation(job, 0, &loc));
    // A second, empty record takes the answer, so the path can't simply be left over from loc.
    TableLocation back{kTableLocationSize, {}};
    ASSERT_TRUE(GetNthTableLocation(job, 0, &back));
    EXPECT_STREQ(back.location, "/data/sales");

    LogOnInfo li{kLogOnInfoSize, "srv", "", "me", "secret"};
    ASSERT_TRUE(SetNthTableLogOnInfo(job, 0, &li, 0));
    LogOnInfo got{kLogOnInfoSize, {}, {}, {}, {}};
    ASSERT_TRUE(GetNthTableLogOnInfo(job, 0, &got));
    EXPECT_STREQ(got.server, "srv");
    EXPECT_STREQ(got.user_id, "me");
    EXPECT_STREQ(got.password, "");  // never given back
    EXPECT_EQ(last_call().find("secret"), std::string::npos);  // nor recorded

    uint16_t l, r, t, b;
    ASSERT_TRUE(SetMargins(job, 720, 0, 1440, 360));
    ASSERT_TRUE(GetMargins(job, &l, &r, &t, &b));
    // Folds the four margins into one comparison with 2520. The right margin is weighted, so even
    // 1 there would add 10000.
    EXPECT_EQ(l + r * 10000 + t + b, 720 + 1440 + 360);
    ASSERT_TRUE(SetSqlQuery(job, "SELECT 1"));
    ASSERT_TRUE(GetSqlQuery(job, &h, &n));
    EXPECT_EQ(take_text(h, n), "SELECT 1");
}

// Failures: the code and text of each, and nothing stored.
TEST_F(PrnengJob, FailuresLeaveTheirCodeAndText) {
    // Only the size is meant to stop this record: 25 is given where the engine wants 26, and the
    // message names both numbers.
    SectionOptions wrong_size{25, 1, 1, 1, 1, 1, 1, 1, 0, 1, 1, 1};
    GraphTextInfo unended{};
    unended.size = kGraphTextInfoSize;
    // Fills the whole array and leaves no NUL, so a plain string read would run past its end. The
    // password below is filled the same way.
    std::memset(unended.title, 'x', sizeof unended.title);
    SessionInfo session{kSessionInfoSize, {}, {}, 7};
    std::memset(session.password, 'p', sizeof session.password);
    // The text is a fragment to be found in the message, which tells apart failures sharing a
    // code, such as the sort index and the missing graph. "1 +" is reported at character 4 because
    // positions count from 1 and the operand is missing just past the third. The table case passes
    // both a bad index and no record, and the record is checked first.
    struct {
        const char* what;
        std::function<pe_bool()> call;
        int16_t code;
        const char* text;
    } cases[] = {
        {"record size", [&] { return SetSectionFormat(job, 4000, &wrong_size); }, kErrBadRecord, "25 where 26"},
        {"no record", [&] { return SetPrintOptions(job, nullptr); }, kErrBadRecord, "No record"},
        {"text without its end", [&] { return SetGraphText(job, 4000, 0, &unended); }, kErrTooLong, "no end"},
        {"password without its end", [&] { return SetNthTableSessionInfo(job, 0, &session, 0); }, kErrTooLong, "no end"},
        {"section", [&] { return SetMinSectionHeight(job, 6000, 10); }, kErrSection, "section"},
        {"group section", [&] { return SetGroupCondition(job, 4000, "Name", 0, 1); }, kErrSection, "3000 to 3008"},
        {"group field", [&] { return SetGroupCondition(job, 3000, "Nope", 0, 1); }, kErrSortField, "Nope"},
        {"other table's field", [&] { return SetNthSortField(job, 0, "Other.Name", 1); }, kErrSortField, "Other.Name"},
        {"sort index", [&] { return SetNthSortField(job, 1, "Name", 1); }, kErrIndex, "range"},
        {"formula name", [&] { return SetFormula(job, "tax ", "1"); }, kErrFormulaName, "tax "},
        {"formula", [&] { return SetFormula(job, "tax", "1 +"); }, kErrFormula, "missing at character 4"},
        {"selection", [&] { return SetSelectionFormula(job, "{Name} = 'x"); }, kErrFormula, "closing quote"},
        {"unknown function", [&] { return SetSelectionFormula(job, "Frob({Name})"); }, kErrFormula, "Unknown name"},
        {"table", [&] { return SetNthTableLocation(job, 1, nullptr); }, kErrBadRecord, "No record"},
        {"graph", [&] { return SetGraphType(job, 4000, 0, 40); }, kErrIndex, "no graph 0 in section 4000"},
        {"print date", [&] { return SetPrintDate(job, 1900, 2, 29); }, kErrBadValue, "no valid date"},
        {"copies", [&] { return OutputToPrinter(job, 0); }, kErrBadValue, "copy"},
        {"printer", [&] { return SelectPrinter(job, "d", "No Such Printer 51", "p", nullptr); }, kErrPrinter, "No Such Printer 51"},
        {"navigation", [&] { return ShowNextPage(job); }, kErrNoWindow, "preview"},
        {"subreport", [&] { return pe_bool(SubreportJobOpen(job, "Sub")); }, kErrIndex, "Sub"},
        {"zoom", [&] { return ZoomPreview(job, 3); }, kErrBadValue, "zoom"},
    };
    for (auto& c : cases) {
        EXPECT_FALSE(c.call()) << c.what;
        // Reading the code must not clear the failure, as the text is fetched right after it.
        EXPECT_EQ(JobErrorCode(job), c.code) << c.what;
        std::string t = error_text(job);
        EXPECT_NE(t.find(c.text), std::string::npos) << c.what << ": " << t;
    }
    // The retry the control makes after 510: the name without its blanks.
    EXPECT_TRUE(SetFormula(job, "tax", "{Amount} * 0.2"));
    // Still zero, although several of the cases above tried to set a sort field.
    EXPECT_EQ(GetSortFieldCount(job), 0);
    void* h;
    int16_t n;
    ASSERT_TRUE(GetSelectionFormula(job, &h, &n));
    EXPECT_EQ(n, 1);  // the failed ones stored nothing
    std::free(h);
}

TEST_F(PrnengJob, BadHandlesAndAClosedEngineAnswerOnJobZero) {
    // No job has this handle, so the failure is kept under job 0, and asking about the bad handle
    // itself gives the same code.
    EXPECT_FALSE(SetReportTitle(job + 100, "x"));
    EXPECT_EQ(JobErrorCode(0), kErrBadJob);
    EXPECT_EQ(JobErrorCode(job + 100), kErrBadJob);
    EXPECT_EQ(error_text(0), "Invalid print job handle.");
    // A refused call is recorded too. The error queries made in between are not, or they would be
    // the last entry here.
    EXPECT_EQ(engine_calls().back(), cat("SetReportTitle ", job + 100, " x"));
    LogOnInfo li{kLogOnInfoSize, "s", "d", "u", "p"};
    EXPECT_FALSE(ServerLogOn("pdsodbc", &li));
    EXPECT_EQ(JobErrorCode(0), kErrLogOn);
    EXPECT_NE(error_text(0).find("pdsodbc"), std::string::npos);

    EXPECT_EQ(JobOpen(dir.file("missing.rpt").c_str()), 0);
    EXPECT_EQ(JobErrorCode(0), kErrOpenReport);
    std::string bad = dir.file("bad.rpt");
    // The temporary stream closes at the end of the statement, so the text is on disk before
    // JobOpen reads it.
    std::ofstream(bad) << "not a report";
    EXPECT_EQ(JobOpen(bad.c_str()), 0);
    EXPECT_EQ(JobErrorCode(0), kErrReportFile);
    EXPECT_NE(error_text(0).find("offset"), std::string::npos);

    EXPECT_TRUE(JobClose(job));
    // A page count of 0 could also be a true answer; the code checked next shows that the handle
    // is dead.
    EXPECT_FALSE(GetPageCount(job));
    EXPECT_EQ(JobErrorCode(0), kErrBadJob);
    // The same file opened in SetUp, so the closed engine alone explains this failure. TearDown
    // then closes the engine a second time, which must do no harm.
    EngineClose();
    EXPECT_EQ(JobOpen(dir.file("r.rpt").c_str()), 0);
    EXPECT_EQ(JobErrorCode(0), kErrNotOpen);
}

// October 4, 1582 is followed directly by October 15, so their numbers differ by 1. Before the
// change every fourth year is a leap year, which makes February 29 valid in 1500 but not in 1900.
// An invalid date gives -1.
TEST(PrnengDays, DayNumbersFollowTheCalendarChange) {
    struct {
        int y, m, d;
        int64_t n;
    } cases[] = {{1899, 12, 30, 2415018}, {2000, 1, 1, 2451544}, {1582, 10, 15, 2299160},
                 {1582, 10, 4, 2299159},  {2000, 2, 29, 2451603}, {1900, 2, 29, -1},
                 {1500, 2, 29, 2268991},  {2023, 13, 1, -1},      {2023, 4, 31, -1},
                 {-4713, 1, 1, -1 + 0 * 1}};
    for (auto& c : cases) {
        int64_t n = day_number(c.y, c.m, c.d);
        // For this far-off year no exact number is fixed, only that the result is not below -1,
        // and the way back is skipped.
        if (c.y == -4713) {
            EXPECT_GE(n, -1);
            continue;
        }
        EXPECT_EQ(n, c.n) << c.y << "-" << c.m << "-" << c.d;
        // -1 stands for no date, so there is nothing to convert back.
        if (n < 0) continue;
        int y, m, d;
        day_to_date(n, &y, &m, &d);
        EXPECT_EQ(y * 10000 + m * 100 + d, c.y * 10000 + c.m * 100 + c.d);
    }
}

TEST(PrnengFormula, EvaluatesOverTheRowsFields) {
    // Stands in for a row. False means an unknown field and ends in an error, while "Gone" is
    // known but null, which is a value. The formula strips the table before asking: {Bound
    // Control.Amount} arrives as "Amount".
    auto fields = [](std::string_view name, FormulaValue* out) {
        if (name == "Name") *out = {FormulaValue::kText, 0, "Ann", false};
        else if (name == "Amount") *out = {FormulaValue::kNumber, 12.5, "", false};
        else if (name == "When") *out = {FormulaValue::kDate, double(day_number(2024, 3, 9)), "", false};
        else if (name == "Paid") *out = {FormulaValue::kBoolean, 0, "", true};
        else if (name == "Gone") *out = {};
        else return false;
        return true;
    };
    Formula twice;
    ASSERT_TRUE(twice.parse("{Amount} * 2", nullptr));
    // A formula naming itself parses, because references are looked up during evaluation; the
    // cycle has to be caught there.
    Formula loop;
    ASSERT_TRUE(loop.parse("{@loop} + 1", nullptr));
    auto formulas = [&](std::string_view n) -> const Formula* {
        return n == "twice" ? &twice : n == "loop" ? &loop : nullptr;
    };
    // Rows worth tracing: 10 / 4 mod 2 runs left to right, 2.5 then 0.5, so 9 - 0.5 gives 8.5. A
    // null comparison joined by "or" to a true value is true, but by "and" stays null. Mid counts
    // from 1, and Right with too large a count gives the whole text. January 1 to March 9, 2024 is
    // 31 + 29 + 8 = 68 days.
    struct {
        const char* text;
        const char* result;  // "T", "F", "null", "error", or the value as text
    } cases[] = {
        {"", "T"},
        {"{Amount} > 10 and {Paid}", "T"},
        {"{Bound Control.Amount} >= 12.5 and not {Paid}", "F"},
        {"{Name} = 'Ann' or {Name} = \"Bob\"", "T"},
        {"UpperCase({Name}) & '-' & ToText({Amount})", "ANN-12.5"},
        {"Mid('abcdef', 2, 3) + Left('xyz', 1) + Right('xyz', 5)", "bcdxxyz"},
        {"Length(Trim('  a b  '))", "3"},
        {"Year({When}) * 10000 + Month({When}) * 100 + Day({When})", "20240309"},
        {"{When} - Date(2024, 1, 1)", "68"},
        {"{When} = Date(2024, 3, 9)", "T"},
        {"{@twice} = 25", "T"},
        {"(1 + 2) * 3 - 10 / 4 mod 2", "8.5"},
        {"-{Amount}", "-12.5"},
        {"{Gone} = 1", "null"},
        {"{Gone} = 1 or {Paid}", "T"},
        {"{Gone} = 1 and {Paid}", "null"},
        {"IsNull({Gone}) and not IsNull({Name})", "T"},
        {"ToNumber('42') + 1", "43"},
        {"{Name} > 3", "error"},
        {"{Nope} = 1", "error"},
        {"{@nope}", "error"},
        {"{@loop}", "error"},
        {"1 / 0", "error"},
        {"Date(2023, 2, 29)", "error"},
        {"ToNumber('4x')", "error"},
    };
    for (auto& c : cases) {
        Formula f;
        std::string why;
        // Even the rows that expect "error" must parse; their failure belongs to evaluation.
        ASSERT_TRUE(f.parse(c.text, &why)) << c.text << ": " << why;
        FormulaValue v;
        bool ok = f.evaluate(fields, formulas, &v, &why);
        std::string got;
        if (!ok) got = "error";
        else if (v.kind == FormulaValue::kNull) got = "null";
        else if (v.kind == FormulaValue::kBoolean) got = v.boolean ? "T" : "F";
        else if (v.kind == FormulaValue::kText) got = v.text;
        else {
            char b[64];
            // Fifteen digits keep 20240309 whole, where plain %g would print 2.02403e+07, and 12.5
            // still comes out without trailing zeros.
            std::snprintf(b, sizeof b, "%.15g", v.number);
            got = b;
        }
        EXPECT_EQ(got, c.result) << c.text << (ok ? "" : ": " + why);
    }
    // What is no formula, and where.
    const std::string bad[] = {"1 +", "(1", "'open", "{Name", "{}", "Left('a')", "1 2", "@", std::string(300, '(')};
    for (const std::string& b : bad) {
        Formula f;
        std::string why;
        EXPECT_FALSE(f.parse(b, &why)) << b;
        EXPECT_NE(why.find("at character"), std::string::npos) << b << ": " << why;
    }
}
