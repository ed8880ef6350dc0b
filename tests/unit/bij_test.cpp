// The before-image journal: the unit layout and its checksum, finding the
// end of rings in every state (fresh, cleanly closed, crashed, damaged),
// recovery after a power failure that keeps a random part of the unsynced
// writes, a journal whose unit cannot be written, an update that fails
// half-way, and a damaged journal at start-up.
#include "database/bij.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <set>
#include <string>
#include <vector>

#include "base/crc32.h"
#include "base/errors.h"
#include "base/stringstack.h"
#include "database/blockio.h"
#include "database/check.h"
#include "database/gref.h"
#include "database/gset.h"
#include "database/volcreate.h"
#include "platform/file.h"
#include "platform/host.h"
#include "platform/host_time.h"
#include "volume_fixture.h"

using namespace zvk;
using zvk::testing::MountedJobFixture;

namespace {

// ---- a ring written by hand ----

struct unit_spec {
    uint32_t wrap = 0;
    uint32_t cur = 0, old = 0;
    uint16_t oldstart = 0, images = 0;
    uint8_t flags = 0;
    const bij_owner* owner = nullptr;  // a unit that names its owner
    uint32_t dur_wrap = 0;             // and the last unit on disk before
    uint16_t dur_unit = 0;             // its batch
    uint64_t time = 0;                 // of the state its rollback restores
};

std::vector<uint8_t> unit_bytes(uint16_t u, uint16_t n, const unit_spec& s) {
    std::vector<uint8_t> b(BIJ_UNIT);
    bij_fresh_unit(b.data(), u, n, s.owner);
    store_u32le(b.data() + bij_off::dur_wrap, s.dur_wrap);
    store_u16le(b.data() + bij_off::dur_unit, s.dur_unit);
    store_u32le(b.data() + bij_off::wrap, s.wrap);
    store_u32le(b.data() + bij_off::curseq, s.cur);
    store_u32le(b.data() + bij_off::oldseq, s.old);
    store_u16le(b.data() + bij_off::oldstart, s.oldstart);
    store_u16le(b.data() + bij_off::nimages, s.images);
    b[bij_off::flags] = s.flags;
    store_u64le(b.data() + bij_off::state_time, s.time);
    bij_unit_seal(b.data());
    return b;
}

void write_ring(const std::string& path, const std::vector<std::vector<uint8_t>>& units) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    for (const auto& u : units) out.write(reinterpret_cast<const char*>(u.data()), std::streamsize(u.size()));
}

void patch_file(const std::string& path, uint64_t off, uint8_t xor_mask) {
    std::fstream f(path, std::ios::binary | std::ios::in | std::ios::out);
    f.seekg(std::streamoff(off));
    char c = 0;
    f.read(&c, 1);
    c = char(c ^ char(xor_mask));
    f.seekp(std::streamoff(off));
    f.write(&c, 1);
}

class Bij : public MountedJobFixture<64 * 1024> {
protected:
    const char* volume_name() const override { return "bij.zvk"; }
    uint32_t blocks() override { return 2048; }
    std::string jrn;
    std::string last_note;   // what the last start restored
    uint32_t pool_buffers = 16;   // the pool of every start

    void SetUp() override {
        MountedJobFixture::SetUp();
        jrn = path("bij.jrn");
    }
    void TearDown() override {
        db_close_all();
        db_set_file_system(nullptr);
        MountedJobFixture::TearDown();
    }

    // The volume closed, made afresh with a journal of `units` that its
    // configuration records, and started through fs with a small pool.
    // With by_tool, the journal names its volume from the start, as the
    // volume tool makes it; else the first start binds it.
    void fresh_journaled(FileSystem* fs, uint32_t units = 64, bool by_tool = false) {
        db_close_all();
        db_set_file_system(nullptr);
        std::remove(vol.c_str());
        std::remove(jrn.c_str());
        make_volume(volume_name(), blocks());
        std::string err;
        bij_owner owner;
        bool bound = false;
        if (by_tool) {
            ASSERT_EQ(vol_bij_owner(vol.c_str(), &owner, &bound, &err), 0u) << err;
            ASSERT_TRUE(bound);
            ASSERT_NE(owner.volume_id, 0u);
        }
        ASSERT_EQ(bij_file_create(jrn.c_str(), units, &err, bound ? &owner : nullptr), 0u) << err;
        ASSERT_EQ(vol_bij_record(vol.c_str(), jrn.c_str(), &err), 0u) << err;
        restart(fs);
    }

    // Start-up as zvkgui does it: open, pool, mount, the recorded journal.
    void restart(FileSystem* fs, std::string* msg_out = nullptr) {
        db_set_file_system(fs);
        std::memset(nakeds_, 0, sizeof nakeds_);
        start({"+ZVKDBXX=" + vol}, pool_buffers);
        std::string msg, note;
        int r = bij_autostart(&msg, &note);
        last_note = note;
        if (msg_out) *msg_out = msg;
        else ASSERT_EQ(r, 0) << msg;
    }

    void set(const std::string& sub, const std::string& value) {
        stap = stap_level_base;
        mval s, v;
        s.set_str(const_cast<char*>(sub.data()), uint16_t(sub.size()), 0);
        v.set_str(const_cast<char*>(value.data()), uint16_t(value.size()), 0);
        static const char name[] = "J";
        gref_build_name(name, 1, &s, 1, GOP_SET, 0);
        gbl_set(&v);
    }
    void kill(const std::string& sub) {
        stap = stap_level_base;
        mval s;
        s.set_str(const_cast<char*>(sub.data()), uint16_t(sub.size()), 0);
        static const char name[] = "J";
        gref_build_name(name, 1, &s, 1, GOP_KILL, 0);
        (void)gbl_kill();
    }
    void kill_all() {
        stap = stap_level_base;
        static const char name[] = "J";
        gref_build_name(name, 1, nullptr, 0, GOP_KILL, 0);
        (void)gbl_kill();
    }

    // A run that crashed in the middle of a load (its journal holds a
    // rollback), after a run that loaded the first 200 values and closed
    // cleanly; *clean gets the volume as that first run left it (a cold
    // backup).
    void crashed_run(std::vector<uint8_t>* clean = nullptr) {
        CrashFileSystem crash(host_file_system(), 7);
        fresh_journaled(&crash, 64);
        load(0, 200);
        db_close_all();
        db_set_file_system(nullptr);
        if (clean) *clean = file_bytes(vol);
        restart(&crash);
        load(200, 700);
        crash.crash();
        EXPECT_NO_THROW(db_close_all());
        db_set_file_system(nullptr);
    }
    // Writes bytes over a file in place: the same inode, as cp onto it.
    static void overwrite(const std::string& p, const std::vector<uint8_t>& bytes) {
        std::fstream f(p, std::ios::binary | std::ios::in | std::ios::out);
        f.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }
    // The volume holds a sound state of the load, at least its first 200.
    void expect_rolled_back() {
        volume_check after = reopen_and_check();
        EXPECT_EQ(after.findings, std::vector<std::string>{});
        std::multiset<std::string> got = values_of(after);
        EXPECT_GE(int(got.size()), 200);
        EXPECT_EQ(got, prefix(int(got.size())));
    }

