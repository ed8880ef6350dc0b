// Sets of local variables: switching keeps each set's variables apart,
// names that begin with %zvkcs are seen in every set, a set in use cannot
// be entered again or freed at once, and freeing gives every byte back.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "base/errors.h"
#include "base/memory.h"
#include "base/stringstack.h"
#include "engine/job/job.h"
#include "engine/locals/locals.h"

namespace zvk {
namespace {

// Backing store for the string stack. SetUp ends the stack 512 bytes before the end of this array,
// and ref() builds its records in it.
alignas(16) char sets_string_area[1 << 16];

// Each test runs as one job with a fresh partition. The helpers look names up through the current
// set, so the same get("X") can give different answers before and after an enter or a leave.
class LocalSetsTest : public ::testing::Test {
public:
    job_rec job{};

    void SetUp() override {
        job = job_rec{};
        job.maxblock = 32768;
        job.maxstr = 32768;
        job.partsize = 64u << 20;
        cur_job = &job;
        part_current = &job;
        stap_attach(sets_string_area, sets_string_area + sizeof sets_string_area - 512);
        lv_services = LvServices{};
        cur_locptr = nullptr;
        cur_clvntab = nullptr;
    }
    void TearDown() override {
        // The check must come before lvn_kill_all, while there are still sets and variables to
        // walk.
        check();
        // The variables of every set go with the job's: nothing leaks.
        lvn_kill_all(&job);
        EXPECT_EQ(job.partused, 0u);
        EXPECT_EQ(job.lvsets, nullptr);
        cur_job = nullptr;
        part_current = nullptr;
    }

    void check() {
        const char* why = nullptr;
        EXPECT_TRUE(lvn_check_invariants(&job, &why)) << why;
    }

