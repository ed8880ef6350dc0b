// The terminal emulation core: bytes in, screen cells, cursor, attributes
// and replies out; keys in, bytes in the type-ahead ring out.
#include "shell/term/term_core.h"

#include <gtest/gtest.h>
#include <algorithm>
#include <array>
#include <random>
#include <string>
#include <vector>

#include "platform/host_codepage.h"

using namespace zvk;

namespace {

// Records what the core tells its view. Both lists only grow until a test clears them, so tests
// look at the last entry or empty the list first. Calls to show_cursor and update_now leave no
// trace here.
struct fake_view : term_view {
    std::vector<term_rect> damage;
    // Extent reports and scrolls share one list, so a test can check their order relative to each
    // other as well as their contents.
    std::vector<std::string> calls;
    int beeps = 0;
    bool caret_suppressed = false;
    void invalidate(const term_rect& r) override { damage.push_back(r); }
    void extent_changed(int rows, int columns) override {
        calls.push_back("extent " + std::to_string(rows) + "," + std::to_string(columns));
    }
    void scroll_lines(int top, int bottom, bool up) override {
        calls.push_back(std::string(up ? "up " : "down ") + std::to_string(top) + "-" +
                        std::to_string(bottom));
    }
    void scroll_all_up() override { calls.push_back("all up"); }
    void show_cursor() override {}
    void update_now() override {}
    void beep() override { ++beeps; }
    void suppress_caret(bool s) override { caret_suppressed = s; }
};

// Stands in for the engine. The answer to request_interrupt decides what Ctrl-C does: with 0 the
// interrupt counts as delivered and the ring is emptied, with 1 it is refused and byte 3 is stored
// as a character.
struct fake_engine : term_engine {
    int wakes = 0;
    int interrupt_answer = 0;
    int interrupts = 0;
    void wake() override { ++wakes; }
    int request_interrupt() override {
        ++interrupts;
        return interrupt_answer;
    }
};

// A core wired to its two fakes. The view and engine are declared before the core because members
// are built in declaration order and destroyed in reverse, so both exist for as long as the core
// does.
struct terminal {
    fake_view view;
    fake_engine engine;
    term_core core{view, engine};
    // Sizes are buffer columns, buffer rows, screen columns, screen rows. A buffer with more rows
    // than the screen leaves room for history. A failed create is recorded as a test failure but
    // does not stop the test, since the fatal ASSERT macros cannot be used in a constructor.
    terminal(int bcols = 10, int brows = 4, int scols = 10, int srows = 4) {
        EXPECT_TRUE(core.create(bcols, brows, scols, srows));
    }
    // The screen's lines, trailing spaces removed, joined by "|".
    std::string screen() const {
        std::string s;
        // Lines are numbered from the start of the buffer, history included, and screen_last is
        // itself on the screen, so the loop includes it.
        for (int l = core.screen_top; l <= core.screen_last; ++l) {
            std::string t = core.line_text(l);
            // On a blank line find_last_not_of returns npos, and npos + 1 wraps to 0, so the whole
            // line is erased. On a line with no trailing spaces the position equals the length and
            // nothing is erased.
            t.erase(t.find_last_not_of(' ') + 1);
            // The bar goes before every line but the first, so a 4-line screen has three bars even
            // when its last lines are blank: "ab|cd||".
            if (l != core.screen_top) s += '|';
            s += t;
        }
        return s;
    }
    // The core counts its row from the start of the buffer, so the top of the screen is
    // subtracted. With 2 lines of history, buffer row 4 is reported as row 2.
    std::string cursor() const {
        return std::to_string(core.row - core.screen_top) + "," + std::to_string(core.column) +
               ((core.modes & TM_PENDING_WRAP) ? "+" : "");
    }
    // Reads until read_char returns a negative value for an empty ring. The bytes are consumed, so
    // a second call returns only what was stored since the first, and tests use it to empty the
    // ring between steps.
    std::string ring() {
        std::string s;
        for (int b; (b = core.read_char()) >= 0;) s += char(b);
        return s;
    }
};

struct screen_case {
    const char* name;
    std::string in;
    std::string screen;  // lines joined by "|"
    std::string cursor;  // row from the screen top, column, "+" for pending wrap
};
// A case is shown by its name in test listings and failures.
void PrintTo(const screen_case& c, std::ostream* os) { *os << c.name; }

// A 10-column, 4-line screen in a buffer of the same size.
const std::vector<screen_case> kScreenCases = {
    {"text and CR LF", "ab\r\ncd", "ab|cd||", "1,2"},
    {"autowrap off: the last byte overwrites the limit", "0123456789ABCDE", "012345678E|||", "0,9+"},
    {"autowrap on wraps",
     "\x1b[?7h"
     "0123456789AB",
     "0123456789|AB||", "1,2"},
    {"last column leaves pending wrap",
     "\x1b[?7h"
     "0123456789",
     "0123456789|||", "0,9+"},
    {"next byte after pending wrap goes to next line",
     "\x1b[?7h"
     "0123456789"
     "x",
     "0123456789|x||", "1,1"},
    {"BS in pending wrap only clears it",
     "\x1b[?7h"
     "0123456789\bx",
     "012345678x|||", "0,9+"},
    {"BS moves left, not past 0", "ab\b\b\bc", "cb|||", "0,1"},
    {"HT blanks to the next stop", "\x1b[7mab\t", "ab|||", "0,8"},
    {"HT stops at the last column", "\x1b[1;9H\t\tx", "         x|||", "0,9+"},
    {"LF on the last line scrolls, without CR", "a\nb\nc\nd\ne", " b|  c|   d|    e", "3,5"},
    {"CUP counts from 1, clamps", "\x1b[2;3Hx\x1b[9;99Hy", "|  x||         y", "3,9+"},
    {"CUP with a negative row sets only the column", "\x1b[3;1H\x1b[200;5Hx", "    x|||", "0,5"},
    {"CUP alone goes home", "abc\x1b[Hx", "xbc|||", "0,1"},
    {"ESC f and CSI f are CUP",
     "\x1b[3;3fx\x1b"
     "fy",
     "y||  x|", "0,1"},
    {"CUU 0 moves nothing, CUU moves one", "\x1b[4;1H\x1b[0Aa\x1b[Ab", "|| b|a", "2,2"},
    {"CUD stops at the last line", "\x1b[9Bx", "|||x", "3,1"},
    {"CUF and CUB clamp, 200 counts as negative", "\x1b[20Cx\x1b[3Dy\x1b[200Cz", "z     y  x|||", "0,1"},
    {"CUB with a negative count moves right", "\x1b[200Dx", "         x|||", "0,9+"},
    {"CUU with two parameters does nothing", "\x1b[3;1H\x1b[1;1Ax", "||x|", "2,1"},
    {"ED 0 from the cursor", "aaaa\r\nbbbb\r\ncccc\x1b[2;3H\x1b[J", "aaaa|bb||", "1,2"},
    {"ED 1 to the cursor", "aaaa\r\nbbbb\r\ncccc\x1b[2;3H\x1b[1J", "|   b|cccc|", "1,2"},
    {"ED 2 the whole screen, cursor stays", "aaaa\r\nbbbb\x1b[2J", "|||", "1,4"},
    {"EL 0, 1 and 2", "abcdef\x1b[1;3H\x1b[K\r\nabcdef\x1b[2;3H\x1b[1K\r\nxyz\x1b[2K", "ab|   def||", "2,3"},
    {"ICH inserts blanks, DCH deletes", "abcdef\x1b[1;2H\x1b[2@\r\n123456\x1b[2;2H\x1b[2P", "a  bcdef|1456||",
     "1,1"},
    {"ICH pushes cells off the edge", "0123456789\x1b[1;1H\x1b[3@", "   0123456|||", "0,0"},
    {"ECH blanks without moving", "abcdef\x1b[1;2H\x1b[3X", "a   ef|||", "0,1"},
    {"ECH 0 blanks nothing", "abcdef\x1b[1;2H\x1b[0X", "abcdef|||", "0,1"},
    {"insert mode shifts the row", "abc\r\x1b[4hxy\x1b[4lz", "xyzbc|||", "0,3"},
    {"line drawing set", "\x1b(0lqqk\x1b(Bq", "\xda\xc4\xc4\xbfq|||", "0,5"},
    {"ESC 7 and ESC 8 save and restore",
     "\x1b[2;4H\x1b"
     "7\x1b[Hx\x1b"
     "8y",
     "x|   y||", "1,4"},
    {"ESC 6 and ESC 9 step",
     "abc\x1b"
     "6\x1b"
     "6x\x1b"
     "9y",
     "axcy|||", "0,4"},
    {"region scrolls only its lines", "1\r\n2\r\n3\r\n4\x1b[2;3r\x1b[3;1H\nx", "1|3|x|4", "2,1"},
    {"reversed region is ignored", "\x1b[2;1rab", "ab|||", "0,2"},
    {"region of CSI 0;0 r is ignored", "\x1b[0;0r\x1b[4;1H\nx", "|||x", "3,1"},
    {"DECSTBM homes the cursor", "ab\x1b[2;3rc", "cb|||", "0,1"},
    {"RI at the top line scrolls down", "1\r\n2\r\n3\x1b[H\x1bMx", "x|1|2|3", "0,1"},
    {"IL opens lines", "1\r\n2\r\n3\r\n4\x1b[2;1H\x1b[2L", "1|||2", "1,0"},
    {"DL removes lines within the region", "1\r\n2\r\n3\r\n4\x1b[2;4r\x1b[2;1H\x1b[M", "1|3|4|", "1,0"},
    {"IL outside the region does nothing", "1\r\n2\r\n3\r\n4\x1b[2;3r\x1b[4;1H\x1b[L", "1|2|3|4", "3,0"},
    {"right-to-left text and CR",
     "\x1b)I\r"
     "abc",
     "       cba|||", "0,6"},
    {"right-to-left BS moves right", "\x1b)I\rab\bx", "        xa|||", "0,7"},
    {"right-to-left HT", "\x1b)I\r\tx", "       x|||", "0,6"},
    {"right-to-left EL 0 and 1", "0123456789\x1b)I\x1b[1;5H\x1b[K\r\n0123456789\x1b[2;5H\x1b[1K",
     "     56789|9876||", "1,4"},
    {"right-to-left ICH", "0123456789\x1b)I\x1b[1;5H\x1b[2@", "234  56789|||", "0,4"},
    {"right-to-left DCH", "0123456789\x1b)I\x1b[1;5H\x1b[2P", "  01256789|||", "0,4"},
    {"right-to-left ECH", "0123456789\x1b)I\x1b[1;5H\x1b[2X", "012  56789|||", "0,4"},
    {"right-to-left autowrap", "\x1b)I\x1b[?7h\r0123456789ab", "9876543210|        ba||", "1,7"},
    {"right-to-left off", "\x1b)I\x1b)B\rab", "ab|||", "0,2"},
    {"CUU stops at the region top", "\x1b[2;3r\x1b[3;1H\x1b[5Ax", "|x||", "1,1"},
    {"unknown finals and private forms do nothing",
     "\x1b[5z\x1b[?4h\x1b[1;2;3J\x1b"
     "Zq",
     "q|||", "0,1"},
    {"ESC ) C writes the next byte as text",
     "\x1b)C\x1b"
     "b",
     "\x1b"
     "b|||",
     "0,2"},
    {"FF clears everything", "abc\r\ndef\f", "|||", "0,0"},
    {"CAN abandons a sequence, text follows", "\x1b[2\x18J", "J|||", "0,1"},
    {"a refused DCS leaves its data as text", "\x1bPqhello\x1b\\", "hello|||", "0,5"},
    {"7-bit Hebrew output remap", "\x1b)J`az\x1b)L`", "\xe0\xe1\xfa`|||", "0,4"},
};

class ScreenTable : public testing::TestWithParam<screen_case> {};

// Runs the case on two fresh terminals, once in a single write and once split at every byte. The
// second run shows that a half-received sequence is kept from one write to the next; it compares
// the screen only.
TEST_P(ScreenTable, BytesToScreen) {
    const screen_case& c = GetParam();
    terminal t;
    t.core.write(c.in);
    EXPECT_EQ(t.screen(), c.screen);
    EXPECT_EQ(t.cursor(), c.cursor);
    EXPECT_TRUE(t.core.check_invariants());
    // the same bytes one at a time
    terminal u;
    for (char ch : c.in) u.core.write(std::string(1, ch));
    EXPECT_EQ(u.screen(), c.screen) << "byte by byte";
}

// googletest accepts only letters, digits and underscores in a generated name, and the names must
// be unique in the suite. "BS moves left, not past 0" becomes BS_moves_left__not_past_0, so two
// case names that differ only in punctuation would collide.
INSTANTIATE_TEST_SUITE_P(Bytes, ScreenTable, testing::ValuesIn(kScreenCases), [](const auto& info) {
    std::string n = info.param.name;
    for (char& ch : n)
        if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
    return n;
});

TEST(TermCore, AutowrapOffKeepsTheFirstAndLastBytes) {
    terminal t(80, 24, 80, 24);
    std::string text;
    // The remainder keeps the characters between '!' and 'z', with no control bytes or spaces.
    // Byte 99 is '!' + 9, which is '*', while byte 79, the first to reach the last column, is 'p',
    // so the two can be told apart.
    for (int i = 0; i < 100; ++i) text += char('!' + i % 90);
    t.core.write(text);
    std::string line = t.core.line_text(0);
    EXPECT_EQ(line.substr(0, 79), text.substr(0, 79));
    EXPECT_EQ(line[79], text[99]);
    EXPECT_EQ(t.cursor(), "0,79+");
}

TEST(TermCore, TextPastTheScreenUsesTheBufferColumnsWithoutAutowrap) {
    terminal t(16, 4, 10, 4);
    t.core.write("0123456789ABCDEFGH");
    // Without autowrap the limit is the buffer's 16 columns, not the screen's 10. F, G and H all
    // land in column 15 and the last one stays.
    EXPECT_EQ(t.core.line_text(0), "0123456789ABCDEH");
    EXPECT_EQ(t.cursor(), "0,15+");
    // autowrap set with the cursor beyond the screen: the next text wraps
    // from the screen's edge instead of running off the row
    t.core.write("\f0123456789AB\x1b[?7hxy");
    EXPECT_TRUE(t.core.check_invariants());
    // The cursor stood in column 12 when autowrap came on. The x goes to column 9, the screen's
    // last, replacing the 9; A and B beyond the edge stay; the x leaves a wrap pending, so the y
    // starts the next line.
    EXPECT_EQ(t.core.line_text(0), "012345678xAB    ");
    EXPECT_EQ(t.core.line_text(1).substr(0, 1), "y");
    // HT, ICH, DCH and ECH with the cursor past the screen leave the row alone
    t.core.write(
        "\x1b[?7l\x1b[1;10H"
        "0123456\t\x1b[2@\x1b[2P\x1b[2X");
    EXPECT_TRUE(t.core.check_invariants());
}

TEST(TermCore, HistoryKeepsLinesLeavingTheScreen) {
    terminal t(10, 6, 10, 3);
    t.core.write("1\r\n2\r\n3\r\n4\r\n5");
    EXPECT_EQ(t.screen(), "3|4|5");
    EXPECT_EQ(t.core.screen_top, 2);
    EXPECT_EQ(t.core.line_text(0).substr(0, 1), "1");
    // once the buffer is full the ring origin moves: the oldest line goes
    t.core.write("\r\n6\r\n7\r\n8");
    EXPECT_EQ(t.screen(), "6|7|8");
    EXPECT_EQ(t.core.screen_top, 3);
    // Eight lines in a 6-line buffer push out two, so the origin has advanced by 2. The screen's
    // top stays at 3, the furthest it can go with 6 lines and a 3-line screen. Line numbers passed
    // to line_text count from the oldest kept line, not from a fixed place in storage.
    EXPECT_EQ(t.core.origin, 2);
    EXPECT_EQ(t.core.line_text(0).substr(0, 1), "3");
    EXPECT_EQ(t.view.calls.back(), "all up");
    // a region from the first screen line takes the history with it
    t.core.write("\x1b[1;2r\x1b[2;1H\nx");
    // The 6 leaves through the top of the region into history, which loses its oldest line, the 3.
    // The 8 lies below the region and does not move.
    EXPECT_EQ(t.core.line_text(0).substr(0, 1), "4");
    EXPECT_EQ(t.screen(), "7|x|8");
    // FF clears history too
    t.core.write("\f");
    // line_text returns the full buffer width with its trailing spaces, so a cleared line is ten
    // spaces rather than an empty string.
    for (int l = 0; l < 6; ++l) EXPECT_EQ(t.core.line_text(l), std::string(10, ' '));
    EXPECT_EQ(t.core.screen_top, 0);
    EXPECT_EQ(t.core.origin, 0);
}

TEST(TermCore, DamageAndScrollsReachTheView) {
    terminal t;
    t.core.write("ab");
    ASSERT_FALSE(t.view.damage.empty());
    // Rectangles are left, top, right, bottom, with right and bottom just past the last cell: two
    // characters on row 0 give {0, 0, 2, 1}.
    EXPECT_EQ(t.view.damage.back(), (term_rect{0, 0, 2, 1}));
    EXPECT_TRUE(t.core.line_changed(0));
    // Extents are counts of rows and columns. The last one is 3 columns for 2 characters, enough
    // to take in the cell where the cursor now stands.
    EXPECT_EQ(t.view.calls, (std::vector<std::string>{"extent 1,2", "extent 1,3"}));
    t.view.calls.clear();
    t.core.write("\x1b[2;3r\x1b[3;1H\n\x1bM\x1bM");
    // The line feed on the region's last row scrolls it up. The first ESC M only moves the cursor
    // from row 2 to row 1; the second finds it on the region's top row and scrolls down. The
    // extent follows the scrolls and reflects the final cursor row.
    EXPECT_EQ(t.view.calls, (std::vector<std::string>{"up 1-2", "down 1-2", "extent 2,3"}));
    t.core.clear_changed(0);
    EXPECT_FALSE(t.core.line_changed(0));
    t.core.write("\a\a");
    EXPECT_EQ(t.view.beeps, 2);
}

TEST(TermCore, SelectionTextDropsTrailingSpaces) {
    terminal t;
    t.core.write("ab  cd\r\n  x   \r\n\r\nlast");
    // Columns 1 to 4 of rows 0 to 2. Spaces between characters stay, those at the end of the
    // selected part go, and a blank row still gives its CR LF.
    EXPECT_EQ(t.core.selection_text({1, 0, 5, 3}), "b  c\r\n x\r\n\r\n");
    // Bounds outside the buffer are cut to it, so a negative left edge and a far right and bottom
    // select just the last row.
    EXPECT_EQ(t.core.selection_text({-3, 3, 99, 99}), "last\r\n");
    // A selection of no width still yields one line end for the row it covers.
    EXPECT_EQ(t.core.selection_text({5, 0, 5, 1}), "\r\n");
}

// Runs each sequence on its own terminal, because attributes carry over from one write to the
// next, and reads the result from the cell of an x written after it.
TEST(TermCore, SgrAttributes) {
    struct sgr_case {
        const char* in;
        // Foreground in the low four bits, background in the high four. Blue is bit 0 and red bit
        // 2, the reverse of the SGR colour numbers, so 32;44, green on blue, gives 0x12.
        uint8_t attribute;
    };
    // Later entries build on earlier colours: 34;47 makes 0x71 and the 7 swaps the halves to 0x17;
    // 31;42 makes 0x24 and the 8 copies the background over the foreground, 0x22. An unknown
    // number such as 99 is skipped and the rest of the list still applies.
    const sgr_case cases[] = {
        {"", 0x07},
        {"\x1b[m", 0x07},
        {"\x1b[1m", 0x0F},
        {"\x1b[31m", 0x04},
        {"\x1b[32;44m", 0x12},
        {"\x1b[1;33;41m", 0x4E},
        {"\x1b[7m", 0x70},
        {"\x1b[34;47;7m", 0x17},
        {"\x1b[4m", 0x01},
        {"\x1b[31;42;8m", 0x22},
        {"\x1b[1;31m\x1b[22m", 0x04},
        {"\x1b[31;41m\x1b[0m", 0x07},
        {"\x1b[99;1m", 0x0F},
        {"\x1b[31m\x1b[m\x1b[41m", 0x47},  // colours persist across SGR 0
    };
    for (const auto& c : cases) {
        terminal t;
        t.core.write(std::string(c.in) + "x");
        EXPECT_EQ(t.core.attr_at(0, 0), c.attribute) << c.in;
        EXPECT_EQ(t.core.char_at(0, 0), 'x');
    }
}

TEST(TermCore, BlanksTakeTheCurrentAttributeAndReverseScreen) {
    terminal t;
    t.core.write("ab\x1b[44m\x1b[2J");
    // The default foreground 7 with background 44 gives 0x17. The erase stores it in all blanked
    // cells, including the last one, which was not written before.
    EXPECT_EQ(t.core.attr_at(0, 0), 0x17);
    EXPECT_EQ(t.core.attr_at(3, 9), 0x17);
    terminal r;
    r.core.write("\x1b[31mab\x1b[?5h");
    EXPECT_EQ(r.core.attribute, 0x40);
    // This cell was never written, yet it holds the terminal's new attribute 0x40, the swapped
    // form of 0x04, and not 0x70, which swapping the default 0x07 would give.
    EXPECT_EQ(r.core.attr_at(2, 5), 0x40);
    r.core.write("\x1b[?5h");  // already reversed: nothing
    // The swap happens only when the mode changes. Swapping again here would bring back 0x04.
    EXPECT_EQ(r.core.attribute, 0x40);
    r.core.write("\x1b[?5l");
    EXPECT_EQ(r.core.attribute, 0x04);
}

TEST(TermCore, ModesFromSetAndReset) {
    terminal t;
    t.core.write("\x1b[?1h\x1b[?7h\x1b[4h\x1b=\x1b[?25l\x1b[?67l");
    // The mask leaves out other mode bits, such as pending wrap. Mode 67 works the opposite way to
    // the rest: resetting it makes Backspace send DEL, setting it clears the bit.
    EXPECT_EQ(t.core.modes & (TM_CURSOR_APP | TM_AUTOWRAP | TM_INSERT | TM_KEYPAD_APP | TM_BS_SENDS_DEL),
              TM_CURSOR_APP | TM_AUTOWRAP | TM_INSERT | TM_KEYPAD_APP | TM_BS_SENDS_DEL);
    EXPECT_TRUE(t.view.caret_suppressed);
    t.core.write("\x1b[?1;7l");  // two parameters: nothing
    EXPECT_TRUE(t.core.modes & TM_AUTOWRAP);
    t.core.write("\x1b[?1l\x1b[?7l\x1b[4l\x1b>\x1b[?25h\x1b[?67h");
    EXPECT_EQ(t.core.modes & (TM_CURSOR_APP | TM_AUTOWRAP | TM_INSERT | TM_KEYPAD_APP | TM_BS_SENDS_DEL), 0);
    EXPECT_FALSE(t.view.caret_suppressed);
    // DECSCL: 8-bit controls on, then off
    t.core.write("\x1b[64;2\"p");
    // Masked with 127, byte 0x9b becomes 0x1b and falls among the control codes; masked with 255
    // it stays 0x9b.
    EXPECT_EQ(t.core.parser.control_mask, 127);
    t.core.write(
        "\x9b"
        "2;2Hx\x1b[64;1\"p\x9b");
    // The x in row 1, column 1 shows that the single byte 0x9b was taken as CSI and 2;2H moved the
    // cursor there, counting from 1.
    EXPECT_EQ(t.core.char_at(1, 1), 'x');
    EXPECT_EQ(t.core.parser.control_mask, 255);
}

TEST(TermCore, ReportsGoIntoTheRing) {
    struct report_case {
        const char* in;
        const char* reply;
    };
    const report_case cases[] = {
        {"\x1b[c", "\x1b[?61;8c"},
        {"\x1b"
         "c",
         "\x1b[?61;8c"},
        {"\x1b[0c", ""},
        {"\x1b[4;11H\x1b[6n", "\x1b[4;11R"},
        {"\x1b[5n", ""},
        {"\x1b[6;6n", ""},
    };
    for (const auto& c : cases) {
        // Larger than the default screen, because the cursor report case needs column 11 and a
        // 10-column screen would clamp it.
        terminal t(20, 8, 20, 8);
        t.core.write(c.in);
        EXPECT_EQ(t.ring(), c.reply) << c.in;
        EXPECT_EQ(t.engine.wakes, 0);  // replies do not wake the engine
    }
    // a reply that does not fit is cut
    terminal t;
    for (int i = 0; i < 250; ++i) t.core.type_char('a');
    t.core.write("\x1b[c");
    // The ring holds at most 255 bytes. After 250 typed characters only 5 of the reply's 9 bytes
    // fit: ESC [ ? 6 1.
    EXPECT_EQ(t.core.ring.pending(), 255);
    EXPECT_EQ(t.ring(), std::string(250, 'a') + "\x1b[?61");
}

TEST(TermCore, UserDefinedKeys) {
    terminal t;
    // Presses one key and empties the ring, so each result is the text of that key alone. The
    // flags in the braces are shift, ctrl, alt, extended.
    auto key = [&](term_key k, bool shift = false, bool alt = false) {
        EXPECT_TRUE(t.core.press_key({k, shift, false, alt, false}));
        return t.ring();
    };
    t.core.write("\x1bP1;1|17/4142\x1b\\");
    // Each definition is a key number, a slash and pairs of hex digits: 17 is F6 and 4142 is "AB".
    // With no third header number the text belongs to the shifted key, so plain F6 still sends its
    // standard sequence.
    EXPECT_EQ(key(term_key::f6, true), "AB");
    EXPECT_EQ(key(term_key::f6), "\x1b[17~");
    // two keys in one string, bank 4 (Alt and Shift), then a locked key
    t.core.write("\x1bP1;1;4|11/61;12/6263\x1b\\\x1bP1;0;3|11/7a\x1b\\");
    EXPECT_EQ(key(term_key::f1, true, true), "a");
    EXPECT_EQ(key(term_key::f2, true, true), "bc");
    EXPECT_EQ(key(term_key::f1, false, true), "z");
    // clearing keeps only the locked key; the pool closes up
    t.core.write("\x1bP0|\x1b\\");
    EXPECT_EQ(key(term_key::f6, true), "\x1b[17;2~");
    EXPECT_EQ(key(term_key::f1, true, true), "\x1b[23;2~");
    EXPECT_EQ(key(term_key::f1, false, true), "z");
    // The one byte left is the locked key's z. The space of the cleared definitions is free again,
    // and the z is still found although definitions stored before it are gone.
    EXPECT_EQ(t.core.pool_used, 1);
    // a locked key holding text is not redefined
    t.core.write("\x1bP1;1;3|11/79\x1b\\");
    EXPECT_EQ(key(term_key::f1, false, true), "z");
    // invalid key numbers and a bad header do nothing; a bad byte ends the
    // string and is text
    t.core.write("\x1bP1;1|16/41;99/42\x1b\\\x1bP2|17/41\x1b\\");
    // Neither 16 nor 99 is a function key number and header 2 is refused, so no further pool space
    // is taken.
    EXPECT_EQ(t.core.pool_used, 1);
    t.core.write("\x1bP1;1|17/4x");
    EXPECT_EQ(t.core.parser.state, ESC_TEXT);
    // The 17/41 is the data of the string with the refused header; the x is the byte that is not a
    // hex digit, which ended the next string and was then written as text.
    EXPECT_EQ(t.core.line_text(0).substr(0, 6), "17/41x");  // the refused string too
    // a definition past the pool keeps its first bytes
    std::string big = "\x1bP1;1|18/";
    for (int i = 0; i < 800; ++i) big += "41";
    t.core.write(big + "\x1b\\");
    EXPECT_EQ(t.core.pool_used, kTermKeyPool - 1);
    // Slots come in banks of 12, the shifted keys second, and 18 is F7, index 6 in its bank. One
    // pool byte already holds the locked z, so the definition gets one less than the usable
    // kTermKeyPool - 1. The 800 bytes sent must exceed the pool for this to test the cut.
    EXPECT_EQ(t.core.slots[12 + 6].length, kTermKeyPool - 1 - 1 - 0);
    EXPECT_TRUE(t.core.check_invariants());
}

TEST(TermCore, KeyTables) {
    struct key_case {
        term_key key;
        // The extended flag separates the cursor keys from the numeric keypad: in keypad
        // application mode a non-extended Up sends ESC O x. For Enter it is the other way round,
        // and the extended one is the keypad's.
        bool shift, ctrl, alt, extended;
        uint16_t modes;
        std::string bytes;  // empty: not consumed
    };
    using std::string_literals::operator""s;
    // The s suffix keeps the zero byte that starts some replies. A plain literal would end at that
    // zero and become an empty string, which here means the key is not consumed.
    const key_case cases[] = {
        {term_key::up, false, false, false, true, 0, "\x1b[A"},
        {term_key::up, false, false, false, true, TM_CURSOR_APP, "\x1bOA"},
        {term_key::up, false, false, false, false, 0, "\x1b[A"},
        {term_key::up, false, false, false, false, TM_KEYPAD_APP, "\x1bOx"},
        {term_key::insert, false, false, false, false, 0, "\x1b[2"},
        {term_key::del, false, false, false, false, 0, "\x7f"},
        {term_key::home, false, false, false, true, TM_CURSOR_APP, "\x1b[1~"},
        {term_key::left, false, true, false, true, 0, "\0\x73"s},
        {term_key::page_down, false, false, true, true, 0, "\0\xa1"s},
        {term_key::left, true, true, false, true, 0, ""},
        {term_key::left, false, true, true, true, 0, ""},
        {term_key::left, false, true, false, false, 0, ""},
        {term_key::kp5, false, false, false, false, TM_KEYPAD_APP, "\x1bOu"},
        {term_key::kp5, false, false, false, false, 0, ""},
        {term_key::kp_subtract, false, false, true, false, TM_KEYPAD_APP, "\x1bOm"},
        {term_key::kp_divide, false, false, false, false, TM_KEYPAD_APP, "\x1bOQ"},
        {term_key::clear, false, false, false, false, TM_KEYPAD_APP, "\x1bOu"},
        {term_key::enter, false, false, false, true, TM_KEYPAD_APP, "\x1bOM"},
        {term_key::enter, false, false, false, false, TM_KEYPAD_APP, ""},
        {term_key::num_lock, false, false, false, false, TM_KEYPAD_APP, "\x1bOP"},
        {term_key::f1, false, false, false, false, 0, "\x1b[11~"},
        {term_key::f12, true, false, true, false, 0, "\x1b[36;2~"},
        {term_key::f4, false, false, true, false, 0, "\x1b[26~"},
        {term_key::f4, false, true, false, false, 0, ""},
    };
    for (const auto& c : cases) {
        terminal t;
        // Assigns the whole mode word, so only the bits named in the case are on.
        t.core.modes = c.modes;
        bool consumed = t.core.press_key({c.key, c.shift, c.ctrl, c.alt, c.extended});
        // The return value tells the caller whether the key was handled. It must be true exactly
        // when bytes are expected, so that an unhandled key can still be processed elsewhere.
        EXPECT_EQ(consumed, !c.bytes.empty()) << int(c.key);
        EXPECT_EQ(t.ring(), c.bytes) << int(c.key);
    }
}

TEST(TermCore, TypedCharactersAndTheRing) {
    terminal t;
    // the 256th pending character is dropped, and so is a key's text
    for (int i = 0; i < 300; ++i) t.core.type_char(uint8_t('0' + i % 10));
    EXPECT_EQ(t.core.ring.pending(), 255);
    t.core.press_key({term_key::f1, false, false, false, false});
    EXPECT_EQ(t.core.ring.pending(), 255);
    std::string got = t.ring();
    EXPECT_EQ(got.size(), 255u);
    // Positions 250 to 254 continue the digit pattern, which shows that the first 255 characters
    // were kept and the later ones lost, with no overwriting of old ones.
    EXPECT_EQ(got.substr(250), "01234");
    EXPECT_EQ(t.core.read_char(), -1);

    // Shift-Tab, Backspace as DEL, wake of a waiting READ
    t.core.modes |= TM_READ_WAITING | TM_BS_SENDS_DEL;
    t.core.type_char('\t', 0, true);
    t.core.type_char(8);
    EXPECT_EQ(t.ring(), "\x1b[Z\x7f");
    // One wake for each typed character, not for each byte: Shift-Tab stores three bytes. The core
    // leaves the waiting bit set after the first wake, and the 300 characters typed before it was
    // set woke nobody.
    EXPECT_EQ(t.engine.wakes, 2);

    // Ctrl-S holds; other keys are stored; Ctrl-Q releases
    t.core.type_char(19);
    EXPECT_TRUE(t.core.output_held);
    t.core.type_char('a');
    t.core.type_char(17);
    EXPECT_FALSE(t.core.output_held);
    // Ctrl-S and Ctrl-Q act on the hold and are not stored themselves, so only the a is in the
    // ring.
    EXPECT_EQ(t.ring(), "a");

    // Ctrl-C delivered empties the ring; refused, it is a character
    t.core.type_char('x');
    t.core.type_char(3);
    EXPECT_EQ(t.ring(), "");
    // From here the engine refuses interrupts, so Ctrl-C goes into the ring like any other
    // character.
    t.engine.interrupt_answer = 1;
    t.core.type_char(3);
    EXPECT_EQ(t.ring(), "\x03");
    // in image input mode they are all characters
    t.core.image_input = true;
    t.core.type_char(3);
    t.core.type_char(19);
    t.core.type_char(17);
    EXPECT_EQ(t.ring(), "\x03\x13\x11");
    EXPECT_FALSE(t.core.output_held);

    // Pause holds; the next key only releases; Pause again only releases
    t.core.press_key({term_key::pause, false, false, false, false});
    EXPECT_TRUE(t.core.output_held);
    t.core.type_char('q');
    EXPECT_FALSE(t.core.output_held);
    EXPECT_EQ(t.ring(), "");
    t.core.press_key({term_key::pause, false, false, false, false});
    EXPECT_TRUE(t.core.press_key({term_key::up, false, false, false, true}));
    EXPECT_FALSE(t.core.output_held);
    // Unlike the typed q, which was swallowed, Up both ends the hold and leaves its own sequence
    // in the ring.
    EXPECT_EQ(t.ring(), "\x1b[A");

    // a window that is not the principal one beeps and stores nothing
    t.core.principal = false;
    t.core.type_char('z');
    // The key is reported as consumed although nothing is stored. It beeps like the typed z, and
    // together they make the two beeps counted below; characters dropped earlier on the full ring
    // made none.
    EXPECT_TRUE(t.core.press_key({term_key::up, false, false, false, true}));
    EXPECT_EQ(t.ring(), "");
    EXPECT_EQ(t.view.beeps, 2);
}

TEST(TermCore, HebrewInputRemap) {
    terminal t;
    t.core.write("\x1b)D");
    t.core.type_char('t');
    t.core.type_char(',', 0x33);  // the comma key: a letter
    t.core.type_char(',', 0x10);  // a comma from another key: unchanged
    t.core.type_char('q');
    // The t key gives 0xE0 and the comma key 0xFA, the first and last Hebrew letters in the
    // Windows code page. The second argument tells which key was pressed, so a comma from another
    // key passes through. The q gives the slash that a Hebrew keyboard has there.
    EXPECT_EQ(t.ring(), "\xe0\xfa,/");
    t.core.write("\x1b)K");
    t.core.type_char('t');
    t.core.type_char(0xE1);
    // In this mode the letters use the DOS Hebrew codes, 0x60 lower: 0xE0 becomes 0x80 and 0xE1
    // becomes 0x81. A byte that is already a Hebrew letter is converted too.
    EXPECT_EQ(t.ring(), "\x80\x81");
    t.core.write("\x1b)L");
    t.core.type_char('t');
    EXPECT_EQ(t.ring(), "t");
}

TEST(TermCore, AnsiTextIsDrawnInTheOemCodePage) {
    terminal t;
    t.core.ansi_to_oem = host_ansi_to_oem();
    t.core.write("\xe9\xfc\xa3\x81");  // e acute, u umlaut, pound, a code with no character
    // 0x81 has no character in the Windows code page and is drawn as a question mark. The u umlaut
    // also ends up as 0x81, but as the OEM code for that letter.
    EXPECT_EQ(t.core.line_text(0).substr(0, 4), "\x82\x81\x9c?");
    // in OEM mode the bytes are OEM already; typed ANSI becomes OEM
    t.core.oem_mode = true;
    t.core.write("\xe9");
    EXPECT_EQ(t.core.char_at(0, 4), 0xE9);
    t.core.type_char(0xE9);
    EXPECT_EQ(t.ring(), "\x82");
}

TEST(TermCore, PasteComesAfterWhatWasTyped) {
    terminal t;
    t.core.type_char('1');
    EXPECT_TRUE(t.core.paste("abc\r\n"));
    EXPECT_FALSE(t.core.paste("more"));  // one paste at a time
    t.core.type_char('2');
    // The paste keeps its place between what was typed before and after it, and its trailing CR LF
    // is dropped, so a pasted line is not entered by itself.
    EXPECT_EQ(t.ring(), "1abc2");
    // a one-byte paste while a READ waits goes straight into the ring
    t.core.modes |= TM_READ_WAITING;
    // Accepted because reading the ring also used up the first paste. The length is judged without
    // the line end, so "A\r\n" counts as one byte.
    EXPECT_TRUE(t.core.paste("A\r\n"));
    EXPECT_TRUE(t.core.paste_buffer.empty());
    EXPECT_EQ(t.ring(), "A");
}

TEST(TermCore, VideoRectangles) {
    terminal t(12, 6, 10, 4);
    t.core.write("abcd\r\nefgh\x1b[1;3H\x1b[31mX");
    uint8_t buf[64] = {};
    ASSERT_TRUE(t.core.read_video(buf, 1, 0, 3, 2, TV_CHARS));
    // Rows are packed one after another with no gaps: columns 1 to 3 of row 0, then the same
    // columns of row 1.
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buf), 6), "bXdfgh");
    ASSERT_TRUE(t.core.read_video(buf, 2, 0, 1, 1, TV_BOTH));
    EXPECT_EQ(buf[0], 'X');
    EXPECT_EQ(buf[1], 0x04);
    const uint8_t pairs[] = {'P', 0x1F, 'Q', 0x2E};
    // TV_BOTH stores two bytes for each cell, character first and then attribute, so the caller's
    // array must hold width times height times 2 bytes. Position arguments are column then row,
    // the reverse of char_at and attr_at.
    ASSERT_TRUE(t.core.write_video(pairs, 0, 3, 2, 1, TV_BOTH));
    EXPECT_EQ(t.core.char_at(3, 1), 'Q');
    EXPECT_EQ(t.core.attr_at(3, 0), 0x1F);
    ASSERT_TRUE(t.core.write_attr(0x70, 0, 0, 10, 4));
    EXPECT_EQ(t.core.attr_at(2, 9), 0x70);
    // refused: negative, too wide, too tall, past the buffer's last column
    struct bad {
        int col, row, width, height;
    };
    // Width and height are limited by the screen, 10 by 4, even though the buffer is 12 by 6, so a
    // width of 11 is refused. The right edge is limited by the buffer: column 5 plus width 10 is
    // 15, past 12.
    for (auto b : {bad{-1, 0, 1, 1}, bad{0, -1, 1, 1}, bad{0, 0, 0, 1}, bad{0, 0, 11, 1}, bad{0, 0, 1, 5},
                   bad{0, 0, 1, 0}, bad{5, 0, 10, 1}}) {
        EXPECT_FALSE(t.core.read_video(buf, b.col, b.row, b.width, b.height, TV_CHARS));
        EXPECT_FALSE(t.core.write_attr(0x11, b.col, b.row, b.width, b.height));
    }
    // rows past the screen continue into the following buffer lines
    ASSERT_TRUE(t.core.write_video(reinterpret_cast<const uint8_t*>("zz"), 0, 3, 1, 2, TV_CHARS));
    EXPECT_EQ(t.core.char_at(4, 0), 'z');
}

