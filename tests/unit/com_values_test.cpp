// The object layer's values: result codes, identifiers, strings, Variant
// conversions and arrays with bounds.
#include <cmath>
#include <cstring>
#include <gtest/gtest.h>

#include "platform/com/dispatch.h"

using namespace zvk::com;

namespace {

// Feeds each known result through hresult_name, hresult_facility and hresult_text, then pins a few
// codes bit for bit, because comparing a constant with itself would not notice a wrong value.
TEST(ComResult, NamesValuesAndFacilities) {
    struct Case {
        HRESULT h;
        const char* name;
        uint32_t facility;
    };
    const Case cases[] = {
        {S_OK, "S_OK", 0},
        {E_NOTIMPL, "E_NOTIMPL", 0},
        {E_NOINTERFACE, "E_NOINTERFACE", 0},
        {E_POINTER, "E_POINTER", 0},
        {E_FAIL, "E_FAIL", 0},
        {E_OUTOFMEMORY, "E_OUTOFMEMORY", FACILITY_WIN32},
        {E_INVALIDARG, "E_INVALIDARG", FACILITY_WIN32},
        {DISP_E_UNKNOWNNAME, "DISP_E_UNKNOWNNAME", FACILITY_DISPATCH},
        {DISP_E_MEMBERNOTFOUND, "DISP_E_MEMBERNOTFOUND", FACILITY_DISPATCH},
        {DISP_E_PARAMNOTFOUND, "DISP_E_PARAMNOTFOUND", FACILITY_DISPATCH},
        {DISP_E_EXCEPTION, "DISP_E_EXCEPTION", FACILITY_DISPATCH},
        {CLASS_E_NOAGGREGATION, "CLASS_E_NOAGGREGATION", FACILITY_ITF},
        {REGDB_E_CLASSNOTREG, "REGDB_E_CLASSNOTREG", FACILITY_ITF},
        {MK_E_UNAVAILABLE, "MK_E_UNAVAILABLE", FACILITY_ITF},
        {CO_E_CLASSSTRING, "CO_E_CLASSSTRING", FACILITY_ITF},
        {RPC_E_DISCONNECTED, "RPC_E_DISCONNECTED", FACILITY_RPC},
    };
    for (const Case& c : cases) {
        EXPECT_STREQ(hresult_name(c.h), c.name);
        EXPECT_EQ(hresult_facility(c.h), c.facility) << c.name;
        // The wording of the text is left open for known codes; it just has to exist.
        EXPECT_FALSE(hresult_text(c.h).empty());
    }
    // exact values the callers compare with
    EXPECT_EQ(uint32_t(DISP_E_PARAMNOTFOUND), 0x80020004u);
    EXPECT_EQ(uint32_t(DISP_E_UNKNOWNNAME), 0x80020006u);
    EXPECT_EQ(uint32_t(DISP_E_BADINDEX), 0x8002000Bu);
    EXPECT_EQ(uint32_t(E_INVALIDARG), 0x80070057u);
    EXPECT_EQ(uint32_t(REGDB_E_CLASSNOTREG), 0x80040154u);
    // The top bit marks failure, the facility sits above the low 16 bits and the code fills them:
    // 0x400 + 0x605 is 0xA05, which with facility 4 gives 0x80040A05.
    EXPECT_EQ(make_hresult(true, FACILITY_ITF, 0x400 + 0x605), hr(0x80040A05));
    // A code without a name yields an empty string, not null, so callers can print it unchecked.
    // The text then falls back to the numbers: 0x800F0001 splits into facility 0xF, shown as 15,
    // and code 1.
    EXPECT_STREQ(hresult_name(hr(0x800F0001)), "");
    EXPECT_EQ(hresult_text(hr(0x800F0001)), "error 0x800F0001 (facility 15, code 1)");
}

TEST(ComGuid, ParseAndFormat) {
    // The input mixes upper and lower case on purpose: parsing accepts both, while formatting
    // further down gives upper case throughout.
    auto g = guid_parse("{9da65ac0-F323-94E1-cc4a-D61B78CA09C2}");
    ASSERT_TRUE(g);
    EXPECT_EQ(g->data1, 0x9DA65AC0u);
    EXPECT_EQ(g->data2, 0xF323);
    EXPECT_EQ(g->data4[0], 0xCC);
    EXPECT_EQ(g->data4[7], 0xC2);
    EXPECT_EQ(guid_format(*g), "{9DA65AC0-F323-94E1-CC4A-D61B78CA09C2}");
    // the stored bytes: data1 little-endian first, as byte comparison sees them
    unsigned char bytes[16];
    std::memcpy(bytes, &*g, 16);
    EXPECT_EQ(bytes[0], 0xC0);
    EXPECT_EQ(bytes[3], 0x9D);
    // Each entry breaks one rule: empty, no braces, a digit short, no closing brace, a dash in the
    // wrong place, a non-hex digit, a trailing blank. The misplaced dash and the G keep the
    // correct length of 38, so a length check alone would let them through.
    const char* bad[] = {
        "",
        "9DA65AC0-F323-94E1-CC4A-D61B78CA09C2",
        "{9DA65AC0-F323-94E1-CC4A-D61B78CA09C}",
        "{9DA65AC0-F323-94E1-CC4A-D61B78CA09C2",
        "{9DA65AC0F323-94E1-CC4A-D61B78CA09C2-}",
        "{9DA65AC0-F323-94E1-CC4A-D61B78CA09CG}",
        "{9DA65AC0-F323-94E1-CC4A-D61B78CA09C2} ",
    };
    for (const char* b : bad) EXPECT_FALSE(guid_parse(b)) << b;
    // Leading zeros are kept, so every group has its full width.
    EXPECT_EQ(guid_format(IID_NULL), "{00000000-0000-0000-0000-000000000000}");
    EXPECT_EQ(guid_format(IID_IDispatch), "{00020400-0000-0000-C000-000000000046}");
}

// Covers the string layout: a 4-byte length in front of the first character and a terminating zero
// after the last, with the pointer itself aimed at the first character.
TEST(ComBstr, LengthPrefixAndTerminator) {
    Bstr s = bstr_alloc(u"h\u00e9llo");
    ASSERT_TRUE(s);
    uint32_t prefix;
    // The prefix counts bytes, not characters: five UTF-16 units make 10. It excludes the
    // terminator, which is checked separately at s[5].
    std::memcpy(&prefix, reinterpret_cast<char*>(s) - 4, 4);
    EXPECT_EQ(prefix, 10u);
    EXPECT_EQ(bstr_len(s), 5u);
    EXPECT_EQ(s[5], 0);
    bstr_free(s);
    // A byte length may be odd. The character count rounds down, so 3 bytes report 1 character
    // while the byte length still says 3.
    Bstr odd = bstr_alloc_byte_len("abc", 3);
    EXPECT_EQ(bstr_byte_len(odd), 3u);
    EXPECT_EQ(bstr_len(odd), 1u);
    bstr_free(odd);
    // A null string counts as an empty one, so its length can be asked for without a check.
    EXPECT_EQ(bstr_len(nullptr), 0u);
    EXPECT_EQ(bstr_alloc_byte_len(nullptr, 0xFFFFFFF0u),
              nullptr);  // beyond the limit: refused, not attempted
    // The view needs its explicit length; built from the literal alone it would stop at the
    // embedded zero. The stored length, not the terminator, decides where the string ends.
    Bstr embedded = bstr_alloc(std::u16string_view(u"a\0b", 3));
    EXPECT_EQ(bstr_len(embedded), 3u);
    bstr_free(embedded);
    // The round trip covers two-byte sequences and a four-byte one, which becomes a surrogate pair
    // in UTF-16 and must be joined again on the way back.
    EXPECT_EQ(utf16_to_utf8(utf8_to_utf16("gr\xC3\xBC\xC3\x9F \xF0\x9F\x98\x80")),
              "gr\xC3\xBC\xC3\x9F \xF0\x9F\x98\x80");
    // A lead byte with nothing after it turns into the replacement character instead of failing
    // the conversion.
    EXPECT_EQ(utf8_to_utf16("a\xC3"), u"a\uFFFD");
}

// One conversion: the source, the target type, and the expected result
// (an HRESULT, or the value as text through a second conversion to BSTR).
struct Conv {
    // A function rather than a value, so the table owns no strings: the source is made when its
    // row runs and handed to a ScopedVariant there.
    Variant (*src)();
    VarType to;
    HRESULT expect;
    const char* text;  // the converted value as VT_BSTR (ALPHABOOL), when expect is S_OK
};

Variant bstr(const char16_t* s) { return variant_bstr(s); }

// Brings a result of whatever type to one comparable form. If this second conversion fails, the
// result name in angle brackets is returned; it matches no expected text, so the row fails and
// shows why.
std::string as_text(const Variant& v) {
    ScopedVariant t;
    // The flag makes booleans read True or False here. The conversion under test runs without it,
    // which is why a false converted straight to text is expected as 0.
    HRESULT h = variant_change_type(&t, &v, VARIANT_ALPHABOOL, VT_BSTR);
    if (failed(h)) return std::string("<") + hresult_name(h) + ">";
    return utf16_to_utf8(bstr_view(t.bstr));
}

TEST(ComVariant, ConversionTable) {
    // Range checks apply after rounding: 2147483647.4 becomes 2147483647 and fits, while
    // 2147483648.0 overflows. Currency is a 64-bit count of ten-thousandths, so its limit is near
    // 9.22e14: 9e14 passes and 1e15 does not. For text, bad syntax such as 1e is a type mismatch,
    // but a well-formed number that is too large, such as 1e999, is an overflow.
    const Conv cases[] = {
        // integers between sizes, with range checks
        {[] { return variant_i4(32767); }, VT_I2, S_OK, "32767"},
        {[] { return variant_i4(32768); }, VT_I2, DISP_E_OVERFLOW, nullptr},
        {[] { return variant_i4(-32769); }, VT_I2, DISP_E_OVERFLOW, nullptr},
        {[] { return variant_i4(255); }, VT_UI1, S_OK, "255"},
        {[] { return variant_i4(256); }, VT_UI1, DISP_E_OVERFLOW, nullptr},
        {[] { return variant_i4(-1); }, VT_UI1, DISP_E_OVERFLOW, nullptr},
        {[] { return variant_i2(-5); }, VT_I4, S_OK, "-5"},
        // doubles to integers round half to even
        {[] { return variant_r8(2.5); }, VT_I4, S_OK, "2"},
        {[] { return variant_r8(3.5); }, VT_I4, S_OK, "4"},
        {[] { return variant_r8(-2.5); }, VT_I2, S_OK, "-2"},
        {[] { return variant_r8(2147483647.4); }, VT_I4, S_OK, "2147483647"},
        {[] { return variant_r8(2147483648.0); }, VT_I4, DISP_E_OVERFLOW, nullptr},
        {[] { return variant_r8(NAN); }, VT_I4, DISP_E_OVERFLOW, nullptr},
        {[] { return variant_r8(1e300); }, VT_R4, DISP_E_OVERFLOW, nullptr},
        // booleans: -1 and 0, any non-zero number is true
        {[] { return variant_bool(true); }, VT_I4, S_OK, "-1"},
        {[] { return variant_r8(0.25); }, VT_BOOL, S_OK, "True"},
        {[] { return variant_i4(0); }, VT_BOOL, S_OK, "False"},
        {[] { return bstr(u"tRUE"); }, VT_BOOL, S_OK, "True"},
        {[] { return bstr(u"-3"); }, VT_BOOL, S_OK, "True"},
        {[] { return bstr(u"yes"); }, VT_BOOL, DISP_E_TYPEMISMATCH, nullptr},
        // currency: ten-thousandths, rounded half to even
        {[] { return variant_r8(1.23456); }, VT_CY, S_OK, "1.2346"},
        {[] { return variant_r8(0.00005); }, VT_CY, S_OK, "0"},
        {[] { return variant_r8(-7.5); }, VT_CY, S_OK, "-7.5"},
        {[] { return variant_r8(9e14); }, VT_CY, S_OK, "900000000000000"},
        {[] { return variant_r8(1e15); }, VT_CY, DISP_E_OVERFLOW, nullptr},
        {[] { return variant_r8(1e16); }, VT_CY, DISP_E_OVERFLOW, nullptr},
        {[] {
             // 2.5 lies halfway between 2 and 3 and goes to the even neighbour, the same rule as
             // for doubles.
             Variant v;
             v.vt = VT_CY;
             v.cy = 25000;  // 2.5
             return v;
         },
         VT_I4, S_OK, "2"},
        {[] {
             Variant v;
             v.vt = VT_CY;
             v.cy = 35000;  // 3.5
             return v;
         },
         VT_R8, S_OK, "3.5"},
        // text to numbers: blanks around, sign, point, exponent; nothing else
        {[] { return bstr(u"  -12.5e1 "); }, VT_R8, S_OK, "-125"},
        {[] { return bstr(u"42"); }, VT_I4, S_OK, "42"},
        {[] { return bstr(u".5"); }, VT_R8, S_OK, "0.5"},
        {[] { return bstr(u"1e"); }, VT_R8, DISP_E_TYPEMISMATCH, nullptr},
        {[] { return bstr(u"12abc"); }, VT_I4, DISP_E_TYPEMISMATCH, nullptr},
        {[] { return bstr(u""); }, VT_I4, DISP_E_TYPEMISMATCH, nullptr},
        {[] { return bstr(u"70000"); }, VT_I2, DISP_E_OVERFLOW, nullptr},
        {[] { return bstr(u"1e999"); }, VT_R8, DISP_E_OVERFLOW, nullptr},
        // numbers to text: 15 significant digits for doubles, 7 for singles
        {[] { return variant_r8(0.1); }, VT_BSTR, S_OK, "0.1"},
        {[] { return variant_r8(1e20); }, VT_BSTR, S_OK, "1E+20"},
        {[] { return variant_r8(1.0 / 3); }, VT_BSTR, S_OK, "0.333333333333333"},
        {[] {
             // A single has to be formatted as a single: widened to a double and printed with 15
             // digits, 1.1f would read 1.10000002384186.
             Variant v;
             v.vt = VT_R4;
             v.r4 = 1.1f;
             return v;
         },
         VT_BSTR, S_OK, "1.1"},
        {[] { return variant_bool(false); }, VT_BSTR, S_OK, "0"},  // "False" only when asked for
        // empty and null
        {[] { return Variant{}; }, VT_I4, S_OK, "0"},
        {[] { return Variant{}; }, VT_BSTR, S_OK, ""},
        {[] {
             // Null is not treated like empty: an empty source converts to 0, a null one is
             // refused.
             Variant v;
             v.vt = VT_NULL;
             return v;
         },
         VT_I4, DISP_E_TYPEMISMATCH, nullptr},
        {[] { return variant_error(DISP_E_PARAMNOTFOUND); }, VT_BSTR, DISP_E_TYPEMISMATCH, nullptr},
        // unknown type words are refused, not guessed
        {[] {
             Variant v;
             v.vt = 0x77;
             return v;
         },
         VT_I4, DISP_E_BADVARTYPE, nullptr},
    };
    // Counts from zero in table order, so a failure message leads to its entry.
    int row = 0;
    for (const Conv& c : cases) {
        ScopedVariant src(c.src());
        ScopedVariant out;
        HRESULT h = variant_change_type(&out, &src, 0, c.to);
        EXPECT_EQ(h, c.expect) << "row " << row << ": " << hresult_name(h);
        // The null check matters when a row that should fail succeeds: comparing a std::string
        // with a null pointer is undefined.
        if (succeeded(h) && c.text) {
            // The type is checked on its own because the text cannot show it: the number 0 and the
            // string "0" read the same.
            EXPECT_EQ(out.vt, c.to) << "row " << row;
            EXPECT_EQ(as_text(out), c.text) << "row " << row;
        }
        // A failed conversion must leave the fresh destination empty, with no half-made value in
        // it.
        if (failed(h)) EXPECT_EQ(out.vt, VT_EMPTY) << "row " << row;
        ++row;
    }
}

TEST(ComVariant, ByReferenceSourcesAndInPlaceConversion) {
    // 70000 is above the 16-bit maximum of 32767, so the same reference converts to a double and
    // overflows as VT_I2.
    int32_t n = 70000;
    Variant ref;
    ref.vt = VT_BYREF | VT_I4;
    ref.pi4 = &n;
    ScopedVariant out;
    EXPECT_EQ(variant_change_type(&out, &ref, 0, VT_R8), S_OK);
    EXPECT_EQ(out.r8, 70000.0);
    EXPECT_EQ(variant_change_type(&out, &ref, 0, VT_I2), DISP_E_OVERFLOW);
    // a VT_VARIANT reference is followed to the value it designates
    ScopedVariant inner(variant_bstr(u"15"));
    Variant vref;
    vref.vt = VT_BYREF | VT_VARIANT;
    vref.pvar = &inner;
    // Two steps in one call: the reference leads to the string "15", which is then parsed as a
    // number.
    EXPECT_EQ(variant_change_type(&out, &vref, 0, VT_I2), S_OK);
    EXPECT_EQ(out.i2, 15);
    // converting in place replaces the value only on success
    ScopedVariant same(variant_bstr(u"x"));
    // Source and destination are the same object here, so the old string may not be released
    // before the new value is known to be valid.
    EXPECT_EQ(variant_change_type(&same, &same, 0, VT_I4), DISP_E_TYPEMISMATCH);
    EXPECT_EQ(same.vt, VT_BSTR);
    ScopedVariant num(variant_bstr(u"9"));
    EXPECT_EQ(variant_change_type(&num, &num, 0, VT_I4), S_OK);
    EXPECT_EQ(num.vt, VT_I4);
    EXPECT_EQ(num.i4, 9);
    // clearing a reference frees nothing of the referenced storage
    Bstr s = bstr_alloc(u"kept");
    Variant sref;
    sref.vt = VT_BYREF | VT_BSTR;
    sref.pbstr = &s;
    EXPECT_EQ(variant_clear(&sref), S_OK);
    EXPECT_EQ(bstr_view(s), u"kept");
    // The string still belongs to the test after the clear, so it is freed here.
    bstr_free(s);
}

TEST(ComSafeArray, BoundsAndElements) {
    // A bound is an element count followed by the lowest index, so the upper bound is lowest +
    // count - 1: 1 + 3 - 1 = 3 and -2 + 4 - 1 = 1.
    SafeArrayBound b[2] = {{3, 1}, {4, -2}};  // dimension 1: 1..3, dimension 2: -2..1
    SafeArray* sa = safearray_create(VT_I4, 2, b);
    ASSERT_TRUE(sa);
    EXPECT_EQ(safearray_get_dim(sa), 2u);
    int32_t lo, hi;
    EXPECT_EQ(safearray_get_lbound(sa, 1, &lo), S_OK);
    EXPECT_EQ(safearray_get_ubound(sa, 1, &hi), S_OK);
    EXPECT_EQ(lo, 1);
    EXPECT_EQ(hi, 3);
    EXPECT_EQ(safearray_get_lbound(sa, 2, &lo), S_OK);
    EXPECT_EQ(safearray_get_ubound(sa, 2, &hi), S_OK);
    EXPECT_EQ(lo, -2);
    EXPECT_EQ(hi, 1);
    // Dimensions are numbered from 1, so 0 and 3 both fall outside a two-dimensional array.
    EXPECT_EQ(safearray_get_lbound(sa, 0, &lo), DISP_E_BADINDEX);
    EXPECT_EQ(safearray_get_ubound(sa, 3, &hi), DISP_E_BADINDEX);
    for (int32_t i = 1; i <= 3; ++i)
        for (int32_t j = -2; j <= 1; ++j) {
            int32_t idx[2] = {i, j};
            // Gives each element a distinct value that names its indices, such as 98 for (1, -2)
            // and 301 for (3, 1), so a wrong offset shows up as a wrong number.
            int32_t v = i * 100 + j;
            ASSERT_EQ(safearray_put_element(sa, idx, &v), S_OK);
        }
    // the first index varies fastest in storage
    EXPECT_EQ(static_cast<int32_t*>(sa->data)[1], 2 * 100 - 2);
    int32_t idx[2] = {3, 1}, v = 0;
    EXPECT_EQ(safearray_get_element(sa, idx, &v), S_OK);
    EXPECT_EQ(v, 301);
    // Each pair misses one bound by exactly one and keeps the other index valid, so both ends of
    // both dimensions are tested separately.
    const int32_t outside[][2] = {{0, 0}, {4, 0}, {1, -3}, {1, 2}};
    for (const auto& o : outside) {
        EXPECT_EQ(safearray_get_element(sa, o, &v), DISP_E_BADINDEX);
        EXPECT_EQ(safearray_put_element(sa, o, &v), DISP_E_BADINDEX);
    }
    // A locked array refuses to be destroyed and stays intact, so the unlock that follows still
    // has a valid array and the second destroy succeeds.
    EXPECT_EQ(safearray_lock(sa), S_OK);
    EXPECT_EQ(safearray_destroy(sa), DISP_E_ARRAYISLOCKED);
    EXPECT_EQ(safearray_unlock(sa), S_OK);
    EXPECT_EQ(safearray_destroy(sa), S_OK);
}

TEST(ComSafeArray, StringsVariantsCopiesAndRefusals) {
    SafeArray* sa = safearray_create_vector(VT_BSTR, 0, 2);
    ASSERT_TRUE(sa);
    int32_t i0 = 0, i1 = 1;
    Bstr s = bstr_alloc(u"one");
    // Strings are passed to put as the pointer itself, whereas numbers and Variants are passed by
    // address. Reading takes the address of the receiving variable in all cases.
    EXPECT_EQ(safearray_put_element(sa, &i0, s), S_OK);  // the array keeps its own copy
    bstr_free(s);
    Bstr two = bstr_alloc(u"two");
    EXPECT_EQ(safearray_put_element(sa, &i0, two), S_OK);  // replaces (and frees) the old element
    bstr_free(two);
    Bstr got = nullptr;
    EXPECT_EQ(safearray_get_element(sa, &i1, &got), S_OK);
    EXPECT_EQ(got, nullptr);  // elements start as null strings
    SafeArray* copy = nullptr;
    EXPECT_EQ(safearray_copy(sa, &copy), S_OK);
    // The source goes first, so reading "two" from the copy proves that the copy shares no storage
    // with it.
    EXPECT_EQ(safearray_destroy(sa), S_OK);
    EXPECT_EQ(safearray_get_element(copy, &i0, &got), S_OK);
    EXPECT_EQ(bstr_view(got), u"two");
    // Reading an element hands out a string of the caller's own, which has to be freed apart from
    // the array.
    bstr_free(got);
    // an array inside a Variant is copied deeply and freed with it
    ScopedVariant va;
    va.vt = VT_ARRAY | VT_BSTR;
    // From here va owns the copied array, so the test does not destroy it itself.
    va.array = copy;
    ScopedVariant vb;
    EXPECT_EQ(variant_copy(&vb, &va), S_OK);
    EXPECT_NE(vb.array, va.array);
    // Arrays are not converted element by element: asking for another element type is a mismatch.
    EXPECT_EQ(variant_change_type(&vb, &va, 0, VT_ARRAY | VT_I4), DISP_E_TYPEMISMATCH);

    // One element with lower bound 5, so 5 is the sole valid index.
    SafeArray* vars = safearray_create_vector(VT_VARIANT, 5, 1);
    int32_t i5 = 5;
    ScopedVariant text(variant_bstr(u"inside"));
    EXPECT_EQ(safearray_put_element(vars, &i5, &text), S_OK);
    ScopedVariant back;
    EXPECT_EQ(safearray_get_element(vars, &i5, &back), S_OK);
    EXPECT_EQ(bstr_view(back.bstr), u"inside");
    EXPECT_EQ(safearray_destroy(vars), S_OK);

    // element types without a layout, no dimensions, and sizes beyond the
    // allocation limit give no array
    SafeArrayBound big[2] = {{0x10000, 0}, {0x10000, 0}};
    EXPECT_EQ(safearray_create(VT_EMPTY, 1, big), nullptr);
    EXPECT_EQ(safearray_create(VT_I4, 0, big), nullptr);
    EXPECT_EQ(safearray_create(VT_VARIANT, 2, big), nullptr);
}

}  // namespace
