// The windows of the model on the toolkit back end, under the display-free
// platform: a window set from M becomes a toolkit window of the size and
// title it was given, keys the toolkit delivers reach an M callback (F1 as
// a help request too, a key held down one KEYUP at its end), the display reports the toolkit's screen and the
// font functions its fonts, and the display's pointer stands over every
// toolkit window while set.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "mwapi/model/bridge.h"
#include "mwapi/model/entity.h"
#include "mwapi/model/keywords.h"
#include "mwapi/model/model.h"
#include "mwapi/windows/app_window_presentation.h"
#include "mwapi/windows/font_functions.h"
#include "mwapi/windows/ui_layer.h"
#include "platform/ui/messages.h"
#include "platform/ui/qt/qt_backend.h"
#include "platform/ui/ui.h"

namespace zvk::mw {
namespace {

// The width and height a PNG file's header gives.
bool png_size(const std::string& path, int* w, int* h) {
    std::ifstream f(path, std::ios::binary);
    unsigned char b[24];
    if (!f.read(reinterpret_cast<char*>(b), 24)) return false;
    *w = b[16] << 24 | b[17] << 16 | b[18] << 8 | b[19];
    *h = b[20] << 24 | b[21] << 16 | b[22] << 8 | b[23];
    return true;
}

class MwWindowsQt : public ::testing::Test {
  protected:
    void SetUp() override {
        // The display-free platform unless a desktop run names another.
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
        backend = ui::QtBackend::connect(true);
        ASSERT_NE(backend, nullptr);
        facade = std::make_unique<ui::Ui>(*backend);
        RegisterWindowPresentations();
        MwStart(facade.get());
        MModel::Get().Loop().SetExec([this](std::string_view callback, const std::string_view*) {
            std::string line(callback);
            MQEvent* e = MModel::Get().Loop().GetCurrentEvent();
            if (e->HasAttr(kw::KEY)) {
                line += ' ';
                e->GetAttr(kw::KEY, line);
            }
            log.push_back(line);
            return true;
        });
    }
    void TearDown() override {
        MModel::Stop();
        SetPresentationFactory(etype::APPLICATION, nullptr);
        SetPresentationFactory(etype::DISPLAY, nullptr);
        facade.reset();
        backend.reset();
    }
    static void Set(std::vector<std::string_view> subs, std::string_view value) {
        MwSet(4, subs.data(), int(subs.size()), value);
    }
    static std::string Get(int kind, std::vector<std::string_view> subs) {
        std::string out;
        MwGet(kind, subs.data(), int(subs.size()), &out);
        return out;
    }
    static ui::Hwnd Window(const std::string& name) {
        std::size_t at;
        if (!MModel::Get().Roots().windows.Find(name, &at)) return ui::kNoWindow;
        MpWindow* p = WindowPresentation(MModel::Get().Roots().windows.At(at));
        return p ? p->Hwnd() : ui::kNoWindow;
    }
    std::unique_ptr<ui::QtBackend> backend;
    std::unique_ptr<ui::Ui> facade;
    std::vector<std::string> log;
};

TEST_F(MwWindowsQt, AWindowAppearsAsAToolkitWindowAndTakesItsKeys) {
    Set({"Q", "TITLE"}, "On the toolkit");
    Set({"Q", "POS"}, "30,40,PIXEL");
    Set({"Q", "SIZE"}, "240,120,PIXEL");
    Set({"Q", "EVENT", "KEYDOWN"}, "KD");
    const ui::Hwnd w = Window("Q");
    ASSERT_NE(w, ui::kNoWindow);
    backend->wait(0);
    EXPECT_EQ(Get(4, {"Q", "SIZE"}), "240,120,PIXEL");
    EXPECT_EQ(Get(4, {"Q", "POS"}), "30,40,PIXEL");
    const std::string png = ::testing::TempDir() + "mw_windows_qt.png";
    ASSERT_TRUE(backend->save_window_png(w, png));
    int pw = 0, ph = 0;
    ASSERT_TRUE(png_size(png, &pw, &ph));
    EXPECT_EQ(pw, 240);
    EXPECT_EQ(ph, 120);
    std::remove(png.c_str());
    // A key the toolkit delivers reaches the callback during ESTART.
    facade->set_active_window(w);
    backend->post_key(w, 'K', 'k', 10);
    const int seconds = 1;
    MwEstart(&seconds, "");
    EXPECT_EQ(log, std::vector<std::string>{"KD K"});
}

// A size past what the screen holds makes no toolkit window (nor picture)
// of that size: the window gets the largest the screen allows, and the
// reads say so; a far place is held to the desktop's coordinates.
// A window made by a callback while ESTART runs on the toolkit fires
// neither RESIZE nor MOVE for its making (its FOCUS as it is activated), while the toolkit's event loop
// runs on and reports the window it showed; nor does M code's SET of its
// SIZE and POS from a later callback.
TEST_F(MwWindowsQt, AWindowMadeInsideEstartFiresNoResizeOrMoveForItsMaking) {
    Set({"A", "EVENT", "CLOSE"}, "MAKE");
    Set({"A", "EVENT", "CLICK"}, "SET");
    MModel::Get().Loop().SetExec([this](std::string_view callback, const std::string_view*) {
        log.push_back(std::string(callback));
        if (callback == "MAKE") {
            for (const char* e : {"RESIZE", "MOVE", "FOCUS"}) Set({"N", "EVENT", e}, e);
            Set({"N", "TITLE"}, "made in a callback");
            Set({"N", "POS"}, "30,40");
            Set({"N", "SIZE"}, "200,100");
        } else if (callback == "SET") {
            Set({"N", "SIZE"}, "220,120");
            Set({"N", "POS"}, "50,60");
        }
        return true;
    });
    facade->post_message(Window("A"), ui::WM_CLOSE, 0, 0);
    const int seconds = 1;
    MwEstart(&seconds, "");
    ASSERT_NE(Window("N"), ui::kNoWindow);
    EXPECT_EQ(Get(4, {"N", "SIZE"}), "200,100,PIXEL");
    facade->post_message(Window("A"), ui::WM_LBUTTONDOWN, ui::MK_LBUTTON, 0);
    facade->post_message(Window("A"), ui::WM_LBUTTONUP, 0, 0);
    MwEstart(&seconds, "");
    EXPECT_EQ(Get(4, {"N", "SIZE"}), "220,120,PIXEL");
    EXPECT_EQ(Get(4, {"N", "POS"}), "50,60,PIXEL");
    // Shown, it takes the activation once the loop waits again: its FOCUS
    // fires (a window manager may report the activation once more after
    // the click on A); the window manager's late answers to the program's
    // own moves are not moves of the user's.
    EXPECT_NE(std::find(log.begin(), log.end(), "FOCUS"), log.end());
    std::erase(log, "FOCUS");
    EXPECT_EQ(log, (std::vector<std::string>{"MAKE", "SET"}));
}

TEST_F(MwWindowsQt, ASizePastTheScreenIsHeldToWhatTheScreenAllows) {
    const ui::ScreenInfo screen = backend->screen_info();
    ASSERT_GT(screen.width, 0);
    struct Case {
        const char* attr;
        const char* value;
        std::string pos;
        std::string size;
    } cases[] = {
        {"SIZE", "100000000,100000000", "30,40,PIXEL",
         std::to_string(screen.width) + "," + std::to_string(screen.height) + ",PIXEL"},
        {"SIZE", "100000000,50", "30,40,PIXEL", std::to_string(screen.width) + ",50,PIXEL"},
        {"POS", "100000000,-100000000", "32767,-32768,PIXEL", "240,120,PIXEL"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.attr) + "=" + c.value);
        Set({"Q", "POS"}, "30,40,PIXEL");
        Set({"Q", "SIZE"}, "240,120,PIXEL");
        Set({"Q", c.attr}, c.value);
        const ui::Hwnd w = Window("Q");
        ASSERT_NE(w, ui::kNoWindow);
        backend->wait(0);
        EXPECT_EQ(Get(4, {"Q", "POS"}), c.pos);
        EXPECT_EQ(Get(4, {"Q", "SIZE"}), c.size);
        const std::string png = ::testing::TempDir() + "mw_windows_qt_held.png";
        ASSERT_TRUE(backend->save_window_png(w, png));
        int pw = 0, ph = 0;
        ASSERT_TRUE(png_size(png, &pw, &ph));
        EXPECT_LE(pw, screen.width);
        EXPECT_LE(ph, screen.height);
        std::remove(png.c_str());
        MwKill(4, std::vector<std::string_view>{"Q"}.data(), 1);
    }
}

// F1 the toolkit delivers is the window layer's help request, which fires
// the window's HELP event; the key itself still fires KEYDOWN.
TEST_F(MwWindowsQt, F1FromTheToolkitFiresTheWindowsHelpEvent) {
    Set({"H", "POS"}, "30,40,PIXEL");
    Set({"H", "SIZE"}, "200,100,PIXEL");
    Set({"H", "EVENT", "HELP"}, "HELP");
    Set({"H", "EVENT", "KEYDOWN"}, "KD");
    const ui::Hwnd w = Window("H");
    ASSERT_NE(w, ui::kNoWindow);
    backend->wait(0);
    facade->set_active_window(w);
    backend->post_key(w, ui::VK_F1, 0, 10);
    const int seconds = 1;
    MwEstart(&seconds, "");
    EXPECT_EQ(log, (std::vector<std::string>{"KD F1", "HELP"}));
}

// A key held down: the toolkit repeats its press with a release before
// each; M sees a KEYDOWN for each press and one KEYUP, when it is let go.
TEST_F(MwWindowsQt, AKeyHeldDownFiresKeydownAsItRepeatsAndOneKeyup) {
    Set({"K", "POS"}, "30,40,PIXEL");
    Set({"K", "SIZE"}, "200,100,PIXEL");
    Set({"K", "EVENT", "KEYDOWN"}, "KD");
    Set({"K", "EVENT", "KEYUP"}, "KU");
    const ui::Hwnd w = Window("K");
    ASSERT_NE(w, ui::kNoWindow);
    backend->wait(0);
    facade->set_active_window(w);
    facade->set_focus(w);
    backend->send_key(w, 'K', true, false, false);
    for (int i = 0; i < 2; ++i) {
        backend->send_key(w, 'K', false, false, false, true);
        backend->send_key(w, 'K', true, false, false, true);
    }
    backend->send_key(w, 'K', false, false, false);
    const int seconds = 1;
    MwEstart(&seconds, "");
    EXPECT_EQ(log, (std::vector<std::string>{"KD K", "KD K", "KD K", "KU K"}));
}

// The toolkit's own report of a state the program gave a window must not
// turn it back; the clipboard is the toolkit's.
TEST_F(MwWindowsQt, StatesTheProgramGivesStayAndTheClipboardIsTheToolkits) {
    Set({"Q", "TITLE"}, "States");
    Set({"Q", "POS"}, "30,40,PIXEL");
    Set({"Q", "SIZE"}, "240,120,PIXEL");
    Set({"Q", "SIZEMIN"}, "100,50");
    const ui::Hwnd w = Window("Q");
    ASSERT_NE(w, ui::kNoWindow);
    struct Case {
        const char* attr;
        const char* value;
        bool iconic, zoomed;
    };
    const Case cases[] = {
        {"ZMAX", "1", false, true},
        {"ZMAX", "0", false, false},
        {"MIN", "1", true, false},
        {"MIN", "0", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.attr) + "=" + c.value);
        Set({"Q", c.attr}, c.value);
        for (int i = 0; i < 5; ++i) backend->wait(0);
        EXPECT_EQ(facade->is_iconic(w), c.iconic);
        EXPECT_EQ(facade->is_zoomed(w), c.zoomed);
        EXPECT_EQ(Get(4, {"Q", c.attr}), c.value);
    }
    EXPECT_EQ(Get(4, {"Q", "SIZE"}), "240,120,PIXEL");
    EXPECT_EQ(Get(4, {"Q", "SIZEMIN"}), "100,50,PIXEL");
    std::vector<std::string_view> clip = {"300", "CLIPBOARD"};
    MwSet(1, clip.data(), 2, "from M");
    EXPECT_EQ(backend->clipboard_text(), "from M");
    backend->set_clipboard_text("from the toolkit");
    EXPECT_EQ(Get(1, {"300", "CLIPBOARD"}), "from the toolkit");
}

