// $ZZVK's address codes take only what the system handed out: code 3 names
// a local variable node given as the dumps show it (a live node of the
// given name entry, found by comparison, never read through a number M
// code made up), and the raw codes are for privileged jobs only.
#include <gtest/gtest.h>

#include <string>

#include "engine/job/job.h"
#include "engine/locals/locals.h"
#include "engine/routines/routine.h"
#include "job_fixture.h"

using namespace zvk;

namespace {

class ZzvkAddress : public test::JobFixture {
protected:
    void TearDown() override {
        lvn_kill_all(&job_);
        JobFixture::TearDown();
    }
    const NAMESTE* name_entry(char letter) {
        for (const NAMESTE* e : job_.lnames)
            for (; e; e = e->next)
                if (e->lvnlen == 1 && char(e->lvname >> 56) == letter) return e;
        return nullptr;
    }
    static std::string shown(const void* p) { return std::to_string(dump_addr(p)); }
    std::string code3(const std::string& node, const std::string& name) {
        return direct("W $ZZVK(3," + node + "," + name + ")");
    }
};

}  // namespace

TEST_F(ZzvkAddress, Code3NamesOnlyLiveNodesOfTheNameEntryGiven) {
    direct("S A(1,\"x\")=5,A(2)=1,B(7)=2");
    const NAMESTE* a = name_entry('A');
    const NAMESTE* b = name_entry('B');
    ASSERT_TRUE(a && b);
    const SUBSTE* a1 = a->dv->subs->slots()[0];
    const SUBSTE* a1x = a1->dv.subs->slots()[0];
    const SUBSTE* b7 = b->dv->subs->slots()[0];

    // Not privileged: refused before anything is looked up.
    EXPECT_NE(code3(shown(a1x), shown(a)).find("<PROT"), std::string::npos);
    job_.flags |= JF_PRIV;
    EXPECT_EQ(code3(shown(a1x), shown(a)), "A(1,\"x\")");
    EXPECT_EQ(code3(shown(a1), shown(a)), "A(1)");
    EXPECT_EQ(code3(shown(a), shown(a)), "A");
    EXPECT_EQ(code3("0", shown(b)), "");
    EXPECT_EQ(job_.lastlname, b);
    struct Case {
        const char* what;
        std::string node, name;
    } bad[] = {
        {"a node of another name", shown(b7), shown(a)},
        {"a name entry that is no entry", shown(a1), shown(a1)},
        {"numbers nobody handed out", "12345678", "4026531839"},
        {"a handle never given", shown(a1x), "4294967294"},
        {"a negative number", "-1", shown(a)},
    };
    for (const Case& c : bad) EXPECT_NE(code3(c.node, c.name).find("<SYNTX>"), std::string::npos) << c.what;
    // A node that was killed is no longer found.
    std::string gone = shown(a1x);
    direct("K A(1)");
    EXPECT_NE(code3(gone, shown(a)).find("<SYNTX>"), std::string::npos);
}

TEST_F(ZzvkAddress, RawCodesAreForPrivilegedJobsOnly) {
    job_.ucivol = 2 << 5 | 3;   // no manager UCI, no "%" routine
    for (const char* line : {"W $ZZVK(6,0)", "W $ZZVK(2,16777216,8)", "W $ZZVK(10,$J(\"\",360))"})
        EXPECT_NE(direct(line).find("<PROT"), std::string::npos) << line;
    job_.flags |= JF_PRIV;
    EXPECT_EQ(direct("W $ZZVK(6,$ZZVK(6,0))'<0"), "1");
}
