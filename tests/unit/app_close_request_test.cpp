// The close request of the desktop while M runs with terminal window #1 on
// the toolkit's display-free platform: the program's hidden main frame gets
// WM_CLOSE, the next pump pass asks the user in a real dialog (answered
// here by a scripted user), and the choice reaches the running M code.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "devices/driver.h"
#include "job_fixture.h"
#include "platform/gui_bridge.h"
#include "platform/ui/qt/qt_choice_dialog.h"
#include "platform/ui/ui.h"
#include "programs/zvkgui/toolkit_display.h"
#include "shell/app.h"
#include "shell/bridge.h"
#include "shell/main_frame.h"
#include "shell/window_console.h"

namespace zvk::test {
namespace {

class AppCloseRequest : public JobFixture {
  protected:
    void SetUp() override {
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        JobFixture::SetUp();
        saved_bridge_ = gui_bridge_install(shell_bridge());
        ASSERT_TRUE(window_console_open_for_test(make_toolkit_display));
        console_ = reinterpret_cast<term_rec*>(dev_get(1));
        saved_state_ = console_->state;
        console_->state &= ~uint32_t(kTermPlain);
        ASSERT_NE(CMApp::Get().MainWindow(), ui::kNoWindow);
    }
    void TearDown() override {
        console_->state = saved_state_;
        window_console_end_for_test();
        gui_bridge_install(saved_bridge_);
        JobFixture::TearDown();
    }
    // The desktop asks the program to close; the user answers `choice`.
    void close_request(std::uint32_t choice) {
        seen_.clear();
        ui::qt_answer_next_choice_dialog(choice, 30, &seen_);
        CMApp& app = CMApp::Get();
        app.WindowLayer()->post_message(app.MainWindow(), ui::WM_CLOSE, 0, 0);
    }

    GuiBridge saved_bridge_{};
    term_rec* console_ = nullptr;
    uint32_t saved_state_ = 0;
    std::string seen_;
};

TEST_F(AppCloseRequest, ResumeLetsAComputationGoOnUnchanged) {
    close_request(kCloseResume);
    direct("S X=0 F I=1:1:200000 S X=X+1");
    EXPECT_NE(seen_.find("This application has been asked to close."), std::string::npos)
        << "the dialog was shown while M computed:\n" << seen_;
    EXPECT_EQ(ze(), "");
    direct("W:X=200000 \"went on\"");
    EXPECT_NE(window_console_screen_text().find("went on"), std::string::npos) << window_console_screen_text();
    EXPECT_FALSE(halted_);
}

TEST_F(AppCloseRequest, InterruptGivesTheJobTheInterruptErrorEvenInAHang) {
    close_request(kCloseInterrupt);
    direct("H 30");
    EXPECT_FALSE(seen_.empty());
    EXPECT_EQ(ze().substr(0, 7), "<INRPT>") << ze();
    EXPECT_FALSE(halted_);
}

TEST_F(AppCloseRequest, CloseHaltsTheJob) {
    close_request(ui::IDOK);
    direct("H 30");
    EXPECT_FALSE(seen_.empty());
    EXPECT_TRUE(halted_) << ze();
}

}  // namespace
}  // namespace zvk::test
