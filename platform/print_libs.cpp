// Loading the printers' libraries by their run-time names.
#include "platform/print_libs.h"

#include "platform/lib_table.h"

namespace zvk {

// Each getter fills a static table on its first call by running the header's function list through
// the look-up macro; the stored result, null included, then answers every later call.
const layout_lib* layout_lib_get() {
    static layout_lib table;
    static const layout_lib* loaded =
        lib_table_load("libpangocairo-1.0.so.0", table, [](void* lib, layout_lib& t) {
            bool ok = true;
            ZVK_LAYOUT_FUNCTIONS(ZVK_LIB_LOOK_UP)
            return ok;
        });
    return loaded;
}

#ifdef ZVK_HAVE_CUPS
// This getter exists just when ZVK_HAVE_CUPS is defined, so its callers need the same guard.
const spool_lib* spool_lib_get() {
    static spool_lib table;
    static const spool_lib* loaded = lib_table_load("libcups.so.2", table, [](void* lib, spool_lib& t) {
        bool ok = true;
        ZVK_SPOOL_FUNCTIONS(ZVK_LIB_LOOK_UP)
        return ok;
    });
    return loaded;
}
#endif

}  // namespace zvk
