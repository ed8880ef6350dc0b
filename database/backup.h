// The backup's call points inside the database (the operations the engine
// calls are in database.h).
#pragma once
#include <cstdint>

namespace zvk {

struct BP;

// A buffer about to change: while a backup runs after its mark, its image
// goes to the output first unless the output holds the block already.
void bkp_prepare(BP* bp);
// Number of backup buffers; backups need at least one (tests set 0).
extern uint16_t bkp_buffers;

}  // namespace zvk
