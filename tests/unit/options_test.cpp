// Start-up options: the command line split into words, and the option
// table's parsing into the parameter block and the command-line tail.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/job/jobs.h"
#include "shell/bridge.h"

using namespace zvk;

namespace {

std::vector<std::string> split(const std::string& line) {
    GuiSetCommandLine(line);
    int argc = 0;
    int bytes = GuiBuildArgv(0, &argc, nullptr, nullptr);
    std::vector<char*> argv(size_t(argc) + 1);
    std::string text(size_t(bytes), '\xAA');
    int argc2 = 0;
    GuiBuildArgv(1, &argc2, argv.data(), text.data());
    EXPECT_EQ(argc, argc2);
    EXPECT_EQ(argv[size_t(argc)], nullptr);
    std::vector<std::string> out;
    for (int i = 0; i < argc; ++i) out.emplace_back(argv[size_t(i)]);
    // Every byte the count pass asked for was used, and no more.
    size_t used = 0;
    for (auto& w : out) used += w.size() + 1;
    EXPECT_EQ(used, size_t(bytes)) << line;
    return out;
}

// Parses a command line as the engine does and returns the tail.
std::string parse(const std::string& line) {
    opt_reset();
    GuiSetCommandLine(line);
    int argc = 0;
    int bytes = GuiBuildArgv(0, &argc, nullptr, nullptr);
    std::vector<char*> argv(size_t(argc) + 1);
    std::string text(size_t(bytes), 0);
    GuiBuildArgv(1, &argc, argv.data(), text.data());
    opt_parse(argc, argv.data());
    return cmd_tail;
}

}  // namespace

TEST(BuildArgv, SplitsSwitchesValuesAndTheRestOfTheLine) {
    struct Case {
        std::string line;
        std::vector<std::string> words;
    } cases[] = {
        {"", {"zvk"}},
        {"+BUFFERS=200 /ZVKDBXX \"C:\\My Data\\a.dat\" SYSTEM A B",
         // a quoted word is a value only after a value switch without "="
         {"zvk", "+BUFFERS=200", "/ZVKDBXX", "C:\\My Data\\a.dat", "SYSTEM A B"}},
        {"+ZVKDBXX \"my \"\"vol\"\" file\" rest", {"zvk", "+ZVKDBXX", "my \"vol\" file", "rest"}},
        {"  \t+A   +B=1   word  and   more  ", {"zvk", "+A", "+B=1", "word  and   more  "}},
        {"ABC DEF", {"zvk", "ABC DEF"}},
        {"+X\tY", {"zvk", "+X\tY"}},   // a tab does not end a switch word
    };
    for (auto& c : cases) EXPECT_EQ(split(c.line), c.words) << c.line;
}

// A flag takes no value word; an option that takes a value takes "=value"
// or the next word only.  Each line is split and parsed as at start-up.
TEST(Options, FlagsTakeNoValueWord) {
    struct Case {
        std::string line;
        std::vector<std::string> words;
        bool flag;                 // ZVKIXX given
        const char* db;            // ZVKDBXX value (nullptr: not given)
        long partsize;             // PARTSIZE value (8: the default)
        std::string tail;
    } cases[] = {
        {"+ZVKIXX /ZVKDBXX v.zvk +PARTSIZE=100",
         {"zvk", "+ZVKIXX", "/ZVKDBXX", "v.zvk", "+PARTSIZE=100"}, true, "v.zvk", 100, ""},
        {"/ZVKDBXX v.zvk +ZVKIXX +PARTSIZE 100",
         {"zvk", "/ZVKDBXX", "v.zvk", "+ZVKIXX", "+PARTSIZE", "100"}, true, "v.zvk", 100, ""},
        {"+zvkixx +ZVKDBXX=v.zvk /PARTSIZE 7",
         {"zvk", "+zvkixx", "+ZVKDBXX=v.zvk", "/PARTSIZE", "7"}, true, "v.zvk", 7, ""},
        // after a flag a plain word starts the tail, with all that follows
        {"+ZVKIXX ROUTINE +PARTSIZE=100",
         {"zvk", "+ZVKIXX", "ROUTINE +PARTSIZE=100"}, true, nullptr, 8, "zvk ROUTINE +PARTSIZE=100"},
        {"+ZVKIXX \"a b\" c", {"zvk", "+ZVKIXX", "\"a b\" c"}, true, nullptr, 8, "zvk \"a b\" c"},
        // a repeated flag takes no word either
        {"+ZVKIXX +ZVKIXX +PARTSIZE=5", {"zvk", "+ZVKIXX", "+ZVKIXX", "+PARTSIZE=5"}, true, nullptr, 5, ""},
        // an unknown switch is a tail word and takes none
        {"+NOSUCH +PARTSIZE=9 X", {"zvk", "+NOSUCH", "+PARTSIZE=9", "X"}, false, nullptr, 9, "zvk +NOSUCH X"},
        // a value option's next word is its value even when it looks like a switch
        {"+ZVKDBXX +ZVKIXX X", {"zvk", "+ZVKDBXX", "+ZVKIXX", "X"}, false, "+ZVKIXX", 8, "zvk X"},
    };
    for (auto& c : cases) {
        EXPECT_EQ(split(c.line), c.words) << c.line;
        EXPECT_EQ(parse(c.line), c.tail) << c.line;
        EXPECT_EQ(param_given(P_ZVKIXX), c.flag) << c.line;
        EXPECT_EQ(param_given(P_ZVKDBXX), c.db != nullptr) << c.line;
        if (c.db) EXPECT_STREQ(param_str(P_ZVKDBXX), c.db) << c.line;
        EXPECT_EQ(param_num(P_PARTSIZE), c.partsize) << c.line;
    }
}

