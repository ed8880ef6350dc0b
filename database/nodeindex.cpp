// Node indexes of cached keyed blocks and buffer image versions.
#include "database/nodeindex.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

#include "database/block.h"
#include "database/cache.h"
#include "platform/host_memory.h"

namespace zvk {

nix_stats nix_counts;

namespace {

// States of a slot: searched (the count of searches is kept apart),
// indexed, not indexable at that version, or indexed with the index
// carried over an update's change and not yet used by a search.
enum : uint8_t { NIX_NONE = 0, NIX_SEEN = 1, NIX_BUILT = 2, NIX_UNFIT = 3, NIX_CARRIED = 4 };

// What the cache keeps per buffer.
struct nix_slot {
    uint32_t at = 0;        // the version state describes
    int32_t gen = 0;
    int32_t own = 0;
    uint16_t used = 0;
    nix_kind kind = nix_kind::ptr;
    uint8_t state = NIX_NONE;
    uint8_t searches = 0;   // searches at this version before the index
    int32_t rec = -1;       // its index record, while the record's owner
};

// The slots and versions are the host's zero pages, touched as their
// buffers come into use (a pool's buffers are made as the job first needs
// them: database/cache.h).  A slot of zero bytes is one never searched:
// its state is NIX_NONE, and its record (0) is only read in the states
// that set it.
nix_slot* slots;
uint32_t slot_count;
// The buffers' versions, raised by every change of the image: beside the
// slots (buf_versions), so that buf_version_at reads them inline.
uint32_t* versions;

inline uint32_t& ver_of(const nix_slot& s) { return versions[size_t(&s - slots)]; }
uint32_t epoch;

// The index records, fewer than the buffers when the pool is large: they
// are handed out in turn, and a buffer whose record went to another one
// searches without an index until it is indexed again.
// They are made as they are first handed out (rec_made), in zero pages
// of the host reserved for all of them.
inline constexpr uint32_t kNixRecords = 4096;
node_index* recs;
std::unique_ptr<uint32_t[]> rec_owner;
uint32_t rec_count;
uint32_t rec_hand;
uint32_t rec_made;

// The record of slot i when it still owns one.  Only the records made so
// far have an owner (a slot never given one reads as record 0): the owners
// of the others are not written when the table is made.
inline node_index* record_of(const nix_slot& s, uint32_t i) {
    return uint32_t(s.rec) < rec_made && rec_owner[size_t(s.rec)] == i ? &recs[size_t(s.rec)] : nullptr;
}

// The pool position of an image, or -1 when it is not a pool image.
inline long slot_of(const uint8_t* img) {
    if (!bpool.images) return -1;
    // One unsigned comparison tells an image below the pool's from one
    // past it (slot_count is 0 while there are no slots).
    uintptr_t off = reinterpret_cast<uintptr_t>(img) - reinterpret_cast<uintptr_t>(bpool.images);
    if (off >= uintptr_t(slot_count) * kBlkSize || off % kBlkSize != 0) return -1;
    return long(off / kBlkSize);
}

// The scratch layout a block is indexed into before it is packed.
struct nix_scratch {
    uint16_t off[kNixMaxNodes + 1];
    uint16_t koff[kNixMaxNodes];
    uint8_t klen[kNixMaxNodes];
    uint8_t keys[kNixKeyBytes];
};
nix_scratch scratch;

// Room in x's key words for n nodes, the first keep words kept.
void words_room(node_index& x, int n, int keep) {
    if (x.wcap >= size_t(n)) return;
    size_t cap = (size_t(n) + 63) & ~size_t(63);
    std::unique_ptr<uint64_t[]> w(new uint64_t[cap]);
    if (keep > 0) std::memcpy(w.get(), x.words.get(), sizeof(uint64_t) * size_t(keep));
    x.words = std::move(w);
    x.wcap = cap;
}

// Room in x's packed store for n words, the first keep words kept; false,
// with x as it was, when there is no memory for it: an index carried over
// a change is then dropped, so that the change itself cannot fail.
bool store_room(node_index& x, size_t n, size_t keep) {
    if (x.cap >= n) return true;
    size_t cap = (n + 255) & ~size_t(255);
    std::unique_ptr<uint16_t[]> w(new (std::nothrow) uint16_t[cap]);
    if (!w) return false;
    std::memcpy(w.get(), x.store.get(), sizeof(uint16_t) * keep);
    x.store = std::move(w);
    x.cap = cap;
    return true;
}

// Fills the key words of every node for a common prefix of plen bytes.
void set_words(node_index& x, int plen) {
    words_room(x, x.count, 0);
    x.wfirst = 0;
    x.plen = plen;
    for (int i = 0; i < x.count; ++i) x.words[size_t(i)] = key_word(x.key(i), x.klen(i), plen);
}

// The key words for a common prefix of plen bytes, shorter than the one
// they hold (old_key is a key that has the old one).  Every key has the
// bytes between the two prefixes, the old prefix's last ones, in common:
// each word moves down by them and takes them in on top, unless they are
// eight or more, when the words are read from the keys again.
void shorten_prefix(node_index& x, int plen, const uint8_t* old_key) {
    int shift = x.plen - plen;
    if (shift >= 8) {
        set_words(x, plen);
        return;
    }
    uint64_t top = key_word(old_key, x.plen, plen);  // the shared bytes, zeros after
    uint64_t* w = x.words.get() + x.wfirst;
    for (int i = 0; i < x.count; ++i) w[i] = top | (w[i] >> (8 * shift));
    x.plen = plen;
}

// Lays out the n nodes and kb key bytes of the scratch in out's store:
// offsets and key starts as 16-bit words, then lengths and keys.
void pack(node_index& out, int n, int kb) {
    nix_scratch& x = scratch;
    size_t words = size_t(n + 1) + size_t(n) + (size_t(n) + size_t(kb) + 1) / 2;
    if (out.cap < words) {
        out.cap = (words + 255) & ~size_t(255);
        out.store.reset(new uint16_t[out.cap]);
    }
    uint16_t* w = out.store.get();
    std::memcpy(w, x.off, sizeof(uint16_t) * size_t(n + 1));
    std::memcpy(w + n + 1, x.koff, sizeof(uint16_t) * size_t(n));
    uint8_t* bytes = reinterpret_cast<uint8_t*>(w + 2 * n + 1);
    std::memcpy(bytes, x.klen, size_t(n));
    std::memcpy(bytes + n, x.keys, size_t(kb));
    out.count = n;
    out.kbytes = kb;
    out.offs = w;
    out.koffs = w + n + 1;
    out.klens = bytes;
    out.keys = bytes + n;
    out.obias = 0;
    out.loose = false;
}

// Lays out the index of a block; false when its nodes do not run cleanly
// and in ascending key order up to the end of used data.
bool build(const uint8_t* img, nix_kind k, node_index& out) {
    nix_scratch& x = scratch;
    int used = blk_used(img);
    if (used > kBlkKeyedMax) return false;
    int pos = 0, n = 0, kb = 0;
    while (pos < used) {
        if (n >= kNixMaxNodes || pos + 2 > used) return false;
        int p = n == 0 ? 0 : img[pos];
        int s = img[pos + 1];
        int prevlen = n == 0 ? 0 : x.klen[n - 1];
        if (p > prevlen || p + s > kMaxKey || pos + 2 + s > used) return false;
        int len = p + s;
        if (kb + len > kNixKeyBytes) return false;
        uint8_t* dst = x.keys + kb;
        if (p) std::memcpy(dst, x.keys + x.koff[n - 1], size_t(p));
        std::memcpy(dst + p, img + pos + 2, size_t(s));
        // The key shares its first p bytes with the key before, so it is
        // greater exactly when its next byte is, or when the key before
        // ends there and this one goes on.
        if (n > 0) {
            const uint8_t* prev = x.keys + x.koff[n - 1];
            bool greater = s > 0 && (p == prevlen || key_order(dst + p, s, prev + p, prevlen - p) > 0);
            if (!greater) return false;
        }
        int vp = pos + 2 + s;
        int vs = 3;
        if (k == nix_kind::data) {
            if (vp >= used) return false;
            vs = dval_size(img + vp);
            if (vs < 0) return false;
        }
        if (vp + vs > used) return false;
        x.off[n] = uint16_t(pos);
        x.koff[n] = uint16_t(kb);
        x.klen[n] = uint8_t(len);
        kb += len;
        ++n;
        pos = vp + vs;
    }
    x.off[n] = uint16_t(used);
    pack(out, n, kb);
    set_words(out, n == 0 ? 0 : key_common(out.key(0), out.klen(0), out.key(n - 1), out.klen(n - 1)));
    return true;
}

// Packs a loose index (node_index::loose) as build lays it out, the key
// bytes of nodes removed dropped.
void tighten(node_index& r) {
    nix_scratch& x = scratch;
    const int n = r.count;
    int kb = 0;
    for (int i = 0; i < n; ++i) {
        const int len = r.klen(i);
        x.off[i] = uint16_t(r.off(i));
        x.koff[i] = uint16_t(kb);
        x.klen[i] = uint8_t(len);
        std::memcpy(x.keys + kb, r.key(i), size_t(len));
        kb += len;
    }
    x.off[n] = uint16_t(r.off(n));
    if (r.wfirst) {
        std::memmove(r.words.get(), r.words.get() + r.wfirst, sizeof(uint64_t) * size_t(n));
        r.wfirst = 0;
    }
    pack(r, n, kb);
}

}  // namespace

uint32_t* buf_versions;
uint32_t buf_version_count;

uint32_t buf_version(const BP* bp) {
    if (!slots || !bpool.headers) return 0;
    return buf_version_at(uint32_t(bp - bpool.headers));
}

void blk_touched(const uint8_t* img) {
    long i = slot_of(img);
    if (i >= 0) ++versions[size_t(i)];
}

uint32_t buf_pool_epoch() { return epoch; }

namespace {

// Gives the tables back to the host (their records destroyed first) and
// leaves none.
void free_tables() {
    for (uint32_t r = 0; r < rec_made; ++r) recs[r].~node_index();
    host_free_zeroed(recs, size_t(rec_count) * sizeof(node_index));
    host_free_zeroed(slots, size_t(slot_count) * sizeof(nix_slot));
    host_free_zeroed(versions, size_t(slot_count) * sizeof(uint32_t));
    recs = nullptr;
    slots = nullptr;
    versions = nullptr;
    rec_made = 0;
    slot_count = rec_count = buf_version_count = 0;
    buf_versions = nullptr;
}

}  // namespace

void nix_pool_reset(uint32_t count) {
    ++epoch;
    free_tables();
    if (count) {
        slot_count = count;
        rec_count = count < kNixRecords ? count : kNixRecords;
        slots = static_cast<nix_slot*>(host_alloc_zeroed(size_t(count) * sizeof(nix_slot)));
        versions = static_cast<uint32_t*>(host_alloc_zeroed(size_t(count) * sizeof(uint32_t)));
        recs = static_cast<node_index*>(host_alloc_zeroed(size_t(rec_count) * sizeof(node_index)));
        if (!slots || !versions || !recs) {
            free_tables();
            rec_owner.reset();
            throw std::bad_alloc();
        }
    }
    buf_versions = versions;
    buf_version_count = count;
    // Each owner is written as its record is made (record_of reads no
    // other), so the table's pages are touched as records are handed out.
    rec_owner.reset(rec_count ? new uint32_t[rec_count] : nullptr);
    rec_hand = 0;
}

const node_index* nix_peek(const uint8_t* img, nix_kind k) {
    long i = slot_of(img);
    if (i < 0) return nullptr;
    const nix_slot& s = slots[size_t(i)];
    const BP* bp = &bpool.headers[i];
    if (s.state != NIX_BUILT || !bp->valid() || s.at != versions[size_t(i)] || s.gen != bp->gen ||
        s.kind != k || s.own != blk_own(img) || s.used != blk_used(img))
        return nullptr;
    return record_of(s, uint32_t(i));
}

const node_index* nix_peek_any(const uint8_t* img) {
    uint8_t bare = blk_bare_type(img);
    if (bare == BT_DATA) return nix_peek(img, nix_kind::data);
    if (bare == BT_PTR) return nix_peek(img, nix_kind::ptr);
    return nullptr;
}

int nix_node_at(const node_index* x, int off) {
    int lo = 0, hi = x->count;
    while (lo < hi) {
        int mid = (lo + hi) / 2;
        if (x->off(mid) < off)
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo;
}

namespace {

// nix_for past its common case: counting the searches of a block not
// indexed at its present version, and building its index on the search
// that reaches kNixBuildAfter.  Apart, so that a search of an indexed
// block runs through a short function.
[[gnu::noinline]] const node_index* nix_for_unindexed(const uint8_t* img, nix_kind k, long i) {
    nix_slot& s = slots[size_t(i)];
    const BP* bp = &bpool.headers[i];
    if (!bp->valid()) return nullptr;
    int32_t own = blk_own(img);
    int used = blk_used(img);
    bool same = s.at == ver_of(s) && s.gen == bp->gen && s.own == own && s.used == used && s.kind == k;
    if (!same) {
        // Searches of a block that changes between them are counted on:
        // a block updated again and again is indexed once and its index
        // carried over the updates from then on.
        bool counting = s.state == NIX_SEEN && s.gen == bp->gen && s.own == own && s.kind == k;
        s.at = ver_of(s);
        s.gen = bp->gen;
        s.own = own;
        s.used = uint16_t(used);
        s.kind = k;
        s.state = NIX_SEEN;
        s.searches = uint8_t(counting && s.searches < kNixBuildAfter ? s.searches + 1 : 1);
        if (s.searches < kNixBuildAfter) return nullptr;
    } else {
        if (s.state == NIX_BUILT || s.state == NIX_CARRIED) {
            if (node_index* x = record_of(s, uint32_t(i))) {
                s.state = NIX_BUILT;
                x->used = true;
                return x;
            }
            s.state = NIX_SEEN;  // its record went to another buffer
            s.searches = 0;
        }
        if (s.state != NIX_SEEN) return nullptr;
        if (++s.searches < kNixBuildAfter) return nullptr;
    }
    node_index* x = record_of(s, uint32_t(i));
    if (!x) {
        // The hand passes over records searched since it last came by
        // (clearing their mark), so the indexes that every descent uses,
        // the pointer blocks', are not handed to blocks searched a few
        // times and then dropped from the cache.
        uint32_t r = rec_hand;
        // Records past those made so far are free and were never searched:
        // the first one the hand reaches is made then.
        for (uint32_t k = 0; k < rec_count && r < rec_made && recs[r].used; ++k) {
            recs[r].used = false;
            r = (r + 1) % rec_count;
        }
        rec_hand = (r + 1) % rec_count;
        if (r == rec_made) {
            new (&recs[r]) node_index();
            ++rec_made;
        } else {
            // The record's last owner searches without an index from now
            // on (the fast path of nix_for trusts the states that own one).
            nix_slot& old = slots[rec_owner[r]];
            if (old.rec == int32_t(r) && (old.state == NIX_BUILT || old.state == NIX_CARRIED)) {
                old.state = NIX_SEEN;
                old.searches = 0;
            }
        }
        rec_owner[r] = uint32_t(i);
        s.rec = int32_t(r);
        x = &recs[r];
    }
    x->used = false;
    if (!build(img, k, *x)) {
        s.state = NIX_UNFIT;
        return nullptr;
    }
    s.state = NIX_BUILT;
    ++nix_counts.built;
    return x;
}

}  // namespace

const node_index* nix_for(const uint8_t* img, nix_kind k) {
    long i = slot_of(img);
    if (i < 0) return nullptr;
    nix_slot& s = slots[size_t(i)];
    // The index built (or carried) for the image as it is now: one word,
    // the version, tells, since every change of the buffer's generation,
    // validity, block number or end of used data raises it (nodeindex.h),
    // and a slot in these states owns its record (a record handed to
    // another buffer takes its old owner out of them).
    if ((s.state == NIX_BUILT || s.state == NIX_CARRIED) && s.kind == k && s.at == versions[size_t(i)]) {
        node_index* x = &recs[size_t(s.rec)];
        s.state = NIX_BUILT;
        x->used = true;
        return x;
    }
    return nix_for_unindexed(img, k, i);
}

int nix_range(const uint8_t* img, const uint8_t* key, int klen) {
    const node_index* x = nix_peek(img, nix_kind::data);
    if (!x || x->count == 0) return 2;
    int last = x->count - 1;
    // A key that leaves the prefix every key shares lies before or after
    // all of them; any other is placed by its key word (nodeindex.h), and
    // only a word equal to the first or last key's leaves it to the bytes.
    int shared;
    if (int side = nix_prefix_side(x, key, klen, &shared)) return side;
    uint64_t w = key_word(key, klen, x->plen);
    uint64_t lo = x->word(0), hi = x->word(last);
    if (w < lo) return -1;
    if (w > hi) return 1;
    if (w == lo && key_order(key, klen, x->key(0), x->klen(0)) < 0) return -1;
    if (w == hi && key_order(key, klen, x->key(last), x->klen(last)) > 0) return 1;
    return 0;
}

namespace {

// The slot and record of an index to carry over one change of its image:
// null unless x is the record of the image's slot, built or carried at
// the version just before the change.
node_index* carry_start(const uint8_t* img, const node_index* x, nix_slot** sp) {
    if (!x) return nullptr;
    long i = slot_of(img);
    if (i < 0) return nullptr;
    nix_slot& s = slots[size_t(i)];
    const BP* bp = &bpool.headers[i];
    node_index* r = record_of(s, uint32_t(i));
    if (r != x || (s.state != NIX_BUILT && s.state != NIX_CARRIED) || s.at + 1 != ver_of(s) ||
        s.gen != bp->gen || s.own != blk_own(img))
        return nullptr;
    *sp = &s;
    return r;
}

// An index that cannot follow the change: the block is indexed afresh on
// a later search.
void carry_drop(nix_slot& s) {
    s.state = NIX_SEEN;
    s.searches = 0;
}

void carry_end(const uint8_t* img, nix_slot& s) {
    s.at = ver_of(s);
    s.used = uint16_t(blk_used(img));
    s.state = NIX_CARRIED;
}

}  // namespace

void nix_inserted(const uint8_t* img, const node_index* x, int node, int pos, int n, int extra,
                  const uint8_t* key, int klen) {
    nix_slot* s = nullptr;
    node_index* r = carry_start(img, x, &s);
    if (!r) return;
    if (r->loose) tighten(*r);
    int count = r->count;
    int kb = r->kbytes;
    size_t words = size_t(count + 2) + size_t(count + 1) + (size_t(count + 1) + size_t(kb + klen) + 1) / 2;
    if (node < 0 || node > count || count + 1 > kNixMaxNodes || kb + klen > kNixKeyBytes ||
        r->off(node) != pos) {
        carry_drop(*s);
        return;
    }
    // A block that grows past its store's room takes a larger one, its
    // words kept, rather than being indexed afresh.
    if (words > r->cap &&
        !store_room(*r, words, size_t(count + 1) + size_t(count) + (size_t(count) + size_t(kb) + 1) / 2)) {
        carry_drop(*s);
        return;
    }
    // Move the parts of the packed store to their places for count + 1
    // nodes, last part first (each moves up).
    uint16_t* w = r->store.get();
    uint8_t* old_bytes = reinterpret_cast<uint8_t*>(w + 2 * count + 1);
    uint8_t* new_bytes = reinterpret_cast<uint8_t*>(w + 2 * (count + 1) + 1);
    std::memmove(new_bytes + count + 1, old_bytes + count, size_t(kb));
    std::memmove(new_bytes, old_bytes, size_t(count));
    std::memmove(w + count + 2, w + count + 1, sizeof(uint16_t) * size_t(count));
    uint16_t* offs = w;
    uint16_t* koffs = w + count + 2;
    uint8_t* klens = new_bytes;
    uint8_t* keys = new_bytes + count + 1;
    // Node starts: the new node at pos, the one that was there after it,
    // every later one moved by n less the bytes its neighbour lost.
    for (int j = count; j > node; --j) offs[j + 1] = uint16_t(offs[j] + n - extra);
    offs[node + 1] = uint16_t(pos + n);
    offs[node] = uint16_t(pos);
    std::memmove(koffs + node + 1, koffs + node, sizeof(uint16_t) * size_t(count - node));
    koffs[node] = uint16_t(kb);
    std::memmove(klens + node + 1, klens + node, size_t(count - node));
    klens[node] = uint8_t(klen);
    std::memcpy(keys + kb, key, size_t(klen));
    r->count = count + 1;
    r->kbytes = kb + klen;
    r->offs = offs;
    r->koffs = koffs;
    r->klens = klens;
    r->keys = keys;
    // The key words: the new key's put in, and when the keys no longer
    // share the whole prefix, every word made over for the shorter one.
    if (count == 0) {
        set_words(*r, klen);
    } else {
        int other = node == 0 ? 1 : 0;
        int c = key_common(key, klen, r->key(other), r->klen(other));
        words_room(*r, count + 1, count);
        uint64_t* w = r->words.get();
        std::memmove(w + node + 1, w + node, sizeof(uint64_t) * size_t(count - node));
        w[node] = 0;
        if (c < r->plen) shorten_prefix(*r, c, r->key(other));
        w = r->words.get();
        w[node] = key_word(key, klen, r->plen);
    }
    carry_end(img, *s);
}

void nix_resized(const uint8_t* img, const node_index* x, int node, int delta) {
    nix_slot* s = nullptr;
    node_index* r = carry_start(img, x, &s);
    if (!r) return;
    if (node < 0 || node >= r->count) {
        carry_drop(*s);
        return;
    }
    uint16_t* offs = const_cast<uint16_t*>(r->offs);
    for (int j = node + 1; j <= r->count; ++j) offs[j] = uint16_t(offs[j] + delta);
    carry_end(img, *s);
}

void nix_deleted(const uint8_t* img, const node_index* x, int a, int b) {
    nix_slot* s = nullptr;
    node_index* r = carry_start(img, x, &s);
    if (!r) return;
    const int count = r->count;
    const int old_used = r->off(count);
    // (Mostly one node, the first of the block or the one the KILL found.)
    const int ia = count > 0 && r->off(0) == a ? 0 : nix_node_at(r, a);
    const int ib = b >= old_used                     ? count
                   : ia < count && r->off(ia + 1) == b ? ia + 1
                                                      : nix_node_at(r, b);
    if (ia >= count || r->off(ia) != a || ia >= ib || (ib < count && r->off(ib) != b)) {
        carry_drop(*s);
        return;
    }
    // Nodes ia .. ib - 1 go.  Node ib (when there is one) now starts at a,
    // its stored key made longer or shorter by the prefix it shares with
    // the node before it; every later node moves by the change of used data.
    const int k = ib - ia;
    const int n = count - k;
    const int used = blk_used(img);
    const int delta = used - old_used;
    uint16_t* offs = const_cast<uint16_t*>(r->offs);
    uint16_t* koffs = const_cast<uint16_t*>(r->koffs);
    uint8_t* klens = const_cast<uint8_t*>(r->klens);
    if (ia == 0) {
        // The first nodes: each part starts k entries on, and every node
        // start left moves by delta through the bias.
        r->offs = offs + k;
        r->koffs = koffs + k;
        r->klens = klens + k;
        r->wfirst += k;
        r->obias = uint16_t(r->obias + delta);
        offs += k;
    } else {
        for (int j = ib + 1; j <= count; ++j) offs[j - k] = uint16_t(offs[j] + delta);
        std::memmove(koffs + ia, koffs + ib, sizeof(uint16_t) * size_t(count - ib));
        std::memmove(klens + ia, klens + ib, size_t(count - ib));
        uint64_t* words = r->words.get() + r->wfirst;
        std::memmove(words + ia, words + ib, sizeof(uint64_t) * size_t(count - ib));
    }
    offs[ia] = uint16_t((ia == n ? used : a) - r->obias);
    // The keys left share at least the bytes every key shared: plen stays.
    // (The key bytes of the nodes that went stay, unused, until the index
    // is packed again.)
    r->count = n;
    r->loose = true;
    carry_end(img, *s);
}

namespace {

// nix_rekeyed with the node's number when it is known (a hint: -1 or any
// number, checked against the node's start).
// ordered: the caller knows that the new key lies between its neighbours'.
void rekeyed(const uint8_t* img, const node_index* x, int pos, int hint, const uint8_t* key, int klen,
             bool ordered = false) {
    nix_slot* s = nullptr;
    node_index* r = carry_start(img, x, &s);
    if (!r) return;
    const int count = r->count;
    const int node = hint >= 0 && hint < count && r->off(hint) == pos ? hint : nix_node_at(r, pos);
    // The new key must keep the keys in order, or the index could not
    // describe the block (the plain pass then searches it as it is).
    if (node >= count || r->off(node) != pos || klen > kMaxKey ||
        (!ordered && node > 0 && key_order(r->key(node - 1), r->klen(node - 1), key, klen) >= 0) ||
        (!ordered && node + 1 < count && key_order(key, klen, r->key(node + 1), r->klen(node + 1)) >= 0)) {
        carry_drop(*s);
        return;
    }
    const int old_used = r->off(count);
    // The key's bytes: in the place of the old key when they fit there,
    // else after the keys.
    if (klen > r->klen(node)) {
        if (r->loose) tighten(*r);
        const int kb = r->kbytes;
        if (kb + klen > kNixKeyBytes) {
            carry_drop(*s);
            return;
        }
        const size_t have = size_t(count + 1) + size_t(count) + (size_t(count) + size_t(kb) + 1) / 2;
        const size_t need = size_t(count + 1) + size_t(count) + (size_t(count) + size_t(kb + klen) + 1) / 2;
        if (need > r->cap) {
            if (!store_room(*r, need, have)) {
                carry_drop(*s);
                return;
            }
            uint16_t* w = r->store.get();
            uint8_t* bytes = reinterpret_cast<uint8_t*>(w + 2 * count + 1);
            r->offs = w;
            r->koffs = w + count + 1;
            r->klens = bytes;
            r->keys = bytes + count;
        }
        const_cast<uint16_t*>(r->koffs)[node] = uint16_t(kb);
        r->kbytes = kb + klen;
    }
    std::memcpy(const_cast<uint8_t*>(r->key(node)), key, size_t(klen));
    const_cast<uint8_t*>(r->klens)[node] = uint8_t(klen);
    // The node keeps its start; the next one starts after its new stored
    // key and its value, and every later one moves by the change of used
    // data.
    uint16_t* offs = const_cast<uint16_t*>(r->offs);
    if (node + 1 < count) {
        const int vp = pos + 2 + img[pos + 1];
        const int vs = s->kind == nix_kind::data ? dval_size(img + vp) : 3;
        if (vs < 0) {
            carry_drop(*s);
            return;
        }
        offs[node + 1] = uint16_t(vp + vs - r->obias);
    }
    // (Mostly none: a separator rewritten as the next key of its child is
    // as long as the one before.)
    if (const int delta = blk_used(img) - old_used)
        for (int j = node + 2; j <= count; ++j) offs[j] = uint16_t(offs[j] + delta);
    if (node + 1 == count) offs[count] = uint16_t(blk_used(img) - r->obias);
    // The key word, after the common prefix is made shorter when the new
    // key leaves it.
    if (count == 1) {
        set_words(*r, klen);
    } else {
        const int other = node == 0 ? 1 : 0;
        const int c = key_common(key, klen, r->key(other), r->klen(other));
        if (c < r->plen) shorten_prefix(*r, c, r->key(other));
        r->words[size_t(r->wfirst + node)] = key_word(key, klen, r->plen);
    }
    carry_end(img, *s);
}

}  // namespace

void nix_rekeyed(const uint8_t* img, const node_index* x, int pos, const uint8_t* key, int klen) {
    rekeyed(img, x, pos, -1, key, klen);
}

int nix_delete_nodes(uint8_t* img, int a, int b) {
    const node_index* x = nix_peek_any(img);
    int delta = blk_delete_nodes(img, a, b);
    if (x) nix_deleted(img, x, a, b);
    return delta;
}

namespace {

// Largest value rewritten with a key (pointer and directory values), and
// the bytes of such a rewrite (the node and the next node's key part).
constexpr int kRekeyValueMax = 16;
constexpr int kNixRekeyBytes = 532;
static_assert(kNixRekeyBytes >= 2 * (2 + kMaxKey) + kRekeyValueMax);

// The rewrite of the node at pos of a block indexed by x to a new key, as
// blk_rekey_node makes it: the bytes that replace [pos, *to) (the node,
// then the key part of the node after it) in buf, their count returned;
// -1 when the index cannot tell (the plain rewrite then walks the block).
// The keys before and after it come from the index.
int rekey_bytes(const uint8_t* img, const node_index* x, int pos, const uint8_t* key, int klen, uint8_t* buf,
                int* to, int* at) {
    const int node = *at >= 0 && *at < x->count && x->off(*at) == pos ? *at : nix_node_at(x, pos);
    *at = node;
    if (node >= x->count || x->off(node) != pos) return -1;
    const int vpos = pos + 2 + img[pos + 1];
    const int vsize = x->off(node + 1) - vpos;
    if (vsize < 0 || vsize > kRekeyValueMax) return -1;
    const int newp = node == 0 ? 0 : key_common(x->key(node - 1), x->klen(node - 1), key, klen);
    int n = 0;
    buf[n++] = uint8_t(newp);
    buf[n++] = uint8_t(klen - newp);
    std::memcpy(buf + n, key + newp, size_t(klen - newp));
    n += klen - newp;
    std::memcpy(buf + n, img + vpos, size_t(vsize));
    n += vsize;
    *to = vpos + vsize;
    if (node + 1 < x->count) {
        const uint8_t* next = x->key(node + 1);
        const int nlen = x->klen(node + 1);
        const int np = key_common(key, klen, next, nlen);
        buf[n++] = uint8_t(np);
        buf[n++] = uint8_t(nlen - np);
        std::memcpy(buf + n, next + np, size_t(nlen - np));
        n += nlen - np;
        const int npos = x->off(node + 1);
        *to = npos + 2 + img[npos + 1];
    }
    return n;
}

}  // namespace

bool nix_separator_prepare(const uint8_t* img, int pos, int node, const uint8_t* old_key, int old_klen,
                           const uint8_t* key, int klen, nix_separator_plan* plan) {
    const long i = slot_of(img);
    if (i < 0 || blk_bare_type(img) != BT_PTR || klen > kMaxKey) return false;
    const int used = blk_used(img);
    if (pos < 0 || pos + 2 > used || used > kBlkKeyedMax) return false;
    const int p = pos == 0 ? 0 : img[pos];
    const int s = img[pos + 1];
    const int end = pos + 2 + s + 3;  // past the node's pointer
    if (p + s != old_klen || end > used) return false;
    // The new key is greater than the old: it keeps what the old shares
    // with the node before (the node before is smaller than both) up to
    // the bytes the two keys share.
    const int shared = key_common(old_key, old_klen, key, klen);
    if (shared == klen || (shared < old_klen && key[shared] < old_key[shared])) return false;
    plan->pos = pos;
    plan->node = node;
    plan->newp = pos == 0 ? 0 : (p < shared ? p : shared);
    plan->stored = s;
    plan->next = -1;
    plan->cut = 0;
    if (end < used) {
        // The node after it shares pn bytes with the old key.  The new key
        // lies below it when it keeps those bytes and is smaller after
        // them; it then shares cut more of the node's stored bytes.
        const int pn = img[end];
        const int sn = img[end + 1];
        if (pn > old_klen || end + 2 + sn > used || shared < pn) return false;
        const int rest = klen - pn;
        const int n = rest < sn ? rest : sn;
        const int c = key_common_from(key + pn, img + end + 2, 0, n);
        if (c == sn || (c < rest && key[pn + c] > img[end + 2 + c])) return false;
        plan->next = end;
        plan->cut = c;
    }
    plan->growth = (klen - plan->newp) - s - plan->cut;
    plan->version = versions[size_t(i)];
    plan->index = nix_peek(img, nix_kind::ptr);
    return used + plan->growth <= kBlkKeyedMax;
}

bool nix_separator_current(const uint8_t* img, const nix_separator_plan& plan) {
    long i = slot_of(img);
    return i >= 0 && versions[size_t(i)] == plan.version;
}

void nix_separator_apply(uint8_t* img, const nix_separator_plan& plan, const uint8_t* key, int klen) {
    const int pos = plan.pos;
    const int used = blk_used(img);
    // The bytes from the node's start to the first stored byte the node
    // after it keeps: its header, key and pointer, the next header.
    const int from_end = plan.next < 0 ? pos + 2 + plan.stored + 3 : plan.next + 2 + plan.cut;
    uint8_t buf[2 + kMaxKey + 3 + 2];
    int n = 0;
    buf[n++] = uint8_t(plan.newp);
    buf[n++] = uint8_t(klen - plan.newp);
    std::memcpy(buf + n, key + plan.newp, size_t(klen - plan.newp));
    n += klen - plan.newp;
    std::memcpy(buf + n, img + pos + 2 + plan.stored, 3);
    n += 3;
    if (plan.next >= 0) {
        buf[n++] = uint8_t(img[plan.next] + plan.cut);
        buf[n++] = uint8_t(img[plan.next + 1] - plan.cut);
    }
    if (plan.growth == 0) {
        // As long as before (mostly so: a separator and its child's next
        // key differ in their last bytes): written in place.
        std::memcpy(img + pos, buf, size_t(n));
        blk_touched(img);
    } else {
        std::memmove(img + pos + n, img + from_end, size_t(used - from_end));
        std::memcpy(img + pos, buf, size_t(n));
        blk_set_used(img, used + plan.growth);
    }
    // The block's index: the order of the keys was checked against the
    // block's own bytes.
    if (plan.index) rekeyed(img, plan.index, pos, plan.node, key, klen, true);
}

int nix_rekey_node(uint8_t* img, int pos, const uint8_t* key, int klen) {
    const node_index* x = nix_peek_any(img);
    if (x) {
        uint8_t buf[kNixRekeyBytes];
        int to = 0, node = -1;
        const int n = rekey_bytes(img, x, pos, key, klen, buf, &to, &node);
        if (n >= 0) {
            const int used = blk_used(img);
            std::memmove(img + pos + n, img + to, size_t(used - to));
            std::memcpy(img + pos, buf, size_t(n));
            blk_set_used(img, used + n - (to - pos));
            rekeyed(img, x, pos, node, key, klen);
            return n - (to - pos);
        }
    }
    int delta = blk_rekey_node(img, pos, key, klen);
    if (x) nix_rekeyed(img, x, pos, key, klen);
    return delta;
}

const char* nix_check_invariants() {
    static char why[160];
    node_index fresh;
    for (uint32_t i = 0; i < slot_count; ++i) {
        const nix_slot& s = slots[i];
        if (s.state != NIX_BUILT && s.state != NIX_CARRIED) continue;
        const node_index* x = record_of(s, i);
        if (!x) continue;
        const BP* bp = &bpool.headers[i];
        const uint8_t* img = bp->bfr;
        // Only an index that a search would use now describes the image.
        if (!bp->valid() || s.at != versions[i] || s.gen != bp->gen || s.own != blk_own(img) ||
            s.used != blk_used(img))
            continue;
        auto fail = [&](const char* what, int node) {
            std::snprintf(why, sizeof why, "node index of block %d (buffer %u): %s at node %d", int(bp->blk),
                          unsigned(i), what, node);
            return why;
        };
        if (!build(img, s.kind, fresh)) return fail("the block cannot be indexed", -1);
        if (x->count != fresh.count) return fail("node count differs", x->count);
        if (x->count > 0 &&
            (x->plen > key_common(x->key(0), x->klen(0), x->key(x->count - 1), x->klen(x->count - 1))))
            return fail("common prefix too long", 0);
        for (int j = 0; j <= x->count; ++j) {
            if (x->off(j) != fresh.off(j)) return fail("node start differs", j);
            if (j == x->count) break;
            if (x->klen(j) != fresh.klen(j) || std::memcmp(x->key(j), fresh.key(j), size_t(x->klen(j))) != 0)
                return fail("key differs", j);
            if (x->word(j) != key_word(x->key(j), x->klen(j), x->plen)) return fail("key word differs", j);
        }
    }
    return nullptr;
}

void blk_released(const uint8_t* img) {
    long i = slot_of(img);
    if (i < 0) return;
    nix_slot& s = slots[size_t(i)];
    if (s.state == NIX_CARRIED && s.at == ver_of(s)) ++s.at;
    ++ver_of(s);
}

}  // namespace zvk
