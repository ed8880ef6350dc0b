// Global references from M code on a mounted volume: decoding compiled
// global operands into a gvp, and what direct-mode lines can only reach
// through engine settings: string-collation globals, protection levels of
// other UCIs, and the database's part of error processing.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "database/cache.h"
#include "database/gref.h"
#include "database/search.h"
#include "database/volcreate.h"
#include "database/volume.h"
#include "engine/commands/commands.h"
#include "engine/levels/levels.h"
#include "engine/vm/vm.h"
#include "engine/functions/functions.h"
#include "engine/compiler/pcode.h"
#include "engine/job/jobs.h"
#include "job_fixture.h"
#include "volume_fixture.h"
#include "platform/ui_alert.h"

using namespace zvk;
using namespace zvk::pcode;

namespace zvk {
extern const uint16_t* pcodep;
}

namespace {

void ignore_alert(const char*, const char*) {}

class GvnTest : public test::JobFixture {
protected:
    void SetUp() override {
        JobFixture::SetUp();
        saved_cmds_.save();
        saved_fn_ = fn_globals;
        saved_zfn_ = zfn_hook;
        saved_attr_ = gdef_attr;
        saved_prot_ = gdef_prot;
        saved_flags_ = sys_flags;
        // The structured variables decode as served by nobody, whatever an
        // earlier test installed.
        saved_ssvn_ = ssvn_hook;
        ssvn_hook = {};

        char tmpl[] = "/tmp/zvkgvnXXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
        std::string vol = dir_ + "/g.zvk";
        ui_set_alert_handler(&ignore_alert);
        sys_status = 0;
        sys_flags = 0;
        zvk::testing::make_and_mount(vol, 2048);

        std::memset(nakeds_, 0, sizeof nakeds_);
        std::memset(ssvn_, 0, sizeof ssvn_);
        job_.ucivol = 1;
        job_.nakeds = reinterpret_cast<naked_ind*>(nakeds_);
        job_.curnaked = job_.nakeds;
        job_.rtnnaked = reinterpret_cast<naked_ind*>(rtnnaked_);
        job_.updpath[0] = job_.updpath[1] = job_.updpath[2] = updpath_;
        job_.ssvn = ssvn_;
        gvn_init();
    }

    void TearDown() override {
        lvn_kill_all(&job_);
        saved_cmds_.restore();
        fn_globals = saved_fn_;
        zfn_hook = saved_zfn_;
        gdef_attr = saved_attr_;
        gdef_prot = saved_prot_;
        sys_flags = saved_flags_;
        ssvn_hook = saved_ssvn_;
        db_close_all();
        ui_set_alert_handler(nullptr);
        opt_reset();
        std::string cmd = "rm -rf '" + dir_ + "'";
        if (std::system(cmd.c_str()) != 0) ADD_FAILURE() << cmd;
        JobFixture::TearDown();
    }

    // Decodes hand-written code: the first word is the global operand's.
    gvp* decode(std::vector<uint16_t> words) {
        code_ = std::move(words);
        code_.push_back(0);
        pcodep = code_.data() + 1;
        stap = stap_level_base;
        return gvp_fetch(code_[0]);
    }

    static std::pair<int, int> error_of(const std::function<void()>& f) {
        try {
            f();
        } catch (const MError& e) {
            return {e.cls, e.code};
        }
        return {0, 0};
    }

