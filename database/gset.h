// Global SET: storing a value at the current descriptor's key, creating
// globals, inserting index entries, splitting blocks and growing roots,
// and long values kept in chains of continuation blocks.
#pragma once
#include <cstdint>

#include "database/database.h"

#include "base/mval.h"

namespace zvk {

struct BP;
struct naked_ind;


// Modes of blk_setval.
enum : int {
    SV_SPLIT = 1,   // splits allowed
    SV_FRESH = 2,   // the block comes from a fresh descent
    SV_LONG = 4,    // long values allowed
};
// Stores the value (text p, n bytes) in a data block: 0 stored; 1 more room
// or the long-value path needed; -1 the key may belong to another block.
// rec: the block's update-path record (needed for splits and long values),
// -1 when the block is held outside the path.
int blk_setval(int rec, BP* bp, const char* p, int n, int mode);

// Inserts an index entry (pointer or directory block) for `blk` at the
// searched position, splitting and growing as needed.  A bottom directory
// entry gets the current descriptor's attribute and protection bytes.
void blk_insert(int rec, const uint8_t* key, int klen, int32_t blk);
// Inserts the first key of the block of record `newrec` into the parent of
// record `rec` (directory form for directory blocks).
void blk_insert_dirkey(int rec, int newrec);
// Splits the block of a record; returns the record of the new right block,
// or -1 when the block cannot be split.
int blk_split(int rec, int ins_off, bool found);
// Moves the root's content into a new block under it; returns the record
// of that block.  The root's number never changes.
int blk_growroot(int rec);

// Creates a global: pointer block and data block; returns the top block.
int32_t gbl_create(naked_ind* d);
// Looks the current global up again with the directory held for update
// and creates it when absent.
void gbl_set_locate();

// Writes a long value: the value bytes (type 11, length, count, pointers)
// go to out (4 + 3m bytes); the old chain (first block, 0 = none) is
// reused and its surplus freed.
void lval_write(const char* p, int n, uint8_t* out, int32_t oldfirst);
// Reads a long value (v: its type byte) onto the string stack.
void lval_read(const uint8_t* v, mval* out);
// Frees every block of a long value's list.
void lval_free(const uint8_t* v);

}  // namespace zvk
