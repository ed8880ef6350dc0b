// The serial ports (devices 11-18) over a pty that stands in for the line:
// the test sets the port's host device to the pty's slave side, runs M
// lines that OPEN, WRITE, READ and CLOSE the port, and plays the other end
// of the line on the master side.
#include <asm/termbits.h>
#include <sys/ioctl.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <string>
#include <thread>

#include "devices/comport.h"
#include "engine/job/jobs.h"
#include "job_fixture.h"
#include "platform/serial.h"
#include "platform/settings.h"
#include "platform/ui_alert.h"

namespace zvk::test {
namespace {

using std::chrono::milliseconds;
using std::chrono::steady_clock;

int64_t ms_since(steady_clock::time_point t) {
    return std::chrono::duration_cast<milliseconds>(steady_clock::now() - t).count();
}

class ComPort : public JobFixture {
protected:
    void SetUp() override {
        JobFixture::SetUp();
        // Fresh records: a name an earlier test gave stays with its record.
        comport_devices_init();
        char tmpl[] = "/tmp/zvk_com_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
        settings_set_root(dir_);
        master_ = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK);
        ASSERT_GE(master_, 0);
        ASSERT_EQ(grantpt(master_), 0);
        ASSERT_EQ(unlockpt(master_), 0);
        slave_ = ptsname(master_);
        // The slave side stays open here too, so that the line never
        // hangs up between the port's opens.
        keep_ = open(slave_.c_str(), O_RDWR | O_NOCTTY);
        ASSERT_GE(keep_, 0);
        ASSERT_TRUE(settings_set_string("Devices/COM3", "Device", slave_));
        ASSERT_TRUE(settings_set_number("Devices/COM3", "DrainTimeout", 1));
    }

    void TearDown() override {
        io_close(13, 0);
        serial_standin_remove(slave_.c_str());
        if (keep_ >= 0) close(keep_);
        if (master_ >= 0) close(master_);
        settings_set_root("");
        std::system(("rm -rf " + dir_).c_str());
        JobFixture::TearDown();
    }

    void send(const std::string& s) { ASSERT_EQ(write(master_, s.data(), s.size()), ssize_t(s.size())); }

    // What arrives at the other end within ms, up to n bytes.
    std::string receive(size_t n, int ms = 2000) {
        std::string got;
        auto start = steady_clock::now();
        while (got.size() < n && ms_since(start) < ms) {
            pollfd p{master_, POLLIN, 0};
            if (poll(&p, 1, 50) <= 0) continue;
            char buf[512];
            ssize_t r = read(master_, buf, sizeof buf);
            if (r > 0) got.append(buf, size_t(r));
        }
        return got;
    }

    // The slave side's line settings.
    termios2 line_settings() {
        termios2 t{};
        EXPECT_EQ(ioctl(keep_, TCGETS2, &t), 0);
        return t;
    }

