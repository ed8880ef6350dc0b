// Compilation of the pattern after "?": the simple atom form and the
// general (byte-coded, with alternation) form.
#pragma once

namespace zvk {

// Simple atom form at the cursor.  Returns the number of atoms written
// (1-127), or 0 when the pattern needs the general form or is malformed
// (the caller resets cursor and output and tries cmp_pattern).  When an
// operand of an indirect pattern fails, *err receives its code (an
// expression error code, or -1 when an error word was already written).
int cmp_pattern_atoms(int* err);

// General form at the cursor; returns 1, or -7, -9, -10 for the
// expression errors (3,7), (3,9), (3,10).  The output is padded to even.
int cmp_pattern();

}  // namespace zvk
