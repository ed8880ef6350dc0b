// The $ZVERIFY block walk and the raw block access of VIEW: one kind of
// damage at a time in a cached block, each named by its code, block path
// and offset; damaged images of every sort end in a report, never in a
// fault; a block written whole through the cache is what the next read
// sees.
#include <algorithm>
#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <random>
#include <string>
#include <vector>

#include "base/stringstack.h"
#include "database/block.h"
#include "database/gref.h"
#include "database/gset.h"
#include "database/mapblock.h"
#include "database/volume.h"
#include "volume_fixture.h"

using namespace zvk;
using zvk::testing::MountedJobFixture;

namespace {

class Walk : public MountedJobFixture<64 * 1024> {
  protected:
    const char* volume_name() const override { return "verify.zvk"; }
    uint32_t blocks() override { return 1024; }

    int32_t top(const std::string& name) {
        stap = stap_level_base;
        gref_build_name(name.data(), name.size(), nullptr, 0, GOP_GET, 0);
        return gref_cur()->ptrblk;
    }
    // The cached image of a block (the walk reads the cache's copy).
    static uint8_t* image(int32_t b) { return buf_look_raw(b, 0)->bfr; }
    // The child pointers of a pointer block.
    static std::vector<int32_t> children(int32_t b) {
        std::vector<int32_t> out;
        NodeWalk w(image(b));
        while (w.step()) out.push_back(get_ptr3(image(b) + w.vpos));
        return out;
    }
    static std::string path(int32_t b, int32_t parent) { return std::to_string(b) + ":" + std::to_string(parent); }
    static std::string walk(int32_t b, int flags = 0, int budget = 20) {
        return blk_verify(b, 0, flags, budget, nullptr);
    }
};

}  // namespace

TEST_F(Walk, NamesEachKindOfDamageByCodeBlockAndOffset) {
    for (int i = 0; i < 300; ++i) set("D", std::to_string(10000 + i), std::string(30, char('a' + i % 26)));
    set("L", "1", std::string(3000, 'x'));
    set("L", "2", "short");
    const int32_t t = top("D"), lt = top("L");
    const std::vector<int32_t> kids = children(t);
    ASSERT_GE(kids.size(), 3u);
    const int32_t d2 = kids[1], d3 = kids[2];
    const int32_t ld = children(lt)[0];
    ASSERT_EQ(blk_type(image(ld)), BT_DATA_LONG);
    // The long value's list: its node is the last of the block.
    int lv = -1;
    {
        NodeWalk w(image(ld));
        while (w.step())
            if (image(ld)[w.vpos] == DV_LONG) lv = w.vpos;
    }
    ASSERT_GT(lv, 0);
    const int32_t piece1 = get_ptr3(image(ld) + lv + 4);

    // The sound volume: every starting point gives the empty text.
    for (int32_t b : {t, d2, lt, ld, int32_t(2), int32_t(3), int32_t(1)}) EXPECT_EQ(walk(b), "") << b;
    EXPECT_EQ(walk(2, 0, 20), "");

    struct Case {
        const char* what;
        int32_t block;  // the block changed
        std::function<void(uint8_t*)> damage;
        int32_t start;
        std::string want;  // the first entry
    };
    const std::string p2 = path(d2, t);
    const std::vector<Case> cases = {
        {"right link", d2, [](uint8_t* b) { blk_set_right(b, 999); }, t, "5," + p2 + ",1012"},
        {"own number", d2, [&](uint8_t* b) { blk_set_own(b, d3); }, t, "6," + p2 + ",0"},
        {"type", d2, [](uint8_t* b) { b[kTrType] = BT_LONG; }, t, "3," + p2 + ",0"},
        {"first prefix", d2, [](uint8_t* b) { b[0] = 1; }, t, "10," + p2 + ",0"},
        {"used past the area", d2, [](uint8_t* b) { store_u16le(b + kTrUsed, 1012); }, t, "40," + p2 + ",1022"},
        {"free in its map", 1, [&](uint8_t* m) { m[d2] = 0; }, t, "4," + p2 + ",1"},
        {"waiting in its map", 1, [&](uint8_t* m) { m[d2] = 0x81; }, t, "4," + p2 + ",1"},
        {"map free count", 1, [](uint8_t* m) { store_u16le(m + kTrUsed, uint16_t(load_u16le(m + kTrUsed) + 1)); }, 1,
         "61,1,1022"},
        {"map own entry", 1, [](uint8_t* m) { m[1] = 1; }, 1, "64,1,1"},
        {"map hint", 1, [](uint8_t* m) { store_u16le(m + kMapHint, 511); }, 1, "60,1,"},
        {"map elsewhere", d2, [](uint8_t* b) { b[kTrType] = BT_MAP; }, d2, "63," + std::to_string(d2) + ",0"},
        {"bad start type", d2, [](uint8_t* b) { b[kTrType] = 33; }, d2, "2," + std::to_string(d2) + ",0"},
        {"long piece link", piece1, [](uint8_t* b) { blk_set_right(b, 5); }, lt,
         "58," + std::to_string(piece1) + ":" + path(ld, lt) + ",1012"},
        {"long piece size", piece1, [](uint8_t* b) { store_u16le(b + kTrUsed, 1000); }, lt,
         "59," + std::to_string(piece1) + ":" + path(ld, lt) + ",1022"},
        {"long zero pointer", ld, [&](uint8_t* b) { put_ptr3(b + lv + 4, 0); }, lt, "54," + path(ld, lt) + ","},
        {"long in a type-3 block", ld, [](uint8_t* b) { b[kTrType] = BT_DATA; }, lt, "57," + path(ld, lt) + ","},
        {"long under a type-2 block", lt, [](uint8_t* b) { b[kTrType] = BT_PTR; }, lt, "55," + path(ld, lt) + ","},
    };
    for (const Case& k : cases) {
        uint8_t* img = image(k.block);
        uint8_t saved[kBlkSize];
        std::memcpy(saved, img, kBlkSize);
        k.damage(img);
        std::string got = walk(k.start);
        EXPECT_EQ(got.substr(0, k.want.size()), k.want) << k.what << ": " << got;
        std::memcpy(img, saved, kBlkSize);
        EXPECT_EQ(walk(k.start), "") << k.what << " restored";
    }

    // The budget: at most that many entries; 0 stops at the first and walks
    // one level only (the top block alone is sound).
    std::vector<std::vector<uint8_t>> saved;
    for (int32_t c : kids) {
        saved.emplace_back(image(c), image(c) + kBlkSize);
        blk_set_right(image(c), 7);
    }
    auto entries = [](const std::string& r) { return r.empty() ? 0 : 1 + int(std::count(r.begin(), r.end(), '^')); };
    EXPECT_EQ(entries(walk(t, 0, 3)), 3);
    EXPECT_EQ(entries(walk(t, 0, 1)), 1);
    EXPECT_EQ(entries(walk(t, 0, 100)), int(kids.size()));
    EXPECT_EQ(walk(t, 0, 0), "");
    for (size_t i = 0; i < kids.size(); ++i) std::memcpy(image(kids[i]), saved[i].data(), kBlkSize);
    EXPECT_EQ(walk(t), "");
}