    std::string dir_, slave_;
    int master_ = -1, keep_ = -1;
};

TEST_F(ComPort, OpenWritesReadsWithEchoAndCloses) {
    EXPECT_EQ(direct("O 13 U 13 W \"hello\",! U 1"), "");
    EXPECT_EQ(receive(7), "hello\r\n");
    // The defaults: 9600 baud, one stop bit.
    termios2 t = line_settings();
    EXPECT_EQ(t.c_ospeed, 9600u);
    EXPECT_EQ(t.c_cflag & CSTOPB, 0u);
    EXPECT_NE(t.c_iflag & IXON, 0u);
    // A line typed at the other end is echoed back and read without its CR.
    send("abc\r");
    EXPECT_EQ(direct("U 13 R X:5 U 1 W X,\"/\",$T"), "abc/1");
    EXPECT_EQ(receive(3), "abc");
    // A silent line: the READ ends at its time-out with nothing.
    auto start = steady_clock::now();
    EXPECT_EQ(direct("U 13 R X:1 U 1 W \"[\",X,\"]\",$T"), "[]0");
    EXPECT_GE(ms_since(start), 900);
    EXPECT_EQ(direct("C 13 W $I"), "1");
    // Reopened at once after the close.
    EXPECT_EQ(direct("O 13::0 W $T C 13"), "1");
}

TEST_F(ComPort, ThePortWordChoosesRateAndStopBitsAndZeroKeepsTheRate) {
    struct Case {
        const char* params;
        uint32_t baud;
        bool two_stop;
    } const cases[] = {
        {"(:::::::7)", 300, false},
        {"(:::::::10)", 1800, false},
        {"(:::::::1)", 14400, false},
        {"(:::::::8)", 256000, false},
        {"(:::::::15+32)", 38400, true},
    };
    for (const Case& c : cases) {
        direct(std::string("O 13:") + c.params + " C 13");
        // The settings stay on the line after the close.
        termios2 t = line_settings();
        EXPECT_EQ(t.c_ospeed, c.baud) << c.params;
        EXPECT_EQ((t.c_cflag & CSTOPB) != 0, c.two_stop) << c.params;
    }
    // The flow from the port's default word (parameter 8 never changes
    // it).  A pty keeps eight data bits without parity whatever it is
    // asked, so parity and data bits are checked on the word alone
    // (ComPortWord below).
    struct Line {
        uint32_t default_port;
        const char* params;
        tcflag_t crtscts, ixon;
    } const lines[] = {
        {0x219d, "", 0, IXON},
        {0x239d, "", CRTSCTS, 0},                          // RTS/CTS
        {0x259d, "", 0, 0},                                // DSR/DTR: the host has none
        {0x219d, "(:::::::4096+16384)", 0, IXON},          // parity leaves the flow
        {0x219d, "(::::8388608)", 0, 0},                   // image input: XON/XOFF off
        {0x219d, "(::::8388608+134217728)", 0, IXON},      // ... unless kept
    };
    for (const Line& l : lines) {
        ASSERT_TRUE(settings_set_number("Devices/COM3", "DefaultPort", l.default_port));
        direct(std::string("O 13") + (*l.params ? std::string(":") + l.params : "") + " C 13");
        termios2 t = line_settings();
        SCOPED_TRACE(l.params);
        SCOPED_TRACE(l.default_port);
        EXPECT_EQ(t.c_cflag & CRTSCTS, l.crtscts);
        EXPECT_EQ(t.c_iflag & IXON, l.ixon);
    }
    settings_delete_value("Devices/COM3", "DefaultPort");
    // Baud index 0 in USE keeps the rate the port has.
    direct("O 13:(:::::::11) U 13:(:::::::32)");
    termios2 t = line_settings();
    EXPECT_EQ(t.c_ospeed, 2400u);
    EXPECT_NE(t.c_cflag & CSTOPB, 0u);
}

TEST(ComPortWord, FieldsOfTheWordAndOfParameterEight) {
    // The rates in index order.
    const uint32_t rates[16] = {0,      14400, 28800, 56000, 57600, 115200, 128000, 300,
                                256000, 1200,  1800,  2400,  4800,  9600,   19200,  38400};
    for (int i = 0; i < 16; ++i) EXPECT_EQ(com_baud(i), rates[i]) << i;
    struct Case {
        uint32_t port;
        uint32_t baud;
        int stop, data, parity, flow;
    } const cases[] = {
        {0x219d, 9600, 1, 8, kParityNone, kFlowXonXoff},
        {0x5397, 300, 1, 8, kParityOdd, kFlowRtsCts},
        {0x9569, 1200, 2, 7, kParityEven, kFlowDsrDtr},
        {0x0000, 0, 0, 0, kSerialKeep, kSerialKeep},
        {0x0700, 0, 0, 0, kSerialKeep, kSerialKeep},  // unknown flow keeps
    };
    for (const Case& c : cases) {
        serial_setup s;
        com_setup_of(c.port, 0, &s);
        EXPECT_EQ(s.baud, c.baud) << std::hex << c.port;
        EXPECT_EQ(s.stop_bits, c.stop) << std::hex << c.port;
        EXPECT_EQ(s.data_bits, c.data) << std::hex << c.port;
        EXPECT_EQ(s.parity, c.parity) << std::hex << c.port;
        EXPECT_EQ(s.flow, c.flow) << std::hex << c.port;
    }
    // Image input turns XON/XOFF off unless it is kept.
    serial_setup s;
    com_setup_of(0x219d, kComImage, &s);
    EXPECT_FALSE(s.xon_off);
    com_setup_of(0x219d, kComImage | kComKeepXon, &s);
    EXPECT_TRUE(s.xon_off);
    // Parameter 8: non-zero fields replace, the flow field stays.
    EXPECT_EQ(term_port_param(0x219d, 0x7), 0x2197u);
    EXPECT_EQ(term_port_param(0x219d, 0x20 | 0x40), 0x216du);
    EXPECT_EQ(term_port_param(0x219d, 0x1000 | 0x8000), 0x919du);
    EXPECT_EQ(term_port_param(0x919d, 0x2000), 0xA19du);
    EXPECT_EQ(term_port_param(0x219d, 0x0300), 0x219du);
}

// A COM port is a terminal: the OPEN/USE positions of the terminal family
// act on it as on the console (margin, read count, flags, terminators),
// and the READ's terminator is its $ZB.
TEST_F(ComPort, TheTerminalParametersActOnTheLine) {
    struct Case {
        const char* open;   // OPEN parameters
        const char* input;  // sent from the other end first
        const char* line;   // M run with the port as $IO, then U 1
        const char* shown;  // what the M line writes on device 1
        const char* wire;   // what reaches the other end
    } const cases[] = {
        // Right margin 10: the line breaks after the 10th and 20th column.
        {"(10)", "", "W $TR($J(\"\",25),\" \",\"x\") S A=$X_\",\"_$Y U 1 W A",
         "5,2", "xxxxxxxxxx\r\nxxxxxxxxxx\r\nxxxxx"},
        // A line end of CR only (flag 0x2000).
        {"(::::8192)", "", "W \"a\",!,\"b\"", "", "a\rb"},
        // Read count 3: the READ ends after three characters.
        {"(::3:::::)", "abcdef\r", "R X:2 S A=$ZB U 1 W X,\"/\",A", "abc/0", "abc"},
        // No echo (flag 1), and TAB as the only terminator.
        {"(::::1::::$C(9))", "ab\tc", "R X:2 S A=$ZB U 1 W X,\"/\",A", "ab/9", ""},
        // Input made upper case (flag 0x4000).
        {"(::::16384)", "abc\r", "R X:2 U 1 W X", "ABC", "ABC"},
        // TAB expanded to the next multiple of 8 on output.
        {"(0::::::0)", "", "W \"ab\",$C(9),\"c\" S A=$X U 1 W A", "9", "ab      c"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.open);
        std::string open = std::string("O 13") + (*k.open ? std::string(":") + k.open : "");
        EXPECT_EQ(direct(open), "");
        if (*k.input) send(k.input);
        EXPECT_EQ(direct(std::string("U 13 ") + k.line + " U 1"), k.shown);
        const std::string wire = k.wire;
        EXPECT_EQ(receive(wire.size(), wire.empty() ? 200 : 2000), wire);
        direct("C 13");
        // Nothing left over for the next case.
        receive(256, 100);
    }
}

// The device's key holds its OPEN defaults and standing settings: the
// defaults are what OPEN starts from, the standing settings win over the
// parameters at every OPEN and USE.
TEST_F(ComPort, OpenDefaultsAndStandingSettingsComeFromTheSettings) {
    ASSERT_TRUE(settings_set_number("Devices/COM3", "DefaultPort", 0x2197));  // 300 baud
    ASSERT_TRUE(settings_set_number("Devices/COM3", "DefaultFlags", 0x40004 | 0x4000));
    direct("O 13");
    EXPECT_EQ(line_settings().c_ospeed, 300u);
    send("up\r");
    EXPECT_EQ(direct("U 13 R X:2 U 1 W X"), "UP");
    EXPECT_EQ(receive(2), "UP");
    direct("C 13");
    // Standing: two stop bits and no echo, whatever OPEN and USE ask.
    ASSERT_TRUE(settings_set_number("Devices/COM3", "StandingPort", 0x20));
    ASSERT_TRUE(settings_set_number("Devices/COM3", "StandingSet", 1));
    ASSERT_TRUE(settings_set_number("Devices/COM3", "StandingClear", 0x4000));
    direct("O 13:(:::::::16+13)");
    termios2 t = line_settings();
    EXPECT_EQ(t.c_ospeed, 9600u);
    EXPECT_NE(t.c_cflag & CSTOPB, 0u);
    direct("U 13:(:::::1:::)");
    send("low\r");
    EXPECT_EQ(direct("U 13 R X:2 S A=$ZA#2 U 1 W X,\"/\",A"), "low/1");
    EXPECT_EQ(receive(3, 300), "");  // not echoed
    // A value that is not a number is no setting: the built-in default.
    ASSERT_TRUE(settings_set_string("Devices/COM3", "DefaultPort", "fast"));
    ASSERT_TRUE(settings_delete_value("Devices/COM3", "StandingPort"));
    direct("C 13 O 13");
    EXPECT_EQ(line_settings().c_ospeed, 9600u);
    EXPECT_EQ(line_settings().c_cflag & CSTOPB, 0u);
}

// A refused name leaves the port's name, and so its line, as it was.
TEST_F(ComPort, ARefusedNameLeavesThePortsName) {
    direct("O 13");
    EXPECT_NE(direct("U 13:(:::::::::\"other\")").find("SYNTX"), std::string::npos);
    EXPECT_NE(direct("C 13 O 13:(:::::::::\"\")").find("NODEV"), std::string::npos);
    EXPECT_EQ(direct("O 13::1 W $T U 13 W \"same\" U 1"), "1");
    EXPECT_EQ(receive(4), "same");
}

TEST_F(ComPort, CtrlCIsDataAndCtrlOTogglesDiscardDroppingTheRestOfItsRead) {
    direct("O 13");
    send("\x03");
    EXPECT_EQ(direct("U 13 R *X:2 U 1 W X"), "3");
    // A, Ctrl-O and B in one read: A stored, output discarded, B dropped.
    send("A\x0f" "B");
    EXPECT_EQ(direct("U 13 R *X:2,*Y:1 U 1 W X,\"/\",Y"), "65/-1");
    direct("U 13 W \"lost\"");
    EXPECT_EQ(receive(4, 300), "");
    send("\x0f");
    direct("U 13 R *Y:1 W \"seen\" U 1");
    EXPECT_EQ(receive(4), "seen");
}

TEST_F(ComPort, NoSettingAnEmptyNameAndANameInUseAreErrors) {
    EXPECT_NE(direct("O 14").find("NODEV"), std::string::npos);
    EXPECT_NE(direct("O 13:(:::::::::\"\")").find("NODEV"), std::string::npos);
    direct("O 13");
    EXPECT_NE(direct("U 13:(:::::::::\"COM3\")").find("SYNTX"), std::string::npos);
    // Another name with a setting of its own: the port moves to that line.
    ASSERT_TRUE(settings_set_string("Devices/LINEB", "Device", slave_));
    EXPECT_EQ(direct("O 13:(:::::::::\"lineb\") U 13 W \"b\""), "");
    EXPECT_EQ(receive(1), "b");
}

TEST_F(ComPort, OpenOfABusyLineRetriesEachSecondUntilItsTimeOut) {
    uint32_t err = 0;
    serial_line* holder = serial_open(slave_.c_str(), &err);
    ASSERT_NE(holder, nullptr);
    auto start = steady_clock::now();
    EXPECT_EQ(direct("O 13::2 W $T"), "0");
    int64_t took = ms_since(start);
    EXPECT_GE(took, 1900);  // tried at once, after 1 and after 2 seconds
    EXPECT_LT(took, 4000);
    // Time-out 0: one try.
    start = steady_clock::now();
    EXPECT_EQ(direct("O 13::0 W $T"), "0");
    EXPECT_LT(ms_since(start), 900);
    // Released by its holder while the OPEN retries: the OPEN gets it.
    std::thread release([&] {
        std::this_thread::sleep_for(milliseconds(1200));
        serial_close(holder);
    });
    EXPECT_EQ(direct("O 13::5 W $T"), "1");
    release.join();
}

TEST_F(ComPort, CloseWaitsForStalledOutputAndGivesUpWhenItNeverMoves) {
    direct("O 13");
    // XOFF from the other end stops the port's output.
    send("\x13");
    std::this_thread::sleep_for(milliseconds(200));
    direct("U 13 W \"queued\" U 1");
    EXPECT_EQ(receive(6, 300), "");
    std::thread resume([&] {
        std::this_thread::sleep_for(milliseconds(500));
        send("\x11");
    });
    auto start = steady_clock::now();
    direct("C 13");
    EXPECT_GE(ms_since(start), 400);
    resume.join();
    EXPECT_EQ(receive(6), "queued");
    // Never resumed: CLOSE ends once the output has not moved for the
    // port's drain time (1 s here), and the port opens again at once.
    direct("O 13");
    send("\x13");
    std::this_thread::sleep_for(milliseconds(200));
    start = steady_clock::now();
    direct("U 13 W \"stuck\" C 13");
    int64_t took = ms_since(start);
    EXPECT_GE(took, 900);
    EXPECT_LT(took, 5000);
    EXPECT_EQ(direct("O 13::0 W $T"), "1");
}

TEST_F(ComPort, FullRingsHoldTheWriterAndTheInputThreadWithoutLosingBytes) {
    direct("O 13:(::::1)");  // no echo
    // Output: 300 bytes into a stalled line fill the ring; the engine
    // waits until the other end lets the line go on.
    send("\x13");
    std::this_thread::sleep_for(milliseconds(200));
    std::thread resume([&] {
        std::this_thread::sleep_for(milliseconds(500));
        send("\x11");
    });
    direct("U 13 F I=1:1:300 W $C(I#26+65)");
    resume.join();
    std::string want;
    for (int i = 1; i <= 300; ++i) want += char(i % 26 + 65);
    EXPECT_EQ(receive(300), want);
    // Input: 600 bytes wait for the engine to read; none is lost.
    std::string in;
    for (int i = 0; i < 600; ++i) in += char('a' + i % 26);
    send(in);
    std::this_thread::sleep_for(milliseconds(300));
    EXPECT_EQ(direct("U 13 R X#600:5 U 1 W $L(X),\"/\",$E(X,1,3),$E(X,598,600)"),
              "600/abc" + in.substr(597));
}

TEST_F(ComPort, AFlushWhileTheInputThreadWaitsForRoomDropsTheRingAndItsRead) {
    direct("O 13:(::::1)");
    std::string in;
    for (int i = 0; i < 600; ++i) in += char('a' + i % 26);
    send(in);
    std::this_thread::sleep_for(milliseconds(400));
    devrec* d = dev_get(13);
    d->driver->purge(d);
    std::this_thread::sleep_for(milliseconds(300));
    std::string got = direct("U 13 R X#600:1 U 1 W X");
    // What is left is the tail of the input after the read that waited.
    EXPECT_GT(got.size(), 0u);
    EXPECT_LE(got.size(), 600u - 255u - 1u);
    EXPECT_EQ(got, in.substr(600 - got.size()));
}

// The engine waits on a port only until something happens: a Ctrl-C of
// the principal device ends a READ without a time-out and a WRITE held by
// a stalled line.  The Ctrl-C comes as the console's does, by a signal
// taken on the engine's thread.
void ctrl_c_handler(int) { intr_request(dev_get(1)); }

TEST_F(ComPort, ACtrlCOfThePrincipalDeviceEndsTheWaitsOnAPort) {
    struct sigaction act {}, old {};
    act.sa_handler = ctrl_c_handler;
    sigemptyset(&act.sa_mask);
    ASSERT_EQ(sigaction(SIGUSR1, &act, &old), 0);
    const pthread_t engine = pthread_self();
    direct("O 13:(::::1)");
    for (const char* line : {"U 13 R X U 1", "U 13 F I=1:1:400 W \"x\""}) {
        // XOFF: output stalls.  The line takes it in order with the bytes
        // after it, so once the "z" sent behind it is read, the stop holds
        // (the line's input is handled apart from the write that sends it).
        send("\x13z");
        ASSERT_EQ(direct("U 13 R X#1:5 U 1 W X"), "z");
        std::thread ctrl_c([engine] {
            std::this_thread::sleep_for(milliseconds(400));
            pthread_kill(engine, SIGUSR1);
        });
        auto start = steady_clock::now();
        std::string out = direct(line);
        ctrl_c.join();
        EXPECT_NE(out.find("INRPT"), std::string::npos) << line;
        EXPECT_LT(ms_since(start), 3000) << line;
        send("\x11");
    }
    sigaction(SIGUSR1, &old, nullptr);
    // The port is still usable afterwards.
    send("ok\r");
    EXPECT_EQ(direct("U 13 R X:2 U 1 W X"), "ok");
}

// On the job's principal device a Ctrl-C from the line is the interrupt
// character: it ends the READ waiting on the port (the error is shown on
// the principal device, the port), and what came after it in the same
// read is dropped.
TEST_F(ComPort, ACtrlCFromThePrincipalPortInterruptsTheJob) {
    direct("O 13:(::::1)");
    job_.prindev = 13;
    direct("U 13 U 1");  // the port now knows it is the principal device
    std::thread caller([this] {
        std::this_thread::sleep_for(milliseconds(400));
        send("\x03" "rest\r");
    });
    auto start = steady_clock::now();
    std::string out = direct("U 13 R X U 1 W \"re\"_\"ad\"");
    caller.join();
    EXPECT_LT(ms_since(start), 3000);
    EXPECT_EQ(out, "");
    std::string shown = receive(200, 500);
    EXPECT_NE(shown.find("INRPT"), std::string::npos) << shown;
    send("next\r");
    EXPECT_EQ(direct("U 13 R X:2 U 1 W X"), "next");
    job_.prindev = 1;
    direct("U 13 U 1");
}

TEST_F(ComPort, CarrierAndDtrOfAModemLine) {
    serial_standin_add(slave_.c_str(), true);
    // Modem control without DTR wanted: the port opens with DTR low.
    direct("O 13:(::::8)");
    int raises = 0;
    EXPECT_FALSE(serial_standin_dtr(slave_.c_str(), &raises));
    EXPECT_EQ(raises, 0);
    direct("U 13:(::::512) U 1");
    EXPECT_TRUE(serial_standin_dtr(slave_.c_str(), &raises));
    EXPECT_EQ(raises, 1);
    // Setting $X leaves DTR alone.
    direct("U 13 S $X=5 U 1");
    EXPECT_TRUE(serial_standin_dtr(slave_.c_str(), &raises));
    EXPECT_EQ(raises, 1);
    direct("U 13:(:::::512) U 1");
    EXPECT_FALSE(serial_standin_dtr(slave_.c_str()));
    // The carrier goes: the next WRITE and READ are disconnect errors.
    EXPECT_EQ(direct("U 13 W \"up\" U 1"), "");
    serial_standin_carrier(slave_.c_str(), false);
    std::this_thread::sleep_for(milliseconds(400));
    for (const char* line : {"U 13 W \"down\"", "U 13 R X:1"}) {
        std::string out = direct(line);
        EXPECT_NE(out.find("DSCON"), std::string::npos) << line << ": " << out;
    }
    // CLOSE still ends, and a new OPEN with the carrier back works.
    direct("C 13");
    serial_standin_carrier(slave_.c_str(), true);
    EXPECT_EQ(direct("O 13:(::::8):1 U 13 W \"again\" U 1 W $T"), "1");
    EXPECT_NE(receive(9).find("again"), std::string::npos);
}

// A Ctrl-C of the job ends a CLOSE held by output that does not move:
// the output is dropped, the port is freed at once and the job then takes
// the interrupt.
TEST_F(ComPort, ACtrlCEndsACloseWaitingForStalledOutput) {
    ASSERT_TRUE(settings_set_number("Devices/COM3", "DrainTimeout", 30));
    struct sigaction act {}, old {};
    act.sa_handler = ctrl_c_handler;
    sigemptyset(&act.sa_mask);
    ASSERT_EQ(sigaction(SIGUSR1, &act, &old), 0);
    const pthread_t engine = pthread_self();
    direct("O 13");
    send("\x13");  // XOFF: output stalls
    std::this_thread::sleep_for(milliseconds(200));
    std::thread ctrl_c([engine] {
        std::this_thread::sleep_for(milliseconds(500));
        pthread_kill(engine, SIGUSR1);
    });
    auto start = steady_clock::now();
    std::string out = direct("U 13 W \"never\" C 13 W \"af\"_\"ter\"");
    ctrl_c.join();
    sigaction(SIGUSR1, &old, nullptr);
    EXPECT_LT(ms_since(start), 5000);
    EXPECT_NE(out.find("INRPT"), std::string::npos) << out;
    EXPECT_EQ(out.find("after"), std::string::npos) << out;
    send("\x11");
    EXPECT_EQ(receive(5, 300), "");
    // The port was closed: it opens again at once.
    EXPECT_EQ(direct("O 13::0 W $T"), "1");
}

// With "HangUpOnClose", CLOSE drops DTR of a modem line: for good, or for
// a moment when the port's OPEN defaults want DTR up.  Without it DTR
// stays as the port left it.
TEST_F(ComPort, HangUpOnCloseDropsOrPulsesDtr) {
    serial_standin_add(slave_.c_str(), true);
    const int drop = tio_dtr_drop_ms;
    tio_dtr_drop_ms = 100;
    struct Case {
        int hang_up;           // -1 no setting
        uint32_t defaults;     // DefaultFlags
        bool dtr_after;
        int raises_at_close;   // DTR raises seen during the CLOSE
    } const cases[] = {
        {-1, 0x40004, true, 0},
        {0, 0x40004, true, 0},
        {1, 0x40004, false, 0},
        {1, 0x40004 | 0x200, true, 1},  // a pulse: down, then up again
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.hang_up);
        SCOPED_TRACE(k.defaults);
        if (k.hang_up < 0)
            settings_delete_value("Devices/COM3", "HangUpOnClose");
        else
            ASSERT_TRUE(settings_set_number("Devices/COM3", "HangUpOnClose", uint32_t(k.hang_up)));
        ASSERT_TRUE(settings_set_number("Devices/COM3", "DefaultFlags", k.defaults));
        direct("O 13:(::::8+512)");
        int before = 0, after = 0;
        EXPECT_TRUE(serial_standin_dtr(slave_.c_str(), &before));
        direct("C 13");
        EXPECT_EQ(serial_standin_dtr(slave_.c_str(), &after), k.dtr_after);
        EXPECT_EQ(after - before, k.raises_at_close);
    }
    // The key "Devices" holds the option for every port.
    settings_delete_value("Devices/COM3", "HangUpOnClose");
    ASSERT_TRUE(settings_set_number("Devices", "HangUpOnClose", 1));
    ASSERT_TRUE(settings_set_number("Devices/COM3", "DefaultFlags", 0x40004));
    direct("O 13:(::::8+512) C 13");
    EXPECT_FALSE(serial_standin_dtr(slave_.c_str()));
    tio_dtr_drop_ms = drop;
}

