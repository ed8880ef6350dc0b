// Network circuit packets byte for byte: the "ZVKTCPLA" control packets
// and hello, the packet walk, the send credit, and the "OMILLA" requests
// and reply decoding.
#include <algorithm>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "base/errnames.h"
#include "base/errors.h"
#include "database/net/net.h"

using namespace zvk;

namespace {

using bytes = std::vector<uint8_t>;

// A circuit with output room and a driver that records what it sends and
// answers each receive from a queue of packets.
struct CircuitFixture : ::testing::Test {
    // Static because the driver calls plain functions that get no fixture pointer. They outlive a
    // single test, so SetUp empties both.
    static inline std::vector<bytes> sent;
    static inline std::vector<bytes> answers;

    static int send(net_circ*, const uint8_t* p, int n) {
        sent.emplace_back(p, p + n);
        return 0;
    }
    // Nonzero tells the caller that no packet came. On entry len holds the room at p, on success
    // the packet's length. A packet too big for the room is still taken off the queue.
    static int receive(net_circ*, uint8_t* p, int* len) {
        if (answers.empty()) return 1;
        bytes a = answers.front();
        answers.erase(answers.begin());
        if (int(a.size()) > *len) return 1;
        std::memcpy(p, a.data(), a.size());
        *len = int(a.size());
        return 0;
    }
    // Bit i of excluded leaves out the i-th key and the rest close up: 0x2 gives 0x1234, 0x7777
    // and a count of 2.
    static int groups(uint32_t excluded, uint16_t* keys) {
        int n = 0;
        const uint16_t all[] = {0x1234, 0x0A0B, 0x7777};
        for (int i = 0; i < 3; ++i)
            if (!(excluded & (1u << i))) keys[n++] = all[i];
        return n;
    }

    net_driver drv{};
    net_link link{};
    net_circ c{};
    uint8_t in[3000]{}, out[3000]{};
    // net_system and net_control are process-wide, so each test changes them in place and TearDown
    // puts these copies back.
    net_sysarea saved_sys{};
    net_ctl saved_ctl{};

