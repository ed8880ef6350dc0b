// Level frames and indirection beyond what a transcript shows: the string
// stack limits of actual lists and parameter tables, the code cached
// behind an XECUTEd variable, the compile caches, calls from other code
// (xe_domumps) through a routine-storage double, catching frames, slot
// clean-up, and the job's state after runaway recursion.
#include <gtest/gtest.h>

#include <cstring>
#include <dlfcn.h>
#include <map>
#include <string>
#include <vector>

#include "engine/commands/commands.h"
#include "engine/levels/levels.h"
#include "engine/routines/routine.h"
#include "engine/functions/functions.h"
#include "engine/compiler/pcode.h"
#include "rtn_store_double.h"
#include "job_fixture.h"

using namespace zvk;
using namespace zvk::pcode;

namespace {

class LevelsTest : public test::RoutineJobFixture {
protected:
    void SetUp() override {
        RoutineJobFixture::SetUp();
        levels_init();
    }
    void TearDown() override {
        RoutineJobFixture::TearDown();
        job_.cstack_limit = nullptr;
    }

    // Runs a direct-mode line as the prompt does, with the outcomes that
    // levels pass out (TrapResume) handled as the direct-mode loop does.
    std::string run(const std::string& line) {
        Capture cap;
        char* text = area_ + 16;
        std::memcpy(text, line.data(), line.size());
        stap = stap_level_base = text + ((line.size() + 8) & ~size_t(7));
        lvframe* trap = nullptr;
        auto guarded = [&](auto&& fn) {
            try {
                fn();
            } catch (const MError& e) {
                err_outcome o = err_process(e);
                if (o.status == RS_TRAP) trap = o.frame;
            } catch (const TrapResume& t) {
                if (t.to.status == RS_TRAP) trap = t.to.frame;
            }
        };
        guarded([&] { run_line(text, line.size()); });
        while (trap) {
            lvframe* f = trap;
            trap = nullptr;
            guarded([&] {
                if (trap_enter(f) == 0) trap_run(f);
            });
        }
        job_.errstate &= uint16_t(~ES_IN_ERROR);
        return cap.text();
    }
    // The value record of an unsubscripted local.
    DV* local(const char* name) {
        NAMESTE* e = lvn_find_name(&job_, lvname_pack(name, std::strlen(name)));
        return e ? e->dv : nullptr;
    }
    template <typename F>
    std::pair<int, int> error_of(F&& fn) {
        try {
            fn();
        } catch (const MError& e) {
            return {e.cls, e.code};
        }
        return {0, 0};
    }

};

// ---- string stack limits -------------------------------------------------------------------

// The head and the values of an actual list are pushed with the limit
// test: a list that would pass the limit raises <STKOV> and writes
// nothing beyond it.
TEST_F(LevelsTest, ActualListPastTheStringStackLimitRaisesStkov) {
    std::vector<uint16_t> code;
    const unsigned count = 40;   // 8 + 40 values: well over the room left
    code.push_back(uint16_t(count));
    for (unsigned i = 0; i < count; ++i) code.push_back(W_EMPTY_PARAM);
    code.push_back(0);
    char* limit = stap_limit;
    std::memset(limit, 0x5A, 256);
    stap = stap_level_base = limit - 64;
    lvframe f;
    frame_clear(&f);
    f.savedbase = stap_level_base;
    pcodep = code.data();
    EXPECT_EQ(error_of([&] { actuals_eval(&f); }), std::make_pair(6, 5));
    for (int i = 0; i < 256; ++i) ASSERT_EQ(uint8_t(limit[i]), 0x5A) << i;

    // With room the list is laid out: count, unused bytes, empty values.
    stap = stap_level_base = area_ + 1024;
    f.savedbase = stap_level_base;
    pcodep = code.data();
    actuals_eval(&f);
    auto* t = static_cast<parmtab*>(f.actuals);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->count, count);
    EXPECT_EQ(t->args()[0].type, MV_NONE);
    EXPECT_EQ(stap_level_base, reinterpret_cast<char*>(t) + parmtab_bytes(count));
    EXPECT_EQ(pcodep, code.data() + 1 + count);
}

