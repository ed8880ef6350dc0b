// The block buffer cache on a mounted volume: pool sizes, reads and
// write-back, LRU reuse and hash chains with few buffers, holds and their
// internal errors, flushes, failed writes, the verifying read's checks and
// persistence across a close and reopen.
#include <gtest/gtest.h>

#include <cerrno>
#include <fstream>
#include <functional>
#include <cstring>
#include <string>
#include <vector>

#include "database/bij.h"
#include "database/blockio.h"
#include "database/cache.h"
#include "database/volume.h"
#include "base/errors.h"
#include "platform/file.h"
#include "platform/host_file.h"
#include "volume_fixture.h"

using namespace zvk;
using zvk::testing::VolumeFixture;

namespace {

class CacheTest : public VolumeFixture {
protected:
    std::string vol;

    void SetUp() override {
        VolumeFixture::SetUp();
        vol = make_volume("cache.zvk", 1024);
        start({"+ZVKDBXX=" + vol}, 64);
    }

    // Takes a free block for update, fills it with a byte pattern and
    // releases it as changed.
    static void write_block(int32_t block, uint8_t fill) {
        BP* bp = buf_get(block, 0, 2);
        std::memset(bp->bfr, fill, 1012);
        bp->flags |= BF_CHANGED;
        buf_release(bp);
    }

    std::vector<uint8_t> disk_block(int32_t block) {
        std::vector<uint8_t> f = file_bytes(vol);
        return std::vector<uint8_t>(f.begin() + block * 1024, f.begin() + (block + 1) * 1024);
    }

    static void expect_internal(int code, const std::function<void()>& fn) {
        try {
            fn();
            ADD_FAILURE() << "no error, expected internal error " << code;
        } catch (const MError& e) {
            EXPECT_EQ(e.cls, 0);
            EXPECT_EQ(e.code, code);
        }
    }

    void check() {
        const char* broken = buf_check_invariants();
        EXPECT_EQ(broken, nullptr) << broken;
    }
};

}  // namespace

TEST(BufferPool, SizesAndHashBuckets) {
    struct Case {
        uint32_t buffers, count, buckets;
    } cases[] = {{10, 64, 128}, {64, 64, 128}, {65, 65, 128}, {128, 128, 256}, {1023, 1023, 1024}, {1024, 1024, 2048}};
    for (const auto& c : cases) {
        uint32_t n = c.buffers < 64 ? 64 : c.buffers;
        buf_pool_build(c.buffers, buf_hash_mask_for(n));
        EXPECT_EQ(bpool.count, c.count) << c.buffers;
        EXPECT_EQ(bpool.hash_mask + 1, c.buckets) << c.buffers;
        EXPECT_EQ(buf_free_count(), c.count);
        EXPECT_EQ(bpool.half, c.count / 2);
        EXPECT_EQ(bpool.quarter, c.count / 4);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(bpool.images) % 1024, 0u);
        EXPECT_EQ(buf_check_invariants(), nullptr);
    }
    buf_pool_free();
}

TEST_F(CacheTest, ChangedBlockIsWrittenBackByTheFlush) {
    write_block(20, 0xA5);
    BP* bp = buf_find(20, 0);
    ASSERT_NE(bp, nullptr);
    EXPECT_TRUE(bp->flags & BF_DIRTY);
    EXPECT_EQ(bpool.dirty, 1u);
    EXPECT_EQ(bp->use, 0);
    // The trailer still names the block, so the release accepted it.
    EXPECT_EQ(u32(bp->bfr + 1016) & 0xFFFFFF, 20u);
    check();
    EXPECT_NE(disk_block(20)[0], 0xA5) << "not written before the flush";
    EXPECT_EQ(buf_flush(0), 0);
    EXPECT_EQ(bpool.dirty, 0u);
    EXPECT_EQ(buf_find(20, 0), nullptr) << "the full flush empties the cache";
    std::vector<uint8_t> d = disk_block(20);
    EXPECT_EQ(d[0], 0xA5);
    EXPECT_EQ(d[1011], 0xA5);
    EXPECT_EQ(u32(d.data() + 1016), 20u);
    check();
}

