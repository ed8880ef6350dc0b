// Automation objects in values: not available yet.
#include "engine/vm/vm.h"

namespace zvk {

bool obj_default_value(mval*) { return false; }

void* obj_prop_ref(uint16_t) { return nullptr; }

bool obj_prop_put(void*, const mval*) { return false; }

}  // namespace zvk
