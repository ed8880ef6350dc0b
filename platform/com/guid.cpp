// The text form of identifiers.
#include "platform/com/guid.h"

#include <cstdio>

namespace zvk::com {

// Gives 32 zero-padded hex digits in the braced form that guid_parse reads back; the 38 characters
// and the NUL fit in buf.
std::string guid_format(const Guid& g) {
    char buf[40];
    std::snprintf(buf, sizeof buf, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", g.data1, g.data2,
                  g.data3, g.data4[0], g.data4[1], g.data4[2], g.data4[3], g.data4[4], g.data4[5], g.data4[6],
                  g.data4[7]);
    return buf;
}

}  // namespace zvk::com
