// Menus on the window layer: the menu bar a window's MENUBAR names (the
// toolkit's own under the display-free platform, the state model
// headless), SELECT of chosen items with the item as CHOICE, the item
// whose submenu opens, accelerators (the first of two with one key wins,
// and they follow their items when items are renumbered), inactive menus
// and items, free popups at POS with their default item, and a menu or
// window killed by the callback of its own item.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/errors.h"
#include "mwapi/model/app_window.h"
#include "mwapi/model/bridge.h"
#include "mwapi/model/keywords.h"
#include "mwapi/model/menu_element.h"
#include "mwapi/model/model.h"
#include "mwapi/model/queued_event.h"
#include "mwapi/windows/app_window_presentation.h"
#include "mwapi/windows/menu_presentation.h"
#include "mwapi/windows/ui_layer.h"
#include "platform/ui/headless/headless_backend.h"
#include "platform/ui/messages.h"
#include "platform/ui/qt/qt_backend.h"
#include "platform/ui/ui.h"

namespace zvk::mw {
namespace {

class MwMenuTest : public ::testing::TestWithParam<bool> {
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
        RegisterMenuPresentations();
        MwStart(facade.get());
        // Each callback is logged with its event's CHOICE and ELEMENT;
        // a callback "do" runs the action the test set.
        MModel::Get().Loop().SetExec([this](std::string_view callback, const std::string_view*) {
            MQEvent* e = MModel::Get().Loop().GetCurrentEvent();
            std::string line(callback);
            for (int id : {kw::CHOICE, kw::ELEMENT}) {
                if (!e->HasAttr(id)) continue;
                line += ' ';
                e->GetAttr(id, line);
            }
            log.push_back(line);
            if (callback == "do" && action) action();
            return true;
        });
    }
    void TearDown() override {
        MModel::Stop();
        SetPresentationFactory(etype::APPLICATION, nullptr);
        SetPresentationFactory(etype::DISPLAY, nullptr);
        SetPresentationFactory(etype::MENU, nullptr);
        SetEntityMaker(etype::MENU, nullptr);
        MwMenus().chooser = nullptr;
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
    static MElementRef WindowRef(const std::string& name) {
        std::size_t at;
        if (!MModel::Get().Roots().windows.Find(name, &at)) return {};
        return MModel::Get().Roots().windows.At(at);
    }
    static MpAppWin* Window(const std::string& name) {
        return dynamic_cast<MpAppWin*>(WindowPresentation(WindowRef(name)));
    }
    static MeMenu* Menu(const std::string& window, const std::string& name) {
        auto* win = dynamic_cast<MeAppWin*>(WindowRef(window).GetEntity());
        std::size_t at;
        if (!win || !win->Collections().Menus().Find(name, &at)) return nullptr;
        return static_cast<MeMenu*>(win->Collections().Menus().At(at).GetEntity());
    }
    static std::uint32_t Command(const std::string& menu, const std::string& item) {
        MeMenu* m = Menu("W", menu);
        std::size_t at;
        return m && m->Items().find(MValue(item), at) ? m->Items()[at].command : 0;
    }
    // An ESTART that serves what is waiting and ends; `user` runs inside
    // it, as the user's input comes.
    void Serve(std::function<void()> user = nullptr) {
        if (user) {
            auto id = std::make_shared<std::uintptr_t>(0);
            *id = facade->set_timer(ui::kNoWindow, 77, 10,
                                    [this, user, id](ui::Hwnd, std::uint32_t, std::uintptr_t, std::uint32_t) {
                                        facade->kill_timer(ui::kNoWindow, *id);
                                        user();
                                    });
        }
        const int seconds = 1;
        MwEstart(&seconds, "");
    }
    // W with the menu bar BAR: "File" opens FILE (Open, Quit), then Help.
    void MakeBar() {
        ASSERT_EQ(Set({"W", "SIZE"}, "300,200"), "");
        ASSERT_EQ(Set({"W", "M", "FILE", "CHOICE", "Open"}, "&Open"), "");
        ASSERT_EQ(Set({"W", "M", "FILE", "CHOICE", "Open", "EVENT", "SELECT"}, "open"), "");
        ASSERT_EQ(Set({"W", "M", "FILE", "CHOICE", "Open", "SEPARATOR"}, ""), "");
        ASSERT_EQ(Set({"W", "M", "FILE", "CHOICE", "Quit", "EVENT", "SELECT"}, "do"), "");
        ASSERT_EQ(Set({"W", "M", "BAR", "CHOICE", "File", "SUBMENU"}, "FILE"), "");
        ASSERT_EQ(Set({"W", "M", "BAR", "CHOICE", "File", "EVENT", "SELECT"}, "file"), "");
        ASSERT_EQ(Set({"W", "M", "BAR", "CHOICE", "Help", "EVENT", "SELECT"}, "help"), "");
        ASSERT_EQ(Set({"W", "MENUBAR"}, "BAR"), "");
    }
    std::unique_ptr<ui::Backend> backend;
    std::unique_ptr<ui::Ui> facade;
    std::vector<std::string> log;
    std::function<void()> action;
};

TEST_P(MwMenuTest, TheBarShowsTheItemsAndAChoiceFiresSelectWithTheItem) {
    MakeBar();
    ui::MenuBarPeer* bar = Window("W")->MenuBar();
    ASSERT_NE(bar, nullptr);
    const ui::MenuView view = bar->menu();
    ASSERT_EQ(view.items.size(), 2u);
    EXPECT_EQ(view.items[0].text, "File");
    ASSERT_TRUE(view.items[0].is_popup);
    // Open, its separator, Quit.
    ASSERT_EQ(view.items[0].popup.size(), 3u);
    EXPECT_EQ(view.items[0].popup[0].text, "&Open");
    EXPECT_TRUE(view.items[0].popup[1].separator);
    EXPECT_EQ(view.items[1].id, Command("BAR", "Help"));
    // BAR took slot 1 (FILE was applied first): Help is its second item.
    EXPECT_EQ(Command("BAR", "Help"), 0x0102);
    EXPECT_EQ(Command("FILE", "Open"), 0x0001);

    // Opening File fires File's SELECT before Open is chosen.
    Serve([&] {
        EXPECT_TRUE(bar->user_open(0));
        EXPECT_TRUE(bar->user_choose(Command("FILE", "Open")));
    });
    EXPECT_EQ(log, (std::vector<std::string>{"file File M,BAR", "open Open M,FILE"}));
}

TEST_P(MwMenuTest, InactiveMenusAndItemsAreGrayedAndTheirCommandsFireNothing) {
    MakeBar();
    ASSERT_EQ(Set({"W", "M", "BAR", "CHOICE", "Help", "ACTIVE"}, "0"), "");
    ASSERT_EQ(Set({"W", "M", "FILE", "ACTIVE"}, "0"), "");
    const ui::MenuView view = Window("W")->MenuBar()->menu();
    EXPECT_FALSE(view.items[1].enabled);
    EXPECT_FALSE(view.items[0].popup[0].enabled);
    // Commands that come anyway (an old accelerator, a stale menu) beep.
    const ui::Hwnd w = Window("W")->Hwnd();
    facade->post_message(w, ui::WM_COMMAND, Command("BAR", "Help"), 0);
    facade->post_message(w, ui::WM_COMMAND, Command("FILE", "Open"), 0);
    Serve();
    EXPECT_TRUE(log.empty());
    ASSERT_EQ(Set({"W", "M", "FILE", "ACTIVE"}, "1"), "");
    EXPECT_TRUE(Window("W")->MenuBar()->menu().items[0].popup[0].enabled);
}

TEST_P(MwMenuTest, AnItemThatKillsItsMenuOrWindowLeavesNothingBehind) {
    MakeBar();
    MElementRef file = Menu("W", "FILE")->Self();
    action = [] { Kill({"W", "M", "FILE"}); };
    ASSERT_TRUE(Window("W")->MenuBar()->user_choose(Command("FILE", "Quit")));
    Serve();
    EXPECT_EQ(log, std::vector<std::string>{"do Quit M,FILE"});
    EXPECT_FALSE(file.IsValid());
    // File is a plain item now, and FILE's slot is free for the next menu.
    const ui::MenuView view = Window("W")->MenuBar()->menu();
    EXPECT_FALSE(view.items[0].is_popup);
    ASSERT_EQ(Set({"W", "M", "NEW", "CHOICE", "x"}, ""), "");
    EXPECT_EQ(Command("NEW", "x"), 0x0001);

    // The bar's own menu killed by its item: the bar goes, then the window.
    ASSERT_EQ(Set({"W", "M", "BAR", "CHOICE", "Help", "EVENT", "SELECT"}, "do"), "");
    action = [] { Kill({"W", "M", "BAR"}); };
    ASSERT_TRUE(Window("W")->MenuBar()->user_choose(Command("BAR", "Help")));
    Serve();
    EXPECT_EQ(Window("W")->MenuBar(), nullptr);
    ASSERT_EQ(Set({"W", "M", "NEW", "CHOICE", "x", "EVENT", "SELECT"}, "do"), "");
    action = [] { Kill({"W"}); };
    facade->post_message(Window("W")->Hwnd(), ui::WM_COMMAND, Command("NEW", "x"), 0);
    Serve();
    EXPECT_EQ(Window("W"), nullptr);
}

INSTANTIATE_TEST_SUITE_P(BothBackEnds, MwMenuTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "Qt" : "Headless"; });

// Headless only: keys and popups answered by the test.
class MwMenusHeadless : public MwMenuTest {};

TEST_P(MwMenusHeadless, AcceleratorsGiveTheirItemsCommandAndFollowRenumbering) {
    MakeBar();
    ASSERT_EQ(Set({"W", "M", "FILE", "CHOICE", "Quit", "ACCELERATOR"}, "CTRL+Q"), "");
    // Help has the same key: Quit's entry came first and wins.
    ASSERT_EQ(Set({"W", "M", "BAR", "CHOICE", "Help", "ACCELERATOR"}, "CTRL+Q"), "");
    EXPECT_EQ(Window("W")->MenuBar()->menu().items[1].text, "Help\tCTRL+Q");
    facade->set_focus(Window("W")->Hwnd());
    auto* headless = static_cast<ui::HeadlessBackend*>(backend.get());
    auto ctrl_q = [&] {
        headless->key_down(ui::VK_CONTROL);
        headless->key_press('Q', 0);
        headless->key_up(ui::VK_CONTROL);
    };
    ctrl_q();
    Serve();
    ASSERT_EQ(log, std::vector<std::string>{"do Quit M,FILE"});
    // Killing Quit's key leaves Help's.
    Kill({"W", "M", "FILE", "CHOICE", "Quit", "ACCELERATOR"});
    log.clear();
    ctrl_q();
    Serve();
    EXPECT_EQ(log, std::vector<std::string>{"help Help M,BAR"});
    // A new first item renumbers FILE's items: Open's key goes with it.
    ASSERT_EQ(Set({"W", "M", "FILE", "CHOICE", "Open", "ACCELERATOR"}, "F5"), "");
    ASSERT_EQ(Set({"W", "M", "FILE", "CHOICE", "A"}, ""), "");
    ASSERT_EQ(Command("FILE", "Open"), 0x0002);
    log.clear();
    headless->key_press(ui::VK_F1 + 4);
    Serve();
    EXPECT_EQ(log, std::vector<std::string>{"open Open M,FILE"});
}

TEST_P(MwMenusHeadless, AFreePopupShowsAtPosWithItsDefaultItemAndFiresTheChoice) {
    MakeBar();
    ASSERT_EQ(Set({"W", "M", "FILE", "POS"}, "10,20"), "");
    ASSERT_EQ(Set({"W", "M", "FILE", "ZDEFAULT"}, "Quit"), "");
    facade->set_focus(Window("W")->Hwnd());
    ui::Point shown{-1, -1};
    std::uint32_t default_item = 0;
    MwMenus().chooser = [&](ui::Hmenu menu, ui::Point at) {
        shown = at;
        default_item = MwMenus().default_item(menu);
        return std::uint32_t(Command("FILE", "Quit"));
    };
    ASSERT_EQ(Set({"W", "M", "FILE", "VISIBLE"}, "1"), "");
    EXPECT_EQ(shown, facade->client_to_screen(Window("W")->Hwnd(), ui::Point{10, 20}));
    // Quit stands after Open and Open's separator.
    EXPECT_EQ(default_item, 2u);
    std::string visible;
    const std::string_view subs[] = {"W", "M", "FILE", "VISIBLE"};
    MwGet(4, subs, 4, &visible);
    EXPECT_EQ(visible, "0");
    Serve();
    EXPECT_EQ(log, std::vector<std::string>{"do Quit M,FILE"});
}

INSTANTIATE_TEST_SUITE_P(Headless, MwMenusHeadless, ::testing::Values(false));

}  // namespace
}  // namespace zvk::mw