// A desktop that does not do what the program asked (a window manager
// refusing to minimise, maximise or move a window, or placing it
// elsewhere) reports the window as it is; the reads give that, not what
// was asked.
TEST_F(MwWindowsQt, WhatTheDesktopDidNotDoIsNotRead) {
    struct Case {
        const char* attr;
        const char* asked;
        // What the desktop does instead: a state (a show command, -1 none)
        // and a place (empty: none).
        int show;
        ui::Rect rect;
        const char* read;
    } cases[] = {
        {"MIN", "1", ui::SW_RESTORE, {}, "0"},
        {"ZMAX", "1", ui::SW_RESTORE, {}, "0"},
        {"POS", "300,200,PIXEL", -1, {310, 220, 550, 340}, "310,220,PIXEL"},
        {"SIZE", "400,300,PIXEL", -1, {30, 40, 410, 290}, "380,250,PIXEL"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.attr) + "=" + c.asked);
        Set({"R", "POS"}, "30,40,PIXEL");
        Set({"R", "SIZE"}, "240,120,PIXEL");
        const ui::Hwnd w = Window("R");
        ASSERT_NE(w, ui::kNoWindow);
        for (int i = 0; i < 3; ++i) backend->wait(0);
        Set({"R", c.attr}, c.asked);
        for (int i = 0; i < 3; ++i) backend->wait(0);
        backend->act_as_desktop(w, c.show, c.rect);
        for (int i = 0; i < 5; ++i) backend->wait(0);
        EXPECT_EQ(Get(4, {"R", c.attr}), c.read);
        EXPECT_FALSE(facade->is_iconic(w));
        EXPECT_FALSE(facade->is_zoomed(w));
        EXPECT_EQ(facade->check_invariants(), "");
        MwKill(4, std::vector<std::string_view>{"R"}.data(), 1);
    }
}

