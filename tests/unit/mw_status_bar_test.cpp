// A window's status bar on both back ends (headless, and the toolkit
// under the display-free platform): the bar the window makes from
// ZSTATUSBAR, its panes and their texts, MESSAGE standing in for them,
// SBPOS, the clock in the model's timer list, and the bar going with
// KILL.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "base/errors.h"
#include "mwapi/model/bridge.h"
#include "mwapi/model/entity.h"
#include "mwapi/model/keywords.h"
#include "mwapi/model/model.h"
#include "mwapi/windows/app_window_presentation.h"
#include "mwapi/windows/status_bar_presentation.h"
#include "mwapi/windows/ui_layer.h"
#include "platform/ui/headless/headless_backend.h"
#include "platform/ui/messages.h"
#include "platform/ui/qt/qt_backend.h"
#include "platform/ui/ui.h"

namespace zvk::mw {
namespace {

class MwStatusBar : public ::testing::TestWithParam<bool> {
  protected:
    void SetUp() override {
        if (GetParam()) {
            setenv("QT_QPA_PLATFORM", "offscreen", 0);
            backend = ui::QtBackend::connect(true);
            ASSERT_NE(backend, nullptr);
        } else {
            backend = std::make_unique<ui::HeadlessBackend>();
        }
        facade = std::make_unique<ui::Ui>(*backend);
        RegisterWindowPresentations();
        MwStart(facade.get());
    }
    void TearDown() override {
        MModel::Stop();
        SetPresentationFactory(etype::APPLICATION, nullptr);
        SetPresentationFactory(etype::DISPLAY, nullptr);
        facade.reset();
        backend.reset();
    }
    static std::string Set(std::vector<std::string_view> subs, std::string_view value) {
        try {
            MwSet(4, subs.data(), int(subs.size()), value);
        } catch (const MError& e) {
            return std::to_string(e.cls) + "," + std::to_string(e.code);
        }
        return "";
    }
    static void Kill(std::vector<std::string_view> subs) { MwKill(4, subs.data(), int(subs.size())); }
    static MpAppWin* Window(const std::string& name) {
        std::size_t at;
        if (!MModel::Get().Roots().windows.Find(name, &at)) return nullptr;
        return dynamic_cast<MpAppWin*>(WindowPresentation(MModel::Get().Roots().windows.At(at)));
    }
    static MpStatusBar* Bar(const std::string& name) {
        MpAppWin* w = Window(name);
        return w ? w->StatusBarPresentation() : nullptr;
    }
    static std::vector<std::string> Texts(MpStatusBar* bar) {
        std::vector<std::string> out;
        for (int i = 0; i < bar->Peer()->pane_count(); ++i) out.push_back(bar->Peer()->pane_text(i));
        return out;
    }
    std::unique_ptr<ui::Backend> backend;
    std::unique_ptr<ui::Ui> facade;
};

TEST_P(MwStatusBar, TheBarShowsItsPanesOrItsMessageAtTheBottom) {
    EXPECT_EQ(Set({"W", "SIZE"}, "400,300"), "");
    EXPECT_EQ(Bar("W"), nullptr);
    // The first attribute set makes a bar with a single message pane,
    // across the bottom of the window.
    EXPECT_EQ(Set({"W", "ZSTATUSBAR", "VISIBLE"}, "1"), "");
    MpStatusBar* bar = Bar("W");
    ASSERT_NE(bar, nullptr);
    const ui::Hwnd w = Window("W")->Hwnd();
    const ui::Rect client = facade->get_client_rect(w);
    const ui::Rect at = facade->get_window_rect_in_parent(bar->Hwnd());
    EXPECT_TRUE(facade->is_window_visible(bar->Hwnd()));
    EXPECT_EQ(at.left, 0);
    EXPECT_EQ(at.right, client.right);
    EXPECT_EQ(at.bottom, client.bottom);
    EXPECT_GT(at.height(), 0);
    EXPECT_EQ(Texts(bar), std::vector<std::string>{""});
    // Menu help goes to the message pane.
    bar->SetMessageText("Opens a file");
    EXPECT_EQ(Texts(bar), std::vector<std::string>{"Opens a file"});

    // A text pane and a clock; a second clock is refused and not made.
    EXPECT_EQ(Set({"W", "ZSTATUSBAR", "FIELD", "a"}, "ready"), "");
    EXPECT_EQ(Set({"W", "ZSTATUSBAR", "FIELD", "z", "TYPE"}, "TIME"), "");
    EXPECT_NE(Set({"W", "ZSTATUSBAR", "FIELD", "z2", "TYPE"}, "TIME"), "");
    EXPECT_EQ(Texts(bar), (std::vector<std::string>{"ready", MpStatusBar::TimeText()}));
    EXPECT_FALSE(MModel::Get().Timers().Empty());
    // A pane's text shows at once; menu help does not cover the panes.
    EXPECT_EQ(Set({"W", "ZSTATUSBAR", "FIELD", "a"}, "busy"), "");
    bar->SetMessageText("help");
    EXPECT_EQ(Texts(bar), (std::vector<std::string>{"busy", MpStatusBar::TimeText()}));

    // MESSAGE stands in for every pane until it is killed; the clock
    // stops meanwhile.
    EXPECT_EQ(Set({"W", "ZSTATUSBAR", "MESSAGE"}, "Working"), "");
    EXPECT_EQ(Texts(bar), std::vector<std::string>{"Working"});
    EXPECT_TRUE(MModel::Get().Timers().Empty());
    Kill({"W", "ZSTATUSBAR", "MESSAGE"});
    EXPECT_EQ(Texts(bar), (std::vector<std::string>{"busy", MpStatusBar::TimeText()}));
    EXPECT_FALSE(MModel::Get().Timers().Empty());

    // Killing the clock pane stops the clock.
    Kill({"W", "ZSTATUSBAR", "FIELD", "z"});
    EXPECT_EQ(Texts(bar), std::vector<std::string>{"busy"});
    EXPECT_TRUE(MModel::Get().Timers().Empty());

    // Hidden, then gone with ZSTATUSBAR.
    EXPECT_EQ(Set({"W", "ZSTATUSBAR", "VISIBLE"}, "0"), "");
    EXPECT_FALSE(facade->is_window_visible(bar->Hwnd()));
    const ui::Hwnd bar_window = bar->Hwnd();
    Kill({"W", "ZSTATUSBAR"});
    EXPECT_EQ(Bar("W"), nullptr);
    EXPECT_FALSE(facade->is_window(bar_window));
    EXPECT_EQ(facade->check_invariants(), "");
}

// A pane without WIDTH is as wide as its text in the bar's font; WIDTH
// reads back the pixels it got, in the bar's units.
TEST_P(MwStatusBar, PaneWidthsFollowTheirTextOrWidth) {
    EXPECT_EQ(Set({"W", "ZSTATUSBAR", "FIELD", "a"}, "ready"), "");
    std::string out;
    std::vector<std::string_view> width = {"W", "ZSTATUSBAR", "FIELD", "a", "WIDTH"};
    MwGet(4, width.data(), int(width.size()), &out);
    const int narrow = std::atoi(out.c_str());
    out.clear();
    EXPECT_EQ(Set({"W", "ZSTATUSBAR", "FIELD", "a"}, "ready and waiting"), "");
    MwGet(4, width.data(), int(width.size()), &out);
    EXPECT_GT(std::atoi(out.c_str()), narrow);
    EXPECT_EQ(Set({"W", "ZSTATUSBAR", "FIELD", "a", "WIDTH"}, "77"), "");
    out.clear();
    MwGet(4, width.data(), int(width.size()), &out);
    EXPECT_EQ(out, "77,,PIXEL");
}

// SBPOS counts only before the window makes its bar.
TEST_P(MwStatusBar, SbposTopCountsOnlyBeforeTheBarIsMade) {
    const char* lines[] = {"W", "ZSTATUSBAR", "SBPOS"};
    std::vector<std::string_view> subs(lines, lines + 3);
    MwSet(4, subs.data(), 3, "TOP");
    MpStatusBar* bar = Bar("W");
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(facade->get_window_rect_in_parent(bar->Hwnd()).top, 0);
    EXPECT_EQ(Set({"V", "ZSTATUSBAR", "MESSAGE"}, "x"), "");
    EXPECT_EQ(Set({"V", "ZSTATUSBAR", "SBPOS"}, "TOP"), "");
    const ui::Rect v = facade->get_client_rect(Window("V")->Hwnd());
    EXPECT_EQ(facade->get_window_rect_in_parent(Bar("V")->Hwnd()).bottom, v.bottom);
}

INSTANTIATE_TEST_SUITE_P(BackEnds, MwStatusBar, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return std::string(info.param ? "Toolkit" : "Headless");
                         });

}  // namespace
}  // namespace zvk::mw
