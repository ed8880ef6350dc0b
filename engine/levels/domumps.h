// Calling M from other code: a DO of label^routine as a new level of the
// current job, on the engine thread, with the caller's M state suspended
// below it.  The three exported entries keep C names so that any module
// loaded into the process can find them beside the string-stack pointer
// `stap`.
#pragma once
#include <cstddef>
#include <cstdint>

#include "engine/levels/levels.h"
#include "base/mval.h"

extern "C" {

// Places a parameter table of count entries on the string stack (8-aligned:
// our values hold a pointer), sets its count and advances stap past it.
// The caller fills the entries.  (6,5) <STKOV> when it does not fit.
zvk::parmtab* setup_parmtab(unsigned count);

// domumps with stap saved before and restored after: everything pushed
// during the call is released.  Errors take the job's normal error path.
int x_domumps(zvk::mval* result, const char* label, size_t label_len, const char* routine,
              size_t routine_len, zvk::parmtab* table);

// Like x_domumps, but an M error that ends the call (and is not trapped
// inside it) comes back as the result 0: result becomes undefined (type 7),
// the error's $ZE text and $ECODE entries exist, and when ecode is given it
// receives the $ECODE value as a string on the string stack.  1 when the
// call completed.
int xe_domumps(zvk::mval* result, const char* label, size_t label_len, const char* routine,
               size_t routine_len, zvk::parmtab* table, zvk::mval* ecode);
}

namespace zvk {

// Runs DO label^routine (^routine when label_len is 0) with the table's
// values as actual parameters; a non-null result receives the value of
// the level's QUIT (the level is then an extrinsic one).  $TEST and the
// level base are kept.  Returns 0.
int domumps(mval* result, const char* label, size_t label_len, const char* routine, size_t routine_len,
            parmtab* table);

// Installs sorts-after's call of SORTS^%zvkops.
void domumps_init();

}  // namespace zvk