    // Builds the reference on the string stack, with the one subscript pushed directly behind the
    // varref. A sub of 0 means no subscript, so name(0) cannot be written this way. Callers hold a
    // StapMark around the use.
    static varref* ref(const std::string& name, int sub) {
        stap_align8();
        auto* r = reinterpret_cast<varref*>(stap_push(sizeof(varref)));
        std::memset(r, 0, sizeof *r);
        r->kind = REF_NAMED;
        r->name = lvname_pack(name.data(), name.size(), &r->namelen);
        if (sub) {
            r->nsubs = 1;
            reinterpret_cast<mval*>(stap_push(sizeof(mval)))->set_int(sub);
        }
        return r;
    }
    // Sets name (or name(sub) when sub is not 0) to v.
    void set(const std::string& name, int v, int sub = 0) {
        StapMark mark;
        mval m;
        m.set_int(v);
        dv_store(lvn_lookup(1, ref(name, sub)), &m);
    }
    // The value, or -1 when the variable has none.
    int get(const std::string& name, int sub = 0) {
        StapMark mark;
        mval m;
        // Looks up without create, so asking for an absent variable makes nothing. Since -1 stands
        // for no value, tests must not store -1.
        if (!dv_fetch(lvn_lookup(0, ref(name, sub)), &m)) return -1;
        return m.u.i;
    }
    void enter(const char* id) { lvn_set_enter(&job, id, std::strlen(id)); }
    int free_set(const char* id) { return lvn_set_free(&job, id, std::strlen(id)); }
    // True only for the FUNCT_2_6 error. No error, or another MError, gives false.
    bool refused(auto&& fn) {
        try {
            fn();
        } catch (const MError& e) {
            return e.is(err::FUNCT_2_6);
        }
        return false;
    }
};

TEST_F(LocalSetsTest, EachSetKeepsItsOwnVariables) {
    set("X", 1);
    set("Y", 7, 3);
    enter("a");
    EXPECT_EQ(get("X"), -1) << "a new set starts empty";
    EXPECT_EQ(get("Y", 3), -1);
    set("X", 2);
    enter("b");
    set("X", 3);
    lvn_set_leave(&job);
    EXPECT_EQ(get("X"), 2);
    lvn_set_leave(&job);
    EXPECT_EQ(get("X"), 1);
    EXPECT_EQ(get("Y", 3), 7);
    enter("b");
    EXPECT_EQ(get("X"), 3) << "a set kept comes back as it was left";
    check();
    lvn_set_leave(&job);
    // "a" and "b" still count after they are left; the job's first set is not counted.
    EXPECT_EQ(lvn_set_count(&job), 2);
    lvn_set_leave(&job);  // an empty stack: nothing
    EXPECT_EQ(get("X"), 1);
}

TEST_F(LocalSetsTest, NamesOfTheServerAreSharedByEverySet) {
    struct Case {
        const char* name;
        bool shared;
    };
    // The unshared names each miss the prefix in one way: too short, a different sixth character,
    // no percent sign, or upper case.
    const Case cases[] = {{"%zvkcs", true}, {"%zvkcsE", true}, {"%zvkcsLONGER", true},
                          {"%zvkc", false}, {"%zvkcX", false}, {"zvkcs", false}, {"%ZVKCS", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        uint8_t len = 0;
        EXPECT_EQ(lvname_hash(lvname_pack(c.name, std::strlen(c.name), &len)) == kSharedQueue, c.shared);
        set(c.name, 5);
        // The same set serves all the cases and is never freed between them, which works because
        // every case has its own name.
        enter("other");
        EXPECT_EQ(get(c.name), c.shared ? 5 : -1);
        set(c.name, 6);
        lvn_set_leave(&job);
        EXPECT_EQ(get(c.name), c.shared ? 6 : 5);
        check();
    }
}

TEST_F(LocalSetsTest, ASetInUseIsRefusedAndNothingChanges) {
    set("X", 1);
    enter("a");
    set("X", 2);
    enter("b");
    set("X", 3);
    EXPECT_TRUE(refused([&] { enter("a"); })) << "a set on the stack";
    EXPECT_TRUE(refused([&] { enter(""); })) << "the job's first set, on the stack";
    EXPECT_EQ(get("X"), 3);
    // The stack now holds the first set, "a" and "b", with "b" current, so three leaves are
    // needed: X reads 3, then 2, then 1.
    enter("b");  // the current set again: pushed, nothing changes
    EXPECT_EQ(get("X"), 3);
    lvn_set_leave(&job);
    EXPECT_EQ(get("X"), 3);
    lvn_set_leave(&job);
    EXPECT_EQ(get("X"), 2);
    lvn_set_leave(&job);
    EXPECT_EQ(get("X"), 1);
    // Refused even though the first set is now current and nothing waits on the stack.
    EXPECT_TRUE(refused([&] { free_set(""); })) << "the job's first set is never freed";
}

TEST_F(LocalSetsTest, FreeingGivesEveryByteBack) {
    set("X", 1);
    const uint32_t before = job.partused;
    enter("a");
    // Starts at 1 because set() takes subscript 0 as no subscript.
    for (int i = 1; i <= 2000; ++i) set("BIG", i, i);
    set("%zvkcsKEEP", 9);
    lvn_set_leave(&job);
    const uint32_t shared = job.partused;
    enter("a");
    EXPECT_EQ(get("BIG", 2000), 2000);
    lvn_set_leave(&job);
    EXPECT_GT(shared - before, 2000u * sizeof(SUBSTE));
    // The result is 1 when a set was freed and 0 when there is none of that name.
    EXPECT_EQ(free_set("a"), 1);
    EXPECT_EQ(free_set("a"), 0) << "gone";
    EXPECT_EQ(free_set("none"), 0);
    EXPECT_EQ(get("%zvkcsKEEP"), 9) << "the shared names are not the set's";
    EXPECT_EQ(get("X"), 1);
    // What is left is the shared name alone.
    const uint32_t after = job.partused;
    // Entering makes "a" anew and empty. Freeing it must bring partused back to exactly the same
    // figure, so the set's own record is given back too.
    enter("a");
    EXPECT_EQ(get("BIG", 1), -1);
    lvn_set_leave(&job);
    EXPECT_EQ(free_set("a"), 1);
    EXPECT_EQ(job.partused, after);
    EXPECT_LT(after - before, 200u);
}

TEST_F(LocalSetsTest, ASetFreedInUseGoesWhenTheJobLeavesIt) {
    enter("a");
    for (int i = 1; i <= 100; ++i) set("V", i, i);
    enter("a");  // twice on the stack
    const uint32_t full = job.partused;
    // The 0 means nothing is freed yet, but the request is remembered: the first leave only drops
    // the inner entry, and the second, which takes the job out of "a", releases it.
    EXPECT_EQ(free_set("a"), 0);
    lvn_set_leave(&job);
    EXPECT_EQ(get("V", 100), 100) << "still current";
    EXPECT_EQ(job.partused, full);
    lvn_set_leave(&job);
    EXPECT_LT(job.partused, full - 100 * uint32_t(sizeof(SUBSTE)));
    EXPECT_EQ(lvn_set_count(&job), 0);
    enter("a");
    EXPECT_EQ(get("V", 1), -1) << "a new set of the same name starts empty";
    lvn_set_leave(&job);
}

// The assertions are TearDown's: with no leave made, lvn_kill_all must still bring partused to 0
// and lvsets to null.
TEST_F(LocalSetsTest, TheJobsEndReleasesTheSetsLeftOnTheStack) {
    set("X", 1);
    enter("a");
    set("X", 2, 5);
    enter("b");
    set("X", 3);
    // TearDown kills everything while "b" is current and "a" and the
    // job's first set wait on the stack.
}

}  // namespace
}  // namespace zvk
