// The automation layer's start-up and shut-down work, and the external-call
// packages it registers with the engine.
#include "automation/xcall.h"

namespace zvk {

// Packages are registered here as they are built; the registry starts empty.
void xcall_init() { xcall_clear(); }

// The system automation objects need no start-up work.
void sysobj_init() {}

// Nothing was initialised for automation on this console build.
void ole_term() {}

const AutomationServices& automation_services_of_build() {
    static constexpr AutomationServices services = {xcall_init, sysobj_init, ole_term};
    return services;
}

}  // namespace zvk
