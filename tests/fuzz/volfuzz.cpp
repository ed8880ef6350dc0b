// Damaged volume cases: which bytes of which blocks change, and the walks.
//
// The block layout read here (1 KB blocks, trailer in the last 12 bytes):
//   1012  4  right link, little-endian
//   1016  4  own block number in bits 0-23
//   1020  1  type in bits 0-5 (1 directory, 2 pointer, 3 data, 4 long value,
//            5 routine directory, 6-7 routine, 8 map, 14 UCI table)
//   1021  1  bit 7 bottom level
//   1022  2  end of used data, little-endian
// Keyed blocks hold nodes: prefix count, stored length, key bytes, value (a
// 3-byte pointer, an 11-byte directory entry, or a typed data value whose
// first byte is its type).
#include "tests/fuzz/volfuzz.h"

#include <cstdio>
#include <sstream>

namespace zvk::fuzz {

namespace {

constexpr int kBlock = 1024;
constexpr int kTrRight = 1012, kTrOwn = 1016, kTrType = 1020, kTrFlags = 1021, kTrUsed = 1022;

int load16(const uint8_t* p) { return p[0] | p[1] << 8; }
// The top byte is widened before its shift, because 0x80 or more shifted by 24 does not fit a
// signed int.
uint32_t load32(const uint8_t* p) { return uint32_t(p[0] | p[1] << 8 | p[2] << 16) | uint32_t(p[3]) << 24; }

// Drops the two upper bits, so a type byte of 67 (0x43) counts as type 3.
int bare_type(const uint8_t* b) { return b[kTrType] & 0x3f; }

// The blocks in use: their trailer names them and has a known type.
std::vector<int> used_blocks(const std::vector<uint8_t>& image) {
    std::vector<int> out;
    // A partial block at the end of the image is left out by the division. The loop starts at 1
    // because block 0 holds the label.
    int n = int(image.size() / kBlock);
    for (int i = 1; i < n; ++i) {
        const uint8_t* b = image.data() + size_t(i) * kBlock;
        int t = bare_type(b);
        if (int(load32(b + kTrOwn) & 0xffffff) != i) continue;
        if (t >= 1 && t <= 8) out.push_back(i);
        if (t == 14) out.push_back(i);
    }
    return out;
}

// Size of a node's value at v, or -1 when it cannot be told.
int value_size(const uint8_t* b, const uint8_t* v) {
    int t = bare_type(b);
    // Only data blocks size a value by its first byte. With v[0] = 3 and v[1] = 5 the value takes
    // 7 bytes; with v[0] = 8 and v[1] = 44 it takes 302.
    if (t == 3) {
        switch (v[0]) {
        case 0: return 5;
        case 2: return 9;
        case 3: return 2 + v[1];
        case 7: return 1;
        case 8: return 2 + 256 + v[1];
        case 11: return 4 + 3 * v[3];
        default: return -1;
        }
    }
    // Directory blocks above the bottom level hold 3-byte pointers like the other keyed blocks, so
    // the flag decides here.
    if (t == 1 && (b[kTrFlags] & 0x80)) return 11;
    return 3;
}

// Start offsets of the nodes of a keyed block (as far as they can be walked).
std::vector<int> node_starts(const uint8_t* b) {
    std::vector<int> out;
    int used = load16(b + kTrUsed);
    // Keeps the walk in front of the trailer even when the used field is out of range.
    if (used > 1011) used = 1011;
    int pos = 0;
    while (pos + 2 <= used && out.size() < 200) {
        out.push_back(pos);
        // In a pointer block, a node at 0 with a stored length of 4 has its value at 6, and the
        // next node starts at 9.
        int vpos = pos + 2 + b[pos + 1];
        if (vpos >= used) break;
        int vs = value_size(b, b + vpos);
        // Without a size the next node cannot be found. The node just pushed stays in the list, as
        // its own start is known.
        if (vs <= 0) break;
        pos = vpos + vs;
    }
    return out;
}

std::string hex_byte(int v) {
    char buf[4];
    std::snprintf(buf, sizeof buf, "%02x", v & 0xff);
    return buf;
}

}  // namespace

// Commands that build the globals and the routines FZR and FZLONG. The lines in walk() name the
// same ones and compare contents, so both must change together: ^L(3) is 750 blanks and "3", and
// the walk expects 3*250+$L(3) = 751 characters.
std::vector<std::string> fill_lines() {
    std::vector<std::string> l = {
        "F I=1:1:400 S ^A(I)=$J(I,20)",
        "F I=1:1:60 S ^B(\"key\"_I,I#7)=\"v\"_I",
        "F I=1:1:12 S ^L(I)=$J(\"\",I*250)_I",
        "F I=1:1:100 S ^N(I/3)=I*1.5,^N(-I)=-I/7",
        "S ^S=0,^S(\"x\")=1,^S(\"x\",\"y\")=2,^S(\"x\",\"y\",\"z\")=3",
        "F I=1:1:50 S ^K($J(I,30))=I",
        "ZL",
        "FZR\tW \"fzr\",! Q",
        "L1(A)\tQ A+1",
        "",
        "ZS FZR",
        "ZL",
    };
    // Labels R0 to R59 make this routine a long one; walk() asks for R30 by name.
    for (int i = 0; i < 60; ++i) {
        const std::string n = std::to_string(i);
        l.push_back("R" + n + "\tW \"line " + n + "\",! Q");
    }
    l.push_back("");
    l.push_back("ZS FZLONG");
    // H without an argument halts the session, so it has to stay last.
    l.push_back("H");
    return l;
}

// Describes one change without applying it: image_ stays as it is, and the edit holds an offset
// from the start of the image and the new bytes. One draw `k` of 0 to 99 picks the kind, so each
// limit below adds to the one before: under 15 is the used field, 15 to 26 the right link. For
// blocks without keys, 38 to 74 falls through to the random bytes.
Edit VolumeGen::damage(int block) {
    const uint8_t* b = image_.data() + size_t(block) * kBlock;
    uint32_t base = uint32_t(block) * kBlock;
    int blocks = int(image_.size() / kBlock);
    std::string where = "block " + std::to_string(block) + " type " + std::to_string(b[kTrType]) + ": ";
    auto word32 = [](uint32_t v) {
        return std::vector<uint8_t>{uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
    };
    // One draw in four each: the block itself, which can make a loop; a number just past the last
    // block; an extreme value, where -1 becomes 0xffffffff; or a block within the image.
    auto block_number = [&]() -> uint32_t {
        static const int kOdd[] = {0, 1, -1, 0x7fffffff, 0x00ffffff};
        switch (r_.below(4)) {
        case 0: return uint32_t(block);
        case 1: return uint32_t(blocks + r_.below(3));
        case 2: return uint32_t(r_.pick(kOdd));
        default: return uint32_t(r_.range(1, blocks - 1));
        }
    };
    int used = load16(b + kTrUsed);
    bool keyed = bare_type(b) == 1 || bare_type(b) == 2 || bare_type(b) == 3 || bare_type(b) == 5;
    int k = r_.below(100);
    if (k < 15) {
        static const int kUsed[] = {0, 1, 2, 3, 500, 1010, 1011, 1012, 1013, 1023, 1024, 4096, 65535};
        // Near misses may go below zero and wrap in the two bytes: 5 - 20 = -15 is stored as f1
        // ff, and reported as 65521 through the same 16-bit mask.
        int v = r_.chance(70) ? r_.pick(kUsed) : used + r_.range(-20, 20);
        return {base + kTrUsed, {uint8_t(v), uint8_t(v >> 8)}, where + "used " + std::to_string(v & 0xffff)};
    }
    if (k < 27) {
        uint32_t v = block_number();
        return {base + kTrRight, word32(v), where + "right link " + std::to_string(v)};
    }
    if (k < 32) {
        // 66 and 67 are types 2 and 3 with bit 6 set, which shows whether a reader masks the type
        // byte.
        static const uint8_t kTypes[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 14, 16, 66, 67, 0x3f, 0xff};
        uint8_t t = r_.pick(kTypes);
        return {base + kTrType, {t}, where + "type " + std::to_string(t)};
    }
    if (k < 35) {
        // Flips bit 7 alone; the other flag bits keep their values.
        uint8_t f = uint8_t(b[kTrFlags] ^ 0x80);
        return {base + kTrFlags, {f}, where + "bottom flag flipped"};
    }
    if (k < 38) {
        uint32_t v = block_number();
        // Three bytes only, as the block number has 24 bits; the fourth byte of the word is left
        // alone.
        return {base + kTrOwn,
                {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16)},
                where + "own number " + std::to_string(v)};
    }
    if (keyed && k < 75) {
        std::vector<int> nodes = node_starts(b);
        // Empty when the used field is below 2; the block then gets random bytes further down.
        if (!nodes.empty()) {
            int pos = nodes[size_t(r_.below(int(nodes.size())))];
            int klen = b[pos + 1];
            int vpos = pos + 2 + klen;
            switch (r_.below(5)) {
            case 0: {
                static const uint8_t kPrefix[] = {0, 1, 2, 5, 30, 200, 255};
                // Half the draws nudge the present count by up to 3, wrapping within the byte: 1 -
                // 3 becomes 254.
                uint8_t v = r_.chance(50) ? r_.pick(kPrefix) : uint8_t(b[pos] + r_.range(-3, 3));
                return {base + uint32_t(pos),
                        {v},
                        where + "node at " + std::to_string(pos) + " prefix " + std::to_string(v)};
            }
            case 1: {
                static const uint8_t kLen[] = {0, 1, 2, 100, 254, 255};
                uint8_t v = r_.chance(50) ? r_.pick(kLen) : uint8_t(klen + r_.range(-3, 3));
                return {base + uint32_t(pos) + 1,
                        {v},
                        where + "node at " + std::to_string(pos) + " key length " + std::to_string(v)};
            }
            case 2:
                if (klen > 0) {
                    int at = pos + 2 + r_.below(klen);
                    static const uint8_t kKey[] = {0, 0x7e, 0x7f, 0x80, 0x81, 0xff, 0x01};
                    uint8_t v = r_.chance(60) ? r_.pick(kKey) : uint8_t(r_.below(256));
                    return {base + uint32_t(at), {v}, where + "key byte at " + std::to_string(at)};
                }
                // An empty key has no byte to change, so the pointer is tried instead.
                [[fallthrough]];
            case 3:
                // Data blocks hold typed values, not pointers, and go on to the value bytes. The
                // limit keeps the three bytes out of the trailer.
                if (vpos + 3 <= 1011 && bare_type(b) != 3) {
                    uint32_t v = block_number();
                    // Pointers in nodes are written high byte first, unlike the trailer's links:
                    // block 258 is 00 01 02 here and 02 01 00 00 there.
                    return {base + uint32_t(vpos),
                            {uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)},
                            where + "pointer at " + std::to_string(vpos) + " to " + std::to_string(v)};
                }
                [[fallthrough]];
            default:
                if (vpos + 4 <= 1011) {
                    static const uint8_t kVal[] = {0, 1, 2, 3, 7, 8, 11, 12, 0xff};
                    int off = r_.below(4);
                    // The first byte of a data value is its type, so it is drawn from the types
                    // value_size knows plus a few it does not; the other offsets take any byte.
                    uint8_t v = off == 0 ? r_.pick(kVal) : uint8_t(r_.below(256));
                    return {
                        base + uint32_t(vpos + off), {v}, where + "value byte " + std::to_string(vpos + off)};
                }
                // The value lies too close to the trailer. As k is below 75 here, the random bytes
                // that follow are used instead.
                break;
            }
        }
    }
    if (k < 90) {
        // A few random bytes within the used data.
        int span = used > 0 && used <= 1012 ? used : 1012;
        int at = r_.below(span);
        int n = r_.range(1, 6);
        std::vector<uint8_t> bytes;
        // Stops at the trailer: six bytes wanted at 1010 become two. `at` is at most 1011, so
        // there is at least one.
        for (int i = 0; i < n && at + i < 1012; ++i) bytes.push_back(uint8_t(r_.below(256)));
        return {base + uint32_t(at), bytes,
                where + std::to_string(bytes.size()) + " random bytes at " + std::to_string(at)};
    }
    if (k < 95) {
        // The whole block zeroed or filled.
        uint8_t fill = r_.chance(50) ? 0 : uint8_t(r_.chance(50) ? 0xff : r_.below(256));
        // Covers the trailer too, so the block loses its own number, type and links as well as its
        // nodes.
        return {base, std::vector<uint8_t>(kBlock, fill), where + "filled with " + hex_byte(fill)};
    }
    // The label of block 0.
    int at = 512 + r_.below(512);
    // The offset is absolute and `block` plays no part, so the text leaves out `where`. make()
    // does not pass block 0, which used_blocks skips.
    return {uint32_t(at), {uint8_t(r_.below(256))}, "label byte at " + std::to_string(at)};
}

