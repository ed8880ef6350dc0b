// Requests between systems beyond the global ones: the JOB request and
// its entry text, the walk of global names, and a peer that answers
// "busy": the request is sent again only within its time-out, then it
// has no reply (6,8).
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "base/errors.h"
#include "base/transport.h"
#include "database/database.h"
#include "database/net/net.h"
#include "database/netjob.h"
#include "database/network.h"
#include "platform/host_stream.h"

namespace zvk {
namespace {

TEST(NetJob, EntryTextsThatMayRun) {
    struct row { const char* text; bool ok; };
    const row rows[] = {
        {"^JR", true},
        {"RUN^JR", true},
        {"RUN+2^JR", true},
        {"+3^%zvk1", true},
        {"RUN^JR()", true},
        {"RUN^JR(1,-1.5,.5,\"a\"\"b\",,\"\")", true},
        {"RUN^JR(1", false},                 // unclosed
        {"RUN^JR(1))", false},
        {"RUN^JR(X)", false},                // a variable, not a literal
        {"RUN^JR(1+1)", false},              // an expression
        {"RUN^JR(\"a\") W 1", false},        // code after the reference
        {"RUN^JR(\"a\nW 1\")", false},       // a line end inside a string
        {"RUN^JR(\"a)", false},              // unclosed string
        {"RUN^JR(-)", false},
        {"RUN^JR(1.)", false},
        {"RUN^@X", false},                   // indirection
        {"RUN", false},                      // no routine
        {"^", false},
        {"R-N^JR", false},
        {"RUN+^JR", false},
        {"", false},
        {"^ABCDEFGHIJKLMNOPQRSTUVWXYZ012345", false},   // a name of 32
    };
    for (const row& r : rows) EXPECT_EQ(net_job_entry_ok(r.text), r.ok) << r.text;
}

TEST(NetJob, JobAndNamesRequestsDecode) {
    // JOB: +8 system word, +10 UCI name, +12 text length, text.
    std::vector<uint8_t> p = {0, 17, NRQ_JOB, 1, 0, 1, 5, 0, 0x12, 0x34, 0x56, 0x78, 0, 3, '^', 'J', 'R'};
    uint16_t sys = 0, uci = 0;
    std::string text;
    ASSERT_TRUE(net_job_decode(p.data(), p.size(), &sys, &uci, &text));
    EXPECT_EQ(sys, 0x1234);
    EXPECT_EQ(uci, 0x5678);
    EXPECT_EQ(text, "^JR");
    p[13] = 4;   // the text runs past the packet
    EXPECT_FALSE(net_job_decode(p.data(), p.size(), &sys, &uci, &text));
    p[13] = 0;   // no text
    EXPECT_FALSE(net_job_decode(p.data(), p.size(), &sys, &uci, &text));

    // Names: +12 operation, +13 name length, the name.
    std::vector<uint8_t> q = {0, 15, NRQ_NAMES, 1, 0, 1, 5, 0, 0, 1, 0, 2, 5, 1, 'A'};
    int op = 0;
    std::string name;
    ASSERT_TRUE(net_names_decode(q.data(), q.size(), &sys, &uci, &op, &name));
    EXPECT_EQ(op, 5);
    EXPECT_EQ(name, "A");
    struct row { size_t at; uint8_t value; const char* what; };
    const row rows[] = {{12, 7, "an operation that walks no names"},
                        {13, 2, "a name past the packet"},
                        {14, '1', "a name that is no name"},
                        {1, 16, "a length word that disagrees"}};
    for (const row& r : rows) {
        std::vector<uint8_t> b = q;
        b[r.at] = r.value;
        EXPECT_FALSE(net_names_decode(b.data(), b.size(), &sys, &uci, &op, &name)) << r.what;
    }
}

// A peer on loopback that opens circuits as a server does and answers
// the first `busy` requests with (6,10), the next ones with the lines of
// a routine ("abc").
struct busy_peer {
    int listen_fd = -1;
    uint16_t port = 0;
    int busy = 0;
    bool silent = false;             // requests get no answer at all
    std::atomic<int> requests{0};
    std::atomic<int> circuits{0};    // connections accepted
    std::atomic<int> grants{0};      // credit requests answered
    std::string hello_name;          // option 22 of the hello
    std::atomic<bool> stop{false};
    std::thread thread;

