// Shared between the $Z function files: the entries that the column
// dispatchers of zfunctions.cpp call, and small helpers for results on the
// string stack.
#pragma once
#include <cstddef>
#include <cstdint>

#include "base/mval.h"

namespace zvk::zfn {

// Bit-string functions: dispatcher sub-codes 4-16.
void bits_entry(unsigned sub, mval* out);

// Column entries.
void zboolean_entry(uint16_t word, mval* out);   // kind 14, column 7
void zhex_entry(uint16_t word, mval* out);       // kind 14, column 6
void zcrc_entry(uint16_t word, mval* out);       // kind 12, column 14
void horolog_entry(uint16_t word, mval* out);    // kind 13, column 7
void zdate_entry(uint16_t word, mval* out);      // kind 13, column 13

// A writable copy of a string argument: the text itself when it already
// lies in the job's string area above the level's data (storage mark 0),
// else a copy pushed on the string stack at an even address.
char* writable_text(const mval* v);

}  // namespace zvk::zfn
