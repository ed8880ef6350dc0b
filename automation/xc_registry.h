// The external-call registry: package descriptors, their signature and
// parameter tables, the package lists linked at start-up and the search list
// of packages tried for a call without a package name.
//
// A package is described once, in a table of (function, result, arguments)
// texts (xc_fn_spec); xc_package_build turns it into the descriptor the
// dispatcher reads.  Parameter texts:
//   [hidden] DIR TYPE [ "[" SIZE "]" ] [ "=" DEFAULT ] [ "@" POSITION ]
//   DIR   in | out | inout
//   TYPE  int long (signed 32-bit) | uint ulong (unsigned 32-bit)
//         &int &long &uint &ulong (the same by address) | double (by value)
//         text (NUL-terminated) | text8 | text16 (behind an 8- or 16-bit
//         length), all by address
//   "=" makes the argument optional with that default text ("=" alone: the
//   empty text); hidden arguments are never passed and always take their
//   default; "@" gives the call position when it differs from the M one.
// Result texts: none | int long uint ulong double | text* text16* (the
// function returns the address of its text).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "base/errors.h"
#include "engine/xcall/xcall.h"

namespace zvk {

inline constexpr size_t kXcMaxName = 24;  // package and function names
inline constexpr size_t kXcSearchSlots = 12;

// Parameter flag word.
namespace xcp {
inline constexpr uint32_t kDirIn = 1, kDirOut = 2, kDirInOut = 3;
inline constexpr uint32_t kOptNone = 1, kOptZero = 2, kOptRequired = 3, kOptAlways = 4, kOptDefault = 5;
inline constexpr uint32_t kKindText = 0, kKindSigned = 1, kKindUnsigned = 2, kKindNumber = 3,
                          kKindConverted = 4, kKindSkip = 5;
inline constexpr uint32_t kTypeI8 = 0, kTypeI16 = 1, kTypeI32 = 2, kTypeI32b = 3, kTypeFloat = 4,
                          kTypeDouble = 5, kTypeFixed = 6, kTypeCString = 7, kTypeText8 = 8, kTypeText16 = 9,
                          kTypeText32 = 10, kTypeRaw = 11;
inline constexpr uint32_t kResValue = 0, kResNone = 1, kResNonZeroFails = 2, kResZeroHostError = 3,
                          kResAddress = 4, kResZeroFails = 5;

constexpr uint32_t direction(uint32_t f) { return f & 3u; }
constexpr uint32_t mode(uint32_t f) { return (f >> 2) & 3u; }
constexpr uint32_t optionality(uint32_t f) { return (f >> 4) & 15u; }
constexpr uint32_t kind(uint32_t f) { return (f >> 8) & 15u; }
constexpr uint32_t type(uint32_t f) { return (f >> 12) & 15u; }
constexpr uint32_t treatment(uint32_t f) { return (f >> 16) & 15u; }
constexpr uint32_t size_source(uint32_t f) { return (f >> 20) & 3u; }
constexpr uint32_t outlen_source(uint32_t f) { return (f >> 22) & 3u; }
constexpr uint32_t make(uint32_t dir, uint32_t mode, uint32_t opt, uint32_t kind, uint32_t type,
                        uint32_t treat = 0) {
    return dir | (mode << 2) | (opt << 4) | (kind << 8) | (type << 12) | (treat << 16);
}
}  // namespace xcp

// A parameter or result descriptor.
struct xc_param {
    uint16_t position;  // 1-based slot in the native call
    uint16_t default_index;
    uint16_t size;    // text buffer size, or the M argument giving it (size source 1)
    uint16_t outlen;  // output length, or the argument carrying it
    uint16_t conv_in, conv_out;
    uint32_t flags;
};

// {length, text} of a default.
struct xc_default {
    uint32_t length;
    const char* text;
};

// A function signature: descriptor `first` is the result, the next `count`
// the parameters in M order.  A caller passes between count - optional -
// hidden and count - hidden arguments.
struct xc_sig {
    uint16_t count;
    uint16_t optional;
    uint16_t hidden;
    uint16_t first;
};

// A name-table entry; the table is sorted by unsigned byte comparison.
struct xc_name {
    const char* name;
    uint16_t index;
    uint8_t native;  // 1 native function, 0 M implementation
    uint8_t reserved;
};

// The label and routine of a function implemented in M.
struct xc_mentry {
    const char* label;
    const char* routine;
};

// A conversion entry (no built-in package uses one).
struct xc_conv {
    uint32_t word;
    uint16_t m_size;
    uint16_t outlen;
};

struct xc_pkg {
    xc_pkg* next;    // package chain
    void (*init)();  // initialisation function, may be null
    const xc_name* names;
    const xc_param* params;
    const xc_default* defaults;
    void* const* entries;  // by function index; null = not available
    const xc_sig* sigs;
    const xc_mentry* mentries;
    const xc_conv* convs;
    xc_gate const* converters;
    uint16_t flags;  // bit 0: run init through the gate under the guard
    uint16_t count;  // functions
    uint8_t name_len;
    uint8_t name_sum;
    char name[kXcMaxName + 1];
    xc_gate gate;  // null until linked: then the default gate
    const char* module;
};

struct xc_list {
    char version[8];
    xc_pkg* first;
    xc_list* next;
    uint16_t count;
    uint16_t name_len;
    const char* name;
};

struct xc_search_list {
    uint8_t count;
    xc_pkg* packages[kXcSearchSlots];
};

struct xc_root {
    char version[8];
    xc_list* lists;
    xc_pkg* packages;
    xc_search_list* search;
    const char* default_module;
    xc_gate default_gate;
};

// The registry root; null until xcall_registry_init.
extern xc_root* xc_registry;

// Builds the registry root and links the built-in list.
void xcall_registry_init();
// Appends a list to the root and gives its packages their gates; a package
// named ZVK becomes the search list's one entry.
void xcall_link_list(xc_list* header);

// The function of a package by name (binary search of its name table);
// null when it has none.
const xc_name* xc_find_function(const xc_pkg* pkg, const char* name, size_t len);
// The package of that name in the chain; null when none.
xc_pkg* xc_find_package(const char* name, size_t len, uint8_t sum);

// ---- describing a package -------------------------------------------------

struct xc_fn_spec {
    const char* name;
    const char* result;
    std::vector<const char*> params;
    void* entry;  // null: the function is not available in this build
};

// Builds the descriptor of a package from its functions (any order).  The
// descriptor and its tables live for the process.  A malformed text is a
// fault of this program: it throws std::logic_error at start-up.
xc_pkg* xc_package_build(const char* name, const std::vector<xc_fn_spec>& functions);

// The built-in packages, in link order: ZVK, ZVKAPI, ZVKSQL, MWAPI, MWIN, OLE.
xc_list* xc_builtin_list();

// Gives a function of a built-in package its entry point.  The layers
// above automation that implement a package's functions (the shell, the
// window model) call it once at start-up, before M code runs; false when
// the package or the function does not exist.
bool xc_set_entry(const char* package, const char* function, void* entry);

// Package makers (one file each).
xc_pkg* xc_package_zvk();
xc_pkg* xc_package_zvkapi();
xc_pkg* xc_package_zvksql();
xc_pkg* xc_package_mwapi();
xc_pkg* xc_package_mwin();
xc_pkg* xc_package_ole();

// The dispatcher: the external call whose reference is at pcodep.
void xcall_dispatch(mval* result);

// A native function cannot raise an M error across the call (no C++
// exception crosses a call made through the gate): it records the error
// here and returns; the dispatcher raises it once the call is back.
void xc_defer_error(int cls, int code);
// An M error that M code run by the native function ended with: raised
// as it was once the call is back.
void xc_defer_m_error(const MError& e);
// Raises a job interrupt after the call (LONGWAIT).
void xc_defer_interrupt();

}  // namespace zvk
