// Entry resolution: parsing compiled entry references at run time, label
// search, positioning a level frame in the routine buffer or in a stored
// routine, slot tables of routine levels, and re-linking a caller's
// routine when a level returns.
#include "engine/routines/routine.h"

#include <bit>
#include <cstring>

#include "engine/commands/commands.h"
#include "engine/compiler/compiler.h"
#include "base/errors.h"
#include "engine/vm/vm.h"
#include "engine/levels/levels.h"
#include "engine/job/job.h"
#include "engine/locals/locals.h"
#include "engine/compiler/pcode.h"
#include "engine/routines/call_sites.h"
#include "engine/routines/link_memo.h"
#include "engine/routines/routine_chain.h"
#include "engine/compiler/scanner.h"
#include "base/memory.h"
#include "base/stringstack.h"

namespace zvk {

site_memo site_memos[kSiteMemos];

using namespace pcode;

namespace {

inline const uint8_t* align2(const uint8_t* p) {
    return reinterpret_cast<const uint8_t*>((reinterpret_cast<uintptr_t>(p) + 1) & ~uintptr_t(1));
}

// Name indirection for an entry reference: the text of the operand at
// pcodep, which must be a name.
const char* indirect_name(size_t* len) {
    ind_result r{};
    name_indirect(NI_IS_NAME, 0, &r, nullptr);
    *len = r.value.len;
    return r.value.str;
}

int32_t clamp_offset(int32_t v) {
    if (v < -32767) return -32766;
    if (v > 32767) return 32767;
    return v;
}

// The actual list at pcodep goes to the level code.
void actuals(lvframe* f) { actuals_eval(f); }

// Whether the actual list at `at` (its count word first) runs no code of
// its own when it is evaluated: each actual a ".name" of a compiled name
// whose slot holds its entry (a call repeated in a loop), which the list
// takes with no look-up.  Nothing found before it then changes.
[[gnu::always_inline]] inline bool actuals_quiet(const uint16_t* at) {
    const NAMESTE* const* slots = cur_locptr;
    if (!slots) return false;
    unsigned n = *at++;
    if (n == 0) return true;
    do {
        if (at[0] != W_BYREF || at[1] != V_LOCAL_SLOT || !slots[at[2]]) return false;
        at += 3;
    } while (--n);
    return true;
}

uint16_t table_count(const uint8_t* clvntab) { return clvntab ? clvn_count(clvntab) : 0; }

// Gives the frame a table of null slots for its routine's names at
// `table` (at or below stap): the level base and stap move to its end, and
// the table and names become the job's current ones.
void frame_slots_at(lvframe* f, void** table) {
    const unsigned n = f->locnum;
    char* end = reinterpret_cast<char*>(table + n);
    if (end > stap_limit) err_raise(err::STKOV_6_5);
    // A routine of a few names (most called routines) clears its slots
    // with plain stores: a library call costs more than the stores.
    switch (n) {
    case 4: table[3] = nullptr; [[fallthrough]];
    case 3: table[2] = nullptr; [[fallthrough]];
    case 2: table[1] = nullptr; [[fallthrough]];
    case 1: table[0] = nullptr; [[fallthrough]];
    case 0: break;
    default: std::memset(table, 0, sizeof(void*) * n);
    }
    stap_level_base = end;
    if (stap < end) stap = end;
    f->locptr = table;
    cur_locptr = reinterpret_cast<NAMESTE**>(table);
    cur_clvntab = static_cast<const uint8_t*>(f->clvntab);
}

// A fresh table of n null slots at the string stack; the level base and
// stap move to its end.
void** slot_table_new(uint16_t n) {
    stap_align8();
    auto** t = reinterpret_cast<void**>(stap_push(sizeof(void*) * n));
    if (n) std::memset(t, 0, sizeof(void*) * n);
    stap_level_base = stap;
    return t;
}

void frame_name_copy(lvframe* f, const char* name, size_t len) {
    const uint64_t key = rtn_name_key(name, len);
    std::memcpy(f->rtnname, &key, sizeof key);
    f->rtnname[kRtnNameMax] = 0;
}

// Whether a level of the job runs with the slot table.
bool slots_in_use(const void* const* table) {
    for (const lvframe* q = cur_job->curframe; q; q = q->parent)
        if (q->locptr == table) return true;
    return false;
}

// The slot table of a level that takes the compiled buffer as its routine
// from a direct-mode or XECUTE line.  Such a line is mostly run again and
// again (a loop of calls, or the same line typed anew), and a fresh table
// would make every call look its names up again: once the same code is
// taken a second time, the job keeps one table for these levels, used
// while no level holds it.  Its entries stay while they are of that code
// and no name entry has left the symbol table since it was last taken;
// otherwise it starts empty.  The first level of a code, a table in use (a
// level of the buffer called again from below it) or no memory for one
// gives a fresh table on the string stack.
void** adopt_slot_table(rtn_state* st, const rtn_object* o, uint16_t n) {
    if (st->adopt_code != o->pcode || st->adopt_version != st->version) {
        st->adopt_code = o->pcode;
        st->adopt_version = st->version;
        st->adopt_filled = false;
        return slot_table_new(n);
    }
    void** t = st->adopt_slots;
    if (t && slots_in_use(t)) return slot_table_new(n);
    if (!t || st->adopt_room < n) {
        const uint32_t room = n < 16 ? 16u : n;
        auto** fresh = static_cast<void**>(sysmem_alloc(cur_job, sizeof(void*) * room));
        if (!fresh) return slot_table_new(n);
        if (t) sysmem_free(cur_job, t, sizeof(void*) * st->adopt_room);
        st->adopt_slots = t = fresh;
        st->adopt_room = room;
        st->adopt_filled = false;
    }
    if (!st->adopt_filled || st->adopt_epoch != lvn_names_epoch) {
        std::memset(t, 0, sizeof(void*) * st->adopt_room);
        st->adopt_filled = true;
    }
    st->adopt_epoch = lvn_names_epoch;
    // The level's base moves above what the calling command holds, as a
    // table on the string stack would move it.
    stap_align8();
    stap_level_base = stap;
    return t;
}

// Whether a slot table is one the job keeps between calls (of the
// compiled buffer's levels or of a stored routine's): it is never given
// another routine's names in place.
bool is_adopt_table(const void* const* table) {
    const rtn_state* st = cur_job->rtnbuf;
    if (!st || !table) return false;
    if (table == st->adopt_slots) return true;
    for (const auto& k : st->kept)
        if (table == k.slots) return true;
    return false;
}

// Whether a level of the job holds a kept table that only levels at
// `level` or deeper can hold: the walk from the current level stops at the
// first shallower one (the levels of the chain get shallower towards its
// bottom), so that the level that took the table last having ended is
// seen at once.  Past this many levels it is taken as held (a fresh table
// is then made), so that deep recursion does not walk every level on each
// call.
constexpr unsigned kKeptWalk = 64;
bool kept_in_use(const void* const* table, int level) {
    unsigned seen = 0;
    for (const lvframe* q = cur_job->curframe; q && q->level >= level; q = q->parent) {
        if (q->locptr == table || ++seen > kKeptWalk) return true;
    }
    return false;
}

// The slot table of a level that a remembered far call opens in the
// stored routine linked for f: most calls of a routine come one after
// another, each at a level of its own, and a fresh table would make every
// call look its names up again.  The job keeps a table per routine (a few,
// by first block), used while no level holds it; its entries stay while
// they are of that routine's code and no name entry has left the symbol
// table since it was last taken, otherwise it starts empty.  Null when the
// table is held or no memory is left (the caller then makes a fresh one).
rtn_state::kept_slots& kept_entry(rtn_state* st, uint32_t first) {
    static_assert(rtn_state::kKeptSlots == 32);
    return st->kept[(first * 2654435761u) >> 27];
}

[[gnu::noinline]] void** kept_slot_table(lvframe* f, uint16_t n) {
    auto& k = kept_entry(rtn_st(), f->rtblkno);
    const uint16_t ucivol = uint16_t((f->rtnloc[0] << 5) | f->rtnloc[1]);
    if (k.slots && kept_in_use(k.slots, k.level)) return nullptr;
    if (!k.slots || k.room < n) {
        const uint16_t room = n < 16 ? 16 : n;
        auto** fresh = static_cast<void**>(sysmem_alloc(cur_job, sizeof(void*) * room));
        if (!fresh) return nullptr;
        if (k.slots) sysmem_free(cur_job, k.slots, sizeof(void*) * k.room);
        k.slots = fresh;
        k.room = room;
        k.first = 0;   // filled below
    }
    if (k.first != f->rtblkno || k.stamp != f->rtnstamp || k.ucivol != ucivol || k.epoch != lvn_names_epoch) {
        std::memset(k.slots, 0, sizeof(void*) * k.room);
        k.first = f->rtblkno;
        k.stamp = f->rtnstamp;
        k.ucivol = ucivol;
    }
    k.epoch = lvn_names_epoch;
    k.level = f->level;
    return k.slots;
}

// Gives the frame, positioned in the linked stored routine (ucivol its
// place), its slot table: a kept one when it can, else a fresh one at the
// string stack.
[[gnu::always_inline]] inline void frame_stored_slots(rtn_state* st, lvframe* f, uint16_t ucivol) {
    // Mostly the routine's kept table is of its code, its entries are still
    // good and the level that took it last has ended (the call before).
    auto& k = kept_entry(st, f->rtblkno);
    void** t = k.slots;
    if (t && k.first == f->rtblkno && k.stamp == f->rtnstamp && k.ucivol == ucivol && k.room >= f->locnum &&
        k.epoch == lvn_names_epoch && !kept_in_use(t, k.level)) {
        k.level = f->level;
    } else {
        t = kept_slot_table(f, f->locnum);
    }
    if (t) {
        // The level's base moves above what the calling command holds, as
        // a table on the string stack would move it.
        stap_align8();
        stap_level_base = stap;
        f->locptr = t;
        cur_locptr = reinterpret_cast<NAMESTE**>(t);
        cur_clvntab = static_cast<const uint8_t*>(f->clvntab);
        return;
    }
    stap_align8();
    frame_slots_at(f, reinterpret_cast<void**>(stap));
}

// adopt_buffer with the state and the buffer's compiled object at hand.
[[gnu::always_inline]] inline void adopt_buffer_object(rtn_state* st, const rtn_object* o, lvframe* f,
                                                       const lvframe* routp) {
    // The caller's routine name as frame_name_copy keeps it: its first
    // eight characters with every byte after the first NUL made 0 (the
    // lowest byte the zero-byte test marks is the first NUL).
    static_assert(kRtnNameMax == sizeof(uint64_t));
    uint64_t key;
    std::memcpy(&key, routp->rtnname, sizeof key);
    if (const uint64_t zero = (key - 0x0101010101010101u) & ~key & 0x8080808080808080u)
        key &= (uint64_t(1) << (unsigned(__builtin_ctzll(zero)) & ~7u)) - 1;
    f->rtnframe = f;
    rtn_source_set(f, XD_RTN_COMPILED);
    f->rtblkno = 0;
    std::memcpy(f->rtnname, &key, sizeof key);
    f->rtnname[kRtnNameMax] = 0;
    // rtn_link_buffer, with the state and the object at hand.
    st->curlink = {};
    st->linked = RL_BUFFER;
    st->linked_block = 0;
    st->blocktab[0] = reinterpret_cast<const uint8_t*>(o->pcode);
    st->blocktab[1] = nullptr;
    f->curblk = o->pcode;
    f->clvntab = o->clvntab;
    f->locnum = table_count(o->clvntab);
    f->locptr = adopt_slot_table(st, o, f->locnum);
    cur_clvntab = o->clvntab;
    cur_locptr = reinterpret_cast<NAMESTE**>(f->locptr);
}

// The compiled buffer becomes the frame's own routine: its code the only
// block of the job's block table, the slot table for such levels.
// Returns 1.
int adopt_buffer(lvframe* f, const lvframe* routp) {
    rtn_state* st = rtn_st();
    const rtn_object* o = rtn_buffer_object();
    if (!o) err_raise(err::LINER_4_2);
    adopt_buffer_object(st, o, f, routp);
    return 1;
}

// Positions the frame on line `target` of the compiled buffer.
bool position_in_buffer(lvframe* f, int32_t target) {
    const rtn_object* o = rtn_buffer_object();
    if (!o) return false;
    const uint16_t* line = rtn_buffer_line(target);
    if (!line) return false;
    f->state = FS_EDIT;
    f->blkno = 0;
    f->curblk = o->pcode;
    f->lineno = uint16_t(target);
    f->next = line;
    return true;
}

// The line of a label in a stored routine (the routine frame's), -1 when
// absent.
int32_t stored_label(const lvframe* routp, const char* label, size_t len, uint8_t hash) {
    RtnChain chain(routp->rtblkno);
    if (chain.status() != 0) return -1;
    if (chain.format() < RH_FORMAT_CURRENT) err_raise(err::PLDER_6_7);
    return chain_label_line(chain, label, len, hash, 3305);
}

// Label lines already found, by routine and label: a stored routine is
// named by its first block, its volume and the stamp of the code linked
// (a digest of its blocks, so a routine saved anew never matches an old
// entry); the routine buffer of a job by its state record and the version
// of its lines.  Only labels that were found are kept.
struct label_memo {
    const void* owner;   // the job's buffer state, null for a stored routine
    uint32_t where;      // first block, 0 for the buffer
    uint32_t stamp;      // code stamp, or the buffer's version
    uint16_t ucivol;
    uint8_t len;
    char name[kRtnNameMax];
    int32_t line;
};
constexpr unsigned kLabelMemos = 256;
label_memo label_memos[kLabelMemos];

label_memo& memo_slot(uint32_t where, uint32_t stamp, const char* label, size_t len) {
    uint32_t h = where * 2654435761u ^ stamp;
    for (size_t i = 0; i < len; ++i) h = (h ^ uint8_t(label[i])) * 16777619u;
    return label_memos[(h ^ (h >> 16)) & (kLabelMemos - 1)];
}

bool memo_matches(const label_memo& m, const void* owner, uint32_t where, uint32_t stamp, uint16_t ucivol,
                  const char* label, size_t len) {
    return m.len == len && m.where == where && m.stamp == stamp && m.owner == owner && m.ucivol == ucivol &&
           std::memcmp(m.name, label, len) == 0;
}

// The line of a label through the memo; `search` finds it on a miss.
template <typename Search>
int32_t memo_label(const void* owner, uint32_t where, uint32_t stamp, uint16_t ucivol, const char* label,
                   size_t len, Search&& search) {
    if (len == 0 || len > kRtnNameMax) return search();
    label_memo& m = memo_slot(where, stamp, label, len);
    if (memo_matches(m, owner, where, stamp, ucivol, label, len)) return m.line;
    int32_t line = search();
    if (line >= 0) {
        m.owner = owner;
        m.where = where;
        m.stamp = stamp;
        m.ucivol = ucivol;
        m.len = uint8_t(len);
        std::memcpy(m.name, label, len);
        m.line = line;
    }
    return line;
}

// The words of the plain "label" reference at `site` (form byte, check
// byte, length, text), 0 for any other form or one too long to keep.
unsigned site_words(const uint16_t* site) {
    const auto* b = reinterpret_cast<const uint8_t*>(site);
    if ((b[0] & (ER_LABEL | ER_OFFSET | ER_ROUTINE | 15u)) != ER_LABEL) return 0;
    const unsigned len = b[2];
    if (len == 0 || len > kRtnNameMax) return 0;
    const unsigned n = (3 + len + 1) / 2;
    return 2 * n <= sizeof site_memo::bytes ? n : 0;
}

// The words of a "label^routine" or "^routine" reference with both names
// written out (form byte, for a label its check byte, length and text,
// then the routine's length and text), 0 for any other form.
unsigned far_site_words(const uint16_t* site) {
    const auto* b = reinterpret_cast<const uint8_t*>(site);
    const unsigned form = b[0] & (ER_LABEL | ER_OFFSET | ER_ROUTINE | 15u);
    unsigned at = 1;
    if (form == (ER_LABEL | ER_ROUTINE)) {
        const unsigned len = b[2];
        if (len == 0 || len > kRtnNameMax) return 0;
        at = 3 + len;
    } else if (form != ER_ROUTINE) {
        return 0;
    }
    const unsigned rlen = b[at];
    if (rlen == 0 || rlen > kRtnNameMax) return 0;
    const unsigned n = (at + 1 + rlen + 1) / 2;
    return 2 * n <= sizeof site_memo::bytes ? n : 0;
}

// The names of a remembered far reference, copied into the entry
// reference as entryref_parse would have parsed them.
void far_site_names(const uint8_t (&b)[sizeof site_memo::bytes], entryref* er) {
    er->form = uint8_t(b[0] >> 4);
    er->kind = uint8_t(b[0] & 15);
    er->label = nullptr;
    er->lablen = er->labhash = 0;
    er->offset = 0;
    unsigned at = 1;
    // Whole words are copied (the memo's bytes reach past the longest
    // label and routine name): only the lengths count.
    static_assert(sizeof b >= 3 + sizeof er->labbuf + 1 + sizeof er->rtnbuf);
    if (b[0] & ER_LABEL) {
        er->labhash = b[1];
        er->lablen = b[2];
        std::memcpy(er->labbuf, b + 3, sizeof er->labbuf);
        er->label = er->labbuf;
        at = 3 + er->lablen;
    }
    er->rtnlen = b[at];
    std::memcpy(er->rtnbuf, b + at + 1, sizeof er->rtnbuf);
    er->rtn = er->rtnbuf;
}

// The identity of the routine a frame's labels are looked up in.
struct site_owner {
    const void* owner;
    uint32_t where;
    uint32_t stamp;
    uint16_t ucivol;
};

bool site_owner_of(const lvframe* r, site_owner* o) {
    switch (rtn_source(r)) {
    case XD_RTN_STORED:
        if (!rtn_st()->blocktab[0]) return false;
        *o = {nullptr, r->rtblkno, r->rtnstamp, uint16_t((r->rtnloc[0] << 5) | r->rtnloc[1])};
        return true;
    case XD_RTN_COMPILED: {
        const rtn_state* st = rtn_st();
        *o = {st, 0, st->version, 0};
        return true;
    }
    default: return false;
    }
}

bool site_owner_is_same(const site_owner& a, const site_owner& b) {
    return a.owner == b.owner && a.where == b.where && a.stamp == b.stamp && a.ucivol == b.ucivol;
}

bool site_owner_is(const site_memo& m, const site_owner& o) {
    return m.owner == o.owner && m.where == o.where && m.stamp == o.stamp && m.ucivol == o.ucivol;
}

}  // namespace

void label_memo_forget(const rtn_state* owner) {
    for (auto& m : label_memos)
        if (m.owner == owner) m = label_memo{};
    for (auto& m : site_memos)
        if (m.owner == owner) m = site_memo{};
}

// ---- parsing ----------------------------------------------------------------------

void entryref_parse(entryref* er, bool copy) {
    const auto* b = reinterpret_cast<const uint8_t*>(pcodep);
    uint8_t k = b[0];
    er->form = uint8_t(k >> 4);
    er->kind = uint8_t(k & 15);
    er->rtn = er->label = nullptr;
    er->rtnlen = er->lablen = er->labhash = 0;
    er->offset = 0;
    if (k == 0) {
        pcodep += 2;   // the empty second reference {0, 0, 1, 0}
        return;
    }
    if (er->kind != ER_FORM_PLAIN) return;   // external and object forms are the caller's
    const uint8_t* p = b + 1;
    if (k & ER_LABEL) {
        uint8_t hash = p[0];
        uint8_t len = p[1];
        p += 2;
        if (len) {
            er->label = reinterpret_cast<const char*>(p);
            er->lablen = len;
            er->labhash = hash;
            p += len;
        } else {
            pcodep = reinterpret_cast<const uint16_t*>(align2(p));
            size_t n;
            const char* t = indirect_name(&n);
            if (n > kRtnNameMax) err_raise(err::LINER_2_8);
            er->label = t;
            er->lablen = uint8_t(n);
            p = reinterpret_cast<const uint8_t*>(pcodep);
        }
    }
    if (k & ER_OFFSET) {
        pcodep = reinterpret_cast<const uint16_t*>(align2(p));
        er->offset = clamp_offset(opnd_int());
        p = reinterpret_cast<const uint8_t*>(pcodep);
    }
    if (k & ER_ROUTINE) {
        uint8_t len = *p++;
        if (len) {
            er->rtn = reinterpret_cast<const char*>(p);
            er->rtnlen = len;
            p += len;
        } else {
            pcodep = reinterpret_cast<const uint16_t*>(align2(p));
            size_t n;
            const char* t = indirect_name(&n);
            if (n > kRtnNameMax) err_raise(err::NOPGM_2_7);
            er->rtn = t;
            er->rtnlen = uint8_t(n);
            p = reinterpret_cast<const uint8_t*>(pcodep);
        }
    }
    pcodep = reinterpret_cast<const uint16_t*>(align2(p));
    // "+n" without a label counts from the routine's first line.
    if ((k & ER_OFFSET) && !(k & ER_LABEL)) er->offset -= 1;
    if (copy) {
        if (er->label) {
            std::memcpy(er->labbuf, er->label, er->lablen);
            er->label = er->labbuf;
        }
        if (er->rtn) {
            std::memcpy(er->rtnbuf, er->rtn, er->rtnlen);
            er->rtn = er->rtnbuf;
        }
    }
}

int label_find(size_t len, const char* name, uint8_t hash, const uint8_t* t, const uint8_t* end) {
    if (!t || len == 0) return -1;
    if (hash == 0)
        for (size_t i = 0; i < len; ++i) hash = uint8_t(hash + uint8_t(name[i]));
    while ((!end || t < end) && t[0]) {
        size_t l = t[0];
        if (end && t + 4 + l > end) return -1;
        if (t[1] == hash && l == len && std::memcmp(t + 2, name, len) == 0) return (t[2 + l] << 8) | t[3 + l];
        t += 4 + l;
    }
    return -1;
}

// ---- p-code lines -------------------------------------------------------------------

const uint16_t* pcode_line(const uint16_t* pcode, int32_t index) {
    if (!pcode || index < 0) return nullptr;
    const uint16_t* p = pcode;
    for (int32_t i = 0; i < index; ++i) {
        if (*p == 0) return nullptr;
        p += 1 + *p;
    }
    return *p ? p : nullptr;
}

bool pblock_find(const uint8_t* const* table, int32_t index, uint16_t* blkno, const uint16_t** line) {
    if (!table || index < 0) return false;
    for (uint16_t b = 0; table[b] && b < kMaxCodeBlocks; ++b) {
        if (pblock16(table[b], PB_LAST) >= index) {
            const uint16_t* l = pblock_line(table[b], index);
            if (!l) return false;
            *blkno = b;
            *line = l;
            return true;
        }
    }
    return false;
}

// ---- presence of an entry ---------------------------------------------------------------

bool rtn_entry_absent(const char* label, size_t llen, const char* routine, size_t rlen) {
    const int32_t first = rtn_store.dir_find ? rtn_store.dir_find(routine, rlen, cur_job->ucivol) : 0;
    if (first == 0) return true;
    if (first < 0 || llen == 0) return false;
    try {
        RtnChain chain{uint32_t(first)};
        // A chain that cannot be read or is of an older form is left to the
        // call, which reports it.
        if (chain.status() != 0 || chain.format() < RH_FORMAT_CURRENT) return false;
        return chain_label_line(chain, label, llen, 0, 3305) < 0;
    } catch (const MError&) {
        return false;
    }
}

// ---- positioning ----------------------------------------------------------------------

namespace {

// The remembered resolution of the call site at pcodep for a frame that
// runs in its caller's routine: 1 when the frame was positioned (the
// actual list evaluated, the postconditional true), 0 when the
// postconditional was false, -1 when the site is not remembered (pcodep
// unchanged).
int site_resolve(lvframe* f, site_memo** fill, site_owner* id, uint8_t* snap) {
    const uint16_t* site = pcodep;
    *fill = nullptr;
    lvframe* r = f->rtnframe;
    if (!r || r == f || f->state == FS_XECUTE || line_tables_own(r)) return -1;
    const unsigned n = site_words(site);
    if (!n || !site_owner_of(r, id)) return -1;
    site_memo& m = site_slot(site);
    const void* blk;
    if (m.site != site || m.far || m.words != n || !site_owner_is(m, *id) || !site_bytes_are(m, site, n)) {
        // Taken now: evaluating the actuals may move the caller's code.
        *fill = &m;
        std::memcpy(snap, site, 2 * size_t(n));
        return -1;
    }
    const bool stored = rtn_source(r) == XD_RTN_STORED;
    if (stored) {
        if (m.to.blkno >= kMaxCodeBlocks || rtn_st()->blocktab[m.to.blkno] != m.blk) return -1;
        blk = m.blk;
    } else {
        const rtn_object* o = rtn_buffer_object();
        if (!o || o->pcode != m.blk) return -1;
        blk = o->pcode;
    }
    const bool params = (*reinterpret_cast<const uint8_t*>(site) & ER_PARAMS) != 0;
    // Taken before the actuals, whose calls may fill the memo slot anew.
    site_target to;
    site_target_copy(to, m.to);
    pcodep = site + n;
    if (params) actuals(f);
    return site_enter(f, r, to, blk, stored, 1);
}

// The remembered far call site at `site` with `n` words, or null; on a
// miss *fill is the entry to fill and snap receives the site's bytes.
// Evaluating the actuals may move the caller's code, so both are taken
// before.
// Positions the frame on line `target` of the linked routine: the
// remembered line when the site's memo holds that one and its block is
// still the linked one, else through the block table.
bool position_far(lvframe* f, const site_memo* far, int32_t target) {
    if (far && far->to.lineno == target && far->to.blkno < kMaxCodeBlocks && rtn_st()->blocktab[far->to.blkno] == far->blk) {
        f->blkno = far->to.blkno;
        f->curblk = const_cast<void*>(far->blk);
        f->lineno = uint16_t(target);
        f->next = far->to.line;
        return true;
    }
    return position_in_blocks(f, target);
}

// A plain "label" site of a level that takes the compiled buffer as its
// routine (a call from a direct-mode or XECUTE line): the memo entry that
// names the label's line in the buffer's code of this version (the same
// entry a call from inside the buffer's code makes), or null; on a miss
// *fill is the entry to fill and snap receives the site's bytes.
const site_memo* buffer_site_find(const uint16_t* site, unsigned n, const site_owner& id, site_memo** fill,
                                  uint8_t* snap) {
    site_memo& m = site_slot(site);
    if (m.site == site && !m.far && m.words == n && site_owner_is(m, id) && site_bytes_are(m, site, n)) return &m;
    *fill = &m;
    std::memcpy(snap, site, 2 * size_t(n));
    return nullptr;
}

// The label of a remembered plain site, as entryref_parse would parse it.
void buffer_site_names(const site_memo& m, entryref* er) {
    const uint8_t* b = m.bytes;
    er->form = uint8_t(b[0] >> 4);
    er->kind = uint8_t(b[0] & 15);
    er->rtn = nullptr;
    er->rtnlen = 0;
    er->offset = 0;
    er->labhash = b[1];
    er->lablen = b[2];
    std::memcpy(er->labbuf, b + 3, er->lablen);
    er->label = er->labbuf;
}

const site_memo* far_site_find(const uint16_t* site, unsigned n, site_memo** fill, uint8_t* snap) {
    site_memo& m = site_slot(site);
    // Its link is tested when it is made again, after the actuals (which
    // may save or remove routines).
    if (m.site == site && m.far && m.words == n && site_bytes_are(m, site, n)) return &m;
    *fill = &m;
    std::memcpy(snap, site, 2 * size_t(n));
    return nullptr;
}

}  // namespace

int entry_resolve_site(lvframe* f) {
    site_target to;
    return entry_resolve_site_in(f, to);
}

int entry_resolve_buffer_site(lvframe* f) {
    job_rec* j = cur_job;
    const uint16_t* site = pcodep;
    const auto* b = reinterpret_cast<const uint8_t*>(site);
    lvframe* r = f->rtnframe;
    if ((b[0] & (ER_LABEL | ER_OFFSET | ER_ROUTINE | 15u)) != ER_LABEL || !r || r == f) return -1;
    // The entry a call of this site left: the label's line in the
    // buffer's running copy, that copy still the buffer's current one (its
    // key, as entry_resolve_site_in tests a memo of the compiled buffer).
    auto valid = [&](const site_memo& m) {
        const unsigned src = rtn_source(r);
        const rtn_state* st = j->rtnbuf;
        return (src == XD_RTN_NONE || src == XD_RTN_BUFFER) && st && m.site == site && !m.far &&
               m.run_key == st->run_key;
    };
    const site_memo& m = site_slot(site);
    if (!valid(m)) return -1;
    const unsigned n = m.words;
    if (!n || !site_bytes_are<4>(m, site, n)) return -1;
    pcodep = site + n;
    // The actuals and the postconditional may make calls of their own,
    // which may take the entry or change the buffer: the label is kept
    // first, and the entry used only while it still holds.  Mostly the
    // actuals are names passed by reference, which run no code, and there
    // is no postconditional: the entry is as it was.
    site_memo label;
    bool pure = true;
    if (b[0] & ER_PARAMS) {
        pure = actuals_quiet(pcodep);
        if (!pure) std::memcpy(label.bytes, m.bytes, sizeof label.bytes);
        actuals_eval(f);
    }
    if (!pure || *pcodep != 0) {
        if (pure) std::memcpy(label.bytes, m.bytes, sizeof label.bytes);
        if (!postcond_true()) {
            j->errstate &= uint16_t(~ES_CALL_FROM_OUTSIDE);
            return 0;
        }
        if (!valid(m) || m.words != n || std::memcmp(m.bytes, label.bytes, sizeof label.bytes) != 0) {
            entryref er;
            buffer_site_names(label, &er);
            return entry_resolve(f, true, &er);
        }
    } else {
        ++pcodep;   // no postconditional
    }
    // As entry_resolve takes the buffer for the level's routine; the
    // buffer's compiled code is the one valid() found.
    adopt_buffer_object(j->rtnbuf, &j->rtnbuf->run, f, r);
    f->state = FS_EDIT;
    f->blkno = 0;
    f->curblk = const_cast<void*>(m.blk);
    f->lineno = uint16_t(m.to.lineno);
    f->next = m.to.line;
    stap = stap_level_base;
    j->errstate &= uint16_t(~ES_CALL_FROM_OUTSIDE);
    return 1;
}

namespace {

// A call through a remembered far site whose link is still valid: the
// routine's code is the memo's blocks, the code the entry was filled with
// (of the current format), and its target line is where it was.  False
// (nothing done) when the link is no longer valid.
[[gnu::always_inline]] inline bool far_site_enter(lvframe* f, job_rec* j, rtn_state* s, const site_memo& m) {
    const link_memo* lm = link_token_memo(m.link);
    if (!lm || m.to.blkno >= lm->blocks || lm->table[m.to.blkno] != m.blk) return false;
    const uint64_t key = m.rtnkey;
    std::memcpy(s->curname, &key, sizeof key);
    s->curnamelen = m.rtnlen;
    link_state_from_memo(s, lm, m.link);
    const uint16_t ucivol = lm->ucivol;
    f->state = FS_ROUTINE;
    f->rtblkno = lm->first;
    f->rtnloc[0] = uint8_t(ucivol >> 5);
    f->rtnloc[1] = uint8_t(ucivol & 0x1F);
    f->rtnstamp = lm->stamp;
    f->pcodenm = RH_FORMAT_CURRENT;
    f->rtnframe = f;
    rtn_source_set(f, XD_RTN_STORED);
    std::memcpy(f->rtnname, &key, sizeof key);
    f->rtnname[kRtnNameMax] = 0;
    const uint8_t* names = lm->table[0] + RH_CLVN;
    f->clvntab = const_cast<uint8_t*>(names);
    f->locnum = clvn_count(names);
    frame_stored_slots(s, f, ucivol);
    f->blkno = m.to.blkno;
    f->curblk = const_cast<void*>(m.blk);
    f->lineno = uint16_t(m.to.lineno);
    f->next = m.to.line;
    stap = stap_level_base;
    j->errstate &= uint16_t(~ES_CALL_FROM_OUTSIDE);
    return true;
}

// The far site's routine linked by its name (`bytes` the site's words,
// key and rtnlen its routine name) and the label looked up; the entry is
// filled again.  For a stale link (a routine directory changed, maybe by
// the actuals), or an entry the actuals took for a call of their own.
[[gnu::noinline]] int far_site_link(lvframe* f, site_memo& m, const uint16_t* site, unsigned n,
                                    const uint8_t (&bytes)[sizeof site_memo::bytes], uint64_t key, uint8_t rtnlen) {
    job_rec* j = cur_job;
    rtn_state* s = rtn_st();
    rtn_curname_set_key(key, rtnlen);
    f->state = FS_ROUTINE;
    f->rtblkno = 0;
    // A stale link (a routine directory changed, maybe by the actuals), or
    // an entry the actuals took for a call of their own: the routine is
    // linked by its name and the label looked up, and the entry is filled
    // again.
    entryref er;
    far_site_names(bytes, &er);
    rtn_link(f, er.rtn, er.rtnlen);
    f->rtnframe = f;
    rtn_source_set(f, XD_RTN_STORED);
    std::memcpy(f->rtnname, &key, sizeof key);
    f->rtnname[kRtnNameMax] = 0;
    const uint8_t* const saved_names = cur_clvntab;
    NAMESTE** const saved_slots = cur_locptr;
    f->clvntab = const_cast<uint8_t*>(s->blocktab[0] + RH_CLVN);
    f->locnum = table_count(static_cast<const uint8_t*>(f->clvntab));
    frame_stored_slots(s, f, uint16_t((f->rtnloc[0] << 5) | f->rtnloc[1]));
    f->curblk = const_cast<uint8_t*>(s->blocktab[0]);
    f->blkno = 0;
    int32_t target = 0;
    if (er.lablen)
        target = memo_label(nullptr, f->rtblkno, f->rtnstamp, uint16_t((f->rtnloc[0] << 5) | f->rtnloc[1]),
                            er.label, er.lablen, [&] { return stored_label(f, er.label, er.lablen, er.labhash); });
    const bool placed = target >= 0 && position_in_blocks(f, target);
    rtn_link_token link;
    if (placed && rtn_link_token_last(&link)) {
        m.site = site;
        m.owner = nullptr;
        m.where = 0;
        m.stamp = 0;
        m.ucivol = 0;
        site_memo_target(m, f);
        m.link = link;
        m.rtnkey = key;
        m.rtnlen = rtnlen;
        m.far = true;
        m.words = uint8_t(n);
        std::memcpy(m.bytes, bytes, sizeof m.bytes);
    }
    if (!placed) {
        cur_clvntab = saved_names;
        cur_locptr = saved_slots;
        err_raise(err::LINER_4_2);
    }
    stap = stap_level_base;
    j->errstate &= uint16_t(~ES_CALL_FROM_OUTSIDE);
    return 1;
}

// A remembered far site with actuals or a postconditional: these may make
// calls that take the entry for a site of their own, so its bytes are kept
// first and the entry is used only while it is still this site's.
[[gnu::noinline]] int far_site_actuals(lvframe* f, site_memo& m, const uint16_t* site, unsigned n) {
    job_rec* j = cur_job;
    const uint64_t key = m.rtnkey;
    const uint8_t rtnlen = m.rtnlen;
    uint8_t bytes[sizeof site_memo::bytes];
    std::memcpy(bytes, m.bytes, sizeof bytes);
    if (bytes[0] & ER_PARAMS) actuals(f);
    if (!postcond_true()) {
        j->errstate &= uint16_t(~ES_CALL_FROM_OUTSIDE);
        return 0;
    }
    rtn_state* s = rtn_st();
    // The caller's link, for the return to make again.
    f->retlink = s->curlink;
    if (m.site == site && m.far && m.words == n && far_site_enter(f, j, s, m)) return 1;
    return far_site_link(f, m, site, n, bytes, key, rtnlen);
}

}  // namespace

int entry_resolve_far_site(lvframe* f) {
    const uint16_t* site = pcodep;
    site_memo& m = site_slot(site);
    if (m.site != site || !m.far) return -1;
    const unsigned n = m.words;
    if (!n || !site_bytes_are<8>(m, site, n)) return -1;
    pcodep = site + n;
    if ((m.bytes[0] & ER_PARAMS) || *pcodep != 0) return far_site_actuals(f, m, site, n);
    ++pcodep;   // no postconditional
    rtn_state* s = rtn_st();
    // The caller's link, for the return to make again.
    f->retlink = s->curlink;
    if (far_site_enter(f, cur_job, s, m)) return 1;
    uint8_t bytes[sizeof site_memo::bytes];
    std::memcpy(bytes, m.bytes, sizeof bytes);
    return far_site_link(f, m, site, n, bytes, m.rtnkey, m.rtnlen);
}

int entry_resolve(lvframe* f, bool is_do, const entryref* given) {
    job_rec* j = cur_job;
    entryref local;
    const entryref* er = given;
    site_memo* fill = nullptr;
    const site_memo* far = nullptr;
    unsigned far_words = 0;
    site_owner id{};
    const site_memo* bufsite = nullptr;
    unsigned buf_words = 0;
    rtn_link_token link{};
    uint8_t snap[sizeof site_memo::bytes];
    const uint16_t* site = pcodep;
    if (!er) {
        const unsigned form = *reinterpret_cast<const uint8_t*>(site) & (ER_LABEL | ER_OFFSET | ER_ROUTINE | 15u);
        // Only the plain "label" form is remembered, in a routine compiled
        // for the caller's frame (not for a direct-mode line's).
        if (form == ER_LABEL && f->rtnframe && f->rtnframe != f &&
            (rtn_source(f->rtnframe) == XD_RTN_STORED || rtn_source(f->rtnframe) == XD_RTN_COMPILED))
            if (int hit = site_resolve(f, &fill, &id, snap); hit >= 0) return hit ? 2 : 0;
        // A far reference leads to the same place from wherever it is
        // written; only a DO or $$ is remembered.
        if (is_do && (form & ER_ROUTINE) && (far_words = far_site_words(site)) != 0)
            far = far_site_find(site, far_words, &fill, snap);
        // A call that takes the compiled buffer as its routine finds the
        // label's line through the entry its site left.
        if (form == ER_LABEL && !fill) {
            const lvframe* r = f->rtnframe ? f->rtnframe : f;
            const rtn_state* st = j->rtnbuf;
            if ((rtn_source(r) == XD_RTN_NONE || rtn_source(r) == XD_RTN_BUFFER) && st && st->head &&
                (buf_words = site_words(site)) != 0) {
                id = {st, 0, st->version, 0};
                bufsite = buffer_site_find(site, buf_words, id, &fill, snap);
            }
        }
        if (far) {
            far_site_names(far->bytes, &local);
            pcodep = site + far_words;
        } else if (bufsite) {
            buffer_site_names(*bufsite, &local);
            pcodep = site + buf_words;
        } else {
            entryref_parse(&local, true);
        }
        er = &local;
        if (local.form & ERF_PARAMS) actuals(f);
        if (!postcond_true()) {
            j->errstate &= uint16_t(~ES_CALL_FROM_OUTSIDE);
            return 0;
        }
    }
    // A typed line whose level an earlier line's GOTO left in a stored
    // routine (the direct-mode level, and XECUTE levels above it) holds the
    // line's compiled names and slots, not the routine's: a reference to
    // that routine's labels from it is made as a reference naming the
    // routine, so that the level gets the routine's names and a slot table
    // of its own, and the routine is linked again by its name (the job's
    // link may be another routine's since, by a call or a transfer that
    // failed after linking).
    entryref named;
    if (const lvframe* owner = f->rtnframe ? f->rtnframe : f;
        !er->rtnlen && line_tables_own(owner) && rtn_source(owner) == XD_RTN_STORED) {
        named = *er;
        named.rtnlen = uint8_t(rtn_name_len(owner->rtnname));
        std::memcpy(named.rtnbuf, owner->rtnname, named.rtnlen);
        named.rtn = named.rtnbuf;
        named.form = uint8_t(named.form | ERF_ROUTINE);
        er = &named;
    }
    const bool was_own = f->rtnframe == f;
    const bool was_xecute = f->state == FS_XECUTE;
    if (er->rtnlen) rtn_curname_set(er->rtn, er->rtnlen);
    if (er->offset < 0) err_raise(err::MINUS_2_14);
    f->state = FS_ROUTINE;
    int result = 2;
    const uint8_t* const saved_names = cur_clvntab;
    NAMESTE** const saved_slots = cur_locptr;
    auto liner = [&]() {
        cur_clvntab = saved_names;
        cur_locptr = saved_slots;
        err_raise(err::LINER_4_2);
    };

    if (er->rtnlen) {
        const uint16_t prev_locnum = f->rtnframe ? f->rtnframe->locnum : 0;
        f->rtblkno = 0;
        // The caller's link, for the return to make again.
        f->retlink = rtn_st()->curlink;
        // A call made by the actuals may have taken the entry for a site
        // of its own; the entry is used only while it is still this site's.
        // (It is filled again by a later call.)
        if (far && (far->site != site || !far->far || far->words != far_words)) far = nullptr;
        if (!far || !rtn_link_by_token(f, far->link)) {
            if (far) {
                // The site's entry, but its link is stale: linked anew
                // below, and the entry is filled again.
                fill = const_cast<site_memo*>(far);
                std::memcpy(snap, far->bytes, 2 * size_t(far_words));
            }
            far = nullptr;
            rtn_link(f, er->rtn, er->rtnlen);
            if (fill && !rtn_link_token_last(&link)) fill = nullptr;
        }
        rtn_state* s = rtn_st();
        f->rtnframe = f;
        rtn_source_set(f, XD_RTN_STORED);
        frame_name_copy(f, er->rtn, er->rtnlen);
        f->clvntab = const_cast<uint8_t*>(s->blocktab[0] + RH_CLVN);
        f->locnum = table_count(static_cast<const uint8_t*>(f->clvntab));
        void** table;
        const bool here = lvl_saves_at(f->level);
        if (!is_do && (was_own || was_xecute) && f->locptr && !is_adopt_table(f->locptr)) {
            // The slot table keeps its place and is sized to the new routine.
            table = f->locptr;
            if (here) lvl_mark_slots_stale();
        } else {
            if (!is_do && here) {
                if (f->locptr) std::memset(f->locptr, 0, sizeof(void*) * prev_locnum);
                lvl_mark_slots_stale();
            }
            stap_align8();
            table = reinterpret_cast<void**>(stap);
        }
        frame_slots_at(f, table);
        result = 1;
        // A label or an offset positions the frame below; only "^routine"
        // starts at the first line here.
        if (!er->lablen && !(er->form & ERF_OFFSET) && !position_far(f, far, 0)) liner();
        f->lineno = 0;
    } else if (f->rtnframe && f->rtnframe != f) {
        // Error texts name the routine of every routine level.
        std::memcpy(f->rtnname, f->rtnframe->rtnname, sizeof f->rtnname);
    }

    lvframe* r = f->rtnframe ? f->rtnframe : f;
    if (rtn_source(r) == XD_RTN_STORED && rtn_st()->blocktab[0]) {
        f->curblk = const_cast<uint8_t*>(rtn_st()->blocktab[0]);
        f->blkno = 0;
    }
    if (er->lablen || (er->form & ERF_OFFSET)) {
        int32_t target = er->offset;
        switch (rtn_source(r)) {
        case XD_RTN_NONE:
            if (!rtn_st()->head) liner();
            [[fallthrough]];
        case XD_RTN_BUFFER:
            result = adopt_buffer(f, r);
            r = f;
            [[fallthrough]];
        case XD_RTN_COMPILED: {
            if (bufsite && result == 1) {
                // The site's entry holds the label's line while it is still
                // this site's and of this code (the actuals may have
                // changed the buffer or taken the entry).
                const rtn_object* o = rtn_buffer_object();
                const rtn_state* st = rtn_st();
                if (o && bufsite->site == site && !bufsite->far && bufsite->words == buf_words &&
                    bufsite->owner == st && bufsite->stamp == st->version && bufsite->blk == o->pcode) {
                    f->state = FS_EDIT;
                    f->blkno = 0;
                    f->curblk = o->pcode;
                    f->lineno = uint16_t(bufsite->to.lineno);
                    f->next = bufsite->to.line;
                    break;
                }
            }
            if (er->lablen) {
                const rtn_object* o = rtn_buffer_object();
                const rtn_state* st = rtn_st();
                int line = !o ? -1
                              : memo_label(st, 0, st->version, 0, er->label, er->lablen, [&] {
                                    return int32_t(label_find(er->lablen, er->label, er->labhash, o->labels));
                                });
                if (line < 0) liner();
                target += line;
            }
            if (!position_in_buffer(f, target)) liner();
            break;
        }
        case XD_RTN_STORED: {
            if (far) {
                // The remembered site names no offset: its target is the
                // label's line.
                if (!position_far(f, far, far->to.lineno)) liner();
                break;
            }
            if (er->lablen) {
                int32_t line = memo_label(nullptr, r->rtblkno, r->rtnstamp, uint16_t((r->rtnloc[0] << 5) | r->rtnloc[1]), er->label, er->lablen,
                                          [&] { return stored_label(r, er->label, er->lablen, er->labhash); });
                if (line < 0) liner();
                target += line;
            }
            if (!position_in_blocks(f, target)) liner();
            break;
        }
        }
    }
    if (fill && far_words && result == 1 && r == f && rtn_source(f) == XD_RTN_STORED) {
        // A far site: where it led, with the link that got there.
        fill->site = site;
        fill->owner = nullptr;
        fill->where = 0;
        fill->stamp = 0;
        fill->ucivol = 0;
        site_memo_target(*fill, f);
        fill->link = link;
        fill->rtnkey = rtn_name_key(er->rtn, er->rtnlen);
        fill->rtnlen = er->rtnlen;
        fill->far = true;
        fill->words = uint8_t(far_words);
        std::memcpy(fill->bytes, snap, 2 * size_t(far_words));
        fill = nullptr;
    }
    if (fill && buf_words && result == 1 && r == f && rtn_source(f) == XD_RTN_COMPILED && f->state == FS_EDIT &&
        id.owner == j->rtnbuf && id.stamp == j->rtnbuf->version) {
        // A site that took the buffer as its routine: the label's line.
        fill->site = site;
        fill->owner = id.owner;
        fill->where = 0;
        fill->stamp = id.stamp;
        fill->ucivol = 0;
        site_memo_target(*fill, f);
        fill->to.blkno = 0;
        fill->far = false;
        fill->link = {};
        fill->words = uint8_t(buf_words);
        std::memcpy(fill->bytes, snap, 2 * size_t(buf_words));
        fill = nullptr;
    }
    site_owner now;
    if (fill && !far_words && result == 2 && r == f->rtnframe && r != f && site_owner_of(r, &now) && site_owner_is_same(now, id)) {
        // A site worth remembering (site_resolve looked at its form and
        // routine, which the actuals did not change): what it led to.
        const unsigned n = site_words(reinterpret_cast<const uint16_t*>(snap));
        fill->site = site;
        fill->owner = id.owner;
        fill->where = id.where;
        fill->stamp = id.stamp;
        fill->ucivol = id.ucivol;
        site_memo_target(*fill, f);
        fill->far = false;
        fill->link = {};
        fill->words = uint8_t(n);
        std::memcpy(fill->bytes, snap, 2 * size_t(n));
    }
    stap = stap_level_base;
    j->errstate &= uint16_t(~ES_CALL_FROM_OUTSIDE);
    return result;
}

int entry_resolve_line(lvframe* f, bool is_do) {
    // "+n" from a typed line whose level holds a stored routine: a
    // reference naming that routine (entry_resolve).
    if (const lvframe* owner = f->rtnframe ? f->rtnframe : f;
        line_tables_own(owner) && rtn_source(owner) == XD_RTN_STORED && pcodep[1] != 0) [[unlikely]]
        return entry_resolve(f, is_do, nullptr);
    // Mostly a line of the running stored routine by its number (a label
    // the compiler resolved, or "+n"): the number is a small literal, no
    // actuals and no postconditional follow, and the line is found in the
    // block table directly.  Anything else, or a line not found (an
    // error), takes the general way below with nothing consumed.
    int32_t line;
    if (const uint16_t* after = plain_line_number(pcodep, &line)) {
        const lvframe* r = f->rtnframe ? f->rtnframe : f;
        if (rtn_source(r) == XD_RTN_STORED && position_in_blocks(f, line)) {
            pcodep = after;
            f->state = FS_ROUTINE;
            if (f->rtnframe != f) std::memcpy(f->rtnname, f->rtnframe->rtnname, sizeof f->rtnname);
            stap = stap_level_base;
            return 2;
        }
    }
    uint8_t kind = *reinterpret_cast<const uint8_t*>(pcodep);
    ++pcodep;   // the form word
    int32_t target;
    if (*pcodep == 0) {
        // Argumentless DO: the lines after the caller's current line, one
        // dot level deeper.
        ++pcodep;
        lvframe* p = f->parent;
        if (!p || p->state == FS_XECUTE) return 0;
        target = p->lineno;
        f->dotlevel = uint8_t(p->dotlevel + 1);
    } else {
        target = clamp_offset(opnd_int()) - 1;
        if (target < 0) err_raise(err::LINER_4_2);
        if (kind & ER_PARAMS) actuals(f);
        if (!postcond_true()) return 0;
    }
    f->state = FS_ROUTINE;
    int result = 2;
    lvframe* r = f->rtnframe ? f->rtnframe : f;
    switch (rtn_source(r)) {
    case XD_RTN_STORED:
        if (!position_in_blocks(f, target)) err_raise(err::LINER_4_2);
        break;
    case XD_RTN_NONE:
        if (!rtn_st()->head) err_raise(err::LINER_4_2);
        [[fallthrough]];
    case XD_RTN_BUFFER:
        result = adopt_buffer(f, r);
        [[fallthrough]];
    case XD_RTN_COMPILED:
        if (!position_in_buffer(f, target)) err_raise(err::LINER_4_2);
        break;
    }
    if (f->rtnframe != f) std::memcpy(f->rtnname, f->rtnframe->rtnname, sizeof f->rtnname);
    stap = stap_level_base;
    return result;
}

// ---- returning into a caller -------------------------------------------------------------

namespace {

// An XECUTE level returns into an XECUTE level: the caller takes the
// callee's routine name and the routine buffer.
[[gnu::noinline]] void relink_xecute(lvframe* p, const lvframe* f) {
    size_t n = strnlen(f->rtnname, kRtnNameMax);
    if (n) {
        frame_name_copy(p, f->rtnname, n);
        rtn_curname_set(f->rtnname, n);
    }
    p->rtnframe = p;
    p->rtblkno = 0;
    rtn_source_set(p, XD_RTN_BUFFER);
}

// The caller's stored routine linked again without the link its call
// left (none, or no longer valid): by the link it had or by its name.  A
// routine saved anew meanwhile must still fit the caller's return point.
[[gnu::noinline]] void relink_stored_anew(lvframe* p, lvframe* r, const rtn_link_token& back) {
    rtn_state* s = rtn_st();
    const uint32_t old_stamp = r->rtnstamp;
    const uint8_t old_format = r->pcodenm;
    const uint16_t old_locnum = r->locnum;
    if (!r->rtblkno || !rtn_link_by_token(r, back, r->rtblkno))
        rtn_link(r, r->rtnname, rtn_name_len(r->rtnname));
    // A typed line runs its own code with its own names: only the link
    // is the routine's.
    if (line_tables_own(r)) return;
    const uint8_t* first = s->blocktab[0];
    r->clvntab = const_cast<uint8_t*>(first + RH_CLVN);
    const uint16_t locnum = table_count(first + RH_CLVN);
    if (r->rtnstamp != old_stamp) {
        if (r->pcodenm < old_format) err_raise(err::CLOBR_4_8, 6);
        if (locnum != old_locnum || p->state != FS_ROUTINE) err_raise(err::CLOBR_4_8, 14);
        // The code around the caller's return point must be what it was.
        const uint8_t* old_blk = static_cast<const uint8_t*>(p->curblk);
        const uint8_t* new_blk = p->blkno <= kMaxCodeBlocks ? s->blocktab[p->blkno] : nullptr;
        if (!new_blk) err_raise(err::CLOBR_4_8, 15);
        const auto* ret = reinterpret_cast<const uint8_t*>(p->xsavesep);
        if (ret >= old_blk && ret < old_blk + kRtnBlock) ret = new_blk + (ret - old_blk);
        if (ret < new_blk + 4 || ret + 4 > new_blk + kRtnBlock || std::memcmp(ret - 4, p->retcheck, 8) != 0)
            err_raise(err::CLOBR_4_8, 15);
        if (cur_locptr && locnum) std::memset(cur_locptr, 0, sizeof(void*) * locnum);
    }
    r->locnum = locnum;
}

// A frame on a routine line whose block moved from `old` to `now`.
[[gnu::noinline]] void frame_follow_block(lvframe* q, const uint8_t* old, const uint8_t* now) {
    // Only pointers into the old block move: a frame that has no current
    // or next line yet keeps its null.
    auto follow = [&](const uint16_t* at) {
        const auto* b = reinterpret_cast<const uint8_t*>(at);
        if (!b || b < old || b > old + kRtnBlock) return at;
        return reinterpret_cast<const uint16_t*>(now + (b - old));
    };
    q->pcode = follow(q->pcode);
    q->cur = follow(q->cur);
    q->next = follow(q->next);
    q->xsavesep = follow(q->xsavesep);
    // A FOR of the level whose body made the call goes on in the new block
    // too.
    for_move_code(q, old, now, kRtnBlock);
    q->curblk = const_cast<uint8_t*>(now);
}

}  // namespace

namespace {

// The job's current routine name made the routine frame's.
void curname_of_frame(const lvframe* r) {
    if constexpr (std::endian::native == std::endian::little) {
        // The name taken as one word: it ends at its first zero byte (the
        // lowest byte the test below marks), and what follows that byte is
        // cleared.
        uint64_t key;
        static_assert(sizeof r->rtnname >= sizeof key);
        std::memcpy(&key, r->rtnname, sizeof key);
        const uint64_t zero = (key - 0x0101010101010101ull) & ~key & 0x8080808080808080ull;
        const unsigned len = zero ? unsigned(std::countr_zero(zero)) / 8 : 8u;
        if (len < 8) key &= (uint64_t(1) << (8 * len)) - 1;
        rtn_curname_set_key(key, len);
    } else {
        rtn_curname_set(r->rtnname, rtn_name_len(r->rtnname));
    }
}

// Frames on routine lines from p down to its routine frame r follow their
// blocks when these moved.
void frames_follow_blocks(lvframe* p, const lvframe* r, const rtn_state* s) {
    for (lvframe* q = p; q; q = q->parent) {
        if (q->state == FS_ROUTINE && q->blkno < kMaxCodeBlocks) {
            const uint8_t* now = s->blocktab[q->blkno];
            auto* old = static_cast<const uint8_t*>(q->curblk);
            if (now && old && now != old) frame_follow_block(q, old, now);
        }
        if (q == r) break;
    }
}

}  // namespace

namespace {

// rtn_relink_caller but for its short way.
[[gnu::noinline]] void relink_caller_general(lvframe* p, lvframe* r, const lvframe* f) {
    if (p->state == FS_XECUTE && f->state == FS_XECUTE) {
        relink_xecute(p, f);
        return;
    }
    rtn_state* s = rtn_st();
    switch (rtn_source(r)) {
    case XD_RTN_STORED: {
        // Mostly the link the call left is still good, and of the code the
        // caller runs (the same chain, stamp and place): the caller's
        // routine fields stay as they are.
        const rtn_link_token& back = f->retlink;
        const link_memo* lm = link_token_memo(back);
        if (lm && lm->first == r->rtblkno && lm->stamp == r->rtnstamp &&
            lm->ucivol == uint16_t((r->rtnloc[0] << 5) | r->rtnloc[1])) {
            link_state_from_memo(s, lm, back);
            // The blocks may be another copy of the same code (a typed
            // line's names are its own).
            if (const uint8_t* names = lm->table[0] + RH_CLVN; r->clvntab != names && !line_tables_own(r)) {
                r->clvntab = const_cast<uint8_t*>(names);
                r->locnum = table_count(names);
            }
        } else {
            relink_stored_anew(p, r, back);
        }
        curname_of_frame(r);
        frames_follow_blocks(p, r, s);
        break;
    }
    case 3:
        rtn_unlink();
        s->blocktab[0] = static_cast<const uint8_t*>(r->curblk);
        s->blocktab[1] = nullptr;
        s->linked = RL_BUFFER;
        s->curnamelen = 0;
        break;
    default:
        break;
    }
}

}  // namespace

bool rtn_relink_caller(lvframe* p, lvframe* f) {
    lvframe* r = p->rtnframe ? p->rtnframe : p;
    // A caller whose routine is none or the buffer as it stands (a
    // direct-mode line's) has no link to make again, unless an XECUTE
    // level returns into another.
    if (const unsigned src = rtn_source(r);
        (src == XD_RTN_NONE || src == XD_RTN_BUFFER) && !(p->state == FS_XECUTE && f->state == FS_XECUTE))
        return false;
    // Mostly a call of another routine returns into the level of the
    // stored routine that made it, the link the call left is still good
    // and of the code that level runs (the same chain, stamp, place and
    // blocks), and the level was linked by its name: the job's link state
    // is made the memo's again and the level's fields stay as they are.
    const link_memo* lm;
    if (p == r && p->state == FS_ROUTINE && rtn_source(r) == XD_RTN_STORED &&
        (lm = link_token_memo(f->retlink)) != nullptr && lm->first == r->rtblkno && lm->stamp == r->rtnstamp &&
        lm->ucivol == uint16_t((r->rtnloc[0] << 5) | r->rtnloc[1]) && r->clvntab == lm->table[0] + RH_CLVN &&
        r->blkno < lm->blocks && r->curblk == lm->table[r->blkno]) {
        uint64_t key;
        static_assert(sizeof r->rtnname >= sizeof key);
        std::memcpy(&key, r->rtnname, sizeof key);
        if (key == lm->name) {
            rtn_state* s = rtn_st();
            link_state_from_memo(s, lm, f->retlink);
            std::memcpy(s->curname, &key, sizeof key);
            s->curnamelen = lm->len;
            return true;
        }
    }
    relink_caller_general(p, r, f);
    return false;
}

bool rtn_next_block(lvframe* f) {
    rtn_state* s = rtn_st();
    lvframe* r = f->rtnframe ? f->rtnframe : f;
    if (rtn_source(r) != XD_RTN_STORED || s->linked != RL_STORED) return false;
    unsigned b = unsigned(f->blkno) + 1;
    if (b >= kMaxCodeBlocks || !s->blocktab[b]) return false;
    const uint8_t* blk = s->blocktab[b];
    const uint16_t* line = pblock_line(blk, pblock16(blk, PB_FIRST));
    if (!line) return false;
    f->blkno = uint16_t(b);
    f->curblk = const_cast<uint8_t*>(blk);
    f->next = line;
    return true;
}

void frame_own_slots(lvframe* f) {
    lvframe* r = f->rtnframe ? f->rtnframe : f;
    f->locptr = slot_table_new(r->locnum);
    f->clvntab = r->clvntab;
    f->locnum = r->locnum;
    f->pcodenm = r->pcodenm;
    std::memcpy(f->rtnname, r->rtnname, sizeof f->rtnname);
    f->xdflags = r->xdflags;
    f->rtblkno = r->rtblkno;
    f->rtnloc[0] = r->rtnloc[0];
    f->rtnloc[1] = r->rtnloc[1];
    f->rtnstamp = r->rtnstamp;
    f->rtnframe = f;
    cur_locptr = reinterpret_cast<NAMESTE**>(f->locptr);
    cur_clvntab = static_cast<const uint8_t*>(f->clvntab);
}

}  // namespace zvk
