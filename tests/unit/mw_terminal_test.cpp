// Terminal windows of devices 31-37 as elements of the window model, on
// the headless window layer: the element goes with the window when the
// user closes a window its device made, stays when M code made it, and a
// model that ends while a device has its window open leaves the device a
// window that is gone, never one that was freed.  On the toolkit's
// display-free platform the window M made shows on window #1's display.
#include <gtest/gtest.h>

#include <cstdlib>

#include <string>

#include "automation/xcall.h"
#include "devices/driver.h"
#include "devices/io.h"
#include "job_fixture.h"
#include "mwapi/model/keywords.h"
#include "mwapi/model/model.h"
#include "mwapi/model/terminal_element.h"
#include "mwapi/windows/terminal_presentation.h"
#include "mwapi/windows/ui_layer.h"
#include "platform/gui_bridge.h"
#include "platform/ui/messages.h"
#include "platform/ui/qt/qt_backend.h"
#include "programs/zvkgui/toolkit_display.h"
#include "shell/bridge.h"
#include "shell/terminal_windows.h"
#include "shell/window_console.h"
#include "shell/termwin/terminal_window.h"

namespace zvk::test {
namespace {

using namespace zvk::mw;

class MwTerminal : public JobFixture {
  protected:
    void SetUp() override {
        JobFixture::SetUp();
        xcall_init();
        terminal_windows_install();
        RegisterTerminalPresentations();
        MwStart();
    }
    void TearDown() override {
        direct("C 31,32");
        terminal_windows_reset_for_test();
        terminal_windows_set_element_hooks(nullptr);
        SetPresentationFactory(etype::MTERM, nullptr);
        SetPresentationFactory(etype::ZMTERM, nullptr);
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

// ---- beside window #1 on the toolkit -----------------------------------------------

class MwTerminalOnDisplay : public JobFixture {
  protected:
    void SetUp() override {
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        JobFixture::SetUp();
        saved_bridge_ = gui_bridge_install(shell_bridge());
        xcall_init();
        terminal_windows_install();
        RegisterTerminalPresentations();
        MwStart();
        ASSERT_TRUE(window_console_open_for_test(make_toolkit_display));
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
        SetPresentationFactory(etype::MTERM, nullptr);
        SetPresentationFactory(etype::ZMTERM, nullptr);
        if (MModel::Running()) MModel::Stop();
        term_windows_install(nullptr);
        gui_bridge_install(saved_bridge_);
        JobFixture::TearDown();
    }
    ui::QtBackend& qt() { return dynamic_cast<ui::QtBackend&>(window_console_ui()->backend()); }

    GuiBridge saved_bridge_{};
    term_rec* console_ = nullptr;
    uint32_t saved_state_ = 0;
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
