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

TEST_F(MvalLocalsTest, ArraysThroughDimensionStrings) {
    // A local whose top is a dimension string goes out as an array of
    // strings; only integer subscripts inside the counts are taken.
    direct("S G=\"2~2~3\",G(0,0)=\"a\",G(1,2)=\"f\",G(0,1)=7,G(2,0)=\"no\",G(-1,0)=\"no\",G(\"x\",0)=\"no\",G(1,1,5)=\"deep\"");
    mval g = ref_to("G");
    Variant v;
    ASSERT_EQ(val_to_variant(&v, &g, false), MVC_OK);
    ASSERT_EQ(v.vt, VT_BYREF | VT_ARRAY | VT_BSTR);
    SafeArray* sa = *v.parray;
    ASSERT_EQ(sa->dims, 2);
    EXPECT_EQ(sa->bounds[0].count, 2u);
    EXPECT_EQ(sa->bounds[1].count, 3u);
    auto at = [&](int32_t i, int32_t j) {
        int32_t idx[2] = {i, j};
        Bstr b = nullptr;
        EXPECT_EQ(safearray_get_element(sa, idx, &b), S_OK);
        std::u16string s = b ? std::u16string(bstr_view(b)) : u"<null>";
        bstr_free(b);
        return s;
    };
    EXPECT_EQ(at(0, 0), u"a");
    EXPECT_EQ(at(0, 1), u"7");
    EXPECT_EQ(at(1, 2), u"f");
    EXPECT_EQ(at(1, 0), u"<null>");
    EXPECT_EQ(at(1, 1), u"deep");   // no value of its own: its children joined

    // Written back into the same by-reference array after M changed it.
    direct("S G(1,0)=\"new\" K G(0,0)");
    ASSERT_EQ(val_into_variant(&v, &g), MVC_OK);
    EXPECT_EQ(at(1, 0), u"new");
    EXPECT_EQ(at(0, 0), u"<null>");

    // An array read into M: dimension string on top, elements under their
    // indices.
    ScopedVariant in;
    in.vt = VT_ARRAY | VT_I4;
    SafeArrayBound b[2] = {{2, 0}, {3, 0}};
    in.array = safearray_create(VT_I4, 2, b);
    for (int32_t i = 0; i < 2; ++i)
        for (int32_t j = 0; j < 3; ++j) {
            int32_t idx[2] = {i, j}, val = 10 * i + j;
            ASSERT_EQ(safearray_put_element(in.array, idx, &val), S_OK);
        }
    mval m;
    ASSERT_EQ(variant_to_val(&m, &in, 0), MVC_OK);
    ASSERT_EQ(m.type, MV_REF);
    std::string sa_name = name_of(m);
    EXPECT_EQ(direct("W " + sa_name + ",\"|\"," + sa_name + "(0,2),\"|\"," + sa_name + "(1,1),\"|\",$D(" + sa_name + "(2))"),
              "2~2~3|2|11|0");
    byref_storage_free(&v);

    // A top value that is not a dimension string goes as that value.
    direct("S H=\"2~3\",H(0)=1");
    mval h = ref_to("H");
    ScopedVariant plain;
    ASSERT_EQ(val_to_variant(&plain, &h, false), MVC_OK);
    EXPECT_EQ(plain.vt, VT_BYREF | VT_BSTR);
    byref_storage_free(&plain);
}

TEST_F(MvalLocalsTest, ByReferenceArgumentsAreWrittenBack) {
    // A plain value replaces the whole variable, subtree included.
    direct("S P=1,P(1)=2");
    mval p = ref_to("P");
    // The callee of a VARIANT parameter stored a string where it had an
    // integer.
    Variant w = variant_bstr(u"changed"), v;
    v.vt = VT_BYREF | VT_VARIANT;
    v.pvar = &w;
    byref_writeback(&v, &p);
    EXPECT_EQ(direct("W P,\"|\",$D(P(1))"), "changed|0");
    variant_clear(&w);

    // A sparse-array string comes back as the array it holds.
    direct("S Q(1)=\"old\"");
    mval q = ref_to("Q");
    Variant s;
    ASSERT_EQ(val_to_variant(&s, &q, false, true), MVC_OK);
    SparseTree t;
    t.nodes = {{{{false, 0, "k"}}, "new"}};
    std::u16string units;
    ASSERT_TRUE(sparse_encode(t, &units));
    bstr_free(*s.pbstr);
    *s.pbstr = bstr_alloc(units);
    byref_writeback(&s, &q);
    EXPECT_EQ(direct("W $D(Q(1)),\"|\",Q(\"k\")"), "0|new");
    byref_storage_free(&s);

    // An array comes back with its dimension string.
    direct("S R=\"1~2\",R(0)=\"x\"");
    mval r = ref_to("R");
    Variant a;
    ASSERT_EQ(val_to_variant(&a, &r, false), MVC_OK);
    ASSERT_EQ(a.vt, VT_BYREF | VT_ARRAY | VT_BSTR);
    int32_t one = 1;
    Bstr y = bstr_alloc(u"y");
    ASSERT_EQ(safearray_put_element(*a.parray, &one, y), S_OK);
    bstr_free(y);
    byref_writeback(&a, &r);
    EXPECT_EQ(direct("W R,\"|\",R(0),\"|\",R(1)"), "1~2|x|y");
    byref_storage_free(&a);
}
