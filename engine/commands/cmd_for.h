// Run-time handler of FOR (command code 13) and the job's FOR chain.
//
// The loop body is the rest of the line after the FOR's arguments; it runs
// through exec_hook once per value of the loop variable.  A body result
// below -1 ends the FOR at once: -2 (control moved) is passed up, any
// other (QUIT's -3) becomes -1.
//
// P-code after the command word: a 16-bit distance in words from that word
// to the body; when the body follows at once the FOR has no argument and
// runs the body until it ends the FOR.  Otherwise the loop variable (a
// local, or a name indirection naming one), then per argument a form word
// and its operands: 0 a value; 1 start and increment; 2 start, increment
// and limit.
//
// Integer ranges step the variable's record in place; the limit test
// compares with limit - increment computed in 64 bits, so a range whose
// limit lies at the edge of the 32-bit range ends where its values say.
// Other ranges, and an integer range without limit that leaves the 32-bit
// range, go on in decimal.
#pragma once
#include <cstdint>

namespace zvk {

struct lvframe;

// A FOR in progress, on the handler's machine stack; the job's FOR chain
// (job_rec::forstack) points at the newest.  Entry resolution rewrites
// `levelbase` (a GOTO that gives the level a new slot table) and moves
// `group` and `body` (a routine whose code moved); the handler reads them
// back from here.
struct for_rec {
    for_rec* link;             // the enclosing FOR record
    const uint16_t* group;     // where the next argument's operands start
    const uint16_t* body;      // the loop body
    lvframe* frame;            // the level the FOR runs in
    char* levelbase;           // string-stack level base restored at the end
};

int cmd_for(uint16_t word);

// Whether the job's innermost FOR runs in the current level (QUIT).
bool for_in_level();
// Number of FOR records of the job.
int for_depth();
// Drops the FOR records of a level being left.
void for_drop_frame(lvframe* frame);

}  // namespace zvk
