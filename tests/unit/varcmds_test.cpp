// SET, FOR, KILL, NEW and ZNEW run from direct-mode lines, and the level
// saves restored at a level's end (simulated here by raising the job's
// level number around a line and restoring as a level's close does).
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "database/gref.h"
#include "engine/commands/commands.h"
#include "engine/commands/cmd_set.h"
#include "engine/levels/levels.h"
#include "engine/functions/functions.h"
#include "job_fixture.h"

using namespace zvk;

namespace {

// Fixture for tests that run several lines in one job: variables made by one line are still there
// for the next until lvn_kill_all or a level's end removes them. The command table and sv_hook are
// shared state outside the job, so each test saves them first and puts them back.
class VarCmds : public test::JobFixture {
protected:
    void SetUp() override {
        JobFixture::SetUp();
        saved_cmds_.save();
        saved_sv_ = sv_hook;
    }
    void TearDown() override {
        // Whatever a test left saved goes back before the job disappears.
        job_.dstack = 0;
        // Restoring comes before the kill, because it can bring variables back into the symbol
        // table, and lvn_kill_all then clears those too.
        lvl_restore();
        lvn_kill_all(&job_);
        saved_cmds_.restore();
        sv_hook = saved_sv_;
        JobFixture::TearDown();
    }

    // Runs a line and checks the symbol table afterwards.
    std::string run(const std::string& line) {
        std::string out = direct(line);
        const char* why = nullptr;
        // The check does not stop the test, so the output is still returned and compared. The
        // fallback to an empty text keeps a null pointer out of the message stream.
        EXPECT_TRUE(lvn_check_invariants(&job_, &why)) << line << ": " << (why ? why : "");
        return out;
    }

    // Runs a line one level deeper and then ends that level.
    std::string in_level(const std::string& line) {
        ++job_.dstack;
        std::string out = run(line);
        // The restore must run while dstack still holds the raised number, since the saves being
        // put back belong to that level. The output was taken before this, so it shows the values
        // inside the level.
        lvl_restore();
        --job_.dstack;
        return out;
    }

    // Walks each chain of the job's names looking for a leftover SELECT mark. Exclusive KILL and
    // NEW have to leave none behind, whether they succeed or fail.
    bool any_selected() {
        for (NAMESTE* q : job_.lnames)
            for (NAMESTE* e = q; e; e = e->next)
                if (e->nameflag & SELECT) return true;
        return false;
    }

