// Routines in the job: the routine buffer's line records and editing
// commands, the routine compiler's object (label table, local-name table,
// resolved labels, formal lists), entry references and their resolution
// into frame positions (buffer and stored routines through a storage
// double), line texts ($TEXT, level texts, error places) and ZWRITE.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "engine/compiler/compiler.h"
#include "engine/routines/routine.h"
#include "engine/routines/link_memo.h"
#include "engine/compiler/pcode.h"
#include "base/values.h"
#include "job_fixture.h"
#include "rtn_store_double.h"

using namespace zvk;
using namespace zvk::pcode;

namespace {

class RoutineTest : public test::RoutineJobFixture {
protected:
    // The buffer as label "|" body per line.
    std::string lines() {
        std::string out;
        for (const rtn_line* l = rtn_st()->head; l; l = l->next) {
            out.append(l->text, l->lablen);
            out += '|';
            out.append(l->body(), l->body_len());
            out += '\n';
        }
        return out;
    }
    // Raises and answers the error's class and code, or {0, 0}.
    template <typename F>
    std::pair<int, int> error_of(F&& fn) {
        try {
            fn();
        } catch (const MError& e) {
            return {e.cls, e.code};
        }
        return {0, 0};
    }
    // The words of line `index` of a compiled object (after its count word).
    static std::vector<uint16_t> line_words(const rtn_object& o, int index) {
        const uint16_t* p = pcode_line(o.pcode, index);
        if (!p) return {};
        return std::vector<uint16_t>(p + 1, p + 1 + p[0]);
    }

