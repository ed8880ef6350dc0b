// The undo of one update: the images its blocks had before it changed
// them, kept in memory while the update runs, so that an update an error
// ends half-way (a full volume in the middle of a split, a block that
// cannot be read) is taken back in the cache and the updates acknowledged
// before it stay as they are, with or without a before-image journal.
//
// Every update of a group is bracketed by an update_section: it enters
// the update with the journal (bij_enter), opens the group's log at the
// outermost update and closes it at its end (bij_leave), and takes the
// update back when an error ends it.  This file leans on the journal; the
// journal knows nothing of the undo (it calls bij_change_hook before a
// buffer changes, which the log sets).
//
// The log of a group is open while a job is inside an update of it (from
// the outermost section to its end).  It records, in order:
//   - the image of every block before its first change in the update
//     (bij_prepare, through bij_change_hook: buffers taken for update, map
//     blocks);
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
#include <exception>

namespace zvk {

struct BP;

// Brackets one update of a group (kind BIJK_UPDATE, BIJK_KILL or
// BIJK_OTHER of bij.h): the journal's entry and the undo log on
// construction, the journal's leave on destruction.  Leaving by an error
// counts an aborted update and takes the update back in the cache (the
// outermost one; an inner one taints the update around it); when that
// cannot be done the journal stops so that the next start rolls the
// group back.  A failure of the leave itself (a checkpoint that cannot
// write) is raised only when no other error is on its way.
class update_section {
  public:
    update_section(int group, int kind);
    ~update_section() noexcept(false);
    update_section(const update_section&) = delete;
    update_section& operator=(const update_section&) = delete;

  private:
    int group_;
    int kind_;
    uint32_t touched_ = 0;
    int uncaught_ = std::uncaught_exceptions();
};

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

// While one is in force (on), blocks about to change are not imaged: for
// an update that takes every block it changes before its first change and
// whose changes cannot fail once begun, so that no error can end it
// half-made (a single-node KILL of a value held in its block).  An error
// before the first change finds nothing to take back; one after the last
// (a write-back at the release) leaves the update made, whole.
class undo_not_needed {
  public:
    explicit undo_not_needed(bool on);
    ~undo_not_needed();
    undo_not_needed(const undo_not_needed&) = delete;
    undo_not_needed& operator=(const undo_not_needed&) = delete;

  private:
    bool saved_;
};

}  // namespace zvk
