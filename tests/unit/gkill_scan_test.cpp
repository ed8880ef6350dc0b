// The KILL's range scan of a block (kill_scan) against the range worked
// out from the block's whole keys: every node key, every prefix of one and
// keys between them, in data, pointer and bottom directory blocks.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "database/block.h"
#include "database/cache.h"
#include "database/gkill.h"
#include "database/nodeindex.h"
#include "database/search.h"

using namespace zvk;

namespace {

using Bytes = std::vector<uint8_t>;

// Keys in byte order, compared byte by byte: the library's own comparison
// of byte vectors draws a false bound warning from the optimiser.
struct ByteLess {
    bool operator()(const Bytes& a, const Bytes& b) const {
        const size_t n = std::min(a.size(), b.size());
        for (size_t i = 0; i < n; ++i)
            if (a[i] != b[i]) return a[i] < b[i];
        return a.size() < b.size();
    }
};

struct Built {
    uint8_t img[kBlkSize];
    std::vector<Bytes> keys;  // in block order
    std::vector<int> offs;    // node starts
    int used = 0;
};

// A block of the type holding the keys (sorted, distinct), values of the
// size its type gives.
void build(Built& b, uint8_t type, uint8_t flags, std::vector<Bytes> keys) {
    std::sort(keys.begin(), keys.end(), ByteLess{});
    keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
    blk_init(b.img, type, flags, 77);
    NodeWriter w(b.img);
    uint8_t val[kDirEntry] = {DV_INT, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    int vlen = type == BT_DATA ? 5 : (type == BT_GDIR && (flags & kBottom)) ? kDirEntry : 3;
    b.keys.clear();
    b.offs.clear();
    for (auto& k : keys) {
        if (w.pos + w.node_size(k.data(), int(k.size()), vlen) > kBlkKeyedMax) break;
        b.offs.push_back(w.pos);
        b.keys.push_back(k);
        w.put(k.data(), int(k.size()), val, vlen);
    }
    blk_set_used(b.img, w.pos);
    b.used = w.pos;
}

bool begins(const Bytes& k, const Bytes& with) {
    return k.size() >= with.size() && std::equal(with.begin(), with.end(), k.begin());
}

// The range from the whole keys.
kill_range expected(const Built& b, const Bytes& kill) {
    kill_range r{0, -1, -1, -1, b.used};
    for (size_t i = 0; i < b.keys.size(); ++i) {
        if (begins(b.keys[i], kill)) {
            if (r.count++ == 0) r.first = b.offs[i];
            r.last = b.offs[i];
        } else if (ByteLess{}(b.keys[i], kill)) {
            r.before = b.offs[i];
        } else {
            r.after = b.offs[i];
            break;
        }
    }
    if (r.first < 0) r.first = r.after;
    return r;
}

// Kill keys for a block: each key, each of its prefixes, and the keys just
// past it and past each prefix.
std::vector<Bytes> kill_keys(const Built& b) {
    std::set<Bytes, ByteLess> out;
    for (auto& k : b.keys) {
        for (size_t n = 1; n <= k.size(); ++n) {
            Bytes p(k.begin(), k.begin() + long(n));
            out.insert(p);
            Bytes q = p;
            q.push_back(0);
            out.insert(q);
            if (p.back() < 0xff) {
                ++p.back();
                out.insert(p);
            }
        }
    }
    out.insert(Bytes{0x01});
    out.insert(Bytes{0xff, 0xff});
    return {out.begin(), out.end()};
}

// img: the block's image where it lies (b.img when null).
void expect_scans(const Built& b, const char* what, const uint8_t* img = nullptr) {
    for (auto& kill : kill_keys(b)) {
        kill_range got;
        int n = kill_scan(img ? img : b.img, kill.data(), int(kill.size()), &got);
        kill_range want = expected(b, kill);
        std::string k(kill.begin(), kill.end());
        EXPECT_EQ(n, want.count) << what << " " << k;
        EXPECT_EQ(got.count, want.count) << what << " " << k;
        EXPECT_EQ(got.before, want.before) << what << " " << k;
        EXPECT_EQ(got.first, want.first) << what << " " << k;
        EXPECT_EQ(got.last, want.last) << what << " " << k;
        EXPECT_EQ(got.after, want.after) << what << " " << k;
    }
}

Bytes text(const std::string& s) { return Bytes(s.begin(), s.end()); }

}  // namespace

TEST(KillScan, AgreesWithTheWholeKeysInEveryBlockKind) {
    // Keys that begin other keys, share long runs, end in 0x00 and 0xff.
    std::vector<Bytes> keys = {text("A"),       text("AB"),      text("ABC"),     text("ABCD"),
                               text("ABCE"),    text("ABD"),     text("AC"),      text("B"),
                               text("BA"),      text("BAAAAAAAAAAA"), text("BAAAAAAAAAAB"),
                               text("BAAAAAAAAAABC"), text("C"), Bytes{'C', 0}, Bytes{'C', 0, 1},
                               Bytes{'C', 0xff}, Bytes{'D', 0xff, 0xff}};
    struct Kind {
        uint8_t type, flags;
        const char* name;
    };
    for (Kind k : {Kind{BT_DATA, kBottom, "data"}, Kind{BT_PTR, kBottom, "pointer"},
                   Kind{BT_GDIR, kBottom, "directory"}, Kind{BT_GDIR, 0, "upper directory"}}) {
        Built b;
        build(b, k.type, k.flags, keys);
        ASSERT_EQ(b.keys.size(), keys.size());
        expect_scans(b, k.name);
    }
    Built empty;
    build(empty, BT_DATA, kBottom, {});
    expect_scans(empty, "empty");
    kill_range r;
    EXPECT_EQ(kill_scan(empty.img, reinterpret_cast<const uint8_t*>("A"), 1, &r), 0);
    EXPECT_EQ(r.first, 0);
    EXPECT_EQ(r.after, 0);
}

TEST(KillScan, AgreesWithTheWholeKeysInRandomFullBlocks) {
    std::mt19937 rng(7);
    for (int round = 0; round < 60; ++round) {
        std::vector<Bytes> keys;
        // Few distinct bytes, so that keys share prefixes and begin others.
        for (int i = 0; i < 400; ++i) {
            Bytes k = {uint8_t('A' + rng() % 3)};
            int len = int(rng() % 14);
            for (int j = 0; j < len; ++j) k.push_back(uint8_t(rng() % 4 == 0 ? 0 : 'a' + rng() % 3));
            keys.push_back(k);
        }
        Built b;
        build(b, round % 2 ? BT_PTR : BT_DATA, kBottom, keys);
        expect_scans(b, round % 2 ? "pointer" : "data");
    }
}

// A block of the buffer pool with a node index: the scan begins where the
// bisection places the kill key, and must find the same range.
TEST(KillScan, AgreesWithTheWholeKeysInIndexedBlocks) {
    buf_pool_build(64, 0);
    // The pool makes its buffers as the free queue reaches them; counting
    // the queue makes them all, so the headers can be used directly.
    ASSERT_EQ(buf_free_count(), 64u);
    std::mt19937 rng(11);
    for (int round = 0; round < 20; ++round) {
        std::vector<Bytes> keys;
        for (int i = 0; i < 300; ++i) {
            Bytes k = {uint8_t('A' + rng() % 3)};
            int len = int(rng() % 12);
            for (int j = 0; j < len; ++j) k.push_back(uint8_t(rng() % 4 == 0 ? 0 : 'a' + rng() % 3));
            keys.push_back(k);
        }
        bool ptr = round % 2 != 0;
        Built b;
        build(b, ptr ? BT_PTR : BT_DATA, kBottom, keys);
        BP* bp = &bpool.headers[round % 8];
        std::memcpy(bp->bfr, b.img, kBlkSize);
        bp->flags |= BF_VALID;
        blk_touched(bp->bfr);
        for (int i = 0; i < kNixBuildAfter; ++i) {
            if (ptr)
                blk_find_ptr(bp->bfr, b.keys[0].data(), int(b.keys[0].size()));
            else
                blk_find_data(bp->bfr, b.keys[0].data(), int(b.keys[0].size()));
        }
        ASSERT_NE(nix_peek(bp->bfr, ptr ? nix_kind::ptr : nix_kind::data), nullptr);
        uint64_t used = nix_counts.used;
        expect_scans(b, ptr ? "indexed pointer" : "indexed data", bp->bfr);
        EXPECT_GT(nix_counts.used, used) << "the scans used the index";
    }
    buf_pool_free();
}

TEST(KillScan, DamagedNodesAreErrorsNotScans) {
    Built b;
    build(b, BT_DATA, kBottom, {text("A1"), text("A2"), text("A3")});
    // The second node claims more prefix bytes than the key before holds.
    Built bad = b;
    bad.img[b.offs[1]] = 9;
    kill_range r;
    EXPECT_ANY_THROW(kill_scan(bad.img, reinterpret_cast<const uint8_t*>("A3"), 2, &r));
    // An undefined value type.
    bad = b;
    bad.img[b.offs[1] + 2 + bad.img[b.offs[1] + 1]] = 0x77;
    EXPECT_ANY_THROW(kill_scan(bad.img, reinterpret_cast<const uint8_t*>("A3"), 2, &r));
    // A stored length past the end of used data.
    bad = b;
    bad.img[b.offs[2] + 1] = 200;
    EXPECT_ANY_THROW(kill_scan(bad.img, reinterpret_cast<const uint8_t*>("A3"), 2, &r));
}