TEST_F(LevelsTest, ParameterTablesAreTestedAgainstTheLimit) {
    stap = area_ + 1001;
    parmtab* t = setup_parmtab(0);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(t) % 8, 0u);
    EXPECT_EQ(stap, reinterpret_cast<char*>(t) + 8);
    EXPECT_EQ(t->count, 0);
    stap = stap_limit - 32;
    EXPECT_EQ(error_of([] { setup_parmtab(4); }), std::make_pair(6, 5));
    EXPECT_EQ(stap, stap_limit - 32);
}

// ---- XECUTE and the code behind a variable ----------------------------------------------------

TEST_F(LevelsTest, XecutedVariableCompilesTwiceThenRunsItsCachedCode) {
    run("S X=\"S Y=$G(Y)+1\"");
    DV* x = local("X");
    ASSERT_NE(x, nullptr);
    EXPECT_EQ(x->dvflag & (CMPWANT | CMPVALID), 0);
    run("X X");
    EXPECT_EQ(x->dvflag & (CMPWANT | CMPVALID), CMPWANT);   // seen once: compiled, not kept
    run("X X");
    x = local("X");
    EXPECT_EQ(x->dvflag & CMPVALID, CMPVALID);               // second time: kept behind the text
    char copy[512];
    stap = area_ + 2048;
    char* end = dv_getcode(x, 1, copy);
    ASSERT_NE(end, nullptr);
    EXPECT_GT(end - copy, 50);   // the 50-byte local-name table, then code
    EXPECT_EQ(dv_getcode(x, 2, copy), nullptr);   // another tag
    EXPECT_EQ(run("X X W Y"), "3");                          // third time: the cached code
    EXPECT_EQ(run("W X"), "S Y=$G(Y)+1");                    // the value's text is intact
    // A new value, even the same text, drops the code.
    run("S X=X");
    EXPECT_EQ(local("X")->dvflag & (CMPWANT | CMPVALID), 0);
    EXPECT_EQ(run("X X X X W Y"), "5");
    // A variable that the postconditional gives a new value (XECUTEd once
    // there) keeps no code of the old text.
    insert({"CH() S X=\"S Y=100\" X X Q 1"});
    EXPECT_EQ(run("S X=\"S Y=7\" X X X X:$$CH W Y"), "7");
    EXPECT_EQ(local("X")->dvflag & CMPVALID, 0);
    EXPECT_EQ(run("X X W Y"), "100");
}

TEST_F(LevelsTest, XecuteLevelIsCountedAndLeftAfterErrors) {
    EXPECT_EQ(run("X \"X \"\"W $ST\"\"\" W $ST"), "20");
    run("X \"X \"\"W 1/0\"\"\"");
    EXPECT_EQ(job_.dstack, 0);
    EXPECT_EQ(xecute_depth, 0);
    EXPECT_EQ(job_.curframe, &bottom_);
    EXPECT_EQ(run("W 5"), "5");
}

// ---- compile caches ---------------------------------------------------------------------------

TEST_F(LevelsTest, CacheHashUsesTheLast32Characters) {
    uint32_t sum, check;
    icache_hash("ABCDEF", 6, &sum, &check);
    // One group of five, then "F" alone.
    EXPECT_EQ(sum, 2u * 65 + 8u * 66 + 32u * 67 + 128u * 68 + 2048u * 69 + 70);
    EXPECT_EQ(check, 2u * (128u * 65 + 8192u * 66 + 8u * 67 + 2048u * 68 + 32u * 69) + 70);
    std::string tail(32, 'q');
    tail[3] = 'Z';
    uint32_t s1, c1, s2, c2;
    icache_hash(tail.data(), tail.size(), &s1, &c1);
    std::string longer = "prefix" + tail;
    icache_hash(longer.data(), longer.size(), &s2, &c2);
    EXPECT_EQ(s1, s2);
    EXPECT_EQ(c1, c2);
}

