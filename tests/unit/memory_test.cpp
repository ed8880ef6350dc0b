// String stack limits, the system memory pool, the partition heap and the
// performance map.
#include <gtest/gtest.h>

#include <random>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <map>
#include <vector>

#include "base/errors.h"
#include "base/memory.h"
#include "base/perfcount.h"
#include "base/stringstack.h"

namespace zvk {
namespace {

// A host the test can turn off; every block it gives is recorded.
struct TestHost {
    bool fail = false;
    std::vector<std::pair<char*, size_t>> given;
} host;

void* test_host_alloc(size_t n) {
    if (host.fail) return nullptr;
    void* p = host_alloc_low(n);
    if (p) host.given.emplace_back(static_cast<char*>(p), n);
    return p;
}

MError catch_error(auto&& fn) {
    try {
        fn();
    } catch (const MError& e) {
        return e;
    }
    ADD_FAILURE() << "no error raised";
    return MError{-1, -1, {}, false};
}

// Tidy-up stand-in: counts its runs and may free one block first.
struct Tidy {
    int runs = 0;
    MemPool* pool = nullptr;
    void* block = nullptr;
    size_t size = 0;
} tidy;

void test_tidy(part_account* job) {
    ++tidy.runs;
    if (tidy.block) {
        tidy.pool->part_free(tidy.block, tidy.size, job);
        tidy.block = nullptr;
    }
}

class MemPoolTest : public ::testing::Test {
protected:
    void SetUp() override {
        host = TestHost{};
        tidy = Tidy{};
        tidy.pool = &pool;
        lv_tidy_hook = test_tidy;
        job = part_account{};
        job.maxblock = 32768;
        job.partsize = 1u << 20;
    }
    void TearDown() override {
        EXPECT_TRUE(pool.check_invariants());
        lv_tidy_hook = nullptr;
        slice_tick_hook = nullptr;
    }
    // Empties the pool's free list so the next request must go to the host.
    void drain_pool() {
        for (const PoolSpan& s : pool.free_list()) ASSERT_NE(pool.sysmem_alloc(s.size), nullptr);
        ASSERT_EQ(pool.free_bytes(), 0u);
    }
    static uint16_t header(void* block) { return *static_cast<uint16_t*>(block); }

