// Reading a stored routine's block chain through routine storage: the
// header, the label table and the source records.  Used by entry
// resolution, $TEXT and the place text of errors.
#pragma once
#include <cstddef>
#include <cstdint>

#include "engine/routines/routine.h"

namespace zvk {

// An open chain; closed when the reader goes out of scope, also when an
// error passes (the routine is never left open).
class RtnChain {
public:
    // Opens the chain whose first block is `first`.  A retry answer of
    // storage repeats the open; an interrupt is raised.
    explicit RtnChain(uint32_t first);
    ~RtnChain();
    RtnChain(const RtnChain&) = delete;
    RtnChain& operator=(const RtnChain&) = delete;

    // 0 open; 6 the routine does not exist (or storage is absent); other
    // values are errors of storage (class * 256 + code).
    int status() const { return status_; }
    const uint8_t* header() const { return first_; }
    // The routine's byte order: native for formats below 5, else the flag.
    bool native() const;
    uint8_t format() const { return first_ ? first_[RH_FORMAT] : 0; }
    // Block `pos` of the chain (0 the first); blocks are reached forward
    // only.  Null past the chain's end.
    const uint8_t* block(unsigned pos);

private:
    rtn_rctx ctx_{};
    const uint8_t* first_ = nullptr;
    const uint8_t* cur_ = nullptr;
    unsigned pos_ = 0;
    int status_ = 6;
    bool open_ = false;
};

// The line index of a label in the chain's label table, -1 when absent.
// A table shorter than its header says raises internal error `short_err`.
int32_t chain_label_line(RtnChain& chain, const char* label, size_t len, uint8_t hash, int short_err);

// The labelled line nearest at or before `index`: its label (at most 8
// characters, into `label`) and line index; -1 when none.
int32_t chain_label_before(RtnChain& chain, int32_t index, char* label, size_t* len);

// Source line `index` of the chain: the record's text (label then body),
// its length and label length, in the machine's order.  False when the
// routine has no such line or the line's text was not kept.
struct src_line {
    const char* text;
    uint16_t len;
    uint8_t lablen;
};
bool chain_source_line(RtnChain& chain, int32_t index, src_line* out);

}  // namespace zvk