TEST_F(LevelsTest, CacheAtItsMaximumEvictsOneEntryPerInsert) {
    icache* c = icache_create(2, 3);
    ASSERT_NE(c, nullptr);
    const char code[4] = {1, 2, 3, 4};
    const char* texts[] = {"W 1", "W 2", "W 3", "W 4", "W 5"};
    for (int i = 0; i < 2; ++i) icache_add(c, texts[i], 3, 7, code, code + 4);
    EXPECT_EQ(c->count, 2u);
    EXPECT_EQ(c->evictions, 0u);
    icache_entry* e = icache_find(c, "W 1", 3, 7);
    ASSERT_NE(e, nullptr);
    char out[8] = {};
    EXPECT_EQ(icache_copy(e, out), out + 4);
    EXPECT_EQ(std::memcmp(out, code, 4), 0);
    EXPECT_EQ(e->uses, 1u);
    EXPECT_EQ(icache_find(c, "W 1", 3, 8), nullptr);   // another key
    EXPECT_EQ(icache_find(c, "W 9", 3, 7), nullptr);
    for (int i = 2; i < 5; ++i) {
        icache_add(c, texts[i], 3, 7, code, code + 4);
        EXPECT_EQ(c->count, 2u);
        EXPECT_EQ(c->evictions, unsigned(i - 1));
        EXPECT_NE(icache_find(c, texts[i], 3, 7), nullptr);   // the new entry stays
    }
    EXPECT_EQ(c->evicted_uses, 1u);   // "W 1" was used once before it went
    icache_free(c);
}

// ---- levels ------------------------------------------------------------------------------------

TEST_F(LevelsTest, RunawayRecursionEndsInStkovAndLeavesTheJobAtTheBottom) {
    char here;
    job_.cstack_limit = reinterpret_cast<char*>(reinterpret_cast<uintptr_t>(&here) - 160 * 1024);
    insert({"R D R", "F(N) Q $$F(N+1)"});
    std::string out = run("D R");
    EXPECT_NE(out.find("<STKOV>R:::6:6:"), std::string::npos) << out;
    EXPECT_EQ(job_.dstack, 0);
    EXPECT_EQ(job_.estack, 0);
    EXPECT_EQ(job_.curframe, &bottom_);
    out = run("W $$F(1)");
    EXPECT_NE(out.find("<STKOV>F:::6:6:"), std::string::npos) << out;
    EXPECT_EQ(job_.dstack, 0);
    EXPECT_EQ(run("W 7"), "7");
}

TEST_F(LevelsTest, CatchingFrameEndsItsLevelAndMarksIt) {
    insert({"E W 1/0 W \"no\" Q", "K ZTRAP 6:34", "OK W \"ok\" Q"});
    bottom_.xdflags = 2;
    auto call = [&](const char* label) {
        // label (in the buffer), then the postconditional word 0.
        std::vector<uint8_t> ref = {ER_LABEL, 0, uint8_t(std::strlen(label))};
        for (const char* p = label; *p; ++p) {
            ref[1] = uint8_t(ref[1] + uint8_t(*p));
            ref.push_back(uint8_t(*p));
        }
        if (ref.size() & 1) ref.push_back(0);
        ref.push_back(0);
        ref.push_back(0);
        lvframe f;
        frame_clear(&f);
        f.catchflags = FC_CATCH;
        pcodep = reinterpret_cast<const uint16_t*>(ref.data());
        Capture cap;
        do_level(&f, nullptr);
        cap.text();
        return f.catchflags;
    };
    EXPECT_EQ(call("E"), FC_CATCH | FC_CAUGHT);
    EXPECT_EQ(job_.curframe, &bottom_);
    EXPECT_EQ(job_.dstack, 0);
    ecode_add(nullptr, 0);
    EXPECT_EQ(call("K"), FC_CATCH);   // the unwinding of ESTOP: no mark
    ecode_add(nullptr, 0);
    EXPECT_EQ(call("OK"), FC_CATCH);
}

