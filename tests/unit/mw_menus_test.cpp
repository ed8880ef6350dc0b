// Menus on the window layer: the menu bar a window's MENUBAR names (the
// toolkit's own under the display-free platform, the state model
// headless), SELECT of chosen items with the item as CHOICE, the item
// whose submenu opens, accelerators (the first of two with one key wins,
// and they follow their items when items are renumbered), inactive menus
// and items, free popups at POS with their default item, and a menu or
// window killed by the callback of its own item.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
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
#include "mwapi/windows/frame_bars.h"
#include "mwapi/windows/menu_presentation.h"
#include "mwapi/windows/status_bar_presentation.h"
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
    // The texts of W's status bar panes.
    static std::vector<std::string> StatusTexts() {
        std::vector<std::string> out;
        MpStatusBar* bar = Window("W")->StatusBarPresentation();
        if (!bar || !bar->Peer()) return out;
        for (int i = 0; i < bar->Peer()->pane_count(); ++i) out.push_back(bar->Peer()->pane_text(i));
        return out;
    }
    static ui::Hmenu PopupOf(const std::string& menu) { return MenuPresentation(Menu("W", menu)->Self())->Popup(); }
    std::unique_ptr<ui::Backend> backend;
    std::unique_ptr<ui::Ui> facade;
    std::vector<std::string> log;
    std::function<void()> action;
};

using Texts = std::vector<std::string>;

// While a menu of the bar is open the status bar shows the message pane
// with the ZMESSAGE of the item the user is on (an item that opens a
// popup stands for itself); when it closes, the bar's own panes come
// back with their texts and styles.
TEST_P(MwMenuTest, MenuHelpShowsInTheStatusBarWhileTheMenuIsOpen) {
    MakeBar();
    ASSERT_EQ(Set({"W", "M", "FILE", "CHOICE", "Open", "ZMESSAGE"}, "Opens a file"), "");
    ASSERT_EQ(Set({"W", "M", "BAR", "CHOICE", "File", "ZMESSAGE"}, "The file menu"), "");
    ASSERT_EQ(Set({"W", "ZSTATUSBAR", "FIELD", "a"}, "ready"), "");
    ASSERT_EQ(Set({"W", "ZSTATUSBAR", "FIELD", "b"}, "two"), "");
    ASSERT_EQ(Set({"W", "ZSTATUSBAR", "FIELD", "b", "STYLE"}, "POPOUT"), "");
    ASSERT_EQ(StatusTexts(), (Texts{"ready", "two"}));
    ui::MenuBarPeer* bar = Window("W")->MenuBar();
    std::vector<Texts> seen;
    Serve([&] {
        ASSERT_TRUE(bar->user_open(0));
        seen.push_back(StatusTexts());
        ASSERT_TRUE(bar->user_select(Command("FILE", "Open")));
        seen.push_back(StatusTexts());
        // Quit has no help: the pane is emptied.
        ASSERT_TRUE(bar->user_select(Command("FILE", "Quit")));
        seen.push_back(StatusTexts());
        ASSERT_TRUE(bar->user_select_popup(PopupOf("FILE")));
        seen.push_back(StatusTexts());
        ASSERT_TRUE(bar->user_close());
        seen.push_back(StatusTexts());
    });
    EXPECT_EQ(seen, (std::vector<Texts>{{""}, {"Opens a file"}, {""}, {"The file menu"}, {"ready", "two"}}));
    MpStatusBar* status = Window("W")->StatusBarPresentation();
    EXPECT_EQ(status->Peer()->pane_style(1), ui::PaneStyle::pop_out);
    EXPECT_FALSE(status->InMenuMode());

    // A choice ends menu mode too; MESSAGE is not covered by menu help.
    seen.clear();
    Serve([&] {
        ASSERT_TRUE(bar->user_open(0));
        ASSERT_TRUE(bar->user_select(Command("FILE", "Open")));
        ASSERT_TRUE(bar->user_choose(Command("FILE", "Open")));
        seen.push_back(StatusTexts());
    });
    EXPECT_EQ(seen, (std::vector<Texts>{{"ready", "two"}}));
    ASSERT_EQ(Set({"W", "ZSTATUSBAR", "MESSAGE"}, "Working"), "");
    seen.clear();
    Serve([&] {
        ASSERT_TRUE(bar->user_open(0));
        ASSERT_TRUE(bar->user_select(Command("FILE", "Open")));
        seen.push_back(StatusTexts());
        ASSERT_TRUE(bar->user_close());
        seen.push_back(StatusTexts());
    });
    EXPECT_EQ(seen, (std::vector<Texts>{{"Working"}, {"Working"}}));
}

