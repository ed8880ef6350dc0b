// The call sites the engine remembers: the memo of each resolved DO or
// "$$" site, and the check of a plain "label" site of the running routine,
// inline so that the opener of a level pays no call for it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "engine/compiler/pcode.h"
#include "engine/job/job.h"
#include "engine/levels/levels.h"
#include "engine/routines/routine.h"
#include "engine/vm/opnd_fast.h"
#include "engine/vm/vm.h"

namespace zvk {

// Call sites already resolved.  A DO or $$ of a label of the running
// routine (no routine name, no offset, a label written out) remembers, by
// the address of its compiled reference, the bytes of the reference up to
// the end of the label, the routine it was resolved in (named as for the
// label memo) and where it led: the block and line.  A hit needs the same
// bytes at the same place, the same routine and the same block still in
// place, so code that moved or changed, or a routine linked anew, only
// misses.  A DO or $$ of label^routine or ^routine (both names written
// out) remembers the same, with the link of the routine it led to: a hit
// needs the link still valid (no routine directory changed since, the
// same UCI), and then neither the routine's name nor its label is looked
// up.  The actual list and the postconditional are evaluated as usual.
// A memo takes 128 bytes, so that its slot is found by a shift and it
// shares no cache line with another.
// Where a remembered site leads.  A call takes it out of the memo before
// it evaluates its actuals: a call made there may fill the same memo slot
// for another site.
// 16 bytes, copied in one piece.
struct site_target {
    const uint16_t* line;   // the target line
    uint16_t lineno;
    uint16_t blkno;         // block of the target (0 in the buffer)
    // The target line's formal list when it is one compiled name: its
    // slot, and the words from the line's start to past the list; 0 words
    // for any other line.
    uint16_t formal_slot;
    uint8_t formal_words;
};
static_assert(sizeof(site_target) == 16);

// Copies a target as one 16-byte piece (field by field it takes a dozen
// moves, on every call).
[[gnu::always_inline]] inline void site_target_copy(site_target& to, const site_target& from) {
    using piece = unsigned long long __attribute__((vector_size(16)));
    piece p;
    std::memcpy(&p, &from, sizeof p);
    std::memcpy(&to, &p, sizeof p);
}

struct alignas(128) site_memo {
    const uint16_t* site;   // the reference's first word
    const void* owner;      // the job's buffer state, null for a stored routine
    uint32_t where;         // first block, 0 for the buffer
    uint32_t stamp;         // code stamp, or the buffer's version
    uint16_t ucivol;
    // Made in the buffer's running copy that was current then: that
    // copy's key (rtn_state::run_key); else 0, which no buffer has (a
    // buffer without a current copy holds kNoRunKey).  The table starts
    // as zero storage, so the start touches none of its pages.
    uint64_t run_key;
    const void* blk;        // the target's block, or the buffer's code
    site_target to;
    rtn_link_token link;    // a routine named: its link
    uint64_t rtnkey;        // and its name as one word (rtn_name_key)
    uint8_t rtnlen;
    bool far;               // the reference names a routine
    uint8_t words;          // words of the reference up to the actual list
    uint8_t bytes[20];      // those words' bytes
};

// The place a call of a remembered site leads to, the frame positioned
// there: its block and line, and the target line's formal list when it is
// one compiled name.
// A memo's owner and stamp are set before its target.
inline void site_memo_target(site_memo& m, const lvframe* f) {
    m.blk = f->curblk;
    // A memo of the buffer names the running copy by its key when it was
    // made at the buffer's version, in that copy, and the copy is the
    // current one (a key other than kNoRunKey: built since the last change
    // of the lines): the key then stands for all of that.
    const rtn_state* st = cur_job->rtnbuf;
    m.run_key = st && m.owner == st && !m.where && !m.ucivol && m.stamp == st->version &&
                        st->run.pcode == m.blk && st->run_key != kNoRunKey
                    ? st->run_key
                    : 0;
    site_target& t = m.to;
    t.blkno = f->blkno;
    t.line = f->next;
    t.lineno = f->lineno;
    t.formal_words = 0;
    t.formal_slot = 0;
    const uint16_t* line = f->next;
    if (!line || line[0] < 4) return;
    const uint16_t* w = line + 1;
    if (*w == pcode::W_LEVEL) ++w;
    if (w + 4 > line + 1 + line[0] || w[0] != pcode::W_FORMALS || w[1] != 1 || w[2] != pcode::V_LOCAL_SLOT) return;
    t.formal_slot = w[3];
    t.formal_words = uint8_t(w + 4 - line);
}
inline constexpr unsigned kSiteMemos = 512;
extern site_memo site_memos[kSiteMemos];

inline site_memo& site_slot(const uint16_t* site) {
    auto a = reinterpret_cast<uintptr_t>(site);
    return site_memos[((a >> 1) ^ (a >> 10)) & (kSiteMemos - 1)];
}

// The reference's words are those remembered (at most 10, compared here
// rather than through a library call, in pieces of 8 and 4 bytes: only the
// n words of the reference are read at the site).
// `usual` is the byte count most sites of the caller's kind have (a
// plain label of one character, or a short label and routine name): that
// count is compared as one word.
template <size_t usual = 0>
inline bool site_bytes_are(const site_memo& m, const uint16_t* site, unsigned n) {
    const auto* at = reinterpret_cast<const unsigned char*>(site);
    const size_t bytes = 2 * size_t(n);
    if constexpr (usual == 4 || usual == 8) {
        using word = std::conditional_t<usual == 4, uint32_t, uint64_t>;
        if (bytes == usual) {
            word a, b;
            std::memcpy(&a, m.bytes, usual);
            std::memcpy(&b, at, usual);
            return a == b;
        }
    }
    size_t i = 0;
    for (; i + 8 <= bytes; i += 8) {
        uint64_t a, b;
        std::memcpy(&a, m.bytes + i, 8);
        std::memcpy(&b, at + i, 8);
        if (a != b) return false;
    }
    if (i + 4 <= bytes) {
        uint32_t a, b;
        std::memcpy(&a, m.bytes + i, 4);
        std::memcpy(&b, at + i, 4);
        if (a != b) return false;
        i += 4;
    }
    if (i < bytes) {
        uint16_t a, b;
        std::memcpy(&a, m.bytes + i, 2);
        std::memcpy(&b, at + i, 2);
        if (a != b) return false;
    }
    return true;
}

// The argument's postconditional: a 0 word, or a truth operand.
inline bool postcond_true() {
    if (*pcodep == 0) {
        ++pcodep;
        return true;
    }
    return opnd_bool() != 0;
}

// The end of a call through a remembered site, its actual list evaluated:
// 0 when the postconditional is false, else `taken` with the frame on the
// remembered line of the routine of `r` (`stored`: a stored routine, else
// the buffer).  `named`: the frame has the routine's name already (a
// level's opener copied it from `r`).
[[gnu::always_inline]] inline int site_enter(lvframe* f, const lvframe* r, const site_target& to, const void* blk,
                                             bool stored, int taken, bool named = false) {
    if (!postcond_true()) {
        cur_job->errstate &= uint16_t(~ES_CALL_FROM_OUTSIDE);
        return 0;
    }
    if (!named) std::memcpy(f->rtnname, r->rtnname, sizeof f->rtnname);
    f->state = stored ? FS_ROUTINE : FS_EDIT;
    f->blkno = to.blkno;
    f->curblk = const_cast<void*>(blk);
    f->lineno = to.lineno;
    f->next = to.line;
    stap = stap_level_base;
    cur_job->errstate &= uint16_t(~ES_CALL_FROM_OUTSIDE);
    return taken;
}

// The actual list of a call (actuals_eval), with the usual list of a
// recursive call, one value, evaluated here.
[[gnu::always_inline]] inline void actuals_eval_in(lvframe* f) {
    const uint16_t w = pcodep[1];
    if (pcodep[0] != 1 || w == pcode::W_EMPTY_PARAM || w == pcode::W_BYREF) return actuals_eval(f);
    ++pcodep;
    mval* v = actuals_head(f, 1)->args();
    // An integer (N-1) puts nothing on the string stack, which stays
    // aligned past the list.
    if (int_step_at(v)) return;
    opnd_valobj_fast(v);
    actual_keep(v);
    stap_align8();
    stap_level_base = stap;
}

// The remembered resolution of a plain "label" site of the running
// routine (entry_resolve_site), for a level's opener, which copied the
// routine's name and tables from its routine frame: f is the level being
// opened (state FS_ROUTINE), its routine frame another, existing frame.
// `to` receives where a remembered site that was taken led.
[[gnu::always_inline]] inline int entry_resolve_site_in(lvframe* f, site_target& to) {
    using namespace pcode;
    const uint16_t* site = pcodep;
    const auto* b = reinterpret_cast<const uint8_t*>(site);
    const lvframe* r = f->rtnframe;
    if ((b[0] & (ER_LABEL | ER_OFFSET | ER_ROUTINE | 15u)) != ER_LABEL || line_tables_own(r)) return -1;
    // (A memo of a far site never matches: its first word, compared
    // below, has a form that names a routine.)
    const site_memo& m = site_slot(site);
    if (m.site != site) return -1;
    // The routine the labels are looked up in, named as the memo names it,
    // and the target's block still in place.
    const rtn_state* st = cur_job->rtnbuf;
    if (!st) return -1;
    const void* blk;
    const unsigned source = rtn_source(r);
    const bool stored = source == XD_RTN_STORED;
    switch (source) {
    case XD_RTN_STORED:
        if (m.owner || m.where != r->rtblkno || m.stamp != r->rtnstamp ||
            m.ucivol != uint16_t((r->rtnloc[0] << 5) | r->rtnloc[1]) || !st->blocktab[0] || m.to.blkno >= kMaxCodeBlocks ||
            st->blocktab[m.to.blkno] != m.blk)
            return -1;
        blk = m.blk;
        break;
    case XD_RTN_COMPILED:
        // A memo of the buffer holds while the running copy it was made in
        // is still the buffer's current copy: the copy's key is the one it
        // remembered.  A key is never given twice, by any job's build, and
        // every change of the lines (an edit, ZLOAD, ZREMOVE) takes the
        // current key away, so a memo of another job's buffer, of an older
        // version or an older copy (even one built at the same place), or
        // of a buffer emptied or not built yet, misses.
        if (m.run_key != st->run_key) return -1;
        blk = m.blk;
        break;
    default: return -1;
    }
    // The same words (form, check byte, length and label) at the site.
    const unsigned n = m.words;
    if (!n || !site_bytes_are<4>(m, site, n)) return -1;
    site_target_copy(to, m.to);
    pcodep = site + n;
    if (b[0] & ER_PARAMS) actuals_eval_in(f);
    return site_enter(f, r, to, blk, stored, 2, true);
}

}  // namespace zvk