    MemPool pool{test_host_alloc};
    part_account job;
};

// ---- system pool -------------------------------------------------------

TEST_F(MemPoolTest, SmallRequestsComeFromChunksLargeOnesFromTheirOwnHostBlock) {
    uint32_t chunks = perf_counters[PERF_POOL_CHUNK];

    char* a = static_cast<char*>(pool.sysmem_alloc(8000));
    ASSERT_EQ(host.given.size(), 1u);
    EXPECT_EQ(host.given[0].second, 8192u);
    EXPECT_EQ(a, host.given[0].first + 192);  // the last bytes of the chunk
    ASSERT_EQ(pool.free_list().size(), 1u);
    EXPECT_EQ(pool.free_list()[0].size, 192u);

    char* b = static_cast<char*>(pool.sysmem_alloc(10000));
    ASSERT_EQ(host.given.size(), 2u);
    EXPECT_EQ(host.given[1].second, 10000u);
    EXPECT_EQ(b, host.given[1].first);
    EXPECT_EQ(pool.free_bytes(), 192u);  // the chunk's rest is untouched
    EXPECT_EQ(perf_counters[PERF_POOL_CHUNK] - chunks, 2u);

    // Freed, the large block serves a later small request.
    pool.sysmem_free(b, 10000);
    EXPECT_EQ(pool.sysmem_alloc(8000), b + 2000);
    EXPECT_EQ(host.given.size(), 2u);
}

// The pool finds its best fit through size counts and remembered lowest
// addresses instead of walking the whole list; every choice must still be
// the one the plain address-ordered walk makes.  Random allocations and
// frees, each allocation checked against that walk over the free list.
TEST_F(MemPoolTest, IndexedBestFitChoosesAsTheAddressOrderedWalk) {
    std::mt19937 rng(12345);
    std::vector<std::pair<char*, uint32_t>> live;
    for (int step = 0; step < 6000; ++step) {
        if (live.empty() || rng() % 3 != 0) {
            uint32_t size = uint32_t(8 * (1 + rng() % (rng() % 8 == 0 ? 1400 : 40)));
            // What the walk would choose: the first exact block, else the
            // first of the smallest larger ones, giving its end.
            uintptr_t expect = 0;
            uint32_t best_size = 0;
            for (const PoolSpan& sp : pool.free_list()) {
                if (sp.size == size) {
                    expect = sp.addr;
                    best_size = size;
                    break;
                }
                if (sp.size > size && (best_size == 0 || sp.size < best_size)) {
                    best_size = sp.size;
                    expect = sp.addr + sp.size - size;
                }
            }
            char* p = static_cast<char*>(pool.sysmem_alloc(size));
            ASSERT_NE(p, nullptr);
            if (best_size != 0) {
                ASSERT_EQ(reinterpret_cast<uintptr_t>(p), expect) << "step " << step;
            }
            live.emplace_back(p, size);
        } else {
            size_t k = rng() % live.size();
            pool.sysmem_free(live[k].first, live[k].second);
            live[k] = live.back();
            live.pop_back();
        }
        if (step % 97 == 0) {
            ASSERT_TRUE(pool.check_invariants()) << "step " << step;
        }
    }
    for (auto& [p, n] : live) pool.sysmem_free(p, n);
}

TEST_F(MemPoolTest, ExactFitFirstElseSmallestLargerBlockGivesItsEnd) {
    host.fail = true;
    char* r = static_cast<char*>(host_alloc_low(8192));
    ASSERT_NE(r, nullptr);
    pool.sysmem_free(r + 0, 64);
    pool.sysmem_free(r + 1000, 128);
    pool.sysmem_free(r + 2000, 96);
    pool.sysmem_free(r + 3000, 96);

    EXPECT_EQ(pool.sysmem_alloc(96), r + 2000);       // exact, first of two
    EXPECT_EQ(pool.sysmem_alloc(75), r + 3000 + 16);  // 80 from the 96 block
    EXPECT_EQ(pool.sysmem_alloc(100), r + 1000 + 24);  // 104 from the 128 block
    std::vector<PoolSpan> spans = pool.free_list();
    ASSERT_EQ(spans.size(), 3u);
    EXPECT_EQ(spans[0].size, 64u);
    EXPECT_EQ(spans[1].size, 24u);
    EXPECT_EQ(spans[2].size, 16u);
}

TEST_F(MemPoolTest, FreeMergesWithBothNeighboursInAnyOrder) {
    const int orders[][3] = {{0, 1, 2}, {0, 2, 1}, {1, 0, 2}, {1, 2, 0}, {2, 0, 1}, {2, 1, 0}};
    for (const auto& order : orders) {
        MemPool p{test_host_alloc};
        char* base = static_cast<char*>(host_alloc_low(4096));
        char* low = base + 512;
        p.sysmem_free(base, 256);          // a free block below, not touching
        p.sysmem_free(base + 2048, 1024);  // and one above
        char* blocks[3] = {low, low + 40, low + 80};
        for (int i : order) {
            p.sysmem_free(blocks[i], 40);
            ASSERT_TRUE(p.check_invariants());
        }
        std::vector<PoolSpan> spans = p.free_list();
        ASSERT_EQ(spans.size(), 3u) << order[0] << order[1] << order[2];
        EXPECT_EQ(spans[1].addr, reinterpret_cast<uintptr_t>(low));
        EXPECT_EQ(spans[1].size, 120u);
    }
}

// Frees in rising, falling and scattered order, with exact-size takes in
// between, leave the list a model of merged address ranges gives: the
// shortcuts past the walk (above the last block, from below the last one
// freed) keep it sorted and merged, and refuse what overlaps.
TEST_F(MemPoolTest, FreesInAnyOrderMatchAModelOfMergedRanges) {
    constexpr int kBlocks = 300;
    constexpr uint32_t kSize = 48;
    char* base = static_cast<char*>(host_alloc_low(size_t(kBlocks) * 64 + 64));
    ASSERT_NE(base, nullptr);
    std::vector<int> rising(kBlocks), falling(kBlocks), scattered(kBlocks);
    for (int i = 0; i < kBlocks; ++i) rising[size_t(i)] = falling[size_t(kBlocks - 1 - i)] = i;
    for (int i = 0; i < kBlocks; ++i) scattered[size_t(i)] = (i * 7919) % kBlocks;
    for (const auto* order : {&rising, &falling, &scattered}) {
        MemPool p{test_host_alloc};
        std::map<uintptr_t, uint32_t> model;   // address -> size, merged
        auto model_free = [&](uintptr_t a, uint32_t n) {
            auto it = model.emplace(a, n).first;
            auto next = std::next(it);
            if (next != model.end() && a + it->second == next->first) {
                it->second += next->second;
                model.erase(next);
            }
            if (it != model.begin()) {
                auto prev = std::prev(it);
                if (prev->first + prev->second == a) {
                    prev->second += it->second;
                    model.erase(it);
                }
            }
        };
        // Every third block is 64 bytes apart from the last: gaps of 16 bytes
        // keep some neighbours apart.
        auto addr = [&](int i) { return base + size_t(i) * 64 - size_t(i % 3 == 0 ? 0 : 16 * (i % 3 == 1)); };
        int step = 0;
        for (int i : *order) {
            p.sysmem_free(addr(i), kSize);
            model_free(reinterpret_cast<uintptr_t>(addr(i)), kSize);
            if (++step % 50 == 0) {
                p.sysmem_free(addr(i), kSize);   // twice: refused
                // An exact take unlinks the lowest block of that size.
                uint32_t want = 0;
                uintptr_t at = 0;
                for (const auto& [a, n] : model)
                    if (n == kSize) { want = n; at = a; break; }
                if (want) {
                    EXPECT_EQ(reinterpret_cast<uintptr_t>(p.sysmem_alloc(want)), at);
                    model.erase(at);
                }
            }
            ASSERT_TRUE(p.check_invariants());
        }
        EXPECT_EQ(p.bad_frees(), uint32_t(kBlocks / 50));
        std::vector<PoolSpan> spans = p.free_list();
        ASSERT_EQ(spans.size(), model.size());
        size_t k = 0;
        for (const auto& [a, n] : model) {
            EXPECT_EQ(spans[k].addr, a);
            EXPECT_EQ(spans[k].size, n);
            ++k;
        }
    }
}

TEST_F(MemPoolTest, OverlappingFreeIsRefusedAndThePoolStaysSound) {
    char* a = static_cast<char*>(pool.sysmem_alloc(64));  // chunk + 8128
    char* b = static_cast<char*>(pool.sysmem_alloc(64));  // chunk + 8064
    char* c = static_cast<char*>(pool.sysmem_alloc(64));  // chunk + 8000
    pool.sysmem_free(a, 64);
    pool.sysmem_free(c, 64);  // joins the chunk's rest below it
    ASSERT_EQ(pool.free_list().size(), 2u);

    pool.sysmem_free(a, 64);       // freed twice
    pool.sysmem_free(b, 128);      // runs into the free block above
    pool.sysmem_free(c + 8, 16);   // inside the free block below
    pool.sysmem_free(b - 8, 16);   // straddles the end of the block below
    EXPECT_EQ(pool.bad_frees(), 4u);
    EXPECT_EQ(pool.free_list().size(), 2u);
    EXPECT_EQ(pool.free_bytes(), 8192u - 64);
    EXPECT_TRUE(pool.check_invariants());

    pool.sysmem_free(b, 64);
    ASSERT_EQ(pool.free_list().size(), 1u);
    EXPECT_EQ(pool.free_bytes(), 8192u);
}

TEST_F(MemPoolTest, ZeroRequestGetsARealBlock) {
    char* a = static_cast<char*>(pool.sysmem_alloc(0));
    char* b = static_cast<char*>(pool.sysmem_alloc(0));
    EXPECT_EQ(b + 8, a);
    EXPECT_EQ(pool.free_bytes(), 8192u - 16);
}

TEST_F(MemPoolTest, HostExhaustionReclaimsTheClassListsAndRetries) {
    void* blocks[10];
    for (void*& b : blocks) b = pool.part_alloc(64, &job, true);
    drain_pool();
    for (void* b : blocks) pool.part_free(b, 64, &job);
    ASSERT_EQ(pool.class_length(part_class_of(64)), 10u);

    static int ticks;
    ticks = 0;
    slice_tick_hook = [] { ++ticks; };
    uint32_t reclaims = perf_counters[PERF_POOL_RECLAIM];
    host.fail = true;

    void* got = pool.sysmem_alloc(128);
    EXPECT_NE(got, nullptr);
    EXPECT_EQ(perf_counters[PERF_POOL_RECLAIM] - reclaims, 1u);
    EXPECT_EQ(ticks, 10);
    EXPECT_EQ(pool.class_length(part_class_of(64)), 0u);
    EXPECT_EQ(pool.free_bytes(), 640u - 128);  // the ten neighbours merged
    EXPECT_FALSE(pool.exhaustion_noted());     // small requests never note it
}

TEST_F(MemPoolTest, LargeRequestFailureIsNotedOnceAndCounted) {
    host.fail = true;
    EXPECT_EQ(pool.sysmem_alloc(10000), nullptr);
    EXPECT_TRUE(pool.exhaustion_noted());
    uint32_t failures = pool.host_failures();
    EXPECT_EQ(failures, 2u);  // before and after the reclaim
    EXPECT_EQ(pool.sysmem_alloc(8192), nullptr);
    EXPECT_EQ(pool.host_failures(), failures + 2);
    EXPECT_EQ(pool.sysmem_alloc(100), nullptr);  // a refused chunk is not counted
    EXPECT_EQ(pool.host_failures(), failures + 2);
}

TEST_F(MemPoolTest, ReclaimInsideAReclaimIsInternalError8101) {
    pool.part_free(pool.part_alloc(64, &job, true), 64, &job);
    static MemPool* target;
    target = &pool;
    slice_tick_hook = [] { target->sysmem_reclaim(); };
    MError e = catch_error([&] { pool.sysmem_reclaim(); });
    EXPECT_EQ(e.cls, 0);
    EXPECT_EQ(e.code, 8101);
    slice_tick_hook = nullptr;
    EXPECT_NO_THROW(pool.sysmem_reclaim());  // the busy mark was cleared
}

// ---- partition heap ----------------------------------------------------

TEST_F(MemPoolTest, RequestsAreChargedTheirClassAndRecycled) {
    struct Case {
        size_t request;
        uint32_t charge;
    } cases[] = {{1, 8},      {8, 8},      {9, 16},     {57, 64},     {65, 96},
                 {100, 128},  {129, 160},  {161, 200},  {201, 256},   {257, 512},
                 {513, 1024}, {2049, 4096}, {4096, 4096}, {4097, 8192}, {12289, 16384}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.request);
        uint32_t before = job.partused;
        void* b = pool.part_alloc(c.request, &job, true);
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(header(b), c.charge);
        EXPECT_EQ(job.partused - before, c.charge);
        pool.part_free(b, c.request, &job);
        EXPECT_EQ(job.partused, before);
        if (c.charge <= 4096) {
            size_t hosts = host.given.size();
            size_t pooled = pool.free_bytes();
            EXPECT_EQ(pool.part_alloc(c.request, &job, true), b);  // straight from its class list
            EXPECT_EQ(host.given.size(), hosts);
            EXPECT_EQ(pool.free_bytes(), pooled);
            pool.part_free(b, c.request, &job);
        }
    }
}

TEST_F(MemPoolTest, ClassRefillCutsOnePieceIntoDisjointBlocks) {
    // Each class is refilled from a pool block whose address is known or
    // from a fresh chunk; the blocks listed afterwards never overlap one
    // another or the pool's free list, and a reclaim gives them all back.
    struct Case {
        int k;             // class
        bool pool_first;   // a large free block waits in the pool
        size_t from_pool;  // bytes the pool's free list loses
    };
    const Case cases[] = {
        {6, false, 0},      // 56: 146 blocks and a 16-byte rest
        {11, false, 0},     // 200: 40 blocks, the 192-byte rest cut smaller
        {16, false, 0},     // 4096: two blocks, no rest
        {6, true, 8176},    // the pool block gives its end
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.k);
        pool.sysmem_reclaim();
        drain_pool();
        for (int j = 0; j < kPartClasses; ++j) pool.class_list[j] = nullptr;
        if (c.pool_first) pool.sysmem_free(host_alloc_low(8192), 8192);
        const size_t pool_before = pool.free_bytes();
        const size_t chunks = host.given.size();
        ASSERT_TRUE(pool.refill_class(c.k));
        EXPECT_EQ(pool_before - pool.free_bytes(), c.from_pool);
        EXPECT_EQ(host.given.size() - chunks, c.from_pool ? 0u : 1u);
        const size_t n = part_class_size[size_t(c.k)];
        EXPECT_EQ(pool.class_length(c.k), 8192 / n);
        std::vector<std::pair<uintptr_t, size_t>> spans;
        size_t listed = 0;
        uintptr_t lowest = UINTPTR_MAX;
        for (void* b = pool.class_list[c.k]; b; b = *static_cast<void**>(b))
            lowest = std::min(lowest, reinterpret_cast<uintptr_t>(b));
        for (int j = 0; j < kPartClasses; ++j)
            for (void* b = pool.class_list[j]; b; b = *static_cast<void**>(b)) {
                spans.emplace_back(reinterpret_cast<uintptr_t>(b), part_class_size[size_t(j)]);
                listed += part_class_size[size_t(j)];
            }
        EXPECT_EQ(listed, c.from_pool ? c.from_pool : 8192u);  // the whole piece, nothing lost
        for (const PoolSpan& f : pool.free_list()) spans.emplace_back(f.addr, f.size);
        std::sort(spans.begin(), spans.end());
        for (size_t i = 1; i < spans.size(); ++i)
            ASSERT_LE(spans[i - 1].first + spans[i - 1].second, spans[i].first);
        // The first block handed out is the lowest of the run.
        EXPECT_EQ(reinterpret_cast<uintptr_t>(pool.class_list[c.k]), lowest);
        pool.sysmem_reclaim();
        EXPECT_TRUE(pool.check_invariants());
    }
    for (int j = 0; j < kPartClasses; ++j) EXPECT_EQ(pool.class_length(j), 0u);
}

