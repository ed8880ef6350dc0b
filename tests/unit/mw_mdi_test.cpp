// MDI frames and their children on the headless window layer with
// injected input: the children are child windows of the frame's client
// area, the frame's choice of the active child shows (on top, with the
// focus), Ctrl+Tab and Ctrl+F4 reach the children in the order of their
// events, the arrangements place them, and a child minimises and
// maximises inside the client area.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "base/errors.h"
#include "mwapi/model/bridge.h"
#include "mwapi/model/command_table.h"
#include "mwapi/model/element.h"
#include "mwapi/model/entity.h"
#include "mwapi/model/keywords.h"
#include "mwapi/model/gadget.h"
#include "mwapi/model/model.h"
#include "mwapi/model/queued_event.h"
#include "mwapi/gadgets/gadget_types.h"
#include "mwapi/windows/app_window_presentation.h"
#include "mwapi/windows/host_functions.h"
#include "mwapi/windows/mdi_presentation.h"
#include "mwapi/windows/menu_presentation.h"
#include "mwapi/windows/status_bar_presentation.h"
#include "mwapi/windows/toolbar_presentation.h"
#include "mwapi/windows/ui_layer.h"
#include "platform/ui/headless/headless_backend.h"
#include "platform/ui/menus.h"
#include "platform/ui/messages.h"
#include "platform/ui/peers.h"
#include "platform/ui/ui.h"
#include "tests/unit/mw_scripted_backend.h"
#include "tests/unit/mw_window_command.h"

