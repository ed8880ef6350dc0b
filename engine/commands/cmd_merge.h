// Run-time handler of MERGE (command code 21): copies a local or global
// node with its whole subtree into another local or global node.
//
// Operands: the target, then the source; each a local (kind 7), a global
// (kind 8) or a name indirection naming one of them; anything else raises
// (4,7) <SYNTX>.
//
// - local <- local: the local store's merge of two subtrees.
// - global <- global, global <- local, local <- global: the source is
//   walked node by node in collation order and each node with data is
//   stored below the target.  Global to global with equal key encodings
//   appends the source key's tail to the target key as raw bytes.
//
// One node inside the other (the same variable, one subscript list a
// leading part of the other, different lengths) raises (4,27) <MERGE>;
// the same node or two nodes side by side are allowed.  A source without
// data or descendants leaves the target as it was (a local target is not
// even created).  A target key over 255 bytes raises (5,13) <SBSCR>.  An
// error part-way leaves the nodes already copied in place.
//
// The window variables (^$WINDOW, ^$DISPLAY, ^$EVENT) on either side:
// the window model gives the nodes of a source subtree that have values
// and takes a target's nodes in one walk (window_merge_out and
// window_merge_in); the other side is a local, a global or another window
// node.  Another structured system variable as the source of a window
// target raises internal error 2391.
//
// Naked indicator: a global target is resolved after the source, so a
// naked target names a node beside the source (MERGE ^(2)=^S(1) fills
// ^S(2)).  Afterwards the current reference is the global source as
// written, or the global target when only the target is a global.
#pragma once
#include <cstdint>
#include <vector>

namespace zvk {

struct window_node;

int cmd_merge(uint16_t word);

// Reads a MERGE source operand from the p-code (a local, a global or a
// name indirection naming one) and lists its nodes that have data, in
// collation order, with their subscripts below the operand as texts; none
// deeper than max_depth.  A global becomes the current reference.  Another
// structured system variable raises internal error 2391.
void merge_operand_nodes(std::vector<window_node>* out, int max_depth);

}  // namespace zvk
