// The profiler and the READ response statistics: the key order of the
// profile table, a full table, level samples and their remembered entries,
// the commands of real levels accounted without loss, and the histogram's
// rows and columns (midnight, values above every bound, an absent
// histogram).
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "database/database.h"
#include "engine/job/jobs.h"
#include "engine/levels/levels.h"
#include "engine/routines/routine.h"
#include "job_fixture.h"

using namespace zvk;

namespace {

class ProfilerTest : public test::JobFixture {
protected:
    void SetUp() override {
        JobFixture::SetUp();
        levels_init();
        bottom_.profindex = -1;
        saved_cell_ = prof_cell;
    }
    void TearDown() override {
        prof_cell = saved_cell_;
        lvn_kill_all(&job_);
        rtn_state_free(&job_);
        JobFixture::TearDown();
    }
    prof_table* install(uint16_t capacity) {
        table_.assign(prof_table_size(capacity) / 8 + 1, 0);
        prof_cell = prof_table_init(table_.data(), capacity);
        return prof_cell;
    }
    // A global reference descriptor as the reference builder leaves it.
    static naked_ind global(const char* name, uint16_t ucinum, uint16_t sysnum = 0) {
        naked_ind g;
        std::memset(&g, 0, sizeof g);
        g.ucinum = ucinum;
        g.sysnum = sysnum;
        size_t n = std::strlen(name);
        std::memcpy(g.text, name, n);
        g.text[n] = 0;
        g.namelen = uint8_t(n + 1);
        return g;
    }
    static std::string describe(const prof_entry* e) {
        return std::to_string(e->kind) + ":" + std::to_string(e->key1) + ":" +
               std::to_string(e->key2) + ":" + std::string(e->name, e->namelen) + "=" +
               std::to_string(e->count) + "/" + std::to_string(e->second);
    }
    static std::vector<std::string> sorted(prof_table* t) {
        std::vector<std::string> out;
        for (unsigned i = 0; i < t->count; ++i) out.push_back(describe(t->sorted()[i]));
        return out;
    }
    std::vector<uint64_t> table_;
    prof_table* saved_cell_ = nullptr;
};

TEST_F(ProfilerTest, GlobalsAreKeptInKeyOrderAndCountedOnce) {
    prof_table* t = install(8);
    // UCI word 0x43 is UCI 3 of volume group 2; with a system word the
    // key parts are the UCI word and the system word.
    struct Ref {
        const char* name;
        uint16_t uci, sys;
    } const refs[] = {
        {"ZED", 0x43, 0}, {"AB", 0x43, 0}, {"ABC", 0x43, 0}, {"A", 0x43, 0},
        {"AB", 0x41, 0},  {"AB", 0x43, 7}, {"AB", 0x43, 0},  {"AB", 0x23, 0},
    };
    for (const Ref& r : refs) {
        naked_ind g = global(r.name, r.uci, r.sys);
        prof_count(&g, 1);
    }
    EXPECT_EQ(sorted(t), (std::vector<std::string>{
                             "1:1:2:AB=1/0", "1:3:1:AB=1/0", "1:3:2:A=1/0", "1:3:2:AB=2/0",
                             "1:3:2:ABC=1/0", "1:3:2:ZED=1/0", "1:67:7:AB=1/0"}));
    // The insertion-order array keeps the order of first references.
    EXPECT_EQ(describe(t->order()[0]), "1:3:2:ZED=1/0");
    EXPECT_EQ(describe(t->order()[6]), "1:3:1:AB=1/0");
    EXPECT_EQ(t->miss_refs, 0u);
}

TEST_F(ProfilerTest, AFullTableCountsNewKeysAsMissesAndInsertsNothing) {
    prof_table* t = install(2);
    for (const char* n : {"A", "B", "C", "C", "A"}) {
        naked_ind g = global(n, 1);
        prof_count(&g, 1);
    }
    EXPECT_EQ(sorted(t), (std::vector<std::string>{"1:1:0:A=2/0", "1:1:0:B=1/0"}));
    EXPECT_EQ(t->miss_refs, 2u);

    // A level whose key is new finds the table full too.
    lvframe f;
    frame_clear(&f);
    f.rtnframe = &f;
    prof_count(&f, 0);
    job_.commands += 40;
    prof_count(&f, 0);
    EXPECT_EQ(t->miss_commands, 40u);
    EXPECT_EQ(f.profindex, 0);
    EXPECT_EQ(t->count, 2u);
}

TEST_F(ProfilerTest, LevelSamplesStartThenCreditTheirEntry) {
    prof_table* t = install(4);
    job_.ucivol = uint16_t((2 << 5) | 3);
    lvframe f;
    frame_clear(&f);
    f.rtnframe = &f;

    prof_count(&f, 0);                  // starts: nothing credited
    EXPECT_EQ(f.profindex, 0);
    EXPECT_EQ(t->count, 0u);
    prof_count(&f, 0);                  // no commands since: nothing
    EXPECT_EQ(t->count, 0u);

    job_.commands += 7;
    f.profrefs = 3;
    prof_count(&f, 0);                  // looked up and inserted as entry 1
    EXPECT_EQ(sorted(t), std::vector<std::string>{"0:3:2:=7/3"});
    EXPECT_EQ(f.profindex, 1);
    EXPECT_EQ(f.profrefs, 0u);
    EXPECT_EQ(t->direct, 0u);

    job_.commands += 5;
    prof_count(&f, 0);                  // credited through the remembered index
    EXPECT_EQ(sorted(t), std::vector<std::string>{"0:3:2:=12/3"});
    EXPECT_EQ(t->direct, 1u);
    EXPECT_EQ(t->samples, 4u);

    // A remembered index beyond the entries is looked up again.
    f.profindex = 9;
    job_.commands += 1;
    prof_count(&f, 0);
    EXPECT_EQ(sorted(t), std::vector<std::string>{"0:3:2:=13/3"});
    EXPECT_EQ(t->direct, 1u);
}

TEST_F(ProfilerTest, OffMeansNoCounting) {
    prof_cell = nullptr;
    lvframe f;
    frame_clear(&f);
    f.rtnframe = &f;
    prof_count(&f, 0);
    EXPECT_EQ(f.profindex, -1);
    EXPECT_EQ(direct("F I=1:1:20 S A=I X \"S B=1\""), "");
}

// Every command run while the profiler is on is credited to exactly one
// level: direct mode, XECUTE levels and DO levels of the routine buffer,
// across slice expiries (a short quantum) and level changes.
TEST_F(ProfilerTest, CommandsOfAllLevelsAddUpToTheCommandsRun) {
    prof_table* t = install(16);
    job_.ucivol = uint16_t((1 << 5) | 2);   // direct mode's key differs from the buffer's
    job_.quantum = 7;
    slice_reset();
    for (const char* l : {"A S X=1,Y=2 D B Q", "B F I=1:1:5 S Z=I", " Q"}) rtn_insert(l, std::strlen(l));
    uint32_t c0 = prof_commands_now();
    direct("F I=1:1:30 S A=I");
    direct("X \"S B=1 X \"\"S C=2\"\"\" D A");
    EXPECT_EQ(direct("D A S D=1 W Z"), "5");
    prof_count(&bottom_, 0);
    uint32_t total = 0;
    bool direct_mode = false, routine = false;
    for (unsigned i = 0; i < t->count; ++i) {
        const prof_entry* e = t->order()[i];
        EXPECT_EQ(e->kind, 0);
        total += e->count;
        if (e->key1 == (job_.ucivol & 31) && e->namelen == 0) direct_mode = true;
        else routine = true;
    }
    EXPECT_EQ(total, prof_commands_now() - c0);
    EXPECT_TRUE(direct_mode);
    EXPECT_TRUE(routine);
    EXPECT_GT(t->samples, 10u);
    EXPECT_EQ(t->miss_commands, 0u);
    job_.quantum = 1000;
    slice_reset();
}

class ResponseStats : public ProfilerTest {
protected:
    void SetUp() override {
        ProfilerTest::SetUp();
        install(4);
        static const uint32_t cmds[] = {5, 10, 100, 0xFFFFFFFFu};
        static const uint32_t secs[] = {1, 5, 60, 0xFFFFFFFFu};
        hist_.assign(resp_hist_size(4, 4) / 4 + 1, 0);
        hist_ptr_ = resp_hist_init(hist_.data(), 4, cmds, 4, secs);
        prof_cell->hist = hist_ptr_;
        resp_stats_reset(job_.curdev);
    }
    // The counters as "row,column=count" for each non-zero one.
    std::vector<std::string> cells() const {
        std::vector<std::string> out;
        for (unsigned r = 0; r < 4; ++r)
            for (unsigned c = 0; c < 4; ++c)
                if (uint32_t n = hist_ptr_->counters()[r * 4 + c])
                    out.push_back(std::to_string(r) + "," + std::to_string(c) + "=" + std::to_string(n));
        return out;
    }
    std::vector<uint32_t> hist_;
    resp_hist* hist_ptr_ = nullptr;
};

TEST_F(ResponseStats, TimeAndCommandsBetweenReadsPickTheirCell) {
    struct Case {
        int32_t end, start;   // seconds of the day: end of a READ, start of the next
        uint32_t commands;
        const char* cell;
    } const cases[] = {
        {1000, 1005, 10, "1,1=1"},      // 5 s and 10 commands: the bounds themselves
        {1000, 1000, 0, "0,0=1"},
        {86390, 5, 3, "2,0=1"},          // 23:59:50 to 00:00:05 is 15 s
        {1000, 1006, 11, "2,2=1"},
        {100, 86000, 5000000, "3,3=1"},  // above the last real bounds
    };
    for (const Case& c : cases) {
        std::fill(hist_.begin() + 1 + 8, hist_.end(), 0);
        resp_stats_reset(job_.curdev);
        resp_stats_at(1, c.end, 500);
        resp_stats_at(0, c.start, 500 + c.commands);
        EXPECT_EQ(cells(), std::vector<std::string>{c.cell}) << c.end << " " << c.start;
    }
}

TEST_F(ResponseStats, OnlyARecordedStartIsMeasured) {
    resp_stats_at(0, 100, 0);            // no start yet: records only
    EXPECT_TRUE(cells().empty());
    resp_stats_at(0, 103, 4);            // measured from the record above
    EXPECT_EQ(cells(), std::vector<std::string>{"1,0=1"});
    resp_stats_reset(job_.curdev);       // an OPEN forgets the start
    resp_stats_at(0, 200, 9);
    EXPECT_EQ(cells(), std::vector<std::string>{"1,0=1"});
    // Commands that seem to run backwards count as none.
    resp_stats_at(0, 200, 3);
    EXPECT_EQ(cells(), (std::vector<std::string>{"0,0=1", "1,0=1"}));
}

TEST_F(ResponseStats, WithoutAHistogramNothingChanges) {
    prof_cell->hist = nullptr;
    resp_stats_at(1, 100, 0);
    prof_cell->hist = hist_ptr_;
    resp_stats_at(0, 104, 2);            // the READ end above was not recorded
    EXPECT_TRUE(cells().empty());
    prof_cell = nullptr;
    resp_stats_at(0, 110, 2);
    resp_stats_reset(job_.curdev);
    EXPECT_TRUE(cells().empty());
}

}  // namespace
