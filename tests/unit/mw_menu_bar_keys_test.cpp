// The menu bar from the keyboard alone on the headless window layer: Alt
// pressed and let go with no other key, or F10, gives the bar the keyboard
// with its first title highlighted; Left and Right walk the bar, Down or
// Enter open the highlighted menu, the arrows walk it and Enter chooses
// (the item's SELECT); Escape, Alt again or F10 again leave the bar.  While
// the bar has the keys no gadget sees one, and afterwards the keyboard is
// the gadget's again with no FOCUS or UNFOCUS for the trip.  In a plain
// window, an MDI frame with the keyboard itself and an MDI child.
#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "base/errors.h"
#include "mwapi/gadgets/gadget_types.h"
#include "mwapi/model/bridge.h"
#include "mwapi/model/element.h"
#include "mwapi/model/gadget.h"
#include "mwapi/model/model.h"
#include "mwapi/windows/app_window_presentation.h"
#include "mwapi/windows/menu_presentation.h"
#include "mwapi/windows/ui_layer.h"
#include "platform/ui/messages.h"
#include "platform/ui/ui.h"
#include "tests/unit/mw_scripted_backend.h"
#include "tests/unit/mw_window_command.h"

namespace zvk::mw {
namespace {

using Log = std::vector<std::string>;
constexpr std::uint32_t kAlt = ui::VK_MENU;

// Where the keyboard is when the user goes to the bar: a gadget of a plain
// window or of an MDI child, or an MDI frame with no child.
struct Host {
    const char* what;
    bool mdi;
    const char* gadget;  // "" for the frame itself
};

struct Walk {
    const char* what;
    std::vector<std::uint32_t> keys;  // the first takes the keyboard to the bar
    Log want;
};

void PrintTo(const Host& h, std::ostream* os) { *os << h.what; }

const Host kHosts[] = {
    {"PlainWindowText", false, "NAME"}, {"PlainWindowCheck", false, "AGREE"}, {"PlainWindowList", false, "FRUIT"},
    {"MdiFrameItself", true, ""},       {"MdiChildText", true, "NAME"},       {"MdiChildCheck", true, "AGREE"},
    {"MdiChildList", true, "FRUIT"},
};

const Walk kWalks[] = {
    {"AltEnterEnter", {kAlt, ui::VK_RETURN, ui::VK_RETURN}, {"OPEN"}},
    {"F10DownEnter", {ui::VK_F10, ui::VK_DOWN, ui::VK_RETURN}, {"OPEN"}},
    {"AltRightDownEnter", {kAlt, ui::VK_RIGHT, ui::VK_DOWN, ui::VK_RETURN}, {"FIND"}},
    {"F10RightDownDownEnter", {ui::VK_F10, ui::VK_RIGHT, ui::VK_DOWN, ui::VK_DOWN, ui::VK_RETURN}, {"PREF"}},
    {"AltRightRightWrapsToFile", {kAlt, ui::VK_RIGHT, ui::VK_RIGHT, ui::VK_DOWN, ui::VK_RETURN}, {"OPEN"}},
    {"AltLeftWrapsToEdit", {kAlt, ui::VK_LEFT, ui::VK_RETURN, ui::VK_UP, ui::VK_RETURN}, {"PREF"}},
    {"AltMnemonicInTheBar", {kAlt, 'E', 'P'}, {"PREF"}},
    {"AltEscape", {kAlt, ui::VK_ESCAPE}, {}},
    {"F10Escape", {ui::VK_F10, ui::VK_ESCAPE}, {}},
    {"AltTwice", {kAlt, kAlt}, {}},
    {"F10Twice", {ui::VK_F10, ui::VK_F10}, {}},
    // Escape in an open menu goes back to its title; a second leaves.
    {"AltDownEscapeEscape", {kAlt, ui::VK_DOWN, ui::VK_ESCAPE, ui::VK_ESCAPE}, {}},
    {"AltDownEscapeRightEnterEnter", {kAlt, ui::VK_DOWN, ui::VK_ESCAPE, ui::VK_RIGHT, ui::VK_RETURN, ui::VK_RETURN},
     {"FIND"}},
    {"F10DownAlt", {ui::VK_F10, ui::VK_DOWN, kAlt}, {}},
};

class MwMenuBarKeys : public ::testing::TestWithParam<Host> {
  protected:
    void SetUp() override {
        RegisterWindowPresentations();
        RegisterMenuPresentations();
        RegisterGadgetTypes();
        MwStart(&ui);
        MModel::Get().Loop().SetExec([this](std::string_view callback, const std::string_view*) {
            log.emplace_back(callback);
            return true;
        });
    }
    void TearDown() override {
        MModel::Stop();
        for (int type : {etype::APPLICATION, etype::DISPLAY, etype::ZMDI, etype::ZMDICHILD, etype::MENU,
                         etype::TEXT, etype::CHECK, etype::LIST, etype::BUTTON})
            SetPresentationFactory(type, nullptr);
        for (int type : {etype::MENU, etype::TEXT, etype::CHECK, etype::LIST, etype::BUTTON})
            SetEntityMaker(type, nullptr);
    }
    // One M command setting the values.
    static void Command(const std::vector<std::pair<std::vector<std::string_view>, std::string_view>>& sets) {
        const std::string error = test::WindowCommand(sets);
        if (!error.empty()) ADD_FAILURE() << "command: " << error;
    }
    static void Set(std::vector<std::string_view> subs, std::string_view value) {
        try {
            MwSet(4, subs.data(), int(subs.size()), value);
        } catch (const MError& e) {
            ADD_FAILURE() << "S " << subs.back() << "=" << value << ": " << e.cls << "," << e.code;
        }
    }
    static std::string Get(std::vector<std::string_view> subs) {
        std::string out;
        MwGet(4, subs.data(), int(subs.size()), &out);
        return out;
    }
    static MElementRef WindowRef(const std::string& name) {
        std::size_t at;
        if (!MModel::Get().Roots().windows.Find(name, &at)) return {};
        return MModel::Get().Roots().windows.At(at);
    }
    static MpWindow* Presentation(const std::string& window, const std::string& gadget) {
        MElementRef w = WindowRef(window);
        return WindowPresentation(gadget.empty() ? w : FindGadget(w, gadget));
    }
    // The top-level window `top` with File (Open) and Edit (Find,
    // Preferences), each item's SELECT logging its name; the gadgets, with
    // the events a key reaching them would fire, in `holder`.
    void Make(const std::string& top, const std::string& holder, bool mdi) {
        if (mdi) {
            Command({{{top, "TYPE"}, "ZMDI"}, {{top, "POS"}, "0,0"}, {{top, "SIZE"}, "600,400"}});
        } else {
            Command({{{top, "POS"}, "0,0"}, {{top, "SIZE"}, "600,400"}});
        }
        for (auto [menu, item, text] : {std::tuple{"FILE", "1OPEN", "&Open"}, std::tuple{"EDIT", "1FIND", "&Find"},
                                        std::tuple{"EDIT", "2PREF", "&Preferences"}}) {
            Set({top, "M", menu, "CHOICE", item}, text);
            Set({top, "M", menu, "CHOICE", item, "EVENT", "SELECT"}, std::string(item).substr(1));
        }
        for (auto [item, text, sub] : {std::tuple{"1FILE", "&File", "FILE"}, std::tuple{"2EDIT", "&Edit", "EDIT"}}) {
            Set({top, "M", "BAR", "CHOICE", item}, text);
            Set({top, "M", "BAR", "CHOICE", item, "SUBMENU"}, sub);
        }
        Set({top, "MENUBAR"}, "BAR");
        if (holder.empty()) return;
        if (holder != top) Command({{{holder, "TYPE"}, "ZMDICHILD"}, {{holder, "PARENT"}, top}});
        Command({{{holder, "G", "NAME", "TYPE"}, "TEXT"},
                 {{holder, "G", "NAME", "POS"}, "10,10"},
                 {{holder, "G", "NAME", "SIZE"}, "150,24"},
                 {{holder, "G", "AGREE", "TYPE"}, "CHECK"},
                 {{holder, "G", "AGREE", "POS"}, "10,50"},
                 {{holder, "G", "AGREE", "TITLE"}, "Agree"},
                 {{holder, "G", "FRUIT", "TYPE"}, "LIST"},
                 {{holder, "G", "FRUIT", "POS"}, "10,90"},
                 {{holder, "G", "FRUIT", "SIZE"}, "150,80"},
                 {{holder, "G", "FRUIT", "CHOICE", "A"}, "Apple"},
                 {{holder, "G", "FRUIT", "CHOICE", "P"}, "Pear"}});
        // Each event its gadget type has.
        for (const char* g : {"NAME", "AGREE", "FRUIT"})
            for (const char* e : {"SELECT", "CHANGE", "FOCUS", "UNFOCUS"}) {
                std::string_view subs[] = {holder, "G", g, "EVENT", e};
                try {
                    MwSet(4, subs, 5, std::string(g) + " " + e);
                } catch (const MError&) {
                }
            }
        for (const char* e : {"FOCUS", "UNFOCUS"}) Set({holder, "EVENT", e}, holder + " " + e);
    }
    // Runs the key presses as the user's input while an ESTART waits.
    void Type(const std::vector<std::uint32_t>& keys) {
        backend.next = [this, keys] {
            for (const std::uint32_t vk : keys) {
                const std::uint32_t c = vk == ui::VK_RETURN ? '\r' : vk == ui::VK_ESCAPE ? 27 : 0;
                backend.key_press(vk, vk >= 'A' && vk <= 'Z' ? vk + ('a' - 'A') : c);
            }
        };
        const int one = 1;
        MwEstart(&one, "");
    }
    test::ScriptedBackend backend;
    ui::Ui ui{backend};
    Log log;
};

TEST_P(MwMenuBarKeys, AltAloneOrF10WalksTheBarAndNoKeyReachesTheGadget) {
    const Host& host = GetParam();
    const std::string top = host.mdi ? "F" : "W";
    const std::string holder = !host.mdi ? "W" : *host.gadget ? "C" : "";
    Make(top, holder, host.mdi);
    const ui::Hwnd frame = Presentation(top, "")->Hwnd();
    ui.set_active_window(frame);
    MpWindow* focused = Presentation(holder.empty() ? top : holder, host.gadget);
    ASSERT_NE(focused, nullptr);
    if (*host.gadget) ASSERT_TRUE(focused->SetFocus());
    Type({});
    const ui::Hwnd had = ui.get_focus();
    ASSERT_TRUE(had == focused->Hwnd() || ui.is_child_of(focused->Hwnd(), had));
    std::string typed;
    for (const Walk& walk : kWalks) {
        SCOPED_TRACE(walk.what);
        log.clear();
        Type(walk.keys);
        EXPECT_EQ(log, walk.want);
        EXPECT_EQ(ui.get_focus(), had);
        EXPECT_FALSE(backend.menu_bar_has_keyboard(frame));
        // The keys are the gadget's again.
        if (std::string(host.gadget) == "NAME") {
            log.clear();
            Type({'Z'});
            typed += 'z';
            EXPECT_EQ(Get({holder, "G", "NAME", "VALUE"}), typed);
        }
    }
    EXPECT_EQ(ui.check_invariants(), "");
}

INSTANTIATE_TEST_SUITE_P(EveryHost, MwMenuBarKeys, ::testing::ValuesIn(kHosts),
                         [](const ::testing::TestParamInfo<Host>& info) { return info.param.what; });

// Alt held for a gadget's mnemonic and let go: the gadget answers (a push
// button's SELECT, the focus to a text or a list) and Alt was no tap, so
// the bar leaves the keyboard alone and the next letter lands in the form.
// Also when the button's callback waits in an ESTART of its own, where
// Alt comes up, and when the callback keeps the window open.
class MwMnemonicKeys : public MwMenuBarKeys {
  protected:
    // Alt down, the letter down and up, Alt up, as the user's input while
    // an ESTART waits.
    void TypeAlt(std::uint32_t letter) {
        backend.next = [this, letter] {
            backend.key_down(kAlt);
            backend.key_down(letter, letter + ('a' - 'A'));
            backend.key_up(letter);
            backend.key_up(kAlt);
        };
        const int one = 1;
        MwEstart(&one, "");
    }
};

TEST_P(MwMnemonicKeys, AltWithAGadgetsMnemonicLeavesTheBarAlone) {
    const Host& host = GetParam();
    const std::string top = host.mdi ? "F" : "W";
    const std::string holder = host.mdi ? "C" : "W";
    Make(top, holder, host.mdi);
    Command({{{holder, "G", "SAVE", "TYPE"}, "BUTTON"},
             {{holder, "G", "SAVE", "POS"}, "200,10"},
             {{holder, "G", "SAVE", "SIZE"}, "80,24"},
             {{holder, "G", "SAVE", "TITLE"}, "&Save"},
             {{holder, "G", "WAIT", "TYPE"}, "BUTTON"},
             {{holder, "G", "WAIT", "POS"}, "200,50"},
             {{holder, "G", "WAIT", "SIZE"}, "80,24"},
             {{holder, "G", "WAIT", "TITLE"}, "&Wait"}});
    Set({holder, "G", "SAVE", "EVENT", "SELECT"}, "SAVE");
    Set({holder, "G", "WAIT", "EVENT", "SELECT"}, "WAIT");
    Set({holder, "G", "NAME", "TITLE"}, "&Name");
    Set({holder, "G", "FRUIT", "TITLE"}, "&Kinds");
    // WAIT's callback takes the window messages itself, as one showing a
    // message box does: the rest of the user's keys come to that loop.
    MModel::Get().Loop().SetExec([this](std::string_view callback, const std::string_view*) {
        log.emplace_back(callback);
        ui::Msg m;
        while (callback == "WAIT" && ui.peek_message(m, ui::kNoWindow, 0, 0, ui::PM_REMOVE)) {
            ui.translate_message(m);
            ui.dispatch_message(m);
        }
        return true;
    });
    const ui::Hwnd frame = Presentation(top, "")->Hwnd();
    ui.set_active_window(frame);
    struct Case {
        std::uint32_t letter;
        const char* gadget;  // where the focus goes
        Log want;
    };
    // The events of the gadgets the focus goes to (NAME's own, UNFOCUS or
    // CHANGE as it leaves, left out).
    const Case cases[] = {
        {'S', "SAVE", {"SAVE"}}, {'W', "WAIT", {"WAIT"}}, {'N', "NAME", {}}, {'K', "FRUIT", {"FRUIT FOCUS"}}};
    const auto others = [this] {
        Log out;
        for (const std::string& e : log)
            if (e.rfind("NAME ", 0) != 0) out.push_back(e);
        return out;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(1, char(c.letter)));
        ASSERT_TRUE(Presentation(holder, "NAME")->SetFocus());
        Type({});
        log.clear();
        TypeAlt(c.letter);
        EXPECT_EQ(others(), c.want);
        EXPECT_FALSE(backend.menu_bar_has_keyboard(frame));
        const ui::Hwnd there = Presentation(holder, c.gadget)->Hwnd();
        EXPECT_TRUE(ui.get_focus() == there || ui.is_child_of(there, ui.get_focus()));
        // The next letter is the form's: no menu opens on it (Edit's E),
        // it types into the text.
        Set({holder, "G", "NAME", "VALUE"}, "");
        log.clear();
        ASSERT_TRUE(Presentation(holder, "NAME")->SetFocus());
        Type({'E'});
        EXPECT_FALSE(backend.menu_bar_has_keyboard(frame));
        EXPECT_EQ(others(), Log{});
        EXPECT_EQ(Get({holder, "G", "NAME", "VALUE"}), "e");
    }
    EXPECT_EQ(ui.check_invariants(), "");
}

const Host kFormHosts[] = {{"PlainWindow", false, "NAME"}, {"MdiChild", true, "NAME"}};
INSTANTIATE_TEST_SUITE_P(PlainAndMdi, MwMnemonicKeys, ::testing::ValuesIn(kFormHosts),
                         [](const ::testing::TestParamInfo<Host>& info) { return info.param.what; });

}  // namespace
}  // namespace zvk::mw
