// A plain window's frame from its attributes, on the headless window
// layer: the title bar, sizing border, buttons and close box RESIZE,
// ICONIFY, TITLE, PARENT, MODAL and the CLOSE and HELP events ask
// for, and a user's close of a window that shows no close box refused.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "database/database.h"
#include "database/volume.h"
#include "engine/levels/levels.h"
#include "engine/vm/vm.h"
#include "job_fixture.h"
#include "mw_test_gadget.h"
#include "mwapi/model/bridge.h"
#include "mwapi/model/element.h"
#include "mwapi/model/entity.h"
#include "mwapi/model/model.h"
#include "mwapi/windows/app_window_presentation.h"
#include "mwapi/windows/ui_layer.h"
#include "platform/ui/headless/headless_backend.h"
#include "platform/ui/messages.h"
#include "platform/ui/ui.h"
#include "platform/ui_alert.h"
#include "volume_fixture.h"

namespace zvk::mw {
namespace {

class MwFrameStyles : public zvk::test::RoutineJobFixture {
  protected:
    void SetUp() override {
        RoutineJobFixture::SetUp();
        levels_init();
        // Structured variables are references of globals: the job runs on
        // a scratch volume of its own, as the global tests' jobs do.
        char tmpl[] = "/tmp/zvkmwframeXXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
        ui_set_alert_handler(&IgnoreAlert);
        sys_status = 0;
        sys_flags = 0;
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
        saved_hook_ = window_hook;
        RegisterWindowPresentations();
        test::register_test_gadgets(true);
        MwStart(&ui_);
        MwInstall();
    }
    void TearDown() override {
        window_hook = saved_hook_;
        MModel::Stop();
        test::register_test_gadgets(false);
        SetPresentationFactory(etype::APPLICATION, nullptr);
        SetPresentationFactory(etype::DISPLAY, nullptr);
        lvn_kill_all(&job_);
        db_close_all();
        ui_set_alert_handler(nullptr);
        opt_reset();
        std::string cmd = "rm -rf '" + dir_ + "'";
        if (std::system(cmd.c_str()) != 0) ADD_FAILURE() << cmd;
        RoutineJobFixture::TearDown();
    }
    static void IgnoreAlert(const char*, const char*) {}
    // Runs a direct-mode line and answers what it wrote; an error that
    // ended it is in $ZE (Error).
    std::string Run(const std::string& line) {
        job_.err->cls = 0;
        job_.err->code = 0;
        return direct(line);
    }
    // The class and code of the error the last line ended with, "" when
    // none.
    std::string Error() const {
        if (job_.err->cls == 0 && job_.err->code == 0) return "";
        return std::to_string(job_.err->cls) + "," + std::to_string(job_.err->code);
    }
    // The value of a node, "<undef>" when it has none ($DATA).
    static std::string Get(std::vector<std::string_view> subs) {
        std::string out;
        if (!(MwData(4, subs.data(), int(subs.size())) & 1)) return "<undef>";
        return MwGet(4, subs.data(), int(subs.size()), &out) ? out : "<undef>";
    }
    static MElementRef Element(const std::string& window, const std::string& gadget = "") {
        std::size_t at;
        MElementList& list = MModel::Get().Roots().windows;
        if (!list.Find(window, &at)) return {};
        MElementRef w = list.At(at);
        if (gadget.empty()) return w;
        return FindGadget(w, gadget);
    }
    // The window of the window layer that presents an element (none while
    // it has not been applied).
    static ui::Hwnd Hwnd(const std::string& window, const std::string& gadget = "") {
        MElementRef e = Element(window, gadget);
        MpWindow* p = e.IsValid() ? WindowPresentation(e) : nullptr;
        return p ? p->Hwnd() : ui::kNoWindow;
    }

