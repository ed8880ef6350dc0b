// Walking a global in collation order: $ORDER and $NEXT in both
// directions, $QUERY in both directions, the level of global names, and
// the text of the current reference.
#pragma once
#include <cstddef>
#include <cstdint>

#include "database/database.h"

#include "base/mval.h"

namespace zvk {

struct naked_ind;




// The level of global names (grtype 1) or routine names (grtype 2).
void gdir_order(mval* result, int code);
void gdir_orderrev(mval* result, int code);


// Appends the text of the subscript at key offset `off` to out (growing on
// the string stack); returns the offset of the next subscript, or -1 when
// the key is damaged there.
int key_subtext(const naked_ind* d, int off, bool quote, bool truncate);

// Decodes the subscript of a key at offset `off` into a string value on
// the string stack, with its canonic-number flags.  (7,41) <DKSER> with the
// block number when the key ends inside it.
void key_subscript(mval* result, const uint8_t* key, int off, int klen, bool raw, int32_t blk);

// Forward steps that went on from the remembered data block to its right
// sibling instead of descending (tests).
extern uint64_t gorder_sibling_steps;
// Forward steps that went on from the node after the step before's answer
// instead of searching its block (tests).
extern uint64_t gorder_memo_steps;

}  // namespace zvk
