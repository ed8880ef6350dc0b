// Loading the printers' libraries by their run-time names.
#include "platform/print_libs.h"

#include <dlfcn.h>

namespace zvk {

namespace {

// Fills a table from a library opened by its run-time name: every function
// is looked up in the library and the libraries it needs.  False when the
// library or any of its functions is missing.
template <class Table, class Fill>
const Table* load(const char* soname, Table& table, Fill fill) {
    void* lib = ::dlopen(soname, RTLD_NOW | RTLD_LOCAL);
    if (!lib) return nullptr;
    if (!fill(lib, table)) {
        ::dlclose(lib);
        return nullptr;
    }
    return &table;  // kept loaded for the life of the process
}

template <class F>
bool look_up(void* lib, const char* name, F& slot) {
    slot = reinterpret_cast<F>(::dlsym(lib, name));
    return slot != nullptr;
}

#define ZVK_LOOK_UP(f) ok = look_up(lib, #f, t.f) && ok;

}  // namespace

const layout_lib* layout_lib_get() {
    static layout_lib table;
    static const layout_lib* loaded = load("libpangocairo-1.0.so.0", table, [](void* lib, layout_lib& t) {
        bool ok = true;
        ZVK_LAYOUT_FUNCTIONS(ZVK_LOOK_UP)
        return ok;
    });
    return loaded;
}

#ifdef ZVK_HAVE_CUPS
const spool_lib* spool_lib_get() {
    static spool_lib table;
    static const spool_lib* loaded = load("libcups.so.2", table, [](void* lib, spool_lib& t) {
        bool ok = true;
        ZVK_SPOOL_FUNCTIONS(ZVK_LOOK_UP)
        return ok;
    });
    return loaded;
}
#endif

}  // namespace zvk
