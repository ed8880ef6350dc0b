// Requests between systems: the global request and reply packets byte for
// byte, the decoding of malformed packets from the network, the framing of
// the packet stream, the server's pool, and the routing of system keys.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "database/database.h"
#include "database/network.h"

namespace zvk {
namespace {

std::vector<uint8_t> bytes(const uint8_t* p, size_t n) { return std::vector<uint8_t>(p, p + n); }

TEST(NetRequests, OperationCodes) {
    struct row { int op; uint8_t code; };
    const row rows[] = {{0, 12}, {1, 14}, {2, 0}, {3, 24}, {4, 16}, {5, 16}, {6, 18}, {7, 18}, {8, 16},
                        {9, 0}, {10, 20}, {11, 0}, {12, 10}, {13, 0}, {17, 0}, {18, 22}, {19, 0}, {-1, 0}};
    for (const row& r : rows) EXPECT_EQ(net_req_code(r.op), r.code) << "operation " << r.op;
}

TEST(NetRequests, GlobalRequestBytes) {
    // ^A(1) in UCI word 0x1234 of system word 0xABCD: a SET of "xyz".
    const uint8_t key[] = {'A', 0, 0x41, 0x10, 0};
    net_greq r;
    r.code = NRQ_SET;
    r.flags = NPF_REPLY | NPF_UPDATE;
    r.job = 0x0102;
    r.seq = 7;
    r.sysnum = 0xABCD;
    r.ucinum = 0x1234;
    r.grtype = 0;
    r.attr = 0x20;
    r.namelen = 2;
    r.nkdlen = 2;
    r.len = sizeof key;
    r.key = key;
    r.value = reinterpret_cast<const uint8_t*>("xyz");
    r.vlen = 3;
    uint8_t out[64];
    size_t n = net_greq_encode(r, out, sizeof out);
    const uint8_t want[] = {0, 26, 12, 0x11, 1, 2, 7, 0, 0xAB, 0xCD, 0x12, 0x34, 0, 0x20, 0, 2, 2, 5,
                            'A', 0, 0x41, 0x10, 0, 'x', 'y', 'z'};
    EXPECT_EQ(bytes(out, n), bytes(want, sizeof want));
    // Too little room: nothing.
    EXPECT_EQ(net_greq_encode(r, out, 25), 0u);

    net_greq d;
    ASSERT_TRUE(net_greq_decode(out, n, &d));
    EXPECT_EQ(d.code, NRQ_SET);
    EXPECT_EQ(d.job, 0x0102);
    EXPECT_EQ(d.seq, 7);
    EXPECT_EQ(d.sysnum, 0xABCD);
    EXPECT_EQ(d.ucinum, 0x1234);
    EXPECT_EQ(d.len, 5);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(d.value), d.vlen), "xyz");
}

TEST(NetRequests, MalformedRequestsAreRefused) {
    // A well-formed fetch of ^A, then one change per row.
    const uint8_t good[] = {0, 20, 10, 1, 0, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 2, 'A', 0};
    net_greq d;
    ASSERT_TRUE(net_greq_decode(good, sizeof good, &d));
    struct row { const char* what; size_t at; uint8_t value; size_t len; };
    const row rows[] = {
        {"length word disagrees", 1, 21, sizeof good},
        {"key runs past the packet", 17, 3, sizeof good},
        {"name longer than the key", 15, 3, sizeof good},
        {"naked part longer than the key", 16, 9, sizeof good},
        {"shorter than the fixed part", 1, 12, 12},
    };
    for (const row& r : rows) {
        uint8_t p[sizeof good];
        std::memcpy(p, good, sizeof good);
        p[r.at] = r.value;
        EXPECT_FALSE(net_greq_decode(p, r.len, &d)) << r.what;
    }
    // A fetch with bytes left over after its key.
    uint8_t extra[sizeof good + 1];
    std::memcpy(extra, good, sizeof good);
    extra[1] = sizeof extra;
    extra[sizeof good] = 9;
    EXPECT_FALSE(net_greq_decode(extra, sizeof extra, &d));
    // A SET whose value is longer than a remote value may be.
    std::vector<uint8_t> set(18 + 2 + 512, 0);
    std::memcpy(set.data(), good, sizeof good);
    set[0] = uint8_t(set.size() >> 8), set[1] = uint8_t(set.size());
    set[2] = NRQ_SET;
    EXPECT_FALSE(net_greq_decode(set.data(), set.size(), &d));
    set.pop_back();
    set[0] = uint8_t(set.size() >> 8), set[1] = uint8_t(set.size());
    EXPECT_TRUE(net_greq_decode(set.data(), set.size(), &d));
    EXPECT_EQ(d.vlen, 511u);
}

TEST(NetRequests, Replies) {
    uint8_t out[64];
    size_t n = net_reply_encode(out, sizeof out, NRQ_DATA, 3, 9, reinterpret_cast<const uint8_t*>("10"), 2);
    const uint8_t want[] = {0, 12, 21, 0, 0, 3, 9, 0, 0, 2, '1', '0'};
    ASSERT_EQ(bytes(out, n), bytes(want, sizeof want));
    net_reply r;
    ASSERT_TRUE(net_reply_decode(out, n, &r));
    EXPECT_EQ(r.n, 2);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(r.data), 2), "10");

    n = net_reply_encode(out, sizeof out, NRQ_FETCH, 3, 9, nullptr, -1, 4, 1);
    const uint8_t err[] = {0, 12, 11, 0, 0, 3, 9, 0, 0xFF, 0xFF, 4, 1};
    ASSERT_EQ(bytes(out, n), bytes(err, sizeof err));
    ASSERT_TRUE(net_reply_decode(out, n, &r));
    EXPECT_EQ(r.n, -1);
    EXPECT_EQ(r.eclass, 4);
    EXPECT_EQ(r.ecode, 1);

    // A result that claims more bytes than the packet holds.
    const uint8_t lying[] = {0, 12, 11, 0, 0, 3, 9, 0, 0, 9, 'a', 'b'};
    EXPECT_FALSE(net_reply_decode(lying, sizeof lying, &r));

    // An error of class and code 0 names its error by number.
    struct row { uint8_t number, cls, code; };
    const row rows[] = {{5, 5, 0}, {13, 6, 10}, {7, 2, 5}};
    for (const row& e : rows) {
        const uint8_t p[] = {0, 13, 11, 0, 0, 3, 9, 0, 0xFF, 0xFF, 0, 0, e.number};
        ASSERT_TRUE(net_reply_decode(p, sizeof p, &r));
        EXPECT_EQ(r.eclass, e.cls) << int(e.number);
        EXPECT_EQ(r.ecode, e.code) << int(e.number);
    }
}

