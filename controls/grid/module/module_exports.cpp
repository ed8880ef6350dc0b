// The grid control's in-process server library (libzvkgrid.so): the class
// object of M.Grid and its registration.
#include "controls/grid/grid_control.h"
#include "platform/com/activation.h"
#include "platform/com/class_registry.h"
#include "platform/com/error_info.h"

using namespace zvk::com;
namespace g = zvk::ctl::grid;

extern "C" {

// The out pointer is cleared before the class lookup, so an unknown CLSID leaves the caller with
// null. The local reference ends on return; the caller keeps the one query_interface took.
__attribute__((visibility("default"))) HRESULT DllGetClassObject(const Guid* clsid, const Guid* iid, void** out) {
    if (!clsid || !iid || !out) return E_POINTER;
    *out = nullptr;
    Ref<ClassFactory> f = g::make_factory(*clsid);
    if (!f) return CLASS_E_CLASSNOTAVAILABLE;
    return f->query_interface(*iid, out);
}

__attribute__((visibility("default"))) HRESULT DllCanUnloadNow() {
    // One live object or one server lock is enough to answer S_FALSE and keep the library loaded.
    return g::g_objects == 0 && g::g_locks == 0 ? S_OK : S_FALSE;
}

__attribute__((visibility("default"))) HRESULT DllRegisterServer() {
    // This function's own address lies inside the library, so the path found is the library's and
    // not the host program's.
    HRESULT h = g::register_grid(module_path_of(reinterpret_cast<const void*>(&DllRegisterServer)));
    // Every success code becomes S_OK; a failure passes through unchanged.
    return failed(h) ? h : S_OK;
}

__attribute__((visibility("default"))) HRESULT DllUnregisterServer() { return class_unregister(g::kGridClsid); }

__attribute__((visibility("default"))) void zvk_com_attach(const ModuleLink* link) { module_attach(link); }

}  // extern "C"