namespace zvk::mw {
namespace {

using test::ScriptedBackend;

class MwMdi : public ::testing::Test {
  protected:
    void SetUp() override {
        RegisterWindowPresentations();
        MwStart(&ui);
        // A callback runs M code as its text says: "KILL name" kills a
        // window; every callback is logged.
        MModel::Get().Loop().SetExec([this](std::string_view callback, const std::string_view*) {
            log.emplace_back(callback);
            if (callback.substr(0, 5) == "KILL ") {
                std::string name(callback.substr(5));
                std::string_view subs[] = {name};
                MwKill(4, subs, 1);
            }
            return true;
        });
        Set({"F", "TYPE"}, "ZMDI");
        Set({"F", "POS"}, "0,0");
        Set({"F", "SIZE"}, "600,400");
        for (const char* c : {"A", "B", "C"}) {
            MakeChild(c);
            Set({c, "EVENT", "FOCUS"}, std::string(c) + " FOCUS");
            Set({c, "EVENT", "UNFOCUS"}, std::string(c) + " UNFOCUS");
        }
        ui.set_active_window(Window("F"));
    }
    void TearDown() override {
        MModel::Stop();
        SetPresentationFactory(etype::APPLICATION, nullptr);
        SetPresentationFactory(etype::DISPLAY, nullptr);
        SetPresentationFactory(etype::ZMDI, nullptr);
        SetPresentationFactory(etype::ZMDICHILD, nullptr);
    }
    static std::string Set(std::vector<std::string_view> subs, std::string_view value) {
        try {
            MwSet(4, subs.data(), int(subs.size()), value);
        } catch (const MError& e) {
            return std::to_string(e.cls) + "," + std::to_string(e.code);
        }
        return "";
    }
    // A child made in one command with its PARENT, as
    // S ^$WINDOW(name,"TYPE")="ZMDICHILD",^$WINDOW(name,"PARENT")="F".
    static void MakeChild(const std::string& name) { Make(name, {{"TYPE", "ZMDICHILD"}, {"PARENT", "F"}}); }
    // A window made in one command with its creation attributes; the
    // command's MWAPI error as Set gives it.
    static std::string Make(const std::string& name,
                            std::vector<std::pair<std::string_view, std::string_view>> values) {
        static const int token = 0;
        for (auto [attr, value] : values) {
            std::string_view subs[] = {name, attr};
            MwHold(&token);
            MwSet(4, subs, 2, value);
            MwHold(nullptr);
        }
        try {
            MwCommandEnd(&token, true);
        } catch (const MError& e) {
            return std::to_string(e.cls) + "," + std::to_string(e.code);
        }
        return "";
    }
    static void K(std::vector<std::string_view> subs) { MwKill(4, subs.data(), int(subs.size())); }
    static std::string Get(std::vector<std::string_view> subs) {
        std::string out;
        MwGet(4, subs.data(), int(subs.size()), &out);
        return out;
    }
    static MpWindow* Presentation(const std::string& name) {
        std::size_t at;
        if (!MModel::Get().Roots().windows.Find(name, &at)) return nullptr;
        return WindowPresentation(MModel::Get().Roots().windows.At(at));
    }
    static ui::Hwnd Window(const std::string& name) {
        MpWindow* p = Presentation(name);
        return p ? p->Hwnd() : ui::kNoWindow;
    }
    static ui::Hwnd Client() { return static_cast<MpMDI*>(Presentation("F"))->Client(); }
    static void Estart() {
        const int one = 1;
        MwEstart(&one, "");
    }
    void Later(std::function<void()> action) { backend.next = std::move(action); }
    // A key pressed with Ctrl (and Shift) held.
    void CtrlKey(std::uint32_t vk, bool shift = false) {
        Later([this, vk, shift] {
            backend.key_down(ui::VK_CONTROL);
            if (shift) backend.key_down(ui::VK_SHIFT);
            backend.key_press(vk);
            if (shift) backend.key_up(ui::VK_SHIFT);
            backend.key_up(ui::VK_CONTROL);
        });
        Estart();
    }
    ui::Rect RectOf(const std::string& name) { return ui.get_window_rect_in_parent(Window(name)); }
    ScriptedBackend backend;
    ui::Ui ui{backend};
    std::vector<std::string> log;
};

TEST_F(MwMdi, ChildrenAreWindowsOfTheFrameClientAreaAndTheFirstIsActive) {
    const ui::Hwnd frame = Window("F"), client = Client();
    ASSERT_NE(client, ui::kNoWindow);
    EXPECT_EQ(ui.get_parent(client), frame);
    EXPECT_EQ(ui.get_id(client), MpMDI::kClientId);
    for (const char* c : {"A", "B", "C"}) EXPECT_EQ(ui.get_parent(Window(c)), client) << c;
    // The client fills the frame; SIZE is its size.
    EXPECT_EQ(Get({"F", "SIZE"}), "600,400,PIXEL");
    EXPECT_EQ(ui.get_client_rect(client), (ui::Rect{0, 0, 600, 400}));
    // The child made last is active, on top, and it has the focus.
    EXPECT_EQ(Get({"F", "ZMDIACTIVE"}), "C");
    EXPECT_EQ(ui.get_focus(), Window("C"));
    EXPECT_EQ(ui.children(client).front(), Window("C"));
    // POS counts in the client area; each new child a step further.
    EXPECT_EQ(Get({"A", "POS"}), "0,0,PIXEL");
    EXPECT_EQ(Get({"B", "POS"}), "24,24,PIXEL");
    EXPECT_EQ(Set({"B", "POS"}, "10,20"), "");
    EXPECT_EQ(RectOf("B").left, 10);
    EXPECT_EQ(ui.send_message(client, ui::WM_MDIGETACTIVE, 0, 0), ui::LResult(Window("C")));
    EXPECT_EQ(ui.check_invariants(), "");
}

// The client area is the window layer's MDI area: each child is hosted by
// a sub-window, whose title is the child's, whose activation follows the
// frame's choice, and whose user actions (activate, close, minimise,
// maximise, restore) reach the child as its own.
TEST_F(MwMdi, EachChildIsASubWindowOfTheAreaAndTheUsersActionsOnItReachTheChild) {
    ui::MdiAreaPeer* area = static_cast<MpMDI*>(Presentation("F"))->Area();
    ASSERT_NE(area, nullptr);
    EXPECT_EQ(area->hwnd(), Client());
    int n[3];
    for (int i = 0; i < 3; ++i) {
        const std::string c(1, char('A' + i));
        n[i] = area->number_of(Window(c));
        ASSERT_NE(n[i], 0) << c;
        EXPECT_EQ(area->hosted(n[i]), Window(c));
    }
    EXPECT_EQ(area->sub_windows().size(), 3U);
    EXPECT_EQ(Set({"A", "TITLE"}, "Doc A"), "");
    EXPECT_EQ(area->title(n[0]), "Doc A");
    EXPECT_EQ(area->active(), n[2]);
    // M's choice shows in the area: Ctrl+Shift+Tab from C brings the
    // hindmost child, A.
    CtrlKey(ui::VK_TAB, true);
    EXPECT_EQ(Get({"F", "ZMDIACTIVE"}), "A");
    EXPECT_EQ(area->active(), n[0]);
    log.clear();
    // The user activates B in the area: B is the frame's active child and
    // has the focus.
    Later([&] { area->user_activate(n[1]); });
    Estart();
    EXPECT_EQ(Get({"F", "ZMDIACTIVE"}), "B");
    EXPECT_EQ(ui.get_focus(), Window("B"));
    EXPECT_EQ(log, (std::vector<std::string>{"A UNFOCUS", "B FOCUS"}));
    // A child that cannot be active stays inactive, and the area shows the
    // active one again.
    EXPECT_EQ(Set({"C", "ACTIVE"}, "0"), "");
    log.clear();
    Later([&] { area->user_activate(n[2]); });
    Estart();
    EXPECT_EQ(Get({"F", "ZMDIACTIVE"}), "B");
    EXPECT_EQ(area->active(), n[1]);
    EXPECT_TRUE(log.empty());
    // The close button is the child's CLOSE: without the event nothing
    // happens, with it the event fires and the child stays.
    Later([&] { area->user_close(n[0]); });
    Estart();
    EXPECT_NE(Window("A"), ui::kNoWindow);
    EXPECT_TRUE(log.empty());
    Set({"A", "EVENT", "CLOSE"}, "A CLOSE");
    Later([&] { area->user_close(n[0]); });
    Estart();
    EXPECT_EQ(log, (std::vector<std::string>{"A CLOSE"}));
    EXPECT_NE(Window("A"), ui::kNoWindow);
    // The sub-window's buttons minimise, maximise and restore the child.
    Set({"B", "EVENT", "MIN"}, "B MIN");
    Set({"B", "EVENT", "MAX"}, "B MAX");
    Set({"B", "EVENT", "RESTORE"}, "B RESTORE");
    log.clear();
    // Minimised, the active B hands the keyboard on to the next child that
    // can be active (C cannot).
    struct Step {
        int show;
        std::vector<std::string> events;
        const char* min;
        const char* zmax;
    };
    for (const Step& step : {Step{ui::SW_SHOWMINIMIZED, {"B MIN", "B UNFOCUS", "A FOCUS"}, "1", "0"},
                             Step{ui::SW_RESTORE, {"B RESTORE"}, "0", "0"},
                             Step{ui::SW_SHOWMAXIMIZED, {"B MAX"}, "0", "1"},
                             Step{ui::SW_RESTORE, {"B RESTORE"}, "0", "0"}}) {
        log.clear();
        Later([&] { area->user_state(n[1], step.show); });
        Estart();
        EXPECT_EQ(log, step.events) << step.events[0];
        EXPECT_EQ(Get({"B", "MIN"}), step.min) << step.events[0];
        EXPECT_EQ(Get({"B", "ZMAX"}), step.zmax) << step.events[0];
    }
    // M's own minimise shows in the area too.
    EXPECT_EQ(Set({"B", "MIN"}, "1"), "");
    EXPECT_EQ(area->state(n[1]), ui::SW_SHOWMINIMIZED);
    // A child that goes takes its sub-window with it.
    K({"A"});
    EXPECT_EQ(area->sub_windows(), (std::vector<int>{n[1], n[2]}));
    EXPECT_EQ(ui.check_invariants(), "");
}

// Which gadget takes the focus as a child becomes active: NEXTG's the
// first time, the one that had it when the child was left later on,
// ZNEXTG's whenever it is present (the child itself for the empty text);
// a click on a gadget of an inactive child activates the child and leaves
// the focus with that gadget.
TEST_F(MwMdi, AnActivatedChildFocusesNextgZnextgOrTheGadgetItLeftAndAClickOnAGadgetActivatesItsChild) {
    RegisterGadgetTypes();
    // Made without gadgets, the children are as small as can be: room for
    // the gadgets that come later.
    for (const char* c : {"A", "B"}) EXPECT_EQ(Set({c, "SIZE"}, "200,150"), "");
    for (const char* c : {"A", "B"})
        for (int i = 1; i <= 2; ++i) {
            const std::string g = std::string(c) + char('0' + i);
            // One SET command: a gadget is made with its POS and SIZE.
            static const int token = 0;
            std::string_view type[] = {c, "G", g, "TYPE"}, title[] = {c, "G", g, "TITLE"},
                             pos[] = {c, "G", g, "POS"}, size[] = {c, "G", g, "SIZE"};
            for (auto [subs, value] : {std::pair{type, "BUTTON"}, std::pair{title, g.c_str()},
                                       std::pair{pos, i == 1 ? "10,10" : "10,60"}, std::pair{size, "80,30"}}) {
                MwHold(&token);
                MwSet(4, subs, 4, value);
                MwHold(nullptr);
            }
            MwCommandEnd(&token, true);
        }
    auto gadget = [&](const char* c, const char* g) {
        std::size_t at;
        MModel::Get().Roots().windows.Find(c, &at);
        MpWindow* p = WindowPresentation(FindGadget(MModel::Get().Roots().windows.At(at), g));
        return p ? p->Hwnd() : ui::kNoWindow;
    };
    ASSERT_NE(gadget("A", "A2"), ui::kNoWindow);
    EXPECT_EQ(Set({"A", "NEXTG"}, "A2"), "");
    // C is active; A's first activation (the hindmost child brought to
    // the front) goes to NEXTG's gadget.
    CtrlKey(ui::VK_TAB, true);
    EXPECT_EQ(Get({"F", "ZMDIACTIVE"}), "A");
    EXPECT_EQ(ui.get_focus(), gadget("A", "A2"));
    // The user moves to A1; B is activated (no NEXTG: B itself) and A again:
    // A1 has the focus back, not NEXTG's gadget.
    ui.set_focus(gadget("A", "A1"));
    CtrlKey(ui::VK_TAB, true);
    EXPECT_EQ(Get({"F", "ZMDIACTIVE"}), "B");
    EXPECT_EQ(ui.get_focus(), Window("B"));
    CtrlKey(ui::VK_TAB);
    EXPECT_EQ(Get({"F", "ZMDIACTIVE"}), "A");
    EXPECT_EQ(ui.get_focus(), gadget("A", "A1"));
    // ZNEXTG stands over both at every activation; empty, the child itself.
    EXPECT_EQ(Set({"B", "ZNEXTG"}, "B2"), "");
    for (const auto& [znextg, focus] : {std::pair{"B2", gadget("B", "B2")}, std::pair{"", Window("B")}}) {
        EXPECT_EQ(Set({"B", "ZNEXTG"}, znextg), "");
        CtrlKey(ui::VK_TAB, true);
        EXPECT_EQ(Get({"F", "ZMDIACTIVE"}), "B") << znextg;
        EXPECT_EQ(ui.get_focus(), focus) << znextg;
        CtrlKey(ui::VK_TAB);
        EXPECT_EQ(Get({"F", "ZMDIACTIVE"}), "A") << znextg;
    }
    // A click on B1 while A is active (B moved clear of A): B is the active
    // child and B1, not ZNEXTG's B's own window, has the focus.
    EXPECT_EQ(Set({"B", "POS"}, "420,100"), "");
    ui::Rect b1 = ui.get_window_rect(gadget("B", "B1"));
    Later([&] { backend.click(ui::MK_LBUTTON, ui::Point{b1.left + 5, b1.top + 5}); });
    Estart();
    EXPECT_EQ(Get({"F", "ZMDIACTIVE"}), "B");
    EXPECT_EQ(ui.get_focus(), gadget("B", "B1"));
    EXPECT_EQ(ui.check_invariants(), "");
    SetPresentationFactory(etype::BUTTON, nullptr);
    SetEntityMaker(etype::BUTTON, nullptr);
}

TEST_F(MwMdi, TheStatusBarTakesItsStripFromTheClientAreaUntilKilled) {
    EXPECT_EQ(Set({"F", "ZSTATUSBAR", "MESSAGE"}, "ready"), "");
    MpStatusBar* bar = static_cast<MpMDI*>(Presentation("F"))->StatusBarPresentation();
    ASSERT_NE(bar, nullptr);
    ASSERT_NE(bar->Hwnd(), ui::kNoWindow);
    EXPECT_EQ(ui.get_parent(bar->Hwnd()), Window("F"));
    const int h = bar->Thickness();
    ASSERT_GT(h, 0);
    EXPECT_EQ(ui.get_window_rect_in_parent(Client()), (ui::Rect{0, 0, 600, 400 - h}));
    EXPECT_EQ(ui.get_window_rect_in_parent(bar->Hwnd()), (ui::Rect{0, 400 - h, 600, 400}));
    EXPECT_EQ(bar->Peer()->pane_text(0), "ready");
    // A maximised child fills what the bar leaves.
    Set({"A", "ZMAX"}, "1");
    EXPECT_EQ(RectOf("A"), (ui::Rect{0, 0, 600, 400 - h}));
    // Killed, it goes and the client area and the maximised child grow.
    K({"F", "ZSTATUSBAR"});
    EXPECT_EQ(static_cast<MpMDI*>(Presentation("F"))->StatusBarPresentation(), nullptr);
    EXPECT_EQ(ui.get_window_rect_in_parent(Client()), (ui::Rect{0, 0, 600, 400}));
    EXPECT_EQ(RectOf("A"), (ui::Rect{0, 0, 600, 400}));
    EXPECT_EQ(Get({"F", "SIZE"}), "600,400,PIXEL");
    EXPECT_EQ(ui.check_invariants(), "");
}

TEST_F(MwMdi, TheStatusBarShowsTheMessageOfTheActiveChildElseTheFrames) {
    Set({"F", "ZSTATUSBAR", "VISIBLE"}, "1");
    Set({"F", "ZMESSAGE"}, "the frame");
    Set({"A", "ZMESSAGE"}, "about a");
    ui::StatusBarPeer* bar = static_cast<MpMDI*>(Presentation("F"))->StatusBarPresentation()->Peer();
    // C, active, has none: the frame's shows.
    EXPECT_EQ(bar->pane_text(0), "the frame");
    ui.send_message(Client(), ui::WM_MDIACTIVATE, Window("A"), 0);
    EXPECT_EQ(bar->pane_text(0), "about a");
    Set({"A", "ZMESSAGE"}, "still a");
    EXPECT_EQ(bar->pane_text(0), "still a");
    // Hidden, A hands the activation on; the frame's message is back.
    Set({"A", "VISIBLE"}, "0");
    EXPECT_EQ(bar->pane_text(0), "the frame");
    // A frame that is not the active window shows nothing.
    Set({"P", "TITLE"}, "another window");
    ui.set_active_window(Window("P"));
    Set({"F", "ZMESSAGE"}, "unseen");
    EXPECT_EQ(bar->pane_text(0), "");
}

// With panes of its own, the bar shows the messages in its MESSAGE pane,
// and keeps showing them when the panes are set anew (a menu closed).
TEST_F(MwMdi, ABarWithPanesShowsTheMessagesInItsMessagePane) {
    Set({"F", "ZSTATUSBAR", "FIELD", "a"}, "text a");
    ASSERT_EQ(Set({"F", "ZSTATUSBAR", "FIELD", "m", "TYPE"}, "MESSAGE"), "");
    ASSERT_EQ(Set({"F", "ZSTATUSBAR", "FIELD", "t", "TYPE"}, "TIME"), "");
    Set({"F", "ZMESSAGE"}, "the frame");
    MpStatusBar* bar = static_cast<MpMDI*>(Presentation("F"))->StatusBarPresentation();
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->Peer()->pane_text(0), "text a");
    EXPECT_EQ(bar->Peer()->pane_text(1), "the frame");
    ui.send_message(Client(), ui::WM_MDIACTIVATE, Window("A"), 0);
    Set({"A", "ZMESSAGE"}, "about a");
    EXPECT_EQ(bar->Peer()->pane_text(1), "about a");
    bar->EnterMenuMode();
    bar->SetMessageText("menu help");
    EXPECT_EQ(bar->Peer()->pane_text(0), "menu help");
    bar->SetMessageText("about a");
    bar->LeaveMenuMode();
    EXPECT_EQ(bar->Peer()->pane_text(0), "text a");
    EXPECT_EQ(bar->Peer()->pane_text(1), "about a");
}

// A gadget of the active child, or of the frame, shows its ZMESSAGE in
// the frame's bar while it has the focus; leaving it shows the child's.
TEST_F(MwMdi, TheStatusBarShowsTheMessageOfTheFocusedGadget) {
    RegisterGadgetTypes();
    Set({"F", "ZSTATUSBAR", "VISIBLE"}, "1");
    Set({"A", "ZMESSAGE"}, "about a");
    for (const char* g : {"T", "U"}) {
        static const int token = 0;
        std::string_view type[] = {"A", "G", g, "TYPE"}, pos[] = {"A", "G", g, "POS"},
                         message[] = {"A", "G", g, "ZMESSAGE"};
        for (auto [subs, value] : {std::pair{type, "TEXT"}, std::pair{pos, g[0] == 'T' ? "10,10" : "10,40"}}) {
            MwHold(&token);
            MwSet(4, subs, 4, value);
            MwHold(nullptr);
        }
        MwCommandEnd(&token, true);
        if (g[0] == 'T') MwSet(4, message, 4, "gadget msg");
    }
    auto gadget = [&](const char* g) {
        std::size_t at;
        MModel::Get().Roots().windows.Find("A", &at);
        MpWindow* p = WindowPresentation(FindGadget(MModel::Get().Roots().windows.At(at), g));
        return p ? p->Hwnd() : ui::kNoWindow;
    };
    ui::StatusBarPeer* bar = static_cast<MpMDI*>(Presentation("F"))->StatusBarPresentation()->Peer();
    ui.send_message(Client(), ui::WM_MDIACTIVATE, Window("A"), 0);
    ui.set_focus(gadget("T"));
    EXPECT_EQ(bar->pane_text(0), "gadget msg");
    ui.set_focus(gadget("U"));
    EXPECT_EQ(bar->pane_text(0), "about a");
    ui.set_focus(gadget("T"));
    EXPECT_EQ(bar->pane_text(0), "gadget msg");
    ui.set_focus(Window("A"));
    EXPECT_EQ(bar->pane_text(0), "about a");
    SetPresentationFactory(etype::TEXT, nullptr);
    SetEntityMaker(etype::TEXT, nullptr);
}

TEST_F(MwMdi, CtrlTabStepsThroughTheChildrenAndTheFocusEventsFollow) {
    // From C, made last and in front, to B right behind it; C goes to the
    // back.
    CtrlKey(ui::VK_TAB);
    EXPECT_EQ(Get({"F", "ZMDIACTIVE"}), "B");
    EXPECT_EQ(ui.get_focus(), Window("B"));
    EXPECT_EQ(ui.children(Client()), (std::vector<ui::Hwnd>{Window("B"), Window("A"), Window("C")}));
    EXPECT_EQ(log, (std::vector<std::string>{"C UNFOCUS", "B FOCUS"}));
    log.clear();
    // Shift brings the hindmost child to the front: C, then A.
    CtrlKey(ui::VK_TAB, true);
    CtrlKey(ui::VK_TAB, true);
    EXPECT_EQ(Get({"F", "ZMDIACTIVE"}), "A");
    EXPECT_EQ(log, (std::vector<std::string>{"B UNFOCUS", "C FOCUS", "C UNFOCUS", "A FOCUS"}));
    // A hidden or disabled child is passed over; Ctrl+F6 steps as Ctrl+Tab.
    Set({"A", "VISIBLE"}, "0");
    Set({"B", "ACTIVE"}, "0");
    EXPECT_EQ(Get({"F", "ZMDIACTIVE"}), "C");
    CtrlKey(ui::VK_F1 + 5);
    EXPECT_EQ(Get({"F", "ZMDIACTIVE"}), "C");
    EXPECT_EQ(ui.check_invariants(), "");
}

TEST_F(MwMdi, AltF6StepsThroughTheShownEnabledTopLevelWindows) {
    Set({"P", "TITLE"}, "p");
    Set({"Q", "TITLE"}, "q");
    Set({"R", "TITLE"}, "r");
    Set({"Q", "ACTIVE"}, "0");
    Set({"R", "VISIBLE"}, "0");
    ui.set_active_window(Window("F"));
    auto alt_f6 = [this](bool shift) {
        Later([this, shift] {
            backend.key_down(ui::VK_MENU);
            if (shift) backend.key_down(ui::VK_SHIFT);
            backend.key_press(ui::VK_F1 + 5);
            if (shift) backend.key_up(ui::VK_SHIFT);
            backend.key_up(ui::VK_MENU);
        });
        Estart();
    };
    // From the frame (the keys go to its active child) on to P; the
    // children, the disabled Q and the hidden R are passed over, and the
    // walk goes round.
    alt_f6(false);
    EXPECT_EQ(ui.get_active_window(), Window("P"));
    ui.set_active_window(Window("F"));
    alt_f6(true);
    EXPECT_EQ(ui.get_active_window(), Window("P"));
    // F6 alone does nothing.
    ui.set_active_window(Window("F"));
    Later([this] { backend.key_press(ui::VK_F1 + 5); });
    Estart();
    EXPECT_EQ(ui.get_active_window(), Window("F"));
}

// An MDI frame's MODAL follows the rules of every top-level window: an
// APPLICATION-modal frame disables the other frames and plain windows
// (not ZSUPER ones, nor modal windows shown after it) while it is shown;
// a PARENT-modal window disables the frame it stands under; a window
// that is not modal under a modal frame is refused with error 54.
TEST_F(MwMdi, AModalFrameDisablesTheOtherWindowsWhileItIsShown) {
    Set({"X", "TITLE"}, "plain");
    ASSERT_EQ(Make("S", {{"TITLE", "super"}, {"MODAL", "ZSUPER"}}), "");
    auto enabled = [this] {
        std::string out;
        for (const char* w : {"F", "X", "S", "M"}) out += ui.is_window_enabled(Window(w)) ? '1' : '0';
        return out;
    };
    ASSERT_EQ(Make("M", {{"TYPE", "ZMDI"}, {"MODAL", "APPLICATION"}, {"SIZE", "300,200"}}), "");
    EXPECT_EQ(enabled(), "0011") << "F and X disabled by the modal frame M";
    // A window that is not modal under the modal frame: error 54, not made.
    EXPECT_EQ(Make("N", {{"PARENT", "M"}, {"TITLE", "n"}}), "5,37");
    EXPECT_EQ(Presentation("N"), nullptr);
    // A frame and a window made while M shows start disabled.
    ASSERT_EQ(Make("F2", {{"TYPE", "ZMDI"}, {"SIZE", "300,200"}}), "");
    EXPECT_FALSE(ui.is_window_enabled(Window("F2")));
    // An APPLICATION-modal window shown later disables M in turn.
    ASSERT_EQ(Make("D", {{"MODAL", "APPLICATION"}, {"TITLE", "dialog"}}), "");
    EXPECT_EQ(enabled(), "0010");
    K({"D"});
    EXPECT_EQ(enabled(), "0011");
    // Hidden, M disables nothing; shown again, it does again; minimised,
    // it still does.
    Set({"M", "VISIBLE"}, "0");
    EXPECT_EQ(enabled(), "1111");
    EXPECT_TRUE(ui.is_window_enabled(Window("F2")));
    Set({"M", "VISIBLE"}, "1");
    EXPECT_EQ(enabled(), "0011");
    Set({"M", "MIN"}, "1");
    EXPECT_EQ(enabled(), "0011");
    K({"M"});
    EXPECT_EQ(Presentation("M"), nullptr);
    for (const char* w : {"F", "X", "S", "F2"}) EXPECT_TRUE(ui.is_window_enabled(Window(w))) << w;
    // A PARENT-modal window under a frame disables that frame alone.
    ASSERT_EQ(Make("P", {{"PARENT", "F"}, {"MODAL", "PARENT"}, {"TITLE", "p"}}), "");
    EXPECT_FALSE(ui.is_window_enabled(Window("F")));
    EXPECT_TRUE(ui.is_window_enabled(Window("X")));
    EXPECT_TRUE(ui.is_window_enabled(Window("F2")));
    Set({"P", "VISIBLE"}, "0");
    EXPECT_TRUE(ui.is_window_enabled(Window("F")));
    EXPECT_EQ(ui.check_invariants(), "");
}

// An APPLICATION-modal frame hidden gives the activation back to the
// window it stood over, not to another one (the window under it is
// enabled again before the frame goes).
TEST_F(MwMdi, AModalFrameHiddenLeavesTheWindowUnderItActive) {
    Set({"X", "TITLE"}, "another top-level window");
    Set({"P", "TITLE"}, "under the frame");
    ui.set_active_window(Window("P"));
    ASSERT_EQ(Make("M", {{"TYPE", "ZMDI"}, {"MODAL", "APPLICATION"}, {"SIZE", "300,200"}}), "");
    // Its activation comes at the next wait.
    ui.set_active_window(Window("M"));
    ASSERT_EQ(ui.get_active_window(), Window("M"));
    ASSERT_FALSE(ui.is_window_enabled(Window("P")));
    EXPECT_EQ(Set({"M", "VISIBLE"}, "0"), "");
    EXPECT_TRUE(ui.is_window_enabled(Window("P")));
    EXPECT_EQ(ui.get_active_window(), Window("P"));
    EXPECT_EQ(ui.check_invariants(), "");
}

// RESIZE and ICONIFY decide what a child's sub-window frame offers: the
// sizing border and the maximise button with RESIZE, the minimise button
// with ICONIFY; a button the frame lacks does nothing.  A plain window's
// style holds its buttons the same way.
TEST_F(MwMdi, ResizeAndIconifyDecideTheSizingBorderAndButtonsOfAChildsFrame) {
    ui::MdiAreaPeer* area = static_cast<MpMDI*>(Presentation("F"))->Area();
    const std::uint32_t all = ui::WS_THICKFRAME | ui::WS_MINIMIZEBOX | ui::WS_MAXIMIZEBOX;
    struct Case {
        const char* name;
        const char* resize;
        const char* iconify;
        std::uint32_t frame;
        bool can_minimise, can_maximise;
    } cases[] = {
        {"D1", "1", "1", all, true, true},
        {"D2", "0", "1", ui::WS_MINIMIZEBOX, true, false},
        {"D3", "1", "0", ui::WS_THICKFRAME | ui::WS_MAXIMIZEBOX, false, true},
        {"D4", "0", "0", 0, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(Make(c.name, {{"TYPE", "ZMDICHILD"}, {"PARENT", "F"}, {"RESIZE", c.resize}, {"ICONIFY", c.iconify}}),
                  "");
        const int n = area->number_of(Window(c.name));
        ASSERT_NE(n, 0);
        EXPECT_EQ(area->frame_style(n), c.frame);
        EXPECT_EQ(area->user_state(n, ui::SW_SHOWMINIMIZED), c.can_minimise);
        Estart();
        EXPECT_EQ(Get({c.name, "MIN"}), c.can_minimise ? "1" : "0");
        area->user_state(n, ui::SW_RESTORE);
        EXPECT_EQ(area->user_state(n, ui::SW_SHOWMAXIMIZED), c.can_maximise);
        Estart();
        EXPECT_EQ(Get({c.name, "ZMAX"}), c.can_maximise ? "1" : "0");
        area->user_state(n, ui::SW_RESTORE);
        Estart();
    }
    // A plain window: the minimise button only with ICONIFY.
    ASSERT_EQ(Make("P1", {{"TITLE", "p1"}}), "");
    ASSERT_EQ(Make("P0", {{"TITLE", "p0"}, {"ICONIFY", "0"}, {"RESIZE", "0"}}), "");
    EXPECT_EQ(ui.get_style(Window("P1")) & all, all);
    EXPECT_EQ(ui.get_style(Window("P0")) & all, 0u);
}

// A child made without POS opens a step below and right of the one made
// before; one whose frame would then reach past the client area starts
// again at the top-left corner, and the steps go on from there.  POS
// given by M is kept as it is.
TEST_F(MwMdi, ANewChildCascadesAndStartsAgainAtTheTopLeftBeforeLeavingTheClientArea) {
    // A, B and C took the first three steps.
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"N1", "72,72,PIXEL"}, {"N2", "96,96,PIXEL"}, {"N3", "120,120,PIXEL"}, {"N4", "144,144,PIXEL"},
        {"N5", "0,0,PIXEL"},   {"N6", "24,24,PIXEL"}};
    for (const auto& [name, pos] : expected) {
        ASSERT_EQ(Make(name, {{"TYPE", "ZMDICHILD"}, {"PARENT", "F"}, {"SIZE", "300,250"}}), "");
        EXPECT_EQ(Get({name, "POS"}), pos) << name;
        const ui::Rect r = RectOf(name);
        EXPECT_LE(r.bottom, 400) << name;
        EXPECT_LE(r.right, 600) << name;
    }
    ASSERT_EQ(Make("P", {{"TYPE", "ZMDICHILD"}, {"PARENT", "F"}, {"SIZE", "300,250"}, {"POS", "400,300"}}), "");
    EXPECT_EQ(Get({"P", "POS"}), "400,300,PIXEL");
    EXPECT_EQ(ui.check_invariants(), "");
}

