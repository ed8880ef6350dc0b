// Global KILL: a node with everything below it, or a whole global.
//
// The encoded keys of a node's descendants all begin with the node's key,
// so a KILL removes one contiguous range of keys.  The range is cut out of
// every level in one descent: while the range lies inside one block the
// descent follows it; where it spans several children, the left edge (the
// child holding the keys before the range) and the right edge (the child
// holding the keys after it) are followed down to the leaves, every block
// between them is freed with all it owns, each left edge block is linked
// to its right edge block, an emptied right edge block is freed, and each
// right edge block's new first key becomes its separator in its parent.
#pragma once
#include <cstdint>

#include "database/database.h"

namespace zvk {

struct naked_ind;
struct BP;


// The range in a block: nodes whose key begins with the kill key.
struct kill_range {
    int count;    // nodes in the range
    int before;   // start of the last node before the range, -1 none
    int first;    // start of the first node of the range (or where it would be)
    int last;     // start of the last node of the range, -1 none
    int after;    // start of the node after the range, or the end of used data
};
int kill_scan(const uint8_t* img, const uint8_t* key, int klen, kill_range* r);

// Frees what the nodes from `from` up to `to` of a block own (subtrees,
// long-value chains, whole globals of directory entries).
void kill_freeval(const uint8_t* img, int from, int to);
// Frees a block with everything below it.  type: BT_PTR, BT_PTR_LONG,
// BT_DATA or BT_GDIR as the block is expected to be.
void kill_freetree(int32_t blk, int type);
// KILLs of a node with no descendants, neither first nor last in its data
// block, done on that block alone without the held walk (tests).
extern uint64_t gkill_lone_nodes;
// KILLs of a node with no descendants that is the first of its data block
// (not the global's first block) and not the last, done on that block and
// the pointer blocks whose separators name it (tests).
extern uint64_t gkill_first_nodes;
// Those of them that went to the blocks of the last such KILL's path,
// unchanged since, without a descent (tests).
extern uint64_t gkill_path_hits;


// Makes a right edge block's separator in its parent (record prec) equal to
// its new first key.  When the longer key does not fit, the parent is split
// at its first node boundary beyond byte 505 (not at the middle, as SET's
// splits are) and the new half's first key is posted one level up, which
// may split that level the same way.  A root that must split keeps its
// number: its content moves into a new block and it becomes a two-node
// index over that block and the new half.
void gbl_kill_fixup(int prec, int32_t child, const uint8_t* key, int klen);

// The stub of the original system's free-list call: writes
// "\n\rgxfree(): not implemented." to the trace output.
void gxfree();

// Routine deletion for a KILL of a routine-directory reference; set by the
// routine storage code.
using rtn_kill_fn = void (*)(naked_ind* d);
extern rtn_kill_fn gkill_routine_hook;

}  // namespace zvk
