// The tab-strip control's in-process server library (libzvkctrls.so): the
// class objects of the control and its collection, and their registration.
#include "controls/tabstrip/tabstrip_control.h"
#include "platform/com/activation.h"
#include "platform/com/class_registry.h"
#include "platform/com/error_info.h"

using namespace zvk::com;
namespace t = zvk::ctl::tabstrip;

extern "C" {

__attribute__((visibility("default"))) HRESULT DllGetClassObject(const Guid* clsid, const Guid* iid, void** out) {
    if (!clsid || !iid || !out) return E_POINTER;
    *out = nullptr;
    Ref<ClassFactory> f = t::make_factory(*clsid);
    if (!f) return CLASS_E_CLASSNOTAVAILABLE;
    return f->query_interface(*iid, out);
}

__attribute__((visibility("default"))) HRESULT DllCanUnloadNow() {
    // S_OK allows the host to unload the library, so it needs both counts at 0: g_objects includes
    // each living Tab and Tabs, whose code would otherwise vanish under them.
    return t::g_objects == 0 && t::g_locks == 0 ? S_OK : S_FALSE;
}

__attribute__((visibility("default"))) HRESULT DllRegisterServer() {
    // The path is looked up from the address of a function in this library. Success codes other
    // than S_OK are folded into S_OK.
    HRESULT h = t::register_tabstrip(module_path_of(reinterpret_cast<const void*>(&DllRegisterServer)));
    return failed(h) ? h : S_OK;
}

__attribute__((visibility("default"))) HRESULT DllUnregisterServer() { return t::unregister_tabstrip(); }

__attribute__((visibility("default"))) void zvk_com_attach(const ModuleLink* link) { module_attach(link); }

}  // extern "C"