TEST_F(Walk, AnyImageOfADataBlockEndsInAReport) {
    for (int i = 0; i < 200; ++i) set("R", std::to_string(i), std::string(20, 'r'));
    const int32_t t = top("R");
    const int32_t d = children(t)[1];
    uint8_t* img = image(d);
    uint8_t saved[kBlkSize];
    std::memcpy(saved, img, kBlkSize);
    std::mt19937 rng(1165);
    for (int round = 0; round < 300; ++round) {
        std::memcpy(img, saved, kBlkSize);
        // Random bytes over the nodes, the trailer kept or not.
        int from = int(rng() % 1000), n = 1 + int(rng() % 300);
        for (int i = from; i < from + n && i < kBlkSize; ++i) img[i] = uint8_t(rng());
        if (round % 3 == 0) store_u16le(img + kTrUsed, uint16_t(rng()));
        std::string r = walk(t, 8, 50);
        EXPECT_FALSE(r.empty() && round % 3 == 0 && load_u16le(img + kTrUsed) > kBlkKeyedMax) << round;
        (void)walk(d, 1, 50);
    }
    std::memcpy(img, saved, kBlkSize);
    EXPECT_EQ(walk(t, 8, 50), "");
}

TEST_F(Walk, ABlockWrittenWholeIsWhatTheNextReadSees) {
    for (int i = 0; i < 50; ++i) set("W", std::to_string(i), "v" + std::to_string(i));
    const int32_t t = top("W");
    const int32_t d = children(t)[0];
    uint8_t page[kBlkSize];
    blk_view_read(d, 0, page);
    EXPECT_EQ(std::memcmp(page, image(d), kBlkSize), 0);
    // Change the value of a node in the copy and write the copy back.
    NodeWalk w(page);
    int vpos = -1;
    while (w.step())
        if (page[w.vpos] == DV_STR && page[w.vpos + 1] == 2 && page[w.vpos + 2] == 'v' && page[w.vpos + 3] == '7')
            vpos = w.vpos;
    ASSERT_GT(vpos, 0);
    page[vpos + 3] = '8';
    blk_view_write(d, 0, page);
    EXPECT_EQ(std::memcmp(page, image(d), kBlkSize), 0);
    stap = stap_level_base;
    mval s, v;
    s.set_str(const_cast<char*>("7"), 1, 0);
    gref_build_name("W", 1, &s, 1, GOP_GET, 0);
    gbl_get(&v);
    EXPECT_EQ(std::string(v.str, v.len), "v8");
    EXPECT_EQ(walk(t), "");
    // A read of a block past the volume is a disk error, not a fault.
    EXPECT_ANY_THROW(blk_view_read(5000, 0, page));
    EXPECT_ANY_THROW(blk_view_read(1, 9, page));
}
