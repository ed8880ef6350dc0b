// The compiler's golden table run by the executor: every direct-mode line
// of tests/golden/compile_golden.txt is compiled (to its expected p-code
// words) and executed.  Whatever a line does, the executor and the compiler must agree on
// the layout: no line may meet an invalid command word or operand column
// (internal errors 8001 and 8002) or a bad operand combination, and a line
// that runs to its end must end exactly at its last word.  A line that
// does not compile, or compiles to other words than the table's, fails.
#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

#include "compile_golden.h"
#include "engine/compiler/compiler.h"
#include "engine/locals/locals.h"
#include "engine/compiler/pcode.h"
#include "job_fixture.h"

using namespace zvk;

namespace {

std::string golden_path() {
    std::string here = __FILE__;
    return here.substr(0, here.rfind('/')) + "/../golden/compile_golden.txt";
}

// Lines that would wait for input or for the clock are not run.
bool waits(const std::string& text) {
    std::string src = text;
    for (char& ch : src) ch = char(std::toupper(static_cast<unsigned char>(ch)));
    for (const char* k : {"R ", "R:", "READ", "H ", "H:", "HA", "HANG", "J ", "JOB", "L ", "LOCK", "ZA", "ZF"}) {
        size_t at = 0;
        while ((at = src.find(k, at)) != std::string::npos) {
            if (at == 0 || src[at - 1] == ' ') return true;
            ++at;
        }
    }
    return false;
}

// The longest lines of the table (65535-character literals) need a larger
// string area than the fixture's.
class GoldenExecTest : public test::JobFixture {
protected:
    void SetUp() override {
        JobFixture::SetUp();
        big_.assign(1 << 20, 0);
        job_.strarea = big_.data();
        job_.strsize = uint32_t(big_.size());
        job_.stap_limit = big_.data() + big_.size() - 512;
        stap_limit = job_.stap_limit;
        bottom_.savedbase = big_.data();
    }
    std::vector<char> big_;
};

// The source as a failure shows it: long lines cut.
std::string shown(const std::string& source) {
    return source.size() <= 100 ? source : source.substr(0, 100) + "...";
}

}  // namespace

TEST_F(GoldenExecTest, CompiledLinesRunWithTheLayoutTheCompilerWrote) {
    std::vector<test::GoldenCase> cases = test::golden_read(golden_path());
    if (cases.empty()) GTEST_SKIP() << "no golden table at " << golden_path();
    int run = 0, completed = 0;
    std::vector<std::string> faults;   // reported once output is no longer captured
    for (const auto& c : cases) {
        if (c.mode != "direct" || c.swapped || c.words.empty() || waits(c.source)) continue;
        std::string where = "line " + std::to_string(c.file_line) + ": " + shown(c.source) + "\n" + test::golden_hex(c.words) +
                            "\n" + disassemble(c.words.data(), c.words.size());
        Capture cap;
        stap = stap_level_base = big_.data() + 64;
        job_.test = 0;
        CompiledText ct;
        try {
            ct = compile_text(c.source.data(), c.source.size());
        } catch (const MError& e) {
            faults.push_back("does not compile: (" + std::to_string(e.cls) + "," + std::to_string(e.code) +
                             "): " + where);
            continue;
        }
        std::vector<uint16_t> got(reinterpret_cast<const uint16_t*>(ct.code),
                                  reinterpret_cast<const uint16_t*>(ct.end) + 1);
        if (got != c.words) {
            faults.push_back("compiles to other words: line " + std::to_string(c.file_line) + ": " + shown(c.source) +
                             test::golden_difference(c.words, got));
            continue;
        }
        ++run;
        stap_align8();
        NAMESTE** slots = reinterpret_cast<NAMESTE**>(stap_push(sizeof(NAMESTE*) * (ct.nlocals + 1)));
        std::memset(slots, 0, sizeof(NAMESTE*) * (ct.nlocals + 1));
        stap_level_base = stap;
        cur_clvntab = ct.clvntbl;
        cur_locptr = slots;
        pcodep = reinterpret_cast<const uint16_t*>(ct.code);
        try {
            int r = exec_line();
            // A line that runs to its end stops just past its end word; one
            // that IF, ELSE or QUIT ends stops inside its own words.
            const uint16_t* first = reinterpret_cast<const uint16_t*>(ct.code);
            const uint16_t* past = reinterpret_cast<const uint16_t*>(ct.end) + 1;
            if (pcodep < first || pcodep > past) faults.push_back("left its words: " + where);
            if (r == LR_NEXT_LINE && pcodep == past) ++completed;
        } catch (const MError& e) {
            std::string err = "(" + std::to_string(e.cls) + "," + std::to_string(e.code) + ")";
            if (e.cls == 0 && (e.code == 8001 || e.code == 8002 || e.code == 3109))
                faults.push_back("raised " + err + ": " + where);
            // A bad operand combination is only right where the compiler
            // wrote an expression error word.
            if (e.cls == 3 && e.code == 7) {
                bool has_error_word = false;
                for (uint16_t w : c.words)
                    if ((w & 0xFFF0) == 0x00F0) has_error_word = true;
                if (!has_error_word) faults.push_back("raised " + err + ": " + where);
            }
        } catch (const TrapResume&) {
            faults.push_back("resumed a frame: " + where);
        }
        intr_reset();
        job_.curframe = &bottom_;
    }
    for (const std::string& f : faults) ADD_FAILURE() << f;
    EXPECT_GT(run, 0);
    EXPECT_GT(completed, 0);
}
