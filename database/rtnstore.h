// Routine storage in the database: the routine directory of each UCI (a
// B-tree of type-5 blocks keyed by the routine name, its bottom-level
// values the routine's first block) and the stored routine's block chain
// (a first block of type 6, continuation blocks of type 7 linked by the
// trailer's right link).  Installs the routine side's storage operations
// (database/database.h) and the KILL of a routine-directory reference.
//
// Chain layout (the header fields are named in database/database.h):
//   p-code blocks   the first block after its header and the compiled
//                   local-name table, then continuation blocks from offset
//                   0; lines {u16 count n, n words}, a 0x0000 word ends the
//                   block; line index at +1006 (first line), +1008 (first
//                   line whose offset byte gets 512 added), +1010 (last
//                   line) and one offset byte per line downward from +1005
//   label table     from offset 0 of the block after the p-code; entries
//                   {u8 length, u8 check, characters, u16 line high byte
//                   first}, a zero byte ends each block's part
//   source          after the label table (or in a block of its own):
//                   {u16 n, u8 label length, n bytes} padded even, ~k for
//                   k lines whose text was not kept, 0xFFFF at the end;
//                   +1022 of each source block counts the lines up to its
//                   last record
// Header words, the line index, source lengths and line counts are in the
// chain's byte order (+30: 1 little-endian, 0 reversed); +32 names the
// first block of the twin copy in the other order (0: none).
// Routine blocks use bytes 0-1011 and the word at +1022; the trailer's
// right link, own number and type are those of every block.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "database/database.h"

namespace zvk {


// A routine's chain built in memory: 1024-byte images, block 0 first.
// The header's label and source places hold chain positions; the block
// numbers are filled by rtn_chain_number once the blocks are known.
struct rtn_chain_build {
    std::vector<uint8_t> bytes;   // blocks() * 1024
    unsigned code_blocks = 0;
    unsigned lab_pos = 0;         // chain position of the label table's first block
    unsigned src_pos = 0;         // chain position of the first source block
    bool has_labels = false;
    bool swapped = false;         // the words are in the swapped byte order
    size_t blocks() const { return bytes.size() / 1024; }
    uint8_t* block(size_t i) { return bytes.data() + i * 1024; }
};

// Builds a routine's chain from its compiled object and its source lines.
// With swapped, the object was compiled in the swapped order and every
// word the chain itself adds (header words, line index, source lengths and
// line counts) is written byte-reversed too; the header's order byte says
// which order the chain is in.  saveopt non-zero keeps only the comment lines the option
// bits allow (0x02 drops ";" comments, 0x04 the first line, 0x08 ";;"
// lines); dropped lines are counted so that line numbers stay.  (6,14)
// <PGMOV> for a line that does not fit in an empty block, (6,25) for p-code
// past 255 blocks (the first and 254 further), a label table past 254
// blocks or source past 255.
void rtn_write_blocks(rtn_chain_build* out, const rtn_object& o, const rtn_line* source,
                      const char* name, size_t namelen, uint8_t saveopt, int32_t day, int32_t secs,
                      bool swapped = false);

// Writes the block numbers (numbers[i] for chain position i) into the
// header's label and source places and the right links of the trailers.
void rtn_chain_number(rtn_chain_build* chain, const int32_t* numbers);


// Sets the header's twin word: the first block of the copy in the other
// byte order (0: none), in the chain's own order.
void rtn_chain_twin(rtn_chain_build* chain, uint32_t twin);

// The words of a routine chain in its byte order: little-endian (this
// machine's, format below 5 or order byte 1) or byte-reversed.
uint16_t rtn_get16(const uint8_t* at, bool native);
void rtn_put16(uint8_t* at, uint16_t v, bool native);
uint32_t rtn_get32(const uint8_t* at, bool native);
void rtn_put32(uint8_t* at, uint32_t v, bool native);
// Whether a first block's words are in this machine's order.
inline bool rtn_native(const uint8_t* first) {
    return first[RH_FORMAT] < RH_FORMAT_CURRENT || first[RH_FORMAT] == RH_FORMAT_FRESH || first[RH_NATIVE] == 1;
}
// The header's twin word (0: none, or a header of an older format).
uint32_t rtn_twin_of(const uint8_t* first);
// Whether twin, the first block a chain's header (head, at block first)
// names as its twin, is one that may run in its place: a first block of
// the current format in the other byte order that names first back.  The
// load runs the twin of a chain in the other order only then; the volume
// checkers use the same test.
bool rtn_twin_sound(const uint8_t* head, uint32_t first, const uint8_t* twin);

// What keeps the engine from running a stored routine's code.  The load
// (rtn_load_code) refuses code with RCF_NO_CODE, RCF_ORDER or RCF_LINES,
// which the engine raises as (6,20) <PLDER>; code of RCF_FORMAT is linked
// but not run: (6,7) <PLDER>, as for reading its labels.  The volume
// checkers judge the code of every stored routine by the same function.
enum rtn_code_fault : int {
    RCF_NONE = 0,
    RCF_NO_CODE,   // the header counts no p-code blocks
    RCF_ORDER,     // words in the other byte order (with no twin to run instead)
    RCF_LINES,     // p-code lines that do not hold together
    RCF_FORMAT,    // a p-code format other than the current one
};
struct rtn_code_verdict {
    rtn_code_fault fault = RCF_NONE;
    unsigned block = 0;   // chain position of the block at fault
    size_t offset = 0;    // the byte in it that shows the fault
};
// Judges the p-code blocks of the chain that runs (the first block first,
// `blocks` of them: the header's count, as many as the load reads).
rtn_code_verdict rtn_code_check(const uint8_t* bytes, unsigned blocks);
const char* rtn_code_fault_text(rtn_code_fault f);

// Raises the count of routine-directory changes (rtn_dir_changes): a
// database opened afresh holds other directories.
void rtn_dir_changed();
// Makes the copies of routine code be compared with their chains again
// before they run: blocks of a mounted group changed on its system.
void rtn_code_recheck();

}  // namespace zvk
