// The M compiler: the golden table of source lines and their p-code, and
// the properties a table cannot show (output bounds, nesting, malformed
// input, the compiled-local table, the indirection entry points).
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "engine/compiler/compiler.h"
#include "base/errors.h"
#include "engine/compiler/pcode.h"
#include "engine/compiler/scanner.h"
#include "base/stringstack.h"
#include "tests/unit/compile_fixture.h"
#include "tests/unit/compile_golden.h"

namespace zvk {
namespace {

using namespace pcode;
using test::GoldenCase;
using test::GoldenResult;

std::string golden_path() {
    std::string here = __FILE__;
    return here.substr(0, here.rfind('/')) + "/../golden/compile_golden.txt";
}

class CompilerTest : public test::CompileAreaTest {};

TEST_F(CompilerTest, GoldenTable) {
    std::vector<GoldenCase> cases = test::golden_read(golden_path());
    ASSERT_GT(cases.size(), 200u) << "golden table missing: " << golden_path();
    int failures = 0;
    for (size_t i = 0; i < cases.size(); i++) {
        const GoldenCase& c = cases[i];
        GoldenResult r = test::golden_compile(cases, i, area_.data(), area_.size());
        std::string where = "compile_golden.txt:" + std::to_string(c.file_line) + " \"" +
                            c.source.substr(0, 60) + "\"";
        if (r.words != c.words) {
            ADD_FAILURE() << where << test::golden_difference(c.words, r.words);
            failures++;
            continue;
        }
        if (c.has_names) {
            EXPECT_EQ(r.names, c.names) << where;
        }
        if (c.has_errpos) {
            if (c.err_pos < 0) {
                EXPECT_FALSE(r.has_err) << where << ": no error position expected, got " << r.err_pos;
            } else {
                EXPECT_TRUE(r.has_err) << where;
                EXPECT_EQ(r.err_line, c.err_line) << where;
                EXPECT_EQ(r.err_pos, c.err_pos) << where;
            }
        }
        if (failures > 20) break;
    }
}

// The table covers every command keyword, function and special variable
// of the language at least once.
TEST_F(CompilerTest, GoldenTableCoversTheVocabulary) {
    std::vector<GoldenCase> cases = test::golden_read(golden_path());
    std::string all;
    for (const GoldenCase& c : cases) all += c.source + "\n";
    for (const char* kw : {"B ", "C ", "D ", "E\n", "F ", "G ", "HALT", "HANG", "I ", "J ", "K ", "L ", "M ",
                           "N ", "O ", "P ", "Q ", "R ", "S ", "TC", "TS", "TRE", "TRO", "U ", "V ", "W ",
                           "X ", "ZA ", "ZC ", "ZD ", "ZF ", "ZI ", "ZL ", "ZN ", "ZP ", "ZQ ", "ZR ",
                           "ZS ", "ZSE ", "ZSY ", "ZT ", "ZU ", "ZW ", "ZZ ", "ESTA", "ESTO", "ETR", "A "})
        EXPECT_NE(all.find(kw), std::string::npos) << kw;
}

TEST_F(CompilerTest, OutputNeverPassesItsLimit) {
    // Every line is compiled into buffers of every size up to what it needs;
    // too small a buffer raises (6,5) and leaves the bytes beyond untouched.
    const char* lines[] = {
        "S X=\"abcdefghijklmnopqrstuvwxyz\",Y=$P(A,\",\",2)_B_C F I=1:1:10 W !,I",
        "W $S(A:1,B:2,1:3),$E(X,2,5),@X@(1,2),$$F^R(1,.Y),^[\"U\",\"V\"]X(1)",
        "S X=A+B+C+D+E+F+G+H*I?1.3N",
    };
    for (const char* src : lines) {
        size_t len = std::strlen(src);
        for (size_t room = 0; room < 400; room += 2) {
            std::memset(area_.data(), 0x5A, 4096);
            char* out = area_.data() + 64;
            bool raised = false;
            try {
                cmp_begin(out, out + room, nullptr, nullptr);
                cmp_line(src, int32_t(len));
            } catch (const MError& e) {
                EXPECT_EQ(e.cls, 6);
                EXPECT_EQ(e.code, 5);
                raised = true;
            }
            for (size_t k = room; k < 2048; k++)
                ASSERT_EQ(uint8_t(out[k]), 0x5A) << src << " room " << room << " byte " << k;
            if (!raised) break;
        }
    }
}

TEST_F(CompilerTest, DeepNestingEndsInStackError) {
    for (std::string open : {"(", "$L(", "-(", "@", "'", "$$A(", "X("}) {
        std::string src = "W ";
        for (int i = 0; i < 2000; i++) src += open;
        src += "1";
        try {
            words(src);
            FAIL() << "no error for nesting by " << open;
        } catch (const MError& e) {
            EXPECT_EQ(e.cls, 6);
            EXPECT_EQ(e.code, 6);
        }
    }
    // A sensible depth compiles.
    std::string src = "W ";
    for (int i = 0; i < 50; i++) src += "(";
    src += "1";
    for (int i = 0; i < 50; i++) src += ")";
    std::vector<uint16_t> w = words(src);
    EXPECT_EQ(w.back(), W_END);
}

TEST_F(CompilerTest, MalformedSourceNeverCrashes) {
    // Random text over the M alphabet: the compiler ends every line with an
    // end word, stays inside its output buffer and raises nothing but the
    // two stack errors.
    const std::string alphabet = "SWDKNQIFGHRLXJMOEUVTZABP$@^().,:;\"'+-*/\\#_=<>[]&!?|% 0123456789xyz\t\x80";
    // Fragments that reach deeper into the command forms.
    const char* pieces[] = {"S ", "W ", "D ", "F I=", "R ", "L ", "K ", "N ", "$P(", "$E(", "$S(", "$$",
                            "$&", "@", "^[", "^|", "^$W(", ".", "?1.3N", "?1(", "ZZ", "J ", "O 1:(",
                            "TS ", "V ", "ZS ", "ZP ", "ESTA ", "ETR ", "/C(", "!#?", "*"};
    std::mt19937 rng(1234);
    for (int iter = 0; iter < 50000; iter++) {
        size_t len = rng() % 80;
        std::string src;
        while (src.size() < len) {
            if (rng() % 4 == 0) src += pieces[rng() % (sizeof pieces / sizeof pieces[0])];
            else src += alphabet[rng() % alphabet.size()];
        }
        char* out = area_.data() + 1024;
        size_t room = 2048;
        std::memset(out + room, 0x5A, 64);
        try {
            cmp_begin(out, out + room, nullptr, nullptr);
            char* end = cmp_line(src.data(), int32_t(src.size()));
            uint16_t last = get_w(end);
            ASSERT_TRUE(last == W_END || last == W_END_COMMENT) << src;
            ASSERT_LE(end + 2, out + room) << src;
        } catch (const MError& e) {
            ASSERT_EQ(e.cls, 6) << src;
        }
        for (int k = 0; k < 64; k++) ASSERT_EQ(uint8_t(out[room + k]), 0x5A) << src;
    }
}

TEST_F(CompilerTest, LineTableLayout) {
    // Entries {hash, length, offset} grow up, texts grow down from the
    // capacity; the text offset is 0 once compilation ends.
    stap = area_.data() + 1;   // the table is placed 4-aligned
    const char* src = "S AB=1,C=2,AB=3";
    CompiledText t = compile_text(src, std::strlen(src));
    EXPECT_EQ(reinterpret_cast<uintptr_t>(t.clvntbl) % 4, 0u);
    EXPECT_EQ(t.nlocals, 2);
    EXPECT_EQ(t.code, reinterpret_cast<char*>(t.clvntbl) + CLVN_LINE_CAPACITY);
    uint16_t count, text, off0, off1;
    std::memcpy(&count, t.clvntbl, 2);
    std::memcpy(&text, t.clvntbl + 2, 2);
    std::memcpy(&off0, t.clvntbl + 6, 2);
    std::memcpy(&off1, t.clvntbl + 10, 2);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(text, 0);
    EXPECT_EQ(t.clvntbl[4], uint8_t('A' + 'B'));
    EXPECT_EQ(t.clvntbl[5], 2);
    EXPECT_EQ(off0, 48);
    EXPECT_EQ(std::memcmp(t.clvntbl + off0, "AB", 2), 0);
    EXPECT_EQ(t.clvntbl[8], uint8_t('C'));
    EXPECT_EQ(off1, 47);
    EXPECT_EQ(stap, t.end + 2);
}

TEST_F(CompilerTest, ErrorPositionKeepsTheFirstWithin512) {
    // Routine lines: the first error whose position is at most 512 is kept,
    // with its line number.
    uint8_t table[CLVN_ROUTINE_CAPACITY];
    clvn_init(table, CLVN_ROUTINE_CAPACITY);
    char* out = area_.data();
    cmp_begin(out, stap_limit, table, nullptr);
    std::string far = "W " + std::string(600, '1') + ",(";   // error beyond column 512
    std::string line2 = "W 1,(2";
    std::string line3 = "W $ZFOO";
    cmp_set_origin(far.data(), 1, 1);
    cmp_line_prefix(far.data(), int32_t(far.size()), 0, 0);
    int32_t line = 0, pos = 0;
    EXPECT_FALSE(cmp_error_pos(&line, &pos));
    cmp_set_origin(line2.data(), 1, 2);
    cmp_line_prefix(line2.data(), int32_t(line2.size()), 0, 0);
    cmp_set_origin(line3.data(), 1, 3);
    cmp_line_prefix(line3.data(), int32_t(line3.size()), 0, 0);
    ASSERT_TRUE(cmp_error_pos(&line, &pos));
    EXPECT_EQ(line, 2);
    EXPECT_EQ(pos, 7);   // after "(2" with the origin's bias of 1
}

TEST_F(CompilerTest, ArgumentIndirectionText) {
    // The argument list of a SET compiled from text, ended by 0x0070; text
    // left over gives 0x0041.
    char* out = area_.data();
    const char* text = "A=1,B=2";
    char* end = cmp_args_text(C_SET, text, std::strlen(text), out, stap_limit);
    std::vector<uint16_t> w;
    for (char* p = out; p < end; p += 2) w.push_back(get_w(p));
    std::vector<uint16_t> expect = {repeat_word(C_SET_LOCAL, 2), 0x4170, 0x0140, 0x4270, 0x0240, W_INDIRECT_END};
    EXPECT_EQ(w, expect);
    const char* bad = "A=1)";
    end = cmp_args_text(C_SET, bad, std::strlen(bad), out, stap_limit);
    EXPECT_EQ(get_w(end - 2), W_INDIRECT_END);
    EXPECT_EQ(get_w(out), cmd_err_word(CE_OTHER));
}

TEST_F(CompilerTest, NameIndirectionText) {
    char* out = area_.data();
    struct Case {
        const char* text;
        unsigned flags;
        int status;
        int error;
    } cases[] = {
        {"X(1,2)", 3, 0, 0},     // a subscripted local
        {"^G(1)", 3, 0, 0},      // a global
        {"^G", 1, 1, CE_GLOBAL}, // globals not allowed
        {"X(1", 3, 1, 0},        // an error word was written
        {"X Y", 3, 2, 0},        // text left over
        {"@Y@(1)", 3, 0, 0},     // indirection of indirection
    };
    for (const Case& c : cases) {
        VarrefResult r = cmp_varref_text(c.flags, c.text, std::strlen(c.text), out, stap_limit, false);
        EXPECT_EQ(r.status, c.status) << c.text;
        EXPECT_EQ(r.error, c.error) << c.text;
    }
    VarrefResult r = cmp_varref_text(3, "AB(1)", 5, out, stap_limit, false);
    ASSERT_EQ(r.status, 0);
    EXPECT_EQ(get_w(out), 0x0171);   // inline name: no table for indirection
}

TEST_F(CompilerTest, PatternText) {
    char* out = area_.data();
    char* end = nullptr;
    EXPECT_EQ(cmp_pattern_text("3N1\"-\"4N", 8, out, stap_limit, &end), 0x03A9);
    EXPECT_EQ(cmp_pattern_text("1(1N,1A)", 8, out, stap_limit, &end), OP_PATTERN_GENERAL);
    EXPECT_EQ(cmp_pattern_text("1N)", 3, out, stap_limit, &end), 0);
    EXPECT_EQ(cmp_pattern_text("1Z", 2, out, stap_limit, &end), 0);
}

TEST(CompilerSearch, SortedTables) {
    // Counted names "AB", "B", "BA" at offsets 0, 3, 5; values 1, 2, 3.
    static const uint8_t names[] = {2, 'A', 'B', 1, 'B', 2, 'B', 'A'};
    static const NameTabEntry entries[] = {{1, 0}, {2, 3}, {3, 5}};
    NameTab tab{names, 3, entries};
    EXPECT_EQ(name_bsearch(&tab, "AB", 2), 1);
    EXPECT_EQ(name_bsearch(&tab, "B", 1), 2);
    EXPECT_EQ(name_bsearch(&tab, "BA", 2), 3);
    EXPECT_EQ(name_bsearch(&tab, "A", 1), 0);
    EXPECT_EQ(name_bsearch(&tab, "C", 1), 0);
    EXPECT_EQ(name_bsearch(nullptr, "AB", 2), 0);
    static const uint8_t base[16] = {};
    static const CodeTabEntry codes[] = {{-5, 1}, {3, 2}, {9, 7}};
    CodeTab ct{3, base, codes};
    EXPECT_EQ(code_bsearch(&ct, -5), base + 1);
    EXPECT_EQ(code_bsearch(&ct, 9), base + 7);
    EXPECT_EQ(code_bsearch(&ct, 4), nullptr);
}

}  // namespace
}  // namespace zvk
