// DO of an external call and of an object method: not available yet.
#include "engine/levels/extcall.h"

#include <cstdint>

#include "base/errors.h"
#include "engine/vm/vm.h"

namespace zvk {

namespace {

// Steps over an external reference ("$&" form): flags byte, package
// length, [check byte, package], function length and name, then word
// aligned the count of the argument words, the argument count and the
// arguments.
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
    // No external-call package: the reference and its postconditional are
    // stepped over.
    skip_extcall();
    if (*pcodep == 0) ++pcodep;
    else opnd_bool();
    return LR_CONTINUE;
}

int do_method() { err_raise(err::OBJCT_5_28); }

}  // namespace zvk
