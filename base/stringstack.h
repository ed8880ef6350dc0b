// The string stack: strings, temporary values and call tables of the running
// command are pushed on it and released by putting the pointer back.
// Growth is upward; every push tests the limit and raises (6,5) <STKOV>.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>
#include "base/errors.h"

// Exported under this name so that other code can push values and
// parameter tables.
extern "C" char* stap;

namespace zvk {

extern char* stap_level_base;  // where stap is reset before every command of the level
extern char* stap_limit;       // a push that would pass it raises (6,5)

// Make room for n bytes at stap; returns the old stap, advances it.
inline char* stap_push(size_t n) {
    if (size_t(stap_limit - stap) < n || stap > stap_limit) err_raise(err::STKOV_6_5);
    char* p = stap;
    stap += n;
    return p;
}

// Test that n bytes fit above stap without moving it.
inline void stap_need(size_t n) {
    if (size_t(stap_limit - stap) < n || stap > stap_limit) err_raise(err::STKOV_6_5);
}

// Align stap to the next 4-byte boundary (value records, tables).
inline void stap_align4() {
    uintptr_t a = (reinterpret_cast<uintptr_t>(stap) + 3) & ~uintptr_t(3);
    stap = reinterpret_cast<char*>(a);
}

// Align to 8 bytes; our 64-bit mval holds a pointer.
inline void stap_align8() {
    uintptr_t a = (reinterpret_cast<uintptr_t>(stap) + 7) & ~uintptr_t(7);
    stap = reinterpret_cast<char*>(a);
}

inline char* stap_push_bytes(const void* src, size_t n) {
    char* p = stap_push(n);
    if (n) std::memcpy(p, src, n);
    return p;
}

// Saves stap and puts it back when the scope ends.
class StapMark {
public:
    StapMark() : saved_(stap) {}
    ~StapMark() { stap = saved_; }
    StapMark(const StapMark&) = delete;
    StapMark& operator=(const StapMark&) = delete;
private:
    char* saved_;
};

}  // namespace zvk
