// The diagnostic printer: its conversions and escapes, raw key text, the
// string-stack check, and the full-form dumps of local variables.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/routines/routine.h"
#include "database/database.h"
#include "job_fixture.h"

namespace zvk {
namespace {

// Fixture for the printer tests. The job comes from the base class as job_; printed() adds a way
// to compare what a call writes with an expected string.
class TraceTest : public test::JobFixture {
protected:
    template <typename F>
    std::string printed(F&& fn) {
        // The capture is a local of this call, so when fn throws, unwinding ends it and printed()
        // hands back nothing. StringStackCheck depends on that.
        Capture cap;
        fn();
        return cap.text();
    }
};

TEST_F(TraceTest, Conversions) {
    static const unsigned char bytes[] = {0x0A, 0xFF, 0x3C, 0x99};
    char hello[] = "hello";
    mval text;
    text.set_str(hello, 5);
    struct Row {
        const char* format;
        TraceArg arg;
        const char* want;
    };
    // The rows fix where this printer departs from C printf. A leading 0 in the width still pads
    // with blanks (%02x of 7 gives " 7"). %u drops the top bit, so 0x80000005 gives 5 and -1 gives
    // 2147483647. %ld keeps the low 32 bits: 5000000000 - 4294967296 = 705032704. For %X the width
    // is a byte count, 1 when absent. A backslash before an unknown letter is dropped, and a
    // format that ends inside a conversion prints nothing.
    const Row rows[] = {
        {"%5d", TraceArg(42), "   42"},
        {"%d", TraceArg(-17), "-17"},
        {"%3d", TraceArg(12345), "12345"},
        {"%x", TraceArg(255), "FF"},
        {"%lx", TraceArg(0xABCDEFu), "ABCDEF"},
        {"%02x", TraceArg(7), " 7"},
        {"%04a", TraceArg(0x1F), "  1F"},
        {"%u", TraceArg(0x80000005u), "5"},
        {"%6u", TraceArg(-1), "2147483647"},
        {"%ld", TraceArg(int64_t(5000000000)), "705032704"},
        {"%c%%", TraceArg('Q'), "Q%"},
        {"%3X", TraceArg(static_cast<const void*>(bytes)), "0AFF3C"},
        {"%X", TraceArg(static_cast<const void*>(bytes)), "0A"},
        {"%s", TraceArg(static_cast<const void*>("abc")), "abc"},
        {"[%s]", TraceArg(nullptr), "[]"},
        {"<%Z>", TraceArg(static_cast<const void*>(&text)), "<hello>"},
        {"a\\qc\\\\", TraceArg(), "aqc\\"},
        {"x\\ny", TraceArg(), "x\ny"},
        {"%5", TraceArg(1), ""},
    };
    for (const Row& r : rows) {
        // One argument is passed for every row, even where the format takes none; those rows hold
        // a default TraceArg.
        const TraceArg args[] = {r.arg};
        EXPECT_EQ(printed([&] { trace_vprintf(r.format, args, 1); }), r.want) << r.format;
    }
}

TEST_F(TraceTest, OtherLettersTakeTheirArgumentAnyway) {
    // "%l=" prints "=" and passes over one argument, so 9 goes to %d.
    EXPECT_EQ(printed([] { trace_printf("%l=%d|%%%d", 1, 9, 2, 3); }), "=9|%3");
    // Missing arguments count as 0.
    EXPECT_EQ(printed([] { trace_printf("%d,%x"); }), "0,0");
}

TEST_F(TraceTest, LineEndsAndTextWithoutOne) {
    EXPECT_EQ(printed([] { trace_printf("\\nab=%d\\n", 3); }), "\nab=3\n");
    // Without a final line end the text is written and no new line follows.
    EXPECT_EQ(printed([] {
                  trace_printf("one");
                  trace_printf("two");
              }),
              "onetwo");
}

TEST_F(TraceTest, NothingBeforeStartUpHasFinished) {
    // The flag is a global that printing depends on, so it has to be true again before other tests
    // print. EXPECT, unlike ASSERT, goes on after a mismatch and lets that line run.
    startup_complete = false;
    EXPECT_EQ(printed([] { trace_printf("hidden\\n"); }), "");
    startup_complete = true;
}

TEST_F(TraceTest, StringStackCheck) {
    // The test moves the job's string-stack pointer by hand to stage a nearly full stack, so the
    // real position is kept here and put back at the end.
    char* saved = stap;
    // Less than 256 bytes free: (6,5) before anything is printed.
    stap = stap_limit - 200;
    // Declared outside the try so that it can be checked afterwards. The throw comes before the
    // assignment, which leaves it empty.
    std::string out;
    try {
        out = printed([] { trace_printf("x"); });
        ADD_FAILURE() << "no error";
    } catch (const MError& e) {
        EXPECT_TRUE(e.is(err::STKOV_6_5));
    }
    // A line longer than the room left fails too, and the stack comes back.
    stap = stap_limit - 300;
    // 300 free bytes satisfy the 256-byte minimum, so this failure comes from the line itself: 400
    // characters do not fit in 300.
    std::string big(400, 'b');
    char* at = stap;
    EXPECT_THROW(trace_printf("%s", big.c_str()), MError);
    // A failed print must give back what it took; otherwise each caught error would leave less
    // string stack for later work.
    EXPECT_EQ(stap, at);
    stap = saved;
    EXPECT_EQ(out, "");
}

TEST_F(TraceTest, RawKeyText) {
    // Zero prints as "/", other control bytes (1, 31) as "`", and 127 and 200 as "~"; 32 and 65
    // stand for themselves. The length is passed because the key begins with a zero byte.
    const unsigned char key[] = {0, 1, 65, 200, 31, 32, 126, 127};
    EXPECT_EQ(printed([&] { trace_rawkey(key, sizeof key); }), "/`A~` ~~");
}

TEST_F(TraceTest, DumpAddressesAreStable32BitValues) {
    int local = 0;
    const uint32_t a = dump_addr(&local);
    EXPECT_EQ(dump_addr(&local), a);
    // Addresses that do not fit in 32 bits are mapped to 0xF0000000 and up. The condition skips
    // the check where the stack lies low; small addresses and null come through unchanged, as the
    // next lines check.
    if (reinterpret_cast<uintptr_t>(&local) > 0xFFFFFFFFu) EXPECT_GE(a, 0xF0000000u);
    EXPECT_EQ(dump_addr(reinterpret_cast<const void*>(uintptr_t(0x1234))), 0x1234u);
    EXPECT_EQ(dump_addr(nullptr), 0u);
}

TEST_F(TraceTest, FullFormOfASubscriptEntry) {
    std::string long_key(300, 'k');
    // Numeric subscripts collate before strings, so A(1.5) lands in slot 0 and the long key in
    // slot 1, although the long key is set first.
    direct("S A(\"" + long_key + "\")=5,A(1.5)=\"x\"");
    NAMESTE* var = lvn_find_name(&job_, lvname_pack("A", 1));
    ASSERT_NE(var, nullptr);
    const ptr_block* b = var->dv->subs;
    ASSERT_NE(b, nullptr);
    ASSERT_EQ(b->count(), 2);
    // dump_subs_full is given just the entry, while the expected heading names the variable too.
    // The test therefore sets the job's last-used name before dumping.
    job_.lastlname = var;
    // The 300-byte string key: its length, then 256 bytes of it.
    const std::string s = printed([&] { dump_subs_full(b->slots()[1]); });
    // The length shown is the real one, 300, even though the text after it is cut to 256 bytes.
    const std::string head = "string=300=<trunc to 256>='" + std::string(256, 'k') + "'\n";
    EXPECT_NE(s.find(head), std::string::npos) << s;
    // rfind with position 0 can match only at the start, so this tests a prefix.
    EXPECT_EQ(s.rfind("--> A(\"", 0), 0u);
    EXPECT_NE(s.find("dvint=5,"), std::string::npos) << s;
    // The decimal key: its two words, the canonic text, its string value.
    const std::string d = printed([&] { dump_subs_full(b->slots()[0]); });
    EXPECT_EQ(d.rfind("--> A(1.5)\nSUBSTE @", 0), 0u) << d;
    EXPECT_NE(d.find(" == "), std::string::npos);
    EXPECT_NE(d.find(" == 1.5\n"), std::string::npos) << d;
    EXPECT_NE(d.find("TYPESTR ]\n"), std::string::npos) << d;
    EXPECT_NE(d.find("dvstr: max len="), std::string::npos) << d;
    EXPECT_NE(d.find(", str=1='x'\n"), std::string::npos) << d;
}

TEST_F(TraceTest, FlagWords) {
    // The low four bits are read as one type number, not as separate flags: 0 is TYPEINT, 2
    // TYPELONG, 3 TYPESTR, 7 TYPEUNDF and 10 TYPEOBJ. That is why 0x000A does not print TYPELONG.
    // A number without a name, such as 5, adds no word. The higher bits each add their own, as in
    // 0x0083: 0x80 gives NAMELVN and 3 gives TYPESTR.
    const struct {
        uint16_t flags;
        const char* want;
    } rows[] = {
        {0x8007, " KILLED TYPEUNDF ]\n"},
        {0x0083, " NAMELVN TYPESTR ]\n"},
        {0x0F00, " INTVALID LNGVALID STRVALID CANONIC TYPEINT ]\n"},
        {0x2072, " SELECT CMPVALID CMPWANT CANONICI TYPELONG ]\n"},
        {0x000A, " TYPEOBJ ]\n"},
        {0x0005, " ]\n"},
    };
    for (const auto& r : rows) EXPECT_EQ(printed([&] { dump_flags(r.flags); }), r.want) << r.flags;
}

}  // namespace
}  // namespace zvk

