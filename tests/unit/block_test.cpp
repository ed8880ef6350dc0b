// Block layout, key encoding, prefix compression and block search.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "database/block.h"
#include "database/search.h"
#include "base/errors.h"

using namespace zvk;

namespace {

using Bytes = std::vector<uint8_t>;

// Picks the numeric form when key_canonic accepts the text and the string form otherwise, so "1.5"
// sorts as a number and "1.50" as text. The returned length is used unchecked, so the text must
// hold no zero byte: key_put_string answers -1 for one.
Bytes enc(const std::string& sub) {
    uint8_t buf[300];
    int n = key_canonic(sub.data(), sub.size()) ? key_put_number(buf, sub.data(), sub.size())
                                                 : key_put_string(buf, sub.data(), sub.size());
    return Bytes(buf, buf + n);
}

// "X" 0x00 then the encoded subscripts.
Bytes key_of(const std::string& name, const std::vector<std::string>& subs) {
    // The zero after the name and the zero that ends each subscript keep keys of different depth
    // apart: ^X is 'X' 0x00, and ^X(1) goes on with 0x81 '1' 0x00.
    Bytes k(name.begin(), name.end());
    k.push_back(0);
    for (auto& s : subs) {
        Bytes e = enc(s);
        k.insert(k.end(), e.begin(), e.end());
    }
    return k;
}

std::string hex(const Bytes& b) {
    std::string s;
    char t[4];
    for (uint8_t c : b) {
        std::snprintf(t, sizeof t, "%02x ", c);
        s += t;
    }
    return s;
}

}  // namespace

// A positive number gets 0x80 plus its count of integer digits, then the digits without the point:
// "12.25" gives 0x82 and "1225". A negative one gets 0x7e minus that count, each digit taken from
// nine, and a closing 0xff: "-1.5" gives 0x7d, '8', '4', 0xff. Text that is not in canonic form,
// such as "01" or "1.50", goes behind 0xff unchanged.
TEST(KeyEncoding, SubscriptTable) {
    struct Case {
        const char* sub;
        Bytes bytes;
    } cases[] = {
        {"", {0x00}},
        {"0", {0x7f, 0x00}},
        {"1", {0x81, '1', 0x00}},
        {"10", {0x82, '1', '0', 0x00}},
        {"17", {0x82, '1', '7', 0x00}},
        {".5", {0x80, '5', 0x00}},
        {".1", {0x80, '1', 0x00}},
        {"12.25", {0x82, '1', '2', '2', '5', 0x00}},
        {"-1.5", {0x7d, '8', '4', 0xff, 0x00}},
        {"-.1", {0x7e, '8', 0xff, 0x00}},
        {"-10", {0x7c, '8', '9', 0xff, 0x00}},
        {"A", {0xff, 'A', 0x00}},
        {"US", {0xff, 'U', 'S', 0x00}},
        {"01", {0xff, '0', '1', 0x00}},
        {"-0", {0xff, '-', '0', 0x00}},
        {"1.", {0xff, '1', '.', 0x00}},
        {"1.50", {0xff, '1', '.', '5', '0', 0x00}},
        {".", {0xff, '.', 0x00}},
        {"-", {0xff, '-', 0x00}},
        {"0.5", {0xff, '0', '.', '5', 0x00}},
        {"1E3", {0xff, '1', 'E', '3', 0x00}},
    };
    for (auto& c : cases) EXPECT_EQ(hex(enc(c.sub)), hex(c.bytes)) << "subscript \"" << c.sub << '"';

    // Whole keys from the layout's examples.
    EXPECT_EQ(hex(key_of("X", {"1"})), hex(Bytes{'X', 0, 0x81, '1', 0}));
    EXPECT_EQ(hex(key_of("X", {"17", "US"})), hex(Bytes{'X', 0, 0x82, '1', '7', 0, 0xff, 'U', 'S', 0}));
}