    // A local variable set through the store.
    void set_local(const std::string& name, const std::vector<mval>& subs, mval value) {
        StapMark mark;
        stap_align8();
        auto* r = reinterpret_cast<varref*>(stap_push(sizeof(varref)));
        std::memset(r, 0, sizeof *r);
        r->kind = REF_NAMED;
        r->name = lvname_pack(name.data(), name.size(), &r->namelen);
        r->nsubs = uint16_t(subs.size());
        auto* m = reinterpret_cast<mval*>(stap_push(sizeof(mval) * subs.size()));
        for (size_t i = 0; i < subs.size(); ++i) m[i] = subs[i];
        dv_store(lvn_lookup(1, r), &value);
    }
    static mval I(int v) {
        mval m;
        m.set_int(v);
        return m;
    }
    static mval S(const char* s) {
        mval m;
        m.set_str(const_cast<char*>(s), uint16_t(std::strlen(s)), MF_STORE_CODE);
        return m;
    }

};

// ---- line records --------------------------------------------------------------------

TEST_F(RoutineTest, InsertStoresLabelFormalsAndBodyWithoutTheSeparator) {
    struct Case {
        const char* text;
        const char* stored;   // label "|" body
    } cases[] = {
        {"ABCDEFGHIJ W 1", "ABCDEFGH|W 1\n"},      // ten characters: eight kept
        {" W 1", "|W 1\n"},
        {"\tQ", "|Q\n"},
        {"A(X,Y)\tQ X+Y", "A(X,Y)|Q X+Y\n"},
        {"F(LONGNAME9,B) Q", "F(LONGNAME,B)|Q\n"},
        {"E() Q", "E()|Q\n"},
        {"12 W 2", "12|W 2\n"},
        {"%Z  . W 3", "%Z| . W 3\n"},
        {"L ", "L|\n"},
    };
    for (const Case& c : cases) {
        rtn_delete(true, nullptr, nullptr);
        rtn_insert(c.text, std::strlen(c.text));
        EXPECT_EQ(lines(), c.stored) << c.text;
    }
}

TEST_F(RoutineTest, MalformedLinesRaiseIsynt) {
    const std::string too_long = " W " + std::string(253, '1');   // 256 characters
    const char* bad[] = {"A", "A.B W", "(X) W", "A(X W", "A(1) W", "A(X,) W", "A(X)W", "12A W", ";x"};
    for (const char* t : bad) EXPECT_EQ(error_of([&] { rtn_insert(t, std::strlen(t)); }), std::make_pair(4, 10)) << t;
    EXPECT_EQ(error_of([&] { rtn_insert("", 0); }), std::make_pair(4, 10));
    job_.jobopts &= uint16_t(~JO_LONG_LINES);
    EXPECT_EQ(error_of([&] { rtn_insert(too_long.data(), too_long.size()); }), std::make_pair(4, 10));
    EXPECT_EQ(rtn_st()->nlines, 0u);
    // Job option bit 11 lets longer lines in.
    job_.jobopts |= JO_LONG_LINES;
    EXPECT_EQ(error_of([&] { rtn_insert(too_long.data(), too_long.size()); }), std::make_pair(0, 0));
    // A routine loaded without its full source may not be edited.
    rtn_st()->desc.saveopt = 2;
    EXPECT_EQ(error_of([&] { rtn_insert(" Q", 2); }), std::make_pair(4, 14));
    rtn_st()->desc.saveopt = 0;
}

TEST_F(RoutineTest, FindLocatesLabelsOffsetsAndFormalLabels) {
    insert({"A W 1", " W 2", "B(X) Q", " Q"});
    rtn_pos p;
    ASSERT_EQ(rtn_find("B", 1, 1, &p), 0);
    EXPECT_EQ(rtn_line_index(p.line), 3);
    EXPECT_EQ(rtn_line_index(p.prev), 2);
    ASSERT_EQ(rtn_find(nullptr, 0, 0, &p), 0);   // the first line
    EXPECT_EQ(p.prev, nullptr);
    EXPECT_EQ(rtn_find("A", 1, 4, &p), 1);       // past the end
    EXPECT_EQ(rtn_find("C", 1, 0, &p), 1);
    EXPECT_EQ(rtn_find("A", 1, -1, &p), 1);
    // Finding leaves the current line; locating moves it.
    rtn_line* cur = rtn_st()->cur;
    rtn_find("A", 1, 0, &p);
    EXPECT_EQ(rtn_st()->cur, cur);
    rtn_locate("A", 1, 0, &p);
    EXPECT_EQ(rtn_st()->cur, p.line);
}

// ---- commands in direct mode ------------------------------------------------------------

TEST_F(RoutineTest, ZinsertPositionsAndPrintListsLabelTabBody) {
    direct("ZI \"A W 1\"");
    direct("ZI \"B(X) Q X\"");
    direct("ZI \" W 0\":+0");      // before the first line
    direct("ZI \"C ;after A\":A");  // after the labelled line
    EXPECT_EQ(lines(), "|W 0\nA|W 1\nC|;after A\nB(X)|Q X\n");
    // (The console expands the TAB to the next multiple of 8 columns.)
    EXPECT_EQ(direct("ZP"), "        W 0\nA       W 1\nC       ;after A\nB(X)    Q X\n\n");
    EXPECT_EQ(direct("ZP A+1"), "C       ;after A\n\n");
    EXPECT_EQ(direct("PRINT +2:B"), "A       W 1\nC       ;after A\nB(X)    Q X\n\n");
    EXPECT_EQ(direct("ZP C:"), "C       ;after A\nB(X)    Q X\n\n");
    EXPECT_EQ(direct("ZP B:A"), "\n");
    // Listing leaves the current line on the last line listed.
    direct("ZP A");
    direct("ZI \" W 1.5\"");
    EXPECT_EQ(lines(), "|W 0\nA|W 1\n|W 1.5\nC|;after A\nB(X)|Q X\n");
    // Missing lines.
    EXPECT_NE(direct("ZP NOSUCH").find("<LINER>"), std::string::npos);
    EXPECT_NE(direct("ZP +0").find("<LINER>"), std::string::npos);
    EXPECT_NE(direct("ZI \" Q\":Q+1").find("<LINER>"), std::string::npos);
}

TEST_F(RoutineTest, ZremoveRangesAndTheWholeBuffer) {
    insert({"A W 1", " W 2", "B W 3", " W 4", "C W 5"});
    direct("ZR B:A");   // the second reference comes first: nothing goes
    EXPECT_EQ(rtn_st()->nlines, 5u);
    direct("ZR A+1");
    EXPECT_EQ(lines(), "A|W 1\nB|W 3\n|W 4\nC|W 5\n");
    direct("ZR B:B+1");
    EXPECT_EQ(lines(), "A|W 1\nC|W 5\n");
    direct("ZR C:");
    EXPECT_EQ(lines(), "A|W 1\n");
    std::memcpy(bottom_.rtnname, "OLD", 4);
    rtn_st()->desc.namelen = 3;
    direct("ZR");
    EXPECT_EQ(rtn_st()->nlines, 0u);
    EXPECT_EQ(rtn_st()->desc.namelen, 0);
    EXPECT_EQ(bottom_.rtnname[0], 0);
    EXPECT_EQ(bottom_.rtnframe, &bottom_);
    EXPECT_EQ(bottom_.xdflags & 3, 2);
}

TEST_F(RoutineTest, EditingIsRefusedWhileTheBufferRuns) {
    lvframe running{};
    running.rtnframe = &running;
    running.state = FS_EDIT;
    running.xdflags = 3;
    lvframe xecute{};
    xecute.parent = &running;
    xecute.rtnframe = &running;
    xecute.state = FS_XECUTE;
    // An XECUTE inside a level that runs the buffer may not change it.
    EXPECT_EQ(error_of([&] { rtn_editable(&xecute); }), std::make_pair(4, 8));
    // A level positioned on a routine line may not either.
    EXPECT_EQ(error_of([&] { rtn_editable(&running); }), std::make_pair(4, 8));
    running.xdflags = 2;
    EXPECT_EQ(error_of([&] { rtn_editable(&xecute); }), std::make_pair(0, 0));
    // ZSAVE refuses only a level on a stored routine's line.
    lvframe stored{};
    stored.state = FS_ROUTINE;
    EXPECT_EQ(error_of([&] { rtn_saveable(&stored); }), std::make_pair(4, 8));
    EXPECT_EQ(error_of([&] { rtn_saveable(&running); }), std::make_pair(0, 0));
}

TEST_F(RoutineTest, ZsaveNamesTheBufferChecksAndNeedsStorage) {
    insert({"A W 1", " W 1,(2", " Q"});
    // Without a name and without a routine name: <NOPGM>.
    EXPECT_NE(direct("ZS").find("<NOPGM>"), std::string::npos);
    // A check save of a routine with a syntax error stores nothing and keeps
    // the error's line and position.
    EXPECT_EQ(direct("ZS ROU::1"), "");
    EXPECT_TRUE(rtn_st()->chk_error);
    EXPECT_EQ(rtn_st()->chk_line, 2);
    EXPECT_EQ(rtn_st()->chk_pos, 7);
    EXPECT_STREQ(bottom_.rtnname, "ROU");
    EXPECT_TRUE(rtn_st()->desc.name_changed);
    EXPECT_EQ(rtn_st()->desc.saveopt, 0);
    // Without routine storage a save that compiles cleanly has nowhere to go.
    direct("ZR +2");
    EXPECT_NE(direct("ZS").find("<NODEV>"), std::string::npos);
    // A routine loaded without its full source cannot be saved.
    rtn_st()->desc.saveopt = 4;
    EXPECT_NE(direct("ZS").find("<PROT >"), std::string::npos);
    rtn_st()->desc.saveopt = 0;
}

// ---- compiling ----------------------------------------------------------------------------

TEST_F(RoutineTest, LocalLabelsCompileToLineNumbers) {
    insert({" D A G +3", "A Q", " Q"});
    rtn_desc d{};
    rtn_compile(&d, false);
    // Label table: {1, 'A', 'A', 0, 1}, end byte, even.
    ASSERT_EQ(d.obj.labels_size, 6u);
    const uint8_t want[] = {1, 'A', 'A', 0, 1, 0};
    EXPECT_EQ(std::memcmp(d.obj.labels, want, 6), 0);
    std::vector<uint16_t> w = line_words(d.obj, 0);
    ASSERT_GE(w.size(), 4u);
    EXPECT_EQ(w[0], uint16_t(C_DO << 4));
    EXPECT_EQ(w[1], uint16_t(ER_OFFSET | ('A' << 8)));   // kind 0x10, check byte
    EXPECT_EQ(w[2], small_int_word(2, false));            // line number 2
    // The same DO typed in direct mode keeps the label text.
    CompiledText ct = compile_text("D A", 3);
    const auto* b = reinterpret_cast<const uint8_t*>(ct.code) + 2;
    EXPECT_EQ(b[0], ER_LABEL);
    EXPECT_EQ(b[2], 1);
    EXPECT_EQ(b[3], 'A');
    EXPECT_EQ(d.obj.nlines, 3u);
    EXPECT_EQ(pcode_line(d.obj.pcode, 3), nullptr);
}

TEST_F(RoutineTest, FormalListAfterADottedLineStartsWithALevelWord) {
    insert({" I 1 D", " . W 1", "A(X,Y) Q X", " Q"});
    rtn_desc d{};
    rtn_compile(&d, false);
    std::vector<uint16_t> w = line_words(d.obj, 2);
    ASSERT_GE(w.size(), 4u);
    EXPECT_EQ(w[0], W_LEVEL);
    EXPECT_EQ(w[1], W_FORMALS);
    EXPECT_EQ(w[2], 2);   // two formals
    // The skip word counts the rest of the line.
    size_t skip_at = 3 + 2 * 2;
    ASSERT_LT(skip_at, w.size());
    EXPECT_EQ(w[skip_at], w.size() - skip_at - 1);
    // A label line after an undotted line has no level word.
    rtn_delete(true, nullptr, nullptr);
    insert({" Q", "A(X) Q X"});
    rtn_compile(&d, false);
    EXPECT_EQ(line_words(d.obj, 1)[0], W_FORMALS);
}

TEST_F(RoutineTest, LabelTableAndLocalNameTableSizes) {
    insert({" S A=1,BCD=2"});
    rtn_desc d{};
    rtn_compile(&d, true);
    EXPECT_EQ(d.obj.labels_size, 2u);   // one zero byte, padded
    EXPECT_EQ(d.obj.labels[0], 0);
    EXPECT_EQ(d.obj.clvn_size, 4u + 8u + 4u);
    EXPECT_EQ(clvn_count(d.obj.clvntab), 2);
    // The compacted entries point at their texts.
    const uint8_t* t = d.obj.clvntab;
    uint16_t off1;
    std::memcpy(&off1, t + 4 + 4 + 2, 2);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(t) + off1, 3), "BCD");
    rtn_compile(&d, false);
    EXPECT_EQ(d.obj.clvn_size, kClvnCapacity);
}

