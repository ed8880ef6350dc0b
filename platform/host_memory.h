// Host memory: blocks below 4 GB for the system pool, the test whether an
// address range can be read without a fault, and pre-faulting.
#pragma once
#include <cstddef>

namespace zvk {

// n bytes (rounded up to whole pages, zero-filled) that lie entirely below
// 4 GB and are 8-aligned, or null.  Never given back.
void* host_alloc_low(size_t n);

// n bytes of zeros, page-aligned, whose pages the host hands out when
// they are first touched: a large buffer costs nothing until used.  Null
// when the host has no memory; given back by host_free_zeroed with the same
// n.
void* host_alloc_zeroed(size_t n);
void host_free_zeroed(void* p, size_t n);

// Whether the first and the last byte of [p, p + n) can be read; n > 0.
// The kernel tests the addresses, so a bad one gives false, not a fault.
bool host_readable(const void* p, size_t n);

// Pre-faulting.  On the machines we run on, the trap of a page fault costs
// several times what the page itself does (about 19 us a fault against
// 4 us for a one-page mapping call, and about 1.3 us a page when many are
// mapped in one call), so memory that is certainly about to be used is
// mapped in one call instead of page by page.  Both are hints: where the
// kernel lacks the call (before Linux 5.14) or refuses it, the pages are
// faulted in as they are touched, as before.

// The writable pages of [p, p + n) made present (the range is widened to
// whole pages).
void host_populate(void* p, size_t n);

// The program's own code, its writable data and its zero-initialised
// storage made present, in one call each.  Called once, first thing at
// start.
void host_populate_program();

}  // namespace zvk
