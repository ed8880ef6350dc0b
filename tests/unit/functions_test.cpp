// The intrinsic functions, run as direct-mode lines: tables of calls and
// their exact results, grouped by function, with the edge cases that
// matter; errors are checked by their $ECODE entries (M code, class and
// code), not only by name.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/levels/levels.h"
#include "engine/functions/functions.h"
#include "engine/routines/routine.h"
#include "engine/locals/locals.h"
#include "base/values.h"
#include "job_fixture.h"

using namespace zvk;

namespace {

// One call: the WRITE arguments and what they write, or, when `ecode`
// starts with ",", the $ECODE that the line leaves.
struct Case {
    // The text after "W ". It may hold several arguments separated by commas, whose outputs then
    // run together in want.
    const char* args;
    std::string want;
};

// Fixture for the calls below. set() puts locals straight into the store without going through the
// compiler, run() executes one direct-mode line, and check() compares a table of them. The cases
// of a table share one job, so locals set earlier in a test stay visible to later lines.
class FnTest : public test::JobFixture {
protected:
    void SetUp() override {
        JobFixture::SetUp();
    }

    // A value for set(): an integer or a string.
    struct V {
        bool is_int;
        int32_t i;
        std::string s;
        // Both constructors are implicit so that a subscript list can mix kinds, as in {2, "x"}.
        V(int v) : is_int(true), i(v) {}
        V(const char* v) : is_int(false), i(0), s(v) {}
        // The string form hands over a pointer into s, so this V must stay alive while the mval is
        // in use. The length is cast to 16 bits.
        mval m() const {
            mval r;
            if (is_int) r.set_int(i);
            else r.set_str(const_cast<char*>(s.data()), uint16_t(s.size()), 0);
            return r;
        }
    };

    // name(subs) = value, made through the local store.
    void set(const std::string& name, std::vector<V> subs, V value) {
        // The reference is built on the string stack as scratch space; putting the old top back at
        // the end drops it again.
        char* base = stap;
        // The block is used as a varref with mvals behind it, so the top must be aligned before
        // the push.
        stap_align8();
        // One block holds the header and, directly after it, one mval for each subscript.
        auto* r = reinterpret_cast<varref*>(stap_push(sizeof(varref) + subs.size() * sizeof(mval)));
        // Clears the header fields that are not filled in below. The subscripts lie behind it and
        // are written one by one.
        std::memset(r, 0, sizeof *r);
        r->kind = REF_NAMED;
        r->name = lvname_pack(name.data(), name.size(), &r->namelen);
        r->nsubs = uint16_t(subs.size());
        for (size_t i = 0; i < subs.size(); ++i) r->subs()[i] = subs[i].m();
        DV* d = lvn_lookup(1, r);
        // v may point at the text of value, which is a parameter by value and so lives until the
        // store is done.
        mval v = value.m();
        dv_store(d, &v);
        stap = base;
    }
    void set(const std::string& name, V value) { set(name, {}, value); }

    // Runs "W args": what it writes, or the $ECODE it leaves after an error.
    std::string run(const std::string& args) {
        // Resets the error list first; an entry left by an earlier line would otherwise be taken
        // for the result of this one.
        ecode_add(nullptr, 0);
        std::string out = direct("W " + args);
        std::string ec = ecode();
        // An error takes precedence over output: whatever the line wrote before it failed is
        // dropped from the result.
        return ec.empty() ? out : ec;
    }

