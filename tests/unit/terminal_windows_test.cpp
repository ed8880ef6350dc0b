// The terminal windows behind the device layer's handles: the bridges on
// their own (handles, lifecycle, reads, held writes, rectangles), devices
// 31-37 opened from M on the headless window layer (title, size, position,
// principal window, a window the user closes), and device 31 as a window
// on the toolkit's display-free platform beside window #1 (keys reach the
// window whose device was USEd last).
#include "programs/zvkgui/toolkit_display.h"
#include "shell/terminal_windows.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <string>

#include "automation/profile.h"
#include "automation/xcall.h"
#include "devices/driver.h"
#include "job_fixture.h"
#include "platform/gui_bridge.h"
#include "platform/ui/messages.h"
#include "platform/ui/qt/qt_backend.h"
#include "shell/bridge.h"
#include "shell/termwin/terminal_window.h"
#include "shell/window_console.h"

namespace zvk::test {
namespace {

// ---- the bridges alone ------------------------------------------------------------

class TerminalBridgeTest : public ::testing::Test {
  protected:
    void SetUp() override {
        terminal_windows_install();
        b = term_windows();
        ASSERT_NE(b, nullptr);
    }
    void TearDown() override {
        terminal_windows_reset_for_test();
        term_windows_install(nullptr);
    }
    // A window made and shown for a device record of our own.
    uint32_t shown(const char* name) {
        const uint32_t h = b->open_window(name, 2, false);
        EXPECT_NE(h, 0u);
        EXPECT_EQ(b->attach(h, &device), 1);
        return h;
    }
    const term_window_bridge* b = nullptr;
    devrec device{};
};

TEST_F(TerminalBridgeTest, HandlesNameOneWindowAndGoStaleWithIt) {
    const uint32_t h = b->open_window("31", 2, false);
    ASSERT_NE(h, 0u);
    EXPECT_EQ(b->open_window("31", 2, false), 0u) << "a window is bound to one device at a time";
    EXPECT_EQ(b->attach(h, &device), 1);
    EXPECT_EQ(b->attach(h, &device), 0) << "already shown";
    b->detach(h);
    // The window and its handle are gone: every bridge says so or does
    // nothing, and a new window of the same name gets another handle.
    int32_t timeout = -1;
    EXPECT_EQ(b->read_char(h, &timeout), kTermWinGone);
    EXPECT_EQ(b->write(h, "x", 1), kTermWinGone);
    uint8_t cell[2];
    EXPECT_EQ(b->read_video(h, cell, 0, 0, 1, 1, 0), kTermWinGone);
    EXPECT_EQ(b->write_attr(h, 7, 0, 0, 1, 1), kTermWinGone);
    EXPECT_EQ(b->make_principal(h), 0);
    b->set_title(h, "t", 1);
    b->detach(h);
    const uint32_t again = b->open_window("31", 2, false);
    EXPECT_NE(again, 0u);
    EXPECT_NE(again, h);
    EXPECT_EQ(b->read_video(0x7FFF0005u, cell, 0, 0, 1, 1, 0), kTermWinGone) << "a handle never given";
}

TEST_F(TerminalBridgeTest, ReadsEndAtOnceWhereNoKeyCanCome) {
    const uint32_t h = shown("31");
    terminal_window* w = terminal_windows_find("31");
    ASSERT_NE(w, nullptr);
    struct reading {
        int32_t timeout;
        int want;
    };
    for (const reading& r : {reading{0, kTermWinTimeout}, reading{-1, kTermWinNoInput}}) {
        int32_t timeout = r.timeout;
        EXPECT_EQ(b->read_char(h, &timeout), r.want) << r.timeout;
    }
    // What is in the ring comes first, whatever the time-out.
    w->core().principal = true;
    w->core().type_char('k');
    int32_t timeout = 0;
    EXPECT_EQ(b->read_char(h, &timeout), 'k');
    w->core().type_char('z');
    b->purge(h);
    EXPECT_EQ(b->read_char(h, &timeout), kTermWinTimeout) << "purged";
}

TEST_F(TerminalBridgeTest, AHeldWriteWritesNothingUntilReleased) {
    const uint32_t h = shown("31");
    terminal_window* w = terminal_windows_find("31");
    w->core().output_held = true;
    EXPECT_EQ(b->write(h, "held", 4), kTermWinWoken);
    EXPECT_EQ(w->core().line_text(0).substr(0, 4), "    ");
    EXPECT_FALSE(w->core().writer_waiting);
    w->core().release_hold();
    EXPECT_EQ(b->write(h, "held", 4), 0);
    EXPECT_EQ(w->core().line_text(0).substr(0, 4), "held");
}

TEST_F(TerminalBridgeTest, VideoRectanglesAnswerDoneOrRefused) {
    const uint32_t h = shown("31");
    ASSERT_EQ(b->write(h, "abc", 3), 0);
    uint8_t out[8] = {};
    EXPECT_EQ(b->read_video(h, out, 1, 0, 2, 1, 2), 1);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(out), 4), std::string("b\7c\7"));
    EXPECT_EQ(b->write_video(h, reinterpret_cast<const uint8_t*>("Z"), 79, 23, 1, 1, 0), 1);
    EXPECT_EQ(b->write_attr(h, 0x4F, 79, 23, 1, 1), 1);
    EXPECT_EQ(b->read_video(h, out, 79, 23, 1, 1, 2), 1);
    EXPECT_EQ(out[0], 'Z');
    EXPECT_EQ(out[1], 0x4F);
    // The bridge passes the core's refusals on: bounds outside the 80 x 24
    // screen.
    EXPECT_EQ(b->read_video(h, out, 80, 0, 1, 1, 0), 0);
    EXPECT_EQ(b->write_attr(h, 1, 0, 0, 81, 1), 0);
    EXPECT_EQ(b->write_video(h, out, 0, 0, 1, 25, 0), 0);
    // A window named but not shown yet refuses.
    const uint32_t bare = b->open_window("32", 2, false);
    EXPECT_EQ(b->read_video(bare, out, 0, 0, 1, 1, 0), 0);
}

