// The network decoders under random and damaged packets (the packet fuzz of
// tests/fuzz, a fixed seed): each decoder reads its packet from a copy that
// ends at an unmapped page, so a read past the packet fails this test in
// any build, and every result must lie inside the packet.
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <sys/socket.h>
#include <unistd.h>

#include "database/net/net.h"
#include "database/network.h"
#include "platform/host_stream.h"
#include "tests/fuzz/netfuzz.h"

using namespace zvk::fuzz;

namespace {

TEST(PacketFuzz, DecodersStayInsideRandomAndDamagedPackets) {
    ASSERT_TRUE(packet_transport(TRANSPORT_LIBRARY));
    int failed = 0;
    for (uint64_t i = 0; i < 3000 && failed < 3; ++i) {
        const uint64_t seed = batch_seed(7, i);
        const PacketCase c = PacketGen(seed).make();
        const std::string f = feed_packet(c);
        if (!f.empty()) {
            ++failed;
            ADD_FAILURE() << f << " (case seed " << seed << ")\n" << packet_text(c);
        }
    }
}

// Found by the packet fuzz: a "ZVKTCPLA" packet of odd length is followed
// by a pad byte, and the transport's receive left it in the stream, so the
// next packet's length was read one byte early and the circuit fell apart.
TEST(PacketFuzz, TransportReceiveDropsThePadAfterAnOddPacket) {
    void* lib = dlopen(TRANSPORT_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(lib, nullptr);
    const auto* drv = static_cast<const zvk::net_driver*>(dlsym(lib, "dtcpdrv"));
    ASSERT_NE(drv, nullptr);
    struct Case {
        const char* what;
        Bytes stream;                  // as a peer sends it
        std::vector<size_t> packets;   // the lengths received, in order
    };
    const Case cases[] = {
        {"odd then even", {0, 9, 'U', 0, 0, 0, 0, 0, 7, 0, 0, 10, 'Y', 0, 0, 0, 0, 0, 1, 2}, {9, 10}},
        {"two odd", {0, 9, 'U', 0, 0, 0, 0, 0, 7, 0, 0, 11, 'z', 0, 0, 0, 0, 0, 1, 2, 3, 0}, {9, 11}},
        {"odd at the end, its pad never sent", {0, 8, 'W', 0, 0, 0, 0, 0, 0, 9, 'U', 0, 0, 0, 0, 0, 5}, {8, 9}},
    };
    for (const Case& c : cases) {
        int sv[2];
        ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
        ASSERT_EQ(::send(sv[0], c.stream.data(), c.stream.size(), 0), ssize_t(c.stream.size()));
        ::shutdown(sv[0], SHUT_WR);
        zvk::net_circ circ{};
        circ.agent = &zvk::kAgentZvktcpla;
        circ.handle = intptr_t(sv[1]) + 1;
        std::vector<size_t> got;
        uint8_t buf[64];
        for (;;) {
            int len = int(sizeof buf);
            if (drv->receive(&circ, buf, &len) != 0) break;
            got.push_back(size_t(len));
        }
        EXPECT_EQ(got, c.packets) << c.what;
        ::close(sv[0]);
        ::close(sv[1]);
    }
}

// The serving side under a peer that sends random and damaged packets
// (before and after a sound hello and connect): the server drops that
// circuit or answers it, and a sound circuit beside it is answered every
// time.
class ServerUnderFuzz {
  public:
    ServerUnderFuzz() {
        zvk::net_config cfg;
        cfg.name = "SRV";
        cfg.address = "127.0.0.1";
        cfg.buffers = 8;
        zvk::net_cfg_set(cfg);
        zvk::net_clearsys();
        zvk::net_addsys("CLI", "127.0.0.1", 1, {});
        zvk::net_set_server_present(true);
        ok_ = zvk::net_link_open() == 0;
    }
    ~ServerUnderFuzz() {
        zvk::net_link_close();
        zvk::net_set_server_present(false);
        zvk::net_clearsys();
        zvk::net_cfg_set(zvk::net_config{});
    }
    bool ok() const { return ok_; }
    int connect() {
        int err = 0;
        return zvk::stream_connect("127.0.0.1", zvk::net_link_port(), 2000, &err);
    }
    static bool send(int fd, Bytes p) {
        if (p.size() & 1) p.push_back(0);
        return zvk::stream_send(fd, p.data(), p.size(), 2000) == 0;
    }
    // Runs the server's steps (5 ms each at most), answering every
    // request it takes, until a whole packet has come back on fd (false
    // when none did).
    bool answer(int fd, Bytes* got, int steps = 200) {
        Bytes in;
        for (int step = 0; step < steps; ++step) {
            if (zvk::net_rbuf* b = zvk::net_server_next(5)) {
                static const uint8_t kOk[] = {'o', 'k'};
                zvk::net_server_reply(b, kOk, 2);
                zvk::net_reqfree(b);
            }
            uint8_t chunk[4096];
            const long r = zvk::stream_recv(fd, chunk, sizeof chunk, 0);
            if (r < 0) return false;
            in.insert(in.end(), chunk, chunk + r);
            if (in.size() >= 2 && in.size() >= size_t(in[0] << 8 | in[1])) {
                in.resize(size_t(in[0] << 8 | in[1]));
                *got = in;
                return true;
            }
        }
        return false;
    }
    // Status packet, hello and connect of a sound peer.
    bool open_circuit(int fd) {
        Bytes got;
        if (!answer(fd, &got) || got.size() != 8 || got[2] != 0) return false;
        // The hello names the configured system at the peer's address.
        Bytes hello = {0, 23, 'T', zvk::NPF_REPLY, 0, 1, 0, 0, 17, 1, 1, 24, 1, 1, 23, 1, 1, 22, 3, 'C', 'L', 'I', 0};
        if (!send(fd, hello) || !answer(fd, &got) || got[2] != 'U') return false;
        Bytes conn = {0, 12, 'X', zvk::NPF_REPLY, 0, 1, 0, 0, 0x20, 2, 1, 2};
        return send(fd, conn) && answer(fd, &got) && got[2] == 'Y';
    }
    static Bytes fetch(uint8_t seq) {
        static const uint8_t key[] = {'A', 0};
        zvk::net_greq q;
        q.code = zvk::NRQ_FETCH;
        q.flags = zvk::NPF_REPLY;
        q.job = 1;
        q.seq = seq;
        q.namelen = 2;
        q.nkdlen = 2;
        q.len = 2;
        q.key = key;
        Bytes b(64);
        b.resize(zvk::net_greq_encode(q, b.data(), b.size()));
        return b;
    }

  private:
    bool ok_ = false;
};

TEST(PacketFuzz, ServerKeepsServingASoundCircuitBesideAPeerSendingGarbage) {
    ServerUnderFuzz srv;
    ASSERT_TRUE(srv.ok());
    const int good = srv.connect();
    ASSERT_GE(good, 0);
    ASSERT_TRUE(srv.open_circuit(good));
    for (uint64_t i = 0; i < 80; ++i) {
        const uint64_t seed = batch_seed(11, i);
        const PacketCase c = PacketGen(seed).make();
        const int bad = srv.connect();
        ASSERT_GE(bad, 0);
        if (i % 2 == 0) ASSERT_TRUE(srv.open_circuit(bad)) << "case seed " << seed;
        ServerUnderFuzz::send(bad, c.bytes);
        Bytes ignored;
        srv.answer(bad, &ignored, 6);
        zvk::stream_close(bad);
        // The sound circuit's request is answered, whatever the other sent.
        Bytes got;
        ASSERT_TRUE(ServerUnderFuzz::send(good, ServerUnderFuzz::fetch(uint8_t(i + 1))));
        ASSERT_TRUE(srv.answer(good, &got)) << "no answer after case seed " << seed << "\n" << packet_text(c);
        ASSERT_EQ(got.size(), 12u);
        EXPECT_EQ(got[2], zvk::NRQ_FETCH | 1);
        EXPECT_EQ(got[6], uint8_t(i + 1));
        EXPECT_EQ(got[10], 'o');
    }
    zvk::stream_close(good);
}

}  // namespace