    // A counted name as the compiler writes it: length byte, characters,
    // padded to an even length.
    static std::vector<uint16_t> counted(const char* name) {
        std::vector<uint8_t> b{uint8_t(std::strlen(name))};
        for (const char* p = name; *p; ++p) b.push_back(uint8_t(*p));
        if (b.size() % 2) b.push_back(0);
        std::vector<uint16_t> w;
        for (size_t i = 0; i < b.size(); i += 2) w.push_back(uint16_t(b[i] | b[i + 1] << 8));
        return w;
    }
    // A string literal of at most 15 characters.
    static std::vector<uint16_t> literal(const char* text) {
        size_t n = std::strlen(text);
        std::vector<uint16_t> w{short_str_word(unsigned(n), n ? uint8_t(text[0]) : 0)};
        for (size_t i = 1; i < n; i += 2)
            w.push_back(uint16_t(uint8_t(text[i]) | (i + 1 < n ? uint8_t(text[i + 1]) : 0) << 8));
        return w;
    }
    static std::vector<uint16_t> cat(std::initializer_list<std::vector<uint16_t>> parts) {
        std::vector<uint16_t> all;
        for (auto& p : parts) all.insert(all.end(), p.begin(), p.end());
        return all;
    }
    static uint16_t word(unsigned nsubs, uint8_t form) { return uint16_t(nsubs << 8 | form); }
    // The error name a line ends with, or what it wrote when it ends
    // without one.
    std::string error_name(const std::string& line) {
        std::string out = direct(line);
        size_t a = out.find('<'), b = out.find('>', a);
        return a == std::string::npos || b == std::string::npos ? out : out.substr(a, b - a + 1);
    }
    static std::string text(const mval& v) { return std::string(v.str, v.len); }

