// Executing commands, calling routines and the local-variable requests of
// the client library, against the scripted server.
#include "client_api_fixture.h"

using namespace client_test;

namespace {

// The request is four fields: type, a count of 2, the command and the end marker. The server
// compares the bytes exactly, so each scripted Xecute here must run "W 1". The reply is framed
// differently: raw output up to the marker, then a header of fields such as kDone, type O with a
// count of 0.
const std::string kXecute = fields({"X", "2", "W 1", "<XEND>"});
const std::string kDone = fields({"O", "0"});

// Each row plays on a fresh server and connection. The rows with 64 bytes of room look at where
// the output ends, at markers that arrive in two reads, and at the header behind the marker. An
// error reply puts its text in place of output already collected: "part" gives way to
// "<UNDEF>X+1^Y".
TEST_F(ClientApiTest, XecuteCollectsOutputUpToTheMarker) {
    struct Case {
        const char* what;
        std::vector<std::string> pieces;  // sent with a pause between them
        // Counts the closing NUL, so 10 leaves room for nine characters of the 3000 sent. With 5
        // the error text is cut to "<SYN", yet the call must still return 10057, the number that
        // belongs to the whole name.
        int32_t capacity;
        std::string output;
        // 0, an error number for a named server error (10053 for <UNDEF>, 10057 for <SYNTX>), or a
        // ZVK_E_ code when the reply is malformed or the line closes. On a close before the
        // marker, the output received so far stays in the buffer.
        int32_t result;
    } cases[] = {
        {"plain", {"hello<XEND>" + kDone}, 64, "hello", 0},
        {"no output", {"<XEND>" + kDone}, 64, "", 0},
        {"marker split across reads", {"abc<XE", "ND>" + kDone}, 64, "abc", 0},
        {"marker split after its first byte", {"abc<", "XEND>" + kDone}, 64, "abc", 0},
        {"output ends in <", {"a<", "<XEND>" + kDone}, 64, "a<", 0},
        {"a false start inside the output", {"<XEN<XEND>" + kDone}, 64, "<XEN", 0},
        {"reply split from the marker", {"ok<XEND>", kDone}, 64, "ok", 0},
        {"truncated to capacity less one", {std::string(3000, 'z') + "<XEND>" + kDone}, 10, "zzzzzzzzz", 0},
        {"error reply", {"part<XEND>" + fields({"E", "1", "<UNDEF>X+1^Y"})}, 64, "<UNDEF>X+1^Y", 10053},
        {"error text cut", {"<XEND>" + fields({"E", "1", "<SYNTX>long"})}, 5, "<SYN", 10057},
        {"error count not 1", {"<XEND>" + fields({"E", "2", "<SYNTX>", "x"})}, 64, "", ZVK_E_REPLY},
        {"count of two digits", {"<XEND>" + fields({"O", "10"})}, 64, "", 0},
        {"unknown type", {"<XEND>" + fields({"R", "0"})}, 64, "", ZVK_E_REPLY},
        {"type field of two bytes", {"<XEND>" + fields({"OK", "0"})}, 64, "", ZVK_E_REPLY},
        {"closed before the marker", {"some output"}, 64, "some output", ZVK_E_PEER},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        m::client_api::reset_for_testing();
        std::vector<Step> script{expect(kXecute)};
        // The pause makes it likely that the client reads each piece by itself, so that a marker
        // split as "<XE" and "ND>" has to be joined across reads.
        for (const std::string& piece : c.pieces) {
            script.push_back(send(piece));
            script.push_back(pause_ms(30));
        }
        // Closing ends the wait in the row that has no marker; in the other rows it comes at least
        // 30 ms after the last piece.
        script.push_back(hang_up());
        FakeServer server(logged_in(script));
        const int32_t conn = connect(server);
        // Filled with a byte that is not zero, so the string compared below ends where the call
        // put its NUL and not at one that was there before.
        std::vector<char> out(size_t(c.capacity) + 8, '#');
        // In and out: the capacity goes in, and the number of characters stored comes back without
        // the NUL, such as 10 in and 9 out.
        int32_t length = c.capacity;
        EXPECT_EQ(ZVK_XECUTE2(conn, "W 1", out.data(), &length), c.result);
        EXPECT_EQ(std::string(out.data()), c.output);
        EXPECT_EQ(length, int32_t(c.output.size()));
        EXPECT_EQ(server.finish(), "");
    }
}

TEST_F(ClientApiTest, XecuteWithoutBufferStillWaitsForTheMarker) {
    // The output comes in two pieces 50 ms apart. A call that returned early for lack of a buffer
    // would leave "put<XEND>" and the final header on the line.
    FakeServer server(logged_in(
        {expect(kXecute), send("out"), pause_ms(50), send("put<XEND>" + kDone), expect(fields({"K", "0"}))}));
    const int32_t conn = connect(server);
    EXPECT_EQ(ZVK_XECUTE(conn, "W 1", nullptr, 0), 0);
    // The connection is in step for the next request.
    EXPECT_EQ(ZVK_KEEPALIVE(conn), 0);
    EXPECT_EQ(server.finish(), "");
}

// The receive time-out is 1 second and the server stays silent for 1.5, so the call has to give up
// by itself. The bound of 3 seconds leaves slack for a slow machine while still catching a wait
// that does not end.
TEST_F(ClientApiTest, XecuteTimesOutWhenTheServerIsSilent) {
    FakeServer server(logged_in({expect(kXecute), pause_ms(1500)}));
    const int32_t conn = connect(server, 1);
    char out[16];
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(ZVK_XECUTE(conn, "W 1", out, sizeof out), ZVK_E_TIMEOUT);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));
    // An empty or null command is an argument error, even on a connection whose last request has
    // just timed out.
    EXPECT_EQ(ZVK_XECUTE(conn, "", out, sizeof out), ZVK_E_ARGUMENT);
    EXPECT_EQ(ZVK_XECUTE(conn, nullptr, out, sizeof out), ZVK_E_ARGUMENT);
    server.finish();
}