TEST_F(TerminalBridgeTest, GeometryAndTitleBeforeTheWindowShapeIt) {
    const uint32_t h = b->open_window("33", 2, false);
    b->set_size(h, 10, 40);
    b->set_scroll_area(h, 30, 60);
    b->set_pos(h, 2, 3);
    b->set_title(h, "Log", 3);
    ASSERT_EQ(b->attach(h, &device), 1);
    terminal_window* w = terminal_windows_find("33");
    ASSERT_NE(w, nullptr);
    const term_core& core = w->core();
    EXPECT_EQ(core.screen_rows, 10);
    EXPECT_EQ(core.screen_columns, 40);
    EXPECT_EQ(core.buffer_rows, 30);
    EXPECT_EQ(core.buffer_columns, 60);
    ui::Ui& u = terminal_windows_headless_ui();
    // The window shows in a frame of its own, which takes the title and
    // the position.
    const ui::Hwnd frame = u.get_top_level(w->hwnd());
    ASSERT_NE(frame, w->hwnd());
    EXPECT_EQ(u.get_window_text(frame), "Log");
    const ui::Rect at = u.get_window_rect(frame);
    EXPECT_EQ(at.left, 3 * w->cell().char_width);
    EXPECT_EQ(at.top, 2 * w->cell().height);
    // Afterwards the buffer stays; the size only changes the window.
    b->set_scroll_area(h, 100, 100);
    b->set_size(h, 5, 20);
    EXPECT_EQ(core.buffer_rows, 30);
    const ui::Rect smaller = u.get_window_rect(w->hwnd());
    EXPECT_EQ(smaller.right - smaller.left, 20 * w->cell().char_width) << "the frame shows 20 columns";
    EXPECT_EQ(smaller.bottom - smaller.top, 5 * w->cell().height);
    EXPECT_EQ(smaller.left, at.left);
    EXPECT_EQ(u.get_window_rect(frame).top, at.top);
}