    // Node i of the load: scattered keys, distinct values of 50-349 bytes,
    // so that data and pointer blocks split all over the tree.
    static std::string value_of(int i) { return std::to_string(i) + ":" + std::string(size_t(50 + i * 37 % 300), 'v'); }
    static std::string key_of(int i) { return "k" + std::to_string(i * 7919 % 10007); }
    void load(int from, int to) {
        for (int i = from; i < to; ++i) set(key_of(i), value_of(i));
    }
    static std::multiset<std::string> prefix(int k) {
        std::multiset<std::string> v;
        for (int i = 0; i < k; ++i) v.insert(value_of(i));
        return v;
    }
    volume_check reopen_and_check() {
        db_close_all();
        db_set_file_system(nullptr);
        return check_volume_file(vol.c_str());
    }
    static std::multiset<std::string> values_of(const volume_check& c) {
        std::multiset<std::string> v;
        for (const auto& [key, value] : c.nodes) v.insert(value);
        return v;
    }
};

}  // namespace

// The checksum covers bytes 80-8191 only, the checksum word left out.
TEST(BijLayout, ChecksumCoversTheUnitPastItsFirst80Bytes) {
    std::vector<uint8_t> u(BIJ_UNIT);
    bij_fresh_unit(u.data(), 5, 64);
    EXPECT_EQ(load_u16le(u.data() + 8186), 5u);
    EXPECT_EQ(load_u16le(u.data() + 8170), 64u);
    // 64 + 5 in the two 16-bit halves of the word at 8168 and 8184.
    EXPECT_EQ(load_u32le(u.data() + 8152), (64u << 16) + (5u << 16));
    struct Case {
        uint32_t offset;
        bool counts;
    } cases[] = {{0, false},    {16, false},   {79, false},   {80, true},    {7812, true},
                 {8151, true},  {8152, false}, {8155, false}, {8156, true},  {8191, true}};
    const uint32_t sum = bij_checksum(u.data());
    for (const Case& c : cases) {
        std::vector<uint8_t> v = u;
        v[c.offset] ^= 0x5A;
        EXPECT_EQ(bij_checksum(v.data()) != sum, c.counts) << c.offset;
    }
}

// The end of rings in each state a journal file can be found in.
TEST_F(Bij, FindEndOfEveryKindOfRing) {
    constexpr uint16_t N = 16;
    auto ring = [&](uint16_t last, uint32_t wrap, unit_spec end) {
        std::vector<std::vector<uint8_t>> units;
        for (uint16_t u = 0; u < N; ++u) {
            unit_spec s;
            s.wrap = u <= last ? wrap : wrap - 1;
            s.cur = s.old = 3;
            s.oldstart = u;
            if (u == last) s = end, s.wrap = wrap;
            units.push_back(unit_bytes(u, N, s));
        }
        return units;
    };
    unit_spec crashed{0, 9, 7, 3, 4, BIJF_OPEN};       // images, in use
    unit_spec closed{0, 9, 9, 4, 0, 0};                // clean close
    unit_spec started{0, 9, 9, 6, 0, BIJF_OPEN};       // start unit only
    struct Case {
        const char* what;
        uint16_t last;
        unit_spec end;
        int damage;        // unit made unreadable, -1 none
        int damage2;
        int want;
        uint16_t want_unit;
        int stale = -1;    // unit left from the ring's previous lap
    } cases[] = {
        {"crashed mid-ring", 6, crashed, -1, -1, 3, 6},
        {"crashed at the ring's end", N - 1, crashed, -1, -1, 3, N - 1},
        {"crashed at unit 0", 0, crashed, -1, -1, 3, 0},
        {"clean close", 6, closed, -1, -1, 2, 6},
        {"start unit, nothing to undo", 6, {0, 9, 9, 6, 0, BIJF_OPEN}, -1, -1, 2, 6},
        {"full flush seen", 6, {0, 9, 9, 6, 0, BIJF_FULLFLUSH}, -1, -1, 0, 6},
        {"unit 0 damaged: the walk from unit 1", 6, crashed, 0, -1, 3, 6},
        {"a damaged probe: the walk tolerates one unit", 6, crashed, 7, -1, 3, 6},
        {"two damaged units after the end", 6, crashed, 7, 8, -1 - 8, 0},
        {"units 0 and 1 damaged", 6, crashed, 0, 1, -2, 0},
        // The last batch reached the disk in part: the ring ends before the
        // first unit missing between the end and its oldest sequence's start.
        {"a stale unit before the end", 9, crashed, -1, -1, 2, 4, 5},
        {"a torn unit before the end", 9, crashed, 5, -1, 2, 4},
        {"a stale unit where the oldest sequence began", 9, crashed, -1, -1, 2, 2, 3},
        {"a stale unit across the ring's end", 2, {0, 9, 7, 14, 4, BIJF_OPEN}, -1, -1, 2, 14, 15},
    };
    (void)started;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto units = ring(c.last, 5, c.end);
        if (c.stale >= 0) {
            unit_spec old;
            old.wrap = c.stale <= c.last ? 4 : 3;
            old.cur = old.old = 2;
            old.oldstart = uint16_t(c.stale);
            units[size_t(c.stale)] = unit_bytes(uint16_t(c.stale), N, old);
        }
        write_ring(jrn, units);
        if (c.damage >= 0) patch_file(jrn, uint64_t(c.damage) * BIJ_UNIT + 200, 0xFF);
        if (c.damage2 >= 0) patch_file(jrn, uint64_t(c.damage2) * BIJ_UNIT + 300, 0xFF);
        ASSERT_EQ(bij_fopen(0, jrn.c_str()), 0);
        EXPECT_EQ(bij_findend(0), c.want);
        if (c.want >= 0) EXPECT_EQ(bij_of(0)->cur_unit, c.want_unit);
        EXPECT_EQ(bij_fclose(0), 0);
    }
    // A fresh file: its last unit is the ring's last, nothing to undo.
    std::remove(jrn.c_str());
    std::string err;
    ASSERT_EQ(bij_file_create(jrn.c_str(), N, &err), 0u) << err;
    ASSERT_EQ(bij_fopen(0, jrn.c_str()), 0);
    EXPECT_EQ(bij_findend(0), 2);
    EXPECT_EQ(bij_of(0)->cur_unit, N - 1);
    // A second open of the same group is refused while the first holds it.
    EXPECT_EQ(bij_fopen(0, jrn.c_str()), int(HERR_SHARING_VIOLATION));
    EXPECT_EQ(bij_fclose(0), 0);
    EXPECT_NE(bij_fopen(0, path("missing.jrn").c_str()), 0);
}

// A clean run and a clean end: every unit written in ring order, the last
// one says nothing is to be undone, and the volume is sound.
TEST_F(Bij, CleanCloseLeavesNothingToUndo) {
    fresh_journaled(nullptr, 32);
    ASSERT_TRUE(bij_on(0));
    load(0, 600);   // more images than the ring holds: it wraps
    EXPECT_GT(bij_of(0)->wrap, 1u);
    volume_check after = reopen_and_check();
    EXPECT_EQ(after.findings, std::vector<std::string>{});
    EXPECT_EQ(values_of(after), prefix(600));
    ASSERT_EQ(bij_fopen(0, jrn.c_str()), 0);
    int r = bij_findend(0);
    EXPECT_TRUE(r == 0 || r == 2) << r;
    EXPECT_EQ(bij_fclose(0), 0);
}

// The control records are made for the groups that are used: the work
// that walks every group (the full flush, the periodic service, a request
// for every group, the end) makes none for the others.
TEST_F(Bij, WorkOnOneGroupMakesNoOtherControlRecord) {
    fresh_journaled(nullptr, 32);
    const auto made = [] {
        int n = 0;
        for (int g = 0; g < VG_COUNT; ++g) n += bij_if_made(g) != nullptr;
        return n;
    };
    ASSERT_NE(bij_if_made(0), nullptr);
    const int before = made();
    load(0, 50);
    bij_timer();
    EXPECT_GE(buf_flush(8), 0);   // a batch from every group's write queues
    EXPECT_GE(buf_flush(-1), 0);
    EXPECT_EQ(bij_request(-1, 'M'), 0);
    bij_timer();
    EXPECT_EQ(made(), before);
    EXPECT_EQ(bij_of(VG_COUNT), nullptr);
    volume_check after = reopen_and_check();
    EXPECT_EQ(made(), before);
    EXPECT_EQ(after.findings, std::vector<std::string>{});
    EXPECT_EQ(values_of(after), prefix(50));
}

