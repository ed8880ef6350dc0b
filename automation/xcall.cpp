// The automation layer's start-up and shut-down work, and the external-call
// registry it gives the engine.
#include "automation/xcall.h"

#include "automation/xc_registry.h"

namespace zvk {

void xcall_init() {
    xcall_registry_init();
    automation_services.xcall_dispatch = xcall_dispatch;
}

// Nothing was initialised for automation on this console build.
void ole_term() {}

const AutomationServices& automation_services_of_build() {
    static constexpr AutomationServices services = {xcall_init, sysobj_init, ole_term, nullptr};
    return services;
}

}  // namespace zvk
