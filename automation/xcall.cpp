// The automation layer's start-up and shut-down work, the external-call
// registry it gives the engine, and the automation client behind M's
// object values.
#include "automation/xcall.h"

#include "automation/sysobj.h"
#include "automation/ole_client.h"
#include "automation/ole_server.h"
#include "automation/xc_registry.h"
#include "engine/job/jobs.h"
#include "platform/com/remote.h"
#include "platform/gui_bridge.h"

namespace zvk {

namespace {

// A call to an object of another process waits for its reply; meanwhile
// the front end's messages are pumped and Ctrl-C ends the wait.  No time
// limit applies: a member may take as long as it needs.
void wait_pump(void*) {
    if (gui_bridge.pump_messages) gui_bridge.pump_messages(0);
}
bool wait_interrupted(void*) { return (intr_pending.load() & INTR_BREAK) != 0; }

}  // namespace

void xcall_init() {
    xcall_registry_init();
    automation_services.xcall_dispatch = xcall_dispatch;
    com::WaitHooks hooks;
    hooks.pump = wait_pump;
    hooks.interrupted = wait_interrupted;
    hooks.timeout_ms = 0;
    com::com_set_wait_hooks(hooks);
}

// At the job's halt the registry lets go of the system's class objects,
// and the command object's registrations are withdrawn.
void ole_term() {
    (void)ole_srv_revoke();
    sysobj_revoke_classes();
}

const AutomationServices& automation_services_of_build() {
    static constexpr AutomationServices services = {
        xcall_init, sysobj_init,   ole_term,   nullptr,    ole_addref, ole_release,
        ole_create, ole_getobject, ole_getids, ole_invoke, jobobj_get,
    };
    return services;
}

}  // namespace zvk