TEST_F(MwWindowsQt, TheDisplaysPointerStandsOverEveryToolkitWindowWhileSet) {
    Set({"A", "PTYPE"}, "M,IBEAM");
    Set({"B", "TITLE"}, "plain");
    const ui::Hwnd a = Window("A"), b = Window("B");
    EXPECT_EQ(backend->shown_pointer(a), "ibeam");
    EXPECT_EQ(backend->shown_pointer(b), "arrow");
    std::vector<std::string_view> ptype = {"300", "PTYPE"};
    MwSet(1, ptype.data(), 2, "M,WAIT");
    // A window made meanwhile shows it too.
    Set({"C", "TITLE"}, "late");
    for (ui::Hwnd w : {a, b, Window("C")}) EXPECT_EQ(backend->shown_pointer(w), "wait");
    MwKill(1, ptype.data(), 2);
    EXPECT_EQ(backend->shown_pointer(a), "ibeam");
    EXPECT_EQ(backend->shown_pointer(b), "arrow");
    EXPECT_EQ(backend->shown_pointer(Window("C")), "arrow");
}

// The desktop offers a close button only on a window the user may close:
// one without a parent, or with a CLOSE event; a window with a parent and
// none shows no close button, and a fixed window without a title none of
// a title bar.
TEST_F(MwWindowsQt, TheCloseButtonAndTitleBarFollowTheWindowsStyle) {
    // Each window made by one command of several SETs, as M makes it.
    auto command = [](const std::vector<std::pair<std::vector<std::string_view>, std::string_view>>& sets) {
        static const int token = 0;
        MwHold(&token);
        for (const auto& [subs, value] : sets) Set(subs, value);
        MwHold(nullptr);
        MwCommandEnd(&token, false);
    };
    command({{{"P", "TITLE"}, "parent"}});
    command({{{"C", "PARENT"}, "P"}, {{"C", "TITLE"}, "no CLOSE event"}});
    command({{{"E", "PARENT"}, "P"}, {{"E", "EVENT", "CLOSE"}, "C"}, {{"E", "TITLE"}, "a CLOSE event"}});
    command({{{"F", "RESIZE"}, "0"}, {{"F", "ICONIFY"}, "0"}});
    struct {
        const char* window;
        bool close, title;
    } const cases[] = {{"P", true, true}, {"C", false, true}, {"E", true, true}, {"F", false, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.window);
        const ui::Hwnd w = Window(c.window);
        ASSERT_NE(w, ui::kNoWindow);
        EXPECT_EQ(backend->desktop_kind(w).close_button, c.close);
        EXPECT_EQ(backend->desktop_kind(w).titled, c.title);
    }
}

