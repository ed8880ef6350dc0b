// Global replication: a SET or KILL of a global whose translation entry
// names a replication set reaches every member UCI, the last member first,
// each with its own directory and protection.
#include <gtest/gtest.h>

#include <functional>

#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "base/errors.h"
#include "base/stringstack.h"
#include "database/block.h"
#include "database/cache.h"
#include "database/check.h"
#include "database/gget.h"
#include "database/gkill.h"
#include "database/grepl.h"
#include "database/gref.h"
#include "database/gset.h"
#include "database/mapblock.h"
#include "database/repltab.h"
#include "database/search.h"
#include "database/volume.h"
#include "volume_fixture.h"

using namespace zvk;
using zvk::testing::MountedJobFixture;

namespace {

class Replication : public MountedJobFixture<256 * 1024> {
protected:
    const char* volume_name() const override { return "repl.zvk"; }
    uint32_t blocks() override { return 2048; }

    // Translation list at unit 1: ^R (and every name in `names`) belongs to
    // replication set 1.
    alignas(4) uint8_t trans_[64] = {};
    alignas(4) uint8_t repl_[kReplRecord] = {};

    void SetUp() override {
        MountedJobFixture::SetUp();
        if (HasFatalFailure()) return;
        // UCIs 2-5 of group 0, each with a global directory of its own.
        vg_rec* vg = vg_tab[0];
        const char* names[] = {"USR", "AAA", "BBB", "CCC"};
        for (int k = 1; k <= 4; ++k) {
            vg->ucis[k] = vg->ucis[0];
            vg->ucis[k].name = name_pack(names[k - 1]);
            vg->ucis[k].trans = 0;
            BP* dir = blk_alloc(BT_GDIR, 0, 1);
            dir->bfr[kTrFlags] = kBottom;
            blk_set_used(dir->bfr, 2 + kDirEntry);   // the empty-key first node
            dir->flags |= BF_CHANGED;
            vg->ucis[k].gdir_root = uint32_t(dir->blk);
            buf_release(dir);
        }
        uint8_t* e = trans_ + 4;
        e[8] = 0x80 | 0x02;   // last entry, replication
        e[9] = 1;
        e[14] = 1;
        e[15] = 'R';
        gtrans_table = trans_;
        vg->ucis[0].trans = 1;
        repl_table = repl_;
        repl_sets = 1;
    }
    void TearDown() override {
        gtrans_table = nullptr;
        repl_table = nullptr;
        repl_sets = 0;
        MountedJobFixture::TearDown();
    }

    void members(std::vector<uint16_t> ucis, uint16_t sys = 0) {
        store_u16le(repl_ + 4, uint16_t(ucis.size()));
        for (size_t i = 0; i < ucis.size(); ++i) {
            store_u16le(repl_ + 8 + 4 * i, sys);
            store_u16le(repl_ + 10 + 4 * i, ucis[i]);
        }
    }
    void ref(const char* name, int sub, int op, uint16_t uci = 0) {
        stap = stap_level_base;
        mval v;
        v.set_int(sub);
        gref_build_name(name, std::strlen(name), &v, 1, op, uci);
    }
    // SET as the engine makes it: the write, then the replication when the
    // reference names a set.
    void set(const char* name, int sub, const std::string& value) {
        ref(name, sub, GOP_SET);
        mval m;
        m.set_str(const_cast<char*>(value.data()), uint16_t(value.size()), 0);
        if (gbl_set(&m)) gbl_replicate(GOP_SET, &m);
    }
    void kill(const char* name, int sub) {
        ref(name, sub, GOP_KILL);
        if (gbl_kill()) gbl_replicate(GOP_KILL, nullptr);
    }
    std::optional<std::string> get(const char* name, int sub, uint16_t uci) {
        ref(name, sub, GOP_FETCH, uci);
        mval m;
        gbl_get(&m);
        if (m.type == MV_NONE) return std::nullopt;
        return std::string(m.str, m.len);
    }
};

}  // namespace

