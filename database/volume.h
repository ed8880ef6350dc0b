// Volume files, the volume label in block 0, the configuration block, the
// volume file table and the volume-group records; opening the database at
// start-up (db_open) and mounting volume group 0 (vol_mount_label).
//
// Volume file: 1024-byte blocks, block n at byte n * 1024.  Block 0 holds
// the label at bytes 512-1023.  Blocks come in groups of 512; block
// g * 512 + 1 is the map block of group g.  A group of two files numbers its
// blocks on: block b >= C (the first file's capacity, label +532) is block
// b - C of the second file, which has its own label.
//
// Label, bytes of block 0 (little-endian):
//   512  4   tag "ZWT0" (not tested)
//   516  u32 0
//   520  4   "ZWT" and a zero byte (not tested)
//   524  u32 0
//   528  u32 not read
//   532  u32 capacity of this file in blocks (first file: first block of the
//            second file); 0 = no label, the defaults apply
//   536  u16 packed three-letter volume name
//   538  u16 0
//   540  u16 512-block groups present in this file (size bound = this * 512)
//   542  u16 not read (256 in the initial image)
//   544  u32 not read by the engine (the UCI table block)
//   548  u32 total block capacity (first file)
//   552  u16 total number of 512-block groups (first file)
//   554  u16 not read (1 in the initial image)
//   556  u16 routine byte orders (RO_NATIVE, RO_SWAPPED; 0 = native only)
//   558-659  zero
//   660  u32 status block for before-image write failures (0 = none)
//   664  u32 backup history block (0 = none)
//   668-671  zero
//   672  u32 configuration block (0 = none)
//
// Configuration block (1024 bytes):
//   0    u32 BUFFERS (0 = keep)         4   u32 PARTSIZE KB (all 32 bits)
//   8    u32 STACKSIZE KB               12  u32 STAPSIZE KB
//   (0 in any of the four keeps the option's value)
//   16   u8  1: open the first terminal window at start-up
//   17   u8  profile flags: bit 1 INI file instead of the registry,
//            bit 0 the INI file lies beside the database file
//   20   3   application volume and UCI name ("APP" by default)
//   24   text configuration name (window title)
//   88   text vendor name
//   152  text registry key
//   216  text base name of the INI file
#pragma once
#include <bit>
#include <cstddef>
#include <cstdint>
#include <string>

#include "base/byteorder.h"
#include "database/cache.h"
#include "database/database.h"

