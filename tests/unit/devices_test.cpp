// The device layer: the table's vectors, the I/O entries' dispatch through
// a driver's slots, and the terminal family's output and line editing.
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "base/perfcount.h"
#include "devices/driver.h"
#include "engine/job/jobs.h"
#include "job_fixture.h"

namespace zvk::test {
namespace {

// ---- the table ------------------------------------------------------------

TEST(DeviceTable, EveryRecordHasAFullVectorAndItsClass) {
    struct Range {
        int first, last;
        uint16_t cls;
    } const ranges[] = {
        {1, 1, kClassTerminal},   {3, 10, kClassPrinter}, {11, 18, kClassTerminal},
        {31, 37, kClassTerminal}, {46, 46, kClassObject}, {47, 50, kClassTape},
        {51, 54, kClassHostFile}, {56, 56, kClassTcp},    {63, 63, kClassViewBuffer},
        {64, 65, kClassTerminal},
    };
    if (!dev_get(1)) dev_table_init(job_io_services());
    for (int n = 0; n <= kDeviceCount + 1; ++n) {
        const Range* r = nullptr;
        for (const Range& x : ranges)
            if (n >= x.first && n <= x.last) r = &x;
        devrec* d = dev_get(n);
        if (!r) {
            EXPECT_EQ(d, nullptr) << n;
            continue;
        }
        ASSERT_NE(d, nullptr) << n;
        EXPECT_EQ(d->number, n);
        EXPECT_EQ(d->cls, r->cls) << n;
        const dev_vect* v = d->driver;
        ASSERT_NE(v, nullptr) << n;
        EXPECT_GE(size_t(v->record_size), sizeof(devrec)) << n;
        // Only the optional context slot may be empty.
        const bool filled = v->open && v->close && v->write_char && v->write_string && v->format &&
                            v->interrupt && v->read && v->status && v->open_kinds && v->close_kinds &&
                            v->raw_write && v->raw_read_char && v->purge && v->device_value;
        EXPECT_TRUE(filled) << n;
    }
}

// ---- dispatch through the vector -------------------------------------------

// A driver that records each slot it is called through.
struct FakeDevice {
    devrec head{};
    std::string log;
    int read_result = 1;
    std::string input;  // what a READ returns
};

FakeDevice* fake(devrec* d) { return reinterpret_cast<FakeDevice*>(d); }

int fake_open(devrec* d, int mode, mval**, int, int) {
    fake(d)->log += "open" + std::to_string(mode) + ";";
    return 0;
}
int fake_close(devrec* d, mval**, int) {
    fake(d)->log += "close;";
    return 0;
}
int fake_char(devrec* d, int c) {
    fake(d)->log += "char" + std::to_string(c) + ";";
    ++d->x;
    return 0;
}
int fake_string(devrec* d, const char* p, size_t n) {
    fake(d)->log += "str[" + std::string(p, n) + "];";
    d->x = uint16_t(d->x + n);
    return 0;
}
int fake_format(devrec* d, int code) {
    fake(d)->log += "fmt" + std::to_string(code) + ";";
    return 0;
}
int fake_read(devrec* d, char* buf, uint16_t* length, int timeout) {
    FakeDevice* f = fake(d);
    f->log += "read" + std::to_string(int16_t(*length)) + "/" + std::to_string(timeout) + ";";
    f->input.copy(buf, f->input.size());
    *length = uint16_t(f->input.size());
    return f->read_result;
}
int32_t fake_status(devrec*, int code) { return 100 + code; }

const dev_vect kFakeDriver = {
    .record_size = sizeof(FakeDevice),
    .open = fake_open,
    .close = fake_close,
    .write_char = fake_char,
    .write_string = fake_string,
    .format = fake_format,
    .interrupt = dev_none,
    .read = fake_read,
    .status = fake_status,
    .open_kinds = kNoParameters,
    .close_kinds = kNoParameters,
    .raw_write = dev_raw_write_none,
    .raw_read_char = dev_raw_read_none,
    .purge = dev_none,
    .device_value = io_devvalue,
};

class DeviceDispatch : public JobFixture {
  protected:
    static constexpr int kNumber = 31;
    void SetUp() override {
        JobFixture::SetUp();
        dev_.head.number = kNumber;
        dev_.head.cls = kClassTerminal;
        dev_.head.driver = &kFakeDriver;
        saved_ = dev_set(kNumber, &dev_.head);
        ASSERT_EQ(io_open(kNumber, 1), 0);
    }
    void TearDown() override {
        io_use(1, 1, 0);
        dev_set(kNumber, saved_);
        JobFixture::TearDown();
    }
    // Runs line with the fake device current; what it leaves in the log.
    std::string on_device(const std::string& line) {
        EXPECT_EQ(io_use(kNumber, 1, 0), 0);
        dev_.log.clear();
        direct(line);
        return dev_.log;
    }
    FakeDevice dev_;
    devrec* saved_ = nullptr;
};

TEST_F(DeviceDispatch, WriteFormsAndReadStartGoThroughTheirSlots) {
    struct Case {
        const char* line;
        std::string log;
    } const cases[] = {
        {"W !", "fmt0;"},
        {"W #", "fmt1;"},
        {"W *65", "char65;"},
        {"W \"ab\",\"c\"", "str[ab];str[c];"},
        {"W ?3", "str[   ];"},
        {"W \"ab\",?1", "str[ab];"},  // already past the column: nothing
        {"W ?70", "str[" + std::string(64, ' ') + "];str[      ];"},
        {"R \"p\",X", "fmt2;str[p];read-1/-1;"},
    };
    for (const Case& c : cases) {
        dev_.head.x = 0;
        EXPECT_EQ(on_device(c.line), c.log) << c.line;
    }
    // The characters of WRITE strings to a terminal are counted.
    const uint32_t counted = perf_counters[PERF_TERM_WRITE];
    on_device("W \"abc\",\"de\",!,*70");
    EXPECT_EQ(perf_counters[PERF_TERM_WRITE] - counted, 5u);
}

TEST_F(DeviceDispatch, ReadGivesTheValueAndTestFromTheDriversResult) {
    struct Case {
        uint16_t form;
        int timeout;
        uint16_t test_before;
        int result;  // the driver's
        const char* input;
        const char* log;  // the form and time-out the driver saw
        const char* value;
        uint16_t test;
    } const cases[] = {
        {kReadLine, -1, 1, -1, "abc", "read-1/-1;", "abc", 1},  // no time-out: $T stays
        {kReadLine, -1, 0, -1, "abc", "read-1/-1;", "abc", 0},
        {kReadLine, 5, 0, 1, "abc", "read-1/5;", "abc", 1},
        {kReadLine, 5, 1, 0, "ab", "read-1/5;", "ab", 0},
        {3, 2, 0, 1, "xyz", "read3/2;", "xyz", 1},
        {kReadChar, -1, 0, -1, "A", "read0/-1;", "65", 0},
        {kReadChar, 1, 1, 0, "", "read0/1;", "-1", 0},
        {kReadChar, 1, 0, 1, "\xE9", "read0/1;", "233", 1},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(io_use(kNumber, 1, 0), 0);
        dev_.read_result = c.result;
        dev_.input = c.input;
        dev_.log.clear();
        job_.test = c.test_before;
        char* before = stap;
        const uint32_t counted = perf_counters[PERF_TERM_READ];
        mval v{};
        v.len = c.form;
        io_read(&v, c.timeout);
        // A terminal's READ counts its characters; READ * counts one.
        EXPECT_EQ(perf_counters[PERF_TERM_READ] - counted, c.form == kReadChar ? 1u : std::strlen(c.input))
            << c.log;
        std::string value = v.type == MV_INT ? std::to_string(v.u.i) : std::string(v.str, v.len);
        EXPECT_EQ(value, c.value) << c.log;
        EXPECT_EQ(job_.test, c.test) << c.log;
        EXPECT_EQ(dev_.log, c.log);
        // A string read stays on the string stack; READ * leaves nothing.
        EXPECT_EQ(size_t(stap - before), v.type == MV_INT ? 0 : std::strlen(c.input)) << c.log;
        stap = before;
    }
}

TEST_F(DeviceDispatch, DeviceStatusReadsTheHeadAndTheDriversStatus) {
    ASSERT_EQ(io_use(kNumber, 1, 0), 0);
    dev_.head.x = 12;
    dev_.head.y = 3;
    EXPECT_EQ(io_devstat(0, 0), 12);
    EXPECT_EQ(io_devstat(1, 0), 3);
    dev_.log.clear();
    io_devstat(4, 7);  // SET $X: the driver hears of it
    EXPECT_EQ(dev_.head.x, 7);
    EXPECT_EQ(dev_.log, "open2;");
    EXPECT_EQ(io_devstat(6, 0), 106);
    EXPECT_EQ(io_devstat(2, 0), 102);  // no host-file error pending: the driver's
    job_.hosterr[0] = 32;
    job_.flags |= JF_OUT_STATE1;
    EXPECT_EQ(io_devstat(2, 0), 32);
    io_wtext("x", 1);  // output forgets the last host-file error
    EXPECT_EQ(io_devstat(2, 0), 102);
}

TEST_F(DeviceDispatch, OwnedDevicesCloseAtHaltAndThePrincipalStaysOpen) {
    // Held by job 7 (released by the fixture's job first: another job's
    // device would make the OPEN wait).
    ASSERT_EQ(io_close(kNumber, 1), 0);
    job_.jobno = 7;
    ASSERT_EQ(io_open(kNumber, 1), 0);
    dev_.log.clear();
    io_closeall();
    EXPECT_EQ(dev_.log, "close;");
    EXPECT_EQ(io_use(kNumber, 1, 0), 1);  // closed: USE is not allowed
    EXPECT_EQ(io_close(0, 1), 0);         // CLOSE of the principal device does nothing
    job_.jobno = 1;                       // the fixture's job holds the principal device
    EXPECT_EQ(io_use(1, 1, 0), 0);
}

// A device whose close fails at the job's end (output the host refused)
// does not keep the others open: each is closed, and the failure is shown.
int failing_close(devrec* d, mval**, int) {
    fake(d)->log += "close;";
    err_raise(err::DKHER_7_39, 112);
}

TEST_F(DeviceDispatch, AFailedCloseAtHaltLeavesNoOtherDeviceOpen) {
    dev_vect failing = kFakeDriver;
    failing.close = failing_close;
    FakeDevice early{};
    early.head.number = 3;
    early.head.cls = kClassTerminal;
    early.head.driver = &failing;
    devrec* saved = dev_set(3, &early.head);
    ASSERT_EQ(io_open(3, 1), 0);
    dev_.log.clear();
    EXPECT_NO_THROW(io_closeall());
    EXPECT_EQ(early.log, "open0;close;");
    EXPECT_EQ(dev_.log, "close;");
    dev_set(3, saved);
}

TEST_F(DeviceDispatch, TabColumnIsAByteAndAnInterruptStopsItsSpaces) {
    struct Case {
        int column;
        uint16_t from;  // $X before
        uint16_t to;    // $X after
    } const cases[] = {
        {4, 0, 4},     {4, 6, 6},     {255, 0, 255}, {256, 0, 0},  {257, 0, 1},
        {65540, 0, 4}, {65536, 3, 3}, {-1, 0, 0},    {-300, 2, 2},
    };
    ASSERT_EQ(io_use(kNumber, 1, 0), 0);
    for (const Case& c : cases) {
        dev_.head.x = c.from;
        io_wtab(c.column);
        EXPECT_EQ(dev_.head.x, c.to) << c.column;
    }
    // A pending interrupt, raised by the scheduler's hook, ends the spaces
    // between runs.
    static int polls;
    polls = 0;
    auto saved = io_intr_raise_hook;
    io_intr_raise_hook = [] {
        if (++polls == 2) err_raise(err::INRPT_6_0);
    };
    dev_.head.x = 0;
    EXPECT_THROW(io_wtab(200), MError);
    io_intr_raise_hook = saved;
    EXPECT_EQ(dev_.head.x, 64);
}

TEST_F(DeviceDispatch, MisuseRaisesTheDeviceErrors) {
    struct Case {
        const char* what;
        std::function<void()> call;
    } const cases[] = {
        {"wnl", [] { io_wnl(); }},
        {"wff", [] { io_wff(); }},
        {"wtab", [] { io_wtab(4); }},
        {"wchar", [] { io_wchar(65); }},
        {"wtext", [] { io_wtext("a", 1); }},
        {"rdprep", [] { io_rdprep(); }},
        {"read",
         [] {
             mval v;
             v.len = kReadLine;
             io_read(&v, -1);
         }},
    };
    job_.curdev = 0;  // no current device
    for (const Case& c : cases) {
        try {
            c.call();
            ADD_FAILURE() << c.what << " did not raise";
        } catch (const MError& e) {
            EXPECT_EQ(e.cls * 256 + e.code, 5 * 256 + 5) << c.what;
        }
    }
    // A number whose driver is not built cannot be opened nor used, and its
    // write slots refuse.
    int absent = 0;
    for (int n = 1; n <= kDeviceCount && !absent; ++n)
        if (dev_get(n) && dev_get(n)->driver == &kAbsentDriver) absent = n;
    if (absent) {
        EXPECT_EQ(io_open(absent, 1), -1);
        EXPECT_EQ(io_use(absent, 1, 0), 1);
        EXPECT_THROW(dev_get(absent)->driver->write_string(dev_get(absent), "a", 1), MError);
    }
    EXPECT_EQ(io_open(2, 1), -1);
}

// READ of a terminal-class device, while a profile table with a response
// histogram is installed, measures from the end of one READ to the start
// of the next; other classes, a READ that timed out and an OPEN between
// READs do not give a measurement.
TEST_F(DeviceDispatch, ReadStatisticsFollowTerminalReadsOnly) {
    std::vector<uint64_t> table(prof_table_size(1) / 8 + 1);
    std::vector<uint32_t> hist(resp_hist_size(1, 1) / 4 + 1);
    const uint32_t all = 0xFFFFFFFFu;
    prof_table* saved = prof_cell;
    prof_cell = prof_table_init(table.data(), 1);
    prof_cell->hist = resp_hist_init(hist.data(), 1, &all, 1, &all);
    uint32_t& counted = prof_cell->hist->counters()[0];
    ASSERT_EQ(io_use(kNumber, 1, 0), 0);
    auto read = [&](int result) {
        dev_.read_result = result;
        dev_.input = "x";
        char* before = stap;
        mval v{};
        v.len = kReadLine;
        io_read(&v, result == -1 ? -1 : 1);
        stap = before;
    };
    struct Case {
        const char* what;
        uint16_t cls;
        std::function<void()> between;
        int result;     // the first READ's
        uint32_t count;
    } const cases[] = {
        {"terminal", kClassTerminal, [] {}, -1, 1},
        {"with a time-out", kClassTerminal, [] {}, 1, 1},
        {"timed out", kClassTerminal, [] {}, 0, 1},  // its start counts; its end is not recorded
        {"host file", kClassHostFile, [] {}, -1, 0},
        {"opened between", kClassTerminal, [] { ASSERT_EQ(io_open(kNumber, 1), 0); }, -1, 0},
    };
    for (const Case& c : cases) {
        dev_.head.cls = c.cls;
        resp_stats_reset(kNumber);
        counted = 0;
        read(c.result);
        c.between();
        read(-1);
        EXPECT_EQ(counted, c.count) << c.what;
    }
    dev_.head.cls = kClassTerminal;
    prof_cell = saved;
}

// ---- the terminal family ----------------------------------------------------

// A terminal whose low-level slots are a byte string each way.
struct FakeTerminal {
    term_rec rec{};
    std::string written;
    std::deque<int> typed;  // characters, kRawTimeout or kRawEnd
    bool interrupt_on_write = false;  // a Ctrl-C comes while the first bytes go out
};

FakeTerminal* fake_term(devrec* d) { return reinterpret_cast<FakeTerminal*>(d); }

int term_raw_write(devrec* d, const char* p, size_t n) {
    fake_term(d)->written.append(p, n);
    if (fake_term(d)->interrupt_on_write) fake_term(d)->rec.state |= kTermIntr;
    return 0;
}
int term_raw_read(devrec* d, int) {
    FakeTerminal* t = fake_term(d);
    if (t->typed.empty()) return kRawEnd;
    int c = t->typed.front();
    t->typed.pop_front();
    if (c == kRawTimeout) t->rec.read_timeout = 0;
    return c;
}

const dev_vect kFakeTerminalDriver = {
    .record_size = sizeof(FakeTerminal),
    .open = fake_open,
    .close = dev_close_release,
    .write_char = term_write_char,
    .write_string = term_write_string,
    .format = term_format,
    .interrupt = dev_none,
    .read = term_read,
    .status = dev_status_none,
    .open_kinds = kNoParameters,
    .close_kinds = kNoParameters,
    .raw_write = term_raw_write,
    .raw_read_char = term_raw_read,
    .purge = dev_none,
    .device_value = io_devvalue,
};

// The terminators an OPEN gives: CR and ESC.
constexpr uint32_t kCrEsc = (1u << 13) | (1u << 27);

FakeTerminal make_terminal(uint32_t flags, uint32_t state = 0) {
    FakeTerminal t;
    t.rec.head.cls = kClassTerminal;
    t.rec.head.driver = &kFakeTerminalDriver;
    t.rec.flags = flags;
    t.rec.state = state;
    t.rec.erase = 127;
    t.rec.termmask = kCrEsc;
    return t;
}

TEST(TerminalFamily, OutputKeepsXAndYAndExpandsTabs) {
    struct Case {
        const char* text;
        uint16_t x0;
        const char* bytes;
        uint16_t x, y;
    } const cases[] = {
        {"abc", 0, "abc", 3, 0},
        {"ab\tc", 0, "ab      c", 9, 0},
        {"\t", 8, "        ", 16, 0},
        {"\t", 13, "   ", 16, 0},
        {"ab\r\ncd", 5, "ab\r\ncd", 2, 1},
        {"x\fy", 4, "x\fy", 1, 0},
        {"a\x01\x08"
         "b",
         0,
         "a\x01\x08"
         "b",
         1, 0},                             // BS moves back, other controls leave $X
        {"\xE9\xFF", 0, "\xE9\xFF", 2, 0},  // 8-bit characters print
    };
    for (const Case& c : cases) {
        FakeTerminal t = make_terminal(0);
        t.rec.head.x = c.x0;
        t.rec.head.y = 0;
        term_write_string(&t.rec.head, c.text, std::strlen(c.text));
        EXPECT_EQ(t.written, c.bytes) << c.text;
        EXPECT_EQ(t.rec.head.x, c.x) << c.text;
        EXPECT_EQ(t.rec.head.y, c.y) << c.text;
    }
    FakeTerminal t = make_terminal(0);
    t.rec.head.x = 9;
    term_format(&t.rec.head, kFormatNewLine);
    term_format(&t.rec.head, kFormatNewLine);
    EXPECT_EQ(t.written, "\r\n\r\n");
    EXPECT_EQ(t.rec.head.x, 0);
    EXPECT_EQ(t.rec.head.y, 2);
    term_format(&t.rec.head, kFormatNewPage);
    EXPECT_EQ(t.rec.head.y, 0);
}

TEST(TerminalFamily, OutputWrapsAtTheMarginAndFollowsTheFlags) {
    struct Case {
        const char* what;
        int16_t margin;
        uint32_t flags;
        uint16_t x0;
        std::string text, bytes;
        uint16_t x, y;
    } const cases[] = {
        {"25 characters at margin 10", 10, 0, 0, std::string(25, 'q'),
         std::string(10, 'q') + "\r\n" + std::string(10, 'q') + "\r\n" + std::string(5, 'q'), 5, 2},
        {"no margin: $X wraps after 255", 0, 0, 250, std::string(8, 'q'), std::string(8, 'q'), 2, 0},
        {"TAB at the margin breaks first", 8, 0, 8, "\tb", "\r\n        \r\nb", 1, 2},
        {"TAB stops at the margin", 12, 0, 9, "\tb", "   \r\nb", 1, 1},
        {"TAB sent as itself", 0, kTermTabAsIs, 3, "a\tb", "a\tb", 9, 0},
        {"line end CR only", 3, kTermCrOnly, 0, "abcd", "abc\rd", 1, 1},
        {"output discarded", 0, kTermDiscard, 0, "abc", "", 0, 0},
    };
    for (const Case& c : cases) {
        FakeTerminal t = make_terminal(c.flags);
        t.rec.margin = c.margin;
        t.rec.head.x = c.x0;
        term_write_string(&t.rec.head, c.text.data(), c.text.size());
        EXPECT_EQ(t.written, c.bytes) << c.what;
        EXPECT_EQ(t.rec.head.x, c.x) << c.what;
        EXPECT_EQ(t.rec.head.y, c.y) << c.what;
    }
    // WRITE *c may leave $X and $Y alone; a new line follows CR only; a
    // new page without a sequence of its own is CR FF.
    FakeTerminal t = make_terminal(kTermCharKeepsXY | kTermCrOnly);
    t.rec.margin = 4;
    t.rec.head.x = 4;
    term_write_char(&t.rec.head, 'A');
    EXPECT_EQ(t.written, "A");
    EXPECT_EQ(t.rec.head.x, 4);
    term_format(&t.rec.head, kFormatNewLine);
    term_format(&t.rec.head, kFormatNewPage);
    EXPECT_EQ(t.written, "A\r\r\f");
    // With cursor addressing, a new $X/$Y is sent as a position.
    for (uint32_t flags : {0u, uint32_t(kTermCursorAddr)}) {
        FakeTerminal c = make_terminal(flags);
        c.rec.head.x = 11;
        c.rec.head.y = 2;
        term_setpos(&c.rec.head);
        EXPECT_EQ(c.written, flags ? "\x1b[3;12H" : "");
        EXPECT_EQ(c.rec.head.x, 11);
        EXPECT_EQ(c.rec.head.y, 2);
    }
    // A pending interrupt drops the rest of the write.
    FakeTerminal s = make_terminal(0);
    s.rec.state |= kTermIntr;
    term_write_string(&s.rec.head, "abc", 3);
    EXPECT_EQ(s.written, "abc");  // the flag of an earlier interrupt is forgotten when a write starts
    FakeTerminal i = make_terminal(0);
    i.interrupt_on_write = true;
    term_write_string(&i.rec.head, "ab\tcd", 5);
    EXPECT_EQ(i.written, "ab      ") << "the run after the interrupt is dropped";
    EXPECT_EQ(i.rec.head.x, 8);
    EXPECT_FALSE(i.rec.state & kTermIntr);
}

TEST(TerminalFamily, ReadEditsEchoesAndEnds) {
    constexpr int T = kRawTimeout;
    constexpr uint32_t D = kTermDisplayErase;
    struct Case {
        const char* what;
        uint32_t flags;
        uint16_t form;
        std::vector<int> typed;
        const char* data;
        const char* echo;
        int timeout, result;
        int32_t lastterm;
        size_t left = 0;  // characters left for the next READ
    } const cases[] = {
        {"line ends at CR", D, kReadLine, {'a', 'b', 13, 'z'}, "ab", "ab", -1, -1, 13, 1},
        {"erase and BS", D, kReadLine, {'a', 'b', 127, 'c', 8, 'd', 13}, "ad", "ab\b \bc\b \bd", -1, -1, 13},
        {"erase on nothing", D, kReadLine, {127, 'a', 13}, "a", "a", -1, -1, 13},
        {"erase on nothing ends", D | kTermEraseEnds, kReadLine, {127, 'a'}, "", "", -1, -1, 127, 1},
        {"hard-copy erase", 0, kReadLine, {'a', 'b', 'c', 8, 8, 'd', 13}, "ad", "abc\\cb\\d", -1, -1, 13},
        {"Ctrl-X deletes the line", D, kReadLine, {'a', 'b', 24, 'c', 13}, "c", "ab\b \b\b \bc", -1, -1, 13},
        {"Ctrl-X on hard copy", 0, kReadLine, {'a', 24, 'c', 13}, "c", "a (DELETED)\r\nc", -1, -1, 13},
        {"Ctrl-R shows the line again", D, kReadLine, {'a', 'b', 18, 'c', 13}, "abc", "ab\r\nabc", -1, -1, 13},
        {"no echo", D | kTermNoEcho, kReadLine, {'a', 'b', 13}, "ab", "", -1, -1, 13},
        {"other controls stored, not echoed", D, kReadLine, {'a', 1, 'b', 13}, "a\x01" "b", "ab", -1, -1, 13},
        {"LF and TAB stored and echoed", D, kReadLine, {'a', 9, 10, 13}, "a\t\n", "a       \n", -1, -1, 13},
        {"controls dropped", D | kTermDropControls, kReadLine, {'a', 9, 10, 1, 13}, "a", "a", -1, -1, 13},
        {"image input keeps controls", D | kTermImage, kReadLine, {'a', 8, 24, 13}, "a\x08\x18", "a", -1, -1, 13},
        {"upper case", D | kTermUpper, kReadLine, {'a', 'B', 13}, "AB", "AB", -1, -1, 13},
        {"7-bit input", D, kReadLine, {0xC1, 13}, "A", "A", -1, -1, 13},
        {"8-bit input", D | kTermEightBit, kReadLine, {0xC1, 13}, "\xC1", "\xC1", -1, -1, 13},
        {"fixed length", D, 3, {'a', 'b', 'c', 'd'}, "abc", "abc", -1, -1, 0, 1},
        {"fixed length ends sooner", D, 3, {'a', 13, 'c'}, "a", "a", -1, -1, 13, 1},
        {"one character", D, kReadChar, {13}, "\r", "", 5, 1, 0},
        {"one character echoes", D | kTermUpper, kReadChar, {'x', 'y'}, "X", "X", -1, -1, 0, 1},
        {"time-out keeps what came", D, kReadLine, {'a', T}, "a", "a", 5, 0, 0},
        {"completed within the time-out", D, kReadLine, {'a', 13}, "a", "a", 0, 1, 13},
        {"a time-out of a month", D, kReadLine, {'a', 13}, "a", "a", 2678400, 1, 13},
        {"ESC without escape sequences", D, kReadLine, {'a', 27, '[', 'A'}, "a", "a", -1, -1, 27, 2},
        {"cursor up", D | kTermEscape, kReadLine, {'a', 27, '[', 'A', 'z'}, "a", "a", -1, -1, 27 + 17 * 256, 1},
        {"page up", D | kTermEscape, kReadLine, {27, '[', '5', '~'}, "", "", -1, -1, 27 + 25 * 256},
        {"F1", D | kTermEscape, kReadLine, {27, 'O', 'P'}, "", "", -1, -1, 27 + 32 * 256},
        {"a key in the time-out", D | kTermEscape, kReadLine, {27, '[', 'B'}, "", "", 0, 1, 27 + 18 * 256},
        {"escape as one character", D | kTermEscape, kReadChar, {27, '[', 'D'}, "\x1b", "", -1, -1,
         27 + 20 * 256},
        {"end of input ends a started line", D, kReadLine, {'a', kRawEnd}, "a", "a", -1, -1, 0},
    };
    for (const Case& c : cases) {
        FakeTerminal t = make_terminal(c.flags);
        t.typed.assign(c.typed.begin(), c.typed.end());
        char buf[kReadLineRoom];
        uint16_t length = c.form;
        int r = term_read(&t.rec.head, buf, &length, c.timeout);
        EXPECT_EQ(std::string(buf, length), c.data) << c.what;
        EXPECT_EQ(t.written, c.echo) << c.what;
        EXPECT_EQ(r, c.result) << c.what;
        EXPECT_EQ(t.rec.lastterm, c.lastterm) << c.what;
        EXPECT_EQ(term_status(&t.rec.head, 3), c.lastterm) << c.what;
        EXPECT_EQ(t.typed.size(), c.left) << c.what;
    }
    // With BS as the erase character, DEL is stored and not echoed.
    {
        FakeTerminal t = make_terminal(kTermDisplayErase);
        t.rec.erase = 8;
        t.typed = {'a', 127, 'b', 8, 13};
        char buf[8];
        uint16_t length = kReadLine;
        term_read(&t.rec.head, buf, &length, -1);
        EXPECT_EQ(std::string(buf, length), "a\x7f");
        EXPECT_EQ(t.written, "ab\b \b");
    }
    // A line stops at 256 characters unless OPEN/USE set a count.
    for (int count : {0, 5}) {
        FakeTerminal t = make_terminal(kTermDisplayErase | kTermNoEcho);
        t.typed.assign(300, 'q');
        t.rec.readcount = int16_t(count);
        char buf[kReadLineRoom];
        uint16_t length = kReadLine;
        term_read(&t.rec.head, buf, &length, -1);
        EXPECT_EQ(length, count ? count : 256);
        EXPECT_EQ(t.rec.lastterm, 0);
        EXPECT_EQ(t.rec.readcount, 0) << "the count serves one READ";
    }
    // The terminator bytes go to $KEY when USE chose a mnemonic space.
    for (bool chosen : {false, true}) {
        FakeTerminal t = make_terminal(kTermEscape);
        t.rec.head.ctxflags = chosen ? kCtxSpaceChosen : 0;
        t.typed = {27, '[', '1', '5', '~'};
        char buf[8];
        uint16_t length = kReadLine;
        term_read(&t.rec.head, buf, &length, -1);
        EXPECT_EQ(t.rec.lastterm, 27 + 35 * 256);
        EXPECT_EQ(std::string(t.rec.head.key, t.rec.head.keylen), chosen ? "\x1b[15~" : "");
    }
    // An output-only device refuses a READ.
    FakeTerminal o = make_terminal(kTermOutputOnly);
    char buf[8];
    uint16_t length = kReadLine;
    try {
        term_read(&o.rec.head, buf, &length, -1);
        ADD_FAILURE() << "no error";
    } catch (const MError& e) {
        EXPECT_EQ(e.cls * 256 + e.code, 5 * 256 + 14);
    }
    // A piped line: LF ends it, a CR is dropped, nothing edits.
    FakeTerminal p = make_terminal(0, kTermPlain);
    p.typed = {'a', 13, 'b', 127, 10};
    length = kReadLine;
    EXPECT_EQ(term_read(&p.rec.head, buf, &length, -1), -1);
    EXPECT_EQ(std::string(buf, length), "ab\x7f");
    EXPECT_EQ(p.written, "");
}

TEST(TerminalFamily, ParametersApplyInOrderAndKeepTheProtectedFlags) {
    FakeTerminal t = make_terminal(kTermCarrier);
    static const uint16_t kinds[14] = {13, 0, 0, 0, 0, 0, 0, 0, 0, 3, 3, 0, 0, 0};
    dev_vect v = kFakeTerminalDriver;
    v.open_kinds = kinds;
    t.rec.head.driver = &v;
    mval values[13];
    mval* slots[13] = {};
    auto put_int = [&](int k, int32_t i) {
        values[k - 1].set_int(i);
        slots[k - 1] = &values[k - 1];
    };
    auto put_str = [&](int k, const char* text) {
        values[k - 1].set_str(const_cast<char*>(text), uint16_t(std::strlen(text)));
        slots[k - 1] = &values[k - 1];
    };
    put_int(1, 256 + 72);
    put_int(3, 9);
    put_int(5, int32_t(kTermNoEcho | kTermOutputOnly | kTermUpper));
    put_int(6, int32_t(kTermCarrier));
    put_int(7, 3 * 256 + 12);
    put_int(8, 0x10 | 0x1000 | 0x4000 | 5);
    put_str(9, "\r\n\x7f");
    put_str(10, "a long name");
    put_int(12, 25 * 256 + 100);
    term_parms_out out;
    const uint32_t given = term_setparms(&t.rec, slots, &out);
    EXPECT_EQ(given, 0x1u | 0x4u | 0x10u | 0x20u | 0x40u | 0x80u | 0x100u | 0x200u | 0x800u);
    EXPECT_EQ(t.rec.margin, 72);
    EXPECT_EQ(t.rec.readcount, 9);
    EXPECT_EQ(t.rec.flags, kTermNoEcho | kTermUpper | kTermCarrier) << "0x2 and 0x800 are protected";
    EXPECT_EQ(t.rec.head.x, 12);
    EXPECT_EQ(t.rec.head.y, 3);
    EXPECT_EQ(t.rec.port, 0x10u | 0x1000u | 0x4000u | 5u);
    EXPECT_EQ(t.rec.termmask, (1u << 13) | (1u << 10));
    EXPECT_TRUE(t.rec.state & kTermDelEnds);
    EXPECT_EQ(std::string(t.rec.name, 8), "a long n");
    EXPECT_EQ(std::string(out.name, out.namelen), "a long name");
    EXPECT_EQ(out.p12, 25 * 256 + 100);
    EXPECT_EQ(term_status(&t.rec.head, 2), int32_t(t.rec.flags));
    // A locked name stays; a terminator set without DEL clears its state bit.
    t.rec.state |= kTermNameLocked;
    mval* again[13] = {};
    values[8].set_str(const_cast<char*>("\x03"), 1);
    again[8] = &values[8];
    values[9].set_str(const_cast<char*>("other"), 5);
    again[9] = &values[9];
    term_setparms(&t.rec, again, &out);
    EXPECT_EQ(std::string(t.rec.name, 8), "a long n");
    EXPECT_EQ(t.rec.termmask, 1u << 3);
    EXPECT_FALSE(t.rec.state & kTermDelEnds);
}

TEST(TerminalFamily, ALineOverItsRoomIsRefusedWholeAndEndOfInputMeansTheDeviceHasGone) {
    // A line up to the room is read whole; one character more and the line
    // is read to its end and refused with (5,0), leaving the next line for
    // the next READ.  A READ of a fixed count still stops at the count.
    struct Case {
        const char* name;
        uint16_t form;
        size_t letters;  // 'q's typed, then a line end and "next\n"
        bool refused;    // (5,0)
        size_t length;   // when not refused
        size_t left;     // characters left for the next READ
    };
    const size_t room = kReadLineRoom;
    const Case cases[] = {
        {"a line of the room", kReadLine, room, false, room, 5},
        {"one over the room", kReadLine, room + 1, true, 0, 5},
        {"far over the room", kReadLine, room + 904, true, 0, 5},
        {"a fixed count stops at it", 10, 25, false, 10, 15 + 1 + 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeTerminal t = make_terminal(0, kTermPlain);
        t.typed.assign(c.letters, 'q');
        for (char ch : std::string("\nnext\n")) t.typed.push_back(ch);
        std::vector<char> buf(room);
        uint16_t length = c.form;
        try {
            term_read(&t.rec.head, buf.data(), &length, -1);
            EXPECT_FALSE(c.refused) << "read " << length;
            EXPECT_EQ(length, c.length);
        } catch (const MError& e) {
            EXPECT_TRUE(c.refused);
            EXPECT_EQ(e.cls * 256 + e.code, 5 * 256 + 0);
        }
        EXPECT_EQ(t.typed.size(), c.left);
    }
    {
        // An over-long line cut by the end of input is refused too.
        FakeTerminal t = make_terminal(0, kTermPlain);
        t.typed.assign(room + 10, 'q');
        std::vector<char> buf(room);
        uint16_t length = kReadLine;
        EXPECT_THROW(term_read(&t.rec.head, buf.data(), &length, -1), MError);
    }

    std::vector<char> buf(kReadLineRoom);
    uint16_t length;
    FakeTerminal gone = make_terminal(kTermDisplayErase);
    length = kReadLine;
    try {
        term_read(&gone.rec.head, buf.data(), &length, -1);
        ADD_FAILURE() << "no error at the end of input";
    } catch (const MError& e) {
        EXPECT_EQ(e.cls * 256 + e.code, 6 * 256 + 2);
    }
}

// ---- start-up messages -----------------------------------------------------

// ---- the memory-buffer device (64) ------------------------------------------

class MemoryBuffer : public JobFixture {
  protected:
    std::string held() {
        size_t used = 0;
        const char* p = mbuf_data(&used);
        return p ? std::string(p, used) : std::string();
    }
};

// What is written is kept as a terminal would show it (line ends, the
// right margin an OPEN parameter sets), up to 5000 bytes; the rest is
// dropped without an error, and a reset starts again at 0.
TEST_F(MemoryBuffer, KeepsWhatATerminalWouldShowUpTo5000Bytes) {
    // The device is the process's: where an earlier test left its $X and
    // $Y, and what it left in the buffer, go.
    EXPECT_EQ(direct("C 64 O 64 U 64 S $X=0,$Y=0 U 1 C 64"), "");
    mbuf_reset();
    EXPECT_EQ(
        direct("O 64:0 U 64:(:::::131072) W \"abc\",! S x=$X,y=$Y,f=$ZA U 1 W x,\",\",y,\" \",f#262144"),
        "0,1 0");
    EXPECT_EQ(held(), "abc\r\n");
    EXPECT_EQ(
        direct("C 64 O 64:(80::::::0) U 64 W $TR($J(\"\",100),\" \",\"q\") S x=$X,y=$Y U 1 W x,\",\",y"),
        "20,1");
    EXPECT_EQ(held(), std::string(80, 'q') + "\r\n" + std::string(20, 'q'));
    // USE applies the parameters too: flag 0x20000 keeps $X at WRITE *c.
    EXPECT_EQ(direct("U 64:(::::131072) W *65 S x=$X,f=$ZA U 64:(:::::131072) U 1 W x,\" \",f\\131072#2"),
              "20 1");
    EXPECT_EQ(direct("C 64 O 64:0 U 64 F i=1:1:60 W $J(i,100)"), "");
    EXPECT_EQ(held().size(), size_t(5000));
    EXPECT_EQ(held().substr(4990), std::string(8, ' ') + "50");
    mbuf_reset();
    EXPECT_EQ(direct("U 64 W \"again\" U 1 C 64"), "");
    EXPECT_EQ(held(), "");  // freed by the CLOSE
    EXPECT_EQ(direct("O 64 U 64 W \"again\" U 1"), "");
    EXPECT_EQ(held(), "again");
    EXPECT_EQ(direct("C 64"), "");
}

// ---- WRITE /control compiled against an older name table ------------------

class MnemonicCheck : public JobFixture {};

// A control whose compiled check value no longer matches its number is
// found again by name and still runs; the warning is shown at most five
// times in a run.
TEST_F(MnemonicCheck, AStaleCheckValueWarnsFiveTimesAndRunsTheControlByName) {
    direct("U 1::\"X3.64-1979\"");
    std::string out;
    {
        Capture cap;
        for (int i = 0; i < 7; ++i) io_wmnem(13, 0, "CUP", 3, nullptr, 0);  // CUP's check value is 232
        out = cap.text();
    }
    auto count = [&](const std::string& what) {
        int n = 0;
        for (size_t at = out.find(what); at != std::string::npos; at = out.find(what, at + 1)) ++n;
        return n;
    };
    EXPECT_EQ(count("internal mnemonic name mismatch.. perform %RELOAD\n"), 5) << out;  // CRs dropped
    EXPECT_EQ(count("\x1b[H"), 7);
    EXPECT_EQ(dev_get(1)->status, 0);
    direct("U 1::\"\"");
}

class StartupMessages : public JobFixture {};

// Messages written while device 1 is not bound to the terminal wait, a
// line a slot, in a ring of ten: the oldest are overwritten, each message
// is cut at 255 characters, and they come out in order once it is bound.
TEST_F(StartupMessages, WaitInARingOfTenLinesUntilTheConsoleIsBound) {
    auto* console = reinterpret_cast<term_rec*>(dev_get(1));
    const uint32_t state = console->state;
    console->state &= ~kTermAttached;
    std::string held;
    {
        Capture cap;
        for (int i = 1; i <= 11; ++i) {
            std::string line = "line " + std::to_string(i) + "\n";
            mterm_message(line.data(), line.size());
        }
        const std::string long_text(300, 'w');
        mterm_message(long_text.data(), long_text.size());
        mterm_show_queued(false);  // not bound yet: nothing is shown
        held = cap.text();
    }
    EXPECT_EQ(held, "");
    console->state = state;
    Capture cap;
    mterm_show_queued(false);
    std::string want;
    for (int i = 3; i <= 11; ++i) want += "line " + std::to_string(i) + "\n";
    want += std::string(255, 'w');
    EXPECT_EQ(cap.text(), want);
    Capture again;
    mterm_show_queued(true);
    const std::string direct = "now\n";
    mterm_message(direct.data(), direct.size());
    EXPECT_EQ(again.text(), "now\n") << "the queue is empty; a bound console shows a message at once";
}

// ---- the VIEW buffer device ---------------------------------------------------

class ViewBuffer : public JobFixture {
  protected:
    void SetUp() override {
        JobFixture::SetUp();
        if (!dev_get(1)) dev_table_init(job_io_services());
        job_.jobno = 7;
    }
    void TearDown() override {
        auto* v = reinterpret_cast<vbuf_rec*>(dev_get(kViewDevice));
        v->pending = 0;
        direct("C 63");
        JobFixture::TearDown();
    }
    vbuf_rec* rec() { return reinterpret_cast<vbuf_rec*>(dev_get(kViewDevice)); }
};

TEST_F(ViewBuffer, ParametersModesOwnershipAndClose) {
    EXPECT_EQ(vbuf_owned(), nullptr);
    direct("O 63");
    ASSERT_NE(vbuf_owned(), nullptr);
    EXPECT_EQ(rec()->count, 1);
    EXPECT_EQ(rec()->extent, 1024);
    uint8_t* page = rec()->pages;
    page[1023] = 0xAB;
    // A second OPEN with the same count keeps the page and what it holds.
    direct("O 63:(1:1:1)");
    EXPECT_EQ(rec()->pages, page);
    EXPECT_EQ(*vbuf_addr(rec(), 1023), 0xAB);
    EXPECT_THROW(vbuf_addr(rec(), 1024), MError);
    struct Case {
        const char* line;
        uint8_t mode;  // the mode bits after the line
        const char* ze;  // the start of $ZE, or "" for no error
    } const cases[] = {
        {"O 63:(:::\"zf\")", kVbufZ | kVbufF, ""},
        {"O 63:(:::\"tpav\")", kVbufZ | kVbufF | kVbufT | kVbufP | kVbufA | kVbufV, ""},
        {"O 63:(:::\"C\")", kVbufV, ""},
        {"O 63:(:::\"ZQ\")", kVbufV | kVbufZ, "<SYNTX>"},  // the letters before the bad one count
        {"O 63:(2)", kVbufV | kVbufZ, "<SYNTX>"},
        {"O 63:(:2)", kVbufV | kVbufZ, "<SYNTX>"},
        {"O 63:(:1:2)", kVbufV | kVbufZ, "<SYNTX>"},
        {"O 63:(:0)", kVbufV | kVbufZ, "<SYNTX>"},
        {"U 63:(1)", kVbufV | kVbufZ, "<SYNTX>"},
        {"U 63:(:::\"zc\")", kVbufV, ""},  // C clears every letter but V
    };
    for (const Case& k : cases) {
        direct(k.line);
        EXPECT_EQ(rec()->mode, k.mode) << k.line;
        EXPECT_EQ(ze().substr(0, std::strlen(k.ze)), k.ze) << k.line << ": " << ze();
        direct("U 1 S $ZE=\"\"");
    }
    // READ and WRITE refuse; CLOSE refuses while the page is still in use.
    direct("U 63 W 1");
    direct("U 1");
    EXPECT_EQ(ze().substr(0, 7), "<NOPEN>");
    rec()->pending = 1;
    direct("C 63");
    EXPECT_EQ(ze().substr(0, 7), "<VWERR>");
    EXPECT_NE(vbuf_owned(), nullptr);
    rec()->pending = 0;
    direct("C 63");
    EXPECT_EQ(vbuf_owned(), nullptr);
    EXPECT_EQ(rec()->pages, nullptr);
}

// ---- printers whose output cannot be written ------------------------------------

// The print folder is missing, or goes away before the document is
// spooled: the write or the CLOSE raises <SPOOL> with the host's code,
// the status text still tells the failed step, and the device is usable
// again afterwards.
class PrinterFailures : public JobFixture {
  protected:
    void SetUp() override {
        JobFixture::SetUp();
        if (!dev_get(1)) dev_table_init(job_io_services());
        char tmpl[] = "/tmp/zvk_prtfail_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
        const char* old = std::getenv("ZVK_PRINT_DIR");
        had_ = old != nullptr;
        if (had_) saved_ = old;
    }
    void TearDown() override {
        direct("C 3");
        if (had_)
            setenv("ZVK_PRINT_DIR", saved_.c_str(), 1);
        else
            unsetenv("ZVK_PRINT_DIR");
        std::filesystem::remove_all(dir_);
        JobFixture::TearDown();
    }
    std::string dir_, saved_;
    bool had_ = false;
};

TEST_F(PrinterFailures, FailedStartOrSpoolIsAnMError) {
    struct Case {
        const char* what;
        const char* open;  // OPEN parameters (raw mode or not)
        bool folder_at_start;  // the folder exists at the first output
        const char* fails;  // the line that raises
        const char* status;  // $D afterwards ("" when CLOSE reset it)
    } const cases[] = {
        {"layout, no folder", "3", false, "U 3 W \"lost\"", "1,2,StartDoc"},
        {"raw, no folder", "3:(::\"raw\"::8388608)", false, "U 3 W \"lost\"", "1,2,StartDoc"},
        {"layout, folder gone at CLOSE", "3", true, "C 3", ""},
        {"raw, folder gone at CLOSE", "3:(::\"raw\"::8388608)", true, "C 3", ""},
    };
    for (const Case& c : cases) {
        const std::string folder = dir_ + "/out";
        setenv("ZVK_PRINT_DIR", folder.c_str(), 1);
        std::filesystem::create_directory(folder);
        direct(std::string("O ") + c.open);
        if (c.folder_at_start) EXPECT_EQ(direct("U 3 W \"kept?\" U 1"), "") << c.what << ": " << ze();
        std::filesystem::remove_all(folder);
        direct(c.fails);
        EXPECT_EQ(ze().rfind("<SPOOL>", 0), 0u) << c.what << ": " << ze();
        if (*c.status) EXPECT_EQ(direct("U 3 S x=$D U 1 W x"), c.status) << c.what;
        // With the folder back the device prints again.
        std::filesystem::create_directory(folder);
        EXPECT_EQ(direct("U 3 W \"printed\" C 3"), "") << c.what << ": " << ze();
        EXPECT_FALSE(std::filesystem::is_empty(folder)) << c.what;
        std::filesystem::remove_all(folder);
    }
}

}  // namespace
}  // namespace zvk::test
