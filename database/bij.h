// The before-image journal (BIJ) of a volume group: a host file used as a
// ring of 8192-byte units.  Before a block changes for the first time under
// a journal sequence its old image goes into the current unit; a unit is
// written and the file synced before any block whose image it holds reaches
// the volume file (bij_image_safe, asked by the cache's buf_write).  Sealed
// units are written as their buffers fill, and the file is synced when a
// block needs one of their images safe, at a checkpoint, at the tick and at
// the end: one sync makes every unit written before it safe.  A
// sequence retires once every block changed under it is in the volume;
// after a crash the images are copied back from the newest unit down to the
// unit where the oldest unretired sequence began (bij_recover), which puts
// the volume back to that checkpoint.
//
// Unit layout (little-endian; unit u at file offset u * 8192):
//   0     80    not covered by the checksum (16-79: the file name at open)
//   80    7*1024 before-images k = 0..6 (whole blocks, trailer included)
//   7248  8     owner mark "ZVKBOWN1" (bij_unit_bound); all of 7248-7551
//               is zero in units written before units carried an owner
//   7256  u32   check word (units with the mark): the complement of the
//               CRC-32 of base/crc32.h, register started at 0, over bytes
//               80-8191 with this word and the checksum word left out
//   7260  u32   wrap count and 7264 u16 number of the last unit synced
//               before this unit was written (the units written after it
//               are synced together, once, later); 7266 u16 0
//   7268  u32   the volume's journal generation of this life of the
//               journal (block 0 +16, volume.h); 0 in units written before
//               units carried it
//   7272  u64   owner: the volume id (block 0 bytes 8-15 of the group's
//               first file, 0 = none)
//   7280  u64   owner: that file's inode number as opened (0 = not known)
//   7288  u64   owner: its device number (recorded, not compared)
//   7296  256   owner: its path as opened, zero-ended (messages only)
//   7552  u64   time of the state a rollback from this unit restores: when
//               the oldest sequence it names began (seconds since 1970,
//               UTC; 0 = not recorded)
//   7560  252   not used
//   7812  256   group state: bit (j & 7) of byte j / 8 for job j
//   8068  7*u32 per image: the sequence the block was dirty under (0 none)
//   8096  7*u32 per image: buffer address (meaningless on disk)
//   8124  20    logical-journal position of the sequence's mark
//   8144  u8    journal-mark flag      8145 u8 not used
//   8146  u16   write-error flag       8148 u32 I/O status (0 on disk)
//   8152  u32   checksum: wrap-around sum of the words at 80, 84 .. 8188,
//               this word left out
//   8156  u32   unit buffer address    8160 u32 file handle
//   8164  u32   group record address   (all three meaningless on disk)
//   8168  u16   largest ring use       8170 u16 N, units in the ring
//   8172  u32   current sequence       8176 u32 oldest unretired sequence
//   8180  u16   unit where the oldest sequence began
//   8182  u16   images in this unit    8184 u8 not used
//   8185  u8    BIJ flags              8186 u16 this unit's number
//   8188  u32   wrap count
//
// States of a group's journal:
//   closed (no file) --bij_fopen--> open (flag 0x80) --bij_findend--> end found
//   --bij_recover (when findend says so)--> rolled back --bij_start--> on
//   (access 0x4000; sequences run) --bij_close--> off, clean last unit written
//   --bij_fclose--> closed.  On a ring that ends with a clean close (nothing
//   rolled back, nothing to roll forward) bij_start writes nothing: the
//   start unit, and the sync of the volume files before it, come before
//   the group's first change, and bij_close of a journal that saw none
//   writes nothing either, so a job that changes nothing leaves the file as
//   it was and syncs no file.  A failed unit write turns the journal off and
//   takes the group's update right away; the images it held never become
//   safe, so their blocks stay unwritten and the next start rolls back.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "database/cache.h"

