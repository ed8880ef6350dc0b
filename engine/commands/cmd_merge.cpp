// MERGE: subtree copies between locals and globals.
#include "engine/commands/cmd_merge.h"

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "base/arith.h"
#include "base/errors.h"
#include "base/stringstack.h"
#include "base/values.h"
#include "database/database.h"
#include "engine/commands/commands.h"
#include "engine/compiler/pcode.h"
#include "engine/job/job.h"
#include "engine/levels/levels.h"
#include "engine/locals/locals.h"
#include "engine/vm/vm.h"

namespace zvk {

using namespace pcode;

namespace {

// Name indirection of a MERGE operand: a local or a global.
constexpr unsigned kIndMerge = 0x03;
// Job options bit: an absent global node reads as "" (not for the walks).
constexpr uint16_t kUndefEmpty = 0x4000;
// Bit of a global's attribute byte: subscripts stored as raw text.
constexpr uint8_t kStringCollation = 0x01;
// A key holds at most this many subscripts (each takes two bytes or more).
constexpr int kMaxKeySubs = kMaxKey / 2;

struct operand {
    bool global;
    varref* lref;
    gvp* gref;
};

void fetch_operand(operand* o, bool indirect) {
    uint16_t w = *pcodep++;
    switch (word_kind(w)) {
    case K_LOCAL:
        o->global = false;
        o->lref = varref_fetch();
        return;
    case K_GLOBAL:
        o->global = true;
        o->gref = gvp_fetch(w);
        return;
    case K_NAME_IND: {
        const uint16_t* resume = ind_enter(kIndMerge, true);
        fetch_operand(o, true);
        pcodep = resume;
        return;
    }
    case K_ERROR:
        err_raise_coded(3, w & 15u);
    default:
        if (indirect) err_raise(err::INDER_2_10);
        err_raise(err::SYNTX_4_7);
    }
}

// ---- overlap checks --------------------------------------------------------------

// The packed name of a local reference, whatever its kind.
uint64_t ref_name(const varref* r, uint8_t* len) {
    switch (r->kind) {
    case REF_LETTER: {
        char c = char(r->ch);
        return lvname_pack(&c, 1, len);
    }
    case REF_NAMED:
        *len = r->namelen > kNameMax ? uint8_t(kNameMax) : r->namelen;
        return r->name;
    case REF_SLOT: {
        if (cur_locptr && cur_locptr[r->index]) {
            *len = cur_locptr[r->index]->lvnlen;
            return cur_locptr[r->index]->lvname;
        }
        uint16_t count = 0;
        if (cur_clvntab) std::memcpy(&count, cur_clvntab, 2);
        if (r->index >= count) err_internal(7613, long(r->kind));
        const uint8_t* item = cur_clvntab + 4 + 4 * size_t(r->index);
        uint16_t off;
        std::memcpy(&off, item + 2, 2);
        return lvname_pack(reinterpret_cast<const char*>(cur_clvntab + off), item[1], len);
    }
    default:
        err_internal(7613, long(r->kind));
    }
}

void merge_chk_lcl(varref* t, varref* s) {
    uint8_t tl = 0, sl = 0;
    uint64_t tn = ref_name(t, &tl), sn = ref_name(s, &sl);
    if (tn != sn || tl != sl) return;
    if (t->nsubs == s->nsubs) return;
    int common = t->nsubs < s->nsubs ? t->nsubs : s->nsubs;
    for (int i = common - 1; i >= 0; --i) {
        if (!val_equal(&t->subs()[i], &s->subs()[i])) return;
    }
    err_raise(err::MERGE_4_27);
}

void merge_chk_gbl(const naked_ind* t, const naked_ind* s) {
    if (t->sysnum != s->sysnum || t->ucinum != s->ucinum) return;
    if (t->len == s->len) return;
    size_t n = t->len < s->len ? t->len : s->len;
    if (std::memcmp(t->text, s->text, n) == 0) err_raise(err::MERGE_4_27);
}

// ---- values ----------------------------------------------------------------------

// The value at the current descriptor's key; type 7 when it has none,
// whatever the job's options say.
void read_node(mval* out) {
    uint16_t saved = db_cur->jobopts;
    db_cur->jobopts = uint16_t(saved & ~kUndefEmpty);
    try {
        gbl_get(out);
    } catch (...) {
        db_cur->jobopts = saved;
        throw;
    }
    db_cur->jobopts = saved;
}

// An object value stands for its default value in a global.
void plain_value(mval* v) {
    if (v->type != MV_OBJ) return;
    if (!obj_default_value(v) || v->type == MV_OBJ || v->type == MV_NONE) err_raise(err::UNDEF_4_32, 0);
}

// Stores at the current descriptor's key.
void store_node(mval* v) {
    plain_value(v);
    if (gbl_set(v) && gbl_replicate_hook) gbl_replicate_hook(GOP_SET, v);
}

int key_mode(const naked_ind* d) { return (d->dirflgs[0] & kStringCollation) ? 3 : 2; }

// The root of a global side: its descriptor slot and the key as resolved.
struct groot {
    naked_ind* d;
    uint8_t len;
    uint8_t nkdlen;
};

groot take_root(naked_ind* d) { return groot{d, d->len, d->nkdlen}; }

// Puts a slot's key back to its root and makes it the current reference.
void leave_at(const groot& r, const uint8_t* key) {
    std::memcpy(r.d->text, key, r.len);
    r.d->len = r.len;
    r.d->nkdlen = r.nkdlen;
    db_cur->curnaked = r.d;
}

// A descriptor slot of the job other than `used`.
naked_ind* other_slot(const naked_ind* used) {
    naked_ind* base = db_cur->nakeds;
    return used == base ? base + 1 : base;
}

// ---- targets ---------------------------------------------------------------------

// A global target: the subscripts below the root are appended to its key.
struct global_target {
    groot root;
    const uint8_t* key;  // the root key