TEST_F(MemPoolTest, Request4097TakesAndReturnsEightKilobytesOfThePool) {
    void* small = pool.part_alloc(4096, &job, true);
    pool.part_free(small, 4096, &job);
    drain_pool();

    void* big = pool.part_alloc(4097, &job, true);
    ASSERT_EQ(host.given.size(), 2u);
    EXPECT_EQ(host.given[1].second, 8192u);
    EXPECT_EQ(job.partused, 8192u);
    EXPECT_EQ(pool.class_length(part_class_of(4096)), 1u);  // the 4096 class was not used

    pool.part_free(big, 4097, &job);
    EXPECT_EQ(pool.free_bytes(), 8192u);
    EXPECT_EQ(job.partused, 0u);
}

TEST_F(MemPoolTest, MaximumBlockSize) {
    struct Case {
        uint32_t maxblock;
        size_t request;
        bool fits;
    } cases[] = {{32768, 32768, true}, {32768, 32769, false}, {4096, 4097, false},
                 {65535, 61440, true}, {65535, 61441, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.request);
        job.maxblock = c.maxblock;
        if (c.fits) {
            void* b = pool.part_alloc(c.request, &job, true);
            EXPECT_EQ(header(b), c.request);
            pool.part_free(b, c.request, &job);
            continue;
        }
        MError e = catch_error([&] { pool.part_alloc(c.request, &job, true); });
        EXPECT_EQ(e.cls, 5);
        EXPECT_EQ(e.code, 0);
        EXPECT_EQ(e.extra, std::to_string(c.request));
        EXPECT_EQ(pool.part_alloc(c.request, &job, false), nullptr);
    }
}

