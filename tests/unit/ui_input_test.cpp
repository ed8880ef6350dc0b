// Synthetic input on the headless back end: the messages a desktop gives
// for keys, pointer moves, clicks and the wheel, routed to the focus, the
// capture or the window under the pointer.
#include "tests/unit/ui_fixture.h"

namespace zvk::ui::testing {
namespace {

using UiInput = UiTest;

TEST_F(UiInput, ClickActivatesThenDelivers) {
    Hwnd a = top("A", {0, 0, 100, 100});
    Hwnd a1 = child("A1", a, {10, 10, 50, 50});
    Hwnd b = top("B", {200, 0, 300, 100});
    ASSERT_EQ(ui.get_active_window(), b);
    pump();
    take_log();
    backend.click(MK_LBUTTON, {20, 30});
    // Activation happens when the button goes down; the child asked its
    // parent first, and the focus goes to the top-level window by default.
    Log expected{"A1 WM_MOUSEACTIVATE", "A WM_MOUSEACTIVATE", "B WM_ACTIVATE 0 A",
                 "A WM_ACTIVATE 2 B",   "B WM_KILLFOCUS A",   "A WM_SETFOCUS B"};
    EXPECT_EQ(take_log(), expected);
    Msg m;
    ASSERT_TRUE(ui.peek_message(m, kNoWindow, 0, 0, PM_REMOVE));
    EXPECT_EQ(m.hwnd, a1);
    EXPECT_EQ(m.message, WM_LBUTTONDOWN);
    EXPECT_EQ(m.wparam, MK_LBUTTON);
    EXPECT_EQ(low_word_signed(m.lparam), 10);  // client coordinates
    EXPECT_EQ(high_word_signed(m.lparam), 20);
    EXPECT_EQ(m.pt, (Point{20, 30}));
    EXPECT_EQ(ui.get_key_state(VK_LBUTTON) & 0x8000, 0x8000);
    ASSERT_TRUE(ui.peek_message(m, kNoWindow, 0, 0, PM_REMOVE));
    EXPECT_EQ(m.message, WM_LBUTTONUP);
    EXPECT_EQ(m.wparam, 0u);
    EXPECT_EQ(ui.get_key_state(VK_LBUTTON) & 0x8000, 0);
    // A click in the active window activates nothing.
    backend.click(MK_LBUTTON, {20, 30});
    EXPECT_TRUE(take_log().empty());
    (void)b;
}

TEST_F(UiInput, MouseActivateAnswers) {
    struct Case {
        LResult answer;
        bool activated;
        bool delivered;
    } cases[] = {
        {MA_ACTIVATE, true, true},
        {MA_ACTIVATEANDEAT, true, false},
        {MA_NOACTIVATE, false, true},
        {MA_NOACTIVATEANDEAT, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        answers[{"P", WM_MOUSEACTIVATE}] = c.answer;
        Hwnd p = top("P", {0, 0, 50, 50});
        Hwnd q = top("Q", {100, 0, 150, 50});
        pump();
        backend.mouse_down(MK_LBUTTON, {5, 5});
        EXPECT_EQ(ui.get_active_window() == p, c.activated);
        Msg m;
        bool got = ui.peek_message(m, kNoWindow, WM_LBUTTONDOWN, WM_LBUTTONDOWN, PM_REMOVE);
        EXPECT_EQ(got, c.delivered);
        backend.mouse_up(MK_LBUTTON, {5, 5});
        pump();
        ui.destroy_window(p);
        ui.destroy_window(q);
    }
}

TEST_F(UiInput, CaptureTakesThePointer) {
    Hwnd a = top("A", {0, 0, 100, 100});
    Hwnd a1 = child("A1", a, {10, 10, 50, 50});
    pump();
    ui.set_capture(a1);
    take_log();
    backend.mouse_move({200, 5});  // outside every window
    backend.mouse_up(MK_LBUTTON, {200, 5});
    Msg m;
    ASSERT_TRUE(ui.peek_message(m, kNoWindow, 0, 0, PM_REMOVE));
    EXPECT_EQ(m.hwnd, a1);
    EXPECT_EQ(m.message, WM_MOUSEMOVE);
    EXPECT_EQ(low_word_signed(m.lparam), 190);
    EXPECT_EQ(high_word_signed(m.lparam), -5);  // above the window
    ASSERT_TRUE(ui.peek_message(m, kNoWindow, 0, 0, PM_REMOVE));
    EXPECT_EQ(m.hwnd, a1);
    EXPECT_EQ(m.message, WM_LBUTTONUP);
    // No cursor question while the capture holds the pointer.
    quiet.erase(WM_SETCURSOR);
    backend.mouse_move({30, 30});
    EXPECT_TRUE(take_log().empty());
    ui.release_capture();
    take_log();
    backend.mouse_move({31, 30});
    EXPECT_EQ(take_log(), (Log{"A1 WM_SETCURSOR", "A WM_SETCURSOR"}));
}

TEST_F(UiInput, MovesCollapse) {
    Hwnd a = top("A", {0, 0, 100, 100});
    pump();
    for (int x = 1; x <= 5; ++x) backend.mouse_move({x, 1});
    backend.mouse_down(MK_LBUTTON, {5, 1});
    backend.mouse_move({6, 1});
    std::vector<std::pair<std::uint32_t, int>> got;
    Msg m;
    while (ui.peek_message(m, a, 0, 0, PM_REMOVE)) got.emplace_back(m.message, low_word_signed(m.lparam));
    EXPECT_EQ(got, (std::vector<std::pair<std::uint32_t, int>>{
                       {WM_MOUSEMOVE, 5}, {WM_LBUTTONDOWN, 5}, {WM_MOUSEMOVE, 6}}));
}

TEST_F(UiInput, DoubleClicks) {
    Hwnd d = top("D", {0, 0, 100, 100}, WS_VISIBLE, kNoWindow, CS_DBLCLKS);
    pump();
    struct Case {
        const char* what;
        std::uint32_t gap_ms;
        Point second;
        std::uint32_t expected;
    } cases[] = {
        {"quick and near", 100, {11, 11}, WM_LBUTTONDBLCLK},
        {"too slow", Ui::kDoubleClickTime + 1, {10, 10}, WM_LBUTTONDOWN},
        {"too far", 100, {20, 10}, WM_LBUTTONDOWN},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        backend.advance(1000);
        backend.click(MK_LBUTTON, {10, 10});
        backend.advance(c.gap_ms);
        backend.click(MK_LBUTTON, c.second);
        std::vector<std::uint32_t> got;
        Msg m;
        while (ui.peek_message(m, d, 0, 0, PM_REMOVE))
            if (m.message != WM_MOUSEMOVE) got.push_back(m.message);
        EXPECT_EQ(got, (std::vector<std::uint32_t>{WM_LBUTTONDOWN, WM_LBUTTONUP, c.expected, WM_LBUTTONUP}));
    }
    // A third quick click starts again with a plain press.
    backend.advance(1000);
    for (int i = 0; i < 3; ++i) backend.click(MK_LBUTTON, {10, 10});
    std::vector<std::uint32_t> got;
    Msg m;
    while (ui.peek_message(m, d, WM_LBUTTONDOWN, WM_LBUTTONDBLCLK, PM_REMOVE))
        if (m.message != WM_LBUTTONUP) got.push_back(m.message);
    EXPECT_EQ(got, (std::vector<std::uint32_t>{WM_LBUTTONDOWN, WM_LBUTTONDBLCLK, WM_LBUTTONDOWN}));
    // Without the class style a window never sees a double click.
    Hwnd p = top("P", {0, 0, 100, 100});
    pump();
    backend.click(MK_LBUTTON, {10, 10});
    backend.click(MK_LBUTTON, {10, 10});
    got.clear();
    while (ui.peek_message(m, p, WM_LBUTTONDOWN, WM_LBUTTONDBLCLK, PM_REMOVE))
        if (m.message != WM_LBUTTONUP) got.push_back(m.message);
    EXPECT_EQ(got, (std::vector<std::uint32_t>{WM_LBUTTONDOWN, WM_LBUTTONDOWN}));
}

TEST_F(UiInput, KeysGoToTheFocus) {
    Hwnd a = top("A", {0, 0, 100, 100});
    Hwnd e = child("E", a, {0, 0, 10, 10});
    ui.set_focus(e);
    pump();
    take_log();
    struct Case {
        const char* what;
        std::function<void()> input;
        Log expected;
    } cases[] = {
        {"a letter", [&] { backend.type_text("a"); }, {"E WM_KEYDOWN", "E WM_CHAR", "E WM_KEYUP"}},
        {"a capital with Shift",
         [&] { backend.type_text("A"); },
         {"E WM_KEYDOWN", "E WM_KEYDOWN", "E WM_CHAR", "E WM_KEYUP", "E WM_KEYUP"}},
        {"Alt and a letter: system keys",
         [&] {
             backend.key_down(VK_MENU);
             backend.key_press('X', 'x');
             backend.key_up(VK_MENU);
         },
         {"E WM_SYSKEYDOWN", "E WM_SYSKEYDOWN", "E WM_SYSCHAR", "E WM_SYSKEYUP", "E WM_SYSKEYUP"}},
        {"a key without a character", [&] { backend.key_press(VK_F1 + 1); }, {"E WM_KEYDOWN", "E WM_KEYUP"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.input();
        pump();
        EXPECT_EQ(take_log(), c.expected);
    }
    // With no focus the active window gets system keys.
    ui.set_focus(kNoWindow);
    take_log();
    backend.key_press('Z', 'z');
    pump();
    EXPECT_EQ(take_log(), (Log{"A WM_SYSKEYDOWN", "A WM_SYSCHAR", "A WM_SYSKEYUP"}));
}

// Keys typed ahead go where the focus is when the program takes them: the
// handling of the key before them may have moved it (Tab), and F1 typed
// right after asks about the window the focus went to.
TEST_F(UiInput, KeysTypedAheadGoWhereTheFocusIsWhenTaken) {
    Hwnd a = top("A", {0, 0, 100, 100});
    Hwnd one = child("One", a, {0, 0, 10, 10});
    Hwnd two = child("Two", a, {20, 0, 30, 10});
    ui.set_focus(one);
    pump();
    backend.key_press(VK_TAB);
    backend.key_press(VK_F1);
    backend.key_press('X', 'x');
    Msg m;
    ASSERT_TRUE(ui.peek_message(m, kNoWindow, 0, 0, PM_REMOVE));
    EXPECT_EQ(m.hwnd, one);
    ui.set_focus(two);
    std::vector<std::pair<Hwnd, std::uint32_t>> taken;
    while (ui.peek_message(m, kNoWindow, 0, 0, PM_REMOVE)) taken.emplace_back(m.hwnd, m.message);
    const std::vector<std::pair<Hwnd, std::uint32_t>> wanted{
        {two, WM_KEYUP}, {two, WM_KEYDOWN}, {two, WM_KEYUP}, {two, WM_KEYDOWN}, {two, WM_KEYUP}};
    EXPECT_EQ(taken, wanted);
}

// F1 that the focus window leaves to the default handling asks for help
// about that window; each child hands the request up until a window takes
// it.  F1 the window consumes, or typed with Alt, is only a key.
TEST_F(UiInput, F1IsAHelpRequestAboutTheFocusWindow) {
    Hwnd a = top("A", {0, 0, 100, 100});
    Hwnd b = child("B", a, {10, 10, 60, 60});
    Hwnd e = child("E", b, {0, 0, 10, 10});
    ui.set_focus(e);
    backend.mouse_move({30, 40});
    pump();
    take_log();
    struct Case {
        const char* what;
        // A window's own answer to a message: 1 takes the help request, 0
        // consumes the key.
        std::pair<std::string, std::uint32_t> answer;
        bool alt;
        Log expected;
    } cases[] = {
        {"handed up to the top-level window",
         {},
         false,
         {"E WM_KEYDOWN", "E WM_HELP 1 E 30,40", "B WM_HELP 1 E 30,40", "A WM_HELP 1 E 30,40", "E WM_KEYUP"}},
        {"taken by a parent",
         {"B", WM_HELP},
         false,
         {"E WM_KEYDOWN", "E WM_HELP 1 E 30,40", "B WM_HELP 1 E 30,40", "E WM_KEYUP"}},
        {"consumed by the focus window", {"E", WM_KEYDOWN}, false, {"E WM_KEYDOWN", "E WM_KEYUP"}},
        {"with Alt: a system key",
         {},
         true,
         {"E WM_SYSKEYDOWN", "E WM_SYSKEYDOWN", "E WM_SYSKEYUP", "E WM_SYSKEYUP"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        answers.clear();
        if (!c.answer.first.empty()) answers[c.answer] = c.answer.second == WM_HELP ? 1 : 0;
        if (c.alt) backend.key_down(VK_MENU);
        backend.key_press(VK_F1);
        if (c.alt) backend.key_up(VK_MENU);
        pump();
        EXPECT_EQ(take_log(), c.expected);
    }
}

TEST_F(UiInput, KeyStateFollowsTakenMessages) {
    Hwnd a = top("A", {0, 0, 100, 100});
    pump();
    backend.key_down(VK_SHIFT);
    // Not taken yet: the program has not seen it.
    EXPECT_EQ(ui.get_key_state(VK_SHIFT), 0);
    Msg m;
    ASSERT_TRUE(ui.peek_message(m, a, 0, 0, PM_REMOVE));
    EXPECT_EQ(ui.get_key_state(VK_SHIFT) & 0x8000, 0x8000);
    EXPECT_EQ(ui.get_key_state(VK_SHIFT) & 1, 1);  // toggled by the press
    // A repeated key-down says the key was down before.
    backend.key_down(VK_SHIFT);
    ASSERT_TRUE(ui.peek_message(m, a, 0, 0, PM_REMOVE));
    EXPECT_NE(m.lparam & kKeyPrevious, 0);
    EXPECT_EQ(ui.get_key_state(VK_SHIFT) & 1, 1);  // a repeat does not toggle
    backend.key_up(VK_SHIFT);
    ASSERT_TRUE(ui.peek_message(m, a, 0, 0, PM_REMOVE));
    EXPECT_NE(m.lparam & kKeyTransition, 0);
    EXPECT_EQ(ui.get_key_state(VK_SHIFT) & 0x8000, 0);
    // Shift held shows in a click's key flags.
    backend.key_down(VK_SHIFT);
    backend.mouse_down(MK_LBUTTON, {5, 5});
    ASSERT_TRUE(ui.peek_message(m, a, WM_LBUTTONDOWN, WM_LBUTTONDOWN, PM_REMOVE));
    EXPECT_EQ(m.wparam, MK_LBUTTON | MK_SHIFT);
}

// The keyboard leaving with a key held (Alt of Alt+F4, whose release goes
// to the toolkit's dialog): the key is up when the keyboard comes back, so
// typing is typing again, not system keys; a button held stays held.
TEST_F(UiInput, KeysHeldWhenTheKeyboardLeftAreUp) {
    Hwnd a = top("A", {0, 0, 100, 100});
    pump();
    ui.set_focus(a);
    Msg m;
    auto drain = [&] {
        while (ui.peek_message(m, kNoWindow, 0, 0, PM_REMOVE)) {
        }
    };
    for (std::uint32_t held : {VK_MENU, VK_CONTROL, VK_SHIFT}) {
        SCOPED_TRACE(held);
        backend.key_down(held);
        backend.mouse_down(MK_LBUTTON, {5, 5});
        drain();
        EXPECT_EQ(ui.get_key_state(held) & 0x8000, 0x8000);
        ui.input_keys_released();
        EXPECT_EQ(ui.get_key_state(held) & 0x8000, 0);
        EXPECT_EQ(ui.get_key_state(VK_LBUTTON) & 0x8000, 0x8000);
        backend.key_press('R', 'r');
        ASSERT_TRUE(ui.peek_message(m, a, WM_KEYFIRST, WM_KEYLAST, PM_REMOVE));
        EXPECT_EQ(message_name(m.message), "WM_KEYDOWN");
        EXPECT_EQ(m.lparam & kKeyContext, 0);
        drain();
        backend.mouse_move({6, 6});
        ASSERT_TRUE(ui.peek_message(m, a, WM_MOUSEMOVE, WM_MOUSEMOVE, PM_REMOVE));
        EXPECT_EQ(m.wparam, MK_LBUTTON);
        backend.mouse_up(MK_LBUTTON, {5, 5});
        drain();
    }
}

// A release the keyboard tells of quietly (the next key's event has the
// modifier up, or the keyboard left) comes after the keys already queued:
// a Tab queued while Shift was held is read with Shift down however late
// the program takes it, and the modifier is up from the next key on.  The
// modifier's own press may still be waiting in the queue too.
TEST_F(UiInput, AQuietReleaseComesAfterTheKeysQueuedBeforeIt) {
    Hwnd a = top("A", {0, 0, 100, 100});
    pump();
    ui.set_focus(a);
    const struct {
        const char* name;
        std::uint32_t held;
        bool press_taken;  // the modifier's press taken before the release
        bool keyboard_left;
    } cases[] = {
        {"Shift up at the next key", VK_SHIFT, true, false},
        {"Shift up at the next key, its press still queued", VK_SHIFT, false, false},
        {"Ctrl up at the next key", VK_CONTROL, true, false},
        {"the keyboard left with Alt held", VK_MENU, true, true},
        {"the keyboard left with Alt held, its press still queued", VK_MENU, false, true},
    };
    Msg m;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        backend.key_down(c.held);
        if (c.press_taken) ASSERT_TRUE(ui.peek_message(m, a, 0, 0, PM_REMOVE));
        backend.key_down(VK_TAB);
        if (c.keyboard_left) {
            ui.input_keys_released();
        } else {
            ui.input_modifiers_up(c.held == VK_SHIFT, c.held == VK_CONTROL, false);
            backend.key_down('R', 'r');
        }
        if (!c.press_taken) ASSERT_TRUE(ui.peek_message(m, a, 0, 0, PM_REMOVE));
        ASSERT_TRUE(ui.peek_message(m, a, 0, 0, PM_REMOVE));
        ASSERT_EQ(m.wparam, VK_TAB);
        EXPECT_EQ(ui.get_key_state(c.held) & 0x8000, 0x8000) << "the Tab came with the modifier held";
        while (ui.peek_message(m, kNoWindow, 0, 0, PM_REMOVE)) {
        }
        EXPECT_EQ(ui.get_key_state(c.held) & 0x8000, 0) << "the modifier is up after it";
        backend.key_up(VK_TAB);
        if (!c.keyboard_left) backend.key_up('R');
        while (ui.peek_message(m, kNoWindow, 0, 0, PM_REMOVE)) {
        }
    }
}

// The lock keys as the keyboard holds them, read by the back end at start
// or when the program is activated again: each lock shows as its state
// says, a press of the key toggles it from there, and the keys held down
// stay as they are.
TEST_F(UiInput, LockKeysTakeTheKeyboardsState) {
    Hwnd a = top("A", {0, 0, 100, 100});
    pump();
    ui.set_focus(a);
    Msg m;
    auto toggled = [&](std::uint32_t vk) { return ui.get_key_state(vk) & 1; };
    ui.input_lock_keys(kLockCaps | kLockScroll);
    EXPECT_EQ(toggled(VK_CAPITAL), 1);
    EXPECT_EQ(toggled(VK_NUMLOCK), 0);
    EXPECT_EQ(toggled(VK_SCROLL), 1);
    backend.key_down(VK_CAPITAL);
    backend.key_up(VK_CAPITAL);
    while (ui.peek_message(m, kNoWindow, 0, 0, PM_REMOVE)) {
    }
    EXPECT_EQ(toggled(VK_CAPITAL), 0) << "the press turns it off";
    backend.key_down(VK_SHIFT);
    while (ui.peek_message(m, kNoWindow, 0, 0, PM_REMOVE)) {
    }
    ui.input_lock_keys(kLockNum);
    EXPECT_EQ(toggled(VK_CAPITAL), 0);
    EXPECT_EQ(toggled(VK_NUMLOCK), 1);
    EXPECT_EQ(toggled(VK_SCROLL), 0);
    EXPECT_EQ(ui.get_key_state(VK_SHIFT) & 0x8000, 0x8000) << "a held key stays held";
    backend.key_up(VK_SHIFT);
}

TEST_F(UiInput, DisabledWindowsAndTheWheel) {
    Hwnd a = top("A", {0, 0, 100, 100});
    Hwnd c = child("C", a, {0, 0, 50, 50});
    ui.set_focus(c);
    pump();
    // The wheel goes to the focus, wherever the pointer is.
    backend.wheel(-120, {90, 90});
    Msg m;
    ASSERT_TRUE(ui.peek_message(m, kNoWindow, 0, 0, PM_REMOVE));
    EXPECT_EQ(m.hwnd, c);
    EXPECT_EQ(m.message, WM_MOUSEWHEEL);
    EXPECT_EQ(static_cast<std::int16_t>(high_word(m.wparam)), -120);
    // A disabled child leaves the click to its parent; a disabled
    // top-level window takes none.
    ui.enable_window(c, false);
    backend.click(MK_LBUTTON, {10, 10});
    ASSERT_TRUE(ui.peek_message(m, kNoWindow, 0, 0, PM_REMOVE));
    EXPECT_EQ(m.hwnd, a);
    pump();
    ui.enable_window(a, false);
    backend.click(MK_LBUTTON, {10, 10});
    EXPECT_FALSE(ui.peek_message(m, kNoWindow, WM_MOUSEFIRST, WM_MOUSELAST, PM_REMOVE));
}

// The desktop stacks and frames top-level windows as it likes: a back end
// that knows which window the display gave the pointer to names it, and
// the point goes to that window (in its client coordinates) even where
// another window covers the same place in the facade's own order.
TEST_F(UiInput, ThePointerGoesToTheWindowTheDisplayNamed) {
    Hwnd under = top("Under", {100, 100, 400, 300});
    Hwnd over = top("Over", {0, 0, 500, 500});
    ASSERT_EQ(ui.children(kNoWindow).front(), over);
    pump();
    struct Case {
        Hwnd named;
        Hwnd expected;
    } cases[] = {{kNoWindow, over}, {under, under}, {over, over}};
    for (const Case& c : cases) {
        ui.input_mouse_button(MK_LBUTTON, true, Point{220, 190}, c.named);
        ui.input_mouse_button(MK_LBUTTON, false, Point{220, 190}, c.named);
        Msg m;
        bool found = false;
        while (ui.peek_message(m, kNoWindow, WM_MOUSEFIRST, WM_MOUSELAST, PM_REMOVE))
            if (m.message == WM_LBUTTONDOWN) {
                found = true;
                EXPECT_EQ(m.hwnd, c.expected);
                const Point client = ui.screen_to_client(c.expected, Point{220, 190});
                EXPECT_EQ(low_word_signed(m.lparam), client.x);
                EXPECT_EQ(high_word_signed(m.lparam), client.y);
            }
        EXPECT_TRUE(found);
        pump();
    }
    // A named window that is not under the point takes nothing.
    ui.input_mouse_move(Point{450, 450}, under);
    Msg m;
    while (ui.peek_message(m, kNoWindow, WM_MOUSEFIRST, WM_MOUSELAST, PM_REMOVE)) EXPECT_NE(m.message, WM_MOUSEMOVE);
}

// A user's drag or maximise is held between the smallest and the largest
// track sizes; the program's own sizes are not, and each change of a limit
// is told to the back end once.
TEST_F(UiInput, TheUsersSizeIsHeldBetweenTheTrackSizes) {
    Hwnd w = top("W", {100, 100, 400, 300});
    pump();
    struct Case {
        const char* what;
        Size least, most;
        Rect asked;
        Rect held;
    } cases[] = {
        {"no limits", {}, {}, {100, 100, 900, 700}, {100, 100, 900, 700}},
        {"wider and higher than the largest", {}, {500, 300}, {100, 100, 900, 700}, {100, 100, 600, 400}},
        {"within both", {200, 100}, {500, 300}, {50, 60, 450, 260}, {50, 60, 450, 260}},
        {"only the width limited", {}, {500, 0}, {100, 100, 900, 700}, {100, 100, 600, 700}},
        {"below the smallest", {200, 100}, {500, 300}, {100, 100, 110, 120}, {100, 100, 300, 200}},
        {"limits that cross: the smallest wins", {600, 100}, {500, 300}, {100, 100, 900, 700}, {100, 100, 700, 400}},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(ui.set_min_track_size(w, c.least)) << c.what;
        ASSERT_TRUE(ui.set_max_track_size(w, c.most)) << c.what;
        EXPECT_EQ(ui.get_max_track_size(w), c.most) << c.what;
        ui.input_window_rect(w, c.asked);
        pump();
        EXPECT_EQ(ui.get_window_rect(w), c.held) << c.what;
    }
    // The program may size past the largest; a negative side is no limit.
    ui.set_max_track_size(w, Size{-5, 300});
    EXPECT_EQ(ui.get_max_track_size(w), (Size{0, 300}));
    ui.set_min_track_size(w, Size{});
    ui.move_window(w, Rect{0, 0, 800, 800});
    EXPECT_EQ(ui.get_window_rect(w), (Rect{0, 0, 800, 800}));
    // Told once per change, none for the same size again.
    backend.clear_changes();
    ui.set_max_track_size(w, Size{640, 480});
    ui.set_max_track_size(w, Size{640, 480});
    int told = 0;
    for (const auto& change : backend.changes())
        if (change.hwnd == w && (change.changes & kChangeMinSize) != 0) ++told;
    EXPECT_EQ(told, 1);
    // Maximised, it takes the largest size too (the screen's when smaller).
    ui.show_window(w, SW_SHOWMAXIMIZED);
    EXPECT_EQ(ui.get_window_rect(w), (Rect{0, 0, 640, 480}));
    ui.show_window(w, SW_RESTORE);
    ui.set_max_track_size(w, Size{100000, 0});
    ui.show_window(w, SW_SHOWMAXIMIZED);
    const ScreenInfo screen = backend.screen_info();
    EXPECT_EQ(ui.get_window_rect(w), (Rect{0, 0, screen.width, screen.height}));
    EXPECT_FALSE(ui.set_max_track_size(0xDEAD, Size{1, 1}));
    EXPECT_EQ(ui.get_max_track_size(0xDEAD), (Size{}));
}

}  // namespace
}  // namespace zvk::ui::testing
