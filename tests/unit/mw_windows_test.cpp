// The windows that present the model, on the headless window layer with
// injected input: a plain window appears with what M set, live POS and
// SIZE read what the window has, input reaches callbacks in order (the
// focus before the click included), CLOSE, modal windows, the font
// functions.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "base/errors.h"
#include "mwapi/model/bridge.h"
#include "mwapi/model/display.h"
#include "mwapi/model/element.h"
#include "mwapi/model/entity.h"
#include "mwapi/model/event_guard.h"
#include "mwapi/model/keywords.h"
#include "mwapi/model/model.h"
#include "mwapi/windows/app_window_presentation.h"
#include "mwapi/windows/font_functions.h"
#include "mwapi/windows/ui_layer.h"
#include "platform/ui/headless/headless_backend.h"
#include "platform/ui/messages.h"
#include "platform/ui/ui.h"
#include "tests/unit/mw_scripted_backend.h"

namespace zvk::mw {
namespace {

// The scripted headless back end, with a clipboard another program can
// hold.
class ScriptedBackend : public test::ScriptedBackend {
  public:
    // A clipboard another program holds refuses the text.
    bool set_clipboard_text(const std::string& text) override {
        return !clipboard_refuses && HeadlessBackend::set_clipboard_text(text);
    }
    bool clipboard_refuses = false;
};

class MwWindows : public ::testing::Test {
  protected:
    void SetUp() override {
        RegisterWindowPresentations();
        MwStart(&ui);
        // Each callback is logged as its text and the attributes of the
        // event that ran it; a callback text "REFUSE" kills OK.
        MModel::Get().Loop().SetExec([this](std::string_view callback, const std::string_view*) {
            MQEvent* e = MModel::Get().Loop().GetCurrentEvent();
            std::string line(callback);
            for (int id : {kw::PPOS, kw::PBUTTON, kw::KEY, kw::PRIORFOCUS, kw::NEXTFOCUS}) {
                if (!e->HasAttr(id)) continue;
                line += ' ';
                line += MKeywordTable::Name(id);
                line += '=';
                e->GetAttr(id, line);
            }
            if (callback.find("REFUSE") != std::string_view::npos) e->ok = 0;
            log.push_back(line);
            return true;
        });
    }
    void TearDown() override {
        MModel::Stop();
        SetPresentationFactory(etype::APPLICATION, nullptr);
        SetPresentationFactory(etype::DISPLAY, nullptr);
    }
    static std::string Set(std::vector<std::string_view> subs, std::string_view value) {
        try {
            MwSet(4, subs.data(), int(subs.size()), value);
        } catch (const MError& e) {
            return std::to_string(e.cls) + "," + std::to_string(e.code);
        }
        return "";
    }
    static std::string SetDisplay(std::vector<std::string_view> subs, std::string_view value) {
        try {
            MwSet(1, subs.data(), int(subs.size()), value);
        } catch (const MError& e) {
            return std::to_string(e.cls) + "," + std::to_string(e.code);
        }
        return "";
    }
    static std::string Get(std::vector<std::string_view> subs) {
        std::string out;
        MwGet(4, subs.data(), int(subs.size()), &out);
        return out;
    }
    static ui::Hwnd Window(const std::string& name) {
        std::size_t at;
        if (!MModel::Get().Roots().windows.Find(name, &at)) return ui::kNoWindow;
        MpWindow* p = WindowPresentation(MModel::Get().Roots().windows.At(at));
        return p ? p->Hwnd() : ui::kNoWindow;
    }
    // The window that has the focus while a window has it: its view.
    static ui::Hwnd FocusOf(const std::string& name) {
        std::size_t at;
        if (!MModel::Get().Roots().windows.Find(name, &at)) return ui::kNoWindow;
        MpWindow* p = WindowPresentation(MModel::Get().Roots().windows.At(at));
        return p ? p->FocusHwnd() : ui::kNoWindow;
    }
    static MpAppWin* Presentation(const std::string& name) {
        std::size_t at;
        if (!MModel::Get().Roots().windows.Find(name, &at)) return nullptr;
        return dynamic_cast<MpAppWin*>(WindowPresentation(MModel::Get().Roots().windows.At(at)));
    }
    // Runs an ESTART that ends after a second of the virtual clock.
    static void Estart() {
        const int one = 1;
        MwEstart(&one, "");
    }
    // Runs an action inside the next ESTART's wait, as a user's input
    // comes.
    void Later(std::function<void()> action) { backend.next = std::move(action); }
    ui::Point ScreenOf(const std::string& name, int x, int y) {
        return ui.client_to_screen(Window(name), ui::Point{x, y});
    }
    ScriptedBackend backend;
    ui::Ui ui{backend};
    std::vector<std::string> log;
};

TEST_F(MwWindows, AWindowSetFromMAppearsWithWhatItWasGiven) {
    EXPECT_EQ(Set({"W1", "TITLE"}, "Hello"), "");
    EXPECT_EQ(Set({"W1", "POS"}, "100,80"), "");
    EXPECT_EQ(Set({"W1", "SIZE"}, "300,200"), "");
    EXPECT_EQ(Set({"W1", "COLOR"}, "65535,0,0"), "");
    const ui::Hwnd w = Window("W1");
    ASSERT_NE(w, ui::kNoWindow);
    EXPECT_EQ(ui.get_window_text(w), "Hello");
    EXPECT_EQ(ui.get_window_rect(w), (ui::Rect{100, 80, 400, 280}));
    EXPECT_TRUE(ui.is_window_visible(w));
    EXPECT_EQ(ui.check_invariants(), "");
    // Live values: what the window has, in the window's units.
    EXPECT_EQ(Get({"W1", "POS"}), "100,80,PIXEL");
    EXPECT_EQ(Get({"W1", "SIZE"}), "300,200,PIXEL");
    ui.move_window(w, ui::Rect{150, 90, 510, 330});
    EXPECT_EQ(Get({"W1", "POS"}), "150,90,PIXEL");
    EXPECT_EQ(Get({"W1", "SIZE"}), "360,240,PIXEL");
    EXPECT_EQ(Set({"W1", "UNITS"}, "CHAR"), "");
    EXPECT_EQ(Get({"W1", "SIZE"}), "45,15,CHAR");
    // The background is painted in COLOR.
    ui.update_window(w);
    const auto& ops = backend.drawing(w);
    ASSERT_FALSE(ops.empty());
    // Hiding and showing, and a window with no size and no gadgets: the
    // least there is.
    EXPECT_EQ(Set({"W1", "VISIBLE"}, "0"), "");
    EXPECT_FALSE(ui.is_window_visible(w));
    EXPECT_EQ(Set({"W2", "TITLE"}, "Unsized"), "");
    EXPECT_EQ(Get({"W2", "SIZE"}), "1,1,PIXEL");
    // Deleting the element destroys its window.
    MwKill(4, std::vector<std::string_view>{"W1"}.data(), 1);
    EXPECT_FALSE(ui.is_window(w));
}

// A place or size past what a desktop holds (16-bit coordinates) is held
// to it, and the reads give what the window got; a negative size is an
// error that leaves the window as it was.
TEST_F(MwWindows, GeometryPastTheDesktopsRangeIsHeldToIt) {
    struct Case {
        const char* attr;
        const char* value;
        bool error;
        const char* pos;
        const char* size;
    } cases[] = {
        {"SIZE", "100000000,100000000", false, "10,20,PIXEL", "32767,32767,PIXEL"},
        {"SIZE", "1000000000000,5", false, "10,20,PIXEL", "32767,5,PIXEL"},
        {"SIZE", "-50,-60", true, "10,20,PIXEL", "200,100,PIXEL"},
        {"POS", "100000000,100000000", false, "32767,32767,PIXEL", "200,100,PIXEL"},
        {"POS", "-100000000,-1000000000000", false, "-32768,-32768,PIXEL", "200,100,PIXEL"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.attr) + "=" + c.value);
        EXPECT_EQ(Set({"G", "POS"}, "10,20"), "");
        EXPECT_EQ(Set({"G", "SIZE"}, "200,100"), "");
        EXPECT_EQ(Set({"G", c.attr}, c.value).empty(), !c.error);
        EXPECT_EQ(Get({"G", "POS"}), c.pos);
        EXPECT_EQ(Get({"G", "SIZE"}), c.size);
        EXPECT_EQ(ui.check_invariants(), "");
        MwKill(4, std::vector<std::string_view>{"G"}.data(), 1);
    }
}

TEST_F(MwWindows, TheDisplayReportsTheScreenOfTheWindowLayer) {
    std::string out;
    std::string_view subs[] = {"300", "SIZE"};
    MwGet(1, subs, 2, &out);
    EXPECT_EQ(out, "1024,768,PIXEL");
}

TEST_F(MwWindows, TheDisplaysFocusIsTheWindowThatHasItNow) {
    auto focus = [] {
        std::string out;
        std::string_view subs[] = {"300", "FOCUS"};
        MwGet(1, subs, 2, &out);
        return out;
    };
    auto set_focus = [](std::string_view to) {
        std::string_view subs[] = {"300", "FOCUS"};
        try {
            MwSet(1, subs, 2, to);
        } catch (const MError& e) {
            return MModel::Get().Errors().Reference();
        }
        return std::string();
    };
    Set({"A", "POS"}, "10,10");
    Set({"A", "SIZE"}, "100,100");
    Set({"B", "POS"}, "300,10");
    Set({"B", "SIZE"}, "100,100");
    // A click gives a window the focus; the display reads it live.
    backend.click(ui::MK_LBUTTON, ScreenOf("A", 5, 5));
    Estart();
    EXPECT_EQ(focus(), "A");
    EXPECT_EQ(set_focus("B"), "");
    EXPECT_EQ(ui.get_focus(), FocusOf("B"));
    EXPECT_EQ(focus(), "B");
    // A disabled window refuses it (49, naming the window); a window that
    // does not exist or a gadget it does not have fail the SET.
    Set({"A", "ACTIVE"}, "0");
    EXPECT_EQ(set_focus("A"), "^$WINDOW(\"A\")");
    EXPECT_EQ(focus(), "B");
    EXPECT_EQ(set_focus("NONE"), "^$DISPLAY(300,\"FOCUS\")");
    EXPECT_EQ(set_focus("B,G1"), "^$DISPLAY(300,\"FOCUS\")");
    // The empty text takes the focus from every window of the program.
    EXPECT_EQ(set_focus(""), "");
    EXPECT_EQ(focus(), "");
}

TEST_F(MwWindows, TheDisplaysClipboardIsTheWindowLayersAndARefusalIsAnError) {
    std::string_view subs[] = {"300", "CLIPBOARD"};
    MwSet(1, subs, 2, "copied \xe9");  // e acute in the system's ANSI
    EXPECT_EQ(backend.clipboard_text(), "copied \xc3\xa9");
    backend.set_clipboard_text("from elsewhere");
    std::string out;
    MwGet(1, subs, 2, &out);
    EXPECT_EQ(out, "from elsewhere");
    backend.clipboard_refuses = true;
    EXPECT_THROW(MwSet(1, subs, 2, "lost"), MError);
    EXPECT_EQ(MModel::Get().Errors().Reference(), "^$DISPLAY(300,\"CLIPBOARD\")");
    EXPECT_EQ(backend.clipboard_text(), "from elsewhere");
    backend.clipboard_refuses = false;
    MwKill(1, subs, 2);
    EXPECT_EQ(backend.clipboard_text(), "");
}

TEST_F(MwWindows, SpectrumCountsTheColoursOfEveryScreenDepthWithoutOverflow) {
    const std::pair<int, std::int32_t> cases[] = {
        {1, 2}, {8, 256}, {16, 65536}, {24, 16777216}, {30, 1073741824}, {31, INT32_MAX}, {32, INT32_MAX}, {0, 1},
    };
    for (const auto& [bits, colours] : cases) EXPECT_EQ(DisplaySpectrum(bits), colours) << bits;
}

TEST_F(MwWindows, PointerInputReachesCallbacksInOrder) {
    Set({"W", "POS"}, "10,10");
    Set({"W", "SIZE"}, "200,100");
    for (const char* e : {"PDOWN", "PUP", "CLICK", "DBLCLICK", "PMOVE", "PDRAG"}) Set({"W", "EVENT", e}, e);
    ui.set_active_window(Window("W"));
    struct Case {
        const char* name;
        std::vector<std::string> expected;
        void (*act)(ui::HeadlessBackend&, ui::Point);
    };
    const Case cases[] = {
        {"one click",
         {"PDOWN PPOS=5,6,PIXEL PBUTTON=PB1", "CLICK PPOS=5,6,PIXEL PBUTTON=PB1", "PUP PPOS=5,6,PIXEL PBUTTON=PB1"},
         [](ui::HeadlessBackend& b, ui::Point p) { b.click(ui::MK_LBUTTON, p); }},
        {"double click",
         {"PDOWN PPOS=5,6,PIXEL PBUTTON=PB1", "CLICK PPOS=5,6,PIXEL PBUTTON=PB1", "PUP PPOS=5,6,PIXEL PBUTTON=PB1",
          "PDOWN PPOS=5,6,PIXEL PBUTTON=PB1", "DBLCLICK PPOS=5,6,PIXEL PBUTTON=PB1", "PUP PPOS=5,6,PIXEL PBUTTON=PB1"},
         [](ui::HeadlessBackend& b, ui::Point p) {
             b.click(ui::MK_LBUTTON, p);
             b.advance(100);
             b.click(ui::MK_LBUTTON, p);
         }},
        {"up away from its down: no click",
         {"PDOWN PPOS=5,6,PIXEL PBUTTON=PB1", "PDRAG PPOS=45,6,PIXEL PBUTTON=PB1", "PUP PPOS=45,6,PIXEL PBUTTON=PB1"},
         [](ui::HeadlessBackend& b, ui::Point p) {
             b.mouse_down(ui::MK_LBUTTON, p);
             b.mouse_move(ui::Point{p.x + 40, p.y});
             b.mouse_up(ui::MK_LBUTTON, ui::Point{p.x + 40, p.y});
         }},
        {"right button", {"PDOWN PPOS=5,6,PIXEL PBUTTON=PB3", "CLICK PPOS=5,6,PIXEL PBUTTON=PB3", "PUP PPOS=5,6,PIXEL PBUTTON=PB3"},
         [](ui::HeadlessBackend& b, ui::Point p) { b.click(ui::MK_RBUTTON, p); }},
        // A press while another button is held names the button pressed,
        // and each release its own; a drag names the first button, which
        // holds the pointer.
        {"second button while the first is held",
         {"PDOWN PPOS=5,6,PIXEL PBUTTON=PB1", "PDOWN PPOS=5,6,PIXEL PBUTTON=PB3", "CLICK PPOS=5,6,PIXEL PBUTTON=PB1",
          "PUP PPOS=5,6,PIXEL PBUTTON=PB1", "CLICK PPOS=5,6,PIXEL PBUTTON=PB3", "PUP PPOS=5,6,PIXEL PBUTTON=PB3"},
         [](ui::HeadlessBackend& b, ui::Point p) {
             b.mouse_down(ui::MK_LBUTTON, p);
             b.mouse_down(ui::MK_RBUTTON, p);
             b.mouse_up(ui::MK_LBUTTON, p);
             b.mouse_up(ui::MK_RBUTTON, p);
         }},
        {"three buttons, released in another order, with a drag",
         {"PDOWN PPOS=5,6,PIXEL PBUTTON=PB3", "PDOWN PPOS=5,6,PIXEL PBUTTON=PB2", "PDOWN PPOS=5,6,PIXEL PBUTTON=PB1",
          "PDRAG PPOS=45,6,PIXEL PBUTTON=PB3", "PUP PPOS=45,6,PIXEL PBUTTON=PB2", "PUP PPOS=45,6,PIXEL PBUTTON=PB3",
          "PUP PPOS=45,6,PIXEL PBUTTON=PB1"},
         [](ui::HeadlessBackend& b, ui::Point p) {
             b.mouse_down(ui::MK_RBUTTON, p);
             b.mouse_down(ui::MK_MBUTTON, p);
             b.mouse_down(ui::MK_LBUTTON, p);
             const ui::Point away{p.x + 40, p.y};
             b.mouse_move(away);
             b.mouse_up(ui::MK_MBUTTON, away);
             b.mouse_up(ui::MK_RBUTTON, away);
             b.mouse_up(ui::MK_LBUTTON, away);
         }},
        {"move", {"PMOVE PPOS=7,8,PIXEL"},
         [](ui::HeadlessBackend& b, ui::Point p) { b.mouse_move(ui::Point{p.x + 2, p.y + 2}); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        backend.advance(2000);  // no double click with the case before
        backend.mouse_move(ScreenOf("W", 100, 90));
        Estart();
        log.clear();
        c.act(backend, ScreenOf("W", 5, 6));
        Estart();
        EXPECT_EQ(log, c.expected);
    }
}

TEST_F(MwWindows, KeysAndCharactersReachCallbacksThroughTheirFilters) {
    Set({"W", "EVENT", "KEYDOWN"}, "KD");
    Set({"W", "EVENT", "KEYDOWN", "FILTERIN"}, "F5,A");
    Set({"W", "EVENT", "CHAR"}, "CH");
    ui.set_active_window(Window("W"));
    backend.key_press(ui::VK_F1);
    backend.key_press('A', 'a');
    backend.key_press(ui::VK_F1 + 4);
    // Shift held down repeats: one KEYDOWN only (and none here, the
    // filter keeps it out).
    backend.key_down(ui::VK_SHIFT);
    backend.key_down(ui::VK_SHIFT);
    backend.key_up(ui::VK_SHIFT);
    Estart();
    EXPECT_EQ(log, (std::vector<std::string>{"KD KEY=A", "CH KEY=a", "KD KEY=F5"}));
}

TEST_F(MwWindows, TheFocusMovesOnlyAfterTheUnfocusCallbackAndThenTheClickArrives) {
    struct Case {
        const char* unfocus;
        std::vector<std::string> expected;
        const char* focus_after;
    };
    const Case cases[] = {
        {"UF", {"UF NEXTFOCUS=B", "FB PRIORFOCUS=A", "DB PPOS=5,5,PIXEL PBUTTON=PB1", "CB PPOS=5,5,PIXEL PBUTTON=PB1"}, "B"},
        // Refused: the focus stays, the held press is dropped, and the
        // release alone makes no click.
        {"UF REFUSE", {"UF REFUSE NEXTFOCUS=B"}, "A"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.unfocus);
        Set({"A", "POS"}, "0,0");
        Set({"A", "SIZE"}, "100,100");
        Set({"B", "POS"}, "300,0");
        Set({"B", "SIZE"}, "100,100");
        Set({"A", "EVENT", "UNFOCUS"}, c.unfocus);
        Set({"B", "EVENT", "FOCUS"}, "FB");
        Set({"B", "EVENT", "PDOWN"}, "DB");
        Set({"B", "EVENT", "CLICK"}, "CB");
        ui.set_active_window(Window("A"));
        ui.set_focus(Window("A"));
        Estart();  // A holds the focus as ESTART sees it
        log.clear();
        backend.advance(2000);
        const ui::Point at = ScreenOf("B", 5, 5);
        Later([this, at] { backend.click(ui::MK_LBUTTON, at); });
        Estart();
        EXPECT_EQ(log, c.expected);
        EXPECT_EQ(ui.get_focus(), FocusOf(c.focus_after));
        for (const char* w : {"A", "B"}) MwKill(4, std::vector<std::string_view>{w}.data(), 1);
    }
}

TEST_F(MwWindows, ClosingAWindowFiresCloseOrDeletesIt) {
    Set({"KEEP", "EVENT", "CLOSE"}, "CL");
    Set({"GO", "TITLE"}, "x");
    const ui::Hwnd keep = Window("KEEP"), go = Window("GO");
    ui.post_message(keep, ui::WM_CLOSE, 0, 0);
    ui.post_message(go, ui::WM_CLOSE, 0, 0);
    Estart();
    EXPECT_EQ(log, std::vector<std::string>{"CL"});
    EXPECT_TRUE(ui.is_window(keep));
    EXPECT_NE(Window("KEEP"), ui::kNoWindow);
    EXPECT_FALSE(ui.is_window(go));
    EXPECT_EQ(Window("GO"), ui::kNoWindow);
}

TEST_F(MwWindows, ResizeAndMoveByTheUserFireTheirEvents) {
    Set({"W", "POS"}, "0,0");
    Set({"W", "SIZE"}, "100,100");
    Set({"W", "EVENT", "RESIZE"}, "RS");
    Set({"W", "EVENT", "MOVE"}, "MV");
    const ui::Hwnd w = Window("W");
    Later([this, w] {
        ui.move_window(w, ui::Rect{0, 0, 150, 120});
        ui.move_window(w, ui::Rect{0, 0, 160, 120});  // merges with the one queued
    });
    Estart();
    Later([this, w] { ui.move_window(w, ui::Rect{20, 20, 180, 140}); });
    Estart();
    EXPECT_EQ(log, (std::vector<std::string>{"RS", "MV"}));
    EXPECT_EQ(Get({"W", "SIZE"}), "160,120,PIXEL");
}

// A window M shows takes the activation when the program waits, as a
// desktop program's new window does: the last of those shown, unless M
// set the focus itself or another window was activated meanwhile, and
// not a window shown minimised or inactive.
TEST_F(MwWindows, AWindowMShowsIsActivatedWhenTheProgramWaits) {
    struct Case {
        const char* what;
        std::function<void()> meanwhile;
        const char* active;  // the window active after the wait ("": none of them)
    };
    const Case cases[] = {
        {"the last shown", [] {}, "B"},
        {"M set the focus", [] { SetDisplay({"300", "FOCUS"}, "A"); }, "A"},
        {"the user activated another", [this] { ui.set_active_window(Window("A")); }, "A"},
        {"shown minimised", [] { Set({"B", "MIN"}, "1"); }, ""},
        {"shown inactive", [] { Set({"B", "ACTIVE"}, "0"); }, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ui.set_active_window(ui::kNoWindow);
        for (const char* w : {"A", "B"}) {
            Set({w, "POS"}, "10,10");
            Set({w, "SIZE"}, "100,100");
        }
        c.meanwhile();
        Estart();
        EXPECT_EQ(ui.get_active_window(), *c.active ? Window(c.active) : ui::kNoWindow);
        for (const char* w : {"A", "B"}) MwKill(4, std::vector<std::string_view>{w}.data(), 1);
    }
}

// A window made by a callback while ESTART runs fires none of its RESIZE
// or MOVE for its making, nor for M code's SET of its SIZE (its FOCUS
// comes as it takes the activation, once the loop waits again); the user
// sizing it later fires one RESIZE, moving it one MOVE.
TEST_F(MwWindows, AWindowMadeInsideEstartFiresOnlyForWhatTheUserDoes) {
    Set({"A", "EVENT", "CLOSE"}, "MAKE");
    MModel::Get().Loop().SetExec([this](std::string_view callback, const std::string_view*) {
        log.push_back(std::string(callback));
        if (callback == "MAKE") {
            for (const char* e : {"RESIZE", "MOVE", "FOCUS"}) Set({"N", "EVENT", e}, e);
            Set({"N", "POS"}, "10,10");
            Set({"N", "SIZE"}, "200,100");
            Set({"N", "SIZE"}, "220,120");
            log.push_back("made");
        }
        return true;
    });
    ui.post_message(Window("A"), ui::WM_CLOSE, 0, 0);
    Estart();
    const ui::Hwnd n = Window("N");
    ASSERT_NE(n, ui::kNoWindow);
    EXPECT_EQ(log, (std::vector<std::string>{"MAKE", "made", "FOCUS"}));
    log.clear();
    const ui::Rect at = ui.get_window_rect(n);
    Later([this, n, at] { ui.move_window(n, ui::Rect{at.left, at.top, at.right + 30, at.bottom + 20}); });
    Estart();
    Later([this, n, at] { ui.move_window(n, ui::Rect{at.left + 5, at.top + 5, at.right + 35, at.bottom + 25}); });
    Estart();
    EXPECT_EQ(log, (std::vector<std::string>{"RESIZE", "MOVE"}));
}

// A callback that kills its own window (the one whose notification runs
// it), with more of that window's events queued around it: the window
// goes, its events left are dropped, nothing reads the dead window, and a
// second window's event still comes (posted messages come before input,
// so B's CLOSE may run before a click's callback).
TEST_F(MwWindows, AWindowKilledInItsOwnCallbackGoesCleanly) {
    struct Case {
        const char* event;
        std::function<void(ui::Ui&, ui::Hwnd, ScriptedBackend&)> user;
    } cases[] = {
        {"RESIZE", [](ui::Ui& u, ui::Hwnd w, ScriptedBackend&) { u.input_window_rect(w, ui::Rect{20, 20, 180, 140}); }},
        {"MOVE", [](ui::Ui& u, ui::Hwnd w, ScriptedBackend&) { u.input_window_rect(w, ui::Rect{30, 30, 130, 130}); }},
        {"CLOSE", [](ui::Ui& u, ui::Hwnd w, ScriptedBackend&) { u.post_message(w, ui::WM_CLOSE, 0, 0); }},
        {"CLICK", [](ui::Ui& u, ui::Hwnd w, ScriptedBackend& b) {
             b.click(ui::MK_LBUTTON, u.client_to_screen(w, ui::Point{5, 5}));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.event);
        log.clear();
        std::vector<std::string> reads;
        MModel::Get().Loop().SetExec([&](std::string_view callback, const std::string_view*) {
            log.push_back(std::string(callback));
            if (callback == "KILL") {
                MwKill(4, std::vector<std::string_view>{"A"}.data(), 1);
                reads.push_back(Get({"A", "POS"}));
            }
            return true;
        });
        Set({"B", "POS"}, "400,0");
        Set({"B", "SIZE"}, "100,100");
        Set({"B", "EVENT", "CLOSE"}, "B");
        Set({"A", "POS"}, "0,0");
        Set({"A", "SIZE"}, "100,100");
        for (const char* e : {"RESIZE", "MOVE", "CLOSE", "CLICK", "FOCUS", "UNFOCUS"})
            Set({"A", "EVENT", e}, std::string_view(e) == c.event ? "KILL" : "AFTER");
        const ui::Hwnd a = Window("A");
        const ui::Hwnd b = Window("B");
        ASSERT_NE(a, ui::kNoWindow);
        Later([&] {
            c.user(ui, a, backend);
            // More of A's, then B's own, queued behind the one that kills.
            ui.input_window_rect(a, ui::Rect{50, 50, 250, 250});
            ui.post_message(a, ui::WM_CLOSE, 0, 0);
            ui.post_message(b, ui::WM_CLOSE, 0, 0);
        });
        Estart();
        ASSERT_FALSE(log.empty());
        EXPECT_EQ(std::count(log.begin(), log.end(), "B"), 1);
        EXPECT_EQ(std::count(log.begin(), log.end(), "KILL"), 1);
        EXPECT_EQ(std::find(std::find(log.begin(), log.end(), "KILL"), log.end(), "AFTER"), log.end());
        EXPECT_EQ(reads, std::vector<std::string>{""});
        EXPECT_FALSE(ui.is_window(a));
        EXPECT_EQ(Window("A"), ui::kNoWindow);
        EXPECT_EQ(ui.check_invariants(), "");
        MwKill(4, std::vector<std::string_view>{"B"}.data(), 1);
    }
}

// A window made with its creation attributes all given before its first
// apply, as M code making a window in one step does.
MElementRef MakeWindow(const std::string& name, std::vector<std::pair<int, std::string>> attrs) {
    MElementRef ref;
    if (CreateEntity(&ref, etype::APPLICATION, MModel::Get().DisplayRef(), &name) != 0) return ref;
    std::size_t at;
    MModel::Get().Roots().windows.Find(name, &at);
    MModel::Get().Roots().windows.InsertAt(at, ref);
    for (auto& [id, text] : attrs) ref.GetEntity()->Table().Store(id, text);
    MEventGuard guard;
    ref.GetEntity()->ApplyChanges();
    return ref;
}

TEST_F(MwWindows, TheUserMinimisingMaximisingAndRestoringKeepsMinAndZmaxInStep) {
    Set({"P", "TITLE"}, "parent");
    Set({"P", "ITITLE"}, "icon title");
    Set({"P", "POS"}, "50,40");
    Set({"P", "SIZE"}, "200,100");
    for (const char* e : {"MIN", "MAX", "RESTORE", "RESIZE"}) Set({"P", "EVENT", e}, e);
    MakeWindow("C", {{kw::PARENT, "P"}, {kw::SIZE, "80,60"}});
    const ui::Hwnd p = Window("P"), c = Window("C");
    ASSERT_TRUE(ui.is_window_visible(c));
    struct Case {
        const char* name;
        int command;
        const char* event;
        const char* min;
        const char* zmax;
        const char* caption;
        bool child_shown;
    };
    const Case cases[] = {
        {"minimised", ui::SW_MINIMIZE, "MIN", "1", "0", "icon title", false},
        {"restored", ui::SW_RESTORE, "RESTORE", "0", "0", "parent", true},
        {"maximised", ui::SW_SHOWMAXIMIZED, "MAX", "0", "1", "parent", true},
        {"restored from maximised", ui::SW_RESTORE, "RESTORE", "0", "0", "parent", true},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        log.clear();
        Later([this, p, &k] { ui.show_window(p, k.command); });
        Estart();
        EXPECT_EQ(log, std::vector<std::string>{k.event});
        EXPECT_EQ(Get({"P", "MIN"}), k.min);
        EXPECT_EQ(Get({"P", "ZMAX"}), k.zmax);
        EXPECT_EQ(ui.get_window_text(p), k.caption);
        EXPECT_EQ(ui.is_window_visible(c), k.child_shown);
    }
    EXPECT_EQ(Get({"P", "SIZE"}), "200,100,PIXEL");
    EXPECT_EQ(Get({"P", "POS"}), "50,40,PIXEL");
    // M code minimises without taking the activation, and a child made
    // visible meanwhile waits for its parent's restore.
    Set({"X", "POS"}, "600,400");
    Set({"X", "SIZE"}, "50,50");
    ui.set_active_window(Window("X"));
    Set({"P", "MIN"}, "1");
    EXPECT_TRUE(ui.is_iconic(p));
    EXPECT_EQ(ui.get_active_window(), Window("X"));
    EXPECT_FALSE(ui.is_window_visible(c));
    Set({"C", "VISIBLE"}, "1");
    EXPECT_FALSE(ui.is_window_visible(c));
    Set({"P", "MIN"}, "0");
    EXPECT_TRUE(ui.is_window_visible(c));
    EXPECT_EQ(ui.get_active_window(), Window("X"));
}

TEST_F(MwWindows, AChildWindowShowsOnlyWhileItsParentIsShownAndNotMinimised) {
    Set({"X", "TITLE"}, "another top-level window");
    Set({"P", "TITLE"}, "parent");
    MakeWindow("C", {{kw::PARENT, "P"}});
    MakeWindow("G", {{kw::PARENT, "C"}});
    // An APPLICATION-modal child of P disables X only while it is shown.
    MakeWindow("M", {{kw::PARENT, "P"}, {kw::MODAL, "APPLICATION"}});
    auto shown = [this] {
        std::string out;
        for (const char* w : {"P", "C", "G", "M"}) out += ui.is_window_visible(Window(w)) ? '1' : '0';
        out += ui.is_window_enabled(Window("X")) ? " X enabled" : " X disabled";
        return out;
    };
    ASSERT_EQ(shown(), "1111 X disabled");
    // Each step is an M command; P, C, G and M shown or not afterwards, and
    // X's enabled state.  A window kept hidden by its parent keeps VISIBLE.
    struct Step {
        const char* window;
        const char* attr;
        const char* value;
        const char* after;
    } steps[] = {
        {"P", "VISIBLE", "0", "0000 X enabled"},
        {"C", "VISIBLE", "0", "0000 X enabled"},
        {"P", "VISIBLE", "1", "1001 X disabled"},  // C stays hidden, and G with it
        {"C", "VISIBLE", "1", "1111 X disabled"},
        {"P", "MIN", "1", "1000 X enabled"},
        {"G", "VISIBLE", "0", "1000 X enabled"},
        {"P", "MIN", "0", "1101 X disabled"},
        {"G", "VISIBLE", "1", "1111 X disabled"},
        {"C", "MIN", "1", "1101 X disabled"},  // minimised C hides G
        {"C", "MIN", "0", "1111 X disabled"},
        {"M", "VISIBLE", "0", "1110 X enabled"},
        {"P", "VISIBLE", "0", "0000 X enabled"},
        {"P", "VISIBLE", "1", "1110 X enabled"},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(std::string(step.window) + " " + step.attr + "=" + step.value);
        EXPECT_EQ(Set({step.window, step.attr}, step.value), "");
        EXPECT_EQ(shown(), step.after);
    }
    EXPECT_EQ(Get({"C", "VISIBLE"}), "1");
    EXPECT_EQ(Get({"M", "VISIBLE"}), "0");
    // A child window made while its parent is hidden waits for it.
    Set({"P", "VISIBLE"}, "0");
    MakeWindow("LATE", {{kw::PARENT, "P"}});
    EXPECT_FALSE(ui.is_window_visible(Window("LATE")));
    Set({"P", "VISIBLE"}, "1");
    EXPECT_TRUE(ui.is_window_visible(Window("LATE")));
    EXPECT_EQ(ui.check_invariants(), "");
}

// An APPLICATION-modal window hidden gives the activation back to the
// window it stood over, not to another one (the window under it is
// enabled again before it goes).
TEST_F(MwWindows, AModalWindowHiddenLeavesTheWindowUnderItActive) {
    for (const bool with_parent : {true, false}) {
        SCOPED_TRACE(with_parent ? "with a PARENT" : "over the active window");
        Set({"X", "TITLE"}, "another top-level window");
        Set({"P", "TITLE"}, "under the dialog");
        ui.set_active_window(Window("P"));
        if (with_parent)
            MakeWindow("D", {{kw::PARENT, "P"}, {kw::MODAL, "APPLICATION"}});
        else
            MakeWindow("D", {{kw::MODAL, "APPLICATION"}});
        // Its activation comes at the next wait.
        ui.set_active_window(Window("D"));
        ASSERT_EQ(ui.get_active_window(), Window("D"));
        ASSERT_FALSE(ui.is_window_enabled(Window("P")));
        EXPECT_EQ(Set({"D", "VISIBLE"}, "0"), "");
        EXPECT_TRUE(ui.is_window_enabled(Window("P")));
        EXPECT_EQ(ui.get_active_window(), Window("P"));
        EXPECT_EQ(ui.check_invariants(), "");
        for (const char* w : {"D", "P", "X"}) MwKill(4, std::vector<std::string_view>{w}.data(), 1);
    }
}

TEST_F(MwWindows, UserResizingStopsAtSizeminAndTiedWindowsFollowTheirOwner) {
    Set({"O", "POS"}, "100,100");
    Set({"O", "SIZE"}, "300,200");
    Set({"O", "SIZEMIN"}, "120,80");
    MakeWindow("T", {{kw::PARENT, "O"}, {kw::TIED, "1"}, {kw::POS, "10,20"}, {kw::SIZE, "50,50"}});
    MakeWindow("U", {{kw::PARENT, "O"}, {kw::POS, "400,400"}, {kw::SIZE, "50,50"}});
    const ui::Hwnd o = Window("O"), t = Window("T"), u = Window("U");
    // POS of a tied window counts from its owner's corner.
    EXPECT_EQ(ui.get_window_rect(t).left, 110);
    EXPECT_EQ(ui.get_window_rect(t).top, 120);
    EXPECT_EQ(Get({"T", "POS"}), "10,20,PIXEL");
    // The user drags the owner: the tied window goes with it, the other
    // stays; then tries to make it smaller than SIZEMIN.
    ui.input_window_rect(o, ui::Rect{150, 130, 450, 330});
    EXPECT_EQ(ui.get_window_rect(t).left, 160);
    EXPECT_EQ(ui.get_window_rect(t).top, 150);
    EXPECT_EQ(Get({"T", "POS"}), "10,20,PIXEL");
    EXPECT_EQ(ui.get_window_rect(u).left, 400);
    ui.input_window_rect(o, ui::Rect{150, 130, 200, 300});
    EXPECT_EQ(Get({"O", "SIZE"}), "120,170,PIXEL");
    EXPECT_EQ(Get({"O", "SIZEMIN"}), "120,80,PIXEL");
    // M code's own sizes are not held to it; without SIZEMIN nothing is.
    Set({"O", "SIZE"}, "60,40");
    EXPECT_EQ(Get({"O", "SIZE"}), "60,40,PIXEL");
    MwKill(4, std::vector<std::string_view>{"O", "SIZEMIN"}.data(), 2);
    ui.input_window_rect(o, ui::Rect{150, 130, 160, 140});
    EXPECT_EQ(Get({"O", "SIZE"}), "10,10,PIXEL");
    // A tied window set from M moves relative to its owner.
    Set({"T", "POS"}, "0,0");
    EXPECT_EQ(ui.get_window_rect(t).left, 150);
}

// An icon (type 1) or cursor (type 2) file of one 32 by 32 image, as a
// drawing program writes it.
std::string one_image_file(int type) {
    std::string bytes = {0, 0, char(type), 0, 1, 0};
    const std::size_t image = 40 + 32 * 32 * 4 + 32 * 4;
    std::string entry(16, '\0');
    entry[0] = entry[1] = 32;
    entry[8] = char(image & 0xFF);
    entry[9] = char(image >> 8);
    entry[12] = 22;  // right after the directory
    std::string dib(image, '\0');
    dib[0] = 40;
    dib[4] = 32;
    dib[8] = 64;  // the colour and the mask planes
    dib[12] = 1;
    dib[14] = 32;
    for (std::size_t i = 40; i < 40 + 32 * 32 * 4; i += 4) dib[i + 3] = char(0xFF);
    return bytes + entry + dib;
}

TEST_F(MwWindows, IconAndPointerReachTheWindowLayer) {
    // A small icon and cursor file: a directory of one image.
    auto write = [](const std::string& path, int type) { std::ofstream(path, std::ios::binary) << one_image_file(type); };
    const std::string ico = ::testing::TempDir() + "mw_states.ico";
    const std::string cur = ::testing::TempDir() + "mw_states.cur";
    const std::string cut = ::testing::TempDir() + "mw_cut.ico";
    const std::string wrong = ::testing::TempDir() + "mw_icon_inside.cur";
    write(ico, 1);
    write(cur, 2);
    write(cut, 1);
    write(wrong, 1);
    std::filesystem::resize_file(cut, 20);  // its image lies past the end
    Set({"W", "TITLE"}, "images");
    const ui::Hwnd w = Window("W");
    EXPECT_EQ(Set({"W", "ICON"}, "F," + ico), "");
    // The window layer is handed the graphic cache's decoded icon, held by
    // the window while it shows it.
    ASSERT_NE(ui.get_window_icon(w), nullptr);
    EXPECT_EQ(ui.get_window_icon(w)->width, 32);
    ASSERT_NE(Presentation("W")->IconImage().Get(), nullptr);
    EXPECT_EQ(ui.get_window_icon(w).get(), Presentation("W")->IconImage().Get()->Pixels());
    EXPECT_EQ(Set({"W", "ICON"}, "F," + cut), "5,34");
    EXPECT_EQ(ui.get_window_icon(w), nullptr);
    EXPECT_EQ(Presentation("W")->IconImage().Get(), nullptr);
    EXPECT_EQ(Set({"W", "PTYPE"}, "M,WAIT"), "");
    EXPECT_EQ(ui.get_window_cursor(w), ui::Ui::Cursor::wait);
    EXPECT_EQ(Set({"W", "PTYPE"}, "F," + cur), "");
    EXPECT_EQ(ui.get_window_cursor(w), ui::Ui::Cursor::image);
    ASSERT_NE(ui.get_window_cursor_image(w), nullptr);
    EXPECT_EQ(ui.get_window_cursor_image(w).get(), Presentation("W")->PointerImage().Get()->Pixels());
    // An icon inside a cursor file: refused when applied, the arrow again.
    EXPECT_EQ(Set({"W", "PTYPE"}, "F," + wrong), "5,34");
    EXPECT_EQ(ui.get_window_cursor(w), ui::Ui::Cursor::arrow);
    MwKill(4, std::vector<std::string_view>{"W", "ICON"}.data(), 2);
    EXPECT_EQ(ui.get_window_icon(w), nullptr);
    for (const std::string& f : {ico, cur, cut, wrong}) std::remove(f.c_str());
}

TEST_F(MwWindows, TheDisplaysPointerOverridesEveryWindowWhileSet) {
    const std::string cur = ::testing::TempDir() + "mw_display.cur";
    {
        // A cursor file of one image.
        std::ofstream(cur, std::ios::binary) << one_image_file(2);
    }
    Set({"A", "PTYPE"}, "M,IBEAM");
    Set({"B", "TITLE"}, "b");
    auto shown = [this](const std::string& window) {
        std::string out = std::to_string(int(ui.shown_cursor(Window(window))));
        if (const ui::SharedImage image = ui.shown_cursor_image(Window(window))) {
            out += ':';
            out += std::to_string(image->width);
        }
        return out;
    };
    const std::string ibeam = std::to_string(int(ui::Ui::Cursor::ibeam));
    const std::string arrow = std::to_string(int(ui::Ui::Cursor::arrow));
    const std::string wait = std::to_string(int(ui::Ui::Cursor::wait));
    const std::string file = std::to_string(int(ui::Ui::Cursor::image)) + ":32";
    std::vector<std::string_view> ptype = {"300", "PTYPE"}, display = {"300"};
    struct Step {
        const char* what;
        std::function<std::string()> action;
        std::string error, a, b;
    } steps[] = {
        {"the display's pointer over all", [&] { return SetDisplay(ptype, "M,WAIT"); }, "", wait, wait},
        {"a cursor file", [&] { return SetDisplay(ptype, "F," + cur); }, "", file, file},
        // A file that cannot be shown is error 47: each window's own.
        {"a missing file", [&] { return SetDisplay(ptype, "F,mw_nowhere.cur"); }, "5,34", ibeam, arrow},
        {"set again", [&] { return SetDisplay(ptype, "M,CROSS"); }, "",
         std::to_string(int(ui::Ui::Cursor::cross)), std::to_string(int(ui::Ui::Cursor::cross))},
        {"KILL of PTYPE", [&] { MwKill(1, ptype.data(), 2); return std::string(); }, "", ibeam, arrow},
        {"set before KILL of the display", [&] { return SetDisplay(ptype, "M,WAIT"); }, "", wait, wait},
        {"KILL of the display", [&] { MwKill(1, display.data(), 1); return std::string(); }, "", ibeam, arrow},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        EXPECT_EQ(step.action(), step.error);
        EXPECT_EQ(shown("A"), step.a);
        EXPECT_EQ(shown("B"), step.b);
    }
    // The windows' own PTYPE was never changed, and a window made while
    // the display has one shows the display's.
    EXPECT_EQ(Get({"A", "PTYPE"}), "M,IBEAM");
    EXPECT_EQ(SetDisplay(ptype, "M,WAIT"), "");
    Set({"C", "TITLE"}, "c");
    EXPECT_EQ(shown("C"), wait);
    std::remove(cur.c_str());
}

TEST_F(MwWindows, ModalWindowsDisableOthersWhileShown) {
    Set({"MAIN", "TITLE"}, "main");
    Set({"SUPER", "MODAL"}, "ZSUPER");
    Set({"DLG", "MODAL"}, "APPLICATION");
    EXPECT_EQ(Presentation("MAIN")->DisableCount(), 1);
    EXPECT_FALSE(ui.is_window_enabled(Window("MAIN")));
    EXPECT_TRUE(ui.is_window_enabled(Window("SUPER")));
    EXPECT_TRUE(ui.is_window_enabled(Window("DLG")));
    EXPECT_EQ(MpAppWin::AppModalCount(), 1);
    // A window made while the modal window is up starts disabled.
    Set({"LATE", "TITLE"}, "late");
    EXPECT_FALSE(ui.is_window_enabled(Window("LATE")));
    // A second APPLICATION-modal window disables the first, not itself.
    Set({"DLG2", "MODAL"}, "APPLICATION");
    EXPECT_FALSE(ui.is_window_enabled(Window("DLG")));
    EXPECT_TRUE(ui.is_window_enabled(Window("DLG2")));
    EXPECT_EQ(Presentation("MAIN")->DisableCount(), 2);
    Set({"DLG2", "VISIBLE"}, "0");
    EXPECT_TRUE(ui.is_window_enabled(Window("DLG")));
    MwKill(4, std::vector<std::string_view>{"DLG"}.data(), 1);
    EXPECT_TRUE(ui.is_window_enabled(Window("MAIN")));
    EXPECT_TRUE(ui.is_window_enabled(Window("LATE")));
    // ACTIVE 0 disables a window whatever the modal windows do.
    Set({"LATE", "ACTIVE"}, "0");
    EXPECT_FALSE(ui.is_window_enabled(Window("LATE")));
}

TEST_F(MwWindows, FontFunctionsMeasureWithTheBackEndsMetrics) {
    struct Case {
        int kind;
        std::vector<std::string_view> args;
        std::string expected;
    };
    const Case cases[] = {
        {0, {"M,DEFAULT", "12", "NORMAL", "PIXEL"}, "16,8,8"},
        {0, {"M,FIXED", "24", "BOLD", "PIXEL"}, "32,16,16"},
        {0, {"M,DEFAULT", "12", "NORMAL", "POINT"}, "12,6,6"},
        {2, {"abc", "M,DEFAULT", "12", "NORMAL", "PIXEL"}, "24"},
        {1, {"abcdef", "20", "M,DEFAULT", "12", "NORMAL", "PIXEL"}, "2"},
        {1, {"abcdef", "48", "M,DEFAULT", "12", "NORMAL", "PIXEL"}, "6"},
        {1, {"a", "5", "M,DEFAULT", "12", "NORMAL", "PIXEL"}, "0"},
        // The shell's measurer answers: dialog units of the control font,
        // and nothing for a face the display does not have as asked.
        {0, {"M,FIXED", "12", "NORMAL", "ZDLG"}, "11,5,5"},
        {0, {"No Such Face", "10", "NORMAL", "PIXEL"}, ""},
    };
    for (const Case& c : cases) {
        std::string out;
        MwFontFunction(c.kind, c.args.data(), int(c.args.size()), &out);
        EXPECT_EQ(out, c.expected) << c.args[0];
    }
    // Units other than PIXEL, POINT and ZDLG, and unreadable sizes.
    for (std::vector<std::string_view> bad : {std::vector<std::string_view>{"M,DEFAULT", "12", "NORMAL", "CHAR"},
                                              std::vector<std::string_view>{"M,DEFAULT", "x", "NORMAL", "PIXEL"}}) {
        std::string out;
        EXPECT_THROW(MwFontFunction(0, bad.data(), int(bad.size()), &out), MError);
    }
}

}  // namespace
}  // namespace zvk::mw