TEST_F(MwMdi, CtrlF4FiresCloseOnlyWithTheEventAndAKillInItLeavesASiblingActive) {
    // Without a CLOSE event the child stays.
    CtrlKey(ui::VK_F1 + 3);
    EXPECT_EQ(Get({"F", "ZMDIACTIVE"}), "C");
    EXPECT_TRUE(log.empty());
    // Its own CLOSE callback kills it: the first child in name order takes
    // the activation and the focus.
    Set({"C", "EVENT", "CLOSE"}, "KILL C");
    CtrlKey(ui::VK_F1 + 3);
    EXPECT_EQ(log, (std::vector<std::string>{"KILL C", "A FOCUS"}));
    EXPECT_EQ(Window("C"), ui::kNoWindow);
    EXPECT_EQ(Get({"F", "ZMDIACTIVE"}), "A");
    EXPECT_EQ(ui.get_focus(), Window("A"));
    // Killing the frame from a child's callback takes every child with it.
    Set({"A", "EVENT", "CLOSE"}, "KILL F");
    CtrlKey(ui::VK_F1 + 3);
    EXPECT_EQ(Window("F"), ui::kNoWindow);
    EXPECT_EQ(Window("A"), ui::kNoWindow);
    EXPECT_EQ(Window("B"), ui::kNoWindow);
    EXPECT_EQ(ui.check_invariants(), "");
}

