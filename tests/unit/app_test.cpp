// The application object on the headless window layer and its virtual
// clock: the wake-up state machine as a wait sees it, the timed wait, the
// pump's order (the close request first, the session's end, the idle kick,
// the yield inside an event callback), the main frame's timer, the close
// request's choices, the exit road and the run, and the document templates.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "base/errors.h"
#include "platform/ui/headless/headless_backend.h"
#include "platform/ui/menus.h"
#include "platform/ui/ui.h"
#include "platform/ui_alert.h"
#include "shell/app.h"
#include "shell/doc_template.h"
#include "shell/main_frame.h"

namespace zvk {
namespace {

// What the fake engine saw.  Its raises are the engine's M errors, which
// unwind through the pump to the job.
bool is_error(const MError& e, err which) { return e.is(which); }
// Kept at namespace scope because the engine callbacks below capture nothing. SetUp replaces it
// with a fresh value, so counts do not carry over from one test to the next.
struct Seen {
    int periodic = 0;
    int flushes = 0;
    int mains = 0;
    std::vector<std::string> alerts;
} seen;
// The application object that captureless callbacks and engine bodies act on. A test that runs
// another CMApp must point this at it first and set it back afterwards.
CMApp* current = nullptr;
// What the fake engine's main runs, or null for a main that returns at once. An exception thrown
// by the body leaves through main into CMApp::Run.
void (*engine_body)() = nullptr;

AppEngine fake_engine() {
    AppEngine e;
    e.main = [](void*, void* main_window) {
        ++seen.mains;
        // Checked on each run, including those of application objects on which the test has not
        // called InitInstance.
        EXPECT_NE(main_window, nullptr);
        if (engine_body) engine_body();
    };
    e.exit_flush = [] { ++seen.flushes; };
    e.periodic = [] { ++seen.periodic; };
    e.gui_break = [] { err_raise(err::BKERR_6_2); };
    e.interrupt = [] { err_raise(err::INRPT_6_0); };
    return e;
}

class AppTest : public ::testing::Test {
  protected:
    void SetUp() override {
        seen = Seen{};
        engine_body = nullptr;
        app_.SetEngine(fake_engine());
        current = &app_;
        // The close dialog is answered by script_, so a test queues its answer before the pump
        // pass that asks.
        ASSERT_TRUE(app_.InitInstance(ui_, [this](const ui::ChoiceDialog& d) { return script_.ask(d); }));
        // Alerts are collected as "caption|text" instead of being shown. The handler is
        // process-wide state, so the previous one is kept for TearDown to put back.
        saved_alert_ = ui_set_alert_handler([](const char* text, const char* caption) {
            seen.alerts.push_back(std::string(caption) + "|" + text);
        });
        // The frame's timer starts from the message its creation posted.
        pump_once();
    }
    void TearDown() override {
        ui_set_alert_handler(saved_alert_);
        // Detached while ui_ and backend_ still exist; the frame and its timer belong to that
        // window layer.
        app_.DetachWindowLayer();
        current = nullptr;
    }
    // The flag passed is a constant 0, which is how a finished wait looks, so the pass deals with
    // what is there and does not block. Tests of real waits pass the flag from BeginWait instead.
    void pump_once(bool light = false) { app_.PumpRound(no_wait_, light); }
    ui::Hwnd main() const { return app_.MainWindow(); }
    // A window that logs the messages it is given.
    ui::Hwnd logging_window() {
        ui::CreateParams p;
        p.rect = ui::Rect{0, 0, 100, 100};
        p.style = ui::WS_VISIBLE;
        p.proc = [this](ui::Hwnd h, std::uint32_t m, ui::WParam w, ui::LParam l) {
            // Recorded when the procedure runs, so a message that is posted but still queued is
            // not in log_. Tests use this to tell dispatched from waiting.
            log_.push_back(m);
            return ui_.def_window_proc(h, m, w, l);
        };
        return ui_.create_window(p);
    }
    bool logged(std::uint32_t m) const {
        for (std::uint32_t x : log_)
            if (x == m) return true;
        return false;
    }
    // ExitApp ends the run by the exit exception; EndApp, the job's normal
    // end, closes alike and returns.
    void check_exit_road(bool by_exception) {
        bool windows_gone = false;
        app_.Hooks().destroy_windows = [&] { windows_gone = true; };
        // Kept from before the exit, so that the check below is about the frame that existed while
        // the application ran.
        const ui::Hwnd frame = main();
        if (by_exception) {
            // Caught by hand instead of with EXPECT_THROW because the code that the exception
            // carries is checked too.
            try {
                app_.ExitApp(3);
                ADD_FAILURE() << "ExitApp returned";
            } catch (const CZVKExitException& e) {
                EXPECT_EQ(e.code, 3);
            }
        } else {
            app_.EndApp(3);
        }
        // No answer was queued in script_ either; the close that belongs to the exit must not go
        // through the dialog that WM_CLOSE brings up.
        EXPECT_TRUE(script_.asked().empty()) << "the exit's own close asks nothing";
        EXPECT_TRUE(windows_gone);
        EXPECT_FALSE(ui_.is_window(frame));
        EXPECT_TRUE(app_.ExitFlag());
        EXPECT_EQ(app_.ExitCode(), 3);
        // Every later pass ends the run again.
        EXPECT_THROW(pump_once(), CZVKExitException);
    }

