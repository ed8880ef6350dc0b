// The X3.64 sequence builder: the exact bytes of each control and where it
// leaves the cursor.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "devices/io.h"

namespace zvk::test {
namespace {

// One argument for a control: text decides whether values() reads str or number, and the other
// field is ignored. A str must end in a nul, because its length is measured rather than stored.
struct Arg {
    bool text;
    int number;
    const char* str;
};
Arg I(int n) { return {false, n, nullptr}; }
Arg S(const char* s) { return {true, 0, s}; }

// One table row. Cursor positions count from 0 while the parameters in the sequence count from 1,
// so CUP with 5 and 10 ends at x 9, y 4. When bytes is null, to_x and to_y are not checked.
struct Case {
    const char* name;
    std::vector<Arg> args;
    int x, y;                // cursor before
    const char* bytes;       // null: not a control of the builder
    int to_x, to_y;          // cursor after
};

// Turns the table's arguments into the mval array that mn_x364seq takes, keeping their order. The
// const_cast is there because set_str wants a plain char pointer; the texts are string literals,
// which last for the whole run, so the pointers stay valid.
std::vector<mval> values(const std::vector<Arg>& args) {
    std::vector<mval> v(args.size());
    for (size_t i = 0; i < args.size(); ++i) {
        if (args[i].text)
            v[i].set_str(const_cast<char*>(args[i].str), uint16_t(std::char_traits<char>::length(args[i].str)));
        else
            v[i].set_int(args[i].number);
    }
    return v;
}

TEST(X364Builder, SequencesAndCursor) {
    // Rows cover omitted and zero parameters as well as plain ones. A missing movement count moves
    // by one but writes no digit, while CUF with 0 writes 1 and moves from 10 to 11. Tab stops are
    // 8 apart: CHT with 2 goes from 3 past 8 to 16. Literals such as "\x1b" "E" are split because
    // E, D and c are hex digits and would otherwise join the escape.
    const Case cases[] = {
        {"CUP", {I(5), I(10)}, 0, 0, "\x1b[5;10H", 9, 4},
        {"CUP", {I(0), I(0)}, 3, 3, "\x1b[1;1H", 0, 0},  // below 1 counts as 1
        {"CUP", {}, 7, 7, "\x1b[H", 0, 0},
        {"CUP", {I(3)}, 7, 7, "\x1b[3H", 0, 2},
        {"HVP", {I(2), I(4)}, 0, 0, "\x1b[2;4f", 3, 1},
        {"SGR", {I(1), I(4), I(7)}, 0, 0, "\x1b[1;4;7m", 0, 0},
        {"SGR", {}, 0, 0, "\x1b[m", 0, 0},
        {"SGR", {S("0")}, 0, 0, "\x1b[0m", 0, 0},
        {"DA", {}, 0, 0, "\x1b[c", 0, 0},
        {"ZVKRGN", {I(1), I(24)}, 0, 0, "\x1b[1;24r", 0, 0},
        {"?RGN", {I(2), I(20)}, 0, 0, "\x1b[2;20r", 0, 0},
        {"ZVKSM", {I(25)}, 0, 0, "\x1b[?25h", 0, 0},
        {"ZVKRM", {I(7), I(25)}, 0, 0, "\x1b[?7;25l", 0, 0},
        {"CUB", {}, 0, 0, "\x1b[D", -1, 0},  // the device clamps to 0
        {"CUB", {I(3)}, 10, 0, "\x1b[3D", 7, 0},
        {"CUF", {I(0)}, 10, 0, "\x1b[1C", 11, 0},
        {"CUD", {I(2)}, 0, 5, "\x1b[2B", 0, 7},
        {"CUU", {}, 0, 5, "\x1b[A", 0, 4},
        {"CNL", {I(2)}, 9, 1, "\x1b[2E", 0, 3},
        {"CPL", {}, 9, 1, "\x1b[F", 0, 0},
        {"CHA", {I(12)}, 0, 0, "\x1b[12G", 11, 0},
        {"CHA", {}, 5, 0, "\x1b[G", 0, 0},
        {"HPA", {I(4)}, 0, 0, "\x1b[4`", 3, 0},
        {"HPR", {I(4)}, 1, 0, "\x1b[4a", 5, 0},
        {"VPA", {I(4)}, 0, 0, "\x1b[4d", 0, 3},
        {"VPR", {}, 0, 4, "\x1b[e", 0, 5},
        {"CHT", {I(2)}, 3, 0, "\x1b[2I", 16, 0},
        {"CBT", {I(1)}, 9, 0, "\x1b[1Z", 8, 0},
        {"HT", {}, 3, 0, "\t", 8, 0},
        {"BS", {}, 3, 0, "\b", 2, 0},
        {"CR", {}, 3, 2, "\r", 0, 2},
        {"LF", {}, 3, 255, "\n", 3, 0},  // a line after 255 is 0
        {"FF", {}, 3, 2, "\f", 3, 3},
        {"NEL", {}, 3, 2, "\x1b" "E", 0, 3},
        {"IND", {}, 3, 2, "\x1b" "D", 3, 3},
        {"RI", {}, 3, 2, "\x1bM", 3, 1},
        {"RIS", {}, 3, 2, "\x1b" "c", 0, 0},
        {"HTS", {}, 0, 0, "\x1bH", 0, 0},
        {"BEL", {}, 0, 0, "\a", 0, 0},
        {"VT", {}, 0, 0, "\v", 0, 1},
        {"ED", {I(2)}, 0, 0, "\x1b[2J", 0, 0},
        {"EL", {}, 0, 0, "\x1b[K", 0, 0},
        {"DCH", {I(3)}, 0, 0, "\x1b[3P", 0, 0},
        {"DL", {}, 0, 0, "\x1b[M", 0, 0},
        {"ECH", {I(0)}, 0, 0, "\x1b[0X", 0, 0},  // not a movement: written as given
        {"IL", {I(2)}, 0, 0, "\x1b[2L", 0, 0},
        {"ICH", {I(2)}, 0, 0, "\x1b[2@", 0, 0},
        {"DSR", {I(6)}, 0, 0, "\x1b[6n", 0, 0},
        {"DAQ", {I(1), I(2)}, 0, 0, "\x1b[1;2o", 0, 0},
        {"CTC", {I(5)}, 0, 0, "\x1b[5W", 0, 0},
        {"RM", {I(4)}, 0, 0, "\x1b[4l", 0, 0},
        {"SM", {I(4)}, 0, 0, "\x1b[4h", 0, 0},
        {"TBC", {I(3)}, 0, 0, "\x1b[3g", 0, 0},
        {"NP", {I(2)}, 5, 5, "\x1b[2U", 0, 0},
        {"PP", {}, 5, 5, "\x1b[V", 0, 0},
        {"MC", {I(5)}, 0, 0, "\x1b[5i", 0, 0},
        {"?DR", {}, 0, 0, "\x1b(B", 0, 0},
        {"?DR", {I(1)}, 0, 0, "\x1b(0", 0, 0},
        {"?DR", {I(2)}, 0, 0, "q", 0, 0},
        {"?DR", {I(12)}, 0, 0, "n", 0, 0},
        {"?DR", {I(13)}, 0, 0, "", 0, 0},
        {"?NC", {}, 0, 0, "80", 0, 0},
        {"?NC", {I(4)}, 0, 0, "24", 0, 0},
        {"?NC", {I(5)}, 0, 0, "132", 0, 0},
        {"?NC", {I(1)}, 0, 0, "", 0, 0},
        // Controls the builder does not have.
        {"CVT", {}, 0, 0, nullptr, 0, 0},
        {"SU", {}, 0, 0, nullptr, 0, 0},
        {"WOPEN", {}, 0, 0, nullptr, 0, 0},
        {"SOCKET", {}, 0, 0, nullptr, 0, 0},
        {"ZVKRGN", {I(1)}, 0, 0, nullptr, 0, 0},
    };
    for (const Case& c : cases) {
        // The name must be known even in rows that expect a refusal, so that the refusal comes
        // from the builder and not from a failed lookup.
        int k = mnem_number(c.name, std::char_traits<char>::length(c.name));
        ASSERT_NE(k, 0) << c.name;
        std::vector<mval> a = values(c.args);
        char out[64];
        size_t len = 0;
        // Working copies, since the builder moves the cursor through pointers and the row is
        // const.
        int x = c.x, y = c.y;
        int saved[2] = {0, 0};
        int r = mn_x364seq(k, out, &len, a.data(), int(a.size()), &x, &y, saved);
        // A refusal is a return of 1; the output and cursor are then left unchecked.
        if (!c.bytes) {
            EXPECT_EQ(r, 1) << c.name;
            continue;
        }
        ASSERT_EQ(r, 0) << c.name;
        // The string is built from len, as out starts uninitialised. The argument count in the
        // message tells apart rows that share a name.
        EXPECT_EQ(std::string(out, len), c.bytes) << c.name << " with " << c.args.size();
        EXPECT_EQ(x, c.to_x) << c.name;
        EXPECT_EQ(y, c.to_y) << c.name;
    }
}

// Both calls share one saved array, which carries the position from ZVKSC to ?RC.
TEST(X364Builder, SaveAndRestoreCursor) {
    char out[64];
    size_t len;
    int saved[2] = {0, 0};
    int x = 12, y = 7;
    ASSERT_EQ(mn_x364seq(mnem_number("ZVKSC", 5), out, &len, nullptr, 0, &x, &y, saved), 0);
    EXPECT_EQ(std::string(out, len), "\x1b" "7");
    // Move away from 12, 7 first, so that the final checks pass only if the restore really wrote x
    // and y.
    x = 1;
    y = 1;
    ASSERT_EQ(mn_x364seq(mnem_number("?RC", 3), out, &len, nullptr, 0, &x, &y, saved), 0);
    EXPECT_EQ(std::string(out, len), "\x1b" "8");
    EXPECT_EQ(x, 12);
    EXPECT_EQ(y, 7);
}

// A sequence longer than the builder's 40 bytes is refused, not cut.
TEST(X364Builder, LongSequenceRefused) {
    // Nine six-digit numbers need 54 digits, 8 semicolons and 3 bytes for ESC, [ and m: 65 in all,
    // well over the limit and one more than out can hold.
    std::vector<mval> a(9);
    for (mval& v : a) v.set_int(123456);
    char out[64];
    size_t len = 0;
    int x = 0, y = 0, saved[2] = {0, 0};
    EXPECT_EQ(mn_x364seq(mnem_number("SGR", 3), out, &len, a.data(), 9, &x, &y, saved), 1);
}

// Pins exact numbers, so renumbering the mnemonics fails here; 0 is kept for an unknown name.
TEST(MnemonicNames, NumbersAndSpaces) {
    EXPECT_EQ(mnem_number("BEL", 3), 1);
    EXPECT_EQ(mnem_number("CUP", 3), 13);
    EXPECT_EQ(mnem_number("SOCKET", 6), 86);
    EXPECT_EQ(mnem_number("SETFONTUNDERLINE", 16), 120);  // cut to 15
    EXPECT_EQ(mnem_number("GETLINESPACING", 14), 129);
    EXPECT_EQ(mnem_number("NOSUCH", 6), 0);
    // A round trip: mnem_find's result goes to mnem_name, which must give back the same text.
    for (const char* name : {"X3.64-1979", "TCP", "ZWINTERM", "ZWINPRINT"})
        EXPECT_STREQ(mnem_name(mnem_find(name, std::char_traits<char>::length(name))), name);
    EXPECT_EQ(mnem_find("x3.64-1979", 10), nullptr);  // names are case-sensitive
}

}  // namespace
}  // namespace zvk::test