    void SetUp() override {
        sent.clear();
        answers.clear();
        saved_sys = net_system;
        saved_ctl = net_control;
        drv.send = send;
        drv.receive = receive;
        link.driver = &drv;
        link.buffer_size = 3000;
        c.link = &link;
        c.agent = &kAgentZvktcpla;
        c.buffer_size = 3000;
        c.input = in;
        c.output = out;
        // An empty output buffer: the write pointer stands at its start and free_bytes equals the
        // whole size. Tests that move one must move the other by the same amount.
        c.write_ptr = out;
        c.free_bytes = 3000;
        // This is the job number that hdr() writes into bytes 4 and 5 of the expected packets.
        net_cur.jobno = 0x0102;
        net_offered_groups = groups;
    }
    void TearDown() override {
        net_system = saved_sys;
        net_control = saved_ctl;
        net_offered_groups = nullptr;
        net_reply_dispatch = nullptr;
    }
    // Returns the packet that net_ctl_build makes, empty when it builds none. The call also
    // changes the circuit (state, flags, pending reason), so the order of builds within a test
    // matters.
    bytes build(char letter, int answer, uint8_t reason = 0) {
        uint8_t p[512];
        size_t n = net_ctl_build(&c, letter, answer, p, reason);
        return bytes(p, p + n);
    }
};

// The 8-byte header: total length with the high byte first, the letter, a zero, the job number
// 0x0102 and two zeros. The length counts the header itself.
bytes hdr(uint16_t len, char letter) {
    return {uint8_t(len >> 8), uint8_t(len), uint8_t(letter), 0, 0x01, 0x02, 0, 0};
}
bytes cat(bytes a, const bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

TEST_F(CircuitFixture, ConnectPacketCarriesEveryOptionInOrder) {
    c.state = kCircConnecting;
    net_system.system_number = 0x01020304;
    net_system.option29 = 0xA1B2;
    net_system.option2a = 0x11223344;
    net_system.installation = "ACME";
    // Unlike the other words here, this one is expected low byte first: 0x0506 appears under
    // option 0x22 as 06 05.
    net_control.conn_param = 0x0506;
    for (int i = 0; i < 8; ++i) net_control.option24[i] = uint8_t(0xC0 + i);
    // Each option is a type, a value length and the value. Those before 0x27 take 37 bytes. Option
    // 0x27 holds 9, 12, the text and a zero, and one more zero ends the list: 37 + 9 + 1 = 47.
    bytes body = {0x20, 2, 1, 2,  0x21, 4, 1, 2, 3, 4,  0x29, 2, 0xA1, 0xB2,
                  0x22, 2, 0x06, 0x05,  0x26, 1, 0x44,  0x2a, 4, 0x11, 0x22, 0x33, 0x44,
                  0x24, 8, 0xC0, 0xC1, 0xC2, 0xC3, 0xC4, 0xC5, 0xC6, 0xC7,
                  0x27, 7, 9, 12, 'A', 'C', 'M', 'E', 0,  0};
    EXPECT_EQ(net_pkt_len(&c, 'X', 0), 43 + 4);
    EXPECT_EQ(build('X', 0), cat(hdr(8 + 47, 'X'), body));
    EXPECT_EQ(c.state, kCircConnectSent);
}

TEST_F(CircuitFixture, LongInstallationTextSplitsAt127ValueBytes) {
    c.state = kCircConnecting;
    struct Case {
        size_t text;
        int body;
    } cases[] = {{0, 43}, {124, 167}, {125, 170}, {200, 245}};
    // The body is 43 bytes plus the text, and 2 more for a second option's header once the text
    // passes 124 bytes: 124 gives 167, 125 gives 43 + 125 + 2 = 170, 200 gives 245.
    for (const Case& k : cases) {
        std::string t(k.text, 'a');
        for (size_t i = 0; i < k.text; ++i) t[i] = char('a' + i % 26);
        net_system.installation = t.c_str();
        // Building an 'X' moves the state on to kCircConnectSent, so each pass sets it back first.
        c.state = kCircConnecting;
        EXPECT_EQ(net_pkt_len(&c, 'X', 0), k.body) << k.text;
        bytes p = build('X', 0);
        ASSERT_EQ(p.size(), size_t(8 + k.body)) << k.text;
        // The text comes back whole from the two options.
        size_t at = 8 + 37;
        ASSERT_EQ(p[at], 0x27);
        // Skips the type, the length and the two bytes 9 and 12 that come before the text. The
        // value ends at + 2 + its length.
        std::string got(p.begin() + long(at) + 4, p.begin() + long(at) + 2 + p[at + 1]);
        // One option holds 127 value bytes: 9, 12, up to 124 of text and the closing zero. With
        // 125 the text still fits in the first option, and only the zero goes into the second.
        if (k.text > 124) {
            EXPECT_EQ(p[at + 1], 127);
            size_t at2 = at + 2 + 127;
            ASSERT_EQ(p[at2], 0x28);
            got.append(p.begin() + long(at2) + 2, p.begin() + long(at2) + 2 + p[at2 + 1]);
        }
        EXPECT_EQ(got, t + std::string(1, '\0')) << k.text;
        EXPECT_EQ(p.back(), 0);
    }
}

TEST_F(CircuitFixture, AcceptListsOfferedGroupsAndRefusalCarriesPendingReason) {
    c.excluded = 0x2;  // the second group is not offered to this peer
    // Excluding bit 1 drops 0x0A0B, so option 0x23 carries two keys in 4 bytes: 4 + 6 + 1 = 11
    // bytes of body.
    EXPECT_EQ(build('Y', 1), cat(hdr(8 + 11, 'Y'), {0x20, 2, 1, 2, 0x23, 4, 0x12, 0x34, 0x77, 0x77, 0}));
    EXPECT_EQ(c.state, kCircOpen);
    EXPECT_TRUE(c.flags & kCircAcceptSent);
    EXPECT_EQ(net_system.open_circuits, 1u);

    // No group at all: an empty 0x23 option.
    net_offered_groups = nullptr;
    EXPECT_EQ(build('\\', 1), cat(hdr(8 + 7, '\\'), {0x20, 2, 1, 2, 0x23, 0, 0}));
    EXPECT_EQ(net_system.open_circuits, 1u);  // already open: not counted twice

    // A pending reason turns the positive answer into a refusal, once.
    c.reason = 9;
    // Asking for the length leaves the pending reason in place; building the packet is what uses
    // it up. The 4 bytes are 0x25, 1, the reason and the end zero.
    EXPECT_EQ(net_pkt_len(&c, 'Y', 1), 4);
    EXPECT_EQ(build('Y', 1), cat(hdr(12, 'Y'), {0x25, 1, 9, 0}));
    EXPECT_EQ(c.reason, 0);
    EXPECT_EQ(build('Y', 0, 5), cat(hdr(12, 'Y'), {0x25, 1, 5, 0}));
    // With the reason used up the answer is positive again: 4 bytes for option 0x20, 2 for the
    // empty 0x23 and the end zero.
    EXPECT_EQ(build('Y', 1).size(), 8u + 7);
}

// Whether a letter yields a packet depends on the circuit's state and flags, and an empty result
// means there is nothing to send. A '[' also clears kCircAcceptSent.
TEST_F(CircuitFixture, LettersThatDoNotApplySendNothing) {
    c.state = kCircClosed;
    EXPECT_TRUE(build('X', 0).empty());
    c.state = kCircOpen;
    c.flags = kCircAccepted;
    EXPECT_TRUE(build('Z', 0).empty());
    c.state = kCircConnecting;
    EXPECT_EQ(build('Z', 0), hdr(8, 'Z'));
    c.flags = kCircAcceptSent;
    EXPECT_EQ(build('[', 0), hdr(8, '['));
    EXPECT_FALSE(c.flags & kCircAcceptSent);
    EXPECT_EQ(build('V', 0), hdr(8, 'V'));
}

TEST_F(CircuitFixture, HelloAndItsReplyOptions) {
    uint8_t p[32];
    // 8 header bytes, three options of 3 bytes each and the end zero make 18.
    ASSERT_EQ(zt_hello(p, 0x0102), 18u);
    EXPECT_EQ(bytes(p, p + 18),
              bytes({0, 18, 'T', 1, 1, 2, 0, 0, 17, 1, 1, 24, 1, 1, 23, 1, 1, 0}));

    bytes reply = cat(hdr(0, 'U'), {17, 1, 0, 20, 4, 127, 0, 0, 1, 99, 2, 7, 7, 22, 3, 'A', 'B', 'C',
                                    23, 1, 1, 0});
    // The length is known only once the options are joined on. It is below 256, so the header's
    // high byte stays 0.
    reply[1] = uint8_t(reply.size());
    // Option 99 is stepped over by its length, as the name and option 23 behind it still take
    // effect. Option 17 sets its flag even though its value is 0.
    zt_hello_reply(&c, reply.data(), reply.size());
    EXPECT_TRUE(c.flags & kCircOpt17);
    EXPECT_TRUE(c.flags & kCircNoUnmount);
    EXPECT_EQ(c.addr_len, 4);
    EXPECT_EQ(c.name_len, 3);
    // Five bits a letter, A as 1, starting at bits 11, 6 and 1: "ABC" gives 2048 + 128 + 6 = 2182.
    EXPECT_EQ(c.name_key, uint16_t((1 << 11) | (2 << 6) | (3 << 1)));

    // Option 23 zero clears the bit; an option running past the packet
    // ends the walk without reading beyond it.
    bytes bad = cat(hdr(0, 'U'), {23, 1, 0, 22, 200, 'X'});
    bad[1] = uint8_t(bad.size());
    zt_hello_reply(&c, bad.data(), bad.size());
    EXPECT_FALSE(c.flags & kCircNoUnmount);
    // The cut-off name option changed nothing: the length is still that of "ABC" from the first
    // reply.
    EXPECT_EQ(c.name_len, 3);
}

TEST_F(CircuitFixture, PacketWalkPadsOddLengthsAndStopsAtMalformedLengths) {
    // Static so that the lambda can reach it without a capture; only a captureless lambda converts
    // to the plain function pointer net_reply_dispatch takes.
    static std::vector<bytes> seen;
    seen.clear();
    net_reply_dispatch = [](net_circ*, const uint8_t* p, size_t n) {
        seen.emplace_back(p, p + n);
        return 0;
    };
    // An odd reply of 9 bytes, its pad byte, a passed-over request 'A'
    // (even letter), a 'z', then a length below 8.
    bytes buf = cat(cat(cat(hdr(9, 'C'), {0x55, 0xEE}), hdr(8, 'B')), hdr(8, 'z'));
    buf = cat(buf, {0, 4, 'E', 0, 0, 0, 0, 0});
    zt_walk(&c, buf.data(), buf.size());
    // Only 'C' and 'z' arrive. The pad 0xEE belongs to neither packet, and the length 4 ends the
    // walk, as a packet cannot be shorter than its header.
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0], cat(hdr(9, 'C'), {0x55}));
    EXPECT_EQ(seen[1], hdr(8, 'z'));

