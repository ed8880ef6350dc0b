// Host memory: blocks below 4 GB for the system pool, and the test whether
// an address range can be read without a fault.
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

}  // namespace zvk
