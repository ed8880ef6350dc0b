// The replication sets (grepl.h) and the global translation lists (gref.h)
// of the system configuration.  They live in the configuration block, in
// the area from byte 280 to byte 879, little-endian:
//
//   offset  size  field
//   0       2     bytes of content after this 8-byte header (0 = no tables)
//   2       1     R: replication sets
//   3       1     U: UCIs with translation lists
//   4       2     T: the translation table's size in units of 4 bytes
//   6       2     0
//   8             R sets, set k (from 1) the k-th: member count n (1-14),
//                 0, then n members of 4 bytes (system word, UCI word;
//                 system 0 = a UCI of this system)
//                 U entries of 6 bytes: UCI word, start of the list for
//                 "%" names, start of the list for other names (units of
//                 the table, 0 = none)
//                 zero bytes to the next multiple of 4 (from the area's start)
//                 the translation table, T x 4 bytes, in the layout gref.cpp
//                 reads (unit 0 is never a list start)
//
// The area is checked whole before anything of it is used: every count,
// list, entry and subscript-range list must lie inside it and end, every
// set number and UCI word must be possible.  A faulty area installs
// nothing.
#pragma once
#include <cstddef>
#include <cstdint>

namespace zvk {

inline constexpr size_t kCfgTables = 280;      // the area's offset in the configuration block
inline constexpr size_t kCfgTablesSize = 600;  // up to the before-image journal's fields at 880

// Faults of an area, as cfg_tables_install reports them.
enum : int {
    CT_OK = 0,
    CT_SIZE = 1,        // the counts do not fit the area or do not add up
    CT_SET = 2,         // a set with no member or more than 14
    CT_MEMBER = 3,      // a member whose UCI word names no possible UCI
    CT_UCI = 4,         // a list entry for a UCI that is not in use
    CT_START = 5,       // a list start outside the table
    CT_ENTRY = 6,       // an entry past the table, or a list without its last entry
    CT_SETNUM = 7,      // a replication set number that is not 1 to R
    CT_RANGE = 8,       // a subscript-range list outside the table or without end
    CT_NOCFG = 9,       // no configuration block to keep the area in
    CT_WRITE = 10,      // the configuration block could not be written
};

// Checks an area (len bytes, at most kCfgTablesSize) and, when it is sound,
// makes its tables the ones in use: the UCI entries of every group in use
// get their list starts.  The result is CT_OK or the first fault (the
// tables in use are then left as they were).  Tables replaced stay in
// memory, since remembered references may still point into them.
int cfg_tables_install(const uint8_t* area, size_t len);
// At start-up, after the groups are mounted: installs the area of the
// configuration block that was read; a fault is logged and no tables are
// used.
void cfg_tables_load();
// Stores an area in the configuration block (through the cache, so the
// before-image journal covers it) and in the configuration area read at
// start, and installs it: CT_OK or the fault.
int cfg_tables_store(const uint8_t* area, size_t len);
// Reads the configuration block again (through the cache) and installs
// its area: CT_OK or the fault (the tables in use then stay).
int cfg_tables_reload();
// The area as it is now in the configuration area (kCfgTablesSize bytes,
// zero when there is no configuration).
void cfg_tables_area(uint8_t* out);
// The configuration block's group-wide number (0 = none was read).
extern uint32_t cfg_block_number;

}  // namespace zvk
