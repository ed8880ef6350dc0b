// The fuzz generator's mutator breaks lines but leaves the FOR and HANG
// commands the generator made as they were: noise in a FOR's parameters or
// in a HANG's time would make loops and waits without end that are no
// fault of the system, and the harness would report them as hangs.
#include <gtest/gtest.h>

#include <string>

#include "tests/fuzz/mgen.h"
#include "tests/fuzz/rng.h"

using namespace zvk::fuzz;

namespace {

// The generator marks a command it keeps whole with a line-end byte before
// it and a carriage return after it (bytes no input line holds).
std::string marked(const std::string& text) { return "\n" + text + "\r"; }

TEST(FuzzMutator, KeepsMarkedForAndHangCommands) {
    struct Case {
        std::string before, kept, after;
    };
    const Case cases[] = {
        {"W \"a\",1+2 ", "F %I1=1:1:3", " S X=X_1,Y=$E(X,2)"},
        {"S A=1 ", "F %I1=5:-1:0", " W A,!"},
        {"I X ", "F %I2=1,\"a\",2", " S N=$O(^G(N))"},
        {"S B=2 ", "S %C1=0 F  S %C1=%C1+1 Q:%C1>3", "  W B"},
        {"W \"h\" ", "H 0", " W \"after\""},
        {"", "H -1", " S Z=\"(\""},
        {"X \"", "F %I1=1:1:2", " W 1\" W 2"},
    };
    for (const Case& c : cases) {
        const std::string line = c.before + marked(c.kept) + c.after;
        // The kept text and the character after it, which ends its last
        // argument; or nothing of it, when the line was cut before it.
        const std::string whole = marked(c.kept) + c.after.substr(0, 1);
        int changed = 0;
        for (uint64_t seed = 1; seed <= 2000; ++seed) {
            Rng r(seed);
            const std::string out = mutate(r, line, true);
            if (out != line) ++changed;
            bool kept = out.find(whole) != std::string::npos;
            bool cut = out.find_first_of("\n\r") == std::string::npos;
            ASSERT_TRUE(kept || cut) << "seed " << seed << " broke \"" << c.kept << "\"";
        }
        // The rest of the line is broken often: the test sees real noise.
        EXPECT_GT(changed, 1500) << c.kept;
    }
}

TEST(FuzzMutator, BatchLinesCarryNoMarks) {
    GenOptions opt;
    opt.mutate_percent = 100;
    for (uint64_t seed = 1; seed <= 200; ++seed) {
        LineGen g(seed, opt);
        for (const std::string& l : g.batch(40)) {
            ASSERT_EQ(l.find('\n'), std::string::npos) << "seed " << seed << ": " << l;
            ASSERT_EQ(l.find('\r'), std::string::npos) << "seed " << seed << ": " << l;
        }
    }
}

// Window lines call the host only through their own fixed calls of "true",
// kept whole through the mutator; a host name anywhere else is rewritten.
TEST(FuzzMutator, WindowLinesReachTheHostOnlyThroughTheirOwnCalls) {
    GenOptions opt;
    opt.windows_percent = 100;
    opt.mutate_percent = 50;
    int calls = 0;
    for (uint64_t seed = 1; seed <= 300; ++seed) {
        LineGen g(seed, opt);
        for (const std::string& l : g.batch(40)) {
            ASSERT_EQ(l.find_first_of("\n\r"), std::string::npos) << "seed " << seed << ": " << l;
            for (size_t at = l.find("$ZHOST("); at != std::string::npos; at = l.find("$ZHOST(", at + 1)) {
                // Its quotes doubled once for each XECUTE it stands in.
                std::string call = l.substr(at, l.find(')', at) + 1 - at);
                std::erase(call, '"');
                ASSERT_TRUE(call == "$ZHOST(0,true)" || call == "$ZHOST(5,true)" || call == "$ZHOST(0,:)" ||
                            call == "$ZHOST(0,true,0)")
                    << "seed " << seed << ": " << l;
                ++calls;
            }
            ASSERT_EQ(l[0] == '!', false) << "seed " << seed << ": " << l;
        }
    }
    EXPECT_GT(calls, 50);
}

// defuse rewrites a host name outside the generator's keep marks and
// leaves the marked call as it is.
TEST(FuzzMutator, DefuseSparesMarkedHostCalls) {
    const std::string line = "W $ZHOST(0,\"x\") " + marked("W $ZHOST(0,\"true\")") + " S X=$ZHO(1)";
    const std::string out = defuse(line);
    EXPECT_EQ(out, "W $ZXOST(0,\"x\") " + marked("W $ZHOST(0,\"true\")") + " S X=$ZXO(1)");
}

}  // namespace