    void at_root() { root.d->len = root.len; }

    void store_root(mval* v) {
        db_cur->curnaked = root.d;
        at_root();
        store_node(v);
    }

    // Subscripts given as values (a local source, or a global one with
    // another key encoding).
    void store_subs(mval* subs, int n, mval* v) {
        db_cur->curnaked = root.d;
        at_root();
        bool raw = key_mode(root.d) == 3;
        for (int i = 0; i < n; ++i) {
            mval* s = &subs[i];
            if (raw) key_append_raw(s, GOP_SET, n - 1 - i);
            else key_append(s, GOP_SET, n - 1 - i);
        }
        store_node(v);
    }

    // The tail of a source key in the same encoding, as raw bytes.
    void store_tail(const uint8_t* tail, int n, mval* v) {
        int len = root.len + n;
        if (len > kMaxKey) err_raise(err::SBSCR_5_13, long(len));
        naked_ind* d = root.d;
        std::memcpy(d->text + root.len, tail, size_t(n));
        d->len = uint8_t(len);
        db_cur->curnaked = d;
        store_node(v);
    }
};

// A local target: each node is looked up (and made) from the target's
// reference with the source subscripts appended.
struct local_target {
    varref* ref;

    varref* extend(const mval* subs, int n) {
        stap_align8();
        const int total = ref->nsubs + n;
        auto* r = reinterpret_cast<varref*>(stap_push(sizeof(varref) + size_t(total) * sizeof(mval)));
        *r = *ref;
        r->nsubs = uint16_t(total);
        for (int i = 0; i < ref->nsubs; ++i) r->subs()[i] = ref->subs()[i];
        for (int i = 0; i < n; ++i) r->subs()[ref->nsubs + i] = subs[i];
        return r;
    }

