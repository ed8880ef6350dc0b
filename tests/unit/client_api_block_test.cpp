// Block transfers of the client library: requests built in a small caller
// buffer, compressed runs of empty fields, and replies read field by field.
#include "client_api_fixture.h"

using namespace client_test;

namespace {

// Plays block transfers against a FakeServer whose script lists the bytes it expects and the
// replies it sends; an empty string from finish() is the expected end. Transfer keeps what the
// calls of one request share: the connection, the buffer, how far it is filled, and the run of
// empty fields not yet sent. A request goes through PTDO2START, its fields and PTDO2SEND; the
// reply is then read with PTDO2FIELDLENGTH and PTDO2FIELDDATA, and PTDO2FINISH ends it. Calls must
// keep this order, since fill and run carry over from one to the next.
struct Transfer {
    int32_t conn;
    char buffer[7];  // small, so that fields cross the buffer's edge
    int32_t fill = 0;
    int32_t run = 0;
    int32_t field(int32_t type, const std::string& data, int32_t* run_count) {
        return PTDO2FIELD(conn, buffer, sizeof buffer, &fill, type, data.data(), int32_t(data.size()),
                          run_count);
    }
};

TEST_F(ClientApiTest, BlockTransferCompressesRunsOfEmptyFieldsForNewerServers) {
    // The mark 0xFFFFFFFF and a count stand for the three empty fields, while the single one after
    // "x" goes as a plain zero length. The START count of 8 travels as "9", one more than given.
    const std::string request = fields({"D", "9", "^R", "4", "a"}) + word(0xFFFFFFFF) + word(3) + F("x") +
                                word(0) + F("8") + std::string("\0\0\0\1\0\0", 6) + F("0") + F("") + F("1") +
                                F("last");
    const std::string reply = fields({"R", "3", "res"}) + word(0xFFFFFFFF) + word(2) + F("abcdef");
    // The version given here decides the form of empty fields: 4.4.1 gets runs, 4.0.0 in the next
    // test does not.
    FakeServer server(logged_in({expect(request), send(reply)}, "4.4.1"));
    Transfer t{connect(server), {}};
    ASSERT_EQ(PTDO2START(t.conn, "^R", t.buffer, sizeof t.buffer, &t.fill, 8), 0);
    // A run count of -1 turns compression off for a field, so the later empty field of type 0 is
    // sent as itself and joins no run.
    int32_t off = -1;
    EXPECT_EQ(t.field(4, "a", &off), 0);
    // Empty fields are just counted at first, as the length of the run is not known until
    // something else follows.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(t.field(-1, "", &t.run), 0);
    EXPECT_EQ(t.run, 3);
    // A field with data first writes out the waiting run, mark and count, then itself, and sets
    // the count back to 0.
    EXPECT_EQ(t.field(-1, "x", &t.run), 0);
    EXPECT_EQ(t.run, 0);
    EXPECT_EQ(t.field(-1, "", &t.run), 0);
    // Nothing with data follows the last empty field, so the end of the array has to write it out;
    // without this call it would still be waiting in run.
    EXPECT_EQ(PTDO2ENDARRAY(t.conn, t.buffer, sizeof t.buffer, &t.fill, &t.run), 0);
    EXPECT_EQ(t.run, 0);
    // The type goes out as a field, but the six bytes follow just as given, with no length put
    // before them. They contain zeros, hence the explicit size.
    EXPECT_EQ(PTDO2BLOCK(t.conn, t.buffer, sizeof t.buffer, &t.fill, 8, "\0\0\0\1\0\0", 6), 0);
    EXPECT_EQ(t.field(0, "", &off), 0);
    EXPECT_EQ(t.field(1, "last", &off), 0);
    int32_t type = 0, count = -1;
    ASSERT_EQ(PTDO2SEND(t.conn, t.buffer, sizeof t.buffer, &t.fill, &type, &count, 0), 0);
    EXPECT_EQ(type, 'R');
    EXPECT_EQ(count, 3);

    char data[16];
    int32_t length = 0;
    EXPECT_EQ(PTDO2FIELDLENGTH(t.conn, data, sizeof data, &length), 0);
    EXPECT_EQ(length, 3);
    EXPECT_EQ(PTDO2FIELDDATA(t.conn, data, sizeof data, &length), 0);
    EXPECT_EQ(std::string(data, size_t(length)), "res");
    // The run in the reply is not unfolded for the caller: one call yields -1 for the mark and the
    // next yields the count, 2.
    EXPECT_EQ(PTDO2FIELDLENGTH(t.conn, data, sizeof data, &length), 0);
    EXPECT_EQ(length, -1);
    EXPECT_EQ(PTDO2FIELDLENGTH(t.conn, data, sizeof data, &length), 0);
    EXPECT_EQ(length, 2);
    EXPECT_EQ(PTDO2FIELDLENGTH(t.conn, data, sizeof data, &length), 0);
    EXPECT_EQ(length, 6);
    // A field longer than the capacity yields the capacity's worth.
    EXPECT_EQ(PTDO2FIELDDATA(t.conn, data, 4, &length), 0);
    EXPECT_EQ(length, 4);
    EXPECT_EQ(std::string(data, 4), "abcd");
    // Two bytes of "abcdef" are still unread here, and finishing must succeed all the same.
    EXPECT_EQ(PTDO2FINISH(t.conn), 0);
    EXPECT_EQ(server.finish(), "");
}

TEST_F(ClientApiTest, BlockTransferSendsEmptyFieldsPlainToOlderServers) {
    const std::string request = fields({"D", "4", "^R", "", "", "y"});
    FakeServer server(logged_in({expect(request), send(fields({"R", "0"}))}, "4.0.0"));
    Transfer t{connect(server), {}};
    ASSERT_EQ(PTDO2START(t.conn, "^R", t.buffer, sizeof t.buffer, &t.fill, 3), 0);
    // A run counter is passed, yet it stays 0: for this server each empty field is written at
    // once.
    EXPECT_EQ(t.field(-1, "", &t.run), 0);
    EXPECT_EQ(t.field(-1, "", &t.run), 0);
    EXPECT_EQ(t.run, 0);
    EXPECT_EQ(t.field(-1, "y", &t.run), 0);
    int32_t type = 0, count = -1;
    char header[8];
    EXPECT_EQ(PTDO2SEND2(t.conn, t.buffer, 0, &t.fill, &type, &count, 0, header, sizeof header), 0);
    EXPECT_EQ(type, 'R');
    EXPECT_EQ(count, 0);
    EXPECT_EQ(server.finish(), "");
}

TEST_F(ClientApiTest, BlockTransferCallKinds) {
    // Kinds 1 and 2 have their own request codes; others, here 3 and -1, fall back to the plain
    // "D" of kind 0.
    const std::pair<int32_t, const char*> kinds[] = {{0, "D"}, {1, "DD"}, {2, "DE"}, {3, "D"}, {-1, "D"}};
    std::vector<Step> script;
    for (const auto& k : kinds) {
        script.push_back(expect(fields({k.second, "1", "^R"})));
        script.push_back(send(fields({"R", "0"})));
    }
    FakeServer server(logged_in(script));
    Transfer t{connect(server), {}};
    for (const auto& k : kinds) {
        // The five requests share one connection and buffer, so each starts from an empty buffer.
        t.fill = 0;
        EXPECT_EQ(PTDO2START2(t.conn, "^R", t.buffer, sizeof t.buffer, &t.fill, 0, k.first), 0);
        int32_t type = 0, count = 0;
        EXPECT_EQ(PTDO2SEND(t.conn, t.buffer, sizeof t.buffer, &t.fill, &type, &count, 0), 0);
        EXPECT_EQ(PTDO2FINISH(t.conn), 0);
    }
    EXPECT_EQ(server.finish(), "");
}

TEST_F(ClientApiTest, BlockTransferRefusesBadArgumentsAndBadLengths) {
    // The script expects a single request, so the refused calls before it must send nothing.
    FakeServer server(
        logged_in({expect(fields({"D", "1", "^R"})),
                   send(fields({"R", "2"}) + word(0x80000000) + word(0xFFFFFFFF) + word(0xFFFFFFFF))}));
    Transfer t{connect(server), {}};
    EXPECT_EQ(PTDO2START(t.conn, "", t.buffer, sizeof t.buffer, &t.fill, 0), ZVK_E_ARGUMENT);
    EXPECT_EQ(PTDO2START(t.conn, nullptr, t.buffer, sizeof t.buffer, &t.fill, 0), ZVK_E_ARGUMENT);
    EXPECT_EQ(PTDO2START(t.conn, "^R", nullptr, 8, &t.fill, 0), ZVK_E_ARGUMENT);
    // More than the seven bytes the buffer holds, so the fill position itself is refused.
    t.fill = 99;
    EXPECT_EQ(PTDO2START(t.conn, "^R", t.buffer, sizeof t.buffer, &t.fill, 0), ZVK_E_ARGUMENT);
    t.fill = 0;
    EXPECT_EQ(PTDO2FIELD(t.conn, t.buffer, sizeof t.buffer, &t.fill, -1, nullptr, 3, nullptr),
              ZVK_E_ARGUMENT);
    EXPECT_EQ(PTDO2FIELD(t.conn, t.buffer, sizeof t.buffer, &t.fill, -1, "x", -2, nullptr), ZVK_E_ARGUMENT);
    ASSERT_EQ(PTDO2START(t.conn, "^R", t.buffer, sizeof t.buffer, &t.fill, 0), 0);
    int32_t type = 0, count = 0;
    ASSERT_EQ(PTDO2SEND(t.conn, t.buffer, sizeof t.buffer, &t.fill, &type, &count, 0), 0);
    char data[8];
    int32_t length = 0;
    EXPECT_EQ(PTDO2FIELDLENGTH(t.conn, nullptr, 8, &length), ZVK_E_ARGUMENT);
    // Three bytes cannot hold a four-byte length. Neither refused call may use up any of the
    // reply, as the next one must still meet its first word.
    EXPECT_EQ(PTDO2FIELDLENGTH(t.conn, data, 3, &length), ZVK_E_ARGUMENT);
    // A length with its top bit set is no length; a run count may not be
    // the run mark again.
    EXPECT_EQ(PTDO2FIELDLENGTH(t.conn, data, sizeof data, &length), ZVK_E_REPLY);
    EXPECT_EQ(PTDO2FIELDLENGTH(t.conn, data, sizeof data, &length), 0);
    EXPECT_EQ(length, -1);
    EXPECT_EQ(PTDO2FIELDLENGTH(t.conn, data, sizeof data, &length), ZVK_E_REPLY);
    // PTDO2FIELDDATA takes the wanted length from this variable, so a negative one is refused.
    length = -5;
    EXPECT_EQ(PTDO2FIELDDATA(t.conn, data, sizeof data, &length), ZVK_E_ARGUMENT);
    // The bad lengths in the reply do not stop the transfer from being finished.
    EXPECT_EQ(PTDO2FINISH(t.conn), 0);
    EXPECT_EQ(server.finish(), "");
}

}  // namespace
