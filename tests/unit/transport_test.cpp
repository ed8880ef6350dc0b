// The transport library's loading (version check, missing exports, the
// remembered failure) and the library's socket operations on loopback.
#include <gtest/gtest.h>

#include <cstring>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>
#include <string>
#include <thread>
#include <vector>

#include "base/errnames.h"
#include "base/errors.h"
#include "base/transport.h"
#include "platform/ui_alert.h"

using namespace zvk;

namespace {

std::vector<std::string> alerts;
void record_alert(const char* text, const char*) { alerts.emplace_back(text); }

struct TransportFixture : ::testing::Test {
    ui_alert_fn saved = nullptr;
    void SetUp() override {
        alerts.clear();
        saved = ui_set_alert_handler(record_alert);
        tcp_transport_reset();
    }
    void TearDown() override {
        ui_set_alert_handler(saved);
        tcp_set_library_path(nullptr);
        tcp_set_program_version(nullptr);
        tcp_transport_reset();
    }
};

TEST_F(TransportFixture, MissingLibraryIsOneMessageThenNodevEachTime) {
    tcp_set_library_path("/nonexistent/libzvktcp2.so");
    tcp_chan c{};
    for (int i = 0; i < 2; ++i) {
        try {
            tcp_ops.open(&c);
            FAIL() << "no error";
        } catch (const MError& e) {
            EXPECT_TRUE(e.is(err::NODEV_4_5));
            EXPECT_EQ(e.extra, "56");
        }
    }
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0], "Load failed for /nonexistent/libzvktcp2.so");
    // Until the library is loaded the other slots do nothing.
    EXPECT_EQ(tcp_ops.send(&c), 0);
    EXPECT_EQ(tcp_ops.connect(&c, "x", 1), nullptr);
}

TEST_F(TransportFixture, OtherProductVersionIsRefusedOnce) {
    tcp_set_library_path(FAKE_TRANSPORT_VERSION);
    EXPECT_EQ(tcp_load_transport(), 0);
    EXPECT_EQ(tcp_load_transport(), 0);
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_NE(alerts[0].find("\nProduct version mismatch"), std::string::npos);
    EXPECT_EQ(tcp_driver_record(), nullptr);
}

TEST_F(TransportFixture, AVersionIsRequiredEvenWhenBothAreEmpty) {
    // Two empty version texts are not a match: a library must carry one.
    tcp_set_library_path(FAKE_TRANSPORT_NOVERSION);
    tcp_set_program_version("");
    EXPECT_EQ(tcp_load_transport(), 0);
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_NE(alerts[0].find("\nProduct version mismatch"), std::string::npos);
    EXPECT_EQ(tcp_driver_record(), nullptr);
}

TEST_F(TransportFixture, MissingExportIsTriedAgainAtTheNextUse) {
    tcp_set_library_path(FAKE_TRANSPORT_NOPTRS);
    tcp_set_program_version("0.0.0");
    EXPECT_EQ(tcp_load_transport(), 0);
    EXPECT_EQ(tcp_load_transport(), 0);
    ASSERT_EQ(alerts.size(), 2u);
    EXPECT_EQ(alerts[0].rfind("Initialization failed for ", 0), 0u);
    EXPECT_NE(alerts[0].find("ZvkPtrs"), std::string::npos);
}

// Circuits of the test: buffers of their own.
struct chan_box {
    char in[kTcpBufferSize], out[kTcpBufferSize];
    tcp_chan c{};
    chan_box() { reset(); }
    chan_box(const chan_box&) = delete;
    void reset() {
        c = tcp_chan{};
        c.input = in;
        c.output = out;
        c.socket = -1;
    }
};
chan_box accepted;
tcp_chan* give_accepted(void*, int) { return &accepted.c; }

