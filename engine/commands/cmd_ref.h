// Variable operands of the commands that store, kill and save variables
// (SET, FOR, KILL, NEW, ZNEW, ZWRITE, ASSIGN): name indirection compiled
// for the command that meets it, and the global services those commands
// reach through call points.
#pragma once
#include <cstddef>
#include <cstdint>

#include "base/mval.h"

namespace zvk {

// ---- name indirection ----------------------------------------------------
//
// A command operand "@expr" (the word (flags << 8) | 0x90, the operand and
// optionally a subscript-indirection header "@X@(subs)") stands for the
// variable whose name the expression gives.  ind_enter is called with
// pcodep just past that word: the name is compiled by the indirection code
// (ind_name_code_flags, engine/indirect.h) with the target flags given,
// with the subscripts of a subscript-indirection header appended unless
// merge_subs is false, and pcodep is left at the first word of the
// compiled reference.  It returns where the command's code continues; the
// caller reads the compiled reference as it reads its own operands, then
// puts pcodep back.  Errors: (5,8) and (5,9) <INDER> for an empty or
// unused text, (2,10) <INDER> for a text that is not a variable of the
// kinds allowed, (6,6) <STKOV>.
const uint16_t* ind_enter(unsigned flags, bool merge_subs);

// Target flags of the compiled text, by command (cmp_varref flags).
inline constexpr unsigned IND_SET = 0x07;      // locals, globals, "$" targets
inline constexpr unsigned IND_FOR = 0x01;      // a local
inline constexpr unsigned IND_KILL = 0x03;     // a local or a global
inline constexpr unsigned IND_NAME = 0x09;     // an unsubscripted local name (exclusive lists, NEW)
inline constexpr unsigned IND_ZWRITE = 0x01;
inline constexpr unsigned IND_ASSIGN = 0x01;

// ---- globals --------------------------------------------------------------
//
// The reference is decoded into a record that the database code
// understands, and read, stored and killed, by the global operands of
// engine/vm/gvn.h.

// Reads the global operand whose word has just been read and returns its
// record (gvn_ref).
void* gvn_ref_fetch(uint16_t word);
// Stores a value into a global record (gvn_store).
void gvn_ref_store(void* gref, const mval* value);

// ---- shared helpers -------------------------------------------------------

// The number of slots of the running level's compiled-name cache.
uint16_t cur_slot_count();

// The KILL and NEW operations of name indirection (name_indirect
// operations 1, 2, 3 and 13), with pcodep at the compiled reference (its
// word not read): KILL of the node; an exclusive KILL's name marked to
// survive; an inclusive NEW; the name of an exclusive NEW added to that
// command's record `r` (name_indirect's extra argument).
struct newframe;
void ind_kill();
void ind_kill_name();
void ind_new();
void ind_new_excl(newframe* r);

}  // namespace zvk
