// The window layer's window tree: handles, creation and destruction,
// showing, enabling, activation and focus, capture, position and z-order,
// each as the messages the windows receive, in order; the display's
// pointer over every window.
#include "tests/unit/ui_fixture.h"

namespace zvk::ui::testing {
namespace {

TEST(UiHandleTable, NeverZeroReservedOrStale) {
    // Starting points: the first handle, just below the top of the range,
    // and a value inside the reserved range.
    for (std::uint32_t start : {HandleTable<int>::kFirst, HandleTable<int>::kLast - 1, 0xFFFFFFFEu, 0u}) {
        SCOPED_TRACE(start);
        HandleTable<int> table(start);
        std::set<std::uint32_t> seen;
        std::uint32_t kept = table.add(1);
        for (int i = 0; i < 64; ++i) {
            std::uint32_t h = table.add(i);
            EXPECT_GE(h, HandleTable<int>::kFirst);
            EXPECT_LE(h, HandleTable<int>::kLast);
            EXPECT_NE(h, kept);
            EXPECT_TRUE(seen.insert(h).second) << "handle " << h << " handed out twice";
            table.remove(h);  // removed at once: still never handed out again soon
        }
        ASSERT_NE(table.find(kept), nullptr);
    }
}

TEST(UiHandleTable, WrapsPastTheTopWithoutReuse) {
    HandleTable<int> table(HandleTable<int>::kLast - 1);
    std::uint32_t a = table.add(1);
    std::uint32_t b = table.add(2);
    EXPECT_EQ(a, HandleTable<int>::kLast - 1);
    EXPECT_EQ(b, HandleTable<int>::kLast);
    table.remove(b);
    // After the top comes the first handle again, never 0 or the handle
    // just removed.
    EXPECT_EQ(table.add(3), HandleTable<int>::kFirst);
    EXPECT_EQ(table.add(4), HandleTable<int>::kFirst + 1);
    EXPECT_EQ(table.find(b), nullptr);
    EXPECT_EQ(*table.find(a), 1);
}

TEST(UiMessages, NumbersOthersDependOn) {
    struct Case {
        const char* name;
        std::uint32_t value, expected;
    } cases[] = {
        {"WM_CLOSE", WM_CLOSE, 0x10},
        {"WM_QUERYENDSESSION", WM_QUERYENDSESSION, 0x11},
        {"WM_QUIT", WM_QUIT, 0x12},
        {"WM_ENDSESSION", WM_ENDSESSION, 0x16},
        {"WM_PAINT", WM_PAINT, 0x0F},
        {"WM_TIMER", WM_TIMER, 0x113},
        {"WM_KEYDOWN", WM_KEYDOWN, 0x100},
        {"WM_KEYLAST", WM_KEYLAST, 0x108},
        {"WM_MOUSEMOVE", WM_MOUSEMOVE, 0x200},
        {"WM_MBUTTONDBLCLK", WM_MBUTTONDBLCLK, 0x209},
        {"WM_USER + 1000", WM_USER + 1000, 0x7E8},
        {"WM_USER + 1004", WM_USER + 1004, 0x7EC},
        {"idle kick", kIdleKickMessage, 0x36A},
    };
    for (const Case& c : cases) EXPECT_EQ(c.value, c.expected) << c.name;
}

using UiWindows = UiTest;

TEST_F(UiWindows, CreateOrder) {
    Hwnd a = top("A", {10, 20, 110, 70});
    ASSERT_NE(a, kNoWindow);
    EXPECT_EQ(take_log(), (Log{"A WM_NCCREATE", "A WM_CREATE", "A WM_SIZE", "A WM_MOVE", "A WM_SHOWWINDOW 1",
                               "A WM_ACTIVATE 1 0", "A WM_SETFOCUS 0"}));
    Hwnd c = child("C", a, {5, 5, 25, 15}, WS_VISIBLE, 7);
    ASSERT_NE(c, kNoWindow);
    // A child is not activated; its parent hears of it after WM_CREATE.
    EXPECT_EQ(take_log(), (Log{"C WM_NCCREATE", "C WM_CREATE", "C WM_SIZE", "C WM_MOVE",
                               "A WM_PARENTNOTIFY WM_CREATE C", "C WM_SHOWWINDOW 1"}));
    EXPECT_EQ(ui.get_parent(c), a);
    EXPECT_EQ(ui.get_dlg_item(a, 7), c);
    EXPECT_EQ(ui.get_window_rect(c), (Rect{15, 25, 35, 35}));
    EXPECT_EQ(ui.get_client_rect(c), (Rect{0, 0, 20, 10}));
}

TEST_F(UiWindows, CreateRefused) {
    // WM_NCCREATE answering 0 ends the creation with WM_NCDESTROY alone;
    // WM_CREATE answering -1 with WM_DESTROY and WM_NCDESTROY.
    answers[{"N", WM_NCCREATE}] = 0;
    EXPECT_EQ(top("N", {0, 0, 10, 10}), kNoWindow);
    EXPECT_EQ(take_log(), (Log{"N WM_NCCREATE", "N WM_NCDESTROY"}));
    answers[{"R", WM_CREATE}] = -1;
    EXPECT_EQ(top("R", {0, 0, 10, 10}), kNoWindow);
    EXPECT_EQ(take_log(), (Log{"R WM_NCCREATE", "R WM_CREATE", "R WM_DESTROY", "R WM_NCDESTROY"}));
    EXPECT_TRUE(ui.children(kNoWindow).empty());
    // A child of a window that does not exist is not made.
    EXPECT_EQ(child("X", 0x12345, {0, 0, 1, 1}), kNoWindow);
}

TEST_F(UiWindows, DestroyOrder) {
    Hwnd a = top("A", {0, 0, 100, 100});
    Hwnd c1 = child("C1", a, {0, 0, 10, 10});
    child("C2", a, {20, 0, 30, 10});
    child("G", c1, {0, 0, 5, 5});
    Hwnd o = top("O", {200, 0, 300, 100}, WS_VISIBLE, a);
    ui.set_focus(c1);
    ui.set_capture(c1);
    take_log();
    ASSERT_TRUE(ui.destroy_window(a));
    // Owned windows first; the window loses capture, activation and
    // focus before its WM_DESTROY; WM_DESTROY goes down the tree,
    // WM_NCDESTROY comes up it.
    EXPECT_EQ(take_log(), (Log{
                              "O WM_DESTROY",
                              "O WM_NCDESTROY",
                              "C1 WM_CAPTURECHANGED 0",
                              "A WM_ACTIVATE 0 0",
                              "C1 WM_KILLFOCUS 0",
                              "A WM_DESTROY",
                              "C1 WM_DESTROY",
                              "G WM_DESTROY",
                              "C2 WM_DESTROY",
                              "G WM_NCDESTROY",
                              "C1 WM_NCDESTROY",
                              "C2 WM_NCDESTROY",
                              "A WM_NCDESTROY",
                          }));
    EXPECT_FALSE(ui.is_window(a));
    EXPECT_FALSE(ui.is_window(o));
    EXPECT_EQ(ui.get_focus(), kNoWindow);
    EXPECT_EQ(ui.get_active_window(), kNoWindow);
    EXPECT_EQ(ui.get_capture(), kNoWindow);
    EXPECT_FALSE(ui.destroy_window(a));
    // A handle that died names nothing, and a new window never gets it.
    for (int i = 0; i < 20; ++i) EXPECT_NE(top("N", {0, 0, 1, 1}, 0), a);
}

TEST_F(UiWindows, DestroyFromWithinDestroy) {
    Hwnd a = top("A", {0, 0, 100, 100});
    Hwnd c = child("C", a, {0, 0, 10, 10});
    // A child that destroys its parent while being destroyed is refused,
    // and so is a window destroying itself again.
    bool refused_parent = false, refused_self = false;
    ui.set_window_proc(c, [&](Hwnd h, std::uint32_t m, WParam w, LParam l) -> LResult {
        if (m == WM_DESTROY) {
            refused_parent = !ui.destroy_window(a);
            refused_self = !ui.destroy_window(h);
        }
        return ui.def_window_proc(h, m, w, l);
    });
    EXPECT_TRUE(ui.destroy_window(a));
    EXPECT_TRUE(refused_parent);
    EXPECT_TRUE(refused_self);
    EXPECT_FALSE(ui.is_window(c));
}

TEST_F(UiWindows, DestroyActiveActivatesNext) {
    Hwnd a = top("A", {0, 0, 10, 10});
    Hwnd b = top("B", {0, 0, 10, 10});
    EXPECT_EQ(ui.get_active_window(), b);
    take_log();
    ui.destroy_window(b);
    EXPECT_EQ(take_log(), (Log{"B WM_ACTIVATE 0 A", "A WM_ACTIVATE 1 B", "B WM_KILLFOCUS A",
                               "A WM_SETFOCUS B", "B WM_DESTROY", "B WM_NCDESTROY"}));
    EXPECT_EQ(ui.get_active_window(), a);
    EXPECT_EQ(ui.get_focus(), a);
}

TEST_F(UiWindows, CloseDestroysByDefault) {
    Hwnd a = top("A", {0, 0, 10, 10});
    ui.post_message(a, WM_CLOSE, 0, 0);
    pump();
    EXPECT_FALSE(ui.is_window(a));
    // A window that answers WM_CLOSE itself stays.
    answers[{"B", WM_CLOSE}] = 0;
    Hwnd b = top("B", {0, 0, 10, 10});
    ui.send_message(b, WM_CLOSE, 0, 0);
    EXPECT_TRUE(ui.is_window(b));
}

TEST_F(UiWindows, FocusAndActivationOrder) {
    Hwnd a = top("A", {0, 0, 100, 100});
    Hwnd a1 = child("A1", a, {0, 0, 10, 10});
    Hwnd a2 = child("A2", a, {20, 0, 30, 10});
    Hwnd b = top("B", {200, 0, 300, 100});
    Hwnd b1 = child("B1", b, {0, 0, 10, 10});
    take_log();
    struct Step {
        Hwnd target;
        Log expected;
    } steps[] = {
        // Within the active window: only the pair of focus messages.
        {b1, {"B WM_KILLFOCUS B1", "B1 WM_SETFOCUS B"}},
        // Into another top-level window: it is activated first, and the
        // focus goes straight to the window asked for.
        {a2, {"B WM_ACTIVATE 0 A", "A WM_ACTIVATE 1 B", "B1 WM_KILLFOCUS A2", "A2 WM_SETFOCUS B1"}},
        {a1, {"A2 WM_KILLFOCUS A1", "A1 WM_SETFOCUS A2"}},
        {a1, {}},
        // To nobody: the window loses it, the activation stays.
        {kNoWindow, {"A1 WM_KILLFOCUS 0"}},
        {b, {"A WM_ACTIVATE 0 B", "B WM_ACTIVATE 1 A", "B WM_SETFOCUS 0"}},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(name_of(s.target));
        ui.set_focus(s.target);
        EXPECT_EQ(take_log(), s.expected);
        EXPECT_EQ(ui.get_focus(), s.target);
        EXPECT_EQ(ui.check_invariants(), "");
    }
    // set_active_window gives the focus by the default handling.
    ui.set_active_window(a);
    EXPECT_EQ(take_log(),
              (Log{"B WM_ACTIVATE 0 A", "A WM_ACTIVATE 1 B", "B WM_KILLFOCUS A", "A WM_SETFOCUS B"}));
    // A disabled window takes no focus.
    ui.enable_window(b1, false);
    take_log();
    EXPECT_EQ(ui.set_focus(b1), kNoWindow);
    EXPECT_EQ(ui.get_focus(), a);
    EXPECT_TRUE(take_log().empty());
}

TEST_F(UiWindows, ShowAndHide) {
    Hwnd a = top("A", {0, 0, 100, 100});
    Hwnd c = child("C", a, {0, 0, 10, 10});
    Hwnd b = top("B", {0, 0, 100, 100}, 0);
    ui.set_focus(c);
    take_log();
    // Hiding a child with the focus gives the focus to its parent.
    EXPECT_TRUE(ui.show_window(c, SW_HIDE));
    EXPECT_EQ(take_log(), (Log{"C WM_SHOWWINDOW 0", "C WM_KILLFOCUS A", "A WM_SETFOCUS C"}));
    EXPECT_FALSE(ui.show_window(c, SW_HIDE));
    EXPECT_TRUE(take_log().empty());
    // Showing without activation, then with it.
    EXPECT_FALSE(ui.show_window(b, SW_SHOWNA));
    EXPECT_EQ(take_log(), (Log{"B WM_SHOWWINDOW 1"}));
    EXPECT_EQ(ui.get_active_window(), a);
    EXPECT_TRUE(ui.show_window(b, SW_SHOW));
    EXPECT_EQ(take_log(),
              (Log{"A WM_ACTIVATE 0 B", "B WM_ACTIVATE 1 A", "A WM_KILLFOCUS B", "B WM_SETFOCUS A"}));
    // Hiding the active window activates the next visible one.
    ui.show_window(b, SW_HIDE);
    EXPECT_EQ(take_log(), (Log{"B WM_SHOWWINDOW 0", "B WM_ACTIVATE 0 A", "A WM_ACTIVATE 1 B",
                               "B WM_KILLFOCUS A", "A WM_SETFOCUS B"}));
    // A child is visible only while its parent is.
    ui.show_window(c, SW_SHOW);
    EXPECT_TRUE(ui.is_window_visible(c));
    ui.show_window(a, SW_HIDE);
    EXPECT_FALSE(ui.is_window_visible(c));
    EXPECT_EQ(ui.get_active_window(), kNoWindow);
    EXPECT_EQ(ui.get_focus(), kNoWindow);
}

TEST_F(UiWindows, EnableAndDisable) {
    Hwnd a = top("A", {0, 0, 100, 100});
    Hwnd c = child("C", a, {0, 0, 10, 10});
    ui.set_focus(c);
    ui.set_capture(c);
    take_log();
    EXPECT_FALSE(ui.enable_window(c, false));
    EXPECT_EQ(take_log(),
              (Log{"C WM_CANCELMODE", "C WM_CAPTURECHANGED 0", "C WM_KILLFOCUS 0", "C WM_ENABLE 0"}));
    EXPECT_FALSE(ui.is_window_enabled(c));
    EXPECT_TRUE(ui.enable_window(c, false));
    EXPECT_TRUE(take_log().empty());
    EXPECT_TRUE(ui.enable_window(c, true));
    EXPECT_EQ(take_log(), (Log{"C WM_ENABLE 1"}));
    // A child of a disabled window cannot take the focus either.
    ui.enable_window(a, false);
    take_log();
    EXPECT_EQ(ui.set_focus(c), kNoWindow);
}

TEST_F(UiWindows, Capture) {
    Hwnd a = top("A", {0, 0, 100, 100});
    Hwnd c = child("C", a, {0, 0, 10, 10});
    take_log();
    EXPECT_EQ(ui.set_capture(a), kNoWindow);
    EXPECT_EQ(ui.set_capture(c), a);
    EXPECT_EQ(take_log(), (Log{"A WM_CAPTURECHANGED C"}));
    ui.release_capture();
    EXPECT_EQ(take_log(), (Log{"C WM_CAPTURECHANGED 0"}));
    EXPECT_EQ(ui.get_capture(), kNoWindow);
}

TEST_F(UiWindows, MoveSizeAndText) {
    Hwnd a = top("A", {0, 0, 100, 100});
    take_log();
    struct Case {
        Rect rect;
        std::uint32_t flags;
        Log expected;
        Rect after;
    } cases[] = {
        {{10, 10, 110, 110}, SWP_NOZORDER | SWP_NOACTIVATE, {"A WM_MOVE"}, {10, 10, 110, 110}},
        {{0, 0, 50, 40}, SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOMOVE, {"A WM_SIZE"}, {10, 10, 60, 50}},
        {{5, 6, 25, 26}, SWP_NOZORDER | SWP_NOACTIVATE, {"A WM_SIZE", "A WM_MOVE"}, {5, 6, 25, 26}},
        {{5, 6, 25, 26}, SWP_NOZORDER | SWP_NOACTIVATE, {}, {5, 6, 25, 26}},
    };
    for (const Case& c : cases) {
        ui.set_window_pos(a, HWND_TOP, c.rect, c.flags);
        EXPECT_EQ(take_log(), c.expected);
        EXPECT_EQ(ui.get_window_rect(a), c.after);
    }
    quiet.erase(WM_SETTEXT);
    EXPECT_TRUE(ui.set_window_text(a, "Zorvantis"));
    EXPECT_EQ(take_log(), (Log{"A WM_SETTEXT"}));
    EXPECT_EQ(ui.get_window_text(a), "Zorvantis");
    char buffer[5];
    EXPECT_EQ(ui.send_message(a, WM_GETTEXT, sizeof buffer, reinterpret_cast<LParam>(buffer)), 4);
    EXPECT_STREQ(buffer, "Zorv");
}

TEST_F(UiWindows, ZOrderAndHitTesting) {
    Hwnd a = top("A", {0, 0, 100, 100});
    Hwnd b = top("B", {50, 50, 150, 150});
    Hwnd t = top("T", {140, 140, 160, 160}, WS_VISIBLE);
    Hwnd c1 = child("C1", a, {0, 0, 40, 40});
    Hwnd c2 = child("C2", a, {20, 20, 60, 60});
    // The last shown is on top; a new child goes below its siblings.
    EXPECT_EQ(ui.children(kNoWindow), (std::vector<Hwnd>{t, b, a}));
    EXPECT_EQ(ui.children(a), (std::vector<Hwnd>{c1, c2}));
    EXPECT_EQ(ui.window_from_point({60, 60}), b);
    EXPECT_EQ(ui.window_from_point({30, 30}), c1);
    ui.set_window_pos(c2, HWND_TOP, {}, SWP_NOMOVE | SWP_NOSIZE);
    EXPECT_EQ(ui.window_from_point({30, 30}), c2);
    ui.bring_window_to_top(a);
    EXPECT_EQ(ui.children(kNoWindow), (std::vector<Hwnd>{a, t, b}));
    EXPECT_EQ(ui.get_active_window(), a);
    EXPECT_EQ(ui.window_from_point({55, 55}), c2);
    // Hidden and disabled children leave the point to the parent.
    ui.show_window(c2, SW_HIDE);
    EXPECT_EQ(ui.window_from_point({50, 50}), a);
    ui.enable_window(c1, false);
    EXPECT_EQ(ui.window_from_point({10, 10}), a);
    EXPECT_EQ(ui.window_from_point({500, 500}), kNoWindow);
    // A window placed after a sibling that is not one is refused.
    EXPECT_FALSE(ui.set_window_pos(b, c1, {}, SWP_NOMOVE | SWP_NOSIZE));
    EXPECT_TRUE(ui.set_window_pos(t, HWND_BOTTOM, {}, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE));
    EXPECT_EQ(ui.children(kNoWindow).back(), t);
}

TEST_F(UiWindows, TheDisplayPointerStandsOverEveryWindowUntilCleared) {
    Hwnd a = top("A", {0, 0, 100, 100});
    Hwnd b = top("B", {50, 50, 150, 150});
    Hwnd c = child("C", a, {0, 0, 40, 40});
    ui.set_window_cursor(b, Ui::Cursor::ibeam);
    const SharedImage own = std::make_shared<const Image>(Image::filled(2, 2, 0xFF000000u));
    const SharedImage d = std::make_shared<const Image>(Image::filled(3, 3, 0xFFFFFFFFu));
    ui.set_window_cursor(c, Ui::Cursor::image, own);
    // Every window, child windows too, is told each time the display's
    // pointer changes; a repeat tells nobody.
    auto told = [this] {
        std::set<Hwnd> windows;
        for (const auto& change : backend.changes())
            if (change.changes & kChangeCursor) windows.insert(change.hwnd);
        backend.clear_changes();
        return windows;
    };
    auto shown = [this](Hwnd h) { return std::make_pair(ui.shown_cursor(h), ui.shown_cursor_image(h).get()); };
    using Shown = std::pair<Ui::Cursor, const Image*>;
    struct Step {
        const char* what;
        int action;  // 0 set wait, 1 set a file, 2 clear
        std::set<Hwnd> told;
        Shown a, b, c;
    } steps[] = {
        {"wait over all", 0, {a, b, c}, {Ui::Cursor::wait, nullptr}, {Ui::Cursor::wait, nullptr},
         {Ui::Cursor::wait, nullptr}},
        {"the same again", 0, {}, {Ui::Cursor::wait, nullptr}, {Ui::Cursor::wait, nullptr},
         {Ui::Cursor::wait, nullptr}},
        {"a cursor image", 1, {a, b, c}, {Ui::Cursor::image, d.get()}, {Ui::Cursor::image, d.get()},
         {Ui::Cursor::image, d.get()}},
        {"cleared: their own again", 2, {a, b, c}, {Ui::Cursor::arrow, nullptr}, {Ui::Cursor::ibeam, nullptr},
         {Ui::Cursor::image, own.get()}},
        {"cleared twice", 2, {}, {Ui::Cursor::arrow, nullptr}, {Ui::Cursor::ibeam, nullptr},
         {Ui::Cursor::image, own.get()}},
    };
    backend.clear_changes();
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        // A stock shape keeps no image.
        if (step.action == 0) ui.set_display_cursor(Ui::Cursor::wait, own);
        if (step.action == 1) ui.set_display_cursor(Ui::Cursor::image, d);
        if (step.action == 2) ui.clear_display_cursor();
        EXPECT_EQ(told(), step.told);
        EXPECT_EQ(ui.has_display_cursor(), step.action != 2);
        EXPECT_EQ(shown(a), step.a);
        EXPECT_EQ(shown(b), step.b);
        EXPECT_EQ(shown(c), step.c);
    }
    // The windows' own pointers were never touched.
    EXPECT_EQ(ui.get_window_cursor(b), Ui::Cursor::ibeam);
    EXPECT_EQ(ui.shown_cursor(0x7777), Ui::Cursor::arrow);
}

TEST_F(UiWindows, TopmostStaysAbove) {
    CreateParams p;
    p.style = WS_VISIBLE;
    p.ex_style = WS_EX_TOPMOST;
    p.rect = {0, 0, 10, 10};
    p.proc = recorder("T");
    Hwnd t = ui.create_window(p);
    Hwnd a = top("A", {0, 0, 10, 10});
    EXPECT_EQ(ui.children(kNoWindow), (std::vector<Hwnd>{t, a}));
    EXPECT_EQ(ui.get_active_window(), a);
    EXPECT_EQ(ui.window_from_point({5, 5}), t);
}

}  // namespace
}  // namespace zvk::ui::testing

namespace zvk::ui::testing {
namespace {

TEST(UiLifetime, WindowsLeftAreDestroyedWithTheLayer) {
    std::vector<std::uint32_t> heard;
    HeadlessBackend backend;
    {
        Ui ui(backend);
        CreateParams p;
        p.style = WS_VISIBLE;
        p.rect = {0, 0, 10, 10};
        p.proc = [&](Hwnd h, std::uint32_t m, WParam w, LParam l) -> LResult {
            if (m == WM_DESTROY || m == WM_NCDESTROY) heard.push_back(m);
            return ui.def_window_proc(h, m, w, l);
        };
        ui.create_window(p);
        ui.create_window(p);
    }
    EXPECT_EQ(heard, (std::vector<std::uint32_t>{WM_DESTROY, WM_NCDESTROY, WM_DESTROY, WM_NCDESTROY}));
}

}  // namespace
}  // namespace zvk::ui::testing