// The power failing in the middle of a load, whatever part of the unsynced
// writes reaches the disk, torn blocks included: the next start rolls the
// volume back to a checkpoint, so it is sound and holds exactly the first
// k values of the load for some k, never fewer than were there at the last
// flush.  Without the journal the same crashes leave damage (the file
// faults test shows it), so each trial also counts whether the rollback
// restored blocks.
TEST_F(Bij, CrashMidLoadRollsBackToACheckpoint) {
    int restored_trials = 0;
    for (uint32_t seed = 1; seed <= 24; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        CrashFileSystem crash(host_file_system(), seed);
        fresh_journaled(&crash);
        load(0, 200);
        db_flush_all();   // the journal closes cleanly: all of it is on disk
        bij_fclose(0);
        // Started again, on the same crashing disk, to keep loading.
        db_close_all();
        restart(&crash);
        int cut = 200 + int(seed * 53 % 400);
        load(200, cut);
        crash.crash();
        EXPECT_NO_THROW(db_close_all());
        db_set_file_system(nullptr);
        restart(nullptr);
        // What the start did: opened, rolled back when needed, started.
        ASSERT_TRUE(bij_on(0));
        if (!last_note.empty()) ++restored_trials;
        volume_check after = reopen_and_check();
        EXPECT_EQ(after.findings, std::vector<std::string>{});
        std::multiset<std::string> got = values_of(after);
        int k = int(got.size());
        EXPECT_GE(k, 200);
        EXPECT_LE(k, cut);
        EXPECT_EQ(got, prefix(k)) << "not the state of one checkpoint";
        if (::testing::Test::HasFailure()) break;
    }
    EXPECT_GT(restored_trials, 0);
}

// A unit that cannot be written: the journal stops, the group refuses
// updates from then on, and no block whose image the unit held reaches the
// volume, so the next start rolls back to a sound checkpoint.
// A unit whose write succeeds but whose flush fails counts as not written
// the same way: it may not be on the disk.
TEST_F(Bij, FailedUnitWriteRefusesUpdatesAndLosesNothing) {
    struct Case {
        file_call call;
        int err;
        bool for_good;
    } cases[] = {{file_call::write, EIO, true}, {file_call::write, ENOSPC, true}, {file_call::sync, EIO, false}};
    for (const Case& c : cases) {
        const int err = c.err;
        SCOPED_TRACE(std::to_string(int(c.call)) + "/" + std::to_string(err));
        FaultFileSystem faults(host_file_system());
        fresh_journaled(&faults);
        load(0, 100);
        // Writes from now on fail for good, the journal's and the
        // volume's; or the next flush fails, once.
        faults.arm(c.call, 1, err, c.for_good);
        bool refused = false;
        try {
            load(100, 400);
        } catch (const MError&) {
            refused = true;
        }
        EXPECT_TRUE(refused);
        EXPECT_FALSE(bij_on(0));
        faults.disarm();
        // The failed journal keeps what it had on disk; blocks held back
        // stay in the cache and go nowhere.
        EXPECT_NO_THROW(db_close_all());
        db_set_file_system(nullptr);
        restart(nullptr);
        volume_check after = reopen_and_check();
        EXPECT_EQ(after.findings, std::vector<std::string>{});
        std::multiset<std::string> got = values_of(after);
        EXPECT_EQ(got, prefix(int(got.size())));
    }
}

// A block that cannot be read, at reads all over a run of SETs (a fault
// loop: the Nth read from the arming fails once, N = 1, 2, 3, ... in
// growing steps, until none fails).  The SET that meets it fails, also one that had already
// split blocks; it is taken back in the cache, the journal stays on, the
// SETs after it go on, and every acknowledged SET is in the volume after
// the close, which is sound.
TEST_F(Bij, AnUpdateThatFailsHalfWayIsTakenBackAndTheOthersStay) {
    int failed_sets = 0;
    for (uint64_t n = 1;; n += 1 + n / 4) {
        SCOPED_TRACE("read " + std::to_string(n));
        FaultFileSystem faults(host_file_system());
        fresh_journaled(&faults);
        load(0, 100);
        std::multiset<std::string> acked = prefix(100);
        faults.arm(file_call::read, n, EIO);
        for (int i = 100; i < 500; ++i) {
            try {
                set(key_of(i), value_of(i));
                acked.insert(value_of(i));
            } catch (const MError&) {
                ++failed_sets;
            }
        }
        const bool fired = faults.fired() != 0;
        faults.disarm();
        EXPECT_TRUE(bij_on(0)) << "the journal goes on";
        EXPECT_NO_THROW(db_close_all());
        db_set_file_system(nullptr);
        restart(nullptr);
        volume_check after = reopen_and_check();
        EXPECT_EQ(after.findings, std::vector<std::string>{});
        EXPECT_EQ(values_of(after), acked);
        if (!fired || HasFailure()) break;
    }
    EXPECT_GT(failed_sets, 0);
}

// The same for single-node KILLs in ascending order, some of nodes whose
// values are long (their chains' blocks are read as they are freed): a
// KILL that meets the unreadable block fails and leaves its node, the
// others take theirs out, and after the close the volume is sound and
// holds exactly the nodes whose KILLs failed.
TEST_F(Bij, AKillThatFailsHalfWayLeavesItsNodeAndTheOthersGo) {
    auto sub = [](int i) { return "k" + std::to_string(10000 + i); };
    auto value = [](int i) {
        return std::to_string(i) + ":" +
               std::string(size_t(i % 7 == 3 ? 2000 + i % 5 * 500 : 30 + i % 50), 'w');
    };
    int failed_kills = 0;
    for (uint64_t n = 1;; n += 1 + n / 4) {
        SCOPED_TRACE("read " + std::to_string(n));
        FaultFileSystem faults(host_file_system());
        fresh_journaled(&faults);
        for (int i = 0; i < 2000; ++i) set(sub(i), value(i));
        std::multiset<std::string> left;
        faults.arm(file_call::read, n, EIO);
        for (int i = 0; i < 2000; ++i) {
            try {
                kill(sub(i));
            } catch (const MError&) {
                ++failed_kills;
                left.insert(value(i));
            }
        }
        const bool fired = faults.fired() != 0;
        faults.disarm();
        EXPECT_TRUE(bij_on(0)) << "the journal goes on";
        EXPECT_NO_THROW(db_close_all());
        db_set_file_system(nullptr);
        restart(nullptr);
        volume_check after = reopen_and_check();
        EXPECT_EQ(after.findings, std::vector<std::string>{});
        EXPECT_EQ(values_of(after), left);
        if (!fired || HasFailure()) break;
    }
    EXPECT_GT(failed_kills, 0);
}

