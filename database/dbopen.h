// Opening the database at start-up: the engine's start-up calls db_open,
// db_pool_init, jrnl_ctl_init, vol_mount_label, db_mounted and db_flush_all,
// all declared with the volume records in database/volume.h.
#pragma once
#include "database/volume.h"