    test::SavedCommands saved_cmds_;
    sv_hooks saved_sv_;
};

struct Case {
    const char* line;
    const char* out;
};

// The right side is evaluated once for a whole target list: with A=1, (A,B)=A+1 gives 2 and 2, not
// 2 and 3. Subscripts of the targets are fixed before any assignment, so with I=1, (X(I),I)=5 sets
// X(1) and not X(5).
TEST_F(VarCmds, SetForms) {
    // Positions beyond the end are padded, with spaces for $E and delimiters for $P. An empty
    // range such as 3 to 2, or a lone position 0, changes nothing, while a range 0 to 1 is cut to
    // 1 to 1. With an empty delimiter the whole text is piece 1, so setting piece 2 of "ab" just
    // appends and gives "abZ".
    const Case cases[] = {
        {"S (A,B)=1 W A,B", "11"},
        {"S A=1 S (A,B)=A+1 W A,B", "22"},
        {"S X(1)=1,X(\"1\")=2,X(\"01\")=3 W X(1),X(\"01\"),$D(X(\"1.0\"))", "230"},
        {"S I=1,(X(I),I)=5 W X(1),I", "55"},
        {"S X=\"ab\" S X=X_X_X W X", "ababab"},
        {"S X=\"abcdef\" S (X,Y)=$E(X,2,9) W X,\"|\",Y", "bcdef|bcdef"},
        {"S X=\"AB\" S $E(X,5)=\"Z\" W X,\"|\"", "AB  Z|"},
        {"S X=\"AB\" S $E(X,3,2)=\"Z\" W X,\"|\"", "AB|"},
        {"S X=\"abc\" S $E(X)=\"Z\" W X", "Zbc"},
        {"S X=\"abcdef\" S $E(X,2,3)=\"\" W X", "adef"},
        {"S X=\"abc\",N=2 S $E(X,N,N+1)=\"ZZZ\" W X", "aZZZ"},
        {"S X=\"abc\" S $E(X,0)=\"Z\" W X", "abc"},
        {"K Y S $E(Y,3)=1 W \"[\",Y,\"]\"", "[  1]"},
        {"S X=\"a\" S $P(X,\",\",3)=\"c\" W X", "a,,c"},
        {"S X=\"a\" S $P(X,\",\",2,1)=\"c\",$P(X,\",\",0)=\"d\" W X", "a"},
        {"S X=\"a,b\",Y=\"y\",Q=\"q\" S ($P(X,\",\",2),$P(Y,\",\",0))=Q W X,\"|\",Y", "a,q|y"},
        {"S X=\"a,b,c,d\" S $P(X,\",\",2,3)=\"Z\" W X", "a,Z,d"},
        {"S X=\"a,b,c\" S $P(X,\",\")=\"Z\" W X", "Z,b,c"},
        {"S X=\"a::b::c\",D=\"::\" S $P(X,D,2)=\"Z\" W X", "a::Z::c"},
        {"S X=\"a::b\",D=\"::\" S $P(X,D,4)=\"Z\" W X", "a::b::::Z"},
        {"S X=\"ab\",D=\"\" S $P(X,D,1)=\"Z\" W X", "Z"},
        {"S X=\"ab\",D=\"\" S $P(X,D,2)=\"Z\" W X", "abZ"},
        {"S X=\"a,b,c\",F=0,L=1 S $P(X,\",\",F,L)=\"Z\" W X", "Z,b,c"},
        {"S X=\"a,b,c\",F=0 S $P(X,\",\",F)=\"Z\" W X", "a,b,c"},
        {"S X=\"a,b,c\",F=3,L=2 S $P(X,\",\",F,L)=\"Z\" W X", "a,b,c"},
        {"K Y S $P(Y,\"^\",2)=5 W Y", "^5"},
        {"S X=\"a,b\" S $P(X,\",\",2)=1.50 W X", "a,1.5"},
        {"S X=12345 S $E(X,2)=0 W X", "10345"},
        {"S N=\"V(2)\",@N=5 W V(2)", "5"},
        {"S N=\"V\",@N@(3)=7 W V(3)", "7"},
        {"S N=\"W(1)\",@N@(2,3)=8 W W(1,2,3)", "8"},
        {"S N=\"$P(Z,\"\",\"\",2)\",Z=\"\" S @N=4 W Z", ",4"},
        {"S $X=5 W $X", "5"},
    };
    for (const Case& c : cases) {
        lvn_kill_all(&job_);
        EXPECT_EQ(run(c.line), c.out) << c.line;
    }
}

TEST_F(VarCmds, SetKeyKeepsThe31CharactersItsFieldHolds) {
    run("S $K=\"" + std::string(40, 'k') + "\"");
    devrec* d = dev_get(1);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->keylen, 31);
    EXPECT_EQ(std::string(d->key, d->keylen), std::string(31, 'k'));
    // The byte after the 31 kept characters must be zero, so the stored key also ends properly
    // when read as a C string.
    EXPECT_EQ(d->key[31], 0);
}