namespace zvk {

class File;

constexpr uint32_t BLOCK_SIZE = 1024;
constexpr uint32_t GROUP_BLOCKS = 512;
constexpr int VG_COUNT = 32;
constexpr int VFILE_COUNT = 256;
constexpr int UCI_TABLE_SIZE = 31;     // UCI numbers 1..31

static_assert(std::endian::native == std::endian::little,
              "stored records below are laid out for a little-endian host");

// ---- packed three-letter names (name_pack: database/database.h) ----
void name_unpack(uint16_t packed, char* three_out);   // writes 3 characters
constexpr uint16_t PNAME_SYS = 0x9E66;
constexpr uint16_t PNAME_MGR = 0x69E4;

// ---- the label ----
namespace label_off {
constexpr size_t tag = 512, zero516 = 516, name_text = 520, zero524 = 524, w528 = 528,
                 capacity = 532, pname = 536, zero538 = 538, groups = 540, w542 = 542,
                 ucitab = 544, total_blocks = 548, total_groups = 552, w554 = 554, rtn_order = 556,
                 status_blk = 660, backup_blk = 664, cfg_blk = 672;
}

// Bytes 0-511 of block 0 are no part of the label.  A file made by this
// system's volume tool carries this mark at their start: every keyed block
// of it has always had zeros past its used length (blk_set_used), so the
// checker may read whole nodes found there as nodes a damaged used length
// lost.  Files made before the mark may hold the remains of killed nodes
// there, and are not judged by it.
inline constexpr uint8_t kVolTailsZeroed[8] = {'Z', 'V', 'K', 'T', 'A', 'I', 'L', '0'};
inline bool vol_tails_zeroed(const uint8_t* block0) {
    for (size_t i = 0; i < sizeof kVolTailsZeroed; ++i)
        if (block0[i] != kVolTailsZeroed[i]) return false;
    return true;
}

// Bytes 8-15 of block 0 (beside the mark above, no part of the label):
// the volume id, a random number the volume tool gives a volume when it
// makes it a before-image journal (zvkvol bij, create --bij), little-endian;
// 0 = none.  A copy of the file carries the same id: the journal tells the
// two apart by the file itself (bij.h, bij_owner).
constexpr size_t VOL_ID_AT = 8;
inline uint64_t vol_id_of(const uint8_t* block0) { return load_u64le(block0 + VOL_ID_AT); }

// Bytes 16-151 of block 0 (no part of the label either): the volume's
// record of its before-image journal, written by the journal itself
// (bij.cpp), never by the label code:
//   16  u32 journal generation: raised by every start of a journal life
//           (the start unit), which every unit of that life carries, so a
//           journal is applied only to the very image it was written
//           against; 0 in volumes made before it (and their journals'
//           units carry 0)
//   20  u8  bit 0: a journal life is open (set with the generation before
//           the start unit is written, cleared after a clean close): after
//           a crash its rollback is pending, whatever the configuration
//           block says
//   21  3   zero
//   24  128 the journal's file name as that life opened it, zero-ended
constexpr size_t VOL_BIJ_GEN_AT = 16, VOL_BIJ_STATE_AT = 20, VOL_BIJ_PATH_AT = 24;
constexpr size_t VOL_BIJ_PATH_MAX = 127;  // characters, then a zero byte
struct vol_bij_rec {
    uint32_t generation = 0;
    bool open = false;
    std::string path;
};
inline vol_bij_rec vol_bij_rec_of(const uint8_t* block0) {
    vol_bij_rec r;
    r.generation = load_u32le(block0 + VOL_BIJ_GEN_AT);
    r.open = (block0[VOL_BIJ_STATE_AT] & 1) != 0;
    const char* p = reinterpret_cast<const char*>(block0 + VOL_BIJ_PATH_AT);
    size_t n = 0;
    while (n <= VOL_BIJ_PATH_MAX && p[n]) ++n;
    r.path.assign(p, n > VOL_BIJ_PATH_MAX ? VOL_BIJ_PATH_MAX : n);
    return r;
}
inline void vol_bij_rec_put(const vol_bij_rec& r, uint8_t* block0) {
    store_u32le(block0 + VOL_BIJ_GEN_AT, r.generation);
    block0[VOL_BIJ_STATE_AT] = r.open ? 1 : 0;
    for (size_t i = 21; i < VOL_BIJ_PATH_AT; ++i) block0[i] = 0;
    for (size_t i = 0; i <= VOL_BIJ_PATH_MAX; ++i)
        block0[VOL_BIJ_PATH_AT + i] = i < r.path.size() && i < VOL_BIJ_PATH_MAX ? uint8_t(r.path[i]) : 0;
}

struct vol_label {
    char tag[4];             // "ZWT0"
    char name_text[4];       // "ZWT" and a zero byte
    uint32_t w528;
    uint32_t capacity;       // +532
    uint16_t pname;          // +536
    uint16_t groups;         // +540
    uint16_t w542;
    uint32_t ucitab;         // +544
    uint32_t total_blocks;   // +548
    uint16_t total_groups;   // +552
    uint16_t w554;
    uint16_t rtn_order;      // +556
    uint32_t status_blk;     // +660
    uint32_t backup_blk;     // +664
    uint32_t cfg_blk;        // +672
};
// Decodes bytes 512-1023 of a block-0 image; encodes them (the other bytes
// of 512-1023 become zero; bytes 0-511 and the trailer are left alone).
vol_label label_decode(const uint8_t* block0);
void label_encode(const vol_label& l, uint8_t* block0);

// ---- the configuration block ----
struct cfg_block {
    uint32_t buffers;
    uint32_t partsize;
    uint32_t stacksize;
    uint32_t stapsize;
    uint8_t termwin;
    uint8_t profile;
    uint8_t pad18[2];
    char appvol[4];          // three letters (+20..+22)
    char cfgname[64];
    char vendor[64];
    char regkey[64];
    char ini[796];
    uint8_t trailer[12];
};
static_assert(sizeof(cfg_block) == 1024);
static_assert(offsetof(cfg_block, appvol) == 20 && offsetof(cfg_block, cfgname) == 24 &&
              offsetof(cfg_block, vendor) == 88 && offsetof(cfg_block, regkey) == 152 &&
              offsetof(cfg_block, ini) == 216);
// The 1024-byte configuration area, allocated by db_open for the life of
// the process; null = no configuration.
extern cfg_block* cfg_area;

// The range of each size of the configuration block besides 0 (0 keeps
// the start-up option's value).  A value past them is no size a volume was
// given: BUFFERS, PARTSIZE (KB), STACKSIZE and STAPSIZE (KB).
struct cfg_size_range {
    const char* name;
    uint32_t cfg_block::*field;
    uint32_t lo, hi;
};
inline constexpr cfg_size_range cfg_size_ranges[] = {
    {"BUFFERS", &cfg_block::buffers, 1, 1u << 20},
    {"PARTSIZE", &cfg_block::partsize, 1, (1u << 22) - 1},
    {"STACKSIZE", &cfg_block::stacksize, 8, 256},
    {"STAPSIZE", &cfg_block::stapsize, 8, 256},
};
// Why the image read as configuration block k is not one: its trailer
// names another block or gives it a block type, the bottom-level flag or
// used data (as every block of a tree or chain has), or a size lies
// outside its range.
// Empty when it is a configuration block.
std::string cfg_block_fault(const uint8_t* img, uint32_t k);

// ---- the volume file table ----
enum : uint16_t {
    VF_SHARED = 0x0002,      // asked to be shared; only ever shared with readers (blockio.cpp)
    VF_MEMORY = 0x0004,      // held in memory (an image)
    VF_READONLY = 0x0008,
    VF_OPENREQ = 0x0100,     // open requested
    VF_CLOSEREQ = 0x0200,    // close requested
    VF_OPEN = 0xC000,        // both bits set by a successful open
};

struct vfile_rec {
    uint16_t reserved;
    File* file;              // the open file (host files); owned, null when closed
    uint8_t* image;          // the image (files held in memory): its own copy, made at the first write
    const uint8_t* image_source;  // the image as given, read until then
    uint32_t image_blocks;   // blocks the image really holds
    uint32_t bound;          // open: size bound in blocks; failed open: host error
    int holder;              // failed open: the process that updates the file, 0 unknown
    uint16_t flags;
    bool unsynced;           // written to since the file was last synced
    char name[64];           // at most 63 characters and a zero
};

// The writable copy of a file held in memory, taken at its first write;
// null when memory for it cannot be had.
uint8_t* db_image_writable(vfile_rec* f);

// count (256) and one record pointer per file index; file index i is the
// record the I/O requests name with i.  Slots without a file hold null.
struct vfile_table {
    uint16_t count;
    vfile_rec* rec[VFILE_COUNT];
};
extern vfile_table vftab;

// Copies a file name into a record, at most 63 characters, zero-terminated.
void vfile_set_name(vfile_rec* f, const char* name);
// One past the highest file index whose record was ever given a name (by
// vfile_set_name): a record above it holds no file and no request, so
// walks over the table stop there instead of touching all 256 records.
uint16_t vfile_named_end();

// ---- UCI entries (64 bytes, the layout of the UCI table block) ----
struct uci_entry {
    uint16_t name;           // packed, 0 = free entry
    uint16_t pct_trans;      // in memory: translation list for "%" names
    uint32_t gdir_root;      // global directory root block
    uint32_t rdir_root;      // routine directory root block
    uint16_t range[3][2];    // first, last group: directory/pointer, data, routine
    uint16_t reserve[3][2];  // reserve start: group, free-count threshold
    uint8_t pad36[12];
    uint16_t trans;          // in memory: translation list for other names
    uint8_t flags;           // bit 2 directory cached, bit 5 remote, bit 7 journal all
    uint8_t pct_uci;         // UCI holding the "%" globals, 0 = default
    uint8_t pad52[12];
};
static_assert(sizeof(uci_entry) == 64);
static_assert(offsetof(uci_entry, range) == 12 && offsetof(uci_entry, reserve) == 24 &&
              offsetof(uci_entry, trans) == 48 && offsetof(uci_entry, flags) == 50 &&
              offsetof(uci_entry, pct_uci) == 51);
// Entries searched per group (a system setting, 30 at start).
extern uint16_t uci_entries;

// ---- volume-group records ----
enum : uint8_t { VGT_REMOTE = 0x04 };
enum : uint8_t { VGS_MOUNTED_JOB = 2, VGS_MOUNTED = 3 };
enum : uint16_t {
    VGA_READ_SUSP = 0x0001,
    VGA_WRITE_SUSP = 0x0002,
    VGA_READ = 0x0010,
    VGA_WRITE = 0x0020,
    VGA_VIEW = 0x0040,
    VGA_VIEW_WRITE = 0x0080,
    VGA_MOUNTED_A = 0x0200,
    VGA_MOUNTED_B = 0x1000,
    VGA_BIJ = 0x4000,
};

// The byte orders in which ZSAVE stores a group's routines: the native
// copy (the one this machine runs), a copy in the swapped order for
// machines of the other byte order, or both (the swapped copy as the
// native one's twin).  A label word of 0 means native only.
enum : uint16_t { RO_NATIVE = 0x0010, RO_SWAPPED = 0x0020 };
inline uint16_t rtn_order_of_label(uint16_t word) { return word ? word : uint16_t(RO_NATIVE); }

// Ring of 128 recently changed block numbers (entry = counter & 127).
struct chg_ring {
    uint32_t head;
    uint32_t tail;
    uint32_t ent[128];
};
// Adds a block unless it is among the 10 entries before the head.
void chg_ring_add(chg_ring* r, uint32_t block);

struct vg_file_desc {
    uint32_t capacity;       // blocks
    uint8_t zero;
    uint8_t findex;          // index in the volume file table
    uint16_t groups;         // groups present in the file
};

struct vg_rec {
    char name[3];
    uint8_t pad3[5];
    uint16_t pname;
    uint8_t type;            // VGT_REMOTE
    uint8_t state;           // 0/1 not in use, 2+ in use, 3 mounted
    uint16_t access;         // VGA_*
    uint16_t owner;          // job number for state 2
    uci_entry ucis[UCI_TABLE_SIZE];
    uint16_t maxkey;         // 255 at mount: longest key of the group
    uint16_t maxnode;        // 511 at mount
    uint16_t word1;          // 1 at mount
    uint16_t rtn_order;      // RO_* from the label
    chg_ring changed;
    // local group
    uint16_t nfiles;
    uint16_t total_groups;
    uint32_t total_blocks;
    // remote group (same place in the original record)
    void* netop;
    uint16_t remidx;         // a remote group's index; meaningless for a local one
    uint8_t* avail;          // one bit per group, set = no block to allocate
    uint32_t avail_bytes;
    uint16_t low_group;      // lowest group worth searching
    vg_file_desc files[2];
    uint32_t rcached[32];    // remote: cached blocks per remote index
    uint32_t rchanges[32];   // remote: change counters per remote index
};

// The 32 volume-group records (null until db_vg_table_init).
extern vg_rec* vg_tab[VG_COUNT];
// One bit per group mounted since the records were last cleared: a group
// outside it has a record in its first state (not mounted), so loops that
// want the mounted groups pass over it without reading its record, whose
// pages a job that uses one group then never touches.
extern uint32_t vg_mounted_mask;
// Marks group g mounted: its state and its bit.
void vg_set_mounted(int g);

// The group record of the job's current volume group.
vg_rec* vg_current();
// Inline: every block look-up of the cache asks for it.
inline int vg_current_num() { return db_cur ? db_cur->vgacc & 31 : 0; }

// The availability mask for k (1..7) available groups in a byte.
uint8_t avail_partial_mask(unsigned k);
// Marks group g unavailable (set) or available (clear) in the bitmap.
void vg_avail_set(vg_rec* vg, uint32_t g, bool unavailable);
bool vg_avail_full(const vg_rec* vg, uint32_t g);

// ---- start-up ----

// Allocates the volume-group table and the volume file table (once; later
// calls keep what is there).
void db_vg_table_init();

}  // namespace zvk
