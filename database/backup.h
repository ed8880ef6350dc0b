// The backup's call points inside the database (the operations the engine
// calls are in database.h).
#pragma once
#include <cstdint>

namespace zvk {

struct BP;

// A buffer about to change: while a backup runs after its mark, its image
// goes to the output first unless the output holds the block already.
// The journal calls it through bij_backup_hook, which bkp_begin sets.
void bkp_prepare(BP* bp);
// Number of backup buffers; backups need at least one (tests set 0).
extern uint16_t bkp_buffers;

}  // namespace zvk
