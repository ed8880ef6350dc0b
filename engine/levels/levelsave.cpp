// Level saves: newframe records, NEW of special variables, taking names
// out of the symbol table, and the restore at the end of a level.
#include "engine/levels/levels.h"

#include <cstring>

#include "database/database.h"
#include "engine/commands/commands.h"
#include "base/errors.h"
#include "engine/vm/vm.h"
#include "engine/job/job.h"
#include "engine/locals/locals.h"
#include "base/memory.h"
#include "engine/compiler/pcode.h"
#include "engine/functions/functions.h"
#include "base/stringstack.h"

namespace zvk {

namespace {

// The user Z command's argument area: a 16-bit count and 9 values.

struct zargs_save {
    uint16_t engine_call;   // the job's flag bit 0x100
    uint16_t ucivol;        // 0 when not asked
    uint32_t pad_;
    char area[kArgAreaBytes];
};

// Partition blocks of this file carry their size in their first 16 bits.
void* block_new(size_t size) {
    void* b = part_alloc(size);
    std::memset(b, 0, size);
    *static_cast<uint16_t*>(b) = uint16_t(size);
    return b;
}

void block_free(void* b) {
    if (!b) return;
    part_free(b, *static_cast<uint16_t*>(b));
}

// A saved block: the 8-byte size head, then the data.
constexpr size_t kHead = 8;
void* saved_new(size_t bytes) { return static_cast<char*>(block_new(kHead + bytes)) + kHead; }
void saved_free(void* data) {
    if (data) block_free(static_cast<char*>(data) - kHead);
}

newframe*& chain_head(job_rec* j) { return j->levsaves; }

bool is_end(const newframe* r) { return !r || r->nftype == NFT_NONE; }

// The partition class size a record of `bytes` is given: all of it is
// used for swaps.
constexpr size_t record_class(size_t bytes) { return part_class_size[size_t(part_class_of(bytes))]; }
constexpr size_t swaps_in(size_t bytes) { return (bytes - sizeof(newframe)) / sizeof(swap_save); }
// Record sizes: of the other types; an INCLUSIVE one's first (room for one
// swap: a call of one formal); the size a full one of few swaps grows to
// (the few names of a NEW and a call's formals); the largest.
constexpr size_t kPlainRecord = record_class(sizeof(newframe));
constexpr size_t kFirstInclusive = record_class(sizeof(newframe) + sizeof(swap_save));
constexpr size_t kGrownInclusive = record_class(sizeof(newframe) + 5 * sizeof(swap_save));
static_assert(swaps_in(kFirstInclusive) >= 1 && swaps_in(kGrownInclusive) > swaps_in(kFirstInclusive));
static_assert(record_class(kRecordBytesMax) == kRecordBytesMax && kRecordBytesMax > kGrownInclusive);

// Frees a record's block; the class of the usual size is a constant.
[[gnu::always_inline]] inline void record_release(job_rec* j, newframe* r) {
    if (r->blksize == kFirstInclusive) lv::release(j, r, kFirstInclusive);
    else lv::release(j, r, r->blksize);
}

// A record of `size` bytes for the current level, pushed.  Inlined where
// the size is a constant, whose class then is one too.
[[gnu::always_inline]] inline newframe* record_push(job_rec* j, uint8_t type, size_t size) {
    // Records come from the heap's class lists: one is taken and given
    // back by every level that binds parameters or NEWs a name.
    auto* r = static_cast<newframe*>(lv::alloc(j, size));
    // The swap places are read only up to nswaps: the head is cleared.
    std::memset(r, 0, sizeof(newframe));
    r->blksize = uint16_t(size);
    r->nftype = type;
    r->level = j->dstack;
    level_rare_at(j, r->level);
    newframe* old = chain_head(j);
    if (old && old->nftype == NFT_NONE) old->level = -1;
    r->nflink = old;
    chain_head(j) = r;
    return r;
}

// The size of an INCLUSIVE record for `want` swaps: the first size for
// one, the grown size for a few, else as many as fit the largest.
size_t inclusive_size(size_t want) {
    if (want <= swaps_in(kFirstInclusive)) return kFirstInclusive;
    if (want <= swaps_in(kGrownInclusive)) return kGrownInclusive;
    if (want >= swaps_in(kRecordBytesMax)) return kRecordBytesMax;
    return record_class(sizeof(newframe) + want * sizeof(swap_save));
}

// Moves the newest record (only the chain's head points to it) into a
// block of `size` bytes.
newframe* record_move(job_rec* j, newframe* r, size_t size) {
    auto* n = static_cast<newframe*>(lv::alloc(j, size));
    std::memcpy(n, r, sizeof(newframe) + sizeof(swap_save) * r->nswaps);
    n->blksize = uint16_t(size);
    chain_head(j) = n;
    record_release(j, r);
    return n;
}

// ---- the running level's slot cache --------------------------------------------

// Clears every slot of the running level's cache that holds the entry.
void slots_forget(const NAMESTE* e) {
    uint16_t n = cur_slot_count();
    for (uint16_t i = 0; i < n; ++i)
        if (cur_locptr[i] == e) cur_locptr[i] = nullptr;
}

// Whether the running level's compiled-name table names slot `index` with
// the entry's name.
bool slot_names(uint16_t index, const NAMESTE* e) {
    if (index == kNoSlot || index >= cur_slot_count()) return false;
    const uint8_t* item = cur_clvntab + 4 + 4 * size_t(index);
    uint16_t off;
    std::memcpy(&off, item + 2, 2);
    uint8_t len = 0;
    uint64_t name = lvname_pack(reinterpret_cast<const char*>(cur_clvntab + off), item[1], &len);
    return name == e->lvname && len == e->lvnlen;
}

void letter_set(job_rec* j, NAMESTE* e) {
    if (e->lvnlen != 1) return;
    int slot = one_letter_slot(static_cast<unsigned char>(e->lvname >> 56));
    if (slot >= 0) j->lnames1[slot] = e;
}

// Puts a saved entry back into the symbol table.
void name_restore(job_rec* j, NAMESTE* e) {
    lvn_link_name(j, e);
    letter_set(j, e);
    if (slot_names(e->index, e)) cur_locptr[e->index] = e;
}

// Releases an entry that is no longer in the symbol table: its value
// record goes with it unless another name still holds it.
void name_release(job_rec* j, NAMESTE* e) {
    if (DV* d = e->dv) {
        if (d->usecnt == 0) {
            dv_release(j, d);
            lvn_dv_free(j, d);
        } else {
            --d->usecnt;
        }
        e->dv = nullptr;
    }
    lvn_name_free(j, e);
}

// Takes the current entry of a name out of the symbol table and releases it.
void name_drop_current(job_rec* j, uint64_t lvname) {
    NAMESTE* cur = lvn_find_name(j, lvname);
    if (!cur) return;
    slots_forget(cur);
    lvn_unlink_name(j, cur);
    name_release(j, cur);
}

// ---- restore by record type ------------------------------------------------------

void sysvar_restore(job_rec* j, lvl_sysvar* v) {
    switch (v->kind) {
    case SVK_PLACE:
        break;
    case SVK_TEST:
        j->test = v->value;
        break;
    case SVK_ZARGS: {
        auto* z = static_cast<zargs_save*>(v->saved);
        if (!z) break;
        if (j->argtab) std::memcpy(j->argtab, z->area, kArgAreaBytes);
        if (z->engine_call) j->flags = uint16_t(j->flags | JF_ENGINE_CALL);
        else j->flags = uint16_t(j->flags & ~JF_ENGINE_CALL);
        if (z->ucivol) j->ucivol = z->ucivol;
        break;
    }
    case SVK_ESTACK:
        j->estack = v->value;
        break;
    case SVK_ETRAP:
        // The kept copy itself goes back: a level whose job has no room
        // left still ends with its $ETRAP, and with its NEWed names.
        etrap_adopt(static_cast<etrap_text*>(v->saved));
        v->saved = nullptr;
        break;
    case SVK_ZREF:
        if (v->saved && j->curnaked) {
            std::memcpy(j->curnaked, v->saved, sizeof(naked_ind));
            // The descriptor names the same node again, but its cached
            // directory state is looked up afresh.
            j->curnaked->gnakdir = 0;
        }
        break;
    default:
        err_internal(6616, long(v->kind));
    }
}

void restore_inclusive(job_rec* j, newframe* r) {
    // Newest first: a name saved twice at one level comes back as it was
    // before the first save.
    for (NAMESTE* s = r->saved; s;) {
        NAMESTE* next = s->next;
        r->saved = next;
        if (s->nameflag & kSwapSave) {
            lvl_swap_restore(j, s);
            s = next;
            continue;
        }
        s->next = nullptr;
        name_drop_current(j, s->lvname);
        if (s->dv) name_restore(j, s);
        else lvn_name_free(j, s);   // a place holder: the name did not exist
        s = next;
    }
    r->saved = nullptr;
    lvl_swaps_restore(j, r);
}

// The special variables go back in a pass of their own, before the record
// and its nodes are freed, so an internal error leaves nothing half freed.
void restore_sysvars(job_rec* j, newframe* r) {
    for (lvl_sysvar* v = r->sysvars; v; v = v->next) sysvar_restore(j, v);
}

// Drops the slots of the names not marked SELECT, clears the mark of the
// others, and unlinks every unmarked name from the job's name queues (and
// from the one-letter table) before handing it to take.
template <typename F>
void take_unselected(job_rec* j, F&& take) {
    uint16_t n = cur_slot_count();
    for (uint16_t i = 0; i < n; ++i) {
        NAMESTE* e = cur_locptr[i];
        if (e && !(e->nameflag & SELECT)) cur_locptr[i] = nullptr;
    }
    for (int q = 0; q < kNameQueues; ++q) {
        NAMESTE** link = &j->lnames[q];
        while (NAMESTE* e = *link) {
            if (e->nameflag & SELECT) {
                e->nameflag = uint16_t(e->nameflag & ~SELECT);
                link = &e->next;
                continue;
            }
            *link = e->next;
            ++lvn_names_epoch;
            if (e->lvnlen == 1) {
                int slot = one_letter_slot(static_cast<unsigned char>(e->lvname >> 56));
                if (slot >= 0 && j->lnames1[slot] == e) j->lnames1[slot] = nullptr;
            }
            take(e);
        }
    }
}

void restore_exclusive(job_rec* j, newframe* r) {
    for (NAMESTE* x = r->excl; x; x = x->next) lvn_select_name(j, x->lvname);
    // Every unmarked name was made inside the level.
    take_unselected(j, [j](NAMESTE* e) {
        e->next = nullptr;
        name_release(j, e);
    });
    for (NAMESTE* s = r->saved; s;) {
        NAMESTE* next = s->next;
        s->next = nullptr;
        name_restore(j, s);
        s = next;
    }
    r->saved = nullptr;
    while (NAMESTE* x = r->excl) {
        r->excl = x->next;
        lvn_name_free(j, x);
    }
}

void restore_znew(job_rec* j, newframe* r) {
    for (NAMESTE* s = r->saved; s;) {
        NAMESTE* next = s->next;
        s->next = nullptr;
        if (NAMESTE* cur = lvn_find_name(j, s->lvname)) {
            DV* d = cur->dv;
            // A killed record would be a candidate for the tidy-up that an
            // allocation of the merge may run: it counts as undefined while
            // the saved nodes are merged in.
            bool killed = (d->dvflag & KILLED) != 0;
            if (killed) d->dvflag = DV_UNDEF;
            lvn_merge_copy(d, s->dv);
            if (killed && dv_type(d) == TYPEUNDF && !d->subs) d->dvflag = DV_KILLED;
            name_release(j, s);
        } else {
            if (dv_type(s->dv) == TYPEUNDF && !s->dv->subs) s->dv->dvflag = DV_KILLED;
            s->index = kNoSlot;
            name_restore(j, s);
        }
        s = next;
    }
    r->saved = nullptr;
}

void record_free(job_rec* j, newframe* r) {
    // Whatever a failed restore left behind goes back to the heap.
    while (NAMESTE* s = r->saved) {
        r->saved = s->next;
        name_release(j, s);
    }
    while (NAMESTE* x = r->excl) {
        r->excl = x->next;
        lvn_name_free(j, x);
    }
    if (r->nswaps) lvl_swaps_free(j, r);
    while (lvl_sysvar* v = r->sysvars) {
        r->sysvars = v->next;
        if (v->kind == SVK_ETRAP) etrap_discard(static_cast<etrap_text*>(v->saved));
        else saved_free(v->saved);
        block_free(v);
    }
    record_release(j, r);
}

void restore_one(job_rec* j, newframe* r) {
    struct Free {
        job_rec* j;
        newframe* r;
        ~Free() { record_free(j, r); }
    } guard{j, r};
    switch (r->nftype) {
    case NFT_INCLUSIVE:
        restore_sysvars(j, r);
        restore_inclusive(j, r);
        break;
    case NFT_EXCLUSIVE:
        restore_exclusive(j, r);
        break;
    case NFT_ZNEW:
        restore_znew(j, r);
        break;
    case NFT_LOCALS:
        lvn_set_leave(j);
        break;
    default:
        break;
    }
}

// ---- taking names ----------------------------------------------------------------

NAMESTE* take_ref(varref* ref, int mode) {
    job_rec* j = cur_job;
    const bool slot_form = ref->kind == REF_SLOT;
    if (mode == 1) {
        // The record first: its allocation may run the tidy-up of the
        // symbol table, which must not run while an entry is held here.
        lvl_level_record(NFT_INCLUSIVE);
        lvn_lookup(0, ref);
        NAMESTE* e = j->lastlname;
        if (e) {
            lvn_unlink_name(j, e);
            slots_forget(e);
            j->lastlname = nullptr;
            e->index = slot_form ? ref->index : kNoSlot;
            e->next = nullptr;
            return e;
        }
        NAMESTE* p = lvn_name_alloc(j, ref->name, ref->namelen);
        p->index = slot_form ? ref->index : kNoSlot;
        return p;
    }
    NAMESTE* copy = lvn_name_alloc(j, 0, 1);
    lvn_lookup(0, ref);
    copy->lvname = ref->name;
    copy->lvnlen = ref->namelen;
    copy->name_hash = lvname_hash(ref->name);
    copy->index = kNoSlot;
    if (NAMESTE* e = j->lastlname) {
        letter_set(j, e);
        e->nameflag = uint16_t(e->nameflag | SELECT);
    }
    return copy;
}


}  // namespace

// ---- records -------------------------------------------------------------------------

newframe* lvl_newest() {
    job_rec* j = cur_job;
    newframe* r = j ? chain_head(j) : nullptr;
    return is_end(r) ? nullptr : r;
}

newframe* lvl_new_record(uint8_t type) {
    job_rec* j = cur_job;
    // An INCLUSIVE record starts with room for one swap (a call of one
    // formal); the sizes are constants, so is their class.
    if (type == NFT_INCLUSIVE) return record_push(j, type, kFirstInclusive);
    return record_push(j, type, kPlainRecord);
}

newframe* lvl_level_record(uint8_t type) {
    newframe* r = lvl_newest();
    if (r && r->nftype == type && r->level == cur_job->dstack) return r;
    return lvl_new_record(type);
}

newframe* lvl_swap_record(unsigned more) {
    job_rec* j = cur_job;
    const size_t ask = more ? more : 1;
    newframe* r = lvl_newest();
    if (!r || r->nftype != NFT_INCLUSIVE || r->level != j->dstack) {
        if (ask == 1) return record_push(j, NFT_INCLUSIVE, kFirstInclusive);
        return record_push(j, NFT_INCLUSIVE, inclusive_size(ask));
    }
    const size_t room = r->swap_room();
    const size_t want = size_t(r->nswaps) + ask;
    if (r->saved || want <= room || room >= swaps_in(kRecordBytesMax)) return r;
    const size_t size = inclusive_size(want);
    if (size <= r->blksize) return r;
    return record_move(j, r, size);
}

lvl_sysvar* lvl_sysvar_node() {
    newframe* r = lvl_level_record(NFT_INCLUSIVE);
    auto* v = static_cast<lvl_sysvar*>(block_new(sizeof(lvl_sysvar)));
    v->next = r->sysvars;
    r->sysvars = v;
    return v;
}

bool lvl_has_sysvar(uint16_t kind, bool all) {
    const int level = cur_job->dstack;
    for (newframe* r = lvl_newest(); !is_end(r); r = r->nflink) {
        if (!all && r->level != level) break;
        for (const lvl_sysvar* v = r->sysvars; v; v = v->next)
            if (v->kind == kind) return true;
    }
    return false;
}

void lvl_save_test() {
    if (lvl_has_sysvar(SVK_TEST, false)) return;
    lvl_sysvar* v = lvl_sysvar_node();
    v->kind = SVK_TEST;
    v->value = cur_job->test;
}

void lvl_save_estack() {
    if (!lvl_has_sysvar(SVK_ESTACK, false)) {
        lvl_sysvar* v = lvl_sysvar_node();
        v->kind = SVK_ESTACK;
        v->value = cur_job->estack;
    }
    cur_job->estack = 0;
}

void lvl_save_etrap() {
    if (lvl_has_sysvar(SVK_ETRAP, false)) return;
    // The copy first: a NEW that finds no room for it leaves the level
    // without a node, so its end does not clear the $ETRAP it found.
    etrap_text* kept = etrap_copy();
    lvl_sysvar* v = nullptr;
    try {
        v = lvl_sysvar_node();
    } catch (...) {
        etrap_discard(kept);
        throw;
    }
    v->kind = SVK_ETRAP;
    v->saved = kept;
}

void lvl_save_zref() {
    if (lvl_has_sysvar(SVK_ZREF, false)) return;
    lvl_sysvar* v = lvl_sysvar_node();
    v->kind = SVK_ZREF;
    if (!cur_job->curnaked) return;
    void* p = saved_new(sizeof(naked_ind));
    std::memcpy(p, cur_job->curnaked, sizeof(naked_ind));
    v->saved = p;
}

void lvl_save_zargs(bool with_uci) {
    if (lvl_has_sysvar(SVK_ZARGS, false)) return;
    lvl_sysvar* v = lvl_sysvar_node();
    v->kind = SVK_ZARGS;
    auto* z = static_cast<zargs_save*>(saved_new(sizeof(zargs_save)));
    job_rec* j = cur_job;
    if (j->argtab) std::memcpy(z->area, j->argtab, kArgAreaBytes);
    z->engine_call = (j->flags & JF_ENGINE_CALL) ? 1 : 0;
    z->ucivol = with_uci ? j->ucivol : 0;
    v->saved = z;
}

CalledLevelSaves::CalledLevelSaves(job_rec* j, const void* area, bool keep_place) : j_(j) {
    ++j->dstack;
    try {
        lvl_save_zargs(keep_place);
        if (keep_place) lvl_save_zref();
    } catch (...) {
        --j->dstack;
        throw;
    }
    --j->dstack;
    if (j->argtab) std::memcpy(j->argtab, area, kArgAreaBytes);
}

CalledLevelSaves::~CalledLevelSaves() {
    ++j_->dstack;
    lvl_restore();
    --j_->dstack;
}

void lvl_locals_enter(const char* id, size_t len) {
    job_rec* j = cur_job;
    lvn_set_enter(j, id, len);
    try {
        lvl_new_record(NFT_LOCALS);
    } catch (...) {
        lvn_set_leave(j);
        throw;
    }
}

void lvl_restore() {
    job_rec* j = cur_job;
    if (!j) return;
    const int level = j->dstack;
    for (;;) {
        newframe* r = chain_head(j);
        if (is_end(r) || r->level < level) break;
        chain_head(j) = r->nflink;
        if (r->nftype == NFT_INCLUSIVE && !r->saved && !r->sysvars) {
            // The usual record of a call's formals or a NEW: swaps only.
            // The record is freed whatever the restore does, as below.
            try {
                lvl_swaps_restore(j, r);
            } catch (...) {
                record_free(j, r);
                throw;
            }
            record_release(j, r);
            continue;
        }
        restore_one(j, r);
    }
    // The level's frame swaps are older than its records.
    if (lvframe* f = j->curframe; f && f->nfswaps && f->level == level) lvl_frame_swaps_restore(j, f);
}

bool lvl_saved_etrap() {
    for (newframe* r = lvl_newest(); !is_end(r); r = r->nflink) {
        if (r->nftype != NFT_INCLUSIVE) continue;
        for (const lvl_sysvar* v = r->sysvars; v; v = v->next)
            if (v->kind == SVK_ETRAP && v->saved) return true;
    }
    return false;
}

void lvl_mark_stale(newframe* from) {
    for (newframe* r = from ? from : lvl_newest(); !is_end(r); r = r->nflink) {
        if (r->nftype != NFT_INCLUSIVE) continue;
        for (NAMESTE* s = r->saved; s; s = s->next) s->index = kNoSlot;
    }
}

NAMESTE* new_name_take(int mode) {
    uint16_t w = *pcodep++;
    if (pcode::word_kind(w) != pcode::K_LOCAL) err_raise(err::SYNTX_4_6);
    varref* ref = varref_fetch();
    if (ref->nsubs) err_raise(err::SYNTX_4_6);
    return take_ref(ref, mode);
}

void lvl_take_unselected(newframe* r) {
    job_rec* j = cur_job;
    take_unselected(j, [j, r](NAMESTE* e) {
        if (j->lastlname == e) j->lastlname = nullptr;
        e->index = kNoSlot;
        e->next = r->saved;
        r->saved = e;
    });
}

void lvl_discard(newframe* r) {
    job_rec* j = cur_job;
    for (newframe** link = &chain_head(j); !is_end(*link); link = &(*link)->nflink) {
        if (*link == r) {
            *link = r->nflink;
            break;
        }
    }
    // Entries already taken out go back; the names listed are only copies.
    for (NAMESTE* s = r->saved; s;) {
        NAMESTE* next = s->next;
        s->next = nullptr;
        name_restore(j, s);
        s = next;
    }
    r->saved = nullptr;
    record_free(j, r);
    lvn_clear_select(j);
}

// ---- the level code's calls -------------------------------------------------------

void lvl_release(lvframe*) { lvl_restore(); }

bool lvl_saves_at(int level) {
    const newframe* r = lvl_newest();
    return r && r->level >= level;
}

void lvl_mark_slots_stale() { lvl_mark_stale(nullptr); }


}  // namespace zvk
