// Entry references (label+offset^routine(actuals)) compiled for DO, GOTO,
// JOB, $$, $TEXT, ESTART, ZINSERT, PRINT/ZPRINT, ZREMOVE, ZLOAD and ZSAVE,
// with compile-time resolution of the routine's own labels.
#pragma once
#include <cstddef>
#include <cstdint>

namespace zvk {

// Reference kinds.
enum : int {
    ERK_FULL = 0,      // DO, GOTO, JOB, $$, $TEXT, ESTART: full syntax
    ERK_LINE = 1,      // ZINSERT line, first reference of PRINT/ZPRINT/ZREMOVE
    ERK_ROUTINE = 2,   // ZLOAD, ZSAVE: the routine name in the label field
    ERK_LINE2 = 3,     // second reference of PRINT/ZPRINT/ZREMOVE (may be empty)
};
// Parameter modes.
enum : int {
    ERP_NONE = 0,
    ERP_LIST = 1,     // an actual list may follow in parentheses
    ERP_EXTRINSIC = 2,  // $$: count word always written; "+" not part of the reference
};

// Compile the reference at the cursor.  Returns the class of the character
// after it (consumed), CC_ERROR when an expression error word was written,
// or a negative error: -8 <LINER>, -7 <NOPGM>, -4 and -1 <SYNTX> for (2,e).
// The output is left word-aligned.
int cmp_entryref(int kind, int params);

// Label table of the routine being compiled, as built by the routine
// compiler: per label {length, check byte, characters, 16-bit big-endian
// line index}, ended by a zero byte.  Returns the line index or -1.
int label_lookup(const uint8_t* table, const char* name, size_t len);

}  // namespace zvk