    std::string dir_;
    std::vector<uint16_t> code_;
    alignas(8) char nakeds_[1080];
    alignas(8) char rtnnaked_[360];
    alignas(8) char updpath_[600];
    alignas(8) uint8_t ssvn_[314];

private:
    test::SavedCommands saved_cmds_;
    fn_global_services saved_fn_{};
    zfn_hooks saved_zfn_{};
    uint8_t saved_attr_ = 0;
    uint8_t saved_prot_ = 0;
    ssvn_services saved_ssvn_{};
    uint32_t saved_flags_ = 0;
};

// ---- decoding ----------------------------------------------------------------------

TEST_F(GvnTest, DecodesEveryFormOfTheOperand) {
    // A name held in the code is used in place.
    gvp* g = decode(cat({{word(2, V_GLOBAL)}, counted("ABC"), literal("x"), literal("yz")}));
    EXPECT_EQ(g->type, VGCHARS);
    EXPECT_EQ(std::string(g->name, g->namelen), "ABC");
    EXPECT_EQ(g->name, reinterpret_cast<const char*>(code_.data() + 1) + 1);
    EXPECT_EQ(g->nsubs, 2);
    EXPECT_EQ(g->extended, 0);
    EXPECT_EQ(text(gvp_subs(g)[0]), "x");
    EXPECT_EQ(text(gvp_subs(g)[1]), "yz");
    EXPECT_EQ(pcodep, code_.data() + code_.size() - 1);

    // The copying form keeps the name outside the code, as a named global.
    g = decode(cat({{word(0, V_GLOBAL_COPY)}, counted("NAME")}));
    EXPECT_EQ(g->type, VGCHARS);
    EXPECT_EQ(std::string(g->name, g->namelen), "NAME");
    const char* code_begin = reinterpret_cast<const char*>(code_.data());
    EXPECT_TRUE(g->name < code_begin || g->name >= code_begin + code_.size() * 2);

    g = decode(cat({{word(1, V_GLOBAL_NAKED)}, literal("1")}));
    EXPECT_EQ(g->type, VGNAKED);
    EXPECT_EQ(g->nsubs, 1);

    // Routine-directory subscripts are cut to the 8 characters of a name.
    g = decode(cat({{word(1, V_GLOBAL_BLANK)}, literal("ABCDEFGHIJ")}));
    EXPECT_EQ(g->type, VGRTN);
    EXPECT_EQ(text(gvp_subs(g)[0]), "ABCDEFGH");

    g = decode(cat({{word(1, V_SSVN)}, counted("job"), literal("1")}));
    EXPECT_EQ(g->type, VGSSVN);
    EXPECT_EQ(g->code, 255);   // nothing serves these variables here
}

TEST_F(GvnTest, DecodesEnvironments) {
    const uint16_t mgr = name_pack("MGR"), sys = name_pack("SYS");
    struct Case {
        std::vector<uint16_t> env;
        int extended;
        uint16_t sys, uci;
    };
    const Case cases[] = {
        {literal("MGR"), 1, 0, mgr},
        {literal("mgr"), 1, 0, mgr},
        {literal("MGR,SYS"), 1, sys, mgr},
        {cat({literal("MGR"), {V_GLOBAL_ENV2}, literal("SYS")}), 1, sys, mgr},
        {cat({literal("MGR"), {V_GLOBAL_ENV2}, literal("")}), 1, 0, mgr},
        {literal(""), 0, 0, 1},   // no environment: the job's own UCI word
    };
    for (const Case& c : cases) {
        gvp* g = decode(cat({{word(1, V_GLOBAL_EXT)}, c.env, {word(0, V_GLOBAL)}, counted("X"), literal("1")}));
        EXPECT_EQ(g->extended, c.extended);
        EXPECT_EQ(g->sys, c.sys);
        EXPECT_EQ(g->uci, c.uci);
        EXPECT_EQ(g->nsubs, 1);   // the count is the extended word's
        EXPECT_EQ(std::string(g->name, g->namelen), "X");
        EXPECT_EQ(pcodep, code_.data() + code_.size() - 1);
    }
}

TEST_F(GvnTest, RefusesMalformedOperandsAndEnvironments) {
    const std::vector<uint16_t> proper = cat({{word(0, V_GLOBAL)}, counted("X")});
    struct Case {
        std::vector<uint16_t> code;
        std::pair<int, int> error;
    };
    const Case cases[] = {
        {{word(0, 0x84)}, {2, 5}},
        {{word(0, 0x87)}, {2, 5}},
        {{word(0, 0x8F)}, {2, 5}},
        // The environment must be followed by a global reference proper.
        {cat({{word(0, V_GLOBAL_EXT)}, literal("MGR"), literal("X")}), {2, 12}},
        {cat({{word(0, V_GLOBAL_EXT)}, literal("MGR"), {word(0, V_GLOBAL_EXT)}}), {2, 12}},
        {cat({{word(0, V_GLOBAL_EXT)}, literal("MGR"), {word(0, V_GLOBAL_BLANK)}}), {2, 5}},
        // UCI names: three characters of the names' alphabet.
        {cat({{word(0, V_GLOBAL_EXT)}, literal("M"), proper}), {4, 9}},
        {cat({{word(0, V_GLOBAL_EXT)}, literal("1GR"), proper}), {4, 9}},
        {cat({{word(0, V_GLOBAL_EXT)}, literal("@@@"), proper}), {4, 9}},
        {cat({{word(0, V_GLOBAL_EXT)}, literal("MGR,"), proper}), {4, 9}},
        {cat({{word(0, V_GLOBAL_EXT)}, literal("MGRSYS"), proper}), {4, 9}},
        // Volume names.
        {cat({{word(0, V_GLOBAL_EXT)}, literal("MGR,SY"), proper}), {4, 13}},
        {cat({{word(0, V_GLOBAL_EXT)}, literal("MGR,S1S"), proper}), {4, 13}},
        {cat({{word(0, V_GLOBAL_EXT)}, literal("MGR"), {V_GLOBAL_ENV2}, literal("SYSX"), proper}), {4, 13}},
        {cat({{word(0, V_GLOBAL_EXT)}, literal("MGR,SYS"), {V_GLOBAL_ENV2}, literal("SYS"), proper}), {4, 13}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(error_of([&] { decode(c.code); }), c.error) << "code word " << std::hex << c.code[0];
    }
}

TEST_F(GvnTest, CopiesSubscriptsThatLiveInAVariable) {
    direct("S V=\"abc\",N=12");
    gvp* g = decode({word(2, V_GLOBAL), counted("X")[0], uint16_t('V' << 8 | V_LOCAL_LETTER),
                     uint16_t('N' << 8 | V_LOCAL_LETTER)});
    mval* s = gvp_subs(g);
    ASSERT_EQ(text(s[0]), "abc");
    EXPECT_EQ(s[0].flags & MF_STORE_MASK, MF_STORE_STAP);
    EXPECT_EQ(s[1].flags & MF_CANON_MASK, MF_CANON_INT);   // its number form is kept
    // The copy does not follow the variable.
    const char* copy = s[0].str;
    direct("S V=\"xyz\"");
    EXPECT_EQ(std::string(copy, 3), "abc");
}

// ---- through M lines ------------------------------------------------------------------

TEST_F(GvnTest, StringCollationGlobalsOrderByText) {
    gdef_attr = DA_STRCOLL;
    EXPECT_EQ(direct("S ^S(10)=1,^S(9)=2,^S(-1)=3,^S(\"a\")=4,^S(1,2)=5"), "");
    gdef_attr = 0;   // the attribute now lives in the global's directory entry
    EXPECT_EQ(direct("S K=\"\" F  S K=$O(^S(K)) Q:K=\"\"  W K,\",\""), "-1,1,10,9,a,");
    EXPECT_EQ(direct("S K=\"\" F  S K=$O(^S(K),-1) Q:K=\"\"  W K,\",\""), "a,9,10,1,-1,");
    EXPECT_EQ(direct("W $Q(^S(10)),\"|\",^S(9),\"|\",$D(^S(1)),\"|\",$Q(^S(1),-1)"), "^S(9)|2|10|^S(-1)");
    EXPECT_EQ(direct("K ^S(1) W $D(^S(1)),$D(^S(1,2)),$D(^S)"), "0010");
    // A plain global beside it keeps numeric collation.
    EXPECT_EQ(direct("S ^N(10)=1,^N(9)=1 W $O(^N(\"\"))"), "9");
}

// While a profile table is installed every global reference made by M
// code counts once for its global, keyed by its UCI and volume group, and
// the references of a routine level wait in its frame for its next sample.
TEST_F(GvnTest, ProfilerCountsEachReferenceForItsGlobal) {
    std::vector<uint64_t> mem(prof_table_size(8) / 8 + 1);
    prof_table* saved = prof_cell;
    prof_table* t = prof_table_init(mem.data(), 8);
    prof_cell = t;
    bottom_.profindex = -1;
    std::string out = direct("S ^A(1)=1,^B=2,^A(2)=^A(1)+1 W $D(^A),$O(^A(\"\")) K ^B");
    prof_cell = saved;
    EXPECT_EQ(out, "101");
    std::vector<std::string> globals;
    for (unsigned i = 0; i < t->count; ++i) {
        const prof_entry* e = t->sorted()[i];
        if (e->kind != 1) continue;
        globals.push_back(std::string(e->name, e->namelen) + ":" + std::to_string(e->key1) + ":" +
                          std::to_string(e->key2) + "=" + std::to_string(e->count));
    }
    // ^A: two SETs, the value fetched, $DATA and $ORDER; ^B: SET and KILL.
    EXPECT_EQ(globals, (std::vector<std::string>{"A:1:0=5", "B:1:0=2"}));
    EXPECT_EQ(bottom_.profrefs, 7u);
}

TEST_F(GvnTest, ProtectionOfTheGlobalsOwnUciAndOfAnother) {
    // Own UCI at level 2: SET and read, but no KILL.
    gdef_prot = 0xC2;
    EXPECT_EQ(direct("S ^P(1)=1 W ^P(1)"), "1");
    gdef_prot = 0xC3;
    EXPECT_EQ(error_name("K ^P(1)"), "<PROT >");
    EXPECT_EQ(direct("W $D(^P(1))"), "1");

    // A second UCI of the same volume group, sharing the directory here.
    uci_entry& tst = vg_tab[0]->ucis[1];
    tst = vg_tab[0]->ucis[0];
    tst.name = name_pack("TST");
    EXPECT_EQ(direct("S ^Q(1)=\"q\""), "");
    // The manager's UCI has level 3 on the other UCI's globals...
    EXPECT_EQ(direct("W ^|\"TST\"|Q(1)"), "q");
    // ... but a job in the other UCI has level 0 on the manager's.  Moving
    // a job to another UCI forgets its resolved references.
    job_.ucivol = 2;
    gref_unresolveall();
    EXPECT_EQ(error_name("W ^|\"MGR\"|Q(1)"), "<PROT >");
    EXPECT_EQ(error_name("S ^|\"MGR\"|Q(2)=1"), "<PROT >");
    EXPECT_EQ(error_name("W $D(^|\"MGR\"|Q(2))"), "<PROT >");
    job_.ucivol = 1;
    gref_unresolveall();
    tst = uci_entry{};
}

TEST_F(GvnTest, MovingTheJobToAnotherUciChecksAccessAgain) {
    uci_entry& tst = vg_tab[0]->ucis[1];
    tst = vg_tab[0]->ucis[0];
    tst.name = name_pack("TST");
    job_.jobno = 1;
    EXPECT_EQ(direct("S ^R(1)=\"r\" W ^R(1)"), "r");
    // Words that name no UCI in use on a mounted group are refused and
    // leave the job where it was.
    for (int w : {0, 3, 31, 32, 33, 0x7FF, 0xFFFF}) {
        EXPECT_EQ(error_name("VIEW 2:$J:" + std::to_string(w)), "<NOUCI>") << w;
        EXPECT_EQ(job_.ucivol, 1) << w;
    }
    // The naked reference was resolved with the manager's access level;
    // once the job is in TST it must be checked again, not reused.
    EXPECT_EQ(direct("VIEW 2:$J:2"), "");
    EXPECT_EQ(job_.ucivol, 2);
    EXPECT_EQ(error_name("W ^(1)"), "<PROT >");
    EXPECT_EQ(error_name("S ^(2)=2"), "<PROT >");
    EXPECT_EQ(direct("VIEW 2:$J:1 W ^(1)"), "r");
    tst = uci_entry{};
}

TEST_F(GvnTest, ErrorProcessingReleasesHeldBlocksAndWritesBack) {
    EXPECT_EQ(direct("F I=1:1:10 S ^W(I)=I"), "");
    ASSERT_GT(bpool.dirty, 0u);
    // A block held in the update path when an error passes, as an update
    // leaves it when it fails half-way.
    BP* bp = buf_get(2, BT_GDIR, 1);
    int16_t holds = bp->use;
    upd_push(bp, -1);
    EXPECT_EQ(error_name("W 1/0"), "<DIVER>");
    EXPECT_EQ(upd_count(), 0);
    EXPECT_EQ(bp->use, holds - 1);
    EXPECT_EQ(bpool.dirty, 0u);   // fewer than the flush count were waiting

    // Deferred writes: released, but not written.
    sys_flags |= 0x10;
    EXPECT_EQ(error_name("S ^W(11)=11 W 1/0"), "<DIVER>");
    EXPECT_EQ(upd_count(), 0);
    EXPECT_GT(bpool.dirty, 0u);
    EXPECT_EQ(buf_check_invariants(), nullptr);

    // A nested error releases too.
    bp = buf_get(2, BT_GDIR, 1);
    holds = bp->use;
    upd_push(bp, -1);
    gvn_db_release(true);
    EXPECT_EQ(upd_count(), 0);
    EXPECT_EQ(bp->use, holds - 1);
}

TEST_F(GvnTest, TheValueFetchLeavesNoRecordOnTheStringStack) {
    EXPECT_EQ(direct("S ^V(1)=\"abc\",^V(2)=7"), "");
    code_ = cat({{word(1, V_GLOBAL)}, counted("V"), literal("1"), {0}});
    pcodep = code_.data();
    char* before = stap;
    mval v;
    opnd_str(&v);
    EXPECT_EQ(text(v), "abc");
    EXPECT_EQ(v.str, before);
    EXPECT_EQ(stap, before + 3);
    stap = before;
    code_ = cat({{word(1, V_GLOBAL)}, counted("V"), literal("2"), {0}});
    pcodep = code_.data();
    EXPECT_EQ(opnd_int(), 7);
    EXPECT_LE(stap - before, 1);   // at most the value's own text stays
}

}  // namespace