TEST_F(MemPoolTest, QuotaRunsTheTidyUpOnceThenRaisesPgmov) {
    job.partsize = 1024;
    void* first = pool.part_alloc(1000, &job, true);
    ASSERT_EQ(job.partused, 1024u);

    MError e = catch_error([&] { pool.part_alloc(8, &job, true); });
    EXPECT_EQ(e.cls, 6);
    EXPECT_EQ(e.code, 1);
    EXPECT_EQ(e.extra, "8");
    EXPECT_EQ(tidy.runs, 1);
    EXPECT_EQ(pool.part_alloc(8, &job, false), nullptr);
    EXPECT_EQ(tidy.runs, 2);

    // A tidy-up that frees room lets the request through.
    tidy.block = first;
    tidy.size = 1000;
    void* b = pool.part_alloc(8, &job, true);
    EXPECT_NE(b, nullptr);
    EXPECT_EQ(tidy.runs, 3);
    EXPECT_EQ(job.partused, 8u);
}

// The reserve of an overflow: room above the partition once, until the
// job's use falls back within its partition; then it is there again.
TEST_F(MemPoolTest, OverflowReserveIsGivenOnceUntilTheJobIsBackWithinItsPartition) {
    job.partsize = 4096;
    void* full = pool.part_alloc(4096, &job, true);
    EXPECT_EQ(catch_error([&] { pool.part_alloc(8, &job, true); }).code, 1);

    part_grant_reserve(&job);
    EXPECT_EQ(part_limit(&job), 4096u + kPartReserve);
    std::vector<void*> room;
    for (uint32_t i = 0; i < kPartReserve / 4096; ++i) room.push_back(pool.part_alloc(4096, &job, true));
    EXPECT_EQ(job.partused, 4096u + kPartReserve);
    EXPECT_EQ(catch_error([&] { pool.part_alloc(8, &job, true); }).code, 1);
    part_grant_reserve(&job);  // given already: no more room
    EXPECT_EQ(pool.part_alloc(8, &job, false), nullptr);

    // Freeing that leaves the job above its partition keeps the reserve.
    pool.part_free(room.back(), 4096, &job);
    room.pop_back();
    EXPECT_EQ(job.reserve, kPartReserve);
    for (void* b : room) pool.part_free(b, 4096, &job);
    EXPECT_EQ(job.reserve, 0u);
    EXPECT_EQ(catch_error([&] { pool.part_alloc(8, &job, true); }).code, 1);
    pool.part_free(full, 4096, &job);
}

