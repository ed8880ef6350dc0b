// Locals that stand for values crossing to Variants: temporary arrays,
// chunked long strings, dimension strings and sparse-array strings.
#include "automation/mval_locals.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "automation/mval_variant.h"
#include "base/stringstack.h"
#include "base/values.h"
#include "engine/job/job.h"
#include "platform/com/dispatch.h"

namespace zvk {

using namespace com;

namespace {

// Carries values between M locals and automation Variants. A long string is spread over chunks
// under the subscripts 1, 2, 3 and joined again on the way out; a safe array becomes nodes
// subscripted by its indices, with a dimension string at the top node; a sparse string passes
// through a SparseTree. For a by-reference argument, ref_to_variant chooses the shape that goes
// out, and byref_writeback later kills the local and refills it from the Variant. Values that
// arrive without a local get a temporary one from tmp_array_create.
uint32_t tmp_array_counter = 0;

// A varref with its subscripts after it, in storage of its own.
class SubsRef {
public:
    // Both structures are multiples of 8 bytes (asserted below), so the division is exact and the
    // added word is spare. The vector of uint64_t gives zeroed, 8-byte aligned storage and is
    // never resized, so pointers from ref() and subs() hold for the object's life.
    explicit SubsRef(size_t n) : words_((sizeof(varref) + n * sizeof(mval)) / 8 + 1, 0) {
        ref()->nsubs = uint16_t(n);
        ref()->kind = REF_NAMED;
    }
    varref* ref() { return reinterpret_cast<varref*>(words_.data()); }
    mval* subs() { return ref()->subs(); }

private:
    std::vector<uint64_t> words_;
};
static_assert(sizeof(varref) % 8 == 0 && sizeof(mval) % 8 == 0);

// The last argument of the lookup is 1 wherever a value is about to be stored; local_to_sa, which
// only reads, passes 0.
DV* child_of(DV* node, int32_t key) {
    SubsRef r(1);
    r.subs()[0].set_int(key);
    return lvn_subs_lookup(node, r.ref(), 1);
}

// The text of a defined node's value; false for an object or no value.
bool dv_text(const DV* dv, std::string* out) {
    mval m;
    if (!dv_defined(dv) || !dv_fetch(dv, &m)) return false;
    StapMark mark;
    switch (m.type) {
    case MV_STR: out->assign(m.str, m.len); return true;
    case MV_INT: int_to_str(m.u.i, &m); break;
    case MV_DEC: num_to_str(&m, &m); break;
    default: return false;
    }
    out->assign(m.str, m.len);
    return true;
}

// A text as an M value: on the string stack, or a long string value.
bool text_to_val(const std::string& t, mval* out) {
    // The same bound as the chunk size in local_store_value, so a text that needs no long string
    // also fits one node.
    if (t.size() <= mval_string_limit() - 4) {
        char* p = stap_push_bytes(t.data(), t.size());
        out->set_str(p, uint16_t(t.size()));
        return true;
    }
    return long_string_make(out, t.data(), uint32_t(t.size()));
}

void store_text(const std::string& t, DV* node) {
    StapMark mark;
    mval v;
    if (!text_to_val(t, &v)) err_raise(err::PGMOV_6_1, long(t.size()));
    local_store_value(&v, node);
    long_string_free(&v);
}

// Depth first: a node with a value is added before its descendants, and one without a value only
// lends its subscript to their paths. With values at (1) and (1,"a"), nodes receives {1} and then
// {1,"a"}. An object value or a decimal subscript fails the whole walk, leaving path and out
// partly filled for the caller to drop.
bool walk(const DV* dv, std::vector<SparseSub>* path, SparseTree* out) {
    for (const ptr_block* b = dv->subs; b; b = b->Nextptr) {
        for (int s = 0; s < b->count(); ++s) {
            const SUBSTE* e = b->slots()[s];
            SparseSub sub;
            switch (e->key_type()) {
            case KEY_INT: sub.is_int = true; sub.num = e->svint; break;
            case KEY_STR: sub.text.assign(e->key_body(), e->name_strlen); break;
            default: return false;   // a decimal subscript
            }
            path->push_back(std::move(sub));
            if (dv_defined(&e->dv)) {
                SparseNode n;
                n.subs = *path;
                if (!dv_text(&e->dv, &n.value)) return false;
                out->nodes.push_back(std::move(n));
            }
            if (e->dv.subs && !walk(&e->dv, path, out)) return false;
            path->pop_back();
        }
    }
    return true;
}

NAMESTE* ref_name(const mval* reference) {
    return reference->type == MV_REF ? static_cast<NAMESTE*>(reference->u.ref) : nullptr;
}

}  // namespace

// Parses the form sa_dim_string writes: the number of dimensions, then one count for each. "2~3~4"
// gives the counts {3, 4}; a zero count or a dimension number above kSafeArrayMaxDims is refused.
// On failure counts may already hold the leading entries.
bool dimstr_count(const char* p, size_t len, std::vector<uint32_t>* counts) {
    counts->clear();
    size_t k = 0;
    // One number: digits, then "~" or the end; its value in *v.
    auto number = [&](uint64_t* v) {
        size_t start = k;
        *v = 0;
        while (k < len && p[k] >= '0' && p[k] <= '9') {
            *v = *v * 10 + uint64_t(p[k] - '0');
            // Tested after each digit, so the value before the next multiplication fits 32 bits
            // and the 64-bit arithmetic cannot wrap.
            if (*v > UINT32_MAX) return false;
            ++k;
        }
        if (k == start) return false;
        if (k < len && p[k] != '~') return false;
        return true;
    };
    uint64_t n;
    if (!number(&n) || n < 1 || n > kSafeArrayMaxDims) return false;
    for (uint64_t d = 0; d < n; ++d) {
        // Catches a string with fewer counts than it announces: "2~3" runs out here on the second
        // round.
        if (k >= len) return false;
        ++k;   // the "~"
        uint64_t c;
        if (!number(&c) || c < 1) return false;
        counts->push_back(uint32_t(c));
    }
    return true;
}

std::string tmp_array_next_name() {
    // Names run from SA1 to SA999999, then SA0, and then repeat. tmp_array_last_name depends on
    // the counter staying put until the next name is made.
    if (++tmp_array_counter > 999999) tmp_array_counter = 0;
    return tmp_array_last_name();
}

std::string tmp_array_last_name() {
    std::string name = "SA";
    name += std::to_string(tmp_array_counter);
    return name;
}

// value is both input and output: its content moves to the top node of a new local and it becomes
// a reference to that local. A value that is already a reference is left as it is.
bool tmp_array_create(mval* value) {
    if (value->type == MV_REF) return true;
    std::string name = tmp_array_next_name();
    SubsRef r(0);
    r.ref()->name = lvname_pack(name.data(), name.size(), &r.ref()->namelen);
    DV* top = lvn_lookup(1, r.ref());
    // The lookup returns the node but not its name entry, which is picked up from lastlname at
    // once, before the store below can do further lookups.
    NAMESTE* entry = cur_job->lastlname;
    if (!entry) return false;
    local_store_value(value, top);
    value->set_ref(entry);
    return true;
}

void local_store_value(mval* value, DV* node) {
    if (is_long_string(value)) {
        // A total of two chunks plus 5 bytes fills subscripts 1 and 2 completely and puts 5 bytes
        // under 3. The node itself gets no value, which is how readers know to try
        // local_join_values. The long string stays the caller's to free.
        const uint32_t chunk = mval_string_limit() - 4;
        const uint32_t total = long_string_len(value);
        int32_t key = 1;
        for (uint32_t at = 0; at < total; at += chunk, ++key) {
            mval part;
            part.set_str(value->str + at, uint16_t(std::min(chunk, total - at)), MF_STORE_DATA);
            dv_store(child_of(node, key), &part);
        }
        return;
    }
    switch (value->type) {
    case MV_INT:
    case MV_DEC:
    case MV_STR:
    case MV_OBJ:
        dv_store(node, value);
        return;
    default:
        return;   // nothing to store
    }
}

// Joins only the direct children, in their stored order and whatever their subscripts are;
// children without text are skipped. The any flag separates a child holding an empty text, which
// gives an empty string, from no text at all, which returns false. The result may be a long string
// that the caller must free.
bool local_join_values(const DV* node, mval* out) {
    std::string all, one;
    bool any = false;
    for (const ptr_block* b = node->subs; b; b = b->Nextptr)
        for (int s = 0; s < b->count(); ++s)
            if (dv_text(&b->slots()[s]->dv, &one)) {
                all += one;
                any = true;
            }
    return any && text_to_val(all, out);
}

bool local_to_sparse(const DV* top, SparseTree* out) {
    *out = SparseTree{};
    if (dv_defined(top)) {
        if (!dv_text(top, &out->top)) return false;
        out->has_top = true;
    }
    std::vector<SparseSub> path;
    return walk(top, &path, out);
}

// Adds to whatever the local already holds, so callers pass a fresh temporary local or one just
// killed.
void sparse_to_local(const SparseTree& tree, DV* top) {
    if (tree.has_top) store_text(tree.top, top);
    for (const SparseNode& n : tree.nodes) {
        SubsRef r(n.subs.size());
        StapMark mark;
        for (size_t k = 0; k < n.subs.size(); ++k) {
            const SparseSub& s = n.subs[k];
            if (s.is_int) {
                r.subs()[k].set_int(s.num);
            } else {
                char* p = stap_push_bytes(s.text.data(), s.text.size());
                r.subs()[k].set_str(p, uint16_t(s.text.size()));
            }
        }
        store_text(n.value, lvn_subs_lookup(top, r.ref(), 1));
    }
}

bool sparse_decode_to_ref(std::u16string_view units, mval* out) {
    // The whole string is read before a local is made: a damaged string
    // leaves no half-filled temporary local that nobody would kill.
    SparseTree tree;
    // With no value in out, tmp_array_create makes the local without storing anything at its top;
    // the tree supplies the top value if it has one.
    out->set_none();
    if (!sparse_decode(units, &tree) || !tmp_array_create(out)) return false;
    sparse_to_local(tree, ref_name(out)->dv);
    return true;
}

// Returns null when the argument is not a reference, when the local holds an object or a decimal
// subscript, or when encoding fails.
Bstr sparse_encode_ref(const mval* reference) {
    NAMESTE* entry = ref_name(reference);
    SparseTree tree;
    std::u16string units;
    if (!entry || !local_to_sparse(entry->dv, &tree) || !sparse_encode(tree, &units)) return nullptr;
    return bstr_alloc_len(units.data(), uint32_t(units.size()));
}

// An array of 3 by 4 elements gives "2~3~4". Lower bounds are not recorded.
std::string sa_dim_string(const SafeArray* sa) {
    std::string t = std::to_string(sa->dims);
    for (uint16_t k = 0; k < sa->dims; ++k) {
        t += '~';
        t += std::to_string(sa->bounds[k].count);
    }
    return t;
}

// With a name, fills that local and leaves out untouched, so out may be null; without one, makes a
// temporary local and returns its reference in out. Neither way removes older nodes, which is why
// byref_writeback kills the local first.
bool sa_to_local(const SafeArray* sa, mval* out, NAMESTE* name) {
    if (!sa || sa->vt == VT_UNKNOWN || sa->dims == 0) return false;
    std::string dims = sa_dim_string(sa);
    DV* top;
    {
        StapMark mark;
        mval d;
        d.set_str(stap_push_bytes(dims.data(), dims.size()), uint16_t(dims.size()));
        if (name) {
            top = name->dv;
            local_store_value(&d, top);
        } else {
            if (!tmp_array_create(&d)) return false;
            *out = d;
            top = ref_name(out)->dv;
        }
    }
    const uint16_t n = sa->dims;
    std::vector<int32_t> idx(n, 0);
    SubsRef r(n);
    for (uint64_t e = 0; e < sa->element_count; ++e) {
        StapMark mark;
        Variant v;
        bool read = true;
        if (sa->vt == VT_VARIANT) {
            read = succeeded(safearray_get_element(sa, idx.data(), &v));
        } else {
            switch (sa->vt) {
            case VT_I2: case VT_I4: case VT_R4: case VT_R8: case VT_CY: case VT_DATE:
            case VT_BSTR: case VT_DISPATCH: case VT_BOOL: case VT_UI1:
                read = succeeded(safearray_get_element(sa, idx.data(), &v.raw));
                if (read) v.vt = sa->vt;
                break;
            default: read = false;
            }
        }
        // An element that could not be read, or whose type is not listed, is converted as an empty
        // Variant and not from half-written contents.
        if (!read) variant_init(&v);
        mval m;
        if (variant_to_val(&m, &v, MVF_NO_ARRAYS) == MVC_OK && m.type != MV_NONE) {
            for (uint16_t k = 0; k < n; ++k) r.subs()[k].set_int(idx[k]);
            local_store_value(&m, lvn_subs_lookup(top, r.ref(), 1));
            long_string_free(&m);
        }
        // An interface element was read with a reference of its own; the
        // local took its own when it stored it.
        variant_clear(&v);
        // Steps like an odometer with the first index fastest: counts 2 and 3 give (0,0), (1,0),
        // (0,1). local_to_sa turns the last index fastest, but the order does not matter, since
        // each element is addressed by its own indices.
        for (uint16_t k = 0; k < n; ++k) {
            if (uint32_t(++idx[k]) < sa->bounds[k].count) break;
            idx[k] = 0;
        }
    }
    return true;
}

// Fills the array the target already has, or creates a string array sized by the dimension string
// at the local's top node. A created array is put in the slot at once, so when a later step fails
// the caller still has to free it, as ref_to_variant does.
bool local_to_sa(const mval* reference, Variant* target) {
    NAMESTE* entry = ref_name(reference);
    if (!entry || !entry->dv) return false;
    const DV* top = entry->dv;
    SafeArray** slot = (target->vt & VT_BYREF) ? target->parray : &target->array;
    if (!slot) return false;
    VarType element = VarType(target->vt & VT_TYPEMASK);
    if (!*slot) {
        mval t;
        std::vector<uint32_t> counts;
        if (!dv_defined(top) || !dv_fetch(top, &t) || t.type != MV_STR || !dimstr_count(t.str, t.len, &counts))
            return false;
        std::vector<SafeArrayBound> bounds(counts.size());
        // Each bound is a count and a lower bound of 0, so "2~3~4" makes 12 elements with indices
        // from (0,0) to (2,3).
        for (size_t k = 0; k < counts.size(); ++k) bounds[k] = {counts[k], 0};
        SafeArray* sa = safearray_create(VT_BSTR, uint16_t(counts.size()), bounds.data());
        if (!sa) return false;
        *slot = sa;
        element = VT_BSTR;
        if (target->vt == VT_EMPTY) target->vt = VT_ARRAY | VT_BSTR;
    }
    SafeArray* sa = *slot;
    const uint16_t n = sa->dims;
    std::vector<int32_t> idx(n, 0);
    SubsRef r(n);
    for (uint64_t e = 0; e < sa->element_count; ++e) {
        StapMark mark;
        for (uint16_t k = 0; k < n; ++k) r.subs()[k].set_int(idx[k]);
        const DV* node = lvn_subs_lookup(const_cast<DV*>(top), r.ref(), 0);
        mval m;
        m.set_none();
        // A node without a value of its own may be a long string stored in chunks, so its children
        // are joined before the element counts as missing.
        bool have = dv_defined(node) ? dv_fetch(node, &m) : local_join_values(node, &m);
        void* p = nullptr;
        if (failed(safearray_ptr_of_index(sa, idx.data(), &p))) return false;
        if (!have) {
            // An array supplied by the caller may hold old contents; clearing the element keeps
            // them from passing for the local's value.
            safearray_clear_element(sa->vt, p);
        } else if (sa->vt == VT_VARIANT) {
            val_to_typed_variant(&m, static_cast<Variant*>(p));
        } else {
            Variant v;
            v.vt = element;
            if (val_to_typed_variant(&m, &v)) {
                // Following the safe array convention, strings and interfaces are passed as the
                // pointer itself and other types by the address of their value.
                const void* value = (element == VT_BSTR || element == VT_DISPATCH) ? v.byref : &v.raw;
                safearray_put_element(sa, idx.data(), value);
            }
            // The array holds its own copy of the string, so the converted one is released here.
            if (element == VT_BSTR) bstr_free(v.bstr);
        }
        long_string_free(&m);
        // The last index varies fastest.
        for (int k = n - 1; k >= 0; --k) {
            if (uint32_t(++idx[size_t(k)]) < sa->bounds[k].count) break;
            idx[size_t(k)] = 0;
        }
    }
    return true;
}

void byref_writeback(Variant* arg, mval* reference) {
    NAMESTE* entry = ref_name(reference);
    if (!entry || !entry->dv) return;
    // Killing first removes nodes the new value no longer has. It also means that a null
    // by-reference pointer, or a value that cannot be converted, leaves the local empty.
    local_kill_ref(reference);
    DV* top = entry->dv;
    const Variant* src = arg->vt == (VT_BYREF | VT_VARIANT) && arg->pvar ? arg->pvar : arg;
    const bool byref = (src->vt & VT_BYREF) != 0;
    if (byref && !src->byref) return;
    if (src->vt & VT_ARRAY) {
        sa_to_local(byref ? *src->parray : src->array, nullptr, entry);
        return;
    }
    if ((src->vt & VT_TYPEMASK) == VT_BSTR) {
        std::u16string_view u = bstr_view(byref ? *src->pbstr : src->bstr);
        SparseTree tree;
        if (is_sparse_string(u)) {
            // A string marked as sparse that fails to decode is dropped, not stored as plain text.
            if (sparse_decode(u, &tree)) sparse_to_local(tree, top);
            return;
        }
    }
    StapMark mark;
    mval m;
    if (variant_to_val(&m, arg, MVF_NO_SPARSE) == MVC_OK) {
        local_store_value(&m, top);
        long_string_free(&m);
    }
    // Gives back the reference held in the pointer cell, such as the one ref_to_variant added, and
    // nulls the cell so that later cleanup cannot release it twice.
    if (arg->vt == (VT_BYREF | VT_DISPATCH) && arg->pdisp && *arg->pdisp) {
        (*arg->pdisp)->release();
        *arg->pdisp = nullptr;
    }
}

void local_kill_ref(mval* reference) {
    NAMESTE* entry = ref_name(reference);
    if (!entry || !entry->dv) return;
    // The kill receives the node without a lookup by name, so lastlname is set here as such a
    // lookup would leave it.
    cur_job->lastlname = entry;
    lvn_kill_node(cur_job, entry->dv, 0);
}

// Tries the shapes in a fixed order: object, sparse string if asked for, safe array, the node's
// own value, joined chunks, and last a missing argument. The object, sparse and array forms
// allocate a pointer cell for the Variant to refer to, which must be freed later.
int ref_to_variant(Variant* out, const mval* reference, bool sparse) {
    variant_init(out);
    NAMESTE* entry = ref_name(reference);
    if (!entry || !entry->dv) return MVC_VALUE;
    const DV* dv = entry->dv;
    if (dv_defined(dv) && dv_type(dv) == TYPEOBJ) {
        auto* d = static_cast<Dispatch*>(dv->dvobj);
        out->pdisp = new (std::nothrow) Dispatch*(d);
        if (!out->pdisp) return MVC_MEMORY;
        if (d) d->add_ref();
        out->vt = VT_BYREF | VT_DISPATCH;
        return MVC_OK;
    }
    if (sparse) {
        // A local that cannot be encoded puts a null string in the cell, and the result is still
        // MVC_OK.
        out->pbstr = new (std::nothrow) Bstr(sparse_encode_ref(reference));
        if (!out->pbstr) return MVC_MEMORY;
        out->vt = VT_BYREF | VT_BSTR;
        return MVC_OK;
    }
    mval top;
    std::vector<uint32_t> counts;
    // Both signs of an array are needed: a dimension string at the top and nodes below it. A plain
    // local holding "1~5" without subscripts therefore goes out as text.
    if (dv_defined(dv) && dv_fetch(dv, &top) && top.type == MV_STR && dv->subs &&
        dimstr_count(top.str, top.len, &counts)) {
        out->parray = new (std::nothrow) SafeArray*(nullptr);
        if (!out->parray) return MVC_MEMORY;
        out->vt = VT_BYREF | VT_ARRAY | VT_BSTR;
        if (!local_to_sa(reference, out)) {
            byref_storage_free(out);
            return MVC_VALUE;
        }
        return MVC_OK;
    }
    if (dv_defined(dv) && dv_fetch(dv, &top)) return val_to_variant(out, &top, true);
    StapMark mark;
    if (local_join_values(dv, &top)) {
        int rc = val_to_variant(out, &top, true);
        long_string_free(&top);
        return rc;
    }
    // The standard automation form of an omitted optional argument, used when the local has
    // neither a value nor children to join.
    out->vt = VT_ERROR;
    out->scode = DISP_E_PARAMNOTFOUND;
    return MVC_OK;
}

}  // namespace zvk
