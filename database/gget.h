// Global fetch and $DATA on the job's current descriptor.
#pragma once
#include "base/mval.h"

namespace zvk {

// Reads the value at the current key into out: a string (copied onto the
// string stack), an integer or decimal for nodes stored so, or type 7 when
// there is no data (the empty string when job options bit 14 is set).
// Returns 0, or, when bit 9 of the job's network state word is set and the
// value is a short string, the offset of its bytes in the data block (the
// string is then named but not copied).
int gbl_get(mval* out);

// $DATA: 0, 1, 10 or 11.
int gbl_data();

}  // namespace zvk