TEST(KeyEncoding, CanonicLimits) {
    std::string d126(126, '7');
    // A 127th integer digit would make the marker 0x80 + 127 = 0xff, which already introduces
    // strings, so such a number has to be treated as text.
    std::string d127(127, '7');
    EXPECT_TRUE(key_canonic(d126.data(), d126.size()));
    EXPECT_FALSE(key_canonic(d127.data(), d127.size()));
    EXPECT_EQ(enc(d126)[0], 0x80 + 126);  // the highest positive marker, 0xfe
    // With 125 digits the marker is 0x7e - 125 = 0x01. One digit more would give 0x00, the byte
    // that stands for the empty subscript.
    std::string n125 = "-" + std::string(125, '3');
    EXPECT_TRUE(key_canonic(n125.data(), n125.size()));
    EXPECT_EQ(enc(n125)[0], 0x7e - 125);  // the lowest negative marker, 0x01
    // A zero byte ends a subscript, so a string containing one cannot be encoded and is refused
    // with -1.
    const char nul[] = {'A', 0, 'B'};
    uint8_t buf[8];
    EXPECT_EQ(key_put_string(buf, nul, 3), -1);
}

TEST(KeyEncoding, ByteOrderIsCollationOrder) {
    // In M collation order.
    std::vector<std::vector<std::string>> order = {
        {},          {""},   {"-100"},     {"-99.5"}, {"-10"},  {"-9"},  {"-1.55"}, {"-1.5"},
        {"-1"},      {"-.1"}, {"-.05"},    {"0"},     {".05"},  {".1"},  {"1"},     {"1", ""},
        {"1", "1"},  {"1", "A"}, {"1.5"},  {"2"},     {"9"},    {"10"},  {"10.01"}, {"99"},
        {"100"},     {"01"}, {"A"},        {"A", "-1"}, {"AB"}, {"B"},   {"a"},
    };
    std::vector<Bytes> keys;
    for (auto& s : order) keys.push_back(key_of("X", s));
    // Comparing neighbours is enough, since the order is transitive. The vector comparison works
    // on unsigned bytes and puts a key before any longer key that starts with it, so ^X(1) comes
    // before ^X(1,"").
    for (size_t i = 1; i < keys.size(); ++i)
        EXPECT_LT(keys[i - 1], keys[i]) << "entry " << i << ": " << hex(keys[i - 1]) << " vs " << hex(keys[i]);
}

// The flags tell the reader what kind of number came back: MF_CANON_INT for integers from
// -2147483648 to 2147483647, MF_CANON_NUM for larger integers and fractions, and 0 for text, the
// empty string included.
TEST(KeyEncoding, DecodeRoundTrip) {
    struct Case {
        const char* text;
        uint8_t flags;
    } cases[] = {
        {"0", MF_CANON_INT},          {"1", MF_CANON_INT},          {"-1", MF_CANON_INT},
        {"2147483647", MF_CANON_INT}, {"2147483648", MF_CANON_NUM}, {"-2147483648", MF_CANON_INT},
        {"-2147483649", MF_CANON_NUM}, {"12345678901", MF_CANON_NUM}, {".5", MF_CANON_NUM},
        {"-.25", MF_CANON_NUM},       {"3.14159", MF_CANON_NUM},    {"-10.5", MF_CANON_NUM},
        {"", 0},                      {"ABC", 0},                   {"01", 0},
        {"\"q\"", 0},
    };
    for (auto& c : cases) {
        Bytes e = enc(c.text);
        char out[300];
        uint16_t len;
        uint8_t flags;
        int used = key_get_sub(e.data(), e.data() + e.size(), false, out, &len, &flags);
        // The return value counts the encoded bytes consumed, terminator included, so a caller can
        // step to the next subscript by adding it. Zero therefore is free to mean an incomplete
        // subscript.
        ASSERT_EQ(used, int(e.size())) << c.text;
        EXPECT_EQ(std::string(out, len), c.text);
        EXPECT_EQ(flags, c.flags) << c.text;
        // A subscript cut short is reported, never read past.
        EXPECT_EQ(key_get_sub(e.data(), e.data() + e.size() - 1, false, out, &len, &flags), 0) << c.text;
    }
    // With the fourth argument true the bytes are taken as plain text up to the zero, with no
    // marker byte to interpret: three bytes are consumed and two are returned.
    const uint8_t raw[] = {'a', 'b', 0};
    char out[8];
    uint16_t len;
    uint8_t flags;
    EXPECT_EQ(key_get_sub(raw, raw + 3, true, out, &len, &flags), 3);
    EXPECT_EQ(std::string(out, len), "ab");
}