TEST_F(TerminalBridgeTest, KeysReachOnlyThePrincipalWindow) {
    const uint32_t h31 = shown("31");
    const uint32_t h32 = shown("32");
    terminal_window* w31 = terminal_windows_find("31");
    terminal_window* w32 = terminal_windows_find("32");
    EXPECT_FALSE(w31->core().principal) << "a new window takes no keys before its device is USEd";
    ASSERT_EQ(b->make_principal(h32), 1);
    w31->core().type_char('a');
    w32->core().type_char('b');
    int32_t timeout = 0;
    EXPECT_EQ(b->read_char(h31, &timeout), kTermWinTimeout);
    EXPECT_EQ(b->read_char(h32, &timeout), 'b');
    ASSERT_EQ(b->make_principal(h31), 1);
    EXPECT_TRUE(w31->core().principal);
    EXPECT_FALSE(w32->core().principal);
}

// ---- devices 31-37 from M, headless -------------------------------------------------

class TermWindowDeviceTest : public JobFixture {
  protected:
    void SetUp() override {
        JobFixture::SetUp();
        xcall_init();
        terminal_windows_install();
    }
    void TearDown() override {
        direct("C 31,32");
        terminal_windows_reset_for_test();
        term_windows_install(nullptr);
        JobFixture::TearDown();
    }
    ui::Ui& u() { return terminal_windows_headless_ui(); }
    // The frame a device's window shows in.
    ui::Hwnd frame_of(const terminal_window* w) { return u().get_top_level(w->hwnd()); }
};

TEST_F(TermWindowDeviceTest, OpenParametersGiveTitleSizeAndPosition) {
    // Positions 10 (title), 12 (size: rows x 256 + columns) and 13 (row x
    // 256 + column).
    EXPECT_EQ(direct("O 31:(:::::::::\"Log\"::25*256+100:3*256+4)"), "");
    terminal_window* w = terminal_windows_find("31");
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(u().get_window_text(frame_of(w)), "Log");
    EXPECT_EQ(w->core().screen_rows, 25);
    EXPECT_EQ(w->core().screen_columns, 100);
    EXPECT_EQ(u().get_window_rect(frame_of(w)).left, 4 * w->cell().char_width);
    EXPECT_EQ(u().get_window_rect(frame_of(w)).top, 3 * w->cell().height);
    // Without a title the window is named for its device; USE changes it.
    EXPECT_EQ(direct("O 32 U 32:(:::::::::\"Second\") W \"x\" U 0"), "");
    terminal_window* second = terminal_windows_find("32");
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(u().get_window_text(frame_of(second)), "Second");
    EXPECT_EQ(second->core().screen_columns, 80);
    EXPECT_EQ(second->core().line_text(0).substr(0, 1), "x");
    // A long title is cut at 80 characters.
    direct("U 32:(:::::::::$TR($J(\"\",100),\" \",\"t\")) U 0");
    EXPECT_EQ(u().get_window_text(frame_of(second)).size(), 80u);
}

TEST_F(TermWindowDeviceTest, AWindowWithoutATitleIsNamedForTheConfiguredApplication) {
    struct Case {
        const char* app;
        const char* name;
        const char* title;
    } cases[] = {
        {"Ledger", "31", "Ledger #31"},
        {"Ledger", "1", "Ledger"},
        {"", "37", "37"},
        {"", "1", "1"},
    };
    for (const Case& c : cases) {
        profile_forget_for_test();
        if (*c.app != 0) profile_set_app_name(c.app);
        EXPECT_EQ(terminal_default_title(c.name), c.title) << c.app << " " << c.name;
    }
    // Device 33 opened with no title shows it.
    profile_forget_for_test();
    profile_set_app_name("Ledger");
    EXPECT_EQ(direct("O 33"), "");
    terminal_window* w = terminal_windows_find("33");
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(u().get_window_text(frame_of(w)), "Ledger #33");
    direct("C 33");
    profile_forget_for_test();
}

