// The terminal frame on the headless back end: its Edit popup in the
// system menu, on the menu bar and in the context menu, the commands'
// update rules, mark mode and scroll mode from the keyboard, the toolbar
// and its tips, the font command with the font box, the largest size (and
// the largest the user may drag it to), and the layout after a resize with
// the view's scroll bars.  The controls are driven through their peers as
// a user drives them.
#include "shell/termwin/terminal_frame.h"

#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "platform/ui/headless/headless_backend.h"
#include "platform/ui/menus.h"
#include "platform/ui/ui.h"

namespace zvk {
namespace {

using namespace zvk::ui;

// Fixture for driving a frame through its peers on the headless back end. A test acts on the frame
// (a command, a key, output, a resize), lets pump() deliver the resulting messages, then reads the
// outcome back from the window rectangles, the peers, the clipboard or the bytes the terminal
// typed. One frame exists at a time, and make() replaces it.
class TerminalFrameTest : public ::testing::Test {
  protected:
    void SetUp() override { make({}); }
    // Destroys the old frame before building the new one on the same ui and menus, so references
    // to the old frame's view or bars are dead after a call. The clipboard, the beep count, wakes
    // and closes carry over. Several tests rest on the geometry: 20 columns make column 19 the
    // last, 5 rows make a page of five, and 50 rows of history hold the 30 lines the tests write.
    void make(const terminal_frame_style& style) {
        frame.reset();
        terminal_host host;
        // The two callbacks only count, so a test can tell that the frame asked its host for
        // something. Neither one closes the frame, so it is still alive after a close request.
        host.wake = [this] { ++wakes; };
        host.close_request = [this] { ++closes; };
        frame = std::make_unique<terminal_frame>(ui, menus, host);
        terminal_geometry g;
        g.columns = 20;
        g.rows = 5;
        g.history = 50;
        ASSERT_TRUE(frame->create("test", g, false, style));
        pump();
    }
    // Runs the queue dry the way a program's message loop would. pre_translate() sees each message
    // first, and one it takes is neither translated nor dispatched. PM_REMOVE takes the message
    // off the queue, which is what lets the loop end. Messages posted by a handler are delivered
    // in the same call, and idle_update() runs once at the end, not after each message.
    void pump() {
        Msg m;
        while (ui.peek_message(m, kNoWindow, 0, 0, PM_REMOVE)) {
            if (frame->pre_translate(m)) continue;
            ui.translate_message(m);
            ui.dispatch_message(m);
        }
        frame->idle_update();
    }
    // Hands output straight to the view and does not pump. A test that goes on to look at the
    // bars, the caret or the layout calls pump() first.
    void write(const std::string& text) { frame->view().write(text.data(), text.size()); }
    // A character of 0 is for keys given by their virtual code alone, such as the arrows. Keys
    // that can type pass both, as in key('A', 'a').
    void key(std::uint32_t vk, std::uint32_t character = 0) {
        backend.key_press(vk, character);
        pump();
    }
    // Shift is held around the press alone, and the queue is pumped once, after Shift is up again,
    // so the next key() call is a plain one.
    void shift_key(std::uint32_t vk) {
        backend.key_down(VK_SHIFT);
        backend.key_press(vk);
        backend.key_up(VK_SHIFT);
        pump();
    }
    // Empties the terminal's typed bytes, reading until read_byte() gives a negative value.
    // Reading consumes them, so a second call returns only what was typed since, and an empty
    // result means that no key reached the program.
    std::string ring_text() {
        std::string out;
        for (int c = frame->view().read_byte(); c >= 0; c = frame->view().read_byte()) out += char(c);
        return out;
    }
    // Walks the popup by position, since separators have no text to look up. They appear as "-",
    // which lets a whole menu be compared with one list, order included.
    std::vector<std::string> item_texts(Hmenu m) {
        std::vector<std::string> out;
        for (int k = 0; k < menus.count(m); ++k) {
            const MenuItem* i = menus.item(m, std::uint32_t(k), MF_BYPOSITION);
            out.push_back((i->flags & MF_SEPARATOR) != 0 ? "-" : i->text);
        }
        return out;
    }
    // The frame's client size, its own position kept.
    void resize(Size size) {
        const Rect at = ui.get_window_rect_in_parent(frame->hwnd());
        // Right and bottom are built from the kept corner plus the size, and the tests expect the
        // client area to come out at exactly that size: 100 asked gives a client width of 100.
        // This is a move made by the program; input_window_rect() is used where the user or the
        // desktop does the resizing.
        ui.move_window(frame->hwnd(), Rect{at.left, at.top, at.left + size.cx, at.top + size.cy});
        pump();
    }
    // Goes depth first, a window before its children, so that nested windows are reached as well
    // as the frame's direct ones.
    void for_each_window(Hwnd h, const std::function<void(Hwnd)>& f) {
        f(h);
        for (Hwnd c : ui.children(h)) for_each_window(c, f);
    }
    void clear_drawing() {
        for_each_window(frame->hwnd(), [&](Hwnd h) { backend.clear_drawing(h); });
    }
    // How many pixels of `area` (the frame's client coordinates) no
    // visible window of the frame drew on since clear_drawing(): each
    // window's drawing counts within its own client area at its place, and
    // a control the toolkit draws (bars and scroll bars) covers its own.
    int unpainted(const Rect& area) {
        const Rect client = ui.get_client_rect(frame->hwnd());
        const Point origin = ui.client_to_screen(frame->hwnd(), Point{0, 0});
        // One flag for each pixel of the frame's client area, stored row by row: pixel (x, y) is
        // at y * width + x. A flag rather than a count, because overlapping drawing must not make
        // a pixel count twice.
        std::vector<char> seen(std::size_t(client.width()) * std::size_t(client.height()), 0);
        for_each_window(frame->hwnd(), [&](Hwnd h) {
            if (!ui.is_window_visible(h)) return;
            const Point at = ui.client_to_screen(h, Point{0, 0});
            // A copy of the recorded operations, so the fill added below for a control does not
            // end up in the back end's own record.
            std::vector<DrawOp> ops = backend.drawing(h);
            if (is_control(h)) {
                DrawOp all;
                all.kind = DrawOp::kFill;
                all.rect = ui.get_client_rect(h);
                ops.push_back(all);
            }
            for (const DrawOp& op : ops) {
                Rect r = op.rect;
                // A line is given by its two ends, so it becomes the box around them. The right
                // and bottom of a Rect are exclusive, hence the added one: from (0, 5) to (9, 5)
                // gives columns 0 to 10 and rows 5 to 6, ten pixels in one row. Without it a
                // horizontal or vertical line would give an empty box.
                if (op.kind == DrawOp::kLine)
                    r = Rect{std::min(op.from.x, op.to.x), std::min(op.from.y, op.to.y),
                             std::max(op.from.x, op.to.x) + 1, std::max(op.from.y, op.to.y) + 1};
                // The order matters: clip in the window's own coordinates first, since a window
                // cannot draw outside itself, and only then shift to the frame's. A window at (0,
                // 20) that fills {0, 0, 10, 10} marks {0, 20, 10, 30}. The second clip, to the
                // frame's client area, keeps the index into seen within bounds.
                r = intersect_rect(r, ui.get_client_rect(h)).offset(at.x - origin.x, at.y - origin.y);
                r = intersect_rect(r, client);
                for (int y = r.top; y < r.bottom; ++y)
                    for (int x = r.left; x < r.right; ++x) seen[std::size_t(y * client.width() + x)] = 1;
            }
        });
        // Only the part of the area inside the frame is counted, and an empty area gives 0. A
        // check on an empty strip therefore passes without looking at a pixel.
        const Rect a = intersect_rect(area, client);
        int missing = 0;
        for (int y = a.top; y < a.bottom; ++y)
            for (int x = a.left; x < a.right; ++x) missing += seen[std::size_t(y * client.width() + x)] == 0;
        return missing;
    }
    // The font box is not listed: it stands in the toolbar's first place, and the toolbar already
    // counts as covering its whole client area.
    bool is_control(Hwnd h) {
        for (ControlPeer* p : std::initializer_list<ControlPeer*>{&frame->menu_bar(), &frame->toolbar(),
                                                                  &frame->vertical_bar(), &frame->horizontal_bar()})
            if (p->hwnd() == h) return true;
        return false;
    }
    // In the parent's coordinates, which for the frame's direct children are the frame's client
    // coordinates. That makes the result directly comparable with the frame's client rectangle.
    Rect rect_of(Hwnd h) { return ui.get_window_rect_in_parent(h); }
    bool shows(ScrollBarPeer& bar) { return frame->bar_visible(bar); }
    // Every request of each bar that shows, and a drag of its thumb.
    void use_all_bars() {
        for (ScrollBarPeer* b : {&frame->vertical_bar(), &frame->horizontal_bar()}) {
            if (!shows(*b)) continue;
            // The results of the drag and the requests are not checked, because the callers use
            // frames of odd sizes and only look at where the view ends up. Pumping after each
            // request lets the frame act on it before the next one is made.
            b->user_drag(1);
            pump();
            for (std::uint32_t code : {SB_LINEUP, SB_LINEDOWN, SB_PAGEUP, SB_PAGEDOWN, SB_TOP, SB_BOTTOM}) {
                b->user_scroll(code);
                pump();
            }
        }
    }
    // The texts of the menu bar's Edit popup, as item_texts gives them.
    std::vector<std::string> bar_texts() {
        std::vector<std::string> out;
        const MenuView m = frame->menu_bar().menu();
        // Anything but exactly one top-level menu gives an empty list, which then fails the
        // comparison with the expected texts instead of indexing past the end.
        if (m.items.size() != 1) return out;
        for (const MenuView::Item& i : m.items[0].popup) out.push_back(i.separator ? "-" : i.text);
        return out;
    }
    // Takes a fresh snapshot of the menu on each call and keeps it in a static, so the returned
    // pointer outlives the call. It is good only until the next call, which overwrites the
    // snapshot: use one item before asking for another. Null when no item but a separator has the
    // id.
    const MenuView::Item* bar_item(std::uint32_t id) {
        static MenuView kept;
        kept = frame->menu_bar().menu();
        for (const MenuView::Item& i : kept.items.at(0).popup)
            if (i.id == id && !i.separator) return &i;
        return nullptr;
    }
    Point centre(const Rect& r) { return Point{(r.left + r.right) / 2, (r.top + r.bottom) / 2}; }
    // The total a bar ranges over (its last position plus one).
    int total(ScrollBarPeer& bar) {
        // The range is inclusive at both ends, so positions 0 to 24 make a total of 25. This is
        // the number to compare with the view's content rows or columns.
        int min = 0, max = 0;
        bar.range(min, max);
        return max - min + 1;
    }
    // The frame puts its Edit popup last in the system menu, so it is found by position, at the
    // count minus one, and not by its text.
    Hmenu edit_of_system_menu() {
        const Hmenu sys = menus.system_menu(frame->hwnd());
        return menus.item(sys, std::uint32_t(menus.count(sys) - 1), MF_BYPOSITION)->popup;
    }