// ---- blocks built from keys ----------------------------------------------------

namespace {

// A block image on the stack, initialised with the given type and flags and with 77 as its own
// block number.
struct Block {
    uint8_t img[kBlkSize];
    Block(uint8_t type, uint8_t flags = 0) { blk_init(img, type, flags, 77); }
};

// Builds the short string form of a value: type byte, one length byte, text. The length byte
// limits the text to 255 bytes; an empty text leaves just the two leading bytes.
Bytes str_value(const std::string& v) {
    Bytes b(2 + v.size());
    b[0] = DV_STR;
    b[1] = uint8_t(v.size());
    if (!v.empty()) std::memcpy(b.data() + 2, v.data(), v.size());
    return b;
}

// Data block with the given keys (sorted), each with a short string value.
void fill_data(Block& b, const std::vector<Bytes>& keys, const std::string& v = "v") {
    NodeWriter w(b.img);
    Bytes val = str_value(v);
    for (auto& k : keys) w.put(k.data(), int(k.size()), val.data(), int(val.size()));
    // The writer tracks its position apart from the block, so the used count has to be stored
    // after the last node. Searches and walks take the end of the block from it.
    blk_set_used(b.img, w.pos);
}

// Checks that each node's prefix is the longest one shared with the key
// before it, and returns the keys.
std::vector<Bytes> walk_keys(const uint8_t* img) {
    std::vector<Bytes> out;
    NodeWalk w(img);
    Bytes prev;
    while (w.step()) {
        Bytes k(w.key, w.key + w.klen);
        if (!out.empty()) {
            // Each node stores how many bytes it shares with the key before it. A shorter prefix
            // than possible would still decode, but would waste space and differ from a freshly
            // built block, so the exact length is demanded.
            int lcp = key_common(prev.data(), int(prev.size()), k.data(), int(k.size()));
            EXPECT_EQ(w.prefix, lcp) << "node at " << w.pos;
            EXPECT_LT(prev, k);
        } else {
            // The first byte of a node is its prefix length; the first node has no key before it
            // to share bytes with.
            EXPECT_EQ(img[0], 0);
        }
        out.push_back(k);
        prev = k;
    }
    EXPECT_FALSE(w.bad);
    // The walk must stop exactly at the used count; stopping elsewhere would mean that a node's
    // lengths do not add up.
    EXPECT_EQ(w.next, blk_used(img));
    return out;
}

}  // namespace

// The common prefix of two keys read a word at a time agrees with a byte
// loop for every length, every known-equal start and every place of the
// first difference (none among them), the short lengths read as
// overlapping words included.
TEST(KeyCommon, AgreesWithAByteLoop) {
    for (int n = 0; n <= 20; ++n) {
        for (int s = 0; s <= n; ++s) {
            // The difference starts at s at the earliest, because the bytes below s are promised
            // to be equal. d == n stands for no difference within the length, and the expected
            // answer is then n itself.
            for (int d = s; d <= n; ++d) {
                uint8_t a[24], b[24];
                for (int i = 0; i < 24; ++i) a[i] = b[i] = uint8_t(0x41 + i);
                // A difference past n must not count.
                b[n] = uint8_t(b[n] ^ 0x80);
                // Flipping the lowest bit for odd places and the highest for even ones checks that
                // a differing bit found inside a word is rounded to the right byte.
                if (d < n) b[d] = uint8_t(b[d] ^ (d % 2 ? 0x01 : 0x80));
                // With two differences in one word, a comparison that looked from the wrong end
                // would report d + 1 instead of d.
                if (d + 1 < n) b[d + 1] = uint8_t(b[d + 1] ^ 0x10);  // later bytes may differ too
                EXPECT_EQ(key_common_from(a, b, s, n), d) << "n=" << n << " s=" << s << " d=" << d;
            }
        }
    }
}