TEST_F(CacheTest, BatchesWriteOneBufferPerGroupAndHalfFullTriggersOne) {
    for (int32_t b = 10; b < 14; ++b) write_block(b, uint8_t(b));
    EXPECT_EQ(bpool.dirty, 4u);
    EXPECT_EQ(buf_wbatch(-1), 1);
    EXPECT_EQ(bpool.dirty, 3u);
    EXPECT_EQ(buf_flush(2), 2);
    EXPECT_EQ(bpool.dirty, 1u);
    EXPECT_EQ(disk_block(10)[0], 10);   // oldest written first
    buf_flush(0);

    // More than N/2 dirty: the release that crosses the line writes one.
    for (int32_t b = 100; b < 100 + 33; ++b) write_block(b, 1);
    EXPECT_EQ(bpool.dirty, 32u);
    check();
}

TEST_F(CacheTest, WritebackAfterAnUpdateWritesTheJobsShare) {
    job_dirty_count = 0;
    for (int32_t b = 10; b < 30; ++b) write_block(b, 3);
    EXPECT_EQ(job_dirty_count, 20);
    // D = 20, N/4 = 16: the larger of the job's 20 and 20 - 16.
    buf_writeback(-1);
    EXPECT_EQ(bpool.dirty, 0u);
    check();
}

TEST_F(CacheTest, LeastRecentlyUsedBufferIsReusedFirst) {
    // Fill all 64 buffers with blocks 10..73 (the label is already cached
    // and is pushed out too).
    for (int32_t b = 10; b < 74; ++b) ASSERT_TRUE(buf_look(b, 0)->valid());
    EXPECT_EQ(buf_find(0, 0), nullptr);
    // Touch block 10: it becomes the most recently used.
    BP* ten = buf_look(10, 0);
    int32_t ten_gen = ten->gen;
    buf_look(74, 0);
    EXPECT_EQ(buf_find(11, 0), nullptr) << "block 11 was the least recently used";
    EXPECT_EQ(buf_find(10, 0), ten);
    EXPECT_EQ(ten->gen, ten_gen);
    // Blocks 74 and 74 + 128 share a bucket; both are found.
    buf_look(74 + 128, 0);
    BP* a = buf_find(74, 0);
    BP* b = buf_find(74 + 128, 0);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_NE(a, b);
    EXPECT_EQ(a->blk & int32_t(bpool.hash_mask), b->blk & int32_t(bpool.hash_mask));
    check();
}

TEST_F(CacheTest, AHitMarksTheBufferAndLeavesTheQueueAsItIs) {
    for (int32_t b = 10; b < 74; ++b) ASSERT_TRUE(buf_look(b, 0)->valid());
    std::vector<BP*> order;
    for (BP* bp = buf_free_at(0); bp; bp = buf_free_at(uint32_t(order.size()))) order.push_back(bp);
    ASSERT_EQ(order.size(), 64u);
    // Hits on the oldest buffers and one in the middle change no link.
    BP* ten = buf_look(10, 0);
    BP* eleven = buf_look(11, 0);
    buf_look(40, 0);
    for (size_t i = 0; i < order.size(); ++i) EXPECT_EQ(buf_free_at(uint32_t(i)), order[i]) << i;
    EXPECT_TRUE(ten->referenced && eleven->referenced);
    // The reuse passes over the marked ones (to the tail, unmarked) and
    // takes the first unmarked buffer: block 12's.
    buf_look(74, 0);
    EXPECT_EQ(buf_find(10, 0), ten);
    EXPECT_EQ(buf_find(11, 0), eleven);
    EXPECT_EQ(buf_find(12, 0), nullptr);
    EXPECT_FALSE(ten->referenced || eleven->referenced);
    EXPECT_EQ(buf_free_at(61), ten);
    EXPECT_EQ(buf_free_at(62), eleven);
    EXPECT_EQ(buf_free_at(63), buf_find(74, 0));
    check();
}

