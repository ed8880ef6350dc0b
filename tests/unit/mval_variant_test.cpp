// M values and Variants both ways, long string values, and writing M
// values into by-reference Variants of a given type.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <string>

#include "automation/mval_variant.h"
#include "automation/sparse_string.h"
#include "base/values.h"
#include "value_fixture.h"

using namespace zvk;
using namespace zvk::com;
using test::dec_val;
using test::text_val;

namespace {

using MvalVariantTest = test::StringAreaTest<131072>;

mval int_val(int32_t i) {
    mval v;
    v.set_int(i);
    return v;
}

mval none_val() {
    mval v;
    v.set_none();
    return v;
}

// "type:text" of an M value: its kind and its text as M would show it.
std::string describe(const mval& v) {
    switch (v.type) {
    case MV_NONE: return "none";
    case MV_INT: return "int:" + std::to_string(v.u.i);
    case MV_DEC: {
        mval s;
        num_to_str(&v, &s);
        return "dec:" + std::string(s.str, s.len);
    }
    case MV_STR: return "str:" + std::string(v.str, v.len);
    case MV_OBJ: return "obj";
    default: return "?";
    }
}

}  // namespace

TEST_F(MvalVariantTest, MValueToVariant) {
    struct Case {
        const char* name;
        mval value;
        VarType vt;
        double num;          // VT_I4, VT_R8
        std::u16string text; // VT_BSTR
    };
    const Case cases[] = {
        {"zero", int_val(0), VT_I4, 0, u""},
        {"negative", int_val(-1), VT_I4, -1, u""},
        {"largest integer", int_val(INT32_MAX), VT_I4, INT32_MAX, u""},
        {"decimal", dec_val(15, -1), VT_R8, 1.5, u""},
        {"past 32 bits", dec_val(3, 9), VT_R8, 3e9, u""},
        {"negative past 32 bits", dec_val(12345678901ull, 0, true), VT_R8, -12345678901.0, u""},
        {"leading zero stays text", text_val("01"), VT_BSTR, 0, u"01"},
        {"exponent stays text", text_val("1E3"), VT_BSTR, 0, u"1E3"},
        {"point first stays text", text_val(".5"), VT_BSTR, 0, u".5"},
        {"minus zero stays text", text_val("-0"), VT_BSTR, 0, u"-0"},
        {"empty", text_val(""), VT_BSTR, 0, u""},
        {"ANSI byte", text_val("\x80\xE9"), VT_BSTR, 0, u"\u20AC\u00E9"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScopedVariant v;
        ASSERT_EQ(val_to_variant(&v, &c.value, false), MVC_OK);
        ASSERT_EQ(v.vt, c.vt);
        if (c.vt == VT_I4) EXPECT_EQ(v.i4, c.num);
        if (c.vt == VT_R8) EXPECT_EQ(v.r8, c.num);
        if (c.vt == VT_BSTR) EXPECT_EQ(bstr_view(v.bstr), c.text);
    }
    // An undefined value is an omitted argument.
    mval u = none_val();
    ScopedVariant omitted;
    ASSERT_EQ(val_to_variant(&omitted, &u, false), MVC_OK);
    EXPECT_EQ(omitted.vt, VT_ERROR);
    EXPECT_EQ(omitted.scode, DISP_E_PARAMNOTFOUND);
}

TEST_F(MvalVariantTest, ByReferenceStorage) {
    mval i = int_val(42), s = text_val("abc"), d = dec_val(25, -1);
    Variant vi, vs, vd;
    ASSERT_EQ(val_to_variant(&vi, &i, true), MVC_OK);
    ASSERT_EQ(val_to_variant(&vs, &s, true), MVC_OK);
    ASSERT_EQ(val_to_variant(&vd, &d, true), MVC_OK);
    EXPECT_EQ(vi.vt, VT_BYREF | VT_I4);
    EXPECT_EQ(*vi.pi4, 42);
    EXPECT_EQ(vs.vt, VT_BYREF | VT_BSTR);
    EXPECT_EQ(bstr_view(*vs.pbstr), u"abc");
    EXPECT_EQ(vd.vt, VT_BYREF | VT_R8);
    EXPECT_EQ(*vd.pr8, 2.5);
    // Read back through the reference.
    mval back;
    ASSERT_EQ(variant_to_val(&back, &vs, 0), MVC_OK);
    EXPECT_EQ(describe(back), "str:abc");
    byref_storage_free(&vi);
    byref_storage_free(&vs);
    byref_storage_free(&vd);
    EXPECT_EQ(vs.vt, VT_EMPTY);
}

TEST_F(MvalVariantTest, VariantToMValue) {
    auto make = [](VarType vt, auto set) {
        Variant v;
        v.vt = vt;
        set(v);
        return v;
    };
    struct Case {
        const char* name;
        Variant in;
        int flags;
        int code;
        std::string want;
    };
    SafeArray* sa = safearray_create_vector(VT_I4, 0, 2);
    ASSERT_NE(sa, nullptr);
    Case cases[] = {
        {"empty is undefined", Variant{}, 0, MVC_OK, "none"},
        {"null is the empty string", make(VT_NULL, [](Variant&) {}), 0, MVC_OK, "str:"},
        {"I2", variant_i2(-5), 0, MVC_OK, "int:-5"},
        {"UI1", make(VT_UI1, [](Variant& v) { v.ui1 = 255; }), 0, MVC_OK, "int:255"},
        {"true is -1", variant_bool(true), 0, MVC_OK, "int:-1"},
        {"false is 0", variant_bool(false), 0, MVC_OK, "int:0"},
        {"I4", variant_i4(INT32_MIN), 0, MVC_OK, "int:-2147483648"},
        {"half", variant_r8(0.5), 0, MVC_OK, "dec:.5"},
        {"past 32 bits", variant_r8(3e9), 0, MVC_OK, "int:3000000000"},
        {"minus zero", variant_r8(-0.0), 0, MVC_OK, "int:0"},
        {"R4", make(VT_R4, [](Variant& v) { v.r4 = 1.5f; }), 0, MVC_OK, "dec:1.5"},
        {"date", make(VT_DATE, [](Variant& v) { v.date = 2.25; }), 0, MVC_OK, "dec:2.25"},
        {"currency is exact", make(VT_CY, [](Variant& v) { v.cy = 12345; }), 0, MVC_OK, "dec:1.2345"},
        {"negative currency", make(VT_CY, [](Variant& v) { v.cy = -50000; }), 0, MVC_OK, "int:-5"},
        // The largest currency has more digits than a decimal holds.
        {"largest currency", make(VT_CY, [](Variant& v) { v.cy = INT64_MAX; }), 0, MVC_OK, "dec:922337203685477.5"},
        {"text stays text", variant_bstr(u"01"), 0, MVC_OK, "str:01"},
        {"ANSI units", variant_bstr(u"\u20AC\u00E9\u4E00"), 0, MVC_OK, "str:\x80\xE9?"},
        {"error", variant_error(E_FAIL), 0, MVC_VARTYPE, "none"},
        {"unknown", make(VT_UNKNOWN, [](Variant& v) { v.unk = nullptr; }), 0, MVC_VARTYPE, "none"},
        {"array refused", make(VT_ARRAY | VT_I4, [&](Variant& v) { v.array = sa; }), MVF_NO_ARRAYS, MVC_VARTYPE, "none"},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        mval out;
        EXPECT_EQ(variant_to_val(&out, &c.in, c.flags), c.code);
        std::string got = describe(out);
        // Numbers compare by their canonic text, whichever form holds them.
        if (got.rfind("dec:", 0) == 0 && c.want.rfind("int:", 0) == 0) got = "int:" + got.substr(4);
        EXPECT_EQ(got, c.want);
        if (c.in.vt == VT_BSTR) variant_clear(&c.in);
    }
    safearray_destroy(sa);

    // References are followed, a VT_VARIANT one to the Variant it designates.
    int16_t b = VARIANT_TRUE;
    Variant rb;
    rb.vt = VT_BYREF | VT_BOOL;
    rb.pbool = &b;
    Variant inner = variant_i4(7), rv;
    rv.vt = VT_BYREF | VT_VARIANT;
    rv.pvar = &inner;
    mval out;
    ASSERT_EQ(variant_to_val(&out, &rb, 0), MVC_OK);
    EXPECT_EQ(describe(out), "int:-1");
    ASSERT_EQ(variant_to_val(&out, &rv, 0), MVC_OK);
    EXPECT_EQ(describe(out), "int:7");
}

TEST_F(MvalVariantTest, StringsAndTheStringLimit) {
    const uint32_t L = mval_string_limit();
    // L - 4 characters is still an ordinary string.
    ScopedVariant fits = variant_bstr(std::u16string(L - 4, u'x'));
    mval out;
    ASSERT_EQ(variant_to_val(&out, &fits, 0), MVC_OK);
    EXPECT_FALSE(is_long_string(&out));
    EXPECT_EQ(out.len, L - 4);

    // One more is a long string value, and goes back out with its true length.
    std::u16string big(L - 3, u'y');
    big.back() = u'z';
    ScopedVariant longer = variant_bstr(big);
    ASSERT_EQ(variant_to_val(&out, &longer, 0), MVC_OK);
    ASSERT_TRUE(is_long_string(&out));
    EXPECT_EQ(long_string_len(&out), L - 3);
    EXPECT_EQ(out.str[L - 4], 'z');
    ScopedVariant again;
    ASSERT_EQ(val_to_variant(&again, &out, false), MVC_OK);
    EXPECT_EQ(bstr_view(again.bstr), big);
    long_string_free(&out);
    EXPECT_EQ(out.type, MV_NONE);

    // A string stack that cannot take the text gives code 6, not an error.
    char* saved = stap_limit;
    stap_limit = stap + 3;
    ScopedVariant four = variant_bstr(u"four");
    EXPECT_EQ(variant_to_val(&out, &four, 0), MVC_MEMORY);
    stap_limit = saved;

    // Flag 1 clears the source once the string was taken.
    Variant src = variant_bstr(u"taken");
    ASSERT_EQ(variant_to_val(&out, &src, MVF_CLEAR_STRING), MVC_OK);
    EXPECT_EQ(describe(out), "str:taken");
    EXPECT_EQ(src.vt, VT_EMPTY);
}

TEST_F(MvalVariantTest, SparseStringsStayTextWhenAsked) {
    SparseTree t;
    t.has_top = true;
    t.top = "x";
    std::u16string units;
    ASSERT_TRUE(sparse_encode(t, &units));
    ScopedVariant sparse = variant_bstr(units);
    mval out;
    ASSERT_EQ(variant_to_val(&out, &sparse, MVF_NO_SPARSE), MVC_OK);
    EXPECT_EQ(out.len, units.size());
    // Ten units are always a plain string, whatever they begin with.
    ScopedVariant ten = variant_bstr(units.substr(0, 10));
    EXPECT_EQ(variant_to_val(&out, &ten, 0), MVC_OK);
    EXPECT_EQ(out.len, 10);
}

TEST_F(MvalVariantTest, ValueIntoByReferenceVariant) {
    struct Case {
        const char* name;
        mval value;
        VarType vt;
        int code;
        double want;          // numbers
        std::u16string text;  // VT_BSTR
    };
    const Case cases[] = {
        {"integer into I4", int_val(-7), VT_I4, MVC_OK, -7, u""},
        {"integer into I2 keeps the low 16 bits", int_val(70000), VT_I2, MVC_OK, 4464, u""},
        {"integer into UI1 keeps the low 8 bits", int_val(300), VT_UI1, MVC_OK, 44, u""},
        {"1 into BOOL is 1", int_val(1), VT_BOOL, MVC_OK, 1, u""},
        {"decimal into BOOL is its truth", dec_val(27, -1), VT_BOOL, MVC_OK, 1, u""},
        {"text into BOOL is its truth", text_val("abc"), VT_BOOL, MVC_OK, 0, u""},
        {"decimal into I4 truncates", dec_val(27, -1, true), VT_I4, MVC_OK, -2, u""},
        {"decimal into R8 stays", dec_val(15, -1), VT_R8, MVC_OK, 1.5, u""},
        {"exponent text into I4", text_val("1E3"), VT_I4, MVC_OK, 1000, u""},
        {"point text into R8", text_val(".5"), VT_R8, MVC_OK, 0.5, u""},
        {"minus zero into I4", text_val("-0"), VT_I4, MVC_OK, 0, u""},
        {"leading zero into R4", text_val("01"), VT_R4, MVC_OK, 1, u""},
        {"integer into CY", int_val(7), VT_CY, MVC_OK, 70000, u""},
        {"beyond currency", dec_val(1, 30), VT_CY, MVC_TARGET, 0, u""},
        {"integer into BSTR", int_val(7), VT_BSTR, MVC_OK, 0, u"7"},
        {"decimal into BSTR keeps its fraction", dec_val(15, -1), VT_BSTR, MVC_OK, 0, u"1.5"},
        {"big number into BSTR", dec_val(3, 9), VT_BSTR, MVC_OK, 0, u"3000000000"},
        {"text into BSTR", text_val("01"), VT_BSTR, MVC_OK, 0, u"01"},
        {"undefined zeroes", none_val(), VT_I4, MVC_OK, 0, u""},
        {"undefined frees the string", none_val(), VT_BSTR, MVC_OK, 0, u""},
        {"text into an interface", text_val("x"), VT_DISPATCH, MVC_TARGET, 0, u""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        union {
            int16_t i2;
            int32_t i4;
            uint8_t ui1;
            float r4;
            double r8;
            int64_t cy;
            Bstr bstr;
            Dispatch* disp;
        } store{};
        store.i4 = 9;
        if (c.vt == VT_BSTR) store.bstr = bstr_alloc(u"old");
        if (c.vt == VT_DISPATCH) store.disp = nullptr;
        Variant t;
        t.vt = VT_BYREF | c.vt;
        t.byref = &store;
        EXPECT_EQ(val_into_variant(&t, &c.value), c.code);
        if (c.code != MVC_OK) {
            if (c.vt == VT_BSTR) bstr_free(store.bstr);
            continue;
        }
        switch (c.vt) {
        case VT_I2:
        case VT_BOOL: EXPECT_EQ(store.i2, c.want); break;
        case VT_I4: EXPECT_EQ(store.i4, c.want); break;
        case VT_UI1: EXPECT_EQ(store.ui1, c.want); break;
        case VT_R4: EXPECT_EQ(store.r4, c.want); break;
        case VT_R8: EXPECT_EQ(store.r8, c.want); break;
        case VT_CY: EXPECT_EQ(store.cy, c.want); break;
        case VT_BSTR:
            EXPECT_EQ(bstr_view(store.bstr), c.text);
            bstr_free(store.bstr);
            break;
        default: break;
        }
    }
    // A target that is not by reference takes nothing.
    Variant plain = variant_i4(1);
    mval one = int_val(2);
    EXPECT_EQ(val_into_variant(&plain, &one), MVC_TARGET);
}

TEST_F(MvalVariantTest, WideningCutsAtTheGivenLength) {
    struct Case {
        const char* name;
        mval value;
        size_t max;
        std::u16string want;
    };
    const Case cases[] = {
        {"text fits", text_val("ProgID.1"), 127, u"ProgID.1"},
        {"text cut", text_val("abcdef"), 3, u"abc"},
        {"number as its text", dec_val(25, -1, true), 127, u"-2.5"},
        {"ANSI byte", text_val("\x80"), 127, u"\u20AC"},
        {"undefined", none_val(), 127, u""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        char16_t buf[128];
        std::fill(std::begin(buf), std::end(buf), u'#');
        size_t n = val_to_wide(buf, &c.value, c.max);
        EXPECT_EQ(std::u16string(buf, n), c.want);
        EXPECT_EQ(buf[n], 0);
    }
}