// A search returns a position and leaves the rest of its result in blk_found, blk_prefix and
// blk_extra. These are overwritten by the next search, so they are read straight after each call.
TEST(BlockSearch, DataBlockResults) {
    Block b(BT_DATA);
    std::vector<Bytes> keys = {key_of("X", {}), key_of("X", {"1"}), key_of("X", {"1", "2"}),
                               key_of("X", {"2"}), key_of("X", {"A"})};
    fill_data(b, keys);

    // Exact match on the last key: the position of its value.
    int pos = blk_find_data(b.img, keys[4].data(), int(keys[4].size()));
    EXPECT_EQ(blk_found, kFoundExact);
    EXPECT_EQ(b.img[pos], DV_STR);

    // Greater than every key: the end, with the bytes shared with the last.
    Bytes big = key_of("X", {"B"});
    pos = blk_find_data(b.img, big.data(), int(big.size()));
    EXPECT_EQ(blk_found, kFoundEnd);
    EXPECT_EQ(pos, blk_used(b.img));
    EXPECT_EQ(blk_prefix, 3);  // "X" 0x00 0xff
    EXPECT_EQ(blk_extra, 0);

    // ^X(1) searched in a block that holds ^X(1,2) but not ^X(1): the key
    // is a proper prefix of the next node's key.
    Block c(BT_DATA);
    fill_data(c, {keys[0], keys[2], keys[3]});
    pos = blk_find_data(c.img, keys[1].data(), int(keys[1].size()));
    EXPECT_EQ(blk_found, kFoundAfter);
    EXPECT_EQ(blk_prefix, 2);                     // shares "X" 0x00 with ^X
    // blk_extra counts the bytes shared with the following key beyond blk_prefix. The key is 'X'
    // 0x00 0x81 '1' 0x00, five bytes, all of which begin ^X(1,2): 2 shared with the key before and
    // 3 more with the one after. An insert uses both numbers to compress the new node and its
    // successor.
    EXPECT_EQ(blk_extra, int(keys[1].size()) - 2);  // the whole rest of the key
    // Without an exact match the position is the start of the node to insert before, here the
    // second one, and not the position of a value.
    NodeWalk w(c.img);
    w.step();
    w.step();
    EXPECT_EQ(pos, w.pos);

    // Smaller than the first key: the block start.
    Bytes w0 = key_of("W", {});
    pos = blk_find_data(b.img, w0.data(), int(w0.size()));
    EXPECT_EQ(blk_found, kFoundAfter);
    EXPECT_EQ(pos, 0);
    EXPECT_EQ(blk_prefix, 0);
    EXPECT_EQ(blk_extra, 0);
}