TEST_F(CacheTest, AdjacentChangedBlocksGoOutInOneWrite) {
    db_close_all();
    FaultFileSystem files(host_file_system());
    db_set_file_system(&files);
    start({"+ZVKDBXX=" + vol}, 64);
    auto writes_of = [&](const std::function<void()>& fn) {
        uint64_t before = files.calls(file_call::write);
        fn();
        return files.calls(file_call::write) - before;
    };
    // Blocks 100-105 and 107: two runs, whichever the flush meets first.
    for (int32_t b : {103, 100, 101, 105, 102, 104, 107}) write_block(b, uint8_t(b));
    EXPECT_EQ(writes_of([] { EXPECT_EQ(buf_flush(0), 0); }), 2u);
    EXPECT_EQ(bpool.dirty, 0u);
    // A failed write keeps every change of its run for a later write.
    for (int32_t b = 110; b < 114; ++b) write_block(b, uint8_t(b));
    files.arm(file_call::write, 1, EIO);
    EXPECT_GT(buf_wbatch(-1, true, 4), -1);
    EXPECT_EQ(files.fired(), 1u);
    files.disarm();
    EXPECT_EQ(bpool.dirty, 4u);
    check();
    EXPECT_EQ(writes_of([] { EXPECT_EQ(buf_flush(0), 0); }), 1u);
    EXPECT_EQ(bpool.dirty, 0u);
    // The write-back after an update writes its share, neighbours with the
    // oldest: 20 changed blocks in a row, one call.
    job_dirty_count = 0;
    for (int32_t b = 200; b < 220; ++b) write_block(b, 9);
    EXPECT_EQ(writes_of([] { buf_writeback(-1); }), 1u);
    EXPECT_EQ(bpool.dirty, 0u);
    // A partial flush writes no more than it was asked for.
    for (int32_t b = 300; b < 310; ++b) write_block(b, 8);
    EXPECT_EQ(buf_flush(4), 4);
    EXPECT_EQ(bpool.dirty, 6u);
    check();
    db_close_all();
    db_set_file_system(nullptr);
    for (int32_t b : {100, 101, 102, 103, 104, 105, 107, 110, 113}) EXPECT_EQ(disk_block(b)[0], b) << b;
    EXPECT_EQ(disk_block(219)[1011], 9);
    EXPECT_EQ(disk_block(309)[0], 8);
    start({"+ZVKDBXX=" + vol}, 64);
}

// Updates of one block each past a quarter of the pool changed: the
// write-back after the update that reaches the quarter writes a batch, the
// pool down to three sixteenths changed, in runs of neighbouring blocks,
// and the updates after it write nothing until the quarter is reached
// again.  (Writing one block after each update would make a write call
// of every update.)
TEST_F(CacheTest, PastAQuarterChangedTheWriteBackWritesABatchInRuns) {
    db_close_all();
    FaultFileSystem files(host_file_system());
    db_set_file_system(&files);
    start({"+ZVKDBXX=" + vol}, 64);
    const uint32_t quarter = bpool.quarter, low = bpool.quarter - bpool.quarter / 4;
    ASSERT_EQ(quarter, 16u);
    uint64_t before = files.calls(file_call::write);
    int batches = 0;
    for (int32_t b = 400; b < 480; ++b) {
        job_dirty_count = 0;
        write_block(b, uint8_t(b));
        uint32_t dirty = bpool.dirty;
        if (job_dirty_count && bpool.dirty >= bpool.quarter) {
            buf_writeback(-1);
            ++batches;
            EXPECT_EQ(bpool.dirty, low) << b;
        } else {
            EXPECT_LT(dirty, quarter) << b;
        }
    }
    uint64_t calls = files.calls(file_call::write) - before;
    // 80 updates, 16 changed at first: (80 - 16) / 4 + 1 batches of a run
    // of 4 neighbours each.
    EXPECT_EQ(batches, 17);
    EXPECT_EQ(calls, uint64_t(batches));
    check();
    db_close_all();
    db_set_file_system(nullptr);
    for (int32_t b = 400; b < 480 - int32_t(low); ++b) EXPECT_EQ(disk_block(b)[0], uint8_t(b)) << b;
    start({"+ZVKDBXX=" + vol}, 64);
}