TEST_F(MemPoolTest, StartUpJobIsNeverLimited) {
    job.partsize = 1024;
    job.startup_job = true;
    for (int i = 0; i < 4; ++i) EXPECT_NE(pool.part_alloc(4096, &job, true), nullptr);
    EXPECT_EQ(job.partused, 4u * 4096);
    EXPECT_EQ(tidy.runs, 0);
}

TEST_F(MemPoolTest, NoMemoryRunsTheTidyUpThenRaisesPgmovWithTheRaisedSize) {
    host.fail = true;
    struct Case {
        size_t request;
        const char* extra;
    } cases[] = {{100, "128"}, {4097, "8192"}};
    for (const Case& c : cases) {
        tidy.runs = 0;
        MError e = catch_error([&] { pool.part_alloc(c.request, &job, true); });
        EXPECT_EQ(e.cls, 6);
        EXPECT_EQ(e.code, 26);
        EXPECT_EQ(e.extra, c.extra);
        EXPECT_EQ(tidy.runs, 1);
        EXPECT_EQ(pool.part_alloc(c.request, &job, false), nullptr);
    }
    EXPECT_EQ(job.partused, 0u);
}

TEST_F(MemPoolTest, NoMemoryRetriesAfterTheTidyUpFreedABlock) {
    void* keep = pool.part_alloc(100, &job, true);
    drain_pool();
    host.fail = true;
    tidy.block = keep;
    tidy.size = 100;
    EXPECT_EQ(pool.part_alloc(120, &job, true), keep);
    EXPECT_EQ(tidy.runs, 1);
    EXPECT_EQ(job.partused, 128u);
}

