// A window's status bar on both back ends (headless, and the toolkit
// under the display-free platform): the bar the window makes from
// ZSTATUSBAR, its panes and their texts, MESSAGE standing in for them,
// SBPOS, the clock in the model's timer list, the message pane showing
// the ZMESSAGE of the gadget, window or display the user is on, and the
// bar going with KILL.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "base/errors.h"
#include "mwapi/gadgets/gadget_types.h"
#include "mwapi/model/bridge.h"
#include "mwapi/model/entity.h"
#include "mwapi/model/gadget.h"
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
    // A gadget made in one command with its attributes.
    static std::string MakeGadget(std::string_view window, std::string_view name,
                                  std::vector<std::pair<std::string_view, std::string_view>> values) {
        static const int token = 0;
        for (auto [attr, value] : values) {
            std::string_view subs[] = {window, "G", name, attr};
            MwHold(&token);
            MwSet(4, subs, 4, value);
            MwHold(nullptr);
        }
        try {
            MwCommandEnd(&token, true);
        } catch (const MError& e) {
            return std::to_string(e.cls) + "," + std::to_string(e.code);
        }
        return "";
    }
    static ui::Hwnd GadgetWindow(const std::string& window, std::string_view name) {
        std::size_t at;
        if (!MModel::Get().Roots().windows.Find(window, &at)) return ui::kNoWindow;
        const MElementRef g = FindGadget(MModel::Get().Roots().windows.At(at), name);
        auto* p = g.IsValid() ? dynamic_cast<MpWindow*>(g.GetEntity()->Presentation()) : nullptr;
        return p ? p->Hwnd() : ui::kNoWindow;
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

// While the window is active its message pane shows the ZMESSAGE of the
// gadget that has the focus, else the window's, else the display's; a
// ZMESSAGE set meanwhile shows at once; an inactive window shows none.
TEST_P(MwStatusBar, TheMessagePaneShowsTheHelpOfWhatTheUserIsOn) {
    RegisterGadgetTypes();
    EXPECT_EQ(Set({"W", "ZSTATUSBAR", "VISIBLE"}, "1"), "");
    EXPECT_EQ(Set({"W", "ZMESSAGE"}, "win msg"), "");
    EXPECT_EQ(MakeGadget("W", "T", {{"TYPE", "TEXT"}, {"POS", "10,10"}, {"ZMESSAGE", "gadget msg"}}), "");
    EXPECT_EQ(MakeGadget("W", "U", {{"TYPE", "TEXT"}, {"POS", "10,40"}}), "");
    MpStatusBar* bar = Bar("W");
    ASSERT_NE(bar, nullptr);
    facade->set_active_window(Window("W")->Hwnd());
    ASSERT_EQ(facade->get_active_window(), Window("W")->Hwnd());
    facade->set_focus(Window("W")->ViewHwnd());
    EXPECT_EQ(Texts(bar), std::vector<std::string>{"win msg"});
    facade->set_focus(GadgetWindow("W", "T"));
    EXPECT_EQ(Texts(bar), std::vector<std::string>{"gadget msg"});
    facade->set_focus(GadgetWindow("W", "U"));
    EXPECT_EQ(Texts(bar), std::vector<std::string>{"win msg"});
    // A gadget's new ZMESSAGE shows while it has the focus.
    EXPECT_EQ(Set({"W", "G", "U", "ZMESSAGE"}, "u msg"), "");
    EXPECT_EQ(Texts(bar), std::vector<std::string>{"u msg"});
    EXPECT_EQ(Set({"W", "G", "T", "ZMESSAGE"}, "t again"), "");
    EXPECT_EQ(Texts(bar), std::vector<std::string>{"u msg"});
    // Without the gadget's and the window's, the display's.
    Kill({"W", "G", "U", "ZMESSAGE"});
    Kill({"W", "ZMESSAGE"});
    std::string_view display[] = {"300", "ZMESSAGE"};
    MwSet(1, display, 2, "display msg");
    EXPECT_EQ(Texts(bar), std::vector<std::string>{"display msg"});
    // Another window active: none.
    EXPECT_EQ(Set({"V", "TITLE"}, "another"), "");
    facade->set_active_window(Window("V")->Hwnd());
    EXPECT_EQ(Texts(bar), std::vector<std::string>{""});
    MwKill(1, display, 2);
}

INSTANTIATE_TEST_SUITE_P(BackEnds, MwStatusBar, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return std::string(info.param ? "Toolkit" : "Headless");
                         });

}  // namespace
}  // namespace zvk::mw
