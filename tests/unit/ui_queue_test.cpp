// The window layer's queue and timers: filters, the order in which kinds
// of messages come out, the quit, posts from other threads, and timers on
// the headless back end's virtual clock.
#include <thread>

#include "tests/unit/ui_fixture.h"

namespace zvk::ui::testing {
namespace {

using UiQueue = UiTest;

TEST_F(UiQueue, Filters) {
    Hwnd a = top("A", {0, 0, 10, 10});
    Hwnd b = top("B", {0, 0, 10, 10});
    // Painted, so no WM_PAINT stays in the queue.
    ui.validate_rect(a, nullptr);
    ui.validate_rect(b, nullptr);
    struct Post {
        Hwnd hwnd;
        std::uint32_t message;
    } posts[] = {
        {a, WM_USER + 1}, {b, WM_USER + 2}, {kNoWindow, WM_USER + 3}, {a, WM_CLOSE}, {b, WM_USER + 4}};
    struct Case {
        const char* what;
        Hwnd hwnd;
        std::uint32_t min, max;
        std::uint32_t expected;  // 0: nothing
    } cases[] = {
        {"anything", kNoWindow, 0, 0, WM_USER + 1},
        {"window b", b, 0, 0, WM_USER + 2},
        {"thread only", kThreadMessagesOnly, 0, 0, WM_USER + 3},
        {"close of a", a, WM_CLOSE, WM_CLOSE, WM_CLOSE},
        {"close of b", b, WM_CLOSE, WM_CLOSE, 0},
        {"range", kNoWindow, WM_USER + 3, WM_USER + 4, WM_USER + 3},
        {"range one message", b, WM_USER + 4, WM_USER + 4, WM_USER + 4},
        {"empty range", kNoWindow, WM_USER + 5, WM_USER + 9, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (const Post& p : posts) ASSERT_TRUE(ui.post_message(p.hwnd, p.message, 0, 0));
        Msg m;
        bool found = ui.peek_message(m, c.hwnd, c.min, c.max, PM_NOREMOVE);
        EXPECT_EQ(found ? m.message : 0, c.expected);
        if (found) {
            // Not removed: the same again, then removed.
            Msg again;
            ASSERT_TRUE(ui.peek_message(again, c.hwnd, c.min, c.max, PM_REMOVE));
            EXPECT_EQ(again.message, m.message);
            EXPECT_EQ(again.hwnd, m.hwnd);
            Msg third;
            if (ui.peek_message(third, c.hwnd, c.min, c.max, PM_NOREMOVE))
                EXPECT_FALSE(third.message == m.message && third.hwnd == m.hwnd);
        }
        // Empty the queue for the next case.
        while (ui.peek_message(m, kNoWindow, 0, 0, PM_REMOVE)) {}
    }
    // A window that does not exist takes no post, and get_message on it fails.
    EXPECT_FALSE(ui.post_message(0x4242, WM_USER, 0, 0));
    Msg m;
    EXPECT_EQ(ui.get_message(m, 0x4242, 0, 0), -1);
}

TEST_F(UiQueue, KindsComeOutInOrder) {
    Hwnd a = top("A", {0, 0, 10, 10});
    ui.validate_rect(a, nullptr);
    ui.set_timer(a, 5, 100);
    backend.advance(100);
    ui.invalidate_rect(a, nullptr, false);
    ui.post_quit_message(3);
    backend.key_down('Q', 'q');
    ui.post_message(a, WM_USER, 0, 0);
    // Posted, then input, then the quit, then paint, then timers.
    std::vector<std::uint32_t> order;
    Msg m;
    while (ui.peek_message(m, kNoWindow, 0, 0, PM_REMOVE)) {
        order.push_back(m.message);
        if (m.message == WM_QUIT) EXPECT_EQ(m.wparam, 3u);
        if (m.message == WM_PAINT) ui.dispatch_message(m);  // validates
        if (m.message == WM_TIMER) break;
    }
    EXPECT_EQ(order, (std::vector<std::uint32_t>{WM_USER, WM_KEYDOWN, WM_QUIT, WM_PAINT, WM_TIMER}));
}

TEST_F(UiQueue, QuitEndsGetMessage) {
    Hwnd a = top("A", {0, 0, 10, 10});
    ui.validate_rect(a, nullptr);
    ui.post_quit_message(0);
    ui.post_message(a, WM_USER, 0, 0);
    Msg m;
    // The quit waits behind the posted message, and keeps out of a
    // window's filter.
    EXPECT_EQ(ui.get_message(m, kNoWindow, 0, 0), 1);
    EXPECT_EQ(m.message, WM_USER);
    EXPECT_FALSE(ui.peek_message(m, a, 0, 0, PM_NOREMOVE));
    EXPECT_FALSE(ui.peek_message(m, kNoWindow, WM_CLOSE, WM_CLOSE, PM_NOREMOVE));
    EXPECT_EQ(ui.get_message(m, kNoWindow, 0, 0), 0);
    EXPECT_EQ(m.message, WM_QUIT);
    // Taken once: nothing is left, and a wait with nothing to come fails
    // instead of hanging.
    EXPECT_FALSE(ui.peek_message(m, kNoWindow, 0, 0, PM_NOREMOVE));
}

TEST_F(UiQueue, SendIsSynchronous) {
    Hwnd a = top("A", {0, 0, 10, 10});
    answers[{"A", WM_USER + 7}] = 42;
    take_log();
    EXPECT_EQ(ui.send_message(a, WM_USER + 7, 0, 0), 42);
    EXPECT_EQ(take_log(), (Log{"A 0x407"}));
    Msg m;
    EXPECT_FALSE(ui.peek_message(m, kNoWindow, WM_USER, WM_USER + 100, PM_NOREMOVE));
    EXPECT_EQ(ui.send_message(0x4242, WM_USER, 0, 0), 0);
}

TEST_F(UiQueue, TranslateOnlyWhatIsNotConsumed) {
    Hwnd a = top("A", {0, 0, 10, 10});
    ui.validate_rect(a, nullptr);
    take_log();
    backend.key_press(VK_RETURN, '\r');
    backend.key_press(VK_F1);
    Msg m;
    std::vector<std::uint32_t> order;
    // The first key-down is consumed (not translated): no character.
    bool first = true;
    while (ui.peek_message(m, kNoWindow, 0, 0, PM_REMOVE)) {
        order.push_back(m.message);
        if (m.message == WM_KEYDOWN && first) {
            first = false;
            continue;
        }
        ui.translate_message(m);
    }
    EXPECT_EQ(order, (std::vector<std::uint32_t>{WM_KEYDOWN, WM_KEYUP, WM_KEYDOWN, WM_KEYUP}));
    backend.key_press(VK_RETURN, '\r');
    pump();
    EXPECT_EQ(take_log(), (Log{"A WM_KEYDOWN", "A WM_CHAR", "A WM_KEYUP"}));
}

TEST_F(UiQueue, PostFromAnotherThread) {
    Hwnd a = top("A", {0, 0, 10, 10});
    ui.validate_rect(a, nullptr);
    Hwnd gone = top("G", {0, 0, 10, 10});
    ui.validate_rect(gone, nullptr);
    ui.destroy_window(gone);
    std::thread poster([&] {
        ui.post_from_any_thread(gone, WM_USER + 1, 0, 0);  // dropped: no such window
        ui.post_from_any_thread(a, WM_USER + 2, 7, 8);
    });
    Msg m;
    ASSERT_EQ(ui.get_message(m, kNoWindow, 0, 0), 1);
    poster.join();
    EXPECT_EQ(m.hwnd, a);
    EXPECT_EQ(m.message, WM_USER + 2);
    EXPECT_EQ(m.wparam, 7u);
    EXPECT_EQ(m.lparam, 8);
    EXPECT_FALSE(ui.peek_message(m, kNoWindow, 0, 0, PM_NOREMOVE));
}

TEST_F(UiQueue, DestroyDropsQueuedMessagesAndTimers) {
    Hwnd a = top("A", {0, 0, 10, 10});
    Hwnd b = top("B", {0, 0, 10, 10});
    ui.validate_rect(a, nullptr);
    ui.validate_rect(b, nullptr);
    ui.post_message(a, WM_USER, 0, 0);
    ui.post_message(b, WM_USER + 1, 0, 0);
    ui.set_timer(a, 1, 50);
    ui.destroy_window(a);
    backend.advance(100);
    Msg m;
    ASSERT_TRUE(ui.peek_message(m, kNoWindow, 0, 0, PM_REMOVE));
    EXPECT_EQ(m.hwnd, b);
    EXPECT_FALSE(ui.peek_message(m, kNoWindow, 0, 0, PM_REMOVE));
    EXPECT_FALSE(ui.kill_timer(a, 1));
}

using UiTimers = UiTest;

TEST_F(UiTimers, FireKillCoalesce) {
    Hwnd a = top("A", {0, 0, 10, 10});
    ui.validate_rect(a, nullptr);
    EXPECT_EQ(ui.set_timer(a, 99, 100), 99u);
    Msg m;
    struct Step {
        std::uint32_t advance;
        int timers;  // WM_TIMER messages taken after it
    } steps[] = {
        {99, 0},    // not yet due
        {1, 1},     // due
        {50, 0},    // re-armed from when it was taken
        {1000, 1},  // ten periods late: one message, not ten
        {100, 1},
    };
    for (const Step& s : steps) {
        backend.advance(s.advance);
        int n = 0;
        while (ui.peek_message(m, kNoWindow, 0, 0, PM_REMOVE)) {
            EXPECT_EQ(m.message, WM_TIMER);
            EXPECT_EQ(m.hwnd, a);
            EXPECT_EQ(m.wparam, 99u);
            ++n;
        }
        EXPECT_EQ(n, s.timers) << "after " << s.advance;
    }
    // Set again with the same identifier: replaced, not doubled.
    ui.set_timer(a, 99, 300);
    backend.advance(200);
    EXPECT_FALSE(ui.peek_message(m, kNoWindow, 0, 0, PM_NOREMOVE));
    backend.advance(100);
    EXPECT_TRUE(ui.peek_message(m, kNoWindow, 0, 0, PM_NOREMOVE));
    EXPECT_TRUE(ui.kill_timer(a, 99));
    EXPECT_FALSE(ui.peek_message(m, kNoWindow, 0, 0, PM_NOREMOVE));
    EXPECT_FALSE(ui.kill_timer(a, 99));
    EXPECT_EQ(ui.set_timer(0x4242, 1, 100), 0u);
}

TEST_F(UiTimers, TickWrapsByDifference) {
    // Due ticks on both sides of the counter's wrap.
    for (std::uint32_t start : {0xFFFFFFF0u, 0xFFFFFF00u, 0x7FFFFFF0u}) {
        SCOPED_TRACE(start);
        backend.set_tick(start);
        std::uintptr_t id = ui.set_timer(kNoWindow, 0, 100);
        Msg m;
        backend.advance(99);
        EXPECT_FALSE(ui.peek_message(m, kThreadMessagesOnly, WM_TIMER, WM_TIMER, PM_REMOVE));
        backend.advance(1);
        ASSERT_TRUE(ui.peek_message(m, kThreadMessagesOnly, WM_TIMER, WM_TIMER, PM_REMOVE));
        EXPECT_EQ(m.wparam, id);
        EXPECT_EQ(m.hwnd, kNoWindow);
        ui.kill_timer(kNoWindow, id);
    }
}

TEST_F(UiTimers, ThreadTimersAndCallbacks) {
    std::uintptr_t t1 = ui.set_timer(kNoWindow, 0, 100);
    std::uintptr_t t2 = ui.set_timer(kNoWindow, 0, 100);
    EXPECT_NE(t1, 0u);
    EXPECT_NE(t2, 0u);
    EXPECT_NE(t1, t2);
    // The thread's own identifier replaces that timer.
    EXPECT_EQ(ui.set_timer(kNoWindow, t1, 500), t1);
    std::vector<std::uintptr_t> fired;
    ui.kill_timer(kNoWindow, t2);
    std::uintptr_t t3 =
        ui.set_timer(kNoWindow, 0, 200,
                     [&](Hwnd, std::uint32_t, std::uintptr_t id, std::uint32_t) { fired.push_back(id); });
    Msg m;
    // get_message waits on the virtual clock until the first is due.
    std::uint32_t before = backend.tick_count();
    ASSERT_EQ(ui.get_message(m, kNoWindow, 0, 0), 1);
    EXPECT_EQ(m.message, WM_TIMER);
    EXPECT_EQ(m.wparam, t3);
    EXPECT_EQ(backend.tick_count() - before, 200u);
    ui.dispatch_message(m);
    EXPECT_EQ(fired, (std::vector<std::uintptr_t>{t3}));
    ASSERT_EQ(ui.get_message(m, kNoWindow, 0, 0), 1);
    EXPECT_EQ(m.wparam, t3);  // 400: t3 again before t1 at 500
    ASSERT_EQ(ui.get_message(m, kNoWindow, 0, 0), 1);
    EXPECT_EQ(m.wparam, t1);
    EXPECT_EQ(backend.tick_count() - before, 500u);
    // With no timer and nothing queued, the wait fails rather than hangs.
    ui.kill_timer(kNoWindow, t1);
    ui.kill_timer(kNoWindow, t3);
    EXPECT_EQ(ui.next_timer_due(), -1);
}

TEST_F(UiTimers, PaintWaitsForTheQueue) {
    Hwnd a = top("A", {0, 0, 100, 50});
    quiet.erase(WM_PAINT);
    quiet.erase(WM_ERASEBKGND);
    take_log();
    EXPECT_EQ(ui.get_update_rect(a), (Rect{0, 0, 100, 50}));
    ui.post_message(a, WM_USER, 0, 0);
    pump();
    // Painting validates: one WM_PAINT, after the posted message.
    EXPECT_EQ(take_log(), (Log{"A WM_USER", "A WM_PAINT", "A WM_ERASEBKGND"}));
    Rect part{10, 10, 20, 20};
    ui.invalidate_rect(a, &part, false);
    Rect other{30, 5, 40, 15};
    ui.invalidate_rect(a, &other, false);
    EXPECT_EQ(ui.get_update_rect(a), (Rect{10, 5, 40, 20}));
    ui.update_window(a);
    EXPECT_EQ(take_log(), (Log{"A WM_PAINT"}));
    Msg m;
    EXPECT_FALSE(ui.peek_message(m, kNoWindow, 0, 0, PM_NOREMOVE));
    // A hidden window is not painted.
    ui.invalidate_rect(a, nullptr, true);
    ui.show_window(a, SW_HIDE);
    EXPECT_FALSE(ui.peek_message(m, kNoWindow, WM_PAINT, WM_PAINT, PM_NOREMOVE));
}

}  // namespace
}  // namespace zvk::ui::testing

namespace zvk::ui::testing {
namespace {

TEST(UiWakeState, Transitions) {
    struct Case {
        const char* events;  // b: begin_wait, w: wake
        int wait;
        bool early;
    } cases[] = {
        {"", 0, false},    {"w", 0, true},   {"b", 1, false},   {"wb", 0, false},  {"ww", 0, true},
        {"wwb", 0, false}, {"bw", 0, false}, {"bwb", 1, false}, {"wbb", 1, false}, {"bww", 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.events);
        WakeState s;
        for (const char* e = c.events; *e != '\0'; ++e) {
            if (*e == 'b')
                s.begin_wait();
            else
                s.wake();
        }
        EXPECT_EQ(s.wait_flag(), c.wait);
        EXPECT_EQ(s.woken_early(), c.early);
    }
}

TEST(UiWakeState, WakeFromAnotherThreadEndsTheWait) {
    HeadlessBackend backend;
    Ui ui(backend);
    // Woken before the wait begins: the wait does not begin.
    std::thread early([&] { ui.wake(); });
    early.join();
    EXPECT_EQ(ui.begin_wait().load(), 0);
    // Woken while a pump loop waits in get_message: the flag drops and
    // the loop gets control back.
    const std::atomic<int>& flag = ui.begin_wait();
    ASSERT_EQ(flag.load(), 1);
    std::thread later([&] { ui.wake(); });
    Msg m;
    int rounds = 0;
    while (flag.load() != 0 && rounds < 1000) {
        if (!ui.peek_message(m, kNoWindow, 0, 0, PM_REMOVE)) backend.wait(-1);
        ++rounds;
    }
    later.join();
    EXPECT_EQ(flag.load(), 0);
}

}  // namespace
}  // namespace zvk::ui::testing
