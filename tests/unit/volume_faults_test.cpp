// The database's file layer under failure: a load of globals with a write or
// sync failing at the Nth call, for every N until none fails, and crashes
// that keep a random part of the unsynced writes; each volume is reopened
// through the real file system and walked by the volume checker.
#include <algorithm>
#include <cerrno>
#include <gtest/gtest.h>
#include <set>
#include <string>
#include <vector>

#include "base/errors.h"
#include "base/stringstack.h"
#include "database/blockio.h"
#include "database/cache.h"
#include "database/check.h"
#include "database/gref.h"
#include "database/gset.h"
#include "database/volume.h"
#include "platform/file.h"
#include "volume_fixture.h"

using namespace zvk;
using zvk::testing::MountedJobFixture;

namespace {

class FileFaults : public MountedJobFixture<64 * 1024> {
  protected:
    const char* volume_name() const override { return "faults.zvk"; }
    uint32_t blocks() override { return 1024; }

    void TearDown() override {
        db_set_file_system(nullptr);
        MountedJobFixture::TearDown();
    }

    // A fresh volume of the fixture's name, mounted through fs with a small
    // pool so that the load writes blocks back while it runs.
    void fresh_volume(FileSystem* fs) {
        db_close_all();
        db_set_file_system(nullptr);
        std::remove(vol.c_str());
        make_volume(volume_name(), blocks());
        db_set_file_system(fs);
        std::memset(nakeds_, 0, sizeof nakeds_);
        start({"+ZVKDBXX=" + vol}, 16);
    }

    // Closes the database and checks the file through the host's files.
    volume_check reopen_and_check() {
        db_close_all();
        db_set_file_system(nullptr);
        return check_volume_file(vol.c_str());
    }

    struct node {
        std::string name, sub, value;
    };
    // Half of the load: an ascending global that splits at its right edge
    // (the second half fills the gaps the first left, splitting blocks long
    // written back), one filled in scattered order that splits in the
    // middle, and long values; together more blocks than the pool holds, so
    // that blocks are written back and read again while the load runs.
    static std::vector<node> part_nodes(int part) {
        std::vector<node> out;
        for (int i = 1; i <= 150; ++i) {
            int n = 2 * i + part;
            out.push_back({"ASC", std::to_string(n), std::string(100, char('a' + n % 26))});
        }
        for (int i = 0; i < 100; ++i) {
            int n = part * 100 + i;
            out.push_back(
                {"MIX", "k" + std::to_string(n * 7919 % 200), std::to_string(n) + std::string(90, '.')});
        }
        for (int i = 0; i < 3; ++i)
            out.push_back(
                {"LONG", std::to_string(part * 3 + i), std::string(1500, char('A' + part * 3 + i))});
        return out;
    }
    void load_part(int part) {
        for (const node& n : part_nodes(part)) set(n.name, n.sub, n.value);
    }
    void load() {
        load_part(0);
        load_part(1);
        db_flush_all();
    }
    static std::multiset<std::string> values_up_to(int last_part) {
        std::multiset<std::string> v;
        for (int part = 0; part <= last_part; ++part)
            for (const node& n : part_nodes(part)) v.insert(n.value);
        return v;
    }
    // The values the whole load leaves.
    static std::multiset<std::string> loaded_values() { return values_up_to(1); }
    static std::multiset<std::string> values_of(const volume_check& c) {
        std::multiset<std::string> v;
        for (const auto& [key, value] : c.nodes) v.insert(value);
        return v;
    }
};

}  // namespace

// One failing call, whichever it is: the database writes the block again
// at a later write-back or at the close, so the load completes, the volume
// is sound and holds every value.
TEST_F(FileFaults, OneFailedWriteOrSyncLosesNothing) {
    struct Case {
        file_call call;
        int err;
    } cases[] = {{file_call::write, EIO}, {file_call::write, ENOSPC}, {file_call::sync, EIO}};
    const std::multiset<std::string> want = loaded_values();
    for (const Case& c : cases) {
        uint64_t n = 1;
        for (;; ++n) {
            SCOPED_TRACE("call " + std::to_string(int(c.call)) + " fails at " + std::to_string(n));
            FaultFileSystem faults(host_file_system());
            fresh_volume(&faults);
            faults.arm(c.call, n, c.err);
            EXPECT_NO_THROW(load());
            uint64_t fired = faults.fired();
            volume_check after = reopen_and_check();
            EXPECT_EQ(after.findings, std::vector<std::string>{});
            EXPECT_EQ(values_of(after), want);
            if (fired == 0 || ::testing::Test::HasFailure()) break;
        }
        EXPECT_GT(n, 1u) << "the load made no call of that kind";
    }
}

