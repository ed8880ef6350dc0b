// The line executor and the operand fetch on hand-assembled p-code: the
// control words, repeated commands and the slice count, IF / ELSE and
// $TEST, deferred compile errors, corrupt code, literal forms, the
// interrupt hook and HANG.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "engine/vm/vm.h"
#include "engine/vm/optab.h"
#include "engine/compiler/pcode.h"
#include "base/perfcount.h"
#include "base/values.h"
#include "job_fixture.h"

using namespace zvk;
using namespace zvk::pcode;

namespace {

// Builds p-code words.
struct Code {
    std::vector<uint16_t> w;
    Code& word(uint16_t v) {
        w.push_back(v);
        return *this;
    }
    // A string literal in the form the compiler writes for its length.
    Code& str(const std::string& s, uint8_t short_form = L_STR_SHORT, uint8_t long_form = L_STR_LONG) {
        std::vector<char> bytes;
        if (s.size() <= STR_SHORT_MAX && short_form != L_CANON_NUM) {
            uint16_t head = short_str_word(unsigned(s.size()), s.empty() ? 0 : uint8_t(s[0]), short_form);
            w.push_back(head);
            if (s.size() > 1) bytes.assign(s.begin() + 1, s.end());
        } else {
            w.push_back(long_str_word(unsigned(s.size()), long_form));
            bytes.assign(s.begin(), s.end());
        }
        if (bytes.size() & 1) bytes.push_back(0);
        for (size_t i = 0; i < bytes.size(); i += 2)
            w.push_back(uint16_t(uint8_t(bytes[i]) | (uint8_t(bytes[i + 1]) << 8)));
        return *this;
    }
    Code& num(int v) {
        if (v >= 0 && v <= 2047) return word(small_int_word(unsigned(v), false));
        if (v < 0 && v >= -2047) return word(small_int_word(unsigned(-v), true));
        word(W_INT32);
        uint32_t u = uint32_t(v);
        word(uint16_t(u));
        return word(uint16_t(u >> 16));
    }
    Code& write(const std::string& s) { return word(C_WRITE << 4).word(WR_EXPR).str(s); }
    // The words with zero padding around them: the diagnostic dump reads a
    // few words on either side of the failing one.
    const uint16_t* data() const {
        if (padded.size() == w.size() + 2 * kPad) return padded.data() + kPad;
        padded.assign(kPad, 0);
        padded.insert(padded.end(), w.begin(), w.end());
        padded.resize(padded.size() + kPad, 0);
        return padded.data() + kPad;
    }
    static constexpr size_t kPad = 16;
    mutable std::vector<uint16_t> padded;
};

class ExecTest : public test::JobFixture {
protected:
    void SetUp() override {
        JobFixture::SetUp();
        saved_.save();
    }
    void TearDown() override {
        saved_.restore();
        JobFixture::TearDown();
    }

    // Runs a line of hand-made code; returns the output, the result in *r.
    std::string run(const Code& c, int* r = nullptr) {
        Capture cap;
        pcodep = c.data();
        int res = exec_line();
        if (r) *r = res;
        return cap.text();
    }

    // The error that running the code raises.
    MError error_of(const Code& c) {
        Capture cap;
        pcodep = c.data();
        try {
            exec_line();
        } catch (const MError& e) {
            return e;
        }
        ADD_FAILURE() << "no error raised";
        return MError{-1, -1, {}, false};
    }

    test::SavedCommands saved_;
};

}  // namespace

TEST_F(ExecTest, EmptyLineCostsOneTickAndStaysOnItsEndWord) {
    Code c;
    c.word(0);
    int16_t before = slice_cnt;
    int r;
    run(c, &r);
    EXPECT_EQ(r, LR_NEXT_LINE);
    EXPECT_EQ(pcodep, c.data());
    EXPECT_EQ(slice_cnt, before - 1);
}

TEST_F(ExecTest, CommandsRunUntilTheEndWord) {
    Code c;
    c.write("HELLO").write(" ").write("WORLD").word(0).word(C_WRITE << 4);
    int r;
    EXPECT_EQ(run(c, &r), "HELLO WORLD");
    EXPECT_EQ(r, LR_NEXT_LINE);
    // The end word is consumed and nothing after it runs.
    EXPECT_EQ(pcodep, c.data() + c.w.size() - 1);
}

