// The class registry in the settings store, and making objects of
// registered classes in this process from the test class's library.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <unistd.h>

#include "../com/widget.h"
#include "com_test_util.h"
#include "platform/com/activation.h"
#include "platform/com/class_registry.h"
#include "platform/com/remote.h"
#include "platform/settings.h"

using namespace zvk::com;
using comtest::call;
using comtest::text;

namespace {

// Gives each test an empty settings store under the temporary directory, so registering classes
// never touches the user's own. The store's location is process-wide state, which is why TearDown
// has to undo each setting made here.
class ComRegistry : public ::testing::Test {
  protected:
    void SetUp() override {
        // The process id keeps test programs running at the same time apart. Tests within one
        // process share the path, so it is emptied first.
        root = std::filesystem::temp_directory_path() / ("zvk_com_reg_" + std::to_string(::getpid()));
        std::filesystem::remove_all(root);
        std::filesystem::create_directories(root);
        zvk::settings_set_root(root.string());
        // the server library has its own copy of the settings code: it
        // finds the same root through the environment
        ::setenv("ZVK_SETTINGS", root.string().c_str(), 1);
        // binding a file looks in the running-object table first
        com_set_runtime_dir((root / "run").string());
    }
    void TearDown() override {
        // The settings are pointed away from the directory before it is deleted, so nothing is
        // left referring to a removed root.
        zvk::settings_set_root("");
        ::unsetenv("ZVK_SETTINGS");
        com_set_runtime_dir("");
        std::filesystem::remove_all(root);
    }
    std::filesystem::path root;
};

constexpr Guid kOther = guid("{11111111-2222-3333-4444-555555555555}");

TEST_F(ComRegistry, RoundTripsAndRemoval) {
    ClassRegistration r;
    r.clsid = kOther;
    r.progid = "Zvk.Other.2";
    r.version_independent_progid = "Zvk.Other";
    r.description = "another class";
    // Only stored and read back: this test creates no object of the class, so the command is not
    // run.
    r.local_server = "/bin/false --serve";
    r.extensions = {".zot"};
    ASSERT_EQ(class_register(r), S_OK);
    Guid g;
    // Both the versioned and the version-independent name lead to the class, in upper or lower
    // case.
    for (const char16_t* name : {u"Zvk.Other.2", u"zvk.other", u"ZVK.OTHER.2"}) {
        EXPECT_EQ(clsid_from_progid(name, &g), S_OK);
        EXPECT_EQ(g, kOther);
    }
    std::string p;
    // The way back from a class gives the versioned name, not the version-independent one.
    EXPECT_EQ(progid_from_clsid(kOther, &p), S_OK);
    EXPECT_EQ(p, "Zvk.Other.2");
    // The extension was registered as .zot, so this match also ignores case.
    EXPECT_EQ(class_of_file(u"/data/file.ZOT", &g), S_OK);
    EXPECT_EQ(g, kOther);
    ClassServers s;
    EXPECT_EQ(class_servers(kOther, &s), S_OK);
    EXPECT_EQ(s.local, "/bin/false --serve");
    EXPECT_EQ(s.inproc, "");
    std::string cur;
    EXPECT_TRUE(zvk::settings_get_string("Classes/Zvk.Other/CurVer", "", cur));
    EXPECT_EQ(cur, "Zvk.Other.2");

    // a version-independent ProgID that has only CurVer follows it
    ASSERT_TRUE(zvk::settings_set_string("Classes/Zvk.Alias", "", "alias"));
    // Zvk.Alias has no class id of its own. The lookup goes from its CurVer to Zvk.Other.2 and
    // from there to kOther.
    ASSERT_TRUE(zvk::settings_set_string("Classes/Zvk.Alias/CurVer", "", "Zvk.Other.2"));
    EXPECT_EQ(clsid_from_progid(u"Zvk.Alias", &g), S_OK);
    EXPECT_EQ(g, kOther);

    // Removal takes only the class id, yet the names, the extension and the server entries must
    // all go with it. Each kind of lookup then fails with its own code.
    EXPECT_EQ(class_unregister(kOther), S_OK);
    EXPECT_EQ(clsid_from_progid(u"Zvk.Other", &g), CO_E_CLASSSTRING);
    EXPECT_EQ(progid_from_clsid(kOther, &p), REGDB_E_CLASSNOTREG);
    EXPECT_EQ(class_of_file(u"a.zot", &g), MK_E_INVALIDEXTENSION);
    EXPECT_EQ(class_servers(kOther, &s), REGDB_E_CLASSNOTREG);
}

TEST_F(ComRegistry, ClassTextsAndUnknownClasses) {
    struct Case {
        const char16_t* text;
        HRESULT expect;
    };
    // Text in braces needs only the right form, so the all-zero id and an unregistered one both
    // parse, while one digit too few fails. A slash separates keys in the settings store, so names
    // containing one must not be followed as paths.
    const Case cases[] = {
        {u"{11111111-2222-3333-4444-555555555555}", S_OK},
        {u"{00000000-0000-0000-0000-000000000000}", S_OK},
        {u"{11111111-2222-3333-4444-55555555555}", CO_E_CLASSSTRING},
        {u"No.Such.Class", CO_E_CLASSSTRING},
        {u"", CO_E_CLASSSTRING},
        {u"../../etc", CO_E_CLASSSTRING},
        {u"a/b", CO_E_CLASSSTRING},
    };
    for (const Case& c : cases) {
        Guid g;
        EXPECT_EQ(clsid_from_string(c.text, &g), c.expect) << zvk::com::utf16_to_utf8(c.text);
    }
    // the null class and an unregistered one cannot be created
    Ref<Unknown> u;
    // The null id parses as text above, but it names no class, so it fails here just like an
    // unregistered one.
    EXPECT_EQ(create_instance(IID_NULL, nullptr, CLSCTX_SERVER, IID_IUnknown, u.put_void()),
              REGDB_E_CLASSNOTREG);
    EXPECT_EQ(create_instance(kOther, nullptr, CLSCTX_SERVER, IID_IUnknown, u.put_void()),
              REGDB_E_CLASSNOTREG);
    EXPECT_FALSE(u);
    Guid g;
    // The dot belongs to the directory, so the file has no extension to look up.
    EXPECT_EQ(class_of_file(u"/dir.x/noext", &g), MK_E_INVALIDEXTENSION);
}

TEST_F(ComRegistry, InProcessServerLibrary) {
    // The second argument chooses the direction: false registers the library's classes, true at
    // the end of the test removes them.
    ASSERT_EQ(register_server_library(COM_WIDGET_MODULE, false), S_OK);
    Guid g;
    ASSERT_EQ(clsid_from_progid(u"ZvkTest.Widget", &g), S_OK);
    EXPECT_EQ(g, widget::kClsid);
    ClassServers s;
    ASSERT_EQ(class_servers(g, &s), S_OK);
    EXPECT_EQ(std::filesystem::path(s.inproc), std::filesystem::path(COM_WIDGET_MODULE));

    // clsid_from_string accepts a ProgID as well as text in braces, and both must lead to a
    // working object.
    for (const char16_t* name : {u"ZvkTest.Widget.1", u"{6A1C0B32-7E55-4C1A-9F0D-3B8E2D4C5A01}"}) {
        Guid clsid;
        ASSERT_EQ(clsid_from_string(name, &clsid), S_OK);
        Ref<Dispatch> d;
        ASSERT_EQ(create_instance(clsid, nullptr, CLSCTX_SERVER, IID_IDispatch, d.put_void()), S_OK);
        ScopedVariant where;
        EXPECT_EQ(call(d.get(), u"Where", DISPATCH_PROPERTYGET, {}, &where), S_OK);
        EXPECT_EQ(text(where), u"inproc");
        // error information set inside the library reaches this thread's slot
        EXPECT_EQ(call(d.get(), u"Fail", DISPATCH_METHOD, {variant_i4(int32_t(E_ABORT)), variant_i4(1)}),
                  E_ABORT);
        ErrorInfo* info = nullptr;
        ASSERT_EQ(error_info_get(&info), S_OK);
        EXPECT_EQ(error_info_fields(info).description, "failed with error information");
        info->release();
    }
    // aggregation is refused by the class
    Ref<Unknown> u;
    Ref<ClassFactory> f;
    ASSERT_EQ(get_class_object(widget::kClsid, CLSCTX_INPROC_SERVER, IID_IClassFactory, f.put_void()), S_OK);
    // IUnknown is the one interface an outer may ask for, so the refusal comes from the class and
    // not from a wrong request. The factory merely serves as a convenient outer.
    EXPECT_EQ(f->create_instance(f.get(), IID_IUnknown, u.put_void()), CLASS_E_NOAGGREGATION);
    // The factory is let go before unused libraries are freed, as a held pointer into a library
    // would need it to stay loaded.
    f.reset();
    free_unused_libraries();

    // a file of the registered extension opens as an object loaded from it
    std::filesystem::path file = root / "doc.zwt";
    // The temporary stream closes at the end of the statement, so the text is on disk before the
    // file is bound.
    std::ofstream(file) << "from the file";
    Ref<Dispatch> d;
    // The extension selects the class, the class selects the library, and the new object then
    // loads the file, whose content comes back as its name.
    ASSERT_EQ(bind_file(utf8_to_utf16(file.string()), IID_IDispatch, d.put_void()), S_OK);
    ScopedVariant name;
    EXPECT_EQ(call(d.get(), u"Name", DISPATCH_PROPERTYGET, {}, &name), S_OK);
    EXPECT_EQ(text(name), u"from the file");
    // The extension is registered, so the lookup of the class succeeds and the error is about the
    // file itself.
    EXPECT_EQ(bind_file(utf8_to_utf16((root / "missing.zwt").string()), IID_IDispatch, d.put_void()),
              STG_E_FILENOTFOUND);

    ASSERT_EQ(register_server_library(COM_WIDGET_MODULE, true), S_OK);
    EXPECT_EQ(clsid_from_progid(u"ZvkTest.Widget", &g), CO_E_CLASSSTRING);
}

TEST_F(ComRegistry, LibrariesThatCannotServe) {
    ClassRegistration r;
    r.clsid = kOther;
    r.inproc_server = (root / "absent.so").string();
    // Registration stores the path without opening it, so an absent library comes to light only
    // when an object is created.
    ASSERT_EQ(class_register(r), S_OK);
    Ref<Unknown> u;
    EXPECT_EQ(create_instance(kOther, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, u.put_void()),
              CO_E_DLLNOTFOUND);
    // a library without the class-object export
    r.inproc_server = CALLIN_MODULE;
    // Registering the same class id again replaces the server path, which lets one record serve
    // all three cases.
    ASSERT_EQ(class_register(r), S_OK);
    // This library exists, so the code differs from the absent one: ERRORINDLL means the file was
    // found but cannot serve.
    EXPECT_EQ(create_instance(kOther, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, u.put_void()),
              CO_E_ERRORINDLL);
    // a file that is not a library
    std::ofstream(root / "junk.so") << "not a library";
    r.inproc_server = (root / "junk.so").string();
    ASSERT_EQ(class_register(r), S_OK);
    EXPECT_EQ(create_instance(kOther, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, u.put_void()),
              CO_E_ERRORINDLL);
    // Unlike class_register, this call needs the library itself to do the registering, so a
    // missing file fails at once.
    EXPECT_EQ(register_server_library((root / "absent.so").c_str(), false), CO_E_DLLNOTFOUND);
}

}  // namespace