TEST_F(MwMdi, TileAndCascadePlaceTheShownChildrenWithTheActiveOneFirst) {
    // Hiding the active C hands the activation to A.
    Set({"C", "VISIBLE"}, "0");
    // Side by side, then one above the other; the active child first.
    EXPECT_EQ(MwMdiArrange("F", 2, false, false), 0);
    EXPECT_EQ(RectOf("A"), (ui::Rect{0, 0, 300, 400}));
    EXPECT_EQ(RectOf("B"), (ui::Rect{300, 0, 600, 400}));
    EXPECT_EQ(MwMdiArrange("F", 2, true, false), 0);
    EXPECT_EQ(RectOf("A"), (ui::Rect{0, 0, 600, 200}));
    EXPECT_EQ(RectOf("B"), (ui::Rect{0, 200, 600, 400}));
    EXPECT_EQ(Get({"B", "SIZE"}), "600,200,PIXEL");
    // A disabled child stays where it is when asked to skip it.
    Set({"B", "ACTIVE"}, "0");
    EXPECT_EQ(MwMdiArrange("F", 2, false, true), 0);
    EXPECT_EQ(RectOf("A"), (ui::Rect{0, 0, 600, 400}));
    EXPECT_EQ(RectOf("B"), (ui::Rect{0, 200, 600, 400}));
    Set({"B", "ACTIVE"}, "1");
    // Cascade: a step apart, two thirds of the area, the active on top.
    EXPECT_EQ(MwMdiArrange("F", 1, false, false), 0);
    EXPECT_EQ(RectOf("B"), (ui::Rect{0, 0, 400, 266}));
    EXPECT_EQ(RectOf("A"), (ui::Rect{24, 24, 424, 290}));
    EXPECT_EQ(ui.children(Client()).front(), Window("A"));
    // Four children tile two by two, the new active D first.
    Set({"C", "VISIBLE"}, "1");
    MakeChild("D");
    MwMdiArrange("F", 2, false, false);
    EXPECT_EQ(RectOf("D"), (ui::Rect{0, 0, 300, 200}));
    EXPECT_EQ(RectOf("A"), (ui::Rect{300, 0, 600, 200}));
    EXPECT_EQ(RectOf("C"), (ui::Rect{300, 200, 600, 400}));
    // Only a frame arranges.
    EXPECT_EQ(MwMdiArrange("A", 2, false, false), -1);
    EXPECT_EQ(ui.check_invariants(), "");
}

// A child's sub-window offers its close button only while the child has
// a CLOSE event: without one nothing would close it.
TEST_F(MwMdi, AChildShowsItsCloseButtonOnlyWithACloseEvent) {
    ui::MdiAreaPeer* area = static_cast<MpMDI*>(Presentation("F"))->Area();
    const int na = area->number_of(Window("A"));
    EXPECT_FALSE(area->close_button(na));
    Set({"A", "EVENT", "CLOSE"}, "A CLOSE");
    EXPECT_TRUE(area->close_button(na));
    Later([&] { area->user_close(na); });
    Estart();
    EXPECT_EQ(log, (std::vector<std::string>{"A CLOSE"}));
    K({"A", "EVENT", "CLOSE"});
    EXPECT_FALSE(area->close_button(na));
    EXPECT_FALSE(area->user_close(na));
    // Made with the event in its creation command, the child has the
    // button from the start.
    static const int token = 0;
    std::string_view type[] = {"E", "TYPE"}, parent[] = {"E", "PARENT"}, close[] = {"E", "EVENT", "CLOSE"};
    for (auto [subs, n, value] : {std::tuple{type, 2, "ZMDICHILD"}, std::tuple{parent, 2, "F"},
                                  std::tuple{close, 3, "E CLOSE"}}) {
        MwHold(&token);
        MwSet(4, subs, n, value);
        MwHold(nullptr);
    }
    MwCommandEnd(&token, true);
    EXPECT_TRUE(area->close_button(area->number_of(Window("E"))));
}

// A click on the empty client area beside the active child fires the
// frame's pointer events and leaves the keyboard where it was: no UNFOCUS
// of the child or its gadget (no CHANGE of an edited TEXT), no FOCUS of the
// frame, and what is typed next goes on into the child's gadget.  With no
// child shown the client area has the keyboard and keeps it.
TEST_F(MwMdi, AClickOnTheEmptyClientAreaLeavesTheKeyboardWithTheActiveChild) {
    RegisterGadgetTypes();
    EXPECT_EQ(Set({"C", "SIZE"}, "200,150"), "");
    {
        static const int token = 0;
        std::string_view type[] = {"C", "G", "T", "TYPE"}, pos[] = {"C", "G", "T", "POS"},
                         size[] = {"C", "G", "T", "SIZE"};
        for (auto [subs, value] :
             {std::pair{type, "TEXT"}, std::pair{pos, "10,10"}, std::pair{size, "150,24"}}) {
            MwHold(&token);
            MwSet(4, subs, 4, value);
            MwHold(nullptr);
        }
        MwCommandEnd(&token, true);
    }
    for (const char* e : {"FOCUS", "UNFOCUS", "CHANGE"}) Set({"C", "G", "T", "EVENT", e}, std::string("T ") + e);
    for (const char* e : {"FOCUS", "UNFOCUS"}) Set({"F", "EVENT", e}, std::string("F ") + e);
    EXPECT_EQ(Set({"C", "NEXTG"}, "T"), "");
    std::size_t at;
    ASSERT_TRUE(MModel::Get().Roots().windows.Find("C", &at));
    const ui::Hwnd text = WindowPresentation(FindGadget(MModel::Get().Roots().windows.At(at), "T"))->Hwnd();
    ui.set_focus(text);
    Estart();
    ASSERT_EQ(Get({"F", "ZMDIACTIVE"}), "C");
    ASSERT_EQ(ui.get_focus(), text);
    const ui::Rect area = ui.get_window_rect(Client());
    const ui::Point empty{area.right - 10, area.bottom - 10};
    ASSERT_EQ(ui.window_from_point(empty), Client());
    struct Case {
        const char* what;
        std::function<void()> before;
        std::vector<std::string> events;  // while the click is handled
        bool child;                       // a child is there to keep the keyboard
    } const cases[] = {
        {"a plain click", [] {}, {}, true},
        {"a click while the TEXT's CHANGE is pending",
         [&] {
             Later([&] { backend.type_text("ab"); });
             Estart();
         },
         {},
         true},
        {"a click with the frame's pointer events",
         [&] {
             for (const char* e : {"PDOWN", "CLICK", "PUP"}) Set({"F", "EVENT", e}, std::string("F ") + e);
         },
         {"F PDOWN", "F CLICK", "F PUP"},
         true},
        {"a click with no child",
         [&] {
             for (const char* c : {"A", "B", "C"}) K({c});
             Estart();
         },
         {"F PDOWN", "F CLICK", "F PUP"},
         false},
    };
    std::string typed;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.before();
        Estart();
        if (c.child) typed = Get({"C", "G", "T", "VALUE"});
        const ui::Hwnd had = ui.get_focus();
        ASSERT_EQ(had, c.child ? text : Client());
        log.clear();
        Later([&] { backend.click(ui::MK_LBUTTON, empty); });
        Estart();
        EXPECT_EQ(log, c.events);
        EXPECT_EQ(ui.get_focus(), had);
        if (!c.child) continue;
        EXPECT_EQ(Get({"F", "ZMDIACTIVE"}), "C");
        // Typing goes on into the TEXT.
        Later([&] { backend.type_text("x"); });
        Estart();
        EXPECT_EQ(Get({"C", "G", "T", "VALUE"}), typed + "x");
    }
    EXPECT_EQ(ui.check_invariants(), "");
}

// A press on a part of a child that is no gadget (its own window or the
// pane its gadgets scroll in) activates the child as Ctrl+F6 does: the
// keyboard goes to the gadget the child had it on (with the same UNFOCUS
// and FOCUS), and only then does the press fire the child's PDOWN.  On the
// active child such a press leaves the keyboard on its gadget.
TEST_F(MwMdi, AClickOnAnEmptyPartOfAChildGivesTheKeyboardToItsFocusGadget) {
    RegisterGadgetTypes();
    K({"C"});
    for (auto [c, pos] : {std::pair{"A", "0,0"}, std::pair{"B", "300,0"}}) {
        EXPECT_EQ(test::WindowCommand({{{c, "SIZE"}, "250,200"}, {{c, "POS"}, pos}}), "");
        for (auto [g, at] : {std::pair{"1", "10,10"}, std::pair{"2", "10,50"}}) {
            const std::string name = std::string(c) + g;
            EXPECT_EQ(test::WindowCommand({{{c, "G", name, "TYPE"}, "TEXT"},
                                           {{c, "G", name, "POS"}, at},
                                           {{c, "G", name, "SIZE"}, "150,24"}}),
                      "");
        }
        Set({c, "EVENT", "PDOWN"}, std::string(c) + " PDOWN");
    }
    Set({"A", "G", "A2", "EVENT", "FOCUS"}, "A2 FOCUS");
    const ui::Hwnd a2 = test::GadgetWindow("A", "A2"), b1 = test::GadgetWindow("B", "B1");
    ASSERT_NE(a2, ui::kNoWindow);
    // The user was on A2, then on B1.
    for (ui::Hwnd g : {a2, b1}) {
        ui.set_focus(g);
        Estart();
    }
    ASSERT_EQ(Get({"F", "ZMDIACTIVE"}), "B");
    ASSERT_EQ(ui.get_focus(), b1);
    auto empty_of = [&](const char* c) {
        const ui::Rect r = ui.get_window_rect(Window(c));
        return ui::Point{r.left + 200, r.top + 150};
    };
    for (const char* c : {"A", "B"}) {
        const ui::Hwnd under = ui.window_from_point(empty_of(c));
        ASSERT_TRUE(under == Window(c) || ui.is_child_of(Window(c), under)) << c;
        ASSERT_EQ(LookupWindowRef(under).IsGadget(), false) << c;
    }
    log.clear();
    Later([&] { backend.click(ui::MK_LBUTTON, empty_of("A")); });
    Estart();
    EXPECT_EQ(Get({"F", "ZMDIACTIVE"}), "A");
    EXPECT_EQ(ui.get_focus(), a2);
    EXPECT_EQ(log, (std::vector<std::string>{"B UNFOCUS", "A FOCUS", "A2 FOCUS", "A PDOWN"}));
    // Typing and Tab go on from A2.
    Later([&] { backend.type_text("x"); });
    Estart();
    EXPECT_EQ(Get({"A", "G", "A2", "VALUE"}), "x");
    // Again on the active child: the keyboard stays on A2.
    log.clear();
    Later([&] {
        backend.click(ui::MK_LBUTTON, empty_of("A"));
        backend.type_text("y");
    });
    Estart();
    EXPECT_EQ(log, (std::vector<std::string>{"A PDOWN"}));
    EXPECT_EQ(ui.get_focus(), a2);
    EXPECT_EQ(Get({"A", "G", "A2", "VALUE"}), "xy");
    // And back to B, whose keyboard was on B1.
    log.clear();
    Later([&] { backend.click(ui::MK_LBUTTON, empty_of("B")); });
    Estart();
    EXPECT_EQ(Get({"F", "ZMDIACTIVE"}), "B");
    EXPECT_EQ(ui.get_focus(), b1);
    EXPECT_EQ(log, (std::vector<std::string>{"A UNFOCUS", "B FOCUS", "B PDOWN"}));
    EXPECT_EQ(ui.check_invariants(), "");
}

// While an APPLICATION-modal window disables the frame, the user's
// activation of another child that reaches the area (a click on the
// disabled frame) changes nothing: the active child stays in front.
TEST_F(MwMdi, AnActivationOfAChildUnderAModalWindowChangesNothing) {
    ASSERT_EQ(Make("D", {{"MODAL", "APPLICATION"}, {"TITLE", "dialog"}}), "");
    ASSERT_FALSE(ui.is_window_enabled(Window("F")));
    ui::MdiAreaPeer* area = static_cast<MpMDI*>(Presentation("F"))->Area();
    const int na = area->number_of(Window("A")), nc = area->number_of(Window("C"));
    Estart();
    log.clear();
    Later([&] { area->user_activate(na); });
    Estart();
    EXPECT_EQ(Get({"F", "ZMDIACTIVE"}), "C");
    EXPECT_EQ(area->active(), nc);
    EXPECT_EQ(ui.children(Client()).front(), Window("C"));
    EXPECT_TRUE(log.empty());
    // The dialog gone, the same activation counts.
    K({"D"});
    Later([&] { area->user_activate(na); });
    Estart();
    EXPECT_EQ(Get({"F", "ZMDIACTIVE"}), "A");
}