TEST(BlockSearch, FullBlockEndByteUntouched) {
    Block b(BT_DATA);
    std::vector<Bytes> keys;
    NodeWriter w(b.img);
    Bytes val = str_value("0123456789");
    for (int i = 1;; ++i) {
        Bytes k = key_of("X", {std::to_string(i)});
        // The size depends on the prefix shared with the key written last, so it has to be asked
        // just before each put.
        int need = w.node_size(k.data(), int(k.size()), int(val.size()));
        if (w.pos + need > kBlkKeyedMax) break;
        w.put(k.data(), int(k.size()), val.data(), int(val.size()));
        keys.push_back(k);
    }
    // Pad the last value so the block ends exactly at 1011.
    int gap = kBlkKeyedMax - w.pos;
    // The gap is less than the node that no longer fitted. The bound also keeps the stretched
    // value, 10 + gap bytes, within the single length byte of str_value.
    ASSERT_LT(gap, 40);
    blk_set_used(b.img, w.pos);
    Block full(BT_DATA);
    NodeWriter w2(full.img);
    for (size_t i = 0; i < keys.size(); ++i) {
        Bytes v = i + 1 == keys.size() ? str_value(std::string(10 + size_t(gap), 'z')) : val;
        w2.put(keys[i].data(), int(keys[i].size()), v.data(), int(v.size()));
    }
    ASSERT_EQ(w2.pos, kBlkKeyedMax);
    blk_set_used(full.img, w2.pos);
    // A marker in the first byte behind the nodes. A search that placed an end mark there, or
    // returned a position past it, would be noticed below.
    full.img[kBlkKeyedMax] = 0xa5;
    for (auto& k : keys) {
        blk_find_data(full.img, k.data(), int(k.size()));
        EXPECT_EQ(blk_found, kFoundExact);
    }
    Bytes big = key_of("Y", {});
    EXPECT_EQ(blk_find_data(full.img, big.data(), int(big.size())), kBlkKeyedMax);
    EXPECT_EQ(blk_found, kFoundEnd);
    EXPECT_EQ(full.img[kBlkKeyedMax], 0xa5);
}

TEST(BlockSearch, UndefinedValueTypeIsInternalError) {
    Block b(BT_DATA);
    fill_data(b, {key_of("X", {}), key_of("X", {"1"})});
    // A node starts with two length bytes, and the first key, 'X' 0x00, takes two more, so the
    // value type is at offset 4.
    b.img[2 + 2] = 9;  // the first node's value type
    // This key lies behind both nodes, so the search has to step over the damaged value, whose
    // size follows from its type.
    Bytes k = key_of("X", {"2"});
    try {
        blk_find_data(b.img, k.data(), int(k.size()));
        FAIL();
    } catch (const MError& e) {
        EXPECT_EQ(e.cls, 0);
        EXPECT_EQ(e.code, 5111);
    }
}

TEST(BlockSearch, DirectoryBlocks) {
    // A directory block holding only the empty-key node.
    Block d(BT_GDIR, kBottom);
    uint8_t zero[kDirEntry] = {};
    NodeWriter w(d.img);
    // The empty-key node has two length bytes and no key bytes, which is why the end of the block
    // is expected at 2 + kDirEntry.
    w.put(nullptr, 0, zero, kDirEntry);
    blk_set_used(d.img, w.pos);
    const uint8_t name[] = {'A', 0};
    int pos = blk_find_entry(d.img, name, 2);
    EXPECT_EQ(blk_found, kFoundEnd);
    EXPECT_EQ(blk_prefix, 0);
    EXPECT_EQ(pos, 2 + kDirEntry);

    // Entries after it; the empty key is stepped over.
    Bytes e{0, 0, 5, 0, 0, 0, 0, 0, 0, 0, 0};
    for (const char* n : {"ABC", "ABD", "B"}) {
        Bytes k(n, n + std::strlen(n));
        k.push_back(0);
        w.put(k.data(), int(k.size()), e.data(), kDirEntry);
    }
    // The same writer went on behind the first node, so the used count has to be stored again
    // before the new entries can be found.
    blk_set_used(d.img, w.pos);
    const uint8_t abd[] = {'A', 'B', 'D', 0};
    pos = blk_find_entry(d.img, abd, 4);
    EXPECT_EQ(blk_found, kFoundExact);
    EXPECT_EQ(get_ptr3(d.img + pos), 5);  // big-endian top block
    const uint8_t aa[] = {'A', 'A', 0};
    blk_find_entry(d.img, aa, 3);
    EXPECT_EQ(blk_found, kFoundAfter);
    EXPECT_EQ(blk_prefix, 0);
    // The key before is empty, so nothing is shared with it, while "AA" and the following "ABC"
    // have their first 'A' in common.
    EXPECT_EQ(blk_extra, 1);

    // Backward: an empty name finds the last entry.
    uint8_t kb[256];
    int kl;
    const uint8_t empty[] = {0};
    // The lone zero byte would sort before every name, yet going backward it counts as past the
    // end, which lets a reverse scan start without knowing the last name. The predecessor's key is
    // returned in kb with its length in kl.
    pos = blk_find_preventry(d.img, empty, 1, kb, &kl);
    EXPECT_EQ(blk_found, kFoundEnd);
    EXPECT_EQ(Bytes(kb, kb + kl), (Bytes{'B', 0}));
    pos = blk_find_preventry(d.img, abd, 4, kb, &kl);
    EXPECT_EQ(blk_found, kFoundExact);
    EXPECT_EQ(Bytes(kb, kb + kl), (Bytes{'A', 'B', 'C', 0}));
    pos = blk_find_preventry(d.img, aa, 3, kb, &kl);  // only the empty-key node is smaller
    EXPECT_EQ(pos, 0);
    EXPECT_EQ(kl, 0);
}

