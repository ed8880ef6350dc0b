// The shipped server libraries and their registration at first use.
#include "platform/com/shipped_classes.h"

#include <atomic>
#include <climits>
#include <cstdlib>
#include <set>
#include <unistd.h>

#include "platform/com/activation.h"
#include "platform/com/class_registry.h"
#include "platform/host_dl.h"
#include "platform/settings.h"

#ifndef ZVK_INSTALLED_LIBDIR
#define ZVK_INSTALLED_LIBDIR "../../lib"
#endif

namespace zvk::com {

namespace {

constexpr const char* kShipped[] = {"libzvkole.so", "libzvkgrid.so", "libzvkreport.so", "libzvkctrls.so"};

// Off until register_shipped_classes_at_first_use sets it; nothing here turns it off again.
std::atomic<bool> g_at_first_use{false};

bool exists(const std::string& path) { return ::access(path.c_str(), F_OK) == 0; }

// Resolves links and ".." so that two spellings of one file compare equal. Empty when the file
// cannot be resolved, which the callers treat as missing.
std::string real_path(const std::string& path) {
    char* real = ::realpath(path.c_str(), nullptr);
    if (!real) return {};
    std::string out = real;
    std::free(real);
    return out;
}

// The real paths of every in-process server the registry names.
std::set<std::string> registered_servers() {
    std::set<std::string> servers;
    std::vector<std::string> keys;
    settings_list_keys(std::string(kClassesKey) + "\\CLSID", keys);
    for (const std::string& key : keys) {
        const auto id = guid_parse(key);
        ClassServers s;
        if (!id || failed(class_servers(*id, &s)) || s.inproc.empty()) continue;
        // A server whose file is gone resolves to an empty path and is left out, so its library
        // counts as missing and can be registered again.
        const std::string real = real_path(s.inproc);
        if (!real.empty()) servers.insert(real);
    }
    return servers;
}

}  // namespace

std::vector<std::string> shipped_server_libraries() {
    std::string dir = host_program_dir();
    dir = dir.empty() ? std::string("./") : dir + "/";
    const std::string libdir = ZVK_INSTALLED_LIBDIR;
    std::vector<std::string> paths;
    for (const char* name : kShipped) {
        const std::string here = dir + name;
        // An absolute library folder is used as it stands, a relative one starts at the program's
        // folder: /opt/x/libexec/zvk with ../../lib leads to /opt/x/lib.
        const std::string installed = (libdir[0] == '/' ? libdir : dir + libdir) + "/" + name;
        paths.push_back(!exists(here) && exists(installed) ? installed : here);
    }
    return paths;
}

bool register_missing_shipped_classes() {
    const std::set<std::string> servers = registered_servers();
    bool any = false;
    for (const std::string& path : shipped_server_libraries()) {
        const std::string real = real_path(path);
        if (real.empty() || servers.count(real)) continue;
        // One library's failure does not stop the others; the result tells whether at least one
        // succeeded.
        if (succeeded(register_server_library(real.c_str(), false))) any = true;
    }
    return any;
}

void register_shipped_classes_at_first_use() { g_at_first_use = true; }

bool shipped_classes_on_miss() {
    if (!g_at_first_use) return false;
    // A library's registration makes no lookups of its own; should one ever
    // do, it must not come back here.
    static thread_local bool busy = false;
    // The guard is per thread: a nested call gets false and its lookup stays a miss, while other
    // threads are not held back.
    if (busy) return false;
    busy = true;
    const bool any = register_missing_shipped_classes();
    busy = false;
    return any;
}

}  // namespace zvk::com
