// The network packet fuzz (netfuzz.h): the generator, the guarded copies
// and the checks of each decoder.
#include "tests/fuzz/netfuzz.h"

#include <dlfcn.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "base/mval.h"
#include "base/stringstack.h"
#include "database/block.h"
#include "database/database.h"
#include "database/net/net.h"
#include "database/network.h"

namespace zvk::fuzz {

namespace {

// ---- guarded copies --------------------------------------------------------------

// Room that ends where an unmapped page begins: bytes placed at its end
// fault on a read or write one byte past them.  Mapped once per purpose
// and reused (a mapping per case would cost more than the decoding).
class Arena {
  public:
    // A multiple of the usual page sizes, so that end_ falls on a page boundary, as mprotect
    // requires. The largest case, 16384 bytes after the cut in make(), fits easily.
    static constexpr size_t kRoom = 64 * 1024;
    Arena() {
        const size_t page = size_t(sysconf(_SC_PAGESIZE));
        // One mapping holds the room and the page after it. When it fails, end_ stays null,
        // place() returns null for every size, and the checks return without a finding.
        void* m = mmap(nullptr, kRoom + page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (m == MAP_FAILED) return;
        end_ = static_cast<uint8_t*>(m) + kRoom;
        mprotect(end_, page, PROT_NONE);
    }
    // n bytes ending at the guard page (null when there is no room).
    uint8_t* place(size_t n) { return end_ && n <= kRoom ? end_ - n : nullptr; }

  private:
    uint8_t* end_ = nullptr;
};

// Two guarded areas of the same use overlap, since both end at the same guard page. A check that
// needs two at once must take two uses, as check_om_decode does with kPacket and kReplyArea.
// kArenas is only the count.
enum ArenaUse { kPacket, kReplyArea, kPiece, kReceive, kArenas };
Arena& arena(ArenaUse use) {
    // Built on the first call and kept until the process ends, so the mappings are made once for
    // all cases.
    static Arena arenas[kArenas];
    return arenas[use];
}

// A guarded copy of a packet (or an empty guarded area of n bytes).
class Guarded {
  public:
    // Owns nothing: the bytes last until the next Guarded of the same use writes over them. This
    // form leaves whatever an earlier case wrote. With n of 0 the pointer is the guard page
    // itself, so ok() is true and touching even one byte faults.
    Guarded(ArenaUse use, size_t n) : n_(n), data_(arena(use).place(n)) {}
    Guarded(ArenaUse use, const uint8_t* p, size_t n) : Guarded(use, n) {
        // The test of n matters because an empty vector may give a null data(), which memcpy must
        // not be handed.
        if (data_ && n) std::memcpy(data_, p, n);
    }
    Guarded(ArenaUse use, const Bytes& b) : Guarded(use, b.data(), b.size()) {}
    uint8_t* data() { return data_; }
    size_t size() const { return n_; }
    bool ok() const { return data_ != nullptr; }

