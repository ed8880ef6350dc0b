// zvkreg: the class registration tool.  It writes the classes of in-process
// server libraries into the class registry of the settings store (the
// folder $ZVK_SETTINGS names, else ~/.zvk/settings) and says, for each
// class a library serves, its ProgID, class identifier and server.
//
//   zvkreg                  registers the libraries the system ships: the
//                           M.Command library libzvkole.so, the grid
//                           control's libzvkgrid.so, the report
//                           control's libzvkreport.so and the tab
//                           strip's libzvkctrls.so (beside this
//                           program, or in the library folder of an
//                           install) and, in a build tree, the object
//                           tests' class library tests/libcom_widget.so
//                           and the test control controls/libzvktestctl.so
//   zvkreg LIBRARY...       registers those libraries
//   zvkreg -u [LIBRARY...]  unregisters them (the shipped ones without a name)
//   zvkreg -l               lists every class the registry holds
//
// zvkgui registers the shipped libraries by itself when M first asks for
// a class the registry lacks; the tool is for other libraries, and for
// looking at or clearing the registry.
//
// Each library is named in the registry by its absolute path, whatever
// form it was given in, so that any program in any folder finds it.  The
// exit code is 0 when every library was done, 1 when one failed (the
// others are still done), 2 for a wrong command line.
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/com/activation.h"
#include "platform/com/bstr.h"
#include "platform/com/class_registry.h"
#include "platform/com/shipped_classes.h"
#include "platform/host_dl.h"
#include "platform/settings.h"
#include "platform/settings_health.h"

using namespace zvk;
using namespace zvk::com;

namespace {

int usage() {
    std::fputs(
        "usage: zvkreg                  register the classes the system ships\n"
        "       zvkreg LIBRARY...       register the classes of these server libraries\n"
        "       zvkreg -u [LIBRARY...]  unregister them (without a name: the shipped ones)\n"
        "       zvkreg -l               list the registered classes\n",
        stderr);
    return 2;
}

// The folder of this program's file (links followed), with its "/".
std::string own_folder() {
    const std::string dir = host_program_dir();
    return dir.empty() ? std::string("./") : dir + "/";
}

struct Library {
    std::string path;
    bool optional = false;  // left out quietly when it is not there
};

// The shipped libraries (beside this program in a build tree, else in the
// library folder of an install: shipped_classes.h) and, in a build tree
// only, the object tests' class library and the test control.
std::vector<Library> shipped() {
    const std::string dir = own_folder();
    std::vector<Library> libs;
    for (const std::string& path : shipped_server_libraries()) libs.push_back({path, false});
    libs.push_back({dir + "tests/libcom_widget.so", true});
    libs.push_back({dir + "controls/libzvktestctl.so", true});
    return libs;
}

struct ClassLine {
    std::string clsid, progid, server;
};

// Every class of the registry with its ProgID and servers.
std::vector<ClassLine> registered_classes() {
    std::vector<ClassLine> lines;
    std::vector<std::string> keys;
    settings_list_keys(std::string(kClassesKey) + "\\CLSID", keys);
    for (const std::string& key : keys) {
        const auto id = guid_parse(key);
        if (!id) continue;
        ClassLine line;
        line.clsid = guid_format(*id);
        if (failed(progid_from_clsid(*id, &line.progid))) line.progid.clear();
        ClassServers servers;
        if (succeeded(class_servers(*id, &servers)))
            line.server = !servers.inproc.empty() ? servers.inproc : servers.local;
        lines.push_back(line);
    }
    return lines;
}

void print_class(const ClassLine& c) {
    std::printf("  %-26s %s  %s\n", c.progid.empty() ? "-" : c.progid.c_str(), c.clsid.c_str(),
                c.server.empty() ? "(served by a running program only)" : c.server.c_str());
}

// The classes whose in-process server is the library.
std::vector<ClassLine> classes_of(const std::string& library) {
    std::vector<ClassLine> mine;
    for (const ClassLine& c : registered_classes())
        if (c.server == library) mine.push_back(c);
    return mine;
}

void report_failure(const std::string& path, const char* what, HRESULT h) {
    std::fflush(stdout);
    std::fprintf(stderr, "zvkreg: %s: %s failed: %s (%s)\n", path.c_str(), what, hresult_text(h).c_str(),
                 hresult_name(h));
}

// Registers or unregisters one library; false when it failed.
bool do_library(const Library& lib, bool unregister) {
    char* real = ::realpath(lib.path.c_str(), nullptr);
    if (!real) {
        if (lib.optional) return true;
        std::fflush(stdout);
        std::fprintf(stderr, "zvkreg: %s: no such library\n", lib.path.c_str());
        return false;
    }
    const std::string path = real;
    std::free(real);
    // Loaded once first, for the loader's own words when it cannot be.
    std::string why;
    bool missing = false;
    void* handle = host_dl_open(path.c_str(), &why, &missing);
    if (!handle) {
        std::fflush(stdout);
        std::fprintf(stderr, "zvkreg: %s: cannot be loaded: %s\n", path.c_str(), why.c_str());
        return false;
    }
    const char* entry = unregister ? "DllUnregisterServer" : "DllRegisterServer";
    const bool server = host_dl_symbol(handle, entry) != nullptr;
    host_dl_close(handle);
    if (!server) {
        std::fflush(stdout);
        std::fprintf(stderr, "zvkreg: %s: not a server library (no %s)\n", path.c_str(), entry);
        return false;
    }
    if (unregister) {
        const std::vector<ClassLine> before = classes_of(path);
        if (HRESULT h = register_server_library(path.c_str(), true); failed(h)) {
            report_failure(path, "unregistering", h);
            return false;
        }
        std::printf("unregistered %s\n", path.c_str());
        for (const ClassLine& c : before) print_class(c);
        return true;
    }
    if (HRESULT h = register_server_library(path.c_str(), false); failed(h)) {
        report_failure(path, "registering", h);
        return false;
    }
    std::printf("registered %s\n", path.c_str());
    const std::vector<ClassLine> classes = classes_of(path);
    if (classes.empty()) std::printf("  (the library registered no class under its own path)\n");
    for (const ClassLine& c : classes) print_class(c);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    bool unregister = false, list = false;
    std::vector<Library> libraries;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "-u") == 0) {
            unregister = true;
        } else if (std::strcmp(argv[i], "-l") == 0) {
            list = true;
        } else if (argv[i][0] == '-') {
            return usage();
        } else {
            libraries.push_back({argv[i], false});
        }
    }
    if (list && (unregister || !libraries.empty())) return usage();

    std::string problem;
    if (!settings_usable(&problem)) {
        std::fprintf(stderr, "zvkreg: the settings cannot be used: %s\n", problem.c_str());
        return 1;
    }
    std::printf("class registry in %s\n", settings_root().c_str());
    if (list) {
        for (const ClassLine& c : registered_classes()) print_class(c);
        return 0;
    }
    if (libraries.empty()) libraries = shipped();
    bool ok = true;
    for (const Library& lib : libraries) ok = do_library(lib, unregister) && ok;
    return ok ? 0 : 1;
}
