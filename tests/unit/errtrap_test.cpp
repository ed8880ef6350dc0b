// Error processing on compiled direct-mode lines: the $ZE and $ECODE
// texts, the name table, de-duplication, the direct-mode display, $ETRAP
// and $ZTRAP traps, the clean-up chain, and surviving every error.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <string>
#include <thread>
#include <vector>

#include "base/errnames.h"
#include "engine/compiler/pcode.h"
#include "job_fixture.h"

using namespace zvk;

namespace {

class ErrTrapTest : public test::JobFixture {
protected:
    void SetUp() override {
        JobFixture::SetUp();
        saved_.save();
    }
    void TearDown() override {
        saved_.restore();
        JobFixture::TearDown();
    }
    test::SavedCommands saved_;
};

}  // namespace

TEST_F(ErrTrapTest, UndefinedLocalTextsAndDisplay) {
    std::string out = direct("W X");
    EXPECT_EQ(ze(), "<UNDEF>*XECUTE*:::4:0:");
    // Oldest first: the ANSI entry, then the Z entry.
    EXPECT_EQ(ecode(), ",M6,Z<UNDEF>*XECUTE*:::4:0:,");
    // The error text, one line per level left (none), the text again with
    // the typed line.
    EXPECT_EQ(out, "\n<UNDEF>*XECUTE*:::4:0:\n<UNDEF>*XECUTE*:::4:0: W X");
    EXPECT_EQ(job_.curframe, &bottom_);
}

TEST_F(ErrTrapTest, ErrorNameTableThroughZtrap) {
    struct {
        const char* line;
        const char* ze;
    } cases[] = {
        {"ZTRAP 6:9:7", "<DDPER>*XECUTE*:::6:9:7"},      // extra shown after the last colon
        {"ZTRAP 4:0:7", "<UNDEF>*XECUTE*:::4:0:"},       // not shown for this row
        {"ZTRAP 2:99", "<SYNTX>*XECUTE*:::2:99:"},
        {"ZTRAP 8:1", "<SYNTX>*XECUTE*:::8:1:"},
        {"ZTRAP 1:5", "<CMMND>*XECUTE*:::1:5:"},
        {"ZTRAP 0:4601", "<SYSTM>*XECUTE*:::0:4601:-1"},
        {"ZTRAP 4:14", "<PROT >*XECUTE*:::4:14:"},
        {"ZTRAP 6:21", "<SYNTX>*XECUTE*:::6:21:"},      // a code without a name of its own
        {"ZTRAP 5:-1", "<SYNTX>*XECUTE*:::5:-1:"},
        {"ZTRAP 7:36:12", "<MXSTR>*XECUTE*:::7:36:12"},
        {"ZTRAP", "<ZTRAP>*XECUTE*:::6:17:"},
        {"ZTRAP \"ABC\"", "<ZABC>*XECUTE*:::6:17:"},
        {"ZTRAP 1.50", "<Z1.5>*XECUTE*:::6:17:"},
        {"ZTRAP \"123456789012345678901234567890\"", "<Z12345678901234567890>*XECUTE*:::6:17:"},
    };
    for (auto& c : cases) {
        direct(c.line);
        EXPECT_EQ(ze(), c.ze) << c.line;
        ecode_add(nullptr, 0);
    }
}

TEST_F(ErrTrapTest, EcodeEntriesAreNotRepeatedAndStayBelowTheLimit) {
    direct("W 1/0");
    direct("W 1/0");
    EXPECT_EQ(ecode(), ",M9,Z<DIVER>*XECUTE*:::5:2:,");
    direct("ZTRAP 4:1");
    EXPECT_EQ(ecode(), ",M9,Z<DIVER>*XECUTE*:::5:2:,M7,Z<UNDEF>*XECUTE*:::4:1:,");
    ecode_add(nullptr, 0);
    EXPECT_EQ(ecode(), "");
    // Entries are refused once the value would reach 4092 characters.
    std::string e(99, 'e');
    for (int i = 0; i < 60; ++i) {
        e[0] = char('A' + i % 26);
        e[1] = char('A' + i / 26);
        ecode_add(e.data(), e.size());
    }
    std::string v = ecode();
    EXPECT_LT(v.size(), 4092u + 1);
    EXPECT_EQ(v.size(), 1 + 40 * 100u);
}