    void check(const std::vector<Case>& cases) {
        // EXPECT rather than ASSERT, so one wrong case does not hide the rest, and code after
        // check() that restores job state still runs.
        for (const Case& c : cases) EXPECT_EQ(run(c.args), c.want) << "W " << c.args;
    }
};

// The $ECODE of a direct-mode error (class, code), with its M code.
std::string err(const char* mcode, const char* name, int cls, int code, const char* extra = "") {
    // err("M3", "SYNTX", 5, 23) gives ",M3,Z<SYNTX>*XECUTE*:::5:23:,". With an empty mcode the M
    // part and its comma are left out, and extra goes between the last colon and the closing
    // comma.
    std::string e = ",";
    if (*mcode) e += std::string(mcode) + ",";
    return e + "Z<" + name + ">*XECUTE*:::" + std::to_string(cls) + ":" + std::to_string(code) + ":" + extra +
           ",";
}

// Positions count from 1 and a range is clipped to the text: -5 to 2 on "abc" covers only 1 and 2,
// giving "ab". A single position is not moved into range, so -1 alone gives an empty string.
TEST_F(FnTest, Extract) {
    set("S", "abc");
    check({
        {"$E(S)", "a"},
        {"$E(S,0)", ""},
        {"$E(S,4)", ""},
        {"$E(S,-5,2)", "ab"},
        {"$E(S,2,99)", "bc"},
        {"$E(S,2)", "b"},            // constant form {1, 1}
        {"$E(S,3,3)", "c"},
        {"$E(S,2,1)", ""},
        {"$E(S,256)", ""},           // start offset 255, beyond the end
        {"$E(S,2,300)", "bc"},       // too long for the constant form
        {"$E(\"\",1)", ""},
        {"$E(S,-1)", ""},
        {"$E(S,1+1,1+2)", "bc"},     // evaluated positions
    });
}

// The result is the position after the match, or 0 without one: "c" sought from 4 in "abcabc" is
// found at 6 and gives 7. An empty search string matches at the start position, which is raised to
// 1 but not limited by the length, hence 5 for "abc".
TEST_F(FnTest, Find) {
    set("X", "c");
    check({
        {"$F(\"abc\",\"\")", "1"},
        {"$F(\"abc\",\"\",5)", "5"},
        {"$F(\"abc\",\"\",-3)", "1"},
        {"$F(\"\",\"\")", "1"},
        {"$F(\"\",\"x\")", "0"},
        {"$F(\"abcabc\",\"c\",4)", "7"},   // one-character literal form
        {"$F(\"abcabc\",X,4)", "7"},       // general form
        {"$F(\"abcabc\",\"bc\")", "4"},
        {"$F(\"abcabc\",\"bc\",3)", "7"},
        {"$F(\"abc\",\"c\",0)", "4"},
        {"$F(\"abcabc\",\"c\",7)", "0"},
        {"$F(\"abc\",\"abcd\")", "0"},
        {"$F(\"aaa\",\"aa\")", "3"},
    });
}

// With a fourth argument the second is a bit mask, and the result is the position of the byte
// itself. Mode bit 1 searches downwards; bit 2 seeks a byte that lacks some mask bit instead of
// one that has them all. "B" is hex 42 and "A", "B", "C" are 41, 42, 43, so from 1 upwards "B" is
// the first with both bits, and from 3 downwards "C" already fits.
TEST_F(FnTest, FindBitMask) {
    check({
        {"$F(\"ABC\",\"B\",1,0)", "2"},
        {"$F(\"ABC\",\"B\",3,1)", "3"},
        {"$F(\"ABC\",\"B\",1,1)", "0"},
        {"$F(\"ABC\",\"B\",1,3)", "1"},
        {"$F(\"ABC\",\"B\",2,2)", "0"},
        {"$F(\"ABC\",\"B\",-4,0)", "2"},
        {"$F(\"ABC\",\"B\",9,1)", "3"},     // from the end downwards
        {"$F(\"\",\"BC\",1,0)", "0"},       // empty text first
        {"$F(\"ABC\",\"BC\",1,0)", err("", "SYNTX", 5, 12)},
        {"$F(\"ABC\",\"\",1,0)", err("", "SYNTX", 5, 12)},
    });
}

// With a delimiter the result is the number of matches that do not overlap, plus one: "aaa" holds
// "aa" once, which makes 2. An empty text still counts as one piece, while an empty delimiter
// gives 0.
TEST_F(FnTest, Length) {
    check({
        {"$L(\"abc\")", "3"},
        {"$L(\"\")", "0"},
        {"$L(\"a,b,,c\",\",\")", "4"},
        {"$L(\"\",\",\")", "1"},
        {"$L(\"abc\",\"\")", "0"},
        {"$L(\"aaa\",\"aa\")", "2"},
        {"$L(\"a::b::\",\"::\")", "3"},
    });
}

TEST_F(FnTest, Piece) {
    set("M", 2);
    set("Z", 0);
    set("D", ",");
    // A text without the delimiter is all piece 1. Matches are taken from the left, so "a:::b"
    // splits at the first two colons and piece 2 is ":b". A range keeps the delimiters between its
    // pieces, which is why "ab" split by "ab" gives "ab" for pieces 1 to 2.
    check({
        {"$P(\"a,b,c\",\",\",2)", "b"},
        {"$P(\"a,b,c\",\",\",0)", ""},
        {"$P(\"a,b,c\",\",\",2,9)", "b,c"},
        {"$P(\"a,b,c\",\",\")", "a"},
        {"$P(\"a,b,c\",\",\",4)", ""},
        {"$P(\"a,b,c\",\",\",-1,2)", "a,b"},
        {"$P(\"a,b,c\",\",\",3,2)", ""},
        {"$P(\"ab\",\"ab\")", ""},
        {"$P(\"ab\",\"ab\",1,2)", "ab"},
        {"$P(\"a\",\"ab\")", "a"},
        {"$P(\"a\",\"ab\",2)", ""},
        {"$P(\"abc\",\"\")", ""},
        {"$P(\"a::b::c\",\"::\",2)", "b"},
        {"$P(\"a::b::c\",\"::\",2,3)", "b::c"},
        {"$P(\"a:::b\",\"::\",2)", ":b"},
        {"$P(\"a,b,c\",\",\",M)", "b"},      // one-character delimiter, evaluated position
        {"$P(\"a,b,c\",\",\",Z)", ""},
        {"$P(\"a,b,c\",\",\",Z,M)", "a,b"},
        {"$P(\"a,b,c\",D,M,3)", "b,c"},      // general form
        {"$P(\",\",\",\")", ""},
        {"$P(\",,\",\",\",2)", ""},
        {"$P(\"a,b,c\",\",\",2,2)", "b"},
    });
}

// Pieces [m, n] of s by a plain scan from the start: what $PIECE must
// give however it got there.
std::string plain_pieces(const std::string& s, const std::string& d, int m, int n) {
    // Only the start is raised. For m = n = -1 the range becomes 1 to -1 and is empty, while -3 to
    // 10 becomes 1 to 10.
    if (m < 1) m = 1;
    // An empty delimiter must leave here: find() would match it at the same place for ever and the
    // loop below would not end.
    if (d.empty() || n < m) return "";
    std::vector<std::string> parts;
    size_t from = 0;
    for (;;) {
        size_t at = s.find(d, from);
        if (at == std::string::npos) break;
        parts.push_back(s.substr(from, at - from));
        // Continues after the whole delimiter, so overlapping matches do not count: "ababa" split
        // by "aba" gives "" and "ba".
        from = at + d.size();
    }
    // The rest after the last delimiter is a piece too, even when empty, so parts holds at least
    // one entry.
    parts.push_back(s.substr(from));
    std::string out;
    // The delimiter goes only between pieces, and an end beyond the last piece adds nothing.
    for (int i = m; i <= n && i <= int(parts.size()); ++i) out += (i > m ? d : "") + parts[size_t(i - 1)];
    return out;
}

// $PIECE called piece after piece, forwards, backwards, with ranges, on a
// string changed between the calls (in place, shortened, lengthened, kept
// the same length) and on two strings in turn, gives what a plain scan
// gives.  Each step runs after the walks of the one before.
TEST_F(FnTest, PieceWalksAgreeWithAPlainScan) {
    struct Step {
        const char* set;     // M commands that change L
        const char* delim;
    };
    // The steps build on each other and their order matters: each changes the L the previous one
    // left, and an empty command keeps L so that only the delimiter differs.
    const Step steps[] = {
        {"S L=\"\" F I=1:1:40 S L=L_I_\",\"", ","},
        {"S $P(L,\",\",20)=\"twenty\"", ","},
        {"S L=$TR(L,\"1\",\"9\")", ","},                 // same length, other bytes
        {"S L=$E(L,1,50)", ","},                          // shorter, same first bytes
        {"S L=L_\"x,y,,z\"", ","},                        // longer, same first bytes
        {"S L=\"\" F I=1:1:30 S L=L_I_$S(I#4:\"::\",1:\":::\")", "::"},
        {"", ":"},                                          // same string, other delimiter
        {"S L=\"\" F I=1:1:30 S L=L_\"ab\"_$S(I#3:\"a\",1:\"\")_I", "ab"},
        {"", "aba"},                                        // overlapping matches
        {"", ""},
    };
    // The order makes the starting piece jump forwards and back between calls. {25, 24} is an
    // empty range, and the last ones reach towards or past the end of the shorter strings.
    const std::pair<int, int> ranges[] = {{9, 12}, {30, 31}, {8, 8}, {25, 24}, {-3, 10}, {12, 60}, {50, 60}};
    for (const Step& step : steps) {
        SCOPED_TRACE(step.set + std::string(" / ") + step.delim);
        ASSERT_EQ(direct(step.set), "");
        // K is L with a "Q" put in the middle, "abcd" becoming "abQcd". The two strings thus share
        // their first half but differ after it, which matters when calls on them alternate.
        direct(std::string("S D=\"") + step.delim + "\",K=$E(L,1,$L(L)\\2)_\"Q\"_$E(L,$L(L)\\2+1,$L(L))");
        const std::string l = run("L"), k = run("K"), d = step.delim;
        // For the first L, 111 characters long, this is 58, well past its 41 pieces, so the walks
        // also ask for pieces that do not exist.
        const int top = int(l.size() / 2 + 3);
        std::string forward, backward, both;
        // Starts at -1 to include the positions below the first piece. The bar after every piece
        // makes empty ones visible in the comparison.
        for (int i = -1; i <= top; ++i) forward += plain_pieces(l, d, i, i) + "|";
        for (int i = top; i >= -1; --i) backward += plain_pieces(l, d, i, i) + "|";
        for (int i = 1; i <= top; ++i) both += plain_pieces(l, d, i, i) + "|" + plain_pieces(k, d, i, i) + "|";
        const std::string n = std::to_string(top), lit = "\"" + d + "\"";
        // The same walk runs with the delimiter as a literal and then as the variable D, since a
        // one-character literal is compiled to a form of its own.
        EXPECT_EQ(direct("F I=-1:1:" + n + " W $P(L," + lit + ",I),\"|\""), forward);
        EXPECT_EQ(direct("F I=-1:1:" + n + " W $P(L,D,I),\"|\""), forward);
        EXPECT_EQ(direct("F I=" + n + ":-1:-1 W $P(L,D,I),\"|\""), backward);
        // Alternates between L and K at the same piece number, so a position remembered for one
        // string must not be used for the other.
        EXPECT_EQ(direct("F I=1:1:" + n + " W $P(L,D,I),\"|\",$P(K,D,I),\"|\""), both);
        for (auto [m, to] : ranges) {
            const std::string call = "$P(L,D," + std::to_string(m) + "," + std::to_string(to) + ")";
            EXPECT_EQ(run(call), plain_pieces(l, d, m, to)) << call;
        }
    }
}

// Halves round away from zero: .5 gives 1 and -.5 gives -1. A negative value that rounds to zero
// keeps its sign when decimals are shown, as in "-0.00", but loses it with none. The $J width is a
// minimum: longer text is not cut, and a negative width adds no padding.
TEST_F(FnTest, JustifyAndFnumber) {
    // In $FN, P puts negatives in parentheses and others between blanks, and T moves the sign, or
    // a blank in its place, to the end. "+" marks positive values but not 0, and "-" drops the
    // minus. P cannot be combined with T or "+"; that is the M2 error.
    check({
        {"$J(3.14159,8,2)", "    3.14"},
        {"$J(-.5,0,0)", "-1"},
        {"$J(.004,0,2)", "0.00"},
        {"$J(12,0,2)", "12.00"},
        {"$J(\"abc\",5)", "  abc"},
        {"$J(\"abcdef\",3)", "abcdef"},
        {"$J(-.4,0,0)", "0"},
        {"$J(.5,0,0)", "1"},
        {"$J(-.001,0,2)", "-0.00"},
        {"$J(1.5,6,3)", " 1.500"},
        {"$J(\"abc\",5,2)", " 0.00"},
        {"$J(\"2.5x\",0,0)", "3"},
        {"$J(5,-3,1)", "5.0"},
        {"$J(1,5,-1)", err("", "MINUS", 5, 3)},
        {"$J(1,5,61)", err("", "MXNUM", 5, 4)},
        {"$J(\"a\",70000)", err("", "MXSTR", 5, 0, "70000")},
        {"$FN(-1234.5,\",P\",2)", "(1,234.50)"},
        {"$FN(1234.5,\"+T\")", "1234.5+"},
        {"$FN(-0.001,\"\",2)", "-0.00"},
        {"$FN(-0.4,\"\",0)", "0"},
        {"$FN(1234567,\",\")", "1,234,567"},
        {"$FN(123,\",\")", "123"},
        {"$FN(-5,\"-\")", "5"},
        {"$FN(5,\"T\")", "5 "},
        {"$FN(-5,\"T\")", "5-"},
        {"$FN(-5,\"T-\")", "5 "},
        {"$FN(5,\"p\")", " 5 "},
        {"$FN(-0.001,\"P\",2)", "(0.00)"},
        {"$FN(-0.4,\"P\",0)", " 0 "},
        {"$FN(-0.4,\"T\",0)", "0 "},
        {"$FN(.5,\"\")", "0.5"},
        {"$FN(-.5,\"\",0)", "-1"},
        {"$FN(12,\"\",2)", "12.00"},
        {"$FN(1.005,\"\",2)", "1.01"},
        {"$FN(5,\"+\")", "+5"},
        {"$FN(0,\"+\")", "0"},
        {"$FN(1,\"PT\")", err("M2", "SYNTX", 5, 22)},
        {"$FN(1,\"P+\")", err("M2", "SYNTX", 5, 22)},
        {"$FN(1,\"X\")", err("", "SYNTX", 5, 12)},
        {"$FN(1,\"\",-1)", err("", "MINUS", 5, 3)},
    });
}

// In $TR the first occurrence of a character in the second argument decides: with "aba" and "xyz",
// a becomes x, b becomes y, and z is not used. Characters without a counterpart are removed, so
// "lo" to "x" turns "hello" into "hexx".
TEST_F(FnTest, TranslateReverseCharAscii) {
    set("X", "abc");
    // $C skips negative codes but rejects 256. In its last case $L gives 3, so the second code is
    // 66, "B".
    check({
        {"$TR(\"hello\",\"lo\",\"x\")", "hexx"},
        {"$TR(\"abc\",\"aa\",\"xy\")", "xbc"},
        {"$TR(\"abca\",\"aba\",\"xyz\")", "xycx"},
        {"$TR(\"\",\"a\",\"b\")", ""},
        {"$TR(\"abc\",\"\")", "abc"},
        {"$TR(\"abc\",\"b\")", "ac"},
        {"$RE(\"abc\")", "cba"},
        {"$RE(\"\")", ""},
        {"$RE(X),X", "cbaabc"},          // the variable keeps its text
        {"$RE(X_\"d\")", "dcba"},
        {"$A(\"\")", "-1"},
        {"$A(\"abc\",2)", "98"},
        {"$A(\"abc\",0)", "-1"},
        {"$A(\"abc\",4)", "-1"},
        {"$C(65,-1,66)", "AB"},
        {"$C(72,105)", "Hi"},
        {"$C(-1)", ""},
        {"$C(256)", err("", "SYNTX", 5, 12)},
        {"$C(65,$L(\"xy\"_\"z\")+63)", "AB"},   // an argument's temporaries are dropped
    });
}

TEST_F(FnTest, Random) {
    // A known seed makes the sequence predictable, so the loop can compute each result
    // independently.
    job_.seed = 7;
    uint32_t seed = 7;
    for (int i = 0; i < 6; ++i) {
        // Unsigned arithmetic wraps, which is the modulo 2^32 of the generator.
        seed = seed * 3141592621u + 907633385u;
        // Takes the high half of the 64-bit product, scaling the seed to 0 to 999: a seed of 2^31
        // would give 500.
        uint64_t want = (uint64_t(seed) * 1000) >> 32;
        EXPECT_EQ(run("$R(1000)"), std::to_string(want));
        EXPECT_EQ(job_.seed, seed);
    }
    // The limit is cut to an integer before it is checked: 1.9 counts as 1 and can only give 0,
    // while .5 becomes 0 and is an M3 error.
    check({
        {"$R(1)", "0"},
        {"$R(1.9)", "0"},
        {"$R(0)", err("M3", "SYNTX", 5, 23)},
        {"$R(-1)", err("M3", "SYNTX", 5, 23)},
        {"$R(.5)", err("M3", "SYNTX", 5, 23)},
    });
    // A seed that would become 0 is stored as the additive constant.
    // The seed whose successor is 0: s x a + c = 0 modulo 2^32.
    uint32_t inv = 1;
    // Newton's iteration modulo 2^32. The multiplier is odd, so 1 is right in the lowest bit, and
    // each pass doubles the number of right bits: 1, 2, 4, 8, 16, 32.
    for (int i = 0; i < 5; ++i) inv *= 2 - 3141592621u * inv;   // inverse of the multiplier
    job_.seed = uint32_t(0u - 907633385u) * inv;
    // The result comes from the successor 0 itself, before it is replaced; the additive constant
    // scaled by 10 would have given 2.
    EXPECT_EQ(run("$R(10)"), "0");
    EXPECT_EQ(job_.seed, 907633385u);
}

// The first true condition wins, and conditions take their numeric value: "1x" counts as 1 and an
// empty string as 0. With no true condition the call fails with M4.
TEST_F(FnTest, Select) {
    check({
        {"$S(0:1)", err("M4", "SYNTX", 5, 1)},
        {"$S(1:\"a\",1:\"b\")", "a"},
        {"$S(0:\"a\",1:\"b\")", "b"},
        {"$S(\"\":1,\"1x\":2)", "2"},
        {"$S(0:1,0:2,1:$S(0:7,1:8))", "8"},
        {"$S(1:1)+1", "2"},
    });
}

TEST_F(FnTest, DataAndGet) {
    set("X", "v");
    set("A", {1}, 5);
    set("A", {1, 2}, 6);
    set("B", {"x"}, 1);
    // $D adds 1 for a value and 10 for descendants: A(1) has both and gives 11, A itself has only
    // descendants and gives 10. $G returns its default for a node without a value even when it has
    // descendants.
    check({
        {"$D(X)", "1"},
        {"$D(Y)", "0"},
        {"$D(A)", "10"},
        {"$D(A(1))", "11"},
        {"$D(A(1,2))", "1"},
        {"$D(A(2))", "0"},
        {"$D(B(\"x\"))", "1"},
        {"$G(Y)", ""},
        {"$G(Y,\"d\")", "d"},
        {"$G(X,\"d\")", "v"},
        {"$G(A(1),\"n\")", "5"},
        {"$G(A(9),\"n\")", "n"},
        {"$G(A,\"n\")", "n"},
        {"$G(A(1,2))+1", "7"},
        {"$D($0),$D($1)", "10"},
        {"$D(^G)", "0"},              // no database: no globals
        {"$G(^G(1),\"n\")", "n"},
    });
}

TEST_F(FnTest, JobParameters) {
    // Laid out by hand as an 8-byte header, with the count in its first two bytes, followed by
    // three mvals; the alignment is needed for the casts below.
    alignas(8) char table[8 + 3 * sizeof(mval)] = {};
    uint16_t count = 3;
    std::memcpy(table, &count, 2);
    auto* e = reinterpret_cast<mval*>(table + 8);
    static char text[] = "hello";
    e[0].set_int(42);
    // A parameter that was passed over: it still counts in $0, but $D($2) gives 0.
    e[1].set_none();
    e[2].set_str(text, 5, MF_STORE_DATA);
    auto* saved = job_.argtab;
    job_.argtab = reinterpret_cast<fn::parm_table*>(table);
    check({
        {"$0", "3"},
        {"$1", "42"},
        {"$3", "hello"},
        {"$D($0),$D($1),$D($2),$D($3),$D($4)", "11010"},
        {"$4", err("", "SYNTX", 5, 12)},
    });
    // The table lives on this function's stack, so the job must not keep pointing at it after the
    // test.
    job_.argtab = saved;
}

// Subscripts collate with numbers before strings, so A has 1, 2, "x" at its first level. $O starts
// and ends with an empty string, $N with -1. $Q goes depth first: A(2), then A(2,5), then A("x").
TEST_F(FnTest, OrderQueryNext) {
    set("A", {1}, 1);
    set("A", {2}, 2);
    set("A", {"x"}, 3);
    set("A", {2, 5}, 4);
    set("B", 1);
    set("Z", 1);
    set("N", -1);
    // The starting subscript need not exist: from 1.5 the next is 2. Without subscripts $O walks
    // the names of the locals, here A, B, N and Z.
    check({
        {"$O(A(\"\"))", "1"},
        {"$O(A(1))", "2"},
        {"$O(A(2))", "x"},
        {"$O(A(\"x\"))", ""},
        {"$O(A(\"\"),-1)", "x"},
        {"$O(A(1),-1)", ""},
        {"$O(A(2),-1)", "1"},
        {"$O(A(1),N)", ""},
        {"$O(A(1),\"-1\")", ""},
        {"$O(A(1),2)", err("", "SYNTX", 5, 12)},
        {"$O(A(1),0)", err("", "SYNTX", 5, 12)},
        {"$ZP(A(2))", "1"},
        {"$O(A(1.5))", "2"},
        {"$O(A(2,\"\"))", "5"},
        {"$O(A(3,\"\"))", ""},
        {"$N(A(-1))", "1"},
        {"$N(A(2))", "x"},
        {"$N(A(\"x\"))", "-1"},
        {"$Q(A)", "A(1)"},
        {"$Q(A(1))", "A(2)"},
        {"$Q(A(2))", "A(2,5)"},
        {"$Q(A(2,5))", "A(\"x\")"},
        {"$Q(A(\"x\"))", ""},
        {"$Q(A(\"x\"),-1)", "A(2,5)"},
        {"$Q(A(1),-1)", ""},
        {"$ZN(A(\"x\"))", "-1"},
        {"$O(A)", "B"},
        {"$O(Z)", ""},
        {"$O(B,-1)", "A"},
        {"$O()", "A"},
        {"$O(^G(1))", ""},
        {"$N(^G(1))", "-1"},
    });
    // With this option bit set $N is refused with M8. It is cleared again after the call so that
    // it affects nothing else.
    job_.jobopts |= 0x0001;
    EXPECT_EQ(run("$N(A(1))"), err("M8", "FUNCT", 2, 6));
    job_.jobopts &= uint16_t(~0x0001);
}

TEST_F(FnTest, Name) {
    set("I", 2);
    // Numeric literals appear in canonical form, 1.50 as 1.5, but strings such as "01" and "1E2"
    // that are not canonical numbers keep their quotes. Names are cut to eight characters. When
    // the second argument limits the subscripts, a comma inside a quoted one does not separate:
    // "a,b" counts as one.
    check({
        {"$NA(A(1,\"x\"))", "A(1,\"x\")"},
        {"$NA(A(\"a\"\"b\"))", "A(\"a\"\"b\")"},
        {"$NA(A(1.50,\"01\",-0,\"1E2\",\"\"))", "A(1.5,\"01\",0,\"1E2\",\"\")"},
        {"$NA(A(I+1))", "A(3)"},
        {"$NA(X)", "X"},
        {"$NA(LONGNAMEXYZ(1))", "LONGNAME(1)"},
        {"$NA(^A(1,2,3),2)", "^A(1,2)"},
        {"$NA(^A(1),0)", "^A"},
        {"$NA(^A(1,\"a,b\",3),2)", "^A(1,\"a,b\")"},
        {"$NA(^A(1,\"a\"\",b\",3),2)", "^A(1,\"a\"\",b\")"},
        {"$NA(^A(1,2),9)", "^A(1,2)"},
        {"$NA(^A,3)", "^A"},
        {"$NA(^|\"X\"|A(1))", "^|\"X\"|A(1)"},
        {"$NA(^[\"X\",\"Y\"]A)", "^|\"X\",\"Y\"|A"},
        {"$NA(^$JOB(1))", "^$JOB(1)"},
        {"$NA(A(1),-1)", err("", "MINUS", 5, 25)},
        {"$NA(^(1))", err("M1", "NAKED", 4, 4)},
    });
    // This option bit switches the environment from the bar form to brackets.
    job_.jobopts |= 0x0008;
    EXPECT_EQ(run("$NA(^|\"X\"|A(1))"), "^[\"X\"]A(1)");
    job_.jobopts &= uint16_t(~0x0008);
}

TEST_F(FnTest, NameIndirection) {
    set("A", {1}, 5);
    set("A", {2}, 6);
    set("P", "A(1)");
    set("Q", "A");
    set("R", "@P");
    set("E", "");
    set("BAD", "A(");
    // Indirection may be nested: R holds "@P" and P holds "A(1)", so $G(@R) reads 5. @Q@(2) adds
    // subscripts to the name in Q. An empty text and an incomplete name both give INDER, but with
    // different class and code.
    check({
        {"$D(@P)", "1"},
        {"$G(@P)", "5"},
        {"$O(@P)", "2"},
        {"$O(@P,-1)", ""},
        {"$NA(@P)", "A(1)"},
        {"$D(@Q@(2))", "1"},
        {"$NA(@Q@(2,3))", "A(2,3)"},
        {"$G(@R)", "5"},
        {"$D(@E)", err("", "INDER", 5, 8)},
        {"$D(@BAD)", err("", "INDER", 2, 10)},
    });
}

TEST_F(FnTest, QlengthQsubscript) {
    // $QS numbers the parts of the name: -1 is the environment, 0 the name, 1 and up the
    // subscripts, and other numbers give an empty string. Numeric subscripts are checked for
    // canonical form, so 1.50 fails where 1.05 passes. "A()" counts one subscript, and text after
    // the closing parenthesis is ignored.
    check({
        {"$QL(\"^A(1,\"\"x\"\")\")", "2"},
        {"$QS(\"^A(1,\"\"x\"\")\",2)", "x"},
        {"$QS(\"^A(1,\"\"x\"\")\",0)", "^A"},
        {"$QS(\"^A(1,\"\"x\"\")\",3)", ""},
        {"$QS(\"^A(1,\"\"x\"\")\",-2)", ""},
        {"$QS(\"^A(1,\"\"x\"\")\",-1)", ""},
        {"$QL(\"A(01)\")", "1"},
        {"$QL(\"A(1,01)\")", err("", "SYNTX", 5, 12)},
        {"$QL(\"A(1)Z\")", "1"},
        {"$QL(\"A()\")", "1"},
        {"$QL(\"(1)\")", err("", "SYNTX", 2, 4)},
        {"$QL(\"\")", err("", "SYNTX", 5, 12)},
        {"$QL(\"A\")", "0"},
        {"$QL(\"%A\")", "0"},
        {"$QL(\"A%\")", err("", "SYNTX", 5, 12)},
        {"$QL(\"^$JOB(1)\")", "1"},
        {"$QL(\"A(1.2.3)\")", err("", "SYNTX", 5, 12)},
        {"$QL(\"A(1.50)\")", err("", "SYNTX", 5, 12)},
        {"$QL(\"A(1.05)\")", "1"},
        {"$QL(\"A(-)\")", err("", "SYNTX", 5, 12)},
        {"$QL(\"A(-1,-.5)\")", "2"},
        {"$QL(\"A(1,)\")", err("", "SYNTX", 5, 12)},
        {"$QL(\"A(1\")", err("", "SYNTX", 5, 12)},
        {"$QL(\"A(x)\")", err("", "SYNTX", 5, 12)},
        {"$QL(\"A(1,0)\")", "2"},
        {"$QS(\"A(\"\"a\"\"\"\"b\"\",2)\",1)", "a\"b"},
        {"$QS(\"^[\"\"E1\"\",\"\"E2\"\"]A(1)\",-1)", "E1,E2"},
        {"$QS(\"^[\"\"E1\"\",\"\"E2\"\"]A(1)\",0)", "^A"},
        {"$QS(\"^|\"\"E\"\"|A\",-1)", "E"},
        {"$QL(\"^[]A\")", "0"},
        {"$QL(\"^[\"\"E\"\"\")", err("", "SYNTX", 5, 12)},
        {"$QL(\"^[,]A\")", err("", "SYNTX", 5, 12)},
        {"$QL(\"^[x]A\")", err("", "SYNTX", 5, 12)},
    });
}

TEST_F(FnTest, Stack) {
    // The level is looked at before the code word: levels 5 and -1 give an empty string even for
    // "XX", while level 0 rejects an unknown word. Code words are accepted in either case.
    check({
        {"$ST(-1)", "0"},
        {"$ST(0)", "0"},
        {"$ST(1)", ""},
        {"$ST(-2)", err("", "SYNTX", 5, 12)},
        {"$ST(0,\"PLACE\")", "@"},
        {"$ST(0,\"place\")", "@"},
        {"$ST(0,\"ECODE\")", ""},
        {"$ST(5,\"XX\")", ""},
        {"$ST(-1,\"XX\")", ""},
        {"$ST(0,\"PLAC\")", err("", "SYNTX", 5, 12)},
        {"$ST(0,\"XXXXX\")", err("", "SYNTX", 5, 12)},
    });
    // The code of level 0 is the line being run, so the expected text includes the "W " that run()
    // puts in front.
    EXPECT_EQ(run("$ST(0,\"MCODE\")"), "W $ST(0,\"MCODE\")");
    // With this state bit set the highest level reported rises from 0 to 1.
    job_.errstate |= 0x20;
    EXPECT_EQ(run("$ST(0)"), "1");
    job_.errstate &= uint16_t(~0x20);
}

TEST_F(FnTest, Text) {
    // Names the current routine before it has any lines, so +0 already works while +1 is still
    // empty.
    std::strcpy(bottom_.rtnname, "ROU");
    check({
        {"$T(+0)", "ROU"},
        {"$T(+1)", ""},           // no routine has lines yet
        {"$T(A^ZZ)", ""},
        {"$T(+0^ZZ)", err("", "LINER", 2, 8)},
        {"$T(+-1)", err("M5", "MINUS", 3, 11)},
    });
    // Label, offset and their indirect forms reach the line lookup.
    for (const char* line : {"ROU ;first", "LAB ;text", " W 1", "LBL ;other", " Q"})
        rtn_insert(line, std::strlen(line));
    set("L", "LBL");
    set("O", 1);
    check({
        {"$T(LAB)", "LAB ;text"},
        {"$T(LAB+2)", "LBL ;other"},
        {"$T(@L+1)", " Q"},
        {"$T(LAB+O)", " W 1"},
        {"$T(+3)", " W 1"},
        {"$T(NONE)", ""},
    });
}

// One argument asks about a value: 0 for one that is no object, -1 for the empty object that
// $CR("") makes. Creation that fails puts a signed decimal code in the last field of the $ECODE
// entry, and a call without its first argument fails earlier, with class 4.
TEST_F(FnTest, Objects) {
    check({
        {"$OB(1)", "0"},
        {"$OB(1,\"a\")", "0"},
        {"$OB($CR(\"\"))", "-1"},
        {"$OB($CR(\"\"),$CR(\"\"))", "0"},
        {"$CR(\"No.Such\")", err("", "OBJCT", 5, 32, "-2147221164")},
        {"$GETOBJECT(\"x\")", err("", "OBJCT", 5, 32, "-2147221164")},
        {"$CR(,1)", err("", "SYNTX", 4, 12)},
        {"$GETOBJECT()", err("", "SYNTX", 4, 12)},
    });
}

}  // namespace
