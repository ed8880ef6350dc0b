// Ordered walks of the local variable store: $NEXT, $ORDER and $QUERY over
// subscripts, the walk over variable names, the data test of a subtree, the
// name text of a node and the structural check of the symbol table.
//
// Every walk moves through the tree by its back links (entry -> block ->
// first block -> owning DV -> its entry), so it needs no stack of its own
// and any depth is walked in constant machine stack.
#include <cstring>
#include <vector>

#include "engine/locals/locals.h"
#include "engine/locals/locals_internal.h"
#include "base/stringstack.h"
#include "base/values.h"

namespace zvk {

namespace {

using lv::entry_of;
using lv::owner_of;
using lv::slot_of;
using lv::step_next;
using lv::step_prev;

inline bool entry_killed(const SUBSTE* e) { return (e->dv.dvflag & KILLED) != 0; }
inline bool entry_defined(const SUBSTE* e) { return dv_defined(&e->dv); }

// Depth-first pre-order from the entry at (b, s) inclusive: the first
// defined entry, passing killed entries with their subtrees; null when the
// walk climbs out of top's level.
SUBSTE* query_forward(ptr_block* b, int s, const DV* top) {
    for (;;) {
        SUBSTE* e = b->slots()[s];
        if (!entry_killed(e)) {
            if (dv_type(&e->dv) != TYPEUNDF) return e;
            if (e->dv.subs) {
                b = e->dv.subs;
                s = 0;
                continue;
            }
        }
        while (!step_next(b, s)) {
            DV* owner = owner_of(b);
            if (owner == top) return nullptr;
            SUBSTE* pe = entry_of(owner);
            b = pe->ptr_block;
            s = slot_of(pe);
        }
    }
}

// The first defined node after d and all of d's subtree.
SUBSTE* query_after(const DV* d, const DV* top) {
    for (;;) {
        if (d == top) return nullptr;
        SUBSTE* pe = entry_of(d);
        ptr_block* b = pe->ptr_block;
        int s = slot_of(pe);
        if (step_next(b, s)) return query_forward(b, s, top);
        d = owner_of(b);
    }
}

// What climbing out of the start of d's level gives in reverse pre-order:
// d itself when defined (the variable's name entry for top), else the walk
// goes on before d.
void* query_climb(const DV* d, const DV* top, NAMESTE* var);

// Reverse pre-order from the entry at (b, s) inclusive: a node's last
// descendants come before the node itself.
void* query_backward(ptr_block* b, int s, const DV* top, NAMESTE* var) {
    for (;;) {
        SUBSTE* e = b->slots()[s];
        if (!entry_killed(e)) {
            if (e->dv.subs) {
                b = lv::last_block(e->dv.subs);
                s = b->count() - 1;
                continue;
            }
            if (dv_type(&e->dv) != TYPEUNDF) return e;
        }
        while (!step_prev(b, s)) {
            const DV* owner = owner_of(b);
            if (owner == top) return dv_defined(top) ? var : nullptr;
            SUBSTE* pe = entry_of(owner);
            if (entry_defined(pe)) return pe;
            b = pe->ptr_block;
            s = slot_of(pe);
        }
    }
}

// Reverse pre-order from just before (b, s).
void* query_before(ptr_block* b, int s, const DV* top, NAMESTE* var) {
    if (step_prev(b, s)) return query_backward(b, s, top, var);
    return query_climb(owner_of(b), top, var);
}

void* query_climb(const DV* d, const DV* top, NAMESTE* var) {
    if (d == top) return dv_defined(top) ? var : nullptr;
    SUBSTE* pe = entry_of(d);
    if (entry_defined(pe)) return pe;
    return query_before(pe->ptr_block, slot_of(pe), top, var);
}

// $ORDER and $NEXT take an entry that is not killed, holds data itself or
// below, and whose key is not the empty string.
bool sibling_ok(const SUBSTE* e) {
    if (entry_killed(e) || lv::key_is_empty_string(e)) return false;
    return entry_defined(e) || lvn_has_data(e->dv.subs);
}

SUBSTE* sibling_forward(ptr_block* b, int s) {
    do {
        SUBSTE* e = b->slots()[s];
        if (sibling_ok(e)) {
            // A walk in order asks for the next entry next: its record,
            // wherever it lies, is fetched meanwhile.
            if (s + 1 < b->count()) __builtin_prefetch(b->slots()[s + 1]);
            return e;
        }
    } while (step_next(b, s));
    return nullptr;
}

SUBSTE* sibling_backward(ptr_block* b, int s) {
    do {
        SUBSTE* e = b->slots()[s];
        if (sibling_ok(e)) return e;
    } while (step_prev(b, s));
    return nullptr;
}

// Is a name entry passed over by the walk over names?
bool name_skipped(const NAMESTE* e) {
    const DV* d = e->dv;
    return !d || (d->dvflag == DV_UNDEF && !d->subs) || (d->dvflag & KILLED);
}

int walk_family(int mode) {
    if (mode >= 1 && mode <= 3) return mode;
    if (mode >= 5 && mode <= 7) return mode - 4;
    if (mode >= -3 && mode <= -1) return -mode;
    err_internal(9651, long(mode));
}

// The start of a walk at the last subscript: the empty string, and -1 for
// $NEXT, start from the edge of the level.
bool starts_at_edge(const mval& sub, int family) {
    if (sub.type == MV_STR && sub.len == 0) return true;
    return family == 1 && sub.type == MV_INT && sub.u.i == -1;
}

void* order_subscripts(NAMESTE* var, varref* ref, int family, int dir) {
    job_rec* job = cur_job;
    const DV* top = var->dv;
    DV* d = var->dv;
    const int n = ref->nsubs;
    mval* subs = ref->subs();
    const bool empty_ok = (job->jobopts & JO_NULL_SUBS_LOOKUP) != 0;
    const bool query = family == 3;
    for (int i = 0; i < n; ++i) {
        const bool last = i == n - 1;
        lv::Key k{};
        bool edge = false;
        if (last && subs[i].type == MV_STR && subs[i].len == 0) {
            edge = true;
        } else {
            if (!lv::key_classify(&subs[i], &k, empty_ok)) err_raise(err::SBSCR_5_13);
            edge = last && starts_at_edge(subs[i], family);
        }
        if (!d->subs) {
            // No level here: nothing for the sibling walks; $QUERY goes on
            // where the key would be.
            if (!query) return nullptr;
            return dir > 0 ? static_cast<void*>(query_after(d, top)) : query_climb(d, top, var);
        }
        if (edge) {
            ptr_block* b = d->subs;
            if (dir > 0) return query ? static_cast<void*>(query_forward(b, 0, top)) : sibling_forward(b, 0);
            b = lv::last_block(b);
            const int s = b->count() - 1;
            return query ? query_backward(b, s, top, var) : sibling_backward(b, s);
        }
        lv::Pos pos = lv::level_search(d->subs, k);
        if (pos.outcome < 0 && pos.slot >= pos.blk->count()) pos = {pos.blk->Nextptr, 0, -1};
        if (pos.outcome == 0 && !last) {
            d = &pos.blk->slots()[pos.slot]->dv;
            continue;
        }
        if (!last && !query) return nullptr;  // an absent intermediate node
        ptr_block* b = pos.blk;
        int s = pos.slot;
        if (pos.outcome == 0) {
            // The node itself: the walk starts just past it.
            if (query) {
                SUBSTE* node = b->slots()[s];
                if (dir > 0)
                    return node->dv.subs ? query_forward(node->dv.subs, 0, top) : query_after(&node->dv, top);
                return query_before(b, s, top, var);
            }
            if (dir > 0) return step_next(b, s) ? sibling_forward(b, s) : nullptr;
            return step_prev(b, s) ? sibling_backward(b, s) : nullptr;
        }
        if (pos.outcome < 0) {
            // The key would stand before slot s.
            if (dir > 0) return query ? static_cast<void*>(query_forward(b, s, top)) : sibling_forward(b, s);
            if (query) return query_before(b, s, top, var);
            return step_prev(b, s) ? sibling_backward(b, s) : nullptr;
        }
        // Past the last key of the level.
        if (dir > 0) return query ? static_cast<void*>(query_after(d, top)) : nullptr;
        return query ? query_backward(b, s, top, var) : sibling_backward(b, s);
    }
    return nullptr;
}

}  // namespace

bool lvn_has_data(const ptr_block* first) {
    // Every block of the level counts, not only the first: a block of
    // undefined leftovers may stand before the entries that hold data.
    if (!first) return false;
    auto* b = const_cast<ptr_block*>(first);
    return query_forward(b, 0, owner_of(b)) != nullptr;
}

void* lvn_order(int mode, const uint16_t* pcode) {
    const int family = walk_family(mode);
    if (!lv_services.varref_fetch) err_internal(9651, long(mode));
    varref* ref = lv_services.varref_fetch();
    if (ref->kind > REF_SLOT) err_internal(9651, long(ref->kind));
    const int dir = subs_check_null(ref->subs(), ref->nsubs, mode, pcode);
    return lvn_order_ref(ref, family, dir);
}

void* lvn_order_ref(varref* ref, int family, int dir) {
    job_rec* job = cur_job;
    if (ref->kind > REF_SLOT) err_internal(9651, long(ref->kind));
    NAMESTE* var = nullptr;
    {
        // The variable is found as a lookup without create finds it (slots,
        // then queues); the subscripts are the walk's own business.
        const uint16_t nsubs = ref->nsubs;
        ref->nsubs = 0;
        DV* d = lvn_lookup(0, ref);
        ref->nsubs = nsubs;
        if (!is_undef_dv(d)) var = job->lastlname;
    }
    if (ref->nsubs == 0) {
        if (family == 3) {
            if (dir < 0 || !var || !var->dv->subs) return nullptr;
            job->lastlname = var;
            return query_forward(var->dv->subs, 0, var->dv);
        }
        // An absent variable walks from a stand-in entry with its name.
        NAMESTE stand_in{};
        stand_in.nameflag = NAME_FLAG;
        stand_in.lvname = ref->name;
        stand_in.lvnlen = ref->namelen;
        stand_in.dv = const_cast<DV*>(&lv_undef_dv);
        const NAMESTE* from = var ? var : &stand_in;
        NAMESTE* r = dir > 0 ? lvn_next_name(from, family) : lvn_prev_name(from, family);
        job->lastlname = r;
        return r;
    }
    if (!var) return nullptr;
    job->lastlname = var;
    return order_subscripts(var, ref, family, dir);
}

NAMESTE* lvn_next_name(const NAMESTE* entry, int mode) {
    (void)mode;
    job_rec* job = cur_job;
    NAMESTE* best = nullptr;
    for (int q = 0; q < kNameQueues; ++q) {
        for (NAMESTE* e = job->lnames[q]; e; e = e->next) {
            if (e == entry || name_skipped(e)) continue;
            if (entry && e->lvname <= entry->lvname) continue;
            if (!best || e->lvname < best->lvname) best = e;
        }
    }
    return best;
}

NAMESTE* lvn_prev_name(const NAMESTE* entry, int mode) {
    if (mode == 3 || mode == 7 || mode == -3) return nullptr;  // the $QUERY family
    job_rec* job = cur_job;
    NAMESTE* best = nullptr;
    for (int q = 0; q < kNameQueues; ++q) {
        for (NAMESTE* e = job->lnames[q]; e; e = e->next) {
            if (e == entry || name_skipped(e)) continue;
            if (entry && e->lvname >= entry->lvname) continue;
            if (!best || e->lvname > best->lvname) best = e;
        }
    }
    return best;
}

// ---- name text -------------------------------------------------------------------

void lvn_name_str(mval* out, const void* node) {
    job_rec* job = cur_job;
    char* const start = stap;
    const NAMESTE* var;
    const SUBSTE* inner = nullptr;
    if (lvn_is_name(node)) {
        var = static_cast<const NAMESTE*>(node);
    } else {
        var = job->lastlname;
        if (!var) err_internal(9651);
        inner = static_cast<const SUBSTE*>(node);
    }
    // The entries from the node up to the variable, innermost first, kept
    // on the string stack below the text.
    stap_align8();
    auto** chain = reinterpret_cast<const SUBSTE**>(stap);
    size_t depth = 0;
    for (const SUBSTE* e = inner; e;) {
        auto** cell = reinterpret_cast<const SUBSTE**>(stap_push(sizeof(SUBSTE*)));
        *cell = e;
        ++depth;
        const DV* owner = owner_of(e->ptr_block);
        e = owner == var->dv ? nullptr : entry_of(owner);
    }
    char* text = stap;
    char* w = stap_push(var->lvnlen);
    lvname_text(var->lvname, var->lvnlen, w);
    for (size_t i = depth; i-- > 0;) {
        const SUBSTE* e = chain[i];
        *stap_push(1) = i + 1 == depth ? '(' : ',';
        switch (e->key_type()) {
        case KEY_INT: {
            char* d = stap_push(12);
            stap = d + int_to_text(e->svint, d);
            break;
        }
        case TYPELONG: {
            mval num, s;
            num.set_dec(e->key_dec());
            char* at = stap;
            stap_need(96);
            num_to_str(&num, &s);
            std::memmove(at, s.str, s.len);
            stap = at + s.len;
            break;
        }
        default: {
            const uint16_t n = e->name_strlen;
            const char* k = e->key_body();
            size_t quotes = 0;
            for (uint16_t j = 0; j < n; ++j) quotes += k[j] == '"';
            char* d = stap_push(n + quotes + 2);
            *d++ = '"';
            for (uint16_t j = 0; j < n; ++j) {
                *d++ = k[j];
                if (k[j] == '"') *d++ = '"';
            }
            *d = '"';
            break;
        }
        }
    }
    if (depth) *stap_push(1) = ')';
    const size_t len = size_t(stap - text);
    if (len > 65535) {
        stap = start;
        err_raise(err::MXSTR_5_0, long(len));
    }
    std::memmove(start, text, len);
    stap = start + len;
    *stap_push(1) = '\0';
    stap = start + len;  // the zero byte is not counted
    out->set_str(start, uint16_t(len), MF_STORE_STAP);
}

// ---- structural check ----------------------------------------------------------

bool lvn_check_invariants(job_rec* job, const char** why) {
    const char* fault = nullptr;
    auto fail = [&](const char* what) {
        if (!fault) fault = what;
        return false;
    };
    auto check_level = [&](const DV* owner) -> bool {
        std::vector<const DV*> pending{owner};
        while (!pending.empty()) {
            const DV* d = pending.back();
            pending.pop_back();
            if (!d->subs) continue;
            if (const char* f = lv::index_check(d->subs)) return fail(f);
            const SUBSTE* prev = nullptr;
            const ptr_block* before = nullptr;
            for (const ptr_block* b = d->subs; b; before = b, b = b->Nextptr) {
                const int ps = b->Psize;
                if (ps != 2 && ps != 4 && ps != 8 && ps != 16 && ps != 32 && ps != 64)
                    return fail("block size not a power of two from 2 to 64");
                if (b->Count == 255 || b->count() > ps) return fail("empty or overfull block in a chain");
                if (before == nullptr ? (b->Flags != 0 || b->Prevptr != d)
                                      : (b->Flags != 1 || b->Prevptr != before))
                    return fail("block back link wrong");
                for (int s = 0; s < b->count(); ++s) {
                    const SUBSTE* e = b->slots()[s];
                    if (!e) return fail("null slot");
                    if (e->ptr_block != b) return fail("entry back pointer wrong");
                    const uint16_t t = e->key_type();
                    if (t != KEY_INT && t != TYPELONG && t != KEY_STR) return fail("bad key type");
                    if (prev && lv::key_compare(lv::key_of(prev), e) >= 0) return fail("keys out of order");
                    prev = e;
                    if (e->dv.subs) pending.push_back(&e->dv);
                }
                if (b->ints) {
                    if (b->ints != lv::kIntKeys || !lv::keeps_ints(ps)) return fail("integer key mark on a small block");
                    for (int s = 0; s < b->count(); ++s)
                        if (b->slots()[s]->key_type() != KEY_INT || lv::int_keys(b)[s] != b->slots()[s]->svint)
                            return fail("integer keys of a block out of step with its entries");
                }
            }
        }
        return true;
    };
    auto check_queues = [&](NAMESTE* const* heads, int count) {
        for (int q = 0; q < count && !fault; ++q) {
            for (const NAMESTE* e = heads[q]; e && !fault; e = e->next) {
                if (e->name_hash != q || lvname_hash(e->lvname) != q) fail("entry in the wrong queue");
                else if ((e->nameflag & ~SELECT) != NAME_FLAG) fail("bad name flag");
                else if (e->lvnlen < 1 || e->lvnlen > kNameMax) fail("bad name length");
                else if (!e->dv) fail("name without value record");
                else check_level(e->dv);
            }
        }
    };
    check_queues(job->lnames, kNameQueues);
    // The sets not current hold only queues of their own.
    for (NAMESTE* const* heads : lv::stored_set_queues(job)) check_queues(heads, kSetQueues);
    for (int i = 0; i < kOneLetterSlots && !fault; ++i) {
        const NAMESTE* e = job->lnames1[i];
        if (!e) continue;
        if (e->lvnlen != 1 || one_letter_slot(uint8_t(e->lvname >> 56)) != i) {
            fail("one-letter slot holds another name");
            break;
        }
        if (lvn_find_name(job, e->lvname) != e) fail("one-letter slot holds an entry outside the queues");
    }
    if (why) *why = fault;
    return fault == nullptr;
}

}  // namespace zvk
