// The second file of a volume group.  A group of two files numbers its
// blocks on: the first file holds blocks 0 to C-1 (C = its capacity, label
// +532, a whole number of 512-block groups) and block b >= C is block b - C
// of the second file.  So every block of the second file carries the
// group-wide number in its trailer, its map blocks sit at C + g * 512 + 1,
// and the block numbers its label names (UCI table, configuration block)
// are group-wide too.  The second file holds the application UCI: its
// global and routine directories are blocks C + 2 and C + 3, and its
// configuration block (C + 5) is the one the database open reads for the
// group.  No label names the other file: the start-up options name the
// second file (+ZVKAPPLID, +ZVKAPPLDB); the first label's capacity places it.
#pragma once
#include <cstdint>
#include <string>

namespace zvk {

// Builds block `block` (counted within the second file) of a second file
// of `blocks` blocks whose group numbers start at `base`.  appvol names
// the application volume and UCI (three letters); cfg, when not null, is
// the data area (1012 bytes) of the configuration block the file carries,
// else it carries none.  `blocks` must already be vol_create_size'd.
void vol_build_second_block(uint32_t block, uint32_t blocks, uint32_t base, const char* appvol,
                            const uint8_t* cfg, uint8_t* out);

// Writes a new second file of `blocks` blocks for the group whose first
// file is `first` (read, never changed).  Its configuration block is a copy
// of the first file's, whose application volume name it keeps unless
// appvol is given.  Refuses an existing file, a first file without a
// label or whose capacity is not whole groups, and a size that would
// number blocks past 24 bits.  Returns 0, or a host error number with a
// message in *err.
uint32_t vol_extend(const char* first, const char* second, uint32_t blocks, const char* appvol,
                    std::string* err);

}  // namespace zvk
