// The external-call package registry and the automation services in force.
#include "engine/xcall/xcall.h"

namespace zvk {

namespace {
void no_work() {}
}  // namespace

xc_pkg* xcall_registry = nullptr;

void xcall_register(xc_pkg* pkg) {
    pkg->next = xcall_registry;
    xcall_registry = pkg;
}

void xcall_clear() { xcall_registry = nullptr; }

bool xcall_any() { return xcall_registry != nullptr; }

AutomationServices automation_services = {xcall_clear, no_work, no_work};

AutomationServices automation_install(const AutomationServices& services) {
    AutomationServices before = automation_services;
    automation_services = services;
    return before;
}

}  // namespace zvk
