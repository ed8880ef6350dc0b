// Global replication: a SET or KILL of a global whose translation entry
// names a replication set is repeated on every member of the set.
#pragma once
#include <cstddef>
#include <cstdint>

#include "base/mval.h"

namespace zvk {

// Replication table (system configuration), one 64-byte record per set,
// set k (from 1) the k-th record:
//
//   offset  size  field
//   0       4     not read here
//   4       2     member count (little-endian, at most 14 used)
//   6       2     not read here
//   8       4*14  members: system word, UCI word (little-endian each);
//                 system 0 = a UCI of this system
inline constexpr size_t kReplRecord = 64;
inline constexpr int kReplMembers = 14;
extern const uint8_t* repl_table;   // null: no replication sets
extern int repl_sets;               // records in the table

// Repeats the operation (GOP_KILL, else SET with value) that the job's
// current descriptor has just made, on each member of the descriptor's
// replication set, the last member first.  Each member is written with
// its own directory entry, journal rules and protection.  The descriptor
// is put back as it was; when a member fails, the error passes on (the
// members already written keep the change) and the descriptor is left to
// look its global up again.  A member on another system is not reachable
// yet: no_system.
void gbl_replicate(int op, const mval* value);

}  // namespace zvk