TEST_F(VarCmds, SetAndForErrors) {
    struct ErrCase {
        const char* line;
        const char* code;   // ":class:code:" in $ZE
    } cases[] = {
        {"S $X=-1", ":5:27:"},
        {"S $EC=\"M1,\"", ":5:21:"},
        {"S $EC=\",M1,\"", ":6:27:"},
        {"S $P($P(X,1),\",\",1)=1", ":4:7:"},
        {"S $L(X)=1", ":2:6:"},
        {"S $ZR=1", ":2:6:"},
        {"S X=\"\" S $E(X,70000)=1", ":5:0:"},
        {"S X(\"\")=1", ":5:13:"},
        {"S N=\"\" S @N=1", ":5:8:"},
        {"S N=\"A B\" S @N=1", ":5:9:"},
        {"F I=1:1:10 K I", ":4:30:"},
        {"F I=1:1:2 Q 1", ":4:18:"},
        {"N $X", ":3:7:"},
    };
    for (const auto& c : cases) {
        lvn_kill_all(&job_);
        ecode_add(nullptr, 0);
        run(c.line);
        // The code is searched for inside $ZE, not compared with all of it, because more text
        // surrounds the class and code.
        EXPECT_NE(ze().find(c.code), std::string::npos) << c.line << " gave " << ze();
        // Some of these lines fail inside a FOR body, such as the one that kills its own loop
        // variable. The error must still take the loop off forstack.
        EXPECT_EQ(job_.forstack, nullptr) << c.line;
    }
}

TEST_F(VarCmds, ForForms) {
    const Case cases[] = {
        {"F I=1:1:3 W I", "123"},
        {"F I=1:1:3 W I\nW I", "3"},
        {"F I=5:1:3 W I\nW I", "5"},
        {"F I=3:-1:5 W I\nW I", "3"},
        {"F I=1:.5:2 W I,\" \"", "1 1.5 2 "},
        {"F I=1:-.25:0 W I,\" \"", "1 .75 .5 .25 0 "},
        {"F I=1,\"A\",3 W I", "1A3"},
        {"F I=1:1 Q:I>3  W I", "123"},
        {"S N=0 F  S N=N+1 Q:N>3  W N", "123"},
        {"F I=1:1:3 S I=I+.5 W I,\" \"", "1.5 3 "},
        {"F I=1:1:3 S I=I_\"\" W I", "123"},
        {"F X(1)=1:1:2 W X(1)", "12"},
        {"F I=1:1:2 F J=1:1:3 Q:J=2  W I,J,\" \"", "11 21 "},
        {"F I=1:2:6,10,20:-5:12 W I,\" \"", "1 3 5 10 20 15 "},
        {"F I=2147483646:1 W I,\" \" Q:I>2147483647", "2147483646 2147483647 2147483648 "},
        {"F I=-2:1 W I,\" \" Q:I>1", "-2 -1 0 1 2 "},
        // The edges of the 32-bit range: the loop ends as its values say.
        {"F I=2147483647:-2:2147483646 W I,\" \"", "2147483647 "},
        {"F I=2147483640:5:2147483647 W I,\" \"", "2147483640 2147483645 "},
        {"F I=2147483647:1:2147483647 W I,\" \"", "2147483647 "},
        {"F I=-2147483647:-2:-2147483648 W I,\" \"", "-2147483647 "},
        {"F I=-2147483648:2000000000:-2147483000 W I,\" \"", "-2147483648 "},
        {"F I=-2147483648:1:-2147483647 W I,\" \"", "-2147483648 -2147483647 "},
    };
    for (const Case& c : cases) {
        lvn_kill_all(&job_);
        std::string line = c.line;
        std::string out;
        for (size_t at = 0; at <= line.size();) {
            size_t nl = line.find('\n', at);
            if (nl == std::string::npos) nl = line.size();
            out = run(line.substr(at, nl - at));
            at = nl + 1;
        }
        EXPECT_EQ(out, c.out) << c.line;
        EXPECT_EQ(job_.forstack, nullptr) << c.line;
    }
}

TEST_F(VarCmds, KilledLoopVariableGoesOnFromZeroWhenUndefinedReadsEmpty) {
    job_.jobopts = uint16_t(job_.jobopts | 0x8000);
    EXPECT_EQ(run("S N=0 F I=1:1:3 S N=N+1 W I K:N=2 I"), "12123");
    EXPECT_EQ(run("S N=0 F I=1:.5:2 S N=N+1 W I,\" \" K:N=2 I"), "1 1.5 .5 1 1.5 2 ");
}

