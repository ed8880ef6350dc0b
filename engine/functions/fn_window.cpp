// $WFONT, $WTFIT and $WTWIDTH: the font and text measuring functions of
// the window system, answered by the window model through window_hook.
#include <cstdlib>
#include <string>
#include <string_view>

#include "base/errors.h"
#include "base/stringstack.h"
#include "base/values.h"
#include "engine/functions/fn_internal.h"
#include "engine/functions/function_table.h"
#include "engine/levels/levels.h"
#include "engine/compiler/pcode.h"
#include "engine/vm/vm.h"

namespace zvk::fn {

// A 16-bit count, then the arguments: face, size, style and units for
// $WFONT; the text and a width before them for $WTFIT; the text before
// them for $WTWIDTH.
void fn_window_text(uint16_t w, mval* out) {
    const uint16_t argc = *pcodep++;
    const int kind = w == pcode::F_WFONT ? 0 : w == pcode::F_WTFIT ? 1 : 2;
    const uint16_t wanted = kind == 0 ? 4 : kind == 1 ? 6 : 5;
    std::string texts[6];
    for (uint16_t i = 0; i < argc; ++i) {
        mval v;
        opnd_val(&v);
        if (i >= wanted) continue;
        if (v.type == MV_INT) {
            texts[i] = std::to_string(v.u.i);
        } else if (v.type == MV_DEC) {
            mval d = v, s;
            stap_need(96);
            num_to_str(&d, &s);
            texts[i].assign(s.str ? s.str : "", s.len);
        } else {
            texts[i].assign(v.str ? v.str : "", v.len);
        }
    }
    if (argc < wanted) err_raise(err::SYNTX_4_12);
    if (argc > wanted) err_raise(err::SYNTX_5_12);
    if (window_hook.font_function == nullptr) err_raise(err::FUNCT_3_1);
    std::string_view args[6];
    for (int i = 0; i < wanted; ++i) args[i] = texts[i];
    std::string result;
    window_hook.font_function(kind, args, wanted, &result);
    if (kind == 0) {
        stack_string(out, result.data(), result.size());
    } else {
        out->set_int(int32_t(std::strtol(result.c_str(), nullptr, 10)));
    }
}

}  // namespace zvk::fn
