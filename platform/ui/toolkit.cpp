// Loading the toolkit back end's module.
#include "platform/ui/toolkit.h"

#include <atomic>

#include "platform/host_dl.h"
#include "platform/ui/backend.h"

namespace zvk::ui {

toolkit_connect_fn toolkit_linked = nullptr;

Backend::Backend() {
    static std::atomic<std::uint64_t> last{0};
    serial_ = ++last;
}

namespace {

// The module's connect, once found; the reason it was not, after a failed
// load (tried once per process).
toolkit_connect_fn loaded = nullptr;
bool tried = false;
std::string load_failure;

void load_module() {
    tried = true;
    std::string path = host_program_dir() + "/" + kToolkitModule;
    std::string why;
    void* lib = host_dl_open(path.c_str(), &why, nullptr);
    if (!lib) {
        load_failure = why.empty() ? path + ": no such file" : why;
        return;
    }
    loaded = reinterpret_cast<toolkit_connect_fn>(host_dl_symbol(lib, kToolkitEntry));
    if (!loaded) {
        load_failure = path;
        load_failure += ": no ";
        load_failure += kToolkitEntry;
        host_dl_close(lib);
    }
}

}  // namespace

std::unique_ptr<Backend> toolkit_connect(bool offscreen_ok, std::string* why) {
    if (why) why->clear();
    toolkit_connect_fn connect = toolkit_linked;
    if (!connect) {
        if (!tried) load_module();
        connect = loaded;
    }
    if (!connect) {
        if (why) *why = load_failure;
        return nullptr;
    }
    return std::unique_ptr<Backend>(connect(offscreen_ok));
}

}  // namespace zvk::ui
