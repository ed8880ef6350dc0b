// Global and subscript descriptors, and the global requests built from
// them, against the scripted server.
#include "client_api_fixture.h"

using namespace client_test;

namespace {

// Holds one global descriptor and one subscript descriptor. Tests copy it as plain memory, which
// works because subscripts are found by offset and not by pointer.
struct Descriptors {
    zvk_gdb_rec gdb;
    zvk_sdb_buf sdb;
    Descriptors(const char* name, std::initializer_list<const char*> subscripts, const char* uci = nullptr,
                const char* group = nullptr) {
        EXPECT_EQ(ZVK_GDB_INITIALIZE(ZVK_GDB_SIZE, &gdb), 0);
        EXPECT_EQ(ZVK_SDB_INITIALIZE(ZVK_SDB_SIZE, &sdb), 0);
        // The insert is given writable copies of these two. A null text becomes "" only to keep
        // std::string valid; the call below still passes null for it.
        std::string u = uci ? uci : "", g = group ? group : "";
        if (name)
            EXPECT_EQ(ZVK_GDB_INSERT(name, &gdb, uci ? u.data() : nullptr, group ? g.data() : nullptr), 0);
        // Positions count from 1 and have to be filled in ascending order: a position more than
        // one past the last is refused with ZVK_E_POSITION.
        int32_t i = 1;
        for (const char* s : subscripts) EXPECT_EQ(ZVK_SDB_INSERT(i++, s, &sdb), 0);
    }
    int32_t count() const {
        int32_t n = -1;
        ZVK_SDB_COUNT(&sdb, &n);
        return n;
    }
    std::string at(int32_t i) const {
        char text[256] = "";
        EXPECT_EQ(ZVK_SDB_EXTRACT(&sdb, i, text), 0);
        return text;
    }
};

// A name has one to eight characters, starts with a letter or %, and goes on with letters and
// digits. ABCDEFGH just passes, and null gets the same number as the empty name.
TEST(ClientApiDescriptors, GlobalNamesAreMNames) {
    struct Case {
        const char* name;
        int32_t rc;
    } cases[] = {{"A", 0},      {"%", 0},       {"%Z9", 0},  {"ABCDEFGH", 0}, {"ABCDEFGHI", 10029},
                 {"9A", 10029}, {"A_B", 10029}, {"", 10029}, {"A%", 10029},   {nullptr, 10029}};
    for (const Case& c : cases) {
        zvk_gdb_rec gdb;
        ZVK_GDB_INITIALIZE(ZVK_GDB_SIZE, &gdb);
        EXPECT_EQ(ZVK_GDB_INSERT(c.name, &gdb, nullptr, nullptr), c.rc) << (c.name ? c.name : "(null)");
    }
    zvk_gdb_rec gdb;
    EXPECT_EQ(ZVK_GDB_INITIALIZE(27, &gdb), ZVK_E_GDB_SIZE);
    EXPECT_EQ(ZVK_GDB_INITIALIZE(ZVK_GDB_SIZE, nullptr), ZVK_E_NO_GDB);
    EXPECT_EQ(ZVK_GDB_INSERT("A", nullptr, nullptr, nullptr), ZVK_E_NO_GDB);
}

TEST(ClientApiDescriptors, GlobalDescriptorLayoutAndEnvironment) {
    zvk_gdb_rec gdb;
    // With this fill, a byte that the library does not write shows as 0x55 in the comparison below
    // instead of being zero by chance.
    std::memset(&gdb, 0x55, sizeof gdb);
    ASSERT_EQ(ZVK_GDB_INITIALIZE(ZVK_GDB_SIZE, &gdb), 0);
    // The texts may be read-only, as literals are: the descriptor takes
    // upper-case copies and the caller's texts are left as they were.
    ReadOnlyTexts page;
    char* name_text = page.add("ABC");
    char* uci = page.add("sys");
    char* group = page.add("vg1");
    page.seal();
    ASSERT_EQ(ZVK_GDB_INSERT(name_text, &gdb, uci, group), 0);
    EXPECT_STREQ(uci, "sys");
    EXPECT_STREQ(group, "vg1");
    const auto* bytes = reinterpret_cast<const unsigned char*>(&gdb);
    // Two little-endian integers come first, 25 and the name length 3. Then nine bytes hold the
    // name, four the UCI and four the volume group, each ended by zeros: 4 + 4 + 9 + 4 + 4 = 25.
    // The last three bytes are not compared.
    const unsigned char expected[28] = {25, 0, 0, 0,   3,   0,   0, 0,   'A', 'B', 'C', 0, 0, 0,
                                        0,  0, 0, 'S', 'Y', 'S', 0, 'V', 'G', '1', 0,   0, 0, 0};
    EXPECT_EQ(std::memcmp(bytes, expected, 25), 0);
    char name[9], u[4], g[4];
    int32_t length = 0;
    EXPECT_EQ(ZVK_GDB_EXTRACT(&gdb, name, &length, u, g), 0);
    EXPECT_STREQ(name, "ABC");
    EXPECT_EQ(length, 3);
    EXPECT_STREQ(u, "SYS");
    EXPECT_STREQ(g, "VG1");
    char bad[] = "ab";
    EXPECT_EQ(ZVK_GDB_INSERT("ABC", &gdb, bad, nullptr), ZVK_E_UCI);
    char bad_group[] = "x";
    char good[] = "abc";
    EXPECT_EQ(ZVK_GDB_INSERT("ABC", &gdb, good, bad_group), ZVK_E_VOLUME_GROUP);
    EXPECT_EQ(ZVK_GDB_CLEAR(&gdb), 0);
    EXPECT_EQ(ZVK_GDB_EXTRACT(&gdb, name, &length, u, g), 0);
    EXPECT_EQ(length, 0);
    EXPECT_STREQ(u, "");
}

TEST(ClientApiDescriptors, SubscriptInsertTruncatesAndKeepsItsSpace) {
    Descriptors d("G", {"1", "2", "3", "4", "5"});
    EXPECT_EQ(d.count(), 5);
    EXPECT_EQ(ZVK_SDB_INSERT(3, "three", &d.sdb), 0);
    EXPECT_EQ(d.count(), 3);
    EXPECT_EQ(d.at(3), "three");
    // Each subscript costs its length plus two bytes: "1" and "2" take 3 each and "three" takes 7.
    // The insert at 3 dropped subscripts 4 and 5 and released their space.
    EXPECT_EQ(d.sdb.used, 3 + 3 + 7);
    EXPECT_EQ(ZVK_SDB_INSERT(5, "x", &d.sdb), ZVK_E_POSITION);
    EXPECT_EQ(ZVK_SDB_INSERT(0, "x", &d.sdb), ZVK_E_POSITION);
    EXPECT_EQ(ZVK_SDB_INSERT(1, nullptr, &d.sdb), ZVK_E_SUBSCRIPT);
    EXPECT_EQ(ZVK_SDB_INSERT(1, "x", nullptr), ZVK_E_NO_SDB);
    EXPECT_EQ(ZVK_SDB_EXTRACT(&d.sdb, 4, nullptr), ZVK_E_POSITION);

    // 60 used bytes and a 200-byte subscript do not fit.
    Descriptors e("G", {std::string(58, 'a').c_str()});
    EXPECT_EQ(e.sdb.used, 60);
    const std::string long_text(200, 'b');
    // This would need 202 more bytes, and 60 + 202 = 262 is over the 256 that the longest accepted
    // text, 254 characters, takes up. The refused insert leaves the first subscript in place.
    EXPECT_EQ(ZVK_SDB_INSERT(2, long_text.c_str(), &e.sdb), ZVK_E_SUBSCRIPT_SPACE);
    EXPECT_EQ(e.count(), 1);
    // Replacing the last subscript measures the room without it.
    EXPECT_EQ(ZVK_SDB_INSERT(1, std::string(252, 'c').c_str(), &e.sdb), 0);
    // This fits only because the 254 bytes of the previous text are released first: 253 + 2 = 255.
    // With 255 characters the need is 257, one too many.
    EXPECT_EQ(ZVK_SDB_INSERT(1, std::string(253, 'c').c_str(), &e.sdb), 0);
    EXPECT_EQ(ZVK_SDB_INSERT(1, std::string(255, 'c').c_str(), &e.sdb), ZVK_E_SUBSCRIPT_SPACE);

    // After a clear, subscript 1 starts with the whole text area free.
    Descriptors f("G", {std::string(200, 'a').c_str()});
    EXPECT_EQ(ZVK_SDB_CLEAR(&f.sdb), 0);
    EXPECT_EQ(f.count(), 0);
    EXPECT_EQ(ZVK_SDB_INSERT(1, std::string(254, 'z').c_str(), &f.sdb), 0);
    EXPECT_EQ(f.at(1), std::string(254, 'z'));

    // 84 subscripts fit the table; an 85th has no place.
    Descriptors g("G", {});
    // Null subscripts carry no text, so the table runs out before the text area does, and the 85th
    // is refused for its position.
    for (int32_t i = 1; i <= 84; ++i) ASSERT_EQ(ZVK_SDB_INSERT_NULL(i, &g.sdb), 0);
    EXPECT_EQ(ZVK_SDB_INSERT_NULL(85, &g.sdb), ZVK_E_POSITION);
    EXPECT_EQ(g.count(), 84);

    // The buffer can be moved: subscripts are found by offset.
    zvk_sdb_buf copy;
    // The source is zeroed after the copy, so a pointer kept in the copy would now lead to zeros
    // instead of "three".
    std::memcpy(&copy, &d.sdb, sizeof copy);
    std::memset(&d.sdb, 0, sizeof d.sdb);
    char text[16];
    EXPECT_EQ(ZVK_SDB_EXTRACT(&copy, 3, text), 0);
    EXPECT_STREQ(text, "three");

    EXPECT_EQ(ZVK_SDB_INITIALIZE(607, &copy), ZVK_E_NO_SDB);
    EXPECT_EQ(ZVK_SDB_INITIALIZE(ZVK_SDB_SIZE, nullptr), ZVK_E_NO_SDB_BUFFER);
    // A damaged buffer is refused, never followed.
    copy.offset[0] = 100000;
    EXPECT_EQ(ZVK_SDB_EXTRACT(&copy, 1, text), ZVK_E_NO_SDB);
    EXPECT_EQ(ZVK_SDB_INSERT(2, "x", &copy), ZVK_E_NO_SDB);
}

// Subscripts go out quoted even when numeric, and a quote inside one is doubled, so a"b becomes
// "a""b". UCI and volume group stand in brackets before the name, the group only if given.
TEST_F(ClientApiTest, ReferenceTextsOfGetRequests) {
    struct Case {
        Descriptors d;
        std::string reference;
    };
    std::vector<Case> cases;
    cases.push_back({Descriptors("G", {}), "G"});
    cases.push_back({Descriptors("G", {"1", "a\"b"}), "G(\"1\",\"a\"\"b\")"});
    cases.push_back({Descriptors("%G", {"x"}, "abc", "def"), "[\"ABC\",\"DEF\"]%G(\"x\")"});
    cases.push_back({Descriptors("G", {""}, "ABC"), "[\"ABC\"]G(\"\")"});
    // With no global name the reference is just the subscripts in parentheses. A get sends it,
    // while a lock refuses such a reference.
    cases.push_back({Descriptors(nullptr, {"1", "longer"}), "(\"longer\")"});
    std::vector<Step> script;
    for (const Case& c : cases) {
        script.push_back(expect(fields({"4", "1", c.reference})));
        // The value repeats the reference, so each reply is different and one read for the wrong
        // request would not match.
        script.push_back(send(fields({"R", "1", "v" + c.reference})));
    }
    FakeServer server(logged_in(script));
    const int32_t conn = connect(server);
    for (const Case& c : cases) {
        char value[64];
        EXPECT_EQ(ZVK_GLOBAL_GET(conn, &c.d.gdb, &c.d.sdb, value, 63), 0);
        EXPECT_EQ(std::string(value), "v" + c.reference);
    }
    EXPECT_EQ(server.finish(), "");
}

// A request is a number, an argument count and the arguments. The calls must run in the script's
// order; setting null is a set with an empty second argument.
TEST_F(ClientApiTest, GlobalRequestsAndTheirReplies) {
    Descriptors d("G", {"1"});
    FakeServer server(logged_in({
        expect(fields({"3", "2", "G(\"1\")", "val"})),
        send(fields({"R", "0"})),
        expect(fields({"3", "2", "G(\"1\")", ""})),
        send(fields({"R", "0"})),
        expect(fields({"7", "1", "G(\"1\")"})),
        send(fields({"R", "0"})),
        expect(fields({"5", "1", "G(\"1\")"})),
        send(fields({"R", "1", "11"})),
        expect(fields({"4", "1", "G(\"1\")"})),
        send(fields({"E", "1", "<UNDEF>"})),
        expect(fields({"7", "1", "G(\"1\")"})),
        send(fields({"O", "0"})),
        expect(fields({"5", "1", "G(\"1\")"})),
        send(fields({"E", "2", "x", "y"})),
    }));
    const int32_t conn = connect(server);
    EXPECT_EQ(ZVK_GLOBAL_SET(conn, &d.gdb, &d.sdb, "val"), 0);
    EXPECT_EQ(ZVK_GLOBAL_SET_NULL(conn, &d.gdb, &d.sdb), 0);
    EXPECT_EQ(ZVK_GLOBAL_KILL(conn, &d.gdb, &d.sdb), 0);
    int32_t data = -1;
    EXPECT_EQ(ZVK_GLOBAL_DATA(conn, &d.gdb, &d.sdb, &data), 0);
    EXPECT_EQ(data, 11);
    char value[8];
    EXPECT_EQ(ZVK_GLOBAL_GET(conn, &d.gdb, &d.sdb, value, 7), 10053);
    // An O reply is no answer to a kill, and in the next call an E reply with two fields is no
    // well-formed error. Both give ZVK_E_REPLY and not a number from the error table.
    EXPECT_EQ(ZVK_GLOBAL_KILL(conn, &d.gdb, &d.sdb), ZVK_E_REPLY);
    EXPECT_EQ(ZVK_GLOBAL_DATA(conn, &d.gdb, &d.sdb, nullptr), ZVK_E_REPLY);
    EXPECT_EQ(server.finish(), "");

    // Argument checks come before anything is sent.
    Descriptors naked(nullptr, {});
    const std::string long_value(513, 'v');
    // Both descriptors are null here too, yet the code returned is the one for the value, so its
    // length is looked at before the descriptors.
    EXPECT_EQ(ZVK_GLOBAL_SET(conn, nullptr, nullptr, long_value.c_str()), ZVK_E_ARGUMENT);
    EXPECT_EQ(ZVK_GLOBAL_SET(conn, nullptr, &d.sdb, "v"), ZVK_E_NO_GDB);
    EXPECT_EQ(ZVK_GLOBAL_SET(conn, &d.gdb, nullptr, "v"), ZVK_E_NO_SDB);
    EXPECT_EQ(ZVK_GLOBAL_KILL(conn, &naked.gdb, &naked.sdb), ZVK_E_NAME);
    EXPECT_EQ(ZVK_GLOBAL_GET(conn, &d.gdb, &d.sdb, nullptr, 4), ZVK_E_ARGUMENT);
}

// Bit 1 of the mode stores the subscript found back into the descriptor; bit 2 walks backwards,
// with request 17 in place of 6. An empty last subscript starts the walk before the first node.
TEST_F(ClientApiTest, OrderWalkKeepsTheDescriptorOnTheNode) {
    Descriptors d("G", {"a", ""});
    FakeServer server(logged_in({
        expect(fields({"6", "1", "G(\"a\",\"\")"})),
        send(fields({"R", "1", "first"})),
        expect(fields({"6", "1", "G(\"a\",\"first\")"})),
        send(fields({"R", "1", "second"})),
        expect(fields({"17", "1", "G(\"a\",\"second\")"})),
        send(fields({"R", "1", "first"})),
        expect(fields({"6", "1", "G(\"a\",\"first\")"})),
        send(fields({"R", "1", "second"})),
        expect(fields({"6", "1", "G(\"a\",\"second\")"})),
        send(fields({"R", "1", ""})),
    }));
    const int32_t conn = connect(server);
    char next[16];
    EXPECT_EQ(ZVK_GLOBAL_ORDER(conn, &d.gdb, &d.sdb, 1, next, 15), 0);
    EXPECT_STREQ(next, "first");
    EXPECT_EQ(ZVK_GLOBAL_ORDER(conn, &d.gdb, &d.sdb, 1, next, 15), 0);
    EXPECT_EQ(ZVK_GLOBAL_ORDER(conn, &d.gdb, &d.sdb, 3, next, 15), 0);
    // Without bit 1 the descriptor stays where it is.
    EXPECT_EQ(ZVK_GLOBAL_ORDER(conn, &d.gdb, &d.sdb, 0, next, 15), 0);
    EXPECT_STREQ(next, "second");
    EXPECT_EQ(d.at(2), "first");
    // The last call returned "second" without storing it, so it is put in by hand for the walk to
    // go on.
    ASSERT_EQ(ZVK_SDB_INSERT(2, "second", &d.sdb), 0);
    // An empty reply means the end of the level. The last subscript is then removed, leaving "a"
    // with its 1 + 2 = 3 bytes.
    EXPECT_EQ(ZVK_GLOBAL_ORDER(conn, &d.gdb, &d.sdb, 1, next, 15), ZVK_E_ORDER_END);
    EXPECT_EQ(d.count(), 1);
    EXPECT_EQ(d.at(1), "a");
    EXPECT_EQ(d.sdb.used, 3);
    EXPECT_EQ(server.finish(), "");
}

// The reply is a reference text that has to be split again: commas and parentheses inside quotes
// belong to the subscript, a doubled quote becomes one, numbers may stand unquoted, and a
// bracketed prefix is skipped.
TEST_F(ClientApiTest, QueryRepliesBecomeSubscripts) {
    struct Case {
        std::string reply;
        int32_t rc;
        std::vector<std::string> subscripts;
    } cases[] = {
        {"^G(\"a\",\"b,c\")", 0, {"a", "b,c"}},
        {"^G(1,\"x\"\"y\")", 0, {"1", "x\"y"}},
        {"^G(\"a)b\",2)", 0, {"a)b", "2"}},
        {"[\"ABC\"]^G(\"\")", 0, {""}},
        {"", ZVK_E_ORDER_END, {"old"}},
        {"^G(\"a\"", ZVK_E_REPLY, {"old"}},
        {"^G(\"" + std::string(300, 'q') + "\")", ZVK_E_SUBSCRIPT_SPACE, {}},
    };
    std::vector<Step> script;
    for (const Case& c : cases) {
        script.push_back(expect(fields({"12", "1", "G(\"k\")"})));
        script.push_back(send(fields({"R", "1", c.reply})));
    }
    FakeServer server(logged_in(script));
    const int32_t conn = connect(server);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reply);
        Descriptors d("G", {"k"});
        // "old" is a marker that must survive both the empty reply and the one without a closing
        // parenthesis.
        Descriptors result(nullptr, {"old"});
        EXPECT_EQ(ZVK_GLOBAL_QUERY(conn, &d.gdb, &d.sdb, &result.sdb), c.rc);
        if (c.rc != ZVK_E_SUBSCRIPT_SPACE) {
            ASSERT_EQ(result.count(), int32_t(c.subscripts.size()));
            for (size_t i = 0; i < c.subscripts.size(); ++i)
                EXPECT_EQ(result.at(int32_t(i + 1)), c.subscripts[i]);
        }
        // With a result descriptor given, the starting one keeps its subscript; with null it is
        // overwritten, as the next test shows.
        EXPECT_EQ(d.at(1), "k");
    }
    EXPECT_EQ(server.finish(), "");
}