// F1 on a highlighted item fires the window's HELP with the item's menu
// as ELEMENT and its name as CHOICE, and closes the menu; without a HELP
// event the menu stays open.
TEST_P(MwMenuTest, F1OnAMenuItemFiresTheWindowsHelpWithTheItem) {
    MakeBar();
    ui::MenuBarPeer* bar = Window("W")->MenuBar();
    bool open_after = false;
    Serve([&] {
        ASSERT_TRUE(bar->user_open(0));
        ASSERT_TRUE(bar->user_select(Command("FILE", "Quit")));
        ASSERT_TRUE(bar->user_help());
        open_after = bar->user_close();
    });
    EXPECT_TRUE(open_after);
    EXPECT_EQ(log, std::vector<std::string>{"file File M,BAR"});
    ASSERT_EQ(Set({"W", "EVENT", "HELP"}, "hlp"), "");
    log.clear();
    Serve([&] {
        ASSERT_TRUE(bar->user_open(0));
        ASSERT_TRUE(bar->user_select(Command("FILE", "Quit")));
        ASSERT_TRUE(bar->user_help());
        open_after = bar->user_close();
    });
    EXPECT_FALSE(open_after);
    EXPECT_EQ(log, (std::vector<std::string>{"file File M,BAR", "hlp Quit M,FILE"}));
}

// A pane's STYLE reaches the bar; killing it gives the normal frame back.
TEST_P(MwMenuTest, StatusPaneStylesReachTheBar) {
    ASSERT_EQ(Set({"W", "ZSTATUSBAR", "FIELD", "a"}, "one"), "");
    ASSERT_EQ(Set({"W", "ZSTATUSBAR", "FIELD", "b", "STYLE"}, "NOBORDERS"), "");
    ASSERT_EQ(Set({"W", "ZSTATUSBAR", "FIELD", "c", "STYLE"}, "POPOUT"), "");
    ui::StatusBarPeer* peer = Window("W")->StatusBarPresentation()->Peer();
    EXPECT_EQ(peer->pane_style(0), ui::PaneStyle::normal);
    EXPECT_EQ(peer->pane_style(1), ui::PaneStyle::no_borders);
    EXPECT_EQ(peer->pane_style(2), ui::PaneStyle::pop_out);
    Kill({"W", "ZSTATUSBAR", "FIELD", "b", "STYLE"});
    EXPECT_EQ(peer->pane_style(1), ui::PaneStyle::normal);
    EXPECT_EQ(peer->pane_style(2), ui::PaneStyle::pop_out);
}

// In the bar, the item after the first SEPARATOR item stands at the right
// end (with those after it); the bar shows no separator.
TEST_P(MwMenuTest, TheItemAfterTheFirstSeparatorIsRightJustifiedInTheBar) {
    MakeBar();
    ASSERT_EQ(Set({"W", "M", "BAR", "CHOICE", "Zoo"}, ""), "");
    ASSERT_EQ(Set({"W", "M", "BAR", "CHOICE", "File", "SEPARATOR"}, ""), "");
    ui::MenuView view = Window("W")->MenuBar()->menu();
    ASSERT_EQ(view.items.size(), 3u);
    EXPECT_FALSE(view.items[0].right_justify);
    EXPECT_TRUE(view.items[1].right_justify);
    EXPECT_FALSE(view.items[2].right_justify);  // it follows Help
    Kill({"W", "M", "BAR", "CHOICE", "File", "SEPARATOR"});
    view = Window("W")->MenuBar()->menu();
    EXPECT_FALSE(view.items[1].right_justify);
}

// A popup starts a new column at every multiple of the items a column
// holds, separator lines counted.
TEST_P(MwMenuTest, APopupStartsANewColumnWhereTheScreensColumnIsFull) {
    ASSERT_EQ(Set({"W", "SIZE"}, "300,200"), "");
    const int per = facade->backend().screen_info().menu_column_items;
    for (int i = 0; i <= per; ++i) {
        std::string name = "i";
        name += std::to_string(1000 + i);
        ASSERT_EQ(Set({"W", "M", "LONG", "CHOICE", name}, name), "");
    }
    ASSERT_EQ(Set({"W", "M", "LONG", "CHOICE", "i1000", "SEPARATOR"}, ""), "");
    const ui::MenuView view = MwMenus().view(PopupOf("LONG"));
    ASSERT_EQ(int(view.items.size()), per + 2);
    for (int p = 0; p < per + 2; ++p) EXPECT_EQ(view.items[std::size_t(p)].column_break, p == per) << p;
    // Position `per` is the item before the last: the separator counted.
    std::string before = "i";
    before += std::to_string(1000 + per - 1);
    EXPECT_EQ(view.items[std::size_t(per)].text, before);
}

