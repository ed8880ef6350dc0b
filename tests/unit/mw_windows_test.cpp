// The windows that present the model, on the headless window layer with
// injected input: a plain window appears with what M set, live POS and
// SIZE read what the window has, input reaches callbacks in order (the
// focus before the click included), CLOSE, modal windows, the font
// functions.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "base/errors.h"
#include "mwapi/model/bridge.h"
#include "mwapi/model/element.h"
#include "mwapi/model/entity.h"
#include "mwapi/model/keywords.h"
#include "mwapi/model/model.h"
#include "mwapi/windows/app_window_presentation.h"
#include "mwapi/windows/font_functions.h"
#include "platform/ui/headless/headless_backend.h"
#include "platform/ui/messages.h"
#include "platform/ui/ui.h"

namespace zvk::mw {
namespace {

// The headless back end, with input that comes while the window layer
// waits, as a display's does: the action runs inside the next wait.
class ScriptedBackend : public ui::HeadlessBackend {
  public:
    bool wait(std::int32_t timeout_ms) override {
        if (next) {
            std::function<void()> action = std::move(next);
            next = nullptr;
            action();
            return true;
        }
        return HeadlessBackend::wait(timeout_ms);
    }
    std::function<void()> next;
};

class MwWindows : public ::testing::Test {
  protected:
    void SetUp() override {
        RegisterWindowPresentations();
        MModel::Start(&ui);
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
    // Hiding and showing, and a window with no size at all.
    EXPECT_EQ(Set({"W1", "VISIBLE"}, "0"), "");
    EXPECT_FALSE(ui.is_window_visible(w));
    EXPECT_EQ(Set({"W2", "TITLE"}, "Unsized"), "");
    const ui::Rect r = ui.get_window_rect(Window("W2"));
    EXPECT_EQ(r.width(), 1024 * 3 / 4);
    EXPECT_EQ(r.height(), 768 * 3 / 4);
    // Deleting the element destroys its window.
    MwKill(4, std::vector<std::string_view>{"W1"}.data(), 1);
    EXPECT_FALSE(ui.is_window(w));
}

TEST_F(MwWindows, TheDisplayReportsTheScreenOfTheWindowLayer) {
    std::string out;
    std::string_view subs[] = {"300", "SIZE"};
    MwGet(1, subs, 2, &out);
    EXPECT_EQ(out, "1024,768,PIXEL");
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
        EXPECT_EQ(ui.get_focus(), Window(c.focus_after));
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