TEST(TermCore, RandomBytesInRandomSplitsKeepTheInvariants) {
    // The fixed seed repeats the same draws on every run, and a failure message gives the round
    // and position.
    std::mt19937 rng(12345);
    const char* pieces[] = {
        "\x1b[",        "\x1b",         "\x1bP",    "|",      ";",      "?",       "\x9b",
        "\r",           "\n",           "\x1b[?7h", "\x1b)I", "\x1b)B", "\x1b[4h", "\x1b[2;3r",
        "\x1b[64;2\"p", "\x1bP1;1|17/", "\t",       "\b",     "\f",     "\x1bM"};
    for (int round = 0; round < 40; ++round) {
        // Screen and buffer sizes are drawn independently, so the screen may be larger than the
        // buffer and create must still succeed. The order in which the four arguments are
        // evaluated is left open by the language, so another compiler may pair the draws
        // differently.
        terminal t(int(rng() % 20 + 1), int(rng() % 10 + 1), int(rng() % 20 + 1), int(rng() % 10 + 1));
        std::string data;
        for (int i = 0; i < 4000; ++i) {
            // About a quarter of the steps add a known sequence start or control, a quarter a
            // digit, and half any byte at all. Random bytes alone would seldom get past the
            // beginning of a sequence.
            if (rng() % 4 == 0)
                data += pieces[rng() % std::size(pieces)];
            else if (rng() % 3 == 0)
                data += char('0' + rng() % 10);
            else
                data += char(rng() % 256);
        }
        for (size_t at = 0; at < data.size();) {
            // Chunks are 0 to 16 bytes long, so empty writes are tested as well and the position
            // does not always advance.
            size_t n = std::min<size_t>(rng() % 17, data.size() - at);
            t.core.write(reinterpret_cast<const uint8_t*>(data.data() + at), n);
            at += n;
            ASSERT_TRUE(t.core.check_invariants()) << "round " << round << " at " << at;
            if (rng() % 50 == 0)
                t.core.press_key({term_key(rng() % 41), bool(rng() % 2), bool(rng() % 2), false, true});
        }
        // Nothing in this test reads the ring, so replies and key text pile up and the limit must
        // hold by dropping bytes.
        EXPECT_LE(t.core.ring.pending(), 255);
    }
}

}  // namespace