TEST_F(TermWindowDeviceTest, UseMakesTheWindowPrincipalAndCloseEndsIt) {
    direct("O 31 U 31 U 0");
    terminal_window* w = terminal_windows_find("31");
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(w->core().principal);
    EXPECT_EQ(dev_term_window(dev_get(31)) != 0, true);
    direct("C 31");
    EXPECT_EQ(terminal_windows_find("31"), nullptr);
    EXPECT_EQ(dev_term_window(dev_get(31)), 0u);
}

TEST_F(TermWindowDeviceTest, AWindowTheUserClosedEndsItsDevicesUse) {
    direct("O 31 U 31 W \"before\" U 0");
    terminal_window* w = terminal_windows_find("31");
    ASSERT_NE(w, nullptr);
    // The window's close: the device's next WRITE finds it gone and the
    // job writes on its principal device again.
    u().send_message(w->hwnd(), ui::WM_CLOSE, 0, 0);
    EXPECT_EQ(terminal_windows_find("31"), nullptr);
    direct("U 31 W \"after\"");
    EXPECT_EQ(ze().substr(0, 7), "<DSCON>") << ze();
    EXPECT_EQ(direct("W $IO"), "1");
    // The device is free again: a new OPEN makes a new window.
    EXPECT_EQ(direct("O 31 U 31 W \"new\" U 0"), "");
    ASSERT_NE(terminal_windows_find("31"), nullptr);
    EXPECT_EQ(terminal_windows_find("31")->core().line_text(0).substr(0, 3), "new");
}

TEST_F(TermWindowDeviceTest, BinaryPasteReachesAReadWholeAndInOrder) {
    direct("O 31:(::::8388609:64) U 31 U 0");
    terminal_window* w = terminal_windows_find("31");
    ASSERT_NE(w, nullptr);
    // Every byte value, line ends and an escape sequence inside, longer
    // than the type-ahead ring holds; a key typed before it comes first.
    std::string paste;
    for (int round = 0; round < 4; ++round)
        for (int b = 0; b < 256; ++b) paste += char(b);
    paste += "\x1b[A\r\nend";
    w->core().type_char('!');
    ASSERT_TRUE(w->core().paste(paste));
    direct("U 31 S S=\"\" F  R *C:0 Q:C<0  S S=S_$C(C)");
    EXPECT_EQ(direct("U 0 W $L(S),\"|\",$A(S,1),\"|\",$A(S,2),\"|\",$A(S,257),\"|\",$E(S,$L(S)-2,$L(S))"),
              "1033|33|0|255|end");
}

TEST_F(TermWindowDeviceTest, NoBridgeNoDevice) {
    term_windows_install(nullptr);
    direct("O 31");
    EXPECT_EQ(ze().substr(0, 7), "<NODEV>") << ze();
    EXPECT_EQ(direct("S B=$J(\"\",1) W $&ZVK.READVIDEO(.B,0,0,0,1,1,0)"), "1");
    terminal_windows_install();
}

// ---- start-up messages and window #1 -------------------------------------------

// Messages of the start-up written before window #1 exists wait for it and
// appear in it, in order, when it opens.
class StartUpMessagesTest : public JobFixture {
  protected:
    void SetUp() override {
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        JobFixture::SetUp();
        saved_bridge_ = gui_bridge_install(shell_bridge());
        console_ = reinterpret_cast<term_rec*>(dev_get(1));
        saved_state_ = console_->state;
        console_->state &= ~uint32_t(kTermPlain);
    }
    void TearDown() override {
        console_->state = saved_state_;
        window_console_end_for_test();
        gui_bridge_install(saved_bridge_);
        JobFixture::TearDown();
    }
    GuiBridge saved_bridge_{};
    term_rec* console_ = nullptr;
    uint32_t saved_state_ = 0;
};

