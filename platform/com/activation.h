// Making objects of registered classes: class objects registered by this
// process, in-process server libraries (loaded with the host's loader and
// asked through their exported DllGetClassObject), and local servers
// (another process, reached through remote.h).
#pragma once
#include <cstdint>

#include "platform/com/dispatch.h"

namespace zvk::com {

constexpr uint32_t CLSCTX_INPROC_SERVER = 1;
constexpr uint32_t CLSCTX_LOCAL_SERVER = 4;
constexpr uint32_t CLSCTX_SERVER = CLSCTX_INPROC_SERVER | CLSCTX_LOCAL_SERVER;

constexpr uint32_t REGCLS_SINGLEUSE = 0;  // the first creation through it withdraws it from other processes
constexpr uint32_t REGCLS_MULTIPLEUSE = 1;

// The exports an in-process server library has (extern "C"):
//   HRESULT DllGetClassObject(const Guid* clsid, const Guid* iid, void** out);
//   HRESULT DllCanUnloadNow();        S_OK when no object or lock is alive
//   HRESULT DllRegisterServer();      writes its classes (class_register)
//   HRESULT DllUnregisterServer();
//   void zvk_com_attach(const ModuleLink*);   optional: see error_info.h
using DllGetClassObjectFn = HRESULT (*)(const Guid*, const Guid*, void**);
using DllCanUnloadNowFn = HRESULT (*)();
using DllRegisterFn = HRESULT (*)();

// The class object of a class: this process's registrations first, then
// (with CLSCTX_INPROC_SERVER) the class's library.  REGDB_E_CLASSNOTREG
// when nothing serves it in the context asked for; CO_E_DLLNOTFOUND when
// the library is missing, CO_E_ERRORINDLL when it cannot be loaded or has
// no DllGetClassObject.
HRESULT get_class_object(const Guid& clsid, uint32_t context, const Guid& iid, void** out);
// A new object: in-process as above, else a local server (started from its
// command line when no instance of it listens).  An outer object is refused
// for local servers (CLASS_E_NOAGGREGATION).
HRESULT create_instance(const Guid& clsid, Unknown* outer, uint32_t context, const Guid& iid, void** out);

// Class objects this process serves.  With CLSCTX_LOCAL_SERVER other
// processes reach it too (its socket listens while the thread pumps).
HRESULT register_class_object(const Guid& clsid, Unknown* factory, uint32_t context, uint32_t flags,
                              uint32_t* cookie);
// CO_E_OBJNOTREG for an unknown cookie.
HRESULT revoke_class_object(uint32_t cookie);

// Unloads the libraries whose DllCanUnloadNow answers S_OK.
void free_unused_libraries();

// Loads a server library and calls its DllRegisterServer or
// DllUnregisterServer (CO_E_DLLNOTFOUND, CO_E_ERRORINDLL as above).
HRESULT register_server_library(const char* path, bool unregister);

// The path of the loaded file (program or library) that holds address;
// how a server library names itself in its registration.
std::string module_path_of(const void* address);

}  // namespace zvk::com
