// Node indexes of cached keyed blocks, and the version of each buffer's
// image.
//
// A node's position in a keyed block depends on every node before it (the
// stored key length and, in data blocks, the value type), so a plain search
// walks the block from its start.  For a block that is searched again and
// again (reads, $ORDER walks, the pointer blocks of every descent) the
// cache keeps beside its buffer an index: the start of every node and its
// full key.  A search then bisects the index and enters the usual
// forward pass at the node where the answer lies, with the pass's state as
// it would have been there, so it returns the same position and the same
// prefix and extra counts as a pass from the start.
//
// Every buffer has a version, raised whenever the bytes of its image may
// change: each change of the end of used data (which every insert, delete,
// rekey, split and root growth makes), a read into it, the assignment of
// the buffer to a block, an invalidation (which raises its generation and
// ends its validity), a fresh image (blk_init, a block taken from a map:
// a new block number), an image written over whole (repairs, recovery,
// a journal's put-back), the release of a changed buffer and a raw look
// (buf_look_raw, through which the checker and repairs reach a block).
// An index describes one version of one buffer (and its generation, block
// number, end of used data and search kind); anything else makes it stale
// and it is not used, unless an update carried it over its change
// (nix_inserted, nix_resized, nix_deleted, nix_rekeyed).  Since none of these changes without the
// version, a search (nix_for) compares the version and the kind alone;
// the slower paths compare them all.  An index is built on the fourth search
// (kNixBuildAfter) of a block since it was last indexed: searches of
// different versions count too, so a block that SETs fill one node at a
// time is indexed once and its index carried from then on.  A block whose
// nodes do not run cleanly and in ascending order up to its end of used
// data is not indexed either; the plain pass searches it and handles its
// damage as it always did.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

#include "database/block.h"
#include "database/database.h"

namespace zvk {

struct BP;

// The version of a pool buffer's image (0 for a pool not built).
uint32_t buf_version(const BP* bp);
// The same by the buffer's pool position (0 past the pool).
extern uint32_t* buf_versions;
extern uint32_t buf_version_count;
inline uint32_t buf_version_at(uint32_t i) { return i < buf_version_count ? buf_versions[i] : 0; }
// Raises the version of the pool buffer whose image holds img; images
// outside the pool are not tracked.
void blk_touched(const uint8_t* img);
// Raised by every rebuild of the pool: remembered buffer positions of an
// older pool mean nothing.
uint32_t buf_pool_epoch();
// Called by the pool build and free: forgets every index and version.
void nix_pool_reset(uint32_t count);

// Largest number of nodes a keyed block can hold (3-byte nodes).
inline constexpr int kNixMaxNodes = 340;
// Bytes of full keys an index holds; a block whose keys need more is
// searched without one.
inline constexpr int kNixKeyBytes = 3072;

// The search of one version that builds its index.
inline constexpr int kNixBuildAfter = 4;

enum class nix_kind : uint8_t { ptr, data };

// The index of one block, packed: node starts (count + 1, the last being
// the end of used data), the start of each node's full key, each key's
// length, then the keys.
//
// Beside them, for a bisection that compares one machine word a step:
// plen, the bytes every key of the block begins with (the common prefix
// of its first and last keys), and for each node its key word, the eight
// key bytes after plen read big-endian, zeros past the key's end
// (key_word).  When two keys' words differ, the words are in the keys'
// order: at the first differing byte both keys have a byte, or the one
// that ended there (a zero) is a prefix of the other and so the smaller.
// Equal words leave the order to the bytes after them and the lengths.
struct node_index {
    int count = 0;
    const uint16_t* offs = nullptr;
    const uint16_t* koffs = nullptr;
    const uint8_t* klens = nullptr;
    const uint8_t* keys = nullptr;
    int kbytes = 0;                     // bytes of keys
    std::unique_ptr<uint16_t[]> store;  // not cleared: every word read is written first
    size_t cap = 0;                     // words in store
    int plen = 0;                       // bytes shared by every key
    std::unique_ptr<uint64_t[]> words;  // each node's key word
    size_t wcap = 0;                    // entries in words
    bool used = false;                  // searched since the records' hand last passed it
    // The node after the one the last fetch found, tried first by the
    // next (any number: a hint only, checked against the key words).
    mutable int after = 0;
    // After a removal the parts no longer lie packed: a removal moves the
    // entries after the nodes that went down within each part (the keys
    // stay where they are), and one at the block's start moves each part's
    // start instead (offs, koffs, klens up, wfirst on) and adds the change
    // of the node starts to obias, so that it costs the same for any
    // number of nodes.  An insert or a longer key packs them again first.
    uint16_t obias = 0;                 // added to every stored node start
    int wfirst = 0;                     // the first node's entry in words
    bool loose = false;                 // not packed as build lays them out

