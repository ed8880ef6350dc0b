// Shared libraries on POSIX: dlopen and dlsym.
#include "platform/host_dl.h"

#include <dlfcn.h>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace zvk {

// Wraps the dynamic loader and finds the running program's folder and name through /proc/self/exe.
// Loading by name hands a name with a slash to the path-based open and leaves a bare one to the
// loader's search. The two detect a missing file differently: by stat before loading, or from the
// loader's message afterwards.
void* host_dl_open(const char* path, std::string* why, bool* missing) {
    struct stat st;
    bool absent = ::stat(path, &st) != 0;
    if (missing) *missing = absent;
    void* lib = absent ? nullptr : ::dlopen(path, RTLD_NOW | RTLD_LOCAL);
    if (!lib && why) {
        const char* e = absent ? nullptr : ::dlerror();
        *why = e ? e : "";
    }
    return lib;
}

void* host_dl_load(const char* name, bool* missing) {
    if (std::strchr(name, '/')) return host_dl_open(name, nullptr, missing);
    void* lib = *name ? ::dlopen(name, RTLD_NOW | RTLD_LOCAL) : nullptr;
    if (missing) {
        // dlopen reports its failure only as text, so a missing file has to be recognised by the
        // wording.
        const char* e = lib ? nullptr : ::dlerror();
        *missing = !lib && (!e || std::strstr(e, "No such file") != nullptr);
    }
    return lib;
}

void* host_dl_symbol(void* lib, const char* name) { return lib ? ::dlsym(lib, name) : nullptr; }

void host_dl_close(void* lib) {
    if (lib) ::dlclose(lib);
}

std::string host_program_dir() {
    char buf[4096];
    // readlink writes no terminating zero, so the string is built from the returned length.
    ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0) return "";
    std::string p(buf, size_t(n));
    size_t slash = p.rfind('/');
    return slash == std::string::npos ? std::string() : p.substr(0, slash);
}

std::string host_program_name() {
    char buf[4096];
    ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0) return "";
    std::string p(buf, size_t(n));
    // Without a slash rfind gives npos, and npos + 1 wraps to 0, so the whole string is returned.
    return p.substr(p.rfind('/') + 1);
}

std::string host_dl_module_dir(const void* address) {
    Dl_info info{};
    if (!::dladdr(address, &info) || !info.dli_fname) return "";
    std::string p = info.dli_fname;
    size_t slash = p.rfind('/');
    return slash == std::string::npos ? std::string() : p.substr(0, slash);
}

}  // namespace zvk