TEST(BlockSearch, BackwardScan) {
    Block b(BT_DATA);
    std::vector<Bytes> keys = {key_of("X", {}), key_of("X", {"1"}), key_of("X", {"1", "5"}),
                               key_of("X", {"2"})};
    fill_data(b, keys);
    uint8_t kb[256];
    int kl;
    Bytes two = key_of("X", {"2"});
    // blk_found describes the key asked for, while kb receives the whole key of the node before
    // it. The node before ^X(2) is ^X(1,5), as descendants of ^X(1) sort between the two.
    blk_find_prev(b.img, two.data(), int(two.size()), kb, &kl);
    EXPECT_EQ(blk_found, kFoundExact);
    EXPECT_EQ(Bytes(kb, kb + kl), keys[2]);
    Bytes three = key_of("X", {"3"});
    blk_find_prev(b.img, three.data(), int(three.size()), kb, &kl);
    EXPECT_EQ(blk_found, kFoundEnd);
    EXPECT_EQ(Bytes(kb, kb + kl), keys[3]);
    Bytes w = key_of("W", {});
    EXPECT_EQ(blk_find_prev(b.img, w.data(), int(w.size()), kb, &kl), 0);
    EXPECT_EQ(blk_found, kFoundAfter);
}

// Edits a block in place and compares it after every step with one written from scratch from the
// same sorted keys. Since the compression is always the longest possible, both must agree byte for
// byte; bytes behind the used count are left out.
TEST(PrefixCompression, InsertsAndDeletesMatchARebuiltBlock) {
    std::mt19937 rng(7);
    std::vector<Bytes> pool;
    for (int i = 0; i < 60; ++i) {
        std::vector<std::string> subs;
        int depth = 1 + int(rng() % 3);
        for (int d = 0; d < depth; ++d) {
            // Small ranges make long shared prefixes frequent: integers from -10 to 29, fractions
            // from .1 to .9, and one to three repeats of A, B or C.
            int kind = int(rng() % 4);
            if (kind == 0) subs.push_back(std::to_string(int(rng() % 40) - 10));
            else if (kind == 1) subs.push_back("." + std::to_string(1 + rng() % 9));
            else subs.push_back(std::string(1 + rng() % 3, char('A' + rng() % 3)));
        }
        pool.push_back(key_of("GLB", subs));
    }
    std::sort(pool.begin(), pool.end());
    // A key met twice would be found exactly on its second insert, which the loop below rejects.
    pool.erase(std::unique(pool.begin(), pool.end()), pool.end());
    std::vector<Bytes> shuffled = pool;
    std::shuffle(shuffled.begin(), shuffled.end(), rng);

    Block b(BT_DATA);
    Bytes val = str_value("x");
    std::vector<Bytes> have;
    for (auto& k : shuffled) {
        // The search supplies what the insert needs: the position, and through blk_prefix and
        // blk_extra the bytes shared with both neighbours. No other search may come between the
        // two calls.
        int pos = blk_find_data(b.img, k.data(), int(k.size()));
        ASSERT_NE(blk_found, kFoundExact);
        blk_insert_node(b.img, pos, blk_prefix, blk_extra, k.data(), int(k.size()), val.data(),
                        int(val.size()));
        have.insert(std::upper_bound(have.begin(), have.end(), k), k);
        Block ref(BT_DATA);
        fill_data(ref, have, "x");
        ASSERT_EQ(blk_used(b.img), blk_used(ref.img));
        ASSERT_EQ(0, std::memcmp(b.img, ref.img, size_t(blk_used(ref.img)))) << blk_dump(b.img);
    }
    EXPECT_EQ(walk_keys(b.img), pool);

    // Delete runs of one to three nodes from random places.
    while (!have.empty()) {
        size_t i = rng() % have.size();
        size_t n = std::min(have.size() - i, size_t(1 + rng() % 3));
        NodeWalk w(b.img);
        // a becomes the start of the first node to delete and e the start of the first one kept
        // behind the run.
        int a = -1, e = -1;
        size_t idx = 0;
        while (w.step()) {
            if (idx == i) a = w.pos;
            if (idx == i + n) e = w.pos;
            ++idx;
        }
        // A run that includes the last node has no node behind it, so it ends at the used count.
        if (e < 0) e = blk_used(b.img);
        // The growth is the signed change in used bytes. The node behind the run may lose part of
        // its prefix and must then store those bytes itself: removing ^X(1) between ^X and ^X(1,2)
        // frees 8 bytes with a one-letter value, but the next prefix drops from 5 to 2, so the
        // growth is -5. It has to be asked before the nodes are gone.
        int growth = blk_delete_growth(b.img, a, e);
        int before = blk_used(b.img);
        EXPECT_EQ(blk_delete_nodes(b.img, a, e), growth);
        EXPECT_EQ(blk_used(b.img), before + growth);
        have.erase(have.begin() + long(i), have.begin() + long(i + n));
        Block ref(BT_DATA);
        fill_data(ref, have, "x");
        ASSERT_EQ(blk_used(b.img), blk_used(ref.img));
        ASSERT_EQ(0, std::memcmp(b.img, ref.img, size_t(blk_used(ref.img))));
    }
}