TEST(Options, ValuesReachTheirParameters) {
    struct Case {
        std::string line;
        int param;
        long value;
        bool given;
    } cases[] = {
        {"+buffers=200", P_BUFFERS, 200, true},
        {"/BUFFERS 200", P_BUFFERS, 200, true},
        {"+BUFFERS=X1F", P_BUFFERS, 31, true},
        {"+BUFFERS=x1f", P_BUFFERS, 31, true},
        {"+BUFFERS=abc", P_BUFFERS, 0, true},
        {"/BUFFERS \" 12,\" x", P_BUFFERS, 12, true},   // blanks before the value are skipped
        {"+BUFFERS=,5", P_BUFFERS, 128, false},     // an empty value stores nothing
        {"+BUFFERS=", P_BUFFERS, 128, false},
        {"+BUF=200", P_BUFFERS, 128, false},        // names are not abbreviated
        {"+BUFFERSX=200", P_BUFFERS, 128, false},
        {"+StapSize=4", P_STAPSIZE, 4, true},
        {"+BUFFERS=300 +BUFFERS=400", P_BUFFERS, 300, true},   // the first value wins
        {"+PARTSIZE 99", P_PARTSIZE, 99, true},
    };
    for (auto& c : cases) {
        parse(c.line);
        EXPECT_EQ(param_num(c.param), c.value) << c.line;
        EXPECT_EQ(param_given(c.param), c.given) << c.line;
    }
}

TEST(Options, FlagsStringsAndTheTail) {
    EXPECT_EQ(parse("ABC DEF"), "zvk ABC DEF");
    EXPECT_EQ(parse("+ZVKIXX +BUFFERS=100"), "");   // options only: empty tail
    EXPECT_TRUE(param_given(P_ZVKIXX));
    EXPECT_EQ(parse("+BUF=200 x"), "zvk +BUF=200 x");

    parse("+ZVKDBXX /tmp/vol.zvk");
    EXPECT_STREQ(param_str(P_ZVKDBXX), "/tmp/vol.zvk");
    parse("+zvkdbxx=/tmp/Mixed.Case");
    EXPECT_STREQ(param_str(P_ZVKDBXX), "/tmp/Mixed.Case");   // file names keep their case

    // A repeated option without "=" skips its value word.
    EXPECT_EQ(parse("+BUFFERS=300 +BUFFERS 400 TAIL"), "zvk TAIL");
    EXPECT_EQ(param_num(P_BUFFERS), 300);
}

TEST(Options, MissingValueStopsParsing) {
    // Parsing stops at once: the tail keeps only what was built so far.
    EXPECT_EQ(parse("+BUFFERS=5 +ZVKAPPLDB"), "zvk");
    EXPECT_FALSE(param_given(P_ZVKAPPLDB));
    EXPECT_EQ(param_num(P_BUFFERS), 5);
    // A plain word takes the rest of the line, so an option after it is a word.
    EXPECT_EQ(parse("WORD +ZVKAPPLDB"), "zvk WORD +ZVKAPPLDB");
}

TEST(Options, StringPoolAndFileNameBounds) {
    // The application database name goes into a 64-byte field: a longer
    // name is refused, never cut or overrun.
    std::string long_name(64, 'a');
    parse("+ZVKAPPLDB=" + long_name);
    EXPECT_FALSE(param_given(P_ZVKAPPLDB));
    parse("+ZVKAPPLDB=" + std::string(63, 'b'));
    EXPECT_TRUE(param_given(P_ZVKAPPLDB));

    // The 384-byte pool holds the values with their terminators.
    parse("+ZVKDBXX=" + std::string(300, 'c') + " +ZVKAPPLID=" + std::string(83, 'd'));
    EXPECT_TRUE(param_given(P_ZVKDBXX));
    EXPECT_FALSE(param_given(P_ZVKAPPLID));   // 301 + 83 reaches 384
    parse("+ZVKDBXX=" + std::string(300, 'c') + " +ZVKAPPLID=" + std::string(82, 'd'));
    EXPECT_TRUE(param_given(P_ZVKAPPLID));
}

TEST(Options, TailDropsWordsThatDoNotFit) {
    std::string w(200, 'w');
    std::string tail = parse(w + " " + w);
    // One plain word takes the rest of the line: 3 + 1 + 401 > 383.
    EXPECT_EQ(tail, "");
    tail = parse(w);
    EXPECT_EQ(tail, "zvk " + w);
}

TEST(Options, BufferPoolSizing) {
    struct Case {
        std::string line;
        uint32_t buffers, mask, stap, cstack;
    } cases[] = {
        {"+BUFFERS=10", 64, 127, 16 * 1024, 16 * 1024},
        {"+BUFFERS=128", 128, 255, 16 * 1024, 16 * 1024},
        {"+BUFFERS=200", 200, 255, 16 * 1024, 16 * 1024},
        {"+STAPSIZE=4 +STACKSIZE=1000", 128, 255, 8 * 1024, 256 * 1024},
        {"+STAPSIZE=1000", 128, 255, 256 * 1024, 16 * 1024},
    };
    for (auto& c : cases) {
        parse(c.line);
        buf_pool_sizes();
        EXPECT_EQ(buffer_count, c.buffers) << c.line;
        EXPECT_EQ(hash_mask, c.mask) << c.line;
        EXPECT_EQ(job_strsize, c.stap) << c.line;
        EXPECT_EQ(job_cstack, c.cstack) << c.line;
    }
}