TEST_F(MwWindowsQt, DisplayAndFontsComeFromTheToolkit) {
    const ui::ScreenInfo s = backend->screen_info();
    EXPECT_GT(s.width, 0);
    std::string expected = std::to_string(s.width);
    expected += ',';
    expected += std::to_string(s.height);
    expected += ",PIXEL";
    EXPECT_EQ(Get(1, {"300", "SIZE"}), expected);
    // Real metrics: a bigger font is taller, and a text is as wide as its
    // characters.
    std::string small, big, width;
    std::vector<std::string_view> a = {"M,FIXED", "10", "NORMAL", "PIXEL"};
    std::vector<std::string_view> b = {"M,FIXED", "20", "NORMAL", "PIXEL"};
    std::vector<std::string_view> t = {"abcd", "M,FIXED", "10", "NORMAL", "PIXEL"};
    MwFontFunction(0, a.data(), 4, &small);
    MwFontFunction(0, b.data(), 4, &big);
    MwFontFunction(2, t.data(), 5, &width);
    EXPECT_LT(std::atoi(small.c_str()), std::atoi(big.c_str()));
    const int cell = std::atoi(small.substr(small.find(',') + 1).c_str());
    EXPECT_GT(cell, 0);
    EXPECT_EQ(std::atoi(width.c_str()), 4 * cell);
}

}  // namespace
}  // namespace zvk::mw