namespace zvk {

class File;

// BIJ flags.
enum : uint8_t {
    BIJF_HADMARK = 0x01,
    BIJF_MARK = 0x02,
    BIJF_ROLLFWD = 0x04,
    BIJF_WRITESOON = 0x08,
    BIJF_OLDEST_MOVED = 0x10,
    BIJF_START = 0x20,
    BIJF_FULLFLUSH = 0x40,
    BIJF_OPEN = 0x80,
};

// Sync-block word.
enum : uint16_t {
    BIJS_PENDING = 0x0001,
    BIJS_CHECKPOINT = 0x0002,
    BIJS_REQUESTED = 0x0010,
    BIJS_BACKUP = 0x0020,
    BIJS_FULLFLUSH = 0x0080,
};

// Update kinds of bij_enter / bij_leave.
enum : int { BIJK_UPDATE = 0x1000, BIJK_KILL = 0x2000, BIJK_OTHER = 0x4000 };

constexpr uint32_t BIJ_UNIT = 8192;
constexpr int BIJ_IMAGES = 7;
constexpr uint32_t BIJ_SEALED = 64;        // sealed units written together
constexpr uint32_t BIJ_NEARLY_FULL = 11;   // free units below this: nearly full
constexpr uint32_t BIJ_MIN_UNITS = 16;
constexpr uint32_t BIJ_MAX_UNITS = 32767;

namespace bij_off {
constexpr uint32_t mark = 7248, check = 7256, dur_wrap = 7260, dur_unit = 7264, generation = 7268,
                   volume_id = 7272, file_id = 7280, device = 7288, owner_path = 7296, owner_end = 7552,
                   state_time = 7552;
constexpr uint32_t images = 80, gstate = 7812, imgseq = 8068, imgaddr = 8096, jpos = 8124,
                   jmark = 8144, werr = 8146, iostat = 8148, checksum = 8152, bufaddr = 8156,
                   handle = 8160, grpaddr = 8164, ringmax = 8168, units = 8170, curseq = 8172,
                   oldseq = 8176, oldstart = 8180, nimages = 8182, flags = 8185, number = 8186,
                   wrap = 8188;
}

// The checksum of a unit image (bytes 80-8191, the checksum word left out).
uint32_t bij_checksum(const uint8_t* unit);

// The volume a journal belongs to.  A journal's units name it, and a
// journal whose units name another volume file is never applied or
// started: a copy of a volume (cp) carries the original's label and
// configuration, so what tells the two apart is the file itself, by its
// inode number as opened (the device number may change across boots of
// the host and is not compared).
// The generation tells images of one file apart: a copy restored in place
// (same volume id and inode) holds an older generation than the journal's
// last life, and that journal's rollback is not its own (bij_findend).
// It is not part of same_volume.
struct bij_owner {
    uint64_t volume_id = 0;
    uint64_t file_id = 0;
    uint64_t device = 0;
    uint32_t generation = 0;
    std::string path;
    bool same_volume(const bij_owner& o) const { return volume_id == o.volume_id && file_id == o.file_id; }
};
constexpr uint8_t BIJ_OWNER_MARK[8] = {'Z', 'V', 'K', 'B', 'O', 'W', 'N', '1'};
// Whether a unit carries the owner mark (and so an owner and a check word).
bool bij_unit_bound(const uint8_t* unit);
// Marks a unit with its owner (the check words are set by bij_unit_seal).
void bij_unit_bind(uint8_t* unit, const bij_owner& owner);
bij_owner bij_unit_owner(const uint8_t* unit);
// The check word of a marked unit.
uint32_t bij_check_word(const uint8_t* unit);
// Sets the check word (marked units) and then the checksum.
void bij_unit_seal(uint8_t* unit);
// The checksum matches and, in a marked unit, the check word too.
bool bij_unit_sound(const uint8_t* unit);
// Fills a unit of a fresh ring: unit u of n, wrap count 0, no images,
// sequences 0, flags 0, the owner when one is given, check words set.
void bij_fresh_unit(uint8_t* unit, uint16_t u, uint16_t n, const bij_owner* owner = nullptr);
// The owner a journal of the group would name: the volume id in block 0
// of its first file and that file's identity.  False when the group has
// no such file.
bool bij_group_owner(int group, bij_owner* out);

// One per volume group, created with the group table at start-up.  Holds
// the cache's 8 write queues of the group.
struct bij_ctl {
    uint8_t flags;
    uint8_t killmark;
    uint16_t units;            // N, units in the ring
    uint32_t wrap;             // wrap count of the current unit
    uint32_t last_wrap;        // last unit written: wrap count and number
    uint16_t last_unit;
    uint16_t cur_unit;         // current unit number
    uint16_t slot_start[8];    // unit at which each sequence slot began
    intptr_t handle;           // -1 = closed
    File* file;                // the open journal file
    uint16_t syncblock;
    uint16_t flag4000;
    uint16_t kills;            // kill-kind updates in progress
    uint16_t updaters;         // jobs inside an update of the group
    uint32_t curseq;           // current sequence
    uint32_t oldseq;           // oldest unretired sequence
    uint32_t dur_oldseq;       // the oldest sequence the units on disk name:
                               // it moves up to oldseq when the volume files
                               // have been synced since oldseq moved
    uint32_t named_oldseq;     // the oldest sequence the last sealed unit
                               // names: a later unit never names an older one
    uint32_t units_unsynced;   // units written since the volume files were synced
    uint32_t pending[8];       // per slot: dirty buffers plus unwritten images
    uint32_t updates;          // updates entered in this sequence
    uint32_t aborted;          // updates ended by an error
    uint32_t lim_updates, lim_ticks, lim_units;   // sync limits
    uint32_t seq_units, ticks, tick_updates, images_added;
    uint8_t* unit;             // the current unit (null = none)
    uint16_t nimages;          // images in the current unit
    uint32_t units_started;
    uint32_t st_written, st_partial, st_forced, st_waits;   // statistics
    uint32_t last_oldseq;      // oldest sequence of the last unit written
    uint32_t alloc_limit, alloc_passes;
    uint16_t write_error;      // set when a write-back failed
    uint32_t turn_wrap;        // the unit whose turn it is to be written
    uint16_t turn_unit;
    uint16_t group;
    uint8_t* unit_buf;         // the unit buffers: the current one and up to
                               // BIJ_SEALED sealed ones waiting to be written
    uint8_t* sealed[BIJ_SEALED];        // sealed units, oldest first
    uint32_t sealed_old[BIJ_SEALED];    // the oldest sequence each names
    bool sealed_sync[BIJ_SEALED];       // the volume files are synced before it
    uint16_t nsealed;
    // Units written to the file but not yet synced: sealed units that
    // filled their buffers are written at once and synced only when a
    // block needs one of their images on the disk (or a checkpoint, the
    // tick or the end wants the journal there), so that one sync makes the
    // images of many units safe.  The last unit written and the oldest
    // sequence it names; the units written since the file's last sync, the
    // images they hold by the sequence slot each drops, and the oldest
    // sequence the volume files were synced for before one of them was
    // written (it becomes dur_oldseq at the sync).
    uint32_t wr_wrap;
    uint16_t wr_unit;
    uint32_t wr_oldseq;
    uint32_t unsynced;
    uint32_t unsynced_images[8];
    uint32_t unsynced_dur;
    bool unsynced_dur_set;
    uint32_t bk_number;        // backup number (stamp of changed buffers)
    uint32_t bk_limit;
    int16_t bk_state;          // backup state, -1 = none
    uint16_t ringmax;          // largest ring use
    uint32_t sync_reasons[4];
    uint32_t histogram[8];
    bp_link wq[8];             // the cache's write queues, by sequence & 7
    uint8_t jpos[20];          // logical-journal position of the mark
    uint8_t jmark;             // journal-mark flag
    uint8_t bkmark;
    uint8_t gstate[256];
    uint8_t gstate_kept[256];
    // The volume this journal belongs to: its units carry it from the
    // start on (bound), set by bij_findend.
    bij_owner owner;
    bool bound;
    // What bij_findend or bij_recover found wrong: the owner a foreign
    // journal names, a damaged unit and why.
    bij_owner found_owner;
    std::string fault;
    // Found by bij_findend: the journal generation of the end's life, and
    // whether the end it found lies before the newest sound unit because
    // of a hole in the last batch (the units skipped, and the time of the
    // state a rollback from the end restores; 0 not recorded).
    uint32_t found_gen;
    uint32_t skipped;
    uint64_t found_time;
    // When each sequence slot's sequence began (seconds since 1970).
    uint64_t slot_time[8];
    // The end bij_findend found before a power loss's hole cut the ring
    // short: bij_start makes the units up to it units of the lap before.
    bool stale;
    uint32_t stale_wrap;
    uint16_t stale_unit;
    // Found by bij_findend: the last unit and its wrap count.
    uint32_t found_oldseq;
    uint16_t found_oldstart;
    uint8_t found_flags;
    bool failed;               // a unit write failed: images stay unsafe
    // Started on a ring that was closed cleanly: the start unit is written
    // (the volume files synced first) before the group's first change, so
    // that a job that changes nothing writes and syncs nothing.
    bool start_pending;
    // The last unit on disk is a clean close (or the ring is fresh): set by
    // bij_findend and a clean bij_close, cleared by any unit written.
    bool clean_end;
    uint32_t touched;          // blocks prepared for a change (a running count)
    std::vector<uint64_t> imaged;   // a bit per block: imaged in imaged_seq
    uint32_t imaged_seq;       // the sequence the bits are of (0 none)
    std::string name;          // the journal file's name
};

// The wrap count a buffer's image is held at when it can never be safe
// (a unit write failed after the buffer changed).
constexpr uint32_t BIJ_NEVER_SAFE = UINT32_MAX;

// bij_image_safe(bp, 0) for a buffer of c's group, without looking the
// group up: the buffer holds no image that waits, or its image lies in a
// unit the journal file has synced.
inline bool bij_image_safe_in(const bij_ctl* c, const BP* bp) {
    if (bp->bilast_wrap == 0) return true;
    if (bp->bilast_wrap == BIJ_NEVER_SAFE) return false;
    return ((uint64_t(bp->bilast_wrap) << 16) | bp->bilast_unit) <=
           ((uint64_t(c->last_wrap) << 16) | c->last_unit);
}

// The group's control record (null before bij_ctl_init_all or for a
// number out of range), made at the group's first use.
bij_ctl* bij_of(int group);
// The group's control record only when it was made already: a record not
// made yet is a reset one (no journal, empty write queues).
bij_ctl* bij_if_made(int group);
// Allows the 32 control records (once); each is made at its first use.
void bij_ctl_init_all();
// Closes any journal file and empties every control record (the database
// is being closed: the cache and its write queues are gone).
void bij_ctl_reset_all();

// True when the group keeps a before-image journal (access flag 0x4000).
bool bij_on(int group);

void bij_enter(int group, int kind);
void bij_leave(int group, int kind);
// Before a held buffer is changed: backup copy and before image when needed.
void bij_prepare(BP* bp);
// Stamps a buffer that has no BIJ sequence yet.
void bij_stampbuf(BP* bp);
// Whether the before image of a buffer's sequence is safely written; with
// force, writes the current unit first.  1 safe.
int bij_image_safe(BP* bp, int force);
// A buffer's slot count is dropped (clean buffer, or written).
void bij_slot_drop(BP* bp);
void bij_timer();
void bij_shutdown();

// The journal's operations for the system utility function, the start-up
// and the end are declared in database/database.h.
// Runs a checkpoint of the group (a new sequence).
void bij_checkpoint(int group);

// Told of every buffer about to change, before its backup copy and its
// before image: the undo log of the update in progress (updundo.h) sets it.
extern void (*bij_change_hook)(BP* bp);

// A running backup's copy on write: set by the backup when one begins;
// called for every buffer about to change, before its before image, so a
// block the backup still has to take reaches the output as it was.
extern void (*bij_backup_hook)(BP* bp);

// The logical journal's begin-of-sequence mark: set by the logical
// journal when it is on; returns 0 when the record was placed and its
// 20-byte position stored in pos.
extern int (*bij_mark_hook)(int group, uint32_t seq, uint8_t* pos);

// Bytes of the configuration block that name the group-0 journal: a flag
// byte (bit 0: start it at every start) and the file name, zero-ended.
constexpr uint32_t CFG_BIJ_FLAG = 880;
constexpr uint32_t CFG_BIJ_NAME = 884;
constexpr uint32_t CFG_BIJ_NAME_MAX = 127;   // characters, then a zero byte

// Block allocation and the journal.  A freed block waits for reuse until
// the journal on disk no longer goes back to the sequence it was freed
// under (mapblock.cpp).  bij_alloc_pass counts a map group that an
// allocation passed because it held nothing but such waiting blocks: once
// the sequence has passed its limit of them (the allocation-pass limit),
// a checkpoint ends it at the end of the update, so that its frees may be
// released.  bij_release_waiting is called inside an update when an
// allocation found no usable block but waiting ones: every block of the
// sequences before the current one is written, the volume files synced
// and a unit naming the current sequence as the oldest written (none of
// the update's own blocks belongs to an older sequence, so recovery still
// never stops inside it); returns true when that released waiting blocks.
// When the waiting blocks are of the current sequence it can only ask for
// a checkpoint at the end of the update.
void bij_alloc_pass(int group);
bool bij_release_waiting(int group);

// An update that an error ended after it had begun to change blocks and
// that its undo log could not take back (updundo.h): the cache holds half
// of it.  Its images are written, the journal stops
// without a clean end and the group refuses updates, so that the next
// start rolls the half update back.
void bij_abort_update(int group);

}  // namespace zvk