// A journal that cannot be used at start-up: a clear message, the volume
// refuses updates, and neither the volume nor the journal is changed.
TEST_F(Bij, DamagedJournalAtStartLeavesEverythingAsItWas) {
    fresh_journaled(nullptr, 16);
    load(0, 50);
    db_close_all();
    struct Case {
        const char* what;
        std::vector<uint64_t> damage;
        const char* says;
    } cases[] = {
        {"units 0 and 1", {200, BIJ_UNIT + 200}, "units 0 and 1 are both damaged"},
        {"missing file", {}, "cannot be opened"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string saved = jrn + ".keep";
        std::rename(jrn.c_str(), saved.c_str());
        if (!c.damage.empty()) {
            std::ifstream in(saved, std::ios::binary);
            std::ofstream out(jrn, std::ios::binary);
            out << in.rdbuf();
        }
        for (uint64_t off : c.damage) patch_file(jrn, off, 0xFF);
        std::vector<uint8_t> vol_before = file_bytes(vol), jrn_before = file_bytes(jrn);
        std::string msg;
        restart(nullptr, &msg);
        EXPECT_NE(msg.find(c.says), std::string::npos) << msg;
        EXPECT_NE(msg.find("read-only"), std::string::npos) << msg;
        EXPECT_FALSE(bij_on(0));
        bool refused = false;
        try {
            set("x", "y");
        } catch (const MError&) {
            refused = true;
        }
        EXPECT_TRUE(refused);
        db_close_all();
        EXPECT_EQ(file_bytes(vol), vol_before);
        EXPECT_EQ(file_bytes(jrn), jrn_before);
        std::remove(jrn.c_str());
        std::rename(saved.c_str(), jrn.c_str());
    }
}

// The oldest sequence that the units name never goes back from one unit to
// the next: the last unit on disk is what recovery rolls back to, and the
// allocation reuses freed blocks as soon as a unit naming a newer oldest
// sequence is written.  A unit sealed behind one that names a newer oldest
// sequence, before both are written, must not name the older one again.
TEST_F(Bij, UnitsNeverNameAnOlderOldestSequence) {
    for (uint32_t units : {32u, 64u}) {
        SCOPED_TRACE("units " + std::to_string(units));
        fresh_journaled(nullptr, units);
        load(0, 600);
        db_close_all();
        db_set_file_system(nullptr);
        std::ifstream f(jrn, std::ios::binary);
        std::vector<uint8_t> ring(size_t(units) * BIJ_UNIT);
        f.read(reinterpret_cast<char*>(ring.data()), std::streamsize(ring.size()));
        ASSERT_TRUE(f.good());
        struct named { uint64_t pos; uint32_t old; };
        std::vector<named> seen;
        for (uint32_t u = 0; u < units; ++u) {
            const uint8_t* b = ring.data() + size_t(u) * BIJ_UNIT;
            if (load_u32le(b + bij_off::curseq) == 0) continue;   // never written
            seen.push_back({(uint64_t(load_u32le(b + bij_off::wrap)) << 16) | load_u16le(b + bij_off::number),
                            load_u32le(b + bij_off::oldseq)});
        }
        std::sort(seen.begin(), seen.end(), [](const named& a, const named& b) { return a.pos < b.pos; });
        ASSERT_GT(seen.size(), 2u);
        for (size_t i = 1; i < seen.size(); ++i)
            EXPECT_GE(seen[i].old, seen[i - 1].old) << "unit " << (seen[i].pos & 0xFFFF);
    }
}

// A checkpoint records in the group's state the job that is inside a
// transaction which updated the group, and the unit written after it
// carries that state; outside a transaction the state is empty again.
TEST_F(Bij, CheckpointsRecordTheJobsInsideATransaction) {
    fresh_journaled(nullptr);
    job_.jobno = 11;
    const auto job_bit = [&] { return (bij_of(0)->gstate[11 / 8] >> (11 % 8)) & 1; };
    set("before", "x");
    bij_checkpoint(0);
    EXPECT_EQ(job_bit(), 0);
    job_.tpflag = 1;   // TSTART
    set("inside", "y");
    EXPECT_EQ(job_.tpvolmask, 1u);
    bij_checkpoint(0);
    EXPECT_EQ(job_bit(), 1);
    EXPECT_EQ(std::count(bij_of(0)->gstate, bij_of(0)->gstate + 256, 0), 255);
    job_.tpflag = 0;   // TCOMMIT
    job_.tpvolmask = 0;
    set("after", "z");
    bij_checkpoint(0);
    EXPECT_EQ(job_bit(), 0);
}

// A block imaged once in a sequence is not imaged again when it comes back
// into a small cache after being written out: the first image is what a
// rollback needs, and more would only fill the ring and force checkpoints.
// A crash after such a load still rolls back to a sound volume.
TEST_F(Bij, ABlockIsImagedOncePerSequenceThoughTheCacheEvictsIt) {
    fresh_journaled(nullptr, 1024);
    bij_ctl* c = bij_of(0);
    ASSERT_TRUE(c && bij_on(0));
    uint32_t seq = c->curseq, before = c->images_added;
    load(0, 600);
    ASSERT_EQ(c->curseq, seq) << "the load should stay in one sequence";
    uint32_t images = c->images_added - before;
    volume_check after = reopen_and_check();
    EXPECT_EQ(after.findings, std::vector<std::string>{});
    EXPECT_EQ(values_of(after), prefix(600));
    EXPECT_LE(images, after.blocks.size());
}

// A job that changes nothing leaves the journal and the volume as it found
// them: no unit written and no file synced, at its start, its ticks or its
// end, and the next start finds the same end of the ring.  The first
// change writes the start unit (the volume synced before it), as a start
// on a cleanly closed ring always did, and the journal closes cleanly.
TEST_F(Bij, AJobThatChangesNothingWritesAndSyncsNothing) {
    FaultFileSystem counted(host_file_system());
    fresh_journaled(&counted);
    load(0, 20);   // a journal with a life behind it, closed cleanly
    db_close_all();
    auto ring = [&] {
        std::ifstream in(jrn, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    const std::string ring_before = ring();
    const uint64_t writes = counted.calls(file_call::write), syncs = counted.calls(file_call::sync);
    for (int session = 0; session < 2; ++session) {
        SCOPED_TRACE("session " + std::to_string(session));
        restart(&counted);
        ASSERT_TRUE(bij_on(0));
        stap = stap_level_base;
        mval s;
        const std::string sub = key_of(3);
        s.set_str(const_cast<char*>(sub.data()), uint16_t(sub.size()), 0);
        gref_build_name("J", 1, &s, 1, GOP_FETCH, 0);
        mval m;
        gbl_get(&m);
        ASSERT_EQ(std::string(m.str, m.len), value_of(3));
        bij_timer();
        db_close_all();
        EXPECT_EQ(counted.calls(file_call::write), writes);
        EXPECT_EQ(counted.calls(file_call::sync), syncs);
        EXPECT_TRUE(ring() == ring_before) << "the journal file changed";
    }
    // A change: the start unit and its syncs come before it.
    restart(&counted);
    set(key_of(3), "changed");
    EXPECT_GT(counted.calls(file_call::write), writes);
    EXPECT_GT(counted.calls(file_call::sync), syncs);
    volume_check after = reopen_and_check();
    EXPECT_EQ(after.findings, std::vector<std::string>{});
    EXPECT_EQ(after.nodes.size(), 20u);
    ASSERT_EQ(bij_fopen(0, jrn.c_str()), 0);
    EXPECT_EQ(bij_findend(0) & 1, 0) << "closed cleanly: nothing to undo";
    EXPECT_EQ(bij_fclose(0), 0);
}

// A unit that names its owner carries the mark, the owner and a check word
// at fixed places; the check word (a CRC) catches changes that keep the
// additive checksum, which is all a unit written before it has.
TEST(BijLayout, OwnerAndCheckWordOfAUnit) {
    bij_owner o;
    o.volume_id = 0x1122334455667788u;
    o.file_id = 0x0102030405060708u;
    o.device = 0x0A0B;
    o.path = "/v/a.zvk";
    std::vector<uint8_t> u(BIJ_UNIT);
    bij_fresh_unit(u.data(), 3, 16, &o);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(u.data() + 7248), 8), "ZVKBOWN1");
    EXPECT_EQ(load_u32le(u.data() + 7272), 0x55667788u);
    EXPECT_EQ(load_u32le(u.data() + 7276), 0x11223344u);
    EXPECT_EQ(load_u32le(u.data() + 7280), 0x05060708u);
    EXPECT_EQ(load_u32le(u.data() + 7284), 0x01020304u);
    EXPECT_EQ(load_u32le(u.data() + 7288), 0x0A0Bu);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(u.data() + 7296)), "/v/a.zvk");
    EXPECT_EQ(u[7551], 0);
    // The check word: the complement of the CRC over bytes 80-8191 without
    // the check word (7256) and the checksum (8152); the checksum covers
    // the check word.
    std::vector<uint8_t> covered;
    for (uint32_t i = 80; i < BIJ_UNIT; ++i)
        if ((i < 7256 || i >= 7260) && (i < 8152 || i >= 8156)) covered.push_back(u[i]);
    EXPECT_EQ(load_u32le(u.data() + 7256), ~crc32_update(0, covered.data(), covered.size()));
    EXPECT_EQ(load_u32le(u.data() + 8152), bij_checksum(u.data()));
    EXPECT_TRUE(bij_unit_sound(u.data()));
    EXPECT_TRUE(bij_unit_owner(u.data()).same_volume(o));
    EXPECT_EQ(bij_unit_owner(u.data()).path, o.path);

    std::vector<uint8_t> legacy(BIJ_UNIT);
    bij_fresh_unit(legacy.data(), 3, 16);
    EXPECT_FALSE(bij_unit_bound(legacy.data()));
    EXPECT_EQ(std::count(legacy.begin() + 7248, legacy.begin() + 7552, 0), 7552 - 7248);
    auto flip = [](std::vector<uint8_t>& v) { v[80 + 100] ^= 0x04; };
    auto keep_sum = [](std::vector<uint8_t>& v) {  // one word up, another down
        store_u32le(v.data() + 180, load_u32le(v.data() + 180) + 1);
        store_u32le(v.data() + 280, load_u32le(v.data() + 280) - 1);
    };
    auto owner_byte = [](std::vector<uint8_t>& v) { v[7300] ^= 0x20; };
    auto head = [](std::vector<uint8_t>& v) { v[40] ^= 0xFF; };
    struct Case {
        const char* what;
        void (*change)(std::vector<uint8_t>&);
        bool marked_sound, legacy_sound;
    } cases[] = {
        {"an image byte", flip, false, false},
        {"two image words whose sum stays", keep_sum, false, true},
        {"a byte of the owner", owner_byte, false, false},
        {"a byte of the first 80", head, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> m = u, l = legacy;
        c.change(m);
        c.change(l);
        EXPECT_EQ(bij_unit_sound(m.data()), c.marked_sound);
        EXPECT_EQ(bij_unit_sound(l.data()), c.legacy_sound);
    }
}

