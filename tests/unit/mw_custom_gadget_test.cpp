// The CUSTOM gadget on the headless window layer with a control this
// process serves: the control named by CLSID or ProgID (or not at all:
// MWAPI error 56 on TYPE, plain CUSTOM 47), TYPE reading "CUSTOM", the
// control's events reaching their CEVENT callbacks at once with their
// arguments under ^$EVENT("PARAMS") in name order (a by-reference one
// changed by the callback reaching the control, a by-value one not),
// CEVENT names the control does not fire removed with error 47,
// PROPCHANGING refusing a change and PROPCHANGED naming the property,
// exclusive groups, and a control that keeps its site when the gadget
// goes (error 57); the hosted control reading its Name through its site's
// extended control, which keeps nothing once the gadget goes; and gadgets made again from saved states in the custom
// storage by the test control library's classes (refused with error 56
// when the state names no class served or holds data the control
// refuses).
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>
#include <vector>

#include "base/errors.h"
#include "com_test_util.h"
#include "controls/testctl/test_control.h"
#include "mwapi/gadgets/custom_presentation.h"
#include "mwapi/gadgets/gadget_types.h"
#include "mwapi/model/bridge.h"
#include "mwapi/model/custom_gadget.h"
#include "mwapi/model/keywords.h"
#include "mwapi/model/model.h"
#include "mwapi/windows/app_window_presentation.h"
#include "mwapi/windows/ui_layer.h"
#include "platform/com/activation.h"
#include "platform/com/class_registry.h"
#include "platform/com/storage.h"
#include "platform/settings.h"
#include "shell/custom_storage.h"
#include "tests/unit/mw_scripted_backend.h"
#include "tests/unit/mw_test_control.h"

