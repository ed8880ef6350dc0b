// The sparse-array string: a whole local array tree with arbitrary
// subscripts carried in one string of 16-bit code units.  It is an external
// format: the client libraries build and read it too.
//
// Layout, as bytes in the code-unit array; 32-bit and 16-bit integers are
// big-endian bytes wherever they fall, text is one code unit per byte of
// the ANSI code page:
//   unit 0xF0F0, the six units "SPARSE";
//   R (32 bits): the top value's length in units, 0xFFFFFFFF when the top
//     node has no value; then the R units of the value;
//   per node with a value, depth-first, children in collation order:
//     N (32 bits) new subscript-text units, P (16 bits) units shared with the
//     previous entry's subscript text, the N units, V (32 bits), V units of
//     value;
//   end: N = 0 and P = 0 (six zero bytes).
// The subscript text is the node's subscripts joined by ",": an integer as
// its decimal digits, a string in double quotes with inner quotes doubled.
//
// The end is written as a zero length followed by a zero tag because the
// client libraries read an entry's length and tag before they look at
// either, and stop only when both are zero; a string that ended right after
// the zero length would make them read past its end.  The decoder stops at
// the zero length, so it also reads strings that end there.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zvk {

// One subscript: an integer or a string.
struct SparseSub {
    bool is_int = false;
    int32_t num = 0;
    std::string text;
};

// A node that has a value, with its subscripts from the top down.
struct SparseNode {
    std::vector<SparseSub> subs;
    std::string value;   // M bytes
};

// The whole tree: the top value (when there is one) and the nodes in
// depth-first order, children in collation order.
struct SparseTree {
    bool has_top = false;
    std::string top;
    std::vector<SparseNode> nodes;
};

// The three tests: longer than 10 units, 0xF0F0, then "SPARSE".
bool is_sparse_string(std::u16string_view units);

// The subscript text of a list of subscripts.
std::string sparse_sub_text(const std::vector<SparseSub>& subs);
// Splits a subscript text at the commas outside quotes; false for a text
// that is not one (an empty or non-canonic integer subscript, a quote not
// closed, text after a closing quote, an integer beyond 32 bits).
bool sparse_split_subs(std::string_view text, std::vector<SparseSub>* out);

// False (out untouched) when a node has no subscript.
bool sparse_encode(const SparseTree& tree, std::u16string* out);
// False for anything that is not a whole, well-formed sparse-array string
// (a length or shared prefix beyond what is there, a bad subscript text, no
// end); out then holds the nodes read before the fault.
bool sparse_decode(std::u16string_view units, SparseTree* out);

}  // namespace zvk
