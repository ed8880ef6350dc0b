// The sparse-array string: its bytes, reading it back, and refusing
// damaged or forged ones.
#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <string>
#include <vector>

#include "automation/sparse_string.h"

using namespace zvk;

namespace {

using Bytes = std::vector<uint8_t>;

// The bytes of a unit array as they lie in memory.
Bytes bytes_of(const std::u16string& u) {
    // Each UTF-16 unit takes two bytes, so an 11-unit string gives 22 bytes, in the host's own
    // byte order.
    Bytes b(u.size() * 2);
    std::memcpy(b.data(), u.data(), b.size());
    return b;
}

std::u16string units_of(const Bytes& b) {
    // The division drops an odd last byte, so 5 bytes would give 2 units; the cut strings below
    // keep an even length.
    std::u16string u(b.size() / 2, u'\0');
    std::memcpy(u.data(), b.data(), u.size() * 2);
    return u;
}

// Pieces of a hand-built string: big-endian integers, text as units.
void be32(Bytes* b, uint32_t v) {
    // The shift counter is signed so that the loop can end: it runs 24, 16, 8, 0 and stops at -8.
    for (int s = 24; s >= 0; s -= 8) b->push_back(uint8_t(v >> s));
}
void be16(Bytes* b, uint16_t v) {
    b->push_back(uint8_t(v >> 8));
    b->push_back(uint8_t(v));
}
void text(Bytes* b, std::string_view t) {
    for (char c : t) {
        // The step through uint8_t keeps a byte above 127 from sign-extending where char is
        // signed: 0xFF becomes 0x00FF, not 0xFFFF.
        char16_t u = char16_t(uint8_t(c));
        uint8_t two[2];
        // Text units are copied in host order, while be32 and be16 write the high byte first on
        // any host.
        std::memcpy(two, &u, 2);
        b->insert(b->end(), two, two + 2);
    }
}
Bytes head() {
    Bytes b;
    be16(&b, 0xF0F0);
    text(&b, "SPARSE");
    return b;
}

// The leading flag tells the two kinds of subscript apart: true for an integer, false for a
// string.
SparseSub i(int32_t v) { return {true, v, {}}; }
SparseSub s(std::string t) { return {false, 0, std::move(t)}; }

void expect_same(const SparseTree& a, const SparseTree& b) {
    EXPECT_EQ(a.has_top, b.has_top);
    EXPECT_EQ(a.top, b.top);
    // A size mismatch must leave the function here, since the loop indexes both node lists by the
    // same k.
    ASSERT_EQ(a.nodes.size(), b.nodes.size());
    for (size_t k = 0; k < a.nodes.size(); ++k) {
        // Subscripts are compared in their text form, quotes included, so the integer 1 and the
        // string "1" stay different.
        EXPECT_EQ(sparse_sub_text(a.nodes[k].subs), sparse_sub_text(b.nodes[k].subs)) << k;
        EXPECT_EQ(a.nodes[k].value, b.nodes[k].value) << k;
    }
}

}  // namespace

TEST(SparseString, GoldenBytes) {
    // The expected bytes spell text low byte first ('S', 0), which a big-endian host would hold as
    // 0, 'S'.
    if constexpr (std::endian::native != std::endian::little) GTEST_SKIP() << "bytes below are of a little-endian host";
    SparseTree t;
    t.has_top = true;
    t.top = "2~3";
    t.nodes = {{{i(1)}, "a"}, {{i(1), s("x\"y")}, "b"}, {{i(2)}, ""}};
    std::u16string u;
    ASSERT_TRUE(sparse_encode(t, &u));
    const Bytes want = {
        0xF0, 0xF0, 'S', 0, 'P', 0, 'A', 0, 'R', 0, 'S', 0, 'E', 0,
        0, 0, 0, 3, '2', 0, '~', 0, '3', 0,                      // top value
        0, 0, 0, 1, 0, 0, '1', 0, 0, 0, 0, 1, 'a', 0,            // (1)
        0, 0, 0, 7, 0, 1, ',', 0, '"', 0, 'x', 0, '"', 0, '"', 0, 'y', 0, '"', 0,
        0, 0, 0, 1, 'b', 0,                                      // (1,"x""y"), shares "1"
        0, 0, 0, 1, 0, 0, '2', 0, 0, 0, 0, 0,                    // (2), empty value
        0, 0, 0, 0, 0, 0,                                        // end: zero length, zero tag
    };
    EXPECT_EQ(bytes_of(u), want);

    // A tree without values: the marker, no top value, the end.
    ASSERT_TRUE(sparse_encode(SparseTree{}, &u));
    // u still holds the first result, so this comparison also shows that encoding replaces the old
    // contents.
    Bytes none = head();
    be32(&none, 0xFFFFFFFF);
    be32(&none, 0);
    be16(&none, 0);
    EXPECT_EQ(bytes_of(u), none);
}