TEST_F(RoutineTest, FirstErrorWithin512IsTheOneRecorded) {
    std::string far = " W " + std::string(600, '1') + ",(";
    insert({far, " W 1,(2", " W $ZFOO"});
    rtn_desc d{};
    rtn_compile(&d, false);
    int32_t line = 0, pos = 0;
    ASSERT_TRUE(cmp_error_pos(&line, &pos));
    EXPECT_EQ(line, 2);
    EXPECT_EQ(pos, 7);   // the column in the stored line, counted from 1
}

TEST_F(RoutineTest, RunningCopyIsCompiledAgainOnlyAfterAnEdit) {
    insert({"A Q"});
    const rtn_object* a = rtn_buffer_object();
    ASSERT_NE(a, nullptr);
    const uint16_t* code = a->pcode;
    EXPECT_EQ(rtn_buffer_object()->pcode, code);
    rtn_insert("B Q", 3);
    const rtn_object* b = rtn_buffer_object();
    EXPECT_EQ(b->nlines, 2u);
    EXPECT_EQ(label_find(1, "B", 0, b->labels), 1);
    // The line index of the running copy agrees with the count words.
    for (int32_t i = 0; i <= 2; ++i) EXPECT_EQ(rtn_buffer_line(i), pcode_line(b->pcode, i)) << i;
    rtn_delete(true, nullptr, nullptr);
    EXPECT_EQ(rtn_buffer_object(), nullptr);
}

// ---- entry references ---------------------------------------------------------------------

