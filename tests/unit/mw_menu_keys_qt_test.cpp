// The keyboard and the menus on the toolkit's back end, under the
// display-free platform, whichever gadget has the keyboard: a menu's
// accelerator (Ctrl+P) fires its SELECT at the first press, in a plain
// window and in an MDI child, and the gadget keeps the focus; Alt with a
// menu's mnemonic opens that menu with its first item highlighted, so that
// Enter chooses it, and after Escape closed it the next Alt+letter opens
// it again; an MDI child maximised, restored and minimised by the user
// gives the focus back to the gadget that had it, not to its first one;
// F1 asks for the help of the gadget with the keyboard while the pointer
// rests on the window's toolbar.
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>
#include <vector>

#include "mwapi/gadgets/gadget_types.h"
#include "mwapi/windows/mdi_presentation.h"
#include "mwapi/windows/menu_presentation.h"
#include "mwapi/windows/toolbar_presentation.h"
#include "platform/com/activation.h"
#include "platform/settings.h"
#include "tests/unit/mw_qt_fixture.h"

namespace zvk::mw {
namespace {

using namespace zvk::com;
using Sets = test::MwQtFixture::Sets;

// A gadget type with what it needs to show something.
struct GadgetKind {
    const char* type;
    Sets sets;
};

// Every kind of gadget that takes the keyboard, each with keys of its own
// that could keep a Ctrl+letter (a list's search, a field's editing keys).
const std::vector<GadgetKind>& Kinds() {
    static const std::vector<GadgetKind> kinds = {
        {"TEXT", {{{"SIZE"}, "120,24"}}},
        {"BUTTON", {{{"SIZE"}, "80,28"}, {{"TITLE"}, "Push"}}},
        {"LISTBUTTON", {{{"SIZE"}, "100,120"}, {{"CHOICE", "R"}, "Red"}, {{"CHOICE", "G"}, "Green"}}},
        {"LISTENTRY", {{{"SIZE"}, "100,90"}, {{"CHOICE", "B"}, "Berlin"}, {{"CHOICE", "O"}, "Oslo"}}},
        {"ZLISTCOMBO", {{{"SIZE"}, "100,26"}, {{"CHOICE", "A"}, "Alpha"}, {{"CHOICE", "P"}, "Pi"}}},
        {"LIST", {{{"SIZE"}, "120,80"}, {{"CHOICE", "A"}, "Apple"}, {{"CHOICE", "P"}, "Pear"}}},
        {"LONGLIST",
         {{{"SIZE"}, "150,80"},
          {{"SCROLLRANGE"}, "1,100"},
          {{"CHOICE", "1"}, "Row 1"},
          {{"CHOICE", "2"}, "Row 2"}}},
        {"TABLE",
         {{{"SIZE"}, "200,90"}, {{"ROW", "1"}, ""}, {{"COL", "A"}, ""}, {{"CHOICE", "1", "A"}, "A1"}}},
        {"ZDATE", {{{"SIZE"}, "130,24"}}},
        {"SCROLL", {{{"SIZE"}, "150,20"}, {{"SCROLLDIR"}, "H"}, {{"SCROLLRANGE"}, "0,100"}}},
        {"CHECK", {{{"TITLE"}, "Agree"}}},
        {"RADIO", {{{"SIZE"}, "200,50"}, {{"CHOICE", "S"}, "Small"}, {{"CHOICE", "P"}, "Plus"}}},
        {"GENERIC", {{{"SIZE"}, "150,80"}}},
        {"CUSTOM,ZVKControls.Tabstrip", {{{"SIZE"}, "200,50"}}},
    };
    return kinds;
}

class MwMenuKeysQt : public ::testing::Test, protected test::MwQtFixture {
  protected:
    void SetUp() override {
        root = std::filesystem::temp_directory_path() / ("zvk_mw_menu_keys_qt_" + std::to_string(::getpid()));
        std::filesystem::remove_all(root);
        std::filesystem::create_directories(root);
        zvk::settings_set_root(root.string());
        // The grid's and the controls' libraries register themselves
        // through the settings the environment names.
        ::setenv("ZVK_SETTINGS", root.c_str(), 1);
        ASSERT_EQ(register_server_library(GRID_MODULE, false), S_OK);
        ASSERT_EQ(register_server_library(CTRLS_MODULE, false), S_OK);
        StartBackend();
        if (HasFatalFailure()) return;
        RegisterGadgetTypes();
        RegisterMenuPresentations();
        RegisterMdiPresentations();
        RegisterToolbarPresentations();
        // Each callback is logged by its text alone.
        logged.clear();
        StartModel();
    }
    void TearDown() override {
        if (facade)
            Stop({etype::ZMDI, etype::ZMDICHILD, etype::MENU, etype::TOOLBAR, etype::TEXT, etype::BUTTON,
                  etype::LISTBUTTON, etype::LISTENTRY, etype::ZLISTCOMBO, etype::LIST, etype::LONGLIST,
                  etype::TABLE, etype::ZDATE, etype::SCROLL, etype::CHECK, etype::RADIO, etype::GENERIC,
                  etype::CUSTOM});
        ::unsetenv("ZVK_SETTINGS");
        zvk::settings_set_root("");
        std::filesystem::remove_all(root);
    }
    // Pumps until `done` or about two seconds have passed.
    void WaitFor(const std::function<bool()>& done) {
        for (int i = 0; i < 100 && !done(); ++i) {
            qt->wait(20);
            Pump();
        }
    }
    // The toolkit's events handed over and the facade's messages
    // dispatched with their keys translated (Alt+E's character), as the
    // program's pump does for what no accelerator takes.
    void PumpKeys() {
        for (int round = 0; round < 3; ++round) {
            qt->wait(0);
            ui::Msg m;
            while (facade->peek_message(m, ui::kNoWindow, 0, 0, ui::PM_REMOVE)) {
                facade->translate_message(m);
                facade->dispatch_message(m);
            }
        }
    }
    // Window `w` with the menu bar File (Open, CTRL+O) and Edit (Find,
    // then Preferences, CTRL+P), each item's SELECT logging its name.
    void MakeMenus(const std::string& w) {
        for (auto [menu, item, text, keys] :
             {std::tuple{"FILE", "1OPEN", "&Open", "CTRL+O"}, std::tuple{"EDIT", "1FIND", "&Find", ""},
              std::tuple{"EDIT", "2PREF", "&Preferences", "CTRL+P"}}) {
            SetW({w, "M", menu, "CHOICE", item}, text);
            SetW({w, "M", menu, "CHOICE", item, "EVENT", "SELECT"}, std::string(item).substr(1));
            if (*keys) SetW({w, "M", menu, "CHOICE", item, "ACCELERATOR"}, keys);
        }
        for (auto [item, text, sub] :
             {std::tuple{"1FILE", "&File", "FILE"}, std::tuple{"2EDIT", "&Edit", "EDIT"}}) {
            SetW({w, "M", "BAR", "CHOICE", item}, text);
            SetW({w, "M", "BAR", "CHOICE", item, "SUBMENU"}, sub);
        }
        SetW({w, "MENUBAR"}, "BAR");
    }
    // Gadget `name` of window `w` in one M command.
    void MakeIn(const std::string& w, const std::string& name, const std::string& type, const Sets& sets) {
        Command([&] {
            SetW({w, "G", name, "TYPE"}, type);
            for (const auto& [subs, value] : sets) {
                std::vector<std::string_view> all{w, "G", name};
                all.insert(all.end(), subs.begin(), subs.end());
                SetW(all, value);
            }
        });
    }
    // The gadget NAME (a TEXT, the window's first gadget, with a FOCUS
    // event) and one gadget of each kind (G0, G1, ...) in window `w`, on a
    // grid of places.
    void MakeGadgets(const std::string& w) {
        MakeIn(w, "NAME", "TEXT",
               {{{"POS"}, "10,10"}, {{"SIZE"}, "120,24"}, {{"EVENT", "FOCUS"}, "NAME FOCUS"}});
        for (std::size_t i = 0; i < Kinds().size(); ++i) {
            Sets sets = Kinds()[i].sets;
            const std::string pos =
                std::to_string(10 + int(i % 3) * 230) + "," + std::to_string(50 + int(i / 3) * 125);
            sets.push_back({{"POS"}, pos});
            MakeIn(w, "G" + std::to_string(i), Kinds()[i].type, sets);
        }
        SetW({w, "NEXTG"}, "NAME");
    }
    static ui::Hwnd HwndOf(const std::string& w) { return WindowPresentation(Window(w))->Hwnd(); }
    static MpWindow* GadgetOf(const std::string& w, std::size_t i) {
        return WindowPresentation(Gadget("G" + std::to_string(i), w));
    }
    // Whether the facade's focus is on the window or inside it.
    bool FocusIn(ui::Hwnd hwnd) {
        const ui::Hwnd focus = facade->get_focus();
        return focus != ui::kNoWindow && (focus == hwnd || facade->is_child_of(hwnd, focus));
    }
    // The window shown and active, its first gadget focused.
    void Activate(ui::Hwnd top) {
        facade->set_active_window(top);
        WaitFor([&] { return qt->is_display_active(top); });
        ASSERT_TRUE(qt->is_display_active(top));
        (void)Events();
    }
    // Sets up window `top` (plain) or frame F with child C (MDI): the
    // window holding the gadgets and the top-level window.
    struct Host {
        std::string gadgets;
        ui::Hwnd top = ui::kNoWindow;
    };
    Host MakeHost(bool mdi) {
        Host h;
        if (mdi) {
            Command([&] {
                SetW({"F", "TYPE"}, "ZMDI");
                SetW({"F", "POS"}, "10,10,PIXEL");
                SetW({"F", "SIZE"}, "760,760,PIXEL");
                SetW({"F", "UNITS"}, "PIXEL");
            });
            MakeMenus("F");
            Command([&] {
                SetW({"C", "TYPE"}, "ZMDICHILD");
                SetW({"C", "PARENT"}, "F");
                SetW({"C", "UNITS"}, "PIXEL");
                SetW({"C", "POS"}, "0,0");
                SetW({"C", "SIZE"}, "720,690");
            });
            SetW({"C", "ICONIFY"}, "1");
            for (const char* e : {"MAX", "MIN", "RESTORE"}) SetW({"C", "EVENT", e}, std::string("C ") + e);
            h.gadgets = "C";
            h.top = HwndOf("F");
        } else {
            Command([&] {
                SetW({"Q", "POS"}, "10,10,PIXEL");
                SetW({"Q", "SIZE"}, "720,690,PIXEL");
                SetW({"Q", "UNITS"}, "PIXEL");
                SetW({"Q", "TITLE"}, "Keys");
            });
            MakeMenus("Q");
            h.gadgets = "Q";
            h.top = HwndOf("Q");
        }
        MakeGadgets(h.gadgets);
        return h;
    }