    int off(int i) const { return uint16_t(offs[i] + obias); }
    const uint8_t* key(int i) const { return keys + koffs[i]; }
    int klen(int i) const { return klens[i]; }
    const uint64_t* wbase() const { return words.get() + wfirst; }
    uint64_t word(int i) const { return words[size_t(wfirst + i)]; }
};

// The key word of a key of klen bytes at byte from (at most klen): the
// next eight bytes big-endian, zeros past the key's end.
// Fewer than eight bytes are read as two overlapping four-byte words, or
// as their first, middle and last byte, without a library call.
inline uint64_t key_word(const uint8_t* key, int klen, int from) {
    const uint8_t* p = key + from;
    int n = klen - from;
    uint64_t w = 0;
    if (n >= 8) {
        std::memcpy(&w, p, 8);
    } else if (n >= 4) {
        uint32_t lo, hi;
        std::memcpy(&lo, p, 4);
        std::memcpy(&hi, p + n - 4, 4);
        w = lo | uint64_t(hi) << (8 * (n - 4));
    } else if (n > 0) {
        w = p[0] | uint64_t(p[n / 2]) << (8 * (n / 2)) | uint64_t(p[n - 1]) << (8 * (n - 1));
    }
    return __builtin_bswap64(w);
}

// Where a key lies against the plen bytes every key of index x (of at
// least one node) begins with, the opening test of each search of an
// index: -1 before all its keys, 1 after them all, 0 when it begins with
// them too (its key word then places it).  *shared: the bytes it has in
// common with them (plen for 0).
inline int nix_prefix_side(const node_index* x, const uint8_t* key, int klen, int* shared) {
    const int plen = x->plen;
    const uint8_t* first = x->key(0);
    const int c = key_common_from(first, key, 0, plen < klen ? plen : klen);
    *shared = c;
    if (c == plen) return 0;
    return c == klen || key[c] < first[c] ? -1 : 1;
}

// The index of the pool block whose image is img, for searches of kind k:
// null when img is not a pool image, when this version was searched fewer
// than kNixBuildAfter - 1 times before (this search is counted), or when
// the block cannot be indexed.
const node_index* nix_for(const uint8_t* img, nix_kind k);

// The same without counting a search: the index when one is built for the
// image as it is now, else null.
const node_index* nix_peek(const uint8_t* img, nix_kind k);
// The number of the node that starts at off (count for the end of used
// data); the first node starting at or after off.
int nix_node_at(const node_index* x, int off);

// Where a key lies against the keys of a data block whose index is built
// for the image as it is now: -1 below its first key, 1 above its last, 0
// from the first to the last; 2 without an index (a search must tell).
// Lets an access that first tries the block of the last access go to the
// right block without searching this one.
int nix_range(const uint8_t* img, const uint8_t* key, int klen);

// Carrying the index of a data block over an update's change, so that
// a block updated again and again is not walked from its start for every
// SET: x is the index nix_peek gave for the image just before the change,
// and the change raised the version once (blk_set_used).  A node of n
// bytes inserted as node number node at offset pos, the node that was
// there losing extra stored bytes:
void nix_inserted(const uint8_t* img, const node_index* x, int node, int pos, int n, int extra,
                  const uint8_t* key, int klen);
// The value of node number node grown by delta bytes (less when negative):
void nix_resized(const uint8_t* img, const node_index* x, int node, int delta);
// Nodes from offset a up to offset b removed (blk_delete_nodes; b at or
// past the end of used data: every node from a), the node at b, when
// there is one, re-compressed at a.  Data and pointer blocks.
void nix_deleted(const uint8_t* img, const node_index* x, int a, int b);
// The node at offset pos given the key (blk_rekey_node), the node after
// it re-compressed.  A key that would not lie between the node's
// neighbours' is not carried.  Data and pointer blocks.
void nix_rekeyed(const uint8_t* img, const node_index* x, int pos, const uint8_t* key, int klen);
// Without an index of the image before the change (x null, another change
// in between, or no room for the key) the block is indexed afresh later.
// An index carried over a change is handed out by the next search
// (nix_for); nix_peek sees it once a search has used it.
// The release of a changed buffer: raises the version, and keeps an index
// carried over the update that changed it.
void blk_released(const uint8_t* img);

// The index of a data or pointer block as nix_peek gives it for the
// block's own kind (null for other types).
const node_index* nix_peek_any(const uint8_t* img);
// blk_delete_nodes and blk_rekey_node of a cached block, its index carried
// over the change: a run of KILLs in one block (each removes a node; a
// KILL of a block's first node rewrites the separator above it) keeps the
// block indexed instead of walking it from its start at every next KILL.
// A rewrite reads the keys beside the node from the index.
int nix_delete_nodes(uint8_t* img, int a, int b);
int nix_rekey_node(uint8_t* img, int pos, const uint8_t* key, int klen);
// The rewrite of a separator, the key of the node of a pointer block that
// names a child, as the child's new first key after a KILL took the
// child's first node: measured before the block is taken for update
// (nix_separator_prepare), made after (nix_separator_apply) while the
// image is still the one measured (nix_separator_current).  The new key is
// greater than the old and smaller than the next node's, so the node keeps
// its place and pointer, and the node after it stores fewer bytes: only
// the node's key and the next node's header and first stored bytes change,
// read from the block itself, and the block's index is carried over.
struct nix_separator_plan {
    int pos = 0;     // the node's start
    int node = -1;   // its number in the block's index (a hint)
    int newp = 0;    // the node's prefix count with the new key
    int stored = 0;  // its stored key bytes now
    int next = -1;   // start of the node after it, -1 none
    int cut = 0;     // stored bytes the node after it gives up
    int growth = 0;  // change of the used data
    uint32_t version = 0;
    const node_index* index = nullptr;  // of the image measured, null none
};
// The node at pos (number node in the block's index when known, else -1)
// has the key old_key; key is its child's new first key.  False when the
// image is not a pool block's, the node or the keys are not as described
// (the new key not between the old one and the next node's), or the block
// has no room for the change.
bool nix_separator_prepare(const uint8_t* img, int pos, int node, const uint8_t* old_key, int old_klen,
                           const uint8_t* key, int klen, nix_separator_plan* plan);
bool nix_separator_current(const uint8_t* img, const nix_separator_plan& plan);
void nix_separator_apply(uint8_t* img, const nix_separator_plan& plan, const uint8_t* key, int klen);

// Checks every index a search would use now against a fresh index of its
// block's image (node starts, keys, key words, the common prefix): null
// when all agree, else what differs first.  For tests.
const char* nix_check_invariants();

// Counters for tests: indexes built, searches that used one.
struct nix_stats {
    uint64_t built;
    uint64_t used;
};
extern nix_stats nix_counts;

}  // namespace zvk