namespace zvk::mw {
namespace {

using namespace zvk::com;
using test::TestCtl;

// The test control a gadget hosts inside its extended control object:
// every interface but the extender's own is the control's.
TestCtl* HostedCtl(MpCustom* p) {
    if (!p || !p->Site()) return nullptr;
    Ref<PersistStreamInit> persist = query<PersistStreamInit>(p->Site()->ControlUnknown());
    return persist ? static_cast<TestCtl*>(persist.get()) : nullptr;
}

class MwCustom : public ::testing::Test {
  protected:
    void SetUp() override {
        root = std::filesystem::temp_directory_path() / ("zvk_mw_custom_" + std::to_string(::getpid()));
        std::filesystem::remove_all(root);
        std::filesystem::create_directories(root);
        zvk::settings_set_root(root.string());
        test::test_ctl_options() = {};
        RegisterWindowPresentations();
        RegisterGadgetTypes();
        MwStart(&ui);
        SetW({"W", "POS"}, "0,0");
        SetW({"W", "SIZE"}, "400,300");
        MModel::Get().Loop().SetExec([this](std::string_view callback, const std::string_view*) {
            MQEvent* e = MModel::Get().Loop().GetCurrentEvent();
            std::string line(callback);
            line += " TYPE=";
            e->GetAttr(kw::TYPE, line);
            if (e->HasAttr(kw::PROPERTY)) {
                line += " PROPERTY=";
                e->GetAttr(kw::PROPERTY, line);
            }
            if (e->HasAttr(kw::PARAMS)) {
                line += " PARAMS=" + Ev({"PARAMS"});
                // The arguments in ^$EVENT's order, as $ORDER walks them.
                std::string name;
                for (;;) {
                    const std::string from = name;
                    std::vector<std::string_view> subs{"PARAMS", from};
                    MwOrder(3, subs.data(), 2, 1, &name);
                    if (name.empty()) break;
                    line += " " + name + "=" + Ev({"PARAMS", name});
                }
            }
            if (callback.find("SETX") != std::string_view::npos) SetEv({"PARAMS", "x"}, "7");
            if (callback.find("SETY") != std::string_view::npos) SetEv({"PARAMS", "y"}, "changed");
            if (callback.find("REFUSE") != std::string_view::npos) {
                std::vector<std::string_view> ok{"OK"};
                MwKill(3, ok.data(), 1);
            }
            log.push_back(line);
            return true;
        });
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
    static std::string GetW(std::vector<std::string_view> subs) {
        std::string out;
        if (!MwGet(4, subs.data(), int(subs.size()), &out)) return "<none>";
        return out;
    }
    static std::string Ev(std::vector<std::string_view> subs) {
        std::string out;
        if (!MwGet(3, subs.data(), int(subs.size()), &out)) return "<none>";
        return out;
    }
    static void SetEv(std::vector<std::string_view> subs, std::string_view value) {
        MwSet(3, subs.data(), int(subs.size()), value);
    }
    // A SET of ^$WINDOW that may fail: the MWAPI error's number and
    // reference ("" when none).
    static std::string TrySetW(std::vector<std::string_view> subs, std::string_view value) {
        try {
            SetW(subs, value);
        } catch (const MError& e) {
            return Number(e) + " " + MModel::Get().Errors().Reference();
        }
        return "";
    }
    // The MWAPI number an M error stands for.
    static std::string Number(const MError& e) {
        for (int code : {47, 56, 57}) {
            try {
                MwRaiseCode(code);
            } catch (const MError& known) {
                if (known.cls == e.cls && known.code == e.code) return std::to_string(code);
            }
        }
        return "M" + std::to_string(e.cls) + "," + std::to_string(e.code);
    }
    // Makes a gadget of a type in one command with its POS: the error of
    // the command ("" when none).
    static std::string Make(std::string_view name, std::string_view type,
                            std::vector<std::pair<std::vector<std::string_view>, std::string_view>> more = {}) {
        static const int command = 0;
        MModel::Get().Errors().Reset(0);
        std::string out;
        auto note = [&](const MError& e) {
            if (out.empty()) out = Number(e) + " " + MModel::Get().Errors().Reference();
        };
        MwHold(&command);
        std::vector<std::pair<std::vector<std::string_view>, std::string_view>> sets = {
            {{"W", "G", name, "TYPE"}, type}, {{"W", "G", name, "POS"}, "0,0"}};
        sets.insert(sets.end(), more.begin(), more.end());
        for (const auto& [subs, value] : sets) {
            try {
                MwSet(4, subs.data(), int(subs.size()), value);
            } catch (const MError& e) {
                note(e);
            }
        }
        MwHold(nullptr);
        try {
            MwCommandEnd(&command, false);
        } catch (const MError& e) {
            note(e);
        }
        MErrorState& errors = MModel::Get().Errors();
        if (out.empty() && errors.Code()) out = std::to_string(errors.Code()) + " " + errors.Reference();
        errors.Reset(0);
        return out;
    }
    static MpCustom* Presentation(const char* name) {
        std::size_t at;
        MElementList& list = MModel::Get().Roots().windows;
        if (!list.Find("W", &at)) return nullptr;
        MElementRef g = FindGadget(list.At(at), name);
        return g.IsValid() ? dynamic_cast<MpCustom*>(GadgetPresentation(g)) : nullptr;
    }
    // Runs an action inside an ESTART, as input comes while M waits.
    void During(std::function<void()> action) {
        backend.next = std::move(action);
        const int one = 1;
        MwEstart(&one, "");
    }

    std::filesystem::path root;
    test::ScriptedBackend backend;
    ui::Ui ui{backend};
    test::TestCtlRegistration served;
    std::vector<std::string> log;
};

TEST_F(MwCustom, TheControlIsNamedByClsidOrProgIdAndTypeReadsCustom) {
    ClassRegistration r;
    r.clsid = test::kTestCtlClsid;
    r.progid = "Test.Ctl.1";
    ASSERT_EQ(class_register(r), S_OK);
    std::string type = "CUSTOM,";
    type += test::kTestCtlClsidText;
    EXPECT_EQ(Make("A", type), "");
    EXPECT_EQ(Make("B", "CUSTOM,Test.Ctl.1"), "");
    for (const char* name : {"A", "B"}) {
        MpCustom* p = Presentation(name);
        ASSERT_NE(p, nullptr) << name;
        ASSERT_NE(p->Site(), nullptr) << name;
        EXPECT_EQ(p->Hwnd(), p->Site()->ControlHwnd()) << name;
        EXPECT_EQ(GetW({"W", "G", name, "TYPE"}), "CUSTOM") << name;
        EXPECT_EQ(GetW({"W", "G", name, "ACTIVE"}), "1") << name;
    }
    EXPECT_EQ(TestCtl::live, 2);
    // Both share their class's type table.
    EXPECT_EQ(Presentation("A")->Types(), Presentation("B")->Types());
    // The control's place follows the gadget's.
    EXPECT_EQ(TrySetW({"W", "G", "A", "SIZE"}, "60,20"), "");
    TestCtl* a = HostedCtl(Presentation("A"));
    EXPECT_EQ(a->pos.right - a->pos.left, ui.get_window_rect(Presentation("A")->Hwnd()).width());
    std::vector<std::string_view> kill{"W"};
    MwKill(4, kill.data(), 1);
    EXPECT_EQ(TestCtl::live, 0);
}

TEST_F(MwCustom, ATypeThatNamesNoControlIsRefused) {
    struct Case {
        const char* type;
        const char* error;
    } cases[] = {
        {"CUSTOM,{5D0A1C77-3E21-4B5A-9C4E-7B2F11A0C0FF}", "56 ^$WINDOW(\"W\",\"G\",\"C\",\"TYPE\")"},
        {"CUSTOM,No.Such.Control", "56 ^$WINDOW(\"W\",\"G\",\"C\",\"TYPE\")"},
        {"CUSTOM,<>", "56 ^$WINDOW(\"W\",\"G\",\"C\",\"TYPE\")"},
        {"CUSTOM,<x>", "56 ^$WINDOW(\"W\",\"G\",\"C\",\"TYPE\")"},  // no saved state of that name
        {"CUSTOM", "47"},
    };
    for (const Case& c : cases) {
        const std::string got = Make("C", c.type);
        EXPECT_EQ(got.substr(0, std::string(c.error).size()), c.error) << c.type;
        EXPECT_EQ(GetW({"W", "G", "C", "TYPE"}), "<none>") << c.type;
    }
    // A class not served: the extended control object could not make it,
    // and the error state keeps why.
    EXPECT_EQ(MModel::Get().Errors().LastOleError(), int32_t(REGDB_E_CLASSNOTREG));
    // A control that makes no window lives in the extended control's.
    test::test_ctl_options().no_window = true;
    std::string type = "CUSTOM,";
    type += test::kTestCtlClsidText;
    EXPECT_EQ(Make("C", type), "");
    ASSERT_NE(Presentation("C"), nullptr);
    EXPECT_NE(Presentation("C")->Hwnd(), ui::kNoWindow);
    EXPECT_EQ(TestCtl::live, 1);
}

TEST_F(MwCustom, ControlEventsReachTheirCallbacksWithTheirArguments) {
    std::string type = "CUSTOM,";
    type += test::kTestCtlClsidText;
    ASSERT_EQ(Make("C", type), "");
    SetW({"W", "G", "C", "CEVENT", "Click"}, "CLICK SETX SETY");
    TestCtl* c = TestCtl::last;
    ASSERT_NE(c, nullptr);
    int32_t x = 0;
    During([&] { x = c->FireClick("why", 5); });
    // Delivered while the control waited: x (by reference) came back as 7;
    // y was passed by value, so the callback's change went nowhere.
    EXPECT_EQ(x, 7);
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0], "CLICK SETX SETY TYPE=Click PARAMS=2 x=5 y=why");
    log.clear();
    // Without a specification, or with one disabled, no M code runs.
    During([&] { c->FireChanged(); });
    SetW({"W", "G", "C", "CEVENT", "Click", "ENABLE"}, "0");
    During([&] { x = c->FireClick("why", 5); });
    EXPECT_EQ(x, 5);
    EXPECT_TRUE(log.empty());
    SetW({"W", "G", "C", "CEVENT", "Changed"}, "CHANGED");
    During([&] { c->FireChanged(); });
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0], "CHANGED TYPE=Changed PARAMS=0");
}

