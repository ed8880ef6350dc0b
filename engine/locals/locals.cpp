// The local variable store: records, keys and level searches, lookups, value
// stores, subtree copy, merge and release, KILL support and the tidy-up of
// the symbol table.  The ordered walks are in locals_walk.cpp.
#include "engine/locals/locals.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>

#include "engine/locals/locals_internal.h"
#include "base/memory.h"
#include "base/perfcount.h"
#include "base/stringstack.h"
#include "base/values.h"

namespace zvk {

const DV lv_undef_dv = {nullptr, DV_KILLED, 1, 0, nullptr, nullptr, nullptr};
NAMESTE** cur_locptr = nullptr;
const uint8_t* cur_clvntab = nullptr;
uint64_t lvn_names_epoch = 0;
LvServices lv_services;

namespace {

constexpr int kPerfLocalTidy = 48;  // local-name tidy-ups

// The partition heap charges job records only, so the account it hands
// over is a job's.
void tidy_account(part_account* job) { lvn_compact(static_cast<job_rec*>(job)); }

constexpr std::array<int8_t, 128> make_letter_table() {
    std::array<int8_t, 128> t{};
    for (auto& v : t) v = -1;
    for (int c = 'A'; c <= 'Z'; ++c) t[size_t(c)] = int8_t(c - 'A');
    for (int c = 'a'; c <= 'z'; ++c) t[size_t(c)] = int8_t(26 + c - 'a');
    t['%'] = 52;
    return t;
}
constexpr std::array<int8_t, 128> letter_table = make_letter_table();

inline NAMESTE*& letter_slot(job_rec* job, int slot) {
    return job->lnames1[slot];
}
inline NAMESTE*& queue_head(job_rec* job, int q) { return job->lnames[q]; }

// The one-letter slot of a name, -1 when it has none.
int name_letter_slot(uint64_t lvname, uint8_t len) {
    return len == 1 ? one_letter_slot(uint8_t(lvname >> 56)) : -1;
}

uint16_t load_u16(const uint8_t* p) {
    uint16_t v;
    std::memcpy(&v, p, 2);
    return v;
}

// Clears the current level's cached slots: every slot, or those whose
// entry's value is killed.  Other levels are the level code's.
void clear_current_slots(bool all) {
    if (!cur_locptr || !cur_clvntab) return;
    const uint16_t n = load_u16(cur_clvntab);
    // Forgetting every entry (a switch of variable sets) needs no look at them.
    if (all) {
        std::fill_n(cur_locptr, n, nullptr);
        return;
    }
    for (uint16_t i = 0; i < n; ++i) {
        NAMESTE* e = cur_locptr[i];
        if (e && (all || !e->dv || (e->dv->dvflag & KILLED))) cur_locptr[i] = nullptr;
    }
}

void clear_slots(job_rec* job, bool all) {
    clear_current_slots(all);
    if (lv_services.slots_clear) lv_services.slots_clear(job, all);
}

// Set once a local has held an automation object: the job's halt then
// releases its locals, so that every object is let go of.
bool objects_stored = false;

void release_object(DV* d) {
    void* obj = d->dvobj;
    d->dvobj = nullptr;
    if (obj && lv_services.obj_release) lv_services.obj_release(obj);
}

// Is the text, known to be canonic by the scan, a value the number forms
// hold exactly in magnitude?  Guards against a scanner result whose
// exponent left the decimal range.
bool canonic_text_fits(const char* p, size_t n, const mval& num) {
    if (num.type == MV_INT) return std::memchr(p, '.', n) == nullptr;
    if (num.type != MV_DEC || num.u.r.mant() == 0) return false;
    size_t i = (p[0] == '-') ? 1 : 0;
    size_t intlen = 0;
    while (i + intlen < n && p[i + intlen] != '.') ++intlen;
    int text_order;
    if (intlen > 0) {
        text_order = int(intlen) - 1;
    } else {
        size_t z = 0;
        while (i + 1 + z < n && p[i + 1 + z] == '0') ++z;
        text_order = -int(z) - 1;
    }
    int digits = 0;
    for (uint64_t m = num.u.r.mant(); m; m /= 10) ++digits;
    return digits + num.u.r.exp() - 1 == text_order;
}

// A string subscript that is the canonic text of a number becomes that
// number.
bool text_to_key_number(const char* p, size_t n, mval* out) {
    const unsigned char c = static_cast<unsigned char>(p[0]);
    if (!(c == '-' || c == '.' || (c >= '0' && c <= '9'))) return false;
    canon_flag = 1;
    const size_t rest = str_to_num(p, n, out);
    if (rest != 0 || canon_flag == 0 || !canonic_text_fits(p, n, *out)) return false;
    // A key is an integer whenever it fits one (the scan leaves
    // -2147483648 a decimal).
    if (out->type == MV_DEC && out->u.r.exp() == 0 && out->u.r.neg() && out->u.r.mant() == uint64_t(1) << 31)
        out->set_int(INT32_MIN);
    return true;
}

uint16_t key_body_bytes(const lv::Key& k) {
    return k.type == KEY_INT ? 0 : k.type == TYPELONG ? uint16_t(sizeof(mreal)) : k.len;
}

SUBSTE* entry_new(job_rec* job, const lv::Key& k) {
    const size_t body = key_body_bytes(k);
    auto* e = static_cast<SUBSTE*>(lv::alloc(job, sizeof(SUBSTE) + body));
    e->ptr_block = nullptr;
    e->svint = k.type == KEY_STR ? 0 : k.svint;
    e->name_strlen = 0;
    switch (k.type) {
    case KEY_INT: e->nameflag = KEY_INT; break;
    case TYPELONG:
        e->nameflag = KEY_DEC;
        std::memcpy(e->key_body(), &k.dec, sizeof(mreal));
        break;
    default:
        e->nameflag = KEY_STR;
        e->name_strlen = k.len;
        if (k.len) std::memcpy(e->key_body(), k.str, k.len);
        break;
    }
    lv::dv_init(&e->dv);
    return e;
}

// A copy of an entry's key (decimal keys marked 2, as copies are).
SUBSTE* entry_copy(job_rec* job, const SUBSTE* src) {
    const size_t size = entry_bytes(src);
    auto* e = static_cast<SUBSTE*>(lv::alloc(job, size));
    e->ptr_block = nullptr;
    e->nameflag = src->key_type() == TYPELONG ? TYPELONG : src->key_type();
    e->name_strlen = src->name_strlen;
    e->svint = src->svint;
    if (size > sizeof(SUBSTE)) std::memcpy(e->key_body(), src->key_body(), size - sizeof(SUBSTE));
    lv::dv_init(&e->dv);
    return e;
}

// Unlinks an empty block from its level: its successor takes its place.
void block_unlink(job_rec* job, DV* owner, ptr_block* b) {
    ptr_block* next = b->Nextptr;
    if (b->Flags == 0 && !next)
        lv::index_drop(job, b);
    else
        lv::index_remove(job, owner->subs, b);
    if (next) {
        next->Flags = b->Flags;
        next->Prevptr = b->Prevptr;
        next->aux = b->aux;  // a new first block takes over the index
    }
    if (b->Flags == 0)
        static_cast<DV*>(b->Prevptr)->subs = next;
    else
        static_cast<ptr_block*>(b->Prevptr)->Nextptr = next;
    lv::block_free(job, b);
}

// Makes room for one more entry in the full block at pos: doubles a block
// below 64 slots; past the end of the level a full 64-slot block gets a new
// 4-slot successor; otherwise it is split in halves.  Returns the size it
// could not get (the level unchanged), or 0.
size_t make_room(job_rec* job, DV* owner, lv::Pos& pos) {
    ptr_block* b = pos.blk;
    const int cnt = b->count();
    if (b->Psize < 64) {
        const int psize = b->Psize * 2;
        auto* nb = static_cast<ptr_block*>(lv::try_alloc(job, block_bytes(psize)));
        if (!nb) return block_bytes(psize);
        nb->Count = b->Count;
        nb->Psize = uint8_t(psize);
        nb->Flags = b->Flags;
        nb->ints = 0;
        nb->Prevptr = b->Prevptr;
        nb->Nextptr = b->Nextptr;
        std::memcpy(nb->slots(), b->slots(), size_t(cnt) * sizeof(SUBSTE*));
        if (b->ints) {
            std::memcpy(lv::int_keys(nb), lv::int_keys(b), size_t(cnt) * sizeof(int32_t));
            nb->ints = lv::kIntKeys;
        } else if (lv::keeps_ints(psize)) {
            lv::ints_rebuild(nb);
        }
        lv::index_replace(job, owner->subs, b, nb);
        nb->aux = b->aux;  // the index, which lists nb now, or the owner
        for (int s = 0; s < cnt; ++s) nb->slots()[s]->ptr_block = nb;
        if (nb->Nextptr) nb->Nextptr->Prevptr = nb;
        if (nb->Flags == 0)
            static_cast<DV*>(nb->Prevptr)->subs = nb;
        else
            static_cast<ptr_block*>(nb->Prevptr)->Nextptr = nb;
        lv::block_free(job, b);
        pos.blk = nb;
        return 0;
    }
    const int psize = pos.outcome == 1 ? 4 : 64;
    auto* nb = static_cast<ptr_block*>(lv::try_alloc(job, block_bytes(psize)));
    if (!nb) return block_bytes(psize);
    nb->Psize = uint8_t(psize);
    nb->Flags = 1;
    nb->ints = 0;
    nb->aux = lv::addr32(owner);
    nb->Prevptr = b;
    nb->Nextptr = b->Nextptr;
    if (nb->Nextptr) nb->Nextptr->Prevptr = nb;
    b->Nextptr = nb;
    if (pos.outcome == 1) {
        nb->Count = 255;  // takes the new key at once
        lv::index_insert_after(job, owner->subs, b, nb);
        pos.blk = nb;
        pos.slot = -1;
        return 0;
    }
    const int moved = cnt - 32;
    std::memcpy(nb->slots(), b->slots() + 32, size_t(moved) * sizeof(SUBSTE*));
    for (int s = 0; s < moved; ++s) nb->slots()[s]->ptr_block = nb;
    nb->Count = uint8_t(moved - 1);
    b->Count = 31;
    if (b->ints) {
        std::memcpy(lv::int_keys(nb), lv::int_keys(b) + 32, size_t(moved) * sizeof(int32_t));
        nb->ints = lv::kIntKeys;
    } else {
        // A block of mixed keys: either half may hold integers only.
        lv::ints_rebuild(b);
        lv::ints_rebuild(nb);
    }
    lv::index_insert_after(job, owner->subs, b, nb);
    if (pos.slot >= 32) {
        pos.blk = nb;
        pos.slot -= 32;
    }
    return 0;
}

// The rest of a subscript path below dv, every level new.
DV* build_path(job_rec* job, DV* dv, mval* subs, int n, bool empty_ok) {
    for (int i = 0; i < n; ++i) {
        lv::Key k;
        if (!lv::key_classify(&subs[i], &k, empty_ok)) err_raise(err::SBSCR_5_13);
        lv::Pos pos{nullptr, 0, 1};
        dv = &lv::level_insert(job, dv, pos, k)->dv;
    }
    return dv;
}

NAMESTE* find_in_queue(job_rec* job, uint64_t lvname, uint8_t hash) {
    for (NAMESTE* e = queue_head(job, hash); e; e = e->next)
        if (e->lvname == lvname) return e;
    return nullptr;
}

NAMESTE* create_name(job_rec* job, uint64_t lvname, uint8_t len) {
    NAMESTE* e = lvn_name_alloc(job, lvname, len);
    // The entry is not linked yet, so a tidy-up run by this allocation
    // cannot see it.
    auto* d = static_cast<DV*>(lv::try_alloc(job, sizeof(DV)));
    if (!d) {
        lvn_name_free(job, e);
        err_raise(err::PGMOV_6_1, long(sizeof(DV)));
    }
    lv::dv_init(d);
    e->dv = d;
    lvn_link_name(job, e);
    return e;
}

// Steps 2-5 of a name lookup, for a name whose compiled slot (if any)
// holds no entry: one-letter table, compiled-name table, hash queue and
// creation.  Null for an absent name without create.
[[gnu::noinline]] NAMESTE* name_entry_find(job_rec* job, varref* ref, bool create) {
    NAMESTE* e = nullptr;
    int letter = -1;
    switch (ref->kind) {
    case REF_LETTER:
        ref->name = uint64_t(ref->ch) << 56;
        ref->namelen = 1;
        letter = one_letter_slot(ref->ch);
        if (letter >= 0) e = letter_slot(job, letter);
        break;
    case REF_NAMED:
        if (ref->namelen > kNameMax) ref->namelen = kNameMax;
        letter = name_letter_slot(ref->name, ref->namelen);
        break;
    case REF_SLOT: {
        if (cur_locptr && (e = cur_locptr[ref->index]) != nullptr) {
            ref->name = e->lvname;
            ref->namelen = e->lvnlen;
            break;
        }
        if (!cur_clvntab || ref->index >= load_u16(cur_clvntab)) err_internal(9917, long(ref->kind));
        const uint8_t* item = cur_clvntab + 4 + 4 * size_t(ref->index);
        const size_t len = item[1];
        const char* text = reinterpret_cast<const char*>(cur_clvntab + load_u16(item + 2));
        if (len == 1) {
            // Mostly a one-letter name: its packed form and table slot at once.
            ref->name = uint64_t(static_cast<uint8_t>(text[0])) << 56;
            ref->namelen = 1;
            letter = one_letter_slot(static_cast<unsigned char>(text[0]));
        } else {
            ref->name = lvname_pack(text, len, &ref->namelen);
            letter = name_letter_slot(ref->name, ref->namelen);
        }
        if (letter >= 0 && (e = letter_slot(job, letter)) != nullptr && cur_locptr)
            cur_locptr[ref->index] = e;
        break;
    }
    default: err_internal(9917, long(ref->kind));
    }
    if (!e) {
        e = find_in_queue(job, ref->name, lvname_hash(ref->name));
        if (!e) {
            if (!create) return nullptr;
            e = create_name(job, ref->name, ref->namelen);
        }
    }
    if (letter >= 0) letter_slot(job, letter) = e;
    if (ref->kind == REF_SLOT && cur_locptr) cur_locptr[ref->index] = e;
    if (create && (e->dv->dvflag & KILLED)) e->dv->dvflag = DV_UNDEF;
    return e;
}

// Steps 1-5 of a name lookup: slots, compiled-name table, hash queue and
// creation.  Null for an absent name without create.  Mostly a compiled
// name whose slot holds its entry: taken here without the other steps.
[[gnu::always_inline]] inline NAMESTE* name_entry(job_rec* job, varref* ref, bool create) {
    NAMESTE* e;
    if (ref->kind == REF_SLOT && cur_locptr && (e = cur_locptr[ref->index]) != nullptr) {
        ref->name = e->lvname;
        ref->namelen = e->lvnlen;
        if (create && (e->dv->dvflag & KILLED)) e->dv->dvflag = DV_UNDEF;
        return e;
    }
    return name_entry_find(job, ref, create);
}

}  // namespace

// ---- names -------------------------------------------------------------------

uint64_t lvname_pack(const char* name, size_t len, uint8_t* len_out) {
    const size_t n = len < size_t(kNameMax) ? len : size_t(kNameMax);
    uint64_t v = 0;
    for (size_t i = 0; i < n; ++i) v |= uint64_t(static_cast<uint8_t>(name[i])) << (8 * (7 - i));
    if (len_out) *len_out = uint8_t(n);
    return v;
}

size_t lvname_text(uint64_t lvname, size_t len, char* out) {
    if (len > size_t(kNameMax)) len = kNameMax;
    for (size_t i = 0; i < len; ++i) out[i] = char(uint8_t(lvname >> (8 * (7 - i))));
    return len;
}

uint8_t lvname_len(uint64_t lvname) {
    uint8_t n = 0;
    while (n < 8 && uint8_t(lvname >> (56 - 8 * n))) ++n;
    return n;
}

// "%zvkcs" in the top six bytes of a packed name.
constexpr uint64_t kSharedPrefix = 0x257A766B63730000ull;
constexpr uint64_t kSharedMask = 0xFFFFFFFFFFFF0000ull;

uint8_t lvname_hash(uint64_t lvname) {
    if ((lvname & kSharedMask) == kSharedPrefix) return uint8_t(kSharedQueue);
    const uint32_t sum = uint32_t(lvname) + uint32_t(lvname >> 32);
    const auto s16 = uint16_t((sum >> 16) + (sum & 0xFFFFu));
    const auto s8 = uint8_t((s16 >> 8) + (s16 & 0xFFu));
    return uint8_t(s8 & 63u);
}

int one_letter_slot(unsigned char c) { return c < 128 ? letter_table[c] : -1; }

// ---- records -----------------------------------------------------------------

mreal SUBSTE::key_dec() const {
    mreal r;
    std::memcpy(&r, key_body(), sizeof r);
    return r;
}

size_t entry_bytes(const SUBSTE* e) {
    switch (e->key_type()) {
    case KEY_INT: return sizeof(SUBSTE);
    case TYPELONG: return sizeof(SUBSTE) + sizeof(mreal);
    case KEY_STR: return sizeof(SUBSTE) + e->name_strlen;
    default: err_internal(3199, long(e->nameflag));
    }
}

namespace lv {

void dv_init(DV* d) { *d = DV{nullptr, DV_UNDEF, 0, 0, nullptr, nullptr, nullptr}; }

void dv_drop_value(job_rec* job, DV* d) {
    if (d->dvreal) {
        release(job, d->dvreal, sizeof(mreal));
        d->dvreal = nullptr;
    }
    if (d->dvstr) {
        release(job, d->dvstr, str_max(d->dvstr));
        d->dvstr = nullptr;
    }
    release_object(d);
}


void block_free(job_rec* job, ptr_block* b) {
    if (last_found.blk == b) last_found.blk = nullptr;
    release(job, b, block_bytes(b->Psize));
}

void entry_free(job_rec* job, SUBSTE* e) {
    const uint16_t t = e->key_type();
    if (t != KEY_INT && t != TYPELONG && t != KEY_STR) err_internal(3198, long(e->nameflag));
    release(job, e, entry_bytes(e));
}

Pos last_found = {nullptr, 0, 1};

int slot_of(const SUBSTE* e) {
    const ptr_block* b = e->ptr_block;
    if (last_found.blk == b && last_found.slot < b->count() && b->slots()[last_found.slot] == e) return last_found.slot;
    if (b->ints && e->key_type() == KEY_INT) {
        // The integer keys give the slot without reading the slots.
        const int32_t* v = int_keys(b);
        const int top = b->count() - 1;
        const int32_t key = e->svint;
        const int s = search_from(0, top, interpolate(key, v[0], v[top], top), [&](int i) { return v[i] < key; });
        if (s <= top && b->slots()[s] == e) return s;
    }
    const int cnt = b->count();
    for (int s = 0; s < cnt; ++s)
        if (b->slots()[s] == e) return s;
    err_internal(9651);
}

// ---- keys ----------------------------------------------------------------------

bool key_classify(mval* sub, Key* k, bool empty_ok) {
    switch (sub->type) {
    case MV_INT:
        k->type = KEY_INT;
        k->svint = sub->u.i;
        return true;
    case MV_DEC: {
        // A decimal whose value is an integer of the 32-bit range (as
        // arithmetic on large numbers gives, e.g. X*16807#2147483647) is
        // that integer key: a numeric key has one form, as for the text of
        // a number.
        const mreal r = sub->u.r;
        if ((r.hi & 0x7FFFFFFFu) == 0x40000000u && r.lo <= uint32_t(INT32_MAX)) {
            // Exponent 0 and a mantissa below 2^31: the value is that
            // integer, without the exact comparison.
            const int32_t w = r.neg() ? -int32_t(r.lo) : int32_t(r.lo);
            sub->set_int(w);
            k->type = KEY_INT;
            k->svint = w;
            return true;
        }
        const int32_t v = dec_to_int(&sub->u.r);
        if (num_compare(r.neg(), r.mant(), r.exp(), v < 0, v < 0 ? uint64_t(-int64_t(v)) : uint64_t(v), 0) == 0) {
            sub->set_int(v);
            k->type = KEY_INT;
            k->svint = v;
            return true;
        }
        k->type = TYPELONG;
        k->dec = r;
        k->svint = v;
        return true;
    }
    case MV_STR: {
        if (sub->len == 0) {
            if (!empty_ok) return false;
            k->type = KEY_STR;
            k->str = sub->str;
            k->len = 0;
            return true;
        }
        mval num;
        if (text_to_key_number(sub->str, sub->len, &num)) {
            *sub = num;
            return key_classify(sub, k, empty_ok);
        }
        k->type = KEY_STR;
        k->str = sub->str;
        k->len = sub->len;
        return true;
    }
    default: err_raise(err::SBSCR_5_13);
    }
}

Key key_of(const SUBSTE* e) {
    Key k{};
    k.type = e->key_type();
    k.svint = e->svint;
    if (k.type == TYPELONG) {
        k.dec = e->key_dec();
    } else if (k.type == KEY_STR) {
        k.str = e->key_body();
        k.len = e->name_strlen;
    }
    return k;
}

int num_compare(bool aneg, uint64_t amant, int aexp, bool bneg, uint64_t bmant, int bexp) {
    const int asign = amant == 0 ? 0 : (aneg ? -1 : 1);
    const int bsign = bmant == 0 ? 0 : (bneg ? -1 : 1);
    if (asign != bsign) return asign < bsign ? -1 : 1;
    if (asign == 0) return 0;
    int adig = 0, bdig = 0;
    for (uint64_t m = amant; m; m /= 10) ++adig;
    for (uint64_t m = bmant; m; m /= 10) ++bdig;
    int mag;
    if (adig + aexp != bdig + bexp) {
        mag = adig + aexp < bdig + bexp ? -1 : 1;
    } else {
        // Same order of magnitude: at most 17 digits each, so aligning the
        // shorter mantissa stays below 10^17.
        if (adig < bdig) amant *= pow10_u64[bdig - adig];
        if (bdig < adig) bmant *= pow10_u64[adig - bdig];
        mag = amant == bmant ? 0 : (amant < bmant ? -1 : 1);
    }
    return asign > 0 ? mag : -mag;
}

int key_compare(const Key& k, const SUBSTE* e) {
    const uint16_t et = e->key_type();
    if (k.type == KEY_STR) {
        if (et != KEY_STR) return 1;
        const uint16_t n = k.len < e->name_strlen ? k.len : e->name_strlen;
        const int c = n ? std::memcmp(k.str, e->key_body(), n) : 0;
        if (c != 0) return c < 0 ? -1 : 1;
        return k.len == e->name_strlen ? 0 : (k.len < e->name_strlen ? -1 : 1);
    }
    if (et == KEY_STR) return -1;
    // Truncation toward zero keeps the order, so different integer parts
    // decide; equal ones need the exact values only when a decimal is in.
    if (k.svint != e->svint) return k.svint < e->svint ? -1 : 1;
    if (k.type == KEY_INT && et == KEY_INT) return 0;
    bool an, bn;
    uint64_t am, bm;
    int ae, be;
    if (k.type == KEY_INT) {
        an = k.svint < 0;
        am = an ? uint64_t(-int64_t(k.svint)) : uint64_t(k.svint);
        ae = 0;
    } else {
        an = k.dec.neg();
        am = k.dec.mant();
        ae = k.dec.exp();
    }
    if (et == KEY_INT) {
        bn = e->svint < 0;
        bm = bn ? uint64_t(-int64_t(e->svint)) : uint64_t(e->svint);
        be = 0;
    } else {
        const mreal r = e->key_dec();
        bn = r.neg();
        bm = r.mant();
        be = r.exp();
    }
    return num_compare(an, am, ae, bn, bm, be);
}

Pos level_search(ptr_block* first, const Key& k) {
    if (LevelIndex* ix = index_of(first)) return index_search(ix, k);
    Pos pos;
    int blocks = 0;
    for (ptr_block* b = first;; b = b->Nextptr) {
        ++blocks;
        if (block_search(b, k, &pos)) break;
        if (!b->Nextptr) {
            pos = {b, b->count() - 1, 1};
            break;
        }
    }
    // A long walk: the level gets an index for the next search.
    if (blocks > kIndexMinBlocks) index_build(cur_job, static_cast<DV*>(first->Prevptr));
    return pos;
}

SUBSTE* level_insert(job_rec* job, DV* owner, Pos& pos, const Key& k) {
    if (owner->subs == nullptr) {
        SUBSTE* e = entry_new(job, k);
        auto* b = static_cast<ptr_block*>(try_alloc(job, block_bytes(2)));
        if (!b) {
            entry_free(job, e);
            err_raise(err::PGMOV_6_1, long(block_bytes(2)));
        }
        b->Count = 0;
        b->Psize = 2;
        b->Flags = 0;
        b->ints = 0;
        b->aux = 0;
        b->Prevptr = owner;
        b->Nextptr = nullptr;
        b->slots()[0] = e;
        e->ptr_block = b;
        owner->subs = b;
        pos = {b, 0, 0};
        return e;
    }
    // The entry first: once room is made the new key must go in, or an
    // empty block could be left in the chain.
    SUBSTE* e = entry_new(job, k);
    if (pos.blk->count() >= pos.blk->Psize) {
        if (const size_t missing = make_room(job, owner, pos)) {
            entry_free(job, e);
            err_raise(err::PGMOV_6_1, long(missing));
        }
    }
    ptr_block* b = pos.blk;
    const int cnt = b->count();
    SUBSTE** slots = b->slots();
    if (pos.outcome == -1) {
        std::memmove(slots + pos.slot + 1, slots + pos.slot, size_t(cnt - pos.slot) * sizeof(SUBSTE*));
    } else {
        pos.slot = cnt;
    }
    slots[pos.slot] = e;
    if (b->ints) {
        if (k.type == KEY_INT) {
            int32_t* v = int_keys(b);
            std::memmove(v + pos.slot + 1, v + pos.slot, size_t(cnt - pos.slot) * sizeof(int32_t));
            v[pos.slot] = k.svint;
        } else {
            b->ints = 0;
        }
    }
    b->Count = uint8_t(cnt);
    e->ptr_block = b;
    pos.outcome = 0;
    return e;
}

}  // namespace lv

// ---- name entries ------------------------------------------------------------

NAMESTE* lvn_name_alloc(job_rec* job, uint64_t lvname, uint8_t len) {
    auto* e = static_cast<NAMESTE*>(lv::alloc(job, sizeof(NAMESTE)));
    e->next = nullptr;
    e->nameflag = NAME_FLAG;
    e->name_hash = lvname_hash(lvname);
    e->lvnlen = len;
    e->index = 0;
    e->pad_ = 0;
    e->dv = nullptr;
    e->lvname = lvname;
    return e;
}

void lvn_name_free(job_rec* job, NAMESTE* e) {
    ++lvn_names_epoch;
    if (job->lastlname == e) job->lastlname = nullptr;
    lv::release(job, e, sizeof(NAMESTE));
}

DV* lvn_dv_alloc(job_rec* job) {
    auto* d = static_cast<DV*>(lv::alloc(job, sizeof(DV)));
    lv::dv_init(d);
    return d;
}

void lvn_dv_free(job_rec* job, DV* d) { lv::release(job, d, sizeof(DV)); }

void lvn_link_name(job_rec* job, NAMESTE* e) {
    NAMESTE*& head = queue_head(job, e->name_hash);
    e->next = head;
    head = e;
}

void lvn_unlink_name(job_rec* job, NAMESTE* e) {
    ++lvn_names_epoch;
    for (NAMESTE** link = &queue_head(job, e->name_hash); *link; link = &(*link)->next) {
        if (*link == e) {
            *link = e->next;
            e->next = nullptr;
            break;
        }
    }
    const int letter = name_letter_slot(e->lvname, e->lvnlen);
    if (letter >= 0 && letter_slot(job, letter) == e) letter_slot(job, letter) = nullptr;
}

NAMESTE* lvn_find_name(job_rec* job, uint64_t lvname) {
    return find_in_queue(job, lvname, lvname_hash(lvname));
}

// ---- lookups -------------------------------------------------------------------

namespace {

// Creation checks every subscript before anything is made, so a bad one
// leaves no half-made name or path behind.
void check_subs_for_create(job_rec* job, const varref* ref) {
    const bool empty_ok = (job->jobopts & JO_NULL_SUBS_LOOKUP) != 0;
    const mval* subs = ref->subs();
    for (int i = 0; i < ref->nsubs; ++i) {
        const mval& s = subs[i];
        if (s.type == MV_STR ? (s.len == 0 && !empty_ok) : !s.is_num()) err_raise(err::SBSCR_5_13);
    }
}

}  // namespace

namespace {

DV* subs_walk(job_rec* job, DV* dv, mval* subs, int i, int n, int create, bool tried);

// A compiled name bound in its slot with integer subscripts only: each
// level is searched at once (lv::int_find) while that finds the key, and
// the general steps take over from the first level where it does not.
// Null, with nothing changed, for a reference of another kind, and for a
// lookup that creates across a killed node (the general lookup clears the
// mark of each node on the path).
[[gnu::always_inline]] inline DV* int_path(varref* ref, int create) {
    NAMESTE* e;
    if (ref->kind != REF_SLOT || !cur_locptr || (e = cur_locptr[ref->index]) == nullptr) return nullptr;
    const int n = ref->nsubs;
    mval* subs = ref->subs();
    for (int i = 0; i < n; ++i)
        if (subs[i].type != MV_INT) return nullptr;
    DV* dv = e->dv;
    uint16_t flags = dv->dvflag;
    int i = 0;
    for (; i < n && dv->subs && lv::int_find(dv->subs, subs[i].u.i, lv::last_found); ++i) {
        dv = &lv::last_found.blk->slots()[lv::last_found.slot]->dv;
        flags |= dv->dvflag;
    }
    if (create && (flags & KILLED)) return nullptr;
    ref->name = e->lvname;
    ref->namelen = e->lvnlen;
    job_rec* job = cur_job;
    job->lastlname = e;
    return i == n ? dv : subs_walk(job, dv, subs, i, n, create, true);
}

}  // namespace

DV* lvn_lookup(int create, varref* ref) {
    job_rec* job = cur_job;
    if (ref->nsubs)
        if (DV* d = int_path(ref, create)) return d;
    if (create && ref->nsubs) check_subs_for_create(job, ref);
    NAMESTE* e = name_entry(job, ref, create != 0);
    if (!e) {
        subs_check_null(ref->subs(), ref->nsubs, 0, nullptr);
        job->lastlname = nullptr;
        return const_cast<DV*>(&lv_undef_dv);
    }
    job->lastlname = e;
    if (ref->nsubs == 0) return e->dv;
    return lvn_subs_lookup(e->dv, ref, create);
}

DV* lvn_slot_lookup(int create, varref* ref) {
    job_rec* job = cur_job;
    NAMESTE* e = name_entry(job, ref, create != 0);
    job->lastlname = e;
    return e ? e->dv : const_cast<DV*>(&lv_undef_dv);
}

namespace {

// The subscripts of a reference from the i-th on, below dv (the node the
// ones before lead to); a lookup that creates has checked them and cleared
// the killed mark of the nodes so far.  tried: lv::int_find has not found
// the i-th.
DV* subs_walk(job_rec* job, DV* dv, mval* subs, int i, int n, int create, bool tried) {
    const bool empty_ok = (job->jobopts & JO_NULL_SUBS_LOOKUP) != 0;
    for (; i < n; ++i) {
        if (!dv->subs) {
            if (!create) {
                subs_check_null(subs + i, n - i, 0, nullptr);
                return const_cast<DV*>(&lv_undef_dv);
            }
            return build_path(job, dv, subs + i, n - i, empty_ok);
        }
        lv::Pos pos;
        if (subs[i].type == MV_INT && !tried && lv::int_find(dv->subs, subs[i].u.i, lv::last_found)) {
            dv = &lv::last_found.blk->slots()[lv::last_found.slot]->dv;
            if (create && (dv->dvflag & KILLED)) dv->dvflag = DV_UNDEF;
            continue;
        }
        tried = false;
        lv::Key k;
        if (!lv::key_classify(&subs[i], &k, empty_ok)) err_raise(err::SBSCR_5_13);
        pos = lv::level_search(dv->subs, k);
        if (pos.outcome == 0) {
            lv::last_found = pos;
            dv = &pos.blk->slots()[pos.slot]->dv;
            if (create && (dv->dvflag & KILLED)) dv->dvflag = DV_UNDEF;
            continue;
        }
        if (!create) {
            subs_check_null(subs + i + 1, n - i - 1, 0, nullptr);
            return const_cast<DV*>(&lv_undef_dv);
        }
        SUBSTE* e = lv::level_insert(job, dv, pos, k);
        lv::last_found = pos;
        return build_path(job, &e->dv, subs + i + 1, n - i - 1, empty_ok);
    }
    return dv;
}

}  // namespace

DV* lvn_subs_lookup(DV* dv, varref* ref, int create) {
    job_rec* job = cur_job;
    const int n = ref->nsubs;
    if (n == 0) return dv;
    if (create) {
        if (is_undef_dv(dv)) err_internal(9917, long(ref->kind));
        check_subs_for_create(job, ref);
        if (dv->dvflag & KILLED) dv->dvflag = DV_UNDEF;
    }
    return subs_walk(job, dv, ref->subs(), 0, n, create, false);
}

int walk_direction(const mval* v) {
    switch (v->type) {
    case MV_INT:
        if (v->u.i == 1 || v->u.i == -1) return v->u.i;
        break;
    case MV_DEC:
        if (lv::num_compare(v->u.r.neg(), v->u.r.mant(), v->u.r.exp(), false, 1, 0) == 0) return 1;
        if (lv::num_compare(v->u.r.neg(), v->u.r.mant(), v->u.r.exp(), true, 1, 0) == 0) return -1;
        break;
    case MV_STR: {
        mval n;
        canon_flag = 1;
        if (v->len > 0 && str_to_num(v->str, v->len, &n) == 0 && canon_flag && n.type == MV_INT &&
            (n.u.i == 1 || n.u.i == -1))
            return n.u.i;
        break;
    }
    default: break;
    }
    err_raise(err::SYNTX_5_12);
}

int subs_check_null(const mval* subs, int count, int mode, const uint16_t* pcode) {
    const bool allowed = (cur_job->jobopts & JO_NULL_SUBS_CHECK) != 0;
    for (int i = 0; i < count; ++i) {
        if (subs[i].type != MV_STR || subs[i].len != 0 || allowed) continue;
        if (i == count - 1 && mode != 0) continue;
        err_raise(err::SBSCR_5_13);
    }
    if (mode >= 0 && mode <= 3) return 1;
    if (!lv_services.direction_fetch) err_internal(9651, long(mode));
    mval dir;
    lv_services.direction_fetch(mode >= 4 ? pcode : nullptr, &dir);
    return walk_direction(&dir);
}

// ---- values --------------------------------------------------------------------

DV* dv_store(DV* dv, mval* value) {
    job_rec* job = cur_job;
    if (is_undef_dv(dv)) err_internal(3201, long(TYPEUNDF));
    if (dv_type(dv) == TYPEOBJ) {
        release_object(dv);
        dv->dvflag = DV_UNDEF;
    }
    switch (value->type) {
    case MV_INT:
        dv->dvflag = CANONIC | TYPEINT;
        dv->dvint = value->u.i;
        return dv;
    case MV_DEC:
        if (!dv->dvreal) {
            // Undefined while the block is taken: a tidy-up never frees a
            // plain undefined entry, and a failure leaves no stale value.
            dv->dvflag = DV_UNDEF;
            dv->dvreal = static_cast<mreal*>(lv::alloc(job, sizeof(mreal)));
        }
        *dv->dvreal = value->u.r;
        dv->dvflag = TYPELONG;
        return dv;
    case MV_NONE: return dv;
    case MV_STR: {
        const uint32_t len = value->len;
        if (int64_t(len) > int64_t(job->maxstr) - 4) err_raise(err::MXSTR_5_0, long(len));
        char* blk = dv->dvstr;
        if (blk && len > 0) {
            // A value that lies in this variable's own block is moved out
            // of the way first, unless it already sits where it belongs.
            const auto at = reinterpret_cast<uintptr_t>(value->str);
            const auto text = reinterpret_cast<uintptr_t>(lv::str_text(blk));
            const auto end = reinterpret_cast<uintptr_t>(blk) + lv::str_max(blk);
            if (at >= text && at < end && (at != text || lv::str_max(blk) < len + 4)) {
                value->str = stap_push_bytes(value->str, len);
                value->flags = uint8_t(value->flags & ~MF_STORE_MASK);
            }
        }
        if (!blk || lv::str_max(blk) < len + 4) {
            dv->dvflag = DV_UNDEF;
            if (blk) {
                lv::release(job, blk, lv::str_max(blk));
                dv->dvstr = nullptr;
            }
            blk = static_cast<char*>(lv::alloc(job, len + 4));
            dv->dvstr = blk;
        }
        lv::set_str_len(blk, uint16_t(len));
        if (len && value->str != lv::str_text(blk)) std::memcpy(lv::str_text(blk), value->str, len);
        const uint8_t canon = value->flags & MF_CANON_MASK;
        dv->dvflag = canon == MF_CANON_INT ? (STRVALID | CANONIC | CANONICI | TYPESTR)
                     : canon != 0          ? (STRVALID | CANONIC | TYPESTR)
                                           : (STRVALID | TYPESTR);
        return dv;
    }
    case MV_REF: {
        // A by-reference binding: the name just looked up (the job's last
        // NAMESTE) takes the bound variable's DV.
        auto* bound = static_cast<NAMESTE*>(value->u.ref);
        NAMESTE* holder = job->lastlname;
        if (!bound || !bound->dv || !holder || holder->dv != dv) err_internal(3201, long(dv_type(dv)));
        DV* target = bound->dv;
        if (target == dv) return dv;
        if (dv->usecnt > 0) {
            --dv->usecnt;  // still held by another name
        } else {
            dv_release(job, dv);
            lvn_dv_free(job, dv);
        }
        holder->dv = target;
        ++target->usecnt;
        return target;
    }
    case MV_OBJ:
        if (dv->dvstr) {
            lv::release(job, dv->dvstr, lv::str_max(dv->dvstr));
            dv->dvstr = nullptr;
        }
        if (dv->dvreal) {
            lv::release(job, dv->dvreal, sizeof(mreal));
            dv->dvreal = nullptr;
        }
        dv->dvflag = TYPEOBJ;
        dv->dvobj = value->str;
        objects_stored = true;
        if (value->len == 0 && lv_services.obj_addref) lv_services.obj_addref(dv->dvobj);
        value->len = 0;
        return dv;
    default: err_internal(3201, long(dv_type(dv)));
    }
}

void dv_copy_value(DV* dst, const DV* src) {
    job_rec* job = cur_job;
    const uint16_t type = dv_type(src);
    if (type == TYPEUNDF || (src->dvflag & KILLED) || dst == src) return;
    if (dv_type(dst) == TYPEOBJ) {
        release_object(dst);
        dst->dvflag = DV_UNDEF;
    }
    switch (type) {
    case TYPEINT:
        dst->dvint = src->dvint;
        dst->dvflag = uint16_t((src->dvflag & CANONIC) | TYPEINT);
        if (dst->dvreal) {
            lv::release(job, dst->dvreal, sizeof(mreal));
            dst->dvreal = nullptr;
        }
        if (dst->dvstr) {
            lv::release(job, dst->dvstr, lv::str_max(dst->dvstr));
            dst->dvstr = nullptr;
        }
        return;
    case TYPELONG:
        if (dst->dvstr) {
            lv::release(job, dst->dvstr, lv::str_max(dst->dvstr));
            dst->dvstr = nullptr;
        }
        if (!dst->dvreal) {
            dst->dvflag = DV_UNDEF;
            auto* r = static_cast<mreal*>(lv::try_alloc(job, sizeof(mreal)));
            if (!r) err_raise(err::PGMOV_6_1, long(sizeof(mreal)));
            dst->dvreal = r;
        }
        *dst->dvreal = *src->dvreal;
        dst->dvint = src->dvint;
        dst->dvflag = uint16_t(src->dvflag & (INTVALID | TYPELONG));
        return;
    case TYPESTR: {
        if (dst->dvreal) {
            lv::release(job, dst->dvreal, sizeof(mreal));
            dst->dvreal = nullptr;
        }
        const uint16_t size = lv::str_max(src->dvstr);
        dst->dvflag = DV_UNDEF;
        if (!dst->dvstr || lv::str_max(dst->dvstr) != size) {
            if (dst->dvstr) {
                lv::release(job, dst->dvstr, lv::str_max(dst->dvstr));
                dst->dvstr = nullptr;
            }
            auto* b = static_cast<char*>(lv::try_alloc(job, size));
            if (!b) err_raise(err::PGMOV_6_1, long(size));
            dst->dvstr = b;
        }
        std::memcpy(dst->dvstr + 2, src->dvstr + 2, size_t(size) - 2);
        dst->dvint = src->dvint;
        dst->dvflag = uint16_t(src->dvflag & (INTVALID | STRVALID | CANONIC | CANONICI | TYPESTR));
        return;
    }
    case TYPEOBJ:
        if (dst->dvstr) {
            lv::release(job, dst->dvstr, lv::str_max(dst->dvstr));
            dst->dvstr = nullptr;
        }
        if (dst->dvreal) {
            lv::release(job, dst->dvreal, sizeof(mreal));
            dst->dvreal = nullptr;
        }
        if (lv_services.obj_addref && src->dvobj) lv_services.obj_addref(src->dvobj);
        dst->dvobj = src->dvobj;
        dst->dvflag = TYPEOBJ;
        return;
    default: return;
    }
}

bool dv_fetch(const DV* dv, mval* out) {
    if (!dv_defined(dv)) {
        out->set_none();
        return false;
    }
    switch (dv_type(dv)) {
    case TYPEINT: out->set_int(dv->dvint); return true;
    case TYPELONG: out->set_dec(*dv->dvreal); return true;
    case TYPESTR: {
        const uint8_t flags = (dv->dvflag & CANONICI) ? uint8_t(MF_STORE_DATA | MF_CANON_INT)
                              : (dv->dvflag & CANONIC) ? uint8_t(MF_STORE_DATA | MF_CANON_DEC)
                                                       : uint8_t(MF_STORE_DATA);
        out->set_str(dv->dvstr + 4, lv::str_len(dv->dvstr), flags);
        return true;
    }
    case TYPEOBJ:
        out->type = MV_OBJ;
        out->flags = 0;
        out->len = 0;  // borrowed: the variable keeps its reference
        out->str = static_cast<char*>(dv->dvobj);
        return true;
    default: err_internal(3109, long(dv_type(dv)));
    }
}

int lvn_data(const DV* dv) {
    if (dv->dvflag & KILLED) return 0;
    return (dv_type(dv) != TYPEUNDF ? 1 : 0) + (lvn_has_data(dv->subs) ? 10 : 0);
}

void lvn_key_value(const SUBSTE* e, mval* out) {
    switch (e->key_type()) {
    case KEY_INT: out->set_int(e->svint); return;
    case TYPELONG: out->set_dec(e->key_dec()); return;
    default:
        out->set_str(const_cast<char*>(e->key_body()), e->name_strlen, MF_STORE_DATA);
        return;
    }
}

// ---- subtrees ------------------------------------------------------------------
//
// The walks below follow the tree's own back links (entry -> block -> first
// block -> owning DV -> its entry) instead of recursing, so a tree of any
// depth is handled in constant machine stack.

namespace {

// After the children of an entry were killed: it stays while something
// holds it or it keeps surviving children, else it is freed and its slot
// left empty until the level is compacted.
void settle_killed(job_rec* job, ptr_block* b, int s, SUBSTE* e) {
    if (e->dv.subs || e->dv.usecnt > 0) return;
    lv::entry_free(job, e);
    b->slots()[s] = nullptr;
}

// Squeezes the emptied slots out of a level, drops empty blocks and relinks
// the survivors under owner; returns the new first block.
ptr_block* compact_level(job_rec* job, DV* owner) {
    ptr_block* head = nullptr;
    ptr_block* tail = nullptr;
    // The blocks are relinked wholesale; a later search builds a new index.
    if (owner->subs) lv::index_drop(job, owner->subs);
    const uint32_t own = lv::addr32(owner);
    for (ptr_block* b = owner->subs; b;) {
        ptr_block* next = b->Nextptr;
        const int cnt = b->count();
        int keep = 0;
        SUBSTE** slots = b->slots();
        int32_t* ints = b->ints ? lv::int_keys(b) : nullptr;
        for (int s = 0; s < cnt; ++s) {
            if (!slots[s]) continue;
            if (ints) ints[keep] = ints[s];
            slots[keep++] = slots[s];
        }
        if (keep == 0) {
            lv::block_free(job, b);
        } else {
            b->Count = uint8_t(keep - 1);
            b->Nextptr = nullptr;
            if (tail) {
                b->Flags = 1;
                b->aux = own;
                b->Prevptr = tail;
                tail->Nextptr = b;
            } else {
                b->Flags = 0;
                b->aux = 0;
                b->Prevptr = owner;
                head = b;
            }
            tail = b;
        }
        b = next;
    }
    owner->subs = head;
    return head;
}

}  // namespace

ptr_block* lvn_kill_tree(ptr_block* first) {
    if (!first) return nullptr;
    job_rec* job = cur_job;
    DV* root = lv::owner_of(first);
    ptr_block* b = first;
    int s = 0;
    for (;;) {
        if (s < b->count()) {
            SUBSTE* e = b->slots()[s];
            e->dv.dvflag = DV_KILLED;
            lv::dv_drop_value(job, &e->dv);
            if (e->dv.subs) {
                b = e->dv.subs;
                s = 0;
                continue;
            }
            settle_killed(job, b, s, e);
            ++s;
            continue;
        }
        if (b->Nextptr) {
            b = b->Nextptr;
            s = 0;
            continue;
        }
        DV* owner = lv::owner_of(b);
        ptr_block* survivors = compact_level(job, owner);
        if (owner == root) return survivors;
        SUBSTE* pe = lv::entry_of(owner);
        b = pe->ptr_block;
        s = lv::slot_of(pe);
        settle_killed(job, b, s, pe);
        ++s;
    }
}

void dv_release(job_rec* job, DV* dv) {
    lv::dv_drop_value(job, dv);
    if (!dv->subs) return;
    ptr_block* b = dv->subs;
    int s = 0;
    for (;;) {
        if (s < b->count()) {
            SUBSTE* e = b->slots()[s];
            lv::dv_drop_value(job, &e->dv);
            if (e->dv.subs) {
                b = e->dv.subs;
                s = 0;
                continue;
            }
            lv::entry_free(job, e);
            ++s;
            continue;
        }
        if (b->Nextptr) {
            b = b->Nextptr;
            s = 0;
            continue;
        }
        // The level is done: its blocks go only now, while the back links
        // to its owner still hold.
        DV* owner = lv::owner_of(b);
        lv::index_drop(job, owner->subs);
        for (ptr_block* f = owner->subs; f;) {
            ptr_block* next = f->Nextptr;
            lv::block_free(job, f);
            f = next;
        }
        owner->subs = nullptr;
        if (owner == dv) return;
        SUBSTE* pe = lv::entry_of(owner);
        b = pe->ptr_block;
        s = lv::slot_of(pe);
        lv::entry_free(job, pe);
        ++s;
    }
}

void lvn_copy_tree(DV* dst, const DV* src) {
    job_rec* job = cur_job;
    dv_copy_value(dst, src);
    if (!src->subs) return;
    // The copy keeps each block's size and slot positions; a block is made
    // with its first entry, so a failure never leaves an empty block.
    const ptr_block* sb = src->subs;
    int ss = 0;
    DV* downer = dst;
    ptr_block* db = nullptr;     // the copy of sb, once made
    ptr_block* dprev = nullptr;  // the copy of sb's predecessor
    for (;;) {
        if (ss < sb->count()) {
            const SUBSTE* e = sb->slots()[ss];
            SUBSTE* ne = entry_copy(job, e);
            if (!db) {
                db = static_cast<ptr_block*>(lv::try_alloc(job, block_bytes(sb->Psize)));
                if (!db) {
                    lv::entry_free(job, ne);
                    err_raise(err::PGMOV_6_1, long(block_bytes(sb->Psize)));
                }
                db->Count = 255;
                db->Psize = sb->Psize;
                db->ints = lv::keeps_ints(sb->Psize) ? lv::kIntKeys : 0;
                db->aux = 0;
                db->Nextptr = nullptr;
                if (dprev) {
                    db->Flags = 1;
                    db->aux = lv::addr32(downer);
                    db->Prevptr = dprev;
                    dprev->Nextptr = db;
                } else {
                    db->Flags = 0;
                    db->Prevptr = downer;
                    downer->subs = db;
                }
            }
            db->slots()[ss] = ne;
            db->Count = uint8_t(ss);
            if (db->ints) {
                if (ne->key_type() == KEY_INT)
                    lv::int_keys(db)[ss] = ne->svint;
                else
                    db->ints = 0;
            }
            ne->ptr_block = db;
            dv_copy_value(&ne->dv, &e->dv);
            if (e->dv.subs) {
                sb = e->dv.subs;
                ss = 0;
                downer = &ne->dv;
                db = nullptr;
                dprev = nullptr;
                continue;
            }
            ++ss;
            continue;
        }
        if (sb->Nextptr) {
            sb = sb->Nextptr;
            ss = 0;
            dprev = db;
            db = nullptr;
            continue;
        }
        const DV* sowner = lv::owner_of(sb);
        if (sowner == src) return;
        const SUBSTE* se = lv::entry_of(sowner);
        sb = se->ptr_block;
        ss = lv::slot_of(se) + 1;
        SUBSTE* de = lv::entry_of(downer);
        db = de->ptr_block;
        downer = lv::owner_of(db);
    }
}

namespace {

void clear_killed_if_children(DV* d) {
    if ((d->dvflag & KILLED) && d->subs) d->dvflag = uint16_t(d->dvflag & ~KILLED);
}

// Holds a DV for the length of a merge: a tidy-up run by one of its
// allocations must not free a killed target that has no children yet.
struct HoldDv {
    DV* dv;
    explicit HoldDv(DV* d) : dv(d) { ++dv->usecnt; }
    ~HoldDv() { --dv->usecnt; }
    HoldDv(const HoldDv&) = delete;
    HoldDv& operator=(const HoldDv&) = delete;
};

}  // namespace

void lvn_merge_copy(DV* dst, const DV* src) {
    if (dst == src || is_undef_dv(dst)) return;
    job_rec* job = cur_job;
    HoldDv hold(dst);
    if (dv_defined(src)) dv_copy_value(dst, src);
    if (src->subs) {
        const ptr_block* sb = src->subs;
        int ss = 0;
        DV* d = dst;  // the target of the level sb belongs to
        for (;;) {
            if (ss < sb->count()) {
                const SUBSTE* e = sb->slots()[ss];
                const lv::Key k = lv::key_of(e);
                lv::Pos pos = d->subs ? lv::level_search(d->subs, k) : lv::Pos{nullptr, 0, 1};
                DV* nd = pos.outcome == 0 ? &pos.blk->slots()[pos.slot]->dv : &lv::level_insert(job, d, pos, k)->dv;
                if (dv_defined(&e->dv)) dv_copy_value(nd, &e->dv);
                if (e->dv.subs) {
                    d = nd;
                    sb = e->dv.subs;
                    ss = 0;
                    continue;
                }
                clear_killed_if_children(nd);
                ++ss;
                continue;
            }
            if (sb->Nextptr) {
                sb = sb->Nextptr;
                ss = 0;
                continue;
            }
            clear_killed_if_children(d);
            const DV* sowner = lv::owner_of(sb);
            if (sowner == src) break;
            const SUBSTE* se = lv::entry_of(sowner);
            sb = se->ptr_block;
            ss = lv::slot_of(se) + 1;
            d = lv::owner_of(lv::entry_of(d)->ptr_block);
        }
    }
    clear_killed_if_children(dst);
}

// ---- KILL support --------------------------------------------------------------

void lvn_kill_node(job_rec* job, DV* dv, int upward) {
    for (;;) {
        if (is_undef_dv(dv)) return;
        dv->dvflag = DV_KILLED;
        lv::dv_drop_value(job, dv);
        if (dv->subs) {
            dv->subs = lvn_kill_tree(dv->subs);
            if (dv->subs) return;  // held nodes survive below
        }
        const NAMESTE* top = job->lastlname;
        if ((top && top->dv == dv) || dv->usecnt > 0) return;

        SUBSTE* e = lv::entry_of(dv);
        ptr_block* b;
        int s;
        if (!lv::found_last(e, b, s)) {
            b = e->ptr_block;
            s = lv::slot_of(e);
        }
        DV* owner = lv::owner_of(b);
        const int cnt = b->count();
        // Every key of a block that keeps its integer keys is an integer,
        // so the entry's size is known without reading its key type.
        const bool int_key = b->ints != 0;
        if (cnt == 1) {
            block_unlink(job, owner, b);
        } else {
            SUBSTE** slots = b->slots();
            std::memmove(slots + s, slots + s + 1, size_t(cnt - s - 1) * sizeof(SUBSTE*));
            if (b->ints) {
                int32_t* v = lv::int_keys(b);
                std::memmove(v + s, v + s + 1, size_t(cnt - s - 1) * sizeof(int32_t));
            }
            b->Count = uint8_t(cnt - 2);
        }
        if (int_key)
            lv::release(job, e, sizeof(SUBSTE));
        else
            lv::entry_free(job, e);
        if (owner->subs || dv_type(owner) != TYPEUNDF) return;
        owner->dvflag = DV_KILLED;
        if (!upward) return;
        dv = owner;
    }
}

bool lvn_held_objects() { return objects_stored; }

namespace lv {

void release_names(job_rec* job, NAMESTE** heads, int count) {
    for (int q = 0; q < count; ++q) {
        while (NAMESTE* e = heads[q]) {
            heads[q] = e->next;
            job->lastlname = e;
            if (DV* d = e->dv) {
                if (d->usecnt == 0) {
                    dv_release(job, d);
                    lvn_dv_free(job, d);
                } else {
                    --d->usecnt;
                }
            }
            const int letter = name_letter_slot(e->lvname, e->lvnlen);
            if (letter >= 0 && letter_slot(job, letter) == e) letter_slot(job, letter) = nullptr;
            lvn_name_free(job, e);
        }
    }
    job->lastlname = nullptr;
}

void forget_entries(job_rec* job) {
    ++lvn_names_epoch;
    for (int i = 0; i < kOneLetterSlots; ++i) job->lnames1[i] = nullptr;
    job->lastlname = nullptr;
    clear_slots(job, true);
}

}  // namespace lv

void lvn_kill_all(job_rec* job) {
    lv::release_names(job, job->lnames, kNameQueues);
    lv::forget_entries(job);
    lvn_sets_release(job);
}

bool lvn_select_name(job_rec* job, uint64_t lvname) {
    NAMESTE* e = lvn_find_name(job, lvname);
    if (!e) return false;
    e->nameflag = uint16_t(e->nameflag | SELECT);
    return true;
}

void lvn_kill_unselected(job_rec* job) {
    // On a set other than the job's first, the KILL is that set's: the
    // names that begin with %zvkcs are the server's, seen in every set, and
    // levels further out (run on another set) may hold NEWed ones of them.
    // Only a KILL that names them removes them there.
    const bool own_set_only = !lvn_set_current(job).empty();
    for (int q = 0; q < kNameQueues; ++q) {
        const bool keep = own_set_only && q == kSharedQueue;
        for (NAMESTE* e = queue_head(job, q); e; e = e->next) {
            if (keep || (e->nameflag & SELECT)) {
                e->nameflag = uint16_t(e->nameflag & ~SELECT);
                continue;
            }
            if (!e->dv) continue;
            job->lastlname = e;
            lvn_kill_node(job, e->dv, 0);
        }
    }
}

void lvn_clear_select(job_rec* job) {
    for (int q = 0; q < kNameQueues; ++q)
        for (NAMESTE* e = queue_head(job, q); e; e = e->next) e->nameflag = uint16_t(e->nameflag & ~SELECT);
}

void lvn_compact(job_rec* job) {
    perf_count(kPerfLocalTidy);
    job->errstate = uint16_t(job->errstate | ES_TIDY);
    clear_slots(job, false);
    for (int q = 0; q < kNameQueues; ++q) {
        NAMESTE** link = &queue_head(job, q);
        while (NAMESTE* e = *link) {
            DV* d = e->dv;
            if (!d || !(d->dvflag & KILLED) || d->usecnt != 0 || d->subs) {
                link = &e->next;
                continue;
            }
            *link = e->next;
            lv::dv_drop_value(job, d);
            lvn_dv_free(job, d);
            const int letter = name_letter_slot(e->lvname, e->lvnlen);
            if (letter >= 0 && letter_slot(job, letter) == e) letter_slot(job, letter) = nullptr;
            lvn_name_free(job, e);
        }
    }
}

// The partition heap runs the tidy-up when a job would pass its limit.
void locals_init() { lv_tidy_hook = tidy_account; }

}  // namespace zvk