// MARKER: a stock mark, a bitmap's picture, or (a picture that cannot be
// read) error 47 on MARKER and the check mark.
TEST_P(MwMenuTest, MarkersShowTheirMarkOrPicture) {
    MakeBar();
    const std::string bmp = ::testing::TempDir() + "menu_mark.bmp";
    {
        // One pixel, 24 bits: the headers, then a row padded to 4 bytes.
        const unsigned char file[58] = {'B', 'M', 58, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0, 40, 0, 0, 0, 1, 0, 0, 0,
                                        1,   0,   0,  0, 1, 0, 24, 0, 0, 0, 0, 0, 4, 0, 0, 0};
        std::ofstream(bmp, std::ios::binary).write(reinterpret_cast<const char*>(file), sizeof file);
    }
    ASSERT_EQ(Set({"W", "M", "FILE", "CHOICE", "Open", "MARKER"}, "M,DIAMOND"), "");
    ASSERT_EQ(Set({"W", "M", "FILE", "CHOICE", "Quit", "MARKER"}, "F," + bmp), "");
    ui::MenuView view = MwMenus().view(PopupOf("FILE"));
    EXPECT_TRUE(view.items[0].checked);
    EXPECT_EQ(view.items[0].mark, ui::MenuView::Mark::diamond);
    EXPECT_TRUE(view.items[2].checked);
    EXPECT_EQ(view.items[2].mark, ui::MenuView::Mark::picture);
    ASSERT_NE(view.items[2].mark_image, nullptr) << "the bitmap, decoded";
    EXPECT_EQ(view.items[2].mark_image->width, 1);
    EXPECT_EQ(view.items[2].mark_image->height, 1);
    EXPECT_EQ(Window("W")->MenuBar()->menu().items[0].popup[2].mark, ui::MenuView::Mark::picture);

    ASSERT_NE(Set({"W", "M", "FILE", "CHOICE", "Quit", "MARKER"}, "F,/nonexistent/mark.bmp"), "");
    EXPECT_EQ(MModel::Get().Errors().Reference(), "^$WINDOW(\"W\",\"M\",\"FILE\",\"CHOICE\",\"Quit\",\"MARKER\")");
    view = MwMenus().view(PopupOf("FILE"));
    EXPECT_TRUE(view.items[2].checked);
    EXPECT_EQ(view.items[2].mark, ui::MenuView::Mark::check);
    // Another item's change does not raise it again.
    EXPECT_EQ(Set({"W", "M", "FILE", "CHOICE", "Open", "MARKER"}, "M,BULLET"), "");
    EXPECT_EQ(MwMenus().view(PopupOf("FILE")).items[0].mark, ui::MenuView::Mark::bullet);
    Kill({"W", "M", "FILE", "CHOICE", "Open", "MARKER"});
    EXPECT_FALSE(MwMenus().view(PopupOf("FILE")).items[0].checked);
}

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