// The active child minimised, by the user or by M, leaves the keyboard:
// the next child that can be active and is not minimised becomes the
// active one (its FOCUS after the child's UNFOCUS); with none, the
// client area takes the keyboard and the strip stays the active child.
TEST_F(MwMdi, AMinimisedActiveChildHandsTheKeyboardOn) {
    Set({"C", "EVENT", "MIN"}, "C MIN");
    ASSERT_EQ(ui.get_focus(), Window("C"));
    log.clear();
    Later([&] { ui.post_message(Window("C"), ui::WM_SYSCOMMAND, ui::SC_MINIMIZE, 0); });
    Estart();
    EXPECT_EQ(log, (std::vector<std::string>{"C MIN", "C UNFOCUS", "A FOCUS"}));
    EXPECT_EQ(Get({"F", "ZMDIACTIVE"}), "A");
    EXPECT_EQ(ui.get_focus(), Window("A"));
    // B cannot be active; M minimises A: C is a strip, so none is left.
    Set({"B", "ACTIVE"}, "0");
    log.clear();
    Set({"A", "MIN"}, "1");
    Estart();
    EXPECT_EQ(Get({"F", "ZMDIACTIVE"}), "A");
    EXPECT_EQ(ui.get_focus(), Client());
    // Keys typed now reach no child.
    Set({"A", "EVENT", "KEYDOWN"}, "A KEYDOWN");
    log.clear();
    Later([&] { backend.key_press('X'); });
    Estart();
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(ui.check_invariants(), "");
}

// SIZE and POS given in the creation command place the child's client
// area (the toolkit's sub-window sizing has the same check).
TEST_F(MwMdi, TheSizeGivenAtCreationIsTheChildsClientArea) {
    EXPECT_EQ(Make("D", {{"TYPE", "ZMDICHILD"}, {"PARENT", "F"}, {"UNITS", "PIXEL"}, {"SIZE", "200,100"},
                         {"POS", "30,40"}}),
              "");
    const ui::Rect c = ui.get_client_rect(Window("D"));
    EXPECT_EQ((ui::Size{c.width(), c.height()}), (ui::Size{200, 100}));
    EXPECT_EQ(Get({"D", "SIZE"}), "200,100,PIXEL");
    EXPECT_EQ(Get({"D", "POS"}), "30,40,PIXEL");
}

TEST_F(MwMdi, AChildMinimisesAndMaximisesInsideTheClientArea) {
    for (const char* e : {"MIN", "MAX", "RESTORE", "RESIZE"}) Set({"A", "EVENT", e}, std::string("A ") + e);
    Set({"A", "ITITLE"}, "a-icon");
    Set({"A", "TITLE"}, "a");
    const ui::Rect normal = RectOf("A");
    const ui::Hwnd a = Window("A");
    // The user activates A (a click on it, the window menu).
    ui.send_message(Client(), ui::WM_MDIACTIVATE, a, 0);
    EXPECT_EQ(Get({"F", "ZMDIACTIVE"}), "A");
    // What the user does fires the events and is reported in MIN and ZMAX.
    Later([&] { ui.post_message(a, ui::WM_SYSCOMMAND, ui::SC_MAXIMIZE, 0); });
    Estart();
    EXPECT_EQ(RectOf("A"), (ui::Rect{0, 0, 600, 400}));
    EXPECT_EQ(Get({"A", "ZMAX"}), "1");
    // The frame resized: the maximised active child follows and fires RESIZE.
    Later([&] { ui.move_window(Window("F"), ui::Rect{0, 0, 500, 300}); });
    Estart();
    EXPECT_EQ(RectOf("A"), (ui::Rect{0, 0, 500, 300}));
    Later([&] { ui.post_message(a, ui::WM_SYSCOMMAND, ui::SC_MINIMIZE, 0); });
    Estart();
    EXPECT_EQ(RectOf("A"), (ui::Rect{0, 300 - MpMDI::kIconHeight, MpMDI::kIconWidth, 300}));
    EXPECT_EQ(ui.get_window_text(a), "a-icon");
    EXPECT_EQ(Get({"A", "MIN"}), "1");
    Later([&] { ui.post_message(a, ui::WM_SYSCOMMAND, ui::SC_RESTORE, 0); });
    Estart();
    EXPECT_EQ(RectOf("A"), normal);
    EXPECT_EQ(ui.get_window_text(a), "a");
    EXPECT_EQ(Get({"A", "MIN"}) + Get({"A", "ZMAX"}), "00");
    // Minimised, the active A hands the keyboard on to the next child.
    EXPECT_EQ(log,
              (std::vector<std::string>{"A MAX", "A RESIZE", "A MIN", "A UNFOCUS", "B FOCUS", "A RESTORE"}));
    // From M the states change without events.
    log.clear();
    Set({"A", "ZMAX"}, "1");
    EXPECT_EQ(RectOf("A"), (ui::Rect{0, 0, 500, 300}));
    Set({"A", "ZMAX"}, "0");
    EXPECT_EQ(RectOf("A"), normal);
    // A child that cannot be minimised stays.
    {
        static const int token = 0;
        std::string_view type[] = {"E", "TYPE"}, parent[] = {"E", "PARENT"}, iconify[] = {"E", "ICONIFY"};
        for (auto [subs, value] :
             {std::pair{type, "ZMDICHILD"}, std::pair{parent, "F"}, std::pair{iconify, "0"}}) {
            MwHold(&token);
            MwSet(4, subs, 2, value);
            MwHold(nullptr);
        }
        MwCommandEnd(&token, true);
    }
    const ui::Rect e = RectOf("E");
    Set({"E", "MIN"}, "1");
    EXPECT_EQ(RectOf("E"), e);
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(ui.check_invariants(), "");
}

// The window events of an MDI frame and of its children are of the
// class WINDOW, as a plain window's are.
TEST_F(MwMdi, TheWindowEventsOfTheFrameAndItsChildrenAreOfClassWindow) {
    MModel::Get().Loop().SetExec([this](std::string_view callback, const std::string_view*) {
        std::string line(callback);
        line += ' ';
        if (MQEvent* e = MModel::Get().Loop().GetCurrentEvent()) e->GetAttr(kw::CLASS, line);
        log.push_back(line);
        return true;
    });
    for (const char* w : {"F", "A"})
        for (const char* e : {"MAX", "RESTORE", "MIN"}) Set({w, "EVENT", e}, std::string(w) + " " + e);
    Later([&] { ui.show_window(Window("F"), ui::SW_SHOWMAXIMIZED); });
    Estart();
    Later([&] { ui.show_window(Window("F"), ui::SW_RESTORE); });
    Estart();
    const ui::Hwnd a = Window("A");
    ui.send_message(Client(), ui::WM_MDIACTIVATE, a, 0);
    for (std::uint32_t command : {ui::SC_MAXIMIZE, ui::SC_RESTORE, ui::SC_MINIMIZE}) {
        Later([&] { ui.post_message(a, ui::WM_SYSCOMMAND, command, 0); });
        Estart();
    }
    EXPECT_EQ(log, (std::vector<std::string>{"F MAX WINDOW", "F RESTORE WINDOW", "A MAX WINDOW",
                                             "A RESTORE WINDOW", "A MIN WINDOW", "A UNFOCUS WINDOW",
                                             "B FOCUS WINDOW"}));
}

// A child with SCROLL holds its gadgets in a pane: a gadget past the
// window's edge brings the window layer's scroll bars over their extent;
// the bars, the scroll keys and the wheel move the pane, so the gadget's
// window shows offset by the scroll position while its POS stays; a
// larger window, or the gadget moved inside, leaves nothing to scroll.
TEST_F(MwMdi, AScrollingChildShowsItsGadgetsOffsetByTheScrollBars) {
    RegisterGadgetTypes();
    Set({"A", "UNITS"}, "PIXEL");
    Set({"A", "SIZE"}, "200,100");
    {
        static const int token = 0;
        std::string_view type[] = {"A", "G", "B", "TYPE"}, pos[] = {"A", "G", "B", "POS"},
                         size[] = {"A", "G", "B", "SIZE"};
        for (auto [subs, value] : {std::pair{type, "BUTTON"}, std::pair{pos, "300,250"}, std::pair{size, "80,30"}}) {
            MwHold(&token);
            MwSet(4, subs, 4, value);
            MwHold(nullptr);
        }
        MwCommandEnd(&token, true);
    }
    auto* child = static_cast<MpMDIChild*>(Presentation("A"));
    std::size_t at;
    MModel::Get().Roots().windows.Find("A", &at);
    MpWindow* button = WindowPresentation(FindGadget(MModel::Get().Roots().windows.At(at), "B"));
    ASSERT_NE(button, nullptr);
    const ui::Hwnd a = Window("A"), b = button->Hwnd();
    // Where the gadget shows in the child's window.
    auto shown = [&] {
        const ui::Rect r = ui.get_window_rect(b), w = ui.get_window_rect(a);
        return ui::Point{r.left - w.left, r.top - w.top};
    };
    EXPECT_NE(ui.get_parent(b), a) << "in the pane";
    EXPECT_TRUE(ui.is_child_of(a, b));
    EXPECT_EQ(child->ScrollExtent(), (ui::Size{380, 280}));
    ui::ScrollBarPeer* h = child->ScrollBar(false);
    ui::ScrollBarPeer* v = child->ScrollBar(true);
    ASSERT_NE(h, nullptr);
    ASSERT_NE(v, nullptr);
    EXPECT_TRUE(ui.is_window_visible(h->hwnd()));
    EXPECT_TRUE(ui.is_window_visible(v->hwnd()));
    // Each bar takes 16 pixels from the other direction.
    EXPECT_EQ(v->page(), 84);
    EXPECT_EQ(h->page(), 184);
    EXPECT_EQ(shown(), (ui::Point{300, 250}));
    struct Step {
        const char* what;
        std::function<void()> act;
        ui::Point scroll;
    } steps[] = {
        {"the vertical bar's page down", [&] { v->user_scroll(ui::SB_PAGEDOWN); }, {0, 28}},
        {"its arrow, a tenth of a page", [&] { v->user_scroll(ui::SB_LINEDOWN); }, {0, 30}},
        {"the horizontal bar's thumb dragged", [&] { h->user_drag(150); }, {150, 30}},
        {"End, to the right end", [&] { backend.key_press(ui::VK_END); }, {196, 30}},
        {"Ctrl+End, to the bottom",
         [&] {
             backend.key_down(ui::VK_CONTROL);
             backend.key_press(ui::VK_END);
             backend.key_up(ui::VK_CONTROL);
         },
         {196, 196}},
        {"a page further, held at the bottom", [&] { v->user_scroll(ui::SB_PAGEDOWN); }, {196, 196}},
        {"the wheel a notch up, three lines", [&] { backend.wheel(120, ui.client_to_screen(a, ui::Point{50, 50})); },
         {196, 190}},
        {"Ctrl+Home, to the top", [&] {
             backend.key_down(ui::VK_CONTROL);
             backend.key_press(ui::VK_HOME);
             backend.key_up(ui::VK_CONTROL);
         },
         {196, 0}},
    };
    ui.set_focus(a);
    for (const Step& step : steps) {
        Later(step.act);
        Estart();
        EXPECT_EQ(child->ScrollPos(), step.scroll) << step.what;
        EXPECT_EQ(shown(), (ui::Point{300 - step.scroll.x, 250 - step.scroll.y})) << step.what;
        EXPECT_EQ(v->pos(), step.scroll.y) << step.what;
        EXPECT_EQ(Get({"A", "G", "B", "POS"}), "300,250,PIXEL") << step.what;
    }
    // A window that holds the extent needs no bars and shows the gadget
    // where it is.
    Set({"A", "SIZE"}, "400,300");
    EXPECT_EQ(child->ScrollPos(), (ui::Point{0, 0}));
    EXPECT_FALSE(ui.is_window_visible(h->hwnd()));
    EXPECT_FALSE(ui.is_window_visible(v->hwnd()));
    EXPECT_EQ(shown(), (ui::Point{300, 250}));
    // Smaller again, scrolled; the gadget moved inside: nothing to scroll.
    Set({"A", "SIZE"}, "200,100");
    v->user_scroll(ui::SB_BOTTOM);
    Later([] {});
    Estart();
    EXPECT_EQ(child->ScrollPos().y, 196);
    Set({"A", "G", "B", "POS"}, "20,20");
    EXPECT_EQ(child->ScrollExtent(), (ui::Size{100, 50}));
    EXPECT_EQ(child->ScrollPos(), (ui::Point{0, 0}));
    EXPECT_EQ(shown(), (ui::Point{20, 20}));
    EXPECT_FALSE(ui.is_window_visible(v->hwnd()));
    // Killed, the gadget takes its extent with it.
    Set({"A", "G", "B", "POS"}, "20,400");
    EXPECT_EQ(child->ScrollExtent(), (ui::Size{100, 430}));
    K({"A", "G", "B"});
    EXPECT_EQ(child->ScrollExtent(), (ui::Size{0, 0}));
    EXPECT_EQ(ui.check_invariants(), "");
}

