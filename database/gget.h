// Global fetch and $DATA on the job's current descriptor.
#pragma once

#include "database/database.h"
#include "base/mval.h"

namespace zvk {



}  // namespace zvk