TEST_F(LevelsTest, StaleSlotsAreClearedInEveryLevelThatOwnsATable) {
    run("S A=1,B=2");
    NAMESTE* a = lvn_find_name(&job_, lvname_pack("A", 1));
    NAMESTE* b = lvn_find_name(&job_, lvname_pack("B", 1));
    ASSERT_TRUE(a && b);
    NAMESTE* own[2] = {a, b};
    NAMESTE* shared[2] = {a, b};
    lvframe x;
    frame_clear(&x);
    x.parent = &bottom_;
    x.rtnframe = &bottom_;
    x.state = FS_XECUTE;   // an XECUTE level: its table is its own
    x.locptr = reinterpret_cast<void**>(own);
    x.locnum = 2;
    lvframe d;
    frame_clear(&d);
    d.parent = &x;
    d.rtnframe = &bottom_;   // a DO level sharing its routine's table
    d.state = FS_EDIT;
    d.locptr = reinterpret_cast<void**>(shared);
    d.locnum = 2;
    job_.curframe = &d;
    a->dv->dvflag |= KILLED;
    slots_clear_stale(&job_);
    EXPECT_EQ(own[0], nullptr);
    EXPECT_EQ(own[1], b);
    EXPECT_EQ(shared[0], a);   // not a table of its own: left alone
    slots_clear(&job_, true);
    EXPECT_EQ(own[1], nullptr);
    job_.curframe = &bottom_;
    a->dv->dvflag &= uint16_t(~KILLED);
}

// ---- name indirection through its operation entry ------------------------------------------------

TEST_F(LevelsTest, NameIndirectionOperations) {
    run("S A=\"B(2)\",B(2)=5,N=\"@A\",P=\"2N\"");
    // The operand: the word of a name indirection, then a local operand.
    auto op = [&](int which, const char* var, ind_result* r) {
        std::vector<uint16_t> code = {name_ind_word(3), uint16_t((uint8_t(var[0]) << 8) | V_LOCAL_LETTER), 0};
        pcodep = code.data();
        StapMark mark;
        name_indirect(which, 3, r, nullptr);
        EXPECT_EQ(pcodep, code.data() + 2);
    };
    ind_result r{};
    op(NI_DATA, "A", &r);
    EXPECT_EQ(r.num, 1);
    op(NI_DATA, "N", &r);   // through two indirections
    EXPECT_EQ(r.num, 1);
    op(NI_FETCH, "A", &r);
    ASSERT_NE(r.dv, nullptr);
    EXPECT_EQ(r.dv->dvint, 5);
    op(NI_TARGET, "A", &r);
    EXPECT_EQ(r.kind, K_LOCAL);
    op(NI_GET, "A", &r);
    EXPECT_EQ(r.num, 1);
    op(NI_NAME, "A", &r);
    EXPECT_EQ(std::string(r.value.str, r.value.len), "B(2)");
    // Operation 16 takes the operand alone: a name, or (5,9).
    std::vector<uint16_t> name = {uint16_t((uint8_t('P') << 8) | V_LOCAL_LETTER), 0};
    pcodep = name.data();
    EXPECT_EQ(error_of([&] { name_indirect(NI_IS_NAME, 0, &r, nullptr); }), std::make_pair(5, 9));   // "2N"
    run("S P=\"LABEL123X\"");
    pcodep = name.data();
    name_indirect(NI_IS_NAME, 0, &r, nullptr);
    // The whole name: the entry reference refuses one longer than eight
    // characters rather than running a cut one.
    EXPECT_EQ(std::string(r.value.str, r.value.len), "LABEL123X");
    // An operation that nothing serves.
    EXPECT_EQ(error_of([&] { op(NI_LOCK, "A", &r); }), std::make_pair(2, 10));
}

