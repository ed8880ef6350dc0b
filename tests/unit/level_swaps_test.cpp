// The swaps of NEW and formal parameters that a level keeps in its frame:
// a plain value moves into the frame and back, every block it held comes
// back to the partition, also when the tidy-up of the symbol table took
// the level's entry away or the frame is left without its restore.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/compiler/pcode.h"
#include "engine/levels/levels.h"
#include "engine/locals/locals.h"
#include "engine/routines/routine.h"
#include "job_fixture.h"

using namespace zvk;

namespace {

class LevelSwapsTest : public test::RoutineJobFixture {
protected:
    void SetUp() override {
        RoutineJobFixture::SetUp();
        levels_init();
    }
    void TearDown() override {
        job_.curframe = &bottom_;
        job_.dstack = 0;
        RoutineJobFixture::TearDown();
    }
    // Opens a level by hand whose frame takes swaps, as a DO's does.
    void open_level() {
        frame_clear(&level_);
        level_.parent = &bottom_;
        level_.rtnframe = &bottom_;
        level_.savedbase = bottom_.savedbase;
        level_.level = 1;
        level_.nfswaps = 0;
        level_.fswap_room = kFrameSwaps;
        job_.curframe = &level_;
        job_.dstack = 1;
    }
    void close_level() {
        job_.curframe = &bottom_;
        job_.dstack = 0;
        cur_locptr = nullptr;
    }
    // NEW of the names, as compiled names whose slots hold their entries.
    void new_names(const std::vector<const char*>& names) {
        slots_.clear();
        std::vector<uint16_t> code;
        for (const char* n : names) {
            NAMESTE* e = lvn_find_name(&job_, lvname_pack(n, std::strlen(n)));
            ASSERT_NE(e, nullptr) << n;
            code.push_back(pcode::V_LOCAL_SLOT);
            code.push_back(uint16_t(slots_.size()));
            slots_.push_back(e);
        }
        cur_locptr = slots_.data();
        pcodep = code.data();
        for (size_t i = 0; i < names.size(); ++i) new_inclusive();
        EXPECT_EQ(pcodep, code.data() + code.size());
        pcodep = nullptr;
    }
    bool exists(const char* name) { return lvn_find_name(&job_, lvname_pack(name, std::strlen(name))) != nullptr; }

    lvframe level_;
    std::vector<NAMESTE*> slots_;
};

// The tidy-up frees the killed entries a NEW left: the values come back
// under new entries, with as many blocks as they had.
TEST_F(LevelSwapsTest, ValuesComeBackAfterTheTidyUpTookTheLevelsEntries) {
    direct("S X=\"an outer text\",Y=5,Z=\"z\"");
    EXPECT_EQ(direct("W X,\" \",Y,\" \",Z"), "an outer text 5 z");
    const uint32_t before = job_.partused;
    open_level();
    new_names({"X", "Y", "Z"});
    ASSERT_EQ(level_.nfswaps, 3);
    EXPECT_EQ(level_.fswaps[0].form, FSW_VALUE);
    cur_locptr = nullptr;
    lvn_compact(&job_);
    EXPECT_FALSE(exists("X"));
    EXPECT_FALSE(exists("Z"));
    lvl_frame_swaps_restore(&job_, &level_);
    EXPECT_EQ(level_.nfswaps, 0);
    close_level();
    EXPECT_EQ(direct("W X,\" \",Y,\" \",Z"), "an outer text 5 z");
    EXPECT_EQ(job_.partused, before);
    EXPECT_TRUE(lvn_check_invariants(&job_));
}

// A frame left without its restore (an error that could not end the
// level) drops the values it held: their blocks go back.
TEST_F(LevelSwapsTest, AFrameLeftWithoutItsRestoreGivesItsBlocksBack) {
    direct("S X=\"a text of some length\" K X");
    lvn_compact(&job_);
    const uint32_t empty = job_.partused;
    direct("S X=\"a text of some length\"");
    open_level();
    new_names({"X"});
    direct("S X=\"an inner text\"");
    EXPECT_EQ(level_.nfswaps, 1);
    lvl_frame_swaps_free(&job_, &level_);
    close_level();
    direct("K X");
    lvn_compact(&job_);
    EXPECT_EQ(job_.partused, empty);
}

// Calls whose levels NEW and bind names and change them in every way:
// after the first calls (which make the names' entries) each call gives
// back all it took, and the outer values are as they were.
TEST_F(LevelSwapsTest, CallsGiveBackEveryBlockTheyTake) {
    insert({"NS N A,B S A=\"level text\",B=A_A,A=1.5 Q",
            "NN(X) N A S A(1)=X,A(2,3)=\"n\",A=\"top\" K A(1) Q",
            "NK N A,B S A=\"k\" K A S B=\"b\" K B Q",
            "FV(A,B,C) S A=A_\"x\",B=B+1 Q",
            "FR(A,B) S A=A_\"r\",B=\"b\" N B S B=\"nb\" Q",
            "DEEP(N) N A,B S A=N_\"a\",B=N Q:N=0  D DEEP(N-1) Q",
            "ER N A S A=\"er\" W 1/0 Q",
            "XN N A X \"N B S B=\"\"x\"\",A=B\" Q"});
    bottom_.xdflags = 2;
    direct("S A=\"outer a\",B=2,C=2.5,D=\"d\"");
    const struct {
        const char* call;
    } cases[] = {
        {"D NS"},
        {"D NN(\"t\")"},
        {"D NK"},
        {"D FV(\"v\",3,C)"},
        {"D FV(.A,.B)"},
        {"D FR(.D,.A)"},
        {"D DEEP(8)"},
        {"N $ET S $ET=\"S $EC=\"\"\"\"\" D ER"},
        {"D XN"},
    };
    for (const auto& c : cases) {
        direct("S A=\"outer a\",B=2,C=2.5,D=\"d\"");
        direct(c.call);
        direct(c.call);
        const uint32_t settled = job_.partused;
        direct(c.call);
        EXPECT_EQ(job_.partused, settled) << c.call;
        EXPECT_TRUE(lvn_check_invariants(&job_)) << c.call;
    }
    direct("S A=\"outer a\",B=2,C=2.5,D=\"d\" D NS,NN(1),NK,FV(A,B,C),DEEP(3),XN");
    EXPECT_EQ(direct("W A,\" \",B,\" \",C,\" \",D,\" \",$D(X)"), "outer a 2 2.5 d 0");
}

}  // namespace
