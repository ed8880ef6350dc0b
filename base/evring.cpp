// The event ring.
#include "base/evring.h"

#include <cstring>

namespace zvk {

// Notes overwrite the slot at next, then advance it, slot 63 wrapping to 0.
ev_ring event_ring{};

void ev_note(uint8_t code, unsigned job, uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
    ev_entry& e = event_ring.slot[event_ring.next];
    e.code = code;
    // Only the low eight bits are kept: job 300 reads back as 44.
    e.job = uint8_t(job);
    e.v[0] = a;
    e.v[1] = b;
    e.v[2] = c;
    e.v[3] = d;
    event_ring.next = (event_ring.next + 1) % kEventRing;
}

void ev_clear() { std::memset(&event_ring, 0, sizeof event_ring); }

}  // namespace zvk
