// The links of stored routines the job remembered (routine_link.cpp), as
// the call and return paths of entry resolution read them: a remembered
// link is made again, or a caller's link restored, without a function call
// per field.
#pragma once
#include <cstdint>

#include "engine/job/job.h"
#include "engine/routines/routine.h"

namespace zvk {

// A routine linked lately: while no routine directory has changed since, a
// routine of the same name and UCI is the same chain with the same code, so
// linking it again needs neither the directory nor the chain.  Routines of
// more blocks than a memo holds are always read; a memo holds 64, so that
// the system's own larger routines (the client server's, called for every
// request, has 17) are remembered too.
inline constexpr unsigned kLinkMemoBlocks = 64;
struct link_memo {
    uint32_t changes;    // the directories' count when linked, 0 = unused
    uint32_t serial;     // a number no other filling of a memo had, 0 = unused
    uint32_t first;
    uint32_t stamp;
    uint16_t ucivol;
    uint8_t len;
    uint8_t blocks;
    uint64_t name;       // the name's bytes, zero-padded (rtn_name_key)
    const uint8_t* table[kLinkMemoBlocks];
};

// The memo of a token while the token is valid, else null: the memo holds
// what it held when the token was made (a cleared memo has serial 0, a
// memo filled again another serial), no routine directory has changed
// since, and the job's UCI is the memo's.  Tokens are made only of filled
// memos, whose code was of the current format.
inline const link_memo* link_token_memo(const rtn_link_token& t) {
    const auto* m = static_cast<const link_memo*>(t.memo);
    if (!m || m->serial != t.serial || m->ucivol != cur_job->ucivol) return nullptr;
    if (!rtn_store.changes || *rtn_store.changes != m->changes) return nullptr;
    return m;
}

// The memo's blocks into the job's block table (most routines have one).
inline void link_table_from_memo(rtn_state* s, const link_memo* m) {
    const unsigned n = m->blocks;
    s->blocktab[0] = m->table[0];
    for (unsigned i = 1; i < n; ++i) s->blocktab[i] = m->table[i];
    s->blocktab[n] = nullptr;
}

// The job's link state made the memo's, with the token `t` of it (the
// frames' routine fields are the caller's to set).
inline void link_state_from_memo(rtn_state* s, const link_memo* m, const rtn_link_token& t) {
    s->linked = RL_STORED;
    s->linked_block = m->first;
    s->linked_stamp = m->stamp;
    link_table_from_memo(s, m);
    s->curlink = t;
}

}  // namespace zvk
