// Performance counters and their shared-memory map.
#include "base/perfcount.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include "base/syslog.h"

namespace zvk {

namespace {

// Counting works from the first instruction: the pointers below are
// constant-initialised to this block, before any constructor runs.
PerfMap perf_private{kPerfMapVersion, kPerfCounters, {}};

// The process that created the shared map and its name; only that process
// removes the name at exit (a forked child inherits both).
pid_t map_owner_pid = 0;
char map_name[64];

void unlink_map_at_exit() {
    if (map_owner_pid != 0 && map_owner_pid == getpid()) shm_unlink(map_name);
}

}  // namespace

PerfMap* perf_map = &perf_private;
uint32_t* perf_counters = perf_private.counters;

void perf_map_shm_name(int pid, char* out, size_t out_size) {
    std::snprintf(out, out_size, "/ZVK_PERFORMANCE_MAP_%d", pid);
}

bool perf_map_init() {
    pid_t pid = getpid();
    if (map_owner_pid == pid) return true;

    char name[64];
    perf_map_shm_name(int(pid), name, sizeof name);

    // O_EXCL: never adopt an object someone else made under our name.  An
    // existing one can only be left over from a dead process that had our
    // pid; removing it succeeds only when it is our own user's.
    int fd = shm_open(name, O_RDWR | O_CREAT | O_EXCL, 0600);
    if (fd < 0 && errno == EEXIST && shm_unlink(name) == 0)
        fd = shm_open(name, O_RDWR | O_CREAT | O_EXCL, 0600);
    if (fd < 0) {
        ntLog(4, "Performance file mapping failed: %d\n", errno);
        return false;
    }
    // The umask may have narrowed the mode; owner read and write are needed.
    if (fchmod(fd, 0600) != 0 || ftruncate(fd, sizeof(PerfMap)) != 0) {
        int err = errno;
        close(fd);
        shm_unlink(name);
        ntLog(4, "Performance file mapping failed: %d\n", err);
        return false;
    }
    void* view = mmap(nullptr, sizeof(PerfMap), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    int err = errno;
    close(fd);
    if (view == MAP_FAILED) {
        shm_unlink(name);
        ntLog(4, "Performance view of file failed: %d\n", err);
        return false;
    }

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
