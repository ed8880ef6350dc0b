// Pattern match: both compiled forms against a plain backtracking matcher
// written here from the pattern text, on generated patterns and strings;
// the listed edge cases; indirect patterns, errors, string-stack
// exhaustion and interrupts.
#include <gtest/gtest.h>

#include <cctype>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "engine/compiler/compiler.h"
#include "engine/levels/levels.h"
#include "engine/vm/vm.h"
#include "engine/functions/functions.h"
#include "engine/functions/pattern.h"
#include "engine/compiler/pcode.h"
#include "engine/job/jobs.h"
#include "job_fixture.h"

using namespace zvk;

namespace {

// ---- the reference matcher ----------------------------------------------------------

struct RAtom;
using RSeq = std::vector<RAtom>;
// One counted piece of a pattern. one_rep looks at is_lit first, then at alts, and falls back to
// mask, so a literal or an alternation leaves mask at 0.
struct RAtom {
    int min = 0, max = -1;   // -1: no maximum
    int mask = 0;            // class letters, 0 for a literal or alternation
    std::string lit;
    // A flag of its own, because the literal "" is legal and an empty lit could not be told from
    // no literal.
    bool is_lit = false;
    std::vector<RSeq> alts;
};

// Clearing bit 0x20 folds lower case onto upper case. A is 0x24, the bits of U (0x20) and L (0x04)
// together, so it takes letters of either case.
int letter_mask(char c) {
    switch (c & ~0x20) {
    case 'A': return 0x24;
    case 'C': return 0x02;
    case 'E': return 0x01;
    case 'L': return 0x04;
    case 'N': return 0x08;
    case 'P': return 0x10;
    case 'U': return 0x20;
    default: return 0;
    }
}

// Each result carries bit 0x01, which is why E matches any byte. Bytes from 128 up have that bit
// alone, so "1A" refuses "\xe9" while "1E" takes it.
int char_class(unsigned char c) {
    if (c >= 128) return 0x01;
    if (c < 32 || c == 127) return 0x03;
    if (c >= 'a' && c <= 'z') return 0x05;
    if (c >= 'A' && c <= 'Z') return 0x21;
    if (c >= '0' && c <= '9') return 0x09;
    return 0x11;
}

// Parses the pattern text (only well-formed texts are given to it).
RSeq parse(const std::string& t, size_t& i) {
    RSeq seq;
    // Anything but a digit or a point ends the sequence, and i stays on it. That is how a nested
    // call hands the ',' or ')' back to the alternation that made it.
    while (i < t.size() && (std::isdigit(uint8_t(t[i])) || t[i] == '.')) {
        RAtom a;
        int n = 0;
        bool have = false;
        while (i < t.size() && std::isdigit(uint8_t(t[i]))) n = n * 10 + (t[i++] - '0'), have = true;
        // With a point the two ends are separate and either may be left out: "1.3" gives 1 and 3,
        // ".2" gives 0 and 2, "1." gives 1 and no maximum. Without one, "3" sets both ends to 3.
        if (i < t.size() && t[i] == '.') {
            ++i;
            a.min = have ? n : 0;
            int m = 0;
            bool hm = false;
            while (i < t.size() && std::isdigit(uint8_t(t[i]))) m = m * 10 + (t[i++] - '0'), hm = true;
            a.max = hm ? m : -1;
        } else {
            a.min = a.max = n;
        }
        if (t[i] == '"') {
            a.is_lit = true;
            ++i;
            for (;;) {
                if (t[i] == '"') {
                    // A doubled quote stands for one quote and does not end the literal: the text
                    // "a""b" yields a"b.
                    if (i + 1 < t.size() && t[i + 1] == '"') {
                        a.lit += '"';
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                a.lit += t[i++];
            }
        } else if (t[i] == '(') {
            ++i;
            for (;;) {
                a.alts.push_back(parse(t, i));
                // The nested parse stopped at ',' or ')'. Either is consumed here, and only ')'
                // ends the list.
                if (t[i++] == ')') break;
            }
        } else {
            while (i < t.size() && std::isalpha(uint8_t(t[i]))) {
                int m = letter_mask(t[i++]);
                // E takes over whatever its place among the letters: "AE" and "EA" both end as
                // 0x01.
                a.mask = m == 0x01 ? 0x01 : (a.mask == 0x01 ? 0x01 : a.mask | m);
            }
        }
        seq.push_back(a);
    }
    return seq;
}

using Next = std::function<bool(size_t)>;

// Declared ahead because the matcher is mutually recursive: match_from calls reps, reps calls
// one_rep, and one_rep comes back here for an alternation.
bool match_from(const RSeq& seq, size_t k, const std::string& s, size_t p, const Next& done);

// Matches one repetition of an atom from p, calling next(q) for each end.
bool one_rep(const RAtom& a, const std::string& s, size_t p, const Next& next) {
    if (a.is_lit) {
        if (p + a.lit.size() <= s.size() && s.compare(p, a.lit.size(), a.lit) == 0) return next(p + a.lit.size());
        return false;
    }
    // next stands for the whole rest of the match, so an alternative that fits here but fails
    // later returns false and the following one is tried. This is the backtracking.
    if (!a.alts.empty()) {
        for (const RSeq& alt : a.alts)
            if (match_from(alt, 0, s, p, next)) return true;
        return false;
    }
    if (p < s.size() && (char_class(uint8_t(s[p])) & a.mask)) return next(p + 1);
    return false;
}

// Counts from the minimum upwards.  A repetition that matches nothing
// helps only while the minimum is not reached.
bool reps(const RAtom& a, const std::string& s, size_t p, int count, const Next& done) {
    // The rest of the pattern is tried before another repetition is taken, so the fewest
    // repetitions win. For "0N" the minimum and maximum are both 0, and only the empty match is
    // offered.
    if (count >= a.min && done(p)) return true;
    if (a.max >= 0 && count >= a.max) return false;
    return one_rep(a, s, p, [&](size_t q) {
        // Without this test an atom with no maximum whose repetition can be empty, as in
        // "1.(1N,.E)", would recurse at the same position without end. Below the minimum empty
        // repetitions must count, or 2"" could not match "".
        if (q == p && count >= a.min) return false;
        return reps(a, s, q, count + 1, done);
    });
}

// Continuation style: atom k gets the match of atoms k + 1 onwards as its done. The lambdas
// capture by reference, which holds because they are called only while these frames are still
// active.
bool match_from(const RSeq& seq, size_t k, const std::string& s, size_t p, const Next& done) {
    if (k == seq.size()) return done(p);
    return reps(seq[k], s, p, 0, [&](size_t q) { return match_from(seq, k + 1, s, q, done); });
}

bool reference(const std::string& pattern, const std::string& s) {
    size_t i = 0;
    RSeq seq = parse(pattern, i);
    // Accepts only an end at the last character. "1.3N" on "1234" reaches ends 1, 2 and 3, each is
    // refused here, and the maximum stops the count.
    return match_from(seq, 0, s, 0, [&](size_t q) { return q == s.size(); });
}

// ---- the fixture ----------------------------------------------------------------------

class PatternTest : public test::JobFixture {
protected:
    void SetUp() override {
        JobFixture::SetUp();
    }

    // Compiles the pattern text; returns the pattern word (0 when it is
    // not a pattern).
    uint16_t compile(const std::string& pattern) {
        char* end = nullptr;
        return cmp_pattern_text(pattern.data(), pattern.size(), reinterpret_cast<char*>(code_),
                                reinterpret_cast<char*>(code_) + sizeof code_, &end);
    }

    // Compiles and runs in one step. A pattern that fails to compile is reported but does not stop
    // the call, since gtest's ASSERT macros cannot be used in a function that returns a value.
    bool match(const std::string& pattern, const std::string& s, uint16_t* word_out = nullptr) {
        uint16_t w = compile(pattern);
        EXPECT_NE(w, 0) << pattern;
        if (word_out) *word_out = w;
        // pat_match_word is given only the value and the word, so pcodep has to be set to the
        // start of the compiled code before each call.
        pcodep = code_;
        mval v;
        // The length is narrowed to 16 bits, so a test string must stay within 65535 bytes; the
        // longest used here has 60000.
        v.set_str(const_cast<char*>(s.data()), uint16_t(s.size()), MF_STORE_DATA);
        return pat_match_word(v, w);
    }

    // Gives the error text if the line left one and its output otherwise, so a table can hold
    // either in one column. Output written before an error is dropped.
    std::string run(const std::string& line) {
        ecode_add(nullptr, 0);
        std::string out = direct(line);
        std::string ec = ecode();
        return ec.empty() ? out : ec;
    }

    // Every compile writes from the start again, so only the latest pattern can be matched.
    alignas(8) uint16_t code_[4096];
};

TEST_F(PatternTest, EdgeCasesOfBothForms) {
    struct Row {
        const char* pattern;
        const char* text;
        bool want;
    };
    // Rows with parentheses use the general form, the others the simple one. In 1.2(1"ab",1"a") on
    // "ababa" two repetitions cover at most four of the five characters, hence false.
    const Row rows[] = {
        {"1.3N", "1", true},       {"1.3N", "12", true},     {"1.3N", "123", true},
        {"1.3N", "", false},       {"1.3N", "1234", false},  {".E", "", true},
        {".E", "any text", true},  {"1E", "", false},        {".A1\"X\"", "ABX", true},
        {".A1\"X\"", "ABX1", false}, {"3N1\"-\"4N", "555-1234", true}, {"3N1\"-\"4N", "555-123", false},
        {"1(1N,1A)", "a", true},   {"1(1N,1A)", "-", false}, {".(1\"ab\",1\"a\")1\"c\"", "aababc", true},
        {"2(1\"ab\",1\"a\")", "aba", true}, {"1.2(1\"ab\",1\"a\")", "abab", true},
        {"1.2(1\"ab\",1\"a\")", "ababa", false},
        {".P", "-+.", true},       {"1C", "\x01", true},     {"1U1L", "Ab", true},
        {"1UL", "b", true},        {"1AE", "\xe9", true},    {"1A", "\xe9", false},
        {"0N", "", true},          {"2\"\"", "", true},      {"1\"a\"\"b\"", "a\"b", true},
        {"5N1(1A,1N)", "123", false},   // shorter than the minimum length
        {"1.(1N,.E)", "x", true},       // a repetition that may match nothing
    };
    for (const Row& r : rows) EXPECT_EQ(match(r.pattern, r.text), r.want) << r.pattern << " on " << r.text;
}

TEST_F(PatternTest, FormChosenByCompiler) {
    uint16_t w = 0;
    match("3N1\"-\"4N", "555-1234", &w);
    // The high byte counts the atoms: 3N, 1"-" and 4N make three.
    EXPECT_EQ(w, (3 << 8) | pcode::OP_PATTERN);
    match("1(1N,1A)", "1", &w);
    EXPECT_EQ(w, pcode::OP_PATTERN_GENERAL);
    EXPECT_EQ(compile("1N("), 0);
    EXPECT_EQ(compile("3Q"), 0);
}

// A count of 5000 in the general form is 4095, which as a maximum means
// none: 4100 digits still match.
TEST_F(PatternTest, GeneralCountClampedToNoMaximum) {
    // 4100 lies above 4095 and below 5000, so the match would fail if the clamped count were
    // enforced as a real maximum.
    std::string digits(4100, '7');
    EXPECT_TRUE(match("1.5000(1N)", digits));
    EXPECT_FALSE(match("1.5000(1N)", digits + "x"));
    // In the simple form counts keep up to 32767.
    EXPECT_TRUE(match("4100N", digits));
    EXPECT_FALSE(match("4099N", digits));
}

TEST_F(PatternTest, AgreesWithBacktrackingOnGeneratedPatterns) {
    // The fixed seed gives the same patterns and strings on every run, so a failure can be
    // repeated.
    std::mt19937 rng(12345);
    auto pick = [&](int n) { return int(rng() % unsigned(n)); };
    // The numbers passed to pick below are the sizes of these three arrays (10, 9 and 6) and must
    // change with them.
    const char* counts[] = {"1", "2", "0", ".", "1.", ".2", "1.2", "0.1", "2.3", "3"};
    const char* codes[] = {"A", "N", "L", "U", "P", "E", "AN", "LP", "UN"};
    const char* lits[] = {"\"a\"", "\"ab\"", "\"\"", "\"-\"", "\"1\"", "\"aA\""};
    std::function<std::string(int)> gen = [&](int depth) {
        std::string p;
        int atoms = 1 + pick(3);
        for (int a = 0; a < atoms; ++a) {
            p += counts[pick(10)];
            // At depth 0 only class letters and literals can be drawn, which ends the recursion;
            // gen(2) therefore nests parentheses at most two deep.
            int kind = pick(depth > 0 ? 3 : 2);
            if (kind == 0) {
                p += codes[pick(9)];
            } else if (kind == 1) {
                p += lits[pick(6)];
            } else {
                p += "(";
                int alts = 1 + pick(3);
                for (int k = 0; k < alts; ++k) {
                    if (k) p += ",";
                    p += gen(depth - 1);
                }
                p += ")";
            }
        }
        return p;
    };
    // Lower case, upper case, a digit and punctuation, so that the classes in codes can both match
    // and fail. pick(5) leaves out the terminating zero.
    const char alphabet[] = "aA1-b";
    int checked = 0;
    for (int round = 0; round < 400; ++round) {
        std::string pat = gen(2);
        for (int k = 0; k < 12; ++k) {
            std::string s;
            int len = pick(8);
            for (int i = 0; i < len; ++i) s += alphabet[pick(5)];
            ASSERT_EQ(match(pat, s), reference(pat, s)) << pat << " on \"" << s << "\"";
            ++checked;
        }
    }
    EXPECT_EQ(checked, 4800);
}

TEST_F(PatternTest, OperatorNegationIndirectionAndErrors) {
    direct("W \"\"");   // the first line sets up the level
    struct Row {
        const char* line;
        const char* want;
    };
    // "10" is a true match followed by a false one or by the negated operator. In the last row the
    // pattern ends at the underscore, and the result 1 is joined to "b".
    const Row rows[] = {
        {"W \"ABX\"?.A1\"X\",\"ABX\"'?.A1\"X\"", "10"},
        {"W \"a\"?1(1N,1A),\"a\"'?1(1N,1A)", "10"},
        {"W 123?3N,\"12a\"?3N", "10"},
        {"W \"123\"?@\"3N\",\"12\"?@\"3N\"", "10"},
        {"W \"a1\"?@\"1(1A,1N)1N\"", "1"},
        {"W \"a\"?@\"\"", ",Z<INDER>*XECUTE*:::5:8:,"},
        {"W \"a\"?@\"3Q\"", ",Z<SYNTX>*XECUTE*:::3:7:,"},
        {"W \"a\"?@\"1A \"", ",Z<SYNTX>*XECUTE*:::3:7:,"},
        {"W \"a\"?1.2(1A", ",Z<SYNTX>*XECUTE*:::3:9:,"},
        {"W \"a\"?1Q", ",Z<SYNTX>*XECUTE*:::3:7:,"},
        {"W \"a\"?3.2A", ",Z<SYNTX>*XECUTE*:::3:10:,"},
        {"W \"a\"?1A_\"b\"", "1b"},
    };
    for (const Row& r : rows) EXPECT_EQ(run(r.line), r.want) << r.line;
}

TEST_F(PatternTest, SimpleWordWithoutAtomsIsSyntaxError) {
    pcodep = code_;
    mval v;
    v.set_str(const_cast<char*>("a"), 1, MF_STORE_CODE);
    try {
        // The bare opcode has an atom count of 0 in its high byte. The error expected is 3:7, the
        // same as for an unknown pattern letter.
        pat_match_word(v, pcode::OP_PATTERN);
        FAIL() << "no error";
    } catch (const MError& e) {
        EXPECT_EQ(e.cls, 3);
        EXPECT_EQ(e.code, 7);
    }
}

TEST_F(PatternTest, StringStackExhaustionRaisesStkov) {
    std::string s(60000, 'a');
    char* saved = stap_limit;
    // Leaves 4096 bytes of string stack. The limit is global, so both paths put it back before
    // they check anything; FAIL returns from the test at once.
    stap_limit = stap + 4096;
    try {
        match(".A1(1\"a\",1\"b\")", s);
        stap_limit = saved;
        FAIL() << "no error";
    } catch (const MError& e) {
        stap_limit = saved;
        EXPECT_EQ(e.cls, 6);
        EXPECT_EQ(e.code, 5);
    }
}

TEST_F(PatternTest, PendingInterruptStopsLongMatch) {
    std::string s(20000, 'a');
    // Posted before the match starts, so it is already pending when the matcher runs.
    intr_post(INTR_BREAK);
    bool raised = false;
    try {
        // The string holds no "b", so no match exists, while the run of a's can be split into ones
        // and twos in a vast number of ways.
        match(".(1\"a\",1\"aa\")1\"b\"", s);
    } catch (const MError&) {
        raised = true;
    }
    // Runs whether or not the match threw, so that no interrupt stays pending for a later test;
    // the outcome is checked only afterwards.
    intr_reset();
    EXPECT_TRUE(raised);
}

}  // namespace