TEST_F(MwCustom, CeventNamesTheControlDoesNotFireAreRemoved) {
    std::string type = "CUSTOM,";
    type += test::kTestCtlClsidText;
    // Set with the gadget: checked as the control's type becomes known.
    EXPECT_EQ(Make("C", type,
                   {{{"W", "G", "C", "CEVENT", "Click"}, "CLICK"}, {{"W", "G", "C", "CEVENT", "Nope"}, "NOPE"}}),
              "47 ^$WINDOW(\"W\",\"G\",\"C\",\"CEVENT\",\"Nope\")");
    std::vector<std::string_view> subs{"W", "G", "C", "CEVENT", ""};
    std::string next;
    MwOrder(4, subs.data(), 5, 1, &next);
    EXPECT_EQ(next, "Click");
    const std::string from = next;
    subs[4] = from;
    MwOrder(4, subs.data(), 5, 1, &next);
    EXPECT_EQ(next, "");
}

TEST_F(MwCustom, CeventNamesSetAfterCreationAreCheckedByTheirOwnSet) {
    std::string type = "CUSTOM,";
    type += test::kTestCtlClsidText;
    ASSERT_EQ(Make("C", type), "");
    // Each SET alone, the gadget otherwise unchanged: a name the control
    // does not fire fails that SET and is gone; a known one stays.
    const struct {
        const char* name;
        const char* error;
        const char* data;
    } cases[] = {
        {"Nope", "47 ^$WINDOW(\"W\",\"G\",\"C\",\"CEVENT\",\"Nope\")", "0"},
        {"Click", "", "1"},
        {"click", "47 ^$WINDOW(\"W\",\"G\",\"C\",\"CEVENT\",\"click\")", "0"},
        {"Changed", "", "1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(TrySetW({"W", "G", "C", "CEVENT", c.name}, "CB"), c.error);
        std::vector<std::string_view> subs{"W", "G", "C", "CEVENT", c.name};
        EXPECT_EQ(std::to_string(MwData(4, subs.data(), 5) % 10), c.data);
    }
    // A later change of the gadget finds nothing more to refuse.
    EXPECT_EQ(TrySetW({"W", "G", "C", "POS"}, "5,5"), "");
    std::vector<std::string_view> subs{"W", "G", "C", "CEVENT", ""};
    std::string next;
    MwOrder(4, subs.data(), 5, 1, &next);
    EXPECT_EQ(next, "Changed");
}

TEST_F(MwCustom, PropchangingMayRefuseAChangeAndPropchangedNamesTheProperty) {
    std::string type = "CUSTOM,";
    type += test::kTestCtlClsidText;
    ASSERT_EQ(Make("C", type), "");
    SetW({"W", "G", "C", "EVENT", "PROPCHANGING"}, "ASK REFUSE");
    SetW({"W", "G", "C", "EVENT", "PROPCHANGED"}, "TOLD");
    TestCtl* c = TestCtl::last;
    MpCustom* p = Presentation("C");
    During([&] { p->Site()->SetProperty(0, variant_bool(true)); });
    EXPECT_FALSE(c->value);
    EXPECT_EQ(log, (std::vector<std::string>{"ASK REFUSE TYPE=PROPCHANGING PROPERTY=Value"}));
    log.clear();
    // A callback that leaves OK alone lets the change happen.
    SetW({"W", "G", "C", "EVENT", "PROPCHANGING"}, "ASK");
    During([&] { p->Site()->SetProperty(1, variant_bstr(u"hello")); });
    EXPECT_EQ(c->caption, "hello");
    EXPECT_EQ(log, (std::vector<std::string>{"TOLD TYPE=PROPCHANGED PROPERTY=Caption"}));
}

TEST_F(MwCustom, TurningOneMemberOfAnExclusiveGroupOnTurnsTheOthersOff) {
    std::string type = "CUSTOM,";
    type += test::kTestCtlClsidText;
    std::string plain = "CUSTOM,";
    plain += test::kPlainCtlClsidText;
    for (const char* name : {"A", "B", "C"}) {
        ASSERT_EQ(Make(name, type), "");
        SetW({"W", "G", name, "ZEXCLUSIVE"}, name[0] == 'C' ? "OTHER" : "G1");
    }
    ASSERT_EQ(Make("P", plain), "");  // declares Value as a plain truth value
    SetW({"W", "G", "P", "ZEXCLUSIVE"}, "G1");
    auto control = [&](const char* name) { return HostedCtl(Presentation(name)); };
    for (const char* name : {"B", "C", "P"}) Presentation(name)->Site()->SetProperty(0, variant_bool(true));
    EXPECT_TRUE(control("B")->value);
    Presentation("A")->Site()->SetProperty(0, variant_bool(true));
    EXPECT_TRUE(control("A")->value);
    EXPECT_FALSE(control("B")->value);  // same group
    EXPECT_TRUE(control("C")->value);   // another group
    EXPECT_TRUE(control("P")->value);   // takes no part
}

TEST_F(MwCustom, AControlThatKeepsItsSiteWhenTheGadgetGoesGivesError57) {
    std::string type = "CUSTOM,";
    type += test::kTestCtlClsidText;
    test::test_ctl_options().keep_site = true;
    ASSERT_EQ(Make("C", type), "");
    auto kept = Ref<TestCtl>(TestCtl::last);
    std::vector<std::string_view> subs{"W", "G", "C"};
    std::string error;
    try {
        MwKill(4, subs.data(), 3);
    } catch (const MError& e) {
        error = Number(e);
    }
    EXPECT_EQ(error, "57");
    EXPECT_EQ(MModel::Get().Errors().LastOleError(), 1);
}

// The hosted control asks its site for its extended control: the extended
// control object it lives in, which gives the gadget's Name ("Name" exact;
// "name" is the control's, which has none) and passes the control's own
// members on.  Kept past the gadget, it holds neither the site (no error
// 57) nor the control, reads an empty Name and knows nothing else.
TEST_F(MwCustom, TheHostedControlReadsItsNameThroughItsSiteAndKeepsNothingOnceTheGadgetGoes) {
    std::string type = "CUSTOM,";
    type += test::kTestCtlClsidText;
    ASSERT_EQ(Make("C", type), "");
    ASSERT_EQ(Make("D", type), "");
    TestCtl* ctl = HostedCtl(Presentation("C"));
    ASSERT_NE(ctl, nullptr);
    Ref<OleControlSite> site = query<OleControlSite>(ctl->Site());
    ASSERT_TRUE(site);
    Ref<Dispatch> ext;
    ASSERT_EQ(site->get_extended_control(ext.put()), S_OK);
    ASSERT_TRUE(ext);
    Ref<Dispatch> again;
    ASSERT_EQ(site->get_extended_control(again.put()), S_OK);
    EXPECT_EQ(again.get(), ext.get());
    again.reset();
    site.reset();

    auto id_of = [&](const char16_t* name, DispId* id) {
        return ext->get_ids_of_names(IID_NULL, &name, 1, LOCALE_USER_DEFAULT, id);
    };
    auto get = [&](DispId id, std::string* text) {
        DispParams none;
        ScopedVariant v;
        const HRESULT hr =
            ext->invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_PROPERTYGET, &none, &v, nullptr, nullptr);
        if (succeeded(hr) && v.vt == VT_BSTR) *text = utf16_to_utf8(bstr_view(v.bstr));
        return hr;
    };
    DispId name_id = 0, caption_id = 0, lower = 0;
    ASSERT_EQ(id_of(u"Name", &name_id), S_OK);
    EXPECT_EQ(name_id, kDispName);
    std::string text;
    ASSERT_EQ(get(name_id, &text), S_OK);
    EXPECT_EQ(text, "W,G,C");
    EXPECT_EQ(id_of(u"name", &lower), DISP_E_UNKNOWNNAME);
    // The control's Caption, set and read through the extended control.
    ASSERT_EQ(id_of(u"Caption", &caption_id), S_OK);
    ScopedVariant value(variant_bstr(u"Hello"));
    DispId named = DISPID_PROPERTYPUT;
    DispParams put;
    put.args = &value;
    put.arg_count = 1;
    put.named_ids = &named;
    put.named_count = 1;
    ASSERT_EQ(ext->invoke(caption_id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_PROPERTYPUT, &put, nullptr, nullptr,
                          nullptr),
              S_OK);
    ASSERT_EQ(get(caption_id, &text), S_OK);
    EXPECT_EQ(text, "Hello");

    std::vector<std::string_view> subs{"W", "G", "C"};
    EXPECT_NO_THROW(MwKill(4, subs.data(), 3));
    EXPECT_EQ(TestCtl::live, 1);  // D's
    ASSERT_EQ(get(name_id, &text), S_OK);
    EXPECT_EQ(text, "");
    EXPECT_EQ(id_of(u"Caption", &caption_id), DISP_E_UNKNOWNNAME);
    EXPECT_EQ(get(caption_id, &text), DISP_E_MEMBERNOTFOUND);
    ext.reset();
    EXPECT_EQ(Presentation("C"), nullptr);
    ASSERT_NE(Presentation("D"), nullptr);
    EXPECT_EQ(TestCtl::live, 1);
}

}  // namespace
}  // namespace zvk::mw

