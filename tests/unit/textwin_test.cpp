// Text windows on a terminal: the bytes each window control sends, the
// status it leaves in $DEVICE, and how text, line ends, wrap and scroll
// land in the current window.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "devices/driver.h"
#include "devices/textwin.h"
#include "job_fixture.h"

namespace zvk::test {
namespace {

// A terminal whose low-level writes are kept.
struct WinTerm {
    term_rec term{};
    std::string out;
    std::string keys;  // what the user types, read by READ
    size_t next = 0;
};

int wt_open(devrec*, int, mval**, int, int) { return 0; }
int wt_raw(devrec* d, const char* p, size_t n) {
    reinterpret_cast<WinTerm*>(d)->out.append(p, n);
    return 0;
}
int wt_key(devrec* d, int) {
    WinTerm* t = reinterpret_cast<WinTerm*>(d);
    if (t->next >= t->keys.size()) return kRawEnd;
    return static_cast<unsigned char>(t->keys[t->next++]);
}
constexpr uint16_t kParams[14] = {13, 0, 0, 0, 0, 0, 0, 0, 0, 3, 3, 0, 0, 0};

const dev_vect kWinTermDriver = {
    .record_size = sizeof(WinTerm),
    .open = wt_open,
    .close = dev_close_release,
    .write_char = term_write_char,
    .write_string = term_write_string,
    .format = term_format,
    .interrupt = dev_none,
    .read = term_read,
    .status = dev_status_none,
    .open_kinds = kParams,
    .close_kinds = kNoParameters,
    .raw_write = wt_raw,
    .raw_read_char = wt_key,
    .purge = dev_none,
    .device_value = io_devvalue,
};

const std::string E = "\x1b";

class TextWindows : public JobFixture {
protected:
    static constexpr int kNumber = 31;
    void SetUp() override {
        JobFixture::SetUp();
        dev_.term.head.number = kNumber;
        dev_.term.head.cls = kClassTerminal;
        dev_.term.head.driver = &kWinTermDriver;
        saved_ = dev_set(kNumber, &dev_.term.head);
        ASSERT_EQ(io_open(kNumber, 0), 0);
        run("U 31::\"ZWINTERM\"");
    }
    void TearDown() override {
        io_use(1, 1, 0);
        io_close(kNumber, 0);
        dev_set(kNumber, saved_);
        JobFixture::TearDown();
    }
    devrec* dev() { return &dev_.term.head; }
    // Runs an M line on the terminal; the bytes it sent.
    std::string run(const std::string& line) {
        dev_.out.clear();
        io_use(kNumber, 1, 0);
        std::string shown = direct(line);
        EXPECT_EQ(shown, "") << line;
        return dev_.out;
    }
    // What the next READs take.
    void type(const std::string& keys) {
        dev_.keys = keys;
        dev_.next = 0;
    }
    void init() { ASSERT_EQ(run("W /INIT(\"X3.64-1979\")"), E + "[2J" + E + "[?25h" + E + "[1;1H"); }
    int status() { return dev()->status; }
    // The characters of screen row r from column c0 to c1.
    std::string row(int r, int c0, int c1) {
        std::string t;
        for (int c = c0; c <= c1; ++c) {
            uint8_t ch;
            uint16_t a;
            if (!twin_peek(dev(), r, c, &ch, &a)) return t + "?";
            t += char(ch);
        }
        return t;
    }
    uint16_t attr(int r, int c) {
        uint8_t ch;
        uint16_t a = 0xFFFF;
        twin_peek(dev(), r, c, &ch, &a);
        return a;
    }
    WinTerm dev_;
    devrec* saved_ = nullptr;
};

// Each case runs its setup line on a fresh screen, then the control; the
// control's bytes and status are checked.
struct Case {
    std::string setup;
    std::string control;
    std::string bytes;
    int status;
};

TEST_F(TextWindows, BytesAndStatusOfEachControl) {
    const std::string hide = E + "[?25l", show = E + "[?25h";
    // Window 1: rows 2-5, columns 2-7, framed; its interior starts at (3,3).
    const char* w1 = "W /WOPEN(1,2,2,4,6,\"F\"),/WUSE(1)";
    const std::string frame = E + "[3;3H" + E + "(0lqqqqk" + E + "[4;3Hx" + E + "[4;8Hx" + E +
                              "[5;3Hx" + E + "[5;8Hx" + E + "[6;3Hmqqqqj";
    const Case cases[] = {
        {"", "W /WOPEN(1,2,2,4,6,\"F\")", "", 0},
        {"", "W /WOPEN(1,2,2,4,6,\"f\"),/WUSE(1)", hide + frame + E + "[4;4H" + show, 0},
        // A plain window blanks cells that are blank already: nothing to send
        // but the cursor.
        {"", "W /WOPEN(2,10,20,3,5,\"\"),/WUSE(2)", E + "[11;21H", 0},
        {w1, "W \"abc\"", hide + E + "(Babc" + show, 0},
        // The unchanged cells between are sent again where that is shorter
        // than a cursor positioning.
        {w1, "W /WCLOSE(1)", hide + E + "[3;3H" + E + "(B      " + E + "[4;3H      " + E +
                                "[5;3H      " + E + "[6;3H      " + E + "[1;1H" + show, 0},
        {w1, "W /WUNDSP", hide + E + "[3;3H" + E + "(B      " + E + "[4;3H      " + E +
                                "[5;3H      " + E + "[6;3H      " + E + "[1;1H" + show, 0},
        {w1, "W /CUP(2,3)", E + "[5;6H", 0},
        {w1, "W /ZXYMODE(0),/CUP(1,2)", E + "[5;6H", 0},
        {w1, "W /CUP(3,1)", "", 2},
        {w1, "W /CUP(1,5)", "", 2},
        {w1 + std::string(" W \"abc\""), "W /ED(2)", hide + E + "[4;4H   " + show, 0},
        {w1 + std::string(" W \"abc\",/CUP(1,2)"), "W /EL(0)", hide + "  " + E + "[4;5H" + show, 0},
        {w1 + std::string(" W \"abc\",/CUP(1,2)"), "W /EL(1)", hide + E + "[4;4H  " + E + "[4;5H" + show, 0},
        {w1, "W /EL(3)", "", 2},
        // WCMD and WCML erase at once only while the window is displayed.
        {w1 + std::string(" W \"abc\""), "W /WCMD(2)", hide + E + "[4;4H   " + show, 0},
        {w1 + std::string(" W \"abc\",/WSCROFF"), "W /WCMD(2),/WCML(2)", "", 0},
        {w1 + std::string(" W \"abc\",/CUP(1,2)"), "W /WCML(0)", hide + "  " + E + "[4;5H" + show, 0},
        {w1, "W /WCML(3)", "", 2},
        {w1, "W /SGR(1),\"x\"", hide + E + "(B" + E + "[1mx" + show, 0},
        {w1, "W /SGR(7),/SGR(27),\"x\"", hide + E + "(Bx" + show, 0},
        {w1, "W /SGR(99)", "", 2},
        {w1, "W /?DR(2,3)", hide + "qqq" + show, 0},
        {w1, "W /?DR(1),\"x\",/?DR(0),\"y\"", hide + "x" + show + hide + E + "(By" + show, 0},
        {w1, "W /?DR(13)", "", 2},
        {w1, "W /WT(\"T\",0,1)", hide + E + "[3;5H" + E + "(B" + "T" + E + "[4;4H" + show, 0},
        {w1, "W /WT(\"T\",1,2)", hide + E + "[6;6H" + E + "(B" + "T" + E + "[4;4H" + show, 0},
        {w1, "W /WT(\"T\",2)", "", 2},
        {w1, "W /WT(\"T\",0,3)", "", 2},
        {w1, "W /WBSGR(7)", hide + E + "[3;3H" + E + "[7mlqqqqk" + E + "[4;3Hx" + E + "[4;8Hx" + E +
                                "[5;3Hx" + E + "[5;8Hx" + E + "[6;3Hmqqqqj" + E + "[4;4H" + show, 0},
        {w1, "W /WBSGR(3)", "", 2},
        {w1 + std::string(" W /WT(\"T\")"), "W /WTSGR(1)", hide + E + "[3;5H" + E + "[1mT" + E + "[4;4H" + show, 0},
        {w1, "W /WTSGR(2)", "", 2},
        {w1, "W /WDSGR(2)", "", 2},
        {w1, "W /WDSGR(7),/ED(2)", hide + E + "(B" + E + "[7m    " + E + "[5;4H    " + E + "[4;4H" + show, 0},
        {w1, "W /WCSGR(4,0)", hide + E + "(B" + E + "[4m " + E + "[4;4H" + show, 0},
        {w1, "W /WCSGR(1,9)", "", 2},
        {w1, "W /WCSGR(9)", "", 2},
        {w1, "W /WWR(2)", "", 2},
        {w1, "W /WSC(5)", "", 2},
        {w1, "W /CUR(1)", hide, 0},
        {w1 + std::string(" W /CUR(1)"), "W /CUR(0)", show, 0},
        {w1, "W /CUR(5)", "", 2},
        {w1, "W /CUR(2),/CUP(2,2),/CUR(3)", E + "[5;5H" + E + "[4;4H", 0},
        {w1, "W /WGETCW", "", 0},
        {w1, "W /WSCROFF,\"abc\"", "", 0},
        {w1 + std::string(" W /WSCROFF,\"abc\""), "W /WSCRON", hide + E + "(Babc" + show, 0},
        {w1 + std::string(" W /WSCROFF,\"abc\""), "W /WDSP", hide + E + "(Babc" + show, 0},
        {w1, "W /IL", "", 0},
        {w1 + std::string(" W \"ab\",!,\"cd\",/CUP(1,1)"), "W /DL",
         hide + "cd" + E + "[5;4H  " + E + "[4;4H" + show, 0},
        {w1 + std::string(" W \"ab\",/CUP(1,1)"), "W /IL(1)",
         hide + "  " + E + "[5;4Hab" + E + "[4;4H" + show, 0},
        // Refused: existing number, number below 1, outside the screen,
        // too small for a frame, unknown type.
        {"W /WOPEN(1,0,0,5,5,\"\")", "W /WOPEN(1,1,1,5,5,\"\")", "", 1},
        {"", "W /WOPEN(0,1,1,5,5,\"\")", "", 3},
        {"", "W /WOPEN(-3,1,1,5,5,\"\")", "", 3},
        {"", "W /WOPEN(1,24,0,1,1,\"\")", "", 2},
        {"", "W /WOPEN(1,0,80,1,1,\"\")", "", 2},
        {"", "W /WOPEN(1,-1,0,1,1,\"\")", "", 2},
        {"", "W /WOPEN(1,0,0,0,5,\"\")", "", 2},
        {"", "W /WOPEN(1,0,0,2,5,\"F\")", "", 2},
        {"", "W /WOPEN(1,0,0,5,5,\"X\")", "", 2},
        {"", "W /WUSE(9)", "", 3},
        {"", "W /WCLOSE(9)", "", 3},
        {w1, "W /WMOVE(24,0)", "", 2},
        {w1, "W /WMOVE(23,0)", "", 2},  // the frame would leave no interior
        // A window whose frame is cut off at the bottom has no interior.
        {"W /WOPEN(3,22,0,5,5,\"F\")", "W /WUSE(3)", "", 2},
        // Wrong counts are not window operations: not done.
        {"", "W /WOPEN(1,2)", "", 1},
        {"", "W /WUSE", "", 1},
        {"", "W /INIT", "", 1},
        {"", "W /WOTHO(1)", "", 1},
        // No current window once window 0 is closed.
        {"W /WCLOSE(0)", "W /CUP(1,1)", "", 3},
        {"W /WCLOSE(0)", "W /WGETCW", "", 3},
        {"W /WCLOSE(0)", "W \"abc\"", "", 0},
        {"", "W /END", E + "[24;1H" + show, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.setup + " | " + c.control);
        init();
        run(c.setup);
        std::string got = run(c.control);
        EXPECT_EQ(got, c.bytes);
        EXPECT_EQ(status(), c.status);
        run("W /END");
    }
}

TEST_F(TextWindows, WithoutAScreenEveryOperationLeaves4) {
    const char* const controls[] = {
        "W /WOPEN(1,2,2,4,6,\"F\")", "W /WUSE(1)", "W /WCLOSE(1)", "W /WMOVE(1,1)", "W /WSCRON",
        "W /WSCROFF", "W /WDSP", "W /WUNDSP", "W /CUP(1,1)", "W /ED(2)", "W /EL", "W /SGR(1)",
        "W /?DR(1)", "W /WT(\"x\")", "W /WWR(1)", "W /WSC(1)", "W /WGETCW", "W /CUR(1)",
        "W /WREFRESH", "W /ZXYMODE(1)", "W /END", "W /WCSGR(1)",
    };
    for (const char* c : controls) {
        EXPECT_EQ(run(c), "") << c;
        EXPECT_EQ(status(), 4) << c;
    }
    // Without a screen the X3.64 controls are not done in this space.
    EXPECT_EQ(run("W /CUU"), "");
    EXPECT_EQ(status(), 1);
}

TEST_F(TextWindows, InitRefusals) {
    const struct {
        const char* line;
        int status;
    } cases[] = {
        {"W /INIT(\"TCP\")", 6},
        {"W /INIT(\"ZWINTERM\")", 6},
        {"W /INIT(\"\")", 6},
        {"W /INIT(\"NOSUCHSPACE\")", 6},
        {"W /INIT(\"XXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXX\")", 6},  // 32 characters
        {"W /INIT(\"X3.64-1979\",2)", 2},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(run(c.line), "") << c.line;
        EXPECT_EQ(status(), c.status) << c.line;
        EXPECT_FALSE(twin_has_screen(dev())) << c.line;
    }
}

TEST_F(TextWindows, ColourScreenSendsColoursAndEndResetsThem) {
    EXPECT_EQ(run("W /INIT(\"X3.64-1979\",1)"), E + "[2J" + E + "[?25h" + E + "[1;1H");
    EXPECT_EQ(status(), 0);
    // Blanks are white on black (0x7000); the terminal was told nothing yet.
    EXPECT_EQ(attr(0, 0), 0x7000);
    EXPECT_EQ(run("W /SGR(31),/SGR(44),\"x\""), E + "[?25l" + E + "[44m" + E + "[31mx" + E + "[?25h");
    EXPECT_EQ(attr(0, 0), 0x1400);
    // Reverse swaps the colours; underline is not a colour-screen code.
    EXPECT_EQ(run("W /SGR(7),\"y\""), E + "[?25l" + E + "[41m" + E + "[34my" + E + "[?25h");
    EXPECT_EQ(attr(0, 1), 0x4100);
    run("W /SGR(4)");
    EXPECT_EQ(status(), 2);
    EXPECT_EQ(run("W /END"), E + "[24;1H" + E + "[40m" + E + "[37m" + E + "[?25h");
}

TEST_F(TextWindows, TextWrapScrollAndEscapes) {
    init();
    // A framed window of 38 interior columns and 3 interior rows.
    run("W /WOPEN(1,2,2,5,40,\"F\"),/WUSE(1)");
    const std::string t45 = "abcdefghijklmnopqrstuvwxyz0123456789ABCDEFGHI";
    run("W /WWR(1),\"" + t45 + "\"");
    EXPECT_EQ(row(3, 3, 40), t45.substr(0, 38));
    EXPECT_EQ(row(4, 3, 9), t45.substr(38));
    EXPECT_EQ(dev()->x, 7);
    EXPECT_EQ(dev()->y, 1);
    // Without wrap the rest of the line is dropped up to its line end.
    run("W #,/WWR(0),\"" + t45 + "\",!,\"next\"");
    EXPECT_EQ(row(3, 3, 40), t45.substr(0, 38));
    EXPECT_EQ(row(4, 3, 10), "next    ");
    // At the bottom the window scrolls; the frame stays.
    run("W #,\"one\",!,\"two\",!,\"three\",!,\"four\"");
    EXPECT_EQ(row(3, 3, 7), "two  ");
    EXPECT_EQ(row(4, 3, 7), "three");
    EXPECT_EQ(row(5, 3, 7), "four ");
    EXPECT_EQ(row(6, 2, 4), "mqq");
    EXPECT_EQ(dev()->y, 2);
    // With WSC(1) what reaches below the last line is dropped.
    run("W #,/WSC(1),\"one\",!,\"two\",!,\"three\",!,\"four\"");
    EXPECT_EQ(row(3, 3, 7), "one  ");
    EXPECT_EQ(row(5, 3, 7), "three");
    // Escape sequences are swallowed; BEL reaches the terminal.
    std::string bytes = run("W #,\"a\",$C(27),\"[1;2Hb\",$C(27),\"(0c\",$C(7),\"d\",$C(27),\"7e\"");
    EXPECT_EQ(row(3, 3, 8), "abcde ");
    EXPECT_EQ(bytes.find(E + "[1;2H"), std::string::npos);
    EXPECT_NE(bytes.find('\a'), std::string::npos);
    // TAB goes to the next multiple of 8; ?n pads up to the column.
    run("W #,\"x\",$C(9),\"y\",?12,\"z\"");
    EXPECT_EQ(row(3, 3, 15), "x       y   z");
    EXPECT_EQ(dev()->x, 13);
    run("W /END");
}

TEST_F(TextWindows, StackingCloseUndisplayAndMove) {
    init();
    run("W \"base\"");
    run("W /WOPEN(1,0,0,3,10,\"F\"),/WOPEN(2,1,2,3,10,\"F\"),/WUSE(1),\"one\",/WUSE(2),\"two\"");
    EXPECT_EQ(row(2, 3, 5), "two");
    // Closing the current window puts back what was under it and makes the
    // window with the highest stacking number current.
    run("W /WCLOSE(2),/WGETCW");
    EXPECT_EQ(std::string(dev()->key, dev()->keylen), "1");
    EXPECT_EQ(row(1, 1, 3), "one");
    EXPECT_EQ(row(2, 0, 11), "mqqqqqqqqj  ");
    // Taken off, the window's place is restored; shown again, its contents
    // come back.
    run("W /WUNDSP,/WGETCW");
    EXPECT_EQ(std::string(dev()->key, dev()->keylen), "0");
    EXPECT_EQ(row(0, 0, 9), "base      ");
    run("W /WUSE(1)");
    EXPECT_EQ(row(1, 1, 3), "one");
    // A move takes the contents along and restores the old place.
    run("W /WMOVE(10,20)");
    EXPECT_EQ(row(0, 0, 9), "base      ");
    EXPECT_EQ(row(11, 21, 23), "one");
    EXPECT_EQ(row(10, 20, 29), "lqqqqqqqqk");
    // Moved to the right edge it is clipped, and keeps its frame.
    run("W /WMOVE(10,75)");
    EXPECT_EQ(row(10, 75, 79), "lqqqk");
    EXPECT_EQ(row(11, 76, 78), "one");
    EXPECT_EQ(row(11, 79, 79), "x");
    EXPECT_EQ(row(11, 20, 24), "     ");
    // A repaint sends every cell again.
    std::string all = run("W /WREFRESH");
    EXPECT_GT(all.size(), size_t(80 * 24));
    EXPECT_EQ(run("W /WREFRESH").size(), all.size());
    run("W /END");
}

TEST_F(TextWindows, ReadEchoGoesIntoTheWindow) {
    init();
    run("W /WOPEN(1,5,5,3,20,\"\"),/WUSE(1)");
    mval v;
    v.set_str(const_cast<char*>("typed"), 5);
    twin_echo(dev(), &v);
    v.set_int('!');
    twin_echo(dev(), &v);
    EXPECT_EQ(row(5, 5, 11), "typed! ");
    EXPECT_EQ(dev()->x, 6);
    // CLOSE of the device restores the terminal and frees the screen.
    dev_.out.clear();
    io_use(1, 1, 0);
    io_close(kNumber, 0);
    EXPECT_EQ(dev_.out, E + "[24;1H" + E + "[?25h");
    EXPECT_FALSE(twin_has_screen(dev()));
    ASSERT_EQ(io_open(kNumber, 0), 0);
}

// A READ echoes each key into the current window as it is typed; erase,
// the line delete (Ctrl-X) and Ctrl-R act there, never on the raw terminal.
TEST_F(TextWindows, ReadEditsInsideTheWindow) {
    init();
    run("W /WOPEN(1,5,5,6,20,\"\"),/WUSE(1)");
    dev_.term.flags = kTermDisplayErase;
    type("abd\177c\r");
    run("R X W !,X,\"|\"");
    EXPECT_EQ(row(5, 5, 9), "abc  ");
    EXPECT_EQ(row(6, 5, 9), "abc| ");
    // Keys typed and deleted leave nothing behind; Ctrl-R shows the line
    // again on the next line of the window.
    type("xyz\x18ok\x12\r");
    run("W ! R Y W \"|\",$X,\"|\",Y");
    EXPECT_EQ(row(7, 5, 9), "ok   ");
    EXPECT_EQ(row(8, 5, 14), "ok|3|ok   ");
    // Nothing was echoed outside the window: the rest of the screen is blank.
    EXPECT_EQ(row(0, 0, 79), std::string(80, ' '));
    // A window that does not wrap (the default) drops what is typed past
    // its edge, and erasing it rubs out nothing; with WWR(1) the echo wraps
    // and is rubbed out across the line end.
    run("W /WOPEN(2,15,5,3,4,\"\"),/WUSE(2)");
    type("12345\177\1776\r");
    run("R Z");
    EXPECT_EQ(row(15, 5, 8), "1236");
    run("W /WOPEN(3,19,5,3,4,\"\"),/WUSE(3),/WWR(1)");
    type("12345\177\1776\r");
    run("R Z");
    EXPECT_EQ(row(19, 5, 8), "1236");
    EXPECT_EQ(row(20, 5, 8), "    ");
    type("12345\1776\r");
    run("W ! R Z");
    EXPECT_EQ(row(21, 5, 8), "6   ");
    run("W /END");
}

// Any sequence of controls with any arguments leaves a status from the
// list, $X/$Y on the screen, and no error: a seeded random run.
TEST_F(TextWindows, RandomControlsNeverFail) {
    std::mt19937 rng(20261213);
    const int values[] = {-1, 0, 1, 2, 3, 5, 7, 12, 23, 24, 25, 79, 80, 81, 255, 256, 100000};
    auto num = [&] {
        return rng() % 3 ? std::to_string(values[rng() % std::size(values)]) : std::to_string(rng() % 30);
    };
    const char* const types[] = {"\"F\"", "\"f\"", "\"\"", "\" \"", "\"X\"", "1"};
    const char* const texts[] = {"\"abc\"", "$C(27)_\"[2J\"", "$C(9,10,13,7)", "$J(\"\",100)", "!", "#",
                                 "?70", "*65", "*0"};
    init();
    for (int step = 0; step < 3000; ++step) {
        std::string c;
        switch (rng() % 16) {
        case 0: c = "/WOPEN(" + num() + "," + num() + "," + num() + "," + num() + "," + num() + "," + types[rng() % 6] + ")"; break;
        case 1: c = "/WUSE(" + num() + ")"; break;
        case 2: c = "/WCLOSE(" + num() + ")"; break;
        case 3: c = "/WMOVE(" + num() + "," + num() + ")"; break;
        case 4: {
            const char* const bare[] = {"WSCRON", "WSCROFF", "WDSP", "WUNDSP", "WGETCW", "WREFRESH", "DL", "IL"};
            c = std::string("/") + bare[rng() % 8];
            break;
        }
        case 5: c = "/CUP(" + num() + "," + num() + ")"; break;
        case 6: {
            const char* const one[] = {"ED", "EL", "WCMD", "WCML", "SGR", "WBSGR", "WTSGR", "WDSGR", "WWR", "WSC", "CUR", "ZXYMODE", "DL", "IL"};
            c = std::string("/") + one[rng() % 14] + "(" + num() + ")";
            break;
        }
        case 7: c = "/?DR(" + num() + "," + num() + ")"; break;
        case 8: c = "/WT(\"title\"," + num() + "," + num() + ")"; break;
        case 9: c = "/WCSGR(" + num() + "," + num() + ")"; break;
        case 10: c = rng() % 8 ? "/CUU" : (rng() % 2 ? "/END" : "/INIT(\"X3.64-1979\"," + num() + ")"); break;
        default: c = texts[rng() % std::size(texts)]; break;
        }
        SCOPED_TRACE(c);
        run("W " + c);
        ASSERT_GE(status(), 0);
        ASSERT_LE(status(), 6);
        ASSERT_LE(dev()->x, 255);
        ASSERT_LE(dev()->y, 255);
        if (!twin_has_screen(dev())) init();
    }
    run("W /END");
}

// A screen on the job's principal device ends with the job.
TEST_F(TextWindows, HaltRestoresThePrincipalTerminal) {
    init();
    run("W /WOPEN(1,5,5,3,20,\"F\"),/WUSE(1),/SGR(7),\"x\"");
    job_.prindev = kNumber;
    dev_.out.clear();
    io_closeall();
    job_.prindev = 1;
    EXPECT_EQ(dev_.out, E + "[24;1H" + E + "[0m" + E + "[?25h");
    EXPECT_FALSE(twin_has_screen(dev()));
}

// The window screen asks the builder for controls by number: the numbers
// it uses must be those of the names.
TEST(TextWindowControls, NumbersMatchTheNameTable) {
    const struct {
        const char* name;
        int number;
    } names[] = {
        {"DL", twctl::DL}, {"ED", twctl::ED}, {"EL", twctl::EL}, {"IL", twctl::IL},
        {"SGR", twctl::SGR}, {"CUP", twctl::CUP}, {"?DR", twctl::Q_DR}, {"?NC", twctl::Q_NC},
        {"?RM", twctl::Q_RM}, {"?SM", twctl::Q_SM}, {"WOPEN", twctl::WOPEN}, {"WUSE", twctl::WUSE},
        {"WCLOSE", twctl::WCLOSE}, {"WMOVE", twctl::WMOVE}, {"WSCRON", twctl::WSCRON},
        {"WSCROFF", twctl::WSCROFF}, {"WDSP", twctl::WDSP}, {"WUNDSP", twctl::WUNDSP},
        {"WCMD", twctl::WCMD}, {"WCML", twctl::WCML}, {"WWR", twctl::WWR}, {"WSC", twctl::WSC},
        {"WGETCW", twctl::WGETCW}, {"WBSGR", twctl::WBSGR}, {"WT", twctl::WT},
        {"WTSGR", twctl::WTSGR}, {"INIT", twctl::INIT}, {"END", twctl::END},
        {"WREFRESH", twctl::WREFRESH}, {"WDSGR", twctl::WDSGR}, {"WCSGR", twctl::WCSGR},
        {"CUR", twctl::CUR}, {"WOTHO", twctl::WOTHO}, {"WOTHOI", twctl::WOTHOI},
        {"ZXYMODE", twctl::ZXYMODE},
    };
    for (const auto& n : names)
        EXPECT_EQ(mnem_number(n.name, std::char_traits<char>::length(n.name)), n.number) << n.name;
}

}  // namespace
}  // namespace zvk::test
