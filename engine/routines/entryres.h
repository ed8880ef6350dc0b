// Entry resolution: the run-time parse of a compiled entry reference, the
// label search, positioning a level frame at the line a DO, GOTO or $$
// names (in the routine buffer or in a stored routine), re-linking a
// calling routine when a level returns into it, and the line index of
// stored p-code blocks.
//
// Levels use it this way (the level code owns the frames):
//   DO / $$ / GOTO with a label or routine   entry_resolve(F, is_do, ref)
//   offset-only forms (and argumentless DO)  entry_resolve_line(F, is_do)
//   a level returns into its caller          rtn_relink_caller(P, F)
// Results: 0 nothing to run (postconditional false, or an argumentless DO
// at a level without routine lines); 1 positioned, and the frame got a slot
// table of its own on the string stack (the level base moved above it);
// 2 positioned.  The frame's `next` is then the count word of the target
// line and its `lineno` the target's index (the level's line runner adds
// one as it starts the line).
#pragma once
#include <cstddef>
#include <cstdint>

namespace zvk {

struct lvframe;

// A parsed entry reference.
struct entryref {
    const char* rtn;      // routine name, null when none
    const char* label;    // label, null when none
    int32_t offset;       // line offset; reduced by one when no label is given
    uint8_t rtnlen;
    uint8_t lablen;
    uint8_t labhash;      // check byte of the label, 0 for an indirect one
    uint8_t form;         // the kind byte's parts (ER_* >> 4); 0: the empty reference
    uint8_t kind;         // the kind byte's form: 0 plain, 9 external call, 10 object method
    char rtnbuf[8];
    char labbuf[8];
};
// Parts of entryref::form.
enum : uint8_t {
    ERF_OFFSET = 0x1,
    ERF_LABEL = 0x2,
    ERF_ROUTINE = 0x4,
    ERF_PARAMS = 0x8,
};

// Parses the entry reference at pcodep (word-aligned) and leaves pcodep
// word-aligned after it, before an actual list.  Label and routine
// indirection are evaluated; with copy the names are copied into the
// record.  The offset is clamped to -32766..32767 before the reduction.
// (2,8) <LINER> for a label over 8 characters, (2,7) <NOPGM> for a
// routine name over 8, the errors of name indirection ((5,8), (5,9),
// (2,10) <INDER>).
void entryref_parse(entryref* er, bool copy);

// Label table search: the line index of the label, -1 when absent.  A hash
// of 0 is computed from the name.  `end` (null: none) bounds the walk.
int label_find(size_t len, const char* name, uint8_t hash, const uint8_t* table,
               const uint8_t* end = nullptr);

// Positions a frame (see above).  `ref` null: the reference, its actual
// list and the argument's postconditional are read at pcodep.  Errors:
// (4,2) <LINER> (the caller's slot and name tables current again), (2,14)
// <MINUS>, (4,3) <NOPGM>, and those of rtn_link.
int entry_resolve(lvframe* frame, bool is_do, const entryref* ref);
int entry_resolve_line(lvframe* frame, bool is_do);

// Re-links the caller's routine when level `ended` returns into `caller`
// and their routine frames differ.  (4,8) <CLOBR> with extra 6, 14 or 15
// when the caller's stored routine changed incompatibly meanwhile.
void rtn_relink_caller(lvframe* caller, lvframe* ended);

// Gives a frame a slot table of its own, copying its routine frame's
// routine identity; the frame becomes its own routine frame.
void frame_own_slots(lvframe* frame);

// The stored p-code block that holds line `index` of the job's block table:
// its table index and the line's count word; false when no block reaches
// the line.
bool pblock_find(const uint8_t* const* table, int32_t index, uint16_t* blkno, const uint16_t** line);
// The count word of line `index` in one p-code block (from its index bytes).
const uint16_t* pblock_line(const uint8_t* block, int32_t index);

// Line `index` of the compiled buffer's p-code, walking the count words;
// null when the routine has fewer lines.
const uint16_t* pcode_line(const uint16_t* pcode, int32_t index);

// The block after the frame's current one in the job's block table (a
// stored routine's next p-code block): sets curblk, b# and next (its first
// line) and returns true; false when the routine has no further block.
bool rtn_next_block(lvframe* frame);

// What resolution calls in the level code: the actual list is evaluated by
// actuals_eval, a label or routine given by name indirection by
// name_indirect (indirect.h), and the level saves are asked through
// lvl_saves_at and lvl_mark_slots_stale (levelsave.h).

}  // namespace zvk