TEST(PrefixCompression, RekeyRecompressesTheNextNode) {
    Block b(BT_PTR, kBottom);
    std::vector<Bytes> keys = {key_of("X", {}), key_of("X", {"1"}), key_of("X", {"1", "2"}),
                               key_of("X", {"3"})};
    NodeWriter w(b.img);
    uint8_t p[3];
    for (int i = 0; i < 4; ++i) {
        put_ptr3(p, 100 + i);
        w.put(keys[size_t(i)].data(), int(keys[size_t(i)].size()), p, 3);
    }
    blk_set_used(b.img, w.pos);
    NodeWalk nw(b.img);
    nw.step();
    nw.step();
    int pos = nw.pos;
    // ^X(1,1) still sorts between ^X and ^X(1,2); a new key must keep the order of its neighbours.
    Bytes nk = key_of("X", {"1", "1"});
    // The node's own tail grows from 3 to 6 bytes, while ^X(1,2) now shares 6 bytes with the key
    // before it instead of 5 and shrinks by one, so the block grows by 2.
    int g = blk_rekey_growth(b.img, pos, nk.data(), int(nk.size()));
    EXPECT_EQ(blk_rekey_node(b.img, pos, nk.data(), int(nk.size())), g);
    std::vector<Bytes> want = {keys[0], nk, keys[2], keys[3]};
    EXPECT_EQ(walk_keys(b.img), want);
    NodeWalk after(b.img);
    after.step();
    after.step();
    // Changing the key leaves the node's block pointer as it was.
    EXPECT_EQ(get_ptr3(b.img + after.vpos), 101);
}

