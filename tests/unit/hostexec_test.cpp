// Host commands whose wait an interrupt ends: the program is ended, or
// left running by flag 0x1000 or by the setting Host/LeaveRunning; the
// job's wait service runs while a command is waited for.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>

#include "devices/io.h"
#include "job_fixture.h"
#include "platform/settings.h"
#include "tests/unit/wait_service_counter.h"

namespace zvk::test {
namespace {

class HostWaitStop : public JobFixture {
protected:
    void SetUp() override {
        JobFixture::SetUp();
        char tmpl[] = "/tmp/zvk-hostexec-test-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
        settings_set_root(dir_ + "/settings");
    }
    void TearDown() override {
        settings_set_root("");
        std::string cmd = "rm -rf '" + dir_ + "'";
        EXPECT_EQ(system(cmd.c_str()), 0);
        JobFixture::TearDown();
    }
    // Runs a waited command that writes its process id and sleeps; a
    // second thread sets the stop word once the id is there.  Returns the
    // command's result and the program's id in *pid.
    int run_stopped(int mode, int* pid) {
        std::string file = dir_ + "/pid";
        std::string cmd = "echo $$ >" + file + "; exec sleep 30";
        volatile int stop = 0;
        std::thread stopper([&] {
            for (int i = 0; i < 500; ++i) {
                std::ifstream in(file);
                int p = 0;
                if (in >> p && p > 0) break;
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
            stop = 1;
        });
        uint32_t host_error = 0;
        int r = host_command(cmd.data(), cmd.size(), mode, &host_error, &stop);
        stopper.join();
        std::ifstream in(file);
        *pid = 0;
        in >> *pid;
        return r;
    }
    std::string dir_;
};

TEST_F(HostWaitStop, TheProgramEndsUnlessFlagOrSettingLeavesItRunning) {
    struct Case {
        int mode;
        int setting;  // -1: no setting
        bool running;
    } cases[] = {
        {2, -1, false},
        {2 | kHostLeaveRunning, -1, true},
        {2, 1, true},
        {2, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("mode " + std::to_string(c.mode) + ", setting " + std::to_string(c.setting));
        settings_delete_value("Host", "LeaveRunning");
        if (c.setting >= 0) ASSERT_TRUE(settings_set_number("Host", "LeaveRunning", uint32_t(c.setting)));
        int pid = 0;
        EXPECT_EQ(run_stopped(c.mode, &pid), kHostCommandStopped);
        ASSERT_GT(pid, 0);
        // A program that was ended has been collected; one left running is
        // still this process's child.
        pid_t w = waitpid(pid_t(pid), nullptr, WNOHANG);
        if (c.running) {
            EXPECT_EQ(w, 0);
            kill(pid_t(pid), SIGKILL);
            waitpid(pid_t(pid), nullptr, 0);
        } else {
            EXPECT_EQ(w, -1);
            EXPECT_NE(kill(pid_t(pid), 0), 0);
        }
        unlink((dir_ + "/pid").c_str());
    }
}

// The wait for a host command runs the job's wait service (what makes
// the job's updates durable) while the program runs: the program here
// ends only once the service has run (the hook makes the file it waits
// for), or gives up with 1 after half a minute.
TEST_F(HostWaitStop, AWaitedCommandRunsTheJobsWaitService) {
    static std::string served;
    served = dir_ + "/served";
    const std::string cmd = "i=0; while [ ! -e '" + served +
                            "' ] && [ $i -lt 3000 ]; do sleep 0.01; i=$((i+1)); done; [ -e '" + served +
                            "' ]";
    volatile int stop_word = 0;
    for (volatile int* stop : {static_cast<volatile int*>(nullptr), &stop_word}) {
        SCOPED_TRACE(stop ? "with a stop word" : "without a stop word");
        unlink(served.c_str());
        WaitServiceCounter steps;
        // The counter's hook, and the file the program waits for.
        static void (*counted)() = nullptr;
        counted = io_wait_hook;
        io_wait_hook = [] {
            counted();
            std::ofstream(served).put('1');
        };
        uint32_t host_error = 0;
        EXPECT_EQ(host_command(cmd.data(), cmd.size(), 2, &host_error, stop), 0);
        EXPECT_GE(steps.calls(), 1);
        io_wait_hook = counted;
    }
}

}  // namespace
}  // namespace zvk::test