// ---- calls from other code -------------------------------------------------------------------------

class DomumpsTest : public LevelsTest {
protected:
    void SetUp() override {
        LevelsTest::SetUp();
        test::chain_store = &store_;
        rtn_store = test::chain_store_ops();
        rtn_delete(true, nullptr, nullptr);
        insert({"LIB Q", "ADD(A,B) Q A+B", "BAD() Q 1/0", "TRP() S $ZT=\"TX\" Q 1/0",
                "TX S $EC=\"\" Q 9", "NOV(A) S ^X=1 Q", "SORTS(A,B) Q A<B",
                "ST(A) S X=$J(\"\",200) D ST2 Q $L(X)+A", "STE(A) S X=$J(\"\",200) D ST2 Q 1/0",
                "ST2 N Y S Y=$J(\"\",50) I 0", " Q", "HLT N $ET S $ET=\"S Z=1\",Y=1 D HL2 Q",
                "HL2 N Y S Y=2 H"});
        {
            StapMark mark;
            rtn_desc d{};
            rtn_compile(&d, true);
            store_.write("LIB", d.obj);
            store_.write("%zvkops", d.obj);
        }
        rtn_delete(true, nullptr, nullptr);
    }
    void TearDown() override {
        test::chain_store = nullptr;
        LevelsTest::TearDown();
    }
    // Calls label^LIB with integer parameters through xe_domumps.
    int call(const char* label, std::vector<int> args, mval* result, std::string* ecode) {
        Capture cap;
        stap = stap_level_base = area_ + 4096;
        parmtab* t = setup_parmtab(unsigned(args.size()));
        for (size_t i = 0; i < args.size(); ++i) t->args()[i].set_int(args[i]);
        mval ec;
        ec.set_none();
        int r = xe_domumps(result, label, std::strlen(label), "LIB", 3, t, &ec);
        if (ecode) *ecode = ec.type == MV_STR ? std::string(ec.str, ec.len) : "";
        cap.text();
        return r;
    }
    test::ChainStore store_;
};

TEST_F(DomumpsTest, CompletedCallsReturnOneWithTheirValue) {
    mval result;
    std::string ec;
    ASSERT_EQ(call("ADD", {2, 3}, &result, &ec), 1);
    ASSERT_EQ(result.type, MV_INT);
    EXPECT_EQ(result.u.i, 5);
    EXPECT_EQ(ec, "");
    EXPECT_EQ(job_.dstack, 0);
    EXPECT_EQ(job_.curframe, &bottom_);
    // A $ZTRAP inside the called routine handles its error there.
    ASSERT_EQ(call("TRP", {}, &result, &ec), 1);
    EXPECT_EQ(result.u.i, 9);
    // The routine itself, from its first line, with no value wanted.
    Capture cap;
    char* before = stap;
    EXPECT_EQ(x_domumps(nullptr, "", 0, "LIB", 3, nullptr), 0);
    EXPECT_EQ(stap, before);
}

TEST_F(DomumpsTest, ErrorsComeBackAsZeroWithTheEcodeText) {
    mval result;
    std::string ec;
    EXPECT_EQ(call("BAD", {}, &result, &ec), 0);
    EXPECT_EQ(result.type, MV_NONE);
    EXPECT_EQ(ec.substr(0, 4), ",M9,");
    EXPECT_NE(ec.find("Z<DIVER>BAD^LIB:::5:2:,"), std::string::npos) << ec;
    EXPECT_EQ(ec.back(), ',');
    EXPECT_EQ(job_.curframe, &bottom_);
    EXPECT_EQ(job_.dstack, 0);
    ecode_add(nullptr, 0);
    job_.errstate &= uint16_t(~ES_IN_ERROR);
    // More parameters than formals, and a label that is not there: both
    // raised at the caller's level.
    EXPECT_EQ(call("NOV", {1, 2}, &result, &ec), 0);
    EXPECT_NE(ec.find("<DPARM>"), std::string::npos) << ec;
    ecode_add(nullptr, 0);
    EXPECT_EQ(call("NOSUCH", {}, &result, &ec), 0);
    EXPECT_NE(ec.find("<LINER>"), std::string::npos) << ec;
    EXPECT_EQ(job_.err->flags & ER_REPORTED, ER_REPORTED);
    ecode_add(nullptr, 0);
    EXPECT_EQ(run("W 2"), "2");
}

