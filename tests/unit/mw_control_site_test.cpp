// The control containment of a window's view on the headless window
// layer, with a control this process serves: creation by class and by
// ProgID (an unknown class leaves no site), the control's window in the
// view and in the window-to-site map, events and property notifications
// reaching the site's owner (a by-reference argument written back, a
// change refused), the ambient properties of the view, the coordinate
// conversions, and the teardown (a control that keeps its site is counted
// and finds no container afterwards; the window's end tears down what is
// left).
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>
#include <vector>

#include "mwapi/model/bridge.h"
#include "mwapi/model/model.h"
#include "mwapi/windows/app_window_presentation.h"
#include "mwapi/windows/control_container.h"
#include "mwapi/windows/ui_layer.h"
#include "platform/com/bstr.h"
#include "platform/com/class_registry.h"
#include "platform/settings.h"
#include "tests/unit/mw_scripted_backend.h"
#include "tests/unit/mw_test_control.h"

namespace zvk::mw {
namespace {

using namespace zvk::com;
using test::TestCtl;

// An owner that logs what its site tells it and answers property
// requests as told; an event's by-reference argument becomes 42.
struct LogOwner : ControlSiteOwner {
    int OnControlEvent(int kind, DispId id, DispParams* params) override {
        std::string line = std::to_string(kind) + ":" + std::to_string(id);
        if (params) {
            line += ":" + std::to_string(params->arg_count);
            for (uint32_t i = 0; i < params->arg_count; ++i)
                if (params->args[i].vt == (VT_BYREF | VT_I4)) *params->args[i].pi4 = 42;
        }
        log.push_back(line);
        return kind == kControlPropRequest ? allow : 1;
    }
    void OnControlFocus(bool got) override { log.push_back(got ? "focus" : "unfocus"); }
    std::string ControlDisplayName() override { return "W,G,C"; }
    std::vector<std::string> log;
    int allow = 1;
};

class MwControlSite : public ::testing::Test {
  protected:
    void SetUp() override {
        root = std::filesystem::temp_directory_path() / ("zvk_mw_site_" + std::to_string(::getpid()));
        std::filesystem::remove_all(root);
        std::filesystem::create_directories(root);
        zvk::settings_set_root(root.string());
        test::test_ctl_options() = {};
        RegisterWindowPresentations();
        MwStart(&ui);
        SetW({"W", "POS"}, "0,0");
        SetW({"W", "SIZE"}, "400,300");
        SetW({"W", "COLOR"}, "65535,0,0");
        window = WindowPresentation(WindowRef());
        ASSERT_NE(window, nullptr);
        container = EnsureControlContainer(*window);
        ASSERT_NE(container, nullptr);
    }
    void TearDown() override {
        MModel::Stop();
        SetPresentationFactory(etype::APPLICATION, nullptr);
        SetPresentationFactory(etype::DISPLAY, nullptr);
        zvk::settings_set_root("");
        std::filesystem::remove_all(root);
    }
    static void SetW(std::vector<std::string_view> subs, std::string_view value) {
        MwSet(4, subs.data(), int(subs.size()), value);
    }
    static MElementRef WindowRef() {
        std::size_t at;
        MElementList& list = MModel::Get().Roots().windows;
        return list.Find("W", &at) ? list.At(at) : MElementRef();
    }
    ControlSite* Create(const char* cls = test::kTestCtlClsidText, HRESULT* hr = nullptr) {
        return container->CreateControl(&owner, cls, 101, {10, 20, 110, 70}, hr);
    }