  private:
    size_t n_;
    uint8_t* data_;
};

// High byte first: 0x0102 becomes 01 02. The put16le below gives 02 01, the order the omilla and
// params layouts use.
void put16be(Bytes& b, uint16_t v) {
    b.push_back(uint8_t(v >> 8));
    b.push_back(uint8_t(v));
}
void put16le(Bytes& b, uint16_t v) {
    b.push_back(uint8_t(v));
    b.push_back(uint8_t(v >> 8));
}
// Reads two bytes without a check, so the caller must first know that both are there.
uint16_t get16be(const uint8_t* p) { return uint16_t((p[0] << 8) | p[1]); }

std::string hex(const uint8_t* p, size_t n) {
    std::string s;
    char buf[4];
    for (size_t i = 0; i < n; ++i) {
        std::snprintf(buf, sizeof buf, "%02x", p[i]);
        s += buf;
    }
    return s;
}

const char* kind_name(PacketKind k) {
    switch (k) {
    case PacketKind::control: return "control";
    case PacketKind::request: return "request";
    case PacketKind::reply: return "reply";
    case PacketKind::routine: return "routine";
    case PacketKind::omilla: return "omilla";
    case PacketKind::params: return "params";
    case PacketKind::stream: return "stream";
    }
    // Reached only by a value outside the enumeration, as every kind returns above.
    return "?";
}

// Operation codes whose replies om_decode reads, and some it does not.
constexpr int kOmCodes[] = {1, 2, 3, 10, 13, 20, 21, 22, 23, 24, 25, 26, 30, 31, 32, 33, 0, 99};

}  // namespace

// ---- the generator ----------------------------------------------------------------

Bytes PacketGen::control() {
    // The letters mix those packets_of keeps for the walk (odd codes such as 'U', 0x55, besides
    // 'z' and '\\') with those it leaves out, such as 'T', 0x54.
    static const uint8_t kLetters[] = {'U', 'Y', '\\', '?', 'W', 'z', '[', 'T', 'X', '>', 'V', '!', 'Z', 0, 0xFF};
    Bytes b;
    // Holds the place of the length word, which is filled in at the end once the size is known.
    put16be(b, 0);
    b.push_back(r_.chance(80) ? r_.pick(kLetters) : uint8_t(r_.below(256)));
    b.push_back(uint8_t(r_.below(2)));
    put16be(b, uint16_t(r_.below(65536)));
    b.push_back(uint8_t(r_.below(256)));
    b.push_back(0);
    static const uint8_t kTags[] = {17, 20, 22, 23, 24, 25, 0x20, 0x21, 0x23, 0x25, 0x27, 0x28};
    const int options = r_.below(8);
    for (int i = 0; i < options; ++i) {
        b.push_back(r_.chance(90) ? r_.pick(kTags) : uint8_t(r_.range(1, 255)));
        const int len = r_.chance(80) ? r_.below(40) : r_.below(256);
        b.push_back(uint8_t(len));
        // In 15% of the options the bytes that follow may be fewer than the length byte says, so a
        // reader that trusts it runs into the next option or past the end of the packet.
        const int have = r_.chance(85) ? len : r_.below(len + 1);
        for (int k = 0; k < have; ++k) b.push_back(uint8_t(r_.below(256)));
    }
    // The zero tag ends the options. Left out at times, so that a decoder must also stop at the
    // end of the packet.
    if (r_.chance(85)) b.push_back(0);
    // The length word counts the whole packet, itself included: 300 bytes give 01 2C.
    b[0] = uint8_t(b.size() >> 8);
    b[1] = uint8_t(b.size());
    return b;
}

Bytes PacketGen::request() {
    static const uint8_t kCodes[] = {NRQ_FETCH, NRQ_SET,   NRQ_KILL,     NRQ_ORDER, NRQ_QUERY,
                                     NRQ_DATA,  NRQ_QUERYREV, NRQ_ORDERREV, NRQ_LOCK, NRQ_RTNLOAD};
    net_greq q;
    q.code = r_.pick(kCodes);
    q.flags = uint8_t(r_.chance(70) ? NPF_REPLY : r_.below(256));
    q.job = uint16_t(r_.below(65536));
    q.seq = uint8_t(r_.below(256));
    q.sysnum = uint16_t(r_.below(65536));
    q.ucinum = uint16_t(r_.below(4));
    q.grtype = uint8_t(r_.below(4));
    q.attr = uint8_t(r_.chance(50) ? 0 : r_.chance(50) ? DA_STRCOLL : r_.below(256));
    // A key: a name and its 0, then subscript bytes (random, or the type
    // bytes and ends that subscripts use).
    Bytes key;
    static const char* kNames[] = {"A", "ABC", "%Z", "X1", "LONGNAMEOFAGLOBAL"};
    const std::string name = r_.pick(kNames);
    key.insert(key.end(), name.begin(), name.end());
    key.push_back(0);
    const int subs = r_.below(6);
    for (int s = 0; s < subs; ++s) {
        static const uint8_t kMarks[] = {0x00, 0x01, 0x10, 0x20, 0x40, 0x60, 0x80, 0xFF, 0xFE};
        const int len = r_.below(r_.chance(90) ? 12 : 200);
        for (int k = 0; k < len; ++k)
            key.push_back(r_.chance(30) ? r_.pick(kMarks) : uint8_t(r_.range(32, 126)));
        if (r_.chance(70)) key.push_back(0);
    }
    // The key length travels in one byte, so the key is cut to 255 here. This must come before
    // q.key is set, because a later change to the vector could leave that pointer dangling.
    if (key.size() > 255) key.resize(255);
    q.len = uint8_t(key.size());
    // The true name length counts the closing 0, so "ABC" gives 4. The other values run from 0 to
    // q.len + 1, one past the key.
    q.namelen = uint8_t(r_.chance(80) ? name.size() + 1 : r_.below(q.len + 2));
    q.nkdlen = uint8_t(r_.chance(80) ? q.len : r_.below(256));
    q.key = key.data();
    Bytes env(16);
    for (auto& e : env) e = uint8_t(r_.below(256));
    // Only a SET or KILL that asks for no reply carries the 16 environment bytes. check_request
    // tests the same 16 when a decoded packet has them.
    if ((q.code == NRQ_SET || q.code == NRQ_KILL) && !(q.flags & NPF_REPLY)) q.env = env.data();
    Bytes value(size_t(r_.chance(90) ? r_.below(64) : r_.below(600)));
    for (auto& v : value) v = uint8_t(r_.below(256));
    q.value = value.data();
    q.vlen = value.size();
    Bytes out(kNetBufSize);
    const size_t n = net_greq_encode(q, out.data(), out.size());
    // When the encoder returns 0, the first 18 bytes of the buffer go out instead, so the case
    // still has a packet to feed.
    out.resize(n ? n : 18);
    return out;
}

Bytes PacketGen::reply() {
    Bytes data(size_t(r_.chance(80) ? r_.below(40) : r_.below(1200)));
    for (auto& d : data) d = uint8_t(r_.below(256));
    if (r_.chance(30)) {
        // Routine lines: each a 16-bit length and its bytes.
        data.clear();
        const int lines = r_.below(6);
        for (int i = 0; i < lines; ++i) {
            const int len = r_.chance(90) ? r_.below(30) : r_.below(1200);
            // In 15% of the lines the length word is random, so it can point far beyond the bytes
            // written after it.
            put16be(data, uint16_t(r_.chance(85) ? len : r_.below(65536)));
            for (int k = 0; k < len; ++k) data.push_back(uint8_t(r_.range(32, 126)));
        }
    }
    Bytes out(kNetBufSize + 16);
    const bool error = r_.chance(25);
    // The code passed is even, from 2 to 60. An error reply passes -1 in place of the data length,
    // the negative count that check_request takes as a reply without data.
    const size_t n = net_reply_encode(out.data(), out.size(), uint8_t(2 * r_.range(1, 30)),
                                      uint16_t(r_.below(65536)), uint8_t(r_.below(256)), data.data(),
                                      error ? -1 : int(data.size()), uint8_t(r_.below(8)), uint8_t(r_.below(40)));
    out.resize(n ? n : 10);
    if (error && r_.chance(50)) out.push_back(uint8_t(r_.below(16)));  // the error number
    return out;
}

Bytes PacketGen::routine() {
    // Besides good names there is an empty one, one that starts with a digit and one of 36
    // characters, over the 31 that check_request accepts from net_rtn_request.
    static const char* kNames[] = {"ROU", "%ZVK", "A1", "", "1BAD", "TOOLONGTOBEAROUTINENAMEATALLREALLYSO"};
    const std::string name = r_.pick(kNames);
    Bytes b;
    put16be(b, 0);
    b.push_back(NRQ_RTNLOAD);
    b.push_back(NPF_REPLY);
    put16be(b, uint16_t(r_.below(65536)));
    b.push_back(uint8_t(r_.below(256)));
    b.push_back(0);
    put16be(b, uint16_t(r_.below(65536)));
    put16be(b, uint16_t(r_.below(4)));
    // Only this count tells a decoder where the name ends and the last word begins, so a wrong one
    // shifts everything after it.
    b.push_back(uint8_t(r_.chance(85) ? name.size() : r_.below(256)));
    b.insert(b.end(), name.begin(), name.end());
    put16be(b, uint16_t(r_.below(3)));
    b[0] = uint8_t(b.size() >> 8);
    b[1] = uint8_t(b.size());
    return b;
}

Bytes PacketGen::omilla(int code) {
    // The header starts as zeros and the fixed bytes are set by index. The body is appended after
    // it, and the first four bytes get the length last.
    Bytes b(kOmHeader);
    b[4] = 11;
    b[5] = 1;
    b[7] = uint8_t(code);
    if (r_.chance(15)) {
        b[6] = uint8_t(r_.range(1, 255));  // an error reply
        b[8] = uint8_t(r_.below(8));
        b[9] = uint8_t(r_.below(40));
    }
    b[12] = uint8_t(r_.below(256));
    b[14] = uint8_t(r_.below(256));
    // Appends a one-byte count and its text. max is at most 256, so the true length, below max,
    // fits in the byte; 15% of the counts are random instead.
    auto counted = [&](int max) {
        const int len = r_.below(max);
        b.push_back(uint8_t(r_.chance(85) ? len : r_.below(256)));
        for (int k = 0; k < len; ++k) b.push_back(uint8_t(r_.range(32, 126)));
    };
    // The body takes a different shape for each reply code. When damage leaves the packet alone,
    // om_decode is given the same code, so the decoder gets past the header and into the body.
    switch (code) {
    case 20: {
        b.push_back(uint8_t(r_.below(2)));
        const int len = r_.chance(90) ? r_.below(80) : r_.below(4000);
        put16le(b, uint16_t(r_.chance(85) ? len : r_.below(65536)));
        for (int k = 0; k < len; ++k) b.push_back(uint8_t(r_.below(256)));
        break;
    }
    case 21:
    case 30: b.push_back(uint8_t(r_.below(256))); break;
    case 22:
    case 23:
    case 25: counted(r_.chance(90) ? 40 : 256); break;
    case 24:
    // A block with a 16-bit count, then a counted text of up to 11 characters, then up to five
    // more counted texts. A wrong first count makes the decoder read all the later counts from the
    // wrong place.
    case 26: {
        const int env = r_.below(12);
        put16le(b, uint16_t(r_.chance(85) ? env : r_.below(65536)));
        for (int k = 0; k < env; ++k) b.push_back(uint8_t(r_.range(32, 126)));
        counted(12);
        const int subs = r_.below(6);
        for (int s = 0; s < subs; ++s) counted(r_.chance(90) ? 20 : 256);
        break;
    }
    default: {
        const int len = r_.below(20);
        for (int k = 0; k < len; ++k) b.push_back(uint8_t(r_.below(256)));
        break;
    }
    }
    // The length leaves out its own four bytes and goes low byte first, unlike the 16-bit words of
    // the other packets. check_transport adds the 4 back.
    const uint32_t total = uint32_t(b.size() - 4);
    b[0] = uint8_t(total);
    b[1] = uint8_t(total >> 8);
    b[2] = uint8_t(total >> 16);
    b[3] = uint8_t(total >> 24);
    return b;
}

// Has no length word of its own: the decoder knows the end only from the size it is given, and
// from the counts and closing zero inside.
Bytes PacketGen::params() {
    Bytes b;
    b.push_back(uint8_t(r_.below(2)));
    auto counted = [&](int max) {
        const int len = r_.below(max);
        b.push_back(uint8_t(r_.chance(85) ? len : r_.below(256)));
        for (int k = 0; k < len; ++k) b.push_back(uint8_t(r_.range(32, 126)));
    };
    counted(r_.chance(80) ? 12 : 256);
    for (int k = 0; k < 4; ++k) b.push_back(uint8_t(r_.below(256)));
    put16le(b, uint16_t(r_.below(65536)));
    counted(r_.chance(80) ? 40 : 256);
    counted(20);
    const int keys = r_.below(r_.chance(80) ? 6 : 40);
    for (int k = 0; k < keys; ++k) put16le(b, uint16_t(r_.range(1, 65535)));
    if (r_.chance(85)) b.push_back(0);
    return b;
}

Bytes PacketGen::one(PacketKind k, int code) {
    switch (k) {
    case PacketKind::control: return control();
    case PacketKind::request: return request();
    case PacketKind::reply: return reply();
    case PacketKind::routine: return routine();
    case PacketKind::omilla: return omilla(code);
    case PacketKind::params: return params();
    // make() builds streams itself and never passes this kind, so the control packet below only
    // serves as a fallback.
    case PacketKind::stream: break;
    }
    return control();
}

// Damage: the length word made small, large or off by one, bytes flipped
// or set to edge values, the packet cut short or run on with garbage, a
// piece repeated.
void PacketGen::damage(Bytes& b, bool omilla_length) {
    // 40% of the calls change nothing, so well-formed packets reach the decoders too and exercise
    // the paths behind their first length tests.
    const int n = r_.chance(40) ? 0 : r_.range(1, 4);
    for (int i = 0; i < n; ++i) {
        switch (r_.below(7)) {
        case 0: {
            static const uint32_t kLens[] = {0, 1, 2, 7, 8, 9, 11, 12, 15, 16, 2999, 3000, 3001, 0x7FFF, 0xFFFF};
            // Half of the values are fixed edges, the rest lie within 3 of the true size. For a
            // tiny packet the sum may go below zero and wrap to a huge length, which is still a
            // useful case.
            uint32_t v = r_.chance(50) ? r_.pick(kLens) : uint32_t(int(b.size()) + r_.range(-3, 3));
            if (omilla_length && b.size() >= 4) {
                // Lengths at the very top of 32 bits: adding the four bytes of the length word to
                // 0xFFFFFFFC gives 0 in 32-bit arithmetic.
                if (r_.chance(20)) v = 0xFFFFFFF0u + uint32_t(r_.below(16));
                for (int k = 0; k < 4; ++k) b[size_t(k)] = uint8_t(v >> (8 * k));
            } else if (b.size() >= 2) {
                b[0] = uint8_t(v >> 8);
                b[1] = uint8_t(v);
            }
            break;
        }
        case 1:
            if (!b.empty()) b[size_t(r_.below(int(b.size())))] ^= uint8_t(1 << r_.below(8));
            break;
        case 2:
            if (!b.empty()) {
                static const uint8_t kEdges[] = {0x00, 0x01, 0x7F, 0x80, 0xFE, 0xFF};
                b[size_t(r_.below(int(b.size())))] = r_.pick(kEdges);
            }
            break;
        case 3:
            // The new size is below the old one and may be 0, so later steps and the checks must
            // cope with an empty packet.
            if (!b.empty()) b.resize(size_t(r_.below(int(b.size()))));
            break;
        case 4: {
            const int k = r_.range(1, r_.chance(90) ? 16 : 3000);
            for (int j = 0; j < k; ++j) b.push_back(uint8_t(r_.below(256)));
            break;
        }
        case 5:
            if (b.size() >= 2) {
                const size_t at = size_t(r_.below(int(b.size())));
                const size_t len = size_t(r_.range(1, int(b.size() - at)));
                // The piece is copied out first, because inserting a vector's own range into
                // itself is not allowed and the insert may move the storage.
                Bytes piece(b.begin() + long(at), b.begin() + long(at + len));
                b.insert(b.begin() + long(r_.below(int(b.size()))), piece.begin(), piece.end());
            }
            break;
        default:
            if (!b.empty()) b.erase(b.begin() + long(r_.below(int(b.size()))));
            break;
        }
    }
}

PacketCase PacketGen::make() {
    PacketCase c;
    // Stream stands twice in the list to give it more weight, as it is the kind made to hold
    // several packets.
    static const PacketKind kKinds[] = {PacketKind::control, PacketKind::request, PacketKind::reply,
                                        PacketKind::routine, PacketKind::omilla,  PacketKind::params,
                                        PacketKind::stream,  PacketKind::stream};
    c.kind = r_.pick(kKinds);
    c.code = r_.pick(kOmCodes);
    if (c.kind == PacketKind::stream) {
        // Packets back to back, each padded to an even length as a sender
        // pads them; then damage to the whole.
        static const PacketKind kParts[] = {PacketKind::control, PacketKind::request, PacketKind::reply,
                                            PacketKind::routine};
        const int parts = r_.range(1, 6);
        for (int i = 0; i < parts; ++i) {
            Bytes p = one(r_.pick(kParts), c.code);
            if (r_.chance(25)) damage(p, false);
            // Padded after the damage, so that the next packet starts at an even offset even when
            // this one was cut or lengthened.
            if (p.size() & 1) p.push_back(0);
            c.bytes.insert(c.bytes.end(), p.begin(), p.end());
        }
        if (r_.chance(30)) damage(c.bytes, false);
    } else {
        c.bytes = one(c.kind, c.code);
        damage(c.bytes, c.kind == PacketKind::omilla);
    }
    // Keeps every case within the room of an arena and small enough for check_transport to send
    // whole before it reads anything.
    if (c.bytes.size() > 16384) c.bytes.resize(16384);
    // Cuts the bytes into pieces for check_assembly. The sizes are at least 1 and add up exactly
    // to the total, which check_assembly relies on when it steps through the bytes. Pieces of 1 to
    // 3 bytes split even the length words. With 2 bytes left and a piece of 3 drawn, k becomes 2.
    for (size_t left = c.bytes.size(); left > 0;) {
        size_t k = r_.chance(30) ? 1 + size_t(r_.below(3)) : 1 + size_t(r_.below(int(std::min<size_t>(left, 4000))));
        if (k > left) k = left;
        c.chunks.push_back(k);
        left -= k;
    }
    // The room for the decoded value, with 0 and sizes around powers of two among the fixed ones,
    // where a bound that is off by one shows.
    static const size_t kRooms[] = {0, 1, 2, 3, 8, 16, 31, 64, 255, 256, 1024, 3000};
    c.room = r_.chance(60) ? r_.pick(kRooms) : size_t(r_.below(5000));
    return c;
}

// ---- the checks --------------------------------------------------------------------

namespace {

using Fail = std::string;

// The dispatcher that zt_walk calls: every packet it hands over must lie
// inside the bytes walked.
struct Walked {
    // The dispatcher hook has no parameter for data of the caller's, so the walk's bounds and
    // findings are kept in this one global. check_walk resets it for each case.
    const uint8_t* base = nullptr;
    size_t n = 0;
    std::vector<std::pair<size_t, size_t>> seen;
    Fail fail;
} walked;

// The length is tested against n before the subtraction, so that cannot wrap. With n 20 and length
// 12, offsets 0 to 8 pass and 9 fails.
int walk_dispatch(net_circ*, const uint8_t* pkt, size_t length) {
    if (pkt < walked.base || length < kPktHeader || length > walked.n ||
        size_t(pkt - walked.base) > walked.n - length) {
        // Keeps the first finding only; later packets of the same walk cannot replace it.
        if (walked.fail.empty()) walked.fail = "zt_walk dispatched a packet outside the bytes received";
    } else {
        walked.seen.emplace_back(size_t(pkt - walked.base), length);
    }
    return 1;
}

// The packets of a buffer as its layout says (the walk's reference).
std::vector<std::pair<size_t, size_t>> packets_of(const Bytes& b, bool replies_only) {
    std::vector<std::pair<size_t, size_t>> v;
    size_t at = 0;
    while (at + kPktHeader <= b.size()) {
        const size_t len = get16be(b.data() + at);
        // A length under the header or over what is left ends the list, as no later packet can be
        // located. The loop condition keeps at within the buffer, so the subtraction cannot wrap.
        if (len < kPktHeader || len > b.size() - at) break;
        const uint8_t letter = b[at + 2];
        // With replies_only, packets with an even letter are stepped over but not listed, except
        // 'z' and '\\'.
        if (!replies_only || (letter & 1) || letter == 'z' || letter == '\\') v.emplace_back(at, len);
        at += net_pkt_step(len);
    }
    return v;
}

Fail check_walk(const PacketCase& c) {
    Guarded g(kPacket, c.bytes);
    if (!g.ok()) return "";
    net_circ circ{};
    walked = Walked{};
    walked.base = g.data();
    walked.n = g.size();
    // The hook is global and shared with the real code, so it is put back right after the walk.
    auto* saved = net_reply_dispatch;
    net_reply_dispatch = walk_dispatch;
    zt_walk(&circ, g.data(), g.size());
    net_reply_dispatch = saved;
    if (!walked.fail.empty()) return walked.fail;
    // Offsets and lengths must agree in number and order, so a packet skipped, repeated or handed
    // over out of turn is caught as well.
    if (walked.seen != packets_of(c.bytes, true)) return "zt_walk dispatched other packets than the buffer holds";
    return "";
}

Fail check_hello_reply(const PacketCase& c) {
    Guarded g(kPacket, c.bytes);
    if (!g.ok()) return "";
    net_circ circ{};
    zt_hello_reply(&circ, g.data(), g.size());
    // The packet need not be a control packet: feed_packet gives every kind to every decoder.
    // Reads past the end fault at the guard page, so only the lengths left in the circuit need
    // testing here.
    if (circ.addr_len > sizeof circ.addr) return "zt_hello_reply: address length over its field";
    if (circ.name_len > sizeof circ.name) return "zt_hello_reply: name length over its field";
    return "";
}

Fail check_om_decode(const PacketCase& c) {
    Guarded g(kPacket, c.bytes);
    // Ends at its own guard page, so a write one byte over c.room faults at once, while the length
    // test below catches a value reported as too long.
    Guarded out(kReplyArea, c.room);
    if (!g.ok() || !out.ok()) return "";
    om_reply r = om_decode(c.code, g.data(), g.size(), reinterpret_cast<char*>(out.data()), c.room);
    if (r.length > c.room) return "om_decode: value longer than the reply area";
    if (r.error == 0 && c.bytes.size() < kOmHeader) return "om_decode: a packet shorter than its header decoded";
    return "";
}

Fail check_om_params(const PacketCase& c) {
    Guarded g(kPacket, c.bytes);
    if (!g.ok()) return "";
    net_circ circ{};
    om_connect_params(g.data(), g.size(), &circ);
    if (circ.name_len > sizeof circ.name) return "om_connect_params: name length over its field";
    // The first byte of srv_params is the count of the text after it, hence one less than the
    // field.
    if (circ.srv_params[0] > sizeof circ.srv_params - 1) return "om_connect_params: text over its field";
    return "";
}

// The subscripts of a decoded key, on a string stack of our own.
Fail check_key_subs(const net_greq& q) {
    // Static to keep 64 KB off the call stack. The global string stack pointers are aimed at it
    // for the call, so the decoder's strings land where their bounds can be checked.
    static char area[1 << 16];
    char* saved = stap;
    char* saved_limit = stap_limit;
    stap = area;
    stap_limit = area + sizeof area;
    mval subs[32];
    Fail f;
    try {
        // Asks for at most 31 while the array holds 32. A negative result counts as a refusal,
        // since the loop below then does nothing.
        const int n = net_key_subs(q.key, q.len, q.namelen, q.attr, subs, 31);
        if (n > 31) f = "net_key_subs: more subscripts than asked for";
        // The test of f also keeps the loop from starting when n is over 31, so it never reads
        // past the array.
        for (int i = 0; i < n && f.empty(); ++i)
            if (subs[i].len > kMaxKey || subs[i].str < area || subs[i].str + subs[i].len > stap)
                f = "net_key_subs: a subscript outside the string stack";
    } catch (...) {
        // Caught here so that a raise becomes a finding and the stack pointers below are still
        // restored.
        f = "net_key_subs raised instead of refusing the key";
    }
    stap = saved;
    stap_limit = saved_limit;
    return f;
}

Fail check_request(const PacketCase& c) {
    Guarded g(kPacket, c.bytes);
    if (!g.ok()) return "";
    const uint8_t* p = g.data();
    const size_t n = g.size();
    const uint8_t* end = p + n;
    net_greq q;
    // A refused packet is no fault. Only when the decoder accepts it must every pointer it
    // returns, with its length, stay inside the packet.
    if (net_greq_decode(p, n, &q)) {
        if (!q.key || q.key < p || q.key + q.len > end) return "net_greq_decode: key outside the packet";
        if (q.env && (q.env < p || q.env + 16 > end)) return "net_greq_decode: environment outside the packet";
        if (q.value && (q.value < p || q.value + q.vlen > end)) return "net_greq_decode: value outside the packet";
        if (q.vlen > kNetMaxSetValue) return "net_greq_decode: value over the longest a SET carries";
        Fail f = check_key_subs(q);
        if (!f.empty()) return f;
    }
    net_reply r;
    // A negative r.n marks an error reply, which has no data to test.
    if (net_reply_decode(p, n, &r) && r.n >= 0 && (r.data < p || r.data + r.n > end))
        return "net_reply_decode: result outside the packet";
    uint16_t sys = 0, uci = 0;
    std::string name;
    int from = 0;
    if (net_rtn_request(p, n, &sys, &uci, &name, &from) && (name.empty() || name.size() > 31))
        return "net_rtn_request: a routine name of impossible length";
    // A negative result refuses the bytes, 0 means that more are needed, and a positive one is the
    // length of a whole packet at the start.
    const long t = net_packet_take(p, n, kNetBufSize);
    if (t > long(n) || t > long(kNetBufSize) || (t > 0 && t < long(kPktHeader)))
        return "net_packet_take: a packet length outside the bytes";
    return "";
}

// The serving and requesting sides assemble packets from what arrives in
// pieces: the packets taken must be those the bytes hold, whatever the
// pieces.
Fail check_assembly(const PacketCase& c) {
    std::vector<Bytes> expect;
    bool expect_bad = false;
    // Works out the expected packets from the whole buffer. Two bytes are enough to judge a
    // length, so a bad one must be refused even when nothing follows it.
    for (size_t at = 0; at + 2 <= c.bytes.size();) {
        const size_t len = get16be(c.bytes.data() + at);
        if (len < kNetHeader || len > kNetBufSize) {
            expect_bad = true;
            break;
        }
        // A last packet that is cut short is neither expected nor bad: the receiver would simply
        // wait for the rest.
        if (len > c.bytes.size() - at) break;
        expect.emplace_back(c.bytes.begin() + long(at), c.bytes.begin() + long(at + len));
        at += net_packet_step(len);
    }
    std::vector<Bytes> got;
    bool bad = false;
    std::vector<uint8_t> in;
    // skip carries state from net_packet_drop to the next net_packet_append, so one variable must
    // serve the whole run.
    size_t skip = 0, at = 0;
    for (size_t k : c.chunks) {
        if (bad) break;
        Guarded piece(kPiece, c.bytes.data() + at, k);
        at += k;
        net_packet_append(in, piece.data(), k, &skip);
        // One piece may complete several packets, so packets are taken until the bytes run out or
        // are refused.
        for (;;) {
            const long t = net_packet_take(in.data(), in.size(), kNetBufSize);
            if (t < 0) {
                bad = true;
                break;
            }
            if (t == 0) break;
            // Tested before the copy below, which would otherwise read past the end of the vector.
            if (size_t(t) > in.size()) return "net_packet_take: a packet longer than the bytes held";
            got.emplace_back(in.begin(), in.begin() + t);
            net_packet_drop(in, size_t(t), &skip);
        }
    }
    if (got != expect || bad != expect_bad) return "packet assembly: other packets than the bytes hold";
    return "";
}

// ---- the transport library's receive ------------------------------------------

const net_driver* transport_driver = nullptr;

// Sends the bytes through a socket pair and receives whole packets with the
// transport's driver until it refuses: each must be the next packet of the
// bytes, and nothing past the room is written.
Fail check_transport(const PacketCase& c, bool omilla) {
    // Without a loaded transport there is nothing to test, and the case passes.
    if (!transport_driver || !transport_driver->receive) return "";
    int sv[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv) != 0) return "";
    int sz = 1 << 20;
    // All bytes are sent before any are received, in this same thread, so the socket buffers must
    // hold the whole case or send would block forever.
    setsockopt(sv[0], SOL_SOCKET, SO_SNDBUF, &sz, sizeof sz);
    setsockopt(sv[1], SOL_SOCKET, SO_RCVBUF, &sz, sizeof sz);
    size_t sent = 0;
    while (sent < c.bytes.size()) {
        ssize_t k = ::send(sv[0], c.bytes.data() + sent, c.bytes.size() - sent, MSG_NOSIGNAL);
        if (k <= 0) break;
        sent += size_t(k);
    }
    ::shutdown(sv[0], SHUT_WR);
    net_circ circ{};
    circ.agent = omilla ? &kAgentOmilla : &kAgentZvktcpla;
    // The handle is the descriptor plus one, so descriptor 0 differs from the zero of a cleared
    // circuit.
    circ.handle = intptr_t(sv[1]) + 1;
    // Rooms under 16 are raised by 16, so 3 becomes 19, while larger ones stay as drawn.
    const size_t room = c.room < 16 ? 16 + c.room : c.room;
    Guarded buf(kReceive, room);
    Fail f;
    size_t at = 0;
    for (int i = 0; i < 64 && buf.ok(); ++i) {
        // Passed in as the room and, on success, read back as the length of the packet, so it is
        // set anew on each turn.
        int len = int(room);
        // Any refusal ends the loop without a finding, be it a bad length, too little room or the
        // end of the stream, which the shutdown above makes visible. Only what the driver accepts
        // is judged.
        if (transport_driver->receive(&circ, buf.data(), &len) != 0) break;
        // What the bytes hold at this point.
        const size_t left = c.bytes.size() - std::min(at, c.bytes.size());
        const uint8_t* p = c.bytes.data() + at;
        size_t want = 0;
        // The value is widened to size_t before the 4 is added, so with a 64-bit size_t a length
        // of 0xFFFFFFFC gives 0x100000000 and not 0, and fails the test against left.
        if (omilla && left >= 4) want = size_t(p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24) + 4;
        if (!omilla && left >= 2) want = get16be(p);
        // The length tests come first, so memcmp runs only when want fits both the room and the
        // bytes left.
        if (len < 0 || size_t(len) > room || size_t(len) != want || want > left ||
            std::memcmp(buf.data(), p, want) != 0) {
            f = "transport receive: a packet other than the bytes hold";
            break;
        }
        if (want < (omilla ? kOmHeader : kPktHeader)) {
            f = "transport receive: a packet shorter than its header";
            break;
        }
        // Omilla packets follow each other directly, while the others are stepped over with their
        // padding.
        at += omilla ? want : net_pkt_step(want);
    }
    ::close(sv[0]);
    ::close(sv[1]);
    return f;
}

}  // namespace

bool packet_transport(const std::string& path) {
    // The library is never closed, because transport_driver points into it for the rest of the
    // run. If the load fails, an earlier driver stays in place.
    void* h = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!h) return false;
    transport_driver = static_cast<const net_driver*>(dlsym(h, "dtcpdrv"));
    return transport_driver != nullptr;
}

