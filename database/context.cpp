// The database's current job context and the services the engine lends it.
#include "database/database.h"

namespace zvk {

db_job* db_cur = nullptr;

// Until the engine fills these in, a null member means "not available":
// callers skip the message, treat writes as immediate, and so on.
db_services db_svc{};

}  // namespace zvk
