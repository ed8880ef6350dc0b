// Conversions between the value forms: numeric interpretation of texts,
// canonic texts of numbers, integer / decimal / double conversions.
// Texts produced here are written at the top of the string stack.
#pragma once
#include <cstdint>
#include <cstddef>
#include "base/mval.h"

namespace zvk {

// Set non-zero by a caller that wants to know whether a text is canonic;
// the scanners only ever clear it.  A text is canonic exactly when the scan
// consumed every character and the flag is still set afterwards.
extern int canon_flag;

// Numeric interpretation; out becomes integer or decimal.  Returns the
// number of characters not consumed.  Never raises: a text whose value lies
// beyond the decimal range gives the largest decimal of its sign, one below
// 1E-64 gives 0 (both clear canon_flag).  A number given as `s` is copied.
size_t str_to_num(const mval* s, mval* out);
size_t str_to_num(const char* p, size_t n, mval* out);
// Integer interpretation: fraction truncated, clamped to the 32-bit range.
int32_t str_to_int(const mval* s);
int32_t str_to_int(const char* p, size_t n);
// 1 when the text's numeric interpretation is non-zero.
int text_truth(const char* p, size_t n);

// Integer text on the string stack; canonic field 1.
void int_to_str(int32_t v, mval* out);
// Writes the integer's text at dst (at most 11 bytes); returns the length.
size_t int_to_text_any(int32_t v, char* dst);
// The same, a number from 0 to 999 (a subscript's, a counter's, a
// remainder's) written in place without a call.
inline size_t int_to_text(int32_t v, char* dst) {
    const uint32_t u = uint32_t(v);
    if (u < 10) {
        dst[0] = char('0' + u);
        return 1;
    }
    if (u < 100) {
        dst[0] = char('0' + u / 10);
        dst[1] = char('0' + u % 10);
        return 2;
    }
    if (u < 1000) {
        const uint32_t r = u % 100;
        dst[0] = char('0' + u / 100);
        dst[1] = char('0' + r / 10);
        dst[2] = char('0' + r % 10);
        return 3;
    }
    return int_to_text_any(v, dst);
}
// Canonic text of a number (decimal, or integer) on the string stack, flags
// 48; returns the number of digits before the decimal point.  `dec` is not
// changed; `out` may be the same value.
int num_to_str(const mval* dec, mval* out);
// Upper-case hexadecimal without leading zeros; the string stack advances
// by 8 bytes and the text fills the end of them.
void int_to_hex(mval* out, uint32_t v);
// Copies the text to dst (unless it is already there) and appends a NUL;
// returns the address after the NUL.  Numbers are written as their text.
char* val_to_cstr(const mval* s, char* dst);

// In-place conversions; types 6, 7 and 10 raise (5,12).
void val_to_bool(mval* v);
void val_to_int(mval* v);
void val_to_num(mval* v);
void val_to_dec(mval* v);
void val_to_str(mval* v);

// Truncates toward zero, clamps to the 32-bit range.
int32_t dec_to_int(const mreal* r);
// A decimal with exponent 0 and a mantissa below 2^31 becomes an integer.
void num_narrow(mval* v);
// A decimal whose value is a whole number of magnitude below 2^31, in any
// form (1E7, 10.0, a quotient), written to *out; false for any other value.
bool dec_exact_int(const mreal& r, int32_t* out);
// mant / 10^n truncated; *inexact (may be null) tells whether a non-zero
// digit was dropped.
uint64_t dec_scale_down(uint64_t mant, int n, bool* inexact);
double num_to_double(const mval* v);
// New integer or decimal value on the string stack.  Doubles beyond the
// decimal range (and infinities, NaN) raise (5,4); tiny ones give 0.
mval* double_to_num(double d);
// 10^e as a double, e from the exponent byte of an mreal (bits 0-6 hold the
// exponent + 64; bit 7, the sign, is ignored).
double pow10_double(int exp_byte);
// New decimal value 2^n on the string stack, 0 <= n < 275.
mval* pow2_to_num(int n);

// Powers of ten 10^0..10^19.
extern const uint64_t pow10_u64[20];

}  // namespace zvk
