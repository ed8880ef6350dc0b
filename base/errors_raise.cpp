// Raising M errors: every raise throws one MError.
#include "base/errors.h"

namespace zvk {

// Packs an id's class and code, or a pair taken as given, into the thrown MError; numeric extras
// travel as decimal text.
void err_raise(err id) { throw MError{err_class(id), err_code(id), {}, false}; }

void err_raise(err id, long extra) {
    throw MError{err_class(id), err_code(id), std::to_string(extra), true};
}

// Copied by length, so the text needs no closing NUL.
void err_raise_text(err id, const char* extra, size_t len) {
    throw MError{err_class(id), err_code(id), std::string(extra, len), true};
}

void err_raise_coded(int cls, int code) { throw MError{cls, code, {}, false}; }

void err_raise_coded(int cls, int code, long extra) {
    throw MError{cls, code, std::to_string(extra), true};
}

// Class 0 makes err_lookup answer SYSTM whatever the code.
void err_internal(int code) { throw MError{0, code, {}, false}; }

void err_internal(int code, long extra) { throw MError{0, code, std::to_string(extra), true}; }

}  // namespace zvk