TEST_F(ClientApiTest, CallWithArgumentText) {
    struct Case {
        const char* arguments;
        // The count is one for the routine plus two for each argument, a "0" and the text. "a,,b"
        // has three arguments, the middle one empty, hence 1 + 2 * 3 = 7. A null text means no
        // arguments and a count of 1, while "" means one empty argument and a count of 3.
        std::string request;
        std::string reply;
        // "untouched" is what the buffer holds before the call. It must survive a reply that does
        // not carry exactly one result field, though with type R the call still returns 0. An
        // error reply writes its text here instead.
        std::string result;
        int32_t rc;
    } cases[] = {
        {"a,,b", fields({"D", "7", "EN^RTN", "0", "a", "0", "", "0", "b"}), fields({"R", "1", "done"}),
         "done", 0},
        {nullptr, fields({"D", "1", "EN^RTN"}), fields({"R", "1", "x"}), "x", 0},
        {"", fields({"D", "3", "EN^RTN", "0", ""}), fields({"R", "0"}), "untouched", 0},
        {"1", fields({"D", "3", "EN^RTN", "0", "1"}), fields({"R", "2", "a", "b"}), "untouched", 0},
        {"1", fields({"D", "3", "EN^RTN", "0", "1"}), fields({"E", "1", "<NOPGM>"}), "<NOPGM>", 10058},
        {"1", fields({"D", "3", "EN^RTN", "0", "1"}), fields({"O", "0"}), "untouched", ZVK_E_REPLY},
        {"1", fields({"D", "3", "EN^RTN", "0", "1"}), fields({"R", "1", "0123456789ABCDEF"}), "0123456789",
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments ? c.arguments : "(null)");
        m::client_api::reset_for_testing();
        FakeServer server(logged_in({expect(c.request), send(c.reply)}));
        const int32_t conn = connect(server);
        char result[32] = "untouched";
        // Here the capacity of 10 does not count the NUL, unlike the one for Xecute: ten
        // characters of "0123456789ABCDEF" are kept and the NUL goes behind them.
        EXPECT_EQ(ZVK_DO(conn, "EN^RTN", c.arguments, result, 10), c.rc);
        EXPECT_EQ(std::string(result), c.result);
        EXPECT_EQ(server.finish(), "");
    }
    // An empty routine name is refused as a bad argument.
    EXPECT_EQ(ZVK_DO2(1, "", "a", nullptr, 0), ZVK_E_ARGUMENT);
}