TEST_F(VarCmds, QuitEndsOnlyTheForOfItsLevel) {
    // QUIT in the body ends the FOR and the rest of the line.
    EXPECT_EQ(run("F I=1:1:5 Q:I=3  W I"), "12");
    EXPECT_EQ(run("W I"), "3");
    EXPECT_EQ(job_.forstack, nullptr);
}

TEST_F(VarCmds, KillForms) {
    // The outputs are $D results run together: 0 is undefined, 1 a value, 10 only descendants. In
    // the first case "10" is therefore 1 for X and 0 for X(1), which vanished with its only
    // descendant. In the second, "101" is 10 for X and 1 for X(1), which has its own value and
    // stays.
    const Case cases[] = {
        {"S X=1,X(1,2)=3 K X(1,2) W $D(X),$D(X(1))", "10"},
        {"S X(1)=1,X(1,2)=3 K X(1,2) W $D(X),$D(X(1))", "101"},
        {"K X K X W $D(X)", "0"},
        {"S X=1,X(1)=2 K X W $D(X),$D(X(1))", "00"},
        {"S A=1,B=2,C=3,D(1)=4 K (A,C) W $D(A),$D(B),$D(C),$D(D)", "1010"},
        {"S A=1,B=2 K  W $D(A),$D(B)", "00"},
        {"S X(1)=1,X(2)=2,N=\"X(1)\" K @N W $D(X(1)),$D(X(2))", "01"},
        {"S A=1,B=2,N=\"A\" K (@N) W $D(A),$D(B)", "10"},
        {"S X=5 K X S X=6 W X", "6"},
    };
    for (const Case& c : cases) {
        lvn_kill_all(&job_);
        EXPECT_EQ(run(c.line), c.out) << c.line;
        EXPECT_FALSE(any_selected()) << c.line;
    }
}

TEST_F(VarCmds, NewRestoresAtTheLevelsEnd) {
    run("S X=1,X(1)=\"a\",Y=2");
    // NEW hides the whole tree, so X(1) is undefined inside the level although only X is named.
    EXPECT_EQ(in_level("N X S X=5,X(2)=6 W X,$D(X(1))"), "50");
    EXPECT_EQ(run("W X,X(1),$D(X(2))"), "1a0");

    // A name that did not exist does not exist afterwards.
    EXPECT_EQ(in_level("N Q S Q=1 W Q"), "1");
    EXPECT_EQ(run("W $D(Q)"), "0");

    // NEW twice at one level brings back the value from before the first.
    EXPECT_EQ(in_level("N Y S Y=3 N Y S Y=4 W Y"), "4");
    EXPECT_EQ(run("W Y"), "2");

    // Exclusive NEW: names made inside the level go, the others come back.
    run("S A=1,B=2");
    EXPECT_EQ(in_level("N (A) W $D(B),$D(X) S B=7,C=8,A=9"), "00");
    // A was excluded from the NEW, so the 9 assigned inside the level stays. B returns to 2, C is
    // gone and X is 1 again.
    EXPECT_EQ(run("W A,B,$D(C),X"), "9201");

    // Argumentless NEW.
    EXPECT_EQ(in_level("N  W $D(A) S A=3,Z=1"), "0");
    EXPECT_EQ(run("W A,$D(Z)"), "90");

    // Name indirection.
    run("S N=\"Y\"");
    EXPECT_EQ(in_level("N @N S Y=8 W Y"), "8");
    EXPECT_EQ(run("W Y"), "2");
    EXPECT_EQ(lvl_newest(), nullptr);
}

