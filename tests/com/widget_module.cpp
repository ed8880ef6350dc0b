// The test class as an in-process server library.
#include <string>

#include "platform/com/activation.h"
#include "platform/com/class_registry.h"
#include "widget.h"

using namespace zvk::com;

extern "C" {

// Makes a new factory on each call and keeps none. The caller's reference from query_interface is
// what holds it alive.
HRESULT DllGetClassObject(const Guid* clsid, const Guid* iid, void** out) {
    if (!clsid || !iid || !out) return E_POINTER;
    *out = nullptr;
    if (*clsid == widget::kSparseClsid) return widget::make_sparse_factory()->query_interface(*iid, out);
    if (!(*clsid == widget::kClsid)) return CLASS_E_CLASSNOTAVAILABLE;
    return widget::make_factory()->query_interface(*iid, out);
}

// Factories count as objects, so a client holding just a factory also keeps the library loaded.
HRESULT DllCanUnloadNow() { return widget::g_objects == 0 && widget::g_locks == 0 ? S_OK : S_FALSE; }

HRESULT DllRegisterServer() {
    ClassRegistration r;
    r.clsid = widget::kClsid;
    r.progid = widget::kProgId;
    r.version_independent_progid = widget::kVersionIndependent;
    r.description = "Object layer test widget";
    // The function's own address identifies the module it was loaded from, so the registered path
    // follows wherever the library lies.
    r.inproc_server = module_path_of(reinterpret_cast<const void*>(&DllRegisterServer));
    r.extensions = {".zwt"};
    HRESULT h = class_register(r);
    // If the first class fails to register, the sparse one is not attempted.
    if (failed(h)) return h;
    ClassRegistration sparse;
    sparse.clsid = widget::kSparseClsid;
    sparse.progid = widget::kSparseProgId;
    sparse.description = "Object layer test widget that takes sparse arrays";
    // Both classes live in the same library, so the path is reused.
    sparse.inproc_server = r.inproc_server;
    return class_register(sparse);
}

HRESULT DllUnregisterServer() {
    class_unregister(widget::kSparseClsid);
    return class_unregister(widget::kClsid);
}

void zvk_com_attach(const ModuleLink* link) { module_attach(link); }

}  // extern "C"