namespace zvk::test {
namespace {

// A made screen given new sizes keeps what it shows: the cursor's line on
// the screen, the lines above it as history while the buffer holds them,
// each line's first columns; the region is the whole new screen.
TEST(TermCore, ResizeKeepsTheCursorsLineAndWhatFits) {
    struct Case {
        const char* name;
        int bcols, brows, scols, srows;
        const char* screen;  // the new screen's lines
        const char* cursor;  // row on the new screen, column
        int history;         // lines above the screen
    } cases[] = {
        // Buffer 10x6 with a 10x4 screen below 2 lines of history, cursor on
        // screen row 2 after "c".
        {"same", 10, 6, 10, 4, "a|b|c|", "2,1", 2},
        {"taller keeps the top", 10, 8, 10, 6, "a|b|c|||", "2,1", 2},
        {"shorter keeps the cursor's line", 10, 6, 10, 2, "b|c", "1,1", 3},
        {"one line", 10, 1, 10, 1, "c", "0,1", 0},
        {"narrower cuts the lines", 2, 6, 2, 4, "a|b|c|", "2,1", 2},
        {"no history room", 10, 4, 10, 4, "a|b|c|", "2,1", 0},
        {"wider buffer than screen", 20, 10, 12, 4, "a|b|c|", "2,1", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        terminal t(10, 6, 10, 4);
        // Two lines scroll into the history, then a, b, c on the screen.
        t.core.write("h1\r\nh2\r\nh3\r\nh4\r\nh5\r\n\x1b[2J\x1b[Ha\r\nb\r\nc");
        ASSERT_EQ(t.screen(), "a|b|c|");
        ASSERT_EQ(t.core.screen_top, 2);
        // Setting a region also homes the cursor, so the next write puts it back just after the c,
        // at row 2, column 1.
        t.core.write("\x1b[2;3r");  // a region, which the resize forgets
        t.core.write("\x1b[3;2H");
        ASSERT_TRUE(t.core.resize(c.bcols, c.brows, c.scols, c.srows));
        EXPECT_TRUE(t.core.check_invariants());
        EXPECT_EQ(t.screen(), c.screen);
        EXPECT_EQ(t.cursor(), c.cursor);
        // The shorter screen has only two rows and must show the cursor's line, so the a moves
        // into history and the top goes from 2 to 3. With a buffer no taller than the screen, the
        // history is dropped and the top is 0.
        EXPECT_EQ(t.core.screen_top, c.history);
        EXPECT_EQ(t.core.screen_columns, std::min(c.scols, c.bcols));
        EXPECT_EQ(t.core.region_top, 0);
        EXPECT_EQ(t.core.region_bottom, t.core.screen_rows - 1);
        // Two characters are compared because the narrowest case has a 2-column buffer. The oldest
        // line must survive whenever the new buffer has room for history.
        if (c.history > 0) EXPECT_EQ(t.core.line_text(0).substr(0, 2), "h1");
        // Output goes on where the cursor is, and a line feed at the
        // bottom scrolls the new screen.
        t.core.write("x\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\nz");
        EXPECT_TRUE(t.core.check_invariants());
    }
    terminal t;
    // A zero buffer or screen size and a width of 0x8000 are refused. Each entry is a std::array
    // of four ints, because the loop's braced list needs elements of a single type.
    for (auto [bcols, brows, scols, srows] : {std::array{0, 4, 10, 4}, std::array{10, 0, 10, 4},
                                              std::array{10, 4, 0, 4}, std::array{0x8000, 4, 10, 4}}) {
        EXPECT_FALSE(t.core.resize(bcols, brows, scols, srows));
        // A refused resize must leave the terminal as it was, still 10 columns wide and
        // consistent.
        EXPECT_EQ(t.core.buffer_columns, 10);
        EXPECT_TRUE(t.core.check_invariants());
    }
}

}  // namespace
}  // namespace zvk::test