// The frame's menus: FBAR ("File", "Window" opening WIN) is the frame's
// bar, CBAR ("Edit") the bar A asks for; WIN ("Tile") takes the window
// list.
class MwMdiMenus : public MwMdi {
  protected:
    void SetUp() override {
        MwMdi::SetUp();
        RegisterMenuPresentations();
        for (auto [menu, item] : {std::pair{"FBAR", "File"}, {"CBAR", "Edit"}, {"WIN", "Tile"}})
            Set({"F", "M", menu, "CHOICE", item, "EVENT", "SELECT"}, std::string(item) + " SELECT");
        Set({"F", "M", "FBAR", "CHOICE", "Window", "SUBMENU"}, "WIN");
        Set({"F", "MENUBAR"}, "FBAR");
        Set({"A", "MENUBAR"}, "CBAR");
        log.clear();
    }
    void TearDown() override {
        MwMdi::TearDown();
        SetPresentationFactory(etype::MENU, nullptr);
        SetEntityMaker(etype::MENU, nullptr);
    }
    static MpMDI* FrameP() { return static_cast<MpMDI*>(Presentation("F")); }
    // The captions the frame's bar shows; "-" without a bar.
    static std::string BarItems() {
        ui::MenuBarPeer* bar = FrameP()->MenuBar();
        if (!bar) return "-";
        std::string out;
        for (const ui::MenuView::Item& i : bar->menu().items) out += i.text + ";";
        return out;
    }
    // The items of WIN's popup: "-" a separator, "*" before a checked one.
    static std::string ListItems() {
        std::size_t at;
        MeMDI* frame = static_cast<MeMDI*>(MModel::Get().Roots().windows.At(
            (MModel::Get().Roots().windows.Find("F", &at), at)).GetEntity());
        if (!frame->Collections().Menus().Find("WIN", &at)) return "none";
        auto* menu = static_cast<MpMenu*>(frame->Collections().Menus().At(at).GetEntity()->Presentation());
        std::string out;
        for (const ui::MenuView::Item& i : MwMenus().view(menu->Popup()).items)
            out += (i.separator ? "-" : (i.checked ? "*" : "") + i.text) + ";";
        return out;
    }
    void Activate(const std::string& child) { ui.send_message(Client(), ui::WM_MDIACTIVATE, Window(child), 0); }
};

TEST_F(MwMdiMenus, TheActiveChildsMenuBarStandsInForTheFramesWhileItIsActive) {
    // C, active, asks for no bar: the frame's shows, above the client area.
    EXPECT_EQ(BarItems(), "File;Window;");
    EXPECT_EQ(ui.get_window_rect_in_parent(Client()), (ui::Rect{0, MenuBarHost::kMenuBarHeight, 600, 400}));
    Activate("A");
    EXPECT_EQ(BarItems(), "Edit;");
    // Its command goes through the frame's command table to the item.
    ASSERT_TRUE(FrameP()->MenuBar()->user_choose(FrameP()->MenuBar()->menu().items[0].id));
    Estart();
    EXPECT_EQ(log, (std::vector<std::string>{"Edit SELECT"}));
    Activate("B");
    EXPECT_EQ(BarItems(), "File;Window;");
    Activate("A");
    // A new MENUBAR of the active child shows at once; an empty one gives
    // the frame's back.
    Set({"A", "MENUBAR"}, "WIN");
    EXPECT_EQ(BarItems(), "Tile;");
    Set({"A", "MENUBAR"}, "");
    EXPECT_EQ(BarItems(), "File;Window;");
    Set({"A", "MENUBAR"}, "CBAR");
    // The frame's own MENUBAR changing while A's shows waits for A to go.
    Set({"F", "MENUBAR"}, "WIN");
    EXPECT_EQ(BarItems(), "Edit;");
    Set({"A", "VISIBLE"}, "0");
    EXPECT_EQ(BarItems(), "Tile;");
    EXPECT_EQ(ui.check_invariants(), "");
}

TEST_F(MwMdiMenus, AMenuOrChildThatGoesLeavesNoBarBehind) {
    Activate("A");
    ASSERT_EQ(BarItems(), "Edit;");
    // The shown menu killed: the frame's comes back.
    K({"F", "M", "CBAR"});
    EXPECT_EQ(BarItems(), "File;Window;");
    // A's MENUBAR names a menu that is gone: A shows the frame's.
    Activate("B");
    Set({"F", "M", "CBAR", "CHOICE", "Cut"}, "Cut");
    Activate("A");
    EXPECT_EQ(BarItems(), "Cut;");
    // The active child killed while its menu shows.
    K({"A"});
    EXPECT_EQ(BarItems(), "File;Window;");
    // The frame's bar killed: no bar, the client area has the whole frame.
    K({"F", "M", "FBAR"});
    EXPECT_EQ(BarItems(), "-");
    EXPECT_EQ(ui.get_window_rect_in_parent(Client()), (ui::Rect{0, 0, 600, 400}));
    EXPECT_EQ(ui.check_invariants(), "");
}

TEST_F(MwMdiMenus, TheWindowListFollowsTheChildrenAndPickingOneActivatesIt) {
    Set({"A", "TITLE"}, "a");
    Set({"B", "TITLE"}, "b");
    Set({"F", "ZWINMENU"}, "WIN");
    EXPECT_EQ(ListItems(), "Tile;-;&1 a;&2 b;*&3 ;");
    // The bar's popup shows the list too.
    EXPECT_EQ(FrameP()->MenuBar()->menu().items[1].popup.size(), 5u);
    // Titles, hidden and killed children, and new items of the menu.
    Set({"C", "TITLE"}, "c");
    Set({"A", "VISIBLE"}, "0");
    Set({"F", "M", "WIN", "CHOICE", "Cascade"}, "Cascade");
    EXPECT_EQ(ListItems(), "Cascade;Tile;-;&1 b;*&2 c;");
    K({"C"});
    EXPECT_EQ(ListItems(), "Cascade;Tile;-;*&1 b;");
    Set({"A", "VISIBLE"}, "1");
    EXPECT_EQ(ListItems(), "Cascade;Tile;-;&1 a;*&2 b;");
    // Picking an entry in the bar activates its child, with its FOCUS.
    Estart();
    log.clear();
    ASSERT_TRUE(FrameP()->MenuBar()->user_choose(MpMDI::kFirstChildCommand));
    Estart();
    EXPECT_EQ(Get({"F", "ZMDIACTIVE"}), "A");
    EXPECT_EQ(log, (std::vector<std::string>{"B UNFOCUS", "A FOCUS"}));
    EXPECT_EQ(ListItems(), "Cascade;Tile;-;*&1 a;&2 b;");
    // ZWINMENU moved to another menu takes the list with it.
    Set({"F", "ZWINMENU"}, "CBAR");
    EXPECT_EQ(ListItems(), "Cascade;Tile;");
    Set({"F", "ZWINMENU"}, "WIN");
    // The list's menu killed: the bar's item loses its popup, nothing
    // dangles when children change afterwards.
    K({"F", "M", "WIN"});
    EXPECT_EQ(ListItems(), "none");
    Set({"B", "TITLE"}, "bb");
    K({"B"});
    EXPECT_EQ(BarItems(), "Edit;");
    EXPECT_EQ(ui.check_invariants(), "");
}

// A minimised child comes back from the keyboard: picked in the window
// list it is restored (its RESTORE) before it takes the activation and
// the keyboard; Ctrl+F5 restores the active child left as a strip, and
// is the program's key (KEYDOWN) while the active child is not minimised.
TEST_F(MwMdiMenus, AMinimisedChildComesBackByTheWindowListOrCtrlF5) {
    K({"A", "MENUBAR"});
    for (const char* c : {"A", "B", "C"}) Set({c, "TITLE"}, c);
    Set({"F", "ZWINMENU"}, "WIN");
    Set({"A", "EVENT", "RESTORE"}, "A RESTORE");
    auto pick_a = [&] {
        ASSERT_NE(ListItems().find("&1 A;"), std::string::npos) << ListItems();
        Later([&] { FrameP()->MenuBar()->user_choose(MpMDI::kFirstChildCommand); });
        Estart();
    };
    auto minimise_a = [&] {
        Later([&] { ui.post_message(Window("A"), ui::WM_SYSCOMMAND, ui::SC_MINIMIZE, 0); });
        Estart();
        ASSERT_EQ(Get({"A", "MIN"}), "1");
        log.clear();
    };
    // A minimised by M behind the active C, then picked.
    Set({"A", "MIN"}, "1");
    Estart();
    log.clear();
    pick_a();
    EXPECT_EQ(log, (std::vector<std::string>{"A RESTORE", "C UNFOCUS", "A FOCUS"}));
    EXPECT_EQ(Get({"F", "ZMDIACTIVE"}), "A");
    EXPECT_EQ(Get({"A", "MIN"}), "0");
    EXPECT_EQ(ui.get_focus(), Window("A"));
    // No other child can be active: A minimised by its button stays the
    // active one as a strip, the client area holding the keyboard.
    for (const char* c : {"B", "C"}) Set({c, "ACTIVE"}, "0");
    for (const std::function<void()>& restore :
         {std::function<void()>(pick_a), std::function<void()>([&] { CtrlKey(ui::VK_F1 + 4); })}) {
        minimise_a();
        ASSERT_EQ(Get({"F", "ZMDIACTIVE"}), "A");
        ASSERT_EQ(ui.get_focus(), Client());
        restore();
        EXPECT_EQ(log, (std::vector<std::string>{"A RESTORE", "A FOCUS"}));
        EXPECT_EQ(Get({"A", "MIN"}), "0");
        EXPECT_EQ(ui.get_focus(), Window("A"));
    }
    // A shown as it was: Ctrl+F5 is A's key.
    Set({"A", "EVENT", "KEYDOWN"}, "A KEYDOWN");
    log.clear();
    CtrlKey(ui::VK_F1 + 4);
    EXPECT_EQ(log, (std::vector<std::string>{"A KEYDOWN", "A KEYDOWN"}));
    EXPECT_EQ(Get({"A", "MIN"}), "0");
    EXPECT_EQ(ui.check_invariants(), "");
}

TEST_F(MwMdiMenus, TheWindowListNamesTheChildrenInTheOrderTheyWereOpened) {
    // Opened after A, B and C, whatever their names sort to.
    MakeChild("Z");
    MakeChild("M");
    for (const char* c : {"A", "B", "C", "M", "Z"}) Set({c, "TITLE"}, c);
    Set({"F", "ZWINMENU"}, "WIN");
    EXPECT_EQ(ListItems(), "Tile;-;&1 A;&2 B;&3 C;&4 Z;*&5 M;");
    // Hidden and shown again it keeps its place; killed and made again it
    // is the newest.
    Set({"B", "VISIBLE"}, "0");
    Set({"B", "VISIBLE"}, "1");
    K({"A"});
    MakeChild("A");
    Set({"A", "TITLE"}, "A");
    EXPECT_EQ(ListItems(), "Tile;-;&1 B;&2 C;&3 Z;&4 M;*&5 A;");
    EXPECT_EQ(ui.check_invariants(), "");
}