TEST_F(DomumpsTest, AHaltComesBackToACallerOnBehalfOfAnother) {
    // Called for another party: the HALT ends the called levels without
    // their trap (which would set Z), their NEWs restored, and comes back
    // as the error 6,2 with $ECODE untouched; the job goes on.
    Capture cap;
    stap = stap_level_base = area_ + 4096;
    run("S Y=0");
    mval ec;
    ec.set_none();
    EXPECT_EQ(xe_domumps_naked_stays(nullptr, "HLT", 3, "LIB", 3, nullptr, &ec), 0);
    ASSERT_NE(job_.err, nullptr);
    EXPECT_EQ(std::make_pair(int(job_.err->cls), int(job_.err->code)), std::make_pair(6, 2));
    EXPECT_TRUE(ecode_empty());
    EXPECT_EQ(job_.curframe, &bottom_);
    EXPECT_EQ(job_.dstack, 0);
    EXPECT_EQ(job_.errstate & (ES_IN_ERROR | ES_CALL_FROM_OUTSIDE), 0);
    cap.text();
    EXPECT_EQ(run("W Y,$D(Z)"), "10");   // HL2's NEW of Y restored, the trap not run
}

TEST_F(DomumpsTest, TheCallersStateIsKeptAfterReturnsAndErrors) {
    // The called code clears $TEST, pushes strings, opens a level of its
    // own and then quits or fails; the caller's state is as it was.
    struct Case {
        const char* label;
        bool guarded;
        int want_rc;      // -1: an error leaves x_domumps
        int want_value;   // -1: no value
    } cases[] = {
        {"ST", true, 1, 207},  {"ST", false, 0, 207}, {"STE", true, 0, -1},
        {"STE", false, -1, -1}, {"NOSUCH", false, -1, -1},
    };
    for (const Case& c : cases) {
        Capture cap;
        stap = stap_level_base = area_ + 4096;
        stap_push(24);   // the caller's own strings
        char* before = stap;
        char* base = stap_level_base;
        job_.test = 1;
        const uint16_t* pc = pcodep;
        parmtab* t = setup_parmtab(1);
        t->args()[0].set_int(7);
        mval result;
        mval ec;
        ec.set_none();
        int rc = -1;
        try {
            rc = c.guarded ? xe_domumps(&result, c.label, std::strlen(c.label), "LIB", 3, t, &ec)
                           : x_domumps(&result, c.label, std::strlen(c.label), "LIB", 3, t);
        } catch (const MError&) {
        } catch (const TrapResume&) {
        }
        cap.text();
        EXPECT_EQ(rc, c.want_rc) << c.label;
        if (c.want_value >= 0) {
            ASSERT_EQ(result.type, MV_INT) << c.label;
            EXPECT_EQ(result.u.i, c.want_value);
        } else if (c.guarded) {
            EXPECT_EQ(result.type, MV_NONE) << c.label;
        }
        EXPECT_EQ(job_.test, 1) << c.label;
        EXPECT_EQ(stap_level_base, base) << c.label;
        EXPECT_EQ(pcodep, pc) << c.label;
        // Everything the call pushed is released; the table, pushed before
        // the call, stays above the caller's strings.
        EXPECT_EQ(reinterpret_cast<char*>(t), before) << c.label;
        // A failed xe_domumps leaves only the $ECODE text it was asked for.
        char* end = before + parmtab_bytes(1);
        if (c.guarded && rc == 0) {
            ASSERT_EQ(ec.type, MV_STR) << c.label;
            EXPECT_EQ(ec.str, end) << c.label;
            end += ec.len;
        }
        if (rc != -1) EXPECT_EQ(stap, end) << c.label;
        EXPECT_EQ(job_.curframe, &bottom_) << c.label;
        EXPECT_EQ(job_.dstack, 0) << c.label;
        EXPECT_EQ(job_.errstate & ES_CALL_FROM_OUTSIDE, 0) << c.label;
        ecode_add(nullptr, 0);
        job_.errstate &= uint16_t(~ES_IN_ERROR);
        EXPECT_EQ(run("W 2"), "2") << c.label;
    }
}

