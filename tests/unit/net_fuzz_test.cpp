// The network decoders under random and damaged packets (the packet fuzz of
// tests/fuzz, a fixed seed): each decoder reads its packet from a copy that
// ends at an unmapped page, so a read past the packet fails this test in
// any build, and every result must lie inside the packet.
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <sys/socket.h>
#include <unistd.h>

#include "database/net/net.h"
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

}  // namespace
