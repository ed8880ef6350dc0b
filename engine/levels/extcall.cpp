// DO and ZCALL of an external call; DO of an object method.
#include "engine/levels/extcall.h"

#include <cstdint>

#include "base/errors.h"
#include "engine/compiler/pcode.h"
#include "engine/levels/levels.h"
#include "engine/vm/vm.h"
#include "engine/xcall/xcall.h"

namespace zvk {

namespace {

// Steps over an external reference: flags byte, package length, [check
// byte, package], function length and name, then word aligned the count of
// the argument words, the argument count and the arguments.
void skip_extcall() {
    const uint8_t* p = reinterpret_cast<const uint8_t*>(pcodep) + 1;
    unsigned plen = *p++;
    if (plen) p += 1 + plen;
    unsigned flen = *p++;
    p += flen;
    const auto* w = reinterpret_cast<const uint16_t*>((reinterpret_cast<uintptr_t>(p) + 1) & ~uintptr_t(1));
    uint16_t words = *w++;
    pcodep = w + 1 + words;
}

}  // namespace

int do_extcall() {
    if (xcall_any()) {
        automation_services.xcall_dispatch(nullptr);
        return LR_CONTINUE;
    }
    // No external-call package: the reference and its postconditional are
    // stepped over.
    skip_extcall();
    if (*pcodep == 0)
        ++pcodep;
    else
        opnd_bool();
    return LR_CONTINUE;
}

int cmd_zcall(uint16_t) {
    if (pcode::is_expr_error_word(*pcodep)) {
        // Not an external reference: the compiler left the error word of
        // an argument it could not compile, which raises its error here.
        mval v;
        opnd_val(&v);
        return LR_CONTINUE;
    }
    if (!xcall_any()) err_raise(err::NOPGM_4_3);
    automation_services.xcall_dispatch(nullptr);
    return LR_CONTINUE;
}

int do_method() { return obj_do_method(); }

}  // namespace zvk