namespace zvk {
namespace {

class DumpTest : public test::JobFixture {
protected:
    // Takes a plain function pointer, so dump routines with this signature can be passed directly.
    // For dump_locals, two nulls ask for the short form of the locals, a job and a node for the
    // full form of that variable.
    std::string printed_dump(void (*fn)(const job_rec*, const void*), const job_rec* job, const void* node) {
        Capture cap;
        fn(job, node);
        return cap.text();
    }
};

// The short form leaves out killed values (held nodes stay in the tree
// after a KILL) and nodes of the undefined type, but not their children.
TEST_F(DumpTest, ShortFormLeavesOutKilledAndUndefinedEntries) {
    direct("S A(1)=1,A(2)=2,A(3,1)=\"x\",B=7,C=8");
    NAMESTE* a = lvn_find_name(&job_, lvname_pack("A", 1));
    NAMESTE* c = lvn_find_name(&job_, lvname_pack("C", 1));
    ASSERT_TRUE(a && c);
    // Slot 0 is A(1), the lowest subscript.
    SUBSTE* first = a->dv->subs->slots()[0];
    const uint16_t saved_a = first->dv.dvflag, saved_c = c->dv->dvflag;
    // Overwriting the flag word stages a killed value that is still in the tree, without running a
    // KILL. The old words go back before the comparison, so the tree is whole again whatever the
    // result.
    first->dv.dvflag = DV_KILLED;
    c->dv->dvflag = DV_KILLED;
    const std::string out = printed_dump(dump_locals, nullptr, nullptr);
    first->dv.dvflag = saved_a;
    c->dv->dvflag = saved_c;
    // A(1) and C are missing because they are marked killed. A(3) has no value of its own and gets
    // no line, yet its child A(3,1) is still reached.
    EXPECT_EQ(out, "A(2)=2\nA(3,1)=\"x\"\nB=7\n");
}

TEST_F(DumpTest, ZzvkDumpsReachTheirRecords) {
    // The wanted texts are fragments because the dumps contain addresses and sizes that vary. In
    // the NEW row the inner frame, for Y, is level 1 and the outer one, for X, is level 0.
    const struct {
        const char* line;
        std::vector<const char*> want;
    } rows[] = {
        {"S A(1)=2 ZZVK 1950",
         {"\n***1-CHAR Hashq #0, id='A', name_ste= 0x", "--> A\nNAMESTE @", "\nBlock addr: ", ", Count=0 ,Psize=",
          " ix=0, subste=", "--> A(1)\nSUBSTE @", "\n*** LVN hashq #1 @0x"}},
        {"N X S X=1 X \"N Y ZZVK 1955\"",
         {"\nNEW command frame display\nlevel=1, newframe=", "nftype=1[INCLUSIVE]\n***INCLUSIVE_NEW list=",
          "\nY\nNAMESTE @", "\nlevel=0, newframe=", "\nX\nNAMESTE @", "\n***NEW sysvar list=0\n"}},
        {"X \"ZZVK 1953\"", {"\n\nNesting level=1, symxtbl=", "\n\nNesting level=0, symxtbl="}},
        {"ZZVK 1951", {"\nTotal memory on memhdrs= ", "\nTotal FQEs=", "\nFree system memory size="}},
        {"ZZVK 1949:1 W \"|\"", {"\n\nFormat of BP's"}},
        {"ZZVK 1956", {"\nSSVN descriptor: "}},
        {"ZZVK 77:3 W \"|\"", {"|"}},
    };
    for (const auto& r : rows) {
        const std::string out = direct(r.line);
        // Each search starts at the beginning of the output, so the order of the fragments is not
        // checked.
        for (const char* w : r.want) EXPECT_NE(out.find(w), std::string::npos) << r.line << " lacks " << w << "\n" << out;
        EXPECT_EQ(out.find("<"), std::string::npos) << r.line << ": " << out;
    }
    // A code the dumps do not know takes its second operand as the trace
    // device; the dumps take it as a job number and leave the device alone.
    EXPECT_EQ(job_.tracedev, 3);
}

TEST_F(DumpTest, FullFormOfAVariableWithSubscripts) {
    // The doubled quote in the source is one character in the key, a"b, hence length 3 in the
    // string line. The heading doubles it again, as it would be typed.
    direct("S V(\"a\"\"b\")=\"s\",V(-3)=4");
    NAMESTE* v = lvn_find_name(&job_, lvname_pack("V", 1));
    ASSERT_NE(v, nullptr);
    const std::string out = printed_dump(dump_locals, &job_, v);
    // Entries in collation order, named as the store holds their keys.
    const size_t n1 = out.find("--> V(-3)\nSUBSTE @");
    const size_t n2 = out.find("--> V(\"a\"\"b\")\nSUBSTE @");
    ASSERT_NE(n1, std::string::npos) << out;
    ASSERT_NE(n2, std::string::npos) << out;
    EXPECT_LT(n1, n2);
    EXPECT_NE(out.find("svint=-3\n"), std::string::npos) << out;
    EXPECT_NE(out.find("string=3='a\"b'\n"), std::string::npos) << out;
    // Slot indexes count from 0, so ix=1 is the second entry, V("a""b").
    EXPECT_NE(out.find(" ix=1, subste="), std::string::npos) << out;
    EXPECT_EQ(out.rfind("V\nNAMESTE @", 0), 0u) << out;
}

}  // namespace
}  // namespace zvk

