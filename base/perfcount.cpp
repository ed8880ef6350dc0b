// Performance counters and their shared-memory map.
#include "base/perfcount.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/syslog.h"
#include "platform/host_process.h"
#include "platform/host_shm.h"

namespace zvk {

namespace {

// The maps' names: this, then the process id.
constexpr char kMapPrefix[] = "/ZVK_PERFORMANCE_MAP_";

// Counting works from the first instruction: the pointers below are
// constant-initialised to this block, before any constructor runs.
PerfMap perf_private{kPerfMapVersion, kPerfCounters, {}};

// The process that created the shared map and its name; only that process
// removes the name at exit (a forked child inherits both).
int map_owner_pid = 0;
char map_name[64];

void unlink_map_at_exit() {
    if (map_owner_pid != 0 && map_owner_pid == host_pid()) host_shm_remove(map_name);
}

}  // namespace

PerfMap* perf_map = &perf_private;
uint32_t* perf_counters = perf_private.counters;

void perf_map_shm_name(int pid, char* out, size_t out_size) {
    std::snprintf(out, out_size, "%s%d", kMapPrefix, pid);
}

bool perf_map_init() {
    int pid = host_pid();
    if (map_owner_pid == pid) return true;

    char name[64];
    perf_map_shm_name(pid, name, sizeof name);
    // The maps of processes that ended without removing theirs (killed,
    // crashed) would stay until the host restarts: the first map a
    // process makes removes them.
    if (map_owner_pid == 0) host_shm_remove_orphans(kMapPrefix);

    // Never adopts an object someone else made under our name (see
    // host_shm_create); the map is for the owner only.
    shm_view made = host_shm_create(name, sizeof(PerfMap));
    if (made.failed == shm_failure::create) {
        ntLog(4, "Performance file mapping failed: %d\n", made.err);
        return false;
    }
    if (made.failed == shm_failure::map) {
        ntLog(4, "Performance view of file failed: %d\n", made.err);
        return false;
    }
    void* view = made.view;

    auto* map = static_cast<PerfMap*>(view);
    map->version = kPerfMapVersion;
    map->count = kPerfCounters;
    // Keep what was counted during start-up.
    std::memcpy(map->counters, perf_counters, sizeof map->counters);

    bool first = map_owner_pid == 0;
    std::memcpy(map_name, name, sizeof map_name);
    map_owner_pid = pid;
    if (first) std::atexit(unlink_map_at_exit);

    perf_map = map;
    perf_counters = map->counters;
    return true;
}

}  // namespace zvk
