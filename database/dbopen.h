// Opening the database at start-up: the files of volume group 0, block 0
// and the configuration block whose values feed the start-up options.
#pragma once
#include <cstdint>

namespace zvk {

void db_open();
int vol_mount_label();
bool db_mounted();
void db_flush_all();

// Buffer cache and journal control sizes, from the system initialisation.
void db_pool_init(uint32_t buffers, uint32_t hash_mask);
void jrnl_ctl_init(uint32_t block_size, uint32_t buffers);

// The file name of volume group 0's first file as opened ("internal" for
// the built-in image); empty when none is open.
const char* db_file_name();

}  // namespace zvk