// The loops are bounded by a count, so that links damaged into a circle end after 3000 steps at
// most instead of running into the time limit. Some lines set or kill nodes, and the lines after
// them then work on the changed trees.
std::vector<std::string> VolumeGen::walk() {
    static const char* const kWalks[] = {
        "S K=\"\",N=0 F %I=1:1:3000 S K=$O(^A(K)) Q:K=\"\"  S N=N+1 W:%I<3 K,\" \"",
        "S K=\"\",N=0 F %I=1:1:3000 S K=$O(^A(K),-1) Q:K=\"\"  S N=N+1",
        "S R=\"^A\" F %I=1:1:3000 S R=$Q(@R) Q:R=\"\"  S V=@R",
        "S R=\"^B\" F %I=1:1:3000 S R=$Q(@R) Q:R=\"\"  S V=@R",
        "S R=\"^S\" F %I=1:1:100 S R=$Q(@R) Q:R=\"\"  W R,\"=\",@R,!",
        "S K=\"\" F %I=1:1:3000 S K=$O(^N(K)) Q:K=\"\"  S V=^N(K)",
        "S K=\"\" F %I=1:1:3000 S K=$O(^K(K)) Q:K=\"\"  S V=$D(^K(K))",
        "S K=\"\" F %I=1:1:300 S K=$O(^B(K)) Q:K=\"\"  S J=\"\" F %J=1:1:20 S J=$O(^B(K,J)) Q:J=\"\"  S "
        "V=^B(K,J)",
        "F %I=1:1:400 S V=$G(^A(%I)) I V'=$J(%I,20) W \"differs \",%I,! Q",
        "F %I=1:1:12 S V=$G(^L(%I)) I $L(V)'=(%I*250+$L(%I)) W \"long differs \",%I,! Q",
        "W $D(^A),$D(^A(1)),$D(^A(400)),$D(^B),$D(^L(3)),$D(^S(\"x\",\"y\")),$D(^NOSUCH)",
        "W $G(^A(200)),$G(^L(12)),$G(^S(\"x\",\"y\",\"z\")),$G(^N(1/3)),$G(^K($J(25,30)))",
        "F %I=1:1:50 S ^A(%I)=%I",
        "F %I=401:1:600 S ^A(%I)=$J(%I,40)",
        "S ^NEW(1)=1,^NEW(2)=$J(\"\",900) W $D(^NEW)",
        "F %I=1:1:12 S ^L(%I)=$J(\"\",%I*300)",
        "K ^A(3),^A(100,1) S ^A(3)=3",
        "K ^B",
        "K ^L(5)",
        "F %I=1:1:200 K ^A(%I)",
        "S ^S(\"x\",\"y\")=\"changed\" K ^S(\"x\",\"y\",\"z\")",
        "W $O(^A(\"\")),$O(^A(\"\"),-1),$O(^L(\"\")),$O(^ZZZ(\"\"))",
        "W $Q(^A(399)),$Q(^B),$Q(^L(12),-1)",
        "ZL FZR D ^FZR",
        "ZL FZLONG ZP",
        "D ^FZLONG",
        "W $T(R30^FZLONG),$T(FZR^FZR)",
        "W $$L1^FZR(1)",
        "ZL FZR ZS FZNEW",
        "S R=\"^L\" F %I=1:1:20 S R=$Q(@R) Q:R=\"\"  W $L(@R),\" \"",
        "S G=\"^%\" F %I=1:1:50 S G=$O(@G) Q:G=\"\"  W G,\" \"",
        "S G=\"\" F %I=1:1:50 S G=$O(^$GLOBAL(G)) Q:G=\"\"  W G,\" \"",
        "S R=\"\" F %I=1:1:100 S R=$O(^$ROUTINE(R)) Q:R=\"\"  S X=$T(+1^@R)",
        "W $ZVERIFY(\"^A\")",
    };
    std::vector<std::string> out;
    int n = r_.range(4, 14);
    for (int i = 0; i < n; ++i) out.push_back(r_.pick(kWalks));
    // Every case reads the big trees at least once.
    out.push_back(kWalks[0]);
    out.push_back(kWalks[2]);
    return out;
}

