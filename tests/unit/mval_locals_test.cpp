// Locals standing for Variants: arrays through sparse-array strings, long
// strings kept as chunks, references passed out, temporary array names and
// dimension strings.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "automation/mval_locals.h"
#include "automation/mval_variant.h"
#include "job_fixture.h"

using namespace zvk;
using namespace zvk::com;

namespace {

class MvalLocalsTest : public test::JobFixture {
protected:
    // A reference to the variable of that name, created when absent.
    mval ref_to(const std::string& name) {
        alignas(8) char buf[sizeof(varref)] = {};
        auto* r = reinterpret_cast<varref*>(buf);
        r->kind = REF_NAMED;
        r->name = lvname_pack(name.data(), name.size(), &r->namelen);
        lvn_lookup(1, r);
        mval v;
        v.type = MV_REF;
        v.flags = 0;
        v.len = 0;
        v.str = nullptr;
        v.u.ref = cur_job->lastlname;
        return v;
    }
    static std::string name_of(const mval& ref) {
        auto* e = static_cast<NAMESTE*>(ref.u.ref);
        char t[8];
        return std::string(t, lvname_text(e->lvname, e->lvnlen, t));
    }
};

}  // namespace

TEST_F(MvalLocalsTest, ArraysTravelAsSparseStrings) {
    direct("S A=\"top\",A(1)=\"a\",A(1,\"x\"\"y\")=\"b\",A(2)=\"\",A(-3,\"z\")=12.5");
    mval a = ref_to("A");
    ScopedVariant v;
    ASSERT_EQ(val_to_variant(&v, &a, false, true), MVC_OK);
    ASSERT_EQ(v.vt, VT_BYREF | VT_BSTR);
    std::u16string units(bstr_view(*v.pbstr));
    SparseTree want;
    want.has_top = true;
    want.top = "top";
    want.nodes = {{{{true, -3, {}}, {false, 0, "z"}}, "12.5"},
                  {{{true, 1, {}}}, "a"},
                  {{{true, 1, {}}, {false, 0, "x\"y"}}, "b"},
                  {{{true, 2, {}}}, ""}};
    std::u16string expected;
    ASSERT_TRUE(sparse_encode(want, &expected));
    EXPECT_EQ(units, expected);
    byref_storage_free(&v);

    // Read back, it is a new temporary array local with the same tree.
    ScopedVariant s = variant_bstr(expected);
    mval back;
    ASSERT_EQ(variant_to_val(&back, &s, 0), MVC_OK);
    ASSERT_EQ(back.type, MV_REF);
    std::string sa = name_of(back);
    EXPECT_EQ(sa.substr(0, 2), "SA");
    EXPECT_EQ(direct("W " + sa + ",\"|\"," + sa + "(1,\"x\"\"y\"),\"|\"," + sa + "(-3,\"z\"),\"|\",$D(" + sa + "(2))"),
              "top|b|12.5|1");
    Bstr again = sparse_encode_ref(&back);
    EXPECT_EQ(bstr_view(again), expected);
    bstr_free(again);

    // The receiver kills the temporary local when done with it.
    local_kill_ref(&back);
    EXPECT_EQ(direct("W $D(" + sa + ")"), "0");

    // The shortest string gives a local with no values at all.
    ASSERT_TRUE(sparse_encode(SparseTree{}, &expected));
    ScopedVariant empty = variant_bstr(expected);
    ASSERT_EQ(variant_to_val(&back, &empty, 0), MVC_OK);
    EXPECT_EQ(direct("W $D(" + name_of(back) + ")"), "0");

    // A decimal subscript cannot be carried: the string is null.
    direct("S C(1.5)=1");
    mval c = ref_to("C");
    EXPECT_EQ(sparse_encode_ref(&c), nullptr);

    // A damaged string is refused and leaves no temporary local behind.
    std::string next = tmp_array_next_name();
    ScopedVariant cut = variant_bstr(units.substr(0, units.size() - 5));
    EXPECT_EQ(variant_to_val(&back, &cut, 0), MVC_VALUE);
    EXPECT_EQ(back.type, MV_NONE);
    std::string after = tmp_array_next_name();
    EXPECT_EQ(direct("W $D(" + after + ")"), "0");
    EXPECT_EQ(std::stol(after.substr(2)), std::stol(next.substr(2)) + 1);
}

