// Dispatch from member tables: lookup by name, argument checking and
// conversion, by-reference arguments, errors in both forms, type
// information and enumerators, on the test class made in this process.
#include <gtest/gtest.h>

#include "../com/widget.h"
#include "com_test_util.h"

using namespace zvk::com;
using comtest::call;
using comtest::text;

namespace {

// Asks the class factory for an object per test, with no outer and IDispatch as the first
// interface, so the tests reach its members through ids, names and argument arrays alone.
class ComDispatch : public ::testing::Test {
  protected:
    void SetUp() override {
        // A fatal failure in SetUp keeps googletest from running the test body, so the tests use
        // obj without a null check.
        ASSERT_EQ(widget::make_factory()->create_instance(nullptr, IID_IDispatch, obj.put_void()), S_OK);
    }
    Ref<Dispatch> obj;
};

TEST_F(ComDispatch, NamesAreFoundWithoutRegardToCaseWithNamedArguments) {
    struct Case {
        std::vector<const char16_t*> names;
        HRESULT expect;
        std::vector<DispId> ids;
    };
    // In each row names[0] is the member and the rest are its parameters, with ids answering slot
    // by slot. For add, B, a the result is 2 for the member, then 1 and 0 for the parameter
    // positions. One unknown name fails the call, yet the names that were found still get their
    // ids, as in {2, DISPID_UNKNOWN}.
    const Case cases[] = {
        {{u"echo"}, S_OK, {1}},
        {{u"ECHO"}, S_OK, {1}},
        {{u"Echo1"}, DISP_E_UNKNOWNNAME, {DISPID_UNKNOWN}},
        {{u""}, DISP_E_UNKNOWNNAME, {DISPID_UNKNOWN}},
        {{u"add", u"B", u"a"}, S_OK, {2, 1, 0}},
        {{u"add", u"c"}, DISP_E_UNKNOWNNAME, {2, DISPID_UNKNOWN}},
        {{u"value"}, S_OK, {DISPID_VALUE}},
        {{u"_newenum"}, S_OK, {DISPID_NEWENUM}},
    };
    for (const Case& c : cases) {
        // Filled with 99, which no row expects, so a slot the call leaves unwritten shows up in
        // the comparison.
        std::vector<DispId> got(c.names.size(), 99);
        EXPECT_EQ(obj->get_ids_of_names(IID_NULL, c.names.data(), static_cast<uint32_t>(c.names.size()), 0,
                                        got.data()),
                  c.expect);
        EXPECT_EQ(got, c.ids);
    }
    DispId id;
    const char16_t* n = u"Echo";
    // The interface id argument must be IID_NULL. Even a real interface id such as IID_IDispatch
    // is refused, though the name itself exists.
    EXPECT_EQ(obj->get_ids_of_names(IID_IDispatch, &n, 1, 0, &id), DISP_E_UNKNOWNINTERFACE);
}

TEST_F(ComDispatch, ArgumentCountsTypesAndKinds) {
    struct Case {
        const char16_t* name;
        uint16_t flags;
        // A function builds the arguments when the row is run, so the table holds only pointers
        // and owns no strings.
        std::vector<Variant> (*args)();
        HRESULT expect;
        int32_t result;  // VT_I4 result when S_OK
        uint32_t arg_err = 0;
    };
    // Add has an optional second parameter that counts as 1 when left out, hence 2 gives 3. The
    // expected arg_err is an index into the argument array, which is stored last first, not the
    // position as written in the call.
    const Case cases[] = {
        {u"Add", DISPATCH_METHOD,
         [] {
             return std::vector<Variant>{variant_i4(2), variant_i4(3)};
         },
         S_OK, 5},
        // optional parameter omitted, or passed as the omitted marker
        {u"Add", DISPATCH_METHOD, [] { return std::vector<Variant>{variant_i4(2)}; }, S_OK, 3},
        {u"Add", DISPATCH_METHOD,
         [] {
             return std::vector<Variant>{variant_i4(2), variant_error(DISP_E_PARAMNOTFOUND)};
         },
         S_OK, 3},
        // arguments converted to the declared type
        {u"Add", DISPATCH_METHOD,
         [] {
             // The text becomes 40 and 1.5 rounds to 2, which makes 42. Cutting off the fraction
             // would give 41.
             return std::vector<Variant>{variant_bstr(u"40"), variant_r8(1.5)};
         },
         S_OK, 42},
        {u"Add", DISPATCH_METHOD,
         [] {
             // The bad text is the first of two arguments, so in the reversed array it sits at
             // index 1.
             return std::vector<Variant>{variant_bstr(u"x"), variant_i4(1)};
         },
         DISP_E_TYPEMISMATCH, 0, 1},
        {u"Add", DISPATCH_METHOD,
         [] {
             // 1e10 is a number but lies beyond the 32-bit limit of 2147483647, so the error is
             // overflow and not a type mismatch. As the last argument it has index 0.
             return std::vector<Variant>{variant_i4(1), variant_r8(1e10)};
         },
         DISP_E_OVERFLOW, 0, 0},
        // wrong counts
        {u"Add", DISPATCH_METHOD, [] { return std::vector<Variant>{}; }, DISP_E_BADPARAMCOUNT, 0},
        {u"Add", DISPATCH_METHOD,
         [] {
             return std::vector<Variant>{variant_i4(1), variant_i4(2), variant_i4(3)};
         },
         DISP_E_BADPARAMCOUNT, 0},
        {u"Add", DISPATCH_METHOD, [] { return std::vector<Variant>{variant_error(DISP_E_PARAMNOTFOUND)}; },
         DISP_E_PARAMNOTOPTIONAL, 0},
        // a get of a method, a put of a read-only property
        {u"Add", DISPATCH_PROPERTYGET, [] { return std::vector<Variant>{variant_i4(1)}; },
         DISP_E_MEMBERNOTFOUND, 0},
        {u"Where", DISPATCH_PROPERTYPUT, [] { return std::vector<Variant>{variant_bstr(u"x")}; },
         DISP_E_MEMBERNOTFOUND, 0},
        // method-or-get, as the automation client calls a chain
        {u"Value", DISPATCH_METHOD | DISPATCH_PROPERTYGET, [] { return std::vector<Variant>{}; }, S_OK, 0},
    };
    for (const Case& c : cases) {
        ScopedVariant r;
        uint32_t arg_err = 99;
        HRESULT h = call(obj.get(), c.name, c.flags, c.args(), &r, nullptr, &arg_err);
        EXPECT_EQ(h, c.expect) << hresult_name(h);
        if (h == S_OK) {
            EXPECT_EQ(r.vt, VT_I4);
            // The Value row expects 0, so it relies on an object whose value has not been put yet.
            EXPECT_EQ(r.i4, c.result);
        }
        // Only these two errors are tied to one argument in the table. The other rows leave
        // arg_err at its default, and it is not compared.
        if (h == DISP_E_TYPEMISMATCH || h == DISP_E_OVERFLOW) EXPECT_EQ(arg_err, c.arg_err);
    }
    // a named argument out of order, and one that names no parameter
    Variant args[2] = {variant_i4(10), variant_i4(5)};  // last first: b=10 (named), a=5
    // Named arguments come first in the array and named[i] belongs to args[i]. So args[0], the 10,
    // goes to parameter 1, and the remaining 5 fills position 0, giving 15.
    DispId named[1] = {1};
    DispParams p{args, named, 2, 1};
    ScopedVariant r;
    EXPECT_EQ(obj->invoke(2, IID_NULL, 0, DISPATCH_METHOD, &p, &r, nullptr, nullptr), S_OK);
    EXPECT_EQ(r.i4, 15);
    // The same argument now names parameter 7, which Add does not have. The error index is 0
    // because the argument is still args[0].
    named[0] = 7;
    uint32_t arg_err = 99;
    EXPECT_EQ(obj->invoke(2, IID_NULL, 0, DISPATCH_METHOD, &p, &r, nullptr, &arg_err), DISP_E_PARAMNOTFOUND);
    EXPECT_EQ(arg_err, 0u);
    // An unknown member id is reported even with no parameter block at all.
    EXPECT_EQ(obj->invoke(77, IID_NULL, 0, DISPATCH_METHOD, nullptr, &r, nullptr, nullptr),
              DISP_E_MEMBERNOTFOUND);
}

TEST_F(ComDispatch, PutsByReferenceArgumentsAndObjectResults) {
    ScopedVariant r;
    EXPECT_EQ(call(obj.get(), u"Value", DISPATCH_PROPERTYPUT, {variant_i4(70)}), S_OK);
    EXPECT_EQ(call(obj.get(), u"value", DISPATCH_PROPERTYGET, {}, &r), S_OK);
    EXPECT_EQ(r.i4, 70);
    // by reference: the callee writes into the caller's storage
    int32_t n = 41;
    // The string is passed by address because the callee may put a different one in its place.
    // Whatever s holds after the call is still the caller's to free.
    Bstr s = bstr_alloc(u"hi");
    EXPECT_EQ(comtest::bump_by_ref(obj.get(), &n, &s), S_OK);
    EXPECT_EQ(n, 42);
    EXPECT_EQ(bstr_view(s), u"hi!");
    bstr_free(s);
    // a by-value argument where a reference is declared is refused
    uint32_t arg_err = 9;
    // The second parameter of Bump is optional, so leaving it out is no error here and the refusal
    // concerns the first argument alone.
    EXPECT_EQ(call(obj.get(), u"Bump", DISPATCH_METHOD, {variant_i4(1)}, nullptr, nullptr, &arg_err),
              DISP_E_TYPEMISMATCH);
    EXPECT_EQ(arg_err, 0u);
    // an object result holds a reference of its own
    EXPECT_EQ(call(obj.get(), u"Child", DISPATCH_PROPERTYGET, {variant_bstr(u"kid")}, &r), S_OK);
    ASSERT_EQ(r.vt, VT_DISPATCH);
    ScopedVariant name;
    EXPECT_EQ(call(r.disp, u"Name", DISPATCH_PROPERTYGET, {}, &name), S_OK);
    EXPECT_EQ(text(name), u"kid");
    // an object converts to text through its default member
    ScopedVariant as_text;
    // The text is the child's value. The parent was set to 70 above, so "0" also shows that the
    // child keeps a value of its own.
    EXPECT_EQ(variant_change_type(&as_text, &r, 0, VT_BSTR), S_OK);
    EXPECT_EQ(text(as_text), u"0");
    // With this flag the default member may not be read, which leaves an object no way to become
    // text.
    EXPECT_EQ(variant_change_type(&as_text, &r, VARIANT_NOVALUEPROP, VT_BSTR), DISP_E_TYPEMISMATCH);
}

TEST_F(ComDispatch, ErrorsAsExceptionRecordsAndAsErrorInformation) {
    ExcepInfo ex;
    // With one argument Fail reports through the exception record: invoke returns DISP_E_EXCEPTION
    // and the requested code travels in scode. The cast is needed because 0x80040A05 does not fit
    // a positive int32_t.
    EXPECT_EQ(call(obj.get(), u"Fail", DISPATCH_METHOD, {variant_i4(int32_t(0x80040A05))}, nullptr, &ex),
              DISP_E_EXCEPTION);
    EXPECT_EQ(uint32_t(ex.scode), 0x80040A05u);
    EXPECT_EQ(bstr_view(ex.source), u"ZvkTest");
    EXPECT_EQ(bstr_view(ex.description), u"failed on purpose");
    excepinfo_clear(&ex);
    EXPECT_EQ(ex.source, nullptr);

    // A second argument of 1 switches Fail to the other form, where the code itself is returned
    // and the details wait in the error slot.
    EXPECT_EQ(call(obj.get(), u"Fail", DISPATCH_METHOD, {variant_i4(int32_t(E_FAIL)), variant_i4(1)}),
              E_FAIL);
    ErrorInfo* info = nullptr;
    ASSERT_EQ(error_info_get(&info), S_OK);
    // The fields are taken before the release and compared after it, so they must not depend on
    // info staying alive.
    ErrorFields f = error_info_fields(info);
    info->release();
    EXPECT_EQ(f.guid, widget::kClsid);
    EXPECT_EQ(f.source, "ZvkTest");
    EXPECT_EQ(f.description, "failed with error information");
    EXPECT_EQ(f.help_context, 7u);
    // taken once: the slot is empty afterwards
    EXPECT_EQ(error_info_get(&info), S_FALSE);
    // info still held the released pointer before this call, so null here proves that an empty
    // slot overwrites the output.
    EXPECT_EQ(info, nullptr);
}

TEST_F(ComDispatch, TypeInformationComesFromTheTable) {
    uint32_t count = 0;
    EXPECT_EQ(obj->get_type_info_count(&count), S_OK);
    EXPECT_EQ(count, 1u);
    Ref<TypeInfo> ti;
    ASSERT_EQ(obj->get_type_info(0, 0, ti.put()), S_OK);
    const ClassInfo* ci = nullptr;
    ASSERT_EQ(ti->get_class_info(&ci), S_OK);
    EXPECT_EQ(ci->iid, widget::kIid);
    const MemberInfo* m = nullptr;
    bool saw_bump = false;
    // The first index that fails ends the walk, so the members must be numbered from 0 without
    // gaps.
    for (uint32_t i = 0; succeeded(ti->get_member(i, &m)); ++i)
        if (std::string_view(m->name) == "Bump") {
            saw_bump = true;
            EXPECT_EQ(m->kind, MemberKind::method);
            // Fatal on purpose, since the next checks index params[0] and params[1].
            ASSERT_EQ(m->params.size(), 2u);
            EXPECT_EQ(m->params[0].type, VT_BYREF | VT_I4);
            EXPECT_TRUE(m->params[1].optional);
        }
    // Without this flag a table lacking Bump would pass, as the checks inside the loop would never
    // run.
    EXPECT_TRUE(saw_bump);
    EXPECT_EQ(ti->get_member(static_cast<uint32_t>(ci->members.size()), &m), TYPE_E_ELEMENTNOTFOUND);
    Bstr names[3] = {};
    uint32_t got = 0;
    // Slot 0 receives the member's name and the parameter names follow, so Add with a and b fills
    // exactly three. The caller owns the strings and frees them below.
    EXPECT_EQ(ti->get_names(2, names, 3, &got), S_OK);
    ASSERT_EQ(got, 3u);
    EXPECT_EQ(bstr_view(names[0]), u"Add");
    EXPECT_EQ(bstr_view(names[2]), u"b");
    for (Bstr b : names) bstr_free(b);
    EXPECT_EQ(ti->get_names(99, names, 3, &got), TYPE_E_ELEMENTNOTFOUND);
}

TEST_F(ComDispatch, EnumeratorGivesSnapshotCopies) {
    ScopedVariant r;
    ASSERT_EQ(obj->invoke(DISPID_NEWENUM, IID_NULL, 0, DISPATCH_PROPERTYGET, nullptr, &r, nullptr, nullptr),
              S_OK);
    ASSERT_EQ(r.vt, VT_UNKNOWN);
    // The query takes a reference of its own, separate from the one r holds.
    Ref<EnumVariant> e = query<EnumVariant>(r.unk);
    ASSERT_TRUE(e);
    Variant items[2];
    uint32_t fetched = 0;
    // The collection holds 1, 2 and "three", so this call takes the two integers and leaves the
    // string.
    EXPECT_EQ(e->next(2, items, &fetched), S_OK);
    EXPECT_EQ(fetched, 2u);
    EXPECT_EQ(items[1].i4, 2);
    Ref<EnumVariant> c;
    // The clone starts at the same place, with one item left, and moves on its own from there.
    // Reading e to its end below does not move c.
    EXPECT_EQ(e->clone(c.put()), S_OK);
    EXPECT_EQ(e->next(2, items, &fetched), S_FALSE);  // one left
    EXPECT_EQ(fetched, 1u);
    EXPECT_EQ(bstr_view(items[0].bstr), u"three");
    // Fetched items belong to the caller. The string has to be cleared, while the integers hold
    // nothing to free.
    variant_clear(&items[0]);
    // Skipping past the end is not an error: S_FALSE says that fewer than five were left.
    EXPECT_EQ(c->skip(5), S_FALSE);
    EXPECT_EQ(c->reset(), S_OK);
    EXPECT_EQ(c->next(1, items, &fetched), S_OK);
    EXPECT_EQ(items[0].i4, 1);
}

TEST_F(ComDispatch, EveryValueTypeComesBackAsMade) {
    const VarType types[] = {VT_EMPTY, VT_NULL, VT_I2,   VT_I4,   VT_UI1,   VT_BOOL,    VT_R4,
                             VT_R8,    VT_CY,   VT_DATE, VT_BSTR, VT_ERROR, VT_DISPATCH};
    for (VarType t : types) {
        ScopedVariant r;
        ASSERT_EQ(call(obj.get(), u"Make", DISPATCH_METHOD, {variant_i2(int16_t(t))}, &r), S_OK) << t;
        EXPECT_EQ(r.vt, t);
        ScopedVariant echo;
        // Echo gets a copy, so r stays intact for the comparison afterwards.
        Variant copy;
        ASSERT_EQ(variant_copy(&copy, &r), S_OK);
        ASSERT_EQ(call(obj.get(), u"Echo", DISPATCH_METHOD, {copy}, &echo), S_OK);
        EXPECT_EQ(echo.vt, t);
        // For strings and objects the raw bits are a pointer, and equal values need not share one,
        // so only the type is compared for them.
        if (t != VT_BSTR && t != VT_DISPATCH) EXPECT_EQ(echo.raw, r.raw) << t;
    }
    // arrays: a 2-D array with bounds 1.., summed back
    ScopedVariant m;
    ASSERT_EQ(call(obj.get(), u"Matrix", DISPATCH_METHOD, {variant_i4(2), variant_i4(3)}, &m), S_OK);
    ASSERT_EQ(m.vt, VT_ARRAY | VT_VARIANT);
    int32_t ub = 0;
    // Dimensions are counted from 1, so 2 is the second one. Its lower bound is 1, which makes the
    // upper bound equal to its size, 3.
    EXPECT_EQ(safearray_get_ubound(m.array, 2, &ub), S_OK);
    EXPECT_EQ(ub, 3);
    Variant copy;
    ASSERT_EQ(variant_copy(&copy, &m), S_OK);
    ScopedVariant sum;
    EXPECT_EQ(call(obj.get(), u"Sum", DISPATCH_METHOD, {copy}, &sum), S_OK);
    // The elements follow 10 * row + column, so the rows add up to 36 and 66, and the total is
    // 102.
    EXPECT_EQ(sum.r8, 11 + 12 + 13 + 21 + 22 + 23);
}

TEST(ComDispGetParam, ByPositionOrNameWithConversion) {
    // DO-style arguments: "ROU" first, then 7; the last one named as 5
    Variant args[3] = {variant_bstr(u"12"), variant_i4(7), variant_bstr(u"ROU")};
    DispId named[1] = {5};
    // Three arguments, one of them named. Position 0 is args[2] and position 1 is args[1], while
    // args[0] answers only to its name, 5.
    DispParams p{args, named, 3, 1};
    struct Case {
        uint32_t position;
        VarType vt;
        HRESULT expect;
        int32_t value;  // VT_I4 results
    };
    // Position 2 would land on args[0] by counting, but that argument is named, so it is not
    // found. "ROU" is present yet is no number, which is a mismatch and not a missing parameter.
    const Case cases[] = {
        {1, VT_I4, S_OK, 7},
        {1, VT_BSTR, S_OK, 0},
        {5, VT_I4, S_OK, 12},
        {0, VT_I4, DISP_E_TYPEMISMATCH, 0},
        {2, VT_I4, DISP_E_PARAMNOTFOUND, 0},
        {4, VT_BSTR, DISP_E_PARAMNOTFOUND, 0},
    };
    for (const Case& c : cases) {
        ScopedVariant out;
        uint32_t arg_err = 99;
        EXPECT_EQ(disp_get_param(&p, c.position, c.vt, &out, &arg_err), c.expect) << c.position;
        if (c.expect == S_OK && c.vt == VT_I4) EXPECT_EQ(out.i4, c.value);
        if (c.expect == DISP_E_TYPEMISMATCH) EXPECT_EQ(arg_err, 2u);  // the args[] index
    }
    ScopedVariant text;
    EXPECT_EQ(disp_get_param(&p, 0, VT_BSTR, &text, nullptr), S_OK);
    // The local variable hides the imported function of the same name, hence the qualified call.
    EXPECT_EQ(comtest::text(text), u"ROU");
    // The array still owns the strings "12" and "ROU" after the lookups, so they are cleared last.
    for (Variant& v : args) variant_clear(&v);
}

}  // namespace