TEST_F(CacheTest, InvalidBuffersAreReusedBeforeValidOnes) {
    BP* bp = buf_look(30, 0);
    buf_hold(bp);
    buf_invalidate(bp);
    buf_release(bp);
    EXPECT_EQ(buf_free_at(0), bp) << "an invalid buffer goes to the head of the free queue";
    BP* fresh = buf_getfree();
    EXPECT_EQ(fresh, bp);
    fresh->use = 1;
    buf_release(fresh);
    check();
}

TEST_F(CacheTest, BuffersAreMadeAsTheFreeQueueReachesThem) {
    buf_pool_build(4096, 0);
    EXPECT_EQ(bpool.made, 0u) << "building the pool makes no buffer";
    BP* a = buf_look(30, 0);
    BP* b = buf_look(31, 0);
    // Handed out in the order a whole build queued them: the last first.
    EXPECT_EQ(a, &bpool.headers[4095]);
    EXPECT_EQ(b, &bpool.headers[4094]);
    EXPECT_EQ(bpool.made, 2u) << "only the buffers used are made";
    EXPECT_EQ(buf_find(30, 0), a);
    // An invalid buffer released goes ahead of the unmade ones and is
    // reused first; the next one after it is made.
    buf_hold(b);
    buf_invalidate(b);
    buf_release(b);
    BP* again = buf_getfree();
    EXPECT_EQ(again, b);
    again->use = 1;
    buf_release(again);
    EXPECT_EQ(bpool.made, 2u);
    // A walk of the queue makes the rest, in the queue a whole build would
    // have: the invalid one first, the unmade from the top down, then the
    // valid one.
    EXPECT_EQ(buf_free_count(), 4096u);
    EXPECT_EQ(bpool.made, 4096u);
    EXPECT_EQ(buf_free_at(0), b);
    EXPECT_EQ(buf_free_at(1), &bpool.headers[4093]);
    EXPECT_EQ(buf_free_at(4094), &bpool.headers[0]);
    EXPECT_EQ(buf_free_at(4095), a);
    check();
    EXPECT_EQ(buf_flush(0), 0);
    check();
}

TEST_F(CacheTest, HoldsAndTheirInternalErrors) {
    // A valid buffer held for reading can be held again.
    BP* bp = buf_get(40, 0, 1);
    buf_release(bp);
    bp = buf_get(40, 0, 1);
    EXPECT_EQ(bp->use, 1);
    EXPECT_EQ(buf_hold(bp), 1);
    EXPECT_EQ(bp->use, 2);
    buf_release(bp);
    buf_release(bp);
    EXPECT_EQ(bp->use, 0);

    // Released more often than held: 302.
    expect_internal(302, [&] { buf_release(bp); });
    EXPECT_EQ(bp->use, 0);
    // A mode outside 1-7: 307.
    expect_internal(307, [] { buf_obtain(41, 9); });
    // A buffer still being filled cannot be held again: 8101.
    BP* filling = buf_get(42, 0, 1);
    EXPECT_TRUE(filling->flags & BF_FILLING);
    expect_internal(8101, [] { buf_get(42, 0, 1); });
    buf_release(filling);
    // Held for update: another hold, for update or through buf_look, waits.
    BP* upd = buf_get(43, 0, 2);
    EXPECT_TRUE(upd->flags & BF_UPDATE);
    expect_internal(8101, [] { buf_get(43, 0, 2); });
    expect_internal(8101, [] { buf_look(43, 0); });
    buf_release(upd);
    EXPECT_FALSE(upd->flags & BF_UPDATE);
    check();
}