TEST_F(ErrTrapTest, EtrapRunsAtTheLevelAndSuppressesTheDisplay) {
    static const char trap[] = "W \"T:\",$EC";
    etrap_set(trap, sizeof trap - 1);
    std::string out = direct("W \"a\",1/0,\"b\"");
    EXPECT_EQ(out, "aT:,M9,Z<DIVER>*XECUTE*:::5:2:,");
    EXPECT_EQ(ze(), "<DIVER>*XECUTE*:::5:2:");
}

TEST_F(ErrTrapTest, AnErrorInTrapCodeAtTheBottomLevelEndsTheTrapping) {
    static const char trap[] = "W \"once\",1/0";
    etrap_set(trap, sizeof trap - 1);
    std::string out = direct("W 1/0");
    // The trap ran once; its own error found the level already trapped:
    // $ETRAP is cleared and nothing loops.
    EXPECT_EQ(out, "once");
    EXPECT_FALSE(etrap_is_set());
    EXPECT_EQ(errrec_.cls, 6);
    EXPECT_EQ(errrec_.code, 15);
    // With $ECODE cleared the next line traps afresh.
    ecode_add(nullptr, 0);
    static const char again[] = "W \"again\"";
    etrap_set(again, sizeof again - 1);
    EXPECT_EQ(direct("W 1/0"), "again");
}

TEST_F(ErrTrapTest, ZtrapEntryOfTheLevelIsTakenAndRemoved) {
    ztrap_set(&bottom_, "TRAP^X", 6);
    mval v;
    ztrap_get(&v);
    EXPECT_EQ(std::string(v.str, v.len), "TRAP^X");
    // The trap code is "g TRAP^X"; there is no routine X, so the trap
    // code's own error is shown, and the entry is gone.
    std::string out = direct("W 1/0");
    EXPECT_EQ(ztrap_newest(), nullptr);
    EXPECT_NE(out.find("<NOPGM>"), std::string::npos) << out;
    // Setting $ETRAP removes the level's $ZTRAP entry.
    ztrap_set(&bottom_, "A", 1);
    etrap_set("W 1", 3);
    EXPECT_EQ(ztrap_newest(), nullptr);
}

namespace {
std::vector<int> order;
void note_a(cln_frame*) { order.push_back(1); }
void note_b(cln_frame*) { order.push_back(2); }
// Line runners in place of the executor: the direct-mode loop runs every
// line through the executor hook.
int line_with_cleanup() {
    CleanupScope a(note_a);
    CleanupScope b(note_b);
    err_raise(err::DIVER_5_2);
}
int line_clean_exit() {
    CleanupScope a(note_a);
    return 0;
}
}  // namespace

TEST_F(ErrTrapTest, CleanupActionsRunNewestFirstOnlyWhenAnErrorPasses) {
    exec_hook.store(line_with_cleanup);
    order.clear();
    direct("B");
    EXPECT_EQ(order, (std::vector<int>{2, 1}));
    EXPECT_EQ(job_.cleanup, nullptr);
    exec_hook.store(line_clean_exit);
    order.clear();
    direct("B");
    EXPECT_TRUE(order.empty());
    EXPECT_EQ(job_.cleanup, nullptr);
    exec_hook.store(exec_line);
}

TEST_F(ErrTrapTest, TheJobSurvivesStackOverflowsAndCorruptInput) {
    // String stack: a concatenation that cannot fit.
    char* saved = stap_limit;
    stap_limit = area_ + 2000;
    std::string big = "W \"" + std::string(700, 'x') + "\"_\"" + std::string(700, 'y') + "\"";
    direct(big);
    EXPECT_EQ(ze().substr(0, 7), "<STKOV>");
    stap_limit = saved;
    // Nesting too deep for the compiler: C-stack <STKOV>.
    std::string deep = "W " + std::string(400, '(') + "1" + std::string(400, ')');
    direct(deep);
    EXPECT_EQ(ze().substr(0, 7), "<STKOV>");
    // Lines of every kind of garbage end in an M error or run.
    const char* junk[] = {"\x01\x02\x03", "W", "W ,", "W \"", "I", "E 1", "H 1 2", "W $$", "W @",
                          "W ^", "W ^(", "W $ZZZZ", "W 1E99999", "W #FFFFFFFFFFFFFFFFFF", "Q 1",
                          "W -", "W '", "W 1_", ";", "  ", "W ?", "W *", "W /"};
    for (const char* j : junk) {
        std::string out = direct(j);
        (void)out;
    }
    EXPECT_EQ(direct("W 6*7"), "42");
    EXPECT_EQ(job_.curframe, &bottom_);
}