namespace zvk {
namespace {

class DescriptorDumpTest : public test::JobFixture {
protected:
    template <typename F>
    std::string printed(F&& fn) {
        Capture cap;
        fn();
        return cap.text();
    }
};

TEST_F(DescriptorDumpTest, NakedIndicatorsInTheirOrder) {
    naked_ind set[3];
    // Fields the test does not set must be zero, since the expected lines print many of them as 0.
    std::memset(set, 0, sizeof set);
    const unsigned char key[] = {'A', 0, 1, 200};
    // Copied by length because the key holds a zero byte, at which a string copy would stop.
    std::memcpy(set[1].text, key, sizeof key);
    set[1].len = sizeof key;
    set[1].ptrblk = 7;
    set[1].gnakdir = 2;
    set[1].dirflgs[1] = 0xC3;
    // The job's pointers are saved here and put back right after the dump, before any ASSERT can
    // leave the test, because set is a local array.
    naked_ind* saved[3] = {job_.curnaked, job_.rtnnaked, job_.nakeds};
    job_.nakeds = set;
    job_.curnaked = &set[1];
    job_.rtnnaked = nullptr;
    const std::string out = printed([&] { dump_nakeds(&job_); });
    job_.curnaked = saved[0];
    job_.rtnnaked = saved[1];
    job_.nakeds = saved[2];
    const size_t cur = out.find("\ncurrent global naked indicator: ");
    const size_t first = out.find("\n1st global naked indicator: ");
    const size_t third = out.find("\n3rd global naked indicator: ");
    ASSERT_EQ(cur, 0u) << out;
    ASSERT_NE(first, std::string::npos) << out;
    ASSERT_NE(third, std::string::npos) << out;
    EXPECT_LT(first, third);
    // The second indicator is also the current one, so it appears under the "current" heading and
    // is left out of the numbered list. The null rtnnaked adds no entry before the current one.
    EXPECT_EQ(out.find("\n2nd global"), std::string::npos) << out;
    EXPECT_NE(out.find("\nptrblk=(7,0x0,0), grplace=0, glblast=(0,0x0,0), grtype=0, gnakdir=2"), std::string::npos)
        << out;
    // Directory flags print in hex without a prefix: 0xC3 shows as C3.
    EXPECT_NE(out.find(", dirflgs=0,C3, grprot=0\nnkdvgacc=0"), std::string::npos) << out;
    EXPECT_NE(out.find(", len=4, flags=0, glbfind_return=0\ntext="), std::string::npos) << out;
    EXPECT_NE(out.find("= 'A/`~'\n"), std::string::npos) << out;
}

TEST_F(DescriptorDumpTest, SsvnDescriptor) {
    // A null want_tail marks the row whose descriptor is filled in by the loop to overrun its end.
    struct Row {
        std::vector<uint8_t> body;  // from byte 13 on
        uint16_t count;
        const char* want_tail;
    };
    // From byte 13 on, each subscript is a length byte followed by that many bytes: {1, '1'} is
    // '1', and {4, 0, 1, 65, 200} prints as '/`A~' by the raw key rules.
    const Row rows[] = {
        {{1, '1', 4, 0, 1, 65, 200}, 2, "\nname=^$JOB\n subscr# [0]= '1'\n subscr# [1]= '/`A~'\n"},
        {{}, 0, "\nname=^$JOB\n"},
        // A length that runs past the descriptor shows what is there and
        // ends the walk.
        {{}, 9, nullptr},
    };
    uint8_t* saved = job_.ssvn;
    for (const Row& r : rows) {
        alignas(8) uint8_t d[314] = {};
        // The layout used here is a 16-bit count at byte 0, the name's length at byte 4 and the
        // name itself from byte 5.
        std::memcpy(d, &r.count, 2);
        d[2] = 255;
        d[4] = 3;
        std::memcpy(d + 5, "JOB", 3);
        if (!r.body.empty()) std::memcpy(d + 13, r.body.data(), r.body.size());
        if (!r.want_tail) {
            // The first subscript fills bytes 14 to 213. The second claims 150 bytes from 215, but
            // the 314-byte descriptor has just 99 left (314 - 215).
            d[13] = 200;
            std::memset(d + 14, 'a', 200);
            d[214] = 150;
        }
        job_.ssvn = d;
        const std::string out = printed([&] { dump_ssvn(&job_); });
        ASSERT_EQ(out.rfind("\nSSVN descriptor: ", 0), 0u) << out;
        const std::string rest = out.substr(out.find("\nname="));
        if (r.want_tail) {
            EXPECT_EQ(rest, r.want_tail);
        } else {
            // The 99 bytes that remain are zero and print as "/". The walk then stops after two
            // subscripts, although the count says 9.
            EXPECT_EQ(rest, "\nname=^$JOB\n subscr# [0]= '" + std::string(200, 'a') + "'\n subscr# [1]= '" +
                                std::string(99, '/') + "'\n");
        }
    }
    // The descriptors were locals of the loop body, so the job must not keep pointing at the last
    // one.
    job_.ssvn = saved;
}

}  // namespace
}  // namespace zvk
