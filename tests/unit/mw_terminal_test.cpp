// Terminal windows of devices 31-37 as elements of the window model, on
// the headless window layer: the element goes with the window when the
// user closes a window its device made, stays when M code made it, and a
// model that ends while a device has its window open leaves the device a
// window that is gone, never one that was freed.  On the toolkit's
// display-free platform the window M made shows on window #1's display.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "automation/xcall.h"
#include "base/errors.h"
#include "mwapi/model/bridge.h"
#include "mwapi/windows/app_window_presentation.h"
#include "mwapi/windows/mdi_presentation.h"
#include "database/database.h"
#include "database/volume.h"
#include "devices/driver.h"
#include "devices/io.h"
#include "job_fixture.h"
#include "volume_fixture.h"
#include "mwapi/model/keywords.h"
#include "mwapi/model/model.h"
#include "mwapi/model/terminal_element.h"
#include "mwapi/model/timers.h"
#include "mwapi/values/scalars.h"
#include "mwapi/windows/presentation.h"
#include "mwapi/windows/terminal_presentation.h"
#include "mwapi/windows/ui_layer.h"
#include "platform/gui_bridge.h"
#include "platform/ui/choice_dialog.h"
#include "platform/ui/headless/headless_backend.h"
#include "platform/ui/messages.h"
#include "platform/ui/qt/qt_backend.h"
#include "programs/zvkgui/toolkit_display.h"
#include "shell/app.h"
#include "shell/bridge.h"
#include "shell/main_frame.h"
#include "shell/terminal_windows.h"
#include "shell/window_console.h"
#include "shell/termwin/terminal_frame.h"
#include "shell/termwin/terminal_window.h"

