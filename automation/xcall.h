// The automation layer's services to the engine: the external-call registry
// and dispatcher of this build and the automation start-up and shut-down
// work.
#pragma once

#include "engine/xcall/xcall.h"

namespace zvk {

// Builds the external-call registry with the built-in packages and makes
// its dispatcher the engine's.
void xcall_init();
void sysobj_init();
void ole_term();

// The three above as the engine's automation services; the program's main
// installs them with automation_install before the engine starts.
const AutomationServices& automation_services_of_build();

}  // namespace zvk