// A modem status that cannot be read is not a lost carrier: the carrier
// flag stays, the port goes on working, and the failure is shown once by
// the engine; a real drop afterwards is still a hang-up.
std::atomic<int> status_alerts{0};
std::string status_alert_text;
void record_status_alert(const char* text, const char*) {
    status_alert_text = text;
    status_alerts.fetch_add(1);
}

TEST_F(ComPort, AFailedModemStatusIsToldApartFromCarrierDown) {
    serial_standin_add(slave_.c_str(), true);
    ui_alert_fn before = ui_set_alert_handler(record_status_alert);
    status_alerts = 0;
    direct("O 13:(::::8+512)");
    EXPECT_EQ(direct("U 13 W $ZA\\2048#2 U 1"), "");
    EXPECT_EQ(receive(1), "1");
    serial_standin_status_fails(slave_.c_str(), true);
    std::this_thread::sleep_for(milliseconds(500));
    EXPECT_EQ(direct("U 13 W \"on\",$ZA\\2048#2 U 1"), "");
    EXPECT_EQ(receive(3), "on1");
    EXPECT_EQ(status_alerts.load(), 1);
    EXPECT_NE(status_alert_text.find("GetCommModemStatus() failed (1)"), std::string::npos);
    EXPECT_NE(status_alert_text.find("code=10122"), std::string::npos);
    // The open's own reading fails too: reported, and still no hang-up.
    com_rec* c = as_com(dev_get(13));
    tio_control(c, kReqModem, 2000);
    EXPECT_EQ(status_alerts.load(), 2);
    EXPECT_NE(status_alert_text.find("code=10127"), std::string::npos);
    EXPECT_EQ(direct("U 13 W \"ok\" U 1"), "");
    EXPECT_EQ(receive(2), "ok");
    // The reading works again and shows the carrier gone: a hang-up.
    serial_standin_carrier(slave_.c_str(), false);
    serial_standin_status_fails(slave_.c_str(), false);
    std::this_thread::sleep_for(milliseconds(400));
    EXPECT_NE(direct("U 13 W \"down\"").find("DSCON"), std::string::npos);
    ui_set_alert_handler(before);
}

