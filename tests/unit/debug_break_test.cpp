// What of the debugger a transcript cannot reach: a Ctrl-C taken as an
// interrupt break, an error break with no dialogue routine to run, traces
// and dumps written on a trace device other than $IO, and the event ring's
// dump.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "base/evring.h"
#include "devices/driver.h"
#include "engine/levels/levels.h"
#include "engine/routines/routine.h"
#include "job_fixture.h"
#include "rtn_store_double.h"

namespace zvk {
namespace {

// A device that keeps what is written on it.
struct TextDevice {
    devrec head;
    std::string text;
};

TextDevice* text_dev(devrec* d) { return reinterpret_cast<TextDevice*>(d); }
int td_open(devrec*, int, mval**, int, int) { return 0; }
int td_close(devrec*, mval**, int) { return 0; }
int td_char(devrec* d, int c) {
    text_dev(d)->text += char(c);
    return 0;
}
int td_string(devrec* d, const char* p, size_t n) {
    text_dev(d)->text.append(p, n);
    return 0;
}
int td_format(devrec* d, int code) {
    if (code == kFormatNewLine) text_dev(d)->text += '\n';
    return 0;
}

const dev_vect kTextDriver = {
    .record_size = sizeof(TextDevice),
    .open = td_open,
    .close = td_close,
    .write_char = td_char,
    .write_string = td_string,
    .format = td_format,
    .interrupt = dev_none,
    .read = dev_read_refused,
    .status = dev_status_none,
    .open_kinds = kNoParameters,
    .close_kinds = kNoParameters,
    .raw_write = dev_raw_write_none,
    .raw_read_char = dev_raw_read_none,
    .purge = dev_none,
    .device_value = io_devvalue,
};

class DebugBreakTest : public test::JobFixture {
protected:
    static constexpr int kTraceDev = 29;

    void SetUp() override {
        JobFixture::SetUp();
        levels_init();
        saved_store_ = rtn_store;
        test::chain_store = &store_;
        rtn_store = test::chain_store_ops();
        dev_.head.number = kTraceDev;
        dev_.head.cls = kClassTerminal;
        dev_.head.driver = &kTextDriver;
        saved_dev_ = dev_set(kTraceDev, &dev_.head);
        ASSERT_EQ(io_open(kTraceDev, 0), 0);
        ASSERT_EQ(io_use(1, 1, 0), 0);
    }
    void TearDown() override {
        direct("ZZVK 6 ZZVK 0 ZZVK 77:0");
        io_use(1, 1, 0);
        dev_set(kTraceDev, saved_dev_);
        test::chain_store = nullptr;
        rtn_store = saved_store_;
        lvn_kill_all(&job_);
        rtn_state_free(&job_);
        JobFixture::TearDown();
    }
    // Compiles the lines and stores them as the routine name.
    void store(const std::string& name, const std::vector<std::string>& lines) {
        rtn_delete(true, nullptr, nullptr);
        for (const std::string& l : lines) rtn_insert(l.data(), l.size());
        StapMark mark;
        rtn_desc d{};
        rtn_compile(&d, true);
        store_.write(name, d.obj);
        rtn_delete(true, nullptr, nullptr);
    }
    // A dialogue that shows the break's code, routine and line, and goes on.
    void store_dialogue() {
        store("%DEBUGI", {"%DEBUGI W \"[brk \",$P(%DBG,\"^\",2),\" \",$P(%DBG,\"^\",6),\"^\",$P(%DBG,\"^\",5),\"]\" "
                          "ZGO  Q"});
    }

