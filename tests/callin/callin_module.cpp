// A module loaded into the process at run time, as the libraries that M
// code loads are.  It reaches the M system only through the program's
// exported names (setup_parmtab, x_domumps, xe_domumps and stap) and the
// layout of the values it hands over.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "base/mval.h"

using zvk::mval;

extern "C" {
extern char* stap;
struct module_parmtab {
    uint16_t count;
    uint8_t unused[6];
};
module_parmtab* setup_parmtab(unsigned count);
int x_domumps(mval* result, const char* label, size_t llen, const char* routine, size_t rlen,
              module_parmtab* table);
int xe_domumps(mval* result, const char* label, size_t llen, const char* routine, size_t rlen,
               module_parmtab* table, mval* ecode);
}

namespace {

void copy_text(const mval& v, char* out, size_t cap) {
    if (!out || cap == 0) return;
    out[0] = 0;
    if (v.type == zvk::MV_INT) std::snprintf(out, cap, "%d", int(v.u.i));
    else if (v.type == zvk::MV_STR) std::snprintf(out, cap, "%.*s", int(v.len), v.str);
}

}  // namespace

// Calls label^routine with integer arguments; the QUIT value (an integer or
// a string) goes to out as text and, with guarded set, the $ECODE text of an
// error to ecode.  Everything the call pushed is released again.  Returns
// what xe_domumps (guarded) or x_domumps returned.
extern "C" int module_call(int guarded, const char* label, const char* routine, const int* args, unsigned n,
                           char* out, size_t cap, char* ecode, size_t ecap) {
    char* mark = stap;
    module_parmtab* t = setup_parmtab(n);
    auto* values = reinterpret_cast<mval*>(t + 1);
    for (unsigned i = 0; i < n; ++i) values[i].set_int(args[i]);
    mval result;
    mval ec;
    result.set_none();
    ec.set_none();
    int r = guarded ? xe_domumps(&result, label, std::strlen(label), routine, std::strlen(routine), t, &ec)
                    : x_domumps(&result, label, std::strlen(label), routine, std::strlen(routine), t);
    copy_text(result, out, cap);
    if (ecode && ecap) {
        ecode[0] = 0;
        if (guarded && r == 0 && ec.type == zvk::MV_STR) copy_text(ec, ecode, ecap);
    }
    stap = mark;
    return r;
}
