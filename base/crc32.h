// The 32-bit CRC of polynomial 04C11DB7, most significant bit first: the
// register step that $ZCRC mode 32 and the logical journal's block check
// word both use, so M code can check what the engine wrote.
#pragma once
#include <cstddef>
#include <cstdint>

namespace zvk {

// The register after feeding n bytes at p into crc (no inversion here:
// $ZCRC starts from the complement of its init and gives the complement).
uint32_t crc32_update(uint32_t crc, const void* p, size_t n);

}  // namespace zvk