    // A length that runs past the bytes received is not dispatched.
    seen.clear();
    bytes cut = hdr(40, 'C');
    zt_walk(&c, cut.data(), cut.size());
    EXPECT_TRUE(seen.empty());
}

TEST_F(CircuitFixture, ReserveBeyondTheBufferIsMaxstring) {
    // The last argument picks how the failure is reported: with 2 the error code is returned, with
    // 0 the same error is thrown as an MError.
    EXPECT_EQ(zt_reserve(&c, 3001, 2), int(err::MXSTR_5_0));
    try {
        zt_reserve(&c, 3001, 0);
        FAIL();
    } catch (const MError& e) {
        EXPECT_EQ(e.cls, 5);
        EXPECT_EQ(e.code, 0);
    }
    // Output that still fits stays; output that does not is sent first.
    c.write_ptr = out + 100;
    // 100 bytes waiting and 2900 free make up the 3000. A request for 200 fits and moves nothing;
    // 2950 does not, so the 100 bytes are sent and the buffer starts afresh.
    c.free_bytes = 2900;
    EXPECT_EQ(zt_reserve(&c, 200, 0), 0);
    EXPECT_EQ(c.write_ptr, out + 100);
    EXPECT_TRUE(sent.empty());
    EXPECT_EQ(zt_reserve(&c, 2950, 0), 0);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].size(), 100u);
    EXPECT_EQ(c.write_ptr, out);
    EXPECT_EQ(c.free_bytes, 3000);
}

