// The system's two code pages: ANSI (CP1252) and OEM (CP437, what the
// terminal font draws).  Tables made once through the host's converter.
#pragma once
#include <cstdint>

namespace zvk {

// The OEM code of each ANSI code 0x80-0xFF (index code - 0x80); a code
// with no OEM counterpart becomes "?".  128 entries, never null.
const uint8_t* host_ansi_to_oem();

}  // namespace zvk
