// The text helpers every codec is built on: comma pieces, the strict number
// forms of attribute texts, the automatic-decimals number form, element
// references in hexadecimal, sorted name tables, and the OEM/ANSI
// conversion of texts marked as OEM texts.
#pragma once
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace zvk::mw {

// Splits a text at a delimiter.  The first piece is the text up to the
// first delimiter (all of it when there is none); a text that ends with the
// delimiter yields a final empty piece, so "a," gives "a" and "".
class PieceIter {
  public:
    explicit PieceIter(std::string_view text, char delim = ',');
    std::string_view piece() const { return piece_; }
    // False when no delimiter followed the current piece.
    bool next();
    // True when a delimiter follows the current piece.
    bool more() const { return !rest_.empty(); }
    // Extends the current piece over everything that remains, delimiters
    // included (a sample text after "CHAR," may hold commas).
    void take_rest();

  private:
    std::string_view piece_;
    std::string_view rest_;  // from the delimiter after the piece to the end
    char delim_;
};

// The strict number forms of attribute texts.  No blanks anywhere; digits
// are "0"-"9" only.  Each answers false on a refused text.
//   parse_int:    optional "+" or "-", then at least one digit; the
//                 magnitude must fit in 32 unsigned bits.
//   parse_ushort: parse_int with no "-", at most 65535.
//   parse_short:  parse_int within -32768..32767.
//   parse_hex:    at most 8 digits "0"-"9" or upper-case "A"-"F"; the empty
//                 text is 0.
//   parse_number: optional sign, digits, then optionally "." and at least
//                 one more digit: 5, -5, +.5, 2.25; not "", "-", ".", "5.",
//                 "1e3" or " 5".  Kept in single precision.
bool parse_int(std::string_view text, uint32_t& magnitude, int& sign);
bool parse_ushort(std::string_view text, uint16_t& out);
bool parse_short(std::string_view text, int16_t& out);
bool parse_hex(std::string_view text, uint32_t& out);
bool parse_number(std::string_view text, float& out);

// A number as attribute texts show it.  decimals -1: six significant
// digits, trailing zeros dropped (2.5, .125, -3, 1234570); decimals 0: the
// value rounded half away from zero to a 32-bit integer; decimals n > 0:
// exactly n digits after the point (1.50).  There is no "0" before the
// point (.05), a value that rounds to zero, and anything that is not a
// finite number, reads "0"; the text is at most 40 characters and a "-".
std::string format_float(double value, int decimals = -1);
void append_float(std::string& out, double value, int decimals = -1);
void append_int(std::string& out, long long value);

// An element reference inside an attribute text: 8 upper-case hexadecimal
// digits of its 32-bit engine form (serial in the high half).
void append_hex8(std::string& out, uint32_t value);

// Binary search in a table of names in ascending byte order; -1 when the
// text is no entry.  Matching is exact and case-sensitive.
int lookup_name(std::span<const std::string_view> sorted_names, std::string_view text);
// The name at an index, "?" outside the table.
std::string_view name_at(std::span<const std::string_view> names, int index);

// The OEM-character mode: while it is on, texts marked as OEM texts are
// converted from the OEM code page to ANSI on their way in and back on
// their way out; while it is off they pass unchanged.  The display's
// ZOEMDB attribute sets the mode; the codecs take it as an argument.
std::string oem_to_ansi_if(std::string_view text, bool oem_mode);
std::string ansi_to_oem_if(std::string_view text, bool oem_mode);

}  // namespace zvk::mw
