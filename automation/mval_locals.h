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

// Kills the value and the whole subtree of the referenced variable.
void local_kill_ref(mval* reference);

// The referenced variable passed by reference: an object value as
// VT_BYREF VT_DISPATCH (one reference for the storage); with sparse, its
// sparse-array string; else its top value (its joined children when it has
// none), or the omitted argument when it has neither.
int ref_to_variant(com::Variant* out, const mval* reference, bool sparse);

}  // namespace zvk
