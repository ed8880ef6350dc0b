// The client library's connection layer: login exchange and its checks,
// the tables, time-outs, logout and keep-alive, the error table.
#include "client/api/include/zvkapiu.h"
#include "client/api/wire.h"
#include "client_api_fixture.h"

using namespace client_test;

namespace {

TEST_F(ClientApiTest, LoginSendsTheRequestAndReturnsAHandleAndTheServerVersion) {
    FakeServer server({expect(login_request("ME", "secret", "ABC", "XYZ", 20)), send(login_reply("4.4.1"))});
    char uci[] = "abc";
    char group[] = "xyz";
    char version[8];
    // The last argument is the most characters to store, so the buffer of 8 has room for 7 and the
    // terminator. The handle must lie between 1 and 1024.
    const int32_t c = ZVK_LOGIN3("127.0.0.1", server.port(), uci, group, "secret", 0, 20, "ME", version, 7);
    EXPECT_GE(c, 1);
    EXPECT_LE(c, 1024);
    EXPECT_STREQ(version, "4.4.1");
    // Sent in upper case; the caller's texts are left as they were.
    EXPECT_STREQ(uci, "abc");
    EXPECT_STREQ(group, "xyz");
    EXPECT_EQ(server.finish(), "");
}

TEST_F(ClientApiTest, EveryLoginEntryOnlyReadsItsTexts) {
    // Each login entry, ANSI and Unicode, with all its texts in read-only
    // memory as string literals are: the UCI and volume group go out in
    // upper case from copies, and nothing is written into the caller's.
    struct Texts {
        ReadOnlyTexts page;
        char *server, *uci, *group, *password, *user;
        char16_t *wserver, *wuci, *wgroup, *wpassword, *wuser;
        // Texts are added before seal(), which makes the page read-only. From then on a write by
        // the library into one of them would fault instead of passing unnoticed.
        Texts() {
            server = page.add("127.0.0.1");
            uci = page.add("abc");
            group = page.add("xyz");
            password = page.add("pw");
            user = page.add("ME");
            wserver = page.add(u"127.0.0.1");
            wuci = page.add(u"abc");
            wgroup = page.add(u"xyz");
            wpassword = page.add(u"pw");
            wuser = page.add(u"ME");
            page.seal();
        }
    };
    const std::string challenge = std::to_string(kChallenge);
    // Only the client version and the user differ between the entries. The "10" counts the fields
    // after it, from "0" to the challenge.
    auto request = [&](const char* client, const char* user) {
        return fields(
            {"L", "10", "0", client, "ZVK-TCP", "127.0.0.1", user, "pw", "ABC", "XYZ", "0", challenge});
    };
    struct Case {
        const char* entry;
        std::string request;
        int32_t (*login)(Texts&, int port);
    } cases[] = {
        {"ZVK_LOGIN", request("API4.4.0", ""),
         [](Texts& t, int port) { return ZVK_LOGIN(t.server, port, t.uci, t.group, t.password, 0, 0); }},
        {"ZVK_LOGIN2", request("API4.4.0", "ME"),
         [](Texts& t, int port) {
             return ZVK_LOGIN2(t.server, port, t.uci, t.group, t.password, 0, 0, t.user);
         }},
        {"ZVK_LOGIN3", request("API4.4.0", "ME"),
         [](Texts& t, int port) {
             char version[33];
             return ZVK_LOGIN3(t.server, port, t.uci, t.group, t.password, 0, 0, t.user, version, 32);
         }},
        {"ZVKU_1002", request("API4.4.0/U", ""),
         [](Texts& t, int port) { return ZVKU_1002(t.wserver, port, t.wuci, t.wgroup, t.wpassword, 0, 0); }},
        {"ZVKU_1003", request("API4.4.0/U", "ME"),
         [](Texts& t, int port) {
             char16_t version[33];
             return ZVKU_1003(t.wserver, port, t.wuci, t.wgroup, t.wpassword, 0, 0, t.wuser, version, 32);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entry);
        m::client_api::reset_for_testing();
        Texts texts;
        FakeServer server({expect(c.request), send(login_reply("4.4.1 zvk/U"))});
        const int32_t rc = c.login(texts, server.port());
        EXPECT_GT(rc, 0);
        EXPECT_LT(rc, 10000);
        EXPECT_STREQ(texts.uci, "abc");
        EXPECT_EQ(std::u16string(texts.wuci), u"abc");
        EXPECT_EQ(server.finish(), "");
    }
}

TEST_F(ClientApiTest, LoginReplyIsVerified) {
    const std::string good = std::to_string(login_response(kChallenge));
    // Adding 65536, which is 2 to the power 16, leaves the low 16 bits as they were, so this reply
    // must pass; adding 1 changes them and must fail.
    const std::string plus_65536 = std::to_string(login_response(kChallenge) + 65536);
    const std::string wrong = std::to_string(login_response(kChallenge) + 1);
    struct Case {
        const char* what;
        std::string reply;
        int32_t result;  // 0: a handle
    } cases[] = {
        {"good", fields({"V", "5", good, "0", "", "4.4.1", "0"}), 0},
        {"only 16 bits compared", fields({"V", "5", plus_65536, "0", "", "4.4.1", "0"}), 0},
        {"wrong response", fields({"V", "5", wrong, "0", "", "4.4.1", "0"}), ZVK_E_VERIFICATION},
        {"error flag", fields({"V", "5", good, "1", "<PASSWD>", "4.4.1", "0"}), 10009},
        {"unknown error text", fields({"V", "5", good, "1", "<WHAT>", "4.4.1", "0"}), ZVK_E_UNKNOWN_ERROR},
        {"not a V reply", fields({"R", "5", good, "0", "", "4.4.1", "0"}), ZVK_E_REPLY},
        {"four fields", fields({"V", "4", good, "0", "", "4.4.1"}), ZVK_E_REPLY},
        {"closed midway", fields({"V", "5", good}), ZVK_E_PEER},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        m::client_api::reset_for_testing();
        // The hang-up ends the wait in the "closed midway" case, where the reply announces five
        // fields and delivers one: that is ZVK_E_PEER. A complete reply that announces only four
        // is ZVK_E_REPLY instead.
        FakeServer server({expect(login_request()), send(c.reply), hang_up()});
        const int32_t rc = ZVK_LOGIN("127.0.0.1", server.port(), nullptr, nullptr, nullptr, 0, 0);
        if (c.result == 0) {
            EXPECT_GT(rc, 0);
            EXPECT_LT(rc, 10000);
        } else {
            EXPECT_EQ(rc, c.result);
            // A failed login leaves no connection behind.
            EXPECT_EQ(ZVK_TIMEOUT(1, 5), ZVK_E_NO_CONNECTION);
        }
        EXPECT_EQ(server.finish(), "");
    }
}

// UCI and volume group need three characters when given, and a group without a UCI is refused.
// Partition sizes 19 and -5 fail here, while 0 and 20 pass in a later test. The server text
// "local" in lower case has an answer of its own, ZVK_E_PEER.
TEST_F(ClientApiTest, LoginArgumentsAreCheckedBeforeAnyConnection) {
    struct Case {
        const char* server;
        const char* uci;
        const char* group;
        int32_t partition;
        int32_t result;
    } cases[] = {
        {nullptr, nullptr, nullptr, 0, ZVK_E_CONNECT},
        {"", nullptr, nullptr, 0, ZVK_E_CONNECT},
        {"127.0.0.1", "ABCD", nullptr, 0, ZVK_E_UCI},
        {"127.0.0.1", "AB", nullptr, 0, ZVK_E_UCI},
        {"127.0.0.1", "ABC", "X", 0, ZVK_E_VOLUME_GROUP},
        {"127.0.0.1", "", "XYZ", 0, ZVK_E_VOLUME_GROUP},
        {"127.0.0.1", nullptr, "XYZ", 0, ZVK_E_VOLUME_GROUP},
        {"127.0.0.1", nullptr, nullptr, 19, ZVK_E_PARTITION},
        {"127.0.0.1", nullptr, nullptr, -5, ZVK_E_PARTITION},
        {"local", nullptr, nullptr, 0, ZVK_E_PEER},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.server ? c.server : "(null)");
        std::string uci = c.uci ? c.uci : "";
        std::string group = c.group ? c.group : "";
        // Null and empty are separate cases, so null is passed on as null and not as the empty
        // copy made for it.
        EXPECT_EQ(ZVK_LOGIN(c.server, 1, c.uci ? uci.data() : nullptr, c.group ? group.data() : nullptr,
                            nullptr, 0, c.partition),
                  c.result);
    }
}

// Names that the login looks up, and what the lookup answered.
std::vector<std::string> looked_up;
// Replaces the real lookup during a test: it notes each name asked for and resolves a single one,
// to the loopback address in network byte order.
bool lookup_localhost_only(const std::string& name, uint32_t* address) {
    looked_up.push_back(name);
    if (name != "zvk-test-host") return false;
    *address = htonl(INADDR_LOOPBACK);
    return true;
}

TEST_F(ClientApiTest, ServerTextsAreDottedAddressesOrHostNames) {
    looked_up.clear();
    m::client_api::set_resolver_for_testing(lookup_localhost_only);
    // "LOCAL" is no refusal of "local": it is a host name.  A piece above
    // 255 makes a host name too.  A name that does not resolve fails the
    // login without connecting anywhere (never to 0.0.0.0, the local host).
    EXPECT_EQ(ZVK_LOGIN("LOCAL", 1, nullptr, nullptr, nullptr, 0, 0), ZVK_E_CONNECT);
    EXPECT_EQ(ZVK_LOGIN("1.2.3.256", 1, nullptr, nullptr, nullptr, 0, 0), ZVK_E_CONNECT);
    EXPECT_EQ(ZVK_LOGIN("1.2.3", 1, nullptr, nullptr, nullptr, 0, 0), ZVK_E_CONNECT);
    EXPECT_EQ(ZVK_LOGIN("127.0.0.1", closed_port(), nullptr, nullptr, nullptr, 0, 0), ZVK_E_CONNECT);
    EXPECT_EQ(looked_up, (std::vector<std::string>{"LOCAL", "1.2.3.256", "1.2.3"}));
    FakeServer server({expect(login_request()), send(login_reply())});
    const int32_t c = ZVK_LOGIN("zvk-test-host", server.port(), nullptr, nullptr, nullptr, 0, 0);
    EXPECT_GT(c, 0);
    EXPECT_LT(c, 10000);
    EXPECT_EQ(server.finish(), "");
    m::client_api::set_resolver_for_testing(nullptr);
}

TEST_F(ClientApiTest, RefusedConnectFailsAndPartitionSizesZeroAndTwentyAreAccepted) {
    EXPECT_EQ(ZVK_LOGIN("127.0.0.1", closed_port(), nullptr, nullptr, nullptr, 0, 0), ZVK_E_CONNECT);
    for (int partition : {0, 20}) {
        FakeServer server({expect(login_request("", "", "", "", partition)), send(login_reply())});
        const int32_t c = ZVK_LOGIN("127.0.0.1", server.port(), nullptr, nullptr, nullptr, 0, partition);
        EXPECT_GT(c, 0);
        EXPECT_LT(c, 10000);
        EXPECT_EQ(server.finish(), "");
    }
}

TEST_F(ClientApiTest, OptionBitTwoLimitsTheConnectToOneAttempt) {
    const int port = closed_port();
    EXPECT_EQ(ZVK_LOGIN("127.0.0.1", port, nullptr, nullptr, nullptr, 0, 0), ZVK_E_CONNECT);
    // The counter adds up over the whole test: 3 attempts without the option, 3 + 1 = 4 with it,
    // and 4 + 3 = 7 once it is cleared. In ZVK_OPTIONS the first argument sets bits and the second
    // clears them.
    EXPECT_EQ(m::client_api::connect_attempts_for_testing(), 3);
    EXPECT_EQ(ZVK_OPTIONS(2, 0), 0);
    EXPECT_EQ(ZVK_LOGIN("127.0.0.1", port, nullptr, nullptr, nullptr, 0, 0), ZVK_E_CONNECT);
    EXPECT_EQ(m::client_api::connect_attempts_for_testing(), 4);
    EXPECT_EQ(ZVK_OPTIONS(0, 2), 0);
    EXPECT_EQ(ZVK_LOGIN("127.0.0.1", port, nullptr, nullptr, nullptr, 0, 0), ZVK_E_CONNECT);
    EXPECT_EQ(m::client_api::connect_attempts_for_testing(), 7);
}

TEST_F(ClientApiTest, RedirectedLoginKeepsTheSecondConnection) {
    // Declared first because its port goes into the other server's reply. A port in the last field
    // of the login reply, where the other replies have "0", sends the client there. No second
    // login request is made: the keep-alive is the first thing this server expects.
    FakeServer target({expect(fields({"K", "0"}))});
    FakeServer first(
        {expect(login_request()), send(fields({"V", "5", std::to_string(login_response(kChallenge)), "0", "",
                                               "4.4.1", std::to_string(target.port())}))});
    const int32_t c = ZVK_LOGIN("127.0.0.1", first.port(), nullptr, nullptr, nullptr, 0, 0);
    ASSERT_GT(c, 0);
    ASSERT_LT(c, 10000);
    EXPECT_EQ(ZVK_KEEPALIVE(c), 0);
    EXPECT_EQ(target.finish(), "");
    EXPECT_EQ(first.finish(), "");
}

TEST_F(ClientApiTest, ChallengeBelowTenIsNotSent) {
    static int calls;
    calls = 0;
    // The first two readings are 16384 * 7 + 9 = 114697, which is 9 modulo 16384 and so below ten;
    // the third is the fixed clock, whose challenge the server expects. The counter is static
    // because the lambda captures nothing, and it is set to 0 by hand since it outlives the test.
    m::client_api::set_clock_for_testing([]() -> std::time_t {
        ++calls;
        return calls < 3 ? std::time_t(16384) * 7 + 9 : fixed_clock();
    });
    FakeServer server({expect(login_request()), send(login_reply())});
    EXPECT_LT(ZVK_LOGIN("127.0.0.1", server.port(), nullptr, nullptr, nullptr, 0, 0), 10000);
    EXPECT_EQ(calls, 3);
    EXPECT_EQ(server.finish(), "");
}

TEST_F(ClientApiTest, TablesAndRunDown) {
    // Before initialisation a time-out call reports no connection, but a logout reports the
    // missing initialisation. Once the tables exist, the logout reports no connection as well.
    EXPECT_EQ(ZVK_TIMEOUT(7, 5), ZVK_E_NO_CONNECTION);
    EXPECT_EQ(ZVK_LOGOUT(7), ZVK_E_NOT_INITIALIZED);
    EXPECT_EQ(ZVK_INITIALIZE(), 0);
    EXPECT_EQ(ZVK_LOGOUT(7), ZVK_E_NO_CONNECTION);
    EXPECT_EQ(ZVK_KEEPALIVE(0), ZVK_E_NO_CONNECTION);
    EXPECT_EQ(ZVK_KEEPALIVE(20000), ZVK_E_NO_CONNECTION);
    EXPECT_EQ(ZVK_RUNDOWN(), 0);
    EXPECT_EQ(ZVK_RUNDOWN(), 0);
    // After the run-down the library stays down until initialised again.
    FakeServer server({expect(login_request()), send(login_reply())});
    // A login normally needs no ZVK_INITIALIZE before it, as the other tests show, but after a
    // run-down it does. The refused login must send nothing, so that the server's one scripted
    // exchange is still there for the next login.
    EXPECT_EQ(ZVK_LOGIN("127.0.0.1", server.port(), nullptr, nullptr, nullptr, 0, 0), ZVK_E_NOT_INITIALIZED);
    EXPECT_EQ(ZVK_INITIALIZE(), 0);
    const int32_t c = ZVK_LOGIN("127.0.0.1", server.port(), nullptr, nullptr, nullptr, 0, 0);
    EXPECT_GT(c, 0);
    EXPECT_EQ(ZVK_TIMEOUT(c, -1), ZVK_E_TIMEOUT);
    EXPECT_EQ(ZVK_TIMEOUT(c, 0), 0);
    EXPECT_EQ(server.finish(), "");
}

TEST_F(ClientApiTest, LogoutAndKeepAliveBytes) {
    // Bytes nobody asked for arrive before the keep-alive. Neither it nor the logout has a reply
    // in the script, so the stale input must not make either call fail.
    FakeServer server(logged_in({send("stale bytes"), pause_ms(50), expect(fields({"K", "0"})),
                                 expect(fields({"Q", "0"})), hang_up()}));
    const int32_t c = connect(server);
    // Gives the stale bytes time to arrive before the keep-alive is sent.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(ZVK_KEEPALIVE(c), 0);
    EXPECT_EQ(ZVK_LOGOUT(c), 0);
    EXPECT_EQ(ZVK_TIMEOUT(c, 5), ZVK_E_NO_CONNECTION);
    EXPECT_EQ(server.finish(), "");
}

TEST_F(ClientApiTest, VersionAndOptions) {
    char version[16];
    std::memset(version, 'x', sizeof version);
    EXPECT_EQ(ZVK_VERSION(version), 0);
    // The text has 12 characters and four zero bytes follow, so the call writes 16 bytes in all,
    // and the 'x' fill would show one left out. The explicit length keeps the comparison from
    // stopping at the first zero.
    EXPECT_EQ(std::string(version, 16), std::string("4.4.0 Beta-C\0\0\0\0", 16));
    EXPECT_EQ(ZVK_VERSION(nullptr), ZVK_E_ARGUMENT);
    EXPECT_EQ(ZVK_OPTIONS(2, 0), 0);
    EXPECT_EQ(ZVK_OPTIONS(0, 2), 0);
}

// Only the name in angle brackets counts; what follows it is ignored. The match is exact: case
// matters, the space in "<PROT >" belongs to the name, and "<PARTX>" is not taken for "<PART>".
// Null and empty texts give the unknown error.
TEST(ClientApiErrors, TextsMapToNumbersByTheirLeadingName) {
    struct Case {
        const char* text;
        int32_t number;
    } cases[] = {
        {"<UNDEF>", 10053},
        {"<UNDEF>LABEL+3^ROU *X", 10053},
        {"<SBSCR>", 10028},
        {"<PROT >", 10052},
        {"<NOSIB>", 10023},
        {"<PART>", 10044},
        {"<PARTX>", ZVK_E_UNKNOWN_ERROR},
        {"<PASSWD>", 10009},
        {"<NOPART>x", 10014},
        {"<NOPORT>", 10036},
        {"<undef>", ZVK_E_UNKNOWN_ERROR},
        {"UNDEF", ZVK_E_UNKNOWN_ERROR},
        {"", ZVK_E_UNKNOWN_ERROR},
        {nullptr, ZVK_E_UNKNOWN_ERROR},
    };
    for (const Case& c : cases) EXPECT_EQ(ZVK_ERROR(c.text), c.number) << (c.text ? c.text : "(null)");
}

// Reading takes an optional sign and stops at the first character that is no digit, so "12ab" is
// 12 and an empty text is 0. Values that do not fit are held at the int32_t limits and do not
// wrap.
TEST(ClientApiWire, IntegersAndFields) {
    using m::client_api::decimal_value;
    struct Case {
        const char* text;
        int32_t value;
    } cases[] = {{"0", 0},
                 {"-1", -1},
                 {"999", 999},
                 {"12ab", 12},
                 {"", 0},
                 {"+7", 7},
                 {"99999999999", INT32_MAX},
                 {"-99999999999", INT32_MIN}};
    for (const Case& c : cases) EXPECT_EQ(decimal_value(c.text, std::strlen(c.text)), c.value) << c.text;
    std::string out;
    m::client_api::append_integer(out, -12);
    EXPECT_EQ(out, F("-12"));
}

}  // namespace