namespace zvk::test {
namespace {

using namespace zvk::mw;

// ^$WINDOW as M reaches it: a SET, a value, a KILL; "error C,N" for an M
// error raised.
std::string WSet(std::vector<std::string_view> subs, std::string_view value) {
    try {
        MwSet(4, subs.data(), int(subs.size()), value);
    } catch (const MError& e) {
        std::string out = "error ";
        out += std::to_string(e.cls);
        out += ',';
        out += std::to_string(e.code);
        return out;
    }
    return "";
}
// One SET of several attributes of a window (applied together at its end,
// so that MODAL counts for a new window).
void WSetAll(std::string_view window, std::vector<std::pair<std::string_view, std::string_view>> values) {
    static const int command = 0;
    MwHold(&command);
    for (const auto& [attribute, value] : values) WSet({window, attribute}, value);
    MwHold(nullptr);
    MwCommandEnd(&command, false);
}
std::string WGet(std::vector<std::string_view> subs) {
    std::string out;
    if (!MwGet(4, subs.data(), int(subs.size()), &out)) return "<undefined>";
    return out;
}
std::string WKill(std::vector<std::string_view> subs) {
    try {
        MwKill(4, subs.data(), int(subs.size()));
    } catch (const MError& e) {
        std::string out = "error ";
        out += std::to_string(e.cls);
        out += ',';
        out += std::to_string(e.code);
        return out;
    }
    return "";
}

class MwTerminal : public JobFixture {
  protected:
    void SetUp() override {
        JobFixture::SetUp();
        xcall_init();
        terminal_windows_install();
        RegisterWindowPresentations();
        RegisterTerminalPresentations();
        RegisterMdiPresentations();
        MwStart();
    }
    void TearDown() override {
        direct("C 31,32");
        terminal_windows_reset_for_test();
        terminal_windows_set_element_hooks(nullptr);
        SetPresentationFactory(etype::MTERM, nullptr);
        SetPresentationFactory(etype::ZMTERM, nullptr);
        SetPresentationFactory(etype::APPLICATION, nullptr);
        SetPresentationFactory(etype::DISPLAY, nullptr);
        SetPresentationFactory(etype::ZMDI, nullptr);
        SetPresentationFactory(etype::ZMDICHILD, nullptr);
        if (MModel::Running()) MModel::Stop();
        term_windows_install(nullptr);
        JobFixture::TearDown();
    }
    static MElementRef Find(const std::string& name) {
        std::size_t at = 0;
        MElementList& windows = MModel::Get().Roots().windows;
        return windows.Find(name, &at) ? windows.At(at) : MElementRef();
    }
    // A window M code made before any device opened it.
    static MElementRef MakeFromM(const std::string& name, int type) {
        MElementRef ref;
        MElementList& windows = MModel::Get().Roots().windows;
        std::size_t at = 0;
        EXPECT_FALSE(windows.Find(name, &at));
        EXPECT_EQ(CreateEntity(&ref, type, MModel::Get().DisplayRef(), &name), 0);
        EXPECT_TRUE(windows.InsertAt(at, ref));
        EXPECT_TRUE(ref.GetEntity()->ApplyChanges());
        return ref;
    }
    ui::Ui& u() { return terminal_windows_headless_ui(); }
};

TEST_F(MwTerminal, TheUserClosingAWindowTakesAwayTheElementItsDeviceMade) {
    const MElementRef before = MakeFromM("32", etype::MTERM);
    EXPECT_EQ(direct("O 31,32 U 31 W \"x\" U 32 W \"y\" U 0"), "");
    const MElementRef made = Find("31");
    ASSERT_TRUE(made.IsValid());
    EXPECT_EQ(made.GetType(), etype::ZMTERM);
    auto* e31 = MeMTermBase::FromRef(made);
    auto* e32 = MeMTermBase::FromRef(before);
    ASSERT_NE(e31, nullptr);
    ASSERT_NE(e32, nullptr);
    EXPECT_EQ(e31->State(), MeMTermBase::kBound | MeMTermBase::kAttached);
    EXPECT_EQ(e32->State(), MeMTermBase::kBound | MeMTermBase::kAttached | MeMTermBase::kExistedBefore);
    for (const char* name : {"31", "32"}) {
        terminal_window* w = terminal_windows_find(name);
        ASSERT_NE(w, nullptr) << name;
        u().send_message(w->hwnd(), ui::WM_CLOSE, 0, 0);
        // Taken away after the window's own message.
        EXPECT_EQ(terminal_windows_find(name), nullptr) << name;
    }
    EXPECT_FALSE(made.IsValid()) << "the device's window went with its element";
    ASSERT_TRUE(before.IsValid()) << "M's window stays";
    EXPECT_EQ(e32->State(), 0);
    EXPECT_EQ(e32->Presentation()->GetWnd(), 0u) << "without its frame";
    // The devices find their windows gone; a new OPEN binds M's window again.
    for (const char* device : {"31", "32"}) {
        direct(std::string("U ") + device + " W \"after\"");
        EXPECT_EQ(ze().substr(0, 7), "<DSCON>") << ze();
    }
    EXPECT_EQ(direct("U 0 O 32 U 32 W \"again\" U 0"), "");
    EXPECT_EQ(Find("32"), before);
    EXPECT_EQ(e32->State(), MeMTermBase::kBound | MeMTermBase::kAttached | MeMTermBase::kExistedBefore);
}

TEST_F(MwTerminal, ADeviceGetsOnlyATerminalElementOfTheTypeItAsksFor) {
    const term_window_bridge* b = term_windows();
    ASSERT_NE(b, nullptr);
    MakeFromM("M", etype::MTERM);
    MakeFromM("Z", etype::ZMTERM);
    MakeFromM("A", etype::APPLICATION);
    struct Case {
        const char* name;
        int type;
        bool given;
    } cases[] = {
        {"M", 0, true}, {"M", 1, false}, {"M", 2, true}, {"Z", 0, false}, {"Z", 1, true},
        {"Z", 2, true}, {"Z", 3, true},  {"A", 2, false}, {"N", 0, true},
    };
    for (const Case& c : cases) {
        const std::uint32_t h = b->open_window(c.name, c.type, false);
        EXPECT_EQ(h != 0, c.given) << c.name << " " << c.type;
        if (h != 0) {
            EXPECT_EQ(b->open_window(c.name, 2, false), 0u) << "bound to one device at a time";
            b->detach(h);
        }
    }
    EXPECT_FALSE(Find("N").IsValid()) << "the element a device made goes at its close";
    EXPECT_TRUE(Find("M").IsValid());
    // The first terminal's kind: a protected ZMTERM, modal over the rest.
    const std::uint32_t first = b->open_window("F", 3, true);
    ASSERT_NE(first, 0u);
    MAttrTbl& t = Find("F").GetEntity()->Table();
    EXPECT_EQ(t.Text(kw::MODAL), "ZSUPER");
    EXPECT_TRUE(t.Truth(kw::ZPROTECT));
    b->detach(first);
}

TEST_F(MwTerminal, AModelThatEndsLeavesTheDeviceAWindowThatIsGone) {
    EXPECT_EQ(direct("O 31 U 31 W \"x\" U 0"), "");
    ASSERT_NE(terminal_windows_find("31"), nullptr);
    MModel::Stop();
    EXPECT_EQ(terminal_windows_find("31"), nullptr);
    direct("U 31 W \"after\"");
    EXPECT_EQ(ze().substr(0, 7), "<DSCON>") << ze();
    EXPECT_EQ(direct("U 0 C 31"), "");
}

// A terminal window open as an APPLICATION-modal MTERM disables the plain
// windows, the MDI frames and the other terminal windows while its device
// shows it, and
// they are enabled again when it goes; a plain modal window shown later
// disables the terminal window in turn.
TEST_F(MwTerminal, AModalTerminalWindowDisablesTheOtherWindowsWhileItShows) {
    WSet({"W", "TITLE"}, "plain");
    WSet({"W", "VISIBLE"}, "1");
    WSet({"32", "TYPE"}, "MTERM");
    WSet({"F", "TYPE"}, "ZMDI");
    WSet({"F", "SIZE"}, "400,300");
    MpWindow* plain = WindowPresentation(Find("W"));
    ASSERT_NE(plain, nullptr);
    MpWindow* frame = WindowPresentation(Find("F"));
    ASSERT_NE(frame, nullptr);
    ui::Ui& mw = MwUi();
    auto terminal_enabled = [&](const char* name) {
        terminal_window* w = terminal_windows_find(name);
        return w != nullptr && u().is_window_enabled(u().get_top_level(w->hwnd()));
    };
    ASSERT_EQ(direct("O 31 U 31 W \"x\" U 0"), "");
    EXPECT_TRUE(mw.is_window_enabled(plain->Hwnd()));
    EXPECT_TRUE(terminal_enabled("31")) << "a ZMTERM of a device is not modal";
    EXPECT_EQ(direct("O 32 U 32 W \"y\" U 0"), "");
    EXPECT_EQ(Find("32").GetEntity()->Table().Text(kw::MODAL), "APPLICATION");
    EXPECT_FALSE(mw.is_window_enabled(plain->Hwnd())) << "the plain window is disabled";
    EXPECT_FALSE(mw.is_window_enabled(frame->Hwnd())) << "so is the MDI frame";
    EXPECT_FALSE(terminal_enabled("31")) << "so is the other terminal window";
    EXPECT_TRUE(terminal_enabled("32"));
    // A plain window made meanwhile starts disabled.
    WSet({"L", "TITLE"}, "later");
    WSet({"L", "VISIBLE"}, "1");
    MpWindow* later = WindowPresentation(Find("L"));
    ASSERT_NE(later, nullptr);
    EXPECT_FALSE(mw.is_window_enabled(later->Hwnd()));
    // An APPLICATION-modal plain window shown after it disables it.
    WSetAll("M", {{"TITLE", "modal"}, {"MODAL", "APPLICATION"}, {"VISIBLE", "1"}});
    MpWindow* modal = WindowPresentation(Find("M"));
    ASSERT_NE(modal, nullptr);
    EXPECT_TRUE(mw.is_window_enabled(modal->Hwnd()));
    EXPECT_FALSE(terminal_enabled("32"));
    WKill({"M"});
    EXPECT_TRUE(terminal_enabled("32")) << "enabled again when the later modal window goes";
    EXPECT_FALSE(mw.is_window_enabled(plain->Hwnd()));
    // The device closes: every window is enabled again.
    EXPECT_EQ(direct("C 32"), "");
    EXPECT_TRUE(mw.is_window_enabled(plain->Hwnd()));
    EXPECT_TRUE(mw.is_window_enabled(frame->Hwnd()));
    EXPECT_TRUE(mw.is_window_enabled(later->Hwnd()));
    EXPECT_TRUE(terminal_enabled("31"));
    // M's window stays, unshown: it disables nothing.
    ASSERT_TRUE(Find("32").IsValid());
    EXPECT_EQ(direct("O 32 C 32"), "");
    EXPECT_TRUE(mw.is_window_enabled(plain->Hwnd()));
}

// The device a terminal window shows is modal as the window's MODAL
// says: an MTERM (APPLICATION-modal from its first apply) and a ZMTERM
// made APPLICATION-modal from M make it modal, a plain ZMTERM does not.
TEST_F(MwTerminal, TheDevicesModalFlagFollowsItsWindowsModal) {
    WSet({"32", "TYPE"}, "MTERM");
    WSetAll("33", {{"TYPE", "ZMTERM"}, {"MODAL", "APPLICATION"}});
    ASSERT_EQ(direct("O 31,32,33 U 31 W \"x\" U 32 W \"y\" U 33 W \"z\" U 0"), "");
    auto modal = [](int number) {
        devrec* d = dev_get(number);
        return d != nullptr && (as_term(d)->flags & kTermModal) != 0;
    };
    EXPECT_FALSE(modal(31));
    EXPECT_TRUE(modal(32));
    EXPECT_TRUE(modal(33));
    EXPECT_EQ(direct("C 33"), "");
}

// The user minimises a terminal frame: it shows ITITLE, and MIN reads 1;
// restored, it shows TITLE and MIN reads 0.  The frames are in the window
// map under their element.
TEST_F(MwTerminal, TheUsersMinimiseShowsItitleAndReadsInMin) {
    WSet({"31", "TYPE"}, "ZMTERM");
    WSet({"31", "TITLE"}, "Log");
    WSet({"31", "ITITLE"}, "L");
    ASSERT_EQ(direct("O 31 U 31 W \"x\" U 0"), "");
    terminal_window* w = terminal_windows_find("31");
    ASSERT_NE(w, nullptr);
    const ui::Hwnd frame = u().get_top_level(w->hwnd());
    EXPECT_EQ(LookupWindowRef(frame), Find("31"));
    EXPECT_EQ(LookupWindowRef(w->hwnd()), Find("31"));
    // The desktop minimises it, as the user asked.
    u().show_window(frame, ui::SW_MINIMIZE);
    ASSERT_TRUE(u().is_iconic(frame));
    EXPECT_EQ(u().get_window_text(frame), "L");
    EXPECT_EQ(WGet({"31", "MIN"}), "1");
    // M's new ITITLE shows at once while it is minimised.
    WSet({"31", "ITITLE"}, "Log (min)");
    EXPECT_EQ(u().get_window_text(frame), "Log (min)");
    u().show_window(frame, ui::SW_SHOWMAXIMIZED);
    EXPECT_EQ(u().get_window_text(frame), "Log");
    EXPECT_EQ(WGet({"31", "MIN"}), "0");
    EXPECT_EQ(WGet({"31", "ZMAX"}), "1");
    u().show_window(frame, ui::SW_RESTORE);
    EXPECT_EQ(WGet({"31", "ZMAX"}), "0");
    // M minimises it: the same title.
    WSet({"31", "MIN"}, "1");
    EXPECT_TRUE(u().is_iconic(frame));
    EXPECT_EQ(u().get_window_text(frame), "Log (min)");
    EXPECT_EQ(direct("C 31"), "");
    EXPECT_FALSE(LookupWindowRef(frame).IsValid()) << "out of the map with its frame";
}

// ---- window #1 on the headless back end -----------------------------------------------

// Window #1's display for tests: the headless back end.
class HeadlessDisplay final : public window_display {
  public:
    ui::Backend& backend() override { return backend_; }
    void on_display_lost(void (*)()) override {}
    std::unique_ptr<ui::Dialogs> make_dialogs() override { return nullptr; }
    // The user's answer to a dialog (0: its cancel button).
    static inline std::uint32_t answer = 0;
    std::uint32_t run_choice_dialog(const ui::ChoiceDialog& d) override { return answer ? answer : d.cancel_id; }
    bool save_screen_png(const std::string&) override { return false; }
    bool save_window_png(ui::Hwnd, const std::string&) override { return false; }
    void post_key(ui::Hwnd, std::uint32_t, std::uint32_t, int) override {}
    void post_close(ui::Hwnd, int) override {}

