// Run-time handlers of the commands that act on devices and on the job
// itself: WRITE and READ (one handler), HALT, HANG, QUIT and ZTRAP, and
// argument indirection.
#pragma once
#include <cstddef>
#include <cstdint>

#include "base/mval.h"

namespace zvk {

int cmd_argind(uint16_t word);
int cmd_read_write(uint16_t word);
int cmd_halt(uint16_t word);
int cmd_hang(uint16_t word);
int cmd_quit(uint16_t word);
int cmd_ztrap(uint16_t word);


}  // namespace zvk
