// Searching keyed blocks: one forward pass over the prefix-compressed
// nodes, no key rebuilt.  Besides the position the search tells how the
// key relates to its neighbours, so that an insert can splice a node in
// and re-compress the node after it without a second pass.
//
//   blk_found  position returned           blk_prefix               blk_extra
//   0          first byte of the value     -                        -
//   0xff       first byte of the first     bytes shared with the    further bytes shared
//              node with a greater key     node before (0 at start) with the node there
//   1          end of used data            bytes shared with last   0
//
// An insert at a returned position writes a node with prefix blk_prefix;
// the node that was there gains blk_extra on its prefix count and loses its
// first blk_extra stored bytes.
//
// The routines never read past the end of used data nor past the data
// area, whatever the block holds: a damaged node ends the search as the
// end of the block does.
#pragma once
#include <cstdint>

namespace zvk {

inline constexpr int kFoundExact = 0;
inline constexpr int kFoundAfter = 0xff;  // a greater key is at the position
inline constexpr int kFoundEnd = 1;

// The results of the last search (one engine-wide set).
extern int blk_found;
extern int blk_prefix;
extern int blk_extra;
// Start of the node reached: the matching node, the greater node at the
// position, or the end of used data.
extern int blk_node;

// Pointer blocks: 3-byte values.
int blk_find_ptr(const uint8_t* img, const uint8_t* key, int klen);
// Data blocks: typed values; an undefined type stepped over raises
// internal error 5111.
int blk_find_data(const uint8_t* img, const uint8_t* key, int klen);
// The data search entered at the node that starts at pos (not the first),
// for a caller that knows from an earlier answer that the node before it
// has a smaller key sharing m bytes with key: the same results as
// blk_find_data.  Any pos is searched safely; a wrong one gives a wrong
// answer, not a fault.
int blk_find_data_from(const uint8_t* img, const uint8_t* key, int klen, int pos, int m);
// Where a forward pass for key may begin in a pointer or data block with
// a node index (counted and built as a search's): the first node whose key
// is not smaller, with *m the bytes key shares with the node before it,
// *before that node's start and *before_len its key's length.  0 (and *m
// 0, *before -1, *before_len 0) when the pass must begin at the first
// node: no index, another block type, or no smaller node.  The nodes
// before the place returned were checked when the index was built.
int blk_pass_start(const uint8_t* img, const uint8_t* key, int klen, int* m, int* before, int* before_len);
// A data block's value for a key, for a fetch: the position of the value
// of the node whose key is key; kLookAbsent when there is none and the
// key lies between two keys of the block (so the block is where it
// would be), kLookOutside when it lies before the first key or after the
// last (another block may hold it).  Read from the block's node index when
// it has one; the engine-wide search results are left undefined.
inline constexpr int kLookAbsent = -1;
inline constexpr int kLookOutside = -2;
int blk_lookup_data(const uint8_t* img, const uint8_t* key, int klen);
// Directory blocks (and pointer blocks when inserting): 11-byte values in
// bottom global directory blocks, else 3; an empty-key first node (the
// leftmost node of a directory level) is stepped over.
int blk_find_entry(const uint8_t* img, const uint8_t* key, int klen);

// The child to descend to from an index block after a search: the pointer
// of the found node, else of the node before the position.
int32_t blk_child(const uint8_t* img, int pos);
// The child of a pointer block for a key: blk_child after blk_find_ptr,
// read from the block's node index when it has one (the engine-wide
// search results are then left as they were).
int32_t blk_child_for(const uint8_t* img, const uint8_t* key, int klen);
// The same, and in *at the start of the node whose key is the key itself
// (-1 when no node's is), in *node its number in the block's node index
// (-1 without one).
int32_t blk_child_at(const uint8_t* img, const uint8_t* key, int klen, int* at, int* node);

// Backward scan of a data block: the last node whose key is smaller than
// the search key.  blk_found 0: found, followed by a node that is not
// smaller; 0xff: already the first node is not smaller (position 0
// returned); 1: every node is smaller (the last node returned).  The
// returned node's full key is left in keybuf (256 bytes) with its length
// in *keylen.  An undefined value type raises internal error 6646.
int blk_find_prev(const uint8_t* img, const uint8_t* key, int klen, uint8_t* keybuf, int* keylen);

// The directory form: steps over the empty-key first node (returning it
// when no other node is smaller), 11-byte values in bottom global directory
// blocks and 3 elsewhere; a search key whose first byte is 0x00 counts as
// 0xff, so an empty name finds the last entry.
int blk_find_preventry(const uint8_t* img, const uint8_t* key, int klen, uint8_t* keybuf,
                       int* keylen);

// Cursor searches for the KILL fix-up: the same walk, results in the
// caller's record instead of the engine-wide set.
struct blk_cursor {
    int found;      // 0 exact, 0xff greater key at node, 1 end
    int node;       // offset of the node reached (used data at the end)
    int matched;    // key bytes matched there
    int unmatched;  // search-key bytes still unmatched
    int value;      // offset of that node's value (exact match only)
    int stop;       // key bytes matched when stopping at a greater key, 0 at the end
};
void blk_cursor_ptr(const uint8_t* img, const uint8_t* key, int klen, blk_cursor* c);
// Directory blocks: 11 bytes in bottom type-1 blocks, else 3; any block type
// but 1 and 5 raises internal error 5153.
void blk_cursor_entry(const uint8_t* img, const uint8_t* key, int klen, blk_cursor* c);

}  // namespace zvk