TEST_F(DomumpsTest, ALoadedModuleCallsBackThroughTheExportedNames) {
    void* module = dlopen(CALLIN_MODULE, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(module, nullptr) << dlerror();
    using call_fn = int (*)(int, const char*, const char*, const int*, unsigned, char*, size_t, char*, size_t);
    auto call = reinterpret_cast<call_fn>(dlsym(module, "module_call"));
    ASSERT_NE(call, nullptr) << dlerror();
    struct Case {
        const char* label;
        std::vector<int> args;
        int want_rc;
        std::string want_value;
        std::string ecode_part;   // "" when the call completes
    } cases[] = {
        {"ADD", {40, 2}, 1, "42", ""},
        {"ST", {1}, 1, "201", ""},
        {"TRP", {}, 1, "9", ""},
        {"BAD", {}, 0, "", ",M9,"},
        {"ADD", {1, 2, 3}, 0, "", "<DPARM>"},
    };
    for (const Case& c : cases) {
        Capture cap;
        stap = stap_level_base = area_ + 4096;
        char* before = stap;
        job_.test = 0;
        char value[64] = "junk";
        char ecode[256] = "junk";
        int rc = call(1, c.label, "LIB", c.args.data(), unsigned(c.args.size()), value, sizeof value, ecode,
                      sizeof ecode);
        cap.text();
        EXPECT_EQ(rc, c.want_rc) << c.label;
        EXPECT_EQ(std::string(value), c.want_value) << c.label;
        if (c.ecode_part.empty()) EXPECT_EQ(std::string(ecode), "") << c.label;
        else EXPECT_NE(std::string(ecode).find(c.ecode_part), std::string::npos) << c.label << ": " << ecode;
        EXPECT_EQ(stap, before) << c.label;
        EXPECT_EQ(job_.test, 0) << c.label;
        EXPECT_EQ(job_.curframe, &bottom_) << c.label;
        ecode_add(nullptr, 0);
        job_.errstate &= uint16_t(~ES_IN_ERROR);
    }
    // Unguarded, an error leaves the module through the job's error path.
    {
        Capture cap;
        stap = stap_level_base = area_ + 4096;
        char value[16];
        bool left = false;
        try {
            call(0, "BAD", "LIB", nullptr, 0, value, sizeof value, nullptr, 0);
        } catch (const MError&) {
            left = true;
        } catch (const TrapResume&) {
            left = true;
        }
        EXPECT_TRUE(left);
        EXPECT_EQ(job_.curframe, &bottom_);
        ecode_add(nullptr, 0);
        job_.errstate &= uint16_t(~ES_IN_ERROR);
    }
    dlclose(module);
}

TEST_F(DomumpsTest, SortsAfterCallsSortsWhenTheRoutineExists) {
    // This SORTS answers the opposite of the built-in collation.
    EXPECT_EQ(run("W 10]]2,2]]10"), "01");
    store_.dir.erase("%zvkops");
    EXPECT_EQ(run("W 10]]2,2]]10"), "10");   // the built-in collation agrees
    EXPECT_EQ(run("W \"b\"]]\"a\",\"a\"]]\"b\""), "10");
}

}  // namespace
