// Built-in code substitution at compile time: a few known routines,
// recognised by a hash of their source and by their name, get the text of
// certain lines replaced by built-in text before those lines are compiled.
// Every other routine is compiled as written.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace zvk {

struct rtn_desc;
struct rtn_line;

// The hash of the job's routine buffer: a 32-bit value, starting at 0, is
// rotated left by one bit for every byte of every line's stored text
// (label and formal list included) and the byte, taken as signed, is
// added; the top bit is cleared at the end.
uint32_t src_hash();
// The same over any byte sequences, for the lines handed in one by one.
uint32_t src_hash_step(uint32_t h, const char* text, size_t len);

// One recognised routine: its hash, its name and the family of lines
// replaced in it (1 to 5).  An entry without a name is never selected.
struct subst_routine {
    uint32_t hash;
    uint8_t namelen;
    const char* name;
    uint8_t family;
};

// The recognised routines and the built-in texts of each family.  A text
// is a 16-bit step s, a 16-bit length n, then n 16-bit units whose low
// bytes are the characters in stored order: the i-th stored character
// goes to the 1-based position p_i of the line, p_0 = s and p_(i+1) =
// p_i + s, less n when the sum passes n.
struct subst_table {
    const subst_routine* routines;
    size_t count;
    const uint16_t* const* texts[5];   // per family: texts 1..k, in order
};

// The system's own table: the recognised routines and their texts.
const subst_table& subst_own_table();
// The table in use (the system's own unless a test installed another);
// installing null puts the system's own back.  Returns the previous one.
const subst_table* subst_table_install(const subst_table* table);

// Number of texts (lines replaced) of a family 1..5; 0 for others.
size_t subst_family_size(int family);

// The substitution state of the buffer under the descriptor's name: the
// state of the matching routine (100, 200, 300, 400, 500), else 0.
int subst_select(const rtn_desc* desc);

// Decodes a built-in text into out.  False (out left empty) for a text
// whose step does not give every position exactly once.
bool subst_text(const uint16_t* text, std::string* out);

// Moves the state on over one line.  When the state replaces this line,
// the built-in text is placed in body and true is returned; the state
// then moves to its successor (0 after the last line of the family).
bool subst_step(int* state, const rtn_line* line, std::string* body);

}  // namespace zvk