TEST_F(ExecTest, RepeatedCommandRunsOnceForEachArgumentAndTicksForEach) {
    Code c;
    c.word(repeat_word(C_WRITE, 3));
    for (const char* s : {"A", "B", "C"}) c.word(WR_EXPR).str(s);
    c.word(0);
    int16_t before = slice_cnt;
    EXPECT_EQ(run(c), "ABC");
    EXPECT_EQ(slice_cnt, before - 4);   // the word and three runs

    // A run that ends the line stops the repetition: later arguments are
    // not evaluated.
    Code d;
    d.word(repeat_word(C_IF, 3)).num(1).num(0).num(23).word(0);
    job_.test = 1;
    int r;
    run(d, &r);
    EXPECT_EQ(r, LR_NEXT_LINE);
    EXPECT_EQ(job_.test, 0);
    EXPECT_EQ(*pcodep, small_int_word(23, false));
}

TEST_F(ExecTest, FalsePostconditionalSkipsExactlyItsCommand) {
    for (int cond : {0, 1}) {
        Code c;
        Code skipped;
        skipped.write("A");
        c.word(cond_word(1)).num(cond).word(uint16_t(skipped.w.size()));
        for (uint16_t x : skipped.w) c.word(x);
        c.write("B").word(0);
        EXPECT_EQ(run(c), cond ? "AB" : "B");
    }
}

TEST_F(ExecTest, IfElseAndTest) {
    // IF 0 clears $TEST and ends the line.
    job_.test = 1;
    Code c;
    c.word(C_IF << 4).num(0).write("X").word(0);
    int r;
    EXPECT_EQ(run(c, &r), "");
    EXPECT_EQ(r, LR_NEXT_LINE);
    EXPECT_EQ(job_.test, 0);
    // ELSE then lets its line run on.
    Code e;
    e.word(C_ELSE << 4).write("Y").word(0);
    EXPECT_EQ(run(e), "Y");
    // IF 7 sets $TEST; ELSE now ends the line.
    Code t;
    t.word(C_IF << 4).num(7).write("T").word(0);
    EXPECT_EQ(run(t), "T");
    EXPECT_EQ(job_.test, 1);
    EXPECT_EQ(run(e), "");
    // IF without an argument tests $TEST and leaves it.
    Code a;
    a.word(C_IF << 4).word(0).write("Z").word(0);
    EXPECT_EQ(run(a), "Z");
    job_.test = 0;
    EXPECT_EQ(run(a), "");
    EXPECT_EQ(job_.test, 0);
    // A non-zero decimal literal is true without being converted: its
    // mantissa is not even looked at.
    Code d;
    d.word(C_IF << 4).word(W_DEC64).word(0).word(0).word(0).word(0).write("D").word(0);
    EXPECT_EQ(run(d), "D");
}

TEST_F(ExecTest, DotLevelAgainstTheFramesLevel) {
    Code c;
    c.word(level_word(1)).write("L").word(0);
    struct {
        uint8_t frame_level;
        int result;
        const char* out;
    } cases[] = {{0, LR_NEXT_LINE, ""}, {1, LR_NEXT_LINE, "L"}, {2, LR_LEVEL_END, ""}};
    for (auto& k : cases) {
        bottom_.dotlevel = k.frame_level;
        int r;
        EXPECT_EQ(run(c, &r), k.out);
        EXPECT_EQ(r, k.result) << int(k.frame_level);
    }
    bottom_.dotlevel = 0;
}

TEST_F(ExecTest, ExtendedCodeSelectsItsRowWithinBounds) {
    // ESTART's row: its handler raises <CMMND> while no window model is
    // installed, unlike a row outside the extended range.
    Code c;
    c.word(W_EXTENDED).word(XC_ESTART).word(0);
    MError got = error_of(c);
    EXPECT_EQ(got.cls, 2);
    EXPECT_EQ(got.code, 13);
    // Damaged or foreign code: a row outside 64-68 is an internal error, not
    // a read past the table.
    for (uint16_t row : {0x3Fu, 0x45u, 0x46u, 0x70u, 0xFFu, 0x0100u}) {
        Code d;
        d.word(W_EXTENDED).word(row).word(0);
        MError e = error_of(d);
        EXPECT_EQ(e.cls, 0) << row;
        EXPECT_EQ(e.code, 8001) << row;
    }
}

TEST_F(ExecTest, InvalidCommandCodesDumpAndRaise8001) {
    for (unsigned code : {8u, 28u, 33u, 39u, 62u}) {
        Code c;
        c.word(uint16_t(code << 4)).word(0x1234).word(0);
        Capture cap;
        pcodep = c.data();
        try {
            exec_line();
            ADD_FAILURE() << code;
        } catch (const MError& e) {
            EXPECT_EQ(e.cls, 0);
            EXPECT_EQ(e.code, 8001);
        }
        std::string out = cap.text();
        EXPECT_NE(out.find("sep="), std::string::npos) << out;
        EXPECT_NE(out.find(" |> 3412 0000 "), std::string::npos) << out;
    }
}