TEST_F(ClientApiTest, QueryWithoutResultDescriptorFillsTheGivenOne) {
    FakeServer server(
        logged_in({expect(fields({"12", "1", "G(\"k\")"})), send(fields({"R", "1", "^G(\"m\",\"n\")"}))}));
    const int32_t conn = connect(server);
    Descriptors d("G", {"k"});
    EXPECT_EQ(ZVK_GLOBAL_QUERY(conn, &d.gdb, &d.sdb, nullptr), 0);
    EXPECT_EQ(d.count(), 2);
    EXPECT_EQ(d.at(2), "n");
    EXPECT_EQ(server.finish(), "");
}

// Lock kinds 0, 1 and 2 become requests 9, 10 and 11, with the time-out sent unchanged, even -1.
// Unlock kinds 0, 1 and 2 become 13 with no argument, 14 with the reference and 15 with one empty
// argument.
TEST_F(ClientApiTest, LocksAndUnlocks) {
    Descriptors d("G", {"1"});
    Descriptors empty_subscript("G", {""});
    Descriptors naked(nullptr, {"1"});
    FakeServer server(logged_in({
        expect(fields({"9", "2", "G(\"1\")", "5"})),
        send(fields({"R", "1", "1"})),
        expect(fields({"10", "2", "G(\"1\")", "0"})),
        send(fields({"R", "1", "0"})),
        expect(fields({"11", "2", "G(\"1\")", "-1"})),
        send(fields({"E", "1", "<PROT >"})),
        expect(fields({"13", "0"})),
        send(fields({"R", "0"})),
        expect(fields({"14", "1", "G(\"1\")"})),
        send(fields({"R", "0"})),
        expect(fields({"15", "1", ""})),
        send(fields({"R", "0"})),
    }));
    const int32_t conn = connect(server);
    EXPECT_EQ(ZVK_GLOBAL_LOCK(conn, 0, &d.gdb, &d.sdb, 5), 0);
    EXPECT_EQ(ZVK_GLOBAL_LOCK(conn, 1, &d.gdb, &d.sdb, 0), ZVK_E_NOT_LOCKED);
    EXPECT_EQ(ZVK_GLOBAL_LOCK(conn, 2, &d.gdb, &d.sdb, -1), 10052);
    // The refused calls from here on stand between scripted ones, so a request sent by mistake
    // would reach the server where it expects number 13.
    EXPECT_EQ(ZVK_GLOBAL_LOCK(conn, 3, &d.gdb, &d.sdb, 5), ZVK_E_LOCK_KIND);
    EXPECT_EQ(ZVK_GLOBAL_LOCK(conn, 0, &naked.gdb, &naked.sdb, 5), ZVK_E_NAKED_LOCK);
    EXPECT_EQ(ZVK_GLOBAL_LOCK(conn, 0, nullptr, &d.sdb, 5), ZVK_E_NO_GDB);
    EXPECT_EQ(ZVK_GLOBAL_LOCK(conn, 0, &d.gdb, nullptr, 5), ZVK_E_NO_SDB);
    EXPECT_EQ(ZVK_GLOBAL_UNLOCK(conn, 0, nullptr, nullptr), 0);
    EXPECT_EQ(ZVK_GLOBAL_UNLOCK(conn, 1, &d.gdb, &d.sdb), 0);
    EXPECT_EQ(ZVK_GLOBAL_UNLOCK(conn, 2, nullptr, nullptr), 0);
    EXPECT_EQ(ZVK_GLOBAL_UNLOCK(conn, 5, nullptr, nullptr), ZVK_E_LOCK_KIND);
    EXPECT_EQ(ZVK_GLOBAL_UNLOCK(conn, 1, nullptr, &d.sdb), ZVK_E_NO_GDB);
    EXPECT_EQ(ZVK_GLOBAL_UNLOCK(conn, 1, &d.gdb, nullptr), ZVK_E_NO_SDB);
    EXPECT_EQ(ZVK_GLOBAL_UNLOCK(conn, 1, &naked.gdb, &naked.sdb), ZVK_E_NAKED_LOCK);
    // A get sends an empty subscript as "", but an unlock refuses it.
    EXPECT_EQ(ZVK_GLOBAL_UNLOCK(conn, 1, &empty_subscript.gdb, &empty_subscript.sdb), ZVK_E_SUBSCRIPT);
    EXPECT_EQ(server.finish(), "");
}

}  // namespace
