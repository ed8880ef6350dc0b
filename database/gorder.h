// Walking a global in collation order: $ORDER and $NEXT in both
// directions, $QUERY in both directions, the level of global names, and
// the text of the current reference.
#pragma once
#include <cstddef>
#include <cstdint>

#include "base/mval.h"

namespace zvk {

struct naked_ind;

// Forward step at the level of the last subscript (code 4 $NEXT, 5
// $ORDER): the next subscript, or at the end -1 ($NEXT) / "" ($ORDER).
void gbl_order(mval* result, int code);
void gbl_orderrev(mval* result, int code);

// $QUERY: 0 when the descriptor now holds the next (previous) node's key,
// 1 at the end (the key is left as it was).
int gbl_query();
int gbl_queryrev();

// Steps forward as $QUERY and fetches the value there; (4,1) <UNDEF> at
// the end.
void gbl_nextval(mval* result);

// The level of global names (grtype 1) or routine names (grtype 2).
void gdir_order(mval* result, int code);
void gdir_orderrev(mval* result, int code);

// Text of the current reference on the string stack.  flags bit 0:
// truncate at a damaged key instead of raising (7,41) <DKSER>; bit 1: leave
// out the environment even when the UCI differs from the job's.
void gbl_reftext(mval* result, int flags);

// Appends the text of the subscript at key offset `off` to out (growing on
// the string stack); returns the offset of the next subscript, or -1 when
// the key is damaged there.
int key_subtext(const naked_ind* d, int off, bool quote, bool truncate);

// Decodes the subscript of a key at offset `off` into a string value on
// the string stack, with its canonic-number flags.  (7,41) <DKSER> with the
// block number when the key ends inside it.
void key_subscript(mval* result, const uint8_t* key, int off, int klen, bool raw, int32_t blk);

}  // namespace zvk
