// The before-image journal: the unit layout and its checksum, finding the
// end of rings in every state (fresh, cleanly closed, crashed, damaged),
// recovery after a power failure that keeps a random part of the unsynced
// writes, a journal whose unit cannot be written, an update that fails
// half-way, and a damaged journal at start-up.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "base/errors.h"
#include "base/stringstack.h"
#include "database/bij.h"
#include "database/blockio.h"
#include "database/check.h"
#include "database/gref.h"
#include "database/gset.h"
#include "database/volcreate.h"
#include "platform/file.h"
#include "platform/host.h"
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
};

std::vector<uint8_t> unit_bytes(uint16_t u, uint16_t n, const unit_spec& s) {
    std::vector<uint8_t> b(BIJ_UNIT);
    bij_fresh_unit(b.data(), u, n);
    store_u32le(b.data() + bij_off::wrap, s.wrap);
    store_u32le(b.data() + bij_off::curseq, s.cur);
    store_u32le(b.data() + bij_off::oldseq, s.old);
    store_u16le(b.data() + bij_off::oldstart, s.oldstart);
    store_u16le(b.data() + bij_off::nimages, s.images);
    b[bij_off::flags] = s.flags;
    store_u32le(b.data() + bij_off::checksum, bij_checksum(b.data()));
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
    void fresh_journaled(FileSystem* fs, uint32_t units = 64) {
        db_close_all();
        db_set_file_system(nullptr);
        std::remove(vol.c_str());
        std::remove(jrn.c_str());
        make_volume(volume_name(), blocks());
        std::string err;
        ASSERT_EQ(bij_file_create(jrn.c_str(), units, &err), 0u) << err;
        ASSERT_EQ(vol_bij_record(vol.c_str(), jrn.c_str(), &err), 0u) << err;
        restart(fs);
    }

    // Start-up as zvkgui does it: open, pool, mount, the recorded journal.
    void restart(FileSystem* fs, std::string* msg_out = nullptr) {
        db_set_file_system(fs);
        std::memset(nakeds_, 0, sizeof nakeds_);
        start({"+ZVKDBXX=" + vol}, 16);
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
    } cases[] = {{0, false}, {16, false}, {79, false}, {80, true}, {7812, true}, {8151, true}, {8156, true}, {8191, true}};
    for (const Case& c : cases) {
        std::vector<uint8_t> v = u;
        v[c.offset] ^= 0x5A;
        EXPECT_EQ(bij_checksum(v.data()) != load_u32le(v.data() + bij_off::checksum), c.counts) << c.offset;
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
