// Seeded fuzz of everything that reads bytes from another system: random
// bytes and mutations of well-formed packets go through each decoder, which
// must refuse or accept them without reading past what it was given (the
// sanitizer build catches a stray read) and whose accepted fields must lie
// inside the packet; the packet stream is cut at random places and must
// give back the packets that were sent.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "database/database.h"
#include "database/net/net.h"
#include "database/netjob.h"
#include "database/network.h"

namespace zvk {
namespace {

constexpr int kRounds = 20000;

std::vector<uint8_t> random_bytes(std::mt19937& rng, size_t max) {
    std::vector<uint8_t> v(rng() % (max + 1));
    for (auto& b : v) b = uint8_t(rng());
    return v;
}

// A well-formed packet of one of the kinds, then mutated: bytes changed,
// cut short or lengthened.
std::vector<uint8_t> mutated(std::mt19937& rng) {
    std::vector<uint8_t> p;
    switch (rng() % 4) {
    case 0: {
        const uint8_t key[] = {'A', 0, 0x41, 0x10, 0};
        net_greq r;
        r.code = rng() % 2 ? NRQ_SET : NRQ_FETCH;
        r.flags = NPF_REPLY;
        r.namelen = 2, r.nkdlen = 2, r.len = sizeof key, r.key = key;
        r.value = reinterpret_cast<const uint8_t*>("value");
        r.vlen = 5;
        p.resize(64);
        p.resize(net_greq_encode(r, p.data(), p.size()));
        break;
    }
    case 1: {
        p.resize(64);
        p.resize(net_reply_encode(p.data(), p.size(), NRQ_FETCH, 1, 2, reinterpret_cast<const uint8_t*>("abc"), 3));
        break;
    }
    case 2:
        p = {0, 17, NRQ_JOB, 1, 0, 1, 5, 0, 0x12, 0x34, 0x56, 0x78, 0, 3, '^', 'J', 'R'};
        break;
    default:
        p = {0, 15, NRQ_NAMES, 1, 0, 1, 5, 0, 0, 1, 0, 2, 5, 1, 'A'};
        break;
    }
    for (int k = int(rng() % 4); k > 0 && !p.empty(); --k) p[rng() % p.size()] = uint8_t(rng());
    if (rng() % 4 == 0 && !p.empty()) p.resize(rng() % p.size());
    if (rng() % 8 == 0) p.push_back(uint8_t(rng()));
    return p;
}

TEST(NetFuzz, DecodersStayInsideThePacket) {
    std::mt19937 rng(20261213);
    for (int round = 0; round < kRounds; ++round) {
        std::vector<uint8_t> p = round % 2 ? random_bytes(rng, 80) : mutated(rng);
        // Every decoder reads a copy of exactly the bytes given, so that a
        // read past them is a read past the allocation.
        auto exact = [&] { return std::vector<uint8_t>(p); };
        {
            std::vector<uint8_t> b = exact();
            net_greq r;
            if (net_greq_decode(b.data(), b.size(), &r)) {
                ASSERT_LE(18u + r.len, b.size());
                ASSERT_LE(r.namelen, r.len);
                ASSERT_LE(r.vlen, kNetMaxSetValue);
                if (r.value) ASSERT_LE(size_t(r.value - b.data()) + r.vlen, b.size());
            }
        }
        {
            std::vector<uint8_t> b = exact();
            net_reply r;
            if (net_reply_decode(b.data(), b.size(), &r) && r.n >= 0)
                ASSERT_LE(size_t(r.data - b.data()) + size_t(r.n), b.size());
        }
        {
            std::vector<uint8_t> b = exact();
            uint16_t sys, uci;
            std::string text;
            if (net_job_decode(b.data(), b.size(), &sys, &uci, &text)) ASSERT_EQ(14 + text.size(), b.size());
            int op;
            std::string name;
            if (net_names_decode(b.data(), b.size(), &sys, &uci, &op, &name)) ASSERT_LE(name.size(), 31u);
            int from;
            if (net_rtn_request(b.data(), b.size(), &sys, &uci, &name, &from)) ASSERT_LE(name.size(), 31u);
            net_job_entry_ok(std::string(b.begin(), b.end()));
        }
        {
            std::vector<uint8_t> b = exact();
            long len = net_packet_take(b.data(), b.size(), kNetBufSize);
            ASSERT_LE(len, long(b.size()));
            if (len > 0) ASSERT_GE(len, long(kNetHeader));
        }
        {
            std::vector<uint8_t> b = exact();
            char out[8];
            om_reply r = om_decode(int(rng() % 34), b.data(), b.size(), out, sizeof out);
            ASSERT_LE(r.length, sizeof out);
        }
        {
            std::vector<uint8_t> b = exact();
            net_circ c{};
            zt_hello_reply(&c, b.data(), b.size());
            ASSERT_LE(c.addr_len, sizeof c.addr);
            ASSERT_LE(c.name_len, sizeof c.name);
            net_circ d{};
            om_connect_params(b.data(), b.size(), &d);
            ASSERT_LE(d.name_len, sizeof d.name);
        }
    }
}

// The packets a walk hands to the dispatcher, which must each lie inside
// the bytes received.
const uint8_t* walk_start = nullptr;
size_t walk_size = 0;
int walk_seen = 0;
int walk_dispatch(net_circ*, const uint8_t* pkt, size_t length) {
    EXPECT_GE(pkt, walk_start);
    EXPECT_LE(size_t(pkt - walk_start) + length, walk_size);
    EXPECT_GE(length, kPktHeader);
    ++walk_seen;
    return 1;
}

TEST(NetFuzz, CircuitWalkNeverLoopsOrOverruns) {
    std::mt19937 rng(7);
    auto saved = net_reply_dispatch;
    net_reply_dispatch = walk_dispatch;
    net_circ c{};
    for (int round = 0; round < kRounds; ++round) {
        std::vector<uint8_t> b = random_bytes(rng, 120);
        // Odd letters are replies: make some lengths small and plausible.
        if (b.size() >= 3 && rng() % 2) {
            b[0] = 0;
            b[1] = uint8_t(rng() % 16);
            b[2] |= 1;
        }
        walk_start = b.data();
        walk_size = b.size();
        walk_seen = 0;
        zt_walk(&c, b.data(), b.size());
        // A packet is at least a header long: no more of them than that.
        ASSERT_LE(size_t(walk_seen), b.size() / kPktHeader);
    }
    net_reply_dispatch = saved;
}

TEST(NetFuzz, StreamCutAnywhereGivesThePacketsBack) {
    std::mt19937 rng(99);
    for (int round = 0; round < 2000; ++round) {
        std::vector<std::vector<uint8_t>> sent;
        std::vector<uint8_t> wire;
        for (int k = int(rng() % 5) + 1; k > 0; --k) {
            size_t len = kNetHeader + rng() % 40;
            std::vector<uint8_t> p(len);
            for (auto& x : p) x = uint8_t(rng());
            p[0] = uint8_t(len >> 8), p[1] = uint8_t(len);
            sent.push_back(p);
            wire.insert(wire.end(), p.begin(), p.end());
            if (len & 1) wire.push_back(0);
        }
        std::vector<uint8_t> in;
        size_t skip = 0, at = 0, got = 0;
        while (at < wire.size() || !in.empty()) {
            size_t n = std::min(wire.size() - at, size_t(rng() % 12));
            net_packet_append(in, wire.data() + at, n, &skip);
            at += n;
            long len;
            while ((len = net_packet_take(in.data(), in.size(), kNetBufSize)) > 0) {
                ASSERT_LT(got, sent.size());
                ASSERT_EQ(std::vector<uint8_t>(in.begin(), in.begin() + len), sent[got]);
                ++got;
                net_packet_drop(in, size_t(len), &skip);
            }
            ASSERT_GE(len, 0);
            if (at == wire.size() && len == 0 && !in.empty()) break;
        }
        ASSERT_EQ(got, sent.size());
    }
}

}  // namespace
}  // namespace zvk