    std::filesystem::path root;
};

// Ctrl+P while each kind of gadget has the keyboard: the first press fires
// Preferences, and the gadget keeps the focus.  A drop-down list's search
// for an item took the key before.
TEST_F(MwMenuKeysQt, AnAcceleratorFiresWhicheverGadgetHasTheKeyboard) {
    for (const bool mdi : {false, true}) {
        SCOPED_TRACE(mdi ? "MDI child" : "plain window");
        const Host h = MakeHost(mdi);
        Activate(h.top);
        for (std::size_t i = 0; i < Kinds().size(); ++i) {
            SCOPED_TRACE(Kinds()[i].type);
            MpWindow* g = GadgetOf(h.gadgets, i);
            ASSERT_NE(g, nullptr);
            ASSERT_TRUE(g->SetFocus());
            ASSERT_TRUE(FocusIn(g->Hwnd()));
            qt->type_key(h.top, 'P', false, true, false);
            EXPECT_EQ(Events(), (Log{"PREF"}));
            EXPECT_TRUE(FocusIn(g->Hwnd()));
        }
        Command([&] {
            const std::string_view gone[] = {mdi ? "F" : "Q"};
            MwKill(4, gone, 1);
        });
    }
}

// Alt+E opens Edit with Find highlighted: Enter chooses it.  Escape
// closes the menu, and the next Alt+E opens it again.  In a plain window
// and under an MDI frame's own menu while a child with the keyboard is
// active; the focus is back on the gadget that had it after each choice.
TEST_F(MwMenuKeysQt, AltAndAMnemonicOpensTheMenuWithItsFirstItemHighlighted) {
    for (const bool mdi : {false, true}) {
        SCOPED_TRACE(mdi ? "MDI child" : "plain window");
        const Host h = MakeHost(mdi);
        Activate(h.top);
        MpWindow* name = WindowPresentation(Gadget("NAME", h.gadgets));
        ASSERT_NE(name, nullptr);
        ASSERT_TRUE(name->SetFocus());
        (void)Events();
        const auto alt_e = [&] {
            qt->type_key(h.top, 'E', false, false, true);
            PumpKeys();
        };
        alt_e();
        qt->type_key(h.top, ui::VK_RETURN, false, false, false);
        EXPECT_EQ(Events(), (Log{"FIND"}));
        EXPECT_TRUE(FocusIn(name->Hwnd()));
        alt_e();
        qt->type_key(h.top, ui::VK_ESCAPE, false, false, false);
        PumpKeys();
        alt_e();
        qt->type_key(h.top, ui::VK_RETURN, false, false, false);
        EXPECT_EQ(Events(), (Log{"FIND"}));
        EXPECT_TRUE(FocusIn(name->Hwnd()));
        Command([&] {
            const std::string_view gone[] = {mdi ? "F" : "Q"};
            MwKill(4, gone, 1);
        });
    }
}

// Alt tapped alone, or F10, while a gadget has the keyboard: the menu bar
// takes the toolkit's keyboard with File highlighted and no menu open;
// Left and Right walk the bar, Down or Enter open the highlighted menu,
// Enter chooses; Escape in the menu goes back to its title.  Escape, or
// Alt or F10 again, leaves the bar without a choice.  None of the keys reaches the gadget while the bar has them (a
// list's Down chose its next row, Return pressed a window's default
// button, a text took the letters), no gadget has FOCUS or UNFOCUS for the
// trip, and the keys after it are the gadget's again.  In a plain window,
// an MDI child's gadgets and the MDI frame with no child.
TEST_F(MwMenuKeysQt, AltTappedAloneOrF10WalksTheMenuBarFromItsFirstItem) {
    constexpr std::uint32_t kAlt = ui::VK_MENU;
    struct Case {
        const char* name;
        std::vector<std::uint32_t> keys;  // the first takes the keyboard to the bar
        Log want;
    };
    const Case cases[] = {
        {"Alt, Enter, Enter", {kAlt, ui::VK_RETURN, ui::VK_RETURN}, {"OPEN"}},
        {"Alt, Right, Down, Enter", {kAlt, ui::VK_RIGHT, ui::VK_DOWN, ui::VK_RETURN}, {"FIND"}},
        {"F10, Right, Down, Down, Enter", {ui::VK_F10, ui::VK_RIGHT, ui::VK_DOWN, ui::VK_DOWN, ui::VK_RETURN},
         {"PREF"}},
        {"Alt, Right, Left, Down, Enter", {kAlt, ui::VK_RIGHT, ui::VK_LEFT, ui::VK_DOWN, ui::VK_RETURN}, {"OPEN"}},
        {"Alt, E, P", {kAlt, 'E', 'P'}, {"PREF"}},
        {"Alt, Escape", {kAlt, ui::VK_ESCAPE}, {}},
        // Escape in the open menu gives the keys back to the bar.
        {"Alt, Down, Escape, Right, Down, Enter",
         {kAlt, ui::VK_DOWN, ui::VK_ESCAPE, ui::VK_RIGHT, ui::VK_DOWN, ui::VK_RETURN},
         {"FIND"}},
        {"F10, Down, Escape, Escape", {ui::VK_F10, ui::VK_DOWN, ui::VK_ESCAPE, ui::VK_ESCAPE}, {}},
        {"Alt, Alt", {kAlt, kAlt}, {}},
        {"F10, Right, F10", {ui::VK_F10, ui::VK_RIGHT, ui::VK_F10}, {}},
    };
    // NAME is a TEXT, G5 a LIST, G10 a CHECK; "" the MDI frame itself (the
    // headless table, mw_menu_bar_keys_test.cpp, walks every pair).
    struct Where {
        bool mdi;
        const char* gadget;
    };
    const Where places[] = {{false, "NAME"}, {false, "G5"}, {true, "NAME"}, {true, "G10"}, {true, ""}};
    bool made_for[2] = {false, false};
    Host h;
    for (const Where& at : places) {
        SCOPED_TRACE(std::string(at.mdi ? "MDI " : "plain ") + at.gadget);
        if (!made_for[at.mdi]) {
            if (at.mdi)
                Command([&] {
                    const std::string_view gone[] = {"Q"};
                    MwKill(4, gone, 1);
                });
            made_for[at.mdi] = true;
            h = MakeHost(at.mdi);
            for (const char* name : {"NAME", "G5", "G10"})
                for (const char* e : {"SELECT", "CHANGE", "FOCUS", "UNFOCUS"})
                    (void)TrySetW({h.gadgets, "G", name, "EVENT", e}, std::string(name) + " " + e);
            Activate(h.top);
        }
        if (!*at.gadget) {
            // The frame alone: its child goes.
            Command([&] {
                const std::string_view gone[] = {"C"};
                MwKill(4, gone, 1);
            });
            PumpKeys();
        }
        const ui::Hwnd had = *at.gadget ? WindowPresentation(Gadget(at.gadget, h.gadgets))->Hwnd() : h.top;
        if (*at.gadget) ASSERT_TRUE(WindowPresentation(Gadget(at.gadget, h.gadgets))->SetFocus());
        PumpKeys();
        ASSERT_TRUE(FocusIn(had));
        const ui::Hwnd focus = facade->get_focus();
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            (void)Events();
            // The keys' messages dispatched in turn; the last one's in the
            // ESTART, where a menu command fires its SELECT.
            for (std::size_t i = 0; i < c.keys.size(); ++i) {
                if (i > 0) PumpKeys();
                qt->type_key(h.top, c.keys[i], false, false, false);
            }
            EXPECT_EQ(Events(), c.want);
            EXPECT_EQ(facade->get_focus(), focus);
            EXPECT_FALSE(qt->menu_bar_has_keyboard(h.top));
            if (*at.gadget) EXPECT_TRUE(qt->has_keyboard(focus));
        }
        if (std::string(at.gadget) == "NAME") {
            // The letters typed after the bar are the text's, and only those.
            qt->type_key(h.top, 'Z', false, false, false);
            PumpKeys();
            EXPECT_EQ(GetW({h.gadgets, "G", "NAME", "VALUE"}), "z");
        }
    }
    Command([&] {
        const std::string_view gone[] = {"F"};
        MwKill(4, gone, 1);
    });
}

// Alt with a gadget's mnemonic while the menu bar has a title of the same
// letter nowhere: the gadget answers (a push button's SELECT, the focus
// to a text or a list), and Alt let go afterwards is no tap, so the bar
// keeps its hands off the keyboard and the next letter is the form's.
// The toolkit presses a button on its own shortcut, which the facade saw
// no key of: the bar took the keyboard after the button's SELECT.
TEST_F(MwMenuKeysQt, AltWithAGadgetsMnemonicLeavesTheMenuBarAlone) {
    struct Case {
        std::uint32_t letter;
        const char* gadget;  // where the focus goes
        Log want;
    };
    // SAVE a push button, NAME a TEXT, G5 a LIST.
    const Case cases[] = {{'S', "SAVE", {"SAVE"}}, {'N', "NAME", {}}, {'K', "G5", {}}, {'S', "SAVE", {"SAVE"}}};
    for (const bool mdi : {false, true}) {
        SCOPED_TRACE(mdi ? "MDI child" : "plain window");
        const Host h = MakeHost(mdi);
        MakeIn(h.gadgets, "SAVE", "BUTTON",
               {{{"POS"}, "600,640"}, {{"SIZE"}, "80,28"}, {{"TITLE"}, "&Save"}, {{"EVENT", "SELECT"}, "SAVE"}});
        SetW({h.gadgets, "G", "NAME", "TITLE"}, "&Name");
        SetW({h.gadgets, "G", "G5", "TITLE"}, "&Kinds");
        Activate(h.top);
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(1, char(c.letter)));
            MpWindow* name = WindowPresentation(Gadget("NAME", h.gadgets));
            ASSERT_TRUE(name->SetFocus());
            PumpKeys();
            (void)Events();
            qt->type_key(h.top, c.letter, false, false, true);
            EXPECT_EQ(Events(), c.want);
            EXPECT_FALSE(qt->menu_bar_has_keyboard(h.top));
            const ui::Hwnd there = WindowPresentation(Gadget(c.gadget, h.gadgets))->Hwnd();
            EXPECT_TRUE(FocusIn(there));
            // A letter now is the form's: the bar opens no menu on it.
            qt->type_key(h.top, 'E', false, false, false);
            PumpKeys();
            EXPECT_FALSE(qt->menu_bar_has_keyboard(h.top));
            EXPECT_TRUE(FocusIn(there));
        }
        // The letters reached the text.
        EXPECT_EQ(GetW({h.gadgets, "G", "NAME", "VALUE"}), "e");
        Command([&] {
            const std::string_view gone[] = {mdi ? "F" : "Q"};
            MwKill(4, gone, 1);
        });
    }
}