TEST_F(CacheTest, GetUpdateNoticesAGenerationChange) {
    BP* bp = buf_getupd(50, 0);
    ASSERT_NE(bp, nullptr);
    EXPECT_TRUE(bp->flags & BF_UPDATE);
    buf_release(bp);
    bp = buf_getupd(50, 0);   // cached now
    ASSERT_NE(bp, nullptr);
    int32_t g = bp->gen;
    buf_release(bp);
    buf_drop(50);
    EXPECT_EQ(buf_find(50, 0), nullptr);
    EXPECT_EQ(bp->gen, g + 1);
    check();
}

TEST_F(CacheTest, FlushLeavesHeldBuffersAndCountsThem) {
    buf_look(60, 0);
    BP* held = buf_get(61, 0, 1);
    write_block(62, 7);
    EXPECT_EQ(buf_flush(0), 1);
    EXPECT_EQ(buf_find(61, 0), held);
    EXPECT_EQ(buf_find(60, 0), nullptr);
    EXPECT_EQ(buf_find(62, 0), nullptr);
    EXPECT_EQ(disk_block(62)[0], 7);
    buf_release(held);
    EXPECT_EQ(buf_flush(0), 0);
    for (uint32_t i = 0; i < bpool.count; ++i) EXPECT_FALSE(bpool.headers[i].flags & BF_HASHED);
    // n = -1 scrubs what it drops.
    BP* s = buf_look(63, 0);
    EXPECT_EQ(buf_flush(-1), 0);
    EXPECT_EQ(s->bfr[0], 0x42);
    EXPECT_EQ(s->bfr[1], 0x00);
    EXPECT_EQ(s->bfr[1010], 0x42);
    check();
}

TEST_F(CacheTest, FailedWriteKeepsTheChange) {
    write_block(70, 0x5A);
    host_io_fail(host_io_op::write, 1, EIO);
    EXPECT_EQ(buf_flush(0), 1) << "the buffer that could not be written stays";
    BP* bp = buf_find(70, 0);
    ASSERT_NE(bp, nullptr);
    EXPECT_TRUE(bp->flags & BF_DIRTY);
    EXPECT_TRUE(bp->valid());
    EXPECT_EQ(bij_of(0)->write_error, 0) << "only a batch marks the journal";
    check();
    host_io_clear_faults();
    EXPECT_EQ(buf_flush(0), 0);
    EXPECT_EQ(disk_block(70)[0], 0x5A);
    check();

    // A batch marks the write error and keeps the buffer queued for writing.
    write_block(71, 0x11);
    host_io_fail(host_io_op::write, 1, EIO);
    EXPECT_EQ(buf_wbatch(0), 0);
    EXPECT_EQ(bij_of(0)->write_error, 1);
    host_io_clear_faults();
    EXPECT_EQ(buf_wbatch(0), 1);
    bij_of(0)->write_error = 0;
    check();
}

