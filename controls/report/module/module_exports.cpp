// The report control's in-process server library (libzvkreport.so): the
// class objects of Lumvale.LumvaleReport and its property pages, their
// registration and the help strings of the control's members.
#include "controls/report/engine_link.h"
#include "controls/report/report_control.h"
#include "controls/report/report_pages.h"
#include "platform/com/activation.h"
#include "platform/com/error_info.h"

using namespace zvk::com;
namespace r = zvk::ctl::report;

extern "C" {

__attribute__((visibility("default"))) HRESULT DllGetClassObject(const Guid* clsid, const Guid* iid, void** out) {
    if (!clsid || !iid || !out) return E_POINTER;
    *out = nullptr;
    Ref<ClassFactory> f = r::make_factory(*clsid);
    if (!f) f = r::make_page_factory(*clsid);
    if (!f) return CLASS_E_CLASSNOTAVAILABLE;
    return f->query_interface(*iid, out);
}

__attribute__((visibility("default"))) HRESULT DllCanUnloadNow() {
    return r::g_objects == 0 && r::g_locks == 0 ? S_OK : S_FALSE;
}

__attribute__((visibility("default"))) HRESULT DllRegisterServer() {
    HRESULT h = r::register_report(module_path_of(reinterpret_cast<const void*>(&DllRegisterServer)));
    return failed(h) ? h : S_OK;
}

__attribute__((visibility("default"))) HRESULT DllUnregisterServer() { return r::unregister_report(); }

// The help string of a member (its help context's low 16 bits name the
// string), for a browser or a type library viewer; always S_OK.
__attribute__((visibility("default"))) HRESULT DLLGetDocumentation(void*, void*, uint32_t lcid, uint32_t context,
                                                                   Bstr* out) {
    return r::report_documentation(lcid, context, out);
}

// The bound-data link through which a data-bound report's rows reach the
// print engine: the one of the engine's library this library loads (null
// when that library cannot be loaded).
__attribute__((visibility("default"))) zvk::prneng::CtrlEnvLink* GetCtrlEnvLink() {
    const r::EngineEntries* e = r::engine(nullptr);
    return e && e->GetCtrlEnvLink ? e->GetCtrlEnvLink() : nullptr;
}

__attribute__((visibility("default"))) void zvk_com_attach(const ModuleLink* link) { module_attach(link); }

}  // extern "C"
