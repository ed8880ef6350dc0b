// The type tables of hosted control classes: events and parameters in
// name order, property names (the stock ones for every class), the value
// property of exclusive groups, the cache keeping a table while someone
// holds it; the arguments of one firing (reverse positional order, named
// ones, omitted ones left out) and their write-back to by-reference
// parameters; the toolbox picture's reference.
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>
#include <vector>

#include "mwapi/model/control_types.h"
#include "platform/com/bstr.h"
#include "platform/com/class_registry.h"
#include "platform/settings.h"
#include "tests/unit/mw_test_control.h"

namespace zvk::mw {
namespace {

using namespace zvk::com;

constexpr Guid kClsid = guid("{8A51F0D2-6C1E-4E0B-9F1A-0D3C5B7E9A11}");
constexpr Guid kEventsIid = guid("{8A51F0D2-6C1E-4E0B-9F1A-0D3C5B7E9A12}");
constexpr Guid kIid = guid("{8A51F0D2-6C1E-4E0B-9F1A-0D3C5B7E9A13}");

constexpr ParamInfo kMoveParams[] = {{"b", VT_I4}, {"a", VT_BYREF | VT_I4}, {"c", VT_BYREF | VT_BSTR}};
constexpr MemberInfo kEvents[] = {
    {"Zoom", 3, MemberKind::method},
    {"Move", 7, MemberKind::method, VT_EMPTY, kMoveParams},
    {"Click", 1, MemberKind::method},
};
constexpr ParamInfo kValueParam[] = {{"v", VT_BOOL}};
constexpr MemberInfo kMembers[] = {
    {"Value", 0, MemberKind::get, VT_BOOL},
    {"Value", 0, MemberKind::put, VT_EMPTY, kValueParam},
    {"Refresh", -550, MemberKind::method},
    {"Width", 12, MemberKind::get, VT_I4},
};
constexpr ClassInfo kEventsInfo{kEventsIid, "Events", kEvents};
constexpr ClassInfo kInfo{kIid, "Thing", kMembers};
constexpr ImplementedInterface kImpl[] = {
    {&kInfo, IMPLTYPEFLAG_FDEFAULT},
    // A restricted source and a source that is not the default come first.
    {&kInfo, IMPLTYPEFLAG_FDEFAULT | IMPLTYPEFLAG_FSOURCE | IMPLTYPEFLAG_FRESTRICTED},
    {&kInfo, IMPLTYPEFLAG_FSOURCE},
    {&kEventsInfo, IMPLTYPEFLAG_FDEFAULT | IMPLTYPEFLAG_FSOURCE},
};
constexpr CoClassInfo kAlias{kClsid, "Thing", kImpl, ValueDecl::bool_alias};
constexpr CoClassInfo kPlain{kClsid, "Thing", kImpl};

std::shared_ptr<MCtlEventList> table(const CoClassInfo& c) {
    auto t = std::make_shared<MCtlEventList>(c.clsid);
    t->ReadEvents(c);
    t->ReadProperties(kInfo, c.value_decl);
    return t;
}

TEST(MwControlTypes, EventsAndParametersAreKeptInNameOrder) {
    auto t = table(kAlias);
    ASSERT_EQ(t->EventCount(), 3u);
    EXPECT_EQ(t->EventAt(0).Name(), "Click");
    EXPECT_EQ(t->EventAt(1).Name(), "Move");
    EXPECT_EQ(t->EventAt(2).Name(), "Zoom");
    const MCtlEventInfo* move = t->FindByDispid(7);
    ASSERT_NE(move, nullptr);
    EXPECT_EQ(t->FindByName("Move"), move);
    EXPECT_EQ(t->FindByName("move"), nullptr);
    ASSERT_EQ(move->ParamCount(), 3u);
    // "a" "b" "c", each with its call position.
    EXPECT_EQ(move->GetParamName(0), "a");
    EXPECT_EQ(move->Position(0), 1);
    EXPECT_EQ(move->GetParamName(1), "b");
    EXPECT_EQ(move->Position(1), 0);
    struct Case {
        const char* name;
        bool found;
        int index;
    } cases[] = {{"a", true, 0}, {"c", true, 2}, {"0", false, -1}, {"bb", false, 1}, {"z", false, 2}};
    for (const Case& c : cases) {
        int i = 99;
        EXPECT_EQ(move->FindParam(c.name, &i), c.found) << c.name;
        EXPECT_EQ(i, c.index) << c.name;
    }
    EXPECT_EQ(move->FindByPosition(2), 2);
    EXPECT_EQ(move->FindByPosition(3), -1);
}

TEST(MwControlTypes, PropertyNamesAndTheValuePropertyOfExclusiveGroups) {
    auto t = table(kAlias);
    struct Case {
        DispId id;
        const char* name;
    } cases[] = {{DISPID_FONT, "Font"}, {DISPID_HWND, "hWnd"}, {DISPID_CAPTION, "Caption"},
                 {0, "Value"},          {12, "Width"},         {-550, ""},
                 {99, ""}};
    for (const Case& c : cases) EXPECT_EQ(t->GetPropertyName(c.id), c.name) << c.id;
    EXPECT_EQ(t->PropertyCount(), 2u);  // Value once, Width; methods are no properties
    EXPECT_TRUE(t->BooleanValue());
    EXPECT_EQ(t->ValueDispid(), 0);
    // A Value declared as the plain truth value takes no part in groups.
    auto p = table(kPlain);
    EXPECT_FALSE(p->BooleanValue());
    EXPECT_EQ(p->GetPropertyName(DISPID_FONT), "Font");
}

TEST(MwControlTypes, TheCacheKeepsATablePerClassWhileSomeoneHoldsIt) {
    MCtlEventListCache& cache = MCtlEventListCache::Get();
    const std::size_t before = cache.Count();
    auto a = cache.Acquire(kAlias, &kInfo);
    auto b = cache.Acquire(kAlias, &kInfo);
    EXPECT_EQ(a, b);
    EXPECT_EQ(cache.Count(), before + 1);
    // From a live control: its user class id names the table.
    test::TestCtlRegistration served;
    Ref<Unknown> control;
    ASSERT_EQ(create_instance(test::kTestCtlClsid, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, control.put_void()),
              S_OK);
    auto c = cache.AcquireFromObject(control.get());
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->Clsid(), test::kTestCtlClsid);
    EXPECT_NE(c->FindByName("Click"), nullptr);
    EXPECT_TRUE(c->BooleanValue());
    EXPECT_EQ(c->GetPropertyName(1), "Caption");
    EXPECT_EQ(cache.AcquireFromObject(control.get()), c);
    a.reset();
    b.reset();
    c.reset();
    EXPECT_EQ(cache.Count(), before);
    EXPECT_EQ(cache.FindByClsid(kClsid), nullptr);
}

// The arguments of Move(b, a, c) as a caller passes them: last first.
struct MoveCall {
    int32_t a = 5;
    Bstr c = bstr_alloc(u"text");
    Variant args[3];
    DispParams params{args, nullptr, 3, 0};
    MoveCall() {
        args[0].vt = VT_BYREF | VT_BSTR;
        args[0].pbstr = &c;
        args[1].vt = VT_BYREF | VT_I4;
        args[1].pi4 = &a;
        args[2] = variant_i4(9);
    }
    ~MoveCall() { bstr_free(c); }
};

TEST(MwControlTypes, ArgumentsAreReadInNameOrderAndByReferenceOnesWrittenBack) {
    auto t = table(kAlias);
    const MCtlEventInfo& move = *t->FindByDispid(7);
    MoveCall call;
    auto args = MCtlEventArgs::Build(&call.params, move, t);
    ASSERT_NE(args, nullptr);
    EXPECT_EQ(args->Used(), 3);
    EXPECT_EQ(args->GetArgText(0), "5");     // a
    EXPECT_EQ(args->GetArgText(1), "9");     // b
    EXPECT_EQ(args->GetArgText(2), "text");  // c
    EXPECT_TRUE(args->IsByRef(0));
    EXPECT_FALSE(args->IsByRef(1));
    args->SetArgText(0, "7");
    args->SetArgText(1, "8");
    args->SetArgText(2, "new");
    args->WriteBack(&call.params);
    EXPECT_EQ(call.a, 7);
    EXPECT_EQ(call.args[2].i4, 9);  // by value: unchanged
    EXPECT_EQ(utf16_to_utf8(bstr_view(call.c)), "new");
    // A text that is no number is not written into a number.
    args->SetArgText(0, "abc");
    args->WriteBack(&call.params);
    EXPECT_EQ(call.a, 7);
}

TEST(MwControlTypes, OmittedAndNamedArgumentsFindTheirParameters) {
    auto t = table(kAlias);
    const MCtlEventInfo& move = *t->FindByDispid(7);
    // b omitted (VT_ERROR, as for a missing optional argument), c named.
    Variant args[3];
    args[0] = variant_bstr(u"named c");
    args[1] = variant_error(DISP_E_PARAMNOTFOUND);
    args[2] = variant_i4(1);  // position 0: b ... as the last positional
    DispId named[] = {2};
    // Entries: [0] named c, then positional ones last first: [1] is
    // position 1 (a), [2] position 0 (b).
    DispParams p{args, named, 3, 1};
    auto a = MCtlEventArgs::Build(&p, move, t);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->Used(), 2);
    EXPECT_FALSE(a->Passed(0));  // a was VT_ERROR
    EXPECT_EQ(a->GetArgText(1), "1");
    EXPECT_EQ(a->GetArgText(2), "named c");
    EXPECT_EQ(a->FirstArg(), 1);
    EXPECT_EQ(a->LastArg(), 2);
    EXPECT_EQ(a->PrevArg(0), -1);
    EXPECT_EQ(a->NextArg(-1), 1);
    EXPECT_EQ(a->NextArg(2), 3);
    for (Variant& v : args) variant_clear(&v);
    // No arguments at all.
    DispParams none{};
    auto n = MCtlEventArgs::Build(&none, move, t);
    EXPECT_EQ(n->Used(), 0);
    EXPECT_EQ(n->FirstArg(), -1);
}

TEST(MwControlTypes, TheToolboxPictureIsAResourceReference) {
    const auto root = std::filesystem::temp_directory_path() / ("zvk_mw_types_" + std::to_string(::getpid()));
    std::filesystem::create_directories(root);
    settings_set_root(root.string());
    const std::string clsid = "{8A51F0D2-6C1E-4E0B-9F1A-0D3C5B7E9A11}";
    std::string key = kClassesKey;
    key += "/CLSID/" + clsid + "/ToolboxBitmap32";
    ASSERT_TRUE(settings_set_string(key, "", "/usr/lib/zvk/thing.so,  2"));
    EXPECT_EQ(GetToolboxBitmapSource(clsid), "R,/usr/lib/zvk/thing.so,2");
    EXPECT_EQ(GetToolboxBitmapSource("{8A51F0D2-6C1E-4E0B-9F1A-0D3C5B7E9A99}"), "");
    settings_set_root("");
    std::filesystem::remove_all(root);
}

}  // namespace
}  // namespace zvk::mw
