// Loading the network transport library at first use: the version check,
// the three bindings, the wrapped connect, and the remembered failure.
#include "base/transport.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "base/errors.h"
#include "platform/host_dl.h"
#include "platform/settings.h"
#include "platform/ui_alert.h"
#include "platform/wake.h"

namespace zvk {

namespace {

void* module = nullptr;   // the bound library; never closed once bound
bool latched = false;     // a load failure or a version mismatch: no more tries
tcp_lib_vect library{};   // the library's slots, slot 6 kept for the wrap
const void* driver_record = nullptr;
std::string path_override;
const char* program_version = kProductVersion;
tcp_circnew_fn dev_circnew = nullptr;
const void* dev_space = nullptr;
const void* dev_vect = nullptr;

int first_open(tcp_chan* c);
int stub_zero(tcp_chan*) { return 0; }
int stub_read(tcp_chan*, int) { return 0; }
int stub_write(tcp_chan*, const char*, int) { return 0; }
tcp_chan* stub_connect(tcp_chan*, const char*, int) { return nullptr; }
int stub_attach(net_circ*, int) { return 0; }
int stub_connect_desc(const tcp_conn_desc*, int*, uint8_t*, int) { return 0; }
int stub_read_n(int, uint8_t*, int) { return 0; }

constexpr tcp_vect kStubs = {first_open, stub_zero,    stub_read,    stub_zero,         stub_zero,
                             stub_write, stub_connect, stub_attach,  stub_connect_desc, stub_read_n};

tcp_chan* connect_wrap(tcp_chan* c, const char* address, int port) {
    return library.connect(c, address, port, dev_circnew, dev_space, dev_vect);
}

int first_open(tcp_chan* c) {
    if (!tcp_load_transport()) err_raise(err::NODEV_4_5, 56);
    return tcp_ops.open(c);
}

void show(const std::string& text) { ui_alert(text.c_str(), "Error"); }

std::string library_path() {
    if (!path_override.empty()) return path_override;
    std::string set;
    if (settings_get_string(kTransportSettingKey, kTransportSettingName, set) && !set.empty())
        return set;
    std::string dir = host_program_dir();
    return dir.empty() ? std::string(kTransportFile) : dir + "/" + kTransportFile;
}

// The product version text a library carries: empty when it has none,
// at most 49 characters as a version field holds.
std::string version_of(void* lib) {
    const char* v = static_cast<const char*>(host_dl_symbol(lib, kTransportVersionExport));
    if (!v) return "";
    return std::string(v, strnlen(v, 49));
}

// The engine's wait while a socket call would block, until the engine
// installs its own: watch the socket and the wake-up, never interrupted.
int default_wait(int fd, int events, int timeout_ms) {
    wake_poll_fd(fd, events, timeout_ms);
    return 0;
}

}  // namespace

tcp_vect tcp_ops = kStubs;
zvk_ptrs tcp_ptrs = {nullptr, nullptr, wake_post, default_wait};

const char* transport_product_version() { return program_version; }

int tcp_load_transport() {
    if (module) return 1;
    if (latched) return 0;
    const std::string path = library_path();
    std::string why;
    bool missing = false;
    void* lib = host_dl_open(path.c_str(), &why, &missing);
    const std::string failed = "Load failed for " + path;
    if (!lib) {
        show(missing || why.empty() ? failed : failed + "\n" + why);
        latched = true;
        return 0;
    }
    // A library must carry a version, and the program's: two empty texts
    // are no match.
    const std::string version = version_of(lib);
    if (version.empty() || version != std::string(program_version)) {
        show(failed + "\nProduct version mismatch");
        latched = true;
        host_dl_close(lib);
        return 0;
    }
    void* vect = nullptr;
    void* drv = nullptr;
    void* ptrs = nullptr;
    const char* absent = nullptr;
    if (!(vect = host_dl_symbol(lib, "tcp_h_vect")))
        absent = "tcp_h_vect";
    else if (!(drv = host_dl_symbol(lib, "dtcpdrv")))
        absent = "dtcpdrv";
    else if (!(ptrs = host_dl_symbol(lib, "ZvkPtrs")))
        absent = "ZvkPtrs";
    if (absent) {
        // Not latched: the next use tries again.
        show("Initialization failed for " + path + "\nNo export " + absent);
        host_dl_close(lib);
        return 0;
    }
    *static_cast<zvk_ptrs**>(ptrs) = &tcp_ptrs;
    std::memcpy(&library, vect, sizeof library);
    tcp_ops = tcp_vect{library.open,   library.close,  library.read,         library.send,
                       library.abort,  library.write,  connect_wrap,         library.attach,
                       library.connect_desc, library.read_n};
    driver_record = drv;
    module = lib;
    return 1;
}

const void* tcp_driver_record() { return driver_record; }

void tcp_set_library_path(const char* path) { path_override = path ? path : ""; }

void tcp_set_program_version(const char* version) {
    program_version = version ? version : kProductVersion;
}

void tcp_set_device(tcp_circnew_fn circnew, const void* space, const void* vect) {
    dev_circnew = circnew;
    dev_space = space;
    dev_vect = vect;
}

void tcp_transport_reset() {
    // A bound library stays mapped: circuits may still point into it.
    module = nullptr;
    latched = false;
    driver_record = nullptr;
    tcp_ops = kStubs;
}

}  // namespace zvk