TEST_F(Replication, SetAndKillReachEveryMember) {
    members({3, 4, 5});
    set("R", 1, "one");
    set("R", 2, "two");
    set("Q", 1, "not replicated");
    for (uint16_t uci : {1, 3, 4, 5}) {
        SCOPED_TRACE(uci);
        EXPECT_EQ(get("R", 1, uci), "one");
        EXPECT_EQ(get("R", 2, uci), "two");
    }
    EXPECT_EQ(get("R", 1, 2), std::nullopt);   // not a member
    EXPECT_EQ(get("Q", 1, 3), std::nullopt);
    kill("R", 1);
    for (uint16_t uci : {1, 3, 4, 5}) {
        SCOPED_TRACE(uci);
        EXPECT_EQ(get("R", 1, uci), std::nullopt);
        EXPECT_EQ(get("R", 2, uci), "two");
    }
    // The descriptor is put back: the naked reference still names ^R.
    ref("R", 2, GOP_FETCH);
    EXPECT_EQ(cur_job->curnaked->ucinum, 1);
    EXPECT_EQ(cur_job->curnaked->replset, 1);
    volume_check w = check_volume();
    EXPECT_TRUE(w.sound()) << (w.findings.empty() ? "" : w.findings.front());
}

// Members are written last first: a member whose protection refuses the
// job stops the SET after the members listed after it have the value.
TEST_F(Replication, ProtectionStopsAfterTheLaterMembers) {
    members({3, 4, 5});
    // ^R in UCI 4 exists with no access for the manager's UCI.
    ref("R", 9, GOP_SET, 4);
    mval v;
    v.set_int(9);
    gbl_set(&v);
    ref("R", 9, GOP_FETCH, 4);
    BP* dir = buf_get(int32_t(vg_tab[0]->ucis[3].gdir_root), BT_GDIR, 2);
    int pos = blk_find_entry(dir->bfr, reinterpret_cast<const uint8_t*>("R\0"), 2);
    ASSERT_EQ(blk_found, kFoundExact);
    dir->bfr[pos + kDirProt] = 0x03;
    dir->flags |= BF_CHANGED;
    buf_release(dir);
    gref_unresolveall();
    try {
        set("R", 1, "x");
        ADD_FAILURE() << "no <PROT>";
    } catch (const MError& e) {
        EXPECT_EQ(e.cls, 4);
        EXPECT_EQ(e.code, 14);
    }
    blk_relheld();
    // The descriptor names the reference again and looks its global up
    // afresh.
    EXPECT_EQ(cur_job->curnaked->ucinum, 1);
    EXPECT_EQ(cur_job->curnaked->gnakdir, 0);
    EXPECT_EQ(cur_job->curnaked->ptrblk, 0);
    EXPECT_EQ(get("R", 1, 1), "x");
    EXPECT_EQ(get("R", 1, 5), "x");
    EXPECT_EQ(get("R", 1, 3), std::nullopt);
}

TEST_F(Replication, OtherSystemsAndEmptySets) {
    members({});
    set("R", 1, "alone");
    EXPECT_EQ(get("R", 1, 1), "alone");
    members({3}, 7);
    try {
        set("R", 2, "far");
        ADD_FAILURE() << "a member on another system was written";
    } catch (const MError&) {
    }
    blk_relheld();
    EXPECT_EQ(get("R", 2, 1), "far");
    EXPECT_EQ(get("R", 2, 3), std::nullopt);
}

// ---- the configuration block's area -----------------------------------------------------