TEST_F(CircuitFixture, ControlPacketIsSentAndItsReplyReturned) {
    c.state = kCircConnecting;
    c.sizing[0] = 4;
    c.sizing[1] = 6;
    net_control.poll_interval = 10;
    // Queued beforehand, because net_ctl_packet sends and then reads its answer within the one
    // call.
    answers.push_back(cat(hdr(10, 'Y'), {0x20, 0}));
    const uint8_t* r = net_ctl_packet(&c, '[', 0);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r[2], 'Y');
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0], hdr(8, '['));
    // First credit: units (3000 + 64) / 64 = 47; 6 * 2 / 3 = 4 per unit, less the packet's one.
    EXPECT_EQ(c.credit, 4 * 47 - 1);
    // Half the units, rounded down: 47 / 2 = 23, so the limit is 92 against a credit of 187.
    EXPECT_EQ(c.credit_limit, 4 * (47 / 2));
    EXPECT_EQ(c.poll_counter, 10);
    // No answer: the circuit is torn down and nothing is returned.
    c.input = nullptr;
    c.output = nullptr;
}

TEST(OmillaPackets, HeaderSequenceAndCodes) {
    net_circ c{};
    c.sequence = 65535;
    // After 65535 the sequence goes on at 1, passing over 0.
    EXPECT_EQ(om_next_sequence(&c), 1);
    EXPECT_EQ(om_next_sequence(&c), 2);
    // This test has no fixture to restore net_control, so it saves the two words itself.
    uint16_t saved[2] = {net_control.omilla_hdr[0], net_control.omilla_hdr[1]};
    net_control.omilla_hdr[0] = 0x1122;
    net_control.omilla_hdr[1] = 0x3344;
    uint8_t p[16];
    om_header(p, 0x20, 21, 0x0506, 0x0708);
    EXPECT_EQ(bytes(p, p + 16),
              bytes({0x20, 0, 0, 0, 11, 1, 0, 21, 0x22, 0x11, 0x44, 0x33, 0x06, 0x05, 0x08, 0x07}));
    net_control.omilla_hdr[0] = saved[0];
    net_control.omilla_hdr[1] = saved[1];
    const int codes[19] = {10, 13, 0, 25, 23, 23, 24, 24, 23, 0, 21, 0, 20, 0, 0, 0, 0, 0, 26};
    for (int op = 0; op < 19; ++op) EXPECT_EQ(om_code(op), codes[op]) << op;
}

