// The lock table: the comparison rules, the byte limit with our own and
// others' entries, counts, owners that are gone and a damaged table file.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <unistd.h>

#include "engine/commands/lock_table.h"

namespace zvk {
namespace {

lock_name name(const std::string& bytes, uint8_t type = LK_LOCK, bool global = true, uint16_t ucivol = 33) {
    lock_name n;
    n.type = type;
    n.global = global;
    n.ucivol = global ? ucivol : 0;
    n.len = uint8_t(bytes.size());
    std::memcpy(n.bytes, bytes.data(), bytes.size());
    return n;
}

// Keys as the database writes them: the name, 0x00, subscripts each ending
// in 0x00.
const std::string A("A\0", 2), A1("A\0\x81\x31\0", 5), A12("A\0\x81\x31\0\x81\x32\0", 8), A2("A\0\x81\x32\0", 5),
    AB("AB\0", 3);

class LockTableTest : public ::testing::Test {
protected:
    void SetUp() override { lock_table_attach(nullptr); }
    void TearDown() override { lock_table_detach(); }
    // Process ids above any real one: never this process's.
    static constexpr lock_owner me{(1 << 30) + 1, 1}, other{(1 << 30) + 2, 7};
};

TEST_F(LockTableTest, ComparisonRules) {
    struct {
        lock_name held;
        bool same_owner;
        lock_name req;
        bool conflict, same;
    } cases[] = {
        {name(A), false, name(A), true, false},
        {name(A), false, name(A12), true, false},    // a descendant
        {name(A12), false, name(A), true, false},    // an ancestor
        {name(A1), false, name(A2), false, false},   // a sibling
        {name(A), false, name(AB), false, false},    // a longer name that starts alike
        {name(A), false, name(A, LK_ZALLOCATE), true, false},   // types conflict across owners
        {name(A), false, name(A, LK_LOCK, true, 65), false, false},   // another UCI
        {name(A), false, name(A, LK_LOCK, false), false, false},      // a local of the same bytes
        {name(A), true, name(A), false, true},
        {name(A), true, name(A1), false, false},
        {name(A), true, name(A, LK_ZALLOCATE), false, false},
    };
    for (const auto& c : cases) {
        uint8_t bits = lock_compare(c.held, c.same_owner, c.req);
        EXPECT_EQ(lock_conflicts(bits), c.conflict) << int(bits);
        EXPECT_EQ(lock_same(bits), c.same) << int(bits);
    }
}

TEST_F(LockTableTest, CountsAndTypesAreKeptApart) {
    lock_name twice = name(A);
    twice.count = 2;   // LOCK +(^A,^A)
    ASSERT_EQ(lock_try_claim(me, {twice}), lock_try::granted);
    ASSERT_EQ(lock_try_claim(me, {name(A, LK_ZALLOCATE)}), lock_try::granted);
    EXPECT_EQ(lock_try_claim(other, {name(A12)}), lock_try::busy);
    auto list = lock_table_list();
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].name.count, 2);
    std::vector<lock_name> one{name(A)};
    lock_drop(me, &one, LK_LOCK, true);
    EXPECT_EQ(lock_table_list()[0].name.count, 1);
    lock_drop(me, nullptr, LK_LOCK, false);   // argumentless LOCK: ZALLOCATE stays
    list = lock_table_list();
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].name.type, LK_ZALLOCATE);
    EXPECT_EQ(lock_try_claim(other, {name(A2)}), lock_try::busy);
    lock_drop_all(me);
    EXPECT_EQ(lock_try_claim(other, {name(A2)}), lock_try::granted);
}

// 2048 name bytes fill the table: our own entries alone are an error for
// the caller, another owner's mean waiting.
TEST_F(LockTableTest, FullTable) {
    std::vector<lock_name> big;
    for (char c = 'a'; c < 'a' + 8; ++c) big.push_back(name(std::string(1, c) + std::string(254, 'x')));
    ASSERT_EQ(lock_try_claim(me, big), lock_try::granted);   // 2040 bytes
    size_t used = 0;
    lock_table_list(&used);
    EXPECT_EQ(used, 2040u);
    EXPECT_EQ(lock_try_claim(me, {name("12345678")}), lock_try::granted);   // exactly 2048
    EXPECT_EQ(lock_try_claim(me, {name("Z")}), lock_try::full_own);
    EXPECT_EQ(lock_try_claim(me, {name("12345678")}), lock_try::granted);   // a count, no bytes
    lock_drop(me, nullptr, LK_LOCK, false);
    ASSERT_EQ(lock_try_claim(other, {name("12345678")}), lock_try::granted);
    ASSERT_EQ(lock_try_claim(me, big), lock_try::granted);
    EXPECT_EQ(lock_try_claim(me, {name("Z")}), lock_try::busy);
}

