// The message texts of the host error numbers this system reports (the
// numbering the system uses for host failures: 2 file not found, 5 access
// denied, ...), as the host's message lookup gives them.
#pragma once
#include <cstdint>
#include <string>

namespace zvk {

// The error number of a failed lookup: no text for a message number.
inline constexpr uint32_t kHostNoMessageText = 317;

// The text of a host error number (ending with a period and a CR LF, as
// message texts do); false when there is none.
bool host_error_text(uint32_t code, std::string* out);

}  // namespace zvk
