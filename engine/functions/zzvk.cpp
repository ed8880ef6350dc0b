// $ZZVK(code, ...): the dispatcher.  The compiled form is the function word,
// a count word (the arguments after the code), the code as an integer
// operand, then the further arguments as operands of any type.
#include "engine/functions/zzvk.h"

#include <array>
#include <cstring>

#include "base/errors.h"
#include "base/stringstack.h"
#include "base/values.h"
#include "engine/functions/fn_internal.h"
#include "engine/vm/vm.h"

namespace zvk::zzvk {

namespace {

constexpr uint16_t kAny = 0xFFFF;   // no upper bound on the argument count

// Both bounds are inclusive and count only the arguments after the code, so {2, 2, 3, z_mem_free}
// accepts $ZZVK(2, a, b) and $ZZVK(2, a, b, c).
struct Row {
    int32_t code;
    uint16_t least;
    uint16_t most;
    Handler run;
};

// One row per code, in rising order of code.
constexpr auto kCodes = std::to_array<Row>({
    {1, 1, 2, z_mem_alloc},
    {2, 2, 3, z_mem_free},
    {3, 2, 2, z_lvn_name},
    {4, 1, 2, z_compile},
    {5, 1, 1, z_forget_block},
    {6, 1, 1, z_job_options},
    {7, 2, 2, z_forget_group},
    {8, 0, 0, z_logon_time},
    {9, 0, 0, z_unresolve_all},
    {10, 0, 1, z_naked_image},
    {11, 1, 1, z_ztrap_entry},
    {15, 0, 0, z_jrnl_flushall},
    {16, 0, 0, z_jrnl_bufstat},
    {17, 1, 1, z_jrnl_setflags},
    {18, 2, 2, z_jrnl_open},
    {19, 1, 1, z_jrnl_close},
    {20, 1, 1, z_bytes_value},
    {21, 2, 2, z_bytes_of},
    {22, 2, 2, z_key_text},
    {23, 1, 1, z_pack_name},
    {24, 1, 1, z_unpack_name},
    {25, 2, 2, z_block_reread},
    {27, 2, 2, z_rtn_resident},
    {28, 2, 2, z_rtn_unresident},
    {29, 0, 2, z_dir_uncache},
    {30, 2, 2, z_log_text},
    {31, 0, 1, z_flush_all},
    {32, 1, 2, z_swap_bytes},
    {40, 1, 1, z_block_image},
    {41, 1, 2, z_perf_counters},
    {50, 1, 1, z_text_same},
    {51, 1, 1, z_text_same},
    {52, 1, 1, z_text_same},
    {53, 1, 1, z_text_same},
    {54, 2, 2, z_text_same},
    {55, 1, 1, z_charset_number},
    {56, 1, 1, z_charset_name},
    {60, 1, 2, z_remote_locks},
    {70, 1, 1, z_table_a},
    {71, 1, 1, z_table_b},
    {72, 1, 1, z_date_day},
    {73, 0, 0, z_date_weekday},
    {74, 0, 0, z_date_seconds},
    {200, 2, 2, z_bij_fopen},
    {201, 1, 1, z_bij_findend},
    {202, 1, 1, z_bij_recover},
    {203, 3, 3, z_bij_start},
    {204, 1, 1, z_bij_fclose},
    {205, 3, 3, z_bij_setjpos},
    {206, 1, 1, z_bij_close},
    {207, 3, 3, z_bkp_begin},
    {208, 3, 3, z_bkp_end},
    {209, 2, 2, z_bkp_restore},
    {210, 2, 4, z_bkp_setfull},
    {211, 0, 2, z_bij_request},
    {213, 2, 2, z_view_jrnlmark},
    {214, 1, 32, z_bkp_mark},
    {220, 3, 3, z_file_bytes},
    {221, 2, 2, z_jrnl_create},
    {222, 0, 1, z_jrnl_names},
    {223, 0, 1, z_cfg_tables},
    {300, 1, 1, z_drop_remote},
    {1002, 2, 3, z_compact},
    {1003, 0, 0, z_mem_reclaim},
    {21769, 0, 1, z_exit},
});

// Runs at compile time for the static_assert below. The >= test refuses a repeated code as well as
// a misplaced one; find_row's binary search relies on this order.
constexpr bool rows_in_order() {
    for (size_t i = 1; i < kCodes.size(); ++i)
        if (kCodes[i - 1].code >= kCodes[i].code) return false;
    // (Handlers are not compared with null here: with the sanitizers a
    // function's address is not a constant expression.)
    for (const Row& r : kCodes)
        if (r.least > r.most) return false;
    return true;
}
static_assert(rows_in_order(), "$ZZVK rows must be unique and in rising order of code");

// Narrows lo..hi to the first row whose code is not below the one sought. Code 12 ends on the row
// of 15, which differs, so the result is null.
const Row* find_row(int32_t code) {
    size_t lo = 0, hi = kCodes.size();
    while (lo < hi) {
        size_t mid = (lo + hi) / 2;
        if (kCodes[mid].code < code) lo = mid + 1;
        else hi = mid;
    }
    // A code above the last row leaves lo at size(), so the bound is tested before the row is
    // read.
    return lo < kCodes.size() && kCodes[lo].code == code ? &kCodes[lo] : nullptr;
}

}  // namespace

// ---- arguments ------------------------------------------------------------------------

mval ZArgs::arg_val() {
    // Fetching past the count would consume operands that belong to the code after this function.
    if (used_ >= count_) bad_value();
    ++used_;
    mval v;
    opnd_val(&v);
    // An operand can yield another type than these three; it is refused here, so arg_int and
    // arg_text convert only numbers and texts.
    if (v.type != MV_INT && v.type != MV_DEC && v.type != MV_STR) bad_value();
    return v;
}

int32_t ZArgs::arg_int() {
    mval v = arg_val();
    val_to_int(&v);
    return v.u.i;
}

mval ZArgs::arg_text() {
    mval v = arg_val();
    val_to_str(&v);
    return v;
}

// Goes straight to opnd_val instead of arg_val, so a leftover argument of any type is dropped
// without an error.
void ZArgs::skip_rest() {
    while (used_ < count_) {
        ++used_;
        mval v;
        opnd_val(&v);
    }
}

// ---- shared helpers -------------------------------------------------------------------

void bad_value() { err_raise(err::SYNTX_5_12); }

// Both limits are allowed values. Returning v lets a handler wrap the fetch, as in
// in_range(a.arg_int(), 0, 31).
int32_t in_range(int32_t v, int32_t lo, int32_t hi) {
    if (v < lo || v > hi) bad_value();
    return v;
}

// "12a4" with n = 4 gives 12. Overflow is not checked, so n must stay at 9 or less; z_date_day
// asks for 7 at most.
int32_t digits_value(const char* text, size_t len, size_t n) {
    int32_t v = 0;
    for (size_t i = 0; i < n && i < len; ++i) {
        char c = text[i];
        if (c < '0' || c > '9') break;
        v = v * 10 + (c - '0');
    }
    return v;
}

// No terminator is written, and out must hold n bytes; z_charset_number compares the length with
// its buffer first.
void upcase_copy(const char* text, size_t n, char* out) {
    for (size_t i = 0; i < n; ++i) {
        char c = text[i];
        out[i] = c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c;
    }
}

void text_result(mval* out, const char* p, size_t n) { fn::stack_string(out, p, n); }

}  // namespace zvk::zzvk

namespace zvk::fn {

// The reads must follow the compiled order: count word, code, then the arguments, which the
// handler takes through args.
void fn_zzvk(uint16_t, mval* out) {
    uint16_t count = next_word();
    int32_t code = opnd_int();
    const zzvk::Row* row = zzvk::find_row(code);
    // An unknown code and a wrong count raise the same error. After this test a handler may fetch
    // its least number of arguments unchecked and needs left() or count() only for optional ones.
    if (!row || count < row->least || count > row->most) zzvk::bad_value();
    zzvk::ZArgs args(count);
    row->run(args, out);
    // Reached only when the handler returns; one that raises an error leaves its remaining
    // operands unread.
    args.skip_rest();
}

}  // namespace zvk::fn