TEST(BlockLayout, ByteOrderHelpers) {
    // Loads of both orders over the same four bytes, high bits set so a
    // sign extension or a swapped byte shows; stores write them back.
    struct Case {
        uint8_t bytes[4];
        uint16_t le16, be16;
        uint32_t le32, be32;
    } cases[] = {
        {{0x81, 0x92, 0xa3, 0xb4}, 0x9281, 0x8192, 0xb4a39281, 0x8192a3b4},
        {{0xff, 0x00, 0x7f, 0x80}, 0x00ff, 0xff00, 0x807f00ff, 0xff007f80},
    };
    for (const Case& k : cases) {
        // The cast makes the trace print a number; a uint8_t would be printed as a character.
        SCOPED_TRACE(int(k.bytes[0]));
        EXPECT_EQ(load_u16le(k.bytes), k.le16);
        EXPECT_EQ(load_u16be(k.bytes), k.be16);
        EXPECT_EQ(load_u32le(k.bytes), k.le32);
        EXPECT_EQ(load_u32be(k.bytes), k.be32);
        uint8_t out[4] = {};
        store_u32le(out, k.le32);
        EXPECT_EQ(std::memcmp(out, k.bytes, 4), 0);
        std::memset(out, 0, 4);
        store_u16le(out, k.le16);
        // The low half of be32 holds the last two bytes in big-endian order: 0x8192a3b4 gives
        // 0xa3b4, stored as a3 b4. Together with the little-endian store before it, this restores
        // the four original bytes.
        store_u16be(out + 2, uint16_t(k.be32));
        EXPECT_EQ(std::memcmp(out, k.bytes, 4), 0);
    }
}

TEST(BlockLayout, TrailerAndPointers) {
    uint8_t b[kBlkSize];
    blk_init(b, BT_DATA_LONG, kBottom | 0x05, 0x123456);
    blk_set_right(b, 700);
    blk_set_used(b, 1011);
    // Numbers in the trailer are stored low byte first: 700 is 0x02bc, so 0xbc comes at 1012 and
    // 0x02 at 1013.
    EXPECT_EQ(b[1012], 700 & 0xff);
    EXPECT_EQ(b[1013], 700 >> 8);
    EXPECT_EQ(b[1016], 0x56);
    EXPECT_EQ(b[1018], 0x12);
    EXPECT_EQ(b[1019], 0);
    EXPECT_EQ(b[1020], 67);
    EXPECT_EQ(blk_bare_type(b), BT_DATA);
    EXPECT_EQ(b[1022], 1011 & 0xff);
    EXPECT_EQ(b[1023], 1011 >> 8);
    b[1019] = 0x7f;  // journal stamp bits
    // The block number takes three bytes, 1016 to 1018. Byte 1019 has to be masked off, or the
    // number would read as 0x7f123456.
    EXPECT_EQ(blk_own(b), 0x123456);
    // Pointers inside nodes are stored high byte first, the opposite of the trailer's numbers.
    put_ptr3(b, 0x0a0b0c);
    EXPECT_EQ(b[0], 0x0a);
    EXPECT_EQ(b[2], 0x0c);
    EXPECT_EQ(get_ptr3(b), 0x0a0b0c);
    // Value sizes by form.
    EXPECT_EQ(dval_slot(255), 257);
    EXPECT_EQ(dval_slot(511), 513);
    EXPECT_EQ(dval_slot(512), 7);
    // A block has 1012 bytes before its trailer, so one byte more needs a second block.
    EXPECT_EQ(lval_blocks(1012), 1);
    EXPECT_EQ(lval_blocks(1013), 2);
}
