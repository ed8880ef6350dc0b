// M errors: raised as one exception type carrying (class, code, extra).
// Classes 1-7 are M errors named by the error table; class 0 is an internal
// error whose code names the module.  Every handling frame (trap, DO or
// XECUTE level, direct mode, calls from other code) catches MError.
#pragma once
#include <cstdint>
#include <string>

#include "base/errnames.h"

namespace zvk {

struct MError {
    int cls;
    int code;
    std::string extra;   // extra text shown after the last colon (sizes, counts, host errors)
    bool has_extra = false;

    // The value passed to start-up failure reporting: class * 256 + code.
    int value() const { return cls * 256 + code; }
    bool is(err id) const { return cls == err_class(id) && code == err_code(id); }
};

// Raising an error by its id, with or without the extra value or text.
[[noreturn]] void err_raise(err id);
[[noreturn]] void err_raise(err id, long extra);
[[noreturn]] void err_raise_text(err id, const char* extra, size_t len);
// Raising an error whose class and code were computed at run time: a
// compile error kept in the p-code, a block-type check, a re-raise.
[[noreturn]] void err_raise_coded(int cls, int code);
[[noreturn]] void err_raise_coded(int cls, int code, long extra);
[[noreturn]] void err_internal(int code);
[[noreturn]] void err_internal(int code, long extra);

}  // namespace zvk
