// Routine line text: $TEXT, the routine name of a level, the source text of
// a level's current line (error reports, $STACK, the debugger) and the
// label and offset of that line for error place texts.
#pragma once
#include <cstddef>
#include <cstdint>

#include "base/mval.h"

namespace zvk {

struct lvframe;
struct rtn_line;

// $TEXT(entryref): the operator-table entry (kind 13, column 12); the entry
// reference follows at pcodep.  $TEXT(+0) is the routine name; a missing
// routine, label or line gives "".  (2,8) <LINER> for +0 with a routine,
// (3,11) <MINUS> for other negative offsets, (6,7) <PLDER> for a label in
// a routine of the older format.
void text_fn(uint16_t word, mval* out);

// $TEXT's value of a line: label, one blank, body, on the string stack
// (the empty string for no line).
void text_value(mval* out, const char* text, size_t len, size_t lablen);
void text_value(mval* out, const rtn_line* line);

// The routine name of the frame's routine frame, in place.
void rtn_name_value(mval* out, const lvframe* frame);

// The current line (lineno - 1) of a routine-level frame.  flags bit 0:
// the label (with its formal list) instead of the body; bit 1: the value
// points into the routine's storage instead of the string stack.  A body
// over 300 characters is given as empty.  Any error while reading is
// swallowed: the value is then empty and the result 1.
enum : int { FLT_LABEL = 1, FLT_IN_PLACE = 2 };
int frame_line_text(mval* out, const lvframe* frame, int flags);

// The source text of a level's current position: the level's error record
// text when it has one, an XECUTE level's text, else its line's body.
void level_source_text(const lvframe* frame, mval* out);

// The label of the frame's current line or of the nearest labelled line
// above it (at most 8 characters, into `label`) and the line's offset from
// it; without such a label the offset counts from the routine's first line
// (+1 is the first line).  Returns the label's length.
size_t frame_label(const lvframe* frame, char* label, int* offset);

}  // namespace zvk
