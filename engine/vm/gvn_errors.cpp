// The M errors of database failures: one table from db_status to (class,
// code) and the one function that raises them.
#include <array>

#include "base/errors.h"
#include "database/database.h"
#include "engine/vm/vm.h"

namespace zvk {

namespace {

// A row whose code comes from the failure's detail (internal errors name
// their check; a wrong block type names the type) gives its class only.
struct db_error_row {
    // Read only by the compile-time order check; the lookup at run time goes by position and never
    // compares it.
    db_status status;
    err id;
    bool code_from_detail = false;
};

// A row's position is its status's numeric value, so a new status needs its row at the matching
// place, not just anywhere in the list.
constexpr std::array kDbErrors{
    db_error_row{db_status::internal, err::SYSTM_0_0, true},
    db_error_row{db_status::not_global, err::SYNTX_2_5},
    db_error_row{db_status::no_next_node, err::UNDEF_4_1},
    db_error_row{db_status::bad_routine_name, err::NOPGM_4_3},
    db_error_row{db_status::naked_undefined, err::NAKED_4_4},
    db_error_row{db_status::no_uci, err::NOUCI_4_9},
    db_error_row{db_status::bad_stored_value, err::SYNTX_4_11},
    db_error_row{db_status::no_system, err::NOSYS_4_13},
    db_error_row{db_status::protection, err::PROT_4_14},
    db_error_row{db_status::group_not_ready, err::PROT_4_15},
    db_error_row{db_status::value_too_long, err::MXSTR_5_0},
    db_error_row{db_status::bad_value, err::SYNTX_5_7},
    db_error_row{db_status::bad_subscript, err::SYNTX_5_12},
    db_error_row{db_status::key_too_long, err::SBSCR_5_13},
    db_error_row{db_status::group_read_only, err::SYNTX_5_20},
    db_error_row{db_status::remote_long_value, err::MXSTR_5_40},
    db_error_row{db_status::network_wait, err::INHIB_6_10},
    db_error_row{db_status::routine_line_too_big, err::ZSAVE_6_14},
    db_error_row{db_status::routine_too_big, err::PGMOV_6_25},
    db_error_row{db_status::wrong_block_type, err::DKSER_7_0, true},
    db_error_row{db_status::long_value_damaged, err::DKSER_7_4},
    db_error_row{db_status::no_free_block, err::DKFUL_7_34},
    db_error_row{db_status::block_number_mismatch, err::DKSER_7_35},
    db_error_row{db_status::update_too_deep, err::MXSTR_7_36},
    db_error_row{db_status::no_database, err::NODEV_7_37},
    db_error_row{db_status::map_damaged, err::MAPER_7_38},
    db_error_row{db_status::reserve_used, err::DKRES_7_40},
    db_error_row{db_status::structure_damaged, err::DKSER_7_41},
    db_error_row{db_status::parent_key_missing, err::DKSER_7_43},
    db_error_row{db_status::journal_off, err::NOJRN_6_23},
    db_error_row{db_status::circuit_unusable, err::DSTDB_6_16},
    db_error_row{db_status::no_reply, err::DSTDB_6_8},
    db_error_row{db_status::remote_error, err::DSTDB_6_8},
};

// Runs at compile time in the assertion below. If rows 3 and 4 were swapped, i = 3 would find
// status 4 and the build would stop.
constexpr bool rows_in_status_order() {
    for (size_t i = 0; i < kDbErrors.size(); ++i)
        if (size_t(kDbErrors[i].status) != i) return false;
    return true;
}
static_assert(rows_in_status_order(), "one row per db_status, in its order");
// The order check passes for a table that ends too early, so this ties the length to remote_error,
// which has to stay the last enumerator for the check to cover them all.
static_assert(size_t(db_status::remote_error) + 1 == kDbErrors.size(), "every db_status has a row");


}  // namespace

// Does not return: each raise leaves the function, which is why the ifs need no else. A remote
// error packs class and code in detail: 0x0517 gives class 5, code 23.
void gvn_db_raise(const db_failure& f) {
    size_t i = size_t(f.status);
    // The cast to size_t turns a negative status into a huge index, so this one comparison covers
    // both ends of the table.
    if (i >= kDbErrors.size()) err_internal(3599, long(i));
    const db_error_row& row = kDbErrors[i];
    // Another system's error is raised as it was there: class and code.
    if (f.status == db_status::remote_error && f.detail > 0) err_raise_coded(f.detail >> 8, f.detail & 255);
    // Only the class of row.id counts here: wrong_block_type with detail 5 raises the class of
    // DKSER_7_0 with code 5.
    if (row.code_from_detail) {
        // has_extra decides, not the value, so an extra of 0 is still passed on.
        if (f.has_extra) err_raise_coded(err_class(row.id), f.detail, f.extra);
        err_raise_coded(err_class(row.id), f.detail);
    }
    // Fixed-code rows ignore detail. A remote error whose detail is zero or negative also ends
    // here, as DSTDB_6_8.
    if (f.has_extra) err_raise(row.id, f.extra);
    err_raise(row.id);
}

}  // namespace zvk
