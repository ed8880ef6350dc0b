// The direct-mode line rewrites: "!" runs a host command through $ZHO and
// "?" asks for help; both build the new line on the string stack.
#include <gtest/gtest.h>

#include <string>

#include "base/errors.h"
#include "engine/job/jobs.h"
#include "base/stringstack.h"

using namespace zvk;

namespace {
struct StringArea : ::testing::Test {
    char area[8192];
    void SetUp() override {
        stap = area;
        stap_level_base = area;
        stap_limit = area + sizeof area - 512;
    }
    std::string rewrite(const std::string& line) {
        const char* out;
        size_t n = direct_rewrite(line.data(), line.size(), &out);
        return std::string(out, n);
    }
};
}  // namespace

TEST_F(StringArea, RewritesHostCommandsAndHelp) {
    struct Case {
        std::string in, out;
    } cases[] = {
        {"!ls -l", "I $ZHO(0,\"ls -l\")=#BEEF #"},
        {"!echo \"hi\"", "I $ZHO(0,\"echo \"\"hi\"\"\")=#BEEF #"},
        {"!", "I $ZHO(0,\"\")=#BEEF #"},
        {"?", "D PGMR^%HELP(\"\")"},
        {"?SET \"x\"", "D PGMR^%HELP(\"SET \"\"x\"\"\")"},
        {"W 1 ! ?", "W 1 ! ?"},   // only a leading "!" or "?" rewrites
        {"", ""},
    };
    for (auto& c : cases) EXPECT_EQ(rewrite(c.in), c.out) << c.in;
}

TEST_F(StringArea, RewriteLimits) {
    // The rest of the line may hold 2048 characters; one more is <MXSTR>.
    EXPECT_NO_THROW(rewrite("!" + std::string(2048, 'a')));
    try {
        rewrite("?" + std::string(2049, 'a'));
        FAIL() << "expected <MXSTR>";
    } catch (const MError& e) {
        EXPECT_EQ(e.cls, 5);
        EXPECT_EQ(e.code, 0);
    }
    // A rewritten line that does not fit below the string-stack limit is
    // <STKOV>, and nothing is written past the limit.
    stap_limit = area + 100;
    char* before = stap;
    try {
        rewrite("!" + std::string(60, '"'));
        FAIL() << "expected <STKOV>";
    } catch (const MError& e) {
        EXPECT_EQ(e.cls, 6);
        EXPECT_EQ(e.code, 5);
    }
    EXPECT_EQ(stap, before);
}