// A menu bar whose submenu is made in the same SET command as the item
// naming it (and as MENUBAR) opens that submenu; so do the ones after it.
TEST_P(MwMenuTest, ASubmenuMadeInTheCommandOfItsItemOpens) {
    static const int command = 0;
    const std::vector<std::pair<std::vector<std::string_view>, std::string_view>> sets = {
        {{"W8", "M", "FILE", "CHOICE", "a"}, "&Open"},
        {{"W8", "M", "BAR", "CHOICE", "f"}, "&File"},
        {{"W8", "M", "BAR", "CHOICE", "f", "SUBMENU"}, "FILE"},
        {{"W8", "MENUBAR"}, "BAR"},
    };
    for (const auto& [subs, value] : sets) {
        MwHold(&command);
        MwSet(4, subs.data(), int(subs.size()), value);
        MwHold(nullptr);
    }
    MwCommandEnd(&command, true);
    ui::MenuBarPeer* bar = Window("W8")->MenuBar();
    ASSERT_NE(bar, nullptr);
    ui::MenuView view = bar->menu();
    ASSERT_EQ(view.items.size(), 1u);
    EXPECT_EQ(view.items[0].text, "&File");
    ASSERT_TRUE(view.items[0].is_popup);
    ASSERT_EQ(view.items[0].popup.size(), 1u);
    EXPECT_EQ(view.items[0].popup[0].text, "&Open");
    // A later item shows in it too.
    ASSERT_EQ(Set({"W8", "M", "FILE", "CHOICE", "b"}, "&Close"), "");
    view = bar->menu();
    ASSERT_TRUE(view.items[0].is_popup);
    EXPECT_EQ(view.items[0].popup.size(), 2u);
    Serve([&] {
        EXPECT_TRUE(bar->user_open(0));
        EXPECT_TRUE(bar->user_close());
    });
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
    // The item shows its shortcut as the desktop's menus write one.
    EXPECT_EQ(Window("W")->MenuBar()->menu().items[1].text, "Help\tCtrl+Q");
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
    // POS counts from the view, below the menu bar, as gadgets' do.
    const ui::Hwnd view = ViewOf(*Window("W"));
    EXPECT_EQ(shown, facade->client_to_screen(view, ui::Point{10, 20}));
    EXPECT_NE(shown, facade->client_to_screen(Window("W")->Hwnd(), ui::Point{10, 20}));
    // Quit stands after Open and Open's separator.
    EXPECT_EQ(default_item, 2u);
    std::string visible;
    const std::string_view subs[] = {"W", "M", "FILE", "VISIBLE"};
    MwGet(4, subs, 4, &visible);
    EXPECT_EQ(visible, "0");
    Serve();
    EXPECT_EQ(log, std::vector<std::string>{"do Quit M,FILE"});
}

// A free popup's help shows in the window's single message pane while it
// is open; the pane's text from before comes back when it closes.
TEST_P(MwMenusHeadless, AFreePopupsHelpShowsWhileItIsOpen) {
    MakeBar();
    ASSERT_EQ(Set({"W", "M", "FILE", "CHOICE", "Open", "ZMESSAGE"}, "Opens a file"), "");
    ASSERT_EQ(Set({"W", "M", "FILE", "POS"}, "10,20"), "");
    ASSERT_EQ(Set({"W", "ZSTATUSBAR", "VISIBLE"}, "1"), "");
    // The focus first: the pane shows the help of what has it, then the
    // text the popup's help stands in for.
    facade->set_focus(Window("W")->Hwnd());
    Window("W")->StatusBarPresentation()->SetMessageText("idle");
    std::vector<Texts> seen;
    MwMenus().chooser = [&](ui::Hmenu, ui::Point) {
        seen.push_back(StatusTexts());
        EXPECT_TRUE(MwMenus().user_select(Command("FILE", "Open"), ui::MF_BYCOMMAND));
        seen.push_back(StatusTexts());
        EXPECT_FALSE(MwMenus().user_select(9999, ui::MF_BYCOMMAND));
        return 0u;
    };
    EXPECT_FALSE(MwMenus().user_select(Command("FILE", "Open"), ui::MF_BYCOMMAND));  // nothing tracked
    ASSERT_EQ(Set({"W", "M", "FILE", "VISIBLE"}, "1"), "");
    seen.push_back(StatusTexts());
    EXPECT_EQ(seen, (std::vector<Texts>{{"idle"}, {"Opens a file"}, {"idle"}}));
}

// The key panes follow their keys as the keys come, not at the next
// redraw or clock tick.
TEST_P(MwMenusHeadless, KeyPanesFollowTheirKeys) {
    ASSERT_EQ(Set({"W", "SIZE"}, "300,200"), "");
    ASSERT_EQ(Set({"W", "ZSTATUSBAR", "FIELD", "caps", "TYPE"}, "CAPS"), "");
    ASSERT_EQ(Set({"W", "ZSTATUSBAR", "FIELD", "num", "TYPE"}, "NUM"), "");
    ASSERT_EQ(StatusTexts(), (Texts{"", ""}));
    facade->set_focus(Window("W")->Hwnd());
    auto* headless = static_cast<ui::HeadlessBackend*>(backend.get());
    headless->key_press(ui::VK_CAPITAL);
    Serve();
    EXPECT_EQ(StatusTexts(), (Texts{"CAP", ""}));
    headless->key_press(ui::VK_NUMLOCK);
    headless->key_press(ui::VK_CAPITAL);
    Serve();
    EXPECT_EQ(StatusTexts(), (Texts{"", "NUM"}));
}

INSTANTIATE_TEST_SUITE_P(Headless, MwMenusHeadless, ::testing::Values(false));

}  // namespace
}  // namespace zvk::mw
