// Focus, modality and the keyboard across windows on the headless window
// layer with injected input: a nested ESTART right after a callback shows
// a modal dialog, whatever ran the callback; a window's end takes its child
// windows and ends the level its modal dialog waits in; F1 fires HELP in
// plain windows, MDI frames and their children; Tab and mnemonics reach
// the gadgets from a window's view; a mnemonic does what a click does,
// after the events of the gadget the focus leaves.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "base/errors.h"
#include "mwapi/gadgets/gadget_types.h"
#include "mwapi/model/bridge.h"
#include "mwapi/model/element.h"
#include "mwapi/model/entity.h"
#include "mwapi/model/gadget.h"
#include "mwapi/model/keywords.h"
#include "mwapi/model/model.h"
#include "mwapi/model/queued_event.h"
#include "mwapi/windows/app_window_presentation.h"
#include "mwapi/windows/mdi_presentation.h"
#include "mwapi/windows/ui_layer.h"
#include "platform/ui/headless/headless_backend.h"
#include "platform/ui/messages.h"
#include "platform/ui/ui.h"
#include "tests/unit/mw_scripted_backend.h"

namespace zvk::mw {
namespace {

using test::ScriptedBackend;

class MwFocusKeys : public ::testing::Test {
  protected:
    void SetUp() override {
        RegisterWindowPresentations();
        RegisterGadgetTypes();
        MwStart(&ui);
        // Every callback is logged as its text with the element it is of;
        // "SHOW" shows the modal dialog D and waits in an ESTART of its
        // own, whose outcome is logged; "KILL name" kills a window.
        MModel::Get().Loop().SetExec([this](std::string_view callback, const std::string_view*) {
            MQEvent* e = MModel::Get().Loop().GetCurrentEvent();
            std::string line(callback);
            if (e != nullptr && e->HasAttr(kw::ELEMENT)) {
                line += ' ';
                e->GetAttr(kw::ELEMENT, line);
            }
            log.push_back(line);
            if (callback == "SHOW") {
                // A timer's callback shows the dialog once.
                if (Ref("W").IsValid() && Get({"W", "T", "TM", "ACTIVE"}) == "1") Set({"W", "T", "TM", "ACTIVE"}, "0");
                Set({"D", "VISIBLE"}, "1");
                if (meanwhile) meanwhile();
                const int seconds = 2;
                try {
                    MwEstart(&seconds, "");
                    log.push_back("nested ran");
                } catch (const MError& err) {
                    log.push_back("nested error " + std::to_string(err.cls) + "," + std::to_string(err.code));
                }
            }
            if (callback.substr(0, 5) == "KILL ") K({callback.substr(5)});
            return true;
        });
    }
    void TearDown() override {
        MModel::Stop();
        for (int type : {etype::APPLICATION, etype::DISPLAY, etype::ZMDI, etype::ZMDICHILD})
            SetPresentationFactory(type, nullptr);
    }
    static std::string Set(std::vector<std::string_view> subs, std::string_view value) {
        try {
            MwSet(4, subs.data(), int(subs.size()), value);
        } catch (const MError& e) {
            return std::to_string(e.cls) + "," + std::to_string(e.code);
        }
        return "";
    }
    // An element made in one command with its creation attributes.
    static void Make(std::vector<std::string_view> at, std::vector<std::pair<std::string_view, std::string_view>> values) {
        static const int token = 0;
        for (auto [attr, value] : values) {
            std::vector<std::string_view> subs = at;
            subs.push_back(attr);
            MwHold(&token);
            MwSet(4, subs.data(), int(subs.size()), value);
            MwHold(nullptr);
        }
        MwCommandEnd(&token, true);
    }
    static void Gadget(std::string_view window, std::string_view name, std::string_view type, std::string_view pos,
                       std::string_view title = "") {
        std::vector<std::pair<std::string_view, std::string_view>> values{
            {"TYPE", type}, {"POS", pos}, {"SIZE", "80,24"}};
        if (!title.empty()) values.emplace_back("TITLE", title);
        Make({window, "G", name}, values);
    }
    static void K(std::vector<std::string_view> subs) { MwKill(4, subs.data(), int(subs.size())); }
    static std::string Get(std::vector<std::string_view> subs) {
        std::string out;
        MwGet(4, subs.data(), int(subs.size()), &out);
        return out;
    }
    static MElementRef Ref(const std::string& name) {
        std::size_t at;
        MElementList& list = MModel::Get().Roots().windows;
        return list.Find(name, &at) ? list.At(at) : MElementRef();
    }
    static MpWindow* Presentation(const std::string& name) { return WindowPresentation(Ref(name)); }
    static ui::Hwnd Window(const std::string& name) {
        MpWindow* p = Presentation(name);
        return p ? p->Hwnd() : ui::kNoWindow;
    }
    static ui::Hwnd FocusOf(const std::string& window, const std::string& gadget = "") {
        MpWindow* p = gadget.empty() ? Presentation(window) : WindowPresentation(FindGadget(Ref(window), gadget));
        return p ? p->FocusHwnd() : ui::kNoWindow;
    }
    static void Estart(int seconds = 1) { MwEstart(&seconds, ""); }
    void Later(std::function<void()> action) { backend.next = std::move(action); }
    void AltKey(char letter) {
        backend.key_down(ui::VK_MENU);
        backend.key_press(std::uint32_t(letter - 'a' + 'A'), std::uint32_t(letter));
        backend.key_up(ui::VK_MENU);
    }
    // A plain window W with a TEXT T (CHANGE when the user changed it) and
    // a CHECK "&Paid" C, both logging their events.
    void Form(const std::string& w) {
        Gadget(w, "T", "TEXT", "10,10");
        Gadget(w, "C", "CHECK", "10,50", "&Paid");
        for (const char* g : {"T", "C"})
            for (const char* e : {"FOCUS", "SELECT", "CHANGE"}) Set({w, "G", g, "EVENT", e}, std::string(e));
    }
    ScriptedBackend backend;
    ui::Ui ui{backend};
    std::vector<std::string> log;
    std::function<void()> meanwhile;
};

// A modal dialog a callback has just shown is where the focus goes at the
// nested ESTART that follows, whatever ran the callback and wherever the
// focus is now: the desktop may activate the dialog only later, or hand
// the activation elsewhere first.
TEST_F(MwFocusKeys, ANestedEstartRightAfterAModalDialogShowsRunsWhateverRanTheCallback) {
    struct Case {
        const char* path;
        std::function<void()> fire;
    };
    const Case cases[] = {
        {"a button's SELECT", [this] {
             const ui::Rect r = ui.get_window_rect(FocusOf("W", "B"));
             backend.click(ui::MK_LBUTTON, ui::Point{r.left + 3, r.top + 3});
         }},
        {"a timer", [this] { backend.advance(1500); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        Set({"W", "POS"}, "0,0");
        Set({"W", "SIZE"}, "300,200");
        Gadget("W", "T", "TEXT", "10,10");
        for (const char* e : {"CHANGE", "UNFOCUS"}) Set({"W", "G", "T", "EVENT", e}, e);
        Gadget("W", "B", "BUTTON", "10,50", "Show");
        if (std::string(c.path) == "a timer") {
            Set({"W", "T", "TM", "EVENT", "TIMER"}, "SHOW");
            Set({"W", "T", "TM", "INTERVAL"}, "1");
        } else {
            Set({"W", "G", "B", "EVENT", "SELECT"}, "SHOW");
        }
        Make({"D"}, {{"MODAL", "APPLICATION"}, {"VISIBLE", "0"}, {"POS", "400,0"}, {"SIZE", "100,100"}});
        ui.set_active_window(Window("W"));
        ui.set_focus(FocusOf("W", "T"));
        // The desktop hands the activation elsewhere before the program
        // waits: the dialog is not active when the nested ESTART starts.
        meanwhile = [this] { ui.set_active_window(Window("W")); };
        log.clear();
        Later(c.fire);
        Estart(3);
        EXPECT_NE(std::find(log.begin(), log.end(), "nested ran"), log.end()) << ::testing::PrintToString(log);
        for (const char* w : {"W", "D"}) K({w});
    }
}

// A window's end takes its child windows with it (a dialog over it among
// them), and the ESTART that waits in that modal dialog ends; the program
// goes on.
TEST_F(MwFocusKeys, KillingAWindowTakesItsModalDialogAndEndsTheLevelThatWaitsInIt) {
    // Another window's timer keeps input coming: only the end of the
    // dialog ends the wait.
    Set({"KEEP", "POS"}, "500,0");
    Set({"KEEP", "T", "TM", "EVENT", "TIMER"}, "TICK");
    Set({"KEEP", "T", "TM", "INTERVAL"}, "5");
    Set({"MAIN", "POS"}, "0,0");
    Set({"MAIN", "SIZE"}, "300,200");
    Make({"ABOUT"}, {{"PARENT", "MAIN"}, {"MODAL", "APPLICATION"}, {"POS", "50,50"}, {"SIZE", "100,80"}});
    Gadget("ABOUT", "OK", "BUTTON", "10,10", "OK");
    Set({"ABOUT", "G", "OK", "EVENT", "SELECT"}, "KILL MAIN");
    ui.set_active_window(Window("ABOUT"));
    ui.set_focus(FocusOf("ABOUT", "OK"));
    const ui::Hwnd dialog = Window("ABOUT");
    const ui::Rect r = ui.get_window_rect(FocusOf("ABOUT", "OK"));
    Later([&] { backend.click(ui::MK_LBUTTON, ui::Point{r.left + 3, r.top + 3}); });
    const std::uint32_t before = ui.tick_count();
    Estart(60);
    EXPECT_EQ(log, std::vector<std::string>{"KILL MAIN G,OK"});
    EXPECT_FALSE(Ref("ABOUT").IsValid());
    EXPECT_FALSE(ui.is_window(dialog));
    EXPECT_LT(ui.tick_count() - before, 4000u);  // long before the time-out or the timer
    EXPECT_TRUE(ui.is_window_enabled(Window("KEEP")));
    EXPECT_EQ(ui.check_invariants(), "");
}

// F1 asks for the HELP of the gadget or window with the focus, in a plain
// window, an MDI child and its frame alike; a gadget without HELP leaves
// it to its window.
TEST_F(MwFocusKeys, F1FiresHelpInPlainWindowsMdiChildrenAndTheirFrames) {
    Set({"P", "POS"}, "0,0");
    Set({"P", "SIZE"}, "300,200");
    Make({"F"}, {{"TYPE", "ZMDI"}, {"POS", "320,0"}, {"SIZE", "500,400"}});
    Make({"C"}, {{"TYPE", "ZMDICHILD"}, {"PARENT", "F"}, {"POS", "10,10"}, {"SIZE", "300,200"}});
    for (const char* w : {"P", "C"}) {
        Gadget(w, "T", "TEXT", "10,10");
        Gadget(w, "B", "BUTTON", "10,50", "Go");
        Set({w, "G", "T", "EVENT", "HELP"}, "HELP T");
        Set({w, "EVENT", "HELP"}, "HELP " + std::string(w));
    }
    Set({"F", "EVENT", "HELP"}, "HELP F");
    struct Case {
        const char* window;
        const char* focus;  // the gadget with the focus ("": the window)
        const char* help;
    };
    const Case cases[] = {
        {"P", "T", "HELP T G,T"}, {"P", "B", "HELP P G,B"}, {"P", "", "HELP P"},
        {"C", "T", "HELP T G,T"}, {"C", "B", "HELP C G,B"}, {"C", "", "HELP C"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.window) + "," + c.focus);
        const std::string top = std::string(c.window) == "C" ? "F" : c.window;
        ui.set_active_window(Window(top));
        ui.set_focus(FocusOf(c.window, c.focus));
        log.clear();
        Later([this] { backend.key_press(ui::VK_F1); });
        Estart();
        EXPECT_EQ(log, std::vector<std::string>{c.help});
    }
}

// The keyboard gets into a window whose focus is on its view: Tab goes to
// the first gadget, Alt with a mnemonic to its gadget and does what a
// click does, in a plain window and in an MDI child.
TEST_F(MwFocusKeys, TabAndMnemonicsReachTheGadgetsFromTheView) {
    Set({"W", "POS"}, "0,0");
    Set({"W", "SIZE"}, "300,200");
    Make({"F"}, {{"TYPE", "ZMDI"}, {"POS", "320,0"}, {"SIZE", "500,400"}});
    Make({"M"}, {{"TYPE", "ZMDICHILD"}, {"PARENT", "F"}, {"POS", "10,10"}, {"SIZE", "300,200"}});
    for (const char* w : {"W", "M"}) {
        SCOPED_TRACE(w);
        Form(w);
        const std::string top = std::string(w) == "M" ? "F" : w;
        ui.set_active_window(Window(top));
        ui.set_focus(FocusOf(w));
        log.clear();
        Later([this] { AltKey('p'); });
        Estart();
        EXPECT_EQ(Get({w, "G", "C", "VALUE"}), "1");
        EXPECT_EQ(log, (std::vector<std::string>{"FOCUS G,C", "SELECT G,C"}));
        ui.set_focus(FocusOf(w));
        log.clear();
        Later([this] { backend.key_press(ui::VK_TAB); });
        Estart();
        EXPECT_EQ(ui.get_focus(), FocusOf(w, "C"));  // the first in name order
        Later([this] { backend.key_press(ui::VK_SPACE, ' '); });
        Estart();
        EXPECT_EQ(Get({w, "G", "C", "VALUE"}), "0");
    }
}

// A mnemonic from a TEXT whose CHANGE fires as the focus leaves it: the
// CHANGE callback runs first, then the box gets the focus and toggles as
// a click on it does.
TEST_F(MwFocusKeys, AMnemonicFromAChangedTextActsAfterItsChange) {
    Set({"W", "POS"}, "0,0");
    Set({"W", "SIZE"}, "300,200");
    Form("W");
    ui.set_active_window(Window("W"));
    ui.set_focus(FocusOf("W", "T"));
    Later([this] {
        backend.type_text("ab");
        AltKey('p');
    });
    Estart();
    EXPECT_EQ(log, (std::vector<std::string>{"CHANGE G,T", "FOCUS G,C", "SELECT G,C"}));
    EXPECT_EQ(Get({"W", "G", "C", "VALUE"}), "1");
    EXPECT_EQ(ui.get_focus(), FocusOf("W", "C"));
}

// A TEXT the keyboard brings the focus to (Tab, Shift+Tab, Alt with its
// title's letter, also once the callback of the gadget it leaves has run)
// has its whole text selected, so that typing replaces it; a click
// selects nothing (the headless field keeps its caret, at the start).
TEST_F(MwFocusKeys, AFieldTheKeyboardReachesHasItsTextSelected) {
    struct Case {
        const char* way;
        std::function<void()> keys;
        bool held;  // the CHECK left has an UNFOCUS callback
        const char* inselect;
        const char* typed;  // VALUE after typing X
    };
    const Case cases[] = {
        {"Tab", [this] { backend.key_press(ui::VK_TAB); }, false, "0,5", "X"},
        {"Shift+Tab", [this] {
             backend.key_down(ui::VK_SHIFT);
             backend.key_press(ui::VK_TAB);
             backend.key_up(ui::VK_SHIFT);
         }, false, "0,5", "X"},
        {"Alt+N", [this] { AltKey('n'); }, false, "0,5", "X"},
        {"Tab after UNFOCUS", [this] { backend.key_press(ui::VK_TAB); }, true, "0,5", "X"},
        {"Alt+N after UNFOCUS", [this] { AltKey('n'); }, true, "0,5", "X"},
        {"a click", [this] {
             const ui::Rect r = ui.get_window_rect(FocusOf("W", "T"));
             backend.click(ui::MK_LBUTTON, ui::Point{r.right - 2, r.top + 3});
         }, false, "0,0", "XHello"},
    };
    Set({"W", "POS"}, "0,0");
    Set({"W", "SIZE"}, "300,200");
    Gadget("W", "T", "TEXT", "10,10", "&Name");
    Gadget("W", "C", "CHECK", "10,50", "&Paid");
    ui.set_active_window(Window("W"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.way);
        Set({"W", "G", "T", "VALUE"}, "Hello");
        Set({"W", "G", "T", "INSELECT"}, "0,0");
        K({"W", "G", "C", "EVENT"});
        if (c.held) Set({"W", "G", "C", "EVENT", "UNFOCUS"}, "UNFOCUS");
        ui.set_focus(FocusOf("W", "C"));
        Estart();
        log.clear();
        Later(c.keys);
        Estart();
        EXPECT_EQ(ui.get_focus(), FocusOf("W", "T"));
        EXPECT_EQ(log, c.held ? std::vector<std::string>{"UNFOCUS G,C"} : std::vector<std::string>{});
        EXPECT_EQ(Get({"W", "G", "T", "INSELECT"}), c.inselect);
        Later([this] { backend.type_text("X"); });
        Estart();
        EXPECT_EQ(Get({"W", "G", "T", "VALUE"}), c.typed);
    }
}

// A press on an empty part of a plain window's view, inactive or active,
// leaves the keyboard on the gadget the window had it on (its activation
// gives it back): typing and Space go on there; the press fires the
// window's PDOWN after the FOCUS events.
TEST_F(MwFocusKeys, AClickBesideTheGadgetsOfAWindowLeavesTheKeyboardOnItsGadget) {
    Set({"W", "POS"}, "0,0");
    Set({"W", "SIZE"}, "300,200");
    Set({"V", "POS"}, "320,0");
    Set({"V", "SIZE"}, "200,200");
    Form("W");
    for (const char* e : {"FOCUS", "PDOWN"}) Set({"W", "EVENT", e}, std::string(e));
    ui.set_active_window(Window("W"));
    ui.set_focus(FocusOf("W", "C"));
    Estart();
    ui.set_active_window(Window("V"));
    Estart();
    ASSERT_EQ(ui.get_active_window(), Window("V"));
    const ui::Rect r = ui.get_window_rect(FocusOf("W"));
    const ui::Point empty{r.left + 250, r.top + 150};
    ASSERT_EQ(ui.window_from_point(empty), FocusOf("W"));
    struct Case {
        const char* what;
        std::vector<std::string> events;
        const char* value;
    } const cases[] = {
        {"inactive", {"FOCUS", "FOCUS G,C", "PDOWN", "SELECT G,C"}, "1"},
        {"active", {"PDOWN"}, "0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        log.clear();
        Later([&] {
            backend.click(ui::MK_LBUTTON, empty);
            backend.key_press(ui::VK_SPACE, ' ');
        });
        Estart();
        EXPECT_EQ(ui.get_active_window(), Window("W"));
        EXPECT_EQ(ui.get_focus(), FocusOf("W", "C"));
        EXPECT_EQ(log, c.events);
        EXPECT_EQ(Get({"W", "G", "C", "VALUE"}), c.value);
    }
}

}  // namespace
}  // namespace zvk::mw