namespace zvk::mw {
namespace {

using namespace zvk::com;

// Saved states in the custom storage (the one in memory), made again by
// the test control library's classes.
class MwCustomState : public MwCustom {
  protected:
    void SetUp() override {
        MwCustom::SetUp();
        // The control library keeps a settings layer of its own, which
        // finds the folder by the environment.
        ::setenv("ZVK_SETTINGS", root.c_str(), 1);
        ASSERT_EQ(register_server_library(TESTCTL_MODULE, false), S_OK);
        ASSERT_EQ(zvk::MCustomStorage::Create(""), 0);
    }
    void TearDown() override {
        zvk::MCustomStorage::Close();
        ::unsetenv("ZVK_SETTINGS");
        MwCustom::TearDown();
    }
    static void Put32(std::vector<uint8_t>& b, uint32_t v) {
        for (int i = 0; i < 4; ++i) b.push_back(uint8_t(v >> (8 * i)));
    }
    // The test control's state: layout version, Value, Number, Caption, Text.
    static std::vector<uint8_t> ControlState(uint16_t version, bool value, int32_t number, const std::string& caption,
                                             const std::string& text) {
        std::vector<uint8_t> b{uint8_t(version), uint8_t(version >> 8), uint8_t(value ? 1 : 0), 0};
        Put32(b, uint32_t(number));
        Put32(b, uint32_t(caption.size()));
        b.insert(b.end(), caption.begin(), caption.end());
        Put32(b, uint32_t(text.size()));
        b.insert(b.end(), text.begin(), text.end());
        return b;
    }
    // A saved state: the class, the kind (0, stream data), the data.
    static void WriteState(const char16_t* name, const Guid& clsid, const std::vector<uint8_t>& data,
                           bool whole_head = true) {
        std::vector<uint8_t> b;
        Put32(b, clsid.data1);
        b.push_back(uint8_t(clsid.data2));
        b.push_back(uint8_t(clsid.data2 >> 8));
        b.push_back(uint8_t(clsid.data3));
        b.push_back(uint8_t(clsid.data3 >> 8));
        b.insert(b.end(), clsid.data4, clsid.data4 + 8);
        if (whole_head) Put32(b, 0);
        b.insert(b.end(), data.begin(), data.end());
        Ref<Storage> storage = zvk::MCustomStorage::GetStorage();
        ASSERT_TRUE(storage);
        Ref<Stream> stream;
        ASSERT_EQ(storage->create_stream(name, STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, stream.put()), S_OK);
        uint32_t wrote = 0;
        ASSERT_EQ(stream->write(b.data(), uint32_t(b.size()), &wrote), S_OK);
    }
    static std::string Prop(const char* gadget, const char16_t* name) {
        MpCustom* p = Presentation(gadget);
        if (!p || !p->ControlDispatch()) return "<no control>";
        ScopedVariant r, t;
        if (failed(comtest::call(p->ControlDispatch(), name, DISPATCH_PROPERTYGET, {}, &r))) return "<failed>";
        if (failed(variant_change_type(&t, &r, 0, VT_BSTR))) return "<not text>";
        return utf16_to_utf8(bstr_view(t.bstr));
    }
};

TEST_F(MwCustomState, AGadgetMadeFromASavedStateHasItsProperties) {
    namespace tc = zvk::ctl::testctl;
    WriteState(u"Saved", tc::kControlClsid, ControlState(1, true, -42, "&Saved", "kept text"));
    ASSERT_EQ(Make("A", "CUSTOM,<Saved>"), "");
    EXPECT_EQ(Prop("A", u"Caption"), "&Saved");
    EXPECT_EQ(Prop("A", u"Text"), "kept text");
    EXPECT_EQ(Prop("A", u"Number"), "-42");
    EXPECT_EQ(Prop("A", u"Value"), "-1");
    // The extender answers its own members beside the control's.
    EXPECT_EQ(Prop("A", u"Name"), "W,G,A");
    // A new control of the class starts from its own state.
    ASSERT_EQ(Make("B", "CUSTOM,ZvkTest.Control"), "");
    EXPECT_EQ(Prop("B", u"Text"), "");
    EXPECT_EQ(Prop("B", u"Number"), "0");
}

TEST_F(MwCustomState, AStateThatNamesNoUsableClassOrHoldsBadDataIsRefused) {
    namespace tc = zvk::ctl::testctl;
    const auto good = ControlState(1, false, 7, "Cap", "t");
    WriteState(u"Unknown", guid("{5D0A1C77-3E21-4B5A-9C4E-7B2F11A0C0FF}"), good);
    WriteState(u"Version", tc::kControlClsid, ControlState(2, false, 7, "Cap", "t"));
    auto longer = good;
    longer.push_back(0);
    WriteState(u"Longer", tc::kControlClsid, longer);
    WriteState(u"Short", tc::kControlClsid, {}, false);
    const std::string refused = "56 ^$WINDOW(\"W\",\"G\",\"C\",\"TYPE\")";
    for (const char* type :
         {"CUSTOM,<Unknown>", "CUSTOM,<Version>", "CUSTOM,<Longer>", "CUSTOM,<Short>", "CUSTOM,<Missing>"}) {
        EXPECT_EQ(Make("C", type), refused) << type;
        EXPECT_EQ(GetW({"W", "G", "C", "TYPE"}), "<none>") << type;
    }
    // The states refused are still there, and a good one still makes its control.
    EXPECT_EQ(zvk::MCustomStorage::IsStream("Version"), 0);
    WriteState(u"Good", tc::kControlClsid, good);
    EXPECT_EQ(Make("C", "CUSTOM,<Good>"), "");
    EXPECT_EQ(Prop("C", u"Number"), "7");
}

}  // namespace
}  // namespace zvk::mw
