// Performance counters: 300 unsigned counters that the engine and the
// database bump in place, first in a private block and, once start-up has
// made it, in a named shared-memory map that monitoring tools can read.
#pragma once
#include <cstddef>
#include <cstdint>

namespace zvk {

inline constexpr int kPerfCounters = 300;
inline constexpr uint16_t kPerfMapVersion = 4;

// Layout of the map (and of the private block before it exists):
//   offset 0  u16  version word, 4
//   offset 2  u16  counter count, 300
//   offset 4  u32  counters 0..299, native byte order
struct PerfMap {
    uint16_t version;
    uint16_t count;
    uint32_t counters[kPerfCounters];
};
static_assert(sizeof(PerfMap) == 1204);

// Counter numbers kept by the memory subsystem.  Other subsystems add
// theirs here as they come.
enum : int {
    PERF_PART_ALLOC = 46,    // partition-heap allocations
    PERF_POOL_RECLAIM = 47,  // class free lists given back to the system pool
    PERF_POOL_ALLOC = 49,    // system-pool allocations
    PERF_POOL_CHUNK = 50,    // blocks taken from the host for the pool
    PERF_TERM_READ = 51,     // characters READ from terminal-class devices
    PERF_TERM_WRITE = 52,    // characters of WRITE strings to terminal-class devices
};

// The map in use (the private block until perf_map_init succeeds) and its
// first counter.  Counters are bumped without locking: one engine thread.
extern PerfMap* perf_map;
extern uint32_t* perf_counters;

inline void perf_count(int counter) { ++perf_counters[counter]; }

// Creates the shared map "/ZVK_PERFORMANCE_MAP_<pid>" for the owner only,
// carries the counts made so far into it and points the counters at it.
// Failures are logged and the private counters stay in use; returns
// whether the shared map is in use.  The name is removed at process exit.
// The first call also removes the maps of this user whose processes are
// gone (killed, or crashed, before they could remove theirs).
bool perf_map_init();

// Writes the map's shared-memory name for a process id ("/ZVK_PERFORMANCE_MAP_<pid>").
void perf_map_shm_name(int pid, char* out, size_t out_size);

}  // namespace zvk