    // What the windows and the dialog use outlives the window layer.
    ui::ChoiceScript script_;
    std::vector<std::uint32_t> log_;
    ui::HeadlessBackend backend_;
    ui::Ui ui_{backend_};
    CMApp app_;
    const std::atomic<int> no_wait_{0};
    ui_alert_fn saved_alert_ = nullptr;
};

// ---- wake-ups as a wait sees them ---------------------------------------------------

TEST_F(AppTest, AWakeUpBeforeTheWaitEndsItWithoutBlockingAndIsKeptOnlyOnce) {
    // The only other end of a wait here: the engine's periodic work, about
    // once a second, wakes it.
    app_.SetEngine([] {
        // The standard fake engine's periodic work only counts. This one also wakes the
        // application, without which a wait with no earlier wake-up would have nothing to end it.
        AppEngine e = fake_engine();
        e.periodic = [] {
            ++seen.periodic;
            current->Wake();
        };
        return e;
    }());
    struct Case {
        int wakes_before;
        bool blocks;
    } cases[] = {{0, true}, {1, false}, {2, false}};
    for (const Case& c : cases) {
        // Two wake-ups in a row must leave the same state as one. If they were counted, the second
        // wait below would return at once in the last case.
        for (int i = 0; i < c.wakes_before; ++i) app_.Wake();
        const std::uint32_t start = ui_.tick_count();
        app_.PumpRound(app_.BeginWait(), false);
        const std::uint32_t spent = ui_.tick_count() - start;
        // The clock is virtual and stands still unless the wait blocks, so zero elapsed ticks
        // means that an earlier wake-up was consumed without blocking.
        EXPECT_EQ(spent > 0, c.blocks) << c.wakes_before << " wake-ups first; spent " << spent;
        EXPECT_EQ(app_.WakeStateForTest().wait_flag(), 0);
        // Whatever came before, nothing is left for the next wait: it blocks
        // until its own wake-up.
        const std::uint32_t again = ui_.tick_count();
        app_.PumpRound(app_.BeginWait(), false);
        // The periodic work comes once more than a second has passed since its last run, and that
        // run ended the previous blocking wait, so a full period has to go by here.
        EXPECT_GT(ui_.tick_count() - again, 1000u) << c.wakes_before << " wake-ups first";
    }
}

TEST_F(AppTest, WakeFromAnotherThreadEndsAWait) {
    std::thread waker([this] {
        // The wait is armed by the time the other thread looks.
        while (app_.WakeStateForTest().wait_flag() == 0) std::this_thread::yield();
        app_.Wake();
    });
    // Arming and pumping are separate steps. The other thread may call Wake between them, and the
    // pump must then see the flag already cleared instead of blocking on a wake-up that has gone
    // by.
    const std::atomic<int>& flag = app_.BeginWait();
    app_.PumpRound(flag, false);
    // Joined before the flag is read and before the thread object is destroyed; destroying a
    // std::thread that is still joinable terminates the process.
    waker.join();
    EXPECT_EQ(flag.load(), 0);
}

// ---- the timed wait on the virtual clock -----------------------------------------------

TEST_F(AppTest, TimedWaitCountsWholeSecondsAndEndsOnTheStopWordOrAnIoWakeUp) {
    // The wait watches this word through the pointer it is given. It is cleared before each case,
    // since a value left by the case before would end the next wait early.
    static volatile int stop = 0;
    // Interrupted waits return the seconds left, counting just the whole ones that passed: 1.5 s
    // into 3 s, one second has been counted and 2 remain. The bounds differ by event: the stop
    // word may take until the 2 s mark to be noticed, while a device's wake-up has to end the wait
    // within 100 ms.
    struct Case {
        const char* what;
        int seconds;
        int event_at_tick;  // main-frame tick at which the event comes; 0 none
        bool io_wake;       // the event: a device thread's wake-up (else the stop word)
        int left;
        std::uint32_t min_ms, max_ms;
    } cases[] = {
        {"no time at all", 0, 0, false, 0, 0, 0},
        {"three seconds in full", 3, 0, false, 0, 3000, 3100},
        {"the stop word after 1.5 s", 3, 15, false, 2, 1500, 2000},
        {"a device's wake-up after 1.5 s", 3, 15, true, 2, 1500, 1600},
    };
    for (const Case& c : cases) {
        stop = 0;
        int ticks = 0;
        app_.SetExternalWakeCheck([&] {
            // Runs on the main frame's ticks, which come every 100 ms, so tick 15 is 1.5 s.
            // Counting starts at 1, so an event_at_tick of 0 matches no tick and the wait runs its
            // full time.
            if (++ticks != c.event_at_tick) return false;
            if (c.io_wake) {
                app_.WakeFromIo();
                // Returning false leaves WakeFromIo as the sole cause of the wait's end; true
                // would wake the engine by the other route and hide a failure of this one.
                return false;
            }
            stop = 1;  // an interrupt: its request wakes the engine
            return true;
        });
        const std::uint32_t start = ui_.tick_count();
        EXPECT_EQ(app_.WaitWithTimer(c.seconds, &stop), c.left) << c.what;
        const std::uint32_t spent = ui_.tick_count() - start;
        EXPECT_GE(spent, c.min_ms) << c.what;
        EXPECT_LE(spent, c.max_ms) << c.what;
        EXPECT_FALSE(app_.TimedWaitFlag()) << c.what;
        // The one-second timer is gone: only the main frame's remains.
        EXPECT_LE(ui_.next_timer_due(), std::int32_t(kMainTimerMs)) << c.what;
    }
    stop = 0;
}

// ---- the pump's order -------------------------------------------------------------------

TEST_F(AppTest, TheCloseRequestIsServedBeforeAnythingQueuedAhead) {
    const ui::Hwnd w = logging_window();
    // Queued ahead of WM_CLOSE on purpose: a pump that took messages strictly in order would log
    // this one in the first pass.
    ui_.post_message(w, ui::WM_USER + 7, 0, 0);
    ui_.post_message(main(), ui::WM_CLOSE, 0, 0);
    script_.answer(kCloseResume);
    pump_once();
    ASSERT_EQ(script_.asked().size(), 1u) << "the close request was asked first";
    EXPECT_FALSE(logged(ui::WM_USER + 7)) << "the message ahead waits for the next pass";
    pump_once();
    EXPECT_TRUE(logged(ui::WM_USER + 7));
    EXPECT_TRUE(ui_.is_window(main())) << "Resume leaves the program running";
}

TEST_F(AppTest, TheSessionsEndEndsTheJobAndTheIdleKickIsNeverDispatched) {
    const ui::Hwnd w = logging_window();
    // The kick is posted first, so one pass must both discard it and go on to dispatch the message
    // behind it.
    ui_.post_message(w, ui::kIdleKickMessage, 0, 0);
    ui_.post_message(w, ui::WM_USER + 1, 0, 0);
    pump_once();
    EXPECT_FALSE(logged(ui::kIdleKickMessage));
    EXPECT_TRUE(logged(ui::WM_USER + 1));
    ui::Msg m;
    // Distinguishes a kick that was removed and dropped from one skipped and left in the queue.
    // PM_NOREMOVE keeps the look itself from changing the answer.
    EXPECT_FALSE(ui_.peek_message(m, w, ui::kIdleKickMessage, ui::kIdleKickMessage, ui::PM_NOREMOVE))
        << "taken from the queue all the same";

    ui_.post_message(w, ui::WM_QUERYENDSESSION, 0, 0);
    EXPECT_THROW(pump_once(), MError);
    EXPECT_FALSE(logged(ui::WM_QUERYENDSESSION)) << "reported as the quit condition, not dispatched";
}

TEST_F(AppTest, InsideAnEventCallbackTheYieldOnlyRepaintsAndRunsThePeriodicWork) {
    bool estart = true;
    app_.Hooks().estart_active = [&] { return estart; };
    const ui::Hwnd w = logging_window();
    // Lets the new window's first messages through before the log is cleared, so that the WM_PAINT
    // checked below comes from the invalidation.
    pump_once();
    log_.clear();
    ui_.invalidate_rect(w, nullptr, false);
    ui_.post_message(w, ui::WM_LBUTTONDOWN, 0, 0);
    // Moves the virtual clock past one second, making the periodic work due exactly once in the
    // yield that follows.
    backend_.advance(1500);
    pump_once(true);
    EXPECT_TRUE(logged(ui::WM_PAINT));
    EXPECT_FALSE(logged(ui::WM_LBUTTONDOWN)) << "the click waits for the callback's end";
    EXPECT_EQ(seen.periodic, 1);
    estart = false;
    // The same light yield now takes the click. So it is the active event callback, as told by
    // estart_active, that holds input back, and not the light argument by itself.
    pump_once(true);
    EXPECT_TRUE(logged(ui::WM_LBUTTONDOWN));
}

// ---- the main frame -----------------------------------------------------------------------

TEST_F(AppTest, TheMainFrameIsAHiddenToolWindowWhoseTimerDrivesThePeriodicWork) {
    ASSERT_NE(main(), ui::kNoWindow);
    EXPECT_FALSE(ui_.is_window_visible(main()));
    EXPECT_NE(ui_.get_ex_style(main()) & ui::WS_EX_TOOLWINDOW, 0u);
    EXPECT_EQ(app_.MainFrame()->TimerId(), kMainTimerId);
    int scans = 0;
    app_.Hooks().scan_timers = [&] { ++scans; };
    // 3.5 virtual seconds of ticks: a scan every tick, the periodic work
    // once a second at most.
    const std::uint32_t end = ui_.tick_count() + 3500;
    // The signed difference keeps the comparison right even if the 32-bit tick count wraps between
    // the start and the end.
    while (std::int32_t(end - ui_.tick_count()) > 0) {
        ui::Msg m;
        // With nothing else queued, the blocking call is what carries the virtual clock to the
        // next timer tick, and so what brings the loop to its end.
        ASSERT_EQ(ui_.get_message(m, ui::kNoWindow, 0, 0), 1);
        app_.DispatchMessage(m);
    }
    // Ticks every 100 ms make 35 in 3.5 s; one is allowed to fall outside the loop's edges. The
    // periodic work has an exact count, because a fourth run would need more than 4 s.
    EXPECT_GE(scans, 34);
    EXPECT_EQ(seen.periodic, 3);
    // Another timer's tick delivered to the frame scans nothing; a stopped
    // timer ticks no more.
    const int before = scans;
    // Sent with an id that is not kMainTimerId: the frame must check the id and not take each
    // WM_TIMER as its own.
    ui_.send_message(main(), ui::WM_TIMER, 5, 0);
    EXPECT_EQ(scans, before);
    app_.EnableMainFrameTimer(false);
    EXPECT_EQ(app_.MainFrame()->TimerId(), 0u);
    // With the frame's timer stopped no timer is left at all, which also shows that nothing else
    // in the application keeps one running.
    EXPECT_EQ(ui_.next_timer_due(), -1);
    app_.EnableMainFrameTimer(true);
    EXPECT_EQ(app_.MainFrame()->TimerId(), kMainTimerId);
}

TEST_F(AppTest, TheCloseRequestCarriesOutTheUsersChoice) {
    struct Case {
        const char* what;
        std::uint32_t answer;
        bool idle_estart;
        const char* outcome;  // "none", "estart", "interrupt", "halt"
    } cases[] = {
        {"Resume", kCloseResume, false, "none"},
        {"Escape", ui::IDCANCEL, false, "none"},
        {"Interrupt with an idle ESTART", kCloseInterrupt, true, "estart"},
        {"Interrupt while M computes", kCloseInterrupt, false, "interrupt"},
        {"Close", ui::IDOK, false, "halt"},
    };
    for (const Case& c : cases) {
        // Clears the questions and answers of the previous case, so that asked() holds this case's
        // dialog alone.
        script_.clear();
        script_.answer(c.answer);
        bool ended_level = false;
        // The hook's result decides what Interrupt does. True means that an idle ESTART level took
        // it, so no error is raised; false sends the request on to the engine's interrupt, which
        // raises INRPT_6_0.
        app_.Hooks().end_idle_estart = [&] {
            ended_level = c.idle_estart;
            return c.idle_estart;
        };
        ui_.post_message(main(), ui::WM_CLOSE, 0, 0);
        std::string outcome = "none";
        try {
            pump_once();
        } catch (const MError& e) {
            // The engine's two callbacks raise different errors, and these tell which one the
            // choice reached: gui_break for Close, interrupt for Interrupt.
            outcome = is_error(e, err::INRPT_6_0) ? "interrupt" : is_error(e, err::BKERR_6_2) ? "halt" : "other";
        }
        if (ended_level) outcome = "estart";
        EXPECT_EQ(outcome, c.outcome) << c.what;
        ASSERT_EQ(script_.asked().size(), 1u) << c.what;
        const ui::ChoiceDialog& d = script_.asked()[0];
        EXPECT_EQ(d.paragraphs.front(), "This application has been asked to close.");
        ASSERT_EQ(d.buttons.size(), 3u);
        EXPECT_EQ(d.buttons[0].label, "&Close");
        EXPECT_TRUE(d.buttons[0].is_default);
        // The text names only what the user sees: every "press X" is one
        // of the dialog's own buttons, and no other program is named.
        for (const std::string& text : d.paragraphs) {
            // Searching for "ress " finds both "Press" and "press". The word after it, up to the
            // next space, is the button named: "Press Resume to ignore" gives "Resume", which must
            // match the label "&Resume".
            for (std::size_t at = text.find("ress "); at != std::string::npos;
                 at = text.find("ress ", at + 1)) {
                const std::size_t from = at + 5;
                const std::string named = text.substr(from, text.find(' ', from) - from);
                bool shown = false;
                for (const auto& b : d.buttons) shown = shown || b.label == "&" + named;
                EXPECT_TRUE(shown) << "\"" << named << "\" is no button of the dialog: " << text;
            }
            EXPECT_EQ(text.find("Task Manager"), std::string::npos) << text;
        }
        EXPECT_TRUE(ui_.is_window(main())) << c.what << ": the frame stays until the job's halt";
        EXPECT_FALSE(app_.ExitFlag()) << c.what;
    }
}

TEST_F(AppTest, TheExitRoadClosesWithoutAskingAndEndsTheRunWithItsCode) { check_exit_road(true); }

TEST_F(AppTest, TheJobsEndClosesAsTheExitRoadDoesAndReturns) { check_exit_road(false); }

TEST_F(AppTest, TheRunEndsByTheExitExceptionReportsAnyOtherAndFlushesEitherWay) {
    struct Case {
        const char* what;
        // A plain function pointer, so the bodies cannot capture the loop's application object and
        // reach it through current.
        void (*body)();
        int code;
        const char* alert;
    } cases[] = {
        {"HALT", [] { current->ExitApp(0); }, 0, ""},
        // The job's normal end returns from the engine's main.
        {"the job's end", [] { current->EndApp(5); }, 5, ""},
        {"a start-up failure", [] { current->ExitApp(1); }, 1, ""},
        // Not the 0 of a normal end: the run failed.
        {"a stray exception", [] { throw std::runtime_error("boom"); }, 1,
         "Exception During Processing|Unhandled Exception ( std::runtime_error ) terminating application."},
    };
    for (const Case& c : cases) {
        // A new object for each case, because the exit flag stays set after an exit and would end
        // the next run before its engine body mattered.
        CMApp app;
        current = &app;
        app.SetEngine(fake_engine());
        seen = Seen{};
        engine_body = c.body;
        EXPECT_EQ(app.Run(), c.code) << c.what;
        EXPECT_EQ(seen.mains, 1) << c.what;
        // One flush however main ended: by the exit exception, by returning after EndApp, or by an
        // exception the run had to report.
        EXPECT_EQ(seen.flushes, 1) << c.what;
        // No alert compares as the empty string. For the stray exception the expected text names
        // the exception's type and not its message, "boom".
        EXPECT_EQ(seen.alerts.empty() ? std::string() : seen.alerts[0], c.alert) << c.what;
    }
    // The object that current points to ended with the loop's last pass.
    current = &app_;
}

TEST_F(AppTest, AQuitQueuedBeforeTheRunSkipsTheEngine) {
    // Posted before Run, so the quit is found ahead of the engine's main. The run still flushes
    // and gives the quit's own code.
    ui_.post_quit_message(0);
    EXPECT_EQ(app_.Run(), 0);
    EXPECT_EQ(seen.mains, 0);
    EXPECT_EQ(seen.flushes, 1);
}

TEST_F(AppTest, AnExceptionInAWindowProcedureSetsTheExitFlagAndHaltsTheJob) {
    ui::CreateParams p;
    p.proc = [this](ui::Hwnd h, std::uint32_t m, ui::WParam w, ui::LParam l) -> ui::LResult {
        if (m == ui::WM_COMMAND) throw std::runtime_error("menu command failed");
        return ui_.def_window_proc(h, m, w, l);
    };
    const ui::Hwnd w = ui_.create_window(p);
    ASSERT_NE(w, ui::kNoWindow);
    // Posted and not sent, so that the procedure throws inside the pump's dispatch, where the
    // exception is handled, and not straight into this test.
    ui_.post_message(w, ui::WM_COMMAND, 1, 0);
    try {
        pump_once();
        ADD_FAILURE() << "the job was not halted";
    } catch (const MError& e) {
        // The runtime_error does not come out of the pump itself. It is reported as an alert and
        // turned into the engine's halt error, so the job unwinds as it does after the Close
        // choice.
        EXPECT_TRUE(is_error(e, err::BKERR_6_2));
    }
    EXPECT_TRUE(app_.ExitFlag());
    ASSERT_EQ(seen.alerts.size(), 1u);
    EXPECT_NE(seen.alerts[0].find("menu command failed"), std::string::npos) << seen.alerts[0];
    EXPECT_THROW(pump_once(), CZVKExitException) << "the next pass ends the run";
}

TEST_F(AppTest, TheTransportWaitServesOnlyItsWindowAndTheCloseRequestUntilWoken) {
    bool estart = false;
    app_.Hooks().estart_active = [&] { return estart; };
    const ui::Hwnd other = logging_window();
    ui::CreateParams p;
    int served = 0;
    p.proc = [&](ui::Hwnd h, std::uint32_t m, ui::WParam w, ui::LParam l) -> ui::LResult {
        // The first message is served without ending the wait; the wake-up comes with the second,
        // so served == 2 shows that the wait pumped its window more than once.
        if (m == ui::WM_USER + 2 && ++served == 2) app_.WakeEventWait();  // the transport's reply
        return ui_.def_window_proc(h, m, w, l);
    };
    const ui::Hwnd transport = ui_.create_window(p);
    // Queued before the transport's messages, so the wait has to pass over it and not merely end
    // before reaching it.
    ui_.post_message(other, ui::WM_USER + 9, 0, 0);
    ui_.post_message(transport, ui::WM_USER + 2, 0, 0);
    ui_.post_message(transport, ui::WM_USER + 2, 0, 0);
    // An active event callback is what limits the wait to its own window. The socket wait test
    // shows that other windows are served when none is active.
    estart = true;
    app_.TransportWait(transport);
    EXPECT_EQ(served, 2);
    EXPECT_FALSE(logged(ui::WM_USER + 9)) << "no other window's message reaches M code meanwhile";
    EXPECT_FALSE(app_.TransportWaitFlag());

    // The end of the session while it waits: passed on to the main loop,
    // and the job gets the interrupt.
    ui_.post_message(transport, ui::WM_QUERYENDSESSION, 0, 0);
    try {
        app_.TransportWait(transport);
        ADD_FAILURE() << "no interrupt";
    } catch (const MError& e) {
        EXPECT_TRUE(is_error(e, err::INRPT_6_0));
    }
    ui::Msg m;
    // The message was posted to the transport's window and is now found on the main frame's. The
    // wait ended by an error, so the main loop still has to see the session's end.
    EXPECT_TRUE(ui_.peek_message(m, main(), ui::WM_QUERYENDSESSION, ui::WM_QUERYENDSESSION, ui::PM_NOREMOVE));
    // The window's procedure refers to the local variable served, so the window must be gone
    // before this function returns.
    ui_.destroy_window(transport);
}

// ---- focus, pending action, popup requests -------------------------------------------------

TEST_F(AppTest, TheTransportsSocketWaitPumpsAndEndsOnReadinessTimeOrAWakeUp) {
    bool estart = false;
    app_.Hooks().estart_active = [&] { return estart; };
    const ui::Hwnd other = logging_window();
    // The message to the other window shows how far the wait pumps: it is served in each case but
    // the one inside an event callback. The cases also cover the three ways a wait ends.
    struct Case {
        const char* what;
        bool estart;
        int ready_after;  // looks at the socket before it is ready; -1 never
        bool wake;        // a wake-up from the first look at the socket on
        bool other_served;
    } cases[] = {
        {"ready outside an event callback", false, 2, false, true},
        {"ready inside an event callback", true, 2, false, false},
        {"time up", false, -1, false, true},
        {"woken outside an event callback", false, -1, true, true},
    };
    for (const Case& c : cases) {
        log_.clear();
        estart = c.estart;
        ui_.post_message(other, ui::WM_USER + 9, 0, 0);
        int looks = 0;
        auto ready = [&](int) {
            if (c.wake) app_.Wake();
            // With ready_after 2 the first two looks answer no and the third yes, so looks ends at
            // 3. With -1 the test stops at its left side, nothing is counted and the socket is not
            // ready at any look.
            return c.ready_after >= 0 && ++looks > c.ready_after;
        };
        app_.TransportWait(ui::kNoWindow, ready, 60);
        EXPECT_EQ(logged(ui::WM_USER + 9), c.other_served) << c.what;
        EXPECT_FALSE(app_.TransportWaitFlag()) << c.what;
        // The socket wait must disarm itself however it ended. A flag left set would look like a
        // wait still in progress to the next wake-up.
        EXPECT_EQ(app_.WakeStateForTest().wait_flag(), 0) << c.what << ": no wait is left armed";
        if (c.ready_after >= 0) EXPECT_EQ(looks, c.ready_after + 1) << c.what;
        // Gives a message that the wait left queued an ordinary pass before the next case clears
        // the log.
        pump_once();
    }
}

TEST_F(AppTest, TheProgramsIconGoesOnEveryFrame) {
    const ui::SharedImage& icon = backend_.application_icon();
    ASSERT_NE(icon, nullptr) << "set as the window side starts";
    // The program's icon resource, decoded at the icon size: opaque in the
    // middle, its corners left clear.
    EXPECT_EQ(icon->width, 32);
    EXPECT_EQ(icon->height, 32);
    // The top byte of a pixel is its alpha: 0xFF is opaque and 0 is fully clear.
    EXPECT_EQ(icon->at(16, 16) >> 24, 0xFFu);
    EXPECT_EQ(icon->at(0, 0) >> 24, 0u);
}

TEST_F(AppTest, ThePrincipalDisplayIsMadeAtStartUpOrAsTheWindowLayerAttaches) {
    int made = 0;
    // The hook fills in the display's name and returns the creation's status, 0 for success. The
    // count shows when it is called, which the status alone would not.
    app_.Hooks().create_display = [&](std::string& name) {
        ++made;
        name = "300";
        return 0;
    };
    EXPECT_EQ(app_.PrincipalDisplayStatus(), -3) << "nothing made before start-up";
    // Without a window layer to come it is made at once.
    EXPECT_TRUE(app_.StartPrincipalDisplay(false));
    EXPECT_EQ(made, 1);
    EXPECT_EQ(app_.PrincipalDisplayStatus(), 0);
    EXPECT_EQ(app_.PrincipalDisplayName(), "300");

    // With the window layer still to come, its attaching makes it.
    CMApp later;
    later.SetEngine(fake_engine());
    later.Hooks().create_display = [&](std::string& name) {
        ++made;
        name = "300";
        return 7;  // the model refused it
    };
    // True here means that the creation is arranged, not done: made stays at 1 and
    // PrincipalDisplayDue holds until InitInstance.
    EXPECT_TRUE(later.StartPrincipalDisplay(true));
    EXPECT_TRUE(later.PrincipalDisplayDue());
    EXPECT_EQ(made, 1);
    ui::HeadlessBackend backend;
    ui::Ui ui{backend};
    // Succeeds although the display's creation returns 7, so a refused display does not stop the
    // window layer from attaching. The close question can be left empty because no close request
    // is made on this object.
    ASSERT_TRUE(later.InitInstance(ui, {}));
    EXPECT_EQ(made, 2);
    EXPECT_FALSE(later.PrincipalDisplayDue());
    EXPECT_EQ(later.PrincipalDisplayStatus(), 7) << "the creation's status is kept";
    // Needed before the block ends: backend and ui were declared after later and so are destroyed
    // before it.
    later.DetachWindowLayer();

    // No model to make it in: nothing is made and the start-up says so.
    CMApp bare;
    EXPECT_FALSE(bare.StartPrincipalDisplay(false));
    EXPECT_EQ(bare.PrincipalDisplayStatus(), -3);
}

TEST_F(AppTest, FocusPairForcedFocusEventsAndThePendingAction) {
    std::vector<std::uint32_t> told;
    app_.Hooks().focus_changed = [&](std::uint32_t win, std::uint32_t) { told.push_back(win); };
    app_.SetFocusPair(0x00010002, 0x00030004);
    // Clearing the pair changes FocusWindow but is not reported, so told keeps the single entry
    // from the call before.
    app_.SetFocusPair(0, 0);
    EXPECT_EQ(told, (std::vector<std::uint32_t>{0x00010002}));
    EXPECT_EQ(app_.FocusWindow(), 0u);

    EXPECT_FALSE(app_.TakeForceFocusEvent());
    ui_.send_message(main(), ui::WM_ACTIVATEAPP, 1, 0);
    EXPECT_TRUE(app_.TakeForceFocusEvent());
    EXPECT_FALSE(app_.TakeForceFocusEvent()) << "taking it clears it";
    ui_.send_message(main(), ui::WM_ACTIVATEAPP, 0, 0);
    EXPECT_FALSE(app_.TakeForceFocusEvent()) << "deactivation forces nothing";

    ui::Msg click{};
    click.message = ui::WM_LBUTTONDOWN;
    click.wparam = 0x1201;
    // With a message, the action stores a copy or view that PendingActionMessage gives back and
    // sets flag 0x01. With null, as in the next call, the element is replaced and the flag drops
    // to 0.
    app_.SetPendingAction(7, &click);
    EXPECT_EQ(app_.PendingActionFlag(), 0x01);
    EXPECT_EQ(app_.PendingActionMessage().message, ui::WM_LBUTTONDOWN);
    app_.SetPendingAction(8, nullptr);
    EXPECT_EQ(app_.PendingActionElement(), 8u);
    EXPECT_EQ(app_.PendingActionFlag(), 0);
    app_.ClearPendingAction();
    EXPECT_EQ(app_.PendingActionElement(), 0u);

    // A global, cleared first so that the 1 read below can come from this message alone.
    DateFormatStale.store(0);
    ui_.send_message(main(), ui::WM_WININICHANGE, 0, 0);
    EXPECT_EQ(DateFormatStale.load(), 1);
}

TEST_F(AppTest, APopupRequestShowsItsMenuOnlyWhileItsOwnerLives) {
    std::vector<int> shown;
    CPopupRequest::SetTracker([&](std::uint32_t menu, std::int32_t, std::int32_t, ui::Hwnd, int def) {
        // Packs menu and default item into one number: menu 5 with default -1 gives 49, menu 7
        // with default 3 gives 73. The orphan would have added 62.
        shown.push_back(int(menu) * 10 + def);
    });
    const ui::Hwnd owner = logging_window();
    // Allocated with new because serving a request also deletes it. The pointer must not be used
    // once the request has been tracked.
    auto* live = new CPopupRequest{5, 10, 20, owner, &ui_};
    ui_.post_message(main(), WM_ZVK_TRACKPOPUP, 0, reinterpret_cast<ui::LParam>(live));
    pump_once();
    auto* orphan = new CPopupRequest{6, 10, 20, owner, &ui_};
    ui_.destroy_window(owner);
    orphan->Track(2);  // deleted all the same
    (new CPopupRequest{7, 0, 0, main(), &ui_})->Track(3);
    EXPECT_EQ(shown, (std::vector<int>{49, 73}));
    // The tracker is shared by all requests and refers to the local vector shown, so it is taken
    // out before the test ends.
    CPopupRequest::SetTracker({});
}

TEST_F(AppTest, APopupRequestShowsItsMenuWithItsDefaultItemThroughTheMainFramesQueue) {
    ui::Menus menus(ui_);
    const ui::Hmenu popup = menus.create_popup();
    menus.append(popup, ui::MF_STRING, 41, "&Open");
    menus.append(popup, ui::MF_STRING, 42, "&Close");
    std::vector<std::string> seen_items;
    // Stands in for the user. It notes the position and one mark per item, "*" for the default and
    // "-" otherwise, then picks item 42, whose command goes to the owner window.
    menus.chooser = [&](ui::Hmenu m, ui::Point at) -> std::uint32_t {
        std::string line = std::to_string(at.x) + "," + std::to_string(at.y) + ":";
        for (const ui::MenuView::Item& i : menus.view(m).items) line += i.is_default ? "*" : "-";
        seen_items.push_back(line);
        return 42;
    };
    const ui::Hwnd owner = logging_window();
    // Through the main frame's queue.
    (new CPopupRequest(popup, 30, 40, owner, &ui_, &menus))->Post(app_);
    EXPECT_TRUE(seen_items.empty()) << "shown when the main frame takes the request";
    pump_once();
    // Directly, with the second item as the default while it shows.
    (new CPopupRequest(popup, 1, 2, owner, &ui_, &menus))->Track(1);
    EXPECT_EQ(seen_items, (std::vector<std::string>{"30,40:--", "1,2:-*"}));
    EXPECT_EQ(menus.default_item(popup), ui::kNoMenuItem) << "the default goes with the menu";
    // The choices reach the owner through its queue, so a pass is needed before WM_COMMAND can be
    // counted in log_.
    pump_once();
    int commands = 0;
    for (std::uint32_t m : log_) commands += m == ui::WM_COMMAND ? 1 : 0;
    EXPECT_EQ(commands, 2) << "each choice went to the owner";

    // What the main frame's message carries is used only when it is a
    // request still waiting: a forged or served one shows nothing.
    auto* served = new CPopupRequest(popup, 0, 0, owner, &ui_, &menus);
    // The address is saved before Track is done with the request, to be posted afterwards as a
    // message that comes too late.
    const ui::LParam stale = reinterpret_cast<ui::LParam>(served);
    served->Track(-1);
    // The request has been served by now, so the pointer can be judged by its value alone and not
    // by reading what it points to.
    EXPECT_FALSE(CPopupRequest::IsPending(served));
    ui_.post_message(main(), WM_ZVK_TRACKPOPUP, 0, stale);
    ui_.post_message(main(), WM_ZVK_TRACKPOPUP, 0, 12345);
    pump_once();
    EXPECT_EQ(seen_items.size(), 3u) << "only the request served directly was shown";
    menus.destroy(popup);
}

// ---- document templates --------------------------------------------------------------------

struct LoadingFrame : CFrame {
    // Static because the template makes the frame itself through its factory, which gives the test
    // no object to set up before LoadFrame runs.
    static inline void* seen_pending = nullptr;
    static inline bool fail = false;
    bool LoadFrame(void* presentation, const CCreateContext& context) override {
        // Read during the load, because the template holds the presentation just for that time and
        // has cleared it when the create call returns.
        seen_pending = context.new_template->PendingPresentation();
        EXPECT_EQ(presentation, seen_pending);
        EXPECT_EQ(context.view_class, "CMTermView");
        EXPECT_NE(context.current_doc, nullptr);
        return !fail;
    }
    ui::Hwnd Window() const override { return ui::kNoWindow; }
};

TEST_F(AppTest, TemplatesAreRegisteredInOrderAndMakeFramesOnlyWithAFrameClass) {
    const auto& t = app_.Templates();
    ASSERT_EQ(t.size(), 4u);
    std::vector<std::string> names;
    for (const auto& x : t) names.push_back(x->ClassName());
    // The order matters beyond this check: the tests below reach the CMTermDocTemplate as t[2] and
    // the single-document template as t[3].
    EXPECT_EQ(names, (std::vector<std::string>{"CAppWinDocTemplate", "CMDIChildDocTemplate", "CMTermDocTemplate",
                                               "CSingleDocTemplate"}));
    EXPECT_EQ(CDocTemplate::kResourceId, 2u);
    EXPECT_STREQ(CDocTemplate::kDocString, "Zorvantis");
    ASSERT_EQ(t[3]->Documents().size(), 1u) << "the main document";

    int presentation = 0;
    EXPECT_EQ(app_.CreateMTermFrame(&presentation), nullptr) << "no frame class yet";
    EXPECT_EQ(app_.CreateAppWinFrame(&presentation), nullptr);
    EXPECT_EQ(app_.CreateMDIChildFrame(&presentation), nullptr);
    // A refused creation must not leave its presentation behind for the next frame to pick up.
    EXPECT_EQ(t[2]->PendingPresentation(), nullptr);

    t[2]->SetFrameClass([] { return std::make_unique<LoadingFrame>(); });
    LoadingFrame::fail = true;
    EXPECT_EQ(app_.CreateMTermFrame(&presentation), nullptr) << "a frame that cannot load";
    LoadingFrame::fail = false;
    CDocument* doc = app_.CreateMTermFrame(&presentation);
    ASSERT_NE(doc, nullptr);
    EXPECT_EQ(LoadingFrame::seen_pending, &presentation) << "pending while the frame loads";
    EXPECT_EQ(t[2]->PendingPresentation(), nullptr) << "and cleared after";
    EXPECT_EQ(doc->Template(), t[2].get());
    EXPECT_NE(doc->Frame(), nullptr);
    // One document after two attempts: the frame that could not load left none behind.
    EXPECT_EQ(t[2]->Documents().size(), 1u);
    // Takes the document off the template's list; doc is not used after this.
    t[2]->CloseDocument(doc);
    EXPECT_TRUE(t[2]->Documents().empty());
}

}  // namespace
}  // namespace zvk
