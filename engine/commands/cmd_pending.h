// Run-time handlers of the commands whose subsystem is not built yet.
//
// Each one has its row in the command table and raises (2,13) <CMMND>, as a
// keyword that nothing runs does; the subsystem named in cmd_pending.cpp
// replaces the body when it arrives, and the row stays as it is.
#pragma once
#include <cstdint>

namespace zvk {

int cmd_break(uint16_t word);
int cmd_job(uint16_t word);
int cmd_view(uint16_t word);
int cmd_zgo(uint16_t word);
// The window system's event commands, handed to the window model
// (cmd_events.cpp).
int cmd_estart(uint16_t word);
int cmd_estop(uint16_t word);
int cmd_etrigger(uint16_t word);
int cmd_ext_argind(uint16_t word);

}  // namespace zvk
