// The transport library's loading (version check, missing exports, the
// remembered failure) and the library's socket operations on loopback.
#include <gtest/gtest.h>

#include <cstring>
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
    const int port = 21000 + int(::getpid() % 20000);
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

TEST_F(TransportFixture, AbortEndsAWaitingAccept) {
    tcp_set_library_path(TRANSPORT_LIBRARY);
    ASSERT_EQ(tcp_load_transport(), 1);
    chan_box listener;
    ASSERT_EQ(tcp_ops.open(&listener.c), 0);
    const int port = 41000 + int(::getpid() % 20000);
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
