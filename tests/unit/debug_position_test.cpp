// The debugger's mapping between command positions of a line (one per
// postcondition and per argument; after a FOR, counted from its position
// plus 100) and the line's source text.
#include <gtest/gtest.h>

#include <cstring>

#include "engine/vm/vm.h"

namespace zvk {
namespace {

struct PosCase {
    const char* text;
    int limit;
    int stop;
    int result;
    uint16_t cmd, arg, start, end;
};

class DebugPosition : public ::testing::TestWithParam<PosCase> {};

TEST_P(DebugPosition, Maps) {
    const PosCase& c = GetParam();
    dbg_pos pos{};
    int r = dbg_map_position(&pos, c.limit, c.text, std::strlen(c.text), c.stop);
    EXPECT_EQ(r, c.result) << c.text;
    if (c.stop == 0x7FFF) {
        EXPECT_EQ(pos.cmd, c.cmd) << c.text;
        EXPECT_EQ(pos.arg, c.arg) << c.text;
        EXPECT_EQ(pos.start, c.start) << c.text;
        EXPECT_EQ(pos.end, c.end) << c.text;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DebugPosition,
    ::testing::Values(
        // Position 0 is the first command's first argument.
        PosCase{" S X=1 W X", 0, 0x7FFF, 1, 1, 1, 1, 5},
        PosCase{" S X=1 W X", 1, 0x7FFF, 2, 2, 1, 7, 9},
        // Later arguments are positions of their own.
        PosCase{"S A=1,B=2 W 1", 1, 0x7FFF, 2, 1, 2, 0, 8},
        // A postcondition counts one; commas inside it do not split.
        PosCase{"S:$P(X,\",\",2) A=1 W 2", 0, 0x7FFF, 1, 1, 0, 0, 12},
        PosCase{"S:$P(X,\",\",2) A=1 W 2", 1, 0x7FFF, 2, 1, 1, 0, 16},
        // Literals with doubled quotes, blanks and commas.
        PosCase{"W \"a, \"\"b\"\" c\",1 Q", 1, 0x7FFF, 2, 1, 2, 0, 15},
        // Commands after a FOR count from the FOR's position plus 100.
        PosCase{"S X=1 F I=1:1:3 W I S J=I", 101, 0x7FFF, 102, 3, 1, 16, 18},
        // Resolution: the count before the stop-th command word.
        PosCase{"S X=1 F I=1:1:3 W I S J=I", 0x7FFF, 2, 101, 0, 0, 0, 0},
        PosCase{"S:A X=1,Y=2 W 1", 0x7FFF, 1, 3, 0, 0, 0, 0},
        PosCase{"S X=1", 0x7FFF, 0, 0, 0, 0, 0, 0},
        // Leading dots, a comment, an empty line; a negative limit.
        PosCase{". . W 1 ; S X=2", 0x7FFF, 0x7FFF, 1, 1, 1, 4, 6},
        PosCase{"", 0x7FFF, 0x7FFF, 0, 0, 0, 0, 0},
        PosCase{"S X=1", -1, 0x7FFF, 0, 0, 0, 0, 0},
        // An argumentless command before the next one (two blanks).
        PosCase{"Q:X  W 1", 0x7FFF, 0x7FFF, 3, 2, 1, 5, 7}));

}  // namespace
}  // namespace zvk