TEST(OmillaPackets, ReferenceAndConnectBody) {
    const char* subs[] = {"1", "a\"b"};
    const size_t lens[] = {1, 3};
    om_ref r{"MGR,SYS", 7, "ABC", 3, subs, lens, 2};
    uint8_t out[64];
    // The first length is a 16-bit word, low byte first; the name and each subscript have a
    // one-byte count. The name gains a '^', so "ABC" counts 4, and the quote in a"b is sent as it
    // is, not doubled.
    size_t n = om_reference(r, out, sizeof out);
    EXPECT_EQ(bytes(out, out + n), bytes({7, 0, 'M', 'G', 'R', ',', 'S', 'Y', 'S', 4, '^', 'A', 'B',
                                          'C', 1, '1', 3, 'a', '"', 'b'}));
    // The reference needs 20 bytes; with room for 10 the result is 0 rather than a cut-off
    // reference.
    EXPECT_EQ(om_reference(r, out, 10), 0u);

    const uint8_t sys[] = {4, 'N', 'O', 'D', 'E'};
    // The system name comes in with its count in front and goes out with "_AGENT" added, so the
    // count 4 becomes 10. An empty string is sent as a lone zero count.
    n = om_connect_body(0x0BB8, sys, "x", 1, "", 0, out, sizeof out);
    bytes want = {1, 0, 0, 0, 255, 0, 1, 0, 255, 0, 1, 0, 255, 0, 1, 0, 0xB8, 0x0B, 1, 0, 1, 0, 1, 1,
                  3, 'Z', 'V', 'K', 10, 'N', 'O', 'D', 'E', '_', 'A', 'G', 'E', 'N', 'T',
                  1, 'x', 0, 0};
    EXPECT_EQ(bytes(out, out + n), want);
}

// The leading length word counts the 12 header bytes and the body but not its own four, so
// header12 must hold exactly 12 bytes.
bytes om_pkt(const bytes& header12, const bytes& body) {
    bytes p(4 + header12.size() + body.size());
    store_u32le(p.data(), uint32_t(12 + body.size()));
    std::copy(header12.begin(), header12.end(), p.begin() + 4);
    std::copy(body.begin(), body.end(), p.begin() + 4 + std::ptrdiff_t(header12.size()));
    return p;
}
// A header without an error. The error tests set byte 2 to 1 and put the error number, class and
// code in bytes 3 to 5.
const bytes kOk = {11, 1, 0, 0, 0, 0, 0, 0, 1, 0, 2, 0};