    // The order of declaration is a rule: ui is built on backend, menus on ui, and the frame uses
    // both. Members are destroyed in reverse, so the frame goes while the things it refers to
    // still exist, and no TearDown() is needed.
    HeadlessBackend backend;
    Ui ui{backend};
    Menus menus{ui};
    std::unique_ptr<terminal_frame> frame;
    int wakes = 0, closes = 0;
};

TEST_F(TerminalFrameTest, TheEditPopupSitsInTheSystemMenuAndIsTheContextMenu) {
    const std::vector<std::string> edit = {"Mar&k", "Copy\tEnter", "&Paste",  "Scro&ll",
                                           "-",     "&Font",       "&Toolbar"};
    // The popup is looked up in three places, the system menu, the context menu and the menu bar,
    // and compared with the one list. An item added in one place and forgotten in another fails
    // here.
    const Hmenu sys = menus.system_menu(frame->hwnd());
    const MenuItem* last = menus.item(sys, std::uint32_t(menus.count(sys) - 1), MF_BYPOSITION);
    ASSERT_TRUE(last != nullptr && (last->flags & MF_POPUP) != 0);
    EXPECT_EQ(last->text, "&Edit");
    EXPECT_EQ(item_texts(last->popup), edit);
    EXPECT_EQ(item_texts(frame->context_popup()), edit);
    // The menu bar carries the same popup.
    ASSERT_EQ(frame->menu_bar().menu().items.size(), 1u);
    EXPECT_EQ(frame->menu_bar().menu().items[0].text, "&Edit");
    EXPECT_EQ(bar_texts(), edit);
    EXPECT_EQ(rect_of(frame->menu_bar().hwnd()), (Rect{0, 0, ui.get_client_rect(frame->hwnd()).right,
                                                       terminal_frame::kMenuHeight}));

    // The style decides which of the system's own items stay.
    struct Case {
        terminal_frame_style style;
        std::vector<std::string> items;
    };
    // Clearing the first flag takes away Size and Maximize. In the last case Restore, Minimize and
    // Close are gone too, leaving Move. Edit stays last in each case, which edit_of_system_menu()
    // depends on.
    const Case cases[] = {
        {{true, true, false},
         {"&Restore", "&Move", "&Size", "Mi&nimize", "Ma&ximize", "-", "&Close\tAlt+F4", "&Edit"}},
        {{false, true, false}, {"&Restore", "&Move", "Mi&nimize", "-", "&Close\tAlt+F4", "&Edit"}},
        {{false, false, true}, {"&Move", "-", "&Edit"}},
    };
    for (const Case& c : cases) {
        // The style is given at creation, so each case needs a new frame, and the system menu is
        // asked for again with the new frame's handle.
        make(c.style);
        EXPECT_EQ(item_texts(menus.system_menu(frame->hwnd())), c.items);
    }
}

TEST_F(TerminalFrameTest, CommandsAreEnabledAndCheckedByTheModeAndTheTerminal) {
    struct Expect {
        std::uint32_t id;
        bool enabled, checked;
    };
    // Asks the frame itself and not a menu or a button, so a failure here points at the update
    // rule and not at a control that shows it. Each list names only the commands of interest in
    // that state.
    auto check = [&](const char* state, std::initializer_list<Expect> list) {
        for (const Expect& e : list) {
            // Starts as false for each command, so a state left over from the one before cannot
            // pass for this one's.
            bool checked = false;
            EXPECT_EQ(frame->command_enabled(e.id, &checked), e.enabled) << state << " " << std::hex << e.id;
            EXPECT_EQ(checked, e.checked) << state << " " << std::hex << e.id;
        }
    };
    check("fresh", {{ID_MTERM_MARK, true, false},
                    {ID_MTERM_COPY, false, false},
                    {ID_MTERM_PASTE, false, false},   // nothing on the clipboard
                    {ID_MTERM_SCROLL, false, false},  // no history yet
                    {ID_MTERM_TOOLBAR, true, false},
                    {ID_MTERM_FONTSIZE, true, false}});
    backend.set_clipboard_text("x");
    // Twelve lines are more than the five rows hold, so the earliest move into the history. That
    // is the condition for Scroll to be enabled.
    for (int i = 0; i < 12; ++i) write("line\r\n");
    check("history", {{ID_MTERM_PASTE, true, false}, {ID_MTERM_SCROLL, true, false}});
    frame->command(ID_MTERM_SCROLL);
    EXPECT_EQ(ui.get_window_text(frame->hwnd()), "Scroll test");
    check("scroll",
          {{ID_MTERM_MARK, false, false}, {ID_MTERM_PASTE, false, false}, {ID_MTERM_SCROLL, true, true}});
    frame->command(ID_MTERM_MARK);
    EXPECT_EQ(frame->mode(), terminal_frame::kScroll) << "a disabled command does nothing";
    // Scroll is a toggle, so this second call leaves the mode. It has to come before Mark, which
    // is disabled while scrolling, as the refused call just above shows.
    frame->command(ID_MTERM_SCROLL);
    frame->command(ID_MTERM_MARK);
    EXPECT_EQ(ui.get_window_text(frame->hwnd()), "Mark test");
    // Copy is still disabled here: entering mark mode selects nothing by itself, and there must be
    // a selection before there is anything to copy.
    check("mark",
          {{ID_MTERM_MARK, true, true}, {ID_MTERM_SCROLL, false, false}, {ID_MTERM_COPY, false, false}});
    // The toolbar's buttons follow.
    pump();
    EXPECT_TRUE(frame->toolbar().checked(ID_MTERM_MARK));
    EXPECT_FALSE(frame->toolbar().user_click(ID_MTERM_PASTE)) << "grayed";
    // The menus show the same when they open.
    const Hmenu edit = edit_of_system_menu();
    // A chooser that returns 0 stands for a user who opens the popup and picks nothing. Tracking
    // the popup is still needed, because the items take their state as it opens; the states are
    // read afterwards.
    menus.chooser = [](Hmenu, Point) { return std::uint32_t(0); };
    menus.track_popup(edit, 0, Point{}, frame->hwnd());
    EXPECT_EQ(menus.state(edit, ID_MTERM_MARK, MF_BYCOMMAND), MF_CHECKED);
    EXPECT_EQ(menus.state(edit, ID_MTERM_PASTE, MF_BYCOMMAND), MF_GRAYED);
    ASSERT_TRUE(frame->menu_bar().user_open(0));
    EXPECT_TRUE(bar_item(ID_MTERM_MARK)->checked);
    EXPECT_FALSE(bar_item(ID_MTERM_PASTE)->enabled);
    // A toolbar button gives its command.
    EXPECT_TRUE(frame->toolbar().user_click(ID_MTERM_MARK));
    pump();
    EXPECT_EQ(frame->mode(), terminal_frame::kNormal);
    EXPECT_FALSE(frame->toolbar().checked(ID_MTERM_MARK));
}

// Each time the Edit popup of the menu bar opens, its items take the
// commands' state then: enabled, grayed, checked.
TEST_F(TerminalFrameTest, TheMenuBarsEditItemsFollowTheStateWhenOpened) {
    struct Expect {
        std::uint32_t id;
        bool enabled, checked;
    };
    MenuBarPeer& bar = frame->menu_bar();
    // Opens the popup first and then reads the items shown, so it tests that the state reaches the
    // menu bar and not only that the rule is right. The ASSERT on the pointer matters: it leaves
    // the lambda before a missing item would be dereferenced.
    auto opened = [&](const char* state, std::initializer_list<Expect> list) {
        ASSERT_TRUE(bar.user_open(0)) << state;
        for (const Expect& e : list) {
            const MenuView::Item* i = bar_item(e.id);
            ASSERT_NE(i, nullptr) << state;
            EXPECT_EQ(i->enabled, e.enabled) << state << " " << std::hex << e.id;
            EXPECT_EQ(i->checked, e.checked) << state << " " << std::hex << e.id;
        }
    };
    opened("fresh", {{ID_MTERM_MARK, true, false},
                     {ID_MTERM_COPY, false, false},
                     {ID_MTERM_PASTE, false, false},
                     {ID_MTERM_SCROLL, false, false},
                     {ID_MTERM_FONTSIZE, true, false},
                     {ID_MTERM_TOOLBAR, true, false}});
    EXPECT_FALSE(bar.user_choose(ID_MTERM_COPY)) << "a grayed item gives nothing";
    backend.set_clipboard_text("x");
    for (int i = 0; i < 12; ++i) write("line\r\n");
    // Shows the toolbar so that its item has something to report: the same command that was
    // unchecked in the fresh state must now be checked.
    frame->command(ID_MTERM_TOOLBAR);
    opened("history, clipboard, toolbar", {{ID_MTERM_PASTE, true, false},
                                           {ID_MTERM_SCROLL, true, false},
                                           {ID_MTERM_TOOLBAR, true, true}});
    // Chosen from the bar, a command runs.
    ASSERT_TRUE(bar.user_choose(ID_MTERM_SCROLL));
    pump();
    EXPECT_EQ(frame->mode(), terminal_frame::kScroll);
    opened("scroll", {{ID_MTERM_MARK, false, false}, {ID_MTERM_PASTE, false, false}, {ID_MTERM_SCROLL, true, true}});
    frame->command(ID_MTERM_SCROLL);
    frame->command(ID_MTERM_MARK);
    opened("mark", {{ID_MTERM_MARK, true, true}, {ID_MTERM_SCROLL, false, false}, {ID_MTERM_FONTSIZE, true, false}});
}

TEST_F(TerminalFrameTest, MarkModeSelectsWithTheKeyboardAndEnterCopies) {
    // The spaces after hello are there on purpose: the copy further down must drop them. The
    // second row has to reach past column 6 for the selection to end inside its text.
    write("hello   \r\nworld wide\r\n");
    pump();
    frame->command(ID_MTERM_MARK);
    pump();
    terminal_window& view = frame->view();
    EXPECT_TRUE(view.core().output_held) << "output waits while marking";
    const auto caret = backend.caret(view.hwnd());
    EXPECT_TRUE(caret.visible);
    EXPECT_EQ(caret.where.height(), view.cell().height) << "a block cursor";
    EXPECT_EQ(caret.where.top, 0) << "at the top-left cell in view";
    key(VK_RIGHT);
    shift_key(VK_DOWN);
    for (int i = 0; i < 5; ++i) shift_key(VK_RIGHT);
    // Traced from the top-left cell: Right moves to column 1, Shift+Down extends to row 1, and
    // five times Shift+Right reaches column 6. Right and bottom are exclusive, so columns 1 to 6
    // of rows 0 and 1 are selected, giving {1, 0, 7, 2}.
    EXPECT_EQ(view.selection(), (term_rect{1, 0, 7, 2}));
    key('A', 'a');
    EXPECT_EQ(backend.beeps(), 1) << "characters do not type in mark mode";
    EXPECT_EQ(ring_text(), "");
    key(VK_RETURN, '\r');
    // Columns 1 to 6 of the first row are "ello" and two blanks, which are trimmed. The same
    // columns of the second row are "orld w", where the inner blank is kept. Each row ends in a
    // carriage return and line feed, the last one too.
    EXPECT_EQ(backend.clipboard_text(), "ello\r\norld w\r\n");
    EXPECT_EQ(frame->mode(), terminal_frame::kNormal) << "copying ends mark mode";
    EXPECT_FALSE(view.core().output_held) << "and releases the hold";
    EXPECT_EQ(ui.get_window_text(frame->hwnd()), "test");

    // Moving without Shift removes the highlight; Escape ends the mode and
    // a writer waiting for the hold is woken.
    frame->command(ID_MTERM_MARK);
    shift_key(VK_RIGHT);
    EXPECT_TRUE(view.has_selection());
    key(VK_LEFT);
    EXPECT_FALSE(view.has_selection());
    key(VK_END);
    // End goes to the last of the 20 columns, not to the end of the text in that row.
    EXPECT_EQ(view.mark_column(), 19);
    // No real writer runs in this test, so the flag is set by hand. Leaving the mode releases the
    // hold, and the frame must then call the host's wake, or a writer blocked on the hold would go
    // on waiting.
    view.core().writer_waiting = true;
    // Earlier steps may already have woken the host, so the check is that the count grows and not
    // that it has a certain value.
    const int before = wakes;
    key(VK_ESCAPE);
    EXPECT_EQ(frame->mode(), terminal_frame::kNormal);
    EXPECT_GT(wakes, before);
    EXPECT_EQ(ring_text(), "") << "Escape only ended the mode";
    view.core().writer_waiting = false;

    // A hold that Pause made stays after mark mode.
    view.core().output_held = true;
    // The command twice enters and leaves the mode. Mark mode may release only a hold it made
    // itself; this one was there before, so it must still be set afterwards.
    frame->command(ID_MTERM_MARK);
    frame->command(ID_MTERM_MARK);
    EXPECT_TRUE(view.core().output_held);
}

TEST_F(TerminalFrameTest, ScrollModeScrollsTheHistoryUntilAnotherKey) {
    frame->command(ID_MTERM_SCROLL);
    EXPECT_EQ(frame->mode(), terminal_frame::kNormal) << "no history: no scroll bar";
    for (int i = 0; i < 30; ++i) write("row " + std::to_string(i) + "\r\n");
    pump();
    terminal_window& view = frame->view();
    // The top row while the view is at the bottom. The steps below are measured from it: Page Up
    // takes five rows off, the height of the screen, and Down gives one back.
    const int bottom = view.view_top();
    frame->command(ID_MTERM_SCROLL);
    key(VK_PRIOR);
    EXPECT_EQ(view.view_top(), bottom - 5);
    key(VK_DOWN);
    EXPECT_EQ(view.view_top(), bottom - 4);
    // Ctrl goes with Home here because Home alone moves the view sideways to the first column.
    // With Ctrl it goes to the oldest line.
    backend.key_down(VK_CONTROL);
    backend.key_press(VK_HOME);
    backend.key_up(VK_CONTROL);
    pump();
    EXPECT_EQ(view.view_top(), 0);
    EXPECT_EQ(ring_text(), "") << "the scrolling keys are not typed";
    // Keys that do not scroll end the mode and are typed as usual, which also brings the view back
    // from the history. Escape, tried next, ends the mode too but types nothing.
    key('Q', 'q');
    EXPECT_EQ(frame->mode(), terminal_frame::kNormal);
    EXPECT_EQ(ring_text(), "q") << "another key ends the mode and is typed";
    EXPECT_FALSE(view.scrolled_back());
    frame->command(ID_MTERM_SCROLL);
    key(VK_ESCAPE);
    EXPECT_EQ(frame->mode(), terminal_frame::kNormal);
    EXPECT_EQ(ring_text(), "");
}

TEST_F(TerminalFrameTest, MenuChoicesReachTheFrameAndPasteBeepsOutsideThePrincipalWindow) {
    // The context menu: the right button without a selection opens it.
    backend.set_clipboard_text("pasted");
    // The chooser stands for the user's pick: whichever popup opens, Paste is chosen. The click
    // therefore proves the whole way from the right button through the context menu to the pasted
    // bytes.
    menus.chooser = [](Hmenu, Point) { return std::uint32_t(ID_MTERM_PASTE); };
    const Point at = ui.client_to_screen(frame->view().hwnd(), Point{5, 5});
    backend.click(MK_RBUTTON, at);
    pump();
    EXPECT_EQ(ring_text(), "pasted");
    // A system command of the Edit popup is the frame's command.
    ui.send_message(frame->hwnd(), WM_SYSCOMMAND, ID_MTERM_TOOLBAR | 0x3, 0);
    EXPECT_TRUE(frame->toolbar_visible());
    // So is a choice from the menu bar.
    frame->menu_bar().user_open(0);
    EXPECT_TRUE(frame->menu_bar().user_choose(ID_MTERM_TOOLBAR));
    pump();
    EXPECT_FALSE(frame->toolbar_visible());
    frame->command(ID_MTERM_TOOLBAR);
    // Paste elsewhere than in device 1's window beeps.
    frame->view().core().principal = false;
    frame->command(ID_MTERM_PASTE);
    // The count runs from the start of the test, so a value of 1 also shows that the successful
    // paste before it made no sound.
    EXPECT_EQ(backend.beeps(), 1);
    EXPECT_EQ(ring_text(), "");
    // Close asks the host; the frame stays.
    ui.post_message(frame->hwnd(), WM_CLOSE, 0, 0);
    pump();
    EXPECT_EQ(closes, 1);
    EXPECT_TRUE(frame->alive());
}

TEST_F(TerminalFrameTest, TheEditPopupIsGrayedWhileIconic) {
    const Hmenu sys = menus.system_menu(frame->hwnd());
    int asked = 0;
    menus.chooser = [&](Hmenu, Point) {
        ++asked;
        return std::uint32_t(0);
    };
    const int edit = menus.count(sys) - 1;
    // The message is sent directly, so the frame hears that it is minimised without the window
    // really being so. The popup must then be refused before the chooser is reached, which is why
    // asked stays at 0.
    ui.send_message(frame->hwnd(), WM_SIZE, 1 /* minimized */, 0);
    EXPECT_EQ(menus.track_system_popup(frame->hwnd(), edit, Point{}), 0u);
    EXPECT_EQ(menus.state(sys, std::uint32_t(edit), MF_BYPOSITION) & MF_GRAYED, MF_GRAYED);
    EXPECT_EQ(asked, 0);
    ui.send_message(frame->hwnd(), WM_SIZE, 0, make_lparam(10, 10));
    menus.track_system_popup(frame->hwnd(), edit, Point{});
    EXPECT_EQ(asked, 1);
}

TEST_F(TerminalFrameTest, TheToolbarAddsItsHeightAndTheFrameNeverOutgrowsTheBuffer) {
    const Rect before = ui.get_client_rect(frame->hwnd());
    const Rect view_before = ui.get_window_rect_in_parent(frame->view().hwnd());
    // Nothing is pumped in this test: the frame has to be laid out by the time command() or
    // move_window() returns. The toolbar's height is added to the frame and not taken from the
    // view, which only moves down.
    frame->command(ID_MTERM_TOOLBAR);
    EXPECT_EQ(ui.get_client_rect(frame->hwnd()).height(), before.height() + terminal_frame::kToolbarHeight);
    EXPECT_EQ(ui.get_window_rect_in_parent(frame->view().hwnd()).top,
              view_before.top + terminal_frame::kToolbarHeight);
    EXPECT_EQ(rect_of(frame->toolbar().hwnd()),
              (Rect{0, terminal_frame::kMenuHeight, before.right,
                    terminal_frame::kMenuHeight + terminal_frame::kToolbarHeight}));
    EXPECT_EQ(ui.get_window_rect_in_parent(frame->view().hwnd()).height(), view_before.height())
        << "the view is kept";
    frame->command(ID_MTERM_TOOLBAR);
    EXPECT_EQ(ui.get_client_rect(frame->hwnd()), before);
    // A size beyond the buffer and its bars shrinks back.
    const Rect at = ui.get_window_rect_in_parent(frame->hwnd());
    // Far larger than 20 columns by 5 rows need. The frame corrects the size within the call, so
    // its client area is already back to the old one on the next line.
    ui.move_window(frame->hwnd(), Rect{at.left, at.top, at.left + 2000, at.top + 1500});
    EXPECT_EQ(ui.get_client_rect(frame->hwnd()), before);
    ui.move_window(frame->hwnd(), Rect{at.left, at.top, at.left + 100, at.top + 60});
    EXPECT_EQ(ui.get_client_rect(frame->hwnd()).width(), 100) << "smaller is the user's choice";
}

TEST_F(TerminalFrameTest, TheFontCommandShowsTheToolbarOnlyUntilAFontIsChosen) {
    ComboPeer& box = frame->font_box();
    ASSERT_GT(box.count(), 1);
    ASSERT_GE(box.current(), 0) << "the box shows the font in use";
    // Picks a font other than the one in use, so that a change can be seen. It relies on the box
    // holding at least two, which is asserted above.
    const int chosen = box.current() == 0 ? 1 : 0;
    const std::string label = box.item_text(chosen);
    const Size old_view = frame->view().screen_size();
    frame->command(ID_MTERM_FONTSIZE);
    pump();
    EXPECT_TRUE(frame->toolbar_visible());
    EXPECT_TRUE(box.dropped()) << "the list drops down";
    EXPECT_EQ(ui.get_focus(), box.hwnd()) << "and the box has the keyboard";
    ASSERT_TRUE(box.user_choose(chosen));
    pump();
    EXPECT_EQ(box.current(), chosen);
    EXPECT_FALSE(frame->toolbar_visible()) << "hidden again after the choice";
    EXPECT_EQ(ui.get_focus(), frame->view().hwnd());
    const FontMetrics cell = frame->view().cell();
    EXPECT_EQ(std::to_string(cell.char_width) + " x " + std::to_string(cell.height),
              label.substr(0, label.find(' ', 4)));
    EXPECT_NE(frame->view().screen_size(), old_view);
    EXPECT_EQ(ui.get_client_rect(frame->hwnd()).height(),
              terminal_frame::kMenuHeight + frame->view().screen_size().cy)
        << "the frame is laid out around the new cells";

    // Cancelled, the toolbar stays until the box loses the focus.
    frame->command(ID_MTERM_FONTSIZE);
    pump();
    // Closes the list without a choice. The toolbar must outlast that, since the box still has the
    // keyboard; only the focus moving to the view below hides it.
    ASSERT_TRUE(box.user_drop(false));
    pump();
    EXPECT_TRUE(frame->toolbar_visible());
    EXPECT_EQ(frame->view().cell().height, cell.height) << "no font was chosen";
    ui.set_focus(frame->view().hwnd());
    pump();
    EXPECT_FALSE(frame->toolbar_visible());
    // With the toolbar shown by its own command, it stays.
    frame->command(ID_MTERM_TOOLBAR);
    // The toolbar is already shown by its own command when the font command comes. The frame has
    // to remember which of the two showed it, because only a toolbar brought up by the font
    // command is hidden after the choice.
    frame->command(ID_MTERM_FONTSIZE);
    box.user_choose(1);
    pump();
    EXPECT_TRUE(frame->toolbar_visible());
}

// The box offers the terminal font list in its order; a font chosen there
// gives the view its cells and the frame its new largest size, and the
// frame shows the whole screen in it.
TEST_F(TerminalFrameTest, AFontChosenInTheBoxChangesTheCellsAndLaysTheFrameOut) {
    frame->command(ID_MTERM_TOOLBAR);
    pump();
    ComboPeer& box = frame->font_box();
    // The same list the box was filled from. An item's data is an index into its entries, so a
    // font is reached through item_data(k) and not through k itself.
    const terminal_font_list& list = shared_terminal_fonts(backend);
    ASSERT_EQ(box.count(), static_cast<int>(list.entries.size()));
    for (int k = 1; k < box.count(); ++k)
        EXPECT_LE(compare_terminal_fonts(list.entries[box.item_data(k - 1)], list.entries[box.item_data(k)]), 0)
            << "in the list's order at " << k;
    // Both ends of the list and a place between them. The frame is not rebuilt, so each font is
    // laid out starting from the size the one before it left.
    for (int k : {box.count() - 1, 0, box.count() / 2}) {
        const terminal_font& font = list.entries[box.item_data(k)];
        ASSERT_TRUE(box.user_choose(k));
        pump();
        EXPECT_EQ(frame->view().font(), font.spec) << k;
        EXPECT_EQ(frame->view().cell().char_width, font.width) << k;
        EXPECT_EQ(frame->view().cell().height, font.height) << k;
        EXPECT_TRUE(frame->toolbar_visible()) << k;
        // Read after the choice, because the largest size follows the font. A value taken earlier
        // would belong to the old cells.
        const Size most = frame->largest_client();
        EXPECT_EQ(ui.get_client_rect(frame->hwnd()), (Rect{0, 0, most.cx, most.cy})) << k;
        EXPECT_EQ(ui.get_max_track_size(frame->hwnd()), most) << k;
        EXPECT_EQ(rect_of(frame->view().hwnd()).top, terminal_frame::kMenuHeight + terminal_frame::kToolbarHeight);
        EXPECT_EQ(rect_of(frame->view().hwnd()).height(), frame->view().screen_size().cy) << k;
        EXPECT_EQ(rect_of(frame->toolbar().hwnd()).width(), most.cx) << k;
    }
}

TEST_F(TerminalFrameTest, ToolbarButtonsAndTheFontBoxShowTheirTipsWhenThePointerRests) {
    frame->command(ID_MTERM_TOOLBAR);
    pump();
    ASSERT_TRUE(frame->toolbar_visible());
    ToolBarPeer& bar = frame->toolbar();
    ToolTipPeer& tips = frame->tool_tips();
    struct Case {
        const char* tip;
        std::size_t place;
    };
    // Places count from the left: 0 is the font box, 1 the gap after it, and the buttons start at
    // 2. The gap counts as a place, so moving it shifts the numbers here.
    const Case cases[] = {{"Mark", 2}, {"Copy", 3}, {"Paste", 4}, {"Font", 0}};
    for (const Case& c : cases) {
        const Rect place = bar.item_rect(c.place);
        ASSERT_FALSE(place.empty()) << c.tip;
        tips.user_hover(bar.hwnd(), centre(place));
        EXPECT_EQ(tips.shown_text(), c.tip);
        tips.user_hover(bar.hwnd(), Point{place.left, place.top});
        EXPECT_EQ(tips.shown_text(), c.tip) << "it stays while the pointer is on the tool";
    }
    EXPECT_EQ(bar.held(0), frame->font_box().hwnd()) << "the box stands in the first place";
    // The gap between the box and the buttons, and the terminal's own
    // cells, have no tip.
    tips.user_hover(bar.hwnd(), centre(bar.item_rect(1)));
    EXPECT_EQ(tips.shown_text(), "");
    // Brings the Mark tip up again first. The gap had just cleared it, so without this the last
    // check would pass even if leaving the toolbar did nothing.
    tips.user_hover(bar.hwnd(), centre(bar.item_rect(2)));
    tips.user_hover(frame->view().hwnd(), Point{4, 4});
    EXPECT_EQ(tips.shown_text(), "");
}

TEST_F(TerminalFrameTest, AReadInTheBackgroundAsksForAttentionOnlyWhenTheDeviceWantsIt) {
    // Another window has the keyboard.
    CreateParams p;
    p.style = WS_OVERLAPPED | WS_CAPTION | WS_VISIBLE;
    p.rect = Rect{300, 300, 400, 400};
    const Hwnd other = ui.create_window(p);
    // What goes in is whether the application is active and whether the device wants attention;
    // what is expected is an attention request or the frame becoming the active window. A
    // background read may ask but must not take the activation, and an active program's frame
    // comes forward without asking.
    struct Case {
        bool foreground;
        bool flash;
        bool asks;
        bool activated;
    } cases[] = {
        {false, true, true, false},
        {false, false, false, false},
        {true, true, false, true},
    };
    for (const Case& c : cases) {
        ui.set_active_window(other);
        ui.set_focus(other);
        backend.set_application_active(c.foreground);
        // Requests add up over the cases, so each one is measured from the number there was when
        // it began.
        const std::size_t asked = backend.attention_requests().size();
        EXPECT_TRUE(frame->view().prepare_for_input(c.flash));
        EXPECT_EQ(backend.attention_requests().size(), asked + (c.asks ? 1 : 0)) << c.foreground << c.flash;
        if (c.asks) EXPECT_EQ(backend.attention_requests().back(), frame->hwnd());
        EXPECT_EQ(ui.get_active_window() == frame->hwnd(), c.activated) << c.foreground << c.flash;
        // Once for each key awaited.
        frame->view().prepare_for_input(c.flash);
        EXPECT_EQ(backend.attention_requests().size(), asked + (c.asks ? 1 : 0));
        if (c.asks) {
            // The user looked and went away without typing: the next wait
            // asks again.
            ui.set_focus(frame->view().hwnd());
            ui.set_active_window(other);
            ui.set_focus(other);
            frame->view().prepare_for_input(c.flash);
            // Two more than at the start of the case: one from the first wait and one after the
            // user had come and gone. The repeated call between them added none.
            EXPECT_EQ(backend.attention_requests().size(), asked + 2);
        }
        // Typing a key and reading it ends the wait. The next case then starts a new one and does
        // not count as a repeat of this one.
        ui.set_focus(frame->view().hwnd());
        key('A', 'a');
        EXPECT_EQ(ring_text(), "a");
    }
    // A read polls in slices: the window had the keyboard when it began to
    // wait, and the user then clicked another window of the program; the
    // next slice leaves that window active.
    backend.set_application_active(true);
    ui.set_active_window(frame->hwnd());
    ui.set_focus(frame->view().hwnd());
    EXPECT_TRUE(frame->view().prepare_for_input(false));
    ui.set_active_window(other);
    ui.set_focus(other);
    EXPECT_TRUE(frame->view().prepare_for_input(false));
    EXPECT_EQ(ui.get_active_window(), other);
    EXPECT_EQ(ui.get_focus(), other);
    // A disabled terminal cannot take a key.
    ui.set_focus(other);
    ui.enable_window(frame->view().hwnd(), false);
    // Refused even though attention is wanted: a disabled window cannot get the keyboard, so
    // waiting there for a key would be pointless.
    EXPECT_FALSE(frame->view().prepare_for_input(true));
    ui.enable_window(frame->view().hwnd(), true);
    backend.set_application_active(true);
    ui.destroy_window(other);
}

TEST_F(TerminalFrameTest, AResizedFrameLaysOutItsStripsAcrossAndPaintsItsNewArea) {
    struct Case {
        const char* what;
        bool toolbar;
        int narrower, lower;  // than the largest size
    };
    const Case cases[] = {
        {"smaller both ways", false, 60, 40},
        {"narrower", false, 45, 0},
        {"lower, with the toolbar", true, 0, 30},
    };
    for (const Case& c : cases) {
        // The command toggles, so it is given only when the toolbar is not yet as the case needs
        // it. It comes before the largest size is read, because that includes the toolbar's
        // height.
        if (frame->toolbar_visible() != c.toolbar) frame->command(ID_MTERM_TOOLBAR);
        pump();
        const Size most = frame->largest_client();
        const Size small{most.cx - c.narrower, most.cy - c.lower};
        resize(small);
        ASSERT_EQ(ui.get_client_rect(frame->hwnd()).width(), small.cx) << c.what;
        EXPECT_EQ(rect_of(frame->menu_bar().hwnd()).width(), small.cx) << c.what;
        EXPECT_EQ(rect_of(frame->toolbar().hwnd()).width(), small.cx) << c.what;
        // The desktop gives the frame its largest size back.
        clear_drawing();
        const Rect at = ui.get_window_rect(frame->hwnd());
        ui.input_window_rect(frame->hwnd(), Rect{at.left, at.top, at.left + most.cx, at.top + most.cy});
        pump();
        ASSERT_EQ(ui.get_client_rect(frame->hwnd()), (Rect{0, 0, most.cx, most.cy})) << c.what;
        EXPECT_EQ(rect_of(frame->menu_bar().hwnd()).width(), most.cx) << c.what;
        EXPECT_EQ(rect_of(frame->toolbar().hwnd()).width(), most.cx) << c.what;
        // The strip the frame gained on the right, over its full height. When a case does not
        // change the width this strip is empty and the check holds by itself; the check on the new
        // rows then does the work.
        EXPECT_EQ(unpainted(Rect{small.cx, 0, most.cx, most.cy}), 0) << c.what << ": the new columns";
        EXPECT_EQ(unpainted(Rect{0, small.cy, most.cx, most.cy}), 0) << c.what << ": the new rows";
        EXPECT_EQ(rect_of(frame->view().hwnd()).height(), frame->view().screen_size().cy) << c.what;
        EXPECT_FALSE(shows(frame->vertical_bar()) || shows(frame->horizontal_bar())) << c.what;
    }
}

TEST_F(TerminalFrameTest, AFrameSmallerThanTheScreenScrollsWithBarsAndKeepsTheCursorInView) {
    const FontMetrics cell = frame->view().cell();
    constexpr int bar = terminal_frame::kBarThickness;
    const Size most = frame->largest_client();
    const Size screen = frame->view().screen_size();
    struct Case {
        const char* what;
        Size client;
        bool vertical, horizontal;
    };
    // Half the columns at full height needs both bars: the horizontal one takes height from the
    // view, so the five rows no longer fit and the vertical one has to come. The last case adds a
    // bar's thickness each way, so exactly ten columns by three rows are left for the cells.
    const Case cases[] = {
        {"the whole screen", most, false, false},
        {"three rows", {most.cx, terminal_frame::kMenuHeight + 3 * cell.height}, true, false},
        {"ten columns: the horizontal bar takes a row's room too",
         {10 * cell.char_width, most.cy},
         true,
         true},
        {"ten columns and three rows",
         {10 * cell.char_width + bar, terminal_frame::kMenuHeight + 3 * cell.height + bar},
         true,
         true},
    };
    for (const Case& c : cases) {
        // A new frame for each case, because history brings the vertical bar by itself. Only
        // without it do the first checks show what the size alone does.
        make({});
        resize(c.client);
        terminal_window& view = frame->view();
        const Rect v = rect_of(view.hwnd());
        EXPECT_EQ(shows(frame->vertical_bar()), c.vertical) << c.what;
        EXPECT_EQ(shows(frame->horizontal_bar()), c.horizontal) << c.what;
        EXPECT_EQ(view.has_scroll_bar(), c.vertical || c.horizontal) << c.what;
        if (c.vertical) EXPECT_LE(v.right, rect_of(frame->vertical_bar().hwnd()).left) << c.what;
        if (c.horizontal) EXPECT_LE(v.bottom, rect_of(frame->horizontal_bar().hwnd()).top) << c.what;
        EXPECT_LE(v.right, c.client.cx) << c.what;
        EXPECT_LE(v.bottom, c.client.cy) << c.what;

        // Output past the bottom, then a prompt and a typed line longer
        // than the view is wide: the cursor stays in view.
        for (int i = 0; i < 30; ++i) write("line " + std::to_string(i) + "\r\n");
        // Nineteen characters, which puts the cursor in column 19, the last of the 20, without
        // wrapping. A view ten columns wide has to move right to show it, while one that shows the
        // full width stays at column 0.
        write("prompt>abcdefghijkl");
        pump();
        EXPECT_TRUE(view.cursor_in_view()) << c.what;
        EXPECT_TRUE(backend.caret(view.hwnd()).visible) << c.what;
        EXPECT_EQ(view.view_left() > 0, c.horizontal) << c.what;
        // The bars show where the view is.
        EXPECT_TRUE(shows(frame->vertical_bar())) << c.what << ": there is history now";
        EXPECT_EQ(frame->vertical_bar().pos(), view.view_top()) << c.what;
        EXPECT_EQ(total(frame->vertical_bar()), view.content_rows()) << c.what;
        EXPECT_EQ(frame->vertical_bar().page(), view.visible_rows()) << c.what;
        EXPECT_EQ(frame->horizontal_bar().pos(), view.view_left()) << c.what;
        if (!c.vertical && !c.horizontal) {
            // A frame that showed the whole screen keeps showing it: it
            // grows by the bar that history brings.
            EXPECT_EQ(ui.get_client_rect(frame->hwnd()).width(), most.cx + bar) << c.what;
            EXPECT_FALSE(shows(frame->horizontal_bar())) << c.what;
            EXPECT_EQ(rect_of(view.hwnd()).height(), screen.cy) << c.what;
            EXPECT_EQ(view.view_top(), view.core().screen_top) << c.what;
        }
    }
}

TEST_F(TerminalFrameTest, TheBarsAndTheScrollModeKeysMoveTheView) {
    const FontMetrics cell = frame->view().cell();
    constexpr int bar = terminal_frame::kBarThickness;
    // Room for ten columns and three rows of cells once the menu bar and both scroll bars have
    // taken theirs. The asserts below confirm it, and the steps count in these pages.
    resize(Size{10 * cell.char_width + bar, terminal_frame::kMenuHeight + 3 * cell.height + bar});
    for (int i = 0; i < 30; ++i) write("line " + std::to_string(i) + "\r\n");
    pump();
    terminal_window& view = frame->view();
    ScrollBarPeer& vbar = frame->vertical_bar();
    ScrollBarPeer& hbar = frame->horizontal_bar();
    ASSERT_TRUE(shows(vbar) && shows(hbar));
    const int bottom = view.view_top(), rows = view.visible_rows(), columns = view.visible_columns();
    // The furthest the view can go to the right. With 20 columns of content and 10 in view it is
    // 10, so a page right from column 1 would reach 11 and is held at 10. The std::min in the
    // steps says the same.
    const int widest = view.content_columns() - columns;
    ASSERT_EQ(rows, 3);
    ASSERT_EQ(columns, 10);
    // Both bars take the same codes: SB_LINEUP and SB_LINEDOWN mean a column left and right on the
    // horizontal one, and the page codes a view's width.
    auto use = [&](ScrollBarPeer& b, std::uint32_t code) {
        ASSERT_TRUE(b.user_scroll(code));
        pump();
    };
    auto with_ctrl = [&](std::uint32_t vk) {
        backend.key_down(VK_CONTROL);
        backend.key_press(vk);
        backend.key_up(VK_CONTROL);
        pump();
    };
    struct Step {
        const char* what;
        std::function<void()> act;
        int top, left;
    };
    // Each step starts where the one before it ended, so the order cannot be changed without new
    // expectations. The expected positions are worked out here, before the first step runs, and
    // hold only because no step writes output.
    const Step steps[] = {
        {"the up arrow", [&] { use(vbar, SB_LINEUP); }, bottom - 1, 0},
        {"the down arrow", [&] { use(vbar, SB_LINEDOWN); }, bottom, 0},
        {"the track above the thumb", [&] { use(vbar, SB_PAGEUP); }, bottom - rows, 0},
        {"the thumb dragged to the top",
         [&] {
             ASSERT_TRUE(vbar.user_drag(0));
             pump();
         },
         0, 0},
        {"the right arrow", [&] { use(hbar, SB_LINEDOWN); }, 0, 1},
        {"the track right of the thumb", [&] { use(hbar, SB_PAGEDOWN); }, 0, std::min(1 + columns, widest)},
        {"the left arrow", [&] { use(hbar, SB_LINEUP); }, 0, std::min(1 + columns, widest) - 1},
        {"Home in scroll mode goes to the first column",
         [&] {
             // Scroll mode is entered here and stays on for the key steps that follow. Outside it
             // these keys would go to the program, which the empty typed text after the loop rules
             // out.
             frame->command(ID_MTERM_SCROLL);
             key(VK_HOME);
         },
         0, 0},
        {"Right", [&] { key(VK_RIGHT); }, 0, 1},
        {"Ctrl+Right, a page across", [&] { with_ctrl(VK_RIGHT); }, 0, std::min(1 + columns, widest)},
        {"Ctrl+End, the last line", [&] { with_ctrl(VK_END); }, view.content_rows() - rows,
         std::min(1 + columns, widest)},
        {"Page Up", [&] { key(VK_PRIOR); }, view.content_rows() - 2 * rows, std::min(1 + columns, widest)},
    };
    for (const Step& s : steps) {
        s.act();
        EXPECT_EQ(view.view_top(), s.top) << s.what;
        EXPECT_EQ(view.view_left(), s.left) << s.what;
        EXPECT_EQ(vbar.pos(), view.view_top()) << s.what;
        EXPECT_EQ(hbar.pos(), view.view_left()) << s.what;
    }
    EXPECT_EQ(frame->mode(), terminal_frame::kScroll);
    EXPECT_EQ(ring_text(), "") << "nothing was typed";
    // A key that types returns the view to the cursor.
    key(VK_ESCAPE);
    key('Z', 'z');
    EXPECT_TRUE(view.cursor_in_view());
    EXPECT_EQ(vbar.pos(), view.view_top());
}

// The user drags the frame smaller than the screen: both bars show, over
// what there is to see, and move the view; dragged back to its whole size
// the bars go and the view shows the whole screen again.
TEST_F(TerminalFrameTest, ADragSmallerBringsBothBarsThatScrollAndGrowingBackTakesThemAway) {
    // Five lines for five rows, with no line end after the last, so the screen is full and there
    // is still no history. The first line fills the full 20 columns.
    write("0123456789abcdefghij\r\nsecond\r\nthird\r\nfourth\r\nfifth");
    pump();
    const FontMetrics cell = frame->view().cell();
    const Size most = frame->largest_client();
    const Rect at = ui.get_window_rect(frame->hwnd());
    // Half the width, and a height that leaves three whole rows between the menu bar and the
    // horizontal bar. Three of five rows in view means the lowest top row is 2.
    const Size small{most.cx / 2, terminal_frame::kMenuHeight + 3 * cell.height + terminal_frame::kBarThickness};
    ui.input_window_rect(frame->hwnd(), Rect{at.left, at.top, at.left + small.cx, at.top + small.cy});
    pump();
    ASSERT_EQ(ui.get_client_rect(frame->hwnd()), (Rect{0, 0, small.cx, small.cy}));
    terminal_window& view = frame->view();
    ScrollBarPeer& vbar = frame->vertical_bar();
    ScrollBarPeer& hbar = frame->horizontal_bar();
    ASSERT_TRUE(shows(vbar) && shows(hbar));
    EXPECT_EQ(rect_of(vbar.hwnd()).right, small.cx);
    EXPECT_EQ(rect_of(hbar.hwnd()).bottom, small.cy);
    EXPECT_EQ(rect_of(vbar.hwnd()).width(), terminal_frame::kBarThickness);
    EXPECT_EQ(rect_of(hbar.hwnd()).height(), terminal_frame::kBarThickness);
    EXPECT_EQ(total(vbar), view.content_rows());
    EXPECT_EQ(vbar.page(), view.visible_rows());
    EXPECT_EQ(total(hbar), view.content_columns());
    EXPECT_EQ(hbar.page(), view.visible_columns());
    struct Step {
        const char* what;
        ScrollBarPeer& bar;
        std::uint32_t code;
        int drag;  // for a drag
        int top, left;
    };
    const int cursor_top = view.view_top();
    // The left column of the first two steps is read here, before anything moves: moving up or
    // down must keep the view where it was sideways. Later steps build on each other's position.
    const Step steps[] = {
        {"to the top", vbar, SB_TOP, 0, 0, view.view_left()},
        {"a line down", vbar, SB_LINEDOWN, 0, 1, view.view_left()},
        {"to the left", hbar, SB_TOP, 0, 1, 0},
        {"dragged three columns", hbar, SB_THUMBTRACK, 3, 1, 3},
        {"a page right: held at the last column", hbar, SB_PAGEDOWN, 0, 1,
         view.content_columns() - view.visible_columns()},
        {"to the bottom", vbar, SB_BOTTOM, 0, view.content_rows() - view.visible_rows(),
         view.content_columns() - view.visible_columns()},
    };
    for (const Step& s : steps) {
        // SB_THUMBTRACK marks a step as a drag to the position in drag; the other codes are plain
        // requests and ignore that field.
        ASSERT_TRUE(s.code == SB_THUMBTRACK ? s.bar.user_drag(s.drag) : s.bar.user_scroll(s.code)) << s.what;
        pump();
        EXPECT_EQ(view.view_top(), s.top) << s.what;
        EXPECT_EQ(view.view_left(), s.left) << s.what;
        EXPECT_EQ(vbar.pos(), view.view_top()) << s.what;
        EXPECT_EQ(hbar.pos(), view.view_left()) << s.what;
    }
    EXPECT_GE(cursor_top, 0);
    // The last step left the top at 5 - 3 = row 2. Counted from 0, that is the third line written.
    EXPECT_EQ(view.screen_text().substr(0, 5), "third") << "the view shows from the line the bar gave";
    // Back to the whole size.
    ui.input_window_rect(frame->hwnd(), Rect{at.left, at.top, at.left + most.cx, at.top + most.cy});
    pump();
    EXPECT_EQ(ui.get_client_rect(frame->hwnd()), (Rect{0, 0, most.cx, most.cy}));
    EXPECT_FALSE(shows(vbar) || shows(hbar));
    EXPECT_EQ(view.view_top(), 0);
    EXPECT_EQ(view.view_left(), 0);
    EXPECT_EQ(rect_of(view.hwnd()).width(), view.screen_size().cx);
    EXPECT_EQ(rect_of(view.hwnd()).height(), view.screen_size().cy);
}

// The frame's largest size is the largest the user may drag or maximise
// it to, and it follows the toolbar and the font.
TEST_F(TerminalFrameTest, TheLargestSizeHoldsTheUsersDragAndFollowsToolbarAndFont) {
    struct Case {
        const char* what;
        std::function<void()> change;
    };
    // The changes pile up on one frame: the other font is chosen with the toolbar still shown, and
    // the history comes after the toolbar has gone again.
    const Case cases[] = {
        {"as made", [] {}},
        {"with the toolbar", [&] { frame->command(ID_MTERM_TOOLBAR); }},
        {"in another font",
         [&] {
             ComboPeer& box = frame->font_box();
             // Goes to whichever end of the list is not in use, so the font really changes as long
             // as the box holds more than one.
             box.user_choose(box.current() == 0 ? box.count() - 1 : 0);
         }},
        {"without the toolbar", [&] { frame->command(ID_MTERM_TOOLBAR); }},
        {"with history (a bar more)",
         [&] {
             for (int i = 0; i < 12; ++i) write("line\r\n");
         }},
    };
    Size before{};
    for (const Case& c : cases) {
        c.change();
        pump();
        const Size most = frame->largest_client();
        // Guards the checks after it: a change that left the largest size alone would let them
        // pass on the old value. The first case is compared with a size of zero.
        EXPECT_NE(most, before) << c.what;
        before = most;
        EXPECT_EQ(ui.get_max_track_size(frame->hwnd()), most) << c.what;
        const Rect at = ui.get_window_rect(frame->hwnd());
        ui.input_window_rect(frame->hwnd(), Rect{at.left, at.top, at.left + most.cx + 300, at.top + most.cy + 200});
        pump();
        EXPECT_EQ(ui.get_client_rect(frame->hwnd()), (Rect{0, 0, most.cx, most.cy})) << c.what;
        EXPECT_FALSE(shows(frame->horizontal_bar())) << c.what;
        // Maximised, it takes the same size.
        ui.show_window(frame->hwnd(), SW_SHOWMAXIMIZED);
        pump();
        EXPECT_EQ(ui.get_client_rect(frame->hwnd()), (Rect{0, 0, most.cx, most.cy})) << c.what;
        // Back to the normal state, so that the next change and the next drag do not start from a
        // maximised frame.
        ui.show_window(frame->hwnd(), SW_RESTORE);
        pump();
    }
}

// A frame that showed its whole screen shows it whole again when it is
// restored, whatever changed while it was maximised or minimised (the
// size it had before would cut rows); a frame the user made smaller keeps
// that size.
TEST_F(TerminalFrameTest, ARestoredFrameShowsItsWholeScreenAgain) {
    struct Case {
        const char* what;
        int leave;     // SW_SHOWMAXIMIZED or SW_MINIMIZE
        bool smaller;  // the user made the frame smaller first
        std::function<void()> change;
    };
    const auto larger_font = [&] {
        ComboPeer& box = frame->font_box();
        box.user_choose(box.count() - 1);
    };
    const auto history = [&] {
        for (int i = 0; i < 12; ++i) write("line\r\n");
    };
    const Case cases[] = {
        {"a larger font picked while maximised", SW_SHOWMAXIMIZED, false, larger_font},
        {"history come while maximised", SW_SHOWMAXIMIZED, false, history},
        {"history come while minimised", SW_MINIMIZE, false, history},
        {"history come while maximised, smaller", SW_SHOWMAXIMIZED, true, history},
    };
    for (const Case& c : cases) {
        make({});
        // The size expected back if the user made the frame smaller. It is fixed before the frame
        // is maximised, since the changes made meanwhile must not affect it.
        Size user = frame->largest_client();
        if (c.smaller) {
            user = Size{user.cx - 20, user.cy - 20};
            resize(user);
        }
        const Size before = frame->largest_client();
        ui.show_window(frame->hwnd(), c.leave);
        pump();
        c.change();
        pump();
        // Without a new largest size the old and the wanted size would be the same, and restoring
        // the frame would prove nothing.
        ASSERT_NE(frame->largest_client(), before) << c.what;
        ui.show_window(frame->hwnd(), SW_RESTORE);
        pump();
        // The largest size is read after the restore, so a frame that showed its whole screen must
        // match what it needs now, with the new font or the bar that history brought.
        const Size want = c.smaller ? user : frame->largest_client();
        EXPECT_EQ(ui.get_client_rect(frame->hwnd()), (Rect{0, 0, want.cx, want.cy})) << c.what;
    }
}

TEST_F(TerminalFrameTest, AReadShowsThePromptItWaitsAtOnceForEachKey) {
    const FontMetrics cell = frame->view().cell();
    constexpr int bar = terminal_frame::kBarThickness;
    resize(Size{10 * cell.char_width + bar, terminal_frame::kMenuHeight + 3 * cell.height + bar});
    for (int i = 0; i < 30; ++i) write("line " + std::to_string(i) + "\r\n");
    write(">");
    pump();
    terminal_window& view = frame->view();
    struct Step {
        const char* what;
        bool key_taken;  // a key was read since the last wait
        bool shown;      // the prompt is in view after the wait began
    };
    // Only the start of a wait brings the prompt into view. Repeating the same wait must leave a
    // user who has scrolled away in peace, and a key read in between makes the next call a new
    // wait.
    const Step steps[] = {
        {"the first wait", false, true},
        {"the same wait again, after the user scrolled away", false, false},
        {"the wait for the next key", true, true},
    };
    for (const Step& s : steps) {
        if (s.key_taken) {
            key('A', 'a');
            EXPECT_EQ(ring_text(), "a");
        }
        // Stands for the user scrolling to the oldest line. With over thirty lines and three rows
        // in view the prompt is far below, so the cursor is out of sight before each wait.
        view.scroll_to(0, 0);
        ASSERT_FALSE(view.cursor_in_view()) << s.what;
        EXPECT_TRUE(view.prepare_for_input(false)) << s.what;
        EXPECT_EQ(view.cursor_in_view(), s.shown) << s.what;
        // Nothing was pumped since the view was moved, so the bar has to follow within
        // prepare_for_input() itself.
        EXPECT_EQ(frame->vertical_bar().pos(), view.view_top()) << s.what;
    }
}

TEST_F(TerminalFrameTest, SizesOffTheUsualRangeAreHeldOrLaidOutWithoutFault) {
    const Size most = frame->largest_client();
    struct Case {
        const char* what;
        Size asked;
        Size held;
    };
    // Window messages pack a width and a height into 16 bits each. Cut to that, 70000 would turn
    // into 4464, and 40000 read as signed into -25536, so a size must be held to the largest
    // before it is packed. At the other end, sizes too small for the strips are kept as asked.
    const Case cases[] = {
        {"past the 16-bit range", {100000, 70000}, most},
        {"just past it", {40000, 33000}, most},
        {"nothing at all", {0, 0}, {0, 0}},
        {"one pixel", {1, 1}, {1, 1}},
        {"only the strip", {most.cx, terminal_frame::kMenuHeight}, {most.cx, terminal_frame::kMenuHeight}},
        {"thinner than a bar", {5, most.cy}, {5, most.cy}},
    };
    for (const Case& c : cases) {
        const Rect at = ui.get_window_rect(frame->hwnd());
        ui.input_window_rect(frame->hwnd(), Rect{at.left, at.top, at.left + c.asked.cx, at.top + c.asked.cy});
        // Output arrives before the resize has been pumped, so the frame has to cope with new
        // lines at the odd size too. Over the cases these lines also fill the screen and start a
        // history.
        write("more output\r\n");
        pump();
        const Rect client = ui.get_client_rect(frame->hwnd());
        EXPECT_EQ(client, (Rect{0, 0, c.held.cx, c.held.cy})) << c.what;
        EXPECT_EQ(ui.check_invariants(), "") << c.what;
        for (Hwnd h : {frame->view().hwnd(), frame->vertical_bar().hwnd(), frame->horizontal_bar().hwnd()}) {
            const Rect r = rect_of(h);
            // A window may lie past the edge of a tiny frame only if it is empty. With a client
            // width of 5, a rectangle from 8 to 8 passes and one from 8 to 9 does not, because the
            // limit is the larger of 5 and 8.
            EXPECT_TRUE(r.left >= 0 && r.top >= 0 && r.right <= std::max(client.right, r.left) &&
                        r.bottom <= std::max(client.bottom, r.top))
                << c.what;
        }
        // The bars still answer; the view stays within what there is.
        use_all_bars();
        EXPECT_GE(frame->view().view_top(), 0) << c.what;
        // The limit is the last row of content and not the last full page, since a frame this
        // small may show no whole row at all.
        EXPECT_LE(frame->view().view_top(), frame->view().content_rows() - 1) << c.what;
    }
    resize(most);
    EXPECT_TRUE(frame->view().cursor_in_view());
}

}  // namespace
}  // namespace zvk