TEST_F(ExecTest, DeferredErrorsAndControlWords) {
    struct {
        std::vector<uint16_t> words;
        int cls, code;
    } cases[] = {
        {{W_ERR_CMMND, 0}, 1, 0},
        {{W_ERR_SYNTX, 0}, 1, 1},
        {{cmd_err_word(13), 7, 0}, 2, 13},
        {{cmd_err_word(10), 7, 0}, 2, 10},
        {{W_FORMALS, 0}, 4, 17},
    };
    for (auto& k : cases) {
        Code c;
        for (uint16_t x : k.words) c.word(x);
        MError e = error_of(c);
        EXPECT_EQ(e.cls, k.cls);
        EXPECT_EQ(e.code, k.code);
    }
    // A line that runs up to its first bad command.
    Code c;
    c.write("ran").word(W_ERR_CMMND).word(0);
    Capture cap;
    pcodep = c.data();
    EXPECT_THROW(exec_line(), MError);
    EXPECT_EQ(cap.text(), "ran");
    Code ind;
    ind.word(W_INDIRECT_END);
    int r;
    run(ind, &r);
    EXPECT_EQ(r, LR_INDIRECT_END);
    Code comment;
    comment.write("c").word(W_END_COMMENT);
    EXPECT_EQ(run(comment, &r), "c");
    EXPECT_EQ(r, LR_NEXT_LINE);
}

TEST_F(ExecTest, StringLiteralForms) {
    struct {
        std::string text;
        uint8_t form;
        uint8_t flags;
        size_t words;   // the whole operand
    } cases[] = {
        {"", L_STR_SHORT, 0x03, 1},
        {"A", L_STR_SHORT, 0x03, 1},
        {std::string(15, 'x'), L_STR_SHORT, 0x03, 8},   // 16 bytes
        {std::string(16, 'y'), L_STR_LONG, 0x03, 9},    // the word and 16 characters
        {"12", L_CANON_INT, 0x13, 2},
        {"1.5", L_CANON_NUM, 0x23, 3},
    };
    for (auto& k : cases) {
        Code c;
        if (k.form == L_CANON_NUM) c.str(k.text, L_CANON_NUM, L_CANON_NUM);
        else if (k.form == L_CANON_INT) c.str(k.text, L_CANON_INT);
        else c.str(k.text);
        ASSERT_EQ(c.w.size(), k.words) << k.text;
        pcodep = c.data();
        mval v;
        opnd_str(&v);
        EXPECT_EQ(std::string(v.str, v.len), k.text);
        EXPECT_EQ(v.flags, k.flags) << k.text;
        EXPECT_EQ(pcodep, c.data() + k.words);
        // The characters stay in the compiled code.
        EXPECT_TRUE(k.text.empty() || (v.str > reinterpret_cast<const char*>(c.data()) &&
                                       v.str < reinterpret_cast<const char*>(c.data() + k.words)));
    }
    // A 4096-character literal and the copy marker.
    std::string big(5000, 'q');
    Code h;
    h.word(W_STR_HUGE).word(uint16_t(big.size()));
    for (size_t i = 0; i < big.size(); i += 2) h.word(uint16_t('q' | ('q' << 8)));
    h.word(0x55AA);
    pcodep = h.data();
    mval v;
    opnd_str(&v);
    EXPECT_EQ(v.len, big.size());
    EXPECT_EQ(*pcodep, 0x55AA);
    Code cp;
    cp.word(W_COPY).str("abc");
    pcodep = cp.data();
    opnd_str(&v);
    EXPECT_EQ(std::string(v.str, v.len), "abc");
    EXPECT_EQ(v.flags & MF_STORE_MASK, 0);
    EXPECT_TRUE(v.str >= area_ && v.str < area_ + sizeof area_);
}

