// Opening the database at start-up: db_start, vol_mount_label and the rest
// of the start-up calls, declared in database/database.h.
#pragma once
#include "database/volume.h"
