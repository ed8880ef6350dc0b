// The database's current job context, the services the engine lends it and
// the raising of failures.
#include "database/database.h"

namespace zvk {

db_job* db_cur = nullptr;

// Until the engine fills these in, a null member means "not available":
// callers skip the message, treat writes as immediate, and so on.
db_services db_svc{};

namespace {
[[noreturn]] void fail(const db_failure& f) {
    if (db_svc.raise) db_svc.raise(f);
    throw f;
}
}  // namespace

void db_fail(db_status status) { fail(db_failure{status, 0, 0, false}); }
void db_fail(db_status status, long extra) { fail(db_failure{status, 0, extra, true}); }
void db_fail_detail(db_status status, int detail) { fail(db_failure{status, detail, 0, false}); }
void db_fail_detail(db_status status, int detail, long extra) {
    fail(db_failure{status, detail, extra, true});
}

}  // namespace zvk
