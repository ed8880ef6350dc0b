// The system's own automation objects through their dispatch interface:
// names and DISPIDs, every member's get, put and call with the results
// the objects give for wrong uses, the engine's hooks, the classes by
// ProgID; and the object device's records per job.
#include "automation/sysobj.h"

#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

#include "automation/mval_variant.h"
#include "automation/xcall.h"
#include "engine/functions/functions.h"
#include "engine/routines/routine.h"
#include "job_fixture.h"
#include "platform/com/activation.h"
#include "platform/com/bstr.h"
#include "platform/com/class_registry.h"
#include "platform/settings.h"

namespace zvk::test {
namespace {

using namespace com;

// Calls the automation objects as a client would: a name is looked up to a DISPID, the DISPID is
// invoked with Variants, and the HRESULT, the result and the reference counts are compared. The
// four main objects are static and outlive a test, so their counts are compared with a value read
// beforehand, and references taken are given back. The fixture's job_ and the global sys_tab lie
// behind many members; tests change them directly to see what the objects report. The last tests
// reach the same objects through the engine's hooks and the class registry.
constexpr uint16_t kGet = DISPATCH_PROPERTYGET;
// Automation clients whose syntax doesn't tell a call from a property read send both bits
// together.
constexpr uint16_t kCall = DISPATCH_METHOD | DISPATCH_PROPERTYGET;
constexpr uint16_t kPut = DISPATCH_PROPERTYPUT;

Variant i4(int32_t v) {
    Variant x;
    x.vt = VT_I4;
    x.i4 = v;
    return x;
}

Variant text(const char* s) {
    Variant x;
    x.vt = VT_BSTR;
    // Make a new value for each invoke, which clears its arguments after the call.
    x.bstr = bstr_from_utf8(s);
    return x;
}

std::string utf8(const Variant& v) {
    std::string s;
    // Narrows each UTF-16 unit to one char, which is right for ASCII text only. The Variant keeps
    // its string; the caller clears it.
    for (char16_t c : bstr_view(v.bstr)) s += char(c);
    return s;
}

// Invokes a DISPID with the arguments given first to last; a put passes
// the last one as the named value argument.
HRESULT invoke(SysObject& o, DispId id, uint16_t flags, std::vector<Variant> args, Variant* result) {
    // Dispatch takes arguments last to first, so {1, 2} is passed as {2, 1}. That also puts the
    // value of a put, given last, at index 0, where the named arguments have to stand.
    std::vector<Variant> rev(args.rbegin(), args.rend());
    DispId put = DISPID_PROPERTYPUT;
    // A put without arguments has no value to name. It goes out with no named argument, so that
    // the object itself can answer that one is missing.
    const bool is_put = (flags & kPut) != 0 && !rev.empty();
    DispParams p{rev.data(), is_put ? &put : nullptr, uint32_t(rev.size()), is_put ? 1u : 0u};
    HRESULT h = o.invoke(id, IID_NULL, 0, flags, &p, result, nullptr, nullptr);
    for (Variant& v : rev) variant_clear(&v);
    return h;
}

DispId id_of(SysObject& o, const char16_t* name) {
    // Starts at -2, which is neither a row nor DISPID_UNKNOWN (-1), so a lookup that writes
    // nothing can be told from one that finds nothing. The HRESULT is dropped; callers judge by
    // the id.
    DispId id = -2;
    o.get_ids_of_names(IID_NULL, &name, 1, 0, &id);
    return id;
}

class SysObjTest : public JobFixture {
  protected:
    void SetUp() override {
        JobFixture::SetUp();
        // A copy of the whole table, because puts on the configuration object write straight into
        // sys_tab and would carry over into later tests.
        saved_tab_ = sys_tab;
    }
    void TearDown() override {
        sys_tab = saved_tab_;
        JobFixture::TearDown();
    }
    sys_table saved_tab_;
};

// ---- the shared dispatch -------------------------------------------------------

SysObject* const kObjects[] = {&system_object(), &config_object(), &device_object(), &io_object()};

TEST_F(SysObjTest, EveryMemberIsFoundByItsNameInAnyCaseAndHasItsRowAsDispid) {
    for (SysObject* o : kObjects) {
        const auto members = o->members();
        for (size_t k = 0; k < members.size(); ++k) {
            std::u16string lower, upper;
            // The string called lower keeps the spelling of the table. Only upper is changed, by
            // taking 32 from the letters a to z, so "$x" becomes "$X".
            for (const char* p = members[k].name; *p; ++p) {
                lower += char16_t(*p);
                upper += char16_t(*p >= 'a' && *p <= 'z' ? *p - 32 : *p);
            }
            // The DISPID of a member is its row number, so reordering a table changes the numbers
            // that clients see.
            EXPECT_EQ(id_of(*o, lower.c_str()), DispId(k)) << members[k].name;
            EXPECT_EQ(id_of(*o, upper.c_str()), DispId(k)) << members[k].name;
        }
    }
}

TEST_F(SysObjTest, NameLookup) {
    struct Case {
        SysObject* obj;
        const char16_t* name;
        DispId id;
        HRESULT hr;
    } const cases[] = {
        {&system_object(), u"DEVICES", 1, S_OK},
        {&system_object(), u"Devices", 1, S_OK},
        {&system_object(), u"devices1", DISPID_UNKNOWN, DISP_E_UNKNOWNNAME},
        {&system_object(), u"device", DISPID_UNKNOWN, DISP_E_UNKNOWNNAME},
        {&system_object(), u"MAO", 3, S_OK},
        {&config_object(), u"UciMax", 13, S_OK},
        {&config_object(), u"control2", 4, S_OK},
        {&io_object(), u"$X", 1, S_OK},
        {&io_object(), u"$Za", 3, S_OK},
        {&io_object(), u"DrvQue", 8, S_OK},
        // only A-Z fold: a name in other letters finds nothing
        {&io_object(), u"\u00e4ddb", DISPID_UNKNOWN, DISP_E_UNKNOWNNAME},
    };
    for (const Case& c : cases) {
        // The -2 shows that a failed lookup really writes DISPID_UNKNOWN. The cases "device" and
        // "devices1" show that a name has to match in full, neither shorter nor longer.
        DispId id = -2;
        const char16_t* name = c.name;
        EXPECT_EQ(c.obj->get_ids_of_names(IID_NULL, &name, 1, 0, &id), c.hr);
        EXPECT_EQ(id, c.id);
    }
    // A member with a named argument: the member's DISPID, the argument's
    // unknown.
    const char16_t* names[] = {u"jobs", u"number"};
    DispId ids[2] = {-2, -2};
    // The call as a whole fails, yet the first id is still filled in: "jobs" gives 2.
    EXPECT_EQ(system_object().get_ids_of_names(IID_NULL, names, 2, 0, ids), DISP_E_UNKNOWNNAME);
    EXPECT_EQ(ids[0], 2);
    EXPECT_EQ(ids[1], DISPID_UNKNOWN);
}

TEST_F(SysObjTest, InterfacesCountsAndTypeInformation) {
    for (SysObject* o : kObjects) {
        const uint32_t before = o->refs();
        void* p = nullptr;
        EXPECT_EQ(o->query_interface(IID_IDispatch, &p), S_OK);
        EXPECT_EQ(p, static_cast<Dispatch*>(o));
        EXPECT_EQ(o->query_interface(IID_IUnknown, &p), S_OK);
        // Both successful queries took a reference, which the two releases below give back.
        EXPECT_EQ(o->refs(), before + 2);
        // No interface it does not have stands in for another.
        EXPECT_EQ(o->query_interface(IID_IEnumVARIANT, &p), E_NOINTERFACE);
        // p still held the pointer of the query before, so null here means that a refused query
        // clears its output.
        EXPECT_EQ(p, nullptr);
        EXPECT_EQ(o->release(), before + 1);
        EXPECT_EQ(o->release(), before);
        // Any value but 0 will do, so that the 0 checked below must have been written by the call.
        uint32_t n = 9;
        EXPECT_EQ(o->get_type_info_count(&n), S_OK);
        EXPECT_EQ(n, 0u);
        TypeInfo* ti = nullptr;
        EXPECT_EQ(o->get_type_info(0, 0, &ti), kHrNoTypeInfo);
    }
    // The static objects survive a count of 0 and a release too many.
    SysObject& io = io_object();
    while (io.refs() > 0) io.release();
    // The loop has brought the count to 0. One release more answers 0 and doesn't wrap the
    // unsigned count round, as the add_ref that follows gives 1.
    EXPECT_EQ(io.release(), 0u);
    EXPECT_EQ(io.add_ref(), 1u);
    io.release();
}

TEST_F(SysObjTest, InvokeRefusesOtherKindsAndDispidsOutsideTheTable) {
    for (SysObject* o : kObjects) {
        Variant r;
        EXPECT_EQ(invoke(*o, 1, DISPATCH_PROPERTYPUTREF, {i4(1)}, &r), E_INVALIDARG);
        // 0x10 lies beyond the four defined invoke flags (1, 2, 4 and 8); the valid get bit beside
        // it doesn't rescue the call.
        EXPECT_EQ(invoke(*o, 1, kGet | 0x10, {}, &r), E_INVALIDARG);
        EXPECT_EQ(invoke(*o, -1, kGet, {}, &r), E_INVALIDARG);
        // Rows count from 0, so the size of the table is the first DISPID past its end.
        EXPECT_EQ(invoke(*o, DispId(o->members().size()), kGet, {}, &r), E_INVALIDARG);
    }
}

// A table of the test's own with an indexed member, which the member
// access refuses both ways, beside a plain writable byte.
struct TestBlock {
    uint8_t a = 0;
    // Two-byte alignment puts this field at offset 2, which is the offset its row in kTestMembers
    // gives. Keep the two in step.
    uint16_t list = 0;
};
// The row number and dispid have to agree, as with the real objects. Row 0, without a name, is the
// default member.
constexpr sysobj_member kTestMembers[] = {
    {.name = "", .dispid = 0},
    {.name = "a", .dispid = 1, .offset = 0, .access = 0x41},
    {.name = "list", .dispid = 2, .offset = 2, .indexed = 1, .access = 0x82},
};
// Checks the rows at compile time, so a table that breaks the rules doesn't build.
static_assert(sysobj_table_valid(kTestMembers));

class TestObject final : public SysObject {
  public:
    TestObject() : SysObject(kTestMembers) {}
    TestBlock block;

