// M values and Variants: the conversions every object call passes through,
// both ways, for scalar values, plus the long string value that carries a
// text longer than the job's string limit, and the narrowing of M bytes to
// 16-bit code units through the ANSI code page (CP1252, one unit a byte).
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "base/mval.h"
#include "platform/com/variant.h"

namespace zvk {

// Result codes of the conversions.
enum : int {
    MVC_OK = 0,
    MVC_TARGET = 1,       // the target type cannot take this value
    MVC_VALUE = 2,        // the M value (or array) cannot be converted
    MVC_VARTYPE = 3,      // the Variant's type is not supported
    MVC_MEMORY = 6,       // out of memory, or the string stack is full
};

// Flags of variant_to_val.
enum : int {
    MVF_CLEAR_STRING = 1,  // clear the source after a string was taken from it
    MVF_OWNED = 2,         // an object result holds its own reference
    MVF_NO_ARRAYS = 4,     // arrays are not converted (code 3)
    MVF_NO_SPARSE = 8,     // sparse-array strings stay plain strings; no arrays
    MVF_PLAIN_TEXT = 16,   // sparse-array strings stay plain strings; arrays are converted
};

// One byte of the ANSI code page as a code unit and back; a unit the code
// page has no byte for becomes "?".
char16_t ansi_to_unit(uint8_t b);
uint8_t unit_to_ansi(char16_t u);
std::u16string ansi_to_units(std::string_view bytes);
std::string units_to_ansi(std::u16string_view units);

// The value's text (numbers as their canonic text) widened into buf: at
// most max units and a terminating zero (buf holds max + 1); returns the
// units written.  An object or undefined value gives the empty text.
size_t val_to_wide(char16_t* buf, const mval* value, size_t max);
// n bytes widened into buf (n + 1 units with the terminating zero).
void bytes_to_wide(char16_t* buf, const char* bytes, size_t n);

// The current job's string limit L (32768 without a job).  An ordinary
// string holds at most L - 4 characters.
uint32_t mval_string_limit();

// Long string value: an M string whose length field holds L - 3 and whose
// pointer is a buffer of the object layer (its byte-length prefix gives the
// true length).  Whoever receives one frees it with long_string_free.
bool is_long_string(const mval* v);
uint32_t long_string_len(const mval* v);
// Makes one over a copy of the bytes; false when no memory.
bool long_string_make(mval* out, const char* bytes, uint32_t n);
void long_string_free(mval* v);

// A new Variant from an M value (out is overwritten, not cleared).  With
// byref the Variant is VT_BYREF and points at storage of its own, which
// byref_storage_free releases.  A reference to a local always goes by
// reference (ref_to_variant); with sparse, as a sparse-array string.
int val_to_variant(com::Variant* out, const mval* value, bool byref, bool sparse = false);
void byref_storage_free(com::Variant* v);

// An M value from a Variant (by-reference Variants are followed).  Strings
// of up to L - 4 characters go on the string stack, longer ones become long
// string values.  A sparse-array string (unless MVF_NO_SPARSE) becomes a
// reference to a new temporary array local holding it (code 2 when it does
// not decode); an array becomes a reference to a new temporary array local
// (sa_to_local; code 2 when it cannot), or code 3 with MVF_NO_ARRAYS or
// MVF_NO_SPARSE.
int variant_to_val(mval* out, com::Variant* in, int flags);

// Stores an M value into an existing by-reference Variant, keeping its type.
int val_into_variant(com::Variant* target, const mval* value);
// Sets what a by-reference Variant points at to its empty value; 1 for a
// type that cannot be zeroed.
int variant_zero_target(com::Variant* target);
// Converts an M value to the type the target already has (array elements):
// true when converted.
bool val_to_typed_variant(const mval* value, com::Variant* target);

}  // namespace zvk
