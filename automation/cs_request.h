// The client server's request reader: splits the bytes a client sent into
// one whole request of the client library's wire format (a field is a
// 4-byte big-endian length and its bytes; a request a code field, a count
// field and that many fields; a call's arrays and sparse arrays as the
// library sends them), and checks the limits the server puts on what one
// request may build.  START^%zvkcs serves what it reads (ZVK.CSREAD).
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zvk::cs {

// What one request may hold and build.
struct Limits {
    uint32_t field = 32000;     // bytes of one field or raw piece
    uint64_t total = 65536;     // bytes of the request, 4 more for each field or piece
    uint32_t args = 250;        // arguments of a call
    uint64_t nodes = 100000;    // elements of an array, nodes of a sparse array
    uint64_t build = 1048576;   // subscript text the sparse nodes of a request add up to
};

struct SparseNode {
    std::string subs;   // the subscript text, with the bytes shared with the node before
    std::string value;
};

// One argument of a call.  Types 4 and 5 are arrays, 8 and 9 sparse
// arrays, every other type a value.
struct Arg {
    int32_t type = 0;
    std::string value;
    std::vector<int32_t> counts;                              // an array's element count per dimension
    std::vector<std::pair<uint32_t, std::string>> elements;   // its non-empty elements by index
    bool has_top = false;                                     // a sparse array's top value
    std::string top;
    std::vector<SparseNode> nodes;
};

struct Request {
    std::string code;
    int32_t count = 0;
    std::vector<std::string> fields;   // every code but a call's
    std::string routine;               // a call's ("D", "DD", "DE")
    std::vector<Arg> args;
};

bool is_call(std::string_view code);

enum class Read { kMore, kReady, kError };

struct Outcome {
    Read state = Read::kMore;
    size_t used = 0;        // kReady: the request's bytes
    size_t want = 0;        // kMore: the bytes the reader needs before it can go on
    const char* error = ""; // kError: "SYNTX" (not in step), "MXSTR" (too large), "PASSWD" (before the login)
};

// Reads a request from the start of bytes into out; with out null the
// bytes are only checked (nothing is copied).  Before the login (logged_in
// false) only a login request is read, and no further than its code and
// count when it is not one.
Outcome read_request(std::string_view bytes, bool logged_in, Request* out, const Limits& limits = Limits());

// The global reference text of a request ([env]NAME(subscripts), or
// (subscripts) for a naked reference; an environment and the subscripts
// are quoted texts or integers) as M code: "^" and the text.  "" when the
// text is not such a reference.
std::string global_ref_code(std::string_view text);

// A subscript of a plain reference: a canonic integer or a text.
struct PlainSub {
    bool integer = false;
    int32_t number = 0;
    std::string text;   // a text's bytes, its doubled quotes made single
};

// The reference text of a global request when the server may serve it
// without M code, as the name and the subscripts: a name of 1 to 8
// characters ("%" or a letter, then letters and digits), and subscripts
// that are canonic integers of 1 to 9 digits (an optional "-" before one
// that is not 0) or quoted texts of printable characters (32 to 126).
// False for every other text (an environment, a naked reference, a
// longer name, other numbers), which M code serves as it always did.
bool plain_global_ref(std::string_view text, std::string* name, std::vector<PlainSub>* subs);

// A local variable name the server may serve without M code: 1 to 8
// characters, "%" or a letter then letters and digits, not beginning with
// "%zvkcs".
bool plain_local_name(std::string_view name);

}  // namespace zvk::cs
