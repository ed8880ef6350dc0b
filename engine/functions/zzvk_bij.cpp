// $ZZVK codes of the before-image journal (200-206, 211): open, find the
// end, roll back, start, close the file, journal position, close, request.
// Starting and closing group 0's journal from M also records it in (or
// drops it from) the volume's configuration, so that the next start of
// zvkgui starts it again, rolling back after a crash.
#include <cstring>
#include <string>

#include "database/database.h"
#include "engine/functions/zzvk.h"

namespace zvk::zzvk {

namespace {

int32_t arg_group(ZArgs& a) { return in_range(a.arg_int(), 0, 31); }

}  // namespace

void z_bij_fopen(ZArgs& a, mval* out) {
    int32_t g = arg_group(a);
    mval name = a.arg_text();
    std::string file(name.str, name.len);
    int_result(out, bij_fopen(g, file.c_str()));
}

void z_bij_findend(ZArgs& a, mval* out) { int_result(out, bij_findend(arg_group(a))); }

void z_bij_recover(ZArgs& a, mval* out) { int_result(out, bij_recover(arg_group(a))); }

void z_bij_start(ZArgs& a, mval* out) {
    int32_t g = arg_group(a);
    int32_t roll = a.arg_int();
    int32_t ticks = a.arg_int();
    int r = bij_start(g, roll, ticks);
    if (r >= 0 && g == 0) (void)bij_config_record(bij_state_of(0).file.c_str());
    int_result(out, r);
}

void z_bij_fclose(ZArgs& a, mval* out) { int_result(out, bij_fclose(arg_group(a))); }

void z_bij_setjpos(ZArgs& a, mval* out) {
    int32_t g = arg_group(a);
    int32_t seq = a.arg_int();
    mval pos = a.arg_text();
    (void)bij_setjpos(g, uint32_t(seq), reinterpret_cast<const uint8_t*>(pos.str), pos.len);
    int_result(out, 0);
}

void z_bij_close(ZArgs& a, mval* out) {
    int32_t g = arg_group(a);
    int r = bij_close(g);
    if (r == 0 && g == 0) (void)bij_config_record(nullptr);
    int_result(out, r);
}

void z_bij_request(ZArgs& a, mval* out) {
    int32_t g = a.left() ? in_range(a.arg_int(), -1, 31) : -1;
    char letter = 'J';
    if (a.left()) {
        mval l = a.arg_text();
        if (l.len != 1) bad_value();
        letter = l.str[0];
        if (letter != 'J' && letter != 'M') bad_value();
    }
    int_result(out, bij_request(g, letter));
}

}  // namespace zvk::zzvk