// A child made by a callback of the frame's menu, its accelerator, its
// toolbar or a gadget of another child, or at the prompt, killed first or
// brand new, is the frame's active child once the program waits: in front,
// with its FOCUS, the keyboard on the gadget NEXTG names (given in the
// command that makes the window or in a later one), F1 about that gadget.
enum class Trigger { prompt, menu, accelerator, toolbar, gadget };
struct RemakeCase {
    std::string what;
    Trigger trigger;
    bool remade;        // C killed and made again; else N made new
    bool nextg_later;   // NEXTG in a command after the one making the window
};

void PrintTo(const RemakeCase& c, std::ostream* os) { *os << c.what; }

class MwMdiRemake : public MwMdi, public ::testing::WithParamInterface<RemakeCase> {
  protected:
    void SetUp() override {
        MwMdi::SetUp();
        RegisterGadgetTypes();
        RegisterMenuPresentations();
        RegisterToolbarPresentations();
        MModel::Get().Loop().SetExec([this](std::string_view callback, const std::string_view*) {
            std::string line(callback);
            if (line == "HELP") {
                std::string element;
                std::string_view subs[] = {"ELEMENT"};
                MwGet(3, subs, 1, &element);
                line += " " + element;
            }
            log.push_back(line);
            if (callback == "REMAKE") Remake();
            return true;
        });
        // A takes the whole left of the area with a button that remakes;
        // the frame's bar and toolbar have an item that remakes.
        Set({"A", "POS"}, "0,0");
        Set({"A", "SIZE"}, "200,150");
        Set({"C", "POS"}, "300,100");
        ASSERT_EQ(InOneCommand({{{"A", "G", "GO", "TYPE"}, "BUTTON"},
                                {{"A", "G", "GO", "POS"}, "10,10"},
                                {{"A", "G", "GO", "SIZE"}, "80,30"},
                                {{"A", "G", "GO", "EVENT", "SELECT"}, "REMAKE"}}),
                  "");
        ASSERT_EQ(InOneCommand({{{"F", "M", "BAR", "CHOICE", "New"}, "&New"},
                                {{"F", "M", "BAR", "CHOICE", "New", "ACCELERATOR"}, "CTRL+N"},
                                {{"F", "M", "BAR", "CHOICE", "New", "EVENT", "SELECT"}, "REMAKE"},
                                {{"F", "MENUBAR"}, "BAR"},
                                {{"F", "TB", "T", "TBPOS"}, "TOP"},
                                {{"F", "TB", "T", "CHOICE", "new"}, "New"},
                                {{"F", "TB", "T", "CHOICE", "new", "EVENT", "SELECT"}, "REMAKE"}}),
                  "");
        // C is active with the keyboard, as the child made last.
        Estart();
        log.clear();
    }
    void TearDown() override {
        MwMdi::TearDown();
        for (int type : {etype::MENU, etype::TOOLBAR, etype::BUTTON, etype::TEXT}) {
            SetPresentationFactory(type, nullptr);
            SetEntityMaker(type, nullptr);
        }
    }
    // The attributes of one SET command of several arguments.
    static std::string InOneCommand(std::vector<std::pair<std::vector<std::string_view>, std::string_view>> values) {
        return test::WindowCommand(values);
    }
    std::string Name() const { return GetParam().remade ? "C" : "N"; }
    // What the application's "New" does: the child killed, then made over
    // several commands.
    void Remake() {
        const std::string name = Name();
        const std::string_view n = name;
        if (GetParam().remade) K({n});
        std::vector<std::pair<std::vector<std::string_view>, std::string_view>> make = {
            {{n, "TYPE"}, "ZMDICHILD"},
            {{n, "PARENT"}, "F"},
            {{n, "POS"}, "250,60"},
            {{n, "SIZE"}, "300,200"},
            {{n, "EVENT", "FOCUS"}, "NEW FOCUS"},
            {{n, "EVENT", "HELP"}, "HELP"}};
        std::vector<std::pair<std::vector<std::string_view>, std::string_view>> gadgets = {
            {{n, "G", "NAME", "TYPE"}, "TEXT"},
            {{n, "G", "NAME", "POS"}, "10,40"},
            {{n, "G", "NAME", "SIZE"}, "150,25"},
            {{n, "G", "OK", "TYPE"}, "BUTTON"},
            {{n, "G", "OK", "POS"}, "10,80"},
            {{n, "G", "OK", "SIZE"}, "80,30"}};
        if (GetParam().nextg_later) {
            EXPECT_EQ(InOneCommand(make), "");
            EXPECT_EQ(InOneCommand(gadgets), "");
            EXPECT_EQ(Set({n, "TITLE"}, "Data entry"), "");
            EXPECT_EQ(InOneCommand({{{n, "NEXTG"}, "NAME"}, {{n, "DEFBUTTON"}, "OK"}}), "");
        } else {
            make.insert(make.end(), gadgets.begin(), gadgets.end());
            make.push_back({{n, "NEXTG"}, "NAME"});
            EXPECT_EQ(InOneCommand(make), "");
        }
    }
    ui::Hwnd Gadget(const std::string& window, const char* g) {
        return test::GadgetWindow(window, g);
    }
};

TEST_P(MwMdiRemake, AChildMadeByACallbackIsActiveInFrontWithTheKeyboardOnNextg) {
    const RemakeCase& c = GetParam();
    MpMDI* frame = static_cast<MpMDI*>(Presentation("F"));
    switch (c.trigger) {
    case Trigger::prompt:
        Remake();
        Estart();
        break;
    case Trigger::menu:
        Later([&] { frame->MenuBar()->user_choose(frame->MenuBar()->menu().items[0].id); });
        Estart();
        break;
    case Trigger::accelerator:
        CtrlKey('N');
        break;
    case Trigger::toolbar: {
        MpToolbar* bar = nullptr;
        for (ui::Hwnd h : ui.children(frame->Hwnd()))
            if (MpToolbar* b = MpToolbar::OfBar(frame->Self(), h)) bar = b;
        ASSERT_NE(bar, nullptr);
        Later([&] { bar->Peer()->user_click(MCommandTable::CommandId(bar->Slot(), 0)); });
        Estart();
        break;
    }
    case Trigger::gadget: {
        const ui::Rect go = ui.get_window_rect(Gadget("A", "GO"));
        Later([&] { backend.click(ui::MK_LBUTTON, ui::Point{go.left + 5, go.top + 5}); });
        Estart();
        break;
    }
    }
    const std::string name = Name();
    ASSERT_NE(Window(name), ui::kNoWindow);
    // The events since the remake: the UNFOCUS of the child that had the
    // keyboard (a killed one has none) and the new child's FOCUS, no
    // other child's in between.
    const auto remake = std::find(log.begin(), log.end(), "REMAKE");
    ASSERT_EQ(remake == log.end(), c.trigger == Trigger::prompt);
    const std::vector<std::string> since(remake == log.end() ? log.begin() : remake + 1, log.end());
    const char* left = c.trigger == Trigger::gadget ? "A UNFOCUS" : c.remade ? nullptr : "C UNFOCUS";
    std::vector<std::string> events = {"NEW FOCUS"};
    if (left) events.insert(events.begin(), left);
    EXPECT_EQ(since, events);
    EXPECT_EQ(Get({"F", "ZMDIACTIVE"}), name);
    EXPECT_EQ(ui.children(Client()).front(), Window(name));
    EXPECT_EQ(frame->Area()->active(), frame->Area()->number_of(Window(name)));
    EXPECT_EQ(ui.get_focus(), Gadget(name, "NAME"));
    // F1 asks about NAME; typing lands in it.
    log.clear();
    Later([&] { backend.key_press(ui::VK_F1); });
    Estart();
    EXPECT_EQ(log, (std::vector<std::string>{"HELP G,NAME"}));
    Later([&] { backend.type_text("x"); });
    Estart();
    EXPECT_EQ(Get({name, "G", "NAME", "VALUE"}), "x");
    EXPECT_EQ(ui.check_invariants(), "");
}

std::vector<RemakeCase> remake_cases() {
    struct T {
        const char* name;
        Trigger trigger;
    };
    std::vector<RemakeCase> out;
    for (T t : {T{"Prompt", Trigger::prompt}, T{"Menu", Trigger::menu}, T{"Accelerator", Trigger::accelerator},
                T{"Toolbar", Trigger::toolbar}, T{"GadgetOfAnotherChild", Trigger::gadget}})
        for (bool remade : {true, false})
            for (bool later : {false, true})
                out.push_back(RemakeCase{std::string(t.name) + (remade ? "Remade" : "New") +
                                             (later ? "NextgLater" : "NextgAtOnce"),
                                         t.trigger, remade, later});
    return out;
}

INSTANTIATE_TEST_SUITE_P(EveryPath, MwMdiRemake, ::testing::ValuesIn(remake_cases()),
                         [](const ::testing::TestParamInfo<RemakeCase>& info) { return info.param.what; });

// A minimised child shows only its strip: made active by any path, it
// leaves the keyboard with the client area, so keys typed reach none of
// its hidden gadgets and its FOCUS waits for its restoring, which gives
// NEXTG's gadget the focus.
enum class MinPath { next_key, previous_key, area_click, window_list, active_killed };

struct MinCase {
    const char* what;
    MinPath path;
};

void PrintTo(const MinCase& c, std::ostream* os) { *os << c.what; }

class MwMdiMinimised : public MwMdi, public ::testing::WithParamInterface<MinCase> {
  protected:
    void SetUp() override {
        MwMdi::SetUp();
        RegisterGadgetTypes();
        // A, the hindmost child, has a text and NEXTG on it, and is
        // minimised while C is active.
        static const int token = 0;
        std::vector<std::vector<std::string_view>> subs = {{"A", "G", "NAME", "TYPE"}, {"A", "G", "NAME", "POS"},
                                                           {"A", "G", "NAME", "SIZE"}, {"A", "NEXTG"}};
        const char* values[] = {"TEXT", "10,10", "150,24", "NAME"};
        for (std::size_t i = 0; i < subs.size(); ++i) {
            MwHold(&token);
            MwSet(4, subs[i].data(), int(subs[i].size()), values[i]);
            MwHold(nullptr);
        }
        MwCommandEnd(&token, true);
        Set({"A", "EVENT", "RESTORE"}, "A RESTORE");
        Set({"A", "MIN"}, "1");
        Estart();
        log.clear();
    }
    void TearDown() override {
        MwMdi::TearDown();
        SetPresentationFactory(etype::TEXT, nullptr);
        SetEntityMaker(etype::TEXT, nullptr);
    }
    ui::Hwnd Name() {
        std::size_t at;
        if (!MModel::Get().Roots().windows.Find("A", &at)) return ui::kNoWindow;
        MpWindow* p = WindowPresentation(FindGadget(MModel::Get().Roots().windows.At(at), "NAME"));
        return p ? p->Hwnd() : ui::kNoWindow;
    }
};

