#include "automation/xcall.h"

namespace zvk {

xc_pkg* xcall_registry = nullptr;

// Packages are linked here as they are built; the registry starts empty.
void xcall_init() { xcall_registry = nullptr; }

bool xcall_any() { return xcall_registry != nullptr; }

// The system automation objects need no start-up work.
void sysobj_init() {}

// Nothing was initialised for automation on this console build.
void ole_term() {}

}  // namespace zvk
