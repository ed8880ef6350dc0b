// The event ring: the last notable events of the engine (errors, debugger
// breaks, interrupts, debug mode), each with its job and four numbers, kept
// for the diagnostic dump (ZZVK 1952).  Recording costs a few stores.
#pragma once
#include <cstddef>
#include <cstdint>

namespace zvk {

enum : uint8_t {
    EV_ERROR = 1,       // class, code, level, line
    EV_BREAK = 2,       // break code, level, line, source command
    EV_INTERRUPT = 3,   // pending bits, level
    EV_DEBUG = 4,       // 1 entered, 0 left; level
};

struct ev_entry {
    uint8_t code;   // 0 = never written
    uint8_t job;
    uint32_t v[4];
};

inline constexpr size_t kEventRing = 64;

struct ev_ring {
    size_t next;   // the slot written next: the oldest entry
    ev_entry slot[kEventRing];
};

extern ev_ring event_ring;

void ev_note(uint8_t code, unsigned job, uint32_t a, uint32_t b, uint32_t c, uint32_t d);
// Empties the ring (tests).
void ev_clear();

}  // namespace zvk
