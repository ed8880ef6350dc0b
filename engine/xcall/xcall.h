// External-call packages the engine can call, and the start-up and
// shut-down work of the automation layer, which the program wires in.
#pragma once
#include <cstdint>

namespace zvk {

// A package of external routines: linked into the registry by the layer
// that provides it.
struct xc_pkg {
    xc_pkg* next;
    const char* name;
    void (*callrtn)(void* call);  // null when the package has none
};

extern xc_pkg* xcall_registry;  // head of the package list

// Links a package at the head of the registry.
void xcall_register(xc_pkg* pkg);
// Empties the registry.
void xcall_clear();
// Whether at least one package is registered.
bool xcall_any();

// What the engine asks of the automation layer.  Every member is set; until
// the program installs its own, xcall_init empties the registry and the
// others do nothing.
struct AutomationServices {
    void (*xcall_init)();   // at system start: register the packages there are
    void (*sysobj_init)();  // at the end of start-up: the system automation objects
    void (*term)();         // when the job halts, before the engine exits
};
extern AutomationServices automation_services;

// Installs the automation layer's services; returns the ones before.
AutomationServices automation_install(const AutomationServices& services);

}  // namespace zvk