TEST_F(MemPoolTest, InternalErrors) {
    void* b = pool.part_alloc(64, &job, true);
    struct Case {
        int code;
        const char* extra;
        std::function<void()> call;
    } cases[] = {
        {4601, "", [&] { pool.part_alloc(0, &job, true); }},
        {4601, "", [&] { pool.part_alloc(0, &job, false); }},
        {4602, "", [&] { pool.part_free(b, 0, &job); }},
        {4603, "32769", [&] { pool.part_free(b, 32769, &job); }},
    };
    for (const Case& c : cases) {
        MError e = catch_error(c.call);
        EXPECT_EQ(e.cls, 0);
        EXPECT_EQ(e.code, c.code);
        EXPECT_EQ(e.extra, c.extra);
    }
    EXPECT_EQ(job.partused, 64u);
}

// The engine-wide forms: no account means the current one, and errors raise.
TEST(EnginePartitionHeap, CurrentJobRaisesExplicitJobReturnsNull) {
    part_account job{};
    job.maxblock = 32768;
    job.partsize = 1u << 20;
    part_account* saved = part_current;
    part_current = &job;
    uint32_t allocs = perf_counters[PERF_PART_ALLOC];

    void* b = part_alloc(100);
    EXPECT_EQ(job.partused, 128u);
    part_free(b, 100);
    EXPECT_EQ(job.partused, 0u);
    EXPECT_EQ(catch_error([] { part_alloc(40000); }).extra, "40000");
    EXPECT_EQ(part_alloc(40000, &job), nullptr);
    EXPECT_EQ(perf_counters[PERF_PART_ALLOC] - allocs, 3u);
    EXPECT_TRUE(sys_pool.check_invariants());
    part_current = saved;
}

