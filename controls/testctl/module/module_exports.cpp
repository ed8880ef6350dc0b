// The test control's in-process server library (libzvktestctl.so): the
// class objects of its four classes and their registration.
#include "controls/testctl/test_control.h"
#include "platform/com/activation.h"
#include "platform/com/class_registry.h"
#include "platform/com/error_info.h"

using namespace zvk::com;
namespace t = zvk::ctl::testctl;

extern "C" {

// Hands out class objects by CLSID, reports whether the library is idle, and adds or removes the
// class registrations. Both registration functions walk t::kVariants, so they cover the same
// classes. The idle answer rests on counts that the controls and factories keep themselves.
__attribute__((visibility("default"))) HRESULT DllGetClassObject(const Guid* clsid, const Guid* iid, void** out) {
    if (!clsid || !iid || !out) return E_POINTER;
    *out = nullptr;
    Ref<ClassFactory> f = t::make_factory(*clsid);
    if (!f) return CLASS_E_CLASSNOTAVAILABLE;
    return f->query_interface(*iid, out);
}

__attribute__((visibility("default"))) HRESULT DllCanUnloadNow() {
    return t::g_objects == 0 && t::g_locks == 0 ? S_OK : S_FALSE;
}

__attribute__((visibility("default"))) HRESULT DllRegisterServer() {
    const std::string path = module_path_of(reinterpret_cast<const void*>(&DllRegisterServer));
    for (const t::ClassVariant& v : t::kVariants) {
        ClassRegistration r;
        r.clsid = v.clsid;
        r.progid = v.progid;
        r.description = v.description;
        r.inproc_server = path;
        // The first failure ends the loop, and the classes registered before it stay registered.
        if (HRESULT h = class_register(r); failed(h)) return h;
    }
    return S_OK;
}

__attribute__((visibility("default"))) HRESULT DllUnregisterServer() {
    HRESULT result = S_OK;
    // A failure does not stop the loop, so the remaining classes are still removed; after several
    // failures the last code is returned.
    for (const t::ClassVariant& v : t::kVariants)
        if (HRESULT h = class_unregister(v.clsid); failed(h)) result = h;
    return result;
}

__attribute__((visibility("default"))) void zvk_com_attach(const ModuleLink* link) { module_attach(link); }

}  // extern "C"