TEST_F(ErrTrapTest, CtrlCDuringHangEndsItWithInrpt) {
    std::thread ctrl_c([] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        std::raise(SIGINT);
    });
    auto t0 = std::chrono::steady_clock::now();
    direct("HANG 10");
    ctrl_c.join();
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(2));
    EXPECT_EQ(ze(), "<INRPT>*XECUTE*:::6:0:");
    EXPECT_EQ(exec_hook.load(), &exec_line);
    EXPECT_EQ(direct("W \"back\""), "back");
}

TEST_F(ErrTrapTest, RandomLinesEndInAnErrorOrRun) {
    // M-like fragments joined at random: every line ends in an M error or
    // runs, and the job is left at its bottom level with the line executor
    // as its hook.
    const char* parts[] = {"W ", "I ", "E ", "Q ", "ZTRAP ", "H:0 ", "HANG 0 ", "W:", "\"a\"", "\"",
                           "1", "0", "-", "+", "*", "/", "\\", "#", "**", "=", "<", ">", "[", "]",
                           "]]", "&", "!", "'", "_", "(", ")", ",", ":", "?", "$T", "$ZE", "$EC",
                           "$Q", "$C(", "X", "^G(1)", "@", "@\"1\"", " ", "  ", ";", ".5", "1E9",
                           "2147483647", "#FF", "$$", "?1N", "\x7f", "\t", "%", "ZZ"};
    uint32_t seed = 12345;
    auto next = [&] {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 16) & 0x7FFF;
    };
    for (int i = 0; i < 3000; ++i) {
        std::string line;
        int n = 1 + int(next() % 12);
        for (int k = 0; k < n; ++k) line += parts[next() % (sizeof parts / sizeof parts[0])];
        direct(line);
        ASSERT_EQ(job_.curframe, &bottom_) << line;
        ASSERT_EQ(exec_hook.load(), &exec_line) << line;
        ASSERT_FALSE(halted_ && line.find('H') == std::string::npos) << line;
        halted_ = false;
        ecode_add(nullptr, 0);
    }
    EXPECT_EQ(direct("W 6*7"), "42");
}

TEST_F(ErrTrapTest, EtrapIsDroppedAfterFiveUnwindsWithoutEcodeCleared) {
    etrap_set("W 1", 3);
    errrec_.cls = 5;
    errrec_.code = 2;
    for (int i = 0; i < 5; ++i) {
        err_outcome o = err_unwind(false);
        EXPECT_EQ(o.status, RS_TRAP) << i;
        EXPECT_EQ(o.frame, &bottom_);
    }
    err_outcome o = err_unwind(false);
    EXPECT_FALSE(etrap_is_set());
    EXPECT_EQ(o.status, RS_HANDLING);
    // Clearing $ECODE resets the count.
    etrap_set("W 1", 3);
    err_unwind(false);
    err_unwind(false);
    ecode_add(nullptr, 0);
    EXPECT_EQ(job_.etrap->usecount, 0);
}

TEST_F(ErrTrapTest, EcodeWithoutMemoryEndsWithPgmov) {
    ecode_add("M1", 2);
    uint32_t saved = job_.partsize;
    job_.partsize = job_.partused;   // the job's partition is full
    ecode_add("M2", 2);
    ecode_add("M3", 2);
    job_.partsize = saved;
    ecode_add("M4", 2);   // nothing more is added once the list ends so
    EXPECT_EQ(ecode(), ",Z<PGMOV>,M1,");
}