// The end of rings whose units name their owner: a journal of another
// volume file is refused whole, and a hole at or before the last unit that
// was on disk before the end's batch is damage, reported, where a hole in
// the last batch is a write the power loss took.
TEST_F(Bij, FindEndOfRingsThatNameTheirOwner) {
    constexpr uint16_t N = 16;
    bij_owner mine;
    ASSERT_TRUE(bij_group_owner(0, &mine));
    ASSERT_NE(mine.file_id, 0u);
    bij_owner copy = mine, other = mine;
    copy.file_id += 1;     // the same volume id, another file
    other.volume_id += 1;  // another volume
    struct Case {
        const char* what;
        uint16_t batch;     // first unit of the end's batch
        int damage = -1;    // unit made unreadable
        int stale = -1;     // unit left from the previous lap
        int foreign = -1;   // unit of another journal
        int unmarked = -1;  // unit written without an owner
        const bij_owner* end_owner = nullptr;
        uint8_t end_flags = BIJF_OPEN;
        int want = 3;
        uint16_t want_unit = 9;
    } cases[] = {
        {"sound", 6},
        {"a torn unit of the last batch: cut before it", 6, 8, -1, -1, -1, nullptr, BIJF_OPEN, 2, 7},
        // (unit 7 is one the bisection probes: the walk from unit 0 finds the end)
        {"a torn unit of the last batch that the search meets", 6, 7, -1, -1, -1, nullptr, BIJF_OPEN, 2, 6},
        {"a torn unit before the last batch that the search meets", 8, 7, -1, -1, -1, nullptr, BIJF_OPEN,
         -1 - 7, 0},
        {"a stale unit of the last batch: cut before it", 5, -1, 6, -1, -1, nullptr, BIJF_OPEN, 2, 5},
        {"a torn unit before the last batch", 8, 5, -1, -1, -1, nullptr, BIJF_OPEN, -1 - 5, 0},
        {"a stale unit before the last batch", 8, -1, 4, -1, -1, nullptr, BIJF_OPEN, -1 - 4, 0},
        {"the start of the oldest sequence torn", 8, 2, -1, -1, -1, nullptr, BIJF_OPEN, -1 - 2, 0},
        {"a unit of another journal", 8, -1, -1, 4, -1, nullptr, BIJF_OPEN, -1 - 4, 0},
        {"a unit without an owner", 8, -1, -1, -1, 4, nullptr, BIJF_OPEN, -1 - 4, 0},
        {"the end names a copy of the volume", 8, -1, -1, -1, -1, &copy, BIJF_OPEN, BIJ_NOT_OWN, 0},
        {"the end names another volume", 8, -1, -1, -1, -1, &other, BIJF_OPEN, BIJ_NOT_OWN, 0},
        {"a copy's journal closed cleanly", 8, -1, -1, -1, -1, &copy, 0, BIJ_NOT_OWN, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::vector<uint8_t>> units;
        const bij_owner* owner = c.end_owner ? c.end_owner : &mine;
        for (uint16_t u = 0; u < N; ++u) {
            unit_spec s;
            s.wrap = u <= 9 ? 5 : 4;
            s.cur = s.old = 3;
            s.oldstart = u;
            s.owner = owner;
            s.dur_wrap = s.wrap;
            s.dur_unit = uint16_t(u >= c.batch && u <= 9 ? c.batch - 1 : u - 1);
            if (u == 0) s.dur_wrap = 4, s.dur_unit = N - 1;
            if (u == 9) s.cur = 9, s.old = 7, s.oldstart = 2, s.images = 4, s.flags = c.end_flags;
            if (int(u) == c.foreign) s.owner = &copy;
            if (int(u) == c.unmarked) s.owner = nullptr;
            if (int(u) == c.stale) s.wrap = 4, s.cur = s.old = 2;
            units.push_back(unit_bytes(u, N, s));
        }
        write_ring(jrn, units);
        if (c.damage >= 0) patch_file(jrn, uint64_t(c.damage) * BIJ_UNIT + 2000, 0x10);
        ASSERT_EQ(bij_fopen(0, jrn.c_str()), 0);
        EXPECT_EQ(bij_findend(0), c.want);
        if (c.want >= 0) EXPECT_EQ(bij_of(0)->cur_unit, c.want_unit);
        if (c.want < 0 && c.want != BIJ_NOT_OWN)
            EXPECT_EQ(bij_of(0)->fault.rfind("unit " + std::to_string(-1 - c.want) + " ", 0), 0u)
                << bij_of(0)->fault;
        if (c.want == BIJ_NOT_OWN) EXPECT_TRUE(bij_of(0)->found_owner.same_volume(*c.end_owner));
        // (the images of these units are made up: nothing is rolled back)
        if (c.want < 0) EXPECT_LT(bij_recover(0), 0);
        EXPECT_EQ(bij_fclose(0), 0);
    }
}

// A copy of a volume (cp) carries the journal's name in its configuration:
// it never uses that journal, whether the journal was bound by the volume
// tool or at its first start, and whether the original then ran and
// crashed or not.  The copy is refused with a message that names both
// files, neither file changes, and the original recovers from its journal.
TEST_F(Bij, ACopyOfAVolumeNeverUsesTheOriginalsJournal) {
    struct Case {
        const char* what;
        bool by_tool;
        bool original_runs;  // loaded and first started before the copy
        bool crash_after;    // the original crashes after the copy
    } cases[] = {
        {"bound by the tool, copied before any start", true, false, false},
        {"bound by the tool, the original crashes after the copy", true, true, true},
        {"bound at the first start, the original crashes after the copy", false, true, true},
        {"bound at the first start, both closed cleanly", false, true, false},
    };
    const std::string original = vol;
    const std::string copy = path("copy.zvk");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        vol = original;
        fresh_journaled(nullptr, 64, c.by_tool);
        if (c.original_runs) load(0, 200);
        db_close_all();
        std::remove(copy.c_str());
        std::filesystem::copy_file(original, copy);
        CrashFileSystem crash(host_file_system(), 11);
        int loaded = c.original_runs ? 200 : 0;
        if (c.crash_after) {
            restart(&crash);
            load(200, 500);
            crash.crash();
            EXPECT_NO_THROW(db_close_all());
            db_set_file_system(nullptr);
        }
        std::vector<uint8_t> copy_before = file_bytes(copy), jrn_before = file_bytes(jrn);
        vol = copy;
        std::string msg;
        restart(nullptr, &msg);
        const std::string self = std::filesystem::canonical(copy).string();
        const std::string owner = std::filesystem::canonical(original).string();
        EXPECT_NE(msg.find("belongs to " + owner + ", not to " + self), std::string::npos) << msg;
        EXPECT_NE(msg.find(jrn), std::string::npos) << msg;
        EXPECT_NE(msg.find("read-only"), std::string::npos) << msg;
        EXPECT_FALSE(bij_on(0));
        EXPECT_THROW(set("x", "y"), MError);
        db_close_all();
        EXPECT_EQ(file_bytes(copy), copy_before);
        EXPECT_EQ(file_bytes(jrn), jrn_before);
        // The original keeps its journal and its rollback.
        vol = original;
        restart(nullptr);
        EXPECT_TRUE(bij_on(0));
        volume_check after = reopen_and_check();
        EXPECT_EQ(after.findings, std::vector<std::string>{});
        std::multiset<std::string> got = values_of(after);
        EXPECT_GE(int(got.size()), loaded);
        EXPECT_EQ(got, prefix(int(got.size())));
        if (::testing::Test::HasFailure()) break;
    }
    vol = original;
}