TEST_F(CacheTest, VerifyingReadChecksTypeAndNumber) {
    // Block 2 is the global directory (type 1).
    BP* bp = buf_get(2, 1, 1);
    EXPECT_EQ(bp->type, 1);
    buf_release(bp);
    try {
        buf_get(2, 3, 1);
        ADD_FAILURE() << "expected (7,3)";
    } catch (const MError& e) {
        EXPECT_EQ(e.cls, 7);
        EXPECT_EQ(e.code, 3);
        EXPECT_EQ(e.extra, "2");
    }
    EXPECT_EQ(buf_check_invariants(), nullptr);
    // A block whose trailer names another block and another type.
    buf_flush(0);
    {
        std::fstream f(vol, std::ios::in | std::ios::out | std::ios::binary);
        f.seekp(80 * 1024 + 1016);
        const char trl[5] = {81, 0, 0, 0, 3};
        f.write(trl, 5);
    }
    try {
        buf_get(80, 3, 1);
        ADD_FAILURE() << "expected (7,35)";
    } catch (const MError& e) {
        EXPECT_EQ(e.cls, 7);
        EXPECT_EQ(e.code, 35);
        EXPECT_EQ(e.extra, "80");
    }
    // Type 0 checks neither.
    bp = buf_get(80, 0, 1);
    EXPECT_TRUE(bp->valid());
    buf_release(bp);
    // A block beyond the end of the file: (7,33).
    try {
        buf_get(1030, 0, 1);
        ADD_FAILURE() << "expected (7,33)";
    } catch (const MError& e) {
        EXPECT_EQ(e.cls, 7);
        EXPECT_EQ(e.code, 33);
    }
    check();
}

TEST_F(CacheTest, ChangedBufferWithAForeignTrailerIsRefusedAtRelease) {
    BP* bp = buf_get(90, 0, 2);
    bp->bfr[1016] = 91;
    bp->flags |= BF_CHANGED;
    try {
        buf_release(bp);
        ADD_FAILURE() << "expected (7,35)";
    } catch (const MError& e) {
        EXPECT_EQ(e.cls, 7);
        EXPECT_EQ(e.code, 35);
    }
    bp->bfr[1016] = 90;
    buf_release(bp);
    check();
}

TEST_F(CacheTest, RecentlyChangedRingRecordsDataBlocksOnce) {
    vg_rec* vg = vg_tab[0];
    uint32_t head = vg->changed.head;
    BP* bp = buf_get(95, 0, 2);
    bp->type = 3;
    bp->flags |= BF_CHANGED;
    buf_release(bp);
    EXPECT_EQ(vg->changed.head, head + 1);
    EXPECT_EQ(vg->changed.ent[(head + 1) & 127], 95u);
    bp = buf_get(95, 3, 2);
    bp->flags |= BF_CHANGED;
    buf_release(bp);
    EXPECT_EQ(vg->changed.head, head + 1) << "already among the last 10";
    EXPECT_EQ(buf_find(95, 0)->bfr[1020], 3) << "the type went into the trailer";
}

TEST_F(CacheTest, ChangesPersistAcrossCloseAndReopen) {
    for (int32_t b = 200; b < 210; ++b) write_block(b, uint8_t(b));
    db_flush_all();
    db_close_all();
    start({"+ZVKDBXX=" + vol}, 64);
    for (int32_t b = 200; b < 210; ++b) {
        BP* bp = buf_look(b, 0);
        ASSERT_TRUE(bp->valid());
        EXPECT_EQ(bp->bfr[0], uint8_t(b));
        EXPECT_EQ(bp->bfr[1011], uint8_t(b));
    }
}

TEST_F(CacheTest, NewAndPrivateBuffers) {
    BP* n = buf_new(6, 1);
    EXPECT_EQ(n->blk, BLK_NONE);
    EXPECT_EQ(n->type, 6);
    EXPECT_TRUE(n->flags & BF_FILLING);
    EXPECT_FALSE(n->flags & BF_HASHED);
    buf_release(n);
    BP* p = buf_obtain(300, 6);
    EXPECT_TRUE(p->flags & BF_PRIVATE);
    EXPECT_EQ(buf_find(300, 0), nullptr);
    buf_release(p);
    // Mode 4 replaces a cached copy of the block.
    BP* old = buf_look(301, 0);
    int32_t g = old->gen;
    BP* made = buf_obtain(301, 4);
    EXPECT_EQ(old->gen, g + 1);
    EXPECT_EQ(buf_find(301, 0), nullptr);
    EXPECT_TRUE(made->flags & BF_CREATED);
    buf_release(made);
    check();
}
