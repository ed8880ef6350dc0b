// Making volume files: an empty first file with its label, map blocks, the
// manager UCI's empty global and routine directories, the UCI table block
// and a configuration block.  The engine never writes a label; the volume
// tool (zvkvol) makes volumes with these functions.
#pragma once
#include <cstdint>
#include <string>

namespace zvk {

// Block layout of a new volume.
constexpr uint32_t NEWVOL_GDIR = 2;    // global directory root of UCI 1
constexpr uint32_t NEWVOL_RDIR = 3;    // routine directory root of UCI 1
constexpr uint32_t NEWVOL_UCITAB = 4;  // UCI table block
constexpr uint32_t NEWVOL_CFG = 5;     // configuration block
constexpr uint32_t NEWVOL_MIN_BLOCKS = 6;
constexpr uint32_t NEWVOL_MAX_BLOCKS = 0xFFFFFF;  // 24-bit block numbers

// The sizes a new volume's configuration block gives a job: a partition of
// 1 GB, the largest string area and C-stack allowance, 8192 block buffers
// (8 MB).
constexpr uint32_t NEWVOL_BUFFERS = 8192;
constexpr uint32_t NEWVOL_PARTSIZE_KB = 1u << 20;
constexpr uint32_t NEWVOL_STACKSIZE_KB = 256;
constexpr uint32_t NEWVOL_STAPSIZE_KB = 256;

struct vol_create_opts {
    const char* volume_name = "SYS";  // three letters, codes 0x40-0x5F
    const char* uci_name = "MGR";
    // Configuration block values (0 = keep the option's value).
    uint32_t buffers = NEWVOL_BUFFERS;
    uint32_t partsize = NEWVOL_PARTSIZE_KB;
    uint32_t stacksize = NEWVOL_STACKSIZE_KB;
    uint32_t stapsize = NEWVOL_STAPSIZE_KB;
    const char* appvol = "APP";
    uint16_t rtn_order = 0;   // label word: RO_* bits, 0 = native only
    bool config_block = true;  // false: label names no configuration block
    // A volume image (whole blocks) whose routine directory and the blocks
    // in use of its manager UCI the new volume takes over at the same block
    // numbers: the system routines.  The configuration block then goes to
    // the first block at or after NEWVOL_CFG that the image leaves free.
    const uint8_t* routines = nullptr;
    size_t routines_size = 0;
};

// The configuration block's number in a new volume (0: none).
uint32_t vol_create_cfg_block(const vol_create_opts& o);

// The number of blocks a volume of `blocks` blocks is given: a last group
// that would hold only its first block (the map block beyond the end) gets
// that map block too.
uint32_t vol_create_size(uint32_t blocks);

// Builds block `block` of a new volume of `blocks` blocks into out (1024
// bytes).  `blocks` must already be vol_create_size'd.
void vol_build_block(uint32_t block, uint32_t blocks, const vol_create_opts& o, uint8_t* out);

// Writes a new volume file; refuses an existing file.  Returns 0, or a host
// error number with a message in *err.
uint32_t vol_create(const char* path, uint32_t blocks, const vol_create_opts& o, std::string* err);

// The four sizes of a configuration block, each with a mark of whether it
// is to be changed.
struct vol_sizes {
    enum : unsigned { BUFFERS = 1, PARTSIZE = 2, STACKSIZE = 4, STAPSIZE = 8 };
    unsigned set = 0;
    uint32_t buffers = 0, partsize = 0, stacksize = 0, stapsize = 0;
};

// Parses one "NAME=value" word (BUFFERS, PARTSIZE, STACKSIZE or STAPSIZE in
// any letter case, a decimal value) into *s.  A value out of range (0
// always allowed, meaning the option's value: BUFFERS up to 1048576,
// PARTSIZE up to 4194303 KB, STACKSIZE and STAPSIZE 8 to 256 KB) or an
// unknown name gives false and a message in *err.
bool vol_sizes_parse(const char* word, vol_sizes* s, std::string* err);

// Writes the marked sizes into the configuration block of an existing
// volume file (the block its label names); the other bytes stay as they
// are.  A volume without a configuration block is refused.  Returns 0, or
// a host error number (HERR_INVALID_PARAMETER for a volume that has none)
// with a message in *err.
uint32_t vol_config(const char* path, const vol_sizes& s, std::string* err);

// Reads block 0 (and the configuration block) of a volume file and writes
// the label fields as "name: value" lines.  Returns 0 or a host error.
uint32_t vol_info(const char* path, std::string* out, std::string* err);

}  // namespace zvk

namespace zvk {

struct bij_owner;

// Makes a fresh before-image journal file of `units` 8192-byte units
// (BIJ_MIN_UNITS to BIJ_MAX_UNITS): unit u holds its number, the ring's
// size and a checksum, wrap count 0, no images, so that a start finds a
// clean end and nothing to undo; with an owner, every unit names it (no
// other volume file, a copy of it included, will use the journal), else
// the first start binds it to its volume.  An existing file is refused (it
// may hold what a crashed volume needs).  Returns 0 or a host error with
// *err set.
uint32_t bij_file_create(const char* path, uint32_t units, std::string* err,
                         const bij_owner* owner = nullptr);

// The owner a new journal of a volume file names (bij.h): the file's
// volume id, which it is given here when it has none, and the file's
// identity.  *bound is false for the second file of a group (its block 0
// is not the group's: the journal is bound at its first start).  The
// volume must not be in use.  Returns 0 or a host error with *err set.
uint32_t vol_bij_owner(const char* volume, bij_owner* out, bool* bound, std::string* err);

// Records the journal in the configuration block of a volume (journal
// null: forgets it), so that zvkgui starts it at every start, and marks
// the life of the journal the volume's record names as over (block 0,
// volume.h): ask vol_bij_pending first.  Returns 0 or a host error with
// *err set.
uint32_t vol_bij_record(const char* volume, const char* journal, std::string* err);

// Whether a volume's journal holds a rollback that its next start would
// apply: the journal whose life the volume's record says is open (else the
// one its configuration starts) ends, at its furthest sound unit, in use
// with something to undo, and names this volume file and its generation.
// A life left open whose journal cannot be read counts as pending.  The
// volume must not be in use.  Returns 0 or a host error with *err set.
struct bij_pending {
    std::string journal;  // the journal looked at ("" none)
    bool pending = false;
};
uint32_t vol_bij_pending(const char* volume, bij_pending* out, std::string* err);

}  // namespace zvk
