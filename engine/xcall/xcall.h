// External calls as the engine makes them: the call record a package's call
// gate receives, the guarded invocation of a gate and the default gate that
// calls a plain library function; and the automation layer's services
// (the external-call registry and dispatcher among them), which the
// program wires in.
#pragma once
#include <cstdint>
#include <string_view>

#include "base/mval.h"

namespace zvk {

// The call record handed to a call gate.  The fields keep the system's
// order; this is a 64-bit process, so the three address fields are native
// pointers and the argument block stores 64-bit pointers for arguments
// passed by address (see `types` below).
struct xc_call {
    int32_t count;        // length of the argument block in 32-bit words
    const void* args;     // the argument block
    void* entry;          // the function to call
    int32_t status;       // 0 after a completed call, else the failure value
    int32_t result_type;  // 0 8-bit, 1 16-bit, 2-3 32-bit, 4 float, 5 double
    int32_t result_mode;  // 0 the value itself; 1 the function returns an address
    // When set: {n, then per call position the type of a by-value argument
    // (0-5) or kXcByAddress}; the block holds each position in turn, 4
    // bytes for types 0-4, 8 for a double and 8 for an address.  Null: the
    // block is `count` plain 32-bit words.
    const uint8_t* types;
    uint64_t reserved;
    union {
        uint8_t byte;
        uint32_t word;
        float f;
        double d;
        void* address;
        uint64_t bits;
    } result;
};

inline constexpr uint8_t kXcByAddress = 12;  // types entry of an argument passed by address
inline constexpr int32_t kXcNoGate = 1234;   // status of a call to a package without a gate
inline constexpr int32_t kXcTooManyWords = -1200;
inline constexpr int32_t kXcMaxWords = 125;

// A package's call gate: performs the call and stores the result.
using xc_gate = int32_t (*)(xc_call* call);

// Sets the status to 0 and runs the gate with the call; a null gate leaves
// status 1234 and calls nothing.  Nothing aborts a call half-way here (M
// errors never cross a called function), so a call that returns leaves
// the status 0.
void xc_pkg_init(xc_call* call, xc_gate gate);

// Names the external function the thread is calling while it lives.  A
// fatal signal raised inside the call (SIGSEGV, SIGBUS, SIGFPE, SIGILL,
// SIGABRT, SIGSYS) ends the job with one line naming the package, the entry
// and the signal, on standard error and in the host's system log; the
// process then ends by that signal.  Outside every scope such a signal is
// handled as it was before the first scope.  The texts must outlive the
// scope; scopes nest (a call back into M that calls out again).
struct CrashScope {
    CrashScope(std::string_view package_name, std::string_view entry_name);
    ~CrashScope();
    CrashScope(const CrashScope&) = delete;
    CrashScope& operator=(const CrashScope&) = delete;

    std::string_view package;
    std::string_view entry;
    const CrashScope* outer;
};

// The default gate.  More than 125 words: returns -1200 and calls nothing.
// Plain words (no types) are passed as 32-bit integers in batches of 0, 5,
// 10, 20, 40 or 125 (the function ignores the surplus); typed blocks pass
// each call position as its own C type.  The result is stored by its type
// and mode and its low 32 bits returned (a double's high 32 bits).
int32_t xc_call_default(xc_call* call);

// One member call on an automation object, as the engine builds it for each
// step of a member chain (on the string stack, for one call).  Arguments
// are in call order: entry 0 is kept for the value of a property put, then
// the named arguments and then the positional ones, each group last
// argument first.  ids[0] is the member, ids[1 .. named] the named
// arguments; names[0 .. named] the same as texts (null where the source gave
// an id), which getids turns into ids.
struct ObjCall {
    void* object = nullptr;            // the dispatch interface the step calls
    uint32_t argc = 0;                 // arguments, the named ones among them
    uint32_t named = 0;                // named arguments
    mval* args = nullptr;              // argc + 1 values
    int32_t* ids = nullptr;            // named + 1 ids
    const char16_t** names = nullptr;  // named + 1 zero-ended names, or null entries
};

// Invoke kinds of ObjCall requests.
inline constexpr uint16_t kObjMethod = 1;
inline constexpr uint16_t kObjGet = 2;
inline constexpr uint16_t kObjPut = 4;
inline constexpr uint16_t kObjPutRef = 8;

// What the engine asks of the automation layer.  The program installs its
// own before the engine starts; until then xcall_init and the others do
// nothing and xcall_dispatch is null (no registry).
struct AutomationServices {
    void (*xcall_init)();   // at system start: build the external-call registry
    void (*sysobj_init)();  // at the end of start-up: the system automation objects
    void (*term)();         // when the job halts, before the engine exits
    // The external call whose reference stands at pcodep, leaving pcodep
    // after it (its postcondition included); result null for the command
    // forms.  Null while no registry exists.
    void (*xcall_dispatch)(mval* result);

    // Automation objects.  An object value (MV_OBJ) holds a dispatch
    // interface; its length word is 1 when the value owns a reference.
    // Every call answers 0 or a failure code (an object-layer result code,
    // or a small conversion code), which the engine raises as an M error.
    // While null, objects cannot be made and every member call fails.
    void (*obj_addref)(void* iface);
    void (*obj_release)(void* iface);
    // $CREATEOBJECT by ProgID or "{CLSID}"; $GETOBJECT by file name and/or
    // class (mask bit 0 the path, bit 1 the class).  The result is an owned
    // object value; undefined after a failure.
    uint32_t (*obj_create)(unsigned mask, mval* out, const mval* name);
    uint32_t (*obj_get)(unsigned mask, mval* out, const mval* path, const mval* cls);
    // The ids of the member and named-argument names of a call.
    uint32_t (*obj_getids)(ObjCall* call);
    // Invokes the call (kObj* flags); the result, when one is asked for, is
    // an M value: an owned object, a number, a string (a long one as a long
    // string value), or the name of a temporary array local holding an
    // array.  By-reference arguments (MV_REF) are rebuilt from what the
    // member left in them.
    uint32_t (*obj_invoke)(ObjCall* call, uint16_t flags, mval* result);
    // The object of job n (the job's number plus the job-number base); with
    // no argument, of the current job.
    int32_t (*jobobj_get)(int argc, const mval* arg, mval* out);
};
extern AutomationServices automation_services;

// Installs the automation layer's services; returns the ones before.
AutomationServices automation_install(const AutomationServices& services);

// Whether an external-call registry exists.
bool xcall_any();

}  // namespace zvk