TEST_F(ExecTest, NumericLiteralForms) {
    Code c;
    c.word(small_int_word(4095, false));   // the word holds up to 4095
    pcodep = c.data();
    EXPECT_EQ(opnd_int(), 4095);
    Code n;
    n.word(small_int_word(5, true));
    pcodep = n.data();
    EXPECT_EQ(opnd_int(), -5);
    Code i32;
    i32.num(-123456789);
    pcodep = i32.data();
    mval v;
    opnd_num(&v);
    EXPECT_EQ(v.type, MV_INT);
    EXPECT_EQ(v.u.i, -123456789);
    // 1.5 as a 16-bit mantissa 15 with exponent -1, and 2.5 as a decimal
    // truncated to an integer.
    Code d16;
    d16.word(uint16_t(L_DEC16 | ((64 - 1) << 8))).word(15);
    pcodep = d16.data();
    opnd_num(&v);
    ASSERT_EQ(v.type, MV_DEC);
    EXPECT_EQ(v.u.r.mant(), 15u);
    EXPECT_EQ(v.u.r.exp(), -1);
    Code neg;
    neg.word(uint16_t(L_DEC32 | ((0x80 | (64 - 1)) << 8))).word(25).word(0);
    pcodep = neg.data();
    EXPECT_EQ(opnd_int(), -2);
    EXPECT_EQ(pcodep, neg.data() + 3);
}

TEST_F(ExecTest, OperandErrorsAndBadCombinations) {
    struct {
        std::vector<uint16_t> words;
        int column;   // 0 truth, 1 integer, 2 number, 3 string, 4 value
        int cls, code;
    } cases[] = {
        {{0x00F4, 3}, 3, 3, 4},                          // string literal not closed
        {{W_EMPTY_ARG}, 4, 3, 15},                       // an empty argument fetched
        {{0x00FE, 0}, 2, 5, 4},                          // hexadecimal literal beyond range
        {{short_str_word(1, 'a')}, 2, 3, 7},             // string literal as a number
        {{short_str_word(1, 'a')}, 0, 3, 7},
        {{small_int_word(3, false)}, 3, 3, 7},           // numeric literal as a string
        {{0x00AC}, 0, 0, 8002},                          // a truth column without operation
        {{0x00B0}, 1, 0, 8002},
        {{0x00DB}, 3, 0, 8002},
        {{0x00E4 | (1 << 8), small_int_word(65, false)}, 4, 5, 6},   // $VIEW of an address that cannot be read
        {{0x0087}, 3, 3, 7},                             // a global form that does not exist
    };
    for (auto& k : cases) {
        Code c;
        for (uint16_t x : k.words) c.word(x);
        Capture cap;
        pcodep = c.data();
        try {
            mval v;
            switch (k.column) {
            case 0: opnd_bool(); break;
            case 1: opnd_int(); break;
            case 2: opnd_num(&v); break;
            case 3: opnd_str(&v); break;
            default: opnd_val(&v); break;
            }
            ADD_FAILURE() << std::hex << k.words[0];
        } catch (const MError& e) {
            EXPECT_EQ(e.cls, k.cls) << std::hex << k.words[0];
            EXPECT_EQ(e.code, k.code) << std::hex << k.words[0];
        }
    }
}

TEST_F(ExecTest, TruthOfTexts) {
    struct {
        const char* text;
        int truth;
    } cases[] = {{"-0.001", 1}, {"+-7", 1}, {"1E2", 1}, {".5", 1},  {"007x", 1}, {"0.0", 0},
                 {"", 0},       {" 1", 0},  {".", 0},   {"E5", 0},  {"-0", 0},   {"0E5", 0},
                 {"abc", 0},    {"-.001", 1}, {"00.00", 0}};
    for (auto& k : cases) EXPECT_EQ(text_truth_value(k.text, std::strlen(k.text)), k.truth) << k.text;
}

TEST_F(ExecTest, InterruptRequestSwapsTheHookAndRaisesAtTheNextLine) {
    devrec* con = dev_get(1);
    ASSERT_NE(con, nullptr);
    // Not the principal device, or interrupts off: ignored.
    EXPECT_EQ(intr_request(dev_get(3)), 1);
    job_.flags &= uint16_t(~JF_INTR);
    EXPECT_EQ(intr_request(con), 1);
    EXPECT_EQ(exec_hook.load(), &exec_line);
    job_.flags |= JF_INTR;
    EXPECT_EQ(intr_request(con), 0);
    EXPECT_EQ(exec_hook.load(), &intr_check);
    EXPECT_EQ(intr_request(con), 0);   // a second request changes nothing
    EXPECT_EQ(exec_hook_saved.load(), &exec_line);
    Code c;
    c.write("never").word(0);
    pcodep = c.data();
    try {
        exec_run_hook();
        ADD_FAILURE() << "no interrupt";
    } catch (const MError& e) {
        EXPECT_EQ(e.cls, 6);
        EXPECT_EQ(e.code, 0);
    }
    EXPECT_EQ(exec_hook.load(), &exec_line);
    EXPECT_EQ(intr_pending.load(), 0);
    // A pending interrupt that an error drops: the hook comes back.
    intr_request(con);
    intr_drop();
    EXPECT_EQ(exec_hook.load(), &exec_line);
    EXPECT_EQ(intr_pending.load(), 0);
}

