// The client library's reply readers against damaged replies: truncated,
// garbled, oversized and random bytes, each followed by the server
// hanging up.  Every call must come back, soon, with 0 or an error number,
// and never write past the caller's buffers.
#include <random>

#include "client_api_fixture.h"

using namespace client_test;

namespace {

// Valid replies of several shapes, the seeds of the damage.
std::vector<std::string> seeds() {
    // The last seed puts a length word of all ones, -1 as a signed number, ahead of another length
    // word. The loop over PTDO2FIELDLENGTH below has a branch for a length of -1.
    return {
        fields({"R", "1", "value"}),
        fields({"R", "3", "res", "by ref", ""}),
        fields({"E", "1", "<UNDEF>X^Y"}),
        fields({"R", "1", "^G(\"a\",\"b\"\"c\",3)"}),
        "output<XEND>" + fields({"O", "0"}),
        "<XEND>" + fields({"E", "1", "<SYNTX>"}),
        fields({"R", "2"}) + word(0xFFFFFFFF) + word(5) + F("abc"),
    };
}

// Works on its own copy of the reply but on the caller's generator, so each draw moves the
// sequence on. Adding or removing a draw changes all later rounds.
std::string damage(std::string reply, std::mt19937& rng) {
    // Gives an index from 0 to n - 1, and 0 for an empty range, where the remainder would divide
    // by zero.
    auto pick = [&](size_t n) { return n == 0 ? size_t(0) : size_t(rng() % n); };
    switch (rng() % 6) {
    case 0:  // cut short
        reply.resize(pick(reply.size() + 1));
        break;
    case 1:  // garbled bytes
        for (int i = 0, n = 1 + int(rng() % 4); i < n && !reply.empty(); ++i)
            reply[pick(reply.size())] = char(rng());
        break;
    case 2: {  // an enormous or negative length word somewhere
        // Read as signed numbers, the first is -1 and the third the lowest 32-bit value;
        // 0x00100000 asks for 1048576 bytes. The word is inserted and not written over, so the
        // bytes behind it move out of step as well.
        const uint32_t lengths[] = {0xFFFFFFFF, 0x7FFFFFFF, 0x80000000, 0x00100000, 1000};
        const size_t at = pick(reply.size() + 1);
        reply.insert(at, word(lengths[rng() % 5]));
        break;
    }
    case 3:  // a count out of range
        reply = fields({"R", rng() % 2 ? "1000" : "-1", "x"});
        break;
    case 4: {  // random bytes
        reply.assign(pick(64), '\0');
        for (char& c : reply) c = char(rng());
        break;
    }
    default:  // doubled
        reply += reply;
        break;
    }
    return reply;
}

// Searches no further than size, so a missing NUL is reported without reading past the buffer.
bool terminated_within(const char* buffer, size_t size) { return std::memchr(buffer, 0, size) != nullptr; }

TEST_F(ClientApiTest, DamagedRepliesNeverCrashHangOrOverrun) {
    // A fixed seed gives the same rounds on each run, so a round number in a failure message can
    // be reproduced.
    std::mt19937 rng(20261213);
    const std::vector<std::string> replies = seeds();
    for (int round = 0; round < 160; ++round) {
        const std::string reply = damage(replies[rng() % replies.size()], rng);
        SCOPED_TRACE(round);
        m::client_api::reset_for_testing();
        m::client_api::set_clock_for_testing(fixed_clock);
        // The request differs with the kind of call, so it is swallowed and not compared. Hanging
        // up lets a call that waits for missing bytes end early.
        FakeServer server(logged_in({swallow(10), send(reply), hang_up()}));
        const int32_t conn = connect(server, 1);
        char buffer[24];
        std::memset(buffer, 0x7E, sizeof buffer);
        const int kind = int(rng() % 5);
        const auto start = std::chrono::steady_clock::now();
        int32_t rc = 0;
        switch (kind) {
        case 0: rc = ZVK_LOCAL_GET(conn, "V", buffer, 15); break;
        case 1: {
            // This capacity counts the NUL, hence at most 15 characters; the other calls are given
            // 15 and add the NUL behind it.
            int32_t length = 16;
            rc = ZVK_XECUTE2(conn, "W 1", buffer, &length);
            EXPECT_LE(length, 15);
            break;
        }
        case 2: {
            char one[8] = "a";
            int32_t types[] = {1};
            int32_t lengths[] = {1};
            int32_t capacities[] = {5};
            char* data[] = {one};
            zvk_do2_block block{int32_t(sizeof(zvk_do2_block)), 1, types, lengths, capacities, data};
            int32_t length = 15;
            rc = _zvk_do2(conn, "^R", &block, buffer, &length);
            EXPECT_LE(capacities[0], 5);
            EXPECT_TRUE(terminated_within(one, 6));
            break;
        }
        case 3: {
            zvk_gdb_rec gdb;
            zvk_sdb_buf sdb, result;
            ZVK_GDB_INITIALIZE(ZVK_GDB_SIZE, &gdb);
            ZVK_GDB_INSERT("G", &gdb, nullptr, nullptr);
            ZVK_SDB_INITIALIZE(ZVK_SDB_SIZE, &sdb);
            ZVK_SDB_INITIALIZE(ZVK_SDB_SIZE, &result);
            rc = ZVK_GLOBAL_QUERY(conn, &gdb, &sdb, &result);
            EXPECT_GE(result.count, 0);
            EXPECT_LE(result.count, ZVK_SDB_MAX_SUBSCRIPTS);
            // The query does not use this buffer, so it is terminated by hand for the common check
            // below.
            buffer[0] = 0;
            break;
        }
        default: {
            char request[32];
            int32_t fill = 0, type = 0, count = 0;
            // The steps build on each other: start fills the request, send returns the field
            // count, then each field's length is read before its data. Finish is called even when
            // a step failed.
            rc = PTDO2START(conn, "^R", request, sizeof request, &fill, 0);
            if (rc == 0) rc = PTDO2SEND(conn, request, sizeof request, &fill, &type, &count, 0);
            for (int32_t i = 0; rc == 0 && i < count; ++i) {
                int32_t length = 0;
                rc = PTDO2FIELDLENGTH(conn, buffer, 15, &length);
                if (rc == 0 && length == -1)
                    rc = PTDO2FIELDLENGTH(conn, buffer, 15, &length);
                else if (rc == 0) {
                    rc = PTDO2FIELDDATA(conn, buffer, 15, &length);
                    EXPECT_LE(length, 15);
                }
            }
            PTDO2FINISH(conn);
            // Ends the text by hand at the last byte the check below looks at.
            buffer[15] = 0;
            break;
        }
        }
        // A damaged reply may still pass as valid, so 0 is allowed beside the error numbers 10000
        // to 10099.
        EXPECT_TRUE(rc == 0 || (rc >= 10000 && rc < 10100)) << rc;
        if (rc == 0) EXPECT_TRUE(terminated_within(buffer, 16));
        EXPECT_EQ(buffer[16], 0x7E);  // nothing past the capacity and its NUL
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));
        server.finish();
    }
}

}  // namespace
