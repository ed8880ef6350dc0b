// Helpers shared by the intrinsic-function sources (fn_*.cpp); not for use
// outside them.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "base/errors.h"
#include "engine/vm/vm.h"
#include "engine/job/job.h"
#include "base/mval.h"
#include "base/stringstack.h"
#include "engine/functions/function_table.h"

namespace zvk::fn {

// The storage mark of a string with its canonic field dropped: results
// that refer into an argument keep where the text lives but are no longer
// the canonic text of a number.
inline uint8_t store_mark(const mval& s) { return uint8_t(s.flags & MF_STORE_MASK); }

// A result that refers to bytes of `s` in place.
inline void sub_string(mval* out, const mval& s, size_t from, size_t n) {
    out->set_str(s.str + from, uint16_t(n), store_mark(s));
}

// The empty string (storage mark 3: it needs no storage of its own).
inline void empty_string(mval* out) {
    static char nothing[1] = {0};
    out->set_str(nothing, 0, MF_STORE_CODE);
}

// Bytes [p, p+n) become a new string on the string stack.
inline void stack_string(mval* out, const char* p, size_t n) {
    if (n > 65535) err_raise(err::MXSTR_5_0, long(n));
    char* d = stap_push(n);
    if (n) std::memmove(d, p, n);
    out->set_str(d, uint16_t(n), MF_STORE_STAP);
}

// A 16-bit count or length word of the compiled code.
inline uint16_t next_word() { return *pcodep++; }

// The byte at offset i of the code at p.
inline uint8_t code_byte(const uint16_t* p, size_t i) { return reinterpret_cast<const uint8_t*>(p)[i]; }

// Search of t in s from byte offset `from`: the offset of the first
// occurrence, or -1.
long find_text(const char* s, size_t slen, const char* t, size_t tlen, size_t from);

// The entries of these files that the function table names are declared
// there (engine/functions/function_table.h).

// The job parameter table ($0, $n, $DATA($n)): {u16 count, 6 unused bytes,
// count mvals}, or null.
struct parm_table {
    uint16_t count;
    uint8_t unused[6];
    mval* entries() { return reinterpret_cast<mval*>(this + 1); }
};
inline parm_table* job_parms() { return cur_job ? cur_job->argtab : nullptr; }

}  // namespace zvk::fn
