// The application's window side on the toolkit's display-free platform:
// the hidden main frame, its timer driving the periodic engine work in
// real time, and the close request asked through a real modal dialog that
// a scripted user answers.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "base/errors.h"
#include "platform/ui/qt/qt_backend.h"
#include "platform/ui/qt/qt_choice_dialog.h"
#include "platform/ui/ui.h"
#include "shell/app.h"
#include "shell/main_frame.h"

namespace zvk {
namespace {

int periodic_calls = 0;

class AppFrameQt : public ::testing::Test {
  protected:
    void SetUp() override {
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        backend_ = ui::QtBackend::connect(true);
        if (!backend_) GTEST_SKIP() << "no toolkit platform";
        ui_ = std::make_unique<ui::Ui>(*backend_);
        AppEngine e;
        e.periodic = [] { ++periodic_calls; };
        e.gui_break = [] { err_raise(err::BKERR_6_2); };
        e.interrupt = [] { err_raise(err::INRPT_6_0); };
        app_.SetEngine(e);
        periodic_calls = 0;
        ASSERT_TRUE(app_.InitInstance(*ui_, [](const ui::ChoiceDialog& d) { return ui::qt_run_choice_dialog(d); }));
    }
    void TearDown() override {
        app_.DetachWindowLayer();
        ui_.reset();
        backend_.reset();
    }
    // One pass of the close request with the scripted user's answer; the
    // error it raised, or "none".
    std::string close_with(std::uint32_t answer, std::string* seen = nullptr, const std::string& png = {}) {
        ui::qt_answer_next_choice_dialog(answer, 50, seen, png);
        ui_->post_message(app_.MainWindow(), ui::WM_CLOSE, 0, 0);
        try {
            app_.PumpRound(no_wait_, false);
        } catch (const MError& e) {
            return e.is(err::BKERR_6_2) ? "halt" : e.is(err::INRPT_6_0) ? "interrupt" : "other";
        }
        return "none";
    }

    std::unique_ptr<ui::QtBackend> backend_;
    std::unique_ptr<ui::Ui> ui_;
    CMApp app_;
    const std::atomic<int> no_wait_{0};
};

TEST_F(AppFrameQt, TheHiddenMainFramesTimerRunsThePeriodicWorkWhileTheEngineWaits) {
    ASSERT_NE(app_.MainWindow(), ui::kNoWindow);
    EXPECT_FALSE(ui_->is_window_visible(app_.MainWindow())) << "the user never sees the main frame";
    int scans = 0;
    app_.Hooks().scan_timers = [&] { ++scans; };
    // Each tick of the frame's timer ends the wait (as a wake-up through
    // the pipe would); the periodic work comes once more than a second has
    // gone by.  The bound only keeps a fault from hanging the test.
    app_.SetExternalWakeCheck([] { return true; });
    for (int round = 0; round < 200 && periodic_calls == 0; ++round) app_.PumpRound(app_.BeginWait(), false);
    EXPECT_EQ(periodic_calls, 1);
    // About ten ticks make the second; a starved machine can merge some
    // (the toolkit does not catch up missed ticks), so only several are
    // required.
    EXPECT_GE(scans, 3) << "a scan on every tick";
}

TEST_F(AppFrameQt, TheCloseRequestIsARealDialogWhoseChoiceIsCarriedOut) {
    std::string seen;
    const char* png = std::getenv("ZVK_CLOSE_DIALOG_PNG");
    EXPECT_EQ(close_with(kCloseResume, &seen, png ? png : ""), "none");
    for (const char* text : {"zvk\n", "This application has been asked to close.\n",
                             "Press Resume to ignore the close request and continue the application.\n",
                             "&Close\n", "&Resume\n", "&Interrupt\n"})
        EXPECT_NE(seen.find(text), std::string::npos) << text << " in:\n" << seen;
    EXPECT_EQ(close_with(ui::IDCANCEL), "none") << "Escape resumes";
    bool ended = false;
    app_.Hooks().end_idle_estart = [&] { return ended = true; };
    EXPECT_EQ(close_with(kCloseInterrupt), "none");
    EXPECT_TRUE(ended) << "an idle ESTART level takes the interrupt";
    app_.Hooks().end_idle_estart = {};
    EXPECT_EQ(close_with(kCloseInterrupt), "interrupt");
    EXPECT_EQ(close_with(ui::IDOK), "halt");
    EXPECT_TRUE(ui_->is_window(app_.MainWindow()));
}

}  // namespace
}  // namespace zvk
