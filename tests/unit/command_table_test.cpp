// The command table: one row per command code, and the keyword lookup that
// the compiler makes through it.
#include "engine/commands/command_table.h"

#include <cstring>
#include <gtest/gtest.h>
#include <string>

using namespace zvk;
using namespace zvk::pcode;

namespace {

int code_of(const std::string& text) {
    const CommandRow* r = command_by_keyword(text.data(), text.size());
    return r ? r->code : -1;
}

}  // namespace

TEST(CommandTable, EveryCommandCodeHasExactlyOneRowWithAHandler) {
    for (unsigned code = 0; code < C_COUNT; ++code) {
        int rows = 0;
        for (const CommandRow& r : kCommands)
            if (r.code == code) {
                ++rows;
                EXPECT_NE(r.run, nullptr) << code;
                EXPECT_NE(r.name, nullptr) << code;
                // A row that a keyword selects can be compiled.
                if (r.keyword) EXPECT_NE(r.compile, nullptr) << r.keyword;
            }
        EXPECT_EQ(rows, 1) << code;
    }
}

TEST(CommandTable, EveryKeywordFromItsShortestFormOnSelectsItsRowAndNoShorterOne) {
    for (const CommandRow& r : kCommands) {
        for (auto [kw, shortest] : {std::pair{r.keyword, r.shortest}, std::pair{r.alias, r.alias_shortest}}) {
            if (!kw) continue;
            std::string word = kw;
            for (size_t n = shortest; n <= word.size(); ++n)
                EXPECT_EQ(code_of(word.substr(0, n)), r.code) << kw;
            if (shortest > 1) EXPECT_NE(code_of(word.substr(0, shortest - 1)), r.code) << kw;
            EXPECT_EQ(code_of(word + "X"), -1) << kw;
        }
    }
}

TEST(CommandTable, AbbreviationsThatShareTheirFirstLetters) {
    struct {
        const char* text;
        int code;
    } cases[] = {
        {"H", C_H},       {"HA", C_H},         {"HAL", C_HALT},     {"HAN", C_HANG},
        {"E", C_ELSE},    {"EST", -1},         {"ESTA", C_ESTART},  {"ESTO", C_ESTOP},
        {"ET", -1},       {"ETR", C_ETRIGGER}, {"T", -1},           {"TR", -1},
        {"TS", C_TSTART}, {"TC", C_TCOMMIT},   {"TRE", C_TRESTART}, {"TRO", C_TROLLBACK},
        {"Z", -1},        {"ZS", C_ZSAVE},     {"ZSE", C_ASSIGN},   {"ZSY", C_ZSYNC},
        {"ZJ", C_JOB},    {"ZP", C_PRINT},     {"ZZ", C_ZZVK},      {"ZD", C_ZDEALLOCATE},
        {"A", C_ASSIGN},  {"P", C_PRINT},      {"J", C_JOB},        {"SETX", -1},
        // Nothing but a letter A-Z begins a keyword: the characters on
        // either side of that range, and no text at all.
        {"@", -1},        {"[", -1},           {"", -1},
    };
    for (auto& k : cases) EXPECT_EQ(code_of(k.text), k.code) << k.text;
}