    void start(int busy_replies) {
        busy = busy_replies;
        int err = 0;
        listen_fd = stream_listen("127.0.0.1", 0, &err);
        ASSERT_GE(listen_fd, 0);
        port = stream_local_port(listen_fd);
        thread = std::thread([this] { run(); });
    }
    // One circuit after the other, until stopped.
    void run() {
        while (!stop) serve();
    }
    void serve() {
        int fd = -1;
        while (!stop && fd < 0) {
            stream_wait(&listen_fd, 1, 50);
            fd = stream_accept(listen_fd, nullptr);
        }
        if (fd < 0) return;
        ++circuits;
        const uint8_t first[8] = {0, 8, 0, 0, 0, 0, 0, 1};
        stream_send(fd, first, sizeof first, 1000);
        std::vector<uint8_t> in;
        size_t skip = 0;
        uint8_t chunk[kNetBufSize];
        while (!stop) {
            long got = stream_recv(fd, chunk, sizeof chunk, 50);
            if (got < 0) break;
            net_packet_append(in, chunk, size_t(got), &skip);
            for (;;) {
                long len = net_packet_take(in.data(), in.size(), kNetBufSize);
                if (len <= 0) break;
                uint8_t out[64];
                size_t n = 0;
                uint8_t letter = in[2];
                uint16_t job = uint16_t(in[4] << 8 | in[5]);
                if (letter == 'T' || letter == 'X') {
                    for (size_t at = 8; letter == 'T' && at + 2 <= size_t(len) && in[at]; at += 2 + in[at + 1])
                        if (in[at] == 22 && at + 2 + in[at + 1] <= size_t(len))
                            hello_name = std::string(in.begin() + long(at + 2), in.begin() + long(at + 2 + in[at + 1]));
                    net_put_header(out, 8, letter == 'T' ? 'U' : 'Y', 0, job, in[6]);
                    n = 8;
                    if (letter == 'Y' - 1) {
                        // Window figures that let the client ask for credit.
                        const uint8_t window[] = {32, 2, 1, 2, 0};
                        std::memcpy(out + 8, window, sizeof window);
                        n = 13;
                        out[1] = uint8_t(n);
                    }
                } else if (letter == '>') {
                    // Grant what was asked (one unit when the request
                    // names no count), as the serving side does.
                    net_put_header(out, 10, '?', 0, job, 0);
                    out[8] = len >= 10 ? in[8] : 0;
                    out[9] = len >= 10 ? in[9] : 1;
                    n = 10;
                    ++grants;
                } else if (silent) {
                    ++requests;
                } else if (letter == NRQ_RTNLOAD) {
                    const uint8_t lines[] = {0, 3, 'a', 'b', 'c'};
                    n = ++requests <= busy ? net_reply_encode(out, sizeof out, letter, job, in[6], nullptr, -1, 6, 10)
                                           : net_reply_encode(out, sizeof out, letter, job, in[6], lines, 5);
                }
                net_packet_drop(in, size_t(len), &skip);
                if (n) net_packet_send(fd, out, n, 1000);
            }
        }
        stream_close(fd);
    }
    ~busy_peer() {
        stop = true;
        if (thread.joinable()) thread.join();
        stream_close(listen_fd);
    }
};

class NetBusy : public ::testing::Test {
protected:
    void use(const busy_peer& peer) {
        // Requests travel on the transport library's circuits.
        tcp_set_library_path(TRANSPORT_LIBRARY);
        net_config c;
        c.timeout = 1;
        c.retries = 0;
        net_cfg_set(c);
        net_clearsys();
        net_addsys("SRV", "127.0.0.1", peer.port, {name_pack("SRV")});
    }
    void TearDown() override {
        net_clearsys();
        net_reply_dispatch = saved_dispatch;
    }
    int (*saved_dispatch)(net_circ*, const uint8_t*, size_t) = net_reply_dispatch;
};

TEST_F(NetBusy, ABusyPeerIsAskedAgainWithinTheTimeOutThenTheErrorIsTheJobs) {
    busy_peer peer;
    peer.start(1000);
    use(peer);
    std::vector<std::string> lines;
    try {
        net_rtn_load(name_pack("SRV"), 0, "HELLO", 5, 1, &lines);
        FAIL() << "a peer that stays busy gave an answer";
    } catch (const db_failure& f) {
        EXPECT_EQ(f.status, db_status::no_reply);
    } catch (const MError& e) {
        // With the engine's raise installed: the job's M error, no reply.
        EXPECT_TRUE(e.is(err::DSTDB_6_8));
    }
    // Sent again once within the second the request may take, not for ever.
    EXPECT_GE(peer.requests.load(), 2);
    EXPECT_LE(peer.requests.load(), 3);
}

// Requests travel on the system's "ZVKTCPLA" circuit: it is opened once
// (its hello says this system's name), sits on the list of TCP circuits,
// spends send credit on every request, and once the credit is spent asks
// for more and goes on; clearing the systems frees it.
TEST_F(NetBusy, RequestsTravelOnTheSystemsCircuitWithinItsCredit) {
    busy_peer peer;
    peer.start(0);
    use(peer);
    net_config c = net_cfg();
    c.name = "CLI";
    net_cfg_set(c);
    std::vector<std::string> lines;
    ASSERT_EQ(net_rtn_load(name_pack("SRV"), 0, "HELLO", 5, 1, &lines), 0);
    net_circ* circ = net_findsysname("SRV")->circ;
    ASSERT_NE(circ, nullptr);
    EXPECT_EQ(circ->state, kCircOpen);
    EXPECT_EQ(circ->window[1], 2);
    const uint16_t credit = circ->credit;
    const uint16_t sent = circ->request_count;
    ASSERT_EQ(net_rtn_load(name_pack("SRV"), 0, "HELLO", 5, 1, &lines), 0);
    EXPECT_EQ(circ->credit, credit - 1);
    EXPECT_EQ(circ->request_count, sent + 1);
    // Far more requests than one buffer's credit.
    for (int i = 0; i < 150; ++i) {
        ASSERT_EQ(net_rtn_load(name_pack("SRV"), 0, "HELLO", 5, 1, &lines), 0) << i;
        ASSERT_EQ(lines.size(), 1u);
    }
    EXPECT_EQ(peer.requests.load(), 152);
    EXPECT_GE(peer.grants.load(), 2);
    EXPECT_EQ(net_findsysname("SRV")->circ, circ);   // one circuit throughout
    bool listed = false;
    for (net_circ* o = net_control.tcp_circuits; o; o = o->next) listed |= o == circ;
    EXPECT_TRUE(listed);
    net_clearsys();
    for (net_circ* o = net_control.tcp_circuits; o; o = o->next) EXPECT_NE(o, circ);
    peer.stop = true;
    peer.thread.join();
    EXPECT_EQ(peer.hello_name, "CLI");
}

// No reply within the time-out ends the circuit; a read is sent again on a
// new circuit as many times as configured, an update is not.
TEST_F(NetBusy, ASilentPeerTimesOutAReadIsSentAgainOnANewCircuit) {
    busy_peer peer;
    peer.silent = true;
    peer.start(0);
    use(peer);
    net_config c = net_cfg();
    c.retries = 1;
    net_cfg_set(c);
    const auto no_reply = [](auto&& f) {
        try {
            f();
        } catch (const db_failure& e) {
            return e.status == db_status::no_reply;
        } catch (const MError& e) {
            return e.is(err::DSTDB_6_8);
        }
        return false;
    };
    std::vector<std::string> lines;
    EXPECT_TRUE(no_reply([&] { net_rtn_load(name_pack("SRV"), 0, "HELLO", 5, 1, &lines); }));
    EXPECT_EQ(peer.requests.load(), 2);
    EXPECT_EQ(peer.circuits.load(), 2);
    uint8_t pkt[16] = {};
    net_put_header(pkt, 16, NRQ_JOB, NPF_REPLY, 1, 0);
    std::vector<uint8_t> data;
    uint8_t ec = 0, cc = 0;
    EXPECT_TRUE(no_reply([&] { net_request(net_findsysname("SRV"), pkt, sizeof pkt, true, &data, &ec, &cc); }));
    EXPECT_EQ(peer.requests.load(), 3);
    EXPECT_EQ(peer.circuits.load(), 3);
}

TEST_F(NetBusy, ABusyAnswerThenTheResult) {
    busy_peer peer;
    peer.start(1);
    use(peer);
    std::vector<std::string> lines;
    EXPECT_EQ(net_rtn_load(name_pack("SRV"), 0, "HELLO", 5, 1, &lines), 0);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], "abc");
    EXPECT_EQ(peer.requests.load(), 2);
}

}  // namespace
}  // namespace zvk
