// Lowest layer of the M compiler: the engine-wide compiler state, the
// scanner over the source text and its character classes, the p-code
// emitters (with the swapped-order option), string and numeric literals and
// their conversions, the intrinsic-name table and the two sorted-table
// searches.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include "base/byteorder.h"
#include "engine/compiler/pcode.h"

namespace zvk {

// Character classes (returned by every compile routine for the character
// that ended its construct).
enum CharClass : uint8_t {
    CC_OTHER = 0, CC_END = 1, CC_LF = 2, CC_TAB = 3, CC_CR = 4,
    CC_ERROR = 6,   // not a character: an error word has been written, the line is abandoned
    CC_LETTER = 8, CC_DIGIT = 9, CC_DOT = 10, CC_CARET = 11, CC_AT = 12, CC_QUOTE = 13,
    CC_LPAREN = 14, CC_DOLLAR = 15, CC_PERCENT = 16, CC_APOS = 17, CC_MINUS = 18,
    CC_PLUS = 19, CC_RPAREN = 20, CC_COMMA = 21, CC_BLANK = 22, CC_SEMI = 23, CC_STAR = 24,
    CC_SLASH = 25, CC_HASH = 26, CC_BSLASH = 27, CC_UNDERSCORE = 28, CC_EQUALS = 29,
    CC_LT = 30, CC_GT = 31, CC_LBRACKET = 32, CC_RBRACKET = 33, CC_AMP = 34, CC_EXCL = 35,
    CC_QUERY = 36, CC_COLON = 37, CC_BAR = 38, CC_LBRACE = 39, CC_RBRACE = 40,
    CC_GRAVE = 41, CC_TILDE = 42,
};

extern const std::array<uint8_t, 256> kCharClass;

// Line flags (CmpState::line_flags).
enum : uint16_t {
    LF_DYNAMIC = 0x01,    // indirection, $$, ]], SSVN, $ZDATE, $ZHL, extension $Z names
    LF_ACTUALS = 0x02,    // an actual parameter list or a $$ call
    LF_BYREF = 0x04,      // a by-reference actual parameter
    LF_CONVERTED = 0x08,  // a literal was converted between number and text
    LF_COPY = 0x10,       // second compilation: emit copy markers (and 0x85 globals)
    LF_GLOBAL = 0x20,     // a global name was compiled
    LF_CONCAT = 0x40,     // a concatenation was compiled
    LF_SECOND = 0x80,     // this is the second compilation of the line
};

// Line-compile flags (CmpState::line_cmp_flags).
enum : uint16_t {
    LCF_ARGLESS_DO = 0x01,   // the line contains an argumentless DO
    LCF_NO_CONTROLS = 0x02,  // "/" controls of READ/WRITE compile to the empty marker
};

// Expression modes.
enum ExprMode : int { EM_ANY = 0, EM_TEXT = 1, EM_NUM = 2, EM_INT = 3 };

// First error of a compilation, kept for the routine compile report.
struct ErrPos {
    int32_t line = 0;            // line number current when the error was noted
    int32_t pos = 0;             // distance from the origin (plus bias)
    bool held = false;
    const char* origin = nullptr;
    int32_t bias = 0;
};

// The compiler state: one set of engine-wide cells, valid during one
// compilation (the engine compiles one thing at a time on its thread).
struct CmpState {
    const char* src = nullptr;   // next source character
    int32_t remain = 0;          // characters left after the cursor; <= 0 reads as end
    char* out = nullptr;         // next p-code byte (even at every word write)
    char* out_limit = nullptr;   // output must stay below; passing it raises (6,5) <STKOV>
    uint16_t line_flags = 0;
    uint16_t line_cmp_flags = 0;
    char* subs_ind_mark = nullptr;   // header of the last "@...@(" form
    const char* name_start = nullptr;  // last scanned name (extension names)
    uint16_t name_len = 0;
    ErrPos err;
    int32_t line_no = 0;         // line number for error notes (routine compile)
    uint8_t* clvntbl = nullptr;  // current compiled-local table, null for none
    bool swapped = false;        // write line-layer words and numbers byte-reversed
    uint32_t argcount = 0;       // arguments of the current command
    const uint8_t* labels = nullptr;  // label table of the routine being compiled
    const char* ext_list = nullptr;   // run-time extension names (commands, functions, variables)
    int depth = 0;               // nesting of expressions (bounded)
    uint16_t last_err = 0;       // the last expression error word written
    uint16_t last_err_pos = 0;   // and its position word
};
extern CmpState cst;

inline constexpr int MAX_NESTING = 160;   // nested expressions, parentheses and calls

// ---------------------------------------------------------------------------
// Scanning

inline int cls_next() {
    if (cst.remain <= 0) return CC_END;
    cst.remain--;
    return kCharClass[uint8_t(*cst.src++)];
}
inline int cls_peek() { return cst.remain <= 0 ? int(CC_END) : kCharClass[uint8_t(*cst.src)]; }
inline int cls_peek2() { return cst.remain <= 1 ? int(CC_END) : kCharClass[uint8_t(cst.src[1])]; }
inline int ch_peek() { return cst.remain <= 0 ? -1 : uint8_t(*cst.src); }
inline int ch_peek2() { return cst.remain <= 1 ? -1 : uint8_t(cst.src[1]); }
inline void step_back() { cst.src--; cst.remain++; }
inline void skip_char() { cst.src++; cst.remain--; }
inline bool is_name_start(int c) { return c == CC_LETTER || c == CC_PERCENT; }
inline bool is_name_char(int c) { return c == CC_LETTER || c == CC_DIGIT; }
inline char upper(char c) { return (c >= 'a' && c <= 'z') ? char(c - 32) : c; }

// Entered around every recursive compile step; raises (6,6) <STKOV> when
// the nesting of the source would pass MAX_NESTING or the C-stack limit.
void nest_enter();
inline void nest_leave() { cst.depth--; }
struct NestGuard {
    NestGuard() { nest_enter(); }
    ~NestGuard() { nest_leave(); }
};

// Note the first error position of the compilation (`at` is the failing
// character).
void err_note_pos(const char* at);
inline void err_note_here() { err_note_pos(cst.src); }

// ---------------------------------------------------------------------------
// Emitting

// Room for n more bytes of output, else (6,5) <STKOV>.
char* out_need(size_t n);

inline uint16_t get_w(const char* at) { uint16_t v; std::memcpy(&v, at, 2); return v; }
inline void put_w(char* at, uint16_t v) { std::memcpy(at, &v, 2); }
// Line-layer word or number: reversed in the swapped order.
inline void put_n16(char* at, uint16_t v) { put_w(at, cst.swapped ? bswap16(v) : v); }
inline uint16_t get_n16(const char* at) { uint16_t v = get_w(at); return cst.swapped ? bswap16(v) : v; }
inline uint32_t get_n32(const char* at) {
    uint32_t v; std::memcpy(&v, at, 4); return cst.swapped ? bswap32(v) : v;
}

// Expression word (operator, function, variable, literal head): never reversed.
inline void emit_w(uint16_t v) { put_w(out_need(2), v); cst.out += 2; }
// Line-layer word, count or other number: reversed in the swapped order.
inline void emit_n16(uint16_t v) { put_n16(out_need(2), v); cst.out += 2; }
inline void emit_n32(uint32_t v) {
    char* p = out_need(4);
    if (cst.swapped) v = bswap32(v);
    std::memcpy(p, &v, 4);
    cst.out += 4;
}
inline void emit_byte(uint8_t b) { *out_need(1) = char(b); cst.out++; }
inline void emit_bytes(const void* p, size_t n) {
    if (n) std::memcpy(out_need(n), p, n);
    cst.out += n;
}
inline void pad_even() {
    if (reinterpret_cast<uintptr_t>(cst.out) & 1) emit_byte(0);
}
// Reserve a word to be filled in later; returns its address.
inline char* reserve_w() { char* p = out_need(2); put_w(p, 0); cst.out += 2; return p; }

// Move n bytes of compiled code from `from` to `to`, keeping the
// subscript-indirection mark right.
void move_code(char* to, char* from, size_t n);

// The remaining-character count written after error words.
inline uint16_t remain_pos() {
    return cst.remain <= 0 ? 0 : cst.remain > 0xFFFF ? 0xFFFF : uint16_t(cst.remain);
}

// Write the expression error word for `code` (0xF1-0xFE) and its position at
// the output, note the position and stop the line (remaining count 0).
void emit_expr_error(int code);
// Write the last expression error again at `at` (the start of the operand
// that contained it), replacing that operand's code.
void reemit_expr_error(char* at);
// An operand routine that began writing at `at` failed with r: an
// expression error code (r > 0) replaces the operand's code as that
// error, an error word already inside it (r < 0) is written again at
// `at`.  Returns CC_ERROR.
int operand_failed(char* at, int r);
// Write a class-2 command error word (2,e) and its position; stops the line.
void emit_cmd_error(int e);

// ---------------------------------------------------------------------------
// Literals

// String literal at the cursor (after the opening quote when `quoted`).
// Returns 0, or an expression error code (EE_QUOTE, EE_LONGSTR).
int cmp_strlit(int mode, bool quoted);
// Numeric literal at the cursor (a digit, "." or "#"); `negated` when an
// odd run of "-" came before it.  Returns 0 or an expression error code.
int cmp_numlit(bool negated, int mode);
// A string literal holding exactly the given text (no quote processing).
void emit_text_literal(const char* p, size_t n);
// Emit the literal for an integer value (used for resolved labels, -1 etc).
void emit_int_literal(int32_t v);

// Literal conversions in place.  `start` is the start of an operand's code
// that is a single literal (optionally preceded by a copy marker) ending
// at cst.out.  Both set LF_CONVERTED.
void lit_to_text(char* start);
void lit_to_num(char* start);
// Kind of the literal that alone fills [start, end) (a copy marker in
// front allowed): 0 string, 1 number, -1 not a single literal.
int lit_single(const char* start, const char* end);
// Size in bytes of the literal whose head word is at `w`, 0 if not a literal.
size_t lit_size(const char* w);

// ---------------------------------------------------------------------------
// Intrinsic names

// Look up the "$" name at the cursor (after the "$"): consumes its letters
// and sets the scratch name.  Returns the special-variable code and the
// function code (255 for none) of the keyword row the name selects in the
// function table: the function code when "(" follows, else the special-
// variable code; the other is 255.
struct IntrinsicName {
    uint8_t sv;
    uint8_t fn;
};
IntrinsicName intrinsic_lookup();

// The full name of a function (pcode::FnCode) or special variable
// (pcode::SvCode) code, without "$" (the keyword of its primary row in the
// function table); null for a code no name has.
const char* intrinsic_name(uint8_t code, bool function);

// Sorted-table searches.
struct NameTabEntry {
    int16_t value;
    uint16_t offset;   // from base: a counted name (length byte, characters)
};
struct NameTab {
    const uint8_t* base;
    uint16_t count;
    const NameTabEntry* entries;   // sorted by name, plain byte order
};
int name_bsearch(const NameTab* table, const char* key, size_t len);

struct CodeTabEntry {
    int16_t code;
    int16_t offset;    // from base, sign-extended
};
struct CodeTab {
    uint16_t count;
    const uint8_t* base;
    const CodeTabEntry* entries;   // sorted by code ascending (signed)
};
const uint8_t* code_bsearch(const CodeTab* table, int code);

// Is the scratch name in a list of counted names (compared upper-cased)?
// The list is {16-bit byte length, counted names...}.
bool ext_name_in(const char* list);

}  // namespace zvk
