// The engine reaches the front end only through the installed bridge: the
// pump once per time slice, HANG's timed wait with the interrupt stop word,
// and quitting; and the console default serves until a bridge is installed.
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "base/transport.h"
#include "engine/job/jobs.h"
#include "platform/gui_bridge.h"

namespace zvk {
namespace {

struct Calls {
    std::vector<int> pumps;
    std::vector<std::vector<int>> transport_waits;
    int transport_wakes = 0;
    std::vector<int> waits;
    volatile int* stop = nullptr;
    int quit_code = -1;
} calls;

struct Quit {
    int code;
};

class BridgeTest : public ::testing::Test {
  protected:
    void SetUp() override {
        calls = Calls{};
        GuiBridge fake = gui_bridge_default();
        fake.pump_messages = [](int flags) { calls.pumps.push_back(flags); };
        fake.timed_wait = [](int seconds, volatile int* stop) {
            calls.waits.push_back(seconds);
            calls.stop = stop;
            return 0;
        };
        fake.transport_wait = [](int fd, int events, int timeout_ms) {
            calls.transport_waits.push_back({fd, events, timeout_ms});
        };
        fake.transport_wake = [] { ++calls.transport_wakes; };
        fake.quit = [](int code) {
            calls.quit_code = code;
            throw Quit{code};
        };
        saved_ = gui_bridge_install(fake);
    }
    void TearDown() override { gui_bridge_install(saved_); }
    GuiBridge saved_{};
};

TEST_F(BridgeTest, SliceEndsPumpAndHangWaitsThroughTheBridge) {
    slice_expired();
    slice_expired();
    EXPECT_EQ(calls.pumps, (std::vector<int>{1, 1}));

    jhang(0);  // no wait at all
    jhang(3);  // a second at a time, the periodic service between
    EXPECT_EQ(calls.waits, (std::vector<int>{1, 1, 1}));
    EXPECT_EQ(calls.stop, &intr_stop);  // an interrupt can cut the wait short
}

TEST_F(BridgeTest, TheTransportsWaitAndWakeUpGoThroughTheFrontEnd) {
    // The pointer block the transport library calls.
    slice_reset();
    EXPECT_EQ(tcp_ptrs.wait(7, 2, 150), 0);
    tcp_ptrs.wake();
    EXPECT_EQ(calls.transport_waits, (std::vector<std::vector<int>>{{7, 2, 150}}));
    EXPECT_EQ(calls.transport_wakes, 1);
    // A pending interrupt ends the wait before the front end is asked.
    intr_pending.store(INTR_BREAK);
    EXPECT_EQ(tcp_ptrs.wait(7, 1, 150), 1);
    EXPECT_EQ(calls.transport_waits.size(), 1u);
    intr_pending.store(0);
}

TEST_F(BridgeTest, EngineExitHandsItsCodeToTheFrontEndsQuit) {
    for (int code : {0, 1, 3}) {
        calls.quit_code = -1;
        try {
            eng_exit(code);
        } catch (const Quit& q) {
            EXPECT_EQ(q.code, code);
        }
        EXPECT_EQ(calls.quit_code, code);
    }
}

TEST(GuiBridgeDefault, CommandLineIsTheProgramNameAlone) {
    const GuiBridge& d = gui_bridge_default();
    int argc = -1;
    int bytes = d.build_argv(0, &argc, nullptr, nullptr);
    ASSERT_EQ(argc, 1);
    std::string text(size_t(bytes), '\xAA');
    char* argv[2] = {nullptr, reinterpret_cast<char*>(1)};
    d.build_argv(1, &argc, argv, text.data());
    EXPECT_STREQ(argv[0], "zvk");
    EXPECT_EQ(argv[1], nullptr);
    EXPECT_EQ(d.is_automation_start(), 0);
    EXPECT_NE(d.engine_startup(), 0);
    // Every member is there, the transport's and the device threads' too.
    EXPECT_NE(d.wake_from_io, nullptr);
    EXPECT_NE(d.transport_wait, nullptr);
    EXPECT_NE(d.transport_wake, nullptr);
}

}  // namespace
}  // namespace zvk
