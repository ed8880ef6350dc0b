// M values and Variants where a local variable stands in: temporary array
// locals, long strings kept as chunks under a node, dimension strings, and
// whole arrays carried as sparse-array strings.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "automation/sparse_string.h"
#include "base/mval.h"
#include "engine/locals/locals.h"
#include "platform/com/variant.h"

namespace zvk {

// The counts of a dimension string "n~c1~...~cn": true when n >= 1 and
// each of the n counts is a run of digits >= 1 followed by "~" or the end
// (text after the n-th count is not examined).
bool dimstr_count(const char* p, size_t len, std::vector<uint32_t>* counts);

// The name of the next temporary array local: SA1 ... SA999999, SA0, SA1, ...
std::string tmp_array_next_name();
// The name the last temporary array local was given.
std::string tmp_array_last_name();
// Makes the next temporary array local, stores value at its top (an
// undefined value stores nothing) and turns value into a reference to it.
// A value that already is a reference is left as it is.
bool tmp_array_create(mval* value);

// Stores a value at a node; a long string value is stored as chunks of at
// most L - 4 characters under the subscripts 1, 2, ... below it (the node
// itself keeps no value).
void local_store_value(mval* value, DV* node);
// The joined values of a node's first-level children, in collation order:
// a string on the string stack, or a long string value when longer than
// L - 4.  False when no child has a value.
bool local_join_values(const DV* node, mval* out);

// The tree below a variable's top node, for the sparse-array string; false
// for a decimal subscript, which the string cannot carry.
bool local_to_sparse(const DV* top, SparseTree* out);
// Stores a decoded tree at a node (values longer than L - 4 are chunked).
void sparse_to_local(const SparseTree& tree, DV* top);

// A reference to the local a sparse-array string decodes into (a new
// temporary array local); false, and no local made, for a string that does
// not decode.
bool sparse_decode_to_ref(std::u16string_view units, mval* out);
// The sparse-array string of the referenced variable as a new string; null
// when it cannot be encoded.
com::Bstr sparse_encode_ref(const mval* reference);

// The dimension string of an array: its dimension count, then each
// dimension's element count.
std::string sa_dim_string(const com::SafeArray* sa);
// Reads a whole array into a local: into a new temporary array local whose
// reference goes to out when name is null, else into the named variable.
// The top value is the dimension string; each element is stored under its
// indices (from 0, dimension k in subscript position k).  An element of a
// type not carried, or one the array refuses, is left out.  False for a
// null array or one of interfaces.
bool sa_to_local(const com::SafeArray* sa, mval* out, NAMESTE* name);
// Writes the referenced local into the array the target holds, making one
// of strings from the top value's dimension string when it holds none.
// Elements whose node is missing or has no value are cleared.  False when
// there is no array and the top value is not a dimension string, or for no
// memory.
bool local_to_sa(const mval* reference, com::Variant* target);

// After a call, rebuilds the referenced variable from the by-reference
// argument it was passed as: the variable is killed, then receives the
// array (dimension string and elements), the decoded sparse-array string,
// or the plain value.  The reference a VT_DISPATCH slot held for the call
// is released once the variable holds its own.
void byref_writeback(com::Variant* arg, mval* reference);

// Kills the value and the whole subtree of the referenced variable.
void local_kill_ref(mval* reference);

// The referenced variable passed by reference: an object value as
// VT_BYREF VT_DISPATCH (one reference for the storage); with sparse, its
// sparse-array string; with a dimension string on top and children, an
// array of strings (VT_BYREF VT_ARRAY VT_BSTR); else its top value (its
// joined children when it has none), or the omitted argument when it has
// neither.
int ref_to_variant(com::Variant* out, const mval* reference, bool sparse);

}  // namespace zvk
