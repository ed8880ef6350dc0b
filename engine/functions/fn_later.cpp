// Functions whose subsystem is not in this build yet: each table row names
// its handler here, and the handler answers as for a function that is not
// known, (3,1), until the subsystem brings the real one.
#include "base/errors.h"
#include "engine/functions/function_table.h"

namespace zvk::fn {

namespace {
[[noreturn]] void not_available_yet() { err_raise(err::FUNCT_3_1); }
}  // namespace

void fn_window_text(uint16_t, mval*) { not_available_yet(); }     // $WFONT, $WTFIT, $WTWIDTH

}  // namespace zvk::fn