    ui::HeadlessBackend backend_;
    ui::Ui ui_{backend_};
    window_services saved_hook_{};
    std::string dir_;
    alignas(8) char nakeds_[1080];
    alignas(8) char rtnnaked_[360];
    alignas(8) char updpath_[600];
    alignas(8) uint8_t ssvn_[314];
};

// The style bits a case looks at.
constexpr std::uint32_t kFrameBits = ui::WS_CAPTION | ui::WS_SYSMENU | ui::WS_THICKFRAME | ui::WS_MINIMIZEBOX |
                                     ui::WS_MAXIMIZEBOX | ui::WS_POPUP;

struct FrameCase {
    const char* what;
    // The arguments of the SET that makes window W (window P, without a
    // parent, is there before).
    const char* set;
    std::uint32_t style;  // of kFrameBits
    bool no_close;        // CS_NOCLOSE
    bool context_help;    // WS_EX_CONTEXTHELP
};

TEST_F(MwFrameStyles, TheAttributesGiveTheFramesStyles) {
    constexpr std::uint32_t kCaption = ui::WS_CAPTION, kSys = ui::WS_SYSMENU, kThick = ui::WS_THICKFRAME,
                            kMin = ui::WS_MINIMIZEBOX, kMax = ui::WS_MAXIMIZEBOX, kPopup = ui::WS_POPUP;
    const FrameCase cases[] = {
        {"defaults", R"(^$WINDOW("W","TITLE")="w")", kCaption | kSys | kThick | kMin | kMax, false, false},
        {"fixed with a title: a dialog's frame with a caption",
         R"(^$WINDOW("W","TITLE")="w",^$WINDOW("W","RESIZE")=0,^$WINDOW("W","ICONIFY")=0)", kPopup | kCaption | kSys,
         false, false},
        {"fixed without a title: no caption",
         R"(^$WINDOW("W","RESIZE")=0,^$WINDOW("W","ICONIFY")=0)", kPopup | kSys, false, false},
        {"sizable without a title or ICONIFY: no caption",
         R"(^$WINDOW("W","ICONIFY")=0,^$WINDOW("W","COLOR")="0,0,0")", kSys | kThick | kMax, false, false},
        {"ICONIFY alone gives the caption",
         R"(^$WINDOW("W","RESIZE")=0,^$WINDOW("W","ICONIFY")=1)", kCaption | kSys | kMin, false, false},
        {"a parent and no CLOSE event: no close box",
         R"(^$WINDOW("W","PARENT")="P",^$WINDOW("W","TITLE")="w",^$WINDOW("W","RESIZE")=0,^$WINDOW("W","ICONIFY")=0)",
         kPopup | kCaption, true, false},
        {"a parent, sizable with a title: system menu, still not closable",
         R"(^$WINDOW("W","PARENT")="P",^$WINDOW("W","TITLE")="w",^$WINDOW("W","ICONIFY")=0)",
         kCaption | kSys | kThick | kMax, true, false},
        {"a parent, sizable without a title: no system menu",
         R"(^$WINDOW("W","PARENT")="P",^$WINDOW("W","ICONIFY")=0)", kThick | kMax, true, false},
        {"a parent with ICONIFY: system menu, not closable",
         R"(^$WINDOW("W","PARENT")="P",^$WINDOW("W","RESIZE")=0)", kCaption | kSys | kMin, true, false},
        {"a parent and a CLOSE event: closable",
         R"(^$WINDOW("W","PARENT")="P",^$WINDOW("W","EVENT","CLOSE")="C",^$WINDOW("W","TITLE")="w",^$WINDOW("W","RESIZE")=0,^$WINDOW("W","ICONIFY")=0)",
         kPopup | kCaption | kSys, false, false},
        {"HELP without buttons: the help button",
         R"(^$WINDOW("W","EVENT","HELP")="H",^$WINDOW("W","TITLE")="w",^$WINDOW("W","RESIZE")=0,^$WINDOW("W","ICONIFY")=0)",
         kPopup | kCaption | kSys, false, true},
        {"HELP with the maximise button: none",
         R"(^$WINDOW("W","EVENT","HELP")="H",^$WINDOW("W","TITLE")="w",^$WINDOW("W","ICONIFY")=0)",
         kCaption | kSys | kThick | kMax, false, false},
        {"HELP in a window that may not be closed: none",
         R"(^$WINDOW("W","PARENT")="P",^$WINDOW("W","EVENT","HELP")="H",^$WINDOW("W","TITLE")="w",^$WINDOW("W","RESIZE")=0,^$WINDOW("W","ICONIFY")=0)",
         kPopup | kCaption, true, false},
        {"modal: neither button, and HELP's button",
         R"(^$WINDOW("W","EVENT","HELP")="H",^$WINDOW("W","TITLE")="w",^$WINDOW("W","MODAL")="APPLICATION")",
         kCaption | kSys | kThick, false, true},
        {"build mode: every box and the caption",
         R"(^$WINDOW("W","ZBLDMODE")="",^$WINDOW("W","RESIZE")=0,^$WINDOW("W","ICONIFY")=0)",
         kCaption | kSys | kThick | kMin | kMax, false, false},
    };
    for (const FrameCase& c : cases) {
        SCOPED_TRACE(c.what);
        Run(R"(S ^$WINDOW("P","TITLE")="p")");
        Run(std::string("S ") + c.set);
        ASSERT_EQ(Error(), "");
        const ui::Hwnd w = Hwnd("W");
        ASSERT_NE(w, ui::kNoWindow);
        // Every frame has a border (half of WS_CAPTION).
        EXPECT_EQ(ui_.get_style(w) & kFrameBits, c.style | ui::WS_BORDER);
        EXPECT_EQ((ui_.get_class_style(w) & ui::CS_NOCLOSE) != 0, c.no_close);
        EXPECT_EQ((ui_.get_ex_style(w) & ui::WS_EX_CONTEXTHELP) != 0, c.context_help);
        Run(R"(K ^$WINDOW("W"),^$WINDOW("P"))");
    }
}

// The user's close (the desktop's close, Alt+F4) deletes a closable window
// whose CLOSE event does not fire, and leaves one that shows no close box.
TEST_F(MwFrameStyles, AUserCloseOfAWindowWithoutACloseBoxIsRefused) {
    struct {
        const char* what;
        const char* set;
        bool stays;
    } const cases[] = {
        {"no parent", R"(^$WINDOW("W","TITLE")="w")", false},
        {"a parent, no CLOSE event", R"(^$WINDOW("W","PARENT")="P",^$WINDOW("W","TITLE")="w")", true},
        {"a parent and a CLOSE event (none fires outside ESTART)",
         R"(^$WINDOW("W","PARENT")="P",^$WINDOW("W","EVENT","CLOSE")="C",^$WINDOW("W","TITLE")="w")", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Run(R"(S ^$WINDOW("P","TITLE")="p")");
        Run(std::string("S ") + c.set);
        ASSERT_EQ(Error(), "");
        const ui::Hwnd w = Hwnd("W");
        ASSERT_NE(w, ui::kNoWindow);
        ui_.send_message(w, ui::WM_CLOSE, 0, 0);
        EXPECT_EQ(Element("W").IsValid(), c.stays);
        EXPECT_EQ(ui_.is_window(w), c.stays);
        Run(R"(K ^$WINDOW("W"),^$WINDOW("P"))");
        ASSERT_EQ(Error(), "");
    }
}

}  // namespace
}  // namespace zvk::mw