TEST_F(RoutineTest, EntryReferenceOffsetsAreClampedAndCountFromTheFirstLine) {
    struct Case {
        const char* ref;
        int32_t offset;
        uint8_t lablen;
    } cases[] = {
        {"+3", 2, 0},
        {"+0", -1, 0},
        {"A+2", 2, 1},
        {"A", 0, 1},
        {"+99999", 32766, 0},
        {"+-99999", -32767, 0},        // -32766, then one less
        {"A+-99999", -32766, 1},
        {"^R", 0, 0},
    };
    for (const Case& c : cases) {
        std::string line = std::string("G ") + c.ref;
        CompiledText ct = compile_text(line.data(), line.size());
        pcodep = reinterpret_cast<const uint16_t*>(ct.code) + 1;
        entryref er;
        entryref_parse(&er, true);
        EXPECT_EQ(er.offset, c.offset) << c.ref;
        EXPECT_EQ(er.lablen, c.lablen) << c.ref;
        EXPECT_EQ(*pcodep, 0) << c.ref;   // the postconditional word follows
    }
}

TEST_F(RoutineTest, IndirectNamesAreCheckedAndLimited) {
    std::string s1 = "LAB", s2 = "ROUTINE9", s3 = "LABELNINE", s4 = "1A", s5 = "@Z", s6 = "QQ";
    set_local("X", {}, S(s1.c_str()));
    set_local("Y", {}, S(s2.c_str()));
    set_local("L9", {}, S(s3.c_str()));
    set_local("BAD", {}, S(s4.c_str()));
    set_local("II", {}, S(s5.c_str()));
    set_local("Z", {}, S(s6.c_str()));
    auto parse = [&](const char* text) {
        std::string line = std::string("G ") + text;
        CompiledText ct = compile_text(line.data(), line.size());
        // The compiled names bind through a slot table of their own.
        static NAMESTE* slots[64];
        std::memset(slots, 0, sizeof slots);
        cur_clvntab = ct.clvntbl;
        cur_locptr = slots;
        pcodep = reinterpret_cast<const uint16_t*>(ct.code) + 1;
        entryref er{};
        entryref_parse(&er, true);
        return std::string(er.label ? er.label : "", er.lablen) + "^" + std::string(er.rtn ? er.rtn : "", er.rtnlen);
    };
    EXPECT_EQ(parse("@X^@Y"), "LAB^ROUTINE9");   // a routine name of 8 characters is fine
    EXPECT_EQ(error_of([&] { parse("@X^@Y"); }), std::make_pair(0, 0));
    // (A lone "@X" argument is argument indirection, so the label forms
    // here carry an offset.)
    EXPECT_EQ(error_of([&] { parse("@L9+1"); }), std::make_pair(2, 8));
    EXPECT_EQ(error_of([&] { parse("A^@L9"); }), std::make_pair(2, 7));
    EXPECT_EQ(error_of([&] { parse("@BAD+1"); }), std::make_pair(5, 9));
    EXPECT_EQ(parse("@II+1"), "QQ^");       // indirection of indirection
}

TEST_F(RoutineTest, LabelFindUsesHashAndLength) {
    const uint8_t table[] = {2, 'A' + 'B', 'A', 'B', 0, 7, 1, 'A', 'A', 1, 2, 0};
    EXPECT_EQ(label_find(2, "AB", 0, table), 7);
    EXPECT_EQ(label_find(1, "A", 'A', table), 0x0102);
    EXPECT_EQ(label_find(1, "A", 1, table), -1);   // a wrong check byte
    EXPECT_EQ(label_find(1, "B", 0, table), -1);
    EXPECT_EQ(label_find(2, "AB", 0, table, table + 3), -1);   // bounded walk
}

// ---- resolution in the buffer -----------------------------------------------------------

class ResolveTest : public RoutineTest {
protected:
    void SetUp() override {
        RoutineTest::SetUp();
        insert({"A W 1", " W 2", "B S X=1 Q", " Q"});
        bottom_.xdflags = 2;
        std::memcpy(bottom_.rtnname, "RB", 3);
        std::memset(&callee_, 0, sizeof callee_);
        callee_.parent = &bottom_;
        callee_.rtnframe = &bottom_;
        callee_.state = FS_ROUTINE;
        callee_.indptr = &callee_.xsavesep;
    }
    entryref ref(const char* label, int32_t offset) {
        entryref er{};
        er.label = label;
        er.lablen = uint8_t(label ? std::strlen(label) : 0);
        er.offset = offset;
        er.form = uint8_t((label ? ERF_LABEL : 0) | (offset ? ERF_OFFSET : 0));
        return er;
    }
    lvframe callee_;
};

TEST_F(ResolveTest, LabelInTheBufferGivesTheLevelItsOwnRoutineAndSlots) {
    entryref er = ref("B", 1);
    char* base = stap_level_base;
    ASSERT_EQ(entry_resolve(&callee_, true, &er), 1);
    EXPECT_EQ(callee_.rtnframe, &callee_);
    EXPECT_EQ(callee_.xdflags & 3, 3);
    EXPECT_EQ(callee_.state, FS_EDIT);
    EXPECT_EQ(callee_.lineno, 3);
    EXPECT_STREQ(callee_.rtnname, "RB");
    const rtn_object* o = rtn_buffer_object();
    EXPECT_EQ(callee_.next, pcode_line(o->pcode, 3));
    EXPECT_EQ(callee_.locnum, 1);   // X
    EXPECT_EQ(cur_clvntab, o->clvntab);
    EXPECT_GT(stap_level_base, base);
    EXPECT_EQ(stap, stap_level_base);
    EXPECT_EQ(rtn_st()->linked, RL_BUFFER);
    // A second level in the same routine is positioned without a new table.
    lvframe inner{};
    inner.parent = &callee_;
    inner.rtnframe = &callee_;
    inner.state = FS_ROUTINE;
    entryref a = ref("A", 0);
    EXPECT_EQ(entry_resolve(&inner, true, &a), 2);
    EXPECT_EQ(inner.state, FS_EDIT);
    EXPECT_EQ(inner.lineno, 0);
    EXPECT_STREQ(inner.rtnname, "RB");
}