  private:
    ui::HeadlessBackend backend_;
};

std::unique_ptr<window_display> headless_display(bool, std::string*) { return std::make_unique<HeadlessDisplay>(); }

// Window #1 on a display the maker gives, the window model with the plain
// windows' and the terminal windows' presentations beside it.
class WindowOneFixture : public JobFixture {
  protected:
    explicit WindowOneFixture(window_display_maker make) : make_(make) {}
    void SetUp() override {
        JobFixture::SetUp();
        saved_bridge_ = gui_bridge_install(shell_bridge());
        xcall_init();
        terminal_windows_install();
        RegisterWindowPresentations();
        RegisterTerminalPresentations();
        MwStart();
        ASSERT_TRUE(window_console_open_for_test(make_));
        console_ = reinterpret_cast<term_rec*>(dev_get(1));
        saved_state_ = console_->state;
        console_->state &= ~uint32_t(kTermPlain);
    }
    void TearDown() override {
        direct("C 31");
        console_->state = saved_state_;
        window_console_end_for_test();
        terminal_windows_reset_for_test();
        terminal_windows_set_element_hooks(nullptr);
        for (int type : {etype::MTERM, etype::ZMTERM, etype::APPLICATION, etype::DISPLAY})
            SetPresentationFactory(type, nullptr);
        if (MModel::Running()) MModel::Stop();
        term_windows_install(nullptr);
        gui_bridge_install(saved_bridge_);
        JobFixture::TearDown();
    }