TEST(SparseString, ReadsBackWhatItWrites) {
    std::string wide(70000, 'A');   // a shared prefix past 16 bits
    SparseTree t;
    // The nodes are not in sorted order, and expect_same wants them back in the order given. The
    // two wide texts share 70003 characters (two quotes, 70000 letters, a comma), more than the
    // 65535 a 16-bit count can hold. In the last node the comma inside the quotes must not split
    // the subscript, and a quoted empty string is a valid subscript.
    t.nodes = {
        {{s("a\"b"), i(10)}, "quoted"},
        {{i(-5)}, std::string("\x80\xFF\0z", 4)},
        {{i(INT32_MIN), i(INT32_MAX)}, "ends"},
        {{s(wide), i(1)}, "one"},
        {{s(wide), i(2)}, "two"},
        {{s("a,b"), s("")}, ""},
    };
    std::u16string u;
    ASSERT_TRUE(sparse_encode(t, &u));
    SparseTree back;
    ASSERT_TRUE(sparse_decode(u, &back));
    expect_same(back, t);
    // The subscript text of a quote inside a string and an integer.
    EXPECT_EQ(sparse_sub_text(t.nodes[0].subs), "\"a\"\"b\",10");

    // The end that stops at the zero length alone is read as well.
    Bytes b = head();
    be32(&b, 0xFFFFFFFF);
    be32(&b, 0);
    // 2 bytes of marker, 12 of "SPARSE", 4 for the absent top value and 4 of zero length make 22.
    ASSERT_EQ(b.size(), 22u);   // 11 units
    // back still holds the six nodes read above, so the empty list below also shows that decoding
    // clears its output.
    ASSERT_TRUE(sparse_decode(units_of(b), &back));
    EXPECT_FALSE(back.has_top);
    EXPECT_TRUE(back.nodes.empty());

    // A node without a subscript cannot be written.
    SparseTree bad;
    // The subscript text would be empty, so the entry would begin with length 0 and tag 0, the
    // same bytes as the end.
    bad.nodes = {{{}, "x"}};
    EXPECT_FALSE(sparse_encode(bad, &u));
}

TEST(SparseString, RefusesDamagedStrings) {
    // Takes the bytes by value, so top can be reused and calls can nest. The length n and the
    // shared count p are given apart from the text so that they can disagree with it.
    auto entry = [](Bytes b, uint32_t n, uint16_t p, std::string_view sub, std::string_view val) {
        be32(&b, n);
        be16(&b, p);
        text(&b, sub);
        be32(&b, uint32_t(val.size()));
        text(&b, val);
        return b;
    };
    auto end = [](Bytes b) {
        be32(&b, 0);
        be16(&b, 0);
        return b;
    };
    Bytes top = head();
    be32(&top, 0xFFFFFFFF);
    auto one = [&](std::string_view sub) { return end(entry(top, uint32_t(sub.size()), 0, sub, "v")); };

    // The well-formed string the damaged ones are cut from.
    Bytes good = end(entry(entry(top, 1, 0, "1", "v"), 2, 1, ",2", "w"));
    SparseTree out;
    ASSERT_TRUE(sparse_decode(units_of(good), &out));
    ASSERT_EQ(out.nodes.size(), 2u);

    Bytes r_beyond = head();
    // Any length other than 0xFFFFFFFF announces a top value; this one claims 2147483647 units and
    // none follow.
    be32(&r_beyond, 0x7FFFFFFF);
    Bytes n_beyond = top;
    be32(&n_beyond, 0xFFFFFFF0);
    be16(&n_beyond, 0);
    Bytes v_beyond = entry(top, 1, 0, "1", "");
    // Removes the 4-byte zero value length that entry wrote, so that a length of 1000 with no data
    // takes its place.
    v_beyond.resize(v_beyond.size() - 4);
    be32(&v_beyond, 1000);

    struct Case {
        const char* name;
        Bytes bytes;
    };
    // The cuts follow from the sizes: 16 bytes leave half of the top length, dropping 4 from the
    // end leaves half of the closing zero length, and dropping 8 removes the end and the one unit
    // of "w". The shared-prefix cases use a first entry, where the previous text is empty and a
    // count of 1 is already too many. 2147483648 is one more than the largest 32-bit signed
    // integer.
    const Case cases[] = {
        {"ten units only", Bytes(good.begin(), good.begin() + 20)},
        {"wrong tag", [&] { Bytes b = good; b[2] = 'X'; return b; }()},
        {"cut inside the top length", Bytes(top.begin(), top.begin() + 16)},
        {"top value past the end", r_beyond},
        {"no end", entry(top, 1, 0, "1", "v")},
        {"cut inside the end", Bytes(good.begin(), good.end() - 4)},
        {"cut inside a value", Bytes(good.begin(), good.end() - 8)},
        {"subscript length past the end", n_beyond},
        {"value length past the end", v_beyond},
        {"shared prefix longer than the previous text", end(entry(top, 1, 3, "1", "v"))},
        {"shared prefix on the first entry", end(entry(top, 1, 1, "1", "v"))},
        {"quote not closed", one("\"ab")},
        {"text after a closing quote", one("\"a\"b")},
        {"leading zero", one("01")},
        {"minus zero", one("-0")},
        {"not a number", one("x")},
        {"past 32 bits", one("2147483648")},
        {"empty subscript", one("1,,2")},
        {"trailing comma", one("1,")},
        {"lone minus", one("-")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Only the refusal is checked; what out holds after a failed decode is left open.
        EXPECT_FALSE(sparse_decode(units_of(c.bytes), &out));
    }
}