TEST_F(ResolveTest, MissingTargetsAndNegativeOffsets) {
    const uint8_t* names = reinterpret_cast<const uint8_t*>("x");
    cur_clvntab = names;
    entryref nosuch = ref("NOSUCH", 0);
    EXPECT_EQ(error_of([&] { entry_resolve(&callee_, true, &nosuch); }), std::make_pair(4, 2));
    // The caller's name table is current again.
    EXPECT_EQ(cur_clvntab, names);
    entryref past = ref("B", 2);
    EXPECT_EQ(error_of([&] { entry_resolve(&callee_, true, &past); }), std::make_pair(4, 2));
    entryref minus = ref("A", -1);
    EXPECT_EQ(error_of([&] { entry_resolve(&callee_, true, &minus); }), std::make_pair(2, 14));
    entryref rou{};
    rou.rtn = "NOSUCH";
    rou.rtnlen = 6;
    rou.form = ERF_ROUTINE;
    EXPECT_EQ(error_of([&] { entry_resolve(&callee_, true, &rou); }), std::make_pair(4, 3));
    // An empty buffer has no lines.
    rtn_delete(true, nullptr, nullptr);
    entryref a = ref("A", 0);
    callee_.rtnframe = &bottom_;
    bottom_.xdflags = 0;
    EXPECT_EQ(error_of([&] { entry_resolve(&callee_, true, &a); }), std::make_pair(4, 2));
    cur_clvntab = nullptr;
}

TEST_F(ResolveTest, OffsetFormsAndTheArgumentlessDo) {
    // "+3" resolved from p-code: the third line.
    CompiledText ct = compile_text("D +3", 4);
    pcodep = reinterpret_cast<const uint16_t*>(ct.code) + 1;
    ASSERT_EQ(entry_resolve_line(&callee_, true), 1);
    EXPECT_EQ(callee_.lineno, 2);
    EXPECT_EQ(callee_.next, pcode_line(rtn_buffer_object()->pcode, 2));
    // "+0" designates no line.
    ct = compile_text("G +0", 4);
    pcodep = reinterpret_cast<const uint16_t*>(ct.code) + 1;
    EXPECT_EQ(error_of([&] { entry_resolve_line(&callee_, false); }), std::make_pair(4, 2));
    // A false postconditional runs nothing.
    ct = compile_text("D +2:0", 6);
    pcodep = reinterpret_cast<const uint16_t*>(ct.code) + 1;
    EXPECT_EQ(entry_resolve_line(&callee_, true), 0);
    // The argumentless DO runs the lines after the caller's line, one dot
    // deeper; from direct mode it runs nothing.
    lvframe inner{};
    inner.parent = &callee_;
    inner.rtnframe = &callee_;
    callee_.lineno = 2;
    callee_.dotlevel = 1;
    const uint16_t argless[] = {DO_ARGLESS, 0};
    pcodep = argless;
    ASSERT_EQ(entry_resolve_line(&inner, true), 2);
    EXPECT_EQ(inner.lineno, 2);
    EXPECT_EQ(inner.dotlevel, 2);
    inner.parent = &bottom_;
    pcodep = argless;
    EXPECT_EQ(entry_resolve_line(&inner, true), 0);
}

// ---- stored routines through a storage double ------------------------------------------------

class StoredTest : public RoutineTest {
protected:
    void SetUp() override {
        RoutineTest::SetUp();
        test::chain_store = &fs_;
        rtn_store = test::chain_store_ops();
    }
    void TearDown() override {
        test::chain_store = nullptr;
        RoutineTest::TearDown();
    }
    // Compiles the buffer and stores it under `name`, then empties the buffer.
    uint32_t save(const std::string& name, const std::vector<std::string>& src, uint32_t stamp = 1) {
        rtn_delete(true, nullptr, nullptr);
        insert(src);
        StapMark mark;
        rtn_desc d{};
        rtn_compile(&d, true);
        uint32_t n = fs_.write(name, d.obj, stamp, rtn_st()->head);
        rtn_delete(true, nullptr, nullptr);
        return n;
    }
    test::ChainStore fs_;
};