    window_display_maker make_;
    GuiBridge saved_bridge_{};
    term_rec* console_ = nullptr;
    uint32_t saved_state_ = 0;
};

class MwWindowOne : public WindowOneFixture {
  protected:
    MwWindowOne() : WindowOneFixture(headless_display) {}
    static MElementRef Find(const std::string& name) {
        std::size_t at = 0;
        MElementList& windows = MModel::Get().Roots().windows;
        return windows.Find(name, &at) ? windows.At(at) : MElementRef();
    }
    // What M wrote on window #1's last line that has text.
    static std::string last_line() {
        std::string screen = window_console_screen_text();
        std::string last;
        std::size_t at = 0;
        while (at < screen.size()) {
            std::size_t end = screen.find('\n', at);
            if (end == std::string::npos) end = screen.size();
            std::string line = screen.substr(at, end - at);
            line.erase(line.find_last_not_of(' ') + 1);
            if (!line.empty()) last = line;
            at = end + 1;
        }
        return last;
    }
    ui::Ui& u() { return *window_console_ui(); }
    terminal_frame* frame() {
        auto* p = static_cast<MpMTerm*>(Find("1").GetEntity()->Presentation());
        return p ? p->Frame() : nullptr;
    }
};

// Window #1 is the element "1": the first terminal's kind (a protected
// ZMTERM that no modal window disables), its title the window's, its
// geometry read from the window; M's SETs reach the window.
TEST_F(MwWindowOne, WindowOneIsTheElementOne) {
    const MElementRef one = Find("1");
    ASSERT_TRUE(one.IsValid());
    EXPECT_EQ(one.GetType(), etype::ZMTERM);
    ASSERT_NE(frame(), nullptr);
    const ui::Hwnd hwnd = frame()->hwnd();
    EXPECT_EQ(one.GetEntity()->Presentation()->GetWnd(), hwnd);
    EXPECT_EQ(LookupWindowRef(hwnd), one);
    const std::string title = u().get_window_text(hwnd);
    struct Read {
        const char* attribute;
        std::string value;
    } reads[] = {
        {"TYPE", "ZMTERM"},        {"MODAL", "ZSUPER"},       {"ZPROTECT", "1"}, {"TITLE", title},
        {"ZVTAREA", "80,25"},      {"SIZE", "80,25,CHAR"},    {"UNITS", "CHAR"}, {"MIN", "0"},
        {"ZTBVISIBLE", "0"},       {"ZSCROLLAREA", "80,525,CHAR"},
    };
    for (const Read& r : reads) EXPECT_EQ(WGet({"1", r.attribute}), r.value) << r.attribute;
    // SET: the window follows.
    EXPECT_EQ(WSet({"1", "TITLE"}, "Console"), "");
    EXPECT_EQ(u().get_window_text(hwnd), "Console");
    EXPECT_EQ(WSet({"1", "SIZE"}, "40,10"), "");
    EXPECT_EQ(frame()->view().visible_columns(), 40);
    EXPECT_EQ(frame()->view().visible_rows(), 10);
    EXPECT_EQ(WGet({"1", "SIZE"}), "40,10,CHAR");
    // KILL of the window open as device 1 is MWAPI error 51; KILL of all
    // windows passes over it (it is protected).
    WSet({"P", "TITLE"}, "p");
    EXPECT_EQ(WKill({"1"}), "error 6,33");
    EXPECT_TRUE(Find("1").IsValid());
    WKill({});
    EXPECT_TRUE(Find("1").IsValid());
    EXPECT_FALSE(Find("P").IsValid());
    EXPECT_EQ(u().get_window_text(hwnd), "Console");
    // Device 1 still writes in it.
    direct("W \"still here\"");
    EXPECT_NE(window_console_screen_text().find("still here"), std::string::npos);
}

// "Interrupt" in the close request's dialog (window #1's close box) while
// ESTART waits between callbacks ends the ESTART with <ZQUIT>, an error of
// its own: $ZE and $ECODE tell it, an error trap takes it, and an earlier
// $ZE does not stand in for it.
TEST_F(MwWindowOne, InterruptInTheCloseDialogEndsAnIdleEstartWithZquit) {
    CMApp& app = CMApp::Get();
    const auto saved = app.Hooks().end_idle_estart;
    app.Hooks().end_idle_estart = [] { return MModel::Running() && MModel::Get().Loop().OnAppClose(); };
    HeadlessDisplay::answer = kCloseInterrupt;
    const auto saved_hook = window_hook;
    MwInstall();
    direct("S X=1/0");
    ASSERT_EQ(ze().find("<DIVER>"), 0u);
    direct("S $EC=\"\"");
    // The user closes window #1 a second into the ESTART's wait (the
    // close box's request, as the frame's WM_CLOSE makes it).
    struct CloseBox : MTimer {
        CloseBox() : MTimer(1000, false, true) {}
        bool Fire(std::uint32_t) override {
            CMApp::Get().OnCloseRequest();
            return true;
        }
    };
    ASSERT_TRUE(MModel::Get().Timers().Add(new CloseBox));
    direct(R"(X "N $ET S $ET=""S R=$ZE,E=$EC,$EC="""""""""" ESTART 100 S R=""not ended""")");
    EXPECT_EQ(MModel::Get().Loop().Depth(), 0u);
    direct("W !,R");
    EXPECT_EQ(last_line().find("<ZQUIT>"), 0u) << last_line();
    direct("W !,E");
    EXPECT_NE(last_line().find("<ZQUIT>"), std::string::npos) << last_line();
    // No ESTART waits: the close request interrupts the running M code.
    EXPECT_FALSE(MModel::Get().Loop().OnAppClose());
    HeadlessDisplay::answer = 0;
    app.Hooks().end_idle_estart = saved;
    window_hook = saved_hook;
}

// A font the user picks in window #1's font box: the window keeps its
// cells, and SIZE, ZSCROLLAREA and POS read in cells of the font it now
// draws with, as M's own ZMTFONT does; back in the first font it reads
// as before.
TEST_F(MwWindowOne, SizeReadsInCellsOfTheFontTheUserPicked) {
    terminal_frame& f = *frame();
    const terminal_font_list& list = shared_terminal_fonts(u().backend());
    ASSERT_GE(list.entries.size(), 2u);
    const std::string first_font = WGet({"1", "ZMTFONT"});
    const std::string first_pos = WGet({"1", "POS"});
    auto pick = [&](std::size_t entry) {
        ui::ComboPeer& box = f.font_box();
        for (int k = 0; k < box.count(); ++k)
            if (box.item_data(k) == entry) box.set_current(k);
        u().send_message(f.hwnd(), ui::WM_COMMAND, ui::WParam(ID_MTERM_FONTSIZE | (ui::CBN_SELCHANGE << 16)),
                         ui::LParam(box.hwnd()));
    };
    std::size_t largest = 0, back = list.entries.size();
    for (std::size_t i = 0; i < list.entries.size(); ++i) {
        if (list.entries[i].width > list.entries[largest].width) largest = i;
        if (format_font_cell(FontCell{std::uint8_t(list.entries[i].width), std::uint8_t(list.entries[i].height),
                                      list.entries[i].truetype ? 'T' : 'R'}) == first_font)
            back = i;
    }
    const terminal_font& big = list.entries[largest];
    ASSERT_FALSE(big.spec == f.view().font());
    pick(largest);
    ASSERT_TRUE(big.spec == f.view().font());
    EXPECT_EQ(WGet({"1", "ZMTFONT"}), format_font_cell(FontCell{std::uint8_t(big.width), std::uint8_t(big.height),
                                                                 big.truetype ? 'T' : 'R'}));
    EXPECT_EQ(WGet({"1", "SIZE"}), "80,25,CHAR");
    EXPECT_EQ(WGet({"1", "ZSCROLLAREA"}), "80,525,CHAR");
    EXPECT_EQ(WSet({"1", "UNITS"}, "PIXEL"), "");
    EXPECT_EQ(WGet({"1", "SIZE"}), std::to_string(80 * big.width) + "," + std::to_string(25 * big.height) + ",PIXEL");
    EXPECT_EQ(WSet({"1", "UNITS"}, "CHAR"), "");
    // M's SIZE counts in the new cells too.
    EXPECT_EQ(WSet({"1", "SIZE"}, "40,10"), "");
    EXPECT_EQ(f.view().visible_columns(), 40);
    EXPECT_EQ(f.view().visible_rows(), 10);
    EXPECT_EQ(WGet({"1", "SIZE"}), "40,10,CHAR");
    EXPECT_EQ(WSet({"1", "SIZE"}, "80,25"), "");
    ASSERT_LT(back, list.entries.size());
    pick(back);
    EXPECT_EQ(WGet({"1", "ZMTFONT"}), first_font);
    EXPECT_EQ(WGet({"1", "SIZE"}), "80,25,CHAR");
    EXPECT_EQ(WGet({"1", "POS"}), first_pos);
    EXPECT_FALSE(f.bar_visible(f.vertical_bar()));
    EXPECT_FALSE(f.bar_visible(f.horizontal_bar()));
}

// ZVTAREA set from M resizes window #1's screen: what device 1 writes and
// what the video functions reach follow at once.
TEST_F(MwWindowOne, ZvtareaResizesTheScreenDeviceOneWritesOn) {
    direct("W \"before\"");
    const term_core& core = frame()->view().core();
    // A window shown smaller than its screen keeps the screen when only
    // the buffer changes.
    EXPECT_EQ(WSet({"1", "SIZE"}, "40,10"), "");
    EXPECT_EQ(WSet({"1", "ZSCROLLAREA"}, "90,300"), "");
    EXPECT_EQ(core.screen_columns, 80);
    EXPECT_EQ(core.screen_rows, 25);
    EXPECT_EQ(core.buffer_columns, 90);
    EXPECT_EQ(core.buffer_rows, 300);
    EXPECT_EQ(WSet({"1", "ZVTAREA"}, "100,30"), "");
    EXPECT_EQ(core.screen_columns, 100);
    EXPECT_EQ(core.screen_rows, 30);
    EXPECT_NE(window_console_screen_text().find("before"), std::string::npos) << "the text stays";
    direct("S B=$J(\"\",2) W !,$&ZVK.READVIDEO(.B,0,99,29,1,1,0),$&ZVK.READVIDEO(.B,0,100,29,1,1,0)");
    EXPECT_EQ(last_line(), "01");
    EXPECT_EQ(WSet({"1", "ZVTAREA"}, "40,5"), "");
    EXPECT_EQ(core.screen_columns, 40);
    EXPECT_EQ(core.screen_rows, 5);
    EXPECT_TRUE(core.check_invariants());
    // As wide as the screen is read, one column more is refused (the
    // buffer is wider).
    direct("S B=$J(\"\",41) W !,$&ZVK.READVIDEO(.B,0,0,4,40,1,0),$&ZVK.READVIDEO(.B,0,0,4,41,1,0)");
    EXPECT_EQ(last_line(), "01");
    EXPECT_EQ(WGet({"1", "ZVTAREA"}), "40,5");
    // ZSCROLLAREA gives the buffer more columns and history.
    EXPECT_EQ(WSet({"1", "ZSCROLLAREA"}, "60,100"), "");
    EXPECT_EQ(core.buffer_columns, 60);
    EXPECT_EQ(core.buffer_rows, 100);
    EXPECT_EQ(WGet({"1", "ZSCROLLAREA"}), "60,100,CHAR");
}

// A timed READ of a terminal window on the display ends by the window's
// read timer, on the window layer's clock: on the headless display a READ
// of 100 seconds ends after 100 seconds of its clock (at once), with
// $TEST 0; a key typed before a timed READ is read at once.
TEST_F(MwWindowOne, ATimedReadEndsByTheWindowsTimer) {
    ASSERT_EQ(direct("O 31"), "");
    terminal_window* w = terminal_windows_find("31");
    ASSERT_NE(w, nullptr);
    const std::uint32_t start = u().tick_count();
    direct("U 31 R X:100 S T=$T U 0");
    const std::uint32_t spent = u().tick_count() - start;
    EXPECT_GE(spent, 100000u);
    EXPECT_LT(spent, 101000u) << "the window's clock, not the host's";
    direct("W !,T,\"/\",$L(X)");
    EXPECT_EQ(last_line(), "0/0");
    EXPECT_FALSE(w->read_timer_running());
    // Keys reach the window its device USEd last.
    direct("U 31");
    w->core().type_char('k');
    w->core().type_char('\r');
    direct("U 31 R Y:100 S T=$T U 0 W !,T,\"/\",Y");
    EXPECT_EQ(last_line(), "1/k");
    EXPECT_FALSE(w->read_timer_running());
}

// A timed READ of window #1 (device 1) is counted by the window's read
// timer on the window layer's clock, with the window's events running
// while it waits: on the headless display a READ of 100 seconds with
// nothing typed ends after 100 seconds of that clock (at once), $TEST 0;
// keys typed while it waits are read, a line ends it when typed with
// $TEST 1, and without the line's end it still ends when its 100 seconds
// are up, counted from the READ's start.
TEST_F(MwWindowOne, ATimedReadOfWindowOneEndsByTheWindowsTimer) {
    ASSERT_NE(frame(), nullptr);
    terminal_window& w = frame()->view();
    struct Case {
        const char* name;
        const char* typed;  // at 30 seconds of the READ; null: nothing
        const char* shown;
        std::uint32_t ends_at;
    };
    const Case cases[] = {
        {"nothing typed", nullptr, "0/", 100000},
        {"a line typed", "ok\r", "1/ok", 30000},
        {"keys without the line's end", "ab", "0/ab", 100000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string typed = c.typed ? c.typed : "";
        std::uintptr_t typist = 0;
        if (c.typed != nullptr)
            typist = u().set_timer(ui::kNoWindow, 0, 30000,
                                   [&](ui::Hwnd, std::uint32_t, std::uintptr_t id, std::uint32_t) {
                                       u().kill_timer(ui::kNoWindow, id);
                                       for (char k : typed) w.core().type_char(static_cast<unsigned char>(k));
                                   });
        const std::uint32_t start = u().tick_count();
        direct("R X:100 S T=$T");
        const std::uint32_t spent = u().tick_count() - start;
        EXPECT_GE(spent, c.ends_at);
        EXPECT_LT(spent, c.ends_at + 1000) << "the window's clock, not the host's";
        direct("W !,T,\"/\",X");
        EXPECT_EQ(last_line(), c.shown);
        EXPECT_FALSE(w.read_timer_running());
        if (typist != 0) u().kill_timer(ui::kNoWindow, typist);
    }
}

// A window model started again shows window #1 as its element "1" again,
// on the same frame, and M's SETs reach it.
TEST_F(MwWindowOne, AModelStartedAgainTakesWindowOneAgain) {
    ASSERT_NE(frame(), nullptr);
    const ui::Hwnd hwnd = frame()->hwnd();
    MModel::Stop();
    MwStart();
    const MElementRef one = Find("1");
    ASSERT_TRUE(one.IsValid()) << "window #1 is an element again";
    EXPECT_EQ(one.GetType(), etype::ZMTERM);
    ASSERT_NE(frame(), nullptr);
    EXPECT_EQ(frame()->hwnd(), hwnd);
    EXPECT_EQ(LookupWindowRef(hwnd), one);
    EXPECT_EQ(WSet({"1", "TITLE"}, "Again"), "");
    EXPECT_EQ(u().get_window_text(hwnd), "Again");
    direct("W \"after the restart\"");
    EXPECT_NE(window_console_screen_text().find("after the restart"), std::string::npos);
}

// A modal terminal window disables no window #1: it is ZSUPER.
TEST_F(MwWindowOne, AModalTerminalWindowLeavesWindowOneEnabled) {
    WSet({"32", "TYPE"}, "MTERM");
    direct("O 32 U 32 W \"y\" U 0");
    terminal_window* w = terminal_windows_find("32");
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(u().is_window_enabled(frame()->hwnd()));
    direct("C 32");
    WKill({"32"});
}

// Window #1 with the program's waits on its display: the windows M makes
// on the same window layer, the callbacks run as M code, and each wait
// doing first what the program's waits do (a window shown takes the
// activation, window #1 takes input or not).
class MwWindowOneHeld : public MwWindowOne {
  protected:
    void SetUp() override {
        MwWindowOne::SetUp();
        // ^$WINDOW from M code: the job runs on a scratch volume.
        levels_init();
        char tmpl[] = "/tmp/zvkwinoneXXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
        zvk::testing::make_and_mount(dir_ + "/g.zvk", 2048);
        std::memset(nakeds_, 0, sizeof nakeds_);
        std::memset(ssvn_, 0, sizeof ssvn_);
        job_.ucivol = 1;
        job_.nakeds = reinterpret_cast<naked_ind*>(nakeds_);
        job_.curnaked = job_.nakeds;
        job_.rtnnaked = reinterpret_cast<naked_ind*>(rtnnaked_);
        job_.updpath[0] = job_.updpath[1] = job_.updpath[2] = updpath_;
        job_.ssvn = ssvn_;
        gvn_init();
        MModel::Stop();
        MwStart(window_console_ui());
        saved_hook_ = window_hook;
        MwInstall();
        // A callback runs as a line of M code at the depth it is called
        // from (the program's system routine XECUTEs it).
        MModel::Get().Loop().SetExec([](std::string_view callback, const std::string_view*) {
            StapMark mark;
            run_line(stap_push_bytes(callback.data(), callback.size()), callback.size());
            return true;
        });
        CMApp::Get().AddIdleWork(ActivateShownWindow);
        CMApp::Get().AddIdleWork(MpMTerm::SettleWindowOne);
    }
    void TearDown() override {
        CMApp::Get().ClearHandlersForTest();
        window_hook = saved_hook_;
        MModel::Stop();
        lvn_kill_all(&job_);
        db_close_all();
        opt_reset();
        const std::string cmd = "rm -rf '" + dir_ + "'";
        if (!dir_.empty() && std::system(cmd.c_str()) != 0) ADD_FAILURE() << cmd;
        MwWindowOne::TearDown();
    }
    ui::Hwnd TopOf(const std::string& name) {
        const MElementRef ref = Find(name);
        return ref.IsValid() ? u().get_top_level(ref.GetEntity()->Presentation()->GetWnd()) : ui::kNoWindow;
    }
    // What the user does while a line runs, one step a second of the
    // window layer's clock, and what it saw.  Steps the line did not wait
    // for are dropped after it.
    struct Step : MTimer {
        Step(std::uint32_t at, std::function<void()> act) : MTimer(at, false, false), act(std::move(act)) {}
        bool Fire(std::uint32_t) override {
            act();
            return true;
        }
        std::function<void()> act;
    };
    std::string Run(const std::string& line, const std::string& steps) {
        std::string seen;
        std::vector<std::unique_ptr<Step>> timers;
        std::uint32_t at = 0;
        for (char step : steps) {
            at += 1000;
            std::function<void()> act = [] {};
            switch (step) {
            case '.': break;
            // Whether window #1 takes input ("E") or not ("-").
            case 'E':
                act = [this, &seen] { seen += u().is_window_enabled(frame()->hwnd()) ? 'E' : '-'; };
                break;
            // Which window is active: window #1 ("1"), the dialog ("D").
            case 'A':
                act = [this, &seen] {
                    const ui::Hwnd active = u().get_active_window();
                    seen += active == frame()->hwnd() ? '1' : active == TopOf("D") ? 'D' : '?';
                };
                break;
            // A callback's KILL of the dialog.
            case 'K': act = [] { WKill({"D"}); }; break;
            // A click on window #1's screen, and a line typed.
            case 'C':
                act = [this] {
                    auto& input = static_cast<ui::HeadlessBackend&>(u().backend());
                    input.click(ui::MK_LBUTTON,
                                u().client_to_screen(frame()->view().hwnd(), ui::Point{20, 20}));
                    for (char k : std::string("W 22")) input.key_press(std::uint32_t(k), std::uint32_t(k));
                    input.key_press(ui::VK_RETURN, '\r');
                };
                break;
            default: ADD_FAILURE() << "no such step " << step;
            }
            timers.push_back(std::make_unique<Step>(at, std::move(act)));
            EXPECT_TRUE(MModel::Get().Timers().Add(timers.back().get()));
        }
        direct(line);
        for (const auto& t : timers)
            if (MModel::Get().Timers().Listed(t.get())) MModel::Get().Timers().Remove(t.get());
        return seen;
    }

    window_services saved_hook_{};
    std::string dir_;
    alignas(8) char nakeds_[1080];
    alignas(8) char rtnnaked_[360];
    alignas(8) char updpath_[600];
    alignas(8) uint8_t ssvn_[314];
};

// Window #1 takes no input while ESTART waits under an APPLICATION-modal
// window: it can take no line then (its lines would wait unseen for the
// ESTART's end).  At the prompt and in a READ of it, and once ESTART has
// ended or the modal window gone, it takes input as before; a click on it
// leaves the dialog active and what is typed reaches nothing.
TEST_F(MwWindowOneHeld, WindowOneTakesNoInputWhileEstartWaitsUnderAModalWindow) {
    const std::string dialog =
        R"(S ^$W("D","MODAL")="APPLICATION",^$W("D","TITLE")="Dialog",^$W("D","POS")="300,300",)"
        R"(^$W("D","SIZE")="200,80",^$W("D","VISIBLE")=1)";
    const std::string plain =
        R"(S ^$W("P","TITLE")="P",^$W("P","POS")="20,500",^$W("P","SIZE")="100,50",^$W("P","EVENT","CLICK")="X ACT")";
    // ACT as the callback of P's CLICK, which the line's ETRIGGER queues.
    const auto in_callback = [](const std::string& act, const std::string& rest) {
        std::string quoted;
        for (char c : act) quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
        return "S ACT=\"" + quoted + "\" ETRIGGER ^$W(\"P\",\"EVENT\",\"CLICK\") " + rest;
    };
    struct Case {
        const char* name;
        bool modal;       // the dialog shows before the line
        bool one_active;  // window #1 has the activation before the line
        std::string line;
        const char* steps;
        const char* seen;
        const char* last;  // window #1's last line after it (null: not looked at)
    };
    const Case cases[] = {
        {"a modal window, ESTART waits", true, false, "ESTART 3", "EA", "-D", nullptr},
        {"the same at the prompt's READ", true, false, "R X:3", "EA", "ED", nullptr},
        {"no modal window, ESTART waits", false, false, "ESTART 2", "E", "E", nullptr},
        {"a READ after the ESTART", true, false, "ESTART 2 R X:3", "E.E", "-E", nullptr},
        {"ESTART typed in window #1", true, true, "ESTART 3", "AE", "D-", nullptr},
        {"clicked and typed into", true, false, R"(ESTART 4 R X:1 W !,$T,"/",X)", "CAE", "D-", "0/"},
        {"the modal window killed in ESTART", false, false, in_callback(dialog, "ESTART 4"), "EKE", "-E",
         nullptr},
        {"a nested ESTART in it", false, false, in_callback(dialog + " ESTART 2", "ESTART 6"), "E.EKE", "--E",
         nullptr},
        {"a callback's READ of window #1", true, false, in_callback("R Y:2", "ESTART 4"), "E.E", "E-",
         nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        direct(plain);
        if (c.modal) direct(dialog + " R X:1");
        if (c.one_active) u().set_active_window(frame()->hwnd());
        EXPECT_EQ(Run(c.line, c.steps), c.seen);
        if (c.last != nullptr) EXPECT_EQ(last_line(), c.last);
        // Back at the prompt window #1 takes input, with or without the
        // dialog.
        direct("R X:1");
        EXPECT_TRUE(u().is_window_enabled(frame()->hwnd()));
        WKill({"D"});
        WKill({"P"});
    }
}

// Window #1 beside a plain window and an MDI frame whose windows and TEXTs
// have FOCUS and UNFOCUS events; what each callback's text says is logged
// as it runs.
class MwWindowOneFocus : public MwWindowOne {
  protected:
    void SetUp() override {
        MwWindowOne::SetUp();
        RegisterMdiPresentations();
        // The windows on window #1's display, as the program has them.
        MModel::Stop();
        MwStart(window_console_ui());
        MModel::Get().Loop().SetExec([this](std::string_view callback, const std::string_view*) {
            log_ += callback;
            return true;
        });
        saved_hook_ = window_hook;
        MwInstall();
        // One command: the windows apply together at its end.
        static const int command = 0;
        MwHold(&command);
        for (const auto& [w, pos] : {std::pair{"P", "20,20"}, {"O", "20,200"}}) {
            WSet({w, "TITLE"}, w);
            WSet({w, "POS"}, pos);
            WSet({w, "SIZE"}, "200,100");
        }
        WSet({"F", "TYPE"}, "ZMDI");
        WSet({"F", "POS"}, "300,20");
        WSet({"F", "SIZE"}, "400,300");
        WSet({"K", "TYPE"}, "ZMDICHILD");
        WSet({"K", "PARENT"}, "F");
        WSet({"K", "SIZE"}, "250,120");
        for (const std::string w : {"P", "K"}) {
            WSet({w, "G", "T", "TYPE"}, "TEXT");
            WSet({w, "G", "T", "POS"}, "10,10");
            WSet({w, "NEXTG"}, "T");
            for (const std::string e : {"FOCUS", "UNFOCUS"}) {
                WSet({w, "EVENT", e}, w + "-" + e.substr(0, 1) + " ");
                WSet({w, "G", "T", "EVENT", e}, w + ".T-" + e.substr(0, 1) + " ");
            }
        }
        MwHold(nullptr);
        MwCommandEnd(&command, false);
    }
    void TearDown() override {
        window_hook = saved_hook_;
        // The model goes before window #1's display does.
        MModel::Stop();
        SetPresentationFactory(etype::ZMDI, nullptr);
        SetPresentationFactory(etype::ZMDICHILD, nullptr);
        MwWindowOne::TearDown();
    }
    // The top-level window that shows an element.
    ui::Hwnd TopOf(const std::string& name) {
        const MElementRef ref = Find(name);
        return ref.IsValid() ? u().get_top_level(ref.GetEntity()->Presentation()->GetWnd()) : ui::kNoWindow;
    }
    // What the callbacks logged in an ESTART at whose wait the desktop
    // activated a top-level window.
    std::string Activating(ui::Hwnd top) {
        struct Step : MTimer {
            Step(ui::Ui& u, ui::Hwnd top) : MTimer(100, false, true), u(u), top(top) {}
            bool Fire(std::uint32_t) override {
                u.set_active_window(top);
                return true;
            }
            ui::Ui& u;
            ui::Hwnd top;
        };
        log_.clear();
        EXPECT_TRUE(MModel::Get().Timers().Add(new Step(u(), top)));
        direct("ESTART 1");
        return log_;
    }

    window_services saved_hook_{};
    std::string log_;
};

// The keyboard going to window #1 leaves the window that had it as going
// to another window does: its UNFOCUS, whether it is a plain window or an
// MDI frame's active child, and back, its FOCUS (and what follows it).
// Window #1 has the keyboard once the callback has run.
TEST_F(MwWindowOneFocus, GoingToWindowOneLeavesTheWindowAsGoingToAnotherDoes) {
    struct Case {
        std::string owner;  // the window the keyboard is in
        std::string shown;  // the element of its top-level window
    } cases[] = {{"P", "P"}, {"K", "F"}};
    for (const Case& c : cases) {
        std::map<std::string, std::pair<std::string, std::string>> seen;
        for (const std::string to : {"O", "1"}) {
            SCOPED_TRACE(c.owner + " left for " + to);
            Activating(TopOf(c.shown));
            const std::string left = Activating(TopOf(to));
            if (to == "1") EXPECT_EQ(u().get_focus(), frame()->view().hwnd());
            const std::string back = Activating(TopOf(c.shown));
            EXPECT_EQ(left, c.owner + "-U ");
            EXPECT_EQ(back.substr(0, 4), c.owner + "-F ");
            if (c.owner != c.shown) EXPECT_EQ(WGet({c.shown, "ZMDIACTIVE"}), c.owner);
            seen[to] = {left, back};
        }
        EXPECT_EQ(seen["1"], seen["O"]) << c.owner;
    }
}

// An ESTART that ends before the callback of the window left has run (its
// time was up as the user went to window #1) leaves the keyboard in window
// #1: the prompt that follows hears what is typed.  The callback runs at
// the next ESTART.
TEST_F(MwWindowOneFocus, AnEstartEndingBeforeTheUnfocusLeavesWindowOneTheKeyboard) {
    struct LeaveAndEnd : MTimer {
        LeaveAndEnd(ui::Ui& u, ui::Hwnd top) : MTimer(100, false, true), u(u), top(top) {}
        bool Fire(std::uint32_t) override {
            u.set_active_window(top);
            MEventLoop& loop = MModel::Get().Loop();
            loop.EndLevel(loop.Depth() - 1);
            return true;
        }
        ui::Ui& u;
        ui::Hwnd top;
    };
    Activating(TopOf("P"));
    log_.clear();
    ASSERT_TRUE(MModel::Get().Timers().Add(new LeaveAndEnd(u(), frame()->hwnd())));
    direct("ESTART 1");
    EXPECT_EQ(log_, "");
    EXPECT_EQ(u().get_focus(), frame()->view().hwnd());
    EXPECT_EQ(Activating(frame()->hwnd()), "P-U ");
    EXPECT_EQ(u().get_focus(), frame()->view().hwnd());
}

// ---- beside window #1 on the toolkit -----------------------------------------------

class MwTerminalOnDisplay : public WindowOneFixture {
  protected:
    MwTerminalOnDisplay() : WindowOneFixture(make_toolkit_display) {}
    void SetUp() override {
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        WindowOneFixture::SetUp();
    }
    ui::QtBackend& qt() { return dynamic_cast<ui::QtBackend&>(window_console_ui()->backend()); }
};

TEST_F(MwTerminalOnDisplay, MsWindowTakesKeysAndOutlivesTheUsersClose) {
    const std::string name = "31";
    MElementRef ref;
    std::size_t at = 0;
    MElementList& windows = MModel::Get().Roots().windows;
    ASSERT_FALSE(windows.Find(name, &at));
    ASSERT_EQ(CreateEntity(&ref, etype::ZMTERM, MModel::Get().DisplayRef(), &name), 0);
    ASSERT_TRUE(windows.InsertAt(at, ref));
    MAttrTbl& t = ref.GetEntity()->Table();
    t.Store(kw::TITLE, "Log");
    t.Store(kw::ZTBVISIBLE, "1");
    ASSERT_TRUE(ref.GetEntity()->ApplyChanges());

    direct("O 31");
    terminal_window* w = terminal_windows_find("31");
    ASSERT_NE(w, nullptr);
    ui::Ui& u = *window_console_ui();
    const ui::Hwnd frame = u.get_top_level(w->hwnd());
    EXPECT_EQ(u.get_window_text(frame), "Log") << "shown on window #1's display";
    EXPECT_EQ(ref.GetEntity()->Presentation()->GetWnd(), frame);
    for (char c : std::string("in 31\r")) {
        const unsigned vk = c == '\r' ? ui::VK_RETURN : unsigned(c >= 'a' && c <= 'z' ? c - 32 : c);
        qt().post_key(w->hwnd(), vk, static_cast<unsigned char>(c), 30);
    }
    direct("U 31 R X U 0 S OK=(X=\"in 31\")");
    EXPECT_EQ(direct("W OK"), "");
    EXPECT_EQ(w->core().line_text(0).substr(0, 5), "in 31");
    // The user closes the frame while a READ waits: the READ ends, M's
    // window stays without a frame and unbound.
    qt().post_close(w->hwnd(), 30);
    direct("U 31 R X");
    EXPECT_EQ(ze().substr(0, 7), "<DSCON>") << ze();
    EXPECT_EQ(terminal_windows_find("31"), nullptr);
    ASSERT_TRUE(ref.IsValid());
    EXPECT_EQ(MeMTermBase::FromRef(ref)->State(), 0);
    EXPECT_EQ(ref.GetEntity()->Presentation()->GetWnd(), 0u);
}

}  // namespace
}  // namespace zvk::test
