// The engine's own memory: the string-stack globals, the system memory pool
// (long-lived engine records) and the partition heap (blocks charged to one
// job).
//
// System pool: one free list in ascending address order; a free block
// begins with {u32 next, u32 size}.  Every pool address lies below 4 GB (the
// host blocks come from a low arena), so the record keeps its 8-byte form,
// block sizes stay multiples of 8 and an 8-byte block can be listed.  The
// pool grows by 8192-byte host chunks; a request of 8192 bytes or more gets
// a host block of its own.  Nothing is ever given back to the host.
//
// Partition heap: 17 size classes shared by all jobs, each with a free list
// whose blocks begin with their next pointer.  An allocated block begins
// with its 16-bit size (class size, or a multiple of 4096 above the largest
// class); callers keep their data after it and pass their size back when
// freeing.  What a block costs is charged to a partition account: the job
// record holds one.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "base/stringstack.h"
#include "platform/host_memory.h"

namespace zvk {

// ---- partition accounts ------------------------------------------------

// What the partition heap knows of a job: its charge, its limit and its
// largest block.  The engine's job record is one (it derives from it).
struct part_account {
    uint32_t partused;        // partition bytes in use
    uint32_t partsize;        // partition byte limit
    uint32_t maxblock;        // largest partition block (32768)
    bool startup_job;         // the start-up job is never limited by its partition
    uint32_t reserve;         // room above partsize while an overflow is handled
};

// When a job's partition overflows, the error that reports it must still
// find room: its trap code is compiled, its texts are kept and the trap's
// own commands run.  The engine then gives the job this much room above
// its partition, once, until its use falls back within the partition.
inline constexpr uint32_t kPartReserve = 16384;

// The most a job may have in use now: its partition and any reserve.
inline uint64_t part_limit(const part_account* job) { return uint64_t(job->partsize) + job->reserve; }

// Gives the job its reserve for the overflow being handled; nothing when
// the reserve is already given.
inline void part_grant_reserve(part_account* job) {
    if (job && job->reserve == 0) job->reserve = kPartReserve;
}

// Takes n bytes off the job's charge; back within its partition, the job's
// reserve is there again for the next overflow.
inline void part_uncharge(part_account* job, uint32_t n) {
    // A mismatched size must not wrap the count and lock the job out.
    job->partused = job->partused > n ? job->partused - n : 0;
    if (job->partused <= job->partsize) job->reserve = 0;
}

// The account of the job that runs: the engine sets it whenever it makes a
// job current.  The current-job forms of part_alloc and part_free use it.
extern part_account* part_current;

// ---- string stack ------------------------------------------------------

// Points the string stack at an area: stap and the level base at base, the
// push limit at limit.
void stap_attach(char* base, char* limit);

// ---- sizes -------------------------------------------------------------

inline constexpr size_t kPoolGrain = 8;        // pool sizes are multiples of this
inline constexpr size_t kPoolChunk = 8192;     // host chunk; larger requests get their own block
inline constexpr size_t kPartPage = 4096;      // large partition blocks are multiples of this
inline constexpr int kPartClasses = 17;
inline constexpr std::array<uint16_t, kPartClasses> part_class_size = {
    8, 16, 24, 32, 40, 48, 56, 64, 96, 128, 160, 200, 256, 512, 1024, 2048, 4096};
inline constexpr size_t kPartLargestClass = 4096;
// The largest partition block whose size still fits the 16-bit header
// (15 pages); a job's maximum block size is held to it.
inline constexpr uint32_t kPartBlockCap = 61440;

namespace detail {
// Class index for sizes 1..256 by (size + 7) / 8.
constexpr std::array<uint8_t, 33> make_small_class_table() {
    std::array<uint8_t, 33> t{};
    int k = 0;
    for (size_t eighths = 0; eighths < t.size(); ++eighths) {
        while (part_class_size[size_t(k)] < eighths * 8) ++k;
        t[eighths] = uint8_t(k);
    }
    return t;
}
inline constexpr std::array<uint8_t, 33> small_class = make_small_class_table();
}  // namespace detail

// Index of the first class at least n bytes large; 1 <= n <= 4096.
constexpr int part_class_of(size_t n) {
    if (n <= 256) return detail::small_class[(n + 7) >> 3];
    if (n <= 512) return 13;
    if (n <= 1024) return 14;
    if (n <= 2048) return 15;
    return 16;
}

// Host memory for the pool: returns n bytes (8-aligned, below 4 GB) or null.
// The engine's pool takes it from host_alloc_low.
using HostAlloc = void* (*)(size_t n);

struct PoolSpan {
    uintptr_t addr;
    uint32_t size;
};

// One system pool with its partition class lists.  The engine has one
// (`sys_pool`); tests make their own with a host they control.
class MemPool {
public:
    constexpr explicit MemPool(HostAlloc host) : host_(host) {}
    MemPool(const MemPool&) = delete;
    MemPool& operator=(const MemPool&) = delete;