// A unit that recovery needs (between the unit where the oldest sequence
// began and the last unit that was on disk before the end's batch) found
// zeroed or changed: the start says which unit and why, copies nothing
// back and leaves both files as they are; with the unit intact the same
// ring rolls the volume back to a sound checkpoint.
TEST_F(Bij, DamagedUnitsThatRecoveryNeedsAreReportedNotApplied) {
    constexpr uint32_t N = 64;
    CrashFileSystem crash(host_file_system(), 7);
    fresh_journaled(&crash, N);
    load(0, 200);
    db_flush_all();
    bij_fclose(0);
    db_close_all();
    restart(&crash);
    load(200, 700);
    crash.crash();
    EXPECT_NO_THROW(db_close_all());
    db_set_file_system(nullptr);
    const std::vector<uint8_t> vol_crashed = file_bytes(vol), ring = file_bytes(jrn);
    ASSERT_EQ(ring.size(), size_t(N) * BIJ_UNIT);
    // The end: the sound unit furthest along the ring.
    auto at = [&](uint32_t u) { return ring.data() + size_t(u) * BIJ_UNIT; };
    auto pos = [](uint32_t wrap, uint32_t unit) { return (uint64_t(wrap) << 16) | unit; };
    uint32_t end = 0;
    for (uint32_t u = 0; u < N; ++u)
        if (bij_unit_sound(at(u)) &&
            pos(load_u32le(at(u) + bij_off::wrap), u) > pos(load_u32le(at(end) + bij_off::wrap), end))
            end = u;
    ASSERT_TRUE(bij_unit_bound(at(end)));
    ASSERT_TRUE(at(end)[bij_off::flags] & BIJF_OPEN);
    uint32_t oldstart = load_u16le(at(end) + bij_off::oldstart);
    uint32_t dur = load_u16le(at(end) + bij_off::dur_unit);
    // The needed units that were on disk before the last batch.
    std::vector<uint32_t> needed;
    for (uint32_t u = oldstart;; u = (u + 1) % N) {
        needed.push_back(u);
        if (u == dur || u == end) break;
    }
    ASSERT_NE(needed.back(), end) << "the crash should leave units before the last batch";
    const uint32_t m = needed[needed.size() / 2];
    const uint64_t base = uint64_t(m) * BIJ_UNIT;
    struct Case {
        const char* what;
        void (*damage)(std::vector<uint8_t>&, uint64_t);
        const char* why;
    } cases[] = {
        {"zeroed", [](std::vector<uint8_t>& r, uint64_t b) { std::fill_n(r.begin() + long(b), BIJ_UNIT, 0); },
         "is blank"},
        {"an image byte changed", [](std::vector<uint8_t>& r, uint64_t b) { r[b + 80 + 700] ^= 0x01; },
         "fails its checksum"},
        {"two image words changed, their sum kept",
         [](std::vector<uint8_t>& r, uint64_t b) {
             store_u32le(r.data() + b + 80 + 100, load_u32le(r.data() + b + 80 + 100) + 1);
             store_u32le(r.data() + b + 80 + 900, load_u32le(r.data() + b + 80 + 900) - 1);
         },
         "fails its check word"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> damaged = ring;
        c.damage(damaged, base);
        {
            std::ofstream out(jrn, std::ios::binary | std::ios::trunc);
            out.write(reinterpret_cast<const char*>(damaged.data()), std::streamsize(damaged.size()));
        }
        std::string msg;
        restart(nullptr, &msg);
        EXPECT_NE(msg.find("unit " + std::to_string(m) + " " + c.why), std::string::npos) << msg;
        EXPECT_NE(msg.find("nothing was rolled back"), std::string::npos) << msg;
        EXPECT_FALSE(bij_on(0));
        db_close_all();
        EXPECT_EQ(file_bytes(vol), vol_crashed);
        EXPECT_EQ(file_bytes(jrn), damaged);
    }
    // The same ring intact: the rollback it needs.
    {
        std::ofstream out(jrn, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(ring.data()), std::streamsize(ring.size()));
    }
    restart(nullptr);
    ASSERT_TRUE(bij_on(0));
    EXPECT_FALSE(last_note.empty());
    volume_check after = reopen_and_check();
    EXPECT_EQ(after.findings, std::vector<std::string>{});
    std::multiset<std::string> got = values_of(after);
    EXPECT_GE(int(got.size()), 200);
    EXPECT_EQ(got, prefix(int(got.size())));
}

// A start after the ring was cut short before a hole in its last batch:
// the units of that batch past the end found no longer bear the end's
// lap, so a crash right after the start finds the new start unit as the
// end, not the last unit of the batch the power loss broke (whose walk
// back would roll the volume back through the new life).
TEST_F(Bij, AStartAfterACutRingLeavesNoStaleEnd) {
    constexpr uint16_t N = 16;
    bij_owner mine;
    ASSERT_TRUE(bij_group_owner(0, &mine));
    std::vector<std::vector<uint8_t>> units;
    for (uint16_t u = 0; u < N; ++u) {
        unit_spec s;
        s.wrap = u <= 10 ? 5 : 4;
        s.cur = s.old = 3;
        s.oldstart = u;
        s.owner = &mine;
        s.dur_wrap = s.wrap;
        s.dur_unit = uint16_t(u >= 6 && u <= 10 ? 5 : u - 1);
        if (u == 0) s.dur_wrap = 4, s.dur_unit = N - 1;
        if (u == 10) s.cur = 9, s.old = 7, s.oldstart = 2, s.flags = BIJF_OPEN;
        units.push_back(unit_bytes(u, N, s));
    }
    write_ring(jrn, units);
    patch_file(jrn, 8 * BIJ_UNIT + 2000, 0x10);  // torn: a write the power loss took
    ASSERT_EQ(bij_fopen(0, jrn.c_str()), 0);
    ASSERT_EQ(bij_findend(0), 2);
    ASSERT_EQ(bij_of(0)->cur_unit, 7);
    ASSERT_GE(bij_start(0, 0, 4), 0);  // its start unit goes to unit 8
    EXPECT_EQ(bij_fclose(0), 0);       // and it ends there: a crash
    ASSERT_EQ(bij_fopen(0, jrn.c_str()), 0);
    EXPECT_EQ(bij_findend(0), 2);
    EXPECT_EQ(bij_of(0)->cur_unit, 8);
    EXPECT_EQ(bij_fclose(0), 0);
    std::vector<uint8_t> ring = file_bytes(jrn);
    for (uint32_t u : {9u, 10u}) {
        SCOPED_TRACE("unit " + std::to_string(u));
        const uint8_t* b = ring.data() + size_t(u) * BIJ_UNIT;
        EXPECT_TRUE(bij_unit_sound(b));
        EXPECT_EQ(load_u32le(b + bij_off::wrap), 4u);
        EXPECT_EQ(load_u16le(b + bij_off::nimages), 0u);
    }
}

// A journal is applied only to the image of the volume file it was written
// against.  A cold backup copied back over the file (same volume id, same
// inode) after a later run crashed holds an older journal generation than
// that run's units: the journal is refused as a copy's is, and neither file
// changes.  The crashed file itself rolls back, also when its generation is
// one above the journal's (a crash between the volume's record and the
// start unit of a run).
TEST_F(Bij, AJournalIsAppliedOnlyToTheImageItWasWrittenAgainst) {
    std::vector<uint8_t> backup;
    crashed_run(&backup);
    const std::vector<uint8_t> crashed = file_bytes(vol), ring = file_bytes(jrn);
    const uint32_t gen = load_u32le(crashed.data() + VOL_BIJ_GEN_AT);
    ASSERT_GT(gen, load_u32le(backup.data() + VOL_BIJ_GEN_AT));
    EXPECT_TRUE(crashed[VOL_BIJ_STATE_AT] & 1) << "the crashed run's journal life is open";
    auto with_gen = [&](int delta) {
        std::vector<uint8_t> v = crashed;
        store_u32le(v.data() + VOL_BIJ_GEN_AT, uint32_t(int64_t(gen) + delta));
        return v;
    };
    struct Case {
        const char* what;
        std::vector<uint8_t> image;
        bool applies;
    } cases[] = {
        {"the cold backup copied back in place", backup, false},
        {"the crashed volume", crashed, true},
        {"the crashed volume, one generation above its journal", with_gen(1), true},
        {"the crashed volume, one generation below its journal", with_gen(-1), false},
        {"the crashed volume, two generations above its journal", with_gen(2), false},
    };
    const std::string self = std::filesystem::canonical(vol).string();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        overwrite(vol, c.image);
        overwrite(jrn, ring);
        std::string msg;
        restart(nullptr, &msg);
        if (c.applies) {
            EXPECT_TRUE(bij_on(0)) << msg;
            EXPECT_FALSE(last_note.empty());
            expect_rolled_back();
            continue;
        }
        EXPECT_NE(msg.find("was written against another image of " + self), std::string::npos) << msg;
        EXPECT_NE(msg.find("read-only"), std::string::npos) << msg;
        EXPECT_FALSE(bij_on(0));
        EXPECT_THROW(set("x", "y"), MError);
        db_close_all();
        EXPECT_EQ(file_bytes(vol), c.image);
        EXPECT_EQ(file_bytes(jrn), ring);
    }
}

