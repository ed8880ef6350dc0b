// The debugger's call points: not available yet, so they do nothing.
#include "engine/vm/vm.h"

namespace zvk {

void lvl_trace(const char*, size_t) {}

void debug_zzvk(int32_t, int32_t, int) {}

}  // namespace zvk
