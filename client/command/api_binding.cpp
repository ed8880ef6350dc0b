// Loading and binding the client API library.
#include "client/command/api_binding.h"

#include <filesystem>

#include "client/command/command_ids.h"
#include "platform/com/activation.h"
#include "platform/host_dl.h"

namespace zvk::command {

namespace {

// Read only while g_binding is still unbound, so a name set after a successful bind changes
// nothing. The same holds for g_unicode_name and g_unicode.
std::string g_library_name = "libzvkapi.so";
ApiBinding g_binding;
std::string g_unicode_name = "libzvkapiu.so";
WideBinding g_unicode;

// Ordinals the Unicode library must have, whether or not they are called.
constexpr int kRequiredOrdinals[] = {1000, 1001, 1002, 1003, 1004, 1005, 1006, 1008, 1009, 1010, 1011,
                                     1012, 1013, 1038, 1039, 1040, 1041, 1042, 1043, 1044, 1045};

void* by_ordinal(void* lib, int ordinal) {
    std::string name = "ZVKU_";
    name += std::to_string(ordinal);
    return host_dl_symbol(lib, name.c_str());
}

// A missing export is stored as null and not reported, so required ordinals have to be checked
// beforehand and optional ones tested before each call.
template <class F>
void resolve_ordinal(void* lib, int ordinal, F* out) {
    *out = reinterpret_cast<F>(by_ordinal(lib, ordinal));
}

// The pointer is written even when the lookup fails, so an optional entry can be resolved with the
// result ignored and then tested for null.
template <class F>
bool resolve(void* lib, const char* name, F* out) {
    *out = reinterpret_cast<F>(host_dl_symbol(lib, name));
    return *out != nullptr;
}

void* load(const std::string& name) {
    if (name.find('/') == std::string::npos) {
        // Beside this module first: the libraries of one installation
        // belong together.
        std::filesystem::path self(com::module_path_of(reinterpret_cast<const void*>(&api_binding)));
        // For a module in /opt/a/lib, the name "libzvkapi.so" becomes /opt/a/lib/libzvkapi.so. A
        // name containing "/" skips this step and is loaded as given.
        std::filesystem::path beside = self.parent_path() / name;
        std::error_code ec;
        if (!self.empty() && std::filesystem::exists(beside, ec)) {
            std::string why;
            bool missing = false;
            // A file that exists here but does not open is no final failure: control falls through
            // to the load by plain name below.
            if (void* lib = host_dl_open(beside.c_str(), &why, &missing)) return lib;
        }
    }
    return host_dl_load(name.c_str(), nullptr);
}

}  // namespace

HRESULT api_bind_library(const std::string& path, ApiBinding* out) {
    *out = ApiBinding{};
    void* lib = load(path);
    if (!lib) return kErrNoLibrary;
    // Filled as a local and copied to *out only after initialisation succeeds, so every early
    // return leaves the caller's binding in its cleared state.
    ApiBinding b;
    b.library = lib;
    bool required = resolve(lib, "ZVK_INITIALIZE", &b.initialize) && resolve(lib, "ZVK_XECUTE", &b.xecute) &&
                    resolve(lib, "ZVK_DO", &b.do_call) && resolve(lib, "ZVK_RUNDOWN", &b.rundown) &&
                    resolve(lib, "ZVK_LOGIN", &b.login) && resolve(lib, "ZVK_LOGOUT", &b.logout) &&
                    resolve(lib, "ZVK_TIMEOUT", &b.timeout);
    if (!required) {
        host_dl_close(lib);
        return kErrNoLibrary;
    }
    // The chain stops at the first missing name, so some of the four pointers may be set although
    // the group as a whole is not there.
    bool second = resolve(lib, "ZVK_XECUTE2", &b.xecute2) && resolve(lib, "ZVK_DO2", &b.do2) &&
                  resolve(lib, "ZVK_LOGIN2", &b.login2) && resolve(lib, "ZVK_KEEPALIVE", &b.keepalive);
    if (second) {
        // A library with the second group must offer block transfer whole:
        // one that has it in part is refused.
        bool third = resolve(lib, "PTDO2START", &b.start) && resolve(lib, "PTDO2FIELD", &b.field) &&
                     resolve(lib, "PTDO2ENDARRAY", &b.end_array) &&
                     resolve(lib, "PTDO2FIELDLENGTH", &b.field_length) &&
                     resolve(lib, "PTDO2FIELDDATA", &b.field_data) &&
                     resolve(lib, "PTDO2FINISH", &b.finish) && resolve(lib, "ZVK_ERROR", &b.error_number);
        // Resolved outside the chain above: a missing PTDO2SEND still refuses the library, while a
        // missing PTDO2BLOCK only leaves block null.
        resolve(lib, "PTDO2SEND", &b.send);
        resolve(lib, "PTDO2BLOCK", &b.block);
        if (!third || !b.send) {
            host_dl_close(lib);
            return kErrNoLibrary;
        }
        b.block_transfer = true;
        b.has_login3 = resolve(lib, "ZVK_LOGIN3", &b.login3);
        resolve(lib, "PTDO2START2", &b.start2);
    } else {
        // Without the second group nothing further is used.
        b.xecute2 = nullptr;
        b.do2 = nullptr;
        b.login2 = nullptr;
        b.keepalive = nullptr;
    }
    // Called last, once every required entry is known to be there; a nonzero result discards the
    // library like a missing export.
    if (b.initialize() != 0) {
        host_dl_close(lib);
        return kErrNoLibrary;
    }
    b.bound = true;
    *out = b;
    return com::S_OK;
}

ApiBinding* api_binding() {
    // A failed bind leaves bound false, so the next call tries again from the start. After a
    // success the same address is returned each time.
    if (!g_binding.bound && com::failed(api_bind_library(g_library_name, &g_binding))) return nullptr;
    return &g_binding;
}

void api_set_library_name(std::string name) { g_library_name = std::move(name); }

HRESULT unicode_bind_library(const std::string& path, WideBinding* out) {
    *out = WideBinding{};
    void* lib = load(path);
    if (!lib) return kErrNoUnicodeLibrary;
    // All required ordinals are checked before any pointer is kept. Some of them, such as 1001 and
    // 1045, are demanded but never stored.
    for (int ordinal : kRequiredOrdinals) {
        if (!by_ordinal(lib, ordinal)) {
            host_dl_close(lib);
            return kErrNoUnicodeLibrary;
        }
    }
    WideBinding b;
    b.library = lib;
    resolve_ordinal(lib, 1000, &b.initialize);
    resolve_ordinal(lib, 1003, &b.login3);
    resolve_ordinal(lib, 1004, &b.logout);
    resolve_ordinal(lib, 1005, &b.keepalive);
    resolve_ordinal(lib, 1009, &b.xecute2);
    resolve_ordinal(lib, 1012, &b.timeout);
    resolve_ordinal(lib, 1013, &b.error_number);
    resolve_ordinal(lib, 1038, &b.start);
    resolve_ordinal(lib, 1039, &b.field);
    resolve_ordinal(lib, 1040, &b.finish);
    resolve_ordinal(lib, 1041, &b.send);
    resolve_ordinal(lib, 1042, &b.end_array);
    resolve_ordinal(lib, 1043, &b.field_length);
    resolve_ordinal(lib, 1044, &b.field_data);
    // 1046 and 1047 are not in the required list, so block and start2 may stay null in a bound
    // library.
    resolve_ordinal(lib, 1046, &b.block);
    resolve_ordinal(lib, 1047, &b.start2);
    if (b.initialize() != 0) {
        host_dl_close(lib);
        return kErrNoUnicodeLibrary;
    }
    b.bound = true;
    *out = b;
    return com::S_OK;
}

WideBinding* unicode_binding() {
    if (!g_unicode.bound && com::failed(unicode_bind_library(g_unicode_name, &g_unicode))) return nullptr;
    return &g_unicode;
}

void unicode_set_library_name(std::string name) { g_unicode_name = std::move(name); }

}  // namespace zvk::command
