// The sparse-array string (an M array carried in one string of 16-bit
// units) and the sparse-array stream of the wire, each made from the
// other.  The string is the unit 0xF0F0, the six units "SPARSE", then the
// stream with its 4-byte lengths kept as their four bytes in wire order
// (two units), each 2-byte tag kept as its two bytes (one unit), and every
// data byte one unit through the ANSI code page.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace zvk::command {

// Longer than 10 units, 0xF0F0, then "SPARSE".
bool is_sparse_units(std::u16string_view units);

// The wire stream of a sparse string, up to and including its end (zero
// length, zero tag).  False when the string is not whole.
bool sparse_units_to_stream(std::u16string_view units, std::string* stream);

// Builds a sparse string while its stream is read piece by piece.
class SparseBuilder {
  public:
    SparseBuilder();
    void length(uint32_t word);     // a 4-byte length, as two units
    void tag(const char bytes[2]);  // a tag, as one unit
    void data(std::string_view bytes);
    void data(std::u16string_view units);  // data units kept as they are
    const std::u16string& units() const { return units_; }

  private:
    std::u16string units_;
};

}  // namespace zvk::command