// The user maximises, restores, minimises and restores the active child
// while each kind of gadget has its focus: the focus stays on that gadget
// (the child's first gadget, NAME, gets no FOCUS), and so does the
// toolkit's keyboard.  The press on the title bar's button gives the
// sub-window the keyboard first, and the toolkit, laying the window out
// maximised, moved it on to the first gadget as if by Tab.
TEST_F(MwMenuKeysQt, AChildsFocusStaysOnItsGadgetThroughMaximiseRestoreAndMinimise) {
    const Host h = MakeHost(true);
    Activate(h.top);
    auto* frame = static_cast<MpMDI*>(WindowPresentation(Window("F")));
    ui::MdiAreaPeer* area = frame->Area();
    ASSERT_NE(area, nullptr);
    const int n = area->number_of(HwndOf("C"));
    ASSERT_NE(n, 0);
    // A point of the child's title bar, in the frame's client area.
    const ui::Rect at = facade->get_window_rect(HwndOf("C"));
    const ui::Point title =
        facade->screen_to_client(h.top, ui::Point{at.left + 40, at.top - area->frame_margins(n).top / 2});
    for (std::size_t i = 0; i < Kinds().size(); ++i) {
        SCOPED_TRACE(Kinds()[i].type);
        MpWindow* g = GadgetOf(h.gadgets, i);
        ASSERT_NE(g, nullptr);
        ASSERT_TRUE(g->SetFocus());
        (void)Events();
        ASSERT_TRUE(FocusIn(g->Hwnd()));
        qt->post_click(h.top, title);
        qt->wait(0);
        ASSERT_TRUE(area->user_state(n, ui::SW_SHOWMAXIMIZED));
        EXPECT_EQ(Events(), (Log{"C MAX"}));
        EXPECT_TRUE(FocusIn(g->Hwnd()));
        EXPECT_TRUE(qt->has_keyboard(facade->get_focus()));
        ASSERT_TRUE(area->user_state(n, ui::SW_RESTORE));
        EXPECT_EQ(Events(), (Log{"C RESTORE"}));
        EXPECT_TRUE(FocusIn(g->Hwnd()));
        ASSERT_TRUE(area->user_state(n, ui::SW_SHOWMINIMIZED));
        EXPECT_EQ(Events(), (Log{"C MIN"}));
        ASSERT_TRUE(area->user_state(n, ui::SW_RESTORE));
        EXPECT_EQ(Events(), (Log{"C RESTORE"}));
        EXPECT_TRUE(FocusIn(g->Hwnd()));
    }
}

