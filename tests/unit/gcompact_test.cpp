// Global compaction: the same content in fewer blocks, a sound volume, the
// statuses, stops between steps and blocks that do not hold together.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "database/block.h"
#include "database/cache.h"
#include "database/check.h"
#include "database/gcompact.h"
#include "database/gkill.h"
#include "database/gref.h"
#include "database/gset.h"
#include "database/gtree.h"
#include "database/mapblock.h"
#include "database/volume.h"
#include "base/stringstack.h"
#include "volume_fixture.h"

using namespace zvk;
using zvk::testing::MountedJobFixture;

namespace {

class Compact : public MountedJobFixture<256 * 1024> {
protected:
    const char* volume_name() const override { return "cmp.zvk"; }
    uint32_t blocks() override { return 4096; }

    void ref(const char* name, int sub, int op) {
        stap = stap_level_base;
        mval v;
        v.set_int(sub);
        gref_build_name(name, std::strlen(name), &v, sub < 0 ? 0 : 1, op);
    }
    void set(const char* name, int sub, const std::string& value) {
        ref(name, sub, GOP_SET);
        mval m;
        m.set_str(const_cast<char*>(value.data()), uint16_t(value.size()), 0);
        gbl_set(&m);
    }
    void kill(const char* name, int sub) {
        ref(name, sub, GOP_KILL);
        gbl_kill();
    }
    int free_total() {
        int n = 0;
        for (int g = 0; g < vg_tab[0]->total_groups; ++g) n += map_free_count(g);
        return n;
    }
    // Compacts the global from its first node.
    int compact(const char* name, int* status, int ptr_limit = 1011, int data_limit = 1011,
                const compact_hooks& hooks = {}) {
        ref(name, -1, GOP_FETCH);
        return gbl_compact(status, ptr_limit, data_limit, hooks);
    }
    // The global's data blocks, left to right, from its first one.
    std::vector<int32_t> data_chain(const char* name) {
        ref(name, -1, GOP_FETCH);
        std::vector<int32_t> chain;
        int32_t b = gtree_descend(db_cur->curnaked);
        while (b) {
            chain.push_back(b);
            b = blk_right(buf_look(b, BT_DATA)->bfr);
        }
        return chain;
    }
    void expect_sound(const char* where) {
        volume_check w = check_volume();
        for (auto& e : w.findings) ADD_FAILURE() << where << ": " << e;
        for (uint32_t i = 0; i < bpool.count; ++i)
            if (bpool.headers[i].use != 0) ADD_FAILURE() << where << ": block " << bpool.headers[i].blk << " still held";
        EXPECT_EQ(upd_count(), 0) << where;
    }
    // Loads n nodes with values of mixed sizes (some long values), then
    // kills all but every keep-th.
    void sparse_load(const char* name, int n, int keep, unsigned seed) {
        std::mt19937 rng(seed);
        for (int i = 1; i <= n; ++i) {
            size_t len = rng() % 50 == 0 ? 600 + rng() % 2000 : rng() % 60;
            set(name, i, std::string(len, char('a' + i % 26)));
        }
        for (int i = 1; i <= n; ++i)
            if (i % keep) kill(name, i);
    }
};

}  // namespace

// After many KILLs the global holds the same nodes in fewer blocks, every
// freed block is back in the map, and a second run finds nothing to do.
TEST_F(Compact, SparseGlobalsShrinkWithTheSameContent) {
    struct Case {
        int nodes, keep, ptr_limit, data_limit;
    };
    const Case cases[] = {{3000, 5, 1011, 1011}, {3000, 3, 1011, 700}, {6000, 10, 600, 1011}, {800, 2, 1011, 1011}};
    unsigned seed = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.nodes << " nodes, every " << c.keep << "th kept, limits "
                                          << c.ptr_limit << "/" << c.data_limit);
        set("OTHER", 1, "x");
        sparse_load("S", c.nodes, c.keep, seed++);
        volume_check before = check_volume();
        ASSERT_TRUE(before.sound());
        size_t chain = data_chain("S").size();
        int free0 = free_total();
        int status = -1;
        int freed = compact("S", &status, c.ptr_limit, c.data_limit);
        EXPECT_EQ(status, GC_END);
        EXPECT_GT(freed, 0);
        EXPECT_EQ(free_total() - free0, freed);
        EXPECT_EQ(data_chain("S").size(), chain - size_t(freed));
        expect_sound("after compaction");
        EXPECT_EQ(check_volume().nodes, before.nodes);
        EXPECT_EQ(compact("S", &status, c.ptr_limit, c.data_limit), 0);
        EXPECT_EQ(status, GC_END);
        kill("S", -1);
        kill("OTHER", -1);
        expect_sound("killed");
        if (HasFailure()) return;
    }
}

