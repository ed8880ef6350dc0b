// Job objects: automation objects the engine offers for its jobs, whose
// members read and write fields of a job's record.
#pragma once
#include <cstdint>

#include "base/mval.h"

namespace zvk {

// The object of the job numbered by the argument (minus the job-number
// base; 0 is the start-up job), or of the current job without one, as an
// owned object value.  The same job always gives the same object while it
// lives.  0x800F0001 for more than one argument, 0x80070057 for a number
// that names no job slot.
int32_t jobobj_get(int argc, const mval* arg, mval* out);

// Job objects alive (for tests).
size_t jobobj_count();

}  // namespace zvk
