// The intrinsic functions: the call points through which they reach
// subsystems that serve them (globals, automation objects), and what other
// engine code shares with them.
#pragma once
#include <cstddef>
#include <cstdint>

#include "base/mval.h"

namespace zvk {

// Every function, special variable and operator of operand kinds 10-14
// has its row, with its handler, in engine/functions/function_table.h; the
// operand fetch dispatches through the table derived from it.

// ---- call points of other subsystems ----------------------------------------

// Globals and structured system variables: the reference whose kind-8 word
// has just been read is evaluated (its subscripts fetched left to right)
// by `ref`, which answers an opaque record on the string stack; the
// operation then works on that record.  While `ref` is null every global
// reference is consumed and treated as a global that does not exist.
struct fn_global_services {
    void* (*ref)(uint16_t word, int op) = nullptr;   // op: 4-7 walks, 10 $DATA, 11 $GET
    int (*data)(void* ref) = nullptr;                 // 0, 1, 10 or 11
    void (*get)(void* ref, mval* out) = nullptr;      // type 7 when the node has no data
    // $NEXT (4), $ORDER (5), $ZNEXT (6), $QUERY (7) in direction dir; the
    // next subscript or reference text, or the end value of the function.
    void (*order)(void* ref, int code, int dir, mval* out) = nullptr;
    // $NAME of a naked reference (its kind-8 word just read): the full
    // reference text, resolved against the naked indicator; (4,4) <NAKED>
    // without a previous global.  Other references are named without help.
    void (*naked_text)(uint16_t word, mval* out) = nullptr;
};
extern fn_global_services fn_globals;

// Automation objects ($CREATEOBJECT, $GETOBJECT, releasing object
// arguments).  Creation answers 0 or a failure code.  While null, creation
// fails with the code of a class that is not registered.
struct fn_object_services {
    uint32_t (*create)(unsigned mask, mval* out, const mval* name) = nullptr;
    uint32_t (*get)(unsigned mask, mval* out, const mval* path, const mval* cls) = nullptr;
    void (*release)(void* iface) = nullptr;
};
extern fn_object_services fn_objects;

// ---- shared by other engine code ------------------------------------------------

// The text of the compiled variable reference at pcodep (a local, a global
// or a structured system variable) on the string stack; pcodep moves past
// it.  Numbers are written canonically, other subscripts quoted with
// doubled quotes.  (4,7) <SYNTX> for an operand that is no name.
void fn_name_text(mval* out);

}  // namespace zvk