// A pending rollback is applied before anything else uses the volume,
// whatever its configuration says: the bit that starts the journal
// cleared, or the label's configuration block pointer zeroed.  The start
// says so; the journal runs to the end of that run, which closes it
// cleanly, and the next start goes by the configuration.  The volume tool
// sees the pending rollback (and refuses to drop it unless told to).
TEST_F(Bij, APendingRollbackIsAppliedWhateverTheConfigurationSays) {
    crashed_run();
    const std::vector<uint8_t> crashed = file_bytes(vol), ring = file_bytes(jrn);
    const uint32_t cfg = load_u32le(crashed.data() + label_off::cfg_blk);
    ASSERT_NE(cfg, 0u);
    struct Case {
        const char* what;
        size_t at;
        uint8_t value;
        const char* says;
    } cases[] = {
        {"the start bit cleared", size_t(cfg) * BLOCK_SIZE + CFG_BIJ_FLAG, 0,
         "its configuration does not start a journal now"},
        {"the configuration pointer zeroed", label_off::cfg_blk, 0,
         "the volume has no configuration block now"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> v = crashed;
        v[c.at] = c.value;
        if (c.at == label_off::cfg_blk) std::fill_n(v.begin() + long(c.at), 4, 0);
        overwrite(vol, v);
        overwrite(jrn, ring);
        bij_pending p;
        std::string err;
        ASSERT_EQ(vol_bij_pending(vol.c_str(), &p, &err), 0u) << err;
        EXPECT_TRUE(p.pending);
        EXPECT_EQ(p.journal, jrn);
        std::string msg;
        restart(nullptr, &msg);
        EXPECT_NE(msg.find("did not end cleanly (" + std::string(c.says) + ")"), std::string::npos) << msg;
        EXPECT_NE(msg.find("rolled back"), std::string::npos) << msg;
        EXPECT_TRUE(bij_on(0));
        EXPECT_FALSE(last_note.empty());
        expect_rolled_back();
        ASSERT_EQ(vol_bij_pending(vol.c_str(), &p, &err), 0u) << err;
        EXPECT_FALSE(p.pending);
        // Closed cleanly: the next start follows the configuration.
        restart(nullptr, &msg);
        EXPECT_EQ(msg, "");
        EXPECT_FALSE(bij_on(0));
        db_close_all();
    }
}

// Damage in the journal's last batch sends recovery back to an older
// checkpoint: the start says how many units it skipped, which, and the
// time of the state it restores.
TEST_F(Bij, ARollbackToAnOlderCheckpointIsSaid) {
    fresh_journaled(nullptr, 16, true);
    db_close_all();
    db_set_file_system(nullptr);
    bij_owner mine;
    bool bound = false;
    std::string err;
    ASSERT_EQ(vol_bij_owner(vol.c_str(), &mine, &bound, &err), 0u) << err;
    constexpr uint16_t N = 16;
    const uint64_t when = 1767225600;  // the state that unit 7's rollback restores
    std::vector<std::vector<uint8_t>> units;
    for (uint16_t u = 0; u < N; ++u) {
        unit_spec s;
        s.wrap = u <= 10 ? 5 : 4;
        s.cur = s.old = 3;
        s.oldstart = u;
        s.owner = &mine;
        s.dur_wrap = s.wrap;
        s.dur_unit = uint16_t(u >= 6 && u <= 10 ? 5 : u - 1);
        if (u == 0) s.dur_wrap = 4, s.dur_unit = N - 1;
        if (u == 7) s.cur = 8, s.old = 7, s.oldstart = 2, s.flags = BIJF_OPEN, s.time = when;
        if (u == 10) s.cur = 9, s.old = 8, s.oldstart = 8, s.flags = BIJF_OPEN, s.time = when + 5;
        units.push_back(unit_bytes(u, N, s));
    }
    write_ring(jrn, units);
    patch_file(jrn, 8 * BIJ_UNIT + 2000, 0x10);  // torn: a write the power loss took
    std::string msg;
    restart(nullptr, &msg);
    EXPECT_TRUE(bij_on(0)) << msg;
    tm parts{};
    char text[40] = "";
    ASSERT_TRUE(host_local_time(time_t(when), &parts));
    ASSERT_NE(std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &parts), 0u);
    EXPECT_NE(msg.find("3 units skipped, units 8 to 10"), std::string::npos) << msg;
    EXPECT_NE(msg.find("rolled back to an older checkpoint, its state of " + std::string(text)),
              std::string::npos)
        << msg;
}

