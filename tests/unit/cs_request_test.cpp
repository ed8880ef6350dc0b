// The client server's request reader: whole requests, requests that come
// in pieces, requests after one another, the refusals (malformed,
// oversized, before the login), the global reference check and the forms
// the server serves without M code.
#include "automation/cs_request.h"

#include <gtest/gtest.h>
#include <string>

namespace zvk::cs {
namespace {

std::string word(uint32_t n) {
    std::string w(4, '\0');
    for (int i = 0; i < 4; ++i) w[size_t(i)] = char(n >> (24 - 8 * i));
    return w;
}
std::string field(const std::string& text) { return word(uint32_t(text.size())) + text; }
std::string run(uint32_t n) { return word(0xFFFFFFFFu) + word(n); }
// A sparse node: new bytes, the count shared with the text before, the value.
std::string node(const std::string& added, uint16_t shared, const std::string& value) {
    return word(uint32_t(added.size())) + char(shared >> 8) + char(shared & 0xFF) + added + field(value);
}
const std::string kEnd = word(0) + std::string(2, '\0');

// A call of ADD^CSR with a value, a 3 x 2 array by reference (elements 0,
// 1 and 5; 2 to 4 empty, sent as a run) and a sparse array by reference.
const std::string kCall = field("D") + field("7") + field("ADD^CSR") + field("0") + field("12") + field("5") +
                          field("2") + field("3") + field("2") + field("a") + field("b") + run(3) + field("f") +
                          field("9") + field("top") + node("\"x\",1", 0, "v1") + node("2", 4, "v2") + kEnd;

TEST(CsRequest, ReadsWholeRequestsAndCalls) {
    Request r;
    const std::string get = field("4") + field("1") + field("^CSG(\"a\")");
    Outcome o = read_request(get, true, &r);
    ASSERT_EQ(o.state, Read::kReady);
    EXPECT_EQ(o.used, get.size());
    EXPECT_EQ(r.code, "4");
    EXPECT_EQ(r.count, 1);
    EXPECT_EQ(r.fields, std::vector<std::string>{"^CSG(\"a\")"});

    o = read_request(kCall, true, &r);
    ASSERT_EQ(o.state, Read::kReady);
    EXPECT_EQ(o.used, kCall.size());
    EXPECT_EQ(r.routine, "ADD^CSR");
    ASSERT_EQ(r.args.size(), 3u);
    EXPECT_EQ(r.args[0].value, "12");
    EXPECT_EQ(r.args[1].counts, (std::vector<int32_t>{3, 2}));
    const std::vector<std::pair<uint32_t, std::string>> elements = {{0, "a"}, {1, "b"}, {5, "f"}};
    EXPECT_EQ(r.args[1].elements, elements);
    EXPECT_TRUE(r.args[2].has_top);
    EXPECT_EQ(r.args[2].top, "top");
    ASSERT_EQ(r.args[2].nodes.size(), 2u);
    EXPECT_EQ(r.args[2].nodes[1].subs, "\"x\",2");
    EXPECT_EQ(r.args[2].nodes[1].value, "v2");
}

// Every piece of a request short of the whole asks for more, and never
// for bytes past the request; what follows a request is left for the next.
TEST(CsRequest, PiecesAndRequestsInARow) {
    for (const std::string& whole : {kCall, field("L") + field("10") + std::string(10 * 4, '\0')}) {
        const bool login = whole[4] == 'L';
        Request r;
        for (size_t n = 0; n < whole.size(); ++n) {
            const Outcome o = read_request(std::string_view(whole).substr(0, n), !login, &r);
            ASSERT_EQ(o.state, Read::kMore) << n;
            EXPECT_GT(o.want, n);
            EXPECT_LE(o.want, whole.size());
            // Checking without building asks for the same bytes.
            EXPECT_EQ(read_request(std::string_view(whole).substr(0, n), !login, nullptr).want, o.want);
        }
        const Outcome o = read_request(whole + field("K") + field("0") + "\0\0", !login, &r);
        ASSERT_EQ(o.state, Read::kReady);
        EXPECT_EQ(o.used, whole.size());
    }
}

TEST(CsRequest, Refusals) {
    const std::string call = field("D") + field("3") + field("ADD^CSR");
    Limits small;
    small.build = 100;
    struct Case {
        const char* name;
        std::string bytes;
        bool logged_in;
        const char* error;
    } cases[] = {
        {"garbage: the length word is too large", "GET / HTTP/1.0\r\n\r\n", true, "MXSTR"},
        {"an oversized length, at once", word(40000), true, "MXSTR"},
        {"a request above 64 KB", field("1") + field("40") + field(std::string(30000, 'x')) +
                                      field(std::string(30000, 'x')) + field(std::string(30000, 'x')),
         true, "MXSTR"},
        {"a code other than a login's before the login", field("X"), false, "PASSWD"},
        {"a login of the wrong count", field("L") + field("3"), false, "PASSWD"},
        {"a count that is not a number", field("4") + field("abc"), true, "SYNTX"},
        {"a count above the largest", field("4") + field("20002"), true, "SYNTX"},
        {"a run as the code", run(1), true, "SYNTX"},
        {"an even count for a call", field("D") + field("2"), true, "SYNTX"},
        {"a call of too many arguments", field("D") + field("503"), true, "MXSTR"},
        {"an argument type not a number", call + field("x"), true, "SYNTX"},
        {"an array of no dimensions", call + field("5") + field("0"), true, "SYNTX"},
        {"an array of 17 dimensions", call + field("5") + field("17"), true, "SYNTX"},
        {"an array too large", call + field("4") + field("1") + field("200000"), true, "MXSTR"},
        {"a run outside an array", call + field("0") + run(2), true, "SYNTX"},
        {"a run past the array's end", call + field("4") + field("1") + field("2") + run(3), true, "SYNTX"},
        {"a run of none", call + field("4") + field("1") + field("2") + run(0), true, "SYNTX"},
        {"a shared prefix beyond the text before", call + field("9") + word(0xFFFFFFFFu) + node("x", 5, ""),
         true, "SYNTX"},
        {"a sparse subscript above a field's limit",
         call + field("9") + word(0xFFFFFFFFu) + word(32001), true, "MXSTR"},
    };
    for (const Case& c : cases) {
        Request r;
        for (Request* out : {&r, static_cast<Request*>(nullptr)}) {
            const Outcome o = read_request(c.bytes, c.logged_in, out);
            EXPECT_EQ(o.state, Read::kError) << c.name;
            EXPECT_STREQ(o.error, c.error) << c.name;
        }
    }
    // Sparse nodes that each copy the text before them are bounded by what
    // they add up to, before they are built.
    std::string grow = call + field("9") + word(0xFFFFFFFFu) + node(std::string(40, 'x'), 0, "");
    for (int i = 0; i < 3; ++i) grow += node("y", 40, "");
    Request r;
    for (Request* out : {&r, static_cast<Request*>(nullptr)}) {
        const Outcome o = read_request(grow, true, out, small);
        EXPECT_EQ(o.state, Read::kError);
        EXPECT_STREQ(o.error, "MXSTR");
    }
}

TEST(CsRequest, GlobalReferences) {
    const struct {
        const char* text;
        const char* code;
    } cases[] = {
        {"CSG", "^CSG"},
        {"%Z(1,\"a\")", "^%Z(1,\"a\")"},
        {"CSG(-12,\"a\"\"b\",\"\")", "^CSG(-12,\"a\"\"b\",\"\")"},
        {"[\"ENV\"]CSG(1)", "^[\"ENV\"]CSG(1)"},
        {"(2)", "^(2)"},
        {"", ""},
        {"CSG(", ""},
        {"CSG()", ""},
        {"CSG(1)X", ""},
        {"CSG(1.5)", ""},
        {"CSG(-)", ""},
        {"CSG(A)", ""},
        {"CSG(\"a\"b)", ""},
        {"[\"ENV\"](1)", ""},
        {"[]CSG", ""},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefg", ""},
        {"CSG(1),^X", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(global_ref_code(c.text), c.code) << c.text;
}

// The plain references, as name and subscripts ("i:" an integer, "t:" a
// text, joined by "|"); "-" where M code serves the reference: any form
// whose reading could differ from the compiler's.
TEST(CsRequest, PlainGlobalReferences) {
    const struct {
        const char* text;
        const char* plain;
    } cases[] = {
        {"CSG", "CSG"},
        {"%Z(1,\"a\")", "%Z|i:1|t:a"},
        {"CSG(-12,\"a\"\"b\",\"\",0)", "CSG|i:-12|t:a\"b|t:|i:0"},
        {"ABCDEFGH(123456789)", "ABCDEFGH|i:123456789"},
        {"ABCDEFGHI(1)", "-"},           // longer than 8
        {"%", "-"},
        {"1A", "-"},
        {"CSG(007)", "-"},               // not canonic
        {"CSG(-0)", "-"},
        {"CSG(1234567890)", "-"},        // 10 digits
        {"CSG(1.5)", "-"},
        {"CSG(\"a\tb\")", "-"},         // not printable
        {"CSG(\"\xe9\")", "-"},
        {"[\"ENV\"]CSG(1)", "-"},
        {"(2)", "-"},                    // naked
        {"CSG()", "-"},
        {"CSG(1", "-"},
        {"CSG(\"a)", "-"},
        {"CSG(\"a\"b)", "-"},
        {"CSG(1,)", "-"},
        {"CSG(1)X", "-"},
    };
    for (const auto& c : cases) {
        std::string name;
        std::vector<PlainSub> subs;
        std::string got = "-";
        if (plain_global_ref(c.text, &name, &subs)) {
            got = name;
            for (const PlainSub& s : subs)
                got += s.integer ? "|i:" + std::to_string(s.number) : "|t:" + s.text;
        }
        EXPECT_EQ(got, c.plain) << c.text;
    }
}

TEST(CsRequest, PlainLocalNames) {
    for (const char* name : {"X", "%A1", "ABCDEFGH", "zvkcs", "%ZVKCS"})
        EXPECT_TRUE(plain_local_name(name)) << name;
    for (const char* name : {"", "%", "1X", "A_B", "ABCDEFGHI", "%zvkcs", "%zvkcsX"})
        EXPECT_FALSE(plain_local_name(name)) << name;
}

}  // namespace
}  // namespace zvk::cs
