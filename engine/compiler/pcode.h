// P-code: the 16-bit word layouts that the compiler writes and the executor
// reads.  Compiled code is stored with routines, so every value here is a
// format: change nothing without changing both sides and the stored data.
//
// Words are little-endian 16-bit units on even addresses; every embedded
// byte item (string, name, literal tail) is padded to an even length.
//
// Two families of words meet in a line:
//   * command words: bits 4-9 the command code (row of the command table),
//     bits 0-3 and 10-15 meaning depends on the code;
//   * operand words (inside arguments): bits 4-7 the operand kind, bits 0-3
//     a sub-form or column, bits 8-15 kind-specific.  Expressions are in
//     prefix order: operator and function words come before their operands.
//
// Swapped byte order (ZSAVE for the other order): the words of the line
// and command layer (command, postconditional, repeat, level, end, error
// and argument-kind words) and every number (counts, lengths, slots,
// remaining-character positions, the 16-bit length of 0x0ED8 literals, the
// 32-bit values of numeric literals; an mreal as its two halves, each
// reversed, high half first) are byte-reversed.  Expression words
// (operators, functions, variables, literal heads, expression error words),
// byte fields and the characters of names and literals are not.
#pragma once
#include <cstdint>

namespace zvk::pcode {

// ---------------------------------------------------------------------------
// Line structure

inline constexpr uint16_t W_END = 0x0000;          // ends a line (and an empty target / empty arg)
inline constexpr uint16_t W_END_COMMENT = 0x0030;  // ends a line whose rest is a ";" comment (code 3)
inline constexpr uint16_t W_COND = 0x0010;         // postconditional (code 1), see cond_word()
inline constexpr uint16_t W_LEVEL = 0x03F0;        // dot level (code 63); level in bits 10-15
inline constexpr uint16_t W_FORMALS = 0x03C0;      // formal-list marker (code 60)
inline constexpr uint16_t W_EXTENDED = 0x03D0;     // extended command code (code 61)
inline constexpr uint16_t W_INDIRECT_END = 0x0070; // ends the code of an indirected argument list (code 7)
inline constexpr uint16_t W_ERR_CMMND = 0x0040;    // deferred (1,0) <CMMND>: command does not start with a letter
inline constexpr uint16_t W_ERR_SYNTX = 0x0041;    // deferred (1,1) <SYNTX>: bad character after keyword etc.
// The level field holds 6 bits: a line with more than 63 dots compiles to
// the level word of 63 followed by the error (2,12), so it is refused
// where it is reached instead of running at a wrong level.
inline constexpr int MAX_DOT_LEVEL = 63;

// Postconditional word: 0x0010 with the argument count n merged in
// (bits 10-15 n AND 63; bits 0-3 (n >> 6) AND 15 when n >= 64).  Followed by
// the condition operand, a 16-bit skip count and the conditioned command.
constexpr uint16_t cond_word(unsigned nargs) {
    uint16_t w = uint16_t(W_COND | ((nargs & 63u) << 10));
    if (nargs >= 64) w = uint16_t(w | ((nargs >> 6) & 15u));
    return w;
}
// Repeated command (code 2): the command's code in bits 10-15, runs-1 in bits 0-3.
constexpr uint16_t repeat_word(unsigned code, unsigned runs) {
    return uint16_t((code << 10) | 0x20u | ((runs - 1) & 15u));
}
inline constexpr int MAX_REPEAT = 16;
// Argument indirection (code 6): the command whose argument is indirect in bits 10-15.
constexpr uint16_t argind_word(unsigned code) { return uint16_t((code << 10) | 0x60u); }
// Deferred class-2 command error (code 5): (2,e), followed by a 16-bit source position.
constexpr uint16_t cmd_err_word(unsigned e) { return uint16_t((e << 10) | 0x50u); }
constexpr uint16_t level_word(unsigned level) { return uint16_t(W_LEVEL | ((level & 63u) << 10)); }
constexpr unsigned word_code(uint16_t w) { return (w >> 4) & 63u; }  // command code of a command word

// ---------------------------------------------------------------------------
// Command codes (rows of the command table, engine/commands/command_table.h).  Codes 64-68 are reached only
// through the extended-code word; 69 exists for the compiler only.

enum Cmd : uint8_t {
    C_NONE = 0,          // non-zero word with code 0: ends the line
    C_COND = 1,          // postconditional
    C_REPEAT = 2,        // repeated command
    C_COMMENT_END = 3,   // end of a line whose rest is a comment
    C_ERR1 = 4,          // deferred class-1 error, code in bits 0-3
    C_ERR2 = 5,          // deferred class-2 error, code in bits 10-15, position word follows
    C_ARGIND = 6,        // argument indirection, command in bits 10-15
    C_INDEND = 7,        // end of indirected code
    C_INVALID8 = 8,
    C_BREAK = 9,
    C_CLOSE = 10,
    C_DO = 11,
    C_ELSE = 12,
    C_FOR = 13,
    C_GOTO = 14,
    C_HALT = 15,
    C_HANG = 16,
    C_IF = 17,
    C_JOB = 18,          // also ZJOB
    C_KILL = 19,
    C_LOCK = 20,
    C_MERGE = 21,
    C_NEW = 22,
    C_OPEN = 23,
    C_PRINT_DUP = 24,    // duplicate of 40; no keyword emits it
    C_QUIT = 25,
    C_READ = 26,
    C_SET = 27,
    C_INVALID28 = 28,
    C_USE = 29,
    C_VIEW = 30,
    C_WRITE = 31,
    C_XECUTE = 32,
    C_INVALID33 = 33,
    C_ZALLOCATE = 34,
    C_ZDEALLOCATE = 35,
    C_ZFLUSH = 36,
    C_ZINSERT = 37,
    C_ZLOAD = 38,
    C_INVALID39 = 39,
    C_PRINT = 40,        // PRINT and ZPRINT
    C_ZREMOVE = 41,
    C_ZSAVE = 42,
    C_ZZVK = 43,
    C_SET_LOCAL = 44,    // SET of one local (fast form)
    C_SET_GLOBAL = 45,   // SET of one global (fast form)
    C_ZUSE = 46,
    C_ZQUIT = 47,
    C_ZGO = 48,
    C_ZWRITE = 49,
    C_ZTRAP = 50,
    C_ZNEW = 51,
    C_ZSYNC = 52,
    C_ZCALL = 53,
    C_TROLLBACK = 54,
    C_TCOMMIT = 55,
    C_TRESTART = 56,
    C_TSTART = 57,
    C_ZCMD_OLD = 58,     // extension command, older code
    C_ASSIGN = 59,       // also ZSETOBJ
    C_FORMALS = 60,
    C_EXTENDED = 61,
    C_INVALID62 = 62,
    C_LEVEL = 63,
    C_ESTART = 64,
    C_ESTOP = 65,
    C_ETRIGGER = 66,
    C_EXTENSION = 67,
    C_EXT_ARGIND = 68,
    C_H = 69,            // "H": HALT or HANG, chosen from the argument; never emitted
    C_COUNT = 70,
};

// Extended command codes: low byte of the word after W_EXTENDED.
inline constexpr uint8_t XC_ESTART = 0x40;
inline constexpr uint8_t XC_ESTOP = 0x41;
inline constexpr uint8_t XC_ETRIGGER = 0x42;
inline constexpr uint8_t XC_EXTENSION = 0x43;
inline constexpr uint8_t XC_ARGIND = 0x44;   // high byte: the extended command's code
inline constexpr uint8_t XC_FIRST = 0x40;
inline constexpr uint8_t XC_LAST = 0x44;     // a low byte outside XC_FIRST..XC_LAST is invalid

// ---------------------------------------------------------------------------
// Deferred errors

// Class-2 command errors (2,e) written as cmd_err_word(e), position.
enum CmdErr : uint8_t {
    CE_TRANSACTION_ARG = 1,  // TSTART/TCOMMIT/TRESTART/TROLLBACK arguments
    CE_ZFLUSH_COLON = 2,     // ZFLUSH without ":"
    CE_EQUALS = 3,           // missing "="
    CE_NOT_VARIABLE = 4,     // target is not a variable, bad READ target
    CE_GLOBAL = 5,           // a global where none is allowed
    CE_FUNCTION = 6,         // "$" name where none is allowed <FUNCT>
    CE_NOPGM = 7,            // entry reference: "^" not followed by a routine <NOPGM>
    CE_LINER = 8,            // entry reference: bad label/routine <LINER>
    CE_PCERR = 11,           // READ * with "#" <PCERR>
    CE_OTHER = 12,           // any other argument error <SYNTX>
    CE_CMMND = 13,           // unknown command (raised by the extension row) <CMMND>
};

// Expression errors: word 0x00F0 OR code, then a 16-bit source position
// (characters remaining at the error).  Operand kind 15: raises (3, code).
// The word always stands where an operand is read, in place of the
// operand (or the whole expression) that failed, so it is raised when the
// failing place is evaluated.  A repeated formal parameter gives the word
// (position << 8) | 0xF2 without a position word, in place of that name,
// counted among the formals.
inline constexpr uint16_t W_EXPR_ERR = 0x00F0;
enum ExprErr : uint8_t {
    EE_FUNCT = 0xF1,      // (3,1) function name not in the table
    EE_DUP_FORMAL = 0xF2, // (3,2) formal parameter named twice; its position in the high byte
    EE_QUOTE = 0xF4,      // (3,4) string literal not closed
    EE_PAREN = 0xF6,      // (3,6) ")" missing
    EE_OPERAND = 0xF7,    // (3,7) no operand, bad pattern code
    EE_NOT = 0xF8,        // (3,8) bad character after "'"
    EE_ARGS = 0xF9,       // (3,9) bad function arguments, bad pattern
    EE_REPEAT = 0xFA,     // (3,10) pattern repeat maximum below minimum
    EE_LONGSTR = 0xFC,    // (3,12) string literal over 65535 characters
    // Not a class-3 error: a "#" hexadecimal literal of 2^56 or more, which
    // no numeric form can hold.  The executor raises (5,4) <MXNUM> for this
    // word instead of (3,14).
    EE_MXNUM = 0xFE,
};
// An expression error word where a DO or ZCALL argument's first byte is
// read: the compiler leaves one in place of an external reference or object
// method call it could not compile.  No reference's form byte is of this
// shape (entry references have 0 in the low four bits, external references
// are 0x09 or 0x89, object method calls 0x0A), so the handler raises the
// word's error.
inline constexpr bool is_expr_error_word(uint16_t w) { return (w & 0xF0u) == 0xF0u && (w & 0x0Fu) != 0; }
inline constexpr uint16_t W_DOT_INDIRECT_ERR = 0x00F8;  // "." before "@": (3,8) without position
inline constexpr uint16_t W_EMPTY_ARG = 0xFFFF;         // argument position left empty (kind 15 code 15)

// ---------------------------------------------------------------------------
// Operand kinds (bits 4-7 of an operand word)

enum Kind : uint8_t {
    K_STR_SHORT = 0,   // length in bits 0-3, first char in bits 8-15, rest follows
    K_STR_LONG = 1,    // length bits 0-3 * 256 + bits 8-15, characters follow
    K_STR_CANON_INT = 2,  // as K_STR_SHORT, canonic text of an integer
    K_STR_CANON_NUM = 3,  // as K_STR_LONG, canonic text of a non-integer number
    K_INT_SMALL = 4,   // value bits 0-3 * 256 + bits 8-15
    K_INT_NEG = 5,     // minus that value
    K_NUMBER = 6,      // numeric literal, form in bits 0-1
    K_LOCAL = 7,
    K_GLOBAL = 8,
    K_NAME_IND = 9,    // name indirection
    K_TRUTH = 10,      // operators/functions, column in bits 0-3
    K_INTEGER = 11,
    K_NUMERIC = 12,
    K_STRING = 13,
    K_VALUE = 14,
    K_ERROR = 15,      // expression error, class-3 code in bits 0-3
};
constexpr unsigned word_kind(uint16_t w) { return (w >> 4) & 15u; }

// ---------------------------------------------------------------------------
// Literals

// String literals.
inline constexpr uint8_t L_STR_SHORT = 0x00;   // | length (0-15); high byte first char
inline constexpr uint8_t L_STR_LONG = 0x10;    // | length >> 8; high byte length & 0xFF (16-4095)
inline constexpr uint8_t L_CANON_INT = 0x20;   // short layout, canonic integer text
inline constexpr uint8_t L_CANON_NUM = 0x30;   // long layout, canonic number text
inline constexpr uint16_t W_STR_HUGE = 0x0ED8; // then 16-bit length (4096-65535), characters
inline constexpr unsigned STR_SHORT_MAX = 15;
inline constexpr unsigned STR_LONG_MAX = 4095;
inline constexpr unsigned STR_MAX = 65535;

// Numeric literals.
inline constexpr uint8_t L_INT_SMALL = 0x40;   // | value >> 8; high byte value & 0xFF (0-2047)
inline constexpr uint8_t L_INT_NEG = 0x50;     // the same, negated
inline constexpr uint16_t W_INT32 = 0x0060;    // then 32-bit signed value
inline constexpr uint8_t L_DEC16 = 0x61;       // high byte exponent+sign byte; 16-bit mantissa follows
inline constexpr uint8_t L_DEC32 = 0x62;       // high byte exponent+sign byte; 32-bit mantissa follows
inline constexpr uint16_t W_DEC64 = 0x0063;    // then the 8-byte mreal (lo word, hi word)
inline constexpr unsigned SMALL_INT_MAX = 2047;  // the compiler's bound (the word holds 4095)
inline constexpr unsigned SMALL_INT_FIELD_MAX = 4095;  // what the 12-bit field holds (resolved labels)

constexpr uint16_t small_int_word(unsigned v, bool neg) {
    return uint16_t((neg ? L_INT_NEG : L_INT_SMALL) | (v >> 8) | ((v & 0xFFu) << 8));
}
// The value a small integer word holds (its sign is its kind's).
constexpr int32_t small_int_value(uint16_t w) { return int32_t(((w & 15u) << 8) | (w >> 8)); }
constexpr uint16_t short_str_word(unsigned len, unsigned char first, uint8_t form = L_STR_SHORT) {
    return uint16_t(form | len | (unsigned(first) << 8));
}
constexpr uint16_t long_str_word(unsigned len, uint8_t form = L_STR_LONG) {
    return uint16_t(form | (len >> 8) | ((len & 0xFFu) << 8));
}

// ---------------------------------------------------------------------------
// Variables

// Locals.
inline constexpr uint8_t V_LOCAL_LETTER = 0x70;  // high byte: the letter; no subscripts
inline constexpr uint8_t V_LOCAL_NAMED = 0x71;   // high byte nsubs; word {len, first char}; rest of name
inline constexpr uint8_t V_LOCAL_SLOT = 0x72;    // high byte nsubs; 16-bit slot
inline constexpr unsigned MAX_SUBSCRIPTS = 254;
inline constexpr unsigned NAME_SIGNIFICANT = 8;

// Globals: (nsubs << 8) | form.
inline constexpr uint8_t V_GLOBAL_NAKED = 0x80;  // ^( ...
inline constexpr uint8_t V_GLOBAL = 0x81;        // ^name: counted name follows
inline constexpr uint8_t V_GLOBAL_EXT = 0x82;    // ^[env] / ^|env|: env expr, [0x84 env2], reference proper
inline constexpr uint8_t V_GLOBAL_BLANK = 0x83;  // "^" followed by a blank
inline constexpr uint8_t V_GLOBAL_ENV2 = 0x84;   // before the second environment expression
inline constexpr uint8_t V_GLOBAL_COPY = 0x85;   // ^name in a second compilation with copy flag
inline constexpr uint8_t V_SSVN = 0x86;          // ^$name: counted name follows

// Name indirection in a target: (flags << 8) | 0x90, then the operand.
inline constexpr uint8_t V_NAME_IND = 0x90;
inline constexpr uint16_t W_INDIRECT = 0x0390;   // "@" operand in an expression
// Subscript indirection "@X@(subs)": the header (n << 8) | 0x93, a 16-bit
// count of the words of the n subscripts, and the subscripts (text mode)
// follow the indirect operand X.
inline constexpr uint8_t V_SUBS_IND = 0x93;
constexpr uint16_t name_ind_word(unsigned flags) { return uint16_t(((flags & 0xFFu) << 8) | V_NAME_IND); }

// Target flags passed to the variable-target compiler (they are also the
// high byte of a command's name-indirection word).
inline constexpr uint16_t VF_LOCAL_TABLE_OFF = 0x1000;  // compiler-internal: no compiled-local table

// ---------------------------------------------------------------------------
// Other operand words

inline constexpr uint16_t W_DOLLAR_N = 0x03EF;    // "$" digits: 16-bit n (0-9) follows
inline constexpr uint16_t W_EMPTY_PARAM = 0x14EF; // empty actual parameter
inline constexpr uint16_t W_BYREF = 0x00E0;       // ".name" actual parameter; variable follows
inline constexpr uint16_t W_DOT_NAME = 0x18EF;    // "." local name inside an expression
inline constexpr uint16_t W_EXTRINSIC = 0x00E2;   // "$$": entry reference, then 0x0000
inline constexpr uint16_t W_EXTCALL = 0x00EB;     // "$&", $ZCALL: external reference follows
inline constexpr uint16_t W_COPY = 0x01D8;        // copy marker (second compilation)
// Object member chain: 0x17EF, a word {0, member count}, the base object
// operand, then per member a word {arguments + 1 (0 without parentheses),
// form} and the member: form 1-63 a name of that many characters, one
// 16-bit word each; form 255 a 32-bit dispatch identifier.  Arguments, in
// source order: an expression, 0x14EF for an empty one, 0x00E0 and a
// variable for ".name", or 0x1DEF, a word {0, form}, the name or
// identifier, then the value (a named argument).
inline constexpr uint16_t W_MEMBERS = 0x17EF;
inline constexpr uint16_t W_NAMED_ARG = 0x1DEF;   // in front of a named member argument
inline constexpr uint16_t W_EXT_FUNC = 0x11EF;    // extension $Z function: {argc, len}, name, args
inline constexpr uint16_t W_EXT_SVAR = 0x12EF;    // extension $Z variable: {0, len}, name
inline constexpr uint8_t MEMBER_DISPID = 255;     // member form: "^" number (32-bit dispatch id)
inline constexpr unsigned MAX_MEMBER_NAME = 63;
inline constexpr unsigned MAX_MEMBERS = 255;

// External references ("$&", $ZCALL, ZCALL, DO &): a flags byte, the
// package name length p, when p > 0 a byte with the sum of its characters
// and the package name, the function name length and name; then, word
// aligned, a 16-bit count of the words of the argument code (the words
// after the argument-count word), the 16-bit argument count, the arguments.
// $ZCALL adds a 0x0000 word after the reference.
inline constexpr uint8_t XR_FLAGS = 0x09;
inline constexpr uint8_t XR_FLAGS_ARGS = 0x89;

// ---------------------------------------------------------------------------
// Operators (bit 15 set: negated with "'")

inline constexpr uint16_t OP_NEGATE = 0x8000;
inline constexpr uint16_t OP_NOT = 0x00A0;        // unary '
inline constexpr uint16_t OP_EQ = 0x00A1;
inline constexpr uint16_t OP_LT = 0x00A2;
inline constexpr uint16_t OP_GT = 0x00A3;
inline constexpr uint16_t OP_CONTAINS = 0x04A4;   // [
inline constexpr uint16_t OP_FOLLOWS = 0x00A5;    // ]
inline constexpr uint16_t OP_AND = 0x00A6;
inline constexpr uint16_t OP_OR = 0x00A7;
inline constexpr uint16_t OP_SORTS_AFTER = 0x00AB;  // ]]
inline constexpr uint8_t OP_PATTERN = 0xA9;       // (n << 8) | 0xA9: n simple atoms
inline constexpr uint16_t OP_PATTERN_GENERAL = 0x01AA;
inline constexpr uint16_t OP_PLUS = 0x00C0;       // unary +
inline constexpr uint16_t OP_MINUS = 0x00C1;      // unary -
inline constexpr uint16_t OP_ADD = 0x00C2;
inline constexpr uint16_t OP_SUB = 0x00C3;
inline constexpr uint16_t OP_MUL = 0x00C4;
inline constexpr uint16_t OP_POWER = 0x04CD;      // **
inline constexpr uint16_t OP_DIV = 0x00C5;
inline constexpr uint16_t OP_INTDIV = 0x00C6;     // "\"
inline constexpr uint16_t OP_MOD = 0x00C7;        // #
inline constexpr uint8_t OP_CONCAT = 0xD0;        // (n << 8) | 0xD0: n+1 operands
inline constexpr unsigned CONCAT_MAX_N = 62;
constexpr uint16_t concat_word(unsigned n) { return uint16_t((n << 8) | OP_CONCAT); }

// Pattern atoms (simple form): {min16, max16, mask8, len8, chars padded}.
inline constexpr uint16_t PAT_NO_MAX = 0x7FFF;
inline constexpr uint8_t PAT_MASK_LITERAL = 0x80;
inline constexpr uint8_t PAT_MASK_INDIRECT = 0x40;  // "?@expr": the atom {0, 0, 0x40, 0}, then the operand
inline constexpr uint8_t PAT_E = 0x01, PAT_C = 0x02, PAT_L = 0x04, PAT_N = 0x08, PAT_P = 0x10,
                         PAT_U = 0x20, PAT_A = 0x24;
// General form: short numbers (one byte below 240, else 0xF0|(v>>8), v&0xFF), max 4095.
inline constexpr unsigned PAT_GENERAL_MAX = 4095;
inline constexpr uint8_t PAT_ALTERNATION = 0x40;

// ---------------------------------------------------------------------------
// Special variables: word by special-variable code (the name table's code).

enum SvCode : uint8_t {
    SV_HOROLOG = 0, SV_IO, SV_JOB, SV_STORAGE, SV_TEST, SV_X, SV_Y, SV_ZA, SV_ZB, SV_ZC,
    SV_ZERROR, SV_ZNAME, SV_ZREFERENCE, SV_ZTRAP, SV_ZVERSION, SV_ZORDER, SV_PRINCIPAL,
    SV_ZLEVEL, SV_DEVICE, SV_KEY, SV_ZTIMER, SV_TLEVEL, SV_TRESTART, SV_SYSTEM, SV_QUIT,
    SV_STACK, SV_ESTACK, SV_ETRAP, SV_ECODE, SV_ZVKOBJECTS, SV_EREF, SV_PDISPLAY,
    SV_COUNT, SV_NONE = 255,
};
inline constexpr uint16_t kSvWord[SV_COUNT] = {
    0x00D7, 0x00BB, 0x00CA, 0x00C9, 0x00A8, 0x00B8, 0x00B9, 0x00CB, 0x00CC, 0x00CF,
    0x00DE, 0x01DE, 0x07DE, 0x02DE, 0x03DE, 0x06DE, 0x00B7, 0x00BC, 0x02D8, 0x03D8,
    0x01BF, 0x02BF, 0x03BF, 0x06D8, 0x00BD, 0x04BF, 0x05BF, 0x0AD8, 0x0BD8, 0x1AEF,
    0x0CD8, 0x24EF,
};
// A "." member chain after these special variables changes their word.
inline constexpr uint16_t SV_IO_OBJECT = 0x1EEF;
inline constexpr uint16_t SV_JOB_OBJECT = 0x1FEF;
inline constexpr uint16_t SV_SYSTEM_OBJECT = 0x20EF;

// ---------------------------------------------------------------------------
// Intrinsic functions: codes of the name table and their words.

enum FnCode : uint8_t {
    FN_ASCII = 30, FN_CHAR, FN_DATA, FN_EXTRACT, FN_FIND, FN_FNUMBER, FN_GET, FN_JUSTIFY,
    FN_LENGTH, FN_NEXT, FN_ORDER, FN_PIECE, FN_RANDOM, FN_SELECT, FN_TEXT, FN_TRANSLATE,
    FN_VIEW, FN_ZBN, FN_ZBOOLEAN, FN_ZCRC, FN_ZCALL, FN_ZDATE, FN_ZHEX, FN_ZNEXT, FN_ZNET,
    FN_QUERY, FN_ZOS, FN_ZSORT, FN_ZTEXT, FN_ZUCI, FN_ZVERIFY, FN_REPLACE, FN_ZWIDTH, FN_ZBC,
    FN_ZHOST, FN_ZPREVIOUS, FN_ZPOSITION, FN_ZZVK, FN_NAME, FN_ZDEVICE, FN_ZBAND, FN_ZBCOUNT,
    FN_ZBFIND, FN_ZBGET, FN_ZBLEN, FN_ZBNOT, FN_ZBOR, FN_ZBSET, FN_ZBSTR, FN_ZBXOR, FN_ZHL,
    FN_REVERSE, FN_ZLCASE, FN_ZUCASE, FN_QLENGTH, FN_QSUBSCRIPT, FN_ZGET, FN_STACK,
    FN_OBJREFERENCE, FN_CREATEOBJECT, FN_GETOBJECT, FN_WFONT, FN_WTFIT, FN_WTWIDTH,
    FN_ZASCII, FN_ZCHAR,
    FN_NONE = 255,
};

// Function words.  Where a family has forms by argument count n, a helper
// or the one/two-argument pair is given.
inline constexpr uint16_t F_ASCII1 = 0x00B1, F_ASCII2 = 0x00B2;          // $ASCII, $ZASCII
inline constexpr uint8_t F_CHAR = 0xD1;                                   // (n << 8) | 0xD1, n 1-63
inline constexpr unsigned F_CHAR_MAX_SHORT = 63;
inline constexpr uint16_t F_CHAR_LONG = 0x05D8;                           // 16-bit count, arguments
inline constexpr uint16_t F_DATA = 0x00B3;
inline constexpr uint16_t F_EXTRACT_CONST = 0x00D3;                       // string, then bytes {start-1, length}
inline constexpr uint16_t F_EXTRACT2 = 0x02D4, F_EXTRACT3 = 0x03D4;
inline constexpr uint16_t F_FIND_CHAR2 = 0x00B4, F_FIND_CHAR3 = 0x01B4;   // one-character search
inline constexpr uint16_t F_FIND2 = 0x02B4, F_FIND3 = 0x03B4, F_FIND4 = 0x00BF;
inline constexpr uint16_t F_FNUMBER2 = 0x02D2, F_FNUMBER3 = 0x03D2;
inline constexpr uint16_t F_GET1 = 0x01EC, F_GET2 = 0x02EC;
inline constexpr uint16_t F_JUSTIFY2 = 0x00D5, F_JUSTIFY3 = 0x00D6;
inline constexpr uint16_t F_LENGTH1 = 0x00B5, F_LENGTH2 = 0x00B6;
inline constexpr uint8_t F_ORDER1 = 0xE1, F_ORDER2 = 0xE5;                // (e << 8) | form
inline constexpr uint8_t ORD_NEXT = 4, ORD_ORDER = 5, ORD_ZNEXT = 6, ORD_QUERY = 7;
inline constexpr uint8_t F_PIECE_CONST = 0xD9;   // (l << 8) | 0xD9; with 0x80 in the high byte: evaluated positions
inline constexpr uint8_t F_PIECE = 0xDA;         // (n << 8) | 0xDA
inline constexpr uint16_t F_RANDOM = 0x00C8;
// $SELECT: 0x00E3, a 16-bit total (the words of the whole $SELECT, this
// word and the 0x00E3 word included), then per pair: the condition (I), a
// 16-bit count of the value's words, the value (A).
inline constexpr uint16_t F_SELECT = 0x00E3;
inline constexpr uint16_t F_TEXT = 0x00DC;       // entry reference follows
inline constexpr uint16_t F_TRANSLATE = 0x00DF;  // a missing third argument is the word 0
inline constexpr uint8_t F_VIEW = 0xE4;          // (m << 8) | 0xE4, m = 1, 3, 7, 15
inline constexpr uint16_t F_ZBN_VAR = 0x00CD;
inline constexpr uint16_t F_ZBN_NUM1 = 0x01CD, F_ZBN_NUM2 = 0x06CD, F_ZBN_NUM3 = 0x07CD;
inline constexpr uint16_t F_ZBOOLEAN = 0x00E7;
inline constexpr uint8_t F_ZCRC = 0xCE;          // (n << 8) | 0xCE
inline constexpr uint8_t F_ZDATE = 0xDD;         // (n << 8) | 0xDD
inline constexpr uint16_t F_ZHEX = 0x00E6;
inline constexpr uint16_t F_ZNET1 = 0x01ED, F_ZNET2 = 0x02ED;
inline constexpr uint8_t F_ZOS = 0xEE;           // (n << 8) | 0xEE
inline constexpr uint16_t F_ZUCI1 = 0x00E9, F_ZUCI2 = 0x01E9;
inline constexpr uint16_t F_ZVERIFY = 0x04DE;    // 16-bit count, arguments
inline constexpr uint16_t F_ZWIDTH = 0x05CD;     // 16-bit count, arguments
inline constexpr uint8_t F_ZBC = 0xEA;           // (n << 8) | 0xEA
inline constexpr uint16_t F_ZHOST = 0x00E8;
inline constexpr uint16_t F_ZPOSITION2 = 0x02CD, F_ZPOSITION3 = 0x03CD;
inline constexpr uint16_t F_ZZVK = 0x01EF;       // 16-bit count of arguments after the first
inline constexpr uint16_t F_NAME1 = 0x00D8, F_NAME2 = 0x04D8;
inline constexpr uint16_t F_ZDEVICE = 0x02EF;
inline constexpr uint16_t F_ZBAND = 0x04EF, F_ZBCOUNT1 = 0x05EF, F_ZBCOUNT2 = 0x06EF,
                          F_ZBFIND2 = 0x07EF, F_ZBFIND3 = 0x08EF, F_ZBGET = 0x09EF,
                          F_ZBLEN = 0x0AEF, F_ZBNOT = 0x0BEF, F_ZBOR = 0x0CEF, F_ZBSET = 0x0DEF,
                          F_ZBSTR1 = 0x0EEF, F_ZBSTR2 = 0x0FEF, F_ZBXOR = 0x10EF;
inline constexpr uint8_t F_ZHL = 0xD7;           // (n << 8) | 0xD7
inline constexpr uint16_t F_REVERSE = 0x07D8, F_ZLCASE = 0x08D8, F_ZUCASE = 0x09D8;
inline constexpr uint16_t F_QLENGTH = 0x00BA, F_QSUBSCRIPT = 0x13EF;
inline constexpr uint16_t F_STACK = 0x16EF;      // 16-bit count, arguments
inline constexpr uint16_t F_OBJREFERENCE = 0x19EF;  // 16-bit count, arguments
inline constexpr uint16_t F_CREATEOBJECT = 0x1BEF;  // 16-bit mask of present positions, arguments
inline constexpr uint16_t F_GETOBJECT = 0x1CEF;
inline constexpr uint16_t F_WFONT = 0x21EF, F_WTFIT = 0x22EF, F_WTWIDTH = 0x23EF;  // count, args
inline constexpr uint16_t F_ZCHAR = 0x0DD8;      // 16-bit count, arguments
// An empty "()" in the $ORDER family compiles an empty string literal in
// place of the variable: a short-string word of length 0 (high byte unused).
inline constexpr uint16_t F_ORDER_EMPTY = 0x1400;

// ---------------------------------------------------------------------------
// Entry references: kind byte (parts << 4) | form, check byte, label length,
// label; then per part (word-aligned): label indirection, offset, routine,
// actual parameters.

inline constexpr uint8_t ER_OFFSET = 0x10;
inline constexpr uint8_t ER_LABEL = 0x20;
inline constexpr uint8_t ER_ROUTINE = 0x40;
inline constexpr uint8_t ER_PARAMS = 0x80;
inline constexpr uint8_t ER_FORM_PLAIN = 0x00;
inline constexpr uint8_t ER_FORM_EXTERNAL = 0x09;
inline constexpr uint8_t ER_FORM_OBJECT = 0x0A;
inline constexpr unsigned MAX_ACTUALS = 254;

// ---------------------------------------------------------------------------
// Command argument words
//
// Extension command (C_EXTENSION, after W_EXTENDED): 0x0043, a word
// {argument count, name length}, the upper-cased name padded to even, then
// each ":"-separated argument as a string literal of its source text.
// TSTART with one name writes it as a list of one: the count stored high
// byte first (the word 0x0100), then the name.

// READ and WRITE format items: 4-bit items packed from the top nibble down.
enum FmtItem : uint8_t {
    FI_END = 0, FI_NEWLINE = 1, FI_FORMFEED = 2, FI_TAB = 3, FI_EXPR = 4, FI_CHAR = 5,
    FI_READ = 6, FI_PROMPT = 7, FI_CONTROL = 14, FI_ALL = 15,
};
inline constexpr uint16_t WR_EXPR = 0x4000;      // WRITE expression, T operand follows
inline constexpr uint16_t WR_CHAR = 0x5000;      // WRITE *, I operand follows
inline constexpr uint16_t WR_ALL = 0xF000;       // argumentless WRITE
inline constexpr uint16_t WR_CONTROL = 0xE000;   // "/" control
inline constexpr uint16_t RD_VAR = 0x6000;       // READ into a variable, flags below
inline constexpr uint16_t RD_TIMEOUT = 0x0001;
inline constexpr uint16_t RD_LENGTH = 0x0002;
inline constexpr uint16_t RD_STAR = 0x0004;
inline constexpr uint16_t RD_PROMPT = 0x7400;    // READ prompt literal follows
inline constexpr unsigned CONTROL_NAME_MAX = 15;

// FOR parameter forms.
inline constexpr uint16_t FOR_SINGLE = 0, FOR_STEP = 1, FOR_RANGE = 2;
// LOCK mode word.
inline constexpr uint16_t LOCK_PLAIN = 0, LOCK_INCR = 1, LOCK_DECR = 2;
// TSTART flags.
inline constexpr uint16_t TS_LIST = 0x01, TS_ALL = 0x02, TS_SERIAL = 0x10, TS_TRANSID = 0x20;
inline constexpr uint16_t TS_LOCAL_NAME = 0x0100;  // in front of a single restore name
// VIEW form bits: one per argument present.
// Argumentless DO: W_COND-valued 0x0010 then 0x0000 as its argument.
inline constexpr uint16_t DO_ARGLESS = 0x0010;
// ZSAVE: the literal 0 as its default second argument.
inline constexpr uint16_t ZSAVE_DEFAULT = 0x0040;

}  // namespace zvk::pcode
