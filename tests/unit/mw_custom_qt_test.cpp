// The CUSTOM gadget on the toolkit back end under the display-free
// platform, hosting the registered test control library's ZvkTest.Control:
// the control's own window is what the window shows where POS puts the
// gadget, at the control's natural size; it draws its face there (the tick
// box, filled while Value is true); a property set through the gadget's
// control object (what M's object value calls) changes what is drawn; and
// the toolkit's click on the control reaches it through the gadget, which
// takes the focus first: Value flips and the CEVENT callback of Click runs.
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>
#include <vector>

#include "com_test_util.h"
#include "mwapi/gadgets/custom_presentation.h"
#include "mwapi/gadgets/gadget_types.h"
#include "platform/com/activation.h"
#include "platform/com/bstr.h"
#include "platform/settings.h"
#include "tests/unit/mw_qt_fixture.h"

namespace zvk::mw {
namespace {

using namespace zvk::com;

class MwCustomQt : public ::testing::Test, protected test::MwQtFixture {
  protected:
    void SetUp() override {
        root = std::filesystem::temp_directory_path() / ("zvk_mw_custom_qt_" + std::to_string(::getpid()));
        std::filesystem::remove_all(root);
        std::filesystem::create_directories(root);
        zvk::settings_set_root(root.string());
        // The control library keeps a settings layer of its own, which
        // finds the folder by the environment.
        ::setenv("ZVK_SETTINGS", root.c_str(), 1);
        ASSERT_EQ(register_server_library(TESTCTL_MODULE, false), S_OK);
        StartBackend();
        if (HasFatalFailure()) return;
        RegisterGadgetTypes();
        StartModel();
        SetW({"Q", "POS"}, "30,40,PIXEL");
        SetW({"Q", "SIZE"}, "300,160,PIXEL");
        SetW({"Q", "UNITS"}, "PIXEL");
        SetW({"Q", "TITLE"}, "Hosted");
    }
    void TearDown() override {
        if (qt) Stop({etype::CUSTOM});
        ::unsetenv("ZVK_SETTINGS");
        zvk::settings_set_root("");
        std::filesystem::remove_all(root);
    }
    MpCustom* Custom(const char* name) { return dynamic_cast<MpCustom*>(GadgetPresentation(Gadget(name))); }
    ui::Hwnd Top() { return WindowPresentation(Window("Q"))->Hwnd(); }
    // A point of the control's window in its top-level window's client
    // area.
    ui::Point InTop(ui::Hwnd control, ui::Point p) {
        const ui::Point screen = facade->client_to_screen(control, p);
        return facade->screen_to_client(Top(), screen);
    }
    // The colour shown at a point of the control, after it has drawn.
    ui::Colour ShownAt(ui::Hwnd control, ui::Point p) {
        facade->update_window(Top());
        facade->update_window(control);
        qt->wait(0);
        ui::Colour c{};
        EXPECT_TRUE(qt->colour_shown_at(Top(), InTop(control, p), c));
        return c;
    }
    static bool Dark(ui::Colour c) { return c.r < 80 && c.g < 80 && c.b < 80; }
    static std::string Prop(MpCustom* p, const char16_t* name) {
        if (!p || !p->ControlDispatch()) return "<no control>";
        ScopedVariant r, t;
        if (failed(comtest::call(p->ControlDispatch(), name, DISPATCH_PROPERTYGET, {}, &r))) return "<failed>";
        if (failed(variant_change_type(&t, &r, 0, VT_BSTR))) return "<not text>";
        return utf16_to_utf8(bstr_view(t.bstr));
    }

    std::filesystem::path root;
};

// The tick box: 13 pixels, 2 from the left, in the middle of the height.
constexpr ui::Point kBoxInside{2 + 6, 12};
constexpr ui::Point kBoxEdge{2, 12};

TEST_F(MwCustomQt, TheControlsWindowShowsAndDrawsWherePosPutsTheGadget) {
    Make("C", "CUSTOM,ZvkTest.Control", {{{"POS"}, "20,30"}});
    MpCustom* p = Custom("C");
    ASSERT_NE(p, nullptr);
    ASSERT_NE(p->Site(), nullptr);
    EXPECT_EQ(GetW({"Q", "G", "C", "TYPE"}), "CUSTOM");
    // The control's natural size, where POS says.
    EXPECT_EQ(GetW({"Q", "G", "C", "SIZE"}), "120,24,PIXEL");
    const ui::Hwnd control = p->Hwnd();
    ASSERT_NE(control, ui::kNoWindow);
    EXPECT_TRUE(facade->is_window_visible(control));
    const ui::Rect r = facade->get_window_rect_in_parent(control);
    EXPECT_EQ(r.left, 20);
    EXPECT_EQ(r.top, 30);
    // The toolkit shows the control's own window there.
    EXPECT_EQ(qt->window_shown_at(Top(), InTop(control, ui::Point{60, 12})), control);
    // Its face: the box's edge in the text colour, its inside empty.
    EXPECT_TRUE(Dark(ShownAt(control, kBoxEdge)));
    EXPECT_FALSE(Dark(ShownAt(control, kBoxInside)));
    // Value set on the control object: the box is filled.
    ASSERT_EQ(comtest::call(p->ControlDispatch(), u"Value", DISPATCH_PROPERTYPUT, {variant_bool(true)}), S_OK);
    EXPECT_TRUE(Dark(ShownAt(control, kBoxInside)));
    ASSERT_EQ(comtest::call(p->ControlDispatch(), u"Caption", DISPATCH_PROPERTYPUT, {variant_bstr(u"&Other")}), S_OK);
    EXPECT_EQ(Prop(p, u"Caption"), "&Other");
    EXPECT_TRUE(Dark(ShownAt(control, kBoxInside)));
    const std::string png = ::testing::TempDir() + "mw_custom_qt.png";
    EXPECT_TRUE(qt->save_window_png(Top(), png));
    std::remove(png.c_str());
}

TEST_F(MwCustomQt, TheToolkitsClickReachesTheControlAndRunsItsCeventCallback) {
    Make("C", "CUSTOM,ZvkTest.Control", {{{"POS"}, "20,30"}, {{"CEVENT", "Click"}, "CLICKED"}});
    Make("B", "BUTTON", {{{"POS"}, "20,90"}, {{"SIZE"}, "80,24"}, {{"TITLE"}, "Other"}});
    MpCustom* p = Custom("C");
    ASSERT_NE(p, nullptr);
    const ui::Hwnd control = p->Hwnd();
    facade->set_active_window(Top());
    facade->set_focus(GadgetPresentation(Gadget("B"))->Hwnd());
    EXPECT_EQ(Prop(p, u"Value"), "0");
    qt->post_click(Top(), InTop(control, kBoxInside));
    EXPECT_EQ(Events(), (std::vector<std::string>{"CLICKED"}));
    EXPECT_EQ(Prop(p, u"Value"), "-1");
    // The gadget took the focus for it.
    EXPECT_EQ(facade->get_focus(), control);
    EXPECT_TRUE(Dark(ShownAt(control, kBoxInside)));
    // Again: off, and the callback once more.
    qt->post_click(Top(), InTop(control, kBoxInside));
    EXPECT_EQ(Events(), (std::vector<std::string>{"CLICKED"}));
    EXPECT_EQ(Prop(p, u"Value"), "0");
}

}  // namespace
}  // namespace zvk::mw
