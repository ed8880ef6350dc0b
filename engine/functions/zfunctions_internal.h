// Shared between the $Z function files: the bit-string entry and small
// helpers for results on the string stack.
#pragma once
#include <cstddef>
#include <cstdint>

#include "base/mval.h"

namespace zvk::zfn {

// Bit-string functions: dispatcher sub-codes 4-16.
void bits_entry(unsigned sub, mval* out);


// A writable copy of a string argument: the text itself when it already
// lies in the job's string area above the level's data (storage mark 0),
// else a copy pushed on the string stack at an even address.
char* writable_text(const mval* v);

}  // namespace zvk::zfn
