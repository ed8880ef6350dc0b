// Class objects of this process, server libraries, object creation.
#include "platform/com/activation.h"

#include <dlfcn.h>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "platform/com/class_registry.h"
#include "platform/com/error_info.h"
#include "platform/com/remote.h"
#include "platform/com/shipped_classes.h"
#include "platform/host_dl.h"

namespace zvk::com {
namespace {

// Finds class objects and creates objects from three sources, tried in this order: factories this
// process registered, an in-process server library, and a server in another process.
// get_class_object covers the first two; create_instance builds on it and turns to the third only
// when the answer is REGDB_E_CLASSNOTREG. The registrations and the loaded libraries sit in two
// maps under one mutex, but factories are queried and released outside it. Each registration owns
// one reference to its factory until its cookie is revoked.
struct Registered {
    Guid clsid;
    Unknown* factory;  // one reference held
    uint32_t context;
    uint32_t flags;
    uint32_t listen_cookie;  // remote.h's cookie for the socket, 0 none
};

// A stored entry has a non-null get, because load_library turns away a library without that
// export; can_unload may be null.
struct Library {
    void* handle;
    DllGetClassObjectFn get;
    DllCanUnloadNowFn can_unload;
};

std::mutex g_mu;
std::map<uint32_t, Registered> g_registered;
uint32_t g_next_cookie = 1;
// Keyed by path, one entry per library. Map entries keep their address while others come and go,
// so load_library can hand out a pointer to one.
std::map<std::string, Library> g_libraries;

HRESULT load_library(const std::string& path, Library** out) {
    // The lock is held across the open as well, so two threads asking for the same path cannot
    // both load it and add it.
    std::lock_guard<std::mutex> lk(g_mu);
    auto it = g_libraries.find(path);
    if (it != g_libraries.end()) {
        *out = &it->second;
        return S_OK;
    }
    std::string why;
    bool missing = false;
    void* h = host_dl_open(path.c_str(), &why, &missing);
    if (!h) return missing ? CO_E_DLLNOTFOUND : CO_E_ERRORINDLL;
    // The attach export is optional and gets the host's module link before anything asks the
    // library for a class object.
    auto attach = reinterpret_cast<void (*)(const ModuleLink*)>(host_dl_symbol(h, "zvk_com_attach"));
    if (attach) attach(module_link_of_host());
    Library lib{h, reinterpret_cast<DllGetClassObjectFn>(host_dl_symbol(h, "DllGetClassObject")),
                reinterpret_cast<DllCanUnloadNowFn>(host_dl_symbol(h, "DllCanUnloadNow"))};
    if (!lib.get) {
        host_dl_close(h);
        return CO_E_ERRORINDLL;
    }
    *out = &g_libraries.emplace(path, lib).first->second;
    return S_OK;
}

// A class object registered in this process for the context, with a
// reference added; null when none.
Unknown* registered_factory(const Guid& clsid, uint32_t context) {
    // The reference is added while the lock is held; otherwise a revoke on another thread could
    // release the last one before the caller has its own. The map is walked in cookie order, so
    // the lowest matching cookie wins. One shared context bit is enough: a request for 5 finds a
    // registration made for 4.
    std::lock_guard<std::mutex> lk(g_mu);
    for (auto& [cookie, r] : g_registered)
        if (r.clsid == clsid && (r.context & context)) {
            r.factory->add_ref();
            return r.factory;
        }
    return nullptr;
}

// The loaded in-process server library of a class; *missing tells whether
// the registry lacks the class or its library is gone (not a class served
// only by another process).
HRESULT inproc_library(const Guid& clsid, Library** lib, bool* missing) {
    ClassServers servers;
    HRESULT h = class_servers(clsid, &servers);
    *missing = failed(h);
    if (failed(h)) return h;
    // The class is known but has no library, so *missing stays false: the shipped classes are not
    // tried, and create_instance can go on to the local server.
    if (servers.inproc.empty()) return REGDB_E_CLASSNOTREG;
    h = load_library(servers.inproc, lib);
    *missing = h == CO_E_DLLNOTFOUND;
    return h;
}

}  // namespace

HRESULT get_class_object(const Guid& clsid, uint32_t context, const Guid& iid, void** out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (Unknown* f = registered_factory(clsid, context)) {
        HRESULT h = f->query_interface(iid, out);
        // Drops the reference registered_factory added; what the caller keeps is the one
        // query_interface gave.
        f->release();
        return h;
    }
    // A request for a local server alone (4 & 1 is 0) ends here with the very code that sends
    // create_instance on to the other process.
    if (!(context & CLSCTX_INPROC_SERVER)) return REGDB_E_CLASSNOTREG;
    Library* lib = nullptr;
    bool missing = false;
    HRESULT h = inproc_library(clsid, &lib, &missing);
    // A class the registry lacks, or whose library is gone, may be a
    // shipped class not registered yet (or registered from a folder since
    // moved).
    if (missing && shipped_classes_on_miss()) h = inproc_library(clsid, &lib, &missing);
    if (failed(h)) return h;
    return lib->get(&clsid, &iid, out);
}

HRESULT create_instance(const Guid& clsid, Unknown* outer, uint32_t context, const Guid& iid, void** out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    Ref<ClassFactory> factory;
    HRESULT h = get_class_object(clsid, context & CLSCTX_INPROC_SERVER ? context : context, IID_IClassFactory,
                                 factory.put_void());
    if (succeeded(h)) return factory->create_instance(outer, iid, out);
    // Other failures are final: a library that is gone or does not load reports its own error,
    // even when the class also has a local server.
    if (h != REGDB_E_CLASSNOTREG || !(context & CLSCTX_LOCAL_SERVER)) return h;
    ClassServers servers;
    HRESULT hs = class_servers(clsid, &servers);
    if (failed(hs) || servers.local.empty()) return h;
    if (outer) return CLASS_E_NOAGGREGATION;
    return remote_create_instance(clsid, servers.local, iid, out);
}

HRESULT register_class_object(const Guid& clsid, Unknown* factory, uint32_t context, uint32_t flags,
                              uint32_t* cookie) {
    if (!factory || !cookie) return E_INVALIDARG;
    Registered r{clsid, factory, context, flags, 0};
    // Listening is set up before the reference is added and the entry stored, so a failure here
    // leaves nothing to undo. Other processes create through the factory, hence the demand for
    // ClassFactory.
    if (context & CLSCTX_LOCAL_SERVER) {
        Ref<ClassFactory> cf = query<ClassFactory>(factory);
        if (!cf) return E_NOINTERFACE;
        HRESULT h = listen_class(clsid, cf.get(), flags == REGCLS_SINGLEUSE, &r.listen_cookie);
        if (failed(h)) return h;
    }
    factory->add_ref();
    std::lock_guard<std::mutex> lk(g_mu);
    *cookie = g_next_cookie++;
    g_registered.emplace(*cookie, r);
    return S_OK;
}

HRESULT revoke_class_object(uint32_t cookie) {
    // The entry is copied out and erased under the lock, then closed down without it: the last
    // release may run the factory's destructor, and the mutex is not recursive, so a call back
    // into these functions would block.
    Registered r;
    {
        std::lock_guard<std::mutex> lk(g_mu);
        auto it = g_registered.find(cookie);
        if (it == g_registered.end()) return CO_E_OBJNOTREG;
        r = it->second;
        g_registered.erase(it);
    }
    if (r.listen_cookie) stop_listening(r.listen_cookie);
    r.factory->release();
    return S_OK;
}

void free_unused_libraries() {
    std::lock_guard<std::mutex> lk(g_mu);
    for (auto it = g_libraries.begin(); it != g_libraries.end();) {
        // A library without DllCanUnloadNow stays loaded, as it cannot say whether its objects are
        // still alive.
        if (it->second.can_unload && it->second.can_unload() == S_OK) {
            host_dl_close(it->second.handle);
            it = g_libraries.erase(it);
        } else {
            ++it;
        }
    }
}

HRESULT register_server_library(const char* path, bool unregister) {
    std::string why;
    bool missing = false;
    // This handle is separate from g_libraries: it is opened for the one call and closed again
    // once the result is in hand.
    void* h = host_dl_open(path, &why, &missing);
    if (!h) return missing ? CO_E_DLLNOTFOUND : CO_E_ERRORINDLL;
    auto fn = reinterpret_cast<DllRegisterFn>(
        host_dl_symbol(h, unregister ? "DllUnregisterServer" : "DllRegisterServer"));
    HRESULT r = fn ? fn() : CO_E_ERRORINDLL;
    host_dl_close(h);
    return r;
}

std::string module_path_of(const void* address) {
    Dl_info info{};
    if (!dladdr(address, &info) || !info.dli_fname) return "";
    return info.dli_fname;
}

}  // namespace zvk::com