// A disk that fails for good from the Nth write (or sync) on.  Without a
// journal the database cannot promise a sound volume here: blocks written
// before the failure may name blocks that never reached the disk.  What
// holds, and is checked: no crash; the load completes or, once the pool is
// full of blocks that cannot be written, stops with internal error 8101;
// the file still mounts (its label, maps and directories are readable);
// when nothing reached the disk, or everything did, it is sound; and a
// failing sync alone never damages it, since the writes themselves landed.
TEST_F(FileFaults, FailingForGoodNeverCrashesAndLeavesAMountableVolume) {
    struct Case {
        file_call call;
        int err;
    } cases[] = {{file_call::write, ENOSPC}, {file_call::sync, EIO}};
    for (const Case& c : cases) {
        uint64_t total = 0;
        for (uint64_t n = 1;; ++n) {
            SCOPED_TRACE("call " + std::to_string(int(c.call)) + " fails from " + std::to_string(n));
            FaultFileSystem faults(host_file_system());
            fresh_volume(&faults);
            faults.arm(c.call, n, c.err, true);
            try {
                load();
            } catch (const MError& e) {
                // The pool full of blocks that cannot be written: the wait
                // for a free buffer that a lone job cannot have.
                EXPECT_EQ(e.cls, 0);
                EXPECT_EQ(e.code, 8101);
            }
            uint64_t fired = faults.fired();
            uint64_t calls = faults.calls(c.call);
            if (n == 1) total = calls;
            volume_check after = reopen_and_check();
            for (const std::string& f : after.findings)
                for (const char* unmountable : {"cannot ", "no readable label", "mount"})
                    EXPECT_NE(f.rfind(unmountable, 0), 0u) << f;
            if (c.call == file_call::sync || n == 1) EXPECT_EQ(after.findings, std::vector<std::string>{});
            if (fired == 0) {
                EXPECT_EQ(after.findings, std::vector<std::string>{});
                EXPECT_EQ(values_of(after), loaded_values());
                break;
            }
            if (::testing::Test::HasFailure()) break;
        }
        EXPECT_GT(total, 0u);
    }
}

// The power failing.  After db_flush_all every write has been synced, so a
// crash then loses nothing: the volume is sound and holds what was loaded.
// A crash in the middle of a load keeps a random part of the blocks written
// back since, some torn; without a journal that may leave damage, so there
// the test holds the database to what it can promise today: it runs on
// through the crash without a crash of its own and the file still mounts
// and can be walked.
TEST_F(FileFaults, CrashAfterAFlushLosesNothingAndOneMidLoadStillMounts) {
    const std::multiset<std::string> first_part = values_up_to(0);
    int damaged = 0, crashes_with_writes = 0;
    for (uint32_t seed = 1; seed <= 12; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        for (bool mid_load : {false, true}) {
            CrashFileSystem crash(host_file_system(), seed);
            fresh_volume(&crash);
            load_part(0);
            db_flush_all();
            EXPECT_EQ(crash.pending_writes(), 0u);
            if (mid_load) {
                load_part(1);
                if (crash.pending_writes() > 0) ++crashes_with_writes;
            }
            crash.crash();
            EXPECT_NO_THROW(db_close_all());
            volume_check after = reopen_and_check();
            if (!mid_load) {
                EXPECT_EQ(after.findings, std::vector<std::string>{});
                EXPECT_EQ(values_of(after), first_part);
            } else {
                for (const std::string& f : after.findings)
                    for (const char* unmountable : {"cannot ", "no readable label", "mount"})
                        EXPECT_NE(f.rfind(unmountable, 0), 0u) << f;
                if (!after.sound()) ++damaged;
            }
        }
        if (::testing::Test::HasFailure()) break;
    }
    // The mid-load crashes did have unsynced writes to lose.
    EXPECT_GT(crashes_with_writes, 0);
    RecordProperty("mid_load_crashes_with_damage", damaged);
}

// A block that cannot be read in the middle of the load: the SET that needs
// it stops with the block error (7,33) before it changes anything, so the
// volume stays sound with the values set before it.
TEST_F(FileFaults, OneFailedReadStopsTheLoadCleanly) {
    uint64_t n = 1;
    for (;; ++n) {
        SCOPED_TRACE("read fails at " + std::to_string(n));
        FaultFileSystem faults(host_file_system());
        fresh_volume(&faults);
        faults.arm(file_call::read, n, EIO);
        bool stopped = false;
        try {
            load();
        } catch (const MError& e) {
            stopped = true;
            EXPECT_EQ(e.cls, 7);
            EXPECT_EQ(e.code, 33);
        }
        uint64_t fired = faults.fired();
        EXPECT_EQ(stopped, fired != 0);
        volume_check after = reopen_and_check();
        EXPECT_EQ(after.findings, std::vector<std::string>{});
        std::multiset<std::string> got = values_of(after), all = loaded_values();
        EXPECT_TRUE(std::includes(all.begin(), all.end(), got.begin(), got.end()));
        if (fired == 0) {
            EXPECT_EQ(got, all);
            break;
        }
        if (::testing::Test::HasFailure()) break;
    }
    EXPECT_GT(n, 1u) << "the load read nothing";
}
