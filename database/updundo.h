// The undo of one update: the images its blocks had before it changed
// them, kept in memory while the update runs, so that an update an error
// ends half-way (a full volume in the middle of a split, a block that
// cannot be read) is taken back in the cache and the updates acknowledged
// before it stay as they are, with or without a before-image journal.
//
// The log of a group is open while a job is inside an update of it (from
// the outermost bij_enter to the last bij_leave).  It records, in order:
//   - the image of every block before its first change in the update
//     (bij_prepare: buffers taken for update, map blocks);
//   - every block the update allocates (bij_stampbuf from blk_alloc): at
//     the undo its buffer is dropped, and the map's image frees it again;
//   - the image of a block freed while its buffer held changes not yet
//     written (blk_free drops the buffer unwritten);
//   - the disk image of a block freed and allocated again in the same
//     update (possible without a journal), before it is overwritten.
// The undo puts the images back newest first, so every block ends as it
// was before the update.  A log that would outgrow its limit stops
// recording and the undo refuses: the caller then falls back on the
// journal (the group refuses updates until the next start rolls back).
#pragma once
#include <cstdint>

namespace zvk {

struct BP;

void undo_begin(int group);
void undo_end(int group);
// Before bp changes (bij_prepare).
void undo_note_change(BP* bp);
// bp was just allocated (its map entry already taken).
void undo_note_new(BP* bp);
// Block blk of the current group is about to be freed.
void undo_note_free(int32_t blk);
// Block blk of the current group is about to be handed out by blk_alloc.
void undo_note_reuse(int32_t blk);
// An inner update of the group ended by an error that the code around it
// may have caught: the outer update can no longer be trusted to be whole.
void undo_taint(int group);
bool undo_tainted(int group);
// Takes the update back in the cache; false when it could not (the log
// overflowed or the undo failed), and the cache then holds what it held.
bool undo_rollback(int group);

}  // namespace zvk
