// Damaged volumes: a volume filled with known globals and routines, copies
// of it with bytes of chosen blocks changed (data bytes, the used-length
// word, right links, key prefix and length bytes, pointers, value types,
// block types and numbers), and the M lines that walk them.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "tests/fuzz/rng.h"

namespace zvk::fuzz {

struct Edit {
    uint32_t offset;             // byte offset in the volume file
    std::vector<uint8_t> bytes;  // what is written there
    std::string what;            // for the report: block, field
};

struct VolumeCase {
    std::vector<Edit> edits;
    std::vector<std::string> lines;  // the walk, in direct mode
};

// The lines that fill the pristine volume (several global trees, long
// values, a routine saved with ZSAVE).
std::vector<std::string> fill_lines();

class VolumeGen {
  public:
    // `image` is the filled volume; its blocks' trailers choose the targets.
    VolumeGen(uint64_t seed, const std::vector<uint8_t>& image) : r_(seed), image_(image) {}
    VolumeCase make();

  private:
    Edit damage(int block);
    std::vector<std::string> walk();

    Rng r_;
    const std::vector<uint8_t>& image_;
};

// Writes a case as text ("edit OFFSET HEX... ;what" and "line TEXT"), and
// reads it back, so that a failing case is kept and replayed.
std::string case_text(const VolumeCase& c);
bool parse_case(const std::string& text, VolumeCase* c);

}  // namespace zvk::fuzz
