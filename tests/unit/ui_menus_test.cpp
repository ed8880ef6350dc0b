// The window layer's menus on the headless back end: items and their
// states, the system menu and a popup appended to it, tracking a popup
// (the owner updates it first; only enabled commands go out).
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "platform/ui/headless/headless_backend.h"
#include "platform/ui/menus.h"
#include "platform/ui/ui.h"

namespace zvk::ui {
namespace {

// Builds menus on a headless back end and checks their contents, their states and what tracking
// them sends. One visible top-level window owns the menus; its procedure logs the popup, command
// and system command messages, lets a test's hook run while a popup is being asked about, and
// hands the message on to the default procedure. Popup notices arrive during the tracking call
// itself, while commands wait in the queue until pump() dispatches them. A chooser callback stands
// in for the user's choice, so a test sets chooser and hook first, tracks, pumps, then reads the
// log.
class MenusTest : public ::testing::Test {
  protected:
    void SetUp() override {
        CreateParams p;
        p.style = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_VISIBLE;
        p.rect = Rect{10, 10, 410, 310};
        // The entry is logged before the hook runs, so a hook that changes the menu cannot alter
        // what was recorded. The lambda reads on_init through the fixture at the time of the
        // message, which lets a test set or clear it after the window exists.
        p.proc = [this](Hwnd h, std::uint32_t m, WParam w, LParam l) -> LResult {
            if (m == WM_INITMENUPOPUP || m == WM_COMMAND || m == WM_SYSCOMMAND) log.push_back({m, w, l});
            if (m == WM_INITMENUPOPUP && on_init) on_init(Hmenu(w));
            return ui.def_window_proc(h, m, w, l);
        };
        top = ui.create_window(p);
        ASSERT_NE(top, kNoWindow);
    }
    // Drains the queue until it is empty, including what the dispatched messages post in turn.
    // Posted commands reach the log only through this, so a check on them has to follow a pump.
    void pump() {
        Msg m;
        while (ui.peek_message(m, kNoWindow, 0, 0, PM_REMOVE)) {
            ui.translate_message(m);
            ui.dispatch_message(m);
        }
    }
    // The positions matter to the tests: Open is 0, the separator 1, the grayed Save 2 and the
    // More popup 3. Command 201 lies in the nested popup, so finding it proves that a search by
    // command goes down into popups.
    Hmenu file_menu() {
        const Hmenu m = menus.create_popup();
        menus.append(m, MF_STRING, 101, "&Open");
        menus.append(m, MF_SEPARATOR, 0, "ignored");
        menus.append(m, MF_GRAYED, 102, "&Save");
        const Hmenu sub = menus.create_popup();
        menus.append(sub, MF_CHECKED, 201, "&Deep");
        menus.append(m, MF_POPUP, 0, "&More", sub);
        return m;
    }
    struct Logged {
        std::uint32_t message;
        WParam w;
        LParam l;
    };

