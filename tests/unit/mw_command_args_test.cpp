// The arguments of one M command change the window variables together:
// M lines run through the engine into the window model on the headless
// window layer, and what the arguments of a SET, KILL or MERGE change is
// applied when the command ends.  So MODAL, RESIZE, PARENT and TIED set by
// a later argument of the SET that made a window, and the POS a gadget
// needs at its first apply, reach the window layer; separate commands
// still behave as before (those attributes count only before the first
// apply); an argument in error stops the command, what the arguments
// before it changed applied as line by line; a command of an extrinsic
// function inside an argument ends on its own.
#include <gtest/gtest.h>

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
#include "platform/ui/ui.h"
#include "platform/ui_alert.h"
#include "volume_fixture.h"

namespace zvk::mw {
namespace {

class MwCommandArgs : public zvk::test::RoutineJobFixture {
  protected:
    void SetUp() override {
        RoutineJobFixture::SetUp();
        levels_init();
        // Structured variables are references of globals: the job runs on
        // a scratch volume of its own, as the global tests' jobs do.
        char tmpl[] = "/tmp/zvkmwargsXXXXXX";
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
    bool Resizable(const std::string& window) { return (ui_.get_style(Hwnd(window)) & ui::WS_THICKFRAME) != 0; }

    ui::HeadlessBackend backend_;
    ui::Ui ui_{backend_};
    window_services saved_hook_{};
    std::string dir_;
    alignas(8) char nakeds_[1080];
    alignas(8) char rtnnaked_[360];
    alignas(8) char updpath_[600];
    alignas(8) uint8_t ssvn_[314];
};

// MODAL set after the TITLE that made the window: the window layer
// disables the other windows; set by a command of its own, after the
// window was made, it counts for nothing.
TEST_F(MwCommandArgs, ModalFromALaterArgumentDisablesTheOtherWindows) {
    Run("S ^$WINDOW(\"MAIN\",\"TITLE\")=\"main\"");
    Run("S ^$WINDOW(\"LATE\",\"TITLE\")=\"late\" S ^$WINDOW(\"LATE\",\"MODAL\")=\"APPLICATION\"");
    EXPECT_EQ(Error(), "");
    EXPECT_EQ(Get({"LATE", "MODAL"}), "<undef>");
    EXPECT_TRUE(ui_.is_window_enabled(Hwnd("MAIN")));
    EXPECT_EQ(Run("S ^$WINDOW(\"DLG\",\"TITLE\")=\"dialog\",^$WINDOW(\"DLG\",\"MODAL\")=\"APPLICATION\" "
                  "W $G(^$WINDOW(\"DLG\",\"MODAL\"))"),
              "APPLICATION");
    EXPECT_EQ(Error(), "");
    EXPECT_EQ(MpAppWin::AppModalCount(), 1);
    EXPECT_FALSE(ui_.is_window_enabled(Hwnd("MAIN")));
    EXPECT_FALSE(ui_.is_window_enabled(Hwnd("LATE")));
    EXPECT_TRUE(ui_.is_window_enabled(Hwnd("DLG")));
}

// RESIZE, PARENT and TIED from later arguments, with the window's own
// POS counted from its owner's corner; the same values by commands of
// their own do not change a window already made.
TEST_F(MwCommandArgs, ResizeParentAndTiedFromLaterArgumentsReachTheWindowLayer) {
    Run("S ^$WINDOW(\"O\",\"TITLE\")=\"owner\",^$WINDOW(\"O\",\"POS\")=\"100,100\",^$WINDOW(\"O\",\"SIZE\")=\"300,200\"");
    Run("S ^$WINDOW(\"R\",\"TITLE\")=\"r\",^$WINDOW(\"R\",\"RESIZE\")=0");
    EXPECT_EQ(Error(), "");
    EXPECT_EQ(Get({"R", "RESIZE"}), "0");
    EXPECT_FALSE(Resizable("R"));
    Run("S ^$WINDOW(\"T\",\"TITLE\")=\"t\",^$WINDOW(\"T\",\"PARENT\")=\"O\",^$WINDOW(\"T\",\"TIED\")=1,"
        "^$WINDOW(\"T\",\"POS\")=\"10,20\",^$WINDOW(\"T\",\"SIZE\")=\"50,50\"");
    EXPECT_EQ(Error(), "");
    EXPECT_EQ(Get({"T", "PARENT"}), "O");
    EXPECT_EQ(Get({"T", "TIED"}), "1");
    EXPECT_EQ(ui_.get_owner(Hwnd("T")), Hwnd("O"));
    EXPECT_EQ(ui_.get_window_rect(Hwnd("T")).left, 110);
    EXPECT_EQ(ui_.get_window_rect(Hwnd("T")).top, 120);
    EXPECT_EQ(Get({"T", "POS"}), "10,20,PIXEL");

    // Line by line: each command applies the window, so these come late.
    Run("S ^$WINDOW(\"R2\",\"TITLE\")=\"r2\" S ^$WINDOW(\"R2\",\"RESIZE\")=0");
    EXPECT_EQ(Get({"R2", "RESIZE"}), "1");
    EXPECT_TRUE(Resizable("R2"));
    Run("S ^$WINDOW(\"T2\",\"TITLE\")=\"t2\" S ^$WINDOW(\"T2\",\"PARENT\")=\"O\" S ^$WINDOW(\"T2\",\"TIED\")=1");
    EXPECT_EQ(Get({"T2", "PARENT"}), "<undef>");
    EXPECT_EQ(Get({"T2", "TIED"}), "0");
    EXPECT_EQ(ui_.get_owner(Hwnd("T2")), ui::kNoWindow);
}

// A gadget made by its TYPE takes the POS it needs at its first apply
// from a later argument; alone, its first apply fails for want of POS
// (error 52) and the command stops there.
TEST_F(MwCommandArgs, AGadgetTakesItsPosAndTitleFromTheSameSet) {
    EXPECT_EQ(Run("S ^$WINDOW(\"W\",\"TITLE\")=\"w\",^$WINDOW(\"W\",\"G\",\"T\",\"TYPE\")=\"TEXT\","
                  "^$WINDOW(\"W\",\"G\",\"T\",\"POS\")=\"10,20\",^$WINDOW(\"W\",\"G\",\"T\",\"TITLE\")=\"name\" "
                  "W ^$WINDOW(\"W\",\"G\",\"T\",\"POS\")"),
              "10,20,PIXEL");
    EXPECT_EQ(Error(), "");
    ASSERT_NE(Hwnd("W", "T"), ui::kNoWindow);
    EXPECT_TRUE(ui_.is_window(Hwnd("W", "T")));
    // The gadget stands in the window's view.
    EXPECT_EQ(ui_.get_parent(Hwnd("W", "T")), ViewOf(*WindowPresentation(Element("W", ""))));
    EXPECT_TRUE(Element("W", "T").GetEntityFlag());
    EXPECT_EQ(Get({"W", "G", "T", "TITLE"}), "name");

    Run("S ^$WINDOW(\"W\",\"G\",\"U\",\"TYPE\")=\"TEXT\" S ^$WINDOW(\"W\",\"G\",\"U\",\"POS\")=\"1,1\"");
    EXPECT_EQ(Error(), "4,36");
    EXPECT_EQ(MModel::Get().Errors().Reference(), "^$WINDOW(\"W\",\"G\",\"U\",\"POS\")");
    EXPECT_EQ(Get({"W", "G", "U", "POS"}), "0,0,PIXEL");
}

// Elements of different windows in one SET: each takes every attribute
// its arguments gave it.
TEST_F(MwCommandArgs, ASetOfTwoWindowsAppliesBoth) {
    Run("S ^$WINDOW(\"A\",\"TITLE\")=\"a\",^$WINDOW(\"B\",\"TITLE\")=\"b\",^$WINDOW(\"A\",\"RESIZE\")=0,"
        "^$WINDOW(\"B\",\"PARENT\")=\"A\",^$WINDOW(\"B\",\"G\",\"C\",\"TYPE\")=\"CHECK\",^$WINDOW(\"B\",\"G\",\"C\",\"POS\")=\"1,2\"");
    EXPECT_EQ(Error(), "");
    EXPECT_FALSE(Resizable("A"));
    EXPECT_TRUE(Resizable("B"));
    EXPECT_EQ(ui_.get_owner(Hwnd("B")), Hwnd("A"));
    EXPECT_NE(Hwnd("B", "C"), ui::kNoWindow);
    EXPECT_EQ(ui_.get_window_text(Hwnd("A")), "a");
    EXPECT_EQ(ui_.get_window_text(Hwnd("B")), "b");
}

// A refused value stops the command at its argument: what the arguments
// before it changed is applied, the later ones do not run, and the error
// names the refused attribute.  A window the failing argument made is
// deleted again.
TEST_F(MwCommandArgs, AnArgumentInErrorStopsTheCommandAsLineByLine) {
    Run("S ^$WINDOW(\"E\",\"TITLE\")=\"e\",^$WINDOW(\"E\",\"MODAL\")=\"NOSUCH\",^$WINDOW(\"E\",\"RESIZE\")=0,X=1");
    EXPECT_EQ(Error(), "5,34");
    EXPECT_EQ(MModel::Get().Errors().Reference(), "^$WINDOW(\"E\",\"MODAL\")");
    ASSERT_NE(Hwnd("E"), ui::kNoWindow);
    EXPECT_EQ(ui_.get_window_text(Hwnd("E")), "e");
    EXPECT_TRUE(Resizable("E"));
    EXPECT_EQ(Get({"E", "MODAL"}), "<undef>");
    EXPECT_EQ(Run("W $D(X)"), "0");

    Run("S ^$WINDOW(\"F\",\"POS\")=\"x,y\",^$WINDOW(\"F\",\"TITLE\")=\"f\"");
    EXPECT_EQ(Error(), "5,34");
    EXPECT_FALSE(Element("F").IsValid());

    // An M error in a later argument's value: the earlier ones applied.
    Run("S ^$WINDOW(\"G\",\"TITLE\")=\"g\",^$WINDOW(\"G\",\"RESIZE\")=1/0");
    EXPECT_EQ(Error(), "5,2");
    ASSERT_NE(Hwnd("G"), ui::kNoWindow);
    EXPECT_EQ(ui_.get_window_text(Hwnd("G")), "g");

    // An error found when the command applies (PARENT naming no window)
    // is raised at its end; the window is deleted.
    Run("S ^$WINDOW(\"C\",\"TITLE\")=\"c\",^$WINDOW(\"C\",\"PARENT\")=\"NOSUCH\"");
    EXPECT_EQ(Error(), "4,35");
    EXPECT_EQ(MModel::Get().Errors().Reference(), "^$WINDOW(\"C\",\"PARENT\")");
    EXPECT_FALSE(Element("C").IsValid());
}

// KILL and MERGE of several arguments, and SET and KILL on one line.
TEST_F(MwCommandArgs, KillAndMergeArgumentsApplyAtTheirCommandsEnd) {
    Run("S ^$WINDOW(\"K\",\"TITLE\")=\"k\",^$WINDOW(\"K\",\"ACTIVE\")=0,^$WINDOW(\"K\",\"VISIBLE\")=0");
    EXPECT_FALSE(ui_.is_window_enabled(Hwnd("K")));
    EXPECT_FALSE(ui_.is_window_visible(Hwnd("K")));
    Run("K ^$WINDOW(\"K\",\"ACTIVE\"),^$WINDOW(\"K\",\"VISIBLE\")");
    EXPECT_EQ(Error(), "");
    EXPECT_TRUE(ui_.is_window_enabled(Hwnd("K")));
    EXPECT_TRUE(ui_.is_window_visible(Hwnd("K")));
    Run("S ^$WINDOW(\"K\",\"ACTIVE\")=0 K ^$WINDOW(\"K\",\"ACTIVE\")");
    EXPECT_TRUE(ui_.is_window_enabled(Hwnd("K")));

    Run("K L S L(\"TITLE\")=\"m1\",M(\"RESIZE\")=0 M ^$WINDOW(\"M1\")=L,^$WINDOW(\"M1\")=M");
    EXPECT_EQ(Error(), "");
    EXPECT_EQ(ui_.get_window_text(Hwnd("M1")), "m1");
    EXPECT_FALSE(Resizable("M1"));
}

// More arguments than one repeat word holds (16), and an argument
// indirection: still one command.
TEST_F(MwCommandArgs, LongAndIndirectArgumentListsAreOneCommand) {
    std::string line = "S ^$WINDOW(\"L\",\"TITLE\")=\"l\"";
    for (int i = 0; i < 20; ++i) line += ",A=" + std::to_string(i);
    line += ",^$WINDOW(\"L\",\"RESIZE\")=0";
    Run(line);
    EXPECT_EQ(Error(), "");
    EXPECT_FALSE(Resizable("L"));
    Run("S X=\"^$WINDOW(\"\"I\"\",\"\"TITLE\"\")=\"\"i\"\",^$WINDOW(\"\"I\"\",\"\"RESIZE\"\")=0\" S @X");
    EXPECT_EQ(Error(), "");
    EXPECT_FALSE(Resizable("I"));
}

// A window SET inside an extrinsic function that an argument calls is a
// command of its own, ended there; the changes of the arguments around
// it still wait for the end of theirs.
TEST_F(MwCommandArgs, AnExtrinsicsCommandsEndOnTheirOwn) {
    insert({"F() S ^$WINDOW(\"IN\",\"TITLE\")=\"in\",^$WINDOW(\"IN\",\"RESIZE\")=0 Q $D(^$WINDOW(\"OUT\"))",
            "G() S ^$WINDOW(\"ONE\",\"TITLE\")=\"one\" Q 1"});
    Run("S ^$WINDOW(\"OUT\",\"TITLE\")=\"out\",X=$$F(),^$WINDOW(\"OUT\",\"RESIZE\")=0,Y=$$G(),^$WINDOW(\"OUT\",\"MODAL\")=\"APPLICATION\"");
    EXPECT_EQ(Error(), "");
    EXPECT_EQ(Run("W X"), "10");
    EXPECT_FALSE(Resizable("IN"));
    EXPECT_FALSE(Resizable("OUT"));
    EXPECT_EQ(Get({"OUT", "MODAL"}), "APPLICATION");
    EXPECT_FALSE(ui_.is_window_enabled(Hwnd("ONE")));
    EXPECT_FALSE(ui_.is_window_enabled(Hwnd("IN")));
}

}  // namespace
}  // namespace zvk::mw