    void store(const mval* subs, int n, mval* v) {
        if (v->type != MV_INT && v->type != MV_DEC && v->type != MV_STR && v->type != MV_OBJ)
            err_raise(err::DKSER_7_42);
        dv_store(lvn_lookup(1, n ? extend(subs, n) : ref), v);
    }
};

// ---- walks -----------------------------------------------------------------------

// The nodes of a local subtree below dv, with their subscripts, in
// collation order.  subs holds room for the deepest path (a target key
// cannot hold more).
template <class Put>
void walk_local(const DV* dv, mval* subs, int depth, Put& put) {
    for (const ptr_block* b = dv->subs; b; b = b->Nextptr) {
        for (int i = 0; i < b->count(); ++i) {
            const SUBSTE* e = b->slots()[i];
            if (depth >= kMaxKeySubs) err_raise(err::SBSCR_5_13);
            lvn_key_value(e, &subs[depth]);
            if (dv_defined(&e->dv)) {
                StapMark mark;
                mval v;
                dv_fetch(&e->dv, &v);
                put(subs, depth + 1, &v);
            }
            if (e->dv.subs) walk_local(&e->dv, subs, depth + 1, put);
        }
    }
}

// The nodes with data below a global source's root, in collation order:
// put(slot, root key length, value) with the source's slot current and
// holding the node's key.
template <class Put>
void walk_global(const groot& src, const uint8_t* rootkey, Put& put) {
    naked_ind* d = src.d;
    const int k = src.len;
    for (;;) {
        StapMark mark;
        db_cur->curnaked = d;
        if (gbl_query()) break;
        if (d->len <= k || std::memcmp(d->text, rootkey, size_t(k)) != 0) break;
        mval v;
        read_node(&v);
        if (v.type == MV_NONE) continue;
        put(d, k, &v);
    }
}

// The subscripts of the current key from offset off, decoded.
int decode_subs(int off, mval* subs) {
    const naked_ind* d = db_cur->curnaked;
    int n = 0;
    while (off < d->len) {
        if (n >= kMaxKeySubs) err_raise(err::SBSCR_5_13);
        off = gbl_key_sub(off, &subs[n++]);
    }
    return n;
}

// ---- the four combinations ---------------------------------------------------------

void mrg_ll(varref* t, varref* s) {
    merge_chk_lcl(t, s);
    const DV* src = lvn_lookup(0, s);
    if ((src->dvflag & KILLED) || (!dv_defined(src) && !src->subs)) return;
    lvn_merge_copy(lvn_lookup(1, t), src);
}

// A local source into a global target.
void mrg_gl(gvp* t, varref* s) {
    gvn_build(t, GOP_SET);
    global_target tgt{take_root(gref_cur()), nullptr};
    uint8_t rootkey[kMaxKey];
    std::memcpy(rootkey, tgt.root.d->text, tgt.root.len);
    tgt.key = rootkey;
    const DV* src = lvn_lookup(0, s);
    if (!(src->dvflag & KILLED)) {
        if (dv_defined(src)) {
            StapMark mark;
            mval v;
            dv_fetch(src, &v);
            tgt.store_root(&v);
        }
        if (src->subs) {
            StapMark mark;
            mval* subs = reinterpret_cast<mval*>(stap_push(sizeof(mval) * kMaxKeySubs + 8));
            subs = reinterpret_cast<mval*>((reinterpret_cast<uintptr_t>(subs) + 7) & ~uintptr_t(7));
            auto put = [&](mval* path, int n, mval* v) { tgt.store_subs(path, n, v); };
            walk_local(src, subs, 0, put);
        }
    }
    leave_at(tgt.root, rootkey);
}

// A global source into a local target.
void mrg_lg(varref* t, gvp* s) {
    gvn_build(s, GOP_FETCH);
    groot src = take_root(gref_cur());
    uint8_t rootkey[kMaxKey];
    std::memcpy(rootkey, src.d->text, src.len);
    local_target tgt{t};
    {
        StapMark mark;
        mval v;
        read_node(&v);
        if (v.type != MV_NONE) tgt.store(nullptr, 0, &v);
    }
    auto put = [&](naked_ind*, int k, mval* v) {
        mval subs[kMaxKeySubs];
        int n = decode_subs(k, subs);
        tgt.store(subs, n, v);
    };
    walk_global(src, rootkey, put);
    leave_at(src, rootkey);
}

// A global source into a global target.
void mrg_gg(gvp* t, gvp* s) {
    gvn_build(s, GOP_FETCH);
    naked_ind* sd = gref_cur();
    naked_ind saved;
    std::memcpy(&saved, sd, sizeof saved);
    // The target is resolved with the source current, so that a naked
    // target names a node beside the source; it may take the source's
    // slot, which then moves to another one.
    gvn_build(t, GOP_SET);
    naked_ind* td = gref_cur();
    if (td == sd) {
        sd = other_slot(td);
        std::memcpy(sd, &saved, sizeof saved);
    }
    merge_chk_gbl(td, sd);
    groot src = take_root(sd);
    uint8_t srckey[kMaxKey];
    std::memcpy(srckey, sd->text, src.len);
    // A node merged into itself: nothing to copy, nothing to write.
    if (td->sysnum == sd->sysnum && td->ucinum == sd->ucinum && td->len == sd->len &&
        std::memcmp(td->text, sd->text, sd->len) == 0) {
        leave_at(src, srckey);
        return;
    }
    global_target tgt{take_root(td), nullptr};
    uint8_t tgtkey[kMaxKey];
    std::memcpy(tgtkey, td->text, tgt.root.len);
    tgt.key = tgtkey;
    {
        StapMark mark;
        mval v;
        db_cur->curnaked = sd;
        read_node(&v);
        if (v.type != MV_NONE) tgt.store_root(&v);
    }
    const bool raw = key_mode(sd) == key_mode(td);
    auto put = [&](naked_ind* d, int k, mval* v) {
        if (raw) {
            uint8_t tail[kMaxKey];
            int n = d->len - k;
            std::memcpy(tail, d->text + k, size_t(n));
            tgt.store_tail(tail, n, v);
            return;
        }
        mval subs[kMaxKeySubs];
        int n = decode_subs(k, subs);
        tgt.store_subs(subs, n, v);
    };
    walk_global(src, srckey, put);
    tgt.at_root();
    tgt.root.d->nkdlen = tgt.root.nkdlen;
    leave_at(src, srckey);
}

// ---- structured system variables -------------------------------------------------

bool is_ssvn(const operand& o) { return o.global && o.gref->type == VGSSVN; }

// The text of a local reference, name(subscripts), on the string stack:
// numbers and canonic numeric texts as they are, other texts quoted.
mval local_text(const varref* r) {
    char* start = stap;
    uint8_t nl = 0;
    uint64_t name = ref_name(r, &nl);
    char buf[16];
    stap_push_bytes(buf, lvname_text(name, nl, buf));
    for (int i = 0; i < r->nsubs; ++i) {
        stap_push_bytes(i ? "," : "(", 1);
        mval v = r->subs()[i];
        if (v.type == MV_INT || v.type == MV_DEC) {
            char* at = stap;
            mval t;
            num_to_str(&v, &t);
            char copy[64];
            size_t n = t.len < sizeof copy ? t.len : sizeof copy;
            std::memcpy(copy, t.str, n);
            stap = at;
            stap_push_bytes(copy, n);
            continue;
        }
        if (v.type != MV_STR) err_raise(err::SYNTX_5_12);
        mval num;
        canon_flag = 1;
        bool canonic = v.len > 0 && str_to_num(v.str, v.len, &num) == 0 && canon_flag;
        if (canonic) {
            stap_push_bytes(v.str, v.len);
            continue;
        }
        stap_push_bytes("\"", 1);
        for (uint16_t k = 0; k < v.len; ++k) {
            stap_push_bytes(&v.str[k], 1);
            if (v.str[k] == '"') stap_push_bytes("\"", 1);
        }
        stap_push_bytes("\"", 1);
    }
    if (r->nsubs) stap_push_bytes(")", 1);
    mval out;
    out.set_str(start, uint16_t(stap - start), MF_STORE_STAP);
    return out;
}

// The text of a global reference as resolved.
mval global_text(gvp* g, int op) {
    gvn_build(g, op);
    mval out;
    gbl_reftext(&out, gref_cur()->refkind == 2 ? 2 : 0);
    return out;
}

// Two references to one variable: true for the same node (nothing to do);
// (4,27) <MERGE> when one lies inside the other.
bool merge_chk_ssvn(gvp* t, gvp* s) {
    if (t->code != s->code) return false;
    if (t->code == SSVN_OTHER) {
        if (t->namelen != s->namelen) return false;
        for (int i = 0; i < t->namelen; ++i) {
            char a = t->name[i], b = s->name[i];
            if (a >= 'a' && a <= 'z') a = char(a - 32);
            if (b >= 'a' && b <= 'z') b = char(b - 32);
            if (a != b) return false;
        }
    }
    const int common = t->nsubs < s->nsubs ? t->nsubs : s->nsubs;
    const mval* ts = gvp_subs(t);
    const mval* ss = gvp_subs(s);
    for (int i = 0; i < common; ++i) {
        if (ts[i].len != ss[i].len || std::memcmp(ts[i].str, ss[i].str, ts[i].len) != 0) return false;
    }
    if (t->nsubs == s->nsubs) return true;
    err_raise(err::MERGE_4_27);
}

// The text of a value, as a window variable or event data takes it.
std::string value_text(mval v) {
    StapMark keep;
    if (v.type != MV_STR) val_to_str(&v);
    return std::string(v.str, v.len);
}

// The nodes of a local subtree that hold values, in collation order, with
// their subscripts as texts relative to the subtree's root; none deeper
// than max_depth below it.
void local_nodes(const DV* dv, std::vector<std::string>* path, std::vector<window_node>* out, int max_depth) {
    mval value;
    if (dv_fetch(dv, &value) && value.type != MV_OBJ) out->push_back({*path, value_text(value)});
    if (int(path->size()) >= max_depth) return;
    for (const ptr_block* b = dv->subs; b; b = b->Nextptr) {
        for (int i = 0; i < b->count(); ++i) {
            const SUBSTE* e = b->slots()[i];
            if (!e) continue;
            mval key;
            lvn_key_value(e, &key);
            path->push_back(value_text(key));
            local_nodes(&e->dv, path, out, max_depth);
            path->pop_back();
        }
    }
}

// The same for a global source, which becomes the current reference.
void global_nodes(gvp* s, std::vector<window_node>* out, int max_depth) {
    gvn_build(s, GOP_FETCH);
    groot src = take_root(gref_cur());
    uint8_t rootkey[kMaxKey];
    std::memcpy(rootkey, src.d->text, src.len);
    {
        StapMark mark;
        mval v;
        read_node(&v);
        if (v.type != MV_NONE) out->push_back({{}, value_text(v)});
    }
    auto put = [&](naked_ind*, int k, mval* v) {
        mval subs[kMaxKeySubs];
        const int n = decode_subs(k, subs);
        if (n > max_depth) return;
        window_node node;
        for (int i = 0; i < n; ++i) node.subs.push_back(value_text(subs[i]));
        node.value = value_text(*v);
        out->push_back(std::move(node));
    };
    walk_global(src, rootkey, put);
    leave_at(src, rootkey);
}

// The nodes of a local or global operand; a local without data or
// descendants gives none.
void operand_nodes(operand* o, std::vector<window_node>* out, int max_depth) {
    if (o->global) {
        if (is_ssvn(*o)) err_internal(2391);
        global_nodes(o->gref, out, max_depth);
        return;
    }
    const DV* src = lvn_lookup(0, o->lref);
    if ((src->dvflag & KILLED) || (!dv_defined(src) && !src->subs)) return;
    std::vector<std::string> path;
    local_nodes(src, &path, out, max_depth);
}

// A subscript text as a key: a canonic number becomes a number.
mval key_of(const std::string& text) {
    if (text.size() > 0xFFFF) err_raise(err::MXSTR_5_0);
    mval v;
    v.set_str(stap_push_bytes(text.data(), text.size()), uint16_t(text.size()), MF_STORE_STAP);
    mval num;
    canon_flag = 1;
    if (!text.empty() && str_to_num(v.str, v.len, &num) == 0 && canon_flag) return num;
    return v;
}

// The nodes copied out of a window variable, stored below a local or
// global target.
void store_window_nodes(operand* t, const std::vector<window_node>& nodes) {
    auto each = [&](auto&& store) {
        for (const window_node& node : nodes) {
            StapMark mark;
            if (node.subs.size() > size_t(kMaxKeySubs)) err_raise(err::SBSCR_5_13);
            mval subs[kMaxKeySubs];
            const int n = int(node.subs.size());
            for (int i = 0; i < n; ++i) subs[i] = key_of(node.subs[size_t(i)]);
            if (node.value.size() > 0xFFFF) err_raise(err::MXSTR_5_0);
            mval v;
            v.set_str(stap_push_bytes(node.value.data(), node.value.size()), uint16_t(node.value.size()),
                      MF_STORE_STAP);
            store(subs, n, &v);
        }
    };
    if (!t->global) {
        if (nodes.empty()) return;
        local_target tgt{t->lref};
        each([&](mval* subs, int n, mval* v) { tgt.store(subs, n, v); });
        return;
    }
    gvn_build(t->gref, GOP_SET);
    global_target tgt{take_root(gref_cur()), nullptr};
    uint8_t rootkey[kMaxKey];
    std::memcpy(rootkey, tgt.root.d->text, tgt.root.len);
    tgt.key = rootkey;
    each([&](mval* subs, int n, mval* v) {
        if (n == 0)
            tgt.store_root(v);
        else
            tgt.store_subs(subs, n, v);
    });
    leave_at(tgt.root, rootkey);
}

// MERGE with a structured system variable on one side or both.
void mrg_ssvn(operand* t, operand* s) {
    StapMark mark;
    const bool window_target = is_ssvn(*t) && ssvn_window(t->gref);
    const bool window_source = is_ssvn(*s) && ssvn_window(s->gref);
    if (window_target || (window_source && !is_ssvn(*t))) {
        // The window model takes or gives the nodes of the subtree; the
        // other side is walked here.  The source is read completely before
        // the target changes.
        std::vector<window_node> nodes;
        if (window_source) {
            if (window_target && merge_chk_ssvn(t->gref, s->gref)) return;
            gvn_build(s->gref, GOP_FETCH);
            window_merge_out(&nodes);
        } else {
            operand_nodes(s, &nodes, kMaxKeySubs);
        }
        if (!window_target) {
            store_window_nodes(t, nodes);
            return;
        }
        if (nodes.empty()) return;
        gvn_build(t->gref, GOP_SET);
        window_merge_in(nodes);
        return;
    }
    if (!is_ssvn(*t)) {
        // The variable is the source: its routine merges into the target.
        if (t->global) {
            mval text = global_text(t->gref, GOP_SET);
            gvn_build(s->gref, GOP_FETCH);
            ssvn_merge_out(text.str, text.len);
            return;
        }
        mval text = local_text(t->lref);
        lvn_lookup(1, t->lref);
        gvn_build(s->gref, GOP_FETCH);
        ssvn_merge_out(text.str, text.len);
        // A target that received nothing is not left behind empty.
        DV* dv = lvn_lookup(0, t->lref);
        if (!(dv->dvflag & KILLED) && !dv_defined(dv) && !dv->subs) lvn_kill_node(cur_job, dv, 1);
        return;
    }
    mval text;
    if (!s->global) {
        const DV* src = lvn_lookup(0, s->lref);
        if ((src->dvflag & KILLED) || (!dv_defined(src) && !src->subs)) return;
        text = local_text(s->lref);
    } else if (is_ssvn(*s)) {
        if (merge_chk_ssvn(t->gref, s->gref)) return;
        if (window_source) return;
        gvn_build(s->gref, GOP_FETCH);
        ssvn_reftext(&text);
    } else {
        text = global_text(s->gref, GOP_FETCH);
    }
    gvn_build(t->gref, GOP_SET);
    ssvn_merge_in(text.str, text.len);
}

}  // namespace

void merge_operand_nodes(std::vector<window_node>* out, int max_depth) {
    operand o{};
    fetch_operand(&o, false);
    operand_nodes(&o, out, max_depth);
}

int cmd_merge(uint16_t) {
    operand t{}, s{};
    fetch_operand(&t, false);
    fetch_operand(&s, false);
    if (is_ssvn(t) || is_ssvn(s)) mrg_ssvn(&t, &s);
    else if (!t.global && !s.global) mrg_ll(t.lref, s.lref);
    else if (!t.global) mrg_lg(t.lref, s.gref);
    else if (!s.global) mrg_gl(t.gref, s.lref);
    else mrg_gg(t.gref, s.gref);
    return LR_CONTINUE;
}

}  // namespace zvk
