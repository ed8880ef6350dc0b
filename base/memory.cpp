// The string-stack globals, the system memory pool and the partition heap.
#include "base/memory.h"

#include <algorithm>

#include "base/syslog.h"
#include "base/errors.h"
#include "base/perfcount.h"
#include "platform/host_memory.h"

// Exported: libraries loaded by M code, the shell and the window model push
// values and parameter tables through it.
extern "C" {
__attribute__((visibility("default"))) char* stap = nullptr;
}

namespace zvk {

char* stap_level_base = nullptr;
char* stap_limit = nullptr;

void stap_attach(char* base, char* limit) {
    stap = base;
    stap_level_base = base;
    stap_limit = limit;
}

part_account* part_current = nullptr;
void (*lv_tidy_hook)(part_account* job) = nullptr;
void (*slice_tick_hook)() = nullptr;

MemPool sys_pool{host_alloc_low};

namespace {

// The pool's size field is 32 bits and its blocks lie below 4 GB.
constexpr uint64_t kAddrLimit = uint64_t(1) << 32;
constexpr size_t kPoolMax = 0x7FFFFFF8;

constexpr uint32_t round8(size_t n) { return uint32_t((n + 7) & ~size_t(7)); }
constexpr uint32_t round_page(size_t n) { return uint32_t((n + kPartPage - 1) & ~(kPartPage - 1)); }

bool usable(const void* p, size_t n) {
    auto a = reinterpret_cast<uintptr_t>(p);
    return a != 0 && (a & 7) == 0 && uint64_t(a) + n <= kAddrLimit;
}

void run_tidy(part_account* job) {
    if (lv_tidy_hook) lv_tidy_hook(job);
}

void uncharge(part_account* job, uint32_t n) { part_uncharge(job, n); }

}  // namespace

// ---- system pool -------------------------------------------------------

// Exact fit first; else the smallest larger block (the first of equals)
// gives up its last bytes and keeps its place in the list.
void MemPool::bin_add(uint32_t size, uint32_t addr) {
    if (size > kPoolChunk) {
        ++big_count_;
        return;
    }
    const uint32_t i = size / uint32_t(kPoolGrain);
    if (bin_count_[i]++ == 0) {
        bin_map_[i / 64] |= uint64_t(1) << (i % 64);
        bin_low_[i] = addr;
    } else if (bin_low_[i] != 0 && addr < bin_low_[i]) {
        bin_low_[i] = addr;
    }
}

void MemPool::bin_del(uint32_t size, uint32_t addr) {
    if (size > kPoolChunk) {
        --big_count_;
        return;
    }
    const uint32_t i = size / uint32_t(kPoolGrain);
    if (--bin_count_[i] == 0) {
        bin_map_[i / 64] &= ~(uint64_t(1) << (i % 64));
        bin_low_[i] = 0;
    } else if (addr == bin_low_[i]) {
        bin_low_[i] = 0;   // the next lowest is not known without a walk
    }
}

// The smallest listed size at least `size`, among the sizes up to a chunk.
uint32_t MemPool::best_fit_size(uint32_t size) const {
    uint32_t i = size / uint32_t(kPoolGrain);
    if (i >= kBins) return 0;
    uint32_t w = i / 64;
    uint64_t bits = bin_map_[w] & (~uint64_t(0) << (i % 64));
    for (;;) {
        if (bits) return (w * 64 + uint32_t(__builtin_ctzll(bits))) * uint32_t(kPoolGrain);
        if (++w >= kBinWords) return 0;
        bits = bin_map_[w];
    }
}

// Best fit in address order: a block of exactly the size is unlinked;
// otherwise the smallest larger block (the first of equal ones) gives its
// last bytes.
void* MemPool::take_from_list(uint32_t size) {
    uint32_t want = best_fit_size(size);
    if (want == 0 && big_count_ == 0) return nullptr;
    uint32_t prev = 0;
    uint32_t best = 0;
    uint32_t best_prev = 0;
    // A larger block whose address is known gives its end without a walk.
    if (want > size && bin_low_[want / kPoolGrain] != 0) best = bin_low_[want / kPoolGrain];
    for (uint32_t cur = best ? 0 : head_; cur != 0; prev = cur, cur = at(cur)->next) {
        FreeBlock* b = at(cur);
        if (want != 0) {
            if (b->size != want) continue;
            best = cur;
            best_prev = prev;
            break;
        }
        if (b->size == size) {
            best = cur;
            best_prev = prev;
            break;
        }
        if (b->size > size && (best == 0 || b->size < at(best)->size)) {
            best = cur;
            best_prev = prev;
        }
    }
    if (best == 0) return nullptr;
    FreeBlock* b = at(best);
    bin_del(b->size, best);
    if (b->size == size) {
        if (best_prev)
            at(best_prev)->next = b->next;
        else
            head_ = b->next;
        if (best == tail_) tail_ = best_prev;
        if (best == hint_) hint_ = 0;
        return b;
    }
    b->size -= size;
    bin_add(b->size, best);
    return reinterpret_cast<char*>(b) + b->size;
}

void* MemPool::sysmem_alloc(size_t size) {
    perf_count(PERF_POOL_ALLOC);
    // A zero request would otherwise be handed the end of a free block.
    if (size == 0) size = kPoolGrain;
    if (size > kPoolMax) return nullptr;
    const uint32_t n = round8(size);

    for (int attempt = 0;; ++attempt) {
        for (;;) {
            if (void* p = take_from_list(n)) return p;
            if (n < kPoolChunk) {
                void* chunk = host_(kPoolChunk);
                if (!usable(chunk, kPoolChunk)) break;  // a failed chunk is neither logged nor counted
                perf_count(PERF_POOL_CHUNK);
                // Its free-block header goes at its start and the request
                // is cut from its end: both pages in one call, not a fault
                // each.
                host_populate(chunk, kPoolChunk);
                uint32_t refused = bad_frees_;
                sysmem_free(chunk, kPoolChunk);
                if (bad_frees_ != refused) break;  // a host that hands out pool memory again
                continue;
            }
            void* block = host_(n);
            if (usable(block, n)) {
                perf_count(PERF_POOL_CHUNK);
                return block;
            }
            if (!exhaustion_noted_) {
                exhaustion_noted_ = true;
                ntLog(2, "System memory for ZVK is exhausted\n");
            }
            ++host_failures_;
            break;
        }
        if (attempt == 1) return nullptr;
        sysmem_reclaim();
    }
}

// Links a block into the address-ordered list, merging it with the free
// neighbours it touches.  A block that overlaps a listed one (freed twice,
// or with a wrong size) is refused: merging it would hand out memory twice.
void MemPool::sysmem_free(void* block, size_t size) {
    if (block == nullptr) return;
    if (size == 0) size = kPoolGrain;
    const uint32_t n = size > kPoolMax ? 0 : round8(size);
    if (n == 0 || !usable(block, n)) {
        ++bad_frees_;
        ntLog(4, "System memory: bad free of %zu bytes at %p\n", size, block);
        return;
    }
    const auto addr = uint32_t(reinterpret_cast<uintptr_t>(block));
    const uint64_t end = uint64_t(addr) + n;
    FreeBlock* f = at(addr);

    uint32_t prev = 0;
    if (tail_ != 0 && addr > tail_) {
        // Above every listed block: the walk would end at the last one.
        FreeBlock* t = at(tail_);
        const uint64_t tail_end = uint64_t(tail_) + t->size;
        if (tail_end > addr) goto refuse;
        if (tail_end == addr) {
            bin_del(t->size, tail_);
            t->size += n;
            bin_add(t->size, tail_);
            return;
        }
        f->size = n;
        f->next = 0;
        bin_add(f->size, addr);
        t->next = addr;
        tail_ = addr;
        return;
    }
    // Starting at a listed block below the freed one skips only blocks that
    // lie wholly below it: the first steps take the "below" branch, which
    // does not use prev.
    for (uint32_t cur = (hint_ != 0 && hint_ < addr) ? hint_ : head_; cur != 0; prev = cur, cur = at(cur)->next) {
        FreeBlock* c = at(cur);
        if (cur < addr) {
            const uint64_t cur_end = uint64_t(cur) + c->size;
            if (cur_end < addr) continue;
            const uint32_t next = c->next;
            if (cur_end > addr || (next != 0 && end > next)) goto refuse;
            bin_del(c->size, cur);
            c->size += n;                     // the lower neighbour absorbs the block
            if (next != 0 && end == next) {   // and the upper one too
                bin_del(at(next)->size, next);
                c->size += at(next)->size;
                c->next = at(next)->next;
                if (next == tail_) tail_ = cur;
                if (next == hint_) hint_ = 0;
            }
            hint_ = cur;
            bin_add(c->size, cur);
            return;
        }
        if (cur == addr || end > cur) goto refuse;
        f->size = n;
        if (end == cur) {  // absorb the upper neighbour, taking its place
            bin_del(c->size, cur);
            f->size += c->size;
            f->next = c->next;
            if (cur == tail_) tail_ = addr;
            if (cur == hint_) hint_ = 0;
        } else {
            f->next = cur;
        }
        bin_add(f->size, addr);
        if (prev)
            at(prev)->next = addr;
        else
            head_ = addr;
        hint_ = prev;
        return;
    }
    f->size = n;
    f->next = 0;
    bin_add(f->size, addr);
    if (prev)
        at(prev)->next = addr;
    else
        head_ = addr;
    tail_ = addr;
    hint_ = prev;
    return;

refuse:
    ++bad_frees_;
    ntLog(4, "System memory: bad free of %zu bytes at %p\n", size, block);
}

void MemPool::sysmem_reclaim() {
    perf_count(PERF_POOL_RECLAIM);
    // With one job nobody else can finish a reclaim this one would wait for.
    if (reclaiming_) err_internal(8101);
    struct Busy {
        bool& mark;
        explicit Busy(bool& m) : mark(m) { mark = true; }
        ~Busy() { mark = false; }
    } busy(reclaiming_);

    for (int k = 0; k < kPartClasses; ++k) {
        while (void* block = class_list[k]) {
            class_list[k] = *static_cast<void**>(block);
            sysmem_free(block, part_class_size[size_t(k)]);
            if (slice_tick_hook) slice_tick_hook();
        }
    }
    // No job ever waits on the pool's queue here, so there is nobody to post.
}

bool MemPool::refill_class(int k) {
    const uint32_t n = part_class_size[size_t(k)];
    const uint32_t run = uint32_t(kPoolChunk) / n * n;
    char* piece = nullptr;
    uint32_t size = 0;
    // A larger free block whose address is known gives its end, as
    // take_from_list would, without a walk.
    const uint32_t want = best_fit_size(run);
    if (want > run && bin_low_[want / kPoolGrain] != 0) {
        const uint32_t addr = bin_low_[want / kPoolGrain];
        FreeBlock* b = at(addr);
        bin_del(b->size, addr);
        b->size -= run;
        bin_add(b->size, addr);
        piece = reinterpret_cast<char*>(b) + b->size;
        size = run;
    } else {
        void* chunk = host_(kPoolChunk);
        if (!usable(chunk, kPoolChunk)) return false;
        perf_count(PERF_POOL_CHUNK);
        // The loops below write a link into every block of the chunk: its
        // pages made present in one call, not a fault each.
        host_populate(chunk, kPoolChunk);
        piece = static_cast<char*>(chunk);
        size = uint32_t(kPoolChunk);
    }
    // The run in address order, so blocks are handed out low to high.
    const uint32_t count = run / n;
    for (uint32_t i = count; i-- > 0;) {
        void* block = piece + size_t(i) * n;
        *static_cast<void**>(block) = class_list[k];
        class_list[k] = block;
    }
    // The rest (a multiple of 8) is cut into the largest classes it holds.
    uint32_t off = run;
    for (int j = k; off < size && j >= 0; --j) {
        const uint32_t m = part_class_size[size_t(j)];
        while (size - off >= m) {
            void* block = piece + off;
            *static_cast<void**>(block) = class_list[j];
            class_list[j] = block;
            off += m;
        }
    }
    return true;
}

bool MemPool::check_invariants() const {
    uint64_t last_end = 0;
    uint32_t last = 0;
    for (uint32_t cur = head_; cur != 0; last = cur, cur = at(cur)->next) {
        const FreeBlock* b = at(cur);
        if ((cur & 7) != 0 || b->size < kPoolGrain || (b->size & 7) != 0) return false;
        // Ascending, and never touching: touching neighbours are merged.
        if (last_end != 0 && cur <= last_end) return false;
        last_end = uint64_t(cur) + b->size;
        if (last_end > kAddrLimit) return false;
    }
    if (last != tail_) return false;
    // The size counts agree with the list.
    uint32_t counts[kBins] = {};
    uint32_t bigs = 0;
    for (uint32_t cur = head_; cur != 0; cur = at(cur)->next) {
        const uint32_t sz = at(cur)->size;
        if (sz > kPoolChunk) ++bigs;
        else ++counts[sz / kPoolGrain];
    }
    if (bigs != big_count_) return false;
    for (uint32_t i = 0; i < kBins; ++i) {
        if (counts[i] != bin_count_[i]) return false;
        if (bin_low_[i] != 0) {   // a known lowest address is the first block of that size
            uint32_t first = 0;
            for (uint32_t cur = head_; cur != 0 && first == 0; cur = at(cur)->next)
                if (at(cur)->size == i * kPoolGrain) first = cur;
            if (first != bin_low_[i]) return false;
        }
        if (((bin_map_[i / 64] >> (i % 64)) & 1) != (counts[i] != 0)) return false;
    }
    return true;
}

std::vector<PoolSpan> MemPool::free_list() const {
    std::vector<PoolSpan> spans;
    for (uint32_t cur = head_; cur != 0; cur = at(cur)->next) spans.push_back({cur, at(cur)->size});
    return spans;
}

size_t MemPool::free_bytes() const {
    size_t total = 0;
    for (uint32_t cur = head_; cur != 0; cur = at(cur)->next) total += at(cur)->size;
    return total;
}

size_t MemPool::class_length(int k) const {
    size_t count = 0;
    for (void* b = class_list[k]; b != nullptr; b = *static_cast<void**>(b)) ++count;
    return count;
}

// ---- partition heap ----------------------------------------------------

void* MemPool::part_alloc(size_t size, part_account* job, bool raise) {
    perf_count(PERF_PART_ALLOC);
    if (size == 0) err_internal(4601);
    if (size > std::min(job->maxblock, kPartBlockCap)) {
        if (raise) err_raise(err::MXSTR_5_0, long(size));
        return nullptr;
    }

    bool tidied = false;
    if (!job->startup_job && uint64_t(job->partused) + size > part_limit(job)) {
        run_tidy(job);
        tidied = true;
        if (uint64_t(job->partused) + size > part_limit(job)) {
            if (raise) err_raise(err::PGMOV_6_1, long(size));
            return nullptr;
        }
    }

    const uint32_t n = round8(size);
    uint32_t charge;
    void* block;
    for (;;) {
        if (n <= kPartLargestClass) {
            int k = part_class_of(n);
            charge = part_class_size[size_t(k)];
            block = class_list[k];
            if (block) {
                class_list[k] = *static_cast<void**>(block);
            } else {
                block = sysmem_alloc(charge);
                // Pool empty: a larger class's block will do, at its own size.
                for (int j = k + 1; !block && j < kPartClasses; ++j) {
                    if ((block = class_list[j]) != nullptr) {
                        class_list[j] = *static_cast<void**>(block);
                        charge = part_class_size[size_t(j)];
                    }
                }
            }
        } else {
            charge = round_page(n);
            block = sysmem_alloc(charge);
        }
        if (block) break;
        if (tidied) {
            if (raise) err_raise(err::PGMOV_6_26, long(charge));
            return nullptr;
        }
        run_tidy(job);
        tidied = true;
    }

    *static_cast<uint16_t*>(block) = uint16_t(charge);
    job->partused += charge;
    return block;
}

void MemPool::part_free(void* block, size_t size, part_account* job) {
    if (size == 0) err_internal(4602);
    if (size > std::min(job->maxblock, kPartBlockCap)) err_internal(4603, long(size));
    if (block == nullptr) return;

    const uint32_t n = round8(size);
    if (n > kPartLargestClass) {
        const uint32_t pages = round_page(n);
        sysmem_free(block, pages);
        uncharge(job, pages);
        return;
    }
    const int k = part_class_of(n);
    *static_cast<void**>(block) = class_list[k];
    class_list[k] = block;
    uncharge(job, part_class_size[size_t(k)]);
}

// ---- engine entry points -----------------------------------------------

void* sysmem_alloc(part_account*, size_t size) { return sys_pool.sysmem_alloc(size); }

void sysmem_free(part_account*, void* block, size_t size) { sys_pool.sysmem_free(block, size); }

void sysmem_reclaim() { sys_pool.sysmem_reclaim(); }

void* part_alloc(size_t size, part_account* job) {
    if (job) return sys_pool.part_alloc(size, job, false);
    return sys_pool.part_alloc(size, part_current, true);
}

void part_free(void* block, size_t size, part_account* job) {
    sys_pool.part_free(block, size, job ? job : part_current);
}

}  // namespace zvk
