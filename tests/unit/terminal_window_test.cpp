// The terminal window on the headless back end: what it paints and how
// often, keys and characters into the type-ahead ring, Ctrl-C, the mouse
// selection with copy and paste, history, the caret and the close request.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/ui/headless/headless_backend.h"
#include "platform/ui/ui.h"
#include "shell/term/term_tables.h"
#include "shell/termwin/terminal_window.h"

namespace zvk {
namespace {

using namespace zvk::ui;

// Feeds a terminal window input through a fake back end, or output through its write call, and
// checks the results. Input and posted messages only queue up; nothing happens to them until
// pump() has run the queue dry, so each check follows a pump. Results are read back from the
// recorded drawing, the type-ahead ring, the clipboard, the caret and the window's own state. The
// host callbacks only count their calls, except that the interrupt one also returns
// interrupt_answer, which a test sets beforehand.
class TerminalWindowTest : public ::testing::Test {
  protected:
    void SetUp() override {
        terminal_host host;
        host.wake = [this] { ++wakes; };
        host.request_interrupt = [this] {
            ++interrupts;
            return interrupt_answer;
        };
        host.close_request = [this] { ++closes; };
        win = std::make_unique<terminal_window>(ui, host);
        terminal_geometry g;
        g.columns = 20;
        g.rows = 5;
        g.history = 50;
        // The geometry is small on purpose: with 5 rows a few lines already scroll. The pump after
        // it uses up the messages of the creation, so a test counts only its own paints.
        ASSERT_TRUE(win->create("test", g));
        pump();
    }

    // One pump step as the shell runs it: special keys first, then
    // translation and dispatch.
    int pump() {
        int paints = 0;
        Msg m;
        // No window and no message range are given, so nothing is filtered out and the loop ends
        // only when the queue is empty.
        while (ui.peek_message(m, kNoWindow, 0, 0, PM_REMOVE)) {
            if (m.message == WM_PAINT) ++paints;
            // A message taken here must skip translation, or a special key could also arrive as a
            // character.
            if (win->pre_translate(m)) continue;
            ui.translate_message(m);
            ui.dispatch_message(m);
        }
        return paints;
    }

    void write(const std::string& text) { win->write(text.data(), text.size()); }

    std::string ring_text() {
        std::string out;
        // Reading empties the ring, so a second call returns only what came later. The result
        // stays an int until tested, which keeps bytes above 127 apart from the negative end mark.
        for (int c = win->read_byte(); c >= 0; c = win->read_byte()) out += char(c);
        return out;
    }

    Point cell_point(int column, int row) const {
        const Rect at = ui.get_window_rect(win->hwnd());
        const FontMetrics c = win->cell();
        // The extra pixel puts the point inside the cell rather than on its edge.
        return Point{at.left + column * c.char_width + 1, at.top + row * c.height + 1};
    }