TEST(NetRequests, PacketStream) {
    // Two packets, the first of odd length followed by its pad byte, the
    // pad arriving only with the next bytes.
    std::vector<uint8_t> in;
    size_t skip = 0;
    const uint8_t first[] = {0, 9, 'U', 0, 0, 1, 0, 0, 42};
    net_packet_append(in, first, sizeof first, &skip);
    ASSERT_EQ(net_packet_take(in.data(), in.size(), kNetBufSize), 9);
    net_packet_drop(in, 9, &skip);
    EXPECT_TRUE(in.empty());
    EXPECT_EQ(skip, 1u);
    const uint8_t rest[] = {0 /* pad */, 0, 8, 'Y', 0, 0, 1, 0};
    net_packet_append(in, rest, sizeof rest, &skip);
    EXPECT_EQ(net_packet_take(in.data(), in.size(), kNetBufSize), 0);   // one byte short
    const uint8_t last[] = {0};
    net_packet_append(in, last, 1, &skip);
    EXPECT_EQ(net_packet_take(in.data(), in.size(), kNetBufSize), 8);
    EXPECT_EQ(in[2], 'Y');

    // Length fields that cannot be a packet.
    const uint8_t tiny[] = {0, 7, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(net_packet_take(tiny, sizeof tiny, kNetBufSize), -1);
    const uint8_t huge[] = {0xFF, 0xFF};
    EXPECT_EQ(net_packet_take(huge, sizeof huge, kNetBufSize), -1);
}

TEST(NetRequests, RoutineRequestNames) {
    // +8 system word, +10 UCI word, +12 name length, the name, first line.
    auto request = [](const std::string& name, int from) {
        std::vector<uint8_t> p(15 + name.size(), 0);
        p[1] = uint8_t(p.size());
        p[2] = NRQ_RTNLOAD;
        p[12] = uint8_t(name.size());
        std::memcpy(p.data() + 13, name.data(), name.size());
        p[13 + name.size()] = uint8_t(from >> 8);
        p[14 + name.size()] = uint8_t(from);
        return p;
    };
    struct row { std::string name; int from; bool ok; };
    const row rows[] = {{"HELLO", 1, true}, {"%zvk2", 300, true}, {"../x", 1, false}, {"A%", 1, false},
                        {"1AB", 1, false}, {"HELLO", 0, false}, {"", 1, false},
                        {std::string(32, 'A'), 1, false}};
    for (const row& r : rows) {
        std::vector<uint8_t> p = request(r.name, r.from);
        uint16_t sys, uci;
        std::string name;
        int from;
        bool ok = net_rtn_request(p.data(), p.size(), &sys, &uci, &name, &from);
        EXPECT_EQ(ok, r.ok) << r.name;
        if (ok) {
            EXPECT_EQ(name, r.name);
            EXPECT_EQ(from, r.from);
        }
    }
}

TEST(NetRequests, ServerPool) {
    net_config c;
    c.buffers = 3;
    net_cfg_set(c);
    ASSERT_EQ(net_alloc(), 0);
    int all = net_buf_free_count();
    ASSERT_GE(all, 3);
    // With no server present a request goes straight back to the pool.
    net_set_server_present(false);
    net_rbuf* b = net_buf_get();
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(net_buf_free_count(), all - 1);
    net_queue(b, true);
    EXPECT_EQ(net_buf_free_count(), all);
    // Every buffer taken: the next taker gets none.
    std::vector<net_rbuf*> taken;
    while (net_rbuf* t = net_buf_get()) taken.push_back(t);
    EXPECT_EQ(int(taken.size()), all);
    EXPECT_EQ(net_buf_get(), nullptr);
    for (net_rbuf* t : taken) net_reqfree(t);
    EXPECT_EQ(net_buf_free_count(), all);
    EXPECT_EQ(taken[0]->state, 0);
    EXPECT_EQ(taken[0]->flags, 0);
}

TEST(NetRequests, RoutingBySystemKey) {
    net_cfg_set(net_config{});
    net_clearsys();
    uint16_t srv = name_pack("SRV"), alt = name_pack("ALT"), other = name_pack("OTH");
    net_addsys("SRV", "127.0.0.1", 4000, {srv, alt});
    net_addsys("Two", "127.0.0.1", 4001, {other});
    ASSERT_NE(net_findsys(srv), nullptr);
    EXPECT_EQ(net_findsys(alt), net_findsys(srv));
    EXPECT_EQ(net_findsys(other)->port, 4001);
    EXPECT_EQ(net_findsys(name_pack("NON")), nullptr);
    EXPECT_EQ(net_findsys(0), nullptr);
    EXPECT_EQ(net_findsysname("two"), net_findsys(other));
    EXPECT_EQ(net_findsysname("three"), nullptr);
    net_clearsys();
}

}  // namespace
}  // namespace zvk