// The draws for the edits come before those for the lines, from one generator; changing that order
// changes the case a seed gives. Each edit is worked out from the undamaged image, and the same
// block may be drawn twice. With no block in use the case has lines only.
VolumeCase VolumeGen::make() {
    VolumeCase c;
    std::vector<int> blocks = used_blocks(image_);
    int n = r_.chance(60) ? 1 : r_.range(2, 4);
    for (int i = 0; i < n && !blocks.empty(); ++i)
        c.edits.push_back(damage(blocks[size_t(r_.below(int(blocks.size())))]));
    c.lines = walk();
    return c;
}

// The form parse_case reads back. Setting the used field of block 4 to 1023 gives offset 4*1024 +
// 1022: "edit 5118 ff 03 ;block 4 type 3: used 1023".
std::string case_text(const VolumeCase& c) {
    std::ostringstream s;
    for (const Edit& e : c.edits) {
        s << "edit " << e.offset;
        for (uint8_t byte : e.bytes) s << ' ' << hex_byte(byte);
        s << " ;" << e.what << '\n';
    }
    for (const std::string& l : c.lines) s << "line " << l << '\n';
    return s.str();
}

// Adds to what `c` already holds, so pass an empty case. Blank lines and lines starting with '#'
// are skipped; at the first other unknown line it returns false and leaves what was read so far in
// `c`.
bool parse_case(const std::string& text, VolumeCase* c) {
    std::istringstream in(text);
    std::string l;
    while (std::getline(in, l)) {
        if (l.rfind("line ", 0) == 0) {
            c->lines.push_back(l.substr(5));
        } else if (l.rfind("edit ", 0) == 0) {
            Edit e;
            std::string body = l.substr(5);
            size_t semi = body.find(';');
            if (semi != std::string::npos) {
                e.what = body.substr(semi + 1);
                // The description is cut off first, or its words would be read as hex bytes below.
                // The first ';' is the right one, since offset and bytes contain none.
                body.resize(semi);
            }
            std::istringstream fields(body);
            if (!(fields >> e.offset)) return false;
            std::string hx;
            while (fields >> hx) e.bytes.push_back(uint8_t(std::stoul(hx, nullptr, 16)));
            c->edits.push_back(e);
        } else if (!l.empty() && l[0] != '#') {
            return false;
        }
    }
    return true;
}

}  // namespace zvk::fuzz