TEST_F(StoredTest, DoOfALabelInAStoredRoutine) {
    uint32_t first = save("ROU", {"ROU ;header", "A S Y=2", " Q", "B(P) Q P"});
    lvframe f{};
    f.parent = &bottom_;
    f.rtnframe = &bottom_;
    f.state = FS_ROUTINE;
    entryref er{};
    er.label = "A";
    er.lablen = 1;
    er.rtn = "ROU";
    er.rtnlen = 3;
    er.offset = 1;
    er.form = ERF_LABEL | ERF_OFFSET | ERF_ROUTINE;
    ASSERT_EQ(entry_resolve(&f, true, &er), 1);
    EXPECT_EQ(f.rtblkno, first);
    EXPECT_EQ(f.rtnframe, &f);
    EXPECT_EQ(f.xdflags & 3, 1);
    EXPECT_EQ(f.state, FS_ROUTINE);
    EXPECT_EQ(f.lineno, 2);
    EXPECT_STREQ(f.rtnname, "ROU");
    const uint8_t* blk = fs_.chains[first][0].data();
    EXPECT_EQ(f.curblk, blk);
    EXPECT_EQ(f.clvntab, blk + RH_CLVN);
    EXPECT_EQ(f.locnum, 2);   // Y, P
    EXPECT_EQ(f.next, pblock_line(blk, 2));
    EXPECT_EQ(f.next[1], uint16_t(C_QUIT << 4));   // " Q"
    EXPECT_EQ(rtn_st()->curnamelen, 3);
    // A label the routine does not have.
    lvframe g{};
    g.parent = &bottom_;
    g.rtnframe = &bottom_;
    g.state = FS_ROUTINE;
    er.label = "NOSUCH";
    er.lablen = 6;
    EXPECT_EQ(error_of([&] { entry_resolve(&g, true, &er); }), std::make_pair(4, 2));
    // The routine's place texts.
    f.lineno = 3;
    char label[9] = {};
    int offset = 0;
    EXPECT_EQ(frame_label(&f, label, &offset), 1u);
    EXPECT_EQ(std::string(label, 1), "A");
    EXPECT_EQ(offset, 1);
    mval t;
    EXPECT_EQ(frame_line_text(&t, &f, 0), 0);
    EXPECT_EQ(std::string(t.str, t.len), "Q");
}

TEST_F(StoredTest, TextLoadAndNextBlock) {
    save("ROU", {"ROU ;header", "A W 1", " Q", "B(P) Q P"});
    EXPECT_EQ(direct("W $T(A+1^ROU)"), " Q");
    EXPECT_EQ(direct("W $T(B^ROU)"), "B(P) Q P");
    EXPECT_EQ(direct("W $T(^ROU)"), "ROU ;header");
    EXPECT_EQ(direct("W $T(+5^ROU),$T(X^ROU),$T(A^NOSUCH),\"|\""), "|");
    EXPECT_NE(direct("W $T(+0^ROU)").find("<LINER>"), std::string::npos);
    // ZLOAD reads the source back into the buffer.
    direct("ZL ROU");
    EXPECT_EQ(lines(), "ROU|;header\nA|W 1\n|Q\nB(P)|Q P\n");
    EXPECT_STREQ(bottom_.rtnname, "ROU");
    EXPECT_EQ(bottom_.xdflags & 3, 2);
    EXPECT_NE(direct("ZL NOSUCH").find("<NOPGM>"), std::string::npos);
    // One block of p-code: no next block.
    lvframe f{};
    f.rtnframe = &f;
    f.xdflags = 1;
    rtn_link(&f, "ROU", 3);
    EXPECT_FALSE(rtn_next_block(&f));
}

TEST_F(StoredTest, ReturningIntoARoutineStoredAgainMeanwhile) {
    uint32_t first = save("ROU", {"A S X=1 D B", "B Q"}, 1);
    lvframe caller{};
    caller.parent = &bottom_;
    caller.rtnframe = &caller;
    caller.state = FS_ROUTINE;
    caller.xdflags = 1;
    std::memcpy(caller.rtnname, "ROU", 4);
    rtn_link(&caller, "ROU", 3);
    caller.locnum = clvn_count(fs_.chains[first][0].data() + RH_CLVN);
    caller.curblk = const_cast<uint8_t*>(fs_.chains[first][0].data());
    const uint16_t* line = pblock_line(fs_.chains[first][0].data(), 0);
    caller.xsavesep = line + 4;
    std::memcpy(caller.retcheck, reinterpret_cast<const char*>(caller.xsavesep) - 4, 8);
    lvframe callee{};
    callee.parent = &caller;
    callee.rtnframe = &callee;
    callee.state = FS_ROUTINE;
    // Unchanged: the return is fine.
    EXPECT_EQ(error_of([&] { rtn_relink_caller(&caller, &callee); }), std::make_pair(0, 0));
    // Stored again with another number of local names: <CLOBR> 14.
    uint32_t second = save("ROU", {"A S X=1,Y=2 D B", "B Q"}, 2);
    fs_.chains[first] = fs_.chains[second];
    fs_.stamps[first] = 2;
    fs_.dir["ROU"] = first;
    std::pair<int, int> e;
    try {
        rtn_relink_caller(&caller, &callee);
    } catch (const MError& m) {
        e = {m.cls, m.code};
        EXPECT_EQ(m.extra, "14");
    }
    EXPECT_EQ(e, std::make_pair(4, 8));
    // Stored again unchanged: the return is fine and the slots bind again.
    uint32_t third = save("ROU", {"A S X=1 D B", "B Q"}, 3);
    fs_.chains[first] = fs_.chains[third];
    fs_.stamps[first] = 3;
    caller.locnum = 1;
    NAMESTE* fake = reinterpret_cast<NAMESTE*>(&caller);
    NAMESTE* slots[1] = {fake};
    cur_locptr = slots;
    EXPECT_EQ(error_of([&] { rtn_relink_caller(&caller, &callee); }), std::make_pair(0, 0));
    EXPECT_EQ(slots[0], nullptr);
    EXPECT_EQ(caller.rtnstamp, 3u);
}

// A routine of many code blocks linked again and again (the client
// server's own routine has 17): the link is remembered while no routine
// directory changes, so its chain is read once; one of more blocks than a
// remembered link holds is read each time and still linked whole.
struct CountedChain {
    static inline std::vector<std::vector<uint8_t>> blocks;
    static inline int loads = 0;
    static inline uint32_t changes = 1;
    static int load(uint32_t, const uint8_t** table, uint32_t* stamp) {
        ++loads;
        size_t i = 0;
        for (; i < blocks.size(); ++i) table[i] = blocks[i].data();
        table[i] = nullptr;
        *stamp = 1;
        return 0;
    }
};

