// Commands whose subsystem is not built yet: each raises (2,13) <CMMND>.
#include "engine/commands/cmd_pending.h"

#include "engine/vm/vm.h"

namespace zvk {

// The debugger: BREAK stops the job in direct mode, ZGO resumes it.
int cmd_break(uint16_t) { return dbg_cmd_break(); }
int cmd_zgo(uint16_t) { return dbg_cmd_zgo(); }

// Argument indirection of an extended command (row 68): comes with the
// first extended command that runs.
int cmd_ext_argind(uint16_t word) { return cmd_unavailable(word); }

}  // namespace zvk