  protected:
    HRESULT handle(DispId id, uint16_t flags, DispParams* params, Variant* result) override {
        // Passes the request to the shared member access, with block as the memory that the row
        // offsets count from.
        return sysobj_prop(*this, id, flags, params, result, &block, nullptr);
    }
};

TEST_F(SysObjTest, MemberAccessRefusesIndexedMembers) {
    TestObject o;
    Variant r;
    EXPECT_EQ(invoke(o, 2, kGet, {}, &r), E_INVALIDARG);
    EXPECT_EQ(invoke(o, 2, kPut, {i4(1)}, nullptr), E_INVALIDARG);
    // 0x40 is writable too
    EXPECT_EQ(invoke(o, 1, kPut, {i4(511)}, nullptr), S_OK);
    // 511 is 0x1FF; the one-byte field keeps the low eight bits, 0xFF or 255.
    EXPECT_EQ(o.block.a, 255);
    // a default the object does not give reads as nothing
    EXPECT_EQ(invoke(o, 0, kGet, {}, &r), S_OK);
    // The get succeeds with an empty result, so a client sees no error for a default that isn't
    // given.
    EXPECT_EQ(r.vt, VT_EMPTY);
}

// ---- the system object ---------------------------------------------------------------

TEST_F(SysObjTest, SystemObjectLeadsToTheOtherObjects) {
    // DISPID 1 leads to the devices, 2 to a job, 3 to the manager and 4 to the configuration. The
    // table below pairs argument lists with the expected outcome; a null expect with S_OK means
    // that some object must come back, without saying which.
    SysObject& sys = system_object();
    struct Case {
        DispId id;
        std::vector<Variant> args;
        HRESULT hr;
        Dispatch* expect;  // the object of the result, when S_OK
    };
    std::vector<Case> cases;
    cases.push_back({1, {}, S_OK, &device_object()});
    cases.push_back({3 + 1, {}, S_OK, &config_object()});
    // devices and system take no argument, although the system object
    // hands one on
    cases.push_back({1, {i4(1)}, kHrTooManyArgs, nullptr});
    cases.push_back({4, {i4(1)}, kHrTooManyArgs, nullptr});
    cases.push_back({1, {i4(1), i4(2)}, kHrTooManyArgs, nullptr});
    cases.push_back({2, {i4(1), i4(2)}, kHrTooManyArgs, nullptr});
    cases.push_back({2, {i4(7)}, E_INVALIDARG, nullptr});
    cases.push_back({2, {text("x")}, S_OK, nullptr});  // "x" reads as 0, the start-up job
    cases.push_back({0, {}, DISP_E_UNKNOWNNAME, nullptr});
    cases.push_back({3, {i4(1)}, kHrTooManyArgs, nullptr});
    for (Case& c : cases) {
        // Read before the call, since the objects are static and their count depends on what ran
        // earlier.
        const uint32_t before = c.expect ? static_cast<SysObject*>(c.expect)->refs() : 0;
        Variant r;
        EXPECT_EQ(invoke(sys, c.id, kCall, std::move(c.args), &r), c.hr) << c.id;
        if (c.hr != S_OK) {
            // A failed call leaves the result empty, so the caller has nothing to release.
            EXPECT_EQ(r.vt, VT_EMPTY);
            continue;
        }
        ASSERT_EQ(r.vt, VT_DISPATCH);
        if (c.expect) {
            EXPECT_EQ(r.disp, c.expect);
            // The result holds one reference of its own.
            EXPECT_EQ(static_cast<SysObject*>(c.expect)->refs(), before + 1);
        }
        // Clearing the Variant gives back the reference it holds. The count must then be where it
        // started, or each lookup would leave one behind.
        variant_clear(&r);
        if (c.expect) EXPECT_EQ(static_cast<SysObject*>(c.expect)->refs(), before);
    }
    Variant r;
    EXPECT_EQ(invoke(sys, 1, kPut, {i4(1)}, &r), E_INVALIDARG);
    // A caller may decline the result by passing null; the call still succeeds.
    EXPECT_EQ(invoke(sys, 1, kGet, {}, nullptr), S_OK);
}

TEST_F(SysObjTest, TheManagerOfTheDataDictionaryWhenThereIsOne) {
    Variant r;
    // With no sysobj_manager set, the member answers S_OK with an empty value, not an error.
    EXPECT_EQ(invoke(system_object(), 3, kCall, {}, &r), S_OK);
    EXPECT_EQ(r.vt, VT_EMPTY);
    // Static, so that the lambda can reach it without a capture; a lambda with a capture doesn't
    // convert to a plain function pointer. The device object serves here because the hook may
    // return any Dispatch.
    static SysObject* manager = nullptr;
    manager = &device_object();
    sysobj_manager = [] {
        // The hook hands over a reference of its own with the pointer. It ends up in the result
        // and is dropped by variant_clear, which the last count confirms.
        manager->add_ref();
        return static_cast<Dispatch*>(manager);
    };
    const uint32_t before = manager->refs();
    EXPECT_EQ(invoke(system_object(), 3, kCall, {}, &r), S_OK);
    // Taken out before the ASSERT, which returns on failure and would leave the hook set for later
    // tests.
    sysobj_manager = nullptr;
    ASSERT_EQ(r.vt, VT_DISPATCH);
    EXPECT_EQ(r.disp, manager);
    variant_clear(&r);
    EXPECT_EQ(manager->refs(), before);
}

// ---- the configuration object ----------------------------------------------------------

TEST_F(SysObjTest, ConfigurationDefaultIsTheSystemText) {
    mval s;
    // The wanted text comes from the engine's own function, so the test holds whatever that text
    // is, as long as both agree.
    sv_system(&s);
    const std::string want(s.str, s.len);
    Variant r;
    EXPECT_EQ(invoke(config_object(), 0, kGet, {}, &r), S_OK);
    ASSERT_EQ(r.vt, VT_BSTR);
    EXPECT_EQ(utf8(r), want);
    variant_clear(&r);
    EXPECT_EQ(invoke(config_object(), 0, kPut, {i4(1)}, &r), E_INVALIDARG);
}

// Each case puts a value and reads it back through the same member. The field's width decides what
// survives: 70000 - 65536 = 4464 in two bytes, 300 - 256 = 44 in one. Text is read as M reads
// numbers, so "7abc" gives 7. A refused put must leave the old value, which is why the read is
// checked there too.
TEST_F(SysObjTest, ConfigurationMembersReadAndWriteTheSystemTable) {
    SysObject& cfg = config_object();
    struct Case {
        const char16_t* name;
        Variant value;
        HRESULT hr;
        int32_t reads;  // after the put
    } cases[] = {
        {u"control", i4(70000), S_OK, 4464},  // the low 16 bits
        {u"control2", i4(-1), S_OK, 65535},   // 2 bytes read unsigned
        {u"idfcoll", i4(300), S_OK, 44},      // 1 byte
        {u"odfcoll", text("7abc"), S_OK, 7},  // M's reading of a number
        {u"maxlock", i4(-5), S_OK, -5},       // 4 bytes as they are
        {u"sysmax", text("12.9"), S_OK, 12},
        {u"hspldev", i4(3), S_OK, 3},
        {u"slogdev", i4(4), S_OK, 4},
        {u"spldev", i4(5), S_OK, 5},
        {u"spldev", text(("12" + std::string(40000, 'x')).c_str()), S_OK, 12},  // longer than a string
        {u"ucimax", i4(9), kHrReadOnly, 31},
        {u"cntnum", i4(9), kHrReadOnly, 0},
        {u"config", i4(9), kHrReadOnly, 0},
        {u"control3", i4(9), kHrReadOnly, 0},
    };
    for (Case& c : cases) {
        const DispId id = id_of(cfg, c.name);
        // Rules out both an unknown name (-1) and the default member (0), whose puts are refused
        // for another reason.
        ASSERT_GT(id, 0);
        Variant r;
        EXPECT_EQ(invoke(cfg, id, kPut, {c.value}, nullptr), c.hr) << id;
        EXPECT_EQ(invoke(cfg, id, kGet, {}, &r), S_OK);
        ASSERT_EQ(r.vt, VT_I4);
        EXPECT_EQ(r.i4, c.reads) << id;
    }
    EXPECT_EQ(sys_tab.control, 4464);
    // The same four bytes seen from the engine: -5 is stored as 4294967291, and the member's
    // signed result turns it back into -5.
    EXPECT_EQ(sys_tab.maxlock, uint32_t(-5));
}

TEST_F(SysObjTest, ConfigurationMembersRefuseWrongArguments) {
    SysObject& cfg = config_object();
    const DispId control = id_of(cfg, u"control");
    Variant r;
    EXPECT_EQ(invoke(cfg, control, kGet, {i4(1)}, &r), kHrTooManyArgs);
    // invoke sends this put with no named argument, so the object has to notice the missing value
    // itself.
    EXPECT_EQ(invoke(cfg, control, kPut, {}, nullptr), kHrArgMissing);
    EXPECT_EQ(invoke(cfg, control, kPut, {i4(1), i4(2)}, nullptr), kHrTooManyArgs);
    // A value M cannot read as a number: an omitted argument, an array.
    Variant omitted;
    // VT_ERROR with DISP_E_PARAMNOTFOUND is how automation marks an optional argument that was
    // left out. It is an argument by count, so the answer is a type mismatch and not a missing
    // argument.
    omitted.vt = VT_ERROR;
    omitted.scode = DISP_E_PARAMNOTFOUND;
    EXPECT_EQ(invoke(cfg, control, kPut, {omitted}, nullptr), DISP_E_TYPEMISMATCH);
    Variant arr;
    // Two elements, counted from index 0.
    SafeArrayBound b{2, 0};
    arr.vt = VT_ARRAY | VT_I4;
    arr.array = safearray_create(VT_I4, 1, &b);
    EXPECT_EQ(invoke(cfg, control, kPut, {arr}, nullptr), DISP_E_TYPEMISMATCH);
    // None of the refused calls may have written: the field still equals the copy taken in SetUp.
    EXPECT_EQ(sys_tab.control, saved_tab_.control);
    // No result wanted: nothing happens.
    EXPECT_EQ(invoke(cfg, control, kGet, {}, nullptr), S_OK);
}

// ---- the device object ------------------------------------------------------------------

TEST_F(SysObjTest, DeviceListAllOrOfOneType) {
    struct Case {
        std::vector<Variant> args;
        std::string list;
    };
    // The default member takes an optional device class, as a number or as text. Without one it
    // lists all devices; a class that has none, such as 99, gives an empty string and no error.
    // Device 2 is not in the full list, which fits the refusal of devtype for it in the next test.
    std::vector<Case> cases;
    cases.push_back({{},
                     "1,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18,31,32,33,34,35,36,37,46,47,48,49,50,"
                     "51,52,53,54,56,63,64,65"});
    cases.push_back({{i4(kClassObject)}, "46"});
    cases.push_back({{text("14")}, "3,4,5,6,7,8,9,10"});
    cases.push_back({{i4(99)}, ""});
    for (Case& c : cases) {
        Variant r;
        EXPECT_EQ(invoke(device_object(), 0, kGet, std::move(c.args), &r), S_OK);
        ASSERT_EQ(r.vt, VT_BSTR);
        EXPECT_EQ(utf8(r), c.list);
        variant_clear(&r);
    }
}

TEST_F(SysObjTest, DeviceFieldsOfTheCurrentOrANamedDevice) {
    SysObject& dev = device_object();
    struct Case {
        const char16_t* member;
        std::vector<Variant> args;
        HRESULT hr;
        int32_t value;
    };
    devrec* d1 = dev_get(1);
    devrec* d64 = dev_get(64);
    std::vector<Case> cases;
    cases.push_back({u"devtype", {}, S_OK, kClassTerminal});  // $IO is 1
    cases.push_back({u"devtype", {i4(46)}, S_OK, kClassObject});
    cases.push_back({u"devtype", {text("47")}, S_OK, kClassTape});
    // The member reports the address of the record as dump_addr gives it, cast to the signed 32
    // bits of a VT_I4.
    cases.push_back({u"ddb", {}, S_OK, int32_t(dump_addr(d1))});
    cases.push_back({u"ddb", {i4(64)}, S_OK, int32_t(dump_addr(d64))});
    cases.push_back({u"drvque", {i4(64)}, S_OK, int32_t(dump_addr(d64->driver))});
    // numbers without a record
    cases.push_back({u"devtype", {i4(2)}, E_INVALIDARG, 0});
    cases.push_back({u"ddb", {i4(66)}, E_INVALIDARG, 0});
    cases.push_back({u"ddb", {i4(-1)}, E_INVALIDARG, 0});
    cases.push_back({u"ddb", {i4(1), i4(2)}, kHrTooManyArgs, 0});
    for (Case& c : cases) {
        Variant r;
        EXPECT_EQ(invoke(dev, id_of(dev, c.member), kCall, std::move(c.args), &r), c.hr);
        // Only a successful call has a value to compare.
        if (c.hr != S_OK) continue;
        ASSERT_EQ(r.vt, VT_I4);
        EXPECT_EQ(r.i4, c.value);
    }
    // A put is answered like a get.
    Variant r;
    // The value of the put is taken as the device number, so "= 46" reads the class of device 46
    // and changes nothing in the record.
    EXPECT_EQ(invoke(dev, id_of(dev, u"devtype"), kPut, {i4(46)}, &r), S_OK);
    EXPECT_EQ(r.i4, kClassObject);
}

// ---- the $IO object and the object device --------------------------------------------------

int32_t io_member(const char16_t* name) {
    Variant r;
    EXPECT_EQ(invoke(io_object(), id_of(io_object(), name), kGet, {}, &r), S_OK);
    return r.i4;
}

TEST_F(SysObjTest, IoObjectDescribesWhateverDeviceIsCurrent) {
    ASSERT_EQ(io_open(46, 0), 0);
    ASSERT_EQ(io_use(46, 1, 0), 0);
    // Three characters, a new line and two more leave $X at 2 and $Y at 1, because the new line
    // sets the column back to 0.
    io_wtext("abc", 3);
    io_wnl();
    io_wtext("de", 2);
    EXPECT_EQ(io_member(u""), 46);
    EXPECT_EQ(io_member(u"$x"), 2);
    EXPECT_EQ(io_member(u"$y"), 1);
    EXPECT_EQ(io_member(u"devtype"), kClassObject);
    // The job's own record, not the table's.
    EXPECT_EQ(uint32_t(io_member(u"ddb")), dump_addr(job_.curdevrec));
    // The object device keeps a record per job, so the current record isn't the one in the device
    // table, although both name the same driver.
    EXPECT_NE(job_.curdevrec, dev_get(46));
    EXPECT_EQ(uint32_t(io_member(u"drvque")), dump_addr(dev_get(46)->driver));
    io_use(1, 1, 0);
    // Written straight into the record, to show that the object reads the current device at the
    // time of the call.
    dev_get(1)->x = 7;
    EXPECT_EQ(io_member(u""), 1);
    EXPECT_EQ(io_member(u"$x"), 7);
    EXPECT_EQ(io_member(u"devtype"), kClassTerminal);
    io_close(46, 0);

    struct Case {
        DispId id;
        uint16_t flags;
        std::vector<Variant> args;
        HRESULT hr;
    };
    std::vector<Case> cases;
    // These three names are found by a lookup, yet reading them answers as if the name were
    // unknown.
    cases.push_back({3, kGet, {}, DISP_E_UNKNOWNNAME});  // $za
    cases.push_back({4, kGet, {}, DISP_E_UNKNOWNNAME});  // $zb
    cases.push_back({5, kGet, {}, DISP_E_UNKNOWNNAME});  // $zc
    cases.push_back({1, kGet, {i4(1)}, kHrTooManyArgs});
    // The value of a put counts as an argument, and $x takes none, so the answer is too many
    // arguments and not read-only.
    cases.push_back({1, kPut, {i4(1)}, kHrTooManyArgs});
    for (Case& c : cases) {
        Variant r;
        EXPECT_EQ(invoke(io_object(), c.id, c.flags, std::move(c.args), &r), c.hr) << c.id;
    }
}

TEST_F(SysObjTest, EachJobHasItsOwnObjectDeviceRecord) {
    // Renumbers the one job record instead of making a second. Its current device therefore
    // carries over from one job number to the other.
    auto as_job = [&](uint16_t n) { job_.jobno = n; };
    ASSERT_EQ(io_open(46, 0), 0);
    ASSERT_EQ(io_use(46, 1, 0), 0);
    io_wtext("ab", 2);
    // Kept to compare with later: the other job must get a different record, and this one must
    // come back unchanged.
    devrec* mine = job_.curdevrec;
    io_use(1, 1, 0);

    // Another job: USE before its OPEN fails, its OPEN makes its own record.
    as_job(2);
    EXPECT_THROW(io_use(46, 1, 0), MError);
    ASSERT_EQ(io_open(46, 0), 0);
    ASSERT_EQ(io_use(46, 1, 0), 0);
    EXPECT_NE(job_.curdevrec, mine);
    EXPECT_EQ(job_.curdevrec->x, 0);
    io_wtext("xyz", 3);
    EXPECT_EQ(job_.curdevrec->x, 3);
    io_close(46, 0);
    // Device 1 belongs to the first job: nothing is current now.
    EXPECT_EQ(job_.curdev, 0);
    EXPECT_EQ(job_.curdevrec, nullptr);

    as_job(1);
    // No new OPEN is needed: the close made under job 2 ended that job's record and left this one
    // open.
    ASSERT_EQ(io_use(46, 1, 0), 0);
    EXPECT_EQ(job_.curdevrec, mine);
    // Still 2 from "ab", although job 2 wrote three characters to its own record in between.
    EXPECT_EQ(mine->x, 2);
    io_close(46, 0);
    // Closing the current device falls back to device 1, which this job owns; job 2 had nothing to
    // fall back to.
    EXPECT_EQ(job_.curdev, 1);
    EXPECT_THROW(io_use(46, 1, 0), MError);
}

// ---- job objects --------------------------------------------------------------------------

TEST_F(SysObjTest, JobObjectsOnePerJobWithTheirRecordFields) {
    mval a, b;
    // Without an argument the current job is meant, which in this fixture is job 1.
    ASSERT_EQ(jobobj_get(0, nullptr, &a), S_OK);
    mval one;
    // Job numbers seen from outside differ from jobno by jobno_base, so it is added here to name
    // job 1.
    one.set_int(1 + jobno_base);
    ASSERT_EQ(jobobj_get(1, &one, &b), S_OK);
    // Two requests for the same job give the same object.
    ASSERT_EQ(a.str, b.str);
    EXPECT_EQ(job_objects_alive(), 1u);
    // An object value carries its Dispatch pointer in str. reinterpret_cast adjusts no address, so
    // this holds only while Dispatch sits at the very start of SysObject.
    auto* job = reinterpret_cast<SysObject*>(reinterpret_cast<Dispatch*>(a.str));
    // One reference for each of the two requests; a and b both point at this object.
    EXPECT_EQ(job->refs(), 2u);

    job_.priority = 5;
    job_.dstack = 3;
    job_.commands = 77;
    Variant r;
    EXPECT_EQ(invoke(*job, 0, kGet, {}, &r), S_OK);
    EXPECT_EQ(r.i4, 1 + jobno_base);
    EXPECT_EQ(invoke(*job, id_of(*job, u"priority"), kGet, {}, &r), S_OK);
    EXPECT_EQ(r.i4, 5);
    EXPECT_EQ(invoke(*job, id_of(*job, u"DSTACK"), kGet, {}, &r), S_OK);
    EXPECT_EQ(r.i4, 3);
    EXPECT_EQ(invoke(*job, id_of(*job, u"commands"), kGet, {}, &r), S_OK);
    EXPECT_EQ(r.i4, 77);
    // The field takes the low 16 bits: 0x10009 becomes 9.
    EXPECT_EQ(invoke(*job, id_of(*job, u"priority"), kPut, {i4(0x10009)}, nullptr), S_OK);
    EXPECT_EQ(job_.priority, 9);
    EXPECT_EQ(invoke(*job, id_of(*job, u"dstack"), kPut, {i4(1)}, nullptr), kHrReadOnly);
    EXPECT_EQ(invoke(*job, id_of(*job, u"waitqid"), kPut, {i4(1)}, nullptr), kHrReadOnly);
    EXPECT_EQ(invoke(*job, 0, kPut, {i4(1)}, nullptr), E_INVALIDARG);
    EXPECT_EQ(job_.dstack, 3);

    mval c;
    mval far;
    // Names job 2, which doesn't exist here, so no object is made for it.
    far.set_int(2 + jobno_base);
    EXPECT_EQ(jobobj_get(1, &far, &c), E_INVALIDARG);
    EXPECT_EQ(jobobj_get(2, &one, &c), kHrTooManyArgs);

    // The last release ends the object.
    job->release();
    EXPECT_EQ(job_objects_alive(), 1u);
    // Gives back the second reference and ends the object; job must not be used after this.
    job->release();
    EXPECT_EQ(job_objects_alive(), 0u);
}

TEST_F(SysObjTest, AJobObjectOfAJobThatIsGoneRefusesItsMembers) {
    mval a;
    ASSERT_EQ(jobobj_get(0, nullptr, &a), S_OK);
    auto* job = reinterpret_cast<SysObject*>(reinterpret_cast<Dispatch*>(a.str));
    // Changing the number of the only job makes job 1 disappear. The object answers again once the
    // number is back, so it finds its job anew at each call and keeps no pointer to a record.
    job_.jobno = 2;
    Variant r;
    EXPECT_EQ(invoke(*job, 0, kGet, {}, &r), E_INVALIDARG);
    job_.jobno = 1;
    EXPECT_EQ(invoke(*job, 0, kGet, {}, &r), S_OK);
    job->release();
    EXPECT_EQ(job_objects_alive(), 0u);
}

// ---- the engine's hooks and the classes -------------------------------------------------------

// A settings store of the test's own, so that the class registry written
// at start-up is never the user's.
struct TempSettings {
    TempSettings() {
        // The process id keeps test processes that run at the same time out of each other's store.
        root = std::filesystem::temp_directory_path() / ("zvk_sysobj_" + std::to_string(::getpid()));
        // Clears what an earlier process with the same id may have left, so that registration
        // starts from an empty store.
        std::filesystem::remove_all(root);
        std::filesystem::create_directories(root);
        settings_set_root(root.string());
    }
    ~TempSettings() {
        // The store is turned away from the folder first and the folder deleted after, so the
        // settings root never names a deleted folder.
        settings_set_root("");
        std::filesystem::remove_all(root);
    }
    std::filesystem::path root;
};

TEST_F(SysObjTest, EngineHooksGiveOwnedObjectValues) {
    // Declared first and so destroyed last, after the classes have been revoked.
    TempSettings settings;
    // sysobj_init fills in the global hooks; this copy is put back at the end so that later tests
    // find the engine as it was.
    const sv_hooks saved = sv_hook;
    sysobj_init();
    ASSERT_TRUE(sv_hook.sysobj_value && sv_hook.cfgobj_get && sv_hook.io_getobject && sv_hook.jobobj_get);
    struct Case {
        int32_t (*get)(int, const mval*, mval*);
        SysObject* obj;
    } const cases[] = {
        {sv_hook.cfgobj_get, &config_object()},
        {sv_hook.io_getobject, &io_object()},
        {devobj_get, &device_object()},
    };
    mval arg;
    arg.set_int(1);
    for (const Case& c : cases) {
        const uint32_t before = c.obj->refs();
        mval v;
        ASSERT_EQ(c.get(0, nullptr, &v), S_OK);
        EXPECT_EQ(v.type, MV_OBJ);
        EXPECT_EQ(v.len, 1);  // owned
        // The mval carries the Dispatch pointer itself, hence the comparison with the base class
        // pointer and not with the SysObject.
        EXPECT_EQ(reinterpret_cast<Dispatch*>(v.str), static_cast<Dispatch*>(c.obj));
        EXPECT_EQ(c.obj->refs(), before + 1);
        // The test gives back the owned reference by hand, or the static object's count would stay
        // one too high.
        c.obj->release();
        EXPECT_EQ(c.get(1, &arg, &v), kHrTooManyArgs);
    }
    mval v;
    sv_hook.sysobj_value(&v);
    EXPECT_EQ(reinterpret_cast<Dispatch*>(v.str), static_cast<Dispatch*>(&system_object()));
    system_object().release();
    sv_hook = saved;
    sysobj_revoke_classes();
}

TEST_F(SysObjTest, ClassesAreCreatedByProgId) {
    TempSettings settings;
    // Writes the classes to the store that was just set up; clsid_from_progid below depends on it.
    EXPECT_EQ(sysobj_register_classes(), S_OK);
    struct Case {
        const char16_t* progid;
        SysObject* obj;
    } const cases[] = {
        {u"ZVK.SystemObjects", &system_object()},
        {u"ZVK.Configuration", &config_object()},
        {u"zvk.devices", &device_object()},
        {u"ZVK.IO", &io_object()},
    };
    for (const Case& c : cases) {
        Guid clsid{};
        ASSERT_EQ(clsid_from_progid(c.progid, &clsid), S_OK);
        // Ref drops the created reference at the end of each round.
        Ref<Dispatch> d;
        ASSERT_EQ(create_instance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch, d.put_void()), S_OK);
        // Creating an instance gives the one static object and not a new one. The lower-case
        // "zvk.devices" shows that the case of a ProgID doesn't matter.
        EXPECT_EQ(d.get(), static_cast<Dispatch*>(c.obj));
    }
    // A second start-up finds the store as it left it.
    EXPECT_EQ(sysobj_register_classes(), S_OK);
    // Revoked while the temporary store still exists, since settings is destroyed only when the
    // test returns.
    sysobj_revoke_classes();
}

}  // namespace
}  // namespace zvk::test