    // The order of these three is the order they are built in: ui takes the back end and menus
    // takes ui, so neither may move above what it is given.
    HeadlessBackend backend;
    Ui ui{backend};
    Menus menus{ui};
    Hwnd top = kNoWindow;
    std::vector<Logged> log;
    std::function<void(Hmenu)> on_init;
};

TEST_F(MenusTest, TheDefaultItemIsOneOfTheMenusOwnItemsAndShowsInItsView) {
    const Hmenu m = file_menu();
    // The cases run in order on one menu, so each position is the result of those before it.
    // Position 1 is set first, command 101 then moves the default to position 0, the two failures
    // leave it at 0, and kNoMenuItem clears it.
    struct Case {
        std::uint32_t which;
        std::uint32_t flags;
        bool ok;
        std::uint32_t position;  // the default afterwards
    } cases[] = {
        {1, MF_BYPOSITION, true, 1},
        {101, MF_BYCOMMAND, true, 0},
        {99, MF_BYPOSITION, false, 0},  // no such position: unchanged
        {555, MF_BYCOMMAND, false, 0},  // no such command: unchanged
        {kNoMenuItem, MF_BYCOMMAND, true, kNoMenuItem},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(menus.set_default_item(m, c.which, c.flags), c.ok) << c.which;
        EXPECT_EQ(menus.default_item(m), c.position) << c.which;
        const MenuView v = menus.view(m);
        for (std::size_t k = 0; k < v.items.size(); ++k)
            EXPECT_EQ(v.items[k].is_default, k == c.position) << c.which << " item " << k;
    }
    EXPECT_FALSE(menus.set_default_item(kNoMenu, 0, MF_BYPOSITION));
    EXPECT_EQ(menus.default_item(kNoMenu), kNoMenuItem);
}

TEST_F(MenusTest, ItemsAnswerTheirStateByCommandAndByPositionAcrossPopups) {
    const Hmenu m = file_menu();
    EXPECT_EQ(menus.count(m), 4);
    EXPECT_EQ(menus.item(m, 1, MF_BYPOSITION)->text, "") << "a separator keeps no text";
    EXPECT_EQ(menus.state(m, 102, MF_BYCOMMAND), MF_GRAYED);
    EXPECT_EQ(menus.state(m, 201, MF_BYCOMMAND), MF_CHECKED) << "by command, popups are searched";
    // enable() and check() answer the flags from before the change, as here MF_GRAYED for an item
    // that is enabled by this very call. An item that is not found gives kNoMenuItem, which keeps
    // it apart from 0, the answer for an item with no flags.
    EXPECT_EQ(menus.enable(m, 102, MF_BYCOMMAND | MF_ENABLED), MF_GRAYED) << "the previous state";
    EXPECT_EQ(menus.state(m, 102, MF_BYCOMMAND), 0u);
    EXPECT_EQ(menus.check(m, 0, MF_BYPOSITION | MF_CHECKED), 0u);
    EXPECT_EQ(menus.state(m, 101, MF_BYCOMMAND), MF_CHECKED);
    EXPECT_EQ(menus.state(m, 999, MF_BYCOMMAND), kNoMenuItem);
    EXPECT_EQ(menus.enable(m, 9, MF_BYPOSITION), kNoMenuItem);
    // Bad handles and popups are refused, never followed.
    EXPECT_FALSE(menus.append(0x7777, MF_STRING, 1, "x"));
    // A menu may not become its own popup: a search that follows popups down would come back to
    // the same menu without end.
    EXPECT_FALSE(menus.append(m, MF_POPUP, 0, "self", m));
    EXPECT_FALSE(menus.append(m, MF_POPUP, 0, "none", 0x7777));
    EXPECT_EQ(menus.count(0x7777), -1);
    // Destroying a menu destroys its popups.
    const Hmenu sub = menus.item(m, 3, MF_BYPOSITION)->popup;
    EXPECT_TRUE(menus.destroy(m));
    EXPECT_FALSE(menus.is_menu(sub));
    EXPECT_FALSE(menus.destroy(m));
}

TEST_F(MenusTest, TheSystemMenuHasTheUsualItemsAndOnlyTopLevelWindowsHaveOne) {
    const Hmenu sys = menus.system_menu(top);
    ASSERT_NE(sys, kNoMenu);
    EXPECT_EQ(menus.system_menu(top), sys) << "made once";
    EXPECT_TRUE(menus.is_system_menu(sys));
    std::vector<std::uint32_t> ids;
    for (int k = 0; k < menus.count(sys); ++k)
        ids.push_back(menus.item(sys, std::uint32_t(k), MF_BYPOSITION)->id);
    EXPECT_EQ(ids, (std::vector<std::uint32_t>{SC_RESTORE, SC_MOVE, SC_SIZE, SC_MINIMIZE, SC_MAXIMIZE, 0,
                                               SC_CLOSE}));
    CreateParams c;
    c.parent = top;
    c.style = WS_CHILD;
    const Hwnd child = ui.create_window(c);
    EXPECT_EQ(menus.system_menu(child), kNoMenu);
    // The menu goes with its window.
    ui.destroy_window(top);
    // The answer is not used. The call puts one more lookup between the window's destruction and
    // the check, so the test does not claim that the menu is gone at the moment destroy_window
    // returns.
    menus.system_menu(child);
    EXPECT_FALSE(menus.is_menu(sys));
}

TEST_F(MenusTest, TrackingUpdatesThePopupsFirstAndSendsOnlyEnabledCommands) {
    const Hmenu m = file_menu();
    const Hmenu sub = menus.item(m, 3, MF_BYPOSITION)->popup;
    // The owner grays Open when it is asked.
    on_init = [&](Hmenu h) {
        // The hook is called for the nested popup as well, so the handle is compared and Open is
        // grayed just once, when m itself is asked about.
        if (h == m) menus.enable(m, 101, MF_BYCOMMAND | MF_GRAYED);
    };
    std::vector<Hmenu> asked;
    menus.chooser = [&](Hmenu h, Point) {
        asked.push_back(h);
        return std::uint32_t(101);
    };
    EXPECT_EQ(menus.track_popup(m, TPM_LEFTALIGN, Point{5, 5}, top), 0u)
        << "Open was grayed before the choice";
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0].message, WM_INITMENUPOPUP);
    EXPECT_EQ(Hmenu(log[0].w), m);
    EXPECT_EQ(Hmenu(log[1].w), sub) << "nested popups are brought up to date too";
    EXPECT_EQ(log[1].l, 3) << "with their position";
    EXPECT_EQ(asked, std::vector<Hmenu>{m});

