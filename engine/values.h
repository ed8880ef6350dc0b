// Conversions between the value forms: numeric interpretation of texts,
// canonic texts of numbers, integer / decimal / double conversions.
// Texts produced here are written at the top of the string stack.
#pragma once
#include <cstdint>
#include <cstddef>
#include "engine/mval.h"

namespace zvk {

// Set non-zero by a caller that wants to know whether a text is canonic;
// the scanners only ever clear it.
extern int canon_flag;

// Numeric interpretation; out becomes integer or decimal.  Returns the
// number of characters not consumed.
size_t str_to_num(const mval* s, mval* out);
size_t str_to_num(const char* p, size_t n, mval* out);
int32_t str_to_int(const mval* s);
int32_t str_to_int(const char* p, size_t n);
int text_truth(const char* p, size_t n);

void int_to_str(int32_t v, mval* out);
size_t int_to_text(int32_t v, char* dst);   // returns the length written
int num_to_str(mval* dec, mval* out);       // returns digits before the point
void int_to_hex(mval* out, uint32_t v);
char* val_to_cstr(const mval* s, char* dst);

void val_to_bool(mval* v);
void val_to_int(mval* v);
void val_to_num(mval* v);
void val_to_dec(mval* v);
void val_to_str(mval* v);

int32_t dec_to_int(const mreal* r);
void num_narrow(mval* v);
uint64_t dec_scale_down(uint64_t mant, int n, bool* inexact);
double num_to_double(const mval* v);
mval* double_to_num(double d);
double pow10_double(int exp_byte);
mval* pow2_to_num(int n);

}  // namespace zvk