TEST_F(ComPort, CursorAddressingSendsThePositionWhenXIsSet) {
    direct("O 13:(::::128) U 13 S $X=104 U 1");
    EXPECT_EQ(receive(8), "\x1b[1;105H");
    EXPECT_EQ(direct("U 13 S $Y=2 W $X U 1"), "");
    EXPECT_EQ(receive(8 + 3), "\x1b[3;105H104");
}

// An output thread held up (here by a long DTR pulse) does not hold CLOSE:
// it ends after the drain time and the wait for the threads, and the slow
// thread frees the port itself when it is done.
TEST_F(ComPort, CloseEndsWhileTheOutputThreadIsHeldUp) {
    serial_standin_add(slave_.c_str(), true);
    const int drop = tio_dtr_drop_ms, end = tio_end_limit_ms;
    tio_dtr_drop_ms = 3000;
    tio_end_limit_ms = 500;
    direct("O 13:(::::8+512)");
    com_rec* c = as_com(dev_get(13));
    tio_control(c, kReqDtrPulse, 0);
    auto start = steady_clock::now();
    direct("U 13 W \"late\" C 13");
    EXPECT_LT(ms_since(start), 2500);
    // The line is free again once the held thread has finished.
    EXPECT_EQ(direct("O 13:(::::8):0 W $T"), "0");
    EXPECT_EQ(direct("O 13:(::::8):4 W $T"), "1");
    tio_dtr_drop_ms = drop;
    tio_end_limit_ms = end;
}

// A failure on an I/O thread is logged there and shown by the engine
// thread at its next use of the port; the thread never waits for the user.
std::atomic<int> alerts{0};
std::thread::id alert_thread;
std::string alert_text;
void record_alert(const char* text, const char*) {
    alert_thread = std::this_thread::get_id();
    alert_text = text;
    alerts.fetch_add(1);
}

TEST_F(ComPort, AWriteFailureOnTheOutputThreadIsShownByTheEngine) {
    direct("O 13");
    // The other end goes away: writes to the line fail.
    close(keep_);
    keep_ = -1;
    close(master_);
    master_ = -1;
    ui_alert_fn before = ui_set_alert_handler(record_alert);
    alerts = 0;
    direct("U 13 W \"nobody\" U 1");
    std::this_thread::sleep_for(milliseconds(300));
    auto start = steady_clock::now();
    direct("C 13");  // the drain gives up after 1 s without progress
    EXPECT_LT(ms_since(start), 5000);
    ui_set_alert_handler(before);
    EXPECT_GE(alerts.load(), 1);
    EXPECT_EQ(alert_thread, std::this_thread::get_id());
    EXPECT_NE(alert_text.find("write failed"), std::string::npos);
}

}  // namespace
}  // namespace zvk::test
