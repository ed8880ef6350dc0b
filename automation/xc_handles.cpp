// The handle table of libraries and entry points.
#include "automation/xc_handles.h"

#include <cstddef>
#include <vector>

namespace zvk {
namespace {

// Libraries and entry points share one table of slots and one numbering: a handle is the slot's
// index plus kXcFirstHandle. A null target marks a free slot. A non-zero load count marks a
// library and a non-zero library handle marks an entry point, so xc_library and xc_entry each turn
// down a handle of the other sort. Entries hang on their library's handle, and its last release
// clears them too.
struct Slot {
    void* target = nullptr;
    uint32_t library = 0;  // entry: its library's handle; library: 0
    uint32_t loads = 0;    // library: count of loads not yet freed
};

constexpr size_t kMaxHandles = 65536;
std::vector<Slot> g_slots;

Slot* slot_of(uint32_t handle) {
    if (handle < kXcFirstHandle) return nullptr;
    size_t i = handle - kXcFirstHandle;
    if (i >= g_slots.size() || !g_slots[i].target) return nullptr;
    return &g_slots[i];
}

uint32_t add(const Slot& s) {
    for (size_t i = 0; i < g_slots.size(); ++i)
        if (!g_slots[i].target) {
            g_slots[i] = s;
            return uint32_t(kXcFirstHandle + i);
        }
    if (g_slots.size() >= kMaxHandles) return 0;
    g_slots.push_back(s);
    return uint32_t(kXcFirstHandle + g_slots.size() - 1);
}

}  // namespace

uint32_t xc_library_add(void* lib) {
    for (size_t i = 0; i < g_slots.size(); ++i)
        if (g_slots[i].target == lib && g_slots[i].loads) {
            ++g_slots[i].loads;
            return uint32_t(kXcFirstHandle + i);
        }
    return add({lib, 0, 1});
}

void* xc_library(uint32_t handle) {
    Slot* s = slot_of(handle);
    return s && s->loads ? s->target : nullptr;
}

void* xc_library_release(uint32_t handle) {
    Slot* s = slot_of(handle);
    if (!s || !s->loads) return nullptr;
    void* lib = s->target;
    // Slots are emptied, not erased, so the indexes behind the other handles stay put. Library
    // slots hold 0 in library, which is below kXcFirstHandle, so the sweep passes them by.
    if (--s->loads == 0) {
        *s = Slot{};
        for (Slot& e : g_slots)
            if (e.library == handle) e = Slot{};
    }
    return lib;
}

uint32_t xc_entry_add(uint32_t library, void* entry) {
    for (size_t i = 0; i < g_slots.size(); ++i)
        if (g_slots[i].target == entry && g_slots[i].library == library) return uint32_t(kXcFirstHandle + i);
    return add({entry, library, 0});
}

void* xc_entry(uint32_t handle) {
    Slot* s = slot_of(handle);
    return s && s->library ? s->target : nullptr;
}

}  // namespace zvk