    std::filesystem::path root;
    test::ScriptedBackend backend;
    ui::Ui ui{backend};
    test::TestCtlRegistration served;
    MpWindow* window = nullptr;
    ControlContainer* container = nullptr;
    LogOwner owner;
};

TEST_F(MwControlSite, ACreatedControlStandsInTheViewAtItsRectangleWithItsSinksConnected) {
    ControlSite* site = Create();
    ASSERT_NE(site, nullptr);
    TestCtl* c = TestCtl::last;
    ASSERT_NE(c, nullptr);
    ASSERT_NE(site->ControlHwnd(), ui::kNoWindow);
    EXPECT_EQ(site->ControlHwnd(), c->hwnd);
    EXPECT_EQ(ui.get_parent(site->ControlHwnd()), container->ViewHwnd());
    EXPECT_EQ(container->SiteOfWindow(site->ControlHwnd()), site);
    EXPECT_EQ(c->pos.left, 10);
    EXPECT_EQ(c->pos.bottom, 70);
    EXPECT_TRUE(site->EventsConnected());
    EXPECT_TRUE(site->PropertiesConnected());
    EXPECT_EQ(site->EventIid(), test::kTestCtlEventsIid);
    EXPECT_NE(site->ControlDispatch(), nullptr);
    EXPECT_TRUE(site->IsMatchingMnemonic('T', false, false, true));
    EXPECT_FALSE(site->IsMatchingMnemonic('U', false, false, true));
    // A new control starts from a new state, its site given after that.
    ASSERT_GE(c->calls.size(), 2u);
    EXPECT_EQ(c->calls[0], "init_new");
    EXPECT_EQ(c->calls[1], "set_client_site");

    // Moving the site moves the control's window and tells its extent.
    site->SetRect({0, 0, 96, 48});
    EXPECT_EQ(ui.get_window_rect(site->ControlHwnd()).width(), 96);
    EXPECT_EQ(c->extent.cx, 2540);
    EXPECT_EQ(c->extent.cy, 1270);

    EXPECT_EQ(container->DestroySite(site), 0u);
    EXPECT_EQ(TestCtl::live, 0);
    EXPECT_EQ(container->SiteCount(), 0u);
}

TEST_F(MwControlSite, AControlIsMadeByProgIdAndAnUnknownClassLeavesNoSite) {
    ClassRegistration r;
    r.clsid = test::kTestCtlClsid;
    r.progid = "Test.Ctl.1";
    ASSERT_EQ(class_register(r), S_OK);
    HRESULT hr = E_FAIL;
    ControlSite* site = Create("Test.Ctl.1", &hr);
    ASSERT_NE(site, nullptr);
    EXPECT_EQ(hr, S_OK);
    EXPECT_EQ(site->Clsid(), test::kTestCtlClsid);
    container->DestroySite(site);

    struct Case {
        const char* text;
        HRESULT expected;
    } cases[] = {
        {"No.Such.Class", CO_E_CLASSSTRING},
        {"{5D0A1C77-3E21-4B5A-9C4E-7B2F11A0C0FF}", REGDB_E_CLASSNOTREG},
        {"{not a clsid}", CO_E_CLASSSTRING},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Create(c.text, &hr), nullptr) << c.text;
        EXPECT_EQ(hr, c.expected) << c.text;
        EXPECT_EQ(container->SiteCount(), 0u) << c.text;
    }
    // A control that refuses to go in place is released again.
    test::test_ctl_options().fail_activate = true;
    EXPECT_EQ(Create(test::kTestCtlClsidText, &hr), nullptr);
    EXPECT_EQ(hr, E_FAIL);
    EXPECT_EQ(TestCtl::live, 0);
}

TEST_F(MwControlSite, EventsAndPropertyNotificationsReachTheOwner) {
    ControlSite* site = Create();
    ASSERT_NE(site, nullptr);
    TestCtl* c = TestCtl::last;
    // The owner's write to the by-reference argument reaches the control.
    EXPECT_EQ(c->FireClick("a", 5), 42);
    c->FireChanged();
    EXPECT_EQ(owner.log, (std::vector<std::string>{"0:1:2", "0:2:0"}));
    owner.log.clear();

    // A change the owner refuses does not happen and nothing changed.
    owner.allow = 0;
    EXPECT_EQ(site->SetProperty(0, variant_bool(true)), S_OK);
    EXPECT_FALSE(c->value);
    owner.allow = 1;
    EXPECT_EQ(site->SetProperty(0, variant_bool(true)), S_OK);
    EXPECT_TRUE(c->value);
    EXPECT_EQ(owner.log, (std::vector<std::string>{"1:0", "1:0", "2:0"}));
    Variant v;
    EXPECT_EQ(site->GetProperty(0, VT_BSTR, &v), S_OK);
    EXPECT_EQ(utf16_to_utf8(bstr_view(v.bstr)), "-1");
    variant_clear(&v);
    site->on_focus(true);
    EXPECT_EQ(owner.log.back(), "focus");

    // Disconnected at the end: the control holds no sink of the site.
    container->DestroySite(site);
    EXPECT_EQ(TestCtl::live, 0);
}

TEST_F(MwControlSite, AmbientPropertiesComeFromTheView) {
    ControlSite* site = Create();
    ASSERT_NE(site, nullptr);
    auto get = [&](DispId id, Variant* out) {
        DispParams p{};
        return site->invoke(id, IID_NULL, 0, DISPATCH_PROPERTYGET, &p, out, nullptr, nullptr);
    };
    Variant v;
    ASSERT_EQ(get(DISPID_AMBIENT_BACKCOLOR, &v), S_OK);
    EXPECT_EQ(v.vt, VT_I4);
    EXPECT_EQ(v.i4, 0x0000FF);  // red, as 0x00BBGGRR
    ASSERT_EQ(get(DISPID_AMBIENT_USERMODE, &v), S_OK);
    EXPECT_NE(v.boolean, 0);
    ASSERT_EQ(get(DISPID_AMBIENT_DISPLAYNAME, &v), S_OK);
    EXPECT_EQ(utf16_to_utf8(bstr_view(v.bstr)), "W,G,C");
    variant_clear(&v);
    ASSERT_EQ(get(DISPID_AMBIENT_FONT, &v), S_OK);
    ASSERT_EQ(v.vt, VT_DISPATCH);
    {
        const char16_t* name = u"Name";
        DispId id = 99;
        EXPECT_EQ(v.disp->get_ids_of_names(IID_NULL, &name, 1, 0, &id), S_OK);
        EXPECT_EQ(id, 0);
    }
    variant_clear(&v);
    // Unknown ones, and the storage while none is open.
    EXPECT_EQ(get(12345, &v), DISP_E_MEMBERNOTFOUND);
    EXPECT_EQ(get(1, &v), DISP_E_MEMBERNOTFOUND);
    auto storage = make<TestCtl>();  // any object stands for an open storage
    ControlContainer::SetStorageSource([&]() -> Unknown* { return storage->unknown(); });
    ASSERT_EQ(get(1, &v), S_OK);
    EXPECT_EQ(v.vt, VT_UNKNOWN);
    EXPECT_EQ(v.unk, storage->unknown());
    variant_clear(&v);
    ControlContainer::SetStorageSource(nullptr);
    // A put is no ambient.
    DispParams none{};
    EXPECT_EQ(site->invoke(DISPID_AMBIENT_USERMODE, IID_NULL, 0, DISPATCH_PROPERTYPUT, &none, nullptr, nullptr,
                           nullptr),
              DISP_E_MEMBERNOTFOUND);
    container->DestroySite(site);
}

TEST_F(MwControlSite, CoordinatesConvertAtTheScreensPixelsPerInch) {
    ControlSite* site = Create();
    ASSERT_NE(site, nullptr);
    struct Case {
        uint32_t flags;
        PointL him;
        PointF cont;
        HRESULT hr;
        PointL him_out;
        PointF cont_out;
    } cases[] = {
        {XFORMCOORDS_HIMETRICTOCONTAINER | XFORMCOORDS_SIZE, {2540, 2540}, {}, S_OK, {2540, 2540}, {96, 96}},
        {XFORMCOORDS_CONTAINERTOHIMETRIC | XFORMCOORDS_SIZE, {}, {96, 96}, S_OK, {2540, 2540}, {96, 96}},
        {XFORMCOORDS_HIMETRICTOCONTAINER | XFORMCOORDS_POSITION, {1270, 26}, {}, S_OK, {1270, 26}, {48, 1}},
        {XFORMCOORDS_CONTAINERTOHIMETRIC | XFORMCOORDS_POSITION, {}, {48.9f, 1}, S_OK, {1270, 26}, {48.9f, 1}},
        {XFORMCOORDS_HIMETRICTOCONTAINER, {5, 5}, {7, 7}, E_INVALIDARG, {5, 5}, {7, 7}},
        {XFORMCOORDS_SIZE, {5, 5}, {7, 7}, E_INVALIDARG, {5, 5}, {7, 7}},
    };
    for (const Case& c : cases) {
        PointL him = c.him;
        PointF cont = c.cont;
        EXPECT_EQ(site->transform_coords(&him, &cont, c.flags), c.hr) << c.flags;
        EXPECT_EQ(him.x, c.him_out.x) << c.flags;
        EXPECT_EQ(him.y, c.him_out.y) << c.flags;
        EXPECT_FLOAT_EQ(cont.x, c.cont_out.x) << c.flags;
        EXPECT_FLOAT_EQ(cont.y, c.cont_out.y) << c.flags;
    }
    container->DestroySite(site);
}

TEST_F(MwControlSite, AControlThatKeepsItsSiteIsCountedAndFindsNoContainerAfterwards) {
    test::test_ctl_options().keep_site = true;
    ControlSite* site = Create();
    ASSERT_NE(site, nullptr);
    TestCtl* c = TestCtl::last;
    auto kept = Ref<TestCtl>(c);
    const ui::Hwnd hwnd = site->ControlHwnd();
    EXPECT_EQ(container->DestroySite(site), 1u);
    EXPECT_EQ(container->SiteOfWindow(hwnd), nullptr);
    EXPECT_FALSE(ui.is_window(hwnd));
    // The kept site still answers, without its container's services.
    OleClientSite* s = c->Site();
    ASSERT_NE(s, nullptr);
    auto ips = query<OleInPlaceSite>(s);
    ASSERT_TRUE(ips);
    uint32_t parent = 7;
    EXPECT_EQ(ips->get_window(&parent), E_FAIL);
    EXPECT_EQ(parent, 0u);
    EXPECT_EQ(c->FireClick("late", 1), 1);  // the events went nowhere
}

TEST_F(MwControlSite, TheWindowsEndTearsDownItsControlsAndAWindowlessControlHasNoWindow) {
    test::test_ctl_options().no_window = true;
    ControlSite* windowless = Create();
    ASSERT_NE(windowless, nullptr);
    EXPECT_EQ(windowless->ControlHwnd(), ui::kNoWindow);
    test::test_ctl_options().no_window = false;
    ASSERT_NE(Create(), nullptr);
    EXPECT_EQ(TestCtl::live, 2);
    MwKill(4, std::vector<std::string_view>{"W"}.data(), 1);
    EXPECT_EQ(TestCtl::live, 0);
}

// A control's modal dialog: the frame its site names (the container)
// disables the program's other top-level windows from the first
// enable_modeless(false) to the last matching true, leaving alone the
// window's own and the active window (the dialog's owner's business), and
// enables again only those it disabled.
TEST_F(MwControlSite, AControlsModalDialogDisablesTheProgramsOtherWindowsMeanwhile) {
    ControlSite* site = Create();
    ASSERT_NE(site, nullptr);
    Ref<OleInPlaceFrame> frame;
    Ref<OleInPlaceUIWindow> doc;
    RectL pos, clip;
    ASSERT_EQ(site->get_window_context(frame.put(), doc.put(), &pos, &clip, nullptr), S_OK);
    ASSERT_TRUE(frame);
    auto top_level = [&] {
        ui::CreateParams p;
        p.style = ui::WS_CAPTION | ui::WS_VISIBLE;
        p.rect = {500, 0, 700, 100};
        return ui.create_window(p);
    };
    ui::Hwnd own = container->ViewHwnd();
    while (ui.get_parent(own) != ui::kNoWindow) own = ui.get_parent(own);
    const ui::Hwnd other = top_level(), gone = top_level(), was_off = top_level(), active = top_level();
    ui.enable_window(was_off, false);
    ui.set_active_window(active);
    ASSERT_EQ(ui.get_active_window(), active);

    ASSERT_EQ(frame->enable_modeless(false), S_OK);
    EXPECT_FALSE(ui.is_window_enabled(other));
    EXPECT_FALSE(ui.is_window_enabled(gone));
    EXPECT_TRUE(ui.is_window_enabled(own));
    EXPECT_TRUE(ui.is_window_enabled(active));
    // Nested: only the last "on" enables them.
    ASSERT_EQ(frame->enable_modeless(false), S_OK);
    ui.destroy_window(gone);
    const ui::Hwnd later = top_level();
    ASSERT_EQ(frame->enable_modeless(true), S_OK);
    EXPECT_FALSE(ui.is_window_enabled(other));
    ASSERT_EQ(frame->enable_modeless(true), S_OK);
    EXPECT_TRUE(ui.is_window_enabled(other));
    EXPECT_FALSE(ui.is_window_enabled(was_off));
    EXPECT_TRUE(ui.is_window_enabled(later));
    // One "on" too many changes nothing.
    ui.enable_window(other, false);
    ASSERT_EQ(frame->enable_modeless(true), S_OK);
    EXPECT_FALSE(ui.is_window_enabled(other));
    ui.enable_window(other, true);
    // The container going while they are off gives them back.
    ASSERT_EQ(frame->enable_modeless(false), S_OK);
    EXPECT_FALSE(ui.is_window_enabled(other));
    container->Detach();
    EXPECT_TRUE(ui.is_window_enabled(other));
    EXPECT_EQ(frame->enable_modeless(false), E_FAIL);
    EXPECT_TRUE(ui.is_window_enabled(other));
    EXPECT_EQ(frame->enable_modeless(true), S_OK);
}

// A control looks for another on the window: the container lists its
// controls in the order made, and a site whose owner has a name gives an
// extended control whose Name is that name (none without a name), which
// outlives its site without holding it.
TEST_F(MwControlSite, TheContainerListsItsControlsAndASiteNamesItsControl) {
    ControlSite* first = Create();
    ASSERT_NE(first, nullptr);
    struct Nameless : LogOwner {
        std::string ControlDisplayName() override { return {}; }
    } nameless;
    ControlSite* second = container->CreateControl(&nameless, test::kTestCtlClsidText, 102, {0, 0, 50, 50});
    ASSERT_NE(second, nullptr);
    std::vector<Ref<Unknown>> objects;
    ASSERT_EQ(query<ContainerObjects>(static_cast<OleContainer*>(container))->objects(&objects), S_OK);
    ASSERT_EQ(objects.size(), 2u);
    EXPECT_EQ(objects[0].get(), first->ControlUnknown());
    EXPECT_EQ(objects[1].get(), second->ControlUnknown());

    Ref<Dispatch> ext;
    ASSERT_EQ(first->get_extended_control(ext.put()), S_OK);
    const char16_t* name = u"NAME";
    DispId id = 0;
    ASSERT_EQ(ext->get_ids_of_names(IID_NULL, &name, 1, LOCALE_USER_DEFAULT, &id), S_OK);
    DispParams none;
    ScopedVariant v;
    ASSERT_EQ(ext->invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_PROPERTYGET, &none, &v, nullptr, nullptr), S_OK);
    ASSERT_EQ(v.vt, VT_BSTR);
    EXPECT_EQ(utf16_to_utf8(bstr_view(v.bstr)), "W,G,C");
    const char16_t* other = u"Caption";
    EXPECT_EQ(ext->get_ids_of_names(IID_NULL, &other, 1, LOCALE_USER_DEFAULT, &id), DISP_E_UNKNOWNNAME);
    Ref<Dispatch> none_ext;
    EXPECT_EQ(second->get_extended_control(none_ext.put()), E_NOTIMPL);
    EXPECT_FALSE(none_ext);
    container->DestroySite(second);
    // Kept past its site, the extended control holds no reference to it
    // and reads an empty Name.
    EXPECT_EQ(container->DestroySite(first), 0u);
    ASSERT_EQ(ext->get_ids_of_names(IID_NULL, &name, 1, LOCALE_USER_DEFAULT, &id), S_OK);
    ScopedVariant gone;
    ASSERT_EQ(ext->invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_PROPERTYGET, &none, &gone, nullptr, nullptr),
              S_OK);
    ASSERT_EQ(gone.vt, VT_BSTR);
    EXPECT_EQ(utf16_to_utf8(bstr_view(gone.bstr)), "");
}

}  // namespace
}  // namespace zvk::mw
