// The p-code disassembler: compiled words as text, one line per command.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

namespace zvk {

// Writes the commands of the p-code words[0..count) (native order), one
// line each: the command's word offset, its keyword (with ":" and its
// postconditional), and its arguments by operand kind: string literals
// quoted, numbers, locals by letter, name or slot ("#n"), globals, operators
// in infix form within parentheses, functions and special variables by
// name, expression errors as "<3,e @pos>".  An argument whose layout the
// disassembler does not follow is shown as its words in hexadecimal, and
// so is the rest of the code after it.  Any word sequence is safe to pass:
// nothing is read outside the given words.
std::string disassemble(const uint16_t* words, size_t count);

}  // namespace zvk
