// The exports of the in-process server library libzvkole.so: the class
// objects of M.Command and its two property pages, unloading,
// registration, the link to the loading program's error information and
// the module's pictures by resource number; and what the module holds
// while it is loaded.
#include "client/command/command_ids.h"
#include "client/command/command_object.h"
#include "client/command/module_bitmaps.h"
#include "client/command/property_page_object.h"
#include "client/command/registration.h"
#include "platform/com/activation.h"
#include "platform/com/error_info.h"
#include "platform/host_ipc.h"

using namespace zvk::com;
using namespace zvk::command;

namespace {

// From load to unload the module holds the named mutex (not owned) and
// the semaphore (no counts of at most one) open.  Loading succeeds even
// when they cannot be made: LOCALOLE opens the mutex again for itself.
struct ModuleHandles {
    zvk::ipc_mutex mutex;
    zvk::ipc_semaphore semaphore;
    ModuleHandles() {
        bool existed = false;
        zvk::ipc_mutex_create(&mutex, kStartMutex, false, &existed);
        zvk::ipc_semaphore_create(&semaphore, kModuleSemaphore, 0, 1, &existed);
    }
    ~ModuleHandles() {
        zvk::ipc_semaphore_close(&semaphore);
        zvk::ipc_mutex_close(&mutex);
    }
};

const ModuleHandles g_module_handles;

}  // namespace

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

// The XPM rows of picture `id` (202 the toolbox picture, 204 the face), or
// null for a number the module has no picture for.
__attribute__((visibility("default"))) const char* const* zvk_module_bitmap(uint32_t id) {
    return module_bitmap_xpm(id);
}

// The module's icon at `index` (its place among the icons) as XPM rows;
// null past the last.
__attribute__((visibility("default"))) const char* const* zvk_module_icon(uint32_t index) {
    return module_icon_xpm(index);
}

__attribute__((visibility("default"))) void zvk_com_attach(const ModuleLink* link) { module_attach(link); }

}  // extern "C"