// A KILL on a full volume with the journal on frees blocks that the next
// SETs can use at once, though the sequence of the KILL has not ended: each
// such block's image goes into the journal before it is reused.  A crash
// once those blocks are written rolls back (past the KILL) to a sound
// volume: the images put back what the blocks held.
TEST_F(Bij, BlocksAKillFreesOnAFullVolumeAreUsedAtOnce) {
    for (uint32_t seed : {3u, 9u}) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        CrashFileSystem crash(host_file_system(), seed);
        fresh_journaled(&crash, 256);
        int filled = 0;
        try {
            // Ascending keys: the first blocks are not changed again, so
            // only the image taken at their reuse holds what they held.
            for (;; ++filled) set("f" + std::to_string(100000 + filled), value_of(filled));
        } catch (const MError&) {}
        ASSERT_GT(filled, 1000);
        kill_all();
        for (int i = 0; i < 5; ++i) EXPECT_NO_THROW(set(key_of(i), value_of(i)));
        // Every block written (the journal's units first) and the volume
        // synced, while the journal still goes back past the KILL.
        EXPECT_EQ(buf_flush(0), 0);
        BP req{};
        am_flush(vg_tab[0], &req, true);
        crash.crash();
        EXPECT_NO_THROW(db_close_all());
        db_set_file_system(nullptr);
        restart(nullptr);
        volume_check after = reopen_and_check();
        EXPECT_EQ(after.findings, std::vector<std::string>{});
        EXPECT_EQ(values_of(after), prefix(int(after.nodes.size()))) << "the state of a checkpoint";
        if (HasFailure()) break;
    }
}

// A journal file cut short is said to be so, and by how much.
TEST_F(Bij, AJournalFileCutShortIsSaidToBeShort) {
    fresh_journaled(nullptr, 16);
    load(0, 50);
    db_close_all();
    struct Case {
        uint64_t size;
        const char* says;
    } cases[] = {
        {5 * BIJ_UNIT + 100,
         "the file is cut short: 41060 bytes, where its ring of 16 units takes 131072 (90012 bytes missing)"},
        {3000, "the file is cut short: 3000 bytes, where one unit takes 8192 (5192 bytes missing)"},
    };
    const std::vector<uint8_t> whole = file_bytes(jrn);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.says);
        std::filesystem::resize_file(jrn, c.size);
        std::string msg;
        restart(nullptr, &msg);
        EXPECT_NE(msg.find(c.says), std::string::npos) << msg;
        EXPECT_FALSE(bij_on(0));
        db_close_all();
        overwrite(jrn, whole);
    }
}

namespace {

// A volume larger than the pool: a global of thousands of blocks.
class BijLarge : public Bij {
protected:
    uint32_t blocks() override { return 16384; }
};

}  // namespace

// Sealed units whose buffers fill are written at once and the journal file
// is synced only when a block needs one of their images safe: single-node
// KILLs in scattered order over a global larger than the pool sync the
// journal a few times where they write hundreds of units (one sync per 64
// units at the least, before).  A crash at any moment of such a run still
// rolls the volume back to a checkpoint: no block reached the volume before
// the sync that covers its image, and the disk keeps a random part of
// everything written since the last sync.
TEST_F(BijLarge, UnitsWrittenBetweenSyncsStillGoBeforeTheirBlocks) {
    constexpr int kNodes = 12007;   // a prime: i * 1777 % kNodes visits each node once
    auto key = [](int i) { return "n" + std::to_string(i); };
    auto value = [](int i) { return std::to_string(i) + ":" + std::string(size_t(60 + i * 37 % 200), 'v'); };
    auto left_after = [&](int kills) {
        std::multiset<std::string> v;
        std::vector<bool> gone(kNodes, false);
        for (int i = 1; i <= kills; ++i) gone[size_t(i * 1777 % kNodes)] = true;
        for (int i = 0; i < kNodes; ++i)
            if (!gone[size_t(i)]) v.insert(value(i));
        return v;
    };
    int rolled_back_to_a_kill = 0;
    for (uint32_t seed = 1; seed <= 6; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        CrashFileSystem crash(host_file_system(), seed);
        FaultFileSystem counted(crash);
        pool_buffers = 1024;
        fresh_journaled(&counted, 512);
        for (int i = 0; i < kNodes; ++i) set(key(i), value(i));
        db_close_all();   // the journal closes cleanly: all of it is on disk
        restart(&counted);
        bij_ctl* c = bij_of(0);
        ASSERT_TRUE(c && bij_on(0));
        const uint64_t syncs = counted.calls(file_call::sync);
        const uint32_t units = c->st_written;
        const uint64_t blocks_before = blk_writes_total;
        const int cut = 6000 + int(seed * 997 % 5000);
        for (int i = 1; i <= cut; ++i) kill(key(i * 1777 % kNodes));
        const uint32_t units_written = c->st_written - units;
        const uint64_t synced = counted.calls(file_call::sync) - syncs;
        EXPECT_GT(units_written, 4 * uint32_t(BIJ_SEALED));
        EXPECT_LT(synced * BIJ_SEALED, units_written) << synced << " syncs for " << units_written << " units";
        EXPECT_GT(blk_writes_total - blocks_before, uint64_t(units_written)) << "blocks reached the volume meanwhile";
        crash.crash();
        EXPECT_NO_THROW(db_close_all());
        db_set_file_system(nullptr);
        pool_buffers = 16;
        restart(nullptr);
        ASSERT_TRUE(bij_on(0));
        volume_check after = reopen_and_check();
        EXPECT_EQ(after.findings, std::vector<std::string>{});
        std::multiset<std::string> got = values_of(after);
        const int kills = kNodes - int(got.size());
        EXPECT_GE(kills, 0);
        EXPECT_LE(kills, cut);
        EXPECT_TRUE(got == left_after(kills)) << "not the state of one checkpoint (" << kills << " kills)";
        if (kills > 0) ++rolled_back_to_a_kill;
        if (::testing::Test::HasFailure()) break;
    }
    EXPECT_GT(rolled_back_to_a_kill, 0) << "no crash kept a checkpoint inside the KILLs";
}