// ---- string stack ------------------------------------------------------

TEST(StringStack, PushPastTheLimitRaisesStkovAndLeavesStapAlone) {
    char saved_area[256];
    char* const old_stap = stap;
    char* const old_base = stap_level_base;
    char* const old_limit = stap_limit;

    stap_attach(saved_area, saved_area + 224);  // the start-up job's area
    EXPECT_EQ(stap_level_base, saved_area);
    stap_push(200);
    EXPECT_EQ(stap_push(24), saved_area + 200);  // up to the limit exactly
    MError e = catch_error([] { stap_push(1); });
    EXPECT_EQ(e.cls, 6);
    EXPECT_EQ(e.code, 5);
    EXPECT_EQ(stap, saved_area + 224);
    EXPECT_THROW(stap_need(1), MError);

    stap_attach(nullptr, nullptr);  // no area yet: a push is refused, not a crash
    EXPECT_THROW(stap_push(1), MError);

    stap = old_stap;
    stap_level_base = old_base;
    stap_limit = old_limit;
}

// ---- performance map ---------------------------------------------------

// Runs in a child so that this process keeps its private counters and the
// exit of the map's owner can be watched.
TEST(PerformanceMap, CreatedForTheOwnerOnlyWithItsHeaderAndRemovedAtExit) {
    int ready[2], go[2];
    ASSERT_EQ(pipe(ready), 0);
    ASSERT_EQ(pipe(go), 0);
    std::fflush(nullptr);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        umask(0);  // the map must still be owner-only
        perf_count(299);
        bool ok = perf_map_init() && perf_counters == perf_map->counters;
        for (int i = 0; i < 6; ++i) perf_count(299);
        char c = ok ? 'y' : 'n';
        (void)!write(ready[1], &c, 1);
        (void)!read(go[0], &c, 1);
        std::exit(0);  // the exit handler removes the name
    }
    close(ready[1]);
    close(go[0]);
    char c = 0;
    ASSERT_EQ(read(ready[0], &c, 1), 1);
    EXPECT_EQ(c, 'y');

    char name[64];
    perf_map_shm_name(int(child), name, sizeof name);
    EXPECT_EQ(std::string(name), "/ZVK_PERFORMANCE_MAP_" + std::to_string(child));
    int fd = shm_open(name, O_RDONLY, 0);
    EXPECT_GE(fd, 0);
    if (fd >= 0) {
        struct stat st{};
        ASSERT_EQ(fstat(fd, &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0600u);
        EXPECT_EQ(st.st_size, 1204);
        auto* map = static_cast<const unsigned char*>(mmap(nullptr, 1204, PROT_READ, MAP_SHARED, fd, 0));
        ASSERT_NE(map, MAP_FAILED);
        uint16_t version, count;
        uint32_t last;
        std::memcpy(&version, map, 2);
        std::memcpy(&count, map + 2, 2);
        std::memcpy(&last, map + 4 + 4 * 299, 4);
        EXPECT_EQ(version, 4);
        EXPECT_EQ(count, 300);
        EXPECT_EQ(last, 7u);  // the count made before the map came along is kept
        munmap(const_cast<unsigned char*>(map), 1204);
        close(fd);
    }

    (void)!write(go[1], &c, 1);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_LT(shm_open(name, O_RDONLY, 0), 0);
    EXPECT_EQ(errno, ENOENT);
    close(ready[0]);
    close(go[1]);
}

}  // namespace
}  // namespace zvk