TEST_F(VarCmds, NewSpecialVariables) {
    // $TEST saved once per level, restored at its end.
    run("I 1");
    ++job_.dstack;
    // The second N $T runs when $TEST is already 0. If it saved again, the restore could bring
    // back that 0 instead of the 1 from before the level.
    for (const char* line : {"N $T", "I 0", "N $T", "I 0"}) run(line);
    EXPECT_EQ(job_.test, 0);
    lvl_restore();
    --job_.dstack;
    EXPECT_EQ(job_.test, 1);
    job_.estack = 4;
    EXPECT_EQ(in_level("N $ES W $ES"), "0");
    EXPECT_EQ(job_.estack, 4);
    run("S $ET=\"W 1\"");
    ++job_.dstack;
    run("N $ET S $ET=\"W 2\"");
    EXPECT_TRUE(lvl_saved_etrap());
    lvl_restore();
    --job_.dstack;
    mval et;
    etrap_get(&et);
    EXPECT_EQ(std::string(et.str, et.len), "W 1");
    // The saved trap counts as present only while its record exists, so the restore must also
    // remove the record.
    EXPECT_FALSE(lvl_saved_etrap());
    etrap_set(nullptr, 0);
}

TEST_F(VarCmds, NewZreferenceSavesTheNakedReference) {
    naked_ind desc{};
    desc.len = 5;
    desc.nkdlen = 3;
    std::memcpy(desc.text, "ABCDE", 5);
    desc.gnakdir = 2;
    job_.curnaked = &desc;
    ++job_.dstack;
    run("N $ZR");
    run("N $ZR");   // once per level
    desc.len = 1;
    desc.text[0] = 'Z';
    // The restore writes into the same descriptor that curnaked points to, which was changed after
    // the save to make this visible.
    lvl_restore();
    --job_.dstack;
    EXPECT_EQ(desc.len, 5);
    EXPECT_EQ(desc.nkdlen, 3);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(desc.text), 5), "ABCDE");
    EXPECT_EQ(desc.gnakdir, 0);   // looked up afresh
    // The descriptor lives on this function's stack, so the job must let go of it before the test
    // returns and TearDown uses the job again.
    job_.curnaked = nullptr;
}

TEST_F(VarCmds, NewOfACompiledReferenceSwapsTheValueOut) {
    // A compiled reference (the one-letter form of P): the name's entry
    // stays in the symbol table while its value waits in the level's record.
    run("S P=7");
    // One code word holds the opcode in its low byte and the letter in its high byte.
    const uint16_t ref[] = {uint16_t(pcode::V_LOCAL_LETTER | ('P' << 8)), 0};
    const uint16_t* before = pcodep;
    ++job_.dstack;
    pcodep = ref;
    new_inclusive();
    // new_inclusive reads its argument at pcodep and must leave it just past that one word.
    EXPECT_EQ(pcodep, ref + 1);
    pcodep = before;
    EXPECT_TRUE(lvl_saves_at(job_.dstack));
    EXPECT_EQ(run("W $D(P) S P=1"), "0");
    lvl_release(job_.curframe);
    --job_.dstack;
    // The level has already been lowered, so the number asked about is one above the current one.
    EXPECT_FALSE(lvl_saves_at(job_.dstack + 1));
    EXPECT_EQ(run("W P"), "7");
    EXPECT_TRUE(lvn_check_invariants(&job_));
}

TEST_F(VarCmds, DeviceCommands) {
    // The parameters are passed over and the rest of the line runs.
    EXPECT_EQ(run("U 1 W 2"), "2");
    EXPECT_EQ(run("O 1 U 1:(0:2) W 3 C 1 W 4"), "34");
    struct ErrCase {
        const char* line;
        const char* code;
    } cases[] = {{"U 5", ":5:5:5"}, {"O 99", ":4:5:99"}, {"C -1", ":4:5:-1"}};
    // The codes here also name the device, so the number after the second colon is checked as
    // well.
    for (const auto& c : cases) {
        run(c.line);
        EXPECT_NE(ze().find(c.code), std::string::npos) << c.line << " gave " << ze();
    }
    EXPECT_EQ(job_.curdev, 1);
}

