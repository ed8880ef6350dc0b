// Stored routine chains: opening through routine storage, the label table
// and the source records spread over the chain's blocks.
#include "engine/routines/routine_chain.h"

#include <cstring>

#include "engine/routines/routine.h"
#include "base/errors.h"
#include "engine/job/jobs.h"

namespace zvk {

namespace {

// Bounds the opens tried while storage keeps answering 1; when all are used up the constructor
// reports an error instead of looping on.
constexpr int kOpenRetries = 16;

// A 24-bit block number and an 8-bit chain position, stored as one 32-bit
// value in the routine's order.
struct chain_place {
    uint32_t block;
    unsigned pos;
};
// The low 24 bits are the block and the top 8 the position: 0x02000123 gives block 0x123 at
// position 2.
chain_place place_at(const uint8_t* at, bool native) {
    uint32_t v = uint32_t(get_i32(at, native));
    return {v & 0xFFFFFFu, unsigned(v >> 24)};
}

}  // namespace

// On failure the header stays null and status() is nonzero. With no open hook or a zero block, the
// initial status 6 stands.
RtnChain::RtnChain(uint32_t first) {
    if (!rtn_store.open || first == 0) return;
    for (int tries = 0; tries < kOpenRetries; ++tries) {
        int st = 0;
        const uint8_t* img = rtn_store.open(&ctx_, first, &st);
        if (img) {
            open_ = true;
            first_ = cur_ = img;
            pos_ = 0;
            status_ = 0;
            return;
        }
        if (st == 1) continue;   // the block moved: open again
        if (st == 8) intr_raise();
        // A null image with no error code becomes 6, so 0 is left to mean open.
        status_ = st ? st : 6;
        return;
    }
    status_ = 4 * 256 + 8;
}

RtnChain::~RtnChain() {
    if (open_ && rtn_store.close) rtn_store.close(&ctx_);
}

bool RtnChain::native() const {
    if (!first_) return true;
    return first_[RH_FORMAT] < RH_FORMAT_CURRENT || first_[RH_FORMAT] == RH_FORMAT_FRESH || first_[RH_NATIVE] != 0;
}

// Steps the storage cursor forward until it stands at `pos`. Blocks already passed cannot be
// fetched again, except block 0, whose image is kept in first_, so callers must ask in ascending
// order. When next fails, pos_ stays at the last block reached.
const uint8_t* RtnChain::block(unsigned pos) {
    if (!open_ || pos < pos_) return pos == 0 ? first_ : nullptr;
    while (pos_ < pos) {
        const uint8_t* img = rtn_store.next ? rtn_store.next(&ctx_) : nullptr;
        if (!img) return nullptr;
        cur_ = img;
        ++pos_;
    }
    return cur_;
}

int32_t chain_label_line(RtnChain& chain, const char* label, size_t len, uint8_t hash, int short_err) {
    const uint8_t* h = chain.header();
    if (!h) return -1;
    bool native = chain.native();
    unsigned blocks = h[RH_LABBLOCKS];
    if (blocks == 0) return -1;
    chain_place at = place_at(h + RH_LABBLK, native);
    size_t off = get_u16(h + RH_LABOFF, native);
    for (unsigned k = 0; k < blocks; ++k) {
        const uint8_t* b = chain.block(at.pos + k);
        if (!b) err_internal(short_err);
        if (off >= kRtnBlock) return -1;
        int line = label_find(len, label, hash, b + off, b + kRtnBlock);
        if (line >= 0) return line;
        // Only the first table block starts at the header's offset; later ones are scanned from
        // their first byte.
        off = 0;
    }
    return -1;
}

int32_t chain_label_before(RtnChain& chain, int32_t index, char* label, size_t* len) {
    const uint8_t* h = chain.header();
    *len = 0;
    if (!h) return -1;
    bool native = chain.native();
    unsigned blocks = h[RH_LABBLOCKS];
    chain_place at = place_at(h + RH_LABBLK, native);
    size_t off = get_u16(h + RH_LABOFF, native);
    int32_t best = -1;
    for (unsigned k = 0; k < blocks; ++k) {
        const uint8_t* b = chain.block(at.pos + k);
        // A missing block ends the scan with the best label so far, where chain_label_line raises
        // an error.
        if (!b) break;
        // An entry is a length byte, a byte skipped here, the label, then the line number, high
        // byte first whatever the routine's order. A 3-character label takes 7 bytes, its line in
        // p[5] and p[6]. A zero length ends the block's entries.
        for (const uint8_t* p = b + off; p < b + kRtnBlock && p[0];) {
            size_t l = p[0];
            if (p + 4 + l > b + kRtnBlock) break;
            int32_t line = (p[2 + l] << 8) | p[3 + l];
            // Entries need not be in line order; of several labels on one line, the first met
            // wins.
            if (line <= index && line > best) {
                best = line;
                *len = l < kRtnNameMax ? l : kRtnNameMax;
                std::memcpy(label, p + 2, *len);
            }
            p += 4 + l;
        }
        off = 0;
    }
    return best;
}

bool chain_source_line(RtnChain& chain, int32_t index, src_line* out) {
    const uint8_t* h = chain.header();
    if (!h || index < 0) return false;
    bool native = chain.native();
    chain_place at = place_at(h + RH_SRCBLK, native);
    size_t off = get_u16(h + RH_SRCOFF, native);
    unsigned blocks = h[RH_SRCBLOCKS];
    // The first block whose cumulative line count exceeds the index holds
    // the line; its place there is the index less the previous count.
    uint32_t before = 0;
    // A block count of 0 still lets one block be searched; the break at the bottom ends that case.
    for (unsigned k = 0; k < blocks || blocks == 0; ++k) {
        const uint8_t* b = chain.block(at.pos + k);
        if (!b) return false;
        uint32_t through = get_u16(b + SB_LINES, native);
        if (uint32_t(index) < through) {
            // With cumulative counts 10 and 25, index 12 falls in the second block and skips 2
            // lines.
            uint32_t skip = uint32_t(index) - before;
            const uint8_t* p = b + off;
            const uint8_t* end = b + SB_LINES;
            for (;;) {
                if (p + 2 > end) return false;
                uint16_t n = get_u16(p, native);
                if (n == 0xFFFF) return false;
                if (n & 0x8000) {
                    // The complement is the run length: 0xFFFC stands for 3 lines. The end mark
                    // 0xFFFF was tested first, as it also has the high bit set.
                    uint32_t run = uint16_t(~n);
                    if (skip < run) return false;   // a line whose text was not kept
                    skip -= run;
                    p += 2;
                    continue;
                }
                if (p + 3 + n > end) return false;
                if (skip == 0) {
                    // Points into the block image; nothing is copied.
                    out->text = reinterpret_cast<const char*>(p + 3);
                    out->len = n;
                    out->lablen = p[2] <= n ? p[2] : uint8_t(n);
                    return true;
                }
                --skip;
                // Steps over the 3 + n bytes rounded up to even: both n = 4 and n = 5 advance by
                // 8.
                p += (size_t(n) + 4) & ~size_t(1);
            }
        }
        before = through;
        off = 0;
        if (blocks == 0) break;
    }
    return false;
}

}  // namespace zvk
