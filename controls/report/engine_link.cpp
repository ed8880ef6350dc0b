// Loading the print engine's library and binding its entries by ordinal.
#include "controls/report/engine_link.h"

#include <atomic>

#include "platform/host_dl.h"

namespace zvk::ctl::report {
namespace {

// Callers reach the print engine through engine(), which returns the table set by use_engine or
// else the one library() builds on its first call. Both library() and load_engine_library pass an
// opened handle to bind, which looks up each entry and fills the table. The outcome of library(),
// failure included, is kept for the rest of the process, so a later call does not search again.
constexpr char kLibraryName[] = "libzvkprneng.so";

std::atomic<const EngineEntries*> g_override{nullptr};

std::string entry_name(int ordinal) {
    std::string name = prneng::kExportPrefix;
    name += std::to_string(ordinal);
    return name;
}

// Fills a local table and copies it at the end, so a failure leaves *out as it was.
bool bind(void* lib, EngineEntries* out, std::string* why) {
    EngineEntries e;
// The return leaves bind itself, so *why names just the first entry not found.
#define ZVK_REPORT_ENGINE_BIND(n)                                                                   \
    e.n = reinterpret_cast<decltype(e.n)>(host_dl_symbol(lib, entry_name(prneng::kOrdinal##n).c_str())); \
    if (!e.n) {                                                                                     \
        if (why) {                                                                                  \
            *why = "the print engine has no entry ";                                                \
            *why += entry_name(prneng::kOrdinal##n);                                                \
        }                                                                                           \
        return false;                                                                               \
    }
    ZVK_REPORT_ENGINE_ENTRIES(ZVK_REPORT_ENGINE_BIND)
#undef ZVK_REPORT_ENGINE_BIND
    e.GetCtrlEnvLink = reinterpret_cast<decltype(e.GetCtrlEnvLink)>(host_dl_symbol(lib, "GetCtrlEnvLink"));
    if (!e.GetCtrlEnvLink) {
        if (why) *why = "the print engine has no entry GetCtrlEnvLink";
        return false;
    }
    // By name, and only where the engine has it: without it a print to the
    // window fails as the engine says.
    e.SetWindowLayer = reinterpret_cast<decltype(e.SetWindowLayer)>(host_dl_symbol(lib, "SetWindowLayer"));
    *out = e;
    return true;
}

struct Loaded {
    EngineEntries entries;
    bool ok = false;
    std::string why;
};

const Loaded& library() {
    static const Loaded loaded = [] {
        Loaded l;
        // The address of library() tells the loader which module holds this code.
        std::string dirs[] = {host_dl_module_dir(reinterpret_cast<const void*>(&library)), host_program_dir()};
        for (const std::string& d : dirs) {
            if (d.empty()) continue;
            std::string path = d;
            path += '/';
            path += kLibraryName;
            std::string why;
            bool missing = false;
            void* lib = host_dl_open(path.c_str(), &why, &missing);
            if (!lib) {
                // A file that is merely absent is passed over; another failure's reason is kept, a
                // later one replacing it, in case nothing loads.
                if (!missing) l.why = why;
                continue;
            }
            // The library stays loaded for the life of the process: jobs,
            // the bound-data link and the spool files live in it.
            l.ok = bind(lib, &l.entries, &l.why);
            // The first library that opens ends the search, even when bind fails: an incomplete
            // one here hides a complete one further on.
            return l;
        }
        bool missing = false;
        void* lib = host_dl_load(kLibraryName, &missing);
        if (!lib) {
            // A reason kept from the folders says more than this general text, so it stays.
            if (l.why.empty()) {
                l.why = "cannot load ";
                l.why += kLibraryName;
            }
            return l;
        }
        l.ok = bind(lib, &l.entries, &l.why);
        return l;
    }();
    return loaded;
}

}  // namespace

bool load_engine_library(const std::string& path, EngineEntries* out, std::string* why) {
    bool missing = false;
    void* lib = host_dl_open(path.c_str(), why, &missing);
    if (!lib) {
        if (why && missing) {
            *why = "no such file: ";
            *why += path;
        }
        return false;
    }
    return bind(lib, out, why);
}

const EngineEntries* engine(std::string* why) {
    // Checked first, so the library is not loaded while a table is set.
    if (const EngineEntries* o = g_override.load()) return o;
    const Loaded& l = library();
    if (!l.ok && why) *why = l.why;
    return l.ok ? &l.entries : nullptr;
}

// A caller already holding a pointer from engine() goes on using the earlier table.
void use_engine(const EngineEntries* entries) { g_override.store(entries); }

}  // namespace zvk::ctl::report
