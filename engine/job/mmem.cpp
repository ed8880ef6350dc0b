// Memory handed to M code ($ZZVK code 1) under addresses of its own: VIEW
// and $VIEW reach a block only through the number it was given, and only
// within its size, so no number M code makes up reaches other memory.
#include <map>

#include "engine/job/jobs.h"

namespace zvk {

namespace {

std::map<uint32_t, mmem_block>& blocks() {
    static std::map<uint32_t, mmem_block> b;
    return b;
}
// The next free address; blocks are 4 KB aligned with a gap after each,
// and an address is never given twice.
uint32_t next_addr = kMemBase;
constexpr uint32_t kMemEnd = 0x7FFF0000u;

}  // namespace

uint32_t mmem_add(const mmem_block& b) {
    uint64_t span = (uint64_t(b.size) + 0xFFF) / 0x1000 * 0x1000 + 0x1000;
    if (b.size == 0 || uint64_t(next_addr) + span > kMemEnd) return 0;
    uint32_t a = next_addr;
    next_addr = uint32_t(next_addr + span);
    blocks()[a] = b;
    return a;
}

const mmem_block* mmem_find(uint32_t addr) {
    auto it = blocks().find(addr);
    return it == blocks().end() ? nullptr : &it->second;
}

uint8_t* mmem_at(uint32_t addr, uint32_t len) {
    auto& m = blocks();
    auto it = m.upper_bound(addr);
    if (it == m.begin()) return nullptr;
    --it;
    uint64_t off = uint64_t(addr) - it->first;
    if (off + (len ? len : 1) > it->second.size) return nullptr;
    return static_cast<uint8_t*>(it->second.p) + off;
}

void mmem_remove(uint32_t addr) {
    prof_forget(addr);
    blocks().erase(addr);
}

}  // namespace zvk
