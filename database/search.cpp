// Block search: forward searches, backward scans and cursor searches.
#include "database/search.h"

#include <bit>
#include <cstring>

#include "database/block.h"
#include "database/database.h"
#include "database/nodeindex.h"
#include "base/errors.h"

namespace zvk {

int blk_found;
int blk_prefix;
int blk_extra;
int blk_node;

namespace {

enum class Kind { Ptr, Data, Entry };

struct Result {
    int found;
    int pos;     // returned position (value for an exact match)
    int node;    // start of the node reached
    int prefix;
    int extra;
};

// A keyed block never holds more than kBlkKeyedMax bytes: a longer used
// length is damage, raised rather than searched (blocks remembered from an
// earlier access are searched without passing through the cache again).
inline int used_of(const uint8_t* img) {
    int u = blk_used(img);
    if (u > kBlkKeyedMax) db_fail(db_status::structure_damaged, blk_own(img));
    return u;
}

// Among nodes from lo whose key word equals the key's word w (they share
// its bytes up to plen + 8, or to the shorter end), the first whose key is
// not smaller than the key: the run's end is found, then the run (mostly a
// single node) is bisected by the bytes after the word and the lengths.
inline int bisect_word_run(const node_index* x, const uint8_t* key, int klen, uint64_t w, int lo) {
    const int count = x->count, plen = x->plen;
    const uint64_t* words = x->wbase();
    int hi = lo + 1;
    if (hi < count && words[hi] == w) {
        int top = count;
        while (hi < top) {
            int mid = (hi + top) / 2;
            if (words[mid] == w)
                hi = mid + 1;
            else
                top = mid;
        }
    }
    while (lo < hi) {
        int mid = (lo + hi) / 2;
        int nl = x->klen(mid);
        int n = nl < klen ? nl : klen;
        int i = plen + 8 >= n ? n : key_common_from(x->key(mid), key, plen + 8, n);
        if (i < n ? x->key(mid)[i] < key[i] : nl < klen)
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo;
}

// The number of the first node of an index whose key is not smaller than
// the search key (count when there is none), and in *m, when that is not
// the first node, the bytes the search key shares with the node before.
// A key that leaves the prefix all keys share lies before or after all of
// them; any other is placed by its key word (nodeindex.h), and only nodes
// with an equal word are compared further.
int bisect_index(const node_index* x, const uint8_t* key, int klen, int* m) {
    int count = x->count;
    if (count == 0) return 0;
    int plen = x->plen;
    int c;
    if (int side = nix_prefix_side(x, key, klen, &c)) {
        if (side < 0) return 0;
        *m = c;  // the last key shares the same bytes
        return count;
    }
    uint64_t w = key_word(key, klen, plen);
    const uint64_t* words = x->wbase();
    int lo = 0, hi = count;
    while (lo < hi) {
        int mid = (lo + hi) / 2;
        if (words[mid] < w)
            lo = mid + 1;
        else
            hi = mid;
    }
    // Nodes whose word equals the key's share its bytes up to plen + 8 (or
    // to the shorter end): the rest decides, by a bisection of their run
    // (mostly a single node, the key itself).
    auto shared = [&](int i, int n) {
        return plen + 8 >= n ? n : key_common_from(x->key(i), key, plen + 8, n);
    };
    if (lo < count && words[lo] == w) lo = bisect_word_run(x, key, klen, w, lo);
    if (lo > 0) {
        int nl = x->klen(lo - 1);
        int n = nl < klen ? nl : klen;
        uint64_t diff = words[lo - 1] ^ w;
        int i = diff ? plen + __builtin_clzll(diff) / 8 : shared(lo - 1, n);
        *m = i < n ? i : n;
    }
    return lo;
}

// The number of the first node of an index whose key is not smaller than
// the search key (count when there is none), and in *exact whether that
// node's key is the search key: bisect_index without the bytes shared
// with the node before, for a lookup that needs only the node.  Node
// number hint (any number) is tried first: where a walk of fetches in
// key order finds its next key.
int bisect_find(const node_index* x, const uint8_t* key, int klen, bool* exact, int hint = -1) {
    *exact = false;
    int count = x->count;
    if (count == 0) return 0;
    int plen = x->plen;
    int c;
    if (int side = nix_prefix_side(x, key, klen, &c)) return side < 0 ? 0 : count;
    uint64_t w = key_word(key, klen, plen);
    const uint64_t* words = x->wbase();
    // The lower bound (the number of words below w): the hint when the
    // words place it there, else found without branches on the
    // comparisons, in steps of powers of two.  The first step, of the
    // largest power k not above count, leaves the answer in [i, i + k]
    // (when words[k - 1] < w the answer is at least k, and count - k < k);
    // each further step halves k and keeps the answer in [i, i + k].
    int lo;
    if (unsigned(hint) < unsigned(count) && words[hint] >= w && (hint == 0 || words[hint - 1] < w)) {
        lo = hint;
    } else {
        unsigned k = std::bit_floor(unsigned(count));
        unsigned i = words[k - 1] < w ? unsigned(count) - k : 0;
        for (k >>= 1; k != 0; k >>= 1) i = words[i + k - 1] < w ? i + k : i;
        lo = int(i) + (words[i] < w ? 1 : 0);
    }
    // Keys whose words equal the key's share its bytes to plen + 8 (or to
    // the shorter end); the rest and the lengths decide among them.
    if (lo == count || words[lo] != w) return lo;
    // A key that ends within the word is that node's key when the lengths
    // agree (the bytes before plen are every key's): the commonest answer
    // of a fetch, found without comparing bytes.
    if (klen <= plen + 8 && x->klen(lo) == klen) {
        *exact = true;
        return lo;
    }
    auto shared = [&](int j, int m) {
        return plen + 8 >= m ? m : key_common_from(x->key(j), key, plen + 8, m);
    };
    lo = bisect_word_run(x, key, klen, w, lo);
    if (lo < count && words[lo] == w && x->klen(lo) == klen) *exact = shared(lo, klen) == klen;
    return lo;
}

// One pass over the nodes from pos.  m is the number of leading bytes in
// which the search key equals the key of the last node passed; that node
// is smaller, so a later node whose prefix exceeds m is smaller too, and
// one whose prefix is below m is greater.  first: pos is the first node
// (its prefix count is not read).
template <Kind K>
[[gnu::always_inline]] inline void pass(const uint8_t* img, const uint8_t* key, int klen, int used, int pos, int m, bool first, Result& r) {
    int fixed = 3;
    if (K == Kind::Entry && blk_bare_type(img) == BT_GDIR && blk_is_bottom(img)) fixed = kDirEntry;
    while (pos + 2 <= used) {
        int p = first ? 0 : img[pos];
        int s = img[pos + 1];
        if (pos + 2 + s > used) break;
        const uint8_t* kb = img + pos + 2;
        if (p < m) {
            r = {kFoundAfter, pos, pos, m, 0};
            return;
        }
        if (p == m) {
            int rest = klen - m;
            int n = rest < s ? rest : s;
            int i = key_common(key + m, n, kb, n);
            if (i < n) {
                if (kb[i] > key[m + i]) {
                    r = {kFoundAfter, pos, pos, m, i};
                    return;
                }
                m += i;
            } else if (rest == s) {
                r = {kFoundExact, pos + 2 + s, pos, 0, 0};
                return;
            } else if (s < rest) {
                m += s;
            } else {
                r = {kFoundAfter, pos, pos, m, i};
                return;
            }
        }
        int vp = pos + 2 + s;
        int vs = fixed;
        if (K == Kind::Data) {
            if (vp >= used) break;
            vs = dval_size(img + vp);
            if (vs < 0) db_fail_detail(db_status::internal, 5111, img[vp]);
        }
        pos = vp + vs;
        first = false;
    }
    r = {kFoundEnd, used, used, m, 0};
}

// Leaves a search's answer where the callers read it (the node found, and
// for a key not found the bytes it shares with its neighbour) and returns
// its position.
int publish(const Result& r) {
    blk_found = r.found;
    blk_node = r.node;
    if (r.found != kFoundExact) {
        blk_prefix = r.prefix;
        blk_extra = r.extra;
    }
    return r.pos;
}

// The search of a block: the pass from its start, or from where the
// bisection of its node index places the key.
template <Kind K>
void search(const uint8_t* img, const uint8_t* key, int klen, Result& r) {
    int used = used_of(img);
    int pos = 0;
    int m = 0;
    bool first = true;
    if (K == Kind::Entry && used >= 2 && img[1] == 0) {
        // The leftmost empty key.
        pos = 2 + (blk_bare_type(img) == BT_GDIR && blk_is_bottom(img) ? kDirEntry : 3);
    }
    if constexpr (K != Kind::Entry) {
        // With the block's node index: bisect for the first node whose key
        // is not smaller, and enter the pass there with m as the pass
        // would have it after the node before (the bytes the search key
        // shares with that node's key).
        if (const node_index* x = nix_for(img, K == Kind::Ptr ? nix_kind::ptr : nix_kind::data)) {
            ++nix_counts.used;
            int lo = bisect_index(x, key, klen, &m);
            if (lo > 0) {
                pos = x->off(lo);
                first = false;
            }
        }
    }
    pass<K>(img, key, klen, used, pos, m, first, r);
}

template <Kind K>
int find(const uint8_t* img, const uint8_t* key, int klen) {
    Result r;
    search<K>(img, key, klen, r);
    return publish(r);
}

// Backward scan shared by the data and directory forms.
int find_prev(const uint8_t* img, const uint8_t* key, int klen, uint8_t* buf, int* blen, bool dir) {
    int used = used_of(img);
    int fixed = dir && blk_bare_type(img) == BT_GDIR && blk_is_bottom(img) ? kDirEntry : 3;
    int pos = 0;
    int prevpos = -1;
    int prevlen = 0;
    bool first = true;
    while (pos + 2 <= used) {
        int p = first ? 0 : img[pos];
        int s = img[pos + 1];
        if (p > prevlen || p + s > kMaxKey || pos + 2 + s > used) break;
        const uint8_t* kb = img + pos + 2;
        // Compare the node's key (buf[0..p) then kb) with the search key.
        int c = 0;
        int n = p < klen ? p : klen;
        c = std::memcmp(buf, key, size_t(n));
        if (c == 0) {
            if (p > klen) {
                c = 1;
            } else {
                int rest = klen - p;
                int m = s < rest ? s : rest;
                c = std::memcmp(kb, key + p, size_t(m));
                if (c == 0) c = s < rest ? -1 : (s == rest ? 0 : 1);
            }
        }
        if (c >= 0) {
            if (prevpos < 0) {
                blk_found = kFoundAfter;
                *blen = 0;
                return 0;
            }
            blk_found = kFoundExact;
            *blen = prevlen;
            return prevpos;
        }
        std::memcpy(buf + p, kb, size_t(s));
        prevlen = p + s;
        prevpos = pos;
        int vp = pos + 2 + s;
        int vs = fixed;
        if (!dir) {
            if (vp >= used) break;
            vs = dval_size(img + vp);
            if (vs < 0) db_fail_detail(db_status::internal, 6646, img[vp]);
        }
        pos = vp + vs;
        first = false;
    }
    if (prevpos < 0) {
        blk_found = kFoundAfter;
        *blen = 0;
        return 0;
    }
    blk_found = kFoundEnd;
    *blen = prevlen;
    return prevpos;
}

template <Kind K>
void cursor(const uint8_t* img, const uint8_t* key, int klen, blk_cursor* c) {
    Result r;
    search<K>(img, key, klen, r);
    c->found = r.found;
    c->node = r.node;
    if (r.found == kFoundExact) {
        c->matched = klen;
        c->unmatched = 0;
        c->value = r.pos;
        c->stop = 0;
    } else {
        c->matched = r.prefix + r.extra;
        c->unmatched = klen - c->matched;
        c->value = -1;
        c->stop = r.found == kFoundAfter ? r.prefix + r.extra : 0;
    }
}

}  // namespace

int blk_find_ptr(const uint8_t* img, const uint8_t* key, int klen) {
    return find<Kind::Ptr>(img, key, klen);
}

int blk_find_data(const uint8_t* img, const uint8_t* key, int klen) {
    return find<Kind::Data>(img, key, klen);
}

int blk_find_entry(const uint8_t* img, const uint8_t* key, int klen) {
    return find<Kind::Entry>(img, key, klen);
}

int blk_find_data_from(const uint8_t* img, const uint8_t* key, int klen, int pos, int m) {
    Result r;
    int used = used_of(img);
    pass<Kind::Data>(img, key, klen, used, pos < 0 ? used : pos, m, false, r);
    return publish(r);
}

int blk_pass_start(const uint8_t* img, const uint8_t* key, int klen, int* m, int* before, int* before_len) {
    *m = 0;
    *before = -1;
    *before_len = 0;
    uint8_t bare = blk_bare_type(img);
    if (bare != BT_PTR && bare != BT_DATA) return 0;
    const node_index* x = nix_for(img, bare == BT_PTR ? nix_kind::ptr : nix_kind::data);
    if (!x) return 0;
    ++nix_counts.used;
    int shared = 0;
    int lo = bisect_index(x, key, klen, &shared);
    if (lo == 0) return 0;
    *m = shared;
    *before = x->off(lo - 1);
    *before_len = x->klen(lo - 1);
    return x->off(lo);
}

int blk_lookup_data(const uint8_t* img, const uint8_t* key, int klen) {
    Result r;
    int used = used_of(img);
    if (const node_index* x = nix_for(img, nix_kind::data)) {
        ++nix_counts.used;
        bool exact;
        int lo = bisect_find(x, key, klen, &exact, x->after);
        if (exact) {
            x->after = lo + 1;
            int node = x->off(lo);
            return node + 2 + img[node + 1];
        }
        if (lo == 0 || lo == x->count) return kLookOutside;
        return kLookAbsent;
    }
    pass<Kind::Data>(img, key, klen, used, 0, 0, true, r);
    if (r.found == kFoundExact) return r.pos;
    return r.found == kFoundAfter && r.pos != 0 ? kLookAbsent : kLookOutside;
}

int32_t blk_child_for(const uint8_t* img, const uint8_t* key, int klen) {
    if (const node_index* x = nix_for(img, nix_kind::ptr)) {
        // The bisection alone places the key: the node it finds when that
        // node's key is the key itself, else the node before it.  A pointer
        // node's value is the 3 bytes before the next node's start.
        ++nix_counts.used;
        bool exact;
        int lo = bisect_find(x, key, klen, &exact);
        if (exact) return get_ptr3(img + x->off(lo + 1) - 3);
        return lo == 0 ? 0 : get_ptr3(img + x->off(lo) - 3);
    }
    return blk_child(img, blk_find_ptr(img, key, klen));
}

int32_t blk_child_at(const uint8_t* img, const uint8_t* key, int klen, int* at, int* node) {
    *node = -1;
    if (const node_index* x = nix_for(img, nix_kind::ptr)) {
        ++nix_counts.used;
        bool exact;
        int lo = bisect_find(x, key, klen, &exact);
        if (exact) {
            *at = x->off(lo);
            *node = lo;
            return get_ptr3(img + x->off(lo + 1) - 3);
        }
        *at = -1;
        return lo == 0 ? 0 : get_ptr3(img + x->off(lo) - 3);
    }
    int pos = blk_find_ptr(img, key, klen);
    *at = blk_found == kFoundExact ? blk_node : -1;
    return blk_child(img, pos);
}

int32_t blk_child(const uint8_t* img, int pos) {
    if (blk_found == kFoundExact) return get_ptr3(img + pos);
    return pos >= 3 ? get_ptr3(img + pos - 3) : 0;
}

int blk_find_prev(const uint8_t* img, const uint8_t* key, int klen, uint8_t* keybuf, int* keylen) {
    return find_prev(img, key, klen, keybuf, keylen, false);
}

int blk_find_preventry(const uint8_t* img, const uint8_t* key, int klen, uint8_t* keybuf,
                       int* keylen) {
    uint8_t k[kMaxKey + 1];
    if (klen > kMaxKey) klen = kMaxKey;
    std::memcpy(k, key, size_t(klen));
    if (klen > 0 && k[0] == 0) k[0] = 0xff;
    return find_prev(img, k, klen, keybuf, keylen, true);
}

void blk_cursor_ptr(const uint8_t* img, const uint8_t* key, int klen, blk_cursor* c) {
    cursor<Kind::Ptr>(img, key, klen, c);
}

void blk_cursor_entry(const uint8_t* img, const uint8_t* key, int klen, blk_cursor* c) {
    uint8_t t = blk_bare_type(img);
    if (t != BT_GDIR && t != BT_RDIR) db_fail_detail(db_status::internal, 5153, t);
    cursor<Kind::Entry>(img, key, klen, c);
}

}  // namespace zvk
