// The external-call package registry and the automation start-up and
// shut-down hooks the engine calls.
#pragma once
#include <cstdint>

namespace zvk {

struct xc_pkg {
    xc_pkg* next;
    const char* name;
    void (*callrtn)(void* call);   // null when the package has none
};

extern xc_pkg* xcall_registry;   // head of the package list; empty until packages are linked

void xcall_init();
bool xcall_any();     // whether at least one package is registered
void sysobj_init();
void ole_term();

}  // namespace zvk
