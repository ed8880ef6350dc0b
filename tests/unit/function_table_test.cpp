// The function table: one primary row per function and special-variable
// code, keywords resolved as the scanner resolves them, and every word the
// compiler emits for a name dispatched to the handler its row names.
#include "engine/functions/function_table.h"

#include <gtest/gtest.h>
#include <set>
#include <string>
#include <vector>

#include "base/stringstack.h"
#include "engine/compiler/compiler.h"
#include "engine/compiler/scanner.h"
#include "engine/job/job.h"
#include "tests/unit/compile_fixture.h"

using namespace zvk;
using namespace zvk::pcode;
using fntab::kRows;
using fntab::Row;
using fntab::What;

namespace {

bool same(const fntab::Run& a, const fntab::Run& b) { return a.i == b.i && a.v == b.v; }

TEST(FunctionTable, EveryCodeHasExactlyOnePrimaryRow) {
    std::vector<int> functions(256, 0), variables(256, 0);
    for (const Row& r : kRows) {
        if (r.what == What::Function) ++functions[r.code];
        if (r.what == What::Variable) ++variables[r.code];
    }
    for (int code = FN_ASCII; code <= FN_ZCHAR; ++code) {
        EXPECT_EQ(functions[code], 1) << "function code " << code;
        ASSERT_NE(fntab::function_row(unsigned(code)), nullptr);
        EXPECT_EQ(fntab::function_row(unsigned(code))->code, code);
    }
    for (int code = 0; code < SV_COUNT; ++code) {
        EXPECT_EQ(variables[code], 1) << "variable code " << code;
        ASSERT_NE(fntab::variable_row(unsigned(code)), nullptr);
        EXPECT_EQ(fntab::variable_row(unsigned(code))->slot.column, kSvWord[code] & 15u);
    }
    // No primary rows beyond the codes.
    for (int code = 0; code < 256; ++code) {
        if (code < FN_ASCII || code > FN_ZCHAR) EXPECT_EQ(functions[code], 0) << code;
        if (code >= SV_COUNT) EXPECT_EQ(variables[code], 0) << code;
    }
}

// Abbreviations, the order of rows that share a prefix, names that are a
// function and a variable at once, and names that belong to no row.
TEST(FunctionTable, KeywordsResolveLikeTheScanner) {
    struct {
        const char* name;
        bool function;
        int code;  // -1: no row
    } cases[] = {
        {"A", true, FN_ASCII},
        {"A", false, -1},
        {"ST", false, SV_STACK},
        {"ST", true, FN_STACK},
        {"S", false, SV_STORAGE},
        {"STO", false, SV_STORAGE},
        {"S", true, FN_SELECT},
        {"SY", false, SV_SYSTEM},
        {"ZHL", false, SV_HOROLOG},
        {"ZHL", true, FN_ZHL},
        {"ZH", true, FN_ZHEX},
        {"ZH", false, -1},
        {"ZORDER", true, FN_QUERY},
        {"ZO", false, SV_ZORDER},
        {"ZX", false, SV_X},
        {"ZCR", true, FN_ZCRC},
        {"ZCRE", true, FN_CREATEOBJECT},
        {"ZZVK", true, FN_ZZVK},
        {"ZZV", true, -1},
        {"ZVKOBJECTS", false, SV_ZVKOBJECTS},
        {"ZVKOBJECT", false, -1},
        {"Z", false, -1},
        {"TEXTS", true, -1},
        {"T", false, SV_TEST},
        {"T", true, FN_TEXT},
        {"TR", true, FN_TRANSLATE},
        {"TR", false, SV_TRESTART},
        {"ZB", false, SV_ZB},
        {"ZB", true, FN_ZBOOLEAN},
        {"ZBN", true, FN_ZBN},
        {"ZBNO", true, FN_ZBNOT},
        // Nothing but a letter A-Z begins a keyword.
        {"", true, -1},
        {"@", false, -1},
        {"[", true, -1},
    };
    for (const auto& k : cases) {
        const Row* r = fntab::keyword_lookup(k.name, std::string(k.name).size(), k.function);
        if (k.code < 0) {
            EXPECT_EQ(r, nullptr) << k.name;
            continue;
        }
        ASSERT_NE(r, nullptr) << k.name;
        EXPECT_EQ(r->code, k.code) << k.name;
        EXPECT_EQ(r->what == What::Function || r->what == What::FunctionName, k.function) << k.name;
    }
}

// A string-stack area of the test's own for the compiler.
class FunctionTableCompile : public test::CompileAreaTest {
  protected:
    // The first word of the WRITE argument's code in "W <expr>", or 0.
    uint16_t first_word(const std::string& expr) {
        stap = area_.data();
        const std::string src = "W " + expr;
        CompiledText t = compile_text(src.data(), src.size());
        for (char* p = t.code; p < t.end; p += 2)
            if (get_w(p) == WR_EXPR) return get_w(p + 2);
        return 0;
    }
};

// The rows of a code: its primary row and its forms.
std::vector<const Row*> rows_of(const Row& primary) {
    const bool fn = primary.what == What::Function;
    std::vector<const Row*> out;
    for (const Row& r : kRows)
        if (r.code == primary.code && (fn ? (r.what == What::Function || r.what == What::FunctionForm)
                                          : (r.what == What::Variable || r.what == What::VariableForm)))
            out.push_back(&r);
    return out;
}

// Every name, compiled with its fewest and with its most arguments (up to
// four), gives a word that optab dispatches to a handler of the name's own
// rows, and the disassembler's name of that word is a keyword of the code.
TEST_F(FunctionTableCompile, CompiledWordsReachTheirRowsHandler) {
    std::set<int> checked;
    for (const Row& r : kRows) {
        if (r.what != What::Function && r.what != What::Variable) continue;
        if (r.slot.kind == 0) continue;  // reserved names that compile to an error
        std::vector<std::string> sources;
        if (r.what == What::Variable) {
            sources.push_back(std::string("$") + r.name);
        } else if (r.code == FN_SELECT) {
            sources.push_back("$SELECT(X:Y)");
        } else if (r.code == FN_ZBN) {
            sources = {"$ZBN(X)", "$ZBN(\"\",X)", "$ZBN(\"\",X,X,X)"};
        } else if (r.code == FN_ZCALL) {
            continue;  // an external reference, covered by the golden table
        } else {
            for (unsigned n : {unsigned(r.min_args), r.max_args < 4 ? unsigned(r.max_args) : 4u}) {
                std::string args;
                for (unsigned k = 0; k < (n ? n : 1); ++k) args += k ? ",X" : "X";
                sources.push_back(std::string("$") + r.name + "(" + args + ")");
            }
        }
        const auto own = rows_of(r);
        for (const std::string& src : sources) {
            const uint16_t w = first_word(src);
            ASSERT_NE(w, 0) << src;
            const fntab::Run run = fntab::dispatched(w);
            bool found = false;
            for (const Row* o : own) found = found || same(o->run, run);
            EXPECT_TRUE(found) << src << " word " << std::hex << w;
            const Row* named = fntab::word_row(w);
            ASSERT_NE(named, nullptr) << src;
            EXPECT_TRUE(same(named->run, run)) << src;
            const std::string name = fntab::word_name(w);
            const Row* back = fntab::keyword_lookup(name.data(), name.size(), r.what == What::Function);
            ASSERT_NE(back, nullptr) << src << " named " << name;
            EXPECT_TRUE(same(fntab::dispatched(w), run)) << src;
            checked.insert(r.what == What::Function ? r.code : 1000 + r.code);
        }
    }
    // All variables and all functions that compile to a word of their own.
    EXPECT_EQ(checked.size(), size_t(SV_COUNT) + (FN_ZCHAR - FN_ASCII + 1) - 4);
}

// Every row's word dispatches to the row's handler: rows that name the same
// word in a column of one handler name the same handler, and operators and
// the compiler's own forms reach theirs.  Columns without rows hold the
// entry that reports a damaged operand.
TEST(FunctionTable, EveryRowsWordReachesItsHandler) {
    for (const Row& r : kRows) {
        if (r.slot.kind == 0 || r.slot.sub == fntab::kOtherSubs) continue;
        const uint16_t w =
            uint16_t(r.slot.kind << 4 | r.slot.column | (r.slot.sub > 0 ? r.slot.sub << 8 : 0));
        EXPECT_TRUE(same(fntab::dispatched(w), r.run))
            << (r.name ? r.name : "form") << " code " << int(r.code) << " word " << std::hex << w;
    }
    for (uint16_t w : {uint16_t(0x00AC), uint16_t(0x00AF), uint16_t(0x00B0), uint16_t(0x00DB)}) {
        const fntab::Run run = fntab::dispatched(w);
        EXPECT_TRUE(run.i == &op_none_int || run.v == &op_none_val) << std::hex << w;
        EXPECT_EQ(fntab::word_row(w), nullptr) << std::hex << w;
    }
    // Sub-functions of shared columns that no row names.
    struct {
        uint16_t word;
        fntab::Run run;
    } rest[] = {
        {0x10BF, op_unavailable_int}, {0x08CD, zfn::no_such_function}, {0x0FD8, op_s_bad_subcode},
        {0x05DE, op_unavailable_val}, {0x14EF, op_v_bad_subcode},      {0xFFEF, op_v_bad_subcode},
    };
    for (const auto& k : rest) EXPECT_TRUE(same(fntab::dispatched(k.word), k.run)) << std::hex << k.word;
}

}  // namespace
