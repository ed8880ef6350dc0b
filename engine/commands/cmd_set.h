// Run-time handlers of SET (command code 27 and the fast forms 44 and 45)
// and of ASSIGN / ZSETOBJ (59).
//
// One argument per call: a target, or {0, n} and n targets, then the
// value.  Every target is parsed first, left to right (subscripts,
// $PIECE / $EXTRACT positions and delimiters evaluated then), then the
// value is fetched once, then the targets are stored in the order written;
// a store that fails leaves the earlier ones stored.  Targets: locals,
// globals, name indirections, $X, $Y, $KEY, $ECODE, $ETRAP, $ZERROR,
// $ZNAME, $ZTRAP, $PIECE and $EXTRACT of a variable, object properties.
#pragma once
#include <cstddef>
#include <cstdint>

#include "base/mval.h"

namespace zvk {

int cmd_set(uint16_t word);
int cmd_set_local(uint16_t word);    // code 44: the line's SETs begin with a local
int cmd_set_global(uint16_t word);   // code 45: the line's SETs begin with a global
// The `runs` arguments of one repeat of SET(local), each as exec_repeat
// runs an argument (string stack reset, one slice tick), in one call.
int set_locals(unsigned runs);
int cmd_assign(uint16_t word);

// The replacements of SET $EXTRACT and SET $PIECE, built on the string
// stack (flags 0).  from/to are 1-based character positions; first is the
// zero-based piece number and count the number of further pieces replaced.
// (5,0) <MXSTR> with the length for a result over 65535 bytes, (6,5)
// <STKOV> without room.  extract_replace returns false when nothing is to
// change (to < from or to < 1).
bool extract_replace(const mval* s, const mval* v, int32_t from, int32_t to, mval* out);
void piece_replace(const mval* s, const mval* v, const char* delim, size_t dlen, int32_t first,
                   int32_t count, mval* out);

// A property target (an object member chain) goes through obj_prop_ref and
// obj_prop_put (engine/vm/vm.h); a target whose put never comes gives back
// its object through obj_prop_drop.

}  // namespace zvk
