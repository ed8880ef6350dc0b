// The M errors of database failures: one table from db_status to (class,
// code) and the one function that raises them.
#include <array>

#include "base/errors.h"
#include "database/database.h"
#include "engine/vm/gvn.h"

namespace zvk {

namespace {

// Code kDetail: the failure's detail is the code (internal errors name
// their check; a wrong block type names the type).
constexpr int kDetail = -1;

struct db_error_row {
    db_status status;
    int cls;
    int code;
};

constexpr std::array kDbErrors{
    db_error_row{db_status::internal, 0, kDetail},
    db_error_row{db_status::not_global, 2, 5},             // <SYNTX>
    db_error_row{db_status::no_next_node, 4, 1},           // <UNDEF>
    db_error_row{db_status::bad_routine_name, 4, 3},       // <NOPGM>
    db_error_row{db_status::naked_undefined, 4, 4},        // <NAKED>
    db_error_row{db_status::no_uci, 4, 9},                 // <NOUCI>
    db_error_row{db_status::bad_stored_value, 4, 11},      // <SYNTX>
    db_error_row{db_status::no_system, 4, 13},             // <NOSYS>
    db_error_row{db_status::protection, 4, 14},            // <PROT>
    db_error_row{db_status::group_not_ready, 4, 15},       // <PROT>
    db_error_row{db_status::value_too_long, 5, 0},         // <MXSTR>
    db_error_row{db_status::bad_value, 5, 7},              // <SYNTX>
    db_error_row{db_status::bad_subscript, 5, 12},         // <SYNTX>
    db_error_row{db_status::key_too_long, 5, 13},          // <SBSCR>
    db_error_row{db_status::group_read_only, 5, 20},       // <SYNTX>
    db_error_row{db_status::remote_long_value, 5, 40},     // <MXSTR>
    db_error_row{db_status::network_wait, 6, 10},          // <INHIB>
    db_error_row{db_status::routine_line_too_big, 6, 14},  // <ZSAVE>
    db_error_row{db_status::routine_too_big, 6, 25},       // <PGMOV>
    db_error_row{db_status::wrong_block_type, 7, kDetail},
    db_error_row{db_status::long_value_damaged, 7, 4},      // <DKSER>
    db_error_row{db_status::no_free_block, 7, 34},          // <DKFUL>
    db_error_row{db_status::block_number_mismatch, 7, 35},  // <DKSER>
    db_error_row{db_status::update_too_deep, 7, 36},        // <MXSTR>
    db_error_row{db_status::no_database, 7, 37},            // <NODEV>
    db_error_row{db_status::map_damaged, 7, 38},            // <MAPER>
    db_error_row{db_status::reserve_used, 7, 40},           // <DKRES>
    db_error_row{db_status::structure_damaged, 7, 41},      // <DKSER>
    db_error_row{db_status::parent_key_missing, 7, 43},     // <DKSER>
};

constexpr bool rows_in_status_order() {
    for (size_t i = 0; i < kDbErrors.size(); ++i)
        if (size_t(kDbErrors[i].status) != i) return false;
    return true;
}
static_assert(rows_in_status_order(), "one row per db_status, in its order");
static_assert(size_t(db_status::parent_key_missing) + 1 == kDbErrors.size(), "every db_status has a row");

// Programs and tests that link the engine report database failures as M
// errors from the first call, before start-up installs the other services.
const bool installed = [] {
    db_svc.raise = gvn_db_raise;
    return true;
}();

}  // namespace

void gvn_db_raise(const db_failure& f) {
    size_t i = size_t(f.status);
    if (i >= kDbErrors.size()) err_internal(3599, long(i));
    const db_error_row& row = kDbErrors[i];
    int code = row.code == kDetail ? f.detail : row.code;
    if (f.has_extra) err_raise(row.cls, code, f.extra);
    err_raise(row.cls, code);
}

}  // namespace zvk
