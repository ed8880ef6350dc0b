// Groups mounted from another system: the code-40 request as the serving
// side decodes it, byte for byte and when malformed; the serving side's
// change lists; and the answers to garbage from a peer.
#include <cstring>
#include <memory>
#include <gtest/gtest.h>
#include <random>
#include <vector>

#include "base/byteorder.h"
#include "database/database.h"
#include "database/network.h"

namespace zvk {
namespace {

// A SET of ^A(1)="xyz" in UCI 2 of remote group 3, change counter 0x01020304:
// the key ends at offset 31, so the value's length word starts at 32.
const uint8_t kSet[] = {0, 37, 40,   0x11, 0, 1, 9, 0,   0, 3,    2,    0, 1, 2, 3, 4,   0,   0,  0,
                        0, 0,  0x20, 0,    2, 2, 5, 'A', 0, 0x41, 0x10, 0, 0, 0, 3, 'x', 'y', 'z'};

TEST(NetMount, GroupRequestBytes) {
    net_vgreq q;
    ASSERT_TRUE(net_vgreq_decode(kSet, sizeof kSet, &q));
    EXPECT_EQ(q.op, 0);
    EXPECT_EQ(q.remidx, 3);
    EXPECT_EQ(q.uci, 2);
    EXPECT_EQ(q.counter, 0x01020304u);
    EXPECT_EQ(q.attr, 0x20);
    EXPECT_EQ(q.namelen, 2);
    EXPECT_EQ(q.len, 5);
    EXPECT_EQ(std::memcmp(q.key, "A\0\x41\x10", 5), 0);
    ASSERT_EQ(q.vlen, 3u);
    EXPECT_EQ(std::memcmp(q.value, "xyz", 3), 0);

    // A KILL of the same node has no value part.
    uint8_t kill[31];
    std::memcpy(kill, kSet, sizeof kill);
    kill[1] = 31;
    kill[8] = 1;
    ASSERT_TRUE(net_vgreq_decode(kill, sizeof kill, &q));
    EXPECT_EQ(q.op, 1);
    EXPECT_EQ(q.vlen, 0u);
}

TEST(NetMount, MalformedGroupRequestsAreRefused) {
    struct row {
        const char* what;
        size_t at;
        uint8_t value;
        size_t len;
    };
    const row rows[] = {
        {"length word disagrees", 1, 36, sizeof kSet},
        {"not a group request", 2, 42, sizeof kSet},
        {"key runs past the packet", 25, 20, sizeof kSet},
        {"name longer than the key", 23, 6, sizeof kSet},
        {"naked part longer than the key", 24, 6, sizeof kSet},
        {"value longer than the packet", 33, 4, sizeof kSet},
        {"value shorter than the packet", 33, 2, sizeof kSet},
        {"value length past the limit", 32, 2, sizeof kSet},
        {"shorter than the fixed part", 1, 20, 20},
    };
    net_vgreq q;
    for (const row& r : rows) {
        uint8_t p[sizeof kSet];
        std::memcpy(p, kSet, sizeof kSet);
        p[r.at] = r.value;
        EXPECT_FALSE(net_vgreq_decode(p, r.len, &q)) << r.what;
    }
}

struct changes {
    uint32_t run, counter;
    uint16_t count;
    std::vector<uint32_t> blocks;
};

changes changes_since(int g, uint32_t counter) {
    std::vector<uint8_t> out;
    net_changes_put(g, counter, &out);
    changes c{};
    EXPECT_GE(out.size(), 10u);
    c.run = load_u32be(out.data());
    c.counter = load_u32be(out.data() + 4);
    c.count = load_u16be(out.data() + 8);
    for (size_t at = 10; at + 4 <= out.size(); at += 4) c.blocks.push_back(load_u32be(out.data() + at));
    EXPECT_EQ(out.size(), 10 + 4 * c.blocks.size());
    return c;
}

TEST(NetMount, ChangeLists) {
    const int g = 29;  // a group no other test changes
    uint32_t start = changes_since(g, 0xFFFFFFFF).counter;
    changes none = changes_since(g, start);
    EXPECT_NE(none.run, 0u);
    EXPECT_EQ(none.count, 0);
    EXPECT_TRUE(none.blocks.empty());

    // Each block once, in order, however often it changed.
    for (uint32_t b : {70u, 12u, 70u, 5u, 12u}) net_block_changed(g, b);
    changes c = changes_since(g, start);
    EXPECT_EQ(c.counter, start + 5);
    EXPECT_EQ(c.count, 3);
    EXPECT_EQ(c.blocks, (std::vector<uint32_t>{5, 12, 70}));
    // Only what changed after the counter given.
    c = changes_since(g, start + 3);
    EXPECT_EQ(c.blocks, (std::vector<uint32_t>{5, 12}));

    // A counter from the future (another run of the server): all unknown.
    c = changes_since(g, start + 6);
    EXPECT_EQ(c.count, 0xFFFF);
    EXPECT_TRUE(c.blocks.empty());

    // More distinct blocks than one list carries: all unknown.
    uint32_t before = changes_since(g, 0xFFFFFFFF).counter;
    for (uint32_t b = 1; b <= kNetChangeMax + 1; ++b) net_block_changed(g, 1000 + b);
    EXPECT_EQ(changes_since(g, before).count, 0xFFFF);
    EXPECT_EQ(changes_since(g, before + 1).count, kNetChangeMax);
    // Changes older than the log keeps: all unknown, even when few blocks.
    before = changes_since(g, 0xFFFFFFFF).counter;
    for (int i = 0; i < 1100; ++i) net_block_changed(g, 7);
    EXPECT_EQ(changes_since(g, before).count, 0xFFFF);
    EXPECT_EQ(changes_since(g, before + 100).blocks, (std::vector<uint32_t>{7}));
}

TEST(NetMount, MalformedFlushIsRefused) {
    // A flush request names the remote index (+8), the sender's local
    // group (+9) and a counter (+10) in exactly 14 bytes.
    struct row {
        const char* what;
        uint16_t len, word;
        uint8_t group;
        uint8_t eclass, ecode;
    };
    const row rows[] = {
        {"shorter than 14 bytes", 13, 13, 1, 5, 12},
        {"longer than 14 bytes", 15, 15, 1, 5, 12},
        {"length word disagrees", 14, 16, 1, 5, 12},
        {"a group number past the table", 14, 14, 0x40, 4, 13},
        {"a group not offered", 14, 14, 30, 4, 13},
    };
    auto b = std::make_unique<net_rbuf>();
    for (const row& r : rows) {
        std::memset(b->pkt, 0, sizeof b->pkt);
        net_put_header(b->pkt, r.word, NRQ_FLUSH, NPF_REPLY, 1, 1);
        b->pkt[8] = r.group;
        b->len = r.len;
        std::vector<uint8_t> out;
        uint8_t ec = 0, cc = 0;
        EXPECT_EQ(net_vg_flush_serve(b.get(), &out, &ec, &cc), -1) << r.what;
        EXPECT_EQ(ec, r.eclass) << r.what;
        EXPECT_EQ(cc, r.ecode) << r.what;
        EXPECT_TRUE(out.empty()) << r.what;
    }
}

TEST(NetMount, GarbageFromAPeerIsRefused) {
    // Requests of every group kind with random bytes: refused or handed
    // on, never read past their length (the sanitizer build watches).
    std::mt19937 rng(1234);
    const uint8_t codes[] = {NRQ_GROUP, NRQ_POLL, NRQ_BLOCK};
    for (int i = 0; i < 3000; ++i) {
        size_t n = 8 + rng() % 64;
        std::vector<uint8_t> p(n);
        for (uint8_t& b : p) b = uint8_t(rng());
        p[2] = codes[i % 3];
        if (i & 1) store_u16be(p.data(), uint16_t(n));
        if (n > 8) {
            if (i % 5 == 0) p[8] = uint8_t(rng() % 4);  // a plausible operation
            // No group that a test may have set up is named: polls and
            // block reads name no group, describes no name.
            if (p[2] != NRQ_GROUP) p[8] |= 0x20;
            if (p[2] == NRQ_GROUP && p[8] == NVG_DESCRIBE) p[8] = 21;
        }
        std::vector<uint8_t> out;
        uint8_t ec = 0, cc = 0;
        int r = net_vg_serve(p.data(), p.size(), &out, &ec, &cc);
        ASSERT_TRUE(r == -1 || r == 0) << "request " << i;
        if (r == -1) EXPECT_NE(ec, 0);
        if (r == 0) {
            // Handed on only as a well-formed SET or KILL.
            net_vgreq q;
            ASSERT_TRUE(net_vgreq_decode(p.data(), p.size(), &q));
            EXPECT_TRUE(q.op == 0 || q.op == 1);
        }
    }
}

}  // namespace
}  // namespace zvk