    struct Case {
        std::uint32_t chosen;
        std::uint32_t flags;
        std::uint32_t answer;
        bool posted;
    };
    const Case cases[] = {
        {201, TPM_LEFTALIGN, 201, true},   // a command of a nested popup
        {201, TPM_RETURNCMD, 201, false},  // answered, not posted
        {0, TPM_LEFTALIGN, 0, false},      // dismissed
        {555, TPM_LEFTALIGN, 0, false},    // no such item
    };
    on_init = {};
    for (const Case& c : cases) {
        log.clear();
        menus.chooser = [&](Hmenu, Point) { return c.chosen; };
        EXPECT_EQ(menus.track_popup(m, c.flags, Point{}, top), c.answer) << c.chosen;
        pump();
        // The log also holds the popup notices of this round, so the last entry decides. For a
        // dismissed menu that entry is the nested popup's notice, and posted stays false.
        const bool posted = !log.empty() && log.back().message == WM_COMMAND && log.back().w == c.chosen;
        EXPECT_EQ(posted, c.posted) << c.chosen;
    }
}

TEST_F(MenusTest, APopupOfTheSystemMenuSendsSystemCommandsUnlessItIsGrayed) {
    const Hmenu sys = menus.system_menu(top);
    const Hmenu edit = menus.create_popup();
    menus.append(edit, MF_STRING, 0xFF10, "Mar&k");
    menus.append(sys, MF_POPUP, 0, "&Edit", edit);
    menus.chooser = [](Hmenu, Point) { return std::uint32_t(0xFF10); };
    // The appended popup stands last. With the seven usual items before it the count is 8 and the
    // position 7.
    const int position = menus.count(sys) - 1;
    EXPECT_EQ(menus.track_system_popup(top, position, Point{10, 10}), 0xFF10u);
    pump();
    ASSERT_GE(log.size(), 3u);
    EXPECT_EQ(Hmenu(log[0].w), sys);
    EXPECT_EQ(high_word(std::uint64_t(log[0].l)), 1u) << "marked as the system menu";
    EXPECT_EQ(Hmenu(log[1].w), edit);
    EXPECT_EQ(log.back().message, WM_SYSCOMMAND);
    EXPECT_EQ(log.back().w, 0xFF10u);
    // Grayed, the popup does not open.
    log.clear();
    on_init = [&](Hmenu h) {
        // The hook grays Edit while the system menu is being brought up to date. Tracking has to
        // look at the item's state after that notice, or it would open a popup that its owner has
        // just turned off.
        if (h == sys) menus.enable(sys, std::uint32_t(menus.count(sys) - 1), MF_BYPOSITION | MF_GRAYED);
    };
    EXPECT_EQ(menus.track_system_popup(top, position, Point{10, 10}), 0u);
    pump();
    EXPECT_EQ(log.size(), 1u) << "only the system menu was asked";
}

}  // namespace
}  // namespace zvk::ui