TEST_P(MwMdiMinimised, AMinimisedActiveChildGivesItsGadgetsNoKeysUntilRestored) {
    MpMDI* frame = static_cast<MpMDI*>(Presentation("F"));
    ASSERT_NE(Name(), ui::kNoWindow);
    ASSERT_EQ(Get({"A", "MIN"}), "1");
    ASSERT_EQ(Get({"F", "ZMDIACTIVE"}), "C");
    switch (GetParam().path) {
    case MinPath::next_key:
        CtrlKey(ui::VK_F1 + 5);
        CtrlKey(ui::VK_F1 + 5);
        break;
    case MinPath::previous_key: CtrlKey(ui::VK_TAB, true); break;
    case MinPath::area_click:
        Later([&] { frame->Area()->user_activate(frame->Area()->number_of(Window("A"))); });
        Estart();
        break;
    case MinPath::window_list:
        ui.send_message(Client(), ui::WM_MDIACTIVATE, Window("A"), 0);
        Estart();
        break;
    case MinPath::active_killed:
        // The first child in name order takes over from the killed one.
        K({"C"});
        Estart();
        break;
    }
    ASSERT_EQ(Get({"F", "ZMDIACTIVE"}), "A");
    EXPECT_EQ(ui.get_focus(), Client());
    EXPECT_EQ(std::count(log.begin(), log.end(), "A FOCUS"), 0);
    // Typing, Space and Enter change nothing in A.
    log.clear();
    Later([&] {
        backend.type_text("Zed ");
        backend.key_press(ui::VK_RETURN);
    });
    Estart();
    EXPECT_EQ(Get({"A", "G", "NAME", "VALUE"}), "");
    EXPECT_TRUE(log.empty());
    // Restored, A focuses NEXTG's gadget and typing lands there.
    Later([&] { frame->Area()->user_state(frame->Area()->number_of(Window("A")), ui::SW_RESTORE); });
    Estart();
    EXPECT_EQ(log, (std::vector<std::string>{"A RESTORE", "A FOCUS"}));
    EXPECT_EQ(ui.get_focus(), Name());
    Later([&] { backend.type_text("x"); });
    Estart();
    EXPECT_EQ(Get({"A", "G", "NAME", "VALUE"}), "x");
    EXPECT_EQ(ui.check_invariants(), "");
}

INSTANTIATE_TEST_SUITE_P(EveryPath, MwMdiMinimised,
                         ::testing::Values(MinCase{"CtrlF6", MinPath::next_key},
                                           MinCase{"CtrlShiftTab", MinPath::previous_key},
                                           MinCase{"AreaClick", MinPath::area_click},
                                           MinCase{"WindowList", MinPath::window_list},
                                           MinCase{"ActiveChildKilled", MinPath::active_killed}),
                         [](const ::testing::TestParamInfo<MinCase>& info) { return info.param.what; });

// A child that goes while another is active leaves the active one active,
// in front and with its keyboard: no events for it or the frame.  The
// active child going hands the activation to the first in name order
// without the frame's FOCUS and UNFOCUS in between.
enum class CloseBy { user, callback, prompt };

struct CloseCase {
    const char* what;
    CloseBy by;
    const char* child;                  // the one that goes
    std::vector<std::string> events;    // logged from the action on
    const char* active;                 // active after
};

void PrintTo(const CloseCase& c, std::ostream* os) { *os << c.what; }

class MwMdiClose : public MwMdi, public ::testing::WithParamInterface<CloseCase> {};

TEST_P(MwMdiClose, ClosingAChildLeavesTheActiveOneOrHandsOnWithoutTheFrame) {
    const CloseCase& c = GetParam();
    MpMDI* frame = static_cast<MpMDI*>(Presentation("F"));
    Set({"F", "EVENT", "FOCUS"}, "F FOCUS");
    Set({"F", "EVENT", "UNFOCUS"}, "F UNFOCUS");
    const std::string kill = std::string("KILL ") + c.child;
    for (const char* w : {"A", "B", "C"}) Set({w, "EVENT", "CLOSE"}, kill);
    // C is active in front, B behind it, A behind both.
    ASSERT_EQ(Get({"F", "ZMDIACTIVE"}), "C");
    ASSERT_EQ(ui.get_focus(), Window("C"));
    log.clear();
    switch (c.by) {
    case CloseBy::user:
        Later([&] { frame->Area()->user_close(frame->Area()->number_of(Window(c.child))); });
        Estart();
        break;
    case CloseBy::callback:
        // A key in C runs the callback that kills the child.
        Set({"C", "EVENT", "KEYDOWN"}, kill);
        Later([&] { backend.key_press('X'); });
        Estart();
        break;
    case CloseBy::prompt:
        K({c.child});
        Estart();
        break;
    }
    EXPECT_EQ(log, c.events);
    EXPECT_EQ(Window(c.child), ui::kNoWindow);
    EXPECT_EQ(Get({"F", "ZMDIACTIVE"}), c.active);
    EXPECT_EQ(ui.get_focus(), Window(c.active));
    EXPECT_EQ(ui.children(Client()).front(), Window(c.active));
    EXPECT_EQ(frame->Area()->active(), frame->Area()->number_of(Window(c.active)));
    EXPECT_EQ(ui.check_invariants(), "");
}

INSTANTIATE_TEST_SUITE_P(
    EveryWay, MwMdiClose,
    ::testing::Values(CloseCase{"BackgroundByUser", CloseBy::user, "B", {"KILL B"}, "C"},
                      CloseCase{"BackgroundByCallback", CloseBy::callback, "B", {"KILL B"}, "C"},
                      CloseCase{"BackgroundAtPrompt", CloseBy::prompt, "B", {}, "C"},
                      CloseCase{"HindmostByUser", CloseBy::user, "A", {"KILL A"}, "C"}),
    [](const ::testing::TestParamInfo<CloseCase>& info) { return info.param.what; });

// The active child going, by the user or by M in a callback or at the
// prompt, hands the keyboard straight to the child that takes over: its
// FOCUS and its gadget's, once each, with no FOCUS and UNFOCUS of the
// frame in between (its client area never holds the keyboard meanwhile).
// With no child left the frame takes the keyboard: its FOCUS, once.
enum class ActiveGoes { ctrl_f4, close_box, own_callback, dialog_yes, prompt };

struct ActiveCloseCase {
    std::string what;
    ActiveGoes by;
    bool others;   // A and B still open; else C is the only child
};

void PrintTo(const ActiveCloseCase& c, std::ostream* os) { *os << c.what; }

class MwMdiCloseActive : public MwMdi, public ::testing::WithParamInterface<ActiveCloseCase> {
  protected:
    void SetUp() override {
        MwMdi::SetUp();
        RegisterGadgetTypes();
        // A's first activation puts the keyboard on its text, NAME.
        static const int token = 0;
        std::vector<std::vector<std::string_view>> subs = {{"A", "G", "NAME", "TYPE"}, {"A", "G", "NAME", "POS"},
                                                           {"A", "G", "NAME", "SIZE"},
                                                           {"A", "G", "NAME", "EVENT", "FOCUS"}, {"A", "NEXTG"}};
        const char* values[] = {"TEXT", "10,10", "150,24", "A NAME FOCUS", "NAME"};
        for (std::size_t i = 0; i < subs.size(); ++i) {
            MwHold(&token);
            MwSet(4, subs[i].data(), int(subs[i].size()), values[i]);
            MwHold(nullptr);
        }
        MwCommandEnd(&token, true);
        Set({"F", "EVENT", "FOCUS"}, "F FOCUS");
        Set({"F", "EVENT", "UNFOCUS"}, "F UNFOCUS");
        Set({"C", "EVENT", "CLOSE"}, "KILL C");
        MModel::Get().Loop().SetExec([this](std::string_view callback, const std::string_view*) {
            log.emplace_back(callback);
            if (callback == "KILL C") K({"C"});
            if (callback == "CONFIRM") Confirm();
            if (callback == "YES") {
                K({"D"});
                K({"C"});
            }
            return true;
        });
        if (!GetParam().others) {
            K({"A"});
            K({"B"});
        }
        Estart();
        log.clear();
    }
    void TearDown() override {
        MwMdi::TearDown();
        for (int type : {etype::TEXT, etype::BUTTON}) {
            SetPresentationFactory(type, nullptr);
            SetEntityMaker(type, nullptr);
        }
    }
    // What an order form's OK does: an APPLICATION-modal dialog asks, and
    // its Yes takes the dialog and the form away.
    static void Confirm() {
        static const int token = 0;
        std::vector<std::vector<std::string_view>> subs = {
            {"D", "TYPE"},           {"D", "MODAL"},         {"D", "POS"},
            {"D", "SIZE"},           {"D", "G", "YES", "TYPE"}, {"D", "G", "YES", "POS"},
            {"D", "G", "YES", "SIZE"}, {"D", "G", "YES", "EVENT", "SELECT"}};
        const char* values[] = {"APPLICATION", "APPLICATION", "700,100", "200,100", "BUTTON", "10,10", "80,30", "YES"};
        for (std::size_t i = 0; i < subs.size(); ++i) {
            MwHold(&token);
            MwSet(4, subs[i].data(), int(subs[i].size()), values[i]);
            MwHold(nullptr);
        }
        MwCommandEnd(&token, true);
    }
    static ui::Hwnd Gadget(const std::string& window, const char* g) { return test::GadgetWindow(window, g); }
};

TEST_P(MwMdiCloseActive, TheNextChildOrTheFrameTakesTheKeyboardWithOneFocus) {
    const ActiveCloseCase& c = GetParam();
    MpMDI* frame = static_cast<MpMDI*>(Presentation("F"));
    ASSERT_EQ(Get({"F", "ZMDIACTIVE"}), "C");
    ASSERT_EQ(ui.get_focus(), Window("C"));
    std::vector<std::string> events;
    switch (c.by) {
    case ActiveGoes::ctrl_f4:
        CtrlKey(ui::VK_F1 + 3);
        events = {"KILL C"};
        break;
    case ActiveGoes::close_box:
        Later([&] { frame->Area()->user_close(frame->Area()->number_of(Window("C"))); });
        Estart();
        events = {"KILL C"};
        break;
    case ActiveGoes::own_callback:
        Set({"C", "EVENT", "KEYDOWN"}, "KILL C");
        Later([&] { backend.key_press('X'); });
        Estart();
        events = {"KILL C"};
        break;
    case ActiveGoes::dialog_yes:
        Set({"C", "EVENT", "KEYDOWN"}, "CONFIRM");
        Later([&] { backend.key_press('X'); });
        Estart();
        Later([&] {
            const ui::Rect yes = ui.get_window_rect(Gadget("D", "YES"));
            backend.click(ui::MK_LBUTTON, ui::Point{yes.left + 5, yes.top + 5});
        });
        // That wait was the dialog's and ends with it; the program waits
        // on, in the frame.
        Estart();
        Estart();
        events = {"CONFIRM", "C UNFOCUS", "YES"};
        break;
    case ActiveGoes::prompt:
        K({"C"});
        Estart();
        break;
    }
    if (c.others) {
        events.insert(events.end(), {"A FOCUS", "A NAME FOCUS"});
    } else {
        events.push_back("F FOCUS");
    }
    EXPECT_EQ(log, events);
    EXPECT_EQ(Window("C"), ui::kNoWindow);
    EXPECT_EQ(Get({"F", "ZMDIACTIVE"}), c.others ? "A" : "");
    EXPECT_EQ(ui.get_focus(), c.others ? Gadget("A", "NAME") : Client());
    // Typing lands in A's text.
    if (c.others) {
        Later([&] { backend.type_text("x"); });
        Estart();
        EXPECT_EQ(Get({"A", "G", "NAME", "VALUE"}), "x");
    }
    EXPECT_EQ(ui.check_invariants(), "");
}

std::vector<ActiveCloseCase> active_close_cases() {
    struct T {
        const char* name;
        ActiveGoes by;
    };
    std::vector<ActiveCloseCase> out;
    for (T t : {T{"CtrlF4", ActiveGoes::ctrl_f4}, T{"CloseBox", ActiveGoes::close_box},
                T{"OwnCallback", ActiveGoes::own_callback}, T{"DialogYes", ActiveGoes::dialog_yes},
                T{"Prompt", ActiveGoes::prompt}})
        for (bool others : {true, false})
            out.push_back(ActiveCloseCase{std::string(t.name) + (others ? "ToNextChild" : "ToFrame"), t.by, others});
    return out;
}

INSTANTIATE_TEST_SUITE_P(EveryPath, MwMdiCloseActive, ::testing::ValuesIn(active_close_cases()),
                         [](const ::testing::TestParamInfo<ActiveCloseCase>& info) { return info.param.what; });

}  // namespace
}  // namespace zvk::mw
