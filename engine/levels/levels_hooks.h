// What the level code calls in the commands that keep state per level:
// the level saves of NEW, ZNEW and the formal parameters, and the FOR
// records.  Each entry is a function pointer that does nothing until the
// commands that own the state install their own at start-up.
//
// Calling rules (all on the engine thread, for the job in cur_job):
//   * lvl_release(frame) and for_drop(frame) are called when a level ends,
//     normally or because an error leaves it, while `frame` is still the
//     job's current frame and the job's level number (job_rec::dstack)
//     still counts it.  lvl_release restores and frees every level-save
//     record whose level is at least that number; for_drop removes the
//     FOR records that belong to `frame`.
//   * lvl_new_formal(ref) is called by the binding of formal parameters at
//     the entry of a level (the new frame current, dstack already counting
//     it), once per formal, in order.  `ref` points at the formal's
//     compiled local reference (a kind-7 operand word, without subscripts).
//     It saves the variable of that name for the current level exactly as
//     an inclusive NEW of the name saves it (the level's INCLUSIVE record,
//     made when the level has none) and leaves the name undefined (no
//     entry of that name, and no compiled slot of the running tables still
//     holding the saved entry); it does not move pcodep.
//   * lvl_saves_at(level) answers whether the newest level-save record of
//     the job belongs to `level` or to a deeper one (used to decide when an
//     XECUTE-type level must get a slot table of its own).
//   * lvl_mark_slots_stale() marks the names the newest level-save record
//     saved so that their restore clears compiled slots by name (a GOTO
//     that keeps or replaces the slot table of a level that did a NEW).
#pragma once
#include <cstdint>

namespace zvk {

struct lvframe;

extern void (*lvl_release)(lvframe* frame);
extern void (*for_drop)(lvframe* frame);
extern void (*lvl_new_formal)(const uint16_t* ref);
extern bool (*lvl_saves_at)(int level);
extern void (*lvl_mark_slots_stale)();

}  // namespace zvk
