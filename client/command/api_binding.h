// The client API library bound at run time: loaded by name, its exports
// resolved by name in groups that tell what it offers.  The binding is
// module-wide and, once made, stays for the life of the module.
#pragma once
#include <cstdint>
#include <string>

#include "platform/com/hresult.h"

namespace zvk::command {

using com::HRESULT;

struct ApiBinding {
    bool bound = false;
    bool block_transfer = false;  // the second and third groups are there
    bool has_login3 = false;
    void* library = nullptr;

    // Required.
    int32_t (*initialize)() = nullptr;
    int32_t (*xecute)(int32_t, const char*, char*, int32_t) = nullptr;
    int32_t (*do_call)(int32_t, const char*, const char*, char*, int32_t) = nullptr;
    int32_t (*rundown)() = nullptr;
    int32_t (*login)(const char*, int32_t, char*, char*, const char*, int32_t, int32_t) = nullptr;
    int32_t (*logout)(int32_t) = nullptr;
    int32_t (*timeout)(int32_t, int32_t) = nullptr;
    // Second group.
    int32_t (*xecute2)(int32_t, const char*, char*, int32_t*) = nullptr;
    int32_t (*do2)(int32_t, const char*, const char*, char*, int32_t) = nullptr;
    int32_t (*login2)(const char*, int32_t, char*, char*, const char*, int32_t, int32_t,
                      const char*) = nullptr;
    int32_t (*keepalive)(int32_t) = nullptr;
    // Third group.
    int32_t (*start)(int32_t, const char*, char*, int32_t, int32_t*, int32_t) = nullptr;
    int32_t (*field)(int32_t, char*, int32_t, int32_t*, int32_t, const char*, int32_t, int32_t*) = nullptr;
    int32_t (*end_array)(int32_t, char*, int32_t, int32_t*, int32_t*) = nullptr;
    int32_t (*field_length)(int32_t, char*, int32_t, int32_t*) = nullptr;
    int32_t (*field_data)(int32_t, char*, int32_t, int32_t*) = nullptr;
    int32_t (*finish)(int32_t) = nullptr;
    int32_t (*error_number)(const char*) = nullptr;
    int32_t (*send)(int32_t, char*, int32_t, int32_t*, int32_t*, int32_t*, int32_t) = nullptr;
    int32_t (*block)(int32_t, char*, int32_t, int32_t*, int32_t, const char*, int32_t) = nullptr;
    // Optional.
    int32_t (*login3)(const char*, int32_t, char*, char*, const char*, int32_t, int32_t, const char*, char*,
                      int32_t) = nullptr;
    int32_t (*start2)(int32_t, const char*, char*, int32_t, int32_t*, int32_t, int32_t) = nullptr;
};

// The Unicode client library, bound by ordinal: each entry is looked up
// under the name that carries its number (ZVKU_<ordinal>).  Texts are
// UTF-16 units; request buffers, raw blocks and field lengths are bytes.
struct WideBinding {
    bool bound = false;
    void* library = nullptr;

    int32_t (*initialize)() = nullptr;  // 1000
    int32_t (*login3)(const char16_t*, int32_t, char16_t*, char16_t*, const char16_t*, int32_t, int32_t,
                      const char16_t*, char16_t*, int32_t) = nullptr;                         // 1003
    int32_t (*logout)(int32_t) = nullptr;                                                     // 1004
    int32_t (*keepalive)(int32_t) = nullptr;                                                  // 1005
    int32_t (*xecute2)(int32_t, const char16_t*, char16_t*, int32_t*) = nullptr;              // 1009
    int32_t (*timeout)(int32_t, int32_t) = nullptr;                                           // 1012
    int32_t (*error_number)(const char16_t*) = nullptr;                                       // 1013
    int32_t (*start)(int32_t, const char16_t*, char*, int32_t, int32_t*, int32_t) = nullptr;  // 1038
    int32_t (*field)(int32_t, char*, int32_t, int32_t*, int32_t, const char16_t*, int32_t,
                     int32_t*) = nullptr;                                                       // 1039
    int32_t (*finish)(int32_t) = nullptr;                                                       // 1040
    int32_t (*send)(int32_t, char*, int32_t, int32_t*, int32_t*, int32_t*, int32_t) = nullptr;  // 1041
    int32_t (*end_array)(int32_t, char*, int32_t, int32_t*, int32_t*) = nullptr;                // 1042
    int32_t (*field_length)(int32_t, char*, int32_t, int32_t*) = nullptr;                       // 1043
    int32_t (*field_data)(int32_t, char16_t*, int32_t, int32_t*) = nullptr;                     // 1044
    // Optional.
    int32_t (*block)(int32_t, char*, int32_t, int32_t*, int32_t, const char*, int32_t) = nullptr;  // 1046
    int32_t (*start2)(int32_t, const char16_t*, char*, int32_t, int32_t*, int32_t,
                      int32_t) = nullptr;  // 1047
};

// Binds the library at path (a name without "/" is looked for beside this
// module, then in the system's search path): loads it, resolves the
// groups, initialises it.  On failure everything is freed and *out is left
// unbound; the result tells why (0, or kErrNoLibrary).
HRESULT api_bind_library(const std::string& path, ApiBinding* out);

// The module's binding of the client API library ("libzvkapi.so"), made
// on first use.  Null when it cannot be bound.
ApiBinding* api_binding();

// The library name the module binds; tests point it at other builds
// before the first login.
void api_set_library_name(std::string name);

// Binds the Unicode library at path (looked for as api_bind_library does):
// every required ordinal must resolve and its initialisation succeed;
// otherwise it is freed and the result is kErrNoUnicodeLibrary.
HRESULT unicode_bind_library(const std::string& path, WideBinding* out);

// The module's binding of the Unicode library ("libzvkapiu.so"), made on
// first use; null when it cannot be bound.
WideBinding* unicode_binding();
void unicode_set_library_name(std::string name);

}  // namespace zvk::command