    // The order matters: ui is built on backend and win on ui, and destruction in reverse takes
    // the window down first.
    HeadlessBackend backend;
    Ui ui{backend};
    std::unique_ptr<terminal_window> win;
    int wakes = 0, interrupts = 0, closes = 0;
    int interrupt_answer = 0;
};

TEST_F(TerminalWindowTest, PaintsRunsOfEqualAttributesInThePaletteColours) {
    // Forgets what the first paint drew, so texts[0] is the first run of this test's output.
    backend.clear_drawing(win->hwnd());
    // Red on the default background, then the default attribute.
    write("\033[31mAB\033[0mcd");
    EXPECT_EQ(pump(), 1);
    std::vector<DrawOp> texts;
    for (const DrawOp& op : backend.drawing(win->hwnd()))
        if (op.kind == DrawOp::kText) texts.push_back(op);
    ASSERT_GE(texts.size(), 2u);
    const FontMetrics c = win->cell();
    const auto colour = [](int i) { return Colour{kTermPalette[size_t(i)].red, kTermPalette[size_t(i)].green,
                                                  kTermPalette[size_t(i)].blue}; };
    EXPECT_EQ(texts[0].text, "AB");
    // SGR 31 is red, which the palette keeps at index 4, not 1; the default attribute is 7 on 0.
    EXPECT_EQ(texts[0].foreground, colour(4));
    EXPECT_EQ(texts[0].background, colour(0));
    EXPECT_TRUE(texts[0].opaque);
    // Only two characters are compared because blanks of the same attribute may follow in the same
    // run.
    EXPECT_EQ(texts[1].text.substr(0, 2), "cd");
    EXPECT_EQ(texts[1].foreground, colour(7));
    EXPECT_EQ(texts[1].rect.left, 2 * c.char_width) << "runs start at their cell";
    EXPECT_EQ(texts[0].font.face, "DejaVu Sans Mono");
}

TEST_F(TerminalWindowTest, OutputBetweenTwoPumpStepsIsPaintedOnce) {
    // Hundreds of lines scroll the screen and the history: one paint
    // shows the end of it, and a step without output paints nothing.
    for (int i = 0; i < 300; ++i) {
        std::string line = "line " + std::to_string(i) + "\r\n";
        win->write(line.data(), line.size());
    }
    EXPECT_EQ(pump(), 1);
    EXPECT_EQ(pump(), 0);
    const std::string screen = win->screen_text();
    EXPECT_NE(screen.find("line 299"), std::string::npos) << screen;
    EXPECT_EQ(screen.find("line 295"), std::string::npos) << "only the last screen is shown";
}

TEST_F(TerminalWindowTest, KeysReachTheRingAsTheirTexts) {
    struct Case {
        const char* name;
        std::uint32_t vk;
        std::uint32_t character;
        bool extended;
        std::string ring;
    };
    // Control characters are the letter's code less 64: 'S' is 83, giving 19, and 'Q' below gives
    // 17. The Ctrl-S row comes last, and the check after the loop relies on its hold.
    const Case cases[] = {
        {"a letter", 'A', 'a', false, "a"},
        {"Return", VK_RETURN, '\r', false, "\r"},
        {"Up, a cursor key", VK_UP, 0, true, "\033[A"},
        {"Delete", VK_DELETE, 0, true, "\033[3~"},
        {"F5", VK_F1 + 4, 0, false, "\033[15~"},
        {"keypad Home without NumLock", VK_HOME, 0, false, "\033[H"},
        {"Ctrl-S holds, types nothing", 'S', 19, false, ""},
    };
    for (const Case& c : cases) {
        backend.key_down(c.vk, c.character, c.extended);
        backend.key_up(c.vk, c.extended);
        pump();
        // This also drains the ring, so each case starts with an empty one.
        EXPECT_EQ(ring_text(), c.ring) << c.name;
    }
    EXPECT_TRUE(win->core().output_held) << "Ctrl-S held the output";
    backend.key_press('Q', 17);
    pump();
    EXPECT_FALSE(win->core().output_held) << "Ctrl-Q released it";
}

TEST_F(TerminalWindowTest, ShiftTabAndTheRingLimit) {
    backend.key_down(VK_SHIFT);
    // The character is a plain tab; the Shift held around it is what makes it ESC [ Z.
    backend.key_press(VK_TAB, '\t');
    backend.key_up(VK_SHIFT);
    pump();
    EXPECT_EQ(ring_text(), "\033[Z");
    // The ring holds 255 bytes; the rest is dropped.
    for (int i = 0; i < 300; ++i) backend.key_press('X', 'x');
    pump();
    // The ring was emptied above, so 255 of the 300 keys fit and 45 are lost.
    EXPECT_EQ(ring_text().size(), 255u);
}

TEST_F(TerminalWindowTest, CtrlCIsAnInterruptOrTheByteThree) {
    backend.type_text("abc");
    pump();
    // Zero means the host took the interrupt; the 1 set further down means it did not, and the
    // byte 3 is typed instead.
    interrupt_answer = 0;
    backend.key_press('C', 3);
    pump();
    EXPECT_EQ(interrupts, 1);
    EXPECT_EQ(ring_text(), "") << "a delivered interrupt drops the type-ahead";
    interrupt_answer = 1;
    backend.key_press('C', 3);
    pump();
    EXPECT_EQ(ring_text(), "\x03") << "an interrupt not taken is typed";
}

TEST_F(TerminalWindowTest, DraggingSelectsCellsThatTheRightButtonCopies) {
    write("hello   \r\nworld wide\r\n");
    pump();
    backend.mouse_down(MK_LBUTTON, cell_point(1, 0));
    backend.mouse_move(cell_point(6, 1));
    backend.mouse_up(MK_LBUTTON, cell_point(6, 1));
    pump();
    // Right and bottom are exclusive: ending on cell (6,1) gives 7 and 2. The selection is a
    // block, so both rows give columns 1 to 6.
    EXPECT_EQ(win->selection(), (term_rect{1, 0, 7, 2}));
    // The selection shows inverted.
    bool inverted = false;
    for (const DrawOp& op : backend.drawing(win->hwnd())) inverted = inverted || op.kind == DrawOp::kInvert;
    EXPECT_TRUE(inverted);
    // The click lies outside the selection and still copies it.
    backend.click(MK_RBUTTON, cell_point(3, 3));
    pump();
    EXPECT_EQ(backend.clipboard_text(), "ello\r\norld w\r\n") << "trailing blanks go, CR LF ends each line";
    EXPECT_EQ(win->selection().right, 0) << "copying ends the selection";
}

// The left button takes the keyboard into the terminal; only a drag that
// leaves the press's small rectangle selects, and a press removes the
// selection there was.  Enter then types whatever the mouse did: a one-cell
// selection left by a plain click once copied it instead, and the line ran
// on into the next one.
TEST_F(TerminalWindowTest, OnlyADragSelectsAndEnterAfterAnyClickEndsTheLine) {
    write("hello   \r\nworld wide\r\n");
    pump();
    struct Case {
        const char* what;
        Point down, moved_to;
        int clicks;
        term_rect selected;
    };
    // One pixel further in both directions, too little to count as a drag.
    const Point shaken{cell_point(3, 1).x + 1, cell_point(3, 1).y + 1};
    // The drag comes first so that the plain click after it has a selection to remove.
    const Case cases[] = {
        {"a drag across cells", cell_point(1, 0), cell_point(6, 1), 1, term_rect{1, 0, 7, 2}},
        {"a plain click after it", cell_point(3, 1), cell_point(3, 1), 1, term_rect{}},
        {"a click that shakes a pixel", cell_point(3, 1), shaken, 1, term_rect{}},
        {"a double click", cell_point(3, 1), cell_point(3, 1), 2, term_rect{}},
    };
    for (const Case& c : cases) {
        // Takes the focus away, so that finding it on the window later proves the click brought it
        // back.
        ui.set_focus(kNoWindow);
        pump();
        for (int k = 0; k < c.clicks; ++k) {
            backend.mouse_down(MK_LBUTTON, c.down);
            backend.mouse_move(c.moved_to);
            backend.mouse_up(MK_LBUTTON, c.moved_to);
        }
        pump();
        EXPECT_EQ(ui.get_focus(), win->hwnd()) << c.what << " takes the keyboard";
        EXPECT_EQ(win->selection(), c.selected) << c.what;
        backend.key_press(VK_RETURN, '\r');
        pump();
        EXPECT_EQ(ring_text(), "\r") << c.what << ": Enter is typed";
        // Enter leaves even the dragged selection standing, unlike the copying right button.
        EXPECT_EQ(win->selection(), c.selected) << c.what << ": and copies nothing";
        EXPECT_EQ(backend.clipboard_text(), "") << c.what;
    }
}

TEST_F(TerminalWindowTest, PasteComesAfterWhatWasTypedAndDropsAFinalLineEnd) {
    backend.type_text("ab");
    pump();
    backend.set_clipboard_text("P\xc3\xa9q\r\n");  // e acute: ANSI 0xE9
    // With nothing selected the right button pastes instead of copying.
    backend.click(MK_RBUTTON, cell_point(2, 2));
    pump();
    EXPECT_EQ(ring_text(), "abP\xe9q");
}

TEST_F(TerminalWindowTest, TheWheelScrollsBackAndAKeyReturnsToTheCursor) {
    for (int i = 0; i < 30; ++i) {
        std::string line = "row " + std::to_string(i) + "\r\n";
        win->write(line.data(), line.size());
    }
    pump();
    // Rows 0 to 29 and an empty last line put row 26 at the top. One wheel notch, 120, goes back 3
    // lines, to row 23.
    const int bottom = win->view_top();
    backend.wheel(120, cell_point(1, 1));
    pump();
    EXPECT_EQ(win->view_top(), bottom - 3);
    EXPECT_TRUE(win->scrolled_back());
    EXPECT_EQ(win->screen_text().substr(0, 6), "row 23");
    EXPECT_FALSE(backend.caret(win->hwnd()).visible) << "the cursor is out of view";
    // Output while scrolled back keeps the view on the same text.
    write("more\r\n");
    pump();
    EXPECT_EQ(win->screen_text().substr(0, 6), "row 23");
    backend.key_press('K', 'k');
    pump();
    EXPECT_FALSE(win->scrolled_back());
    EXPECT_TRUE(backend.caret(win->hwnd()).visible);
}

TEST_F(TerminalWindowTest, TheCaretSitsAtTheBottomOfTheCursorCellUnlessSuppressed) {
    write("abc");
    pump();
    const FontMetrics c = win->cell();
    const auto caret = backend.caret(win->hwnd());
    EXPECT_TRUE(caret.visible);
    // Three characters put the cursor in column 3 of row 0, so the caret's bottom edge is one cell
    // height down.
    EXPECT_EQ(caret.where.left, 3 * c.char_width);
    EXPECT_EQ(caret.where.bottom, c.height);
    EXPECT_EQ(caret.where.height(), std::max(1, c.height / 3));
    write("\033[?25l");
    pump();
    // The caret is fetched again because the value above is a copy from before the hide sequence.
    EXPECT_FALSE(backend.caret(win->hwnd()).visible);
}

TEST_F(TerminalWindowTest, CloseAsksTheHostAndKeepsTheWindow) {
    // Posted rather than sent, so the close goes through pump() like other queued input.
    ui.post_message(win->hwnd(), WM_CLOSE, 0, 0);
    pump();
    EXPECT_EQ(closes, 1);
    EXPECT_TRUE(win->alive()) << "the job decides; the window stays until it ends";
}

TEST(TerminalWindowText, CodePagesOfTheScreenAndTheClipboard) {
    // In the OEM code page 0xC4 and 0xB3 are line-drawing characters and 0x82 is e acute. The
    // control byte 0x01 becomes a blank, while CR and LF pass through.
    const std::uint8_t oem[] = {'A', 0xC4, 0xB3, 0x82, 0x01, '\r', '\n'};
    EXPECT_EQ(oem_to_utf8(oem, sizeof oem), "A\u2500\u2502\u00e9 \r\n");
    // The euro sign is 0x80 in the Windows ANSI page; the Chinese character has no place there and
    // becomes "?".
    EXPECT_EQ(utf8_to_ansi("a\u20ac\u00e9\u4e00"), "a\x80\xe9?");
    // Broken UTF-8 gives "?" and never reads past the end.
    EXPECT_EQ(utf8_to_ansi("x\xc3"), "x?");
    // A stray continuation byte costs one "?" and the letter after it survives.
    EXPECT_EQ(utf8_to_ansi("\x80y"), "?y");
}

}  // namespace
}  // namespace zvk