// Runs every check on every case, whatever its kind, so each decoder also sees packets meant for
// the others. Returns the first finding, or an empty string when all checks pass.
std::string feed_packet(const PacketCase& c) {
    for (Fail (*check)(const PacketCase&) :
         {check_walk, check_hello_reply, check_om_decode, check_om_params, check_request, check_assembly}) {
        Fail f = check(c);
        if (!f.empty()) return f;
    }
    // The same bytes are read under both framings, so a length word written for one is also tried
    // as the other's.
    for (bool omilla : {false, true}) {
        Fail f = check_transport(c, omilla);
        if (!f.empty()) return f;
    }
    return "";
}

std::string packet_text(const PacketCase& c) {
    std::string s = std::string("kind ") + kind_name(c.kind) + ", code " + std::to_string(c.code) + ", room " +
                    std::to_string(c.room) + ", " + std::to_string(c.bytes.size()) + " bytes in " +
                    std::to_string(c.chunks.size()) + " pieces\n";
    // Rows of 32 bytes, the last one shorter: 40 bytes give rows of 32 and 8.
    for (size_t at = 0; at < c.bytes.size(); at += 32)
        s += "  " + hex(c.bytes.data() + at, std::min<size_t>(32, c.bytes.size() - at)) + "\n";
    return s;
}

}  // namespace zvk::fuzz
