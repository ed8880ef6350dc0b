// Error names: the lookup of (class, code) in the error table and the
// error text shown in $ZE.
#include "base/errnames.h"

#include <cstdio>

namespace zvk {

err_info err_lookup(int cls, int code) {
    if (cls == 0) return {"SYSTM", true, 0};
    if (cls == 1 && code != 0 && code != 1) return {"CMMND", false, 0};
    if (cls < 1 || cls > 7 || code < 0 || code > 255) return {"SYNTX", false, 0};
    const uint16_t want = uint16_t(cls * 256 + code);
    size_t lo = 0, hi = sizeof kErrorTable / sizeof kErrorTable[0];
    while (lo < hi) {
        size_t mid = (lo + hi) / 2;
        if (uint16_t(kErrorTable[mid].id) < want) lo = mid + 1;
        else hi = mid;
    }
    if (lo < sizeof kErrorTable / sizeof kErrorTable[0] && uint16_t(kErrorTable[lo].id) == want)
        return kErrorTable[lo].info;
    return {"SYNTX", false, 0};   // a code without a name of its own
}

size_t err_format(char* out, size_t cap, int cls, int code, const char* extra, bool has_extra,
                  const char* place, const char* dbg_a, const char* dbg_b) {
    err_info info = err_lookup(cls, code);
    int n = std::snprintf(out, cap, "<%s>%s:%s:%s:%d:%d:%s", info.name, place ? place : "",
                          dbg_a ? dbg_a : "", dbg_b ? dbg_b : "", cls, code,
                          (info.show_extra && has_extra && extra) ? extra : "");
    if (n < 0) return 0;
    return size_t(n) < cap ? size_t(n) : cap - 1;
}

}  // namespace zvk