TEST(OmillaPackets, RepliesDecodePerOperation) {
    // The body's layout depends on the code. For 20 a first byte of 1 means defined, followed by a
    // 16-bit count, low byte first. For 23 the answer "-1" becomes the empty string. For 24 the
    // reference is put together as text, with string quotes doubled: a"b becomes "a""b".
    struct Case {
        int code;
        bytes body;
        std::string text;
        bool undefined;
    } cases[] = {
        {20, {1, 3, 0, 'a', 'b', 'c'}, "abc", false},
        {20, {0}, "", true},
        {21, {10}, "10", false},
        {21, {11}, "11", false},
        {23, {2, '-', '1'}, "", false},
        {23, {2, 'x', 'y'}, "xy", false},
        {22, {1, 'q'}, "q", false},
        {24, {0, 0, 2, '^', 'G', 1, '1', 3, 'a', '"', 'b'}, "^G(\"1\",\"a\"\"b\")", false},
        {26, {3, 0, 'E', 'N', 'V', 2, '^', 'H'}, "^ENVH", false},
        {30, {1}, "\x01", false},
        {31, {}, "", false},
    };
    for (const Case& k : cases) {
        bytes p = om_pkt(kOk, k.body);
        char out[64];
        om_reply r = om_decode(k.code, p.data(), p.size(), out, sizeof out);
        EXPECT_EQ(r.error, 0) << k.code;
        EXPECT_EQ(r.undefined, k.undefined) << k.code;
        // The text is taken by r.length, not up to a zero byte.
        EXPECT_EQ(std::string(out, r.length), k.text) << k.code;
    }
}

TEST(OmillaPackets, ErrorRepliesAndBoundedCounts) {
    // A nonzero number names the error by itself, as 5 does for MXSTR_5_0. With number 0 the class
    // and code decide: 7 and 34 give DKFUL_7_34.
    struct Case {
        uint8_t number, cls, code;
        int error;
    } cases[] = {
        {5, 0, 0, int(err::MXSTR_5_0)},   {13, 0, 0, int(err::INHIB_6_10)},
        {7, 0, 0, int(err::SYNTX_2_5)},   {1, 0, 0, int(err::PROT_4_14)},
        {0, 7, 34, int(err::DKFUL_7_34)}, {3, 0, 0, int(err::SBSCR_5_13)},
    };
    for (const Case& k : cases) {
        bytes p = om_pkt({11, 1, 1, k.number, k.cls, k.code, 0, 0, 1, 0, 2, 0}, {});
        char out[8];
        EXPECT_EQ(om_decode(20, p.data(), p.size(), out, sizeof out).error, k.error) << int(k.number);
    }
    // (4,1) is the undefined answer, not an error.
    bytes u = om_pkt({11, 1, 1, 0, 4, 1, 0, 0, 1, 0, 2, 0}, {});
    char out[8];
    om_reply r = om_decode(20, u.data(), u.size(), out, sizeof out);
    EXPECT_EQ(r.error, 0);
    EXPECT_TRUE(r.undefined);

    // A value count past the bytes received, or past the room: refused,
    // never copied beyond either.
    bytes longer = om_pkt(kOk, {1, 0xFF, 0x7F, 'a'});
    // The count 0x7FFF claims 32767 bytes where one arrived.
    EXPECT_EQ(om_decode(20, longer.data(), longer.size(), out, sizeof out).error, int(err::DSTDB_6_8));
    bytes big = om_pkt(kOk, {1, 10, 0, '0', '1', '2', '3', '4', '5', '6', '7', '8', '9'});
    // All ten bytes arrived, but out has room for 8, so this is a different error from the short
    // packet's.
    EXPECT_EQ(om_decode(20, big.data(), big.size(), out, sizeof out).error, int(err::MXSTR_5_0));
    // A length word larger than the packet is cut to what arrived.
    bytes lie = om_pkt(kOk, {1, 'z'});
    store_u32le(lie.data(), 100000);
    r = om_decode(22, lie.data(), lie.size(), out, sizeof out);
    EXPECT_EQ(std::string(out, r.length), "z");
}

}  // namespace