// The data limit is the fill a left block is refilled to: the same load
// frees fewer blocks under a lower limit, and no block that took nodes
// passes it.
TEST_F(Compact, DataLimitBoundsTheFill) {
    int freed[2];
    const int limits[2] = {600, 1011};
    for (int k = 0; k < 2; ++k) {
        const char* name = k ? "B" : "A";
        sparse_load(name, 3000, 4, 11);
        std::vector<int32_t> chain = data_chain(name);
        std::map<int32_t, int> used;
        for (int32_t b : chain) used[b] = blk_used(buf_look(b, BT_DATA)->bfr);
        int status = -1;
        freed[k] = compact(name, &status, 1011, limits[k]);
        EXPECT_EQ(status, GC_END);
        for (int32_t b : data_chain(name)) {
            int now = blk_used(buf_look(b, BT_DATA)->bfr);
            if (now > used[b]) EXPECT_LE(now, limits[k]) << "block " << b;
        }
    }
    EXPECT_GT(freed[0], 0);
    EXPECT_LT(freed[0], freed[1]);
    expect_sound("limits");
}

// A global loaded in order has full blocks: nothing moves.
TEST_F(Compact, FullBlocksFreeNothing) {
    for (int i = 1; i <= 2000; ++i) set("F", i, std::string(30, 'f'));
    volume_check before = check_volume();
    int status = -1;
    EXPECT_EQ(compact("F", &status), 0);
    EXPECT_EQ(status, GC_END);
    EXPECT_EQ(check_volume().nodes, before.nodes);
    expect_sound("full");
}

// Two neighbours whose nodes fit together merge: the right one is freed
// and its pointer leaves the pointer block.
TEST_F(Compact, NeighboursThatFitMerge) {
    for (int i = 1; i <= 60; ++i) set("M", i, std::string(40, 'm'));   // about three blocks
    std::vector<int32_t> chain = data_chain("M");
    ASSERT_GE(chain.size(), 2u);
    for (int i = 1; i <= 60; ++i)
        if (i % 4) kill("M", i);
    ref("M", -1, GOP_FETCH);
    BP* top = gtree_top(db_cur->curnaked);
    int ptr_used = blk_used(top->bfr);
    int status = -1;
    int freed = compact("M", &status);
    EXPECT_EQ(status, GC_END);
    EXPECT_EQ(freed, int(chain.size()) - 1);
    EXPECT_EQ(data_chain("M"), std::vector<int32_t>{chain.front()});
    EXPECT_LT(blk_used(gtree_top(db_cur->curnaked)->bfr), ptr_used);
    expect_sound("merged");
}

// A stop between steps ends with status 1; the descriptor's key is where
// the walk stopped, so running again from there finishes the work.
TEST_F(Compact, StopAndContinue) {
    sparse_load("T", 4000, 6, 7);
    volume_check before = check_volume();
    static int steps;
    steps = 0;
    compact_hooks hooks;
    hooks.stop = [] { return ++steps > 3; };
    int status = -1;
    int first = compact("T", &status, 1011, 1011, hooks);
    EXPECT_EQ(status, GC_STOPPED);
    expect_sound("stopped");
    EXPECT_EQ(check_volume().nodes, before.nodes);
    // Continue from the key reached, without the hook.
    int second = gbl_compact(&status, 1011, 1011);
    EXPECT_EQ(status, GC_END);
    EXPECT_GT(first + second, 3);
    EXPECT_EQ(check_volume().nodes, before.nodes);
    int again = 0;
    EXPECT_EQ(again = compact("T", &status), 0);
    expect_sound("continued");
}

TEST_F(Compact, MissingGlobalGivesStatus3) {
    int status = -1;
    EXPECT_EQ(compact("NONE", &status), 0);
    EXPECT_EQ(status, GC_NO_GLOBAL);
}

// A data block whose right link does not name the next pointer stops the
// walk with status 4 before anything of that step is written.
TEST_F(Compact, BrokenRightLinkStopsWithoutWriting) {
    sparse_load("D", 2000, 5, 3);
    std::vector<int32_t> chain = data_chain("D");
    ASSERT_GE(chain.size(), 3u);
    BP* first = buf_get(chain[0], BT_DATA, 1);
    blk_set_right(first->bfr, chain[2]);   // skips its neighbour
    buf_release(first);
    std::vector<std::vector<uint8_t>> images;
    for (int32_t b : chain) {
        const uint8_t* img = buf_look(b, BT_DATA)->bfr;
        images.emplace_back(img, img + kBlkSize);
    }
    int status = -1;
    EXPECT_EQ(compact("D", &status), 0);
    EXPECT_EQ(status, GC_DAMAGED);
    for (size_t i = 0; i < chain.size(); ++i) {
        const uint8_t* img = buf_look(chain[i], BT_DATA)->bfr;
        EXPECT_EQ(std::vector<uint8_t>(img, img + kBlkSize), images[i]) << "block " << chain[i];
    }
    // Mend the link: the walk then succeeds.
    first = buf_get(chain[0], BT_DATA, 1);
    blk_set_right(first->bfr, chain[1]);
    buf_release(first);
    EXPECT_GT(compact("D", &status), 0);
    EXPECT_EQ(status, GC_END);
    expect_sound("mended");
}