TEST_F(VarCmds, ZnewMergesTheSavedNodesBack) {
    run("S X=1,X(1)=\"a\",X(2)=\"b\"");
    in_level("ZN X S X(5)=1,X=9,X(2)=\"c\" K X(1)");
    // Unlike NEW, the old nodes are merged over what the level left: X, X(1) and X(2) get their
    // saved values back, while X(5), which had none, stays.
    EXPECT_EQ(run("W X,X(1),X(2),X(5)"), "1ab1");
    // A variable killed inside the level gets its saved nodes back.
    in_level("ZN X K X");
    EXPECT_EQ(run("W X,X(1),X(2),X(5)"), "1ab1");
    // ZNEW of a variable that does not exist saves nothing.
    in_level("ZN Q S Q=1");
    EXPECT_EQ(run("W Q"), "1");
}

TEST_F(VarCmds, FailedExclusiveNewLeavesNoRecordAndNoMarks) {
    run("S A=1,B=2,N=\"\"");
    ++job_.dstack;
    // A and B are accepted before the empty name in N fails, so the error path has to undo marks
    // already set.
    run("N (A,B,@N)");
    EXPECT_NE(ze().find(":5:8:"), std::string::npos) << ze();
    EXPECT_EQ(lvl_newest(), nullptr);
    EXPECT_FALSE(any_selected());
    --job_.dstack;
    EXPECT_EQ(run("W A,B"), "12");
}

TEST_F(VarCmds, RestoreByNameWhenTheSlotTableChanged) {
    // The NEW saves X from a line whose slot 0 is X; the restore runs on a
    // line whose slot 0 is another name: it must not bind that slot to X.
    run("S X=1,Y=2");
    ++job_.dstack;
    run("N X S X=3");
    run("S Y=Y");   // a fresh table: slot 0 is Y
    lvl_restore();
    // This reads the slot table of the last line run, so no other line may run between the restore
    // and this check.
    EXPECT_EQ(cur_locptr[0], lvn_find_name(&job_, lvname_pack("Y", 1)));
    --job_.dstack;
    EXPECT_EQ(run("W X,Y"), "12");
}

TEST_F(VarCmds, PieceAndExtractReplacements) {
    auto str = [](const char* s) {
        mval v;
        v.set_str(const_cast<char*>(s), uint16_t(std::strlen(s)), 0);
        return v;
    };
    struct P {
        const char* s;
        const char* d;
        int first, count;
        const char* want;
    } cases[] = {
        {"", ",", 0, 0, "V"},
        {"", ",", 2, 0, ",,V"},
        {"a,b,c", ",", 1, 0, "a,V,c"},
        {"a,b,c", ",", 0, 5, "V"},
        {"a,b,c", ",", 2, 0, "a,b,V"},
        {"a,b,c", ",", 3, 0, "a,b,c,V"},
        {"aXYbXYc", "XY", 1, 0, "aXYVXYc"},
        {"XYXY", "XY", 1, 0, "XYVXY"},
    };
    for (const P& c : cases) {
        mval s = str(c.s), v = str("V"), out;
        piece_replace(&s, &v, c.d, std::strlen(c.d), c.first, c.count, &out);
        EXPECT_EQ(std::string(out.str, out.len), c.want) << c.s << " " << c.first;
    }
    mval s = str("abc"), v = str("V"), out;
    // Positions count from 1 here. A range that ends before it starts, or ends before position 1,
    // returns false. From -1 to 1 is cut to the first character, which gives "Vbc".
    EXPECT_FALSE(extract_replace(&s, &v, 3, 2, &out));
    EXPECT_FALSE(extract_replace(&s, &v, -1, 0, &out));
    ASSERT_TRUE(extract_replace(&s, &v, -1, 1, &out));
    EXPECT_EQ(std::string(out.str, out.len), "Vbc");
}

}  // namespace
