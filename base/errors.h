// M errors: raised as one exception type carrying (class, code, extra).
// Classes 1-7 are M errors named by the error table; class 0 is an internal
// error whose code names the module.  Every handling frame (trap, DO or
// XECUTE level, direct mode, calls from other code) catches MError.
#pragma once
#include <cstdint>
#include <string>

namespace zvk {

struct MError {
    int cls;
    int code;
    std::string extra;   // extra text shown after the last colon (sizes, counts, host errors)
    bool has_extra = false;

    // The value passed to start-up failure reporting: class * 256 + code.
    int value() const { return cls * 256 + code; }
};

[[noreturn]] void err_raise(int cls, int code);
[[noreturn]] void err_raise(int cls, int code, long extra);
[[noreturn]] void err_raise_text(int cls, int code, const char* extra, size_t len);
[[noreturn]] void err_internal(int code);
[[noreturn]] void err_internal(int code, long extra);

}  // namespace zvk