// The shortest names make the most entries: 2048 of one byte each fit
// (each in a UCI of its own, so none is a count of another).
TEST_F(LockTableTest, ManyShortNames) {
    for (int i = 0; i < 2048; ++i)
        ASSERT_EQ(lock_try_claim(me, {name("x", LK_LOCK, true, uint16_t(i))}), lock_try::granted) << i;
    size_t used = 0;
    EXPECT_EQ(lock_table_list(&used).size(), 2048u);
    EXPECT_EQ(used, 2048u);
    EXPECT_EQ(lock_try_claim(me, {name("x", LK_LOCK, true, 9999)}), lock_try::full_own);
    EXPECT_EQ(lock_try_claim(other, {name("x", LK_LOCK, true, 9999)}), lock_try::busy);
}

TEST_F(LockTableTest, CountStopsBelowItsLimit) {
    lock_name n = name(A);
    n.count = 32767;
    ASSERT_EQ(lock_try_claim(me, {n}), lock_try::granted);
    EXPECT_EQ(lock_try_claim(me, {name(A)}), lock_try::count_overflow);
    EXPECT_EQ(lock_table_list()[0].name.count, 32767);
}

// Owners of this process (its job, the clients of its client server, the
// jobs of other systems it serves) that stand in the way are told from
// other processes' owners: none of them can give a name up while the
// process's job waits.
TEST_F(LockTableTest, NamesHeldHereAreToldApart) {
    const lock_owner job = lock_self(), client1{job.pid, 0x80000001u}, client2{job.pid, 0x80000002u};
    ASSERT_EQ(lock_try_claim(client1, {name(A1)}), lock_try::granted);
    ASSERT_EQ(lock_try_claim(other, {name(AB)}), lock_try::granted);
    struct {
        lock_owner who;
        std::vector<lock_name> req;
        lock_try want;
    } cases[] = {
        {client2, {name(A)}, lock_try::held_here},            // an ancestor of another client's name
        {job, {name(A12)}, lock_try::held_here},              // a descendant, asked by the job itself
        {client2, {name(A), name(AB)}, lock_try::busy},       // another process's name in the way too
        {client2, {name(AB)}, lock_try::busy},
        {client2, {name(A2)}, lock_try::granted},
        {client1, {name(A1)}, lock_try::granted},             // its own name: a count more
    };
    for (const auto& c : cases) EXPECT_EQ(lock_try_claim(c.who, c.req), c.want) << c.req.size();
}

class LockFileTest : public LockTableTest {
protected:
    void SetUp() override {
        char dir[] = "/tmp/lockXXXXXX";
        ASSERT_NE(mkdtemp(dir), nullptr);
        dir_ = dir;
        path_ = dir_ + "/v.lck";
        ASSERT_TRUE(lock_table_attach(path_.c_str()));
    }
    void TearDown() override {
        lock_table_detach();
        std::remove(path_.c_str());
        rmdir(dir_.c_str());
    }
    std::string dir_, path_;
};

// Entries of a process that no longer exists, and of an earlier process
// with our id, go when the table is next used.
TEST_F(LockFileTest, OwnersThatAreGone) {
    const lock_owner gone{1 << 30, 5};   // above any process id
    const lock_owner old_self{lock_self().pid, lock_self().nonce + 1};
    ASSERT_EQ(lock_try_claim(gone, {name(A)}), lock_try::granted);
    ASSERT_EQ(lock_try_claim(old_self, {name(A2)}), lock_try::granted);
    EXPECT_EQ(lock_try_claim(lock_self(), {name(A), name(A2)}), lock_try::granted);
    EXPECT_EQ(lock_table_list().size(), 2u);
}

// Entries that bear this process's id when it attaches the table were left
// by an earlier process of that id, whichever of its owners they were for;
// while the process uses the table they stay.
TEST_F(LockFileTest, AnEarlierProcessOfOurIdLeavesNothingAtAttach) {
    const lock_owner client{lock_self().pid, 0x80000003u}, served{lock_self().pid, 0x80010002u};
    ASSERT_EQ(lock_try_claim(client, {name(A1)}), lock_try::granted);
    ASSERT_EQ(lock_try_claim(served, {name(A2)}), lock_try::granted);
    ASSERT_EQ(lock_try_claim(lock_self(), {name(AB)}), lock_try::granted);
    EXPECT_EQ(lock_try_claim(other, {name(A)}), lock_try::held_here);
    EXPECT_EQ(lock_table_list().size(), 3u);
    ASSERT_TRUE(lock_table_attach(path_.c_str()));
    EXPECT_TRUE(lock_table_list().empty());
}

// A table file that makes no sense is emptied, never followed.
TEST_F(LockFileTest, DamagedFileIsEmptied) {
    ASSERT_EQ(lock_try_claim(lock_self(), {name(A)}), lock_try::granted);
    for (long at : {8L, 16L, 24L}) {
        {
            std::fstream f(path_, std::ios::in | std::ios::out | std::ios::binary);
            f.seekp(at);
            const char junk[4] = {'\xff', '\x7f', '\x01', '\xee'};
            f.write(junk, 4);
        }
        EXPECT_EQ(lock_try_claim(lock_self(), {name(A1)}), lock_try::granted) << at;
        for (const auto& e : lock_table_list()) EXPECT_LE(e.name.len, kLockNameMax);
        lock_drop_all(lock_self());
        ASSERT_EQ(lock_try_claim(lock_self(), {name(A)}), lock_try::granted);
    }
}

}  // namespace
}  // namespace zvk