TEST_F(MvalLocalsTest, LongStringsAreChunkedAndJoined) {
    const uint32_t L = mval_string_limit();
    std::u16string text(L, u'a');
    text[L - 5] = u'b';   // the last of the first chunk
    text[L - 4] = u'c';   // the first of the second
    ScopedVariant v = variant_bstr(text);
    mval m;
    ASSERT_EQ(variant_to_val(&m, &v, 0), MVC_OK);
    ASSERT_TRUE(is_long_string(&m));
    mval held = m;
    ASSERT_TRUE(tmp_array_create(&held));
    long_string_free(&m);
    std::string sa = name_of(held);
    EXPECT_EQ(direct("W $D(" + sa + "),\",\",$L(" + sa + "(1)),\",\",$L(" + sa + "(2)),\",\",$E(" + sa + "(1)," +
                     std::to_string(L - 4) + "),$E(" + sa + "(2))"),
              "10," + std::to_string(L - 4) + ",4,bc");
    // Passed back by reference, the chunks are one string again.
    ScopedVariant out;
    ASSERT_EQ(val_to_variant(&out, &held, false), MVC_OK);
    ASSERT_EQ(out.vt, VT_BYREF | VT_BSTR);
    EXPECT_EQ(bstr_view(*out.pbstr), text);
    byref_storage_free(&out);
}

TEST_F(MvalLocalsTest, ReferencesGoByWhatTheVariableHolds) {
    direct("S B=5,D=\"x\"");
    mval b = ref_to("B"), d = ref_to("D"), e = ref_to("E");
    Variant vb, vd, ve;
    ASSERT_EQ(val_to_variant(&vb, &b, false), MVC_OK);
    ASSERT_EQ(val_to_variant(&vd, &d, false), MVC_OK);
    ASSERT_EQ(val_to_variant(&ve, &e, false), MVC_OK);
    EXPECT_EQ(vb.vt, VT_BYREF | VT_I4);
    EXPECT_EQ(*vb.pi4, 5);
    EXPECT_EQ(vd.vt, VT_BYREF | VT_BSTR);
    EXPECT_EQ(bstr_view(*vd.pbstr), u"x");
    EXPECT_EQ(ve.vt, VT_ERROR);
    EXPECT_EQ(ve.scode, DISP_E_PARAMNOTFOUND);
    byref_storage_free(&vb);
    byref_storage_free(&vd);
}

TEST_F(MvalLocalsTest, TemporaryNamesWrapAfterAMillion) {
    std::string first = tmp_array_next_name();
    long n = std::stol(first.substr(2));
    std::string name;
    for (long k = n; k < 1000000; ++k) name = tmp_array_next_name();
    EXPECT_EQ(name, "SA0");
    EXPECT_EQ(tmp_array_next_name(), "SA1");
}

TEST(DimensionString, Counts) {
    struct Case {
        const char* text;
        bool ok;
        std::vector<uint32_t> counts;
    };
    const Case cases[] = {
        {"2~3~4", true, {3, 4}},
        {"1~10", true, {10}},
        {"1~5~anything", true, {5}},   // text after the n-th count is not read
        {"1~5x", false, {}},
        {"0~5", false, {}},
        {"2~3", false, {}},
        {"2~0~4", false, {}},
        {"2~~4", false, {}},
        {"~3", false, {}},
        {"", false, {}},
        {"1~99999999999", false, {}},
        {"65~1", false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::vector<uint32_t> counts;
        EXPECT_EQ(dimstr_count(c.text, std::strlen(c.text), &counts), c.ok);
        if (c.ok) EXPECT_EQ(counts, c.counts);
    }
}