TEST_F(ClientApiTest, CallWithArgumentBlockReadsResultsBack) {
    // Three arguments give a count of 1 + 2 * 3 = 7. The field before each text is the argument's
    // type, 0 or 1. The first argument holds a zero byte and must go out with all six bytes, so
    // its size comes from the length array and not from a search for a NUL.
    const std::string request =
        fields({"D", "7", "^RTN", "0", std::string("in\0put", 6), "1", "ref1", "1", "r2"});
    struct Case {
        const char* what;
        std::string reply;
        std::string result;
        // What the two type 1 buffers hold afterwards. The reply's first field is the result and
        // the following ones go to these arguments in order, passing over the type 0 argument.
        // Without a field for them they keep "ref1" and "r2", and a surplus field such as "z" is
        // dropped.
        std::string first, second;
        // The capacity entries after the call: the stored length where a field came back, else the
        // 8 that was passed in. "new value" has nine characters, is cut to "new valu" and reports
        // 8.
        int32_t first_length, second_length;
    } cases[] = {
        {"both results", fields({"R", "3", "res", "new value", "b"}), "res", "new valu", "b", 8, 1},
        {"result only", fields({"R", "1", "res"}), "res", "ref1", "r2", 8, 8},
        {"more fields than references", fields({"R", "4", "res", "x", "y", "z"}), "res", "x", "y", 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        m::client_api::reset_for_testing();
        FakeServer server(logged_in({expect(request), send(c.reply)}));
        const int32_t conn = connect(server);
        char in[] = "in\0put";
        char one[16] = "ref1";
        char two[16] = "r2";
        int32_t types[] = {0, 1, 1};
        int32_t lengths[] = {6, 4, 2};
        // In and out for the type 1 arguments. The 8 does not count the NUL, so each buffer needs
        // at least nine bytes. The entries are overwritten, which is why the arrays are built anew
        // for each row.
        int32_t capacities[] = {0, 8, 8};
        char* data[] = {in, one, two};
        zvk_do2_block block{int32_t(sizeof(zvk_do2_block)), 3, types, lengths, capacities, data};
        char result[16];
        // One less than the buffer, because the NUL is written behind the 15 characters allowed.
        int32_t result_length = 15;
        EXPECT_EQ(_zvk_do2(conn, "^RTN", &block, result, &result_length), 0);
        EXPECT_EQ(std::string(result), c.result);
        EXPECT_EQ(result_length, int32_t(c.result.size()));
        EXPECT_EQ(std::string(one), c.first);
        EXPECT_EQ(std::string(two), c.second);
        EXPECT_EQ(capacities[1], c.first_length);
        EXPECT_EQ(capacities[2], c.second_length);
        EXPECT_EQ(server.finish(), "");
    }
}

// No server is started: the faults must be found in the block itself, before the connection number
// is looked up.
TEST_F(ClientApiTest, ArgumentBlockChecks) {
    ZVK_INITIALIZE();
    int32_t types[] = {0};
    int32_t lengths[] = {1};
    int32_t capacities[] = {0};
    char a[] = "a";
    char* data[] = {a};
    int32_t negative[] = {-1};
    char* none[] = {nullptr};
    const int32_t size = int32_t(sizeof(zvk_do2_block));
    // Each block has one fault: a wrong structure size, a negative count, a count of 10000, no
    // type array, a negative length, and a null data pointer.
    zvk_do2_block blocks[] = {
        {24, 1, types, lengths, capacities, data},       {size, -1, types, lengths, capacities, data},
        {size, 10000, types, lengths, capacities, data}, {size, 1, nullptr, lengths, capacities, data},
        {size, 1, types, negative, capacities, data},    {size, 1, types, lengths, capacities, none},
    };
    int32_t cap = 4;
    char result[8];
    EXPECT_EQ(_zvk_do2(1, "^R", nullptr, result, &cap), ZVK_E_ARGUMENT_BLOCK);
    for (zvk_do2_block& b : blocks) EXPECT_EQ(_zvk_do2(1, "^R", &b, result, &cap), ZVK_E_ARGUMENT_BLOCK);
    // A sound block reaches the connection check.
    zvk_do2_block sound{size, 1, types, lengths, capacities, data};
    // Getting past the block checks shows as a different error, since connection 1 was never
    // opened. This also proves that the loop above failed because of the blocks and not because of
    // the missing connection.
    EXPECT_EQ(_zvk_do2(1, "^R", &sound, result, &cap), ZVK_E_NO_CONNECTION);
}

// The size is set by an Xecute whose output is the size that the server reports back. The call
// succeeds if that matches the 64 asked for, while an answer of 63 is reported as unconfirmed
// although the exchange itself went well.
TEST_F(ClientApiTest, PartitionSize) {
    // The requested size is written into the command text, and the server compares the whole
    // command byte for byte, so a change to it in the library has to be made here too.
    const std::string command = "N %K S %K=64 D INT^%PARTSIZ K %K W $V(108,$J,4)/1024";
    for (const char* answer : {"64", "63"}) {
        SCOPED_TRACE(answer);
        m::client_api::reset_for_testing();
        FakeServer server(logged_in(
            {expect(fields({"X", "2", command, "<XEND>"})), send(std::string(answer) + "<XEND>" + kDone)}));
        const int32_t conn = connect(server);
        EXPECT_EQ(ZVK_PARTSIZE(conn, 64), std::string(answer) == "64" ? 0 : ZVK_E_PARTITION_UNCONFIRMED);
        EXPECT_EQ(server.finish(), "");
    }
    // 20000 and 19 are refused with an error of their own, distinct from a size that the server
    // did not confirm.
    EXPECT_EQ(ZVK_PARTSIZE(1, 20000), ZVK_E_PARTITION);
    EXPECT_EQ(ZVK_PARTSIZE(1, 19), ZVK_E_PARTITION);
}

TEST_F(ClientApiTest, LocalVariables) {
    // The pairs follow the order of the calls below. Request type 1 sets, 2 gets and 8 kills.
    // Setting a null value sends an empty field, the same bytes as setting "".
    FakeServer server(logged_in({
        expect(fields({"1", "2", "VAR", "value"})),
        send(fields({"R", "0"})),
        expect(fields({"1", "2", "VAR", ""})),
        send(fields({"R", "0"})),
        expect(fields({"2", "1", "VAR"})),
        send(fields({"R", "1", "value"})),
        expect(fields({"2", "1", "VAR"})),
        send(fields({"R", "0"})),
        expect(fields({"2", "1", "NONE"})),
        send(fields({"E", "1", "<UNDEF>"})),
        expect(fields({"8", "1", "VAR"})),
        send(fields({"R", "0"})),
        expect(fields({"8", "1", "VAR"})),
        send(fields({"V", "0"})),
    }));
    const int32_t conn = connect(server);
    char buffer[16] = "old";
    EXPECT_EQ(ZVK_LOCAL_SET(conn, "VAR", "value"), 0);
    EXPECT_EQ(ZVK_LOCAL_SET(conn, "VAR", nullptr), 0);
    EXPECT_EQ(ZVK_LOCAL_GET(conn, "VAR", buffer, 15), 0);
    EXPECT_STREQ(buffer, "value");
    // Plants a known text, because a get answered with no field returns 0 and leaves the buffer as
    // it was. A caller cannot tell that case from the return value.
    std::strcpy(buffer, "kept");
    EXPECT_EQ(ZVK_LOCAL_GET(conn, "VAR", buffer, 15), 0);
    EXPECT_STREQ(buffer, "kept");
    EXPECT_EQ(ZVK_LOCAL_GET(conn, "NONE", buffer, 15), 10053);
    EXPECT_STREQ(buffer, "<UNDEF>");
    EXPECT_EQ(ZVK_LOCAL_KILL(conn, "VAR"), 0);
    // The same request as before, but answered with type V, which is not accepted as a reply here
    // even though its count is valid.
    EXPECT_EQ(ZVK_LOCAL_KILL(conn, "VAR"), ZVK_E_REPLY);
    EXPECT_EQ(server.finish(), "");

    // Names are checked before anything is sent.
    for (const char* name : {static_cast<const char*>(nullptr), "", "ABCDEFGHI"}) {
        // The server's end is already closed by finish(), so a name error instead of a connection
        // error shows that the name is looked at first. "ABCDEFGHI" has nine characters and is too
        // long.
        EXPECT_EQ(ZVK_LOCAL_GET(conn, name, buffer, 15), ZVK_E_NAME);
        EXPECT_EQ(ZVK_LOCAL_SET(conn, name, "x"), ZVK_E_NAME);
        EXPECT_EQ(ZVK_LOCAL_KILL(conn, name), ZVK_E_NAME);
    }
    // With a valid name, the null buffer is what gets refused.
    EXPECT_EQ(ZVK_LOCAL_GET(conn, "VAR", nullptr, 15), ZVK_E_ARGUMENT);
}

// The type must be one byte and the count a number from 0 to 999. A count of 999 is accepted
// although no fields follow, as the kill does not wait for them. The header whose length word says
// 5000 must be refused by that length: the bytes never come, and waiting for them would end in a
// time-out instead.
TEST_F(ClientApiTest, ReplyHeadersAreChecked) {
    struct Case {
        std::string reply;
        int32_t rc;
    } cases[] = {
        {fields({"R", "0"}), 0},
        {fields({"R", "999"}), 0},
        {fields({"R", "1000"}), ZVK_E_REPLY},
        {fields({"R", "-1"}), ZVK_E_REPLY},
        {fields({"R", ""}), ZVK_E_REPLY},
        {fields({"", "0"}), ZVK_E_REPLY},
        {fields({"RR", "0"}), ZVK_E_REPLY},
        {F("R") + word(5000) + "1", ZVK_E_REPLY},
        {fields({"E", "1", "<NOSIB>"}), 10023},
        {fields({"E", "1", "no name"}), ZVK_E_UNKNOWN_ERROR},
    };
    // All rows share one connection, so each refused reply must also leave it usable for the next
    // row. The loop that builds the script and the loop that makes the calls have to run in the
    // same order.
    std::vector<Step> script;
    for (const Case& c : cases) {
        script.push_back(expect(fields({"8", "1", "X"})));
        script.push_back(send(c.reply));
        script.push_back(pause_ms(20));
    }
    FakeServer server(logged_in(script));
    const int32_t conn = connect(server);
    for (const Case& c : cases) {
        EXPECT_EQ(ZVK_LOCAL_KILL(conn, "X"), c.rc);
        // What the reader left behind is drained by the next request.
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
    }
    EXPECT_EQ(server.finish(), "");
}

// The first reply's value is 5000 bytes for a capacity of 4, so the remaining 4996 must be passed
// over. The second reply declares two fields where the get takes one, and "junk" follows; all of
// that has to be gone before the request for C.
TEST_F(ClientApiTest, LongFieldIsCutAndTheNextRequestFindsTheConnectionInStep) {
    FakeServer server(logged_in({
        expect(fields({"2", "1", "A"})),
        send(fields({"R", "1", std::string(5000, 'v')})),
        expect(fields({"2", "1", "B"})),
        send(fields({"R", "2", "b", "surplus"}) + "junk"),
        pause_ms(50),
        expect(fields({"2", "1", "C"})),
        send(fields({"R", "1", "c"})),
    }));
    const int32_t conn = connect(server);
    char buffer[8];
    EXPECT_EQ(ZVK_LOCAL_GET(conn, "A", buffer, 4), 0);
    EXPECT_STREQ(buffer, "vvvv");
    EXPECT_EQ(ZVK_LOCAL_GET(conn, "B", buffer, 4), 0);
    EXPECT_STREQ(buffer, "b");
    // Longer than the server's pause of 50 ms, so the surplus has arrived and the server is
    // waiting when the next request goes out.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(ZVK_LOCAL_GET(conn, "C", buffer, 4), 0);
    EXPECT_STREQ(buffer, "c");
    EXPECT_EQ(server.finish(), "");
}

// Replies are read ahead through a buffer smaller than this value: the
// value comes whole and in order, and the reply after it is its own.
TEST_F(ClientApiTest, ReplyLargerThanTheReadBufferComesWholeAndInStep) {
    std::string big(40000, ' ');
    // Steps through the alphabet by 7, giving a, h, o, v, c and so on, and repeats after 26
    // letters. A lost or doubled block therefore shifts the letters unless its size is a multiple
    // of 26; a block of 4096 shifts them by 14 places in the cycle.
    for (size_t i = 0; i < big.size(); ++i) big[i] = char('a' + i * 7 % 26);
    FakeServer server(logged_in({
        expect(fields({"2", "1", "A"})),
        send(fields({"R", "1", big})),
        expect(fields({"2", "1", "B"})),
        send(fields({"R", "1", "b"})),
    }));
    const int32_t conn = connect(server);
    std::vector<char> buffer(big.size() + 1);
    EXPECT_EQ(ZVK_LOCAL_GET(conn, "A", buffer.data(), int32_t(big.size())), 0);
    EXPECT_EQ(std::string(buffer.data()), big);
    EXPECT_EQ(ZVK_LOCAL_GET(conn, "B", buffer.data(), int32_t(big.size())), 0);
    EXPECT_STREQ(buffer.data(), "b");
    EXPECT_EQ(server.finish(), "");
}

TEST_F(ClientApiTest, ServerClosingMidReplyEndsTheRequest) {
    // 23 bytes: 5 for the type, 5 for the count and 13 for the value. The cuts fall before
    // anything, inside the first length word, right after the type, two bytes into the value's
    // length word, and two bytes short of the end.
    const std::string whole = fields({"R", "1", "the value"});
    for (size_t cut : {size_t(0), size_t(3), size_t(5), size_t(12), whole.size() - 2}) {
        SCOPED_TRACE(cut);
        m::client_api::reset_for_testing();
        FakeServer server(
            logged_in({expect(fields({"2", "1", "V"})), send(whole.substr(0, cut)), hang_up()}));
        const int32_t conn = connect(server);
        char buffer[32];
        EXPECT_EQ(ZVK_LOCAL_GET(conn, "V", buffer, 31), ZVK_E_PEER);
        // Later requests on the dead connection fail too, and never hang.
        EXPECT_GE(ZVK_LOCAL_GET(conn, "V", buffer, 31), 10000);
        EXPECT_EQ(server.finish(), "");
    }
}

// A reply that comes after its request gave up at a time-out is passed
// over whole by the next request, which reads its own reply: the late
// reply may come before or after the next request is sent, in one piece
// or in several, and be of either framing.
TEST_F(ClientApiTest, LateReplyAfterATimeOutIsNeverTakenForTheNextRequest) {
    // Both requests are gets, so a reply carries nothing that says which one it answers. Order
    // alone tells them apart, and "stale" in the buffer at the end would mean the wrong reply was
    // taken.
    const std::string get_a = fields({"2", "1", "A"});
    const std::string get_b = fields({"2", "1", "B"});
    const std::string late_value = fields({"R", "1", "stale"});
    const std::string late_output = "old output<XEND>" + kDone;
    struct Case {
        const char* what;
        bool xecute_first;  // the request that times out: an Xecute, else a local get
        // Starts once the first request has arrived. The pause of 1400 ms outlasts the client's
        // time-out of 1 second by about 400 ms, so the second request is normally already sent
        // when the late reply leaves. The split after 7 bytes falls inside the count's length
        // word.
        std::vector<Step> after_first;
    } cases[] = {
        {"late reply after the next request",
         false,
         {pause_ms(1400), send(late_value), expect(get_b), send(fields({"R", "1", "fresh"}))}},
        {"late reply in pieces",
         false,
         {pause_ms(1400), send(late_value.substr(0, 7)), pause_ms(30), send(late_value.substr(7)),
          expect(get_b), send(fields({"R", "1", "fresh"}))}},
        {"late reply and the next one in one piece",
         false,
         {pause_ms(1400), expect(get_b), send(late_value + fields({"R", "1", "fresh"}))}},
        {"late Xecute output",
         true,
         {pause_ms(1400), send(late_output.substr(0, 5)), pause_ms(30), send(late_output.substr(5)),
          expect(get_b), send(fields({"R", "1", "fresh"}))}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        m::client_api::reset_for_testing();
        std::vector<Step> script{expect(c.xecute_first ? kXecute : get_a)};
        script.insert(script.end(), c.after_first.begin(), c.after_first.end());
        FakeServer server(logged_in(script));
        const int32_t conn = connect(server, 1);
        char buffer[32] = "";
        if (c.xecute_first)
            EXPECT_EQ(ZVK_XECUTE(conn, "W 1", buffer, sizeof buffer), ZVK_E_TIMEOUT);
        else
            EXPECT_EQ(ZVK_LOCAL_GET(conn, "A", buffer, 31), ZVK_E_TIMEOUT);
        // The second request has to sit through the rest of the server's pause and then get its
        // own reply, so it is given more time than the first.
        ZVK_TIMEOUT(conn, 3);
        EXPECT_EQ(ZVK_LOCAL_GET(conn, "B", buffer, 31), 0);
        EXPECT_STREQ(buffer, "fresh");
        EXPECT_EQ(server.finish(), "");
    }
}

// Two requests time out in a row, the second while it still waited for
// the first one's late reply: both replies are passed over, in order.
TEST_F(ClientApiTest, LateRepliesOfTwoTimedOutRequestsArePassedOverInOrder) {
    // The pause starts when the Xecute arrives, about 1 second in, so the late replies leave at
    // about 3.4 seconds, after both time-outs. One send joins the get's reply to the start of the
    // Xecute's, so the client must switch framing in the middle of the data.
    FakeServer server(logged_in({expect(fields({"2", "1", "A"})), expect(kXecute), pause_ms(2400),
                                 send(fields({"R", "1", "a"}) + "b<XEND>"), pause_ms(30), send(kDone),
                                 expect(fields({"2", "1", "C"})), send(fields({"R", "1", "c"}))}));
    const int32_t conn = connect(server, 1);
    char buffer[32] = "";
    EXPECT_EQ(ZVK_LOCAL_GET(conn, "A", buffer, 31), ZVK_E_TIMEOUT);
    // The Xecute waits a time-out for the local get's late reply: both are late.
    EXPECT_EQ(ZVK_XECUTE(conn, "W 1", buffer, sizeof buffer), ZVK_E_TIMEOUT);
    // The third request begins at about 2 seconds and waits some 1.4 seconds for the late replies,
    // which a time-out of 1 second would not cover.
    ZVK_TIMEOUT(conn, 3);
    EXPECT_EQ(ZVK_LOCAL_GET(conn, "C", buffer, 31), 0);
    EXPECT_STREQ(buffer, "c");
    EXPECT_EQ(server.finish(), "");
}

// A time-out in the middle of a reply leaves no way to find where the next
// reply starts: the connection is ended, and later requests fail at once
// rather than read the rest of that reply as their own.
TEST_F(ClientApiTest, TimeOutInTheMiddleOfAReplyEndsTheConnection) {
    const std::string reply = fields({"R", "1", "the value"});
    // Nine bytes are the type field and the length word of the count, without the count itself.
    // The client therefore times out inside the header.
    FakeServer server(logged_in({expect(fields({"2", "1", "A"})), send(reply.substr(0, 9)), pause_ms(1500),
                                 send(reply.substr(9)), swallow(200)}));
    const int32_t conn = connect(server, 1);
    char buffer[32] = "";
    EXPECT_EQ(ZVK_LOCAL_GET(conn, "A", buffer, 31), ZVK_E_TIMEOUT);
    // Brings the time to about 1.7 seconds, past the server's 1.5, so the rest of the old reply
    // has been sent before the next request is tried.
    std::this_thread::sleep_for(std::chrono::milliseconds(700));
    EXPECT_EQ(ZVK_LOCAL_GET(conn, "B", buffer, 31), ZVK_E_PEER);
    server.finish();
}

// Bytes behind a whole reply (more than its framing holds) are drained by
// the next request, whatever the request that met them.
TEST_F(ClientApiTest, SurplusBehindAReplyIsDrainedBeforeTheNextRequest) {
    // Read as the start of a reply, "junk" would be the length word 0x6A756E6B, so a request that
    // did not drain it first would fail. The rows cover both framings and the path where the
    // Xecute ends in an error.
    struct Case {
        const char* what;
        bool xecute;
        std::string reply;
    } cases[] = {
        {"behind a local get", false, fields({"R", "1", "a"}) + "junk"},
        {"behind an Xecute", true, "out<XEND>" + kDone + "junk"},
        {"behind an Xecute's error", true, "<XEND>" + fields({"E", "1", "<UNDEF>"}) + "junk"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        m::client_api::reset_for_testing();
        FakeServer server(
            logged_in({expect(c.xecute ? kXecute : fields({"2", "1", "A"})), send(c.reply), pause_ms(50),
                       expect(fields({"2", "1", "B"})), send(fields({"R", "1", "b"}))}));
        const int32_t conn = connect(server);
        char buffer[32] = "";
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        // The result is not compared because it differs by row: the last one answers with an error
        // on purpose.
        if (c.xecute)
            ZVK_XECUTE(conn, "W 1", buffer, sizeof buffer);
        else
            EXPECT_EQ(ZVK_LOCAL_GET(conn, "A", buffer, 31), 0);
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        EXPECT_EQ(ZVK_LOCAL_GET(conn, "B", buffer, 31), 0);
        EXPECT_STREQ(buffer, "b");
        EXPECT_EQ(server.finish(), "");
    }
}

}  // namespace
