// $ZZVK, the system utility function: one function code as the first
// argument, further arguments by code.  The dispatcher (zzvk.cpp) holds one
// table of rows {code, least and most argument count, handler}; a handler
// fetches its arguments in order through the ZArgs it is given and writes
// the result.  Internal to the functions room.
//
// Adding a code: declare its handler below (in the block of its subsystem)
// and add one row to kCodes in zzvk.cpp.  A handler may live in any source
// file of this room.
#pragma once
#include <cstddef>
#include <cstdint>

#include "base/mval.h"

namespace zvk::zzvk {

// The arguments after the function code, fetched one by one in order.
// The dispatcher checks the count against the row before the handler runs
// and fetches (and drops) any argument the handler left unread, so the
// operand pointer always ends after the function.
class ZArgs {
public:
    explicit ZArgs(unsigned count) : count_(count) {}
    ZArgs(const ZArgs&) = delete;
    ZArgs& operator=(const ZArgs&) = delete;

    // The number of arguments after the code.
    unsigned count() const { return count_; }
    // Arguments not fetched yet.
    unsigned left() const { return count_ - used_; }

    // The next argument as an integer: integers as they are, texts by
    // numeric interpretation, decimals truncated (clamped to 32 bits).
    int32_t arg_int();
    // The next argument as text; numbers in their canonic form.
    mval arg_text();
    // The next argument as it was given (integer, decimal or text).
    mval arg_val();
    // Fetches and drops what is left.
    void skip_rest();

private:
    unsigned count_;
    unsigned used_ = 0;
};

using Handler = void (*)(ZArgs& a, mval* out);

// (5,12) <SYNTX>: a bad argument count or a value outside its range.
[[noreturn]] void bad_value();

// A value outside lo..hi raises (5,12).
int32_t in_range(int32_t v, int32_t lo, int32_t hi);

// The value of up to n leading decimal digits of the text; stops at the
// first byte that is not a digit (0 when there is none).
int32_t digits_value(const char* text, size_t len, size_t n);

// Copies n bytes to out with a-z raised to A-Z.
void upcase_copy(const char* text, size_t n, char* out);

// Results: an integer, or a copy of n bytes on the string stack ((6,5)
// <STKOV> when it does not fit).
inline void int_result(mval* out, int32_t v) { out->set_int(v); }
void text_result(mval* out, const char* p, size_t n);
// An address or a 32-bit unsigned count: an integer, or a decimal above
// 2^31 - 1.
void address_result(mval* out, uintptr_t p);
// The next argument as an address: a whole number of 0 to 2^53 - 1.
uintptr_t arg_address(ZArgs& a);

// ---- handlers, by subsystem -----------------------------------------------------------

// Byte orders, packed names, character sets, tables and dates (zzvk_bytes.cpp).
void z_bytes_value(ZArgs&, mval*);      // 20
void z_bytes_of(ZArgs&, mval*);         // 21
void z_pack_name(ZArgs&, mval*);        // 23
void z_unpack_name(ZArgs&, mval*);      // 24
void z_swap_bytes(ZArgs&, mval*);       // 32
void z_text_same(ZArgs&, mval*);        // 50-54
void z_charset_number(ZArgs&, mval*);   // 55
void z_charset_name(ZArgs&, mval*);     // 56
void z_table_a(ZArgs&, mval*);          // 70
void z_table_b(ZArgs&, mval*);          // 71
void z_date_day(ZArgs&, mval*);         // 72
void z_date_weekday(ZArgs&, mval*);     // 73
void z_date_seconds(ZArgs&, mval*);     // 74

// Memory, naked indicators, caches, job words, system log, counters and
// exit (zzvk_system.cpp).
void z_mem_alloc(ZArgs&, mval*);        // 1
void z_mem_free(ZArgs&, mval*);         // 2
void z_lvn_name(ZArgs&, mval*);         // 3
void z_forget_block(ZArgs&, mval*);     // 5
void z_compile(ZArgs&, mval*);          // 4
void z_job_options(ZArgs&, mval*);      // 6
void z_forget_group(ZArgs&, mval*);     // 7
void z_logon_time(ZArgs&, mval*);       // 8
void z_unresolve_all(ZArgs&, mval*);    // 9
void z_naked_image(ZArgs&, mval*);      // 10
void z_ztrap_entry(ZArgs&, mval*);      // 11
void z_key_text(ZArgs&, mval*);         // 22
void z_block_reread(ZArgs&, mval*);     // 25
void z_rtn_resident(ZArgs&, mval*);     // 27
void z_rtn_unresident(ZArgs&, mval*);   // 28
void z_dir_uncache(ZArgs&, mval*);      // 29
void z_log_text(ZArgs&, mval*);         // 30
void z_flush_all(ZArgs&, mval*);        // 31
void z_perf_counters(ZArgs&, mval*);    // 41
void z_remote_locks(ZArgs&, mval*);     // 60
void z_drop_remote(ZArgs&, mval*);      // 300
void z_compact(ZArgs&, mval*);          // 1002
void z_mem_reclaim(ZArgs&, mval*);      // 1003
void z_cfg_tables(ZArgs&, mval*);       // 223
void z_exit(ZArgs&, mval*);             // 21769

// Logical journal and backup (15-19, 207-210, 214), and this system's file
// codes of the journal utilities (220-222) (zzvk_jrnl.cpp).
void z_jrnl_flushall(ZArgs&, mval*);    // 15
void z_jrnl_bufstat(ZArgs&, mval*);     // 16
void z_jrnl_setflags(ZArgs&, mval*);    // 17
void z_jrnl_open(ZArgs&, mval*);        // 18
void z_jrnl_close(ZArgs&, mval*);       // 19
void z_bkp_begin(ZArgs&, mval*);        // 207
void z_bkp_end(ZArgs&, mval*);          // 208
void z_bkp_restore(ZArgs&, mval*);      // 209
void z_bkp_setfull(ZArgs&, mval*);      // 210
void z_bkp_mark(ZArgs&, mval*);         // 214
void z_file_bytes(ZArgs&, mval*);       // 220
void z_jrnl_create(ZArgs&, mval*);      // 221
void z_jrnl_names(ZArgs&, mval*);       // 222

// Before-image journal (200-206, 211) (zzvk_bij.cpp).
void z_bij_fopen(ZArgs&, mval*);        // 200
void z_bij_findend(ZArgs&, mval*);      // 201
void z_bij_recover(ZArgs&, mval*);      // 202
void z_bij_start(ZArgs&, mval*);        // 203
void z_bij_fclose(ZArgs&, mval*);       // 204
void z_bij_setjpos(ZArgs&, mval*);      // 205
void z_bij_close(ZArgs&, mval*);        // 206
void z_bij_request(ZArgs&, mval*);      // 211

// VIEW buffer and block images (40, 213) (fn_view.cpp).
void z_block_image(ZArgs&, mval*);     // 40
void z_view_jrnlmark(ZArgs&, mval*);   // 213

}  // namespace zvk::zzvk
