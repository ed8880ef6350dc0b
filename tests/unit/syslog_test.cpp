// The system log: stamp, tags, continuations, routing by the log table,
// alerts and the system-error report.
#include "base/syslog.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "engine/job/job.h"
#include "platform/host.h"
#include "platform/ui_alert.h"

namespace zvk {
namespace {

// Drives the log through ntLog, ntZvklog_time and ntSysErrorLog and compares the exact text that
// comes out. Output is looked for in zvklog.dbg in a temporary folder, in the alerts that
// record_alert collects, and on the captured standard streams. Clock, folder, alert handler, time
// zone and open-line state belong to the whole process, so the fixture sets them before a test and
// puts them back or resets them after it. Tests move g_now to choose the stamp of the next record.
constexpr time_t kMar05 = 1709652645;   // 2024-03-05 15:30:45 UTC
constexpr time_t kDec25 = 1703519999;   // 2023-12-25 15:59:59 UTC
constexpr const char* kStamp = "[Mar-05-24 15:30:45]";

time_t g_now = kMar05;
time_t fixed_clock() { return g_now; }

struct alert {
    std::string text, caption;
};
std::vector<alert> g_alerts;
// The braces build std::string copies, so a kept alert doesn't depend on the caller's buffers
// after the call returns.
void record_alert(const char* text, const char* caption) { g_alerts.push_back({text, caption}); }

class SysLog : public ::testing::Test {
protected:
    void SetUp() override {
        // The stamp is local time: pin the zone, and give it back afterwards.
        if (const char* tz = getenv("TZ")) saved_tz_ = tz, had_tz_ = true;
        // In another zone kMar05 would not print as 15:30:45, and the expected stamps are fixed
        // text.
        setenv("TZ", "UTC0", 1);
        // setenv alone need not reach the C library's zone data; tzset makes it read TZ again.
        tzset();
        // mkdtemp replaces the X's in place, so the template has to be a writable array and not a
        // literal.
        char tmpl[] = "/tmp/zvk_syslog_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
        log_set_dir(dir_.c_str());
        g_now = kMar05;
        log_set_clock(fixed_clock);
        // Without this, an unfinished line or a stamp from an earlier test would show in the first
        // record of this one.
        log_reset();
        g_alerts.clear();
        previous_alert_ = ui_set_alert_handler(record_alert);
    }
    void TearDown() override {
        ui_set_alert_handler(previous_alert_);
        log_set_clock(nullptr);
        log_set_dir(nullptr);
        log_reset();
        // Must come before rmdir, which removes only empty folders. When a test wrote no file the
        // call merely fails, and the result is ignored.
        std::remove(dbg_path().c_str());
        rmdir(dir_.c_str());
        // The flag tells a TZ that was unset from one that was set but empty.
        if (had_tz_)
            setenv("TZ", saved_tz_.c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }
    std::string dbg_path() const { return dir_ + "/zvklog.dbg"; }
    bool dbg_exists() const { return std::ifstream(dbg_path()).good(); }
    std::string dbg() const {
        // Binary mode keeps newlines byte for byte. A file that doesn't exist reads as an empty
        // string; use dbg_exists to tell the two apart.
        std::ifstream in(dbg_path(), std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }

    std::string dir_;
    std::string saved_tz_;
    bool had_tz_ = false;
    ui_alert_fn previous_alert_ = nullptr;
};

TEST_F(SysLog, StampAndTagPrefixEachRecord) {
    struct Case {
        time_t when;
        int level;
        const char* expected;
    } cases[] = {
        {kMar05, LOG_LEVEL_DEBUG, "[Mar-05-24 15:30:45] d value 42\n"},  // day below 10 gets "0"
        {kDec25, LOG_LEVEL_DEBUG, "[Dec-25-23 15:59:59] d value 42\n"},
        {kMar05, LOG_LEVEL_DEBUG | LOG_LEVEL_INFO, "[Mar-05-24 15:30:45]?? value 42\n"},
        {kMar05, LOG_LEVEL_DEBUG | LOG_LEVEL_ERROR, "[Mar-05-24 15:30:45]?? value 42\n"},
    };
    for (const Case& c : cases) {
        // Records add up in the file, so it is removed to leave the text of one case. No log_reset
        // is needed here, because each case ends its line.
        std::remove(dbg_path().c_str());
        g_now = c.when;
        EXPECT_EQ(ntLog(c.level, "value %d\n", 42), 0);
        EXPECT_EQ(dbg(), c.expected) << "level " << c.level;
    }
}

// A continuation joins the line if the format before it had no newline; otherwise it gets twenty
// dots, the width of the stamp, and the tag. So "a", "b", "c\n", "d\n" give one line "abc" and a
// dotted line "d".
TEST_F(SysLog, ContinuationsJoinOrPrefixLines) {
    // Each step: level (0 = continuation) and format; then the file content.
    struct Step {
        int level;
        const char* fmt;
    };
    struct Case {
        std::vector<Step> steps;
        std::string expected;
    } cases[] = {
        {{{16, "first "}, {0, "second\n"}}, std::string(kStamp) + " d first second\n"},
        {{{16, "first\n"}, {0, "second\n"}},
         std::string(kStamp) + " d first\n" + std::string(20, '.') + " d second\n"},
        {{{16, "open"}, {16, "next\n"}},
         std::string(kStamp) + " d open\n" + kStamp + " d next\n"},
        {{{16, "a"}, {0, "b"}, {0, "c\n"}, {0, "d\n"}},
         std::string(kStamp) + " d abc\n" + std::string(20, '.') + " d d\n"},
        // A continuation before anything writes nothing but still sets the
        // line-start flag by its format: an unfinished one makes the next
        // record start with a newline.
        {{{0, "lost\n"}, {16, "x\n"}}, std::string(kStamp) + " d x\n"},
        {{{0, "lost"}, {16, "x\n"}}, "\n" + std::string(kStamp) + " d x\n"},
        // Continuations of an information message go where it went: nowhere.
        {{{1, "info "}, {0, "more\n"}, {16, "y\n"}}, std::string(kStamp) + " d y\n"},
    };
    for (const Case& c : cases) {
        std::remove(dbg_path().c_str());
        // Without the reset, "lost" would continue the debug record of the case before and be
        // written.
        log_reset();
        for (const Step& s : c.steps) ntLog(s.level, s.fmt, 0);
        EXPECT_EQ(dbg(), c.expected);
    }
    EXPECT_TRUE(g_alerts.empty());
}

TEST_F(SysLog, TableRoutesDebugToFileAndErrorsToTheAlertOnly) {
    testing::internal::CaptureStdout();
    ntLog(LOG_LEVEL_INFO, "info %d\n", 1);
    ntLog(LOG_LEVEL_WARNING, "warning %d\n", 2);
    ntZvklog_time("timed %d %d\n", 3, 4);
    EXPECT_FALSE(dbg_exists());
    EXPECT_TRUE(g_alerts.empty());

    ntLog(LOG_LEVEL_ERROR, "error %s\n", "E");
    // Ends without a newline, so the tail below continues this record; the alert's text must stay
    // "critical 8".
    ntLog(LOG_LEVEL_CRITICAL, "critical %u", 8u);
    ntLog(LOG_LEVEL_CONTINUE, " tail\n");  // continuation: no second alert
    EXPECT_FALSE(dbg_exists());
    ASSERT_EQ(g_alerts.size(), 2u);
    EXPECT_EQ(g_alerts[0].text, "error E\n");
    EXPECT_EQ(g_alerts[0].caption, "ZVK System Error");
    EXPECT_EQ(g_alerts[1].text, "critical 8");

    // The tail closed its line, so this record starts with its stamp and no newline before it.
    ntLog(LOG_LEVEL_DEBUG, "debug\n");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(dbg(), std::string(kStamp) + " d debug\n");
    EXPECT_EQ(g_alerts.size(), 2u);
}

TEST_F(SysLog, UnopenableLogFileFallsBackToStandardOutput) {
    log_set_dir((dir_ + "/missing/folder").c_str());
    testing::internal::CaptureStdout();
    ntLog(LOG_LEVEL_DEBUG, "to %s\n", "stdout");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), std::string(kStamp) + " d to stdout\n");
}

TEST_F(SysLog, FailedTimeConversionKeepsThePreviousStamp) {
    // The year of this time doesn't fit a calendar structure, so the conversion fails. The first
    // record then shows the placeholder stamp, and the third repeats the stamp of the second.
    g_now = std::numeric_limits<time_t>::max();  // no calendar date
    ntLog(LOG_LEVEL_DEBUG, "a\n");
    g_now = kMar05;
    ntLog(LOG_LEVEL_DEBUG, "b\n");
    g_now = std::numeric_limits<time_t>::max();
    ntLog(LOG_LEVEL_DEBUG, "c\n");
    EXPECT_EQ(dbg(), std::string("[mon-dd-yy hh:mm:ss] d a\n") + kStamp + " d b\n" + kStamp +
                         " d c\n");
}

TEST_F(SysLog, SystemErrorReportNamesCodeHostErrorAndJob) {
    job_rec job{};
    job.jobno = 2;
    job_rec* saved = cur_job;
    cur_job = &job;
    host_set_last_error(HERR_ACCESS_DENIED);
    EXPECT_EQ(ntSysErrorLog("ComPort read failed", 10101), 0);
    // With no current job the report gives job=0 instead of reading a job record.
    cur_job = nullptr;
    host_set_last_error(HERR_SHARING_VIOLATION);
    ntSysErrorLog("no job", 10302);
    // Put back before the assertions, since a failing ASSERT returns at once and would leave
    // cur_job changed.
    cur_job = saved;

    EXPECT_FALSE(dbg_exists());
    ASSERT_EQ(g_alerts.size(), 2u);
    EXPECT_EQ(g_alerts[0].text,
              "System error: ComPort read failed, code=10101, GetLastError=5, job=2\n");
    EXPECT_EQ(g_alerts[0].caption, "ZVK System Error");
    EXPECT_EQ(g_alerts[1].text, "System error: no job, code=10302, GetLastError=32, job=0\n");
}

TEST_F(SysLog, LongAlertIsCutToItsBlock) {
    // Of 3000 characters 1023 arrive, which with the terminating zero fill 1024 bytes.
    std::string long_text(3000, 'x');
    ntLog(LOG_LEVEL_ERROR, "%s", long_text.c_str());
    ASSERT_EQ(g_alerts.size(), 1u);
    EXPECT_EQ(g_alerts[0].text, std::string(1023, 'x'));
}

TEST_F(SysLog, DefaultAlertIsAMarkedLineOnStandardError) {
    ui_set_alert_handler(nullptr);
    testing::internal::CaptureStderr();
    ntLog(LOG_LEVEL_CRITICAL, "volume %d lost", 3);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "*** ZVK System Error *** volume 3 lost\n");
}

}  // namespace
}  // namespace zvk