TEST_F(ExecTest, InterruptRequestsFromAnotherThreadLeaveAConsistentHook) {
    devrec* con = dev_get(1);
    std::atomic<bool> stop{false};
    std::thread requester([&] {
        while (!stop.load()) intr_request(con);
    });
    int raised = 0;
    Code c;
    c.word(0);
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    for (int i = 0; raised < 2000 && std::chrono::steady_clock::now() < until; ++i) {
        pcodep = c.data();
        try {
            exec_run_hook();
        } catch (const MError& e) {
            ASSERT_EQ(e.cls, 6);
            ++raised;
        }
        if (i % 7 == 0) intr_drop();
    }
    stop.store(true);
    requester.join();
    intr_drop();
    EXPECT_GT(raised, 0);
    // Whatever the interleaving, the hook is never lost.
    exec_fn h = exec_hook.load();
    EXPECT_TRUE(h == &exec_line || h == &intr_check);
    if (h == &intr_check) {
        EXPECT_EQ(exec_hook_saved.load(), &exec_line);
    }
    pcodep = c.data();
    try {
        exec_run_hook();
    } catch (const MError&) {
    }
    EXPECT_EQ(exec_hook.load(), &exec_line);
}

TEST_F(ExecTest, HangWaitsWholeSecondsAndAnInterruptEndsIt) {
    using clock = std::chrono::steady_clock;
    Code zero;
    zero.word(C_HANG << 4).num(0).word(0);
    auto t0 = clock::now();
    run(zero);
    EXPECT_LT(clock::now() - t0, std::chrono::milliseconds(200));
    // HANG 10 ended by Ctrl-C after a moment.
    Code ten;
    ten.word(C_HANG << 4).num(10).word(0);
    std::thread ctrl_c([] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        intr_request(dev_get(1));
    });
    t0 = clock::now();
    MError e = error_of(ten);
    ctrl_c.join();
    EXPECT_EQ(e.cls, 6);
    EXPECT_EQ(e.code, 0);
    EXPECT_LT(clock::now() - t0, std::chrono::seconds(2));
    EXPECT_EQ(exec_hook.load(), &exec_line);
    // HANG without an argument halts.
    Code halt;
    halt.word(C_HANG << 4).word(0).word(0);
    e = error_of(halt);
    EXPECT_EQ(e.cls, 6);
    EXPECT_EQ(e.code, 2);
}

TEST_F(ExecTest, SliceCountsCommandsOncePerQuantum) {
    job_.quantum = 100;
    slice_reset();
    uint32_t before = perf_counters[PERF_COMMANDS];
    uint32_t job_before = job_.commands;
    Code c;
    c.word(W_END_COMMENT);
    for (int i = 0; i < 250; ++i) {
        pcodep = c.data();
        exec_line();
    }
    // Two quanta used up: counted when each expired.
    EXPECT_EQ(perf_counters[PERF_COMMANDS] - before, 202u);
    EXPECT_EQ(job_.commands - job_before, 202u);
    EXPECT_EQ(slice_cnt, 100 - 48);
}

TEST_F(ExecTest, SleepsAndQueuesOfTheSingleJob) {
    using clock = std::chrono::steady_clock;
    auto t0 = clock::now();
    EXPECT_EQ(jsleep(20, 500, 11), 0);   // below a second: no wait
    EXPECT_LT(clock::now() - t0, std::chrono::milliseconds(200));
    intr_request(dev_get(1));
    EXPECT_EQ(jsleep(20, 5000, 11), 0);   // an interrupt is pending: at once
    EXPECT_LT(clock::now() - t0, std::chrono::milliseconds(200));
    intr_drop();
    // Posting a queue nobody waits on is a no-op; waiting is an internal
    // error, as is posting a queue that somehow has waiters.
    EXPECT_EQ(jpost(&q_locks), 0);
    EXPECT_EQ(jnpost(&q_buffers, 3), 0);
    EXPECT_EQ(jdispost(&q_partitions), 0);
    Capture cap;
    try {
        jwait(&q_locks, 2);
    } catch (const MError& e) {
        EXPECT_EQ(e.cls, 0);
        EXPECT_EQ(e.code, 8101);
    }
    q_buffers.waiters = 1;
    try {
        jpost(&q_buffers);
        ADD_FAILURE();
    } catch (const MError& e) {
        EXPECT_EQ(e.code, 8102);
    }
    q_buffers.waiters = 0;
    std::string out = cap.text();
    EXPECT_NE(out.find("jwait: called; q_id=2, waiting on locks"), std::string::npos) << out;
}
