// Error names: each (class, code) pair maps to a five-letter name, whether
// the extra value is shown, and its ANSI error number.
#pragma once
#include <cstddef>

namespace zvk {

struct err_info {
    const char* name;   // five characters, padded with a blank ("PROT ")
    bool show_extra;
    int ansi;           // 0 = none
};

err_info err_lookup(int cls, int code);

// "<NAME>" + place + ":" + a + ":" + b + ":" + class + ":" + code + ":" [+ extra].
// Writes at most cap-1 characters and a NUL; returns the length.
size_t err_format(char* out, size_t cap, int cls, int code, const char* extra, bool has_extra,
                  const char* place, const char* dbg_a, const char* dbg_b);

}  // namespace zvk