// F1 while each kind of gadget has the keyboard and the pointer rests on
// a button of the toolbar of the window's frame (the user clicked it, as
// one clicks "New" to make the child typed in next): the gadget's HELP,
// or with none its window's naming the gadget, in a plain window and in
// an MDI child.  The toolbar under the pointer took the request before,
// and its button without a HELP answered it with nothing.
TEST_F(MwMenuKeysQt, F1AsksForTheHelpOfTheGadgetWithTheKeyboardWhileThePointerRestsOnTheToolbar) {
    logged.push_back({kw::ELEMENT, " "});
    // The wait for the user ends as at its time-out once the callback the
    // step waits for has run (a HELP, the toolbar's SELECT), not a second
    // later.
    on_callback = [](MQEvent&, const std::string& line) {
        MEventLoop& loop = MModel::Get().Loop();
        const bool awaited = line.find("HELP") != std::string::npos || line.rfind("NEW", 0) == 0;
        if (awaited) loop.EndLevel(loop.Depth() - 1);
    };
    for (const bool mdi : {false, true}) {
        SCOPED_TRACE(mdi ? "MDI child" : "plain window");
        const Host h = MakeHost(mdi);
        const std::string top = mdi ? "F" : "Q";
        Command([&] {
            SetW({top, "TB", "T", "TBPOS"}, "TOP");
            SetW({top, "TB", "T", "CHOICE", "new"}, "New");
            SetW({top, "TB", "T", "CHOICE", "new", "EVENT", "SELECT"}, "NEW");
        });
        if (mdi) SetW({top, "EVENT", "HELP"}, "FRAME HELP");
        SetW({h.gadgets, "EVENT", "HELP"}, "WINDOW HELP");
        for (std::size_t i = 0; i < Kinds().size(); ++i)
            SetW({h.gadgets, "G", "G" + std::to_string(i), "EVENT", "HELP"}, "GADGET HELP");
        Activate(h.top);
        MpToolbar* bar = nullptr;
        for (ui::Hwnd child : facade->children(h.top))
            if (MpToolbar* b = MpToolbar::OfBar(Window(top), child)) bar = b;
        ASSERT_NE(bar, nullptr);
        // The user clicks the toolbar's button, and the pointer stays there.
        const ui::Rect button = bar->Peer()->item_rect(0);
        const ui::Point on_button = facade->client_to_screen(bar->Hwnd(), ui::Point{button.left + 3, button.top + 3});
        qt->post_click(h.top, facade->screen_to_client(h.top, on_button));
        EXPECT_EQ(Events(), (Log{"NEW TB,T"}));
        const ui::Rect on_bar = facade->get_window_rect(bar->Hwnd());
        const ui::Point pointer = facade->cursor_pos();
        ASSERT_TRUE(pointer.x >= on_bar.left && pointer.x < on_bar.right && pointer.y >= on_bar.top &&
                    pointer.y < on_bar.bottom);
        // Each gadget with its own HELP, then without one.
        for (const bool own : {true, false}) {
            SCOPED_TRACE(own ? "the gadget's HELP" : "the window's HELP");
            for (std::size_t i = 0; i < Kinds().size(); ++i) {
                SCOPED_TRACE(Kinds()[i].type);
                const std::string name = "G" + std::to_string(i);
                if (!own) {
                    const std::string_view help[] = {h.gadgets, "G", name, "EVENT", "HELP"};
                    MwKill(4, help, 5);
                }
                MpWindow* g = GadgetOf(h.gadgets, i);
                ASSERT_NE(g, nullptr);
                ASSERT_TRUE(g->SetFocus());
                ASSERT_TRUE(FocusIn(g->Hwnd()));
                qt->type_key(h.top, ui::VK_F1, false, false, false);
                EXPECT_EQ(Events(), (Log{(own ? "GADGET HELP G," : "WINDOW HELP G,") + name}));
            }
        }
        Command([&] {
            const std::string_view gone[] = {top};
            MwKill(4, gone, 1);
        });
    }
}

}  // namespace
}  // namespace zvk::mw
