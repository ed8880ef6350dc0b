// The exports of the in-process server library libzvkole.so: the class
// objects of M.Command and its two property pages, unloading, registration, and the link to the
// loading program's error information.
#include "client/command/command_ids.h"
#include "client/command/command_object.h"
#include "client/command/property_page_object.h"
#include "client/command/registration.h"
#include "platform/com/activation.h"
#include "platform/com/error_info.h"

using namespace zvk::com;
using namespace zvk::command;

extern "C" {

__attribute__((visibility("default"))) HRESULT DllGetClassObject(const Guid* clsid, const Guid* iid,
                                                                 void** out) {
    if (!clsid || !iid || !out) return E_POINTER;
    *out = nullptr;
    if (*clsid == kCommandClsid) return make_command_factory()->query_interface(*iid, out);
    if (Ref<ClassFactory> pages = make_page_factory(*clsid)) return pages->query_interface(*iid, out);
    return CLASS_E_CLASSNOTAVAILABLE;
}

__attribute__((visibility("default"))) HRESULT DllCanUnloadNow() {
    return g_live_objects == 0 && g_server_locks == 0 ? S_OK : S_FALSE;
}

__attribute__((visibility("default"))) HRESULT DllRegisterServer() {
    return command_register(module_path_of(reinterpret_cast<const void*>(&DllRegisterServer)));
}

__attribute__((visibility("default"))) HRESULT DllUnregisterServer() {
    command_unregister();
    return S_OK;
}

__attribute__((visibility("default"))) void zvk_com_attach(const ModuleLink* link) { module_attach(link); }

}  // extern "C"
