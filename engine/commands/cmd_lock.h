// Run-time handlers of LOCK (command code 20), ZALLOCATE (34) and
// ZDEALLOCATE (35), and of the transaction commands TSTART (57), TCOMMIT
// (55), TRESTART (56) and TROLLBACK (54).
//
// LOCK: a mode word (0 plain, 1 "+", 2 "-"), then the lock argument: a
// time-out flag word, one name or a count word (count in the high byte,
// 0 in the low byte) and the names, then the time-out.  Plain LOCK first
// gives up all the job's LOCK names; "+" claims in addition; "-" drops one
// count of each name.  ZALLOCATE claims names of its own type (without an
// argument (4,7) <SYNTX>); ZDEALLOCATE gives them up, all of them without
// an argument.  A time-out sets $TEST; without one the command waits.
//
// TSTART: a flags word (bit 0 a list of locals follows, bit 1 "*", bit 4
// SERIAL, bit 5 a transaction-id expression follows); with bit 0 a count
// word (high byte first) and the locals.  TCOMMIT, TRESTART, TROLLBACK: one
// 0 word.
#pragma once
#include <cstdint>

namespace zvk {

int cmd_lock(uint16_t word);
int cmd_zallocate(uint16_t word);
int cmd_zdeallocate(uint16_t word);

int cmd_tstart(uint16_t word);
int cmd_tcommit(uint16_t word);
int cmd_trestart(uint16_t word);
int cmd_trollback(uint16_t word);

}  // namespace zvk