TEST_F(TransportFixture, LoopbackRecordsAndTheEndOfData) {
    tcp_set_library_path(TRANSPORT_LIBRARY);
    ASSERT_EQ(tcp_load_transport(), 1);
    EXPECT_TRUE(alerts.empty());
    ASSERT_NE(tcp_driver_record(), nullptr);
    EXPECT_EQ(std::memcmp(tcp_driver_record(), "TCP/IP", 7), 0);
    tcp_set_device(give_accepted, nullptr, nullptr);

    chan_box listener, client;
    accepted.reset();
    ASSERT_EQ(tcp_ops.open(&listener.c), 0);
    ASSERT_EQ(tcp_ops.open(&client.c), 0);
    // Below the system's ephemeral ports, which other tests' connections
    // hold from time to time: a port one of them holds fails the listen.
    const int port = 21000 + int(::getpid() % 11000);
    tcp_chan* got = nullptr;
    std::thread server([&] { got = tcp_ops.connect(&listener.c, "", port); });
    tcp_chan* r = nullptr;
    for (int i = 0; i < 50 && !r; ++i) {
        r = tcp_ops.connect(&client.c, "127.0.0.1", port);
        if (!r) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    server.join();
    ASSERT_EQ(r, &client.c);
    ASSERT_EQ(got, &accepted.c);
    EXPECT_EQ(std::string(client.out), "127.0.0.1," + std::to_string(port));
    EXPECT_EQ(std::string(accepted.out).rfind("127.0.0.1,", 0), 0u);

    // A record: the 2-byte big-endian length, then the bytes.
    client.c.flags = kTcpRecord;
    tcp_ops.write(&client.c, "hello", 5);
    tcp_ops.send(&client.c);
    EXPECT_EQ(client.c.error, 0);
    std::string seen;
    while (seen.size() < 7 && !(accepted.c.flags & kTcpReadState)) {
        tcp_ops.read(&accepted.c, 5);
        seen.assign(accepted.in, size_t(accepted.c.in_fill));
    }
    EXPECT_EQ(seen, std::string("\0\5hello", 7));

    // The peer's close ends the data; a read with time-out 0 on an idle
    // socket reports the time-out.
    accepted.c.in_fill = accepted.c.in_index = 0;
    tcp_ops.read(&accepted.c, 0);
    EXPECT_TRUE(accepted.c.flags & kTcpReadTimeout);
    accepted.c.flags = 0;
    tcp_ops.close(&client.c);
    tcp_ops.read(&accepted.c, 5);
    EXPECT_TRUE(accepted.c.flags & kTcpReadEnd);
    tcp_ops.close(&accepted.c);
    tcp_ops.close(&listener.c);
}

// A circuit that the device marked as a server, given a local address,
// listens on that address only and comes back at once; the calls without
// an address then accept, one connection each.
TEST_F(TransportFixture, ListeningOnOneLocalAddress) {
    tcp_set_library_path(TRANSPORT_LIBRARY);
    ASSERT_EQ(tcp_load_transport(), 1);
    tcp_set_device(give_accepted, nullptr, nullptr);
    chan_box listener, client, elsewhere;
    accepted.reset();
    for (chan_box* b : {&listener, &client, &elsewhere}) ASSERT_EQ(tcp_ops.open(&b->c), 0);
    const int port = 21000 + int((::getpid() + 5000) % 11000);
    listener.c.flags = kTcpServer;
    ASSERT_EQ(tcp_ops.connect(&listener.c, "127.0.0.1", port), &listener.c);
    // Another loopback address of the machine: nobody listens there.
    EXPECT_EQ(tcp_ops.connect(&elsewhere.c, "127.0.0.2", port), nullptr);
    ASSERT_EQ(tcp_ops.connect(&client.c, "127.0.0.1", port), &client.c);
    EXPECT_EQ(tcp_ops.connect(&listener.c, "", port), &accepted.c);
    EXPECT_EQ(std::string(accepted.out).rfind("127.0.0.1,", 0), 0u);
    // A circuit that listens already takes no second address.
    EXPECT_EQ(tcp_ops.connect(&listener.c, "127.0.0.1", port), nullptr);
    EXPECT_EQ(listener.c.error, 1);
    for (chan_box* b : {&accepted, &client, &elsewhere, &listener}) tcp_ops.close(&b->c);
}

TEST_F(TransportFixture, DescriptorZeroIsASocketLikeAnyOther) {
    tcp_set_library_path(TRANSPORT_LIBRARY);
    ASSERT_EQ(tcp_load_transport(), 1);
    int pair[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
    const int saved_in = ::dup(0);
    ASSERT_GE(saved_in, 0);
    ASSERT_EQ(::dup2(pair[0], 0), 0);
    ::close(pair[0]);
    chan_box c;
    c.c.socket = 0;
    tcp_ops.close(&c.c);
    EXPECT_EQ(c.c.socket, -1);
    // Closed: the peer sees the end.
    char b;
    EXPECT_EQ(::recv(pair[1], &b, 1, MSG_DONTWAIT), 0);
    EXPECT_EQ(::fcntl(0, F_GETFD), -1);
    ::dup2(saved_in, 0);
    ::close(saved_in);
    ::close(pair[1]);
}

TEST_F(TransportFixture, AbortEndsAWaitingAccept) {
    tcp_set_library_path(TRANSPORT_LIBRARY);
    ASSERT_EQ(tcp_load_transport(), 1);
    chan_box listener;
    ASSERT_EQ(tcp_ops.open(&listener.c), 0);
    const int port = 10000 + int(::getpid() % 11000);
    std::thread stopper([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        tcp_ops.abort(&listener.c);
    });
    EXPECT_EQ(tcp_ops.connect(&listener.c, "", port), nullptr);
    stopper.join();
    EXPECT_EQ(listener.c.error, 1);
    tcp_ops.close(&listener.c);
}

}  // namespace

// ---- a "ZVKTCPLA" circuit against a peer of the test ----------------------------

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "database/net/net.h"

namespace {

std::vector<uint8_t> read_packet(int fd) {
    uint8_t len[2];
    if (::recv(fd, len, 2, MSG_WAITALL) != 2) return {};
    std::vector<uint8_t> p(size_t(len[0] << 8 | len[1]));
    if (p.size() < 2) return {};
    p[0] = len[0];
    p[1] = len[1];
    if (::recv(fd, p.data() + 2, p.size() - 2, MSG_WAITALL) != ssize_t(p.size() - 2)) return {};
    // A packet of odd length is followed by one pad byte.
    uint8_t pad;
    if ((p.size() & 1) && ::recv(fd, &pad, 1, MSG_WAITALL) != 1) return {};
    return p;
}

// Writes a packet as a peer does: its length in front and, for an odd
// length, the pad byte after it.
void write_packet(int fd, std::vector<uint8_t> p) {
    p[0] = uint8_t(p.size() >> 8);
    p[1] = uint8_t(p.size());
    if (p.size() & 1) p.push_back(0);
    ASSERT_EQ(::send(fd, p.data(), p.size(), 0), ssize_t(p.size()));
}

TEST_F(TransportFixture, CircuitConnectsSaysHelloAndSaysGoodbye) {
    tcp_set_library_path(TRANSPORT_LIBRARY);
    net_ctl saved_ctl = net_control;
    net_sysarea saved_sys = net_system;
    net_driver saved_tcpip = net_tcpip;
    net_link* link = net_link_new(&net_tcpip);
    ASSERT_EQ(tcp_driver_init(link, &net_control), 0);
    EXPECT_EQ(net_tcpip.agents, kNetAgents);
    link->buffer_size = 3000;
    net_control.link = link;
    net_system.system_number = 7;

    int ls = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(ls, reinterpret_cast<sockaddr*>(&sa), sizeof sa), 0);
    socklen_t len = sizeof sa;
    ::getsockname(ls, reinterpret_cast<sockaddr*>(&sa), &len);
    ::listen(ls, 1);

    std::vector<std::vector<uint8_t>> got;
    std::thread peer([&] {
        int fd = ::accept(ls, nullptr, nullptr);
        // Status 0, remote job numbers from 5.
        write_packet(fd, {0, 0, 0, 0, 0, 0, 0, 5});
        got.push_back(read_packet(fd));  // hello
        write_packet(fd, {0, 0, 'U', 0, 0, 0, 0, 0, 23, 1, 1, 22, 3, 'P', 'E', 'R', 0});
        got.push_back(read_packet(fd));  // connect
        write_packet(fd, {0, 0, 'Y', 0, 0, 0, 0, 0, 0x20, 2, 1, 2, 0x23, 0, 0});
        got.push_back(read_packet(fd));  // goodbye
        ::close(fd);
    });
    tcp_conn_desc d{};
    d.port = ntohs(sa.sin_port);
    d.address = htonl(INADDR_LOOPBACK);
    net_circ* c = nullptr;
    EXPECT_EQ(zt_connect(&d, &c), 0);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->state, kCircConnectSent);
    EXPECT_EQ(net_system.remote_job_base, 4u);
    EXPECT_TRUE(c->flags & kCircNoUnmount);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(c->name), c->name_len), "PER");
    EXPECT_EQ(net_cur.circuit, c);
    EXPECT_EQ(zt_close(c), 1);
    peer.join();
    ::close(ls);
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[0].size(), 18u);
    EXPECT_EQ(got[0][2], 'T');
    ASSERT_GE(got[1].size(), 8u + 43);
    EXPECT_EQ(got[1][2], 'X');
    EXPECT_EQ(got[1][8 + 4], 0x21);
    EXPECT_EQ(got[1][8 + 9], 7);
    ASSERT_EQ(got[2].size(), 8u);
    EXPECT_EQ(got[2][2], 'V');
    EXPECT_EQ(c->state, kCircClosed);
    EXPECT_EQ(net_cur.circuit, nullptr);
    std::free(link);
    net_control = saved_ctl;
    net_system = saved_sys;
    net_tcpip = saved_tcpip;
}

}  // namespace
