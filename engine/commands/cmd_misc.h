// Run-time handlers of ZQUIT (command code 47), ZZVK (43), the device
// commands OPEN (23), CLOSE (10), USE (29) and ZUSE (46), ZFLUSH (36) and
// the user-defined Z commands (58, 67); and the set-up of the hooks of the
// variable commands.
//
// OPEN, CLOSE, USE and ZUSE: a device number operand, then the compiled
// device parameters, which the device layer evaluates (io_open, io_close,
// io_use).  Failures: OPEN (4,5) <NODEV> on a non-zero result, CLOSE
// (4,5) <NODEV> on a negative one, USE and ZUSE (5,5) <NOPEN>; each with
// the device number as extra value.
//
// User-defined Z commands (rows 58 and 67), functions and special
// variables (the kind-14 words 0x11EF and 0x12EF): up to 9 arguments
// become $1...$n of the M label that implements them (a ZZname in
// %ZZCMNDS, %ZZFUNCS or %ZZSVARS, another name in %mZCMNDS, %mZFUNCS or
// %mZSVARS); more raise (4,23) <DPARM>.
#pragma once
#include <cstdint>

namespace zvk {

int cmd_zquit(uint16_t word);
int cmd_zzvk(uint16_t word);
int cmd_open(uint16_t word);
int cmd_close(uint16_t word);
int cmd_use(uint16_t word);
int cmd_zuse(uint16_t word);
int cmd_zext(uint16_t word);
int cmd_zflush(uint16_t word);   // cmd_zflush.cpp

// ZZVK codes other than those handled here (1984: dump the next direct-mode
// line's p-code; 5291949: the p-code words around the instruction
// pointer) go to the debugger's debug_zzvk (engine/vm/debug.h) with the
// code, the second operand and the operand count.

// Installs the level saves' call points (levelsave_init).  Called once
// from sys_defaults.
void varcmd_init();

}  // namespace zvk
