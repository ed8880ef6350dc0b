// The job's running routine code (linking the compiled buffer or a stored
// routine), the job's current routine name, loading a stored routine's
// source into the buffer, saving the buffer, and the routine header fields.
#include <cstring>
#include <iterator>

#include "engine/commands/commands.h"
#include "engine/compiler/compiler.h"
#include "base/errors.h"
#include "engine/levels/levels.h"
#include "engine/locals/locals.h"
#include "engine/job/job.h"
#include "engine/routines/routine.h"
#include "engine/routines/link_memo.h"
#include "engine/routines/routine_chain.h"
#include "base/stringstack.h"

namespace zvk {

rtn_store_ops rtn_store{};
rtn_sync_ops rtn_sync{};

namespace {

// A stale block number makes the lookup repeat; this many times at most.
constexpr int kLinkRetries = 16;

void set_location(lvframe* f, uint16_t ucivol) {
    f->rtnloc[0] = uint8_t(ucivol >> 5);    // volume group
    f->rtnloc[1] = uint8_t(ucivol & 0x1F);  // UCI
}

// The memos are kept in small sets chosen by the name, so a job that calls
// a few dozen routines in turn finds each one without looking through all
// of them.
constexpr unsigned kLinkWays = 4;
constexpr unsigned kLinkSets = 16;
link_memo link_memos[kLinkSets * kLinkWays];
uint8_t link_memo_next[kLinkSets];  // the way each set fills next
// The memo the last rtn_link used or filled, null when it was not kept.
const link_memo* link_memo_last = nullptr;
// The serial number of the last memo filled.
uint32_t link_memo_serial = 0;

rtn_link_token token_of(const link_memo* m) { return {m, m->serial}; }

unsigned link_memo_set(uint64_t key, uint16_t ucivol) {
    uint64_t h = (key ^ ucivol) * 0x9E3779B97F4A7C15ull;
    return unsigned(h >> 60) & (kLinkSets - 1);
}

link_memo* link_memo_find(uint32_t changes, uint64_t key, size_t len, uint16_t ucivol) {
    // Every DO of another routine and every return into one looks here:
    // the names compare as one word each.
    link_memo* set = &link_memos[link_memo_set(key, ucivol) * kLinkWays];
    for (unsigned i = 0; i < kLinkWays; ++i) {
        link_memo& m = set[i];
        if (m.name == key && m.changes == changes && m.len == len && m.ucivol == ucivol) return &m;
    }
    return nullptr;
}

link_memo* link_memo_put(uint32_t changes, uint64_t key, size_t len, uint16_t ucivol, uint32_t first,
                         uint32_t stamp, const uint8_t* const* table) {
    size_t n = 0;
    while (table[n]) ++n;
    if (n > std::size(link_memo{}.table) || len > kRtnNameMax) return nullptr;
    link_memo* m = link_memo_find(changes, key, len, ucivol);
    if (!m) {
        unsigned set = link_memo_set(key, ucivol);
        m = &link_memos[set * kLinkWays + link_memo_next[set]];
        link_memo_next[set] = uint8_t((link_memo_next[set] + 1) % kLinkWays);
    }
    m->changes = changes;
    if (++link_memo_serial == 0) ++link_memo_serial;
    m->serial = link_memo_serial;
    m->first = first;
    m->stamp = stamp;
    m->ucivol = ucivol;
    m->len = uint8_t(len);
    m->blocks = uint8_t(n);
    m->name = key;
    for (size_t i = 0; i < n; ++i) m->table[i] = table[i];
    return m;
}

// Makes a remembered link the job's running code for the frame.
void link_from_memo(lvframe* f, rtn_state* s, const link_memo* memo, uint16_t ucivol) {
    f->rtblkno = memo->first;
    set_location(f, ucivol);
    link_state_from_memo(s, memo, token_of(memo));
    f->rtnstamp = memo->stamp;
    f->pcodenm = memo->table[0][RH_FORMAT];
    link_memo_last = memo;
    if (memo->table[0][RH_FORMAT] != RH_FORMAT_CURRENT) err_raise(err::PLDER_6_7);
}

// Whether the job still points into [lo, hi): a level's line, block or
// name table, the current name table.  Links remembered into it are
// forgotten, and a block table left on it by levels that have ended is
// unlinked: the next level that needs stored code links it again.
bool code_in_use(const uint8_t* lo, const uint8_t* hi) {
    auto in = [&](const void* p) {
        auto* b = static_cast<const uint8_t*>(p);
        return b && b >= lo && b < hi;
    };
    for (auto& m : link_memos)
        for (size_t i = 0; i < m.blocks; ++i)
            if (in(m.table[i])) {
                if (link_memo_last == &m) link_memo_last = nullptr;
                m = link_memo{};
                break;
            }
    job_rec* j = cur_job;
    if (!j) return false;
    if (in(cur_clvntab)) return true;
    // A FOR's loop body and argument list are read again after each round.
    if (for_code_in(lo, hi)) return true;
    for (lvframe* f = j->curframe; f; f = f->parent)
        if (in(f->curblk) || in(f->clvntab) || in(f->cur) || in(f->next) || in(f->pcode) || in(f->xsavesep))
            return true;
    if (rtn_state* s = j->rtnbuf; s && s->linked == RL_STORED)
        for (size_t i = 0; i < kMaxCodeBlocks && s->blocktab[i]; ++i)
            if (in(s->blocktab[i])) {
                rtn_unlink();
                break;
            }
    return false;
}

}  // namespace

void rtn_copies_release_unused() {
    if (rtn_store.release) rtn_store.release(code_in_use);
}

// ---- byte order ---------------------------------------------------------------------

void put_i32(uint8_t* at, int32_t value, bool native) {
    uint32_t v = uint32_t(value);
    if (native) {
        for (int i = 0; i < 4; ++i) at[i] = uint8_t(v >> (8 * i));
    } else {
        for (int i = 0; i < 4; ++i) at[i] = uint8_t(v >> (8 * (3 - i)));
    }
}

int32_t get_i32(const uint8_t* at, bool native) {
    uint32_t v = 0;
    if (native) {
        for (int i = 3; i >= 0; --i) v = (v << 8) | at[i];
    } else {
        for (int i = 0; i < 4; ++i) v = (v << 8) | at[i];
    }
    return int32_t(v);
}

namespace {
void put_u16(uint8_t* at, uint16_t v, bool native) {
    if (native) {
        at[0] = uint8_t(v);
        at[1] = uint8_t(v >> 8);
    } else {
        at[0] = uint8_t(v >> 8);
        at[1] = uint8_t(v);
    }
}
}  // namespace

void rtn_header_init(uint8_t* block, const rtn_desc* desc, bool native, int32_t day, int32_t secs) {
    std::memset(block, 0, kRtnBlock);
    block[RH_FORMAT] = RH_FORMAT_FRESH;
    size_t n = desc->namelen < kRtnNameMax ? desc->namelen : kRtnNameMax;
    block[RH_NAMELEN] = uint8_t(n);
    std::memcpy(block + RH_NAME, desc->name, n);
    put_u16(block + RH_DAY, uint16_t(day), native);
    put_u16(block + RH_SECS, uint16_t(secs / 2), native);
    block[RH_SAVEOPT] = desc->saveopt;
    block[RH_NATIVE] = native ? 1 : 0;
}

// ---- the job's current routine name ---------------------------------------------------

void rtn_curname_set(const char* name, size_t len) {
    rtn_state* s = rtn_st();
    if (len > kRtnNameMax) len = kRtnNameMax;
    // Set on every call of another routine and every return from one: the
    // name goes in as one word.
    const uint64_t key = rtn_name_key(name, len);
    static_assert(sizeof s->curname == sizeof key);
    std::memcpy(s->curname, &key, sizeof key);
    s->curnamelen = uint8_t(len);
}


// ---- running code ---------------------------------------------------------------------

void rtn_link_buffer() {
    rtn_state* s = rtn_st();
    const rtn_object* o = rtn_buffer_object();
    s->curlink = {};
    s->linked = o ? RL_BUFFER : RL_NONE;
    s->linked_block = 0;
    s->blocktab[0] = o ? reinterpret_cast<const uint8_t*>(o->pcode) : nullptr;
    s->blocktab[1] = nullptr;
}

void rtn_unlink() {
    rtn_state* s = rtn_st();
    s->curlink = {};
    s->linked = RL_NONE;
    s->linked_block = 0;
    s->linked_stamp = 0;
    s->blocktab[0] = nullptr;
}

void rtn_load_raise(int r) {
    switch (r) {
    case 1:
    case 2:
    case 3: err_raise(err::CLOBR_4_8);
    case 5: err_raise(err::PGMOV_6_25);
    case 7: err_raise(err::PLDER_6_20);
    case 4:
    case 6: err_raise(err::NOPGM_4_3);
    default:
        if (r >= 256) err_raise_coded(r >> 8, r & 0xFF);
        err_raise(err::NOPGM_4_3);
    }
}


namespace {

// rtn_link without a remembered link: the directory and the chain are read.
[[gnu::noinline]] void link_read(lvframe* f, rtn_state* s, const char* name, size_t len, uint16_t ucivol,
                                 uint32_t changes, uint64_t key, const link_memo* memo) {
    uint32_t stamp = 0;
    // The frame's block may have been freed by a save or a removal since
    // it was linked (and even reused): without a remembered link the name
    // is looked up again.
    uint32_t first = 0;
    const uint8_t* table[kMaxCodeBlocks + 1];   // storage ends it with a null
    table[0] = nullptr;
    for (int tries = 0;; ++tries) {
        if (first == 0) {
            int32_t found = rtn_store.dir_find ? rtn_store.dir_find(name, len, ucivol) : 0;
            if (found < 0) err_raise(err::PLDER_6_20);
            if (found == 0) err_raise(err::NOPGM_4_3);
            first = uint32_t(found);
        }
        int r = rtn_store.load_code ? rtn_store.load_code(first, table, &stamp) : 6;
        if (r == 0) break;
        if (r == 1 && tries < kLinkRetries) {
            first = 0;   // the block moved: look the name up again
            continue;
        }
        rtn_load_raise(r);
    }
    if (!table[0]) err_raise(err::NOPGM_4_3);
    const link_memo* kept = nullptr;
    if (changes && !memo) kept = link_memo_put(changes, key, len, ucivol, first, stamp, table);
    f->rtblkno = first;
    set_location(f, ucivol);
    s->linked = RL_STORED;
    s->linked_block = first;
    s->linked_stamp = stamp;
    size_t n = 0;
    for (; n < kMaxCodeBlocks && table[n]; ++n) s->blocktab[n] = table[n];
    s->blocktab[n] = nullptr;
    f->rtnstamp = stamp;
    f->pcodenm = table[0][RH_FORMAT];
    s->curlink = {};
    if (kept) s->curlink = token_of(kept);
    if (table[0][RH_FORMAT] != RH_FORMAT_CURRENT) err_raise(err::PLDER_6_7);
    link_memo_last = kept;
}

}  // namespace

void rtn_link(lvframe* f, const char* name, size_t len) {
    rtn_state* s = rtn_st();
    const uint16_t ucivol = cur_job->ucivol;   // routines are looked up in the job's UCI
    const uint32_t first = f->rtblkno;
    const uint32_t changes = rtn_store.changes ? *rtn_store.changes : 0;
    const uint64_t key = rtn_name_key(name, len);
    link_memo_last = nullptr;
    const link_memo* memo = changes ? link_memo_find(changes, key, len, ucivol) : nullptr;
    if (memo && (first == 0 || first == memo->first) && memo->blocks) {
        // A remembered link: its few blocks go straight to the block table,
        // without the full-size table a chain is read into.
        link_from_memo(f, s, memo, ucivol);
        return;
    }
    link_read(f, s, name, len, ucivol, changes, key, memo);
}

bool rtn_link_token_last(rtn_link_token* t) {
    const link_memo* m = link_memo_last;
    if (!m || !m->changes) return false;
    *t = token_of(m);
    return true;
}

bool rtn_link_token_valid(const rtn_link_token& t) { return link_token_memo(t) != nullptr; }

bool rtn_link_by_token(lvframe* f, const rtn_link_token& t, uint32_t first) {
    const link_memo* m = link_token_memo(t);
    if (!m || (first && m->first != first)) return false;
    link_from_memo(f, rtn_st(), m, m->ucivol);
    return true;
}

void rtn_relink() {
    job_rec* j = cur_job;
    lvframe* f = j ? j->curframe : nullptr;
    if (!f || f->state == FS_XECUTE) return;
    lvframe* r = f->rtnframe ? f->rtnframe : f;
    rtn_state* s = rtn_st();
    switch (rtn_source(r)) {
    case XD_RTN_STORED:
        if (s->linked != RL_STORED || s->linked_block != r->rtblkno)
            rtn_link(r, r->rtnname, strnlen(r->rtnname, kRtnNameMax));
        break;
    case XD_RTN_COMPILED:
        if (s->linked != RL_BUFFER) rtn_link_buffer();
        break;
    default:
        break;
    }
}

// ---- loading a stored routine's source ------------------------------------------------------

int rtn_load(const char* name, size_t len) {
    rtn_unlink();
    rtn_state* s = rtn_st();
    int32_t first = rtn_store.dir_find ? rtn_store.dir_find(name, len, cur_job->ucivol) : 0;
    if (first <= 0) return 1;
    RtnChain chain{uint32_t(first)};
    if (chain.status() != 0) return 1;
    const uint8_t* h = chain.header();
    bool native = chain.native();
    rtn_delete(true, nullptr, nullptr);
    uint32_t place = uint32_t(get_i32(h + RH_SRCBLK, native));
    unsigned pos = place >> 24;
    size_t off = get_u16(h + RH_SRCOFF, native);
    uint32_t before = 0;
    for (;; ++pos) {
        const uint8_t* b = chain.block(pos);
        if (!b || off >= kRtnBlock) {
            // A block that cannot be read leaves the buffer empty.
            rtn_delete(true, nullptr, nullptr);
            return 1;
        }
        uint32_t through = get_u16(b + SB_LINES, native);
        uint32_t budget = through > before ? through - before : 0;
        if (rtn_read_source(b + off, b + SB_LINES, native, &budget)) break;
        before = through;
        off = 0;
    }
    s->desc.namelen = uint8_t(len < kRtnNameMax ? len : kRtnNameMax);
    std::memset(s->desc.name, 0, sizeof s->desc.name);
    std::memcpy(s->desc.name, name, s->desc.namelen);
    s->desc.saveopt = h[RH_SAVEOPT];
    return 0;
}

// ---- saving --------------------------------------------------------------------------------

void rtn_save(bool check) {
    rtn_state* s = rtn_st();
    rtn_save_req req{};
    req.name = s->desc.name;
    req.namelen = s->desc.namelen;
    req.saveopt = s->desc.saveopt;
    req.ucivol = cur_job->ucivol;
    if (!s->head) {
        // An empty buffer removes the routine.
        if (!rtn_store.save) err_raise(err::NODEV_7_37);
        rtn_store.save(&req);
        s->desc.saveopt = 0;
        rtn_copies_sweep();
        return;
    }
    StapMark mark;
    // The group's routine byte orders: the copy this machine runs, a copy
    // in the swapped order, or both (the swapped one its twin).
    int order = rtn_store.order ? rtn_store.order(req.name, req.namelen, req.ucivol) : -1;
    if (order < 0) order = 0x10;
    if (!(order & 0x30)) {
        s->desc.saveopt = 0;
        err_raise(err::ZSVGP_6_19);
    }
    // The first compile is of the copy entered in the directory; a check
    // reports its first error.  With both orders the swapped copy is
    // compiled after it, from the same lines.
    const uint16_t saved = cur_job->errstate;
    rtn_object native{}, swapped{};
    auto compile = [&](bool swap, rtn_object* out) {
        if (swap)
            cur_job->errstate |= ES_BYTE_SWAP;
        else
            cur_job->errstate &= uint16_t(~ES_BYTE_SWAP);
        rtn_desc d = s->desc;
        try {
            rtn_compile(&d, true);
        } catch (...) {
            cur_job->errstate = saved;
            s->desc.saveopt = 0;
            throw;
        }
        cur_job->errstate = saved;
        *out = d.obj;
    };
    compile(!(order & 0x10), (order & 0x10) ? &native : &swapped);
    if (check) {
        int32_t line = 0, pos = 0;
        s->chk_error = cmp_error_pos(&line, &pos);
        s->chk_line = s->chk_error ? line : 0;
        s->chk_pos = s->chk_error ? pos : 0;
        if (s->chk_error) {
            s->desc.saveopt = 0;
            return;
        }
    }
    if ((order & 0x30) == 0x30) compile(true, &swapped);
    if (!rtn_store.save) {
        s->desc.saveopt = 0;
        err_raise(err::NODEV_7_37);
    }
    req.native = (order & 0x10) ? &native : nullptr;
    req.swapped = (order & 0x20) ? &swapped : nullptr;
    try {
        rtn_store.save(&req);
    } catch (...) {
        s->desc.saveopt = 0;
        throw;
    }
    s->desc.saveopt = 0;
    rtn_copies_sweep();
}

}  // namespace zvk