    test::ChainStore store_;
    rtn_store_ops saved_store_{};
    TextDevice dev_;
    devrec* saved_dev_ = nullptr;
};

// A Ctrl-C at a line start stops in the dialogue when interrupt breaks
// are on, and the line then runs; otherwise it is the <INRPT> error.
// Other interrupts are never breaks.
TEST_F(DebugBreakTest, CtrlCIsABreakOnlyWhenInterruptBreaksAreOn) {
    store_dialogue();
    store("DEMO", {"DEMO S X=1", " S X=X+1 W \"X=\",X", " Q"});
    struct Case {
        const char* setup;
        uint16_t bits;
        const char* want;
    } cases[] = {
        {"ZZVK 2 S %DBGREQ=\"I^1\" ZZVK 3", INTR_BREAK, "[brk 11 0^]X=2"},
        {"ZZVK 2 S %DBGREQ=\"I^0\" ZZVK 3", INTR_BREAK, "<INRPT>"},
        {"ZZVK 6", INTR_BREAK, "<INRPT>"},
        {"ZZVK 2 S %DBGREQ=\"I^1\" ZZVK 3", INTR_ASYNC, "<ASYNC>"},
    };
    for (const Case& c : cases) {
        direct(c.setup);
        intr_post(c.bits);
        std::string out = direct("D ^DEMO");
        EXPECT_NE(out.find(c.want), std::string::npos) << c.setup << ": " << out;
        EXPECT_EQ(intr_pending.load(), 0) << c.setup;
        intr_reset();
        direct("ZZVK 6");
    }
}

// An error break whose dialogue routine is missing leaves the error to
// its trap, and the job as it would be without the debugger.
TEST_F(DebugBreakTest, ErrorBreakWithoutADialogueLeavesTheErrorItsWay) {
    store("DEMO", {"DEMO N $ET S $ET=\"W \"\"trap \"\",$P($ZE,\"\">\"\")_\"\">\"\" S $EC=\"\"\"\"\" W 1/0", " Q"});
    std::string plain = direct("D ^DEMO W \" back\"");
    direct("ZZVK 2 S %DBGREQ=\"E^1\" ZZVK 3");
    std::string debugging = direct("D ^DEMO W \" back\"");
    EXPECT_EQ(plain, "trap <DIVER> back");
    EXPECT_EQ(debugging, plain);
    EXPECT_EQ(job_.dstack, 0);
    EXPECT_EQ(job_.flags & JF_BREAK, 0);
}

// With a trace device set, the level trace, the XECUTE and indirection
// traces and the dumps are written there and $IO comes back after each.
TEST_F(DebugBreakTest, TracesAndDumpsGoToTheTraceDevice) {
    store("DEMO", {"DEMO S X=1", " Q"});
    direct("ZZVK 77:" + std::to_string(kTraceDev));
    dev_.text.clear();
    std::string console = direct("ZZVK 1 D ^DEMO X \"S Y=2\" S @\"Z=3\" ZZVK 0 W $IO");
    EXPECT_EQ(console, "1");
    EXPECT_EQ(dev_.text,
              "\r\nDO: lvl=1\r\nRtn: lvl=1, name=DEMO+1\r\nRtn: lvl=1, name=DEMO+2\r\nDO: lvl=1 ended"
              "\r\nXECUTE: lvl=0 line=S Y=2\n\rXECUTE: lvl=1 ended\r\nArg Indirect: \"Z=3\"");
    dev_.text.clear();
    console = direct("ZZVK 1951 W $IO");
    EXPECT_EQ(console, "1");
    EXPECT_NE(dev_.text.find("\nTotal memory on memhdrs= "), std::string::npos) << dev_.text;
}

// The ring's dump: oldest entry first, unwritten slots left out, each line
// the entry's address, code, job and four numbers padded with blanks.
TEST_F(DebugBreakTest, EventRingDump) {
    auto dump = [&](const ev_ring& ring) {
        Capture cap;
        dump_events(ring);
        return cap.text();
    };
    auto lines = [](const std::string& text) {
        std::vector<std::string> out;
        size_t at = 0;
        for (size_t nl; (nl = text.find('\n', at)) != std::string::npos; at = nl + 1) {
            std::string l = text.substr(at, nl - at);
            out.push_back(l.substr(l.find(':')));   // the address differs from run to run
        }
        return out;
    };
    ev_ring saved = event_ring;
    ev_clear();
    EXPECT_EQ(dump(event_ring), "");
    ev_note(EV_ERROR, 1, 5, 2, 3, 0x12345);
    ev_note(EV_BREAK, 300, 21, 1, 2, 3);   // the job is one byte
    EXPECT_EQ(lines(dump(event_ring)),
              (std::vector<std::string>{":  1  1    5    2    3 12345", ":  2 2C   15    1    2    3"}));
    // Past the ring's end the oldest entries give way.
    for (uint32_t i = 0; i < kEventRing + 3; ++i) ev_note(EV_DEBUG, 1, i, 0, 0, 0);
    std::vector<std::string> wrapped = lines(dump(event_ring));
    ASSERT_EQ(wrapped.size(), kEventRing);
    EXPECT_EQ(wrapped.front(), ":  4  1    3    0    0    0");
    EXPECT_EQ(wrapped.back(), ":  4  1   42    0    0    0");
    // An error of the job is noted with its class, code and level.
    ev_clear();
    direct("W 1/0");
    EXPECT_EQ(lines(dump(event_ring)), (std::vector<std::string>{":  1  1    5    2    0    0"}));
    event_ring = saved;
}

}  // namespace
}  // namespace zvk