namespace {

using Area = std::vector<uint8_t>;

void put16(Area& a, size_t at, uint16_t v) {
    if (a.size() < at + 2) a.resize(at + 2);
    a[at] = uint8_t(v);
    a[at + 1] = uint8_t(v >> 8);
}

// An area with one set (UCIs 3 and 4 of group 0) named by UCI 1's list for
// other names: one entry for ^R, replication set 1.
Area good_area() {
    Area a(8, 0);
    a[2] = 1;   // one set
    a[3] = 1;   // one UCI with lists
    a.push_back(2);
    a.push_back(0);
    for (uint16_t u : {3, 4}) {
        a.push_back(0), a.push_back(0);
        a.push_back(uint8_t(u)), a.push_back(0);
    }
    // UCI 1: no "%" list, the other list at unit 1.
    for (uint16_t v : {1, 0, 1}) a.push_back(uint8_t(v)), a.push_back(uint8_t(v >> 8));
    while (a.size() % 4) a.push_back(0);
    size_t table = a.size();
    a.resize(table + 4 + 16, 0);     // unit 0 unused, one entry of 16 bytes
    uint8_t* e = a.data() + table + 4;
    e[8] = 0x80 | 0x02;
    e[9] = 1;
    e[14] = 1;
    e[15] = 'R';
    put16(a, 0, uint16_t(a.size() - 8));
    put16(a, 4, uint16_t((a.size() - table) / 4));
    return a;
}

}  // namespace

TEST_F(Replication, TheConfigurationAreaIsCheckedWholeBeforeItIsUsed) {
    gtrans_table = nullptr;
    repl_table = nullptr;
    repl_sets = 0;
    vg_tab[0]->ucis[0].trans = 0;
    const Area good = good_area();
    const size_t table = good.size() - 20, entry = table + 4;
    struct Case {
        const char* what;
        std::function<void(Area&)> damage;
        int fault;
    } cases[] = {
        {"content past the area", [](Area& a) { put16(a, 0, 700); }, CT_SIZE},
        {"counts that do not add up", [](Area& a) { put16(a, 4, 9); }, CT_SIZE},
        {"a set without members", [](Area& a) { a[8] = 0; }, CT_SET},
        {"a set of 15 members", [](Area& a) { a[8] = 15; }, CT_SET},
        {"a member that is no UCI", [](Area& a) { a[12] = 0; }, CT_MEMBER},
        {"lists for a UCI not in use", [](Area& a) { a[18] = 9; }, CT_UCI},
        {"a list start past the table", [](Area& a) { a[22] = 9; }, CT_START},
        {"a list without its last entry", [entry](Area& a) { a[entry + 8] = 0x02; }, CT_ENTRY},
        {"a name past the table", [entry](Area& a) { a[entry + 14] = 200; }, CT_ENTRY},
        {"set number 0", [entry](Area& a) { a[entry + 9] = 0; }, CT_SETNUM},
        {"set number past the sets", [entry](Area& a) { a[entry + 9] = 2; }, CT_SETNUM},
        {"a subscript-range list past the table",
         [entry](Area& a) {
             a[entry + 8] = 0x80 | 0x10;
             a[entry] = 200;
         },
         CT_RANGE},
    };
    for (const Case& c : cases) {
        Area a = good;
        c.damage(a);
        EXPECT_EQ(cfg_tables_install(a.data(), a.size()), c.fault) << c.what;
        EXPECT_EQ(gtrans_table, nullptr) << c.what << ": nothing installed";
        EXPECT_EQ(vg_tab[0]->ucis[0].trans, 0) << c.what;
    }
    (void)table;
    ASSERT_EQ(cfg_tables_install(good.data(), good.size()), CT_OK);
    EXPECT_EQ(vg_tab[0]->ucis[0].trans, 1);
    EXPECT_EQ(repl_sets, 1);
    set("R", 1, "from the area");
    for (uint16_t uci : {1, 3, 4}) EXPECT_EQ(get("R", 1, uci), "from the area") << uci;
    EXPECT_EQ(get("R", 1, 5), std::nullopt);
    // An empty area takes every list away.
    Area none(8, 0);
    ASSERT_EQ(cfg_tables_install(none.data(), none.size()), CT_OK);
    EXPECT_EQ(vg_tab[0]->ucis[0].trans, 0);
    set("R", 2, "alone");
    EXPECT_EQ(get("R", 2, 3), std::nullopt);
}

