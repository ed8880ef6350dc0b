// Run-time handlers of KILL (command code 19), NEW (22) and ZNEW (51).
//
// KILL operands: a compiled local without subscripts (0x0072 and its slot:
// the variable's own record is marked killed and its subtree released, its
// value blocks kept for reuse); any other local (the node is killed and
// ancestors left empty disappear); a global; a name indirection; or the
// word {0, n}: an exclusive list of n unsubscripted names (n = 0: KILL
// without argument) -- every variable not listed is killed.
//
// NEW operands: a local name (inclusive), a name indirection, the special
// variables $TEST, $ESTACK, $ZREFERENCE and $ETRAP, or {0, n}: an exclusive
// list (n = 0: NEW without argument).  The saves are kept per level in
// engine/levels/levels.h.
//
// ZNEW takes a local variable reference; when the variable exists its value
// and whole subtree are copied into the level's Z_NEW record and merged
// back when the level ends, while the variable keeps its value.
#pragma once
#include <cstdint>

namespace zvk {

int cmd_kill(uint16_t word);
int cmd_new(uint16_t word);
int cmd_znew(uint16_t word);

}  // namespace zvk