TEST_F(StartUpMessagesTest, ShownInWindowOneWhenItOpens) {
    startup_complete = false;
    window_console_begin(make_toolkit_display);
    const std::string first = "ZVK: first message\n", second = "second\n";
    mterm_message(first.data(), first.size());
    mterm_message(second.data(), second.size());
    EXPECT_FALSE(window_console_here()) << "no window before the start-up is complete";
    startup_complete = true;
    ASSERT_TRUE(window_console_open_for_test(make_toolkit_display));
    const std::string screen = window_console_screen_text();
    const size_t at = screen.find("ZVK: first message");
    ASSERT_NE(at, std::string::npos) << screen;
    EXPECT_EQ(screen.find("second"), screen.find('\n', at) + 1) << "on the next line:\n" << screen;
}

// ---- device 31 beside window #1 on the toolkit's display-free platform ------------

class TermWindowOnDisplayTest : public JobFixture {
  protected:
    void SetUp() override {
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        JobFixture::SetUp();
        saved_bridge_ = gui_bridge_install(shell_bridge());
        xcall_init();
        terminal_windows_install();
        ASSERT_TRUE(window_console_open_for_test(make_toolkit_display));
        console_ = reinterpret_cast<term_rec*>(dev_get(1));
        saved_state_ = console_->state;
        console_->state &= ~uint32_t(kTermPlain);
    }
    void TearDown() override {
        direct("C 31");
        console_->state = saved_state_;
        window_console_end_for_test();
        terminal_windows_reset_for_test();
        term_windows_install(nullptr);
        gui_bridge_install(saved_bridge_);
        JobFixture::TearDown();
    }
    ui::QtBackend& qt() { return dynamic_cast<ui::QtBackend&>(window_console_ui()->backend()); }
    void type_later(ui::Hwnd hwnd, const std::string& text, int delay) {
        for (char c : text) {
            const unsigned vk = c == '\r' ? ui::VK_RETURN : unsigned(c >= 'a' && c <= 'z' ? c - 32 : c);
            qt().post_key(hwnd, vk, static_cast<unsigned char>(c), delay);
        }
    }

    GuiBridge saved_bridge_{};
    term_rec* console_ = nullptr;
    uint32_t saved_state_ = 0;
};

TEST_F(TermWindowOnDisplayTest, AReadOnDeviceThirtyOneTakesTheKeysOfItsWindow) {
    direct("O 31:(:::::::::\"Log\")");
    terminal_window* w = terminal_windows_find("31");
    ASSERT_NE(w, nullptr);
    ASSERT_NE(window_console_ui(), nullptr);
    EXPECT_EQ(window_console_ui()->get_window_text(window_console_ui()->get_top_level(w->hwnd())), "Log")
        << "shown on window #1's display";
    type_later(w->hwnd(), "in 31\r", 30);
    direct("U 31 R X U 0 S OK=(X=\"in 31\")");
    EXPECT_EQ(direct("W OK"), "") << "output goes to window #1";
    EXPECT_NE(window_console_screen_text().find("1"), std::string::npos);
    EXPECT_EQ(w->core().line_text(0).substr(0, 5), "in 31") << "echoed in window 31";
    // USE 0 gave the keys back to window #1.
    EXPECT_FALSE(w->core().principal);
}

TEST_F(TermWindowOnDisplayTest, TheVideoFunctionsReachWindowOne) {
    direct("W \"abc\" S B=$J(\"\",3),R=$&ZVK.READVIDEO(.B,0,0,0,3,1,0)");
    direct("S W=$&ZVK.WRITEVIDEO(\"XY\",0,0,0,2,1,0)");
    direct("W R,W,\"|\",B");
    EXPECT_NE(window_console_screen_text().find("00|abc"), std::string::npos) << window_console_screen_text();
    EXPECT_EQ(window_console_screen_text().substr(0, 3), "XYc");
}

TEST_F(TermWindowOnDisplayTest, ClosingTheWindowEndsAReadWaitingOnIt) {
    direct("O 31");
    terminal_window* w = terminal_windows_find("31");
    ASSERT_NE(w, nullptr);
    qt().post_close(w->hwnd(), 30);
    direct("U 31 R X");
    EXPECT_EQ(ze().substr(0, 7), "<DSCON>") << ze();
    EXPECT_EQ(terminal_windows_find("31"), nullptr);
}

}  // namespace
}  // namespace zvk::test
