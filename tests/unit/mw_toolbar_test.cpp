// TOOLBAR elements on both back ends (headless with injected input, and
// the toolkit under the display-free platform): the bar docked on its
// side, its buttons with their ids, images and tooltips, a button's
// command firing SELECT or DESELECT and setting VALUE by its style, the
// pointer on the bar firing PDOWN, CLICK, PUP and PDRAG in order, and a
// toolbar killed from its own callback.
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
#include "mwapi/windows/menu_presentation.h"
#include "mwapi/windows/status_bar_presentation.h"
#include "mwapi/windows/toolbar_presentation.h"
#include "mwapi/windows/ui_layer.h"
#include "platform/ui/control_look.h"
#include "platform/ui/headless/headless_backend.h"
#include "platform/ui/image.h"
#include "platform/ui/messages.h"
#include "platform/ui/qt/qt_backend.h"
#include "platform/ui/qt/qt_peers.h"
#include "platform/ui/ui.h"

namespace zvk::mw {
namespace {

class MwToolbar : public ::testing::TestWithParam<bool> {
  protected:
    void SetUp() override {
        if (GetParam()) {
            setenv("QT_QPA_PLATFORM", "offscreen", 0);
            qt = ui::QtBackend::connect(true);
            ASSERT_NE(qt, nullptr);
            facade = std::make_unique<ui::Ui>(*qt);
        } else {
            facade = std::make_unique<ui::Ui>(headless);
        }
        RegisterWindowPresentations();
        RegisterToolbarPresentations();
        MwStart(facade.get());
        // Each callback is logged with the CHOICE and PPOS of its event;
        // a callback "KILL" kills its toolbar.
        MModel::Get().Loop().SetExec([this](std::string_view callback, const std::string_view*) {
            MQEvent* e = MModel::Get().Loop().GetCurrentEvent();
            std::string line(callback);
            for (int id : {kw::CHOICE, kw::PPOS}) {
                if (!e->HasAttr(id)) continue;
                line += ' ';
                e->GetAttr(id, line);
            }
            log.push_back(line);
            if (callback == "KILL") Kill({"W", "TB", "T"});
            return true;
        });
    }
    void TearDown() override {
        MModel::Stop();
        SetPresentationFactory(etype::APPLICATION, nullptr);
        SetPresentationFactory(etype::DISPLAY, nullptr);
        SetPresentationFactory(etype::TOOLBAR, nullptr);
        facade.reset();
        qt.reset();
    }
    static std::string Set(std::vector<std::string_view> subs, std::string_view value) {
        try {
            MwSet(4, subs.data(), int(subs.size()), value);
        } catch (const MError& e) {
            return "error";
        }
        return "";
    }
    static std::string Get(std::vector<std::string_view> subs) {
        std::string out;
        MwGet(4, subs.data(), int(subs.size()), &out);
        return out;
    }
    static void Kill(std::vector<std::string_view> subs) { MwKill(4, subs.data(), int(subs.size())); }
    static MpToolbar* Bar(const std::string& name) {
        std::string_view subs[] = {"W", "TB", name};
        std::size_t at;
        if (!MModel::Get().Roots().windows.Find("W", &at)) return nullptr;
        (void)subs;
        MElementRef window = MModel::Get().Roots().windows.At(at);
        auto* p = dynamic_cast<MpAppWin*>(WindowPresentation(window));
        if (!p) return nullptr;
        for (ui::Hwnd child : MwUi().children(p->Hwnd()))
            if (MpToolbar* bar = MpToolbar::OfBar(window, child))
                if (bar->Self().GetName() == name) return bar;
        return nullptr;
    }
    static ui::Hwnd Window() {
        std::size_t at;
        if (!MModel::Get().Roots().windows.Find("W", &at)) return ui::kNoWindow;
        return WindowPresentation(MModel::Get().Roots().windows.At(at))->Hwnd();
    }
    static void Estart() {
        const int one = 1;
        MwEstart(&one, "");
    }
    // A user's click on a button of the bar, seen through ESTART.
    void ClickButton(MpToolbar* bar, std::size_t index) {
        const std::uint32_t id = MCommandTable::CommandId(bar->Slot(), int(index));
        if (GetParam()) {
            const ui::Rect item = bar->Peer()->item_rect(index);
            const ui::Point at = MwUi().client_to_screen(bar->Hwnd(), ui::Point{item.left + item.width() / 2,
                                                                                item.top + item.height() / 2});
            qt->post_click(Window(), MwUi().screen_to_client(Window(), at));
        } else {
            bar->Peer()->user_click(id);
        }
        Estart();
    }
    // Window with a toolbar T of three buttons: a push, a check, a radio.
    void MakeBar() {
        ASSERT_EQ(Set({"W", "SIZE"}, "400,300"), "");
        ASSERT_EQ(Set({"W", "TB", "T", "CHOICE", "a"}, "Push"), "");
        ASSERT_EQ(Set({"W", "TB", "T", "CHOICE", "b", "STYLE"}, "CHECK"), "");
        ASSERT_EQ(Set({"W", "TB", "T", "CHOICE", "c", "STYLE"}, "RADIO"), "");
        for (const char* b : {"a", "b", "c"}) {
            ASSERT_EQ(Set({"W", "TB", "T", "CHOICE", b, "EVENT", "SELECT"}, std::string("SEL") + b), "");
            ASSERT_EQ(Set({"W", "TB", "T", "CHOICE", b, "EVENT", "DESELECT"}, std::string("DES") + b), "");
        }
    }
    ui::HeadlessBackend headless;
    std::unique_ptr<ui::QtBackend> qt;
    std::unique_ptr<ui::Ui> facade;
    std::vector<std::string> log;
};

TEST_P(MwToolbar, TheBarDocksOnItsSideWithItsButtonsInNameOrder) {
    MakeBar();
    ASSERT_EQ(Set({"W", "TB", "T", "CHOICE", "a", "ZTOOLTIP"}, std::string(100, 'x')), "");
    ASSERT_EQ(Set({"W", "TB", "T", "CHOICE", "a", "IMAGE"}, "2"), "");
    ASSERT_EQ(Set({"W", "TB", "R", "TBPOS"}, "RIGHT"), "");
    MpToolbar* bar = Bar("T");
    MpToolbar* right = Bar("R");
    ASSERT_NE(bar, nullptr);
    ASSERT_NE(right, nullptr);
    ui::Ui& u = MwUi();
    const ui::Rect client = u.get_client_rect(Window());
    // R comes first by name: it takes the right edge; T the top of the rest.
    EXPECT_EQ(u.get_window_rect_in_parent(right->Hwnd()), (ui::Rect{client.right - 36, 0, client.right, client.bottom}));
    EXPECT_EQ(u.get_window_rect_in_parent(bar->Hwnd()), (ui::Rect{0, 0, client.right - 36, 33}));
    EXPECT_EQ(Get({"W", "TB", "T", "POS"}), "0,0,PIXEL");
    // The first bar has slot 0: its first button is command 1.
    EXPECT_NE(bar->Slot(), right->Slot());
    const std::vector<ui::ToolButton> buttons = bar->Peer()->buttons();
    ASSERT_EQ(buttons.size(), 3u);
    EXPECT_EQ(buttons[0].id, MCommandTable::CommandId(bar->Slot(), 0));
    EXPECT_EQ(buttons[0].kind, ui::ToolButton::kPush);
    EXPECT_EQ(buttons[1].kind, ui::ToolButton::kCheck);
    // The tip is cut to 79 characters; without RESOURCE a button with a
    // caption shows it as its face (no picture), and one without a caption
    // the program's own bitmap of one 16 by 15 picture, the button face's
    // colour around it.
    EXPECT_EQ(buttons[0].tip, std::string(79, 'x'));
    EXPECT_EQ(buttons[0].text, "Push");
    for (const auto& b : buttons) EXPECT_EQ(bar->Peer()->image(b.id).index, -1) << b.text;
    ASSERT_EQ(Set({"W", "TB", "T", "CHOICE", "a"}, ""), "");
    const ui::ToolImage own = bar->Peer()->image(buttons[0].id);
    EXPECT_EQ(own.index, 2);
    ASSERT_NE(own.strip, nullptr);
    EXPECT_EQ(own.strip->width, 16);
    EXPECT_EQ(own.strip->height, 15);
    const ui::Colour face = ui::look::kFace;
    EXPECT_EQ(own.strip->at(0, 0),
              0xFF000000u | std::uint32_t(face.r) << 16 | std::uint32_t(face.g) << 8 | face.b);
    ASSERT_EQ(Set({"W", "TB", "T", "CHOICE", "b"}, ""), "");
    EXPECT_EQ(bar->Peer()->image(buttons[1].id).strip, own.strip);
    // With pictures of its own (RESOURCE) the bar shows them, captions or
    // not.
    ASSERT_EQ(Set({"W", "TB", "T", "RESOURCE"}, "R,,147"), "");
    EXPECT_EQ(bar->Peer()->image(buttons[2].id).index, 0);
    // ACTIVE disables the button on the bar.
    ASSERT_EQ(Set({"W", "TB", "T", "CHOICE", "b", "ACTIVE"}, "0"), "");
    EXPECT_FALSE(bar->Peer()->buttons()[1].enabled);
    // Hidden, the bar gives its room back.
    ASSERT_EQ(Set({"W", "TB", "R", "VISIBLE"}, "0"), "");
    EXPECT_EQ(u.get_window_rect_in_parent(bar->Hwnd()).right, client.right);
    EXPECT_EQ(u.check_invariants(), "");
}

// A menu bar keeps the top strip: a top toolbar and a status bar at the
// top lie below it, and take the strip back when the bar goes.
TEST_P(MwToolbar, TopBarsLieBelowTheMenuBar) {
    RegisterMenuPresentations();
    MakeBar();
    ASSERT_EQ(Set({"W", "ZSTATUSBAR", "SBPOS"}, "TOP"), "");
    ASSERT_EQ(Set({"W", "M", "BAR", "CHOICE", "File"}, "&File"), "");
    ASSERT_EQ(Set({"W", "MENUBAR"}, "BAR"), "");
    MpToolbar* bar = Bar("T");
    ASSERT_NE(bar, nullptr);
    auto* win = dynamic_cast<MpAppWin*>(WindowPresentation(MModel::Get().Roots().windows.At(0)));
    ASSERT_NE(win, nullptr);
    ASSERT_NE(win->MenuBar(), nullptr);
    const int menu = MenuBarHost::kMenuBarHeight;
    const ui::Rect status = MwUi().get_window_rect_in_parent(win->StatusBarPresentation()->Hwnd());
    EXPECT_EQ(status.top, menu);
    EXPECT_EQ(MwUi().get_window_rect_in_parent(bar->Hwnd()).top, status.bottom);
    Kill({"W", "MENUBAR"});
    EXPECT_EQ(win->MenuBar(), nullptr);
    EXPECT_EQ(MwUi().get_window_rect_in_parent(win->StatusBarPresentation()->Hwnd()).top, 0);
    SetPresentationFactory(etype::MENU, nullptr);
}

TEST_P(MwToolbar, ButtonsFireByTheirStyle) {
    MakeBar();
    MpToolbar* bar = Bar("T");
    ASSERT_NE(bar, nullptr);
    ClickButton(bar, 0);
    ClickButton(bar, 1);
    EXPECT_EQ(Get({"W", "TB", "T", "CHOICE", "b", "VALUE"}), "1");
    ClickButton(bar, 1);
    EXPECT_EQ(Get({"W", "TB", "T", "CHOICE", "b", "VALUE"}), "0");
    // A radio button already down fires nothing more.
    ClickButton(bar, 2);
    ClickButton(bar, 2);
    EXPECT_EQ(Get({"W", "TB", "T", "CHOICE", "c", "VALUE"}), "1");
    EXPECT_TRUE(bar->Peer()->checked(MCommandTable::CommandId(bar->Slot(), 2)));
    EXPECT_EQ(log, (std::vector<std::string>{"SELa a", "SELb b", "DESb b", "SELc c"}));
}

// A command that reaches the table from elsewhere (an accelerator, a
// menu) flips a check button as a click does.
TEST_P(MwToolbar, ACommandFromElsewhereFlipsACheckButton) {
    MakeBar();
    MpToolbar* bar = Bar("T");
    ASSERT_NE(bar, nullptr);
    const std::uint32_t id = MCommandTable::CommandId(bar->Slot(), 1);
    MwUi().post_message(Window(), ui::WM_COMMAND, ui::make_lparam(int(id), 1), 0);
    Estart();
    EXPECT_TRUE(bar->Peer()->checked(id));
    EXPECT_EQ(Get({"W", "TB", "T", "CHOICE", "b", "VALUE"}), "1");
    EXPECT_EQ(log, std::vector<std::string>{"SELb b"});
}

TEST_P(MwToolbar, ToolbarKilledInItsOwnCallbackGoesCleanly) {
    MakeBar();
    ASSERT_EQ(Set({"W", "TB", "T", "CHOICE", "a", "EVENT", "SELECT"}, "KILL"), "");
    MpToolbar* bar = Bar("T");
    ASSERT_NE(bar, nullptr);
    const ui::Hwnd bar_window = bar->Hwnd();
    ClickButton(bar, 0);
    EXPECT_EQ(log, std::vector<std::string>{"KILL a"});
    EXPECT_EQ(Bar("T"), nullptr);
    EXPECT_FALSE(MwUi().is_window(bar_window));
    EXPECT_EQ(Get({"W", "TB", "T", "POS"}), "");
    // The slot is free again for the next bar.
    ASSERT_EQ(Set({"W", "TB", "U", "VISIBLE"}, "1"), "");
    ASSERT_NE(Bar("U"), nullptr);
    EXPECT_EQ(Bar("U")->Slot(), 0);
    EXPECT_EQ(MwUi().check_invariants(), "");
}

// On the toolkit a click on a button is also the pointer on the bar: the
// toolbar's PDOWN, CLICK and PUP come before the button's SELECT.
TEST_P(MwToolbar, AClickOnAButtonIsThePointerOnTheBar) {
    if (!GetParam()) GTEST_SKIP() << "a headless click on a button is the command alone";
    MakeBar();
    for (const char* e : {"PDOWN", "CLICK", "PUP"}) ASSERT_EQ(Set({"W", "TB", "T", "EVENT", e}, e), "");
    MpToolbar* bar = Bar("T");
    ASSERT_NE(bar, nullptr);
    // Button b: the application's click tracker outlives the tests, and
    // an earlier test's last click was on button a.
    ClickButton(bar, 1);
    std::string all;
    for (const std::string& line : log) all += line + ";";
    ASSERT_EQ(log.size(), 4u) << all;
    EXPECT_EQ(log[0].substr(0, 6), "PDOWN ");
    EXPECT_EQ(log[1].substr(0, 6), "CLICK ");
    EXPECT_EQ(log[2].substr(0, 4), "PUP ");
    EXPECT_EQ(log[3], "SELb b");
}

// F1 with the pointer over a button fires the button's HELP, nothing for
// a button without one; over the bar beside the buttons the toolbar's own.
// On the toolkit the pointer comes to the bar's buttons and the bar as a
// user's does, through the toolkit's widgets there.
TEST_P(MwToolbar, HelpOverTheBarFiresTheButtonsOrTheBarsHelp) {
    MakeBar();
    ASSERT_EQ(Set({"W", "TB", "T", "CHOICE", "a", "EVENT", "HELP"}, "HELPa"), "");
    ASSERT_EQ(Set({"W", "TB", "T", "EVENT", "HELP"}, "BARHELP"), "");
    MpToolbar* bar = Bar("T");
    ASSERT_NE(bar, nullptr);
    ui::Ui& u = MwUi();
    u.set_focus(Window());
    for (std::size_t index : {0u, 1u, 9u}) {
        const ui::Rect item = index < 3 ? bar->Peer()->item_rect(index) : ui::Rect{300, 0, 301, 10};
        const ui::Point at = u.client_to_screen(bar->Hwnd(), ui::Point{item.left + 2, item.top + 2});
        if (GetParam()) {
            qt->send_pointer(Window(), u.screen_to_client(Window(), at), ui::QtBackend::Pointer::move);
            qt->send_key(Window(), ui::VK_F1, true, false, false);
            qt->send_key(Window(), ui::VK_F1, false, false, false);
        } else {
            u.input_mouse_move(at);
            u.input_key(ui::VK_F1, true);
            u.input_key(ui::VK_F1, false);
        }
        Estart();
    }
    EXPECT_EQ(log, (std::vector<std::string>{"HELPa a", "BARHELP"}));
}

TEST_P(MwToolbar, AButtonShowsTheTipItWasGivenWhicheverCommandGaveIt) {
    MakeBar();
    MpToolbar* bar = Bar("T");
    ASSERT_NE(bar, nullptr);
    struct Case {
        const char* what;
        const char* button;  // null: nothing is set
        const char* tip;     // null: ZTOOLTIP is killed
        std::vector<std::string> tips;
    };
    // Each row is an M command of its own after the one that made the bar.
    const Case cases[] = {
        {"no tips: none, not the caption", nullptr, nullptr, {"", "", ""}},
        {"a tip for a button with a caption", "a", "New entry tip", {"New entry tip", "", ""}},
        {"a tip for a button without a caption", "b", "A tip given later", {"New entry tip", "A tip given later", ""}},
        {"a tip changed", "a", "Another tip", {"Another tip", "A tip given later", ""}},
        {"a tip killed", "a", nullptr, {"", "A tip given later", ""}},
    };
    for (const Case& k : cases) {
        if (k.button && k.tip) EXPECT_EQ(Set({"W", "TB", "T", "CHOICE", k.button, "ZTOOLTIP"}, k.tip), "") << k.what;
        if (k.button && !k.tip) Kill({"W", "TB", "T", "CHOICE", k.button, "ZTOOLTIP"});
        const std::vector<ui::ToolButton> buttons = bar->Peer()->buttons();
        ASSERT_EQ(buttons.size(), 3u);
        for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(buttons[i].tip, k.tips[i]) << k.what << ", button " << i;
        if (!GetParam()) continue;
        // The pointer resting on each button shows its tip, and nothing on
        // a button without one ("Push" has a caption).
        for (std::size_t i = 0; i < 3; ++i) {
            const ui::Rect item = bar->Peer()->item_rect(i);
            const ui::Point at{item.left + item.width() / 2, item.top + item.height() / 2};
            EXPECT_EQ(ui::qt_rest_pointer(*bar->Peer(), at), k.tips[i]) << k.what << ", button " << i;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(BackEnds, MwToolbar, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return std::string(info.param ? "Toolkit" : "Headless");
                         });

// The pointer on the bar, headless: a press and release at one spot fire
// PDOWN, CLICK and PUP; a release after a drag fires PDRAG and PUP but no
// CLICK.
TEST(MwToolbarPointer, PressReleaseAndDragFireInOrder) {
    ui::HeadlessBackend backend;
    ui::Ui u(backend);
    RegisterWindowPresentations();
    RegisterToolbarPresentations();
    MwStart(&u);
    std::vector<std::string> log;
    MModel::Get().Loop().SetExec([&log](std::string_view callback, const std::string_view*) {
        MQEvent* e = MModel::Get().Loop().GetCurrentEvent();
        std::string line(callback);
        if (e->HasAttr(kw::PPOS)) {
            line += ' ';
            e->GetAttr(kw::PPOS, line);
        }
        log.push_back(line);
        return true;
    });
    auto set = [](std::vector<std::string_view> subs, std::string_view value) {
        MwSet(4, subs.data(), int(subs.size()), value);
    };
    set({"W", "POS"}, "100,100");
    set({"W", "SIZE"}, "400,300");
    for (const char* e : {"PDOWN", "CLICK", "PUP", "PDRAG"}) set({"W", "TB", "T", "EVENT", e}, e);
    std::size_t at;
    ASSERT_TRUE(MModel::Get().Roots().windows.Find("W", &at));
    const ui::Hwnd w = WindowPresentation(MModel::Get().Roots().windows.At(at))->Hwnd();
    const ui::Point spot = u.client_to_screen(w, ui::Point{200, 10});
    u.input_mouse_move(spot);
    u.input_mouse_button(ui::MK_LBUTTON, true, spot);
    u.input_mouse_button(ui::MK_LBUTTON, false, spot);
    const int one = 1;
    MwEstart(&one, "");
    EXPECT_EQ(log, (std::vector<std::string>{"PDOWN 200,10,PIXEL", "CLICK 200,10,PIXEL", "PUP 200,10,PIXEL"}));
    log.clear();
    backend.advance(1000);
    const ui::Point far = u.client_to_screen(w, ui::Point{260, 12});
    u.input_mouse_button(ui::MK_LBUTTON, true, spot);
    u.input_mouse_move(far);
    u.input_mouse_button(ui::MK_LBUTTON, false, far);
    MwEstart(&one, "");
    EXPECT_EQ(log, (std::vector<std::string>{"PDOWN 200,10,PIXEL", "PDRAG 260,12,PIXEL", "PUP 260,12,PIXEL"}));
    MModel::Stop();
    SetPresentationFactory(etype::APPLICATION, nullptr);
    SetPresentationFactory(etype::DISPLAY, nullptr);
    SetPresentationFactory(etype::TOOLBAR, nullptr);
}

}  // namespace
}  // namespace zvk::mw
