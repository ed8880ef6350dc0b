// Level saves: the per-level records in which NEW, ZNEW, the binding of
// formal parameters, the user-defined Z commands and NEW of special
// variables keep what must come back when the level ends, and their
// restore.
//
// Records (`newframe`) come from the partition heap and hang from the
// job's level-save head (job_rec::levsaves), newest first.  The chain ends
// at the job's own record of type 0 (laid out by the job set-up with level
// -1) or at null.  A record belongs to the level number (job_rec::dstack)
// that was current when it was made; lvl_restore restores and frees, newest
// first, every record whose level is at least the current one.
//
//   type 1 INCLUSIVE  the name entries that NEW (and formal binding) took
//                     out of the symbol table, and the saved special
//                     variables;
//   type 2 EXCLUSIVE  every name entry that an exclusive or argumentless
//                     NEW took out, and the names the command listed;
//   type 3 Z_NEW      copies of variables made by ZNEW, merged back.
//
// A level reuses its newest record when that record is of the type needed
// and belongs to the level; otherwise a new one is made, so the restore
// undoes the saves of one level in the reverse order of the commands.
//
// Saved compiled-slot numbers (NAMESTE::index, 0xFFFF for none) put a
// restored entry back into the running level's slot cache; a number is
// used only when the cache's table still names that slot with the same
// name, so a table that changed since the save costs a lookup, never a
// wrong binding.
#pragma once
#include <cstddef>
#include <cstdint>

namespace zvk {

struct NAMESTE;
struct lvframe;

enum : uint8_t {
    NFT_NONE = 0,        // the job's own record that ends the chain
    NFT_INCLUSIVE = 1,
    NFT_EXCLUSIVE = 2,
    NFT_ZNEW = 3,
};

// Kinds of saved special variables.
enum : uint16_t {
    SVK_PLACE = 0,       // place holder
    SVK_TEST = 1,        // $TEST
    SVK_ZARGS = 2,       // $0...n: the user Z command's argument area
    SVK_ESTACK = 3,      // $ESTACK
    SVK_ETRAP = 4,       // $ETRAP text, or none
    SVK_ZREF = 5,        // the current global reference descriptor ($ZREFERENCE)
};

inline constexpr uint16_t kNoSlot = 0xFFFF;

struct lvl_sysvar {
    uint16_t blksize;    // partition block size
    uint16_t kind;       // SVK_*
    uint16_t value;      // $TEST, $ESTACK
    uint16_t size;       // size of the block at `saved`, 0 when none
    lvl_sysvar* next;
    void* saved;         // $ETRAP {u16 length, text}; $0...n area; descriptor
};

struct newframe {
    uint16_t blksize;    // partition block size (0 in the job's own record)
    uint8_t nftype;      // NFT_*
    uint8_t pad_;
    int32_t level;       // level number the record belongs to
    newframe* nflink;    // next (older) record
    NAMESTE* saved;      // saved entries (INCLUSIVE, EXCLUSIVE) or copies (Z_NEW), linked by next
    NAMESTE* excl;       // EXCLUSIVE: the names the command listed (name fields only)
    lvl_sysvar* sysvars; // INCLUSIVE: saved special variables, newest first
};

// The newest record of the job (null when there is none above the end).
newframe* lvl_newest();
// Makes a record of the type for the current level and pushes it.
newframe* lvl_new_record(uint8_t type);
// The current level's record of the type: the newest one when it fits,
// else a new one.
newframe* lvl_level_record(uint8_t type);
// A new sysvar node on the current level's INCLUSIVE record.
lvl_sysvar* lvl_sysvar_node();
// Whether the newest records of the current level (all records when `all`)
// hold a node of the kind.
bool lvl_has_sysvar(uint16_t kind, bool all);

// NEW of special variables; each saves once per level.  Saving $ESTACK
// also sets it to 0.
void lvl_save_test();
void lvl_save_estack();
void lvl_save_etrap();
void lvl_save_zref();
void lvl_save_zargs(bool with_uci);

// Restores and frees every record whose level is at least the job's level.
void lvl_restore();
// Whether an INCLUSIVE record holds a saved $ETRAP text.
bool lvl_saved_etrap();
// Sets the saved slot numbers of every INCLUSIVE record from `from` on
// (the newest when null) to none.
void lvl_mark_stale(newframe* from);

// Takes the name of the unsubscripted local operand at pcodep out of the
// symbol table (consuming the operand).
//   mode 1 (inclusive NEW, formals): the level's INCLUSIVE record is made
//          sure of first; the entry is unlinked and returned with its
//          slot number, or a place holder without value record is
//          returned for a name that does not exist.
//   mode 2 (a name of an exclusive list): an existing entry stays and is
//          marked SELECT; a new entry with the name fields only is
//          returned.
// A subscripted operand raises (4,6) <SYNTX>.
NAMESTE* new_name_take(int mode);
// Inclusive NEW of the operand at pcodep: takes the name and keeps it in
// the level's INCLUSIVE record.
void new_inclusive();

// Exclusive NEW, in two steps around the reading of its name list:
// lvl_take_unselected moves every entry that is not marked SELECT out of
// the symbol table into the record (clearing the marks and the running
// level's slots of the entries taken); lvl_discard unlinks and frees a
// record whose command failed before that, with its list of names, and
// clears every SELECT mark.
void lvl_take_unselected(newframe* r);
void lvl_discard(newframe* r);

// ---- what the level code calls ----------------------------------------------------
//
// All on the engine thread, for the job in cur_job.
//   * lvl_release(frame) is called when a level ends, normally or because
//     an error leaves it, while `frame` is still the job's current frame
//     and the job's level number (job_rec::dstack) still counts it: it
//     restores and frees every level-save record whose level is at least
//     that number.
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
void lvl_release(lvframe* frame);
void lvl_new_formal(const uint16_t* ref);
bool lvl_saves_at(int level);
void lvl_mark_slots_stale();

// Installs the special variables' $ETRAP save.
void levelsave_init();

}  // namespace zvk
