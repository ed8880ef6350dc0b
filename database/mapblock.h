// Map blocks and block allocation.
//
// Every block of a volume group belongs to a group of 512 blocks; the
// second block of each group, (n & ~511) + 1, is its map block: one state
// byte per block of the group.
//
//   offset  size  field
//   0       512   state of block (group start + i) at byte i: 0 free;
//                 0x80 + k freed while the journal sequence was base + k,
//                 waiting for reuse; 0xfe beyond the end of the volume;
//                 0xff system block; any other value in use (the UCI number)
//   512     2     lowest possibly free offset (a hint; 512 = none)
//   514     2     2 in the initial image; not read here
//   516     4     base sequence of the waiting states
//   1022    2     free or waiting blocks of the group; 0x7fff = damaged
#pragma once
#include <cstdint>

namespace zvk {

struct BP;

inline constexpr int kMapHint = 512;
inline constexpr int kMapBase = 516;
inline constexpr uint16_t kMapDamaged = 0x7fff;
inline constexpr uint8_t kMapWaitLo = 0x80;
inline constexpr uint8_t kMapWaitHi = 0xbf;
inline constexpr uint8_t kMapBeyond = 0xfe;
inline constexpr uint8_t kMapSystem = 0xff;

// The map block of a block.
inline int32_t map_block_of(int32_t blk) { return (blk & ~511) | 1; }

// A new block of the given type for the UCI (number 1..31), held for
// update: own number, type and valid flag set, the rest of the image zero.
// Type 0 searches from the group of the hint with no upper bound.  No
// usable block: (7,34) <DKFUL> with the type.  A block from the reserve
// area sets the job's reserve flag.
BP* blk_alloc(int type, int32_t hint, int uci);

// Takes a block from a held map block: its offset, -1 none free, -2 none
// free now but some wait for the journal.
int map_take(BP* map, int uci, uint32_t oldest);

// Frees a block.  held: the block's buffer when the caller holds it (it is
// released and made stale), else null.  A double free marks the map damaged
// and raises (7,38) <MAPER>.
void blk_free(int32_t blk, BP* held);

// Free-block count of a group's map (tests, utilities); -1 when the group
// has no map.
int map_free_count(int group);

}  // namespace zvk
