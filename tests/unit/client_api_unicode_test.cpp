// The Unicode client library: its entries by ordinal name against the
// scripted server.  The login says "/U" in its client version; texts go
// out as bytes of the ANSI code page and come back as the same units.
#include "client/api/include/zvkapiu.h"
#include "client/api/wide_text.h"
#include "client_api_fixture.h"

using namespace client_test;

namespace {

std::string unicode_login_request(const std::string& user = "", const std::string& uci = "") {
    return fields({"L", "10", "0", "API4.4.0/U", "ZVK-TCP", "127.0.0.1", user, "", uci, "", "0",
                   std::to_string(kChallenge)});
}

int32_t wide_login(FakeServer& server, const char16_t* user, char16_t* uci, char16_t* version) {
    return ZVKU_LOGIN3(u"127.0.0.1", server.port(), uci, nullptr, u"", 0, 0, user, version, 32);
}

TEST_F(ClientApiTest, UnicodeLoginSaysSoAndReadsTheVersionAsUnits) {
    // The user name "José" goes out as CP1252 bytes; the UCI goes out in
    // upper case, and the caller's units are left as they were.
    FakeServer server({expect(unicode_login_request("Jos\xE9", "ABC")), send(login_reply("4.4.1 zvk/U"))});
    char16_t uci[8] = u"abc";
    char16_t version[33];
    const int32_t conn = wide_login(server, u"Jos\u00E9", uci, version);
    EXPECT_GT(conn, 0);
    EXPECT_LT(conn, 10000);
    EXPECT_EQ(std::u16string(version), u"4.4.1 zvk/U");
    EXPECT_EQ(std::u16string(uci), u"abc");
    EXPECT_EQ(server.finish(), "");
}

TEST_F(ClientApiTest, UnicodeTextsTravelAsAnsiBytes) {
    // Units of the code page are their bytes; one it lacks goes as "?";
    // bytes that come back are the units they stand for.
    struct Case {
        const char* what;
        std::u16string command;
        std::string sent;
        std::string output;
        std::u16string got;
    } cases[] = {
        {"plain", u"W 1", "W 1", "1", u"1"},
        {"Latin-1 and the euro", u"W \"\u00E9\u20AC\"", "W \"\xE9\x80\"", "\xE9\x80", u"\u00E9\u20AC"},
        {"a unit the code page lacks", u"W \"\u2603\"", "W \"?\"", "?", u"?"},
        {"unassigned bytes stand for themselves", u"W \"\u0081\"", "W \"\x81\"", "\x81\x9D", u"\u0081\u009D"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        m::client_api::reset_for_testing();
        FakeServer server({expect(unicode_login_request()), send(login_reply("4.4.1 zvk/U")),
                           expect(fields({"X", "2", c.sent, "<XEND>"})),
                           send(c.output + "<XEND>" + fields({"O", "0"}))});
        const int32_t conn = wide_login(server, u"", nullptr, nullptr);
        ASSERT_GT(conn, 0);
        ZVKU_TIMEOUT(conn, 2);
        char16_t out[64];
        int32_t length = 63;
        EXPECT_EQ(ZVKU_XECUTE2(conn, c.command.c_str(), out, &length), 0);
        EXPECT_EQ(std::u16string(out, size_t(length)), c.got);
        EXPECT_EQ(out[length], 0);
        EXPECT_EQ(server.finish(), "");
    }
}

TEST_F(ClientApiTest, UnicodeBlockTransferWritesAndReadsUnits) {
    // A call with one text argument by reference: the request is the ANSI
    // library's bytes; the reply's fields are read as units.
    const std::string request = fields({"D", "3", "R^X", "1", "caf\xE9"});
    const std::string reply = fields({"R", "2", "ok", "\x80"});
    FakeServer server(
        {expect(unicode_login_request()), send(login_reply("4.4.1 zvk/U")), expect(request), send(reply)});
    const int32_t conn = wide_login(server, u"", nullptr, nullptr);
    ASSERT_GT(conn, 0);
    ZVKU_TIMEOUT(conn, 2);
    char buffer[256];
    int32_t fill = 0, run = -1, type = 0, count = 0, length = 0;
    ASSERT_EQ(ZVKU_PTDO2START(conn, u"R^X", buffer, sizeof buffer, &fill, 2), 0);
    ASSERT_EQ(ZVKU_PTDO2FIELD(conn, buffer, sizeof buffer, &fill, 1, u"caf\u00E9", 4, &run), 0);
    ASSERT_EQ(ZVKU_PTDO2SEND(conn, buffer, sizeof buffer, &fill, &type, &count, 0), 0);
    EXPECT_EQ(type, 'R');
    EXPECT_EQ(count, 2);
    std::u16string got;
    for (int i = 0; i < 2; ++i) {
        char word[4];
        ASSERT_EQ(ZVKU_PTDO2FIELDLENGTH(conn, word, 4, &length), 0);
        char16_t data[16];
        ASSERT_EQ(ZVKU_PTDO2FIELDDATA(conn, data, 16, &length), 0);
        got += std::u16string(data, size_t(length)) + u"|";
    }
    EXPECT_EQ(got, u"ok|\u20AC|");
    EXPECT_EQ(ZVKU_ERROR(u"<UNDEF>X+1^Y"), 10053);
    EXPECT_EQ(ZVKU_PTDO2FIELD(conn, buffer, sizeof buffer, &fill, 0, nullptr, 3, &run), ZVK_E_ARGUMENT);
    EXPECT_EQ(server.finish(), "");
}

TEST(ClientApiWideText, EveryByteComesBackAsItself) {
    using namespace m::client_api;
    for (int b = 0; b < 256; ++b) EXPECT_EQ(byte_of_unit(unit_of_byte(uint8_t(b))), b) << b;
    EXPECT_EQ(byte_of_unit(u'\u2603'), '?');
    EXPECT_EQ(narrow(static_cast<const char16_t*>(nullptr)).c_str(), nullptr);
}

}  // namespace
