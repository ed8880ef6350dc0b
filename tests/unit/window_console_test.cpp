// Terminal window #1 on the toolkit's display-free platform: the job's
// thread runs the toolkit, so a READ of device 1 that waits pumps it and a
// key the toolkit delivers meanwhile completes the READ; Ctrl-C ends it.
#include "shell/window_console.h"

#include <chrono>
#include <cstdlib>
#include <gtest/gtest.h>
#include <string>

#include "devices/driver.h"
#include "engine/job/jobs.h"
#include "job_fixture.h"
#include "platform/console.h"
#include "platform/gui_bridge.h"
#include "platform/ui/messages.h"
#include "platform/ui/qt/qt_choice_dialog.h"
#include "platform/ui/ui.h"
#include "programs/zvkgui/toolkit_display.h"
#include "shell/bridge.h"
#include "shell/terminal_windows.h"
#include "shell/termwin/terminal_window.h"
#include "tests/unit/wait_service_counter.h"

namespace zvk::test {
namespace {

class WindowConsoleTest : public JobFixture {
  protected:
    void SetUp() override {
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        JobFixture::SetUp();
        // The engine waits (HANG, wake-ups) through the shell, as in the
        // program.
        saved_bridge_ = gui_bridge_install(shell_bridge());
        ASSERT_TRUE(window_console_open_for_test(make_toolkit_display));
        // Device 1 is a terminal here, not lines piped in.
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
    // Keys typed by the toolkit `delay` ms after the READ starts waiting.
    void type_later(const std::string& text, int delay) {
        for (char c : text) {
            const unsigned vk = c == '\r' ? ui::VK_RETURN : unsigned(c >= 'a' && c <= 'z' ? c - 32 : c);
            window_console_post_key(vk, static_cast<unsigned char>(c), delay);
        }
    }

    GuiBridge saved_bridge_{};
    term_rec* console_ = nullptr;
    uint32_t saved_state_ = 0;
};

TEST_F(WindowConsoleTest, AReadWaitingOnDeviceOneTakesKeysTheToolkitDelivers) {
    type_later("hi 42\r", 30);
    direct("R X");
    EXPECT_EQ(direct("W X"), "") << "output goes to the window, not standard output";
    EXPECT_EQ(direct("S OK=(X=\"hi 42\")"), "");
    EXPECT_EQ(direct("W:OK \"same\""), "");
    const std::string screen = window_console_screen_text();
    EXPECT_NE(screen.find("hi 42hi 42same"), std::string::npos) << "the READ echoed in the window:\n" << screen;
}

TEST_F(WindowConsoleTest, ATimedReadEndsWhileTheWindowIsPumped) {
    direct("R X:0.2 S T=$T");
    direct("S OK=(T=0)&(X=\"\")");
    direct("W:OK \"timed out\"");
    EXPECT_NE(window_console_screen_text().find("timed out"), std::string::npos);
    // Type-ahead before the READ is kept for it.
    type_later("z\r", 0);
    direct("H 1");
    direct("R Y:2 S T=$T W:Y=\"z\"&T \"kept\"");
    EXPECT_NE(window_console_screen_text().find("kept"), std::string::npos) << window_console_screen_text();
}

// A timed READ's time-out is the window's read timer: it runs while the
// READ waits, beside the window layer's other timers, which fire
// meanwhile, and it is gone when the READ has ended on time.
TEST_F(WindowConsoleTest, ATimedReadIsCountedByTheWindowsReadTimer) {
    terminal_window* w = terminal_windows_find("1");
    ASSERT_NE(w, nullptr);
    ui::Ui& u = *window_console_ui();
    int seen = -1;  // whether the read timer ran, looked at 100 ms in
    u.set_timer(ui::kNoWindow, 0, 100, [&](ui::Hwnd, std::uint32_t, std::uintptr_t id, std::uint32_t) {
        u.kill_timer(ui::kNoWindow, id);
        seen = w->read_timer_running() ? 1 : 0;
    });
    using clock = std::chrono::steady_clock;
    const auto start = clock::now();
    direct("R X:1 S T=$T");
    const auto spent = std::chrono::duration_cast<std::chrono::milliseconds>(clock::now() - start).count();
    EXPECT_GE(spent, 1000);
    EXPECT_LT(spent, 10000);
    EXPECT_EQ(seen, 1) << "the window's timers ran while the READ waited, its read timer among them";
    EXPECT_FALSE(w->read_timer_running());
    direct("W:(T=0)&(X=\"\") \"ended by the window\"");
    EXPECT_NE(window_console_screen_text().find("ended by the window"), std::string::npos);
}

// A READ that waits in the window, timed or not, runs the job's wait
// service (changed blocks written back, the journal's checkpoint) at its
// steps, as every wait of the job does.
TEST_F(WindowConsoleTest, AWaitingReadRunsTheJobsWaitService) {
    WaitServiceCounter steps;
    direct("R X:1");
    EXPECT_GE(steps.calls(), 3) << "timed out: the wait service ran " << steps.calls() << " times";
    steps.reset();
    type_later("k\r", 600);
    direct("R X");
    EXPECT_GE(steps.calls(), 3) << "untimed: the wait service ran " << steps.calls() << " times";
}

TEST_F(WindowConsoleTest, CtrlCInterruptsAWaitingRead) {
    window_console_post_key('C', 3, 30);
    direct("R X");
    EXPECT_EQ(ze().substr(0, 7), "<INRPT>") << ze();
}

// Closing window #1 asks the application's close request; answered with
// Close it ends the job as losing the terminal does.  The loss stays with
// the process, so it runs in a process of its own.
TEST_F(WindowConsoleTest, ClosingTheWindowEndsTheJobWaitingInARead) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            ui::qt_answer_next_choice_dialog(ui::IDOK, 30, nullptr);
            window_console_post_close(30);
            direct("R X");
            std::fprintf(stderr, "the job %s\n", halted_ ? "ended" : "goes on");
            std::exit(halted_ ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "the job ended");
}

// Window #1 shows on the display the program's maker answers, asked on the
// job's thread with offscreen allowed only where QT_QPA_PLATFORM names it.
// Without one the console stays on the terminal with the output that
// waited for the window; a display that was there but could not be used
// is named after it.
struct MakerAnswer {
    std::string why;
    int calls = 0;
    bool offscreen_ok = false;
};
MakerAnswer maker_answer;

std::unique_ptr<window_display> no_display(bool offscreen_ok, std::string* why) {
    ++maker_answer.calls;
    maker_answer.offscreen_ok = offscreen_ok;
    if (why != nullptr) *why = maker_answer.why;
    return nullptr;
}

TEST(WindowConsoleDisplay, WithoutTheProgramsDisplayTheConsoleStaysOnTheTerminal) {
    struct Case {
        const char* platform;
        const char* why;
        bool offscreen_ok;
        const char* shown;
    } cases[] = {
        {"offscreen", "", true, "before\n"},
        {"xcb", "", false, "before\n"},
        {"offscreen", "libzvkqt.so: no such file", true, "before\nzvk: no window (libzvkqt.so: no such file)\n"},
    };
    const bool saved_complete = startup_complete;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.platform) + " " + c.why);
        setenv("QT_QPA_PLATFORM", c.platform, 1);
        maker_answer = MakerAnswer{c.why};
        startup_complete = false;
        testing::internal::CaptureStdout();
        window_console_begin(no_display);
        // Output before the window is made waits for it.
        console_write("before\n", 7);
        EXPECT_EQ(maker_answer.calls, 0) << "nothing of the display before the window is due";
        startup_complete = true;
        EXPECT_FALSE(window_console_here());
        EXPECT_EQ(window_console_ui(), nullptr);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.shown);
        EXPECT_EQ(maker_answer.calls, 1);
        EXPECT_EQ(maker_answer.offscreen_ok, c.offscreen_ok);
        window_console_end_for_test();
    }
    startup_complete = saved_complete;
}

}  // namespace
}  // namespace zvk::test