TEST_F(StoredTest, LinksOfRoutinesOfManyBlocksAreRemembered) {
    rtn_store.dir_find = [](const char*, size_t, uint16_t) -> int32_t { return 40; };
    rtn_store.load_code = CountedChain::load;
    rtn_store.changes = &CountedChain::changes;
    for (size_t n : {size_t(1), size_t(17), size_t(kLinkMemoBlocks), size_t(kLinkMemoBlocks) + 1}) {
        SCOPED_TRACE(n);
        CountedChain::blocks.assign(n, std::vector<uint8_t>(kRtnBlock, 0));
        for (auto& b : CountedChain::blocks) b[RH_FORMAT] = RH_FORMAT_CURRENT;
        ++CountedChain::changes;   // none of the earlier case's links holds
        CountedChain::loads = 0;
        const bool kept = n == 1 || n == 17 || n == kLinkMemoBlocks;
        for (int round = 0; round < 3; ++round) {
            lvframe f{};
            f.rtnframe = &f;
            f.xdflags = 1;
            rtn_link(&f, "BIG", 3);
            EXPECT_EQ(f.rtblkno, 40u);
            const rtn_state* s = rtn_st();
            EXPECT_EQ(s->blocktab[0], CountedChain::blocks[0].data());
            EXPECT_EQ(s->blocktab[n - 1], CountedChain::blocks[n - 1].data());
            EXPECT_EQ(s->blocktab[n], nullptr);
            rtn_link_token t{};
            EXPECT_EQ(rtn_link_token_last(&t), kept);
        }
        EXPECT_EQ(CountedChain::loads, kept ? 1 : 3);
        // A routine directory changed: the chain is read again.
        ++CountedChain::changes;
        lvframe f{};
        f.rtnframe = &f;
        f.xdflags = 1;
        rtn_link(&f, "BIG", 3);
        EXPECT_EQ(CountedChain::loads, kept ? 2 : 4);
    }
}

TEST_F(StoredTest, BlockIndexWithTheHighLineThreshold) {
    std::vector<uint8_t> b(kRtnBlock, 0);
    // Lines 10-12: offsets 3, 200 words, then a line past 512 bytes.
    b[PB_FIRST] = 10;
    b[PB_HIGH] = 12;
    b[PB_LAST] = 12;
    b[PB_OFFSETS] = 3;
    b[PB_OFFSETS - 1] = 200;
    b[PB_OFFSETS - 2] = 10;   // 512 + 20 bytes
    const uint8_t* blk = b.data();
    EXPECT_EQ(reinterpret_cast<const uint8_t*>(pblock_line(blk, 10)), blk + 6);
    EXPECT_EQ(reinterpret_cast<const uint8_t*>(pblock_line(blk, 11)), blk + 400);
    EXPECT_EQ(reinterpret_cast<const uint8_t*>(pblock_line(blk, 12)), blk + 532);
    EXPECT_EQ(pblock_line(blk, 9), nullptr);
    EXPECT_EQ(pblock_line(blk, 13), nullptr);
    std::vector<uint8_t> b2(kRtnBlock, 0);
    b2[PB_FIRST] = 13;
    b2[PB_HIGH] = 0xFF;   // -1: no line
    b2[PB_HIGH + 1] = 0xFF;
    b2[PB_LAST] = 13;
    b2[PB_OFFSETS] = 1;
    const uint8_t* table[] = {blk, b2.data(), nullptr};
    uint16_t no = 0;
    const uint16_t* line = nullptr;
    ASSERT_TRUE(pblock_find(table, 13, &no, &line));
    EXPECT_EQ(no, 1);
    EXPECT_EQ(reinterpret_cast<const uint8_t*>(line), b2.data() + 2);
    EXPECT_FALSE(pblock_find(table, 14, &no, &line));
}

TEST_F(RoutineTest, StoredSourceRecordsAndRuns) {
    // "A W 1" (label length 1), a run of two lines without text, " Q", end.
    const uint8_t data[] = {4, 0, 1, 'A', 'W', ' ', '1', 0, 0xFD, 0xFF, 1, 0, 0, 'Q', 0xFF, 0xFF};
    uint32_t budget = 10;
    EXPECT_TRUE(rtn_read_source(data, data + sizeof data, true, &budget));
    EXPECT_EQ(lines(), "A|W 1\n|\n|\n|Q\n");
    EXPECT_EQ(budget, 6u);
    // The same records in the other byte order.
    rtn_delete(true, nullptr, nullptr);
    const uint8_t swapped[] = {0, 4, 1, 'A', 'W', ' ', '1', 0, 0xFF, 0xFF};
    budget = 10;
    EXPECT_TRUE(rtn_read_source(swapped, swapped + sizeof swapped, false, &budget));
    EXPECT_EQ(lines(), "A|W 1\n");
    // A record cut by the block's end is damage.
    const uint8_t cut[] = {9, 0, 0, 'Q'};
    budget = 10;
    EXPECT_EQ(error_of([&] { rtn_read_source(cut, cut + sizeof cut, true, &budget); }), std::make_pair(6, 7));
}

// ---- texts --------------------------------------------------------------------------------

