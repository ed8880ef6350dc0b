// The pattern-match operator "?": the character classes, the matchers of
// the simple atom form and of the general form (with alternation), and
// the operator entries of optab (kind 10, columns 9 and 10).
#pragma once
#include <array>
#include <cstdint>

#include "base/mval.h"

namespace zvk {

// Class bits of every character: 0x01 E, 0x02 C, 0x04 L, 0x08 N, 0x10 P,
// 0x20 U.  A character matches a class atom when the bits meet its mask.
extern const std::array<uint8_t, 256> pat_class;

// Matches s against the pattern compiled at pcodep for the pattern word
// `word`: (n << 8) | 0xA9 with n simple atoms, or 0x01AA with the general
// form (the negation bit is not looked at).  pcodep moves past the pattern
// (and past the expression of an indirect pattern).  Errors: (6,5)
// <STKOV> when the string stack has no room for the match; for an
// indirect pattern (5,8) <INDER> for an empty text and (3,7) <SYNTX> for a
// text that is not a pattern.
bool pat_match_word(const mval& s, uint16_t word);

// The operator entries: the left operand is fetched as a string, then
// matched; the result is inverted by the negation bit.  A simple-form word
// without atoms raises (3,7) <SYNTX>.
int32_t op_pattern_atoms(uint16_t word);
int32_t op_pattern_general(uint16_t word);

}  // namespace zvk