    // A block of size raised to a multiple of 8, or null; never raises
    // except internal error 8101 for a reclaim started inside a reclaim.
    void* sysmem_alloc(size_t size);
    // Returns a block; the size is raised the same way as at allocation.
    void sysmem_free(void* block, size_t size);
    // Gives every class-list block back to the pool.
    void sysmem_reclaim();

    // raise: failures raise M errors (the current-job form); else null.
    void* part_alloc(size_t size, part_account* job, bool raise);
    void part_free(void* block, size_t size, part_account* job);

    // Fills the empty list of class k with a run of blocks cut from one
    // piece of memory: a free pool block found without walking the list,
    // else a fresh host chunk.  What is left of the piece goes to the lists
    // of smaller classes.  False when the host has no memory.  Nothing is
    // charged: listed blocks belong to no job.
    bool refill_class(int k);

    // Class free lists; the local-variable store pops and pushes on them
    // directly for its records (a free block begins with its next pointer).
    void* class_list[kPartClasses] = {};

    // Inspection.
    bool check_invariants() const;  // ascending, gapped, 8-aligned, sizes >= 8
    std::vector<PoolSpan> free_list() const;
    size_t free_bytes() const;
    size_t class_length(int k) const;
    uint32_t host_failures() const { return host_failures_; }   // large requests refused by the host
    bool exhaustion_noted() const { return exhaustion_noted_; }
    uint32_t bad_frees() const { return bad_frees_; }           // frees refused as overlapping

private:
    struct FreeBlock {
        uint32_t next;  // address of the next free block, 0 at the end
        uint32_t size;
    };
    static FreeBlock* at(uint32_t addr) { return reinterpret_cast<FreeBlock*>(uintptr_t(addr)); }
    void* take_from_list(uint32_t size);
    void* take_from_host(uint32_t size, bool* refused);

    // A count of the listed blocks of each size up to a chunk (one bin per
    // 8 bytes) and of the larger ones, with a bitmap of the bins in use.
    // They tell, without walking the list, which size the best fit has, so
    // the walk stops at the first block of that size (the one the full walk
    // would choose) and no walk happens when nothing fits.
    static constexpr uint32_t kBins = uint32_t(kPoolChunk / kPoolGrain) + 1;
    static constexpr uint32_t kBinWords = (kBins + 63) / 64;
    // Each bin also remembers the lowest address of its blocks when it is
    // known (0: unknown), so that a block that only gives its end needs no
    // walk at all.
    void bin_add(uint32_t size, uint32_t addr);
    void bin_del(uint32_t size, uint32_t addr);
    uint32_t best_fit_size(uint32_t size) const;   // 0: none in the bins
    uint32_t bin_count_[kBins] = {};
    uint32_t bin_low_[kBins] = {};
    uint64_t bin_map_[kBinWords] = {};
    uint32_t big_count_ = 0;

    HostAlloc host_;
    uint32_t head_ = 0;
    // The last (highest) listed block: a freed block above it, such as a
    // new host chunk, is linked or merged there without a walk.
    uint32_t tail_ = 0;
    // A listed block below the last one freed: the next free above it
    // starts its walk there (host chunks tend to come one below the other).
    // Cleared whenever the block it names leaves the list.
    uint32_t hint_ = 0;
    bool reclaiming_ = false;
    bool exhaustion_noted_ = false;
    uint32_t host_failures_ = 0;
    uint32_t bad_frees_ = 0;
};

extern MemPool sys_pool;

// ---- the engine's entry points -----------------------------------------

// The account is the caller's, for its own accounting; it does not choose
// the block.
void* sysmem_alloc(part_account* job, size_t size);
void sysmem_free(part_account* job, void* block, size_t size);
void sysmem_reclaim();

// job null: the current account (part_current), and failures raise (5,0)
// <MXSTR>, (6,1) and (6,26) <PGMOV> with the size as extra.  With an account
// they return null.  A size of 0 is internal error 4601 either way.
void* part_alloc(size_t size, part_account* job = nullptr);
// Size 0: internal error 4602; above the job's maximum block size: 4603.
void part_free(void* block, size_t size, part_account* job = nullptr);

// The local-variable tidy-up, run once by part_alloc when a job is over its
// limit or no memory is left; null while there is nothing to tidy.  It gets
// the account that part_alloc was charging.
extern void (*lv_tidy_hook)(part_account* job);

// Called after each block a reclaim gives back: the scheduler installs its
// time-slice tick here (decrement, and yield when the slice is used up).
extern void (*slice_tick_hook)();

}  // namespace zvk