TEST_F(RoutineTest, TextForms) {
    insert({"A ;first", " W 2", "B(X) Q X"});
    EXPECT_EQ(direct("W $T(+0),\"|\""), "|");
    std::memcpy(bottom_.rtnname, "RX", 3);
    EXPECT_EQ(direct("W $T(+0)"), "RX");
    EXPECT_EQ(direct("W $T(+1)"), "A ;first");
    EXPECT_EQ(direct("W $T(+2)"), " W 2");   // no label: the line begins with the blank
    EXPECT_EQ(direct("W $T(A+1)"), " W 2");
    EXPECT_EQ(direct("W $T(B)"), "B(X) Q X");
    EXPECT_EQ(direct("W $T(+4),$T(C),$T(A^NOSUCH),\"|\""), "|");
    EXPECT_NE(direct("W $T(+0^X)").find("<LINER>"), std::string::npos);
    EXPECT_NE(direct("W $T(+-1)").find("<MINUS>"), std::string::npos);
    EXPECT_NE(direct("W $T(A+-1)").find("<MINUS>"), std::string::npos);
    // $TEXT leaves the current line where it was.
    rtn_line* cur = rtn_st()->cur;
    direct("W $T(A)");
    EXPECT_EQ(rtn_st()->cur, cur);
}

TEST_F(RoutineTest, LevelTextsAndErrorPlaces) {
    std::string long_body = "W " + std::string(299, 'x');   // 301 characters
    insert({" W 0", "A W 1", " W 2", "B(X) " + long_body});
    lvframe f{};
    f.rtnframe = &f;
    f.state = FS_EDIT;
    f.xdflags = 3;
    char label[9] = {};
    int offset = -7;
    f.lineno = 1;
    EXPECT_EQ(frame_label(&f, label, &offset), 0u);
    EXPECT_EQ(offset, 1);   // no label above: +1 is the first line
    f.lineno = 3;
    EXPECT_EQ(frame_label(&f, label, &offset), 1u);
    EXPECT_EQ(label[0], 'A');
    EXPECT_EQ(offset, 1);
    f.lineno = 2;
    frame_label(&f, label, &offset);
    EXPECT_EQ(offset, 0);
    // Line texts: the body, or the label; a body over 300 characters is
    // given as empty in error reports, while $TEXT gives it whole.
    mval t;
    f.lineno = 3;
    EXPECT_EQ(frame_line_text(&t, &f, 0), 0);
    EXPECT_EQ(std::string(t.str, t.len), "W 2");
    f.lineno = 4;
    EXPECT_EQ(frame_line_text(&t, &f, FLT_LABEL), 0);
    EXPECT_EQ(std::string(t.str, t.len), "B(X)");
    EXPECT_EQ(frame_line_text(&t, &f, FLT_IN_PLACE), 0);
    EXPECT_EQ(t.len, 0);
    rtn_pos pos;
    ASSERT_EQ(rtn_find("B", 1, 0, &pos), 0);
    text_value(&t, pos.line);
    EXPECT_EQ(t.len, 4 + 1 + 301);
    f.lineno = 9;
    EXPECT_EQ(frame_line_text(&t, &f, 0), 0);
    EXPECT_EQ(t.len, 0);
    // An XECUTE level's text is its own.
    lvframe x{};
    x.state = FS_XECUTE;
    x.src = "W 5";
    x.srclen = 3;
    level_source_text(&x, &t);
    EXPECT_EQ(std::string(t.str, t.len), "W 5");
    f.lineno = 2;
    level_source_text(&f, &t);
    EXPECT_EQ(std::string(t.str, t.len), "W 1");
}

// ---- ZWRITE ---------------------------------------------------------------------------------

TEST_F(RoutineTest, ZwriteShortForm) {
    set_local("B", {}, S("q\"z"));
    set_local("A", {}, I(1));
    set_local("A", {I(2), S("x")}, I(-3));
    set_local("C", {S("k")}, S("v"));
    {
        mval d;
        str_to_num("2.5", 3, &d);
        set_local("AB", {}, d);
    }
    // Name order; strings quoted on the console, inner quotes as they are;
    // A(2) has no value of its own and is not written.
    const std::string all = "A=1\nA(2,\"x\")=-3\nAB=2.5\nB=\"q\"z\"\nC(\"k\")=\"v\"\n";
    EXPECT_EQ(direct("ZW"), all);
    EXPECT_EQ(direct("W"), all);
    EXPECT_EQ(direct("ZW A(2)"), "A(2,\"x\")=-3\n");
    EXPECT_EQ(direct("ZW C"), "C(\"k\")=\"v\"\n");
    EXPECT_NE(direct("ZW NOSUCH").find("<UNDEF>"), std::string::npos);
    EXPECT_NE(direct("ZW A(9)").find("<UNDEF>"), std::string::npos);
    job_.jobopts |= JO_UNDEF_EMPTY;
    EXPECT_EQ(direct("ZW NOSUCH"), "");
    job_.jobopts &= uint16_t(~JO_UNDEF_EMPTY);
    // Killed nodes are left out.
    {
        StapMark mark;
        stap_align8();
        auto* r = reinterpret_cast<varref*>(stap_push(sizeof(varref)));
        std::memset(r, 0, sizeof *r);
        r->kind = REF_NAMED;
        r->name = lvname_pack("A", 1, &r->namelen);
        r->nsubs = 2;
        auto* m = reinterpret_cast<mval*>(stap_push(2 * sizeof(mval)));
        m[0] = I(2);
        m[1] = S("x");
        lvn_kill_node(&job_, lvn_lookup(0, r), 1);
    }
    EXPECT_EQ(direct("ZW A"), "A=1\n");
}

}  // namespace
